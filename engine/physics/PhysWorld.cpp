/*
 * Runs the tick of a rigid-body simulation over a linked list of body trees. qv_Phys_Frame
 * prepares and advances the trees, sorts the list along x, and gathers touching trees into islands
 * that are solved in repeated passes; bounces, friction, rest tests and sleep follow once the
 * islands are done. A pass collects contact rows, puts the joint rows in front, solves them
 * together, applies the impulses and integrates the island again from its start placement, until
 * nothing changes. The phases share one workspace holding the row buffers, matrix, friction log,
 * wake queues and an arena that is rewound when the frame ends. Bodies must be bound to that
 * workspace through qv_PhysWorld_Add before the first frame.
 */
#include "engine/physics/PhysWorld.h"

#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysMaterial.h"
#include "engine/physics/PhysObjectColl.h"
#include "engine/physics/PhysShape.h"
#include "engine/physics/PhysWorldColl.h"
#include "engine/system/Console.h"
#include "engine/system/Memory.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

using namespace qvVec;

namespace {

qvV3 MulComp(const qvV3& a, const qvV3& b) { return qvV3{a.x * b.x, a.y * b.y, a.z * b.z}; }
float Len2(const qvV3& v) { return Dot(v, v); }

// The pointer is followed without a test, so a caller must know that the body has a scene matrix.
// Pair and proximity code tests sceneMatrix first for that reason.
qvM34& Scene(qvPhysicsObject* o) { return *o->sceneMatrix; }

// A body that failed qv_Phys_CheckObject counts as immovable whatever its flags say. Otherwise
// both infinite flags are needed: a body with infinite mass alone can still turn, so it still
// takes contacts and can be woken.
bool Immovable(const qvPhysicsObject* o)
{
    return o->invalid || ((o->flags & QV_PHYS_INFINITE_MASS) && (o->flags & QV_PHYS_INFINITE_INERTIA));
}

// A child may hang under a parent without a joint, so both pointers are tested. Such a child is
// integrated like a free body or by its world joint.
bool HasJointToParent(const qvPhysicsObject* o) { return o->parent && o->jointToParent; }

bool IsWorldFixed(const qvPhysicsObject* o) { return o->jointToWorld && o->jointToWorld->kind == QV_JOINT_FIXED; }

// Climbs jointed links and stops at the first part that has no joint to its parent. Root climbs
// through unjointed links too, so the two can give different bodies for the same part.
qvPhysicsObject* JointedRoot(qvPhysicsObject* o)
{
    while (o->parent && o->jointToParent) o = o->parent;
    return o;
}

qvPhysicsObject* Root(qvPhysicsObject* o)
{
    while (o->parent) o = o->parent;
    return o;
}

// The position is copied separately, so the result takes from's position whatever the axis routine
// does with it.
void Orthonormal(const qvM34& from, qvM34& to)
{
    qv_M34_Orthonormalise(from, to);
    to.P = from.P;
}

// Puts a whole tree's trial placement back to the start of the tick, so that the next integration
// covers the tick afresh and does not add to the last attempt. Bodies in state 2 are moved from
// outside and keep their scene matrix, but their children are still reset.
void SyncScene(qvPhysicsObject* o)
{
    if (o->state != 2 && o->sceneMatrix) Orthonormal(o->start, Scene(o));
    for (qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling) SyncScene(c);
}

// The comparisons are strict, so boxes that share a face overlap: with a.max.x = 1 and b.min.x = 1
// the result is true.
bool BoxesOverlap(const qvBox& a, const qvBox& b)
{
    return !(a.min.x > b.max.x || a.min.y > b.max.y || a.min.z > b.max.z || b.min.x > a.max.x || b.min.y > a.max.y ||
             b.min.z > a.max.z);
}

void Join(qvBox& into, const qvBox& b)
{
    into.min = {std::fmin(into.min.x, b.min.x), std::fmin(into.min.y, b.min.y), std::fmin(into.min.z, b.min.z)};
    into.max = {std::fmax(into.max.x, b.max.x), std::fmax(into.max.y, b.max.y), std::fmax(into.max.z, b.max.z)};
}

qvBox Transformed(const qvBox& local, const qvM34& m)
{
    qvBox out;
    qv_BBox_Transform(local, m, out);
    return out;
}

// Rotates v about the unit axis u by the angle with the given sine and cosine.
qvV3 Turn(const qvV3& v, const qvV3& u, float s, float c)
{
    // Rodrigues' formula; u must have length 1 or the result is scaled as well as turned. With u
    // along z, v along x, s = 1 and c = 0, the first and last terms vanish and Cross(u, v) gives
    // y, a quarter turn.
    return Add(Add(Mul(v, c), Mul(Cross(u, v), s)), Mul(u, Dot(u, v) * (1 - c)));
}

// Turns the scene matrix's axes about a world axis through the body's centre of mass.
void TurnScene(qvPhysicsObject* o, const qvV3& worldAxis, float s, float c)
{
    qvM34& m = Scene(o);
    // Taken before the axes change. The last step recomputes the origin from this point, so the
    // centre of mass stays put and the origin swings round it.
    const qvV3 centre = WorldPoint(m, o->centreOfMass);
    m.X = Turn(m.X, worldAxis, s, c);
    m.Y = Turn(m.Y, worldAxis, s, c);
    m.Z = Turn(m.Z, worldAxis, s, c);
    m.P = Sub(centre, WorldDir(m, o->centreOfMass));
}

// The counter rises for every invalid body but the message appears for the first alone.
// qv_Phys_Frame brings a positive count back to 1 instead of 0, so later frames stay silent too.
void LogInvalid(qvPhysWorkspace& ws, const qvPhysicsObject& o, int code)
{
    if (ws.invalidLogged++ == 0)
        qv_Console_Printf("physics: body %s cannot be simulated (error %d); it stays immovable\n",
                          o.owner && o.owner->name ? o.owner->name : "(none)", code);
}

} // namespace

// ---- Workspace and validation -------------------------------------------------------------------

qvPhysWorkspace* qv_PhysWorkspace_Create()
{
    // The storage comes from the engine allocator and the object is constructed in place.
    // Destruction must therefore call the destructor by hand and give the block back with
    // qv_Mem_Free; a plain delete would not match.
    void* block = qv_Mem_Alloc(sizeof(qvPhysWorkspace), QV_MEM_ZERO | qv_MemAlignFlags(1));
    if (!block) return nullptr;
    auto* ws = new (block) qvPhysWorkspace;
    // The step state points into the very workspace that holds it, so a bytewise copy or move of a
    // workspace would still refer to the old arena.
    ws->step.arena = &ws->arena;
    return ws;
}

// Null is accepted. The arena is a member, so its memory is released while the workspace is still
// constructed. Bodies bound to this workspace keep their pointer to it and must not use it
// afterwards.
void qv_PhysWorkspace_Destroy(qvPhysWorkspace* ws)
{
    if (!ws) return;
    qv_PhysArena_Release(ws->arena);
    ws->~qvPhysWorkspace();
    qv_Mem_Free(ws);
}

namespace {

// Children are bound as well, because waking a part looks up the workspace on that part and not on
// its root.
void Bind(qvPhysicsObject* o, qvPhysWorkspace* ws)
{
    o->workspace = ws;
    for (qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling) Bind(c, ws);
}

} // namespace

// Links the body at the front without regard to x; the sort in the next frame puts it in its
// place. The body's own links are overwritten, so it must not be in a list already.
void qv_PhysWorld_Add(qvPhysicsObject** head, qvPhysicsObject* body, qvPhysWorkspace* ws)
{
    body->next = *head;
    body->previous = nullptr;
    if (*head) (*head)->previous = body;
    *head = body;
    Bind(body, ws);
}

// Returns 0 for a body that can be simulated, otherwise the code of the first check that fails, in
// the order mass, inertia, joints, shape. Prepare turns a non-zero answer into the invalid mark,
// which makes the body immovable for the tick.
int qv_Phys_CheckObject(const qvPhysicsObject& o)
{
    // Both tests are needed: infinity passes v > 0, and its inverse would quietly be zero. NaN
    // fails either test.
    const auto finitePositive = [](float v) { return std::isfinite(v) && v > 0; };
    if (!(o.flags & QV_PHYS_INFINITE_MASS) && !finitePositive(o.mass)) return QV_PHYS_ERROR_MASS;
    if (!(o.flags & QV_PHYS_INFINITE_INERTIA) &&
        !(finitePositive(o.inertia.x) && finitePositive(o.inertia.y) && finitePositive(o.inertia.z)))
        return QV_PHYS_ERROR_ANGULAR_KIND;
    // A joint kind packs the linear kind (0 to 3) in its low byte and the angular kind above it.
    // Angular kind 4 needs a partner body: 0x0403 splits into linear 3 and angular 4, passes for a
    // joint between bodies and is refused for a world joint. A null joint is fine.
    auto jointOk = [](const qvPhysicsJoint* j, bool partner) {
        if (!j) return true;
        if ((j->kind & 0xFF) > 3) return false;
        const int angular = j->kind >> 8;
        if (angular > (partner ? 4 : 3)) return false;
        for (const qvPhysLimit* l = j->limits; l; l = l->next)
            if (!qv_PhysLimit_KindAllowed(l->kind, partner)) return false;
        return true;
    };
    // A joint to a parent is examined only when there is a parent; without one the pointer is
    // ignored here, just as HasJointToParent ignores it.
    if (!jointOk(o.parent ? o.jointToParent : nullptr, true) || !jointOk(o.secondJoint, true) || !jointOk(o.jointToWorld, false))
        return QV_PHYS_ERROR_JOINT;
    // The shape check's own code is not passed on: whatever non-zero value it gives, the caller
    // sees 194.
    if (o.shape && qv_PhysShape_CheckCollidable(*o.shape) != 0) return 194;
    return 0;
}

bool qv_Phys_InFrame(const qvPhysWorkspace& ws) { return ws.inFrame; }

// ---- Boxes, candidates, islands -----------------------------------------------------------------

void qv_Phys_ComputeBoxes(qvPhysWorkspace& ws, qvPhysicsObject* o, qvPhysicsObject* root, qvBox* parentBox)
{
    // A body without a shape still needs a box for the neighbour search, so it gets a single point
    // at its centre of mass, which the margin then widens.
    const qvBox local = o->shape ? o->shape->bounds : qvBox{o->centreOfMass, o->centreOfMass};
    o->box = Transformed(local, o->start);
    // The box covers both the start and the trial placement, so it must be computed again after
    // each integration; IntegrateIsland does so for every awake tree it moves.
    if (o->sceneMatrix) Join(o->box, Transformed(local, Scene(o)));
    const qvV3 m{QV_PHYS_MARGIN, QV_PHYS_MARGIN, QV_PHYS_MARGIN};
    o->box.min = Sub(o->box.min, m);
    o->box.max = Add(o->box.max, m);
    // box stays the part's own, while swept starts from it and grows to take in the whole subtree:
    // each child receives the address of this box and joins its finished swept box into it.
    o->swept = o->box;
    if (o->flags & QV_PHYS_COMPOSITE) {
        if (parentBox) Join(root->composite, o->box);
        else root->composite = o->box;
    }
    for (qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling) qv_Phys_ComputeBoxes(ws, c, root, &o->swept);
    if (parentBox) {
        Join(*parentBox, o->swept);
    } else {
        // The furthest that a tree's box extends right and left of its root's origin, over the
        // trees seen so far. Both start the frame at 0 and only widen, so rightReach is never
        // negative and leftReach never positive. CandidateList relies on them to end its walk
        // along the sorted list.
        ws.rightReach = std::fmax(ws.rightReach, o->swept.max.x - o->start.P.x);
        ws.leftReach = std::fmin(ws.leftReach, o->swept.min.x - o->start.P.x);
    }
}

// Either side can refuse: one body's category in the other's excluded mask is enough, and so is
// the no-contact flag on one of the two.
bool qv_Phys_MayTouch(const qvPhysicsObject& a, const qvPhysicsObject& b)
{
    if (a.category & b.excluded) return false;
    if (a.excluded & b.category) return false;
    return !((a.flags | b.flags) & QV_PHYS_NO_BODY_CONTACT);
}

// The number passes down jointed links alone; a child without a joint, and what hangs below it,
// keeps the number it has. Zero stands for belonging to no island.
void qv_Phys_IslandRenumber(qvPhysicsObject* o, uint8_t number)
{
    o->island = number;
    for (qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling)
        if (c->jointToParent) qv_Phys_IslandRenumber(c, number);
}

void qv_Phys_Touch(qvPhysWorkspace& ws, qvPhysicsObject* o) { qv_PhysTree_Touch(ws.step, o); }

// Joins the islands of two trees and keeps the island state in step. The work is done on the
// roots, since the ring links trees and not parts. The option flag of b is noted even when both
// parts belong to one tree; after that, such a pair has nothing to join.
void qv_Phys_IslandsMerge(qvPhysWorkspace& ws, qvPhysicsObject* a, qvPhysicsObject* b)
{
    a = Root(a);
    b = Root(b);
    if (b->flags & QV_PHYS_ROOT_OPTION) ws.island.rootOption = true;
    if (a == b) return;
    qvPhysicsObject* m = b;
    // The trees about to join may bring call-backs or breakables with them. Without this scan the
    // solve step would not ask them, as its island flags were set from the first tree alone.
    do {
        if (m->contactCallback) ws.island.contactCallback = true;
        if (m->breakable) ws.island.breakable = true;
        m = m->nextInRing;
    } while (m && m != b);
    const uint8_t na = a->island, nb = b->island;
    // Both arguments must lie on separate closed rings. With rings a, x and b, y, splicing b's
    // ring after a gives a, b, y, x and back to a.
    auto insertAfter = [](qvPhysicsObject* at, qvPhysicsObject* ringStart) {
        // Splices the ring that starts at ringStart in right after at.
        qvPhysicsObject* last = ringStart;
        while (last->nextInRing != ringStart) last = last->nextInRing;
        last->nextInRing = at->nextInRing;
        at->nextInRing = ringStart;
    };
    if (na && nb) {
        // Equal numbers mean both trees are on one ring already. Splicing a ring into itself would
        // cut some of its members off.
        if (na == nb) return;
        qvPhysicsObject* r = b;
        do {
            // The trees on b's ring take a's number one after the other, before the splice, while
            // the ring still holds b's side alone.
            qv_Phys_IslandRenumber(r, na);
            r = r->nextInRing;
        } while (r != b);
        insertAfter(a, b);
    } else if (na) {
        qv_Phys_IslandRenumber(b, na);
        insertAfter(a, b);
    } else if (nb) {
        qv_Phys_IslandRenumber(a, nb);
        insertAfter(b, a);
    } else {
        // Neither tree had met anything, so a new number is drawn and given to both before their
        // rings are joined.
        const uint8_t n = uint8_t(ws.islandCounter++);
        qv_Phys_IslandRenumber(a, n);
        qv_Phys_IslandRenumber(b, n);
        insertAfter(a, b);
    }
    if (ws.hooks && ws.hooks->islandsMerged) ws.hooks->islandsMerged(ws.hooks->user, a, b);
}

// Walks depth first, a parent before its children, and appends to out from count on. A composite
// part is left out itself but its children are taken. The tree's own top is not added, so a caller
// that wants it stores it first, as TreeContacts does. Parts beyond capacity are dropped without
// notice.
int qv_Phys_CollectMembers(qvPhysicsObject* tree, qvPhysicsObject** out, int count, int capacity)
{
    for (qvPhysicsObject* c = tree->firstChild; c && count < capacity; c = c->nextSibling) {
        if (!(c->flags & QV_PHYS_COMPOSITE)) out[count++] = c;
        count = qv_Phys_CollectMembers(c, out, count, capacity);
    }
    return count;
}

namespace {

// Candidates are chained through candidateLink; returns the first.
qvPhysicsObject* CandidateList(qvPhysWorkspace& ws, qvPhysicsObject* o)
{
    qvPhysicsObject* first = nullptr;
    // Pointing at the last link, not the last node, lets append work on an empty list and keeps it
    // valid while the list is being walked further down.
    qvPhysicsObject** tail = &first;
    auto append = [&](qvPhysicsObject* n) {
        n->candidateLink = nullptr;
        *tail = n;
        tail = &n->candidateLink;
    };
    auto consider = [&](qvPhysicsObject* n) {
        // Each body's stepStamp must have reached the other's firstStamp. Both begin the frame at
        // 0, and ObjectContacts raises firstStamp to the pass counter once a lagging body has been
        // collected. In pass 1, A goes from firstStamp 0 to 1; when B comes later with stepStamp
        // 0, the test 0 >= 1 fails and the pair is not collected a second time.
        if (n->stepStamp >= o->firstStamp && o->stepStamp >= n->firstStamp && BoxesOverlap(o->swept, n->swept)) append(n);
    };
    // The walks rely on the list being sorted by start x. With swept.min.x = 10 and rightReach =
    // 3, a tree whose origin lies below 7 cannot reach the box, nor can those before it. On the
    // other side leftReach is zero or negative, so subtracting it moves the stopping point further
    // right.
    for (qvPhysicsObject* n = o->previous; n && n->start.P.x >= o->swept.min.x - ws.rightReach; n = n->previous) consider(n);
    for (qvPhysicsObject* n = o->next; n && n->start.P.x <= o->swept.max.x - ws.leftReach; n = n->next) consider(n);
    // The jointed parts of each candidate tree follow the roots, level by level, wherever their
    // subtree's box meets the object's; a composite member stands for its own members.
    struct Offer {
        static void Children(qvPhysicsObject* parent, const qvBox& reach, decltype(append)& to)
        {
            for (qvPhysicsObject* c = parent->firstChild; c; c = c->nextSibling) {
                const bool composite = (c->flags & QV_PHYS_COMPOSITE) != 0;
                // A part with neither a joint nor the composite flag is passed over together with
                // its subtree. Otherwise the subtree's box decides, since the part's own box may
                // miss while a child's meets.
                if ((!c->jointToParent && !composite) || !BoxesOverlap(reach, c->swept)) continue;
                if (composite) Children(c, reach, to);
                else to(c);
            }
        }
    };
    // The list grows during this loop: parts appended at the tail are reached later and offer
    // their own children, which gives the order level by level.
    for (qvPhysicsObject* n = first; n; n = n->candidateLink) Offer::Children(n, o->swept, append);
    return first;
}

// Collision reports a contact that already holds at the start of the tick at fraction 0; the
// targets treat such a contact as active (fraction 1), so that resting contacts ask for the small
// separation of a held contact rather than that of an impact.
void MarkActive(qvPhysConstraintRow* rows, int n)
{
    // depth is cleared because MarkContactFlags later stores the solved impulse there, and a
    // leftover value would read as a load.
    for (int i = 0; i < n; ++i) {
        rows[i].depth = 0;
        if (rows[i].fraction <= 0) rows[i].fraction = 1;
    }
}

// Pair collision reports contacts that hold at the start of the tick even while the two bodies
// already part; world collision drops those itself. Held contacts whose sides separate faster
// than the skin allows in a tick are dropped here the same way, so a pass that pushed a pair
// apart is not asked to push it again.
int KeepApproaching(qvPhysConstraintRow* rows, int n)
{
    // Compacts the rows in place. The write position never passes the read position, so a row is
    // not overwritten before it has been examined.
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const qvPhysConstraintRow& r = rows[i];
        if (r.fraction >= 1 && r.fraction < 10 && r.bodyB) {
            // Points are measured from the centres of mass and velocities are in body axes, so
            // each side's speed is taken against its own normal in its own frame. If A moves at
            // 0.50 along its normal and B at 0.48 along its own, the difference is -0.02, below
            // -0.01, and the contact is dropped.
            const qvV3 vA = Add(r.bodyA->localVelocity, Cross(r.bodyA->angularVelocity, r.pointA));
            const qvV3 vB = Add(r.bodyB->localVelocity, Cross(r.bodyB->angularVelocity, r.pointB));
            if (Dot(r.normalB, vB) - Dot(r.normalA, vA) < -0.01f) continue;
        }
        rows[kept++] = r;
    }
    return kept;
}

// Appends one body's contacts with the world and returns the new row count. The early exits leave
// the count untouched: a body moved from outside that asks for no world contact meanwhile, one
// fixed to the world, one without a face cache or shape, or an immovable one.
int WorldContactsOf(qvPhysWorkspace& ws, qvPhysicsObject* o, qvPhysConstraintRow* rows, int count)
{
    if ((o->flags & QV_PHYS_NO_WORLD_WHILE_MOVED) && o->state != 0) return count;
    if (IsWorldFixed(o) && !(o->options & 2)) return count;
    if ((o->flags & QV_PHYS_USES_PARENT_CACHE) && o->parent) {
        // The pointer is taken from the parent on each call, because the parent may have been
        // given another cache since.
        o->faceCache = o->parent->faceCache;
        if (o->flags & QV_PHYS_NO_SHARED_CACHE) return count;
    }
    if (!o->faceCache || Immovable(o) || !o->shape) return count;
    qv_Phys_PlaceWorldCache(ws, o);
    if (o->faceCache->count <= 0) return count;
    o->nextAngularVelocity = o->angularVelocity;
    const int n = qv_PhysWorldColl_Collide(*o, count, rows, ws.context);
    MarkActive(rows + count, n);
    if (n > 0 && o->state == 2) qv_Phys_ContactDecision(ws, o, nullptr);
    // A body that meets the world needs an island number even when it touches no other body. The
    // frame's walk and the pending queue both pass over roots that already have one.
    if (n > 0 && !o->island) qv_Phys_IslandRenumber(o, uint8_t(ws.islandCounter++));
    return count + n;
}

// The no-world flag silences this part but not its children, which are visited in either case. An
// owner's extra contacts are limited to what is left of the row buffer.
int WorldContacts(qvPhysWorkspace& ws, qvPhysicsObject* o, qvPhysConstraintRow* rows, int count)
{
    if (!(o->flags & QV_PHYS_NO_WORLD_CONTACT)) {
        count = WorldContactsOf(ws, o, rows, count);
        if (o->extraContacts && count < QV_PHYS_ROW_BUFFER)
            count += o->extraContacts(o->owner, rows + count, QV_PHYS_ROW_BUFFER - count);
    }
    for (qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling) count = WorldContacts(ws, c, rows, count);
    return count;
}

// Bounds the stack array used when a resting tree's members join the candidate chain; members
// beyond it are not linked in.
constexpr int kMaxLinkedMembers = 64;

// Tests one part of the island against the candidates, then does the same for its jointed children
// with the same chain. An accepted contact wakes the partner if needed, merges the islands and
// keeps its rows. Rows of a refused contact are overwritten by the next collision, since count has
// not moved.
int PairContacts(qvPhysWorkspace& ws, qvPhysicsObject* o, qvPhysicsObject* candidates, qvPhysConstraintRow* rows, int count)
{
    qvPhysicsObject* again = nullptr;  // a candidate to meet once more
    qvPhysicsObject* linked = nullptr; // the tree whose members were last linked in
    // A composite member meets other bodies only through its own members.
    const bool composite = (o->flags & QV_PHYS_COMPOSITE) != 0;
    for (qvPhysicsObject* n = composite ? nullptr : candidates; n && count <= QV_PHYS_PAIR_LAST_START;
         n = again ? std::exchange(again, nullptr) : n->candidateLink) {
        // A member collected earlier met this pair already.
        if (n == o || n->visit == ws.visit || (n->parent && Root(n)->visit == ws.visit)) continue;
        if (!qv_Phys_MayTouch(*o, *n) || !BoxesOverlap(o->box, n->box)) continue;
        if (!o->shape || !n->shape || !n->sceneMatrix) continue;
        int k = 0;
        // A body moved from outside decides through its delegate whether the contact counts;
        // an answer other than "unchanged" (10) may have changed the bodies, so they are collided
        // again, once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Refreshed on each attempt, since the delegate's answer in between may have changed
            // either body's spin.
            o->nextAngularVelocity = o->angularVelocity;
            n->nextAngularVelocity = n->angularVelocity;
            k = qv_PhysObjectColl_Collide(*o, count, *n, rows, ws.context);
            // A body that is not moved from outside needs no decision, so one collision is enough.
            // For one in state 2, answer 10 keeps the rows, 11 discards them and other answers
            // collide the pair once more; after the second attempt the rows stand.
            if (k <= 0 || o->state != 2) break;
            const int decision = qv_Phys_ContactDecision(ws, o, n);
            if (decision == 11) k = 0;
            if (decision == 10 || decision == 11) break;
        }
        if (k <= 0) continue;
        if (n->state == 2) {
            // The partner has its own say when it is moved from outside: its contact counts only
            // on answer 10, and answer 12 touches it as well.
            const int decision = qv_Phys_ContactDecision(ws, n, o);
            if (decision == 12) qv_Phys_Touch(ws, n);
            if (decision != 10) continue;
        }
        // The swap mark is acted on later in the pass, when qv_Phys_SolveIsland turns the island's
        // rows into one-sided ones.
        if (n->flags & QV_PHYS_IMMOVABLE_IN_CONTACTS) ws.island.swap = true;
        else if (n->resting && n->owner && n->owner->contactConsult && n->delegate) {
            const int answer = n->delegate->OnContact(n, o);
            if (answer == 11) continue;
            // Remembering the tree in linked stops the cycle: when the same pair is met again and
            // the answer is still 12, the code falls through and accepts the contact.
            if (answer == 12 && linked != n) {
                // The tree's members join the candidates right after it (those not there yet),
                // and the pair is met again.
                qvPhysicsObject* members[kMaxLinkedMembers];
                const int m = qv_Phys_CollectMembers(n, members, 0, kMaxLinkedMembers);
                qvPhysicsObject* at = n;
                for (int i = 0; i < m; ++i) {
                    bool listed = false;
                    // The chain has one link per body. Inserting a member that is already in it
                    // would overwrite that link and lose or loop part of the chain.
                    for (qvPhysicsObject* c = candidates; c && !listed; c = c->candidateLink) listed = c == members[i];
                    if (listed) continue;
                    members[i]->candidateLink = at->candidateLink;
                    at->candidateLink = members[i];
                    at = members[i];
                }
                linked = again = n;
                continue;
            }
        }
        // A resting partner is woken before its tree joins the island; otherwise the integration,
        // which passes over resting trees, would leave it where it is.
        if (n->resting) qv_Phys_UpdateObjectPlacement(n, nullptr);
        qv_Phys_IslandsMerge(ws, o, n);
        // The island has grown, so an energy baseline from an earlier spin pass no longer
        // describes it; zero makes the next spin pass measure it afresh.
        ws.island.energyBefore = 0;
        MarkActive(rows + count, k);
        count += KeepApproaching(rows + count, k);
    }
    for (qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling)
        if (c->jointToParent) count = PairContacts(ws, c, candidates, rows, count);
    return count;
}

// Contacts between the parts of one tree: every two parts that are not joined to each other
// directly, unless both keep apart (0x10) or the categories forbid it.
int PartPair(qvPhysWorkspace& ws, qvPhysicsObject* a, qvPhysicsObject* b, qvPhysConstraintRow* rows, int count)
{
    if (count > QV_PHYS_PAIR_LAST_START || a->parent == b || b->parent == a) return count;
    if ((a->flags & b->flags & QV_PHYS_PARTS_APART) || !qv_Phys_MayTouch(*a, *b) || !BoxesOverlap(a->box, b->box))
        return count;
    if (!a->shape || !b->shape || !a->sceneMatrix || !b->sceneMatrix) return count;
    a->nextAngularVelocity = a->angularVelocity;
    b->nextAngularVelocity = b->angularVelocity;
    const int k = qv_PhysObjectColl_Collide(*a, count, *b, rows, ws.context);
    if (k <= 0) return count;
    MarkActive(rows + count, k);
    return count + KeepApproaching(rows + count, k);
}

// Limits the parts of one tree that are tested against each other, the root included;
// CollectMembers stops at this number.
constexpr int kMaxTreeParts = 128;

// The root goes in first and its members follow, then each pair is met once with j above i: four
// parts give six pairs. Directly joined parts are sorted out in PartPair. New contacts on a tree
// moved from outside are reported to its delegate without a partner.
int TreeContacts(qvPhysWorkspace& ws, qvPhysicsObject* t, qvPhysConstraintRow* rows, int count)
{
    if (!t->firstChild || (t->flags & QV_PHYS_NO_PART_CONTACT)) return count;
    qvPhysicsObject* parts[kMaxTreeParts];
    int n = 0;
    parts[n++] = t;
    n = qv_Phys_CollectMembers(t, parts, n, kMaxTreeParts);
    const int before = count;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            // Parts whose subtrees do not meet are passed over without a narrow test.
            if (!BoxesOverlap(parts[i]->swept, parts[j]->swept)) continue;
            count = PartPair(ws, parts[i], parts[j], rows, count);
        }
    if (count > before && t->state == 2) qv_Phys_ContactDecision(ws, t, nullptr);
    return count;
}

// Bodies with a proximity radius keep their centres apart by the two radii: a row of kind 5 at
// the centres, asked for while the pair does not already part faster than 0.25.
int ProximityContacts(qvPhysWorkspace& ws, qvPhysicsObject* p, qvPhysicsObject* candidates, qvPhysConstraintRow* rows,
                      int count)
{
    for (qvPhysicsObject* n = candidates; n && count < QV_PHYS_ROW_BUFFER; n = n->candidateLink) {
        if (n == p || n->parent || !(n->proximityRadius > 0) || !n->sceneMatrix || !p->sceneMatrix) continue;
        // Nearness is judged at the trial placement, but the push direction below comes from the
        // start placement, in whose frames the row's normals are written.
        const qvV3 trialP = WorldPoint(Scene(p), p->centreOfMass);
        const qvV3 trialN = WorldPoint(Scene(n), n->centreOfMass);
        const float reach = p->proximityRadius + n->proximityRadius;
        if (!(Len2(Sub(trialP, trialN)) < reach * reach)) continue;
        const qvV3 d = Sub(WorldPoint(p->start, p->centreOfMass), WorldPoint(n->start, n->centreOfMass));
        const float length = std::sqrt(Len2(d));
        // Coincident centres give no direction to push along.
        if (!(length > 1.1920929e-7f)) continue;
        const qvV3 u = Mul(d, 1 / length);
        // u points from n to p, so a positive value means the centres are closing. A pair parting
        // at 0.3 gives -0.3, fails the test and gets no row; one parting at 0.2 still does.
        if (!(Dot(Sub(n->velocity, p->velocity), u) > -0.25f)) continue;
        qvPhysConstraintRow& r = rows[count++];
        // The row is cleared first because the buffer still holds rows of earlier passes. The
        // points then stay zero, which places the contact at the centres of mass and gives it no
        // lever.
        r = qvPhysConstraintRow{};
        r.kind = QV_CONTACT_PAIR_POINT;
        r.bodyA = p;
        r.bodyB = n;
        r.normalA = LocalDir(p->start, u);
        r.normalB = LocalDir(n->start, u);
        if (n->resting) qv_Phys_UpdateObjectPlacement(n, nullptr);
        qv_Phys_IslandsMerge(ws, p, n);
        p->contactFlags |= QV_CONTACT_FLAG_PROXIMITY;
        n->contactFlags |= QV_CONTACT_FLAG_PROXIMITY;
    }
    return count;
}

// Collects what one tree of the island touches: its proximity partners, or else its own parts
// against each other and then the neighbouring trees. As soon as a proximity row is made, the
// ordinary contacts of this tree are left out for the pass.
int ObjectContacts(qvPhysWorkspace& ws, int count, qvPhysicsObject* o, qvPhysConstraintRow* rows)
{
    if (count > 251) return count;
    qvPhysicsObject* candidates = CandidateList(ws, o);
    if (o->proximityRadius > 0 && candidates) {
        const int made = ProximityContacts(ws, o, candidates, rows, count);
        if (made > count) return made;
    }
    // This has to come after CandidateList. Raised earlier, firstStamp would exceed the stamps of
    // untouched neighbours and they would drop out before they had been met.
    if (o->stepStamp < ws.step.counter) o->firstStamp = ws.step.counter;
    count = TreeContacts(ws, o, rows, count);
    if (candidates) count = PairContacts(ws, o, candidates, rows, count);
    return count;
}

// Walks the island's ring twice: first for contacts, then for joint limits. The contact walk may
// enlarge the ring, because a merge splices new trees in; they are reached before the walk comes
// back to root. The limits wait until the ring is complete.
int CollectIslandContacts(qvPhysWorkspace& ws, qvPhysicsObject* root, qvPhysConstraintRow* rows)
{
    int count = 0;
    // A new number makes the visit marks of the previous round stale at once, without a loop to
    // clear them.
    ++ws.visit;
    qvPhysicsObject* m = root;
    do {
        qv_PhysWorldColl_MarkFacesBelowLevel(*m, ws.context);
        if (m->stepStamp >= m->firstStamp) count = WorldContacts(ws, m, rows, count);
        count = ObjectContacts(ws, count, m, rows);
        m->visit = ws.visit;
        m = m->nextInRing;
    } while (m && m != root && count < QV_PHYS_ROW_BUFFER);
    m = root;
    do {
        if (!(m->flags & QV_PHYS_NO_LIMITS)) count = qv_PhysLimit_TreeRows(ws.step, m, rows, count, QV_PHYS_ROW_BUFFER);
        m = m->nextInRing;
    } while (m && m != root);
    return count;
}

} // namespace

// ---- Rotation and jointed motion ----------------------------------------------------------------

int qv_Phys_RotationSubSteps(float e)
{
    // e is the squared angle turned in the step. Below 1e-7 the body counts as not turning; up to
    // 0.008 one step does. Beyond that the number grows with the angle: e = 1 gives sqrt(33) =
    // 5.74 and so 6 steps, with 400 as the ceiling.
    if (e < 1e-7f) return 0;
    // Written as a negated comparison so that NaN also ends here with one step and does not reach
    // the conversion to int.
    if (!(e > 0.008f)) return 1;
    const int n = int(std::sqrt(33 * e)) + 1;
    return n < 400 ? n : 400;
}

namespace {

// The Taylor series of the sine up to the seventh power, nested; a must be theta squared. For
// theta = 0.2 and a = 0.04 it gives about 0.19867.
float SineSeries(float theta, float a) { return theta * (1 - a / 6 * (1 - a / 20 * (1 - a / 42))); }

// Turns the body by sine s, cosine c about the body-frame unit axis u, and carries the body-frame
// angular momentum L along (it stays fixed in the world, so its body components turn back).
qvV3 TurnBody(qvPhysicsObject* o, const qvV3& u, float s, float c, const qvV3& L)
{
    TurnScene(o, WorldDir(Scene(o), u), s, c);
    return Turn(L, u, -s, c);
}

// Angular momentum in body axes. spinScale makes up for an inverse inertia that qv_Phys_SpinRows
// has scaled: with the inverse halved and spinScale doubled, inverse times momentum still returns
// the original spin.
qvV3 Momentum(const qvPhysicsObject* o) { return Mul(MulComp(o->inertia, o->angularVelocity), o->spinScale); }

} // namespace

// Turns the body about its present spin axis by the angle of the step, then derives the new spin
// from the momentum, which keeps its direction in the world. A body with unequal inertias thus
// changes its spin axis even without a torque.
void qv_Phys_RotationStep(qvPhysicsObject* o, float h)
{
    const qvV3 w = o->angularVelocity;
    const float b = Len2(w), a = h * h * b;
    if (a < 9.999999e-9f) return;
    const float len = std::sqrt(b);
    const qvV3 u = Mul(w, 1 / len);
    // The cosine is taken as the positive root, which is right up to a quarter turn.
    // qv_Phys_IntegrateRotation uses this step for squared angles up to 0.008, about 0.09 radians.
    const float s = SineSeries(h * len, a), c = std::sqrt(std::fmax(0.0f, 1 - s * s));
    o->angularVelocity = MulComp(o->inverseInertia, TurnBody(o, u, s, c, Momentum(o)));
}

// A second-order version of the rotation step: it predicts the momentum half a step ahead, takes
// the spin found there, and turns the body through the full step about that axis. It costs more
// and is used for faster rotation.
void qv_Phys_RotationMidpointStep(qvPhysicsObject* o, float h)
{
    const qvV3 w = o->angularVelocity;
    const float b = Len2(w), a = h * h * b;
    if (a < 9.999999e-9f) return;
    const float len = std::sqrt(b);
    const qvV3 u = Mul(w, 1 / len);
    const qvV3 L = Momentum(o);
    // The sine of half the angle. Since the squared half angle is a / 4, the divisors 6, 20 and 42
    // of the sine series become 24, 80 and 168.
    const float sh = h * len * 0.5f * (1 - a / 24 * (1 - a / 80 * (1 - a / 168)));
    const qvV3 Lh = Turn(L, u, -sh, std::sqrt(std::fmax(0.0f, 1 - sh * sh)));
    const qvV3 wh = MulComp(o->inverseInertia, Lh);
    const float bh = Len2(wh), ah = h * h * bh;
    if (ah < 9.999999e-9f) return;
    const float lh = std::sqrt(bh);
    const float s = SineSeries(h * lh, ah), c = std::sqrt(std::fmax(0.0f, 1 - s * s));
    // The full turn starts from the original momentum L; the half-way value served to find the
    // axis and would otherwise be turned one and a half times.
    o->angularVelocity = MulComp(o->inverseInertia, TurnBody(o, Mul(wh, 1 / lh), s, c, L));
}

// The spin before integration is kept in startAngularVelocity, which RestoreSpins puts back before
// the next solve. Without it, each pass of a tick would add the free precession once more. The
// not-rotating flag set here is read by RestTest.
void qv_Phys_IntegrateRotation(qvPhysicsObject* o, float dt)
{
    o->startAngularVelocity = o->angularVelocity;
    const float e = Len2(o->angularVelocity) * dt * dt;
    const int n = qv_Phys_RotationSubSteps(e);
    if (n == 0) {
        o->flags |= QV_PHYS_NOT_ROTATING;
        return;
    }
    o->flags &= ~QV_PHYS_NOT_ROTATING;
    if (e > 0.008f) {
        // The step is split evenly: a squared angle of 1 runs six midpoint steps of dt / 6.
        for (int i = 0; i < n; ++i) qv_Phys_RotationMidpointStep(o, dt / float(n));
    } else {
        qv_Phys_RotationStep(o, dt);
    }
}

namespace {

// Turns the child so that its hinge axis (world) lies on the given world axis.
void RealignHinge(qvPhysicsObject* o, const qvV3& childHinge, const qvV3& target)
{
    const qvV3 ch = Unit(WorldDir(Scene(o), childHinge));
    const qvV3 c = Cross(ch, Unit(target));
    // For two unit vectors the cross product's length is the sine of the angle between them and
    // the dot product its cosine, so no inverse trigonometry is needed. A very small cross product
    // gives no usable axis, and the body is left as it is; this includes axes that point exactly
    // opposite ways.
    const float c2 = Len2(c);
    if (!(c2 > QV_PHYS_EPSILON)) return;
    const float s = std::sqrt(c2);
    const float cosine = Dot(ch, Unit(target));
    TurnScene(o, Mul(c, 1 / s), s, cosine);
}

// Removes the components of offset named by the linear kind (axes in the world).
qvV3 LinearRule(int kind, const qvV3& offset, const qvV3& axis1, const qvV3& axis2)
{
    // Returns the part of the gap that the joint must close; the remainder is free to slide. For
    // offset (1, 2, 3) with axes x and y, kind 1 gives (1, 0, 0), kind 2 gives (1, 2, 0) and kind
    // 3 the whole offset. The axes must have length 1, and for kind 2 be perpendicular.
    switch (kind) {
    case 1:
        return Mul(axis1, Dot(axis1, offset));
    case 2:
        return Add(Mul(axis1, Dot(axis1, offset)), Mul(axis2, Dot(axis2, offset)));
    case 3:
        return offset;
    default:
        return {};
    }
}

// Places a body held by a world joint after its rotation. It first moves by its velocity, unless
// all three directions are held, and then the held part of the anchor gap is closed. Option 2
// turns the joint off here and leaves plain motion.
void PositionWorldJointed(qvPhysicsObject* o, float dt)
{
    qvM34& m = Scene(o);
    const qvPhysicsJoint& j = *o->jointToWorld;
    if (o->options & 2) {
        m.P = Add(m.P, Mul(o->velocity, dt));
        return;
    }
    // The gap is measured after the turn but before the velocity is added, so what closes is the
    // error already present, while the motion along free directions stays whole.
    const qvV3 offset = Sub(o->worldAnchor, WorldPoint(m, j.childAnchor));
    const int kind = j.kind & 0xFF;
    const bool bodyFrame = (j.worldFlags & 1) != 0;
    const qvV3 a1 = bodyFrame ? WorldDir(m, j.axis1) : j.axis1;
    const qvV3 a2 = bodyFrame ? WorldDir(m, j.axis2) : j.axis2;
    if (kind != 3) m.P = Add(m.P, Mul(o->velocity, dt));
    m.P = Add(m.P, LinearRule(kind, offset, a1, a2));
    // Such a body can neither turn nor leave the line its two held axes allow, so its velocity is
    // reduced to the part along the hinge. The body-frame copy must be refreshed with it, or the
    // two would disagree in the next solve.
    if (kind == 2 && (o->flags & QV_PHYS_INFINITE_INERTIA)) {
        const qvV3 h = Unit(j.parentHinge);
        o->velocity = Mul(h, Dot(h, o->velocity));
        qv_PhysBody_RefreshLocalVelocity(*o);
    }
}

// Integrates one part and then its children, so a child is placed against a parent that has
// already moved. held returns the first part, depth first, that is jointed both to its parent and
// to the world; the caller then has to rework the tree from there.
void IntegrateOne(qvPhysWorkspace& ws, qvPhysicsObject* o, float dt, bool freeRotation, qvPhysicsObject*& held)
{
    qvM34& m = Scene(o);
    if (!held && HasJointToParent(o) && o->jointToWorld && o->jointToWorld->kind != 0) held = o;
    if (HasJointToParent(o)) {
        qvPhysicsObject* p = o->parent;
        const qvPhysicsJoint& j = *o->jointToParent;
        if (o->flags & QV_PHYS_WELDED) {
            // A welded part has no motion of its own: its placement follows from the parent's
            // matrix. Its start spin is recorded by hand, as qv_Phys_IntegrateRotation does not
            // run for it and RestoreSpins would bring back an old value.
            qv_M34_MulInto(o->relative, Scene(p), m);
            o->startAngularVelocity = o->angularVelocity;
        } else {
            const int angular = j.kind >> 8;
            int linear = j.kind & 0xFF;
            qv_Phys_IntegrateRotation(o, dt);
            if (!freeRotation && (angular == 2 || angular == 4)) RealignHinge(o, j.childHinge, WorldDir(Scene(p), j.parentHinge));
            // Angular kind 4 holds the anchor in all three directions whatever the linear kind in
            // the low byte says, so the velocity is not added and the anchors are brought together
            // completely.
            if (angular == 4) linear = 3;
            // Taken after the turn and the hinge correction, both of which move the child's
            // anchor. Measured earlier, the gap left by the rotation would stay open until the
            // next integration.
            const qvV3 offset = Sub(WorldPoint(Scene(p), j.parentAnchor), WorldPoint(m, j.childAnchor));
            if (linear != 3) m.P = Add(m.P, Mul(o->velocity, dt));
            if (!freeRotation) m.P = Add(m.P, LinearRule(linear, offset, WorldDir(Scene(p), j.axis1), WorldDir(Scene(p), j.axis2)));
        }
    } else if (o->jointToWorld && !(o->options & 2)) {
        const int angular = o->jointToWorld->kind >> 8;
        if (angular == 3) {
            // Angular kind 3 on a world joint allows no rotation at all. The start spin is cleared
            // too, or RestoreSpins would bring the spin back.
            o->startAngularVelocity = {};
            o->angularVelocity = {};
        } else {
            qv_Phys_IntegrateRotation(o, dt);
            if (angular == 2) RealignHinge(o, o->jointToWorld->childHinge, o->jointToWorld->parentHinge);
        }
        PositionWorldJointed(o, dt);
    } else {
        m.P = Add(m.P, Mul(o->velocity, dt));
        qv_Phys_IntegrateRotation(o, dt);
    }
    // The hook may alter the matrix, so it runs before the children are visited and they attach to
    // the final placement.
    if (ws.hooks && ws.hooks->quantise) ws.hooks->quantise(ws.hooks->user, m);
    for (qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling) IntegrateOne(ws, c, dt, freeRotation, held);
}

// The same rule as in IntegrateOne: angular kind 4 implies that the anchors coincide fully,
// whatever the low byte says.
int LinearKindOf(const qvPhysicsJoint& j) { return (j.kind >> 8) == 4 ? 3 : (j.kind & 0xFF); }

// A part below the root held by a world joint: it is brought back to its world anchor, and its
// ancestors follow it one after the other up to the root, each moved so that its anchor meets
// its child's.
void FollowWorldHeld(qvPhysicsObject* held)
{
    const qvPhysicsJoint& w = *held->jointToWorld;
    qvM34& hm = Scene(held);
    const bool bodyFrame = (w.worldFlags & 1) != 0;
    const qvV3 offset = Sub(held->worldAnchor, WorldPoint(hm, w.childAnchor));
    hm.P = Add(hm.P, LinearRule(w.kind & 0xFF, offset, bodyFrame ? WorldDir(hm, w.axis1) : w.axis1,
                                bodyFrame ? WorldDir(hm, w.axis2) : w.axis2));
    // Goes from the held part towards the root, shifting each parent by the gap to a child that is
    // already in place. Parents are moved but not turned. Other branches are left behind here,
    // which is why qv_Phys_PlaceLinearJoints must follow.
    for (qvPhysicsObject* c = held; c->parent && c->jointToParent; c = c->parent) {
        const qvPhysicsJoint& j = *c->jointToParent;
        qvM34& pm = Scene(c->parent);
        pm.P = Add(pm.P, Sub(WorldPoint(Scene(c), j.childAnchor), WorldPoint(pm, j.parentAnchor)));
    }
}

} // namespace

void qv_Phys_PlaceLinearJoints(qvPhysicsObject* o)
{
    // Closes the anchor gaps from the top down, without adding velocity or rotation. A child is
    // placed before the recursion goes below it, so its own children see its new position.
    // Children without weld or joint stay where they are, though the walk still goes through them.
    for (qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling) {
        if (c->flags & QV_PHYS_WELDED) {
            qv_M34_MulInto(c->relative, Scene(o), Scene(c));
        } else if (c->jointToParent) {
            const qvPhysicsJoint& j = *c->jointToParent;
            const qvM34& pm = Scene(o);
            qvM34& cm = Scene(c);
            const qvV3 offset = Sub(WorldPoint(pm, j.parentAnchor), WorldPoint(cm, j.childAnchor));
            cm.P = Add(cm.P, LinearRule(LinearKindOf(j), offset, WorldDir(pm, j.axis1), WorldDir(pm, j.axis2)));
        }
        qv_Phys_PlaceLinearJoints(c);
    }
}

void qv_Phys_IntegrateTree(qvPhysWorkspace& ws, qvPhysicsObject* root, float dt)
{
    // With stored velocity terms the tree's joints are not pulled together by position: hinges are
    // not realigned and anchor gaps stay as they are, because the gap is part of the state being
    // kept.
    const bool freeRotation = root->constraintSet && root->constraintSet->cachedTerms;
    qvPhysicsObject* held = nullptr;
    IntegrateOne(ws, root, dt, freeRotation, held);
    if (held) {
        FollowWorldHeld(held);
        qv_Phys_PlaceLinearJoints(root);
    }
}

namespace {

// The tree's joint rows solved for zero velocity error with the stored factor, and applied.
// With weakCheck, a set with weak rows has its weak limits tested before the impulses apply.
void SolveSet(qvPhysWorkspace& ws, qvPhysicsObject* root, bool weakCheck = false)
{
    qvPhysConstraintSet& set = *root->constraintSet;
    const int n = set.count;
    float* values = ws.rhs;
    float* out = ws.impulses;
    // The right-hand side is the current velocity error of each row. Where cached terms exist,
    // they are the allowed velocities, and the rows then cancel just the deviation from them.
    qv_PhysRows_Velocities(values, root->treeRows, n);
    if (set.cachedTerms)
        for (int i = 0; i < n; ++i) values[i] -= set.cachedTerms[i];
    qv_Phys_SolvePacked(values, n, out, set.matrix);
    // The check comes before the impulses are applied because it may scale them all down to the
    // share at which a weak joint reaches its limit.
    if (weakCheck && set.status > 0) qv_Phys_WeakLimitCheck(ws, nullptr, root->treeRows, out, 0, n, n, nullptr, 0);
    // The return value of ApplyGroup is the stride: rows of one joint axis group are applied
    // together, so the loop must step over all of them.
    for (int i = 0; i < n;) i += qv_PhysRows_ApplyGroup(ws.step, root->treeRows + i, out + i);
    qv_PhysTree_PropagateWelded(root);
}

// Builds a tree's constraint set; false when the tree needs no rows.
bool BuildSet(qvPhysWorkspace& ws, qvPhysicsObject* root)
{
    const int n = qv_PhysRows_AssignEffectiveBodies(ws.step, root, root);
    root->constraintSet = nullptr;
    root->treeRows = nullptr;
    root->treeRowCount = 0;
    // The row count is stored in eight bits, so trees with more than 255 rows are handed to the
    // edge solver instead, as are trees that need no rows. The old set has been cleared by then,
    // and the caller carries on without one.
    if (n <= 0 || n > 255) {
        qv_PhysEdge_SolveTree(ws.step, root);
        return false;
    }
    // Rows and matrix live in the workspace arena and are gone once the frame rewinds it. For that
    // reason the pointers to them are cleared in EvaluateOne before the rewind, and again in
    // Prepare.
    auto* rows = static_cast<qvPhysConstraintRow*>(qv_PhysArena_Take(ws.arena, sizeof(qvPhysConstraintRow) * size_t(n)));
    qvPhysConstraintSet* set = qv_PhysArena_AllocTriangle(ws.arena, n);
    if (!rows || !set) return false;
    bool weak = false;
    const int written = qv_PhysRows_FromTree(ws.step, root, rows, weak);
    set->count = written;
    // The status is 1 when some row belongs to a weak joint and 0 otherwise. Later code sets it to
    // -1 to ask for the set to be built again.
    set->status = weak ? 1 : 0;
    qv_PhysRows_BuildMatrix(rows, set->matrix, written, 0);
    // Redundant rows (a fixed joint on a body that cannot turn) leave the matrix singular: a
    // small ridge keeps the factor finite.
    float top = 0;
    // The matrix is a packed lower triangle, so the diagonal element of row i sits at i(i + 1) / 2
    // + i: positions 0, 2, 5 and so on. The ridge scales with the largest of them, and the
    // constant covers a matrix that is zero throughout.
    for (int i = 0; i < written; ++i) top = std::fmax(top, set->matrix[i * (i + 1) / 2 + i]);
    for (int i = 0; i < written; ++i) set->matrix[i * (i + 1) / 2 + i] += 1e-6f * top + 1e-12f;
    // Replaces the matrix by its factor. From here on the set's matrix serves solves directly,
    // also as a block of the island solve, and can no longer be read as the system itself.
    qv_Phys_CholeskyPacked(set->matrix, written);
    root->constraintSet = set;
    root->treeRows = rows;
    root->treeRowCount = uint8_t(written);
    return written > 0;
}

// Goes down through unjointed children as well, so no part of the tree remains in the state of
// being moved from outside.
void ReturnToState0(qvPhysicsObject* o)
{
    o->state = 0;
    for (qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling) ReturnToState0(c);
}

} // namespace

// Asks the delegate what a contact means for a body moved from outside; without a delegate the
// answer is 10. On 10 the whole jointed tree goes back to ordinary simulation and gets its
// constraint set if it has joints. Other answers change nothing here and are left for the caller
// to act on.
int qv_Phys_ContactDecision(qvPhysWorkspace& ws, qvPhysicsObject* o, qvPhysicsObject* other)
{
    const int answer = o->delegate ? o->delegate->OnContact(o, other) : 10;
    if (answer != 10) return answer;
    qvPhysicsObject* root = JointedRoot(o);
    ReturnToState0(root);
    if ((root->firstChild || root->jointToWorld) && !root->constraintSet) BuildSet(ws, root);
    return 10;
}

int qv_PhysRows_ResolveLoadedChains(qvPhysWorkspace& ws, qvPhysicsObject* root, float* treeImpulses, qvV3* totals,
                                    const qvPhysConstraintRow* freeRows, const float* freeImpulses, int freeCount)
{
    // Finds links pulled taut along their own lever, where the spin of the link would lengthen the
    // chain. It adds an angular row for each and solves the tree again together with them. The
    // return value is the number of rows added; zero means that no solve took place and the
    // impulses stand.
    const qvPhysConstraintSet* set = root->constraintSet;
    if (!set || !root->treeRows || set->count <= 0) return 0;
    const int n = set->count;
    const qvPhysConstraintRow* tree = root->treeRows;
    qvPhysConstraintRow* list = ws.solve;
    float* targets = ws.targets;
    int made = 0;
    // 1: loaded links whose lever lies along the load.
    for (int i = 0; i < n;) {
        const qvPhysConstraintRow& r = tree[i];
        // A joint group is one leading row plus up to two followers; other follower counts are
        // taken as a single row, which also keeps the stride at 1 or more.
        const int group = (r.groupFollowers > 0 && r.groupFollowers <= 2 ? r.groupFollowers : 0) + 1;
        qvPhysicsObject* a = r.bodyA;
        qvPhysicsObject* b = r.bodyB;
        // Only a link in the middle of a chain qualifies: the row must be linear, tie the part to
        // its own parent, and the part must have a jointed child to carry the load on to.
        if ((r.kind & QV_ROW_ANGULAR_BIT) || !b || b != a->parent || !a->firstChild || !a->firstChild->jointToParent) {
            i += group;
            continue;
        }
        qvV3 f{};
        for (int k = 0; k < group && i + k < n; ++k) f = Add(f, Mul(tree[i + k].normalA, treeImpulses[i + k]));
        // The total belongs to the group's first row and grows over the rounds, since treeImpulses
        // holds merely what the latest round added.
        totals[i] = Add(totals[i], f);
        const float load = qv_V3_Length(totals[i]);
        const float reach = qv_V3_Length(Sub(Add(r.pointA, a->centreOfMass), a->firstChild->jointToParent->parentAnchor));
        if (load > a->mass * 10 * QV_PHYS_STEP && reach > QV_PHYS_EPSILON && n + made < QV_PHYS_ROW_BUFFER) {
            const qvV3 dir = Mul(totals[i], 1 / load);
            const qvV3 L = Sub(Add(r.pointA, a->centreOfMass), a->firstChild->jointToParent->parentAnchor);
            const qvV3 wb = LocalDir(a->start, WorldDir(b->start, b->angularVelocity));
            const qvV3 w = b->jointToWorld ? a->angularVelocity : Sub(a->angularVelocity, wb);
            // L runs from the child's anchor to this link's own joint. Its component along the
            // load equals reach when the two are aligned, so s is then near zero; the spin term
            // adds how far that component shifts within the tick. Values below -0.005 mean the
            // link is still folded.
            const float s = Dot(L, dir) + QV_PHYS_STEP * Dot(dir, Cross(w, L)) - reach;
            const qvV3 rel = Sub(wb, a->angularVelocity);
            const float spin = qv_V3_Length(rel);
            if (s > -0.005f && spin > QV_PHYS_EPSILON) {
                // New rows go behind the first n places, which stay free for the tree's own rows
                // until those are copied in below.
                qvPhysConstraintRow& row = list[n + made];
                row = qvPhysConstraintRow{};
                row.bodyA = a;
                row.bodyB = b;
                row.kind = QV_ROW_ANGULAR;
                row.normalA = Mul(rel, 1 / spin);
                row.normalB = LocalDir(b->start, WorldDir(a->start, row.normalA));
                row.pointA = Sub(a->jointToParent->childAnchor, a->centreOfMass);
                row.pointB = Sub(a->jointToParent->parentAnchor, b->centreOfMass);
                const float target = -Dot(a->angularVelocity, row.normalA) + Dot(row.normalB, b->angularVelocity) -
                                     qv_V3_Length(Cross(dir, L)) / (reach * QV_PHYS_STEP);
                // The slot counts as used only when the target is positive. Otherwise the next
                // candidate overwrites it.
                if (target > 0) targets[n + made++] = target;
            }
        }
        i += group;
    }
    if (made == 0) return 0;
    // 2: the tree rows, the new rows and the loaded free rows solved again from where they are.
    int count = made;
    // Free rows that carried an impulse must take part, or the new solve would undo them. Their
    // target is the speed they still have to remove, never below zero, so they may push but are
    // not asked to pull.
    for (int i = 0; i < freeCount && n + count < QV_PHYS_ROW_BUFFER; ++i) {
        if (freeImpulses[i] == 0) continue;
        list[n + count] = freeRows[i];
        float v = 0;
        qv_PhysRows_Velocities(&v, &list[n + count], 1);
        targets[n + count++] = std::fmax(v, 0.0f);
    }
    for (int i = 0; i < n; ++i) {
        list[i] = tree[i];
        // The new solve yields increments on top of the velocities already reached, so the old
        // values are cleared; their sum lives on in totals.
        treeImpulses[i] = 0;
    }
    qv_PhysRows_Velocities(targets, list, n);
    for (int i = 0; i < n; ++i)
        if (std::fabs(targets[i]) < 0.00025f) targets[i] = 0;
    qv_PhysRows_BuildMatrix(list, ws.matrix, n + count, 0);
    ws.blocks[0] = qvLcpBlock{n, set->matrix};
    ws.blockRoots[0] = root;
    qv_Phys_SolveRows(ws, n, count, 1);
    for (int i = 0; i < n;) i += qv_PhysRows_ApplyGroup(ws.step, list + i, ws.impulses + i);
    qv_PhysRows_PostSolve(ws, list + n, ws.impulses + n, count);
    for (int i = 0; i < n; ++i) treeImpulses[i] = ws.impulses[i];
    return made;
}

int qv_Phys_Relax(qvPhysWorkspace& ws, qvPhysicsObject* root)
{
    const qvPhysConstraintSet* set = root->constraintSet;
    if (!set || !root->treeRows || set->count <= 0 || set->count > QV_PHYS_ROW_BUFFER) return 0;
    float impulses[QV_PHYS_ROW_BUFFER];
    qvV3 totals[QV_PHYS_ROW_BUFFER] = {};
    // Copied before the first round, because each round's solve writes over ws.impulses. The
    // function therefore has to be called straight after the solve that left the tree's impulses
    // there.
    for (int i = 0; i < set->count; ++i) impulses[i] = ws.impulses[i];
    int rounds = 0;
    while (rounds < 30 && qv_PhysRows_ResolveLoadedChains(ws, root, impulses, totals, nullptr, nullptr, 0) > 0) ++rounds;
    if (rounds) qv_PhysTree_PropagateWelded(root);
    return rounds;
}

// Solves a tree's joints and moves it, with dt selecting how much is done. Above zero it solves
// and integrates. Zero builds a set without solving it, as waking a tree does. The value -1 solves
// without the weak-joint check and without integrating, and is used when a joint has just given
// way.
void qv_Phys_AdvanceTree(qvPhysWorkspace& ws, qvPhysicsObject* root, float dt)
{
    if (root->constraintSet && root->constraintSet->status >= 0) {
        qv_PhysEdge_SolveTree(ws.step, root);
        // An existing set is solved again only after something has changed the tree's velocities;
        // otherwise its earlier solution still holds and integration alone is left.
        if (root->dirty) {
            root->dirty = 0;
            SolveSet(ws, root);
        }
    } else if (!BuildSet(ws, root)) {
        if (dt > 0) {
            // Without rows a tree still has placements to carry from part to part, while a single
            // body can be moved directly, with no joint or hook handling.
            if (root->firstChild) {
                qv_Phys_IntegrateTree(ws, root, dt);
            } else {
                Scene(root).P = Add(Scene(root).P, Mul(root->velocity, dt));
                qv_Phys_IntegrateRotation(root, dt);
            }
        }
        return;
    } else {
        // With option 2 the present row velocities are stored as the accepted state and are not
        // driven to zero. SolveSet subtracts them later, and qv_Phys_IntegrateTree stops closing
        // the position gaps.
        if (root->options & 2) {
            auto* terms = static_cast<float*>(qv_PhysArena_Take(ws.arena, sizeof(float) * size_t(root->constraintSet->count)));
            if (terms) {
                qv_PhysRows_Velocities(terms, root->treeRows, root->constraintSet->count);
                root->constraintSet->cachedTerms = terms;
            }
        } else {
            if (dt == 0) return;
            SolveSet(ws, root, dt > 0);
            root->dirty = 0;
            // A weak joint gave way during the solve. The set is dropped and the tree solved once
            // more with fresh rows; the nested call does not move it, so the integration at the
            // end happens once.
            if (root->constraintSet && root->constraintSet->status == -1) {
                root->constraintSet = nullptr;
                qv_Phys_AdvanceTree(ws, root, -1);
            }
            if ((root->flags & QV_PHYS_RELAX) && root->constraintSet) qv_Phys_Relax(ws, root);
        }
    }
    if (dt > 0) qv_Phys_IntegrateTree(ws, root, dt);
}

// ---- Preparation and the list -------------------------------------------------------------------

namespace {

// Resets a tree's per-frame state, parent first. The root call also solves and integrates the tree
// and computes its boxes, and by then the whole subtree must have its inverse masses, which is why
// the children are prepared before that.
void Prepare(qvPhysWorkspace& ws, qvPhysicsObject* o, bool root)
{
    o->workspace = &ws;
    const int check = qv_Phys_CheckObject(*o);
    o->invalid = check != 0 ? 1 : 0;
    if (o->invalid) LogInvalid(ws, *o, check);
    // These marks describe a single tick. FROZEN_NEXT in particular has done its work in the last
    // rest evaluation; left set, the body would stay frozen for good.
    o->flags &= ~(QV_PHYS_FROZEN_NEXT | QV_PHYS_CLEARED_AT_PREP | QV_PHYS_NOT_ROTATING);
    o->spinScale = 1;
    // A ring of one: the island loops rely on following nextInRing until they are back at the
    // start.
    o->nextInRing = o;
    o->island = 0;
    o->contactFlags = 0;
    o->effective = nullptr;
    o->stepStamp = o->firstStamp = 0;
    o->frictionLog = 0;
    o->frictionSlipped = 0;
    o->constraintSet = nullptr;
    o->treeRows = nullptr;
    o->jointSolve = nullptr;
    // An invalid body gets zero inverses without dividing by its mass or inertia, which are the
    // very values that may be zero or not finite. Its velocities are cleared so that it does not
    // drift.
    if ((o->flags & QV_PHYS_INFINITE_INERTIA) || o->invalid) {
        o->inverseInertia = {};
        o->angularVelocity = {};
    } else {
        o->inverseInertia = {1 / o->inertia.x, 1 / o->inertia.y, 1 / o->inertia.z};
    }
    if ((o->flags & QV_PHYS_INFINITE_MASS) || o->invalid) {
        o->inverseMass = 0;
        o->velocity = {};
    } else {
        o->inverseMass = 1 / o->mass;
    }
    // Must be read before a jointed part takes over its parent's resting state below. The friction
    // code uses it to choose between static and sliding friction, and RestTest to tell a body that
    // has just been woken.
    o->restingAtStart = o->resting;
    qv_PhysBody_RefreshLocalVelocity(*o);
    o->frameStartVelocity = o->velocity;
    o->frameStartAngularVelocity = o->angularVelocity;
    // A jointed tree rests or moves as a whole. The parent has already been prepared, so its value
    // is the final one and passes down level by level.
    if (HasJointToParent(o)) o->resting = o->parent->resting;
    if (o->state != 2) {
        if (o->resting) {
            Scene(o) = o->start;
            o->startAngularVelocity = o->angularVelocity;
        } else {
            if (ws.hooks && ws.hooks->attributeMarks) ws.hooks->attributeMarks(ws.hooks->user, o);
            Orthonormal(o->start, Scene(o));
        }
        for (qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling) Prepare(ws, c, false);
        if (root && !o->resting) qv_Phys_AdvanceTree(ws, o, QV_PHYS_STEP);
    } else {
        o->effective = o->parent;
        // A body moved from outside has been given its new placement by its mover. When that
        // differs from the start placement it is moving, so it cannot count as resting.
        if (!qv_M34_Equal(Scene(o), o->start)) o->resting = 0;
        for (qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling) Prepare(ws, c, false);
    }
    if (root) qv_Phys_ComputeBoxes(ws, o, o, nullptr);
}

// Orders by x, then z, then y. Equal positions come before each other in neither direction, so the
// sort's backward walk passes over them.
bool Before(const qvPhysicsObject* a, const qvPhysicsObject* b)
{
    if (a->start.P.x != b->start.P.x) return a->start.P.x < b->start.P.x;
    if (a->start.P.z != b->start.P.z) return a->start.P.z < b->start.P.z;
    return a->start.P.y < b->start.P.y;
}

} // namespace

void qv_Phys_SortList(qvPhysicsObject** head)
{
    qvPhysicsObject* first = nullptr;
    qvPhysicsObject* last = nullptr;
    qvPhysicsObject* o = *head;
    while (o) {
        // Saved first, since placing the body overwrites its links.
        qvPhysicsObject* following = o->next;
        // An insertion sort that starts from last frame's order, so a list that has barely changed
        // costs about one comparison per body. For x values 1, 3, 2 the first two are appended; 2
        // then walks back past 3 and is linked in after 1.
        if (!last || o->start.P.x > last->start.P.x) {
            o->previous = last;
            o->next = nullptr;
            if (last) last->next = o;
            else first = o;
            last = o;
        } else {
            qvPhysicsObject* at = last;
            while (at && !Before(at, o)) at = at->previous;
            // Equal keys end up in reverse order of their previous positions.
            qvPhysicsObject* after = at ? at->next : first;
            o->previous = at;
            o->next = after;
            if (at) at->next = o;
            else first = o;
            // Placed behind the end (equal x, later by z or y): it is the new end. Left as it
            // was, the end's next insertion overwrote its link and the body left the list.
            if (after) after->previous = o;
            else last = o;
        }
        o = following;
    }
    if (first) first->previous = nullptr;
    *head = first;
}

// Takes a body that was changed in the middle of a frame through preparation again and puts it up
// for solving; outside a frame it does nothing, as the next frame prepares everything anyway. The
// list position is corrected last, and only when the caller passes the head.
void qv_Phys_Requeue(qvPhysicsObject* o, qvPhysicsObject** head)
{
    qvPhysWorkspace* ws = o->workspace;
    if (!ws || !ws->inFrame) return;
    o->constraintSet = nullptr;
    Prepare(*ws, o, !o->parent);
    if (!o->resting && !o->queued) {
        // The value 1 means the body is on the pending chain and 2 that it is on the wake queue.
        // Testing for zero keeps a body from being chained twice.
        o->queued = 1;
        o->pendingLink = ws->pending;
        ws->pending = o;
    }
    qv_Phys_Touch(*ws, o);
    if (head) qv_Phys_ListMove(head, o);
}

// Restores the order by x after one root has moved, by swapping it with its neighbours one at a
// time. Children return at once: they hang on sibling links and are not in this list.
void qv_Phys_ListMove(qvPhysicsObject** head, qvPhysicsObject* o)
{
    if (o->parent) return;
    auto swapWithNext = [&](qvPhysicsObject* a) {
        // All three neighbours are read before any link is written. The order before, a, b, after
        // becomes before, b, a, after, with head moved when a was first.
        qvPhysicsObject* b = a->next;
        qvPhysicsObject* before = a->previous;
        qvPhysicsObject* after = b->next;
        if (before) before->next = b;
        else *head = b;
        b->previous = before;
        b->next = a;
        a->previous = b;
        a->next = after;
        if (after) after->previous = a;
    };
    while (o->previous && o->start.P.x < o->previous->start.P.x) swapWithNext(o->previous);
    while (o->next && o->next->start.P.x < o->start.P.x) swapWithNext(o);
}

// ---- Spin rows ----------------------------------------------------------------------------------

int qv_Phys_SpinRows(qvPhysWorkspace& ws, qvPhysicsObject* o, qvPhysConstraintRow* rows, int count, float* targets)
{
    // Adds an angular row for each part of the tree that spins too fast, whose target is the
    // amount of spin to take away. Trigger and goal are set apart, so a body brought down does not
    // trigger again at once. Welded and immovable parts are passed over, but their children are
    // visited.
    constexpr float kPi = 3.14159265f;
    if (count < QV_PHYS_ROW_BUFFER && !(o->flags & QV_PHYS_WELDED) && !Immovable(o)) {
        const bool fast = (o->flags & QV_PHYS_FAST_SPIN) != 0;
        auto row = [&](const qvV3& normal, float target) {
            qvPhysConstraintRow& r = rows[count];
            r = qvPhysConstraintRow{};
            r.bodyA = o;
            r.kind = QV_ROW_ANGULAR;
            r.fraction = 1;
            r.normalA = normal;
            targets[count++] = target;
            o->contactFlags |= QV_CONTACT_FLAG_SPIN;
        };
        const qvPhysicsJoint* j = o->jointToParent;
        if (o->parent && j && ((j->kind >> 8) == 2 || (j->kind >> 8) == 4)) {
            const qvV3 axis = Unit(j->childHinge);
            const float s = Dot(o->startAngularVelocity, axis);
            // On a hinge only the spin along the axis counts, and the row's normal opposes it. At
            // s = 7 pi, above the trigger of 6.25 pi, the target is 2 pi, which leaves 5 pi.
            if (std::fabs(s) > 6.25f * kPi && (!fast || s > 12.5f * kPi))
                row(s > 0 ? Neg(axis) : axis, std::fabs(s) - (fast ? 10 : 5) * kPi);
        } else {
            const float w2 = Len2(o->startAngularVelocity);
            // A squared spin is compared to save the root: 385.5315 is (6.25 pi) squared, and
            // 1542.126 below is (12.5 pi) squared.
            if (w2 > 385.5315f) {
                if (o->options & 1) {
                    // Brings the spin to 3.125 pi without a row. The inverse inertia shrinks by
                    // the same factor m and spinScale grows by its inverse, so the value Momentum
                    // returns is unchanged while the body acts as if it were harder to turn.
                    const float m = 9.817477f / std::sqrt(w2);
                    o->startAngularVelocity = Mul(o->startAngularVelocity, m);
                    o->angularVelocity = o->startAngularVelocity;
                    o->inverseInertia = Mul(o->inverseInertia, m);
                    o->spinScale /= m;
                    qvPhysicsObject* root = Root(o);
                    // The tree was already integrated with the old spin, so it is set back to its
                    // start and moved again with the new one.
                    SyncScene(root);
                    qv_Phys_Touch(ws, root);
                    qv_Phys_IntegrateTree(ws, root, QV_PHYS_STEP);
                } else if (!fast || w2 > 1542.126f) {
                    const float w = std::sqrt(w2);
                    row(Mul(o->startAngularVelocity, -1 / w), w - (fast ? 10 : 5) * kPi);
                }
            }
        }
    }
    for (qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling) count = qv_Phys_SpinRows(ws, c, rows, count, targets);
    return count;
}

// ---- The island solve step ----------------------------------------------------------------------

int qv_Phys_SolveRows(qvPhysWorkspace& ws, int jointRows, int freeRows, int blockCount)
{
    // Solves the system laid out in the workspace: jointRows rows first, freeRows behind them,
    // with the trees' factors as blocks for the joint part. The answer is 0 on success; otherwise
    // it names the failure, and ws.failed may mark the rows involved. Impulses are written in
    // either case.
    const int n = jointRows + freeRows;
    // The solver works on a copy, so the targets remain readable after it.
    for (int i = 0; i < n; ++i) ws.rhs[i] = ws.targets[i];
    int inactiveCount = 0;
    ws.failed = qvLcpDependency{};
    const int result = qv_Phys_SolveLCP(ws.matrix, ws.rhs, ws.impulses, n, ws.inactive, inactiveCount, jointRows, ws.blocks,
                                        blockCount, &ws.failed, ws.lcp);
    ws.stats.lcpIterations += ws.lcp.iterations;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(ws.impulses[i])) ws.impulses[i] = 0;
    return result;
}

namespace {

// The joint rows of the island's trees into ws.solve, one LCP block each; returns the row count.
int GatherTreeRows(qvPhysWorkspace& ws, qvPhysicsObject* root, int& blocks)
{
    // Copies the ring's tree rows one tree after another and records for each the factored matrix
    // in its constraint set. Row order and block order must agree, since qv_Phys_SolveIsland finds
    // a tree's rows by adding up the block sizes. A set that would exceed the block or row limit
    // is left out whole.
    int n = 0;
    blocks = 0;
    qvPhysicsObject* m = root;
    do {
        const qvPhysConstraintSet* set = m->constraintSet;
        if (set && set->count > 0 && m->treeRows && blocks < QV_LCP_MAX_BLOCKS && n + set->count <= QV_PHYS_ROW_BUFFER) {
            for (int i = 0; i < set->count; ++i) ws.solve[n + i] = m->treeRows[i];
            ws.blockRoots[blocks] = m;
            ws.blocks[blocks++] = qvLcpBlock{set->count, set->matrix};
            n += set->count;
        }
        m = m->nextInRing;
    } while (m && m != root);
    return n;
}

// Trees whose rows a weakness changed get their constraint sets again.
void RebuildMarked(qvPhysWorkspace& ws, qvPhysicsObject* root)
{
    qvPhysicsObject* m = root;
    do {
        if (m->constraintSet && m->constraintSet->status == -1) BuildSet(ws, m);
        m = m->nextInRing;
    } while (m && m != root);
}

// Integration changes the spin as the body turns, while the solve has to start from the spin the
// tick began with.
void RestoreSpins(qvPhysicsObject* o)
{
    o->angularVelocity = o->startAngularVelocity;
    for (qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling) RestoreSpins(c);
}

void ForRing(qvPhysicsObject* root, void (*fn)(qvPhysicsObject*))
{
    // The next link is read after fn has run, so fn must leave the member it is given on the ring.
    qvPhysicsObject* m = root;
    do {
        fn(m);
        m = m->nextInRing;
    } while (m && m != root);
}

float EnergyPerMass(qvPhysicsObject* root) { return 0.5f * qv_Phys_AssemblyEnergyPerMass(*root); }

// The world and body-frame velocities are two forms of the same quantity, so both are scaled. The
// touch marks the part as changed.
void ScaleVelocities(qvPhysWorkspace& ws, qvPhysicsObject* o, float k)
{
    o->velocity = Mul(o->velocity, k);
    o->localVelocity = Mul(o->localVelocity, k);
    o->angularVelocity = Mul(o->angularVelocity, k);
    qv_Phys_Touch(ws, o);
    for (qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling) ScaleVelocities(ws, c, k);
}

int IntegrateIsland(qvPhysWorkspace& ws, qvPhysicsObject* root)
{
    int result = 0;
    qvPhysicsObject* m = root;
    do {
        if (!m->resting) {
            // Every pass covers the whole tick again from the start placement with the velocities
            // just solved, so positions do not add up over the passes. The plain copy also resets
            // a root in state 2, which SyncScene would skip.
            Scene(m) = m->start;
            SyncScene(m);
            // With a constraint set, the island solve has already handled the joints, and moving
            // the tree is enough. Without one, the tree goes through its own build and solve
            // first.
            if (m->constraintSet) qv_Phys_IntegrateTree(ws, m, QV_PHYS_STEP);
            else qv_Phys_AdvanceTree(ws, m, QV_PHYS_STEP);
            qv_Phys_ComputeBoxes(ws, m, m, nullptr);
            // Bits from all members are gathered; a value other than zero makes the island step
            // report a change and run again.
            if (m->afterIntegration) result |= m->afterIntegration(m);
        }
        m = m->nextInRing;
    } while (m && m != root);
    return result;
}

void MarkContactFlags(qvPhysWorkspace& ws, qvPhysConstraintRow* rows, const float* values, int count, int fresh,
                      qvPhysicsObject*& anchored)
{
    for (int i = 0; i < count; ++i) {
        qvPhysConstraintRow& r = rows[i];
        // The negated form also catches NaN. A fresh row without a positive impulse touches its
        // bodies; a carried row does not, since its bodies were not found touching in this pass.
        if (!(values[i] > 0)) {
            r.depth = 0;
            if (i < fresh) {
                qv_Phys_Touch(ws, r.bodyA);
                if (r.bodyB) qv_Phys_Touch(ws, r.bodyB);
            }
            continue;
        }
        r.depth = values[i];
        const int kind = r.kind & ~QV_ROW_INACTIVE_BIT;
        if (kind == QV_ROW_LINEAR) {
            r.bodyA->contactFlags |= QV_CONTACT_FLAG_ANCHOR;
            if (r.bodyB) r.bodyB->contactFlags |= QV_CONTACT_FLAG_ANCHOR;
            else if (!(r.bodyA->contactFlags & QV_CONTACT_FLAG_SPIN_SOLVED)) anchored = r.bodyA;
        } else if (kind == QV_ROW_ANGULAR) {
            r.bodyA->contactFlags |= QV_CONTACT_FLAG_SPIN_SOLVED;
            if (r.bodyB) r.bodyB->contactFlags |= QV_CONTACT_FLAG_SPIN_SOLVED;
        } else if (kind == QV_ROW_TARGET) {
            r.bodyA->contactFlags |= QV_CONTACT_FLAG_TARGET;
        } else if (r.bodyB) {
            r.bodyA->contactFlags |= QV_CONTACT_FLAG_BODY;
            r.bodyB->contactFlags |= QV_CONTACT_FLAG_BODY;
        } else {
            r.bodyA->contactFlags |= QV_CONTACT_FLAG_WORLD;
        }
    }
}

// A joint weakness's response: 9 nothing, 11 gave way; anything else is the response's fault,
// logged and taken as 9.
int Respond(qvIDynWeaknessConstraints* response, qvPhysicsObject* a, qvPhysicsObject* b, bool angular, float limit,
            qvPhysConstraintRow* rows, int count)
{
    const int answer = response->Respond(a, b, angular, std::sqrt(limit), rows, count);
    if (answer == QV_PHYS_NO_RESPONSE || answer == QV_PHYS_CHANGED) return answer;
    qv_Console_Printf("physics: a joint weakness response answered %d; taken as 9\n", answer);
    return QV_PHYS_NO_RESPONSE;
}

// Marks the set as out of date without rebuilding it here, because the solve in progress still
// uses its rows and factor. RebuildMarked does the work afterwards. A tree without a set needs
// nothing.
void MarkRebuild(qvPhysicsObject* body)
{
    qvPhysicsObject* root = qv_PhysTree_Root(body);
    if (root && root->constraintSet) root->constraintSet->status = -1;
}

float TreeMass(const qvPhysicsObject* o)
{
    float m = o->mass;
    for (const qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling) m += TreeMass(c);
    return m;
}

// Each island member with a contact call-back hears what the pass's free rows did to its tree:
// the impulse per unit mass, and how much of it cancels out (pushes from opposite sides squeeze
// without moving). True when one answered anything but 10.
bool ContactCallbacks(qvPhysWorkspace& ws, qvPhysicsObject* root, const qvPhysConstraintRow* rows, const float* impulses,
                      int count)
{
    bool changed = false;
    qvPhysicsObject* m = root;
    do {
        if (m->contactCallback) {
            // J adds the sizes of the pushes and weighted adds them as vectors. Two impulses of 3
            // from opposite sides on a tree of mass 2 give J = 6 and a vector sum of 0, so the
            // call-back hears a squeeze of 3 out of a total of 3. From the same side the vector
            // sum is 6 and the squeeze 0.
            float J = 0;
            qvV3 weighted{};
            for (int i = 0; i < count; ++i) {
                const qvPhysConstraintRow& r = rows[i];
                const float l = impulses[i];
                if (Root(r.bodyA) == m) {
                    J += l;
                    weighted = Add(weighted, Mul(WorldDir(r.bodyA->start, r.normalA), l));
                } else if (r.bodyB && Root(r.bodyB) == m) {
                    J -= l;
                    weighted = Add(weighted, Mul(WorldDir(r.bodyB->start, r.normalB), l));
                }
            }
            const float M = TreeMass(m);
            if (M > 0) {
                const float moving = std::sqrt(Len2(weighted));
                if (m->contactCallback(m->owner, (J - moving) / M, J / M) != QV_PHYS_DEFAULT) changed = true;
            }
        }
        m = m->nextInRing;
    } while (m && m != root);
    if (changed)
        for (int i = 0; i < count; ++i) {
            // The bodies are touched so that their contacts are collected again in the pass that
            // starts over.
            qv_Phys_Touch(ws, rows[i].bodyA);
            if (rows[i].bodyB) qv_Phys_Touch(ws, rows[i].bodyB);
        }
    return changed;
}

} // namespace

// After a solve without solution: weak joints whose rows failed respond, and the contact
// call-backs of failed free rows are told. rows holds the joint rows, then the free rows.
bool qv_Phys_FailureCallbacks(qvPhysWorkspace& ws, qvPhysConstraintRow* rows, int joints, int count)
{
    bool changed = false;
    qvPhysConstraintRow* freeRows = rows + joints;
    for (int i = 0; i < joints; ++i) {
        // Only rows the solver reported as part of the dependency are considered, and of those
        // only rows of weak joints with a response.
        if (!ws.failed.Test(i)) continue;
        qvPhysConstraintRow& r = rows[i];
        qvPhysicsJoint* j = qv_PhysRows_JointOfRow(r);
        qvPhysWeakness* w = j ? j->weakness : nullptr;
        if (!w) continue;
        int answer = QV_PHYS_NO_RESPONSE;
        bool asked = false;
        if (w->angularLimit > 0 && w->angularResponse) {
            answer = Respond(w->angularResponse, r.bodyA, r.bodyB, true, w->angularLimit, freeRows, count);
            asked = true;
        }
        if (w->linearLimit > 0 && w->linearResponse) {
            answer = Respond(w->linearResponse, r.bodyA, r.bodyB, false, w->linearLimit, freeRows, count);
            asked = true;
        }
        if (asked && answer != QV_PHYS_NO_RESPONSE) {
            MarkRebuild(r.bodyA);
            changed = true;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (!ws.failed.Test(joints + i)) continue;
        qvPhysConstraintRow& r = freeRows[i];
        int answer = QV_PHYS_DEFAULT;
        // The sizes passed are fixed marks, as an unsolved row has no impulse to report. The
        // answers are combined bit by bit, so an answer that sets a bit outside the default counts
        // as a change.
        if (r.bodyA->contactCallback) answer |= r.bodyA->contactCallback(r.bodyA->owner, 1000, -1);
        if (r.bodyB && r.bodyB->contactCallback) answer |= r.bodyB->contactCallback(r.bodyB->owner, 1000, -1);
        // With no answer to act on, a pair in which exactly one body has option bit 0x10 is
        // resolved by taking that body out of body contacts; qv_Phys_MayTouch refuses it from then
        // on.
        if (answer != QV_PHYS_DEFAULT) changed = true;
        else if (r.bodyB && ((r.bodyA->options ^ r.bodyB->options) & 0x10))
            ((r.bodyA->options & 0x10) ? r.bodyA : r.bodyB)->flags |= QV_PHYS_NO_BODY_CONTACT;
    }
    // The marks belong to the solve just handled. Cleared, they cannot be taken for failures of a
    // later one.
    ws.failed = qvLcpDependency{};
    return changed;
}

namespace {

// The share f of this pass's impulse at which |old + f new| reaches limit (components 1 to 3).
float ShareAtLimit(const qvV3& old, const qvV3& add, int components, float limit)
{
    // Solves nn f² + 2 on f + oo - limit² = 0 for the larger root. With old = (3, 0, 0), add = (4,
    // 0, 0) and limit = 5: oo = 9, on = 12, nn = 16, the discriminant is 144 + 256 = 400, and f =
    // (-12 + 20) / 16 = 0.5, which gives exactly 5.
    const float oo = Dot(old, old), on = Dot(old, add), nn = Dot(add, add);
    if (oo > limit * limit) return 0;
    // With next to nothing added, the division below would be by almost zero; the whole impulse is
    // allowed instead.
    if (components == 1 ? std::fabs(add.x) < 1.1920929e-7f : nn < 1.4210855e-14f) return 1;
    const float c = oo - limit * limit;
    const float disc = std::fmax(on * on - nn * c, 0.0f);
    const float f = (-on + std::sqrt(disc)) / nn;
    return f < 0 ? 0 : (f > 1 ? 1 : f);
}

} // namespace

// Adds the impulses of the weak joint groups between first and end to their running totals and
// looks for the group that would reach its limit first. If its response changes something, all
// impulses up to total are cut to that share and the tree is marked for rebuilding. True tells the
// caller that the impulses were scaled.
bool qv_Phys_WeakLimitCheck(qvPhysWorkspace& ws, qvPhysicsObject* islandRoot, qvPhysConstraintRow* rows, float* values,
                            int first, int end, int total, qvPhysConstraintRow* freeRows, int freeCount)
{
    float best = 2;
    int bestRow = -1;
    qvPhysWeakness* bestRecord = nullptr;
    bool bestAngular = false;
    int examined = 0;
    int examinedRows[QV_PHYS_ROW_BUFFER];
    for (int i = first; i < end;) {
        const qvPhysConstraintRow& r = rows[i];
        const int components = 1 + (r.groupFollowers > 0 && r.groupFollowers < 3 ? r.groupFollowers : 0);
        const bool angular = r.kind == QV_ROW_ANGULAR_WEAK;
        if ((r.kind == QV_ROW_LINEAR_WEAK || angular) && i + components <= end) {
            qvPhysicsJoint* j = qv_PhysRows_JointOfRow(r);
            qvPhysWeakness* w = j ? j->weakness : nullptr;
            if (w && !(angular ? w->angularGivenWay : w->linearGivenWay)) {
                qvV3& acc = angular ? w->angularAccumulated : w->linearAccumulated;
                const qvV3 add{values[i], components > 1 ? values[i + 1] : 0, components > 2 ? values[i + 2] : 0};
                const qvV3 old = acc;
                acc = Add(acc, add);
                examinedRows[examined++] = i;
                // Limits are forces or torques and the totals are impulses, so the limit is
                // multiplied by the length of the tick.
                const float limit = QV_PHYS_STEP * (angular ? w->angularLimit : w->linearLimit);
                if (limit * limit < Dot(acc, acc)) {
                    const float f = ShareAtLimit(old, add, components, limit);
                    // The smallest share decides: it marks the earliest moment in the pass at
                    // which a joint gives way, and what the other joints would have taken later
                    // does not come about.
                    if (f < best) {
                        best = f;
                        bestRow = i;
                        bestRecord = w;
                        bestAngular = angular;
                    }
                }
            }
        }
        i += components;
    }
    if (bestRow < 0) return false;
    // One less than the share, because the totals already contain the full amount. With a share of
    // 0.25 and 8 added, t is -0.75 and the correction of -6 leaves 2, a quarter of 8.
    const float t = std::fmax(best, 0.0f) - 1;
    if (examined > 1) {
        for (int e = 0; e < examined; ++e) {
            const qvPhysConstraintRow& r = rows[examinedRows[e]];
            qvPhysicsJoint* j = qv_PhysRows_JointOfRow(r);
            qvPhysWeakness* w = j->weakness;
            const int k = examinedRows[e];
            const int components = 1 + (r.groupFollowers > 0 && r.groupFollowers < 3 ? r.groupFollowers : 0);
            const qvV3 add{values[k], components > 1 ? values[k + 1] : 0, components > 2 ? values[k + 2] : 0};
            qvV3& acc = r.kind == QV_ROW_ANGULAR_WEAK ? w->angularAccumulated : w->linearAccumulated;
            acc = Add(acc, Mul(add, t));
        }
    }
    const qvPhysConstraintRow& r = rows[bestRow];
    qvPhysicsObject* a = r.bodyA;
    qvPhysicsObject* b = r.bodyB;
    // The row may name the effective body that stands in for the parent. The response is about the
    // joint, so it is given the actual parent.
    if (b && b == a->effective && a->parent) b = a->parent;
    qvIDynWeaknessConstraints* response = bestAngular ? bestRecord->angularResponse : bestRecord->linearResponse;
    if (!response) return false;
    const int answer =
        Respond(response, a, b, bestAngular, bestAngular ? bestRecord->angularLimit : bestRecord->linearLimit, freeRows, freeCount);
    if (answer == QV_PHYS_NO_RESPONSE) return false;
    // The whole solve is cut to the same share, not just the joint that gave way, because the
    // impulses balance one another as a set.
    for (int i = 0; i < total; ++i) values[i] *= best;
    qvPhysicsObject* root = b ? b : a;
    while (root->effective && root->effective != root) root = root->effective;
    root = qv_PhysTree_Root(root);
    if (root->constraintSet) root->constraintSet->status = -1;
    if (root->resting && islandRoot) qv_Phys_UpdateObjectPlacement(root, nullptr);
    (void)ws;
    return true;
}

namespace {

// Each breakable member with impulses in the free rows is asked whether it breaks; the smallest
// fraction below 100 is requested.
void BreakTest(qvPhysWorkspace& ws, qvPhysicsObject* root, qvPhysConstraintRow* rows, const float* values, int count)
{
    // Asks each breakable member that took impulses whether it breaks. The sum runs over the rows
    // it appears in on either side. A fraction of 100 stands for no request, so an answer that
    // leaves it there has no effect.
    qvPhysicsObject* m = root;
    do {
        if (m->breakable) {
            float sum = 0;
            for (int i = 0; i < count; ++i)
                if (rows[i].bodyA == m || rows[i].bodyB == m) sum += values[i];
            float fraction = 100;
            if (sum != 0 && m->breakable->ShouldBreak(m->owner, sum, rows, count, fraction) && fraction < 100)
                qv_Phys_RequestFraction(ws, m, fraction);
        }
        m = m->nextInRing;
    } while (m && m != root);
}

} // namespace

// Keeps the smallest request of the pass and the body behind it; on equal fractions the first one
// stays. qv_Phys_SolveIsland resets the value to 100 before the breakables and the hook can call
// this.
void qv_Phys_RequestFraction(qvPhysWorkspace& ws, qvPhysicsObject* by, float fraction)
{
    if (fraction < ws.requestedFraction) {
        ws.requestedFraction = fraction;
        ws.requestedBy = by;
    }
}

// Does one pass over an island. Zero means settled. A positive count means another pass is wanted
// and the rows in current are to be carried into it. A negative count also asks for another pass,
// but nothing is carried, because the island has changed. The caller alternates the two buffers
// between passes.
int qv_Phys_SolveIsland(qvPhysWorkspace& ws, qvPhysicsObject** head, qvPhysicsObject* root, qvPhysConstraintRow* current,
                        qvPhysConstraintRow* previous, int previousResult)
{
    (void)head;
    qvPhysStep& step = ws.step;
    // 1-2: spin rows, else the island's contacts.
    int fresh = 0;
    float spinTargets[QV_PHYS_ROW_BUFFER];
    {
        qvPhysicsObject* m = root;
        do {
            fresh = qv_Phys_SpinRows(ws, m, current, fresh, spinTargets);
            m = m->nextInRing;
        } while (m && m != root);
    }
    // Excess spin is handled in passes of its own; contacts are collected only once no part spins
    // too fast.
    const bool spinPass = fresh > 0;
    if (spinPass) ws.island.spinPass = true;
    else fresh = CollectIslandContacts(ws, root, current);
    if (fresh == 0) return 0;
    // 3: carried rows.
    int count = fresh;
    // Merging puts the carried rows behind the fresh ones, so an index below fresh tells a contact
    // found in this pass from an older one.
    if (previousResult > 0) {
        count = spinPass ? qv_PhysRows_MergeSpin(previousResult, previous, current, count)
                         : qv_PhysRows_Merge(previousResult, previous, current, count);
    }
    // 4-5: joint rows first, then the free rows, at most 512 in all.
    int blocks = 0;
    const int joints = GatherTreeRows(ws, root, blocks);
    if (joints + count >= QV_PHYS_MAX_SOLVE_ROWS + 1) {
        // Joint rows keep their places and free rows give way. The cut falls at the end, so
        // carried rows go first and fresh follows only if the limit reaches into it.
        count = QV_PHYS_MAX_SOLVE_ROWS - joints;
        if (fresh > count) fresh = count;
    }
    if (ws.island.swap) qv_PhysRows_MakeOneSided(current, count);
    qvPhysConstraintRow* all = ws.solve;
    for (int i = 0; i < count; ++i) all[joints + i] = current[i];
    const int n = joints + count;
    ws.stats.maxRows = n > ws.stats.maxRows ? n : ws.stats.maxRows;
    // 6: every member from its start spin.
    ForRing(root, RestoreSpins);
    // 7-8: targets.
    if (spinPass) {
        for (int i = 0; i < n; ++i) ws.targets[i] = 0;
        for (int i = 0; i < fresh; ++i) ws.targets[joints + i] = spinTargets[i];
    } else {
        qv_PhysRows_SetTargets(step, 0, n, ws.targets + joints, all + joints, count);
    }
    qv_PhysRows_Velocities(ws.targets, all, joints);
    // Joint errors this small are rounding left over from earlier solves. Treated as real, they
    // would keep an island at work that is in fact settled.
    for (int i = 0; i < joints; ++i)
        if (std::fabs(ws.targets[i]) < 0.00025f) ws.targets[i] = 0;
    // Nothing asks for a push (no free row's target above 0, no joint row's error left): no
    // impulses solve the rows, and the pass before already placed the island where its velocities
    // take it. The island is settled without building the matrix (a jointed tree's rows alone
    // made that a solve of 150 rows for a resting contact).
    if (!spinPass) {
        bool push = false;
        for (int i = 0; i < n && !push; ++i) push = ws.targets[i] > 0 || (i < joints && ws.targets[i] != 0);
        // The test needs rows carried from a previous pass: in an island's first pass, or after a
        // restart, nothing shows yet that the placement matches the velocities.
        if (!push && previousResult > 0) return 0;
    }
    // 10: solver form, matrix, solve.
    step.rootOption = ws.island.rootOption;
    // The rows are rewritten for the solver, with the originals kept in ws.keep. Each return from
    // here on must restore them first, as the three later calls do.
    if (step.rootOption) qv_PhysRows_RemapWelded(n, all, ws.keep);
    qv_PhysRows_BuildMatrix(all, ws.matrix, n, 0);
    const int result = qv_Phys_SolveRows(ws, joints, count, blocks);
    bool changed = false;
    if (result != 0) {
        bool restart = false;
        // Two kinds of failure can be helped. A dependency is put to the weak joints and contact
        // call-backs involved. A result from 1 to n names a single blocked row, counted from 1,
        // which matters here if a weak world joint stands behind it.
        if (result == QV_LCP_DEPENDENT) {
            restart = qv_Phys_FailureCallbacks(ws, all, joints, count);
        } else if (result >= 1 && result <= n) {
            // A blocked row of a weak world joint: its linear response decides, and the tree's
            // rows are made again.
            qvPhysConstraintRow& r = all[result - 1];
            qvPhysicsObject* a = r.bodyA;
            qvPhysWeakness* w = a && a->jointToWorld ? a->jointToWorld->weakness : nullptr;
            if (!r.bodyB && w && !w->linearGivenWay && w->linearResponse) {
                Respond(w->linearResponse, a, nullptr, false, w->linearLimit, all + joints, count);
                qv_Phys_Touch(ws, a);
                qvPhysicsObject* top = qv_PhysTree_Root(a);
                if (top->constraintSet) BuildSet(ws, top);
                restart = true;
            }
        }
        if (restart) {
            if (step.rootOption) qv_PhysRows_RestoreWelded(n, all, ws.keep);
            for (int i = 0; i < count; ++i) {
                // Touching the bodies of all rows makes sure that their contacts are collected
                // afresh, since a negative result carries nothing over.
                qv_Phys_Touch(ws, current[i].bodyA);
                if (current[i].bodyB) qv_Phys_Touch(ws, current[i].bodyB);
            }
            RebuildMarked(ws, root);
            return -count;
        }
        // Nobody responded, so the pass goes on with the impulses the solver could give and the
        // failure is merely counted.
        ++ws.island.failures;
        ++ws.stats.solverFailures;
    }
    // 12-13: weak limits and weak joints.
    if (step.weakLimits && qv_PhysForce_CheckWeakLimits(step, ws.impulses, all + joints, count, joints)) changed = true;
    // Blocks lie one behind the other in row order, so offset is the first row of the current
    // tree. The size must be added before b moves on.
    for (int b = 0, offset = 0; b < blocks; offset += ws.blocks[b].size, ++b) {
        qvPhysicsObject* tree = ws.blockRoots[b];
        if (tree->constraintSet && tree->constraintSet->status > 0 &&
            qv_Phys_WeakLimitCheck(ws, root, all, ws.impulses, offset, offset + ws.blocks[b].size, n, all + joints, count))
            changed = true;
    }
    // 15: the members' contact call-backs may change the island: the pass starts again.
    if (ws.island.contactCallback && ContactCallbacks(ws, root, all + joints, ws.impulses + joints, count)) {
        if (step.rootOption) qv_PhysRows_RestoreWelded(n, all, ws.keep);
        return -count;
    }
    // 16: contact flags (on the rows as the producers wrote them).
    qvPhysicsObject* anchored = nullptr;
    MarkContactFlags(ws, all + joints, ws.impulses + joints, count, fresh, anchored);
    // 17: breakables and the contacts-solved hook may ask for the pass's impulses to be scaled.
    ws.requestedFraction = 100;
    ws.requestedBy = nullptr;
    // A break must be known before the impulses are applied, because it limits how much of them
    // the pass may use.
    if (ws.island.breakable) BreakTest(ws, root, all + joints, ws.impulses + joints, count);
    if (ws.hooks && ws.hooks->contactsSolved) {
        // The hook sees the rows as the dynamics layer reads them: both normals pointing the way
        // each side is pushed, points measured from the bodies' origins; the island's own rows
        // stay as they are, so nothing has to be undone.
        for (int i = 0; i < count; ++i) {
            qvPhysConstraintRow& h = ws.hookRows[i];
            h = all[joints + i];
            h.normalB = Neg(h.normalB);
            h.pointA = Add(h.pointA, h.bodyA->centreOfMass);
            if (h.bodyB) h.pointB = Add(h.pointB, h.bodyB->centreOfMass);
        }
        ws.hooks->contactsSolved(ws.hooks->user, ws.hookRows, count);
    }
    const float applied = ws.requestedFraction;
    qvPhysicsObject* breaking = ws.requestedBy;
    if (applied < 100) {
        // Every breakable member is told the share, not just the one that asked, since the scaling
        // hits the impulses of the whole island.
        qvPhysicsObject* m = root;
        do {
            if (m->breakable) m->breakable->OnImpulseScale(applied);
            m = m->nextInRing;
        } while (m && m != root);
        // Joint and contact impulses are cut alike, so the solution keeps its proportions.
        // MarkContactFlags has already stored the uncut values in the rows.
        for (int i = 0; i < n; ++i) ws.impulses[i] *= applied;
        changed = true;
    }
    // 18: the energy before a spin pass.
    if (spinPass && ws.island.energyBefore == 0) ws.island.energyBefore = EnergyPerMass(root);
    // 19: impulses.
    for (int i = 0; i < joints;) i += qv_PhysRows_ApplyGroup(step, all + i, ws.impulses + i);
    qv_PhysRows_PostSolve(ws, all + joints, ws.impulses + joints, count);
    {
        qvPhysicsObject* m = root;
        do {
            // Welded parts did not receive impulses themselves; they take their velocity from the
            // body they are welded to.
            qv_PhysTree_PropagateWelded(m);
            m = m->nextInRing;
        } while (m && m != root);
    }
    // 20: the body whose request was applied breaks; its collision delegate hears of the partner.
    if (breaking && breaking->breakable && applied < 100) {
        // The behaviour is told the lump that carries the body (the owner record without one).
        breaking->breakable->Break(breaking->lump ? static_cast<const void*>(breaking->lump) : breaking->owner);
        // The partner is looked for among the fresh rows only, and the first match is taken. It
        // stays null when the body broke on the world.
        if (breaking->collisionDelegate) {
            qvPhysicsObject* other = nullptr;
            for (int i = 0; i < fresh && !other; ++i) {
                const qvPhysConstraintRow& r = current[i];
                if (r.bodyA == breaking && r.bodyB) other = r.bodyB;
                else if (r.bodyB == breaking) other = r.bodyA;
            }
            breaking->collisionDelegate->OnBreak(breaking, other);
        }
    }
    // 21: the energy guard of spin passes.
    if (spinPass) {
        const float after = EnergyPerMass(root);
        // Taking spin away may feed energy into other motion. Energy goes with the square of
        // speed, so the factor is a root: from 4 to 16 exceeds 1.25 * 4 + 0.03 = 5.03, and k = 0.5
        // brings it back to 4.
        if (after > 1.25f * ws.island.energyBefore + 0.03f) {
            const float k = std::sqrt(ws.island.energyBefore / after);
            qvPhysicsObject* m = root;
            do {
                ScaleVelocities(ws, m, k);
                m = m->nextInRing;
            } while (m && m != root);
        }
        ws.island.energyBefore = after;
    }
    if (step.rootOption) qv_PhysRows_RestoreWelded(n, all, ws.keep);
    // The free rows as solved (with their inactive bits) go back for the next pass.
    for (int i = 0; i < count; ++i) {
        current[i] = all[joints + i];
        // A carried contact between the anchored body and a partner is switched off for the next
        // pass; a fresh one stays active.
        if (anchored && i >= fresh && current[i].bodyB && (current[i].bodyA == anchored || current[i].bodyB == anchored))
            current[i].kind |= QV_ROW_INACTIVE_BIT;
    }
    // 23-25.
    if (changed) RebuildMarked(ws, root);
    // Integration may solve and relax trees in the workspace's arrays: which rows were unloaded
    // is read before it.
    bool unloaded[QV_PHYS_ROW_BUFFER];
    for (int i = 0; i < count; ++i) unloaded[i] = ws.impulses[joints + i] == 0;
    const int integration = IntegrateIsland(ws, root);
    // Contacts that took nothing in this pass would take nothing in the next: the island is
    // settled. Its joint rows alone keep touching a jointed tree's bodies every pass, and a
    // contact held at rest (its sides neither closing nor parting) is collected again each time,
    // so without this a tree with one resting contact ran all fifty passes.
    bool loaded = spinPass;
    for (int i = 0; i < count && !loaded; ++i) loaded = !unloaded[i];
    // With no change from call-backs or integration, the result depends on load alone: loaded rows
    // are carried into another pass, and without any the island is done.
    if (integration == 0 && !changed) return loaded ? count : 0;
    for (int i = 0; i < count; ++i) {
        if (!unloaded[i]) continue;
        qv_Phys_Touch(ws, current[i].bodyA);
        if (current[i].bodyB) qv_Phys_Touch(ws, current[i].bodyB);
    }
    // Something outside the solve has changed the island, so the old rows may no longer be true.
    // Bodies of unloaded rows were touched above so that those contacts are looked for again.
    return -count;
}

void qv_Phys_GiveUp(qvPhysWorkspace& ws, qvPhysicsObject** head, qvPhysicsObject* root, qvPhysConstraintRow* buffer)
{
    (void)head;
    // Called when an island has used up its passes. It collects the contacts once more and marks
    // the bodies that still have one: in a pair the lighter body is frozen, with bodyA taken on
    // equal masses, and a body against the world gets its fallback mark.
    ++ws.stats.giveUps;
    const int count = CollectIslandContacts(ws, root, buffer);
    for (int i = 0; i < count; ++i) {
        qvPhysConstraintRow& r = buffer[i];
        if (r.kind == QV_ROW_LINEAR || (r.kind & QV_ROW_ANGULAR_BIT)) continue;
        if (r.bodyB) {
            if (r.bodyA->flags & QV_PHYS_FROZEN) continue;
            qvPhysicsObject* lighter = r.bodyB->mass >= r.bodyA->mass ? r.bodyA : r.bodyB;
            // FROZEN holds for the rest of this tick, and FROZEN_NEXT makes this tick's rest
            // evaluation keep it through the next one. Prepare then clears FROZEN_NEXT, so the
            // following evaluation releases the body.
            lighter->flags |= QV_PHYS_FROZEN | QV_PHYS_FROZEN_NEXT;
        } else {
            r.bodyA->worldFallback = 1;
        }
    }
}

// ---- Rest and wake ------------------------------------------------------------------------------

void qv_Phys_PlaceWorldCache(qvPhysWorkspace& ws, qvPhysicsObject* o)
{
    // Brings a body's nearby world faces up to date through the hook and notes a changed support
    // plane. The processing mark guards against the hook calling back in for the same body. A part
    // that shares its parent's cache takes the pointer and leaves the work to the parent.
    if (!o->faceCache || o->processing) return;
    if ((o->flags & QV_PHYS_USES_PARENT_CACHE) && o->parent) {
        o->faceCache = o->parent->faceCache;
        return;
    }
    const qvPhysHooks* hooks = ws.hooks;
    if (!hooks || !hooks->updateFaceCache) return;
    o->processing = 1;
    qvPlane plane{};
    const int result = hooks->updateFaceCache(hooks->user, o, &plane);
    if (result == 192 && o->faceCache->count > 0) {
        o->flags |= QV_PHYS_NO_SHARED_CACHE;
    } else if (result == 1) {
        const qvV3 dn = Sub(plane.n, o->supportPlane.n);
        const bool differs = Len2(dn) > 1e-8f || std::fabs(plane.d - o->supportPlane.d) > 0.001f;
        // The plane is replayed when it is the first one (code 2) or has moved noticeably (code
        // 1): a normal change longer than 0.0001 or a shift of more than 0.001. Smaller
        // differences would otherwise cause a replay every time.
        if (!o->hasSupportPlane || differs) {
            if (hooks->planeReplay) hooks->planeReplay(hooks->user, o, plane, o->hasSupportPlane ? 1 : 2);
            o->supportPlane = plane;
            o->hasSupportPlane = 1;
        }
    }
    o->processing = 0;
}

// limit is a squared speed, so 0.25 stands for 0.5. Testing the corners is enough: velocity varies
// linearly through a rigid body, so no point inside the box is faster than the fastest corner.
bool qv_Phys_BoxSlow(const qvPhysicsObject& o, float limit)
{
    if (o.flags & QV_PHYS_ALWAYS_SLOW) return true;
    const qvBox b = o.shape ? o.shape->bounds : qvBox{};
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i choose minimum or maximum on x, y and z, which runs through the
        // eight corners.
        const qvV3 c{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
        const qvV3 v = Add(o.localVelocity, Cross(o.angularVelocity, Sub(c, o.centreOfMass)));
        if (Len2(v) > limit) return false;
    }
    return true;
}

namespace {

bool HasFlaggedSpring(const qvPhysWorkspace& ws, const qvPhysicsObject* o)
{
    return ws.hooks && ws.hooks->hasFlaggedSpring && ws.hooks->hasFlaggedSpring(ws.hooks->user, o);
}

// Decides whether one body may come to rest after this tick. It must be slow, must have turned
// slowly in the previous tick too, and must be held against the change applied from outside.
// Bodies in world contact or hung from a world joint have to pass in several ticks before the
// answer is true.
bool RestTest(qvPhysWorkspace& ws, qvPhysicsObject* o)
{
    if (o->restValue && o->nextInRing == o) o->restValue = 0;
    const float w = Len2(o->angularVelocity), w0 = Len2(o->startAngularVelocity);
    const float a = std::fmin(w, w0);
    const float d = (o->contactFlags || o->restValue == 0) ? Len2(o->velocity) : 0;
    const float B = o->restSpeedThreshold < 0.01f ? 0.01f : o->restSpeedThreshold;
    const bool quiet = (o->sceneFlags & 0x8000) != 0;
    // Each exit goes through here, because the stored squares are what the next tick's test
    // compares with.
    auto done = [&](bool ok) {
        o->lastLinearSq = quiet ? 0 : d;
        o->lastAngularSq = quiet ? 0 : a;
        return ok;
    };
    auto countDown = [&]() {
        // A failed test uses up the grace count by one, and a change in what the body touches ends
        // it. A single poor tick therefore does not throw away the progress made.
        if (o->restCounter) {
            --o->restCounter;
            if (o->contactFlags != o->savedContactFlags) o->restCounter = 0;
        }
    };
    // Speeds are squared, so 0.25 means 0.5. The spin of the previous tick has to lie below half
    // the threshold, which keeps a body at a momentary turning point from passing.
    if (!(d < 0.25f && B > a && 0.5f * B > o->lastAngularSq)) {
        countDown();
        return done(false);
    }
    const qvV3 g = o->appliedVelocity;
    const float gl = std::sqrt(Len2(g));
    const qvV3 n = gl > 0 ? Mul(g, 1 / gl) : qvV3{};
    // h is the speed against the applied change. With g = (0, -0.4, 0), a start velocity of the
    // same value and a final velocity of zero, h = 0 and h0 = -0.4. Their difference of 0.4
    // exceeds 0.9 * 0.4 = 0.36: the solve has taken away nearly the whole applied change, so the
    // body is held.
    const float h = -Dot(o->velocity, n), h0 = -Dot(o->frameStartVelocity, n);
    // A jointed body is held only when the tick's whole velocity change, not only its part along
    // the applied change, stays within a quarter of the applied change: a pendulum or chain at
    // the end of its swing is slow and held upright, but still gains speed sideways.
    const qvV3 net = Sub(o->velocity, Sub(o->frameStartVelocity, g));
    const bool jointed = Root(o)->jointToWorld || o->parent || o->firstChild;
    const bool still = !jointed || Len2(net) <= 0.0625f * gl * gl;
    // A body sliding on a slope near its friction angle loses nearly all of gravity's change
    // too; its friction giving way tells it apart from one held.
    // A free body is held only by what it touches: one that this tick's solve pushed on nothing
    // is in the air (or drifting without gravity), however slow, and never rests there.
    // With nothing applied (no gravity), the support test below holds for any slow body: one
    // leaving a collision at a few decimetres a second is not at rest, only one that barely moves.
    const bool touching = (jointed || (o->contactFlags & (QV_CONTACT_FLAG_WORLD | QV_CONTACT_FLAG_BODY)) != 0) &&
                          (gl > 0 || Len2(o->velocity) < 1e-4f);
    // There are two ways to count as supported. A part of a tree that already has a rest value
    // needs only to stay still. Otherwise the body must cancel the applied change, have slow box
    // corners, not have been resting at the start, and not have slipped in friction.
    const bool supported = touching && ((o->restValue && (o->parent || o->firstChild) && still) ||
                                        (std::fabs(h) < 0.3f && 0.9f * gl <= h - h0 && still && qv_Phys_BoxSlow(*o, 0.25f) &&
                                         !o->restingAtStart && !o->frictionSlipped));
    if (!supported) {
        countDown();
        return done(false);
    }
    const qvV3 s = o->appliedSpin;
    const float sl = std::sqrt(Len2(s));
    // An applied spin must not be winning: either it is negligible, the body hardly follows it, or
    // the body did not turn at all in this tick.
    if (!(sl < 0.0001f || 0.005f * sl >= Dot(s, o->angularVelocity) || (o->flags & QV_PHYS_NOT_ROTATING))) return done(false);
    // A tree hanging from a world joint is held like a body in world contact: it rests only after
    // the grace ticks, so a pendulum is not put to sleep at the top of its swing.
    const bool held = (o->contactFlags & QV_CONTACT_FLAG_WORLD) || Root(o)->jointToWorld;
    // For a held body the first supported tick sets the counter to 5, the second sets it to 4, and
    // the third finds 4 with unchanged contact flags and lets it rest. The value 5 is excluded
    // here, which forces the second tick. Bodies not held this way pass at once.
    const bool grace = (o->restCounter && o->contactFlags == o->savedContactFlags && o->restCounter != 5) || !held ||
                       (o->options & 8) || quiet;
    if (grace) {
        if (HasFlaggedSpring(ws, o)) return done(false);
        // A single body is stopped here. Parts of a tree keep their velocities until SleepTree
        // stops the whole tree together.
        if (!o->parent && !o->firstChild) {
            o->velocity = o->localVelocity = o->angularVelocity = o->startAngularVelocity = {};
        }
        return done(true);
    }
    o->restCounter = o->restCounter == 0 ? 5 : 4;
    o->savedContactFlags = o->contactFlags;
    return done(false);
}

// Closes the tick for one part and its children: returns it to state 0, tests it for rest, takes
// the trial placement as the new start and stores in restValue whether it and its subtree are
// ready to sleep.
void EvaluateOne(qvPhysWorkspace& ws, qvPhysicsObject* o)
{
    const qvV3 dv = Sub(o->velocity, o->frameStartVelocity);
    const qvV3 g = o->appliedVelocity;
    // The start velocity already contains the applied change g, so a body that is merely held ends
    // with dv near -g and a sum near zero. Its bounce records are then dropped, as nothing struck
    // it.
    if (0.25f * Len2(g) > Len2(Add(g, dv))) o->pairCount = 0;
    if (o->state != 0) {
        o->state = 0;
        o->resting = (o->flags & QV_PHYS_REST_ON_RESET) ? 1 : 0;
    }
    if (o->flags & QV_PHYS_FROZEN_NEXT) o->flags |= QV_PHYS_FROZEN;
    else o->flags &= ~QV_PHYS_FROZEN;
    // These point into the arena, which the frame rewinds soon afterwards.
    o->constraintSet = nullptr;
    o->treeRows = nullptr;
    o->jointSolve = nullptr;
    if (o->flags & QV_PHYS_FORCED_REST) {
        o->resting = 1;
        o->velocity = o->localVelocity = o->angularVelocity = {};
    }
    int own;
    if (o->resting) {
        own = 2;
    } else {
        if (o->state != 2 && ws.hooks && ws.hooks->attributeMarks) ws.hooks->attributeMarks(ws.hooks->user, o);
        own = (o->flags & QV_PHYS_NEVER_REST) ? 0 : (RestTest(ws, o) ? 1 : 0);
    }
    // From here on the old start placement is gone. Whatever reads contact frames against the
    // start of the tick, such as friction, must have run before.
    if (o->sceneMatrix) o->start = Scene(o);
    // A jointed body's velocity turns with it (its anchor holds it on a circle); a free body's
    // stays fixed in the world.
    if (Root(o)->jointToWorld || HasJointToParent(o)) qv_PhysBody_RefreshWorldVelocity(*o);
    else qv_PhysBody_RefreshLocalVelocity(*o);
    o->worldCentre = WorldPoint(o->start, o->centreOfMass);
    if (o->firstChild) {
        bool all = true;
        for (qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling) {
            EvaluateOne(ws, c);
            all = all && (c->restValue & 2);
        }
        if (own != 0) {
            // A part that has just passed gets 1 while some child still moves and 3 once the
            // children are ready as well. Bit 2 is what the list and island tests read.
            o->restValue = uint8_t(own + (all ? 2 : 0));
            if (!all && o->delegate) o->delegate->OnSettled(o);
        } else {
            o->restValue = 0;
        }
    } else {
        // Without children the part speaks for its whole subtree, so both bits come together: 3
        // for a part that has just passed and 6 for one already resting, either way with bit 2
        // set.
        o->restValue = uint8_t(3 * own);
    }
}

// Stops a tree and marks it resting. The link hook hears of each part, while the delegate and the
// time stamp concern the top alone. Clearing restValue makes the tree earn its rest again after
// waking.
void SleepTree(qvPhysWorkspace* ws, qvPhysicsObject* o, bool top)
{
    if (ws && ws->hooks && ws->hooks->sleepLinks) ws->hooks->sleepLinks(ws->hooks->user, o);
    if (top) {
        if (o->delegate) o->delegate->OnSleep(o);
        o->sleepStamp = ws ? ws->tick : 0;
    }
    o->resting = 1;
    o->restValue = 0;
    o->velocity = o->localVelocity = o->angularVelocity = o->startAngularVelocity = {};
    for (qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling) SleepTree(ws, c, false);
}

bool BoxesTouch(const qvBox& a, const qvBox& n)
{
    // Along y, n may begin up to 0.01 beyond a's upper face and still count: with a.max.y at 1.00,
    // a box starting at 1.005 touches. A body resting on a with a tiny gap is thus woken together
    // with it.
    return !(a.min.x > n.max.x || a.min.y > n.max.y || a.min.z > n.max.z || n.min.x > a.max.x || n.min.y > a.max.y + 0.01f ||
             n.min.z > a.max.z);
}

bool TouchesTree(const qvPhysicsObject* root, const qvBox& n)
{
    if (BoxesTouch(root->box, n)) return true;
    for (const qvPhysicsObject* c = root->firstChild; c; c = c->nextSibling)
        if (TouchesTree(c, n)) return true;
    return false;
}

// Wakes the resting roots in the list whose box meets one of the tree's. Each of them is woken
// with the same list and so wakes its own neighbours in turn; the chain ends because a woken body
// is no longer resting and is skipped.
void WakeNeighbours(qvPhysicsObject* root, qvPhysicsObject* list, qvPhysicsObject* listObject)
{
    for (qvPhysicsObject* n = list; n; n = n->next) {
        if (n == root || !n->resting || n->state != 0) continue;
        if (TouchesTree(root, n->box)) qv_Phys_UpdateObjectPlacement(n, listObject);
    }
}

} // namespace

// Every body in the list is evaluated, even after one has failed, since the evaluation also
// carries placements into the next tick. The result is true when all of them are ready to sleep.
bool qv_Phys_RestEvaluate(qvPhysWorkspace& ws, qvPhysicsObject* first)
{
    bool all = true;
    for (qvPhysicsObject* o = first; o; o = o->next) {
        EvaluateOne(ws, o);
        all = all && (o->restValue & 2);
    }
    return all;
}

// Puts islands to sleep as a whole: one member that is not ready keeps the entire ring awake, as
// it could still push the others. qv_Phys_RestEvaluate must have set restValue before this. The
// ring is still intact here, because only Prepare resets it.
void qv_Phys_IslandSleep(qvPhysWorkspace& ws, qvPhysicsObject* head)
{
    for (qvPhysicsObject* o = head; o; o = o->next) {
        if (o->resting || !(o->restValue & 2)) continue;
        bool all = true;
        qvPhysicsObject* m = o;
        do {
            all = all && (m->restValue & 2);
            m = m->nextInRing;
        } while (m && m != o && all);
        if (!all) continue;
        m = o;
        do {
            qvPhysicsObject* following = m->nextInRing;
            if (!m->resting) SleepTree(&ws, m, true);
            m = following;
        } while (m && m != o);
    }
}

// Puts a tree to sleep without telling its delegate or stamping the time. The workspace may be
// null, in which case the link hook is left out.
void qv_Phys_SleepObject(qvPhysWorkspace* ws, qvPhysicsObject* o) { SleepTree(ws, o, false); }

// Wakes the given part, its later siblings and everything below them. A part that is already awake
// is not reported again, but its children are still visited, as they may be resting.
void qv_Phys_WakeChildren(qvPhysicsObject* child)
{
    for (qvPhysicsObject* c = child; c; c = c->nextSibling) {
        if (c->resting) {
            qvPhysWorkspace* ws = c->workspace;
            if (ws && ws->hooks && ws->hooks->wakeLinks) ws->hooks->wakeLinks(ws->hooks->user, c);
            c->resting = 0;
            if (ws && ws->hooks && ws->hooks->record) ws->hooks->record(ws->hooks->user, c);
        }
        if (c->firstChild) qv_Phys_WakeChildren(c->firstChild);
    }
}

// Wakes a resting body together with its jointed tree, whichever part was named, and queues it for
// solving if a frame is running. With listObject given, resting neighbours are woken as well.
// Null, awake and immovable bodies are ignored.
void qv_Phys_UpdateObjectPlacement(qvPhysicsObject* o, qvPhysicsObject* listObject)
{
    if (!o || !o->resting || Immovable(o)) return;
    o = JointedRoot(o);
    if (o->processing) return;
    qvPhysWorkspace* ws = o->workspace;
    static thread_local int depthWithoutWorld = 0;
    int& depth = ws ? ws->wakeDepth : depthWithoutWorld;
    // A wake requested from inside another one, by a hook or delegate, is put off: the tree being
    // woken is half changed at that moment. The outermost call works the queue off after it has
    // finished.
    if (depth > 0 && ws) {
        if (!o->queued) {
            o->queued = 2; // on the wake queue
            o->candidateLink = ws->wakeQueue;
            ws->wakeQueue = o;
        }
        return;
    }
    const qvPhysHooks* hooks = ws ? ws->hooks : nullptr;
    if (hooks && hooks->wakeLinks) hooks->wakeLinks(hooks->user, o);
    ++depth;
    // The trial placement of a resting body may be out of date, so the body starts again from its
    // start placement before the face cache is placed for it.
    if (o->sceneMatrix) Scene(o) = o->start;
    if (ws && o->faceCache && !(o->flags & QV_PHYS_USES_PARENT_CACHE) && (!IsWorldFixed(o) || (o->options & 2)))
        qv_Phys_PlaceWorldCache(*ws, o);
    o->resting = 0;
    if (o->delegate) o->delegate->OnWake(o);
    o->processing = 1;
    if (hooks && hooks->record) hooks->record(hooks->user, o);
    if (o->firstChild || o->jointToParent || o->jointToWorld) {
        // A time step of zero builds the constraint set and leaves the solving to the island pass.
        // This is done only inside a frame, because the set lives in the frame's arena.
        if (!o->constraintSet && ws && ws->inFrame) qv_Phys_AdvanceTree(*ws, o, 0);
        qv_Phys_WakeChildren(o->firstChild);
    }
    --depth;
    o->processing = 0;
    if (ws && ws->inFrame && !o->queued) {
        // The frame's walk may have passed this body's place in the list already. The pending
        // chain lets the frame find it afterwards.
        o->queued = 1;
        o->pendingLink = ws->pending;
        ws->pending = o;
    }
    if (depth == 0 && ws) {
        while (qvPhysicsObject* q = ws->wakeQueue) {
            // Taken off the queue before the recursive call, which may itself add to the queue or
            // reuse the link.
            ws->wakeQueue = q->candidateLink;
            if (q->queued == 2) q->queued = 0;
            if (q->owner && !IsWorldFixed(q) && !Immovable(q)) qv_Phys_UpdateObjectPlacement(q, listObject);
        }
    }
    if (listObject) WakeNeighbours(o, listObject, listObject);
}

// ---- Contact log, friction, pair statistics -----------------------------------------------------

namespace {

// A row with no cached face falls back to surface 0, so material lookups still get a usable index.
int WorldSurface(const qvPhysConstraintRow& r)
{
    const qvDynFace* face = qv_PhysRows_CachedFace(r);
    return face ? face->material : 0;
}

bool Inactive(const qvPhysConstraintRow& r) { return (r.kind & QV_ROW_INACTIVE_BIT) != 0; }

// The records are allocated on first use, since most bodies may never need them. Null is returned
// when that fails, and the caller then goes without a bounce.
qvPhysPairStats* Records(qvPhysicsObject* o)
{
    if (!o->pairs) {
        o->pairs = static_cast<qvPhysPairStats*>(qv_Mem_Alloc(sizeof(qvPhysPairStats) * QV_PHYS_PAIR_RECORDS, QV_MEM_ZERO));
        o->pairCount = 0;
    }
    return o->pairs;
}

} // namespace

// Adds a contact's impulse to the bounce record of its pair, creating the record when needed. It
// returns 0 when this pair is not to bounce and 1 when the pair is being recorded;
// qv_PhysRows_PostSolve uses the answer to decide whether to offer further rows of the same pair.
int qv_PhysPair_Add(qvPhysWorkspace& ws, qvPhysicsObject* A, qvPhysicsObject* B, const qvPhysConstraintRow& row, float l)
{
    const int sA = qv_PhysRows_SurfaceOf(row.formA, A);
    const int sB = B ? qv_PhysRows_SurfaceOf(row.formB, B) : WorldSurface(row);
    const float k = qv_PhysMaterial_PairRestitution(sA, sB);
    if ((A->flags & QV_PHYS_FORCED_REST) || !(k > 0) || (B && (B->flags & QV_PHYS_FORCED_REST))) return 0;
    qvPhysicsObject* O = A;
    bool swapped = false;
    if (B) {
        // Equal inverse masses: the lower creation number owns the record, whatever the addresses.
        if (B->inverseMass > A->inverseMass || (B->inverseMass == A->inverseMass && B->creation < A->creation)) O = B;
        swapped = B->inverseMass > A->inverseMass;
    }
    qvPhysPairStats* recs = Records(O);
    if (!recs) return 0;
    ws.pairsAdded = true;
    qvPhysPairStats* rec = nullptr;
    for (int i = 0; i < O->pairCount && !rec; ++i)
        if (recs[i].bodyA == A && recs[i].bodyB == B) rec = &recs[i];
    if (!rec) {
        // The table is full: this pair gets no bounce, but the answer stays 1.
        if (O->pairCount >= QV_PHYS_PAIR_RECORDS) return 1;
        rec = &recs[O->pairCount++];
        *rec = qvPhysPairStats{};
        rec->ownerA = A->owner;
        rec->ownerB = B ? B->owner : nullptr;
        rec->bodyA = A;
        rec->bodyB = B;
        rec->restitution = k;
        rec->surfaceA = swapped ? sB : sA;
        rec->surfaceB = swapped ? sA : sB;
        // The threshold is the impulse of an impact at twice the tick's applied change (what a
        // resting body's support takes each tick) plus 0.1: the reduced mass times that speed.
        const float ia = A->inverseMass, ib = B ? B->inverseMass : 0;
        // The reduced mass of the pair. Inverse masses of 1 and 0.5 give 1 / 1.5 = 0.667; against
        // the world the second is zero and the body's own mass remains.
        const float f = ia + ib > 0 ? 1 / (ia + ib) : 0;
        const qvV3 applied = Sub(A->appliedVelocity, B ? B->appliedVelocity : qvV3{});
        rec->threshold = f * (2 * std::sqrt(Len2(applied)) + 0.1f);
    }
    rec->impulse = Add(rec->impulse, Mul(WorldDir(A->start, row.normalA), l));
    rec->angularA = Add(rec->angularA, Mul(row.angularA, l));
    // The push on B is opposite to the one on A, hence the negative sign. The linear part is
    // stored once, as seen from A, and is negated when it is applied.
    if (B) rec->angularB = Add(rec->angularB, Mul(row.angularB, -l));
    return 1;
}

// A record's impulse is the normal impulse its contacts took in this frame. The pair bounces in
// the same frame, once the solve has brought its sides together: the speed the contacts removed
// plus the approach still left (a contact found ahead of an impact lets its sides close the gap
// in the tick and stops them next tick) is the impact speed, and the pair leaves at restitution
// times it, equal and opposite for the two sides, with the part of the tick it would have spent
// flying back since the touch. A pair whose contacts only held it against the tick's applied
// change (a body resting on what holds it) is below the record's threshold and does not bounce.
void qv_PhysPair_Update(qvPhysicsObject* body)
{
    if (!body->pairs) return;
    int kept = 0;
    for (int i = 0; i < body->pairCount; ++i) {
        qvPhysPairStats r = body->pairs[i];
        qvPhysicsObject* A = r.bodyA;
        qvPhysicsObject* B = r.bodyB;
        if (!A) continue;
        // A body whose spin was limited in this tick takes no spin from the bounce, which could
        // lift it over the limit again.
        if (A->contactFlags & QV_CONTACT_FLAG_SPIN) r.angularA = {};
        if (B && (B->contactFlags & QV_CONTACT_FLAG_SPIN)) r.angularB = {};
        const float m = std::sqrt(Len2(r.impulse));
        const float ia = A->inverseMass, ib = B ? B->inverseMass : 0;
        if (!(m > 0) || !(ia + ib > 0)) continue;
        const float meff = 1 / (ia + ib);
        const qvV3 n = Mul(r.impulse, 1 / m);
        // n is the direction in which A is pushed, so a negative relative speed along it means the
        // sides are still closing. Sides already parting count as zero.
        const float approach = std::fmax(0.0f, -Dot(n, Sub(A->velocity, B ? B->velocity : qvV3{})));
        const float removed = m / meff;
        const float impact = removed + approach;
        if (!(impact * meff > r.threshold)) continue;
        qv_PhysTree_MarkDirty(A);
        if (B) qv_PhysTree_MarkDirty(B);
        float k = r.restitution;
        // Stops the remaining approach and adds the rebound. For mass 2 against the world with k =
        // 0.5, m = 6 and approach 1: removed is 3, impact 4 and jn = 0.5 * 6 + 1.5 * 2 * 1 = 6.
        // The speed changes by 3, from -1 to 2, which is half the impact speed.
        float jn = k * m + (1 + k) * meff * approach;
        const float cap = 100 * (B ? std::fmin(A->mass, B->mass) : A->mass);
        if (jn > cap) jn = cap;
        const qvV3 j = Mul(n, jn);
        // The touch came after this share of the tick; the rest of it is flown back.
        const float flown = QV_PHYS_STEP * (1 - approach / impact);
        // The angular sums belong to the impulse m, so they are scaled to the bounce impulse jn,
        // and the turn stays in proportion to the push.
        const float spin = jn / m;
        auto push = [&](qvPhysicsObject* o, const qvV3& impulse, const qvV3& angular) {
            const qvV3 dv = Mul(impulse, o->inverseMass);
            o->velocity = Add(o->velocity, dv);
            qv_PhysBody_RefreshLocalVelocity(*o);
            const qvV3 dw = Mul(angular, spin);
            o->angularVelocity = Add(o->angularVelocity, dw);
            // A free body only: a jointed part's placement is its tree's.
            if (o->sceneMatrix && o->state != 2 && !o->parent && !o->firstChild && !o->jointToWorld)
                Scene(o).P = Add(Scene(o).P, Mul(o->velocity, flown));
            if (o->flags & QV_PHYS_ROOT_OPTION) qv_PhysTree_PushWelded(o, o, dv, WorldDir(o->start, dw));
            o->resting = 0;
        };
        push(A, j, r.angularA);
        if (B) push(B, Neg(j), r.angularB);
        // The record survives with its sums cleared. Without new impulses the next update drops
        // it, because m is then zero.
        r.impulse = r.impulsePrev = r.angularA = r.angularAPrev = r.angularB = r.angularBPrev = {};
        body->pairs[kept++] = r;
    }
    body->pairCount = kept;
}

// Works through a chain of roots or, for a part with a parent, its siblings, and descends into
// children. For roots, pairsAdded works as a shortcut that skips the walk when no records exist;
// afterwards it says whether some are left.
void qv_PhysPair_UpdateChain(qvPhysWorkspace& ws, qvPhysicsObject* body)
{
    if (!ws.pairsAdded && (!body || !body->parent)) return;
    ws.pairsAdded = false;
    for (qvPhysicsObject* o = body; o; o = o->parent ? o->nextSibling : o->next) {
        qv_PhysPair_Update(o);
        if (o->pairCount) ws.pairsAdded = true;
        if (o->firstChild) {
            // The nested call resets the flag, so what has been found so far is saved and combined
            // with its result.
            const bool keep = ws.pairsAdded;
            ws.pairsAdded = true;
            qv_PhysPair_UpdateChain(ws, o->firstChild);
            ws.pairsAdded = ws.pairsAdded || keep;
        }
    }
}

// Applies the solved free rows, logs the loaded contacts for friction and offers them to the
// bounce records. Rows that took nothing, or were inactive before, are marked inactive and not
// applied. It must run once for each solve, as every call applies the impulses again.
int qv_PhysRows_PostSolve(qvPhysWorkspace& ws, qvPhysConstraintRow* rows, const float* values, int count)
{
    int previous = -1;
    for (int i = 0; i < count; ++i) {
        qvPhysConstraintRow& r = rows[i];
        const float l = values[i];
        if (l == 0 || Inactive(r)) {
            // An unloaded world contact still tells the friction the face it belongs to rests
            // on an area (the solve may carry a flat face on two diagonal corners).
            if (l == 0 && !Inactive(r) && !r.bodyB && !(r.kind & QV_ROW_ANGULAR_BIT) && r.kind != QV_ROW_TARGET &&
                ws.logCount < QV_PHYS_LOG_CAPACITY) {
                qvPhysConstraintRow& e = ws.log[ws.logCount++];
                e = r;
                e.fraction = 0;
            }
            r.kind |= QV_ROW_INACTIVE_BIT;
            continue;
        }
        qv_PhysRows_ApplyOne(ws.step, r, l);
        if ((r.kind & QV_ROW_ANGULAR_BIT) || r.kind == QV_ROW_TARGET) continue;
        if (ws.logCount < QV_PHYS_LOG_CAPACITY) {
            qvPhysConstraintRow& e = ws.log[ws.logCount++];
            e = r;
            // In the log, fraction no longer holds the time of contact but the normal impulse,
            // which the friction code multiplies by the friction coefficient.
            e.fraction = l;
        }
        // Once a pair has answered 0, its following rows are not offered again. previous is
        // negative until the first offer, which also keeps rows[i - 1] from being read for the
        // first row.
        const bool offer = previous < 0 || previous == 1 || rows[i - 1].bodyA != r.bodyA || rows[i - 1].bodyB != r.bodyB;
        if (offer) previous = qv_PhysPair_Add(ws, r.bodyA, r.bodyB, r, l);
    }
    return 0;
}

void qv_PhysBody_ClampSpin(qvPhysicsObject& o)
{
    // b is the square of 0.04 times the spin, and 2.4649 is 1.57 squared, about a quarter turn. A
    // spin of 50 gives b = 4 and the factor 1.57 / 4 = 0.3925, leaving 19.6. The spin falls to
    // half the limit and not to the limit itself, so it does not trip again at once.
    const float b = Len2(o.angularVelocity) * 0.0016f;
    if (b > 2.4649f) o.angularVelocity = Mul(o.angularVelocity, 1 / (2 * std::sqrt(b) / 1.57f));
}

namespace {

// Applies sliding friction between two bodies for one logged contact: an impulse against the
// tangential slip, as large as needed to stop it but no larger than friction allows. Body-frame
// and world velocities are changed together so that they stay in agreement.
void PairFriction(qvPhysConstraintRow& e)
{
    qvPhysicsObject& A = *e.bodyA;
    qvPhysicsObject& B = *e.bodyB;
    // Friction is read and applied in the frames the contact's points, normals and the solve's
    // velocities were taken in (the start of the tick): the trial placement has already turned a
    // rolling body, and its lever arms read there belong to other points of it.
    const qvM34& nextA = A.start;
    const qvM34& nextB = B.start;
    const qvV3 vA = Add(A.localVelocity, Cross(A.angularVelocity, e.pointA));
    const qvV3 vB = Add(B.localVelocity, Cross(B.angularVelocity, e.pointB));
    const qvV3 v = Sub(vA, LocalDir(nextA, WorldDir(nextB, vB)));
    const qvV3 n = LocalDir(nextA, WorldDir(A.start, e.normalA));
    const qvV3 vt = Sub(v, Mul(n, Dot(v, n)));
    const float speed = std::sqrt(Len2(vt));
    // Below this speed there is no reliable direction to push against, and the division by speed
    // would amplify noise.
    if (speed < 0.001f) return;
    const float mu = qv_PhysMaterial_PairSlidingFriction(qv_PhysRows_SurfaceOf(e.formA, &A), qv_PhysRows_SurfaceOf(e.formB, &B));
    const float limit = mu * e.fraction;
    const qvV3 d = Mul(vt, -1 / speed);
    const qvV3 dB = LocalDir(nextB, WorldDir(nextA, d));
    qvV3 aA = MulComp(A.inverseInertia, Cross(e.pointA, d));
    qvV3 aB = MulComp(B.inverseInertia, Cross(e.pointB, dB));
    float imA = A.inverseMass, imB = B.inverseMass;
    // When exactly one of the two yields, the other is treated as unaffected for this contact, so
    // the yielding body takes the whole friction impulse. With both or neither set, the masses
    // decide.
    if ((A.yields ^ B.yields) & QV_PHYS_YIELDS) {
        if (A.yields & QV_PHYS_YIELDS) imB = 0, aB = {};
        else imA = 0, aA = {};
    }
    // The slip speed that an impulse of 1 along d takes away, from the linear and angular response
    // of both bodies.
    const float K = imA + imB + Dot(d, Cross(aA, e.pointA)) + Dot(dB, Cross(aB, e.pointB));
    if (!(std::fabs(K) > 0.0001f)) return;
    // With a slip of 0.6 and K = 2, an impulse of 0.3 would stop the sliding; a limit of 0.2 cuts
    // it, and the bodies go on slipping.
    const float J = std::fmin(speed / K, limit);
    A.angularVelocity = Add(A.angularVelocity, Mul(aA, J));
    A.localVelocity = Add(A.localVelocity, Mul(d, J * imA));
    A.velocity = Add(A.velocity, WorldDir(nextA, Mul(d, J * imA)));
    B.angularVelocity = Sub(B.angularVelocity, Mul(aB, J));
    B.localVelocity = Sub(B.localVelocity, Mul(dB, J * imB));
    B.velocity = Sub(B.velocity, WorldDir(nextB, Mul(dB, J * imB)));
    const qvV3 pA = Add(A.centreOfMass, e.pointA), pB = Add(B.centreOfMass, e.pointB);
    if (A.collisionCallback) A.collisionCallback(A.owner, B.owner, nullptr, J, speed, e.fraction, &d, &pA, &pB);
    // When both bodies share the same call-back function, it is called once, from A's side.
    if (B.collisionCallback && B.collisionCallback != A.collisionCallback)
        B.collisionCallback(B.owner, A.owner, nullptr, J, speed, e.fraction, &dB, &pB, &pA);
    qv_PhysBody_ClampSpin(A);
    qv_PhysBody_ClampSpin(B);
}

// Friction of one body against the world or a one-sided partner; real pairs go to PairFriction.
// patch says that the entry stands for a whole face resting on an area, which changes how the
// friction may turn the body.
void FrictionOne(qvPhysConstraintRow& e, bool patch = false)
{
    if (e.bodyB && e.kind != QV_ROW_ONE_SIDED) {
        PairFriction(e);
        return;
    }
    qvPhysicsObject& A = *e.bodyA;
    const qvM34& next = A.start; // the frame of the contact and the solve, as for a pair
    const qvV3 r = e.kind == QV_CONTACT_WORLD_POINT ? Mul(e.pointA, 0.995f) : e.pointA;
    qvV3 v = Add(A.localVelocity, Cross(A.angularVelocity, r));
    const qvV3 n = LocalDir(next, WorldDir(A.start, e.normalA));
    qvV3 vt = Sub(v, Mul(n, Dot(v, n)));
    float speed = std::sqrt(Len2(vt));
    if (speed < 0.001f) return;
    const int sA = qv_PhysRows_SurfaceOf(e.formA, &A), sW = WorldSurface(e);
    float rough[3] = {};
    qv_PhysMaterial_PairRoughness(sA, sW, rough);
    const float M = rough[0], W = rough[1];
    if (M != 0) {
        uint32_t bz, bx;
        std::memcpy(&bz, &Scene(&A).P.z, 4);
        std::memcpy(&bx, &Scene(&A).P.x, 4);
        // A number from 0 to 65535 made from the bits of the position. It scatters the kicks along
        // the path like chance, yet the same position yields the same number, so a run can be
        // repeated.
        const uint32_t h = ((bz << 8) ^ bx) & 0xFFFF;
        if (float(h) * W < speed * QV_PHYS_STEP * 65535 && M / QV_PHYS_STEP < speed) {
            const float J = (M / QV_PHYS_STEP) / (Dot(e.normalA, Cross(e.angularA, e.pointA)) + A.inverseMass);
            // The roughness kick is a normal impulse too, so it also raises the friction limit
            // computed from fraction below.
            e.fraction += J;
            A.localVelocity = Add(A.localVelocity, Mul(e.normalA, A.inverseMass * J));
            A.angularVelocity = Add(A.angularVelocity, Mul(e.angularA, J));
        }
    }
    const float mu = A.restingAtStart ? qv_PhysMaterial_PairStaticFriction(sA, sW) : qv_PhysMaterial_PairSlidingFriction(sA, sW);
    const float limit = mu * e.fraction;
    qvV3 d = Mul(vt, -1 / speed);
    qvV3 a = MulComp(A.inverseInertia, Cross(e.pointA, d));
    // A face resting on an area carries the tipping part of the friction through its normal
    // loads; only the turn about the normal is left.
    if (patch) a = Mul(e.normalA, Dot(a, e.normalA));
    // Held at rest: a face on an area stops its creep whole. A body touching at one point (a ball)
    // cannot be held so: friction there always turns it, and it rolls.
    if (patch && std::fabs(Dot(e.normalA, A.angularVelocity)) < 0.1f && Dot(A.angularVelocity, a) < 0 &&
        Len2(A.velocity) < 0.390625f && Len2(A.angularVelocity) < 0.01f) {
        // The spin about the normal is removed directly and the remaining velocity treated as pure
        // sliding with no lever, so one impulse can stop the creep completely.
        A.angularVelocity = Sub(A.angularVelocity, Mul(e.normalA, Dot(A.angularVelocity, e.normalA)));
        vt = A.localVelocity;
        a = {};
        speed = std::sqrt(Len2(vt));
        if (speed < 0.001f) return;
        d = Mul(vt, -1 / speed);
    }
    const float K = Dot(d, Cross(a, e.pointA)) + A.inverseMass;
    if (!(K > 0)) return;
    float J = speed / K;
    if (std::fabs(J) < 0.0001f) return;
    // Within the limit the contact holds and is counted; beyond it the impulse is cut and the body
    // is marked as slipping. RestTest reads that mark and does not let a slipping body rest by the
    // support test.
    if (J <= limit) {
        ++A.frictionLog;
    } else {
        J = limit;
        A.frictionSlipped = 1;
    }
    A.angularVelocity = Add(A.angularVelocity, Mul(a, J));
    A.localVelocity = Add(A.localVelocity, Mul(d, A.inverseMass * J));
    A.velocity = Add(A.velocity, WorldDir(next, Mul(d, A.inverseMass * J)));
    qv_PhysBody_ClampSpin(A);
    if (A.collisionCallback) {
        const qvV3 point = Add(A.centreOfMass, e.pointA);
        A.collisionCallback(A.owner, nullptr, qv_PhysRows_CachedFace(e), J, speed, e.fraction, &d, &point, nullptr);
    }
}

// Contacts belong together when body, kind, form and surface agree and the normals differ by less
// than about 18 degrees, whose cosine is 0.95.
bool SamePatch(const qvPhysConstraintRow& a, const qvPhysConstraintRow& b)
{
    return !b.bodyB && b.bodyA == a.bodyA && b.kind == a.kind && b.formA == a.formA && WorldSurface(b) == WorldSurface(a) &&
           Dot(b.normalA, a.normalA) > 0.95f;
}

// Folds the later world contacts of entry's body that press on the same surface the same way into
// entry: their normal impulses add up, the point is their impulse-weighted centre. Applied corner
// by corner, the first corner takes the whole sliding speed through its lever and sets the body
// tumbling, and the corners the normal solve left unloaded (it may carry a flat face on two
// diagonal corners) hold nothing. Returns true when the folded points span an area.
bool FoldPatch(qvPhysWorkspace& ws, int first, bool* folded)
{
    qvPhysConstraintRow& e = ws.log[first];
    // The points are weighted by their impulses: one at x = 0 with impulse 1 and one at x = 1 with
    // impulse 3 sum to 4 and meet at x = 0.75. Unloaded points add no weight but still count
    // towards the area below.
    qvV3 sum = Mul(e.pointA, e.fraction);
    float total = e.fraction;
    qvV3 p[3] = {e.pointA};
    int distinct = 1;
    bool area = false;
    for (int j = first + 1; j < ws.logCount; ++j) {
        const qvPhysConstraintRow& o = ws.log[j];
        if (folded[j] || !SamePatch(e, o)) continue;
        folded[j] = true;
        sum = Add(sum, Mul(o.pointA, o.fraction));
        total += o.fraction;
        if (area) continue;
        // Collects evidence for an area: a second point must lie more than 0.001 from the first,
        // and a third must stand off the line through them. Points in a row, as along an edge, do
        // not make an area.
        if (distinct == 1 && Len2(Sub(o.pointA, p[0])) > 1e-6f) p[distinct++] = o.pointA;
        else if (distinct == 2 && Len2(Cross(Sub(p[1], p[0]), Sub(o.pointA, p[0]))) > 1e-8f) area = true;
    }
    if (total > 0 && total != e.fraction) {
        e.pointA = Mul(sum, 1 / total);
        e.fraction = total;
        qvV3 linear;
        // The lever arm has changed, so the stored angular response to a push along the normal has
        // to be computed again for the new point.
        qv_PhysRows_LinearResponse(e.normalA, e.pointA, *e.bodyA, linear, e.angularA);
    }
    return area;
}

} // namespace

// Applies friction for every contact the frame has logged, after the islands are solved, so that
// the normal impulses are final. World contacts of one face are folded into their first entry and
// the folded ones skipped. The log is emptied at the end, and the number of entries it held is
// returned.
int qv_PhysLog_ApplyFriction(qvPhysWorkspace& ws)
{
    const int n = ws.logCount;
    bool folded[QV_PHYS_LOG_CAPACITY] = {};
    for (int i = 0; i < n; ++i) {
        if (folded[i]) continue;
        qvPhysConstraintRow& e = ws.log[i];
        const bool world = !e.bodyB;
        const bool patch = world && FoldPatch(ws, i, folded);
        if (world && !(e.fraction > 0)) continue; // nothing loaded it
        FrictionOne(e, patch);
    }
    ws.logCount = 0;
    return n;
}

// ---- The frame ----------------------------------------------------------------------------------

namespace {

// Brings fast spins down tree by tree before islands exist, in up to five passes each. Loaded rows
// are carried with a target of zero, so a spin already reduced does not come back while others are
// treated. A pass that finds no new excess ends the loop.
void SpinPrePass(qvPhysWorkspace& ws, qvPhysicsObject* head)
{
    float targets[QV_PHYS_ROW_BUFFER];
    for (qvPhysicsObject* root = head; root; root = root->next) {
        if (root->resting) continue;
        int carried = 0;
        for (int pass = 0; pass < 5; ++pass) {
            qvPhysConstraintRow* rows = ws.rows[0];
            const int count = qv_Phys_SpinRows(ws, root, rows, carried, targets);
            if (count == carried) break;
            int blocks = 0;
            const int joints = GatherTreeRows(ws, root, blocks);
            const int freeRows = count < QV_PHYS_MAX_SOLVE_ROWS - joints ? count : QV_PHYS_MAX_SOLVE_ROWS - joints;
            for (int i = 0; i < freeRows; ++i) ws.solve[joints + i] = rows[i];
            // The tree has just been integrated, which may have changed its spins; the row
            // velocities must be read from the spins at the start of the tick.
            RestoreSpins(root);
            qv_PhysRows_Velocities(ws.targets, ws.solve, joints);
            for (int i = 0; i < joints; ++i)
                if (std::fabs(ws.targets[i]) < 0.00025f) ws.targets[i] = 0;
            for (int i = 0; i < freeRows; ++i) ws.targets[joints + i] = targets[i];
            qv_PhysRows_BuildMatrix(ws.solve, ws.matrix, joints + freeRows, 0);
            if (qv_Phys_SolveRows(ws, joints, freeRows, blocks) != 0) ++ws.island.failures;
            bool gaveWay = false;
            if (ws.step.weakLimits)
                gaveWay = qv_PhysForce_CheckWeakLimits(ws.step, ws.impulses, ws.solve + joints, freeRows, joints) != 0;
            for (int i = 0; i < joints;) i += qv_PhysRows_ApplyGroup(ws.step, ws.solve + i, ws.impulses + i);
            for (int i = 0; i < freeRows; ++i) {
                ws.solve[joints + i].depth = ws.impulses[joints + i];
                if (ws.impulses[joints + i] != 0) qv_PhysRows_ApplyOne(ws.step, ws.solve[joints + i], ws.impulses[joints + i]);
            }
            IntegrateIsland(ws, root);
            carried = 0;
            if (!gaveWay)
                for (int i = 0; i < freeRows; ++i)
                    if (ws.impulses[joints + i] > 0) {
                        rows[carried] = ws.solve[joints + i];
                        targets[carried++] = 0;
                    }
        }
    }
}

// Solves the island that starts from one root, pass after pass, until a pass returns 0 or the pass
// limit is reached. The island may grow on the way. Its state starts from this tree's own flags;
// trees joining later add theirs in qv_Phys_IslandsMerge.
void SolveIslandOf(qvPhysWorkspace& ws, qvPhysicsObject** head, qvPhysicsObject* o)
{
    // A jointed tree gets its number before the first pass, since it needs no contact to count as
    // an island.
    if (o->firstChild && o->firstChild->jointToParent && !o->island) qv_Phys_IslandRenumber(o, uint8_t(ws.islandCounter++));
    ws.island = qvPhysIslandState{};
    ws.island.rootOption = (o->flags & QV_PHYS_ROOT_OPTION) != 0;
    ws.island.contactCallback = o->contactCallback != nullptr;
    ws.island.breakable = o->breakable != nullptr;
    ws.currentRoot = o;
    ++ws.stats.islands;
    int current = 0, result = 0, pass = 0;
    for (; pass < QV_PHYS_MAX_PASSES; ++pass) {
        result = qv_Phys_SolveIsland(ws, head, o, ws.rows[current], ws.rows[1 - current], result);
        // The counter rises with each pass because the body stamps are compared with it to tell
        // which bodies have been touched since they were last collected.
        ++ws.step.counter;
        ++ws.stats.passes;
        if (result == 0) break;
        // The rows just written become the previous ones of the next pass, and the other buffer is
        // filled anew.
        current = 1 - current;
    }
    if (pass == QV_PHYS_MAX_PASSES) qv_Phys_GiveUp(ws, head, o, ws.rows[current]);
    ws.currentRoot = nullptr;
}

void TakeOffPending(qvPhysWorkspace& ws, qvPhysicsObject* o)
{
    // Walks the links themselves and not the bodies, so the first entry needs no special case. A
    // body that is not on the chain leaves it unchanged.
    for (qvPhysicsObject** link = &ws.pending; *link; link = &(*link)->pendingLink) {
        if (*link == o) {
            *link = o->pendingLink;
            o->pendingLink = nullptr;
            o->queued = 0;
            return;
        }
    }
}

// Installs the caller's error hook for the duration of a frame and puts the old one back on each
// way out of the scope.
struct ErrorHookScope {
    qvPhysErrorHookEntry old;
    explicit ErrorHookScope(const qvPhysHooks* hooks) : old(qv_Phys_SwapErrorHook({hooks ? hooks->error : nullptr, hooks ? hooks->user : nullptr})) {}
    ~ErrorHookScope() { qv_Phys_SwapErrorHook(old); }
};

} // namespace

// Advances the world by one tick. It does nothing for an empty list or when the first body has no
// workspace. That body's workspace serves the whole list, and Prepare binds every other body to
// it. The order of the phases matters, as later ones read what earlier ones leave in the bodies.
void qv_Phys_Frame(qvPhysicsObject** head, const qvPhysHooks* hooks)
{
    if (!head || !*head || !(*head)->workspace) return;
    qvPhysWorkspace& ws = *(*head)->workspace;
    ErrorHookScope scope(hooks);
    ws.stats = qvPhysFrameStats{};
    // 2: frame state.
    ws.hooks = hooks;
    // The reaches must be zero before Prepare computes the boxes, which then widen them for the
    // candidate search.
    ws.rightReach = ws.leftReach = 0;
    ws.context.margin = QV_PHYS_MARGIN;
    ws.inFrame = true;
    // Island numbers begin at 1, because 0 means that a body is in no island.
    ws.islandCounter = 1;
    ws.step.counter = 0;
    ws.step.boost = 0;
    ws.step.arena = &ws.arena;
    ws.pending = nullptr;
    ws.invalidLogged = ws.invalidLogged > 0 ? 1 : 0;
    // Marks the place to which the arena is rewound at the end; constraint sets and rows taken in
    // between live for this frame.
    qv_PhysArena_Mark(ws.arena);
    // 3-4.
    for (qvPhysicsObject* o = *head; o; o = o->next) Prepare(ws, o, true);
    // The candidate walks stop at the first body out of reach, which is correct only with the list
    // sorted by start x.
    qv_Phys_SortList(head);
    // 5-6.
    SpinPrePass(ws, *head);
    // Bodies queued during preparation are still ahead of the walk below, so the queue starts
    // empty and just the ones woken from here on are chained.
    ws.pending = nullptr;
    for (qvPhysicsObject* o = *head; o; o = o->next) o->queued = 0;
    ws.step.counter = 1;
    // 7: islands, in list order, then whatever woke behind the walk.
    for (qvPhysicsObject* o = *head; o; o = o->next) {
        // The walk has reached this body itself. Left on the chain, it would be offered a second
        // time afterwards.
        if (o->queued == 1) TakeOffPending(ws, o);
        if (!o->resting && !o->island) SolveIslandOf(ws, head, o);
    }
    // Solving one of these may wake more bodies, which are added at the front, so the loop runs
    // until the chain is empty.
    while (qvPhysicsObject* o = ws.pending) {
        ws.pending = o->pendingLink;
        o->pendingLink = nullptr;
        o->queued = 0;
        if (!o->resting && !o->island) SolveIslandOf(ws, head, o);
    }
    // Bounces, in the frame of their impact (once the solve has brought the sides together).
    ws.pairsAdded = true;
    qv_PhysPair_UpdateChain(ws, *head);
    // 8-10.
    qv_PhysLog_ApplyFriction(ws);
    // Friction reads contacts in the start placement, and this step overwrites it with the final
    // one, so it has to come after. It also drops the pointers into the arena before the rewind
    // below.
    qv_Phys_RestEvaluate(ws, *head);
    qv_Phys_IslandSleep(ws, *head);
    // 11-12.
    qv_PhysArena_Rewind(ws.arena);
    ws.inFrame = false;
    // The hooks belong to the caller and are valid for this call; outside a frame the workspace
    // holds none.
    ws.hooks = nullptr;
    ++ws.tick;
}
