// Vectors and scalars of the engine maths: qvV2, qvV3, qvV4 and the operations on them.
// The vector types are plain runs of 32-bit floats (x, y, z, w) that other records embed and copy
// member by member, so they carry no constructors beyond aggregate initialisation.
// Every function takes its inputs first (by const reference) and writes its outputs last; an
// output may be the same object as an input. Angles are in degrees unless a name says otherwise.
// A zero-length qv_V3_Normalise gives (0, 0, 1) and a zero-length qv_V2_Normalise (1, 0).
#pragma once

#include <cstdint>

struct qvV2 {
    float x, y;
};
struct qvV3 {
    float x, y, z;
};
struct qvV4 {
    float x, y, z, w;
};

static_assert(sizeof(qvV2) == 8 && sizeof(qvV3) == 12 && sizeof(qvV4) == 16, "vectors are packed floats");

// Conversion factors of the engine: every degree-radian conversion uses these two values.
constexpr float QV_DEG_TO_RAD = 0.017453292f;
constexpr float QV_RAD_TO_DEG = 57.29578f;
constexpr float QV_PI = 3.14159265f;
// The small bound of the maths layer (FLT_EPSILON) and its square.
constexpr float QV_SMALL = 1.1920929e-7f;
constexpr float QV_SMALL_SQ = 1.4210855e-14f;

// Single-precision scalar wrappers.
float qv_FloatAbs(float value);
float qv_FloatSqrt(float value); // a negative input gives NaN, as the hardware square root does

// Construction and arithmetic.
inline qvV3 qv_V3(float x, float y, float z) { return qvV3{x, y, z}; }
inline void qv_V3_Zero(qvV3& out) { out = qvV3{0.0f, 0.0f, 0.0f}; }
inline void qv_V3_Add(const qvV3& a, const qvV3& b, qvV3& out) { out = qvV3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline void qv_V3_Sub(const qvV3& a, const qvV3& b, qvV3& out) { out = qvV3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline void qv_V3_Scale(const qvV3& v, float s, qvV3& out) { out = qvV3{v.x * s, v.y * s, v.z * s}; }
inline float qv_V3_Dot(const qvV3& a, const qvV3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float qv_V3_LengthSq(const qvV3& v) { return qv_V3_Dot(v, v); }
float qv_V3_Length(const qvV3& v);
// (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x)
inline void qv_V3_Cross(const qvV3& a, const qvV3& b, qvV3& out)
{
    out = qvV3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// out := a + t (b - a), per component.
inline void qv_V3_Lerp(const qvV3& a, const qvV3& b, float t, qvV3& out)
{
    out = qvV3{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}
inline void qv_V4_Lerp(const qvV4& a, const qvV4& b, float t, qvV4& out)
{
    out = qvV4{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w)};
}

// Normalising. A 3-vector shorter than QV_SMALL (or NaN) becomes (0, 0, 1).
void qv_V3_Normalise(qvV3& v);
void qv_V3_NormaliseInto(const qvV3& v, qvV3& out);
// Both components times 1/sqrt(x*x + y*y). A 2-vector shorter than QV_SMALL (or NaN) becomes
// (1, 0), so a zero vector never spreads NaN into the menu transforms.
void qv_V2_Normalise(qvV2& v);
float qv_V2_Length(const qvV2& v);

// Rotations in place by degrees, with the matrix conventions of qv_M34_SetRotX/Y/Z
// (so qv_V3_RotateX turns Y towards Z for a positive angle).
void qv_V3_RotateX(float degrees, qvV3& v);
void qv_V3_RotateY(float degrees, qvV3& v);
void qv_V3_RotateZ(float degrees, qvV3& v);
void qv_V2_Rotate(float degrees, qvV2& v); // turns X towards Y

// Per component: when v and d have the same sign (or either is 0), v := v - d, and 0 where that
// crossed zero; other components stay unchanged. Used to brake velocities without reversing them.
void qv_V3_BrakeTowardsZero(const qvV3& d, qvV3& v);

// Byte-for-byte equality of all 12 bytes: +0 and -0 differ, identical NaN patterns are equal.
bool qv_V3_Equal(const qvV3& a, const qvV3& b);
