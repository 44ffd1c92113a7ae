/*
 * Checks the mapping of floats to small integer codes and back: unsigned and signed ranges,
 * three-component vectors and directions in three bytes, and also the rounding of a size up to a
 * power of two. Tables pin the exact result at the ends of a range and for NaN, infinity and empty
 * ranges. Sweeps then encode, decode and compare with a tolerance derived from the step size or
 * the float precision. The tests share no changing state and can run in any order.
 */
#include "engine/system/Quantise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(Quantise, UnsignedEndsMiddleAndOutside)
{
    struct Case {
        float x, lo, hi;
        uint16_t q16;
        // The top codes are 65534, 126 and 254. Being even, they give the middle of a range a code
        // of its own: 32767, 63 and 127.
        uint8_t q7, q254;
    };
    const Case cases[] = {
        {-5.0f, -5.0f, 5.0f, 0, 0, 0},          // at lo
        {5.0f, -5.0f, 5.0f, 65534, 126, 254},   // at hi
        {0.0f, -5.0f, 5.0f, 32767, 63, 127},    // the middle
        {-100.0f, -5.0f, 5.0f, 0, 0, 0},        // below: clamped
        {100.0f, -5.0f, 5.0f, 65534, 126, 254}, // above: clamped
        {kInf, -5.0f, 5.0f, 65534, 126, 254},
        {kNaN, -5.0f, 5.0f, 0, 0, 0}, // NaN: the low end
        {3.0f, 2.0f, 2.0f, 0, 0, 0},  // hi == lo: no division by zero
        {3.0f, 4.0f, 2.0f, 0, 0, 0},  // inverted range
        {1.0f, 0.0f, kInf, 0, 0, 0},  // a range without a size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " in [" << c.lo << ", " << c.hi << "]");
        EXPECT_EQ(qv_QuantiseFloat16(c.x, c.lo, c.hi), c.q16);
        EXPECT_EQ(qv_QuantiseFloat7(c.x, c.lo, c.hi), c.q7);
        EXPECT_EQ(qv_QuantiseByte254(c.x, c.lo, c.hi), c.q254);
    }
    // Round half up: 10000 * 63.5 / 126 lies exactly on a half step.
    EXPECT_EQ(qv_QuantiseFloat7(10000.0f * 63.5f / 126.0f, 0.0f, 10000.0f), 64);
}

TEST(Quantise, UnsignedRoundTripWithinHalfAStep)
{
    const float lo = -10000.0f, hi = 10000.0f;
    // Half a step, plus the float rounding of a result near 10000 (an ulp there is 0.001).
    auto halfStep = [&](double steps) { return float((hi - lo) / steps / 2 + 0.002); };
    for (int i = 0; i <= 1000; ++i) {
        // The last term adds 0, 0.37 or 0.74, which moves samples off the even grid of 20. At i =
        // 1000 it gives 10000.37, above hi, so the expected value has to be clamped.
        const float x = lo + (hi - lo) * float(i) / 1000.0f + 0.37f * float(i % 3);
        const float clamped = std::fmin(std::fmax(x, lo), hi);
        // The tolerances come to about 0.155 for 65534 steps, 79.4 for 126 and 39.4 for 254.
        EXPECT_NEAR(qv_DequantiseFloat16(qv_QuantiseFloat16(x, lo, hi), lo, hi), clamped, halfStep(65534));
        EXPECT_NEAR(qv_DequantiseFloat7(qv_QuantiseFloat7(x, lo, hi), lo, hi), clamped, halfStep(126));
        EXPECT_NEAR(qv_DequantiseByte254(qv_QuantiseByte254(x, lo, hi), lo, hi), clamped, halfStep(254));
    }
}

TEST(Quantise, SignedAtTheEndsOfTheRange)
{
    struct Case {
        float x, range;
        // Two's complement in 31 bits, held in an unsigned: -4 over 8 is -2^29, stored as 2^31 -
        // 2^29 = 0x60000000.
        uint32_t q30;
        // The scale is 2^31, so +range would need 2^31 itself, one more than an int32_t holds;
        // INT32_MAX takes its place.
        int32_t q31;
    };
    const Case cases[] = {
        {0.0f, 8.0f, 0u, 0},
        {4.0f, 8.0f, 0x20000000u, 0x40000000},
        {-4.0f, 8.0f, 0x60000000u, -0x40000000}, // -2^29 in 31 bits
        {8.0f, 8.0f, 0x3FFFFFFFu, INT32_MAX},    // +range: the largest held
        {-8.0f, 8.0f, 0x40000000u, INT32_MIN},   // -range is exact
        {50.0f, 8.0f, 0x3FFFFFFFu, INT32_MAX},   // clamped
        {-50.0f, 8.0f, 0x40000000u, INT32_MIN},
        {kNaN, 8.0f, 0u, 0},
        {1.0f, 0.0f, 0u, 0}, // range 0: no division by zero
        {1.0f, -8.0f, 0u, 0},
        {1.0f, kInf, 0u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " over " << c.range);
        EXPECT_EQ(qv_Quantise30(c.x, c.range), c.q30);
        EXPECT_EQ(qv_Quantise31(c.x, c.range), c.q31);
    }
    // +range and -range stay apart and decode with their signs.
    EXPECT_GT(qv_Dequantise30(qv_Quantise30(8.0f, 8.0f), 8.0f), 7.99f);
    EXPECT_FLOAT_EQ(qv_Dequantise30(qv_Quantise30(-8.0f, 8.0f), 8.0f), -8.0f);
    // +range is stored one step short, so the decoded value is checked against a lower bound and
    // not for equality.
    EXPECT_GT(qv_Dequantise31(qv_Quantise31(8.0f, 8.0f), 8.0f), 7.99f);
    EXPECT_FLOAT_EQ(qv_Dequantise31(qv_Quantise31(-8.0f, 8.0f), 8.0f), -8.0f);
    // Rounding is half away from zero on both sides.
    EXPECT_EQ(qv_Quantise31(-0.75f / 2147483648.0f * 1.0f, 1.0f), -1);
    // Three quarters of a step becomes a whole one; plain truncation would give 0.
    EXPECT_EQ(qv_Quantise31(0.75f / 2147483648.0f, 1.0f), 1);
}

TEST(Quantise, SignedRoundTripWithinHalfAStep)
{
    const float range = 1000.0f;
    for (int i = -500; i <= 500; ++i) {
        const float x = range * float(i) / 500.0f * 0.999f;
        // A step is 1000 / 2^30, about 1e-6, while floats near 999 lie 6.1e-5 apart, so float
        // precision sets this tolerance and not the code.
        EXPECT_NEAR(qv_Dequantise30(qv_Quantise30(x, range), range), x, 1e-4f);
        EXPECT_NEAR(qv_Dequantise31(qv_Quantise31(x, range), range), x, 1e-4f);
    }
}

TEST(Quantise, VectorsPackTheirFields)
{
    // The wheel record: [-10, 10] to 21 bits each, x in bits 0-20, y 21-41, z 42-62.
    const float v[3] = {-10.0f, 10.0f, 0.0f};
    const uint64_t packed = qv_QuantiseV3_8(v, -10.0f, 10.0f);
    EXPECT_EQ(packed & 0x1FFFFF, 0u);
    // The top code is 2^21 - 2, which puts the middle of the range at exactly 1048575.
    EXPECT_EQ((packed >> 21) & 0x1FFFFF, 2097150u);
    EXPECT_EQ((packed >> 42) & 0x1FFFFF, 1048575u);
    EXPECT_EQ(packed >> 63, 0u);
    // A value outside the range is clamped and never spills into the next field.
    const float outside[3] = {25.0f, -25.0f, kNaN};
    const uint64_t clamped = qv_QuantiseV3_8(outside, -10.0f, 10.0f);
    // 25 clamps to the top code in the lowest field; -25 and NaN both give 0, so the whole word
    // equals that one field.
    EXPECT_EQ(clamped, uint64_t(2097150));

    const float p[3] = {1234.5f, -9999.0f, 0.25f};
    float back[3];
    qv_DequantiseV3_8(qv_QuantiseV3_8(p, -10000.0f, 10000.0f), -10000.0f, 10000.0f, back);
    // A whole step, about 0.0095, is twice the rounding error and leaves room for float rounding.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], p[i], 20000.0f / 2097150.0f);

    uint16_t q16[3];
    qv_QuantiseV3_16(p, -10000.0f, 10000.0f, q16);
    qv_DequantiseV3_16(q16, -10000.0f, 10000.0f, back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], p[i], 20000.0f / 65534.0f);
}

// Angle in degrees. The lengths are divided out, so the inputs need not be unit vectors, but
// neither may have length zero.
float angleBetween(const float a[3], const float b[3])
{
    const double dot = double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
    const double la = std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]);
    const double lb = std::sqrt(double(b[0]) * b[0] + double(b[1]) * b[1] + double(b[2]) * b[2]);
    // Rounding can lift the cosine of two equal directions just above 1, where acos would return
    // NaN.
    return float(std::acos(std::fmin(1.0, dot / (la * lb))) * 180.0 / 3.14159265358979323846);
}

TEST(Quantise, PackedDirectionRoundTrips)
{
    // A spiral over the whole sphere, plus the axes and diagonals in every octant.
    float worst = 0.0f;
    for (int i = 0; i < 4000; ++i) {
        // Equal steps in z cut the sphere into bands of equal area. z runs from 0.99975 to
        // -0.99975, so the poles themselves are left to the axis samples further down.
        const double z = 1.0 - 2.0 * (i + 0.5) / 4000.0;
        const double r = std::sqrt(1.0 - z * z), phi = i * 2.399963229728653;
        const float d[3] = {float(r * std::cos(phi)), float(r * std::sin(phi)), float(z)};
        uint8_t packed[3];
        float back[3];
        qv_PackDirection(d, packed);
        EXPECT_LE(packed[0] & 0x0F, 5);
        EXPECT_EQ(packed[0] & 0x10, 0);
        qv_UnpackNormal(back, packed);
        worst = std::fmax(worst, angleBetween(d, back));
    }
    EXPECT_LT(worst, 0.15f);

    // Each of the three bits flips one axis: signs = 5 gives (-1, 1, -1).
    for (int signs = 0; signs < 8; ++signs) {
        const float sx = (signs & 1) ? -1.0f : 1.0f, sy = (signs & 2) ? -1.0f : 1.0f, sz = (signs & 4) ? -1.0f : 1.0f;
        const float samples[][3] = {{sx, 0, 0}, {0, sy, 0}, {0, 0, sz}, {sx, sy, sz}, {2 * sx, sy, 0}};
        for (const auto& d : samples) {
            uint8_t packed[3];
            float back[3];
            qv_PackDirection(d, packed);
            qv_UnpackNormal(back, packed);
            EXPECT_LT(angleBetween(d, back), 0.15f);
        }
    }
}

TEST(Quantise, PackedDirectionOddInput)
{
    const float zero[3] = {0, 0, 0};
    const float bad[3] = {kNaN, 1, 0};
    for (const float* d : {zero, bad}) {
        uint8_t packed[3] = {9, 9, 9};
        float back[3];
        qv_PackDirection(d, packed);
        qv_UnpackNormal(back, packed);
        // Input without a usable direction, zero or NaN, comes back as the x axis, so the caller
        // still gets a unit vector.
        EXPECT_FLOAT_EQ(back[0], 1.0f);
        EXPECT_FLOAT_EQ(back[1], 0.0f);
        EXPECT_FLOAT_EQ(back[2], 0.0f);
    }
    // An order nibble from a damaged file still unpacks to a unit vector.
    const uint8_t damaged[3] = {0x0F, 200, 100};
    float back[3];
    qv_UnpackNormal(back, damaged);
    EXPECT_NEAR(back[0] * back[0] + back[1] * back[1] + back[2] * back[2], 1.0f, 1e-5f);
}

TEST(Quantise, NextPowerOfTwo)
{
    struct Case {
        // Wider than the result, so sizes past its range can be asked for: 2^40 gives 2^31, the
        // largest power a uint32_t holds. At the low end the answer stays at 2, even for negative
        // values.
        int64_t value;
        uint32_t power;
    };
    const Case cases[] = {
        {-5, 2},
        {0, 2},
        {1, 2},
        {2, 2},
        {3, 4},
        {255, 256},
        {256, 256},
        {257, 512},
        {1 << 30, 1u << 30},
        {(1 << 30) + 1, 1u << 31},
        {int64_t(1) << 40, 1u << 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(qv_NextPowerOfTwo(c.value), c.power);
    }
}

} // namespace
