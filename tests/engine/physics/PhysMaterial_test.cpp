/*
 * Checks the surface-material table and the shape labels through their public functions. The
 * Materials tests share one global table: the fixture fills it with the built-ins before a test
 * and empties it afterwards, so a test may add, remove or override rows freely. Lookups by number,
 * by name and by ordered pair are then compared with literal values. The label test has no fixture
 * and resets its own global pool at the start and end.
 */
#include "engine/physics/PhysMaterial.h"
#include "engine/physics/ShapeLabel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Materials : ::testing::Test {
    void SetUp() override { qv_PhysMaterial_CreateDefaults(); }
    void TearDown() override { qv_PhysMaterial_RemoveAll(); }
};

} // namespace

TEST_F(Materials, BuiltinRowsMatchTheTable)
{
    // number is the slot in the table and id is a separate value stored in the row: PLASTIC sits
    // in slot 11 with id 16. The fields stand in the order the initialisers below use.
    struct Row {
        int number;
        const char* name;
        float density, staticF, slidingF, restitution;
        int flags;
        float r1, r2, r3, f1, f2;
        int id;
    } rows[] = {
        {0, "DEFAULT", 1000, 0.3f, 0.3f, 0, 0, 0, 0, 0, 0.5f, 0, 1},
        {6, "FLESH", 900, 0.5f, 0.5f, -1, 0, 0, 0, 0, 0, 0, 7},
        {7, "RUBBER", 1000, 0.63f, 0.58f, 0.5f, 0, 0, 0, 0, 0.1f, 0, 8},
        {11, "PLASTIC", 950, 0.25f, 0.21f, 0.63f, 0, 0, 0, 0, 0.5f, 0.8f, 16},
        {15, "ROUGH_CONCRETE", 2300, 0.67f, 0.5f, 0.77f, 0, 0.005f, 0.02f, 80, 0.9f, 0, 21},
        {17, "WATER", 1000, 0, 0, 0, 3, 0, 0, 0, 0, 0, 23},
        {28, "FIBER_GLASS", 2000, 0.25f, 0.21f, 0.55f, 0, 0, 0, 0, 0.2f, 0.5f, 15},
        {34, "SAND", 3750, 0.25f, 0.17f, 0, 0, 0.05f, 1, 50, 0.6f, 0, 30},
        {39, "GRAVEL_TRAP", 3000, 1, 1, 0, 0, 0.05f, 0.02f, 20, 0.9f, 0, 37},
        {40, "ICE", 950, 0, 0, 0.5f, 0, 0, 0, 0, 0, 1, 25},
    };
    int ids = 0;
    for (int i = 0; i < QV_PHYS_BUILTIN_MATERIALS; ++i) {
        EXPECT_EQ(qv_PhysMaterial_BuiltinNumber(i), i);
        // Stops the test on a null, since the next line reads through the pointer.
        ASSERT_NE(qv_PhysMaterial_Get(i), nullptr) << i;
        ids += qv_PhysMaterial_Get(i)->id;
    }
    EXPECT_EQ(ids, 41 * 42 / 2) << "ids 1..41, each once";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const qvSurfaceMaterial* m = qv_PhysMaterial_Get(r.number);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->density, r.density);
        EXPECT_EQ(m->staticFriction, r.staticF);
        EXPECT_EQ(m->slidingFriction, r.slidingF);
        EXPECT_EQ(m->restitution, r.restitution);
        EXPECT_EQ(m->surfaceFlags, r.flags);
        EXPECT_EQ(m->roughness[0], r.r1);
        EXPECT_EQ(m->roughness[1], r.r2);
        EXPECT_EQ(m->roughness[2], r.r3);
        EXPECT_EQ(m->factor[0], r.f1);
        EXPECT_EQ(m->factor[1], r.f2);
        EXPECT_EQ(m->id, r.id);
        EXPECT_EQ(qv_PhysMaterial_FromName(r.name), r.number);
    }
    // Made a second time (a program that starts its physics twice), the table holds each
    // built-in once, at the same number.
    qv_PhysMaterial_CreateDefaults();
    for (int i = 0; i < QV_PHYS_BUILTIN_MATERIALS; ++i) EXPECT_EQ(qv_PhysMaterial_BuiltinNumber(i), i);
    EXPECT_EQ(qv_PhysMaterial_Get(QV_PHYS_BUILTIN_MATERIALS), nullptr) << "no copies after the built-ins";
}

TEST_F(Materials, NamesAreExact)
{
    EXPECT_EQ(qv_PhysMaterial_FromName("FIBER_GLASS"), 28);
    // A name that is not found gives 0, which is also DEFAULT's own number, so the result alone
    // cannot tell a miss from DEFAULT.
    EXPECT_EQ(qv_PhysMaterial_FromName("FIBRE_GLASS"), 0);
    EXPECT_EQ(qv_PhysMaterial_FromName("default"), 0);
    EXPECT_EQ(qv_PhysMaterial_FromName("ICE"), 40);
    EXPECT_EQ(qv_PhysMaterial_FromName(""), 0);
    // The name map keeps the table's spelling.
    EXPECT_EQ(qv_PhysMaterial_ByName("FIBRE_GLASS"), qv_PhysMaterial_Get(28));
    // The two lookups know material 28 by different spellings, and they miss differently: ByName
    // gives null where FromName gives 0.
    EXPECT_EQ(qv_PhysMaterial_ByName("FIBER_GLASS"), nullptr);
}

TEST_F(Materials, PairRules)
{
    // FLESH is stored with restitution -1, yet the pair value comes out as 0, never negative.
    EXPECT_EQ(qv_PhysMaterial_PairRestitution(QV_MATERIAL_FLESH, QV_MATERIAL_FLESH), 0.0f);
    EXPECT_FLOAT_EQ(qv_PhysMaterial_PairRestitution(QV_MATERIAL_GLASS, QV_MATERIAL_STONE), 0.89f);
    EXPECT_FLOAT_EQ(qv_PhysMaterial_PairRestitution(QV_MATERIAL_RUBBER, QV_MATERIAL_ROAD_TARMAC), 0.54f);
    EXPECT_FLOAT_EQ(qv_PhysMaterial_PairRestitution(QV_MATERIAL_RUBBER, QV_MATERIAL_RUBBER), 0.5f);
    // The expected value is the root of a product: SAND's sliding friction is 0.17, and 0.17 *
    // 0.67 = 0.1139.
    EXPECT_FLOAT_EQ(qv_PhysMaterial_PairSlidingFriction(QV_MATERIAL_ROCK, QV_MATERIAL_SAND), std::sqrt(0.1139f));
    EXPECT_FLOAT_EQ(qv_PhysMaterial_PairStaticFriction(QV_MATERIAL_PLANT, QV_MATERIAL_PLANT), 0.5f);

    struct Rough {
        int a, b;
        float r[3];
    } rough[] = {
        {QV_MATERIAL_SAND, QV_MATERIAL_DEFAULT, {0.05f, 1, 50}},
        {QV_MATERIAL_SAND, QV_MATERIAL_ROCK, {0.25f, 1, 75}},
        {QV_MATERIAL_ROCK, QV_MATERIAL_SAND, {0.25f, 1, 75}},
    };
    for (const Rough& c : rough) {
        // Starts at -1, a value no case expects, so an element left unwritten fails the
        // comparison.
        float out[3] = {-1, -1, -1};
        EXPECT_EQ(qv_PhysMaterial_PairRoughness(c.a, c.b, out), 0);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out[i], c.r[i]) << c.a << "/" << c.b << " " << i;
    }
    // With no roughness on the pair only the first value is written, as 0. A caller must test it
    // before reading the other two.
    float untouched[3] = {-1, 7, 8};
    qv_PhysMaterial_PairRoughness(QV_MATERIAL_DEFAULT, QV_MATERIAL_STEEL, untouched);
    EXPECT_EQ(untouched[0], 0.0f);
    EXPECT_EQ(untouched[1], 7.0f) << "no bumps: the other values are left alone";
}

TEST_F(Materials, SlotsOverridesAndTheFullTable)
{
    qvSurfaceMaterialDesc d;
    d.restitution = 0.2f;
    d.name = "EXTRA";
    // Numbers are handed out upwards from the first slot after the built-ins. The same name is
    // accepted for all of these rows.
    for (int n = QV_PHYS_BUILTIN_MATERIALS; n < QV_PHYS_MATERIAL_SLOTS; ++n) EXPECT_EQ(qv_PhysMaterial_Add(d), n);
    // A full table is reported as 0, so a caller that ignores this ends up using DEFAULT.
    EXPECT_EQ(qv_PhysMaterial_Add(d), 0) << "a 65th material";
    EXPECT_EQ(qv_PhysMaterial_Get(QV_PHYS_MATERIAL_SLOTS - 1)->restitution, 0.2f);

    qv_PhysMaterial_Remove(50);
    // The table was full, so 50 is the only number that can come back.
    EXPECT_EQ(qv_PhysMaterial_Add(d), 50) << "freed slots are reused";

    qvSurfaceMaterial over;
    over.restitution = 0.9f;
    over.slidingFriction = 0.1f;
    // Removing an override that was never set answers 224, while a successful set answers 0.
    EXPECT_EQ(qv_PhysMaterial_RemovePairOverride(3, 4), 224);
    ASSERT_EQ(qv_PhysMaterial_SetPairOverride(3, 4, over), 0);
    // Exact comparison holds because an override's value is returned as stored, not combined from
    // the two materials.
    EXPECT_EQ(qv_PhysMaterial_PairRestitution(3, 4), 0.9f);
    EXPECT_EQ(qv_PhysMaterial_PairSlidingFriction(3, 4), 0.1f);
    EXPECT_NE(qv_PhysMaterial_PairRestitution(4, 3), 0.9f) << "ordered pairs";
    // Slots are reused, so an override left behind would apply to whatever material next took
    // number 4.
    qv_PhysMaterial_Remove(4);
    EXPECT_EQ(qv_PhysMaterial_PairOverride(3, 4), nullptr) << "removing a material drops its overrides";

    qvSurfaceMaterialDesc back;
    EXPECT_EQ(qv_PhysMaterial_Describe(QV_MATERIAL_SAND, back), 0);
    EXPECT_EQ(back.roughness[2], 50.0f);
    // The description carries the row's values but no name.
    EXPECT_EQ(back.name, nullptr);
}

TEST(ShapeLabels, BuiltinsAndTheSmallestFreeNumber)
{
    // The pool is global, so labels left by earlier code would shift the numbers expected below.
    qv_ShapeLabel_Clear();
    EXPECT_EQ(qv_ShapeLabel_Find("Steel"), 12);
    EXPECT_EQ(qv_ShapeLabel_FindOrRegister("Steel"), 12);
    EXPECT_EQ(qv_ShapeLabel_RegisteredCount(), 0) << "a built-in name never registers";
    // Find is case-sensitive and does not register what it misses; only the next call gives
    // "steel" a number, the first one at 0x8000.
    EXPECT_EQ(qv_ShapeLabel_Find("steel"), QV_SHAPE_LABEL_NONE);
    EXPECT_EQ(qv_ShapeLabel_FindOrRegister("steel"), 0x8000);
    EXPECT_EQ(qv_ShapeLabel_Register("a"), 0x8001);
    EXPECT_EQ(qv_ShapeLabel_Register("b"), 0x8002);
    EXPECT_EQ(qv_ShapeLabel_Register("c"), 0x8003);
    EXPECT_STREQ(qv_ShapeLabel_Name(0x8002), "b");
    EXPECT_STREQ(qv_ShapeLabel_Name(42), "Default medium volume tree");
    // 42 is the last built-in label. 43 and 0x7FFF fall in the gap below the registered range, and
    // 0x9000 lies inside that range but has not been given out.
    EXPECT_EQ(qv_ShapeLabel_Name(43), nullptr);
    EXPECT_EQ(qv_ShapeLabel_Name(0x7FFF), nullptr);
    EXPECT_EQ(qv_ShapeLabel_Name(0x9000), nullptr);

    qv_ShapeLabel_Clear();
    EXPECT_EQ(qv_ShapeLabel_FindOrRegister("steel"), 0x8000) << "again after Clear";
    qv_ShapeLabel_Shutdown();
    // Register works straight after Shutdown, with no separate start call.
    EXPECT_EQ(qv_ShapeLabel_Register("x"), 0x8000) << "the pool is made again";
    qv_ShapeLabel_Shutdown();
}
