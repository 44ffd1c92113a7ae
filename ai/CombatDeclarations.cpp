/*
 * Answers requests for a combat declaration by running a fresh attack or block search, local to
 * the call. The entry points share one path: check the duel and its step, prepare the search,
 * build a clock, search, and copy the decision's pairings out. The minimal pair return false and
 * leave the output untouched when the search fails, while the suggesting pair return true once a
 * search has run, even if the suggestion comes back empty.
 */
#include "ai/CombatDeclarations.h"

#include "ai/AttackSearch.h"
#include "ai/BlockSearch.h"
#include "ai/CombatScoring.h"
#include "rules/duel/AIDecision.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

namespace AI {

namespace {

bool searchable(const VOR::CDuel& duel, VOR::TurnStep step)
{
    return duel.IsMainDuel() && duel.GetTurnStructure().GetStep() == step;
}

} // namespace

CombatDeclarations& CombatDeclarations::Instance()
{
    static CombatDeclarations instance;
    return instance;
}

bool CombatDeclarations::MinimalAttacks(VOR::CDuel& duel, VOR::CTeam& team, std::vector<VOR::AIPairing>& pairings)
{
    if (!searchable(duel, VOR::STEP_DECLARE_ATTACKERS)) return false;
    AttackSearch search;
    search.Prepare(duel, team, {});
    VOR::CAIDecision decision;
    if (!search.MinimalAttacks(ClockFor(duel, team.GetActivePlayer()), decision)) return false;
    pairings = decision.pairings;
    return true;
}

bool CombatDeclarations::MinimalBlocks(VOR::CDuel& duel, VOR::CTeam& team, std::vector<VOR::AIPairing>& pairings)
{
    if (!searchable(duel, VOR::STEP_DECLARE_BLOCKERS)) return false;
    BlockSearch search;
    search.Prepare(duel, team, nullptr, {});
    VOR::CAIDecision decision;
    if (!search.MinimalBlocks(ClockFor(duel, team.GetFirstPlayer()), decision)) return false;
    pairings = decision.pairings;
    return true;
}

bool CombatDeclarations::SuggestAttacks(VOR::CDuel& duel, VOR::CTeam& team, std::vector<VOR::AIPairing>& suggestion, bool& stands)
{
    // On this early return neither suggestion nor stands is written, so a caller may read them
    // only after true.
    if (!searchable(duel, VOR::STEP_DECLARE_ATTACKERS)) return false;
    AttackSearch search;
    search.Prepare(duel, team, {});
    // One clock serves both the check and the search, so the time the check takes already counts
    // in Elapsed() when Run starts.
    const SearchClock clock = ClockFor(duel, team.GetActivePlayer());
    stands = search.DeclarationStands(clock);
    suggestion.clear();
    VOR::CAIDecision decision;
    // MakeDecision is asked only after Run succeeds; otherwise the suggestion stays empty as
    // cleared above.
    if (search.Run(ScoringFor(duel), clock) && search.MakeDecision(0, decision)) suggestion = decision.pairings;
    return true;
}

bool CombatDeclarations::SuggestBlocks(VOR::CDuel& duel, VOR::CTeam& team, std::vector<VOR::AIPairing>& suggestion, bool& stands)
{
    if (!searchable(duel, VOR::STEP_DECLARE_BLOCKERS)) return false;
    BlockSearch search;
    search.Prepare(duel, team, nullptr, {});
    const SearchClock clock = ClockFor(duel, team.GetFirstPlayer());
    stands = search.DeclarationStands(clock);
    suggestion.clear();
    // Without a scored combination the search still holds the legal one it found first.
    search.Run(ScoringFor(duel), clock);
    VOR::CAIDecision decision;
    if (search.MakeDecision(0, decision)) suggestion = decision.pairings;
    return true;
}

} // namespace AI
