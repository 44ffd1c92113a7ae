// Ours beside ODE (double) in one run: the approaching box pairs through our pair call and
// through ODE's dCollide at each pair's trial pose, and our packed Cholesky factor beside
// dFactorCholesky on the same matrices (each copies its input every round).
#include "BenchPhysics.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <vector>

namespace {

using namespace benchPhysics;

// Times two pairs of cases, with all inputs built before the timed loops. In the box cases a
// counter steps through the pairs, and BoxAt has already turned each trial pose into an ODE geom.
// Both Cholesky cases start from MakeLcp(n), which the ODE one first unpacks to a full padded
// matrix. ODE must be initialised before a geom is made, so its cases open with a static Ode that
// lasts until exit.
struct Ode {
    Ode() { dInitODE2(0); }
    ~Ode() { dCloseODE(); }
};

// The pose keeps its axes as rows and ODE wants them as columns, so the copy transposes: R[4] is
// X.y and R[5] is Y.y. The geom belongs to no space, so the caller destroys it.
dGeomID BoxAt(const qvM34& m)
{
    dGeomID g = dCreateBox(nullptr, 1, 1, 1);
    dMatrix3 R;
    for (int i = 0; i < 3; ++i) {
        R[i * 4 + 0] = (&m.X.x)[i];
        R[i * 4 + 1] = (&m.Y.x)[i];
        R[i * 4 + 2] = (&m.Z.x)[i];
        R[i * 4 + 3] = 0;
    }
    dGeomSetRotation(g, R);
    dGeomSetPosition(g, m.P.x, m.P.y, m.P.z);
    return g;
}

void BM_OursBoxPair(benchmark::State& state)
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
BENCHMARK(BM_OursBoxPair);

void BM_OdeBoxPair(benchmark::State& state)
{
    static Ode ode;
    BoxPairs pairs;
    std::vector<dGeomID> geoms;
    for (auto& b : pairs.bodies) geoms.push_back(BoxAt(b->trial));
    dContactGeom contacts[4];
    size_t pair = 0;
    for (auto _ : state) {
        // Pair k is geoms 2k and 2k + 1, and the count wraps at 100: round 137 tests geoms 74 and
        // 75.
        benchmark::DoNotOptimize(dCollide(geoms[2 * (pair % 100)], geoms[2 * (pair % 100) + 1], 4, contacts, sizeof(dContactGeom)));
        ++pair;
    }
    for (dGeomID g : geoms) dGeomDestroy(g);
}
BENCHMARK(BM_OdeBoxPair);

void BM_OursCholesky(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Lcp p = MakeLcp(n);
    std::vector<float> f;
    for (auto _ : state) {
        // The factor overwrites its input, so each round needs a fresh copy.
        f = p.A;
        qv_Phys_CholeskyPacked(f.data(), n);
        benchmark::DoNotOptimize(f.data());
    }
}
BENCHMARK(BM_OursCholesky)->Arg(6)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_OdeCholesky(benchmark::State& state)
{
    static Ode ode;
    const int n = int(state.range(0));
    const Lcp p = MakeLcp(n);
    // ODE pads each row to a multiple of four: 6 becomes 8, while 64 and 256 stay.
    const int skip = dPAD(n);
    std::vector<dReal> full(size_t(n) * size_t(skip), 0.0), L;
    // Packed row i starts at i(i + 1)/2. For n = 6, entry (3, 1) is p.A[7] and goes to full[25]
    // and its mirror full[11].
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            full[size_t(i * skip + j)] = full[size_t(j * skip + i)] = p.A[size_t(i) * (i + 1) / 2 + j];
    for (auto _ : state) {
        L = full;
        benchmark::DoNotOptimize(dFactorCholesky(L.data(), n));
    }
}
BENCHMARK(BM_OdeCholesky)->Arg(6)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
