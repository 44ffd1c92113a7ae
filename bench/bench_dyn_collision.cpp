// Collision faces of scenery: box queries over 100,000 triangles through the collision octree
// and by the brute-force scan it replaces, ray queries against Bullet's triangle-mesh tree
// (test reference only) on the same triangles, a body's face-cache refill over a dense floor,
// and one face against one element of each kind.
#include "engine/dynamics/CollisionOctree.h"
#include "engine/dynamics/DynFaceCache.h"
#include "engine/dynamics/DynFaceForm.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"

#include <benchmark/benchmark.h>

#if defined(BRANNOC_BENCH_BULLET)
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

struct ListDeleter {
    void operator()(qvDynFaceList* l) const { qv_DynFaceList_Free(l); }
};

struct Triangle {
    qvV3 p[3];
};

// n random triangles of side up to 1 in a cube of 100 units.
const std::vector<Triangle>& Soup()
{
    static const std::vector<Triangle> soup = [] {
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> where(-50, 50), side(-0.5f, 0.5f);
        std::vector<Triangle> out(100000);
        for (Triangle& t : out) {
            const qvV3 c{where(rng), where(rng), where(rng)};
            for (qvV3& p : t.p) p = {c.x + side(rng), c.y + side(rng), c.z + side(rng)};
        }
        return out;
    }();
    return soup;
}

std::unique_ptr<qvDynFaceList, ListDeleter> SoupList()
{
    const std::vector<Triangle>& soup = Soup();
    std::unique_ptr<qvDynFaceList, ListDeleter> list(qv_DynFaceList_New(int(soup.size())));
    for (size_t i = 0; i < soup.size(); ++i) {
        const Triangle& t = soup[i];
        qv_DynFaceList_AddCorners(*list, int(i), nullptr, false, t.p[0], t.p[1], t.p[2], nullptr, nullptr, 0, 0);
    }
    return list;
}

QV::Model* Mesh(const Triangle* tris, int n)
{
    QV::Model* m = qv_Model_Create(n * 3, n);
    for (int f = 0; f < n; ++f)
        for (int k = 0; k < 3; ++k) {
            m->geometry->vertices[f * 3 + k].position = tris[f].p[k];
            m->geometry->faces[f].corner[k] = f * 3 + k;
        }
    qv_Model_UpdateVertexBuffers(m, QV_MODEL_COMPILE_ALL);
    return m;
}

QV::Lump* Carrying(QV::Model* model, QV::Lump* parent)
{
    QV::Lump* l = qv_Lump_New();
    qv_Lump_SetObject(l, model);
    model->Release();
    if (parent) qv_Lump_AttachLast(l, parent);
    return l;
}

// The soup as a scene: two models of 50,000 triangles (a leaf stream names at most 65,281 faces
// of one model) under a root carrying the octree.
struct SoupScene {
    QV::Lump* root = nullptr;
    qvCollisionOctree* octree = nullptr;
    SoupScene()
    {
        root = qv_Lump_New("soup");
        const std::vector<Triangle>& soup = Soup();
        Carrying(Mesh(soup.data(), 50000), root);
        Carrying(Mesh(soup.data() + 50000, 50000), root);
        octree = qv_CollisionOctree_Build(root);
        qv_CollisionOctree_Attach(root, octree);
    }
};
SoupScene& Scene()
{
    static SoupScene scene;
    return scene;
}

qvBox RandomBox(std::mt19937& rng)
{
    std::uniform_real_distribution<float> where(-48, 48);
    const qvV3 c{where(rng), where(rng), where(rng)};
    return qvBox{{c.x - 2, c.y - 2, c.z - 2}, {c.x + 2, c.y + 2, c.z + 2}};
}

// A box query of a 4-unit box at a random place over the 100,000 triangles, every face tested,
// the overlapping ones copied into an indirect list.
void BM_BoxQueryBruteForce(benchmark::State& state)
{
    const auto faces = SoupList();
    std::unique_ptr<qvDynFaceList, ListDeleter> found(qv_DynFaceList_NewIndirect(1024, 1024));
    std::mt19937 rng(5);
    int64_t hits = 0;
    for (auto _ : state) {
        const qvBox box = RandomBox(rng);
        qv_DynFaceList_FilterByBox(*faces, *found, &box, nullptr);
        hits += found->count;
    }
    state.counters["faces found"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BoxQueryBruteForce)->Unit(benchmark::kMicrosecond);

// The octree's shape: leaves, deepest level and stream words.
void Shape(const qvCollisionOctreeNode& n, int depth, double& leaves, double& words, double& deepest)
{
    deepest = std::max(deepest, double(depth));
    for (int i = 0; i < 8; ++i) {
        if (!n.child[i]) continue;
        if (n.leafMask >> i & 1) {
            leaves += 1;
            words += static_cast<const qvCollisionOctreeLeaf*>(n.child[i])->streamLength;
        } else {
            Shape(*static_cast<const qvCollisionOctreeNode*>(n.child[i]), depth + 1, leaves, words, deepest);
        }
    }
}

int CountFace(qvCollisionOctreeEntry&, int, void* user)
{
    ++*static_cast<int64_t*>(user);
    return 0;
}

// The same boxes through the octree of the same triangles: each face near the box tested once,
// the overlapping ones reported to a counting callback.
void BM_BoxQueryOctree(benchmark::State& state)
{
    qvCollisionOctree* octree = Scene().octree;
    std::mt19937 rng(5);
    int64_t hits = 0;
    for (auto _ : state) {
        const qvBox box = RandomBox(rng);
        qv_CollisionOctree_QueryBox(octree, box, nullptr, nullptr, nullptr, CountFace, nullptr, &hits, 0, 0);
    }
    state.counters["faces found"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
    double leaves = 0, words = 0, deepest = 0;
    Shape(*octree->root, 0, leaves, words, deepest);
    state.counters["leaves"] = leaves;
    state.counters["words a leaf"] = words / leaves;
    state.counters["depth"] = deepest;
}
BENCHMARK(BM_BoxQueryOctree)->Unit(benchmark::kMicrosecond);

// Rays of 40 units from random points inside the soup's cube in random directions.
struct Ray {
    qvV3 origin, delta;
};
const std::vector<Ray>& Rays()
{
    static const std::vector<Ray> rays = [] {
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> where(-45, 45), d(-1, 1);
        std::vector<Ray> out(1024);
        for (Ray& r : out) {
            r.origin = {where(rng), where(rng), where(rng)};
            qvV3 v{d(rng), d(rng), d(rng)};
            qv_V3_Normalise(v);
            r.delta = {v.x * 40, v.y * 40, v.z * 40};
        }
        return out;
    }();
    return rays;
}

// The nearest hit of a 40-unit segment through the octree, both sides of the faces.
void BM_RayOctree(benchmark::State& state)
{
    qvCollisionOctree* octree = Scene().octree;
    qvCollisionRayFilter filter;
    filter.flags = QV_RAY_FILTER_SIDEDNESS | QV_RAY_FILTER_DOUBLE_SIDED;
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const Ray& r = Rays()[i++ % Rays().size()];
        const qvCollisionRay ray{r.origin, r.delta, false};
        float distance = 1;
        hits += qv_CollisionOctree_QueryRay(octree, ray, &filter, true, false, &distance, nullptr, nullptr, nullptr);
    }
    state.counters["hit rate"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RayOctree)->Unit(benchmark::kMicrosecond);

#if defined(BRANNOC_BENCH_BULLET)
// The same segments through Bullet's quantised tree of the same triangles
// (btBvhTriangleMeshShape::performRaycast), the callback keeping the nearest hit; Bullet's
// double build, as installed.
struct NearestCallback : btTriangleCallback {
    const btVector3 from, to;
    btScalar nearest = 1;
    bool hit = false;
    NearestCallback(const btVector3& a, const btVector3& b) : from(a), to(b) {}
    void processTriangle(btVector3* t, int, int) override
    {
        const btVector3 d = to - from, e1 = t[1] - t[0], e2 = t[2] - t[0];
        const btVector3 p = d.cross(e2);
        const btScalar det = e1.dot(p);
        if (btFabs(det) < 1e-12) return;
        const btVector3 w = from - t[0];
        const btScalar u = w.dot(p) / det;
        if (u < 0 || u > 1) return;
        const btVector3 q = w.cross(e1);
        const btScalar v = d.dot(q) / det;
        if (v < 0 || u + v > 1) return;
        const btScalar f = e2.dot(q) / det;
        if (f > 0 && f < nearest) nearest = f, hit = true;
    }
};

void BM_RayBullet(benchmark::State& state)
{
    const std::vector<Triangle>& soup = Soup();
    std::vector<btScalar> vertices;
    std::vector<int> indices;
    for (const Triangle& t : soup)
        for (const qvV3& p : t.p) {
            indices.push_back(int(vertices.size() / 3));
            vertices.insert(vertices.end(), {p.x, p.y, p.z});
        }
    btTriangleIndexVertexArray mesh(int(soup.size()), indices.data(), 3 * int(sizeof(int)), int(vertices.size() / 3),
                                    vertices.data(), 3 * int(sizeof(btScalar)));
    btBvhTriangleMeshShape shape(&mesh, true);
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const Ray& r = Rays()[i++ % Rays().size()];
        const btVector3 from(r.origin.x, r.origin.y, r.origin.z);
        const btVector3 to(r.origin.x + r.delta.x, r.origin.y + r.delta.y, r.origin.z + r.delta.z);
        NearestCallback callback(from, to);
        shape.performRaycast(&callback, from, to);
        hits += callback.hit;
    }
    state.counters["hit rate"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RayBullet)->Unit(benchmark::kMicrosecond);
#endif

// A body's face cache collected again over a dense floor (100 x 100 cells of 3.8 cm, 20,000
// faces, with its octree): the body's 1 m box plus the margins covers about 2,000 faces. Each
// round the cache is marked not valid and updated at a slightly different place.
void BM_FaceCacheRefill(benchmark::State& state)
{
    static QV::Lump* floor = [] {
        std::vector<Triangle> tris;
        const float cell = 0.038f, start = -50 * cell;
        for (int i = 0; i < 100; ++i)
            for (int j = 0; j < 100; ++j) {
                const float x0 = start + i * cell, z0 = start + j * cell, x1 = x0 + cell, z1 = z0 + cell;
                tris.push_back({{{x0, 0, z0}, {x1, 0, z1}, {x1, 0, z0}}});
                tris.push_back({{{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}}});
            }
        QV::Lump* root = qv_Lump_New("floor");
        Carrying(Mesh(tris.data(), int(tris.size())), root);
        qv_CollisionOctree_Attach(root, qv_CollisionOctree_Build(root));
        return root;
    }();
    qvDynFaceCache* cache = qv_DynFaceCache_New(floor, 4096, 1024);
    const qvBox box{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    qvM34 m = qv_M34_Identity();
    int64_t faces = 0;
    int round = 0;
    for (auto _ : state) {
        m.P = {0.01f * float(round % 7), 0.4f, 0.01f * float(round % 5)};
        ++round;
        cache->valid = 0;
        bool rebuilt = false;
        const qvV3 motion{0.02f, -0.05f, 0};
        qv_DynFaceCache_Update(*cache, nullptr, box, m, &motion, 0, rebuilt);
        faces += cache->count;
    }
    state.counters["faces"] = benchmark::Counter(double(faces), benchmark::Counter::kAvgIterations);
    qv_DynFaceCache_Free(cache);
}
BENCHMARK(BM_FaceCacheRefill)->Unit(benchmark::kMicrosecond);

// A body's face cache brought up to date step after step as the body crosses a floor of 1 m
// cells (100 x 100, 20,000 faces, with its octree) at 2, 10 and 40 m/s, 0.04 s a step, heading
// 16, 64 or H degrees off the body's x axis (H drawn afresh for each measurement through
// BRANNOC_BENCH_HEADING, 37 without it): with the refill decided by the box where the step
// starts and the region reaching three steps ahead (swept 0, the test before the swept one), and
// by the box swept to where the step ends with the region reaching five steps past that end
// (swept 1, what the physics step asks now). Times one step's update, refills included; "refills" is the
// share of steps that collected again.
int FreshHeading()
{
    const char* text = std::getenv("BRANNOC_BENCH_HEADING");
    return text ? std::atoi(text) : 37;
}

void BM_FaceCacheFollow(benchmark::State& state)
{
    static QV::Lump* floor = [] {
        std::vector<Triangle> tris;
        const float cell = 1.0f, start = -50 * cell;
        for (int i = 0; i < 100; ++i)
            for (int j = 0; j < 100; ++j) {
                const float x0 = start + i * cell, z0 = start + j * cell, x1 = x0 + cell, z1 = z0 + cell;
                tris.push_back({{{x0, 0, z0}, {x1, 0, z1}, {x1, 0, z0}}});
                tris.push_back({{{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}}});
            }
        QV::Lump* root = qv_Lump_New("floor");
        Carrying(Mesh(tris.data(), int(tris.size())), root);
        qv_CollisionOctree_Attach(root, qv_CollisionOctree_Build(root));
        return root;
    }();
    const bool swept = state.range(0) != 0;
    const float speed = float(state.range(1));
    const float heading = float(state.range(2) >= 0 ? state.range(2) : FreshHeading()) * 3.14159265f / 180;
    qvDynFaceCache* cache = qv_DynFaceCache_New(floor, 4096, 1024);
    const qvBox box{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    const qvV3 direction{std::cos(heading), 0, std::sin(heading)};
    const qvV3 origin{-40 * direction.x, 0.45f, -40 * direction.z};
    qvM34 m = qv_M34_Identity();
    m.P = origin;
    const qvV3 v{speed * direction.x, 0, speed * direction.z};
    // The physics step's reach: three steps ahead of the box before the sweep; five past the
    // step's end (six from its start) with it.
    const float reach = swept ? 0.24f : 0.12f;
    const qvV3 motion{v.x * reach, 0, v.z * reach};
    int64_t refills = 0, steps = 0;
    for (auto _ : state) {
        qvM34 end = m;
        end.P = {m.P.x + v.x * 0.04f, m.P.y, m.P.z + v.z * 0.04f};
        bool rebuilt = false;
        qv_DynFaceCache_Update(*cache, nullptr, box, m, &motion, 0, rebuilt, swept ? &end : nullptr);
        refills += rebuilt;
        ++steps;
        m = end;
        if (m.P.x > 45 || m.P.z > 45) m.P = origin; // back to the start of the crossing
    }
    state.counters["refills"] = benchmark::Counter(double(refills) / double(std::max<int64_t>(steps, 1)));
    qv_DynFaceCache_Free(cache);
}
BENCHMARK(BM_FaceCacheFollow)
    ->ArgsProduct({{0, 1}, {2, 10, 40}, {16, 64, -1}})
    ->ArgNames({"swept", "speed", "heading"})
    ->Unit(benchmark::kMicrosecond);

// One face against one element: the face through the element's middle (the slowest answer
// for most kinds: every stage runs) and a face just beside it.
void BM_FaceAgainstElement(benchmark::State& state)
{
    const int kind = int(state.range(0));
    static const std::vector<qvV3> cube = [] {
        std::vector<qvV3> c;
        for (int i = 0; i < 8; ++i) c.push_back({(i & 1) ? 0.4f : -0.4f, (i & 2) ? 0.4f : -0.4f, (i & 4) ? 0.4f : -0.4f});
        return c;
    }();
    qvFormDesc d;
    d.kind = kind;
    d.box = qvBox{{-0.4f, -0.4f, -0.4f}, {0.4f, 0.4f, 0.4f}};
    d.radius = 0.4f;
    d.ends[0] = {0, 0, -0.3f};
    d.ends[1] = {0, 0, 0.3f};
    if (kind == QV_FORM_POLYHEDRON || kind == QV_FORM_ROUNDED_POLYHEDRON) {
        d.points = cube.data();
        d.pointCount = 8;
        if (kind == QV_FORM_ROUNDED_POLYHEDRON) d.radius = 0.05f;
    }
    qvForm* form = nullptr;
    if (qv_Form_Create(d, form) != 0) {
        state.SkipWithError("form");
        return;
    }
    qvDynFace face;
    face.p[0] = {0.2f, 0, -2};
    face.p[1] = {0.2f, 0, 2};
    face.p[2] = {3, 0, 0};
    qv_DynFace_SetPlane(face, false);
    qvM34 m;
    qv_M34_SetIdentity(m);
    bool any = false;
    for (auto _ : state) {
        m.P.y = (m.P.y == 0) ? 1.0f : 0.0f; // alternately through the element and beside it
        any ^= qv_DynFace_IntersectsForm(&m, face, *form);
        benchmark::DoNotOptimize(any);
    }
    qv_Form_Destroy(form);
}
BENCHMARK(BM_FaceAgainstElement)
    ->ArgName("kind")
    ->Arg(QV_FORM_ALIGNED_CUBOID)
    ->Arg(QV_FORM_POLYHEDRON)
    ->Arg(QV_FORM_SPHERE)
    ->Arg(QV_FORM_TICTAC)
    ->Arg(QV_FORM_ROUNDED_POLYHEDRON);

} // namespace

BENCHMARK_MAIN();
