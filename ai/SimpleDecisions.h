// The simple decisions a team falls back on while no search has reported for it: in its main
// phase at rest the active team plays a land, then the first spell it can afford; it attacks
// with every creature that can (all of those that can reach it at a player they would end who has
// nothing that could block); a defending team blocks an attacker with a creature that
// survives the fight and kills the attacker, or that survives it, and when what is left unblocked
// would end one of its players, chump-blocks the biggest attackers with the creatures left;
// everything else is a pass.
// They read the main duel on the main thread and change nothing.
#pragma once

#include <cstdint>

namespace VOR {
class CDuel;
struct CAIDecision;
} // namespace VOR

namespace AI {

// Fills out with the team's simple decision; false when the duel has no team at that index.
bool BuildSimpleDecision(VOR::CDuel& duel, int32_t team, VOR::CAIDecision& out);

} // namespace AI
