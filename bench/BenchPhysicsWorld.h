// The world scenes the physics frame benchmarks share (ours alone, and ours beside ODE): bodies of
// one form on a two-triangle floor, ticked by applying gravity to the awake bodies and running one
// frame, and the per-tick counters reported beside the times.
#pragma once

#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysMaterial.h"
#include "engine/physics/PhysWorld.h"
#include "engine/system/Memory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace benchWorld {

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

// Positions of 100 boxes in a loose 5 x 5 x 4 pile.
inline qvV3 PileSpot(int i) { return {1.1f * float(i % 5) + 0.05f * float(i / 25), 0.6f + 1.2f * float(i / 25), 1.1f * float((i / 5) % 5)}; }

// A chain of n balls 0.1 apart along x, the first held by a world ball joint at the origin.
inline std::vector<Body*> Chain(World& w, int n)
{
    std::vector<Body*> links;
    for (int i = 0; i < n; ++i) links.push_back(&w.Ball({0.1f * float(i + 1), 0, 0}));
    Body& top = *links[0];
    top.joint.kind = QV_JOINT_BALL;
    top.joint.childAnchor = {-0.1f, 0, 0};
    top.joint.parentAnchor = {0, 0, 0};
    top.o.jointToWorld = &top.joint;
    top.o.worldAnchor = {0, 0, 0};
    for (int i = 1; i < n; ++i) {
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
    return links;
}

// Runs one tick of the scene per iteration, building it again outside the timing every 250 ticks
// (a pile has settled long before then); tick(scene) advances it. The last scene is returned.
template <class Make, class Tick>
auto RunRestarting(benchmark::State& state, Make make, Tick tick)
{
    auto scene = make();
    int ticks = 0;
    for (auto _ : state) {
        if (ticks == 250) {
            state.PauseTiming();
            scene = make();
            ticks = 0;
            state.ResumeTiming();
        }
        tick(*scene);
        ++ticks;
    }
    return scene;
}

// The scenes on our side: 100 boxes dropped into a pile; a stack of 10 boxes, kept awake by waking
// it from the bottom every 20 ticks.
inline std::unique_ptr<World> MakePile100()
{
    auto w = std::make_unique<World>();
    for (int i = 0; i < 100; ++i) w->Box(PileSpot(i));
    return w;
}

inline qvV3 StackSpot(int i) { return {0.01f * float(i), 0.501f + 1.002f * float(i), 0}; }

inline void TickStack(World& w, int& tick)
{
    if (++tick % 20 == 0) qv_Phys_UpdateObjectPlacement(&w.bodies.front().o, w.head);
    w.Tick();
}

// Our side of the scenes that the reference benches run beside ODE or Bullet.
inline void BM_OursPile100(benchmark::State& state)
{
    RunRestarting(state, MakePile100, [](World& w) { w.Tick(); });
}

inline void BM_OursStack10(benchmark::State& state)
{
    World w;
    for (int i = 0; i < 10; ++i) w.Box(StackSpot(i));
    int tick = 0;
    for (auto _ : state) TickStack(w, tick);
}

inline void BM_OursChain50(benchmark::State& state)
{
    World w;
    Chain(w, 50);
    for (auto _ : state) w.Tick();
}

} // namespace benchWorld
