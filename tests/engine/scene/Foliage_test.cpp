/*
 * Checks how foliage sways and how it is saved. One test follows the sway constant from the wind
 * or the global sway, through the lump's matrix, into the vertex shader register, and sees which
 * draws write it. The other saves a foliage object and reads it back whole, altered and cut short.
 * Records refer to their model by name, so reading one back needs a model of that name to exist at
 * that moment.
 */
#include "engine/scene/Foliage.h"

#include "engine/render/StateCache.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelDraw.h"
#include "engine/scene/SceneStream.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct FoliageTest : ::testing::Test {
    void SetUp() override
    {
        model = qv_Model_Create(0, 0);
        qv_Model_SetName(model, "bush_for_foliage");
        // Wind and global sway belong to no object and would carry over from one test to the next,
        // so both are set afresh here.
        qv_Foliage_SetWind(qvV3{1, 0, 0});
        qv_Foliage_SetGlobalSway(0);
    }
    void TearDown() override { qv_Model_FreeAll(); }
    QV::Model* model = nullptr;
};

std::vector<uint8_t> Saved(QV::LumpObject& o)
{
    qvSceneWriter w;
    o.WriteTagged(0, w);
    return w.bytes;
}

// Takes the size apart from the vector so that a test can offer a shortened record. The tag is
// read first and passed on separately, so size must be at least 4. The caller releases the object
// returned.
QV::LumpObject* ReadBack(const std::vector<uint8_t>& bytes, size_t size)
{
    qvSceneStream s(bytes.data(), size);
    const uint32_t tag = s.ReadU32();
    return qv_LumpObject_AllocateUsingSaveType(s, "", tag, nullptr, 0x400);
}

} // namespace

TEST_F(FoliageTest, TheSwayConstantFollowsTheWindInTheLumpsSpaceOrTheGlobalSway)
{
    QV::Foliage* f = qv_Foliage_Create(model, 2.0f, 0.5f, QV_FOLIAGE_WIND);
    ASSERT_NE(f, nullptr);
    QV::Lump* lump = qv_Lump_CreateWithObject("bush", f);
    // Turned a quarter about y: world x lies along the lump's z.
    lump->worldMatrix.X = qvV3{0, 0, -1};
    // The wind (1, 0, 0) against the axes gives 0 along X and 1 along Z, hence the (0, 0, 1)
    // expected below. The position set next must not affect a direction; it serves the culling
    // check.
    lump->worldMatrix.Z = qvV3{1, 0, 0};
    lump->worldMatrix.P = qvV3{10, 0, 0};
    float c[4];
    ASSERT_TRUE(f->SwayConstant(lump, 3.0f, c));
    EXPECT_NEAR(c[0], 0, 1e-6f);
    EXPECT_NEAR(c[1], 0, 1e-6f);
    EXPECT_NEAR(c[2], 1, 1e-6f); // the wind along world x is along the lump's z
    EXPECT_FLOAT_EQ(c[3], 2.0f * 3.0f + 0.5f);

    qv_Foliage_SetGlobalSway(0.25f);
    f->flags = QV_FOLIAGE_GLOBAL_SWAY;
    ASSERT_TRUE(f->SwayConstant(lump, 3.0f, c));
    EXPECT_EQ(c[0], 0.25f);
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(c[2], 0);
    // Under the global sway the last component is the bare time; speed 2 and phase 0.5 are left
    // out.
    EXPECT_EQ(c[3], 3.0f);
    f->flags = QV_FOLIAGE_WIND | QV_FOLIAGE_GLOBAL_SWAY; // the wind wins
    ASSERT_TRUE(f->SwayConstant(lump, 1.0f, c));
    // 2 * 1 + 0.5 = 2.5 is the wind's formula; the global sway would have given 1.
    EXPECT_FLOAT_EQ(c[3], 2.5f);

    // The full draw writes c4; with neither flag nothing is written.
    const float marker[4] = {-7, -7, -7, -7};
    // The marker differs from what either sway would write, so finding -7 afterwards proves that
    // the draw left the register alone.
    qv_SetVertexShaderConstants(QV_FOLIAGE_SWAY_REGISTER, marker, 1);
    f->flags = QV_FOLIAGE_GLOBAL_SWAY;
    qvCaptureItem item{lump, nullptr, nullptr, nullptr, 0};
    f->Draw(0, reinterpret_cast<uintptr_t>(&item), 0);
    EXPECT_EQ(qv_VertexShaderConstantShadow(QV_FOLIAGE_SWAY_REGISTER)[0], 0.25f);
    qv_SetVertexShaderConstants(QV_FOLIAGE_SWAY_REGISTER, marker, 1);
    f->flags = 0;
    f->Draw(0, reinterpret_cast<uintptr_t>(&item), 0);
    EXPECT_EQ(qv_VertexShaderConstantShadow(QV_FOLIAGE_SWAY_REGISTER)[0], -7);
    // The depth draws never set it.
    f->flags = QV_FOLIAGE_GLOBAL_SWAY;
    f->PassDrawA(0, reinterpret_cast<uintptr_t>(&item));
    f->PassDrawB(0, reinterpret_cast<uintptr_t>(&item));
    EXPECT_EQ(qv_VertexShaderConstantShadow(QV_FOLIAGE_SWAY_REGISTER)[0], -7);
    // Culling asks the wrapped model.
    QV::CullVolume volume{};
    for (qvPlane& p : volume.planes) p = qvPlane{{1, 0, 0}, 20};
    // With radius 1 the model spans x from 9 to 11, wholly short of the planes at 20.
    model->radius = 1;
    EXPECT_EQ(f->Classify(&volume, lump, nullptr), model->Classify(&volume, lump, nullptr));
    EXPECT_EQ(f->Classify(&volume, lump, nullptr), 0); // x = 10 is outside x >= 20
    qv_Lump_Destroy(lump);
    f->Release(); // the lump took a reference of its own
}

TEST_F(FoliageTest, TheGrasRecordRoundTripsAndAZeroFlagWordReadsAsWind)
{
    QV::Foliage* f = qv_Foliage_Create(model, 1.5f, 0.25f, QV_FOLIAGE_GLOBAL_SWAY);
    const std::vector<uint8_t> bytes = Saved(*f);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "GRAS");
    QV::LumpObject* o = ReadBack(bytes, bytes.size());
    auto* back = dynamic_cast<QV::Foliage*>(o);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->model, model);
    EXPECT_EQ(back->swaySpeed, 1.5f);
    EXPECT_EQ(back->swayPhase, 0.25f);
    EXPECT_EQ(back->flags, QV_FOLIAGE_GLOBAL_SWAY);
    // Comparing the bytes of a second save also covers anything in the record that the field
    // checks above leave out.
    EXPECT_EQ(Saved(*back), bytes);
    back->Release();

    std::vector<uint8_t> zero = bytes;
    // The flag word is the last four bytes of the record.
    std::fill(zero.end() - 4, zero.end(), 0);
    auto* wind = dynamic_cast<QV::Foliage*>(ReadBack(zero, zero.size()));
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->flags, QV_FOLIAGE_WIND);
    wind->Release();

    // Cut anywhere, or naming a model nobody has, there is no object.
    for (size_t cut = 4; cut < bytes.size(); ++cut) EXPECT_EQ(ReadBack(bytes, cut), nullptr) << cut;
    // The bytes still hold the old name, which no model answers to after this.
    qv_Model_SetName(model, "another_bush");
    EXPECT_EQ(ReadBack(bytes, bytes.size()), nullptr);
    f->Release();
}
