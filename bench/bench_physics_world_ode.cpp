// The physics frame beside ODE (double) on the same scenes and 0.04 s ticks: 100 boxes piling up
// (ticks 0 to 250), a stack of 10 and a chain of 50 ball joints, through dWorldStep (its direct
// solver, as ours) and dWorldQuickStep (20 iterations). ODE's boxes collide through a hash space
// with up to four contacts a pair and its bodies sleep as ours do; the chain has no geometry.
#include "BenchPhysicsWorld.h"

#include <ode/ode.h>

namespace {

using namespace benchWorld;

// Steps the shared scenes through ODE, with either solver chosen by the benchmark argument. A tick
// runs in a fixed order: dSpaceCollide calls Near for each close pair, Near adds contact joints to
// the group, the solver uses them, and the group is emptied. The pile and the stack go through
// Step, while the chain calls the solver directly because its links have no geoms to collide.
struct Ode {
    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
    std::vector<dBodyID> bodies;
    explicit Ode(bool sleeping)
    {
        // A static local, so ODE is initialised once however many worlds the restarting pile
        // makes.
        static const int once = dInitODE2(0);
        (void)once;
        world = dWorldCreate();
        dWorldSetGravity(world, 0, -9.80665, 0);
        dWorldSetERP(world, 0.2);
        dWorldSetCFM(world, 1e-9);
        dWorldSetQuickStepNumIterations(world, 20);
        dWorldSetAutoDisableFlag(world, sleeping ? 1 : 0);
        space = dHashSpaceCreate(nullptr);
        contacts = dJointGroupCreate(0);
        // The floor is y = 0 facing up. It has no body, which is how Near and the joints know it
        // as fixed.
        dCreatePlane(space, 0, 1, 0, 0);
    }
    ~Ode()
    {
        // The space goes before the world, so its geoms are freed while the bodies they are
        // attached to still exist.
        dJointGroupDestroy(contacts);
        dSpaceDestroy(space);
        dWorldDestroy(world);
    }
    dBodyID Box(const qvV3& p)
    {
        dBodyID b = dBodyCreate(world);
        dMass m;
        dMassSetBoxTotal(&m, 10, 1, 1, 1);
        dBodySetMass(b, &m);
        dBodySetPosition(b, p.x, p.y, p.z);
        // The geom takes its pose from the body from here on. The space owns it and the world owns
        // the body.
        dGeomSetBody(dCreateBox(space, 1, 1, 1), b);
        bodies.push_back(b);
        return b;
    }
    static void Near(void* data, dGeomID a, dGeomID b)
    {
        auto* o = static_cast<Ode*>(data);
        dBodyID ba = dGeomGetBody(a), bb = dGeomGetBody(b);
        // Skips a pair when neither side has an awake body, such as a sleeping box on the floor.
        // An awake box touching a sleeping one still gets contacts, and the step then wakes the
        // sleeper.
        if ((!ba || !dBodyIsEnabled(ba)) && (!bb || !dBodyIsEnabled(bb))) return;
        dContact c[4];
        // The stride is that of dContact, so each result lands in the geom member of its own array
        // element.
        const int n = dCollide(a, b, 4, &c[0].geom, sizeof(dContact));
        for (int i = 0; i < n; ++i) {
            // With this mode friction is limited to mu times the normal force; without it mu would
            // be a plain force limit.
            c[i].surface.mode = dContactApprox1;
            c[i].surface.mu = 0.5;
            dJointAttach(dJointCreateContact(o->world, o->contacts, &c[i]), ba, bb);
        }
    }
    void Step(bool quick)
    {
        dSpaceCollide(space, this, &Near);
        if (quick) dWorldQuickStep(world, 0.04);
        else dWorldStep(world, 0.04);
        // Contacts hold for one tick only; left in the group, they would pile up and be solved
        // again.
        dJointGroupEmpty(contacts);
    }
};

BENCHMARK(BM_OursPile100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursStack10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursChain50)->Unit(benchmark::kMicrosecond);

// Arg 0: dWorldStep, 1: dWorldQuickStep.
void BM_OdePile100(benchmark::State& state)
{
    const bool quick = state.range(0) != 0;
    auto make = [] {
        auto o = std::make_unique<Ode>(true);
        for (int i = 0; i < 100; ++i) o->Box(PileSpot(i));
        return o;
    };
    RunRestarting(state, make, [quick](Ode& o) { o.Step(quick); });
}
BENCHMARK(BM_OdePile100)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OdeStack10(benchmark::State& state)
{
    const bool quick = state.range(0) != 0;
    // Sleeping is off, or the settled stack would drop out of the solve and the loop would time an
    // idle world.
    Ode o(false);
    for (int i = 0; i < 10; ++i) o.Box(StackSpot(i));
    for (auto _ : state) o.Step(quick);
}
BENCHMARK(BM_OdeStack10)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_OdeChain50(benchmark::State& state)
{
    const bool quick = state.range(0) != 0;
    Ode o(false);
    dBodyID previous = nullptr;
    for (int i = 0; i < 50; ++i) {
        dBodyID b = dBodyCreate(o.world);
        dMass m;
        dMassSetSphereTotal(&m, 1, 0.05);
        dBodySetMass(b, &m);
        dBodySetPosition(b, 0.1 * (i + 1), 0, 0);
        dJointID j = dJointCreateBall(o.world, nullptr);
        dJointAttach(j, b, previous);
        // The anchor is stored relative to the attached bodies, so it is set after they are placed
        // and joined. Link 3 sits at 0.4 and link 2 at 0.3, giving 0.35; link 0 has no previous
        // body and is pinned to the world at 0.
        dJointSetBallAnchor(j, 0.1 * i + 0.05 * (i > 0), 0, 0);
        previous = b;
    }
    for (auto _ : state) {
        if (quick) dWorldQuickStep(o.world, 0.04);
        else dWorldStep(o.world, 0.04);
    }
}
BENCHMARK(BM_OdeChain50)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
