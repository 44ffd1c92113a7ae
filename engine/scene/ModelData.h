// A model's compiled form: per-vertex streams on the CPU in the layout a vertex-format word
// chooses, the material groups with their 16-bit index runs (a strip and a list each; the records
// are shared with the renderer, engine/render/ModelGroup.h), and the
// device's vertex and index buffers made from them under the render lock. The write of one
// render vertex into the vertex buffer is field by field at the format's widths. Without a
// device every buffer operation does nothing and answers 0. What the groups need of their
// materials (references, vertex requirements, the tangent-frame flag) goes through a hook table
// that the material library installs; with none, a material asks for the default format.
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/render/ModelGroup.h"

#include <cstdint>
#include <memory>
#include <vector>

constexpr uint32_t QV_MODEL_DEFAULT_FORMAT = 0x4984;

enum : uint32_t {
    QV_PREP_BUFFERS_TO_REFRESH = 0x4000,
    QV_PREP_POSITIONS_UPDATING = 0x8000,
};

// ---- Materials as models see them --------------------------------------------------------------

struct qvModelMaterialHooks {
    void (*addRef)(QV::Material* material) = nullptr;
    void (*release)(QV::Material* material) = nullptr;
    // The vertex-format word the material's passes need (null: the default material).
    uint32_t (*vertexFormat)(const QV::Material* material) = nullptr;
    bool (*needsTangentFrame)(const QV::Material* material) = nullptr;
    QV::Material* (*alternative)(QV::Material* material) = nullptr; // null: none
    bool (*notDrawn)(const QV::Material* material) = nullptr;       // the material flag 0x8000
    QV::Material* (*defaultMaterial)() = nullptr;
    bool (*colour)(const QV::Material* material, float rgb[3]) = nullptr; // false: none
    int (*firstLayerSize)(const QV::Material* material) = nullptr;        // 0: no texture
    uint32_t (*flags)(const QV::Material* material) = nullptr;            // the material's flag word
    uint32_t (*secondaryFlags)(const QV::Material* material) = nullptr;   // the flag word's second half
    uint16_t (*glowWord)(const QV::Material* material) = nullptr;
    // A glow material about to draw at this factor (its first pass keeps it).
    void (*glowDrawn)(QV::Material* material, float factor) = nullptr;
};
void qv_Model_SetMaterialHooks(const qvModelMaterialHooks& hooks);
const qvModelMaterialHooks& qv_Model_MaterialHooks();
void qv_Material_AddRefHook(QV::Material* material);
void qv_Material_ReleaseHook(QV::Material* material);
uint32_t qv_Material_VertexFormatHook(const QV::Material* material);

// ---- Format, streams, vertices -----------------------------------------------------------------

// Bytes of one vertex as the model writer lays it out (extra positions counted, 12 bytes each).
int qv_ModelData_Stride(uint32_t format);
// Writes vertex index of prep at destination, stride bytes, field by field.
void qv_ModelData_WriteVertex(uint8_t* destination, const qvModelData& prep, int index);
// Normal packings of the writer.
uint32_t qv_PackNormalBytes(const qvV3& n);
uint32_t qv_PackNormal111110(const qvV3& n);

uint32_t qv_Model_MaterialVertexFormat(const qvModelData& prep);
void qv_ModelData_ApplyFormat(qvModelData& prep);
void qv_Model_ResizeStreams(qvModelData& prep, int positions, int blend, int normals, int colours, int texcoords);
bool qv_Model_SetVertexFormat(QV::Model* model, int blend);
void qv_Model_UpdateFormatFromMaterials(QV::Model* model);
void qv_Model_GetVertexFormat(const QV::Model* model, int* positions, int* blend, int* normals, int* colours,
                              int* texSets);

// The eleven words: position, normal, colour (-1 without a colour stream), u0, v0, u1, v1.
struct qvModelVertexWords {
    qvV3 position, normal;
    int32_t colour = -1;
    float uv[4] = {};
};
void qv_Model_GetVertex(const QV::Model* model, int index, qvModelVertexWords& out);
void qv_Model_SetVertex(QV::Model* model, int index, const qvModelVertexWords& in);
bool qv_Model_GetTriangle(const QV::Model* model, int index, qvModelTriangle& out);
QV::Material* qv_Model_GetTriangleMaterial(const QV::Model* model, int index);
void qv_Model_SetBounds(QV::Model* model, const qvV3* boxMin, const qvV3* boxMax, float radius);
// Replaces destination's compiled form by a copy of source's (references to the materials
// taken); with build the device buffers are made at once.
int qv_Model_CopyRenderData(QV::Model* destination, const QV::Model* source, bool build);

// ---- Groups and buffers ------------------------------------------------------------------------

void qv_ModelGroup_SetTriangleList(qvModelGroup& group, QV::Material* material, int firstVertex, int vertexEnd,
                                   const std::vector<int32_t>& indices, const std::vector<qvV3>& candidates);
int qv_ModelData_EnsureVertexBuffer(qvModelData& prep); // 0 or 14
int qv_ModelData_FillVertexBuffer(qvModelData& prep);   // 0 or 12
int qv_Model_RecreateBuffers(QV::Model* model);
void qv_ModelData_ReleaseBuffers(QV::Model* model);
void qv_Model_FreeRenderData(QV::Model* model);
bool qv_Model_HasStrips(const QV::Model* model);
void qv_Model_RefreshPositions(QV::Model* model);
// Blend bytes from per-vertex influences (count, bones, weights): weights in 255ths that sum
// to 255, bone numbers doubled (two constant registers a bone).
void qv_ModelData_SetBlendBytes(qvModelData& prep, int vertex, int count, const int* bones, const float* weights);
