/*
 * Packs floats into small integers and back: values within a range, signed values about zero,
 * three-component vectors, and directions in three bytes; a power-of-two helper closes the file.
 * The public functions mostly pass a step count or scale to shared helpers, so both halves of a
 * pair must use the same constant and callers must give the same range both ways. The quantisers
 * turn a NaN or an unusable range into 0 instead of reporting an error. Intermediate work is done
 * in double, and no state is kept.
 */
#include "engine/system/Quantise.h"

#include <cmath>

namespace {

// ---- unsigned quantisers ---------------------------------------------------------------------

constexpr double kSteps16 = 65534.0;
// An even step count gives the middle of the range a code of its own: 0 in [-1, 1] becomes 63 of
// 126 and comes back as exactly 0.
constexpr double kSteps7 = 126.0;
constexpr double kSteps254 = 254.0;
constexpr double kSteps21 = 2097150.0;
constexpr double kScale30 = 1073741824.0; // 2^30
constexpr double kScale31 = 2147483648.0; // 2^31

// The difference is taken in double because two finite floats can lie further apart than a float
// can hold. A NaN bound fails the first comparison.
bool usableRange(float lo, float hi) { return hi > lo && std::isfinite(double(hi) - double(lo)); }

double clampTo(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// floor(t) kept inside [0, steps]; t that is not a number (inf / inf) counts as 0.
uint32_t floorIntoSteps(double t, double steps)
{
    // The negated test catches NaN along with negatives. Limiting before the cast matters, since
    // converting a double outside the integer's range is undefined.
    t = std::floor(t);
    if (!(t >= 0.0)) return 0;
    return uint32_t(t > steps ? steps : t);
}

uint32_t roundIntoSteps(double t, double steps) { return floorIntoSteps(t + 0.5, steps); }

// With 254 steps over [0, 1], 0.25 gives 63.5, rounds to 64 and comes back as about 0.252.
uint32_t quantiseUnsigned(float x, float lo, float hi, double steps)
{
    if (std::isnan(x) || !usableRange(lo, hi)) return 0;
    const double clamped = clampTo(x, lo, hi);
    return roundIntoSteps((clamped - lo) / (double(hi) - double(lo)) * steps, steps);
}

float dequantiseUnsigned(uint32_t q, float lo, float hi, double steps)
{
    if (!usableRange(lo, hi)) return lo;
    return float(double(lo) + double(q) * (double(hi) - double(lo)) / steps);
}

// ---- signed quantisers -----------------------------------------------------------------------

// The rounded value of x / range * scale, half away from zero, within [-scale, scale - 1]: the top
// value scale itself does not fit the field, so +range takes the largest one that does.
int64_t quantiseSigned(float x, float range, double scale)
{
    if (std::isnan(x) || !(range > 0.0f) || !std::isfinite(range)) return 0;
    const double clamped = clampTo(x, -double(range), double(range));
    const double v = clamped / double(range) * scale;
    // Truncation drops the fraction towards zero, so the half is added with the value's own sign:
    // 2.5 becomes 3 and -2.5 becomes -3.
    const double rounded = std::trunc(clamped >= 0.0 ? v + 0.5 : v - 0.5);
    if (rounded > scale - 1.0) return int64_t(scale) - 1;
    if (rounded < -scale) return -int64_t(scale);
    return int64_t(rounded);
}

// ---- packed direction ------------------------------------------------------------------------

constexpr double kPi = 3.14159265358979323846;
constexpr double kAngle1Range = kPi / 4.0;              // atan(mid / largest)
constexpr double kAngle2Range = 0.61547970867038734107; // atan(1 / sqrt 2), all three equal
constexpr double kAngleSteps = 255.0;

// For each order: the axes holding the largest, middle and smallest magnitude.
constexpr int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
// Indexed by axis, not by rank in the order. These bits lie above the order number 0..5, so both
// share the first byte.
constexpr uint8_t kSignBits[3] = {0x80, 0x40, 0x20};

// The first order whose axes run from the largest magnitude down; one always does.
int orderOf(const double m[3])
{
    // On equal magnitudes the earliest order wins, so (1, 1, 1) takes order 0.
    for (int k = 0; k < 6; ++k) {
        const int* o = kOrders[k];
        if (m[o[0]] >= m[o[1]] && m[o[1]] >= m[o[2]]) return k;
    }
    return 0;
}

uint8_t angleByte(double angle, double range) { return uint8_t(roundIntoSteps(angle / range * kAngleSteps, kAngleSteps)); }

} // namespace

// ---- unsigned --------------------------------------------------------------------------------

uint16_t qv_QuantiseFloat16(float x, float lo, float hi) { return uint16_t(quantiseUnsigned(x, lo, hi, kSteps16)); }
uint8_t qv_QuantiseFloat7(float x, float lo, float hi) { return uint8_t(quantiseUnsigned(x, lo, hi, kSteps7)); }
uint8_t qv_QuantiseByte254(float x, float lo, float hi) { return uint8_t(quantiseUnsigned(x, lo, hi, kSteps254)); }

float qv_DequantiseFloat16(uint16_t q, float lo, float hi) { return dequantiseUnsigned(q, lo, hi, kSteps16); }
float qv_DequantiseFloat7(uint8_t q, float lo, float hi) { return dequantiseUnsigned(q, lo, hi, kSteps7); }
float qv_DequantiseByte254(uint8_t q, float lo, float hi) { return dequantiseUnsigned(q, lo, hi, kSteps254); }

// ---- signed ----------------------------------------------------------------------------------

uint32_t qv_Quantise30(float x, float range)
{
    // Keeps the low 31 bits of the two's complement value: -range is -2^30 and becomes 0x40000000,
    // +range becomes 0x3FFFFFFF.
    return uint32_t(quantiseSigned(x, range, kScale30)) & 0x7FFFFFFFu;
}

int32_t qv_Quantise31(float x, float range) { return int32_t(quantiseSigned(x, range, kScale31)); }

float qv_Dequantise30(uint32_t q, float range)
{
    // Shifting left puts bit 30 in the sign position and the shift back spreads it: 0x40000000
    // becomes -2^30, which decodes to -range.
    const int32_t value = int32_t(q << 1) >> 1; // bit 30 is the sign of the 31-bit field
    return float(double(value) / kScale30 * double(range));
}

float qv_Dequantise31(int32_t q, float range) { return float(double(q) / kScale31 * double(range)); }

// ---- vectors ---------------------------------------------------------------------------------

void qv_QuantiseV3_16(const float vector[3], float min, float max, uint16_t out[3])
{
    for (int i = 0; i < 3; ++i) out[i] = qv_QuantiseFloat16(vector[i], min, max);
}

void qv_DequantiseV3_16(const uint16_t q[3], float min, float max, float out[3])
{
    for (int i = 0; i < 3; ++i) out[i] = qv_DequantiseFloat16(q[i], min, max);
}

uint64_t qv_QuantiseV3_8(const float vector[3], float min, float max)
{
    uint64_t packed = 0;
    for (int i = 0; i < 3; ++i) {
        uint32_t q = 0;
        if (!std::isnan(vector[i]) && usableRange(min, max)) {
            const double v = clampTo(vector[i], min, max);
            // Truncated after + 0.5, in the order of operations the record format fixes.
            q = floorIntoSteps((v - min) * kSteps21 / (double(max) - double(min)) + 0.5, kSteps21);
        }
        // Component 0 takes the lowest 21 bits, then 1 and 2; bit 63 stays zero.
        packed |= uint64_t(q) << (21 * i);
    }
    return packed;
}

void qv_DequantiseV3_8(uint64_t packed, float min, float max, float out[3])
{
    for (int i = 0; i < 3; ++i) {
        const auto q = uint32_t((packed >> (21 * i)) & 0x1FFFFF);
        out[i] = dequantiseUnsigned(q, min, max, kSteps21);
    }
}

// ---- packed direction ------------------------------------------------------------------------

void qv_PackDirection(const float direction[3], uint8_t out[3])
{
    const double d[3] = {direction[0], direction[1], direction[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Catches the zero vector as well as infinite and NaN components, before the division by
    // length.
    if (!(length > 0.0) || !std::isfinite(length)) {
        out[0] = out[1] = out[2] = 0; // +x
        return;
    }
    double m[3];
    uint8_t head = 0;
    for (int i = 0; i < 3; ++i) {
        m[i] = std::fabs(d[i]) / length;
        if (d[i] < 0.0) head |= kSignBits[i];
    }
    const int order = orderOf(m);
    const double a = m[kOrders[order][0]], b = m[kOrders[order][1]], c = m[kOrders[order][2]];
    out[0] = uint8_t(head | order);
    out[1] = angleByte(std::atan2(b, a), kAngle1Range);
    out[2] = angleByte(std::atan2(c, std::sqrt(a * a + b * b)), kAngle2Range);
}

void qv_UnpackNormal(float direction[3], const uint8_t packed[3])
{
    int order = packed[0] & 0x0F;
    // The four bits can hold up to 15, but the table has six orders.
    if (order > 5) order = 0;
    const double angle1 = packed[1] / kAngleSteps * kAngle1Range;
    const double angle2 = packed[2] / kAngleSteps * kAngle2Range;
    const double r = std::cos(angle2);
    // Rebuilds a unit vector in rank order, largest first; the loop then puts each magnitude on
    // its axis with that axis's sign.
    const double m[3] = {r * std::cos(angle1), r * std::sin(angle1), std::sin(angle2)};
    for (int i = 0; i < 3; ++i) {
        const int axis = kOrders[order][i];
        const bool negative = (packed[0] & kSignBits[axis]) != 0;
        direction[axis] = float(negative ? -m[i] : m[i]);
    }
}

// ---- powers of two ---------------------------------------------------------------------------

uint32_t qv_NextPowerOfTwo(int64_t value)
{
    // Gives the smallest power not below value, but at least 2: 5 gives 8, 8 stays 8, and 0 or a
    // negative gives 2. Anything above 2^30 gives 2^31, even when value is larger still.
    for (uint32_t p = 2; p <= (uint32_t(1) << 30); p <<= 1)
        if (int64_t(p) >= value) return p;
    return uint32_t(1) << 31;
}
