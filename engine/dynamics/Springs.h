// Springs between bodies: small force elements between a lump and a second lump (or the world),
// evaluated once a dynamics step before the physics frame. Every spring is in one engine-wide
// list (the evaluation order) and in the spring list of its first lump's body. Records come from
// one engine pool made on first use. Main thread only.
#pragma once

#include "engine/maths/Vector.h"

#include <cstdint>

namespace QV {
class Lump;
}
struct qvPhysicsObject;

enum : int32_t {
    QV_SPRING_TORSION = 0,
    QV_SPRING_AXIS = 1,
    QV_SPRING_LINEAR = 2,
    QV_SPRING_AXIS_FRICTION = 3,
    QV_SPRING_LINE_FRICTION = 4,
    QV_SPRING_ANGULAR_DAMPER = 5,
    QV_SPRING_AXIS_DAMPER = 6,
    QV_SPRING_LINE_DAMPER = 7,
};

enum : int {
    QV_ERR_SPRING_NOT_LISTED = 196,
};

struct qvDynSpring;
// (lump A, lump B, spring, threshold) -> 12 or 13 end the spring's evaluation (by kind).
using qvDynSpringWeakness = int (*)(QV::Lump* a, QV::Lump* b, qvDynSpring* spring, float threshold);

struct qvDynSpring {
    qvDynSpring* next = nullptr;       // the engine-wide list
    qvDynSpring* nextOfBody = nullptr; // the body's list
    int32_t kind = 0;
    QV::Lump* a = nullptr; // the lump whose body owns the spring
    // ---- From here on, the fields a copy takes over ----
    QV::Lump* b = nullptr; // null: the world
    float strength = 0, strength2 = 0, strength3 = 0, value = 0;
    qvV3 anchorA{};    // A's frame (an anchor or an axis)
    qvV3 storedAxis{}; // A's frame
    qvV3 anchorB{};    // B's frame, or a world point
    qvV3 targetAxis{}; // B's frame, or the world
    qvV3 factors{};    // the angular damper's per-axis factors; the torsion spring's rotation axis
    qvV3 referenceAxis{};
    float restLength = 0;
    float lastAngle = 0;
    float threshold = 0;
    qvDynSpringWeakness weakness = nullptr;
    float turns = 0;
    uint8_t bent = 0; // axis spring: the axis is off its target by a sine above 0.02
    uint8_t flag = 0; // a flagged spring keeps its body from resting
};

// A record at the end of both lists; null (last error 100) when the pool is dry, or the lump has
// no body.
qvDynSpring* qv_DynSpring_Allocate(QV::Lump* lump);
qvDynSpring* qv_DynSpring_AddAxisSpring(QV::Lump* lump, const qvV3& worldDirection, float stiffness);
qvDynSpring* qv_DynSpring_AddAngularDamper(QV::Lump* lump, float rate);
qvDynSpring* qv_DynSpring_AddAxisDamper(QV::Lump* a, const qvV3& worldAxis, QV::Lump* b, float value);
qvDynSpring* qv_DynSpring_AddLineDamper(QV::Lump* b, QV::Lump* a, float value);
// Copies the template's springs for the lump; a partner becomes the owner of the lump's parent
// body. 0, or 100 when the pool runs dry.
int qv_DynSpring_Copy(QV::Lump* lump, QV::Lump* from);
int qv_DynSpring_Remove(qvDynSpring* spring); // 0, or 196 when not listed
void qv_DynSpring_RemoveOf(QV::Lump* lump);   // every spring with the lump on either side
// The springs the body owns and, while it has a lump, every spring naming the lump on either side.
void qv_DynSpring_RemoveOfBody(qvPhysicsObject* body);
// Evaluates every spring once (dt: the current step length).
void qv_DynSpring_Evaluate(float dt);
int qv_DynSpring_Count();
// True when a spring of the body's own list is flagged; the physics rest test's hook.
bool qv_DynSpring_HasFlagged(const qvPhysicsObject* body);
bool qv_DynSpring_HasFlaggedHook(void* user, const qvPhysicsObject* body);
void qv_DynSpring_Shutdown(); // frees every spring and the pool
