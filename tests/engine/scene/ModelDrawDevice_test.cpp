// Model draws on the recording fake with the renderer's own materials: the three draw slots and
// the camera-aligned forms (what reaches the device: transform constants, camera rows, cull mode,
// the indexed draws of a group's strip and list), the per-world light list, the debug aids in
// batches, and the light samplers' cached states.
#include "SceneTestModels.h"
#include "engine/maths/FloatColour.h"
#include "engine/render/Effect.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/GroupDraw.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderingPass.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/render/VertexFormat.h"
#include "engine/render/VertexShaderTable.h"
#include "engine/scene/LightConstants.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/ModelDraw.h"
#include "engine/scene/SceneMaterials.h"
#include "engine/scene/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace QV;

namespace {

struct TestLight : SceneLight {
    int kind;
    float range;
    TestLight(int k, float r) : kind(k), range(r) {}
    int LightKind() const override { return kind; }
    float Range() const override { return range; }
};

// A unit quad (two triangles sharing an edge: one strip of four) plus one triangle on its own
// (left in the list), all of one material.
Model* StripAndListModel(Material* material)
{
    Model* m = qv_Model_Create(7, 3);
    const qvV3 p[7] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {3, 0, 0}, {4, 0, 0}, {3, 1, 0}};
    for (int i = 0; i < 7; ++i) m->geometry->vertices[i].position = p[i];
    const int f[3][3] = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) m->geometry->faces[i].corner[k] = f[i][k];
        m->geometry->faces[i].material = material;
    }
    EXPECT_EQ(qv_Model_UpdateVertexBuffers(m, QV_MODEL_COMPILE_ALL), 0);
    return m;
}

class ModelDrawDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        qv_StateCache_Invalidate();
        qv_ShaderMaps_Clear();
        qv_PixelShader_CreateBuiltIns();
        qv_VertexDeclarations_Clear();
        qv_VertexShaderTable_Reset();
        qvShaderFeatures = 0;
        qv_Scene_UseRenderMaterials();
        material = new Material("Drawn", 0xFF808080);
        model = StripAndListModel(material);
        lump = qv_Lump_CreateWithObject("drawn", model);
        lump->worldMatrix.P = {5, 0, 0};
    }
    void TearDown() override
    {
        qv_Lump_Destroy(lump);
        model->Release();
        qv_Material_Release(material);
        qv_DynamicVB_ReleasePool();
        qv_VertexShaderTable_Release();
        qv_ShaderMaps_Clear();
        qv_Model_SetMaterialHooks({});
        qv_Gfx_SetDevice(nullptr);
    }
    size_t Calls(qvGfxCall kind) const
    {
        return size_t(std::count_if(device.log().begin(), device.log().end(), [&](const qvFakeCall& c) { return c.kind == kind; }));
    }
    FakeGfxDevice device;
    Material* material = nullptr;
    Model* model = nullptr;
    Lump* lump = nullptr;
};

} // namespace

TEST_F(ModelDrawDevice, SlotsDrawTheGroupWithItsTransform)
{
    qvCaptureLists lists;
    ASSERT_EQ(model->Capture(lump, 1, &lists), 0u);
    ASSERT_EQ(lists.lists[0].size(), 1u);
    const qvCaptureItem& item = lists.lists[0][0];
    const qvModelGroup& group = *item.group;
    ASSERT_EQ(group.tri_strip.count, 4);
    ASSERT_EQ(group.tri_list.count, 3);

    qvModelDrawView view;
    view.view.P = {0, 0, 10};
    struct Case {
        const char* name;
        uint32_t lumpFlags;
        bool aligned;
        int slot; // 5, 6 or 7
        uint32_t cull;
        bool rows;
    } cases[] = {
        {"draw", 0, false, 5, CULL_CCW, true},
        {"mirrored draw", LUMP_MIRRORED, false, 5, CULL_CW, true},
        {"shadow map", 0, false, 6, CULL_CCW, true},
        {"depth", 0, false, 7, CULL_CCW, true},
        {"aligned draw", 0, true, 5, CULL_CCW, false},
        {"aligned depth", 0, true, 7, CULL_CCW, false},
    };
    ModelCameraAligned aligned(model);
    model->AddRef(); // the wrapper's reference
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        lump->flags = (lump->flags & ~LUMP_MIRRORED) | k.lumpFlags;
        for (float* row : device.vsConstants) std::fill(row, row + 4, -7.0f);
        qv_StateCache_Invalidate();
        device.ClearLog();
        LumpObject* object = k.aligned ? static_cast<LumpObject*>(&aligned) : model;
        const auto v = reinterpret_cast<uintptr_t>(&view), it = reinterpret_cast<uintptr_t>(&item);
        if (k.slot == 5) object->Draw(v, it, 0);
        else if (k.slot == 6) object->PassDrawA(v, it);
        else object->PassDrawB(v, it);
        // The strip, then the list, each from its own index buffer at its first vertex.
        std::vector<qvFakeCall> draws;
        for (const qvFakeCall& c : device.log())
            if (c.kind == qvGfxCall::draw) draws.push_back(c);
        ASSERT_GE(draws.size(), 2u);
        EXPECT_EQ(device.lastIndexed.type, uint32_t(PT_TRIANGLELIST));
        EXPECT_EQ(device.lastIndexed.primitiveCount, 1u);
        EXPECT_EQ(device.lastIndexed.baseVertex, group.tri_list.firstVertex);
        EXPECT_EQ(device.renderStates[RS_CULLMODE], k.cull);
        // The world matrix's columns at c9 to c11: its position in their fourth components.
        EXPECT_FLOAT_EQ(device.vsConstants[9][3], 5.0f);
        // Camera rows: the view times the transform, so the position moves by the view's.
        if (k.rows) EXPECT_FLOAT_EQ(device.vsConstants[18][3], 10.0f);
        else EXPECT_FLOAT_EQ(device.vsConstants[18][3], -7.0f);
    }
    // The buffers were made by the first draw and kept.
    EXPECT_NE(model->prep->vb, nullptr);
    EXPECT_NE(group.tri_strip.buffer, nullptr);
}

TEST_F(ModelDrawDevice, WithoutADeviceNothingIsDrawn)
{
    qvCaptureLists lists;
    model->Capture(lump, 1, &lists);
    const qvCaptureItem item = lists.lists[0][0];
    qvModelDrawView view;
    qv_Gfx_SetDevice(nullptr);
    EXPECT_FALSE(qv_Model_DrawItem(view, item, QV_MODEL_DRAW_FULL, false));
    qv_Gfx_SetDevice(&device);
    device.ClearLog();
    EXPECT_TRUE(qv_Model_DrawItem(view, item, QV_MODEL_DRAW_FULL, false));
    EXPECT_EQ(Calls(qvGfxCall::draw), 2u);
    // An item without a compiled group draws nothing.
    qvCaptureItem empty = item;
    empty.group = nullptr;
    EXPECT_FALSE(qv_Model_DrawItem(view, empty, QV_MODEL_DRAW_FULL, false));
}

// Through an effect, each pass draws the strip part and then the list part, each once; the
// console switches skip their part on either path.
TEST_F(ModelDrawDevice, EachPartOfTheGroupIsDrawnOncePerPass)
{
    qvCaptureLists lists;
    model->Capture(lump, 1, &lists);
    const qvCaptureItem item = lists.lists[0][0];
    const std::string path = (std::filesystem::temp_directory_path() / ("model_fx" + std::to_string(getpid()) + ".fx")).string();
    std::ofstream(path) << R"(<Effect><Source><![CDATA[
float4 vs_main(float4 p : POSITION) : POSITION { return p; }
float4 ps_main() : COLOR { return 1; }
]]></Source><Technique Name="PC_DX9"><Pass Name="a" VertexShader="vs_main" PixelShader="ps_main"/><Pass Name="b" VertexShader="vs_main" PixelShader="ps_main"/></Technique></Effect>)";
    qvEffectMaterial effect;
    effect.fileName = path;
    ASSERT_TRUE(qv_Effect_Bind(&effect));
    qv_Effect_CreateSharedParameters();
    constexpr uint32_t S = PT_TRIANGLESTRIP, L = PT_TRIANGLELIST;
    const struct {
        const char* name;
        bool effect, noStrips, noLists;
        std::vector<uint32_t> draws;
    } cases[] = {
        {"effect", true, false, false, {S, L, S, L}},
        {"effect, no lists", true, false, true, {S, S}},
        {"effect, no strips", true, true, false, {L, L}},
        {"material", false, false, false, {S, L}},
        {"material, no strips", false, true, false, {L}},
        {"material, no lists", false, false, true, {S}},
    };
    qvModelDrawView view;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        view.effect = k.effect ? &effect : nullptr;
        qv_Model_SetDebugSkips(k.noStrips, k.noLists);
        device.ClearLog();
        EXPECT_TRUE(qv_Model_DrawItem(view, item, QV_MODEL_DRAW_FULL, false));
        std::vector<uint32_t> draws;
        for (const qvFakeCall& c : device.log())
            if (c.kind == qvGfxCall::draw) draws.push_back(c.a);
        EXPECT_EQ(draws, k.draws);
    }
    qv_Model_SetDebugSkips(false, false);
    qv_Effect_Release(&effect);
    qv_Effect_Shutdown();
    std::filesystem::remove(path);
}

TEST_F(ModelDrawDevice, PerWorldSetUpFillsTheLightList)
{
    qvWorld* world = qv_World_Create("light list");
    auto add = [&](int kind, float range, qvV3 at, uint32_t flags) {
        auto* light = new TestLight(kind, range);
        Lump* l = qv_Lump_CreateWithObject("light", light);
        light->Release();
        l->worldMatrix.P = at;
        l->flags = flags;
        qv_Lump_Attach(l, world->root);
        qv_World_AddLights(world, l);
        return light;
    };
    TestLight* sun = add(1, 0, {0, 0, 0}, LUMP_ACTIVE);
    TestLight* nearPoint = add(0, 3, {6, 0, 0}, LUMP_ACTIVE);
    add(0, 1, {50, 0, 0}, LUMP_ACTIVE); // out of reach
    add(1, 0, {0, 0, 0}, 0);            // switched off
    nearPoint->m_params.projected = true;
    nearPoint->m_params.projectedTexture = reinterpret_cast<GfxTexture*>(0x10);

    qvModelSetupContext context;
    context.world = world;
    model->SetupForWorld(&context, lump);
    ASSERT_NE(lump->extension, nullptr);
    const qvLumpLightList& list = *lump->extension;
    // Grouped by kind, point lights first.
    ASSERT_EQ(list.lights.size(), 2u);
    EXPECT_EQ(list.lights[0], nearPoint);
    EXPECT_EQ(list.lights[1], sun);
    EXPECT_EQ(list.words[0], 2);
    EXPECT_EQ(list.words[1], 1); // one point light
    EXPECT_EQ(list.words[2], 1); // one directional light
    EXPECT_EQ(list.words[6], 0x40);
    EXPECT_EQ(list.words[10], 0);

    // Refilled, not appended to, on the next set-up; a shared set is copied whole.
    model->SetupForWorld(&context, lump);
    EXPECT_EQ(lump->extension->lights.size(), 2u);
    qvLumpLightList shared;
    shared.words[0] = 1, shared.words[2] = 1;
    shared.lights = {sun};
    context.sharedLightSet = true;
    context.shared = &shared;
    model->SetupForWorld(&context, lump);
    EXPECT_EQ(lump->extension->lights, std::vector<SceneLight*>{sun});
    EXPECT_EQ(lump->extension->words[2], 1);

    // Five lights: the first four of the kinds used, a kind-3 light passed over.
    qvLumpLightList many;
    TestLight a(0, 1), b(3, 1), c(2, 1), d(1, 1), e(4, 1), f(0, 1);
    many.lights = {&a, &b, &c, &d, &e, &f};
    qv_LightList_Complete(many);
    EXPECT_EQ(many.lights, (std::vector<SceneLight*>{&a, &d, &c, &e}));
    EXPECT_EQ(many.words[0], 4);
    EXPECT_EQ(many.words[5], 1);

    // A split sun with one map is a split light in the draw's layout as in its constants, which
    // give it a split-plane register and four map samplers (the layout once called it one map,
    // and the registers of the lights after it were read one too early).
    TestLight split(1, 1);
    split.m_params.shadows = true;
    split.m_params.cascades = true;
    split.m_params.shadowMaps = {reinterpret_cast<GfxTexture*>(0x20)};
    qvLumpLightList one;
    one.lights = {&split};
    qv_LightList_Complete(one);
    qvDrawLights built;
    qv_LightLayout_Build({&split}, built);
    EXPECT_EQ(one.words[10] & 0xF0, 0x90);
    EXPECT_EQ(one.words[10] & 0xF0, built.layout.key[10] & 0xF0);
    for (Lump* l = world->root->child; l;) {
        Lump* next = l->next;
        qv_Lump_Destroy(l);
        l = next;
    }
}

TEST_F(ModelDrawDevice, DebugAidsInBatchesOfAtMostAThousand)
{
    // A grid of 2,000 quads: 6,000 vertex normals of one colour go in six batches.
    const int n = 40;
    Model* grid = qv_Model_Create((n + 1) * (n + 1), 2 * n * n);
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) grid->geometry->vertices[y * (n + 1) + x].position = {float(x), float(y), 0};
    for (int y = 0, f = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int v = y * (n + 1) + x;
            const int a[3] = {v, v + 1, v + n + 2}, b[3] = {v, v + n + 2, v + n + 1};
            std::copy(a, a + 3, grid->geometry->faces[f++].corner);
            std::copy(b, b + 3, grid->geometry->faces[f++].corner);
        }
    grid->geometry->geometryFlags |= 0x1;
    ASSERT_EQ(qv_Model_UpdateVertexBuffers(grid, QV_MODEL_COMPILE_ALL), 0);
    Lump* l = qv_Lump_CreateWithObject("grid", grid);
    l->debugFlags = QV_MODELDEBUG_VERTEX_NORMALS;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device.ClearLog();
    const size_t lines = grid->prep->positions[0].size();
    const int expected = int((lines + 999) / 1000);
    EXPECT_EQ(qv_Model_DrawDebugAids(l, identity), expected);
    EXPECT_EQ(Calls(qvGfxCall::draw), size_t(expected));
    // Ticks: one point per geometry vertex, in the colour of its marked word, before the lines.
    grid->geometry->vertices[0].marked = 1;
    l->debugFlags = QV_MODELDEBUG_TICKS;
    std::vector<qvDebugPoint> points;
    qv_Model_DebugPoints(l, points);
    ASSERT_EQ(points.size(), size_t((n + 1) * (n + 1)));
    EXPECT_NE(points[0].colour, points[1].colour);
    device.ClearLog();
    EXPECT_EQ(qv_Model_DrawDebugAids(l, identity), 3); // two colours, the second in two batches
    // The ticks are drawn three pixels wide, and points are one pixel again after them.
    std::vector<uint32_t> sizes;
    bool sizedBeforeDraw = false;
    for (const qvFakeCall& c : device.log()) {
        if (c.kind == qvGfxCall::renderState && c.a == RS_POINTSIZE) sizes.push_back(c.b);
        if (c.kind == qvGfxCall::draw && sizes.size() == 1) sizedBeforeDraw = true;
    }
    EXPECT_EQ(sizes, (std::vector<uint32_t>{0x40400000u, 0x3F800000u}));
    EXPECT_TRUE(sizedBeforeDraw);
    l->debugFlags = 0;
    EXPECT_EQ(qv_Model_DrawDebugAids(l, identity), 0);
    qv_Lump_Destroy(l);
    grid->Release();
}

TEST_F(ModelDrawDevice, LightSamplerStatesSentOnlyWhenChanged)
{
    qv_Lights_ResetSamplers();
    GfxTexturePtr map = device.CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, false);
    GfxTexturePtr gobo = device.CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, false);
    TestLight spot(2, 10);
    spot.m_params.shadows = true;
    spot.m_params.shadowMaps = {map.get()};
    spot.m_params.projected = true;
    spot.m_params.projectedTexture = gobo.get();
    const std::vector<SceneLight*> lights{&spot};
    device.ClearLog();
    int sampler = 2, reg = 50;
    qv_Lights_LoadConstants(lights, &sampler, &reg);
    EXPECT_EQ(sampler, 4);
    EXPECT_EQ(Calls(qvGfxCall::texture), 2u);
    EXPECT_EQ(Calls(qvGfxCall::samplerState), 10u); // five states on each sampler
    EXPECT_EQ(qv_Lights_CachedSamplerState(2, SAMP_MINFILTER), uint32_t(TEXF_POINT));
    EXPECT_EQ(qv_Lights_CachedSamplerState(3, SAMP_MINFILTER), uint32_t(TEXF_LINEAR));
    EXPECT_EQ(qv_Lights_CachedSamplerState(3, SAMP_ADDRESSU), uint32_t(TADDRESS_CLAMP));
    // The same lights again: nothing reaches the device but the constants.
    device.ClearLog();
    sampler = 2, reg = 50;
    qv_Lights_LoadConstants(lights, &sampler, &reg);
    EXPECT_EQ(Calls(qvGfxCall::texture), 0u);
    EXPECT_EQ(Calls(qvGfxCall::samplerState), 0u);
    // A reset forgets them: the next load sends them again.
    qv_Lights_ResetSamplers();
    EXPECT_EQ(qv_Lights_CachedSamplerState(3, SAMP_MINFILTER), QV_SAMPLER_STATE_UNKNOWN);
    device.ClearLog();
    sampler = 2, reg = 50;
    qv_Lights_LoadConstants(lights, &sampler, &reg);
    EXPECT_EQ(Calls(qvGfxCall::texture), 2u);
    EXPECT_EQ(Calls(qvGfxCall::samplerState), 10u);
    qv_Lights_ResetSamplers();
}

TEST_F(ModelDrawDevice, ObjectSpaceLightsFollowTheMaterialsProgram)
{
    qvWorld* world = qv_World_Create("object space");
    auto* sun = new TestLight(1, 0);
    Lump* sunLump = qv_Lump_CreateWithObject("sun", sun);
    sun->Release();
    qv_Lump_Attach(sunLump, world->root);
    qv_World_AddLights(world, sunLump);
    qv_World_PackLights(world);
    ASSERT_EQ(qv_Lights_Table().count, 1);
    qvCaptureLists lists;
    model->Capture(lump, 1, &lists);
    const qvCaptureItem item = lists.lists[0][0];
    qvModelDrawView view;
    // Flag 0x2 without a program that asks for lights one by one: the first light's direction
    // alone at c32; with one, the per-light triple and its half vector at c33.
    material->drawFlags |= 0x2;
    qvProgramRecord perLight;
    perLight.registers[35] = 0x8000;
    struct Case {
        qvProgramRecord* program;
        bool halfVector;
    } cases[] = {{nullptr, false}, {&perLight, true}};
    for (const Case& k : cases) {
        QV::qvProgramRecord* kept = material->currentProgram[0];
        for (float* row : device.vsConstants) std::fill(row, row + 4, -7.0f);
        qv_StateCache_Invalidate();
        // The draw reads the record before the material's passes choose their programs again.
        material->currentProgram[0] = k.program;
        EXPECT_TRUE(qv_Model_DrawItem(view, item, QV_MODEL_DRAW_FULL, false));
        material->currentProgram[0] = kept;
        EXPECT_FLOAT_EQ(device.vsConstants[32][2], 1.0f) << k.halfVector; // the sun's z axis
        EXPECT_EQ(device.vsConstants[33][3] == 0.0f, k.halfVector);
    }
    material->drawFlags &= ~0x2u;
    qv_Lump_Destroy(sunLump);
    qv_World_PackLights(nullptr);
}

namespace {

// What the level-of-detail choice saw of each draw: the matrix it chose from and the shared
// group record as it stood at that moment.
struct DetailSeen {
    std::vector<qvV3> positions;
    std::vector<uint8_t> groupFlags;
    std::vector<Material*> overrides;
    std::vector<const float*> colours;
};

void ChooseByDistance(void* data, const qvModelGroup& group, const qvM34& world, int32_t* start, int32_t* count)
{
    auto* seen = static_cast<DetailSeen*>(data);
    seen->positions.push_back(world.P);
    seen->groupFlags.push_back(group.groupFlags);
    seen->overrides.push_back(group.materialOverride);
    seen->colours.push_back(group.colour);
    // The whole run near and far: what is drawn of it is the geometry call's, tested elsewhere.
    *start = 0;
    *count = 0;
}

} // namespace

// Two lumps of one model: each draw chooses the level of detail from its own transform, and the
// lump's mirrored bit, colour and material travel beside the shared group record, which no draw
// changes.
TEST_F(ModelDrawDevice, EachLumpDrawsTheSharedGroupWithItsOwnRecord)
{
    Material* other = new Material("Other", 0xFF00FF00);
    Lump* twin = qv_Lump_CreateWithObject("twin", model);
    twin->worldMatrix.P = {20, 0, 0};
    twin->flags |= LUMP_MIRRORED;
    auto* colour = new FloatColour(1, 0.5f, 0.25f, 1);
    qv_Lump_SetColour(twin, colour);
    colour->Release();

    qvCaptureLists lists;
    model->Capture(lump, 1, &lists);
    model->Capture(twin, 1, &lists);
    ASSERT_EQ(lists.lists[0].size(), 2u);
    lists.lists[0][1].material = other; // as a lump's override material would be captured
    qvModelGroup& group = model->prep->material_groups[0];
    DetailSeen seen;
    group.range.choose = ChooseByDistance;
    group.range.data = &seen;
    qvModelDrawView view;
    for (const qvCaptureItem& item : lists.lists[0]) {
        qv_StateCache_Invalidate();
        device.ClearLog();
        ASSERT_TRUE(qv_Model_DrawItem(view, item, QV_MODEL_DRAW_FULL, false));
        const bool mirrored = item.lump == twin;
        EXPECT_EQ(device.renderStates[RS_CULLMODE], mirrored ? uint32_t(CULL_CW) : uint32_t(CULL_CCW));
        // The object colour the twin's passes read is its own.
        if (mirrored) {
            EXPECT_FLOAT_EQ(qv_Material_DrawState().objectColour[2], 0.25f);
        }
        // The depth-type draws choose for their own lump too.
        ASSERT_TRUE(qv_Model_DrawItem(view, item, QV_MODEL_DRAW_DEPTH, false));
        ASSERT_TRUE(qv_Model_DrawItem(view, item, QV_MODEL_DRAW_SHADOW_MAP, false));
    }
    ASSERT_EQ(seen.positions.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(seen.positions[i].x, i < 3 ? 5.0f : 20.0f) << i;
    // The group record stood unchanged during every draw and after them.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(seen.groupFlags[i], 0u);
        EXPECT_EQ(seen.overrides[i], nullptr);
        EXPECT_EQ(seen.colours[i], nullptr);
    }
    EXPECT_EQ(group.overrideFlags, 0u);
    EXPECT_EQ(group.materialOverride, nullptr);
    group.range = {};
    qv_Lump_Destroy(twin);
    qv_Material_Release(other);
}

// A glow material draws by its glow word: scaled by the factor and turned like the camera when
// it faces the camera, not at all from behind or with a cone of 0; its first pass keeps the factor.
TEST_F(ModelDrawDevice, GlowMaterialsDrawByTheirGlowWord)
{
    qvCaptureLists lists;
    model->Capture(lump, 1, &lists);
    const qvCaptureItem item = lists.lists[0][0];
    material->drawFlags |= QV_MDF_GLOW;
    ASSERT_GT(material->passCount, 0u);
    EXPECT_EQ(material->alignWord, QV_MATERIAL_ALIGN_DEFAULT);
    qvModelDrawView view; // the camera at the origin, looking along +z
    const struct {
        const char* name;
        float turnY;
        uint16_t word;
        bool drawn;
    } cases[] = {
        {"facing, default word", 180, QV_MATERIAL_ALIGN_DEFAULT, true},
        {"from behind", 0, QV_MATERIAL_ALIGN_DEFAULT, false},
        {"cone 0", 180, 0x00FF, false},
        {"wide cone, turned", 150, 0x00B5, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        material->alignWord = k.word;
        material->passes[0]->glowFactor = -1;
        qv_M34_SetRotY(k.turnY, lump->worldMatrix);
        lump->worldMatrix.P = {0, 0, 10};
        device.ClearLog();
        EXPECT_EQ(qv_Model_DrawItem(view, item, QV_MODEL_DRAW_FULL, false), k.drawn);
        EXPECT_EQ(Calls(qvGfxCall::draw), k.drawn ? 2u : 0u);
        if (!k.drawn) {
            EXPECT_EQ(material->passes[0]->glowFactor, -1.0f);
            continue;
        }
        float factor = 0;
        ASSERT_TRUE(qv_Model_GlowScale(k.word, lump->worldMatrix, view.camera, factor));
        EXPECT_FLOAT_EQ(material->passes[0]->glowFactor, factor);
        // The world matrix's first column at c9: the camera's x axis scaled by the factor.
        EXPECT_NEAR(device.vsConstants[9][0], factor, 1e-5f);
        EXPECT_FLOAT_EQ(device.vsConstants[9][3], 0.0f);
        EXPECT_FLOAT_EQ(device.vsConstants[11][3], 10.0f);
    }
    material->drawFlags &= ~QV_MDF_GLOW;
}
