// Joint limit rows and limit weakness. A limit never stays as a row: each pass asks a joint's
// limits for rows, and a limit gives a one-sided row only when the motion planned for the tick
// (current placement to scene placement) carries it across its bound; the row's fraction says
// where in the tick, its depth how far beyond. Weak limits (those with a weakness call-back) give
// the weak kinds and set the step's weak-limit flag; the weakness check after a solve lets their
// call-backs keep, limit or break the joint. Kinds a joint cannot carry are physics error 8.
#pragma once

#include "engine/physics/PhysRows.h"

int qv_PhysLimit_Rows(qvPhysStep& step, qvPhysLimit* limit, const qvPhysicsJoint& joint, qvPhysicsObject* body,
                      qvPhysicsObject* partner, qvPhysConstraintRow* rows, int count);
int qv_PhysLimit_BodyRows(qvPhysStep& step, qvPhysicsObject* body, qvPhysConstraintRow* rows, int count, int max);
int qv_PhysLimit_TreeRows(qvPhysStep& step, qvPhysicsObject* node, qvPhysConstraintRow* rows, int count, int max);
// The twist measurement: false (reference = vector3) when the axes are nearly opposite.
bool qv_PhysLimit_TwistFrame(const qvPhysLimit& limit, const qvM34& body, const qvM34& partner, qvV3& half, qvV3& reference);
// True when a limit kind is allowed against a partner (world false: against the world).
bool qv_PhysLimit_KindAllowed(int32_t kind, bool partner);

// values[offset + i] are the impulses of rows[i]; returns 1 when any impulse was scaled.
int qv_PhysForce_CheckWeakLimits(qvPhysStep& step, float* values, qvPhysConstraintRow* rows, int count, int offset);
