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

TEST(PhysScenes, BoxDropRestsAndSleeps)
{
    Scene s;
    s.Floor(0);
    Body& box = s.Box({0.5f, 0.5f, 0.5f}, 10, {0, 1.5f, 0});
    int contact = 0, rest = 0;
    for (int n = 1; n <= 300 && !rest; ++n) {
        s.Tick();
        if (!contact && (box.o.contactFlags & QV_CONTACT_FLAG_WORLD)) contact = n;
        if (box.o.resting) rest = n;
    }
    printf("contact %d rest %d height %f\n", contact, rest, Height(box));
    ASSERT_GT(contact, 0);
    ASSERT_GT(rest, 0);
    EXPECT_LE(rest - contact, 40);
    EXPECT_NEAR(Height(box), 0.5f, 0.02f);
    s.Run(1000);
    EXPECT_TRUE(box.o.resting);
    EXPECT_NEAR(Height(box), 0.5f, 0.02f);
}

TEST(PhysScenes, StackOfFive)
{
    Scene s;
    s.Floor(0);
    std::vector<Body*> boxes;
    for (int i = 0; i < 5; ++i) boxes.push_back(&s.Box({0.5f, 0.5f, 0.5f}, 10, {0, 0.5f + 1.0f * float(i) + 0.001f, 0}));
    const qvV3 top0 = boxes[4]->o.start.P;
    float worst = 0;
    int asleep = 0;
    for (int n = 1; n <= 250; ++n) {
        s.Tick();
        for (int i = 0; i < 5; ++i) {
            const float bottom = Height(*boxes[i]) - 0.5f;
            const float below = i == 0 ? 0.0f : Height(*boxes[i - 1]) + 0.5f;
            worst = std::fmax(worst, below - bottom);
        }
        if (!asleep && boxes[4]->o.resting && boxes[0]->o.resting) asleep = n;
    }
    const qvV3 top = boxes[4]->o.start.P;
    printf("drift %f pen %f asleep %d top %f\n", qv_V3_Length(Sub(top, top0)), worst, asleep, top.y);
    EXPECT_LT(std::hypot(top.x - top0.x, top.z - top0.z), 0.01f);
    EXPECT_LT(worst, 0.02f);
    EXPECT_GT(asleep, 0);
    EXPECT_LE(asleep, 125);
    // Waking the bottom box wakes every box above it.
    qv_Phys_UpdateObjectPlacement(&boxes[0]->o, *s.Head());
    for (Body* b : boxes) EXPECT_FALSE(b->o.resting);
}

TEST(PhysScenes, BounceRubberOnRubber)
{
    Scene s;
    s.Floor(0, QV_MATERIAL_RUBBER);
    Body& ball = s.Sphere(0.1f, 1, {0, 2.1f, 0}, QV_MATERIAL_RUBBER);
    std::vector<float> apexes;
    float last = Height(ball), lastV = 0;
    for (int n = 0; n < 400; ++n) {
        s.Tick();
        const float v = ball.o.velocity.y;
        if (lastV > 0 && v <= 0) apexes.push_back(last - 0.1f);
        lastV = v;
        last = Height(ball);
    }
    printf("apexes:");
    for (float a : apexes) printf(" %f", a);
    printf("\n");
    ASSERT_GE(apexes.size(), 1u);
    EXPECT_NEAR(apexes[0] / 2.0f, 0.25f, 0.05f);
}

TEST(PhysScenes, InclineHoldsBelowAndSlidesAbove)
{
    struct Case {
        float tangent;
        bool slides;
    } cases[] = {{0.40f, false}, {0.45f, false}, {0.60f, true}, {0.80f, true}};
    for (const Case& c : cases) {
        const float angle = std::atan(c.tangent);
        Scene s;
        s.Slope(0, angle, QV_MATERIAL_PLANT);
        qvM34 tilt;
        qv_M34_SetRotZ(-angle * 57.29578f, tilt);
        const qvV3 normal{std::sin(angle), std::cos(angle), 0};
        Body& box = s.Box({0.25f, 0.25f, 0.25f}, 5, Add({0, 0, 0}, Mul(normal, 0.2501f)), QV_MATERIAL_PLANT, &tilt);
        s.Run(25);
        const qvV3 p0 = box.o.start.P;
        s.Run(25);
        const float moved = qv_V3_Length(Sub(box.o.start.P, p0));
        const float expected = kG * (std::sin(angle) - 0.5f * std::cos(angle));
        const qvV3 v = box.o.velocity;
        printf("tan %f moved %f v %f expected a %f -> v ~ %f\n", c.tangent, moved, qv_V3_Length(v), expected, expected * 2.0f);
        if (!c.slides) EXPECT_LT(moved, 0.01f) << c.tangent;
        else EXPECT_GT(moved, 0.05f) << c.tangent;
    }
}

TEST(PhysScenes, FrictionlessPendulum)
{
    Scene s(qvV3{0, -kG, 0});
    const float L = 1, a0 = 10 * 3.14159265f / 180;
    Body& bob = s.Sphere(0.05f, 1, {L * std::sin(a0), -L * std::cos(a0), 0});
    bob.o.faceCache = nullptr;
    s.JointToWorld(bob, QV_JOINT_HINGE, {0, 0, 0}, {0, 0, 1});
    const float e0 = s.EnergyPerMass(-L);
    float lastX = bob.o.start.P.x;
    std::vector<int> crossings;
    float worstAnchor = 0, worstEnergy = 0;
    for (int n = 1; n <= 600; ++n) {
        s.Tick();
        const float x = bob.o.start.P.x;
        if (lastX > 0 && x <= 0) crossings.push_back(n);
        lastX = x;
        worstAnchor = std::fmax(worstAnchor, qv_V3_Length(WorldPoint(bob.o.start, bob.joint.childAnchor)));
        worstEnergy = std::fmax(worstEnergy, s.EnergyPerMass(-L) / e0 - 1);
    }
    ASSERT_GE(crossings.size(), 3u);
    const float period = float(crossings.back() - crossings.front()) * 0.04f / float(crossings.size() - 1);
    printf("period %f anchor %g energy up %f final %f\n", period, worstAnchor, worstEnergy, s.EnergyPerMass(-L) / e0);
    EXPECT_NEAR(period, 2.010f, 0.02f);
    EXPECT_LT(worstAnchor, 1e-3f);
    EXPECT_LT(worstEnergy, 0.01f);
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
    printf("L %f -> %f flips %d\n", l0, qv_V3_Length(L()), flips);
    EXPECT_NEAR(qv_V3_Length(L()), l0, 1e-4f * l0);
    EXPECT_GE(flips, 2);
}
