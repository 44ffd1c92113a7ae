// Plays and ability activations between the peers of a network duel: queued from the wire,
// applied at their undo position, the host's instruction under a fresh stamp, FAILED back to the
// requester; and a land and a spell that a client asks for, played by the host's rules and then by
// the client's, leaving both duels alike.
#include "engine/net/DataDistInternal.h"
#include "game/network/NetActionList.h"
#include "game/network/NetActions.h"
#include "game/network/NetAnswers.h"
#include "game/network/NetGame.h"
#include "game/network/NetGates.h"
#include "game/network/NetMessages.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetQueryActions.h"
#include "game/network/NetRequests.h"
#include "game/network/NetResync.h"
#include "game/network/NetServices.h"
#include "game/network/NetTimers.h"
#include "rules/duel/CastingFixture.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/DuelDigest.h"

#include "rules/duel/QueryPool.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/UndoBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace NET;

constexpr int HOST = 1, CLIENT = 2;

struct Sent {
    int classIndex;
    int to;
    std::vector<uint8_t> message;
};

// Moves that apply when the rules would take them; each one applied moves the duel on.
struct FakeMoves final : INetDuelMoves {
    int32_t position = 40;
    bool refuse = false;
    std::vector<uint32_t> played, activated;
    int32_t UndoPosition() const override { return position; }
    int32_t Turn() const override { return 3; }
    int32_t step = 2;
    int32_t Step() const override { return step; }
    bool Play(const NetPlayRecord& r) override
    {
        if (refuse) return false;
        played.push_back(r.objectId);
        ++position;
        return true;
    }
    bool Activate(const NetAbilityRecord& r) override
    {
        if (refuse) return false;
        activated.push_back(r.objectId);
        ++position;
        return true;
    }
    bool Declare(const NetAttackBlockRecord& r) override
    {
        if (refuse) return false;
        declared.push_back(r.objectId);
        return true;
    }
    std::vector<uint32_t> declared;
};

using Queue = bool (*)(CNetActionList&, const uint8_t*, size_t, int, uint32_t);

class Link {
public:
    explicit Link(bool host)
    {
        NetRequestLink& link = NetRequestLinkTable();
        saved = link;
        link.host = host;
        link.localMember = host ? HOST : CLIENT;
        link.send = [this](int c, int to, const std::vector<uint8_t>& m) { sent.push_back({c, to, m}); };
        link.nextStamp = [this] { return ++stamp; };
        NetResetRequestCounts();
    }
    ~Link() { NetRequestLinkTable() = saved; }
    void SetHost(bool host)
    {
        NetRequestLinkTable().host = host;
        NetRequestLinkTable().localMember = host ? HOST : CLIENT;
    }
    std::vector<Sent> sent;
    uint32_t stamp = 900;

private:
    NetRequestLink saved;
};

std::vector<uint8_t> PlayPayload(uint32_t position, uint32_t object, uint32_t stamp = 5, uint32_t player = 0x201, uint8_t zone = 1)
{
    NetPlayRecord r;
    r.sequence = 7;
    r.undoPosition = position;
    r.playerId = player;
    r.objectId = object;
    r.stamp = stamp;
    r.zone = zone;
    std::vector<uint8_t> p(NET_LEN_PLAY);
    NetWritePlay(p.data(), r);
    return p;
}

std::vector<uint8_t> AbilityPayload(uint32_t position, uint32_t object, uint32_t stamp = 5)
{
    NetAbilityRecord r;
    r.undoPosition = position;
    r.playerId = 0x201;
    r.objectId = object;
    r.abilityId = 3;
    r.activations = 1;
    r.stamp = stamp;
    std::vector<uint8_t> p(NET_LEN_ABILITY);
    NetWriteAbility(p.data(), r);
    return p;
}

// What the host does with one client request, by where the duel is and what the rules say.
TEST(NetRequests, TheHostAppliesARequestOrSendsFailedBack)
{
    struct Row {
        const char* name;
        bool ability;
        int32_t position; // the request's; the duel stands at 40
        bool refuse;
        int sentClass; // -1: nothing sent yet (it waits)
        int sentTo;
        bool applied;
    };
    const Row rows[] = {
        {"a play at the duel's position", false, 40, false, NET_MSG_PLAY, -1, true},
        {"an ability at the duel's position", true, 40, false, NET_MSG_ABILITY, -1, true},
        {"a play the duel has passed", false, 39, false, NET_MSG_PLAY_FAILED, CLIENT, false},
        {"an ability the duel has passed", true, 12, false, NET_MSG_ABILITY_FAILED, CLIENT, false},
        {"a play the rules refuse", false, 40, true, NET_MSG_PLAY_FAILED, CLIENT, false},
        {"an ability the rules refuse", true, 40, true, NET_MSG_ABILITY_FAILED, CLIENT, false},
        {"a play ahead of the duel", false, 43, false, -1, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Link link(true);
        FakeMoves moves;
        moves.refuse = r.refuse;
        CNetActionList list;
        const std::vector<uint8_t> p = r.ability ? AbilityPayload(uint32_t(r.position), 77) : PlayPayload(uint32_t(r.position), 77);
        ASSERT_TRUE(r.ability ? NetQueueAbility(list, p.data(), p.size(), CLIENT, 1000)
                              : NetQueuePlay(list, p.data(), p.size(), CLIENT, 1000));
        list.Run(moves, 1000, false);
        EXPECT_EQ(moves.played.size() + moves.activated.size(), r.applied ? 1u : 0u);
        if (r.sentClass < 0) {
            EXPECT_TRUE(link.sent.empty());
            EXPECT_EQ(list.Size(), 1u) << "it waits for its position";
            continue;
        }
        ASSERT_EQ(link.sent.size(), 1u);
        const Sent& s = link.sent[0];
        EXPECT_EQ(s.classIndex, r.sentClass);
        EXPECT_EQ(s.to, r.sentTo);
        EXPECT_EQ(list.Size(), 0u);
        if (r.applied) {
            // The request's bytes behind the message head, with the host's stamp.
            ASSERT_EQ(s.message.size(), p.size() + 4);
            std::vector<uint8_t> expected(4, 0);
            expected.insert(expected.end(), p.begin(), p.end());
            uint32_t stamp = 0;
            const int32_t kind = r.ability ? NET_ACTION_ABILITY : NET_ACTION_PLAY;
            ASSERT_TRUE(NetReadActionStamp(kind, s.message.data() + 4, p.size(), stamp));
            EXPECT_EQ(stamp, 901u);
            const int at = 4 + NetActionStampOffset(kind);
            for (int i = 0; i < 4; ++i) expected[size_t(at + i)] = uint8_t(901 >> (8 * i));
            EXPECT_EQ(s.message, expected);
            EXPECT_EQ(NetGetRequestCounts().resent, 1u);
        } else if (r.sentClass == NET_MSG_PLAY_FAILED) {
            uint16_t id = 0;
            ASSERT_TRUE(NetReadFailed(s.message.data(), s.message.size(), id));
            EXPECT_EQ(id, 0x201) << "the requester's participant";
        } else {
            uint32_t object = 0;
            uint16_t id = 0;
            ASSERT_TRUE(NetReadAbilityFailed(s.message.data(), s.message.size(), object, id));
            EXPECT_EQ(object, 77u);
            EXPECT_EQ(id, 0x201);
        }
    }
}

// The host's own moves and a client's run of the host's instructions send nothing; the client
// applies them in the host's order once its duel reaches each position.
TEST(NetRequests, AClientAppliesTheHostsInstructionsInOrderAndSendsNothing)
{
    Link link(false);
    FakeMoves moves;
    CNetActionList list;
    // Sent 41 after 40, arriving the other way round.
    const std::vector<uint8_t> second = PlayPayload(41, 8, 11), first = AbilityPayload(40, 9, 10);
    ASSERT_TRUE(NetQueuePlay(list, second.data(), second.size(), HOST, 1000));
    ASSERT_TRUE(NetQueueAbility(list, first.data(), first.size(), HOST, 1000));
    list.Run(moves, 1000, true);
    list.Run(moves, 1016, true);
    EXPECT_EQ(moves.activated, std::vector<uint32_t>({9}));
    EXPECT_EQ(moves.played, std::vector<uint32_t>({8}));
    EXPECT_TRUE(link.sent.empty());

    // One the client cannot apply is its own fault of step: counted, nothing sent.
    moves.refuse = true;
    const std::vector<uint8_t> third = PlayPayload(42, 10, 12);
    ASSERT_TRUE(NetQueuePlay(list, third.data(), third.size(), HOST, 1100));
    list.Run(moves, 1100, true);
    EXPECT_EQ(NetGetRequestCounts().failed, 1u);
    EXPECT_TRUE(NetGetRequestCounts().resyncWanted);
    EXPECT_TRUE(link.sent.empty());

    link.SetHost(true);
    moves.refuse = false;
    const std::vector<uint8_t> own = PlayPayload(42, 11, 13);
    ASSERT_TRUE(NetQueuePlay(list, own.data(), own.size(), HOST, 1200));
    list.Run(moves, 1200, false);
    EXPECT_EQ(moves.played.back(), 11u);
    EXPECT_TRUE(link.sent.empty()) << "the host's own move is no request to re-send";
}

std::vector<uint8_t> DeclarationPayload(uint8_t kind, uint8_t step, uint32_t object, uint32_t stamp = 5)
{
    NetAttackBlockRecord r;
    r.objectId = object;
    r.playerId = 0x201;
    r.target = 0x102;
    r.kind = kind;
    r.step = step;
    r.stamp = stamp;
    std::vector<uint8_t> p(NET_LEN_ATTACK_BLOCK);
    NetWriteAttackBlock(p.data(), r);
    return p;
}

// A declaration waits for its step; the host sends a client's out as the attack-or-block
// instruction under its own stamp, and drops one the rules refuse without a FAILED.
TEST(NetRequests, ADeclarationWaitsForItsStepAndTheHostInstructsIt)
{
    Link link(true);
    FakeMoves moves;
    moves.step = 4;
    CNetActionList list;
    const std::vector<uint8_t> attack = DeclarationPayload(NET_DECLARE_ATTACK_PLAYER, 5, 31);
    ASSERT_TRUE(NetQueueDeclaration(list, attack.data(), attack.size(), CLIENT, 1000));
    list.Run(moves, 1000, false);
    EXPECT_TRUE(moves.declared.empty()) << "declared for the next step";
    moves.step = 5;
    list.Run(moves, 1016, false);
    EXPECT_EQ(moves.declared, std::vector<uint32_t>({31}));
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].classIndex, NET_MSG_ATTACK_BLOCK);
    EXPECT_EQ(link.sent[0].to, -1);
    NetAttackBlockRecord back;
    ASSERT_TRUE(NetReadAttackBlock(link.sent[0].message.data() + 4, link.sent[0].message.size() - 4, back));
    EXPECT_EQ(back.stamp, 901u);
    EXPECT_EQ(back.kind, NET_DECLARE_ATTACK_PLAYER);

    moves.refuse = true;
    const std::vector<uint8_t> block = DeclarationPayload(NET_DECLARE_BLOCK, 5, 32, 6);
    ASSERT_TRUE(NetQueueDeclaration(list, block.data(), block.size(), CLIENT, 1100));
    list.Run(moves, 1100, false);
    EXPECT_EQ(list.Size(), 0u);
    EXPECT_EQ(link.sent.size(), 1u) << "nothing more sent";
    EXPECT_EQ(NetGetRequestCounts().failed, 1u);

    std::vector<uint8_t> bad = DeclarationPayload(NET_DECLARE_WITHDRAW_BLOCKER, 5, 33);
    bad[28] = 6;
    EXPECT_FALSE(NetQueueDeclaration(list, bad.data(), bad.size(), CLIENT, 1200)) << "no declaration 6";
}

TEST(NetRequests, APayloadOfTheWrongLengthOrFieldsIsNotQueued)
{
    CNetActionList list;
    std::vector<uint8_t> play = PlayPayload(40, 1), ability = AbilityPayload(40, 1);
    EXPECT_FALSE(NetQueuePlay(list, play.data(), play.size() - 1, CLIENT, 0));
    EXPECT_FALSE(NetQueuePlay(list, ability.data(), ability.size(), CLIENT, 0));
    EXPECT_FALSE(NetQueueAbility(list, play.data(), play.size(), CLIENT, 0));
    EXPECT_FALSE(NetQueuePlay(list, nullptr, NET_LEN_PLAY, CLIENT, 0));
    EXPECT_EQ(list.Size(), 0u);
}

// Two peers' duels of the same set-up and board: the client asks for a land and then a spell; the
// host's rules apply each and send the instruction, which the client's rules apply at the same
// undo position. Both duels end alike, to the undo hash.
class NetDuelStep : public duel_test::CastingFixture {
protected:
    static constexpr const char* BOARD = "hand        ash forest1 card=FOREST\n"
                                         "hand        ash boar    card=THORNBACK_BOAR\n"
                                         "battlefield ash forest2 card=FOREST\n"
                                         "battlefield ash forest3 card=FOREST\n"
                                         "battlefield brine sentry card=GATEWATCH_SENTRY\n";
    void SetUp() override
    {
        CastingFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Board(BOARD));
        Swap();
        StartDuel(duel_test::TwoPlayerConfig());
        duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
        ASSERT_TRUE(Board(BOARD));
        Swap();
    }
    void TearDown() override
    {
        peer.reset();
        peerBoard.reset();
        CastingFixture::TearDown();
    }
    // The fixture's duel is the host's; the swap makes the client's the fixture's.
    void Swap()
    {
        std::swap(duel, peer);
        std::swap(board, peerBoard);
        std::swap(ash, peerAsh);
        std::swap(brine, peerBrine);
    }
    // The client's request for its participant's card, made on the client's duel.
    std::vector<uint8_t> Request(VOR::CDuel& client, VOR::CObject& card, VOR::CPlayer& player, uint32_t stamp)
    {
        NetPlayRecord r;
        r.undoPosition = uint32_t(client.GetUndoBuffer().GetRecordCount());
        r.playerId = uint32_t(player.GetUniqueId());
        r.objectId = uint32_t(card.GetId());
        r.zone = uint8_t(card.GetZone());
        r.stamp = stamp;
        std::vector<uint8_t> p(NET_LEN_PLAY);
        NetWritePlay(p.data(), r);
        return p;
    }
    // One move through both peers; each peer's rules settle it as its frames would.
    void Step(const char* label, uint32_t stamp)
    {
        SCOPED_TRACE(label);
        Swap();
        const std::vector<uint8_t> request = Request(*duel, *Get(label), *ash, stamp);
        Swap();
        link.SetHost(true);
        ASSERT_TRUE(NetQueuePlay(hostList, request.data(), request.size(), CLIENT, 0));
        VOR::CDuel& hostDuel = *duel;
        CNetDuelMoves hostMoves(hostDuel);
        ASSERT_EQ(hostList.Run(hostMoves, 0, false), 1u);
        ASSERT_EQ(link.sent.size(), 1u) << "the instruction";
        ASSERT_EQ(link.sent[0].classIndex, NET_MSG_PLAY);
        Settle();
        const std::vector<uint8_t> instruction = link.sent[0].message;
        link.sent.clear();

        link.SetHost(false);
        ASSERT_TRUE(NetQueuePlay(clientList, instruction.data() + 4, instruction.size() - 4, HOST, 0));
        Swap();
        CNetDuelMoves clientMoves(*duel);
        EXPECT_EQ(clientList.Run(clientMoves, 0, true), 1u);
        Settle();
        Swap();
        EXPECT_TRUE(link.sent.empty());
    }

    // A client's attack on the other player, through both peers in the declare-attackers step.
    void Attack(const char* label)
    {
        SCOPED_TRACE(label);
        NetAttackBlockRecord r;
        Swap();
        r.objectId = uint32_t(Get(label)->GetId());
        r.playerId = uint32_t(ash->GetUniqueId());
        r.target = uint32_t(brine->GetUniqueId());
        r.kind = NET_DECLARE_ATTACK_PLAYER;
        r.step = uint8_t(duel->GetTurnStructure().GetStep());
        r.stamp = 3;
        Swap();
        std::vector<uint8_t> request(NET_LEN_ATTACK_BLOCK);
        NetWriteAttackBlock(request.data(), r);
        link.SetHost(true);
        ASSERT_TRUE(NetQueueDeclaration(hostList, request.data(), request.size(), CLIENT, 0));
        CNetDuelMoves hostMoves(*duel);
        ASSERT_EQ(hostList.Run(hostMoves, 0, false), 1u);
        ASSERT_EQ(link.sent.size(), 1u);
        const std::vector<uint8_t> instruction = link.sent[0].message;
        link.sent.clear();
        link.SetHost(false);
        ASSERT_TRUE(NetQueueDeclaration(clientList, instruction.data() + 4, instruction.size() - 4, HOST, 0));
        Swap();
        CNetDuelMoves clientMoves(*duel);
        EXPECT_EQ(clientList.Run(clientMoves, 0, true), 1u);
        Swap();
    }

    Link link{true};
    CNetActionList hostList, clientList;
    std::unique_ptr<VOR::CDuel> peer;
    std::unique_ptr<duel_test::BoardBuilder> peerBoard;
    VOR::CPlayer* peerAsh = nullptr;
    VOR::CPlayer* peerBrine = nullptr;
};

// A Continue passes the point of the turn it names and no other: one of another step or turn (a
// late one from the point before, say) leaves the seat as it is.
TEST_F(NetDuelStep, AContinuePassesOnlyThePointOfTheTurnItNames)
{
    const VOR::CTurnStructure& turn = duel->GetTurnStructure();
    const uint16_t now = uint16_t(turn.GetTurnNumber());
    ASSERT_EQ(turn.GetStep(), VOR::STEP_MAIN_1);
    struct Case {
        const char* what;
        uint16_t turn, step;
        bool applied;
    };
    const Case cases[] = {
        {"this turn's main phase", now, uint16_t(VOR::STEP_MAIN_1), true},
        {"the second main phase", now, uint16_t(VOR::STEP_MAIN_2), false},
        {"the turn before", uint16_t(now - 1), uint16_t(VOR::STEP_MAIN_1), false},
        {"the turn after", uint16_t(now + 1), uint16_t(VOR::STEP_MAIN_1), false},
    };
    CNetDuelMoves moves(*duel);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ash->SetPassed(false);
        ash->SetStickyPass(false);
        NetContinueRecord r;
        r.playerId = uint32_t(ash->GetUniqueId());
        r.turn = c.turn;
        r.step = c.step;
        EXPECT_EQ(moves.Continue(r), c.applied);
        EXPECT_EQ(ash->HasPassed(), c.applied);
    }
}

TEST_F(NetDuelStep, ALandAndASpellPlayOnBothPeersToTheSameState)
{
    ASSERT_EQ(duel_test::DuelDigest(*duel), duel_test::DuelDigest(*peer)) << "the same duel to start with";
    ASSERT_EQ(duel->GetUndoBuffer().GetRecordCount(), peer->GetUndoBuffer().GetRecordCount());
    const int32_t start = duel->GetUndoBuffer().GetRecordCount();

    Step("forest1", 1);
    EXPECT_EQ(Get("forest1")->GetZone(), VOR::ZONE_BATTLEFIELD);
    EXPECT_EQ(peerBoard->Get("forest1")->GetZone(), VOR::ZONE_BATTLEFIELD);
    Step("boar", 2);
    EXPECT_EQ(Get("boar")->GetZone(), VOR::ZONE_BATTLEFIELD) << "the spell resolved on the host";
    EXPECT_EQ(peerBoard->Get("boar")->GetZone(), VOR::ZONE_BATTLEFIELD) << "and on the client";

    EXPECT_GT(duel->GetUndoBuffer().GetRecordCount(), start);
    EXPECT_EQ(duel->GetUndoBuffer().GetRecordCount(), peer->GetUndoBuffer().GetRecordCount());
    EXPECT_EQ(duel->GetUndoBuffer().ComputeHash(-1), peer->GetUndoBuffer().ComputeHash(-1));
    const std::string a = duel_test::DuelDigest(*duel), b = duel_test::DuelDigest(*peer);
    EXPECT_EQ(a, b) << duel_test::DigestDiff(a, b);
    EXPECT_EQ(NetGetRequestCounts().applied, 4u);
    EXPECT_EQ(NetGetRequestCounts().failed, 0u);
    EXPECT_FALSE(NetGetRequestCounts().resyncWanted);
}

TEST_F(NetDuelStep, AnAttackIsDeclaredOnBothPeersAlike)
{
    for (bool client : {false, true}) {
        if (client) Swap();
        ASSERT_TRUE(board->Build("battlefield ash raider card=THORNBACK_BOAR ready\n"));
        duel->GetTurnStructure().EnterStep(VOR::STEP_DECLARE_ATTACKERS);
        if (client) Swap();
    }
    Attack("raider");
    EXPECT_EQ(Get("raider")->GetAttackedPlayer(), brine);
    EXPECT_EQ(peerBoard->Get("raider")->GetAttackedPlayer(), peerBrine);
    EXPECT_EQ(duel->GetUndoBuffer().ComputeHash(-1), peer->GetUndoBuffer().ComputeHash(-1));
    const std::string a = duel_test::DuelDigest(*duel), b = duel_test::DuelDigest(*peer);
    EXPECT_EQ(a, b) << duel_test::DigestDiff(a, b);
}

// A spell whose X its caster chooses (Kindle the Pyre, {X}{R}): the caster's peer answers the
// question of X, a box of an amount without choices, and its answer makes the same X on the other
// peer, whose copy of the question takes it as that amount and deals that damage (X = 1: one
// damage on a 2/2).
TEST_F(NetDuelStep, TheXChosenOnOnePeerIsTheSameXOnTheOther)
{
    for (bool client : {false, true}) {
        if (client) Swap();
        ASSERT_TRUE(board->Build("hand        ash pyre      card=KINDLE_THE_PYRE\n"
                                 "battlefield ash mountain1 card=MOUNTAIN\n"
                                 "battlefield ash mountain2 card=MOUNTAIN\n"
                                 "battlefield ash mountain3 card=MOUNTAIN\n"));
        if (client) Swap();
    }
    Step("pyre", 3);
    if (HasFatalFailure()) return;
    VOR::CQueryMessageBox* hostBox = OpenBox();
    Swap();
    VOR::CQueryMessageBox* clientBox = OpenBox();
    Swap();
    ASSERT_NE(hostBox, nullptr) << "the question of X on the host";
    ASSERT_NE(clientBox, nullptr) << "and on the client";
    ASSERT_EQ(hostBox->GetChoiceCount(), 0);

    link.SetHost(true);
    link.sent.clear();
    ASSERT_TRUE(hostBox->AnswerAmount(1));
    ASSERT_TRUE(NetSendOwnAnswer(*hostBox));
    ASSERT_EQ(link.sent.size(), 1u);
    ASSERT_EQ(link.sent[0].classIndex, NET_MSG_MULTI_ANSWER);
    const std::vector<uint8_t> answer = link.sent[0].message;
    NetMultiAnswer wire;
    ASSERT_TRUE(NetReadMultiAnswer(answer.data() + 4, answer.size() - 4, wire));
    EXPECT_EQ(wire.form, NET_MULTI_AMOUNT);
    EXPECT_EQ(wire.value, 1u);
    link.sent.clear();
    link.SetHost(false);
    ASSERT_TRUE(NetQueueMultiAnswer(clientList, answer.data() + 4, answer.size() - 4, HOST, 0));
    Swap();
    CNetDuelMoves clientMoves(*duel);
    EXPECT_EQ(clientList.Run(clientMoves, 0, true), 1u);
    Swap();
    EXPECT_EQ(clientBox->GetAnswers(), std::vector<int32_t>{1});
    EXPECT_EQ(NetGetRequestCounts().failed, 0u);

    // The other peer aims it at the other player's creature and resolves it with that X.
    Swap();
    AnswerTargets(ash, {VOR::TargetItem{Get("sentry"), nullptr}});
    Settle();
    EXPECT_EQ(Get("pyre")->GetZone(), VOR::ZONE_GRAVEYARD);
    EXPECT_EQ(Get("sentry")->GetDamage(), 1);
    Swap();
    NetResetAnswers(); // the answers sent are this duel's
}

// A client in a playing network game with one participant of its own (0x201) and the host's.
class ClientSide : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = NetView();
        NetView().runLevel = 3;
        NetView().mode = 6;
        NetView().host = false;
        NetClearPlayers();
        me = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
        me->teamIndex = 1;
        me->playerIndex = 0;
        other = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 1);
        other->teamIndex = 0;
        other->playerIndex = 0;
    }
    void TearDown() override
    {
        NetClearPlayers();
        NetView() = saved;
    }
    NetGameView saved;
    Link link{false};
    NetPlayerInfo* me = nullptr;
    NetPlayerInfo* other = nullptr;
};

// A request clears its permission until the host's FAILED (or its instruction) gives it back; a
// FAILED for a participant this machine does not play, or of the wrong length, changes nothing.
TEST_F(ClientSide, ARequestHoldsItsPermissionUntilFailedReturnsIt)
{
    struct Row {
        const char* name;
        std::function<bool(NetPlayerInfo&)> request;
        uint8_t NetPlayerState::*permission;
        int failure;
    };
    const Row rows[] = {
        {"play", [](NetPlayerInfo& p) { return NetSendPlayRequest(p, NetPlayRecord{}); }, &NetPlayerState::CanPlayCard,
         NET_MSG_PLAY_FAILED},
        {"ability", [](NetPlayerInfo& p) { return NetSendAbilityRequest(p, NetAbilityRecord{}); },
         &NetPlayerState::CanPlayAbility, NET_MSG_ABILITY_FAILED},
        {"interrupt",
         [](NetPlayerInfo& p) {
             NetInterruptRecord r;
             r.start = 1;
             return NetSendInterruptRequest(p, r);
         },
         &NetPlayerState::CanInterrupt, NET_MSG_INTERRUPT_FAILED},
        {"interrupt cancel", [](NetPlayerInfo& p) { return NetSendInterruptRequest(p, NetInterruptRecord{}); },
         &NetPlayerState::CanCancelInterrupt, NET_MSG_CANCEL_INTERRUPT_FAILED},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        link.sent.clear();
        ASSERT_TRUE(r.request(*me));
        EXPECT_EQ(me->state.get()->*r.permission, 0);
        ASSERT_EQ(link.sent.size(), 1u);
        EXPECT_EQ(link.sent[0].to, NET_TO_HOST);
        EXPECT_FALSE(r.request(*me)) << "one outstanding request of a kind";
        EXPECT_FALSE(r.request(*other)) << "not this machine's participant";
        EXPECT_EQ(link.sent.size(), 1u);

        const bool ability = r.failure == NET_MSG_ABILITY_FAILED;
        std::vector<uint8_t> failed(ability ? NET_LEN_ABILITY_FAILED : NET_LEN_FAILED, 0);
        if (ability) NetWriteAbilityFailed(failed.data(), 9, other->NetworkId());
        else NetWriteFailed(failed.data(), other->NetworkId());
        EXPECT_FALSE(NetTakeFailure(r.failure, failed.data(), failed.size())) << "someone else's";
        EXPECT_FALSE(NetTakeFailure(r.failure, failed.data(), failed.size() + 1));
        EXPECT_EQ(me->state.get()->*r.permission, 0);
        if (ability) NetWriteAbilityFailed(failed.data(), 9, me->NetworkId());
        else NetWriteFailed(failed.data(), me->NetworkId());
        EXPECT_TRUE(NetTakeFailure(r.failure, failed.data(), failed.size()));
        EXPECT_EQ(me->state.get()->*r.permission, 1) << "it may try again";
    }

    // The host's instruction of the participant's play gives the permission back as well.
    ASSERT_TRUE(NetSendPlayRequest(*me, NetPlayRecord{}));
    FakeMoves moves;
    CNetActionList list;
    const std::vector<uint8_t> instruction = PlayPayload(40, 5, 3, me->NetworkId());
    ASSERT_TRUE(NetQueuePlay(list, instruction.data(), instruction.size(), HOST, 0));
    list.Run(moves, 0, true);
    EXPECT_EQ(moves.played, std::vector<uint32_t>({5}));
    EXPECT_EQ(me->state->CanPlayCard, 1);
}

// The combat-finished notice goes again, under the same number, 5 s after it went while its step
// is not finished; once the host's copy marks it finished nothing more goes.
TEST_F(ClientSide, TheCombatFinishedNoticeRepeatsAfterFiveSeconds)
{
    NetClearCombatStates();
    ASSERT_TRUE(NetSendCombatFinished(*me, 1, 100.0f));
    EXPECT_FALSE(NetSendCombatFinished(*me, 1, 100.5f)) << "sent already";
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].classIndex, NET_MSG_COMBAT_GATE);
    EXPECT_EQ(link.sent[0].to, NET_TO_HOST);
    NetCombatGateRecord first;
    ASSERT_TRUE(NetReadCombatGate(link.sent[0].message.data() + 4, link.sent[0].message.size() - 4, first));
    EXPECT_EQ(first.flags, NET_COMBAT_FIRST_STRIKE_DONE);
    EXPECT_EQ(me->state->finishedFirstStrike, 0) << "a client waits for the host's copy";

    EXPECT_EQ(NetRepeatCombatFinished(104.9f), 0);
    EXPECT_EQ(NetRepeatCombatFinished(105.0f), 1);
    ASSERT_EQ(link.sent.size(), 2u);
    NetCombatGateRecord again;
    ASSERT_TRUE(NetReadCombatGate(link.sent[1].message.data() + 4, link.sent[1].message.size() - 4, again));
    EXPECT_EQ(again.stamp, first.stamp) << "the same number";
    EXPECT_EQ(NetRepeatCombatFinished(109.0f), 0);

    NetSetFinishedCurrentCombat(*me, 1, true);
    EXPECT_EQ(NetRepeatCombatFinished(200.0f), 0) << "finished: no more";
    EXPECT_EQ(link.sent.size(), 2u);
    NetClearCombatStates();
}

// A combat-finished notice never holds the received actions: in the combat damage step it marks
// its participant finished with the pass it names; after the step (a repeat, a slow peer's) it
// marks nothing. Either way the play queued behind it runs in the same service, and the step's
// question answers by the marks alone.
TEST_F(ClientSide, ACombatNoticeNeverHoldsTheActionsBehindIt)
{
    struct Case {
        const char* name;
        int32_t step;
        uint8_t flags;
        bool firstMarked, normalMarked;
    } cases[] = {
        {"first strike, in the damage step", NET_COMBAT_DAMAGE_STEP, NET_COMBAT_FIRST_STRIKE_DONE, true, false},
        {"regular damage, in the damage step", NET_COMBAT_DAMAGE_STEP, NET_COMBAT_NORMAL_DONE, false, true},
        {"late: the step was left", NET_COMBAT_DAMAGE_STEP + 1, NET_COMBAT_NORMAL_DONE, false, false},
        {"early: before the step", NET_COMBAT_DAMAGE_STEP - 1, NET_COMBAT_FIRST_STRIKE_DONE, false, false},
    };
    uint32_t stamp = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetClearCombatStates();
        FakeMoves moves;
        moves.step = c.step;
        CNetActionList list;
        NetCombatGateRecord r;
        r.playerId = other->NetworkId();
        r.flags = c.flags;
        r.stamp = stamp++;
        std::vector<uint8_t> notice(NET_LEN_COMBAT_GATE);
        NetWriteCombatGate(notice.data(), r);
        ASSERT_TRUE(NetQueueCombatGate(list, notice.data(), notice.size(), HOST, 0));
        const std::vector<uint8_t> play = PlayPayload(40, 9, stamp++, other->NetworkId());
        ASSERT_TRUE(NetQueuePlay(list, play.data(), play.size(), HOST, 0));
        list.Run(moves, 0, true);
        list.Run(moves, 16, true);
        EXPECT_EQ(list.Size(), 0u);
        EXPECT_EQ(moves.played, std::vector<uint32_t>({9}));
        EXPECT_EQ(other->state->finishedFirstStrike, c.firstMarked ? 1 : 0);
        EXPECT_EQ(other->state->finishedNormalStrike, c.normalMarked ? 1 : 0);
        // The participant of this machine has not finished: the step still waits for it.
        EXPECT_FALSE(NetAllPlayersFinishedClashes(true, NET_COMBAT_DAMAGE_STEP, c.flags == NET_COMBAT_FIRST_STRIKE_DONE ? 1 : 2, nullptr));
    }
    NetClearCombatStates();
}

TEST(NetRequests, ReadyForResolutionGoesAgainAtMostThreeRoundsThenTheMemberIsDropped)
{
    Link link(true);
    CNetReadyForResolution ready;
    ready.Send({2, 3});
    EXPECT_EQ(link.sent.size(), 2u);
    EXPECT_TRUE(ready.Failed(2));
    EXPECT_TRUE(ready.Failed(2));
    EXPECT_FALSE(ready.Failed(2)) << "three rounds sent";
    EXPECT_EQ(link.sent.size(), 4u);
    EXPECT_EQ(ready.ToDrop(), std::vector<int>({2}));
    EXPECT_FALSE(ready.Failed(2)) << "nothing more for it";
    EXPECT_FALSE(ready.Failed(9)) << "never sent to";
    EXPECT_EQ(link.sent.size(), 4u);
    for (const Sent& s : link.sent) {
        EXPECT_EQ(s.classIndex, NET_MSG_READY_FOR_RESOLUTION);
        EXPECT_EQ(s.message.size(), 4u);
    }
}

// The notice goes once to each member that plays a remote participant; received, it marks that
// member's participants ready (not while this machine's duel is not, which is counted); delivered,
// this machine's own.
TEST(NetRequests, ReadyForResolutionMarksTheSendersParticipantsAndOnDeliveryThisMachines)
{
    Link link(true);
    NetClearPlayers();
    NetReadyForResolution().Clear();
    qvDDMember two, three;
    two.id = 2;
    three.id = 3;
    qvDDPlayerRecord r1, r2, r3;
    r1.member = &two;
    r2.member = &two;
    r3.member = &three;
    NetPlayerInfo* a = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 1);
    NetPlayerInfo* b = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_AI, nullptr, 0, 2);
    NetPlayerInfo* c = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 3);
    NetPlayerInfo* me = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    a->ddPlayer = &r1;
    b->ddPlayer = &r2;
    c->ddPlayer = &r3;
    EXPECT_EQ(NetSendReadyForResolution(), 2);
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(std::set<int>({link.sent[0].to, link.sent[1].to}), std::set<int>({2, 3}));
    qvDDMessageInfo info;
    info.sender = &two;
    bool ready = false;
    NetReadyForResolution().readyHere = [&ready] { return ready; };
    NetOnReadyForResolution(info);
    EXPECT_EQ(NetReadyForResolution().disagreements, 1u);
    EXPECT_EQ(a->state->readyForResolution, 0);
    ready = true;
    NetOnReadyForResolution(info);
    EXPECT_EQ(a->state->readyForResolution, 1);
    EXPECT_EQ(b->state->readyForResolution, 1);
    EXPECT_EQ(c->state->readyForResolution, 0) << "another member's";
    EXPECT_EQ(me->state->readyForResolution, 0);
    NetOnReadyForResolutionDelivered(info);
    EXPECT_EQ(me->state->readyForResolution, 1);
    EXPECT_EQ(c->state->readyForResolution, 0);
    NetReadyForResolution().readyHere = nullptr;
    NetReadyForResolution().Clear();
    for (NetPlayerInfo* p : {a, b, c}) p->ddPlayer = nullptr;
    NetClearPlayers();
}

// A client that missed the host's land: the host's search finds where it stands agrees and sends
// the records since as an undo block, which brings the client's duel to the host's. A trailer
// that disagrees with its block changes nothing.
TEST_F(NetDuelStep, AnUndoBlockBringsABehindClientToTheHostsDuel)
{
    ASSERT_TRUE(Get("forest1")->Play(ash, false, false, false, nullptr));
    Settle();
    ASSERT_EQ(Get("forest1")->GetZone(), VOR::ZONE_BATTLEFIELD);
    VOR::CUndoBuffer& hostUndo = duel->GetUndoBuffer();
    VOR::CUndoBuffer& clientUndo = peer->GetUndoBuffer();
    ASSERT_LT(clientUndo.GetRecordCount(), hostUndo.GetRecordCount());

    CNetHostSearch search;
    const CNetUndoView hostView(hostUndo), clientView(clientUndo);
    const NetHostStep step = search.OnDetails(hostView, {clientView.Count(), clientView.HashAt(clientView.Count())});
    ASSERT_EQ(step.kind, NetHostStep::SEND_TAIL);
    ASSERT_LE(step.at.position, clientUndo.GetRecordCount());
    const std::vector<uint8_t> block = NetBuildUndoBlock(hostUndo, step.at.position);
    ASSERT_GT(block.size(), NET_UNDO_TRAILER);
    // The trailer: a reserved 0, the record count, the start position.
    const uint8_t* t = block.data() + block.size() - NET_UNDO_TRAILER;
    EXPECT_EQ(t[0], 0);
    const int32_t from = std::max(step.at.position, 1), count = hostUndo.GetRecordCount() - from;
    EXPECT_EQ(std::vector<uint8_t>(t + 1, t + 9),
              std::vector<uint8_t>({uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24),
                                    uint8_t(from), uint8_t(from >> 8), 0, 0}));

    // Tampered trailers: nothing is applied.
    const uint32_t before = clientUndo.ComputeHash(-1);
    const int32_t records = clientUndo.GetRecordCount();
    for (int field : {1, 5}) {
        SCOPED_TRACE(field == 1 ? "count" : "position");
        std::vector<uint8_t> bad = block;
        uint8_t* b = bad.data() + bad.size() - NET_UNDO_TRAILER + field;
        b[0] = uint8_t(b[0] + (field == 1 ? 1 : 200));
        std::string why;
        EXPECT_FALSE(NetApplyUndoBlock(clientUndo, bad.data(), bad.size(), why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(clientUndo.GetRecordCount(), records);
        EXPECT_EQ(clientUndo.ComputeHash(-1), before);
    }

    std::string why;
    ASSERT_TRUE(NetApplyUndoBlock(clientUndo, block.data(), block.size(), why)) << why;
    EXPECT_EQ(clientUndo.GetRecordCount(), hostUndo.GetRecordCount());
    EXPECT_EQ(clientUndo.ComputeHash(-1), hostUndo.ComputeHash(-1));
    EXPECT_EQ(peerBoard->Get("forest1")->GetZone(), VOR::ZONE_BATTLEFIELD);
    const std::string a = duel_test::DuelDigest(*duel), b = duel_test::DuelDigest(*peer);
    EXPECT_EQ(a, b) << duel_test::DigestDiff(a, b);
}

// A client whose duel went its own way (it tapped a land the host never did) loses step at the
// host's next instruction; it sends its details, host and client search for the last position
// they agree on, and the host's block makes both duels the host's.
TEST_F(NetDuelStep, AClientThatWentItsOwnWayIsBroughtBackByTheSearch)
{
    ASSERT_TRUE(Get("forest1")->Play(ash, false, false, false, nullptr));
    Settle();
    Swap();
    Get("forest2")->Tap();
    Settle();
    Swap();
    ASSERT_NE(duel->GetUndoBuffer().ComputeHash(-1), peer->GetUndoBuffer().ComputeHash(-1));
    NetResetResync();
    NetActionList().Clear();

    // The host's instruction for a position this client's history cannot take.
    link.SetHost(false);
    const std::vector<uint8_t> instruction = PlayPayload(2, uint32_t(Get("boar")->GetId()), 9,
                                                         uint32_t(ash->GetUniqueId()));
    ASSERT_TRUE(NetQueuePlay(clientList, instruction.data(), instruction.size(), HOST, 0));
    {
        CNetDuelMoves clientMoves(*peer);
        clientList.Run(clientMoves, 0, true);
    }
    ASSERT_TRUE(NetGetRequestCounts().resyncWanted);

    std::vector<uint8_t> block;
    link.SetHost(true);
    NetRequestLinkTable().sendBlock = [&](int to, const std::vector<uint8_t>& b) {
        EXPECT_EQ(to, CLIENT);
        block = b;
        return true;
    };
    int rounds = 0;
    for (; rounds < 200 && NetGetResyncCounts().blocksApplied == 0; ++rounds) {
        link.SetHost(false);
        link.sent.clear();
        NetServiceResync(*peer, false);
        for (const Sent& m : link.sent) {
            EXPECT_EQ(m.to, NET_TO_HOST);
            ASSERT_TRUE(NetTakeResyncMessage(m.classIndex, m.message.data(), m.message.size(), CLIENT));
        }
        link.SetHost(true);
        link.sent.clear();
        NetServiceResync(*duel, true);
        for (const Sent& m : link.sent) {
            EXPECT_EQ(m.classIndex, NET_MSG_MORE_INFO_REQUEST);
            ASSERT_TRUE(NetTakeResyncMessage(m.classIndex, m.message.data(), m.message.size(), HOST));
        }
        if (!block.empty()) {
            ASSERT_TRUE(NetTakeUndoBlock(std::move(block), HOST, true));
            block.clear();
        }
    }
    link.SetHost(false);
    NetServiceResync(*peer, false);
    ASSERT_EQ(NetGetResyncCounts().blocksApplied, 1u) << "after " << rounds << " rounds";
    EXPECT_EQ(NetGetResyncCounts().requested, 1u);
    EXPECT_EQ(NetGetResyncCounts().refused, 0u);
    EXPECT_EQ(peer->GetUndoBuffer().GetRecordCount(), duel->GetUndoBuffer().GetRecordCount());
    EXPECT_EQ(peer->GetUndoBuffer().ComputeHash(-1), duel->GetUndoBuffer().ComputeHash(-1));
    EXPECT_FALSE(peerBoard->Get("forest2")->IsTapped()) << "the client's own tap is gone";
    const std::string a = duel_test::DuelDigest(*duel), b = duel_test::DuelDigest(*peer);
    EXPECT_EQ(a, b) << duel_test::DigestDiff(a, b);

    // A block from anyone but the host is not taken.
    EXPECT_FALSE(NetTakeUndoBlock(std::vector<uint8_t>(100, 1), CLIENT, false));
    NetRequestLinkTable().sendBlock = nullptr;
    NetResetResync();
}

// A client ahead of the host on a path of its own: the host sees its undo position differ for more
// than 20 s and goes to mode 9; its Synch makes the client roll back to the host's position,
// where both agree; the client is back in step, and the host ends the mode once it hears so.
TEST_F(NetDuelStep, DriftSendsTheGameToResynchronisingAndSynchBringsTheClientBack)
{
    for (bool client : {false, true}) {
        if (client) Swap();
        ASSERT_TRUE(Get("forest1")->Play(ash, false, false, false, nullptr));
        Settle();
        if (client) {
            Get("forest2")->Tap();
            Settle();
        }
        if (client) Swap();
    }
    ASSERT_GT(peer->GetUndoBuffer().GetRecordCount(), duel->GetUndoBuffer().GetRecordCount());
    NetClearPlayers();
    NetResetResync();
    NetPlayerInfo* remote = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 1);
    remote->netState = 6;
    int32_t hostMode = 6, clientMode = 6, clientNetState = 6;
    bool asClient = false;
    NetResyncLink& rl = NetResyncLinkTable();
    const NetResyncLink savedLink = rl;
    rl.setMode = [&](int32_t m) { (asClient ? clientMode : hostMode) = m; };
    rl.setLocalNetState = [&](int32_t s) { clientNetState = s; };

    // A client level with the host whose history is the host's agrees, however long: no
    // resynchronisation.
    const int32_t hostPosition = duel->GetUndoBuffer().GetRecordCount();
    ASSERT_GT(hostPosition, 1);
    uint8_t level[NET_LEN_UNDO] = {};
    qv_PutU16(level + 4, uint16_t(hostPosition));
    qv_PutU32(level + 6, duel->GetUndoBuffer().ComputeHash(hostPosition));
    ASSERT_TRUE(NetTakeUndoMessage(level, sizeof level, -1, duel.get()));
    EXPECT_FALSE(NetDetectDrift(*duel, 10.0f));
    EXPECT_FALSE(NetDetectDrift(*duel, 60.0f));
    EXPECT_EQ(hostMode, 6);

    // The client's undo message as the host takes it.
    uint8_t undo[NET_LEN_UNDO] = {};
    const int32_t clientPosition = peer->GetUndoBuffer().GetRecordCount();
    undo[4] = uint8_t(clientPosition);
    undo[5] = uint8_t(clientPosition >> 8);
    qv_PutU32(undo + 6, peer->GetUndoBuffer().ComputeHash(clientPosition));
    ASSERT_TRUE(NetTakeUndoMessage(undo, sizeof undo, -1, duel.get()));
    EXPECT_EQ(remote->state->undoCount, clientPosition);
    EXPECT_FALSE(NetTakeUndoMessage(undo, 5, -1, duel.get()));
    EXPECT_FALSE(NetDetectDrift(*duel, 100.0f));
    EXPECT_FALSE(NetDetectDrift(*duel, 120.0f)) << "20 s is not yet more than 20 s";
    EXPECT_EQ(hostMode, 6);
    EXPECT_TRUE(NetDetectDrift(*duel, 120.5f));
    EXPECT_EQ(hostMode, 9);

    link.SetHost(true);
    link.sent.clear();
    ASSERT_TRUE(NetResyncStep(duel.get(), true));
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].classIndex, NET_MSG_SYNCH);
    EXPECT_EQ(link.sent[0].to, -1);
    ASSERT_EQ(link.sent[0].message.size(), NET_LEN_SYNCH);
    EXPECT_EQ(hostMode, 9) << "nobody is back in step yet";
    const std::vector<uint8_t> synch = link.sent[0].message;
    link.sent.clear();
    ASSERT_TRUE(NetResyncStep(duel.get(), true));
    EXPECT_TRUE(link.sent.empty()) << "Synch goes once";

    asClient = true;
    link.SetHost(false);
    ASSERT_TRUE(NetTakeResyncMessage(NET_MSG_SYNCH, synch.data(), synch.size(), HOST));
    ASSERT_TRUE(NetResyncStep(peer.get(), false));
    EXPECT_EQ(clientMode, 6) << "9 while it took Synch, 6 once its history agreed";
    EXPECT_EQ(clientNetState, 9);
    EXPECT_TRUE(link.sent.empty()) << "no details needed";
    EXPECT_EQ(peer->GetUndoBuffer().GetRecordCount(), duel->GetUndoBuffer().GetRecordCount());
    EXPECT_EQ(peer->GetUndoBuffer().ComputeHash(-1), duel->GetUndoBuffer().ComputeHash(-1));
    EXPECT_FALSE(peerBoard->Get("forest2")->IsTapped());
    EXPECT_EQ(peer->GetRandomState(), duel->GetRandomState()) << "the host's random state";
    const std::string a = duel_test::DuelDigest(*duel), b = duel_test::DuelDigest(*peer);
    EXPECT_EQ(a, b) << duel_test::DigestDiff(a, b);

    // The client's status says so: the host's mode ends.
    asClient = false;
    link.SetHost(true);
    remote->netState = 9;
    ASSERT_TRUE(NetResyncStep(duel.get(), true));
    EXPECT_EQ(hostMode, 6);
    EXPECT_FALSE(NetResyncStep(nullptr, true)) << "no duel, no resynchronisation";
    rl = savedLink;
    NetClearPlayers();
    NetResetResync();
}

// While a combat damage pass waits for a peer's combat-finished notice every peer stands at its
// damage, so a peer whose report parts from the host's there is not drifting, nor stuck: the host
// counts nobody until the notices are in, and the clock starts afresh once they are. Each row: the
// position the peer reports (its own history ahead of the host's, or the host's one behind) and
// the watch that would take it (drift after 20 s, stuck after 60 s).
TEST_F(NetDuelStep, ALateCombatNoticeHoldsTheDriftAndStuckWatches)
{
    struct Case {
        const char* name;
        bool ahead;
        float seconds;
    };
    const Case cases[] = {{"another history", true, NET_DRIFT_SECONDS}, {"the host's history, behind", false, NET_STUCK_SECONDS}};
    // The client moves on alone: its history parts from the host's.
    Swap();
    ASSERT_TRUE(Get("forest1")->Play(ash, false, false, false, nullptr));
    Settle();
    Swap();
    duel->GetTurnStructure().EnterStep(VOR::STEP_COMBAT_DAMAGE);
    ASSERT_EQ(duel->GetTurnStructure().GetStep(), VOR::STEP_COMBAT_DAMAGE);
    duel->GetTurnStructure().SetCombatSubstep(2);
    const NetGameView savedView = NetView();
    NetView().runLevel = 3;
    NetResyncLink& rl = NetResyncLinkTable();
    const NetResyncLink savedLink = rl;
    int32_t hostMode = 6;
    rl.setMode = [&](int32_t m) { hostMode = m; };
    rl.setLocalNetState = [](int32_t) {};
    const int32_t hostPosition = duel->GetUndoBuffer().GetRecordCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetClearPlayers();
        NetResetResync();
        hostMode = 6;
        NetPlayerInfo* remote = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 1);
        remote->netState = 6;
        const VOR::CUndoBuffer& reported = c.ahead ? peer->GetUndoBuffer() : duel->GetUndoBuffer();
        const int32_t position = c.ahead ? reported.GetRecordCount() : hostPosition - 1;
        ASSERT_GT(position, 0);
        uint8_t undo[NET_LEN_UNDO] = {};
        qv_PutU16(undo + 4, uint16_t(position));
        qv_PutU32(undo + 6, reported.ComputeHash(position));
        ASSERT_TRUE(NetTakeUndoMessage(undo, sizeof undo, -1, duel.get()));
        // The notice is late: nothing counts, however long.
        const NetPlayerInfo* waiting = nullptr;
        ASSERT_FALSE(NetAllPlayersFinishedClashes(true, NET_COMBAT_DAMAGE_STEP, 2, &waiting));
        EXPECT_EQ(waiting, remote);
        for (float t : {100.0f, 100.0f + c.seconds + 1.0f, 100.0f + 3.0f * c.seconds}) EXPECT_FALSE(NetDetectDrift(*duel, t)) << t;
        EXPECT_EQ(hostMode, 6);
        // The notice comes: from then on the watch runs its whole time again.
        NetSetFinishedCurrentCombat(*remote, 2, true);
        const float in = 100.0f + 3.0f * c.seconds + 1.0f;
        EXPECT_FALSE(NetDetectDrift(*duel, in));
        EXPECT_FALSE(NetDetectDrift(*duel, in + c.seconds - 0.5f)) << "the clock started when the notice came";
        EXPECT_EQ(hostMode, 6);
        EXPECT_TRUE(NetDetectDrift(*duel, in + c.seconds + 0.5f));
        EXPECT_EQ(hostMode, 9);
    }
    rl = savedLink;
    NetView() = savedView;
    NetClearPlayers();
    NetResetResync();
}

// A client behind the host whose list still holds the host's instruction for the gap (a new
// host's Synch comes while the old host's last moves wait here) runs it before it answers the
// Synch: level then, it is in step without details or a block, its duel having made the move
// itself. With nothing left to run it answers at once, as it always did.
TEST_F(NetDuelStep, AClientBehindRunsWhatItHasBeforeItTakesTheSynch)
{
    NetClearPlayers();
    NetResetResync();
    NetActionList().Clear();
    int32_t clientMode = 6, clientNetState = 6;
    NetResyncLink& rl = NetResyncLinkTable();
    const NetResyncLink savedLink = rl;
    rl.setMode = [&](int32_t m) { clientMode = m; };
    rl.setLocalNetState = [&](int32_t state) { clientNetState = state; };

    // The host plays the client's land; its instruction waits in the client's list.
    Swap();
    const std::vector<uint8_t> request = Request(*duel, *Get("forest1"), *ash, 1);
    Swap();
    link.SetHost(true);
    ASSERT_TRUE(NetQueuePlay(hostList, request.data(), request.size(), CLIENT, 0));
    CNetDuelMoves hostMoves(*duel);
    ASSERT_EQ(hostList.Run(hostMoves, 0, false), 1u);
    Settle();
    ASSERT_EQ(link.sent.size(), 1u);
    const std::vector<uint8_t> instruction = link.sent[0].message;
    link.sent.clear();
    ASSERT_TRUE(NetResyncStep(duel.get(), true));
    ASSERT_EQ(link.sent.size(), 1u);
    ASSERT_EQ(link.sent[0].classIndex, NET_MSG_SYNCH);
    const std::vector<uint8_t> synch = link.sent[0].message;
    link.sent.clear();

    link.SetHost(false);
    ASSERT_TRUE(NetQueuePlay(NetActionList(), instruction.data() + 4, instruction.size() - 4, HOST, 0));
    ASSERT_TRUE(NetTakeResyncMessage(NET_MSG_SYNCH, synch.data(), synch.size(), HOST));
    ASSERT_LT(peer->GetUndoBuffer().GetRecordCount(), duel->GetUndoBuffer().GetRecordCount());
    EXPECT_EQ(NetServiceResync(*peer, false), 1);
    EXPECT_TRUE(link.sent.empty()) << "no details while the list has the host's move";
    EXPECT_EQ(clientMode, 6);

    Swap();
    CNetDuelMoves clientMoves(*duel);
    EXPECT_EQ(NetActionList().Run(clientMoves, 0, true), 1u);
    Settle();
    Swap();
    EXPECT_EQ(NetServiceResync(*peer, false), 1) << "the Synch kept";
    EXPECT_TRUE(link.sent.empty()) << "level: no details";
    EXPECT_EQ(clientNetState, 9) << "in step";
    EXPECT_EQ(NetGetResyncCounts().blocksApplied, 0u);
    EXPECT_EQ(peerBoard->Get("forest1")->GetZone(), VOR::ZONE_BATTLEFIELD) << "the move made here";
    const std::string a = duel_test::DuelDigest(*duel), b = duel_test::DuelDigest(*peer);
    EXPECT_EQ(a, b) << duel_test::DigestDiff(a, b);

    // A client behind with nothing to run sends its details at once.
    NetResetResync();
    link.SetHost(true);
    Swap();
    const std::vector<uint8_t> second = Request(*duel, *Get("boar"), *ash, 2);
    Swap();
    ASSERT_TRUE(NetQueuePlay(hostList, second.data(), second.size(), CLIENT, 0));
    ASSERT_EQ(hostList.Run(hostMoves, 0, false), 1u);
    Settle();
    link.sent.clear();
    ASSERT_TRUE(NetResyncStep(duel.get(), true));
    const std::vector<uint8_t> again = link.sent.at(0).message;
    link.sent.clear();
    link.SetHost(false);
    ASSERT_TRUE(NetTakeResyncMessage(NET_MSG_SYNCH, again.data(), again.size(), HOST));
    EXPECT_EQ(NetServiceResync(*peer, false), 1);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].classIndex, NET_MSG_SYNC_DETAILS);
    EXPECT_EQ(clientMode, 9);

    rl = savedLink;
    NetActionList().Clear();
    NetResetResync();
}

// The queries' view of the network: a query of this machine's participant waits for its kind's
// permission on a client; a remote participant's waits for the answer the list writes.
TEST_F(NetDuelStep, AQueryOfThisMachinesParticipantPassesItsGateWithItsPermission)
{
    const NetGameView saved = NetView();
    NetView().runLevel = 3;
    NetView().mode = 6;
    NetView().host = false;
    link.SetHost(false);
    NetClearPlayers();
    NetPlayerInfo* mine = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    const int32_t id = ash->GetUniqueId();
    mine->teamIndex = id / 256 - 1;
    mine->playerIndex = id % 256 - 1;
    ASSERT_EQ(NetFindPlayerByKey(uint32_t(id)), mine);
    VOR::CDataChestRef chest = VOR::CDataChestRef::Adopt(duel->GetScratchChests().Acquire(VOR::CHEST_TAG_SCRATCH));
    VOR::CQueryColour* colour = duel->GetQueryPool().AcquireColourQuery();
    colour->Ask(*duel, chest.get(), nullptr, "CHOOSE_A_COLOUR", ash, nullptr, false);
    CNetQueryNetwork& network = NetQueryNetwork();
    EXPECT_TRUE(network.IsConnected());
    EXPECT_TRUE(network.HasParticipant(*ash));
    EXPECT_FALSE(network.HasParticipant(*brine));
    EXPECT_TRUE(network.PassesQueryGate(*colour));
    mine->state->CanSendColourAnswer = 0;
    EXPECT_FALSE(network.PassesQueryGate(*colour)) << "an answer of its kind is out";
    mine->kind = NET_REMOTE_HUMAN;
    EXPECT_TRUE(network.PassesQueryGate(*colour)) << "a remote participant's answer comes through the list";
    duel->GetQueryPool().Release(colour);
    NetClearPlayers();
    NetView() = saved;
}

// A client whose copy of a remote participant's question stays unanswered asks the host for the
// answer again after 5 s, then every 5 s, at most five times; an answered question is forgotten.
TEST_F(NetDuelStep, AClientAsksAgainForAnAnswerThatDoesNotCome)
{
    NetClearPlayers();
    NetResetAnswers();
    NetPlayerInfo* theirs = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 1);
    const int32_t id = brine->GetUniqueId();
    theirs->teamIndex = id / 256 - 1;
    theirs->playerIndex = id % 256 - 1;
    link.SetHost(false);
    link.sent.clear();
    VOR::CQueryMessageBox* box = duel->GetQueryPool().AcquireMessageBoxQuery();
    box->Fill(*duel, nullptr, brine, nullptr, nullptr, 0, 0);
    const float asked = duel->GetQueryPool().GetPending().back().time;
    EXPECT_EQ(NetAskForMissingAnswers(*duel, asked + 4.9f), 0);
    EXPECT_EQ(NetAskForMissingAnswers(*duel, asked + 5.0f), 1);
    EXPECT_EQ(NetAskForMissingAnswers(*duel, asked + 9.0f), 0) << "5 s after the last request";
    for (int i = 2; i <= 7; ++i) NetAskForMissingAnswers(*duel, asked + 5.0f * float(i));
    ASSERT_EQ(link.sent.size(), size_t(NET_ANSWER_MAX_RESENDS));
    for (const Sent& m : link.sent) {
        EXPECT_EQ(m.classIndex, NET_MSG_ASK_RESEND_MULTI);
        EXPECT_EQ(m.to, NET_TO_HOST);
    }
    duel->GetQueryPool().Release(box);
    EXPECT_EQ(NetAskForMissingAnswers(*duel, asked + 50.0f), 0) << "released: forgotten";
    // This machine's own participant's questions are never asked for.
    theirs->kind = NET_LOCAL_HUMAN;
    box = duel->GetQueryPool().AcquireMessageBoxQuery();
    box->Fill(*duel, nullptr, brine, nullptr, nullptr, 0, 0);
    EXPECT_EQ(NetAskForMissingAnswers(*duel, asked + 100.0f), 0);
    duel->GetQueryPool().Release(box);
    NetClearPlayers();
    NetResetAnswers();
}

// The host's own moves: its rules tell the network of a player's play or activation before it
// changes anything, and the instruction that goes out brings the client's duel along. A move the
// list applies from a peer is not sent again.
TEST_F(NetDuelStep, TheHostsOwnPlaysGoToThePeersAsInstructions)
{
    // It outlives the test: the duel keeps it until the fixture's tear-down.
    static struct RunningNetwork final : VOR::CHeadlessNetwork {
        int32_t RunLevel() const override { return RUN_LEVEL_IN_GAME; }
        void NotePlay(const VOR::CObject& card, const VOR::CPlayer& player, int32_t undoPosition, int32_t zone,
                      const VOR::CAbility*) override
        {
            NetSendHostPlay(uint32_t(player.GetUniqueId()), uint32_t(card.GetId()), undoPosition, zone, nullptr);
        }
    } network;
    VOR::INetworkServices* const before = services.network;
    services.network = &network;
    StartDuel(duel_test::TwoPlayerConfig());
    duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
    ASSERT_TRUE(Board(BOARD));
    ASSERT_EQ(duel->GetUndoBuffer().ComputeHash(-1), peer->GetUndoBuffer().ComputeHash(-1));

    link.SetHost(true);
    link.sent.clear();
    ASSERT_TRUE(Get("forest1")->Play(ash, false, false, false, nullptr));
    Settle();
    ASSERT_EQ(link.sent.size(), 1u) << "the play's instruction";
    EXPECT_EQ(link.sent[0].classIndex, NET_MSG_PLAY);
    EXPECT_EQ(link.sent[0].to, -1);
    const std::vector<uint8_t> instruction = link.sent[0].message;

    link.SetHost(false);
    ASSERT_TRUE(NetQueuePlay(clientList, instruction.data() + 4, instruction.size() - 4, HOST, 0));
    Swap();
    CNetDuelMoves clientMoves(*duel);
    EXPECT_EQ(clientList.Run(clientMoves, 0, true), 1u);
    Settle();
    Swap();
    EXPECT_EQ(peerBoard->Get("forest1")->GetZone(), VOR::ZONE_BATTLEFIELD);
    EXPECT_EQ(duel->GetUndoBuffer().ComputeHash(-1), peer->GetUndoBuffer().ComputeHash(-1));

    // A client's request the host applies goes out once, as the re-sent request, not again as
    // the host's own.
    link.SetHost(true);
    link.sent.clear();
    Swap();
    const std::vector<uint8_t> request = Request(*duel, *Get("boar"), *ash, 4);
    Swap();
    ASSERT_TRUE(NetQueuePlay(hostList, request.data(), request.size(), CLIENT, 0));
    CNetDuelMoves hostMoves(*duel);
    ASSERT_EQ(hostList.Run(hostMoves, 0, false), 1u);
    EXPECT_EQ(link.sent.size(), 1u);
    services.network = before;
}

// The host's own participant's answer goes to the peers when its asker comes to work it off, once;
// the client's copy of the question takes it.
TEST_F(NetDuelStep, TheHostsOwnAnswerGoesToThePeersOnce)
{
    NetClearPlayers();
    NetPlayerInfo* mine = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    const int32_t id = ash->GetUniqueId();
    mine->teamIndex = id / 256 - 1;
    mine->playerIndex = id % 256 - 1;
    VOR::CDataChestRef chests[2];
    VOR::CQueryColour* colours[2] = {};
    for (int i = 0; i < 2; ++i) {
        if (i) Swap();
        chests[i] = VOR::CDataChestRef::Adopt(duel->GetScratchChests().Acquire(VOR::CHEST_TAG_SCRATCH));
        colours[i] = duel->GetQueryPool().AcquireColourQuery();
        colours[i]->Ask(*duel, chests[i].get(), nullptr, "CHOOSE_A_COLOUR", ash, nullptr, false);
        if (i) Swap();
    }
    link.SetHost(true);
    link.sent.clear();
    EXPECT_FALSE(NetSendHostAnswer(*colours[0])) << "not answered yet";
    ASSERT_TRUE(colours[0]->AnswerColour(VOR::COLOUR_RED));
    EXPECT_TRUE(NetQueryNetwork().PassesQueryGate(*colours[0]));
    EXPECT_TRUE(NetQueryNetwork().PassesQueryGate(*colours[0]));
    ASSERT_EQ(link.sent.size(), 1u) << "once";
    EXPECT_EQ(link.sent[0].classIndex, NET_MSG_COLOUR_ANSWER);
    EXPECT_EQ(link.sent[0].to, -1);
    const std::vector<uint8_t> instruction = link.sent[0].message;

    link.SetHost(false);
    ASSERT_TRUE(NetQueueColourAnswer(clientList, instruction.data() + 4, instruction.size() - 4, HOST, 0));
    Swap();
    CNetDuelMoves clientMoves(*duel);
    EXPECT_EQ(clientList.Run(clientMoves, 0, true), 1u);
    Swap();
    EXPECT_TRUE(colours[1]->IsAnswered());
    EXPECT_EQ(colours[1]->GetAnswerMask(), colours[0]->GetAnswerMask());
    duel->GetQueryPool().Release(colours[0]);
    peer->GetQueryPool().Release(colours[1]);
    NetClearPlayers();
    NetResetAnswers();
}

// A block the layer cannot take yet waits and goes at the host's next frame.
TEST_F(NetDuelStep, ABlockTheLayerRefusedGoesAgainLater)
{
    ASSERT_TRUE(Get("forest1")->Play(ash, false, false, false, nullptr));
    Settle();
    NetResetResync();
    int tries = 0;
    std::vector<uint8_t> block;
    NetRequestLinkTable().sendBlock = [&](int to, const std::vector<uint8_t>& b) {
        EXPECT_EQ(to, CLIENT);
        if (++tries == 1) return false;
        block = b;
        return true;
    };
    const CNetUndoView clientView(peer->GetUndoBuffer());
    uint8_t details[NET_LEN_SYNC_REPORT] = {};
    const uint32_t position = uint32_t(clientView.Count()), hash = clientView.HashAt(clientView.Count());
    for (int i = 0; i < 4; ++i) {
        details[4 + i] = uint8_t(position >> (8 * i));
        details[8 + i] = uint8_t(hash >> (8 * i));
    }
    ASSERT_TRUE(NetTakeResyncMessage(NET_MSG_SYNC_DETAILS, details, sizeof details, CLIENT));
    link.SetHost(true);
    NetServiceResync(*duel, true);
    EXPECT_EQ(tries, 1);
    EXPECT_TRUE(block.empty());
    NetServiceResync(*duel, true);
    EXPECT_EQ(tries, 2);
    ASSERT_FALSE(block.empty()) << "sent on the next frame";
    EXPECT_EQ(NetGetResyncCounts().blocksSent, 1u);
    NetServiceResync(*duel, true);
    EXPECT_EQ(tries, 2) << "once";
    std::string why;
    EXPECT_TRUE(NetApplyUndoBlock(peer->GetUndoBuffer(), block.data(), block.size(), why)) << why;
    EXPECT_EQ(peer->GetUndoBuffer().ComputeHash(-1), duel->GetUndoBuffer().ComputeHash(-1));
    NetRequestLinkTable().sendBlock = nullptr;
    NetResetResync();
}

// The host's own attack goes to the peers as the attack-or-block instruction, which makes the
// same attack on the client's duel; nothing goes while the list applies a peer's move.
TEST_F(NetDuelStep, TheHostsOwnAttackGoesToThePeers)
{
    for (bool client : {false, true}) {
        if (client) Swap();
        ASSERT_TRUE(board->Build("battlefield ash raider card=THORNBACK_BOAR ready\n"));
        duel->GetTurnStructure().EnterStep(VOR::STEP_DECLARE_ATTACKERS);
        if (client) Swap();
    }
    link.SetHost(true);
    link.sent.clear();
    VOR::CObject* raider = Get("raider");
    raider->DeclareAttackOnPlayer(brine, false);
    ASSERT_TRUE(NetSendHostDeclaration(uint32_t(raider->GetId()), uint32_t(ash->GetUniqueId()), NET_DECLARE_ATTACK_PLAYER,
                                       uint32_t(brine->GetUniqueId()), int32_t(duel->GetTurnStructure().GetStep())));
    EXPECT_FALSE(NetSendHostDeclaration(1, 2, 6, 0, 4)) << "no declaration 6";
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].classIndex, NET_MSG_ATTACK_BLOCK);
    EXPECT_EQ(link.sent[0].to, -1);
    const std::vector<uint8_t> instruction = link.sent[0].message;

    link.SetHost(false);
    EXPECT_FALSE(NetSendHostDeclaration(1, 2, 0, 3, 4)) << "a client sends requests, not instructions";
    ASSERT_TRUE(NetQueueDeclaration(clientList, instruction.data() + 4, instruction.size() - 4, HOST, 0));
    Swap();
    CNetDuelMoves clientMoves(*duel);
    EXPECT_EQ(clientList.Run(clientMoves, 0, true), 1u);
    Swap();
    EXPECT_EQ(peerBoard->Get("raider")->GetAttackedPlayer(), peerBrine);
    EXPECT_EQ(duel->GetUndoBuffer().ComputeHash(-1), peer->GetUndoBuffer().ComputeHash(-1));
}

// Answers to the same questions on both peers: the client's answer goes to the host, whose rules
// take it, and comes back as the instruction that answers the client's own query alike.
TEST_F(NetDuelStep, AnswersToTheSameQueriesAnswerBothPeersAlike)
{
    struct Peer {
        VOR::CDataChestRef colourChest, targetChest;
        VOR::CQueryColour* colour = nullptr;
        VOR::CQueryMessageBox* box = nullptr;
        VOR::CQueryTarget* target = nullptr;
        VOR::CQueryPump* pump = nullptr;
        VOR::QueryValueRecord record;
        std::vector<VOR::CObject*> given;
    };
    Peer peers[2];
    for (int i = 0; i < 2; ++i) {
        if (i) Swap();
        Peer& p = peers[i];
        VOR::CQueryPool& pool = duel->GetQueryPool();
        p.colourChest = VOR::CDataChestRef::Adopt(duel->GetScratchChests().Acquire(VOR::CHEST_TAG_SCRATCH));
        p.colour = pool.AcquireColourQuery();
        p.colour->Ask(*duel, p.colourChest.get(), nullptr, "CHOOSE_A_COLOUR", ash, nullptr, false);
        p.box = pool.AcquireMessageBoxQuery();
        p.box->Fill(*duel, nullptr, ash, nullptr, nullptr, 0, 0);
        for (const char* key : {"A", "B", "C"}) {
            VOR::MessageBoxChoice c;
            c.key = key;
            p.box->CopyAnswer(c, false);
        }
        p.targetChest = VOR::CDataChestRef::Adopt(duel->GetScratchChests().Acquire(VOR::CHEST_TAG_SCRATCH));
        p.given = {Get("sentry"), Get("forest2")};
        p.target = pool.AcquireTargetQuery();
        VOR::TargetQueryRequest request;
        request.player = ash;
        request.given = &p.given;
        request.answer = p.targetChest.get();
        p.target->ChooseTarget(*duel, request);
        p.record.maximum = 5;
        p.pump = pool.AcquirePumpQuery();
        p.pump->Ask(p.record, 0, ash, *duel, nullptr, nullptr);
        if (i) Swap();
    }

    // The client's four answers, as its participant sends them.
    std::vector<std::pair<Queue, std::vector<uint8_t>>> answers;
    {
        NetColourAnswer c;
        c.playerId = uint32_t(ash->GetUniqueId());
        c.colour = VOR::COLOUR_BLUE;
        c.stamp = 1;
        answers.push_back({NetQueueColourAnswer, std::vector<uint8_t>(NET_LEN_COLOUR_ANSWER)});
        NetWriteColourAnswer(answers.back().second.data(), c);
        NetMultiAnswer m;
        m.playerId = c.playerId;
        m.count = 1;
        m.choices[0] = 2;
        m.stamp = 2;
        answers.push_back({NetQueueMultiAnswer, std::vector<uint8_t>(NET_LEN_MULTI_ANSWER)});
        NetWriteMultiAnswer(answers.back().second.data(), m);
        NetTargetAnswerSet t;
        t.head.playerId = c.playerId;
        t.head.stamp = 3;
        NetTargetRecord sentry;
        sentry.targetId = uint32_t(Get("sentry")->GetId());
        t.targets.push_back(sentry);
        answers.push_back({NetQueueTargetAnswer, NetBuildTargetAnswer(t)[0]});
        NetPumpAnswer u;
        u.playerId = c.playerId;
        u.amount = 4;
        u.stamp = 4;
        answers.push_back({NetQueuePumpAnswer, std::vector<uint8_t>(NET_LEN_PUMP_ANSWER)});
        NetWritePumpAnswer(answers.back().second.data(), u);
    }
    for (auto& [queue, payload] : answers) {
        link.SetHost(true);
        ASSERT_TRUE(queue(hostList, payload.data(), payload.size(), CLIENT, 0));
        CNetDuelMoves hostMoves(*duel);
        ASSERT_EQ(hostList.Run(hostMoves, 0, false), 1u);
        ASSERT_EQ(link.sent.size(), 1u) << "the instruction";
        const std::vector<uint8_t> instruction = link.sent[0].message;
        link.sent.clear();
        link.SetHost(false);
        ASSERT_TRUE(queue(clientList, instruction.data() + 4, instruction.size() - 4, HOST, 0));
        Swap();
        CNetDuelMoves clientMoves(*duel);
        EXPECT_EQ(clientList.Run(clientMoves, 0, true), 1u);
        Swap();
    }
    for (Peer& p : peers) {
        EXPECT_TRUE(p.colour->IsAnswered());
        EXPECT_EQ(p.colour->GetAnswerMask(), 1u << VOR::COLOUR_BLUE);
        EXPECT_EQ(p.box->GetAnswers(), std::vector<int32_t>({2}));
        ASSERT_TRUE(p.target->IsAnswered());
        EXPECT_EQ(p.targetChest.get()->GetCardPtr(0), p.given[0]) << "the chosen target in the asker's chest";
        EXPECT_EQ(p.record.answer, 4);
    }
    EXPECT_EQ(NetGetRequestCounts().failed, 0u);

    // An object id that resolves to nothing answers nothing: FAILED back to the requester.
    Peer& host = peers[0];
    duel->GetQueryPool().Release(host.target);
    host.target = duel->GetQueryPool().AcquireTargetQuery();
    VOR::TargetQueryRequest request;
    request.player = ash;
    request.given = &host.given;
    request.answer = host.targetChest.get();
    host.target->ChooseTarget(*duel, request);
    NetTargetAnswerSet bad;
    bad.head.playerId = uint32_t(ash->GetUniqueId());
    NetTargetRecord nobody;
    nobody.targetId = 0x7FFF0000;
    bad.targets.push_back(nobody);
    const std::vector<uint8_t> payload = NetBuildTargetAnswer(bad)[0];
    link.SetHost(true);
    ASSERT_TRUE(NetQueueTargetAnswer(hostList, payload.data(), payload.size(), CLIENT, 0));
    CNetDuelMoves hostMoves(*duel);
    hostList.Run(hostMoves, 0, false);
    EXPECT_FALSE(host.target->IsAnswered());
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].classIndex, NET_MSG_TARGET_FAILED);
    EXPECT_EQ(link.sent[0].to, CLIENT);
}

// The network game's own answers, with the run level of a network game (it outlives the tests:
// the duels keep it until the fixture's tear-down).
struct FollowingNetwork final : VOR::CHeadlessNetwork {
    int32_t RunLevel() const override { return RUN_LEVEL_IN_GAME; }
    bool HoldsBackMoves() const override { return NetServices().HoldsBackMoves(); }
    bool FollowsHost() const override { return NetServices().FollowsHost(); }
    bool MayLeavePoint(const VOR::CDuel& d) const override { return NetServices().MayLeavePoint(d); }
    void NoteLeavingPoint(const VOR::CDuel& d) override { NetServices().NoteLeavingPoint(d); }
    void NotePlay(const VOR::CObject& card, const VOR::CPlayer& player, int32_t position, int32_t zone,
                  const VOR::CAbility* casting) override
    {
        NetServices().NotePlay(card, player, position, zone, casting);
    }
    void NoteDieRoll(const VOR::CPlayer& player, int32_t position) override { NetServices().NoteDieRoll(player, position); }
};

// Both peers' duels anew under the network game's services in a playing network game: the client
// plays ash, the host brine.
class Following : public NetDuelStep {
protected:
    void SetUp() override
    {
        NetDuelStep::SetUp();
        if (HasFatalFailure()) return;
        savedView = NetView();
        NetView().runLevel = 3;
        NetView().mode = 6;
        NetClearPlayers();
        NetResetAnswers();
        before = services.network;
        services.network = &network;
        shell.SetFrameSeconds(1.0f / 60.0f); // the windows run down frame by frame
        StartDuel(duel_test::TwoPlayerConfig());
        duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
        ASSERT_TRUE(Board(BOARD));
        Swap();
        StartDuel(duel_test::TwoPlayerConfig());
        duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_1);
        ASSERT_TRUE(Board(BOARD));
        Swap();
        mine = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
        mine->teamIndex = ash->GetUniqueId() / 256 - 1;
        mine->playerIndex = ash->GetUniqueId() % 256 - 1;
        NetPlayerInfo* theirs = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 1);
        theirs->teamIndex = brine->GetUniqueId() / 256 - 1;
        theirs->playerIndex = brine->GetUniqueId() % 256 - 1;
    }
    void TearDown() override
    {
        services.network = before;
        shell.SetFrameSeconds(-1.0f);
        NetClearPlayers();
        NetResetAnswers();
        NetView() = savedView;
        NetDuelStep::TearDown();
    }
    // The one message of that class sent to that member (empty when there is not exactly one).
    std::vector<uint8_t> SentOne(int classIndex, int to) const
    {
        std::vector<uint8_t> found;
        int count = 0;
        for (const Sent& m : link.sent)
            if (m.classIndex == classIndex && m.to == to) found = m.message, ++count;
        return count == 1 ? found : std::vector<uint8_t>{};
    }
    static inline FollowingNetwork network;
    NetGameView savedView;
    VOR::INetworkServices* before = nullptr;
    NetPlayerInfo* mine = nullptr;
};

// A client follows the host. Its own play goes to the host as a request and changes nothing on
// its duel until the host's instruction comes back; its duel leaves a step only behind the gate
// key the host sends as it leaves the same step, and then stands where the host stood.
TEST_F(Following, AClientHoldsBackItsOwnPlayAndLeavesAStepOnlyBehindTheHost)
{
    ASSERT_EQ(duel->GetUndoBuffer().ComputeHash(-1), peer->GetUndoBuffer().ComputeHash(-1));

    // The client's play: a request to the host, the card still in hand, the history unchanged.
    link.SetHost(false);
    link.sent.clear();
    Swap();
    const int32_t start = duel->GetUndoBuffer().GetRecordCount();
    EXPECT_TRUE(Get("forest1")->Play(ash, false, false, false, nullptr));
    VOR::PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(Get("forest1")->GetZone(), VOR::ZONE_HAND) << "held back";
    EXPECT_EQ(duel->GetUndoBuffer().GetRecordCount(), start);
    Swap();
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].classIndex, NET_MSG_PLAY);
    EXPECT_EQ(link.sent[0].to, NET_TO_HOST);
    EXPECT_EQ(mine->state->CanPlayCard, 0) << "the permission waits for the instruction";
    const std::vector<uint8_t> request = link.sent[0].message;

    // The host applies it and instructs; the instruction plays it on the client.
    link.SetHost(true);
    link.sent.clear();
    ASSERT_TRUE(NetQueuePlay(hostList, request.data() + 4, request.size() - 4, CLIENT, 0));
    CNetDuelMoves hostMoves(*duel);
    ASSERT_EQ(hostList.Run(hostMoves, 0, false), 1u);
    Settle();
    EXPECT_EQ(Get("forest1")->GetZone(), VOR::ZONE_BATTLEFIELD);
    std::vector<uint8_t> instruction;
    for (const Sent& m : link.sent)
        if (m.classIndex == NET_MSG_PLAY && m.to == -1) instruction = m.message;
    ASSERT_FALSE(instruction.empty());
    link.SetHost(false);
    link.sent.clear();
    ASSERT_TRUE(NetQueuePlay(clientList, instruction.data() + 4, instruction.size() - 4, HOST, 0));
    Swap();
    CNetDuelMoves clientMoves(*duel);
    EXPECT_EQ(clientList.Run(clientMoves, 0, true), 1u);
    Settle();
    EXPECT_EQ(Get("forest1")->GetZone(), VOR::ZONE_BATTLEFIELD);
    Swap();
    EXPECT_TRUE(link.sent.empty()) << "a move the host instructed is not requested again";
    EXPECT_EQ(duel->GetUndoBuffer().ComputeHash(-1), peer->GetUndoBuffer().ComputeHash(-1));

    // The step: both stand in the end step with nothing to wait for. The client stays there
    // however long its windows run; the host leaves it and sends its key.
    for (bool client : {false, true}) {
        if (client) Swap();
        duel->GetTurnStructure().EnterStep(VOR::STEP_END_OF_TURN);
        if (client) Swap();
    }
    ASSERT_EQ(duel->GetUndoBuffer().ComputeHash(-1), peer->GetUndoBuffer().ComputeHash(-1));
    Swap();
    for (int frame = 0; frame < 600; ++frame) duel->GetTurnStructure().Update();
    EXPECT_EQ(duel->GetTurnStructure().GetStep(), VOR::STEP_END_OF_TURN) << "no key: the client stays";
    Swap();
    EXPECT_TRUE(link.sent.empty()) << "a client sends no key";

    link.SetHost(true);
    const int32_t leftAt = duel->GetUndoBuffer().GetRecordCount();
    const int32_t turn = duel->GetTurnStructure().GetTurnNumber();
    for (int frame = 0; frame < 600 && duel->GetTurnStructure().GetStep() == VOR::STEP_END_OF_TURN; ++frame)
        duel->GetTurnStructure().Update();
    ASSERT_NE(duel->GetTurnStructure().GetStep(), VOR::STEP_END_OF_TURN) << "the host leaves on its own windows";
    std::vector<std::vector<uint8_t>> keys;
    for (const Sent& m : link.sent)
        if (m.classIndex == NET_MSG_GATE && m.to == -1) keys.push_back(m.message);
    ASSERT_FALSE(keys.empty());
    NetGateRecord first;
    ASSERT_TRUE(NetReadGate(keys[0].data() + 4, keys[0].size() - 4, first));
    EXPECT_EQ(first.turn, turn);
    EXPECT_EQ(first.step, VOR::STEP_END_OF_TURN);
    EXPECT_EQ(first.counter, NetGateCounter(leftAt));

    // The keys go to the client, which follows point by point to where the host stands.
    link.SetHost(false);
    for (const std::vector<uint8_t>& key : keys)
        ASSERT_TRUE(NetQueueGate(clientList, key.data() + 4, key.size() - 4, HOST, 0));
    Swap();
    CNetDuelMoves following(*duel);
    for (int frame = 0; frame < 200 && clientList.Size() > 0; ++frame) {
        clientList.Run(following, 0, true);
        duel->GetTurnStructure().Update();
    }
    for (int frame = 0; frame < 10; ++frame) duel->GetTurnStructure().Update();
    Swap();
    EXPECT_EQ(clientList.Size(), 0u);
    EXPECT_EQ(peer->GetTurnStructure().GetStep(), duel->GetTurnStructure().GetStep());
    EXPECT_EQ(peer->GetTurnStructure().GetTurnNumber(), duel->GetTurnStructure().GetTurnNumber());
    EXPECT_EQ(duel->GetUndoBuffer().ComputeHash(-1), peer->GetUndoBuffer().ComputeHash(-1));
    const std::string a = duel_test::DuelDigest(*duel), b = duel_test::DuelDigest(*peer);
    EXPECT_EQ(a, b) << duel_test::DigestDiff(a, b);
}

// A client's planar die roll goes to the host as a request and rolls nothing here; the host rolls
// it at that undo position and its instruction rolls the same face on the client.
TEST_F(Following, AClientsDieRollIsRolledByTheHostsInstruction)
{
    ASSERT_EQ(duel->GetUndoBuffer().ComputeHash(-1), peer->GetUndoBuffer().ComputeHash(-1));
    link.SetHost(false);
    link.sent.clear();
    Swap();
    const int32_t start = duel->GetUndoBuffer().GetRecordCount();
    EXPECT_EQ(ash->RollPlanarDie(), VOR::CPlayer::PLANAR_NOT_NOW) << "held back";
    EXPECT_EQ(duel->GetUndoBuffer().GetRecordCount(), start);
    Swap();
    const std::vector<uint8_t> request = SentOne(NET_MSG_DIE_ROLL, NET_TO_HOST);
    ASSERT_EQ(request.size(), 4 + NET_LEN_DIE_ROLL);
    NetDieRollRecord r;
    ASSERT_TRUE(NetReadDieRoll(request.data() + 4, request.size() - 4, r));
    EXPECT_EQ(r.undoPosition, uint32_t(start));
    EXPECT_EQ(r.playerId, uint32_t(ash->GetUniqueId()));

    link.SetHost(true);
    link.sent.clear();
    ASSERT_TRUE(NetQueueDieRoll(hostList, request.data() + 4, request.size() - 4, CLIENT, 0));
    CNetDuelMoves hostMoves(*duel);
    ASSERT_EQ(hostList.Run(hostMoves, 0, false), 1u);
    EXPECT_GT(duel->GetUndoBuffer().GetRecordCount(), start) << "rolled on the host";
    const std::vector<uint8_t> instruction = SentOne(NET_MSG_DIE_ROLL, -1);
    ASSERT_FALSE(instruction.empty()) << "one instruction, not a second one as the host's own roll";

    link.SetHost(false);
    link.sent.clear();
    ASSERT_TRUE(NetQueueDieRoll(clientList, instruction.data() + 4, instruction.size() - 4, HOST, 0));
    Swap();
    CNetDuelMoves clientMoves(*duel);
    EXPECT_EQ(clientList.Run(clientMoves, 0, true), 1u);
    Swap();
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(peerAsh->GetLastPlanarDieRoll(), ash->GetLastPlanarDieRoll());
    EXPECT_EQ(duel->GetUndoBuffer().ComputeHash(-1), peer->GetUndoBuffer().ComputeHash(-1));
}

// The host's own roll goes to the peers as the instruction for the undo position it started at,
// and rolls the same face there.
TEST_F(Following, TheHostsOwnDieRollGoesToThePeers)
{
    link.SetHost(true);
    link.sent.clear();
    const int32_t start = duel->GetUndoBuffer().GetRecordCount();
    EXPECT_GE(ash->RollPlanarDie(), 0);
    const std::vector<uint8_t> own = SentOne(NET_MSG_DIE_ROLL, -1);
    ASSERT_EQ(own.size(), 4 + NET_LEN_DIE_ROLL);
    NetDieRollRecord r;
    ASSERT_TRUE(NetReadDieRoll(own.data() + 4, own.size() - 4, r));
    EXPECT_EQ(r.undoPosition, uint32_t(start));
    EXPECT_EQ(r.playerId, uint32_t(ash->GetUniqueId()));

    link.SetHost(false);
    link.sent.clear();
    ASSERT_TRUE(NetQueueDieRoll(clientList, own.data() + 4, own.size() - 4, HOST, 0));
    Swap();
    CNetDuelMoves clientMoves(*duel);
    EXPECT_EQ(clientList.Run(clientMoves, 0, true), 1u);
    Swap();
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(peerAsh->GetLastPlanarDieRoll(), ash->GetLastPlanarDieRoll());
    EXPECT_EQ(duel->GetUndoBuffer().ComputeHash(-1), peer->GetUndoBuffer().ComputeHash(-1));
}

// The host's own participant's chosen targets go to the peers once, and the client's copy of the
// question takes them into its asker's chest.
TEST_F(NetDuelStep, TheHostsOwnTargetsGoToThePeersOnce)
{
    VOR::CDataChestRef chests[2];
    VOR::CQueryTarget* targets[2] = {};
    std::vector<VOR::CObject*> given[2];
    for (int i = 0; i < 2; ++i) {
        if (i) Swap();
        chests[i] = VOR::CDataChestRef::Adopt(duel->GetScratchChests().Acquire(VOR::CHEST_TAG_SCRATCH));
        given[i] = {Get("sentry"), Get("forest2")};
        targets[i] = duel->GetQueryPool().AcquireTargetQuery();
        VOR::TargetQueryRequest request;
        request.player = ash;
        request.given = &given[i];
        request.answer = chests[i].get();
        targets[i]->ChooseTarget(*duel, request);
        if (i) Swap();
    }
    link.SetHost(true);
    link.sent.clear();
    EXPECT_FALSE(NetSendHostAnswer(*targets[0])) << "not answered yet";
    ASSERT_TRUE(targets[0]->AnswerChoices({VOR::TargetItem{given[0][0], nullptr}}));
    ASSERT_TRUE(NetSendHostAnswer(*targets[0]));
    EXPECT_FALSE(NetSendHostAnswer(*targets[0])) << "once";
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].classIndex, NET_MSG_TARGET_ANSWER);
    EXPECT_EQ(link.sent[0].to, -1);
    const std::vector<uint8_t> answer = link.sent[0].message;
    NetTargetAnswer sent;
    ASSERT_TRUE(NetReadTargetAnswer(answer.data() + 4, answer.size() - 4, sent));
    EXPECT_EQ(sent.count, 1);
    EXPECT_EQ(sent.targets[0].targetId, uint32_t(given[0][0]->GetId()));

    link.SetHost(false);
    link.sent.clear();
    ASSERT_TRUE(NetQueueTargetAnswer(clientList, answer.data() + 4, answer.size() - 4, HOST, 0));
    Swap();
    CNetDuelMoves clientMoves(*duel);
    EXPECT_EQ(clientList.Run(clientMoves, 0, true), 1u);
    Swap();
    ASSERT_TRUE(targets[1]->IsAnswered());
    EXPECT_EQ(chests[1].get()->GetCardPtr(0), given[1][0]) << "the same target in the client's chest";
    EXPECT_EQ(NetGetRequestCounts().failed, 0u);
    duel->GetQueryPool().Release(targets[0]);
    peer->GetQueryPool().Release(targets[1]);
    NetResetAnswers();
}

} // namespace

namespace {

// A client's own answer: its duel takes it at once and the targets go to the host as a request;
// the host answers its copy of the question with them and passes them on to every peer but the
// requester. A refusal (FAILED) means the two duels have parted: the client asks for a
// resynchronisation.
TEST_F(Following, AClientsOwnTargetsGoToTheHostWhichPassesThemOnToTheOthers)
{
    VOR::CDataChestRef chests[2];
    VOR::CQueryTarget* targets[2] = {};
    std::vector<VOR::CObject*> given[2];
    for (int i = 0; i < 2; ++i) {
        if (i) Swap();
        chests[i] = VOR::CDataChestRef::Adopt(duel->GetScratchChests().Acquire(VOR::CHEST_TAG_SCRATCH));
        given[i] = {Get("sentry"), Get("forest2")};
        targets[i] = duel->GetQueryPool().AcquireTargetQuery();
        VOR::TargetQueryRequest request;
        request.player = ash;
        request.given = &given[i];
        request.answer = chests[i].get();
        targets[i]->ChooseTarget(*duel, request);
        if (i) Swap();
    }
    // The client (the peer's duel) answers with the second target.
    link.SetHost(false);
    link.sent.clear();
    ASSERT_TRUE(targets[1]->AnswerChoices({VOR::TargetItem{given[1][1], nullptr}}));
    ASSERT_TRUE(NetSendOwnAnswer(*targets[1]));
    EXPECT_FALSE(NetSendOwnAnswer(*targets[1])) << "once";
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].classIndex, NET_MSG_TARGET_ANSWER);
    EXPECT_EQ(link.sent[0].to, NET_TO_HOST);
    const std::vector<uint8_t> request = link.sent[0].message;

    // The host applies it to its open question and passes it on to all but the requester.
    link.SetHost(true);
    link.sent.clear();
    std::vector<int> passedOnExcept;
    NetRequestLinkTable().sendAllBut = [&](int c, int except, const std::vector<uint8_t>& m) {
        if (c == NET_MSG_TARGET_ANSWER) passedOnExcept.push_back(except);
        link.sent.push_back({c, -1000, m});
    };
    ASSERT_TRUE(NetQueueTargetAnswer(hostList, request.data() + 4, request.size() - 4, CLIENT, 0));
    CNetDuelMoves hostMoves(*duel);
    EXPECT_EQ(hostList.Run(hostMoves, 0, false), 1u);
    NetRequestLinkTable().sendAllBut = nullptr;
    ASSERT_TRUE(targets[0]->IsAnswered());
    EXPECT_EQ(chests[0].get()->GetCardPtr(0), given[0][1]) << "the client's choice, not the first target";
    EXPECT_EQ(passedOnExcept, std::vector<int>{CLIENT});
    for (const Sent& m : link.sent) EXPECT_NE(m.to, -1) << "nothing back to the requester";
    EXPECT_EQ(NetGetRequestCounts().failed, 0u);

    // A refused answer: the client asks for a resynchronisation.
    link.SetHost(false);
    EXPECT_FALSE(NetTakeRequestResyncWanted());
    std::vector<uint8_t> failed(NET_LEN_FAILED);
    NetWriteFailed(failed.data(), uint32_t(ash->GetUniqueId()));
    ASSERT_TRUE(NetTakeFailure(NET_MSG_TARGET_FAILED, failed.data(), failed.size()));
    EXPECT_TRUE(NetTakeRequestResyncWanted());
    duel->GetQueryPool().Release(targets[0]);
    peer->GetQueryPool().Release(targets[1]);
    NetResetAnswers();
}

} // namespace

// READY FOR RESOLUTION from the playing step's watch: the notice goes to the peer once, when the
// spell on top of the stack has had its whole response window on this machine and before it
// resolves. The peer's notice that came first waits for that point and then marks its
// participant; delivered, this machine's own is marked and the point counts as agreed. Leaving
// the point clears every mark, and the next point is sent for again.
TEST_F(Following, TheReadyNoticeGoesOnceAPointAndAPeersEarlierNoticeWaitsForIt)
{
    qvDDMember client;
    client.id = CLIENT;
    qvDDPlayerRecord record;
    record.member = &client;
    NetPlayerInfo* theirs = nullptr;
    for (NetPlayerInfo* p : NetPlayerList())
        if (!IsLocalKind(p->kind)) theirs = p;
    ASSERT_NE(theirs, nullptr);
    theirs->ddPlayer = &record;
    NetReadyForResolution().Clear();
    link.SetHost(true);
    ASSERT_TRUE(Get("forest1")->Play(ash, false, false, false, nullptr));
    ASSERT_TRUE(Settle());
    link.sent.clear();
    ASSERT_TRUE(Get("boar")->Play(ash, false, false, false, nullptr));
    for (int i = 0; i < 20 && duel->GetStack().IsEmpty(); ++i) {
        Work();
        VOR::PerformQueuedZoneMoves(*duel);
    }
    ASSERT_FALSE(duel->GetStack().IsEmpty());
    const auto notices = [this] {
        int n = 0;
        for (const Sent& m : link.sent) n += m.classIndex == NET_MSG_READY_FOR_RESOLUTION && m.to == CLIENT;
        return n;
    };
    EXPECT_FALSE(NetWatchReadyForResolution(*duel)) << "the window has only begun";
    qvDDMessageInfo info;
    info.sender = &client;
    NetOnReadyForResolution(info);
    EXPECT_EQ(NetReadyForResolution().disagreements, 1u);
    EXPECT_EQ(theirs->state->readyForResolution, 0) << "kept until this machine is ready";

    int sentAtFrame = -1, resolvedAtFrame = -1;
    for (int frame = 0; frame < 3000 && resolvedAtFrame < 0; ++frame) {
        Work();
        if (NetWatchReadyForResolution(*duel)) {
            EXPECT_EQ(sentAtFrame, -1) << "once a point";
            sentAtFrame = frame;
            EXPECT_FALSE(duel->GetStack().IsEmpty()) << "before it resolves";
            EXPECT_EQ(theirs->state->readyForResolution, 1) << "the earlier notice marks the peer now";
            EXPECT_FALSE(NetAllReadyForResolution()) << "this machine's own wait for the delivery";
            NetOnReadyForResolutionDelivered(info);
            EXPECT_TRUE(NetAllReadyForResolution());
        }
        duel->GetStack().Update();
        VOR::PerformQueuedZoneMoves(*duel);
        if (duel->GetStack().IsEmpty()) resolvedAtFrame = frame;
    }
    ASSERT_GE(sentAtFrame, 0);
    ASSERT_GE(resolvedAtFrame, sentAtFrame);
    EXPECT_EQ(notices(), 1);

    // The point is left: it counts as agreed, the marks go, nothing is sent for an empty stack,
    // and a notice that comes between points is counted and marks nothing.
    EXPECT_FALSE(NetWatchReadyForResolution(*duel));
    EXPECT_EQ(NetReadyForResolution().points, 1u);
    EXPECT_EQ(NetReadyForResolution().agreed, 1u);
    EXPECT_EQ(theirs->state->readyForResolution, 0);
    EXPECT_EQ(mine->state->readyForResolution, 0);
    NetOnReadyForResolutionDelivered(info);
    EXPECT_EQ(mine->state->readyForResolution, 0) << "a late delivery of the point left";
    NetOnReadyForResolution(info);
    EXPECT_EQ(NetReadyForResolution().disagreements, 2u);
    EXPECT_EQ(theirs->state->readyForResolution, 0);
    EXPECT_EQ(notices(), 1);
    theirs->ddPlayer = nullptr;
    NetReadyForResolution().Clear();
}
