// The set-up messages as a host receives them: the owner check on the classes that name a
// participant, what the handlers store, and the relay to the other members.
#include "engine/net/NetTestKit.h"

#include "engine/net/HostMigration.h"
#include "engine/net/SessionLayer.h"
#include "engine/net/TimeSync.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetGame.h"
#include "game/network/NetLobbyScript.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetMessages.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetSetupMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace NET;

// Drives the set-up handlers without a network. A test builds a record, Deliver hands it to the
// handler registered for its class as if a chosen peer had sent it, and the test then reads the
// participants, the lobby marks, the drop counters and, through CopiesTo, what went out. Peer 0
// owns a and peer 1 owns b. This machine starts as the host; a test of the client's side first
// clears the host flag and names peer 0 as host.
class SetupHandlers : public NetTestKit::LayerTest {
protected:
    NetPlayerInfo* a = nullptr; // peer 0's participant, slot 1
    NetPlayerInfo* b = nullptr; // peer 1's participant, slot 2

    // The classes have to be registered before Deliver is used, since it looks the handler up by
    // class id. The participants need the joined peers, whose members become the owners of their
    // records. The marks and the sent list are cleared last, so that joining and seating leave
    // nothing behind for a test to count.
    void SetUp() override
    {
        LayerTest::SetUp();
        ASSERT_EQ(qv_Session_RegisterClasses(), 0);
        ASSERT_EQ(DDRegisterMigrationMessages(), 0);
        ASSERT_EQ(NetRegisterTimeSyncMessages(), 0);
        ASSERT_EQ(NetRegisterGameMessages(), 0);
        NetInstallSetupMessages();
        NetResetMessageDrops();
        JoinWithPeers(2);
        a = Participant(peers[0], 1);
        b = Participant(peers[1], 2);
        NetLobbySlotMarks() = NetSlotMarks{};
        NetTestKit::Net().sent.clear();
    }
    // Handlers and named players are held per class outside the fixture, so they go back to null
    // before the next test. Hooks, the game mode and the user properties are not reset here: a
    // test that sets one puts it back itself.
    void TearDown() override
    {
        for (int i = 0; i < NET_GAME_CLASS_COUNT; ++i) {
            NetSetGameHandler(i, nullptr);
            NetSetNamedPlayer(i, nullptr);
        }
        NetClearPlayers();
        NetResetAllSlots();
        LayerTest::TearDown();
    }
    // The new record's member is overwritten with the given peer, which makes that peer the owner
    // in the handlers' sender check. EXPECT is used because gtest's fatal ASSERT macros do not
    // compile in a function that returns a value.
    NetPlayerInfo* Participant(qvDDMember* member, int32_t slot)
    {
        qvDDPlayerRecord* record = nullptr;
        EXPECT_EQ(DDCreatePlayer(&record, -1), 0);
        record->member = member;
        NetPlayerInfo* p = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, record, 0, slot);
        p->lobbySlot = slot;
        return p;
    }
    // Takes the message by value, so stamping the class id into its first two bytes leaves the
    // caller's buffer alone; several tests deliver one buffer repeatedly. The handler is called
    // directly and has finished when this returns. The message needs at least two bytes and its
    // class must be registered.
    void Deliver(std::vector<uint8_t> m, int index, qvDDMember* from)
    {
        qv_PutU16(m.data(), NetGameClassId(index));
        qvDDMessageInfo info;
        info.sender = from;
        info.message = m.data();
        info.length = uint32_t(m.size());
        DDGetClass(NetGameClassId(index))->handler(info);
    }
    // Copies of the class queued to a peer since the last clear.
    int CopiesTo(int peer, int index)
    {
        // Flushes first so that messages still queued reach the sent list. The list is not
        // emptied, so later calls for another peer or class search the same datagrams, and asking
        // again gives a running total.
        DDFlush(0x7F);
        int n = 0;
        for (const NetTestKit::Sent& s : NetTestKit::Net().sent) {
            if (!qv_NAL_SameAddress(s.destination, NetTestKit::PeerAddress(peer))) continue;
            // A datagram can carry several messages, so all of them are walked. The word holds
            // other bits beside the class, hence the mask; a match adds 1 to the count.
            NetTestKit::ForEachMessage(s.bytes, [&](const uint8_t*, uint32_t, uint16_t word) {
                n += (word & QV_MSG_CLASS_MASK) == NetGameClassId(index);
            });
        }
        return n;
    }
};

// Builds either wire form from the same record. The block runs from 1 to 32, so finding 32 in its
// last byte shows that the whole block was carried. The class id bytes are left for Deliver to
// fill in.
std::vector<uint8_t> DeckInfo(uint8_t sessionId, uint32_t uid, bool full)
{
    NetDeckInfo r;
    r.sessionId = sessionId;
    r.deckUid = uid;
    for (int i = 0; i < 32; ++i) r.block[i] = uint8_t(i + 1);
    r.cardCount = full ? 60 : 0;
    std::vector<uint8_t> m(full ? NET_LEN_DECK_DETAILS : NET_LEN_DECK_INFO);
    if (full) {
        NetWriteDeckDetails(m.data(), r);
    } else {
        NetWriteDeckInfo(m.data(), r);
    }
    return m;
}

TEST_F(SetupHandlers, DeckInfoIsTakenOnlyFromItsOwnerAndRelayedToTheOthers)
{
    struct Case {
        const char* what;
        bool full;
        int from; // peer
        bool taken;
    } cases[] = {
        {"short form from the owner", false, 0, true},
        {"full form from the owner", true, 0, true},
        {"short form from another member", false, 1, false},
        {"full form from another member", true, 1, false},
    };
    // The cases share one participant, so its deck fields, the marks, the drop count and the sent
    // list are put back each time. Otherwise a refused case would still find the uid an accepted
    // one had stored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->state->deckUid = NET_NO_DECK_UID;
        a->state->deckInfoReceived = 0;
        NetLobbySlotMarks() = NetSlotMarks{};
        NetResetMessageDrops();
        NetTestKit::Net().sent.clear();
        const int index = c.full ? NET_MSG_DECK_DETAILS : NET_MSG_DECK_INFO;
        // The record names a in all four rows and only the sender and the form change. From peer
        // 0, the owner, the uid is stored and one copy goes on to peer 1. From peer 1 nothing is
        // stored, wrongSender becomes 1 and neither peer gets a copy.
        Deliver(DeckInfo(a->ddPlayer->id, 0x1234ABCDu, c.full), index, peers[size_t(c.from)]);
        EXPECT_EQ(a->state->deckInfoReceived, c.taken ? 1 : 0);
        EXPECT_EQ(a->state->deckUid, c.taken ? 0x1234ABCDu : NET_NO_DECK_UID);
        EXPECT_EQ(NetGetMessageDrops().wrongSender, c.taken ? 0u : 1u);
        if (c.taken) {
            EXPECT_EQ(a->state->deckData[31], 32);
            if (c.full) {
                EXPECT_EQ(a->state->deckCardCount, 60);
            }
            // The short form changes the lobby's view of the slot; the full one feeds the duel.
            EXPECT_EQ(NetLobbySlotMarks().changed[1], !c.full);
        }
        EXPECT_EQ(CopiesTo(1, index), c.taken ? 1 : 0) << "relayed to the other member";
        EXPECT_EQ(CopiesTo(0, index), 0) << "never back to the owner";
    }
}

TEST_F(SetupHandlers, DetailsAndTeamSwitchWishesNameTheirParticipant)
{
    std::vector<uint8_t> details(NET_LEN_PLAYER_DETAILS);
    uint8_t block[20] = {};
    block[0] = b->ddPlayer->id;
    // The rating is a little-endian 32-bit value whose top byte is block[7], set below. The bytes
    // DC 05 00 5A therefore read as 0x5A0005DC, which is what both the state and the participant
    // are expected to hold.
    block[NET_DETAILS_RATING] = 0xDC; // 1500
    block[NET_DETAILS_RATING + 1] = 0x05;
    block[NET_DETAILS_OPTIONS] = NET_OPT_HUMAN | NET_OPT_AUTO_DAMAGE;
    block[7] = 0x5A;
    NetWritePlayerDetails(details.data(), block);
    Deliver(details, NET_MSG_PLAYER_DETAILS, peers[1]);
    EXPECT_EQ(b->state->playerBytes[7], 0x5A);
    EXPECT_TRUE(NetLobbySlotMarks().changed[2]);
    // The remote participant's options and rating are the ones its machine sent.
    EXPECT_EQ(b->state->optionBits, NET_OPT_HUMAN | NET_OPT_AUTO_DAMAGE);
    EXPECT_EQ(b->state->rating, 0x5A0005DCu);
    EXPECT_EQ(b->rating, int32_t(0x5A0005DC));
    block[7] = 0x11;
    NetWritePlayerDetails(details.data(), block);
    // The sender check looks at the participant named in byte 0, not at whether the sender is a
    // member. Peer 0 is a member but does not own b, so the 0x11 is not stored and this is the
    // first wrongSender drop.
    Deliver(details, NET_MSG_PLAYER_DETAILS, peers[0]); // peer 0 speaking for b
    EXPECT_EQ(b->state->playerBytes[7], 0x5A);

    std::vector<uint8_t> toggle(NET_LEN_TOGGLE_SWITCH);
    NetWriteToggleSwitch(toggle.data(), a->ddPlayer->id);
    // The message carries no on or off value: an accepted one flips the wish. Peer 0 turns it on,
    // peer 1's copy is refused and leaves it at 1, and peer 0's second turns it off again. With
    // the refused details above, that makes two drops.
    Deliver(toggle, NET_MSG_TOGGLE_SWITCH_SLOTS, peers[0]);
    EXPECT_EQ(a->wantsTeamSwitch, 1);
    Deliver(toggle, NET_MSG_TOGGLE_SWITCH_SLOTS, peers[1]);
    EXPECT_EQ(a->wantsTeamSwitch, 1);
    Deliver(toggle, NET_MSG_TOGGLE_SWITCH_SLOTS, peers[0]);
    EXPECT_EQ(a->wantsTeamSwitch, 0);
    EXPECT_EQ(NetGetMessageDrops().wrongSender, 2u);
    // A message naming no participant this machine knows is no one's: refused.
    NetWriteToggleSwitch(toggle.data(), 200);
    Deliver(toggle, NET_MSG_TOGGLE_SWITCH_SLOTS, peers[0]);
    EXPECT_EQ(NetGetMessageDrops().wrongSender, 3u);
}

// A sender returns how many members it addressed. Deck info and details about a skip peer 0, which
// owns a, leaving 1; the team switch wish skips nobody, giving 2. The two deck forms are separate
// classes, so sending both still counts as one copy of the short form.
TEST_F(SetupHandlers, SendersFanOutSkippingTheSubjectsOwnMember)
{
    a->state->deckUid = 77;
    EXPECT_EQ(NetSendDeckInfo(*a, false), 1);
    EXPECT_EQ(NetSendDeckInfo(*a, true), 1);
    EXPECT_EQ(NetSendPlayerDetails(*a), 1);
    EXPECT_EQ(NetSendToggleSwitchSlots(*a), 2); // the wish goes to every member
    EXPECT_EQ(CopiesTo(1, NET_MSG_DECK_INFO), 1);
    EXPECT_EQ(CopiesTo(0, NET_MSG_DECK_INFO), 0);
    EXPECT_EQ(CopiesTo(0, NET_MSG_TOGGLE_SWITCH_SLOTS), 1);
}

TEST_F(SetupHandlers, StatusIsCopiedForRemoteParticipantsAndRelayedWhole)
{
    NetPlayerInfo* mine = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    qvDDPlayerRecord* record = nullptr;
    ASSERT_EQ(DDCreatePlayer(&record, -1), 0);
    mine->ddPlayer = record;
    NetStatusRecord r;
    r.netState = 5;
    r.step = 3;
    r.statusKey = 9;
    r.gateValue = 4;
    // The status record names its participant by session id plus one, so the builder adds 1 here
    // and the handler has to take it off again to find a.
    r.sessionIdPlusOne = uint8_t(a->ddPlayer->id + 1);
    std::vector<uint8_t> m(NET_LEN_STATUS);
    NetWriteStatus(m.data(), r);
    Deliver(m, NET_MSG_STATUS, peers[0]);
    EXPECT_EQ(a->netState, 5);
    EXPECT_EQ(a->step, 3);
    EXPECT_EQ(a->state->statusKey, 9);
    EXPECT_EQ(a->state->gateValue, 4);
    EXPECT_TRUE(NetLobbySlotMarks().changed[1]);
    EXPECT_EQ(CopiesTo(1, NET_MSG_STATUS), 1);
    EXPECT_EQ(CopiesTo(0, NET_MSG_STATUS), 0);

    // A peer never sets the state of what this machine runs (the host may send it; it is
    // still not taken over).
    const int32_t before = mine->netState;
    r.sessionIdPlusOne = uint8_t(record->id + 1);
    NetWriteStatus(m.data(), r);
    // Making peer 0 the owner of this machine's own record lets the message pass the owner check.
    // What then has to stop the copy is that the participant is a local one, which is the rule
    // under test.
    record->member = peers[0];
    Deliver(m, NET_MSG_STATUS, peers[0]);
    EXPECT_EQ(mine->netState, before);
}

TEST_F(SetupHandlers, ADeckRequestFromTheHostStartsCollectingAndSendsThisMachinesDecks)
{
    // These two calls turn this machine into a client of peer 0, so that the host check on the
    // request can be tried with a sender that is the host and one that is not.
    DDClearHostFlag();
    DDSetHostMember(peers[0]);
    NetPlayerInfo* mine = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    qvDDPlayerRecord* record = nullptr;
    ASSERT_EQ(DDCreatePlayer(&record, -1), 0);
    mine->ddPlayer = record;
    a->state->deckInfoReceived = 1;
    NetDeckRequest r;
    // Entry 0 asks this machine's participant for a deck. The entries are matched by session id,
    // so it is the record's id that goes in, not a slot or an index.
    r.sessionId[0] = record->id;
    r.requestFlag[0] = 1;
    std::vector<uint8_t> m(NET_LEN_REQUEST_DECK_INFO);
    NetWriteRequestDeckInfo(m.data(), r);
    Deliver(m, NET_MSG_REQUEST_DECK_INFO, peers[1]); // not the host: refused
    EXPECT_EQ(NetGetGameMode(), NET_MODE_NONE);
    // Taking the request starts a new round: the received mark of a, set to 1 above, falls back to
    // 0, while this machine's own participant is marked received at once because its deck is
    // already here. The full deck goes to both peers, the host included.
    Deliver(m, NET_MSG_REQUEST_DECK_INFO, peers[0]);
    EXPECT_EQ(NetGetGameMode(), NET_MODE_COLLECTING_DECKS);
    EXPECT_EQ(mine->state->deckRequestFlag, 0); // used up by the new pick
    EXPECT_EQ(a->state->deckInfoReceived, 0);
    EXPECT_EQ(mine->state->deckInfoReceived, 1);
    EXPECT_EQ(CopiesTo(0, NET_MSG_DECK_DETAILS), 1);
    EXPECT_EQ(CopiesTo(1, NET_MSG_DECK_DETAILS), 1);
    // The mode outlives the fixture, so it is put back for the tests that follow.
    NetSetGameMode(NET_MODE_NONE);
}

TEST_F(SetupHandlers, SwitchingSlotsSwapsTheOccupantsAndClearsTheirWishes)
{
    auto& slots = LobbySlots();
    for (int i = 0; i < 4; ++i) slots[size_t(i)].index = i;
    // The occupants have to agree with the lobbySlot values that SetUp gave them, a in 1 and b in
    // 2, because the switch changes both sides: the slot's occupant and the occupant's own slot
    // number.
    slots[1].occupant = a;
    slots[1].occupied = true;
    slots[2].occupant = b;
    slots[2].occupied = true;
    a->wantsTeamSwitch = b->wantsTeamSwitch = 1;
    DDClearHostFlag();
    DDSetHostMember(peers[0]);
    std::vector<uint8_t> m(NET_LEN_SWITCH_SLOTS);
    NetWriteSwitchSlots(m.data(), 1, 2);
    Deliver(m, NET_MSG_SWITCH_SLOTS, peers[0]);
    EXPECT_EQ(slots[1].occupant, b);
    EXPECT_EQ(slots[2].occupant, a);
    EXPECT_EQ(a->lobbySlot, 2);
    EXPECT_EQ(b->lobbySlot, 1);
    EXPECT_EQ(a->wantsTeamSwitch + b->wantsTeamSwitch, 0);
    EXPECT_TRUE(NetLobbySlotMarks().changed[1] && NetLobbySlotMarks().changed[2]);
}

TEST_F(SetupHandlers, TheHostsSeatAssignmentsSeatOrUnseatTheNamedParticipant)
{
    DDClearHostFlag();
    DDSetHostMember(peers[0]);
    NetPlayerInfo* mine = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    qvDDPlayerRecord* record = nullptr;
    ASSERT_EQ(DDCreatePlayer(&record, -1), 0);
    mine->ddPlayer = record;
    std::vector<int32_t> events;
    // The hook captures a local vector by reference, so it has to be cleared before the test
    // returns. The vector is not emptied between rows: the events column is a running total, and
    // the last row's 1 means that unseating a peer's participant adds none to the one raised for
    // ours.
    NetGameHooksTable().flowEvent = [&](int32_t e) { events.push_back(e); };
    struct Case {
        const char* what;
        NetPlayerInfo* who;
        uint8_t slot;
        int32_t lobbySlot;
        size_t events;
    } cases[] = {
        {"a peer's participant seated", b, 3, 3, 0},
        {"ours seated", mine, 0, 0, 0},
        {"ours unseated", mine, NET_NO_SLOT, -1, 1},
        {"a peer's participant unseated", b, NET_NO_SLOT, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetSlotAssignment r;
        r.slot = c.slot;
        r.sessionIdPlusOne = uint8_t(c.who->ddPlayer->id + 1);
        std::vector<uint8_t> m(NET_LEN_SLOT_ASSIGNING);
        NetWriteSlotAssigning(m.data(), r);
        Deliver(m, NET_MSG_SLOT_ASSIGNING, peers[0]);
        EXPECT_EQ(c.who->lobbySlot, c.lobbySlot);
        EXPECT_EQ(events.size(), c.events);
        // NET_NO_SLOT is no index into the slots, so the seat is looked up just for the seating
        // rows.
        if (c.slot != NET_NO_SLOT) {
            EXPECT_EQ(LobbySlots()[c.slot].occupant, c.who);
            EXPECT_TRUE(NetLobbySlotMarks().occupied[c.slot]);
        }
    }
    NetGameHooksTable().flowEvent = nullptr;
}

// A seat or a deck for a session player not yet known here (the lobby's messages come in any
// order) is taken once the player appears; only a few such are kept.
TEST_F(SetupHandlers, ASeatOrDeckForAPlayerNotYetKnownIsTakenWhenItAppears)
{
    DDClearHostFlag();
    DDSetHostMember(peers[0]);
    NetClearPendingSeats();
    auto assign = [&](int sessionId, uint8_t slot) {
        NetSlotAssignment r;
        r.slot = slot;
        r.sessionIdPlusOne = uint8_t(sessionId + 1);
        std::vector<uint8_t> m(NET_LEN_SLOT_ASSIGNING);
        NetWriteSlotAssigning(m.data(), r);
        Deliver(m, NET_MSG_SLOT_ASSIGNING, peers[0]);
    };
    qvDDPlayerRecord* record = nullptr;
    ASSERT_EQ(DDCreatePlayer(&record, -1), 0);
    record->member = peers[1];
    assign(record->id, 1);
    assign(record->id, 3);                            // the newest counts
    // These forty seats fill the bounded store after the real one was put in it. The seat kept for
    // the record must survive them, which the later check for slot 3 proves.
    for (int id = 100; id < 140; ++id) assign(id, 2); // unknown ids: a bounded few kept
    Deliver(DeckInfo(uint8_t(record->id), 4242, false), NET_MSG_DECK_INFO, peers[1]);
    // Taking with no participant yet must leave the entries in the store; the second call below,
    // made once the participant exists, still needs them.
    NetTakePendingSeats();
    EXPECT_EQ(LobbySlots()[3].occupant, nullptr) << "no participant yet";
    NetPlayerInfo* late = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, record, 0, -1);
    late->lobbySlot = -1;
    NetTakePendingSeats();
    EXPECT_EQ(late->lobbySlot, 3);
    EXPECT_EQ(LobbySlots()[3].occupant, late);
    EXPECT_EQ(late->state->deckUid, 4242u) << "its deck, held for it";
    EXPECT_EQ(late->state->deckInfoReceived, 1);
    // Undoing the seat by hand shows whether the entry was used up. Had it stayed in the store,
    // this call would seat the participant in slot 3 again.
    late->lobbySlot = -1;
    NetTakePendingSeats();
    EXPECT_EQ(late->lobbySlot, -1) << "taken once";
    NetClearPendingSeats();
}

// The host greets a joiner as soon as the joiner's player exists: its deck, status and details
// can reach the joiner in the same datagram as the host's own player record, before the joiner's
// participant for it is made. They are kept and taken once it is; a newer message that came after
// the participant wins over what was kept, and a kept message whose sender left is dropped.
TEST_F(SetupHandlers, AHostsGreetingBeforeItsPlayerIsKnownIsTakenWhenItAppears)
{
    DDClearHostFlag();
    DDSetHostMember(peers[0]);
    NetClearPendingSeats();
    auto status = [&](int sessionId, int32_t netState, int32_t step) {
        NetStatusRecord r;
        r.netState = netState;
        r.step = step;
        r.statusKey = 6;
        r.sessionIdPlusOne = uint8_t(sessionId + 1);
        std::vector<uint8_t> m(NET_LEN_STATUS);
        NetWriteStatus(m.data(), r);
        Deliver(m, NET_MSG_STATUS, peers[0]);
    };
    auto details = [&](int sessionId, uint8_t ratingLow) {
        uint8_t block[20] = {};
        block[0] = uint8_t(sessionId);
        block[NET_DETAILS_RATING] = ratingLow;
        block[NET_DETAILS_OPTIONS] = NET_OPT_HUMAN | NET_OPT_AUTO_DAMAGE;
        std::vector<uint8_t> m(NET_LEN_PLAYER_DETAILS);
        NetWritePlayerDetails(m.data(), block);
        Deliver(m, NET_MSG_PLAYER_DETAILS, peers[0]);
    };
    auto participant = [&](qvDDPlayerRecord* record) {
        NetPlayerInfo* p = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, record, 0, -1);
        p->lobbySlot = -1;
        return p;
    };
    // Taken, replaced and dropped add up to 3 in each row: the deck, the status and the details.
    // In the second row the newer status and details replace their kept copies, leaving the deck
    // as the one taken. In the third the expected values are those of an untouched participant.
    struct Case {
        const char* what;
        bool newerAfterwards; // a status and details sent again once the participant exists
        bool senderLeaves;
        int32_t netState, step;
        uint32_t rating, deckUid;
        uint32_t taken, replaced, dropped; // of the three kept
    } cases[] = {
        {"the greeting kept and taken", false, false, 3, 2, 0x44, 5151, 3, 0, 0},
        {"a newer status and details win", true, false, 4, 7, 0x66, 5151, 1, 2, 0},
        {"the sender gone: nothing taken", false, true, 1, NET_NO_STEP, 0, NET_NO_DECK_UID, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copied, not referenced, since the counters run on across the cases and the checks
        // compare differences.
        const NetHeldCounts before = NetGetHeldCounts();
        // The host's player record: the session layer has it, this machine has no participant yet.
        qvDDPlayerRecord* host = nullptr;
        ASSERT_EQ(DDCreatePlayer(&host, -1), 0);
        host->member = peers[0];
        // With no participant for the host's record the three messages are held, not refused, so
        // wrongSender stays 0 even after a first attempt to take them.
        Deliver(DeckInfo(uint8_t(host->id), 5151, false), NET_MSG_DECK_INFO, peers[0]);
        status(host->id, 3, 2);
        details(host->id, 0x44);
        NetTakePendingSeats();
        EXPECT_EQ(NetGetMessageDrops().wrongSender, 0u);
        // The flag is set after the messages were kept and before they are taken, so the sender
        // has to be checked again at the moment of taking.
        if (c.senderLeaves) peers[0]->flags |= QV_MEMBER_REMOVED;
        NetPlayerInfo* p = participant(host);
        if (c.newerAfterwards) {
            // The participant exists now, so these are stored at once. The kept copies are still
            // waiting and must not overwrite them in the call below.
            status(host->id, 4, 7);
            details(host->id, 0x66);
        }
        NetTakePendingSeats();
        peers[0]->flags &= ~QV_MEMBER_REMOVED;
        EXPECT_EQ(p->netState, c.netState);
        EXPECT_EQ(p->step, c.step);
        EXPECT_EQ(p->state->rating, c.rating);
        // A rating of 0 marks the row in which no details were taken, so the option bits are
        // expected to be 0 there too.
        EXPECT_EQ(p->state->optionBits, c.rating ? NET_OPT_HUMAN | NET_OPT_AUTO_DAMAGE : 0);
        EXPECT_EQ(p->state->deckUid, c.deckUid);
        const NetHeldCounts& after = NetGetHeldCounts();
        EXPECT_EQ(after.kept - before.kept, 3u);
        EXPECT_EQ(after.taken - before.taken, c.taken);
        EXPECT_EQ(after.replaced - before.replaced, c.replaced);
        EXPECT_EQ(after.dropped - before.dropped, c.dropped);
        // Taken once: what changes later is not overwritten by the kept copy.
        p->step = 99;
        NetTakePendingSeats();
        EXPECT_EQ(p->step, 99);
        NetRemovePlayer(p);
        NetClearPendingSeats();
    }
}

TEST_F(SetupHandlers, AForcedDeckChangeCarriesItsFlagInByteThreeAndOnlyTheHostsOpensTheDialog)
{
    // The host asks one remote participant's member; its own participants count as asked.
    NetPlayerInfo* mine = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    // This returns true but queues nothing, which is why exactly one message to peer 0 is found
    // below.
    EXPECT_TRUE(NetSendForceChangeSameDeck(*mine, 1));
    ASSERT_TRUE(NetSendForceChangeSameDeck(*a, 1));
    DDFlush(0x7F);
    std::vector<std::vector<uint8_t>> toPeer0;
    for (const NetTestKit::Sent& s : NetTestKit::Net().sent) {
        if (!qv_NAL_SameAddress(s.destination, NetTestKit::PeerAddress(0))) continue;
        NetTestKit::ForEachMessage(s.bytes, [&](const uint8_t* m, uint32_t length, uint16_t word) {
            if ((word & QV_MSG_CLASS_MASK) == NetGameClassId(NET_MSG_FORCE_SAME_DECK)) toPeer0.emplace_back(m, m + length);
        });
    }
    ASSERT_EQ(toPeer0.size(), 1u);
    ASSERT_GE(toPeer0[0].size(), 4u);
    EXPECT_EQ(toPeer0[0][3], 1);
    EXPECT_EQ(CopiesTo(1, NET_MSG_FORCE_SAME_DECK), 0);

    // As a client: only the host's request is taken.
    std::vector<std::string> calls;
    NetMenuHooksTable().callScript = [&](const char* object, const char* function) { calls.push_back(std::string(object) + " " + function); };
    DDClearHostFlag();
    DDSetHostMember(peers[0]);
    EXPECT_FALSE(NetSendForceChangeSameDeck(*a, 1)) << "a client asks nobody";
    std::vector<uint8_t> m(NET_LEN_FORCE_SAME_DECK);
    m[3] = 1;
    Deliver(m, NET_MSG_FORCE_SAME_DECK, peers[1]);
    // Looked up with count, since indexing a standard map would add the key and hide whether the
    // handler had set it.
    EXPECT_EQ(NetUserProperties().count("force_deck_change"), 0u);
    EXPECT_TRUE(calls.empty());
    Deliver(m, NET_MSG_FORCE_SAME_DECK, peers[0]);
    EXPECT_EQ(NetUserProperties()["force_deck_change"], 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"user show_force_deck_change_dialog"}));
    // callScript captures the local list by reference, so the table is replaced before the list
    // goes away.
    NetMenuHooksTable() = NetMenuHooks{};
    NetUserProperties().clear();
}

TEST_F(SetupHandlers, TheHostsCampaignDetailsReachAJoinerAndOnlyTheHostsAreTaken)
{
    NetCampaignDetailsRecord() = NetCampaignDetails{3, 5};
    NetMultiplayerCampaign = false;
    EXPECT_FALSE(NetSendCampaignDetails(peers[0])) << "no campaign, no details";
    NetMultiplayerCampaign = true;
    EXPECT_TRUE(NetSendCampaignDetails(peers[0]));
    EXPECT_EQ(CopiesTo(0, NET_MSG_CAMPAIGN), 1);
    EXPECT_EQ(CopiesTo(1, NET_MSG_CAMPAIGN), 0);

    std::vector<std::pair<int32_t, int32_t>> started;
    NetCampaignMatchHook() = [&](int32_t campaign, int32_t match) { started.emplace_back(campaign, match); };
    // Emptied so that the 7 and 2 checked below can have come only from the delivered message, not
    // from the 3 and 5 set for sending.
    NetCampaignDetailsRecord() = {};
    DDClearHostFlag();
    DDSetHostMember(peers[0]);
    std::vector<uint8_t> m(NET_LEN_CAMPAIGN);
    NetWriteCampaign(m.data(), 7, 2);
    Deliver(m, NET_MSG_CAMPAIGN, peers[1]);
    EXPECT_TRUE(started.empty()) << "not the host";
    Deliver(m, NET_MSG_CAMPAIGN, peers[0]);
    EXPECT_EQ(NetCampaignDetailsRecord().campaign, 7);
    EXPECT_EQ(NetCampaignDetailsRecord().match, 2);
    EXPECT_EQ(started, (std::vector<std::pair<int32_t, int32_t>>{{7, 2}}));
    // The campaign number is at bytes 4 to 7 and the match starts at byte 8, so eight bytes end
    // just before the match. The hook must not run again.
    Deliver(std::vector<uint8_t>(8), NET_MSG_CAMPAIGN, peers[0]); // short: refused
    EXPECT_EQ(started.size(), 1u);
    NetCampaignMatchHook() = nullptr;
    NetCampaignDetailsRecord() = {};
    NetMultiplayerCampaign = false;
}

} // namespace
