// Springs: an axis spring turns its body toward the target (and says when it is bent), an angular
// damper removes spin exponentially, a linear spring with coinciding anchors, a torsion spring
// counting whole turns, weakness call-backs that stop (and remove) a spring mid-walk, copies,
// removal and the pool running dry.
#include "engine/dynamics/Springs.h"

#include "DynTestLump.h"
#include "engine/dynamics/Forces.h"
#include "engine/maths/VectorValues.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace qvVec;

void ExpectNear(const qvV3& a, const qvV3& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class Springs : public DynFixture {
protected:
    void SetUp() override
    {
        DynFixture::SetUp();
        ASSERT_EQ(qv_DynForce_CreatePools(), 0);
        for (int i = 0; i < 4; ++i) {
            qvPhysicsObject& b = bodies[i];
            b.mass = 1;
            b.inertia = {1, 2, 4};
            b.physicsMatrix = qv_M34_Identity();
            b.physicsMatrix.P = {float(i), 0, 0};
            ASSERT_EQ(qv_DynObject_Attach(L(i), &b), 0);
        }
    }
    void TearDown() override
    {
        qv_DynSpring_Shutdown();
        for (TestLump& l : lumps) {
            qv_DynForce_FreeImmediate(l.AsLump());
            qv_DynObject_Detach(l.AsLump());
        }
        qv_DynForce_DestroyPools();
        DynFixture::TearDown();
    }
    QV::Lump* L(int i) { return lumps[i].AsLump(); }
    qvPhysicsObject bodies[4];
};

float AngleBetween(const qvV3& a, const qvV3& b) { return std::acos(std::fmin(1.0f, Dot(Unit(a), Unit(b)))); }

TEST_F(Springs, AnAxisSpringTurnsItsBodyTowardTheTargetAndIsBentWhileOffIt)
{
    qvPhysicsObject& b = bodies[0];
    qvDynSpring* sp = qv_DynSpring_AddAxisSpring(L(0), {0, 1, 0}, 5);
    ASSERT_NE(sp, nullptr);
    ExpectNear(sp->storedAxis, {0, 1, 0});
    EXPECT_EQ(sp->b, nullptr);
    // Turned 30 degrees off, the spring brings the axis back step by step.
    qv_M34_SetRotZExact(30, b.physicsMatrix);
    float angle = AngleBetween(WorldDir(b.physicsMatrix, sp->storedAxis), {0, 1, 0});
    for (int step = 0; step < 5; ++step) {
        qv_DynSpring_Evaluate(0.04f);
        EXPECT_EQ(sp->bent, 1);
        qv_DynForce_Update(QV_DYN_STEP_ROTATE, L(0), 0.04f);
        const float next = AngleBetween(WorldDir(b.physicsMatrix, sp->storedAxis), {0, 1, 0});
        EXPECT_LT(next, angle) << step;
        angle = next;
    }
    // A sine of 0.0087 is not bent; a resting body with almost no spin is held still.
    b.angularVelocity = {};
    qv_M34_SetRotZExact(0.5f, b.physicsMatrix);
    b.resting = 1;
    qv_DynSpring_Evaluate(0.04f);
    EXPECT_EQ(sp->bent, 0);
    EXPECT_EQ(b.resting, 1);
    ExpectNear(b.angularVelocity, {0, 0, 0});
}

TEST_F(Springs, AnAngularDamperRemovesSpinExponentially)
{
    qvPhysicsObject& b = bodies[1];
    qvDynSpring* sp = qv_DynSpring_AddAngularDamper(L(1), 2);
    ASSERT_NE(sp, nullptr);
    b.angularVelocity = {1, 1, 1};
    for (int step = 0; step < 10; ++step) qv_DynSpring_Evaluate(0.04f);
    // exp(-rate / moment * 0.04) a step, per axis.
    ExpectNear(b.angularVelocity, {std::exp(-0.8f), std::exp(-0.4f), std::exp(-0.2f)}, 1e-5f);
    // A destroyed element takes no part.
    qv_DynElement_Destroy(&lumps[1].ref);
    qv_DynSpring_Evaluate(0.04f);
    EXPECT_NEAR(b.angularVelocity.x, std::exp(-0.8f), 1e-5f);
}

TEST_F(Springs, ALinearSpringPushesAlongXWhenItsAnchorsCoincide)
{
    qvDynSpring* sp = qv_DynSpring_Allocate(L(0));
    ASSERT_NE(sp, nullptr);
    sp->kind = QV_SPRING_LINEAR;
    sp->b = L(1);
    sp->strength = 2;
    sp->restLength = 1;
    sp->anchorA = {1, 0, 0}; // the world point (1, 0, 0) on both bodies
    sp->anchorB = {0, 0, 0};
    qv_DynSpring_Evaluate(0.04f);
    // f = (0 - 1) * 2 along x: A pulled by -2, B by +2.
    ExpectNear(bodies[0].velocity, {-0.08f, 0, 0});
    ExpectNear(bodies[1].velocity, {0.08f, 0, 0});
    // Stretched: the ends are pulled together.
    bodies[0].velocity = bodies[1].velocity = {};
    bodies[1].physicsMatrix.P = {4, 0, 0};
    qv_DynSpring_Evaluate(0.04f);
    EXPECT_GT(bodies[0].velocity.x, 0);
    EXPECT_LT(bodies[1].velocity.x, 0);
}

TEST_F(Springs, ATorsionSpringCountsWholeTurns)
{
    qvDynSpring* sp = qv_DynSpring_Allocate(L(0));
    ASSERT_NE(sp, nullptr);
    sp->kind = QV_SPRING_TORSION;
    sp->b = L(1);
    sp->strength = 1;
    sp->threshold = 1e9f;
    sp->factors = {0, 0, 1}; // the rotation axis
    sp->referenceAxis = {1, 0, 0};
    sp->storedAxis = {1, 0, 0};
    // A turned about z in steps of 60 degrees through a turn and a third.
    std::vector<float> twists;
    for (int k = 1; k <= 8; ++k) {
        qv_M34_SetRotZExact(60.0f * float(k), bodies[0].physicsMatrix);
        bodies[0].angularVelocity = bodies[1].angularVelocity = {};
        qv_DynSpring_Evaluate(0.04f);
        twists.push_back(bodies[1].angularVelocity.z / 0.04f * 4); // torque back from B's spin
    }
    for (int k = 1; k <= 8; ++k) EXPECT_NEAR(twists[size_t(k - 1)], 60.0f * float(k) / 57.29578f, 1e-3f) << k;
    EXPECT_EQ(sp->turns, 1);
}

int g_stops = 0;

TEST_F(Springs, AWeaknessCallBackEndsTheSpringAndMayRemoveItDuringTheWalk)
{
    // Body 1 moves away from body 0 along a line damper; its call-back removes the spring.
    bodies[1].velocity = {1, 0, 0};
    qvDynSpring* first = qv_DynSpring_AddLineDamper(L(0), L(1), 10);
    qvDynSpring* second = qv_DynSpring_AddAngularDamper(L(2), 1);
    ASSERT_TRUE(first && second);
    ExpectNear(first->anchorB, {1, 0, 0}); // body 1's origin in body 0's frame
    first->threshold = -1;
    first->weakness = [](QV::Lump*, QV::Lump*, qvDynSpring* spring, float) {
        ++g_stops;
        qv_DynSpring_Remove(spring);
        return 13;
    };
    bodies[2].angularVelocity = {1, 0, 0};
    g_stops = 0;
    qv_DynSpring_Evaluate(0.04f);
    EXPECT_EQ(g_stops, 1);
    EXPECT_EQ(qv_DynSpring_Count(), 1);
    ExpectNear(bodies[1].velocity, {1, 0, 0}); // stopped before any force
    EXPECT_LT(bodies[2].angularVelocity.x, 1); // the walk went on to the next spring
    EXPECT_EQ(bodies[1].springs, nullptr);

    // Any other answer lets the damper act: the bodies' separation slows.
    qvDynSpring* damper = qv_DynSpring_AddLineDamper(L(0), L(1), 10);
    bodies[1].physicsMatrix.P = {1.5f, 0, 0}; // half a metre past its anchor on body 0
    damper->threshold = -1;
    damper->weakness = [](QV::Lump*, QV::Lump*, qvDynSpring*, float) { return 12; };
    qv_DynSpring_Evaluate(0.04f);
    EXPECT_LT(bodies[1].velocity.x, 1);
    EXPECT_GT(bodies[0].velocity.x, 0);
}

TEST_F(Springs, SpringsAreCopiedRemovedAndRefusedWhenThePoolIsDry)
{
    qvDynSpring* damper = qv_DynSpring_AddAxisDamper(L(0), {0, 0, 1}, L(1), 3);
    ASSERT_NE(damper, nullptr);
    // The copy's partner is the owner of the new lump's parent body.
    bodies[2].parent = &bodies[3];
    ASSERT_EQ(qv_DynSpring_Copy(L(2), L(0)), 0);
    ASSERT_NE(bodies[2].springs, nullptr);
    EXPECT_EQ(bodies[2].springs->kind, QV_SPRING_AXIS_DAMPER);
    EXPECT_EQ(bodies[2].springs->a, L(2));
    EXPECT_EQ(bodies[2].springs->b, L(3));
    EXPECT_EQ(bodies[2].springs->value, 3.0f);
    bodies[2].parent = nullptr;
    EXPECT_EQ(qv_DynSpring_Count(), 2);

    qvDynSpring stray;
    EXPECT_EQ(qv_DynSpring_Remove(&stray), QV_ERR_SPRING_NOT_LISTED);
    EXPECT_EQ(qv_DynSpring_Remove(nullptr), QV_ERR_SPRING_NOT_LISTED);
    qv_DynSpring_RemoveOf(L(1)); // body 0's damper names lump 1 as its partner
    EXPECT_EQ(qv_DynSpring_Count(), 1);
    EXPECT_EQ(bodies[0].springs, nullptr);

    // Eight a bunch: the ninth needs a new bunch, which the heap refuses.
    for (int i = 0; i < 7; ++i) ASSERT_NE(qv_DynSpring_AddAngularDamper(L(3), 1), nullptr);
    qv_Mem_InjectHeapFailures(0, 1);
    EXPECT_EQ(qv_DynSpring_AddAngularDamper(L(3), 1), nullptr);
    qv_Mem_InjectHeapFailures(0, 0);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_POOL_GROW);
    EXPECT_EQ(qv_DynSpring_Count(), 8);
    TestLump bare;
    EXPECT_EQ(qv_DynSpring_AddAxisSpring(bare.AsLump(), {0, 1, 0}, 1), nullptr);
}

} // namespace
