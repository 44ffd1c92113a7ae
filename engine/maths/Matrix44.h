// The 4x4 matrix qvM44 of the camera and renderer: projections, view-projection products,
// inversion and transposition. Row vectors, like qvM34: v' = v x M, and "first then second" is
// the product first x second. The projections keep the left-handed Direct3D conventions (Z
// forward, depth mapped to 0..1); the OpenGL layer converts once, with zero-to-one clip control,
// and uploads a row-major row-vector matrix unchanged as column-major column-vector.
#pragma once

#include "engine/maths/Matrix.h"

struct qvM44 {
    float m[4][4];
};

static_assert(sizeof(qvM44) == 64, "qvM44 is 16 packed floats");

void qv_M44_SetIdentity(qvM44& out);
// The four rows of the placement with the last column (0, 0, 0, 1).
void qv_M34_ToM44(const qvM34& m, qvM44& out);
// s = 1/tan(fov); vertical: x scale s/aspect, y scale s; else x scale s, y scale s*aspect.
// Rows (xs,0,0,0), (0,ys,0,0), (0,0,f/(f-n),1), (0,0,-n f/(f-n),0).
void qv_M44_SetPerspective(float fovDegrees, float nearPlane, float farPlane, float aspect, bool verticalFov,
                           qvM44& out);
// Rows (2/w,0,0,0), (0,2/h,0,0), (0,0,1/(f-n),0), (0,0,-n/(f-n),1): near maps to depth 0 and
// far to 1.
void qv_M44_SetOrtho(float width, float height, float nearPlane, float farPlane, qvM44& out);
// out := first then second (first x second); out may alias.
void qv_M44_MulInto(const qvM44& first, const qvM44& second, qvM44& out);
// out := first then second for a placement followed by a 4x4 (the view-projection).
void qv_M34_MulM44Into(const qvM34& first, const qvM44& second, qvM44& out);
// Inverse by adjugate and determinant. A zero or non-finite determinant gives identity and false.
bool qv_M44_InvertInto(const qvM44& m, qvM44& out);
void qv_M44_Transpose(qvM44& m);
void qv_M44_TransposeInto(const qvM44& m, qvM44& out);
// Row vector times matrix: x' = sum over k of v[k] m[k][0], and so on.
void qv_V4_MulM44(const qvM44& m, const qvV4& v, qvV4& out);
