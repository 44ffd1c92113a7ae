// Team layouts, loading-time team sizes and lives, and rating choice by network game type.
#include "game/network/NetDuelSetup.h"

#include <algorithm>

namespace NET {

bool NetLayoutForGameType(int32_t gameType, NetTeamLayout& out)
{
    switch (gameType) {
    case 2:
    case 3:
    case 4: out = {VOR::GAME_TYPE_FREE_FOR_ALL, 4, 1}; return true;
    case 5:
    case 6: out = {VOR::GAME_TYPE_TWO_HEADED, 2, 2}; return true;
    case 7:
    case 8:
    case 9: out = {VOR::GAME_TYPE_PLANAR, 4, 1}; return true;
    case 10: out = {VOR::GAME_TYPE_FREE_FOR_ALL, 2, 1}; return true;
    default: return false;
    }
}

void NetSetTeamLayout(VOR::CDuelConfig& config, int32_t gameType)
{
    NetTeamLayout l{};
    if (!NetLayoutForGameType(gameType, l)) return;
    config.gameType = l.layout;
    config.teamCount = l.teams;
    config.SetAllTeamSizes(int8_t(l.teamSize));
}

void NetFixTeamsForLoading(VOR::CDuelConfig& config, int32_t gameType, int32_t netPlayers)
{
    if (gameType < 2 || gameType > 10) return;
    const bool twoHeaded = gameType == 5 || gameType == 6;
    config.teamCount = twoHeaded ? 2 : std::clamp(netPlayers, 2, 4);
    config.SetAllTeamSizes(int8_t(twoHeaded ? 2 : 1));
    for (int32_t t = 0; t < config.teamCount; ++t) config.teams[size_t(t)].startingLife = twoHeaded ? 30 : 20;
}

int32_t NetRatingIndex(int32_t gameType)
{
    switch (gameType) {
    case 2:
    case 7: return 0;
    case 3:
    case 8: return 1;
    case 4:
    case 9: return 2;
    case 5: return 3;
    case 10: return 4;
    default: return -1;
    }
}

int32_t NetRatingGameType(int32_t gameType)
{
    switch (gameType) {
    case 2:
    case 7: return 2;
    case 3:
    case 8: return 3;
    case 4:
    case 9: return 4;
    case 5: return 5;
    case 10: return 9;
    default: return -1;
    }
}

} // namespace NET
