// Light constants on the fake device: the per-lump blocks and their samplers, the packed table,
// the object-space constants and shadow matrices, and the two shared random streams.
#include "engine/scene/LightConstants.h"

#include "engine/maths/Random.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/scene/Lump.h"
#include "engine/scene/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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

    qvM44 matrices[2];
    for (int i = 0; i < 2; ++i) qv_M44_SetIdentity(matrices[i]);
    matrices[1].m[3][0] = 9;
    TestLight* caster = Add(1, 5, {});
    caster->m_params.shadows = true;
    caster->m_params.cascades = true;
    caster->m_params.shadowMaps = {reinterpret_cast<QV::GfxTexture*>(1), reinterpret_cast<QV::GfxTexture*>(2)};
    caster->m_params.shadowMatrices = matrices;
    caster->m_params.shadowMatricesSecond = matrices;
    qv_Lights_SetShadowMatrices({caster});
    EXPECT_EQ(C(43)[0], 1);
    EXPECT_EQ(C(50)[0], 9); // the second matrix's last row at c47 + 3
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
