// The force step's engine-wide record: its two pools, the zero vector and the motion link types.
// A body's queues hang off its physics record; a timed node keeps the address of the link that
// points at it, so removal is constant time.
#include "engine/dynamics/Forces.h"

#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynLink.h"
#include "engine/dynamics/DynObject.h"
#include "engine/maths/Quaternion.h"
#include "engine/maths/Random.h"
#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysRows.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"
#include "engine/system/Memory.h"

#include <cmath>
#include <new>

using namespace qvVec;

namespace {

// A pool handle of 0 means there is no pool, which Take and qv_DynForce_FreeAllOf both test for.
struct ForceTables {
    int actions = 0, nodes = 0;
    qvV3 zero{};
    qvDynLinkType* started = nullptr;
    qvDynLinkType* stopped = nullptr;
};

ForceTables& Tables()
{
    static ForceTables tables;
    return tables;
}

// These bits go into a body's pendingAttributes whenever the matching field is changed directly,
// so code that writes such a field must set its bit too.
constexpr uint32_t kMatrixBit = qv_DynAttr_Bit(QV_DYN_ATTR_PHYSICS_MATRIX);
constexpr uint32_t kLinearBit = qv_DynAttr_Bit(QV_DYN_ATTR_VELOCITY);
constexpr uint32_t kAngularBit = qv_DynAttr_Bit(QV_DYN_ATTR_ANGULAR_VELOCITY);
constexpr float kDegreesPerRadian = 57.29578f;

// The pool calls hold the engine lock while they take or give a block.
template <class T>
T* Take(int pool)
{
    // A missing pool and an exhausted one look the same to callers: null, with QV_ERR_POOL_GROW as
    // the last error.
    void* block = pool ? qv_Pool_Alloc(pool, QV_MEM_ZERO) : nullptr;
    if (!block) {
        qv_SetLastError(QV_ERR_POOL_GROW);
        return nullptr;
    }
    return new (block) T{};
}

template <class T>
void Give(int pool, T* record)
{
    if (!record) return;
    // The record was built in place in a pool block, so its destructor has to be called by hand
    // before the block goes back.
    record->~T();
    qv_Pool_Free(pool, record);
}

// Lets callers test one pointer for both a null lump and a lump without a body.
qvPhysicsObject* BodyOf(QV::Lump* lump) { return lump ? qv_DynLump_Physics(lump) : nullptr; }

bool KindInRange(int32_t kind)
{
    if (kind >= 0 && kind < QV_DYN_ACT_KINDS) return true;
    qv_ScriptLog_Printf("Dynamics: no action of kind %d", int(kind));
    qv_SetLastError(QV_ERR_INVALID_PARAM);
    return false;
}

// One component moved towards zero by a braking amount of the same sign, never past zero; a
// component of the other sign is left alone, and a zero one stays zero.
float Brake(float value, float amount)
{
    if (value == 0 || amount == 0 || (value > 0) != (amount > 0)) return value;
    const float next = value - amount;
    // Braking 5 by 2 gives 3; braking 1 by 2 would give -1, which changes sign and so becomes 0.
    return (value > 0) == (next > 0) ? next : 0.0f;
}

qvV3 Brake(const qvV3& value, const qvV3& amount)
{
    return {Brake(value.x, amount.x), Brake(value.y, amount.y), Brake(value.z, amount.z)};
}

qvV3 DivideByMoments(const qvV3& v, const qvV3& moments)
{
    // A zero moment stands for an axis that cannot be spun: it yields 0 instead of a division by
    // zero.
    return {moments.x ? v.x / moments.x : 0, moments.y ? v.y / moments.y : 0, moments.z ? v.z / moments.z : 0};
}

void ApplyOne(qvPhysicsObject* b, const qvDynAction& a, float dt)
{
    // A mass of 0 or less makes forces and impulses leave the velocity alone, while the
    // acceleration, brake and set kinds ignore mass. With mass 2 and dt 0.04, a force of 10 adds
    // 0.2 and an impulse of 10 adds 5.
    const float inverseMass = b->mass > 0 ? 1 / b->mass : 0;
    switch (a.kind) {
    case QV_DYN_ACT_FORCE:
        b->velocity = Add(b->velocity, Mul(a.v, dt * inverseMass));
        b->pendingAttributes |= kLinearBit;
        break;
    case QV_DYN_ACT_IMPULSE:
        b->velocity = Add(b->velocity, Mul(a.v, inverseMass));
        b->pendingAttributes |= kLinearBit;
        break;
    case QV_DYN_ACT_FORCE_AT: qv_DynForce_ApplyForceAt(b, a.p, a.v, dt); break;
    // A time of 1 makes the shared routine apply the vector whole, as an impulse, whatever the
    // step length.
    case QV_DYN_ACT_IMPULSE_AT: qv_DynForce_ApplyForceAt(b, a.p, a.v, 1.0f); break;
    case QV_DYN_ACT_LINEAR_ACCEL:
        b->velocity = Add(b->velocity, Mul(a.v, dt));
        b->pendingAttributes |= kLinearBit;
        break;
    case QV_DYN_ACT_LINEAR_BRAKE:
        b->velocity = Brake(b->velocity, Mul(a.v, dt));
        b->pendingAttributes |= kLinearBit;
        break;
    case QV_DYN_ACT_SET_LINEAR:
        b->velocity = a.v;
        b->pendingAttributes |= kLinearBit;
        break;
    case QV_DYN_ACT_ANGULAR_ACCEL:
        b->angularVelocity = Add(b->angularVelocity, Mul(a.v, dt));
        b->pendingAttributes |= kAngularBit;
        break;
    case QV_DYN_ACT_ANGULAR_BRAKE:
        b->angularVelocity = Brake(b->angularVelocity, Mul(a.v, dt));
        b->pendingAttributes |= kAngularBit;
        break;
    case QV_DYN_ACT_SET_ANGULAR:
        b->angularVelocity = a.v;
        b->pendingAttributes |= kAngularBit;
        break;
    case QV_DYN_ACT_STOP:
        b->velocity = {};
        b->angularVelocity = {};
        b->pendingAttributes |= kLinearBit | kAngularBit;
        break;
    default: break;
    }
}

// The action on the body; recursively also on its next siblings; flagged, on its children.
void ApplyRecursive(qvPhysicsObject* b, const qvDynAction& a, float dt, bool siblings)
{
    // The first call passes siblings as false, so the bodies beside the starting one are left out;
    // the calls for children pass true to cover each child.
    for (; b; b = siblings ? b->nextSibling : nullptr) {
        ApplyOne(b, a, dt);
        if (a.subtree && b->firstChild) ApplyRecursive(b->firstChild, a, dt, true);
    }
}

// The jointed subtree below root in pre-order (root itself first).
template <class Visit>
void WalkTree(qvPhysicsObject* root, Visit visit)
{
    // Needs no stack, because it climbs back through the parent links. Those links are read after
    // visit returns, so visit must not change the tree. The root's own siblings are not visited.
    for (qvPhysicsObject* b = root; b;) {
        visit(b);
        if (b->firstChild) {
            b = b->firstChild;
            continue;
        }
        while (b != root && !b->nextSibling) b = b->parent;
        b = b == root ? nullptr : b->nextSibling;
    }
}

void FreeNode(qvDynTimedNode* node)
{
    // prevLink holds the address of whichever pointer leads here, the list head or a neighbour's
    // next, so both cases unlink alike. The body's three environment links are not touched; the
    // caller must clear those that name this node.
    if (node->prevLink) *node->prevLink = node->next;
    if (node->next) node->next->prevLink = node->prevLink;
    Give(Tables().actions, node->action);
    Give(Tables().nodes, node);
}

// The environment links are second pointers to nodes that also sit in the timed list, not a list
// of their own.
bool IsEnvironmentLink(const qvPhysicsObject* b, const qvDynTimedNode* n)
{
    return n == b->gravityLink || n == b->linearDragLink || n == b->angularDragLink;
}

void ForgetEnvironmentLinks(qvPhysicsObject* b, const qvDynTimedNode* removed)
{
    // A link left pointing at a freed node would be compared or followed later, so this has to run
    // before the node is freed.
    for (qvDynTimedNode** link : {&b->gravityLink, &b->linearDragLink, &b->angularDragLink})
        if (*link == removed) *link = nullptr;
}

void RunTimed(qvPhysicsObject* b, float dt)
{
    // Kept so that the changes made by timed actions alone can be recorded at the end.
    const qvV3 velocity = b->velocity, spin = b->angularVelocity;
    for (qvDynTimedNode* n = b->timedActions; n;) {
        // Read before the node can be freed below.
        qvDynTimedNode* next = n->next;
        // A resting body, or one in state 2, skips the action, but the action's time still runs
        // down.
        if (!b->resting && b->state != 2) ApplyOne(b, *n->action, dt);
        // A remaining time of 0 on entry means endless. A timed one that reaches exactly 0 is
        // freed at once and so cannot turn endless. With 0.1 s left and steps of 0.04 s the action
        // runs three times, each time for the full step.
        if (n->remaining != 0) {
            n->remaining -= dt;
            if (n->remaining <= 0) {
                ForgetEnvironmentLinks(b, n);
                FreeNode(n);
            }
        }
        n = next;
    }
    b->timedVelocityChange = Sub(b->velocity, velocity);
    b->timedSpinChange = Sub(b->angularVelocity, spin);
}

void RunImmediate(qvPhysicsObject* b, float dt)
{
    while (qvDynAction* a = b->actions) {
        // Queueing pushes at the front, so the newest action runs first. A set-velocity queued
        // after a force is therefore applied before it, and the force adds to the value set.
        b->actions = a->next;
        ApplyRecursive(b, *a, dt, false);
        Give(Tables().actions, a);
    }
}

// The body-frame vector v after the body's frame turns by the world rotation r.
qvV3 CarryThrough(const qvM34& before, const qvM34& after, const qvV3& v) { return LocalDir(after, WorldDir(before, v)); }

// Turns m about the centre of mass (its local point) by spin w (body frame) over dt.
bool TurnMatrix(qvM34& m, const qvV3& centre, const qvV3& w, float dt)
{
    const float speed = qv_V3_Length(w);
    const float angle = speed * dt;
    // This return also guards the division by speed below, as a body without spin has angle 0.
    if (angle < 0.0001f) return false;
    // The spin is in the body frame, but the turn is made about a world axis through the world
    // centre of mass.
    const qvV3 axis = WorldDir(m, Mul(w, 1 / speed));
    qv_M34_SetAxisAngleAbout(axis, WorldPoint(m, centre), angle * kDegreesPerRadian, m);
    return true;
}

qvV3 Momentum(const qvPhysicsObject* b)
{
    const qvV3& w = b->angularVelocity;
    // The inertia is three moments along the body's axes, so the momentum is also in the body
    // frame.
    return {b->inertia.x * w.x, b->inertia.y * w.y, b->inertia.z * w.z};
}

void PlainStep(qvPhysicsObject* b, float dt, bool keepMomentum)
{
    const qvM34 before = b->physicsMatrix;
    if (!TurnMatrix(b->physicsMatrix, b->centreOfMass, b->angularVelocity, dt)) return;
    b->pendingAttributes |= kMatrixBit;
    if (!keepMomentum) return;
    // Angular momentum stays fixed in the world while the body's axes turn, so it is expressed in
    // the new axes and divided by the moments. With unequal moments this changes the spin even
    // without any torque.
    b->angularVelocity = DivideByMoments(CarryThrough(before, b->physicsMatrix, Momentum(b)), b->inertia);
    b->pendingAttributes |= kAngularBit;
}

void SubStep(qvPhysicsObject* b, float dt)
{
    const qvM34 before = b->physicsMatrix;
    const qvV3 momentum = Momentum(b);
    // Half the step's turn gives the mid-step spin, which turns the body for the whole step.
    qvM34 half = before;
    TurnMatrix(half, b->centreOfMass, b->angularVelocity, dt / 2);
    // Both this spin and the final one start from the momentum at the beginning of the sub-step,
    // so the estimate at the middle adds no error of its own to the momentum.
    const qvV3 middle = DivideByMoments(CarryThrough(before, half, momentum), b->inertia);
    TurnMatrix(b->physicsMatrix, b->centreOfMass, middle, dt);
    b->angularVelocity = DivideByMoments(CarryThrough(before, b->physicsMatrix, momentum), b->inertia);
    b->pendingAttributes |= kMatrixBit | kAngularBit;
}

void Rotate(qvPhysicsObject* b, uint32_t flags, float dt)
{
    // Saved before the early return, so the render extrapolation sees this step's spin even when
    // the body hardly turns.
    b->startAngularVelocity = b->angularVelocity;
    const qvV3 w = b->angularVelocity;
    // The argument is the square of the angle turned in this step: 2 rad/s over 0.04 s gives 0.08
    // squared, or 0.0064.
    const int steps = qv_DynForce_RotationSteps(Dot(w, w) * dt * dt, flags & QV_DYN_STEP_SUBSTEPS);
    if (!steps) return;
    if (steps > 1) {
        for (int i = 0; i < steps; ++i) SubStep(b, dt / float(steps));
    } else {
        PlainStep(b, dt, flags & QV_DYN_STEP_SUBSTEPS);
    }
    b->resting = 0;
}

void Integrate(qvPhysicsObject* b, QV::Lump* lump, uint32_t flags, float dt)
{
    const uint8_t wasResting = b->resting;
    // The body is taken to rest until moving or turning proves otherwise; Rotate clears the mark
    // too.
    b->resting = 1;
    if ((flags & QV_DYN_STEP_MOVE) && (b->velocity.x != 0 || b->velocity.y != 0 || b->velocity.z != 0)) {
        b->physicsMatrix.P = Add(b->physicsMatrix.P, Mul(b->velocity, dt));
        b->pendingAttributes |= kMatrixBit;
        b->resting = 0;
    }
    if (flags & QV_DYN_STEP_ROTATE) Rotate(b, flags, dt);
    const ForceTables& t = Tables();
    qvDynRef* ref = qv_DynLump_Ref(lump);
    // The links run just on a change between resting and moving, not on each step, and after the
    // matrix has been updated.
    if (wasResting && !b->resting && t.started) qv_DynLink_UpdateAll(ref, t.started);
    if (!wasResting && b->resting && t.stopped) qv_DynLink_UpdateAll(ref, t.stopped);
}

} // namespace

int qv_DynForce_CreatePools()
{
    ForceTables& t = Tables();
    if (!t.actions) t.actions = qv_Pool_Create(sizeof(qvDynAction), 64, 1);
    if (!t.nodes) t.nodes = qv_Pool_Create(sizeof(qvDynTimedNode), 64, 1);
    if (!t.actions || !t.nodes) {
        // Either both pools exist or neither does. This also clears the motion links.
        qv_DynForce_DestroyPools();
        return QV_ERR_NO_MEMORY;
    }
    t.zero = {};
    return QV_OK;
}

// Records still queued on bodies are not visited, so their pointers become stale;
// qv_DynForce_FreeAllOf notices the missing pools and just drops them. The motion links have to be
// set again after this.
void qv_DynForce_DestroyPools()
{
    ForceTables& t = Tables();
    for (int* pool : {&t.actions, &t.nodes}) {
        if (*pool) qv_Pool_Destroy(*pool);
        *pool = 0;
    }
    t.started = t.stopped = nullptr;
}

int qv_DynForce_PoolLive(int which)
{
    const ForceTables& t = Tables();
    const int pool = which == 0 ? t.actions : which == 1 ? t.nodes
                                                         : 0;
    // The -1 covers a pool that does not exist as well as any index other than 0 or 1.
    return pool ? qv_Pool_LiveBlocks(pool) : -1;
}

const qvV3& qv_DynForce_Zero() { return Tables().zero; }

void qv_DynForce_SetMotionLinks(qvDynLinkType* started, qvDynLinkType* stopped)
{
    Tables().started = started;
    Tables().stopped = stopped;
}

// The action comes back with a zero vector for the caller to fill in before the next update.
// Queueing does not wake the body and need not, since immediate actions are applied to resting
// bodies too.
qvDynAction* qv_DynForce_Queue(QV::Lump* lump, int32_t kind, bool subtree)
{
    qvPhysicsObject* b = BodyOf(lump);
    if (!b || !KindInRange(kind)) return nullptr;
    qvDynAction* a = Take<qvDynAction>(Tables().actions);
    if (!a) return nullptr;
    a->kind = kind;
    a->subtree = subtree ? 1 : 0;
    a->next = b->actions;
    b->actions = a;
    return a;
}

qvDynTimedNode* qv_DynForce_QueueTimed(QV::Lump* lump, int32_t kind, float duration, bool subtree)
{
    qvPhysicsObject* b = BodyOf(lump);
    if (!b || !KindInRange(kind)) return nullptr;
    qvDynTimedNode* n = Take<qvDynTimedNode>(Tables().nodes);
    if (!n) return nullptr;
    qvDynAction* a = Take<qvDynAction>(Tables().actions);
    if (!a) {
        // The node was not linked yet, so handing it back leaves the body as it was.
        Give(Tables().nodes, n);
        return nullptr;
    }
    a->kind = kind;
    a->subtree = subtree ? 1 : 0;
    n->lump = lump;
    n->action = a;
    // A duration of 0 keeps the action until it is removed.
    n->remaining = duration;
    n->next = b->timedActions;
    if (n->next) n->next->prevLink = &n->next;
    b->timedActions = n;
    // The node now holds an address inside the body, so the body must not move in memory while its
    // list has nodes.
    n->prevLink = &b->timedActions;
    // Braking cannot set a still body in motion, so a brake does not wake it.
    if (kind != QV_DYN_ACT_LINEAR_BRAKE && kind != QV_DYN_ACT_ANGULAR_BRAKE) b->resting = 0;
    return n;
}

qvDynTimedNode* qv_DynForce_QueueTimedVector(QV::Lump* lump, int32_t kind, const qvV3& v, float duration,
                                             bool subtree)
{
    qvDynTimedNode* n = qv_DynForce_QueueTimed(lump, kind, duration, subtree);
    if (!n) return nullptr;
    n->action->v = v;
    qvPhysicsObject* b = BodyOf(lump);
    if (kind == QV_DYN_ACT_LINEAR_ACCEL && duration == 0 && (b->activity & 0x2800)) b->resting = 0;
    return n;
}

void qv_DynForce_RemoveTimed(qvDynTimedNode* node, QV::Lump* lump)
{
    if (!node) return;
    // Looked up before FreeNode, because the node's own lump cannot be read afterwards.
    qvPhysicsObject* b = BodyOf(lump ? lump : node->lump);
    if (b) ForgetEnvironmentLinks(b, node);
    FreeNode(node);
    // The body may have been held still by the removed action, so the next step has to work out
    // its motion afresh.
    if (b) b->resting = 0;
}

void qv_DynForce_ClearTimed(QV::Lump* lump)
{
    qvPhysicsObject* b = BodyOf(lump);
    if (!b) return;
    while (b->timedActions) qv_DynForce_RemoveTimed(b->timedActions, lump);
    b->gravityLink = b->linearDragLink = b->angularDragLink = nullptr;
}

void qv_DynForce_ClearTimedKeepingEnvironment(QV::Lump* lump)
{
    qvPhysicsObject* b = BodyOf(lump);
    if (!b) return;
    for (qvDynTimedNode* n = b->timedActions; n;) {
        qvDynTimedNode* next = n->next;
        if (!IsEnvironmentLink(b, n)) qv_DynForce_RemoveTimed(n, lump);
        n = next;
    }
}

int qv_DynForce_CopyTimed(QV::Lump* lump, QV::Lump* from)
{
    qvPhysicsObject* source = BodyOf(from);
    if (!source || !BodyOf(lump)) return qv_Fail(QV_ERR_INVALID_PARAM);
    for (qvDynTimedNode* n = source->timedActions; n; n = n->next) {
        if (IsEnvironmentLink(source, n)) continue;
        // Copies get the time still left, not the original duration. Each is pushed at the front,
        // so their order is reversed, and if the pool runs out the copies already made stay.
        qvDynTimedNode* copy = qv_DynForce_QueueTimed(lump, n->action->kind, n->remaining, n->action->subtree);
        if (!copy) return QV_ERR_POOL_GROW;
        // The assignment below overwrites the whole action, its next pointer included, so the
        // copy's own link is saved and put back.
        qvDynAction* link = copy->action->next;
        *copy->action = *n->action;
        copy->action->next = link;
    }
    return QV_OK;
}

// Drops the queued actions without applying them.
void qv_DynForce_FreeImmediate(QV::Lump* lump)
{
    qvPhysicsObject* b = BodyOf(lump);
    while (b && b->actions) {
        qvDynAction* a = b->actions;
        b->actions = a->next;
        Give(Tables().actions, a);
    }
}

// Takes the body itself, so it needs no lump, and unlike qv_DynForce_ClearTimed it also empties
// the immediate queue and does not wake the body.
void qv_DynForce_FreeAllOf(qvPhysicsObject* body)
{
    if (!body) return;
    if (!Tables().actions || !Tables().nodes) { // the pools are gone, and their blocks with them
        body->actions = nullptr;
        body->timedActions = body->gravityLink = body->linearDragLink = body->angularDragLink = nullptr;
        return;
    }
    while (body->timedActions) FreeNode(body->timedActions); // each node unlinks itself
    body->gravityLink = body->linearDragLink = body->angularDragLink = nullptr;
    while (qvDynAction* a = body->actions) {
        body->actions = a->next;
        Give(Tables().actions, a);
    }
}

void qv_DynForce_Stop(QV::Lump* lump, bool subtree)
{
    // Removes the gravity and drag actions as well, and on this lump's body alone; the subtree
    // flag matters just for the two setters below, which take effect at the next update.
    qv_DynForce_ClearTimed(lump);
    for (int32_t kind : {QV_DYN_ACT_SET_LINEAR, QV_DYN_ACT_SET_ANGULAR})
        if (qvDynAction* a = qv_DynForce_Queue(lump, kind, subtree)) a->v = qv_DynForce_Zero();
}

void qv_DynForce_ApplyForceAt(qvPhysicsObject* b, const qvV3& point, const qvV3& force, float dt)
{
    if (!b) return;
    if (b->mass > 0) b->velocity = Add(b->velocity, Mul(force, dt / b->mass));
    // The point is in the body's local space while the force is in world axes, so the force is
    // turned into the body frame before the cross product. An arm of 2 along x, a local force of 3
    // along y, dt 1 and a z moment of 6 give a torque of 6 and add 1 rad/s about z.
    const qvV3 r = Sub(point, b->centreOfMass);
    const qvV3 f = LocalDir(b->physicsMatrix, Mul(force, dt)); // into the body frame
    b->angularVelocity = Add(b->angularVelocity, DivideByMoments(Cross(r, f), b->inertia));
    b->pendingAttributes |= kLinearBit | kAngularBit;
}

void qv_DynForce_AddVelocityToTree(bool angular, const qvV3& v, QV::Lump* lump, float min, float max)
{
    qvPhysicsObject* root = BodyOf(lump);
    if (!root) return;
    WalkTree(root, [&](qvPhysicsObject* b) {
        // The root takes the full linear velocity but none of the angular one; each body below
        // gets its own random share. The bounds may come in either order.
        const float r = b == root ? (angular ? 0.0f : 1.0f) : qv_RandomFloat(std::fmin(min, max), std::fmax(min, max));
        if (angular) {
            b->angularVelocity = Add(b->angularVelocity, Mul(v, r));
            b->pendingAttributes |= kAngularBit;
        } else {
            b->velocity = Add(b->velocity, Mul(v, r));
            b->pendingAttributes |= kLinearBit;
        }
    });
}

qvV3 qv_DynForce_RotationToTarget(const qvM34& t, const qvM34& p, float dt)
{
    // p expressed in t's frame: the turn still to undo.
    qvM34 relative, inverse;
    qv_M34_Relative(&t, &p, relative, inverse);
    qvQuat q;
    qv_M34_ToQuat(relative, q);
    const qvV3 part{q.x, q.y, q.z};
    // The length of a unit quaternion's vector part is the sine of half the angle.
    float s = qv_V3_Length(part);
    if (s <= 1.1920929e-7f || dt <= 0) return {};
    // Rounding can push the length just above 1, where asin has no result.
    s = std::fmin(s, 1.0f);
    const float angle = 2 * std::asin(s) * kDegreesPerRadian;
    // The sign is negative because the relative turn leads from the target to p, and the spin must
    // undo it. A 90 degree turn over 0.04 s gives 2250 degrees per second, about 39.3 rad/s after
    // the conversion below.
    const float f = -angle / s / dt;
    return Mul(part, 0.017453292f * f);
}

void qv_DynForce_FollowLumpMatrix(QV::Lump* lump)
{
    qvPhysicsObject* b = BodyOf(lump);
    const qvM34* target = qv_DynLump_Matrix(lump);
    if (!b || !target) return;
    // The gap is measured at the centre of mass because rotation pivots there and leaves it in
    // place. The factor 25 closes the gap in 0.04 s: 0.2 units become 5 units per second.
    b->velocity = Mul(Sub(WorldPoint(*target, b->centreOfMass), WorldPoint(b->physicsMatrix, b->centreOfMass)), 25.0f);
    b->angularVelocity = qv_DynForce_RotationToTarget(*target, b->physicsMatrix, QV_PHYS_STEP);
    b->pendingAttributes |= kLinearBit | kAngularBit;
}

int qv_DynForce_RotationSteps(float a, bool substeps)
{
    // Written as a negated comparison so that a NaN also gives 0 steps.
    if (!(a >= 1e-7f)) return 0;
    if (substeps && a > 0.007615435f) {
        // Each sub-step turns at most about 0.1745 rad, the square root of the divisor, until the
        // cap of 400 is reached. A turn of 0.5 rad has a = 0.25 and gives floor(2.86) + 1 = 3
        // steps; a = 0.01 still gives 1.
        const int n = int(std::floor(std::sqrt(a / 0.03046174f))) + 1;
        return n > 400 ? 400 : n;
    }
    return 1;
}

void qv_DynForce_Update(uint32_t flags, QV::Lump* lump, float dt)
{
    qvPhysicsObject* root = BodyOf(lump);
    if (!root) return;
    // Timed actions finish on the whole tree before any immediate one runs, so an immediate
    // set-velocity passed down from a parent is not altered by a child's timed actions in the same
    // update.
    WalkTree(root, [&](qvPhysicsObject* b) { RunTimed(b, dt); });
    WalkTree(root, [&](qvPhysicsObject* b) { RunImmediate(b, dt); });
    // Just the root is moved here. With this activity bit set it is not moved either, but its
    // actions have been applied and used up all the same.
    if (!(root->activity & 0x800)) Integrate(root, lump, flags, dt);
}

namespace {

// The subtree flag is on, so each jointed body below receives the same vector, and a given point
// is read in each body's own local space. A lump without a body is also reported as
// QV_ERR_POOL_GROW.
int QueueVector(QV::Lump* lump, int32_t kind, const qvV3* point, const qvV3& v)
{
    qvDynAction* a = qv_DynForce_Queue(lump, kind, true);
    if (!a) return qv_Fail(QV_ERR_POOL_GROW);
    a->v = v;
    if (point) a->p = *point;
    return QV_OK;
}

bool IsZero(const qvV3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

} // namespace

// Has no effect until the next qv_DynForce_Update, which scales the force by its step length.
int qv_DynObject_AddForce(QV::Lump* lump, const qvV3& force) { return QueueVector(lump, QV_DYN_ACT_FORCE, nullptr, force); }

int qv_DynObject_AddForceAt(QV::Lump* lump, const qvV3& point, const qvV3& force)
{
    return QueueVector(lump, QV_DYN_ACT_FORCE_AT, &point, force);
}

int qv_DynObject_AddImpulse(QV::Lump* lump, const qvV3& impulse)
{
    return QueueVector(lump, QV_DYN_ACT_IMPULSE, nullptr, impulse);
}

int qv_DynObject_AddImpulseAt(QV::Lump* lump, const qvV3& point, const qvV3& impulse)
{
    return QueueVector(lump, QV_DYN_ACT_IMPULSE_AT, &point, impulse);
}

void qv_DynObject_AddLinearVelocityRecursive(QV::Lump* lump, const qvV3& v, float min, float max)
{
    // The velocity is added at once, not queued, so the body has to be woken here; a zero vector
    // leaves a resting body undisturbed.
    if (!IsZero(v)) qv_DynObject_Wake(lump);
    qv_DynForce_AddVelocityToTree(false, v, lump, min, max);
}

void qv_DynObject_AddAngularVelocityRecursive(QV::Lump* lump, const qvV3& v, float min, float max)
{
    // The lump's own body is woken although its spin is unchanged, as the tree walk gives the root
    // a share of 0.
    if (!IsZero(v)) qv_DynObject_Wake(lump);
    qv_DynForce_AddVelocityToTree(true, v, lump, min, max);
}
