// Compiling a model: qv_Model_UpdateVertexBuffers runs the steps a flag word asks for (face
// planes 0x04|0x08, smoothed normals 0x04|0x10, bounds 0x20, a full build 0x01|0x80|0x100, a
// format check 0x400, a position refresh 0x02) and builds the compiled form when there is none.
// Groups are cut at 16383 indices so every index fits 16 bits; the group and strip tables grow
// as needed. Runs on the thread that owns the model; only the buffer steps take the render lock.
#pragma once

#include <cstdint>

namespace QV {
class Model;
}
struct qvModelData;

constexpr uint32_t QV_MODEL_COMPILE_ALL = 0x0FFFFFBF;

int qv_Model_UpdateVertexBuffers(QV::Model* model, uint32_t flags);
int qv_Model_ComputeFacePlanes(QV::Model* model);
int qv_Model_SmoothNormals(QV::Model* model);
int qv_Model_ComputeBounds(QV::Model* model);
int qv_Model_BuildRenderData(QV::Model* model);
int qv_Model_BuildStrips(QV::Model* model);
int qv_Model_UnstripGroups(QV::Model* model);
void qv_ModelData_ComputeTangents(qvModelData& prep);
uint32_t qv_Model_Checksum(QV::Model* model, bool includeTriangles, bool rotate);
