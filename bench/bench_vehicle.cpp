// One physics car step (probes, driver input, drive-train, support and the default tyre model's
// 60 sub-steps) against one physics frame of a body of the car's size and mass resting on the same
// two-triangle floor, ticked with gravity as the frame benchmarks do.
#include "BenchPhysicsWorld.h"
#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynLink.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/vehicle/PhysicsCar.h"
#include "engine/scene/Lump.h"

#include <benchmark/benchmark.h>

namespace {

// The car's body: a box 1.8 wide, 1.2 high and 4.4 long of 1250 kg.
benchWorld::Body& CarBox(benchWorld::World& w, qvV3 p)
{
    qvFormDesc d;
    d.kind = QV_FORM_ALIGNED_CUBOID;
    d.box = qvBox{{-0.9f, -0.6f, -2.2f}, {0.9f, 0.6f, 2.2f}};
    benchWorld::Body& b = w.Add(d, 1250, p);
    b.o.inertia = {1250.0f / 12 * (1.44f + 19.36f), 1250.0f / 12 * (3.24f + 19.36f), 1250.0f / 12 * (3.24f + 1.44f)};
    return b;
}

void BM_PhysicsFrameOfTheBody(benchmark::State& state)
{
    benchWorld::World w;
    CarBox(w, {0, 0.6f, 0});
    for (int i = 0; i < 25; ++i) w.Tick();
    for (auto _ : state) {
        w.bodies.front().o.resting = 0; // keep it in the frame: a resting body is skipped
        w.Tick();
    }
}
BENCHMARK(BM_PhysicsFrameOfTheBody);

void BM_CarStep(benchmark::State& state)
{
    qv_DynObject_SetLumpLayout(qv_DynObject_SceneLumpLayout());
    qv_DynCtrl_Initialise();
    qv_DynLink_CreatePools();
    {
        benchWorld::World w;
        benchWorld::Body& b = CarBox(w, {0, 0.0f, 0});
        QV::Lump* lump = qv_Lump_New("car");
        auto* body = new qvDynSimpleObject;
        body->mass = 1250;
        body->inertia = b.o.inertia;
        body->inverseInertia = {1 / body->inertia.x, 1 / body->inertia.y, 1 / body->inertia.z};
        body->inverseMass = 1.0f / 1250;
        qv_DynObject_Attach(lump, body);
        body->activity = 1;
        body->faceCache = &w.cache;
        PhysicsCar* car = qv_Car_Create(lump);
        car->keepAwake = 0;
        car->throttle = 1; // driving: the sleep test never zeroes the step
        for (auto _ : state) {
            body->velocity.y -= 9.80665f * 0.04f;
            qv_Car_PrepareAndStep(car);
            // Hold the car in place so each step sees the same ground.
            body->velocity = {};
            body->angularVelocity = {};
            benchmark::DoNotOptimize(car->spin[0]);
        }
        qv_Car_Destroy(car);
        body->faceCache = nullptr;
        qv_DynObject_Detach(lump);
        delete body;
        qv_Lump_Destroy(lump);
    }
    qv_DynLink_DestroyPools();
    qv_DynCtrl_ShutDown();
}
BENCHMARK(BM_CarStep);

} // namespace

BENCHMARK_MAIN();
