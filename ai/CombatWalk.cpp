/*
 * Walks copies of a search's counter to find legal declarations without scoring them.
 * FindLegalCombination yields the lowest number of unmet requirements, and that count can then
 * serve as legalBest, the bar a combination has to meet in MinimalCombination. Both judge
 * combinations only through the count function they are given and stop early once the clock passes
 * their limits.
 */
#include "ai/CombatWalk.h"

namespace AI {

namespace {

// The legalisation's time: a search copy may spend less of its decision on it than the main duel.
constexpr float LEGALISE_SECONDS_COPY = 0.1f;
constexpr float LEGALISE_SECONDS_MAIN = 0.5f;
constexpr float MINIMAL_AFTER_FOUND_SECONDS = 1.0f;
constexpr float MINIMAL_MOST_SECONDS = 2.0f;

int32_t commitmentOf(CombinationCounter& combination, Commitment commitment)
{
    // With digits 2, 0, 1 the commitment is 3 counted in creatures but 2 counted in positions.
    return commitment == Commitment::CREATURES ? combination.SumOfDigits() : combination.CountChosen();
}

} // namespace

LegalCombination FindLegalCombination(const CombinationCounter& shape, bool trivial, const RequirementCount& count,
                                      bool mainDuel, CombinationWalk kind, const SearchClock& clock)
{
    LegalCombination legal;
    legal.combination = shape;
    legal.combination.SetAllToZero();
    if (trivial) return legal;
    const float limit = mainDuel ? LEGALISE_SECONDS_MAIN : LEGALISE_SECONDS_COPY;
    const float start = clock.Now();
    // Starting at the highest value lets the strict comparison below accept the first legal
    // combination, while illegal ones never replace the all-zero default. Ties keep the earlier
    // combination.
    legal.count = REQUIREMENTS_ILLEGAL;
    const auto consider = [&](const CombinationCounter& combination) {
        const int32_t unmet = count(combination);
        if (unmet < legal.count) {
            legal.count = unmet;
            legal.combination = combination;
        }
        return unmet == 0;
    };
    CombinationCounter walk = shape;
    switch (kind) {
    case CombinationWalk::COUNTDOWN: walk.SetAllToLimits(); break;
    case CombinationWalk::SINGLE_CHOICE: walk.StartSingleChoice(); break;
    case CombinationWalk::SINGLE_ONE:
        // The simple attack walk tries no attack before its single attackers; so does its
        // legalisation, or it could settle on a count no tried combination meets.
        walk.SetAllToZero();
        if (consider(walk)) return legal;
        walk.StartSingleOne();
        if (walk.CountChosen() == 0) return legal;
        break;
    }
    for (int32_t n = 1;; ++n) {
        clock.Tick();
        if (consider(walk)) return legal;
        bool more = false;
        switch (kind) {
        case CombinationWalk::COUNTDOWN: more = walk.Countdown(); break;
        case CombinationWalk::SINGLE_CHOICE: more = walk.SingleChoiceStep(); break;
        case CombinationWalk::SINGLE_ONE: more = walk.SingleOneStep(); break;
        }
        if (!more) return legal;
        // On a work clock of 50 microseconds a step that only this walk ticks, the main duel's
        // half second is 10000 combinations, so the stop comes at the next multiple of 128, which
        // is 10112.
        if (!clock.untimed && n % CLOCK_STRIDE == 0 && clock.Now() - start > limit) return legal;
    }
}

SearchResult MinimalCombination(const CombinationCounter& shape, bool trivial, const RequirementCount& count,
                                int32_t legalBest, Commitment commitment, const SearchClock& clock)
{
    SearchResult result;
    result.counter = shape;
    result.counter.SetAllToZero();
    if (trivial || legalBest == REQUIREMENTS_ILLEGAL) return result;
    const float start = clock.Now();
    float foundAt = -1.0f;
    int32_t fewest = REQUIREMENTS_ILLEGAL;
    CombinationCounter walk = shape;
    walk.SetAllToLimits();
    for (int32_t n = 1;; ++n) {
        clock.Tick();
        const int32_t unmet = count(walk);
        // Only a strictly smaller commitment replaces the result: after a find of 4, a 2 takes
        // over, and a later 2 does not.
        if (unmet != REQUIREMENTS_ILLEGAL && unmet <= legalBest && commitmentOf(walk, commitment) < fewest) {
            fewest = commitmentOf(walk, commitment);
            result.counter = walk;
            // Only the first find starts this timer, so later improvements do not prolong the
            // walk.
            if (foundAt < 0.0f) foundAt = clock.Now();
        }
        if (!walk.Countdown()) break;
        if (!clock.untimed && n % CLOCK_STRIDE == 0) {
            const float now = clock.Now();
            if ((foundAt >= 0.0f && now - foundAt > MINIMAL_AFTER_FOUND_SECONDS) || now - start > MINIMAL_MOST_SECONDS) break;
        }
    }
    return result;
}

} // namespace AI
