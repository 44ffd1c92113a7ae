// Presence states from the game's state, reported through the hook, at most every 10 s.
#include "engine/storefront/Presence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the presence code is told about the game. The input lambdas capture nothing, so their
// answers live in one global that tests change between updates. By default slot 0 alone has a
// player, and no duel, network game or campaign is running.
struct Game {
    bool local[4] = {true, false, false, false};
    bool duel = false;
    int network = 0;
    bool campaign = false;
    int type = 99;
    std::vector<std::string> properties;
    int networkSlot = -1;
};
Game g_game;
// Slot and state name of each report, in the order the hook received them.
std::vector<std::pair<int, std::string>> g_reports;

class PresenceTest : public ::testing::Test {
protected:
    // Inputs and hook go in before PresenceCreate, and both globals are reset because they outlive
    // a single test.
    void SetUp() override
    {
        g_game = Game{};
        g_reports.clear();
        qvPresenceInputs in;
        in.localPlayer = [](int slot) { return g_game.local[slot]; };
        in.controllingPlayer = [](int slot) { return slot == 0; };
        in.duelRunning = [] { return g_game.duel; };
        in.networkState = [] { return g_game.network; };
        in.campaignFlag = [] { return g_game.campaign; };
        in.duelGameType = [] { return g_game.type; };
        in.menuProperty = [](const char* name) {
            for (const auto& p : g_game.properties) {
                if (p == name) return true;
            }
            return false;
        };
        in.firstNetworkPlayerSlot = [] { return g_game.networkSlot; };
        qv_Presence_SetInputs(in);
        qv_Presence_SetReportHook([](int slot, int, const char* name) { g_reports.emplace_back(slot, name); });
        PresenceCreate();
    }
    void TearDown() override
    {
        PresenceFree();
        qv_Presence_SetReportHook(nullptr);
        qv_Presence_SetInputs(qvPresenceInputs{});
    }
    // The state of slot 0 after a fresh computation.
    std::string Fresh()
    {
        // Updates at most 10 s apart are held back, and this one always runs at 50 s, so the
        // presence is made anew for each call.
        PresenceFree();
        PresenceCreate();
        g_reports.clear();
        PresenceUpdate(50.0f);
        // The first update reports idle and then the computed state, hence the last report.
        return g_reports.empty() ? "" : g_reports.back().second;
    }
};

TEST_F(PresenceTest, StatesFromTheGame)
{
    struct Case {
        bool duel;
        int network;
        bool campaign;
        int type;
        std::vector<std::string> properties;
        const char* state;
    };
    // The order of precedence shows in the rows. Type 0 in a duel is a tutorial, but the campaign
    // flag or network state 3 overrides it. Network state 2 gives the lobby only with in_mp_lobby
    // set, and it hides in_deckmanager, which counts when the network state is 0.
    const Case cases[] = {
        {false, 0, false, 0, {"in_deckmanager"}, "RPS_DECK_MANAGER"},
        {false, 0, false, 0, {"in_player_status_screen"}, "RPS_LOADING_PLANE"},
        {false, 0, false, 0, {}, "RPS_FRONTEND"},
        {false, 3, false, 0, {}, "RPS_LOBBY"},
        {true, 3, false, 0, {}, "RPS_DUEL"},
        {true, 0, true, 0, {}, "RPS_SETTINGS"},
        {true, 0, false, 0, {}, "RPS_TUTORIAL"},
        {true, 0, false, 1, {}, "RPS_CHALLENGE"},
        {true, 0, false, 2, {}, "RPS_SINGLE_PLAYER_DUEL"},
        {true, 0, false, 12, {}, "RPS_MINI_DUEL"},
        {true, 0, false, 14, {}, "RPS_MINI_DUEL"},
        {true, 0, false, 5, {}, "RPS_DUEL"},
        {false, 2, false, 0, {"in_mp_lobby"}, "RPS_LOBBY"}, // joining a lobby
        {false, 2, false, 0, {"in_deckmanager"}, "RPS_FRONTEND"},
    };
    for (const Case& c : cases) {
        g_game.duel = c.duel;
        g_game.network = c.network;
        g_game.campaign = c.campaign;
        g_game.type = c.type;
        g_game.properties = c.properties;
        EXPECT_EQ(Fresh(), c.state) << c.state;
    }
}

TEST_F(PresenceTest, SlotsWithoutPlayersAndRecomputationTimes)
{
    PresenceUpdate(10.0f);
    ASSERT_EQ(g_reports.size(), 2u); // idle first, then the computed state
    EXPECT_EQ(g_reports[0].second, "RPS_IDLE");
    EXPECT_EQ(g_reports[1].second, "RPS_FRONTEND");
    for (int slot = 1; slot < 4; ++slot) EXPECT_EQ(qv_Presence_Record(slot)->state, QV_RPS_NONE);
    PresenceUpdate(13.0f);
    EXPECT_EQ(g_reports.size(), 2u) << "3 s later nothing is computed";
    // 20.5 is 10.5 s after the computation at 10, so a new one is due. The game has not changed,
    // so a repeated state is reported too.
    PresenceUpdate(20.5f);
    EXPECT_EQ(g_reports.size(), 3u);

    // Another slot is the first network player's in a connected game.
    g_game.local[2] = true;
    // Slot 2 is not the controlling player; being the first network slot in state 3 is what gives
    // it the lobby.
    g_game.network = 3;
    g_game.networkSlot = 2;
    PresenceUpdate(40.0f);
    EXPECT_EQ(qv_Presence_Record(2)->state, QV_RPS_LOBBY);
    g_game.local[2] = false;
    PresenceUpdate(60.0f);
    EXPECT_EQ(qv_Presence_Record(2)->state, QV_RPS_NONE);
    // Losing the player clears the previous state as well, so the lobby does not linger in the
    // record.
    EXPECT_EQ(qv_Presence_Record(2)->previous, QV_RPS_NONE);
    // A number without a name gives an empty string; a null would fail this comparison.
    EXPECT_STREQ(qv_Presence_Name(14), "");
}

TEST_F(PresenceTest, AnIdleSlotInADuelIsComputedEveryTime)
{
    // The slot is idle while its player is not the controlling one; during a duel it is not held back.
    qvPresenceInputs in;
    // Slot 1 has a player, but no controllingPlayer input is set, so it stays idle.
    in.localPlayer = [](int slot) { return slot == 1; };
    in.duelRunning = [] { return true; };
    qv_Presence_SetInputs(in);
    PresenceUpdate(1.0f);
    // The count is taken after the first update, whose start-up reports do not matter here. One
    // second later, well inside the 10 s, exactly one more must arrive.
    const size_t first = g_reports.size();
    PresenceUpdate(2.0f);
    EXPECT_EQ(g_reports.size(), first + 1);
}

} // namespace
