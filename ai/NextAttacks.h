// The top row's look at the attacks to come: what the creatures on the battlefield threaten in the
// next two attacks of a two-team duel, with the tapped creatures counted as they will stand then.
// A creature tapped in its team's attack stays tapped until that team's next untap step, so it
// cannot block the other team's answer. The board threat the rules score (CDuel::
// EvaluateBoardThreat) looks at each team's next attack alone, with the blockers untapped now;
// this look adds the attack after it, when both sides have untapped.
//
// What a caller must know:
// - It reads the duel only; the points are on the scale of the rules' board threat (the share
//   of a life total the attacks get through and a bonus when they are lethal) and are meant to
//   be added to the position's evaluation.
// - The next attack is the active team's when its attack declaration is still to come, else the
//   other team's: its attackers are every creature of that team able to attack (in its own turn
//   only the untapped ones free of summoning sickness), its defenders block with their untapped
//   creatures alone. The attack after
//   it counts every creature on either side, as the rules' threat does.
// - With more or fewer than two teams in the game it gives the rules' board threat unchanged.
#pragma once

#include "rules/duel/AttackThreat.h"

#include <cstdint>
#include <vector>

namespace VOR {
class CDuel;
class CPlayer;
} // namespace VOR

namespace AI {

// One side of an attack and the damage it gets through (the rules' own count).
using VOR::AttackSide;
using VOR::DamageThrough;

// The points of the next two attacks for the player's team (positive: its attacks threaten
// more than the other team's).
float EvaluateNextAttacks(const VOR::CDuel& duel, const VOR::CPlayer* player);

} // namespace AI
