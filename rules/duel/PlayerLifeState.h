// A player's life and standing in the game: its starting and current life, poison counters,
// whether it is out of the game and whether its leaving makes its team lose. Life and poison
// are the player's own: a team that shares life keeps its totals itself (CTeam).
#pragma once

#include <cstdint>

namespace VOR {

// Life and poison arithmetic that cannot overflow: an amount from a card script may be as large as
// a 32-bit number goes, and a wrapped sum would turn a gain into a loss.
// Far past the ten that lose the game; a team's total over its players still fits 32 bits.
constexpr int32_t MAX_POISON_COUNTERS = 1000000;

inline int32_t SaturatingAdd(int32_t a, int32_t b)
{
    int32_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? INT32_MAX : INT32_MIN;
}
inline int32_t SaturatingSubtract(int32_t a, int32_t b)
{
    int32_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? INT32_MAX : INT32_MIN;
}

struct PlayerLifeState {
    int32_t startingLife = 0;
    int32_t life = 0;
    int32_t poison = 0;
    bool outOfGame = false;
    bool teamLoss = false;
};

} // namespace VOR
