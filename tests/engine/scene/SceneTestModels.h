// Small models for the scene tests: a unit quad in the z = 0 plane facing +z (two triangles,
// corner UVs), boxes, built straight into source geometry with their bounds set, and a flat
// two-bone bar with its skin source, compiled.
#pragma once

#include "engine/scene/Model.h"
#include "engine/scene/ModelCompile.h"
#include "engine/system/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

inline QV::Model* MakeTriangleModel(std::initializer_list<qvV3> corners, const char* name = nullptr)
{
    const int n = int(corners.size());
    QV::Model* model = qv_Model_Create(n, n / 3);
    int i = 0;
    for (const qvV3& p : corners) model->geometry->vertices[i++].position = p;
    for (int f = 0; f < n / 3; ++f)
        for (int k = 0; k < 3; ++k) model->geometry->faces[f].corner[k] = f * 3 + k;
    qv_Model_SetBoundsFromGeometry(model);
    if (name) qv_Model_SetName(model, name);
    return model;
}

// One triangle (0,0,0), (1,0,0), (0,1,0), front face towards +z, UVs (0,0), (1,0), (0,1).
inline QV::Model* MakeFacingTriangle(const char* name = nullptr)
{
    QV::Model* m = MakeTriangleModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, name);
    qvModelFace& f = m->geometry->faces[0];
    f.uv[1][0] = 1;
    f.uv[2][1] = 1;
    return m;
}

inline QV::Model* MakeBoxModel(const qvV3& lo, const qvV3& hi, const char* name = nullptr)
{
    QV::Model* m = MakeTriangleModel({lo, hi, {lo.x, hi.y, lo.z}}, name);
    m->boxMin = lo;
    m->boxMax = hi;
    return m;
}

// A bar along x from 0 to 2: rings at x = 0, 1, 2 weighing on Root, half and half, and Tip.
inline QV::Model* MakeSkinnedBar()
{
    QV::Model* m = qv_Model_Create(6, 4);
    qvModelGeometry& g = *m->geometry;
    for (int v = 0; v < 6; ++v) g.vertices[v].position = {float(v / 2), v % 2 ? 0.1f : -0.1f, 0};
    const int faces[4][3] = {{0, 3, 1}, {0, 2, 3}, {2, 5, 3}, {2, 4, 5}};
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < 3; ++k) {
            g.faces[f].corner[k] = faces[f][k];
            g.faces[f].cornerNormal[k] = {0, 0, -1};
        }
    auto* s = static_cast<qvModelSkinSource*>(qv_Mem_Alloc(sizeof(qvModelSkinSource), QV_MEM_ZERO));
    s->boneCount = 2;
    s->bones = static_cast<qvModelBone*>(qv_Mem_Alloc(sizeof(qvModelBone) * 2, QV_MEM_ZERO));
    std::strcpy(s->bones[0].name, "Root");
    std::strcpy(s->bones[1].name, "Tip");
    s->bones[0].parent = -1;
    s->bones[1].parent = 0;
    s->bones[0].matrix = s->bones[1].matrix = qv_M34_Identity();
    s->bones[1].matrix.P = {1, 0, 0};
    s->weightCount = 6;
    s->weights = static_cast<qvModelVertexWeights*>(qv_Mem_Alloc(sizeof(qvModelVertexWeights) * 6, QV_MEM_ZERO));
    for (int v = 0; v < 6; ++v) {
        const int ring = v / 2;
        qvModelVertexWeights& w = s->weights[v];
        w.count = 2;
        w.bone[0] = 0;
        w.bone[1] = 1;
        w.weight[1] = 0.5f * float(ring);
        w.weight[0] = 1 - w.weight[1];
    }
    g.skinSource = s;
    g.geometryFlags |= 0x4;
    m->flags |= QV_MODEL_SKIN_SOURCE;
    EXPECT_EQ(qv_Model_UpdateVertexBuffers(m, 0x01 | 0x08 | 0x20), 0);
    return m;
}
