// Object-against-object collision: a table of box poses with their analytic first contacts, the
// pair rules (order, slots, immobile pairs, the joint filter, start inside), the overlap pass and
// the spherical forms.
#include "engine/physics/PhysObjectColl.h"
#include "engine/physics/PhysTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/physics/PhysWorldColl.h"

#if defined(__SANITIZE_ADDRESS__)
// Debian's GCC ships the sanitizer run-time without its interface headers: declare the hook.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

struct PairBody {
    qvShape shape;
    qvPhysicsObject object;
    qvM34 trial;

    PairBody(const qvFormDesc& desc, const qvM34& start, const qvM34& end, float mass = 1)
    {
        qvForm* form = nullptr;
        EXPECT_EQ(qv_Form_Create(desc, form), 0);
        shape.AddForm(form);
        object.shape = &shape;
        object.mass = mass;
        object.inverseMass = 1 / mass;
        object.start = start;
        trial = end;
        object.trial = &trial;
    }
    ~PairBody() { shape.Clear(); }
};

qvFormDesc Box(float h)
{
    qvFormDesc d;
    d.kind = QV_FORM_ALIGNED_CUBOID;
    d.box = qvBox{{-h, -h, -h}, {h, h, h}};
    return d;
}
qvFormDesc Ball(float r)
{
    qvFormDesc d;
    d.kind = QV_FORM_SPHERE;
    d.radius = r;
    return d;
}

qvM34 At(float x, float y, float z, const qvM34* turn = nullptr)
{
    qvM34 m;
    if (turn) m = *turn;
    else qv_M34_SetIdentity(m);
    m.P = qvV3{x, y, z};
    return m;
}
qvM34 RotZ(float degrees)
{
    qvM34 m;
    qv_M34_SetRotZ(degrees, m);
    return m;
}
qvM34 RotX(float degrees)
{
    qvM34 m;
    qv_M34_SetRotX(degrees, m);
    return m;
}
qvM34 CornerDown()
{
    qvM34 m;
    qv_M34_FromTwoVectors(qvV3{0.57735027f, 0.57735027f, 0.57735027f}, qvV3{0, -1, 0}, m);
    return m;
}

TEST(PhysObjectColl, BoxPoses)
{
    const qvM34 tilt = RotZ(10), crossA = RotZ(45), crossB = RotX(45), corner = CornerDown();
    const float lowTilt = 0.5f * std::cos(0.17453292f) + 0.5f * std::sin(0.17453292f);
    struct Case {
        const char* what;
        qvM34 aStart, aEnd, bStart, bEnd;
        int count; // contacts kept; -1: at least one
        int kind;
        float fraction;
        bool firstIsA;    // object 1 of the first contact
        qvV3 worldNormal; // from object 2 toward object 1
    };
    const Case cases[] = {
        {"face on face", At(0, 0, 0), At(0, 0, 0), At(0, 1.5f, 0), At(0, 0.75f, 0), 4, QV_CONTACT_PAIR_POINT, 0.5f / 0.75f, true, {0, -1, 0}},
        // Crossing edges that end within the skin report 1, ahead of the corners' 1.05.
        {"touching at the end", At(0, 0, 0), At(0, 0, 0), At(0, 1.5f, 0), At(0, 1.005f, 0), 4, QV_CONTACT_PAIR_EDGE, 1, true, {0, -1, 0}},
        {"a corner touching at the end", At(0, 0, 0), At(0, 0, 0), At(0, 2, 0, &corner), At(0, 0.5f + 0.8660254f + 0.005f, 0, &corner), -1, QV_CONTACT_PAIR_POINT, QV_PHYS_END_TOUCH, false, {0, 1, 0}},
        {"moving apart", At(0, 0, 0), At(0, 0, 0), At(0, 1.2f, 0), At(0, 2, 0), 0, 0, 0, true, {}},
        {"vertex on face", At(0, 0, 0), At(0, 0, 0), At(0, 2, 0, &corner), At(0, 1, 0, &corner), -1, QV_CONTACT_PAIR_POINT, (2 - 0.8660254f - 0.5f), false, {0, 1, 0}},
        {"tilted landing", At(0, 0, 0), At(0, 0, 0), At(0, 1.5f, 0, &tilt), At(0, 0.5f, 0, &tilt), -1, QV_CONTACT_PAIR_POINT, 1.5f - lowTilt - 0.5f, false, {0, 1, 0}},
        {"crossed edges", At(0, 0, 0, &crossA), At(0, 0, 0, &crossA), At(0, 3, 0, &crossB), At(0, 1, 0, &crossB), -1, QV_CONTACT_PAIR_EDGE, (3 - 0.70710678f - 0.70710678f) / 2, true, {0, -1, 0}},
    };
    const qvPhysCollisionContext context;
    for (const Case& c : cases) {
        PairBody a(Box(0.5f), c.aStart, c.aEnd), b(Box(0.5f), c.bStart, c.bEnd);
        qvPhysContact contacts[QV_PHYS_CONTACT_CAPACITY];
        const int n = qv_PhysObjectColl_Collide(a.object, 0, b.object, contacts, context);
        if (c.count >= 0) {
            ASSERT_EQ(n, c.count) << c.what;
        } else {
            ASSERT_GE(n, 1) << c.what;
        }
        if (n == 0) continue;
        const qvPhysContact& first = contacts[0];
        EXPECT_EQ(first.kind, c.kind) << c.what;
        EXPECT_NEAR(first.fraction, c.fraction, 1e-5f) << c.what;
        EXPECT_EQ(first.bodyA, c.firstIsA ? &a.object : &b.object) << c.what;
        EXPECT_EQ(first.bodyB, c.firstIsA ? &b.object : &a.object) << c.what;
        qvV3 world;
        qv_V3_MulRowM33(first.bodyA->start, first.normalA, world);
        EXPECT_NEAR(world.x, c.worldNormal.x, 1e-4f) << c.what;
        EXPECT_NEAR(world.y, c.worldNormal.y, 1e-4f) << c.what;
        EXPECT_NEAR(world.z, c.worldNormal.z, 1e-4f) << c.what;
        qv_V3_MulRowM33(first.bodyB->start, first.normalB, world);
        EXPECT_NEAR(world.y, c.worldNormal.y, 1e-4f) << c.what << " normal seen by object 2";
        for (int i = 1; i < n; ++i) EXPECT_GE(contacts[i].fraction, contacts[i - 1].fraction) << c.what;
        if (c.count == 4) {
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(std::fabs(contacts[i].pointA.x), 0.5f, 1e-4f) << c.what;
                EXPECT_NEAR(contacts[i].pointA.y, 0.5f, 1e-4f) << c.what << " the top corners of the lower box";
                EXPECT_EQ(contacts[i].formA, a.shape.first);
                EXPECT_EQ(contacts[i].formB, b.shape.first);
            }
        }
    }
}

TEST(PhysObjectColl, PairRules)
{
    const qvPhysCollisionContext context;
    qvPhysContact contacts[QV_PHYS_CONTACT_CAPACITY];
    {
        PairBody a(Box(0.5f), At(0, 0, 0), At(0, 0, 0)), b(Box(0.5f), At(0, 1.5f, 0), At(0, 0.75f, 0));
        EXPECT_EQ(qv_PhysObjectColl_Collide(a.object, 252, b.object, contacts, context), 4);
        EXPECT_EQ(qv_PhysObjectColl_Collide(a.object, 253, b.object, contacts, context), 0);
    }
    {
        // The body of larger inverse mass is handled second: B (lighter) first here.
        PairBody a(Box(0.5f), At(0, 0, 0), At(0, 0, 0), 1), b(Box(0.5f), At(0, 1.5f, 0), At(0, 0.75f, 0), 0.5f);
        ASSERT_EQ(qv_PhysObjectColl_Collide(a.object, 0, b.object, contacts, context), 4);
        EXPECT_EQ(contacts[0].bodyA, &b.object);
    }
    {
        PairBody a(Box(0.5f), At(0, 0, 0), At(0, 0, 0)), b(Box(0.5f), At(0, 1.5f, 0), At(0, 0.75f, 0));
        a.object.flags = b.object.flags = QV_PHYS_NO_ROTATE | QV_PHYS_NO_TRANSLATE;
        EXPECT_EQ(qv_PhysObjectColl_Collide(a.object, 0, b.object, contacts, context), 0);
        qvPhysAnchor anchor;
        anchor.kind = 3;
        anchor.lock = 3;
        b.object.flags = 0;
        b.object.anchor = &anchor;
        EXPECT_EQ(qv_PhysObjectColl_Collide(a.object, 0, b.object, contacts, context), 0) << "anchored in place";
    }
    {
        // A corner starting inside the other box marks the lighter body and adds no contact for it.
        PairBody a(Box(0.5f), At(0, 0, 0), At(0, 0, 0), 2), b(Box(0.5f), At(0.9f, 0.9f, 0), At(0.9f, 0.8f, 0), 2.5f);
        qv_PhysObjectColl_Collide(a.object, 0, b.object, contacts, context);
        EXPECT_EQ(a.object.flags & QV_PHYS_OVERLAP_MARK, QV_PHYS_OVERLAP_MARK);
        EXPECT_EQ(b.object.flags & QV_PHYS_OVERLAP_MARK, 0u);
    }
}

TEST(PhysObjectColl, JointFilterAndNotANumber)
{
    qvPhysicsObject j, other;
    qvPhysJointRecord joint;
    joint.pivot = {0, 1, 0};
    j.joint = &joint; // the centre of mass lies below the pivot: d = (0, -1, 0)
    qvPhysContact list[4];
    list[0].bodyA = &j;
    list[0].normalA = {0, 1, 0}; // pushes toward the pivot: kept (d.n <= 0)
    list[1].bodyA = &j;
    list[1].normalA = {0, -1, 0}; // dropped
    list[2].bodyA = &other;
    list[2].bodyB = &j;
    list[2].normalB = {0, -1, 0}; // kept (d.n >= 0)
    list[3].bodyA = &other;
    list[3].bodyB = &j;
    list[3].normalB = {0, 1, 0}; // dropped
    list[2].fraction = 0.7f;
    EXPECT_EQ(qv_PhysObjectColl_JointFilter(list, 4, j), 2);
    EXPECT_FLOAT_EQ(list[1].fraction, 0.7f);

    qvPhysContact slots[4];
    qvPhysPairCall call;
    qvPhysicsObject a, b;
    qv_M34_SetIdentity(a.start);
    qv_M34_SetIdentity(b.start);
    call.P = &a;
    call.Q = &b;
    call.list = slots;
    EXPECT_EQ(qv_PhysObjectColl_AddContact(call, std::nanf(""), {}, {}, {0, 1, 0}, a, b, 5), 0);
    EXPECT_EQ(qv_PhysObjectColl_AddContact(call, 0.5f, {}, {}, {0, 1, 0}, a, b, 5), 1);
}

TEST(PhysObjectColl, OverlapPass)
{
    const qvPhysCollisionContext context;
    qvPhysContact contacts[QV_PHYS_CONTACT_CAPACITY];
    {
        // B's bottom edges cross A's side face at the start, and B moves toward A.
        PairBody a(Box(0.5f), At(0, 0, 0), At(0, 0, 0)), b(Box(0.5f), At(0.7f, 0.9f, 0.1f), At(0.69f, 0.9f, 0.1f));
        a.object.flags = QV_PHYS_OVERLAPPED;
        b.object.localVelocity = {-1, 0, 0};
        const int n = qv_PhysObjectColl_Collide(a.object, 0, b.object, contacts, context);
        ASSERT_GE(n, 1);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(contacts[i].kind, QV_CONTACT_PAIR_EDGE);
            EXPECT_FLOAT_EQ(contacts[i].fraction, 0);
        }
        EXPECT_EQ(a.object.linkPartner, &b.object);
        EXPECT_EQ(b.object.linkPartner, &a.object);
        EXPECT_TRUE(a.object.flags & QV_PHYS_STILL_OVERLAPPING);
        EXPECT_FALSE(b.object.flags & QV_PHYS_STILL_OVERLAPPING);
    }
    {
        // Moving apart: the overlap is still found, but no contact is made.
        PairBody a(Box(0.5f), At(0, 0, 0), At(0, 0, 0)), b(Box(0.5f), At(0.7f, 0.9f, 0.1f), At(0.71f, 0.9f, 0.1f));
        a.object.flags = QV_PHYS_OVERLAPPED;
        b.object.localVelocity = {1, 0, 0};
        EXPECT_EQ(qv_PhysObjectColl_Collide(a.object, 0, b.object, contacts, context), 0);
        EXPECT_TRUE(a.object.flags & QV_PHYS_STILL_OVERLAPPING);
    }
    {
        // No longer overlapping: the collision pass takes the pair in the same call.
        PairBody a(Box(0.5f), At(0, 0, 0), At(0, 0, 0)), b(Box(0.5f), At(0, 1.5f, 0), At(0, 0.75f, 0));
        a.object.flags = QV_PHYS_OVERLAPPED;
        ASSERT_EQ(qv_PhysObjectColl_Collide(a.object, 0, b.object, contacts, context), 4);
        EXPECT_GT(contacts[0].fraction, 0.5f);
    }
}

TEST(PhysObjectColl, CapsuleAcrossABoxRidge)
{
    // A box turned onto an edge (a ridge along x at height 0.707) and a capsule along z falling
    // across it: the axis meets the ridge in its middle before either end sphere meets a face.
    const qvM34 ridge = RotX(45);
    qvFormDesc d;
    d.kind = QV_FORM_TICTAC;
    d.ends[0] = {0, 0, -1};
    d.ends[1] = {0, 0, 1};
    d.radius = 0.25f;
    PairBody box(Box(0.5f), At(0, 0, 0, &ridge), At(0, 0, 0, &ridge)), capsule(d, At(0, 2, 0), At(0, 0.5f, 0));
    const qvPhysCollisionContext context;
    qvPhysContact contacts[8];
    ASSERT_GE(qv_PhysObjectColl_Collide(box.object, 0, capsule.object, contacts, context), 1);
    EXPECT_EQ(contacts[0].kind, QV_CONTACT_PAIR_EDGE);
    EXPECT_NEAR(contacts[0].fraction, (2 - 0.25f - 0.70710678f) / 1.5f, 1e-4f);
    EXPECT_EQ(contacts[0].bodyA, &box.object);
    qvV3 world;
    qv_V3_MulRowM33(box.object.start, contacts[0].normalA, world);
    EXPECT_NEAR(world.y, -1, 1e-4f);
    EXPECT_NEAR(contacts[0].pointB.y, -0.25f, 1e-4f) << "on the capsule's surface under its axis";
}

qvFormDesc Capsule(qvV3 a, qvV3 b, float r)
{
    qvFormDesc d;
    d.kind = QV_FORM_TICTAC;
    d.ends[0] = a;
    d.ends[1] = b;
    d.radius = r;
    return d;
}

qvV3 WorldNormal(const qvPhysContact& c)
{
    qvV3 w;
    qv_V3_MulRowM33(c.bodyA->start, c.normalA, w);
    return w;
}

// A box's corners and edges against a capsule's axis, each met at the two radii' reach within
// the step; the skin of 0.01 only makes a touch at the end of the step.
TEST(PhysObjectColl, CapsuleAgainstBoxCornersAndEdges)
{
    const qvPhysCollisionContext context;
    qvM34 cornerUp;
    qv_M34_FromTwoVectors(qvV3{0.57735027f, 0.57735027f, 0.57735027f}, qvV3{0, 1, 0}, cornerUp);
    // Over the edge x = -0.5, z = 0.5 of an upright box, 0.04 from its corner at y = 0.5: the axis
    // leans 20 degrees down past the edge and moves 0.6 along its own downward normal, touching
    // the edge half way. The corner is 0.25317 from the axis then, within the two radii plus a
    // skin grown through the step, but it is not the first to touch.
    const float a = 20 * 3.14159265f / 180;
    const qvV3 u{-std::cos(a), 0, -std::sin(a)}, n{-std::sin(a), 0, std::cos(a)};
    const qvV3 touch{-0.5f + 0.25f * n.x, 0.46f, 0.5f + 0.25f * n.z};
    struct Case {
        const char* what;
        qvM34 boxTurn;
        qvFormDesc capsule;
        qvM34 from, to;
        int kind;
        float fraction;
        qvV3 normal; // world, from the capsule toward the box
    } cases[] = {
        {"a corner under the middle of the axis", cornerUp, Capsule({-1, 0, 0}, {1, 0, 0}, 0.25f), At(0.05f, 2, 0), At(0.05f, 0.5f, 0), QV_CONTACT_PAIR_POINT, (2 - 0.25f - 0.8660254f) / 1.5f, {0, -1, 0}},
        {"a corner the axis ends the step 0.005 above", cornerUp, Capsule({-1, 0, 0}, {1, 0, 0}, 0.25f), At(0.05f, 2, 0), At(0.05f, 0.8660254f + 0.255f, 0), QV_CONTACT_PAIR_POINT, 1.01f, {0, -1, 0}},
        {"an edge beside a corner", At(0, 0, 0), Capsule({touch.x + 0.6f * u.x, touch.y, touch.z + 0.6f * u.z}, {touch.x - 0.6f * u.x, touch.y, touch.z - 0.6f * u.z}, 0.25f), At(0.3f * n.x, 0, 0.3f * n.z), At(-0.3f * n.x, 0, -0.3f * n.z), QV_CONTACT_PAIR_EDGE, 0.5f, {-n.x, 0, -n.z}},
    };
    for (const Case& c : cases) {
        PairBody box(Box(0.5f), c.boxTurn, c.boxTurn, 10);
        PairBody capsule(c.capsule, c.from, c.to);
        qvPhysContact contacts[8];
        ASSERT_GE(qv_PhysObjectColl_Collide(box.object, 0, capsule.object, contacts, context), 1) << c.what;
        EXPECT_EQ(contacts[0].kind, c.kind) << c.what;
        EXPECT_NEAR(contacts[0].fraction, c.fraction, 1e-4f) << c.what;
        EXPECT_EQ(contacts[0].bodyA, &box.object) << c.what << ": object 1 is the box";
        const qvV3 w = WorldNormal(contacts[0]);
        EXPECT_GT(w.x * c.normal.x + w.y * c.normal.y + w.z * c.normal.z, 0.9999f) << c.what;
    }
    {
        // The corner's own place and the capsule's surface point under its axis.
        PairBody box(Box(0.5f), At(0, 0, 0, &cornerUp), At(0, 0, 0, &cornerUp), 10);
        PairBody capsule(Capsule({-1, 0, 0}, {1, 0, 0}, 0.25f), At(0.05f, 2, 0), At(0.05f, 0.5f, 0));
        qvPhysContact contacts[8];
        ASSERT_GE(qv_PhysObjectColl_Collide(box.object, 0, capsule.object, contacts, context), 1);
        qvV3 corner;
        qv_M34_TransformPoint(box.object.start, contacts[0].pointA, corner);
        EXPECT_NEAR(corner.y, 0.8660254f, 1e-4f);
        EXPECT_NEAR(contacts[0].pointB.y, -0.25f, 1e-3f) << "under the capsule's axis";
    }
}

TEST(PhysObjectColl, CapsuleMeetsOtherCapsules)
{
    const qvPhysCollisionContext context;
    qvPhysContact contacts[8];
    {
        // Two capsules on one line, end against end.
        PairBody q(Capsule({-2, 0, 0}, {0, 0, 0}, 0.25f), At(0, 0, 0), At(0, 0, 0));
        PairBody p(Capsule({0, 0, 0}, {2, 0, 0}, 0.25f), At(1.5f, 0, 0), At(0.3f, 0, 0), 2);
        ASSERT_GE(qv_PhysObjectColl_Collide(p.object, 0, q.object, contacts, context), 1);
        EXPECT_EQ(contacts[0].kind, QV_CONTACT_PAIR_ENDS);
        EXPECT_NEAR(contacts[0].fraction, 1.0f / 1.2f, 1e-4f);
        const float toward = contacts[0].bodyA == &p.object ? 1.0f : -1.0f;
        EXPECT_NEAR(qv_V3_Length(WorldNormal(contacts[0])), 1, 1e-4f);
        EXPECT_NEAR(WorldNormal(contacts[0]).x, toward, 1e-4f);
    }
    {
        // A capsule turning as it falls onto the top end of an upright one: the end meets the
        // turning axis where the sampled motion (every point moving linearly in the upright
        // capsule's frame) first comes within the two radii.
        qvM34 turned;
        qv_M34_SetRotZ(30, turned);
        PairBody q(Capsule({0, -1, 0}, {0, 0, 0}, 0.2f), At(0, 0, 0), At(0, 0, 0));
        PairBody p(Capsule({-1, 0, 0}, {1, 0, 0}, 0.2f), At(0.5f, 1.5f, 0), At(-0.3f, 0.1f, 0, &turned), 0.5f);
        float sampled = 2;
        for (int i = 0; i <= 10000 && sampled > 1; ++i) {
            const float t = i / 10000.0f;
            qvV3 ends[2];
            for (int e = 0; e < 2; ++e) {
                qvV3 s, f;
                qv_M34_TransformPoint(p.object.start, p.shape.first->ends[e], s);
                qv_M34_TransformPoint(p.trial, p.shape.first->ends[e], f);
                ends[e] = qvV3{s.x + t * (f.x - s.x), s.y + t * (f.y - s.y), s.z + t * (f.z - s.z)};
            }
            const qvV3 k{ends[1].x - ends[0].x, ends[1].y - ends[0].y, 0};
            float u = -(ends[0].x * k.x + ends[0].y * k.y) / (k.x * k.x + k.y * k.y);
            u = u < 0 ? 0 : (u > 1 ? 1 : u);
            const float dx = ends[0].x + u * k.x, dy = ends[0].y + u * k.y;
            if (std::sqrt(dx * dx + dy * dy) <= 0.4f) sampled = t;
        }
        ASSERT_LT(sampled, 1);
        ASSERT_GE(qv_PhysObjectColl_Collide(p.object, 0, q.object, contacts, context), 1);
        EXPECT_EQ(contacts[0].kind, QV_CONTACT_PAIR_EDGE);
        EXPECT_NEAR(contacts[0].fraction, sampled, 2e-4f);
        EXPECT_EQ(contacts[0].bodyA, &q.object) << "object 1 is the end's body";
        EXPECT_LT(WorldNormal(contacts[0]).y, -0.5f);
    }
}

TEST(PhysObjectColl, SpheresMeetBoxesAndEachOther)
{
    const qvPhysCollisionContext context;
    qvPhysContact contacts[QV_PHYS_CONTACT_CAPACITY];
    {
        PairBody a(Ball(0.5f), At(0, 0, 0), At(0, 0, 0)), b(Ball(0.25f), At(0, 2, 0), At(0, 0, 0));
        ASSERT_EQ(qv_PhysObjectColl_Collide(a.object, 0, b.object, contacts, context), 1);
        EXPECT_EQ(contacts[0].kind, QV_CONTACT_PAIR_ENDS);
        EXPECT_NEAR(contacts[0].fraction, (2 - 0.75f) / 2, 1e-5f);
        EXPECT_NEAR(contacts[0].pointA.y, 0.5f, 1e-5f);
        EXPECT_NEAR(contacts[0].pointB.y, -0.25f, 1e-5f);
        EXPECT_LT(contacts[0].normalA.y, 0) << "from the upper ball toward the lower";
    }
    {
        PairBody box(Box(0.5f), At(0, 0, 0), At(0, 0, 0), 10), ball(Ball(0.25f), At(0, 2, 0), At(0, 0.5f, 0));
        const int n = qv_PhysObjectColl_Collide(box.object, 0, ball.object, contacts, context);
        ASSERT_GE(n, 1);
        EXPECT_EQ(contacts[0].kind, QV_CONTACT_PAIR_SPHERE);
        EXPECT_NEAR(contacts[0].fraction, (2 - 0.75f) / 1.5f, 1e-5f);
        EXPECT_EQ(contacts[0].bodyA, &box.object);
        EXPECT_NEAR(contacts[0].pointA.y, 0.5f, 1e-5f);
    }
    {
        // Onto a corner along the diagonal: the three edges through it meet the ball at the same
        // point and moment, which is one contact, not three.
        PairBody box(Box(0.5f), At(0, 0, 0), At(0, 0, 0), 10), ball(Ball(0.25f), At(2, 2, 2), At(0.5f, 0.5f, 0.5f));
        const int n = qv_PhysObjectColl_Collide(box.object, 0, ball.object, contacts, context);
        ASSERT_EQ(n, 1);
        EXPECT_EQ(contacts[0].kind, QV_CONTACT_PAIR_SPHERE);
        const float path = 1.5f * 1.7320508f;
        EXPECT_NEAR(contacts[0].fraction, (path - 0.25f) / path, 1e-5f);
        EXPECT_NEAR(contacts[0].pointA.x, 0.5f, 1e-5f);
    }
}

// A tilted box pair and a tilted box over a floor: every call gives the same bytes, on one thread
// or two at once, and (under the sanitizers, where every block is its own malloc block) takes no
// memory.
struct Scene {
    qvM34 tilt;
    std::unique_ptr<PairBody> a, b, c;
    std::vector<qvDynFace> floor;
    qvDynFaceCache cache;
    Scene()
    {
        qv_M34_SetAxisAngle(qvV3{0.3f, 1, 0.2f}, 27, tilt);
        a = std::make_unique<PairBody>(Box(0.5f), At(0, 0, 0), At(0, 0, 0));
        b = std::make_unique<PairBody>(Box(0.5f), At(0.1f, 1.6f, 0, &tilt), At(0.1f, 0.8f, 0.05f, &tilt));
        c = std::make_unique<PairBody>(Box(0.5f), At(0, 1, 0, &tilt), At(0, 0.4f, 0, &tilt));
        qvDynFace f;
        f.n = {0, 1, 0};
        f.p[0] = {-10, 0, -10};
        f.p[1] = {-10, 0, 10};
        f.p[2] = {10, 0, 0};
        floor.push_back(f);
        cache = qvDynFaceCache{1, floor.data()};
        c->object.faceCache = &cache;
    }
    void Run(qvPhysContact* out, int& pairCount, int& worldCount)
    {
        const qvPhysCollisionContext context;
        pairCount = qv_PhysObjectColl_Collide(a->object, 0, b->object, out, context);
        c->object.touchingWorld = 0;
        worldCount = qv_PhysWorldColl_Collide(c->object, 4, out, context);
    }
};

#if defined(__SANITIZE_ADDRESS__)
std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};
void CountAllocation(const volatile void*, size_t)
{
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
void IgnoreFree(const volatile void*) {}
#endif

TEST(PhysCollision, SameBytesEveryTimeAndNoMemory)
{
    Scene scene;
    qvPhysContact first[8], second[8], third[8]; // value-initialised: every field starts zero
    int p1 = 0, w1 = 0, p2 = 0, w2 = 0, p3 = 0, w3 = 0;
#if defined(__SANITIZE_ADDRESS__)
    static const int installed = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree);
    ASSERT_NE(installed, 0);
    g_allocations = 0;
    g_counting = true;
#endif
    scene.Run(first, p1, w1);
#if defined(__SANITIZE_ADDRESS__)
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
#endif
    ASSERT_GT(p1, 0);
    ASSERT_GT(w1, 0);
    Scene other;
    std::thread t1([&] { scene.Run(second, p2, w2); });
    std::thread t2([&] { other.Run(third, p3, w3); });
    t1.join();
    t2.join();
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(w1, w3);
    // The body pointers differ between scenes; the geometry must not.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(std::memcmp(&first[i].pointA, &second[i].pointA, 6 * sizeof(qvV3)), 0) << i;
        EXPECT_EQ(std::memcmp(&first[i].pointA, &third[i].pointA, 6 * sizeof(qvV3)), 0) << i;
        EXPECT_EQ(std::memcmp(&first[i].fraction, &third[i].fraction, sizeof(float)), 0) << i;
    }
}

} // namespace
