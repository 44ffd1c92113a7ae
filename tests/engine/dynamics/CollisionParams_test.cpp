// Collision parameters: the flag parameters land on the physics core's own bits, the group masks
// (the ignored mask kept as a complement), the stop-sinking byte, parameter 8 doing nothing, the
// parent's cache shared through several levels of jointing or only remembered while unjointed, a
// second cache refused, numbers out of range refused.
#include "engine/dynamics/CollisionParams.h"

#include "DynTestLump.h"
#include "engine/physics/PhysRows.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

namespace {

class CollisionParams : public DynFixture {
protected:
    void SetUp() override
    {
        DynFixture::SetUp();
        for (int i = 0; i < 3; ++i) ASSERT_EQ(qv_DynObject_Attach(L(i), &bodies[i]), 0);
    }
    void TearDown() override
    {
        for (int i = 0; i < 3; ++i) qv_DynObject_Detach(L(i));
        DynFixture::TearDown();
    }
    QV::Lump* L(int i) { return lumps[i].AsLump(); }
    uint32_t Get(int number, int i = 0)
    {
        uint32_t v = 0xdead;
        EXPECT_EQ(qv_DynCollision_Get(number, L(i), &v), 0) << number;
        return v;
    }
    qvPhysicsObject bodies[3];
};

TEST_F(CollisionParams, FlagParametersSetTheCoresBitsAndReadBack)
{
    const struct {
        int number;
        uint32_t bit;
        uint32_t value; // what is set; bit 0 decides, except for 17 (any non-zero)
        bool on;
    } cases[] = {
        {0, QV_PHYS_NO_WORLD_CONTACT, 1, true},
        {0, QV_PHYS_NO_WORLD_CONTACT, 2, false},
        {9, QV_PHYS_INFINITE_INERTIA, 1, true},
        {10, QV_PHYS_INFINITE_MASS, 3, true},
        {16, QV_PHYS_NEVER_REST, 1, true},
        {17, QV_PHYS_NO_BODY_CONTACT, 2, true},
        {17, QV_PHYS_NO_BODY_CONTACT, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const uint32_t before = bodies[0].flags;
        ASSERT_EQ(qv_DynCollision_Set(c.number, L(0), c.value), 0);
        EXPECT_EQ((bodies[0].flags & c.bit) != 0, c.on);
        EXPECT_EQ(bodies[0].flags & ~c.bit, before & ~c.bit); // no other bit moves
        EXPECT_EQ(Get(c.number), c.on ? 1u : 0u);
        qv_DynCollision_Set(c.number, L(0), 0);
    }
    // The core's level bit and no-shared-cache mark are left alone by 0 and 12.
    bodies[0].flags |= uint32_t(QV_PHYS_NO_SHARED_CACHE) | 0x1;
    qv_DynCollision_Set(0, L(0), 0);
    qv_DynCollision_Set(12, L(0), 0);
    EXPECT_EQ(bodies[0].flags & (uint32_t(QV_PHYS_NO_SHARED_CACHE) | 0x1), uint32_t(QV_PHYS_NO_SHARED_CACHE) | 0x1);
}

TEST_F(CollisionParams, GroupsStopSinkingAndTheEmptyParameter)
{
    ASSERT_EQ(qv_DynCollision_Set(1, L(0), 0x5), 0);
    EXPECT_EQ(bodies[0].category, 0x5u);
    ASSERT_EQ(qv_DynCollision_Set(2, L(0), 0xf0), 0);
    EXPECT_EQ(bodies[0].excluded, ~0xf0u);
    EXPECT_EQ(Get(2), 0xf0u);
    ASSERT_EQ(qv_DynCollision_Set(11, L(0), 1), 0);
    EXPECT_EQ(Get(11), 1u);
    const qvPhysicsObject before = bodies[0];
    ASSERT_EQ(qv_DynCollision_Set(8, L(0), 77), 0);
    EXPECT_EQ(Get(8), 0u);
    EXPECT_EQ(bodies[0].flags, before.flags);
    EXPECT_FALSE(qv_DynCollision_IsExplicit(L(0), 1));
    ASSERT_EQ(qv_DynCollision_SetExplicitly(L(0), 1, 0x8), 0);
    EXPECT_TRUE(qv_DynCollision_IsExplicit(L(0), 1));
    EXPECT_EQ(bodies[0].category, 0x8u);
}

TEST_F(CollisionParams, AJointedChildSharesItsRootsCacheAndAnUnjointedOneOnlyAsks)
{
    qvDynFaceCache rootCache;
    bodies[0].faceCache = &rootCache;
    // 2 hangs from 1, which hangs from 0.
    bodies[1].parent = &bodies[0];
    bodies[2].parent = &bodies[1];
    ASSERT_EQ(qv_DynCollision_Set(12, L(2), 1), 0);
    EXPECT_EQ(bodies[2].faceCache, &rootCache);
    EXPECT_TRUE(bodies[2].flags & QV_PHYS_USES_PARENT_CACHE);
    EXPECT_EQ(Get(12, 2), 1u);
    ASSERT_EQ(qv_DynCollision_Set(12, L(2), 0), 0);
    EXPECT_EQ(bodies[2].faceCache, nullptr);
    EXPECT_EQ(Get(12, 2), 0u);

    // A child with a cache of its own keeps it.
    qvDynFaceCache own;
    bodies[1].faceCache = &own;
    EXPECT_EQ(qv_DynCollision_Set(12, L(1), 1), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(bodies[1].faceCache, &own);

    // Unjointed, the request is remembered and the cache untouched.
    bodies[0].faceCache = nullptr;
    ASSERT_EQ(qv_DynCollision_Set(12, L(0), 1), 0);
    EXPECT_EQ(Get(12), 1u);
    EXPECT_TRUE(bodies[0].flags & QV_DYN_WANTS_PARENT_CACHE);
    EXPECT_FALSE(bodies[0].flags & QV_PHYS_USES_PARENT_CACHE);
    bodies[1].faceCache = nullptr;
    bodies[1].parent = bodies[2].parent = nullptr;
}

TEST_F(CollisionParams, NumbersOutsideTheTableAndLumpsWithoutBodiesAreRefused)
{
    uint32_t v = 0;
    const uint32_t flags = bodies[0].flags;
    for (int number : {-1, 18, 1000}) {
        EXPECT_EQ(qv_DynCollision_Set(number, L(0), 1), QV_ERR_INVALID_PARAM) << number;
        EXPECT_EQ(qv_DynCollision_Get(number, L(0), &v), QV_ERR_INVALID_PARAM) << number;
        EXPECT_EQ(qv_DynCollision_SetExplicitly(L(0), number, 1), QV_ERR_INVALID_PARAM) << number;
    }
    EXPECT_EQ(bodies[0].flags, flags);
    EXPECT_EQ(bodies[0].explicitParameters, 0u);
    TestLump bare;
    EXPECT_EQ(qv_DynCollision_Set(1, bare.AsLump(), 1), QV_ERR_INVALID_PARAM);
}

} // namespace
