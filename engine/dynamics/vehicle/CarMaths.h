// CarMaths: the small value-returning helpers the tyre models share - a handling row's value,
// the body's current matrix, and vector sums, products and signs (the engine's own vector
// functions write through an out-parameter).
#pragma once

#include "engine/dynamics/vehicle/PhysicsCar.h"
#include "engine/maths/Vector.h"
#include "engine/physics/PhysicsObject.h"

namespace car_maths {

inline float Row(const PhysicsCar* car, int r) { return car->handling->rows[r].f; }
// Where the scene puts the body, else where the physics does.
inline const qvM34& BodyMatrix(const qvPhysicsObject* body)
{
    return body->sceneMatrix ? *body->sceneMatrix : body->physicsMatrix;
}
inline qvV3 Add(const qvV3& a, const qvV3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline qvV3 Sub(const qvV3& a, const qvV3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline qvV3 Scale(const qvV3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline qvV3 Cross(const qvV3& a, const qvV3& b)
{
    qvV3 c;
    qv_V3_Cross(a, b, c);
    return c;
}
inline qvV3 MulComp(const qvV3& a, const qvV3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float Sign(float x) { return x >= 0 ? 1.0f : -1.0f; }

} // namespace car_maths
