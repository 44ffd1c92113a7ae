// AI::CombinationCounter: the mixed-radix counter with which the combat searches walk their
// choices. Each position is one thing chosen (a blocker entry, an attacker group, a defender
// choice) and its digit the choice made (0: nothing chosen); the limit is the highest digit.
//
// What a caller must know:
// - It is a plain value of fixed size: searches copy it freely and a stored result keeps the
//   counter value that produced it. Nothing in it allocates.
// - At most 63 positions; an index of 63 or more is a fatal error, since no builder makes more.
// - Frozen positions keep their digits through countdowns, resets and the single-choice walk
//   (the block search's greedy pre-pass fixes positions this way).
// - The walks: Countdown (every combination, from all at limit down to all zero), the
//   single-choice and single-one walks (each position alone) and BandedStep (combinations grouped
//   by digit total, a band of middle totals left out).
#pragma once

#include <array>
#include <cstdint>

namespace AI {

class CombinationCounter {
public:
    static constexpr int32_t MAX_POSITIONS = 63;

    enum Flag : uint32_t {
        FLAG_RESET = 1u << 0,        // just set to limits or to zero, or a walk has just begun
        FLAG_EXHAUSTED = 1u << 1,    // the walk has run out
        FLAG_ZERO_REACHED = 1u << 2, // the all-zero combination has been handed out
        FLAG_CACHE_VALID = 1u << 3,  // bits 4 and up hold the digit total
    };

    // ---- building -------------------------------------------------------------------------------
    // n positions (0..63); every limit and digit 0, nothing frozen, flags clear.
    void Build(int32_t positions);
    int32_t GetPositionCount() const { return m_count; }
    int8_t GetLimit(int32_t position) const;
    void SetLimit(int32_t position, int32_t limit);
    int8_t GetDigit(int32_t position) const;
    void SetDigit(int32_t position, int32_t digit); // also drops the cached total
    bool IsFrozen(int32_t position) const;
    void Freeze(int32_t position, bool frozen = true);
    void UnfreezeAll();
    uint64_t GetFrozenSet() const { return m_frozen; }
    uint32_t GetFlags() const { return m_flags; }
    bool IsExhausted() const { return (m_flags & FLAG_EXHAUSTED) != 0; }
    bool IsZeroReached() const { return (m_flags & FLAG_ZERO_REACHED) != 0; }

    // ---- walks ----------------------------------------------------------------------------------
    void SetAllToLimits();
    void SetAllToZero();
    // The next combination; false (exhausted) when the counter wraps past all zero.
    bool Countdown();
    // Each position alone with each of its digits (last position first), then all zero.
    void StartSingleChoice();
    bool SingleChoiceStep();
    // Each position alone with digit 1 (last position first).
    void StartSingleOne();
    bool SingleOneStep();
    // Within a digit total, the next way to share it out; then the next lower total. Totals
    // strictly between low and high are skipped, so they run from the maximum down to high and
    // then from low down to 0. Start it from SetAllToLimits.
    bool BandedStep(int32_t low, int32_t high);

    // ---- reading --------------------------------------------------------------------------------
    // True (and the zero-reached flag set) when every non-zero digit is on a frozen position.
    bool OnlyFrozenChosen();
    int32_t CountChosen() const;
    int32_t SumOfDigits(); // cached in the flags until a digit changes
    int32_t SumOfLimits() const;

    bool operator==(const CombinationCounter& other) const;

private:
    static void checkPosition(int32_t position);
    void setCachedTotal(int32_t total);
    int32_t capacityFrom(int32_t first) const; // the limits of the free positions from first on
    int32_t digitsFrom(int32_t first) const;
    void fillFrom(int32_t first, int32_t units);

    uint8_t m_countCopy = 0;
    std::array<int8_t, MAX_POSITIONS> m_limits = {};
    int8_t m_count = 0;
    std::array<int8_t, MAX_POSITIONS> m_digits = {};
    uint64_t m_frozen = 0;
    uint32_t m_flags = 0;
};

} // namespace AI
