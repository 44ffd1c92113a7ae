// Participants who leave a running duel: what becomes of their records, and of their seats in a
// real duel (taken over by the computer, or out of the duel with the team's loss and position).
#include "game/network/NetDepartures.h"

#include "engine/net/DataDist.h"
#include "engine/net/HostMigration.h"
#include "engine/sound/VoiceChat.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetGame.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetVoice.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "tests/rules/duel/DuelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace NET;

NetPlayerInfo* Record(int team, uint32_t kind, const wchar_t* name)
{
    NetPlayerInfo* info = NetPlayerInfo::Init(IsLocalKind(kind) ? 0 : NET_REMOTE_INDEX, kind, nullptr, 0, team);
    info->teamIndex = team;
    info->playerIndex = 0;
    info->name = name;
    return info;
}

bool LocallyListed(const NetPlayerInfo* p)
{
    const auto& local = NetLocalPlayerList();
    return std::find(local.begin(), local.end(), p) != local.end();
}

void Reset()
{
    NetClearPlayers();
    NetClearDepartures();
    NetDepartureHooksTable() = {};
    NetAITakeover = false;
    NetSetGameMode(NET_MODE_NONE);
    NetSetPendingEndState(0);
    DDClearHostFlag();
}

class Departures : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
};

TEST_F(Departures, WhatBecomesOfTheRecordByRoleSettingKindAndMode)
{
    struct Row {
        bool host, takeover;
        uint32_t kind;
        int32_t mode;
        bool kept, noted;
        uint32_t kindAfter;
    };
    const Row rows[] = {
        {true, true, NET_REMOTE_HUMAN, NET_MODE_PLAYING, true, true, NET_LOCAL_AI},
        {false, true, NET_REMOTE_HUMAN, NET_MODE_PLAYING, true, true, NET_REMOTE_AI},
        {true, false, NET_REMOTE_HUMAN, NET_MODE_PLAYING, false, true, NET_REMOTE_HUMAN},
        // A computer participant goes on whatever the setting.
        {true, false, NET_REMOTE_AI, NET_MODE_PLAYING, true, true, NET_LOCAL_AI},
        {true, true, NET_REMOTE_HUMAN, NET_MODE_RESYNCHRONISING, true, true, NET_LOCAL_AI},
        // Outside a duel the lobby's own handling stands; this machine's records never depart.
        {true, true, NET_REMOTE_HUMAN, NET_MODE_LOBBY, false, false, NET_REMOTE_HUMAN},
        {true, true, NET_LOCAL_HUMAN, NET_MODE_PLAYING, false, false, NET_LOCAL_HUMAN},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(&r - rows));
        Reset();
        if (r.host) DDSetHostFlag();
        NetAITakeover = r.takeover;
        NetSetGameMode(r.mode);
        NetPlayerInfo* mine = Record(0, NET_LOCAL_HUMAN, L"Me");
        mine->netState = 6;
        NetPlayerInfo* other = Record(1, r.kind, L"Other");
        other->netState = 3;
        EXPECT_EQ(NetNoteDeparture(*other), r.kept);
        EXPECT_EQ(NetPendingDepartureCount(), r.noted ? 1u : 0u);
        EXPECT_EQ(other->kind, r.kindAfter);
        if (r.kept && r.host) {
            EXPECT_TRUE(LocallyListed(other)) << "played by this machine from now on";
            EXPECT_EQ(other->localIndex, NET_NO_PROFILE_INDEX);
            EXPECT_EQ(other->netState, 6) << "the status of this machine's newest participant";
        }
        if (r.kept) {
            EXPECT_EQ(other->ddPlayer, nullptr);
        }
    }
}

TEST_F(Departures, TheTakenOverNoticeComesBeforeTheLeftOne)
{
    EXPECT_EQ(NetDepartureNoticeKey(), nullptr);
    NetDepartureState().leftName = L"A";
    NetDepartureState().playerLeft = true;
    std::wstring name;
    EXPECT_STREQ(NetDepartureNoticeKey(&name), "NETWORK_PLAYER_LEFT_DUEL");
    EXPECT_EQ(name, L"A");
    NetDepartureState().takenOverName = L"B";
    NetDepartureState().takenOver = true;
    EXPECT_STREQ(NetDepartureNoticeKey(&name), "NETWORK_PLAYER_TAKEN_OVER");
    EXPECT_EQ(name, L"B");
}

// The duel's notice: taken once (both flags cleared), its text completed with the name, shown
// for 3 s; a notice raised while another shows replaces it.
TEST_F(Departures, TheDuelShowsANoticeWithTheNameForThreeSeconds)
{
    const auto texts = [](const char* key) -> std::wstring {
        if (std::string(key) == "NETWORK_PLAYER_TAKEN_OVER") return L"The computer plays for %s now";
        return L"Left the duel:";
    };
    EXPECT_EQ(NetUpdateDuelNotice(1000, texts), nullptr);
    NetDepartureState().takenOverName = L"Guest";
    NetDepartureState().takenOver = true;
    NetDepartureState().leftName = L"Other";
    NetDepartureState().playerLeft = true;
    const NetDuelNotice* shown = NetUpdateDuelNotice(1000, texts);
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->key, "NETWORK_PLAYER_TAKEN_OVER");
    EXPECT_EQ(shown->text, L"The computer plays for Guest now");
    EXPECT_FALSE(NetDepartureState().takenOver);
    EXPECT_FALSE(NetDepartureState().playerLeft) << "the front end clears both";
    ASSERT_NE(NetUpdateDuelNotice(3999, texts), nullptr);
    EXPECT_EQ(NetUpdateDuelNotice(4000, texts), nullptr) << "3 s from when it was taken";
    NetDepartureState().leftName = L"Other";
    NetDepartureState().playerLeft = true;
    shown = NetUpdateDuelNotice(5000, texts);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text, L"Left the duel: Other");
    NetDepartureState().takenOverName = L"Third";
    NetDepartureState().takenOver = true;
    shown = NetUpdateDuelNotice(6000, nullptr);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text, L"NETWORK_PLAYER_TAKEN_OVER Third") << "without a text the key stands in";
    EXPECT_NE(NetUpdateDuelNotice(8999, nullptr), nullptr);
}

TEST_F(Departures, ANewHostTakesTheRemoteComputersAndWaitsForEveryoneInModeEight)
{
    NetSetGameMode(NET_MODE_PLAYING);
    NetPlayerInfo* mine = Record(0, NET_LOCAL_HUMAN, L"Me");
    mine->netState = 3;
    NetPlayerInfo* computer = Record(1, NET_REMOTE_AI, L"Computer");
    NetPlayerInfo* human = Record(2, NET_REMOTE_HUMAN, L"Other");
    NetOnMigrationStarted();
    EXPECT_EQ(NetGetGameMode(), NET_MODE_MIGRATING);
    EXPECT_EQ(NetModeBeforeMigration(), NET_MODE_PLAYING);
    NetOnMigrationStarted(); // a second start keeps the mode from before the first
    EXPECT_EQ(NetModeBeforeMigration(), NET_MODE_PLAYING);
    DDSetHostFlag(); // the layer made this machine host
    NetOnMigrationEnded(12);
    EXPECT_EQ(NetGetGameMode(), NET_MODE_NEW_HOST_WAITING);
    EXPECT_EQ(mine->netState, 6);
    EXPECT_EQ(computer->kind, NET_LOCAL_AI);
    EXPECT_EQ(computer->netState, 6);
    EXPECT_TRUE(LocallyListed(computer));
    EXPECT_EQ(human->kind, NET_REMOTE_HUMAN);
    EXPECT_EQ(NetPendingDepartureCount(), 1u) << "the computer's seat is handed over in the duel's next frame";
    EXPECT_EQ(NetPendingEndState(), 0);
}

TEST_F(Departures, AClientOfTheNewHostPlaysOnUnlessItIsAlone)
{
    struct Row {
        int32_t modeBefore;
        int participants;
        int32_t migrationState;
        int32_t modeAfter, endState;
    };
    const Row rows[] = {
        {NET_MODE_PLAYING, 3, 12, NET_MODE_PLAYING, 0},
        {NET_MODE_PLAYING, 2, 12, NET_MODE_PLAYING, 0},
        {NET_MODE_PLAYING, 1, 12, NET_MODE_PLAYING, NET_END_HOST_GONE},
        {NET_MODE_RESYNCHRONISING, 2, 12, NET_MODE_RESYNCHRONISING, 0},
        // A failed migration left the session: the game ends as with a host that went.
        {NET_MODE_PLAYING, 3, 13, NET_MODE_PLAYING, NET_END_HOST_GONE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(&r - rows));
        Reset();
        NetSetGameMode(r.modeBefore);
        for (int i = 0; i < r.participants; ++i) Record(i, i == 0 ? NET_LOCAL_HUMAN : NET_REMOTE_HUMAN, L"P");
        NetOnMigrationStarted();
        NetOnMigrationEnded(r.migrationState);
        EXPECT_EQ(NetGetGameMode(), r.modeAfter);
        EXPECT_EQ(NetPendingEndState(), r.endState);
    }
}

// The seats whose session players went while the migration ran are carried out once the new host
// is known: taken over (by this machine's computer on the new host, by the host's on a client) or,
// without the take-over, taken out with their records.
TEST_F(Departures, DeparturesDuringTheMigrationWaitForTheNewHost)
{
    struct Row {
        bool newHost, takeover;
        bool kept;
        uint32_t kindAfter;
    };
    const Row rows[] = {
        {true, true, true, NET_LOCAL_AI},
        {false, true, true, NET_REMOTE_AI},
        {true, false, false, 0},
        {false, false, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(&r - rows));
        Reset();
        NetAITakeover = r.takeover;
        NetSetGameMode(NET_MODE_PLAYING);
        Record(0, NET_LOCAL_HUMAN, L"Me");
        Record(1, NET_REMOTE_HUMAN, L"Third");
        NetPlayerInfo* gone = Record(2, NET_REMOTE_HUMAN, L"Old");
        const uint32_t id = gone->NetworkId();
        NetOnMigrationStarted();
        EXPECT_TRUE(NetNoteDeparture(*gone)) << "the record waits for the migration's end";
        EXPECT_EQ(gone->kind, NET_REMOTE_HUMAN);
        EXPECT_EQ(NetPendingDepartureCount(), 0u);
        if (r.newHost) DDSetHostFlag();
        NetOnMigrationEnded(12);
        NetPlayerInfo* after = NetFindPlayerByKey(id);
        ASSERT_EQ(after != nullptr, r.kept);
        if (after) {
            EXPECT_EQ(after->kind, r.kindAfter);
        }
        EXPECT_EQ(NetPendingDepartureCount(), 1u) << "the seat is handled in the duel's next frame";
        EXPECT_EQ(NetGetGameMode(), r.newHost ? NET_MODE_NEW_HOST_WAITING : NET_MODE_PLAYING);
        EXPECT_EQ(NetPendingEndState(), 0);
    }
}

// The session's word that a player is leaving (or moved to another machine) notes the departure
// once, before the player is destroyed; the destruction's NetNoteDeparture answers the same
// decision and notes nothing more. A seat taken over lets go of the session player at once (its
// lobby seat too); one that goes keeps it for the destruction to free.
TEST_F(Departures, ALeavingOrMovedPlayerIsNotedOnceBeforeItsDestruction)
{
    struct Row {
        const char* what;
        bool host, takeover, moved;
        uint32_t kind;
        int32_t mode;
        bool noted, kept;
        uint32_t kindAfter;
    };
    const Row rows[] = {
        {"host, take-over", true, true, false, NET_REMOTE_HUMAN, NET_MODE_PLAYING, true, true, NET_LOCAL_AI},
        {"client, take-over", false, true, false, NET_REMOTE_HUMAN, NET_MODE_PLAYING, true, true, NET_REMOTE_AI},
        {"host, no take-over", true, false, false, NET_REMOTE_HUMAN, NET_MODE_PLAYING, true, false, NET_REMOTE_HUMAN},
        {"a leaving computer waits", true, false, false, NET_REMOTE_AI, NET_MODE_PLAYING, false, true, NET_LOCAL_AI},
        {"a moved computer goes on", true, false, true, NET_REMOTE_AI, NET_MODE_PLAYING, true, true, NET_LOCAL_AI},
        {"moved, no take-over", true, false, true, NET_REMOTE_HUMAN, NET_MODE_PLAYING, true, false, NET_REMOTE_HUMAN},
        {"in the lobby", true, true, false, NET_REMOTE_HUMAN, NET_MODE_LOBBY, false, false, NET_REMOTE_HUMAN},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Reset();
        if (r.host) DDSetHostFlag();
        NetAITakeover = r.takeover;
        NetSetGameMode(r.mode);
        Record(0, NET_LOCAL_HUMAN, L"Me")->netState = 6;
        NetPlayerInfo* other = Record(1, r.kind, L"Other");
        qvDDPlayerRecord session{};
        other->ddPlayer = &session;
        LobbySlots()[1].occupantPlayer = &session;
        NetPlayerInfo* found = r.moved ? NetOnPlayerTransferred(&session) : NetOnPlayerLeaving(&session);
        EXPECT_EQ(found, other);
        EXPECT_EQ(NetPendingDepartureCount(), r.noted ? 1u : 0u);
        if (r.noted) {
            EXPECT_EQ(other->kind, r.kindAfter);
            EXPECT_EQ(other->ddPlayer, r.kept ? nullptr : &session);
            EXPECT_EQ(LobbySlots()[1].occupantPlayer, r.kept ? nullptr : &session);
        }
        // The destruction that follows (found by the kept link, or by the record itself).
        EXPECT_EQ(NetNoteDeparture(*other), r.kept);
        EXPECT_EQ(other->kind, r.kindAfter);
        EXPECT_EQ(NetPendingDepartureCount(), r.noted || r.kept ? 1u : 0u) << "noted once";
        EXPECT_EQ(NetOnPlayerLeaving(&session), r.kept ? nullptr : other);
        EXPECT_EQ(NetPendingDepartureCount(), r.noted || r.kept ? 1u : 0u);
        LobbySlots()[1].occupantPlayer = nullptr;
        Reset();
    }
    Record(1, NET_REMOTE_HUMAN, L"Other");
    qvDDPlayerRecord unknown{};
    EXPECT_EQ(NetOnPlayerLeaving(&unknown), nullptr);
    EXPECT_EQ(NetOnPlayerTransferred(nullptr), nullptr);
}

// A moved player's voice record goes (nobody speaks through it from its old machine); a leaving
// one keeps it until its destruction.
class RecordingVoice final : public QV::IVoiceChat {
public:
    std::vector<QV::qvVoicePlayer*> players;
    void SetOwner(void*, int) override {}
    void AddPlayer(QV::qvVoicePlayer* p) override { players.push_back(p); }
    void RemovePlayer(QV::qvVoicePlayer* p) override { std::erase(players, p); }
    void ReceivePacket(const uint8_t*, size_t, int) override {}
    void Update(float) override {}
    int StartRecording() override { return 0; }
    void StopRecording() override {}
    bool IsRecording() override { return false; }
    bool IsTalking(const QV::qvVoicePlayer*) override { return false; }
    bool HasVoice(const QV::qvVoicePlayer*) override { return false; }
    void SetPushToTalkControl(int, int) override {}
    void ClearPushToTalk() override {}
    void SetMuted(QV::qvVoicePlayer*, bool, int) override {}
    bool IsMuted(const QV::qvVoicePlayer*) override { return false; }
};

TEST_F(Departures, AMovedPlayersVoiceIsForgotten)
{
    RecordingVoice voice;
    NetSetVoiceChat(&voice);
    NetSetGameMode(NET_MODE_LOBBY);
    NetPlayerInfo* other = Record(1, NET_REMOTE_HUMAN, L"Other");
    qvDDPlayerRecord session{};
    other->ddPlayer = &session;
    ASSERT_NE(NetVoiceRecord(*other), nullptr);
    ASSERT_EQ(voice.players.size(), 1u);
    NetOnPlayerLeaving(&session);
    EXPECT_EQ(voice.players.size(), 1u);
    NetOnPlayerTransferred(&session);
    EXPECT_TRUE(voice.players.empty());
    NetSetVoiceChat(nullptr);
}

// During a migration the new host decides: the leaving word notes nothing, the destruction
// waits for the migration's end as before.
TEST_F(Departures, ALeavingPlayerDuringTheMigrationWaitsForTheNewHost)
{
    NetAITakeover = true;
    NetSetGameMode(NET_MODE_PLAYING);
    Record(0, NET_LOCAL_HUMAN, L"Me");
    NetPlayerInfo* gone = Record(1, NET_REMOTE_HUMAN, L"Old");
    qvDDPlayerRecord session{};
    gone->ddPlayer = &session;
    NetOnMigrationStarted();
    EXPECT_EQ(NetOnPlayerLeaving(&session), gone);
    EXPECT_EQ(gone->ddPlayer, &session);
    EXPECT_FALSE(gone->departureNoted);
    EXPECT_TRUE(NetNoteDeparture(*gone));
    EXPECT_EQ(NetPendingDepartureCount(), 0u);
}

TEST_F(Departures, ADuelMigratesWheneverPossibleWithAComputerOrTheTakeOverElseOnlyWithTwoCandidates)
{
    struct Row {
        bool takeover;
        uint32_t otherKind;
        uint32_t flags;
    };
    const Row rows[] = {
        {false, NET_REMOTE_HUMAN, QV_MIGRATE_TWO_CANDIDATES},
        {true, NET_REMOTE_HUMAN, QV_MIGRATE_ALWAYS},
        {false, NET_REMOTE_AI, QV_MIGRATE_ALWAYS},
        {false, NET_LOCAL_AI, QV_MIGRATE_ALWAYS},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(&r - rows));
        Reset();
        NetAITakeover = r.takeover;
        Record(0, NET_LOCAL_HUMAN, L"Me");
        Record(1, r.otherKind, L"Other");
        EXPECT_EQ(NetDuelMigrationFlags(), r.flags);
    }
}

// Back in the lobby after a duel the only-with-two-candidates flag gives way to no migration;
// the whenever-possible flag stays.
TEST_F(Departures, BackInTheLobbyTheTwoCandidateFlagBecomesNoMigration)
{
    ASSERT_EQ(DDInitialise(), 0);
    if (!DDMigrationRegistered()) {
        ASSERT_EQ(DDRegisterMigrationMessages(), 0);
    }
    const uint32_t rows[][2] = {
        {QV_MIGRATE_TWO_CANDIDATES, NET_MIGRATE_NEVER},
        {QV_MIGRATE_ALWAYS, QV_MIGRATE_ALWAYS},
        {QV_MIGRATE_ALWAYS | QV_MIGRATE_TWO_CANDIDATES, QV_MIGRATE_ALWAYS | NET_MIGRATE_NEVER},
    };
    for (const auto& r : rows) {
        ASSERT_EQ(DDResetMigration(r[0]), 0);
        NetApplyLobbyMigrationFlags();
        EXPECT_EQ(DDGetMigrationFlags(), r[1]);
    }
    DDResetMigration(0);
    DDShutdown();
}

// The session closing: a client's duel ends with 6 once its frame is done, a lobby at once; the
// host's and a voluntary leave's end is theirs. Joinable again, and a migration under way stops.
TEST_F(Departures, TheSessionClosingEndsAClientsGameByItsMode)
{
    struct Row {
        bool host;
        int32_t mode;
        int32_t endState;
        int32_t modeAfter;
        int requested;
    };
    const Row rows[] = {
        {false, NET_MODE_PLAYING, NET_END_HOST_GONE, NET_MODE_PLAYING, 0},
        {false, NET_MODE_LOBBY, NET_END_HOST_GONE, NET_MODE_NONE, 1},
        {false, NET_MODE_MIGRATING, NET_END_HOST_GONE, NET_MODE_PLAYING, 0},
        {true, NET_MODE_LOBBY, 0, NET_MODE_NONE, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(&r - rows));
        Reset();
        int requested = 0;
        NetGameHooksTable().requestFlowState = [&requested](int32_t) { ++requested; };
        if (r.host) DDSetHostFlag();
        if (r.mode == NET_MODE_MIGRATING) {
            NetSetGameMode(NET_MODE_PLAYING);
            NetOnMigrationStarted();
        } else {
            NetSetGameMode(r.mode);
        }
        NetOnSessionClosed();
        EXPECT_EQ(NetPendingEndState(), r.endState);
        EXPECT_EQ(NetGetGameMode(), r.modeAfter);
        EXPECT_EQ(requested, r.requested);
        NetGameHooksTable().requestFlowState = nullptr;
    }
}

TEST_F(Departures, AFailedCreationEndsTheGameWithTheCreateFailedNotice)
{
    NetGetEndNotices() = {};
    NetSetGameMode(NET_MODE_PLAYING);
    DDSetHostFlag();
    NetOnPlayerCreateFailed();
    EXPECT_TRUE(NetGetEndNotices().createFailed);
    EXPECT_EQ(NetPendingEndState(), NET_END_HOST_GONE);
    EXPECT_TRUE(NetSettlePending()) << "the host's duel settles first";
    NetSetPendingEndState(0);
    NetClearDepartures();
    DDClearHostFlag();
    NetOnPlayerCreateFailed();
    EXPECT_FALSE(NetSettlePending()) << "a client's duel only waits for the end";
    EXPECT_STREQ(NetEndStateMessage(NET_END_HOST_GONE), "NETWORK_ERROR_SESSION_FULL");
    NetGetEndNotices() = {};
}

TEST_F(Departures, ANewHostWithoutParticipantsEndsTheGame)
{
    NetSetGameMode(NET_MODE_PLAYING);
    NetOnMigrationStarted();
    DDSetHostFlag();
    EXPECT_FALSE(NetBecomeHost());
    EXPECT_EQ(NetPendingEndState(), NET_END_CLIENT_QUIT);
}

// Over a real duel: this machine's human against a remote human.
class NetDuelDepartures : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        Reset();
        duel = Build(duel_test::TwoPlayerConfig(VOR::PLAYER_KIND_LOCAL_HUMAN, VOR::PLAYER_KIND_REMOTE_HUMAN));
        ASSERT_NE(duel, nullptr);
        mine = Record(0, NET_LOCAL_HUMAN, L"Me");
        other = Record(1, NET_REMOTE_HUMAN, L"Other");
        NetSetGameMode(NET_MODE_PLAYING);
        NetDepartureHooksTable().personaName = [](const VOR::CPlayer&) { return std::wstring(L"Warden"); };
        NetDepartureHooksTable().raiseFlag = [this](const char* flag) { flags.push_back(flag); };
    }
    void TearDown() override
    {
        Reset();
        DuelFixture::TearDown();
    }
    VOR::CPlayer* Seat(const NetPlayerInfo* record)
    {
        for (VOR::CPlayer* p : duel->GetPlayers())
            if (uint32_t(p->GetUniqueId()) == record->NetworkId()) return p;
        return nullptr;
    }

    std::unique_ptr<VOR::CDuel> duel;
    NetPlayerInfo* mine = nullptr;
    NetPlayerInfo* other = nullptr;
    std::vector<std::string> flags;
};

TEST_F(NetDuelDepartures, OnTheHostTheComputerTakesTheSeatUnderThePersonasNameOnce)
{
    DDSetHostFlag();
    NetAITakeover = true;
    VOR::CPlayer* seat = Seat(other);
    ASSERT_NE(seat, nullptr);
    const size_t hand = seat->GetHand().size();
    ASSERT_TRUE(NetNoteDeparture(*other));
    EXPECT_EQ(NetHandleDepartures(*duel), 1);
    EXPECT_EQ(seat->GetKind(), VOR::PLAYER_KIND_COMPUTER);
    EXPECT_EQ(seat->GetName(), L"Warden");
    EXPECT_FALSE(seat->IsOutOfTheGame());
    EXPECT_EQ(seat->GetHand().size(), hand) << "the seat plays on with what it had";
    EXPECT_EQ(flags, std::vector<std::string>{"ai_takeover_happened"});
    std::wstring name;
    EXPECT_STREQ(NetDepartureNoticeKey(&name), "NETWORK_PLAYER_TAKEN_OVER");
    EXPECT_EQ(name, L"Other") << "the notice names the participant who left";
    EXPECT_TRUE(NetDepartureState().noRemoteHumanLeft);
    EXPECT_EQ(NetHandleDepartures(*duel), 0) << "handled once";
    EXPECT_EQ(flags.size(), 1u);
    EXPECT_FALSE(duel->GetTurnStructure().IsGameOver());
}

// The leaving word, then the destruction: the seat is taken over once, with one notice.
TEST_F(NetDuelDepartures, ALeavingPlayersSeatIsTakenOverOnceThroughItsDestruction)
{
    DDSetHostFlag();
    NetAITakeover = true;
    qvDDPlayerRecord session{};
    other->ddPlayer = &session;
    ASSERT_EQ(NetOnPlayerLeaving(&session), other);
    EXPECT_TRUE(NetNoteDeparture(*other));
    EXPECT_EQ(NetHandleDepartures(*duel), 1);
    EXPECT_EQ(Seat(other)->GetKind(), VOR::PLAYER_KIND_COMPUTER);
    EXPECT_EQ(Seat(other)->GetName(), L"Warden");
    EXPECT_EQ(flags, std::vector<std::string>{"ai_takeover_happened"});
    EXPECT_EQ(NetHandleDepartures(*duel), 0);
}

TEST_F(NetDuelDepartures, OnAClientTheSeatIsRenamedAndLeftToTheHostsComputer)
{
    NetAITakeover = true;
    VOR::CPlayer* seat = Seat(other);
    ASSERT_NE(seat, nullptr);
    ASSERT_TRUE(NetNoteDeparture(*other));
    EXPECT_EQ(NetHandleDepartures(*duel), 1);
    EXPECT_EQ(other->kind, NET_REMOTE_AI);
    EXPECT_EQ(seat->GetKind(), VOR::PLAYER_KIND_REMOTE_HUMAN) << "its moves keep coming from the host";
    EXPECT_EQ(seat->GetName(), L"Warden");
}

TEST_F(NetDuelDepartures, WithoutTakeOverTheSeatsObjectsGoAndItsTeamLosesTheDuel)
{
    DDSetHostFlag();
    VOR::CPlayer* seat = Seat(other);
    ASSERT_NE(seat, nullptr);
    ASSERT_FALSE(seat->GetLibrary().empty());
    ASSERT_FALSE(NetNoteDeparture(*other));
    EXPECT_EQ(NetHandleDepartures(*duel), 1);
    EXPECT_TRUE(seat->IsOutOfTheGame());
    EXPECT_TRUE(seat->GetHand().empty());
    EXPECT_TRUE(seat->GetLibrary().empty());
    EXPECT_EQ(seat->GetKind(), VOR::PLAYER_KIND_REMOTE_HUMAN) << "nobody plays it";
    EXPECT_TRUE(duel->IsGameOver());
    EXPECT_EQ(seat->GetTeam()->GetFinishingPlace(), 2);
    EXPECT_TRUE(flags.empty());
    std::wstring name;
    EXPECT_STREQ(NetDepartureNoticeKey(&name), "NETWORK_PLAYER_LEFT_DUEL");
    EXPECT_EQ(name, L"Other");
    EXPECT_FALSE(NetRemoveDepartedPlayer(*duel, *Seat(mine), false)) << "the duel is over";
    EXPECT_FALSE(Seat(mine)->IsOutOfTheGame());
}

TEST_F(NetDuelDepartures, OnlyTeamsOfRemoteHumansAreEliminated)
{
    EXPECT_EQ(NetEliminateRemainingTeams(*duel), 1);
    EXPECT_FALSE(duel->GetTeamAt(0)->IsEliminated()) << "this machine's team stays";
    EXPECT_TRUE(duel->GetTeamAt(1)->IsEliminated());
    EXPECT_EQ(NetEliminateRemainingTeams(*duel), 0);
}

// A host lost without a migration, on a client in the duel: the next frame takes the gone
// members' seats out (their objects kept with the take-over), eliminates the teams of remote
// humans only and lets the duel settle; the game ends with 6 and the host-lost notice.
TEST_F(NetDuelDepartures, AHostLostWithoutAMigrationTakesItsSeatsOutAndEndsTheGame)
{
    NetGetEndNotices() = {};
    qvDDPlayerRecord gone; // a session player whose member the layer no longer lists
    other->ddPlayer = &gone;
    VOR::CPlayer* seat = Seat(other);
    ASSERT_NE(seat, nullptr);
    NetEndAfterHostLost();
    EXPECT_EQ(NetPendingEndState(), NET_END_HOST_GONE);
    EXPECT_TRUE(NetGetEndNotices().hostLost);
    ASSERT_TRUE(NetSettlePending());
    NetHandleDepartures(*duel);
    EXPECT_FALSE(NetSettlePending());
    EXPECT_TRUE(seat->IsOutOfTheGame());
    EXPECT_TRUE(seat->GetTeam()->IsEliminated() || seat->GetTeam()->GetFinishingPlace() != -1);
    EXPECT_FALSE(Seat(mine)->IsOutOfTheGame()) << "this machine's seat stays";
    other->ddPlayer = nullptr;
    NetGetEndNotices() = {};
}

// A client whose session closed in the duel and whose last other participant goes: the next
// frame eliminates the teams of remote humans only and keeps this machine's.
TEST_F(NetDuelDepartures, AClientLeftAloneAfterItsSessionClosedEliminatesTheRemoteTeams)
{
    NetDetachDepartedPlayer(*other);
    EXPECT_FALSE(NetSettlePending()) << "the session has not closed";
    NetSetPendingEndState(NET_END_HOST_GONE);
    NetDetachDepartedPlayer(*other);
    ASSERT_TRUE(NetSettlePending());
    NetHandleDepartures(*duel);
    EXPECT_TRUE(duel->GetTeamAt(1)->IsEliminated());
    EXPECT_FALSE(duel->GetTeamAt(0)->IsEliminated());
    DDSetHostFlag();
    NetDetachDepartedPlayer(*other);
    EXPECT_FALSE(NetSettlePending()) << "a host's duel ends its own way";
}

// A free-for-all of three on the host: a seat that leaves without a take-over lets go of what it
// held while the other two play on.
class NetDuelDeparturesOfThree : public NetDuelDepartures {
protected:
    void SetUp() override
    {
        NetDuelDepartures::SetUp();
        third = Record(2, NET_REMOTE_HUMAN, L"Third");
        DDSetHostFlag();
        NetDepartureHooksTable().playerLeft = [this](const VOR::CPlayer& p) { left.push_back(&p); };
        Rebuild();
    }
    // A fresh duel of three for the same records.
    void Rebuild()
    {
        duel.reset();
        duel = Build(duel_test::ThreeTeamConfig(
            duel_test::TwoPlayerConfig(VOR::PLAYER_KIND_LOCAL_HUMAN, VOR::PLAYER_KIND_REMOTE_HUMAN)));
        ASSERT_NE(duel, nullptr);
        seat = Seat(other);
        ASSERT_NE(seat, nullptr);
        ASSERT_NE(Seat(third), nullptr);
        left.clear();
    }
    NetPlayerInfo* third = nullptr;
    VOR::CPlayer* seat = nullptr;
    std::vector<const VOR::CPlayer*> left;
};

// Every kind of open query the seat was answering is cancelled and released; a human's cancels
// outside its own turn count towards the hint. Taken over, the seat keeps its questions.
TEST_F(NetDuelDeparturesOfThree, TheSeatsOpenQueriesAreCancelledAndReleased)
{
    VOR::CObject* card = seat->GetLibrary().front();
    ASSERT_TRUE(seat->StartColourQuery("CHOOSE", nullptr, card, nullptr, false));
    ASSERT_TRUE(seat->StartPumpQuery(card, nullptr, 3, 0));
    ASSERT_TRUE(seat->StartMessageBoxQuery(false, card, nullptr, nullptr, 0));
    ASSERT_TRUE(seat->HasOpenQuery());
    ASSERT_FALSE(duel->GetTurnStructure().IsActiveTeam(seat->GetTeam())) << "the cancels fall outside its turn";

    EXPECT_TRUE(NetRemoveDepartedPlayer(*duel, *seat, true));
    EXPECT_TRUE(seat->HasOpenQuery()) << "the computer answers them now";

    EXPECT_TRUE(NetRemoveDepartedPlayer(*duel, *seat, false));
    EXPECT_FALSE(seat->HasOpenQuery());
    EXPECT_EQ(seat->GetQuerySlots().GetColourQuery(), nullptr);
    EXPECT_EQ(seat->GetQuerySlots().GetPumpQuery(), nullptr);
    EXPECT_EQ(seat->GetQuerySlots().GetMessageBoxQuery(), nullptr) << "even a question it could not back out of";
    EXPECT_FALSE(duel->GetQueryPool().HasPendingQueries()) << "nothing waits for the departed seat";
    EXPECT_EQ(other->state->cancelledQueries, 3);
    EXPECT_EQ(NetCloseOpenQueries(*seat), 0) << "nothing is left to close";
    EXPECT_FALSE(duel->IsGameOver()) << "two seats play on";
    EXPECT_TRUE(seat->IsOutOfTheGame());
}

// The response the seat held is given up, so the others may act again; an attack or block
// declaration it was making is finished; the combat presentation hears of every departure.
TEST_F(NetDuelDeparturesOfThree, AHeldResponseRestartsAndADeclarationInProgressIsFinished)
{
    struct Row {
        const char* what;
        bool interrupt;
        int32_t declaring;
    };
    const Row rows[] = {
        {"holding the interrupt", true, VOR::COMBAT_STATE_NONE},
        {"declaring attackers", false, VOR::COMBAT_STATE_DECLARING_ATTACKERS},
        {"declaring blockers", false, VOR::COMBAT_STATE_DECLARING_BLOCKERS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Rebuild();
        VOR::CTurnStructure& turn = duel->GetTurnStructure();
        if (row.interrupt) {
            ASSERT_TRUE(turn.BeginInterrupt(seat));
        }
        seat->SetDeclarationMode(row.declaring);
        EXPECT_TRUE(NetRemoveDepartedPlayer(*duel, *seat, false));
        EXPECT_EQ(turn.GetInterruptHolder(), nullptr);
        EXPECT_EQ(seat->GetDeclarationMode(), VOR::COMBAT_STATE_NONE);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0], seat);
    }
}

// Another seat's interrupt and declaration are not the departed seat's to end.
TEST_F(NetDuelDeparturesOfThree, TheOtherSeatsKeepTheirInterruptAndDeclaration)
{
    VOR::CPlayer* stays = Seat(third);
    VOR::CTurnStructure& turn = duel->GetTurnStructure();
    ASSERT_TRUE(turn.BeginInterrupt(stays));
    stays->SetDeclarationMode(VOR::COMBAT_STATE_DECLARING_BLOCKERS);
    EXPECT_TRUE(NetRemoveDepartedPlayer(*duel, *seat, false));
    EXPECT_EQ(turn.GetInterruptHolder(), stays);
    EXPECT_EQ(stays->GetDeclarationMode(), VOR::COMBAT_STATE_DECLARING_BLOCKERS);
    EXPECT_FALSE(stays->IsOutOfTheGame());
}

} // namespace
