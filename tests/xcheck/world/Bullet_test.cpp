// Whole scenes against Bullet (double precision) with its MLCP solver over the Dantzig LCP, 0.04 s
// ticks (one sub-step) and the same gravity: the box drop, the frictionless pendulum, the
// incline's onset of sliding, the stack of five and the chain of five; and the
// island problems of our stack re-solved by Bullet's Dantzig LCP. Bands
// were set once from these runs; paths after impacts and sleep ticks are not compared.
#include "engine/physics/PhysScene.h"

#include <BulletDynamics/MLCPSolvers/btDantzigLCP.h>
#include <BulletDynamics/MLCPSolvers/btDantzigSolver.h>
#include <BulletDynamics/MLCPSolvers/btMLCPSolver.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

static_assert(sizeof(btScalar) == sizeof(double), "the reference must be Bullet's double-precision build");

using namespace physscene;

namespace {

struct BulletWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btDantzigSolver dantzig;
    btMLCPSolver solver{&dantzig};
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;

    BulletWorld()
    {
        world.setGravity(btVector3(0, -kG, 0));
        world.getSolverInfo().m_minimumSolverBatchSize = 1; // the MLCP solver sees whole islands
    }
    ~BulletWorld()
    {
        for (auto& j : joints) world.removeConstraint(j.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    btRigidBody* Add(btCollisionShape* shape, double mass, const btVector3& at, double friction, double restitution)
    {
        shapes.emplace_back(shape);
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btTransform t;
        t.setIdentity();
        t.setOrigin(at);
        states.emplace_back(new btDefaultMotionState(t));
        btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape, inertia);
        info.m_friction = friction;
        info.m_restitution = restitution;
        bodies.emplace_back(new btRigidBody(info));
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }
    void Step() { world.stepSimulation(0.04, 1, 0.04); }
};

} // namespace

TEST(XcheckWorldBullet, BoxDrop)
{
    BulletWorld bt;
    // A thick box for the floor: Bullet's plane shape lets a box landing at 4.4 m/s in a 0.04 s
    // step sink half its height and stay there.
    bt.Add(new btBoxShape(btVector3(20, 1, 20)), 0, btVector3(0, -1, 0), std::sqrt(0.3), 0);
    btRigidBody* body = bt.Add(new btBoxShape(btVector3(0.5, 0.5, 0.5)), 10, btVector3(0, 1.5, 0), std::sqrt(0.3), 0);
    Scene s;
    s.Floor(0);
    Body& box = s.Box({0.5f, 0.5f, 0.5f}, 10, {0, 1.5f, 0});
    for (int n = 0; n < 50; ++n) {
        s.Tick();
        bt.Step();
    }
    const float btHeight = float(body->getCenterOfMassPosition().y());
    EXPECT_NEAR(btHeight, 0.5f, 0.02f);
    EXPECT_NEAR(Height(box), btHeight, 0.02f);
    EXPECT_NEAR(Height(box), 0.5f, 0.002f) << "ours rests touching the floor";
    EXPECT_TRUE(box.o.resting);
    EXPECT_FALSE(body->isActive() && body->getLinearVelocity().length() > 0.05);
}

TEST(XcheckWorldBullet, PendulumPeriod)
{
    const float L = 1, a0 = 10 * 3.14159265f / 180;
    BulletWorld bt;
    btRigidBody* bob = bt.Add(new btSphereShape(0.05), 1, btVector3(L * std::sin(a0), -L * std::cos(a0), 0), 0, 0);
    bob->setActivationState(DISABLE_DEACTIVATION);
    bob->setDamping(0, 0);
    const btVector3 pivot = bob->getCenterOfMassTransform().inverse() * btVector3(0, 0, 0);
    bt.joints.emplace_back(new btHingeConstraint(*bob, pivot, btVector3(0, 0, 1)));
    bt.world.addConstraint(bt.joints.back().get());

    Scene s;
    Body& ours = s.Sphere(0.05f, 1, {L * std::sin(a0), -L * std::cos(a0), 0});
    ours.o.faceCache = nullptr;
    s.JointToWorld(ours, QV_JOINT_HINGE, {0, 0, 0}, {0, 0, 1});
    std::vector<int> crossOurs, crossBt;
    float lastOurs = ours.o.start.P.x, lastBt = float(bob->getCenterOfMassPosition().x());
    for (int n = 1; n <= 530; ++n) {
        s.Tick();
        bt.Step();
        const float x = ours.o.start.P.x, y = float(bob->getCenterOfMassPosition().x());
        if (lastOurs > 0 && x <= 0) crossOurs.push_back(n);
        if (lastBt > 0 && y <= 0) crossBt.push_back(n);
        lastOurs = x;
        lastBt = y;
    }
    ASSERT_GE(crossOurs.size(), 11u);
    ASSERT_GE(crossBt.size(), 11u);
    const float pOurs = float(crossOurs[10] - crossOurs[0]) * 0.04f / 10;
    const float pBt = float(crossBt[10] - crossBt[0]) * 0.04f / 10;
    EXPECT_NEAR(pBt, 2.010f, 0.0201f);
    EXPECT_NEAR(pOurs, pBt, 0.01f * pBt);
}

// PLANT on PLANT (mu 0.5, Bullet's pair friction being the product of the two bodies' values):
// the slope at which a box set flat on it starts to slide, in steps of half a degree, lies within
// 2 degrees of atan 0.5 (26.6) in both engines.
TEST(XcheckWorldBullet, InclineOnsetOfSliding)
{
    if (!qv_PhysMaterial_Get(0)) qv_PhysMaterial_CreateDefaults();
    const float mu = qv_PhysMaterial_PairStaticFriction(QV_MATERIAL_PLANT, QV_MATERIAL_PLANT);
    ASSERT_NEAR(mu, 0.5f, 1e-6f);
    auto bulletSlides = [&](float angle) {
        BulletWorld bt;
        const double c = std::cos(angle), s = std::sin(angle);
        const btQuaternion tilt(btVector3(0, 0, 1), -angle);
        btRigidBody* floor = bt.Add(new btBoxShape(btVector3(20, 1, 20)), 0, btVector3(-s, -c, 0), 1, 0);
        btTransform t = floor->getWorldTransform();
        t.setRotation(tilt);
        floor->setWorldTransform(t);
        btRigidBody* box = bt.Add(new btBoxShape(btVector3(0.25, 0.25, 0.25)), 5, btVector3(s * 0.2505, c * 0.2505, 0), mu, 0);
        t = box->getWorldTransform();
        t.setRotation(tilt);
        box->setWorldTransform(t);
        for (int n = 0; n < 25; ++n) bt.Step();
        const btVector3 p0 = box->getCenterOfMassPosition();
        for (int n = 0; n < 25; ++n) bt.Step();
        return (box->getCenterOfMassPosition() - p0).length() > 0.01;
    };
    const float atMu = std::atan(mu) * 57.29578f;
    float oursOnset = 0, btOnset = 0;
    for (float deg = 20; deg <= 34 && (!oursOnset || !btOnset); deg += 0.5f) {
        const float angle = deg / 57.29578f;
        if (!oursOnset && SlidesOnSlope(angle, QV_MATERIAL_PLANT)) oursOnset = deg;
        if (!btOnset && bulletSlides(angle)) btOnset = deg;
    }
    EXPECT_NEAR(oursOnset, atMu, 2.0f);
    EXPECT_NEAR(btOnset, atMu, 2.0f);
}

// Five boxes of 10 kg stacked 2 mm apart (mu 0.5 between every pair, Bullet's pair friction
// being the product of the two bodies' values): neither engine's top box drifts 1 cm sideways
// over 250 ticks, and no box sinks 2 cm into the one below (or the floor). Bullet's contacts
// push the boxes apart only once they overlap, so its sinking is read after the first second, as
// ODE's is.
TEST(XcheckWorldBullet, StackOfFive)
{
    BulletWorld bt;
    const double mu = std::sqrt(0.5);
    bt.Add(new btBoxShape(btVector3(20, 1, 20)), 0, btVector3(0, -1, 0), mu, 0);
    std::vector<btRigidBody*> theirs;
    Scene s;
    s.Floor(0);
    std::vector<Body*> ours;
    for (int i = 0; i < 5; ++i) {
        const float y = 0.501f + 1.002f * float(i);
        ours.push_back(&s.Box({0.5f, 0.5f, 0.5f}, 10, {0, y, 0}));
        theirs.push_back(bt.Add(new btBoxShape(btVector3(0.5, 0.5, 0.5)), 10, btVector3(0, y, 0), mu, 0));
    }
    float worstOurs = 0, worstBt = 0, worstGap = 0;
    for (int n = 0; n < 250; ++n) {
        s.Tick();
        bt.Step();
        for (int i = 0; i < 5; ++i) {
            const float below = i == 0 ? 0.0f : Height(*ours[size_t(i) - 1]) + 0.5f;
            worstOurs = std::fmax(worstOurs, below - (Height(*ours[size_t(i)]) - 0.5f));
            if (n >= 25) worstGap = std::fmax(worstGap, Height(*ours[size_t(i)]) - 0.5f - below);
            const float belowBt = i == 0 ? 0.0f : float(theirs[size_t(i) - 1]->getCenterOfMassPosition().y()) + 0.5f;
            if (n >= 25) worstBt = std::fmax(worstBt, belowBt - (float(theirs[size_t(i)]->getCenterOfMassPosition().y()) - 0.5f));
        }
    }
    const qvV3 top = ours[4]->o.start.P;
    const btVector3 topBt = theirs[4]->getCenterOfMassPosition();
    EXPECT_LT(std::hypot(top.x, top.z), 0.01f);
    EXPECT_LT(std::hypot(double(topBt.x()), double(topBt.z())), 0.01);
    EXPECT_LT(worstOurs, 0.02f);
    EXPECT_LT(worstGap, 0.002f) << "our boxes rest touching";
    EXPECT_LT(worstBt, 0.02f);
}

// Five balls on ball joints, 0.5 m apart, let go 30 degrees out: our anchors stay within 1 mm over
// 500 ticks, Bullet's (point-to-point constraints corrected by its error reduction at 0.04 s
// ticks) within the band ODE gets, 2.5 cm; the chain's end first swings through the bottom at the
// same time to 3 %.
TEST(XcheckWorldBullet, ChainOfFiveBallJoints)
{
    const float a = 30 * 3.14159265f / 180;
    const qvV3 dir{std::sin(a), -std::cos(a), 0};
    BulletWorld bt;
    Scene s;
    std::vector<Body*> ours;
    std::vector<btRigidBody*> theirs;
    std::vector<btPoint2PointConstraint*> joints;
    for (int i = 0; i < 5; ++i) {
        const qvV3 p = Mul(dir, 0.5f * float(i + 1));
        Body& b = s.Sphere(0.05f, 1, p);
        b.o.faceCache = nullptr;
        ours.push_back(&b);
        btRigidBody* body = bt.Add(new btSphereShape(0.05), 1, btVector3(p.x, p.y, p.z), 0, 0);
        body->setActivationState(DISABLE_DEACTIVATION);
        body->setDamping(0, 0);
        // No collisions between the links: the chain is held by its joints alone, as ours.
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        const qvV3 anchor = Mul(dir, 0.5f * float(i));
        const btVector3 w(anchor.x, anchor.y, anchor.z);
        btPoint2PointConstraint* j;
        if (i == 0) {
            j = new btPoint2PointConstraint(*body, body->getCenterOfMassTransform().inverse() * w);
        } else {
            btRigidBody* parent = theirs.back();
            j = new btPoint2PointConstraint(*body, *parent, body->getCenterOfMassTransform().inverse() * w,
                                            parent->getCenterOfMassTransform().inverse() * w);
        }
        bt.joints.emplace_back(j);
        bt.world.addConstraint(j, true);
        theirs.push_back(body);
        joints.push_back(j);
    }
    s.JointToWorld(*ours[0], QV_JOINT_BALL, {0, 0, 0});
    for (int i = 1; i < 5; ++i) s.JointToParent(*ours[size_t(i)], *ours[size_t(i) - 1], QV_JOINT_BALL, Mul(dir, 0.5f * float(i)));
    float worstOurs = 0, worstBt = 0;
    int throughOurs = 0, throughBt = 0;
    for (int n = 1; n <= 500; ++n) {
        s.Tick();
        bt.Step();
        float err = qv_V3_Length(WorldPoint(ours[0]->o.start, ours[0]->joint.childAnchor));
        for (int i = 1; i < 5; ++i)
            err = std::fmax(err, qv_V3_Length(Sub(WorldPoint(ours[size_t(i)]->o.start, ours[size_t(i)]->joint.childAnchor),
                                                  WorldPoint(ours[size_t(i) - 1]->o.start, ours[size_t(i)]->joint.parentAnchor))));
        worstOurs = std::fmax(worstOurs, err);
        for (int i = 0; i < 5; ++i) {
            const btPoint2PointConstraint* j = joints[size_t(i)];
            const btVector3 pa = theirs[size_t(i)]->getCenterOfMassTransform() * j->getPivotInA();
            const btVector3 pb = i == 0 ? j->getPivotInB() : theirs[size_t(i) - 1]->getCenterOfMassTransform() * j->getPivotInB();
            worstBt = std::fmax(worstBt, float((pa - pb).length()));
        }
        if (!throughOurs && ours[4]->o.start.P.x <= 0) throughOurs = n;
        if (!throughBt && theirs[4]->getCenterOfMassPosition().x() <= 0) throughBt = n;
    }
    EXPECT_LT(worstOurs, 1e-3f);
    EXPECT_LT(worstBt, 2.5e-2f);
    ASSERT_GT(throughOurs, 0);
    ASSERT_GT(throughBt, 0);
    EXPECT_NEAR(float(throughOurs), float(throughBt), 0.03f * float(throughBt));
}

// The island problems our stack of five solves while it lands and settles, captured as the solver
// left them (the response matrix, the targets and our impulses; the stack has no joint rows, so
// every row is a contact) and solved again by btSolveDantzigLCP: ours meet the complementarity
// conditions within 1e-3, and the velocity changes the two answers make along every row agree
// within 1e-3. The impulses themselves are not compared: four
// contacts on a face leave the matrix singular, and the split of a face's load between its
// corners is not unique.
TEST(XcheckWorldBullet, StackIslandProblemsResolveAlike)
{
    struct Capture {
        qvPhysWorkspace* ws = nullptr;
        struct Problem {
            int n;
            std::vector<double> A, b, x;
        };
        std::vector<Problem> problems;
    } capture;
    Scene s;
    s.Floor(0);
    for (int i = 0; i < 5; ++i) s.Box({0.5f, 0.5f, 0.5f}, 10, {0, 0.501f + 1.002f * float(i), 0});
    capture.ws = &s.Workspace();
    s.hooks.user = &capture;
    s.hooks.contactsSolved = [](void* user, qvPhysConstraintRow*, int count) {
        auto& c = *static_cast<Capture*>(user);
        if (c.problems.size() >= 60 || count < 2) return;
        Capture::Problem p;
        p.n = count;
        p.A.assign(size_t(count) * size_t(count), 0.0);
        for (int i = 0; i < count; ++i)
            for (int j = 0; j <= i; ++j)
                p.A[size_t(i) * size_t(count) + size_t(j)] = p.A[size_t(j) * size_t(count) + size_t(i)] =
                    c.ws->matrix[i * (i + 1) / 2 + j];
        p.b.assign(c.ws->targets, c.ws->targets + count);
        p.x.assign(c.ws->impulses, c.ws->impulses + count);
        c.problems.push_back(std::move(p));
    };
    // The stack settles in a few passes a tick and falls asleep: it is woken every tenth tick, so
    // that its landing and its settling again are captured alike.
    for (int n = 1; n <= 200; ++n) {
        if (n % 10 == 0) qv_Phys_UpdateObjectPlacement(s.Head()[0], *s.Head());
        s.Tick();
    }
    ASSERT_GE(capture.problems.size(), 20u);
    int solved = 0;
    double worst = 0, worstConditions = 0;
    for (const Capture::Problem& p : capture.problems) {
        const size_t n = size_t(p.n);
        std::vector<btScalar> A(p.A.begin(), p.A.end()), b(p.b.begin(), p.b.end()), x(n, 0.0), w(n, 0.0), lo(n, 0.0),
            hi(n, std::numeric_limits<double>::infinity());
        // Four contacts on a face make the matrix singular, and Bullet's pivoting gives up on the
        // zero targets of a face at rest on it: it is handed the matrix with each diagonal entry
        // raised by a millionth (the answers still agree to 1e-3 along every row).
        for (size_t i = 0; i < n; ++i) A[i * n + i] *= 1 + 1e-6;
        std::vector<int> findex(n, -1);
        btDantzigScratchMemory scratch;
        // Every answer of ours meets the complementarity conditions itself: x >= 0, A x >= b, and
        // no load on a row left with slack.
        for (size_t i = 0; i < n; ++i) {
            double ax = 0;
            for (size_t j = 0; j < n; ++j) ax += p.A[i * n + j] * p.x[j];
            const double slack = ax - p.b[i];
            worstConditions = std::fmax(worstConditions, std::fmax(-p.x[i], -slack));
            worstConditions = std::fmax(worstConditions, std::fmin(p.x[i], std::fabs(slack)));
        }
        if (!btSolveDantzigLCP(p.n, A.data(), x.data(), b.data(), w.data(), 0, lo.data(), hi.data(), findex.data(), scratch))
            continue;
        ++solved;
        for (size_t i = 0; i < n; ++i) {
            double ours = 0, theirs = 0;
            for (size_t j = 0; j < n; ++j) {
                ours += p.A[i * n + j] * p.x[j];
                theirs += p.A[i * n + j] * double(x[j]);
            }
            worst = std::fmax(worst, std::fabs(ours - theirs));
        }
    }
    EXPECT_GE(solved, int(capture.problems.size()) * 9 / 10) << "Bullet solves nearly every captured problem";
    EXPECT_LT(worst, 1e-3);
    EXPECT_LT(worstConditions, 1e-3);
}
