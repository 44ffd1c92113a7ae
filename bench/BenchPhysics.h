// Set-ups shared by the physics benchmarks (ours alone, and ours beside ODE and Bullet): bodies
// of one form, approaching box pairs, planted LCPs in the solver's packed layout, point clouds.
#pragma once

#include "engine/maths/ConvexHull.h"
#include "engine/physics/PhysLCP.h"
#include "engine/physics/PhysObjectColl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace benchPhysics {

inline float Uniform(std::mt19937& rng, float lo, float hi) { return lo + (hi - lo) * float(rng() / 4294967296.0); }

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

inline qvFormDesc BoxDesc()
{
    qvFormDesc d;
    d.kind = QV_FORM_ALIGNED_CUBOID;
    d.box = qvBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    return d;
}

// 100 approaching box pairs: a fixed box at the origin and a turned one falling onto it.
struct BoxPairs {
    std::vector<std::unique_ptr<Body>> bodies;
    BoxPairs()
    {
        std::mt19937 rng(1);
        for (int i = 0; i < 200; ++i) {
            bodies.push_back(std::make_unique<Body>(BoxDesc()));
            Body& b = *bodies.back();
            if (i % 2 == 1) {
                qv_M34_SetAxisAngle(qvV3{Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1)}, Uniform(rng, 0, 360),
                                    b.object.start);
                b.object.start.P = qvV3{Uniform(rng, -0.3f, 0.3f), 1.6f, Uniform(rng, -0.3f, 0.3f)};
                b.trial = b.object.start;
                b.trial.P.y = 0.9f;
            }
        }
    }
    Body& First(size_t pair) { return *bodies[2 * (pair % 100)]; }
    Body& Second(size_t pair) { return *bodies[2 * (pair % 100) + 1]; }
};

// A = G G^T / c + 0.5 I with equality blocks of 6 on their own columns; a quarter of the rows
// equality rows (at least enough to leave 256 unilateral rows), a tenth of those active.
struct Lcp {
    int n, m;
    std::vector<float> A, b;
    std::vector<std::vector<float>> factors;
    std::vector<qvLcpBlock> blocks;
};

inline Lcp MakeLcp(int n)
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

// 1,000 clouds of 32 points in a cube.
inline std::vector<std::vector<qvV3>> Clouds()
{
    std::mt19937 rng(3);
    std::vector<std::vector<qvV3>> clouds(1000);
    for (auto& c : clouds)
        for (int i = 0; i < 32; ++i) c.push_back(qvV3{Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1)});
    return clouds;
}

// Our hull of 32 points, one cloud of Clouds() a pass: the body every hull benchmark times.
inline void HullOf32(benchmark::State& state)
{
    const std::vector<std::vector<qvV3>> clouds = Clouds();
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

} // namespace benchPhysics
