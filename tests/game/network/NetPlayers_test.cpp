// The participant records and the gates over them, on a fake network game view.
#include "game/network/NetGates.h"
#include "game/network/NetLobbyData.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetResync.h"
#include "game/network/NetVoice.h"

#include "engine/net/DataDist.h"
#include "engine/render/Image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

namespace {

using namespace NET;

// Two profiles: slot 0 a named player with every option flag, slot 1 a guest without options.
class FixturePlayerData final : public INetPlayerData {
public:
    // With the display allowed as well, these flags give profile 0 an option byte of 0xFF, while
    // profile 1, which has none of them, ends with 0x10 alone.
    uint32_t flags0 = NET_OPTA_COMBAT_ANIMATION | NET_OPTA_AUTO_DAMAGE | NET_OPTA_SIMPLE_TARGETING | NET_OPTA_AUTO_RESOLUTION |
                      NET_OPTA_OPTIONAL_ABILITIES;
    // The second condition for the combat animation bit; InitByKind turns it off to show that the
    // profile's flag is not enough.
    bool display = true;
    bool HasProfile(int32_t i) const override { return i == 0 || i == 1; }
    std::wstring ProfileName(int32_t i) const override { return i == 0 ? L"Maren" : L"Guest"; }
    bool IsGuest(int32_t i) const override { return i == 1; }
    uint32_t OptionFlagsA(int32_t i) const override { return i == 0 ? flags0 : 0; }
    bool CombatAnimationDisplayed() const override { return display; }
    bool AvatarEntryOpen(int32_t i) const override { return i == 0; }
    int OwnedDeckCount(int32_t i) const override { return i == 0 ? 1 : 3; }
    std::array<uint32_t, 4> PackMask() const override { return {1, 0, 0, 0}; }
    // Each game type has a rating of its own, 1020 for type 2 and 1050 for type 5, so a test can
    // tell from the number which type was looked up.
    int32_t Rating(int32_t i, int32_t type) const override { return i == 0 ? 1000 + 10 * type : 0; }
    uint8_t PersonaId(int32_t i) const override { return i == 0 ? 7 : 0; }
    uint8_t TitleId(int32_t i) const override { return i == 0 ? 3 : 0; }
};

// The participant lists, the game view and the player data source are shared by the whole process.
// The fixture therefore puts all three into a known state before a test and again after it.
class NetPlayersTest : public ::testing::Test {
protected:
    FixturePlayerData data;

    void SetUp() override
    {
        NetClearPlayers();
        NetView() = NetGameView{};
        NetSetPlayerData(&data);
    }
    void TearDown() override
    {
        NetClearPlayers();
        NetView() = NetGameView{};
        // The data source is a member of this fixture, so the pointer to it is withdrawn before
        // the fixture goes.
        NetSetPlayerData(nullptr);
    }
    // Makes the view that of a running network game, on the host or on a client. It writes three
    // fields and leaves the others, so mainDuel, queuedActions or timers set earlier stay as they
    // were.
    static void InGame(bool host)
    {
        NetView().runLevel = 3;
        NetView().host = host;
        NetView().mode = 6;
    }
};

TEST_F(NetPlayersTest, InitByKind)
{
    qvDDPlayerRecord remote;
    remote.name = L"Tovin";
    // One row for each kind of participant. localIndex is what Init is given and storedIndex what
    // the record must keep: a remote human passed 5 and a remote computer passed 2 both end with
    // NET_REMOTE_INDEX. The name comes from the profile for a local human, from the session player
    // for a remote participant, and is empty for a local computer.
    struct Case {
        const char* what;
        int32_t localIndex;
        uint32_t kind;
        qvDDPlayerRecord* dd;
        const wchar_t* name;
        int32_t storedIndex;
        bool local;
        uint8_t optionBits;
        uint16_t cardFlags;
        uint8_t guest;
    } cases[] = {
        {"local human", 0, NET_LOCAL_HUMAN, nullptr, L"Maren", 0, true, 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x40 | 0x80, 0x0101, 0},
        {"local guest", 1, NET_LOCAL_HUMAN, nullptr, L"Guest", 1, true, 0x10, 0x0101, 1},
        {"remote human", 5, NET_REMOTE_HUMAN, &remote, L"Tovin", NET_REMOTE_INDEX, false, 0, 0, 0},
        {"local computer", NET_REMOTE_INDEX, NET_LOCAL_AI, nullptr, L"", NET_REMOTE_INDEX, true, 0x04, 0, 0},
        {"remote computer", 2, NET_REMOTE_AI, &remote, L"Tovin", NET_REMOTE_INDEX, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts with empty lists, so that the sizes checked at the end count this row's
        // participant alone.
        NetClearPlayers();
        NetPlayerInfo* p = NetPlayerInfo::Init(c.localIndex, c.kind, c.dd, 7, 2);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->name, c.name);
        EXPECT_EQ(p->localIndex, c.storedIndex);
        EXPECT_EQ(p->kind, c.kind);
        EXPECT_EQ(p->step, NET_NO_STEP);
        EXPECT_EQ(p->teamIndex, -1);
        EXPECT_EQ(p->netState, 1);
        EXPECT_EQ(p->busy, 0);
        EXPECT_EQ(p->creationFlag, 7);
        // Every kind starts out needing the mask, this machine's human included;
        // NetEnsureAvatarMask settles it later.
        EXPECT_EQ(p->needsAvatarMask, 1);
        EXPECT_EQ(p->isGuest, c.guest);
        ASSERT_NE(p->state, nullptr);
        EXPECT_EQ(p->state->owner, p);
        EXPECT_EQ(p->state->deckUid, NET_NO_DECK_UID);
        EXPECT_EQ(p->state->deckCards[99], 255);
        EXPECT_EQ(p->state->undoHash, -1);
        // A permission byte of 1 means that no request is outstanding, so a new participant is not
        // held back by one.
        EXPECT_EQ(p->state->CanPlayCard, 1);
        EXPECT_EQ(p->state->optionBits, c.optionBits);
        EXPECT_EQ(p->lobbyCard.flags, c.cardFlags);
        EXPECT_EQ(p->lobbySlot, 2);
        EXPECT_TRUE(NetLobbySlotMarks().occupied[2]);
        EXPECT_EQ(NetPlayerList().size(), 1u);
        // The local list holds this machine's computers as well as its humans, so three of the
        // five rows appear in it.
        EXPECT_EQ(NetLocalPlayerList().size(), c.local ? 1u : 0u);
    }
    // The combat animation bit needs the display to allow it as well.
    NetClearPlayers();
    // The profile's flag stays set and only the display refuses, so the missing bit can have no
    // other cause.
    data.display = false;
    EXPECT_EQ(NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, -1)->state->optionBits & NET_OPT_COMBAT_ANIMATION, 0);
}

// A participant's options, persona, title and the rating of the game type go into its details
// block, and a peer reading that block sees the same values.
TEST_F(NetPlayersTest, OptionsAndTheRatingOfTheGameTypeTravelInTheDetailsBlock)
{
    qvDDPlayerRecord session;
    session.id = 9;
    NetPlayerInfo* mine = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, &session, 0, 0);
    NetPlayerInfo* theirs = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 1);
    const uint8_t bits = mine->state->optionBits;
    ASSERT_EQ(bits, 0xFF);
    // The rating shows which type was looked up: 7, 8 and 9 share the ratings of 2, 3 and 4, and
    // 10 has that of 9 (1000 + 10 * 9 = 1090). The order of the rows matters, because 6 and 0
    // expect the 1050 that type 5 left behind.
    struct Case {
        int32_t gameType;
        uint32_t rating; // types 6 and 0 have none: they keep what the type before gave
    } cases[] = {{2, 1020}, {7, 1020}, {3, 1030}, {8, 1030}, {4, 1040}, {9, 1040}, {5, 1050}, {6, 1050}, {0, 1050}, {10, 1090}};
    // The game type is a global, so it is put back after the loop. The checks in between are all
    // EXPECTs, which do not leave the test early and skip that.
    const int32_t before = NetGameType;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gameType);
        NetGameType = c.gameType;
        // Works out the local participants' options and rating for the game type just set and
        // writes them into their details blocks, which the checks below read byte by byte.
        NetRefreshLocalOptions();
        EXPECT_EQ(mine->state->rating, c.rating);
        EXPECT_EQ(mine->rating, int32_t(c.rating));
        const uint8_t* b = mine->state->playerBytes;
        EXPECT_EQ(b[0], 9);
        // The rating lies in bytes 4 to 7 with the lowest byte first: 1020 is 0x3FC, so byte 4
        // holds 0xFC and byte 5 holds 0x03.
        EXPECT_EQ(uint32_t(b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24), c.rating);
        EXPECT_EQ(b[NET_DETAILS_PERSONA], 7);
        EXPECT_EQ(b[NET_DETAILS_OPTIONS], bits);
        EXPECT_EQ(b[NET_DETAILS_TITLE], 3);

        // Handing this machine's block to the remote record takes the place of the journey over
        // the network; the record must fill its fields from the bytes alone.
        NetRefreshOptions(*theirs, b);
        EXPECT_EQ(theirs->state->rating, c.rating);
        EXPECT_EQ(theirs->rating, int32_t(c.rating));
        EXPECT_EQ(theirs->state->optionBits, bits);
        EXPECT_EQ(theirs->state->personaId, 7);
        EXPECT_EQ(theirs->state->titleId, 3);
        // The receiver also keeps the 20 bytes as they came, the ones it has no check for here
        // included.
        EXPECT_EQ(std::memcmp(theirs->state->playerBytes, b, 20), 0);
    }
    NetGameType = before;
    // Without a block a remote participant keeps what it was sent; the card is no local human's.
    NetRefreshOptions(*theirs);
    // The bits are still those read from the last block, so a refresh without one must not work
    // them out from a profile, which a remote participant does not have.
    EXPECT_EQ(theirs->state->optionBits, bits);
    EXPECT_EQ(theirs->lobbyCard.flags, 0);
    EXPECT_EQ(mine->lobbyCard.flags, 0x0101);
    EXPECT_EQ(mine->lobbyCard.name, L"Maren");
}

// A lobby card's persona record: made with the default persona picture, then the participant's
// persona and title with the assets' picture for it (one reference held, the one before given
// back); without a picture from the assets the card keeps its own. Removing the participant gives
// the last one back.
TEST_F(NetPlayersTest, TheLobbyCardShowsTheParticipantsPersonaPicture)
{
    // Each new record comes with one reference, which the test holds to the end. That way the
    // counts can still be read after the cards have let go of the pictures.
    qvImage* seven = qv_Image_NewRecord("persona card test: 7");
    qvImage* other = qv_Image_NewRecord("persona card test: other");
    // Persona 7 is the local profile's, and 0 is what a remote participant has before its details
    // arrive.
    std::map<int32_t, qvImage*> pictures = {{7, seven}, {0, other}};
    bool serving = true; // the assets have pictures
    // The hook reads this test's local variables by reference, so it must be taken out of the
    // table before they go out of scope.
    NetLobbyCardHooksTable().personaImage = [&](int32_t id) -> qvImage* {
        if (!serving) return nullptr;
        const auto it = pictures.find(id);
        return it == pictures.end() ? nullptr : it->second;
    };
    NetPlayerInfo* mine = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    NetPlayerInfo* theirs = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 1);
    // Both persona records are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(mine->lobbyCard.persona && theirs->lobbyCard.persona);
    // This refers into the participant's own card, so it is good only until NetClearPlayers
    // removes the participant.
    const NetPersonaRecord& card = *mine->lobbyCard.persona;
    EXPECT_EQ(card.ownerIndex, 0);
    EXPECT_EQ(card.personaId, 7);
    EXPECT_EQ(card.titleId, 3);
    EXPECT_EQ(card.image, seven);
    EXPECT_EQ(theirs->lobbyCard.persona->ownerIndex, NET_REMOTE_INDEX);
    EXPECT_EQ(theirs->lobbyCard.persona->image, other) << "a remote participant's persona 0 until its details";
    // Each record holds one reference: ours, plus one for each card showing it.
    EXPECT_EQ(qv_Image_AddRef(seven), 3);
    // qv_Image_AddRef returns the new count, which is how the test reads it; this release takes
    // that extra reference off again. The 3 was ours, the local card's and the extra one.
    qv_Image_Release(seven);
    // The details name persona 7: the remote card's picture changes, the old one's reference goes.
    uint8_t details[20] = {};
    details[NET_DETAILS_PERSONA] = 7;
    NetRefreshOptions(*theirs, details);
    EXPECT_EQ(theirs->lobbyCard.persona->image, seven);
    // Ours and the one just added. Had the remote card kept its old reference, this would be 3.
    EXPECT_EQ(qv_Image_AddRef(other), 2) << "given back";
    qv_Image_Release(other);
    // No picture from the assets: the card keeps what it shows.
    serving = false;
    details[NET_DETAILS_PERSONA] = 9;
    NetRefreshOptions(*theirs, details);
    // The id follows the details even when there is no picture for it, so id and picture may
    // differ: here the id is 9 and the picture is still that of persona 7.
    EXPECT_EQ(theirs->lobbyCard.persona->personaId, 9);
    EXPECT_EQ(theirs->lobbyCard.persona->image, seven);
    NetClearPlayers();
    EXPECT_EQ(qv_Image_AddRef(seven), 2) << "both cards gave theirs back";
    NetLobbyCardHooksTable().personaImage = nullptr;
    // The picture seven appears twice because the count read after NetClearPlayers added a
    // reference that has not been released yet.
    for (qvImage* image : {seven, seven, other}) qv_Image_Release(image);
}

// The avatar mask: a remote human bound to a session player that is no guest takes the mask
// picture for its lobby slot once it has one; a guest, a computer or this machine's player sets no
// slot's mask (this machine's human needs none after its binding). Clearing the participants gives
// the slots' references back.
TEST_F(NetPlayersTest, ARemoteHumansLobbySlotTakesTheAvatarMask)
{
    // Made under the name that NetEnsureAvatarMask looks for, so the picture it puts in a slot can
    // be compared with this pointer.
    qvImage* mask = qv_Image_NewRecord(NET_AVATAR_MASK_IMAGE);
    qvDDPlayerRecord session;
    // The last two fields are separate because a slot without a mask can mean two things: the
    // participant is still waiting for one (stillNeeds true), or, as with this machine's human, it
    // needs none.
    struct Case {
        const char* what;
        uint32_t kind;
        bool guest, bound;
        int32_t slot;
        bool masked, stillNeeds;
    } cases[] = {
        {"a remote human", NET_REMOTE_HUMAN, false, true, 2, true, false},
        {"a remote human not seated yet", NET_REMOTE_HUMAN, false, true, -1, false, true},
        {"a remote guest", NET_REMOTE_HUMAN, true, true, 2, false, true},
        {"a remote human without a session player", NET_REMOTE_HUMAN, false, false, 2, false, true},
        {"a remote computer", NET_REMOTE_AI, false, true, 2, false, true},
        {"this machine's human", NET_LOCAL_HUMAN, false, true, 2, false, false},
    };
    for (const Case& c : cases) {
        // The record is made without a session player or a slot, and the case's values are written
        // in afterwards, so it is the call to NetEnsureAvatarMask that meets the full combination.
        NetPlayerInfo* p = NetPlayerInfo::Init(c.kind == NET_LOCAL_HUMAN ? 0 : NET_REMOTE_INDEX, c.kind, nullptr, 0, -1);
        p->isGuest = c.guest ? 1 : 0;
        p->ddPlayer = c.bound ? &session : nullptr;
        p->lobbySlot = c.slot;
        NetEnsureAvatarMask(*p);
        // Slot 2 is looked at in every case, also for the participant with slot -1, whose mask
        // must not land there.
        EXPECT_EQ(NetVoiceSlotMask(2) == mask, c.masked) << c.what;
        EXPECT_EQ(p->needsAvatarMask != 0, c.stillNeeds) << c.what;
        // The session player is a local of this test, so the link to it is cut before the record
        // is removed.
        p->ddPlayer = nullptr;
        NetClearPlayers();
        // The slot must be empty again, or the next case would see this one's mask and could pass
        // or fail because of it.
        EXPECT_EQ(NetVoiceSlotMask(2), nullptr) << c.what;
    }
    // The seat that comes later: the mask follows it, once.
    NetPlayerInfo* late = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, -1);
    late->ddPlayer = &session;
    // Without a slot the call does nothing and the need stays, which is what lets the next call
    // succeed once the seat is known.
    NetEnsureAvatarMask(*late);
    late->lobbySlot = 3;
    NetEnsureAvatarMask(*late);
    // A second call for a seated participant must not take another reference; the count of 3 below
    // would otherwise be 4.
    NetEnsureAvatarMask(*late);
    EXPECT_EQ(NetVoiceSlotMask(3), mask);
    EXPECT_EQ(qv_Image_AddRef(mask), 3) << "ours, the slot's and this one";
    qv_Image_Release(mask);
    late->ddPlayer = nullptr;
    NetClearPlayers();
    EXPECT_EQ(qv_Image_AddRef(mask), 2);
    qv_Image_Release(mask);
    // Two releases: one for the reference the count above added and one for the test's own.
    qv_Image_Release(mask);
}

TEST_F(NetPlayersTest, ListsIdsAndRemoval)
{
    NetPlayerInfo* a = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    // An impossible slot does not stop the record from being made: it is listed with the others
    // and just has no seat.
    NetPlayerInfo* b = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 9); // no such slot
    NetPlayerInfo* c = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_LOCAL_AI, nullptr, 0, 1);
    ASSERT_EQ(NetPlayerList().size(), 3u);
    EXPECT_EQ(NetPlayerList().front(), c); // newest first
    EXPECT_EQ(NetLocalPlayerList().front(), c);
    EXPECT_EQ(b->lobbySlot, -1);
    // The network id has the team in its high byte and the player in its low byte, each plus one:
    // team 1 and player 0 give 0x02 and 0x01, so 0x0201.
    a->teamIndex = 1;
    a->playerIndex = 0;
    EXPECT_EQ(a->NetworkId(), 0x0201u);
    // Gives two records the same id on purpose. The list has c in front of a, so finding a shows
    // that the search does not simply take the first in the list.
    c->teamIndex = 1;
    c->playerIndex = 0;
    EXPECT_EQ(NetFindPlayerByKey(0x0201), a) << "the oldest record with the id wins";
    EXPECT_EQ(NetFindPlayerByKey(0x0303), nullptr);
    // Clears the marks that making the records may have left, so that a change seen below comes
    // from NetSetNetState.
    NetLobbySlotMarks() = NetSlotMarks{};
    NetSetNetState(*a, 1);
    EXPECT_FALSE(NetLobbySlotMarks().changed[0]) << "the same value marks nothing";
    // A new record's value is 1, so 3 is a real change and marks slot 0, the seat of a.
    NetSetNetState(*a, 3);
    EXPECT_TRUE(NetLobbySlotMarks().changed[0]);
    // A local participant is in both lists and must leave both. With a gone, the id it shared
    // leads to c.
    NetRemovePlayer(a);
    EXPECT_EQ(NetPlayerList().size(), 2u);
    EXPECT_EQ(NetLocalPlayerList().size(), 1u);
    EXPECT_EQ(NetFindPlayerByKey(0x0201), c);
}

TEST_F(NetPlayersTest, PermissionBytesFollowRequestsOnAClientOnly)
{
    NetPlayerInfo* p = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    using Setter = void (*)(NetPlayerInfo*, bool);
    // Pairs each setter with the byte it must change, so that all six go through the same steps
    // and a setter writing to another one's byte fails its row.
    struct Row {
        const char* what;
        Setter set;
        uint8_t NetPlayerState::*field;
    } rows[] = {
        {"play card", NetSetCanPlayCard, &NetPlayerState::CanPlayCard},
        {"play ability", NetSetCanPlayAbility, &NetPlayerState::CanPlayAbility},
        {"declare attack", NetSetCanDeclareAttack, &NetPlayerState::CanDeclareAttack},
        {"declare block", NetSetCanDeclareBlock, &NetPlayerState::CanDeclareBlock},
        {"interrupt", NetSetCanInterrupt, &NetPlayerState::CanInterrupt},
        {"cancel interrupt", NetSetCanCancelInterrupt, &NetPlayerState::CanCancelInterrupt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The row before left the view as a host's, so the default view is put back to test the
        // setter outside a network game.
        NetView() = NetGameView{};
        r.set(p, false);
        EXPECT_EQ(p->state.get()->*r.field, 1) << "outside a network game nothing changes";
        InGame(false);
        r.set(p, false);
        EXPECT_EQ(p->state.get()->*r.field, 0) << "a client's request is outstanding";
        r.set(p, true);
        EXPECT_EQ(p->state.get()->*r.field, 1) << "the host's answer";
        InGame(true);
        // The host asks nobody, so a request must not close its own gate; there would be no answer
        // to open it again.
        r.set(p, false);
        EXPECT_EQ(p->state.get()->*r.field, 1) << "the host's bytes stay 1";
        r.set(nullptr, false); // no record: nothing
    }
    // Declarations: kind 3 changes nothing, 4 and 5 the withdrawal bytes.
    InGame(false);
    // The return value tells whether the kind has a byte to clear: false for 3, true for 4 and 1.
    EXPECT_FALSE(NetClearDeclaration(p, 3));
    EXPECT_TRUE(NetClearDeclaration(p, 4));
    EXPECT_EQ(p->state->CanWithdrawAttack, 0);
    EXPECT_TRUE(NetClearDeclaration(p, 1));
    EXPECT_EQ(p->state->CanDeclareAttack, 0);
    // A copy taken while both attack bytes are 0, so that a restore of kind 3 that wrote to either
    // of them would show.
    const NetPlayerState before = *p->state;
    NetRestoreDeclaration(p, 3);
    EXPECT_EQ(p->state->CanWithdrawAttack, before.CanWithdrawAttack);
    EXPECT_EQ(p->state->CanDeclareAttack, before.CanDeclareAttack);
    NetRestoreDeclaration(p, 4);
    // Kinds 0 and 1 share the declare-attack byte: it was cleared through 1 above and comes back
    // through 0 here.
    NetRestoreDeclaration(p, 0);
    EXPECT_EQ(p->state->CanWithdrawAttack, 1);
    EXPECT_EQ(p->state->CanDeclareAttack, 1);
    // A client with a card play outstanding is refused a second one though the steps agree.
    NetSetCanPlayCard(p, false);
    // With a single participant the steps cannot differ, so the refusal that follows comes from
    // the outstanding request alone.
    EXPECT_TRUE(NetAllPlayersShareStatus());
    EXPECT_FALSE(NetCanPlayCard(p));
    NetSetCanPlayCard(p, true);
    EXPECT_TRUE(NetCanPlayCard(p));
}

// Every gate in four columns: outside a network game, on the host, on a client (both asked
// about a human of this machine) and about a remote participant. The local participant's
// requests are all outstanding, its answers sent, its awaiting flags set.
TEST_F(NetPlayersTest, GateTable)
{
    NetPlayerInfo* remote = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 1);
    NetPlayerInfo* local = NetPlayerInfo::Init(1, NET_LOCAL_HUMAN, nullptr, 0, 0);
    NetPlayerState& s = *local->state;
    // All requests are set as outstanding at once, so a gate that reads its byte says no on a
    // client, while outside a game and on the host the same byte is ignored.
    s.CanPlayCard = s.CanPlayAbility = s.CanDeclareAttack = s.CanWithdrawAttack = s.CanDeclareBlock = s.CanWithdrawBlock = 0;
    s.CanInterrupt = s.CanCancelInterrupt = 0;
    s.CanSendManaAnswer = s.CanSendColourAnswer = s.CanSendMultiAnswer = s.CanSendPumpAnswer = s.CanSendCombatAnswer = 0;
    s.manaAnswerSent = s.colourAnswerSent = s.multiAnswerSent = s.pumpAnswerSent = 1;
    s.interruptAnswerSent = 1;
    // The two option sets overlap in auto resolution only. That makes AllWantAutoResolution true
    // within a game, WantsAutoDamage true for the local participant alone, and IsHumanPlayer true
    // for the remote one, the only one with the human bit.
    s.optionBits = NET_OPT_AUTO_DAMAGE | NET_OPT_AUTO_RESOLUTION;
    remote->state->optionBits = NET_OPT_AUTO_RESOLUTION | NET_OPT_HUMAN;
    local->awaitingAttackContinue = local->awaitingBlockContinue = 1;
    // Equal steps, and undo positions that are equal too, keep the waiting rules out of this
    // table; HostWaitsForStepsUndoAndAnswers tests those.
    local->step = remote->step = 4;
    using Gate = std::function<bool(const NetPlayerInfo*)>;
    // The columns outside, host and client are the answers about the local participant; other is
    // the answer about the remote one. The lambdas supply a gate's further arguments, or drop the
    // participant where the gate asks about the whole game.
    struct Row {
        const char* gate;
        Gate ask;
        bool outside, host, client, other;
    } rows[] = {
        {"CanPlayCard", NetCanPlayCard, true, true, false, false},
        {"CanActivateAbility", NetCanActivateAbility, true, true, false, false},
        {"CanLocalPlayerAct", NetCanLocalPlayerAct, true, true, false, false},
        {"CanDeclareAttack", NetCanDeclareAttack, true, true, false, false},
        {"CanLocalPlayerInterrupt", NetCanLocalPlayerInterrupt, true, true, false, false},
        {"CanCancelInterrupt", NetCanCancelInterrupt, true, true, false, false},
        {"IsInterruptIdle", NetIsInterruptIdle, true, true, true, false},
        {"IsAwaitingAttackContinue", NetIsAwaitingAttackContinue, false, false, true, false},
        {"IsAwaitingBlockContinue", NetIsAwaitingBlockContinue, false, false, true, false},
        {"IsInterruptRequested", NetIsInterruptRequested, false, true, true, false},
        {"MaySendAnswer mana", [](auto p) { return NetMaySendAnswer(p, NET_ANSWER_MANA); }, true, true, false, true},
        {"MaySendAnswer colour", [](auto p) { return NetMaySendAnswer(p, NET_ANSWER_COLOUR); }, true, true, false, true},
        {"MaySendAnswer multi", [](auto p) { return NetMaySendAnswer(p, NET_ANSWER_MULTI); }, true, true, false, true},
        {"MaySendAnswer pump", [](auto p) { return NetMaySendAnswer(p, NET_ANSWER_PUMP); }, true, true, false, true},
        {"IsAnswerSent mana", [](auto p) { return NetIsAnswerSent(p, NET_ANSWER_MANA); }, false, false, true, false},
        {"IsAnswerSent colour", [](auto p) { return NetIsAnswerSent(p, NET_ANSWER_COLOUR); }, false, false, true, false},
        {"IsAnswerSent multi", [](auto p) { return NetIsAnswerSent(p, NET_ANSWER_MULTI); }, false, false, true, false},
        {"IsAnswerSent pump", [](auto p) { return NetIsAnswerSent(p, NET_ANSWER_PUMP); }, false, false, true, false},
        {"IsCombatAnswerAllowed", NetIsCombatAnswerAllowed, true, true, false, true},
        {"IsCombatStepReleased", NetIsCombatStepReleased, true, false, false, true},
        {"IsAbilityRequestClear", NetIsAbilityRequestClear, false, true, true, false},
        {"WantsAutoDamage", [](auto p) { return NetWantsAutoDamage(p, 1); }, false, true, true, false},
        {"WantsCombatAnimation", [](auto p) { return NetWantsCombatAnimation(p, 1, true); }, false, false, false, false},
        {"WantsSimpleTargeting", [](auto p) { return NetWantsSimpleTargeting(p, 1, false); }, false, false, false, false},
        {"IsHumanPlayer", [](auto p) { return NetIsHumanPlayer(p, NET_LOCAL_HUMAN); }, true, false, false, true},
        {"WantsOptionalAbilities", [](auto p) { return NetWantsOptionalAbilities(p, 1, false); }, false, false, false, false},
        {"RunAI", [](auto) { return NetCanRunAI(); }, true, true, false, false},
        {"HostAdvance", [](auto) { return NetCanHostAdvance(); }, true, true, true, true},
        {"AllPlayersShareStatus", [](auto) { return NetAllPlayersShareStatus(); }, true, true, true, true},
        {"RemotePlayersAtSameUndo", [](auto) { return NetRemotePlayersAtSameUndo(); }, true, true, true, true},
        {"HasQueuedActions", [](auto) { return NetHasQueuedActions(); }, false, false, false, false},
        {"TimerHasExpired (missing)", [](auto) { return NetTimerHasExpired(5); }, false, true, true, true},
        {"InterruptTimerExpired (missing)", [](auto) { return NetInterruptTimerExpired(); }, false, true, true, true},
        {"AllPlayersLoaded", [](auto) { return NetAllPlayersLoaded(); }, true, true, true, true},
        {"AllWantAutoResolution", [](auto) { return NetAllWantAutoResolution(1); }, false, true, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.gate);
        // Each row starts from the default view, since the row before ended as a client.
        NetView() = NetGameView{};
        NetView().mainDuel = true;
        EXPECT_EQ(r.ask(local), r.outside) << "outside";
        InGame(true);
        NetView().mainDuel = true;
        EXPECT_EQ(r.ask(local), r.host) << "host";
        InGame(false);
        NetView().mainDuel = true;
        EXPECT_EQ(r.ask(local), r.client) << "client";
        EXPECT_EQ(r.ask(remote), r.other) << "other";
        // A missing record is treated like a remote participant: where a gate is open for one it
        // is open for the other, and nothing is dereferenced.
        EXPECT_EQ(r.ask(nullptr), r.other) << "no record";
    }
}

TEST_F(NetPlayersTest, HostWaitsForStepsUndoAndAnswers)
{
    NetPlayerInfo* remote = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 1);
    NetPlayerInfo* local = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    InGame(true);
    NetView().mainDuel = true;
    // One participant in step 4, another in step 5: the host waits.
    local->step = 4;
    remote->step = 5;
    // Steps 4 and 5 differ, and that alone holds back both a human's play and the computer's turn,
    // as no request is outstanding.
    EXPECT_FALSE(NetCanPlayCard(local));
    EXPECT_FALSE(NetCanRunAI());
    NetView().mode = 9; // resynchronising: steps are not compared
    EXPECT_TRUE(NetAllPlayersShareStatus());
    NetView().mode = 6;
    remote->step = 4;
    // Another undo position holds plays and the host's advance, but not declarations.
    remote->state->undoCount = 3;
    // The steps agree again, so it is the undo count of 3 against the local 0 that refuses the
    // play.
    EXPECT_FALSE(NetCanPlayCard(local));
    EXPECT_FALSE(NetCanHostAdvance());
    EXPECT_TRUE(NetCanLocalPlayerAct(local));
    // Undo positions are compared in the main duel only. The remote count stays at 3, and the play
    // is allowed all the same.
    NetView().mainDuel = false;
    EXPECT_TRUE(NetCanPlayCard(local));
    // Interrupts: the fifth of a turn finds the gate closed.
    for (int i = 0; i < 5; ++i) {
        // The gate is asked before each count, so it is open with 0 to 4 interrupts counted and
        // closed once 5 are.
        EXPECT_TRUE(NetIsInterruptIdle(local)) << i;
        NetCountInterrupt(local);
    }
    EXPECT_FALSE(NetIsInterruptIdle(local));
    // An answer that is not ready is waited for at most four seconds.
    CNetStates states;
    // The first question starts the wait at 1000. At 5000 exactly 4000 ms have passed, which is
    // not yet over the limit; at 5001 it is, and that yes also ends the wait, so 5002 begins a new
    // one.
    EXPECT_FALSE(NetIsInterruptAnswerReady(local, states, 1000));
    EXPECT_FALSE(NetIsInterruptAnswerReady(local, states, 5000));
    EXPECT_TRUE(NetIsInterruptAnswerReady(local, states, 5001));
    EXPECT_FALSE(NetIsInterruptAnswerReady(local, states, 5002)) << "the wait starts again";
    local->state->interruptAnswerReady = 1;
    // The new wait is only 1 ms old here, so the yes comes from the ready byte and not from the
    // limit.
    EXPECT_TRUE(NetIsInterruptAnswerReady(local, states, 5003));
    // A client's queued actions let answers go.
    InGame(false);
    local->state->CanSendManaAnswer = 0;
    EXPECT_FALSE(NetMaySendAnswer(local, NET_ANSWER_MANA));
    // The answer byte is still 0, so it is the queue alone that turns the refusal into a yes.
    NetView().queuedActions = 2;
    EXPECT_TRUE(NetMaySendAnswer(local, NET_ANSWER_MANA));
    // Loading: everyone loaded, or a single participant.
    NetView().duelStarted = true;
    // Both participants are still unloaded, and with two of them the exception for a single one
    // does not apply.
    EXPECT_FALSE(NetAllPlayersLoaded());
    local->loaded = remote->loaded = 1;
    EXPECT_TRUE(NetAllPlayersLoaded());
    // Timers: present and not expired holds; expired lets go.
    NetView().timerPresent[5] = true;
    EXPECT_FALSE(NetTimerHasExpired(5));
    // Together with the missing timers of GateTable this gives all three states within a game:
    // missing and expired both let go, and only a timer still running holds.
    NetView().timerExpired[5] = true;
    EXPECT_TRUE(NetTimerHasExpired(5));
}

} // namespace
