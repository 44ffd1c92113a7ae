/*
 * Builds projections and does general 4x4 arithmetic on row vectors. A placement is widened to 4x4
 * before it is multiplied by a projection, and qv_V4_MulM44 then carries vectors through the
 * product, leaving the division by w to its caller. Products, inverse and transpose are worked out
 * in locals first, so an output may also be an input.
 */
#include "engine/maths/Matrix44.h"

#include <cmath>

void qv_M44_SetIdentity(qvM44& out)
{
    out = qvM44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

void qv_M34_ToM44(const qvM34& m, qvM44& out)
{
    out = qvM44{{{m.X.x, m.X.y, m.X.z, 0.0f},
                 {m.Y.x, m.Y.y, m.Y.z, 0.0f},
                 {m.Z.x, m.Z.y, m.Z.z, 0.0f},
                 {m.P.x, m.P.y, m.P.z, 1.0f}}};
}

void qv_M44_SetPerspective(float fovDegrees, float nearPlane, float farPlane, float aspect, bool verticalFov,
                           qvM44& out)
{
    // The angle is used whole, not halved, so it runs from the view axis to the edge: 45 degrees
    // gives s = 1.
    const float s = 1.0f / std::tan(fovDegrees * 0.017453292f);
    const float xs = verticalFov ? s / aspect : s;
    const float ys = verticalFov ? s : s * aspect;
    // Depth becomes z q - n q, and the 1 in the third row copies z into w. With n = 1 and f = 5, q
    // is 1.25: z = 1 gives 0 / 1 and z = 5 gives 5 / 5.
    const float q = farPlane / (farPlane - nearPlane);
    out = qvM44{{{xs, 0, 0, 0}, {0, ys, 0, 0}, {0, 0, q, 1}, {0, 0, -nearPlane * q, 0}}};
}

void qv_M44_SetOrtho(float width, float height, float nearPlane, float farPlane, qvM44& out)
{
    const float range = farPlane - nearPlane;
    // The depth offset is -n/(f-n): with +n/(f-n) the near plane would land at 2n/(f-n) and
    // everything nearer than the middle of the range would be clipped.
    out = qvM44{{{2.0f / width, 0, 0, 0},
                 {0, 2.0f / height, 0, 0},
                 {0, 0, 1.0f / range, 0},
                 {0, 0, -nearPlane / range, 1}}};
}

void qv_M44_MulInto(const qvM44& first, const qvM44& second, qvM44& out)
{
    qvM44 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = first.m[i][0] * second.m[0][j] + first.m[i][1] * second.m[1][j] + first.m[i][2] * second.m[2][j] + first.m[i][3] * second.m[3][j];
    out = r;
}

void qv_M34_MulM44Into(const qvM34& first, const qvM44& second, qvM44& out)
{
    qvM44 a;
    qv_M34_ToM44(first, a);
    qv_M44_MulInto(a, second, out);
}

bool qv_M44_InvertInto(const qvM44& in, qvM44& out)
{
    const float* m = &in.m[0][0];
    float inv[16];
    // Cofactors by 2x2 sub-determinants of the lower and upper halves.
    const float s0 = m[0] * m[5] - m[4] * m[1];
    const float s1 = m[0] * m[6] - m[4] * m[2];
    const float s2 = m[0] * m[7] - m[4] * m[3];
    const float s3 = m[1] * m[6] - m[5] * m[2];
    const float s4 = m[1] * m[7] - m[5] * m[3];
    const float s5 = m[2] * m[7] - m[6] * m[3];
    const float c5 = m[10] * m[15] - m[14] * m[11];
    const float c4 = m[9] * m[15] - m[13] * m[11];
    const float c3 = m[9] * m[14] - m[13] * m[10];
    const float c2 = m[8] * m[15] - m[12] * m[11];
    const float c1 = m[8] * m[14] - m[12] * m[10];
    const float c0 = m[8] * m[13] - m[12] * m[9];
    // Each minor of rows 0 and 1 (s) meets the minor of rows 2 and 3 (c) over the other two
    // columns. A diagonal of 2, 4, 5, 1 leaves only s0 c5 = 8 x 5 = 40.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (det == 0.0f || !std::isfinite(det)) {
        qv_M44_SetIdentity(out);
        return false;
    }
    const float d = 1.0f / det;
    // Columns 0 and 1 of the inverse use the c minors, columns 2 and 3 the s minors.
    inv[0] = (m[5] * c5 - m[6] * c4 + m[7] * c3) * d;
    inv[1] = (-m[1] * c5 + m[2] * c4 - m[3] * c3) * d;
    inv[2] = (m[13] * s5 - m[14] * s4 + m[15] * s3) * d;
    inv[3] = (-m[9] * s5 + m[10] * s4 - m[11] * s3) * d;
    inv[4] = (-m[4] * c5 + m[6] * c2 - m[7] * c1) * d;
    inv[5] = (m[0] * c5 - m[2] * c2 + m[3] * c1) * d;
    inv[6] = (-m[12] * s5 + m[14] * s2 - m[15] * s1) * d;
    inv[7] = (m[8] * s5 - m[10] * s2 + m[11] * s1) * d;
    inv[8] = (m[4] * c4 - m[5] * c2 + m[7] * c0) * d;
    inv[9] = (-m[0] * c4 + m[1] * c2 - m[3] * c0) * d;
    inv[10] = (m[12] * s4 - m[13] * s2 + m[15] * s0) * d;
    inv[11] = (-m[8] * s4 + m[9] * s2 - m[11] * s0) * d;
    inv[12] = (-m[4] * c3 + m[5] * c1 - m[6] * c0) * d;
    inv[13] = (m[0] * c3 - m[1] * c1 + m[2] * c0) * d;
    inv[14] = (-m[12] * s3 + m[13] * s1 - m[14] * s0) * d;
    inv[15] = (m[8] * s3 - m[9] * s1 + m[10] * s0) * d;
    for (int i = 0; i < 16; ++i) out.m[i / 4][i % 4] = inv[i];
    return true;
}

void qv_M44_TransposeInto(const qvM44& m, qvM44& out)
{
    // The local is needed because qv_M44_Transpose passes one matrix as both input and output.
    qvM44 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
    out = r;
}

void qv_M44_Transpose(qvM44& m) { qv_M44_TransposeInto(m, m); }

void qv_V4_MulM44(const qvM44& m, const qvV4& v, qvV4& out)
{
    qvV4 r;
    // Indexing from x relies on x, y, z and w lying consecutively in qvV4.
    float* o = &r.x;
    for (int j = 0; j < 4; ++j) o[j] = v.x * m.m[0][j] + v.y * m.m[1][j] + v.z * m.m[2][j] + v.w * m.m[3][j];
    out = r;
}
