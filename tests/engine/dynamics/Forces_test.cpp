// Queued actions: the eleven kinds as a table, timed actions and their lifetimes, the immediate
// queue over a jointed tree, velocity added to a tree, the queues' housekeeping, and the
// integration of position and rotation (sub-steps keep the angular momentum).
#include "engine/dynamics/Forces.h"

#include "DynTestLump.h"
#include "engine/maths/VectorValues.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qvVec;

constexpr float kDt = 0.04f;

void ExpectNear(const qvV3& a, const qvV3& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class Forces : public DynFixture {
protected:
    void SetUp() override
    {
        DynFixture::SetUp();
        ASSERT_EQ(qv_DynForce_CreatePools(), 0);
        for (int i = 0; i < 4; ++i) {
            qvPhysicsObject& b = bodies[i];
            b.mass = 2;
            b.inertia = {1, 2, 4};
            b.physicsMatrix = qv_M34_Identity();
            b.activity = 0x800; // moved by the physics frame: the update only runs the actions
            ASSERT_EQ(qv_DynObject_Attach(L(i), &b), 0);
        }
    }
    void TearDown() override
    {
        for (int i = 0; i < 4; ++i) {
            qv_DynForce_ClearTimed(L(i));
            qv_DynForce_FreeImmediate(L(i));
        }
        EXPECT_EQ(qv_DynForce_PoolLive(0), 0);
        EXPECT_EQ(qv_DynForce_PoolLive(1), 0);
        qv_DynForce_DestroyPools();
        for (TestLump& l : lumps) qv_DynObject_Detach(l.AsLump());
        DynFixture::TearDown();
    }
    QV::Lump* L(int i) { return lumps[i].AsLump(); }
    // Body 0 with children 1 and 2; body 3 below 1.
    void MakeTree()
    {
        bodies[1].parent = bodies[2].parent = &bodies[0];
        bodies[0].firstChild = &bodies[1];
        bodies[1].nextSibling = &bodies[2];
        bodies[1].firstChild = &bodies[3];
        bodies[3].parent = &bodies[1];
    }
    qvPhysicsObject bodies[4];
};

TEST_F(Forces, EachActionKindChangesTheVelocitiesAsItSays)
{
    const qvV3 v{2, 2, 2}, p{0, 1, 0};
    const struct Case {
        int32_t kind;
        qvV3 velocity, spin;
    } cases[] = {
        {QV_DYN_ACT_FORCE, {1.04f, -1.96f, 0.04f}, {0, 1, -1}},
        {QV_DYN_ACT_IMPULSE, {2, -1, 1}, {0, 1, -1}},
        // r x F over the moments: (0,1,0) x (2,2,2) = (2,0,-2), / (1,2,4); the force scaled by dt.
        {QV_DYN_ACT_FORCE_AT, {1.04f, -1.96f, 0.04f}, {0.08f, 1, -1.02f}},
        {QV_DYN_ACT_IMPULSE_AT, {2, -1, 1}, {2, 1, -1.5f}},
        {QV_DYN_ACT_LINEAR_ACCEL, {1.08f, -1.92f, 0.08f}, {0, 1, -1}},
        // Braking by 0.08: the same sign moves towards 0, the other sign and 0 stay.
        {QV_DYN_ACT_LINEAR_BRAKE, {0.92f, -2, 0}, {0, 1, -1}},
        {QV_DYN_ACT_SET_LINEAR, {2, 2, 2}, {0, 1, -1}},
        {QV_DYN_ACT_ANGULAR_ACCEL, {1, -2, 0}, {0.08f, 1.08f, -0.92f}},
        {QV_DYN_ACT_ANGULAR_BRAKE, {1, -2, 0}, {0, 0.92f, -1}},
        {QV_DYN_ACT_SET_ANGULAR, {1, -2, 0}, {2, 2, 2}},
        {QV_DYN_ACT_STOP, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        qvPhysicsObject& b = bodies[0];
        b.velocity = {1, -2, 0};
        b.angularVelocity = {0, 1, -1};
        b.pendingAttributes = 0;
        qvDynAction* a = qv_DynForce_Queue(L(0), c.kind, false);
        ASSERT_NE(a, nullptr);
        a->v = v;
        a->p = p;
        qv_DynForce_Update(0, L(0), kDt);
        ExpectNear(b.velocity, c.velocity);
        ExpectNear(b.angularVelocity, c.spin);
        EXPECT_NE(b.pendingAttributes, 0u);
        EXPECT_EQ(b.actions, nullptr); // applied once
    }
    // A brake never reverses a component.
    bodies[0].velocity = {0.05f, 0, 0};
    qv_DynForce_Queue(L(0), QV_DYN_ACT_LINEAR_BRAKE, false)->v = {10, 0, 0};
    qv_DynForce_Update(0, L(0), kDt);
    EXPECT_EQ(bodies[0].velocity.x, 0.0f);
    // Kinds outside 0..10 are refused.
    for (int32_t kind : {-1, 11}) {
        EXPECT_EQ(qv_DynForce_Queue(L(0), kind, false), nullptr);
        EXPECT_EQ(qv_GetLastError(), QV_ERR_INVALID_PARAM);
        EXPECT_EQ(qv_DynForce_QueueTimed(L(0), kind, 0, false), nullptr);
    }
    TestLump bare;
    EXPECT_EQ(qv_DynForce_Queue(bare.AsLump(), QV_DYN_ACT_FORCE, false), nullptr);
}

TEST_F(Forces, TimedActionsRunForTheirTimeAndNotWhileTheBodyRests)
{
    // 10 N on 1 kg until removed: 10 m/s after 25 ticks of 0.04 s.
    qvPhysicsObject& b = bodies[0];
    b.mass = 1;
    qvDynTimedNode* push = qv_DynForce_QueueTimed(L(0), QV_DYN_ACT_FORCE, 0, false);
    push->action->v = {10, 0, 0};
    for (int i = 0; i < 25; ++i) qv_DynForce_Update(0, L(0), kDt);
    EXPECT_NEAR(b.velocity.x, 10.0f, 1e-4f);
    ExpectNear(b.timedVelocityChange, {0.4f, 0, 0});
    qv_DynForce_RemoveTimed(push, L(0));
    EXPECT_EQ(b.timedActions, nullptr);

    // 0.1 s at 0.04 s steps: applied three times, then gone.
    b.velocity = {};
    qv_DynForce_QueueTimedVector(L(0), QV_DYN_ACT_LINEAR_ACCEL, {0, 1, 0}, 0.1f, false);
    for (int i = 0; i < 5; ++i) qv_DynForce_Update(0, L(0), kDt);
    EXPECT_NEAR(b.velocity.y, 3 * 0.04f, 1e-6f);
    EXPECT_EQ(b.timedActions, nullptr);

    // Queueing wakes a resting body, except for the brakes; a resting body's timed actions wait.
    b.resting = 1;
    qv_DynForce_QueueTimedVector(L(0), QV_DYN_ACT_LINEAR_BRAKE, {1, 1, 1}, 0, false);
    EXPECT_EQ(b.resting, 1);
    const qvV3 before = b.velocity;
    qv_DynForce_QueueTimedVector(L(0), QV_DYN_ACT_ANGULAR_ACCEL, {1, 0, 0}, 0, false);
    EXPECT_EQ(b.resting, 0);
    b.resting = 1;
    qv_DynForce_Update(0, L(0), kDt);
    ExpectNear(b.velocity, before);
    ExpectNear(b.angularVelocity, {0, 0, 0});
    // Moved from outside (state 2): also left alone.
    b.resting = 0;
    b.state = 2;
    qv_DynForce_Update(0, L(0), kDt);
    ExpectNear(b.angularVelocity, {0, 0, 0});
}

TEST_F(Forces, FlaggedActionsReachTheWholeJointedTreeOnce)
{
    MakeTree();
    qv_DynObject_AddImpulse(L(0), {2, 0, 0}); // the lump's script method: flagged
    qvDynAction* rootOnly = qv_DynForce_Queue(L(0), QV_DYN_ACT_IMPULSE, false);
    rootOnly->v = {0, 2, 0};
    qv_DynForce_Update(0, L(0), kDt);
    ExpectNear(bodies[0].velocity, {1, 1, 0});
    for (int i = 1; i < 4; ++i) ExpectNear(bodies[i].velocity, {1, 0, 0});
    // A timed action on a child runs with the root's update.
    qv_DynForce_QueueTimedVector(L(3), QV_DYN_ACT_LINEAR_ACCEL, {0, 0, 25}, 0, false);
    qv_DynForce_Update(0, L(0), kDt);
    ExpectNear(bodies[3].velocity, {1, 0, 1});
    ExpectNear(bodies[2].velocity, {1, 0, 0});

    // Velocity added to the tree: all of it to the root, a drawn share to the others.
    for (qvPhysicsObject& b : bodies) b.velocity = b.angularVelocity = {};
    qv_DynObject_AddLinearVelocityRecursive(L(0), {1, 0, 0}, 0.5f, 0.5f);
    EXPECT_EQ(bodies[0].velocity.x, 1.0f);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(bodies[i].velocity.x, 0.5f);
    qv_DynObject_AddAngularVelocityRecursive(L(0), {0, 4, 0}, 0.75f, 0.25f);
    EXPECT_EQ(bodies[0].angularVelocity.y, 0.0f);
    for (int i = 1; i < 4; ++i) {
        EXPECT_GE(bodies[i].angularVelocity.y, 1.0f);
        EXPECT_LT(bodies[i].angularVelocity.y, 3.0f);
    }
    // Starting in the middle of the tree stays in that subtree.
    qv_DynObject_AddLinearVelocityRecursive(L(1), {0, 0, 1}, 1, 1);
    EXPECT_EQ(bodies[1].velocity.z, 1.0f);
    EXPECT_EQ(bodies[3].velocity.z, 1.0f);
    EXPECT_EQ(bodies[2].velocity.z, 0.0f);
    EXPECT_EQ(bodies[0].velocity.z, 0.0f);
    for (qvPhysicsObject& b : bodies) b.parent = b.firstChild = b.nextSibling = nullptr;
}

TEST_F(Forces, AnImpulseAtAnOffsetSpinsTheBodyAboutItsCentreInItsOwnFrame)
{
    qvPhysicsObject& b = bodies[0];
    qv_M34_SetRotZExact(90, b.physicsMatrix);
    b.centreOfMass = {0.5f, 0, 0};
    const qvV3 point{0.5f, 1, 0}, impulse{0, 0, 3};
    ASSERT_EQ(qv_DynObject_AddImpulseAt(L(0), point, impulse), 0);
    qv_DynForce_Update(0, L(0), kDt);
    const qvV3 j = LocalDir(b.physicsMatrix, impulse);
    const qvV3 torque = Cross(Sub(point, b.centreOfMass), j);
    ExpectNear(b.angularVelocity, {torque.x / 1, torque.y / 2, torque.z / 4});
    ExpectNear(b.velocity, {0, 0, 1.5f});
}

TEST_F(Forces, TheQueuesAreClearedCopiedAndStopped)
{
    qvPhysicsObject& b = bodies[0];
    qvDynTimedNode* gravity = qv_DynForce_QueueTimedVector(L(0), QV_DYN_ACT_LINEAR_ACCEL, {0, -9.8f, 0}, 0, false);
    b.gravityLink = gravity;
    b.linearDragLink = qv_DynForce_QueueTimedVector(L(0), QV_DYN_ACT_LINEAR_BRAKE, {1, 1, 1}, 0, false);
    qv_DynForce_QueueTimedVector(L(0), QV_DYN_ACT_ANGULAR_ACCEL, {1, 0, 0}, 2.0f, true);
    EXPECT_EQ(qv_DynForce_PoolLive(1), 3);

    // A copy takes everything but the environments' links, with the time left and the flag.
    ASSERT_EQ(qv_DynForce_CopyTimed(L(1), L(0)), 0);
    ASSERT_NE(bodies[1].timedActions, nullptr);
    EXPECT_EQ(bodies[1].timedActions->next, nullptr);
    EXPECT_EQ(bodies[1].timedActions->action->kind, QV_DYN_ACT_ANGULAR_ACCEL);
    EXPECT_EQ(bodies[1].timedActions->remaining, 2.0f);
    EXPECT_EQ(bodies[1].timedActions->action->subtree, 1);
    ExpectNear(bodies[1].timedActions->action->v, {1, 0, 0});

    qv_DynForce_ClearTimedKeepingEnvironment(L(0));
    EXPECT_EQ(qv_DynForce_PoolLive(1), 3); // two environment links here, one copy on body 1
    EXPECT_EQ(b.gravityLink, gravity);
    qv_DynForce_ClearTimed(L(0));
    EXPECT_EQ(b.timedActions, nullptr);
    EXPECT_EQ(b.gravityLink, nullptr);
    EXPECT_EQ(b.linearDragLink, nullptr);

    // Immediate actions freed unapplied.
    qv_DynObject_AddForce(L(0), {1, 0, 0});
    qv_DynForce_FreeImmediate(L(0));
    EXPECT_EQ(b.actions, nullptr);
    // Stop: the timed actions go, then both velocities are set to zero.
    b.velocity = {1, 1, 1};
    b.angularVelocity = {2, 2, 2};
    qv_DynForce_Stop(L(1), false);
    EXPECT_EQ(bodies[1].timedActions, nullptr);
    bodies[1].velocity = {1, 1, 1};
    qv_DynForce_Update(0, L(1), kDt);
    ExpectNear(bodies[1].velocity, {0, 0, 0});
    ExpectNear(bodies[1].angularVelocity, {0, 0, 0});
    EXPECT_EQ(qv_DynForce_PoolLive(0), 0);
}

TEST(ForceRotation, FastTurnsAreIntegratedInSubStepsOfAtMostTenDegrees)
{
    const auto a = [](float degrees) {
        const float radians = degrees / 57.29578f;
        return radians * radians;
    };
    const struct {
        float a;
        bool substeps;
        int steps;
    } cases[] = {{a(25), true, 3}, {a(25), false, 1}, {a(4), true, 1}, {a(10), true, 2}, {1e-8f, true, 0}, {a(9000), true, 400}, {0, false, 0}};
    for (const auto& c : cases) EXPECT_EQ(qv_DynForce_RotationSteps(c.a, c.substeps), c.steps) << c.a;
}

TEST_F(Forces, IntegrationMovesAndTurnsBodiesTheFrameDoesNotAndKeepsTheirAngularMomentum)
{
    qvPhysicsObject& b = bodies[0];
    b.activity = 0;
    b.velocity = {1, 0, 0};
    b.centreOfMass = {0, 1, 0};
    // A quarter turn a second about z through the centre of mass.
    b.angularVelocity = {0, 0, 3.14159265f / 2};
    b.resting = 1;
    qv_DynForce_Update(QV_DYN_STEP_MOVE | QV_DYN_STEP_ROTATE, L(0), 0.04f);
    EXPECT_EQ(b.resting, 0);
    EXPECT_TRUE(b.pendingAttributes & qv_DynAttr_Bit(QV_DYN_ATTR_PHYSICS_MATRIX));
    ExpectNear(WorldPoint(b.physicsMatrix, b.centreOfMass), {0.04f, 1, 0});
    ExpectNear(WorldDir(b.physicsMatrix, {1, 0, 0}), {std::cos(0.0628318f), std::sin(0.0628318f), 0});

    // An unbalanced spin about a tilted axis: the world angular momentum stays put.
    b.physicsMatrix = qv_M34_Identity();
    b.velocity = {};
    b.angularVelocity = {9, 3, 6}; // three sub-steps a tick
    const auto momentum = [&] {
        const qvV3 w = b.angularVelocity;
        return WorldDir(b.physicsMatrix, {b.inertia.x * w.x, b.inertia.y * w.y, b.inertia.z * w.z});
    };
    const qvV3 l0 = momentum();
    for (int i = 0; i < 50; ++i) qv_DynForce_Update(QV_DYN_STEP_ROTATE | QV_DYN_STEP_SUBSTEPS, L(0), 0.04f);
    ExpectNear(momentum(), l0, 1e-3f * qv_V3_Length(l0));
    EXPECT_NEAR(qv_M34_Determinant(b.physicsMatrix), 1.0f, 1e-3f);
    // Too slow to turn: the body comes to rest.
    b.angularVelocity = {1e-5f, 0, 0};
    qv_DynForce_Update(QV_DYN_STEP_MOVE | QV_DYN_STEP_ROTATE, L(0), 0.04f);
    EXPECT_EQ(b.resting, 1);
}

TEST_F(Forces, FollowingTheLumpMatrixReachesItInOneStep)
{
    qvPhysicsObject& b = bodies[0];
    b.activity = 0;
    b.centreOfMass = {0.2f, 0, 0};
    qvM34 target;
    qv_M34_SetRotYExact(30, target);
    target.P = {0.1f, 0.2f, -0.1f};
    lumps[0].matrix = target;
    qv_DynForce_FollowLumpMatrix(L(0));
    qv_DynForce_Update(QV_DYN_STEP_MOVE | QV_DYN_STEP_ROTATE, L(0), 0.04f);
    for (const qvV3& p : {qvV3{0.2f, 0, 0}, qvV3{1, 0, 0}, qvV3{0, 1, 1}})
        ExpectNear(WorldPoint(b.physicsMatrix, p), WorldPoint(target, p), 1e-4f);
    // Already there: no spin.
    ExpectNear(qv_DynForce_RotationToTarget(target, target, 0.04f), {0, 0, 0});
}

} // namespace
