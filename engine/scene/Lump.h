// QV::Lump, the node of every three-dimensional scene: a name, a matrix in its parent's space,
// a cached world matrix, flags, an optional colour and at most one carried lump object. Lumps
// own their children: destroying a lump destroys its subtree. Walks are depth-first, parent
// before children, children in list order; the iterative ones allocate nothing. The dynamics
// keep their own records in a lump (three pointers and a face-cache index) and install a hook
// table that releases, copies and ray-tests them; with no hook installed a lump has none.
// Lumps are used from the main thread; a ray cast and a matrix walk keep their state on the
// stack, so casts may nest (a filter call-back may start another).
#pragma once

#include "engine/maths/Bounds.h"
#include "engine/maths/Matrix.h"
#include "engine/system/Memory.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace QV {
class LumpObject;
class Material;
class Model;
class SceneLight;
} // namespace QV

// The lights that reach a lump, refilled by its object's per-world set-up: seven words of
// light-set state (the renderer's light layout: the total, the count of each of the five kinds,
// four flag bytes a kind, two more) and the lights chosen, grouped by kind in the order the
// layout counts them. Beside them, what the set-up that filled the list saw: when any of it
// differs at the next capture (another world, a light added, moved or switched in that world,
// another object, colour or material choice on the lump) the lump is set up again.
struct qvLumpLightList {
    uint8_t words[28] = {};
    std::vector<QV::SceneLight*> lights;
    const void* world = nullptr;
    const void* object = nullptr;
    const void* colour = nullptr;
    uint32_t lightGeneration = 0;
    uint32_t materialFlags = 0; // the lump's flags that choose its groups' materials
};

enum : uint32_t {
    LUMP_ACTIVE = 0x1,
    LUMP_MIRRORED = 0x2, // handedness differs from the parent's
    LUMP_SCALED = 0x20,  // the world matrix carries scale
    LUMP_SHADOW_LIST_1 = 0x80,
    LUMP_SHADOW_LIST_2 = 0x100,
    LUMP_HAS_COLOUR = 0x200,
    LUMP_OWN_COLOUR = 0x400, // colour holds a QV::FloatColour set on this lump
    LUMP_HIDDEN = 0x800,     // out of ray casts and visible bounds, with the subtree
    LUMP_CLASSIFIED_2 = 0x4000,
    LUMP_CLASSIFIED_1 = 0x8000,
    LUMP_ALT_MATERIAL = 0x10000,
    LUMP_NEEDS_SETUP = 0x20000,   // the world matrix changed (or was first made) since the object's set-up
    LUMP_NO_PICK = 0x40000,       // ray casts skip the object (not the children)
    LUMP_POSITION_ONLY = 0x80000, // rotation from matrix, position from the parent's world
    LUMP_HAS_COLLISION = 0x400000,
    LUMP_SCENE_FLAG_2 = 0x800000,
    LUMP_SCENE_FLAG_3 = 0x1000000,
    LUMP_SCENE_FLAG_4 = 0x2000000,
    LUMP_SCENE_FLAG_5 = 0x4000000,
    LUMP_SCENE_FLAG_6 = 0x8000000,
    LUMP_OBJECT_HIDDEN = 0x10000000, // the object is neither drawn nor picked; children are
    LUMP_NO_DESCEND = 0x20000000,
    LUMP_ABSOLUTE = 0x40000000, // matrix is in world space
    LUMP_MATERIAL_OVERRIDE = 0x80000000u,
    // The flags that choose which material a carried model's group is drawn with.
    LUMP_MATERIAL_CHOICE = LUMP_HAS_COLOUR | LUMP_OWN_COLOUR | LUMP_ALT_MATERIAL | LUMP_MATERIAL_OVERRIDE,
};

namespace QV {

class Lump : public ClearMemory {
public:
    explicit Lump(const char* name = nullptr);
    virtual ~Lump();
    Lump(const Lump&) = delete;
    Lump& operator=(const Lump&) = delete;

    void* dynElement = nullptr; // the dynamics' element record: the word after the lump's first
    uint32_t dynLinkWord = 0;
    // What every capture walk reads of every lump, together: the object, the links, the flags
    // and stamps (the walk then reads a lump's first one or two cache lines only).
    LumpObject* object = nullptr;
    Lump* child = nullptr;
    Lump* parent = nullptr;
    Lump* next = nullptr;
    uint32_t flags = LUMP_ACTIVE;
    uint32_t markBits = 0; // bit 0: static
    uint32_t worldStamp = 0;
    uint32_t captureFrame = 0;
    float sceneValue = 0;
    qvM34 matrix = qv_M34_Identity();
    qvM34 worldMatrix = qv_M34_Identity();
    uint16_t debugFlags = 0;
    char* name = nullptr;
    float randomValue = 0;
    ReferenceCount* colour = nullptr; // a QV::FloatColour or a material
    void* dynAttachment = nullptr;
    uint32_t rayMask = 0;
    uint16_t poolNumber = 0; // the dynamics object pool the lump belongs to, 0 for none
    uint16_t poolFlags = 0;
    uint32_t userWord = 0;
    uint16_t faceCacheIndex = 0;
    uint16_t dynFlags = 0; // the dynamics: 0x100 accessory part, 0x200 broken, 0x40 parent of a jointed part
    void* collisionTree = nullptr;
    void* dynObject = nullptr;
    uint16_t modelIndex = 0; // the model-table index of the model the scene placed here, 0 for none
    uint16_t reserved3 = 0;
    Lump* collectNext = nullptr;
    Lump** prevLink = nullptr;
    qvLumpLightList* extension = nullptr; // the light list, owned
};

} // namespace QV

// ---- Dynamics hooks ---------------------------------------------------------------------------

struct qvLumpRay {
    qvV3 origin;
    qvV3 direction;
    bool unbounded = false; // else a segment: hits at t in [0, 1.00001)
};

struct qvLumpRayFilter {
    uint8_t flags = 0; // 0x1 object mask, 0x2 material mask, 0x4 sidedness override (0x8 two-sided),
                       // 0x10 bounds only, 0x20 first hit, 0x40 any hit in trees, 0x80 no trees
    uint32_t materialMask = 0, materialValue = 0;
    uint32_t objectMask = 0, objectValue = 0;
    uint32_t boundsMask = 0, boundsValue = 0;
};

struct qvLumpDynamicsHooks {
    void (*cleanUp)(QV::Lump* lump) = nullptr;                       // element, attachment, object, face cache
    void (*copyFaceCache)(uint16_t index, QV::Lump* lump) = nullptr; // index 0 releases
    void (*releaseTree)(void* tree) = nullptr;
    // Non-zero on a hit; distance in and out (the ray's parameter), the triangle and u, v.
    int (*rayTest)(void* tree, const qvLumpRay& ray, const qvLumpRayFilter* filter, bool closest, float& distance,
                   QV::Lump*& hitLump, int& triangle, float& u, float& v) = nullptr;
};
void qv_Lump_SetDynamicsHooks(const qvLumpDynamicsHooks& hooks);
const qvLumpDynamicsHooks& qv_Lump_DynamicsHooks(); // so one part can add its hooks to the others'

// What the ray cast needs of a face's material; null is the default material (one-sided,
// pickable, category 0). The material library installs its own query.
struct qvLumpPickMaterial {
    bool twoSided = false;
    bool notPickable = false;
    uint32_t categories = 0;
};
void qv_Lump_SetMaterialQuery(qvLumpPickMaterial (*query)(const QV::Material* material));

// ---- Creation, naming, objects, colours ---------------------------------------------------------

QV::Lump* qv_Lump_New(const char* name = nullptr);
void qv_Lump_Destroy(QV::Lump* lump);
void qv_Lump_SetName(QV::Lump* lump, const char* name);
void qv_Lump_SetObject(QV::Lump* lump, QV::LumpObject* object);
void qv_Lump_SetColour(QV::Lump* lump, QV::ReferenceCount* colour);
void qv_Lump_SetColourRecursive(QV::Lump* root, QV::ReferenceCount* colour);

// ---- Tree -------------------------------------------------------------------------------------

void qv_Lump_Detach(QV::Lump* lump);
// 30 for a null lump or parent, the lump itself, or a parent inside the lump's own subtree.
int qv_Lump_Attach(QV::Lump* lump, QV::Lump* parent);     // as the first child
int qv_Lump_AttachLast(QV::Lump* lump, QV::Lump* parent); // as the last child
// Inline: every tree walk steps through here once a lump.
inline QV::Lump* qv_Lump_NextInTree(QV::Lump* lump, QV::Lump* root)
{
    if (!lump) return nullptr;
    if (lump->child) return lump->child;
    for (QV::Lump* l = lump; l && l != root; l = l->parent)
        if (l->next) return l->next;
    return nullptr;
}
int qv_Lump_ReportSuperfluous(QV::Lump* root);
int qv_Lump_ChildCount(const QV::Lump* lump);

// ---- Walks and searches ------------------------------------------------------------------------

using qvLumpCallback = int (*)(QV::Lump* lump, void* user);
using qvLumpFindCallback = QV::Lump* (*)(QV::Lump* lump, void* user);
using qvLumpMatrixCallback = int (*)(QV::Lump* lump, const qvM34& matrix, void* user);
// A result with the 2 bit skips the lump's children (not its siblings).
void qv_Lump_ForEach(QV::Lump* root, qvLumpCallback callback, void* user);
QV::Lump* qv_Lump_FindFirst(QV::Lump* root, qvLumpFindCallback callback, void* user);
QV::Lump* qv_Lump_FindByName(const char* name, QV::Lump* root);
// user is the model name; the lump whose object's model has that name, case ignored.
QV::Lump* qv_Lump_MatchModelName(QV::Lump* lump, void* user);
// The count and the child indices, each in 7-bit groups, most significant first.
QV::Lump* qv_Lump_FindByIndexPath(QV::Lump* root, const uint8_t*& cursor, const uint8_t* end);
void qv_Lump_SetFlagsRecursive(QV::Lump* root, uint32_t bits);
void qv_Lump_ClearFlagsRecursive(uint32_t bits, QV::Lump* root);
void qv_Lump_SetMarkRecursive(QV::Lump* root);
void qv_Lump_ClearMarkRecursive(QV::Lump* root);
int qv_Lump_ReplaceMaterial(QV::Lump* root, QV::Material* oldMaterial, QV::Material* newMaterial);
// The lumps carrying models, linked through collectNext (latest first); each worldMatrix becomes
// the lump's matrix relative to root.
QV::Lump* qv_Lump_CollectModels(QV::Lump* root, int* count);
// callback(lump, lump-to-root matrix); a non-zero result ends the walk and is returned.
int qv_Lump_ForEachWithMatrix(QV::Lump* root, qvLumpMatrixCallback callback, const qvM34& start, void* user);

// ---- Transforms -------------------------------------------------------------------------------

struct qvLumpPass {
    uint32_t stamp = 0;
    QV::Lump* root = nullptr;
    bool worldLightsChanged = false;
};
// Inline: the capture walk calls it for every lump of every frame. LUMP_NEEDS_SETUP is set when
// the world matrix is made for the first time or comes out different from the one it replaces:
// a lump that did not move is not set up again every pass.
inline void qv_Lump_UpdateWorldMatrix(const qvLumpPass& pass, QV::Lump* lump, uint32_t stamp)
{
    if (!lump || lump->worldStamp == stamp) return;
    if ((lump->markBits & 1) && !pass.worldLightsChanged) return;
    const QV::Lump* parent = lump->parent;
    qvM34 world;
    if (!parent || (lump->flags & LUMP_ABSOLUTE)) {
        world = lump->matrix;
    } else if (lump->flags & LUMP_POSITION_ONLY) {
        world = lump->matrix;
        world.P = parent->worldMatrix.P;
    } else {
        qv_M34_MulInto(lump->matrix, parent->worldMatrix, world);
    }
    // Compared as bytes: any change of a bit counts as a move.
    if (lump->worldStamp == 0 || std::memcmp(&world, &lump->worldMatrix, sizeof world) != 0) {
        lump->worldMatrix = world;
        lump->flags |= LUMP_NEEDS_SETUP;
    }
    lump->worldStamp = stamp;
}
void qv_Lump_UpdateWorldMatrixUp(const qvLumpPass& pass, QV::Lump* lump);
// Maps from's space into to's space; null is world space.
void qv_Lump_GetRelativeMatrix(const QV::Lump* to, const QV::Lump* from, qvM34& out);
void qv_Lump_SetAbsolute(QV::Lump* lump);
void qv_Lump_SetRelative(QV::Lump* lump);
void qv_Lump_UpdateMirrored(QV::Lump* lump);

// ---- Bounds -----------------------------------------------------------------------------------

// 0 and the box of the lump and its subtree in the lump's space; 78 when nothing contributed.
int qv_Lump_GetBoundingBox(QV::Lump* lump, qvBox& box, bool (*filter)(QV::Lump* lump));
int qv_Lump_GetBounds(QV::Lump* lump, qvBox& box);        // 78: the empty box
int qv_Lump_GetVisibleBounds(QV::Lump* lump, qvBox& box); // leaves out LUMP_HIDDEN

// ---- Ray casts --------------------------------------------------------------------------------

struct qvLumpRayHit {
    float distance = 0;
    QV::Lump* lump = nullptr;
    int triangle = 0;
    qvV3 point;
    qvM34 matrix = qv_M34_Identity();        // hit lump to start lump
    qvM34 inverseMatrix = qv_M34_Identity(); // start lump to hit lump
    float uv[2] = {};
    float u = 0, v = 0; // barycentric coordinates of the hit
};
// True on a hit; the ray is in start's space.
bool qv_Lump_IntersectRay(QV::Lump* start, const qvLumpRay& ray, const qvLumpRayFilter* filter, qvLumpRayHit& hit);

// ---- Clone and creators -----------------------------------------------------------------------

void qv_Lump_Clone(QV::Lump* dst, QV::Lump* src);
// A lump named so carrying the object, or null (the caller keeps its own reference).
QV::Lump* qv_Lump_CreateWithObject(const char* name, QV::LumpObject* object);
