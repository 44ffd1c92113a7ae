// Environments: air and water as made at start-up, the gravity and drag actions an environment
// queues (partly inside water blended with air), a resting body and its subtree left alone, a body
// ignoring environments keeping what it has while the walk goes on, the gravity action kept when
// nothing changed, joining, leaving and the engine's gravity.
#include "engine/dynamics/Environment.h"

#include "DynTestLump.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Zones.h"

#include <gtest/gtest.h>

namespace {

class Environment : public DynFixture {
protected:
    void SetUp() override
    {
        DynFixture::SetUp();
        ASSERT_EQ(qv_DynForce_CreatePools(), 0);
        ASSERT_EQ(qv_Zone_Startup(), 0);
        ASSERT_EQ(qv_Env_Startup(), 0);
        for (int i = 0; i < 3; ++i) {
            bodies[i].mass = 10;
            bodies[i].inertia = {2, 4, 5};
            ASSERT_EQ(qv_DynObject_Attach(L(i), &bodies[i]), 0);
        }
    }
    void TearDown() override
    {
        for (int i = 0; i < 3; ++i) {
            qv_DynForce_FreeAllOf(&bodies[i]);
            qv_DynObject_Detach(L(i));
        }
        qv_Env_Shutdown();
        qv_Zone_Shutdown();
        qv_DynForce_DestroyPools();
        DynFixture::TearDown();
    }
    QV::Lump* L(int i) { return lumps[i].AsLump(); }
    static void ExpectVector(const qvDynTimedNode* link, qvV3 v)
    {
        ASSERT_NE(link, nullptr);
        EXPECT_NEAR(link->action->v.x, v.x, 1e-5);
        EXPECT_NEAR(link->action->v.y, v.y, 1e-5);
        EXPECT_NEAR(link->action->v.z, v.z, 1e-5);
    }
    qvPhysicsObject bodies[3];
};

TEST_F(Environment, AirAndWaterGiveGravityAndDragActions)
{
    ASSERT_NE(qv_Env_Water(), nullptr);
    EXPECT_EQ(qv_Env_Water()->outer, qv_Env_Air());
    EXPECT_EQ(qv_Env_Water()->flags, 3u);
    EXPECT_EQ(qv_Env_Water()->density, 1000);
    qvPhysicsObject& b = bodies[0];
    b.velocity = {10, 0, 0};
    qv_Env_Join(3, 1, L(0));
    EXPECT_EQ(b.environment, qv_Env_Air());
    qv_Env_Apply(L(0), b.environment, 3, false, false);
    ExpectVector(b.gravityLink, {0, -9.80665f, 0});
    EXPECT_EQ(b.gravityLink->action->kind, QV_DYN_ACT_LINEAR_ACCEL);
    ExpectVector(b.linearDragLink, {0.005f, 0, 0}); // |v| 10 x 1 x 0.0005 / 10, times v
    EXPECT_EQ(b.linearDragLink->action->kind, QV_DYN_ACT_LINEAR_BRAKE);
    EXPECT_EQ(b.angularDragLink, nullptr);

    // The same again: gravity stays queued, drag is rewritten in place.
    qvDynTimedNode* gravity = b.gravityLink;
    b.velocity = {20, 0, 0};
    qv_Env_Apply(L(0), b.environment, 3, false, false);
    EXPECT_EQ(b.gravityLink, gravity);
    ExpectVector(b.linearDragLink, {0.02f, 0, 0});

    // Water: fully inside, half inside (blended with air: gravity 0.6, drag 25.5), not inside (air).
    const struct {
        float fraction, gravity, drag;
    } cases[] = {{1, 0.2f, 50}, {0.5f, 0.6f, 25.5f}, {0, 1, 1}};
    b.velocity = {10, 0, 0};
    b.angularVelocity = {0, 0, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        ASSERT_EQ(qv_DynObject_SetSubmergedFraction(&b, c.fraction), 0);
        qv_Env_Apply(L(0), qv_Env_Water(), 3, false, false);
        ExpectVector(b.gravityLink, {0, -9.80665f * c.gravity, 0});
        ExpectVector(b.linearDragLink, {c.drag * 0.005f, 0, 0});
        ExpectVector(b.angularDragLink, {0, 0, c.drag * 0.0005f / 5});
        EXPECT_EQ(b.angularDragLink->action->kind, QV_DYN_ACT_ANGULAR_BRAKE);
    }
    // No motion: the drag actions go.
    b.velocity = b.angularVelocity = {};
    qv_Env_Apply(L(0), qv_Env_Air(), 3, false, false);
    EXPECT_EQ(b.linearDragLink, nullptr);
    EXPECT_EQ(b.angularDragLink, nullptr);
    qv_Env_Leave(L(0));
    EXPECT_EQ(b.gravityLink, nullptr);
    EXPECT_EQ(b.environment, nullptr);
    EXPECT_EQ(qv_DynForce_PoolLive(1), 0);
}

TEST_F(Environment, TheWalkSkipsRestingSubtreesAndBodiesThatIgnoreEnvironments)
{
    // 0 with children 1 (ignores environments) and, below 1, 2.
    bodies[0].firstChild = &bodies[1];
    bodies[1].parent = &bodies[0];
    bodies[1].firstChild = &bodies[2];
    bodies[2].parent = &bodies[1];
    bodies[1].behaviourOptions = 0x20;
    qv_Env_Apply(L(0), qv_Env_Air(), 1, false, true);
    EXPECT_NE(bodies[0].gravityLink, nullptr);
    EXPECT_EQ(bodies[1].gravityLink, nullptr);
    EXPECT_NE(bodies[2].gravityLink, nullptr); // the walk went on below it
    qv_Env_Leave(L(0));
    qv_Env_Leave(L(2));
    bodies[0].resting = 1;
    qv_Env_Apply(L(0), qv_Env_Air(), 1, false, true);
    EXPECT_EQ(bodies[0].gravityLink, nullptr);
    EXPECT_EQ(bodies[2].gravityLink, nullptr);
    // Kind 2 joins the subtree one by one; mode 0 means both terms.
    qv_Env_Join(0, 2, L(0));
    EXPECT_EQ(qv_Env_GetMode(L(0)), 3);
    EXPECT_EQ(bodies[2].environment, qv_Env_Air());
    EXPECT_EQ(bodies[2].environmentKind, 2);
    for (qvPhysicsObject& b : bodies) b.parent = b.firstChild = nullptr;
}

TEST_F(Environment, ZoneCallBacksGravityAndCopies)
{
    qvPhysicsObject& b = bodies[0];
    qv_Env_Join(1, 0, L(0));
    static int changes = 0;
    changes = 0;
    qv_Env_SetChangeHook([](QV::Lump*, qvDynEnvironment*, qvDynEnvironment*) { ++changes; });
    qvDynEnvZone* water = qv_Env_MakeZone(qv_Env_Water());
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(qv_Env_TransitionCallBack(L(0), water, 1), 0); // flag set: nothing
    EXPECT_EQ(b.environment, qv_Env_Air());
    EXPECT_EQ(qv_Env_TransitionCallBack(L(0), water, 0), 0);
    EXPECT_EQ(b.environment, qv_Env_Water());
    EXPECT_EQ(changes, 1);
    // No zone and no alternate environment: none, and the actions stay.
    qvDynTimedNode* gravity = b.gravityLink;
    qv_Env_InsideCallBack(L(0), nullptr);
    EXPECT_EQ(b.environment, nullptr);
    EXPECT_EQ(b.gravityLink, gravity);
    qv_Env_SetChangeHook(nullptr);
    qv_Env_FreeZone(water);

    EXPECT_FLOAT_EQ(qv_Env_GetGravity(), 9.80665f);
    ASSERT_EQ(qv_Env_SetGravity(3.71f), 0);
    EXPECT_FLOAT_EQ(qv_Env_GetGravity(), 3.71f);
    EXPECT_FLOAT_EQ(qv_Env_GravityVector().y, -3.71f);
    qvDynEnvironment* copy = qv_Env_Copy(qv_Env_Water());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->dragFactor, 50);
    EXPECT_EQ(copy->outer, qv_Env_Air());
    qv_Env_Free(copy);
    qv_Env_Leave(L(0));
}

TEST_F(Environment, FreeingAnEnvironmentZoneFreesThoseBelowAndAfterItFirst)
{
    auto zoneOf = [](qvDynEnvZone* z) { return static_cast<qvDynZone*>(z->zone); };
    qvDynZone* root = zoneOf(qv_Env_DefaultZone());
    qvDynEnvZone* pond = qv_Env_MakeZone(qv_Env_Water());
    qvDynEnvZone* deep = qv_Env_MakeZone(qv_Env_Water());
    qvDynEnvZone* shore = qv_Env_MakeZone(qv_Env_Air());
    ASSERT_TRUE(pond && deep && shore);
    qv_Zone_AddChild(root, zoneOf(shore));
    qv_Zone_AddChild(root, zoneOf(pond)); // the root's first child, the shore after it
    qv_Zone_AddChild(zoneOf(pond), zoneOf(deep));
    // A body record inside the deep zone forgets it when the zone goes.
    ASSERT_EQ(qv_Zone_AddBodyToCurrentSet(L(0)), 0);
    qvDynZoneRecord* record = bodies[0].zoneRecords;
    ASSERT_NE(record, nullptr);
    record->zone = zoneOf(deep);

    // A plain zone (no environment of its own) below the shore: the shore stays.
    qvDynZone* plain = qv_Zone_CreateZone(nullptr);
    ASSERT_NE(plain, nullptr);
    qv_Zone_AddChild(zoneOf(shore), plain);
    EXPECT_EQ(qv_Env_FreeZone(shore), 221);
    EXPECT_EQ(zoneOf(shore)->firstChild, plain);
    EXPECT_EQ(root->firstChild, zoneOf(pond));
    EXPECT_EQ(zoneOf(pond)->next, zoneOf(shore));
    qv_Zone_DestroyZone(plain);

    // The deep zone, then the shore after the pond, then the pond.
    EXPECT_EQ(qv_Env_FreeZone(pond), 0);
    EXPECT_EQ(record->zone, nullptr);
    EXPECT_EQ(root->firstChild, nullptr);

    // Left below the default zone: the shut-down frees them with it, children first (the
    // sanitizer build finds a block left behind).
    qvDynEnvZone* lake = qv_Env_MakeZone(qv_Env_Water());
    qvDynEnvZone* reeds = qv_Env_MakeZone(qv_Env_Water());
    ASSERT_TRUE(lake && reeds);
    qv_Zone_AddChild(root, zoneOf(lake));
    qv_Zone_AddChild(zoneOf(lake), zoneOf(reeds));
}

} // namespace
