// Joints come zero-filled from the engine allocator; limits are child blocks of their joint, so a
// joint freed with limits still on it takes them along. Weakness records come from the physics
// weakness pool. The landed physics core reads a world joint's angular axes in the body's frame
// and its hinge normal in the world, a parent or partner joint's axes in the other body's frame.
#include "engine/dynamics/Joints.h"

#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynObject.h"
#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysMemory.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"
#include "engine/system/Memory.h"

#include <new>
#include <unordered_map>

// Each body has three joint slots, to its physics parent, to a partner and to the world, and the
// lump passed as the other side selects the slot: null means the world. Most editing goes through
// a lookup that creates the joint when its slot is empty, then changes the packed linear and
// angular counts, the axes and anchors, or the joint's list of limits. Ownership bits on the body
// tell which joints and limits belong to another body and may only be unhooked. A shared map from
// partner to namers lets a vanishing body be cleared out of joints that point at it, so its
// entries must follow every change to a partner joint.
static_assert(sizeof(qvPhysWeakness) <= 64, "a weakness record fits a block of the physics weakness pool");

using namespace qvVec;

namespace {

qvPhysicsObject* BodyOf(QV::Lump* lump) { return lump ? qv_DynLump_Physics(lump) : nullptr; }

// The joint parent the hierarchy names, else the parent in the physics tree.
QV::Lump* ParentLump(const qvPhysicsObject* body)
{
    if (body->jointParent) return body->jointParent;
    return body->parent ? body->parent->lump : nullptr;
}

qvPhysicsObject* Partner(const qvPhysicsObject* body) { return body->secondJoint ? body->secondJoint->other : nullptr; }

// Null when the allocation fails; the callers test for it before they use the slot.
qvPhysicsJoint* NewJoint()
{
    void* block = qv_Mem_Alloc(sizeof(qvPhysicsJoint), QV_MEM_ZERO | QV_MEM_NAME, "Joint");
    return block ? new (block) qvPhysicsJoint{} : nullptr;
}

// The weakness record comes from its own pool, not from the joint's child blocks, so it is given
// back separately and before the joint. The explicit destructor call pairs with the placement new
// in NewJoint.
void FreeJoint(qvPhysicsJoint* joint)
{
    if (!joint) return;
    if (joint->weakness) qv_PhysMemory_FreeWeakness(joint->weakness);
    // The limits are child blocks of the joint and go with it.
    joint->~qvPhysicsJoint();
    qv_Mem_Free(joint);
}

// Sets an attribute on the lump's element; without an element it does nothing and reports nothing.
void Publish(QV::Lump* lump, int index, const void* value)
{
    qvDynRef* ref = qv_DynLump_Ref(lump);
    if (ref && ref->element) qv_DynElement_SetAttribute(ref, index, value, 0, 0, nullptr);
}

// The kind packs both counts in one value, so it is rebuilt with the linear count it already had;
// writing it directly would lose that count.
void SetAngularCount(qvPhysicsJoint& joint, int count)
{
    joint.kind = qv_DynJoint_Kind(qv_DynJoint_LinearCount(joint.kind), count);
}

void SetLinearCount(qvPhysicsJoint& joint, int count)
{
    joint.kind = qv_DynJoint_Kind(count, qv_DynJoint_AngularCount(joint.kind));
}

// Keeps each limit's index equal to its place in the list, from 0; it has to run after every
// insertion or removal.
void Renumber(qvPhysicsJoint& joint)
{
    int index = 0;
    for (qvPhysLimit* l = joint.limits; l; l = l->next) l->index = index++;
}

uint32_t BorrowedLimitsFlag(int which)
{
    switch (which) {
    case QV_DYN_JOINT_PARENT: return QV_DYN_OWN_PARENT_LIMITS_BORROWED;
    case QV_DYN_JOINT_PARTNER: return QV_DYN_OWN_PARTNER_LIMITS_BORROWED;
    case QV_DYN_JOINT_WORLD: return QV_DYN_OWN_WORLD_LIMITS_BORROWED;
    // No bit, so a test against the ownership flags fails and the limits count as the body's own.
    default: return 0;
    }
}

// Who names a body as its partner (partner -> the bodies whose second joint points at it), so
// that a body that goes away can be cleared out of its partners' joints.
std::unordered_multimap<const qvPhysicsObject*, qvPhysicsObject*>& Partnered()
{
    static std::unordered_multimap<const qvPhysicsObject*, qvPhysicsObject*> map;
    return map;
}

// The map is keyed by partner, so finding a namer takes a walk over all of it; erase hands back
// the next iterator, which keeps the walk valid.
void ForgetNamer(qvPhysicsObject* namer)
{
    auto& map = Partnered();
    for (auto it = map.begin(); it != map.end();) it = it->second == namer ? map.erase(it) : std::next(it);
}

} // namespace

// A null lump gives the identity, which lets the functions below treat the world as just another
// frame when there is no other lump.
qvM34 qv_DynJoint_PhysicsMatrix(QV::Lump* lump)
{
    if (!lump) return qv_M34_Identity();
    uint32_t size = 0;
    if (const void* at = qv_DynElement_AttributeAddress(qv_DynLump_Ref(lump), QV_DYN_ATTR_PHYSICS_MATRIX, &size);
        at && size == sizeof(qvM34))
        return *static_cast<const qvM34*>(at);
    // Without the attribute the lump's own matrix places it (a top-level lump's is its world matrix).
    const qvM34* own = qv_DynLump_Matrix(lump);
    return own ? *own : qv_M34_Identity();
}

// Looks up without creating. The slot kind is written only when a joint exists there, so an empty
// slot reads as QV_DYN_JOINT_NONE.
qvPhysicsJoint* qv_DynJoint_Find(QV::Lump* lump, QV::Lump* other, int* which)
{
    if (which) *which = QV_DYN_JOINT_NONE;
    qvPhysicsObject* body = BodyOf(lump);
    if (!body) return nullptr;
    int found = QV_DYN_JOINT_NONE;
    qvPhysicsJoint* joint = nullptr;
    if (!other) {
        found = QV_DYN_JOINT_WORLD;
        joint = body->jointToWorld;
    } else if (other == ParentLump(body)) {
        found = QV_DYN_JOINT_PARENT;
        joint = body->jointToParent;
    } else if (BodyOf(other) && BodyOf(other) == Partner(body)) {
        found = QV_DYN_JOINT_PARTNER;
        joint = body->secondJoint;
    }
    if (which && joint) *which = found;
    return joint;
}

// Takes the other lump first and the lump second, the reverse of qv_DynJoint_Find; both have the
// same type, so the compiler will not catch a swap. Null means that the lump has no body, the
// partner is unusable or memory ran out.
qvPhysicsJoint* qv_DynJoint_GetOrMake(QV::Lump* other, QV::Lump* lump, int* which)
{
    if (which) *which = QV_DYN_JOINT_NONE;
    qvPhysicsObject* body = BodyOf(lump);
    if (!body) return nullptr;
    if (!other) {
        if (!body->jointToWorld) {
            body->jointToWorld = NewJoint();
            if (!body->jointToWorld) return nullptr;
            // A new world joint starts anchored at the lump's present position.
            body->worldAnchor = qv_DynJoint_PhysicsMatrix(lump).P;
        }
        if (which) *which = QV_DYN_JOINT_WORLD;
        return body->jointToWorld;
    }
    if (other == ParentLump(body)) {
        if (!body->jointToParent) {
            body->jointToParent = NewJoint();
            if (!body->jointToParent) return nullptr;
        }
        if (which) *which = QV_DYN_JOINT_PARENT;
        return body->jointToParent;
    }
    if (!body->secondJoint) {
        qvPhysicsObject* partner = BodyOf(other);
        // A partner needs a physics body of its own and cannot be the body itself.
        if (!partner || partner == body) return nullptr;
        body->secondJoint = NewJoint();
        if (!body->secondJoint) return nullptr;
        body->secondJoint->other = partner;
        // Recorded so that qv_DynJoint_ForgetPartner can find this joint when the partner goes
        // away.
        Partnered().emplace(partner, body);
    }
    if (which) *which = QV_DYN_JOINT_PARTNER;
    return body->secondJoint;
}

// Drops the angular constraints only; the joint, its linear count and its limits stay.
void qv_DynJoint_FreeAngular(QV::Lump* lump, QV::Lump* other)
{
    if (qvPhysicsJoint* j = qv_DynJoint_Find(lump, other)) SetAngularCount(*j, 0);
}

void qv_DynJoint_FreeLinear(QV::Lump* lump, QV::Lump* other)
{
    if (qvPhysicsJoint* j = qv_DynJoint_Find(lump, other)) SetLinearCount(*j, 0);
}

// -1 means there is no joint, 0 a joint that leaves rotation free.
int qv_DynJoint_QueryAngularCount(QV::Lump* lump, QV::Lump* other)
{
    const qvPhysicsJoint* j = qv_DynJoint_Find(lump, other);
    return j ? qv_DynJoint_AngularCount(j->kind) : -1;
}

namespace {

// The weakness record is made on first use, even when the value to store is 0. A missing joint is
// an error here, not a reason to create one.
int SetGivenWay(qvPhysicsJoint* joint, uint8_t value)
{
    if (!joint) return qv_Fail(QV_ERR_INVALID_PARAM);
    if (!joint->weakness) {
        void* block = qv_PhysMemory_AllocWeakness();
        if (!block) return qv_Fail(QV_ERR_NO_MEMORY);
        joint->weakness = new (block) qvPhysWeakness{};
    }
    joint->weakness->angularGivenWay = value;
    return QV_OK;
}

} // namespace

int qv_DynJoint_SetAngularGivenWay(QV::Lump* lump, QV::Lump* other) { return SetGivenWay(qv_DynJoint_Find(lump, other), 1); }

// Works on the world joint only, unlike the setter, which takes the other lump.
int qv_DynJoint_ClearAngularGivenWay(QV::Lump* lump)
{
    qvPhysicsObject* body = BodyOf(lump);
    return SetGivenWay(body ? body->jointToWorld : nullptr, 0);
}

// Three linear constraints hold the point; the angular count is kept, so the body can still turn
// about it as far as that allows.
int qv_DynJoint_MakeWorldPointFixed(QV::Lump* lump)
{
    qvPhysicsJoint* j = qv_DynJoint_GetOrMake(nullptr, lump);
    if (!j) return qv_Fail(QV_ERR_INVALID_PARAM);
    SetLinearCount(*j, 3);
    return QV_OK;
}

// Three angular constraints leave no relative rotation. With another lump the present relative
// placement is also published; against the world nothing is.
int qv_DynJoint_LockOrientation(QV::Lump* lump, QV::Lump* other)
{
    qvPhysicsJoint* j = qv_DynJoint_GetOrMake(other, lump);
    if (!j) return qv_Fail(QV_ERR_INVALID_PARAM);
    SetAngularCount(*j, 3);
    if (other) {
        // The lump's placement in other's frame: the lump's matrix then the inverse of other's.
        const qvM34 a = qv_DynJoint_PhysicsMatrix(lump), b = qv_DynJoint_PhysicsMatrix(other);
        qvM34 relative, inverse;
        qv_M34_Relative(&b, &a, relative, inverse);
        Publish(lump, QV_DYN_ATTR_RELATIVE, &relative);
    }
    return QV_OK;
}

// The axis is given in the other lump's frame, or in world directions for a world joint. The first
// two calls add one axis each, a third locks the orientation fully, and further calls change
// nothing and still return QV_OK.
int qv_DynJoint_AddAngularAxis(const qvV3& axis, QV::Lump* other, QV::Lump* lump)
{
    int which = 0;
    qvPhysicsJoint* j = qv_DynJoint_GetOrMake(other, lump, &which);
    if (!j) return qv_Fail(QV_ERR_INVALID_PARAM);
    // For a world joint b is the identity, so converting through it leaves a direction unchanged.
    const qvM34 a = qv_DynJoint_PhysicsMatrix(lump), b = qv_DynJoint_PhysicsMatrix(other);
    const bool world = which == QV_DYN_JOINT_WORLD;
    // The core reads a world joint's angular axes in the body's frame.
    const qvV3 stored = world ? LocalDir(a, WorldDir(b, axis)) : axis;
    switch (qv_DynJoint_AngularCount(j->kind)) {
    case 0:
        j->angularAxis1 = stored;
        SetAngularCount(*j, 1);
        break;
    case 1: {
        j->angularAxis2 = stored;
        // A world joint's first axis was stored in the body's frame, so it is turned back through
        // the lump's present matrix before both axes can be crossed in one frame.
        const qvV3 first = world ? LocalDir(b, WorldDir(a, j->angularAxis1)) : j->angularAxis1;
        // The direction at right angles to both axes: x and y give z. It is kept once in each
        // frame, as the child's and the parent's hinge.
        const qvV3 normal = Unit(Cross(first, axis)); // in other's frame
        j->childHinge = Unit(LocalDir(a, WorldDir(b, normal)));
        j->parentHinge = normal; // other's frame; a world joint's is a world direction
        SetAngularCount(*j, 2);
        break;
    }
    case 2: return qv_DynJoint_LockOrientation(lump, other);
    default: break;
    }
    return QV_OK;
}

// Anchors are points in each lump's own space. One that is missing is derived from the other at
// the present placement, so only the form with both given can move the lump. The body's velocities
// are then matched to the other body's.
int qv_DynJoint_SetAnchors(QV::Lump* lump, QV::Lump* other, const qvV3* onLump, const qvV3* onOther)
{
    qvPhysicsJoint* j = qv_DynJoint_GetOrMake(other, lump);
    qvPhysicsObject* body = BodyOf(lump);
    if (!j || !body) return qv_Fail(QV_ERR_INVALID_PARAM);
    qvM34 a = qv_DynJoint_PhysicsMatrix(lump);
    const qvM34 b = qv_DynJoint_PhysicsMatrix(other);
    if (!onLump && !onOther) {
        // With neither given, the lump's origin is the anchor: an unrotated other at x = 10 and
        // the lump at x = 12 give a parent anchor of x = 2.
        j->childAnchor = {};
        j->parentAnchor = LocalPoint(b, a.P);
    } else if (!onOther) {
        j->childAnchor = *onLump;
        j->parentAnchor = LocalPoint(b, WorldPoint(a, *onLump));
    } else if (!onLump) {
        j->parentAnchor = *onOther;
        j->childAnchor = LocalPoint(a, WorldPoint(b, *onOther));
    } else {
        j->childAnchor = *onLump;
        j->parentAnchor = *onOther;
        // Only a joint holding all three linear directions pulls the anchors together; otherwise
        // the given points are just stored.
        if (qv_DynJoint_LinearCount(j->kind) == 3) {
            // The anchors meet: the lump moves, keeping its rotation.
            a.P = Sub(WorldPoint(b, *onOther), WorldDir(a, *onLump));
            Publish(lump, QV_DYN_ATTR_PHYSICS_MATRIX, &a);
        }
    }
    if (other) {
        if (const qvPhysicsObject* o = BodyOf(other)) {
            const qvV3 spin = WorldDir(b, o->angularVelocity); // body frame to world
            const qvV3 lever = Sub(WorldPoint(a, body->centreOfMass), WorldPoint(b, o->centreOfMass));
            // The velocity of a point carried by the other body: its own plus spin cross lever. A
            // spin of 2 about z with a lever of 3 along x adds 6 along y.
            body->velocity = Add(o->velocity, Cross(spin, lever));
            // Spins are kept in each body's own frame, so the shared world spin is turned into
            // this one's.
            body->angularVelocity = LocalDir(a, spin);
        }
    } else {
        // Without another lump the parent anchor is already a world point.
        body->worldAnchor = j->parentAnchor;
    }
    return QV_OK;
}

// Replaces the joint in the parent or world slot with a fresh one the body owns; other slots are
// refused with null. Pointers to an owned old joint or its limits are dead afterwards. If the
// allocation fails the slot is left empty.
qvPhysicsJoint* qv_DynJoint_MakeOwn(QV::Lump* lump, int which)
{
    qvPhysicsObject* body = BodyOf(lump);
    if (!body || (which != QV_DYN_JOINT_PARENT && which != QV_DYN_JOINT_WORLD)) return nullptr;
    qvPhysicsJoint*& slot = which == QV_DYN_JOINT_PARENT ? body->jointToParent : body->jointToWorld;
    const uint32_t borrowed = which == QV_DYN_JOINT_PARENT ? QV_DYN_OWN_PARENT_JOINT_BORROWED : QV_DYN_OWN_WORLD_JOINT_BORROWED;
    // A borrowed joint belongs to another body, so it is only let go. The bit is cleared next
    // because what the slot holds from here on is the body's own.
    if (slot && !(body->ownership & borrowed)) FreeJoint(slot);
    body->ownership &= ~borrowed;
    slot = NewJoint();
    if (slot && which == QV_DYN_JOINT_WORLD) body->worldAnchor = qv_DynJoint_PhysicsMatrix(lump).P;
    return slot;
}

// Inserts at the head, so existing limits move up by one: indices 0 and 1 become 1 and 2. An index
// saved before the call no longer names the same limit.
qvPhysLimit* qv_DynJoint_AddLimitToFront(qvPhysicsJoint* j, int32_t kind)
{
    if (!j) return nullptr;
    void* block = nullptr;
    {
        QV::MemLockGuard lock;
        // Naming the joint as owner makes the limit its child block, which is why FreeJoint never
        // walks the list. The engine lock covers just the allocation.
        block = qv_Mem_Alloc(sizeof(qvPhysLimit), QV_MEM_ZERO | QV_MEM_NAME | QV_MEM_OWNER, "Joint limit", j);
    }
    if (!block) return nullptr;
    auto* limit = new (block) qvPhysLimit{};
    limit->kind = kind;
    limit->joint = j;
    limit->next = j->limits;
    j->limits = limit;
    Renumber(*j);
    return limit;
}

// Appends at the end, so existing limits keep their indices. The joint is made when it is missing,
// and it stays even if the limit cannot be allocated.
qvPhysLimit* qv_DynJoint_AddLimit(QV::Lump* lump, QV::Lump* other, int32_t kind)
{
    qvPhysicsJoint* j = qv_DynJoint_GetOrMake(other, lump);
    if (!j) return nullptr;
    void* block = nullptr;
    {
        QV::MemLockGuard lock;
        block = qv_Mem_Alloc(sizeof(qvPhysLimit), QV_MEM_ZERO | QV_MEM_NAME | QV_MEM_OWNER, "Joint limit", j);
    }
    if (!block) return nullptr;
    auto* limit = new (block) qvPhysLimit{};
    limit->kind = kind;
    limit->joint = j;
    qvPhysLimit** at = &j->limits;
    while (*at) at = &(*at)->next;
    *at = limit;
    Renumber(*j);
    return limit;
}

// A null joint counts as having no limits.
int qv_DynJoint_LimitCount(const qvPhysicsJoint* joint)
{
    int n = 0;
    for (const qvPhysLimit* l = joint ? joint->limits : nullptr; l; l = l->next) ++n;
    return n;
}

// Unlinks and frees a limit through the joint it names. One that is null or not in that joint's
// list is logged, refused with QV_ERR_NOT_FOUND and not freed.
int qv_DynJoint_RemoveLimit(qvPhysLimit* limit)
{
    qvPhysicsJoint* j = limit ? limit->joint : nullptr;
    // Walking the links instead of the limits lets the first one be removed the same way as the
    // rest.
    qvPhysLimit** at = j ? &j->limits : nullptr;
    while (at && *at && *at != limit) at = &(*at)->next;
    if (!at || !*at) {
        qv_ScriptLog_Printf("dynamics Limits: unable to remove a limit that is not in its joint's list");
        return qv_Fail(QV_ERR_NOT_FOUND);
    }
    *at = limit->next;
    limit->next = nullptr;
    limit->index = -1;
    Renumber(*j);
    QV::MemLockGuard lock;
    qv_Mem_Free(limit);
    return QV_OK;
}

// Goes through the creating lookup, so a missing joint is made and ends up empty. The limits must
// name this joint as theirs, since each removal works through the limit's own joint pointer.
int qv_DynJoint_RemoveAllLimits(QV::Lump* lump, QV::Lump* other)
{
    qvPhysicsJoint* j = qv_DynJoint_GetOrMake(other, lump);
    if (!j) return qv_Fail(QV_ERR_INVALID_PARAM);
    while (j->limits) qv_DynJoint_RemoveLimit(j->limits);
    return QV_OK;
}

// Empties the joint's list, freeing the limits only when they are the body's own.
int qv_DynJoint_ReleaseLimits(QV::Lump* lump, QV::Lump* other)
{
    int which = 0;
    qvPhysicsJoint* j = qv_DynJoint_GetOrMake(other, lump, &which);
    if (!j) return qv_Fail(QV_ERR_INVALID_PARAM);
    // The body cannot be null here, because the lookup above returns a joint only for a lump that
    // has one.
    if (BodyOf(lump)->ownership & BorrowedLimitsFlag(which)) {
        j->limits = nullptr; // another body's records
        return QV_OK;
    }
    return qv_DynJoint_RemoveAllLimits(lump, other);
}

// Empties all three slots, freeing only the joints the body owns. It also removes the body as a
// namer of partners; joints of others that point at this body are the work of
// qv_DynJoint_ForgetPartner.
void qv_DynJoint_FreeAll(qvPhysicsObject* body)
{
    if (!body) return;
    struct Slot {
        qvPhysicsJoint** joint;
        uint32_t borrowed;
    };
    const Slot slots[] = {{&body->jointToParent, QV_DYN_OWN_PARENT_JOINT_BORROWED},
                          {&body->secondJoint, QV_DYN_OWN_PARTNER_JOINT_BORROWED},
                          {&body->jointToWorld, QV_DYN_OWN_WORLD_JOINT_BORROWED}};
    for (const Slot& s : slots) {
        if (!(body->ownership & s.borrowed)) FreeJoint(*s.joint);
        *s.joint = nullptr;
    }
    ForgetNamer(body);
}

// Each namer keeps its joint record, but with no partner and no constraints.
void qv_DynJoint_ForgetPartner(const qvPhysicsObject* body)
{
    auto& map = Partnered();
    const auto range = map.equal_range(body);
    for (auto it = range.first; it != range.second; ++it) {
        qvPhysicsJoint* j = it->second->secondJoint;
        // Checked again because the slot may be empty or point at a different partner by now.
        if (j && j->other == body) {
            j->other = nullptr;
            j->kind = 0; // nothing left to hold to
        }
    }
    map.erase(range.first, range.second);
}
