// Membership keeps four structures in step: the lump-to-body links (the lump layout), the world's
// lump list and the joint hierarchy (nextLump chains with back links, so unlinking needs no
// search), and the physics list and tree the frame walks (next/previous at the top, parent,
// firstChild and nextSibling below).
#include "engine/dynamics/Membership.h"

#include "engine/dynamics/Accessories.h"
#include "engine/dynamics/CollisionParams.h"
#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynLink.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/DynReplay.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Impacts.h"
#include "engine/dynamics/Joints.h"
#include "engine/dynamics/NetStates.h"
#include "engine/dynamics/Pools.h"
#include "engine/dynamics/SimpleObject.h"
#include "engine/dynamics/Startup.h"
#include "engine/dynamics/Zones.h"
#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysRows.h"
#include "engine/physics/PhysWorld.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/scene/Lump.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <algorithm>
#include <new>
#include <vector>

using namespace qvVec;

namespace {
// Lists whose owners want released lumps taken out of them (a lump's nodes go when the lump does).
std::vector<qvDynList*> g_watchedLists;

constexpr uint32_t kRecorded = 0x40000; // the element is recorded for the action replay
// Set on the element once its attributes have been recorded, so that SetActivity does not record
// them all again.
constexpr uint32_t kRecordedElement = 0x2;

// Null for a null lump, which lets callers pass chain slots and parents without testing them
// first.
qvPhysicsObject* BodyOf(QV::Lump* lump) { return lump ? qv_DynLump_Physics(lump) : nullptr; }

bool HasElement(QV::Lump* lump)
{
    qvDynRef* ref = lump ? qv_DynLump_Ref(lump) : nullptr;
    return ref && ref->element;
}

// Does nothing for a lump without an element; callers that must keep the value then store it in
// the body themselves. The lump itself must not be null.
void SetAttribute(QV::Lump* lump, int index, const void* value)
{
    qvDynRef* ref = qv_DynLump_Ref(lump);
    if (ref && ref->element) qv_DynElement_SetAttribute(ref, index, value, 0, 0, nullptr);
}

// Takes the lump out of whichever chain holds it (the world's lumps or a parent's children).
void Unlink(qvPhysicsObject* body)
{
    // backLink is the address of the slot that points at this lump, either a chain's head or the
    // previous body's nextLump, so one write closes the gap for both kinds of chain.
    if (body->backLink) {
        *body->backLink = body->nextLump;
        if (qvPhysicsObject* next = BodyOf(body->nextLump)) next->backLink = body->backLink;
    }
    // Both are cleared because a null backLink is what tells other methods that the lump hangs in
    // no chain.
    body->nextLump = nullptr;
    body->backLink = nullptr;
}

// Puts the lump at the head of the chain whose first slot is head.
void LinkAt(QV::Lump** head, QV::Lump* lump, qvPhysicsObject* body)
{
    // The lump must be out of its former chain already: its links are overwritten here without
    // being unhooked.
    body->nextLump = *head;
    body->backLink = head;
    // The old head is now reached through this body's nextLump, so its back link has to move there
    // from the head slot.
    if (qvPhysicsObject* old = BodyOf(*head)) old->backLink = &body->nextLump;
    *head = lump;
}

void SetWorldOfDescendants(qvPhysicsObject* body, qvDynWorld* world)
{
    for (QV::Lump* c = body->firstChildLump; c;) {
        qvPhysicsObject* child = BodyOf(c);
        // The chain runs through the bodies, so a child without one has no next link to follow and
        // ends the walk.
        if (!child) break;
        child->world = world;
        SetWorldOfDescendants(child, world);
        c = child->nextLump;
    }
}

// firstChild is left alone, so a body taken out of a list keeps its own physics subtree.
void ClearPhysicsLinks(qvPhysicsObject* body)
{
    body->parent = nullptr;
    body->nextSibling = nullptr;
    body->next = body->previous = nullptr;
    body->worldHead = nullptr;
}

// Out of the parent's physics child list; false when it is not there.
bool LeaveParent(qvPhysicsObject* body)
{
    qvPhysicsObject* parent = body->parent;
    if (!parent) return false;
    for (qvPhysicsObject** link = &parent->firstChild; *link; link = &(*link)->nextSibling)
        if (*link == body) {
            *link = body->nextSibling;
            ClearPhysicsLinks(body);
            return true;
        }
    return false;
}

// A jointed body goes below its parent's body, a top one into its world's list. The caller must
// have set jointParent and world first, since they choose the branch. A body that is listed
// already returns early and keeps its collision settings.
void EnterPhysicsList(qvPhysicsObject* body)
{
    qvPhysicsObject* parent = BodyOf(body->jointParent);
    if (parent) {
        if (body->parent) return; // there already
        body->parent = parent;
        body->nextSibling = parent->firstChild;
        parent->firstChild = body;
        body->workspace = parent->workspace;
    } else if (body->world) {
        if (body->worldHead) return;
        qv_DynObject_AddToWorld(body, &body->world->physics, body->world->workspace);
    } else {
        return; // no list to enter
    }
    qv_DynCollision_ResetAllToDefaults(body->lump);
    // A frame running now takes the body up at once, when its tree is being simulated.
    if (body->workspace && qv_Phys_InFrame(*body->workspace)) {
        const qvPhysicsObject* root = body;
        while (root->parent) root = root->parent;
        // A top body is let through without looking at its activity, because SetActivity stores
        // the new flags only after this call and the listed bit would still be missing. For a
        // child the root is another body, whose flags are up to date.
        if (!body->parent || (root->activity & QV_DYN_ACTIVE_LISTED))
            qv_Phys_Requeue(body, body->world ? &body->world->physics : nullptr);
    }
}

// Children go first, each recursion normally unhooking the front child, until the list is empty.
// Only a body without a physics parent goes on to leave the island ring, the world's list and the
// zone list.
void LeavePhysicsList(qvPhysicsObject* body)
{
    while (qvPhysicsObject* c = body->firstChild) {
        LeavePhysicsList(c);
        // Such a child has no parent pointer, so the recursion did not take it off this list;
        // without the unhooking the loop would meet it forever.
        if (body->firstChild == c) { // a child that was never listed: unhook it all the same
            body->firstChild = c->nextSibling;
            ClearPhysicsLinks(c);
        }
    }
    if (body->parent) {
        LeaveParent(body);
        return;
    }
    if (body->lump) qv_DynObject_LeaveIslandRing(body->lump);
    qv_DynObject_RemoveFromWorld(body);
    ClearPhysicsLinks(body);
    qv_DynObject_UnlinkZone(body);
}

// The matrix step of becoming active: the lump's matrix held in world space.
void MakeMatrixGlobal(qvPhysicsObject* body)
{
    QV::Lump* lump = body->lump;
    const qvDynLumpLayout& layout = qv_DynObject_LumpLayout();
    qvM34* matrix = qv_DynLump_Matrix(lump);
    // Both pointers refer to the lump's own matrix, not to a copy, and are set even when it is
    // null.
    body->sceneMatrix = matrix;
    body->trial = matrix;
    if (!matrix) return;
    if (layout.inWorldSpace && !layout.inWorldSpace(lump)) {
        qvM34 world;
        qv_DynObject_GlobalMatrix(lump, world);
        if (layout.toWorldSpace) layout.toWorldSpace(lump, world);
    }
    // Read after the conversion above, so that the physics matrix starts from the world-space
    // placement.
    const qvM34 placement = *matrix;
    if (HasElement(lump)) SetAttribute(lump, QV_DYN_ATTR_PHYSICS_MATRIX, &placement);
    else body->physicsMatrix = placement;
}

} // namespace

// ---- Activity ----

void qv_DynObject_SetActivity(qvPhysicsObject* body, uint32_t flags)
{
    // The flags replace the old ones as a whole. Going from 0x1 to 0x6, for example, gives set 0x6
    // and cleared 0x1, and only those differences enter or leave lists.
    if (!body) return;
    const uint32_t old = body->activity;
    const uint32_t set = flags & ~old, cleared = old & ~flags;
    // The matrix step runs on each call with nonzero flags, but the delegate hears of an
    // activation only when the old flags were 0.
    if (flags) {
        if (body->lump) MakeMatrixGlobal(body);
        if (!old && body->delegate) body->delegate->OnActivate(body);
    } else if (cleared) {
        const qvDynLumpLayout& layout = qv_DynObject_LumpLayout();
        if (body->lump && layout.toParentSpace) layout.toParentSpace(body->lump);
        if (body->delegate) body->delegate->OnRemove(body);
    }
    // The matrix step has to come before this, so that a body entering a running frame already has
    // its world placement.
    if (set & QV_DYN_ACTIVE_LISTED) EnterPhysicsList(body);
    else if ((cleared & QV_DYN_ACTIVE_LISTED) && (body->world || body->parent)) LeavePhysicsList(body);
    if (body->lump && ((set | cleared) & kRecorded)) {
        if (qvDynRef* ref = qv_DynLump_Ref(body->lump); ref && ref->element) {
            if (set & kRecorded) {
                if (!(ref->element->flags & kRecordedElement)) qv_DynElement_RecordAll(ref);
                ref->element->flags |= kRecordedElement;
            } else {
                ref->element->flags &= ~kRecordedElement;
            }
        }
    }
    // Stored last: the steps above, and the delegate's calls, still see the old flags on the body.
    body->activity = flags;
}

void qv_DynObject_SetFlags(QV::Lump* lump, uint32_t flags) { qv_DynObject_SetActivity(BodyOf(lump), flags); }

// ---- Worlds ----

int qv_DynWorld_AddObject(qvDynWorld* world, QV::Lump* lump, const qvV3* a, const qvV3* b, uint32_t flags)
{
    qvPhysicsObject* body = BodyOf(lump);
    if (!world || !body || !HasElement(lump)) return QV_ERR_DYN_NO_ELEMENT;
    // A back link without a world means the lump hangs below a parent that is itself in no world;
    // that is refused too, since LinkAt would break the parent's chain.
    if (body->world || body->backLink) return QV_ERR_DYN_IN_WORLD;
    // The listed bit may come from the world's defaults alone, so the forms are checked against
    // the merged flags. All refusals happen before anything is changed.
    const uint32_t activity = flags | world->defaultFlags;
    if ((activity & QV_DYN_ACTIVE_LISTED) && (!body->shape || !body->shape->first)) return QV_ERR_DYN_NO_FORMS;
    // World and jointed parent are set before the activity, because entering the physics list
    // picks its branch by them.
    body->world = world;
    body->jointParent = nullptr;
    LinkAt(&world->firstLump, lump, body);
    qv_DynObject_SetActivity(body, activity);
    // The position becomes a - b with a missing one as zero, so (5, 0, 0) and (1, 0, 0) give (4,
    // 0, 0); the rotation stays. This follows the activation, whose matrix step writes the same
    // physics-matrix attribute.
    if (a || b) {
        qvM34 m = qv_DynJoint_PhysicsMatrix(lump);
        const qvV3 zero{};
        m.P = Sub(a ? *a : zero, b ? *b : zero);
        SetAttribute(lump, QV_DYN_ATTR_PHYSICS_MATRIX, &m);
        SetAttribute(lump, QV_DYN_ATTR_LUMP_MATRIX, &m);
    }
    SetWorldOfDescendants(body, world);
    return QV_OK;
}

int qv_DynWorld_RemoveObject(QV::Lump* lump)
{
    qv_DynNet_ClearBrokenRing(); // its records may name the body
    qvPhysicsObject* body = BodyOf(lump);
    if (!body) return QV_ERR_DYN_NO_ELEMENT;
    // Zone records and forces are dropped even when the body turns out to be in no world and the
    // call then returns an error.
    qv_Zone_RemoveAllBodyRecords(lump);
    qv_DynForce_ClearTimed(lump);
    qv_DynForce_FreeImmediate(lump);
    if (!body->world && !body->backLink) return QV_ERR_DYN_NOT_IN_WORLD;
    // Done while world is still set: SetActivity leaves the physics list only for a body that has
    // a world or a physics parent.
    qv_DynObject_SetActivity(body, 0);
    Unlink(body);
    // Unjointing takes the child off this chain, so the loop advances. A child that still has its
    // world is added back to it as a top body, so removing a parent does not remove its children;
    // RemoveTree does that.
    while (QV::Lump* child = body->firstChildLump) {
        if (qv_DynObject_Unjoint(child) != QV_OK) { // a child without a body: cut it off
            body->firstChildLump = nullptr;
            break;
        }
    }
    body->jointParent = nullptr;
    body->world = nullptr;
    return QV_OK;
}

void qv_DynWorld_Clear(qvDynWorld* world)
{
    if (!world) return;
    while (QV::Lump* first = world->firstLump) {
        qvPhysicsObject* body = BodyOf(first);
        // An unchanged head counts as a failure too, since the loop would otherwise take the same
        // lump again without end.
        if (!body || qv_DynObject_RemoveTree(first) != QV_OK || world->firstLump == first) {
            world->firstLump = body ? body->nextLump : nullptr; // a lump that cannot leave is cut off
            if (body) {
                body->world = nullptr;
                body->backLink = nullptr;
            }
        }
    }
}

int qv_DynObject_JoinChild(QV::Lump* parentLump, QV::Lump* childLump)
{
    qvPhysicsObject* child = BodyOf(childLump);
    qvPhysicsObject* parent = BodyOf(parentLump);
    if (!child || !parent || !HasElement(childLump)) return QV_ERR_DYN_NO_ELEMENT;
    // A lump cannot hang below itself or below its own descendant.
    for (QV::Lump* up = parentLump; up;) {
        // The walk starts at the parent itself, so joining a lump to itself is refused by the same
        // test. Without it a cycle would make the recursive walks over children endless.
        if (up == childLump) return qv_Fail(QV_ERR_INVALID_PARAM);
        qvPhysicsObject* b = BodyOf(up);
        up = b ? b->jointParent : nullptr;
    }
    // Out of where it was first: a body in a world leaves it, a jointed child its parent.
    if (child->jointParent) qv_DynObject_Unjoint(childLump);
    // Unjoint may just have put the child back into its world as a top body, which is why this
    // test comes second. Removal also unjoints the child's own children, so they stay behind in
    // that world.
    if (child->world || child->backLink) qv_DynWorld_RemoveObject(childLump);
    LinkAt(&parent->firstChildLump, childLump, child);
    child->jointParent = parentLump;
    // Bit 0x20 is taken over from the parent, whether set or clear; the child's other options
    // stay.
    child->behaviourOptions = (child->behaviourOptions & ~0x20u) | (parent->behaviourOptions & 0x20u);
    child->world = parent->world;
    SetWorldOfDescendants(child, parent->world);
    // The world's defaults replace the child's flags. Its jointParent is set by now, so a listed
    // child enters the parent's physics children and not the world's list.
    if (parent->world) qv_DynObject_SetActivity(child, parent->world->defaultFlags);
    // Kind 3 is three linear directions and no angular one: the anchors coincide and the child
    // turns freely. When memory runs out the child is still linked, only without a joint.
    if (!child->jointToParent) {
        void* block = qv_Mem_Alloc(sizeof(qvPhysicsJoint), QV_MEM_ZERO | QV_MEM_NAME, "Joint");
        if (block) {
            auto* joint = new (block) qvPhysicsJoint{};
            joint->kind = 3;
            child->jointToParent = joint;
            child->ownership &= ~QV_DYN_OWN_PARENT_JOINT_BORROWED;
        }
    }
    // A borrowed joint belongs to another body, so its anchors and axes are not touched.
    if (child->jointToParent && !(child->ownership & QV_DYN_OWN_PARENT_JOINT_BORROWED)) {
        // At the bodies' current placements: the child's origin held where it is in the parent.
        const qvM34 c = qv_DynJoint_PhysicsMatrix(childLump), p = qv_DynJoint_PhysicsMatrix(parentLump);
        child->jointToParent->childAnchor = {};
        // With an unrotated parent at (1, 0, 0) and the child at (4, 2, 0) the parent anchor is
        // (3, 2, 0), so the new joint holds the child where it stands and does not pull it.
        child->jointToParent->parentAnchor = LocalPoint(p, c.P);
        child->jointToParent->axis1 = {1, 0, 0};
        child->jointToParent->axis2 = {0, 1, 0};
    }
    qv_DynCollision_FollowJoints(childLump);
    return QV_OK;
}

int qv_DynObject_Unjoint(QV::Lump* lump)
{
    qvPhysicsObject* body = BodyOf(lump);
    if (!body || !body->jointParent) return qv_Fail(QV_ERR_INVALID_PARAM);
    const uint32_t flags = body->activity;
    // The saved flags still hold the listed bit. Clearing it on the body makes AddObject see it as
    // newly set, which is what enters the body into the world's physics list.
    body->activity &= ~QV_DYN_ACTIVE_LISTED;
    if (body->parent) {
        // Its own children in the physics tree stay with it; it leaves its parent's list.
        qvPhysicsObject* keep = body->firstChild;
        LeaveParent(body);
        body->firstChild = keep;
    }
    Unlink(body);
    body->jointParent = nullptr;
    qv_DynCollision_FollowJoints(lump); // a shared cache was the old root's
    // A borrowed joint is only forgotten, as another body owns it. An own one is kept with kind 0,
    // which constrains nothing.
    if (body->ownership & QV_DYN_OWN_PARENT_JOINT_BORROWED) {
        body->jointToParent = nullptr;
        body->ownership &= ~QV_DYN_OWN_PARENT_JOINT_BORROWED;
    } else if (body->jointToParent) {
        body->jointToParent->kind = 0;
    }
    if (qvDynWorld* world = body->world) {
        // AddObject refuses a body that still has a world, so it is cleared first; Unlink has
        // already cleared the back link. A body without a world simply ends up on its own.
        body->world = nullptr;
        qv_DynWorld_AddObject(world, lump, nullptr, nullptr, flags);
    }
    return QV_OK;
}

int qv_DynObject_RemoveTree(QV::Lump* lump)
{
    qvPhysicsObject* body = BodyOf(lump);
    if (!body) return QV_OK;
    // Children go before their parent, because removing the parent first would put them back into
    // the world as top bodies. The first error stops the whole walk.
    if (int r = qv_DynObject_RemoveTree(body->firstChildLump)) return r;
    // The next sibling is read before the lump leaves its chain.
    QV::Lump* next = body->jointParent ? body->nextLump : nullptr;
    if (int r = qv_DynObject_RemoveTree(next)) return r;
    return qv_DynWorld_RemoveObject(lump);
}

void qv_DynObject_GlobalMatrix(QV::Lump* lump, qvM34& out)
{
    const qvDynLumpLayout& layout = qv_DynObject_LumpLayout();
    QV::Lump* ancestor = nullptr;
    DynClass* objects = qv_DynCtrl_Class(QV_DYN_CLASS_OBJECTS);
    // Finds the nearest ancestor with an active body of the objects class; inactive ones in
    // between are passed over.
    for (QV::Lump* up = layout.parent ? layout.parent(lump) : nullptr; up; up = layout.parent(up)) {
        const qvPhysicsObject* b = BodyOf(up);
        if (b && b->activity && qv_DynElement_Class(qv_DynLump_Ref(up)) == objects) {
            ancestor = up;
            break;
        }
    }
    if (layout.relative) {
        layout.relative(ancestor, lump, out);
    } else {
        const qvM34* own = qv_DynLump_Matrix(lump);
        out = own ? *own : qv_M34_Identity();
    }
    // The ancestor's physics matrix places the result, so a simulated ancestor counts where its
    // body is. The copy in local is needed because out is also the target of the product.
    if (ancestor) {
        const qvM34 local = out, at = qv_DynJoint_PhysicsMatrix(ancestor);
        qv_M34_MulInto(local, at, out);
    }
}

namespace {

// A rigid move of the jointed children: each takes delta after its own placement.
void MoveChildren(qvPhysicsObject* body, const qvM34& delta)
{
    // The move is expressed in world space, so the same delta fits every level and is handed down
    // unchanged.
    for (QV::Lump* c = body->firstChildLump; c;) {
        qvPhysicsObject* child = BodyOf(c);
        if (!child) break;
        const qvM34 old = qv_DynJoint_PhysicsMatrix(c);
        qvM34 moved;
        qv_M34_MulInto(old, delta, moved);
        SetAttribute(c, QV_DYN_ATTR_PHYSICS_MATRIX, &moved);
        SetAttribute(c, QV_DYN_ATTR_LUMP_MATRIX, &moved);
        if (child->faceCache) child->faceCache->valid = 0;
        MoveChildren(child, delta);
        c = child->nextLump;
    }
}

qvBox PlacedBounds(const qvBox& b, const qvM34& m)
{
    qvBox out{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    // The bits of i pick max or min for x, y and z: i = 5 is max x, min y, max z. The box around
    // all eight corners encloses the turned bounds and can be larger than they are.
    for (int i = 0; i < 8; ++i) {
        const qvV3 corner{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
        const qvV3 p = WorldPoint(m, corner);
        out.min = {std::min(out.min.x, p.x), std::min(out.min.y, p.y), std::min(out.min.z, p.z)};
        out.max = {std::max(out.max.x, p.x), std::max(out.max.y, p.y), std::max(out.max.z, p.z)};
    }
    return out;
}

} // namespace

void qv_DynObject_PlaceAt(QV::Lump* lump, const qvM34& matrix)
{
    qvPhysicsObject* body = BodyOf(lump);
    if (!body) return;
    body->pairCount = 0;
    // The old placement must be read before the attributes are written, as the children's move is
    // derived from it.
    const qvM34 old = qv_DynJoint_PhysicsMatrix(lump);
    qvM34 inverse;
    qv_M34_Invert(old, inverse);
    SetAttribute(lump, QV_DYN_ATTR_PHYSICS_MATRIX, &matrix);
    SetAttribute(lump, QV_DYN_ATTR_LUMP_MATRIX, &matrix);
    // Without an element the two calls above did nothing, so the body's own field takes the
    // matrix.
    if (!HasElement(lump)) body->physicsMatrix = matrix;
    qvM34 delta; // new after the inverse of old
    // For a plain shift from x = 2 to x = 5 the delta is 3 along x, and the jointed children keep
    // their places relative to the body.
    qv_M34_MulInto(inverse, matrix, delta);
    MoveChildren(body, delta);
    qv_DynObject_Wake(lump); // a resting body wakes (deferred during its frame)
    if (body->faceCache) body->faceCache->valid = 0;
    if (body->shape) body->box = PlacedBounds(body->shape->bounds, matrix);
}

bool qv_DynObject_UnjointCallBack(qvDynRef* ref, qvDynLinkType*)
{
    // The reference is the word after the lump's first word.
    auto* lump = reinterpret_cast<QV::Lump*>(reinterpret_cast<uint8_t*>(ref) - sizeof(void*));
    qvPhysicsObject* body = BodyOf(lump);
    // The mark the unjoint would leave in the flag word (0x200) is the core's overlap mark here,
    // and nothing reads it: the body is only unjointed.
    if (body && body->jointParent) qv_DynObject_Unjoint(lump);
    // True in every case, also when there was no body or no joint to undo.
    return true;
}

bool qv_DynObject_PinBelowPlaneCallBack(qvDynRef* ref, qvDynLinkType*)
{
    // The reference is the word after the lump's first word.
    auto* lump = ref ? reinterpret_cast<QV::Lump*>(reinterpret_cast<uint8_t*>(ref) - sizeof(void*)) : nullptr;
    qvPhysicsObject* body = BodyOf(lump);
    if (!body || !body->hasSupportPlane) return false;
    const qvPlane& plane = body->supportPlane;
    // The position tested is the one in the scene lump's matrix. A body was found, so lump and ref
    // cannot be null from here on.
    const qvV3& p = lump->matrix.P;
    // Goes on only at a distance of 0 or more along the normal: with normal (0, -1, 0) and d = -2,
    // a height of 1 gives 1 and is pinned, while 3 gives -1 and is not.
    if (plane.n.x * p.x + plane.n.y * p.y + plane.n.z * p.z - plane.d < 0) return false;
    // Motion, timed forces and links go before the world joint is made, so the pinned point is not
    // still being driven by them.
    qv_DynForce_Stop(lump, false);
    qv_DynForce_ClearTimed(lump);
    if (ref->element) qv_DynLink_DestroyAllOf(ref);
    qv_DynJoint_MakeWorldPointFixed(lump);
    return true;
}

void qv_DynObject_SetBorrowedCollisionDelegate(qvPhysicsObject* body, qvIDynCollisionDelegate* delegate)
{
    if (!body) return;
    // Only an owned delegate is deleted, and not when the same pointer is handed in again, since
    // it is stored just below.
    if (!(body->ownership & QV_DYN_OWN_COLLISION_BORROWED) && body->collisionDelegate != delegate)
        delete body->collisionDelegate;
    body->collisionDelegate = delegate;
    // From now on the caller owns the delegate and must keep it alive while the body holds it; a
    // null one is marked as borrowed too.
    body->ownership |= QV_DYN_OWN_COLLISION_BORROWED;
}

qvIDynCollisionDelegate* qv_DynObject_GetCollisionDelegate(const qvPhysicsObject* body)
{
    return body ? body->collisionDelegate : nullptr;
}

// Takes a lump out of all dynamics structures, with its element kept until the end because the
// earlier steps still work through it. Returns the pool the lump came from, or null when it had
// none.
void* qv_DynObject_ReleaseLump(QV::Lump* lump)
{
    if (!lump || !qv_DynObject_HasLumpLayout()) return nullptr;
    qvDynRef* ref = qv_DynLump_Ref(lump);
    if (ref->element) qv_DynLink_DestroyAllOf(ref);
    qv_Dyn_ForgetImpactsOf(lump);
    qv_DynAccessory_LumpReleased(lump);
    for (qvDynList* list : g_watchedLists) qv_DynList_Remove(list, lump);
    // A pooled lump gives its body back to the group and leaves its pool.
    qvDynObjectPool* pool = qv_DynPool_Get(lump->poolNumber);
    if (pool) qv_DynPool_Release(lump);
    // Looked up only after the pool release, so a body that has gone back to its group is not
    // detached a second time here.
    if (qvPhysicsObject* body = BodyOf(lump)) {
        qv_DynWorld_RemoveObject(lump);
        body->Detach();
    }
    if (pool) qv_DynPool_AssignLump(0, lump);
    if (ref->element) qv_DynElement_Destroy(ref);
    return pool;
}

static void CleanUpLump(QV::Lump* lump) { qv_DynObject_ReleaseLump(lump); }

void qv_DynObject_UseSceneLumps()
{
    qv_DynObject_SetLumpLayout(qv_DynObject_SceneLumpLayout());
    // The present hooks are read and written back with one entry changed, so the other hooks
    // survive.
    qvLumpDynamicsHooks hooks = qv_Lump_DynamicsHooks();
    hooks.cleanUp = CleanUpLump;
    qv_Lump_SetDynamicsHooks(hooks);
}

void qv_DynObject_ForgetSceneLumps()
{
    qvLumpDynamicsHooks hooks = qv_Lump_DynamicsHooks();
    // A clean-up hook that someone else has installed since is left in place.
    if (hooks.cleanUp != CleanUpLump) return;
    hooks.cleanUp = nullptr;
    qv_Lump_SetDynamicsHooks(hooks);
}

// Cuts a body's ties to partners and to the physics tree. Its children become parentless and are
// not entered into another list; the jointed lump chain is not touched.
void qv_DynObject_Orphan(qvPhysicsObject* body)
{
    if (!body) return;
    qv_DynJoint_ForgetPartner(body);
    if (body->parent) LeaveParent(body);
    while (qvPhysicsObject* c = body->firstChild) {
        body->firstChild = c->nextSibling;
        c->parent = nullptr;
        c->nextSibling = nullptr;
        // A child that shares this body's face cache would be left with a pointer into a body that
        // goes away. The pointer is dropped and the child marked as wanting a cache again.
        if ((c->flags & QV_PHYS_USES_PARENT_CACHE) && c->faceCache == body->faceCache) {
            c->faceCache = nullptr;
            c->flags = (c->flags & ~QV_PHYS_USES_PARENT_CACHE) | QV_DYN_WANTS_PARENT_CACHE;
        }
    }
}

// ---- Lump lists ----

namespace {
// Handle of the node pool shared by all lump lists; 0 means there is none.
int g_listPool = 0;
}

int qv_DynList_CreatePool()
{
    if (!g_listPool) g_listPool = qv_Pool_Create(sizeof(qvDynListNode), 32, 1);
    return g_listPool ? QV_OK : QV_ERR_NO_MEMORY;
}

void qv_DynList_DestroyPool()
{
    // The nodes go with the pool: a watched list must not keep pointing into it.
    for (qvDynList* list : g_watchedLists) *list = qvDynList{};
    // Only watched lists were emptied above, so any other list must be cleared before the pool
    // goes.
    if (g_listPool) qv_Pool_Destroy(g_listPool);
    g_listPool = 0;
}

int qv_DynList_PoolLive() { return g_listPool ? qv_Pool_LiveBlocks(g_listPool) : -1; }

qvDynListNode* qv_DynList_Add(qvDynList* list, QV::Lump* lump)
{
    // The pool is made on first use. Duplicates are not checked, so a lump added twice has two
    // nodes and counts twice.
    if (!list) return nullptr;
    if (!g_listPool && qv_DynList_CreatePool() != QV_OK) {
        qv_SetLastError(QV_ERR_NO_MEMORY);
        return nullptr;
    }
    void* block = qv_Pool_Alloc(g_listPool, QV_MEM_ZERO);
    if (!block) {
        qv_SetLastError(QV_ERR_NO_MEMORY);
        return nullptr;
    }
    // New nodes go to the front, so a walk meets the latest lump first.
    auto* node = new (block) qvDynListNode{lump, list->head};
    list->head = node;
    ++list->count;
    return node;
}

int qv_DynList_AddIfPhysical(QV::Lump* lump, qvDynList* list)
{
    if (BodyOf(lump)) qv_DynList_Add(list, lump);
    // The result is the same whether the lump was added, had no body or found no memory.
    return QV_OK;
}

void qv_DynList_Clear(qvDynList* list)
{
    if (!list) return;
    while (qvDynListNode* n = list->head) {
        // The head moves on before the node is freed, since its next link cannot be read
        // afterwards.
        list->head = n->next;
        if (g_listPool) qv_Pool_Free(g_listPool, n);
    }
    list->count = 0;
}

bool qv_DynList_Remove(qvDynList* list, const QV::Lump* lump)
{
    if (!list) return false;
    bool removed = false;
    // at is the slot that points at the current node. After a removal it already holds the next
    // one and must not advance, so every node of the lump goes: removing A from A, B, A leaves B
    // and lowers the count from 3 to 1.
    for (qvDynListNode** at = &list->head; *at;) {
        qvDynListNode* n = *at;
        if (n->lump != lump) {
            at = &n->next;
            continue;
        }
        *at = n->next;
        if (g_listPool) qv_Pool_Free(g_listPool, n);
        --list->count;
        removed = true;
    }
    return removed;
}

bool qv_DynList_Contains(const qvDynList* list, const QV::Lump* lump)
{
    for (const qvDynListNode* n = list ? list->head : nullptr; n; n = n->next)
        if (n->lump == lump) return true;
    return false;
}

void qv_DynList_Watch(qvDynList* list)
{
    // A list is kept once, by address, so its owner must unwatch it before the list's memory goes;
    // ReleaseLump writes through these pointers.
    if (list && std::find(g_watchedLists.begin(), g_watchedLists.end(), list) == g_watchedLists.end())
        g_watchedLists.push_back(list);
}

void qv_DynList_Unwatch(qvDynList* list)
{
    g_watchedLists.erase(std::remove(g_watchedLists.begin(), g_watchedLists.end(), list), g_watchedLists.end());
}

// ---- Zone list ----

namespace {
qvPhysicsObject* g_zoneList = nullptr; // engine-wide, main thread
}

void qv_DynObject_LinkZone(qvPhysicsObject* body)
{
    // A set zoneListBack means the body is linked already, so a second call changes nothing
    // instead of corrupting the list.
    if (!body || body->zoneListBack) return;
    body->nextInZoneList = g_zoneList;
    if (g_zoneList) g_zoneList->zoneListBack = &body->nextInZoneList;
    g_zoneList = body;
    body->zoneListBack = &g_zoneList;
}

void qv_DynObject_UnlinkZone(qvPhysicsObject* body)
{
    // Works like the lump chains: the back pointer is the slot holding this body, be it the list
    // head or a neighbour's link, so no search is needed. An unlinked body is ignored.
    if (!body || !body->zoneListBack) return;
    *body->zoneListBack = body->nextInZoneList;
    if (body->nextInZoneList) body->nextInZoneList->zoneListBack = body->zoneListBack;
    body->nextInZoneList = nullptr;
    body->zoneListBack = nullptr;
}

qvPhysicsObject* qv_DynObject_FirstInZoneList() { return g_zoneList; }

void qv_DynObject_ZonePlaneStored(void*, qvPhysicsObject* body, const qvPlane& plane, int)
{
    // Can run for several planes of one body: each is recorded, while the link is made only the
    // first time.
    qv_Dyn_RecordZonePlane(body, plane);
    qv_DynObject_LinkZone(body);
}
