// Physics collision and the constraint solver: box pairs through the pair call, a box and a
// sphere against a 2,000-face cache, the dense LCP solver from 16 to 512 rows, the packed
// Cholesky factor and hulls of 32 points. bench_physics_collision_ode and _bullet measure the
// reference engines beside ours.
#include "BenchPhysics.h"
#include "engine/physics/PhysWorldColl.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace benchPhysics;

// The index is never reduced in this loop, so wrapping past the last pair is left to First and
// Second.
void BM_PairBoxes(benchmark::State& state)
{
    BoxPairs pairs;
    qvPhysContact contacts[QV_PHYS_CONTACT_CAPACITY];
    const qvPhysCollisionContext context;
    size_t pair = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv_PhysObjectColl_Collide(pairs.First(pair).object, 0, pairs.Second(pair).object, contacts, context));
        ++pair;
    }
}
BENCHMARK(BM_PairBoxes);

void BM_WorldCache(benchmark::State& state)
{
    std::vector<qvDynFace> faces;
    std::mt19937 rng(2);
    for (int i = 0; i < 2000; ++i) {
        qvDynFace f;
        // The faces fill a grid 45 wide, one triangle per cell: face 0 lies at (-22, -22) and face
        // 1999 at x = 19 - 22 = -3, z = 44 - 22 = 22.
        const float x = float(i % 45) - 22, z = float(i / 45) - 22;
        f.p[0] = {x, Uniform(rng, -0.05f, 0.05f), z};
        f.p[1] = {x, Uniform(rng, -0.05f, 0.05f), z + 1};
        f.p[2] = {x + 1, Uniform(rng, -0.05f, 0.05f), z};
        // The edges run along +z and then +x, in that order, so the normal points to +y, towards
        // the bodies; swapping them would turn every face over.
        qv_V3_Cross(qvV3{f.p[1].x - f.p[0].x, f.p[1].y - f.p[0].y, f.p[1].z - f.p[0].z},
                    qvV3{f.p[2].x - f.p[0].x, f.p[2].y - f.p[0].y, f.p[2].z - f.p[0].z}, f.n);
        qv_V3_Normalise(f.n);
        // Taken after the normalisation, so that the offset is a true distance along the unit
        // normal.
        f.offset = qv_V3_Dot(f.n, f.p[0]);
        faces.push_back(f);
    }
    // The cache holds a raw pointer into faces, so it is built once the vector has stopped
    // growing.
    qvDynFaceCache cache{int(faces.size()), faces.data()};
    Body box(BoxDesc());
    qvFormDesc sd;
    sd.kind = QV_FORM_SPHERE;
    sd.radius = 0.5f;
    Body sphere(sd);
    for (Body* b : {&box, &sphere}) {
        b->object.faceCache = &cache;
        b->object.start.P = {0.3f, 0.7f, 0.2f};
        // Copying start first makes the trial pose differ in height alone. The sphere's lowest
        // point goes from 0.7 - 0.5 = 0.2 to 0.3 - 0.5 = -0.2, across faces that lie within 0.05
        // of height 0.
        b->trial = b->object.start;
        b->trial.P.y = 0.3f;
    }
    qvPhysContact contacts[QV_PHYS_CONTACT_CAPACITY];
    const qvPhysCollisionContext context;
    const bool useSphere = state.range(0) != 0;
    Body& body = useSphere ? sphere : box;
    for (auto _ : state) {
        // Cleared on each pass so that every call starts from the same value, whatever the one
        // before left there.
        body.object.touchingWorld = 0;
        benchmark::DoNotOptimize(qv_PhysWorldColl_Collide(body.object, 0, contacts, context));
    }
    state.SetLabel(useSphere ? "sphere" : "box");
}
BENCHMARK(BM_WorldCache)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SolveLCP(benchmark::State& state)
{
    const Lcp p = MakeLcp(int(state.range(0)));
    auto work = std::make_unique<qvLcpWorkspace>();
    std::vector<float> b = p.b, x = p.b;
    std::vector<uint8_t> inactive(256);
    int count = 0, result = 0;
    for (auto _ : state) {
        // The solver gets b writable, so it is refilled for each solve; this copy is part of the
        // measured time.
        b = p.b;
        result = qv_Phys_SolveLCP(p.A.data(), b.data(), x.data(), p.n, inactive.data(), count, p.m, p.blocks.data(),
                                  int(p.blocks.size()), nullptr, *work);
        benchmark::DoNotOptimize(x.data());
    }
    // Read after the loop, so both counters describe the last solve only.
    state.counters["iterations"] = work->iterations;
    state.counters["result"] = result;
}
BENCHMARK(BM_SolveLCP)->Arg(16)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);

void BM_CholeskyPacked(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Lcp p = MakeLcp(n);
    std::vector<float> f;
    for (auto _ : state) {
        // The factor is written over its input, so each pass needs a fresh copy, which is timed
        // too. The packed triangle has n(n+1)/2 entries: 21 for 6 rows, 32,896 for 256.
        f = p.A;
        qv_Phys_CholeskyPacked(f.data(), n);
        benchmark::DoNotOptimize(f.data());
    }
}
BENCHMARK(BM_CholeskyPacked)->Arg(6)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_Hull32(benchmark::State& state) { HullOf32(state); }
BENCHMARK(BM_Hull32)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
