// QV::Material: how a mesh group is drawn. A material holds up to three rendering passes and an
// optional shadow pass, its colours and flag words, and, for materials made from binary files or
// in code, the texture slots its passes are generated from. Materials are found or loaded by name
// (under "#MATERIAL", case-insensitive, extension dropped), shared by reference count and kept on
// one global list guarded by its own lock, since loading threads add to it; every change of slots
// or textures is followed by a rebuild, which takes the render lock. Release deletes a material
// whose count of extra references is already zero.
#pragma once

#include "engine/maths/FloatColour.h"
#include "engine/render/RenderingPass.h"
#include "engine/render/VertexFormat.h"
#include "engine/system/Memory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct qvImage;

// drawFlags bits (the first half of the material's 64-bit flag word; buildFlags is the second).
enum : uint32_t {
    QV_MDF_DOUBLE_SIDED = 0x40,
    QV_MDF_ALWAYS_TRANSLUCENT = 0x80,
    QV_MDF_NO_ALPHA_SORT = 0x100,
    QV_MDF_GLOW = 0x2000, // models draw it scaled by the glow factor, facing the camera
    QV_MDF_UNPICKABLE = 0x4000,
    QV_MDF_FOG = 0x20000,
    QV_MDF_OPAQUE = 0x80000,
    QV_MDF_NOT_SHARED = 0x400000,
    QV_MDF_CASTS_SHADOWS = 0x2000000,
    QV_MDF_BLENDED = 0x8000000,
    QV_MDF_GENERATED_COORDS = 0x20000000,
    QV_MDF_DEFAULT = 0x40000001,
};

// buildFlags bits (the flag word's second half).
enum : uint32_t {
    QV_MBF_TEXTURE_SLOTS = 0x4,
    QV_MBF_WAITING_FOR_IMAGES = 0x80,
    QV_MBF_FILE_NEWER = 0x2000,
    QV_MBF_FILE_OLDER = 0x4000,
};

// A slot's blend modes (8 has no name and blends like 5).
enum : uint8_t {
    QV_BLEND_MODE_NORMAL = 0,
    QV_BLEND_MODE_ADDITIVE = 1,
    QV_BLEND_MODE_MODULATE = 2,
    QV_BLEND_MODE_SUBTRACTIVE = 3,
    QV_BLEND_MODE_SHADOWMAP = 4,
    QV_BLEND_MODE_SPECULARMAP = 5,
    QV_BLEND_MODE_MODULATEX2 = 6,
    QV_BLEND_MODE_VERTEXALPHA = 7,
};

constexpr uint32_t QV_MATERIAL_REBUILD_ALL = 0xFFFFFFEF;
constexpr int QV_ERROR_NO_MEMORY = 14;
// ((63 - 128) x 256) + trunc(255 x cos(7.5 degrees)): a cosine threshold in the low byte, a switch
// in bit 15.
constexpr uint16_t QV_MATERIAL_ALIGN_DEFAULT = 0xBFFC;

namespace QV {

// One texture slot of a texture-slot material.
struct MaterialTextureSlot {
    MaterialTextureSlot() = default;
    MaterialTextureSlot(const MaterialTextureSlot& other);
    MaterialTextureSlot& operator=(const MaterialTextureSlot& other);
    ~MaterialTextureSlot();

    std::unique_ptr<float[]> transform; // six floats (a, b, c, d, e, f), or none
    qvImage* image = nullptr;           // one reference
    float flipBookValue = 0.0f;         // the rate, or the selected frame
    float opacity = 1.0f;
    float scrollX = 0.0f, scrollY = 0.0f;
    uint16_t addressU = 1, addressV = 1; // 1 wrap .. 4
    uint8_t coordKind = 0;               // 1, 2, 4, 5, 11, 12 generate coordinates
    uint8_t blendMode = QV_BLEND_MODE_NORMAL;
    uint8_t framesX = 0, framesY = 0;
    uint8_t uvSet = 0;
    uint8_t slotFlags = 0;  // 0x01 skip, 0x02 selected frame, 0x08 flip-book, 0x10 scroll, 0x80 vertex alpha
    uint8_t slotFlags2 = 0; // 0x01 flip-book option of the coordinate source
};

// Whether a coordinate kind generates coordinates rather than reading a set.
bool qv_CoordKind_Generates(uint8_t kind);

class MaterialBaseType {
public:
    virtual ~MaterialBaseType() = default;
    virtual void Nothing() {}
};

class Material : public ClearMemory, public ReferenceCount, public MaterialBaseType {
public:
    Material();
    explicit Material(const char* name);
    Material(const char* name, uint32_t argb);
    Material(const char* name, qvImage* image);
    ~Material() override;
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    const char* baseName() const { return hasName ? name.c_str() + baseOffset : nullptr; }

    std::vector<std::unique_ptr<qvProgramRecord>> programs[3];
    qvProgramRecord* currentProgram[3] = {};
    // Each pass's records by a hash of their key, render pass flags and draw mode (the last one
    // found for each of eight hash values): a draw that comes back to a record finds it without
    // a search of the list.
    static constexpr int kProgramSlots = 8;
    qvProgramRecord* programSlots[3][kProgramSlots] = {};
    RenderingPass* passes[3] = {}; // owned
    uint32_t passCount = 0;
    RenderingPass* shadowPass = nullptr;                          // owned
    std::vector<std::unique_ptr<qvProgramRecord>> shadowPrograms; // the shadow pass's own list
    uint32_t version = 0x10000;
    Material* next = nullptr; // the global list
    Material* previous = nullptr;
    uint32_t drawFlags = 0;
    uint32_t buildFlags = 0;
    uint32_t word1 = 0;
    FloatColour emissive, diffuse, specular;
    uint32_t stencilFail = 0, stencilDepthFail = 0, stencilPass = 0, stencilFunc = 0;
    uint8_t stencilOnly = 0;
    uint32_t stencilRef = 0;
    uint32_t slotUsage = 0; // 0x1 set 0, 0x2 set 1, 0x4 coordinates from normals
    bool hasName = false;
    std::string name;
    size_t baseOffset = 0; // where baseName starts in name
    uint32_t word2 = 0;
    ReferenceCount* attachment = nullptr; // one reference
    std::string sourceName;
    qvVertexFormat vertexFormat = 0;
    uint32_t extraValue = 0;
    uint32_t surfaceFlags = 0; // 0x1 walkable, 0x4 panickable
    uint32_t word3 = 0;
    uint32_t nameHash = 0;
    float softClipContrast = 0.5f;
    uint32_t substance = 0;
    uint16_t word4 = 0;
    // The glow word of glow materials and camera-aligned models: the low byte a cosine x 255 (the
    // glow's cone), bits 8-14 the minimum glow factor x 127, bit 15 a switch (a glow ignores the
    // vertical).
    uint16_t alignWord = 0;
    std::vector<MaterialTextureSlot> textureSlots;
    bool onList = false;
};

} // namespace QV

void qv_Material_Init(QV::Material* material, const char* name, uint32_t argb, qvImage* image, uint8_t blendMode, bool rebuild);
// A material found or loaded, with one more reference when found (unless it is not shared), or none.
QV::Material* qv_Material_Load(const char* name);
QV::Material* qv_Material_FindByPath(const char* name);
void qv_Material_AddRef(QV::MaterialBaseType* material);
void qv_Material_Release(QV::MaterialBaseType* material);
void qv_Material_SetName(QV::Material* material, const char* name);
void qv_Material_SetSourceName(QV::Material* material, const char* text);
void qv_Material_SetTextureSlotCount(QV::Material* material, size_t count);
// The rebuild's result, or the slot count when the index is out of range.
int qv_Material_SetTexture(QV::Material* material, size_t slot, qvImage* image);
void qv_MaterialSlot_SetImage(QV::MaterialTextureSlot& slot, qvImage* image);
// 0, or 14 when the transform cannot be allocated. The slot count grows to the index + 1.
int qv_SetMaterialTransformPtr(QV::Material* material, size_t slot, const float* six);
void qv_Material_ClearSlotTransform(QV::Material* material, size_t slot);
void qv_Material_Copy(const QV::Material* source, QV::Material* target);
QV::Material* qv_Material_Clone(const char* name, const QV::Material* source);
int qv_Material_Rebuild(QV::Material* material, uint32_t mask);
qvVertexFormat qv_Material_GetVertexFormat(const QV::Material* material);
QV::qvMaterialConstant* qv_Material_FindParameter(QV::Material* material, const char* name);
// Moves the material to the end of the list; the first one moved is recorded in *firstMoved.
void qv_Material_MoveToListEnd(QV::Material* material, QV::Material** firstMoved);
QV::Material* qv_Material_CreateDefault();
void qv_Material_ReleaseDefault();
QV::Material* qv_Material_Default();
// Rebuilds every material on the list with the full mask (the renderer's "rebuild all").
void qv_Material_RebuildAll();
size_t qv_Material_Count();

// ---- hooks and readers -------------------------------------------------------------------------
// Asked first for a loaded material by name (extension removed): true stops the search with none.
void qv_Material_SetLookupHook(bool (*lookup)(const char* name));
// Called with the name when a material file gives no data; its result is returned.
void qv_Material_SetMissingHook(QV::Material* (*missing)(const char* name));
// Turns the look-up of loaded materials on or off (on at start).
void qv_Material_SetLookupEnabled(bool enabled);
// The builders of each kind's passes: a texture-slot material's (given the mask; without one the
// emulation passes of Emulation.h) and a Material2 material's. Called under the render lock.
void qv_Material_SetPassBuilders(int (*emulation)(QV::Material* material, uint32_t mask), int (*material2)(QV::Material* material));
// The file readers: 0 when the material was filled from the data. Without a binary reader the
// binary file reader (MaterialFile.h) reads them.
void qv_Material_SetFileReaders(int (*binary)(QV::Material* material, const uint8_t* data, size_t size), int (*definition)(QV::Material* material, const uint8_t* data, size_t size));
