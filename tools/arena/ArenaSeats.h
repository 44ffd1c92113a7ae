// The arena's seat policies that are not the computer opponent: the simple seat policy (the
// headless game's own rules: a land and the spells it can afford in its main phases, attacks a
// blocker could not punish or that are lethal, blocks to kill, to survive or to trade, chump-blocks
// when the damage would end it) and a uniformly random legal player (each main-phase play or the
// pass, each attack and each block drawn with equal odds from what the rules allow). Both act for
// the players given only, once a frame, on the game's thread; queries are left to the arena's
// answerer (each query's default).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace VOR {
class CDuel;
class CObject;
class CPlayer;
} // namespace VOR

namespace arena {

// Cards a policy tried to play this step and the rules refused, so it does not try again.
struct SeatMemory {
    int32_t turn = -1;
    int32_t step = -1;
    std::vector<const VOR::CObject*> refused;
};

enum class SeatKind { SIMPLE,
                      RANDOM };

// One frame of the policy for its players (random: drawing from rng).
void ActForSeats(VOR::CDuel& duel, SeatKind kind, const std::vector<VOR::CPlayer*>& players, SeatMemory& memory,
                 std::mt19937& rng);

// Whether the card's own targeting hints name only or mainly the caster's side (an aura or a pump
// meant for one's own creatures).
bool IsHelpfulCard(const VOR::CObject& object);

} // namespace arena
