// Whole scenes driven through the physics frame tick by tick.
#include "PhysScene.h"

#include <gtest/gtest.h>

using namespace physscene;

TEST(PhysScenes, FreeFallAndFirstContact)
{
    Scene s;
    s.Floor(-1);
    Body& ball = s.Sphere(0.1f, 1, {0, 0.1f, 0});
    int contactTick = 0;
    for (int n = 1; n <= 20 && !contactTick; ++n) {
        const float before = ball.o.velocity.y;
        s.Tick();
        if (ball.o.contactFlags & QV_CONTACT_FLAG_WORLD) contactTick = n;
        else EXPECT_FLOAT_EQ(ball.o.velocity.y, before - kG * 0.04f) << n;
    }
    EXPECT_EQ(contactTick, 11);
}

// A 1 m box let go from anywhere between half a millimetre and a metre above the floor comes to
// rest touching it (within the contact tolerance, a millimetre or two), and never sleeps before it
// touches.
TEST(PhysScenes, ABoxDroppedRestsTouchingTheFloor)
{
    for (const float drop : {0.0005f, 0.01f, 0.1f, 0.5f, 1.0f}) {
        Scene s;
        s.Floor(0);
        Body& box = s.Box({0.5f, 0.5f, 0.5f}, 10, {0, 0.5f + drop, 0});
        int contact = 0, rest = 0;
        for (int n = 1; n <= 300 && !rest; ++n) {
            s.Tick();
            if (!contact && (box.o.contactFlags & QV_CONTACT_FLAG_WORLD)) contact = n;
            if (box.o.resting) rest = n;
        }
        ASSERT_GT(contact, 0) << drop;
        ASSERT_GT(rest, 0) << drop;
        EXPECT_LE(rest - contact, 40) << drop;
        EXPECT_NEAR(Height(box), 0.5f, 0.002f) << "asleep where it touches, dropped " << drop;
        s.Run(1000);
        EXPECT_TRUE(box.o.resting) << drop;
        EXPECT_NEAR(Height(box), 0.5f, 0.002f) << drop;
    }
}

TEST(PhysScenes, StackOfFive)
{
    Scene s;
    s.Floor(0);
    std::vector<Body*> boxes;
    for (int i = 0; i < 5; ++i) boxes.push_back(&s.Box({0.5f, 0.5f, 0.5f}, 10, {0, 0.501f + 1.002f * float(i), 0}));
    const qvV3 top0 = boxes[4]->o.start.P;
    float worst = 0, worstGap = 0;
    int asleep = 0;
    for (int n = 1; n <= 250; ++n) {
        s.Tick();
        for (int i = 0; i < 5; ++i) {
            const float bottom = Height(*boxes[i]) - 0.5f;
            const float below = i == 0 ? 0.0f : Height(*boxes[i - 1]) + 0.5f;
            worst = std::fmax(worst, below - bottom);
            // Settled (after a second), every box sits on the one below it for the rest of the
            // ten seconds: no air gap beyond the contact tolerance.
            if (n > 25) worstGap = std::fmax(worstGap, bottom - below);
        }
        if (!asleep && boxes[4]->o.resting && boxes[0]->o.resting) asleep = n;
    }
    const qvV3 top = boxes[4]->o.start.P;
    EXPECT_LT(std::hypot(top.x - top0.x, top.z - top0.z), 0.01f);
    EXPECT_LT(worst, 0.02f);
    EXPECT_LT(worstGap, 0.002f);
    EXPECT_GT(asleep, 0);
    EXPECT_LE(asleep, 125);
    // Waking the bottom box wakes every box above it.
    qv_Phys_UpdateObjectPlacement(&boxes[0]->o, *s.Head());
    for (Body* b : boxes) EXPECT_FALSE(b->o.resting);
}

// The energy of a tick-stepped body is measured as (1/2) v(n-1).v(n) + g h(n-1): the product of
// consecutive velocities removes the integrator's in-period swing, so what is left is drift.
TEST(PhysScenes, FrictionlessPendulum)
{
    Scene s;
    const float L = 1, a0 = 10 * 3.14159265f / 180;
    Body& bob = s.Sphere(0.05f, 1, {L * std::sin(a0), -L * std::cos(a0), 0});
    bob.o.faceCache = nullptr;
    s.JointToWorld(bob, QV_JOINT_HINGE, {0, 0, 0}, {0, 0, 1});
    const float e0 = kG * L * (1 - std::cos(a0));
    qvV3 lastV{}, lastP = bob.o.start.P;
    float lastX = bob.o.start.P.x;
    std::vector<int> crossings;
    std::vector<float> energy;
    float worstAnchor = 0;
    for (int n = 1; n <= 530; ++n) {
        s.Tick();
        const float x = bob.o.start.P.x;
        if (lastX > 0 && x <= 0) crossings.push_back(n);
        lastX = x;
        worstAnchor = std::fmax(worstAnchor, qv_V3_Length(WorldPoint(bob.o.start, bob.joint.childAnchor)));
        energy.push_back(0.5f * Dot(lastV, bob.o.velocity) + kG * (lastP.y + L));
        lastV = bob.o.velocity;
        lastP = bob.o.start.P;
    }
    ASSERT_GE(crossings.size(), 11u);
    const float period = float(crossings[10] - crossings[0]) * 0.04f / 10;
    float top = 0;
    for (float e : energy) top = std::fmax(top, e / e0);
    const float drift = energy.back() / e0 - 1;
    EXPECT_NEAR(period, 2.010f, 0.0201f);
    EXPECT_LT(worstAnchor, 1e-3f);
    EXPECT_LT(top, 1.01f);
    EXPECT_LT(std::fabs(drift), 0.02f);
}

TEST(PhysScenes, TorqueFreeBodyKeepsItsMomentum)
{
    Scene s(qvV3{0, 0, 0});
    Body& b = s.Box({0.5f, 0.5f, 0.5f}, 1, {0, 0, 0});
    b.o.faceCache = nullptr;
    b.o.inertia = {1, 2, 3};
    b.o.angularVelocity = {0.02f, 2.0f, 0.02f};
    auto L = [&]() {
        const qvV3 l = {b.o.inertia.x * b.o.angularVelocity.x, b.o.inertia.y * b.o.angularVelocity.y,
                        b.o.inertia.z * b.o.angularVelocity.z};
        return WorldDir(b.o.start, l);
    };
    const float l0 = qv_V3_Length(L());
    int flips = 0;
    float lastY = b.o.angularVelocity.y;
    for (int n = 0; n < 1000; ++n) {
        s.Tick();
        const float y = b.o.angularVelocity.y;
        if ((y > 0) != (lastY > 0)) ++flips;
        lastY = y;
    }
    EXPECT_NEAR(qv_V3_Length(L()), l0, 1e-4f * l0);
    EXPECT_GE(flips, 2);
}

TEST(PhysScenes, ChainOfFiveBallJoints)
{
    Scene s;
    std::vector<Body*> links;
    const float a = 30 * 3.14159265f / 180;
    const qvV3 dir{std::sin(a), -std::cos(a), 0};
    for (int i = 0; i < 5; ++i) {
        Body& b = s.Sphere(0.05f, 1, Mul(dir, 0.5f * float(i + 1)));
        b.o.faceCache = nullptr;
        links.push_back(&b);
    }
    s.JointToWorld(*links[0], QV_JOINT_BALL, {0, 0, 0});
    for (int i = 1; i < 5; ++i) s.JointToParent(*links[i], *links[i - 1], QV_JOINT_BALL, Mul(dir, 0.5f * float(i)));
    const float e0 = s.EnergyPerMass(-3);
    float worstAnchor = 0, worstEnergy = 0;
    bool slept = false;
    for (int n = 0; n < 500; ++n) {
        s.Tick();
        float err = qv_V3_Length(WorldPoint(links[0]->o.start, links[0]->joint.childAnchor));
        for (int i = 1; i < 5; ++i)
            err = std::fmax(err, qv_V3_Length(Sub(WorldPoint(links[i]->o.start, links[i]->joint.childAnchor),
                                                  WorldPoint(links[i - 1]->o.start, links[i]->joint.parentAnchor))));
        worstAnchor = std::fmax(worstAnchor, err);
        worstEnergy = std::fmax(worstEnergy, s.EnergyPerMass(-3) / e0 - 1);
        slept = slept || links[0]->o.resting;
    }
    EXPECT_LT(worstAnchor, 1e-3f);
    EXPECT_LT(worstEnergy, 0.01f);
    EXPECT_FALSE(slept) << "a swinging chain never rests at the end of a swing";
    EXPECT_GT(std::fabs(links[4]->o.velocity.x) + std::fabs(links[4]->o.start.P.x), 0.05f);
}

// Rubber on rubber (restitution 0.5): every rebound's apex is restitution squared of the one
// before. The ball leaves in the tick it meets the floor, with the flight since the touch.
TEST(PhysScenes, BounceRubberOnRubber)
{
    Scene s;
    s.Floor(0, QV_MATERIAL_RUBBER);
    Body& ball = s.Sphere(0.1f, 1, {0, 2.1f, 0}, QV_MATERIAL_RUBBER);
    std::vector<float> apexes{2.0f};
    float last = Height(ball), lastV = 0;
    for (int n = 0; n < 200; ++n) {
        s.Tick();
        const float v = ball.o.velocity.y;
        if (lastV > 0 && v <= 0) apexes.push_back(std::fmax(last, Height(ball)) - 0.1f);
        lastV = v;
        last = Height(ball);
        if (ball.o.resting) {
            EXPECT_NEAR(Height(ball), 0.1f, 0.002f) << "asleep only on the floor, tick " << n;
        }
    }
    ASSERT_GE(apexes.size(), 3u);
    EXPECT_NEAR(apexes[1] / apexes[0], 0.25f, 0.05f);
    EXPECT_NEAR(apexes[2] / apexes[1], 0.25f, 0.05f);
    EXPECT_TRUE(ball.o.resting) << "the bounces die out";
}

// A solid ball let go on a slope: where friction can hold its contact point it rolls without
// slipping at (5/7) g sin, turning as fast as it rolls; where it cannot, it slides at
// g (sin - mu cos) while the friction spins it up at (5/2) mu g cos / r.
TEST(PhysScenes, ABallOnASlopeRollsOrSlides)
{
    struct Case {
        float degrees, friction;
        bool rolls;
    } cases[] = {{20, 0.3f, true}, {30, 0.5f, true}, {10, 0.1f, true}, {20, 0.05f, false}, {30, 0.1f, false}, {15, 0, false}};
    const float r = 0.5f;
    for (const Case& c : cases) {
        const float angle = c.degrees * 3.14159265f / 180;
        const std::string name = "TEST_FRICTION_" + std::to_string(int(c.friction * 100));
        const int material = TestMaterial(name.c_str(), c.friction, 0);
        Scene s;
        s.Slope(0, angle, material);
        const qvV3 normal{std::sin(angle), std::cos(angle), 0};
        const qvV3 down{std::cos(angle), -std::sin(angle), 0};
        Body& ball = s.Sphere(r, 2, Mul(normal, r + 0.0005f), material);
        s.Run(5);
        const float v0 = Dot(ball.o.velocity, down), w0 = -ball.o.angularVelocity.z;
        s.Run(30);
        const float t = 30 * QV_PHYS_STEP;
        const float a = (Dot(ball.o.velocity, down) - v0) / t, spin = (-ball.o.angularVelocity.z - w0) / t;
        const float g = kG;
        if (c.rolls) {
            const float expected = 5.0f / 7 * g * std::sin(angle);
            EXPECT_NEAR(a, expected, 0.03f * expected) << c.degrees << " " << c.friction;
            EXPECT_NEAR(-ball.o.angularVelocity.z * r, Dot(ball.o.velocity, down), 0.02f * Dot(ball.o.velocity, down))
                << "rolls without slipping " << c.degrees << " " << c.friction;
        } else {
            const float expected = g * (std::sin(angle) - c.friction * std::cos(angle));
            EXPECT_NEAR(a, expected, 0.03f * expected) << c.degrees << " " << c.friction;
            const float spinUp = 2.5f * c.friction * g * std::cos(angle) / r;
            EXPECT_NEAR(spin, spinUp, 0.03f * spinUp + 0.01f) << c.degrees << " " << c.friction;
        }
        EXPECT_NEAR(Dot(ball.o.start.P, normal), r, 0.002f) << "on the slope " << c.degrees << " " << c.friction;
    }
}

// A ball set spinning on the floor without moving: friction turns its spin into rolling. Its
// angular momentum about the contact point is kept, so it ends rolling at (2/7) of the spin's
// rim speed.
TEST(PhysScenes, ASpinningBallTurnsItsSpinIntoRolling)
{
    for (const float spin : {5.0f, 15.0f, -10.0f}) {
        Scene s;
        s.Floor(0);
        const float r = 0.2f;
        Body& ball = s.Sphere(r, 1, {0, r + 0.0005f, 0});
        ball.o.angularVelocity = {0, 0, spin};
        s.Run(75);
        const float v = ball.o.velocity.x;
        EXPECT_NEAR(v, -2.0f / 7 * spin * r, 0.03f * std::fabs(spin * r) * 2 / 7) << spin;
        EXPECT_NEAR(-ball.o.angularVelocity.z * r, v, 0.02f * std::fabs(v)) << "rolling " << spin;
        EXPECT_NEAR(Height(ball), r, 0.002f) << spin;
    }
}

// Two balls meeting without gravity: the contact's impulses are equal and opposite, so momentum
// is kept to the solver's tolerance for every restitution, mass ratio and angle; head on, they
// part at restitution times their closing speed, and at restitution 1 (no friction) kinetic
// energy is kept. A ball asleep when struck wakes and takes its share.
TEST(PhysScenes, PairContactsKeepMomentum)
{
    struct Case {
        float ma, mb, va, vb, restitution, offset, friction;
        bool asleep;
    } cases[] = {
        {1, 3, 2.5f, 0.5f, 1, 0, 0, false},
        {1, 3, 2.5f, 0.5f, 0.5f, 0, 0, false},
        {1, 3, 2.5f, 0.5f, 0, 0, 0, false},
        {1, 1, 2, 0, 1, 0, 0, false},
        {2, 1, 1, -1, 1, 0, 0, false},
        {1, 1, 2, 0, 1, 0, 0, true},
        {2, 1, 1, 0, 0.7f, 0, 0, true},
        {1, 1, 2, 0, 1, 0.2f, 0, false},
        {1, 2, 2, 0, 0.5f, 0.3f, 0.5f, false},
        {3, 1, 1, -2, 1, 0.25f, 0, true},
    };
    for (const Case& c : cases) {
        const std::string name = "TEST_PAIR_" + std::to_string(int(c.restitution * 100)) + "_" + std::to_string(int(c.friction * 100));
        const int material = TestMaterial(name.c_str(), c.friction, c.restitution);
        Scene s(qvV3{0, 0, 0});
        Body& a = s.Sphere(0.2f, c.ma, {-1, c.offset, 0}, material);
        Body& b = s.Sphere(0.2f, c.mb, {0, 0, 0}, material);
        a.o.faceCache = b.o.faceCache = nullptr;
        a.o.velocity = {c.va, 0, 0};
        b.o.velocity = {c.asleep ? 0 : c.vb, 0, 0};
        b.o.resting = c.asleep ? 1 : 0;
        const qvV3 p0 = Momentum({&a, &b});
        const float e0 = KineticEnergy({&a, &b});
        const float closing = a.o.velocity.x - b.o.velocity.x;
        s.Run(60);
        const std::string what = std::to_string(c.ma) + "/" + std::to_string(c.mb) + " e " + std::to_string(c.restitution) +
                                 " offset " + std::to_string(c.offset) + (c.asleep ? " asleep" : "");
        ASSERT_GT(qv_V3_Length(b.o.velocity), 0.1f) << "the struck ball moves: " << what;
        EXPECT_LT(qv_V3_Length(Sub(Momentum({&a, &b}), p0)), 1e-4f * qv_V3_Length(p0) + 1e-5f) << what;
        EXPECT_FALSE(a.o.resting || b.o.resting) << "nothing rests in the air: " << what;
        if (c.restitution == 1 && c.friction == 0) {
            EXPECT_NEAR(KineticEnergy({&a, &b}), e0, 0.02f * e0) << what;
        }
        if (c.offset == 0) {
            EXPECT_NEAR(b.o.velocity.x - a.o.velocity.x, c.restitution * closing, 0.03f * closing) << what;
        }
    }
}

// Without gravity a slow body touching nothing keeps its speed and never falls asleep.
TEST(PhysScenes, ABodyInTheAirNeverSleeps)
{
    Scene s(qvV3{0, 0, 0});
    Body& box = s.Box({0.5f, 0.5f, 0.5f}, 1, {0, 5, 0});
    box.o.velocity = {0.1f, 0, 0};
    for (int n = 0; n < 200; ++n) {
        s.Tick();
        ASSERT_FALSE(box.o.resting) << n;
    }
    EXPECT_NEAR(box.o.velocity.x, 0.1f, 1e-6f);
    EXPECT_NEAR(box.o.start.P.x, 200 * 0.04f * 0.1f, 1e-4f);
}

// PLANT on PLANT (mu 0.5): a gentle slope holds the box once it has settled, a steep one lets it
// slide at g (sin - mu cos).
TEST(PhysScenes, InclineHoldsAndSlides)
{
    struct Case {
        float tangent;
        bool slides;
    } cases[] = {{0.30f, false}, {0.45f, false}, {0.46f, false}, {0.54f, true}, {0.55f, true}, {0.80f, true}};
    for (const Case& c : cases) {
        const float angle = std::atan(c.tangent);
        Scene s;
        s.Slope(0, angle, QV_MATERIAL_PLANT);
        qvM34 tilt;
        qv_M34_SetRotZ(-angle * 57.29578f, tilt);
        const qvV3 normal{std::sin(angle), std::cos(angle), 0};
        const qvV3 down{std::cos(angle), -std::sin(angle), 0};
        Body& box = s.Box({0.25f, 0.25f, 0.25f}, 5, Mul(normal, 0.2505f), QV_MATERIAL_PLANT, &tilt);
        // Holding or sliding, the box stays flat on the slope: no tumbling after first contact.
        float spin = 0, off = 0;
        auto run = [&](int n) {
            for (int i = 0; i < n; ++i) {
                s.Tick();
                spin = std::fmax(spin, qv_V3_Length(box.o.angularVelocity));
                if (s.ticks > 5) off = std::fmax(off, std::fabs(Dot(box.o.start.P, normal) - 0.25f));
            }
        };
        if (!c.slides) {
            run(50);
            const qvV3 p0 = box.o.start.P;
            run(50);
            EXPECT_LT(qv_V3_Length(Sub(box.o.start.P, p0)), 0.01f) << c.tangent;
            EXPECT_LT(spin, 0.05f) << c.tangent;
            EXPECT_LT(off, 0.002f) << "held touching the slope " << c.tangent;
            continue;
        }
        // The rate once sliding: the landing tick's impact friction is not part of it.
        run(10);
        const float v0 = Dot(box.o.velocity, down);
        run(50);
        EXPECT_LT(spin, 0.05f) << c.tangent;
        EXPECT_GT(Dot(box.o.start.Y, normal), 0.9999f) << c.tangent;
        const float expected = kG * (std::sin(angle) - 0.5f * std::cos(angle)) * 50 * 0.04f;
        EXPECT_NEAR(Dot(box.o.velocity, down) - v0, expected, 0.1f * expected) << c.tangent;
        EXPECT_LT(off, 0.002f) << "sliding touching the slope " << c.tangent;
    }
}

// A tree held by a world joint below its root: a sphere held at the origin carries the root,
// which swings below it. Both the held part and the root's joint to it keep their anchors.
TEST(PhysScenes, ATreeHeldBelowItsRootKeepsItsAnchors)
{
    Scene s;
    const float a = 30 * 3.14159265f / 180;
    const qvV3 dir{std::sin(a), -std::cos(a), 0};
    Body& root = s.Sphere(0.05f, 1, Mul(dir, 1.0f));
    Body& held = s.Sphere(0.05f, 1, {0, 0, 0});
    root.o.faceCache = held.o.faceCache = nullptr;
    s.JointToWorld(held, QV_JOINT_BALL, {0, 0, 0});
    qvPhysicsJoint world = held.joint;
    held.o.jointToWorld = &world;
    s.JointToParent(held, root, QV_JOINT_BALL, Mul(dir, 0.25f));
    float worstHeld = 0, worstJoint = 0;
    for (int n = 0; n < 300; ++n) {
        s.Tick();
        worstHeld = std::fmax(worstHeld, qv_V3_Length(WorldPoint(held.o.start, world.childAnchor)));
        worstJoint = std::fmax(worstJoint, qv_V3_Length(Sub(WorldPoint(held.o.start, held.joint.childAnchor),
                                                            WorldPoint(root.o.start, held.joint.parentAnchor))));
    }
    EXPECT_LT(worstHeld, 1e-3f);
    EXPECT_LT(worstJoint, 1e-3f);
    EXPECT_GT(std::fabs(root.o.start.P.x - dir.x), 0.05f) << "the root swings";
    EXPECT_LT(qv_V3_Length(root.o.velocity), 5.0f) << "held, not falling";
    EXPECT_LT(qv_V3_Length(held.o.velocity), 0.5f);
}

// A box dropped on the welded part of a tree (the tree resting on the floor) rests on that part,
// with the welded rows solved on the part itself or, with the root's option 0x1000, on the root.
// Under the option the root stands for the whole welded tree in the solve, so it carries the
// tree's mass, centre and moments (as the dynamics layer gives them); with only its own, the
// part's floor contacts lay far beyond the root's reach of inertia, the passes threw the tree up
// on the box's landing and it came to rest 1.7 cm high, the box 5 cm aside.
TEST(PhysScenes, ABoxLandsOnAWeldedPart)
{
    for (const bool rootOption : {false, true}) {
        Scene s;
        s.Floor(0);
        Body& root = s.Box({0.5f, 0.5f, 0.5f}, 10, {0, 0.5f, 0});
        Body& part = s.Box({0.5f, 0.5f, 0.5f}, 10, {1, 0.5f, 0});
        s.JointToParent(part, root, QV_JOINT_FIXED, {0.5f, 0.5f, 0});
        part.o.flags |= QV_PHYS_WELDED;
        qv_M34_MulInverseInto(part.o.start, root.o.start, part.o.relative);
        if (rootOption) {
            root.o.flags |= QV_PHYS_ROOT_OPTION;
            root.o.mass = 20;
            root.o.centreOfMass = {0.5f, 0, 0};
            root.o.inertia = {20 * 2.0f / 12, 20 * 5.0f / 12, 20 * 5.0f / 12};
        }
        Body& falling = s.Box({0.2f, 0.2f, 0.2f}, 1, {1.2f, 1.6f, 0});
        s.Run(60);
        EXPECT_NEAR(Height(falling), 1.2f, 0.003f) << "on the welded part's top, root option " << rootOption;
        EXPECT_NEAR(falling.o.start.P.x, 1.2f, 0.01f) << "root option " << rootOption;
        EXPECT_NEAR(Height(part), 0.5f, 0.002f) << "root option " << rootOption;
        EXPECT_NEAR(Height(root), 0.5f, 0.002f) << "root option " << rootOption;
        EXPECT_NEAR(part.o.start.P.x, 1, 0.01f) << "the part stays with its root";
        EXPECT_TRUE(falling.o.resting && root.o.resting) << "root option " << rootOption;
    }
}

// A double pendulum whose lower hinge is a tree edge (solved inside the response matrix) swings
// as the same pendulum with the hinge held by rows, and keeps its anchors and its energy.
TEST(PhysScenes, AnEdgeHingeSwingsAsItsRows)
{
    struct Run {
        std::vector<qvV3> lower;
        float worstAnchor = 0, worstEnergy = 0;
    };
    auto swing = [](uint16_t lowerKind) {
        Scene s;
        const float a = 40 * 3.14159265f / 180;
        const qvV3 dir{std::sin(a), -std::cos(a), 0};
        Body& upper = s.Box({0.05f, 0.3f, 0.05f}, 2, Mul(dir, 0.3f));
        Body& lower = s.Box({0.3f, 0.05f, 0.05f}, 1, {dir.x * 0.6f + 0.3f, dir.y * 0.6f, 0});
        upper.o.faceCache = lower.o.faceCache = nullptr;
        qvM34 tilt;
        qv_M34_SetRotZ(40, tilt);
        tilt.P = upper.o.start.P;
        upper.o.start = upper.scene = tilt;
        s.JointToWorld(upper, QV_JOINT_HINGE, {0, 0, 0}, {0, 0, 1});
        s.JointToParent(lower, upper, lowerKind, Mul(dir, 0.6f), {0, 0, 1});
        const float e0 = s.EnergyPerMass(-2);
        Run r;
        for (int n = 0; n < 150; ++n) {
            s.Tick();
            r.lower.push_back(WorldPoint(lower.o.start, lower.o.centreOfMass));
            const float err = qv_V3_Length(Sub(WorldPoint(lower.o.start, lower.joint.childAnchor),
                                               WorldPoint(upper.o.start, lower.joint.parentAnchor)));
            r.worstAnchor = std::fmax(r.worstAnchor, err);
            r.worstEnergy = std::fmax(r.worstEnergy, s.EnergyPerMass(-2) / e0 - 1);
        }
        return r;
    };
    const Run rows = swing(QV_JOINT_HINGE), edge = swing(QV_JOINT_HINGE_EDGE);
    float apart = 0, travel = 0;
    for (size_t n = 0; n < 50; ++n) {
        apart = std::fmax(apart, qv_V3_Length(Sub(rows.lower[n], edge.lower[n])));
        travel = std::fmax(travel, qv_V3_Length(Sub(edge.lower[n], edge.lower[0])));
    }
    EXPECT_GT(travel, 0.3f) << "the pendulum swings";
    EXPECT_LT(apart, 0.01f) << "edge and rows agree over the first two seconds";
    EXPECT_LT(edge.worstAnchor, 1e-3f);
    EXPECT_LT(rows.worstAnchor, 1e-3f);
    EXPECT_LT(edge.worstEnergy, 0.02f);
}
