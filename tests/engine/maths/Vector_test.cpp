/*
 * Checks the vector functions on fixed inputs with results worked out by hand. Values that float
 * holds exactly are compared for equality, the others within a small tolerance. The edge cases fix
 * what callers may rely on: the fallback direction of a failed normalise, exact quarter turns, and
 * braking that ends at zero.
 */
#include "engine/maths/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Vector, NormaliseGuardsShortAndBrokenVectors)
{
    struct Case {
        const char* name;
        qvV3 v;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // 1e-8 is merely too short, while the squares of 1e-40 underflow to 0. Infinity would give inf
    // / inf = NaN. All five fall back to exactly (0, 0, 1).
    const Case degenerate[] = {{"zero", {0, 0, 0}},
                               {"1e-8", {1e-8f, 0, 0}},
                               {"denormal", {1e-40f, 1e-40f, 0}},
                               {"NaN", {std::nanf(""), 1, 0}},
                               {"inf", {inf, 0, 0}}};
    for (const Case& c : degenerate) {
        qvV3 v = c.v;
        qv_V3_Normalise(v);
        EXPECT_EQ(v.x, 0.0f) << c.name;
        EXPECT_EQ(v.y, 0.0f) << c.name;
        EXPECT_EQ(v.z, 1.0f) << c.name;
    }
    qvV3 v{3, 0, 4}, out;
    qv_V3_NormaliseInto(v, out);
    EXPECT_FLOAT_EQ(out.x, 0.6f);
    EXPECT_FLOAT_EQ(out.z, 0.8f);
    EXPECT_EQ(v.x, 3.0f);

    // In two dimensions the fallback is the X axis.
    qvV2 two{0, 0};
    qv_V2_Normalise(two);
    EXPECT_EQ(two.x, 1.0f);
    EXPECT_EQ(two.y, 0.0f);
    two = qvV2{0, -2};
    qv_V2_Normalise(two);
    EXPECT_EQ(two.y, -1.0f);
}

TEST(Vector, CrossDotAndLerp)
{
    qvV3 c;
    qv_V3_Cross(qvV3{1, 0, 0}, qvV3{0, 1, 0}, c);
    EXPECT_EQ(c.z, 1.0f);
    // x = 2 * 6 - 3 * 5 = -3, y = 3 * 4 - 1 * 6 = 6, z = 1 * 5 - 2 * 4 = -3.
    qv_V3_Cross(qvV3{1, 2, 3}, qvV3{4, 5, 6}, c);
    EXPECT_EQ(c.x, -3.0f);
    EXPECT_EQ(c.y, 6.0f);
    EXPECT_EQ(c.z, -3.0f);
    EXPECT_EQ(qv_V3_Dot(qvV3{1, 2, 3}, qvV3{4, 5, 6}), 32.0f);
    qvV3 l;
    qv_V3_Lerp(qvV3{0, 10, 0}, qvV3{10, 20, 0}, 0.25f, l);
    EXPECT_EQ(l.x, 2.5f);
    EXPECT_EQ(l.y, 12.5f);
    qvV4 l4;
    qv_V4_Lerp(qvV4{0, 0, 0, 1}, qvV4{4, 0, 0, 3}, 0.5f, l4);
    EXPECT_EQ(l4.w, 2.0f);
}

TEST(Vector, RotationsTurnTheNamedAxes)
{
    qvV3 y{0, 1, 0}, z{0, 0, 1}, x{1, 0, 0};
    qv_V3_RotateX(90, y); // Y towards Z
    qv_V3_RotateY(90, z); // Z towards X
    qv_V3_RotateZ(90, x); // X towards Y
    // Exact on purpose: the float cosine of pi / 2 is about -4e-8, so a quarter turn through it
    // would fail the zero check.
    EXPECT_EQ(y.z, 1.0f);
    EXPECT_EQ(y.y, 0.0f);
    EXPECT_EQ(z.x, 1.0f);
    EXPECT_EQ(x.y, 1.0f);
    qvV2 v{1, 0};
    qv_V2_Rotate(-90, v);
    EXPECT_EQ(v.y, -1.0f);
    qvV3 w{1, 1, 0};
    qv_V3_RotateZ(45, w);
    EXPECT_NEAR(w.x, 0, 1e-6);
    EXPECT_NEAR(w.y, std::sqrt(2.0f), 1e-6);
}

TEST(Vector, BrakeTowardsZeroStopsAtZeroAndNeverReverses)
{
    struct Case {
        float v, d, expected;
    };
    // Braking acts only when d has the sign of v: 5 by 2 gives 3, 1 by 2 stops at 0, and 5 by -2
    // stays 5.
    const Case cases[] = {{5, 2, 3}, {1, 2, 0}, {-5, -2, -3}, {-1, -2, 0}, {5, -2, 5}, {-5, 2, -5}, {5, 0, 5}, {0, 3, 0}, {2, 2, 0}};
    for (const Case& c : cases) {
        qvV3 v{c.v, 7, -7};
        qv_V3_BrakeTowardsZero(qvV3{c.d, 0, 0}, v);
        EXPECT_EQ(v.x, c.expected) << c.v << " braked by " << c.d;
        EXPECT_EQ(v.y, 7.0f);
    }
}

TEST(Vector, EqualComparesBytes)
{
    EXPECT_TRUE(qv_V3_Equal(qvV3{1, 2, 3}, qvV3{1, 2, 3}));
    // 0.0 and -0.0 compare equal as floats but differ in the sign bit. The same NaN pattern is
    // equal here though NaN != NaN.
    EXPECT_FALSE(qv_V3_Equal(qvV3{0.0f, 0, 0}, qvV3{-0.0f, 0, 0}));
    const float nan = std::nanf("");
    EXPECT_TRUE(qv_V3_Equal(qvV3{nan, 0, 0}, qvV3{nan, 0, 0}));
}

TEST(Vector, ScalarWrappers)
{
    EXPECT_EQ(qv_FloatAbs(-2.5f), 2.5f);
    EXPECT_EQ(qv_FloatSqrt(16.0f), 4.0f);
    EXPECT_TRUE(std::isnan(qv_FloatSqrt(-1.0f)));
}

} // namespace
