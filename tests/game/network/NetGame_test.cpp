// The network game's start-up, modes, member watch, heartbeats, end states and leaving, on the
// fake provider and the scripted clock.
#include "engine/net/NetTestKit.h"

#include "engine/data/ConfigFile.h"
#include "engine/net/HostMigration.h"
#include "engine/net/SessionLayer.h"
#include "engine/net/TimeSync.h"
#include "engine/system/Clock.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetGame.h"
#include "game/network/NetGates.h"
#include "game/network/NetHosting.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetMessages.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetResults.h"
#include "game/network/NetTimers.h"
#include "game/network/NetVoice.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace NET;

// The fixture starts the network game on the test layer and puts recording hooks in the table. A
// test sets up members with Hosted or AsClient, picks a mode, runs Frames and then reads what the
// game asked of its hooks. The hooks also feed answers back: decksReady, retryCode and chosen are
// inputs that a test changes to steer the next step.
class NetGameTest : public NetTestKit::LayerTest {
protected:
    std::vector<int32_t> flowRequests;
    std::vector<int> timedOut;
    // retryCode is what the retry hook answers, and 132 means still refused. chosen is the state
    // the flow claims to have picked already; 0 leaves the network free to impose its own.
    int hostLost = 0, loads = 0, entered = 0, retryCode = 132, chosen = 0;
    bool decksReady = false;

    void SetUp() override
    {
        LayerTest::SetUp();
        // The session and migration classes must be registered before NetGameInitialise, because
        // the game's classes are placed after them. Changing this order would change the class
        // ids.
        ASSERT_EQ(qv_Session_RegisterClasses(), 0);
        ASSERT_EQ(DDRegisterMigrationMessages(), 0);
        NetGameHooks& h = NetGameHooksTable();
        h = NetGameHooks{};
        h.requestFlowState = [this](int32_t s) { flowRequests.push_back(s); };
        h.flowChosenState = [this] { return chosen; };
        h.allSlotDeckInfoReceived = [this] { return decksReady; };
        h.startLoading = [this] { ++loads; };
        h.enterGame = [this] { ++entered; };
        h.retrySession = [this] { return retryCode; };
        h.memberTimedOut = [this](qvDDMember& m) { timedOut.push_back(m.id); };
        h.hostLost = [this] { ++hostLost; };
        ASSERT_EQ(NetGameInitialise(NetGameStartup{}), 0);
    }
    void TearDown() override
    {
        // The hooks capture this fixture, so the table is emptied before the fixture goes away; a
        // later call through an old hook would reach a dead object.
        NetGameHooksTable() = NetGameHooks{};
        NetClearPlayers();
        NetView() = NetGameView{};
        LayerTest::TearDown();
    }
    // This machine hosts with `peers` remote members; one record each, the first local.
    void Hosted(int peerCount)
    {
        JoinWithPeers(peerCount);
        // The local record is made first and the list is newest first, so the local player ends up
        // last. With two peers the last arguments are 0 for this machine, then 1 and 2 for the
        // remote ones.
        NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
        for (int i = 0; i < peerCount; ++i) NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, i + 1);
    }
    // Turns a joined machine into a client by dropping its host flag and naming the first peer as
    // host. It needs at least one peer, so JoinWithPeers(1) or more must come before it.
    void AsClient()
    {
        DDClearHostFlag();
        DDSetHostMember(peers[0]);
    }
    // Runs n whole frames of stepMs each: the scripted clock moves, then the game clock, then the
    // network game. Time passes only through these steps, so Frames(2010, 10) is exactly 20.1 s of
    // game time.
    void Frames(int n, int64_t stepMs)
    {
        for (int i = 0; i < n; ++i) {
            Advance(stepMs);
            qv_Time_FrameUpdate(); // the application's frame moves the game clock first
            NetGameUpdate();
        }
    }
};

TEST_F(NetGameTest, StartUpPlacesTheGameClassesAfterTheTimeSyncClassesAndReadsTheTimers)
{
    const uint16_t first = NetGameClassId(0);
    EXPECT_GT(first, NetTimeSyncFirstClass());
    EXPECT_EQ(NetGameClassId(NET_GAME_CLASS_COUNT - 1), first + NET_GAME_CLASS_COUNT - 1);
    // The class count ends exactly where the game's block ends, so the game's classes are the last
    // ones registered.
    EXPECT_EQ(DDGetClassCount(), first + NET_GAME_CLASS_COUNT);
    // SetUp passed no configuration, which leaves every duration at 0.
    for (int i = 0; i < NET_TIMER_COUNT; ++i) EXPECT_EQ(NetTimerDuration(i), 0.0f) << i;

    // Headless too: a missing key reads as 0; a restarted layer gets the same ids again.
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<CONFIG>
  <ENTRY KEY="NET_TIMER_MAIN_1" TYPE="FLOAT" VALUE="45.5"/>
  <ENTRY KEY="NET_TIMER_TURN" TYPE="INTEGER" VALUE="120"/>
</CONFIG>)";
    QV::CConfigFile config(text.data(), text.size(), "CONFIGS\\NET.XML");
    // The layer is restarted and the registrations are repeated in SetUp's order, which is what
    // makes the ids come out the same.
    DDShutdown();
    ASSERT_EQ(DDInitialise(), 0);
    ASSERT_EQ(qv_Session_RegisterClasses(), 0);
    ASSERT_EQ(DDRegisterMigrationMessages(), 0);
    NetGameStartup startup;
    startup.config = &config;
    ASSERT_EQ(NetGameInitialise(startup), 0);
    EXPECT_EQ(NetGameClassId(0), first);
    EXPECT_STREQ(DDGetClassName(first), "Start Loading Game");
    // Only the first and last durations have a key in the text. The INTEGER entry must arrive as
    // 120.0 just as the FLOAT entry arrives as 45.5, and the four missing keys give 0.
    const float expected[NET_TIMER_COUNT] = {45.5f, 0, 0, 0, 0, 120.0f};
    for (int i = 0; i < NET_TIMER_COUNT; ++i) EXPECT_EQ(NetTimerDuration(i), expected[i]) << i;
    EXPECT_EQ(NetPendingEndState(), 0);
    EXPECT_EQ(NetGetMemberTimeoutMs(), NET_MEMBER_TIMEOUT_MS);
}

// Each timer slot runs its own key's duration: the slots (main phase, interrupt, declare attack,
// query, declare blocker, turn) and the keys as they are read come in different orders.
TEST_F(NetGameTest, EachTimerSlotTakesTheDurationOfItsOwnKey)
{
    // Every key gets a different value, so a slot that picked up another key's duration cannot
    // pass by chance. The interrupt slot, for example, must show 5 and the query slot 4.
    const std::string all = R"(<?xml version="1.0" encoding="UTF-8"?>
<CONFIG>
  <ENTRY KEY="NET_TIMER_MAIN_1" TYPE="FLOAT" VALUE="1"/>
  <ENTRY KEY="NET_TIMER_DECLARE_ATTACK" TYPE="FLOAT" VALUE="2"/>
  <ENTRY KEY="NET_TIMER_DECLARE_BLOCKER" TYPE="FLOAT" VALUE="3"/>
  <ENTRY KEY="NET_TIMER_QUERY" TYPE="FLOAT" VALUE="4"/>
  <ENTRY KEY="NET_TIMER_INTERRUPT" TYPE="FLOAT" VALUE="5"/>
  <ENTRY KEY="NET_TIMER_TURN" TYPE="FLOAT" VALUE="6"/>
</CONFIG>)";
    QV::CConfigFile allConfig(all.data(), all.size(), "CONFIGS\\NET.XML");
    DDShutdown();
    ASSERT_EQ(DDInitialise(), 0);
    ASSERT_EQ(qv_Session_RegisterClasses(), 0);
    ASSERT_EQ(DDRegisterMigrationMessages(), 0);
    NetGameStartup startup;
    startup.config = &allConfig;
    ASSERT_EQ(NetGameInitialise(startup), 0);
    CNetTimers timers;
    timers.CreateAll();
    const struct {
        int slot;
        float seconds;
    } slots[] = {{NET_TIMER_SLOT_MAIN, 1}, {NET_TIMER_SLOT_INTERRUPT, 5}, {NET_TIMER_SLOT_DECLARE_ATTACK, 2}, {NET_TIMER_SLOT_QUERY, 4}, {NET_TIMER_SLOT_DECLARE_BLOCKER, 3}, {NET_TIMER_SLOT_TURN, 6}};
    for (const auto& row : slots) {
        // The mapping is checked in two places: the lookup by slot, and the duration stored in the
        // timer that CreateAll made for that slot.
        EXPECT_EQ(NetTimerSlotDuration(row.slot), row.seconds) << row.slot;
        ASSERT_NE(timers.Get(row.slot), nullptr);
        EXPECT_EQ(timers.Get(row.slot)->duration, row.seconds) << row.slot;
    }
}

// Walks the host through the whole chain: collecting decks, decks known, loading, loaded, playing.
// Two conditions hold it back, the deck hook and the loaded state of the players; the other steps
// follow frame by frame.
TEST_F(NetGameTest, HostPassesFromTheLobbyToPlayingAndTheViewsFollow)
{
    Hosted(1);
    NetSetGameMode(NET_MODE_LOBBY);
    Frames(1, 16);
    EXPECT_EQ(NetView().runLevel, 3);
    EXPECT_TRUE(NetView().host);
    EXPECT_EQ(NetView().mode, NET_MODE_LOBBY);

    NetSetGameMode(NET_MODE_COLLECTING_DECKS);
    Frames(3, 16);
    EXPECT_EQ(NetGetGameMode(), NET_MODE_COLLECTING_DECKS); // waits for every deck
    decksReady = true;
    // One frame makes one step: the first sees the decks and moves to decks known, and the next
    // calls startLoading once and enters loading.
    Frames(1, 16);
    EXPECT_EQ(NetGetGameMode(), NET_MODE_DECKS_KNOWN);
    Frames(1, 16);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(NetGetGameMode(), NET_MODE_LOADING);
    // The member time-out is read after one more frame in the new mode. Loading allows a longer
    // silence than the lobby.
    Frames(1, 16);
    EXPECT_EQ(NetGetMemberTimeoutMs(), NET_LOADING_MEMBER_TIMEOUT_MS);

    // This brings only the local players to netState 5. The mode reaches loaded but stays there
    // until every player in the list is at 5.
    NetMarkLocalPlayersLoaded();
    Frames(2, 16);
    EXPECT_EQ(NetGetGameMode(), NET_MODE_LOADED); // the remote player has not loaded
    EXPECT_EQ(NetLocalPlayerList().front()->netState, 5);
    // Sets the remote player's state by hand, in place of news from its machine.
    for (NetPlayerInfo* p : NetPlayerList()) NetSetNetState(*p, 5);
    Frames(1, 16);
    EXPECT_EQ(NetGetGameMode(), NET_MODE_PLAYING);
    // The view must show the new mode in the very frame that made the change.
    EXPECT_EQ(NetView().mode, NET_MODE_PLAYING);
    EXPECT_EQ(entered, 1);
    Frames(1, 16);
    EXPECT_EQ(NetGetMemberTimeoutMs(), NET_MEMBER_TIMEOUT_MS);
    EXPECT_EQ(NetPendingEndState(), 0);
    // A normal start must reach play without asking the flow for any state, since such requests
    // belong to the end states.
    EXPECT_TRUE(flowRequests.empty());
}

// The retry answer decides the next mode. 132 keeps the session refused for another try, 0 clears
// the mode with this machine still host, and another code such as 77 clears the mode and gives up
// the host role too.
TEST_F(NetGameTest, ASessionRefusedIsRetriedUntilItIsNoLongerRefused)
{
    struct Case {
        int code;
        int32_t mode;
        bool host;
    } cases[] = {{132, NET_MODE_SESSION_REFUSED, true}, {0, NET_MODE_NONE, true}, {77, NET_MODE_NONE, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each case starts from a new layer, because the 77 case loses the host flag and a case
        // after it would otherwise start as a client.
        DDShutdown();
        ASSERT_EQ(DDInitialise(), 0);
        ASSERT_EQ(DDStartConnection(connection), 0);
        JoinWithPeers(0);
        NetSetGameMode(NET_MODE_SESSION_REFUSED);
        retryCode = c.code;
        // The mode step is called directly, so exactly one retry is made and no other frame work
        // takes part.
        NetGameModeStep();
        EXPECT_EQ(NetGetGameMode(), c.mode);
        EXPECT_EQ(DDIsHost(), c.host);
    }
}

// The allowed silence depends on the mode and the role: 20 s in the lobby, 60 s while loading, 5 s
// for a host that is marked, and no watch at all while migrating. A host reports the silent
// member; a client reports its lost host.
TEST_F(NetGameTest, MembersAndTheHostAreWatchedAgainstTheTimeOutOfTheMode)
{
    struct Case {
        const char* what;
        bool client;
        int32_t mode;
        bool markHost;
        int64_t quietMs; // heard nothing for this long
        int timedOut, hostLost;
    } cases[] = {
        {"host, lobby, just under", false, NET_MODE_LOBBY, false, 19950, 0, 0},
        {"host, lobby, over", false, NET_MODE_LOBBY, false, 20100, 1, 0},
        {"host, loading, over 20 s", false, NET_MODE_LOADING, false, 20100, 0, 0},
        {"host, loading, over 60 s", false, NET_MODE_LOADING, false, 60100, 1, 0},
        {"host, migrating", false, NET_MODE_MIGRATING, false, 60100, 0, 0},
        {"client, lobby, just under", true, NET_MODE_LOBBY, false, 19950, 0, 0},
        {"client, lobby, over", true, NET_MODE_LOBBY, false, 20100, 0, 1},
        {"client, host marked, over 5 s", true, NET_MODE_LOBBY, true, 5100, 0, 1},
        {"client, host marked, under 5 s", true, NET_MODE_LOBBY, true, 4900, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DDShutdown();
        ASSERT_EQ(DDInitialise(), 0);
        ASSERT_EQ(DDStartConnection(connection), 0);
        // The old pointers belong to the layer just shut down. Clearing them makes peers[0] this
        // round's member.
        peers.clear();
        JoinWithPeers(1);
        if (c.client) AsClient();
        if (c.markHost) peers[0]->flags |= QV_MEMBER_MARKED;
        NetSetGameMode(c.mode);
        timedOut.clear();
        hostLost = 0;
        // One update before the clock moves lets the game take in the new mode before the silence
        // begins.
        NetGameUpdate();
        // The quiet time is cut into 10 ms frames: 19950 ms becomes 1995 frames. The three extra
        // frames below bring it to 19980 ms, still under 20 s, so the cases just under the limit
        // stay quiet throughout.
        Frames(int(c.quietMs / 10), 10);
        // A member already reported is not reported again.
        Frames(3, 10);
        EXPECT_EQ(int(timedOut.size()), c.timedOut);
        // Member reports are counted exactly, but the host loss is compared only as yes or no, so
        // this check allows the hostLost hook to run more than once.
        EXPECT_EQ(hostLost > 0 ? 1 : 0, c.hostLost);
        // The mode and the game state are put back so that the next case does not inherit a
        // finished watch.
        NetSetGameMode(NET_MODE_NONE);
        NetGameResetState();
    }
}

// Counts heartbeats among the messages actually sent, first with no duel, then during one, and
// last through NetKeepAlive, which is not bound by the one-second limit.
TEST_F(NetGameTest, HeartbeatsGoAtMostOnceASecondAndOnlyWhileADuelExists)
{
    Hosted(0);
    qvDDPlayerRecord* record = nullptr;
    uint8_t identity[36] = {};
    identity[0] = 9;
    qvDDMember* peer = nullptr;
    ASSERT_EQ(DDAddMember(&peer, identity, 0, -1), 0);
    peer->address = NetTestKit::PeerAddress(5);
    ASSERT_EQ(DDCreatePlayer(&record, -1), 0);
    // The remote player is tied to a member that has an address, so that there is somebody to send
    // a heartbeat to.
    record->member = peer;
    NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, record, 0, 1);
    const uint16_t heartbeat = NetGameClassId(NET_MSG_HEARTBEAT);
    // One packet can carry several messages, so each packet is walked message by message. The
    // class is only part of the message word and has to be masked out before it is compared.
    auto count = [&] {
        int n = 0;
        for (const NetTestKit::Sent& s : NetTestKit::Net().sent) {
            NetTestKit::ForEachMessage(s.bytes, [&](const uint8_t*, uint32_t, uint16_t word) {
                n += (word & QV_MSG_CLASS_MASK) == heartbeat;
            });
        }
        return n;
    };
    NetSetGameMode(NET_MODE_LOBBY);
    Frames(30, 100); // no duel yet
    EXPECT_EQ(count(), 0);
    NetView().mainDuel = true;
    NetSetGameMode(NET_MODE_PLAYING);
    NetTestKit::Net().sent.clear();
    // The view is refreshed every frame; the duel flag comes from the duel's owner.
    for (int i = 0; i < 35; ++i) {
        Advance(100);
        qv_Time_FrameUpdate();
        NetView().mainDuel = true;
        NetGameUpdate();
    }
    // 35 frames of 100 ms make 3.5 s. One heartbeat a second gives 3 or 4, depending on where the
    // first one falls.
    EXPECT_GE(count(), 3);
    EXPECT_LE(count(), 4);

    // Long local work keeps the session alive at once, duel or not.
    NetTestKit::Net().sent.clear();
    NetView().mainDuel = false;
    NetKeepAlive();
    NetKeepAlive();
    // Two calls with no time between them give two heartbeats, even with the duel flag clear.
    EXPECT_EQ(count(), 2);
}

// An end state from the network is held as pending. The mode decides whether the flow is also
// asked at once, the first pending state is kept, and a state the flow has already chosen shuts
// out a new one.
TEST_F(NetGameTest, EndStatesFromTheNetworkAreImposedOnceAndOverrideTheFlow)
{
    Hosted(1);
    // Mode 5 with the opponent gone: the flow is asked at once.
    NetClearPlayers();
    NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    NetSetGameMode(NET_MODE_LOADED);
    Frames(2, 16);
    EXPECT_EQ(NetPendingEndState(), NET_END_OPPONENT_LOST);
    // Two frames passed with the opponent gone, yet there is a single request: a state already
    // pending is not requested again.
    EXPECT_EQ(flowRequests, std::vector<int32_t>{NET_END_OPPONENT_LOST});
    // While an end state is pending, the filter replaces an ordinary state such as 3 with it, but
    // lets 7 and 20 through.
    EXPECT_EQ(NetFilterFlowState(3), NET_END_OPPONENT_LOST);
    EXPECT_EQ(NetFilterFlowState(7), 7);
    EXPECT_EQ(NetFilterFlowState(20), 20);

    // Mode 6: only remembered, once, and it stays.
    NetSetPendingEndState(0);
    flowRequests.clear();
    NetSetGameMode(NET_MODE_PLAYING);
    Frames(5, 16);
    EXPECT_EQ(NetPendingEndState(), NET_END_OPPONENT_LOST);
    EXPECT_TRUE(flowRequests.empty());
    // A second cause does not replace the first one: the opponent's loss stays pending.
    NetEndGameFromNetwork(NET_END_LOST_CONTACT);
    EXPECT_EQ(NetPendingEndState(), NET_END_OPPONENT_LOST);

    // A state the flow has already chosen wins.
    NetSetPendingEndState(0);
    chosen = 5;
    NetEndGameFromNetwork(NET_END_LOST_CONTACT);
    EXPECT_EQ(NetPendingEndState(), 0);
}

// Resynchronising goes on for as long as the step hook returns true. The first false makes the
// lost-contact state pending, and the further failing frames add no second request.
TEST_F(NetGameTest, AFailedResynchronisationEndsTheGameOnce)
{
    Hosted(1);
    bool ok = true;
    // The hook refers to the local variable ok, so it may run only while this test body does.
    NetGameHooksTable().resyncStep = [&] { return ok; };
    NetSetGameMode(NET_MODE_RESYNCHRONISING);
    Frames(3, 16);
    EXPECT_EQ(NetPendingEndState(), 0);
    ok = false;
    Frames(3, 16);
    EXPECT_EQ(NetPendingEndState(), NET_END_LOST_CONTACT);
    EXPECT_EQ(flowRequests, std::vector<int32_t>{NET_END_LOST_CONTACT});
    // Leaving the resynchronising mode stops further frames from calling the step hook.
    NetSetGameMode(NET_MODE_NONE);
}

TEST_F(NetGameTest, EachEndStateShowsItsTextAndClearsTheNoticeShown)
{
    NetEndNotices& n = NetGetEndNotices();
    n = NetEndNotices{};
    // Three notices are set at once. Each call gives the text of one and uses it up, so the first
    // three calls give three different texts. The fourth and fifth find no notice left and fall
    // back to the host-quit text.
    n.hostLost = n.connectionFailed = n.createFailed = true;
    const char* hostGone[] = {"CONNECTION_TO_HOST_LOST", "NETWORK_ERROR_JOIN_FAILED", "NETWORK_ERROR_SESSION_FULL",
                              "HOST_QUIT_MESSAGE", "HOST_QUIT_MESSAGE"};
    for (const char* key : hostGone) EXPECT_STREQ(NetEndStateMessage(NET_END_HOST_GONE), key);

    struct Case {
        int32_t state;
        const char* key;
    } cases[] = {{NET_END_SESSION_CLOSED, nullptr},
                 {NET_END_CLIENT_QUIT, "CLIENT_QUIT_MESSAGE"},
                 {NET_END_GRIEFING, "GRIEFING_DISCONNECT_MSG"},
                 {NET_END_LOST_CONTACT, "UI_MULTIPLAYER_LOST_CONTACT"},
                 {NET_END_KICKED, "PLAYER_KICKED_MESSAGE"},
                 {NET_END_OPPONENT_LOST, "UI_GENERIC_CONNECTION_TO_OPPONENT_LOST"},
                 {3, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        if (c.key) {
            EXPECT_STREQ(NetEndStateMessage(c.state), c.key);
        } else {
            EXPECT_EQ(NetEndStateMessage(c.state), nullptr);
        }
    }
    n.cableUnplugged = true;
    EXPECT_STREQ(NetEndStateMessage(NET_END_SESSION_CLOSED), "NETWORK_ERROR_CABLE_UNPLUGGED");
    n = NetEndNotices{};
}

// Leaving the lobby tells its scripts and frees the second and third local players, unless the
// game flow carries them on (state 25); during a migration nothing changes.
TEST_F(NetGameTest, ResettingTheLobbyFreesTheExtraLocalPlayersAndTellsTheScripts)
{
    struct Numbers final : INetPlayerData {
        std::array<int32_t, 8> n = {};
        bool HasProfile(int32_t) const override { return true; }
        std::wstring ProfileName(int32_t) const override { return L"P"; }
        bool IsGuest(int32_t) const override { return false; }
        uint32_t OptionFlagsA(int32_t) const override { return 0; }
        bool CombatAnimationDisplayed() const override { return false; }
        bool AvatarEntryOpen(int32_t) const override { return false; }
        int OwnedDeckCount(int32_t) const override { return 0; }
        std::array<uint32_t, 4> PackMask() const override { return {}; }
        int32_t LocalPlayerNumber(int32_t slot) const override { return n[size_t(slot)]; }
        void SetLocalPlayerNumber(int32_t slot, int32_t number) override { n[size_t(slot)] = number; }
    } data;
    NetSetPlayerData(&data);
    // The index is the slot and the value is the local player number, -1 for none. Slots 2 and 3
    // hold numbers 2 and 1, out of order, so the freeing must go by number; player 0 keeps its
    // slot.
    const std::array<int32_t, 8> start = {0, -1, 2, 1, -1, -1, -1, -1};
    const std::array<int32_t, 8> freed = {0, -1, -1, -1, -1, -1, -1, -1};
    struct Case {
        int32_t chosen, mode;
        std::array<int32_t, 8> after;
        int32_t receivedSlotTypes, previously;
    } cases[] = {
        {0, NET_MODE_LOBBY, freed, 0, 1},
        {25, NET_MODE_LOBBY, start, 0, 1},
        {0, NET_MODE_MIGRATING, start, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen * 100 + c.mode);
        data.n = start;
        chosen = c.chosen;
        // 7 is a marker: it survives only if the reset leaves the properties alone, as it must
        // during a migration.
        NetUserProperties()["received_slot_types"] = 7;
        NetUserProperties()["previously_in_multiplayer_session"] = 7;
        NetSetGameMode(c.mode);
        NetResultState().gamePeriodRunning = NetResultState().resultsAssigned = true;
        // The returned flag is the same in all three cases, even when the migration keeps
        // everything else unchanged.
        EXPECT_EQ(NetLobbyResetFlags(), int(NET_SESSION_LEFT_PROPERLY));
        EXPECT_EQ(data.n, c.after);
        const bool kept = c.mode == NET_MODE_MIGRATING;
        EXPECT_EQ(NetResultState().gamePeriodRunning, kept) << "the game period ends with the lobby";
        EXPECT_EQ(NetResultState().resultsAssigned, kept);
        EXPECT_EQ(NetUserProperties()["received_slot_types"], c.receivedSlotTypes);
        EXPECT_EQ(NetUserProperties()["previously_in_multiplayer_session"], c.previously);
    }
    // Resetting the network game frees them as well.
    data.n = start;
    chosen = 0;
    NetGameResetState();
    EXPECT_EQ(data.n, freed);
    // The data object lives in this function, so its pointer is withdrawn before the function
    // ends.
    NetSetPlayerData(nullptr);
    NetUserProperties().clear();
}

// The camera switch reaches every session player of this machine as its camera-off byte, never
// another machine's, and stays for the next switch.
TEST_F(NetGameTest, TheCameraSwitchMarksThisMachinesSessionPlayers)
{
    JoinWithPeers(1);
    qvDDPlayerRecord* mine[2] = {};
    qvDDPlayerRecord* theirs = nullptr;
    for (qvDDPlayerRecord*& r : mine) {
        ASSERT_EQ(DDCreatePlayer(&r, -1), 0);
        // The member of a record decides whose player it is: these two belong to this machine, the
        // one below to the peer.
        r->member = local;
    }
    ASSERT_EQ(DDCreatePlayer(&theirs, -1), 0);
    theirs->member = peers[0];
    // Off, on and off again shows that the switch both sets and clears the byte. The byte is the
    // inverse of the switch: enabled gives 0, disabled gives 1.
    for (const bool on : {false, true, false}) {
        NetVoiceSetCameraEnabled(on);
        EXPECT_EQ(NetVoiceCameraEnabled(), on);
        for (const qvDDPlayerRecord* r : mine) EXPECT_EQ(r->cameraOff, on ? 0 : 1);
        EXPECT_EQ(theirs->cameraOff, 0) << "another machine's player";
    }
    // The setting outlasts the test, so it is switched back on for the tests that follow.
    NetVoiceSetCameraEnabled(true);
}

TEST_F(NetGameTest, LeavingFlushesForAtMostThreeSecondsAndResetsTheGame)
{
    Hosted(1);
    NetSetGameMode(NET_MODE_LOBBY);
    const int64_t start = clock.ms;
    // Nothing else moves the scripted clock between the two readings, so their difference is the
    // time spent inside this call. The margin of 10 ms leaves room for a last waiting step.
    NetLeaveGame(false);
    EXPECT_GE(clock.ms - start, int64_t(NET_LEAVE_FLUSH_MS));
    EXPECT_LE(clock.ms - start, int64_t(NET_LEAVE_FLUSH_MS) + 10);
    EXPECT_EQ(NetGetGameMode(), NET_MODE_NONE);
    EXPECT_TRUE(NetPlayerList().empty());

    // A leave requested during a frame happens at the end of that frame; never in mode 7.
    NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    NetSetGameMode(NET_MODE_MIGRATING);
    // During a migration the call returns with the mode and the players untouched.
    NetLeaveGame(true);
    EXPECT_EQ(NetGetGameMode(), NET_MODE_MIGRATING);
    EXPECT_FALSE(NetPlayerList().empty());
    NetSetGameMode(NET_MODE_LOBBY);
    // The request alone does not leave; the update that follows carries it out.
    NetRequestLeave();
    NetGameUpdate();
    EXPECT_EQ(NetGetGameMode(), NET_MODE_NONE);
    EXPECT_TRUE(NetPlayerList().empty());
}

// With no hook in the table the game looks at the lobby slots itself. Each occupied slot needs an
// occupant whose deck information has arrived; empty slots do not count.
TEST_F(NetGameTest, WithoutAnOverrideTheHostWaitsForEveryOccupiedSlotsDeck)
{
    Hosted(1);
    NetGameHooksTable().allSlotDeckInfoReceived = nullptr;
    NetResetAllSlots();
    auto& slots = LobbySlots();
    const auto& players = NetPlayerList(); // newest first: the remote one, then ours
    slots[0].occupied = true;
    slots[0].occupant = players[1];
    slots[1].occupied = true;
    slots[1].occupant = players[0];
    slots[2].occupied = true; // occupied but not yet bound: not known
    NetSetGameMode(NET_MODE_COLLECTING_DECKS);
    // Both players' decks are known here, so only slot 2, occupied but without an occupant, holds
    // the host back.
    players[0]->state->deckInfoReceived = players[1]->state->deckInfoReceived = 1;
    Frames(2, 16);
    EXPECT_EQ(NetGetGameMode(), NET_MODE_COLLECTING_DECKS);
    slots[2].occupied = false;
    // Now every occupied slot has its occupant, but one deck is missing again, which must be
    // enough to keep waiting.
    players[0]->state->deckInfoReceived = 0;
    Frames(2, 16);
    EXPECT_EQ(NetGetGameMode(), NET_MODE_COLLECTING_DECKS);
    players[0]->state->deckInfoReceived = 1;
    Frames(1, 16);
    EXPECT_EQ(NetGetGameMode(), NET_MODE_DECKS_KNOWN);
    // The slots still point at the player records, so they are emptied before TearDown clears the
    // players.
    NetResetAllSlots();
}

} // namespace

namespace {

// The network game's own answers to silence, without the program's hooks.
TEST_F(NetGameTest, ASilentMemberIsDroppedWithItsPlayersAndASilentHostEndsTheGame)
{
    // The recording hooks are replaced by the network game's own handlers, so this test sees their
    // effects and not just the calls.
    NetGameHooksTable().memberTimedOut = NetOnMemberTimedOut;
    NetGameHooksTable().hostLost = NetOnHostLost;
    JoinWithPeers(1);
    NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    qvDDPlayerRecord* record = nullptr;
    ASSERT_EQ(DDCreatePlayer(&record, -1), 0);
    // Tying the record to the peer lets the test follow the whole drop: the member goes, and with
    // it the session's player record and the entry in the player list.
    record->member = peers[0];
    const int recordId = record->id;
    NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, record, 0, 1);
    ASSERT_EQ(NetPlayerList().size(), 2u);
    NetSetGameMode(NET_MODE_LOBBY);
    // The id is saved now, because the member behind the pointer will be gone after the time-out.
    const int memberId = peers[0]->id;
    Frames(2010, 10); // 20.1 s without a word
    qvDDPlayerRecord* gone = nullptr;
    // A result other than 0 means that the record was not found.
    EXPECT_NE(DDFindPlayer(&gone, recordId), 0);
    EXPECT_EQ(NetPlayerList().size(), 1u);
    EXPECT_EQ(DDFindMember(memberId), nullptr);
    EXPECT_EQ(NetPendingEndState(), 0); // the host plays on
    NetSetGameMode(NET_MODE_NONE);
    NetGameResetState();

    struct Case {
        const char* what;
        int32_t mode;
        int32_t pending;
        std::vector<int32_t> requests;
    } cases[] = {
        {"in the lobby", NET_MODE_LOBBY, NET_END_HOST_GONE, {NET_END_HOST_GONE}},
        {"in the duel: remembered for the duel's end", NET_MODE_PLAYING, NET_END_HOST_GONE, {}},
        {"during a migration", NET_MODE_MIGRATING, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetSetPendingEndState(0);
        NetGetEndNotices() = NetEndNotices{};
        flowRequests.clear();
        NetSetGameMode(c.mode);
        // The handler is called directly, so no silence has to pass. In the lobby it asks the flow
        // at once, in the duel it only remembers the end state, and during a migration it sets
        // neither the state nor the notice.
        NetOnHostLost();
        NetOnHostLost(); // once
        EXPECT_EQ(NetPendingEndState(), c.pending);
        EXPECT_EQ(flowRequests, c.requests);
        EXPECT_EQ(NetGetEndNotices().hostLost, c.pending != 0);
    }
    NetSetPendingEndState(0);
    NetSetGameMode(NET_MODE_NONE);
}

} // namespace
