// Joining a lobby by its id: the take-up into the join description, the storefront's invitation
// and "+connect" through the lobby hooks, the join's statuses and game types, and the guest team
// mate, against the storefront's scripted double and a scripted join.
#include "engine/storefront/StorefrontDouble.h"

#include "game/network/NetGame.h"
#include "game/network/NetHosting.h"
#include "game/network/NetJoinById.h"
#include "game/network/NetLobbyData.h"
#include "game/network/NetLobbyScript.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetScript.h"
#include "game/network/NetVoice.h"

#include "engine/net/DataDist.h"
#include "engine/net/SteamProvider.h"
#include "engine/sound/VoiceChat.h"
#include "engine/storefront/SteamLobby.h"
#include "engine/storefront/SteamUtility.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace NET;

constexpr uint64_t UserId(uint32_t account) { return (1ull << 56) | (1ull << 52) | (1ull << 32) | account; }

class Profiles final : public INetPlayerData {
public:
    bool sealed = false;
    bool HasProfile(int32_t i) const override { return i >= 0 && i < 8; }
    std::wstring ProfileName(int32_t i) const override { return i == 2 ? L"Orsolya" : L"Tamsin"; }
    bool IsGuest(int32_t) const override { return false; }
    uint32_t OptionFlagsA(int32_t) const override { return 0; }
    bool CombatAnimationDisplayed() const override { return false; }
    bool AvatarEntryOpen(int32_t) const override { return false; }
    int OwnedDeckCount(int32_t) const override { return 1; }
    std::array<uint32_t, 4> PackMask() const override { return {1, 0, 0, 0}; }
    bool HasValidSealedDeck(int32_t) const override { return sealed; }
};

class JoinById : public ::testing::Test {
protected:
    storetest::StorefrontDouble* store = nullptr;
    Profiles data;
    int32_t now = 0;
    int joinAnswer = 0, members = 1, joins = 0, loads = 0, notices = 0;
    std::vector<std::string> frames;

    void SetUp() override
    {
        store = storetest::UseDouble();
        ASSERT_EQ(qv_Steam_Initialise("game"), 0);
        NetSetPlayerData(&data);
        Lobby("Tamsin's Game", "FFA_PLAYER_3P");
        NetCountdownClock() = [this] { return now += 250; };
        NetJoinHooks& h = NetJoinHooksTable();
        h.joinSession = [this](NetSessionEntry&) {
            ++joins;
            return joinAnswer;
        };
        h.memberCount = [this] { return members; };
        h.networkUpdate = [] {};
        h.runCallbacks = [] {};
        h.loadProfile = [this](int32_t) {
            ++loads;
            return true;
        };
        h.notifyControllers = [this] { ++notices; };
        NetWaitHooksTable().waitingFrame = [this](const char* key) { frames.push_back(key); };
        NetLobbyProfileTable() = NetLobbyProfiles{};
        NetLobbyProfileTable().slots[0].kind = 0;
        NetLobbyProfileTable().slots[0].online = true;
        NetLobbyProfileTable().lastPlayer = 0;
        NetProcessingInvite = false;
        NetAwaitingLobbyData = false;
        NetJoinStatus = 0;
        NetGameType = 0;
        NetSetPendingEndState(0);
    }
    void TearDown() override
    {
        ReleaseJoinStrings();
        NetInvitedSession() = NetSessionEntry{};
        NetJoinHooksTable() = NetJoinHooks{};
        NetWaitHooksTable() = NetWaitHooks{};
        NetCountdownClock() = nullptr;
        NetLobbyProfileTable() = NetLobbyProfiles{};
        NetSetPlayerData(nullptr);
        NetProcessingInvite = false;
        NetGameType = 0;
        NetMatchType = 0;
        NetSetPendingEndState(0);
        qv_Steam_SetJoinRequestedHook(nullptr);
        qv_Steam_SetLobbyDataHook(nullptr);
        qv_Steam_StopTransport();
        qv_Steam_ResetLobbyState();
        qv_Steam_Shutdown();
        QV::Storefront::Instance().SetBackend(nullptr);
    }
    // The double's one lobby, as a host of another machine wrote it.
    void Lobby(const std::string& name, const std::string& type)
    {
        store->lobby = QV::qv_Storefront_LobbyId(777);
        store->gameServer = UserId(4321);
        store->lobbyData = {{"NAME", name}, {"GAME_TYPE", type}, {"MAX_MEMBER", "4"}, {"MAX_PLAYER", "3"}, {"GAME_VARIANT", "v"}, {"MATCH_TYPE", "MATCH_TYPE_PLAYER"}, {"PROTOCOL", "abc"}, {"SET_TYPE", "1"}};
    }
};

TEST_F(JoinById, TakingUpALobbyFillsTheJoinDescription)
{
    JoinDescription().gameType = "OLD";
    JoinDescription().lobbyId = 5;
    EXPECT_TRUE(TakeUpLobby(store->lobby));
    const qvDDSessionDesc& d = JoinDescription();
    EXPECT_EQ(d.version, 0x0803);
    EXPECT_EQ(d.hostStorefrontId, UserId(4321));
    EXPECT_EQ(qv_Steam_AddressUser(d.hostAddress), UserId(4321));
    EXPECT_STREQ(d.name, "Tamsin's Game");
    EXPECT_EQ(d.gameType, "FFA_PLAYER_3P");
    EXPECT_EQ(d.lobbyId, store->lobby);
    EXPECT_EQ(JoinLobbyId, store->lobby);
    EXPECT_TRUE(NetProcessingInvite);
    EXPECT_TRUE(JoinDescriptionReady);

    // A lobby without a game type leaves the old text free and unset.
    store->lobbyData.erase("GAME_TYPE");
    TakeUpLobby(store->lobby);
    EXPECT_TRUE(JoinDescription().gameType.empty());
}

TEST_F(JoinById, AHostileLobbyNameIsCutWithinItsBlockAndTerminated)
{
    struct Case {
        std::string name;
        size_t expected;
    } cases[] = {{"", 0}, {std::string(127, 'a'), 127}, {std::string(400, 'b'), 127}, {std::string(100, '\xC3'), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        std::memset(JoinDescription().name, 'X', sizeof JoinDescription().name);
        store->lobbyData["NAME"] = c.name;
        TakeUpLobby(store->lobby);
        const char* n = JoinDescription().name;
        const size_t length = strnlen(n, sizeof JoinDescription().name);
        ASSERT_LT(length, sizeof JoinDescription().name);
        if (c.expected) {
            EXPECT_EQ(length, c.expected);
        }
        // Bytes that are no text become whole replacement characters, never the block's old bytes.
        EXPECT_EQ(std::string(n).find('X'), std::string::npos);
    }
}

TEST_F(JoinById, TheReaderOfLobbyDataKeepsWhatTheTakeUpWrote)
{
    TakeUpLobby(store->lobby);
    JoinDescription().campaignWords[3] = 9;
    ASSERT_TRUE(qv_Steam_ReadLobbyInfo(store->lobby, JoinDescription()));
    EXPECT_EQ(JoinDescription().version, 0x0803);
    EXPECT_EQ(JoinDescription().hostStorefrontId, UserId(4321));
    EXPECT_EQ(JoinDescription().campaignWords[3], 9u);
    EXPECT_EQ(JoinDescription().playerLimit, 3);
}

TEST_F(JoinById, AnInvitationIsTakenUpOnceAndTheDataUpdateEndsTheWait)
{
    ASSERT_EQ(qv_Steam_StartTransport(), 0);
    InstallLobbyHooks();
    // The storefront has not got the lobby's data yet.
    store->lobbyData.erase("NAME");
    QV::StorefrontEvent e;
    e.kind = QV::STOREFRONT_LOBBY_JOIN_REQUESTED;
    e.lobby = store->lobby;
    e.user = UserId(4321);
    store->raised.push_back(e);
    qv_Steam_RunCallbacks();
    EXPECT_EQ(JoinLobbyId, store->lobby);
    EXPECT_TRUE(NetAwaitingLobbyData);
    store->lobbyData["NAME"] = "Tamsin's Game";

    // A second invitation while the first is being taken up is ignored.
    EXPECT_FALSE(OnLobbyJoinRequested(QV::qv_Storefront_LobbyId(778)));
    EXPECT_EQ(JoinLobbyId, store->lobby);

    QV::StorefrontEvent update;
    update.kind = QV::STOREFRONT_LOBBY_DATA_UPDATE;
    update.lobby = store->lobby;
    store->raised.push_back(update);
    qv_Steam_RunCallbacks();
    EXPECT_FALSE(NetAwaitingLobbyData);
    // The join takes the lobby up again with the data that came.
    EXPECT_TRUE(JoinInvitedLobby());
    EXPECT_STREQ(JoinDescription().name, "Tamsin's Game");
    EXPECT_TRUE(frames.empty()) << "no wait once the data is there";

    // The front end lets the next one through; data already held is not waited for.
    NetProcessingInvite = false;
    EXPECT_TRUE(OnLobbyJoinRequested(store->lobby));
    EXPECT_FALSE(NetAwaitingLobbyData);
}

TEST_F(JoinById, ConnectOnTheCommandLineIsTakenUpWhenTheHooksGoIn)
{
    qv_Steam_Shutdown();
    const std::string line = "game +connect_lobby " + std::to_string(store->lobby);
    ASSERT_EQ(qv_Steam_Initialise(line.c_str()), 0);
    ASSERT_EQ(qv_Steam_GetConnectLobby(), store->lobby);
    ASSERT_EQ(qv_Steam_StartTransport(), 0);
    InstallLobbyHooks();
    EXPECT_EQ(JoinLobbyId, store->lobby);
    EXPECT_TRUE(JoinDescriptionReady);
    // Taken up directly: no wait for data the storefront already has.
    EXPECT_FALSE(NetAwaitingLobbyData);
    EXPECT_EQ(PendingLobbyId, 0u);
}

TEST_F(JoinById, TheJoinAnswersByTheSessionsResultAndTheLobbysKind)
{
    struct Case {
        const char* type;
        int joinAnswer, members;
        bool sealed, ok;
        int32_t status, gameType, endState, players;
    } cases[] = {
        {"FFA_PLAYER_3P", 0, 1, false, true, NET_JOIN_SUCCESSFUL, 1, 0, 3},
        {"2HG_TEAM", 0, 1, false, true, NET_JOIN_SUCCESSFUL, 6, 0, 4},
        {"2HG_4_PLAYER", 0, 1, false, true, NET_JOIN_SUCCESSFUL, 5, 0, 4},
        {"SEALED_2P", 0, 1, true, true, NET_JOIN_SUCCESSFUL, 10, 0, 2},
        {"SEALED_2P", 0, 1, false, false, 26, 0, 21, 2},
        {"FFA_PLAYER_4P", 131, 1, false, false, 3, 0, 0, -1},
        {"FFA_PLAYER_4P", 181, 1, false, false, 17, 0, 0, -1},
        {"FFA_PLAYER_4P", 5, 1, false, false, 3, 0, 0, -1},
        {"FFA_PLAYER_4P", 0, 0, false, false, 6, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.joinAnswer) + " " + std::to_string(c.members));
        Lobby("Tamsin's Game", c.type);
        TakeUpLobby(store->lobby);
        joinAnswer = c.joinAnswer;
        members = c.members;
        data.sealed = c.sealed;
        NetGameType = 0;
        NetJoinStatus = 0;
        NetJoinedPlayerCount = -1;
        NetSetPendingEndState(0);
        EXPECT_EQ(JoinInvitedLobby(), c.ok);
        EXPECT_EQ(NetJoinStatus, c.status);
        EXPECT_EQ(NetGameType, c.gameType);
        EXPECT_EQ(NetPendingEndState(), c.endState);
        EXPECT_EQ(NetJoinedPlayerCount, c.players);
        EXPECT_EQ(NetMatchType, 0);
        EXPECT_EQ(JoinDescription().version, 0x0803);
    }
}

// A lobby whose data is there but fails the reader's bounds is not joined: the session is never
// asked, and the game type is not taken from it. A lobby with no data yet is joined and read then.
TEST_F(JoinById, ALobbyWhoseDataFailsTheBoundsIsNotJoined)
{
    struct Case {
        const char* key;
        std::string value;
        bool joined;
    } cases[] = {
        {"MAX_PLAYER", "9", false},
        {"MAX_PLAYER", "0", false},
        {"MAX_MEMBER", "100000", false},
        {"MAX_MEMBER", "four", false},
        {"NAME", std::string("bad \xff\xfe name"), false},
        {"NAME", std::string(300, 'n'), false},
        {"PROTOCOL", "", false},
        {"MAX_PLAYER", "4", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value.substr(0, 20));
        Lobby("Tamsin's Game", "2HG_4_PLAYER");
        store->lobbyData[c.key] = c.value;
        TakeUpLobby(store->lobby);
        joins = 0;
        NetGameType = 0;
        NetJoinStatus = 0;
        EXPECT_EQ(JoinInvitedLobby(), c.joined);
        EXPECT_EQ(joins, c.joined ? 1 : 0);
        EXPECT_EQ(NetJoinStatus, c.joined ? NET_JOIN_SUCCESSFUL : NET_ERROR_JOIN_FAILED);
        EXPECT_EQ(NetGameType, c.joined ? 5 : 0);
    }
    // No data at all: the join goes ahead.
    store->lobbyData.clear();
    TakeUpLobby(store->lobby);
    joins = 0;
    EXPECT_TRUE(JoinInvitedLobby());
    EXPECT_EQ(joins, 1);
}

TEST_F(JoinById, TheJoinWaitsFiveSecondsForLobbyDataAndTenForMembers)
{
    TakeUpLobby(store->lobby);
    NetAwaitingLobbyData = true;
    members = 0;
    int updates = 0;
    NetJoinHooksTable().networkUpdate = [&] { ++updates; };
    EXPECT_FALSE(JoinInvitedLobby());
    // 250 ms a pass: 20 passes of the lobby data's wait (each drawing a frame) and 40 of the
    // member list's.
    EXPECT_EQ(frames.size(), 20u);
    for (const std::string& f : frames) EXPECT_EQ(f, "JOINING_SESSION_MESSAGE");
    EXPECT_EQ(updates, 40);
    EXPECT_EQ(joins, 1);
    EXPECT_EQ(NetJoinStatus, NET_ERROR_JOIN_FAILED);
}

TEST_F(JoinById, TheActingProfileBecomesThePrimaryLocalPlayer)
{
    NetLobbyProfiles& t = NetLobbyProfileTable();
    t.slots[3].kind = 2;
    t.slots[3].pendingKind = 2;
    t.slots[3].online = false;
    t.lastPlayer = 3;
    EXPECT_TRUE(JoinInvitedLobby());
    EXPECT_EQ(t.slots[3].kind, 0);
    EXPECT_EQ(t.slots[3].pendingKind, -1);
    EXPECT_EQ(t.slots[0].kind, -1); // one primary
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(notices, 1);

    // No acting profile: the primary's is taken.
    t.lastPlayer = 12;
    EXPECT_TRUE(JoinInvitedLobby());
    EXPECT_EQ(t.lastPlayer, 3);
}

TEST_F(JoinById, TheGuestTeamMateTakesTheNextSlotOrTheOneBefore)
{
    struct Case {
        int32_t primary;
        std::wstring name;
        bool online;
        int32_t guest;
        std::wstring expected;
    } cases[] = {
        {0, L"Tamsin", true, 1, L"Tamsin(1)"},
        {7, L"", false, 6, L"Tamsin(1)"},
        {2, std::wstring(70, L'q'), true, 3, std::wstring(64, L'q')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.primary);
        NetLobbyProfileTable() = NetLobbyProfiles{};
        NetLobbyProfile& p = NetLobbyProfileTable().slots[size_t(c.primary)];
        p.kind = 0;
        p.name = c.name;
        p.online = c.online;
        int copied = -1;
        NetJoinHooksTable().copyOptions = [&](int32_t guest, int32_t primary) {
            EXPECT_EQ(primary, c.primary);
            copied = guest;
            return true;
        };
        ASSERT_TRUE(CreateGuestTeamMate());
        const NetLobbyProfile& g = NetLobbyProfileTable().slots[size_t(c.guest)];
        EXPECT_EQ(copied, c.guest);
        EXPECT_EQ(g.name, c.expected);
        EXPECT_TRUE(g.guest);
        EXPECT_TRUE(g.signedIn);
        EXPECT_EQ(g.online, c.online);
        EXPECT_EQ(g.kind, 1);
        EXPECT_EQ(g.pendingKind, 1);
    }
}

TEST_F(JoinById, AGuestNeverTakesAnotherLocalPlayersProfile)
{
    NetLobbyProfiles& t = NetLobbyProfileTable();
    t.slots[1].kind = 2;
    t.slots[1].name = L"Orsolya";
    EXPECT_FALSE(CreateGuestTeamMate());
    EXPECT_EQ(t.slots[1].name, L"Orsolya");
    EXPECT_FALSE(t.slots[1].guest);
    // Without a primary nothing is made.
    t = NetLobbyProfiles{};
    EXPECT_FALSE(CreateGuestTeamMate());
    // A primary between the ends gets the next slot.
    t.slots[4].kind = 0;
    t.slots[4].name = L"Tamsin";
    EXPECT_TRUE(CreateGuestTeamMate());
    EXPECT_EQ(t.slots[5].name, L"Tamsin(1)");
}

TEST_F(JoinById, TheNetworkGamesOwnVoiceChatLivesUntilTheShutDownAndAnInstalledOneStays)
{
    ASSERT_EQ(NetVoiceChat(), nullptr);
    NetCreateVoiceChat();
    QV::IVoiceChat* own = NetVoiceChat();
    ASSERT_NE(own, nullptr);
    NetCreateVoiceChat();
    EXPECT_EQ(NetVoiceChat(), own) << "made once";
    ReleaseJoinStrings();
    EXPECT_EQ(NetVoiceChat(), nullptr);

    // One the front end installed is its own to free.
    QV::Steam_VoiceChat installed;
    NetSetVoiceChat(&installed);
    NetCreateVoiceChat();
    EXPECT_EQ(NetVoiceChat(), &installed);
    ReleaseJoinStrings();
    EXPECT_EQ(NetVoiceChat(), &installed);
    NetSetVoiceChat(nullptr);
}

// The front end's step: a lobby taken up waits for the front end, is put aside while this machine
// is busy, and is joined once; either way the invitation ends, so the next one is taken up.
TEST_F(JoinById, TheFrontEndJoinsATakenUpLobbyOnceWhenItIsReadyAndNotBusy)
{
    struct Case {
        const char* what;
        bool ready, busy;
        int joinAnswer;
        bool sealedLobby;
        NetInvitedJoinOutcome outcome;
        int joins;
        const char* text; // for a failure
        int32_t endState;
    } cases[] = {
        {"the front end is not ready", false, false, 0, false, NET_INVITE_NONE, 0, nullptr, 0},
        {"this machine is in a match", true, true, 0, false, NET_INVITE_PUT_ASIDE, 0, nullptr, 0},
        {"joined", true, false, 0, false, NET_INVITE_JOINED, 1, nullptr, 0},
        {"the lobby is full", true, false, 181, false, NET_INVITE_FAILED, 1, "FE_MP_STATUS_SESSION_FULL", 0},
        {"the host does not answer", true, false, 131, false, NET_INVITE_FAILED, 1, "FE_MP_STATUS_CONNECTION_FAILED", 0},
        {"a sealed lobby without a sealed deck", true, false, 0, true, NET_INVITE_FAILED, 1, "FE_MP_STATUS_NO_SEALED_DECK", 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lobby("Tamsin's Game", c.sealedLobby ? "SEALED_2P" : "FFA_PLAYER_3P");
        NetProcessingInvite = false;
        NetSetPendingEndState(0);
        ASSERT_TRUE(OnLobbyJoinRequested(store->lobby));
        joins = 0;
        joinAnswer = c.joinAnswer;
        EXPECT_EQ(NetFrontEndInvitedJoin(c.ready, c.busy), c.outcome);
        EXPECT_EQ(joins, c.joins);
        EXPECT_EQ(NetPendingEndState(), c.endState);
        if (c.outcome == NET_INVITE_FAILED) {
            EXPECT_STREQ(NetJoinStatusText(NetJoinStatus), c.text);
        }
        if (c.outcome == NET_INVITE_NONE) {
            // Still waiting: the lobby stays taken up, and another invitation is not taken.
            EXPECT_TRUE(JoinDescriptionReady);
            EXPECT_FALSE(OnLobbyJoinRequested(QV::qv_Storefront_LobbyId(778)));
            EXPECT_EQ(NetFrontEndInvitedJoin(true, false), NET_INVITE_JOINED) << "joined once the front end is ready";
            continue;
        }
        // Over: never tried again, and the next invitation is taken up.
        EXPECT_FALSE(JoinDescriptionReady);
        EXPECT_FALSE(NetProcessingInvite);
        EXPECT_EQ(NetFrontEndInvitedJoin(true, false), NET_INVITE_NONE);
        EXPECT_EQ(joins, c.joins);
        EXPECT_TRUE(OnLobbyJoinRequested(store->lobby));
        JoinDescriptionReady = false;
    }
    EXPECT_STREQ(NetJoinStatusText(NET_ERROR_JOIN_FAILED), "FE_MP_STATUS_JOIN_FAILED");
    // The sealed refusal's end state is shown by the lobby's end with the join's own reason.
    NetJoinStatus = NET_ERROR_SEALED_DECK_MISSING;
    EXPECT_STREQ(NetEndStateMessage(NET_END_INVITE_FAILED), "FE_MP_STATUS_NO_SEALED_DECK");
}

} // namespace
