// The joint weakness behaviours: what each answers for a force and a torque overload and what it
// leaves on the joint, the springs and the timed actions; the deferred restore at its occasion;
// protected lumps left alone; a force overload named either way calling "BreakJoint".
#include "engine/dynamics/Weakness.h"

#include "DynTestLump.h"
#include "engine/dynamics/Behaviours.h"
#include "engine/dynamics/BodyServices.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Joints.h"
#include "engine/dynamics/Springs.h"
#include "engine/physics/PhysMemory.h"
#include "engine/system/NameRegistry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// These are globals because the hooks installed in SetUp are plain functions and lambdas without
// captures, which have no way to reach the fixture.
int g_breaks = 0;
QV::Lump* g_breakLump = nullptr;
// Stands in for the named call-back. Its first argument arrives as an untyped pointer and is taken
// back to the lump, so a row can check which lump was broken as well as how often.
int BreakJointCall(const void* a, const void*, qvPhysLimit*, float, float, qvPhysLimitContext*)
{
    ++g_breaks;
    g_breakLump = static_cast<QV::Lump*>(const_cast<void*>(a));
    return QV_PHYS_CHANGED;
}
bool g_protected = false;
int g_joins = 0;

// Sets up one body on lump 0, held to the world by a fixed joint, and lets each test overload that
// joint by behaviour name through Respond. The restores happen only when a test runs the hook for
// their occasion.
class Weakness : public DynFixture {
protected:
    void SetUp() override
    {
        DynFixture::SetUp();
        ASSERT_EQ(qv_PhysMemory_Create(), 0);
        ASSERT_EQ(qv_DynBodies_Startup(), 0);
        qv_NameRegistry_Add(reinterpret_cast<qvNamedFunction>(&BreakJointCall), "BreakJoint");
        // The flag is read on each call, so a test can protect the body halfway through, after a
        // restore has been queued.
        qv_DynWeakness_SetProtectedTest([](QV::Lump*) { return g_protected; });
        // Adds 1 only for a join with mode 3 and kind 1. A join with other arguments counts 0, and
        // the rows that expect one would fail.
        qv_DynWeakness_SetEnvironmentJoin([](QV::Lump*, int mode, int kind) { g_joins += mode == 3 && kind == 1; });
        g_breaks = g_joins = 0;
        g_protected = false;
        body.mass = 1;
        body.inertia = {1, 1, 1};
        body.physicsMatrix = qv_M34_Identity();
        ASSERT_EQ(qv_DynObject_Attach(L(0), &body), 0);
        // A fixed world joint with a weakness record.
        ASSERT_EQ(qv_DynJoint_MakeWorldPointFixed(L(0)), 0);
        ASSERT_EQ(qv_DynJoint_LockOrientation(L(0), nullptr), 0);
        ASSERT_EQ(qv_DynJoint_ClearAngularGivenWay(L(0)), 0);
        ASSERT_EQ(body.jointToWorld->kind, QV_JOINT_FIXED);
    }
    // The links go first, while the joint and body they may act on still exist. The body is a
    // member of the fixture, so it must be detached before the fixture is destroyed, and the
    // physics memory goes after everything set up on top of it.
    void TearDown() override
    {
        qv_DynLink_DestroyAllOf(qv_DynLump_Ref(L(0)));
        qv_DynWeakness_SetProtectedTest(nullptr);
        qv_DynWeakness_SetEnvironmentJoin(nullptr);
        qv_NameRegistry_FreeAll();
        qv_DynForce_FreeAllOf(&body);
        qv_DynBodies_Shutdown();
        qv_DynJoint_FreeAll(&body);
        qv_DynObject_Detach(L(0));
        qv_PhysMemory_Destroy();
        DynFixture::TearDown();
    }
    QV::Lump* L(int i) { return lumps[i].AsLump(); }
    qvInstanceLibrary library; // the engine's, made before the services start
    // An unknown name records a failure and gives -1, which matches neither 9 (nothing done) nor
    // 11 (acted), instead of calling through null.
    int Respond(const char* name, bool angular)
    {
        qvIDynWeaknessConstraints* w = qv_DynWeakness_Find(name);
        EXPECT_NE(w, nullptr) << name;
        return w ? w->Respond(&body, nullptr, angular, 1.0f, nullptr, 0) : -1;
    }
    uint16_t Kind() const { return body.jointToWorld->kind; }
    // Reads the weakness record unchecked, so it relies on the joint built in SetUp.
    uint8_t GivenWay() const { return body.jointToWorld->weakness->angularGivenWay; }
    qvPhysicsObject body;
};

TEST_F(Weakness, EachBehaviourAnswersAndLeavesTheJointAsItsKindSays)
{
    const struct {
        const char* name;
        bool angular;
        int answer;
        uint16_t kind; // the world joint's kind afterwards
        int breaks, springs, joins;
        uint8_t givenWay;
    } cases[] = {
        {"ConstraintForceWeaknessCallBack", false, 11, QV_JOINT_FIXED, 1, 0, 0, 0},
        {"ConstraintTorqueWeaknessCallBack", false, 11, QV_JOINT_FIXED, 1, 0, 0, 0},
        {"ConstraintTorqueWeaknessCallBack", true, 11, 0x0003, 0, 0, 0, 0},
        {"RemoveAngularConstraintsForAFrame", false, 11, 0x0003, 0, 0, 0, 0},
        {"ConstraintTorqueWeaknessNoTwistCallBack", false, 11, QV_JOINT_FIXED, 1, 0, 0, 0},
        {"ConstraintTorqueWeaknessNoTwistCallBack", true, 11, 0x0103, 0, 0, 0, 1},
        {"RemoveAngularConstraintsForAFrameNoTwist", false, 11, 0x0103, 0, 0, 0, 1},
        {"BreakJoint", true, 11, QV_JOINT_FIXED, 1, 0, 0, 0},
        {"ConstraintWeaknessSpinFailure", true, 11, QV_JOINT_FIXED, 0, 1, 0, 0},
        {"ConstraintWeaknessSpinFailure", false, 11, 0x0000, 0, 0, 1, 0},
        {"ConstraintWeaknessSlideFailure", false, 11, QV_JOINT_FIXED, 0, 1, 0, 0},
        {"ConstraintWeaknessSlideFailure", true, 11, 0x0000, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (c.angular ? " torque" : " force"));
        // Each row needs the full joint back. The no-twist torque row leaves 0x0103 with givenWay
        // 1, and from there the same behaviour would answer 9 instead of 11.
        body.jointToWorld->kind = QV_JOINT_FIXED;
        body.jointToWorld->weakness->angularGivenWay = 0;
        body.angularVelocity = {0, 0, 2};
        g_breaks = g_joins = 0;
        // Gives the row a timed action to keep or drop. Without this entry an empty list
        // afterwards would prove nothing.
        ASSERT_NE(qv_DynForce_QueueTimed(L(0), QV_DYN_ACT_FORCE, 0, false), nullptr);
        EXPECT_EQ(Respond(c.name, c.angular), c.answer);
        EXPECT_EQ(Kind(), c.kind);
        EXPECT_EQ(g_breaks, c.breaks);
        EXPECT_EQ(qv_DynSpring_Count(), c.springs);
        EXPECT_EQ(g_joins, c.joins);
        EXPECT_EQ(GivenWay(), c.givenWay);
        // The lump is compared only when a break is expected, because g_breakLump keeps its value
        // from earlier rows.
        if (c.breaks) {
            EXPECT_EQ(g_breakLump, L(0));
        }
        // The spin and slide failures drop the timed actions; the others keep them.
        const bool dropsTimed = std::strncmp(c.name, "ConstraintWeakness", 18) == 0;
        // The 18 characters compared are exactly "ConstraintWeakness".
        // "ConstraintForceWeakness..." and "ConstraintTorqueWeakness..." already differ at the
        // eleventh.
        EXPECT_EQ(body.timedActions == nullptr, dropsTimed);
        qv_DynForce_ClearTimed(L(0));
        qv_DynSpring_RemoveOf(L(0));
        // No hook runs in this loop, so a restore queued by this row is still pending and has to
        // be destroyed before the next one.
        qv_DynLink_DestroyAllOf(qv_DynLump_Ref(L(0)));
    }
}

TEST_F(Weakness, TheRestorePinsTheBodyAtItsOccasionAndTheNoTwistFormGivesWayOnce)
{
    // Starts moving so that the zeros checked after the restore show that the pin stopped the
    // body.
    body.velocity = {1, 2, 3};
    EXPECT_EQ(Respond("ConstraintTorqueWeaknessNoTwistCallBack", true), 11);
    EXPECT_EQ(Kind(), 0x0103);
    EXPECT_EQ(Respond("ConstraintTorqueWeaknessNoTwistCallBack", true), 9); // one axis left: nothing
    qv_DynHook_Run(DynHook_StepStart);
    EXPECT_EQ(Kind(), 0x0103); // its pin comes after the physics frame
    qv_DynHook_Run(DynHook_AfterPhysics);
    EXPECT_EQ(Kind(), QV_JOINT_FIXED);
    EXPECT_EQ(GivenWay(), 0);
    EXPECT_EQ(body.velocity.x, 0);
    EXPECT_EQ(body.velocity.z, 0);

    // The plain form is the mirror image: AfterPhysics leaves it at 0x0003 and StepStart restores
    // it. Running the other hook first in both halves shows that each restore waits for its own
    // occasion.
    EXPECT_EQ(Respond("RemoveAngularConstraintsForAFrame", true), 11);
    qv_DynHook_Run(DynHook_AfterPhysics);
    EXPECT_EQ(Kind(), 0x0003);
    qv_DynHook_Run(DynHook_StepStart);
    EXPECT_EQ(Kind(), QV_JOINT_FIXED);
    // The run that restores the joint may still leave the link in the list, so the list is checked
    // only after one more run.
    qv_DynHook_Run(DynHook_StepStart); // the link finished
    EXPECT_EQ(qv_DynBehaviours_Trigger(DynHook_StepStart)->nodes, nullptr);

    // A slide failure under torque cancels a restore queued earlier in the step.
    EXPECT_EQ(Respond("ConstraintTorqueWeaknessCallBack", true), 11);
    EXPECT_EQ(Respond("ConstraintWeaknessSlideFailure", true), 11);
    // Left alone, the first response's restore would make the joint fixed again here. The kind
    // staying 0x0000 shows that it was cancelled.
    qv_DynHook_Run(DynHook_StepStart);
    EXPECT_EQ(Kind(), 0x0000);
}

TEST_F(Weakness, AProtectedBodyIsLeftAloneAndItsRestoreDoesNothing)
{
    // Responds while still unprotected, so that a restore is already waiting when protection
    // begins.
    EXPECT_EQ(Respond("RemoveAngularConstraintsForAFrame", true), 11);
    g_protected = true;
    for (const char* name : {"ConstraintTorqueWeaknessCallBack", "RemoveAngularConstraintsForAFrame",
                             "ConstraintTorqueWeaknessNoTwistCallBack", "RemoveAngularConstraintsForAFrameNoTwist"})
        EXPECT_EQ(Respond(name, true), 9) << name;
    qv_DynHook_Run(DynHook_StepStart);
    // The pending restore would have given QV_JOINT_FIXED, so 0x0003 shows that protection is also
    // tested when the restore runs, not just when it is queued.
    EXPECT_EQ(Kind(), 0x0003);
}

TEST_F(Weakness, TheNamesAreRegisteredInOrderAndGoAtShutDown)
{
    EXPECT_STREQ(qv_DynWeakness_Name(0), "ConstraintTorqueWeaknessNoTwistCallBack");
    EXPECT_STREQ(qv_DynWeakness_Name(7), "RemoveAngularConstraintsForAFrameNoTwist");
    // Indices 0 to 7 are the eight behaviours, and the first index past them gives null.
    EXPECT_EQ(qv_DynWeakness_Name(8), nullptr);
    // Both break the joint under force, yet they must be separate objects, since a torque overload
    // is also answered by the second.
    EXPECT_NE(qv_DynWeakness_Find("ConstraintForceWeaknessCallBack"), qv_DynWeakness_Find("ConstraintTorqueWeaknessCallBack"));
    EXPECT_EQ(qv_DynWeakness_Find("NoSuchBehaviour"), nullptr);
    // Without the named call-back a force overload holds.
    qv_NameRegistry_FreeAll();
    EXPECT_EQ(Respond("BreakJoint", false), 9);
    qv_DynWeakness_Release();
    EXPECT_EQ(qv_DynWeakness_Find("BreakJoint"), nullptr);
    // Registers the behaviours again, so TearDown starts with them in place as it does after the
    // other tests.
    qv_DynWeakness_Register();
}

} // namespace
