// Light constants on the fake device: the per-lump blocks and their samplers, the packed table,
// the object-space constants and shadow matrices, the two shared random streams, and the lights of
// a material pass's draw: their layout, their light structures and samplers through the pass, and
// the vertex lights of a group draw (with a material and under an effect), and the four-sample fetch
// of shadow maps.
#include "engine/scene/LightConstants.h"

#include "engine/maths/Random.h"
#include "engine/render/Effect.h"
#include "engine/render/EffectPool.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/GroupDraw.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShadowSupport.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/scene/Lump.h"
#include "engine/scene/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

struct TestLight : QV::SceneLight {
    int kind;
    float range;
    TestLight(int k, float r) : kind(k), range(r) {}
    int LightKind() const override { return kind; }
    float Range() const override { return range; }
};

class LightFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        qv_Lights_ResetSamplers();
    }
    void TearDown() override
    {
        for (QV::Lump* l : lumps) qv_Lump_Destroy(l);
        qv_Gfx_SetDevice(nullptr);
    }
    TestLight* Add(int kind, float range, qvV3 at)
    {
        auto* light = new TestLight(kind, range);
        QV::Lump* lump = qv_Lump_CreateWithObject("light", light);
        light->Release();
        light->ownerLump = lump;
        lump->worldMatrix.P = at;
        lumps.push_back(lump);
        return light;
    }
    const float* C(int r) const { return device.vsConstants[r]; }
    QV::FakeGfxDevice device;
    std::vector<QV::Lump*> lumps;
};

} // namespace

TEST_F(LightFixture, BlocksAtTheRunningRegister)
{
    TestLight* point = Add(0, 0, {1, 2, 3}); // range 0: inverse range 0.001
    point->m_params.colour[0] = 0.5f;
    point->m_params.intensity = 2;
    point->m_params.positionParam = 7;
    TestLight* dir = Add(1, 4, {0, 0, 0});
    auto maps = std::vector<QV::GfxTexture*>{reinterpret_cast<QV::GfxTexture*>(0x10),
                                             reinterpret_cast<QV::GfxTexture*>(0x20)};
    dir->m_params.shadows = true;
    dir->m_params.cascades = true;
    dir->m_params.shadowMaps = maps;
    dir->m_params.splits[0] = 10;
    dir->m_params.splitCount = 1;
    int sampler = 3, reg = 20;
    const std::vector<QV::SceneLight*> lights{point, dir};
    EXPECT_EQ(qv_Lights_CountSamplers(lights), 2);
    // The fake device takes no foreign textures: keep the bindings in the cache only.
    qv_Gfx_SetDevice(nullptr);
    qv_Lights_LoadConstants(lights, &sampler, &reg);
    qv_Gfx_SetDevice(&device);
    EXPECT_EQ(sampler, 5);
    EXPECT_EQ(reg, 20 + 2 + 4);
    point->m_params.shadowMaps.clear();
    sampler = 0;
    reg = 20;
    dir->m_params.shadows = false;
    qv_Lights_LoadConstants(lights, &sampler, &reg);
    EXPECT_EQ(reg, 24);
    EXPECT_FLOAT_EQ(C(20)[0], 1.0f);   // colour x intensity
    EXPECT_FLOAT_EQ(C(20)[3], 0.001f); // range 0
    EXPECT_EQ(C(21)[1], 2);
    EXPECT_EQ(C(21)[3], 7);
    EXPECT_FLOAT_EQ(C(22)[3], 0.25f);
    EXPECT_EQ(C(23)[2], 1); // the directional light's Z axis

    qv_Lights_ResetSamplers();
    EXPECT_EQ(qv_Lights_CachedSamplerState(0, 0), QV_SAMPLER_STATE_UNKNOWN);
    EXPECT_EQ(qv_Lights_CachedSamplerState(7, 15), QV_SAMPLER_STATE_UNKNOWN);
}

TEST_F(LightFixture, ObjectSpaceConstantsAndShadowMatrices)
{
    qvWorld* w = qv_World_Create("lights");
    const int kinds[4] = {1, 0, 2, 4};
    for (int k : kinds) {
        TestLight* l = Add(k, 10, {float(k), 0, 5});
        qv_Lump_AttachLast(l->ownerLump, w->root);
    }
    qv_World_AddLights(w, w->root);
    qv_World_PackLights(w);
    const qvLightTable& t = qv_Lights_Table();
    ASSERT_EQ(t.count, 4);
    EXPECT_EQ(t.lights[0].kind, 0);
    EXPECT_EQ(t.lights[1].kind, 1);
    EXPECT_EQ(t.lights[2].kind, 2);
    EXPECT_EQ(t.lights[3].kind, 3);

    std::memset(device.vsConstants, 0, sizeof device.vsConstants);
    qvM34 m = qv_M34_Identity();
    m.P = {0, 0, 1};
    qv_Lights_SetObjectSpaceConstants(0, false, m);
    EXPECT_EQ(C(32)[2], 1); // the directional light's direction, w 1
    EXPECT_EQ(C(32)[3], 1);
    EXPECT_NEAR(C(33)[2], 1, 1e-6f); // the half vector of d and z
    EXPECT_EQ(C(35)[2], 4);          // the point light at z 5, seen from z 1
    EXPECT_FLOAT_EQ(C(35)[3], 0.1f);
    EXPECT_EQ(C(38)[0], 0); // the spot light writes nothing
    EXPECT_EQ(C(41)[0], 4); // the fifth kind as a position

    // A degenerate matrix: the half vector falls back to (1, 0, 0, 0).
    qvM34 flat{};
    qv_Lights_SetObjectSpaceConstants(0, false, flat);
    EXPECT_EQ(C(33)[0], 1);
    EXPECT_EQ(C(33)[3], 0);

    // The first light only, for a material that takes one direction.
    std::memset(device.vsConstants, 0, sizeof device.vsConstants);
    qv_Lights_SetObjectSpaceConstants(0x2, false, m);
    EXPECT_EQ(C(32)[2], 1);
    EXPECT_EQ(C(35)[2], 0);

    // Shadow maps take their texture matrices (kept transposed), not the light's view-projections.
    qvM44 matrices[2], textures[2];
    for (int i = 0; i < 2; ++i) qv_M44_SetIdentity(matrices[i]), qv_M44_SetIdentity(textures[i]);
    matrices[1].m[3][0] = 5;
    textures[0].m[0][0] = 0.5f;
    textures[1].m[3][0] = 9;
    TestLight* caster = Add(1, 5, {});
    caster->m_params.shadows = true;
    caster->m_params.cascades = true;
    caster->m_params.shadowMaps = {reinterpret_cast<QV::GfxTexture*>(1), reinterpret_cast<QV::GfxTexture*>(2)};
    caster->m_params.shadowMatrices = matrices;
    caster->m_params.shadowMatricesSecond = textures;
    qv_Lights_SetShadowMatrices({caster});
    EXPECT_EQ(C(43)[0], 0.5f);
    EXPECT_EQ(C(50)[0], 9); // the second matrix's last register at c47 + 3
    // A projected texture's slot takes the view-projection, its columns in the registers.
    caster->m_params.cascades = false;
    caster->m_params.projected = true;
    caster->m_params.shadows = false;
    matrices[0].m[3][1] = 7; // a translation: the second column's last value
    qv_Lights_SetShadowMatrices({caster});
    EXPECT_EQ(C(44)[3], 7);
}

TEST_F(LightFixture, SharedStreamsFromAFixedSeed)
{
    qv_Random_Seed(77);
    qvRandomGenerator copy = qv_Random_Active();
    qv_VertexStreams_CreateShared();
    qvVertexStream* first = qv_VertexStreams_Shared(0);
    qvVertexStream* second = qv_VertexStreams_Shared(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->stride, 8);
    EXPECT_EQ(first->vertexCount, 0x4000 / 8);
    ASSERT_NE(first->buffer, nullptr);
    const auto r = [&] { return float(qv_Rng_Draw(copy)) / 32767.0f; };
    uint8_t want[8];
    for (int i : {2, 1, 0}) want[i] = uint8_t(int(127.0f + 127.0f * (r() - 0.5f)));
    for (int i : {3, 6, 5, 4}) want[i] = uint8_t(int(r() * 255.0f));
    want[7] = 0;
    void* data = nullptr;
    ASSERT_GE(first->buffer->Lock(0, 0, &data, 0), 0);
    EXPECT_EQ(std::memcmp(data, want, 8), 0);
    first->buffer->Unlock();
    qv_VertexStreams_ReleaseShared();
    EXPECT_EQ(qv_VertexStreams_Shared(0), nullptr);
}

namespace {

std::vector<int> KindsOf(const qvDrawLights& d)
{
    std::vector<int> kinds;
    for (const QV::SceneLight* l : d.lights) kinds.push_back(l->LightKind());
    return kinds;
}

} // namespace

TEST_F(LightFixture, TheLayoutSortsTakesAndFlagsTheLights)
{
    QV::GfxTexturePtr map = device.CreateTexture(4, 4, 1, 0, QV::FMT_A8R8G8B8, QV::POOL_MANAGED, false);
    enum Setup { PLAIN,
                 SHADOWS_TWO_MAPS,
                 SHADOWS_MAP_MISSING,
                 SPLIT_THREE,
                 PROJECTS,
                 PROJECTS_NO_IMAGE,
                 SIXTEEN_MAPS };
    auto make = [&](int kind, Setup setup) {
        TestLight* l = Add(kind, 10, {});
        qvSceneLightParams& p = l->m_params;
        p.shadows = setup == SHADOWS_TWO_MAPS || setup == SHADOWS_MAP_MISSING || setup == SPLIT_THREE || setup == SIXTEEN_MAPS;
        if (setup == SHADOWS_TWO_MAPS) p.shadowMaps = {map.get(), map.get()};
        if (setup == SHADOWS_MAP_MISSING) p.shadowMaps = {map.get(), nullptr};
        if (setup == SPLIT_THREE) p.cascades = true, p.shadowMaps = {map.get(), map.get(), map.get()};
        if (setup == SIXTEEN_MAPS) p.shadowMaps.assign(16, map.get());
        p.projected = setup == PROJECTS || setup == PROJECTS_NO_IMAGE;
        if (setup == PROJECTS) p.projectedTexture = map.get();
        return static_cast<QV::SceneLight*>(l);
    };
    const struct Case {
        const char* what;
        std::vector<std::pair<int, Setup>> lights;
        std::vector<int> kinds;        // taken, in order
        std::vector<uint8_t> firstTen; // key bytes 0-9: total, five counts, point flag bytes 0-3
        uint8_t directionalFlag;       // key byte 10
    } cases[] = {
        {"by kind", {{2, PLAIN}, {0, PLAIN}, {1, PLAIN}}, {0, 1, 2}, {3, 1, 1, 1, 0, 0, 0, 0, 0, 0}, 0},
        {"the fourth kind skipped, the fifth taken", {{3, PLAIN}, {4, PLAIN}}, {4}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 0},
        {"at most four", {{0, PLAIN}, {0, PLAIN}, {0, PLAIN}, {0, PLAIN}, {0, PLAIN}}, {0, 0, 0, 0}, {4, 4, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"shadows with their maps first after plain", {{0, SHADOWS_TWO_MAPS}, {0, PLAIN}}, {0, 0}, {2, 2, 0, 0, 0, 0, 0x00, 0x82, 0, 0}, 0},
        {"a missing map: no shadow bits", {{0, SHADOWS_MAP_MISSING}}, {0}, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"split maps", {{1, SPLIT_THREE}}, {1}, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 0x93},
        {"a projected image", {{0, PROJECTS}, {0, PLAIN}}, {0, 0}, {2, 2, 0, 0, 0, 0, 0x00, 0x40, 0, 0}, 0},
        {"projecting without an image: no bit", {{0, PROJECTS_NO_IMAGE}}, {0}, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"more than fifteen maps skipped", {{0, SIXTEEN_MAPS}, {1, PLAIN}}, {1}, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<QV::SceneLight*> lights;
        for (const auto& [kind, setup] : c.lights) lights.push_back(make(kind, setup));
        qvDrawLights draw;
        qv_LightLayout_Build(lights, draw);
        EXPECT_EQ(KindsOf(draw), c.kinds);
        EXPECT_EQ(std::vector<uint8_t>(draw.layout.key, draw.layout.key + 10), c.firstTen);
        EXPECT_EQ(draw.layout.key[10], c.directionalFlag);
    }
}

namespace {

class LightPassFixture : public LightFixture {
protected:
    void SetUp() override
    {
        LightFixture::SetUp();
        qv_StateCache_Invalidate();
        qv_ShaderMaps_Clear();
        qv_VertexDeclarations_Clear();
        qv_VertexShaderTable_Reset();
        qvShaderFeatures = 0;
        qvRenderPassFlags = 0;
        image = qv_Image_NewRecord("light_pass_image");
        image->texture = device.CreateTexture(4, 4, 1, 0, QV::FMT_A8R8G8B8, QV::POOL_MANAGED, false);
        qv_Lights_UseWithRenderer();
    }
    void TearDown() override
    {
        qv_MaterialPass_SetLightWriter(nullptr);
        qv_Model_SetVertexLightUpload(nullptr);
        qv_StateCache_SetStageOffsets(0, 0);
        qv_Image_Release(image);
        qv_VertexShaderTable_Release();
        qv_ShaderMaps_Clear();
        qvShaderFeatures = 0;
        LightFixture::TearDown();
    }
    const float* P(int r) const { return device.psConstants[r]; }
    qvImage* image = nullptr;
};

} // namespace

// A pass lit per pixel by a shadowing point light and a spot light with a projected image: the
// light structures at the program's light register in the layout's order, the shadow map and
// the image on the samplers after the occlusion one, the pass's texture after them.
TEST_F(LightPassFixture, APassWritesItsLightsAndBindsTheirSamplers)
{
    QV::GfxTexturePtr map = device.CreateTexture(8, 8, 1, 0, QV::FMT_A8R8G8B8, QV::POOL_MANAGED, false);
    QV::GfxTexturePtr gobo = device.CreateTexture(8, 8, 1, 0, QV::FMT_A8R8G8B8, QV::POOL_MANAGED, false);
    TestLight* spot = Add(2, 4, {7, 8, 9});
    spot->m_params.projected = true;
    spot->m_params.projectedTexture = gobo.get();
    spot->m_params.projectionParams[0] = 2;
    spot->m_params.positionParam = 0.5f;
    spot->m_params.directionParam = 3;
    TestLight* point = Add(0, 2, {1, 2, 3});
    point->m_params.colour[1] = 0.25f;
    point->m_params.intensity = 2;
    point->m_params.shadows = true;
    point->m_params.shadowMaps = {map.get()};
    point->m_params.shadowParams[2] = 0.0003f;
    qvDrawLights draw;
    qv_LightLayout_Build({spot, point}, draw);
    ASSERT_EQ(KindsOf(draw), (std::vector<int>{0, 2}));

    QV::Material* m = new QV::Material("LitBy", image);
    auto* pass = dynamic_cast<QV::EmulationMaterialRenderingPass*>(m->passes[0]);
    ASSERT_NE(pass, nullptr);
    pass->requirements.words[0] |= 0x8000 | 0x01000000; // per-pixel diffuse, shadows received
    qvDrawMode mode;
    mode.lights = &draw.layout;
    mode.lightList = &draw;
    ASSERT_TRUE(qv_MaterialPass_Apply(m, 0, m->vertexFormat, 0, mode));
    const int r = m->currentProgram[0]->registers[2 * QV_PCS_LIGHTS];
    ASSERT_GE(r, 0);
    EXPECT_EQ(m->currentProgram[0]->registers[2 * QV_PCS_LIGHTS + 1], 7);
    EXPECT_FLOAT_EQ(P(r)[1], 0.5f);        // point: colour x intensity
    EXPECT_FLOAT_EQ(P(r)[3], 0.5f);        // the inverse range
    EXPECT_EQ(P(r + 1)[2], 3);             // its position
    EXPECT_FLOAT_EQ(P(r + 2)[2], 0.0003f); // shadow_info
    EXPECT_FLOAT_EQ(P(r + 3)[3], 0.25f);   // spot: col
    EXPECT_EQ(P(r + 4)[0], 7);
    EXPECT_EQ(P(r + 4)[3], 0.5f); // pos, the position parameter
    EXPECT_EQ(P(r + 5)[2], 1);    // dir, its Z axis
    EXPECT_EQ(P(r + 5)[3], 3);
    EXPECT_EQ(P(r + 6)[0], 2); // gobo_info
    qv_StateCache_SetStageOffsets(0, 0);
    EXPECT_EQ(qv_StateCache_GetTexture(1), map.get());
    EXPECT_EQ(qv_StateCache_GetTexture(2), gobo.get());
    EXPECT_EQ(qv_StateCache_GetTexture(3), image->texture.get());
    auto sent = [&](uint32_t sampler, uint32_t state, uint32_t value) {
        for (const QV::qvFakeCall& call : device.log())
            if (call.kind == QV::qvGfxCall::samplerState && call.a == sampler && call.b == state && call.c == value) return true;
        return false;
    };
    EXPECT_TRUE(sent(1, QV::SAMP_ADDRESSU, QV::TADDRESS_CLAMP));
    EXPECT_TRUE(sent(1, QV::SAMP_MINFILTER, QV::TEXF_POINT)); // no hardware shadow maps
    EXPECT_TRUE(sent(2, QV::SAMP_MINFILTER, QV::TEXF_LINEAR));
    qv_Material_Release(m);
}

// The group draw uploads the vertex lights in the drawn lump's model space.
TEST_F(LightPassFixture, AGroupDrawUploadsTheVertexLightsInModelSpace)
{
    qvLightTable& table = qv_Lights_Table();
    table = qvLightTable{};
    table.count = 1;
    table.lights[0].kind = 1; // a point light
    table.lights[0].position = {0, 0, 5, 0.1f};
    QV::Material* m = new QV::Material("VertexLit", image);
    m->drawFlags &= ~0x2u; // with 0x2 only the first light's direction would go
    qvModelGroup group;
    group.material = m;
    group.vertexFormat = m->vertexFormat;
    qvDrawContext context;
    qvM34 world = qv_M34_Identity();
    world.P = {0, 0, 1};
    context.worldMatrix = &world;
    context.draw = [](void*, int, qvGroupPart) { return true; };
    ASSERT_TRUE(qv_Model_DrawGroup(context, group, 0));
    EXPECT_EQ(C(32)[2], 4);
    EXPECT_FLOAT_EQ(C(32)[3], 0.1f);
    table = qvLightTable{};
    qv_Material_Release(m);
}

// A group material with flag 0x2 uploads only the first light's direction unless the program
// record its first pass drew with last asks for the lights one by one; under an effect it always
// does (the effect has no program of it). Without the flag every light goes.
TEST_F(LightPassFixture, AnEffectDrawUploadsOneDirectionForAMaterialWithTheFlag)
{
    const std::string path = (std::filesystem::temp_directory_path() / ("light_fx" + std::to_string(getpid()) + ".fx")).string();
    std::ofstream(path) << R"(<Effect><Source><![CDATA[
float4 vs_main(float4 p : POSITION) : POSITION { return p; }
float4 ps_main() : COLOR { return 1; }
]]></Source><Technique Name="PC_DX9"><Pass Name="a" VertexShader="vs_main" PixelShader="ps_main"/></Technique></Effect>)";
    qvEffectMaterial effect;
    effect.fileName = path;
    ASSERT_TRUE(qv_Effect_Bind(&effect));
    qv_Effect_CreateSharedParameters();
    qvLightTable& table = qv_Lights_Table();
    table = qvLightTable{};
    table.count = 2;
    table.lights[0].kind = 0; // directional, along z
    table.lights[0].direction = {0, 0, 1, 0};
    table.lights[1].kind = 1; // a point light
    table.lights[1].position = {0, 0, 5, 0.1f};
    QV::Material* m = new QV::Material("EffectLit", image);
    m->passes[0]->requirements.words[0] |= 0x8000; // per-light on the material's own path
    qvModelGroup group;
    group.material = m;
    group.vertexFormat = m->vertexFormat;
    qvDrawContext context;
    qvM34 world = qv_M34_Identity();
    world.P = {0, 0, 1};
    context.worldMatrix = &world;
    context.draw = [](void*, int, qvGroupPart) { return true; };
    QV::qvProgramRecord perLight; // its first requirement word asks for the lights one by one
    perLight.registers[35] = 0x8000;
    QV::qvProgramRecord perLightSecond; // its second word does
    perLightSecond.registers[36] = 0x4;
    struct Case {
        const char* what;
        bool effect;
        uint32_t flag;
        QV::qvProgramRecord* program; // the record the first pass drew with last
        float second;                 // c35.z: the point light in model space, 0 when not uploaded
    };
    const Case cases[] = {
        {"effect, flag 0x2: one direction", true, 0x2, &perLight, 0},
        {"effect, no flag: every light", true, 0, nullptr, 4},
        {"material path, flag 0x2, no program record yet: one direction", false, 0x2, nullptr, 0},
        {"material path, flag 0x2, per-light program: every light", false, 0x2, &perLight, 4},
        {"material path, flag 0x2, second word 0x4: every light", false, 0x2, &perLightSecond, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m->drawFlags = (m->drawFlags & ~0x2u) | c.flag;
        m->currentProgram[0] = c.program; // the passes choose their own again as they draw
        context.effect = c.effect ? &effect : nullptr;
        std::memset(device.vsConstants, 0, sizeof device.vsConstants);
        ASSERT_TRUE(qv_Model_DrawGroup(context, group, 0));
        EXPECT_EQ(C(32)[2], 1); // the first direction, w 1
        EXPECT_EQ(C(32)[3], 1);
        EXPECT_EQ(C(35)[2], c.second);
    }
    table = qvLightTable{};
    group.material = nullptr;
    qv_Material_Release(m);
    qv_Effect_Shutdown();
    std::filesystem::remove(path);
}

// A shadow map is bound with the four-sample fetch on ("GET4" in the sampler's mip bias) when the
// device has DF24 depth textures and no D24S8 ones; binding another texture on the sampler
// switches it off ("GET1"), and asking again for the state a sampler has sends nothing.
TEST_F(LightPassFixture, ShadowMapsTakeTheFourSampleFetchWithoutD24S8Textures)
{
    QV::GfxTexturePtr map = device.CreateTexture(8, 8, 1, 0, QV::FMT_A8R8G8B8, QV::POOL_MANAGED, false);
    TestLight* point = Add(0, 2, {1, 2, 3});
    point->m_params.shadows = true;
    point->m_params.shadowMaps = {map.get()};
    constexpr uint32_t get4 = QV::qv_FourCC('G', 'E', 'T', '4'), get1 = QV::qv_FourCC('G', 'E', 'T', '1');
    auto biases = [&](uint32_t sampler) { // the fetch switches among the sampler's mip biases
        std::vector<uint32_t> v;
        for (const QV::qvFakeCall& call : device.log())
            if (call.kind == QV::qvGfxCall::samplerState && call.a == sampler && call.b == QV::SAMP_MIPMAPLODBIAS && (call.c == get4 || call.c == get1))
                v.push_back(call.c);
        return v;
    };
    struct Case {
        const char* what;
        bool d24s8, df24;
        bool fetch4;
    };
    const Case cases[] = {
        {"DF24 without D24S8: on", false, true, true},
        {"D24S8 textures: off", true, true, false},
        {"neither: no fetch exists", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto [format, on] : {std::pair{QV::FMT_D24S8, c.d24s8}, std::pair{QV::FMT_DF24, c.df24}}) {
            if (on) device.AcceptFormat(format);
            else device.RefuseFormat(format);
        }
        qv_Gfx_SetDevice(&device); // a new device's answers
        device.ClearLog();
        EXPECT_EQ(qv_Display_SupportsD24S8Texture(), c.d24s8);
        EXPECT_EQ(qv_Display_SupportsDF24(), c.df24);
        int sampler = 1, reg = 0;
        qv_Lights_LoadPixelConstants({point}, &sampler, &reg);
        EXPECT_EQ(sampler, 2);
        EXPECT_EQ(qv_StateCache_GetTexture(1), map.get());
        EXPECT_EQ(qv_Display_Fetch4Mask(), c.fetch4 ? 0x2u : 0u);
        if (c.fetch4) qv_Display_EnableFetch4(1); // already in the state asked
        EXPECT_EQ(biases(1), c.fetch4 ? std::vector<uint32_t>{get4} : std::vector<uint32_t>{});
        qv_StateCache_SetTexture(1, image->texture.get(), false);
        EXPECT_EQ(qv_Display_Fetch4Mask(), 0u);
        EXPECT_EQ(biases(1), c.fetch4 ? (std::vector<uint32_t>{get4, get1}) : std::vector<uint32_t>{});
    }
}
