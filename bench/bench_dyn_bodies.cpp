// The force step's action pass over 100 bodies, each with one queued force and one lasting timed
// acceleration, against the same velocity changes applied in a plain loop; and the impact table
// of a pile of 100 boxes (contact reports gathered each frame, impacts handed out at its end)
// against the physics frame alone; and the zone update of 1,000 bodies in a zone tree of three
// levels (a box, its eight octants, each octant's eight) as they wander (goal: at most 100 us).
#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynLink.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Impacts.h"
#include "engine/dynamics/Zones.h"
#include "engine/maths/Form.h"
#include "engine/maths/Matrix.h"
#include "engine/maths/Shape.h"

#include "bench/BenchPhysicsWorld.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <random>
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

// 1,000 bodies wandering through a zone tree of three levels: a 200-unit box, its eight octants
// and each octant's eight (73 box zones), every body in the current set, the inside call-back
// counting. Each round moves every body a step from a fixed table (about one in eight crosses a
// boundary) and runs one zone update.
struct ZoneScene {
    static constexpr int kCount = 1000;
    ZoneScene() : lumps(kCount), bodies(kCount)
    {
        InstallBenchLayout();
        qv_DynCtrl_Initialise();
        qv_DynLink_CreatePools();
        qv_DynForce_CreatePools();
        qv_Zone_Startup();
        qvDynZone* root = Box({-100, -100, -100}, {100, 100, 100});
        set = qv_Zone_CreateZoneSet(0, root);
        for (int i = 0; i < 8; ++i) {
            const qvV3 lo{i & 1 ? 0.0f : -100, i & 2 ? 0.0f : -100, i & 4 ? 0.0f : -100};
            qvDynZone* octant = Box(lo, {lo.x + 100, lo.y + 100, lo.z + 100});
            qv_Zone_AddChild(root, octant);
            for (int k = 0; k < 8; ++k) {
                const qvV3 l2{lo.x + (k & 1 ? 50 : 0), lo.y + (k & 2 ? 50 : 0), lo.z + (k & 4 ? 50 : 0)};
                qv_Zone_AddChild(octant, Box(l2, {l2.x + 50, l2.y + 50, l2.z + 50}));
            }
        }
        set->insideCallBack = [](QV::Lump*, void*) { ++insideCalls; };
        qv_Zone_SetCurrentSet(set);
        qv_Zone_SetCurrentSetActive();
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> at(-95, 95), step(-3, 3);
        for (int i = 0; i < kCount; ++i) {
            qvPhysicsObject& b = bodies[size_t(i)];
            qv_DynObject_Attach(lumps[size_t(i)].AsLump(), &b);
            b.physicsMatrix.P = {at(rng), at(rng), at(rng)};
            qv_Zone_AddBodyToCurrentSet(lumps[size_t(i)].AsLump());
        }
        for (qvV3& s : steps) s = {step(rng), step(rng), step(rng)};
        qv_Zone_StepUpdate(0);
    }
    ~ZoneScene()
    {
        qv_Zone_Shutdown();
        for (Lump& l : lumps) qv_DynObject_Detach(l.AsLump());
        qv_DynForce_DestroyPools();
        qv_DynLink_DestroyPools();
        qv_DynCtrl_ShutDown();
        for (auto& shape : shapes) shape->Clear();
    }
    qvDynZone* Box(qvV3 lo, qvV3 hi)
    {
        auto shape = std::make_unique<qvShape>();
        qvFormDesc d;
        d.kind = QV_FORM_ALIGNED_CUBOID;
        d.box = qvBox{lo, hi};
        qvForm* form = nullptr;
        qv_Form_Create(d, form);
        shape->AddForm(form);
        qvDynZone* z = qv_Zone_CreateZone(nullptr);
        z->shape = shape.get();
        shapes.push_back(std::move(shape));
        return z;
    }
    void Wander(int round)
    {
        // There and back: the bodies stay inside the tree.
        const float sign = (round & 1) ? -1.0f : 1.0f;
        for (int i = 0; i < kCount; ++i) {
            const qvV3& s = steps[size_t((i + round / 2) % 64)];
            qvV3& p = bodies[size_t(i)].physicsMatrix.P;
            p = {p.x + sign * s.x, p.y + sign * s.y, p.z + sign * s.z};
        }
    }
    static inline long insideCalls = 0;
    std::vector<Lump> lumps;
    std::vector<qvPhysicsObject> bodies;
    std::vector<std::unique_ptr<qvShape>> shapes;
    qvV3 steps[64]{};
    qvDynZoneSet* set = nullptr;
};

void BM_ZoneUpdate1000(benchmark::State& state)
{
    ZoneScene scene;
    int round = 0;
    ZoneScene::insideCalls = 0;
    for (auto _ : state) {
        scene.Wander(round++);
        qv_Zone_StepUpdate(0);
    }
    state.counters["inside_calls_per_update"] = double(ZoneScene::insideCalls) / double(state.iterations());
}
BENCHMARK(BM_ZoneUpdate1000)->Unit(benchmark::kMicrosecond);

// The bodies' moves alone, for the share of the round that is not the update.
void BM_ZoneWanderOnly1000(benchmark::State& state)
{
    ZoneScene scene;
    int round = 0;
    for (auto _ : state) {
        scene.Wander(round++);
        benchmark::DoNotOptimize(scene.bodies[0].physicsMatrix.P.x);
    }
}
BENCHMARK(BM_ZoneWanderOnly1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
