// The match between the lobby and the duel: the set-up every machine writes when loading
// starts, a client's wait for the host's Local Spec, the content check, hostile and
// broken set-up messages, the deck choice of this machine's participants and their voice.
#include "engine/net/NetTestKit.h"

#include "engine/net/HostMigration.h"
#include "engine/net/SessionLayer.h"
#include "engine/net/TimeSync.h"
#include "engine/sound/VoiceChat.h"
#include "engine/storefront/SteamLobby.h"
#include "engine/storefront/SteamUtility.h"
#include "engine/storefront/StorefrontDouble.h"
#include "game/network/NetActions.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetGame.h"
#include "game/network/NetHosting.h"
#include "game/network/NetLobbyData.h"
#include "game/network/NetLobbyScript.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetMessages.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetRequests.h"
#include "game/network/NetServices.h"
#include "game/network/NetSetupMessages.h"
#include "game/network/NetVoice.h"
#include "menu/system/UISoundManager.h"
#include "rules/cards/Deck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <vector>

namespace {

using namespace NET;

class MatchData final : public INetPlayerData {
public:
    // A bit per content pack: the 1 in the first word means that this machine has pack 0 and no
    // other. The content check compares it with the host's mask.
    std::array<uint32_t, 4> mask = {1, 0, 0, 0};
    // The profile's current deck. It is read when a local participant is created, so a test that
    // wants a deck here has to set it before NetPlayerInfo::Init.
    int32_t current = -1;
    bool guest = false;
    bool HasProfile(int32_t i) const override { return i == 0; }
    std::wstring ProfileName(int32_t) const override { return L"Maren"; }
    bool IsGuest(int32_t) const override { return guest; }
    uint32_t OptionFlagsA(int32_t) const override { return 0; }
    bool CombatAnimationDisplayed() const override { return false; }
    bool AvatarEntryOpen(int32_t) const override { return false; }
    int OwnedDeckCount(int32_t) const override { return 3; }
    std::array<uint32_t, 4> PackMask() const override { return mask; }
    int32_t CurrentDeckUid(int32_t) const override { return current; }
    // The result names the type that was asked for, so a test can tell which rating was looked up:
    // type 3 gives 1003, type 8 gives 1008.
    int32_t Rating(int32_t, int32_t type) const override { return 1000 + type; }
    std::vector<int32_t> AvailableDeckUids(int32_t, bool, int32_t excluded) const override
    {
        // Only the exclusion narrows the list; the profile and the bool make no difference here.
        // Excluding 9001 leaves 9002 and 9003, and excluding -1 matches no deck, so all three
        // remain.
        std::vector<int32_t> out;
        for (int32_t uid : {9001, 9002, 9003})
            if (uid != excluded) out.push_back(uid);
        return out;
    }
    int32_t mainSlot = 0;
    // The local player number each of the eight profile slots holds, with -1 for none. By default
    // slot 0 plays as number 0, the main local player, without whom a loading does not reach the
    // duel.
    std::array<int32_t, 8> numbers = {0, -1, -1, -1, -1, -1, -1, -1};
    int32_t MainProfileSlot() const override { return mainSlot; }
    // The slot indexes the array directly, so callers must pass 0 to 7.
    int32_t LocalPlayerNumber(int32_t slot) const override { return numbers[size_t(slot)]; }
    void SetLocalPlayerNumber(int32_t slot, int32_t number) override { numbers[size_t(slot)] = number; }
};

// A lobby of this machine as host and two peers, set up afresh for each test. Participants are
// seated with Local and Remote, messages are handed to their handlers with Deliver, and the duel's
// loading is replaced by a counter. The match record, hooks, slots, handlers and game type are
// global, so what SetUp installs TearDown has to take back, or it would leak into the next test.
class Match : public NetTestKit::LayerTest {
protected:
    MatchData data;
    // Raised by the two hooks that SetUp installs. A test that starts several loadings sets loads
    // back to 0 before each one it measures.
    int loads = 0, missing = 0;

    void SetUp() override
    {
        LayerTest::SetUp();
        // A failed ASSERT returns from SetUp; googletest then skips the test body but still runs
        // TearDown, so TearDown must cope with a set-up that stopped halfway.
        ASSERT_EQ(qv_Session_RegisterClasses(), 0);
        ASSERT_EQ(DDRegisterMigrationMessages(), 0);
        ASSERT_EQ(NetRegisterTimeSyncMessages(), 0);
        ASSERT_EQ(NetRegisterGameMessages(), 0);
        NetInstallSetupMessages();
        NetInstallMatchMessages();
        NetResetMessageDrops();
        // The address of a fixture member goes into a global, which is why TearDown registers
        // nullptr before the fixture is destroyed.
        NetSetPlayerData(&data);
        NetClearDuelSetup();
        NetMatch() = NetMatchRecord{};
        // Both lambdas capture this, so they may not outlive the fixture. TearDown replaces the
        // whole hook table for that reason.
        NetMatchHooksTable().loadDuel = [this] { ++loads; };
        NetMatchHooksTable().contentMissing = [this] { ++missing; };
        NetGameType = 2;
        NetMatchType = 0;
        // Afterwards peers[0] and peers[1] are members of the session and this machine is its
        // host. BecomeClient turns the roles round for tests of the client's side.
        JoinWithPeers(2);
        NetResetLobbySlots(false);
        NetSetGameMode(NET_MODE_LOBBY);
    }
    void TearDown() override
    {
        // Handlers are kept per class index and tests put counting ones in, so every index is
        // emptied and not just those this fixture installed.
        for (int i = 0; i < NET_GAME_CLASS_COUNT; ++i) {
            NetSetGameHandler(i, nullptr);
            NetSetNamedPlayer(i, nullptr);
        }
        NetMatchHooksTable() = NetMatchHooks{};
        NetClearPlayers();
        NetResetAllSlots();
        NetSetPlayerData(nullptr);
        NetSetGameMode(NET_MODE_NONE);
        NetGameType = 0;
        LayerTest::TearDown();
    }
    // Two steps are needed: this machine gives up the host role, and peers[0] is named as host.
    // From then on set-up messages from peers[0] are accepted and the same messages from peers[1]
    // are dropped as coming from the wrong sender. A test that goes back to hosting must undo
    // both.
    void BecomeClient()
    {
        DDClearHostFlag();
        DDSetHostMember(peers[0]);
    }
    // Occupant and slot type are set together because a full type without an occupant is a state
    // that the return to the menus corrects. The slot must be 0 to 3.
    NetPlayerInfo* Seat(NetPlayerInfo* p, int32_t slot)
    {
        LobbySlot& s = LobbySlots()[size_t(slot)];
        SetSlotOccupant(s, p);
        s.type = SLOT_PUBLIC_FULL;
        return p;
    }
    // Seats a participant owned by another machine. The member on the session record is what ties
    // the player to its machine, and the sender checks rest on it. The same member may be used for
    // several seats, which stands for several humans at one machine.
    NetPlayerInfo* Remote(qvDDMember* member, int32_t slot, const wchar_t* name)
    {
        qvDDPlayerRecord* record = nullptr;
        EXPECT_EQ(DDCreatePlayer(&record, -1), 0);
        record->member = member;
        record->name = name;
        return Seat(NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, record, 0, slot), slot);
    }
    // The session record gets no name here: the participant is created for profile 0 and so plays
    // as Maren, the name MatchData gives.
    NetPlayerInfo* Local(int32_t slot)
    {
        qvDDPlayerRecord* record = nullptr;
        EXPECT_EQ(DDCreatePlayer(&record, -1), 0);
        record->member = local;
        return Seat(NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, record, 0, slot), slot);
    }
    // Calls the class's handler directly, without sending anything, so a test decides the order
    // and the sender of each message. The bytes are taken by value because the class id is written
    // into them, and info only points at them, so they are valid just for the length of the call.
    void Deliver(std::vector<uint8_t> m, int index, qvDDMember* from)
    {
        // The class id fills the first two bytes, so the builders can leave them at zero. A
        // message therefore needs at least two bytes, however short a test wants it.
        qv_PutU16(m.data(), NetGameClassId(index));
        qvDDMessageInfo info;
        info.sender = from;
        info.message = m.data();
        info.length = uint32_t(m.size());
        DDGetClass(NetGameClassId(index))->handler(info);
    }
};

// Builds a Local Spec as the host would send it. The number of teams travels reduced by one, so 2
// teams are written as 1; teams must be at least 1, since 0 would wrap to 255. The first two bytes
// stay open for Deliver.
std::vector<uint8_t> LocalSpec(uint8_t mode, uint8_t teams, std::array<uint8_t, 4> sizes, uint32_t seed, bool sealed = false)
{
    NetLocalSpec r;
    r.matchMode = mode;
    r.countMinusOne = uint8_t(teams - 1);
    for (int i = 0; i < 4; ++i) r.teamSizes[i] = sizes[size_t(i)];
    r.seed = seed;
    r.sealed = sealed ? 1 : 0;
    std::vector<uint8_t> m(NET_LEN_LOCAL_SPEC);
    NetWriteLocalSpec(m.data(), r);
    return m;
}

// Builds a Start Loading message whose first match setting is the team that begins. A client that
// loads from StartLoading(1) has StartingTeam() equal to 1.
std::vector<uint8_t> StartLoading(uint8_t startingTeam)
{
    NetStartLoadingRecord r;
    r.matchSettings[0] = startingTeam;
    r.matchSettings[1] = 2;
    r.matchSettings[3] = 1;
    std::vector<uint8_t> m(NET_LEN_START_LOADING);
    NetWriteStartLoading(m.data(), r);
    return m;
}

// Each row fills a lobby from nothing, loads it as host and compares the duel configuration.
// Layout, team count, team sizes and life must all follow from the game type and the seated
// participants.
TEST_F(Match, LoadingWritesEverySeatWithTheTeamsAndLivesOfTheGameType)
{
    struct Case {
        int32_t gameType, participants;
        int32_t layout, teams;
        std::array<int8_t, 4> sizes;
        int32_t life;
    } cases[] = {
        {2, 2, 0, 2, {1, 1, 0, 0}, 20},
        {3, 3, 0, 3, {1, 1, 1, 0}, 20},
        {4, 4, 0, 4, {1, 1, 1, 1}, 20},
        // Writing a seat gives type 6 life 20; loading makes both two-headed types 30.
        {5, 4, 1, 2, {2, 2, 0, 0}, 30},
        {6, 4, 1, 2, {2, 2, 0, 0}, 30},
        {7, 2, 2, 2, {1, 1, 0, 0}, 20},
        {9, 4, 2, 4, {1, 1, 1, 1}, 20},
        {10, 2, 0, 2, {1, 1, 0, 0}, 20},
    };
    const wchar_t* names[4] = {L"Maren", L"Ilse", L"Tobin", L"Vark"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gameType);
        // The rows share one lobby, so the last row's participants have to go before the slots are
        // reset for the next game type.
        NetClearPlayers();
        NetGameType = c.gameType;
        const bool twoHeaded = c.gameType == 5 || c.gameType == 6;
        // The argument chooses how slots map to teams: true gives teams 0 0 1 1, false gives each
        // slot a team of its own.
        NetResetLobbySlots(twoHeaded);
        Local(0);
        // Two peers are enough for four seats because they take turns: slots 1 and 3 belong to
        // peers[1] and slot 2 to peers[0].
        for (int i = 1; i < c.participants; ++i) Remote(peers[size_t(i % 2)], i, names[i]);
        NetMatch().startingTeam = 1;
        loads = 0;
        // The row before left the mode at loading, so it is put back to the step that precedes a
        // loading.
        NetSetGameMode(NET_MODE_DECKS_KNOWN);
        NetStartLoading();
        EXPECT_EQ(NetGetGameMode(), NET_MODE_LOADING);
        EXPECT_EQ(loads, 1);
        const VOR::CDuelConfig& config = NetDuelConfig();
        EXPECT_EQ(config.gameType, c.layout);
        EXPECT_EQ(config.teamCount, c.teams);
        EXPECT_EQ(config.teamSizes, c.sizes);
        for (int t = 0; t < c.teams; ++t) {
            EXPECT_EQ(config.teams[size_t(t)].startingLife, c.life) << "team " << t;
            // Only the starting team carries the turn flag. As startingTeam is 1, team 1 must have
            // it and every other team must not.
            EXPECT_EQ(config.teams[size_t(t)].turnFlag, t == 1 ? 1 : 0) << "team " << t;
        }
        EXPECT_EQ(config.StartingTeam(), 1);
        // Seats by slot: one team a slot, or slots 0/1 and 2/3 as partners.
        for (int i = 0; i < c.participants; ++i) {
            // For slot 3 the two-headed layout gives team 3 / 2 = 1 and seat 3 % 2 = 1, the second
            // partner of the second team. In the other layouts it is team 3, seat 0.
            const int team = twoHeaded ? i / 2 : i, seat = twoHeaded ? i % 2 : 0;
            const VOR::CDuelPlayerSlot& s = config.teams[size_t(team)].slots[size_t(seat)];
            EXPECT_EQ(s.name, names[i]) << "slot " << i;
            EXPECT_EQ(s.kind, i == 0 ? VOR::PLAYER_KIND_LOCAL_HUMAN : VOR::PLAYER_KIND_REMOTE_HUMAN);
        }
        // Loading moves this machine's participant to net state 4. The return to the menus later
        // takes a client's participants from 4 back to 1.
        EXPECT_EQ(NetLocalPlayerList().front()->netState, 4);
    }
    // Without a participant of this machine's main profile nothing is loaded here.
    NetClearPlayers();
    NetResetLobbySlots(false);
    Remote(peers[0], 0, L"Ilse");
    Remote(peers[1], 1, L"Tobin");
    loads = 0;
    NetStartLoading();
    EXPECT_EQ(loads, 0);
}

// A rematch's duel counts its own ready points: loading it forgets the last match's counters,
// the notices kept for a point of that duel and every participant's mark.
TEST_F(Match, LoadingANewDuelStartsTheReadyCountsAfresh)
{
    Local(0);
    NetPlayerInfo* ilse = Remote(peers[0], 1, L"Ilse");
    CNetReadyForResolution& ready = NetReadyForResolution();
    // The ready counts are one object shared by all tests, so they are cleared before use and
    // again at the end.
    ready.Clear();
    // The last duel: two points sent, one agreed, a peer's notice kept at a point not ready yet.
    ASSERT_TRUE(ready.Watch(true, 11));
    // Watching the same ready point again adds nothing: the calls for 11, 11 and 12 leave points
    // at 2, which is asserted below before the loading.
    ready.Watch(true, 11);
    ASSERT_TRUE(ready.Watch(true, 12));
    ready.agreed = 1;
    ready.Watch(false, 13);
    // This notice comes while point 13 is not ready yet, so it is kept for later. It is the entry
    // that could wrongly mark Ilse if the loading left it behind.
    ready.KeepEarly(peers[0]->id);
    ++ready.disagreements;
    ilse->state->readyForResolution = 1;
    ASSERT_EQ(ready.points, 2u);
    NetSetGameMode(NET_MODE_DECKS_KNOWN);
    NetStartLoading();
    EXPECT_EQ(ready.points, 0u);
    EXPECT_EQ(ready.agreed, 0u);
    EXPECT_EQ(ready.disagreements, 0u);
    EXPECT_EQ(ilse->state->readyForResolution, 0);
    // The new duel's first ready frame at the old point number is a point of its own, and the
    // notice kept from the last duel marks nobody there.
    EXPECT_TRUE(ready.Watch(true, 13));
    // The count starts again from nothing: with the old two points still there it would now be 3.
    EXPECT_EQ(ready.points, 1u);
    EXPECT_EQ(ilse->state->readyForResolution, 0);
    ready.Clear();
}

// The limit on answers is kept per member. The test measures the traffic each request causes, so
// it sees whether an answer went out without looking into its contents.
TEST_F(Match, AMembersSeatRequestsAreAnsweredAtMostOnceASecond)
{
    NetInstallSessionHandlers();
    Local(0);
    NetPlayerInfo* ilse = Remote(peers[0], 1, L"Ilse");
    NetPlayerInfo* tobin = Remote(peers[1], 2, L"Tobin");
    // Returns how many sends one request causes. The record of sent traffic is emptied first, and
    // the flush afterwards matters because answers are queued: without it the record could be
    // empty although an answer was given.
    auto ask = [this](const NetPlayerInfo* p, qvDDMember* from) {
        NetTestKit::Net().sent.clear();
        std::vector<uint8_t> m(4);
        // The player id is sent plus one, so the player with id 0 is asked for as 1. The seat
        // assignment uses the same form.
        m[2] = uint8_t(p->ddPlayer->id + 1);
        Deliver(m, NET_MSG_REQUEST_SLOT, from);
        DDFlush(0x7F);
        return NetTestKit::Net().sent.size();
    };
    const size_t answer = ask(ilse, peers[0]);
    EXPECT_GT(answer, 0u);
    // Asking again and again within the second costs nothing; another member is answered.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ask(ilse, peers[0]), 0u) << i;
    EXPECT_GT(ask(tobin, peers[1]), 0u);
    // Moving the clock by exactly the interval is enough, so a request that is just that old no
    // longer holds back the next one. The reply is then as large as the first.
    Advance(NET_SEAT_ANSWER_INTERVAL_MS);
    EXPECT_EQ(ask(ilse, peers[0]), answer);
}

TEST_F(Match, SeatsAreExchangedWithTheirTeamsAndSwitchWishesMet)
{
    // A plain exchange: each occupant takes the new seat's team; an empty seat moves too.
    NetPlayerInfo* me = Local(0);
    me->wantsTeamSwitch = 1;
    // In the plain layout each slot is its own team, so moving from slot 0 to slot 2 also changes
    // teamIndex from 0 to 2. The move fulfils the wish to switch, so the wish is cleared with it.
    NetSwapSlots(0, 2);
    EXPECT_EQ(LobbySlots()[2].occupant, me);
    EXPECT_EQ(me->lobbySlot, 2);
    EXPECT_EQ(me->teamIndex, 2);
    EXPECT_EQ(me->wantsTeamSwitch, 0);
    EXPECT_EQ(LobbySlots()[0].occupant, nullptr);
    EXPECT_FALSE(LobbySlots()[0].occupied);
    // One index outside the range is enough to refuse the whole exchange; it is not moved to the
    // nearest slot. That holds for 4 as well as for -1.
    NetSwapSlots(2, 4);
    NetSwapSlots(-1, 2);
    EXPECT_EQ(LobbySlots()[2].occupant, me) << "slots outside 0-3 change nothing";

    // Two-headed teams 0 0 1 1: who asked, where they go, and what the peers are told.
    struct Case {
        const char* name;
        std::array<int, 4> seat; // 0 empty, 1 this machine, 2 peer A, 3 peer B
        std::array<bool, 4> wants;
        // The seats after one call. In the first row this machine in slot 0 and peer B in slot 2
        // trade places, while peer A stays in slot 1 although it also asked and slot 3 is free. In
        // the second row nobody can trade, so this machine moves from slot 0 to the empty slot 2.
        std::array<int, 4> after;
        bool told; // the peers hear of an exchange
    } cases[] = {
        {"partners on one team wait for the other team", {1, 2, 3, 0}, {true, true, true, false}, {3, 2, 1, 0}, true},
        {"alone it takes a free public seat", {1, 2, 0, 0}, {true, false, false, false}, {0, 2, 1, 0}, true},
        {"two humans at one machine do not count", {2, 0, 2, 0}, {true, false, true, false}, {2, 0, 2, 0}, false},
        {"nobody asked", {1, 2, 3, 0}, {false, false, false, false}, {1, 2, 3, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetClearPlayers();
        NetResetLobbySlots(true);
        std::array<NetPlayerInfo*, 4> who = {};
        for (int i = 0; i < 4; ++i) {
            if (c.seat[size_t(i)] == 1) who[size_t(i)] = Local(i);
            // The codes start at 2 for peers, so code 2 is peers[0] and code 3 is peers[1].
            if (c.seat[size_t(i)] >= 2) who[size_t(i)] = Remote(peers[size_t(c.seat[size_t(i)] - 2)], i, L"Peer");
            // An empty seat has to be open to the public to count as free. The row in which one
            // participant switches alone depends on it.
            if (!who[size_t(i)]) LobbySlots()[size_t(i)].type = SLOT_PUBLIC_WAITING;
            if (who[size_t(i)]) who[size_t(i)]->wantsTeamSwitch = c.wants[size_t(i)] ? 1 : 0;
        }
        // Cleared after the seating and just before the call, so only what NetSwitchTeams itself
        // sends can answer whether the peers were told.
        NetTestKit::Net().sent.clear();
        NetSwitchTeams();
        DDFlush(0x7F);
        for (int i = 0; i < 4; ++i) {
            const NetPlayerInfo* o = LobbySlots()[size_t(i)].occupant;
            // Turns the occupant back into the code used in the rows: 0 for nobody, 1 for this
            // machine, 2 and 3 for the peers, told apart by the member that owns the player.
            const int kind = !o ? 0 : IsLocalKind(o->kind)          ? 1
                                  : o->ddPlayer->member == peers[0] ? 2
                                                                    : 3;
            EXPECT_EQ(kind, c.after[size_t(i)]) << "slot " << i;
            if (o) {
                // A participant that moved must carry the team of its new seat, and one that
                // stayed must keep its own: slots 0 and 1 are team 0, slots 2 and 3 team 1.
                EXPECT_EQ(o->teamIndex, i / 2) << "slot " << i;
            }
        }
        EXPECT_EQ(!NetTestKit::Net().sent.empty(), c.told);
    }
}

// A computer participant is added to a slot and removed by its slot number. Both calls must leave
// alone what they are not meant for: an occupied seat, a slot outside the lobby and a human's
// seat.
TEST_F(Match, AComputerParticipantTakesAndFreesItsSeat)
{
    Local(0);
    // The slot is given the computer type before the participant is added.
    LobbySlots()[1].type = SLOT_AI;
    NetPlayerInfo* ai = NetAddComputerPlayer(1);
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->kind, NET_LOCAL_AI);
    EXPECT_EQ(ai->creationFlag, 1) << "invited";
    EXPECT_EQ(ai->netState, 1);
    EXPECT_EQ(LobbySlots()[1].occupant, ai);
    EXPECT_TRUE(LobbySlots()[1].occupied);
    EXPECT_EQ(NetAddComputerPlayer(1), ai) << "an occupied seat keeps its occupant";
    EXPECT_EQ(NetAddComputerPlayer(4), nullptr);
    // The human and one computer: adding to the same seat a second time handed back the first
    // participant and made no other.
    EXPECT_EQ(NetPlayerList().size(), 2u);
    NetRemoveComputerPlayer(1);
    EXPECT_EQ(LobbySlots()[1].occupant, nullptr);
    EXPECT_FALSE(LobbySlots()[1].occupied);
    EXPECT_EQ(NetPlayerList().size(), 1u);
    NetRemoveComputerPlayer(0);
    EXPECT_EQ(NetPlayerList().size(), 1u) << "a human is never removed as a computer";
}

// At loading a computer participant's seat plays under its deck's persona (found alike on every
// peer from the deck), else its own name, else the fixed computer name; a human keeps its name.
TEST_F(Match, AComputerSeatPlaysUnderItsDecksPersona)
{
    // Only deck 9002 has a persona. For every other deck the lookup gives an empty string, which
    // must count as no persona and let the next choice of name come into play.
    NetLobbyScriptHooksTable().personaName = [](int32_t deck) { return deck == 9002 ? std::wstring(L"Quillan") : std::wstring(); };
    struct Row {
        const char* what;
        uint32_t kind;
        uint32_t deck;
        const wchar_t* own;
        const wchar_t* seat;
    } rows[] = {
        {"this machine's computer, a deck with a persona", NET_LOCAL_AI, 9002, L"", L"Quillan"},
        {"another peer's computer", NET_REMOTE_AI, 9002, L"", L"Quillan"},
        {"a deck without a persona", NET_LOCAL_AI, 9001, L"", NET_COMPUTER_SEAT_NAME},
        {"a deck without a persona, a name of its own", NET_REMOTE_AI, 9001, L"Brask", L"Brask"},
        {"no deck yet", NET_LOCAL_AI, NET_NO_DECK_UID, L"", NET_COMPUTER_SEAT_NAME},
        {"a human", NET_REMOTE_HUMAN, 9002, L"Ilse", L"Ilse"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Created without a session record, so the participant's own name is just what the row
        // puts into it.
        NetPlayerInfo* p = NetPlayerInfo::Init(NET_REMOTE_INDEX, row.kind, nullptr, 0, 1);
        p->name = row.own;
        p->state->deckUid = row.deck;
        // NetWriteSeat takes its target from these two indices, so they are set by hand: team 1,
        // player 0 is the seat read back from the configuration below.
        p->teamIndex = 1;
        p->playerIndex = 0;
        EXPECT_EQ(NetSeatName(*p), row.seat);
        NetWriteSeat(*p);
        EXPECT_EQ(NetDuelConfig().teams[1].slots[0].name, row.seat);
        // Each row removes its participant so that the next one starts without it.
        NetRemovePlayer(p);
    }
    // An unset lookup must be allowed and give the fixed computer name, even for a deck that had a
    // persona a moment ago. It also takes the hook out again, since the fixture's own TearDown
    // does not reset this table.
    NetLobbyScriptHooksTable().personaName = nullptr;
    NetPlayerInfo* p = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_LOCAL_AI, nullptr, 0, 1);
    p->state->deckUid = 9002;
    EXPECT_EQ(NetSeatName(*p), NET_COMPUTER_SEAT_NAME) << "no persona lookup";
}

// The handler is a plain function that cannot capture a test's variables, so its count lives here.
// The test sets it to 0 before each delivery.
int g_duelMessages = 0;
int CountDuelMessage(const qvDDMessageInfo&)
{
    ++g_duelMessages;
    return 0;
}

// As host, this machine lets a move through only if its sender owns the player that the move
// names, and it refuses some classes from clients altogether. As client, it accepts instructions
// from the host for any player. Each row delivers one message and checks both that the handler ran
// or did not and that the refusal was counted.
TEST_F(Match, DuelMovesComeFromTheHostOrTheOwnerOfThePlayerTheyName)
{
    NetInstallActionSenders();
    NetPlayerInfo* ilse = Remote(peers[0], 1, L"Ilse");
    ilse->teamIndex = 1;
    NetPlayerInfo* tobin = Remote(peers[1], 2, L"Tobin");
    tobin->teamIndex = 2;
    struct Row {
        const char* name;
        int index;
        size_t idAt; // payload offset of the network player id
        int from;    // peer index
        bool named;  // names Ilse (peer 0's), else Tobin (peer 1's)
        bool client; // peer 0 is the host
        bool passes;
    } rows[] = {
        {"a play from its owner", NET_MSG_PLAY, 8, 0, true, false, true},
        {"a play naming another's player", NET_MSG_PLAY, 8, 1, true, false, false},
        {"an ability naming another's player", NET_MSG_ABILITY, 8, 0, false, false, false},
        {"a declaration request from its owner", NET_MSG_ATTACK_BLOCK_REQUEST, 12, 1, false, false, true},
        {"a declaration request from another", NET_MSG_ATTACK_BLOCK_REQUEST, 12, 0, false, false, false},
        // A client's declaration goes to the host as the instruction class itself.
        {"a client's declaration for its own player", NET_MSG_ATTACK_BLOCK, 12, 1, false, false, true},
        {"a client's declaration naming another's player", NET_MSG_ATTACK_BLOCK, 12, 1, true, false, false},
        {"a declaration instruction from the host", NET_MSG_ATTACK_BLOCK, 12, 0, false, true, true},
        {"the host's play instruction for anyone", NET_MSG_PLAY, 8, 0, false, true, true},
        {"an answer naming another's player", NET_MSG_TARGET_ANSWER, 12, 0, false, false, false},
        {"a Continue from its owner", NET_MSG_CONTINUE, 12, 1, false, false, true},
        {"a gate key from a client", NET_MSG_GATE, 12, 1, false, false, false},
        {"a failure from a client", NET_MSG_PLAY_FAILED, 0, 1, false, false, false},
        {"Synch from a client", NET_MSG_SYNCH, 0, 1, false, false, false},
        {"a search request from a client", NET_MSG_MORE_INFO_REQUEST, 0, 1, false, false, false},
        {"a mana answer from its owner", NET_MSG_MANA_QUERY, 12, 0, true, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.client) BecomeClient();
        // The counting handler takes the place of the real one, so the row tests the check made
        // before the handler and not what a play or a block would do with an otherwise empty
        // message.
        NetSetGameHandler(r.index, CountDuelMessage);
        // The class's full length is used, so a refusal cannot come from a message that is too
        // short.
        std::vector<uint8_t> m(NetGameClassRow(r.index).length);
        const NetPlayerInfo* named = r.named ? ilse : tobin;
        // The payload begins after four bytes, so an id at payload offset 8 is written at bytes 12
        // to 15 and needs a message of at least 16 bytes. Where the class is shorter than that, no
        // id is written.
        if (m.size() >= 4 + r.idAt + 4) qv_PutU32(m.data() + 4 + r.idAt, named->NetworkId());
        g_duelMessages = 0;
        // The drop counters run on through the rows, so the row is judged by the difference.
        const uint32_t before = NetGetMessageDrops().wrongSender;
        Deliver(m, r.index, peers[size_t(r.from)]);
        EXPECT_EQ(g_duelMessages, r.passes ? 1 : 0);
        EXPECT_EQ(NetGetMessageDrops().wrongSender - before, r.passes ? 0u : 1u);
        NetSetGameHandler(r.index, nullptr);
        // A row that played the client hands the host role back; otherwise the following rows
        // would be checked by the client's rules.
        if (r.client) {
            DDSetHostFlag();
            DDSetHostMember(local);
        }
    }
}

// The way back is told by the menus it opens, in order. Both hooks write to one list, so an event
// and the menu that follows it can be checked as a sequence.
TEST_F(Match, TheReturnToTheMenusOpensTheMultiplayerMenusByTheLobbysKind)
{
    std::vector<std::string> opened;
    NetMenuHooksTable().raiseEvent = [&](const char* category, const char* name) {
        opened.push_back(std::string(category) + ":" + name);
    };
    NetMenuHooksTable().pushMenu = [&](const char* menu) { opened.push_back(menu); };
    struct Row {
        const char* flag;
        int32_t matchType;
        std::vector<std::string> menus;
    } rows[] = {
        {"create_match", 0, {"user:get_multiplayer_menu", "menus.frontend.multiplayer_menu", "user:get_multiplayer_create_menu", "menus.frontend.multiplayer_host_menu", "user:get_multiplayer_lobby", "menus.multiplayer.multiplayer_lobby"}},
        {"quick_match", 1, {"user:get_multiplayer_menu", "menus.frontend.multiplayer_menu", "user:get_multiplayer_quick_menu", "menus.frontend.multiplayer_quick_play_menu"}},
        {"find_match", 0, {"user:get_multiplayer_menu", "menus.frontend.multiplayer_menu", "user:get_multiplayer_find_menu", "menus.frontend.multiplayer_custom_menu", "user:get_multiplayer_lobby", "menus.multiplayer.multiplayer_lobby"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flag);
        opened.clear();
        // Exactly one of the three flags is set for each row. A flag left over from the row before
        // could lead to the wrong branch of menus.
        NetUserProperties().clear();
        NetUserProperties()[r.flag] = 1;
        // The quick match has match type 1 and its sequence ends at the quick play menu; the two
        // rows with type 0 go on to the lobby.
        NetMatchType = r.matchType;
        NetReturnToMultiplayerMenus();
        EXPECT_EQ(opened, r.menus);
    }
    // A client's participants are back to not ready, the rematch marks gone, the seats in line.
    NetMatchType = 0;
    BecomeClient();
    NetPlayerInfo* me = Local(1);
    // State 4 is what loading leaves behind, so this stands for a client that comes back from a
    // duel.
    NetSetNetState(*me, 4);
    NetMatch().rematchRequested = NetMatch().rematchPending = true;
    LobbySlots()[2].type = SLOT_PUBLIC_FULL; // nobody sits there
    NetReturnToMultiplayerMenus();
    EXPECT_EQ(me->netState, 1);
    EXPECT_FALSE(NetMatch().rematchRequested);
    EXPECT_FALSE(NetMatch().rematchPending);
    EXPECT_NE(LobbySlots()[2].type, SLOT_PUBLIC_FULL);
    EXPECT_TRUE(LobbySlots()[2].changed);
    NetUserProperties().clear();
    // The hooks hold references to the local list, so they have to be removed before the test
    // returns.
    NetMenuHooksTable() = NetMenuHooks{};
}

// The lobby's messages may arrive in any order: a Start Loading that comes before the Local Spec,
// a seat's participant or its deck is held, and the loading starts once they are all here.
TEST_F(Match, AClientLoadsOnlyAfterTheHostsLocalSpecAndEverySeatAndOnlyOnce)
{
    BecomeClient();
    NetPlayerInfo* ilse = Remote(peers[0], 0, L"Ilse");
    ilse->lobbySlot = -1; // its seat's assignment is still on the way
    Local(1);
    // The order to load comes first here. It must be remembered without changing the mode, because
    // neither the Local Spec nor the seats are complete.
    Deliver(StartLoading(1), NET_MSG_START_LOADING, peers[0]);
    EXPECT_EQ(NetGetGameMode(), NET_MODE_LOBBY);
    EXPECT_EQ(loads, 0);
    Deliver(LocalSpec(0, 2, {1, 1, 0, 0}, 424242), NET_MSG_LOCAL_SPEC, peers[0]);
    EXPECT_EQ(NetMatch().seed, 424242u);
    EXPECT_EQ(NetGameType, 2);
    // The test fills in the missing parts directly and not through messages, so it has to try the
    // held loading itself after each one.
    NetTryHeldLoading();
    EXPECT_EQ(loads, 0) << "a seat has no participant yet";
    ilse->lobbySlot = 0;
    NetTryHeldLoading();
    EXPECT_EQ(loads, 0) << "its deck has not come";
    // The last missing part. Spec, seats and the remote deck are now there, so the next try goes
    // through with the starting team from the message that was held.
    ilse->state->deckInfoReceived = 1;
    NetTryHeldLoading();
    EXPECT_EQ(NetGetGameMode(), NET_MODE_LOADING);
    EXPECT_EQ(loads, 1);
    const VOR::CDuelConfig& config = NetDuelConfig();
    EXPECT_EQ(config.teamCount, 2);
    EXPECT_EQ(config.StartingTeam(), 1);
    EXPECT_EQ(config.teams[0].slots[0].name, L"Ilse");
    EXPECT_EQ(config.teams[1].slots[0].name, L"Maren");
    // A second order that names team 0 must do nothing once the loading has begun: no second load,
    // and the starting team stays 1.
    Deliver(StartLoading(0), NET_MSG_START_LOADING, peers[0]);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(NetDuelConfig().StartingTeam(), 1);
    // The game type of a Local Spec: planar with three teams, sealed with two.
    Deliver(LocalSpec(2, 3, {1, 1, 1, 0}, 1), NET_MSG_LOCAL_SPEC, peers[0]);
    EXPECT_EQ(NetGameType, 8);
    // Layout and teams are those that gave type 2 earlier; the sealed mark alone turns them into
    // type 10.
    Deliver(LocalSpec(0, 2, {1, 1, 0, 0}, 1, true), NET_MSG_LOCAL_SPEC, peers[0]);
    EXPECT_EQ(NetGameType, 10);
}

// A Local Spec of the two-headed layout makes the main local player's profile slot the local
// player number 0 whatever it held; other layouts, and a slot already 0, are left alone.
TEST_F(Match, ATwoHeadedLocalSpecGivesTheMainProfileSlotLocalPlayerNumberZero)
{
    BecomeClient();
    struct Row {
        const char* what;
        uint8_t layout, teams;
        std::array<uint8_t, 4> sizes;
        int32_t mainSlot, before, after;
    } rows[] = {
        {"two-headed, the main slot held the second number", 1, 2, {2, 2, 0, 0}, 3, 1, 0},
        {"two-headed, the main slot held none", 1, 2, {2, 2, 0, 0}, 0, -1, 0},
        {"two-headed, already the main number", 1, 2, {2, 2, 0, 0}, 2, 0, 0},
        {"free-for-all", 0, 2, {1, 1, 0, 0}, 3, 1, 1},
        {"planar", 2, 3, {1, 1, 1, 0}, 3, 2, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // All slots are emptied for each row, so no number from the row before can pass for a
        // result.
        data.numbers = {-1, -1, -1, -1, -1, -1, -1, -1};
        data.mainSlot = row.mainSlot;
        // The number the main slot holds before the message. In the first row slot 3 goes from 1
        // to 0, while the free-for-all row leaves the same 1 in place.
        data.numbers[size_t(row.mainSlot)] = row.before;
        data.numbers[7] = 1; // another profile's mark is never touched
        Deliver(LocalSpec(row.layout, row.teams, row.sizes, 77), NET_MSG_LOCAL_SPEC, peers[0]);
        EXPECT_EQ(data.numbers[size_t(row.mainSlot)], row.after);
        EXPECT_EQ(data.numbers[7], 1);
    }
    // Without player data nothing is read.
    NetSetPlayerData(nullptr);
    // The two-headed spec is the one that would change a number, so it is the one to deliver when
    // there is no player data to change. The reset then reports false.
    Deliver(LocalSpec(1, 2, {2, 2, 0, 0}, 77), NET_MSG_LOCAL_SPEC, peers[0]);
    EXPECT_FALSE(NetResetMainPlayerNumber());
}

// The loading starts only with a main local player: a profile slot that holds the local-player
// number 0 (the Local Spec gives it in the two-headed layout).
TEST_F(Match, AClientWithoutAMainLocalPlayerDoesNotLoad)
{
    BecomeClient();
    NetPlayerInfo* ilse = Remote(peers[0], 0, L"Ilse");
    ilse->state->deckInfoReceived = 1;
    Local(1);
    // Slot 0 has no number and slot 1 holds number 1, so somebody plays here but nobody as number
    // 0.
    data.numbers = {-1, 1, -1, -1, -1, -1, -1, -1};
    // The lookup gives the index of the slot, not the number, and -1 if no slot holds it.
    EXPECT_EQ(NetProfileSlotWithNumber(0), -1);
    EXPECT_EQ(NetProfileSlotWithNumber(1), 1);
    Deliver(LocalSpec(0, 2, {1, 1, 0, 0}, 31), NET_MSG_LOCAL_SPEC, peers[0]);
    Deliver(StartLoading(1), NET_MSG_START_LOADING, peers[0]);
    EXPECT_EQ(loads, 0) << "no profile slot plays as the main local player";
    // With the main number on a slot the same loading goes on to the duel.
    data.numbers[0] = 0;
    NetStartLoading();
    EXPECT_EQ(loads, 1);
}

// A client compares the host's pack mask with its own. A pack that only the host has holds the
// client back, and the later messages must not get past that.
TEST_F(Match, PacksTheClientLacksHoldTheMatchBack)
{
    BecomeClient();
    Remote(peers[0], 0, L"Ilse");
    NetPlayerInfo* me = Local(1);
    std::vector<uint8_t> spec(NET_LEN_CONTENT_SPEC);
    // The mask 3 means packs 0 and 1. This machine's mask is 1, so 3 without 1 leaves 2, the bit
    // of pack 1.
    const uint32_t host[4] = {3, 0, 0, 0}; // pack 1 is not here
    NetWriteContentSpec(spec.data(), host);
    Deliver(spec, NET_MSG_CONTENT_SPEC, peers[0]);
    EXPECT_FALSE(NetContentMatchesHost());
    EXPECT_EQ(missing, 1);
    // Net state 2 marks a participant that is held back; a host does not start the match while a
    // peer is in it.
    EXPECT_EQ(me->netState, 2);
    Deliver(LocalSpec(0, 2, {1, 1, 0, 0}, 5), NET_MSG_LOCAL_SPEC, peers[0]);
    Deliver(StartLoading(0), NET_MSG_START_LOADING, peers[0]);
    // Spec and order to load have both arrived and all the same the mode stays at the lobby,
    // because the content check failed before them.
    EXPECT_EQ(NetGetGameMode(), NET_MODE_LOBBY);
    EXPECT_EQ(loads, 0);
    // The same packs, or fewer: the match may go on.
    const uint32_t same[4] = {1, 0, 0, 0};
    // The host's mask is now 1, equal to this machine's, so no pack is missing. A new content
    // message clears the earlier verdict.
    NetWriteContentSpec(spec.data(), same);
    Deliver(spec, NET_MSG_CONTENT_SPEC, peers[0]);
    EXPECT_TRUE(NetContentMatchesHost());
}

// A peer in net state 2 blocks the start without any change of mode. Once the peer is back in
// state 1, the same call moves on to collecting the decks.
TEST_F(Match, TheHostStartsTheMatchOnlyWhileNoPeerIsHeldBack)
{
    Local(0);
    NetPlayerInfo* guest = Remote(peers[0], 1, L"Ilse");
    NetSetNetState(*guest, 2);
    NetStartMatch();
    EXPECT_EQ(NetGetGameMode(), NET_MODE_LOBBY);
    NetSetNetState(*guest, 1);
    NetTestKit::Net().sent.clear();
    NetStartMatch();
    EXPECT_EQ(NetGetGameMode(), NET_MODE_COLLECTING_DECKS);
    // This machine's deck is known at once, while the peer's has to come over the network. Until
    // then not every seat has its deck, and the match waits in the collecting mode.
    EXPECT_TRUE(NetLocalPlayerList().front()->state->deckInfoReceived);
    EXPECT_FALSE(guest->state->deckInfoReceived);
    EXPECT_FALSE(NetAllSlotDeckInfoReceived());
}

// Each case has one thing wrong with it: the sender, the length or a value. The message must be
// dropped, counted once under that one reason and once for its class, and leave the lobby as it
// was.
TEST_F(Match, HostileSetUpMessagesAreDroppedCountedAndChangeNothing)
{
    BecomeClient();
    Remote(peers[0], 0, L"Ilse");
    NetPlayerInfo* other = Remote(peers[1], 2, L"Tobin");
    NetPlayerInfo* me = Local(1);
    auto word = [](uint32_t v) {
        std::vector<uint8_t> m(NET_LEN_SETTING);
        NetWriteWord(m.data(), v);
        return m;
    };
    // The slot number stands at byte 4 and the type at byte 6, each as 16 bits, after the four
    // bytes that come before the payload.
    auto slotType = [](uint16_t slot, uint16_t type) {
        std::vector<uint8_t> m(NET_LEN_SETTING);
        qv_PutU16(m.data() + 4, slot);
        qv_PutU16(m.data() + 6, type);
        return m;
    };
    auto assign = [](uint8_t slot, uint8_t idPlusOne) {
        std::vector<uint8_t> m(NET_LEN_SLOT_ASSIGNING);
        m[4] = slot;
        m[5] = idPlusOne;
        m[6] = m[7] = slot;
        return m;
    };
    auto switchSlots = [](uint8_t a, uint8_t b) {
        std::vector<uint8_t> m(NET_LEN_SWITCH_SLOTS);
        m[5] = a;
        m[6] = b;
        return m;
    };
    // The message names a participant that exists, so the card count at byte 157 is the only value
    // that can be refused.
    auto details = [&](uint8_t count) {
        std::vector<uint8_t> m(NET_LEN_DECK_DETAILS);
        m[4] = uint8_t(other->ddPlayer->id);
        m[157] = count;
        return m;
    };
    std::vector<uint8_t> contentSpec(NET_LEN_CONTENT_SPEC);
    std::vector<uint8_t> deckRequest(NET_LEN_REQUEST_DECK_INFO);
    // The drop counter that a case must raise; the other two have to stay at 0.
    enum Counter { WRONG_SENDER,
                   TOO_SHORT,
                   MALFORMED };
    struct Case {
        const char* what;
        int index;
        std::vector<uint8_t> bytes;
        int from; // peer
        Counter counter;
    };
    // The cases with a wrong sender come from peers[1], and the malformed and short ones from the
    // host, peers[0]. That keeps the reasons apart, since a message from the wrong member would be
    // refused for its sender.
    std::vector<Case> cases = {
        {"Start Loading from a member that is not the host", NET_MSG_START_LOADING, StartLoading(0), 1, WRONG_SENDER},
        {"a Local Spec from a member that is not the host", NET_MSG_LOCAL_SPEC, LocalSpec(0, 2, {1, 1, 0, 0}, 9), 1, WRONG_SENDER},
        {"a content check from a member that is not the host", NET_MSG_CONTENT_SPEC, contentSpec, 1, WRONG_SENDER},
        {"a slot type from a member that is not the host", NET_MSG_SLOT_TYPE, slotType(1, SLOT_CLOSED), 1, WRONG_SENDER},
        {"a game type from a member that is not the host", NET_MSG_GAME_TYPE, word(5), 1, WRONG_SENDER},
        {"a seat from a member that is not the host", NET_MSG_SLOT_ASSIGNING, assign(3, uint8_t(me->ddPlayer->id + 1)), 1, WRONG_SENDER},
        {"a slot switch from a member that is not the host", NET_MSG_SWITCH_SLOTS, switchSlots(0, 1), 1, WRONG_SENDER},
        {"a deck request from a member that is not the host", NET_MSG_REQUEST_DECK_INFO, deckRequest, 1, WRONG_SENDER},
        {"a slot type for slot 4", NET_MSG_SLOT_TYPE, slotType(4, SLOT_CLOSED), 0, MALFORMED},
        {"a slot type 9", NET_MSG_SLOT_TYPE, slotType(1, 9), 0, MALFORMED},
        {"a seat in slot 9", NET_MSG_SLOT_ASSIGNING, assign(9, uint8_t(me->ddPlayer->id + 1)), 0, MALFORMED},
        {"a switch with slot 5", NET_MSG_SWITCH_SLOTS, switchSlots(0, 5), 0, MALFORMED},
        {"game type 11", NET_MSG_GAME_TYPE, word(11), 0, MALFORMED},
        {"match mode 5", NET_MSG_LOCAL_SPEC, [] {
             std::vector<uint8_t> m = LocalSpec(0, 2, {1, 1, 0, 0}, 9);
             // The record is written as a valid one first and a single byte is replaced
             // afterwards, so the rest of the message stays well formed.
             m[2] = 0x54;
             return m;
         }(),
         0, MALFORMED},
        {"deck details of 101 cards", NET_MSG_DECK_DETAILS, details(101), 0, MALFORMED},
    };
    // Every set-up class one byte short of its minimum.
    for (int index : {int(NET_MSG_START_LOADING), int(NET_MSG_LOCAL_SPEC), int(NET_MSG_CONTENT_SPEC), int(NET_MSG_SLOT_ASSIGNING),
                      int(NET_MSG_AI_TAKEOVER), int(NET_MSG_SLOT_TYPE), int(NET_MSG_GAME_TYPE), int(NET_MSG_CAMPAIGN),
                      int(NET_MSG_DECK_INFO), int(NET_MSG_DECK_DETAILS), int(NET_MSG_REQUEST_DECK_INFO), int(NET_MSG_PLAYER_DETAILS),
                      int(NET_MSG_SWITCH_SLOTS), int(NET_MSG_TOGGLE_SWITCH_SLOTS)})
        cases.push_back({NetGameClassRow(index).name, index, std::vector<uint8_t>(NetGameClassRow(index).minLength - 1u), 0, TOO_SHORT});
    // A picture of everything the set-up messages could change here. The defaulted comparison
    // covers all members, so a field added to it is compared without further work.
    struct Lobby {
        int32_t mode, gameType;
        uint32_t seed;
        std::vector<int32_t> slots, seats;
        int32_t myState;
        bool operator==(const Lobby&) const = default;
    };
    auto look = [&] {
        Lobby l{NetGetGameMode(), NetGameType, NetMatch().seed, {}, {}, me->netState};
        for (const LobbySlot& s : LobbySlots()) {
            l.slots.push_back(s.type);
            // An empty slot is noted as -1, so a seat that was taken or freed shows up in the
            // comparison.
            l.seats.push_back(s.occupant ? s.occupant->lobbySlot : -1);
        }
        return l;
    };
    const Lobby before = look();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case, so the counters can be compared with exactly 1 and 0.
        NetResetMessageDrops();
        Deliver(c.bytes, c.index, peers[size_t(c.from)]);
        const NetMessageDrops& d = NetGetMessageDrops();
        EXPECT_EQ(d.wrongSender, c.counter == WRONG_SENDER ? 1u : 0u);
        EXPECT_EQ(d.tooShort, c.counter == TOO_SHORT ? 1u : 0u);
        EXPECT_EQ(d.malformed, c.counter == MALFORMED ? 1u : 0u);
        EXPECT_EQ(d.perClass[c.index], 1u);
        // The picture from before the first case serves for all of them: nothing may change, not
        // even bit by bit over the whole run.
        EXPECT_TRUE(look() == before);
        EXPECT_EQ(loads, 0);
    }
}

// The choice of decks needs no session, so this fixture fills only the deck table and the player
// data. Participants are created without a session record.
class DeckChoice : public ::testing::Test {
protected:
    MatchData data;
    void SetUp() override
    {
        VOR::CDeckTable& decks = VOR::CDeckTable::Instance();
        // The deck table is shared by the whole process, so decks of earlier tests are removed
        // first.
        decks.Clear();
        for (int uid : {9001, 9002, 9003}) {
            const std::string name = "DECK_" + std::to_string(uid);
            // Every deck gets a different size, so a card count shows which deck was taken: 9001
            // has 11 + 3 = 14 cards, 9002 has 15 and 9003 has 16.
            const std::string text = "<Deck version=\"1\" uid=\"" + std::to_string(uid) + "\"><Card name=\"PLAINS\" quantity=\"" +
                                     std::to_string(uid - 8990) + "\"/><Card name=\"ISLAND\" quantity=\"3\"/></Deck>";
            ASSERT_TRUE(decks.ReadDeckText(text, name + ".xml", -1));
        }
        NetSetPlayerData(&data);
        NetGameType = 2;
    }
    void TearDown() override
    {
        // The participants go first because their state points to a deck; the table is cleared
        // only when nobody refers to it any more.
        NetClearPlayers();
        NetSetPlayerData(nullptr);
        VOR::CDeckTable::Instance().Clear();
        NetGameType = 0;
    }
};

// One function serves four cases: a local human who takes a named or a random deck, a sealed game,
// a computer and a remote participant. The last one may not be given a deck from here.
TEST_F(DeckChoice, ThisMachinesParticipantsChooseTheirDecks)
{
    // Has to be set before the participant is created, since that is when the current deck is
    // taken.
    data.current = 9002;
    NetPlayerInfo* p = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    NetPlayerState& s = *p->state;
    // The profile's current deck, taken at creation.
    EXPECT_EQ(s.deckUid, 9002u);
    EXPECT_EQ(s.deckName, L"DECK_9002");
    ASSERT_NE(s.deck, nullptr);
    EXPECT_EQ(std::memcmp(s.deckData, s.deck->GetDigest().data(), 32), 0);
    EXPECT_EQ(s.deckCardCount, 12 + 3);
    // Bit 0x04 tells a random choice from a named one. It is clear for the current deck and set by
    // each draw below.
    EXPECT_EQ(s.deckFlags & 0x04, 0);
    // A random deck is one of the available ones, never the excluded one.
    std::set<uint32_t> drawn;
    // Forty draws make a false alarm very unlikely: if both decks are equally likely, one of them
    // is missed with a chance of 2 / 2^40, about two in a million million.
    for (int i = 0; i < 40; ++i) {
        // The -2 asks for a random deck and the last argument is the one to leave out.
        s.ChooseDeck(-2, 0, 9001);
        drawn.insert(s.deckUid);
        EXPECT_EQ(s.deckFlags & 0x04, 0x04);
        EXPECT_EQ(s.deckName, L"DECK_" + std::to_wstring(s.deckUid));
    }
    EXPECT_EQ(drawn, (std::set<uint32_t>{9002, 9003}));
    // A sealed game plays the sealed slot's pool.
    NetGameType = 10;
    // The deck asked for, 9003, is passed over in a sealed game; the second argument, slot 4,
    // becomes the deck's uid.
    s.ChooseDeck(9003, 4, -1);
    EXPECT_EQ(s.deckUid, 4u);
    EXPECT_EQ(s.deckName, L"Q77_SEALED_POOL");
    // A computer participant plays the deck's default cards: its main list, in order.
    NetGameType = 2;
    NetPlayerInfo* ai = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_LOCAL_AI, nullptr, 0, 2);
    ai->state->ChooseDeck(9003, 0, -1);
    EXPECT_EQ(ai->state->deckUid, 9003u);
    ASSERT_EQ(ai->state->deckCardCount, 13 + 3);
    for (uint8_t i = 0; i < 16; ++i) EXPECT_EQ(ai->state->deckCards[i], i);
    // The positions 0 to 15 cover the 13 + 3 cards. The entry after the last card holds 255, so
    // the list can also be told to end there.
    EXPECT_EQ(ai->state->deckCards[16], 255);
    // A remote participant's deck comes from the wire: only the name follows its uid.
    NetPlayerInfo* r = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 1);
    r->state->deckUid = 9001;
    // Deck 9001 has 14 cards in the table, so a count of 7 would not survive if the choice filled
    // in the deck from here.
    r->state->deckCardCount = 7;
    r->state->ChooseDeck(-2, 0, -1);
    EXPECT_EQ(r->state->deckUid, 9001u);
    EXPECT_EQ(r->state->deckCardCount, 7);
    EXPECT_EQ(r->state->deckName, L"DECK_9001");
}

// A voice chat that only keeps what it is told: which players were added, who is muted and which
// push-to-talk keys were set. It does not own the players, so they have to be removed before their
// session record goes.
class FakeVoice final : public QV::IVoiceChat {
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
    // Having voice and being muted are separate here: a muted player still counts as having voice,
    // and a null player has none.
    bool HasVoice(const QV::qvVoicePlayer* p) override { return p && p->voiceFlag; }
    void SetPushToTalkControl(int device, int key) override { pushToTalk.push_back({device, key}); }
    void ClearPushToTalk() override {}
    void SetMuted(QV::qvVoicePlayer* p, bool muted, int) override { p->muted = muted; }
    std::vector<std::pair<int, int>> pushToTalk;
    bool IsMuted(const QV::qvVoicePlayer* p) override { return p && p->muted; }
};

TEST(NetVoiceTest, MuteAndAvailabilityGoThroughVoiceChat)
{
    // Both participants share this record, and it lives on the stack. NetClearPlayers has to run
    // before the test returns.
    qvDDPlayerRecord session;
    NetPlayerInfo* mine = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    mine->ddPlayer = &session;
    NetPlayerInfo* theirs = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, &session, 0, 1);
    // No voice chat: voice is off here, a mute is only recorded.
    NetSetVoiceChat(nullptr);
    NetSetVoiceMuted(*theirs, true);
    EXPECT_EQ(theirs->voiceMuted, 1);
    EXPECT_FALSE(NetIsVoiceAvailable(*mine));
    EXPECT_TRUE(NetIsVoiceAvailable(*theirs));
    FakeVoice chat;
    // The participants already exist at this point and are handed to the new voice chat; further
    // down it is found to hold both.
    NetSetVoiceChat(&chat);
    EXPECT_TRUE(NetIsVoiceAvailable(*mine));
    NetSetVoiceMuted(*theirs, true);
    EXPECT_FALSE(NetIsVoiceAvailable(*theirs));
    NetSetVoiceMuted(*theirs, false);
    EXPECT_TRUE(NetIsVoiceAvailable(*theirs));
    // A guest's switch stays its own.
    theirs->isGuest = 1;
    // The mute of a guest is not passed on to the voice chat, so the availability read back stays
    // true.
    NetSetVoiceMuted(*theirs, true);
    EXPECT_TRUE(NetIsVoiceAvailable(*theirs));
    EXPECT_EQ(chat.players.size(), 2u);
    // The menus' push-to-talk reaches the same voice chat, and nothing once it is gone.
    QV::UISoundManager::EnablePushToTalk();
    EXPECT_EQ(chat.pushToTalk, (std::vector<std::pair<int, int>>{{-1, 225}}));
    NetClearPlayers();
    EXPECT_TRUE(chat.players.empty());
    // The voice chat is a local object, so it is taken out before it is destroyed.
    NetSetVoiceChat(nullptr);
    QV::UISoundManager::EnablePushToTalk();
    EXPECT_EQ(chat.pushToTalk.size(), 1u);
}

} // namespace

namespace {

// The rules know nothing of participants and ask through the services. The test loads a match
// first, so that teams and seats exist, and then reads seed, seat kind, option flags and deck from
// there.
TEST_F(Match, TheRulesSeeTheParticipantsThroughTheNetworkServices)
{
    NetPlayerInfo* me = Local(0);
    NetPlayerInfo* guest = Remote(peers[0], 1, L"Ilse");
    // Put into the record together before the loading, so that the seed the rules take is known in
    // advance.
    NetMatch().seed = 31337;
    NetMatch().seedDecided = true;
    NetStartLoading(); // teams 0 and 1, one seat each
    CNetworkServices& services = NetServices();
    EXPECT_TRUE(services.IsNetworkGame());
    // The host's seed, once a match.
    uint32_t seed = 0;
    EXPECT_TRUE(services.TakeHostSeed(seed));
    EXPECT_EQ(seed, 31337u);
    // Taking the seed uses it up: a second call in the same match gives false.
    EXPECT_FALSE(services.TakeHostSeed(seed));
    // A duel player's unique id is its participant's network id.
    guest->state->optionBits = NET_OPT_OPTIONAL_ABILITIES;
    EXPECT_EQ(services.GetSlotKind(int32_t(me->NetworkId())), int32_t(NET_LOCAL_HUMAN));
    EXPECT_EQ(services.GetSlotKind(int32_t(guest->NetworkId())), int32_t(NET_REMOTE_HUMAN));
    // An id that belongs to no participant gives -1, which is no seat kind.
    EXPECT_EQ(services.GetSlotKind(0x0303), -1);
    EXPECT_EQ(services.GetSlotFlags(int32_t(guest->NetworkId())), VOR::INetworkServices::SLOT_AUTO_OPTIONAL);
    // The deck the guest sent: positions and lands; none for this machine's own seat.
    VOR::ParticipantDeck deck;
    EXPECT_FALSE(services.GetParticipantDeck(0, deck));
    EXPECT_FALSE(services.GetParticipantDeck(1, deck)); // nothing received yet
    guest->state->deckCardCount = 3;
    // The positions are out of order on purpose, to show that they reach the rules as 4, 0, 9 and
    // are not sorted.
    guest->state->deckCards[0] = 4;
    guest->state->deckCards[1] = 0;
    guest->state->deckCards[2] = 9;
    // With this bit set, the extra bytes come out as the deck's lands: deckExtra[4] is read back
    // as lands[4].
    guest->state->deckFlags = 0x08;
    guest->state->deckExtra[4] = 17;
    ASSERT_TRUE(services.GetParticipantDeck(1, deck));
    EXPECT_EQ(deck.cardPositions, (std::vector<int32_t>{4, 0, 9}));
    EXPECT_TRUE(deck.hasLands);
    EXPECT_EQ(deck.lands[4], 17);
    EXPECT_NE(deck.state, VOR::ParticipantDeck::STATE_WHOLE_DECK);
}

} // namespace

namespace {

// One call sends the spec and then the order to load, and loads the duel on this machine. Clients
// hold an order that arrives too early, but the host still sends both in the order in which they
// are used.
TEST_F(Match, TheHostsLoadingStepSendsLocalSpecBeforeStartLoading)
{
    Local(0);
    Remote(peers[0], 1, L"Ilse");
    NetMatch().seed = 99;
    NetSetGameMode(NET_MODE_DECKS_KNOWN);
    NetTestKit::Net().sent.clear();
    NetHostStartLoading();
    EXPECT_EQ(NetGetGameMode(), NET_MODE_LOADING);
    EXPECT_EQ(loads, 1);
    // Without a profile id the client id is all 0xFF.
    for (uint8_t b : NetMatch().clientId) EXPECT_EQ(b, 0xFF);
    DDFlush(0x7F);
    std::vector<int> order;
    for (const NetTestKit::Sent& s : NetTestKit::Net().sent) {
        // Looks only at the traffic to the peer that has a seat in this match, so the order is the
        // one that this single receiver sees.
        if (!qv_NAL_SameAddress(s.destination, NetTestKit::PeerAddress(0))) continue;
        NetTestKit::ForEachMessage(s.bytes, [&](const uint8_t* m, uint32_t length, uint16_t word) {
            // The word holds more than the class, so the other bits are masked off before the
            // class is looked up.
            const int index = NetGameClassIndex(uint16_t(word & QV_MSG_CLASS_MASK));
            if (index == NET_MSG_LOCAL_SPEC) {
                NetLocalSpec r;
                ASSERT_TRUE(NetReadLocalSpec(m, length, r));
                EXPECT_EQ(r.seed, 99u);
                EXPECT_EQ(r.countMinusOne + 1, 2);
            }
            if (index == NET_MSG_LOCAL_SPEC || index == NET_MSG_START_LOADING) order.push_back(index);
        });
    }
    EXPECT_EQ(order, (std::vector<int>{NET_MSG_LOCAL_SPEC, NET_MSG_START_LOADING}));

    // With the online layer's metrics installed, Start Loading carries the primary profile's
    // client id, and the host keeps the one it sent.
    struct ProfileMetrics final : INetMetrics {
        bool IsBusy() override { return false; }
        void Update() override {}
        void Terminate() override {}
        // Gives the bytes 0xA0 to 0xAF. All sixteen differ, so a shifted or shortened copy would
        // be noticed.
        void ClientId(uint8_t out[16]) override
        {
            for (uint8_t i = 0; i < 16; ++i) out[i] = uint8_t(0xA0 + i);
        }
    } metrics;
    NetSetMetrics(&metrics);
    NetTestKit::Net().sent.clear();
    EXPECT_GT(NetSendStartLoadingGame(), 0);
    // Removed directly after the sending, before the checks, so the local object does not stay
    // registered when an assertion ends the test.
    NetSetMetrics(nullptr);
    for (uint8_t i = 0; i < 16; ++i) EXPECT_EQ(NetMatch().clientId[i], 0xA0 + i);
    DDFlush(0x7F);
    int carried = 0;
    for (const NetTestKit::Sent& s : NetTestKit::Net().sent)
        NetTestKit::ForEachMessage(s.bytes, [&](const uint8_t* m, uint32_t length, uint16_t word) {
            if (NetGameClassIndex(uint16_t(word & QV_MSG_CLASS_MASK)) != NET_MSG_START_LOADING) return;
            NetStartLoadingRecord r;
            ASSERT_TRUE(NetReadStartLoading(m, length, r));
            EXPECT_EQ(std::memcmp(r.clientId, NetMatch().clientId, 16), 0);
            ++carried;
        });
    EXPECT_EQ(carried, 1);
}

} // namespace

namespace {

// The game type, the text in the storefront lobby and the ratings follow the player maximum, but
// only within a family: free-for-all stays free-for-all, and two-headed does not change at all.
TEST_F(Match, TheLobbysGameTypeFollowsTheSessionsMaximumOfPlayers)
{
    // The double takes the place of the storefront and keeps the lobby data in a map, so the test
    // can read what other players would see.
    storetest::StorefrontDouble* store = storetest::UseDouble();
    ASSERT_EQ(qv_Steam_Initialise("game"), 0);
    ASSERT_TRUE(qv_Steam_CreateLobby(QV::STOREFRONT_LOBBY_PUBLIC, 4));
    qv_Steam_SetCurrentLobby(store->lobby);
    NetPlayerInfo* me = Local(0);
    Remote(peers[0], 1, L"Ilse");
    NetSlotContext& c = NetSlots();
    c.inSession = true;
    c.maxPlayers = 4;
    // NetChangeMaxPlayers only moves the number; this hook is how the game type and the lobby text
    // follow it.
    NetSlotHooksTable().maxPlayersChanged = NetRefreshLobbyGameType;
    struct Case {
        int32_t gameTypeBefore, maxPlayers;
        // In the free-for-all rows the type equals the maximum, so 3 players give type 3. In the
        // other family it is the maximum plus 5: 3 players give 8 and 2 give 7.
        int32_t gameType;
        const char* text;
    } cases[] = {
        {2, 3, 3, "FFA_PLAYER_3P"},
        {3, 4, 4, "FFA_PLAYER_4P"},
        {4, 2, 2, "FFA_PLAYER_2P"},
        {7, 3, 8, "RIFTWALK_PLAYER_3P"},
        {9, 2, 7, "RIFTWALK_PLAYER_2P"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        NetGameType = k.gameTypeBefore;
        c.currentMaxPlayers = k.maxPlayers;
        NetRefreshLobbyGameType();
        EXPECT_EQ(NetGameType, k.gameType);
        EXPECT_EQ(store->lobbyData["GAME_TYPE"], k.text);
        // This machine's participant now carries the rating of the new type.
        EXPECT_EQ(me->rating, 1000 + NetRatingGameType(k.gameType));
    }
    // The maximum moves by one within 1 and the session's maximum, and the type follows.
    NetGameType = 2;
    c.currentMaxPlayers = 2;
    // From 2 the maximum goes to 3, and the hook turns type 2 into type 3.
    NetChangeMaxPlayers(+1);
    EXPECT_EQ(NetGameType, 3);
    // A two-headed lobby keeps its key; the server can be hidden.
    NetSetLobbyGameType2HG();
    EXPECT_EQ(store->lobbyData["GAME_TYPE"], "2HG_4_PLAYER");
    // The maximum falls, but the two-headed lobby keeps type 5 and its text, since its number of
    // players does not choose the type.
    NetChangeMaxPlayers(-1);
    EXPECT_EQ(NetGameType, 5);
    EXPECT_EQ(store->lobbyData["GAME_TYPE"], "2HG_4_PLAYER");
    NetShowServer(false);
    EXPECT_EQ(store->lobbyData["DISPLAY_SERVER"], "NO");
    // Off the host nothing is written.
    DDClearHostFlag();
    // The value stays at the NO written while this machine was still the host.
    NetShowServer(true);
    EXPECT_EQ(store->lobbyData["DISPLAY_SERVER"], "NO");
    // The hook and the slot context are global and not reset by the fixture's own TearDown, so the
    // test does it here. The storefront is shut down while the double is still in place and the
    // backend is removed last.
    NetSlotHooksTable() = NetSlotHooks{};
    c = NetSlotContext{};
    qv_Steam_ResetLobbyState();
    qv_Steam_Shutdown();
    QV::Storefront::Instance().SetBackend(nullptr);
}

} // namespace

namespace {

// The deck request the host queued to peer 0 since the last clear (false when none).
bool QueuedDeckRequest(NetDeckRequest& out)
{
    // The flush turns queued messages into sent ones, without which the search would find nothing.
    // If there are several deck requests, the last one decides both the result and the contents of
    // out; with none, out is left as it was.
    DDFlush(0x7F);
    bool found = false;
    for (const NetTestKit::Sent& s : NetTestKit::Net().sent) {
        NetTestKit::ForEachMessage(s.bytes, [&](const uint8_t* m, uint32_t length, uint16_t word) {
            if (NetGameClassIndex(uint16_t(word & QV_MSG_CLASS_MASK)) == NET_MSG_REQUEST_DECK_INFO)
                found = NetReadRequestDeckInfo(m, length, out);
        });
    }
    return found;
}

// When two partners hold the same deck, the one marked with 0x10 has to choose again, and the
// choice is made on the machine where it plays. The first part runs as host for both cases, the
// second as the peer that is asked.
TEST_F(Match, TeamMatesSharingADeckHaveTheMarkedOnePickAgainWhereItPlays)
{
    NetGameType = 5;
    NetResetLobbySlots(true);
    NetPlayerInfo* mine = Local(0);
    NetPlayerInfo* guest = Remote(peers[0], 1, L"Ilse");
    // Net state 1 keeps the guest from holding back the start.
    NetSetNetState(*guest, 1);
    struct Case {
        const char* what;
        NetPlayerInfo* marked;
        uint8_t flagOfGuest;
        bool minePicked;
    } cases[] = {
        {"the peer's participant is asked to pick again", guest, 1, false},
        {"this machine's participant picks at once", mine, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // NetStartMatch leaves the lobby mode, so each case has to go back to it.
        NetSetGameMode(NET_MODE_LOBBY);
        mine->state->deckUid = guest->state->deckUid = 9001;
        mine->state->deckFlags = guest->state->deckFlags = 0;
        c.marked->state->deckFlags = 0x10;
        NetTestKit::Net().sent.clear();
        NetStartMatch();
        NetDeckRequest r;
        ASSERT_TRUE(QueuedDeckRequest(r));
        // The entries go by seat: entry 1 belongs to the guest in slot 1. A request is sent in
        // both cases, because the guest's deck is needed either way; only its flag differs.
        EXPECT_EQ(r.sessionId[1], guest->ddPlayer->id);
        EXPECT_EQ(r.requestFlag[1], c.flagOfGuest);
        EXPECT_EQ(r.requestFlag[0], 0);
        EXPECT_EQ(guest->state->deckRequestFlag, 0); // asked once
        EXPECT_EQ(mine->state->deckUid != 9001, c.minePicked);
    }
    // On the peer's side: the participant named with the flag takes another deck.
    BecomeClient();
    mine->state->deckUid = 9001;
    NetDeckRequest r;
    // The request names this machine's own participant by its session id in entry 0, with the flag
    // that asks for another deck.
    r.sessionId[0] = mine->ddPlayer->id;
    r.requestFlag[0] = 1;
    std::vector<uint8_t> m(NET_LEN_REQUEST_DECK_INFO);
    NetWriteRequestDeckInfo(m.data(), r);
    Deliver(m, NET_MSG_REQUEST_DECK_INFO, peers[0]);
    EXPECT_NE(mine->state->deckUid, 9001u);
    EXPECT_EQ(mine->state->deckFlags & 0x04, 0x04);
    EXPECT_EQ(mine->state->deckRequestFlag, 0); // used up
    // Without the flag the choice stays.
    const uint32_t chosen = mine->state->deckUid;
    r.requestFlag[0] = 0;
    NetWriteRequestDeckInfo(m.data(), r);
    Deliver(m, NET_MSG_REQUEST_DECK_INFO, peers[0]);
    EXPECT_EQ(mine->state->deckUid, chosen);
}

TEST_F(Match, AnInvitationOpensTheStorefrontsDialogForAProfileThatIsNoGuests)
{
    storetest::StorefrontDouble* store = storetest::UseDouble();
    ASSERT_EQ(qv_Steam_Initialise("game"), 0);
    struct Case {
        const char* what;
        bool guest;
        // -1 stands for the main profile. Profile 2 does not exist, as MatchData knows only
        // profile 0.
        int32_t localIndex;
        bool opened;
    } cases[] = {
        {"the main profile", false, -1, true},
        {"a guest", true, -1, false},
        {"no such profile", false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store->calls.clear();
        data.guest = c.guest;
        EXPECT_EQ(NetInviteFriend(c.localIndex), c.opened);
        // The whole list of calls is compared, so an opened dialog must be the only thing that
        // happened, and a refused invitation must not have reached the storefront at all.
        EXPECT_EQ(store->calls == std::vector<std::string>{"overlay LobbyInvite"}, c.opened);
        // What the lobby screen says: no profile to invite with, or no storefront lobby to invite to.
        EXPECT_EQ(NetInviteFriends(c.localIndex), c.opened ? NET_INVITE_NOT_LISTED : NET_INVITE_NO_PROFILE);
    }
    data.guest = false;
    // In a lobby every friend not in it yet is invited through the storefront.
    store->CreateLobby(2, 4);
    qv_Steam_SetCurrentLobby(store->lobby);
    // Friend 102 is already a member, so only 103 and 104 are left to invite. Member 101 is no
    // friend and plays no part.
    store->members = {101, 102};
    store->friends = {102, 103, 104};
    store->calls.clear();
    EXPECT_TRUE(NetInviteFriend(-1));
    EXPECT_EQ(store->calls, (std::vector<std::string>{"overlay LobbyInvite", "invite 103", "invite 104"}));
    // Counted as the screen says it: two invited; with every friend in the lobby, none.
    EXPECT_EQ(NetInviteFriends(-1), 2);
    store->members = {101, 102, 103, 104};
    // The result 0 means that there was a lobby and nobody left to invite, which differs from the
    // two codes checked in the rows above.
    EXPECT_EQ(NetInviteFriends(-1), 0);
    qv_Steam_SetCurrentLobby(0);
    qv_Steam_Shutdown();
}

} // namespace
