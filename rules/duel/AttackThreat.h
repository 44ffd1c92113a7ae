// One side of an attack as the board threat reads it: the attackers' power by how they may be
// blocked, and the blockers by what they may block; and the damage such attackers get through
// such blockers when each blocker takes one attacker, the largest first. The rules' board threat
// (CDuel::EvaluateBoardThreat) and the computer opponent's look at the next attacks both count
// with it.
#pragma once

#include <cstdint>
#include <vector>

namespace VOR {

class CDuel;
class CTeam;

struct AttackSide {
    std::vector<int32_t> flyers; // attackers' power, blockable by flyers and reach only
    std::vector<int32_t> ground; // attackers' power, blockable by any blocker
    int32_t unblockable = 0;     // power no creature can block
    int32_t airBlockers = 0;     // can block flyers (and the ground)
    int32_t groundBlockers = 0;  // can block only creatures without flying
};

// Flyers take the blockers that can reach them; what is left of those blocks on the ground.
// At most MAX_POWER.
int32_t DamageThrough(const AttackSide& attackers, const AttackSide& defenders);

// The team's creatures on the battlefield as one side: as attackers every creature able to
// attack at all, or with readyAttackers only those that could attack now (untapped and free of
// summoning sickness); as blockers every creature that may block, or with untappedBlockers its
// untapped ones alone. Creatures of a player out of the game take no part.
AttackSide AttackSideOf(const CDuel& duel, const CTeam& team, bool readyAttackers, bool untappedBlockers);

// Whether the active team's attack of this turn is still to come: its attack declaration has not
// been made yet.
bool ActiveTeamAttacksThisTurn(const CDuel& duel);

} // namespace VOR
