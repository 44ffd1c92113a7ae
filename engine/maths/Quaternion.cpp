/*
 * Builds rotations as quaternions from matrix rows, an axis and angle, an arc or Euler angles,
 * combines and blends them, and turns them back into matrix rows or eight packed bytes. The
 * products all go through hamilton, which applies its right operand first. qv_Quat_ToM34 and
 * qv_Quat_RotateV3 do not normalise, so they need a unit quaternion; the matrix, arc and unpacking
 * paths end their quaternion in qv_Quat_Normalise for that reason.
 */
#include "engine/maths/Quaternion.h"

#include "engine/maths/Angle.h"
#include "engine/system/Quantise.h"

#include <cmath>

namespace {

// Hamilton product a * b.
qvQuat hamilton(const qvQuat& a, const qvQuat& b)
{
    return qvQuat{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                  a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                  a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                  a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

float dot(const qvQuat& a, const qvQuat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

} // namespace

void qv_Quat_Normalise(qvQuat& q)
{
    const float lengthSq = dot(q, q);
    // The negated comparison also catches NaN, which fails every ordered test. Components near
    // 1e20 square to infinity in float and give the identity too.
    if (!(lengthSq > QV_SMALL_SQ) || !std::isfinite(lengthSq)) {
        q = qv_Quat_Identity();
        return;
    }
    const float inv = 1.0f / std::sqrt(lengthSq);
    q = qvQuat{q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

void qv_Quat_ToM34(const qvQuat& q, qvM34& m)
{
    // Rows are the images of the axes under v -> q v q*.
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    m.X = qvV3{1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy)};
    m.Y = qvV3{2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx)};
    m.Z = qvV3{2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy)};
}

void qv_M34_ToQuat(const qvM34& m, qvQuat& out)
{
    // With R the column form (R = rows transposed): R[i][j] = row j, component i.
    const float r00 = m.X.x, r11 = m.Y.y, r22 = m.Z.z;
    const float trace = r00 + r11 + r22;
    qvQuat q;
    // Each branch first solves for a component large enough to divide by, with s four times its
    // size. For orthonormal rows trace = 4w^2 - 1, so a positive trace means |w| > 0.5 and s > 2;
    // otherwise the largest diagonal entry picks x, y or z. A half turn about X has trace -1 and
    // r00 = 1, giving s = 4 and q = (1, 0, 0, 0), where the first form would divide by zero.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = qvQuat{(m.Y.z - m.Z.y) / s, (m.Z.x - m.X.z) / s, (m.X.y - m.Y.x) / s, 0.25f * s};
    } else if (r00 > r11 && r00 > r22) {
        const float s = std::sqrt(1.0f + r00 - r11 - r22) * 2.0f;
        q = qvQuat{0.25f * s, (m.Y.x + m.X.y) / s, (m.Z.x + m.X.z) / s, (m.Y.z - m.Z.y) / s};
    } else if (r11 > r22) {
        const float s = std::sqrt(1.0f + r11 - r00 - r22) * 2.0f;
        q = qvQuat{(m.Y.x + m.X.y) / s, 0.25f * s, (m.Z.y + m.Y.z) / s, (m.Z.x - m.X.z) / s};
    } else {
        const float s = std::sqrt(1.0f + r22 - r00 - r11) * 2.0f;
        q = qvQuat{(m.Z.x + m.X.z) / s, (m.Z.y + m.Y.z) / s, 0.25f * s, (m.X.y - m.Y.x) / s};
    }
    qv_Quat_Normalise(q);
    out = q;
}

void qv_Quat_RotateV3(const qvQuat& q, const qvV3& v, qvV3& out)
{
    // v + 2 w (u x v) + 2 u x (u x v), u the vector part.
    const qvV3 u{q.x, q.y, q.z};
    qvV3 t;
    qv_V3_Cross(u, v, t);
    t = qvV3{2.0f * t.x, 2.0f * t.y, 2.0f * t.z};
    qvV3 ut;
    qv_V3_Cross(u, t, ut);
    out = qvV3{v.x + q.w * t.x + ut.x, v.y + q.w * t.y + ut.y, v.z + q.w * t.z + ut.z};
}

// hamilton returns a new value before the assignment, so the output may be one of the inputs.
// Nothing renormalises here, so a long chain of products can drift from unit length.
void qv_Quat_MulTo(const qvQuat& first, const qvQuat& second, qvQuat& out) { out = hamilton(second, first); }
void qv_Quat_Mul(const qvQuat& after, qvQuat& q) { q = hamilton(after, q); }
void qv_Quat_PreMul(const qvQuat& before, qvQuat& q) { q = hamilton(q, before); }

void qv_Quat_Slerp(const qvQuat& from, const qvQuat& to, float t, qvQuat& out)
{
    float cosine = dot(from, to);
    float sign = 1.0f;
    // q and -q are the same rotation. A negative dot means the blend would go the long way round,
    // so the second weight is negated.
    if (cosine < 0.0f) {
        cosine = -cosine;
        sign = -1.0f;
    }
    float s0, s1;
    if (1.0f - cosine < 0.00001f) {
        s0 = 1.0f - t;
        s1 = t;
    } else {
        const float angle = std::acos(cosine > 1.0f ? 1.0f : cosine);
        const float inv = 1.0f / std::sin(angle);
        s0 = std::sin((1.0f - t) * angle) * inv;
        s1 = std::sin(t * angle) * inv;
    }
    s1 *= sign;
    out = qvQuat{s0 * from.x + s1 * to.x, s0 * from.y + s1 * to.y, s0 * from.z + s1 * to.z,
                 s0 * from.w + s1 * to.w};
}

void qv_Quat_Nlerp(const qvQuat& from, const qvQuat& to, float t, qvQuat& out)
{
    const float s1 = dot(from, to) < 0.0f ? -t : t;
    const float s0 = 1.0f - t;
    qvQuat q{s0 * from.x + s1 * to.x, s0 * from.y + s1 * to.y, s0 * from.z + s1 * to.z, s0 * from.w + s1 * to.w};
    qv_Quat_Normalise(q);
    out = q;
}

void qv_Quat_FromAxisAngle(const qvV3& axis, float degrees, qvQuat& out)
{
    qvV3 k;
    qv_V3_NormaliseInto(axis, k);
    // A near-zero axis names no direction to turn about, so it gives the identity whatever the
    // angle.
    if (!(qv_V3_LengthSq(axis) > QV_SMALL_SQ)) {
        out = qv_Quat_Identity();
        return;
    }
    float s, c;
    qv_SinCosExact(degrees * 0.5f, s, c);
    out = qvQuat{k.x * s, k.y * s, k.z * s, c};
}

void qv_Quat_FromArc(const qvV3& from, const qvV3& to, qvQuat& out)
{
    qvV3 a, b, axis;
    qv_V3_NormaliseInto(from, a);
    qv_V3_NormaliseInto(to, b);
    qv_V3_Cross(a, b, axis);
    const float c = qv_V3_Dot(a, b);
    // Here both the cross product and 1 + c vanish, so the half-angle form below would have no
    // axis left to normalise.
    if (c < -1.0f + 1e-6f) {
        // Opposite directions: half a turn about an axis across them.
        const qvV3 other = std::fabs(a.x) < 0.9f ? qvV3{1.0f, 0.0f, 0.0f} : qvV3{0.0f, 1.0f, 0.0f};
        qv_V3_Cross(a, other, axis);
        qv_V3_Normalise(axis);
        out = qvQuat{axis.x, axis.y, axis.z, 0.0f};
        return;
    }
    // Half-angle form without trigonometry: q = (a x b, 1 + a.b), normalised.
    qvQuat q{axis.x, axis.y, axis.z, 1.0f + c};
    qv_Quat_Normalise(q);
    out = q;
}

bool qv_Quat_FromEuler(uint32_t /*flags*/, const qvV3& degrees, uint8_t order, qvQuat& out)
{
    static const uint8_t kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    if (order > QV_EULER_ZYX) {
        out = qv_Quat_Identity();
        return false;
    }
    const float angle[3] = {degrees.x, degrees.y, degrees.z};
    qvQuat q = qv_Quat_Identity();
    for (int i = 0; i < 3; ++i) {
        // The table gives the axis of each step, and angle[a] follows the axis, not the step:
        // order 2 with (10, 20, 30) turns 20 about Y, then 10 about X, then 30 about Z.
        const uint8_t a = kAxes[order][i];
        const qvV3 axis{a == 0 ? 1.0f : 0.0f, a == 1 ? 1.0f : 0.0f, a == 2 ? 1.0f : 0.0f};
        qvQuat step;
        qv_Quat_FromAxisAngle(axis, angle[a], step);
        qv_Quat_Mul(step, q);
    }
    out = q;
    return true;
}

void qv_PackM34ToQuat(const qvM34& m, uint8_t* out8)
{
    qvQuat q;
    qv_M34_ToQuat(m, q);
    const float c[4] = {q.x, q.y, q.z, q.w};
    for (int i = 0; i < 4; ++i) {
        // The record quantiser itself, not a float re-derivation of it: rounding in float lands
        // one step off for about one component in a thousand, and peers must agree on the bytes.
        const uint16_t v = qv_QuantiseFloat16(c[i], -1.0f, 1.0f);
        // Low byte first. The identity packs as FF 7F three times, then FE FF: 0 becomes 32767 and
        // 1 becomes 65534.
        out8[2 * i] = static_cast<uint8_t>(v & 0xFF);
        out8[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
}

void qv_UnpackQuatToM34(const uint8_t* in8, qvM34& m)
{
    float c[4];
    for (int i = 0; i < 4; ++i) {
        const unsigned v = in8[2 * i] | (unsigned(in8[2 * i + 1]) << 8);
        c[i] = static_cast<float>(v) / 65534.0f * 2.0f - 1.0f;
    }
    qvQuat q{c[0], c[1], c[2], c[3]};
    // Rounding to 16 bits leaves the length slightly off 1, which qv_Quat_ToM34 would turn into
    // scaled rows. Four values of 32767 decode to zero and so give the identity.
    qv_Quat_Normalise(q);
    qv_Quat_ToM34(q, m);
}
