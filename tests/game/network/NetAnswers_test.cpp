// Answers and passes between the peers of a network duel: each kind waits where it belongs (the
// open query, the undo position, the turn and step, the combat damage step), the host applies a
// client's and sends it on under its own stamp or sends the kind's failure back; a target answer
// of 25 travels as 10 + 10 + 5 and a blocking order of 12 arrives whole.
#include "game/network/NetActionList.h"
#include "game/network/NetActions.h"
#include "game/network/NetAnswers.h"
#include "game/network/NetGame.h"
#include "game/network/NetGates.h"
#include "game/network/NetMessages.h"
#include "game/network/NetMulligans.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetQueryActions.h"
#include "game/network/NetRequests.h"
#include "game/network/NetServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace NET;

constexpr int HOST = 1, CLIENT = 2;
// The network id of team index 1 and player index 0. The test of outstanding Continues checks it
// against a real participant record.
constexpr uint32_t PLAYER = 0x201;

// One message handed to the link. A receiver of -1 means every member, and the message has four
// bytes ahead of the payload, which the tests skip before reading the record.
struct Sent {
    int classIndex;
    int to;
    std::vector<uint8_t> message;
};

// A duel standing at an undo position, turn and step, with the open queries the test gives.
struct FakeDuel final : INetDuelMoves {
    int32_t position = 40, turn = 3, step = 2;
    std::set<std::pair<int32_t, uint32_t>> open; // (action kind, player)
    // Makes the duel turn down each answer that goes through Did, which is how the tests reach the
    // host's failure path.
    bool refuse = false;
    std::vector<std::string> applied;
    int32_t UndoPosition() const override { return position; }
    int32_t Turn() const override { return turn; }
    int32_t Step() const override { return step; }
    // Plays, abilities and declarations are turned down because this file queues none of them.
    bool Play(const NetPlayRecord&) override { return false; }
    bool Activate(const NetAbilityRecord&) override { return false; }
    bool Declare(const NetAttackBlockRecord&) override { return false; }
    // The third argument is ignored: a query counts as open when its action kind and player match.
    bool HasOpenQuery(int32_t kind, uint32_t player, uint32_t) const override { return open.count({kind, player}) != 0; }
    // Logs a move only when it is accepted, so applied lists the accepted moves in order and stays
    // empty after a refusal.
    bool Did(const char* what)
    {
        if (refuse) return false;
        applied.push_back(what);
        return true;
    }
    bool AnswerTargets(const NetTargetAnswerSet&) override { return Did("targets"); }
    bool AnswerColour(const NetColourAnswer&) override { return Did("colour"); }
    bool AnswerMulti(const NetMultiAnswer&) override { return Did("multi"); }
    bool AnswerPump(const NetPumpAnswer&) override { return Did("pump"); }
    bool AnswerMana(const NetManaAnswer&) override { return Did("mana"); }
    bool Interrupt(const NetInterruptRecord&) override { return Did("interrupt"); }
    bool RollDie(const NetDieRollRecord&) override { return Did("die"); }
    bool Continue(const NetContinueRecord&) override { return Did("continue"); }
    bool OrderBlockers(uint32_t, const std::vector<uint8_t>&) override { return Did("order"); }
};

// Puts a recording link into the process-wide table for the length of a scope. Two of them may
// overlap, as the resend test does, provided the later one ends first: each puts back the table it
// found.
class Link {
public:
    explicit Link(bool host)
    {
        NetRequestLink& link = NetRequestLinkTable();
        // The whole table is copied before any field changes, so the destructor also undoes hooks
        // a test sets later, such as sendAllBut.
        saved = link;
        link.host = host;
        link.localMember = host ? HOST : CLIENT;
        link.send = [this](int c, int to, const std::vector<uint8_t>& m) { sent.push_back({c, to, m}); };
        // Raised before it is returned, so the first stamp the host gives is 901. The payloads
        // below carry 5, which makes a stamp that wasn't replaced easy to tell.
        link.nextStamp = [this] { return ++stamp; };
        // The counts and half-gathered answers outlive a test, so each link starts them afresh and
        // a test may expect exact numbers.
        NetResetRequestCounts();
        NetResetAnswers();
    }
    ~Link() { NetRequestLinkTable() = saved; }
    std::vector<Sent> sent;
    uint32_t stamp = 900;

private:
    NetRequestLink saved;
};

using Queue = bool (*)(CNetActionList&, const uint8_t*, size_t, int, uint32_t);

std::vector<uint8_t> Colour()
{
    NetColourAnswer r;
    r.playerId = PLAYER;
    r.colour = 3;
    r.stamp = 5;
    std::vector<uint8_t> p(NET_LEN_COLOUR_ANSWER);
    NetWriteColourAnswer(p.data(), r);
    return p;
}
std::vector<uint8_t> Multi()
{
    NetMultiAnswer r;
    r.playerId = PLAYER;
    r.count = 1;
    r.stamp = 5;
    std::vector<uint8_t> p(NET_LEN_MULTI_ANSWER);
    NetWriteMultiAnswer(p.data(), r);
    return p;
}
std::vector<uint8_t> Pump()
{
    NetPumpAnswer r;
    r.playerId = PLAYER;
    r.amount = 2;
    r.stamp = 5;
    std::vector<uint8_t> p(NET_LEN_PUMP_ANSWER);
    NetWritePumpAnswer(p.data(), r);
    return p;
}
std::vector<uint8_t> Mana()
{
    NetManaAnswer r;
    r.playerId = PLAYER;
    r.value = 1;
    r.stamp = 5;
    std::vector<uint8_t> p(NET_LEN_MANA_ANSWER);
    NetWriteManaAnswer(p.data(), r);
    return p;
}
// A complete answer in one piece: one target, a running total of 1, and more-follows left unset.
std::vector<uint8_t> Targets()
{
    NetTargetAnswer r;
    r.playerId = PLAYER;
    r.count = 1;
    r.sentSoFar = 1;
    r.targets[0].targetId = 77;
    r.stamp = 5;
    std::vector<uint8_t> p(NET_LEN_TARGET_ANSWER);
    NetWriteTargetAnswer(p.data(), r);
    return p;
}
std::vector<uint8_t> Interrupt()
{
    NetInterruptRecord r;
    // One past the position 40 at which FakeDuel starts, so the interrupt has to wait.
    r.undoPosition = 41;
    r.playerId = PLAYER;
    r.start = 1;
    r.step = 2;
    r.stamp = 5;
    std::vector<uint8_t> p(NET_LEN_INTERRUPT);
    NetWriteInterrupt(p.data(), r);
    return p;
}
std::vector<uint8_t> DieRoll()
{
    NetDieRollRecord r;
    // As for the interrupt, one position ahead of where the duel starts.
    r.undoPosition = 41;
    r.playerId = PLAYER;
    r.stamp = 5;
    std::vector<uint8_t> p(NET_LEN_DIE_ROLL);
    NetWriteDieRoll(p.data(), r);
    return p;
}
std::vector<uint8_t> Continue()
{
    NetContinueRecord r;
    r.playerId = PLAYER;
    // The turn is the duel's own, but step 4 lies ahead of its step 2, so it is the step alone
    // that holds this Continue back.
    r.turn = 3;
    r.step = 4;
    r.stamp = 5;
    std::vector<uint8_t> p(NET_LEN_CONTINUE);
    NetWriteContinue(p.data(), r);
    return p;
}

// Where each kind waits and what the host does with a client's, once the duel gets there.
TEST(NetAnswers, EachKindWaitsForItsPlaceAndTheHostSendsItOnOrFailsIt)
{
    struct Row {
        const char* name;
        std::vector<uint8_t> (*payload)();
        Queue queue;
        int32_t kind;
        // The word the FakeDuel method passes to Did, which tells that the move reached the right
        // method.
        const char* applied;
        std::function<void(FakeDuel&)> arrive; // the duel gets where the move waits
        int instruction, failure;              // classes; -1 none
    };
    // Opens the query for this kind and PLAYER only; the position and step kinds are released by
    // moving the duel instead.
    const auto query = [](int32_t kind) { return [kind](FakeDuel& d) { d.open.insert({kind, PLAYER}); }; };
    const auto position = [](FakeDuel& d) { d.position = 41; };
    const auto step = [](FakeDuel& d) { d.step = 4; };
    const Row rows[] = {
        {"targets", Targets, NetQueueTargetAnswer, NET_ACTION_TARGET, "targets", query(NET_ACTION_TARGET),
         NET_MSG_TARGET_ANSWER, NET_MSG_TARGET_FAILED},
        {"colour", Colour, NetQueueColourAnswer, NET_ACTION_COLOUR, "colour", query(NET_ACTION_COLOUR),
         NET_MSG_COLOUR_ANSWER, NET_MSG_COLOUR_FAILED},
        {"multiple choice", Multi, NetQueueMultiAnswer, NET_ACTION_MULTI_CHOICE, "multi", query(NET_ACTION_MULTI_CHOICE),
         NET_MSG_MULTI_ANSWER, NET_MSG_MULTI_FAILED},
        {"pump", Pump, NetQueuePumpAnswer, NET_ACTION_PUMP, "pump", query(NET_ACTION_PUMP), NET_MSG_PUMP_ANSWER,
         NET_MSG_PUMP_FAILED},
        {"mana", Mana, NetQueueManaAnswer, NET_ACTION_MANA, "mana", query(NET_ACTION_MANA), NET_MSG_MANA_QUERY, -1},
        {"interrupt", Interrupt, NetQueueInterrupt, NET_ACTION_INTERRUPT, "interrupt", position, NET_MSG_INTERRUPT,
         NET_MSG_INTERRUPT_FAILED},
        {"die roll", DieRoll, NetQueueDieRoll, NET_ACTION_DIE_ROLL, "die", position, NET_MSG_DIE_ROLL, -1},
        {"Continue", Continue, NetQueueContinue, NET_ACTION_CONTINUE, "continue", step, NET_MSG_CONTINUE, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row runs once with a duel that accepts and once with one that refuses, each time on
        // a new link, so the counts start at zero.
        for (bool refuse : {false, true}) {
            Link link(true);
            FakeDuel duel;
            duel.refuse = refuse;
            CNetActionList list;
            const std::vector<uint8_t> p = r.payload();
            ASSERT_TRUE(r.queue(list, p.data(), p.size(), CLIENT, 1000));
            // The duel is still at position 40, turn 3, step 2 with no query open, so the move
            // must stay in the list without a message or a failure.
            list.Run(duel, 1000, false);
            EXPECT_EQ(list.Size(), 1u) << "it waits";
            EXPECT_TRUE(duel.applied.empty());
            EXPECT_TRUE(link.sent.empty());
            r.arrive(duel);
            // A frame later and far below the age limit, so the changed duel is what lets the move
            // go.
            list.Run(duel, 1016, false);
            EXPECT_EQ(list.Size(), 0u);
            if (!refuse) {
                EXPECT_EQ(duel.applied, std::vector<std::string>({r.applied}));
                ASSERT_EQ(link.sent.size(), 1u);
                EXPECT_EQ(link.sent[0].classIndex, r.instruction);
                EXPECT_EQ(link.sent[0].to, -1);
                uint32_t stamp = 0;
                // The four leading bytes are taken off the length as well, because the stamp is
                // read only from a payload of exactly the kind's size.
                ASSERT_TRUE(NetReadActionStamp(r.kind, link.sent[0].message.data() + 4, link.sent[0].message.size() - 4, stamp));
                EXPECT_EQ(stamp, 901u) << "the host's stamp";
            } else if (r.failure >= 0) {
                ASSERT_EQ(link.sent.size(), 1u);
                EXPECT_EQ(link.sent[0].classIndex, r.failure);
                // A failure goes to the sending client alone and carries its player id, while an
                // accepted move goes to every member.
                EXPECT_EQ(link.sent[0].to, CLIENT);
                uint16_t id = 0;
                ASSERT_TRUE(NetReadFailed(link.sent[0].message.data(), link.sent[0].message.size(), id));
                EXPECT_EQ(id, PLAYER);
            } else {
                EXPECT_TRUE(link.sent.empty()) << "dropped and counted";
                // These kinds have no failure message, so the count is the only trace of the
                // refusal.
                EXPECT_EQ(NetGetRequestCounts().failed, 1u);
            }
        }
    }
}

// A move the duel has passed fails; an answer whose query never opens waits out the age limit,
// and a client dropping it asks for a resynchronisation.
TEST(NetAnswers, APassedPlaceFailsAndAnAnswerWithoutAQueryAgesOut)
{
    {
        Link link(true);
        FakeDuel duel;
        // The interrupt names position 41, which the duel has left behind, so the first run fails
        // it without waiting for its age.
        duel.position = 42;
        CNetActionList list;
        const std::vector<uint8_t> p = Interrupt();
        ASSERT_TRUE(NetQueueInterrupt(list, p.data(), p.size(), CLIENT, 0));
        list.Run(duel, 0, false);
        ASSERT_EQ(link.sent.size(), 1u);
        EXPECT_EQ(link.sent[0].classIndex, NET_MSG_INTERRUPT_FAILED);
        EXPECT_TRUE(duel.applied.empty());
    }
    {
        Link link(false);
        FakeDuel duel;
        // The Continue names turn 3. On a client this can't be answered with a failure message, so
        // the request counts ask for a resynchronisation instead.
        duel.turn = 4;
        CNetActionList list;
        const std::vector<uint8_t> p = Continue();
        ASSERT_TRUE(NetQueueContinue(list, p.data(), p.size(), HOST, 0));
        list.Run(duel, 0, true);
        EXPECT_TRUE(duel.applied.empty()) << "turn 3 is over";
        EXPECT_TRUE(NetGetRequestCounts().resyncWanted);
    }
    {
        Link link(false);
        FakeDuel duel;
        CNetActionList list;
        const std::vector<uint8_t> p = Colour();
        ASSERT_TRUE(NetQueueColourAnswer(list, p.data(), p.size(), HOST, 0));
        // The answer arrived at time 0 and its query never opens. At 29000 ms it still waits, and
        // at 30001 ms it is past the limit and dropped.
        list.Run(duel, 29000, true);
        EXPECT_EQ(list.Size(), 1u);
        list.Run(duel, 30001, true);
        EXPECT_EQ(list.Size(), 0u);
        EXPECT_EQ(list.Counts().dropped, 1u);
        EXPECT_TRUE(list.Counts().resyncWanted);
    }
}

// The gate key is kept as it arrives, when its step is reached; a combat gate of the damage step
// applies there (the notices' own table is the client-side requests' test).
TEST(NetAnswers, TheGateKeyIsKeptAndACombatGateAppliesInTheDamageStep)
{
    Link link(false);
    FakeDuel duel;
    CNetActionList list;
    NetGateRecord g;
    g.turn = 3;
    g.step = 4;
    g.counter = 9;
    g.stamp = 1;
    std::vector<uint8_t> gate(NET_LEN_GATE);
    NetWriteGate(gate.data(), g);
    ASSERT_TRUE(NetQueueGate(list, gate.data(), gate.size(), HOST, 0));
    list.Run(duel, 0, true);
    // A counter of -1 means that no key has been received. The gate names step 4 and the duel
    // stands at 2, so the key must not be kept yet.
    EXPECT_EQ(NetReceivedGateKey().counter, -1) << "not before its step";
    duel.step = 4;
    list.Run(duel, 16, true);
    EXPECT_EQ(NetReceivedGateKey().turn, 3);
    EXPECT_EQ(NetReceivedGateKey().step, 4);
    EXPECT_EQ(NetReceivedGateKey().counter, 9);
    EXPECT_TRUE(NetCanPassGate(true, false, true, NetReceivedGateKey(), 3, 4, 9));

    NetCombatGateRecord c;
    c.playerId = PLAYER;
    c.flags = NET_COMBAT_FIRST_STRIKE_DONE;
    c.stamp = 2;
    std::vector<uint8_t> combat(NET_LEN_COMBAT_GATE);
    NetWriteCombatGate(combat.data(), c);
    // The duel is put in the damage step before the gate is queued, so the gate is due at the next
    // run.
    duel.step = NET_COMBAT_DAMAGE_STEP;
    ASSERT_TRUE(NetQueueCombatGate(list, combat.data(), combat.size(), HOST, 100));
    list.Run(duel, 116, true);
    // The list being empty shows that the gate was due and taken out; without the damage step it
    // would still be waiting.
    EXPECT_EQ(list.Size(), 0u);
    // No participant record in this test: the gate has nobody to mark, so it counts as not applied.
    EXPECT_EQ(NetGetRequestCounts().failed, 1u);
}

// Targets 100 to 124, so the first target of piece i must be 100 + 10 * i, which the check of the
// forwarded pieces uses.
NetTargetAnswerSet TwentyFive()
{
    NetTargetAnswerSet a;
    a.head.playerId = PLAYER;
    a.head.sourceId = 12;
    a.head.sequence = 4;
    a.head.stamp = 8;
    for (uint32_t i = 0; i < 25; ++i) {
        NetTargetRecord t;
        t.targetId = 100 + i;
        t.controllerId = 0x102;
        a.targets.push_back(t);
    }
    return a;
}

TEST(NetAnswers, TwentyFiveTargetsTravelAsTenTenAndFiveAndArriveWhole)
{
    Link link(true);
    const std::vector<std::vector<uint8_t>> pieces = NetBuildTargetAnswer(TwentyFive());
    ASSERT_EQ(pieces.size(), 3u);
    // The running total includes the piece that carries it: 10, 20, 25. More-follows is cleared
    // only on the last piece, which tells the receiver that the answer is whole.
    const int counts[] = {10, 10, 5}, more[] = {1, 1, 0}, soFar[] = {10, 20, 25};
    for (size_t i = 0; i < 3; ++i) {
        // The last piece has the full length too, though it carries only five targets.
        EXPECT_EQ(pieces[i].size(), NET_LEN_TARGET_ANSWER);
        EXPECT_EQ(pieces[i][181], counts[i]);
        EXPECT_EQ(pieces[i][188], more[i]);
        EXPECT_EQ(pieces[i][186], soFar[i]);
    }
    FakeDuel duel;
    duel.open.insert({NET_ACTION_TARGET, PLAYER});
    CNetActionList list;
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(NetQueueTargetAnswer(list, pieces[i].data(), pieces[i].size(), CLIENT, 0));
        // Pieces are gathered outside the list; only the third turns them into a single queued
        // action, so a half-received answer can't hold the list up.
        EXPECT_EQ(list.Size(), i == 2 ? 1u : 0u) << "queued once whole";
    }
    list.Run(duel, 0, false);
    ASSERT_EQ(duel.applied, std::vector<std::string>({"targets"}));
    ASSERT_EQ(link.sent.size(), 3u) << "the host sends every piece on";
    for (size_t i = 0; i < 3; ++i) {
        NetTargetAnswer back;
        ASSERT_TRUE(NetReadTargetAnswer(link.sent[i].message.data() + 4, link.sent[i].message.size() - 4, back));
        // All three pieces carry 901, so the host takes one stamp for the whole answer and not one
        // for each piece.
        EXPECT_EQ(back.stamp, 901u);
        EXPECT_EQ(back.count, counts[i]);
        EXPECT_EQ(back.targets[0].targetId, 100u + 10 * i);
    }

    // Pieces out of step, or more-follows set without end, are dropped and counted.
    NetResetAnswers();
    // This piece claims a total of 20 while nothing has been gathered since the reset; it is the
    // first of the two drops counted below.
    ASSERT_FALSE(NetQueueTargetAnswer(list, pieces[1].data(), pieces[1].size(), CLIENT, 0)) << "a second piece first";
    // The first piece says that more follows. Raising its total by 10 each time keeps it in step
    // with what has been gathered, so only the bound on the number of pieces can refuse it.
    std::vector<uint8_t> endless = pieces[0];
    bool refused = false;
    // The loop's own limit of 20 ends the test even if no piece were refused.
    for (int i = 0; i < 20 && !refused; ++i) {
        const uint16_t so = uint16_t(10 * (i + 1));
        endless[186] = uint8_t(so);
        endless[187] = uint8_t(so >> 8);
        refused = !NetQueueTargetAnswer(list, endless.data(), endless.size(), CLIENT, 0);
    }
    EXPECT_TRUE(refused) << "at most " << NET_TARGET_MAX_PIECES << " pieces";
    // One for the piece that came out of order and one for the endless answer, which counts once
    // and not once for each piece.
    EXPECT_EQ(NetGetAnswerCounts().piecesDropped, 2u);
    EXPECT_EQ(list.Size(), 0u);
}

TEST(NetAnswers, ABlockingOrderOfTwelveArrivesWhole)
{
    Link link(true);
    std::vector<uint8_t> values;
    // The values run from 11 down to 0, so an order that was sorted or rebuilt from the indices
    // would not match.
    for (uint8_t i = 0; i < 12; ++i) values.push_back(uint8_t(11 - i));
    const std::vector<std::vector<uint8_t>> messages = NetBuildBlockingOrder(3, 55, values);
    ASSERT_EQ(messages.size(), 2u) << "ceil(12 / 10)";
    EXPECT_EQ(messages[0][13], 12) << "the first carries all twelve";
    EXPECT_EQ(messages[0][35], 0);
    EXPECT_EQ(messages[1][13], 0) << "the second only the last flag";
    EXPECT_EQ(messages[1][34], 12);
    EXPECT_EQ(messages[1][35], 1);

    bool complete = false;
    std::vector<uint8_t> got;
    NetBlockingOrder m;
    ASSERT_TRUE(NetReadBlockingOrder(messages[0].data(), messages[0].size(), m));
    ASSERT_TRUE(NetGatherBlockingOrder(m, CLIENT, complete, got));
    // All twelve values are already here, yet the order isn't complete until the message with the
    // last flag arrives.
    EXPECT_FALSE(complete);
    ASSERT_TRUE(NetReadBlockingOrder(messages[1].data(), messages[1].size(), m));
    ASSERT_TRUE(NetGatherBlockingOrder(m, CLIENT, complete, got));
    EXPECT_TRUE(complete);
    EXPECT_EQ(got, values);

    // The last flag before every value arrived: dropped.
    ASSERT_TRUE(NetReadBlockingOrder(messages[1].data(), messages[1].size(), m));
    // Completing the order emptied what had been gathered, so the same closing message now
    // announces twelve values with none present.
    EXPECT_FALSE(NetGatherBlockingOrder(m, CLIENT, complete, got));
    EXPECT_EQ(NetGetAnswerCounts().ordersDropped, 1u);

    // Through the list: applied once whole, and the host sends it on in the same two messages.
    FakeDuel duel;
    CNetActionList list;
    for (const std::vector<uint8_t>& msg : messages)
        ASSERT_TRUE(NetQueueBlockingOrder(list, msg.data(), msg.size(), CLIENT, 0));
    std::vector<int> except;
    // Link doesn't set this hook. A receiver of -1 is stored in sent, and the member left out is
    // kept in except.
    NetRequestLinkTable().sendAllBut = [&](int c, int but, const std::vector<uint8_t>& m) {
        except.push_back(but);
        link.sent.push_back({c, -1, m});
    };
    list.Run(duel, 0, false);
    // Cleared at once, because the lambda refers to locals of this test.
    NetRequestLinkTable().sendAllBut = nullptr;
    EXPECT_EQ(duel.applied, std::vector<std::string>({"order"}));
    ASSERT_EQ(link.sent.size(), 2u);
    // The order goes on byte for byte as the client sent it, unlike the answers above, which leave
    // under the host's stamp.
    EXPECT_EQ(link.sent[0].message, messages[0]);
    EXPECT_EQ(link.sent[1].message, messages[1]);
    EXPECT_EQ(except, std::vector<int>({CLIENT, CLIENT})) << "every member but the one that ordered it";
}

// A client's decision reaches the host's opening-hands step (which applies it and sends it on in
// the host's form, NetMulligans_test); a bad record is refused.
TEST(NetAnswers, AClientsMulliganGoesToTheHostsOpeningHandsStep)
{
    Link link(true);
    // The opening-hands state is shared by the whole process, so it is cleared before the test and
    // again at its end.
    NetMulligans().Reset();
    NetMulliganRecord r;
    r.playerIndex = 1;
    r.decided = 1;
    r.decision = 1;
    r.sessionPlayer = 3;
    std::vector<uint8_t> m(NET_LEN_MULLIGAN_CLIENT, 0);
    // The false selects the client's form, which the buffer's length is for.
    NetWriteMulligan(m.data(), r, false);
    ASSERT_TRUE(NetTakeMulligan(m.data(), m.size(), CLIENT));
    NetMulliganDecision d;
    ASSERT_TRUE(NetGetMulliganDecision(1, d));
    EXPECT_TRUE(d.decided);
    EXPECT_TRUE(d.mulligan);
    // The decision is kept under player index 1 only; index 0 still has none.
    EXPECT_FALSE(NetGetMulliganDecision(0, d));
    EXPECT_TRUE(link.sent.empty()) << "nothing goes on before the step applies it";
    // Byte 4 holds the player index, and 4 is the first value outside 0 to 3.
    m[4] = 4;
    EXPECT_FALSE(NetTakeMulligan(m.data(), m.size(), CLIENT)) << "no player index 4";
    NetMulligans().Reset();
}

// Hostile payloads, one row each: refused before anything is queued, or queued and dropped by the
// list's bounds; either way counted and nothing applied.
TEST(NetAnswers, HostilePayloadsAreRefusedOrDroppedAndCounted)
{
    struct Row {
        const char* name;
        std::vector<uint8_t> (*payload)();
        Queue queue;
        // Damages a payload that was valid in a single respect, so the named fault is what the
        // reader must catch.
        std::function<void(std::vector<uint8_t>&)> damage;
        bool queued; // taken in, then dropped by a bound
    };
    const Row rows[] = {
        {"a length one short", Colour, NetQueueColourAnswer, [](std::vector<uint8_t>& p) { p.pop_back(); }, false},
        {"a length one long", Pump, NetQueuePumpAnswer, [](std::vector<uint8_t>& p) { p.push_back(0); }, false},
        {"eleven targets", Targets, NetQueueTargetAnswer, [](std::vector<uint8_t>& p) { p[181] = 11; }, false},
        {"a target kind of 3", Targets, NetQueueTargetAnswer, [](std::vector<uint8_t>& p) { p[16 + 8] = 3; }, false},
        {"eleven choices", Multi, NetQueueMultiAnswer, [](std::vector<uint8_t>& p) { p[26] = 11; }, false},
        {"colour 6", Colour, NetQueueColourAnswer, [](std::vector<uint8_t>& p) { p[21] = 6; }, false},
        {"a pump status of 2", Pump, NetQueuePumpAnswer, [](std::vector<uint8_t>& p) { p[25] = 2; }, false},
        {"a mana status of 4", Mana, NetQueueManaAnswer, [](std::vector<uint8_t>& p) { p[20] = 4; }, false},
        {"interrupt copies disagreeing", Interrupt, NetQueueInterrupt, [](std::vector<uint8_t>& p) { p[28] ^= 1; }, false},
        {"an undo position 65 ahead", DieRoll, NetQueueDieRoll,
         [](std::vector<uint8_t>& p) {
             // Changed through the record and written back, so the payload stays well formed and
             // passes the reader; only the list's bound is left to drop it.
             NetDieRollRecord r;
             ASSERT_TRUE(NetReadDieRoll(p.data(), p.size(), r));
             // FakeDuel stands at 40 and a move may lie 64 positions ahead, so this is the first
             // position out of reach.
             r.undoPosition = 40 + 65;
             NetWriteDieRoll(p.data(), r);
         },
         true},
        {"a Continue two turns ahead", Continue, NetQueueContinue,
         [](std::vector<uint8_t>& p) {
             NetContinueRecord r;
             ASSERT_TRUE(NetReadContinue(p.data(), p.size(), r));
             // The duel is in turn 3; a Continue for turn 4 would wait, one for turn 5 is dropped.
             r.turn = 5;
             NetWriteContinue(p.data(), r);
         },
         true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A client's link, because a dropped move asks for a resynchronisation only there.
        Link link(false);
        FakeDuel duel;
        CNetActionList list;
        std::vector<uint8_t> p = r.payload();
        r.damage(p);
        EXPECT_EQ(r.queue(list, p.data(), p.size(), HOST, 0), r.queued);
        list.Run(duel, 16, true);
        EXPECT_EQ(list.Size(), 0u);
        // A payload refused while queueing never enters the list, so the list's own count stays 0
        // for it.
        EXPECT_EQ(list.Counts().dropped, r.queued ? 1u : 0u);
        EXPECT_EQ(list.Counts().resyncWanted, r.queued) << "a client dropping the host's move has lost step";
        EXPECT_TRUE(duel.applied.empty());
        EXPECT_TRUE(link.sent.empty());
    }
}

// A Continue goes in steps 3, 5, 6 and 9 of its team's turn and in step 6 of the other team's,
// from a client to the host and from the host to every peer; never outside a network game.
TEST(NetAnswers, AContinueGoesOnlyInItsSteps)
{
    // The view is shared by the process, so it is copied here and put back at the end. With the
    // run level at 3 the sender takes part in a network game.
    const NetGameView saved = NetView();
    NetView().runLevel = 3;
    for (bool host : {false, true}) {
        Link link(host);
        for (bool active : {true, false}) {
            for (int32_t step = 0; step < 12; ++step) {
                // Cleared for each step, so the single message expected below belongs to this
                // step.
                link.sent.clear();
                const bool due = active ? (step == 3 || step == 5 || step == 6 || step == 9) : step == 6;
                EXPECT_EQ(NetSendContinue(7, step, PLAYER, active, true), due) << active << " step " << step;
                if (!due) continue;
                ASSERT_EQ(link.sent.size(), 1u);
                EXPECT_EQ(link.sent[0].classIndex, NET_MSG_CONTINUE);
                // A client's pass goes to the host alone, the host's own to every member.
                EXPECT_EQ(link.sent[0].to, host ? -1 : NET_TO_HOST);
                NetContinueRecord r;
                ASSERT_TRUE(NetReadContinue(link.sent[0].message.data() + 4, link.sent[0].message.size() - 4, r));
                EXPECT_EQ(r.turn, 7);
                EXPECT_EQ(r.step, step);
                EXPECT_EQ(r.playerId, PLAYER);
            }
        }
    }
    NetView().runLevel = 0;
    Link link(false);
    // Step 3 of the own turn was due a moment ago, so the run level of 0 is the reason for the
    // refusal.
    EXPECT_FALSE(NetSendContinue(7, 3, PLAYER, true, true)) << "outside a network game";
    EXPECT_TRUE(link.sent.empty());
    NetView() = saved;
}

// The host keeps the answer it sent on and sends it again to a client that asks, at most five
// times; a newer answer of the kind takes its place.
TEST(NetAnswers, TheHostResendsAKeptAnswerAtMostFiveTimes)
{
    Link link(true);
    NetAnswerBackup().Clear();
    FakeDuel duel;
    duel.open.insert({NET_ACTION_COLOUR, PLAYER});
    CNetActionList list;
    const std::vector<uint8_t> p = Colour();
    ASSERT_TRUE(NetQueueColourAnswer(list, p.data(), p.size(), CLIENT, 0));
    list.Run(duel, 0, false);
    ASSERT_EQ(link.sent.size(), 1u);
    // Copied before the list of sent messages is cleared, to compare the resent bytes with it.
    const std::vector<uint8_t> instruction = link.sent[0].message;
    link.sent.clear();
    // Applying the client's answer was enough to keep it; nothing else in this test stores it
    // before the first resend.
    for (int i = 0; i < NET_ANSWER_MAX_RESENDS; ++i) EXPECT_TRUE(NetAnswerBackup().Resend(NET_MSG_ASK_RESEND_COLOUR, 7));
    EXPECT_FALSE(NetAnswerBackup().Resend(NET_MSG_ASK_RESEND_COLOUR, 7)) << "no stopping rule otherwise";
    EXPECT_FALSE(NetAnswerBackup().Resend(NET_MSG_ASK_RESEND_MULTI, 7)) << "nothing kept of that kind";
    ASSERT_EQ(link.sent.size(), size_t(NET_ANSWER_MAX_RESENDS));
    // Each resend goes only to the member that asked and repeats the first message unchanged, its
    // stamp included.
    for (const Sent& s : link.sent) {
        // The class of a backup is the class of its request plus one.
        EXPECT_EQ(s.classIndex, NET_MSG_ASK_RESEND_COLOUR + 1) << "the colour backup class";
        EXPECT_EQ(s.to, 7);
        EXPECT_EQ(s.message, instruction);
    }
    // A client takes the backup as the answer it is.
    Link client(false);
    CNetActionList theirs;
    ASSERT_TRUE(NetQueueColourAnswer(theirs, instruction.data() + 4, instruction.size() - 4, HOST, 0));
    theirs.Run(duel, 0, true);
    // The same duel takes both, the client's answer and its backup; its query stays open because
    // FakeDuel doesn't close one.
    EXPECT_EQ(duel.applied, std::vector<std::string>({"colour", "colour"}));
    // The bytes don't matter here, only that keeping a new answer starts the count of resends
    // again.
    NetAnswerBackup().Keep(NET_MSG_ASK_RESEND_COLOUR, {1, 2, 3, 4});
    EXPECT_TRUE(NetAnswerBackup().Resend(NET_MSG_ASK_RESEND_COLOUR, 7)) << "a newer answer counts afresh";
    NetAnswerBackup().Clear();
}

// A client's participant has one Continue of a step outstanding: the pass its asker repeats every
// frame goes once, again only after the host's Continue has applied here, and at once for another
// step. The host's own Continue is never held back, and a resynchronisation clears the mark.
TEST(NetAnswers, AClientSendsOneContinueAStepUntilTheHostsAnswerApplies)
{
    const NetGameView saved = NetView();
    NetView().runLevel = 3;
    NetClearPlayers();
    NetPlayerInfo* me = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    // Team index 1 and player index 0 give 0x201, the id the Continues below are sent for; without
    // the match the sender would not find this participant.
    me->teamIndex = 1;
    me->playerIndex = 0;
    ASSERT_EQ(me->NetworkId(), PLAYER);
    {
        Link link(false);
        EXPECT_TRUE(NetSendContinue(7, 3, PLAYER, true, false));
        // The repeated passes report false and send nothing, so the list of sent messages stays at
        // one.
        for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(NetSendContinue(7, 3, PLAYER, true, false)) << frame;
        EXPECT_EQ(link.sent.size(), 1u);
        EXPECT_TRUE(NetSendContinue(7, 5, PLAYER, true, true)) << "another step";
        // The mark holds one step, so passing step 5 replaces the outstanding step 3.
        EXPECT_EQ(me->state->continueStep, 5);
        // The host's Continue for it comes back and applies: the participant may pass again.
        FakeDuel duel;
        // Turn 7 and step 5 are where the second Continue belongs, so it applies in the first run.
        duel.turn = 7;
        duel.step = 5;
        CNetActionList list;
        ASSERT_EQ(link.sent.size(), 2u);
        // The client's own message for step 5 is fed back as though the host had sent it; entry 0
        // is the one for step 3.
        const std::vector<uint8_t>& back = link.sent[1].message;
        ASSERT_TRUE(NetQueueContinue(list, back.data() + 4, back.size() - 4, HOST, 0));
        list.Run(duel, 0, false);
        EXPECT_EQ(duel.applied, std::vector<std::string>({"continue"}));
        // Applying the Continue cleared the mark, so the next pass goes out and the one after it
        // is held back again.
        EXPECT_EQ(me->state->ContinueSent, 0);
        EXPECT_TRUE(NetSendContinue(7, 5, PLAYER, true, true));
        EXPECT_FALSE(NetSendContinue(7, 5, PLAYER, true, true));
        me->state->ResetPermissions();
        EXPECT_TRUE(NetSendContinue(7, 5, PLAYER, true, true)) << "a resynchronisation clears it";
    }
    {
        Link link(true);
        for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(NetSendContinue(7, 3, PLAYER, true, false));
        EXPECT_EQ(link.sent.size(), 3u) << "the host's own pass applies at once, nothing to wait for";
    }
    NetClearPlayers();
    NetView() = saved;
}

TEST(NetAnswers, TheFourthCancelOutsideItsTurnShowsTheHint)
{
    NetClearPlayers();
    NetPlayerInfo* human = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 1);
    human->teamIndex = 1;
    NetPlayerInfo* computer = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_AI, nullptr, 0, 2);
    std::vector<std::pair<int32_t, int32_t>> shown;
    // The hook is shared by the process and refers to a local, so it is taken out again before the
    // test ends.
    NetGetAnswerHooks().showHint = [&](int32_t hint, int32_t team) { shown.push_back({hint, team}); };
    // This call must leave the count alone: if it counted, the third cancel of the loop below
    // would already show the hint.
    EXPECT_FALSE(NetCountCancelledQuery(human, true)) << "its own turn is not counted";
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(NetCountCancelledQuery(human, false));
    EXPECT_TRUE(NetCountCancelledQuery(human, false));
    // The hint comes when the count equals four, not from four on, so a fifth cancel shows
    // nothing.
    EXPECT_FALSE(NetCountCancelledQuery(human, false)) << "exactly the fourth";
    // More than four cancels, and still no hint for a computer player.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(NetCountCancelledQuery(computer, false));
    // One entry in all, with the human's team index.
    EXPECT_EQ(shown, (std::vector<std::pair<int32_t, int32_t>>{{NET_HINT_CANCELLED_QUERY, 1}}));
    NetGetAnswerHooks().showHint = nullptr;
    NetClearPlayers();
}

// Stop peeping hands the named player (0-3) to the shell's in-game menu, none for a higher index;
// a message of another length is refused and hands nothing.
TEST(NetAnswers, StopPeepingHandsThePlayerToTheMenu)
{
    std::vector<int32_t> handed;
    NetStopPeepingTarget() = [&](int32_t index) { handed.push_back(index); };
    struct Row {
        const char* name;
        std::vector<uint8_t> message;
        bool taken;
        int32_t handed;
    };
    // A valid message has five bytes with the index in the last. An index above 3 is still taken
    // and hands over -1, while a wrong length is refused before the menu hears of it; the handed
    // column is unused in those rows.
    const Row rows[] = {
        {"player 0", {0, 0, 0, 0, 0}, true, 0},
        {"player 3", {0, 0, 0, 0, 3}, true, 3},
        {"index 4: no player", {0, 0, 0, 0, 4}, true, -1},
        {"index 255: no player", {0, 0, 0, 0, 255}, true, -1},
        {"too short", {0, 0, 0, 0}, false, 0},
        {"too long", {0, 0, 0, 0, 1, 0}, false, 0},
    };
    for (const Row& r : rows) {
        handed.clear();
        EXPECT_EQ(NetTakeStopPeeping(r.message.data(), r.message.size()), r.taken) << r.name;
        if (r.taken) EXPECT_EQ(handed, std::vector<int32_t>({r.handed})) << r.name;
        else EXPECT_TRUE(handed.empty()) << r.name;
    }
    // With no menu listening the message still counts as taken, which the next check shows.
    NetStopPeepingTarget() = nullptr;
    EXPECT_TRUE(NetTakeStopPeeping(rows[0].message.data(), rows[0].message.size())) << "no menu: nothing to hand";

    // The sender: five bytes to every member, the index at byte 4.
    NetRequestLink& link = NetRequestLinkTable();
    // This test works without a Link object, so it saves the table by hand and puts it back after
    // the check.
    const NetRequestLink saved = link;
    std::vector<std::pair<int, std::vector<uint8_t>>> sent;
    link.send = [&](int c, int to, const std::vector<uint8_t>& m) {
        EXPECT_EQ(to, -1);
        sent.push_back({c, m});
    };
    EXPECT_TRUE(NetSendStopPeeping(2));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, NET_MSG_STOP_PEEPING);
    EXPECT_EQ(sent[0].second, std::vector<uint8_t>({0, 0, 0, 0, 2}));
    link = saved;
}

} // namespace
