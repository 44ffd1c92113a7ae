/*
 * Steps or reads a 32-bit state for each draw, folds it into an inclusive range by remainder, and
 * makes a starting seed from two clock readings.
 */
#include "rules/duel/DuelRandom.h"

namespace VOR {

uint32_t CDuelRandom::Next(bool advance)
{
    if (advance) m_state = m_state * MULTIPLIER + 1u;
    return m_state;
}

int32_t CDuelRandom::Between(int32_t a, int32_t b, bool advance)
{
    if (a == b) return b;
    const int64_t lo = a < b ? a : b;
    const int64_t hi = a < b ? b : a;
    const uint64_t span = static_cast<uint64_t>(hi - lo) + 1u; // 1 .. 2^32
    const uint64_t state = Next(advance);
    // State 17 with bounds 1 and 6 gives 1 + 17 % 6 = 6.
    return static_cast<int32_t>(lo + static_cast<int64_t>(state % span));
}

uint32_t CDuelRandom::MakeSeed(int64_t calendarSeconds, uint64_t clockReading)
{
    const uint32_t t = calendarSeconds < 0 ? 0u : static_cast<uint32_t>(calendarSeconds);
    const uint32_t m = static_cast<uint32_t>(clockReading);
    if (t == m) return 1u;
    return t ^ m;
}

} // namespace VOR
