// The lobby calls of the storefront layer: the data cache, the joinable state applied again, and
// lobby events that run only inside qv_Steam_RunCallbacks.
#include "StorefrontDouble.h"

#include "engine/storefront/SteamLobby.h"
#include "engine/storefront/SteamUtility.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace storetest;

namespace {

// Gives each test a started double. The current lobby, its data cache and the pending joinable
// repeats belong to the storefront layer, not to the double, so TearDown resets them explicitly or
// they could reach the next test.
class SteamLobbyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = UseDouble();
        ASSERT_EQ(qv_Steam_Initialise("game"), 0);
    }
    void TearDown() override
    {
        qv_Steam_ResetLobbyState();
        qv_Steam_Shutdown();
        QV::Storefront::Instance().SetBackend(nullptr);
    }
    int Calls(const std::string& call) const { return int(std::count(store->calls.begin(), store->calls.end(), call)); }
    StorefrontDouble* store = nullptr;
};

TEST_F(SteamLobbyTest, EventsRunOnlyInsideRunCallbacks)
{
    uint64_t created = 0;
    const int handler = qv_Steam_OnLobbyEvent(QV::STOREFRONT_LOBBY_CREATED, [&](const QV::StorefrontEvent& e) { created = e.lobby; });
    ASSERT_TRUE(qv_Steam_CreateLobby(QV::STOREFRONT_LOBBY_PUBLIC, 4));
    EXPECT_EQ(created, 0u) << "not from the call itself";
    // The double only queues the created event; its PumpNetwork hands the event over during this
    // call.
    qv_Steam_RunCallbacks();
    EXPECT_EQ(created, store->lobby);
    qv_Steam_RemoveLobbyHandler(handler);
    created = 0;
    qv_Steam_CreateLobby(QV::STOREFRONT_LOBBY_PUBLIC, 4);
    qv_Steam_RunCallbacks();
    EXPECT_EQ(created, 0u) << "removed";
}

TEST_F(SteamLobbyTest, TheCacheWritesAChangedValueOnlyAndTheUpkeepRestoresLostOnes)
{
    EXPECT_EQ(qv_Steam_SetLobbyData("NAME", "x"), QV_STEAM_NO_LOBBY) << "no current lobby";
    qv_Steam_CreateLobby(QV::STOREFRONT_LOBBY_PUBLIC, 4);
    // Creating a lobby does not need a pump here, because the double sets its lobby id within
    // CreateLobby. Data can be written once the lobby has been made the current one.
    qv_Steam_SetCurrentLobby(store->lobby);
    EXPECT_EQ(qv_Steam_SetLobbyData("NAME", "alice's Game"), 0);
    EXPECT_EQ(qv_Steam_SetLobbyData("NAME", "alice's Game"), 0);
    EXPECT_EQ(Calls("data NAME=alice's Game"), 1) << "one write for an unchanged value";
    EXPECT_EQ(qv_Steam_SetLobbyDataInt("MAX_PLAYER", 4), 0);
    EXPECT_EQ(qv_Steam_SetLobbyDataW("GAME_TYPE", L"Duel\u00e9"), 0);
    EXPECT_EQ(store->lobbyData["GAME_TYPE"], "Duel\xc3\xa9");
    EXPECT_EQ(qv_Steam_SetLobbyData("NAME", "bob's Game"), 0);
    ASSERT_EQ(qv_Steam_LobbyDataCache().size(), 3u) << "the key's value is replaced in place";
    // Entries keep the order in which their keys were first set, so NAME stays at index 0 after
    // its value changes.
    EXPECT_EQ(qv_Steam_LobbyDataCache()[0].second, "bob's Game");

    const size_t before = store->calls.size();
    qv_Steam_LobbyUpkeep(0.1f);
    EXPECT_EQ(store->calls.size(), before) << "nothing lost, nothing written";
    store->lobbyData["MAX_PLAYER"] = "9";
    store->lobbyData.erase("NAME");
    store->lobbyData["GAME_TYPE"] = "DUEL\xc3\xa9"; // the same without regard to case
    qv_Steam_LobbyUpkeep(0.1f);
    // One write came from the setter and one from the upkeep, which puts back both a changed value
    // and an erased key in a single pass.
    EXPECT_EQ(Calls("data MAX_PLAYER=4"), 2);
    EXPECT_EQ(Calls("data NAME=bob's Game"), 2);
    EXPECT_EQ(Calls("data GAME_TYPE=Duel\xc3\xa9"), 1);

    // The id is the same as before, so even entering the current lobby again drops the cached
    // values.
    qv_Steam_SetCurrentLobby(store->lobby);
    EXPECT_TRUE(qv_Steam_LobbyDataCache().empty()) << "entering a lobby empties the cache";
}

TEST_F(SteamLobbyTest, JoinableIsAppliedAgainFiveTimesAtMoreThanTwoSeconds)
{
    EXPECT_FALSE(qv_Steam_SetLobbyJoinable(false)) << "no current lobby";
    qv_Steam_CreateLobby(QV::STOREFRONT_LOBBY_PUBLIC, 4);
    qv_Steam_SetCurrentLobby(store->lobby);
    EXPECT_TRUE(qv_Steam_LobbyJoinableFlag());
    ASSERT_TRUE(qv_Steam_SetLobbyJoinable(false));
    EXPECT_FALSE(qv_Steam_LobbyJoinableFlag());
    EXPECT_EQ(Calls("joinable 0"), 1) << "at once";
    // 0.5 s frames: a repeat each fifth frame (2.5 s > 2 s), five in all.
    std::vector<int> at;
    // Four frames add up to exactly 2.0 s, which is not more than 2, so the fifth triggers the
    // repeat. The timer then restarts from zero; carrying over the extra 0.5 s would bring the
    // next repeat at frame 9 instead of 10. Sixty frames leave room for twelve repeats, so
    // stopping after five is really tested.
    for (int frame = 1; frame <= 60; ++frame) {
        const int before = Calls("joinable 0");
        qv_Steam_LobbyUpkeep(0.5f);
        if (Calls("joinable 0") > before) at.push_back(frame);
    }
    EXPECT_EQ(at, (std::vector<int>{5, 10, 15, 20, 25}));
    EXPECT_EQ(qv_Steam_LobbyJoinableRepeats(), 0);
    // The repeats send the state last asked for, not the joinable default of a newly entered
    // lobby.
    EXPECT_EQ(Calls("joinable 1"), 0);
}

} // namespace
