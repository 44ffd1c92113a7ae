// Forces, impulses and velocities: game code, scripts and the environments never change a body's
// velocity while the world is stepped; they queue actions on the body's lump, and the world step
// applies them before the physics frame: first the timed actions (every step for a while), then
// the immediate ones (once), then, for bodies the physics frame does not move, the integration
// of position and rotation. Actions and timed nodes come from two engine pools (64 a bunch); the
// engine lock is held only while a block is taken or given back. Main thread only.
#pragma once

#include "engine/maths/Matrix.h"

#include <cstdint>

namespace QV {
class Lump;
}
struct qvPhysicsObject;
struct qvDynLinkType;

// Action kinds; v is the action's vector, dt the step.
enum : int32_t {
    QV_DYN_ACT_FORCE = 0,         // velocity += v dt / mass
    QV_DYN_ACT_IMPULSE = 1,       // velocity += v / mass
    QV_DYN_ACT_FORCE_AT = 2,      // force v at point p
    QV_DYN_ACT_IMPULSE_AT = 3,    // impulse v at point p
    QV_DYN_ACT_LINEAR_ACCEL = 4,  // velocity += v dt
    QV_DYN_ACT_LINEAR_BRAKE = 5,  // each component towards 0 by v dt, never past it
    QV_DYN_ACT_SET_LINEAR = 6,    // velocity := v
    QV_DYN_ACT_ANGULAR_ACCEL = 7, // spin += v dt
    QV_DYN_ACT_ANGULAR_BRAKE = 8, // as 5 on the spin
    QV_DYN_ACT_SET_ANGULAR = 9,   // spin := v
    QV_DYN_ACT_STOP = 10,         // both := 0
    QV_DYN_ACT_KINDS = 11,
};

// Bits of the per-step update's flags (the low three bits of the object's activity flags).
enum : uint32_t {
    QV_DYN_STEP_MOVE = 0x1,
    QV_DYN_STEP_ROTATE = 0x2,
    QV_DYN_STEP_SUBSTEPS = 0x4, // rotate keeping the angular momentum, in sub-steps when fast
};

struct qvDynAction {
    int32_t kind = 0;
    uint8_t subtree = 0; // also the body's jointed subtree
    qvDynAction* next = nullptr;
    qvV3 v{};
    qvV3 p{}; // the lump's own space (that of the centre of mass); kinds 2 and 3
};

struct qvDynTimedNode {
    QV::Lump* lump = nullptr;
    qvDynAction* action = nullptr;
    float remaining = 0; // seconds; 0 runs until removed
    qvDynTimedNode* next = nullptr;
    qvDynTimedNode** prevLink = nullptr;
};

int qv_DynForce_CreatePools(); // 0, or 14 when a pool cannot be made
void qv_DynForce_DestroyPools();
int qv_DynForce_PoolLive(int which); // 0 actions, 1 timed nodes; -1 without the pool
const qvV3& qv_DynForce_Zero();      // the engine-wide zero vector
// The link types run when an integrated body starts moving and when it comes to rest (none: no
// links run).
void qv_DynForce_SetMotionLinks(qvDynLinkType* started, qvDynLinkType* stopped);

// Queueing. Null (last error 100) when a pool is dry or the lump has no body or the kind is
// outside 0..10 (last error 30, with a log line). The caller fills v and p.
qvDynAction* qv_DynForce_Queue(QV::Lump* lump, int32_t kind, bool subtree);
// Timed: wakes the body unless the kind is a brake.
qvDynTimedNode* qv_DynForce_QueueTimed(QV::Lump* lump, int32_t kind, float duration, bool subtree);
// The vector forms of the timed kinds 4, 5, 7 and 8. A lasting acceleration also wakes a body
// whose activity flags have any of 0x2800.
qvDynTimedNode* qv_DynForce_QueueTimedVector(QV::Lump* lump, int32_t kind, const qvV3& v, float duration,
                                             bool subtree);
void qv_DynForce_RemoveTimed(qvDynTimedNode* node, QV::Lump* lump);
void qv_DynForce_ClearTimed(QV::Lump* lump); // the environments' links too
void qv_DynForce_ClearTimedKeepingEnvironment(QV::Lump* lump);
int qv_DynForce_CopyTimed(QV::Lump* lump, QV::Lump* from); // 0, or 100 when a pool ran dry
void qv_DynForce_FreeImmediate(QV::Lump* lump);
// Gives back every queued action of the body, timed (the environments' links too) and immediate;
// the body needs no lump (it is being destroyed).
void qv_DynForce_FreeAllOf(qvPhysicsObject* body);
void qv_DynForce_Stop(QV::Lump* lump, bool subtree);

// Direct operations of the step.
void qv_DynForce_ApplyForceAt(qvPhysicsObject* body, const qvV3& point, const qvV3& force, float dt);
// Adds the vector to the root body (linear: all of it, angular: none of it) and vector * r to
// every other body of its jointed subtree, r drawn per body between min and max.
void qv_DynForce_AddVelocityToTree(bool angular, const qvV3& v, QV::Lump* lump, float min, float max);
// Velocities that carry the body from its physics matrix to its lump's matrix in one step.
void qv_DynForce_FollowLumpMatrix(QV::Lump* lump);
// The spin (degrees converted to radians per second, body frame) that turns p onto t in dt.
qvV3 qv_DynForce_RotationToTarget(const qvM34& t, const qvM34& p, float dt);
// How a step turning |w|^2 dt^2 = a is integrated: 0 not at all, 1 one step, n sub-steps.
int qv_DynForce_RotationSteps(float a, bool substeps);
// The world step's update of one object (its timed and immediate actions, then the integration).
void qv_DynForce_Update(uint32_t flags, QV::Lump* lump, float dt);

// The lump's script methods: an immediate action on the whole jointed subtree.
int qv_DynObject_AddForce(QV::Lump* lump, const qvV3& force);
int qv_DynObject_AddForceAt(QV::Lump* lump, const qvV3& point, const qvV3& force);
int qv_DynObject_AddImpulse(QV::Lump* lump, const qvV3& impulse);
int qv_DynObject_AddImpulseAt(QV::Lump* lump, const qvV3& point, const qvV3& impulse);
// Wake the body when v is not zero, then add velocity to the tree.
void qv_DynObject_AddLinearVelocityRecursive(QV::Lump* lump, const qvV3& v, float min, float max);
void qv_DynObject_AddAngularVelocityRecursive(QV::Lump* lump, const qvV3& v, float min, float max);
