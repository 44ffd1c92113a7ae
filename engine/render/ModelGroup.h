// A model's compiled form and its material groups: one record for the scene code, which builds
// and owns them (engine/scene/ModelData.h), and for the renderer, which draws them (the group
// draws of GroupDraw.h and the geometry draw of DeviceResources.h). A group holds its material,
// its two 16-bit index runs (a strip and a list, each with its device index buffer), its bounds
// and the copies of the compiled form's vertex layout; what the draw adds: the mirrored bit, the
// lump colour record, the material override, the part of the list run a draw reaches (a level of
// detail) and the vertex-shader table entries that served the group before. A draw for one lump
// of a shared model brings its material, colour and mirrored bit beside the record instead
// (qvGroupDrawRecord, GroupDraw.h).
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/render/VertexFormat.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace QV {
class GfxIndexBuffer;
class GfxVertexBuffer;
class Lump;
class Material;
class Model;
} // namespace QV

struct qvModelTriangle {
    int32_t v[3] = {};
    int16_t group = 0;
    uint16_t faceFlags = 0;
};

// One index run: count 16-bit indices relative to firstVertex, reaching vertexCount vertices;
// a draw starts at startIndex.
struct qvIndexRun {
    int32_t count = 0;
    int32_t vertexCount = 0;
    int32_t firstVertex = 0;
    int32_t startIndex = 0;
    std::vector<uint16_t> indices;
    std::shared_ptr<QV::GfxIndexBuffer> buffer; // none: the run is not drawn
};

struct qvModelData;
struct qvModelGroup;
struct qvModelSkin; // the skeleton and blend bytes, engine/scene/SkinData.h
using qvGroupDrawFilter = bool (*)(QV::Lump* lump, QV::Material** material, const qvM34& worldMatrix, qvModelGroup* group);
// Chooses the part of the list run a draw of the group reaches from where it is drawn (a level of
// detail): its first index and index count through the last two arguments (count 0: the whole run).
using qvGroupDetailChoice = void (*)(void* data, const qvModelGroup& group, const qvM34& worldMatrix, int32_t* startIndex, int32_t* indexCount);

// The part of the list run a draw reaches: the whole run (count 0) or indexCount indices from
// startIndex. With a choice, it is chosen again before every draw of the group's material passes.
// The strip run is always drawn whole.
struct qvGroupVertexRange {
    int32_t startIndex = 0;
    int32_t indexCount = 0;
    qvGroupDetailChoice choose = nullptr;
    void* data = nullptr;
};

// groupFlags bits.
enum : uint8_t {
    QV_GROUP_HIDDEN = 0x1,   // neither drawn nor captured
    QV_GROUP_MIRRORED = 0x2, // mirrored geometry: culled clockwise
};
// overrideFlags bit: the material override replaces the material for a draw.
constexpr uint32_t QV_GROUP_USE_OVERRIDE = 0x2;

struct qvModelGroup {
    QV::Material* material = nullptr; // one reference held
    qvIndexRun tri_strip;
    qvIndexRun tri_list;
    qvGroupDrawFilter drawFilter = nullptr;
    float radius = 0;
    qvV3 centre, boxMin, boxMax;
    uint8_t groupFlags = 0;
    qvModelData* prep = nullptr;
    std::vector<void*> captureList;
    int32_t vertexDeclaration = 0; // the cached declaration number, 0 until the first draw
    qvVertexFormat vertexFormat = 0;
    int32_t vertexStride = 0;
    // Read by the draw.
    QV::Material* materialOverride = nullptr; // no reference
    uint32_t overrideFlags = 0;
    const float* colour = nullptr; // the lump colour record (four floats), or none
    qvGroupVertexRange range;
    std::vector<int> vertexShaderIndices; // entries that served this group, sorted
};

struct qvModelData {
    uint32_t state = 0;
    std::vector<qvModelTriangle> triangles;
    std::shared_ptr<qvModelSkin> skin; // shared by copies until one is built anew
    int32_t memoryBytes = 0;
    int32_t vertexCount = 0;
    std::vector<qvModelGroup> material_groups;
    QV::Model* model = nullptr;
    std::shared_ptr<QV::GfxVertexBuffer> vb;
    uint32_t vertexFormat = 0;
    int32_t vertexStride = 0;
    std::vector<qvV3> positions[3];
    std::vector<qvV3> normals[3];
    std::vector<uint32_t> colours[3];
    std::vector<float> texCoords[3]; // u, v pairs
    std::vector<uint8_t> boneIndex[4];
    std::vector<uint8_t> boneWeight[4];

    int32_t groupCount() const { return int32_t(material_groups.size()); }
    int32_t triangleCount() const { return int32_t(triangles.size()); }
};
