// A destroyed body gives back what it owns: its queued actions (immediate, timed, the
// environments' links), the springs it owns and those of other bodies that name its lump, and
// the joints it owns with their limits and weakness records; borrowed joints and other bodies'
// own springs stay. Three ways a body goes: a simple object deleted while on its lump, one
// deleted after it left its lump, and a plain physics record through its Detach.
#include "DynTestLump.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Joints.h"
#include "engine/dynamics/Springs.h"
#include "engine/physics/PhysJoint.h"
#include "engine/physics/PhysMemory.h"
#include "engine/system/Memory.h"

#include <gtest/gtest.h>

namespace {

class BodyRelease : public DynFixture {
protected:
    void SetUp() override
    {
        DynFixture::SetUp();
        ASSERT_EQ(qv_PhysMemory_Create(), 0);
        ASSERT_EQ(qv_DynForce_CreatePools(), 0);
        other.mass = 1;
        other.inertia = {1, 1, 1};
        ASSERT_EQ(qv_DynObject_Attach(L(1), &other), 0);
    }
    void TearDown() override
    {
        qv_DynSpring_Shutdown();
        qv_DynForce_FreeAllOf(&other);
        qv_DynJoint_FreeAll(&other);
        qv_DynObject_Detach(L(1));
        qv_DynForce_DestroyPools();
        qv_PhysMemory_Destroy();
        DynFixture::TearDown();
    }
    QV::Lump* L(int i) { return lumps[i].AsLump(); }

    // Gives the body on lump 0 one of everything it can own, and the other body a spring naming
    // lump 0 and one of its own.
    void Load(qvPhysicsObject* body)
    {
        body->mass = 1;
        body->inertia = {1, 1, 1};
        ASSERT_EQ(qv_DynObject_Attach(L(0), body), 0);
        ASSERT_NE(qv_DynForce_Queue(L(0), QV_DYN_ACT_FORCE, false), nullptr);
        ASSERT_NE(qv_DynForce_QueueTimed(L(0), QV_DYN_ACT_FORCE, 0, false), nullptr);
        qvDynTimedNode* gravity = qv_DynForce_QueueTimedVector(L(0), QV_DYN_ACT_LINEAR_ACCEL, {0, -9.8f, 0}, 0, false);
        ASSERT_NE(gravity, nullptr);
        body->gravityLink = gravity;
        ASSERT_NE(qv_DynSpring_AddAngularDamper(L(0), 0.5f), nullptr);
        ASSERT_NE(qv_DynSpring_AddAxisDamper(L(1), {0, 1, 0}, L(0), 0.5f), nullptr);
        ownSpring = qv_DynSpring_AddAngularDamper(L(1), 0.25f);
        ASSERT_NE(ownSpring, nullptr);
        ASSERT_NE(qv_DynJoint_AddLimit(L(0), nullptr, QV_LIMIT_CONE), nullptr);
        ASSERT_EQ(qv_DynJoint_SetAngularGivenWay(L(0), nullptr), 0);
        ASSERT_NE(body->jointToWorld->weakness, nullptr);
        // The parent joint is the other body's world joint, borrowed.
        ASSERT_EQ(qv_DynJoint_MakeWorldPointFixed(L(1)), 0);
        body->jointToParent = other.jointToWorld;
        body->ownership |= QV_DYN_OWN_PARENT_JOINT_BORROWED;
        EXPECT_EQ(qv_DynForce_PoolLive(0), 3);
        EXPECT_EQ(qv_DynForce_PoolLive(1), 2);
        EXPECT_EQ(qv_DynSpring_Count(), 3);
        EXPECT_EQ(qv_Pool_LiveBlocks(qv_PhysMemory_WeaknessPool()), 1);
    }

    // Nothing of the destroyed body is left; the other body keeps its own spring and joint.
    void ExpectReleased()
    {
        EXPECT_EQ(lumps[0].physics, nullptr);
        EXPECT_EQ(qv_DynForce_PoolLive(0), 0);
        EXPECT_EQ(qv_DynForce_PoolLive(1), 0);
        EXPECT_EQ(qv_DynSpring_Count(), 1);
        EXPECT_EQ(other.springs, ownSpring);
        EXPECT_EQ(ownSpring->nextOfBody, nullptr);
        EXPECT_EQ(qv_Pool_LiveBlocks(qv_PhysMemory_WeaknessPool()), 0);
        ASSERT_NE(other.jointToWorld, nullptr);
        EXPECT_EQ(qv_DynJoint_LinearCount(other.jointToWorld->kind), 3);
        EXPECT_EQ(qv_DynJoint_LimitCount(other.jointToWorld), 0);
        // The force step still runs the other body without touching freed records.
        qv_DynSpring_Evaluate(0.04f);
        qv_DynForce_Update(QV_DYN_STEP_MOVE | QV_DYN_STEP_ROTATE, L(1), 0.04f);
    }

    qvPhysicsObject other;
    qvDynSpring* ownSpring = nullptr;
};

TEST_F(BodyRelease, DeletingASimpleObjectOnItsLumpFreesItsQueuesSpringsAndOwnJoints)
{
    auto* body = new qvDynSimpleObject;
    Load(body);
    delete body;
    ExpectReleased();
}

TEST_F(BodyRelease, ASimpleObjectThatLeftItsLumpStillFreesWhatItOwns)
{
    auto* body = new qvDynSimpleObject;
    Load(body);
    // Leaving the lump takes the springs that name it (the other body's too); the body's own
    // lists find the rest of its records.
    qv_DynObject_Detach(L(0));
    EXPECT_EQ(qv_DynSpring_Count(), 1);
    delete body;
    EXPECT_EQ(qv_DynForce_PoolLive(0), 0);
    EXPECT_EQ(qv_DynForce_PoolLive(1), 0);
    EXPECT_EQ(qv_Pool_LiveBlocks(qv_PhysMemory_WeaknessPool()), 0);
    EXPECT_EQ(qv_DynSpring_Count(), 1);
    EXPECT_EQ(other.springs, ownSpring);
}

TEST_F(BodyRelease, APhysicsRecordDetachedThroughTheCoreIsDeletedWithWhatItOwns)
{
    auto* body = new qvPhysicsObject;
    Load(body);
    body->Detach(); // the dynamics' hook: out of the lump, freed, deleted
    ExpectReleased();
}

TEST_F(BodyRelease, ABodyOutlivingTheForcePoolsForgetsItsQueues)
{
    auto* body = new qvDynSimpleObject;
    body->mass = 1;
    ASSERT_EQ(qv_DynObject_Attach(L(0), body), 0);
    ASSERT_NE(qv_DynForce_QueueTimed(L(0), QV_DYN_ACT_FORCE, 0, false), nullptr);
    ASSERT_NE(qv_DynForce_Queue(L(0), QV_DYN_ACT_IMPULSE, false), nullptr);
    qv_DynForce_DestroyPools(); // the pool's blocks went with it
    delete body;
    EXPECT_EQ(qv_DynForce_PoolLive(0), -1);
    ASSERT_EQ(qv_DynForce_CreatePools(), 0);
}

} // namespace
