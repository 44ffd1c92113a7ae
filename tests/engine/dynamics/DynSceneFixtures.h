// Scenes for the collision-data tests: compiled models made from triangle lists (a random
// triangle soup, a floor of square cells), lump trees carrying them, and brute-force references
// over every face of a tree.
#pragma once

#include "engine/dynamics/CollisionOctree.h"
#include "engine/dynamics/DynFaceCache.h"
#include "engine/scene/Lump.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/scene/ModelData.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

struct Tri {
    qvV3 a, b, c;
    QV::Material* material = nullptr;
    uint16_t faceFlags = 0;
};

// A compiled model of the triangles, its render mesh in the triangles' order.
inline QV::Model* MakeMesh(const std::vector<Tri>& tris)
{
    const int n = int(tris.size());
    QV::Model* m = qv_Model_Create(n * 3, n);
    for (int f = 0; f < n; ++f) {
        const qvV3 p[3] = {tris[size_t(f)].a, tris[size_t(f)].b, tris[size_t(f)].c};
        for (int k = 0; k < 3; ++k) {
            m->geometry->vertices[f * 3 + k].position = p[k];
            m->geometry->faces[f].corner[k] = f * 3 + k;
        }
        m->geometry->faces[f].material = tris[size_t(f)].material;
        m->geometry->faces[f].faceFlags = tris[size_t(f)].faceFlags;
    }
    EXPECT_EQ(qv_Model_UpdateVertexBuffers(m, QV_MODEL_COMPILE_ALL), 0);
    return m;
}

// n random triangles of edge up to size inside the cube [-extent, extent]^3.
inline std::vector<Tri> RandomTriangles(int n, float extent, float size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> at(-extent, extent), d(-size, size);
    std::vector<Tri> out;
    while (int(out.size()) < n) {
        const qvV3 a{at(rng), at(rng), at(rng)};
        Tri t{a, {a.x + d(rng), a.y + d(rng), a.z + d(rng)}, {a.x + d(rng), a.y + d(rng), a.z + d(rng)}};
        qvV3 e1, e2, c;
        qv_V3_Sub(t.b, t.a, e1);
        qv_V3_Sub(t.c, t.a, e2);
        qv_V3_Cross(e1, e2, c);
        if (qv_V3_LengthSq(c) > 1e-3f * size * size) out.push_back(t);
    }
    return out;
}

// A floor at height y of cells x cells squares of the given size, centred on the origin, facing +y.
inline std::vector<Tri> FloorTriangles(int cells, float cell, float y)
{
    std::vector<Tri> out;
    const float start = -0.5f * cells * cell;
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            const float x0 = start + i * cell, z0 = start + j * cell, x1 = x0 + cell, z1 = z0 + cell;
            out.push_back(Tri{{x0, y, z0}, {x1, y, z1}, {x1, y, z0}});
            out.push_back(Tri{{x0, y, z0}, {x0, y, z1}, {x1, y, z1}});
        }
    return out;
}

// A lump carrying the model, attached below parent (when given) at matrix.
inline QV::Lump* ModelLump(QV::Model* model, QV::Lump* parent, const qvM34& matrix, const char* name = nullptr)
{
    QV::Lump* l = qv_Lump_New(name);
    qv_Lump_SetObject(l, model);
    model->Release(); // the lump holds the only reference
    l->matrix = matrix;
    if (parent) qv_Lump_AttachLast(l, parent);
    return l;
}

inline qvM34 Placement(float yawDegrees, qvV3 position)
{
    qvM34 m;
    qv_M34_SetRotY(yawDegrees, m);
    m.P = position;
    return m;
}

// The test scene: a root with the soup split over three placed lumps (one nested, one at the
// identity), every face reachable through an entry.
struct SoupScene {
    QV::Lump* root = nullptr;
    std::vector<QV::Lump*> lumps;

    explicit SoupScene(int triangles = 2000, uint32_t seed = 7)
    {
        root = qv_Lump_New("root");
        const std::vector<Tri> all = RandomTriangles(triangles, 20, 3, seed);
        const int third = triangles / 3;
        const std::vector<Tri> a(all.begin(), all.begin() + third), b(all.begin() + third, all.begin() + 2 * third),
            c(all.begin() + 2 * third, all.end());
        lumps.push_back(ModelLump(MakeMesh(a), root, qv_M34_Identity(), "a"));
        lumps.push_back(ModelLump(MakeMesh(b), root, Placement(30, {5, 1, -2}), "b"));
        lumps.push_back(ModelLump(MakeMesh(c), lumps[1], Placement(-70, {-3, 2, 4}), "c"));
    }
    ~SoupScene() { qv_Lump_Destroy(root); }
    SoupScene(const SoupScene&) = delete;
    SoupScene& operator=(const SoupScene&) = delete;
};

// A face of the scene named by its lump and index.
struct FaceId {
    const QV::Lump* lump;
    int face;
    bool operator<(const FaceId& o) const { return lump != o.lump ? lump < o.lump : face < o.face; }
    bool operator==(const FaceId& o) const { return lump == o.lump && face == o.face; }
};
