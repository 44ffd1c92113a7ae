// Physics collision and the constraint solver: box pairs through the pair call, a box and a
// sphere against a 2,000-face cache, the dense LCP solver from 16 to 512 rows, the packed
// Cholesky factor and hulls of 32 points. Figures for the reference engines are not measured here.
#include "engine/maths/ConvexHull.h"
#include "engine/physics/PhysLCP.h"
#include "engine/physics/PhysObjectColl.h"
#include "engine/physics/PhysWorldColl.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

float Uniform(std::mt19937& rng, float lo, float hi) { return lo + (hi - lo) * float(rng() / 4294967296.0); }

struct Body {
    qvShape shape;
    qvPhysicsObject object;
    qvM34 trial;
    explicit Body(const qvFormDesc& d)
    {
        qvForm* f = nullptr;
        qv_Form_Create(d, f);
        shape.AddForm(f);
        object.shape = &shape;
        object.mass = object.inverseMass = 1;
        qv_M34_SetIdentity(object.start);
        trial = object.start;
        object.trial = &trial;
    }
    ~Body() { shape.Clear(); }
};

qvFormDesc BoxDesc()
{
    qvFormDesc d;
    d.kind = QV_FORM_ALIGNED_CUBOID;
    d.box = qvBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    return d;
}

void BM_PairBoxes(benchmark::State& state)
{
    std::mt19937 rng(1);
    std::vector<std::unique_ptr<Body>> bodies;
    for (int i = 0; i < 200; ++i) {
        bodies.push_back(std::make_unique<Body>(BoxDesc()));
        Body& b = *bodies.back();
        if (i % 2 == 1) {
            qv_M34_SetAxisAngle(qvV3{Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1)}, Uniform(rng, 0, 360), b.object.start);
            b.object.start.P = qvV3{Uniform(rng, -0.3f, 0.3f), 1.6f, Uniform(rng, -0.3f, 0.3f)};
            b.trial = b.object.start;
            b.trial.P.y = 0.9f;
        }
    }
    qvPhysContact contacts[QV_PHYS_CONTACT_CAPACITY];
    const qvPhysCollisionContext context;
    size_t pair = 0;
    for (auto _ : state) {
        Body& a = *bodies[2 * (pair % 100)];
        Body& b = *bodies[2 * (pair % 100) + 1];
        benchmark::DoNotOptimize(qv_PhysObjectColl_Collide(a.object, 0, b.object, contacts, context));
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
        const float x = float(i % 45) - 22, z = float(i / 45) - 22;
        f.p[0] = {x, Uniform(rng, -0.05f, 0.05f), z};
        f.p[1] = {x, Uniform(rng, -0.05f, 0.05f), z + 1};
        f.p[2] = {x + 1, Uniform(rng, -0.05f, 0.05f), z};
        qv_V3_Cross(qvV3{f.p[1].x - f.p[0].x, f.p[1].y - f.p[0].y, f.p[1].z - f.p[0].z},
                    qvV3{f.p[2].x - f.p[0].x, f.p[2].y - f.p[0].y, f.p[2].z - f.p[0].z}, f.n);
        qv_V3_Normalise(f.n);
        f.offset = qv_V3_Dot(f.n, f.p[0]);
        faces.push_back(f);
    }
    qvDynFaceCache cache{int(faces.size()), faces.data()};
    Body box(BoxDesc());
    qvFormDesc sd;
    sd.kind = QV_FORM_SPHERE;
    sd.radius = 0.5f;
    Body sphere(sd);
    for (Body* b : {&box, &sphere}) {
        b->object.faceCache = &cache;
        b->object.start.P = {0.3f, 0.7f, 0.2f};
        b->trial = b->object.start;
        b->trial.P.y = 0.3f;
    }
    qvPhysContact contacts[QV_PHYS_CONTACT_CAPACITY];
    const qvPhysCollisionContext context;
    const bool useSphere = state.range(0) != 0;
    Body& body = useSphere ? sphere : box;
    for (auto _ : state) {
        body.object.touchingWorld = 0;
        benchmark::DoNotOptimize(qv_PhysWorldColl_Collide(body.object, 0, contacts, context));
    }
    state.SetLabel(useSphere ? "sphere" : "box");
}
BENCHMARK(BM_WorldCache)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A = G G^T / c + 0.5 I with equality blocks of 6 on their own columns; a quarter of the rows
// equality rows (at least enough to leave 256 unilateral rows), a tenth of those active.
struct Lcp {
    int n, m;
    std::vector<float> A, b;
    std::vector<std::vector<float>> factors;
    std::vector<qvLcpBlock> blocks;
};

Lcp MakeLcp(int n)
{
    std::mt19937 rng(static_cast<uint32_t>(n));
    Lcp p;
    p.n = n;
    p.m = std::max(n / 4, n - QV_LCP_MAX_UNILATERAL); // the solver takes at most 256 unilateral rows
    const int cols = n + 8;
    std::vector<float> G(size_t(n) * cols, 0);
    for (int r = 0; r < p.m; ++r) {
        const int block = r / 6;
        for (int c = block * 6; c < std::min(p.m, block * 6 + 6); ++c) G[size_t(r) * cols + c] = Uniform(rng, -1, 1);
    }
    for (int r = p.m; r < n; ++r)
        for (int c = 0; c < cols; ++c) G[size_t(r) * cols + c] = Uniform(rng, -1, 1) * (c < p.m ? 0.3f : 1.0f);
    p.A.resize(size_t(n) * (n + 1) / 2);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = 0;
            for (int c = 0; c < cols; ++c) s += double(G[size_t(i) * cols + c]) * G[size_t(j) * cols + c];
            p.A[size_t(i) * (i + 1) / 2 + j] = float(s / cols + (i == j ? 0.5 : 0));
        }
    p.b.resize(size_t(n));
    for (int i = 0; i < n; ++i) p.b[size_t(i)] = i < p.m ? Uniform(rng, -1, 1) : ((i % 10 == 0) ? 1.0f : -0.2f);
    for (int start = 0; start < p.m; start += 6) {
        const int s = std::min(6, p.m - start);
        std::vector<float> f(size_t(s) * (s + 1) / 2);
        for (int i = 0; i < s; ++i)
            for (int j = 0; j <= i; ++j) f[size_t(i) * (i + 1) / 2 + j] = p.A[size_t(start + i) * (start + i + 1) / 2 + start + j];
        qv_Phys_CholeskyPacked(f.data(), s);
        p.factors.push_back(std::move(f));
    }
    for (size_t i = 0; i < p.factors.size(); ++i)
        p.blocks.push_back(qvLcpBlock{std::min(6, p.m - int(i) * 6), p.factors[i].data()});
    return p;
}

void BM_SolveLCP(benchmark::State& state)
{
    const Lcp p = MakeLcp(int(state.range(0)));
    auto work = std::make_unique<qvLcpWorkspace>();
    std::vector<float> b = p.b, x = p.b;
    std::vector<uint8_t> inactive(256);
    int count = 0, result = 0;
    for (auto _ : state) {
        b = p.b;
        result = qv_Phys_SolveLCP(p.A.data(), b.data(), x.data(), p.n, inactive.data(), count, p.m, p.blocks.data(),
                                  int(p.blocks.size()), nullptr, *work);
        benchmark::DoNotOptimize(x.data());
    }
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
        f = p.A;
        qv_Phys_CholeskyPacked(f.data(), n);
        benchmark::DoNotOptimize(f.data());
    }
}
BENCHMARK(BM_CholeskyPacked)->Arg(6)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_Hull32(benchmark::State& state)
{
    std::mt19937 rng(3);
    std::vector<std::vector<qvV3>> clouds(1000);
    for (auto& c : clouds)
        for (int i = 0; i < 32; ++i) c.push_back(qvV3{Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1)});
    std::vector<qvV3> v(32);
    std::vector<qvHullEdge> e(size_t(qv_Form_EdgeCapacity(32)));
    std::vector<qvPlane> pl(size_t(qv_Form_PlaneCapacity(32)));
    std::vector<qvHullEdgeFaces> ef(e.size());
    size_t i = 0;
    for (auto _ : state) {
        v = clouds[i++ % clouds.size()];
        qvHull h;
        h.vertexCount = 32;
        h.vertices = v.data();
        h.edges = e.data();
        h.planes = pl.data();
        h.vertexCapacity = 32;
        h.edgeCapacity = int(e.size());
        h.planeCapacity = int(pl.size());
        benchmark::DoNotOptimize(qv_ConvexHull_Build(h, ef.data()));
    }
}
BENCHMARK(BM_Hull32)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
