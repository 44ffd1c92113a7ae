/*
 * Checks a counter that enumerates digit vectors, one digit per position from zero up to that
 * position's limit. Each table case builds a counter, runs one of four walks to its end and
 * compares the visited combinations, written as digit strings, with an exact expected order.
 * Further tests compare walk lengths with closed formulas, follow the totals and flags through
 * resets and freezing, and pin down the highest usable position.
 */
#include "ai/CombinationCounter.h"

#include "engine/system/FatalError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using AI::CombinationCounter;

// Each walk pairs a start with a step. COUNTDOWN and BANDED begin with every digit at its limit,
// while the two single walks use their own start calls and keep at most one unfrozen digit above
// zero.
enum class Walk { COUNTDOWN,
                  SINGLE_CHOICE,
                  SINGLE_ONE,
                  BANDED };

// frozenDigits runs parallel to frozen and is indexed by it, so it needs at least as many entries.
// The digit is put in place before the freeze, and the walks then leave it alone.
CombinationCounter makeCounter(const std::vector<int>& limits, const std::vector<int>& frozen = {},
                               const std::vector<int>& frozenDigits = {})
{
    CombinationCounter counter;
    counter.Build(static_cast<int32_t>(limits.size()));
    for (size_t i = 0; i < limits.size(); ++i) counter.SetLimit(static_cast<int32_t>(i), limits[i]);
    for (size_t i = 0; i < frozen.size(); ++i) {
        counter.SetDigit(frozen[i], frozenDigits[i]);
        counter.Freeze(frozen[i]);
    }
    return counter;
}

// Position 0 is the leftmost character. Each digit becomes one character, so the text is readable
// only for digits up to 9.
std::string digitsOf(const CombinationCounter& counter)
{
    std::string text;
    for (int32_t i = 0; i < counter.GetPositionCount(); ++i) text += static_cast<char>('0' + counter.GetDigit(i));
    return text;
}

// Every combination a walk hands out, the start included, until the walk reports exhaustion.
std::vector<std::string> walk(CombinationCounter counter, Walk kind, int low = 0, int high = 0)
{
    std::vector<std::string> seen;
    switch (kind) {
    case Walk::COUNTDOWN:
    case Walk::BANDED: counter.SetAllToLimits(); break;
    case Walk::SINGLE_CHOICE: counter.StartSingleChoice(); break;
    case Walk::SINGLE_ONE: counter.StartSingleOne(); break;
    }
    // The bound turns a step that never reports its end into a test failure instead of a hang; the
    // longest walk here has 120 combinations.
    for (int guard = 0; guard < 10000; ++guard) {
        // Recording comes before stepping, so the start is included and a step that returns false
        // adds no duplicate of the last combination.
        seen.push_back(digitsOf(counter));
        bool more = false;
        switch (kind) {
        case Walk::COUNTDOWN: more = counter.Countdown(); break;
        case Walk::SINGLE_CHOICE: more = counter.SingleChoiceStep(); break;
        case Walk::SINGLE_ONE: more = counter.SingleOneStep(); break;
        case Walk::BANDED: more = counter.BandedStep(low, high); break;
        }
        if (!more) {
            EXPECT_TRUE(counter.IsExhausted());
            return seen;
        }
    }
    ADD_FAILURE() << "walk did not end";
    return seen;
}

// low and high matter only to BANDED: totals strictly between them are skipped. With limit 9 and
// the band 2 to 7, the totals 3 to 6 drop out and both edges stay.
struct SequenceCase {
    const char* name;
    Walk kind;
    std::vector<int> limits;
    std::vector<int> frozen;
    std::vector<int> frozenDigits;
    int low;
    int high;
    std::vector<std::string> expected;
};

TEST(CombinationCounter, WalksVisitTheirSequences)
{
    // In a countdown position 0 moves fastest: 21, 11, 01, then it refills to 2 as position 1
    // drops, giving 20. Single choice starts at the last position and works towards the first,
    // ending on all zeros, which single one never visits.
    const SequenceCase cases[] = {
        {"countdown (2,1)", Walk::COUNTDOWN, {2, 1}, {}, {}, 0, 0, {"21", "11", "01", "20", "10", "00"}},
        {"countdown without positions", Walk::COUNTDOWN, {}, {}, {}, 0, 0, {""}},
        {"countdown: a limit-0 position never moves", Walk::COUNTDOWN, {1, 0, 1}, {}, {}, 0, 0, {"101", "001", "100", "000"}},
        {"countdown: a frozen position keeps its digit", Walk::COUNTDOWN, {1, 2, 1}, {1}, {2}, 0, 0, {"121", "021", "120", "020"}},
        {"single choice (2,1)", Walk::SINGLE_CHOICE, {2, 1}, {}, {}, 0, 0, {"01", "20", "10", "00"}},
        {"single choice skips limit-0 positions", Walk::SINGLE_CHOICE, {1, 0, 2}, {}, {}, 0, 0, {"002", "001", "100", "000"}},
        {"single choice with nothing to choose", Walk::SINGLE_CHOICE, {0, 0}, {}, {}, 0, 0, {"00"}},
        {"single choice walks around a frozen position", Walk::SINGLE_CHOICE, {1, 2, 1}, {1}, {2}, 0, 0, {"021", "120", "020"}},
        {"single one", Walk::SINGLE_ONE, {3, 0, 2}, {}, {}, 0, 0, {"001", "100"}},
        {"banded without a band between its edges is every combination", Walk::BANDED, {2, 1}, {}, {}, 1, 2, {"21", "20", "11", "10", "01", "00"}},
        {"banded: one group of nine runs 9 8 7 2 1 0", Walk::BANDED, {9}, {}, {}, 2, 7, {"9", "8", "7", "2", "1", "0"}},
        {"banded: the band 0..3 leaves only the ends", Walk::BANDED, {1, 1, 1}, {}, {}, 0, 3, {"111", "000"}},
        {"banded: shares of one total fall in order", Walk::BANDED, {1, 1, 1}, {}, {}, 1, 2, {"111", "110", "101", "011", "100", "010", "001", "000"}},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk(makeCounter(c.limits, c.frozen, c.frozenDigits), c.kind, c.low, c.high), c.expected);
    }
}

TEST(CombinationCounter, CountsMatchTheirWalks)
{
    // Nine interchangeable-free attackers with the band 2..7 left out: C(9,k) for k = 9, 8, 7, 2, 1, 0.
    const std::vector<int> nine(9, 1);
    EXPECT_EQ(walk(makeCounter(nine), Walk::BANDED, 2, 7).size(), 1u + 9u + 36u + 36u + 9u + 1u);
    // A countdown visits the product of (limit + 1); a single-choice walk the sum of limits + 1.
    EXPECT_EQ(walk(makeCounter({3, 2, 1, 4}), Walk::COUNTDOWN).size(), 4u * 3u * 2u * 5u);
    // Ten single choices, 3 + 2 + 1 + 4, plus the closing combination with nothing chosen make 11.
    EXPECT_EQ(walk(makeCounter({3, 2, 1, 4}), Walk::SINGLE_CHOICE).size(), 3u + 2u + 1u + 4u + 1u);
}

TEST(CombinationCounter, ReadingsAndResets)
{
    CombinationCounter counter = makeCounter({3, 2, 1});
    counter.SetAllToLimits();
    EXPECT_EQ(counter.SumOfDigits(), 6);
    EXPECT_EQ(counter.SumOfLimits(), 6);
    EXPECT_EQ(counter.CountChosen(), 3);
    EXPECT_TRUE(counter.GetFlags() & CombinationCounter::FLAG_RESET);
    // The total was already read as 6, so this step from 321 to 221 would expose a stale cached
    // sum.
    counter.Countdown();
    EXPECT_EQ(counter.SumOfDigits(), 5) << "a step drops the cached total";
    EXPECT_FALSE(counter.OnlyFrozenChosen());
    EXPECT_FALSE(counter.IsZeroReached());

    // Position 1 still holds 2 here, so the reset below gives 020, and zero counts as reached
    // although a frozen digit is not zero.
    counter.Freeze(1);
    counter.SetAllToZero();
    EXPECT_EQ(digitsOf(counter), "020") << "the frozen digit survives a reset";
    EXPECT_TRUE(counter.IsZeroReached());
    EXPECT_TRUE(counter.OnlyFrozenChosen());
    counter.UnfreezeAll();
    EXPECT_EQ(counter.GetFrozenSet(), 0u);
    // The 2 at position 1 remains but is no longer frozen, so it now counts as a free choice.
    EXPECT_FALSE(counter.OnlyFrozenChosen());

    CombinationCounter empty = makeCounter({});
    empty.SetAllToZero();
    EXPECT_TRUE(empty.IsExhausted()) << "no positions: the one combination is already the last";

    CombinationCounter copy = counter;
    EXPECT_EQ(copy, counter);
    copy.SetDigit(0, 1);
    EXPECT_FALSE(copy == counter);
}

TEST(CombinationCounter, PositionPastTheArraysIsFatal)
{
    // In test mode a fatal error arrives as a thrown FatalReport the test can catch. The switch
    // outlives this test, so it is turned off again at the end.
    qv_Fatal_SetTestMode(true);
    CombinationCounter counter;
    counter.Build(CombinationCounter::MAX_POSITIONS);
    // Index 62 is the last one accepted; 63 must already be reported.
    counter.SetLimit(62, 1);
    try {
        counter.SetLimit(63, 1);
        ADD_FAILURE() << "no report";
    } catch (const QV::FatalReport& report) {
        EXPECT_NE(report.text().find("invalid bitset<N> position"), std::string::npos);
    }
    EXPECT_THROW(counter.Build(64), QV::FatalReport);
    qv_Fatal_SetTestMode(false);
}

} // namespace
