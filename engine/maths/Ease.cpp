#include "engine/maths/Ease.h"

#include <cmath>

namespace {

constexpr float kHalfPi = 1.57079632679489661923f;
constexpr float kTwoPi = 6.28318530717958647692f;

float bounceOut(float u)
{
    // The four arcs of a ball dropped from height 1, each a parabola of factor 7.5625.
    constexpr float k = 7.5625f;
    if (u < 1.0f / 2.75f) return k * u * u;
    if (u < 2.0f / 2.75f) {
        u -= 1.5f / 2.75f;
        return k * u * u + 0.75f;
    }
    if (u < 2.5f / 2.75f) {
        u -= 2.25f / 2.75f;
        return k * u * u + 0.9375f;
    }
    u -= 2.625f / 2.75f;
    return k * u * u + 0.984375f;
}

} // namespace

std::unique_ptr<utlEase> utlEase::Create(int type)
{
    switch (type) {
    case UTL_EASE_LINEAR: return std::make_unique<utlLinearEase>();
    case UTL_EASE_CIRC: return std::make_unique<utlCircEase>();
    case UTL_EASE_CUBIC: return std::make_unique<utlCubicEase>();
    case UTL_EASE_QUART: return std::make_unique<utlQuartEase>();
    case UTL_EASE_QUINT: return std::make_unique<utlQuintEase>();
    case UTL_EASE_SINE: return std::make_unique<utlSineEase>();
    case UTL_EASE_EXPO: return std::make_unique<utlExpoEase>();
    case UTL_EASE_QUAD: return std::make_unique<utlQuadEase>();
    case UTL_EASE_TAN: return std::make_unique<utlTanEase>();
    case UTL_EASE_BACK: return std::make_unique<utlBackEase>();
    case UTL_EASE_ELASTIC: return std::make_unique<utlElasticEase>();
    case UTL_EASE_BOUNCE: return std::make_unique<utlBounceEase>();
    case UTL_EASE_SHAKE: return std::make_unique<utlShakeEase>();
    case UTL_EASE_FLICKER: return std::make_unique<utlFlickerEase>();
    default: return nullptr;
    }
}

float utlEase::Ease(utlEaseDirection direction, float time, float start, float change, float duration) const
{
    // Written as "not below" so that a NaN time or duration lands on the end value.
    if (!(time < duration)) return start + change;
    if (!(time > 0.0f)) return start;
    const float u = time / duration;
    float shape;
    switch (direction) {
    case UTL_EASE_OUT: shape = ShapeOut(u); break;
    case UTL_EASE_IN_OUT: shape = ShapeInOut(u); break;
    default: shape = ShapeIn(u); break;
    }
    return change * shape + start;
}

float utlEase::EaseIn(float time, float start, float change, float duration) const
{
    return Ease(UTL_EASE_IN, time, start, change, duration);
}
float utlEase::EaseOut(float time, float start, float change, float duration) const
{
    return Ease(UTL_EASE_OUT, time, start, change, duration);
}
float utlEase::EaseInOut(float time, float start, float change, float duration) const
{
    return Ease(UTL_EASE_IN_OUT, time, start, change, duration);
}

float utlLinearEase::In(float u) const { return u; }
float utlQuadEase::In(float u) const { return u * u; }
float utlCubicEase::In(float u) const { return u * u * u; }
float utlQuartEase::In(float u) const { return u * u * u * u; }
float utlQuintEase::In(float u) const { return u * u * u * u * u; }
float utlSineEase::In(float u) const { return 1.0f - std::cos(u * kHalfPi); }
float utlExpoEase::In(float u) const { return u <= 0.0f ? 0.0f : std::exp2(10.0f * (u - 1.0f)); }
float utlCircEase::In(float u) const { return 1.0f - std::sqrt(std::fmax(0.0f, 1.0f - u * u)); }
// Our own curve (no standard one carries the name): tan rises slowly, then steeply, to 1 at pi/4.
float utlTanEase::In(float u) const { return std::tan(u * 0.78539816339744830962f); }
float utlBackEase::In(float u) const
{
    constexpr float s = 1.70158f; // a 10% overshoot
    return u * u * ((s + 1.0f) * u - s);
}
float utlElasticEase::In(float u) const
{
    if (u <= 0.0f) return 0.0f;
    if (u >= 1.0f) return 1.0f;
    constexpr float period = 0.3f;
    constexpr float shift = period / 4.0f;
    const float v = u - 1.0f;
    return -(std::exp2(10.0f * v) * std::sin((v - shift) * kTwoPi / period));
}
float utlBounceEase::In(float u) const { return 1.0f - bounceOut(1.0f - u); }
// Our own curve: linear progress with a wobble of five cycles whose amplitude grows to 10%.
float utlShakeEase::In(float u) const { return u + 0.1f * u * std::sin(10.0f * 3.14159265358979f * u); }
// Our own curve: in each of eight windows the value is on (at the linear progress) for a share
// of the window equal to the progress, off (at the start) for the rest.
float utlFlickerEase::In(float u) const
{
    const float window = u * 8.0f;
    const float phase = window - std::floor(window);
    return phase < u ? u : 0.0f;
}

float qv_Ease_AccelDecel(float t, float a, float d)
{
    if (t == 0.0f || t == 1.0f || a + d == 0.0f) return t;
    // Outside [0, 1] the phases are not defined (and a zero share would divide by zero).
    if (!(t > 0.0f)) return 0.0f;
    if (t > 1.0f) return 1.0f;
    if (a + d > 1.0f) {
        const float sum = a + d;
        a /= sum;
        d /= sum;
    }
    const float g = 1.0f / (2.0f - a - d);
    if (t < a) return t * t * g / a;
    if (t < 1.0f - d) return g * (2.0f * t - a);
    return 1.0f - (1.0f - t) * (1.0f - t) * g / d;
}
