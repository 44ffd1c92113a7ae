// Query answers and passes: gathered, queued to their query or their place, applied through the
// duel's moves, re-sent by the host.
#include "game/network/NetAnswers.h"

#include "engine/net/DataDist.h"
#include "game/network/NetActions.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetGame.h"
#include "game/network/NetGates.h"
#include "game/network/NetMessages.h"
#include "game/network/NetMulligans.h"
#include "game/network/NetPlayers.h"
#include "rules/duel/Combat.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Query.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

namespace NET {

namespace {

// Carries query answers and passes between the peers, in both directions. An incoming message goes
// from its installed handler to a NetQueue function, which reads it, gathers it when it comes in
// pieces, and gives NetQueueMove the rules for when it may run and which duel move applies it;
// CNetDuelMoves then finds the open query and answers it. Outgoing, CNetQueryNetwork's gate has
// NetSendOwnAnswer encode a local participant's answer before its asker goes on.
// NetAskForMissingAnswers asks the host again for answers that stay away. The state between calls
// sits in unlocked globals, so everything here must run on one thread.
NetAnswerCounts g_counts;
// Only the latest gate is kept: the apply step of NetQueueGate overwrites it, and
// NetReceivedGateKey shows it to whoever waits at the gate.
NetGateKey g_gateKey;

// A target answer being gathered, by sender, player, source and sequence.
using PieceKey = std::tuple<int, uint32_t, uint32_t, uint16_t>;
// The time is that of the first piece and is not renewed by later ones, so the age limit covers
// the whole answer.
struct Gathering {
    NetTargetAnswerSet whole;
    int pieces = 0;
    uint32_t startedMs = 0;
};
// The sender is part of the key so that pieces from two members never mix, and the sequence keeps
// two answers about the same source apart.
std::map<PieceKey, Gathering> g_gatherings;

// A blocking order being gathered, by sender and attacker.
struct OrderGathering {
    // The length of the whole order, not of one message. A message that gives another total starts
    // the gathering over.
    uint8_t total = 0;
    std::vector<uint8_t> values;
    std::vector<bool> filled;
};
std::map<std::pair<int, uint32_t>, OrderGathering> g_orders;

std::map<uint8_t, NetMulliganDecision> g_mulligans;

// The requests a client made for a remote participant's answer (by the query's address while it
// is pending) and when the last went.
struct Asked {
    // While this is 0 the time below means nothing, and the wait is measured from when the query
    // was asked.
    int count = 0;
    float last = 0.0f;
};
// The address serves as an identity only and is not followed through this map.
std::map<const VOR::CQueryBase*, Asked> g_asked;

// The host's own answers sent, by query and the time it was asked (a pooled query is asked again).
std::map<std::pair<const VOR::CQueryBase*, float>, bool> g_answersSent;

// The network kind of the rules' query kind.
VOR::QueryKind RulesKind(int32_t actionKind)
{
    switch (actionKind) {
    case NET_ACTION_TARGET: return VOR::QUERY_TARGET;
    case NET_ACTION_COLOUR: return VOR::QUERY_COLOUR;
    case NET_ACTION_MULTI_CHOICE: return VOR::QUERY_MESSAGE_BOX;
    case NET_ACTION_PUMP: return VOR::QUERY_PUMP;
    case NET_ACTION_MANA: return VOR::QUERY_MANA;
    // Stands for "no answer kind"; HasOpenQuery turns it into false without a search.
    default: return VOR::QUERY_KIND_COUNT;
    }
}

// An answer waits for the named player's open query of its kind.
void ToOpenQuery(NetMoveRules& rules, uint32_t playerId, uint32_t sourceId)
{
    // Makes the action wait until the duel shows a matching open query. The caller must set
    // rules.kind before this call, because the callback keeps its own copy of the kind.
    rules.wait.kind = NetActionWait::OPEN_QUERY;
    const int32_t kind = rules.kind;
    rules.reached = [kind, playerId, sourceId](const INetActionDuel& d) {
        // The list knows the duel only as INetActionDuel. A duel that does not offer the moves
        // never counts as reached.
        const auto* moves = dynamic_cast<const INetDuelMoves*>(&d);
        return moves && moves->HasOpenQuery(kind, playerId, sourceId);
    };
}

std::vector<uint8_t> Failed(uint32_t playerId)
{
    std::vector<uint8_t> out(NET_LEN_FAILED);
    NetWriteFailed(out.data(), playerId);
    return out;
}

void DropStaleGatherings(uint32_t nowMs)
{
    for (auto it = g_gatherings.begin(); it != g_gatherings.end();) {
        // The unsigned difference survives a wrap of the clock: a start of 0xFFFFFFF0 and a now of
        // 0x10 give 32 ms. Exactly 30000 ms is still kept.
        if (nowMs - it->second.startedMs > NET_ACTION_MAX_AGE_MS) {
            ++g_counts.piecesDropped;
            it = g_gatherings.erase(it);
        } else {
            ++it;
        }
    }
}

// The first open query of the kind for the player (from the source when not 0).
VOR::CQueryBase* OpenQuery(VOR::CDuel& duel, VOR::QueryKind kind, uint32_t playerId, uint32_t sourceId)
{
    // The first match in the pool's pending order wins. The kind test is also what allows the
    // callers to cast the result to that kind's own class, so it must stay strict.
    for (const VOR::PendingQuery& p : duel.GetQueryPool().GetPending()) {
        VOR::CQueryBase* q = p.query;
        if (p.kind != kind || !q || q->IsAnswered() || q->IsCancelled()) continue;
        if (!q->GetPlayer() || uint32_t(q->GetPlayer()->GetUniqueId()) != playerId) continue;
        // A source of 0 matches any query of the player, one without an object included. Any other
        // source needs a query that has that object.
        if (sourceId && (!q->GetObject() || uint32_t(q->GetObject()->GetId()) != sourceId)) continue;
        return q;
    }
    return nullptr;
}

// A finish writes the answer; a cancel backs out where the asker allowed it; a start only tells
// the peers that the player is answering.
bool ByStatus(VOR::CQueryBase& q, uint8_t status, const std::function<bool()>& answer)
{
    // A status outside the three known ones is refused and leaves the query alone. The answer
    // callback runs only for a finish.
    switch (status) {
    case NET_ANSWER_FINISH: return answer();
    case NET_ANSWER_CANCEL:
        // A cancel the query does not allow is reported as a failure and is not counted towards
        // the player's cancelled queries.
        if (!q.Cancel()) return false;
        if (VOR::CPlayer* player = q.GetPlayer()) {
            const VOR::CDuel* duel = q.GetDuel();
            const bool ownTurn = duel && duel->GetTurnStructure().IsActiveTeam(player->GetTeam());
            NetCountCancelledQuery(NetFindPlayerByKey(uint32_t(player->GetUniqueId())), ownTurn);
        }
        return true;
    case NET_ANSWER_START: return true;
    default: return false;
    }
}

// The session player id + 1 at the byte (0 and 255: none).
template <size_t At>
int NamedBySessionByte(const qvDDMessageInfo& info)
{
    // The byte holds the session id plus one, so 1 names session player 0. The length is tested
    // before the byte is read.
    if (info.length <= At || info.message[At] == 0 || info.message[At] == 255) return -1;
    return info.message[At] - 1;
}

// Strips the 4-byte head and hands the payload to the queue function with the sender's session id
// and the time of receipt. Class is used for the refusal alone, so one queue function can serve
// both an answer and the host's backup of it.
template <bool (*Queue)(CNetActionList&, const uint8_t*, size_t, int, uint32_t), int Class>
int OnQueued(const qvDDMessageInfo& info)
{
    if (!info.sender || info.length < 4) return NetRefuseMessage(Class);
    if (!Queue(NetActionList(), info.message + 4, info.length - 4, info.sender->id, info.receiveMs))
        return NetRefuseMessage(Class);
    return 1;
}

// A client asks the host for the answer it lacks (the request's class names the kind).
template <int Class>
int OnAskToResend(const qvDDMessageInfo& info)
{
    // The request is served from the host's backup, so a peer that is not the host refuses it.
    if (!info.sender || !NetRequestLinkTable().host) return NetRefuseMessage(Class);
    NetAnswerBackup().Resend(Class, info.sender->id);
    return 1;
}

int OnBlockingOrder(const qvDDMessageInfo& info)
{
    // The whole message goes in, head included: unlike the queued answers, the blocking order's
    // reader counts its offsets from the head.
    if (!info.sender || !NetQueueBlockingOrder(NetActionList(), info.message, info.length, info.sender->id, info.receiveMs))
        return NetRefuseMessage(NET_MSG_BLOCKING_ORDER);
    return 1;
}

int OnStopPeeping(const qvDDMessageInfo& info)
{
    if (!info.sender || !NetTakeStopPeeping(info.message, info.length)) return NetRefuseMessage(NET_MSG_STOP_PEEPING);
    return 1;
}

int OnMulligan(const qvDDMessageInfo& info)
{
    if (!info.sender || !NetTakeMulligan(info.message, info.length, info.sender->id, info.receiveMs))
        return NetRefuseMessage(NET_MSG_MULLIGAN);
    return 1;
}

void SendAllBut(int classIndex, int exceptMember, std::vector<uint8_t> message)
{
    const NetRequestLink& link = NetRequestLinkTable();
    if (link.sendAllBut) link.sendAllBut(classIndex, exceptMember, message);
    else if (link.send) link.send(classIndex, -1, message);
}

} // namespace

// ---- building ---------------------------------------------------------------------------------

std::vector<std::vector<uint8_t>> NetBuildTargetAnswer(const NetTargetAnswerSet& answer)
{
    std::vector<std::vector<uint8_t>> out;
    const int total = int(answer.targets.size());
    const int messages = NetTargetMessageCount(total);
    for (int m = 0; m < messages; ++m) {
        NetTargetAnswer piece = answer.head;
        // The head may come from a received piece that still holds its own targets; clearing them
        // keeps old entries out of the unused places.
        piece.targets = {};
        const int from = m * NET_TARGETS_PER_MESSAGE;
        const int count = std::min(NET_TARGETS_PER_MESSAGE, total - from);
        for (int i = 0; i < count; ++i) piece.targets[size_t(i)] = answer.targets[size_t(from + i)];
        piece.count = uint8_t(std::max(count, 0));
        // The running count includes this piece's own targets: after pieces holding 10, one with 4
        // more says 14. NetGatherTargetPiece relies on this to notice a missing, repeated or
        // misplaced piece.
        piece.sentSoFar = uint16_t(from + std::max(count, 0));
        piece.moreFollow = m + 1 < messages ? 1 : 0;
        std::vector<uint8_t> p(NET_LEN_TARGET_ANSWER);
        NetWriteTargetAnswer(p.data(), piece);
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<std::vector<uint8_t>> NetBuildBlockingOrder(uint8_t sessionPlayer, uint32_t attackerId,
                                                        const std::vector<uint8_t>& values)
{
    // ceil(n / 10) messages, each filled from the running index up to its 20 places.
    std::vector<std::vector<uint8_t>> out;
    // The total and the starting index travel as single bytes, so values past the 255th are not
    // sent.
    const int total = int(std::min<size_t>(values.size(), 255));
    const int messages = NetBlockingOrderMessageCount(total);
    int next = 0;
    for (int m = 0; m < messages; ++m) {
        NetBlockingOrder r;
        r.sessionPlayer = sessionPlayer;
        r.attackerId = attackerId;
        r.total = uint8_t(total);
        r.first = uint8_t(next);
        // Falls to 0 once all values are placed. Such a message still goes out, because the last
        // flag belongs to the final message and not to the final value.
        const int count = std::min(NET_BLOCKERS_PER_MESSAGE, total - next);
        r.count = uint8_t(count);
        for (int i = 0; i < count; ++i) r.values[size_t(i)] = values[size_t(next + i)];
        next += count;
        r.last = m + 1 == messages ? 1 : 0;
        std::vector<uint8_t> msg(NET_LEN_BLOCKING_ORDER, 0);
        NetWriteBlockingOrder(msg.data(), r);
        out.push_back(std::move(msg));
    }
    return out;
}

// ---- gathering ----------------------------------------------------------------------------------

const NetAnswerCounts& NetGetAnswerCounts() { return g_counts; }

void NetResetAnswers()
{
    // Also forgets what is keyed by a query's address, since a later query may get the same
    // address and would otherwise inherit its count of requests. The installed handlers, the hooks
    // and the stop-peeping target are left in place.
    g_counts = NetAnswerCounts{};
    g_gatherings.clear();
    g_orders.clear();
    g_mulligans.clear();
    NetMulligans().Reset();
    g_asked.clear();
    g_answersSent.clear();
    g_gateKey = NetGateKey{};
}

// Adds one piece to its answer. True with complete unset means the piece was taken and more must
// come; true with complete set fills whole; false means the piece did not fit and everything
// gathered under its key is gone.
bool NetGatherTargetPiece(const NetTargetAnswer& piece, int senderMember, uint32_t nowMs, bool& complete,
                          NetTargetAnswerSet& whole)
{
    complete = false;
    // The purge comes before the lookup, so a piece that arrives after its answer has aged out
    // cannot join the old pieces. It starts a new gathering and, unless it is a first piece, fails
    // the count below.
    DropStaleGatherings(nowMs);
    const PieceKey key{senderMember, piece.playerId, piece.sourceId, piece.sequence};
    auto it = g_gatherings.find(key);
    if (it == g_gatherings.end()) {
        Gathering g;
        g.startedMs = nowMs;
        it = g_gatherings.emplace(key, std::move(g)).first;
    }
    Gathering& g = it->second;
    // Each piece carries the running count of the targets sent so far, this one's included.
    if (++g.pieces > NET_TARGET_MAX_PIECES || piece.sentSoFar != g.whole.targets.size() + piece.count) {
        // One bad piece costs the whole answer. Holding 10 targets, a repeat of the first piece
        // (count 10, sent so far 10) is measured against 10 + 10 = 20 and fails, and so does a
        // piece that skips ahead.
        ++g_counts.piecesDropped;
        g_gatherings.erase(it);
        return false;
    }
    for (int i = 0; i < piece.count; ++i) g.whole.targets.push_back(piece.targets[size_t(i)]);
    // The head is replaced by each accepted piece, so the finished answer carries the last piece's
    // stamp and answer kind.
    g.whole.head = piece;
    if (piece.moreFollow) return true;
    // g refers into the map, so the targets must be moved out before the entry is erased.
    whole = std::move(g.whole);
    g_gatherings.erase(it);
    complete = true;
    return true;
}

bool NetGatherBlockingOrder(const NetBlockingOrder& message, int senderMember, bool& complete,
                            std::vector<uint8_t>& values)
{
    complete = false;
    const auto key = std::make_pair(senderMember, message.attackerId);
    OrderGathering& g = g_orders[key];
    // Covers both a fresh entry, which the lookup above has just created empty, and a new order of
    // another length for the same attacker.
    if (g.values.empty() || g.total != message.total) {
        g.total = message.total;
        g.values.assign(message.total, 0);
        g.filled.assign(message.total, false);
    }
    // The reader keeps first + count within the total.
    for (int i = 0; i < message.count; ++i) {
        g.values[size_t(message.first + i)] = message.values[size_t(i)];
        g.filled[size_t(message.first + i)] = true;
    }
    // Messages before the last may come in any order, as each one writes from its own starting
    // index. The last one closes the gathering, so it has to come after the others.
    if (!message.last) return true;
    // A gap drops the order instead of passing on the zeros that stand in for missing places. With
    // a total of 0 the test holds at once, and the last message completes an empty order.
    const bool whole = std::all_of(g.filled.begin(), g.filled.end(), [](bool f) { return f; });
    if (!whole) {
        ++g_counts.ordersDropped;
        g_orders.erase(key);
        return false;
    }
    // Moved out before the erase, because g is a reference to the entry being erased.
    values = std::move(g.values);
    g_orders.erase(key);
    complete = true;
    return true;
}

// ---- the queue handlers -------------------------------------------------------------------------

bool NetQueueTargetAnswer(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetTargetAnswer piece;
    if (!payload || !NetReadTargetAnswer(payload, length, piece)) return false;
    bool complete = false;
    NetTargetAnswerSet whole;
    if (!NetGatherTargetPiece(piece, senderMember, nowMs, complete, whole)) return false;
    // Reports success although nothing was queued: the piece itself was good, and the handler must
    // not count it as refused.
    if (!complete) return true;
    NetMoveRules rules;
    rules.kind = NET_ACTION_TARGET;
    rules.backupAsk = NET_MSG_ASK_RESEND_TARGETS;
    rules.instructionClass = NET_MSG_TARGET_ANSWER;
    // The participant who answered has already worked the answer off in its own duel, through
    // PassesQueryGate.
    rules.requesterApplied = true;
    rules.failClass = NET_MSG_TARGET_FAILED;
    rules.failMessage = Failed(whole.head.playerId);
    // The bytes handed over are several payloads of equal length laid end to end; this size tells
    // where one ends and the next begins.
    rules.pieceSize = NET_LEN_TARGET_ANSWER;
    ToOpenQuery(rules, whole.head.playerId, whole.head.sourceId);
    // The host re-sends every piece: the action carries them all.
    std::vector<uint8_t> all;
    // Rebuilt from the gathered answer and not kept from the wire, so all pieces now share one
    // head and with it one stamp.
    for (const std::vector<uint8_t>& p : NetBuildTargetAnswer(whole)) all.insert(all.end(), p.begin(), p.end());
    // The answer is captured by value, as the move may run many frames after this function has
    // returned.
    rules.apply = [whole](INetDuelMoves& m) { return m.AnswerTargets(whole); };
    return NetQueueMove(list, std::move(rules), all.data(), all.size(), whole.head.stamp, senderMember, nowMs);
}

// Takes the same course as a target answer without the gathering: one payload is one answer. It
// waits for the player's open colour query, and the payload is queued as it came.
bool NetQueueColourAnswer(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetColourAnswer r;
    if (!payload || !NetReadColourAnswer(payload, length, r)) return false;
    NetMoveRules rules;
    rules.kind = NET_ACTION_COLOUR;
    rules.backupAsk = NET_MSG_ASK_RESEND_COLOUR;
    rules.instructionClass = NET_MSG_COLOUR_ANSWER;
    rules.requesterApplied = true;
    rules.failClass = NET_MSG_COLOUR_FAILED;
    rules.failMessage = Failed(r.playerId);
    ToOpenQuery(rules, r.playerId, r.sourceId);
    rules.apply = [r](INetDuelMoves& m) { return m.AnswerColour(r); };
    return NetQueueMove(list, std::move(rules), payload, length, r.stamp, senderMember, nowMs);
}

// Serves choices and amounts alike. The form is carried along untouched here and told apart in
// CNetDuelMoves::AnswerMulti, once the message box is open.
bool NetQueueMultiAnswer(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetMultiAnswer r;
    if (!payload || !NetReadMultiAnswer(payload, length, r)) return false;
    NetMoveRules rules;
    rules.kind = NET_ACTION_MULTI_CHOICE;
    rules.backupAsk = NET_MSG_ASK_RESEND_MULTI;
    rules.instructionClass = NET_MSG_MULTI_ANSWER;
    rules.requesterApplied = true;
    rules.failClass = NET_MSG_MULTI_FAILED;
    rules.failMessage = Failed(r.playerId);
    ToOpenQuery(rules, r.playerId, r.sourceId);
    rules.apply = [r](INetDuelMoves& m) { return m.AnswerMulti(r); };
    return NetQueueMove(list, std::move(rules), payload, length, r.stamp, senderMember, nowMs);
}

// The pumped object's id stands in for the source, both when waiting for the query and when
// finding it again to answer.
bool NetQueuePumpAnswer(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetPumpAnswer r;
    if (!payload || !NetReadPumpAnswer(payload, length, r)) return false;
    NetMoveRules rules;
    rules.kind = NET_ACTION_PUMP;
    rules.backupAsk = NET_MSG_ASK_RESEND_PUMP;
    rules.instructionClass = NET_MSG_PUMP_ANSWER;
    rules.requesterApplied = true;
    rules.failClass = NET_MSG_PUMP_FAILED;
    rules.failMessage = Failed(r.playerId);
    ToOpenQuery(rules, r.playerId, r.objectId);
    rules.apply = [r](INetDuelMoves& m) { return m.AnswerPump(r); };
    return NetQueueMove(list, std::move(rules), payload, length, r.stamp, senderMember, nowMs);
}

// Unlike the other answers it names neither a class for asking the host again nor a failure
// message. AskClass has no entry for mana queries either, so the two agree.
bool NetQueueManaAnswer(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetManaAnswer r;
    if (!payload || !NetReadManaAnswer(payload, length, r)) return false;
    NetMoveRules rules;
    rules.kind = NET_ACTION_MANA;
    rules.instructionClass = NET_MSG_MANA_QUERY;
    rules.requesterApplied = true;
    ToOpenQuery(rules, r.playerId, r.sourceId);
    rules.apply = [r](INetDuelMoves& m) { return m.AnswerMana(r); };
    return NetQueueMove(list, std::move(rules), payload, length, r.stamp, senderMember, nowMs);
}

bool NetQueueInterrupt(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetInterruptRecord r;
    if (!payload || !NetReadInterrupt(payload, length, r)) return false;
    NetMoveRules rules;
    rules.kind = NET_ACTION_INTERRUPT;
    rules.instructionClass = NET_MSG_INTERRUPT;
    // Starting and cancelling an interrupt fail under different classes, so the one who asked can
    // tell which of the two was turned down.
    rules.failClass = r.start ? NET_MSG_INTERRUPT_FAILED : NET_MSG_CANCEL_INTERRUPT_FAILED;
    rules.failMessage = Failed(r.playerId);
    // Tied to an undo position and not to a query: an interrupt belongs to one exact point of the
    // duel. CNetDuelMoves::Interrupt checks the step as well when it runs.
    NetWaitForUndoPosition(rules, r.undoPosition);
    rules.apply = [r](INetDuelMoves& m) { return m.Interrupt(r); };
    return NetQueueMove(list, std::move(rules), payload, length, r.stamp, senderMember, nowMs);
}

bool NetQueueContinue(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetContinueRecord r;
    if (!payload || !NetReadContinue(payload, length, r)) return false;
    NetMoveRules rules;
    rules.kind = NET_ACTION_CONTINUE;
    rules.instructionClass = NET_MSG_CONTINUE;
    // A pass is good for one turn and step only. CNetDuelMoves::Continue compares both again
    // before it passes anything.
    NetWaitForTurnAndStep(rules, r.turn, r.step);
    rules.apply = [r](INetDuelMoves& m) {
        // The host's answer to a Continue: the participant may send the next one.
        NetPlayerInfo* p = NetFindPlayerByKey(r.playerId);
        // Cleared before the move is tried, so a Continue that the duel refuses does not stop the
        // participant from sending another. A refused one leaves the two waiting marks below as
        // they were.
        if (p && p->state) p->state->ContinueSent = 0;
        if (!m.Continue(r)) return false;
        // The participant's declaration is over: nothing of it waits for a Continue any more.
        NetSetAwaitingAttackContinue(p, false);
        NetSetAwaitingBlockContinue(p, false);
        return true;
    };
    return NetQueueMove(list, std::move(rules), payload, length, r.stamp, senderMember, nowMs);
}

bool NetQueueGate(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetGateRecord r;
    if (!payload || !NetReadGate(payload, length, r)) return false;
    NetMoveRules rules;
    rules.kind = NET_ACTION_GATE;
    NetWaitForTurnAndStep(rules, r.turn, r.step);
    // The key opens the point of the turn it names, the undo position included: a key taken
    // before the duel stands there would be overwritten by the next one, and the point never
    // left. A client that has moved past it anyway keeps the key (it is the latest).
    const int32_t turn = r.turn, step = r.step;
    const uint16_t counter = r.counter;
    // Replaces the test for turn and step alone, so it must come after NetWaitForTurnAndStep.
    rules.reached = [turn, step, counter](const INetActionDuel& d) {
        // Away from the named point only the future counts. For turn 3, step 5, a duel at turn 3,
        // step 6 or at turn 4 takes the key, while one at turn 3, step 4 waits.
        if (d.Turn() != turn || d.Step() != step) return d.Turn() > turn || (d.Turn() == turn && d.Step() > step);
        // The signed 16-bit difference copes with a counter that wraps: from a key of 65534 to a
        // current 1 is +3, reached; from a key of 5 to a current 3 is -2, still waiting.
        return int16_t(uint16_t(NetGateCounter(d.UndoPosition()) - counter)) >= 0;
    };
    rules.inPlace = nullptr;
    // Applying a gate only records the key and makes no move in the duel.
    rules.apply = [r](INetDuelMoves&) {
        g_gateKey.turn = r.turn;
        g_gateKey.step = r.step;
        g_gateKey.counter = r.counter;
        return true;
    };
    return NetQueueMove(list, std::move(rules), payload, length, r.stamp, senderMember, nowMs);
}

bool NetQueueDieRoll(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetDieRollRecord r;
    if (!payload || !NetReadDieRoll(payload, length, r)) return false;
    NetMoveRules rules;
    rules.kind = NET_ACTION_DIE_ROLL;
    rules.instructionClass = NET_MSG_DIE_ROLL;
    // The roll is held to its undo position, so that it takes its place in the same sequence of
    // changes on each peer that applies it.
    NetWaitForUndoPosition(rules, r.undoPosition);
    rules.apply = [r](INetDuelMoves& m) { return m.RollDie(r); };
    return NetQueueMove(list, std::move(rules), payload, length, r.stamp, senderMember, nowMs);
}

bool NetQueueCombatGate(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetCombatGateRecord r;
    if (!payload || !NetReadCombatGate(payload, length, r)) return false;
    NetMoveRules rules;
    rules.kind = NET_ACTION_COMBAT_GATE;
    rules.instructionClass = NET_MSG_COMBAT_GATE;
    // A notice never holds the list: the combat damage step waits for the notices, not they for
    // the step. One that comes after this peer left the step (a repeat, a slow peer's) is stale
    // and marks nothing; one that comes before it cannot, as every peer enters the step behind
    // the host's gate and the host holds the step's window until the notices are in.
    rules.apply = [r](INetDuelMoves& m) {
        NetPlayerInfo* p = NetFindPlayerByKey(r.playerId);
        if (!p || !p->state) return false;
        // Returning true lets a stale notice leave the list as done; false would report it as a
        // move that failed.
        if (m.Step() != NET_COMBAT_DAMAGE_STEP) return true;
        // The two flags are independent, so one notice can mark the first-strike round and the
        // normal one together.
        if (r.flags & NET_COMBAT_FIRST_STRIKE_DONE) NetSetFinishedCurrentCombat(*p, 1, true);
        if (r.flags & NET_COMBAT_NORMAL_DONE) NetSetFinishedCurrentCombat(*p, 2, true);
        return true;
    };
    return NetQueueMove(list, std::move(rules), payload, length, r.stamp, senderMember, nowMs);
}

bool NetQueueBlockingOrder(CNetActionList& list, const uint8_t* message, size_t length, int senderMember, uint32_t nowMs)
{
    NetBlockingOrder r;
    if (!message || !NetReadBlockingOrder(message, length, r)) return false;
    bool complete = false;
    std::vector<uint8_t> values;
    if (!NetGatherBlockingOrder(r, senderMember, complete, values)) return false;
    if (!complete) return true;
    NetMoveRules rules;
    // Set before the move is queued because NetActionLimitedPerFrame judges by this number; 0 lies
    // below its range.
    rules.kind = 0; // no action kind of its own: never held to one a frame
    const uint32_t attacker = r.attackerId;
    const uint8_t owner = r.sessionPlayer;
    rules.apply = [attacker, owner, values, senderMember](INetDuelMoves& m) {
        if (!m.OrderBlockers(attacker, values)) return false;
        // The host passes it on to the other members: its sender ordered its blockers already,
        // and an order applied twice would be another order.
        const NetRequestLink& link = NetRequestLinkTable();
        // Only the host relays, and only orders that came from another member. The messages are
        // built anew from the gathered values, so it does not matter how the sender had split
        // them.
        if (link.host && senderMember != link.localMember)
            for (std::vector<uint8_t>& msg : NetBuildBlockingOrder(owner, attacker, values))
                SendAllBut(NET_MSG_BLOCKING_ORDER, senderMember, std::move(msg));
        return true;
    };
    // The host relays the order itself (it is a whole message of its own form).
    return NetQueueMove(list, std::move(rules), message, length, 0, senderMember, nowMs);
}

// The length tells the two forms of the message apart, and only the host's form brings a seed. The
// step of the opening hands decides first: if it refuses, the recorded decision does not change.
bool NetTakeMulligan(const uint8_t* message, size_t length, int senderMember, uint32_t nowMs)
{
    NetMulliganRecord r;
    if (!message || !NetReadMulligan(message, length, r)) return false;
    // The opening hands' step applies it (the host then sends it to every peer in its form).
    if (!NetMulligans().Take(r, length == NET_LEN_MULLIGAN_HOST, senderMember, nowMs)) return false;
    // Creates the entry on a player's first decision and overwrites it afterwards. A message
    // without a seed leaves one that the host sent earlier in place.
    NetMulliganDecision& d = g_mulligans[r.playerIndex];
    d.decided = r.decided != 0;
    d.mulligan = r.decision != 0;
    if (length == NET_LEN_MULLIGAN_HOST) d.seed = r.seed;
    return true;
}

// Hands out a reference so that the receiver can be installed by assignment. Until that happens
// the target is empty, and a received message is accepted without effect.
std::function<void(int32_t)>& NetStopPeepingTarget()
{
    static std::function<void(int32_t)> target;
    return target;
}

bool NetSendStopPeeping(int32_t playerIndex)
{
    const NetRequestLink& link = NetRequestLinkTable();
    // The index travels as a single byte, so anything outside 0 to 255 is refused here instead of
    // being cut down to another player's number.
    if (!link.send || playerIndex < 0 || playerIndex > 255) return false;
    std::vector<uint8_t> m(NET_LEN_STOP_PEEPING, 0);
    m[4] = uint8_t(playerIndex);
    link.send(NET_MSG_STOP_PEEPING, -1, m);
    return true;
}

bool NetTakeStopPeeping(const uint8_t* message, size_t length)
{
    if (!message || length != NET_LEN_STOP_PEEPING) return false;
    // Indices 0 to 3 pass through; any other byte, such as 7, becomes -1 for the target to handle.
    const int32_t index = message[4] <= 3 ? int32_t(message[4]) : -1;
    if (const auto& target = NetStopPeepingTarget()) target(index);
    return true;
}

const NetGateKey& NetReceivedGateKey() { return g_gateKey; }

void NetAskToResend(int askClass)
{
    // The message is an empty head: its class alone says which kind of answer is wanted. Without a
    // send link the call does nothing.
    if (NetRequestLinkTable().send) NetRequestLinkTable().send(askClass, NET_TO_HOST, std::vector<uint8_t>(4, 0));
}

namespace {
int AskClass(VOR::QueryKind kind)
{
    switch (kind) {
    case VOR::QUERY_TARGET: return NET_MSG_ASK_RESEND_TARGETS;
    case VOR::QUERY_PUMP: return NET_MSG_ASK_RESEND_PUMP;
    case VOR::QUERY_COLOUR: return NET_MSG_ASK_RESEND_COLOUR;
    case VOR::QUERY_MESSAGE_BOX: return NET_MSG_ASK_RESEND_MULTI;
    // -1 marks a kind that cannot be asked for again, and NetAskForMissingAnswers then passes over
    // the query.
    default: return -1;
    }
}
} // namespace

// Goes through the pending queries and asks the host about those whose remote participant has kept
// silent too long. now must run on the same clock as the pool's asking times. The result is the
// number of requests made by this call.
int NetAskForMissingAnswers(VOR::CDuel& duel, float now)
{
    int sent = 0;
    std::map<const VOR::CQueryBase*, Asked> still;
    for (const VOR::PendingQuery& p : duel.GetQueryPool().GetPending()) {
        const VOR::CQueryBase* q = p.query;
        const int ask = AskClass(p.kind);
        if (!q || ask < 0 || q->IsAnswered() || q->IsCancelled() || !q->GetPlayer()) continue;
        const NetPlayerInfo* owner = NetFindPlayerByKey(uint32_t(q->GetPlayer()->GetUniqueId()));
        // A local participant's answer is produced here, so there is nothing to ask the host for.
        if (!owner || IsLocalKind(owner->kind)) continue;
        Asked a = g_asked.count(q) ? g_asked[q] : Asked{};
        // The first wait runs from when the query was asked and later ones from the last request:
        // asked at 10 s and requested at 15 s, the next wait starts at 15 s.
        const float since = a.count ? a.last : p.time;
        if (a.count < NET_ANSWER_MAX_RESENDS && now - since >= NET_ANSWER_ASK_SECONDS) {
            NetAskToResend(ask);
            ++a.count;
            a.last = now;
            ++sent;
        }
        // Kept even when no request is due, otherwise the count would start again at 0 and the
        // limit on requests would never be reached.
        still[q] = a;
    }
    g_asked = std::move(still); // answered and released queries are forgotten
    return sent;
}

// Returns true only for the cancel that reaches the threshold. Cancels in the player's own turn,
// and those of participants that are not human, do not count.
bool NetCountCancelledQuery(NetPlayerInfo* player, bool ownTurn)
{
    if (!player || !player->state) return false;
    const bool human = player->kind == NET_LOCAL_HUMAN || player->kind == NET_REMOTE_HUMAN;
    if (!human || ownTurn) return false;
    // Testing for equality after the increment fires once: later cancels carry the count past the
    // threshold, so the hint does not come back with each of them.
    if (++player->state->cancelledQueries != NET_CANCELS_BEFORE_HINT) return false;
    // The hook is optional. The count reaches its threshold, and the call returns true, with or
    // without one.
    if (NetGetAnswerHooks().showHint) NetGetAnswerHooks().showHint(NET_HINT_CANCELLED_QUERY, player->teamIndex);
    return true;
}

NetAnswerHooks& NetGetAnswerHooks()
{
    static NetAnswerHooks hooks;
    return hooks;
}

bool NetGetMulliganDecision(uint8_t playerIndex, NetMulliganDecision& out)
{
    // Searches without creating an entry, so asking about a player who has not decided leaves no
    // empty decision behind. out is untouched on false.
    const auto it = g_mulligans.find(playerIndex);
    if (it == g_mulligans.end()) return false;
    out = it->second;
    return true;
}

void NetInstallAnswerHandlers()
{
    NetSetGameHandler(NET_MSG_TARGET_ANSWER, OnQueued<NetQueueTargetAnswer, NET_MSG_TARGET_ANSWER>);
    NetSetGameHandler(NET_MSG_COLOUR_ANSWER, OnQueued<NetQueueColourAnswer, NET_MSG_COLOUR_ANSWER>);
    NetSetGameHandler(NET_MSG_MULTI_ANSWER, OnQueued<NetQueueMultiAnswer, NET_MSG_MULTI_ANSWER>);
    NetSetGameHandler(NET_MSG_PUMP_ANSWER, OnQueued<NetQueuePumpAnswer, NET_MSG_PUMP_ANSWER>);
    NetSetGameHandler(NET_MSG_MANA_QUERY, OnQueued<NetQueueManaAnswer, NET_MSG_MANA_QUERY>);
    NetSetGameHandler(NET_MSG_INTERRUPT, OnQueued<NetQueueInterrupt, NET_MSG_INTERRUPT>);
    NetSetGameHandler(NET_MSG_CONTINUE, OnQueued<NetQueueContinue, NET_MSG_CONTINUE>);
    NetSetGameHandler(NET_MSG_GATE, OnQueued<NetQueueGate, NET_MSG_GATE>);
    NetSetGameHandler(NET_MSG_DIE_ROLL, OnQueued<NetQueueDieRoll, NET_MSG_DIE_ROLL>);
    NetSetGameHandler(NET_MSG_COMBAT_GATE, OnQueued<NetQueueCombatGate, NET_MSG_COMBAT_GATE>);
    NetSetGameHandler(NET_MSG_BLOCKING_ORDER, OnBlockingOrder);
    // The host's backups arrive as the answers they keep.
    NetSetGameHandler(NET_MSG_ASK_RESEND_TARGETS + 1, OnQueued<NetQueueTargetAnswer, NET_MSG_ASK_RESEND_TARGETS + 1>);
    // This relies on each backup class being numbered one above the class that asks for it, so the
    // message numbers must keep these pairs together.
    NetSetGameHandler(NET_MSG_ASK_RESEND_PUMP + 1, OnQueued<NetQueuePumpAnswer, NET_MSG_ASK_RESEND_PUMP + 1>);
    NetSetGameHandler(NET_MSG_ASK_RESEND_COLOUR + 1, OnQueued<NetQueueColourAnswer, NET_MSG_ASK_RESEND_COLOUR + 1>);
    NetSetGameHandler(NET_MSG_ASK_RESEND_MULTI + 1, OnQueued<NetQueueMultiAnswer, NET_MSG_ASK_RESEND_MULTI + 1>);
    NetSetGameHandler(NET_MSG_ASK_RESEND_TARGETS, OnAskToResend<NET_MSG_ASK_RESEND_TARGETS>);
    NetSetGameHandler(NET_MSG_ASK_RESEND_PUMP, OnAskToResend<NET_MSG_ASK_RESEND_PUMP>);
    NetSetGameHandler(NET_MSG_ASK_RESEND_COLOUR, OnAskToResend<NET_MSG_ASK_RESEND_COLOUR>);
    NetSetGameHandler(NET_MSG_ASK_RESEND_MULTI, OnAskToResend<NET_MSG_ASK_RESEND_MULTI>);
    NetSetGameHandler(NET_MSG_MULLIGAN, OnMulligan);
    NetSetGameHandler(NET_MSG_STOP_PEEPING, OnStopPeeping);
    // These two messages name their participant by a session byte and not by a network id, at byte
    // 4 and at byte 7 of the whole message.
    NetSetNamedPlayer(NET_MSG_BLOCKING_ORDER, NamedBySessionByte<4>);
    NetSetNamedPlayer(NET_MSG_MULLIGAN, NamedBySessionByte<7>);
}

// ---- the queries' view --------------------------------------------------------------------------

namespace {
NetPlayerInfo* Record(const VOR::CPlayer& player) { return NetFindPlayerByKey(uint32_t(player.GetUniqueId())); }
} // namespace

bool CNetQueryNetwork::IsConnected() const { return NetInNetworkGame(); }
bool CNetQueryNetwork::HasTimers() const { return NetTimers().Get(NET_TIMER_SLOT_QUERY) != nullptr; }
int32_t CNetQueryNetwork::PendingActionCount() const { return int32_t(NetActionList().Size()); }
void CNetQueryNetwork::RestartQueryTimer(float now) { NetTimers().Start(NET_TIMER_SLOT_QUERY, now); }
bool CNetQueryNetwork::HasQueryTimerExpired(float now) const
{
    (void)now; // the network game's frame keeps the timers current
    return NetTimers().HasExpired(NET_TIMER_SLOT_QUERY, NetInNetworkGame());
}
void CNetQueryNetwork::PauseTurnTimer() { NetTimers().Pause(NET_TIMER_SLOT_TURN); }
void CNetQueryNetwork::ResumeTurnTimer(float now) { NetTimers().ResumeTurn(now); }
bool CNetQueryNetwork::HasParticipant(const VOR::CPlayer& player) const
{
    const NetPlayerInfo* p = Record(player);
    return p && p->state;
}
int32_t CNetQueryNetwork::ParticipantStage(const VOR::CPlayer& player) const
{
    const NetPlayerInfo* p = Record(player);
    // A player without a participant record reads as stage 0, just like a participant whose stage
    // is 0; HasParticipant tells them apart.
    return p ? p->netState : 0;
}
uint32_t CNetQueryNetwork::ParticipantFlags(const VOR::CPlayer& player) const
{
    const NetPlayerInfo* p = Record(player);
    return p && p->state ? p->state->optionBits : 0;
}
void CNetQueryNetwork::CountRemoteQuery(const VOR::CQueryBase& query, const VOR::CPlayer& player)
{
    // Called with any remote query, but only a cancelled one goes on to the count. A query without
    // a duel is treated as outside the player's own turn.
    if (!query.IsCancelled()) return;
    const VOR::CDuel* duel = query.GetDuel();
    NetCountCancelledQuery(Record(player), duel && duel->GetTurnStructure().IsActiveTeam(player.GetTeam()));
}
// True lets the asker work the answer off. False holds it back with nothing sent, so the question
// has to come through here again.
bool CNetQueryNetwork::PassesQueryGate(const VOR::CQueryBase& query)
{
    const VOR::CPlayer* player = query.GetPlayer();
    const NetPlayerInfo* p = player ? Record(*player) : nullptr;
    // A player without a record, or one played elsewhere, passes at once: its answer is not this
    // peer's to send.
    if (!p || !IsLocalKind(p->kind)) return true;
    // The host's own participant's answer goes to the peers before its asker works it off.
    if (NetRequestLinkTable().host) {
        NetSendHostAnswer(query);
        // The host passes whatever the send returns, since false there can simply mean that the
        // answer has already gone out.
        return true;
    }
    // A client's: when its permission allows, the answer goes to the host as a request and the
    // asker works it off here.
    bool passes = true;
    // A target query has no case here, so it passes without asking for permission.
    switch (query.GetKind()) {
    case VOR::QUERY_MANA: passes = NetMaySendAnswer(p, NET_ANSWER_MANA); break;
    case VOR::QUERY_COLOUR: passes = NetMaySendAnswer(p, NET_ANSWER_COLOUR); break;
    case VOR::QUERY_MESSAGE_BOX: passes = NetMaySendAnswer(p, NET_ANSWER_MULTI); break;
    case VOR::QUERY_PUMP: passes = NetMaySendAnswer(p, NET_ANSWER_PUMP); break;
    default: break;
    }
    if (passes) NetSendOwnAnswer(query);
    return passes;
}
namespace {

std::vector<uint8_t> WithHead(const uint8_t* payload, size_t length)
{
    // The first four bytes stay zero and keep the place of the message head, so payload offset 0
    // lands on message byte 4.
    std::vector<uint8_t> m(4 + length, 0);
    std::memcpy(m.data() + 4, payload, length);
    return m;
}

} // namespace

bool NetSendHostAnswer(const VOR::CQueryBase& query) { return NetRequestLinkTable().host && NetSendOwnAnswer(query); }

bool NetSendOwnAnswer(const VOR::CQueryBase& query)
{
    const NetRequestLink& link = NetRequestLinkTable();
    const VOR::CDuel* duel = query.GetDuel();
    const VOR::CPlayer* player = query.GetPlayer();
    // An answer that a received move has just written must not go out again, or the peers would
    // keep sending it back and forth.
    if (!link.send || !duel || !player || NetApplyingReceivedMove()) return false;
    // The host's answer is the instruction every peer applies; a client's goes to the host as a
    // request (its own duel applies it now), which the host applies and passes on to the others.
    const int to = link.host ? -1 : NET_TO_HOST;
    // Comes before the record of sent answers is touched: marking a query that is still open would
    // suppress its real answer later.
    if (!query.IsAnswered() && !query.IsCancelled()) return false;
    // Stays -1 when the query is no longer pending, so the key then rests on its address alone.
    float asked = -1.0f;
    std::map<std::pair<const VOR::CQueryBase*, float>, bool> still;
    for (const VOR::PendingQuery& pending : duel->GetQueryPool().GetPending()) {
        if (pending.query == &query) asked = pending.time;
        const auto key = std::make_pair(static_cast<const VOR::CQueryBase*>(pending.query), pending.time);
        // Only entries whose query is still pending are carried over, which keeps the record from
        // growing as queries come and go.
        if (g_answersSent.count(key)) still[key] = true;
    }
    g_answersSent = std::move(still);
    const auto key = std::make_pair(&query, asked);
    // The gate may see the same answered query many times, but it is sent once. A pooled query
    // asked at 12 s and again at 40 s has two different keys, so its second answer still goes out.
    if (g_answersSent.count(key)) return false;
    g_answersSent[key] = true;

    const uint32_t playerId = uint32_t(player->GetUniqueId());
    const uint32_t sourceId = query.GetObject() ? uint32_t(query.GetObject()->GetId()) : 0;
    const uint32_t stamp = link.nextStamp ? link.nextStamp() : 0;
    const uint8_t status = query.IsCancelled() ? NET_ANSWER_CANCEL : NET_ANSWER_FINISH;
    switch (query.GetKind()) {
    case VOR::QUERY_COLOUR: {
        const auto& q = static_cast<const VOR::CQueryColour&>(query);
        NetColourAnswer r;
        r.playerId = playerId;
        r.sourceId = sourceId;
        r.stamp = stamp;
        r.status = status;
        // Turns the mask into an index: 0b0100 gives 2. With several bits set the highest wins, as
        // the wire has room for one colour.
        for (uint8_t c = 0; c <= 5; ++c)
            if (q.GetAnswerMask() & (1u << c)) r.colour = c;
        uint8_t p[NET_LEN_COLOUR_ANSWER];
        NetWriteColourAnswer(p, r);
        link.send(NET_MSG_COLOUR_ANSWER, to, WithHead(p, sizeof p));
        return true;
    }
    case VOR::QUERY_MESSAGE_BOX: {
        const auto& q = static_cast<const VOR::CQueryMessageBox&>(query);
        NetMultiAnswer r;
        r.playerId = playerId;
        r.sourceId = sourceId;
        r.stamp = stamp;
        r.status = status;
        if (q.GetChoiceCount() == 0) {
            // A box without choices answers with an amount (the X of a spell, a number).
            const std::vector<int32_t>& answers = q.GetAnswers();
            r.form = NET_MULTI_AMOUNT;
            // No answer counts as 0, and a negative one is raised to 0 before it becomes unsigned;
            // -1 would otherwise go out as 4294967295.
            r.value = uint32_t(std::max(answers.empty() ? 0 : answers.front(), 0));
        } else {
            // Answers 3 and 1 give the mask 0b1010 and then the list 1, 3: going through the mask
            // sorts the choices and folds repeats into one.
            uint32_t mask = 0;
            for (int32_t a : q.GetAnswers()) {
                if (a < 0 || a >= VOR::CQueryMessageBox::MAX_CHOICES) return false; // no such choice
                mask |= 1u << a;
            }
            for (int32_t i = 0; i < VOR::CQueryMessageBox::MAX_CHOICES; ++i)
                if (((mask >> i) & 1u) && r.count < NET_MAX_CHOICES) r.choices[r.count++] = uint8_t(i);
            if (uint32_t(std::popcount(mask)) > r.count) {
                // More chosen than the index list holds: the mask names them all.
                r.form = NET_MULTI_MASK;
                r.value = mask;
                r.count = 0;
                r.choices = {};
            }
        }
        uint8_t p[NET_LEN_MULTI_ANSWER];
        NetWriteMultiAnswer(p, r);
        link.send(NET_MSG_MULTI_ANSWER, to, WithHead(p, sizeof p));
        return true;
    }
    case VOR::QUERY_PUMP: {
        const auto& q = static_cast<const VOR::CQueryPump&>(query);
        NetPumpAnswer r;
        r.playerId = playerId;
        r.objectId = sourceId;
        // The amount has one byte on the wire, so 300 goes out as 255. A query without a record
        // sends 0.
        r.amount = uint8_t(std::clamp(q.GetRecord() ? q.GetRecord()->answer : 0, 0, 255));
        r.stamp = stamp;
        r.status = status;
        uint8_t p[NET_LEN_PUMP_ANSWER];
        NetWritePumpAnswer(p, r);
        link.send(NET_MSG_PUMP_ANSWER, to, WithHead(p, sizeof p));
        return true;
    }
    case VOR::QUERY_MANA: {
        const auto& q = static_cast<const VOR::CQueryMana&>(query);
        NetManaAnswer r;
        r.playerId = playerId;
        r.sourceId = sourceId;
        r.value = q.IsPaid() ? 1 : 0;
        r.stamp = stamp;
        r.status = status;
        uint8_t p[NET_LEN_MANA_ANSWER];
        NetWriteManaAnswer(p, r);
        link.send(NET_MSG_MANA_QUERY, to, WithHead(p, sizeof p));
        return true;
    }
    case VOR::QUERY_TARGET: {
        // The chosen targets as the peers' copies of the question take them (an empty answer
        // submits the question as it stands); a cancelled choice has no wire form.
        if (query.IsCancelled()) return false;
        const auto& q = static_cast<const VOR::CQueryTarget&>(query);
        NetTargetAnswerSet set;
        set.head.playerId = playerId;
        set.head.sourceId = sourceId;
        set.head.stamp = stamp;
        // An answered choice is committed into its asker's chest, in order.
        std::vector<VOR::TargetItem> chosen = q.GetChoices();
        // The chest is read only when the query itself no longer lists its choices, so no target
        // is taken twice.
        if (const VOR::CDataChest* chest = q.GetAnswerChest(); chosen.empty() && chest) {
            for (int32_t key = 0; key < chest->Count(); ++key) {
                VOR::TargetItem item{chest->GetCardPtr(key), nullptr};
                // The entry's player is looked up only when it holds no object. Entries with
                // neither are left out, and the rest keep the chest's order.
                if (!item.object) item.player = chest->GetPlayerPtr(key);
                if (!item.IsEmpty()) chosen.push_back(item);
            }
        }
        set.head.answerKind = chosen.empty() ? NET_ANSWER_SUBMIT : NET_ANSWER_TARGETS;
        for (const VOR::TargetItem& item : chosen) {
            NetTargetRecord t;
            if (item.player) {
                t.kind = NET_TARGET_PLAYER;
                // For a player the target and its controller are the same id. An object leaves
                // kind at its default, and AnswerTargets treats whatever is not NET_TARGET_PLAYER
                // as an object.
                t.targetId = uint32_t(item.player->GetUniqueId());
                t.controllerId = t.targetId;
            } else if (item.object) {
                t.targetId = uint32_t(item.object->GetId());
                const VOR::CPlayer* controller = item.object->GetController();
                t.controllerId = controller ? uint32_t(controller->GetUniqueId()) : 0;
                t.zone = uint8_t(item.object->GetZone());
            } else {
                continue;
            }
            set.targets.push_back(t);
        }
        // The pieces must leave in this order, because the receiver checks each one's running
        // count against what it already holds.
        for (const std::vector<uint8_t>& piece : NetBuildTargetAnswer(set))
            link.send(NET_MSG_TARGET_ANSWER, to, WithHead(piece.data(), piece.size()));
        return true;
    }
    default: return false;
    }
}

CNetQueryNetwork& NetQueryNetwork()
{
    static CNetQueryNetwork network;
    return network;
}

// ---- the rules' side ----------------------------------------------------------------------------

bool CNetDuelMoves::HasOpenQuery(int32_t kind, uint32_t playerId, uint32_t sourceId) const
{
    const VOR::QueryKind k = RulesKind(kind);
    // The kind is tested before the search, so a number that is no answer kind never reaches the
    // pool.
    return k != VOR::QUERY_KIND_COUNT && OpenQuery(m_duel, k, playerId, sourceId);
}

bool CNetDuelMoves::AnswerTargets(const NetTargetAnswerSet& answer)
{
    auto* q = static_cast<VOR::CQueryTarget*>(OpenQuery(m_duel, VOR::QUERY_TARGET, answer.head.playerId, answer.head.sourceId));
    // The query may have closed between the wait and this call. The move then fails and nothing
    // else is touched.
    if (!q) return false;
    std::vector<VOR::TargetItem> items;
    for (const NetTargetRecord& t : answer.targets) {
        VOR::TargetItem item;
        if (t.kind == NET_TARGET_PLAYER) item.player = m_duel.FindPlayerByUniqueId(int32_t(t.targetId));
        else item.object = m_duel.FindObjectByKey(int32_t(t.targetId));
        // All ids are resolved before the query is touched, so one unknown target refuses the
        // answer as a whole and leaves no part of it applied.
        if (item.IsEmpty()) return false; // an id that does not resolve
        items.push_back(item);
    }
    // Submitting needs both the kind and an empty list. An empty list of the other kind goes to
    // AnswerChoices, which then decides on no targets at all.
    if (answer.head.answerKind == NET_ANSWER_SUBMIT && items.empty()) return q->CanSubmit() && q->Finish();
    return q->AnswerChoices(items);
}

bool CNetDuelMoves::AnswerColour(const NetColourAnswer& answer)
{
    auto* q = static_cast<VOR::CQueryColour*>(OpenQuery(m_duel, VOR::QUERY_COLOUR, answer.playerId, answer.sourceId));
    // The answer is given inside the callback, so a start or a cancel never writes the colour the
    // message carries.
    return q && ByStatus(*q, answer.status, [&] { return q->AnswerColour(answer.colour); });
}

bool CNetDuelMoves::AnswerMulti(const NetMultiAnswer& answer)
{
    auto* q = static_cast<VOR::CQueryMessageBox*>(OpenQuery(m_duel, VOR::QUERY_MESSAGE_BOX, answer.playerId, answer.sourceId));
    if (!q) return false;
    return ByStatus(*q, answer.status, [&] {
        if (answer.form == NET_MULTI_AMOUNT) return q->AnswerAmount(int32_t(answer.value));
        if (answer.form == NET_MULTI_MASK) return q->AnswerMask(answer.value);
        // The index list becomes the same mask that the mask form carries: choices 0 and 2 give
        // 0b101, which is 5.
        uint32_t mask = 0;
        for (int i = 0; i < answer.count; ++i) {
            const uint8_t c = answer.choices[size_t(i)];
            // Refused before the shift, so no bit is set for a choice the box cannot have, and the
            // query stays unanswered.
            if (c >= VOR::CQueryMessageBox::MAX_CHOICES) return false;
            mask |= 1u << c;
        }
        return q->AnswerMask(mask);
    });
}

bool CNetDuelMoves::AnswerPump(const NetPumpAnswer& answer)
{
    auto* q = static_cast<VOR::CQueryPump*>(OpenQuery(m_duel, VOR::QUERY_PUMP, answer.playerId, answer.objectId));
    return q && ByStatus(*q, answer.status, [&] { return q->AnswerNumber(answer.amount); });
}

bool CNetDuelMoves::AnswerMana(const NetManaAnswer& answer)
{
    auto* q = static_cast<VOR::CQueryMana*>(OpenQuery(m_duel, VOR::QUERY_MANA, answer.playerId, answer.sourceId));
    return q && ByStatus(*q, answer.status, [&] { return q->AnswerPaid(answer.value != 0); });
}

bool CNetDuelMoves::Interrupt(const NetInterruptRecord& interrupt)
{
    VOR::CPlayer* player = m_duel.FindPlayerByUniqueId(int32_t(interrupt.playerId));
    // Reaching the undo position is not enough: the record must also name the step the duel stands
    // in now.
    if (!player || int32_t(interrupt.step) != Step()) return false;
    VOR::CTurnStructure& turn = m_duel.GetTurnStructure();
    if (interrupt.start) {
        player->Interrupt(false);
        // Success is read from the result, whether the player now holds the interrupt, because the
        // call before it reports nothing here.
        return turn.GetInterruptHolder() == player;
    }
    // Only the holder can give an interrupt back; a cancel from anyone else is refused and leaves
    // the holder in place.
    if (turn.GetInterruptHolder() != player) return false;
    player->Interrupt(true);
    return true;
}

bool CNetDuelMoves::RollDie(const NetDieRollRecord& roll)
{
    VOR::CPlayer* player = m_duel.FindPlayerByUniqueId(int32_t(roll.playerId));
    // A negative result means that the roll did not take place, and the move is reported as
    // failed.
    return player && player->RollPlanarDie(true) >= 0;
}

bool CNetDuelMoves::Continue(const NetContinueRecord& c)
{
    VOR::CPlayer* player = m_duel.FindPlayerByUniqueId(int32_t(c.playerId));
    if (!player) return false;
    // A Continue is the pass of one point of the turn: at another it would pass what the player
    // never passed.
    const VOR::CTurnStructure& at = m_duel.GetTurnStructure();
    // The duel's numbers are cut to 16 bits before the comparison, so a turn number beyond 65535
    // still matches the value the sender wrote.
    if (c.turn != uint16_t(at.GetTurnNumber()) || c.step != uint16_t(at.GetStep())) return false;
    const int32_t state = m_duel.GetCombat().GetState();
    // Both the combat and this player must be declaring. A player who is not, or has finished,
    // falls through to the tests below instead of ending a declaration twice.
    if (state == VOR::COMBAT_STATE_DECLARING_ATTACKERS && player->GetDeclarationMode() == state) {
        player->FinishDeclaringAttackers(true);
        return true;
    }
    if (state == VOR::COMBAT_STATE_DECLARING_BLOCKERS && player->GetDeclarationMode() == state) {
        player->FinishDeclaringBlockers(true);
        return true;
    }
    VOR::CTurnStructure& turn = m_duel.GetTurnStructure();
    if (turn.IsMainPhaseOpen()) {
        // The named player passes, whatever its kind here (a peer's seat is a remote one, which
        // the team's pass leaves alone).
        player->SetPassed(true);
        player->SetStickyPass(true);
        return true;
    }
    // Any other point of the turn goes by on the turn's own windows: nothing to apply.
    return true;
}

bool CNetDuelMoves::OrderBlockers(uint32_t attackerId, const std::vector<uint8_t>& values)
{
    VOR::CObject* attacker = m_duel.FindObjectByKey(int32_t(attackerId));
    if (!attacker || attacker->GetZone() != VOR::ZONE_BATTLEFIELD) return false;
    std::vector<VOR::CObject::CombatPairing>& order = attacker->GetCombatOrderForCombat();
    // The order must cover exactly the blockers now paired with the attacker. If the pairing has
    // changed since it was sent, it is refused.
    if (values.size() != order.size()) return false;
    // values[i] is the place of the i-th blocker: a permutation of 0..n-1.
    std::vector<VOR::CObject::CombatPairing> ordered(order.size());
    std::vector<bool> used(order.size(), false);
    for (size_t i = 0; i < values.size(); ++i) {
        const size_t place = values[i];
        // A place out of range or used twice refuses the order. The result is built aside, so the
        // attacker's present order survives a refusal halfway.
        if (place >= order.size() || used[place]) return false;
        used[place] = true;
        // With blockers A, B, C and values 2, 0, 1 the result is B, C, A. Applying the same values
        // again would give C, A, B, so an order must reach each peer once.
        ordered[place] = order[i];
    }
    // order refers to the attacker's own list, so this assignment is what changes the duel.
    order = std::move(ordered);
    return true;
}

} // namespace NET
