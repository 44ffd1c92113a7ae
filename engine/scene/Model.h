// QV::Model, the mesh a lump carries. A model keeps its editable source geometry (vertices and
// faces with per-corner normals, texture coordinates and colours, a material per face) and,
// once compiled, its render form (prep). Every model sits on one global list from creation to
// destruction; loading threads create models, so the list takes a lock. Faces hold no
// reference to their materials. Models are shared by reference count: each carrying lump holds
// one.
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/scene/LumpObject.h"

#include <cstdint>
#include <vector>

namespace QV {
class Material;
class Model;
} // namespace QV

struct qvModelData; // the compiled form

struct qvModelVertex {
    qvV3 position;
    int32_t* renderVertices = nullptr; // into the geometry's renderVertexList
    int16_t renderVertexCount = 0;
    uint16_t marked = 0;
};

struct qvModelFace {
    int32_t corner[3] = {};
    float uv[3][4] = {};              // per corner: u, v of set 0, then u, v of set 1
    uint32_t colour[3] = {};          // per corner, 0xAARRGGBB
    QV::Material* material = nullptr; // null: the default material; no reference held
    uint16_t smoothing = 0;
    uint16_t faceFlags = 0; // 0x1 left out of the compiled form
    qvV3 cornerNormal[3];
    qvV3 normal;
    float planeD = 0;
    uint8_t degenerate = 0;
    uint32_t userValue = 0;
};

struct qvModelBone {
    char name[32] = {};
    int8_t parent = -1;
    qvM34 matrix;
};
struct qvModelVertexWeights {
    int16_t count = 0;
    int16_t bone[20] = {};
    float weight[20] = {};
    qvV3 offset[20];
};
struct qvModelSkinSource {
    int16_t boneCount = 0;
    qvModelBone* bones = nullptr;
    int32_t weightCount = 0;
    qvModelVertexWeights* weights = nullptr;
};

struct qvModelGeometry {
    int32_t vertexCount = 0;
    int32_t faceCount = 0;
    qvModelVertex* vertices = nullptr;
    qvModelFace* faces = nullptr;
    uint32_t geometryFlags = 0; // 0x1 one smoothing group, 0x2 no strips, 0x4 skin source present
    int32_t* faceOfTriangle = nullptr;
    int32_t* faceOrder = nullptr;
    int32_t faceOrderCount = 0;
    int32_t* renderVertexList = nullptr;
    qvModelSkinSource* skinSource = nullptr;
    QV::Model* model = nullptr;
};

enum : uint8_t {
    QV_MODEL_SKIN_SOURCE = 0x08,
    QV_MODEL_NORMALS_FROM_POSITIONS = 0x10,
    QV_MODEL_NEVER_SHARED = 0x40,
    QV_MODEL_TANGENT_FRAME = 0x80,
};

namespace QV {

class Model : public LumpObject {
public:
    Model();
    ~Model() override;

    int WriteTagged(uint32_t userWord, qvSceneWriter& writer) override;
    Model* GetModel() override { return this; }
    const char* Name() override { return name; }
    void DebugDraw(Lump* lump, uint32_t word) override;
    uint32_t Capture(Lump* lump, uint32_t passWord, void* capture) override;
    // a: the qvModelDrawView, b: the qvCaptureItem.
    void Draw(uintptr_t view, uintptr_t item, uintptr_t word) override;
    void PassDrawA(uintptr_t view, uintptr_t item) override;
    void PassDrawB(uintptr_t view, uintptr_t item) override;
    // worldContext: a qvModelSetupContext, or null (no lights collected).
    void SetupForWorld(void* worldContext, Lump* lump) override;
    bool IsLitBy(Lump* lightLump, Lump* lump) override;
    int Classify(const CullVolume* volume, Lump* lump, uint32_t* result) override;
    int ClassifySwept(const CullVolume* sweep, const CullVolume* planes, Lump* lump, uint32_t* result) override;
    // Steady while no group has a draw filter (a filter may answer differently every frame).
    bool SteadyCapture() const override;
    virtual Model* Clone(bool build);                  // a new model copied from this one
    virtual int Copy(const Model* source, bool build); // this fresh model becomes a copy

    uint32_t userValue = 0;
    qvModelData* prep = nullptr;
    qvModelGeometry* geometry = nullptr;
    char* name = nullptr;
    int32_t nameSize = 0;
    uint32_t pathKey = 0;
    float radius = 0;
    qvV3 boxMin, boxMax, centre;
    uint8_t flags = 0;
    uint8_t flags2 = 0;
    uint16_t tableIndex = 0; // the model's place in the model table, 0 while it has none
    uint32_t fileStamp = 0;
    // The model's own collision octree (the dynamics' record), owned: released through the lump
    // dynamics hooks' releaseTree when the model goes.
    void* collisionTree = nullptr;
    Model* prev = nullptr; // the global list, in creation order
    Model* next = nullptr;
};

} // namespace QV

// A new model on the global list, with geometry of the given counts when either is non-zero.
// Null with error 14 when the model cannot be allocated; a model whose geometry cannot be
// allocated is kept, without geometry, and error 14 is set.
QV::Model* qv_Model_Create(int vertexCount, int faceCount);
int qv_Model_AllocGeometry(QV::Model* model, int vertexCount, int faceCount);
void qv_Model_FreeGeometry(QV::Model* model);
// The first model in creation order named so (case ignored), and of that path key when non-zero.
QV::Model* qv_Model_Find(const char* name, uint32_t pathKey);
void qv_Model_SetName(QV::Model* model, const char* name);
QV::Model* qv_Model_ListHead();

// The model table: the models that lumps name by their 16-bit model index. Indices start at 1 (0
// names no model); a model enters once, keeps its index while it lives, and its slot stays empty
// after it goes, so an index never comes to name another model. The table holds no reference.
// The model's index, entering it first when it has none; 0 for none or when all 65535 are taken.
uint16_t qv_ModelTable_Enter(QV::Model* model);
// The model of an index, or none (0, an index never given, or a model that has gone).
QV::Model* qv_ModelTable_Get(uint16_t index);
// Releases every model on the list once.
void qv_Model_FreeAll();
// Positions ordered with the tolerance 0.0001, x then y then z: -1, 0 or 1.
int qv_Vertex_Compare(const qvV3& a, const qvV3& b);
// Groups positions given in exact sorted order: each joins the earliest earlier representative
// within the tolerance of qv_Vertex_Compare, else becomes one. Gives each position's group, the
// groups numbered in order of their first position; representatives holds the first positions.
std::vector<int32_t> qv_Vertex_GroupSorted(const std::vector<qvV3>& sorted, std::vector<qvV3>* representatives);
// Box, centre and radius (half the diagonal) from the geometry's vertices; false without any.
bool qv_Model_SetBoundsFromGeometry(QV::Model* model);
// Faces (and, once compiled, groups) using oldMaterial take newMaterial; true when any did.
bool qv_Model_ReplaceMaterial(QV::Model* model, QV::Material* newMaterial, QV::Material* oldMaterial);
int qv_Model_RemoveUnusedVertices(QV::Model* model);
int qv_Model_RemoveDegenerateFaces(QV::Model* model);
// Makes target (fresh) a copy of source: its own geometry compiled anew, or a copy of the
// compiled form (with build, its buffers made at once) and the bounds.
int qv_Model_Copy(QV::Model* target, const QV::Model* source, bool build);
QV::Model* qv_Model_Clone(const QV::Model* source, bool build);
// Moves every vertex by the matrix; a compiled-only model keeps its normals.
int qv_Model_TransformVertices(QV::Model* model, const qvM34& matrix);
// The material a group is drawn with on the lump, or null when it is not drawn.
QV::Material* qv_Model_GetGroupMaterial(QV::Model* model, int groupIndex, QV::Lump* lump);
// Welds coincident vertices (within 0.0001): one vertex per run of sorted corner positions.
int qv_Model_BuildEdgeTable(QV::Model* model);
// A new lump carrying one model baked from the subtree's models, welded and compiled; null when
// no active model with geometry was found.
QV::Lump* qv_Lump_CreateModel(QV::Lump* sourceLump, const char* name);
// The 'MODL' record's name (after the tag) and the model of that name among those loaded, with
// one reference for the caller.
QV::Model* qv_Model_ReadLumpRecord(const char* folder, QV::Lump* lump, qvSceneStream& stream, uint32_t version);
