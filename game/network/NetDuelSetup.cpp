// Team layouts, loading-time team sizes and lives, and rating choice by network game type.
#include "game/network/NetDuelSetup.h"

#include "game/network/NetLobbySlots.h"
#include "game/network/NetPlayers.h"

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

int32_t NetAddLocalPlayer(int32_t profileSlot, bool invited, bool checkUnslotted, bool host, bool mainProfile, bool twoHeaded)
{
    if (host || checkUnslotted)
        for (const NetPlayerInfo* p : NetPlayerList())
            if (p->lobbySlot == -1) return NET_ADD_UNSLOTTED;
    int32_t seat = -1;
    auto& slots = LobbySlots();
    if (host) {
        for (LobbySlot& s : slots)
            if (!s.occupied) {
                s.occupied = true;
                SetLobbySlotType(SLOT_PUBLIC_FULL, s);
                seat = s.index;
                break;
            }
        if (seat < 0) return NET_ADD_FULL;
    } else {
        bool free = false;
        for (const LobbySlot& s : slots) free = free || !s.occupied;
        if (!free) return NET_ADD_FULL;
    }
    NetPlayerInfo* p = NetPlayerInfo::Init(profileSlot, NET_LOCAL_HUMAN, nullptr, invited ? 1 : 0, seat);
    if (seat >= 0) slots[size_t(seat)].occupant = p;
    NetSetNetState(*p, 1);
    p->playerIndex = twoHeaded && !mainProfile ? 1 : 0;
    return NET_ADD_OK;
}

} // namespace NET
