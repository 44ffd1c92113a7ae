// Compiling models: render-vertex splitting by normals, groups by material and by index count,
// left-out faces, strips, which flags rebuild what, large tables, and the checksum.
#include "engine/scene/ModelCompile.h"

#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

uint32_t NormalsOnly(const QV::Material*) { return 0x04 | 0x80; }

struct NormalsOnlyMaterials {
    NormalsOnlyMaterials()
    {
        qvModelMaterialHooks hooks;
        hooks.vertexFormat = NormalsOnly;
        qv_Model_SetMaterialHooks(hooks);
    }
    ~NormalsOnlyMaterials() { qv_Model_SetMaterialHooks({}); }
};

QV::Material* Mat(uintptr_t n) { return reinterpret_cast<QV::Material*>(n); }

// A unit cube, 8 vertices and 12 outward faces; side s gets smoothing bit 1 << s.
QV::Model* Cube(bool oneGroup)
{
    QV::Model* m = qv_Model_Create(8, 12);
    for (int i = 0; i < 8; ++i) m->geometry->vertices[i].position = {float(i & 1), float((i >> 1) & 1), float(i >> 2)};
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int s = 0; s < 6; ++s)
        for (int t = 0; t < 2; ++t) {
            qvModelFace& f = m->geometry->faces[2 * s + t];
            const int* q = quads[s];
            const int c[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
            for (int k = 0; k < 3; ++k) f.corner[k] = c[t][k];
            f.smoothing = uint16_t(1u << s);
        }
    if (oneGroup) m->geometry->geometryFlags |= 0x1;
    return m;
}

// n separate triangles along x, face f with material materials(f).
QV::Model* Triangles(int n, QV::Material* (*material)(int))
{
    QV::Model* m = qv_Model_Create(3 * n, n);
    for (int f = 0; f < n; ++f) {
        const float x = float(2 * f);
        m->geometry->vertices[3 * f + 0].position = {x, 0, 0};
        m->geometry->vertices[3 * f + 1].position = {x, 1, 0};
        m->geometry->vertices[3 * f + 2].position = {x + 1, 0, 0};
        for (int k = 0; k < 3; ++k) m->geometry->faces[f].corner[k] = 3 * f + k;
        m->geometry->faces[f].material = material(f);
    }
    return m;
}

} // namespace

TEST(ModelCompile, CubeSplitsByNormals)
{
    NormalsOnlyMaterials materials;
    for (bool oneGroup : {false, true}) {
        QV::Model* m = Cube(oneGroup);
        ASSERT_EQ(qv_Model_UpdateVertexBuffers(m, QV_MODEL_COMPILE_ALL), 0);
        EXPECT_EQ(m->prep->vertexCount, oneGroup ? 8 : 24);
        EXPECT_EQ(m->prep->groupCount(), 1);
        EXPECT_EQ(m->prep->triangleCount(), 12);
        EXPECT_FLOAT_EQ(m->boxMin.x, -0.001f); // the box starts around vertex 0
        EXPECT_FLOAT_EQ(m->boxMax.x, 1.0f);
        // Every geometry vertex lists its render vertices.
        int listed = 0;
        for (int v = 0; v < 8; ++v) listed += m->geometry->vertices[v].renderVertexCount;
        EXPECT_EQ(listed, m->prep->vertexCount);
        m->Release();
    }
}

TEST(ModelCompile, GroupsByMaterialAndSize)
{
    struct Case {
        const char* what;
        int faces;
        QV::Material* (*material)(int);
        uint16_t leaveOut; // faceFlags of face 0
        int groups, triangles;
    } cases[] = {
        {"A B A: the two A faces share a group", 3, [](int f) { return Mat(f == 1 ? 2 : 1); }, 0, 2, 3},
        {"a left-out first face adds nothing", 3, [](int f) { return Mat(f == 0 ? 7 : 1); }, 0x1, 1, 2},
        {"16386 indices need two groups", 5462, [](int) { return Mat(1); }, 0, 2, 5462},
        {"16383 indices fit one", 5461, [](int) { return Mat(1); }, 0, 1, 5461},
        {"5000 materials", 5000, [](int f) { return Mat(uintptr_t(f + 1)); }, 0, 5000, 5000},
    };
    for (const Case& k : cases) {
        QV::Model* m = Triangles(k.faces, k.material);
        m->geometry->faces[0].faceFlags = k.leaveOut;
        ASSERT_EQ(qv_Model_UpdateVertexBuffers(m, QV_MODEL_COMPILE_ALL), 0) << k.what;
        EXPECT_EQ(m->prep->groupCount(), k.groups) << k.what;
        EXPECT_EQ(m->prep->triangleCount(), k.triangles) << k.what;
        if (k.leaveOut) {
            EXPECT_EQ(m->prep->material_groups[0].material, Mat(1)) << k.what;
            EXPECT_EQ(m->prep->vertexCount, 6) << k.what;
        }
        for (const qvModelGroup& g : m->prep->material_groups)
            EXPECT_LE(g.tri_list.count + g.tri_strip.count, 16383 + 2) << k.what;
        m->Release();
    }
}

TEST(ModelCompile, StripsAndLists)
{
    // An isolated triangle stays in the list.
    QV::Model* one = Triangles(1, [](int) { return Mat(1); });
    ASSERT_EQ(qv_Model_UpdateVertexBuffers(one, QV_MODEL_COMPILE_ALL), 0);
    EXPECT_EQ(one->prep->material_groups[0].tri_strip.count, 0);
    EXPECT_EQ(one->prep->material_groups[0].tri_list.count, 3);
    one->Release();

    // 4100 separate quads: more strips than a fixed table of 4096 would hold.
    const int quads = 4100;
    QV::Model* m = qv_Model_Create(4 * quads, 2 * quads);
    for (int q = 0; q < quads; ++q) {
        const float x = float(3 * q);
        const qvV3 p[4] = {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}};
        for (int i = 0; i < 4; ++i) m->geometry->vertices[4 * q + i].position = p[i];
        const int f[2][3] = {{0, 2, 1}, {0, 3, 2}};
        for (int t = 0; t < 2; ++t)
            for (int k = 0; k < 3; ++k) m->geometry->faces[2 * q + t].corner[k] = 4 * q + f[t][k];
    }
    ASSERT_EQ(qv_Model_UpdateVertexBuffers(m, QV_MODEL_COMPILE_ALL), 0);
    int stripIndices = 0, listIndices = 0;
    for (const qvModelGroup& g : m->prep->material_groups) {
        stripIndices += g.tri_strip.count;
        listIndices += g.tri_list.count;
    }
    EXPECT_EQ(m->prep->groupCount(), 2);
    EXPECT_EQ(listIndices, 6); // the group cut at 16383 indices leaves one quad's halves apart
    EXPECT_GT(stripIndices, 0);

    // Unstripping gives back every triangle with its winding.
    std::vector<std::array<int, 3>> before;
    for (const qvModelTriangle& t : m->prep->triangles) before.push_back({t.v[0], t.v[1], t.v[2]});
    ASSERT_EQ(qv_Model_UnstripGroups(m), 0);
    int triangles = 0;
    for (const qvModelGroup& g : m->prep->material_groups) {
        EXPECT_EQ(g.tri_strip.count, 0);
        triangles += g.tri_list.count / 3;
        for (int i = 0; i + 2 < g.tri_list.count; i += 3) {
            const int a = g.tri_list.indices[size_t(i)] + g.tri_list.firstVertex;
            const int b = g.tri_list.indices[size_t(i) + 1] + g.tri_list.firstVertex;
            const int c = g.tri_list.indices[size_t(i) + 2] + g.tri_list.firstVertex;
            bool found = false;
            for (const auto& t : before)
                for (int r = 0; r < 3; ++r)
                    found |= t[size_t(r)] == a && t[size_t((r + 1) % 3)] == b && t[size_t((r + 2) % 3)] == c;
            EXPECT_TRUE(found) << a << " " << b << " " << c;
        }
    }
    EXPECT_EQ(triangles, 2 * quads);
    m->Release();
}

TEST(ModelCompile, FlagsRebuildWhatTheyName)
{
    QV::Model* m = Cube(false);
    ASSERT_EQ(qv_Model_UpdateVertexBuffers(m, 0x20), 0); // no compiled form yet: a full build
    ASSERT_NE(m->prep, nullptr);
    qvModelData* prep = m->prep;
    const uint32_t sum = qv_Model_Checksum(m, true, true);
    EXPECT_EQ(qv_Model_Checksum(m, true, true), sum); // stable

    m->geometry->vertices[7].position = {2, 2, 2};
    ASSERT_EQ(qv_Model_UpdateVertexBuffers(m, 0x20), 0);
    EXPECT_EQ(m->prep, prep);
    EXPECT_FLOAT_EQ(m->boxMax.x, 2.0f);
    EXPECT_EQ(qv_Model_Checksum(m, true, true), sum); // the render vertices did not move

    ASSERT_EQ(qv_Model_UpdateVertexBuffers(m, 0x02), 0);
    EXPECT_EQ(m->prep, prep);
    EXPECT_NE(qv_Model_Checksum(m, true, true), sum);
    EXPECT_EQ(qv_Model_Checksum(m, false, false) == qv_Model_Checksum(m, false, true), false);

    ASSERT_EQ(qv_Model_UpdateVertexBuffers(m, 0x01), 0);
    EXPECT_NE(m->prep, nullptr);

    QV::Model* bare = qv_Model_Create(0, 0);
    EXPECT_EQ(qv_Model_UpdateVertexBuffers(bare, QV_MODEL_COMPILE_ALL), 30);
    bare->Release();
    m->Release();
}

namespace {

// Every byte the compile writes, folded into one FNV-1a word: face planes and corner normals,
// bounds, streams, groups and their runs, triangles, face order and the render-vertex lists.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
    }
    template <class T>
    void Value(const T& v) { Bytes(&v, sizeof v); }
    template <class T>
    void Vector(const std::vector<T>& v)
    {
        Value(v.size());
        if (!v.empty()) Bytes(v.data(), v.size() * sizeof(T));
    }
};

uint64_t DigestOf(QV::Model* m)
{
    Digest d;
    const qvModelGeometry& g = *m->geometry;
    for (int f = 0; f < g.faceCount; ++f) {
        const qvModelFace& face = g.faces[f];
        d.Value(face.cornerNormal);
        d.Value(face.normal);
        d.Value(face.planeD);
        d.Value(face.degenerate);
        d.Value(g.faceOrder[f]);
        d.Value(g.faceOfTriangle[f]);
    }
    d.Value(m->boxMin);
    d.Value(m->boxMax);
    d.Value(m->centre);
    d.Value(m->radius);
    d.Value(m->flags);
    const qvModelData& p = *m->prep;
    d.Value(p.vertexCount);
    d.Value(p.vertexFormat);
    d.Value(p.memoryBytes - int32_t(sizeof(qvModelData))); // the streams' and runs' bytes, not the record's own size
    for (int s = 0; s < 3; ++s) {
        d.Vector(p.positions[s]);
        d.Vector(p.normals[s]);
        d.Vector(p.colours[s]);
        d.Vector(p.texCoords[s]);
    }
    for (const qvModelGroup& grp : p.material_groups) {
        d.Value(reinterpret_cast<uintptr_t>(grp.material));
        d.Value(grp.radius);
        d.Value(grp.centre);
        d.Value(grp.boxMin);
        d.Value(grp.boxMax);
        for (const qvIndexRun* run : {&grp.tri_strip, &grp.tri_list}) {
            d.Value(run->count);
            d.Value(run->vertexCount);
            d.Value(run->firstVertex);
            d.Vector(run->indices);
        }
    }
    for (const qvModelTriangle& t : p.triangles) {
        d.Value(t.v);
        d.Value(t.group);
        d.Value(t.faceFlags);
    }
    for (int v = 0; v < g.vertexCount; ++v) {
        d.Value(g.vertices[v].renderVertexCount);
        for (int r = 0; r < g.vertices[v].renderVertexCount; ++r) d.Value(g.vertices[v].renderVertices[r]);
    }
    d.Value(qv_Model_Checksum(m, true, true));
    d.Value(qv_Model_Checksum(m, true, false));
    return d.h;
}

uint32_t RichFormat(const QV::Material* m)
{
    // Normals, one or two texture sets, colours; material 3 asks for a tangent frame.
    const uintptr_t n = reinterpret_cast<uintptr_t>(m);
    return 0x04 | (n == 3 ? 0x180u : 0x80u) | 0x800 | ((n == 2 ? 2u : 1u) << 13);
}

struct RichMaterials {
    RichMaterials()
    {
        qvModelMaterialHooks hooks;
        hooks.vertexFormat = RichFormat;
        qv_Model_SetMaterialHooks(hooks);
    }
    ~RichMaterials() { qv_Model_SetMaterialHooks({}); }
};

// A small deterministic generator so the meshes are the same on every run.
struct Lcg {
    uint32_t s;
    uint32_t Next() { return s = s * 1664525u + 1013904223u; }
    float Unit() { return float(Next() >> 8) / 16777216.0f; }
};

// An n x n quad grid bent into a wave. jitter moves vertices by up to that much (some copies of
// a vertex by less than the welding tolerance), materials > 1 gives faces materials in stripes
// out of order, smoothing groups vary by region, and a few faces are left out, degenerate or
// reach past the vertex table.
QV::Model* Mesh(int n, float jitter, int materials, uint32_t seed, bool awkward)
{
    Lcg rng{seed};
    const int side = n + 1;
    const int extra = awkward ? side : 0; // near-copies of the first row
    QV::Model* m = qv_Model_Create(side * side + extra, 2 * n * n);
    qvModelGeometry& g = *m->geometry;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            const float j = jitter * (rng.Unit() - 0.5f);
            g.vertices[y * side + x].position = {float(x) + j, float(y) - j, std::sin(float(x) * 0.3f) * float(y % 3)};
        }
    for (int i = 0; i < extra; ++i) {
        const qvV3 p = g.vertices[i].position;
        g.vertices[side * side + i].position = {p.x + 0.00004f * float(i % 3), p.y, p.z - (i % 2 ? 0.0f : -0.0f)};
    }
    int f = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int a = y * side + x, b = a + 1;
            const int c = a + side, d = c + 1;
            if (awkward && y == 0) {
                a += side * side;
                b = x + 1 < side ? b + side * side : b;
            }
            const int tris[2][3] = {{a, b, c}, {b, d, c}};
            for (const auto& t : tris) {
                qvModelFace& face = g.faces[f];
                for (int k = 0; k < 3; ++k) {
                    face.corner[k] = t[k];
                    face.uv[k][0] = float(t[k] % side) / float(n);
                    face.uv[k][1] = float(t[k] / side) / float(n);
                    face.uv[k][2] = float((x + y) % 2);
                    face.uv[k][3] = float(k);
                    face.colour[k] = 0xFF000000u | uint32_t((x * 7 + k) % 3);
                }
                face.smoothing = uint16_t(1u << ((x / 5 + y / 7) % 3)) | uint16_t(x % 4 == 0 ? 8 : 0);
                if (materials > 1) face.material = Mat(uintptr_t(1 + (x / 3 + y) % materials));
                if (awkward) {
                    const uint32_t r = rng.Next() % 97;
                    if (r == 0) face.faceFlags = 1;
                    if (r == 1) face.corner[2] = face.corner[0];
                    if (r == 2) face.corner[1] = g.vertexCount + 5;
                    if (r == 3) face.corner[0] = -1;
                }
                ++f;
            }
        }
    return m;
}

} // namespace

// The compile's whole output for several meshes, pinned (with meshoptimizer 0.18's orders): a
// faster compile must give the same bytes. Covers one smoothing group and many, jitter below and above the welding tolerance,
// several materials out of order, groups split at the index limit, tangent frames, left-out
// and broken faces.
TEST(ModelCompile, OutputIsPinned)
{
    RichMaterials materials;
    struct Case {
        int n;
        float jitter;
        int materials;
        uint32_t seed;
        bool awkward, oneGroup;
        uint64_t digest;
    } cases[] = {
        {100, 0, 1, 1, false, false, 0x01ba55814c55ddcdull},
        {100, 0, 1, 1, false, true, 0x705a64d90e750b5bull},
        {40, 0.00015f, 3, 7, true, false, 0x109ee70af260e858ull},
        {40, 0.00015f, 3, 7, true, true, 0x13e7e225bdbb3ce3ull},
        {95, 0.002f, 2, 11, true, false, 0xd6e73f8a49c05a20ull},
        {30, 0, 3, 5, false, false, 0x042f18aea66e8bd3ull},
    };
    for (const Case& c : cases) {
        QV::Model* m = Mesh(c.n, c.jitter, c.materials, c.seed, c.awkward);
        if (c.oneGroup) m->geometry->geometryFlags |= 0x1;
        ASSERT_EQ(qv_Model_UpdateVertexBuffers(m, QV_MODEL_COMPILE_ALL), 0);
        const uint64_t first = DigestOf(m);
        EXPECT_EQ(first, c.digest) << "n " << c.n << " seed " << c.seed << std::hex << " got 0x" << first;
        m->Release();
    }
}

// Corner sums that cancel keep each face's own normal; positions that are not numbers take the
// per-corner form and still compile.
TEST(ModelCompile, CancellingAndNotANumberCorners)
{
    NormalsOnlyMaterials materials;
    QV::Model* m = qv_Model_Create(4, 3);
    const qvV3 p[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
    for (int i = 0; i < 4; ++i) m->geometry->vertices[i].position = p[i];
    const int faces[3][3] = {{0, 1, 2}, {0, 2, 1}, {3, 3, 3}};
    for (int f = 0; f < 3; ++f)
        for (int k = 0; k < 3; ++k) m->geometry->faces[f].corner[k] = faces[f][k];
    for (int f = 0; f < 3; ++f) m->geometry->faces[f].smoothing = 1;
    ASSERT_EQ(qv_Model_UpdateVertexBuffers(m, QV_MODEL_COMPILE_ALL), 0);
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(m->geometry->faces[f].cornerNormal[k].z, f == 0 ? 1.0f : -1.0f);
    m->geometry->vertices[3].position.x = std::nanf("");
    EXPECT_EQ(qv_Model_UpdateVertexBuffers(m, QV_MODEL_COMPILE_ALL), 0);
    for (int f = 0; f < 2; ++f) EXPECT_FLOAT_EQ(m->geometry->faces[f].cornerNormal[0].z, f == 0 ? 1.0f : -1.0f);
    m->Release();
}
