// Received plays and ability activations of a network duel, queued into the action list and
// applied through the duel's moves at the undo position they were issued for.
//
// What a caller must know:
// - The host takes a client's request, applies it and sends it again to every peer with a fresh
//   stamp: that copy is the instruction every peer applies. A request the duel has already passed
//   (a past undo position) or the rules refuse gets the FAILED instruction back at its sender
//   (ABILITY FAILED for an ability), so the sender's permission returns.
// - A client applies what the host sends; one it cannot apply has lost step with the host: it is
//   counted as failed and the counts ask for a resynchronisation.
// - The queue handlers refuse a payload their reader refuses (length, fields); nothing is queued.
// - Handlers never run the rules: the list's run does, through INetDuelMoves. Main thread only.
#pragma once

#include "game/network/NetActionList.h"
#include "game/network/NetActions.h"
#include "game/network/NetQueryActions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct qvDDMessageInfo;

namespace VOR {
class CDuel;
}

namespace NET {

// A target answer put together from its messages (ten targets each): the last message's fields
// and every target in order.
struct NetTargetAnswerSet {
    NetTargetAnswer head;
    std::vector<NetTargetRecord> targets;
};

// The duel as the requests need it: what the list reads, and the two moves.
class INetDuelMoves : public INetActionDuel {
public:
    // False when the rules refuse the move (the object or player is unknown, the timing is wrong).
    virtual bool Play(const NetPlayRecord& play) = 0;
    virtual bool Activate(const NetAbilityRecord& ability) = 0;
    // An attack, block or withdrawal; the duel's step is the one it was declared in.
    virtual bool Declare(const NetAttackBlockRecord& declaration) = 0;

    // Whether the named player has an unanswered query of the action kind (26 targets, 27 colour,
    // 29 multiple choice, 30 pump, 35 mana), from that source object when sourceId is not 0.
    virtual bool HasOpenQuery(int32_t /*kind*/, uint32_t /*playerId*/, uint32_t /*sourceId*/) const { return false; }
    // The answers, written into the open query; false when it refuses them or none is open.
    virtual bool AnswerTargets(const NetTargetAnswerSet&) { return false; }
    virtual bool AnswerColour(const NetColourAnswer&) { return false; }
    virtual bool AnswerMulti(const NetMultiAnswer&) { return false; }
    virtual bool AnswerPump(const NetPumpAnswer&) { return false; }
    virtual bool AnswerMana(const NetManaAnswer&) { return false; }
    // A player's interrupt begins (start) or is given back; the planar die rolled for a player.
    virtual bool Interrupt(const NetInterruptRecord&) { return false; }
    virtual bool RollDie(const NetDieRollRecord&) { return false; }
    // A player's part of the step is over: a declaration finished, or a pass in the main phase.
    virtual bool Continue(const NetContinueRecord&) { return false; }
    // The order in which an attacker deals its damage to its blockers: values[i] is the place of
    // the attacker's i-th blocker.
    virtual bool OrderBlockers(uint32_t /*attackerId*/, const std::vector<uint8_t>& /*values*/) { return false; }
};

// The moves on a real duel: the undo position is the history's record count, the turn its turn
// number and the step the turn's step. A play names the object by id and must find it in the zone
// the record names; an ability is the object's ability of the record's identifier.
class CNetDuelMoves final : public INetDuelMoves {
public:
    explicit CNetDuelMoves(VOR::CDuel& duel) : m_duel(duel) {}
    int32_t UndoPosition() const override;
    int32_t Turn() const override;
    int32_t Step() const override;
    bool Play(const NetPlayRecord& play) override;
    bool Activate(const NetAbilityRecord& ability) override;
    bool Declare(const NetAttackBlockRecord& declaration) override;
    bool HasOpenQuery(int32_t kind, uint32_t playerId, uint32_t sourceId) const override;
    bool AnswerTargets(const NetTargetAnswerSet& answer) override;
    bool AnswerColour(const NetColourAnswer& answer) override;
    bool AnswerMulti(const NetMultiAnswer& answer) override;
    bool AnswerPump(const NetPumpAnswer& answer) override;
    bool AnswerMana(const NetManaAnswer& answer) override;
    bool Interrupt(const NetInterruptRecord& interrupt) override;
    bool RollDie(const NetDieRollRecord& roll) override;
    bool Continue(const NetContinueRecord& c) override;
    bool OrderBlockers(uint32_t attackerId, const std::vector<uint8_t>& values) override;

private:
    VOR::CDuel& m_duel;
};

// Where the requests send their instructions and failures, and who this machine is.
constexpr int NET_TO_HOST = -2; // a send's member: the session's host
struct NetRequestLink {
    bool host = false;
    int localMember = -1;
    // A whole game message (its head left zero for the layer to write) to one member, to every
    // peer when -1, to the host when NET_TO_HOST.
    std::function<void(int classIndex, int toMember, const std::vector<uint8_t>& message)> send;
    std::function<uint32_t()> nextStamp; // this machine's stamp counter
    // A whole game message to every remote member but one.
    std::function<void(int classIndex, int exceptMember, const std::vector<uint8_t>& message)> sendAllBut;
    // An undo block (data block type 0) to one member; false when it could not go.
    std::function<bool(int toMember, const std::vector<uint8_t>& block)> sendBlock;
};
NetRequestLink& NetRequestLinkTable();

struct NetRequestCounts {
    uint32_t applied = 0;
    uint32_t resent = 0;       // the host's instructions made from client requests
    uint32_t failed = 0;       // FAILED or ABILITY FAILED sent, or a client's instruction not applied
    bool resyncWanted = false; // a client could not apply the host's instruction
};
const NetRequestCounts& NetGetRequestCounts();
void NetResetRequestCounts();
// How long a client's requests (plays, abilities, declarations, interrupts, Continues) took until
// the host's instruction for them applied on this client: a request's time is noted as it leaves,
// and taken when an instruction of its class for the same participant applies. For measurements;
// at most 64 requests are watched at a time.
struct NetRequestLatency {
    static constexpr size_t MAX_SAMPLES = 4096;
    uint32_t count = 0;
    double totalMs = 0, maxMs = 0;
    std::vector<float> samplesMs;
};
void NetNoteRequestSent(int instructionClass, uint32_t playerId);
const NetRequestLatency& NetGetRequestLatency();
void NetResetRequestLatency();
// Reads and clears the lost-step mark (the resynchronisation takes it).
bool NetTakeRequestResyncWanted();

// How one received move waits, applies and is answered. The host applies a client's request and
// sends it to every peer again under its own stamp (the instruction); one the duel has passed, or
// the rules refuse, gets the failure message back at its requester (when the kind has one). A
// client applies the host's instructions; one it cannot apply asks for a resynchronisation.
struct NetMoveRules {
    int32_t kind = 0;
    int instructionClass = -1; // the class the host re-sends under (-1: not re-sent)
    int failClass = -1;        // the failure's class to the requester (-1: none)
    std::vector<uint8_t> failMessage;
    size_t pieceSize = 0; // a move of several messages of this size each (0: one message)
    int backupAsk = -1;   // an answer: the host keeps its instruction for this resend request class
    // The requester's own duel applied the move already (a client's answer): the host's
    // instruction goes to every peer but the requester.
    bool requesterApplied = false;
    NetActionWait wait;
    // Whether the move may be tried now; whether the duel still stands where the move was made
    // for (false: it has passed it, and the move fails).
    std::function<bool(const INetActionDuel&)> reached, inPlace;
    std::function<bool(INetDuelMoves&)> apply;
};
// Plays, abilities, interrupts and die rolls apply exactly at their undo position; Continues and
// gates at their turn and step (a later one has passed them).
void NetWaitForUndoPosition(NetMoveRules& rules, uint32_t position);
void NetWaitForTurnAndStep(NetMoveRules& rules, int32_t turn, int32_t step);
// Queues a move under its record's stamp; false when the list refuses it (full).
bool NetQueueMove(CNetActionList& list, NetMoveRules rules, const uint8_t* payload, size_t length, uint32_t stamp,
                  int senderMember, uint32_t nowMs);

// The queue handlers: the received payload (from byte 4) of a sending member; false when refused.
// A declaration waits for the step it names (bounded by the list's age limit); on the host a
// client's request goes out again as the attack-or-block instruction, one the rules refuse is
// dropped and counted (declarations have no FAILED).
bool NetQueueDeclaration(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs);
bool NetQueuePlay(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs);
bool NetQueueAbility(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs);

// The play and ability handlers over the session's messages (the received actions join
// NetActionList()), and, where the table has none, the link over the session: instructions to
// every peer, failures to their requester, stamps from NetRequestCounter.
void NetInstallRequestHandlers();

// One frame's run of NetActionList() on the duel, as the session sees this machine (host or
// client, its member id); the number of actions that ran. A client's dropped action asks for a
// resynchronisation through the list's counts.
uint32_t NetRunActionList(VOR::CDuel& duel, uint32_t nowMs);
// The playing mode's per-frame duel work beside the list's run: the resynchronisation's service
// (a client that lost step asks the host), this machine's undo position to the peers when it
// moved or once a second, the host's drift watch, a client's requests for answers it lacks, and
// the READY FOR RESOLUTION notice at each ready point (NetWatchReadyForResolution).
void NetPlayingStep(VOR::CDuel& duel, uint32_t nowMs);

// ---- the host's own moves -----------------------------------------------------------------------

// True while the list applies a received move (the rules' notes of it are not this machine's own).
bool NetApplyingReceivedMove();
// The host's own play or activation, as the rules tell it before it changes anything: the
// instruction goes to every peer under the host's stamp, for the undo position it starts at. A
// client sends nothing here (its participants' moves go as requests); false when nothing was sent.
bool NetSendHostPlay(uint32_t playerId, uint32_t objectId, int32_t undoPosition, int32_t zone, const uint32_t* castingId);
// The host's own declaration (kinds as NetAttackBlockRecord's) for the step it was made in.
bool NetSendHostDeclaration(uint32_t objectId, uint32_t playerId, uint8_t kind, uint32_t target, int32_t step);
bool NetSendHostActivation(uint32_t playerId, uint32_t objectId, int32_t zone, uint32_t abilityId, int32_t undoPosition,
                           int32_t count);
// The host leaves a point of the turn (the top of its stack resolves, or the step ends): the gate
// key (turn, step, the undo position's low 16 bits) goes to every peer, which leaves the same
// point once its duel stands there. False on a client or while a received move is applied.
bool NetSendHostGate(int32_t turn, int32_t step, int32_t undoPosition);
// The host's own participant rolls the planar die at the record's undo position: the die-roll
// instruction goes to every peer under the host's stamp (the shared random state gives every
// peer the same face). False on a client or while a received move is applied.
bool NetSendHostDieRoll(NetDieRollRecord record);
// The gate key's counter for an undo position.
inline uint16_t NetGateCounter(int32_t undoPosition) { return uint16_t(uint32_t(undoPosition) & 0xFFFFu); }

// ---- a client's side ------------------------------------------------------------------------------

struct NetPlayerInfo;

// A client's request for its participant: the kind's permission byte is cleared first and comes
// back with the host's instruction (when it applies here) or its FAILED; the request goes to
// the host under this machine's stamp. False, and nothing sent, while the byte is clear or for
// a participant without a record. The host applies its own moves directly and sends nothing here.
bool NetSendPlayRequest(NetPlayerInfo& player, NetPlayRecord record);
bool NetSendAbilityRequest(NetPlayerInfo& player, NetAbilityRecord record);
bool NetSendInterruptRequest(NetPlayerInfo& player, NetInterruptRecord record);
// A client's attack, block or withdrawal for its participant, to the host under this machine's
// stamp; the host's attack-or-block instruction makes it here. Declarations have no FAILED, so
// no permission byte is held for them. False for a participant this machine does not play.
bool NetSendDeclarationRequest(NetPlayerInfo& player, NetAttackBlockRecord record);
// A client's planar die roll for its participant, to the host (the die roll has no FAILED, so no
// permission byte is held). False for a participant this machine does not play.
bool NetSendDieRollRequest(NetPlayerInfo& player, NetDieRollRecord record);

// The host's failure instructions (whole messages, the head included; classes 32-36, 38-40): the
// named participant of this machine may try again. False for a message its reader refuses or a
// participant this machine does not play.
bool NetTakeFailure(int classIndex, const uint8_t* message, size_t length);

// ---- the combat-finished notice ----------------------------------------------------------------

constexpr float NET_COMBAT_REPEAT_SECONDS = 5.0f;
// This machine's participant has finished the combat damage step of the kind (1 first strike, 2
// normal): the combat gate goes to the peers (once; the host also marks the participant
// finished). Times are engine-clock seconds. False when nothing was sent.
bool NetSendCombatFinished(NetPlayerInfo& player, int32_t kind, float now);
// Once a frame: a notice whose step is still not finished everywhere goes again with the same
// sequence number after NET_COMBAT_REPEAT_SECONDS; the number of notices sent.
int NetRepeatCombatFinished(float now);

// ---- READY FOR RESOLUTION ----------------------------------------------------------------------

// The notice goes to every member; each member the layer could not deliver it to gets it again,
// for at most NET_READY_ROUNDS rounds in all, after which the member is marked to be dropped.
// Delivered, it marks every participant of this machine ready for resolution; received, every
// participant of the sending member. A notice that comes while this machine's duel is not ready
// is counted; while the duel stands at a point not ready yet it is also kept, and its sender's
// participants are marked once the duel is ready there (the notice names no point, so one that
// comes between points, or is kept at a point the duel leaves unready, marks nothing). The
// playing step's watch (NetWatchReadyForResolution) sends it.
constexpr int NET_READY_ROUNDS = 3;
class CNetReadyForResolution {
public:
    void Send(const std::vector<int>& members);
    // The layer's failure for a member; true when sent again.
    bool Failed(int member);
    const std::vector<int>& ToDrop() const { return m_drop; }
    void Clear();
    // Whether this machine's duel stands ready for resolution; none: the watch's last reading
    // (taken as ready before the watch has run).
    std::function<bool()> readyHere;
    bool ReadyHere() const { return readyHere ? readyHere() : (!m_watching || m_readyNow); }
    // A notice received while this machine's duel was not ready: kept for the point it stands at.
    void KeepEarly(int member);
    // The watch's reading of this frame. A new point clears every participant's flag; the first
    // ready frame of a point marks the senders kept there. True when the notice is to go now.
    bool Watch(bool ready, uint64_t point);
    // Whether a delivery marks this machine's participants: the notice of the point the duel
    // stands at has gone (always before the watch has run).
    bool TakesDelivery() const { return !m_watching || m_pointSent; }
    uint32_t disagreements = 0; // notices that came while this machine's duel was not ready
    uint32_t points = 0;        // ready points this machine sent the notice for
    uint32_t agreed = 0;        // points every participant was ready at before the duel left them

private:
    std::vector<std::pair<int, int>> m_rounds; // member, rounds sent
    std::vector<int> m_drop;
    std::vector<int> m_early; // members whose notice came before this machine's duel was ready
    bool m_watching = false, m_readyNow = false, m_pointSent = false, m_pointAgreed = false;
    uint64_t m_point = 0;
};
CNetReadyForResolution& NetReadyForResolution();
// The notice to the member of every remote participant (once a member); the number of members.
int NetSendReadyForResolution();
// The handler and the delivery callback (installed by NetInstallRequestHandlers), for tests.
int NetOnReadyForResolution(const qvDDMessageInfo& info);
int NetOnReadyForResolutionDelivered(const qvDDMessageInfo& info);
// Whether every participant of the network game is marked ready for resolution.
bool NetAllReadyForResolution();
// Once a frame in the playing mode: this machine's main duel stands ready for resolution when
// the top entry of its stack has had its whole response window here, with no question open and
// nothing resolving. The notice goes to the peers once for each such point (the entry, its turn
// and step); true when it went on this frame.
bool NetWatchReadyForResolution(const VOR::CDuel& duel);

} // namespace NET
