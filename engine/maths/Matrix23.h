// The 2-D affine matrix qvM23 of the menu transforms and the table plane: (a, b) is the X row,
// (c, d) the Y row and (tx, ty) the translation, with row vectors as everywhere in the maths:
// (x, y) becomes (x a + y c + tx, x b + y d + ty). "first then second" as for qvM34.
// qv_M23_Invert keeps the engine's rule that a determinant below QV_SMALL fails, which includes
// every mirrored matrix (negative determinant): a menu part with a negative scale cannot be picked.
#pragma once

#include "engine/maths/Vector.h"

struct qvM23 {
    float a, b, c, d, tx, ty;
};

static_assert(sizeof(qvM23) == 24, "qvM23 is 6 packed floats");

void qv_M23_SetIdentity(qvM23& out);
void qv_M23_TransformPoint(const qvM23& m, const qvV2& p, qvV2& out);
// Writes the inverse and returns true; when a d - b c < QV_SMALL it returns false and leaves
// out unwritten.
bool qv_M23_Invert(const qvM23& m, qvM23& out);
// out := first then second; out may alias.
void qv_M23_MulInto(const qvM23& first, const qvM23& second, qvM23& out);
// m := m then after.
void qv_M23_Mul(const qvM23& after, qvM23& m);
// Translation += x (a, b) + y (c, d): a move in the matrix's own axes.
void qv_M23_TranslateLocal(float x, float y, qvM23& m);
// Translation moved by -v in the matrix's own axes. No flag has a meaning yet; pass 0.
void qv_M23_TranslateBy(unsigned flags, const qvV2& v, qvM23& m);
// A rotation in the table plane, rows (c, s), (-s, c), translation 0; exact at multiples of 90.
void qv_M23_SetRotExact(float degrees, qvM23& out);
