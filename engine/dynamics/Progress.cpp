/*
 * Nested step counts become one fraction: each range covers a single step of the range around it,
 * and only the innermost recorded range moves. An outer task therefore takes its own Step after
 * the inner End.
 */
#include "engine/dynamics/Progress.h"

void qvProgressMeter::Begin(uint32_t steps)
{
    const double count = steps == 0 ? 1.0 : double(steps);
    if (m_level == 0) {
        m_ranges[0] = Range{0, 1.0f, float(1.0 / count), 0};
        if (m_hooks.begin) m_hooks.begin();
    } else if (m_level < kLevels) {
        const Range& outer = m_ranges[m_level - 1];
        // With the outer range at 0.25 and its step 0.25, Begin(5) gives a range from 0.25 to 0.5
        // with steps of 0.05.
        m_ranges[m_level] = Range{outer.current, outer.current + outer.step, float(outer.step / count), outer.current};
    }
    // The level keeps counting past the records (up to the byte's limit) so that every End
    // still pairs with its Begin.
    if (m_level < UINT8_MAX) ++m_level;
}

void qvProgressMeter::Step()
{
    if (m_level == 0 || m_level > kLevels) return;
    Range& r = m_ranges[m_level - 1];
    r.current += r.step;
    // More steps than announced, or rounding in the sum, would otherwise run past the end.
    if (r.current > r.end) r.current = r.end;
    if (m_hooks.update) m_hooks.update(r.current);
}

void qvProgressMeter::End()
{
    if (m_level == 0) return;
    --m_level;
    if (m_level == 0 && m_hooks.end) m_hooks.end();
}

void qvProgressMeter::Message(const void* text) const
{
    if (m_hooks.message) m_hooks.message(text);
}

float qvProgressMeter::Current() const
{
    if (m_level == 0) return 0;
    return m_ranges[(m_level > kLevels ? kLevels : m_level) - 1].current;
}

qvProgressMeter& qv_Progress()
{
    static qvProgressMeter meter;
    return meter;
}
