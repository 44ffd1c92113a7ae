/*
 * Turns joints into constraint rows, merges them with other rows, and produces the matrix and
 * targets for a solver whose impulses are then applied to the bodies. Bodies must first be given
 * their effective body, because the tree walk that writes the rows reads it and creates the
 * records of the marked tree edges. Building the matrix also stores in each row the spin changes
 * and edge reactions that the apply functions use later. Throughout, a positive impulse acts along
 * the normal on body A and against it on body B, each in its own frame.
 */
#include "engine/physics/PhysRows.h"

#include "engine/maths/VectorValues.h"
#include "engine/system/Console.h"

#include <cfloat>
#include <cmath>
#include <cstring>

using namespace qvVec;

namespace {

// A marker in a body's joint-solve link: a record is to be made for it.
qvPhysJointSolveRecord* const kEdgeMarker = reinterpret_cast<qvPhysJointSolveRecord*>(uintptr_t(1));

const qvV3 kUnit[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

bool IsAngular(int32_t kind) { return (kind & QV_ROW_ANGULAR_BIT) != 0; }

int32_t LinearKind(const qvPhysicsJoint& j)
{
    // A limit of zero, or one that has already given way, yields the plain kind. The merge
    // functions look for opposing rows among the plain kinds alone, so weak rows are not dropped
    // there.
    const qvPhysWeakness* w = j.weakness;
    return w && w->linearLimit != 0 && !w->linearGivenWay ? QV_ROW_LINEAR_WEAK : QV_ROW_LINEAR;
}

int32_t AngularKind(const qvPhysicsJoint& j)
{
    const qvPhysWeakness* w = j.weakness;
    return w && w->angularLimit != 0 && !w->angularGivenWay ? QV_ROW_ANGULAR_WEAK : QV_ROW_ANGULAR;
}

qvV3 MulComp(const qvV3& a, const qvV3& b) { return qvV3{a.x * b.x, a.y * b.y, a.z * b.z}; }

qvPhysConstraintRow& Fresh(qvPhysConstraintRow* rows, int i)
{
    // Clears what an earlier use of the buffer left behind. Rows of world joints depend on this,
    // since they do not write bodyB.
    rows[i] = qvPhysConstraintRow{};
    return rows[i];
}

// B's frame to A's frame.
qvV3 BToA(const qvPhysicsObject* a, const qvPhysicsObject* b, const qvV3& v) { return LocalDir(a->start, WorldDir(b->start, v)); }

// The marker is not an address that can be followed: until the record has been created, a marked
// body counts as having no edge.
bool HasEdge(const qvPhysicsObject* b) { return b && b->jointSolve && b->jointSolve != kEdgeMarker; }

// The edge's geometry, each quantity in the frame of the body it is used with. The arms rG and rP
// run from the centre of mass to the anchor. The direction e and the axes ap are in P's frame, and
// d and a are the same directions in G's frame. An edge holds three things: relative motion along
// e and relative spin about the two axes.
struct Edge {
    qvPhysicsObject* G = nullptr; // the child
    qvPhysicsObject* P = nullptr;
    qvV3 rG, rP, d, e, a[2], ap[2];
};

bool EdgeOf(qvPhysicsObject* body, Edge& out)
{
    if (!HasEdge(body)) return false;
    qvPhysicsObject* other = body->jointSolve->other;
    // Works from either end: if the record points at the body's own effective body, the body is
    // the child, otherwise the other end is.
    qvPhysicsObject* G = other == body->effective ? body : other;
    if (!G || !G->jointToParent || !G->effective) return false;
    const qvPhysicsJoint& j = *G->jointToParent;
    out.G = G;
    out.P = G->effective;
    out.rG = Sub(j.childAnchor, G->centreOfMass);
    out.rP = Sub(j.parentAnchor, out.P->centreOfMass);
    // The direction the joint's linear rows leave open: they hold axis1 and axis2, and the edge
    // holds the perpendicular.
    out.e = Unit(Cross(j.axis1, j.axis2));
    out.d = BToA(G, out.P, out.e);
    out.ap[0] = j.angularAxis1;
    out.ap[1] = j.angularAxis2;
    for (int k = 0; k < 2; ++k) out.a[k] = BToA(G, out.P, out.ap[k]);
    return true;
}

qvV3 Inv(const qvPhysicsObject* o, const qvV3& v) { return MulComp(o->inverseInertia, v); }

} // namespace

// ---- Rows of joints and trees -------------------------------------------------------------------

int qv_PhysRows_CountForKind(uint16_t code)
{
    // The low byte counts locked linear axes and the high byte angular ones: 0x0203 gives 3 + 2 =
    // 5 rows. A value above 3 adds none, so 0x0402 gives 2.
    const int linear = code & 0xFF, angular = code >> 8;
    return (linear <= 3 ? linear : 0) + (angular <= 3 ? angular : 0);
}

// Returns the number of rows the joints of this subtree will need. The root is passed a null
// effective body and becomes its own. The link is cleared before the children are visited, because
// a child with an edge joint marks its parent's link as well as its own.
int qv_PhysRows_AssignEffectiveBodies(qvPhysStep& step, qvPhysicsObject* body, qvPhysicsObject* effective)
{
    if (!body) return 0;
    body->effective = effective ? effective : body;
    body->jointSolve = nullptr;
    int rows = 0;
    if (body->jointToParent && body->parent && effective && !(body->flags & QV_PHYS_WELDED)) {
        qvPhysicsJoint& j = *body->jointToParent;
        if (j.kind == QV_JOINT_HINGE_EDGE) {
            // Every body belongs to at most one tree edge: under an ancestor that already has one
            // the joint is solved by rows, and stays so.
            if (effective->jointSolve) j.kind = QV_JOINT_HINGE;
            else body->jointSolve = effective->jointSolve = kEdgeMarker;
        }
        rows += qv_PhysRows_CountForKind(j.kind);
    }
    if (body->secondJoint) rows += qv_PhysRows_CountForKind(body->secondJoint->kind);
    if (body->jointToWorld) {
        uint16_t code = body->jointToWorld->kind;
        // World joints write no angular rows for infinite inertia and no linear rows for infinite
        // mass, so neither may be counted here.
        if (body->flags & QV_PHYS_INFINITE_INERTIA) code &= 0x00FF;
        if (body->flags & QV_PHYS_INFINITE_MASS) code &= 0xFF00;
        rows += qv_PhysRows_CountForKind(code);
    }
    // Children of a welded body attach to the body it is welded to, so a chain of welds shares one
    // effective body.
    qvPhysicsObject* next = (body->flags & QV_PHYS_WELDED) ? body->effective : body;
    for (qvPhysicsObject* c = body->firstChild; c; c = c->nextSibling) rows += qv_PhysRows_AssignEffectiveBodies(step, c, next);
    (void)step;
    return rows;
}

// Writes the linear rows first and then the angular ones, with axes given in B's frame. The first
// row of a group holds the number of rows that follow it. Kind 0x0203 gives five rows: a leader at
// 0 with two followers and a leader at 3 with one.
int qv_PhysRows_FromJoint(const qvPhysicsJoint& joint, qvPhysicsObject* a, qvPhysicsObject* b, qvPhysConstraintRow* rows)
{
    int n = 0;
    const int linear = joint.kind & 0xFF, angular = joint.kind >> 8;
    const bool direct = b == a->parent || b == a->effective;
    auto linearRow = [&](const qvV3& axis, int followers) {
        qvPhysConstraintRow& r = Fresh(rows, n++);
        r.bodyA = a;
        r.bodyB = b;
        r.kind = LinearKind(joint);
        r.groupFollowers = followers;
        r.pointA = Sub(joint.childAnchor, a->centreOfMass);
        // With all three axes locked the anchors belong together, and the parent's own anchor is
        // used. Otherwise the bodies may have slid along a free axis, so B's arm is measured to
        // where the child's anchor is now.
        if (direct && linear == 3) r.pointB = Sub(joint.parentAnchor, b->centreOfMass);
        else r.pointB = Sub(LocalPoint(b->start, WorldPoint(a->start, joint.childAnchor)), b->centreOfMass);
        r.normalB = axis;
        r.normalA = BToA(a, b, axis);
    };
    if (linear == 1) {
        linearRow(joint.axis1, 0);
    } else if (linear == 2) {
        linearRow(joint.axis2, 1);
        linearRow(joint.axis1, 0);
    } else if (linear == 3) {
        for (int k = 0; k < 3; ++k) linearRow(kUnit[k], k == 0 ? 2 : 0);
    }
    auto angularRow = [&](const qvV3& axis, int followers) {
        qvPhysConstraintRow& r = Fresh(rows, n++);
        r.bodyA = a;
        r.bodyB = b;
        r.kind = AngularKind(joint);
        r.groupFollowers = followers;
        r.normalB = axis;
        r.normalA = BToA(a, b, axis);
    };
    if (angular == 1) {
        angularRow(joint.angularAxis1, 0);
    } else if (angular == 2) {
        angularRow(joint.angularAxis2, 1);
        angularRow(joint.angularAxis1, 0);
    } else if (angular == 3) {
        for (int k = 0; k < 3; ++k) angularRow(kUnit[k], k == 0 ? 2 : 0);
    }
    return n;
}

// Like the rows between two bodies, but with bodyB left null. Linear axes are turned from the
// world into the body's frame unless bit 1 of the flags says they are already there. Angular axes
// are used as given, in the body's frame.
int qv_PhysRows_FromWorldJoint(const qvPhysicsJoint& joint, qvPhysicsObject* a, qvPhysConstraintRow* rows)
{
    int n = 0;
    const int linear = joint.kind & 0xFF, angular = joint.kind >> 8;
    const bool bodyFrame = (joint.worldFlags & 1) != 0;
    if (!(a->flags & QV_PHYS_INFINITE_MASS)) {
        auto row = [&](const qvV3& axis, int followers) {
            qvPhysConstraintRow& r = Fresh(rows, n++);
            r.bodyA = a;
            r.kind = LinearKind(joint);
            r.groupFollowers = followers;
            r.pointA = Sub(joint.childAnchor, a->centreOfMass);
            r.normalA = bodyFrame ? axis : LocalDir(a->start, axis);
        };
        if (linear == 1) {
            row(joint.axis1, 0);
        } else if (linear == 2) {
            row(joint.axis2, 1);
            row(joint.axis1, 0);
        } else if (linear == 3) {
            for (int k = 0; k < 3; ++k) row(kUnit[k], k == 0 ? 2 : 0);
        }
    }
    if (!(a->flags & QV_PHYS_INFINITE_INERTIA)) {
        auto row = [&](const qvV3& axis, int followers) {
            qvPhysConstraintRow& r = Fresh(rows, n++);
            r.bodyA = a;
            r.kind = AngularKind(joint);
            r.groupFollowers = followers;
            r.normalA = axis;
        };
        if (angular == 1) {
            row(joint.angularAxis1, 0);
        } else if (angular == 2) {
            row(joint.angularAxis2, 1);
            row(joint.angularAxis1, 0);
        } else if (angular == 3) {
            for (int k = 0; k < 3; ++k) row(kUnit[k], k == 0 ? 2 : 0);
        }
    }
    return n;
}

// Needs the effective bodies and edge markers to be set. Writes a body's rows before those of its
// children and returns their number. The flag weak is set when a joint with a weakness is met and
// is not cleared here, so the caller must start it at false.
int qv_PhysRows_FromTree(qvPhysStep& step, qvPhysicsObject* body, qvPhysConstraintRow* rows, bool& weak)
{
    int n = 0;
    auto weakness = [&](qvPhysicsJoint& j) {
        if (!j.weakness) return;
        // The load on a breakable joint is summed afresh from zero.
        j.weakness->linearAccumulated = {};
        j.weakness->angularAccumulated = {};
        weak = true;
    };
    if (qvPhysicsJoint* j = body->jointToParent; j && j->kind && body->parent && !(body->flags & QV_PHYS_WELDED)) {
        weakness(*j);
        if ((j->kind >> 8) == 4 && body->jointSolve) {
            // The edge takes over the angular part and the open linear direction, so the joint is
            // copied and only its low byte goes on to become rows.
            qv_PhysEdge_Create(step, body);
            qvPhysicsJoint linearOnly = *j;
            linearOnly.kind = j->kind & 0xFF;
            n += qv_PhysRows_FromJoint(linearOnly, body, body->effective, rows + n);
        } else {
            n += qv_PhysRows_FromJoint(*j, body, body->effective, rows + n);
        }
    }
    if (qvPhysicsJoint* j = body->secondJoint; j && j->other) {
        weakness(*j);
        n += qv_PhysRows_FromJoint(*j, body, j->other, rows + n);
    }
    if (qvPhysicsJoint* j = body->jointToWorld) {
        weakness(*j);
        n += qv_PhysRows_FromWorldJoint(*j, body, rows + n);
    }
    for (qvPhysicsObject* c = body->firstChild; c; c = c->nextSibling) n += qv_PhysRows_FromTree(step, c, rows + n, weak);
    return n;
}

// Finds the joint from the bodies alone: no second body means the joint to the world, the
// effective body means the joint to the parent, and any other body means the second joint.
qvPhysicsJoint* qv_PhysRows_JointOfRow(const qvPhysConstraintRow& row)
{
    const qvPhysicsObject* a = row.bodyA;
    if (!a) return nullptr;
    if (!row.bodyB) return a->jointToWorld;
    if (row.bodyB == a->effective && a->jointToParent) return a->jointToParent;
    return a->secondJoint;
}

// Steps through a subtree, parents before children, without a stack. Climbing stops at root, so
// the root's own siblings are not visited and a root without children ends the walk at once.
qvPhysicsObject* qv_PhysTree_Next(qvPhysicsObject* node, const qvPhysicsObject* root)
{
    if (node->firstChild) return node->firstChild;
    while (node && node != root) {
        if (node->nextSibling) return node->nextSibling;
        node = node->parent;
    }
    return nullptr;
}

qvPhysicsObject* qv_PhysTree_Root(qvPhysicsObject* body)
{
    while (body && body->parent) body = body->parent;
    return body;
}

void qv_PhysTree_MarkDirty(qvPhysicsObject* body)
{
    // Only the root carries the flag, so one test there covers the whole tree.
    if (qvPhysicsObject* root = qv_PhysTree_Root(body)) root->dirty = 1;
}

int qv_PhysRows_SurfaceOf(const qvForm* form, const qvPhysicsObject* body)
{
    (void)form; // forms carry no material of their own yet: the body's default applies
    return body ? body->material : 0;
}

// ---- Merging ------------------------------------------------------------------------------------

int qv_PhysRows_MergeSpin(int count, const qvPhysConstraintRow* source, qvPhysConstraintRow* list, int total)
{
    for (int i = 0; i < count && total < QV_PHYS_ROW_BUFFER; ++i) {
        const qvPhysConstraintRow& r = source[i];
        // Takes only plain angular rows against the world. A row is left out if one already listed
        // for the same body opposes it at all, a stricter test than the near-opposite one used
        // when merging other rows.
        if (r.kind != QV_ROW_ANGULAR || r.bodyB) continue;
        bool skip = false;
        for (int k = 0; k < total && !skip; ++k)
            skip = list[k].kind == r.kind && list[k].bodyA == r.bodyA && list[k].bodyB == r.bodyB &&
                   Dot(list[k].normalA, r.normalA) < 0;
        if (!skip) list[total++] = r;
    }
    return total;
}

const qvDynFace* qv_PhysRows_CachedFace(const qvPhysConstraintRow& r)
{
    if (r.bodyB || !r.face || !r.bodyA) return nullptr;
    const qvDynFaceCache* cache = r.bodyA->faceCache;
    if (!cache || !cache->faces || cache->count <= 0) return nullptr;
    // Addresses are compared as integers, because the face may lie outside the array, where
    // comparing pointers has no defined order. The face is returned only if it is exactly an
    // element of the body's current cache, so a pointer left from an earlier cache is not
    // followed.
    const auto at = reinterpret_cast<uintptr_t>(r.face);
    const auto first = reinterpret_cast<uintptr_t>(cache->faces);
    const bool held = at >= first && at < first + sizeof(qvDynFace) * size_t(cache->count) &&
                      (at - first) % sizeof(qvDynFace) == 0;
    return held ? r.face : nullptr;
}

// Appends the rows worth solving and returns the new total. Once the buffer is full, the remaining
// rows are dropped.
int qv_PhysRows_Merge(int count, const qvPhysConstraintRow* source, qvPhysConstraintRow* list, int total)
{
    for (int i = 0; i < count && total < QV_PHYS_ROW_BUFFER; ++i) {
        const qvPhysConstraintRow& r = source[i];
        if (r.kind & QV_ROW_INACTIVE_BIT) continue;
        if (r.kind == QV_ROW_FRICTION) {
            // A friction row keeps its budget in a borrowed field: groupFollowers when there are
            // two bodies, pointB.x against the world. The negated test also drops a budget that is
            // NaN.
            const float budget = r.bodyB ? float(r.groupFollowers) : r.pointB.x;
            if (!(budget > QV_PHYS_EPSILON)) continue;
        }
        if (r.kind == QV_ROW_LINEAR || r.kind == QV_ROW_ANGULAR) {
            bool skip = false;
            // Two rows for the same bodies within about 6 degrees of opposite would ask for
            // contradicting motion, so the one listed first stays.
            for (int k = 0; k < total && !skip; ++k)
                skip = list[k].kind == r.kind && list[k].bodyA == r.bodyA && list[k].bodyB == r.bodyB &&
                       Dot(list[k].normalA, r.normalA) < -0.995f;
            if (skip) continue;
        }
        list[total++] = r;
    }
    return total;
}

// Arranges rows so that an immovable body is on side B and receives no impulse. bodyB stays set,
// and later functions tell from the kind that it must not move. This has to come before the matrix
// is built, which computes the spin change for the body now on side A.
void qv_PhysRows_MakeOneSided(qvPhysConstraintRow* rows, int count)
{
    for (int i = 0; i < count; ++i) {
        qvPhysConstraintRow& r = rows[i];
        if (!r.bodyB) continue;
        if (!(r.bodyB->flags & QV_PHYS_IMMOVABLE_IN_CONTACTS)) {
            if (!(r.bodyA->flags & QV_PHYS_IMMOVABLE_IN_CONTACTS)) continue;
            std::swap(r.bodyA, r.bodyB);
            // Side B takes impulses with the opposite sign, so its normal has to be negated when
            // it becomes side A.
            r.normalA = Neg(r.normalB);
            std::swap(r.pointA, r.pointB);
        }
        r.kind = QV_ROW_ONE_SIDED;
        r.normalB = {};
        r.angularB = {};
    }
}

// Moves rows from welded bodies to the bodies that carry them. The originals go to keep, which
// must have room for count rows, so that they can be restored after solving.
void qv_PhysRows_RemapWelded(int count, qvPhysConstraintRow* rows, qvPhysConstraintRow* keep)
{
    std::memcpy(static_cast<void*>(keep), rows, sizeof(qvPhysConstraintRow) * size_t(count));
    for (int i = 0; i < count; ++i) {
        qvPhysConstraintRow& r = rows[i];
        auto remap = [](qvPhysicsObject*& body, qvV3& point, qvV3& normal) {
            if (!body || !(body->flags & QV_PHYS_WELDED) || !body->effective || body->effective == body) return;
            qvPhysicsObject* e = body->effective;
            // Points are stored from the centre of mass, so that is added before the change of
            // frame and the new one subtracted after. Without rotation, a point (1, 0, 0) on a
            // body at x = 5 with its centre at 0 becomes (3, 0, 0) on a carrier at x = 2 whose
            // centre is at x = 1.
            point = Sub(LocalPoint(e->start, WorldPoint(body->start, Add(point, body->centreOfMass))), e->centreOfMass);
            normal = LocalDir(e->start, WorldDir(body->start, normal));
            // Must come last, as the two lines above still read the old body's placement.
            body = e;
        };
        remap(r.bodyA, r.pointA, r.normalA);
        remap(r.bodyB, r.pointB, r.normalB);
    }
}

// Brings back the bodies, points, normals and fraction. Everything else the solver wrote stays,
// and rows with a negative kind are left as they are.
void qv_PhysRows_RestoreWelded(int count, qvPhysConstraintRow* rows, const qvPhysConstraintRow* keep)
{
    for (int i = 0; i < count; ++i) {
        if (rows[i].kind < 0) continue;
        rows[i].fraction = keep[i].fraction;
        rows[i].bodyA = keep[i].bodyA;
        rows[i].bodyB = keep[i].bodyB;
        rows[i].pointA = keep[i].pointA;
        rows[i].normalA = keep[i].normalA;
        rows[i].pointB = keep[i].pointB;
        rows[i].normalB = keep[i].normalB;
    }
}

// ---- Matrix, velocities, targets ----------------------------------------------------------------

void qv_PhysRows_LinearResponse(const qvV3& normal, const qvV3& point, const qvPhysicsObject& body, qvV3& linear,
                                qvV3& angular)
{
    // Inertia is diagonal in the body's frame, so a product by component is enough. With normal
    // (0, 1, 0), point (1, 0, 0), inverse mass 0.5 and inverse inertia (2, 2, 2), a unit impulse
    // gives linear (0, 0.5, 0) and angular (0, 0, 2).
    linear = Mul(normal, body.inverseMass);
    angular = MulComp(body.inverseInertia, Cross(point, normal));
}

namespace {

struct Response {
    const qvPhysicsObject* body = nullptr;
    qvV3 linear{}, angular{};
};

// How much row j's relative speed changes when a body changes by x: positive through side A,
// negative through side B, and zero if the row does not involve that body.
float Contribution(const Response& x, const qvPhysConstraintRow& j)
{
    if (!x.body) return 0;
    const bool angular = IsAngular(j.kind);
    if (x.body == j.bodyA) {
        if (angular) return Dot(x.angular, j.normalA);
        return Dot(j.normalA, Add(x.linear, Cross(x.angular, j.pointA)));
    }
    if (x.body == j.bodyB) {
        if (!angular && j.kind == QV_ROW_ONE_SIDED) return 0;
        if (angular) return -Dot(x.angular, j.normalB);
        return -Dot(j.normalB, Add(x.linear, Cross(x.angular, j.pointB)));
    }
    return 0;
}

// One side's response to a unit impulse: the body's own change and, for a tree-edge member, the
// edge's reaction on it and on the body at the edge's other end.
void SideResponse(qvPhysicsObject* body, bool angular, const qvV3& normal, const qvV3& point, Response& own,
                  Response& other, float jointResponse[4])
{
    // The body's free response has to be complete before the edge is asked, since the edge
    // function reads it and adds its own reaction to it.
    own.body = body;
    if (angular) own.angular = MulComp(body->inverseInertia, normal);
    else qv_PhysRows_LinearResponse(normal, point, *body, own.linear, own.angular);
    for (int k = 0; k < 4; ++k) jointResponse[k] = 0;
    if (!HasEdge(body)) return;
    other.body = angular ? qv_PhysEdge_ResponseAngular(body, own.linear, own.angular, other.linear, jointResponse)
                         : qv_PhysEdge_ResponseLinear(body, own.linear, own.angular, other.linear, jointResponse);
    // The first three response values are the other end's spin change. The fourth is the impulse
    // along the edge, which is needed when the row's impulse is applied.
    other.angular = {jointResponse[0], jointResponse[1], jointResponse[2]};
}

} // namespace

namespace {

// The rows each body takes part in, for matrices of many rows: a small open-addressed table from
// body to a list of row sides (2 j + side), each list in falling row order.
struct BodyRows {
    static constexpr int kSlots = 2048; // a power of two, above the 1,024 sides of 512 rows
    const qvPhysicsObject* key[kSlots];
    int16_t head[kSlots];
    int16_t next[2 * QV_PHYS_MAX_SOLVE_ROWS];

    static int Hash(const qvPhysicsObject* b) { return int(((uintptr_t(b) >> 4) * 2654435761u) & (kSlots - 1)); }
    int Find(const qvPhysicsObject* b) const
    {
        // Ends because at most half the slots can be in use, so a probe always reaches the body or
        // an empty slot.
        for (int h = Hash(b);; h = (h + 1) & (kSlots - 1)) {
            if (key[h] == b) return h;
            if (!key[h]) return -1;
        }
    }
    void Add(const qvPhysicsObject* b, int side)
    {
        int h = Hash(b);
        while (key[h] && key[h] != b) h = (h + 1) & (kSlots - 1);
        if (!key[h]) {
            key[h] = b;
            head[h] = -1;
        }
        // Puts the side at the front of its body's list, so adding rows in rising order gives
        // falling lists. The keys must be zeroed beforehand; head is valid only where a key is
        // set.
        next[side] = head[h];
        head[h] = int16_t(side);
    }
};

// Below this many rows the matrix is built by walking every earlier row.
constexpr int kIndexedRows = 48;

} // namespace

// Fills matrix rows start to end - 1 of a packed lower triangle. Row i begins at i(i + 1)/2, so
// row 3 occupies entries 6 to 9. Entry (i, j) is the speed change in row j from a unit impulse in
// row i. A start above zero extends a matrix whose earlier rows are unchanged.
void qv_PhysRows_BuildMatrix(qvPhysConstraintRow* rows, float* base, int end, int start)
{
    // Large islands and tree sets: most rows share no body with row i, so only the rows of row
    // i's own bodies are visited.
    const bool indexed = end >= kIndexedRows && end <= QV_PHYS_MAX_SOLVE_ROWS;
    BodyRows table; // filled only when indexed
    BodyRows* index = indexed ? &table : nullptr;
    int16_t seen[QV_PHYS_MAX_SOLVE_ROWS];
    if (index) {
        std::memset(index->key, 0, sizeof index->key);
        for (int j = 0; j < end; ++j) {
            index->Add(rows[j].bodyA, 2 * j);
            if (rows[j].bodyB) index->Add(rows[j].bodyB, 2 * j + 1);
            // Zero is a valid row number, so -1 stands for not seen yet.
            seen[j] = -1;
        }
    }
    for (int i = start; i < end; ++i) {
        qvPhysConstraintRow& r = rows[i];
        const bool angular = IsAngular(r.kind);
        Response a, pa, b, pb;
        SideResponse(r.bodyA, angular, r.normalA, r.pointA, a, pa, r.jointResponseA);
        r.angularA = a.angular;
        r.angularB = {};
        for (float& v : r.jointResponseB) v = 0;
        if (r.bodyB && r.kind != QV_ROW_ONE_SIDED) {
            SideResponse(r.bodyB, angular, r.normalB, r.pointB, b, pb, r.jointResponseB);
            r.angularB = b.angular;
            // If exactly one of the bodies yields, only that one moves. The response of the other,
            // and of the body on its edge, is cleared, so the matrix agrees with what applying a
            // single row does.
            if (!angular && ((r.bodyA->yields ^ r.bodyB->yields) & QV_PHYS_YIELDS)) {
                const bool aYields = (r.bodyA->yields & QV_PHYS_YIELDS) != 0;
                Response& still = aYields ? b : a;
                Response& stillOther = aYields ? pb : pa;
                still = stillOther = Response{};
                (aYields ? r.angularB : r.angularA) = {};
                for (float& v : aYields ? r.jointResponseB : r.jointResponseA) v = 0;
            }
        }
        float* out = base + size_t(i) * size_t(i + 1) / 2;
        auto entry = [&](int j) {
            const qvPhysConstraintRow& row = rows[j];
            // Side B is subtracted because the row's impulse acts on it in reverse. A response
            // without a body adds zero.
            return Contribution(a, row) + Contribution(pa, row) - Contribution(b, row) - Contribution(pb, row);
        };
        if (!index) {
            for (int j = 0; j <= i; ++j) out[j] = entry(j);
            continue;
        }
        // Rows that share no body with row i are not visited below, so their entries must already
        // be zero.
        std::memset(out, 0, sizeof(float) * size_t(i + 1));
        // The bodies at the far ends of tree edges are included, since an impulse on one member
        // moves the other too.
        for (const qvPhysicsObject* m : {a.body, pa.body, b.body, pb.body}) {
            const int slot = m ? index->Find(m) : -1;
            if (slot < 0) continue;
            for (int e = index->head[slot]; e >= 0; e = index->next[e]) {
                const int j = e >> 1;
                // Lists begin with the highest rows, so those after i are passed over. A row
                // sharing two bodies with row i turns up twice but is computed once, because an
                // entry already adds up all four responses.
                if (j > i || seen[j] == i) continue;
                seen[j] = int16_t(i);
                out[j] = entry(j);
            }
        }
    }
}

// Writes for each row the speed at which its sides approach: B's velocity along the normal minus
// A's.
void qv_PhysRows_Velocities(float* values, const qvPhysConstraintRow* rows, int count)
{
    for (int i = 0; i < count;) {
        const qvPhysConstraintRow& r = rows[i];
        const qvPhysicsObject* a = r.bodyA;
        if (IsAngular(r.kind)) {
            float v = -Dot(a->angularVelocity, r.normalA);
            if (r.bodyB) v += Dot(r.normalB, r.bodyB->angularVelocity);
            values[i++] = v;
            continue;
        }
        qvV3 v = Add(a->localVelocity, Cross(a->angularVelocity, r.pointA));
        if (const qvPhysicsObject* b = r.bodyB) {
            qvV3 point = r.pointB;
            if (b == a->parent && (b->flags & QV_PHYS_WELDED) && a->jointToParent)
                point = Sub(a->jointToParent->parentAnchor, b->centreOfMass);
            const qvV3 pv = Add(b->localVelocity, Cross(b->angularVelocity, point));
            v = Sub(v, BToA(a, b, pv));
        }
        const int group = r.groupFollowers > 0 && r.groupFollowers <= 2 ? r.groupFollowers : 0;
        // Rows of a group share their anchors, so one relative velocity in A's frame serves them
        // all. The bound on i + k keeps a group cut off by count from writing past the end.
        for (int k = 0; k <= group && i + k < count; ++k) values[i + k] = -Dot(rows[i + k].normalA, v);
        i += group + 1;
    }
}

// Asks for the approach to be stopped, less firmly the later the contact: at fraction 1 only a
// tenth counts, so an approach of 1 gives b = 0.101. When the sides already part, a quarter of
// that speed or the speed drawn from the depth is used, whichever is larger. The result 1 means
// the row counts as needing a push.
int qv_PhysRows_TargetAngular(float& target, const qvPhysConstraintRow& r)
{
    float t = -Dot(r.bodyA->angularVelocity, r.normalA);
    if (r.bodyB) t += Dot(r.normalB, r.bodyB->angularVelocity);
    const float b = (1 - 0.9f * r.fraction) * t + 0.001f;
    const float d = -r.depth / QV_PHYS_STEP + 0.001f;
    if (b < 0.001f) target = std::fmax(-0.25f * b, d);
    else if (b < d) target = (b + d) / 2;
    else target = b;
    return 1;
}

namespace {

// Rows collision made (a proximity row has the contact kind 5 but no forms: it keeps centres
// apart and has no gap to close).
bool IsCollisionContact(const qvPhysConstraintRow& r)
{
    return r.kind >= QV_CONTACT_WORLD_EDGE_EDGE && r.kind <= QV_CONTACT_PAIR_SPHERE && r.formA != nullptr;
}

// The distance between the two sides of a contact along its normal at the start of the tick
// (negative while they overlap). Pair contacts carry the touching point on each body; a world
// contact pressing along its face's normal is measured against the face's plane. Any other world
// contact (edges, world vertices) is placed by where the sweep met it: the fraction of the point's
// approach over the tick, touching when the sweep reported it held.
// Where a body's contacts are measured from: the start of the tick, unless the body was placed
// from outside, when its trial placement is where it was put (not where its velocity takes it).
const qvM34& Placed(const qvPhysicsObject* o)
{
    if (!o->trial) return o->start;
    if (o->state == 2) return *o->trial;
    // The limit 0.0025 is 0.05 squared: a trial position further than that from where the velocity
    // leads counts as placed from outside.
    const qvV3 off = Sub(o->trial->P, Add(o->start.P, Mul(o->velocity, QV_PHYS_STEP)));
    return Dot(off, off) > 0.0025f ? *o->trial : o->start;
}

// For pairs the gap is the distance between the two stored points along the normal. For the sweep
// case, a point that moves 0.4 toward the surface and meets it at fraction 0.25 started with a gap
// of 0.1.
float StartGap(const qvPhysConstraintRow& r)
{
    const qvPhysicsObject* a = r.bodyA;
    const qvV3 pa = WorldPoint(Placed(a), Add(a->centreOfMass, r.pointA));
    const qvV3 n = WorldDir(Placed(a), r.normalA);
    if (const qvPhysicsObject* b = r.bodyB) return Dot(n, Sub(pa, WorldPoint(Placed(b), Add(b->centreOfMass, r.pointB))));
    const qvDynFace* face = qv_PhysRows_CachedFace(r);
    if (face && Dot(n, face->n) > 0.999f) return Dot(face->n, pa) - face->offset;
    if (!(r.fraction < 1)) return 0;
    const qvM34& next = a->trial ? *a->trial : a->start;
    const float travel = -Dot(n, Sub(WorldPoint(next, Add(a->centreOfMass, r.pointA)), pa));
    return r.fraction * std::fmax(travel, 0.0f);
}

} // namespace

// Sets the speed change wanted along the normal and returns whether the row needs a push. The
// caller combines these answers to notice a step in which no row does.
int qv_PhysRows_TargetLinear(float& target, const qvPhysConstraintRow& r)
{
    if (r.kind == QV_ROW_TARGET) {
        // These rows carry their target ready-made in the depth field.
        target = r.depth;
        return r.depth != 0 ? 1 : 0;
    }
    if (IsCollisionContact(r)) {
        // A contact asks for the velocity change that lets its sides close the gap between them
        // within the tick and no further: an approach the gap allows needs nothing, a held
        // contact stops its approach, and an overlap deeper than the tolerance is undone by a part
        // of its depth each tick. Bodies come to rest touching what holds them, and a contact
        // found ahead of an impact neither stops the body short nor throws it back.
        const qvPhysicsObject* a = r.bodyA;
        float t = -Dot(r.normalA, Add(a->localVelocity, Cross(a->angularVelocity, r.pointA)));
        if (const qvPhysicsObject* b = r.bodyB) t += Dot(r.normalB, Add(b->localVelocity, Cross(b->angularVelocity, r.pointB)));
        const float gap = StartGap(r);
        // If the step were 0.02, a gap 0.01 beyond the tolerance would allow an approach of 0.5,
        // and an approach of 2 would leave a target of 1.5. The target turns negative when the
        // approach is slower than the gap allows.
        if (gap >= QV_PHYS_CONTACT_TOLERANCE) t -= (gap - QV_PHYS_CONTACT_TOLERANCE) / QV_PHYS_STEP;
        else t += QV_PHYS_CONTACT_RECOVERY * (QV_PHYS_CONTACT_TOLERANCE - gap) / QV_PHYS_STEP;
        // Rounding leftovers of a settled contact are no target: on the singular rows of a face
        // resting on its four corners they would only make the solver pivot for nothing.
        target = std::fabs(t) < 1e-4f ? 0.0f : t;
        return 1;
    }
    float maxSq = FLT_MAX;
    int needPush = 1;
    const qvPhysicsObject* a = r.bodyA;
    const qvPhysicsObject* b = r.bodyB;
    const qvV3 vA = Add(a->localVelocity, Cross(a->angularVelocity, r.pointA));
    float t = -Dot(r.normalA, vA);
    qvV3 vB{};
    if (b) {
        vB = Add(b->localVelocity, Cross(b->angularVelocity, r.pointB));
        t += Dot(r.normalB, vB);
    }
    if (t < 0.25f) {
        // The point's speed relative to the other side caps the separation asked for: two bodies
        // falling together need none.
        const qvV3 s = b ? Sub(vA, BToA(a, b, vB)) : vA;
        maxSq = Dot(s, s);
        // This is 0.25 squared. Above that relative speed the target is taken from the actual move
        // between start and trial placement, which includes the turning that the velocities at the
        // start do not show.
        if (maxSq > 0.0625f) {
            const qvV3 p = Add(r.pointA, a->centreOfMass);
            const qvM34& nextA = a->trial ? *a->trial : a->start;
            if (b) {
                const qvM34& nextB = b->trial ? *b->trial : b->start;
                const qvV3 pc = LocalPoint(b->start, WorldPoint(a->start, p));
                const qvV3 pp = LocalPoint(nextB, WorldPoint(nextA, p));
                const qvV3 d = Sub(pp, pc);
                // Both positions of A's point are in B's frame at the same moment, so B's own
                // motion drops out and d is the relative move. Dividing by minus the step gives
                // the approach speed.
                t = Dot(r.normalB, d) / -QV_PHYS_STEP;
                if (r.kind == QV_CONTACT_PAIR_POINT || ((a->flags | b->flags) & QV_PHYS_FAST_SPIN)) {
                    // When B turns, the normal turns with it. The move is also measured along the
                    // start normal as seen from B's trial frame, and the larger approach is used.
                    const qvV3 m = LocalDir(nextB, WorldDir(b->start, r.normalB));
                    t = std::fmax(t, Dot(m, d) / -QV_PHYS_STEP);
                }
            } else {
                const qvV3 pp = LocalPoint(a->start, WorldPoint(nextA, p));
                t = 0.01f - Dot(r.normalA, Sub(pp, p)) / QV_PHYS_STEP;
            }
            needPush = t >= 0.25f ? 1 : 0;
        } else {
            // Slow points need a push only if they are not parting and the contact lies at the
            // very end of the step.
            needPush = (t < 0 || r.fraction < 1) ? 0 : 1;
        }
    }
    if (t > 0.1f) {
        // Scales the part above 0.1 by the share of the step left after contact, at least a tenth.
        // A speed of 2.1 at fraction 0.5 becomes 2.0 * 0.5 + 0.1 = 1.1, and the margin added below
        // makes it 1.35.
        float f = 1 - r.fraction;
        f = f < 0.1f ? 0.1f : (f > 1 ? 1 : f);
        t = (t - 0.1f) * f + 0.1f;
    }
    if (t < 0) t = 0;
    t += r.fraction >= 1 ? 0.083333336f : 0.25f;
    // The cap comes after the margin, otherwise bodies moving together would still be driven apart
    // by it. For faster approaches maxSq is still FLT_MAX and nothing is capped.
    if (t * t > maxSq) t = std::fmax(std::sqrt(maxSq), 0.025f);
    target = t;
    return needPush;
}

// Clears the targets from start to end and then fills the first count. Returns 0 if some row needs
// a push and 1 if none does. In the latter case the earliest contact may receive a growing boost,
// remembered in the step between calls.
int qv_PhysRows_SetTargets(qvPhysStep& step, int start, int end, float* targets, qvPhysConstraintRow* rows, int count)
{
    for (int i = start; i < end; ++i) targets[i] = 0;
    int push = 0;
    for (int i = 0; i < count; ++i) {
        qvPhysConstraintRow& r = rows[i];
        // Some fractions arrive with 10 added as a mark: 10.25 is brought back to 0.25 before the
        // targets use it.
        if (r.fraction > 10) r.fraction -= 10;
        push |= IsAngular(r.kind) ? qv_PhysRows_TargetAngular(targets[i], r) : qv_PhysRows_TargetLinear(targets[i], r);
    }
    if (push || count == 0) {
        step.boost = 0;
        return push ? 0 : 1;
    }
    int k = 0;
    for (int i = 1; i < count; ++i)
        if (rows[i].fraction < rows[k].fraction) k = i;
    // While the same two bodies keep the earliest contact without a push, the target doubles from
    // call to call: 0.5, 1, 2, and then stays at 2. The first such call only records the pair and
    // 0.25, leaving its target alone.
    if (step.boost != 0 && rows[k].bodyA == step.boostA && rows[k].bodyB == step.boostB) {
        step.boost = std::fmin(2 * step.boost, 2.0f);
        targets[k] = step.boost;
    } else {
        step.boostA = rows[k].bodyA;
        step.boostB = rows[k].bodyB;
        step.boost = 0.25f;
    }
    return 1;
}

// ---- Impulses -----------------------------------------------------------------------------------

void qv_PhysBody_RefreshWorldVelocity(qvPhysicsObject& b) { b.velocity = WorldDir(b.start, b.localVelocity); }
// Linear velocity is held twice, in the world and in the body's frame. Code that changes one copy
// must refresh the other before it is read.
void qv_PhysBody_RefreshLocalVelocity(qvPhysicsObject& b) { b.localVelocity = LocalDir(b.start, b.velocity); }

// Stamps the body and its ancestors as changed in this step, stopping at the first already
// stamped. The highest body newly stamped has its firstStamp reset.
void qv_PhysTree_Touch(qvPhysStep& step, qvPhysicsObject* body)
{
    qvPhysicsObject* last = nullptr;
    for (qvPhysicsObject* o = body; o && o->stepStamp != step.counter; o = o->parent) {
        o->stepStamp = step.counter;
        last = o;
    }
    if (last) last->firstStamp = 0;
}

namespace {

void Linear(qvPhysicsObject& o, const qvV3& normal, float impulse)
{
    o.localVelocity = Add(o.localVelocity, Mul(normal, o.inverseMass * impulse));
    qv_PhysBody_RefreshWorldVelocity(o);
}

} // namespace

// Applies impulse l of a single row. The row must have been through the matrix build, which fills
// the spin changes and edge responses used here.
void qv_PhysRows_ApplyOne(qvPhysStep& step, qvPhysConstraintRow& r, float l)
{
    if (r.bodyA->stepStamp != step.counter) qv_PhysTree_Touch(step, r.bodyA);
    if (r.bodyB && r.bodyB->stepStamp != step.counter) qv_PhysTree_Touch(step, r.bodyB);
    qvPhysicsObject& a = *r.bodyA;
    if (IsAngular(r.kind)) {
        a.angularVelocity = Add(a.angularVelocity, Mul(r.angularA, l));
        // The line above already includes the edge's reaction on this body's spin. The call adds
        // the remaining part: both bodies' linear change and the other end's spin.
        if (HasEdge(&a)) qv_PhysEdge_ApplyAngular(&a, r.jointResponseA, l);
        if (qvPhysicsObject* b = r.bodyB) {
            b->angularVelocity = Sub(b->angularVelocity, Mul(r.angularB, l));
            if (HasEdge(b)) qv_PhysEdge_ApplyAngular(b, r.jointResponseB, -l);
        }
        return;
    }
    bool moveA = true, moveB = r.bodyB && r.kind != QV_ROW_ONE_SIDED;
    // Must make the same choice as the matrix build, or the body would move differently from what
    // was solved.
    if (r.bodyB && ((a.yields ^ r.bodyB->yields) & QV_PHYS_YIELDS)) {
        moveA = (a.yields & QV_PHYS_YIELDS) != 0;
        moveB = !moveA;
    }
    float total = 0;
    if (moveA) {
        if (HasEdge(&a)) {
            qv_PhysEdge_ApplyLinearGroup(&a, &r, &l, 1, total, 1);
        } else {
            Linear(a, r.normalA, l);
            a.angularVelocity = Add(a.angularVelocity, Mul(r.angularA, l));
        }
    }
    if (moveB) {
        qvPhysicsObject& b = *r.bodyB;
        if (HasEdge(&b)) {
            qv_PhysEdge_ApplyLinearGroup(&b, &r, &l, 1, total, -1);
        } else {
            Linear(b, r.normalB, -l);
            b.angularVelocity = Sub(b.angularVelocity, Mul(r.angularB, l));
        }
    }
}

// Applies a leader row and its followers together and returns how many rows were used, so that the
// caller can step to the next group. values holds one impulse for each of those rows.
int qv_PhysRows_ApplyGroup(qvPhysStep& step, qvPhysConstraintRow* row, const float* values)
{
    const int n = (row->groupFollowers > 0 && row->groupFollowers <= 2 ? row->groupFollowers : 0) + 1;
    qvPhysicsObject* a = row->bodyA;
    qvPhysicsObject* b = row->bodyB;
    float sum = 0;
    if (IsAngular(row->kind)) {
        for (int k = 0; k < n; ++k) {
            const qvPhysConstraintRow& r = row[k];
            const float l = values[k];
            sum += std::fabs(l);
            a->angularVelocity = Add(a->angularVelocity, Mul(r.angularA, l));
            if (HasEdge(a)) qv_PhysEdge_ApplyAngular(a, r.jointResponseA, l);
            if (b) {
                b->angularVelocity = Sub(b->angularVelocity, Mul(r.angularB, l));
                if (HasEdge(b)) qv_PhysEdge_ApplyAngular(b, r.jointResponseB, -l);
            }
        }
    } else {
        const bool moveB = b && row->kind != QV_ROW_ONE_SIDED;
        if (HasEdge(a)) {
            qv_PhysEdge_ApplyLinearGroup(a, row, values, n, sum, 1);
        } else {
            for (int k = 0; k < n; ++k) {
                sum += std::fabs(values[k]);
                a->localVelocity = Add(a->localVelocity, Mul(row[k].normalA, a->inverseMass * values[k]));
                a->angularVelocity = Add(a->angularVelocity, Mul(row[k].angularA, values[k]));
            }
            // The world copy is refreshed once, after the whole group.
            qv_PhysBody_RefreshWorldVelocity(*a);
        }
        if (moveB && HasEdge(b)) {
            // The sum was already taken on side A, so side B adds into a throwaway to avoid
            // counting the impulses twice.
            float unused = 0;
            qv_PhysEdge_ApplyLinearGroup(b, row, values, n, unused, -1);
        } else if (moveB) {
            for (int k = 0; k < n; ++k) {
                b->localVelocity = Sub(b->localVelocity, Mul(row[k].normalB, b->inverseMass * values[k]));
                b->angularVelocity = Sub(b->angularVelocity, Mul(row[k].angularB, values[k]));
            }
            qv_PhysBody_RefreshWorldVelocity(*b);
        }
    }
    // The sum is of magnitudes, so impulses that cancel still count as a change, while a group of
    // zeros does not stamp the trees.
    if (sum != 0) {
        if (a->stepStamp != step.counter) qv_PhysTree_Touch(step, a);
        if (b && b->stepStamp != step.counter) qv_PhysTree_Touch(step, b);
    }
    return n;
}

// Recomputes the velocities of welded bodies from their parents, parent first because the child's
// values are derived from it. It also descends through children that are not welded, to reach
// welds further down.
void qv_PhysTree_PropagateWelded(qvPhysicsObject* body)
{
    for (qvPhysicsObject* c = body->firstChild; c; c = c->nextSibling) {
        if ((c->flags & QV_PHYS_WELDED) && c->jointToParent) {
            qvPhysicsObject& p = *body;
            // The parent's own relative spin is taken out before the rotation is passed on, and
            // the child's is then added in the child's frame.
            const qvV3 pw = WorldDir(p.start, Sub(p.angularVelocity, p.relativeSpin));
            c->angularVelocity = Add(LocalDir(c->start, pw), c->relativeSpin);
            const qvV3 leverP = WorldDir(p.start, Sub(c->jointToParent->parentAnchor, p.centreOfMass));
            const qvV3 leverC = WorldDir(c->start, Sub(c->centreOfMass, c->jointToParent->childAnchor));
            const qvV3 cw = WorldDir(c->start, c->angularVelocity);
            // Goes from the parent's centre to the anchor and from there to the child's centre.
            // With the parent's centre at rest, both turning at 1 about z, and levers (1, 0, 0)
            // and (2, 0, 0), the child moves at (0, 3, 0).
            c->velocity = Add(Add(p.velocity, Cross(WorldDir(p.start, p.angularVelocity), leverP)), Cross(cw, leverC));
            qv_PhysBody_RefreshLocalVelocity(*c);
        }
        qv_PhysTree_PropagateWelded(c);
    }
}

// Adds a change, given in the world, to every body reached through welds alone. Levers are
// measured from the root's centre of mass at all depths, so dw = (0, 0, 1) adds (0, 2, 0) to a
// body 2 along x.
void qv_PhysTree_PushWelded(qvPhysicsObject* root, qvPhysicsObject* body, const qvV3& dv, const qvV3& dw)
{
    for (qvPhysicsObject* w = body->firstChild; w; w = w->nextSibling) {
        if (!(w->flags & QV_PHYS_WELDED)) continue;
        const qvV3 lever = Sub(WorldPoint(w->start, w->centreOfMass), WorldPoint(root->start, root->centreOfMass));
        w->velocity = Add(w->velocity, Add(dv, Cross(dw, lever)));
        w->angularVelocity = Add(w->angularVelocity, LocalDir(w->start, dw));
        qv_PhysBody_RefreshLocalVelocity(*w);
        qv_PhysTree_PushWelded(root, w, dv, dw);
    }
}

// ---- Tree edges ---------------------------------------------------------------------------------

bool qv_PhysEdge_Create(qvPhysStep& step, qvPhysicsObject* child)
{
    qvPhysicsObject* parent = child->effective;
    if (!parent || !step.arena) return false;
    auto* records = static_cast<qvPhysJointSolveRecord*>(qv_PhysArena_Take(*step.arena, 2 * sizeof(qvPhysJointSolveRecord)));
    // On failure the links are left as they were; a marker still there reads as no edge.
    if (!records) return false;
    records[0].other = parent;
    records[1].other = child;
    // Both links must be in place before the next two calls, which find the edge through them. The
    // solve also removes the velocity error the edge has at this point.
    child->jointSolve = &records[0];
    parent->jointSolve = &records[1];
    qv_PhysEdge_SetRelative(child);
    qv_PhysEdge_Solve(step, child, true);
    return true;
}

void qv_PhysEdge_SetRelative(qvPhysicsObject* child)
{
    if (!HasEdge(child) || !HasEdge(child->effective)) return;
    qvPhysicsObject* parent = child->effective;
    qvM34 inverse, rel, back;
    qv_M34_InvertOrthonormalInto(child->start, inverse);
    qv_M34_MulInto(parent->start, inverse, rel);
    qv_M34_InvertOrthonormalInto(rel, back);
    // One record holds the relative placement and the other its inverse, so the two have to be
    // written together.
    std::memcpy(child->jointSolve->relative, &rel, sizeof rel);
    std::memcpy(parent->jointSolve->relative, &back, sizeof back);
    child->jointSolve->initialised = parent->jointSolve->initialised = 1;
}

// The velocity errors of the edge, P minus G: first along the edge direction, then the spin about
// each axis. Each product is taken in its body's own frame, so no velocity needs to be rotated. A
// body without an edge gives zeros.
void qv_PhysEdge_Error(const qvPhysicsObject* child, float error[3])
{
    Edge e;
    error[0] = error[1] = error[2] = 0;
    if (!EdgeOf(const_cast<qvPhysicsObject*>(child), e)) return;
    const qvV3 vG = Add(e.G->localVelocity, Cross(e.G->angularVelocity, e.rG));
    const qvV3 vP = Add(e.P->localVelocity, Cross(e.P->angularVelocity, e.rP));
    error[0] = Dot(e.e, vP) - Dot(e.d, vG);
    for (int k = 0; k < 2; ++k) error[k + 1] = Dot(e.ap[k], e.P->angularVelocity) - Dot(e.a[k], e.G->angularVelocity);
}

// Removes the edge's velocity error with one impulse for each of its three directions. The inverse
// is computed on request and kept in the child's record; later calls reuse it, so it must have
// been computed once for the current placements.
void qv_PhysEdge_Solve(qvPhysStep& step, qvPhysicsObject* body, bool computeInverse)
{
    Edge e;
    if (!EdgeOf(body, e)) return;
    qvPhysJointSolveRecord& rec = *e.G->jointSolve;
    if (computeInverse) {
        const qvV3 gd = Cross(e.rG, e.d), pe = Cross(e.rP, e.e);
        const qvV3 dirG[3] = {gd, e.a[0], e.a[1]};
        const qvV3 dirP[3] = {pe, e.ap[0], e.ap[1]};
        double K[3][3];
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) K[j][k] = Dot(dirG[j], Inv(e.G, dirG[k])) + Dot(dirP[j], Inv(e.P, dirP[k]));
        // Only the first direction moves the centres of mass, so only its diagonal entry includes
        // the inverse masses.
        K[0][0] += e.G->inverseMass + e.P->inverseMass;
        const double c00 = K[1][1] * K[2][2] - K[1][2] * K[2][1], c01 = K[1][2] * K[2][0] - K[1][0] * K[2][2],
                     c02 = K[1][0] * K[2][1] - K[1][1] * K[2][0];
        const double det = K[0][0] * c00 + K[0][1] * c01 + K[0][2] * c02;
        // The determinant grows with the cube of the entries, so the limit does too. A diagonal of
        // 1e-5 has determinant 1e-15 against a limit of 1e-27 and is accepted, although it is
        // tiny.
        double scale = 0;
        for (auto& row : K)
            for (double v : row) scale = std::fmax(scale, std::fabs(v));
        // Dependent directions give no usable inverse: the edge then gives no impulse.
        if (!(std::fabs(det) > 1e-12 * scale * scale * scale) || !std::isfinite(det)) {
            if (step.badEdges++ == 0) qv_Console_Printf("physics: a tree edge has dependent directions; not solved\n");
            // Later solves and reactions multiply by this matrix, so zeros make them give no
            // impulse.
            std::memset(rec.inverseK, 0, sizeof rec.inverseK);
            return;
        }
        const double inv[3][3] = {
            {c00, K[0][2] * K[2][1] - K[0][1] * K[2][2], K[0][1] * K[1][2] - K[0][2] * K[1][1]},
            {c01, K[0][0] * K[2][2] - K[0][2] * K[2][0], K[0][2] * K[1][0] - K[0][0] * K[1][2]},
            {c02, K[0][1] * K[2][0] - K[0][0] * K[2][1], K[0][0] * K[1][1] - K[0][1] * K[1][0]},
        };
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) rec.inverseK[j][k] = float(inv[j][k] / det);
    }
    float err[3];
    qv_PhysEdge_Error(e.G, err);
    float l[3];
    for (int j = 0; j < 3; ++j) l[j] = rec.inverseK[j][0] * err[0] + rec.inverseK[j][1] * err[1] + rec.inverseK[j][2] * err[2];
    const qvV3 gd = Cross(e.rG, e.d), pe = Cross(e.rP, e.e);
    // G receives the impulses with a plus sign and P with a minus, which brings the error, P minus
    // G, to zero up to rounding.
    e.G->angularVelocity = Add(e.G->angularVelocity, Inv(e.G, Add(Mul(gd, l[0]), Add(Mul(e.a[0], l[1]), Mul(e.a[1], l[2])))));
    e.P->angularVelocity = Sub(e.P->angularVelocity, Inv(e.P, Add(Mul(pe, l[0]), Add(Mul(e.ap[0], l[1]), Mul(e.ap[1], l[2])))));
    Linear(*e.G, e.d, l[0]);
    Linear(*e.P, e.e, -l[0]);
}

void qv_PhysEdge_SolveTree(qvPhysStep& step, qvPhysicsObject* body)
{
    for (qvPhysicsObject* c = body; c; c = c->nextSibling) {
        // Both ends have a record, so only the child's end is acted on and each edge is solved
        // once per pass.
        if (HasEdge(c) && c->effective && HasEdge(c->effective) && c->jointSolve->other == c->effective)
            qv_PhysEdge_Solve(step, c, false);
        if (c->firstChild) qv_PhysEdge_SolveTree(step, c->firstChild);
    }
}

namespace {

// The edge reaction to a change (v, w) of one member, in the member's frame: fills the reaction's
// own change (dv, dw), the other end's change (ov, ow) and the edge impulse l0.
qvPhysicsObject* EdgeReaction(qvPhysicsObject* member, const qvV3& v, const qvV3& w, qvV3& dv, qvV3& dw, qvV3& ov,
                              qvV3& ow, float& l0)
{
    Edge e;
    dv = dw = ov = ow = {};
    l0 = 0;
    if (!EdgeOf(member, e)) return nullptr;
    // The error is P minus G, so a change of the child enters it with a minus sign and a change of
    // the parent with a plus. Nothing is applied to the bodies here.
    const bool child = member == e.G;
    float err[3];
    if (child) {
        const qvV3 u = Add(v, Cross(w, e.rG));
        err[0] = -Dot(e.d, u);
        err[1] = -Dot(e.a[0], w);
        err[2] = -Dot(e.a[1], w);
    } else {
        const qvV3 u = Add(v, Cross(w, e.rP));
        err[0] = Dot(e.e, u);
        err[1] = Dot(e.ap[0], w);
        err[2] = Dot(e.ap[1], w);
    }
    // Only the child's record holds the inverse, whichever end the member is.
    const auto& K = e.G->jointSolve->inverseK;
    float l[3];
    for (int j = 0; j < 3; ++j) l[j] = K[j][0] * err[0] + K[j][1] * err[1] + K[j][2] * err[2];
    const qvV3 vG = Mul(e.d, e.G->inverseMass * l[0]);
    const qvV3 wG = Inv(e.G, Add(Add(Mul(e.a[0], l[1]), Mul(e.a[1], l[2])), Cross(e.rG, Mul(e.d, l[0]))));
    const qvV3 vP = Mul(e.e, -e.P->inverseMass * l[0]);
    const qvV3 wP = Neg(Inv(e.P, Add(Add(Mul(e.ap[0], l[1]), Mul(e.ap[1], l[2])), Cross(e.rP, Mul(e.e, l[0])))));
    dv = child ? vG : vP;
    dw = child ? wG : wP;
    ov = child ? vP : vG;
    ow = child ? wP : wG;
    l0 = l[0];
    return child ? e.P : e.G;
}

void PutResponse(const qvV3& ow, float fourth, float response[4])
{
    response[0] = ow.x;
    response[1] = ow.y;
    response[2] = ow.z;
    response[3] = fourth;
}

} // namespace

qvPhysicsObject* qv_PhysEdge_ResponseLinear(qvPhysicsObject* member, qvV3& linear, qvV3& angular, qvV3& otherLinear,
                                            float response[4])
{
    qvV3 dv, dw, ow;
    float l0;
    qvPhysicsObject* other = EdgeReaction(member, linear, angular, dv, dw, otherLinear, ow, l0);
    if (!other) {
        PutResponse({}, 0, response);
        return nullptr;
    }
    // The caller's values now include the reaction, so the matrix sees the body as it moves with
    // the edge attached.
    linear = Add(linear, dv);
    angular = Add(angular, dw);
    const bool child = member->jointSolve->other == member->effective;
    // Stored as seen from the member: plus for the child and minus for the parent. The linear
    // apply function can then add it to the member and subtract it from the other end without
    // asking which is which.
    PutResponse(ow, child ? l0 : -l0, response);
    return other;
}

qvPhysicsObject* qv_PhysEdge_ResponseAngular(qvPhysicsObject* member, qvV3& linear, qvV3& angular, qvV3& otherLinear,
                                             float response[4])
{
    qvV3 dv, dw, ow;
    float l0;
    qvPhysicsObject* other = EdgeReaction(member, {}, angular, dv, dw, otherLinear, ow, l0);
    linear = dv;
    if (!other) {
        PutResponse({}, 0, response);
        return nullptr;
    }
    angular = Add(angular, dw);
    // Here the impulse keeps its sign as it acts on the child, since the angular apply function
    // always adds it to G and subtracts it from P.
    PutResponse(ow, l0, response);
    return other;
}

// Applies what an angular row causes beyond the member's own spin, which the caller must already
// have changed. Side B is handled by passing the impulse negated.
void qv_PhysEdge_ApplyAngular(qvPhysicsObject* member, const float response[4], float impulse)
{
    Edge e;
    if (!EdgeOf(member, e)) return;
    const float f = impulse * response[3];
    Linear(*e.G, e.d, f);
    Linear(*e.P, e.e, -f);
    qvPhysicsObject* other = member == e.G ? e.P : e.G;
    other->angularVelocity = Add(other->angularVelocity, Mul(qvV3{response[0], response[1], response[2]}, impulse));
}

// Applies the linear rows of one group to a member and to the other end of its edge. sign is 1 for
// side A and -1 for side B, and the impulse magnitudes are added to total. The member's side is
// read from the first row, so the whole group must share its bodies.
void qv_PhysEdge_ApplyLinearGroup(qvPhysicsObject* member, const qvPhysConstraintRow* rows, const float* values, int count,
                                  float& total, float sign)
{
    Edge e;
    if (!EdgeOf(member, e)) return;
    const bool child = member == e.G;
    qvPhysicsObject* other = child ? e.P : e.G;
    const bool sideA = rows[0].bodyA == member;
    float f = 0;
    // All rows react along the same edge direction, so their edge impulses are summed and applied
    // once.
    for (int k = 0; k < count; ++k) f += values[k] * (sideA ? rows[k].jointResponseA : rows[k].jointResponseB)[3];
    f *= sign;
    member->localVelocity = Add(member->localVelocity, Mul(child ? e.d : e.e, f * member->inverseMass));
    other->localVelocity = Sub(other->localVelocity, Mul(child ? e.e : e.d, f * other->inverseMass));
    for (int k = 0; k < count; ++k) {
        const qvPhysConstraintRow& r = rows[k];
        total += std::fabs(values[k]);
        const float g = sign * values[k];
        const float* jr = sideA ? r.jointResponseA : r.jointResponseB;
        // This spin change already contains the edge's reaction from the matrix build. The linear
        // part does not, which is why the edge impulse was added separately above.
        member->angularVelocity = Add(member->angularVelocity, Mul(sideA ? r.angularA : r.angularB, g));
        other->angularVelocity = Add(other->angularVelocity, Mul(qvV3{jr[0], jr[1], jr[2]}, g));
        member->localVelocity = Add(member->localVelocity, Mul(sideA ? r.normalA : r.normalB, g * member->inverseMass));
    }
    // Both ends have changed, so both world velocities need refreshing.
    qv_PhysBody_RefreshWorldVelocity(*member);
    qv_PhysBody_RefreshWorldVelocity(*other);
}
