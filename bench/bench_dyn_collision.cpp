// Collision faces of scenery: the brute-force box query over a large face list (the scan a
// collision octree must beat), and one face against one element of each kind.
#include "engine/dynamics/DynFaceForm.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

struct ListDeleter {
    void operator()(qvDynFaceList* l) const { qv_DynFaceList_Free(l); }
};

// n random triangles of side up to 1 in a cube of 100 units.
std::unique_ptr<qvDynFaceList, ListDeleter> RandomFaces(int n)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> where(-50, 50), side(-0.5f, 0.5f);
    std::unique_ptr<qvDynFaceList, ListDeleter> list(qv_DynFaceList_New(n));
    for (int i = 0; i < n; ++i) {
        const qvV3 c{where(rng), where(rng), where(rng)};
        auto corner = [&] { return qvV3{c.x + side(rng), c.y + side(rng), c.z + side(rng)}; };
        qv_DynFaceList_AddTriangle(*list, i, nullptr, false, corner(), corner(), corner(), nullptr, nullptr, 0, 0);
    }
    return list;
}

// A box query of a 4-unit box at a random place over 100,000 faces, every face tested, the
// overlapping ones copied into an indirect list.
void BM_BoxQueryBruteForce(benchmark::State& state)
{
    const auto faces = RandomFaces(100000);
    std::unique_ptr<qvDynFaceList, ListDeleter> found(qv_DynFaceList_NewIndirect(1024, 1024));
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> where(-48, 48);
    int64_t hits = 0;
    for (auto _ : state) {
        const qvV3 c{where(rng), where(rng), where(rng)};
        const qvBox box{{c.x - 2, c.y - 2, c.z - 2}, {c.x + 2, c.y + 2, c.z + 2}};
        qv_DynFaceList_FilterByBox(*faces, *found, &box, nullptr);
        hits += found->count;
    }
    state.counters["faces found"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BoxQueryBruteForce)->Unit(benchmark::kMicrosecond);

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
