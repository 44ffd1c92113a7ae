/*
 * Checks the easing curves made by a factory from a type number, and a separate
 * accelerate-and-decelerate function. Loops over all types and directions hold each curve to
 * common rules: exact end values, clamped time, finite results, and no turning back where the
 * curve claims to be monotonic. Hand-worked values then pin the shape of individual curves. A new
 * type below UTL_EASE_COUNT is picked up by the loops without further work, but a monotonic one
 * changes the expected count.
 */
#include "engine/maths/Ease.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const utlEaseDirection kDirections[] = {UTL_EASE_IN, UTL_EASE_OUT, UTL_EASE_IN_OUT};

TEST(Ease, FactoryTypeNumbers)
{
    EXPECT_EQ(utlEase::Create(UTL_EASE_QUAD)->Type(), UTL_EASE_QUAD);
    // Pins the number itself, so reordering the enum fails here even though the factory and Type()
    // would still agree.
    EXPECT_EQ(UTL_EASE_QUAD, 7);
    // The temporary owner lives until the end of the full expression, so the raw pointer is valid
    // for the comparison but must not be kept.
    EXPECT_NE(dynamic_cast<utlQuadEase*>(utlEase::Create(7).get()), nullptr);
    EXPECT_NE(dynamic_cast<utlLinearEase*>(utlEase::Create(0).get()), nullptr);
    EXPECT_NE(dynamic_cast<utlSineEase*>(utlEase::Create(5).get()), nullptr);
    EXPECT_NE(dynamic_cast<utlFlickerEase*>(utlEase::Create(13).get()), nullptr);
    for (int type = 0; type < UTL_EASE_COUNT; ++type) {
        const auto ease = utlEase::Create(type);
        ASSERT_NE(ease, nullptr) << type;
        EXPECT_EQ(ease->Type(), type);
    }
    EXPECT_EQ(utlEase::Create(-1), nullptr);
    EXPECT_EQ(utlEase::Create(UTL_EASE_COUNT), nullptr);
}

TEST(Ease, EveryCurveStartsAtStartAndEndsExactlyAtStartPlusChange)
{
    // These values and their sum, -4.25, are exact in binary, so the end points can be compared
    // with EXPECT_EQ. A non-zero start and a negative change also catch a curve that ignores
    // either one.
    const float start = 3.25f, change = -7.5f, duration = 1.5f;
    for (int type = 0; type < UTL_EASE_COUNT; ++type) {
        const auto ease = utlEase::Create(type);
        for (utlEaseDirection d : kDirections) {
            EXPECT_EQ(ease->Ease(d, 0, start, change, duration), start) << type << "/" << d;
            EXPECT_EQ(ease->Ease(d, duration, start, change, duration), start + change) << type << "/" << d;
            EXPECT_EQ(ease->Ease(d, 99, start, change, duration), start + change) << "past the end";
            EXPECT_EQ(ease->Ease(d, -1, start, change, duration), start) << "before the start";
            // Without a positive duration there is no time / duration to form; the curve counts as
            // finished and returns the end value.
            EXPECT_EQ(ease->Ease(d, 0.5f, start, change, 0), start + change) << "zero duration";
            EXPECT_EQ(ease->Ease(d, 0.5f, start, change, -2), start + change) << "negative duration";
            // Between the ends only finiteness is required, as some curves leave the 0..1 range on
            // purpose.
            for (int i = 0; i <= 100; ++i) {
                const float v = ease->Ease(d, duration * i / 100, 0, 1, duration);
                ASSERT_TRUE(std::isfinite(v)) << type << "/" << d << " at " << i;
            }
        }
    }
}

TEST(Ease, MonotonicCurvesNeverTurnBack)
{
    int monotonic = 0;
    for (int type = 0; type < UTL_EASE_COUNT; ++type) {
        const auto ease = utlEase::Create(type);
        if (!ease->Monotonic()) continue;
        ++monotonic;
        for (utlEaseDirection d : kDirections) {
            float previous = ease->Ease(d, 0, 0, 1, 1);
            for (int i = 1; i <= 1000; ++i) {
                const float v = ease->Ease(d, i / 1000.0f, 0, 1, 1);
                ASSERT_GE(v, previous) << type << "/" << d << " at " << i;
                previous = v;
            }
        }
    }
    // Without this count a curve could drop out of the check above just by reporting itself as not
    // monotonic.
    EXPECT_EQ(monotonic, 9); // Linear through Tan
}

TEST(Ease, KnownValues)
{
    utlLinearEase linear;
    EXPECT_EQ(linear.EaseIn(0.25f, 10, 4, 1), 11.0f);
    utlQuadEase quad;
    EXPECT_FLOAT_EQ(quad.EaseIn(0.5f, 0, 1, 1), 0.25f);
    EXPECT_FLOAT_EQ(quad.EaseOut(0.5f, 0, 1, 1), 0.75f); // -c u (u - 2)
    // The first half is the ease-in at double speed and half height: u = 0.25 / 0.5 = 0.5, then
    // 0.5 * 0.5^2 = 0.125.
    EXPECT_FLOAT_EQ(quad.EaseInOut(0.25f, 0, 1, 1), 0.125f);
    EXPECT_FLOAT_EQ(quad.EaseInOut(0.5f, 0, 1, 1), 0.5f);
    utlSineEase sine;
    EXPECT_NEAR(sine.EaseOut(0.2f, 0, 1, 0.4f), std::sin(0.5 * M_PI / 2), 1e-6);
    EXPECT_NEAR(sine.EaseIn(0.5f, 0, 1, 1), 1 - std::cos(M_PI / 4), 1e-6);
    EXPECT_NEAR(sine.EaseInOut(0.25f, 0, 1, 1), -0.5 * (std::cos(M_PI * 0.25) - 1), 1e-6);
    utlBounceEase bounce;
    EXPECT_NEAR(bounce.EaseOut(0.5f, 0, 1, 1), 0.765625, 1e-6);
    utlBackEase back;
    EXPECT_LT(back.EaseIn(0.2f, 0, 1, 1), 0.0f); // overshoots backwards first
    utlElasticEase elastic;
    EXPECT_GT(elastic.EaseOut(0.1f, 0, 1, 1), 1.0f);
}

TEST(Ease, AccelDecel)
{
    EXPECT_EQ(qv_Ease_AccelDecel(0, 0.3f, 0.3f), 0.0f);
    EXPECT_EQ(qv_Ease_AccelDecel(1, 0.3f, 0.3f), 1.0f);
    // With no ramps at either end the function is the identity.
    EXPECT_EQ(qv_Ease_AccelDecel(0.4f, 0, 0), 0.4f);
    EXPECT_FLOAT_EQ(qv_Ease_AccelDecel(0.5f, 0.25f, 0.25f), 0.5f);
    // Continuous at the phase changes and monotonic.
    float previous = 0;
    for (int i = 1; i < 1000; ++i) {
        const float v = qv_Ease_AccelDecel(i / 1000.0f, 0.8f, 0.6f); // sum above 1: rescaled
        ASSERT_GE(v, previous);
        // A time step of 0.001 may move the value by 0.01 at most, so a jump where two phases join
        // would show.
        ASSERT_LE(v - previous, 0.01f);
        previous = v;
    }
    EXPECT_EQ(qv_Ease_AccelDecel(1.5f, 0.5f, 0), 1.0f);
}

} // namespace
