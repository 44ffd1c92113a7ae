// What a weak joint does when the island solve finds it carrying more than its force or torque
// limit: seven stateless behaviours, one shared instance per registered name in the instance
// library. Four of them free the joint's rotation now and queue a call that pins the body again
// a little later (at the next step's start, or right after the physics frame). A body whose lump
// is bound to an object pool and whose break was already reported is protected: the guarded
// behaviours leave it alone. Main thread (inside the physics frame).
#pragma once

#include "engine/dynamics/ClassFactory.h"
#include "engine/dynamics/DynController.h"
#include "engine/physics/PhysJoint.h"

namespace QV {
class Lump;
}
struct qvDynLinkType;

// The behaviours; Respond answers 9 (nothing happened) or 11 (the joint gave way), or, for the
// two that hand force overloads on, what the "BreakJoint" call-back answers.
class qvDynWeaknessBehaviour : public qvIDynWeaknessConstraints, public qvIInstanceLibraryBase {};

class qvJointFailure : public qvDynWeaknessBehaviour {
public:
    int Respond(qvPhysicsObject* a, qvPhysicsObject* b, bool angular, float limit, qvPhysConstraintRow* rows,
                int count) override;
};
class qvRemoveAngularConstraintsForAFrame : public qvDynWeaknessBehaviour {
public:
    int Respond(qvPhysicsObject* a, qvPhysicsObject* b, bool angular, float limit, qvPhysConstraintRow* rows,
                int count) override;
};
class qvJointFailureNoTwist : public qvDynWeaknessBehaviour {
public:
    int Respond(qvPhysicsObject* a, qvPhysicsObject* b, bool angular, float limit, qvPhysConstraintRow* rows,
                int count) override;
};
class qvRemoveAngularConstraintsForAFrameNoTwist : public qvDynWeaknessBehaviour {
public:
    int Respond(qvPhysicsObject* a, qvPhysicsObject* b, bool angular, float limit, qvPhysConstraintRow* rows,
                int count) override;
};
class qvBreakJoint : public qvDynWeaknessBehaviour {
public:
    int Respond(qvPhysicsObject* a, qvPhysicsObject* b, bool angular, float limit, qvPhysConstraintRow* rows,
                int count) override;
};
class qvSpinFailure : public qvDynWeaknessBehaviour {
public:
    int Respond(qvPhysicsObject* a, qvPhysicsObject* b, bool angular, float limit, qvPhysConstraintRow* rows,
                int count) override;
};
class qvSlideFailure : public qvDynWeaknessBehaviour {
public:
    int Respond(qvPhysicsObject* a, qvPhysicsObject* b, bool angular, float limit, qvPhysConstraintRow* rows,
                int count) override;
};

// The eight names, in the order they are registered, and the behaviour each names.
constexpr int QV_DYN_WEAKNESS_NAMES = 8;
const char* qv_DynWeakness_Name(int i); // null outside 0..7
// Puts a new instance beside each name in the instance library (a failed allocation leaves the
// name empty; nothing without the engine's library). Releasing empties the names again and frees the instances.
void qv_DynWeakness_Register();
void qv_DynWeakness_Release();
qvIDynWeaknessConstraints* qv_DynWeakness_Find(const char* name); // null for an unknown or empty name

// Whether a lump is protected (bound to an object pool, its break already reported). The object
// pools install the test; without one nothing is protected.
using qvDynProtectedTest = bool (*)(QV::Lump* lump);
void qv_DynWeakness_SetProtectedTest(qvDynProtectedTest test);
bool qv_DynWeakness_IsProtected(QV::Lump* lump);
// How a freed body joins the default environment again (mode 3, kind 1). The environments install
// it; without one the body joins nothing.
using qvDynEnvironmentJoin = void (*)(QV::Lump* lump, int mode, int kind);
void qv_DynWeakness_SetEnvironmentJoin(qvDynEnvironmentJoin join);

// The deferred restore, run as a call link: nothing for a protected lump; otherwise the world
// joint (made when missing) locks the orientation, both velocities become zero and the world
// joint's angular given-way byte is cleared. Finishes its link.
bool qv_Dyn_WeaknessRestore(qvDynRef* ref, qvDynLinkType* trigger);
