// The body services start and end as one: queue pools, trigger and behaviour types, the motion
// link types a body's integration runs (starting to move, coming to rest), the springs; a second
// start and a shut-down while stopped change nothing.
#include "engine/dynamics/BodyServices.h"

#include "DynTestLump.h"
#include "engine/dynamics/Behaviours.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Springs.h"

#include <gtest/gtest.h>

namespace {

int g_started = 0, g_rested = 0;

class BodyServices : public DynFixture {
protected:
    void TearDown() override
    {
        qv_DynLink_DestroyAllOf(qv_DynLump_Ref(lumps[0].AsLump()));
        qv_DynBodies_Shutdown();
        qv_DynObject_Detach(lumps[0].AsLump());
        DynFixture::TearDown();
    }
    qvPhysicsObject body;
};

TEST_F(BodyServices, StartingMakesThePoolsAndTypesAndTheMotionLinksRunOnIntegration)
{
    EXPECT_EQ(qv_DynForce_PoolLive(0), -1);
    ASSERT_EQ(qv_DynBodies_Startup(), 0);
    EXPECT_TRUE(qv_DynBodies_Started());
    EXPECT_EQ(qv_DynBodies_Startup(), 0); // once
    EXPECT_EQ(qv_DynForce_PoolLive(0), 0);
    ASSERT_TRUE(qv_DynBehaviours_Registered());

    QV::Lump* lump = lumps[0].AsLump();
    ASSERT_EQ(qv_DynObject_Attach(lump, &body), 0);
    qvDynRef* ref = qv_DynLump_Ref(lump);
    qvDynLinkType* callType = qv_DynBehaviours_Behaviour(QV_DYN_GROUP_CALL, 0);
    DynCallFn onStart = [](qvDynRef*, qvDynLinkType*) {
        ++g_started;
        return false;
    };
    DynCallFn onRest = [](qvDynRef*, qvDynLinkType*) {
        ++g_rested;
        return false;
    };
    ASSERT_NE(qv_DynLink_Create(ref, qv_DynBehaviours_Trigger(QV_DYN_TRIGGER_STARTED_MOVING), callType,
                                reinterpret_cast<const void*>(onStart)),
              nullptr);
    ASSERT_NE(qv_DynLink_Create(ref, qv_DynBehaviours_Trigger(QV_DYN_TRIGGER_CAME_TO_REST), callType,
                                reinterpret_cast<const void*>(onRest)),
              nullptr);

    body.mass = 1;
    body.resting = 1;
    body.velocity = {1, 0, 0};
    qv_DynForce_Update(QV_DYN_STEP_MOVE, lump, 0.04f);
    qv_DynForce_Update(QV_DYN_STEP_MOVE, lump, 0.04f); // still moving: no second start
    EXPECT_EQ(g_started, 1);
    EXPECT_EQ(g_rested, 0);
    body.velocity = {};
    qv_DynForce_Update(QV_DYN_STEP_MOVE, lump, 0.04f);
    EXPECT_EQ(g_started, 1);
    EXPECT_EQ(g_rested, 1);

    ASSERT_NE(qv_DynSpring_AddAngularDamper(lump, 0.5f), nullptr);
    qv_DynLink_DestroyAllOf(ref);
    EXPECT_EQ(qv_DynBodies_Shutdown(), 0);
    EXPECT_FALSE(qv_DynBodies_Started());
    EXPECT_FALSE(qv_DynBehaviours_Registered());
    EXPECT_EQ(qv_DynSpring_Count(), 0);
    EXPECT_EQ(body.springs, nullptr);
    EXPECT_EQ(qv_DynForce_PoolLive(0), -1);
    // The link pools were the fixture's: they stay.
    EXPECT_EQ(qv_DynLink_PoolLive(0), 0);
    EXPECT_EQ(qv_DynBodies_Shutdown(), 0);
    // Stopped, integration runs no links.
    ASSERT_EQ(qv_DynForce_CreatePools(), 0);
    body.velocity = {1, 0, 0};
    qv_DynForce_Update(QV_DYN_STEP_MOVE, lump, 0.04f);
    EXPECT_EQ(g_started, 1);
    qv_DynForce_DestroyPools();
}

} // namespace
