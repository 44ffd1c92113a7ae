/*
 * Lends a limited set of preallocated physics bodies to a larger set of lumps. A group owns the
 * bodies and a free list, a pool holds a template's properties and names the group it draws from,
 * and a lump carries only its pool's number. Binding takes a body off the free list, fills it from
 * the pool and the template, attaches it to the lump and places it under a parent body or in a
 * world; releasing saves some state in the lump's flags and returns the body. A periodic sweep
 * releases bodies that rest and that no other body's collision cache covers. Binds can be written
 * to the action replay, whose playback runs through the same bind and unbind code.
 */
#include "engine/dynamics/Pools.h"

#include "engine/dynamics/Accessories.h"
#include "engine/dynamics/Breakables.h"
#include "engine/dynamics/CollisionOctree.h"
#include "engine/dynamics/CollisionParams.h"
#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynFaceCache.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Environment.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Joints.h"
#include "engine/dynamics/Membership.h"
#include "engine/dynamics/Springs.h"
#include "engine/dynamics/Startup.h"
#include "engine/maths/Form.h"
#include "engine/physics/PhysMemory.h"
#include "engine/physics/PhysWorld.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/scene/Lump.h"
#include "engine/system/ActionReplay.h"
#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Activity bit that, together with a recent sleepStamp, holds the sweep off a body; see Grace.
constexpr uint32_t kGraceFlag = 0x8000;
constexpr uint32_t kInPhysicsList = 0x800;       // activity: the physics frame lists the body
constexpr uint32_t kSweepSkip = 0x8000000;       // flag word: the sweep leaves the body alone
constexpr uint32_t kSweepAlways = 0x10000000;    // flag word: released when uncovered, resting or not
constexpr uint32_t kSweepMemberBox = 0x20000000; // flag word: its octree member's box is its region

// One instance serves the whole process. Pools and groups are known outside by index plus one, so
// 0 means none in poolNumber, in a pool's group and as a creation result.
struct PoolState {
    qvDynObjectPool* pools[QV_DYN_POOL_SLOTS] = {};
    qvDynObjectPoolGroup* groups[QV_DYN_POOL_GROUPS] = {};
    // Stamped on each pool when it is created. A pool made while this is 0 has no group, so
    // assigning lumps to it fails.
    int currentGroup = 0;
    int phase = 0;               // advanced before each sweep: the first sweep examines index 1 mod 4
    QV::Lump* binding = nullptr; // the lump whose children are being bound
    qvReplayChannel* bindChannel = nullptr;
    qvReplayChannel* levelChannel = nullptr;
    qvReplayChannel* velocityChannel = nullptr;
};

PoolState& P()
{
    static PoolState s;
    return s;
}

qvDynObjectPool* PoolOf(const QV::Lump* lump) { return lump ? qv_DynPool_Get(lump->poolNumber) : nullptr; }
qvDynObjectPoolGroup* GroupOf(const qvDynObjectPool* pool) { return pool ? qv_DynPoolGroup_Get(pool->group) : nullptr; }

// Takes back the counts that qv_DynPool_AssignLump added. Once poolNumber is 0, qv_DynPool_Release
// refuses the lump, so a body meant for the free list has to be released before this.
void Leave(QV::Lump* lump)
{
    qvDynObjectPool* pool = PoolOf(lump);
    if (!pool) return;
    if (qvDynObjectPoolGroup* g = GroupOf(pool)) --g->assignedCount;
    --pool->lumpCount;
    lump->poolNumber = 0;
}

// A bind or unbind event, while the replay records and the pool asks for it (object flag 0x40000).
void RecordBind(const qvDynObjectPool& pool, QV::Lump* lump, const qvPhysicsObject* body, bool bind)
{
    // Playback applies records through BindLump and Unbind, which both come here, so without the
    // playback test a replay would record itself.
    if (!(pool.objectFlags & 0x40000) || !P().bindChannel || qv_ActionReplay_IsPlayingBack()) return;
    // Byte 0 tells bind from unbind, byte 1 notes that a lump being bound lacked LUMP_ABSOLUTE,
    // and bytes 4 to 7 hold the body's handle; the rest stay zero. The size must match the 12
    // given when the channel is registered.
    uint8_t record[12] = {};
    record[0] = bind ? 1 : 0;
    record[1] = bind && !(lump->flags & LUMP_ABSOLUTE) ? 1 : 0;
    const uint32_t handle = qv_DynPool_Handle(body);
    std::memcpy(record + 4, &handle, 4);
    qv_ActionReplay_Record(P().bindChannel, lump, record);
}

// Borrowed weakness record of a pooled body's own world joint: forgotten, never freed with it.
constexpr uint32_t kWeaknessBorrowed = 0x200;

// Clears only pointers to records the body does not own, so that a later free cannot reach them.
// The body's own joint record survives, which is why callers go on to test jointToWorld and set
// its kind to 0.
void ForgetWorldJoint(qvPhysicsObject* body)
{
    if (body->ownership & QV_DYN_OWN_WORLD_JOINT_BORROWED) {
        body->jointToWorld = nullptr;
        body->ownership &= ~uint32_t(QV_DYN_OWN_WORLD_JOINT_BORROWED);
    }
    if (body->jointToWorld && (body->ownership & kWeaknessBorrowed)) body->jointToWorld->weakness = nullptr;
    body->ownership &= ~kWeaknessBorrowed;
}

// The template's world joint for a bound body: none when the template has none or the lump's break
// was reported; otherwise an own copy of the record and its limits, its weakness record shared with
// the template (0x100) or copied, and the world anchor where the lump's placement puts the joint's
// anchor on the body.
void CopyWorldJoint(const qvDynObjectPool& pool, const qvPhysicsObject* t, qvPhysicsObject* body, QV::Lump* lump)
{
    ForgetWorldJoint(body);
    if (!t->jointToWorld || (lump->poolFlags & QV_LUMP_POOL_BREAK_NOTIFIED)) {
        if (body->jointToWorld) body->jointToWorld->kind = 0;
        return;
    }
    const qvPhysicsJoint& from = *t->jointToWorld;
    qvPhysicsJoint* j = qv_DynJoint_MakeOwn(lump, QV_DYN_JOINT_WORLD);
    if (!j) return;
    j->kind = from.kind;
    j->worldFlags = from.worldFlags;
    j->childAnchor = from.childAnchor, j->parentAnchor = from.parentAnchor;
    j->axis1 = from.axis1, j->axis2 = from.axis2;
    j->angularAxis1 = from.angularAxis1, j->angularAxis2 = from.angularAxis2;
    j->childHinge = from.childHinge, j->parentHinge = from.parentHinge;
    std::vector<const qvPhysLimit*> limits;
    for (const qvPhysLimit* l = from.limits; l; l = l->next) limits.push_back(l);
    // Each copy goes in at the front, so the template's list is walked from its end: limits A, B,
    // C are added as C, B, A and come out as A, B, C.
    for (auto it = limits.rbegin(); it != limits.rend(); ++it) {
        qvPhysLimit* copy = qv_DynJoint_AddLimitToFront(j, (*it)->kind);
        if (!copy) break;
        // The whole-record copy below overwrites the new limit's links with the template's, so its
        // own joint, successor and index are kept here and put back afterwards.
        qvPhysicsJoint* owner = copy->joint;
        qvPhysLimit* next = copy->next;
        const int32_t index = copy->index;
        *copy = **it;
        copy->joint = owner, copy->next = next, copy->index = index;
    }
    if (from.weakness) {
        if (pool.propertyFlags & QV_POOL_SHARE_WEAKNESS) {
            // The ownership bit makes ForgetWorldJoint drop this pointer before Unbind frees the
            // joints. Without it the template's record would be treated as the body's own.
            j->weakness = from.weakness;
            body->ownership |= kWeaknessBorrowed;
        } else if (auto* w = static_cast<qvPhysWeakness*>(qv_PhysMemory_AllocWeakness())) {
            *w = *from.weakness;
            j->weakness = w;
        }
    }
    // The joint's child anchor is local, so it goes through the placement, taken from the pool's
    // callback if there is one and otherwise from the lump's matrix, to give the fixed point in
    // the world.
    const qvM34* anchor = pool.callbacks.anchor ? pool.callbacks.anchor(lump) : &lump->matrix;
    qv_M34_TransformPoint(*anchor, j->childAnchor, body->worldAnchor);
}

void CopyProperties(qvDynObjectPool& pool, qvPhysicsObject* body, QV::Lump* lump)
{
    // A zero mass, material or density in the pool means not set and leaves the body's value
    // alone. Mass and inverse mass are written together to stay in step: a mass of 4 gives 0.25.
    if (pool.mass != 0) {
        body->mass = pool.mass;
        body->inverseMass = 1.0f / pool.mass;
    }
    if (pool.material != 0) body->material = pool.material;
    if (pool.density != 0) body->density = pool.density;
    if (pool.propertyFlags & QV_POOL_COPY_MOMENTS) body->inertia = pool.moments;
    if (pool.propertyFlags & QV_POOL_COPY_CENTRE) body->centreOfMass = pool.centre;
    body->shape = pool.shape;
    if (qvPhysicsObject* t = qv_DynLump_Physics(pool.templateLump)) {
        // Only the two lowest option bits follow the template; the others stay as the body has
        // them.
        body->behaviourOptions = (body->behaviourOptions & ~3u) | (t->behaviourOptions & 3u);
        body->restSpeedThreshold = t->restSpeedThreshold;
        body->alternateEnvironment = t->alternateEnvironment;
        body->delegate = t->delegate;
        // Only this kind of breakable is shared with the bound body; the cast yields null for
        // others, and for a template without one, and nothing is then set.
        if (auto* shared = dynamic_cast<qvDynBreakableDisappear*>(t->breakable)) qv_DynObject_ShareBreakable(body, shared);
        if (t->collisionDelegate) {
            qv_DynObject_SetBorrowedCollisionDelegate(body, t->collisionDelegate);
        }
    }
    // Unbind stores the overlap state in the lump's flags, so a lump that loses its body and later
    // gets another one resumes with the same state.
    if (lump->poolFlags & QV_LUMP_POOL_OVERLAP) body->flags |= QV_PHYS_OVERLAPPED;
    else body->flags &= ~uint32_t(QV_PHYS_OVERLAPPED);
}

// With no free body, a pool that ranks its lumps may take one over: the first bound body of a pool
// that does not rank, else the last one ranked below the asking lump; never a jointed child, a
// body of the island being solved, or the lump being bound and its parent.
void TakeOver(const qvDynObjectPool& pool, qvDynObjectPoolGroup& g, QV::Lump* lump)
{
    if (!pool.callbacks.priority) return;
    const float p = pool.callbacks.priority(lump, 0);
    qvPhysicsObject* taken = nullptr;
    for (qvPhysicsObject* o : g.objects) {
        if (!o->lump || o->jointParent || o->processing) continue;
        const qvDynObjectPool* owner = PoolOf(o->lump);
        if (!owner) continue;
        if (!owner->callbacks.priority) {
            taken = o;
            break;
        }
        // While children are being bound, this is the lump whose bind started it. Taking its body
        // or its parent's would pull the tree apart halfway through.
        QV::Lump* marked = P().binding;
        if (o->lump == marked || (marked && o->lump == marked->parent) || o->lump == lump) continue;
        // The comparison is with the asking lump, not with the best candidate so far. With p at 5
        // and bodies ranked 3, 1 and 4 in group order, the one ranked 4 is taken.
        if (owner->callbacks.priority(o->lump, 0) < p) taken = o;
    }
    if (!taken) return;
    // Set before the release because Unbind copies this flag into the lump, so the lump that lost
    // its body starts its next bind marked as overlapped.
    taken->flags |= QV_PHYS_OVERLAPPED;
    qv_DynPool_Release(taken->lump);
}

// Does the bind itself, for both qv_DynPool_Bind and replay playback. The pool's bound callback,
// the object flags and the binding of children are left to the callers.
int BindLump(qvDynObjectPool& pool, QV::Lump* lump)
{
    if (qv_DynLump_Physics(lump)) return QV_POOL_HAS_OBJECT;
    qvDynObjectPoolGroup* g = GroupOf(&pool);
    if (!g) return QV_POOL_NOT_POOLED;
    if (g->freeList.empty()) TakeOver(pool, *g, lump);
    // Tested again because TakeOver may find no candidate, and the release it asks for can be
    // refused, as it is for a crushed body.
    if (g->freeList.empty()) {
        if (pool.callbacks.exhausted) pool.callbacks.exhausted(pool.group, lump);
        return QV_POOL_EXHAUSTED;
    }
    // Taken from the back of the list, which playback relies on: it moves the recorded body there
    // before calling.
    qvPhysicsObject* body = g->freeList.back();
    // Recorded before the attach, so that byte 1 shows the lump's flags as they were before the
    // bind touched them.
    RecordBind(pool, lump, body, true);
    g->freeList.pop_back();
    body->sleepStamp = 0;
    CopyProperties(pool, body, lump);
    body->velocity = qvV3{};
    body->angularVelocity = qvV3{};
    body->pairCount = 0;
    body->physicsMatrix = lump->matrix;
    if (qv_DynObject_Attach(lump, body) != 0) {
        // The body goes back and boundCount has not been raised yet, so the group's books still
        // balance.
        g->freeList.push_back(body);
        return QV_POOL_HAS_OBJECT;
    }
    qvPhysicsObject* t = qv_DynLump_Physics(pool.templateLump);
    if (t && (pool.propertyFlags & QV_POOL_COPY_JOINTS)) CopyWorldJoint(pool, t, body, lump);
    // A fixed world joint without weakness: the body is held by the scenery, not by a joint.
    bool fixed = false;
    // Besides dropping the joint, this case sets fixed, which later keeps the pool's collision
    // root and environment from being applied. It must follow CopyWorldJoint, which supplies the
    // joint tested here.
    if (body->jointToWorld && body->jointToWorld->kind == QV_JOINT_FIXED && !body->jointToWorld->weakness) {
        qv_DynCollision_SetExplicitly(lump, 9, 1);
        qv_DynCollision_SetExplicitly(lump, 10, 1);
        ForgetWorldJoint(body);
        if (body->jointToWorld) body->jointToWorld->kind = 0;
        qv_DynCollision_SetCacheRootExplicitly(lump, nullptr);
        fixed = true;
    }
    qv_DynSpring_Copy(lump, pool.templateLump);
    qv_DynForce_CopyTimed(lump, pool.templateLump);
    // Placement: a part hanging on its template's parent joint joins its bound parent; any other
    // body joins the pool's world at the top level.
    qvPhysicsObject* parentBody = lump->parent ? qv_DynLump_Physics(lump->parent) : nullptr;
    // Starts as an error, so a body that neither joins a parent nor has a pool world to enter
    // skips the set-up guarded by added == 0.
    int added = QV_ERR_INVALID_PARAM;
    bool joined = false;
    if (t && t->jointToParent && (t->jointToParent->kind != 0 || t->jointToParent->limits) &&
        !(lump->poolFlags & QV_LUMP_POOL_WEAKNESS_NOTIFIED) && parentBody) {
        // The template's joint is lent, not copied. The ownership bit tells Unbind to drop the
        // pointer before qv_DynJoint_FreeAll, which would otherwise be handed the template's
        // joint.
        if (!body->jointToParent) {
            body->jointToParent = t->jointToParent;
            body->ownership |= QV_DYN_OWN_PARENT_JOINT_BORROWED;
        }
        added = qv_DynObject_JoinChild(lump->parent, lump);
        joined = added == 0;
        // For a joint with three angular constraints, the placement relative to the parent is
        // worked out from where the two bodies are now.
        if (added == 0 && qv_DynJoint_AngularCount(body->jointToParent->kind) == 3) {
            qvM34 inverse;
            qv_M34_Invert(parentBody->physicsMatrix, inverse);
            qv_M34_MulInto(body->physicsMatrix, inverse, body->relative);
        }
    } else if (pool.world) {
        added = qv_DynWorld_AddObject(pool.world, lump, nullptr, nullptr, 0);
    }
    if (added == 0) {
        lump->poolFlags |= QV_LUMP_POOL_WAS_BOUND | QV_LUMP_POOL_BOUND;
        // A joined body takes its parent's resting state and a free one starts at rest. During
        // playback the value is left as it is.
        if (!qv_ActionReplay_IsPlayingBack()) body->resting = joined ? parentBody->resting : uint8_t(1);
        if (pool.propertyFlags & QV_POOL_COPY_COLLISION) {
            qv_DynCollision_Copy(pool.templateLump, 2, lump);
            qv_DynCollision_Copy(pool.templateLump, 1, lump);
        }
        if (pool.collisionRoot && !fixed) qv_DynCollision_SetCacheRootExplicitly(lump, pool.collisionRoot);
        if (pool.environmentMode != 0 && !fixed) qv_Env_Join(pool.environmentMode, pool.environmentKind, lump);
        qv_DynObject_InvalidateFaceCache(lump);
        // This flag and the submerged one below were saved by Unbind at the lump's previous
        // release, so the new body carries on from that state.
        if (lump->poolFlags & QV_LUMP_POOL_STOP_SINKING) qv_DynCollision_SetExplicitly(lump, 11, 1);
        else body->stopSinking = 0;
        if (lump->poolFlags & QV_LUMP_POOL_SUBMERGED) body->alternateEnvironment = qv_Env_Water();
    }
    ++g->boundCount;
    return QV_POOL_BOUND;
}

// Only the outermost call sets and clears the marker. Children bind their own children through
// qv_DynPool_Bind and arrive here again, and must leave the mark in place for TakeOver.
void BindChildren(QV::Lump* lump, QV::Lump* binder)
{
    PoolState& s = P();
    const bool mine = s.binding == nullptr;
    if (mine) s.binding = lump;
    for (QV::Lump* c = lump->child; c; c = c->next) qv_DynPool_Bind(c, binder);
    if (mine) s.binding = nullptr;
}

// Gives the body back whatever its state, so the checks for crushed bodies and the release of
// jointed children belong to qv_DynPool_Release. The callback and the accessory run first, while
// the lump still has its body.
int Unbind(qvPhysicsObject* body)
{
    QV::Lump* lump = body->lump;
    if (!lump) return 226;
    qvDynObjectPool* pool = PoolOf(lump);
    qvDynObjectPoolGroup* g = GroupOf(pool);
    if (pool && pool->callbacks.unbound) pool->callbacks.unbound(lump);
    qv_DynAccessory_InstanceUnbound(lump);
    // These three are read before the detach and the resets below, which would lose them, and go
    // into the lump's flags for its next bind.
    const bool overlap = (body->flags & QV_PHYS_OVERLAPPED) != 0;
    const bool sinking = body->stopSinking != 0;
    const bool submerged = body->submergedFraction > 0.5f;
    qv_DynSpring_RemoveOf(lump);
    qv_DynForce_ClearTimedKeepingEnvironment(lump);
    qv_DynForce_FreeImmediate(lump);
    qv_DynObject_Detach(lump);
    lump->poolFlags &= uint16_t(~QV_LUMP_POOL_BOUND);
    if (pool) body->shape = pool->shape;
    if (pool) RecordBind(*pool, lump, body, false);
    if (body->breakable) {
        body->breakable->Release();
        body->breakable = nullptr;
    }
    // Borrowed world and parent joints must be let go before qv_DynJoint_FreeAll, so that it finds
    // only what the body owns.
    ForgetWorldJoint(body);
    if (body->ownership & QV_DYN_OWN_PARENT_JOINT_BORROWED) {
        body->jointToParent = nullptr;
        body->ownership &= ~uint32_t(QV_DYN_OWN_PARENT_JOINT_BORROWED);
    }
    qv_DynJoint_FreeAll(body);
    body->delegate = nullptr;
    qv_DynObject_SetBorrowedCollisionDelegate(body, nullptr);
    body->flags &= ~uint32_t(QV_PHYS_OVERLAPPED);
    // The old bits are cleared before the new ones go in, so a state that has ended does not
    // linger. A submerged fraction of 0.6 sets the submerged bit, while exactly 0.5 does not.
    lump->poolFlags = uint16_t((lump->poolFlags & ~(QV_LUMP_POOL_OVERLAP | QV_LUMP_POOL_STOP_SINKING | QV_LUMP_POOL_SUBMERGED)) |
                               (overlap ? QV_LUMP_POOL_OVERLAP : 0) | (sinking ? QV_LUMP_POOL_STOP_SINKING : 0) |
                               (submerged ? QV_LUMP_POOL_SUBMERGED : 0));
    body->stopSinking = 0;
    body->submergedFraction = 0;
    body->alternateEnvironment = nullptr;
    if (g) {
        // Pushed at the end that BindLump takes from, so the body released last is the first to be
        // reused.
        g->freeList.push_back(body);
        --g->boundCount;
    }
    return QV_POOL_RELEASED;
}

bool Grace(const qvPhysicsObject* body)
{
    // With a stamp of 5000 the grace holds at 5999 ms and has ended at 6000. The sum is made in 64
    // bits so that a late stamp does not wrap. BindLump zeroes the stamp, so a fresh body gets no
    // grace once the clock has passed its first second.
    return (body->activity & kGraceFlag) && int64_t(body->sleepStamp) + 1000 > int64_t(qv_Dyn_GetTimeMs());
}

// Follows the chain of jointed bodies, not the scene's children. The link to the next sibling
// lives in the body, so the walk ends at a lump without one.
void InvalidateTree(QV::Lump* lump)
{
    qv_DynObject_InvalidateFaceCache(lump);
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    for (QV::Lump* c = body ? body->firstChildLump : nullptr; c;) {
        qvPhysicsObject* cb = qv_DynLump_Physics(c);
        InvalidateTree(c);
        c = cb ? cb->nextLump : nullptr;
    }
}

// Whether a member of the body's island ring holds pair statistics.
bool RingHasPairs(const qvPhysicsObject* body)
{
    const qvPhysicsObject* m = body;
    // Bounds the walk in case the ring never comes back to its starting body; a null link ends it
    // as well.
    int guard = 0;
    do {
        if (m->pairCount != 0) return true;
        m = m->nextInRing;
    } while (m && m != body && ++guard < 100000);
    return false;
}

// The region a released body would leave: its octree member's box, its swept box while the
// physics lists it, or its shape's placed bounds joined with (or replaced by) its member's box.
qvBox SweepBox(const qvPhysicsObject* body)
{
    const qvCollisionOctreeMember* member = qv_CollisionOctree_MemberOf(body->lump);
    const bool memberBox = member && member->box;
    if ((body->flags & kSweepMemberBox) && memberBox) {
        // Here the member's matrix only shifts the box by its position and no rotation is applied:
        // a minimum x of 1 with a position x of 10 gives 11. The last case below transforms the
        // box fully.
        qvBox box = *member->box;
        if (member->matrix) {
            box.min = qvV3{box.min.x + member->matrix->P.x, box.min.y + member->matrix->P.y, box.min.z + member->matrix->P.z};
            box.max = qvV3{box.max.x + member->matrix->P.x, box.max.y + member->matrix->P.y, box.max.z + member->matrix->P.z};
        }
        return box;
    }
    if (body->activity & kInPhysicsList) return body->swept;
    qvBox box{};
    if (body->shape) qv_BBox_Transform(body->shape->bounds, body->physicsMatrix, box);
    else box = qvBox{body->physicsMatrix.P, body->physicsMatrix.P};
    if (!memberBox) return box;
    // A member box without a matrix is used as it is and replaces the shape's bounds; one with a
    // matrix is placed and then merged with them.
    if (!member->matrix) return *member->box;
    qvBox placed{};
    qv_BBox_Transform(*member->box, *member->matrix, placed);
    box.min = qvV3{std::fmin(box.min.x, placed.min.x), std::fmin(box.min.y, placed.min.y), std::fmin(box.min.z, placed.min.z)};
    box.max = qvV3{std::fmax(box.max.x, placed.max.x), std::fmax(box.max.y, placed.max.y), std::fmax(box.max.z, placed.max.z)};
    return box;
}

// Decides the fate of one body for the sweep. Jointed children are passed over because releasing
// their parent releases them or cuts them loose.
void Examine(qvPhysicsObject* body)
{
    QV::Lump* lump = body->lump;
    if (!lump || body->jointParent || (body->flags & kSweepSkip)) return;
    const bool grace = Grace(body);
    // Only negative infinity passes this test: -FLT_MAX is not below itself, and NaN compares
    // false.
    if (body->physicsMatrix.P.y < -FLT_MAX) {
        if (body->resting && grace) return;
        lump->poolFlags |= QV_LUMP_POOL_OUT_OF_WORLD;
        lump->matrix.P.y -= 1000;
        qv_DynPool_Release(lump);
        if (qvDynAccessoryType* type = qv_DynAccessory_TypeOf(lump); type && type->CustomType())
            type->CustomType()->OnLumpOutOfWorld(lump);
        return;
    }
    // Pair statistics anywhere in the island ring keep a resting body bound, unless kSweepAlways
    // is set. The grace period holds for both cases.
    const bool releasable = (body->flags & kSweepAlways) || (body->resting && !RingHasPairs(body));
    if (!releasable || grace) return;
    const qvBox box = SweepBox(body);
    bool coveredByResting = false;
    if (qvDynWorld* world = body->world)
        for (QV::Lump* l = world->firstLump; l;) {
            qvPhysicsObject* other = qv_DynLump_Physics(l);
            if (!other) break;
            QV::Lump* next = other->nextLump;
            // Cover by a moving body, or by one whose ring has pairs, keeps this body at once.
            // Cover by quiet bodies alone is only noted, since a later body in the list may still
            // decide the matter.
            if (other != body && qv_DynObject_CacheCoversBox(other, box)) {
                if (!other->resting || RingHasPairs(other) || lump->poolNumber == 0) return; // kept
                coveredByResting = true;
            }
            l = next;
        }
    // Covered by resting bodies only: the body stays, but the face caches of its whole jointed
    // tree are invalidated. With no cover at all it is released below.
    if (coveredByResting) {
        InvalidateTree(lump);
        return;
    }
    qv_DynPool_Release(lump);
}

// Children come first, and the walk passes through lumps of other pools to reach members further
// down. The release precedes Leave because it needs the pool number.
void LeaveTree(QV::Lump* lump, int number)
{
    for (QV::Lump* c = lump->child; c; c = c->next) LeaveTree(c, number);
    if (lump->poolNumber != number) return;
    if (qvPhysicsObject* body = qv_DynLump_Physics(lump)) {
        body->velocity = qvV3{};
        body->angularVelocity = qvV3{};
        qv_DynPool_Release(lump);
    }
    Leave(lump);
}

} // namespace

// ---- Start-up ----------------------------------------------------------------------------------

int qv_DynPool_Startup()
{
    PoolState& s = P();
    for (auto*& g : s.groups) g = nullptr;
    // The sizes given here have to agree with the apply functions: 12 bytes for a bind record,
    // none for a level record, and 6 for a velocity, which is three 16-bit values.
    s.bindChannel =
        qv_ActionReplay_RegisterChannel("POOL_(UN)BIND_OBJECT", 12, nullptr, qv_DynPool_ApplyBindRecord, 1, 0, nullptr);
    s.levelChannel =
        qv_ActionReplay_RegisterChannel("POOL_(UN)Insert into level", 0, nullptr, qv_DynPool_ApplyLevelRecord, 1, 0, nullptr);
    s.velocityChannel =
        qv_ActionReplay_RegisterChannel("Dyn Object Velocity", 6, nullptr, qv_DynPool_ApplyVelocityRecord, 0, 0, nullptr);
    // The shared group of the process: pools made from now on take their bodies from it.
    s.currentGroup = qv_DynPoolGroup_Create(QV_DYN_POOL_SHARED_OBJECTS);
    if (!s.currentGroup) return QV_ERR_NO_MEMORY;
    qv_SetLastError(QV_OK);
    return 0;
}

void qv_DynPool_Shutdown()
{
    PoolState& s = P();
    // Pools go before groups, because deleting a pool returns its bodies to the group's free list.
    for (int i = 0; i < QV_DYN_POOL_SLOTS; ++i)
        if (s.pools[i]) qv_DynPool_Delete(i + 1);
    for (int i = 0; i < QV_DYN_POOL_GROUPS; ++i)
        if (s.groups[i]) qv_DynPoolGroup_Destroy(i + 1);
    s.currentGroup = 0;
    s.phase = 0;
}

// ---- Pools ---------------------------------------------------------------------------------------

int qv_DynPool_Create(QV::Lump* templateLump, uint32_t objectFlags)
{
    qvPhysicsObject* t = qv_DynLump_Physics(templateLump);
    if (!t) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return 0;
    }
    PoolState& s = P();
    // Takes the lowest free slot, so the number of a deleted pool can be handed out again.
    for (int i = 0; i < QV_DYN_POOL_SLOTS; ++i) {
        if (s.pools[i]) continue;
        auto* pool = new (std::nothrow) qvDynObjectPool;
        if (!pool) break;
        pool->templateLump = templateLump;
        pool->group = s.currentGroup;
        pool->world = t->world ? t->world : qv_DynWorld_Default();
        pool->objectFlags = objectFlags;
        if (t->faceCache) {
            pool->collisionRoot = t->faceCache->root;
            t->faceCache->valid = 0;
        }
        // Shape, mass and the other values here are a snapshot, and changing the template later
        // does not alter them. Its joints, delegates and breakable are instead read from the
        // template at each bind.
        pool->environmentMode = t->environmentMode;
        pool->shape = t->shape;
        pool->mass = t->mass;
        pool->moments = t->inertia;
        pool->material = t->material;
        pool->density = t->density;
        pool->centre = t->centreOfMass;
        s.pools[i] = pool;
        return i + 1;
    }
    qv_SetLastError(QV_ERR_NO_MEMORY);
    return 0;
}

void qv_DynPool_Delete(int number)
{
    qvDynObjectPool* pool = qv_DynPool_Get(number);
    if (!pool) return;
    if (pool->sceneRoot) LeaveTree(pool->sceneRoot, number);
    // The pool's bound lumps give their bodies back and leave it, and no body keeps the
    // template's shape, which goes with the template.
    for (qvDynObjectPoolGroup* g : P().groups)
        for (qvPhysicsObject* body : g ? g->objects : std::vector<qvPhysicsObject*>{}) {
            // Catches members outside the sceneRoot tree. All groups are searched, since bodies
            // are reached through groups and not through the pool.
            if (QV::Lump* lump = body->lump; lump && lump->poolNumber == number) {
                qv_DynPool_Release(lump);
                Leave(lump);
            }
            if (body->shape == pool->shape && !body->lump) body->shape = nullptr;
        }
    // The slot is emptied only now, because the releases above look the pool up by its number.
    delete pool;
    P().pools[number - 1] = nullptr;
}

qvDynObjectPool* qv_DynPool_Get(int number)
{
    return number >= 1 && number <= QV_DYN_POOL_SLOTS ? P().pools[number - 1] : nullptr;
}

int qv_DynPool_Count()
{
    int n = 0;
    for (auto* p : P().pools) n += p != nullptr;
    return n;
}

// ---- Groups --------------------------------------------------------------------------------------

int qv_DynPoolGroup_Create(int count)
{
    PoolState& s = P();
    if (count < 0) return 0;
    for (int i = 0; i < QV_DYN_POOL_GROUPS; ++i) {
        if (s.groups[i]) continue;
        auto* g = new (std::nothrow) qvDynObjectPoolGroup;
        if (!g) return 0;
        g->objectCount = count;
        g->objects.reserve(size_t(count));
        for (int k = 0; k < count; ++k) g->objects.push_back(new qvDynSimpleObject);
        // Handed out from the back: object 0 first.
        g->freeList.assign(g->objects.rbegin(), g->objects.rend());
        s.groups[i] = g;
        return i + 1;
    }
    qv_SetLastError(QV_ERR_NO_MEMORY);
    return 0;
}

void qv_DynPoolGroup_Destroy(int number)
{
    qvDynObjectPoolGroup* g = qv_DynPoolGroup_Get(number);
    if (!g) return;
    for (qvPhysicsObject* body : g->objects) {
        if (body->lump) qv_DynPool_Release(body->lump);
        // The release may have been refused, as for a crushed body or a lump without a pool. The
        // lump is then detached by hand, so that it does not keep a pointer to a deleted body.
        if (body->lump) qv_DynObject_Detach(body->lump);
        delete body;
    }
    delete g;
    P().groups[number - 1] = nullptr;
}

qvDynObjectPoolGroup* qv_DynPoolGroup_Get(int number)
{
    return number >= 1 && number <= QV_DYN_POOL_GROUPS ? P().groups[number - 1] : nullptr;
}

// Affects only pools created afterwards; existing ones keep the group they were made with.
void qv_DynPool_SetCurrentGroup(int group) { P().currentGroup = group; }
int qv_DynPool_CurrentGroup() { return P().currentGroup; }

// ---- Members -------------------------------------------------------------------------------------

int qv_DynPool_AssignLump(int number, QV::Lump* lump)
{
    if (!lump) return QV_ERR_INVALID_PARAM;
    if (number == 0) {
        Leave(lump);
        return 0;
    }
    qvDynObjectPool* pool = qv_DynPool_Get(number);
    qvDynObjectPoolGroup* g = GroupOf(pool);
    // An unknown pool and a pool without a group both end here, before Leave, so a failed call
    // keeps the lump's old membership.
    if (!g) return QV_ERR_INVALID_PARAM;
    Leave(lump);
    lump->poolFlags |= pool->templateLump->poolFlags;
    if (qvPhysicsObject* t = qv_DynLump_Physics(pool->templateLump); t && t->firstChildLump)
        lump->poolFlags |= QV_LUMP_POOL_WITH_CHILDREN;
    lump->poolNumber = uint16_t(number);
    ++g->assignedCount;
    ++pool->lumpCount;
    return 0;
}

int qv_DynPool_Bind(QV::Lump* lump, QV::Lump* binder)
{
    for (;;) {
        if (!lump) return QV_POOL_NOT_POOLED;
        // An inactive lump gets the same answer as one that already has a body, so this result
        // does not prove that a body exists.
        if (qv_DynLump_Physics(lump) || !(lump->flags & LUMP_ACTIVE)) return QV_POOL_HAS_OBJECT;
        qvDynObjectPool* pool = PoolOf(lump);
        if (!pool) return QV_POOL_NOT_POOLED;
        qvPhysicsObject* t = qv_DynLump_Physics(pool->templateLump);
        QV::Lump* parent = lump->parent;
        // Climbs only while the parent is pooled and has no body yet. A reported weakness means
        // the joint has failed, so that lump binds on its own.
        if (t && t->jointToParent && t->jointToParent->kind != 0 && !(lump->poolFlags & QV_LUMP_POOL_WEAKNESS_NOTIFIED) &&
            parent && !qv_DynLump_Physics(parent) && parent->poolNumber != 0) {
            lump = parent; // a jointed tree binds from its top
            continue;
        }
        qvPhysicsObject* b = binder ? qv_DynLump_Physics(binder) : nullptr;
        if (t && b && !qv_Phys_MayTouch(*t, *b)) return QV_POOL_MAY_NOT_TOUCH;
        const int r = BindLump(*pool, lump);
        if (r == QV_POOL_BOUND) {
            // The callback sees the body before the pool's object flags are set and before any
            // children are bound; the accessory is told last, when the tree is complete.
            if (pool->callbacks.bound) pool->callbacks.bound(lump, binder);
            if (qvPhysicsObject* body = qv_DynLump_Physics(lump)) qv_DynObject_SetFlags(body, pool->objectFlags, 0);
            if (lump->poolFlags & QV_LUMP_POOL_WITH_CHILDREN) BindChildren(lump, binder);
            qv_DynAccessory_InstanceBound(lump, binder);
        }
        return r;
    }
}

int qv_DynPool_Release(QV::Lump* lump)
{
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    // Separates a pooled lump that is merely unbound from one that is in no pool, null included.
    if (!body) return lump && lump->poolNumber ? QV_POOL_NO_OBJECT : QV_POOL_NOT_POOLED;
    if (!lump->poolNumber) return QV_POOL_HAS_OBJECT;
    // A crushed body keeps its object: its shape is its own now.
    if (body->shape && body->shape->first && body->shape->first->kind == QV_FORM_CRUSHABLE_CUBOID) return QV_POOL_CRUSHED;
    while (body->firstChildLump) {
        QV::Lump* child = body->firstChildLump;
        // Each pass has to remove the first child or the loop would not end, so a child that
        // cannot be released is cut loose instead.
        if (qv_DynPool_Release(child) != QV_POOL_RELEASED) qv_DynObject_Unjoint(child);
    }
    return Unbind(body);
}

void qv_DynPool_Sweep()
{
    PoolState& s = P();
    // Spreads the work over four sweeps: phase 1 looks at bodies 1, 5, 9 and so on in each group,
    // and after phase 3 comes 0. A body is thus looked at once in four sweeps.
    s.phase = (s.phase + 1) & 3;
    for (qvDynObjectPoolGroup* g : s.groups) {
        if (!g) continue;
        for (size_t i = size_t(s.phase); i < g->objects.size(); i += 4) Examine(g->objects[i]);
    }
}

int qv_DynPool_SweepPhase() { return P().phase; }

const qvBox* qv_DynPool_TemplateBox(const QV::Lump* lump)
{
    qvDynObjectPool* pool = PoolOf(lump);
    return pool && pool->shape ? &pool->shape->bounds : nullptr;
}

qvShape* qv_DynPool_Shape(int number)
{
    qvDynObjectPool* pool = qv_DynPool_Get(number);
    return pool ? pool->shape : nullptr;
}

bool qv_DynPool_IsProtected(QV::Lump* lump)
{
    return lump && lump->poolNumber != 0 && (lump->poolFlags & QV_LUMP_POOL_BREAK_NOTIFIED);
}

namespace {

int NotifyOnce(QV::Lump* lump, QV::Lump* other, uint16_t flag)
{
    if (!lump || lump->poolNumber == 0 || (lump->poolFlags & flag)) return 0;
    // Set before the delegate is called, so a notice raised again from inside it returns 0. The
    // flag stays without a body too, and later binds read it to leave out the failed joint.
    lump->poolFlags |= flag;
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (qvIDynCollisionDelegate* d = body ? qv_DynObject_GetCollisionDelegate(body) : nullptr)
        d->OnJointFailure(body, other ? qv_DynLump_Physics(other) : nullptr);
    return 1;
}

} // namespace

int qv_DynPool_NotifyWeakness(QV::Lump* lump, QV::Lump* other) { return NotifyOnce(lump, other, QV_LUMP_POOL_WEAKNESS_NOTIFIED); }
int qv_DynPool_NotifyBreak(QV::Lump* lump, QV::Lump* other) { return NotifyOnce(lump, other, QV_LUMP_POOL_BREAK_NOTIFIED); }

// Packs the group number above a 16-bit index, so body 5 of group 2 is 0x20005. Group numbers
// start at 1, which leaves 0 free to mean that the body belongs to no group.
uint32_t qv_DynPool_Handle(const qvPhysicsObject* body)
{
    for (int g = 0; g < QV_DYN_POOL_GROUPS; ++g) {
        const qvDynObjectPoolGroup* group = P().groups[g];
        if (!group) continue;
        for (size_t i = 0; i < group->objects.size(); ++i)
            if (group->objects[i] == body) return uint32_t(g + 1) << 16 | uint32_t(i);
    }
    return 0;
}

qvPhysicsObject* qv_DynPool_FromHandle(uint32_t handle)
{
    const qvDynObjectPoolGroup* g = qv_DynPoolGroup_Get(int(handle >> 16));
    const size_t i = handle & 0xFFFFu;
    return g && i < g->objects.size() ? g->objects[i] : nullptr;
}

void qv_DynPool_ApplyBindRecord(const void* record, float weight, void* object)
{
    auto* lump = static_cast<QV::Lump*>(object);
    const auto* r = static_cast<const uint8_t*>(record);
    if (!lump || !r) return;
    uint32_t handle = 0;
    std::memcpy(&handle, r + 4, 4);
    // A weight above zero plays the record as written and any other weight reverses it: an unbind
    // record with weight -1 binds the body again.
    const bool bind = (r[0] == 1) == (weight > 0);
    qvDynObjectPool* pool = PoolOf(lump);
    qvDynObjectPoolGroup* g = GroupOf(pool);
    if (bind) {
        qvPhysicsObject* body = qv_DynPool_FromHandle(handle);
        if (!pool || !g || !body || body->lump || qv_DynLump_Physics(lump)) return;
        // The recorded body leaves the free list and is bound as a bind would.
        auto it = std::find(g->freeList.begin(), g->freeList.end(), body);
        if (it == g->freeList.end()) return;
        g->freeList.erase(it);
        // BindLump takes the last free body, so moving the recorded one to the back makes it the
        // one that gets bound.
        g->freeList.push_back(body);
        if (BindLump(*pool, lump) != QV_POOL_BOUND) return;
        if (qvPhysicsObject* b = qv_DynLump_Physics(lump)) qv_DynObject_SetFlags(b, pool->objectFlags, 0);
        if (r[1]) lump->flags |= LUMP_ABSOLUTE;
        if (qvIDynInstance* i = qv_DynAccessory_Instance(lump)) i->OnReplayBound(lump);
    } else if (qvPhysicsObject* body = qv_DynLump_Physics(lump)) {
        if (!pool) return;
        // The lump takes over the body's placement before the two part, so it stays where the body
        // was.
        lump->matrix = body->physicsMatrix;
        Unbind(body);
        if (r[1]) lump->flags &= ~uint32_t(LUMP_ABSOLUTE);
    }
}

void qv_DynPool_ApplyLevelRecord(const void*, float weight, void* object)
{
    auto* lump = static_cast<QV::Lump*>(object);
    if (!lump) return;
    if (weight > 0) lump->flags |= LUMP_ACTIVE;
    else lump->flags &= ~uint32_t(LUMP_ACTIVE);
}

void qv_DynPool_ApplyVelocityRecord(const void* record, float, void* object)
{
    auto* lump = static_cast<QV::Lump*>(object);
    if (!lump || !record || !qv_DynLump_Physics(lump)) return;
    uint16_t v[3];
    std::memcpy(v, record, sizeof v);
    const qvV3 velocity = qv_DynPool_DecodeVelocity(v);
    // A lump with a dynamics element gets the velocity through the attribute call; otherwise it is
    // written straight into the body.
    if (qvDynRef* ref = qv_DynLump_Ref(lump); ref && ref->element)
        qv_DynElement_SetAttribute(ref, QV_DYN_ATTR_VELOCITY, &velocity, 0, 0, nullptr);
    else qv_DynLump_Physics(lump)->velocity = velocity;
}

qvV3 qv_DynPool_DecodeVelocity(const uint16_t v[3])
{
    // Maps 0 to 65535 onto -500 to 500 in steps of about 0.015. Zero has no exact code: 32768
    // decodes to about 0.008.
    const auto one = [](uint16_t x) { return float(x) * (1.0f / 65535.0f) * 1000.0f - 500.0f; };
    return qvV3{one(v[0]), one(v[1]), one(v[2])};
}
