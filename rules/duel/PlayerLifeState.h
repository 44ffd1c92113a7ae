// A player's life and standing in the game: its starting and current life, poison counters,
// whether it is out of the game and whether its leaving makes its team lose. Life and poison
// are the player's own: a team that shares life keeps its totals itself (CTeam).
#pragma once

#include <cstdint>

namespace VOR {

struct PlayerLifeState {
    int32_t startingLife = 0;
    int32_t life = 0;
    int32_t poison = 0;
    bool outOfGame = false;
    bool teamLoss = false;
};

} // namespace VOR
