// Dynamics content against plain work: binding and unbinding a pooled lump against making and
// destroying a simple dynamics object on a lump; storing and applying the states of 25 ticks of
// 50 bodies in their histories against copying the same bytes; a dynamics start-up and shut-down.
#include "engine/dynamics/ClassFactory.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/NetStates.h"
#include "engine/dynamics/Pools.h"
#include "engine/dynamics/SimpleObject.h"
#include "engine/dynamics/Startup.h"
#include "engine/maths/Form.h"
#include "engine/maths/Shape.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/scene/Lump.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

struct Started {
    Started() { qv_Dyn_Startup(); }
    ~Started() { qv_Dyn_Shutdown(); }
    qvInstanceLibrary library;
    qvClassRegistry registry;
};

qvShape* Box()
{
    qvFormDesc d;
    d.kind = QV_FORM_ALIGNED_CUBOID;
    d.box = qvBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    qvForm* form = nullptr;
    qv_Form_Create(d, form);
    auto* shape = new qvShape;
    shape->AddForm(form);
    return shape;
}

// One pooled prop of a scene bound (a body of the shared group joins the default world, takes the
// template's properties and activity flags) and released again.
void BM_PoolBindRelease(benchmark::State& state)
{
    Started started;
    qvShape* shape = Box();
    QV::Lump* templ = qv_Lump_New("template");
    auto* t = new qvDynSimpleObjectBackwardsCompatible;
    t->shape = shape;
    qv_DynObject_Attach(templ, t);
    qv_DynObject_SetMassProperties(templ, 3, 0, 0, nullptr, nullptr);
    const int pool = qv_DynPool_Create(templ, 0x800 | 0x1000);
    QV::Lump* prop = qv_Lump_New("prop");
    qv_DynPool_AssignLump(pool, prop);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv_DynPool_Bind(prop, nullptr));
        benchmark::DoNotOptimize(qv_DynPool_Release(prop));
    }
    qv_Lump_Destroy(prop);
    qv_Lump_Destroy(templ);
    shape->Clear();
    delete shape;
}
BENCHMARK(BM_PoolBindRelease);

// The same lump given a new simple object with the template's mass, put in the default world with
// the same flags, and the object taken out and destroyed.
void BM_SimpleObjectCreateDestroy(benchmark::State& state)
{
    Started started;
    qvShape* shape = Box();
    QV::Lump* prop = qv_Lump_New("prop");
    for (auto _ : state) {
        auto* body = new qvDynSimpleObjectBackwardsCompatible;
        body->shape = shape;
        qv_DynObject_Attach(prop, body);
        qv_DynObject_SetMassProperties(prop, 3, 0, 0, nullptr, nullptr);
        qv_DynWorld_AddObject(qv_DynWorld_Default(), prop, nullptr, nullptr, 0x800 | 0x1000);
        qv_DynWorld_RemoveObject(prop);
        qv_DynObject_Detach(prop);
        delete body;
    }
    qv_Lump_Destroy(prop);
    shape->Clear();
    delete shape;
}
BENCHMARK(BM_SimpleObjectCreateDestroy);

struct Bodies {
    std::vector<qvPhysicsObject> bodies = std::vector<qvPhysicsObject>(50);
    Bodies()
    {
        qv_DynNet_ResetTicks();
        for (size_t i = 0; i < bodies.size(); ++i) {
            bodies[i].physicsMatrix = qv_M34_Identity();
            bodies[i].physicsMatrix.P = {float(i), 1, 2};
            bodies[i].velocity = {1, 2, 3};
            bodies[i].activity = QV_NET_RECORDED;
            qv_DynNet_AllocateHistory(&bodies[i]);
        }
    }
    ~Bodies()
    {
        for (auto& b : bodies) qv_DynNet_FreeHistory(&b);
    }
};

// 25 ticks of 50 single bodies: each state written into its history slot (quantised record under
// the history lock) and applied back from it.
void BM_History25x50(benchmark::State& state)
{
    Bodies b;
    int32_t time = 40;
    for (auto _ : state) {
        for (int tick = 0; tick < QV_NET_TICKS; ++tick, time += 40) {
            const int index = qv_DynNet_AddTick(time);
            for (auto& body : b.bodies) qv_DynNet_StoreState(index, time, &body);
        }
        for (int tick = 0; tick < QV_NET_TICKS; ++tick) {
            const int32_t t = time - 40 * (QV_NET_TICKS - tick);
            const int index = qv_DynNet_TickIndex(t);
            for (auto& body : b.bodies) benchmark::DoNotOptimize(qv_DynNet_ApplySlot(t, index, &body));
        }
    }
}
BENCHMARK(BM_History25x50);

// The same bytes (25 x 50 slots of 48 bytes) copied in and out with memcpy.
void BM_History25x50Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> slots(25 * 50 * 48), bodies(50 * 48, 1);
    for (auto _ : state) {
        for (int tick = 0; tick < 25; ++tick)
            for (int i = 0; i < 50; ++i) std::memcpy(&slots[size_t(tick * 50 + i) * 48], &bodies[size_t(i) * 48], 48);
        for (int tick = 0; tick < 25; ++tick)
            for (int i = 0; i < 50; ++i) std::memcpy(&bodies[size_t(i) * 48], &slots[size_t(tick * 50 + i) * 48], 48);
        benchmark::DoNotOptimize(bodies.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_History25x50Memcpy);

void BM_StartupShutdown(benchmark::State& state)
{
    qvInstanceLibrary library;
    qvClassRegistry registry;
    for (auto _ : state) {
        qv_Dyn_Startup();
        qv_Dyn_Shutdown();
    }
}
BENCHMARK(BM_StartupShutdown)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
