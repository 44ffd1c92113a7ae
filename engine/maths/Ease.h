// utlEase: the easing curves that animate a value from start to start + change over a duration.
// Every curve has ease-in, ease-out and ease-in-out forms over (time, start, change, duration).
// A curve defines only its ease-in shape f on [0, 1]; ease-out is 1 - f(1 - u) and ease-in-out
// f(2u) / 2 for the first half and 1 - f(2 - 2u) / 2 for the second. Time is clamped to
// [0, duration], so ease(0) is exactly start and ease(duration) exactly start + change; a duration
// of 0 or less gives start + change at once. utlEase::Create makes a curve from its type number
// (the table in utlEaseType); curves are stateless and may be shared.
#pragma once

#include <memory>

// The factory's type numbers: the list order of the curves, with Quad and Circ swapped so that
// Quad is 7, the number the tutorial overlays give for their fades.
enum utlEaseType : int {
    UTL_EASE_LINEAR = 0,
    UTL_EASE_CIRC = 1,
    UTL_EASE_CUBIC = 2,
    UTL_EASE_QUART = 3,
    UTL_EASE_QUINT = 4,
    UTL_EASE_SINE = 5,
    UTL_EASE_EXPO = 6,
    UTL_EASE_QUAD = 7,
    UTL_EASE_TAN = 8,
    UTL_EASE_BACK = 9,
    UTL_EASE_ELASTIC = 10,
    UTL_EASE_BOUNCE = 11,
    UTL_EASE_SHAKE = 12,
    UTL_EASE_FLICKER = 13,
    UTL_EASE_COUNT = 14,
};

enum utlEaseDirection : int {
    UTL_EASE_IN = 0,     // slow start
    UTL_EASE_OUT = 1,    // slow end
    UTL_EASE_IN_OUT = 2, // slow start and end
};

class utlEase {
public:
    virtual ~utlEase() = default;

    // A new curve for the type number; null for a number outside the table.
    static std::unique_ptr<utlEase> Create(int type);

    float EaseIn(float time, float start, float change, float duration) const;
    float EaseOut(float time, float start, float change, float duration) const;
    float EaseInOut(float time, float start, float change, float duration) const;
    float Ease(utlEaseDirection direction, float time, float start, float change, float duration) const;

    // The shapes on [0, 1] (value 0 at u = 0, 1 at u = 1).
    float ShapeIn(float u) const { return In(u); }
    float ShapeOut(float u) const { return 1.0f - In(1.0f - u); }
    float ShapeInOut(float u) const { return u < 0.5f ? In(2.0f * u) * 0.5f : 1.0f - In(2.0f - 2.0f * u) * 0.5f; }

    virtual utlEaseType Type() const = 0;
    // True when every form rises monotonically (so a fade never turns back).
    virtual bool Monotonic() const { return true; }

protected:
    // The ease-in shape on [0, 1].
    virtual float In(float u) const = 0;
};

#define UTL_EASE_CLASS(Name, TypeNumber, IsMonotonic)            \
    class Name final : public utlEase {                          \
    public:                                                      \
        utlEaseType Type() const override { return TypeNumber; } \
        bool Monotonic() const override { return IsMonotonic; }  \
                                                                 \
    protected:                                                   \
        float In(float u) const override;                        \
    };

UTL_EASE_CLASS(utlLinearEase, UTL_EASE_LINEAR, true)
UTL_EASE_CLASS(utlQuadEase, UTL_EASE_QUAD, true)
UTL_EASE_CLASS(utlCubicEase, UTL_EASE_CUBIC, true)
UTL_EASE_CLASS(utlQuartEase, UTL_EASE_QUART, true)
UTL_EASE_CLASS(utlQuintEase, UTL_EASE_QUINT, true)
UTL_EASE_CLASS(utlSineEase, UTL_EASE_SINE, true)
UTL_EASE_CLASS(utlExpoEase, UTL_EASE_EXPO, true)
UTL_EASE_CLASS(utlCircEase, UTL_EASE_CIRC, true)
UTL_EASE_CLASS(utlTanEase, UTL_EASE_TAN, true)
UTL_EASE_CLASS(utlBackEase, UTL_EASE_BACK, false)
UTL_EASE_CLASS(utlElasticEase, UTL_EASE_ELASTIC, false)
UTL_EASE_CLASS(utlBounceEase, UTL_EASE_BOUNCE, false)
UTL_EASE_CLASS(utlShakeEase, UTL_EASE_SHAKE, false)
UTL_EASE_CLASS(utlFlickerEase, UTL_EASE_FLICKER, false)

#undef UTL_EASE_CLASS

// Acceleration then deceleration of a fraction t in [0, 1]: a is the share spent accelerating,
// d the share decelerating (both divided by their sum when it exceeds 1). t of 0 or 1, or
// a + d = 0, is returned unchanged.
float qv_Ease_AccelDecel(float t, float a, float d);
