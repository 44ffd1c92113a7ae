#include "engine/maths/Angle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float kHalfPi = static_cast<float>(M_PI / 2);

TEST(Angle, ArcSineAndCosineMatchLibmInsideTheDomain)
{
    for (int i = -1000; i <= 1000; ++i) {
        const float x = i / 1000.0f;
        EXPECT_NEAR(qv_ASin(x), std::asin(static_cast<double>(x)), 3e-7) << x;
        EXPECT_NEAR(qv_ACos(x), std::acos(static_cast<double>(x)), 3e-7) << x;
    }
}

TEST(Angle, OutOfDomainInputsAreClampedAndNaNStaysNaN)
{
    struct Case {
        float x, asinExpected, acosExpected;
    };
    const Case cases[] = {{1.0f, kHalfPi, 0.0f},
                          {1.0000001f, kHalfPi, 0.0f},
                          {-1.0000001f, -kHalfPi, 3.14159265f},
                          {5.0f, kHalfPi, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_TRUE(std::isfinite(qv_ASin(c.x)));
        EXPECT_NEAR(qv_ASin(c.x), c.asinExpected, 1e-6) << c.x;
        EXPECT_NEAR(qv_ACos(c.x), c.acosExpected, 1e-6) << c.x;
    }
    EXPECT_TRUE(std::isnan(qv_ASin(std::nanf(""))));
    EXPECT_TRUE(std::isnan(qv_ACos(std::nanf(""))));
}

TEST(Angle, ATan2AxisRuleAndOrigin)
{
    EXPECT_EQ(qv_ATan2(1, 0), kHalfPi);
    EXPECT_EQ(qv_ATan2(-3, 0), -kHalfPi);
    EXPECT_EQ(qv_ATan2(1, 1e-20f), kHalfPi); // divisor below 2^-46 of the dividend
    EXPECT_EQ(qv_ATan2(0, 0), 0.0f);
    EXPECT_NEAR(qv_ATan2(1, 1), 0.78539816f, 1e-7);
    EXPECT_NEAR(qv_ATan2(0, -1), 3.14159265f, 1e-6);
    EXPECT_TRUE(std::isnan(qv_ATan2(std::nanf(""), 1)));
    EXPECT_NEAR(qv_ATan(1), 0.78539816f, 1e-7);
}

TEST(Angle, SinCosExactAtQuarterTurns)
{
    struct Case {
        float degrees, s, c;
    };
    const Case cases[] = {{0, 0, 1}, {90, 1, 0}, {180, 0, -1}, {270, -1, 0}, {360, 0, 1}, {-90, -1, 0}, {450, 1, 0}, {1170, 1, 0}, {-720, 0, 1}};
    for (const Case& c : cases) {
        float s, co;
        qv_SinCosExact(c.degrees, s, co);
        EXPECT_EQ(s, c.s) << c.degrees;
        EXPECT_EQ(co, c.c) << c.degrees;
        EXPECT_FALSE(std::signbit(s) && s == 0.0f) << c.degrees << " gave -0";
    }
    float s, c;
    qv_SinCosExact(30, s, c);
    EXPECT_NEAR(s, 0.5f, 1e-7);
    EXPECT_EQ(qv_DegToRad(180), 180 * 0.017453292f);
    EXPECT_EQ(qv_RadToDeg(1), 57.29578f);
}

} // namespace
