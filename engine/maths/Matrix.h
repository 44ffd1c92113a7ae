// The engine's 3x4 placement matrix qvM34 and its 3x3 rotation form qvM33.
// Row vectors: a point p is placed as p.x X + p.y Y + p.z Z + P, a direction skips P. qvM34 is 12
// floats in the rows X axis, Y axis, Z axis, position, and is copied whole.
// One composition rule throughout: "first then second" is the transform that applies first and
// then second (the row-vector product first x second). A child's world matrix is
// qv_M34_MulInto(local, parentWorld, world). Inputs come first as const references, outputs last,
// so a source passed where the output belongs does not compile. docs/maths.md maps every name.
// Inverses of singular matrices do not stop the program: they return false and write identity.
#pragma once

#include "engine/maths/Vector.h"

#include <cassert>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct qvM33 {
    qvV3 X, Y, Z;
};
struct qvM34 {
    qvV3 X, Y, Z, P;
};

static_assert(sizeof(qvM33) == 36 && sizeof(qvM34) == 48, "matrices are packed floats");

// ---- qvM34: identity, copy, comparison -------------------------------------------------------

const qvM34& qv_M34_Identity();                    // the shared read-only identity
void qv_M34_SetIdentity(qvM34& out);               // rows (1,0,0), (0,1,0), (0,0,1), P = 0
bool qv_M34_IsIdentity(const qvM34& m);            // exact test
bool qv_M34_Equal(const qvM34& a, const qvM34& b); // all 12 compared as floats (so -0 == +0)
inline void qv_M34_Copy(const qvM34& source, qvM34& destination) { destination = source; }
inline void qv_M34_CopyInline(const qvM34& source, qvM34& destination) { destination = source; }

// ---- Transforming vectors ---------------------------------------------------------------------

// out := p.x X + p.y Y + p.z Z + P (local point to parent space). The SSE form keeps the order
// of the additions, so its results are bit-identical to the plain form.
inline void qv_M34_TransformPoint(const qvM34& m, const qvV3& p, qvV3& out)
{
#if defined(__SSE2__)
    const float* s = &m.X.x;
    const __m128 position = _mm_loadu_ps(s + 8); // Z.z, P.x, P.y, P.z: no read past the matrix
    const __m128 x = _mm_mul_ps(_mm_set1_ps(p.x), _mm_loadu_ps(s));
    const __m128 y = _mm_mul_ps(_mm_set1_ps(p.y), _mm_loadu_ps(s + 3));
    const __m128 z = _mm_mul_ps(_mm_set1_ps(p.z), _mm_loadu_ps(s + 6));
    const __m128 r = _mm_add_ps(_mm_add_ps(_mm_add_ps(x, y), z),
                                _mm_shuffle_ps(position, position, _MM_SHUFFLE(3, 3, 2, 1)));
    _mm_storel_pi(reinterpret_cast<__m64*>(&out.x), r);
    _mm_store_ss(&out.z, _mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 2, 2, 2)));
#else
    out = qvV3{p.x * m.X.x + p.y * m.Y.x + p.z * m.Z.x + m.P.x,
               p.x * m.X.y + p.y * m.Y.y + p.z * m.Z.y + m.P.y,
               p.x * m.X.z + p.y * m.Y.z + p.z * m.Z.z + m.P.z};
#endif
}
// out := v.x X + v.y Y + v.z Z (local direction to parent space).
inline void qv_V3_MulRowM33(const qvM34& m, const qvV3& v, qvV3& out)
{
    out = qvV3{v.x * m.X.x + v.y * m.Y.x + v.z * m.Z.x,
               v.x * m.X.y + v.y * m.Y.y + v.z * m.Z.y,
               v.x * m.X.z + v.y * m.Y.z + v.z * m.Z.z};
}
// out := (X.v, Y.v, Z.v) (parent direction into the matrix's frame, exact for rotations).
inline void qv_M33_MulV3(const qvM34& m, const qvV3& v, qvV3& out)
{
    out = qvV3{qv_V3_Dot(m.X, v), qv_V3_Dot(m.Y, v), qv_V3_Dot(m.Z, v)};
}
// With q = p - P: out := (q.X, q.Y, q.Z), the point in the matrix's frame (for rigid matrices).
inline void qvV3InverseTransformPoint(const qvM34& m, const qvV3& p, qvV3& out)
{
    const qvV3 q{p.x - m.P.x, p.y - m.P.y, p.z - m.P.z};
    out = qvV3{qv_V3_Dot(q, m.X), qv_V3_Dot(q, m.Y), qv_V3_Dot(q, m.Z)};
}

// ---- Products ---------------------------------------------------------------------------------

// out := first x second, kept inline: placements are composed in every scene walk. Every input
// is read before out is written, so out may be either operand. The SSE form does the same
// multiplications and additions in the same order per element as the plain form, so both give
// bit-identical results.
inline void qv_M34_ProductInto(const qvM34& first, const qvM34& second, qvM34& out)
{
#if defined(__SSE2__)
    const float* s = &second.X.x;
    const float* f = &first.X.x;
    // Rows of second, each loaded four wide; the fourth lane is the next row's first element.
    const __m128 sx = _mm_loadu_ps(s), sy = _mm_loadu_ps(s + 3), sz = _mm_loadu_ps(s + 6);
    const auto row = [&](const float* r) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(r[0]), sx), _mm_mul_ps(_mm_set1_ps(r[1]), sy)),
                          _mm_mul_ps(_mm_set1_ps(r[2]), sz));
    };
    // The position row is computed one lane up, so that it can be stored at element 8 without
    // writing past the matrix: lanes 1..3 hold it, lane 0 takes Z.z of the result.
    const auto up = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 1, 0, 0)); };
    const __m128 p = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(f[9]), up(sx)),
                                                      _mm_mul_ps(_mm_set1_ps(f[10]), up(sy))),
                                           _mm_mul_ps(_mm_set1_ps(f[11]), up(sz))),
                                _mm_loadu_ps(s + 8));
    const __m128 x = row(f), y = row(f + 3), z = row(f + 6);
    float* o = &out.X.x;
    _mm_storeu_ps(o, x);
    _mm_storeu_ps(o + 3, y);
    _mm_storeu_ps(o + 6, z);
    _mm_storeu_ps(o + 8, _mm_move_ss(p, _mm_shuffle_ps(z, z, _MM_SHUFFLE(2, 2, 2, 2))));
#else
    qvM34 r;
    qv_V3_MulRowM33(second, first.X, r.X);
    qv_V3_MulRowM33(second, first.Y, r.Y);
    qv_V3_MulRowM33(second, first.Z, r.Z);
    qv_M34_TransformPoint(second, first.P, r.P);
    out = r;
#endif
}
// out := first then second. out must not be first or second (asserted in debug builds).
inline void qv_M34_MulInto(const qvM34& first, const qvM34& second, qvM34& out)
{
    assert(&out != &first && &out != &second && "qv_M34_MulInto: out aliases an operand");
    qv_M34_ProductInto(first, second, out);
}
// The same product; out may be first or second.
inline void qv_M34_MulViaTemp(const qvM34& first, const qvM34& second, qvM34& out)
{
    qv_M34_ProductInto(first, second, out);
}
// The same product for the lump code; out may alias.
inline void qv_M34_Concatenate(const qvM34& first, const qvM34& second, qvM34& out)
{
    qv_M34_MulViaTemp(first, second, out);
}
// m := m then after.
void qv_M34_Mul(const qvM34& after, qvM34& m);
// m := before then m.
void qv_M34_PreMul(const qvM34& before, qvM34& m);
// out := first expressed in second's frame: rows X1.X2.., position (P1 - P2) dotted with
// second's rows. For a rigid second this is first then inverse(second).
void qv_M34_MulInverseInto(const qvM34& first, const qvM34& second, qvM34& out);
// out := b then inverse(a) (b expressed in a's frame), outInverse := its inverse.
// a null: out = b. b null: out = inverse(a). Both null: both identity.
// Returns false when a or the result is singular (the inverse is then identity).
bool qv_M34_Relative(const qvM34* a, const qvM34* b, qvM34& out, qvM34& outInverse);

// ---- Inverses ---------------------------------------------------------------------------------

// General inverse by cofactors. A determinant of exactly 0, or a non-finite one, has no
// inverse: out becomes identity and the result is false. Nearly singular inputs give large but
// finite results.
bool qv_M34_Invert(const qvM34& m, qvM34& out);
bool qv_M34_Invert(qvM34& m); // in place; m becomes identity when singular
inline bool qv_InverseM34Into(const qvM34& source, qvM34& destination) { return qv_M34_Invert(source, destination); }
// Inverse of a rotation-plus-translation: transposed rotation, position -(P through it).
// Wrong by design for scaled or sheared matrices.
void qv_M34_InvertOrthonormalInto(const qvM34& m, qvM34& out);
float qv_M34_Determinant(const qvM34& m);

// ---- Construction -----------------------------------------------------------------------------

// Rotations, position 0. SetRotX rows (1,0,0), (0,c,s), (0,-s,c); SetRotY (c,0,-s), (0,1,0),
// (s,0,c); SetRotZ (c,s,0), (-s,c,0), (0,0,1).
void qv_M34_SetRotX(float degrees, qvM34& out);
void qv_M34_SetRotY(float degrees, qvM34& out);
void qv_M34_SetRotZ(float degrees, qvM34& out);
// The same, exact at whole multiples of 90 degrees (0 gives the identity rows).
void qv_M34_SetRotXExact(float degrees, qvM34& out);
void qv_M34_SetRotYExact(float degrees, qvM34& out);
void qv_M34_SetRotZExact(float degrees, qvM34& out);
// m := Rx then m: Y' = cY + sZ, Z' = -sY + cZ; X and P unchanged (a turn about m's own X axis).
void qv_M34_PreRotX(float degrees, qvM34& m);
// m := Ry(exact) then m (a turn about m's own Y axis); P unchanged.
void qv_M34_PreRotYExact(float degrees, qvM34& m);
// out := Rx(x) then Ry(y) then Rz(z), position 0.
void qv_M34_FromEuler(float x, float y, float z, qvM34& out);
// The same rotation rows, keeping m's position.
void qv_M34_FromAnglesXYZ(float x, float y, float z, qvM34& m);
// Rotation by degrees about an axis of any length (zero axis: identity rows), position 0.
void qv_M34_SetAxisAngle(const qvV3& axis, float degrees, qvM34& out);
void qv_M34_SetAxisAngleUnit(const qvV3& unitAxis, float degrees, qvM34& out);
// m := m then (the rotation about the axis through the point).
void qv_M34_SetAxisAngleAbout(const qvV3& axis, const qvV3& point, float degrees, qvM34& m);
// The rotation turning direction from onto direction to (any lengths), position 0.
void qv_M34_FromTwoVectors(const qvV3& from, const qvV3& to, qvM34& out);
// P := P - (point through the rotation) + point: the rotation now turns about the point.
void qv_M34_RotateAboutPoint(const qvV3& point, qvM34& m);
// P += x X + y Y + z Z.
void qv_M34_TranslateLocal(float x, float y, float z, qvM34& m);
// Scales the rows X, Y, Z.
void qv_M34_ScaleAxes(float x, float y, float z, qvM34& m);
// X = norm(src X), Z = norm(X x src Y), Y = norm(Z x X). out's position is not written.
void qv_M34_Orthonormalise(const qvM34& source, qvM34& out);
// radius x sqrt(largest squared row length of the rotation part).
float qv_M34_ScaleRadius(const qvM34& m, float radius);

// Left-handed look-at with Z forward. The eye is m's position; the rotation turns Z towards the
// target with up ((0,1,0) when null), then turns about the new X axis by angle degrees.
// Nothing changes when |eye - target|^2 <= 0.0001. An up parallel to the view, or a zero up,
// falls back to a world axis across the view.
void qv_M34_LookAt(const qvV3& target, const qvV3* up, float angleDegrees, qvM34& m);
// Look from eye at target with up (0,1,0), then roll about the viewing axis (Z). Only the
// rotation rows are set; the position is kept. Nothing changes when eye and target coincide.
void qv_M34_LookAtFrom(const qvV3& eye, const qvV3& target, float rollDegrees, qvM34& m);

// ---- qvM33 and the rotation parts of qvM34 ---------------------------------------------------

void qv_M33_SetIdentity(qvM33& out);
void qv_M33_FromM34(const qvM34& m, qvM33& out);
void qv_V3_MulRowM33(const qvM33& m, const qvV3& v, qvV3& out); // v.x X + v.y Y + v.z Z
void qv_M33_MulV3(const qvM33& m, const qvV3& v, qvV3& out);    // (X.v, Y.v, Z.v)
// out := first then second (3x3 product first x second); out may alias.
void qv_M33_MulInto(const qvM33& first, const qvM33& second, qvM33& out);
// The rotation parts of two placements into a third; out's position is not written.
void qv_M33_MulInto(const qvM34& first, const qvM34& second, qvM34& out);
// m := m then after.
void qv_M33_Mul(const qvM33& after, qvM33& m);
// Inverse by the adjugate. The determinant is summed as (positive products) + (negative
// products). A zero or non-finite determinant gives identity and false.
bool qv_M33_InvertInto(const qvM33& m, qvM33& out);
// Rotation about a unit axis given the angle's cosine and sine.
void qv_M33_AxisRotation(const qvV3& unitAxis, float cosine, float sine, qvM33& out);
// Exact rotations at multiples of 90 degrees.
void qv_M33_SetRotXExact(float degrees, qvM33& out);
void qv_M33_SetRotYExact(float degrees, qvM33& out);
void qv_M33_SetRotZExact(float degrees, qvM33& out);
// m := R then m (R x M). Kept under the names the callers use although they do not match the
// axes: PreRotX turns about Z, PreRotZ about Y and PostRotZ about X, and all three premultiply.
void qv_M33_PreRotX(float degrees, qvM33& m);
void qv_M33_PreRotZ(float degrees, qvM33& m);
void qv_M33_PostRotZ(float degrees, qvM33& m);
// m := Ry then m, for a 3x3 matrix or the rotation part of a placement (position kept).
void qv_M33_PreRotY(float degrees, qvM33& m);
void qv_M33_PreRotY(float degrees, qvM34& m);
