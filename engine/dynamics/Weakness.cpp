// The weakness behaviours and their names. The "BreakJoint" call-back is found by name in the
// named-function registry each time (the dynamics' start-up registers it); without it a force
// overload changes nothing (9, with a log line).
#include "engine/dynamics/Weakness.h"

#include "engine/dynamics/Behaviours.h"
#include "engine/dynamics/DynLink.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Joints.h"
#include "engine/dynamics/Springs.h"
#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/system/Log.h"
#include "engine/system/NameRegistry.h"

#include <cmath>
#include <memory>
#include <new>

using namespace qvVec;

namespace {

// Both stay null until another part of the dynamics installs them, and each is tested before use.
// With no protected test no lump counts as protected; with no join a released body keeps the
// environment it has.
struct WeaknessHooks {
    qvDynProtectedTest isProtected = nullptr;
    qvDynEnvironmentJoin join = nullptr;
};

// Built on first use, so the installing setters may be called before anything else here has run.
WeaknessHooks& Hooks()
{
    static WeaknessHooks hooks;
    return hooks;
}

// The position matters: registration pairs kNames[i] with Make(i), so a name moved or inserted
// here needs the same change in the switch below.
const char* const kNames[QV_DYN_WEAKNESS_NAMES] = {
    "ConstraintTorqueWeaknessNoTwistCallBack",
    "ConstraintWeaknessSpinFailure",
    "ConstraintWeaknessSlideFailure",
    "ConstraintForceWeaknessCallBack",
    "ConstraintTorqueWeaknessCallBack",
    "BreakJoint",
    "RemoveAngularConstraintsForAFrame",
    "RemoveAngularConstraintsForAFrameNoTwist",
};

// Cases 3 and 4 make the same class, but each call allocates, so those two names hold separate
// instances. A failed allocation comes back as an empty pointer instead of an exception.
std::unique_ptr<qvIInstanceLibraryBase> Make(int i)
{
    switch (i) {
    case 0: return std::unique_ptr<qvIInstanceLibraryBase>(new (std::nothrow) qvJointFailureNoTwist);
    case 1: return std::unique_ptr<qvIInstanceLibraryBase>(new (std::nothrow) qvSpinFailure);
    case 2: return std::unique_ptr<qvIInstanceLibraryBase>(new (std::nothrow) qvSlideFailure);
    case 3:
    case 4: return std::unique_ptr<qvIInstanceLibraryBase>(new (std::nothrow) qvJointFailure);
    case 5: return std::unique_ptr<qvIInstanceLibraryBase>(new (std::nothrow) qvBreakJoint);
    case 6: return std::unique_ptr<qvIInstanceLibraryBase>(new (std::nothrow) qvRemoveAngularConstraintsForAFrame);
    default: return std::unique_ptr<qvIInstanceLibraryBase>(new (std::nothrow) qvRemoveAngularConstraintsForAFrameNoTwist);
    }
}

QV::Lump* LumpOf(qvPhysicsObject* body) { return body ? body->lump : nullptr; }

// The way back from a link reference to its lump, for the restore, which is handed only the
// reference. It depends on where the reference sits inside the lump. Null is caught first, since
// stepping back from it would give a pointer that is not null and names nothing.
QV::Lump* LumpOfRef(qvDynRef* ref)
{
    // The reference is the word after the lump's first word.
    return ref ? reinterpret_cast<QV::Lump*>(reinterpret_cast<uint8_t*>(ref) - sizeof(void*)) : nullptr;
}

int BreakJoint(qvPhysicsObject* a, qvPhysicsObject* b, qvPhysConstraintRow* rows, int count)
{
    // The cast takes the registry entry's type on trust, so whatever is registered under this name
    // must have exactly this signature.
    const auto callBack = reinterpret_cast<qvPhysLimitWeakness>(qv_NameRegistry_Find("BreakJoint"));
    if (!callBack) {
        qv_ScriptLog_Printf("Dynamics: no BreakJoint call-back; the joint holds");
        return QV_PHYS_NO_RESPONSE;
    }
    // This path has no limit record, so the call-back gets null for it and zero for strength and
    // impulse; it has the two lumps and the solver rows to work from. The context lives on this
    // stack frame and must not be kept after the call.
    qvPhysLimitContext context;
    context.rows = rows;
    context.count = count;
    return callBack(LumpOf(a), LumpOf(b), nullptr, 0.0f, 0.0f, &context);
}

// Both counts share the one kind value, so a caller that changes one of them must read the other
// back and pass it again.
void SetCounts(qvPhysicsJoint* j, int linear, int angular) { j->kind = qv_DynJoint_Kind(linear, angular); }

void QueueRestore(QV::Lump* lump, int occasion)
{
    // A body without an element has nothing to hang the call link on. Nothing is queued for it,
    // and the change to its joint then stays.
    qvDynRef* ref = qv_DynLump_Ref(lump);
    if (ref && ref->element) qv_DynBehaviours_QueueCall(ref, occasion, qv_Dyn_WeaknessRestore);
}

// Angular count 0 and a restore at the occasion; 9 for a protected lump or a missing joint.
int FreeRotation(qvPhysicsObject* a, qvPhysicsObject* b, int occasion)
{
    QV::Lump* lump = LumpOf(a);
    if (!lump || qv_DynWeakness_IsProtected(lump)) return QV_PHYS_NO_RESPONSE;
    qvPhysicsJoint* j = qv_DynJoint_Find(lump, LumpOf(b));
    if (!j) return QV_PHYS_NO_RESPONSE;
    // The linear count is carried over, so the bodies stay attached while they turn freely: a
    // joint with 3 linear and 3 angular rows goes to 3 and 0.
    SetCounts(j, qv_DynJoint_LinearCount(j->kind), 0);
    QueueRestore(lump, occasion);
    return QV_PHYS_CHANGED;
}

// Only the twist about the body's Y axis stays constrained; the torque limit is not tested again
// until the restore (or ever, on a joint to a parent or partner).
int KeepTwist(qvPhysicsObject* a, qvPhysicsObject* b)
{
    QV::Lump* lump = LumpOf(a);
    if (!lump || qv_DynWeakness_IsProtected(lump)) return QV_PHYS_NO_RESPONSE;
    QV::Lump* other = LumpOf(b);
    qvPhysicsJoint* j = qv_DynJoint_Find(lump, other);
    // An angular count of 1 means the twist axis is already the one left. Answering 9 here keeps a
    // repeated overload from rebuilding the axis and queueing another restore.
    if (!j || qv_DynJoint_AngularCount(j->kind) == 1) return QV_PHYS_NO_RESPONSE;
    // The old angular constraints are dropped before the twist axis is added, so that it is the
    // only one afterwards.
    SetCounts(j, qv_DynJoint_LinearCount(j->kind), 0);
    const qvM34 m = qv_DynJoint_PhysicsMatrix(lump);
    qv_DynJoint_AddAngularAxis(m.Y, other, lump);
    qv_DynJoint_SetAngularGivenWay(lump, other);
    QueueRestore(lump, DynHook_AfterPhysics);
    return QV_PHYS_CHANGED;
}

// Nothing constrained any more, and the body back in the default environment.
void Release(QV::Lump* lump, QV::Lump* other)
{
    // The joint may already be gone; the environment change below is made either way.
    if (qvPhysicsJoint* j = qv_DynJoint_Find(lump, other)) SetCounts(j, 0, 0);
    if (Hooks().join) Hooks().join(lump, 3, 1);
}

} // namespace

// The angular flag tells which limit was exceeded: torque frees the rotation until the next step's
// start, force goes to the break call-back with the solver rows.
int qvJointFailure::Respond(qvPhysicsObject* a, qvPhysicsObject* b, bool angular, float, qvPhysConstraintRow* rows,
                            int count)
{
    return angular ? FreeRotation(a, b, DynHook_StepStart) : BreakJoint(a, b, rows, count);
}

// The angular flag is ignored, so a force overload frees the rotation too and the joint is not
// broken.
int qvRemoveAngularConstraintsForAFrame::Respond(qvPhysicsObject* a, qvPhysicsObject* b, bool, float,
                                                 qvPhysConstraintRow*, int)
{
    return FreeRotation(a, b, DynHook_StepStart);
}

int qvJointFailureNoTwist::Respond(qvPhysicsObject* a, qvPhysicsObject* b, bool angular, float,
                                   qvPhysConstraintRow* rows, int count)
{
    return angular ? KeepTwist(a, b) : BreakJoint(a, b, rows, count);
}

int qvRemoveAngularConstraintsForAFrameNoTwist::Respond(qvPhysicsObject* a, qvPhysicsObject* b, bool, float,
                                                        qvPhysConstraintRow*, int)
{
    return KeepTwist(a, b);
}

// Torque and force overloads end alike in the break call-back, whose answer is passed on
// unchanged.
int qvBreakJoint::Respond(qvPhysicsObject* a, qvPhysicsObject* b, bool, float, qvPhysConstraintRow* rows, int count)
{
    return BreakJoint(a, b, rows, count);
}

// Unlike the joint failures this asks no protected test. A force overload lets the body go; a
// torque overload keeps the joint as it is and brakes the spin with a damper. The timed forces are
// cleared in both cases, before either change.
int qvSpinFailure::Respond(qvPhysicsObject* a, qvPhysicsObject* b, bool angular, float, qvPhysConstraintRow*, int)
{
    QV::Lump* lump = LumpOf(a);
    if (!lump) return QV_PHYS_NO_RESPONSE;
    QV::Lump* other = LumpOf(b);
    qv_DynForce_ClearTimed(lump);
    if (!angular) {
        Release(lump, other);
        return QV_PHYS_CHANGED;
    }
    // The damper works about the spin's axis; a body that does not spin has none, and gets none.
    const qvV3 w = a->angularVelocity;
    const float square = Dot(w, w);
    if (square > 0) {
        // Dividing by the length makes a unit axis: a spin of (0, 3, 4) has square 25 and gives
        // (0, 0.6, 0.8). The test above keeps a zero spin out of the division.
        const qvV3 axis = WorldDir(a->physicsMatrix, Mul(w, 1 / std::sqrt(square))); // the spin is in the body's frame
        qv_DynSpring_AddAxisDamper(lump, axis, other, 1.0f);
    }
    return QV_PHYS_CHANGED;
}

// The mirror of the spin failure: here the force overload gets the damper, along a line between
// the two lumps, and the torque overload releases the body.
int qvSlideFailure::Respond(qvPhysicsObject* a, qvPhysicsObject* b, bool angular, float, qvPhysConstraintRow*, int)
{
    QV::Lump* lump = LumpOf(a);
    if (!lump) return QV_PHYS_NO_RESPONSE;
    QV::Lump* other = LumpOf(b);
    qv_DynForce_ClearTimed(lump);
    if (!angular) {
        qv_DynSpring_AddLineDamper(other, lump, 1.0f);
        return QV_PHYS_CHANGED;
    }
    // Every link of the element goes, a restore queued earlier in this step with them.
    qv_DynLink_DestroyAllOf(qv_DynLump_Ref(lump));
    Release(lump, other);
    return QV_PHYS_CHANGED;
}

const char* qv_DynWeakness_Name(int i) { return i >= 0 && i < QV_DYN_WEAKNESS_NAMES ? kNames[i] : nullptr; }

void qv_DynWeakness_Register()
{
    qvInstanceLibrary* library = qvInstanceLibrary::Instance();
    if (!library) return; // the engine made none: nothing can name a behaviour
    // The library takes over each instance through the unique pointer, so nothing here keeps or
    // frees them.
    for (int i = 0; i < QV_DYN_WEAKNESS_NAMES; ++i) library->Add(kNames[i], Make(i));
}

void qv_DynWeakness_Release()
{
    qvInstanceLibrary* library = qvInstanceLibrary::Instance();
    if (!library) return;
    for (const char* name : kNames) library->Add(name, nullptr);
}

qvIDynWeaknessConstraints* qv_DynWeakness_Find(const char* name)
{
    qvDynWeaknessBehaviour* found = nullptr;
    const qvInstanceLibrary* library = qvInstanceLibrary::Instance();
    // The search asks for the common behaviour class, so an instance of another kind stored under
    // the name is not returned as a weakness.
    return library && library->FindAs(name, &found) ? found : nullptr;
}

void qv_DynWeakness_SetProtectedTest(qvDynProtectedTest test) { Hooks().isProtected = test; }

bool qv_DynWeakness_IsProtected(QV::Lump* lump) { return lump && Hooks().isProtected && Hooks().isProtected(lump); }

void qv_DynWeakness_SetEnvironmentJoin(qvDynEnvironmentJoin join) { Hooks().join = join; }

bool qv_Dyn_WeaknessRestore(qvDynRef* ref, qvDynLinkType*)
{
    QV::Lump* lump = LumpOfRef(ref);
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    // The body may have gone, or its lump become protected, between queueing and this call. True
    // ends the link in that case too, so it is not tried again.
    if (!body || qv_DynWeakness_IsProtected(lump)) return true;
    // Three angular rows lock every rotation, while the linear count is kept as found.
    if (qvPhysicsJoint* j = qv_DynJoint_GetOrMake(nullptr, lump)) SetCounts(j, qv_DynJoint_LinearCount(j->kind), 3);
    const qvV3 zero{};
    // With an element the velocities go through its attributes; a body without one has them
    // written directly.
    if (ref->element) {
        qv_DynElement_SetAttribute(ref, QV_DYN_ATTR_VELOCITY, &zero, 0, 0, nullptr);
        qv_DynElement_SetAttribute(ref, QV_DYN_ATTR_ANGULAR_VELOCITY, &zero, 0, 0, nullptr);
    } else {
        body->velocity = body->angularVelocity = zero;
    }
    // Undoes the mark set when only the twist was kept, so the torque limit is tested again.
    qv_DynJoint_ClearAngularGivenWay(lump);
    return true;
}
