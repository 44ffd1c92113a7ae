// The force step's action pass over 100 bodies, each with one queued force and one lasting timed
// acceleration, against the same velocity changes applied in a plain loop; and the impact table
// of a pile of 100 boxes (contact reports gathered each frame, impacts handed out at its end)
// against the physics frame alone.
#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynLink.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Impacts.h"
#include "engine/maths/Matrix.h"

#include "bench/BenchPhysicsWorld.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace {

// A stand-in for the scene's lump: the first word, the element reference, the matrix, the
// physics-object slot and the flags word.
struct Lump {
    void* first = nullptr;
    QV::DynElementRef ref;
    qvM34 matrix = qv_M34_Identity();
    qvPhysicsObject* physics = nullptr;
    uint32_t flags = 0;
    QV::Lump* AsLump() { return reinterpret_cast<QV::Lump*>(this); }
};

constexpr int kBodies = 100;
constexpr float kDt = 0.04f;

struct Scene {
    Scene() : lumps(kBodies), bodies(kBodies)
    {
        qvDynLumpLayout layout;
        const auto from = [](size_t field) { return int16_t(field - offsetof(Lump, ref)); };
        layout.matrix = from(offsetof(Lump, matrix));
        layout.physics = from(offsetof(Lump, physics));
        layout.flags = from(offsetof(Lump, flags));
        qv_DynObject_SetLumpLayout(layout);
        qv_DynCtrl_Initialise();
        qv_DynLink_CreatePools();
        qv_DynForce_CreatePools();
        for (int i = 0; i < kBodies; ++i) {
            qvPhysicsObject& b = bodies[size_t(i)];
            b.mass = 1 + float(i % 7);
            b.activity = 0x800; // the physics frame moves it: the pass runs only the actions
            qv_DynObject_Attach(lumps[size_t(i)].AsLump(), &b);
            qv_DynForce_QueueTimedVector(lumps[size_t(i)].AsLump(), QV_DYN_ACT_LINEAR_ACCEL, {0, -9.8f, 0}, 0, false);
        }
    }
    ~Scene()
    {
        for (Lump& l : lumps) {
            qv_DynForce_ClearTimed(l.AsLump());
            qv_DynForce_FreeImmediate(l.AsLump());
            qv_DynObject_Detach(l.AsLump());
        }
        qv_DynForce_DestroyPools();
        qv_DynLink_DestroyPools();
        qv_DynCtrl_ShutDown();
    }
    std::vector<Lump> lumps;
    std::vector<qvPhysicsObject> bodies;
};

// Per round: a force queued on each body (as a script would), then each body's update of the
// world step (its timed acceleration, then the force), without integration.
void BM_ActionPass100(benchmark::State& state)
{
    Scene s;
    for (auto _ : state) {
        for (Lump& l : s.lumps) qv_DynObject_AddForce(l.AsLump(), {1, 0, 0});
        for (Lump& l : s.lumps) qv_DynForce_Update(0, l.AsLump(), kDt);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ActionPass100);

// The pass alone: each body's timed acceleration, nothing queued (no pool traffic).
void BM_TimedPass100(benchmark::State& state)
{
    Scene s;
    for (auto _ : state) {
        for (Lump& l : s.lumps) qv_DynForce_Update(0, l.AsLump(), kDt);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TimedPass100);

struct Plain {
    qvV3 velocity{};
    float mass = 1;
};

// The same velocity changes written out: v += a dt, then v += F dt / m, for each body.
void BM_PlainVelocities100(benchmark::State& state)
{
    std::vector<Plain> bodies(kBodies);
    for (int i = 0; i < kBodies; ++i) bodies[size_t(i)].mass = 1 + float(i % 7);
    const qvV3 a{0, -9.8f, 0}, f{1, 0, 0};
    for (auto _ : state) {
        for (Plain& b : bodies) {
            b.velocity.x += a.x * kDt;
            b.velocity.y += a.y * kDt;
            b.velocity.z += a.z * kDt;
            const float k = kDt / b.mass;
            b.velocity.x += f.x * k;
            b.velocity.y += f.y * k;
            b.velocity.z += f.z * k;
        }
        benchmark::DoNotOptimize(bodies.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainVelocities100);

} // namespace

namespace {

// The pile of 100 boxes with each box on a stand-in lump reporting its contacts (0x1000) and a
// collision delegate; with impacts, the frame's contacts-solved hook fills the table and the
// impacts go out after each frame.
struct Counting : qvIDynCollisionDelegate {
    long impacts = 0;
    void OnImpact(const qvDynImpact&) override { ++impacts; }
    void OnBreak(qvPhysicsObject*, qvPhysicsObject*) override {}
};

struct ReportingPile {
    std::unique_ptr<benchWorld::World> world = benchWorld::MakePile100();
    std::vector<Lump> lumps = std::vector<Lump>(kBodies);
    Counting delegate;
    explicit ReportingPile(bool impacts)
    {
        int i = 0;
        for (benchWorld::Body& b : world->bodies) {
            Lump& l = lumps[size_t(i++)];
            l.physics = &b.o;
            b.o.lump = l.AsLump();
            b.o.activity = 0x1000;
            b.o.collisionDelegate = &delegate;
            b.o.ownership |= QV_DYN_OWN_COLLISION_BORROWED;
        }
        if (impacts) qv_Dyn_FillContactHook(world->hooks);
    }
    ~ReportingPile()
    {
        for (benchWorld::Body& b : world->bodies) b.o.collisionDelegate = nullptr;
    }
    void Tick(bool impacts)
    {
        world->Tick();
        if (impacts) qv_Dyn_ProcessImpacts();
    }
};

void InstallBenchLayout()
{
    qvDynLumpLayout layout;
    const auto from = [](size_t field) { return int16_t(field - offsetof(Lump, ref)); };
    layout.matrix = from(offsetof(Lump, matrix));
    layout.physics = from(offsetof(Lump, physics));
    layout.flags = from(offsetof(Lump, flags));
    qv_DynObject_SetLumpLayout(layout);
}

void BM_PileImpacts(benchmark::State& state)
{
    const bool impacts = state.range(0) != 0;
    InstallBenchLayout();
    long handed = 0;
    auto make = [impacts] { return std::make_unique<ReportingPile>(impacts); };
    benchWorld::RunRestarting(state, make, [&](ReportingPile& p) {
        const long before = p.delegate.impacts;
        p.Tick(impacts);
        handed += p.delegate.impacts - before;
    });
    state.counters["impacts_per_frame"] = double(handed) / double(state.iterations());
}
// 0: the physics frame alone; 1: with the impact table.
BENCHMARK(BM_PileImpacts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
