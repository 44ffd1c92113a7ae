/*
 * Works down by degree: between neighbouring roots of its derivative a polynomial only rises or
 * only falls, so a sign change between two samples brackets one root. The quartic takes its sample
 * points from the cubic finder, the cubic from the quadratic one, and the quadratic is solved in
 * closed form. Both higher finders then hand their samples to one shared routine, which refines
 * each bracket. No state is kept between calls.
 */
#include "engine/physics/PhysRoot.h"

#include <cmath>

namespace {

constexpr int kMaxRefineSteps = 64;

// Horner forms of a polynomial and its derivative, highest coefficient first.
template <int N>
float Value(const float (&c)[N], float x)
{
    float v = c[0];
    for (int i = 1; i < N; ++i) v = v * x + c[i];
    return v;
}
template <int N>
float Slope(const float (&c)[N], float x)
{
    // The derivative's coefficients are made on the fly: for a cubic {a, b, k, d} this evaluates
    // 3a, 2b, k.
    float v = float(N - 1) * c[0];
    for (int i = 1; i < N - 1; ++i) v = v * x + float(N - 1 - i) * c[i];
    return v;
}

template <int N>
float Refine(const float (&c)[N], float lo, float hi, float flo, float fhi)
{
    // Starts where the chord between the ends crosses zero. With lo = 0, hi = 1, flo = -1 and fhi
    // = 3 that is x = 0.25. The end values must differ, or this divides by zero.
    float x = (hi * flo - lo * fhi) / (flo - fhi);
    float tolerance = 0;
    for (float v : c) tolerance += std::fabs(v);
    // On [0, 1] no term exceeds its coefficient, so the sum bounds the value and scales the
    // tolerance to it.
    tolerance *= 1e-7f;
    float previousStep = 3.4028235e38f;
    for (int step = 0; step < kMaxRefineSteps; ++step) {
        const float fx = Value(c, x);
        if (std::fabs(fx) < tolerance) break;
        const float slope = Slope(c, x);
        // A flat slope yields -1, which lies outside a bracket within [0, 1] and so leads to
        // bisection.
        float next = slope == 0 ? -1.0f : x - fx / slope;
        if (!(next >= lo && next <= hi)) {
            // Keep the half of the bracket that holds the sign change.
            if ((fx < 0) == (flo < 0)) {
                lo = x;
                flo = fx;
            } else {
                hi = x;
                fhi = fx;
            }
            next = 0.5f * (lo + hi);
        }
        const float size = std::fabs(next - x);
        x = next;
        // Ends once steps stop shrinking, and also when the step is NaN, as the test is negated.
        if (!(size < previousStep)) break;
        previousStep = size;
    }
    return x;
}

// Roots of c on [0, 1] from the sorted critical points: zero samples and sign changes.
template <int N>
int FromSamples(const float (&c)[N], const float* critical, int criticalCount, float* roots)
{
    float samples[6];
    int count = 0;
    samples[count++] = 0;
    for (int i = 0; i < criticalCount; ++i) samples[count++] = critical[i];
    samples[count++] = 1;
    int found = 0;
    float previous = Value(c, samples[0]);
    for (int i = 0; i < count && found < N - 1; ++i) {
        const float v = i == 0 ? previous : Value(c, samples[i]);
        if (i > 0 && ((previous < 0 && v > 0) || (previous > 0 && v < 0)))
            roots[found++] = Refine(c, samples[i - 1], samples[i], previous, v);
        // A sample that is exactly zero is taken here and not as a sign change. The comparison
        // with the last root keeps a critical point at 0 or 1 from being reported twice.
        if (v == 0 && found < N - 1 && (found == 0 || roots[found - 1] != samples[i])) roots[found++] = samples[i];
        previous = v;
    }
    return found;
}

} // namespace

int qv_PhysRoot_QuadraticUnit(float roots[2], float alpha, float beta, float gamma)
{
    if (gamma * (alpha + beta + gamma) > 0) {
        // Both ends on one side: a root needs the turning point inside with the other sign.
        if (alpha > 0) {
            const float vertex = -beta / (2 * alpha);
            if (vertex < 0 || vertex > 1) return 0;
        } else if (beta < 0 || -beta < 2 * alpha) {
            // The same range test multiplied out, so that alpha = 0 needs no division.
            return 0;
        }
        if (gamma * alpha * (alpha * gamma - beta * beta / 4) >= 0) return 0;
    }
    const float disc = beta * beta - 4 * alpha * gamma;
    if (!(disc >= 0)) return 0;
    float r1, r2;
    if (std::fabs(4 * alpha * gamma) <= 0.001f * beta * beta) {
        if (beta == 0) return 0;
        // The small root by its series, -g/b - a g^2/b^3; the other from the sum of the roots.
        r1 = -gamma / beta - alpha * gamma * gamma / (beta * beta * beta);
        // With alpha = 0 this is not finite and fails the range test below, leaving the one root
        // of the line.
        r2 = -beta / alpha - r1;
    } else {
        const float root = std::sqrt(disc);
        r1 = (-beta - root) / (2 * alpha);
        r2 = (-beta + root) / (2 * alpha);
    }
    if (r1 > r2) {
        const float t = r1;
        r1 = r2;
        r2 = t;
    }
    int n = 0;
    if (r1 >= 0 && r1 <= 1) roots[n++] = r1;
    if (r2 >= 0 && r2 <= 1) roots[n++] = r2;
    return n;
}

float qv_PhysRoot_RefineCubic(float a, float b, float k, float d, float lo, float hi, float flo, float fhi)
{
    const float c[4] = {a, b, k, d};
    return Refine(c, lo, hi, flo, fhi);
}

float qv_PhysRoot_RefineQuartic(float a, float b, float k, float d, float e, float lo, float hi, float flo, float fhi)
{
    const float c[5] = {a, b, k, d, e};
    return Refine(c, lo, hi, flo, fhi);
}

int qv_PhysRoot_CubicUnit(float a, float b, float k, float d, float roots[3])
{
    float critical[2];
    const int n = qv_PhysRoot_QuadraticUnit(critical, 3 * a, 2 * b, k);
    const float c[4] = {a, b, k, d};
    return FromSamples(c, critical, n, roots);
}

int qv_PhysRoot_QuarticUnit(float a, float b, float k, float d, float e, float roots[4])
{
    // Without this exit the zero value at x = 0 would be reported as a root.
    if (b == 0 && k == 0 && d == 0 && e == 0) return 0;
    float critical[3];
    const int n = qv_PhysRoot_CubicUnit(4 * a, 3 * b, 2 * k, d, critical);
    const float c[5] = {a, b, k, d, e};
    return FromSamples(c, critical, n, roots);
}
