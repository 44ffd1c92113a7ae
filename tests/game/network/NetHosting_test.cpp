// Hosting, searching and joining on a scripted clock against a provider whose answers each case
// scripts, and the participants the session's players become.
#include "engine/net/NetTestKit.h"

#include "engine/net/HostMigration.h"
#include "engine/net/SessionLayer.h"
#include "engine/net/TimeSync.h"
#include "engine/storefront/SteamLobby.h"
#include "engine/storefront/SteamUtility.h"
#include "engine/storefront/StorefrontDouble.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetGame.h"
#include "game/network/NetGates.h"
#include "game/network/NetHosting.h"
#include "game/network/NetJoinById.h"
#include "game/network/NetLobbyData.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetMessages.h"
#include "game/network/NetPlayers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <list>

namespace {

using namespace NET;

// What the scripted provider answers, call by call (the last answer repeats).
struct Script {
    std::deque<int> create, join, search;
    std::list<qvDDSessionDesc> found;
    qvDDSessionDesc created;
    int creates = 0, joins = 0;
    std::vector<qvNetworkPlayerDesc> destroyed; // what the provider was asked to take out
};
Script& S()
{
    static Script s;
    return s;
}
int Next(std::deque<int>& answers)
{
    const int v = answers.empty() ? 0 : answers.front();
    if (answers.size() > 1) answers.pop_front();
    return v;
}

class FixtureData final : public INetPlayerData {
public:
    bool sealedDeck = false;
    bool HasProfile(int32_t i) const override { return i == 0; }
    std::wstring ProfileName(int32_t) const override { return L"Maren"; }
    bool IsGuest(int32_t) const override { return false; }
    uint32_t OptionFlagsA(int32_t) const override { return 0; }
    bool CombatAnimationDisplayed() const override { return false; }
    bool AvatarEntryOpen(int32_t) const override { return false; }
    int OwnedDeckCount(int32_t) const override { return 2; }
    std::array<uint32_t, 4> PackMask() const override { return {1, 0, 0, 0}; }
    bool HasValidSealedDeck(int32_t) const override { return sealedDeck; }
    int32_t Rating(int32_t, int32_t) const override { return 1500; }
};

class Hosting : public NetTestKit::LayerTest {
protected:
    qvNALProvider provider;
    FixtureData data;
    int metricsTerminated = 0;

    void SetUp() override
    {
        LayerTest::SetUp();
        S() = Script{};
        provider = NetTestKit::FakeProvider();
        provider.CreateSession = [](qvDDSessionDesc& d) {
            ++S().creates;
            S().created = d;
            const int code = Next(S().create);
            // A created session holds this machine as its first member.
            if (code == 0 && !DDGetLocalMember()) {
                uint8_t identity[36] = {0xAA};
                qvDDMember* self = nullptr;
                DDAddMember(&self, identity, QV_MEMBER_LOCAL, -1);
                DDSetHostMember(self);
            }
            return code;
        };
        provider.JoinSession = [](qvDDSessionDesc&) {
            ++S().joins;
            return Next(S().join);
        };
        provider.EnumSessions = [](void** head, int, int) {
            const int code = Next(S().search);
            if (code == 0 && head) *head = &S().found;
            return code;
        };
        provider.CreatePlayer = [](void* description, int*) {
            const auto* d = static_cast<const qvNetworkPlayerDesc*>(description);
            qvDDPlayerRecord* record = nullptr;
            if (DDCreatePlayer(&record, -1) != 0) return 1;
            record->member = DDGetLocalMember();
            record->requesterWord = d->requesterWord;
            record->gameWord = d->gameWord;
            return DDPostPlayerEvent(QV_EVT_PLAYER_CREATED, *record);
        };
        // The host's removal, as the session layer does it: the player's departure here.
        provider.DestroyPlayer = [](void* description) {
            const auto* d = static_cast<const qvNetworkPlayerDesc*>(description);
            S().destroyed.push_back(*d);
            qvDDPlayerRecord* record = nullptr;
            if (DDFindPlayer(&record, d->handle) != 0) return 0;
            return DDPostPlayerEvent(QV_EVT_PLAYER_DESTROYED, *record);
        };
        DDShutdown();
        ASSERT_EQ(DDInitialise(), 0);
        ASSERT_EQ(qv_Session_RegisterClasses(), 0);
        ASSERT_EQ(DDRegisterMigrationMessages(), 0);
        NetGameStartup startup;
        ASSERT_EQ(NetGameInitialise(startup), 0);
        connection.provider = &provider;
        ASSERT_EQ(DDStartConnection(connection), 0);
        NetSetConnectionStarted(true);
        NetSetPlayerData(&data);
        NetGameType = 2;
        NetMatchType = 0;
        NetSeedRandom(1);
    }
    void TearDown() override
    {
        NetSetMetrics(nullptr);
        NetWaitHooksTable() = NetWaitHooks{};
        NetClearPlayers();
        NetResetAllSlots();
        NetSessionList().clear();
        NetLastJoinIndex() = 0;
        NetSetPlayerData(nullptr);
        NetSetGameMode(NET_MODE_NONE);
        NetGameType = 0;
        LayerTest::TearDown();
    }
    // The layer's events travel as messages to this machine: a flush, then a service pass.
    static void Pass()
    {
        DDFlush(0x7F);
        DDService();
    }
    void BackToRunLevel2()
    {
        if (DDGetRunLevel() == 3) DDLeaveSession();
        // A leave stopped the connection: it is started again.
        if (DDGetRunLevel() == 1) {
            ASSERT_EQ(DDStartConnection(connection), 0);
        }
        NetSetGameMode(NET_MODE_NONE);
        NetClearPlayers();
        NetSetConnectionStarted(true);
    }
    NetSessionEntry Entry(bool incompatible, int32_t gameType = 2)
    {
        NetSessionEntry e;
        e.incompatible = incompatible;
        e.gameType = gameType;
        e.session.playerLimit = e.session.memberLimit = 2;
        return e;
    }
};

TEST_F(Hosting, TheStartingTeamAndTheSeedComeFromTheLayersGenerator)
{
    NetSeedRandom(1);
    EXPECT_EQ(NetRandom15(), 41u);
    EXPECT_EQ(NetRandom15(), 18467u);
    EXPECT_EQ(NetRandom15(), 6334u);
    NetSeedRandom(1);
    bool failed = true;
    EXPECT_EQ(NetCreateSession(failed), NET_SERVER_CREATED);
    EXPECT_EQ(NetMatch().startingTeam, 0); // the top bit of 41
    EXPECT_EQ(NetMatch().seed, 18467u);
    // The session is named for the player, never the machine, and describes the game.
    EXPECT_STREQ(S().created.name, "Player");
    EXPECT_EQ(S().created.gameType, "FFA_PLAYER_2P");
    EXPECT_EQ(S().created.gameVariant, "MATCH_TYPE_PLAYER");
    EXPECT_EQ(S().created.playerLimit, 2);
}

TEST_F(Hosting, CreatingASessionAnswersByTheServicesCode)
{
    struct Case {
        int service;
        int result;
        bool failed;
        int32_t mode;
    } cases[] = {
        {0, NET_SERVER_CREATED, false, NET_MODE_NONE},
        {QV_NAL_PENDING_CREATE, NET_SERVER_CREATE_PENDING, false, NET_MODE_SESSION_REFUSED},
        {QV_NAL_ERR_GENERIC, NET_ERROR_SERVER_FAILED, true, NET_MODE_NONE},
        {QV_DD_ERR_FULL, NET_ERROR_SERVER_FAILED, true, NET_MODE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        BackToRunLevel2();
        S().create = {c.service};
        bool failed = false;
        EXPECT_EQ(NetCreateSession(failed), c.result);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(NetGetGameMode(), c.mode);
    }
    // While the service refuses, nothing more is created.
    NetSetGameMode(NET_MODE_SESSION_REFUSED);
    bool failed = true;
    S().creates = 0;
    EXPECT_EQ(NetCreateSession(failed), NET_ERROR_SERVER_FAILED);
    EXPECT_FALSE(failed);
    EXPECT_EQ(S().creates, 0);
}

TEST_F(Hosting, APendingCreationIsRetriedForAtMostTwentySeconds)
{
    struct Case {
        const char* what;
        std::deque<int> answers;
        int result;
        bool inLobby;
    } cases[] = {
        {"created after three retries", {132, 132, 132, 0}, NET_SERVER_CREATED, true},
        {"never created", {132}, NET_ERROR_SERVER_FAILED, false},
        {"refused while pending", {132, 132, QV_NAL_ERR_GENERIC}, NET_ERROR_SERVER_FAILED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BackToRunLevel2();
        NetResetAllSlots();
        S().create = c.answers;
        const int64_t start = clock.ms;
        EXPECT_EQ(NetHostGame(), c.result);
        const int64_t took = clock.ms - start;
        if (!c.inLobby) {
            // The leave after a failed creation stops the connection this machine started.
            EXPECT_EQ(NetGetGameMode(), NET_MODE_NONE);
            EXPECT_EQ(DDGetRunLevel(), 1);
            if (c.answers.size() == 1) {
                EXPECT_GE(took, int64_t(NET_CREATE_WAIT_MS));
                EXPECT_LT(took, int64_t(NET_CREATE_WAIT_MS) + 100);
            }
            continue;
        }
        // The lobby: this machine's participant in slot 0 (public, full), slot 1 open to a joiner.
        EXPECT_EQ(NetGetGameMode(), NET_MODE_LOBBY);
        EXPECT_TRUE(DDIsHost());
        const auto& slots = LobbySlots();
        EXPECT_EQ(slots[0].type, SLOT_PUBLIC_FULL);
        ASSERT_NE(slots[0].occupant, nullptr);
        EXPECT_EQ(slots[0].occupant->name, L"Maren");
        EXPECT_EQ(slots[0].occupant->rating, 1500);
        EXPECT_EQ(slots[1].type, SLOT_PUBLIC_WAITING);
        EXPECT_EQ(slots[2].type, SLOT_CLOSED);
        // Its session player came back through the layer and is bound to it.
        Pass();
        EXPECT_NE(slots[0].occupant->ddPlayer, nullptr);
    }
}

class SlowMetrics final : public INetMetrics {
public:
    int terminated = 0, updates = 0;
    bool IsBusy() override { return terminated == 0; }
    void Update() override { ++updates; }
    void Terminate() override { ++terminated; }
};

TEST_F(Hosting, HostingWaitsAtMostFiveSecondsForTheMetricsQueue)
{
    SlowMetrics metrics;
    NetSetMetrics(&metrics);
    const int64_t start = clock.ms;
    EXPECT_EQ(NetHostGame(), NET_SERVER_CREATED);
    EXPECT_EQ(metrics.terminated, 1);
    EXPECT_GE(clock.ms - start, int64_t(NET_METRICS_WAIT_MS));
    EXPECT_LT(clock.ms - start, int64_t(NET_METRICS_WAIT_MS) + 100);
    EXPECT_GT(metrics.updates, 0);
}

TEST_F(Hosting, ASearchWaitsFiveSecondsAndKeepsSixteenResults)
{
    S().search = {QV_NAL_PENDING_SEARCH};
    int64_t start = clock.ms;
    EXPECT_EQ(NetFindGames(SEARCH_FOR_QUICK_MATCH), NET_ERROR_NO_SESSION_AVAILABLE);
    EXPECT_GE(clock.ms - start, int64_t(NET_SEARCH_WAIT_MS));
    EXPECT_LT(clock.ms - start, int64_t(NET_SEARCH_WAIT_MS) + 100);
    // Listed lobbies without the pack words are marked, not dropped; at most 16 are kept.
    S().search = {QV_NAL_PENDING_SEARCH, QV_NAL_PENDING_SEARCH, 0};
    for (int i = 0; i < 17; ++i) {
        qvDDSessionDesc d;
        d.lobbyId = 1000 + uint64_t(i);
        S().found.push_back(d);
    }
    start = clock.ms;
    EXPECT_EQ(NetFindGames(SEARCH_FOR_QUICK_MATCH), NET_SESSION_AVAILABLE);
    EXPECT_LT(clock.ms - start, 100);
    ASSERT_EQ(NetSessionList().size(), 16u);
    EXPECT_TRUE(NetSessionList()[0].incompatible);
    EXPECT_FALSE(NetIsSessionCompatible(1));
    EXPECT_EQ(ServerList().count, 16u);
}

TEST_F(Hosting, QuickJoinSkipsWhatCannotBeJoinedAndRemembersWhereItStopped)
{
    // Entries 1 and 2 incompatible, 3 joinable, 4 sealed, 5 joinable.
    NetSessionList() = {Entry(true), Entry(true), Entry(false), Entry(false, 10), Entry(false)};
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t entry;
        int result;
        int32_t lastJoin;
        int joinedEntry; // 0: no join attempted
    } cases[] = {
        {"entry 0", 0, 0, NET_ERROR_CONNECTION_FAILED, 0, 0},
        {"beyond the list", 0, 6, NET_ERROR_CONNECTION_FAILED, 0, 0},
        {"an incompatible entry", 0, 1, NET_ERROR_CONTENT_MISSING, 0, 0},
        // The host never answers: the 5 s wait for it gives 15.
        {"quick join from the start", NET_QUICK_JOIN, 1, NET_ERROR_CONNECTING_TO_HOST, 3, 3},
        {"quick join past a sealed lobby", NET_QUICK_JOIN, 2, NET_ERROR_CONNECTING_TO_HOST, 5, 5},
        {"quick join past the end", NET_QUICK_JOIN, 2, NET_ERROR_CONNECTION_FAILED, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BackToRunLevel2();
        S().joins = 0;
        NetGetEndNotices() = NetEndNotices{};
        const int64_t start = clock.ms;
        EXPECT_EQ(NetJoinGame(c.flags, c.entry), c.result);
        EXPECT_EQ(NetLastJoinIndex(), c.lastJoin);
        EXPECT_EQ(S().joins, c.joinedEntry ? 1 : 0);
        if (!c.joinedEntry) continue;
        EXPECT_TRUE(NetSessionList()[size_t(c.joinedEntry - 1)].joining);
        EXPECT_TRUE(NetGetEndNotices().connectionFailed);
        EXPECT_GE(clock.ms - start, int64_t(NET_HOST_ANSWER_WAIT_MS));
        EXPECT_LT(clock.ms - start, int64_t(NET_HOST_ANSWER_WAIT_MS) + 100);
    }
    // Every remaining entry skipped: 5, and the index stays where the search began.
    NetSessionList() = {Entry(true), Entry(true)};
    BackToRunLevel2();
    EXPECT_EQ(NetJoinGame(NET_QUICK_JOIN, 1), NET_ERROR_NO_SESSION_AVAILABLE);
    EXPECT_EQ(NetLastJoinIndex(), 1);
}

TEST_F(Hosting, TheJoinStepWaitsThirtySecondsAndReportsAFullSession)
{
    NetSessionList() = {Entry(false)};
    struct Case {
        const char* what;
        std::deque<int> answers;
        int result;
        int64_t atLeast;
    } cases[] = {
        {"full", {QV_DD_ERR_FULL}, NET_ERROR_SESSION_FULL, 0},
        {"never admitted", {QV_NAL_PENDING_JOIN}, NET_ERROR_JOIN_FAILED, NET_JOIN_WAIT_MS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BackToRunLevel2();
        S().join = c.answers;
        const int64_t start = clock.ms;
        EXPECT_EQ(NetJoinGame(0, 1), c.result);
        EXPECT_GE(clock.ms - start, c.atLeast);
        EXPECT_LT(clock.ms - start, c.atLeast + 100);
        EXPECT_EQ(DDGetRunLevel(), 2);
    }
}

TEST_F(Hosting, TheSessionsPlayersBecomeParticipantsAndTheHostSeatsThem)
{
    S().create = {0};
    ASSERT_EQ(NetHostGame(), NET_SERVER_CREATED);
    Pass();
    uint8_t identity[36] = {1};
    qvDDMember* peer = nullptr;
    ASSERT_EQ(DDAddMember(&peer, identity, 0, -1), 0);
    peer->address = NetTestKit::PeerAddress(0);
    struct Case {
        const wchar_t* name;
        uint32_t gameWord;
        uint32_t kind;
        int32_t slot;
    } cases[] = {
        {L"Ilse", 0, NET_REMOTE_HUMAN, 1},
        {L"Warden", 1, NET_REMOTE_AI, -1}, // no open slot is left for it
    };
    std::vector<qvDDPlayerRecord*> records;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        qvDDPlayerRecord* record = nullptr;
        ASSERT_EQ(DDCreatePlayer(&record, -1), 0);
        record->member = peer;
        record->name = c.name;
        record->gameWord = c.gameWord;
        records.push_back(record);
        NetTestKit::Net().sent.clear();
        ASSERT_EQ(DDPostPlayerEvent(QV_EVT_PLAYER_CREATED, *record), 0);
        Pass();
        NetPlayerInfo* p = NetPlayerList().front();
        ASSERT_EQ(p->ddPlayer, record);
        EXPECT_EQ(p->kind, c.kind);
        EXPECT_EQ(p->name, c.name);
        EXPECT_EQ(p->lobbySlot, c.slot);
        if (c.slot >= 0) {
            EXPECT_EQ(LobbySlots()[size_t(c.slot)].type, SLOT_PUBLIC_FULL);
            EXPECT_EQ(LobbySlots()[size_t(c.slot)].occupant, p);
        }
        // The peer hears of the seats at once.
        DDFlush(0x7F);
        EXPECT_FALSE(NetTestKit::Net().sent.empty());
    }
    // A player that goes frees its seat for the next joiner.
    ASSERT_EQ(DDPostPlayerEvent(QV_EVT_PLAYER_DESTROYED, *records[0]), 0);
    Pass();
    EXPECT_EQ(NetPlayerList().size(), 2u);
    EXPECT_EQ(LobbySlots()[1].occupant, nullptr);
    EXPECT_FALSE(LobbySlots()[1].occupied);
    EXPECT_EQ(LobbySlots()[1].type, SLOT_PUBLIC_WAITING);
}

} // namespace

namespace {

TEST_F(Hosting, TheActionListAndTheAnswerBackupAreMadeHeadlessToo)
{
    // The fixture started the network game headless: both exist and are empty.
    EXPECT_EQ(NetActionList().Size(), 0u);
    EXPECT_TRUE(NetAnswerBackup().answers.empty());
    for (uint32_t stamp : {30u, 10u, 20u, 10u}) {
        NetQueuedAction a;
        a.stamp = stamp;
        a.classIndex = int(stamp);
        NetActionList().Add(a);
    }
    std::vector<uint32_t> order;
    for (const NetQueuedAction& a : NetActionList().Actions()) order.push_back(a.stamp);
    EXPECT_EQ(order, (std::vector<uint32_t>{10, 10, 20, 30}));
    NetGameUpdate();
    EXPECT_EQ(NetView().queuedActions, 4u);
    NetActionList().RemoveFront(3);
    EXPECT_EQ(NetActionList().Size(), 1u);
    NetAnswerBackup().answers.push_back({1, 2, 3});
    // A new start-up begins with both empty.
    ASSERT_EQ(NetGameInitialise(NetGameStartup{}), 0);
    EXPECT_EQ(NetActionList().Size(), 0u);
    EXPECT_TRUE(NetAnswerBackup().answers.empty());
}

} // namespace

namespace {

TEST_F(Hosting, AQuitRequestEndsAWaitAndEveryPassDrawsTheWaitingScreen)
{
    // Each blocking loop draws the waiting screen with its own message until the quit is seen.
    struct Case {
        const char* message;
        std::function<void()> arrange;
        std::function<int()> run;
        int result;
    } cases[] = {
        {"CREATE_SESSION_MESSAGE", [] { S().create = {QV_NAL_PENDING_CREATE}; }, [] { return NetHostGame(); }, NET_ERROR_SERVER_FAILED},
        {"SEARCHING_SESSION_MESSAGE", [] { S().search = {QV_NAL_PENDING_SEARCH}; }, [] { return NetFindGames(SEARCH_FOR_QUICK_MATCH); },
         NET_ERROR_NO_SESSION_AVAILABLE},
        {"JOINING_SESSION_MESSAGE",
         [this] {
             NetSessionList() = {Entry(false)};
             S().join = {QV_NAL_PENDING_JOIN};
         },
         [] { return NetJoinGame(0, 1); }, NET_ERROR_JOIN_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> frames;
        bool quit = false;
        NetWaitHooksTable().waitingFrame = [&](const char* key) {
            frames.push_back(key);
            quit = frames.size() >= 3;
        };
        NetWaitHooksTable().quitRequested = [&] { return quit; };
        BackToRunLevel2(); // a failed hosting stops the connection
        c.arrange();
        const int64_t start = clock.ms;
        EXPECT_EQ(c.run(), c.result);
        EXPECT_LT(clock.ms - start, 100);
        EXPECT_EQ(frames, (std::vector<std::string>(3, c.message)));
        NetWaitHooksTable().waitingFrame = nullptr;
        NetWaitHooksTable().quitRequested = nullptr;
    }
}

// A quit asked at any point of a join ends its wait and leaves nothing joined: no session, no
// lobby mode, no participant of this machine, and no connection-failed notice (the host did not
// fail), whether the join was waiting for the metrics, for its admission (even one its next
// answer would give) or for the host's first word.
TEST_F(Hosting, AQuitAskedWhileJoiningEndsTheWaitAndJoinsNothing)
{
    struct Case {
        const char* what;
        std::deque<int> answers;
        bool busyMetrics;
        int joinsAsked;
    } cases[] = {
        {"emptying the metrics", {0}, true, 0},
        {"admission pending, the next answer admits", {QV_NAL_PENDING_JOIN, 0}, false, 1},
        {"admitted, the host not heard yet", {0}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BackToRunLevel2();
        NetSessionList() = {Entry(false)};
        S().join = c.answers;
        S().joins = 0;
        NetGetEndNotices() = NetEndNotices{};
        SlowMetrics metrics;
        NetSetMetrics(c.busyMetrics ? &metrics : nullptr);
        int frames = 0;
        bool quit = false;
        NetWaitHooksTable().waitingFrame = [&](const char*) { quit = ++frames >= 1; };
        NetWaitHooksTable().quitRequested = [&] { return quit; };
        const int64_t start = clock.ms;
        EXPECT_EQ(NetJoinGame(0, 1), NET_ERROR_JOIN_FAILED);
        EXPECT_LT(clock.ms - start, 100) << "the wait ended at the quit";
        EXPECT_EQ(frames, 1);
        EXPECT_EQ(S().joins, c.joinsAsked);
        EXPECT_LT(DDGetRunLevel(), 3) << "no session joined";
        EXPECT_EQ(NetGetGameMode(), NET_MODE_NONE);
        EXPECT_TRUE(NetLocalPlayerList().empty());
        EXPECT_FALSE(NetLobbyEntered());
        EXPECT_FALSE(NetGetEndNotices().connectionFailed);
        NetWaitHooksTable() = NetWaitHooks{};
        NetSetMetrics(nullptr);
    }
}

} // namespace

namespace {

TEST_F(Hosting, AKickTakesOutThePeersPlayerAndItsSeatTakesTheKicksType)
{
    S().create = {0};
    ASSERT_EQ(NetHostGame(), NET_SERVER_CREATED);
    Pass();
    uint8_t identity[36] = {1};
    qvDDMember* peer = nullptr;
    ASSERT_EQ(DDAddMember(&peer, identity, 0, -1), 0);
    peer->address = NetTestKit::PeerAddress(0);
    qvDDPlayerRecord* record = nullptr;
    ASSERT_EQ(DDCreatePlayer(&record, -1), 0);
    record->member = peer;
    record->name = L"Ilse";
    ASSERT_EQ(DDPostPlayerEvent(QV_EVT_PLAYER_CREATED, *record), 0);
    Pass();
    LobbySlot& seat = LobbySlots()[1];
    ASSERT_NE(seat.occupant, nullptr);
    // Nothing to kick yet.
    EXPECT_FALSE(NetKickSelectedMember());
    EXPECT_TRUE(S().destroyed.empty());
    // The host closes the full seat: the kick waits for the occupant to go.
    EXPECT_TRUE(SlotSwitchToClosed(seat));
    EXPECT_TRUE(seat.kickPending);
    ASSERT_EQ(NetSlots().kickTarget, seat.occupant);
    const uint8_t id = record->id;
    EXPECT_TRUE(NetKickSelectedMember());
    ASSERT_EQ(S().destroyed.size(), 1u);
    EXPECT_EQ(S().destroyed[0].handle, id);
    EXPECT_TRUE(S().destroyed[0].flags & QV_NETPLAYER_FLAGGED);
    EXPECT_TRUE(record->flags & NET_PLAYER_DROPPED);
    Pass();
    EXPECT_EQ(seat.occupant, nullptr);
    EXPECT_FALSE(seat.kickPending);
    EXPECT_EQ(seat.type, SLOT_CLOSED); // not opened again for the next joiner
    EXPECT_EQ(NetSlots().kickTarget, nullptr);
    EXPECT_FALSE(NetKickSelectedMember());
}

TEST_F(Hosting, AClientsOwnPlayerTakenWithTheDroppedMarkEndsItsGameAsKicked)
{
    NetSetGameMode(NET_MODE_LOBBY);
    struct Case {
        const char* what;
        bool local, dropped;
        int32_t endState;
    } cases[] = {
        {"kicked", true, true, NET_END_KICKED},
        {"left on its own", true, false, 0},
        {"a peer's player kicked", false, true, 0},
    };
    uint8_t identity[36] = {2};
    qvDDMember* host = nullptr;
    ASSERT_EQ(DDAddMember(&host, identity, 0, -1), 0);
    host->address = NetTestKit::PeerAddress(0);
    DDClearHostFlag();
    DDSetHostMember(host);
    if (!DDGetLocalMember()) {
        uint8_t self[36] = {0xAB};
        qvDDMember* me = nullptr;
        ASSERT_EQ(DDAddMember(&me, self, QV_MEMBER_LOCAL, -1), 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetSetPendingEndState(0);
        qvDDPlayerRecord* record = nullptr;
        ASSERT_EQ(DDCreatePlayer(&record, -1), 0);
        record->member = c.local ? DDGetLocalMember() : host;
        NetPlayerInfo* p = NetPlayerInfo::Init(c.local ? 0 : NET_REMOTE_INDEX, c.local ? NET_LOCAL_HUMAN : NET_REMOTE_HUMAN, record, 0, 0);
        ASSERT_NE(p, nullptr);
        if (c.dropped) record->flags |= NET_PLAYER_DROPPED;
        ASSERT_EQ(DDPostPlayerEvent(QV_EVT_PLAYER_DESTROYED, *record), 0);
        Pass();
        EXPECT_EQ(NetPendingEndState(), c.endState);
        NetClearPlayers();
    }
    NetSetPendingEndState(0);
}

} // namespace

namespace {

TEST_F(Hosting, FinishingAnInvitedJoinTakesTheLobbysKindAndAsksForASeat)
{
    storetest::StorefrontDouble* store = storetest::UseDouble();
    ASSERT_EQ(qv_Steam_Initialise("game"), 0);
    ASSERT_TRUE(qv_Steam_CreateLobby(QV::STOREFRONT_LOBBY_PUBLIC, 4));
    NetInvitedSession() = NetSessionEntry{};
    EXPECT_EQ(NetFinishJoin(), NET_ERROR_JOIN_FAILED); // nothing invited
    struct Case {
        const char* type;
        bool sealedDeck;
        int result;
        int32_t gameType;
        size_t participants;
    } cases[] = {
        {"FFA_PLAYER_2P", false, NET_JOIN_SUCCESSFUL, 2, 1},
        {"2HG_4_PLAYER", false, NET_CONNECTED_TO_2HG, 5, 1},
        {"RIFTWALK_PLAYER_3P", false, NET_CONNECTED_TO_RIFTWALK, 7, 1},
        {"SEALED_2P", false, NET_CONNECTED_TO_SEALED, 10, 0}, // no sealed deck: no seat asked for
        {"SEALED_2P", true, NET_CONNECTED_TO_SEALED, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        BackToRunLevel2();
        store->lobbyData["GAME_TYPE"] = c.type;
        data.sealedDeck = c.sealedDeck;
        NetSessionEntry& invited = NetInvitedSession();
        invited = Entry(false);
        invited.session.lobbyId = store->lobby;
        invited.session.gameType = c.type;
        EXPECT_EQ(NetFinishJoin(), NET_ERROR_JOIN_FAILED); // not joined yet
        S().join = {0};
        ASSERT_EQ(NetJoinSession(invited), 0);
        ASSERT_EQ(DDGetRunLevel(), 3);
        if (!DDGetHostMember()) {
            uint8_t identity[36] = {7};
            qvDDMember* host = nullptr;
            ASSERT_EQ(DDAddMember(&host, identity, 0, -1), 0);
            host->address = NetTestKit::PeerAddress(0);
            DDSetHostMember(host);
        }
        EXPECT_EQ(NetFinishJoin(), c.result);
        EXPECT_EQ(NetGameType, c.gameType);
        EXPECT_EQ(NetLocalPlayerList().size(), c.participants);
        EXPECT_EQ(DDGetSession()->gameType, c.type);
    }
    NetInvitedSession() = NetSessionEntry{};
    qv_Steam_Shutdown();
}

// The game's start-up turns the layer's send pacing and gathering on: the game's windows unless the program set
// others (netduel's --pace and --gather), clamped to the layer's limit.
TEST_F(Hosting, StartingTheNetworkGamePacesTheLayersSends)
{
    static qvNALProvider listed = [] {
        qvNALProvider p = NetTestKit::FakeProvider();
        p.EnumConnections = [](qvNALConnection** head, int) {
            qvNALConnection* c = qv_NAL_AppendConnection(head);
            if (!c) return 1;
            std::snprintf(c->name, sizeof c->name, "Loopback Connection");
            c->medium = 3;
            c->protocol = 2;
            c->provider = &listed;
            return 0;
        };
        return p;
    }();
    struct Restore {
        ~Restore()
        {
            qv_NAL_UninstallProvider(listed);
            NetSetSendPacing(NET_SEND_PACING_MS);
            NetSetSendGather(NET_SEND_GATHER_MS);
            DDSetSendPacing(0);
            DDSetSendGather(0);
        }
    } restore;
    qv_NAL_InstallProvider(listed);
    struct Case {
        int64_t set; // -1: the program leaves the game's window
        uint32_t paced;
    } cases[] = {{-1, 4}, {0, 0}, {9, 9}, {500, QV_DD_PACING_LIMIT_MS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        DDShutdown();
        ASSERT_EQ(DDInitialise(), 0);
        NetSetConnectionStarted(false);
        DDSetSendPacing(c.paced ? 0 : 7); // what was there before is replaced
        DDSetSendGather(c.paced ? 0 : 7);
        if (c.set >= 0) NetSetSendPacing(uint32_t(c.set));
        if (c.set >= 0) NetSetSendGather(uint32_t(c.set));
        ASSERT_EQ(NetStartConnection(), 0);
        EXPECT_EQ(DDGetRunLevel(), 2);
        EXPECT_EQ(DDGetSendPacing(), c.paced);
        EXPECT_EQ(DDGetSendGather(), c.set < 0 ? NET_SEND_GATHER_MS : c.paced);
    }
}

// A quit asked while hosting waits for the metrics queue makes no session: the service is never
// asked, no lobby mode, no participant, and the wait ends at the quit.
TEST_F(Hosting, AQuitAskedWhileHostingWaitsForTheMetricsMakesNoSession)
{
    SlowMetrics metrics;
    NetSetMetrics(&metrics);
    bool quit = false;
    int frames = 0;
    NetWaitHooksTable().waitingFrame = [&](const char* key) {
        EXPECT_STREQ(key, NET_WAIT_CREATING);
        quit = ++frames >= 2;
    };
    NetWaitHooksTable().quitRequested = [&] { return quit; };
    S().create = {0};
    const int64_t start = clock.ms;
    EXPECT_EQ(NetHostGame(), NET_ERROR_SERVER_FAILED);
    EXPECT_LT(clock.ms - start, 100) << "the wait ended at the quit";
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(S().creates, 0) << "no session asked for";
    EXPECT_LT(DDGetRunLevel(), 3);
    EXPECT_FALSE(DDIsHost());
    EXPECT_EQ(NetGetGameMode(), NET_MODE_NONE);
    EXPECT_FALSE(NetLobbyEntered());
    EXPECT_TRUE(NetLocalPlayerList().empty());
}

// The join's own wait running out, or a pass whose flush fails (the unanswered pre-join given
// up by the layer's ring), ends the session layer's hand-shake with the host: it waits for
// nothing more, so a late answer admits no one, and the connection stays started for the next
// join, which starts afresh.
TEST_F(Hosting, AJoinWhoseWaitRunsOutGivesUpTheHandShake)
{
    // The provider runs the session layer's own join, whose limits outlast the game's wait (as
    // the storefront transport's 25 s and 30 s do), once its own first step (the storefront's
    // lobby entered) is over.
    static qvNALProvider session = [] {
        qvNALProvider p;
        qv_Session_Install(p, [] { return NetTestKit::PeerAddress(9); });
        return p;
    }();
    static int64_t handShakeFrom = 0;
    static const NetTestKit::ScriptedClock* time = nullptr;
    time = &clock;
    provider.JoinSession = [](qvDDSessionDesc& d) {
        ++S().joins;
        if (time->ms < handShakeFrom) return int(QV_NAL_PENDING_JOIN);
        return session.JoinSession(d);
    };
    struct Restore {
        ~Restore() { qv_Session_Reset(); }
    } restore;
    // The layer took its copy of the table when the connection started.
    ASSERT_EQ(DDStopConnection(), 0);
    ASSERT_EQ(DDStartConnection(connection), 0);
    NetSessionEntry e = Entry(false);
    e.session.hostAddress = NetTestKit::PeerAddress(0);
    char key[16];
    std::snprintf(key, sizeof key, "%08X", qv_Session_ProtocolKey());
    e.session.text = std::string("\\PROTOCOL\\") + key;
    NetSessionList() = {e};
    struct Case {
        const char* what;
        int64_t lobbyEnteredAfter;
        bool fullWait;
    } cases[] = {
        {"the hand-shake begins 10 s in: the wait runs out", 10000, true},
        {"the hand-shake begins at once: the ring gives the pre-join up first", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BackToRunLevel2();
        qv_Session_SetJoinLimits(60000, 60000);
        S().joins = 0;
        const int64_t start = clock.ms;
        handShakeFrom = start + c.lobbyEnteredAfter;
        EXPECT_EQ(NetJoinGame(0, 1), NET_ERROR_JOIN_FAILED);
        if (c.fullWait) {
            EXPECT_GE(clock.ms - start, int64_t(NET_JOIN_WAIT_MS));
        }
        EXPECT_LT(clock.ms - start, int64_t(NET_JOIN_WAIT_MS) + 100);
        EXPECT_GT(S().joins, 1);
        EXPECT_EQ(qv_Session_JoinState(), 0) << "the hand-shake was given up";
        EXPECT_EQ(DDGetRunLevel(), 2) << "the connection stays started";
        // The next join sends a pre-join of its own instead of taking the old one's wait on.
        handShakeFrom = clock.ms;
        S().joins = 0;
        NetWaitHooksTable().quitRequested = [] { return S().joins >= 1; };
        BackToRunLevel2();
        EXPECT_EQ(NetJoinGame(0, 1), NET_ERROR_JOIN_FAILED);
        EXPECT_EQ(S().joins, 1);
        EXPECT_EQ(qv_Session_JoinState(), 0) << "the quit gave it up too";
        NetWaitHooksTable().quitRequested = nullptr;
    }
}

// A quit during the invited join's wait for the session's members leaves the session it had
// just entered: nothing joined, no lobby mode, no participant of this machine.
TEST_F(Hosting, AQuitWhileAnInvitedJoinWaitsForMembersLeavesTheSession)
{
    storetest::UseDouble();
    ASSERT_EQ(qv_Steam_Initialise("game"), 0);
    struct Restore {
        ~Restore()
        {
            NetJoinHooksTable() = NetJoinHooks{};
            NetCountdownClock() = nullptr;
            NetInvitedSession() = NetSessionEntry{};
            ReleaseJoinStrings();
            qv_Steam_Shutdown();
            QV::Storefront::Instance().SetBackend(nullptr);
        }
    } restore;
    int32_t now = 0;
    NetCountdownClock() = [&] { return now += 250; };
    int updates = 0;
    NetJoinHooksTable().memberCount = [] { return 0; };
    NetJoinHooksTable().networkUpdate = [&] { ++updates; };
    NetJoinHooksTable().runCallbacks = [] {};
    NetWaitHooksTable().quitRequested = [&] { return updates >= 3; };
    BackToRunLevel2();
    S().join = {0};
    JoinLobbyId = QV::qv_Storefront_LobbyId(777);
    NetAwaitingLobbyData = false;
    EXPECT_FALSE(JoinInvitedLobby());
    EXPECT_EQ(S().joins, 1) << "the session was entered";
    EXPECT_EQ(updates, 3) << "the wait ended at the quit";
    EXPECT_EQ(NetJoinStatus, NET_ERROR_JOIN_FAILED);
    EXPECT_LT(DDGetRunLevel(), 3) << "the session was left";
    EXPECT_EQ(NetGetGameMode(), NET_MODE_NONE);
    EXPECT_FALSE(NetLobbyEntered());
    EXPECT_TRUE(NetLocalPlayerList().empty());

    // A quit while the lobby's data is awaited joins nothing.
    BackToRunLevel2();
    S().joins = 0;
    updates = 0;
    NetAwaitingLobbyData = true;
    NetWaitHooksTable().quitRequested = [] { return true; };
    EXPECT_FALSE(JoinInvitedLobby());
    EXPECT_EQ(S().joins, 0);
    EXPECT_EQ(DDGetRunLevel(), 2);
    NetAwaitingLobbyData = false;
}

} // namespace
