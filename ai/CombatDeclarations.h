// AI::CombatDeclarations: the combat searches behind the rules' automatic declarations, their
// declaration checks and the suggestions shown to a human (VOR::ICombatSearches). A team whose
// declaration must be repaired gets the minimal legal attacks or blocks the attack and block
// searches find; a suggestion is the best declaration the search finds for the team, as the
// computer opponent would score it; a team's current declaration stands when it leaves no more
// requirements unmet than the best legal one.
//
// What a caller must know:
// - Put Instance() into the duel's services (DuelServices::combat); it keeps no state of its
//   own, so one serves every duel.
// - It answers only for the main duel in its declaration step and leaves everything else to the
//   rules' own checks (false).
// - The searches run on the engine's real clock within their own time limits (half a second to
//   legalise, at most two seconds for the minimal walk, the persona's combat time-out for a
//   suggestion) and score with the main duel's persona (all 0 without one).
#pragma once

#include "rules/duel/DuelServices.h"

#include <vector>

namespace AI {

class CombatDeclarations : public VOR::ICombatSearches {
public:
    static CombatDeclarations& Instance();

    bool MinimalAttacks(VOR::CDuel& duel, VOR::CTeam& team, std::vector<VOR::AIPairing>& pairings) override;
    bool MinimalBlocks(VOR::CDuel& duel, VOR::CTeam& team, std::vector<VOR::AIPairing>& pairings) override;
    bool SuggestAttacks(VOR::CDuel& duel, VOR::CTeam& team, std::vector<VOR::AIPairing>& suggestion, bool& stands) override;
    bool SuggestBlocks(VOR::CDuel& duel, VOR::CTeam& team, std::vector<VOR::AIPairing>& suggestion, bool& stands) override;
};

} // namespace AI
