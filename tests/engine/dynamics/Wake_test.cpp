// Waking and sleeping through the dynamics: at once between frames, after the physics while the
// world's frame runs (the resting byte kept for that wake, one wake for two asks), only the byte
// for a body the scene leads; putting a body outside the physics list to sleep stops it.
#include "DynTestLump.h"
#include "engine/dynamics/Behaviours.h"
#include "engine/dynamics/BodyServices.h"
#include "engine/dynamics/Forces.h"
#include "engine/physics/PhysWorld.h"

#include <gtest/gtest.h>

namespace {

class Wake : public DynFixture {
protected:
    void SetUp() override
    {
        DynFixture::SetUp();
        ASSERT_EQ(qv_DynBodies_Startup(), 0);
        workspace = qv_PhysWorkspace_Create();
        ASSERT_NE(workspace, nullptr);
        body.mass = 1;
        body.inverseMass = 1;
        body.inertia = {1, 1, 1};
        body.physicsMatrix = qv_M34_Identity();
        ASSERT_EQ(qv_DynObject_Attach(L(), &body), 0);
        qv_DynObject_AddToWorld(&body, &head, workspace);
        body.resting = 1;
    }
    void TearDown() override
    {
        qv_DynLink_DestroyAllOf(qv_DynLump_Ref(L()));
        qv_DynForce_FreeAllOf(&body);
        qv_DynBodies_Shutdown();
        qv_DynObject_Detach(L());
        qv_PhysWorkspace_Destroy(workspace);
        DynFixture::TearDown();
    }
    QV::Lump* L() { return lumps[0].AsLump(); }
    qvPhysWorkspace* workspace = nullptr;
    qvPhysicsObject* head = nullptr;
    qvPhysicsObject body;
};

TEST_F(Wake, BetweenFramesTheBodyWakesAtOnce)
{
    qv_DynObject_Wake(L());
    EXPECT_EQ(body.resting, 0);
    EXPECT_EQ(qv_DynBehaviours_Trigger(DynHook_AfterPhysics)->nodes, nullptr);
}

TEST_F(Wake, DuringTheFrameTheWakeWaitsForTheEndOfThePhysics)
{
    workspace->inFrame = true;
    qv_DynObject_Wake(L());
    qv_DynObject_Wake(L());
    EXPECT_EQ(body.resting, 1);
    ASSERT_NE(qv_DynBehaviours_Trigger(DynHook_AfterPhysics)->nodes, nullptr);
    workspace->inFrame = false;
    qv_DynHook_Run(DynHook_AfterPhysics);
    EXPECT_EQ(body.resting, 0);
    EXPECT_EQ(qv_DynBehaviours_Trigger(DynHook_AfterPhysics)->nodes, nullptr); // both links finished
}

TEST_F(Wake, ABodyTheSceneLeadsOnlyLosesItsRestingByte)
{
    body.state = 2;
    workspace->inFrame = true;
    qv_DynObject_Wake(L());
    EXPECT_EQ(body.resting, 0);
    EXPECT_EQ(qv_DynBehaviours_Trigger(DynHook_AfterPhysics)->nodes, nullptr);
}

TEST_F(Wake, SleepingABodyOutsideThePhysicsListStopsItAndWakingItRestarts)
{
    body.resting = 0;
    body.velocity = {1, 0, 0};
    qv_DynObject_SetAsleep(true, L());
    EXPECT_EQ(body.resting, 1);
    ASSERT_NE(body.actions, nullptr); // the stop, applied before the next step
    qv_DynForce_Update(0, L(), 0.04f);
    qv_DynObject_SetAsleep(true, L()); // already asleep: nothing
    EXPECT_EQ(body.actions, nullptr);
    qv_DynObject_SetAsleep(false, L());
    EXPECT_EQ(body.resting, 0);
}

TEST_F(Wake, AddingFlagsAndClearingTheSimulationsBits)
{
    struct Counting : qvIDynSimpleObjectDelegate {
        int activated = 0, removed = 0;
        void OnActivate(qvPhysicsObject*) override { ++activated; }
        void OnRemove(qvPhysicsObject*) override { ++removed; }
    } delegate;
    body.delegate = &delegate;
    qv_DynObject_AddFlags(L(), 0x1);
    qv_DynObject_AddFlags(L(), 0x55807); // a vehicle's
    EXPECT_EQ(body.activity, 0x55807u);
    EXPECT_EQ(delegate.activated, 1);
    body.activity |= 0x20000 | 0x80000000;
    qv_DynObject_ClearSimFlags(L());
    EXPECT_EQ(body.activity, 0x80020000u); // the step time and the high bits stay
    EXPECT_EQ(delegate.removed, 0);
    qv_DynObject_SetFlags(&body, 0, 0xffffffff);
    EXPECT_EQ(delegate.removed, 1);
    body.delegate = qv_Phys_NullDelegate();
    qv_DynObject_AddFlags(lumps[1].AsLump(), 0x1); // no body: nothing
}

} // namespace
