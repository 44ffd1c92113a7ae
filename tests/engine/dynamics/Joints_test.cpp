// Joints between lumps: which joint an other names, joints made on demand, kind codes, angular
// axes, anchors (and the move of a point joint), limits and the weakness record; and a pendulum
// built through these calls that swings with the physics frame's period.
#include "engine/dynamics/Joints.h"

#include "DynTestLump.h"
#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysMemory.h"
#include "engine/physics/PhysScene.h"
#include "engine/system/ErrorCodes.h"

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

class Joints : public DynFixture {
protected:
    void SetUp() override
    {
        DynFixture::SetUp();
        ASSERT_EQ(qv_PhysMemory_Create(), 0);
        for (int i = 0; i < 4; ++i) Give(i, {float(i), 0, 0});
    }
    void TearDown() override
    {
        for (qvPhysicsObject& b : bodies) qv_DynJoint_FreeAll(&b);
        for (TestLump& l : lumps) qv_DynObject_Detach(l.AsLump());
        qv_PhysMemory_Destroy();
        DynFixture::TearDown();
    }
    // Lump i carries body i, placed at position (its lump matrix and its physics matrix agree).
    void Give(int i, qvV3 position, const qvM34* rotation = nullptr)
    {
        qvM34 m = rotation ? *rotation : qv_M34_Identity();
        m.P = position;
        lumps[i].matrix = m;
        bodies[i].physicsMatrix = m;
        if (!lumps[i].physics) {
            ASSERT_EQ(qv_DynObject_Attach(lumps[i].AsLump(), &bodies[i]), 0);
        }
    }
    QV::Lump* L(int i) { return lumps[i].AsLump(); }
    qvPhysicsObject bodies[4];
};

TEST(JointKinds, TheCodeHoldsLinearCountsInItsLowByteAndAngularCountsInItsHighByte)
{
    const struct {
        int linear, angular;
        uint16_t code;
    } cases[] = {{0, 0, 0x0000}, {3, 0, QV_JOINT_BALL}, {3, 2, QV_JOINT_HINGE}, {3, 3, QV_JOINT_FIXED}, {1, 0, 0x0001}, {2, 1, 0x0102}, {0, 3, 0x0300}};
    for (const auto& c : cases) {
        EXPECT_EQ(qv_DynJoint_Kind(c.linear, c.angular), c.code);
        EXPECT_EQ(qv_DynJoint_LinearCount(c.code), c.linear);
        EXPECT_EQ(qv_DynJoint_AngularCount(c.code), c.angular);
    }
}

TEST_F(Joints, AnOtherNamesTheWorldTheParentOrThePartnerJointAndJointsAreMadeOnDemand)
{
    // Body 0 is jointed below body 1.
    bodies[0].parent = &bodies[1];
    int which = -1;
    EXPECT_EQ(qv_DynJoint_Find(L(0), nullptr, &which), nullptr);
    EXPECT_EQ(which, QV_DYN_JOINT_NONE);

    qvPhysicsJoint* world = qv_DynJoint_GetOrMake(nullptr, L(0), &which);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(which, QV_DYN_JOINT_WORLD);
    EXPECT_EQ(bodies[0].jointToWorld, world);
    ExpectNear(bodies[0].worldAnchor, {0, 0, 0}); // the body's position

    qvPhysicsJoint* parent = qv_DynJoint_GetOrMake(L(1), L(0), &which);
    EXPECT_EQ(which, QV_DYN_JOINT_PARENT);
    EXPECT_EQ(bodies[0].jointToParent, parent);

    qvPhysicsJoint* partner = qv_DynJoint_GetOrMake(L(2), L(0), &which);
    EXPECT_EQ(which, QV_DYN_JOINT_PARTNER);
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->other, &bodies[2]);
    // One partner joint a body: asking for another partner gives the same joint.
    EXPECT_EQ(qv_DynJoint_GetOrMake(L(3), L(0)), partner);
    EXPECT_EQ(partner->other, &bodies[2]);

    EXPECT_EQ(qv_DynJoint_Find(L(0), nullptr), world);
    EXPECT_EQ(qv_DynJoint_Find(L(0), L(1)), parent);
    EXPECT_EQ(qv_DynJoint_Find(L(0), L(2), &which), partner);
    EXPECT_EQ(which, QV_DYN_JOINT_PARTNER);
    // Neither parent nor partner: no joint, and the operations on found joints do nothing.
    EXPECT_EQ(qv_DynJoint_Find(L(0), L(3), &which), nullptr);
    EXPECT_EQ(which, QV_DYN_JOINT_NONE);
    partner->kind = QV_JOINT_FIXED;
    qv_DynJoint_FreeAngular(L(0), L(3));
    qv_DynJoint_FreeLinear(L(0), L(3));
    EXPECT_EQ(qv_DynJoint_QueryAngularCount(L(0), L(3)), -1);
    EXPECT_EQ(qv_DynJoint_SetAngularGivenWay(L(0), L(3)), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(partner->kind, QV_JOINT_FIXED);
    qv_DynJoint_FreeAngular(L(0), L(2));
    EXPECT_EQ(partner->kind, QV_JOINT_BALL);
    qv_DynJoint_FreeLinear(L(0), L(2));
    EXPECT_EQ(partner->kind, 0);

    // A lump without a body has no joints.
    TestLump bare;
    EXPECT_EQ(qv_DynJoint_GetOrMake(nullptr, bare.AsLump()), nullptr);
    EXPECT_EQ(qv_DynJoint_MakeWorldPointFixed(bare.AsLump()), QV_ERR_INVALID_PARAM);
    bodies[0].parent = nullptr;
}

TEST_F(Joints, AngularAxesMakeAHingeThenLockTheOrientationAndPublishTheRelativePlacement)
{
    qvM34 turned;
    qv_M34_SetRotZExact(90, turned);
    Give(0, {0, 2, 0}, &turned);
    // Partner joint to body 1 (at x = 1, not turned): axes in body 1's frame.
    EXPECT_EQ(qv_DynJoint_AddAngularAxis({1, 0, 0}, L(1), L(0)), 0);
    qvPhysicsJoint* j = qv_DynJoint_Find(L(0), L(1));
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(qv_DynJoint_QueryAngularCount(L(0), L(1)), 1);
    EXPECT_EQ(qv_DynJoint_AddAngularAxis({0, 1, 0}, L(1), L(0)), 0);
    EXPECT_EQ(qv_DynJoint_QueryAngularCount(L(0), L(1)), 2);
    ExpectNear(j->angularAxis1, {1, 0, 0});
    ExpectNear(j->angularAxis2, {0, 1, 0});
    ExpectNear(j->parentHinge, {0, 0, 1});
    // The normal is carried into the lump's frame: z stays z under a turn about z.
    ExpectNear(j->childHinge, {0, 0, 1});
    // The third axis locks the orientation and sets the placement relative to body 1.
    qv_DynElement_SetTracked(&lumps[0].ref, qv_DynAttr_Bit(QV_DYN_ATTR_RELATIVE));
    EXPECT_EQ(qv_DynJoint_AddAngularAxis({0, 0, 1}, L(1), L(0)), 0);
    EXPECT_EQ(qv_DynJoint_QueryAngularCount(L(0), L(1)), 3);
    EXPECT_TRUE(qv_DynElement_ChangedMask(&lumps[0].ref) & qv_DynAttr_Bit(QV_DYN_ATTR_RELATIVE));
    ExpectNear(bodies[0].relative.P, {-1, 2, 0});
    ExpectNear(bodies[0].relative.X, turned.X);
    // A fourth does nothing.
    const qvPhysicsJoint before = *j;
    EXPECT_EQ(qv_DynJoint_AddAngularAxis({1, 1, 0}, L(1), L(0)), 0);
    EXPECT_EQ(j->kind, before.kind);
    ExpectNear(j->angularAxis1, before.angularAxis1);

    // A world joint's axes are given in the world and kept in the body's frame; the hinge
    // normal in the world.
    EXPECT_EQ(qv_DynJoint_AddAngularAxis({1, 0, 0}, nullptr, L(0)), 0);
    EXPECT_EQ(qv_DynJoint_AddAngularAxis({0, 0, 1}, nullptr, L(0)), 0);
    const qvPhysicsJoint* w = bodies[0].jointToWorld;
    ExpectNear(w->angularAxis1, {0, -1, 0}); // world x in a frame turned by 90 degrees about z
    ExpectNear(w->parentHinge, {0, -1, 0});
    ExpectNear(w->childHinge, LocalDir(turned, {0, -1, 0}));
}

TEST_F(Joints, AnchorsAreDerivedFromEachOtherAndMeetOnAPointJoint)
{
    Give(0, {0, 2, 0});
    Give(1, {1, 0, 0});
    const qvV3 onLump{0, 1, 0}, onOther{0, 0, 1};
    struct Case {
        const qvV3 *lump, *other;
        qvV3 childAnchor, parentAnchor;
    } cases[] = {
        {nullptr, nullptr, {0, 0, 0}, {-1, 2, 0}},  // the lump's origin in the other's frame
        {&onLump, nullptr, {0, 1, 0}, {-1, 3, 0}},  // the lump's anchor placed in the other's frame
        {nullptr, &onOther, {1, -2, 1}, {0, 0, 1}}, // the other's anchor placed in the lump's frame
        {&onLump, &onOther, {0, 1, 0}, {0, 0, 1}},  // both kept; not a point joint: nothing moves
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv_DynJoint_SetAnchors(L(0), L(1), c.lump, c.other), 0);
        const qvPhysicsJoint* j = qv_DynJoint_Find(L(0), L(1));
        ASSERT_NE(j, nullptr);
        ExpectNear(j->childAnchor, c.childAnchor);
        ExpectNear(j->parentAnchor, c.parentAnchor);
        ExpectNear(bodies[0].physicsMatrix.P, {0, 2, 0});
    }
    // A point joint moves the lump so that both anchors meet, through the controller.
    qv_DynJoint_GetOrMake(L(1), L(0))->kind = QV_JOINT_BALL;
    EXPECT_EQ(qv_DynJoint_SetAnchors(L(0), L(1), &onLump, &onOther), 0);
    ExpectNear(bodies[0].physicsMatrix.P, {1, -1, 1});
    ExpectNear(WorldPoint(bodies[0].physicsMatrix, onLump), WorldPoint(bodies[1].physicsMatrix, onOther));

    // The lump's body takes the other's motion at its centre of mass.
    bodies[1].velocity = {1, 0, 0};
    bodies[1].angularVelocity = {0, 0, 2};
    Give(0, {0, 2, 0});
    EXPECT_EQ(qv_DynJoint_SetAnchors(L(0), L(1), nullptr, nullptr), 0);
    ExpectNear(bodies[0].velocity, Add({1, 0, 0}, Cross({0, 0, 2}, {-1, 2, 0})));
    ExpectNear(bodies[0].angularVelocity, {0, 0, 2});

    // A world joint's anchor on the other is a world point, and the body's world anchor.
    EXPECT_EQ(qv_DynJoint_SetAnchors(L(2), nullptr, &onLump, nullptr), 0);
    ExpectNear(bodies[2].jointToWorld->parentAnchor, {2, 1, 0});
    ExpectNear(bodies[2].worldAnchor, {2, 1, 0});
}

TEST_F(Joints, LimitsAreListedInOrderRemovedAndReleasedUnlessBorrowed)
{
    qvPhysLimit* a = qv_DynJoint_AddLimit(L(0), nullptr, QV_LIMIT_CONE);
    qvPhysLimit* b = qv_DynJoint_AddLimit(L(0), nullptr, QV_LIMIT_TWIST);
    qvPhysLimit* c = qv_DynJoint_AddLimit(L(0), nullptr, QV_LIMIT_SLIDE);
    ASSERT_TRUE(a && b && c);
    qvPhysicsJoint* j = bodies[0].jointToWorld;
    EXPECT_EQ(j->limits, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(c->index, 2);
    EXPECT_EQ(b->joint, j);
    EXPECT_EQ(qv_DynJoint_RemoveLimit(b), 0);
    EXPECT_EQ(qv_DynJoint_LimitCount(j), 2);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->index, 1);

    // A limit that is not in its joint's list is refused and nothing changes.
    qvPhysLimit stray;
    stray.joint = j;
    EXPECT_EQ(qv_DynJoint_RemoveLimit(&stray), QV_ERR_NOT_FOUND);
    EXPECT_EQ(qv_DynJoint_RemoveLimit(nullptr), QV_ERR_NOT_FOUND);
    EXPECT_EQ(qv_DynJoint_LimitCount(j), 2);
    EXPECT_EQ(stray.index, 0);

    // Body 1 borrows body 0's limits for its world joint: releasing only forgets them.
    qvPhysicsJoint* borrowing = qv_DynJoint_GetOrMake(nullptr, L(1));
    borrowing->limits = j->limits;
    bodies[1].ownership |= QV_DYN_OWN_WORLD_LIMITS_BORROWED;
    EXPECT_EQ(qv_DynJoint_ReleaseLimits(L(1), nullptr), 0);
    EXPECT_EQ(borrowing->limits, nullptr);
    EXPECT_EQ(qv_DynJoint_LimitCount(j), 2);
    EXPECT_EQ(a->kind, QV_LIMIT_CONE);
    // Owned limits are removed.
    EXPECT_EQ(qv_DynJoint_ReleaseLimits(L(0), nullptr), 0);
    EXPECT_EQ(j->limits, nullptr);
    qv_DynJoint_AddLimit(L(0), nullptr, QV_LIMIT_CONE);
    EXPECT_EQ(qv_DynJoint_RemoveAllLimits(L(0), nullptr), 0);
    EXPECT_EQ(j->limits, nullptr);
    // Limits still on a joint are freed with it (the sanitizer build sees any leak).
    qv_DynJoint_AddLimit(L(2), L(3), QV_LIMIT_BOX);
}

TEST_F(Joints, TheAngularGivenWayByteLivesInAWeaknessRecordFromThePhysicsPool)
{
    qv_DynJoint_GetOrMake(nullptr, L(0));
    EXPECT_EQ(qv_DynJoint_SetAngularGivenWay(L(0), nullptr), 0);
    const qvPhysWeakness* w = bodies[0].jointToWorld->weakness;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->angularGivenWay, 1);
    EXPECT_EQ(w->linearLimit, 0.0f);
    EXPECT_EQ(qv_DynJoint_ClearAngularGivenWay(L(0)), 0);
    EXPECT_EQ(bodies[0].jointToWorld->weakness, w);
    EXPECT_EQ(w->angularGivenWay, 0);
    // Clearing works on the world joint only, which must exist.
    EXPECT_EQ(qv_DynJoint_ClearAngularGivenWay(L(1)), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(qv_DynJoint_MakeWorldPointFixed(L(1)), 0);
    EXPECT_EQ(bodies[1].jointToWorld->kind, QV_JOINT_BALL);
    EXPECT_EQ(qv_DynJoint_LockOrientation(L(1), nullptr), 0);
    EXPECT_EQ(bodies[1].jointToWorld->kind, QV_JOINT_FIXED);
}

// A 1 m pendulum hinged to the world through these calls, released at 10 degrees, swings with
// the small-angle period 2 pi sqrt(L / g) corrected for the amplitude, as the physics frame's
// own pendulum does.
TEST_F(Joints, APendulumMadeThroughTheseCallsSwingsWithThePhysicsPeriod)
{
    using namespace physscene;
    Scene s;
    const float length = 1, a0 = 10 * 3.14159265f / 180;
    Body& bob = s.Sphere(0.05f, 1, {length * std::sin(a0), -length * std::cos(a0), 0});
    bob.o.faceCache = nullptr;
    TestLump& lump = lumps[3];
    qv_DynObject_Detach(lump.AsLump());
    lump.matrix = bob.scene;
    bob.o.physicsMatrix = bob.o.start;
    ASSERT_EQ(qv_DynObject_Attach(lump.AsLump(), &bob.o), 0);
    const qvV3 pivot{0, 0, 0};
    ASSERT_EQ(qv_DynJoint_MakeWorldPointFixed(lump.AsLump()), 0);
    ASSERT_EQ(qv_DynJoint_AddAngularAxis({1, 0, 0}, nullptr, lump.AsLump()), 0);
    ASSERT_EQ(qv_DynJoint_AddAngularAxis({0, 1, 0}, nullptr, lump.AsLump()), 0);
    ASSERT_EQ(qv_DynJoint_SetAnchors(lump.AsLump(), nullptr, nullptr, &pivot), 0);
    ASSERT_EQ(bob.o.jointToWorld->kind, QV_JOINT_HINGE);
    float lastX = bob.o.start.P.x, worstAnchor = 0;
    std::vector<int> crossings;
    for (int n = 1; n <= 530; ++n) {
        s.Tick();
        const float x = bob.o.start.P.x;
        if (lastX > 0 && x <= 0) crossings.push_back(n);
        lastX = x;
        worstAnchor = std::fmax(worstAnchor, qv_V3_Length(WorldPoint(bob.o.start, bob.o.jointToWorld->childAnchor)));
    }
    ASSERT_GE(crossings.size(), 11u);
    const float period = float(crossings[10] - crossings[0]) * 0.04f / 10;
    EXPECT_NEAR(period, 2.010f, 0.0201f);
    EXPECT_LT(worstAnchor, 1e-3f);
    EXPECT_LT(std::fabs(bob.o.start.P.z), 1e-4f); // the hinge keeps it in its plane
    qv_DynJoint_FreeAll(&bob.o);
    qv_DynObject_Detach(lump.AsLump());
}

} // namespace
