// Value quantisers of replay, network and model records, the 3-byte packed direction of model
// files, and the power-of-two rounding of texture sizes.
// A quantiser clamps its input to the range and maps it to an integer with round-half-up; each has
// a dequantiser that maps the integer back, within half a step of the input. Inputs that have no
// place in the range are given a defined value rather than undefined arithmetic: NaN maps to the
// low end (0) of the unsigned quantisers and to 0 in the signed ones, and an empty or inverted
// range (hi <= lo, range <= 0) gives 0. The arithmetic is done in double with contraction off, so
// every peer gets the same integers.
#pragma once

#include <cstdint>

// Unsigned over [lo, hi]: floor((x - lo) / (hi - lo) * steps + 0.5), steps 65534, 126 and 254.
uint16_t qv_QuantiseFloat16(float x, float lo, float hi);
uint8_t qv_QuantiseFloat7(float x, float lo, float hi);
uint8_t qv_QuantiseByte254(float x, float lo, float hi);
float qv_DequantiseFloat16(uint16_t q, float lo, float hi);
float qv_DequantiseFloat7(uint8_t q, float lo, float hi);
float qv_DequantiseByte254(uint8_t q, float lo, float hi);

// Signed over [-range, range]. qv_Quantise30 keeps the low 31 bits of the rounded value of
// x / range * 2^30, a two's-complement field of 31 bits; qv_Quantise31 scales by 2^31 into a full
// int32. The top of each range is one more than its field holds, so +range gives the largest
// value the field holds (0x3FFFFFFF and 0x7FFFFFFF), never a wrapped one; -range is exact.
uint32_t qv_Quantise30(float x, float range);
int32_t qv_Quantise31(float x, float range);
float qv_Dequantise30(uint32_t q, float range); // sign-extends bit 30
float qv_Dequantise31(int32_t q, float range);

// Three floats over one [min, max]: 16 bits each, or 21 bits each (steps 2097150) packed as
// x | y << 21 | z << 42 in a 64-bit value.
void qv_QuantiseV3_16(const float vector[3], float min, float max, uint16_t out[3]);
void qv_DequantiseV3_16(const uint16_t q[3], float min, float max, float out[3]);
uint64_t qv_QuantiseV3_8(const float vector[3], float min, float max);
void qv_DequantiseV3_8(uint64_t packed, float min, float max, float out[3]);

// The packed unit vector of model files. Byte 0: the sign bits (0x80 x, 0x40 y, 0x20 z) in the
// high bits and the axis order (0..5) in the low nibble, naming which axes hold the largest,
// middle and smallest magnitude. Bytes 1 and 2: two angles in 256 steps each, from 0 to the
// largest the sorted order allows: atan(mid / largest) over [0, 45 degrees], and the elevation
// of the smallest over [0, atan(1 / sqrt 2)]. The error after a round trip is below 0.15 degrees.
// A zero or non-finite direction packs as +x; an order above 5 unpacks as order 0.
void qv_PackDirection(const float direction[3], uint8_t out[3]);
void qv_UnpackNormal(float direction[3], const uint8_t packed[3]);

// The smallest power of two from 2 to 2^30 that is not below value; above 2^30, 2^31.
uint32_t qv_NextPowerOfTwo(int64_t value);
