#include "engine/scene/Lump.h"

#include "engine/scene/DoItAllParticleEmitter.h"

#include "engine/maths/Intersect.h"
#include "engine/maths/Random.h"
#include "engine/scene/AnimPose.h"
#include "engine/scene/LumpChanges.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelData.h"
#include "engine/scene/SkinData.h"
#include "engine/scene/SkinnedModel.h"
#include "engine/scene/SteadyCapture.h"
#include "engine/system/ActionReplay.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

qvLumpDynamicsHooks g_hooks;
qvLumpPickMaterial (*g_materialQuery)(const QV::Material*) = nullptr;

qvLumpPickMaterial PickOf(const QV::Material* material)
{
    return g_materialQuery ? g_materialQuery(material) : qvLumpPickMaterial{};
}

} // namespace

void qv_Lump_SetDynamicsHooks(const qvLumpDynamicsHooks& hooks) { g_hooks = hooks; }
const qvLumpDynamicsHooks& qv_Lump_DynamicsHooks() { return g_hooks; }
void qv_Lump_SetMaterialQuery(qvLumpPickMaterial (*query)(const QV::Material*)) { g_materialQuery = query; }

namespace QV {

Lump::Lump(const char* lumpName)
{
    if (lumpName) name = qv_StrDup(lumpName);
    randomValue = qv_Random_Fraction();
}

Lump::~Lump()
{
    qv_Steady_Forget(this); // kept captures that list it are dropped
    qv_Lump_ChangesGone(this);
    // Pooled emitters on this lump's first-child chain go back to the pool before the subtree goes.
    qv_Lump_ReleaseDoItAllEmitters(this);
    if (g_hooks.cleanUp) g_hooks.cleanUp(this);
    if (collisionTree && g_hooks.releaseTree) g_hooks.releaseTree(collisionTree);
    collisionTree = nullptr;
    flags &= ~LUMP_HAS_COLLISION;
    if (colour) colour->Release();
    colour = nullptr;
    while (child) delete child; // each child unlinks itself
    qv_Lump_Detach(this);
    qv_Mem_Free(name);
    name = nullptr;
    if (object) {
        LumpObject* old = object;
        object = nullptr;
        old->Detach(this);
        old->Release();
    }
    delete extension;
    extension = nullptr;
}

} // namespace QV

using QV::Lump;

// ---- Creation, naming, objects, colours ---------------------------------------------------------

Lump* qv_Lump_New(const char* name) { return new Lump(name); }
void qv_Lump_Destroy(Lump* lump) { delete lump; }

void qv_Lump_SetName(Lump* lump, const char* name)
{
    if (!lump) return;
    qv_Mem_Free(lump->name);
    lump->name = name ? qv_StrDup(name) : nullptr;
}

void qv_Lump_SetObject(Lump* lump, QV::LumpObject* object)
{
    if (!lump || lump->object == object) return;
    if (QV::LumpObject* old = lump->object) {
        lump->object = nullptr;
        old->Detach(lump);
        old->Release();
    }
    lump->object = object;
    lump->flags |= LUMP_NEEDS_SETUP; // the new object is set up at the next capture
    qv_Lump_NoteChanged(lump);
    if (!object) return;
    object->Attach(lump);
    object->AddRef();
    object->SetOwner(lump);
}

void qv_Lump_SetColour(Lump* lump, QV::ReferenceCount* colour)
{
    if (!lump) return;
    // A kept capture chose its materials by the colour it saw (it does not read the field again).
    if (lump->colour != colour) qv_Steady_Forget(lump);
    if (colour) colour->AddRef();
    if (lump->colour) lump->colour->Release();
    lump->colour = colour;
    if (colour) lump->flags |= LUMP_HAS_COLOUR | LUMP_OWN_COLOUR;
    else lump->flags &= ~(LUMP_HAS_COLOUR | LUMP_OWN_COLOUR);
    qv_Lump_NoteChanged(lump);
}

void qv_Lump_SetColourRecursive(Lump* root, QV::ReferenceCount* colour)
{
    for (Lump* l = root; l; l = qv_Lump_NextInTree(l, root)) qv_Lump_SetColour(l, colour);
}

// ---- Tree -------------------------------------------------------------------------------------

void qv_Lump_Detach(Lump* lump)
{
    if (!lump || !lump->parent) return;
    qv_Lump_NoteChanged(lump); // the tree it leaves
    if (lump->next) lump->next->prevLink = lump->prevLink;
    *lump->prevLink = lump->next;
    lump->next = nullptr;
    lump->prevLink = nullptr;
    lump->parent = nullptr;
    qv_Lump_NoteChanged(lump); // a top again
}

namespace {

// Attaching a lump under its own subtree would cut the subtree off into a loop.
bool CanAttach(const Lump* lump, const Lump* parent)
{
    if (!lump || !parent || lump == parent) return false;
    for (const Lump* p = parent->parent; p; p = p->parent)
        if (p == lump) return false;
    return true;
}

void LinkAt(Lump* lump, Lump* parent, Lump** slot)
{
    lump->parent = parent;
    lump->next = *slot;
    if (lump->next) lump->next->prevLink = &lump->next;
    lump->prevLink = slot;
    *slot = lump;
    qv_Lump_NoteChanged(lump); // the tree it joins
}

} // namespace

int qv_Lump_Attach(Lump* lump, Lump* parent)
{
    if (!CanAttach(lump, parent)) return qv_Fail(30);
    qv_Lump_Detach(lump);
    LinkAt(lump, parent, &parent->child);
    return 0;
}

int qv_Lump_AttachLast(Lump* lump, Lump* parent)
{
    if (!CanAttach(lump, parent)) return qv_Fail(30);
    qv_Lump_Detach(lump);
    Lump** slot = &parent->child;
    while (*slot) slot = &(*slot)->next;
    LinkAt(lump, parent, slot);
    return 0;
}

int qv_Lump_ChildCount(const Lump* lump)
{
    int n = 0;
    for (const Lump* c = lump ? lump->child : nullptr; c; c = c->next) ++n;
    return n;
}

int qv_Lump_ReportSuperfluous(Lump* root)
{
    int printed = 0;
    for (Lump* l = root; l; l = qv_Lump_NextInTree(l, root)) {
        const int children = qv_Lump_ChildCount(l);
        if (l->object || children >= 2) continue;
        std::printf("SuperfluousNullLump %s - %s - NChidren %d - %p\n", l->name ? l->name : "(null)",
                    (l->flags & LUMP_ACTIVE) ? "ACTIVE" : "NOT ACTIVE", children, static_cast<void*>(l));
        ++printed;
    }
    return printed;
}

// ---- Walks and searches ------------------------------------------------------------------------

void qv_Lump_ForEach(Lump* root, qvLumpCallback callback, void* user)
{
    if (!root || !callback) return;
    if (callback(root, user) & 2) return;
    for (Lump* c = root->child; c;) {
        Lump* next = c->next;
        qv_Lump_ForEach(c, callback, user);
        c = next;
    }
}

Lump* qv_Lump_FindFirst(Lump* root, qvLumpFindCallback callback, void* user)
{
    if (!root || !callback) return nullptr;
    if (Lump* found = callback(root, user)) return found;
    for (Lump* c = root->child; c; c = c->next)
        if (Lump* found = qv_Lump_FindFirst(c, callback, user)) return found;
    return nullptr;
}

Lump* qv_Lump_FindByName(const char* name, Lump* root)
{
    if (!name) return nullptr;
    for (Lump* l = root; l; l = qv_Lump_NextInTree(l, root))
        if (l->name && qv_StrEqualsNoCaseAscii(l->name, name)) return l;
    return nullptr;
}

Lump* qv_Lump_MatchModelName(Lump* lump, void* user)
{
    const char* wanted = static_cast<const char*>(user);
    if (!lump->object || !wanted) return nullptr;
    QV::Model* model = lump->object->GetModel();
    return model && model->name && qv_StrEqualsNoCaseAscii(model->name, wanted) ? lump : nullptr;
}

namespace {
// One index of 7-bit groups; false when the bytes end inside it.
bool ReadIndex(const uint8_t*& cursor, const uint8_t* end, uint32_t& value)
{
    value = 0;
    while (cursor < end) {
        const uint8_t b = *cursor++;
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return false;
}
} // namespace

Lump* qv_Lump_FindByIndexPath(Lump* root, const uint8_t*& cursor, const uint8_t* end)
{
    uint32_t count = 0;
    if (!ReadIndex(cursor, end, count)) return nullptr;
    Lump* lump = root;
    for (uint32_t i = 0; i < count && lump; ++i) {
        uint32_t index = 0;
        if (!ReadIndex(cursor, end, index)) return nullptr;
        lump = lump->child;
        for (uint32_t s = 0; s < index && lump; ++s) lump = lump->next;
    }
    return lump;
}

void qv_Lump_SetFlagsRecursive(Lump* root, uint32_t bits)
{
    for (Lump* l = root; l; l = qv_Lump_NextInTree(l, root)) l->flags |= bits;
    qv_Lump_NoteChanged(root);
}
void qv_Lump_ClearFlagsRecursive(uint32_t bits, Lump* root)
{
    for (Lump* l = root; l; l = qv_Lump_NextInTree(l, root)) l->flags &= ~bits;
    qv_Lump_NoteChanged(root);
}
void qv_Lump_SetMarkRecursive(Lump* root)
{
    for (Lump* l = root; l; l = qv_Lump_NextInTree(l, root)) l->markBits |= 1;
    qv_Lump_NoteChanged(root);
}
void qv_Lump_ClearMarkRecursive(Lump* root)
{
    for (Lump* l = root; l; l = qv_Lump_NextInTree(l, root)) l->markBits &= ~1u;
    qv_Lump_NoteChanged(root);
}

int qv_Lump_ReplaceMaterial(Lump* root, QV::Material* oldMaterial, QV::Material* newMaterial)
{
    int changed = 0;
    for (Lump* l = root; l; l = qv_Lump_NextInTree(l, root)) {
        QV::Model* model = l->object ? l->object->GetModel() : nullptr;
        if (model && qv_Model_ReplaceMaterial(model, newMaterial, oldMaterial)) {
            ++changed;
            l->flags |= LUMP_NEEDS_SETUP; // its groups' materials choose its shadow lists
        }
    }
    if (changed) qv_Lump_NoteChanged(root);
    return changed;
}

namespace {

struct MatrixWalk {
    Lump* root;
    qvLumpMatrixCallback callback;
    void* user;
    bool worldToRootReady = false;
    qvM34 worldToRoot = qv_M34_Identity();
};

int WalkWithMatrix(MatrixWalk& walk, Lump* lump, const qvM34& matrix)
{
    if (const int r = walk.callback(lump, matrix, walk.user)) return r;
    for (Lump* c = lump->child; c; c = c->next) {
        qvM34 m;
        if (c->flags & LUMP_ABSOLUTE) {
            if (!walk.worldToRootReady) {
                qv_Lump_GetRelativeMatrix(walk.root, nullptr, walk.worldToRoot);
                walk.worldToRootReady = true;
            }
            qv_M34_MulInto(c->matrix, walk.worldToRoot, m);
        } else {
            qv_M34_MulInto(c->matrix, matrix, m);
        }
        if (const int r = WalkWithMatrix(walk, c, m)) return r;
    }
    return 0;
}

int CollectModel(Lump* lump, const qvM34& matrix, void* user)
{
    if (!lump->object || !lump->object->GetModel()) return 0;
    auto* list = static_cast<std::pair<Lump*, int>*>(user);
    lump->worldMatrix = matrix;
    qv_Lump_NoteChanged(lump);
    lump->collectNext = list->first;
    list->first = lump;
    ++list->second;
    return 0;
}

} // namespace

int qv_Lump_ForEachWithMatrix(Lump* root, qvLumpMatrixCallback callback, const qvM34& start, void* user)
{
    if (!root || !callback) return 0;
    MatrixWalk walk{root, callback, user, false, qv_M34_Identity()};
    return WalkWithMatrix(walk, root, start);
}

Lump* qv_Lump_CollectModels(Lump* root, int* count)
{
    std::pair<Lump*, int> list{nullptr, 0};
    qv_Lump_ForEachWithMatrix(root, CollectModel, qv_M34_Identity(), &list);
    if (count) *count = list.second;
    return list.first;
}

// ---- Transforms -------------------------------------------------------------------------------

void qv_Lump_UpdateWorldMatrixUp(const qvLumpPass& pass, Lump* lump)
{
    if (!lump) return;
    if (lump != pass.root && lump->parent) qv_Lump_UpdateWorldMatrixUp(pass, lump->parent);
    qv_Lump_UpdateWorldMatrix(pass, lump, pass.stamp);
}

namespace {

// The lump's matrix into world space; the climb stops at an absolute lump, or at stop (whose
// space the result is then in; *reached tells).
void ClimbToWorld(const Lump* lump, const Lump* stop, qvM34& out, bool* reached)
{
    out = qv_M34_Identity();
    if (reached) *reached = false;
    for (const Lump* l = lump; l; l = l->parent) {
        if (l == stop) {
            if (reached) *reached = true;
            return;
        }
        qv_M34_MulViaTemp(out, l->matrix, out);
        if (l->flags & LUMP_ABSOLUTE) return;
    }
}

} // namespace

void qv_Lump_GetRelativeMatrix(const Lump* to, const Lump* from, qvM34& out)
{
    if (to == from) {
        out = qv_M34_Identity();
        return;
    }
    bool reached = false;
    qvM34 fromToWorld;
    ClimbToWorld(from, to, fromToWorld, &reached);
    if (reached || !to) {
        out = fromToWorld;
        return;
    }
    qvM34 toToWorld, worldToTo;
    ClimbToWorld(to, nullptr, toToWorld, nullptr);
    qv_M34_Invert(toToWorld, worldToTo);
    qv_M34_MulInto(fromToWorld, worldToTo, out);
}

void qv_Lump_SetAbsolute(Lump* lump)
{
    if (!lump || (lump->flags & LUMP_ABSOLUTE)) return;
    qvM34 parentToWorld;
    qv_Lump_GetRelativeMatrix(nullptr, lump->parent, parentToWorld);
    qv_M34_MulViaTemp(lump->matrix, parentToWorld, lump->matrix);
    qv_ActionReplay_RecordPlacement(lump, true);
    lump->flags |= LUMP_ABSOLUTE;
    qv_Lump_NoteChanged(lump);
}

void qv_Lump_SetRelative(Lump* lump)
{
    if (!lump || !(lump->flags & LUMP_ABSOLUTE)) return;
    qvM34 worldToParent;
    qv_Lump_GetRelativeMatrix(lump->parent, nullptr, worldToParent);
    qv_M34_MulViaTemp(lump->matrix, worldToParent, lump->matrix);
    qv_ActionReplay_RecordPlacement(lump, false);
    lump->flags &= ~LUMP_ABSOLUTE;
    qv_Lump_NoteChanged(lump);
}

void qv_Lump_UpdateMirrored(Lump* lump)
{
    if (!lump) return;
    const bool negative = qv_M34_Determinant(lump->matrix) < 0;
    const bool parentMirrored = lump->parent && (lump->parent->flags & LUMP_MIRRORED);
    if (negative != parentMirrored) lump->flags |= LUMP_MIRRORED;
    else lump->flags &= ~LUMP_MIRRORED;
    qv_Lump_NoteChanged(lump);
}

// ---- Bounds -----------------------------------------------------------------------------------

namespace {

void Grow(qvBox& box, bool& any, const qvBox& part)
{
    if (!any) box = part;
    else qv_BBox_Union(box, part, box);
    any = true;
}

bool SubtreeBox(Lump* lump, bool (*filter)(Lump*), qvBox& box)
{
    bool any = false;
    QV::Model* model = lump->object ? lump->object->GetModel() : nullptr;
    if (model && (!filter || filter(lump))) Grow(box, any, qvBox{model->boxMin, model->boxMax});
    for (Lump* c = lump->child; c; c = c->next) {
        if (filter && !filter(c)) continue;
        qvBox part, placed;
        if (!SubtreeBox(c, filter, part)) continue;
        qvM34 m;
        if (c->flags & LUMP_ABSOLUTE) qv_Lump_GetRelativeMatrix(lump, c, m);
        else m = c->matrix;
        qv_BBox_Transform(part, m, placed);
        Grow(box, any, placed);
    }
    return any;
}

bool NotHidden(Lump* lump) { return !(lump->flags & LUMP_HIDDEN); }

int BoundsOrEmpty(Lump* lump, qvBox& box, bool (*filter)(Lump*))
{
    const int r = qv_Lump_GetBoundingBox(lump, box, filter);
    if (r == 78) {
        box.min = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
        box.max = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    }
    return r;
}

} // namespace

int qv_Lump_GetBoundingBox(Lump* lump, qvBox& box, bool (*filter)(Lump*))
{
    if (!lump || !SubtreeBox(lump, filter, box)) return qv_Fail(78);
    return 0;
}

int qv_Lump_GetBounds(Lump* lump, qvBox& box) { return BoundsOrEmpty(lump, box, nullptr); }
int qv_Lump_GetVisibleBounds(Lump* lump, qvBox& box) { return BoundsOrEmpty(lump, box, NotHidden); }

// ---- Ray casts --------------------------------------------------------------------------------

namespace {

constexpr float kParallel = 1.1920929e-7f;
constexpr float kEdge = 0.0001f;

// The running state of one cast, on the caller's stack: casts may nest.
struct RayCast {
    const qvLumpRayFilter* filter;
    Lump* start;
    float distance;
    Lump* hitLump = nullptr;
    int triangle = 0;
    float u = 0, v = 0;
    const qvModelFace* hitFace = nullptr; // an editable face hit: its corners' texture coordinates
    const qvModelData* hitPrep = nullptr; // a render triangle hit: the render vertices' texture coordinates
    int32_t hitCorners[3] = {};           // that triangle's render vertices
    qvM34 hitMatrix = qv_M34_Identity();
    qvM34 hitInverse = qv_M34_Identity();
    bool done = false;
};

bool FilterHas(const RayCast& cast, uint8_t bit) { return cast.filter && (cast.filter->flags & bit); }

// One triangle (corners a, b, c, drawn with material) against the ray in the model's space; true
// when accepted as the nearest so far, with the distance, index and u, v recorded.
bool CastCorners(RayCast& cast, const qvV3& a, const qvV3& b, const qvV3& c, const QV::Material* material, int index,
                 const qvV3& origin, const qvV3& dir)
{
    qvV3 e1, e2, n;
    qv_V3_Sub(b, a, e1);
    qv_V3_Sub(c, a, e2);
    qvV3 w;
    qv_V3_Sub(origin, a, w);
    // A quick look at where the ray crosses the plane, in edge coordinates without divisions,
    // turns away triangles clearly beside it. Its margin (1% of the triangle) dwarfs rounding;
    // at grazing angles, where its numbers are poor, the full test alone decides.
    {
        qvV3 pv, qv;
        qv_V3_Cross(dir, e2, pv);
        const float det = qv_V3_Dot(e1, pv);
        if (det * det > 1e-4f * qv_V3_Dot(e1, e1) * qv_V3_Dot(e2, e2) * qv_V3_Dot(dir, dir)) {
            const float sign = det > 0 ? 1.0f : -1.0f, size = std::fabs(det), margin = 0.01f * size;
            const float uN = sign * qv_V3_Dot(w, pv);
            if (uN < -margin || uN > size + margin) return false;
            qv_V3_Cross(w, e1, qv);
            const float vN = sign * qv_V3_Dot(dir, qv);
            if (vN < -margin || uN + vN > size + margin) return false;
        }
    }
    qv_V3_Cross(e1, e2, n);
    // The side test on the unit normal, without its square root: d^2 against eps^2 |n|^2.
    const float lenSq = qv_V3_Dot(n, n);
    if (!(lenSq > 0)) return false;
    const float d = qv_V3_Dot(n, dir);
    const float limitSq = kParallel * kParallel * lenSq;
    const bool frontFacing = d < 0 && d * d >= limitSq;
    const bool anyFacing = d * d >= limitSq;
    if (!anyFacing) return false;
    if (!frontFacing && FilterHas(cast, 0x4) && !FilterHas(cast, 0x8)) return false;
    // The geometric tests come first and the material's last: every test only rejects, and most
    // triangles fail on distance or position before their material needs asking.
    // Far planes leave before the division: the bound is loose enough that rounding never
    // turns away a distance the exact test below would take.
    const float num = -qv_V3_Dot(n, w);
    if (std::fabs(num) > 1.0001f * cast.distance * std::fabs(d)) return false;
    const float t = num / d;
    if (!(t >= 0 && t < cast.distance)) return false;
    const qvV3 p{origin.x + t * dir.x - a.x, origin.y + t * dir.y - a.y, origin.z + t * dir.z - a.z};
    // Solve in the plane of the two axes other than the normal's largest.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int i0 = 1, i1 = 2;
    if (ay >= ax && ay >= az) i0 = 0, i1 = 2;
    else if (az >= ax && az >= ay) i0 = 0, i1 = 1;
    const float* E1 = &e1.x;
    const float* E2 = &e2.x;
    const float* P = &p.x;
    const float det = E1[i0] * E2[i1] - E1[i1] * E2[i0];
    if (det == 0) return false;
    const float uNum = P[i0] * E2[i1] - P[i1] * E2[i0];
    const float vNum = E1[i0] * P[i1] - E1[i1] * P[i0];
    if (std::fabs(vNum) > 1.0001f * std::fabs(det) || std::fabs(uNum) > 1.0002f * std::fabs(det)) return false;
    const float u = uNum / det, v = vNum / det;
    if (u < -kEdge || v < -kEdge || u + v > 1.0f + kEdge) return false;
    const qvLumpPickMaterial pick = PickOf(material);
    if (pick.notPickable) return false;
    if (FilterHas(cast, 0x2) && (pick.categories & cast.filter->materialMask) != cast.filter->materialValue)
        return false;
    const bool twoSided = FilterHas(cast, 0x4) ? FilterHas(cast, 0x8) : pick.twoSided;
    if (!twoSided && !frontFacing) return false;
    cast.distance = t;
    cast.triangle = index;
    cast.u = u;
    cast.v = v;
    return true;
}

// Face index of the editable geometry against the ray.
bool CastTriangle(RayCast& cast, const qvModelGeometry& g, int index, const qvV3& origin, const qvV3& dir)
{
    const qvModelFace& face = g.faces[index];
    for (int32_t c : face.corner)
        if (c < 0 || c >= g.vertexCount) return false;
    if (!CastCorners(cast, g.vertices[face.corner[0]].position, g.vertices[face.corner[1]].position,
                     g.vertices[face.corner[2]].position, face.material, index, origin, dir))
        return false;
    cast.hitFace = &face;
    cast.hitPrep = nullptr;
    return true;
}

// The box the part of the ray still in reach (parameters 0 to the nearest hit so far) passes
// through. A triangle whose box misses it cannot be hit, so it is turned away before any
// arithmetic of the triangle test. The margins are far wider than the hit test's edge tolerance
// (0.0001 of the triangle) and the rounding of either side, so no triangle the full test would
// take is ever turned away. Short or axis-aligned segments gain most; a long diagonal pick ray
// reaches a box that holds most of the model and falls through to the full test.
struct SegmentBox {
    float lo[3] = {}, hi[3] = {};

    void Reach(const qvV3& origin, const qvV3& dir, float distance)
    {
        const float* o = &origin.x;
        const float* d = &dir.x;
        for (int k = 0; k < 3; ++k) {
            float a = o[k], b = o[k], slack = 1e-5f * std::fabs(o[k]) + 1e-30f;
            if (d[k] != 0) {
                const float end = o[k] + distance * d[k]; // infinite for a far unbounded ray
                a = std::min(o[k], end);
                b = std::max(o[k], end);
                if (std::isfinite(end)) slack += 1e-5f * std::fabs(end);
            }
            lo[k] = a - slack;
            hi[k] = b + slack;
        }
    }
    bool MayHit(const qvModelGeometry& g, const qvModelFace& face) const
    {
        for (int32_t c : face.corner)
            if (c < 0 || c >= g.vertexCount) return true; // the full test refuses it
        return MayHit(g.vertices[face.corner[0]].position, g.vertices[face.corner[1]].position,
                      g.vertices[face.corner[2]].position);
    }
    bool MayHit(const qvV3& a, const qvV3& b, const qvV3& c) const
    {
        const float* p0 = &a.x;
        const float* p1 = &b.x;
        const float* p2 = &c.x;
        for (int k = 0; k < 3; ++k) {
            const float mn = std::min({p0[k], p1[k], p2[k]}), mx = std::max({p0[k], p1[k], p2[k]});
            const float margin = 0.01f * (mx - mn) + 1e-5f * (std::fabs(mn) + std::fabs(mx));
            if (mx + margin < lo[k] || mn - margin > hi[k]) return false;
        }
        return true;
    }
};

bool CastGeometry(RayCast& cast, const qvModelGeometry& g, const qvV3& origin, const qvV3& dir);
bool CastRenderMesh(RayCast& cast, const qvModelData& prep, const qvV3& origin, const qvV3& dir);

// The triangles a ray meets: the editable geometry's faces when the model keeps them, else the
// render triangles over the render positions (a model read from a current model file).
bool CastMesh(RayCast& cast, const QV::Model& model, const qvV3& origin, const qvV3& dir)
{
    if (model.geometry) return CastGeometry(cast, *model.geometry, origin, dir);
    return model.prep && CastRenderMesh(cast, *model.prep, origin, dir);
}

bool CastModel(RayCast& cast, Lump* lump, QV::Model* model, const qvV3& origin, const qvV3& dir)
{
    if (FilterHas(cast, 0x10) && (lump->rayMask & cast.filter->boundsMask) == cast.filter->boundsValue) {
        float t = 0;
        if (!qv_Intersect_RayBox(qvBox{model->boxMin, model->boxMax}, origin, dir, t) || t >= cast.distance)
            return false;
        cast.distance = t;
        cast.triangle = -1;
        cast.hitFace = nullptr;
        cast.hitPrep = nullptr;
        return true;
    }
    if (!model->geometry && !(model->prep && !model->prep->triangles.empty())) return false;
    // A posed skinned model: the ray must first reach one of its bones' boxes, then its
    // triangles are tested where the pose has put them.
    auto* skinned = dynamic_cast<QV::SkinnedModel*>(lump->object);
    if (skinned && skinned->model == model && model->prep && model->prep->skin) {
        qv_SkinnedPose_Update(skinned, skinned->anim, lump);
        if (qv_SkinnedPose_PickBone(skinned, skinned->anim, origin, dir) < 0) return false;
        const bool swapped = qv_SkinnedPose_TemporaryVertices(model, skinned);
        const bool hit = CastMesh(cast, *model, origin, dir);
        if (swapped) qv_SkinnedPose_RestoreVertices(model);
        return hit;
    }
    return CastMesh(cast, *model, origin, dir);
}

bool CastRenderMesh(RayCast& cast, const qvModelData& prep, const qvV3& origin, const qvV3& dir)
{
    const std::vector<qvV3>& positions = prep.positions[0];
    const int32_t vertices = int32_t(std::min<size_t>(positions.size(), size_t(INT32_MAX)));
    SegmentBox box;
    box.Reach(origin, dir, cast.distance);
    bool hit = false;
    for (int i = 0; i < prep.triangleCount(); ++i) {
        const qvModelTriangle& t = prep.triangles[size_t(i)];
        if (t.v[0] < 0 || t.v[0] >= vertices || t.v[1] < 0 || t.v[1] >= vertices || t.v[2] < 0 || t.v[2] >= vertices)
            continue;
        const qvV3& a = positions[size_t(t.v[0])];
        const qvV3& b = positions[size_t(t.v[1])];
        const qvV3& c = positions[size_t(t.v[2])];
        if (!box.MayHit(a, b, c)) continue;
        const QV::Material* material =
            t.group >= 0 && t.group < prep.groupCount() ? prep.material_groups[size_t(t.group)].material : nullptr;
        if (!CastCorners(cast, a, b, c, material, i, origin, dir)) continue;
        cast.hitFace = nullptr;
        cast.hitPrep = &prep;
        std::memcpy(cast.hitCorners, t.v, sizeof cast.hitCorners);
        hit = true;
        if (FilterHas(cast, 0x20)) break;
        box.Reach(origin, dir, cast.distance);
    }
    return hit;
}

bool CastGeometry(RayCast& cast, const qvModelGeometry& g, const qvV3& origin, const qvV3& dir)
{
    SegmentBox box;
    box.Reach(origin, dir, cast.distance);
    bool hit = false;
    for (int i = 0; i < g.faceCount; ++i) {
        if (!box.MayHit(g, g.faces[i])) continue;
        if (CastTriangle(cast, g, i, origin, dir)) {
            hit = true;
            if (FilterHas(cast, 0x20)) break;
            box.Reach(origin, dir, cast.distance);
        }
    }
    return hit;
}

void CastLump(RayCast& cast, Lump* lump, const qvM34& toStart, const qvLumpRay& ray)
{
    if ((lump->flags & (LUMP_ACTIVE | LUMP_HIDDEN)) != LUMP_ACTIVE) return;
    qvM34 fromStart;
    qv_M34_Invert(toStart, fromStart);
    qvV3 origin, dir;
    qv_M34_TransformPoint(fromStart, ray.origin, origin);
    qv_V3_MulRowM33(fromStart, ray.direction, dir);
    bool hit = false;
    if ((lump->flags & LUMP_HAS_COLLISION) && lump->collisionTree && !FilterHas(cast, 0x80)) {
        if (g_hooks.rayTest) {
            const qvLumpRay local{origin, dir, ray.unbounded};
            Lump* treeLump = nullptr;
            int tri = 0;
            float u = 0, v = 0, dist = cast.distance;
            if (g_hooks.rayTest(lump->collisionTree, local, cast.filter, !FilterHas(cast, 0x40), dist, treeLump, tri,
                                u, v) &&
                dist < cast.distance) {
                cast.distance = dist;
                cast.triangle = tri;
                cast.u = u;
                cast.v = v;
                cast.hitFace = nullptr;
                cast.hitPrep = nullptr;
                hit = true;
            }
        }
    } else {
        QV::Model* model = lump->object ? lump->object->GetModel() : nullptr;
        const bool objectPasses =
            !FilterHas(cast, 0x1) || (lump->rayMask & cast.filter->objectMask) == cast.filter->objectValue;
        if (model && !(lump->flags & (LUMP_OBJECT_HIDDEN | LUMP_NO_PICK)) && objectPasses)
            hit = CastModel(cast, lump, model, origin, dir);
    }
    if (hit) {
        cast.hitLump = lump;
        cast.hitMatrix = toStart;
        cast.hitInverse = fromStart;
        if (FilterHas(cast, 0x20)) cast.done = true;
    }
    // The collision tree stands for the whole subtree below its lump.
    if ((lump->flags & LUMP_HAS_COLLISION) && lump->collisionTree && !FilterHas(cast, 0x80)) return;
    for (Lump* c = lump->child; c && !cast.done; c = c->next) {
        qvM34 m;
        if (c->flags & LUMP_ABSOLUTE) qv_Lump_GetRelativeMatrix(cast.start, c, m);
        else qv_M34_MulInto(c->matrix, toStart, m);
        CastLump(cast, c, m, ray);
    }
}

} // namespace

bool qv_Lump_IntersectRay(Lump* start, const qvLumpRay& ray, const qvLumpRayFilter* filter, qvLumpRayHit& hit)
{
    RayCast cast{filter, start, ray.unbounded ? 3.4028235e38f : 1.00001f};
    hit = qvLumpRayHit{};
    hit.distance = cast.distance;
    if (!start) return false;
    CastLump(cast, start, qv_M34_Identity(), ray);
    hit.distance = cast.distance;
    hit.lump = cast.hitLump;
    hit.triangle = cast.triangle;
    if (!cast.hitLump) return false;
    hit.point = {ray.origin.x + cast.distance * ray.direction.x, ray.origin.y + cast.distance * ray.direction.y,
                 ray.origin.z + cast.distance * ray.direction.z};
    hit.matrix = cast.hitMatrix;
    hit.inverseMatrix = cast.hitInverse;
    hit.u = cast.u;
    hit.v = cast.v;
    if (const qvModelFace* f = cast.hitFace) {
        const float w = 1.0f - cast.u - cast.v;
        for (int k = 0; k < 2; ++k) hit.uv[k] = w * f->uv[0][k] + cast.u * f->uv[1][k] + cast.v * f->uv[2][k];
    } else if (const qvModelData* prep = cast.hitPrep) {
        // The first texture set of the render vertices, when the model has one.
        const std::vector<float>& uv = prep->texCoords[0];
        const float weight[3] = {1.0f - cast.u - cast.v, cast.u, cast.v};
        bool all = true;
        for (int32_t corner : cast.hitCorners) all = all && size_t(corner) * 2 + 1 < uv.size();
        if (all)
            for (int k = 0; k < 2; ++k) {
                hit.uv[k] = 0;
                for (int i = 0; i < 3; ++i) hit.uv[k] += weight[i] * uv[size_t(cast.hitCorners[i]) * 2 + size_t(k)];
            }
    }
    return true;
}

// ---- Clone and creators -----------------------------------------------------------------------

void qv_Lump_Clone(Lump* dst, Lump* src)
{
    if (!dst || !src) return;
    if (src->object) {
        QV::LumpObject* shared = src->object->ShareOrClone();
        qv_Lump_SetObject(dst, shared);
        // SetObject took the lump's reference; drop the one the share or clone gave.
        if (shared) shared->Release();
    }
    dst->matrix = src->matrix;
    dst->worldMatrix = src->worldMatrix;
    qv_Lump_SetColour(dst, src->colour);
    if (g_hooks.copyFaceCache) g_hooks.copyFaceCache(src->faceCacheIndex, dst);
    dst->faceCacheIndex = src->faceCacheIndex;
    dst->dynFlags = src->dynFlags;
    dst->flags = src->flags & ~LUMP_HAS_COLLISION;
    dst->rayMask = src->rayMask;
    dst->userWord = src->userWord;
    dst->modelIndex = src->modelIndex;
    dst->debugFlags = 0;
    dst->dynElement = nullptr;
    dst->dynAttachment = nullptr;
    dst->poolNumber = 0; // the dynamics assign a clone to its pool
    dst->poolFlags = 0;
    qv_Lump_NoteChanged(dst);
    qv_Lump_SetName(dst, src->name);
    for (Lump* c = src->child; c; c = c->next) {
        Lump* copy = new Lump();
        qv_Lump_Clone(copy, c);
        qv_Lump_AttachLast(copy, dst);
    }
    dst->randomValue = qv_Random_Fraction();
}

Lump* qv_Lump_CreateWithObject(const char* name, QV::LumpObject* object)
{
    Lump* lump = new Lump(name);
    qv_Lump_SetObject(lump, object);
    return lump;
}
