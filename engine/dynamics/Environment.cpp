// Environment records come from the engine allocator; a body's three environment actions are its
// timed actions of no end, remembered in its gravity and drag links.
#include "engine/dynamics/Environment.h"

#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Zones.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <cmath>
#include <new>

namespace {

constexpr uint32_t kIgnoresEnvironments = 0x20;
constexpr float kDrag = 0.0005f;

struct EnvState {
    qvDynEnvironment* air = nullptr;
    qvDynEnvironment* water = nullptr;
    qvDynEnvZone* defaultZone = nullptr;
    qvV3 gravity{0, -9.80665f, 0};
    void (*changeHook)(QV::Lump*, qvDynEnvironment*, qvDynEnvironment*) = nullptr;
};

EnvState& State()
{
    static EnvState s;
    return s;
}

// Null is the sole sign of failure here, because the last error is reset to QV_OK even when the
// allocation fails.
qvDynEnvironment* NewEnvironment()
{
    void* block = qv_Mem_Alloc(sizeof(qvDynEnvironment), QV_MEM_ZERO);
    qv_SetLastError(QV_OK);
    return block ? new (block) qvDynEnvironment{} : nullptr;
}

bool IsZero(const qvV3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }
float Length(const qvV3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The link is taken by reference so that the body's own field is cleared with the action; a stale
// link would be removed a second time later.
void Drop(QV::Lump* lump, qvDynTimedNode*& link)
{
    if (link) qv_DynForce_RemoveTimed(link, lump);
    link = nullptr;
}

// A drag term: rewritten in place while its link lives, queued when it starts, dropped at zero.
void SetDrag(QV::Lump* lump, qvDynTimedNode*& link, int32_t kind, const qvV3& v)
{
    if (IsZero(v)) {
        Drop(lump, link);
    } else if (link && link->action) {
        link->action->v = v;
    } else {
        link = qv_DynForce_QueueTimedVector(lump, kind, v, 0, false);
    }
}

void ApplyOne(QV::Lump* lump, qvPhysicsObject* o, const qvDynEnvironment& e, int mode)
{
    if (o->behaviourOptions & kIgnoresEnvironments) return;
    float g = e.gravityFactor, d = e.dragFactor;
    // Blends by the submerged part, one level outwards only. In water at 0.25, gravity is 0.25 *
    // 0.2 + 0.75 * 1 = 0.8 and drag 0.25 * 50 + 0.75 * 1 = 13.25. At 1 or above the inner factors
    // stand alone.
    if (e.outer && o->submergedFraction < 1) {
        const float s = o->submergedFraction;
        g = s * g + (1 - s) * e.outer->gravityFactor;
        d = s * d + (1 - s) * e.outer->dragFactor;
    }
    if (mode & 1) {
        const qvV3& gv = State().gravity;
        const qvV3 G{gv.x * g, gv.y * g, gv.z * g};
        if (IsZero(G)) {
            // Unchanged gravity leaves the queued action alone, so applying every step costs no
            // requeueing. Going from air to full water changes y from -9.80665 to about -1.96133,
            // and the old action is dropped before the new one is queued, so the two never add up.
            Drop(lump, o->gravityLink);
        } else if (!o->gravityLink || G.x != o->gravityForce.x || G.y != o->gravityForce.y || G.z != o->gravityForce.z) {
            Drop(lump, o->gravityLink);
            o->gravityLink = qv_DynForce_QueueTimedVector(lump, QV_DYN_ACT_LINEAR_ACCEL, G, 0, false);
        }
        o->gravityForce = G;
    }
    if (mode & 2) {
        const qvV3& v = o->velocity;
        // The drag is worked out from the velocity at this moment and stays fixed in the action
        // until the next apply. A body without positive mass gets a zero vector, which makes
        // SetDrag drop the action.
        const float k = o->mass > 0 ? Length(v) * d * kDrag / o->mass : 0;
        SetDrag(lump, o->linearDragLink, QV_DYN_ACT_LINEAR_BRAKE, {k * v.x, k * v.y, k * v.z});
        const qvV3& w = o->angularVelocity;
        const float kw = Length(w) * d * kDrag;
        const qvV3& m = o->inertia;
        // Each axis is divided by its own inertia, and an axis with zero inertia gets no braking.
        // Spinning at 2 about y with drag factor 1 and inertia 500 gives 0.001 * 2 / 500 =
        // 0.000004.
        const qvV3 A{m.x != 0 ? kw * w.x / m.x : 0, m.y != 0 ? kw * w.y / m.y : 0, m.z != 0 ? kw * w.z / m.z : 0};
        SetDrag(lump, o->angularDragLink, QV_DYN_ACT_ANGULAR_BRAKE, A);
    }
}

} // namespace

int qv_Env_Startup()
{
    EnvState& s = State();
    // Air must come first, since water blends towards it and the default zone uses it. Records
    // that already exist are kept, so a call after a complete start-up only resets gravity.
    if (!s.air) {
        s.air = NewEnvironment();
        if (!s.air) return QV_ERR_NO_MEMORY;
        s.air->gravityFactor = 1;
        s.air->dragFactor = 1;
    }
    if (!s.water) {
        s.water = NewEnvironment();
        if (!s.water) return QV_ERR_NO_MEMORY;
        s.water->density = 1000;
        s.water->gravityFactor = 0.2f;
        s.water->dragFactor = 50;
        s.water->outer = s.air;
        s.water->flags = 3;
    }
    if (!s.defaultZone) {
        s.defaultZone = qv_Env_MakeZone(s.air);
        if (!s.defaultZone) return QV_ERR_NO_MEMORY;
        // The default zone set: the default zone as its root, active, where bodies join.
        auto* zone = static_cast<qvDynZone*>(s.defaultZone->zone);
        qvDynZoneSet* set = qv_Zone_CreateZoneSet(0, zone);
        if (!set) return QV_ERR_NO_MEMORY;
        zone->flags &= ~QV_ZONE_DEFAULT;
        zone->owner = s.defaultZone;
        // The set has to be current before it is activated, because the activating call takes no
        // set and works on the current one. JoinTree adds bodies to this set.
        qv_Zone_SetCurrentSet(set);
        qv_Zone_SetCurrentSetActive();
    }
    // Discards any value given earlier through qv_Env_SetGravity.
    s.gravity = {0, -9.80665f, 0};
    return QV_OK;
}

int qv_Env_Shutdown()
{
    EnvState& s = State();
    qv_Env_Free(s.water);
    qv_Env_Free(s.air);
    // The default zone goes before its set, because freeing it still reads the set to see whether
    // it is the root. Freeing a zone never touches its environment, so air may already be gone.
    qv_Env_FreeZone(s.defaultZone);
    qv_Zone_DestroyCurrentSet();
    s.water = s.air = nullptr;
    s.defaultZone = nullptr;
    return QV_OK;
}

qvDynEnvironment* qv_Env_Air() { return State().air; }
qvDynEnvironment* qv_Env_Water() { return State().water; }
qvDynEnvZone* qv_Env_DefaultZone() { return State().defaultZone; }

void qv_Env_Apply(QV::Lump* lump, const qvDynEnvironment* environment, int mode, bool spreadToNext,
                  bool spreadToChildren)
{
    qvPhysicsObject* o = qv_DynLump_Physics(lump);
    if (!o || !environment) return;
    // The loop goes down through first children and recurses for siblings. The caller's spread
    // flags hold for the starting body only; below it both are on, so the whole subtree is
    // covered.
    for (;;) {
        if (o->resting) return; // with its subtree
        ApplyOne(o->lump, o, *environment, mode);
        if (spreadToNext && o->next && o->next->lump) qv_Env_Apply(o->next->lump, environment, mode, true, true);
        if (!spreadToChildren || !o->firstChild || !o->firstChild->lump) return;
        o = o->firstChild;
        spreadToNext = spreadToChildren = true;
    }
}

void qv_Env_SetFromZone(const qvDynEnvZone* zone, QV::Lump* lump)
{
    qvPhysicsObject* o = qv_DynLump_Physics(lump);
    if (!o) return;
    // Without a zone the alternate environment may be null too; the apply then does nothing and
    // the actions already queued stay.
    o->environment = zone ? zone->environment : o->alternateEnvironment;
    // Kind 1 spreads this body's environment and mode to the bodies below without changing their
    // own environment fields.
    qv_Env_Apply(lump, o->environment, o->environmentMode, false, o->environmentKind == 1);
}

// Applying again refreshes the drag for the current velocity. The change hook is not called from
// here, even if the environment differs.
void qv_Env_InsideCallBack(QV::Lump* lump, const qvDynEnvZone* zone) { qv_Env_SetFromZone(zone, lump); }

int qv_Env_TransitionCallBack(QV::Lump* lump, const qvDynEnvZone* zone, uint8_t flag)
{
    qvPhysicsObject* o = qv_DynLump_Physics(lump);
    if (flag || !o) return 0;
    // Saved first because SetFromZone overwrites it. The hook therefore runs after the new actions
    // are in place, and only when the environment pointer really changed.
    qvDynEnvironment* before = o->environment;
    qv_Env_SetFromZone(zone, lump);
    if (o->environment != before) qv_Env_NotifyChange(lump, before, o->environment);
    return 0;
}

void qv_Env_NotifyChange(QV::Lump* lump, qvDynEnvironment* from, qvDynEnvironment* to)
{
    if (State().changeHook) State().changeHook(lump, from, to);
}

void qv_Env_BoundaryCallBack(QV::Lump*, const void*, uint8_t) {}

void qv_Env_SetChangeHook(void (*hook)(QV::Lump*, qvDynEnvironment*, qvDynEnvironment*)) { State().changeHook = hook; }

// The top body's siblings are left out; with kind 2 the recursion takes in all siblings further
// down.
void qv_Env_Join(int mode, int kind, QV::Lump* lump) { qv_Env_JoinTree(lump, mode ? mode : 3, kind, false); }

void qv_Env_JoinTree(QV::Lump* lump, int mode, int kind, bool includeNext)
{
    qvPhysicsObject* o = qv_DynLump_Physics(lump);
    if (!o) return;
    qv_Zone_AddBodyToCurrentSet(lump);
    o->environmentMode = mode;
    // Only records the environment: no action is queued until it is next applied. Without a
    // default zone, air is used directly.
    o->environment = State().defaultZone ? State().defaultZone->environment : State().air;
    o->environmentKind = kind;
    // With kind 2 each body below gets its own environment and zone membership, while other kinds
    // join this body alone.
    if (kind != 2) return;
    if (includeNext && o->next && o->next->lump) qv_Env_JoinTree(o->next->lump, mode, 2, true);
    if (o->firstChild && o->firstChild->lump) qv_Env_JoinTree(o->firstChild->lump, mode, 2, true);
}

void qv_Env_Leave(QV::Lump* lump)
{
    qvPhysicsObject* o = qv_DynLump_Physics(lump);
    if (!o) return;
    qv_Zone_RemoveBodyRecords(lump, qv_Zone_CurrentSet());
    // Clearing the links also makes a later apply queue gravity afresh, though the remembered
    // gravityForce is kept. Bodies below are not touched.
    Drop(lump, o->gravityLink);
    Drop(lump, o->linearDragLink);
    Drop(lump, o->angularDragLink);
    o->environment = nullptr;
}

int qv_Env_SetMode(QV::Lump* lump, int mode)
{
    qvPhysicsObject* o = qv_DynLump_Physics(lump);
    if (!o) return qv_Fail(QV_ERR_INVALID_PARAM);
    // Takes effect when the environment is next applied from a zone. A cleared bit stops updates
    // of that action but does not remove one already queued.
    o->environmentMode = mode;
    return QV_OK;
}

int qv_Env_GetMode(QV::Lump* lump)
{
    const qvPhysicsObject* o = qv_DynLump_Physics(lump);
    return o ? o->environmentMode : 0;
}

float qv_Env_GetGravity() { return -State().gravity.y; }

int qv_Env_SetGravity(float g)
{
    // Gravity no body could be stepped under (not finite, or a thousand g) is refused.
    if (!std::isfinite(g) || std::fabs(g) > 1e4f) return qv_Fail(QV_ERR_INVALID_PARAM);
    // A positive g pulls down along y and a negative one pushes up. Bodies pick up the change at
    // their next apply, when the new vector differs from the remembered one.
    State().gravity = {0, -g, 0};
    return QV_OK;
}

const qvV3& qv_Env_GravityVector() { return State().gravity; }

qvDynEnvironment* qv_Env_Copy(const qvDynEnvironment* environment)
{
    if (!environment) return nullptr;
    qvDynEnvironment* copy = NewEnvironment();
    // A shallow copy: the outer environment is shared with the source, so it must outlive both.
    if (copy) *copy = *environment;
    qv_SetLastError(QV_OK);
    return copy;
}

qvDynEnvZone* qv_Env_MakeZone(qvDynEnvironment* environment)
{
    void* block = qv_Mem_Alloc(sizeof(qvDynEnvZone), QV_MEM_ZERO);
    qv_SetLastError(QV_OK);
    if (!block) return nullptr;
    auto* zone = new (block) qvDynEnvZone{};
    // The environment is borrowed, not copied, and freeing the zone leaves it alone, so whoever
    // made it must free it.
    zone->environment = environment;
    zone->zone = qv_Zone_CreateZone(zone);
    if (!zone->zone) {
        qv_Mem_Free(zone);
        return nullptr;
    }
    // The link back to the owner is what lets FreeOwnerVisit find this record from a zone met
    // during the walk.
    static_cast<qvDynZone*>(zone->zone)->owner = zone;
    return zone;
}

void qv_Env_Free(qvDynEnvironment* environment)
{
    if (environment && qv_Mem_State() != QV_MEM_STATE_SHUTDOWN) qv_Mem_Free(environment);
}

namespace {

// One environment zone: refused (221) while its zone has children; otherwise the zone leaves its
// parent and the records pointing at it and goes, then the block.
int FreeOneZone(qvDynEnvZone* zone)
{
    auto* z = static_cast<qvDynZone*>(zone->zone);
    // Nothing has been changed yet at this point, so a refused zone stays fully usable.
    if (z && z->firstChild) return 221; // zones still below it
    if (z) {
        if (z->set && z->set->root == z) { // a set's root: the set keeps a null root
            z->owner = nullptr;
            qv_Zone_Unlink(z);
        }
        qv_Zone_DestroyZone(z);
    }
    if (qv_Mem_State() != QV_MEM_STATE_SHUTDOWN) qv_Mem_Free(zone);
    return QV_OK;
}

// A visited zone whose owner is an environment zone (one pointing back at it) is freed with it.
int FreeOwnerVisit(qvDynZone* z, void* self)
{
    auto* owner = static_cast<qvDynEnvZone*>(z->owner);
    // The starting zone is skipped because qv_Env_FreeZone frees it last. Zones without a matching
    // owner are passed over and stay, which can make their parent refuse with 221.
    if (!owner || owner == self || owner->zone != z) return 0;
    return FreeOneZone(owner);
}

} // namespace

int qv_Env_FreeZone(qvDynEnvZone* zone)
{
    if (!zone) return QV_OK;
    // The zones below it and those after it among its siblings, children before their parents;
    // a zone that cannot go yet ends the walk.
    if (auto* z = static_cast<qvDynZone*>(zone->zone)) qv_Zone_VisitZones(z, FreeOwnerVisit, zone);
    return FreeOneZone(zone);
}

int qv_DynObject_SetSubmergedFraction(qvPhysicsObject* body, float fraction)
{
    if (!body) return qv_Fail(QV_ERR_INVALID_PARAM);
    // Stored as given, without clamping, and read at the next apply. The blend weights are meant
    // for 0 to 1, and it matters only in an environment with an outer one.
    body->submergedFraction = fraction;
    return QV_OK;
}
