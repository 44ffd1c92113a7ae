// Real roots inside [0, 1] of the polynomials that sweeps of turning features lead to, in
// ascending order. Each finder samples at most five points (0, the critical points, 1) and
// refines each bracket by Newton steps guarded by bisection, at most 64 steps, so a call ends
// even for coefficients that are not finite.
#pragma once

// alpha s^2 + beta s + gamma: the number of roots in [0, 1] (0 to 2).
int qv_PhysRoot_QuadraticUnit(float roots[2], float alpha, float beta, float gamma);
// a x^3 + b x^2 + k x + d: up to 3 roots.
int qv_PhysRoot_CubicUnit(float a, float b, float k, float d, float roots[3]);
// a x^4 + b x^3 + k x^2 + d x + e: up to 4 roots; none for a bare leading term.
int qv_PhysRoot_QuarticUnit(float a, float b, float k, float d, float e, float roots[4]);
// The root in [lo, hi], where the polynomial changes sign (flo and fhi its values there).
float qv_PhysRoot_RefineCubic(float a, float b, float k, float d, float lo, float hi, float flo, float fhi);
float qv_PhysRoot_RefineQuartic(float a, float b, float k, float d, float e, float lo, float hi, float flo, float fhi);
