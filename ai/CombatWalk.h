// What the attack and block searches share: the record of one scored combination, the result
// and clock constants, and the two walks over a search's combination counter that do not score -
// the legalisation (how few requirements the best combination can leave unmet) and the minimal
// declaration (the legal combination that commits the fewest creatures).
//
// What a caller must know:
// - A search hands its requirement count in as a function and says how a combination's
//   commitment is measured: the attack search counts attacking creatures (the digit total, since
//   a digit is how many of a group attack), the block search counts blocking entries.
// - The minimal walk counts down from every position at its limit; the legalisation walks what
//   the search will try (every combination, or a simple mode's). Both read the clock only every
//   CLOCK_STRIDE combinations; with an untimed clock they run to the end.
#pragma once

#include "ai/CombatScoring.h"
#include "ai/CombinationCounter.h"

#include <cstdint>
#include <functional>

namespace AI {

inline constexpr int32_t RESULT_CAP = 200;   // results a search keeps at most
inline constexpr int32_t CLOCK_STRIDE = 128; // combinations between clock reads
// A requirement count for a combination no declaration may make.
inline constexpr int32_t REQUIREMENTS_ILLEGAL = 0x7FFFFFFF;

// One scored combination of a combat search.
struct SearchResult {
    CombinationCounter counter;
    bool hasDefenders = false;
    CombinationCounter defenders; // the attack search's choice of defender per group
    float score = 0.0f;
    float secondScore = 0.0f;
    int32_t searchState = 3;
    float trailing = 0.0f;
    // What a block declaration loses should the attacking side answer it with a pump (0 for
    // every other result): taken off its score, and off the deeper search's that replaces it.
    float trickRisk = 0.0f;
};

// 0 for a fully legal combination, the requirements it leaves unmet, or REQUIREMENTS_ILLEGAL.
using RequirementCount = std::function<int32_t(const CombinationCounter&)>;

enum class Commitment {
    CREATURES, // the digit total: how many creatures of every group take part
    POSITIONS, // the positions with a choice: how many entries take part
};

struct LegalCombination {
    int32_t count = 0;              // the fewest unmet requirements found (ILLEGAL: none legal)
    CombinationCounter combination; // the first combination with that count (all zero when trivial)
};

// The combinations a search tries: every one, or those of a simple mode.
enum class CombinationWalk {
    COUNTDOWN,     // every combination
    SINGLE_CHOICE, // each position alone with each of its digits, then none (simple blocks)
    SINGLE_ONE,    // none, then each position alone with digit 1 (simple attacks)
};

// The legalisation: the combination with the fewest unmet requirements among those the search
// will try, stopping at a fully legal one, at the end, or after the legalisation time (longer in
// the main duel than in a copy). trivial: every combination is legal, so none is walked.
LegalCombination FindLegalCombination(const CombinationCounter& shape, bool trivial, const RequirementCount& count,
                                      bool mainDuel, CombinationWalk walk, const SearchClock& clock);

// The legal combination (count no worse than legalBest) that commits the fewest creatures, as a
// result with score 0; all zero when the requirements are trivial or nothing is legal. The walk
// stops a second after the first find, or after two seconds.
SearchResult MinimalCombination(const CombinationCounter& shape, bool trivial, const RequirementCount& count,
                                int32_t legalBest, Commitment commitment, const SearchClock& clock);

} // namespace AI
