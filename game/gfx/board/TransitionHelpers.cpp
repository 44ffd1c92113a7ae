/*
 * Runs the clock shared by the transitions and leaves the writing of values to the derived
 * helpers. Begin arms a run, Update steps it, and Finish closes it.
 */
#include "game/gfx/board/TransitionHelpers.h"

namespace GFX {

void GenericTransitionHelper::Begin(float duration, float delay, int easeType, utlEaseDirection direction)
{
    // The curve object is kept when the type is unchanged, so restarting a helper needs no
    // allocation.
    if (!m_ease || m_ease->Type() != easeType)
        m_ease = utlEase::Create(easeType);
    if (!m_ease)
        m_ease = utlEase::Create(UTL_EASE_LINEAR); // an unknown curve number animates linearly
    m_direction = direction;
    m_duration = duration > 0.0f ? duration : 0.0f;
    m_delay = delay > 0.0f ? delay : 0.0f;
    m_active = true;
    // Makes the next Update take a fresh start time, also when a run is restarted halfway.
    m_running = false;
}

bool GenericTransitionHelper::Update(float now)
{
    if (!m_active)
        return false;
    if (!m_running) {
        m_startTime = now;
        m_running = true;
        return true;
    }
    const float t = now - m_startTime - m_delay;
    if (t < 0.0f) {
        WriteStart();
        return true;
    }
    // Started at 10 with delay 1 and duration 2, the run ends at 13.
    if (t >= m_duration) {
        Finish();
        return false;
    }
    WriteAt(t);
    return true;
}

void GenericTransitionHelper::Finish()
{
    // A second Finish writes nothing, so it cannot overwrite a value set since.
    if (m_active)
        WriteEnd();
    m_active = false;
    m_running = false;
}

float GenericTransitionHelper::Progress(float now) const
{
    if (!m_running)
        return -1.0f;
    // Avoids dividing by zero.
    if (m_duration <= 0.0f)
        return 1.0f;
    const float t = now - m_startTime - m_delay;
    if (t <= 0.0f)
        return 0.0f;
    return t >= m_duration ? 1.0f : t / m_duration;
}

float GenericTransitionHelper::EaseValue(float t, float start, float end) const
{
    // The curve takes the change, not the end: from 2 to 5 it gets 3.
    return m_ease->Ease(m_direction, t, start, end - start, m_duration);
}

void QVColourTransitionHelper::Start(QV::FloatColour* target, const QV::FloatColour& end, float duration, float delay,
                                     int easeType, utlEaseDirection direction)
{
    m_target = target;
    // Read now, not after the delay.
    m_start = {target->r, target->g, target->b, target->a};
    m_end = {end.r, end.g, end.b, end.a};
    Begin(duration, delay, easeType, direction);
}

void QVColourTransitionHelper::WriteAt(float t)
{
    m_target->Set(EaseValue(t, m_start[0], m_end[0]), EaseValue(t, m_start[1], m_end[1]),
                  EaseValue(t, m_start[2], m_end[2]), EaseValue(t, m_start[3], m_end[3]));
}

void QVColourTransitionHelper::WriteEnd()
{
    if (m_target != nullptr)
        m_target->Set(m_end[0], m_end[1], m_end[2], m_end[3]);
}

void QVColourTransitionHelper::WriteStart()
{
    if (m_target != nullptr)
        m_target->Set(m_start[0], m_start[1], m_start[2], m_start[3]);
}

} // namespace GFX
