/*
 * Checks the 4x4 matrix functions: projections, products, inverses, transpose and conversion from
 * a placement. Vectors are rows multiplied on the left, so a position sits in row 3. Projections
 * are tested at known points and the general arithmetic against Eigen in double precision.
 */
#include "engine/maths/Matrix44.h"

#include "engine/maths/MathsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using mathstest::Inputs;
using mathstest::ToEigen;

// Returns the homogeneous result without dividing by w, so perspective callers must divide
// themselves.
qvV4 project(const qvM44& m, float x, float y, float z)
{
    qvV4 out;
    qv_V4_MulM44(m, qvV4{x, y, z, 1}, out);
    return out;
}

TEST(Matrix44Projection, PerspectiveMapsNearToZeroAndFarToOne)
{
    qvM44 m;
    // The angle runs from the view axis to the edge, since 1 / tan(45) = 1. With false it sets the
    // horizontal scale and the aspect ratio multiplies the vertical one. With true it sets the
    // vertical scale and the horizontal one is divided by the aspect: 1 / 2 = 0.5.
    qv_M44_SetPerspective(45, 1, 1000, 16.0f / 9.0f, false, m);
    EXPECT_NEAR(m.m[0][0], 1.0f, 1e-6); // 45 degrees gives a scale of 1
    EXPECT_NEAR(m.m[1][1], 16.0f / 9.0f, 1e-6);
    // This element copies z into w, which makes the later divide a perspective one.
    EXPECT_EQ(m.m[2][3], 1.0f);
    const qvV4 nearPoint = project(m, 0, 0, 1), farPoint = project(m, 0, 0, 1000);
    EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0f, 1e-6);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-6);

    qv_M44_SetPerspective(45, 1, 1000, 2.0f, true, m);
    EXPECT_NEAR(m.m[0][0], 0.5f, 1e-6);
    EXPECT_NEAR(m.m[1][1], 1.0f, 1e-6);
}

TEST(Matrix44Projection, OrthoMapsNearToZeroAndFarToOne)
{
    qvM44 m;
    // The arguments are full width and height, then near and far, so a width of 20 puts x = 10 at
    // 1.
    qv_M44_SetOrtho(20, 10, 5, 105, m);
    const qvV4 nearPoint = project(m, 10, 5, 5), farPoint = project(m, -10, -5, 105);
    EXPECT_NEAR(nearPoint.z, 0.0f, 1e-6);
    EXPECT_NEAR(farPoint.z, 1.0f, 1e-6);
    EXPECT_NEAR(nearPoint.x, 1.0f, 1e-6);
    EXPECT_NEAR(farPoint.y, -1.0f, 1e-6);
    EXPECT_EQ(nearPoint.w, 1.0f);
}

TEST(Matrix44Reference, ProductsInversesAndViewProjectionMatchEigen)
{
    Inputs in(201);
    for (int i = 0; i < 2000; ++i) {
        qvM44 a, b, out, inverse;
        qv_M34_ToM44(in.Scaled(5), a);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) b.m[r][c] = in.Uniform(-2, 2);
        qv_M44_MulInto(a, b, out);
        EXPECT_LT((ToEigen(out) - ToEigen(a) * ToEigen(b)).cwiseAbs().maxCoeff(), 1e-4) << i;

        ASSERT_TRUE(qv_M44_InvertInto(a, inverse));
        const Eigen::Matrix4d reference = ToEigen(a).inverse();
        // The allowed error grows with the largest element of the reference, because float
        // rounding does too.
        EXPECT_LT((ToEigen(inverse) - reference).cwiseAbs().maxCoeff(), 2e-5 * (1 + reference.cwiseAbs().maxCoeff()));

        const qvM34 view = in.Rigid(10);
        qv_M34_MulM44Into(view, b, out);
        EXPECT_LT((ToEigen(out) - ToEigen(view) * ToEigen(b)).cwiseAbs().maxCoeff(), 1e-4);
    }
}

TEST(Matrix44, InverseOfAProjectionUndoesIt)
{
    qvM44 m, inverse, product;
    // A projection's last column is not 0, 0, 0, 1, so this needs the full 4x4 inverse and not a
    // placement shortcut.
    qv_M44_SetPerspective(60, 0.5f, 200, 1.5f, false, m);
    ASSERT_TRUE(qv_M44_InvertInto(m, inverse));
    qv_M44_MulInto(m, inverse, product);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-5);
}

TEST(Matrix44, SingularInverseGivesIdentityAndFalse)
{
    qvM44 zero{}, out;
    // A value that is not the identity's shows that the failed call overwrites the output.
    out.m[0][1] = 5;
    EXPECT_FALSE(qv_M44_InvertInto(zero, out));
    EXPECT_EQ(out.m[0][0], 1.0f);
    EXPECT_EQ(out.m[0][1], 0.0f);
}

TEST(Matrix44, TransposeAndPlacementLayout)
{
    qvM34 p{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    qvM44 m;
    qv_M34_ToM44(p, m);
    EXPECT_EQ(m.m[3][0], 10.0f);
    EXPECT_EQ(m.m[0][3], 0.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
    qv_M44_Transpose(m);
    EXPECT_EQ(m.m[0][3], 10.0f);
    EXPECT_EQ(m.m[1][0], 2.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);

    // The row-vector product through the 4x4 equals the placement's point transform.
    qvM44 placement;
    qv_M34_ToM44(p, placement);
    qvV3 expected;
    // Small integers are exact in float, so equality is allowed: x = 1 - 4 + 14 + 10 = 21.
    qv_M34_TransformPoint(p, qvV3{1, -1, 2}, expected);
    qvV4 v;
    qv_V4_MulM44(placement, qvV4{1, -1, 2, 1}, v);
    EXPECT_EQ(v.x, expected.x);
    EXPECT_EQ(v.y, expected.y);
    EXPECT_EQ(v.z, expected.z);
    EXPECT_EQ(v.w, 1.0f);
}

} // namespace
