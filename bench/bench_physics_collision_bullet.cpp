// Ours beside Bullet (its double build) in one run: the approaching box pairs through our pair
// call and through btBoxBoxDetector at each pair's trial pose, the dense LCP from 16 to 512 rows
// beside btSolveDantzigLCP (equality rows unbounded, the rest at least 0; its copy of A and b is
// made outside the timing, as it overwrites them), and hulls of 32 points beside
// btConvexHullComputer.
#include "BenchPhysics.h"

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/MLCPSolvers/btDantzigLCP.h>
#include <LinearMath/btConvexHullComputer.h>
#include <benchmark/benchmark.h>

#include <limits>
#include <vector>

namespace {

using namespace benchPhysics;

// btMatrix3x3 takes its elements row by row, so the axes X, Y and Z are spread over the rows to
// end up as columns; passing them one after another would give the transposed, inverse rotation.
btTransform Pose(const qvM34& m)
{
    return btTransform(btMatrix3x3(m.X.x, m.Y.x, m.Z.x, m.X.y, m.Y.y, m.Z.y, m.X.z, m.Y.z, m.Z.z), btVector3(m.P.x, m.P.y, m.P.z));
}

// Bullet reports contacts through this callback object. All three methods are pure virtual in the
// base, so the identifier setters must exist even though only the points are counted.
struct Count : btDiscreteCollisionDetectorInterface::Result {
    int points = 0;
    void setShapeIdentifiersA(int, int) override {}
    void setShapeIdentifiersB(int, int) override {}
    void addContactPoint(const btVector3&, const btVector3&, btScalar) override { ++points; }
};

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

void BM_BulletBoxPair(benchmark::State& state)
{
    BoxPairs pairs;
    // btBoxShape takes half extents, so this is a cube of side 1. One shape serves as both A and B
    // because the poses come with each query.
    btBoxShape box(btVector3(0.5, 0.5, 0.5));
    box.setMargin(0);
    btBoxBoxDetector detector(&box, &box);
    std::vector<btTransform> poses;
    // Converted ahead of the loop to keep Pose out of the timing. The bodies lie two per pair, so
    // pair 137 wraps to 37 and uses poses 74 and 75.
    for (auto& b : pairs.bodies) poses.push_back(Pose(b->trial));
    size_t pair = 0;
    for (auto _ : state) {
        btDiscreteCollisionDetectorInterface::ClosestPointInput in;
        in.m_transformA = poses[2 * (pair % 100)];
        in.m_transformB = poses[2 * (pair % 100) + 1];
        // A new counter for each query, otherwise the points of earlier pairs would add up.
        Count out;
        detector.getClosestPoints(in, out, nullptr);
        benchmark::DoNotOptimize(out.points);
        ++pair;
    }
}
BENCHMARK(BM_BulletBoxPair);

void BM_OursLCP(benchmark::State& state)
{
    const Lcp p = MakeLcp(int(state.range(0)));
    auto work = std::make_unique<qvLcpWorkspace>();
    std::vector<float> b = p.b, x = p.b;
    std::vector<uint8_t> inactive(256);
    int count = 0;
    for (auto _ : state) {
        // Restored for every solve because the solver may write to b; unlike the Bullet case, this
        // copy is timed.
        b = p.b;
        qv_Phys_SolveLCP(p.A.data(), b.data(), x.data(), p.n, inactive.data(), count, p.m, p.blocks.data(), int(p.blocks.size()), nullptr,
                         *work);
        benchmark::DoNotOptimize(x.data());
    }
    state.counters["iterations"] = work->iterations;
}
BENCHMARK(BM_OursLCP)->Arg(16)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);

void BM_BulletLCP(benchmark::State& state)
{
    const Lcp p = MakeLcp(int(state.range(0)));
    const int n = p.n;
    const size_t rows = size_t(n);
    std::vector<btScalar> full(rows * rows), A, b, x(rows), w(rows), lo(rows), hi(rows, std::numeric_limits<double>::infinity());
    // Unpacks the lower triangle, where row i starts at i(i+1)/2, into a full symmetric matrix:
    // element (3, 1) is read from 6 + 1 = 7 and written to both (3, 1) and (1, 3).
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) full[size_t(i * n + j)] = full[size_t(j * n + i)] = p.A[size_t(i) * (i + 1) / 2 + j];
    // The unbounded rows must come first, as the solver is told only their number, p.m.
    for (int i = 0; i < n; ++i) lo[size_t(i)] = i < p.m ? -std::numeric_limits<double>::infinity() : 0.0;
    // An index of -1 means that a row's limits do not depend on another row's solution, as
    // friction limits would.
    std::vector<int> findex(size_t(n), -1);
    // Kept outside the loop so that its buffers are reused from one solve to the next.
    btDantzigScratchMemory scratch;
    for (auto _ : state) {
        // Pausing and resuming have a cost of their own, which weighs most on the smallest
        // systems.
        state.PauseTiming();
        A = full;
        b.assign(p.b.begin(), p.b.end());
        state.ResumeTiming();
        benchmark::DoNotOptimize(btSolveDantzigLCP(n, A.data(), x.data(), b.data(), w.data(), p.m, lo.data(), hi.data(), findex.data(), scratch));
    }
}
BENCHMARK(BM_BulletLCP)->Arg(16)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);

void BM_OursHull32(benchmark::State& state) { HullOf32(state); }
BENCHMARK(BM_OursHull32)->Unit(benchmark::kMicrosecond);

void BM_BulletHull32(benchmark::State& state)
{
    const std::vector<std::vector<qvV3>> clouds = Clouds();
    std::vector<std::vector<double>> coords;
    for (const auto& c : clouds) {
        coords.emplace_back();
        // Flattened to x, y, z doubles before timing, to match the stride of three doubles given
        // to compute. Each cloud must hold at least the 32 points that the call reads.
        for (const qvV3& p : c) coords.back().insert(coords.back().end(), {p.x, p.y, p.z});
    }
    btConvexHullComputer hull;
    size_t i = 0;
    for (auto _ : state) {
        const std::vector<double>& c = coords[i++ % coords.size()];
        // The two zeros ask for no shrinking, so the plain hull of the points is built.
        benchmark::DoNotOptimize(hull.compute(c.data(), 3 * sizeof(double), 32, 0, 0));
    }
}
BENCHMARK(BM_BulletHull32)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
