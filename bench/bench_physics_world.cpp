// The physics frame over whole scenes: 100 boxes piling up, a stack of 10, a chain of 50 ball
// joints, 1,000 boxes of which 90% sleep, one sleeping box, and the solve of 128 to 512 rows.
// Each tick applies gravity to the awake bodies and runs one frame. Counters report rows,
// passes, LCP iterations and arena bytes. Figures for the reference engines are not measured here.
#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysMaterial.h"
#include "engine/physics/PhysWorld.h"
#include "engine/system/Memory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace {

using namespace qvVec;

struct Body {
    qvShape shape;
    qvPhysicsObject o;
    qvM34 scene{};
    qvPhysicsJoint joint;
    ~Body()
    {
        shape.Clear();
        if (o.pairs) qv_Mem_Free(o.pairs);
    }
};

qvDynFace Face(qvV3 a, qvV3 b, qvV3 c, uint32_t flags)
{
    qvDynFace f;
    f.flags = flags;
    f.p[0] = a;
    f.p[1] = b;
    f.p[2] = c;
    f.n = Unit(Cross(Sub(b, a), Sub(c, a)));
    f.offset = Dot(f.n, a);
    return f;
}

class World {
public:
    World()
    {
        if (!qv_PhysMaterial_Get(0)) qv_PhysMaterial_CreateDefaults();
        ws = qv_PhysWorkspace_Create();
        const float h = 200;
        faces = {Face({-h, 0, -h}, {h, 0, h}, {h, 0, -h}, QV_FACE_EDGE01_OFF), Face({-h, 0, -h}, {-h, 0, h}, {h, 0, h}, QV_FACE_EDGE20_OFF)};
        cache.faces = faces.data();
        cache.count = 2;
    }
    ~World() { qv_PhysWorkspace_Destroy(ws); }

    Body& Add(qvFormDesc d, float mass, qvV3 p, bool floor = true)
    {
        bodies.emplace_back();
        Body& b = bodies.back();
        qvForm* f = nullptr;
        qv_Form_Create(d, f);
        b.shape.AddForm(f);
        b.o.shape = &b.shape;
        b.o.mass = mass;
        b.o.inertia = {mass / 6, mass / 6, mass / 6};
        b.o.creation = int(bodies.size());
        qv_M34_SetIdentity(b.o.start);
        b.o.start.P = p;
        b.scene = b.o.start;
        b.o.trial = b.o.sceneMatrix = &b.scene;
        b.o.faceCache = floor ? &cache : nullptr;
        qv_PhysWorld_Add(&head, &b.o, ws);
        return b;
    }
    Body& Box(qvV3 p)
    {
        qvFormDesc d;
        d.kind = QV_FORM_ALIGNED_CUBOID;
        d.box = qvBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
        return Add(d, 10, p);
    }
    Body& Ball(qvV3 p)
    {
        qvFormDesc d;
        d.kind = QV_FORM_SPHERE;
        d.radius = 0.05f;
        return Add(d, 1, p, false);
    }
    void Tick()
    {
        for (Body& b : bodies) {
            b.o.appliedVelocity = b.o.resting ? qvV3{} : qvV3{0, -9.80665f * 0.04f, 0};
            if (!b.o.resting) b.o.velocity = qvVec::Add(b.o.velocity, b.o.appliedVelocity);
        }
        qv_Phys_Frame(&head, &hooks);
    }

    qvPhysWorkspace* ws = nullptr;
    qvPhysicsObject* head = nullptr;
    qvPhysHooks hooks;
    std::deque<Body> bodies;
    std::vector<qvDynFace> faces;
    qvDynFaceCache cache;
};

void Report(benchmark::State& state, World& w, long rows, long passes, long iterations)
{
    const double ticks = double(state.iterations());
    state.counters["rows"] = double(rows) / ticks;
    state.counters["passes"] = double(passes) / ticks;
    state.counters["lcp_iterations"] = double(iterations) / ticks;
    size_t arena = 0;
    for (int b = 0; b < w.ws->arena.blockCount; ++b) arena += qv_PhysArena_BlockSize(w.ws->arena, b);
    state.counters["arena_bytes"] = double(arena);
}

// Ticks 0 to 250 of 100 boxes dropped in a loose 5 x 5 x 4 pile; the scene restarts every 250.
void BM_Pile100(benchmark::State& state)
{
    long rows = 0, passes = 0, iterations = 0;
    auto make = [] {
        auto w = std::make_unique<World>();
        for (int i = 0; i < 100; ++i)
            w->Box({1.1f * float(i % 5) + 0.05f * float(i / 25), 0.6f + 1.2f * float(i / 25), 1.1f * float((i / 5) % 5)});
        return w;
    };
    std::unique_ptr<World> w = make();
    int tick = 0;
    for (auto _ : state) {
        if (tick == 250) {
            state.PauseTiming();
            w = make();
            tick = 0;
            state.ResumeTiming();
        }
        w->Tick();
        ++tick;
        rows += w->ws->stats.maxRows;
        passes += w->ws->stats.passes;
        iterations += w->ws->stats.lcpIterations;
    }
    Report(state, *w, rows, passes, iterations);
}
BENCHMARK(BM_Pile100)->Unit(benchmark::kMillisecond);

void BM_Stack10(benchmark::State& state)
{
    World w;
    for (int i = 0; i < 10; ++i) w.Box({0.01f * float(i), 0.501f + 1.002f * float(i), 0});
    long rows = 0, passes = 0, iterations = 0;
    int tick = 0;
    for (auto _ : state) {
        // Kept awake: the stack is woken from the bottom every 20 ticks.
        if (++tick % 20 == 0) qv_Phys_UpdateObjectPlacement(&w.bodies.front().o, w.head);
        w.Tick();
        rows += w.ws->stats.maxRows;
        passes += w.ws->stats.passes;
        iterations += w.ws->stats.lcpIterations;
    }
    Report(state, w, rows, passes, iterations);
}
BENCHMARK(BM_Stack10)->Unit(benchmark::kMicrosecond);

void BM_Chain50(benchmark::State& state)
{
    World w;
    std::vector<Body*> links;
    for (int i = 0; i < 50; ++i) links.push_back(&w.Ball({0.1f * float(i + 1), 0, 0}));
    Body& top = *links[0];
    top.joint.kind = QV_JOINT_BALL;
    top.joint.childAnchor = {-0.1f, 0, 0};
    top.joint.parentAnchor = {0, 0, 0};
    top.o.jointToWorld = &top.joint;
    top.o.worldAnchor = {0, 0, 0};
    for (int i = 1; i < 50; ++i) {
        Body& c = *links[size_t(i)];
        Body& p = *links[size_t(i - 1)];
        // Out of the world list and under its parent.
        if (c.o.previous) c.o.previous->next = c.o.next;
        else w.head = c.o.next;
        if (c.o.next) c.o.next->previous = c.o.previous;
        c.o.next = c.o.previous = nullptr;
        c.o.parent = &p.o;
        p.o.firstChild = &c.o;
        c.joint.kind = QV_JOINT_BALL;
        c.joint.childAnchor = {-0.05f, 0, 0};
        c.joint.parentAnchor = {0.05f, 0, 0};
        c.o.jointToParent = &c.joint;
    }
    long rows = 0, passes = 0, iterations = 0;
    for (auto _ : state) {
        w.Tick();
        rows += top.o.constraintSet ? top.o.constraintSet->count : 0;
        passes += w.ws->stats.passes;
    }
    Report(state, w, rows, passes, iterations);
}
BENCHMARK(BM_Chain50)->Unit(benchmark::kMicrosecond);

// 1,000 boxes in a grid, 900 of them asleep; the awake ones rest on the floor.
void BM_Grid1000MostlyAsleep(benchmark::State& state)
{
    World w;
    for (int i = 0; i < 1000; ++i) {
        Body& b = w.Box({2.0f * float(i % 32), 0.501f, 2.0f * float(i / 32)});
        if (i % 10) b.o.resting = 1;
    }
    for (auto _ : state) w.Tick();
    Report(state, w, 0, 0, 0);
}
BENCHMARK(BM_Grid1000MostlyAsleep)->Unit(benchmark::kMicrosecond);

void BM_OneSleepingBox(benchmark::State& state)
{
    World w;
    w.Box({0, 0.5f, 0}).o.resting = 1;
    for (auto _ : state) w.Tick();
    Report(state, w, 0, 0, 0);
}
BENCHMARK(BM_OneSleepingBox)->Unit(benchmark::kMicrosecond);

// Sparse bodies: n balls falling far apart, no contacts (the list, preparation and rest).
void BM_SparseBodies(benchmark::State& state)
{
    World w;
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) w.Box({3.0f * float(i % 40), 100.0f + 3.0f * float(i / 40), 0});
    int tick = 0;
    for (auto _ : state) {
        if (++tick % 50 == 0) {
            state.PauseTiming();
            for (Body& b : w.bodies) {
                b.o.start.P.y = 100 + 3.0f * float((b.o.creation - 1) / 40);
                b.o.velocity = {};
            }
            state.ResumeTiming();
        }
        w.Tick();
    }
    Report(state, w, 0, 0, 0);
}
BENCHMARK(BM_SparseBodies)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
