/*
 * Builds, combines and inverts transforms whose rows X, Y and Z are the images of the axes, with
 * the translation in P, and plain 3x3 matrices laid out the same way. Vectors are rows, so in a
 * product the left factor acts first. Rotation builders pair a rule for sine and cosine with a
 * function that lays out the rows, and the 3x3 versions reuse them and drop the translation.
 * Products and inverses are finished in a temporary before the output is written, so that an input
 * can also be the output. Apart from one constant identity, no state is shared between calls.
 */
#include "engine/maths/Matrix.h"

#include "engine/maths/Angle.h"

#include <cassert>
#include <cmath>

namespace {

inline qvV3 add(const qvV3& a, const qvV3& b) { return qvV3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline qvV3 sub(const qvV3& a, const qvV3& b) { return qvV3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline qvV3 scale(const qvV3& a, float s) { return qvV3{a.x * s, a.y * s, a.z * s}; }
// A turn of two rows in their own plane: p' = cp + sq, q' = -sp + cq.
inline void turnRows(qvV3& p, qvV3& q, float s, float c)
{
    // Both new rows need both old ones; overwriting p before turnedQ is computed would distort the
    // result.
    const qvV3 turnedP = add(scale(p, c), scale(q, s));
    const qvV3 turnedQ = add(scale(p, -s), scale(q, c));
    p = turnedP;
    q = turnedQ;
}
inline qvV3 cross(const qvV3& a, const qvV3& b)
{
    qvV3 out;
    qv_V3_Cross(a, b, out);
    return out;
}
inline qvV3 normalised(const qvV3& v)
{
    qvV3 out;
    qv_V3_NormaliseInto(v, out);
    return out;
}

inline qvM34 product(const qvM34& first, const qvM34& second)
{
    qvM34 out;
    qv_M34_ProductInto(first, second, out);
    return out;
}

// Y turns toward Z: at 90 degrees the Y row becomes (0, 0, 1). The test on s in the three row
// builders keeps a zero angle from producing -0.0.
void rotX(float s, float c, qvM34& out)
{
    out.X = qvV3{1.0f, 0.0f, 0.0f};
    out.Y = qvV3{0.0f, c, s};
    out.Z = qvV3{0.0f, s == 0.0f ? 0.0f : -s, c};
    out.P = qvV3{0.0f, 0.0f, 0.0f};
}
// Here Z turns toward X, which is why the minus sign sits in the X row and not in the last one.
void rotY(float s, float c, qvM34& out)
{
    out.X = qvV3{c, 0.0f, s == 0.0f ? 0.0f : -s};
    out.Y = qvV3{0.0f, 1.0f, 0.0f};
    out.Z = qvV3{s, 0.0f, c};
    out.P = qvV3{0.0f, 0.0f, 0.0f};
}
void rotZ(float s, float c, qvM34& out)
{
    out.X = qvV3{c, s, 0.0f};
    out.Y = qvV3{s == 0.0f ? 0.0f : -s, c, 0.0f};
    out.Z = qvV3{0.0f, 0.0f, 1.0f};
    out.P = qvV3{0.0f, 0.0f, 0.0f};
}

void sinCos(float degrees, float& s, float& c)
{
    const float radians = degrees * QV_DEG_TO_RAD;
    s = std::sin(radians);
    c = std::cos(radians);
}

// The plain rotations take sinCos, the exact ones qv_SinCosExact; the rows come from rotX/Y/Z.
using SinCosRule = void (*)(float degrees, float& s, float& c);
using RotationRows = void (*)(float s, float c, qvM34& out);

// Any angle rule can be joined to any axis, so the plain and exact builders differ only in the
// first argument.
void setRotation(SinCosRule angle, RotationRows rows, float degrees, qvM34& out)
{
    float s, c;
    angle(degrees, s, c);
    rows(s, c, out);
}

inline qvM33 rotationPart(const qvM34& m) { return qvM33{m.X, m.Y, m.Z}; }
// Leaves m.P alone, which is how the 3x3 operations on a qvM34 keep its position.
inline void setRotationPart(const qvM33& r, qvM34& m)
{
    m.X = r.X;
    m.Y = r.Y;
    m.Z = r.Z;
}
inline qvM34 toM34(const qvM33& m) { return qvM34{m.X, m.Y, m.Z, qvV3{0.0f, 0.0f, 0.0f}}; }

// Row vector times matrix: r.x, r.y and r.z weigh the rows of m and the weighted rows are added.
// Translation plays no part.
inline qvV3 direction33(const qvV3& r, const qvM33& m)
{
    return qvV3{r.x * m.X.x + r.y * m.Y.x + r.z * m.Z.x,
                r.x * m.X.y + r.y * m.Y.y + r.z * m.Z.y,
                r.x * m.X.z + r.y * m.Y.z + r.z * m.Z.z};
}
// Each row of a is carried through b, so the result applies a first and then b.
inline qvM33 product33(const qvM33& a, const qvM33& b)
{
    return qvM33{direction33(a.X, b), direction33(a.Y, b), direction33(a.Z, b)};
}

} // namespace

// ---- identity, copy, comparison ---------------------------------------------------------------

const qvM34& qv_M34_Identity()
{
    // Built once, on first use, and then handed out by reference for the rest of the run.
    static const qvM34 identity = [] {
        qvM34 m;
        qv_M34_SetIdentity(m);
        return m;
    }();
    return identity;
}

void qv_M34_SetIdentity(qvM34& out)
{
    out.X = qvV3{1.0f, 0.0f, 0.0f};
    out.Y = qvV3{0.0f, 1.0f, 0.0f};
    out.Z = qvV3{0.0f, 0.0f, 1.0f};
    out.P = qvV3{0.0f, 0.0f, 0.0f};
}

bool qv_M34_IsIdentity(const qvM34& m) { return qv_M34_Equal(m, qv_M34_Identity()); }

bool qv_M34_Equal(const qvM34& a, const qvM34& b)
{
    const float* pa = &a.X.x;
    const float* pb = &b.X.x;
    for (int i = 0; i < 12; ++i)
        if (!(pa[i] == pb[i])) return false;
    return true;
}

// ---- products ---------------------------------------------------------------------------------

void qv_M34_Mul(const qvM34& after, qvM34& m) { qv_M34_MulViaTemp(m, after, m); }
void qv_M34_PreMul(const qvM34& before, qvM34& m) { qv_M34_MulViaTemp(before, m, m); }

// Applies first and then the inverse of second, without computing that inverse: dotting with the
// rows of second multiplies by its transpose. This holds only when those rows are unit length and
// perpendicular; a scaled second needs qv_M34_Invert.
void qv_M34_MulInverseInto(const qvM34& first, const qvM34& second, qvM34& out)
{
    qvM34 result;
    qv_M33_MulV3(second, first.X, result.X);
    qv_M33_MulV3(second, first.Y, result.Y);
    qv_M33_MulV3(second, first.Z, result.Z);
    qv_M33_MulV3(second, sub(first.P, second.P), result.P);
    out = result;
}

// Computes b followed by the inverse of a, which takes b's frame into a's frame, together with the
// opposite transform. A null pointer stands for identity, so the branches for one null pointer are
// the same formula with a factor dropped.
bool qv_M34_Relative(const qvM34* a, const qvM34* b, qvM34& out, qvM34& outInverse)
{
    if (!a && !b) {
        qv_M34_SetIdentity(out);
        qv_M34_SetIdentity(outInverse);
        return true;
    }
    if (!a) {
        out = *b;
        return qv_M34_Invert(*b, outInverse);
    }
    if (!b) {
        const bool ok = qv_M34_Invert(*a, out);
        outInverse = *a;
        return ok;
    }
    qvM34 inverseA;
    const bool ok = qv_M34_Invert(*a, inverseA);
    // If a has no inverse, inverseA is identity and the result is just b; both outputs are still
    // written, so the return value is the only sign of failure.
    const qvM34 result = product(*b, inverseA);
    qvM34 inverse;
    const bool okInverse = qv_M34_Invert(result, inverse);
    out = result;
    outInverse = inverse;
    return ok && okInverse;
}

// ---- inverses ---------------------------------------------------------------------------------

float qv_M34_Determinant(const qvM34& m)
{
    return m.X.x * (m.Y.y * m.Z.z - m.Y.z * m.Z.y) - m.X.y * (m.Y.x * m.Z.z - m.Y.z * m.Z.x) + m.X.z * (m.Y.x * m.Z.y - m.Y.y * m.Z.x);
}

bool qv_M34_Invert(const qvM34& m, qvM34& out)
{
    // Cofactors of the rotation part; the inverse rotation is their transpose over the determinant.
    const float c00 = m.Y.y * m.Z.z - m.Y.z * m.Z.y;
    const float c01 = m.Y.z * m.Z.x - m.Y.x * m.Z.z;
    const float c02 = m.Y.x * m.Z.y - m.Y.y * m.Z.x;
    const float det = m.X.x * c00 + m.X.y * c01 + m.X.z * c02;
    // Only an exact zero or a non-finite determinant is refused; a tiny one still passes and gives
    // very large entries.
    if (det == 0.0f || !std::isfinite(det)) {
        // The engine used to stop here with "matrix has no inverse(1)"; a degenerate key or a
        // lump scaled to nothing must not end the game, so the caller gets identity and false.
        qv_M34_SetIdentity(out);
        return false;
    }
    const float inv = 1.0f / det;
    qvM34 r;
    r.X = qvV3{c00 * inv, (m.X.z * m.Z.y - m.X.y * m.Z.z) * inv, (m.X.y * m.Y.z - m.X.z * m.Y.y) * inv};
    r.Y = qvV3{c01 * inv, (m.X.x * m.Z.z - m.X.z * m.Z.x) * inv, (m.X.z * m.Y.x - m.X.x * m.Y.z) * inv};
    r.Z = qvV3{c02 * inv, (m.X.y * m.Z.x - m.X.x * m.Z.y) * inv, (m.X.x * m.Y.y - m.X.y * m.Y.x) * inv};
    qvV3 p;
    // The inverse must undo the translation after the rotation has been undone, so P is carried
    // through the inverse rows and negated. m.P is read before out is assigned, which the in-place
    // overload depends on.
    qv_V3_MulRowM33(r, m.P, p);
    r.P = qvV3{-p.x, -p.y, -p.z};
    out = r;
    return true;
}

bool qv_M34_Invert(qvM34& m) { return qv_M34_Invert(m, m); }

// Uses the transpose as the inverse, so the rows must be unit length and perpendicular. A row of
// length 2 would stay at length 2 instead of shrinking to a half.
void qv_M34_InvertOrthonormalInto(const qvM34& m, qvM34& out)
{
    qvM34 r;
    r.X = qvV3{m.X.x, m.Y.x, m.Z.x};
    r.Y = qvV3{m.X.y, m.Y.y, m.Z.y};
    r.Z = qvV3{m.X.z, m.Y.z, m.Z.z};
    // -(P through the transposed rotation) = -(P.X, P.Y, P.Z).
    r.P = qvV3{-qv_V3_Dot(m.P, m.X), -qv_V3_Dot(m.P, m.Y), -qv_V3_Dot(m.P, m.Z)};
    out = r;
}

// ---- construction -----------------------------------------------------------------------------

void qv_M34_SetRotX(float degrees, qvM34& out) { setRotation(sinCos, rotX, degrees, out); }
void qv_M34_SetRotY(float degrees, qvM34& out) { setRotation(sinCos, rotY, degrees, out); }
void qv_M34_SetRotZ(float degrees, qvM34& out) { setRotation(sinCos, rotZ, degrees, out); }
void qv_M34_SetRotXExact(float degrees, qvM34& out) { setRotation(qv_SinCosExact, rotX, degrees, out); }
void qv_M34_SetRotYExact(float degrees, qvM34& out) { setRotation(qv_SinCosExact, rotY, degrees, out); }
void qv_M34_SetRotZExact(float degrees, qvM34& out) { setRotation(qv_SinCosExact, rotZ, degrees, out); }

// Same result as putting a full X rotation in front of m, but only the Y and Z rows change; X and
// P stay as they are.
void qv_M34_PreRotX(float degrees, qvM34& m)
{
    float s, c;
    sinCos(degrees, s, c);
    turnRows(m.Y, m.Z, s, c);
}

void qv_M34_PreRotYExact(float degrees, qvM34& m)
{
    float s, c;
    qv_SinCosExact(degrees, s, c);
    // Ry rows (c,0,-s), (0,1,0), (s,0,c) in front of m.
    turnRows(m.X, m.Z, -s, c);
}

void qv_M34_FromEuler(float x, float y, float z, qvM34& out)
{
    qvM34 rx, ry, rz;
    qv_M34_SetRotX(x, rx);
    qv_M34_SetRotY(y, ry);
    qv_M34_SetRotZ(z, rz);
    // The X turn acts first, then Y, then Z. Another order would give a different rotation.
    out = product(product(rx, ry), rz);
}

void qv_M34_FromAnglesXYZ(float x, float y, float z, qvM34& m)
{
    // qv_M34_FromEuler overwrites the whole matrix and leaves P at zero, so the position is set
    // aside and put back.
    const qvV3 position = m.P;
    qv_M34_FromEuler(x, y, z, m);
    m.P = position;
}

void qv_M34_SetAxisAngleUnit(const qvV3& k, float degrees, qvM34& out)
{
    float s, c;
    qv_SinCosExact(degrees, s, c);
    qvM33 r;
    qv_M33_AxisRotation(k, c, s, r);
    out = toM34(r);
}

void qv_M34_SetAxisAngle(const qvV3& axis, float degrees, qvM34& out)
{
    // An axis too short to have a direction, or one holding a NaN, gives no rotation.
    if (!(qv_V3_LengthSq(axis) > QV_SMALL_SQ)) {
        qv_M34_SetIdentity(out);
        return;
    }
    qv_M34_SetAxisAngleUnit(normalised(axis), degrees, out);
}

void qv_M34_SetAxisAngleAbout(const qvV3& axis, const qvV3& point, float degrees, qvM34& m)
{
    qvM34 r;
    qv_M34_SetAxisAngle(axis, degrees, r);
    // Moves the turn's centre to point before the product with m, so both the rows and the
    // position of m swing round that point.
    qv_M34_RotateAboutPoint(point, r);
    qv_M34_Mul(r, m);
}

// Takes the sine and cosine straight from the cross and dot products of the unit vectors, so no
// angle is ever computed. The turn is the shortest one from the first direction to the second.
void qv_M34_FromTwoVectors(const qvV3& from, const qvV3& to, qvM34& out)
{
    const qvV3 a = normalised(from);
    const qvV3 b = normalised(to);
    const qvV3 axis = cross(a, b);
    const float c = qv_V3_Dot(a, b);
    const float s = qv_V3_Length(axis);
    if (s < QV_SMALL) {
        if (c > 0.0f) {
            qv_M34_SetIdentity(out);
            return;
        }
        // Opposite directions: half a turn about any axis across them.
        const qvV3 other = std::fabs(a.x) < 0.9f ? qvV3{1.0f, 0.0f, 0.0f} : qvV3{0.0f, 1.0f, 0.0f};
        qvM33 r;
        qv_M33_AxisRotation(normalised(cross(a, other)), -1.0f, 0.0f, r);
        out = toM34(r);
        return;
    }
    qvM33 r;
    qv_M33_AxisRotation(scale(axis, 1.0f / s), c, s, r);
    out = toM34(r);
}

// Adjusts P so that the rotation happens about point instead of the origin. For a half turn about
// Z and point (1, 0, 0), carried is (-1, 0, 0) and a zero P becomes (2, 0, 0); the point then maps
// to -1 + 2 = 1, back onto itself.
void qv_M34_RotateAboutPoint(const qvV3& point, qvM34& m)
{
    qvV3 carried;
    qv_V3_MulRowM33(m, point, carried);
    m.P = add(sub(m.P, carried), point);
}

void qv_M34_TranslateLocal(float x, float y, float z, qvM34& m)
{
    // The offsets run along m's own rows, so a row that is scaled by 2 also doubles the distance
    // moved.
    m.P = add(m.P, add(add(scale(m.X, x), scale(m.Y, y)), scale(m.Z, z)));
}

void qv_M34_ScaleAxes(float x, float y, float z, qvM34& m)
{
    // Scaling the rows stretches shapes in their own frame, before m turns them; P is not scaled.
    m.X = scale(m.X, x);
    m.Y = scale(m.Y, y);
    m.Z = scale(m.Z, z);
}

void qv_M34_Orthonormalise(const qvM34& source, qvM34& out)
{
    const qvV3 x = normalised(source.X);
    // X keeps its direction, and Y only loses its part along X. Z is rebuilt from the two, so the
    // length and sign of source.Z are ignored and a mirrored source comes out unmirrored. P is not
    // copied to out.
    const qvV3 z = normalised(cross(x, source.Y));
    const qvV3 y = normalised(cross(z, x));
    out.X = x;
    out.Y = y;
    out.Z = z;
}

float qv_M34_ScaleRadius(const qvM34& m, float radius)
{
    // The longest row gives the largest stretch among the three axes. Rows of length 1, 2 and 3
    // turn a radius of 2 into 6.
    float largest = qv_V3_LengthSq(m.X);
    const float y = qv_V3_LengthSq(m.Y);
    const float z = qv_V3_LengthSq(m.Z);
    if (y > largest) largest = y;
    if (z > largest) largest = z;
    return radius * std::sqrt(largest);
}

namespace {

// Rotation rows looking along forward (unit) with up; Z forward, left-handed.
void lookRows(const qvV3& forward, const qvV3& up, qvM34& m)
{
    qvV3 x = cross(up, forward);
    if (!(qv_V3_LengthSq(x) > QV_SMALL_SQ)) {
        // Up along the view, or no up at all: take the world axis most across the view.
        const float ax = std::fabs(forward.x), ay = std::fabs(forward.y), az = std::fabs(forward.z);
        qvV3 fallback{0.0f, 1.0f, 0.0f};
        // Looking straight up or straight down, the sign chosen here makes X come out as (1, 0, 0)
        // in both cases.
        if (ay >= ax && ay >= az) fallback = qvV3{0.0f, 0.0f, forward.y > 0.0f ? -1.0f : 1.0f};
        x = cross(fallback, forward);
    }
    x = normalised(x);
    m.Z = forward;
    m.X = x;
    m.Y = cross(forward, x);
}

} // namespace

void qv_M34_LookAt(const qvV3& target, const qvV3* up, float angleDegrees, qvM34& m)
{
    const qvV3 view = sub(target, m.P);
    // A target within 0.01 units gives no usable direction, so m keeps its previous orientation.
    if (qv_V3_LengthSq(view) <= 0.0001f) return;
    lookRows(normalised(view), up ? *up : qvV3{0.0f, 1.0f, 0.0f}, m);
    // Turns about the new X row after aiming. A positive angle tips the view toward -Y of the new
    // frame.
    if (angleDegrees != 0.0f) qv_M34_PreRotX(angleDegrees, m);
}

void qv_M34_LookAtFrom(const qvV3& eye, const qvV3& target, float rollDegrees, qvM34& m)
{
    // eye serves only to find the view direction; m.P is neither read nor written.
    const qvV3 view = sub(target, eye);
    if (!(qv_V3_LengthSq(view) > QV_SMALL_SQ)) return;
    lookRows(normalised(view), qvV3{0.0f, 1.0f, 0.0f}, m);
    if (rollDegrees != 0.0f) {
        // Roll about the viewing axis: mix the X and Y rows.
        float s, c;
        sinCos(rollDegrees, s, c);
        turnRows(m.X, m.Y, s, c);
    }
}

// ---- qvM33 ------------------------------------------------------------------------------------

void qv_M33_SetIdentity(qvM33& out) { out = qvM33{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }
void qv_M33_FromM34(const qvM34& m, qvM33& out) { out = rotationPart(m); }

void qv_V3_MulRowM33(const qvM33& m, const qvV3& v, qvV3& out) { out = direction33(v, m); }
// Dots with the rows, which is the transposed product of qv_V3_MulRowM33. For a pure rotation the
// one undoes the other.
void qv_M33_MulV3(const qvM33& m, const qvV3& v, qvV3& out)
{
    out = qvV3{qv_V3_Dot(m.X, v), qv_V3_Dot(m.Y, v), qv_V3_Dot(m.Z, v)};
}

void qv_M33_MulInto(const qvM33& first, const qvM33& second, qvM33& out) { out = product33(first, second); }

void qv_M33_MulInto(const qvM34& first, const qvM34& second, qvM34& out)
{
    setRotationPart(product33(rotationPart(first), rotationPart(second)), out);
}

void qv_M33_Mul(const qvM33& after, qvM33& m) { m = product33(m, after); }

bool qv_M33_InvertInto(const qvM33& m, qvM33& out)
{
    // Copying all nine entries first also allows out to be m itself.
    const float a = m.X.x, b = m.X.y, c = m.X.z;
    const float d = m.Y.x, e = m.Y.y, f = m.Y.z;
    const float g = m.Z.x, h = m.Z.y, i = m.Z.z;
    const float positive = a * e * i + b * f * g + c * d * h;
    const float negative = -(c * e * g) - (a * f * h) - (b * d * i);
    const float det = positive + negative;
    if (det == 0.0f || !std::isfinite(det)) {
        qv_M33_SetIdentity(out);
        return false;
    }
    const float inv = 1.0f / det;
    const qvM33 r{{(e * i - f * h) * inv, (c * h - b * i) * inv, (b * f - c * e) * inv},
                  {(f * g - d * i) * inv, (a * i - c * g) * inv, (c * d - a * f) * inv},
                  {(d * h - e * g) * inv, (b * g - a * h) * inv, (a * e - b * d) * inv}};
    out = r;
    return true;
}

// k must be a unit vector. The cosine comes before the sine here, the reverse of rotX, rotY and
// rotZ. With k = (0, 0, 1) the rows become (c, s, 0), (-s, c, 0) and (0, 0, 1), matching rotZ.
void qv_M33_AxisRotation(const qvV3& k, float c, float s, qvM33& out)
{
    // Rows are the images of the axes: row i, column j = c d_ij + s (k x e_i)_j + (1 - c) k_i k_j.
    const float t = 1.0f - c;
    out.X = qvV3{c + t * k.x * k.x, t * k.x * k.y + s * k.z, t * k.x * k.z - s * k.y};
    out.Y = qvV3{t * k.y * k.x - s * k.z, c + t * k.y * k.y, t * k.y * k.z + s * k.x};
    out.Z = qvV3{t * k.z * k.x + s * k.y, t * k.z * k.y - s * k.x, c + t * k.z * k.z};
}

namespace {

// Goes through a full qvM34 so that the signs of the rows are defined in one place for both matrix
// types.
qvM33 rotation33(SinCosRule angle, RotationRows rows, float degrees)
{
    qvM34 m;
    setRotation(angle, rows, degrees, m);
    return rotationPart(m);
}
qvM33 exact33(RotationRows rows, float degrees) { return rotation33(qv_SinCosExact, rows, degrees); }
qvM33 plain33(RotationRows rows, float degrees) { return rotation33(sinCos, rows, degrees); }

} // namespace

void qv_M33_SetRotXExact(float degrees, qvM33& out) { out = exact33(rotX, degrees); }
void qv_M33_SetRotYExact(float degrees, qvM33& out) { out = exact33(rotY, degrees); }
void qv_M33_SetRotZExact(float degrees, qvM33& out) { out = exact33(rotZ, degrees); }

void qv_M33_PreRotX(float degrees, qvM33& m) { m = product33(plain33(rotZ, degrees), m); }
void qv_M33_PreRotZ(float degrees, qvM33& m) { m = product33(plain33(rotY, degrees), m); }
void qv_M33_PostRotZ(float degrees, qvM33& m) { m = product33(plain33(rotX, degrees), m); }
void qv_M33_PreRotY(float degrees, qvM33& m) { m = product33(plain33(rotY, degrees), m); }

void qv_M33_PreRotY(float degrees, qvM34& m)
{
    // The turn is the left factor, so it acts in m's own frame, before m's existing rotation.
    setRotationPart(product33(plain33(rotY, degrees), rotationPart(m)), m);
}
