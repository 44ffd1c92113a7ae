/*
 * Implements a counter of digits with a limit per position, plus several ways to step through its
 * combinations. A walk begins with its matching start method, and each step then changes the
 * digits in place and returns false when it runs out. One flag word carries the walk's state in
 * its low bits and a cached digit total above them, so code that changes digits must drop or
 * rewrite that total. Frozen positions are marked in a separate bit set.
 */
#include "ai/CombinationCounter.h"

#include "engine/system/FatalError.h"

#include <algorithm>

namespace AI {

namespace {

// The low four bits of the flag word are flags and the total sits above them: a total of 5 is
// stored as 80 plus the flags. The largest possible total, 63 times 127 or 8001, fits easily.
constexpr uint32_t CACHE_SHIFT = 4;
constexpr uint32_t CACHE_MASK = (1u << CACHE_SHIFT) - 1;

} // namespace

void CombinationCounter::checkPosition(int32_t position)
{
    // The fixed arrays hold 63 positions; an index past them is a fault of the caller that would
    // otherwise write into the next field.
    if (position < 0 || position >= MAX_POSITIONS) QV_FATAL("CombinationCounter", "invalid bitset<N> position");
}

void CombinationCounter::Build(int32_t positions)
{
    // This is a count, not an index, so 63 itself is allowed here although checkPosition refuses
    // it.
    if (positions < 0 || positions > MAX_POSITIONS) QV_FATAL("CombinationCounter", "invalid bitset<N> position");
    *this = CombinationCounter{};
    m_count = static_cast<int8_t>(positions);
    m_countCopy = static_cast<uint8_t>(positions);
}

int8_t CombinationCounter::GetLimit(int32_t position) const
{
    checkPosition(position);
    return m_limits[static_cast<size_t>(position)];
}

void CombinationCounter::SetLimit(int32_t position, int32_t limit)
{
    checkPosition(position);
    // Clamping keeps the value inside int8_t: 200 is stored as 127 and -1 as 0. The digit is left
    // alone, even if it now exceeds the limit.
    m_limits[static_cast<size_t>(position)] = static_cast<int8_t>(std::clamp(limit, 0, 127));
}

int8_t CombinationCounter::GetDigit(int32_t position) const
{
    checkPosition(position);
    return m_digits[static_cast<size_t>(position)];
}

void CombinationCounter::SetDigit(int32_t position, int32_t digit)
{
    checkPosition(position);
    m_digits[static_cast<size_t>(position)] = static_cast<int8_t>(std::clamp(digit, 0, 127));
    // Without this, SumOfDigits would go on returning the total from before the change.
    m_flags &= ~FLAG_CACHE_VALID;
}

bool CombinationCounter::IsFrozen(int32_t position) const
{
    checkPosition(position);
    return (m_frozen >> position) & 1u;
}

void CombinationCounter::Freeze(int32_t position, bool frozen)
{
    checkPosition(position);
    // The one must be 64 bits wide, because positions run up to 62 and shifting a 32-bit value
    // that far is undefined.
    const uint64_t bit = uint64_t{1} << position;
    m_frozen = frozen ? (m_frozen | bit) : (m_frozen & ~bit);
}

void CombinationCounter::UnfreezeAll()
{
    for (int32_t i = 0; i < m_count; ++i) m_frozen &= ~(uint64_t{1} << i);
}

void CombinationCounter::SetAllToLimits()
{
    for (int32_t i = 0; i < m_count; ++i) {
        if (!IsFrozen(i)) m_digits[static_cast<size_t>(i)] = m_limits[static_cast<size_t>(i)];
    }
    m_flags &= ~(FLAG_EXHAUSTED | FLAG_ZERO_REACHED | FLAG_CACHE_VALID);
    m_flags |= FLAG_RESET;
}

void CombinationCounter::SetAllToZero()
{
    if (m_count == 0) {
        // An empty counter has no further combination to step to, so it counts as exhausted at
        // once.
        m_flags |= FLAG_RESET | FLAG_EXHAUSTED;
    } else {
        for (int32_t i = 0; i < m_count; ++i) {
            if (!IsFrozen(i)) m_digits[static_cast<size_t>(i)] = 0;
        }
        m_flags &= ~(FLAG_RESET | FLAG_EXHAUSTED);
    }
    m_flags &= ~FLAG_CACHE_VALID;
    m_flags |= FLAG_ZERO_REACHED;
}

// Works like an odometer running backwards, with position 0 the fastest. Limits 2 and 1 give
// (2,1), (1,1), (0,1), (2,0), (1,0), (0,0). The next call returns false and leaves the free digits
// back at their limits.
bool CombinationCounter::Countdown()
{
    m_flags &= ~FLAG_CACHE_VALID;
    for (int32_t i = 0; i < m_count; ++i) {
        if (IsFrozen(i)) continue;
        int8_t& digit = m_digits[static_cast<size_t>(i)];
        // A digit that drops to -1 means a borrow: it goes back to its limit and the next position
        // is lowered. A position with limit 0 therefore stays at 0 and passes the borrow on.
        if (--digit >= 0) return true;
        digit = m_limits[static_cast<size_t>(i)];
    }
    m_flags |= FLAG_EXHAUSTED;
    return false;
}

void CombinationCounter::StartSingleChoice()
{
    m_flags &= ~(FLAG_EXHAUSTED | FLAG_ZERO_REACHED | FLAG_CACHE_VALID);
    m_flags |= FLAG_RESET;
    // Frozen positions keep what the block search's pre-pass fixed; the walk is over the rest.
    for (int32_t i = 0; i < m_count; ++i)
        if (!IsFrozen(i)) m_digits[static_cast<size_t>(i)] = 0;
    // The walk moves from the last position to the first, so it begins at the last free position
    // that has a choice.
    for (int32_t i = m_count - 1; i >= 0; --i) {
        if (!IsFrozen(i) && m_limits[static_cast<size_t>(i)] > 0) {
            m_digits[static_cast<size_t>(i)] = m_limits[static_cast<size_t>(i)];
            return;
        }
    }
    // Nothing to choose: the start is the only combination, the all-zero one.
    m_flags |= FLAG_ZERO_REACHED;
}

// Lowers the one chosen digit, and when that reaches 0 moves to the nearest earlier free position
// with a choice. Limits 2, 0, 1 give (0,0,1), (2,0,0), (1,0,0), (0,0,0), then false.
bool CombinationCounter::SingleChoiceStep()
{
    m_flags &= ~(FLAG_CACHE_VALID | FLAG_RESET);
    int32_t earlier = -1; // the latest position with a choice before the current one
    for (int32_t i = 0; i < m_count; ++i) {
        if (IsFrozen(i)) continue;
        int8_t& digit = m_digits[static_cast<size_t>(i)];
        if (digit != 0) {
            if (--digit != 0) return true;
            if (earlier < 0) break;
            m_digits[static_cast<size_t>(earlier)] = m_limits[static_cast<size_t>(earlier)];
            return true;
        }
        if (m_limits[static_cast<size_t>(i)] > 0) earlier = i;
    }
    // The flag makes sure the all-zero combination is handed out just once, after the last single
    // choice; the call after that ends the walk.
    if (!IsZeroReached()) {
        m_flags |= FLAG_ZERO_REACHED;
        return true;
    }
    m_flags |= FLAG_EXHAUSTED;
    return false;
}

void CombinationCounter::StartSingleOne()
{
    StartSingleChoice();
    for (int32_t i = 0; i < m_count; ++i) {
        if (!IsFrozen(i) && m_digits[static_cast<size_t>(i)] != 0) m_digits[static_cast<size_t>(i)] = 1;
    }
}

// Limits 3, 0, 2 give (0,0,1), then (1,0,0), then false. The all-zero combination is not handed
// out by this walk, which is why FindLegalCombination tries it beforehand.
bool CombinationCounter::SingleOneStep()
{
    m_flags &= ~(FLAG_CACHE_VALID | FLAG_RESET);
    int32_t current = -1;
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_digits[static_cast<size_t>(i)] != 0) {
            current = i;
            break;
        }
    }
    if (current >= 0) m_digits[static_cast<size_t>(current)] = 0;
    for (int32_t i = current - 1; i >= 0; --i) {
        if (m_limits[static_cast<size_t>(i)] > 0) {
            m_digits[static_cast<size_t>(i)] = 1;
            return true;
        }
    }
    m_flags |= FLAG_EXHAUSTED;
    return false;
}

int32_t CombinationCounter::capacityFrom(int32_t first) const
{
    int32_t total = 0;
    for (int32_t i = first; i < m_count; ++i) {
        if (!IsFrozen(i)) total += m_limits[static_cast<size_t>(i)];
    }
    return total;
}

int32_t CombinationCounter::digitsFrom(int32_t first) const
{
    int32_t total = 0;
    for (int32_t i = first; i < m_count; ++i) {
        if (!IsFrozen(i)) total += m_digits[static_cast<size_t>(i)];
    }
    return total;
}

// Hands the units out greedily from the left and overwrites each free digit from first on,
// including those that get 0. The units must not exceed capacityFrom(first), since any surplus
// would be dropped silently.
void CombinationCounter::fillFrom(int32_t first, int32_t units)
{
    for (int32_t i = first; i < m_count; ++i) {
        if (IsFrozen(i)) continue;
        const int8_t take = static_cast<int8_t>(std::min<int32_t>(units, m_limits[static_cast<size_t>(i)]));
        m_digits[static_cast<size_t>(i)] = take;
        units -= take;
    }
}

void CombinationCounter::setCachedTotal(int32_t total)
{
    m_flags = (m_flags & CACHE_MASK) | FLAG_CACHE_VALID | (static_cast<uint32_t>(total) << CACHE_SHIFT);
}

bool CombinationCounter::BandedStep(int32_t low, int32_t high)
{
    // Frozen positions stay out of the walk, so the total is that of the free positions.
    const int32_t total = (m_flags & FLAG_CACHE_VALID) ? static_cast<int32_t>(m_flags >> CACHE_SHIFT) : digitsFrom(0);
    // All zero is the lowest total, so nothing can follow it.
    if (total == 0) {
        m_flags |= FLAG_EXHAUSTED;
        return false;
    }
    m_flags &= ~FLAG_RESET;
    // The next sharing of the same total, in falling order: the rightmost free position that can
    // give a unit to the positions after it.
    for (int32_t i = m_count - 2; i >= 0; --i) {
        // The scan starts at the second to last position because the last has none after it to
        // give a unit to.
        if (IsFrozen(i) || m_digits[static_cast<size_t>(i)] == 0) continue;
        const int32_t after = digitsFrom(i + 1);
        if (capacityFrom(i + 1) <= after) continue;
        // One unit moves right and the rest is packed to the left again, so with limits 2 and 1,
        // (2,0) becomes (1,1). The total does not change, so a cached one remains correct.
        --m_digits[static_cast<size_t>(i)];
        fillFrom(i + 1, after + 1);
        return true;
    }
    int32_t next = total - 1;
    // With low 2 and high 5, a total of 5 is followed by 2, leaving out 4 and 3.
    if (next < high && next > low) next = low;
    // The total was at least 1, so only a negative low gets here; the walk then ends without
    // handing out all zero.
    if (next < 0) {
        m_flags |= FLAG_EXHAUSTED;
        return false;
    }
    if (next == 0) m_flags |= FLAG_ZERO_REACHED;
    fillFrom(0, next);
    setCachedTotal(next);
    return true;
}

// Also true when no digit is set at all. The call updates the zero-reached flag both ways, so it
// is more than a query.
bool CombinationCounter::OnlyFrozenChosen()
{
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_digits[static_cast<size_t>(i)] != 0 && !IsFrozen(i)) {
            m_flags &= ~FLAG_ZERO_REACHED;
            return false;
        }
    }
    m_flags |= FLAG_ZERO_REACHED;
    return true;
}

int32_t CombinationCounter::CountChosen() const
{
    int32_t chosen = 0;
    for (int32_t i = 0; i < m_count; ++i) chosen += m_digits[static_cast<size_t>(i)] != 0 ? 1 : 0;
    return chosen;
}

int32_t CombinationCounter::SumOfDigits()
{
    if (m_flags & FLAG_CACHE_VALID) return static_cast<int32_t>(m_flags >> CACHE_SHIFT);
    int32_t total = 0;
    for (int32_t i = 0; i < m_count; ++i) total += m_digits[static_cast<size_t>(i)];
    setCachedTotal(total);
    return total;
}

// Frozen positions count here, unlike in capacityFrom.
int32_t CombinationCounter::SumOfLimits() const
{
    int32_t total = 0;
    for (int32_t i = 0; i < m_count; ++i) total += m_limits[static_cast<size_t>(i)];
    return total;
}

bool CombinationCounter::operator==(const CombinationCounter& other) const
{
    // Flags stay out of the comparison, so counters with equal digits match even at different
    // stages of a walk or with only one total cached.
    return m_count == other.m_count && m_limits == other.m_limits && m_digits == other.m_digits &&
           m_frozen == other.m_frozen;
}

} // namespace AI
