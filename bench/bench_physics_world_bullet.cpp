// The physics frame beside Bullet (its double build) on the same scenes and 0.04 s ticks (one
// sub-step): 100 boxes piling up (ticks 0 to 250), a stack of 10 and a chain of 50 ball joints,
// through btMLCPSolver over its Dantzig LCP (whole islands, as ours) and through its sequential
// impulses (10 iterations). Bullet's floor is a thick box; its bodies sleep as ours do.
#include "BenchPhysicsWorld.h"

#include <BulletDynamics/MLCPSolvers/btDantzigSolver.h>
#include <BulletDynamics/MLCPSolvers/btMLCPSolver.h>
#include <btBulletDynamicsCommon.h>

namespace {

using namespace benchWorld;

struct Bullet {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btDantzigSolver dantzig;
    btMLCPSolver mlcp{&dantzig};
    btSequentialImpulseConstraintSolver impulses;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;

    explicit Bullet(bool direct)
    {
        world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase,
                                                          direct ? static_cast<btConstraintSolver*>(&mlcp) : &impulses, &config);
        world->setGravity(btVector3(0, -9.80665, 0));
        world->getSolverInfo().m_minimumSolverBatchSize = 1;
        world->getSolverInfo().m_numIterations = 10;
    }
    ~Bullet()
    {
        for (auto& j : joints) world->removeConstraint(j.get());
        for (auto& b : bodies) world->removeRigidBody(b.get());
    }
    btRigidBody* Add(btCollisionShape* shape, double mass, const btVector3& at)
    {
        shapes.emplace_back(shape);
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btTransform t;
        t.setIdentity();
        t.setOrigin(at);
        states.emplace_back(new btDefaultMotionState(t));
        btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape, inertia);
        info.m_friction = 0.5;
        bodies.emplace_back(new btRigidBody(info));
        world->addRigidBody(bodies.back().get());
        return bodies.back().get();
    }
    void Floor() { Add(new btBoxShape(btVector3(200, 1, 200)), 0, btVector3(0, -1, 0)); }
    btRigidBody* Box(const qvV3& p) { return Add(new btBoxShape(btVector3(0.5, 0.5, 0.5)), 10, btVector3(p.x, p.y, p.z)); }
    void Step() { world->stepSimulation(0.04, 1, 0.04); }
};

BENCHMARK(BM_OursPile100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursStack10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursChain50)->Unit(benchmark::kMicrosecond);

// Arg 1: the MLCP solver over Dantzig, 0: sequential impulses.
void BM_BulletPile100(benchmark::State& state)
{
    const bool direct = state.range(0) != 0;
    auto make = [direct] {
        auto b = std::make_unique<Bullet>(direct);
        b->Floor();
        for (int i = 0; i < 100; ++i) b->Box(PileSpot(i));
        return b;
    };
    RunRestarting(state, make, [](Bullet& b) { b.Step(); });
}
BENCHMARK(BM_BulletPile100)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_BulletStack10(benchmark::State& state)
{
    Bullet b(state.range(0) != 0);
    b.Floor();
    for (int i = 0; i < 10; ++i) b.Box(StackSpot(i))->setActivationState(DISABLE_DEACTIVATION);
    for (auto _ : state) b.Step();
}
BENCHMARK(BM_BulletStack10)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_BulletChain50(benchmark::State& state)
{
    Bullet b(state.range(0) != 0);
    btRigidBody* previous = nullptr;
    for (int i = 0; i < 50; ++i) {
        btRigidBody* r = b.Add(new btSphereShape(0.05), 1, btVector3(0.1 * (i + 1), 0, 0));
        r->setActivationState(DISABLE_DEACTIVATION);
        // Each link hangs from the one before at their midpoint; the first from the origin.
        if (previous)
            b.joints.emplace_back(new btPoint2PointConstraint(*r, *previous, btVector3(-0.05, 0, 0), btVector3(0.05, 0, 0)));
        else
            b.joints.emplace_back(new btPoint2PointConstraint(*r, btVector3(-0.1, 0, 0)));
        b.world->addConstraint(b.joints.back().get(), true);
        previous = r;
    }
    for (auto _ : state) b.Step();
}
BENCHMARK(BM_BulletChain50)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
