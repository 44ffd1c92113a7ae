// The scene graph's hot paths against plain references: a world's preparation and a
// capture-order walk of 10,000 lumps against 10,000 matrix products over a sorted array; a full
// compile of a 20,000-face grid against meshoptimizer's remap and strip building; a ray cast
// into a 10,000-triangle model against a brute-force ray-triangle loop.
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/World.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>
#if BRANNOC_BENCH_MESHOPT
#include <meshoptimizer.h>
#endif

namespace {

// 10,000 lumps, six levels deep: a chain of five under the root, then fan-outs.
struct WalkScene {
    // Never destroyed here: the one WalkScene is a static that serves every run of its case.
    qvWorld* world = qv_World_Create("bench");
    // The lumps as qv_Lump_NextInTree visits them, starting at the root.
    std::vector<QV::Lump*> order;
    WalkScene()
    {
        std::vector<QV::Lump*> level{world->root};
        const int fan[6] = {10, 10, 10, 10, 1, 1};
        int made = 0;
        // Builds level by level until the cap: 10, 100 and 1,000 lumps fill three levels, and the
        // count reaches 10,000 after 8,890 of the fourth.
        for (int depth = 0; depth < 6 && made < 10000; ++depth) {
            std::vector<QV::Lump*> next;
            for (QV::Lump* parent : level)
                for (int i = 0; i < fan[depth] && made < 10000; ++i, ++made) {
                    QV::Lump* l = qv_Lump_New(nullptr);
                    // Varied rotations and a unit offset give every lump a real product to
                    // compute.
                    qv_M34_SetRotZ(float(made % 360), l->matrix);
                    l->matrix.P = {1, 0, 0};
                    qv_Lump_AttachLast(l, parent);
                    next.push_back(l);
                }
            level = next;
        }
        for (QV::Lump* l = world->root; l; l = qv_Lump_NextInTree(l, world->root)) order.push_back(l);
    }
};

void BM_WorldPrepareAndWalk(benchmark::State& state)
{
    static WalkScene scene;
    for (auto _ : state) {
        qv_World_Prepare(scene.world);
        // The stamp is read after the preparation and marks the whole walk, so it has to be taken
        // anew each round.
        const qvLumpPass pass{qv_World_PassStamp(), scene.world->root, false};
        for (QV::Lump* l = scene.world->root; l; l = qv_Lump_NextInTree(l, scene.world->root))
            qv_Lump_UpdateWorldMatrix(pass, l, pass.stamp);
        benchmark::DoNotOptimize(scene.order.back()->worldMatrix);
    }
    // Counted per lump, so the rate can be set against the per-entry rate of the array case.
    state.SetItemsProcessed(state.iterations() * int64_t(scene.order.size()));
}
BENCHMARK(BM_WorldPrepareAndWalk);

void BM_MatrixProductsSortedArray(benchmark::State& state)
{
    struct Entry {
        qvM34 local, world;
        int parent;
    };
    std::vector<Entry> entries(10000);
    for (size_t i = 0; i < entries.size(); ++i) {
        qv_M34_SetRotZ(float(i % 360), entries[i].local);
        entries[i].local.P = {1, 0, 0};
        // Ten children to a parent: entries 1 to 10 hang from 0, and entry 25 from 2. A parent's
        // index is always the lower one, so a single forward pass finds its world matrix ready.
        // Entry 0 is the root and has none.
        entries[i].parent = i ? int((i - 1) / 10) : -1;
    }
    for (auto _ : state) {
        entries[0].world = entries[0].local;
        for (size_t i = 1; i < entries.size(); ++i)
            qv_M34_MulInto(entries[i].local, entries[size_t(entries[i].parent)].world, entries[i].world);
        benchmark::DoNotOptimize(entries.back().world);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(entries.size()));
}
BENCHMARK(BM_MatrixProductsSortedArray);

// A grid of 100 x 100 quads: 20,000 faces over 10,201 shared vertices.
QV::Model* Grid(int n)
{
    // The caller owns the model and releases it. For n = 71 this asks for 5,184 vertices and
    // 10,082 faces.
    QV::Model* m = qv_Model_Create((n + 1) * (n + 1), 2 * n * n);
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) m->geometry->vertices[y * (n + 1) + x].position = {float(x), float(y), 0};
    int f = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Vertices run row by row, a being the quad's low corner and d the one opposite. For n
            // = 100, the quad at x = 2, y = 1 has a = 103, b = 104, c = 204 and d = 205.
            const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            const int tris[2][3] = {{a, b, c}, {b, d, c}}; // facing +z
            for (const auto& t : tris) {
                for (int k = 0; k < 3; ++k) {
                    m->geometry->faces[f].corner[k] = t[k];
                    // The uv comes from the position alone, so faces meeting at a vertex agree on
                    // it. With one smoothing group as well, the input has no seams that would
                    // split a vertex.
                    m->geometry->faces[f].uv[k][0] = m->geometry->vertices[t[k]].position.x / float(n);
                    m->geometry->faces[f].uv[k][1] = m->geometry->vertices[t[k]].position.y / float(n);
                }
                m->geometry->faces[f].smoothing = 1;
                ++f;
            }
        }
    return m;
}

void BM_CompileGrid(benchmark::State& state)
{
    QV::Model* m = Grid(100);
    int stripIndices = 0;
    for (auto _ : state) {
        qv_Model_UpdateVertexBuffers(m, QV_MODEL_COMPILE_ALL);
        // Reset each round, so the counter reports the indices of one compile and not a running
        // sum.
        stripIndices = 0;
        for (const qvModelGroup& g : m->prep->material_groups) stripIndices += g.tri_strip.count + g.tri_list.count;
    }
    state.counters["indices"] = stripIndices;
    m->Release();
}
BENCHMARK(BM_CompileGrid)->Unit(benchmark::kMillisecond);

#if BRANNOC_BENCH_MESHOPT
void BM_MeshoptRemapAndStripify(benchmark::State& state)
{
    QV::Model* m = Grid(100);
    // Eight floats without padding, which matters because the remap compares vertices byte by
    // byte.
    struct V {
        float p[3], n[3], uv[2];
    };
    // Faces are spread out to 60,000 separate corners, and finding the 10,201 shared vertices
    // again is part of the timed work.
    std::vector<V> corners;
    for (int f = 0; f < m->geometry->faceCount; ++f)
        for (int k = 0; k < 3; ++k) {
            const qvModelFace& face = m->geometry->faces[f];
            const qvV3& p = m->geometry->vertices[face.corner[k]].position;
            corners.push_back({{p.x, p.y, p.z}, {0, 0, 1}, {face.uv[k][0], face.uv[k][1]}});
        }
    size_t stripSize = 0;
    for (auto _ : state) {
        std::vector<unsigned int> remap(corners.size());
        // The null index buffer says the corners are unindexed, so the index count equals the
        // corner count.
        const size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, corners.size(), corners.data(),
                                                          corners.size(), sizeof(V));
        std::vector<unsigned int> indices(corners.size());
        meshopt_remapIndexBuffer(indices.data(), nullptr, corners.size(), remap.data());
        // Stripify needs room for the worst case; the length really used is what it returns.
        std::vector<unsigned int> strip(meshopt_stripifyBound(indices.size()));
        // ~0u is the restart index that parts the strips in the buffer, so the reported count
        // includes the restarts.
        stripSize = meshopt_stripify(strip.data(), indices.data(), indices.size(), unique, ~0u);
        benchmark::DoNotOptimize(strip.data());
    }
    state.counters["indices"] = double(stripSize);
    m->Release();
}
BENCHMARK(BM_MeshoptRemapAndStripify)->Unit(benchmark::kMillisecond);
#endif

void BM_RayCastModel(benchmark::State& state)
{
    QV::Model* m = Grid(71); // 10,082 triangles
    // Grid fills in only vertices and faces, so the bounds are set before the model is cast
    // against.
    qv_Model_SetBoundsFromGeometry(m);
    QV::Lump* lump = qv_Lump_CreateWithObject("grid", m);
    // Drops this function's own reference; from here the model is reached through the lump.
    m->Release();
    int i = 0;
    for (auto _ : state) {
        // Rays stay inside the grid and clear of edges: round 13 aims at (13.3, 21.6). As 0.3 +
        // 0.6 is below 1, each lands in the first triangle of its quad.
        const float x = float(i % 70) + 0.3f, y = float((i * 7) % 70) + 0.6f;
        ++i;
        // The direction carries the length: from z = 5 to z = -5, so the grid at z = 0 is met
        // halfway.
        qvLumpRay ray{{x, y, 5}, {0, 0, -10}, false};
        qvLumpRayHit hit;
        benchmark::DoNotOptimize(qv_Lump_IntersectRay(lump, ray, nullptr, hit));
    }
    qv_Lump_Destroy(lump);
}
BENCHMARK(BM_RayCastModel);

void BM_RayBruteForce(benchmark::State& state)
{
    QV::Model* m = Grid(71);
    const qvModelGeometry& g = *m->geometry;
    int i = 0;
    for (auto _ : state) {
        // The same rays as in BM_RayCastModel, so both cases look for the same hits.
        const qvV3 o{float(i % 70) + 0.3f, float((i * 7) % 70) + 0.6f, 5}, d{0, 0, -10};
        ++i;
        // Distances are fractions of d. Starting just above 1 lets a hit at the very end of the
        // ray count despite rounding.
        float best = 1.00001f;
        for (int f = 0; f < g.faceCount; ++f) {
            // Moeller-Trumbore, front faces only.
            const qvV3& a = g.vertices[g.faces[f].corner[0]].position;
            const qvV3& b = g.vertices[g.faces[f].corner[1]].position;
            const qvV3& c = g.vertices[g.faces[f].corner[2]].position;
            qvV3 e1, e2, p, t, q;
            qv_V3_Sub(b, a, e1);
            qv_V3_Sub(c, a, e2);
            qv_V3_Cross(d, e2, p);
            const float det = qv_V3_Dot(e1, p);
            // Positive only for a face turned against the ray. Back faces and nearly parallel ones
            // stop here, which also keeps the divisions below away from zero.
            if (det < 1e-7f) continue;
            qv_V3_Sub(o, a, t);
            const float u = qv_V3_Dot(t, p) / det;
            if (u < 0 || u > 1) continue;
            qv_V3_Cross(t, e1, q);
            const float v = qv_V3_Dot(d, q) / det;
            if (v < 0 || u + v > 1) continue;
            // For a ray at (0.3, 0.6) in its quad, det is 10, u is 0.3, v is 0.6 and s is 5 / 10 =
            // 0.5.
            const float s = qv_V3_Dot(e2, q) / det;
            if (s >= 0 && s < best) best = s;
        }
        benchmark::DoNotOptimize(best);
    }
    m->Release();
}
BENCHMARK(BM_RayBruteForce);

} // namespace

BENCHMARK_MAIN();
