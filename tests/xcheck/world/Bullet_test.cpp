// Whole scenes against Bullet (double precision) with its MLCP solver over the Dantzig LCP, 0.04 s
// ticks (one sub-step) and the same gravity: the box drop and the frictionless pendulum. Bands
// were set once from these runs; paths after impacts and sleep ticks are not compared.
#include "engine/physics/PhysScene.h"

#include <BulletDynamics/MLCPSolvers/btDantzigSolver.h>
#include <BulletDynamics/MLCPSolvers/btMLCPSolver.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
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
