/*
 * Inverse trigonometry, plus sines and cosines that are exact at quarter turns. The arc sine and
 * arc cosine fold their clamped argument into the kernel's range of 0 to 0.5, and the arc cosine
 * borrows the arc sine for its middle range. The arc tangents rest on the standard library, the
 * two-argument one settling NaN, near-vertical and zero inputs first.
 */
#include "engine/maths/Angle.h"

#include <cmath>

namespace {

constexpr float kHalfPi = 1.57079632679489661923f;
constexpr float kPi = 3.14159265358979323846f;

// Minimax polynomial for asin(x) = x + x^3 P(x^2) on [0, 0.5]; about one ulp in single precision.
float asinKernel(float x)
{
    const float z = x * x;
    const float p = ((((4.2163199048e-2f * z + 2.4181311049e-2f) * z + 4.5470025998e-2f) * z + 7.4953002686e-2f) * z + 1.6666752422e-1f);
    return x + x * z * p;
}

} // namespace

float qv_ASin(float x)
{
    if (std::isnan(x)) return x;
    if (x > 1.0f) x = 1.0f;
    if (x < -1.0f) x = -1.0f;
    const float a = std::fabs(x);
    float result;
    if (a < 0.5f) {
        result = asinKernel(a);
    } else {
        // Half-angle form: asin(a) = pi/2 - 2 asin(sqrt((1 - a) / 2)).
        const float s = std::sqrt(0.5f * (1.0f - a));
        result = kHalfPi - 2.0f * asinKernel(s);
    }
    return x < 0.0f ? -result : result;
}

float qv_ACos(float x)
{
    if (std::isnan(x)) return x;
    if (x > 1.0f) x = 1.0f;
    if (x < -1.0f) x = -1.0f;
    // Near 1 the angle is small, and subtracting an arc sine from pi/2 would lose its digits; this
    // form gives exactly 0 at x = 1.
    if (x > 0.5f) return 2.0f * asinKernel(std::sqrt(0.5f * (1.0f - x)));
    if (x < -0.5f) return kPi - 2.0f * asinKernel(std::sqrt(0.5f * (1.0f + x)));
    return kHalfPi - qv_ASin(x);
}

float qv_ATan(float x) { return std::atan(x); }

float qv_ATan2(float y, float x)
{
    if (std::isnan(x) || std::isnan(y)) return x + y;
    // 2^-46: below it the quotient is not representable usefully, so the axis answer is given.
    if (y != 0.0f && std::fabs(x) < std::fabs(y) * 1.4210855e-14f) return y > 0.0f ? kHalfPi : -kHalfPi;
    // Negative zeros match too, so (0, -0) gives 0 where std::atan2 would give pi.
    if (y == 0.0f && x == 0.0f) return 0.0f;
    return std::atan2(y, x);
}

void qv_SinCosExact(float degrees, float& sine, float& cosine)
{
    if (std::isfinite(degrees)) {
        const float turns = std::fmod(degrees, 360.0f); // exact for floats
        const float quarter = std::nearbyint(turns / 90.0f);
        if (quarter * 90.0f == turns) {
            // For -90, quarter is -1 and q becomes 3, selecting sine -1 and cosine 0.
            int q = static_cast<int>(quarter) % 4;
            if (q < 0) q += 4;
            static const float kSin[4] = {0.0f, 1.0f, 0.0f, -1.0f};
            static const float kCos[4] = {1.0f, 0.0f, -1.0f, 0.0f};
            sine = kSin[q];
            cosine = kCos[q];
            return;
        }
    }
    const float radians = degrees * 0.017453292f;
    sine = std::sin(radians);
    cosine = std::cos(radians);
}
