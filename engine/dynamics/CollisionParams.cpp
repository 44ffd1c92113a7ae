// The parameter table. Where the parameter bits and the core's flag word disagree, the core's
// values win: "no world collision" is the core's world-contact bit (0x80000, where 0x80 is the
// core's no-shared-cache mark) and "wants the parent's cache" takes the free 0x100 (0x1 is the
// core's level bit).
#include "engine/dynamics/CollisionParams.h"

#include "engine/dynamics/DynFace.h"
#include "engine/dynamics/DynFaceCache.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Membership.h"
#include "engine/physics/PhysRows.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/scene/Lump.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"
#include "engine/system/Memory.h"

#include <cstring>
#include <utility>

namespace {

struct FlagParameter {
    int number;
    uint32_t bit;
};

constexpr FlagParameter kFlags[] = {
    {0, QV_PHYS_NO_WORLD_CONTACT},
    {9, QV_PHYS_INFINITE_INERTIA},
    {10, QV_PHYS_INFINITE_MASS},
    {16, QV_PHYS_NEVER_REST},
    {17, QV_PHYS_NO_BODY_CONTACT},
};

qvPhysicsObject* Checked(int number, QV::Lump* lump)
{
    if (number < 0 || number >= QV_DYN_COLLISION_PARAMETERS) {
        qv_ScriptLog_Printf("Dynamics: no collision parameter %d", number);
        return nullptr;
    }
    qvPhysicsObject* body = lump ? qv_DynLump_Physics(lump) : nullptr;
    if (!body) qv_ScriptLog_Printf("Dynamics: collision parameter %d of a lump without a body", number);
    return body;
}

// The body whose cache a jointed child shares: the root of its joint parents (or of the physics
// tree for a body jointed without the hierarchy). Null for a body with no parent.
qvPhysicsObject* CacheRoot(qvPhysicsObject* b)
{
    qvPhysicsObject* up = b->jointParent ? qv_DynLump_Physics(b->jointParent) : b->parent;
    if (!up) return nullptr;
    for (;;) {
        qvPhysicsObject* next = up->jointParent ? qv_DynLump_Physics(up->jointParent) : up->parent;
        if (!next) return up;
        up = next;
    }
}

void BoxFromShape(qvPhysicsObject* b)
{
    if (!b->shape) {
        b->collisionBox = qvBox{};
        return;
    }
    const qvBox& s = b->shape->bounds;
    b->collisionBox = qvBox{{s.min.x - 0.015f, s.min.y - 0.015f, s.min.z - 0.015f},
                            {s.max.x + 0.015f, s.max.y + 0.015f, s.max.z + 0.015f}};
}

void CopySix(float* to, uintptr_t from) { std::memcpy(to, reinterpret_cast<const float*>(from), 6 * sizeof(float)); }

// Points the cache's list at a store (a window onto it), or back at a list of its own for none.
int SetStore(qvDynFaceCache* c, qvDynFaceList* store)
{
    if (c->list && c->list->store == store && (store || !c->list->store)) return QV_OK;
    qvDynFaceList* list = store ? qv_DynFaceList_NewWindow(store) : qv_DynFaceList_New(64, 64);
    if (!list) return qv_Fail(QV_ERR_NO_MEMORY);
    qv_DynFaceList_Free(c->list);
    c->list = list;
    c->count = 0;
    c->faces = nullptr;
    c->valid = 0;
    return QV_OK;
}

struct Engine {
    qvDynFaceList* store = nullptr;
};
Engine& TheEngine()
{
    static Engine e;
    return e;
}

void SetBit(uint32_t& word, uint32_t bit, bool on) { word = on ? word | bit : word & ~bit; }

} // namespace

uint32_t qv_DynCollision_FlagOf(int number)
{
    for (const FlagParameter& f : kFlags)
        if (f.number == number) return f.bit;
    return number == 12 ? QV_DYN_WANTS_PARENT_CACHE : 0;
}

int qv_DynCollision_Get(int number, QV::Lump* lump, uintptr_t* value)
{
    qvPhysicsObject* b = Checked(number, lump);
    if (!b || !value) return qv_Fail(QV_ERR_INVALID_PARAM);
    qvDynFaceCache* c = b->faceCache;
    switch (number) {
    case 3: *value = c ? c->materialMask : 0; break;
    case 4: *value = c ? c->materialValue : 0; break;
    case 5: *value = c ? c->lumpMask : 0; break;
    case 6: *value = c ? c->lumpValue : 0; break;
    case 7: {
        QV::Lump* root = nullptr;
        qv_DynFaceCache_TakeRootLump(c, &root);
        *value = reinterpret_cast<uintptr_t>(root);
        break;
    }
    case 13:
        if (b->shape && !(b->explicitParameters >> 13 & 1)) {
            const uintptr_t d = b->world ? b->world->collisionDefaults[13] : 0;
            if (d) CopySix(&b->collisionBox.min.x, d);
            else BoxFromShape(b);
        }
        *value = reinterpret_cast<uintptr_t>(&b->collisionBox);
        break;
    case 14: *value = c ? reinterpret_cast<uintptr_t>(c->margins) : 0; break;
    case 15: *value = c && c->list ? reinterpret_cast<uintptr_t>(c->list->store) : 0; break;
    case 1: *value = b->category; break;
    case 2: *value = ~b->excluded; break;
    case 8: *value = 0; break;
    case 11: *value = b->stopSinking; break;
    case 12: *value = (b->flags & (QV_DYN_WANTS_PARENT_CACHE | QV_PHYS_USES_PARENT_CACHE)) ? 1 : 0; break;
    default: *value = (b->flags & qv_DynCollision_FlagOf(number)) ? 1 : 0; break;
    }
    return QV_OK;
}

namespace {

// A parameter's set on the lump's body b (the number checked by the caller).
inline int SetOn(qvPhysicsObject* b, QV::Lump* lump, int number, uintptr_t value)
{
    qvDynFaceCache* c = b->faceCache;
    const auto word = uint32_t(value);
    switch (number) {
    case 1: b->category = word; break;
    case 2: b->excluded = ~word; break; // kept as the groups ignored
    case 3:
        if (c) c->materialMask = word;
        break;
    case 4:
        if (c) c->materialValue = word;
        break;
    case 5:
        if (c) c->lumpMask = word;
        break;
    case 6:
        if (c) c->lumpValue = word;
        break;
    case 7:
        if (!c && value) c = qv_DynCollision_MakeFaceCache(lump);
        if (!c) break;
        c->root = reinterpret_cast<QV::Lump*>(value);
        c->valid = 0;
        break;
    case 13:
        if (value) CopySix(&b->collisionBox.min.x, value);
        else BoxFromShape(b);
        break;
    case 14:
        if (!c) break;
        if (value) CopySix(c->margins, value);
        else
            for (int i = 0; i < 6; ++i) c->margins[i] = i < 3 ? -0.1f : 0.1f;
        break;
    case 15:
        if (c) return SetStore(c, reinterpret_cast<qvDynFaceList*>(value));
        break;
    case 8: break;
    case 11: b->stopSinking = uint8_t(value); break;
    case 12:
        if (!CacheRoot(b)) { // remembered for when the body is jointed
            SetBit(b->flags, QV_PHYS_USES_PARENT_CACHE, false);
            SetBit(b->flags, QV_DYN_WANTS_PARENT_CACHE, value & 1);
            break;
        }
        if (value) {
            if (b->faceCache && !(b->flags & QV_PHYS_USES_PARENT_CACHE)) {
                qv_ScriptLog_Printf("Dynamics: a jointed body with its own cache cannot use its parent's");
                return qv_Fail(QV_ERR_INVALID_PARAM);
            }
            b->faceCache = CacheRoot(b)->faceCache; // shared, the root's
            b->flags |= QV_PHYS_USES_PARENT_CACHE;
        } else if (b->flags & QV_PHYS_USES_PARENT_CACHE) {
            b->faceCache = nullptr;
            b->flags &= ~QV_PHYS_USES_PARENT_CACHE;
        }
        b->flags &= ~QV_DYN_WANTS_PARENT_CACHE;
        break;
    case 17: SetBit(b->flags, QV_PHYS_NO_BODY_CONTACT, value != 0); break;
    default: SetBit(b->flags, qv_DynCollision_FlagOf(number), value & 1); break; // 0, 9, 10, 16
    }
    return QV_OK;
}

// Parameter N back to its world default unless set explicitly. Each number is a constant of its
// own instance, which then holds its own case of the set alone.
template <int N>
void ResetOne(qvPhysicsObject* b, QV::Lump* lump)
{
    if (!(b->explicitParameters >> N & 1) && b->world) SetOn(b, lump, N, b->world->collisionDefaults[N]);
}

template <int... N>
void ResetEach(qvPhysicsObject* b, QV::Lump* lump, std::integer_sequence<int, N...>)
{
    (ResetOne<N>(b, lump), ...);
}

} // namespace

int qv_DynCollision_Set(int number, QV::Lump* lump, uintptr_t value)
{
    qvPhysicsObject* b = Checked(number, lump);
    if (!b) return qv_Fail(QV_ERR_INVALID_PARAM);
    return SetOn(b, lump, number, value);
}

int qv_DynCollision_SetExplicitly(QV::Lump* lump, int number, uintptr_t value)
{
    qvPhysicsObject* b = Checked(number, lump);
    if (!b) return qv_Fail(QV_ERR_INVALID_PARAM);
    b->explicitParameters |= 1u << number;
    return qv_DynCollision_Set(number, lump, value);
}

bool qv_DynCollision_IsExplicit(QV::Lump* lump, int number)
{
    const qvPhysicsObject* b = lump ? qv_DynLump_Physics(lump) : nullptr;
    return b && number >= 0 && number < QV_DYN_COLLISION_PARAMETERS && (b->explicitParameters >> number & 1);
}

// ---- Defaults ----

int qv_DynCollision_ApplyDefault(QV::Lump* lump, int number)
{
    qvPhysicsObject* b = Checked(number, lump);
    if (!b) return qv_Fail(QV_ERR_INVALID_PARAM);
    if (!b->world) return QV_OK;
    return qv_DynCollision_Set(number, lump, b->world->collisionDefaults[number]);
}

int qv_DynCollision_ResetToDefault(QV::Lump* lump, int number)
{
    qvPhysicsObject* b = Checked(number, lump);
    if (!b) return qv_Fail(QV_ERR_INVALID_PARAM);
    if (b->explicitParameters >> number & 1) return QV_OK;
    return qv_DynCollision_ApplyDefault(lump, number);
}

void qv_DynCollision_ResetAllToDefaults(QV::Lump* lump)
{
    // As qv_DynCollision_ResetToDefault for each number, the body looked up once.
    qvPhysicsObject* b = lump ? qv_DynLump_Physics(lump) : nullptr;
    if (!b) return;
    ResetEach(b, lump, std::make_integer_sequence<int, QV_DYN_COLLISION_PARAMETERS>{});
}

int qv_DynCollision_Copy(QV::Lump* source, int number, QV::Lump* target)
{
    qvPhysicsObject* from = Checked(number, source);
    if (!from || !Checked(number, target)) return qv_Fail(QV_ERR_INVALID_PARAM);
    if (!(from->explicitParameters >> number & 1)) return qv_DynCollision_ApplyDefault(target, number);
    uintptr_t value = 0;
    qv_DynCollision_Get(number, source, &value);
    return qv_DynCollision_SetExplicitly(target, number, value);
}

int qv_DynCollision_SetCacheRootExplicitly(QV::Lump* lump, QV::Lump* root)
{
    return qv_DynCollision_SetExplicitly(lump, 7, reinterpret_cast<uintptr_t>(root));
}

int qv_DynCollision_SetBoxExplicitly(QV::Lump* lump, const float* box)
{
    return qv_DynCollision_SetExplicitly(lump, 13, reinterpret_cast<uintptr_t>(box));
}

// ---- Face caches and the store ----

qvDynFaceCache* qv_DynCollision_MakeFaceCache(QV::Lump* lump)
{
    qvPhysicsObject* b = lump ? qv_DynLump_Physics(lump) : nullptr;
    if (!b) return nullptr;
    if (b->faceCache) return b->faceCache;
    qvDynFaceCache* c = qv_DynFaceCache_New(nullptr, 64, 64);
    if (!c) {
        qv_SetLastError(QV_ERR_NO_MEMORY);
        return nullptr;
    }
    b->faceCache = c;
    for (int number : {14, 15, 5, 6, 3, 4}) qv_DynCollision_ApplyDefault(lump, number);
    return c;
}

qvDynFaceList* qv_DynCollision_FaceStore() { return TheEngine().store; }

void qv_DynCollision_FreeFaceStore()
{
    qv_DynFaceList_Free(TheEngine().store);
    TheEngine().store = nullptr;
}

static void DefaultStoreBelow(QV::Lump* lump)
{
    for (QV::Lump* l = lump; l;) {
        qvPhysicsObject* b = qv_DynLump_Physics(l);
        if (!b) break;
        qv_DynCollision_ResetToDefault(l, 15);
        DefaultStoreBelow(b->firstChildLump);
        l = b->nextLump;
    }
}

int qv_DynCollision_GiveWorldFaceStore(qvDynWorld* world)
{
    if (!world) return qv_Fail(QV_ERR_INVALID_PARAM);
    if (world->faceStore) return QV_OK;
    Engine& e = TheEngine();
    if (!e.store) e.store = qv_DynFaceList_New(1000);
    if (!e.store) return qv_Fail(QV_ERR_NO_MEMORY);
    world->faceStore = e.store;
    world->collisionDefaults[15] = reinterpret_cast<uintptr_t>(e.store);
    DefaultStoreBelow(world->firstLump);
    return QV_OK;
}

void qv_DynCollision_FreeCacheOf(qvPhysicsObject* body)
{
    if (!body || !body->faceCache) return;
    if (!(body->flags & QV_PHYS_USES_PARENT_CACHE)) qv_DynFaceCache_Free(body->faceCache);
    body->faceCache = nullptr;
}

void qv_DynCollision_FollowJoints(QV::Lump* lump)
{
    qvPhysicsObject* b = lump ? qv_DynLump_Physics(lump) : nullptr;
    if (!b) return;
    qvPhysicsObject* root = CacheRoot(b);
    if (b->flags & QV_PHYS_USES_PARENT_CACHE) {
        if (root) {
            b->faceCache = root->faceCache;
        } else { // no root to share with: the request waits for the next joint
            b->faceCache = nullptr;
            b->flags = (b->flags & ~QV_PHYS_USES_PARENT_CACHE) | QV_DYN_WANTS_PARENT_CACHE;
        }
    } else if ((b->flags & QV_DYN_WANTS_PARENT_CACHE) && root && !b->faceCache) {
        qv_DynCollision_Set(12, lump, 1);
    }
    for (QV::Lump* c = b->firstChildLump; c;) {
        qvPhysicsObject* child = qv_DynLump_Physics(c);
        if (!child) break;
        qv_DynCollision_FollowJoints(c);
        c = child->nextLump;
    }
}

int qv_DynCollision_UpdateFaceCacheHook(void*, qvPhysicsObject* body, qvPlane* plane)
{
    qvDynFaceCache* c = body ? body->faceCache : nullptr;
    if (!c || !c->root || !c->list) return QV_OK; // nothing to gather from: the faces it holds stay
    // The body's box: its collision box once one is set, else its shape's bounds.
    const qvBox& own = body->collisionBox;
    const bool empty = own.min.x == 0 && own.min.y == 0 && own.min.z == 0 && own.max.x == 0 && own.max.y == 0 &&
                       own.max.z == 0;
    const qvBox box = !empty ? own : body->shape ? body->shape->bounds
                                                 : qvBox{};
    // The body's placement in the root lump's frame, where the step starts and where it ends: the
    // trial placement the contacts are swept to once the step has made it, else the start moved
    // on by the velocity.
    qvM34 matrix = body->start, end = body->start;
    end.P.x += body->velocity.x * QV_PHYS_STEP;
    end.P.y += body->velocity.y * QV_PHYS_STEP;
    end.P.z += body->velocity.z * QV_PHYS_STEP;
    if (body->trial) {
        const qvV3& t = body->trial->P;
        const float dx = t.x - body->start.P.x, dy = t.y - body->start.P.y, dz = t.z - body->start.P.z;
        if (dx * dx + dy * dy + dz * dz > 1e-8f) end = *body->trial;
    }
    // The region reaches as far as the body would move in six steps: five beyond the step's end,
    // so that a fast body refills every fifth step or so rather than every step. (Four steps
    // refilled every third step, each refill scanning nearly the same octree leaves: per step the
    // longer region costs less.)
    const float reach = 6 * QV_PHYS_STEP;
    qvV3 motion{body->velocity.x * reach, body->velocity.y * reach, body->velocity.z * reach};
    if (c->root) {
        qvM34 worldToRoot;
        qv_Lump_GetRelativeMatrix(c->root, nullptr, worldToRoot);
        qv_M34_MulInto(body->start, worldToRoot, matrix);
        const qvM34 endInWorld = end;
        qv_M34_MulInto(endInWorld, worldToRoot, end);
        const qvV3 world = motion;
        qv_V3_MulRowM33(worldToRoot, world, motion);
    }
    bool rebuilt = false;
    const int result = qv_DynFaceCache_Update(*c, nullptr, box, matrix, &motion, reinterpret_cast<intptr_t>(body->lump),
                                              rebuilt, &end);
    // A new collection that met a special surface (water, say) reports the plane of the last
    // such face: the body's zone plane.
    if (result != QV_OK || !rebuilt || !plane || c->specialEnd <= 0 || c->specialEnd > c->list->count) return result;
    const qvDynFace& special = c->list->Face(c->specialEnd - 1);
    *plane = qvPlane{special.n, special.offset};
    return 1;
}
