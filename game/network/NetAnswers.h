// Query answers and passes of a network duel, queued into the action list: target, colour,
// multiple-choice, pump and mana answers wait for the named player's open query of their kind;
// interrupts and planar-die rolls apply at their undo position; a Continue and the host's gate at
// their turn and step; a combat gate in the combat damage step. Mulligan decisions and blocking
// orders are put together from their messages and kept for the rules to read.
//
// What a caller must know:
// - As with plays, the host applies a client's answer or pass and sends it to every peer again
//   under its own stamp; a client applies what the host sends, and one it cannot apply asks for a
//   resynchronisation. An answer the rules refuse gets its kind's failure message on the host
//   (target, colour, pump, multiple choice); the rest are dropped and counted.
// - A target answer of more than ten targets travels in ceil(n / 10) messages; its pieces are
//   gathered by sender, player, source and sequence until the one without more-follows arrives.
//   A piece out of order, more than NET_TARGET_MAX_PIECES pieces or a gathering older than the
//   list's age limit is dropped and counted.
// - A blocking order goes in ceil(n / 10) messages that each carry up to 20 values from the
//   running index: 12 blockers make a full message and an empty one carrying the last flag.
// - The gate key comes from the host only (its row in the catalogue); a client keeps the latest.
// - Handlers never run the rules: the list's run does, through INetDuelMoves. Main thread only.
#pragma once

#include "game/network/NetActionList.h"
#include "game/network/NetQueryActions.h"
#include "game/network/NetRequests.h"
#include "game/network/NetTimers.h"
#include "rules/duel/Query.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

namespace NET {

constexpr int NET_TARGET_MAX_PIECES = 8; // 80 targets

// ---- building what a machine sends --------------------------------------------------------------

// The payloads (from byte 4) of a target answer: ten targets a message, each but the last with
// more-follows set, sentSoFar counting the targets up to and including the message.
std::vector<std::vector<uint8_t>> NetBuildTargetAnswer(const NetTargetAnswerSet& answer);
// The whole messages of a blocking order (values[i] the place of the attacker's i-th blocker).
std::vector<std::vector<uint8_t>> NetBuildBlockingOrder(uint8_t sessionPlayer, uint32_t attackerId,
                                                        const std::vector<uint8_t>& values);

// ---- gathering what arrives ---------------------------------------------------------------------

struct NetAnswerCounts {
    uint32_t piecesDropped = 0; // target pieces out of order, too many, or stale
    uint32_t ordersDropped = 0; // blocking orders that broke their total
};
const NetAnswerCounts& NetGetAnswerCounts();
void NetResetAnswers(); // the gatherings, the kept orders and decisions, the gate key, the counts

// A target answer's piece; true when taken. `complete` receives the whole answer once the last
// piece arrived (its `targets` then hold every piece's in order).
bool NetGatherTargetPiece(const NetTargetAnswer& piece, int senderMember, uint32_t nowMs, bool& complete,
                          NetTargetAnswerSet& whole);
// A blocking order's message; true when taken, `complete` once every value arrived.
bool NetGatherBlockingOrder(const NetBlockingOrder& message, int senderMember, bool& complete,
                            std::vector<uint8_t>& values);

// ---- the queue handlers: the received payload (from byte 4) of a sending member ---------------
bool NetQueueTargetAnswer(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs);
bool NetQueueColourAnswer(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs);
bool NetQueueMultiAnswer(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs);
bool NetQueuePumpAnswer(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs);
bool NetQueueManaAnswer(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs);
bool NetQueueInterrupt(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs);
bool NetQueueContinue(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs);
bool NetQueueGate(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs);
bool NetQueueDieRoll(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs);
bool NetQueueCombatGate(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs);
// Whole messages (the head included).
bool NetQueueBlockingOrder(CNetActionList& list, const uint8_t* message, size_t length, int senderMember, uint32_t nowMs);
// A mulligan decision goes to the opening hands' step (NetMulligans); false when refused.
bool NetTakeMulligan(const uint8_t* message, size_t length, int senderMember, uint32_t nowMs = 0);

// Stop peeping: a whole message of 5 bytes, the player index at byte 4, to every member. A
// received one hands that player (0-3; -1, no player, for an index above 3) to where the shell
// set (its in-game menu); false for a message of another length, which changes nothing.
constexpr size_t NET_LEN_STOP_PEEPING = 5;
bool NetSendStopPeeping(int32_t playerIndex);
bool NetTakeStopPeeping(const uint8_t* message, size_t length);
std::function<void(int32_t playerIndex)>& NetStopPeepingTarget();

// The latest gate key the host sent (turn, step and resolution counter; -1 before any).
const NetGateKey& NetReceivedGateKey();

// A participant's latest mulligan decision as it arrived (by duel player index); false when none
// has.
struct NetMulliganDecision {
    bool decided = false, mulligan = false;
    uint32_t seed = 0; // the host's form carries the duel's seed
};
bool NetGetMulliganDecision(uint8_t playerIndex, NetMulliganDecision& out);

// A client that lacks an answer the host sent asks for it again (resend request class 42 targets,
// 44 pump, 46 colour, 48 multiple choice); the host answers from its backup, at most
// NET_ANSWER_MAX_RESENDS times an answer.
void NetAskToResend(int askClass);
// A client, once a frame: a remote participant's query (target, pump, colour or multiple choice)
// still unanswered NET_ANSWER_ASK_SECONDS of game-clock time after it was asked makes this client
// ask the host for the answer again, once every NET_ANSWER_ASK_SECONDS and at most
// NET_ANSWER_MAX_RESENDS times a query. The number of requests sent.
constexpr float NET_ANSWER_ASK_SECONDS = 5.0f;
int NetAskForMissingAnswers(VOR::CDuel& duel, float now);

// A human participant's query was cancelled outside its own turn: counted, and on the fourth the
// in-game hint NET_HINT_CANCELLED_QUERY is shown for its team (through the hook). True when the
// hint is due.
constexpr int32_t NET_HINT_CANCELLED_QUERY = 36;
constexpr int32_t NET_CANCELS_BEFORE_HINT = 4;
bool NetCountCancelledQuery(NetPlayerInfo* player, bool ownTurn);
struct NetAnswerHooks {
    std::function<void(int32_t hint, int32_t teamIndex)> showHint;
};
NetAnswerHooks& NetGetAnswerHooks();

// The queries' view of the network (VOR::IQueryNetwork), installed in a network duel's query pool:
// connected at run level 3, the query timer (slot 3) and the turn timer (5) of NetTimers, the
// received actions' count, the participant records (stage: its network state; flags: its option
// bits). On the host a query of this machine's participant passes its gate at once, its answer
// sent to the peers first (NetSendHostAnswer); on a client it passes when the permission of its
// kind allows an answer now. A remote participant's query waits for the answer the list writes
// into it. A cancelled query of a participant outside its own turn is counted for the hint.
class CNetQueryNetwork final : public VOR::IQueryNetwork {
public:
    bool IsConnected() const override;
    bool HasTimers() const override;
    int32_t PendingActionCount() const override;
    void RestartQueryTimer(float now) override;
    bool HasQueryTimerExpired(float now) const override;
    void PauseTurnTimer() override;
    void ResumeTurnTimer(float now) override;
    bool HasParticipant(const VOR::CPlayer& player) const override;
    int32_t ParticipantStage(const VOR::CPlayer& player) const override;
    uint32_t ParticipantFlags(const VOR::CPlayer& player) const override;
    void CountRemoteQuery(const VOR::CQueryBase& query, const VOR::CPlayer& player) override;
    bool PassesQueryGate(const VOR::CQueryBase& query) override;
};
CNetQueryNetwork& NetQueryNetwork();
// The host's own participant's answer (or cancel) of a colour, multiple-choice, pump or mana
// query, or its chosen targets (in pieces of ten), goes to every peer once, under the host's
// stamp, when the query's gate is asked; false when nothing was sent (a client, a cancelled
// target choice, one sent already, one the list applied).
bool NetSendHostAnswer(const VOR::CQueryBase& query);
// The same for this machine's participant on either side: the host's goes to every peer, a
// client's to the host as a request (the client's duel works it off at once; the host applies it
// to its open copy of the question and passes it on to the other peers, or refuses it with the
// kind's FAILED, after which the client has gone its own way and asks for a resynchronisation).
bool NetSendOwnAnswer(const VOR::CQueryBase& query);

// The handlers of the answer and pass classes over the session's messages.
void NetInstallAnswerHandlers();

} // namespace NET
