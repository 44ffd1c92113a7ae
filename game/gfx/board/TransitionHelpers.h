// The transition helpers that animate the board's values: a start value runs to an end value
// over a duration, after a delay, along a utlEase curve, and is written into a bound target on
// every update. Card models, rows, the coin toss and the message boxes each own theirs and run
// Update once a frame while the helper is active, passing the game clock.
//
// What a caller must know:
// - The target is borrowed: it must outlive the helper's running, or be stopped with Finish.
// - The first update after Start only records the start time; the value is written from the
//   second update on. During the delay the start value holds. The update at which the duration
//   has passed writes the exact end value and answers false; a zero duration therefore ends on
//   the second update.
#pragma once

#include "engine/maths/Ease.h"
#include "engine/maths/FloatColour.h"
#include "engine/maths/Vector.h"

#include <array>
#include <cstddef>
#include <memory>

namespace GFX {

class GenericTransitionHelper {
public:
    virtual ~GenericTransitionHelper() = default;
    // Kept for the slot order of the helper family; nothing to do for the base.
    virtual void Idle() {}
    // One frame at game-clock time now (seconds); true while the transition still runs.
    virtual bool Update(float now);
    // Writes the exact end value and stops the helper (also used to stop it early).
    virtual void Finish();

    bool IsActive() const { return m_active; }
    bool IsRunning() const { return m_running; }
    float Duration() const { return m_duration; }
    float Delay() const { return m_delay; }
    // Time since the start less the delay, over the duration: 0 during the delay, 1 at the
    // end; -1 when the helper is not running.
    float Progress(float now) const;

protected:
    void Begin(float duration, float delay, int easeType, utlEaseDirection direction);
    // Writes the value at time t (0 <= t <= duration) of the curve into the target.
    virtual void WriteAt(float t) = 0;
    virtual void WriteEnd() = 0;
    virtual void WriteStart() = 0;
    float EaseValue(float t, float start, float end) const;

private:
    std::unique_ptr<utlEase> m_ease;
    utlEaseDirection m_direction = UTL_EASE_IN;
    float m_duration = 0.0f;
    float m_delay = 0.0f;
    float m_startTime = 0.0f;
    bool m_active = false;
    bool m_running = false;
};

// N floats animated together, bound to N consecutive floats of a target record.
template <size_t N>
class FloatsTransitionHelper : public GenericTransitionHelper {
public:
    using Values = std::array<float, N>;

    const Values& StartValue() const { return m_start; }
    const Values& EndValue() const { return m_end; }

protected:
    void StartFloats(float* target, const Values& end, float duration, float delay, int easeType,
                     utlEaseDirection direction)
    {
        m_target = target;
        for (size_t i = 0; i < N; ++i)
            m_start[i] = target[i];
        m_end = end;
        Begin(duration, delay, easeType, direction);
    }
    void WriteAt(float t) override
    {
        for (size_t i = 0; i < N; ++i)
            m_target[i] = EaseValue(t, m_start[i], m_end[i]);
    }
    void WriteEnd() override { Write(m_end); }
    void WriteStart() override { Write(m_start); }

private:
    void Write(const Values& values)
    {
        if (m_target == nullptr)
            return;
        for (size_t i = 0; i < N; ++i)
            m_target[i] = values[i];
    }

    float* m_target = nullptr;
    Values m_start = {};
    Values m_end = {};
};

class FloatTransitionHelper : public FloatsTransitionHelper<1> {
public:
    void Start(float* target, float end, float duration, float delay = 0.0f, int easeType = UTL_EASE_LINEAR,
               utlEaseDirection direction = UTL_EASE_IN)
    {
        StartFloats(target, {end}, duration, delay, easeType, direction);
    }
};

// The menus' own name for a float helper (message boxes, tooltip, context menu).
class MenuTransitionHelper : public FloatTransitionHelper {};

class QVVector2TransitionHelper : public FloatsTransitionHelper<2> {
public:
    void Start(qvV2* target, const qvV2& end, float duration, float delay = 0.0f, int easeType = UTL_EASE_LINEAR,
               utlEaseDirection direction = UTL_EASE_IN)
    {
        StartFloats(&target->x, {end.x, end.y}, duration, delay, easeType, direction);
    }
};

class QVVector3TransitionHelper : public FloatsTransitionHelper<3> {
public:
    void Start(qvV3* target, const qvV3& end, float duration, float delay = 0.0f, int easeType = UTL_EASE_LINEAR,
               utlEaseDirection direction = UTL_EASE_IN)
    {
        StartFloats(&target->x, {end.x, end.y, end.z}, duration, delay, easeType, direction);
    }
};

// Over the four channels of a colour (red, green, blue, alpha).
class QVColourTransitionHelper : public GenericTransitionHelper {
public:
    void Start(QV::FloatColour* target, const QV::FloatColour& end, float duration, float delay = 0.0f,
               int easeType = UTL_EASE_LINEAR, utlEaseDirection direction = UTL_EASE_IN);

protected:
    void WriteAt(float t) override;
    void WriteEnd() override;
    void WriteStart() override;

private:
    QV::FloatColour* m_target = nullptr;
    std::array<float, 4> m_start = {};
    std::array<float, 4> m_end = {};
};

} // namespace GFX
