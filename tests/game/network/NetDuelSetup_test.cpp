// Team layouts by network game type, the loading-time teams and lives, and the rating choice.
#include "game/network/NetDuelSetup.h"

#include "game/network/NetLobbySlots.h"
#include "game/network/NetPlayers.h"

#include <gtest/gtest.h>

namespace {

using namespace NET;

// One table runs four functions on the same network game type: the team layout, the teams and
// lives for loading, the rating index and the rating game type. Types 2 to 10 are known; 1 and 11
// lie just outside that range and show what unknown input does.
TEST(NetDuelSetup, LayoutsTeamsAndLivesByGameType)
{
    // The second group of fields begins with an input: netPlayers goes into NetFixTeamsForLoading,
    // and loadTeams, loadSize and life must come out. In the single-player team layouts the team
    // count follows the players but stays within 2 to 4: type 4 with 6 players gives 4 teams, type
    // 7 with 1 player gives 2. The two-headed types keep 2 teams of 2 even with 3 players.
    struct Case {
        int32_t gameType;
        bool known;
        int32_t layout, teams, size;
        int32_t netPlayers, loadTeams, loadSize, life;
        int32_t rating, ratingType;
    } cases[] = {
        {2, true, VOR::GAME_TYPE_FREE_FOR_ALL, 4, 1, 2, 2, 1, 20, 0, 2},
        {3, true, VOR::GAME_TYPE_FREE_FOR_ALL, 4, 1, 3, 3, 1, 20, 1, 3},
        {4, true, VOR::GAME_TYPE_FREE_FOR_ALL, 4, 1, 6, 4, 1, 20, 2, 4},
        {5, true, VOR::GAME_TYPE_TWO_HEADED, 2, 2, 4, 2, 2, 30, 3, 5},
        {6, true, VOR::GAME_TYPE_TWO_HEADED, 2, 2, 3, 2, 2, 30, -1, -1},
        {7, true, VOR::GAME_TYPE_PLANAR, 4, 1, 1, 2, 1, 20, 0, 2},
        {8, true, VOR::GAME_TYPE_PLANAR, 4, 1, 3, 3, 1, 20, 1, 3},
        {9, true, VOR::GAME_TYPE_PLANAR, 4, 1, 4, 4, 1, 20, 2, 4},
        {10, true, VOR::GAME_TYPE_FREE_FOR_ALL, 2, 1, 2, 2, 1, 20, 4, 9},
        {1, false, 0, 0, 0, 2, 0, 0, 0, -1, -1},
        {11, false, 0, 0, 0, 2, 0, 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gameType);
        VOR::CDuelConfig config;
        config.gameType = 7; // a marker: unknown types keep the set-up
        config.teamCount = 3;
        NetSetTeamLayout(config, c.gameType);
        if (c.known) {
            EXPECT_EQ(config.gameType, c.layout);
            EXPECT_EQ(config.teamCount, c.teams);
            for (int t = 0; t < c.teams; ++t) EXPECT_EQ(config.teamSizes[size_t(t)], c.size);
        } else {
            EXPECT_EQ(config.gameType, 7);
            EXPECT_EQ(config.teamCount, 3);
        }
        VOR::CDuelConfig loading;
        NetFixTeamsForLoading(loading, c.gameType, c.netPlayers);
        if (c.known) {
            EXPECT_EQ(loading.teamCount, c.loadTeams);
            // All four entries are checked, so teams beyond the count must hold size 0 and life 0.
            for (int t = 0; t < 4; ++t) {
                EXPECT_EQ(loading.teamSizes[size_t(t)], t < c.loadTeams ? c.loadSize : 0);
                EXPECT_EQ(loading.teams[size_t(t)].startingLife, t < c.loadTeams ? c.life : 0);
            }
        } else {
            EXPECT_EQ(loading.teamCount, 0);
        }
        EXPECT_EQ(NetRatingIndex(c.gameType), c.rating);
        EXPECT_EQ(NetRatingGameType(c.gameType), c.ratingType);
    }
}

TEST(NetDuelSetup, AddingALocalPlayer)
{
    // Players and slots outlive a test, so both are emptied first.
    NetClearPlayers();
    NetResetAllSlots();
    NetSlots() = NetSlotContext{};
    // The host seats its players in the free seats, public and full, until none is left.
    LobbySlots()[1].occupied = true;
    // Seat 1 is taken beforehand, so the three additions that succeed get seats 0, 2 and 3, and
    // the fourth finds none.
    EXPECT_EQ(NetAddLocalPlayer(0, false, false, true, true, false), NET_ADD_OK);
    EXPECT_EQ(LobbySlots()[0].type, SLOT_PUBLIC_FULL);
    ASSERT_EQ(NetPlayerList().size(), 1u);
    EXPECT_EQ(NetPlayerList()[0]->lobbySlot, 0);
    EXPECT_EQ(NetAddLocalPlayer(1, true, false, true, false, true), NET_ADD_OK);
    // The list is newest first, so index 0 is the player just added.
    EXPECT_EQ(NetPlayerList()[0]->lobbySlot, 2);
    EXPECT_EQ(NetPlayerList()[0]->playerIndex, 1) << "second in its two-headed team";
    EXPECT_EQ(NetPlayerList()[0]->creationFlag, 1) << "invited";
    EXPECT_EQ(NetAddLocalPlayer(2, false, false, true, false, false), NET_ADD_OK);
    EXPECT_EQ(NetAddLocalPlayer(3, false, false, true, false, false), NET_ADD_FULL);
    // A participant still without a seat holds further additions on the host.
    NetClearPlayers();
    NetResetAllSlots();
    NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, -1);
    EXPECT_EQ(NetAddLocalPlayer(0, false, false, true, true, false), NET_ADD_UNSLOTTED);
    // With the host argument clear and the third argument set, an unseated participant blocks the
    // addition just the same.
    EXPECT_EQ(NetAddLocalPlayer(0, false, true, false, true, false), NET_ADD_UNSLOTTED);
    // A client adds without a seat while one is free.
    NetClearPlayers();
    EXPECT_EQ(NetAddLocalPlayer(0, false, false, false, true, false), NET_ADD_OK);
    EXPECT_EQ(NetPlayerList()[0]->lobbySlot, -1);
    for (LobbySlot& s : LobbySlots()) s.occupied = true;
    // Although a client's player gets no seat here, the addition is still refused once every seat
    // is occupied.
    EXPECT_EQ(NetAddLocalPlayer(1, false, false, false, false, false), NET_ADD_FULL);
    NetClearPlayers();
    NetResetAllSlots();
}

} // namespace
