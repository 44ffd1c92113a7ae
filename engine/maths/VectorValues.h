// Value-returning forms of the vector operations, for geometry code that reads best as
// expressions (the collision tests, the hull builder, the form sweeps). They compute exactly
// what the qv_V3_ functions compute, so results do not change with the form used.
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/maths/Vector.h"

namespace qvVec {

inline qvV3 Sub(const qvV3& a, const qvV3& b) { return qvV3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline qvV3 Add(const qvV3& a, const qvV3& b) { return qvV3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline qvV3 Mul(const qvV3& a, float s) { return qvV3{a.x * s, a.y * s, a.z * s}; }
inline qvV3 Neg(const qvV3& a) { return qvV3{-a.x, -a.y, -a.z}; }
inline float Dot(const qvV3& a, const qvV3& b) { return qv_V3_Dot(a, b); }
inline qvV3 Cross(const qvV3& a, const qvV3& b)
{
    qvV3 o;
    qv_V3_Cross(a, b, o);
    return o;
}
// Zero and non-finite vectors come back as qv_V3_Normalise leaves them.
inline qvV3 Unit(const qvV3& v)
{
    qvV3 o = v;
    qv_V3_Normalise(o);
    return o;
}

// A local point or direction taken to the matrix's parent space, and back (the way back exact
// for rigid matrices).
inline qvV3 WorldPoint(const qvM34& m, const qvV3& local)
{
    qvV3 o;
    qv_M34_TransformPoint(m, local, o);
    return o;
}
inline qvV3 WorldDir(const qvM34& m, const qvV3& local)
{
    qvV3 o;
    qv_V3_MulRowM33(m, local, o);
    return o;
}
inline qvV3 LocalPoint(const qvM34& m, const qvV3& world)
{
    qvV3 o;
    qvV3InverseTransformPoint(m, world, o);
    return o;
}
inline qvV3 LocalDir(const qvM34& m, const qvV3& world)
{
    qvV3 o;
    qv_M33_MulV3(m, world, o);
    return o;
}

} // namespace qvVec
