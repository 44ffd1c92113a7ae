// Quaternions of the engine maths, stored x, y, z, w, with w the scalar part.
// A quaternion and a rotation matrix agree: qv_Quat_ToM34 of q turns vectors exactly as
// qv_Quat_RotateV3 does, and products follow the one composition rule of the maths:
// qv_Quat_MulTo(first, second, out) is the rotation "first then second", so
// ToM34(MulTo(a, b)) equals qv_M34_MulInto(ToM34(a), ToM34(b)). (In Hamilton terms the
// product is second * first.) Angles are in degrees.
#pragma once

#include "engine/maths/Matrix.h"

#include <cstdint>

struct qvQuat {
    float x, y, z, w;
};

static_assert(sizeof(qvQuat) == 16, "qvQuat is 4 packed floats");

inline qvQuat qv_Quat_Identity() { return qvQuat{0.0f, 0.0f, 0.0f, 1.0f}; }

// To unit length; a zero or non-finite quaternion becomes the identity.
void qv_Quat_Normalise(qvQuat& q);
// The rotation rows of m from q (assumed unit); m's position is not written.
void qv_Quat_ToM34(const qvQuat& q, qvM34& m);
// The unit quaternion of m's rotation rows (trace method); the rows should be orthonormal.
void qv_M34_ToQuat(const qvM34& m, qvQuat& out);
void qv_Quat_RotateV3(const qvQuat& q, const qvV3& v, qvV3& out);
// out := first then second; out may alias.
void qv_Quat_MulTo(const qvQuat& first, const qvQuat& second, qvQuat& out);
// q := q then after.
void qv_Quat_Mul(const qvQuat& after, qvQuat& q);
// q := before then q.
void qv_Quat_PreMul(const qvQuat& before, qvQuat& q);
// Spherical interpolation along the shorter arc; when 1 - |cos| < 0.00001 the blend is linear.
void qv_Quat_Slerp(const qvQuat& from, const qvQuat& to, float t, qvQuat& out);
// Normalised linear blend along the shorter arc.
void qv_Quat_Nlerp(const qvQuat& from, const qvQuat& to, float t, qvQuat& out);
// The shortest rotation turning direction from onto direction to (the trackball's arc).
void qv_Quat_FromArc(const qvV3& from, const qvV3& to, qvQuat& out);
void qv_Quat_FromAxisAngle(const qvV3& axis, float degrees, qvQuat& out);

// Euler angles (degrees) applied one axis after the other; the order byte names the sequence.
enum qvEulerOrder : uint8_t {
    QV_EULER_XYZ = 0, // about X first, then Y, then Z (as qv_M34_FromEuler)
    QV_EULER_XZY = 1,
    QV_EULER_YXZ = 2,
    QV_EULER_YZX = 3,
    QV_EULER_ZXY = 4,
    QV_EULER_ZYX = 5,
};
// No flag has a meaning yet; pass 0. An unknown order gives the identity and false.
bool qv_Quat_FromEuler(uint32_t flags, const qvV3& degrees, uint8_t order, qvQuat& out);

// Network and file form of a rotation: four 16-bit little-endian components x, y, z, w, each
// qv_QuantiseFloat16(c, -1, 1), that is floor((c + 1) / 2 * 65534 + 0.5) after clamping c to
// [-1, 1], so the bytes match every other packer of these records.
void qv_PackM34ToQuat(const qvM34& m, uint8_t* out8);
// Decodes q / 65534 * 2 - 1 per component, normalises and writes the rotation rows; the position
// stays untouched.
void qv_UnpackQuatToM34(const uint8_t* in8, qvM34& m);
