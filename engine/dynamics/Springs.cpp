// The engine-wide spring list and its pool. The sides of a spring read their placements from
// their elements' physics-matrix attribute; forces go through the force step's force-at-point
// operation, angular impulses straight into the body-frame angular velocity.
#include "engine/dynamics/Springs.h"

#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Forces.h"
#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

using namespace qvVec;

namespace {

// The angular kinds turn a torque into an impulse with this fixed step and ignore the dt given to
// Evaluate. The linear and line kinds hand dt on to the force operation.
constexpr float kStep = 0.04f;
constexpr float kTiny = 1.1920929e-7f;
constexpr float kPi = 3.14159265f;

// One list holds the springs of all bodies in order of creation. The pool number stays 0 until the
// first spring is allocated.
struct SpringTables {
    int pool = 0;
    qvDynSpring* head = nullptr;
};

SpringTables& Tables()
{
    static SpringTables tables;
    return tables;
}

qvPhysicsObject* BodyOf(QV::Lump* lump) { return lump ? qv_DynLump_Physics(lump) : nullptr; }

// The member pointer lets the same code serve the engine-wide list and a body's own list. The
// record's link must be null on entry, because it becomes the tail.
template <class T>
void Append(T*& head, T* record, T* T::*next)
{
    T** at = &head;
    while (*at) at = &((*at)->*next);
    *at = record;
}

// Walks the links rather than the records, so removing the head needs no special case. False means
// the record was not on the list, which Remove uses as its validity test.
template <class T>
bool Unlink(T*& head, T* record, T* T::*next)
{
    for (T** at = &head; *at; at = &((*at)->*next)) {
        if (*at != record) continue;
        *at = record->*next;
        return true;
    }
    return false;
}

// A side of the spring: its lump, body and placement, when it takes part.
struct Side {
    QV::Lump* lump = nullptr;
    qvPhysicsObject* body = nullptr;
    qvM34 m = qv_M34_Identity();
    // An inactive side still supplies its placement, but takes no force or impulse.
    bool active = false;
};

// A null lump gives an inactive side with the identity matrix, which is how a spring held by the
// world is represented. The matrix is copied only when the attribute has the expected size.
Side SideOf(QV::Lump* lump)
{
    Side s;
    s.lump = lump;
    s.body = BodyOf(lump);
    qvDynRef* ref = lump ? qv_DynLump_Ref(lump) : nullptr;
    s.active = s.body && qv_DynElement_State(ref) == 1;
    uint32_t size = 0;
    if (const void* at = lump ? qv_DynElement_AttributeAddress(ref, QV_DYN_ATTR_PHYSICS_MATRIX, &size) : nullptr;
        at && size == sizeof(qvM34))
        s.m = *static_cast<const qvM34*>(at);
    return s;
}

qvV3 InverseMoments(const qvPhysicsObject* b)
{
    const qvV3& i = b->inertia;
    // A zero moment yields a zero inverse, so that axis does not respond to impulses instead of
    // dividing by zero.
    return {i.x ? 1 / i.x : 0, i.y ? 1 / i.y : 0, i.z ? 1 / i.z : 0};
}

// An angular impulse about a world axis: the change of spin per body axis over the moments.
void AngularImpulse(Side& s, const qvV3& worldImpulse)
{
    if (!s.active) return;
    const qvV3 local = LocalDir(s.m, worldImpulse);
    const qvV3 inv = InverseMoments(s.body);
    s.body->angularVelocity = Add(s.body->angularVelocity, {local.x * inv.x, local.y * inv.y, local.z * inv.z});
    // The spin is changed without the controller's set call, so its attribute bit is marked as
    // pending here.
    s.body->pendingAttributes |= qv_DynAttr_Bit(QV_DYN_ATTR_ANGULAR_VELOCITY);
}

// The inverse inertia about a world axis.
float InverseAbout(const Side& s, const qvV3& worldAxis)
{
    if (!s.active) return 0;
    const qvV3 a = LocalDir(s.m, worldAxis), inv = InverseMoments(s.body);
    // With a = (0, 1, 0) and a moment of 4 about y the result is 0.25: the spin gained about the
    // axis per unit of angular impulse.
    return a.x * a.x * inv.x + a.y * a.y * inv.y + a.z * a.z * inv.z;
}

qvV3 WorldSpin(const Side& s) { return s.body ? WorldDir(s.m, s.body->angularVelocity) : qvV3{}; }

void Force(Side& s, const qvV3& anchor, const qvV3& worldForce, float dt)
{
    if (!s.active) return;
    // There is no force threshold here, so even a zero force wakes a resting body.
    if (s.body->resting) qv_DynObject_Wake(s.lump);
    qv_DynForce_ApplyForceAt(s.body, anchor, worldForce, dt);
}

// Without a lump the anchor is already a world point.
qvV3 WorldAnchor(const Side& s, const qvV3& anchor) { return s.lump ? WorldPoint(s.m, anchor) : anchor; }

// The velocity of a body point (local) in the world.
qvV3 PointVelocity(const Side& s, const qvV3& local)
{
    if (!s.body) return {};
    const qvV3 r = WorldDir(s.m, Sub(local, s.body->centreOfMass));
    return Add(s.body->velocity, Cross(WorldSpin(s), r));
}

// The target axis is read in B's frame when there is a B and in the world otherwise, then
// expressed in A's frame, where the stored axis lives.
qvV3 TargetInA(const qvDynSpring& sp, const Side& a, const Side& b)
{
    const qvV3 world = b.lump ? WorldDir(b.m, sp.targetAxis) : sp.targetAxis;
    return LocalDir(a.m, world);
}

// The callback decides by its return code: on a match the caller skips this step's force and
// returns without reading the spring again, as the callback may have removed it.
bool Stops(qvDynSpring* sp, int code)
{
    return sp->weakness && sp->weakness(sp->a, sp->b, sp, sp->threshold) == code;
}

void Torsion(qvDynSpring* sp, Side& a, Side& b)
{
    // For a torsion spring the factors field holds the twist axis in A's frame; the angular damper
    // keeps its decay factors in the same field.
    const qvV3 n = Unit(WorldDir(a.m, sp->factors));
    const qvV3 r = WorldDir(a.m, sp->referenceAxis);
    const qvV3 other = b.lump ? WorldDir(b.m, sp->storedAxis) : sp->storedAxis;
    // The twist of A's reference from B's, about the axis, counted over whole turns.
    const qvV3 flat = Sub(other, Mul(n, Dot(n, other)));
    // Only B's axis needs flattening: the part of r along n drops out of both arguments because
    // flat is perpendicular to n.
    const float angle = std::atan2(Dot(n, Cross(flat, r)), Dot(flat, r));
    // Detects the wrap of atan2 at half a turn. Going from -3.0 to 3.1 lowers turns by one, so the
    // twist reads 3.1 - 6.28 = -3.18 and continues smoothly. The quarter-turn limits keep small
    // movements through zero from counting.
    if (sp->lastAngle < -kPi / 2 && angle >= kPi / 2) sp->turns -= 1;
    else if (sp->lastAngle >= kPi / 2 && angle < -kPi / 2) sp->turns += 1;
    sp->lastAngle = angle;
    const float torque = (angle + 2 * kPi * sp->turns) * sp->strength;
    if (torque > sp->threshold && Stops(sp, 12)) return;
    AngularImpulse(b, Mul(n, torque * kStep));
    AngularImpulse(a, Mul(n, -torque * kStep));
}

// B only supplies the direction of the target; the reaction is not applied to it.
void AxisSpring(qvDynSpring* sp, Side& a, Side& b)
{
    const qvV3 target = Unit(TargetInA(*sp, a, b));
    const qvV3 s = Cross(sp->storedAxis, target);
    const float length = qv_V3_Length(s);
    // The length is the sine of the angle when both axes are unit vectors, so 0.02 is a little
    // over one degree. It is recorded before the active test, so it also follows an inactive A.
    sp->bent = length > 0.02f ? 1 : 0;
    if (!a.active) return;
    if (length > kTiny) {
        // Turning about stored x target brings the stored axis onto the target.
        const float angle = std::atan2(length, Dot(sp->storedAxis, target));
        const qvV3 inv = InverseMoments(a.body);
        // Dividing by the length makes s a unit axis, so the impulse has the size angle * strength
        // * kStep. Both axes are in A's frame, so the inverse moments apply directly.
        const float k = angle * sp->strength * kStep / length;
        a.body->angularVelocity = Add(a.body->angularVelocity, {s.x * k * inv.x, s.y * k * inv.y, s.z * k * inv.z});
        a.body->pendingAttributes |= qv_DynAttr_Bit(QV_DYN_ATTR_ANGULAR_VELOCITY);
    }
    // A resting body wakes only once its spin exceeds about 0.03 (0.001 squared-speed limit).
    // Below that the spin is cleared, so small pulls do not pile up step after step.
    if (a.body->resting) {
        const qvV3& w = a.body->angularVelocity;
        if (Dot(w, w) > 0.001f) qv_DynObject_Wake(a.lump);
        else a.body->angularVelocity = {};
    }
}

void Linear(qvDynSpring* sp, Side& a, Side& b, float dt)
{
    const qvV3 d = Sub(WorldAnchor(b, sp->anchorB), WorldAnchor(a, sp->anchorA));
    const float length = qv_V3_Length(d);
    const float f = (length - sp->restLength) * sp->strength;
    // A rest length of 2, a strength of 50 and a distance of 3 pull A towards B with 50.
    // Coincident anchors have no direction, so the force is laid along world x.
    const qvV3 force = length > kTiny ? Mul(d, f / length) : qvV3{f, 0, 0};
    // Squares are compared to catch stretching and compression alike. The callback receives B
    // before A, the reverse of the order in Stops.
    if (sp->weakness && Dot(force, force) > sp->threshold * sp->threshold &&
        sp->weakness(sp->b, sp->a, sp, sp->threshold) == 12)
        return;
    Force(a, sp->anchorA, force, dt);
    Force(b, sp->anchorB, Neg(force), dt);
}

// The unit bisector of the stored axis and the current target, in the world.
qvV3 Bisector(const qvDynSpring& sp, const Side& a, const Side& b)
{
    const qvV3 local = Add(Unit(sp.storedAxis), Unit(TargetInA(sp, a, b)));
    return Unit(WorldDir(a.m, local));
}

void AxisFriction(qvDynSpring* sp, Side& a, Side& b)
{
    const qvV3 axis = Bisector(*sp, a, b);
    const float k = InverseAbout(a, axis) + InverseAbout(b, axis);
    // Zero means that neither side can turn about the axis, and the division below needs a
    // positive value.
    if (k <= 0) return;
    const float spin = Dot(Sub(WorldSpin(a), WorldSpin(b)), axis);
    const float limit = sp->strength2 * kStep;
    // The impulse -spin / k would stop the relative spin exactly; friction may give at most limit.
    // With spin 3, k 2 and strength2 10, the wanted -1.5 is cut to -0.4.
    const float j = std::fmax(-limit, std::fmin(limit, -spin / k));
    AngularImpulse(a, Mul(axis, j));
    AngularImpulse(b, Mul(axis, -j));
}

void AxisDamper(qvDynSpring* sp, Side& a, Side& b)
{
    const qvV3 axis = Bisector(*sp, a, b);
    const float k = InverseAbout(a, axis) + InverseAbout(b, axis);
    const float spin = Dot(Sub(WorldSpin(a), WorldSpin(b)), axis);
    const float cancel = k > 0 ? -spin / k : 0;
    float j = -spin * sp->value * kStep;
    // Damping may stop the relative spin but not reverse it. With spin 2, k 0.5 and value 100, j
    // would be -8 and is held to -4.
    if (std::fabs(cancel) < std::fabs(j)) j = cancel;
    if (sp->weakness && std::fabs(j) > sp->threshold * kStep && Stops(sp, 13)) return;
    AngularImpulse(a, Mul(axis, j));
    AngularImpulse(b, Mul(axis, -j));
}

void Line(qvDynSpring* sp, Side& a, Side& b, float dt, bool damper)
{
    const qvV3 from = WorldAnchor(a, sp->anchorA), to = WorldAnchor(b, sp->anchorB);
    // The direction runs from A to B, so a positive force draws the sides together and opposes
    // their separation.
    const qvV3 dir = Unit(Sub(to, from));
    const float separating = Dot(Sub(PointVelocity(b, sp->anchorB), PointVelocity(a, sp->anchorA)), dir);
    qvV3 force;
    if (damper) {
        const float m = separating * kStep * sp->value;
        if (sp->weakness && m > sp->threshold && Stops(sp, 13)) return;
        force = Mul(dir, m);
    } else {
        // Friction has a constant size; only its sign follows the motion along the line.
        force = Mul(dir, separating >= 0 ? sp->strength3 : -sp->strength3);
    }
    Force(a, sp->anchorA, force, dt);
    Force(b, sp->anchorB, Neg(force), dt);
}

void Evaluate(qvDynSpring* sp, float dt)
{
    Side a = SideOf(sp->a);
    Side b = SideOf(sp->b);
    // This also leaves a torsion spring's last angle and turn count, and an axis spring's bent
    // mark, as they were.
    if (!a.active && !b.active) return;
    switch (sp->kind) {
    case QV_SPRING_TORSION: Torsion(sp, a, b); break;
    case QV_SPRING_AXIS: AxisSpring(sp, a, b); break;
    case QV_SPRING_LINEAR: Linear(sp, a, b, dt); break;
    case QV_SPRING_AXIS_FRICTION: AxisFriction(sp, a, b); break;
    case QV_SPRING_LINE_FRICTION: Line(sp, a, b, dt, false); break;
    case QV_SPRING_ANGULAR_DAMPER:
        if (a.active) {
            qvV3& w = a.body->angularVelocity;
            // The factors were fixed when the damper was added, so later changes of the body's
            // moments do not alter them.
            w = {w.x * sp->factors.x, w.y * sp->factors.y, w.z * sp->factors.z};
            a.body->pendingAttributes |= qv_DynAttr_Bit(QV_DYN_ATTR_ANGULAR_VELOCITY);
        }
        break;
    case QV_SPRING_AXIS_DAMPER: AxisDamper(sp, a, b); break;
    case QV_SPRING_LINE_DAMPER: Line(sp, a, b, dt, true); break;
    default: break;
    }
}

qvM34 PhysicsMatrix(QV::Lump* lump) { return SideOf(lump).m; }

} // namespace

qvDynSpring* qv_DynSpring_Allocate(QV::Lump* lump)
{
    qvPhysicsObject* body = BodyOf(lump);
    if (!body) return nullptr;
    SpringTables& t = Tables();
    void* block = nullptr;
    {
        // The lock covers the pool calls only; the lists below are changed outside it.
        QV::MemLockGuard lock;
        if (!t.pool) t.pool = qv_Pool_Create(sizeof(qvDynSpring), 8, 1);
        block = t.pool ? qv_Pool_Alloc(t.pool, QV_MEM_ZERO) : nullptr;
    }
    if (!block) {
        qv_SetLastError(QV_ERR_POOL_GROW);
        return nullptr;
    }
    auto* sp = new (block) qvDynSpring{};
    sp->a = lump;
    // Each spring is on two lists, the engine's and that of A's body, and Remove has to take it
    // off both.
    Append(t.head, sp, &qvDynSpring::next);
    Append(body->springs, sp, &qvDynSpring::nextOfBody);
    return sp;
}

qvDynSpring* qv_DynSpring_AddAxisSpring(QV::Lump* lump, const qvV3& worldDirection, float stiffness)
{
    qvDynSpring* sp = qv_DynSpring_Allocate(lump);
    if (!sp) return nullptr;
    sp->kind = QV_SPRING_AXIS;
    sp->strength = stiffness;
    sp->targetAxis = worldDirection;
    // Storing the present direction in A's frame makes the spring start without torque; it acts
    // once A turns away from it.
    sp->storedAxis = LocalDir(PhysicsMatrix(lump), worldDirection);
    return sp;
}

qvDynSpring* qv_DynSpring_AddAngularDamper(QV::Lump* lump, float rate)
{
    qvDynSpring* sp = qv_DynSpring_Allocate(lump);
    if (!sp) return nullptr;
    const qvV3& i = BodyOf(lump)->inertia;
    sp->kind = QV_SPRING_ANGULAR_DAMPER;
    sp->value = rate;
    // A rate of 5 on a moment of 2 gives exp(-0.1), about 0.905 of the spin kept per step. An axis
    // without a moment keeps its spin.
    const auto factor = [&](float moment) { return moment > 0 ? std::exp(-rate / moment * kStep) : 1.0f; };
    sp->factors = {factor(i.x), factor(i.y), factor(i.z)};
    return sp;
}

qvDynSpring* qv_DynSpring_AddAxisDamper(QV::Lump* a, const qvV3& worldAxis, QV::Lump* b, float value)
{
    qvDynSpring* sp = qv_DynSpring_Allocate(a);
    if (!sp) return nullptr;
    sp->kind = QV_SPRING_AXIS_DAMPER;
    sp->b = b;
    sp->value = value;
    sp->targetAxis = worldAxis;
    sp->storedAxis = LocalDir(PhysicsMatrix(a), worldAxis);
    return sp;
}

qvDynSpring* qv_DynSpring_AddLineDamper(QV::Lump* b, QV::Lump* a, float value)
{
    qvDynSpring* sp = qv_DynSpring_Allocate(a);
    if (!sp) return nullptr;
    sp->kind = QV_SPRING_LINE_DAMPER;
    sp->b = b;
    sp->value = value;
    sp->anchorA = {};
    const qvV3 origin = PhysicsMatrix(a).P;
    // The anchor on B is the point where A's origin lies now, or that world point when there is no
    // B.
    sp->anchorB = b ? LocalPoint(PhysicsMatrix(b), origin) : origin;
    return sp;
}

int qv_DynSpring_Copy(QV::Lump* lump, QV::Lump* from)
{
    qvPhysicsObject* source = BodyOf(from);
    qvPhysicsObject* body = BodyOf(lump);
    if (!source || !body) return qv_Fail(QV_ERR_INVALID_PARAM);
    for (qvDynSpring* t = source->springs; t; t = t->nextOfBody) {
        qvDynSpring* sp = qv_DynSpring_Allocate(lump);
        if (!sp) return QV_ERR_POOL_GROW;
        // The block copy starts at b, so a and both list links must be declared before it, or the
        // new spring's links would be overwritten. The kind is copied separately.
        constexpr size_t start = offsetof(qvDynSpring, b);
        std::memcpy(reinterpret_cast<uint8_t*>(sp) + start, reinterpret_cast<const uint8_t*>(t) + start,
                    sizeof(qvDynSpring) - start);
        sp->kind = t->kind;
        // The partner becomes the parent of the new body, not the source's partner. A spring held
        // by the world stays so.
        if (sp->b) sp->b = body->parent ? body->parent->lump : nullptr;
    }
    return QV_OK;
}

int qv_DynSpring_Remove(qvDynSpring* spring)
{
    SpringTables& t = Tables();
    // The list search comes before any field of the spring is read, so a pointer that is not
    // listed only yields the error code.
    if (!spring || !Unlink(t.head, spring, &qvDynSpring::next)) return QV_ERR_SPRING_NOT_LISTED;
    if (qvPhysicsObject* body = BodyOf(spring->a)) Unlink(body->springs, spring, &qvDynSpring::nextOfBody);
    spring->~qvDynSpring();
    QV::MemLockGuard lock;
    qv_Pool_Free(t.pool, spring);
    return QV_OK;
}

void qv_DynSpring_RemoveOf(QV::Lump* lump)
{
    if (!lump) return;
    for (qvDynSpring* sp = Tables().head; sp;) {
        qvDynSpring* next = sp->next;
        // Springs owned by other bodies are removed too when this lump is their B side.
        if (sp->a == lump || sp->b == lump) qv_DynSpring_Remove(sp);
        sp = next;
    }
}

void qv_DynSpring_RemoveOfBody(qvPhysicsObject* body)
{
    if (!body) return;
    // A detached body's springs can no longer be found through its lump: walk its own list.
    for (qvDynSpring* sp = body->springs; sp;) {
        qvDynSpring* next = sp->nextOfBody;
        qv_DynSpring_Remove(sp);
        sp = next;
    }
    // Remove reaches the body through the lump and leaves this list untouched when that path is
    // gone, so the head is cleared here. The call after it removes springs that name the lump as
    // their B side.
    body->springs = nullptr;
    qv_DynSpring_RemoveOf(body->lump);
}

// The next spring is held across the callback, which must therefore not remove that one.
void qv_DynSpring_Evaluate(float dt)
{
    for (qvDynSpring* sp = Tables().head; sp;) {
        qvDynSpring* next = sp->next; // a weakness call-back may remove the spring
        Evaluate(sp, dt);
        sp = next;
    }
}

bool qv_DynSpring_HasFlagged(const qvPhysicsObject* body)
{
    if (!body) return false;
    for (const qvDynSpring* sp = body->springs; sp; sp = sp->nextOfBody)
        if (sp->flag) return true;
    return false;
}

bool qv_DynSpring_HasFlaggedHook(void*, const qvPhysicsObject* body) { return qv_DynSpring_HasFlagged(body); }

int qv_DynSpring_Count()
{
    int n = 0;
    for (const qvDynSpring* sp = Tables().head; sp; sp = sp->next) ++n;
    return n;
}

void qv_DynSpring_Shutdown()
{
    SpringTables& t = Tables();
    while (t.head) qv_DynSpring_Remove(t.head);
    if (t.pool) qv_Pool_Destroy(t.pool);
    // Zero makes the next allocation create a new pool.
    t.pool = 0;
}
