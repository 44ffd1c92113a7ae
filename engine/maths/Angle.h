// Angles and the fast inverse trigonometry of the engine maths.
// qv_ASin and qv_ACos are a polynomial arc sine (with the half-angle form from |x| = 0.5 upwards)
// whose input is clamped to [-1, 1] first: float error routinely hands them 1.0000001, and they
// answer pi/2 or 0 there rather than NaN. NaN stays NaN. Results are in radians.
// qv_SinCosExact gives exact 0 and +-1 at whole multiples of 90 degrees, which the exact rotation
// builders rely on (bit-exact identity rows at 0, 90, 180, 270 and 360 degrees).
#pragma once

float qv_ASin(float x);
float qv_ACos(float x);
float qv_ATan(float x);
// The two-argument arc tangent of y / x in (-pi, pi]. When |x| is below 2^-46 of |y| the
// result is +-pi/2 by the sign of y; (0, 0) gives 0.
float qv_ATan2(float y, float x);

inline float qv_DegToRad(float degrees) { return degrees * 0.017453292f; }
inline float qv_RadToDeg(float radians) { return radians * 57.29578f; }

// Sine and cosine of an angle in degrees. At whole multiples of 90 degrees (any sign, any
// number of turns) the values are exactly 0, 1 or -1, with 0 always +0.
void qv_SinCosExact(float degrees, float& sine, float& cosine);
