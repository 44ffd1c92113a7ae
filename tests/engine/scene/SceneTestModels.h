// Small models for the scene tests: a unit quad in the z = 0 plane facing +z (two triangles,
// corner UVs) and boxes, built straight into source geometry with their bounds set.
#pragma once

#include "engine/scene/Model.h"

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
