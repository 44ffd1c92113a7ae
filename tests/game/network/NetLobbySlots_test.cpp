// The lobby seats: set-ups, the slot-action table, kicks, occupants and the host's choice of a
// seat for a joiner, with the session counters and the hooks recorded.
#include "game/network/NetLobbySlots.h"

#include "engine/net/DataDist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace NET;

// Exercises the rules for the four lobby seats: who may change a seat, how the session's counters
// follow, and which seat a joiner gets. Seats, counters, hooks and participants are global state,
// which the fixture sets to a hosted session before a test and clears afterwards. The hooks do no
// network work here; they add a line of text to log, so a test can see what would have been
// announced. Tests usually change a seat through the slot functions, then compare its type, the
// counters and the log.
class NetLobbySlotsTest : public ::testing::Test {
protected:
    std::vector<std::string> log;

    void SetUp() override
    {
        NetClearPlayers();
        NetResetAllSlots();
        NetSlots() = NetSlotContext{};
        NetSlots().inSession = true;
        NetSlots().host = true;
        NetSlots().maxPlayers = 4;
        // Three open seats of four and two private ones leave room for every step in the action
        // table. Even when the private count falls to 1, 4 - 1 = 3 is not above the three open
        // seats, so the range rule does not swallow an expected change.
        NetSlots().currentMaxPlayers = 3;
        NetSlots().privateSlots = 2;
        NetSlotHooks& h = NetSlotHooksTable();
        h.sendSlotType = [this](int32_t s, int32_t t) { log.push_back("type " + std::to_string(s) + "=" + std::to_string(t)); };
        h.addComputer = [this](int32_t s) { log.push_back("add " + std::to_string(s)); };
        h.removeComputer = [this](int32_t s) { log.push_back("remove " + std::to_string(s)); };
        h.showKickDialog = [this](int32_t s) { log.push_back("kick " + std::to_string(s)); };
        h.setLobbyData = [this](const char* k, const char* v) { log.push_back(std::string(k) + "=" + v); };
    }
    void TearDown() override
    {
        // The hooks capture this, so they must be gone before the fixture is destroyed.
        NetSlotHooksTable() = NetSlotHooks{};
        NetSlots() = NetSlotContext{};
        NetResetAllSlots();
        NetClearPlayers();
    }
    bool Has(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
};

TEST_F(NetLobbySlotsTest, SlotActionTable)
{
    enum Action { kPublic,
                  kPrivate,
                  kClosed,
                  kAI };
    // Each row is one seat type, one action and the outcome. Closing a closed seat cycles it
    // instead: to a computer normally, to a public seat in a ranked match. In a custom match seats
    // go between closed and computer without touching the counters or the computer hooks.
    struct Row {
        int32_t type;
        Action action;
        bool custom, ranked;
        int32_t newType;
        // The private count covers seats that are not public, closed and computer ones included.
        // Closed to private is therefore +1 open and 0 private, while public to closed is -1 and
        // +1.
        int openDelta, privateDelta;
        const char* hook; // what reached the hooks beyond the type ("" none)
        // The flag is expected only where no computer was added or removed and no kick was begun,
        // even if the type stays the same.
        bool changed;
    } rows[] = {
        {SLOT_CLOSED, kPublic, false, false, SLOT_PUBLIC_WAITING, +1, -1, "", true},
        {SLOT_CLOSED, kPrivate, false, false, SLOT_PRIVATE_WAITING, +1, 0, "", true},
        {SLOT_CLOSED, kClosed, false, false, SLOT_AI, +1, 0, "add 1", false},
        {SLOT_CLOSED, kClosed, true, false, SLOT_AI, 0, 0, "", true},
        {SLOT_CLOSED, kClosed, false, true, SLOT_PUBLIC_WAITING, +1, -1, "", true},
        {SLOT_CLOSED, kAI, false, false, SLOT_AI, +1, 0, "add 1", false},
        {SLOT_PRIVATE_WAITING, kPublic, false, false, SLOT_PUBLIC_WAITING, 0, -1, "", true},
        {SLOT_PRIVATE_WAITING, kPrivate, false, false, SLOT_PRIVATE_WAITING, 0, 0, "", true},
        {SLOT_PRIVATE_WAITING, kClosed, false, false, SLOT_CLOSED, -1, 0, "", true},
        {SLOT_PRIVATE_WAITING, kAI, false, false, SLOT_AI, 0, 0, "add 1", false},
        {SLOT_PUBLIC_WAITING, kPublic, false, false, SLOT_PUBLIC_WAITING, 0, 0, "", true},
        {SLOT_PUBLIC_WAITING, kPrivate, false, false, SLOT_PRIVATE_WAITING, 0, +1, "", true},
        {SLOT_PUBLIC_WAITING, kClosed, false, false, SLOT_CLOSED, -1, +1, "", true},
        {SLOT_PUBLIC_WAITING, kAI, false, false, SLOT_AI, 0, +1, "add 1", false},
        {SLOT_AI, kPublic, false, false, SLOT_PUBLIC_WAITING, 0, -1, "remove 1", false},
        {SLOT_AI, kPrivate, false, false, SLOT_PRIVATE_WAITING, 0, 0, "remove 1", false},
        {SLOT_AI, kClosed, false, false, SLOT_CLOSED, -1, 0, "remove 1", false},
        {SLOT_AI, kClosed, true, false, SLOT_CLOSED, 0, 0, "", true},
        {SLOT_AI, kAI, false, false, SLOT_AI, 0, 0, "", true},
        {SLOT_PUBLIC_FULL, kPublic, false, false, SLOT_PUBLIC_FULL, 0, 0, "kick 1", false},
        {SLOT_PRIVATE_FULL, kAI, false, false, SLOT_PRIVATE_FULL, 0, 0, "kick 1", false},
        {SLOT_PUBLIC_FULL, kClosed, false, true, SLOT_PUBLIC_FULL, 0, 0, "", true},
        {SLOT_HOST, kClosed, false, false, SLOT_HOST, 0, 0, "", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " action " << r.action << (r.custom ? " custom" : "") << (r.ranked ? " ranked" : ""));
        // Every row starts from fresh seats and counters, or the deltas would build up from row to
        // row. SetUp does not empty log, which is why it is cleared just before the action.
        SetUp();
        NetSlots().customMatch = r.custom;
        NetSlots().ranked = r.ranked;
        LobbySlot& s = LobbySlots()[1];
        s.type = r.type;
        s.changed = false;
        // A full type alone is not enough for a kick row; the seat must also count as occupied.
        s.occupied = r.type == SLOT_PUBLIC_FULL || r.type == SLOT_PRIVATE_FULL;
        const int open = NetSlots().currentMaxPlayers, priv = NetSlots().privateSlots;
        log.clear();
        switch (r.action) {
        case kPublic: SlotSwitchToPublic(s); break;
        case kPrivate: SlotSwitchToPrivate(s); break;
        case kClosed: SlotSwitchToClosed(s); break;
        case kAI: SlotSwitchToAI(s); break;
        }
        EXPECT_EQ(s.type, r.newType);
        EXPECT_EQ(NetSlots().currentMaxPlayers - open, r.openDelta);
        EXPECT_EQ(NetSlots().privateSlots - priv, r.privateDelta);
        if (*r.hook) {
            EXPECT_TRUE(Has(r.hook)) << r.hook;
        }
        // Type announcements are accepted in any row, but any other entry must be the one the row
        // names. This catches, for instance, a computer added when a custom match should only
        // change the type.
        for (const std::string& e : log) EXPECT_TRUE(e.rfind("type ", 0) == 0 || e == r.hook) << "unexpected " << e;
        EXPECT_EQ(s.changed, r.changed);
        EXPECT_EQ(s.kickPending, std::string(r.hook).rfind("kick", 0) == 0);
    }
}

TEST_F(NetLobbySlotsTest, AKickFinishesOnceTheOccupantHasLeft)
{
    NetPlayerInfo* guest = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 1);
    LobbySlot& s = LobbySlots()[1];
    s.type = SLOT_PUBLIC_WAITING;
    SetSlotOccupant(s, guest);
    EXPECT_EQ(s.type, SLOT_PUBLIC_FULL);
    EXPECT_EQ(guest->lobbySlot, 1);
    // The switch reports true although only the kick has begun. The wish for a computer is kept on
    // the seat until the occupant leaves.
    EXPECT_TRUE(SlotSwitchToAI(s));
    EXPECT_TRUE(s.kickPending);
    EXPECT_EQ(NetSlots().kickTarget, guest);
    EXPECT_EQ(s.type, SLOT_PUBLIC_FULL) << "nothing changes while the occupant is there";
    log.clear();
    // Clearing the occupant of a seat with a pending kick completes the postponed switch, with no
    // second call to SlotSwitchToAI.
    SetSlotOccupant(s, nullptr);
    EXPECT_FALSE(s.kickPending);
    EXPECT_EQ(s.type, SLOT_AI);
    EXPECT_TRUE(s.occupied) << "the computer sits down";
    EXPECT_TRUE(Has("add 1"));
    EXPECT_TRUE(Has("type 1=4")) << "the final type is announced";
    // A seat left without a kick opens again.
    LobbySlot& t = LobbySlots()[2];
    // The seat falls back to the waiting form of its own kind, so a private seat does not turn
    // public when its player leaves.
    t.type = SLOT_PRIVATE_FULL;
    t.occupied = true;
    SetSlotOccupant(t, nullptr);
    EXPECT_EQ(t.type, SLOT_PRIVATE_WAITING);
    EXPECT_FALSE(t.occupied);
}

TEST_F(NetLobbySlotsTest, SetUpsAndTeamJoin)
{
    SetupLobbyFFA();
    EXPECT_EQ(LobbySlots()[0].type, SLOT_PUBLIC_FULL);
    EXPECT_EQ(LobbySlots()[1].type, SLOT_PUBLIC_WAITING);
    EXPECT_EQ(LobbySlots()[3].type, SLOT_CLOSED);
    SetupLobby2HG();
    EXPECT_EQ(LobbySlots()[2].type, SLOT_PUBLIC_WAITING);
    // Two local players take seats 0 and 1, which leaves 4 - 2 = 2 seats for computers.
    NetSlots().localHumans = 2;
    SetupCustom2HG();
    EXPECT_EQ(LobbySlots()[1].type, SLOT_PRIVATE_FULL);
    EXPECT_EQ(NetSlots().customComputers, 2);
    EXPECT_EQ(LobbySlots()[3].customDeck, -2);
    log.clear();
    // Seats 2 and 3 form a team. Opening one of them is not enough for two partners to join, so
    // the key says NO until the second is open too.
    SetSlotTypeAndTeamJoin(2, SLOT_PUBLIC_WAITING);
    EXPECT_TRUE(Has("CAN_TEAM_JOIN=NO"));
    SetSlotTypeAndTeamJoin(3, SLOT_PUBLIC_WAITING);
    EXPECT_TRUE(Has("CAN_TEAM_JOIN=YES"));
    SetLobbyAITakeover(true);
    EXPECT_TRUE(Has("AI_TAKEOVER=YES"));
    NetSlots().host = false;
    log.clear();
    // The same function that announces types for a host must reach no hook once host is false.
    SetLobbySlotType(SLOT_CLOSED, LobbySlots()[0]);
    EXPECT_TRUE(log.empty()) << "only the host announces types";
}

TEST_F(NetLobbySlotsTest, SeatForAJoiner)
{
    // Sets all four seats and empties them, so that no occupant from an earlier arrangement
    // influences the next search.
    auto types = [](int32_t a, int32_t b, int32_t c, int32_t d) {
        const int32_t t[4] = {a, b, c, d};
        for (int i = 0; i < 4; ++i) {
            LobbySlots()[size_t(i)].type = t[i];
            LobbySlots()[size_t(i)].occupied = false;
            LobbySlots()[size_t(i)].occupant = nullptr;
        }
    };
    // A default joiner is a member without an invitation, a partner or a machine; each case below
    // changes only what it needs.
    NetJoiner plain, invited;
    invited.invited = true;
    types(SLOT_HOST, SLOT_PUBLIC_WAITING, SLOT_PRIVATE_WAITING, SLOT_CLOSED);
    EXPECT_EQ(FindFreeSlotForJoiner(&plain), 1);
    EXPECT_EQ(FindFreeSlotForJoiner(&invited), 2) << "a private seat first, though a public one comes earlier";
    // The sole waiting seat is private, so an uninvited joiner is turned away rather than given
    // it. A missing joiner and one who is not a member get -1 as well.
    types(SLOT_HOST, SLOT_PRIVATE_WAITING, SLOT_CLOSED, SLOT_CLOSED);
    EXPECT_EQ(FindFreeSlotForJoiner(&plain), -1) << "never a private seat uninvited";
    EXPECT_EQ(FindFreeSlotForJoiner(nullptr), -1);
    NetJoiner stranger;
    stranger.member = false;
    EXPECT_EQ(FindFreeSlotForJoiner(&stranger), -1);
    // Two-headed partners from one machine.
    NetSlots().twoHeaded = true;
    // The member list is restarted so that the machine added here is the only one.
    DDShutdown();
    ASSERT_EQ(DDInitialise(), 0);
    uint8_t block[36] = {};
    qvDDMember* machine = nullptr;
    ASSERT_EQ(DDAddMember(&machine, block, 0, 1), 0);
    qvDDPlayerRecord first;
    // The link runs from the seated participant through its player record to the machine. The
    // joiner names the same machine, which is how the search can recognise the partner.
    first.member = machine;
    NetPlayerInfo* seated = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, &first, 0, -1);
    NetJoiner partner;
    partner.withPartner = true;
    partner.machine = machine;
    types(SLOT_PUBLIC_FULL, SLOT_PUBLIC_WAITING, SLOT_PUBLIC_WAITING, SLOT_PUBLIC_WAITING);
    // Seat 1 is open and comes earlier, but the partner sits in 2, so the other half of the pair
    // 2/3 is the answer.
    LobbySlots()[2].occupied = true;
    LobbySlots()[2].occupant = seated;
    EXPECT_EQ(FindFreeSlotForJoiner(&partner), 3) << "beside the partner";
    // With 3 taken, seat 1 is still open, but a single seat does not serve a joiner who comes with
    // a partner.
    LobbySlots()[3].occupied = true;
    EXPECT_EQ(FindFreeSlotForJoiner(&partner), -1) << "no free pair";
    types(SLOT_PUBLIC_FULL, SLOT_PUBLIC_WAITING, SLOT_PUBLIC_WAITING, SLOT_PUBLIC_WAITING);
    // Nobody is seated from the joiner's machine now, so a whole pair is needed. Seat 0 breaks the
    // pair 0/1, and the first seat of 2/3 is returned.
    LobbySlots()[0].occupied = true;
    EXPECT_EQ(FindFreeSlotForJoiner(&partner), 2) << "the free pair 2/3";
    // The participant was made from a record that refers to the machine, so it goes before the
    // member list is shut down.
    NetClearPlayers();
    DDShutdown();
}

TEST_F(NetLobbySlotsTest, CountersStayInRange)
{
    // Counting down stops at 0. Counting up is dropped when the seats left over, 4 less the new
    // private count, would exceed the open ones: from 0 with one open seat, 3 is more than 1. A
    // count that already stands at 4 ends at 3.
    struct Case {
        int32_t privateSlots, currentMax;
        bool up;
        int32_t expected;
    } cases[] = {
        {0, 4, false, 0},
        {1, 4, false, 0},
        {3, 4, true, 4},
        {4, 4, true, 3},
        {0, 1, true, 0} /* 4 - 1 = 3 > 1: dropped */,
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.privateSlots << (c.up ? " up" : " down"));
        NetSlots().privateSlots = c.privateSlots;
        NetSlots().currentMaxPlayers = c.currentMax;
        if (c.up) PrivateSlotCountUp();
        else PrivateSlotCountDown();
        EXPECT_EQ(NetSlots().privateSlots, c.expected);
    }
    NetSlots().currentMaxPlayers = 4;
    // The number of open seats stays between 1 and maxPlayers, here 4; a step beyond either end
    // leaves it as it was.
    NetChangeMaxPlayers(+1);
    EXPECT_EQ(NetSlots().currentMaxPlayers, 4);
    NetSlots().currentMaxPlayers = 1;
    NetChangeMaxPlayers(-1);
    EXPECT_EQ(NetSlots().currentMaxPlayers, 1);
    // One open seat would allow this step, since 4 - 3 = 1, so it is the missing session alone
    // that keeps the count at 2.
    NetSlots().inSession = false;
    NetSlots().privateSlots = 2;
    PrivateSlotCountUp();
    EXPECT_EQ(NetSlots().privateSlots, 2) << "outside a session nothing is stored";
}

TEST_F(NetLobbySlotsTest, ClearingTheParticipantsEmptiesTheirSeats)
{
    NetPlayerInfo* guest = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 1);
    LobbySlot& s = LobbySlots()[1];
    s.type = SLOT_PUBLIC_WAITING;
    SetSlotOccupant(s, guest);
    // The kick is left pending on purpose, so the clearing below meets a seat that is waiting to
    // become a computer's.
    ASSERT_TRUE(SlotSwitchToAI(s));
    ASSERT_EQ(NetSlots().kickTarget, guest);
    LobbySlots()[2].occupied = true; // a seat held without a participant record stays as it is
    // Clearing the participants cancels the kick rather than completing it: the seat ends up
    // empty, with no computer in it. kickTarget has to be cleared too, or it would point at a
    // participant that no longer exists.
    NetClearPlayers();
    EXPECT_EQ(s.occupant, nullptr);
    EXPECT_FALSE(s.occupied);
    EXPECT_FALSE(s.kickPending);
    EXPECT_EQ(NetSlots().kickTarget, nullptr);
    EXPECT_TRUE(LobbySlots()[2].occupied);
    // The emptied seat takes a new occupant as any free one does.
    NetPlayerInfo* next = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 1);
    SetSlotOccupant(s, next);
    EXPECT_EQ(s.occupant, next);
    EXPECT_EQ(next->lobbySlot, 1);
}

} // namespace
