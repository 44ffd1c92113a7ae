// Whole scenes against ODE's direct solver (dWorldStep, double; ERP 0.2, CFM 1e-9, dContactApprox1
// with our pair friction and restitution), 0.04 s ticks and the same gravity: the box drop, the
// frictionless pendulum, the torque-free body, the bounce, the stack of five, the chain of five and the incline's onset of sliding. Paths after impacts, sleep ticks and contact
// sets are not compared; the bands were set once from these runs.
#include "engine/physics/PhysScene.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <vector>

using namespace physscene;

namespace {

struct OdeWorld {
    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
    float mu = 0.3f, bounce = 0;
    bool slopeFriction = false; // the first friction direction down the slope (fdir)
    dVector3 fdir{};
    int touched = 0;
    OdeWorld()
    {
        static const int once = dInitODE2(0);
        (void)once;
        world = dWorldCreate();
        dWorldSetGravity(world, 0, -kG, 0);
        dWorldSetERP(world, 0.2);
        dWorldSetCFM(world, 1e-9);
        space = dHashSpaceCreate(nullptr);
        contacts = dJointGroupCreate(0);
    }
    ~OdeWorld()
    {
        dJointGroupDestroy(contacts);
        dSpaceDestroy(space);
        dWorldDestroy(world);
    }
    static void Near(void* data, dGeomID a, dGeomID b)
    {
        auto* w = static_cast<OdeWorld*>(data);
        dContact c[4];
        const int n = dCollide(a, b, 4, &c[0].geom, sizeof(dContact));
        for (int i = 0; i < n; ++i) {
            c[i].surface.mode = dContactApprox1 | (w->bounce > 0 ? dContactBounce : 0);
            c[i].surface.mu = w->mu;
            c[i].surface.bounce = w->bounce;
            c[i].surface.bounce_vel = 0.1;
            if (w->slopeFriction) {
                c[i].surface.mode |= dContactFDir1;
                for (int k = 0; k < 3; ++k) c[i].fdir1[k] = w->fdir[k];
            }
            dJointAttach(dJointCreateContact(w->world, w->contacts, &c[i]), dGeomGetBody(a), dGeomGetBody(b));
        }
        w->touched += n;
    }
    void Step()
    {
        touched = 0;
        dSpaceCollide(space, this, &Near);
        dWorldStep(world, 0.04);
        dJointGroupEmpty(contacts);
    }
};

} // namespace

TEST(XcheckWorldOde, BoxDrop)
{
    OdeWorld ode;
    dCreatePlane(ode.space, 0, 1, 0, 0);
    dBodyID body = dBodyCreate(ode.world);
    dMass m;
    dMassSetBoxTotal(&m, 10, 1, 1, 1);
    dBodySetMass(body, &m);
    dBodySetPosition(body, 0, 1.5, 0);
    dGeomSetBody(dCreateBox(ode.space, 1, 1, 1), body);
    dBodySetAutoDisableFlag(body, 1);

    Scene s;
    s.Floor(0);
    Body& box = s.Box({0.5f, 0.5f, 0.5f}, 10, {0, 1.5f, 0});
    int oursContact = 0, odeContact = 0;
    bool odeAsleep = false, oursAsleep = false;
    for (int n = 1; n <= 50; ++n) {
        s.Tick();
        ode.Step();
        if (!oursContact && (box.o.contactFlags & QV_CONTACT_FLAG_WORLD)) oursContact = n;
        if (!odeContact && ode.touched) odeContact = n;
        if (n == 50) {
            oursAsleep = box.o.resting;
            odeAsleep = !dBodyIsEnabled(body);
        }
    }
    EXPECT_LE(std::abs(oursContact - odeContact), 1);
    const float odeHeight = float(dBodyGetPosition(body)[1]);
    EXPECT_NEAR(Height(box), 0.5f, 0.002f) << "ours rests touching the floor";
    EXPECT_NEAR(odeHeight, 0.5f, 0.02f);
    EXPECT_NEAR(Height(box), odeHeight, 0.02f);
    EXPECT_TRUE(oursAsleep);
    EXPECT_TRUE(odeAsleep);
}

TEST(XcheckWorldOde, PendulumPeriod)
{
    const float L = 1, a0 = 10 * 3.14159265f / 180;
    OdeWorld ode;
    dBodyID bob = dBodyCreate(ode.world);
    dMass m;
    dMassSetSphereTotal(&m, 1, 0.05);
    dBodySetMass(bob, &m);
    dBodySetPosition(bob, L * std::sin(a0), -L * std::cos(a0), 0);
    dJointID hinge = dJointCreateHinge(ode.world, nullptr);
    dJointAttach(hinge, bob, nullptr);
    dJointSetHingeAnchor(hinge, 0, 0, 0);
    dJointSetHingeAxis(hinge, 0, 0, 1);

    Scene s;
    Body& ours = s.Sphere(0.05f, 1, {L * std::sin(a0), -L * std::cos(a0), 0});
    ours.o.faceCache = nullptr;
    s.JointToWorld(ours, QV_JOINT_HINGE, {0, 0, 0}, {0, 0, 1});
    std::vector<int> crossOurs, crossOde;
    float lastOurs = ours.o.start.P.x, lastOde = float(dBodyGetPosition(bob)[0]);
    for (int n = 1; n <= 530; ++n) {
        s.Tick();
        ode.Step();
        const float x = ours.o.start.P.x, y = float(dBodyGetPosition(bob)[0]);
        if (lastOurs > 0 && x <= 0) crossOurs.push_back(n);
        if (lastOde > 0 && y <= 0) crossOde.push_back(n);
        lastOurs = x;
        lastOde = y;
    }
    ASSERT_GE(crossOurs.size(), 11u);
    ASSERT_GE(crossOde.size(), 11u);
    const float pOurs = float(crossOurs[10] - crossOurs[0]) * 0.04f / 10;
    const float pOde = float(crossOde[10] - crossOde[0]) * 0.04f / 10;
    EXPECT_NEAR(pOurs, 2.010f, 0.0201f);
    EXPECT_NEAR(pOde, 2.010f, 0.0201f);
    EXPECT_NEAR(pOurs, pOde, 0.01f * pOde);
}

TEST(XcheckWorldOde, TorqueFreeBodyKeepsItsMomentum)
{
    OdeWorld ode;
    dWorldSetGravity(ode.world, 0, 0, 0);
    dBodyID body = dBodyCreate(ode.world);
    dMass m;
    dMassSetParameters(&m, 1, 0, 0, 0, 1, 2, 3, 0, 0, 0);
    dBodySetMass(body, &m);
    dBodySetGyroscopicMode(body, 1);
    dBodySetAngularVel(body, 0.02, 2.0, 0.02);
    auto odeL = [&] {
        const dReal* w = dBodyGetAngularVel(body);
        const dReal* R = dBodyGetRotation(body); // 3x4 rows, world = R * local
        double local[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) local[i] += R[k * 4 + i] * w[k];
        const double I[3] = {1, 2, 3};
        double l2 = 0;
        for (int i = 0; i < 3; ++i) l2 += (I[i] * local[i]) * (I[i] * local[i]);
        return std::sqrt(l2);
    };
    const double l0 = odeL();

    Scene s(qvV3{0, 0, 0});
    Body& b = s.Box({0.5f, 0.5f, 0.5f}, 1, {0, 0, 0});
    b.o.faceCache = nullptr;
    b.o.inertia = {1, 2, 3};
    b.o.angularVelocity = {0.02f, 2.0f, 0.02f};
    auto oursL = [&] {
        const qvV3 w = b.o.angularVelocity;
        return qv_V3_Length(qvV3{w.x, 2 * w.y, 3 * w.z});
    };
    const float ours0 = oursL();
    for (int n = 0; n < 1000; ++n) {
        s.Tick();
        dWorldStep(ode.world, 0.04);
    }
    EXPECT_NEAR(oursL(), ours0, 1e-4f * ours0);
    // ODE's semi-implicit gyroscopic step moves |L| by about 9 % over these 1,000 ticks at 0.04 s,
    // so the reference is held to 10 % only: it shows the same flipping body, not a tighter |L|.
    EXPECT_NEAR(odeL(), l0, 0.1 * l0);
}

// RUBBER on RUBBER (restitution 0.5) dropped from 2 m, at the same 0.04 s ticks. The first
// rebound rises to about 0.22 of the drop in both engines; the second parts them. Our bounce is
// the pair record's: the impact's impulse (past its threshold) is kept at the end of the impact's
// frame and given back, with the next frame's support, at the start of the frame after that,
// when that tick's gravity is already in. So the ball leaves at k (v - threshold / m) - (1 - k) g
// dt: beyond the restitution, 3 % of the speed (the threshold, 1.5 x the tick's travel x mass)
// and a fixed 0.2 m/s (the launch tick's gravity, less the half of the held tick's support that
// comes back). The drop's 6.3 m/s
// hardly feels the fixed part; the first rebound's 2.8 m/s does, and its apex ratio falls to
// 0.19. ODE gives e v in the step that makes the contact (0.27). The two lie either side of 0.25.
TEST(XcheckWorldOde, BounceApexes)
{
    Scene s;
    const float restitution = qv_PhysMaterial_PairRestitution(QV_MATERIAL_RUBBER, QV_MATERIAL_RUBBER);
    ASSERT_NEAR(restitution, 0.5f, 1e-6f);
    OdeWorld ode;
    ode.bounce = restitution;
    dCreatePlane(ode.space, 0, 1, 0, 0);
    dBodyID ball = dBodyCreate(ode.world);
    dMass m;
    dMassSetSphereTotal(&m, 1, 0.1);
    dBodySetMass(ball, &m);
    dBodySetPosition(ball, 0, 2.1, 0);
    dGeomSetBody(dCreateSphere(ode.space, 0.1), ball);

    s.Floor(0, QV_MATERIAL_RUBBER);
    Body& ours = s.Sphere(0.1f, 1, {0, 2.1f, 0}, QV_MATERIAL_RUBBER);
    struct Track {
        std::vector<float> apexes{2.0f};
        float last = 2.1f, lastV = 0;
        void Add(float h, float v)
        {
            if (lastV > 0 && v <= 0) apexes.push_back(std::fmax(last, h) - 0.1f);
            lastV = v;
            last = h;
        }
    } a, b;
    for (int n = 0; n < 120; ++n) {
        s.Tick();
        ode.Step();
        a.Add(Height(ours), ours.o.velocity.y);
        b.Add(float(dBodyGetPosition(ball)[1]), float(dBodyGetLinearVel(ball)[1]));
    }
    ASSERT_GE(a.apexes.size(), 3u);
    ASSERT_GE(b.apexes.size(), 3u);
    // Ours bounces in the tick of its impact and flies the rest of that tick, so both ratios lie
    // at restitution squared. ODE's first is low (its stepped flight loses about v dt / 2 of
    // height on the way up) and its second high (its rebound carries the impact tick's gravity).
    const float firstOurs = a.apexes[1] / a.apexes[0], firstOde = b.apexes[1] / b.apexes[0];
    const float secondOurs = a.apexes[2] / a.apexes[1], secondOde = b.apexes[2] / b.apexes[1];
    EXPECT_NEAR(firstOurs, 0.25f, 0.03f);
    EXPECT_NEAR(secondOurs, 0.25f, 0.03f);
    EXPECT_NEAR(firstOde, 0.25f, 0.05f);
    EXPECT_NEAR(secondOde, 0.25f, 0.05f);
    EXPECT_NEAR(firstOurs, firstOde, 0.05f);
    EXPECT_NEAR(secondOurs, secondOde, 0.05f);
}

// Five boxes of 10 kg stacked 2 mm apart: neither engine's top box drifts 1 cm sideways over
// 250 ticks, and no box sinks 2 cm into the one below (or the floor). ODE collides only at each
// tick's pose, so for the first ticks its upper boxes fall into the ones below (up to 11 cm)
// before its contacts push them out: its sinking is read once the stack has settled (after the
// first second), ours throughout.
TEST(XcheckWorldOde, StackOfFive)
{
    OdeWorld ode;
    ode.mu = 0.5f;
    dCreatePlane(ode.space, 0, 1, 0, 0);
    std::vector<dBodyID> theirs;
    Scene s;
    s.Floor(0);
    std::vector<Body*> ours;
    for (int i = 0; i < 5; ++i) {
        const float y = 0.501f + 1.002f * float(i);
        ours.push_back(&s.Box({0.5f, 0.5f, 0.5f}, 10, {0, y, 0}));
        dBodyID b = dBodyCreate(ode.world);
        dMass m;
        dMassSetBoxTotal(&m, 10, 1, 1, 1);
        dBodySetMass(b, &m);
        dBodySetPosition(b, 0, y, 0);
        dGeomSetBody(dCreateBox(ode.space, 1, 1, 1), b);
        theirs.push_back(b);
    }
    float worstOurs = 0, worstOde = 0, worstGap = 0;
    for (int n = 0; n < 250; ++n) {
        s.Tick();
        ode.Step();
        for (int i = 0; i < 5; ++i) {
            const float below = i == 0 ? 0.0f : Height(*ours[size_t(i) - 1]) + 0.5f;
            worstOurs = std::fmax(worstOurs, below - (Height(*ours[size_t(i)]) - 0.5f));
            if (n >= 25) worstGap = std::fmax(worstGap, Height(*ours[size_t(i)]) - 0.5f - below);
            const float belowOde = i == 0 ? 0.0f : float(dBodyGetPosition(theirs[size_t(i) - 1])[1]) + 0.5f;
            if (n >= 25) worstOde = std::fmax(worstOde, belowOde - (float(dBodyGetPosition(theirs[size_t(i)])[1]) - 0.5f));
        }
    }
    const qvV3 top = ours[4]->o.start.P;
    const dReal* topOde = dBodyGetPosition(theirs[4]);
    EXPECT_LT(std::hypot(top.x, top.z), 0.01f);
    EXPECT_LT(std::hypot(topOde[0], topOde[2]), 0.01);
    EXPECT_LT(worstOurs, 0.02f);
    EXPECT_LT(worstGap, 0.002f) << "our boxes rest touching";
    EXPECT_LT(worstOde, 0.02f);
}

// Five balls on ball joints, 0.5 m apart, let go 30 degrees out: our anchors stay within 1 mm over
// 500 ticks, and the chain's end first swings through the bottom at the same time to 3 %. ODE's
// joints, corrected by ERP 0.2 at 0.04 s ticks, part by up to 1.8 cm: its band is 2.5 cm.
TEST(XcheckWorldOde, ChainOfFiveBallJoints)
{
    const float a = 30 * 3.14159265f / 180;
    const qvV3 dir{std::sin(a), -std::cos(a), 0};
    OdeWorld ode;
    Scene s;
    std::vector<Body*> ours;
    std::vector<dBodyID> theirs;
    std::vector<dJointID> joints;
    for (int i = 0; i < 5; ++i) {
        const qvV3 p = Mul(dir, 0.5f * float(i + 1));
        Body& b = s.Sphere(0.05f, 1, p);
        b.o.faceCache = nullptr;
        ours.push_back(&b);
        dBodyID body = dBodyCreate(ode.world);
        dMass m;
        dMassSetSphereTotal(&m, 1, 0.05);
        dBodySetMass(body, &m);
        dBodySetPosition(body, p.x, p.y, p.z);
        dJointID j = dJointCreateBall(ode.world, nullptr);
        dJointAttach(j, body, i ? theirs.back() : nullptr);
        const qvV3 anchor = Mul(dir, 0.5f * float(i));
        dJointSetBallAnchor(j, anchor.x, anchor.y, anchor.z);
        theirs.push_back(body);
        joints.push_back(j);
    }
    s.JointToWorld(*ours[0], QV_JOINT_BALL, {0, 0, 0});
    for (int i = 1; i < 5; ++i) s.JointToParent(*ours[size_t(i)], *ours[size_t(i) - 1], QV_JOINT_BALL, Mul(dir, 0.5f * float(i)));
    float worstOurs = 0, worstOde = 0;
    int throughOurs = 0, throughOde = 0;
    for (int n = 1; n <= 500; ++n) {
        s.Tick();
        ode.Step();
        float err = qv_V3_Length(WorldPoint(ours[0]->o.start, ours[0]->joint.childAnchor));
        for (int i = 1; i < 5; ++i)
            err = std::fmax(err, qv_V3_Length(Sub(WorldPoint(ours[size_t(i)]->o.start, ours[size_t(i)]->joint.childAnchor),
                                                  WorldPoint(ours[size_t(i) - 1]->o.start, ours[size_t(i)]->joint.parentAnchor))));
        worstOurs = std::fmax(worstOurs, err);
        for (dJointID j : joints) {
            dVector3 p1, p2;
            dJointGetBallAnchor(j, p1);
            dJointGetBallAnchor2(j, p2);
            worstOde = std::fmax(worstOde, float(std::sqrt((p1[0] - p2[0]) * (p1[0] - p2[0]) + (p1[1] - p2[1]) * (p1[1] - p2[1]) +
                                                           (p1[2] - p2[2]) * (p1[2] - p2[2]))));
        }
        if (!throughOurs && ours[4]->o.start.P.x <= 0) throughOurs = n;
        if (!throughOde && dBodyGetPosition(theirs[4])[0] <= 0) throughOde = n;
    }
    EXPECT_LT(worstOurs, 1e-3f);
    EXPECT_LT(worstOde, 2.5e-2f);
    ASSERT_GT(throughOurs, 0);
    ASSERT_GT(throughOde, 0);
    EXPECT_NEAR(float(throughOurs), float(throughOde), 0.03f * float(throughOde));
}

// PLANT on PLANT (mu 0.5): the slope at which a box set flat on it starts to slide, in steps of
// half a degree, lies within 2 degrees of atan 0.5 (26.6) in both engines. ODE's friction runs
// along the slope (its first friction direction) so that its pyramid limits the same force.
TEST(XcheckWorldOde, InclineOnsetOfSliding)
{
    if (!qv_PhysMaterial_Get(0)) qv_PhysMaterial_CreateDefaults();
    const float mu = qv_PhysMaterial_PairStaticFriction(QV_MATERIAL_PLANT, QV_MATERIAL_PLANT);
    ASSERT_NEAR(mu, 0.5f, 1e-6f);
    auto odeSlides = [&](float angle) {
        OdeWorld ode;
        ode.mu = mu;
        ode.slopeFriction = true;
        const double c = std::cos(angle), s = std::sin(angle);
        ode.fdir[0] = c;
        ode.fdir[1] = -s;
        dCreatePlane(ode.space, s, c, 0, 0);
        dBodyID body = dBodyCreate(ode.world);
        dMass m;
        dMassSetBoxTotal(&m, 5, 0.5, 0.5, 0.5);
        dBodySetMass(body, &m);
        dBodySetPosition(body, s * 0.2505, c * 0.2505, 0);
        dMatrix3 R;
        dRFromAxisAndAngle(R, 0, 0, 1, -angle);
        dBodySetRotation(body, R);
        dGeomSetBody(dCreateBox(ode.space, 0.5, 0.5, 0.5), body);
        for (int n = 0; n < 25; ++n) ode.Step();
        const dReal* p = dBodyGetPosition(body);
        const double x0 = p[0], y0 = p[1];
        for (int n = 0; n < 25; ++n) ode.Step();
        return std::hypot(p[0] - x0, p[1] - y0) > 0.01;
    };
    const float atMu = std::atan(mu) * 57.29578f;
    float oursOnset = 0, odeOnset = 0;
    for (float deg = 20; deg <= 34 && (!oursOnset || !odeOnset); deg += 0.5f) {
        const float angle = deg / 57.29578f;
        if (!oursOnset && SlidesOnSlope(angle, QV_MATERIAL_PLANT)) oursOnset = deg;
        if (!odeOnset && odeSlides(angle)) odeOnset = deg;
    }
    EXPECT_NEAR(oursOnset, atMu, 2.0f);
    EXPECT_NEAR(odeOnset, atMu, 2.0f);
}
