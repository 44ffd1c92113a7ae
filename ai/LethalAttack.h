// The lethal attack no attack declaration of a computer team may leave out: when a player of
// another team has nothing that could block and the team's creatures able to attack it have the
// power to end it, the declaration sends every one of them at that player, whatever the search
// ranked first. The attack search scores a declaration by what its fights and the positions they
// leave are worth, and in a game of more than two seats an elimination that is sure can lose to
// damage spread over the others; a player that misses it is making a plain mistake.
//
// What a caller must know:
// - It reads the duel the declaration names (the main duel, or worker 0's copy at the searched
//   position) and changes only the declaration.
#pragma once

namespace VOR {
class CDuel;
class CTeam;
struct CAIDecision;
} // namespace VOR

namespace AI {

// Rewrites the team's attack declaration to the lethal attack when it has one and the
// declaration does not already deal lethal damage to a player with nothing that could block;
// true when the declaration changed.
bool EnsureLethalAttack(VOR::CDuel& duel, const VOR::CTeam& team, VOR::CAIDecision& decision);

} // namespace AI
