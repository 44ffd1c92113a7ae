// Plays and ability activations: queued, applied at their undo position, re-sent by the host.
#include "game/network/NetRequests.h"

#include "engine/net/DataDist.h"
#include "game/network/NetAnswers.h"
#include "game/network/NetDepartures.h"
#include "game/network/NetGame.h"
#include "game/network/NetGates.h"
#include "game/network/NetMessages.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetQueryActions.h"
#include "game/network/NetResync.h"
#include "game/network/NetTimers.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>

namespace NET {

namespace {

// Shared by the move actions and by the failure handler. Beside the counters it holds
// resyncWanted, a latch that is set when a client cannot apply one of its moves or when the host
// refuses one of its answers. NetTakeRequestResyncWanted reads and clears it, and
// NetResetRequestCounts drops it with the rest.
NetRequestCounts g_counts;

// The way out for the messages built here. A toMember of 0 or more names one member, NET_TO_HOST
// the host, and the -1 passed by the host's senders reaches the whole session when SendOverSession
// is installed.
void Send(int classIndex, int toMember, std::vector<uint8_t> payload)
{
    // Without an installed send function the message is dropped silently, and the callers still
    // report success.
    if (NetRequestLinkTable().send) NetRequestLinkTable().send(classIndex, toMember, payload);
}

// A client's requests on their way, by the instruction's class and the participant, and the
// times their instructions took to apply here.
using SteadyClock = std::chrono::steady_clock;
// One start time for a class and participant: a second request of the same class before the first
// one's instruction has applied overwrites it, so the measured time runs from the latest request.
std::map<std::pair<int, uint32_t>, SteadyClock::time_point> g_requestsOut;
NetRequestLatency g_latency;

// The acting participant of a move's payload (0 when the class is not one a client requests).
uint32_t ActingPlayer(int instructionClass, const std::vector<uint8_t>& payload)
{
    // Each case reads the payload with its own class's reader, and a payload the reader refuses
    // gives 0 like an unlisted class. The result is half of the key into g_requestsOut, so a class
    // that NetNoteRequestSent is to measure needs a case here too.
    switch (instructionClass) {
    case NET_MSG_PLAY: {
        NetPlayRecord r;
        return NetReadPlay(payload.data(), payload.size(), r) ? r.playerId : 0;
    }
    case NET_MSG_ABILITY: {
        NetAbilityRecord r;
        return NetReadAbility(payload.data(), payload.size(), r) ? r.playerId : 0;
    }
    case NET_MSG_ATTACK_BLOCK: {
        NetAttackBlockRecord r;
        return NetReadAttackBlock(payload.data(), payload.size(), r) ? r.playerId : 0;
    }
    case NET_MSG_INTERRUPT: {
        NetInterruptRecord r;
        return NetReadInterrupt(payload.data(), payload.size(), r) ? r.playerId : 0;
    }
    case NET_MSG_CONTINUE: {
        NetContinueRecord r;
        return NetReadContinue(payload.data(), payload.size(), r) ? r.playerId : 0;
    }
    default: return 0;
    }
}

void NoteInstructionApplied(int instructionClass, const std::vector<uint8_t>& payload)
{
    // Leaves before the payload is parsed when no request is outstanding.
    if (g_requestsOut.empty()) return;
    const auto it = g_requestsOut.find({instructionClass, ActingPlayer(instructionClass, payload)});
    if (it == g_requestsOut.end()) return;
    const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - it->second).count();
    // Erased at the first match, so one request yields one measurement even if a further
    // instruction of the class follows for the participant.
    g_requestsOut.erase(it);
    ++g_latency.count;
    g_latency.totalMs += ms;
    g_latency.maxMs = std::max(g_latency.maxMs, ms);
    // The sample list stops growing at MAX_SAMPLES while count, totalMs and maxMs go on, so a mean
    // must be totalMs / count and not be divided by the number of samples.
    if (g_latency.samplesMs.size() < NetRequestLatency::MAX_SAMPLES) g_latency.samplesMs.push_back(float(ms));
}

// A received move in the list: it waits as its rules say, then applies. On the host a client's
// move becomes an instruction; on a client only the host's instructions arrive.
class CMoveAction final : public INetAction {
public:
    CMoveAction(NetMoveRules rules, std::vector<uint8_t> payload, int sender)
        : m_rules(std::move(rules)), m_payload(std::move(payload)), m_sender(sender)
    {
    }
    NetActionWait WaitsFor() const override { return m_rules.wait; }
    NetActionResult Execute(INetActionDuel& duel) override
    {
        // A move whose place has not come stays in the list. Once reached, inPlace decides whether
        // the place is exactly right or already passed: a play for undo position 120 waits at 118,
        // applies at 120 and fails at 123.
        if (m_rules.reached && !m_rules.reached(duel)) return NetActionResult::WAIT;
        // The list knows the duel only as INetActionDuel, so the interface that carries out moves
        // is asked for here. A duel without it makes the move count as failed.
        auto* moves = dynamic_cast<INetDuelMoves*>(&duel);
        // The order matters: apply changes the duel, so it runs last, after the place has been
        // checked.
        const bool applied =
            moves && (!m_rules.inPlace || m_rules.inPlace(duel)) && m_rules.apply && m_rules.apply(*moves);
        const NetRequestLink& link = NetRequestLinkTable();
        // Moves this host sent itself are told apart by the sender's id. Their peers already have
        // them, so they are neither refused by message nor sent on again.
        const bool fromClient = link.host && m_sender != link.localMember;
        if (!applied) {
            // A move that fails is finished and not tried again. The host tells the requester, so
            // that it gets its permission back, while a client that cannot follow the host's
            // instruction no longer has the host's duel and asks for a resync.
            ++g_counts.failed;
            if (fromClient && m_rules.failClass >= 0) Send(m_rules.failClass, m_sender, m_rules.failMessage);
            if (!link.host) g_counts.resyncWanted = true;
            return NetActionResult::DONE;
        }
        ++g_counts.applied;
        if (!link.host) NoteInstructionApplied(m_rules.instructionClass, m_payload);
        if (fromClient && m_rules.instructionClass >= 0) {
            // The instruction every peer applies at the same place, under the host's stamp: each
            // of its messages carries it.
            const uint32_t stamp = link.nextStamp ? link.nextStamp() : 0;
            // A pieceSize of 0 means the payload goes in one message. With a pieceSize of 192, a
            // payload of 400 bytes goes as 192, 192 and 16 bytes, each behind its own 4-byte head.
            const size_t piece = m_rules.pieceSize ? m_rules.pieceSize : m_payload.size();
            // The test for from == 0 lets an empty payload through once, as a message of the head
            // alone.
            for (size_t from = 0; from < m_payload.size() || from == 0; from += piece) {
                const size_t to = std::min(m_payload.size(), from + piece);
                std::vector<uint8_t> instruction(4 + (to - from), 0);
                std::copy(m_payload.begin() + std::ptrdiff_t(from), m_payload.begin() + std::ptrdiff_t(to), instruction.begin() + 4);
                // The stamp's offset depends on the action kind and is counted from the payload's
                // start. A negative offset gives a place below 4, and then no stamp is written.
                const int at = 4 + NetActionStampOffset(m_rules.kind);
                // The requester's own stamp is overwritten with the host's, low byte first:
                // 0x01020304 is written as 04 03 02 01. A last piece too short to hold the field
                // is left as it is.
                if (at >= 4 && size_t(at) + 4 <= instruction.size())
                    for (int i = 0; i < 4; ++i) instruction[size_t(at + i)] = uint8_t(stamp >> (8 * i));
                // Must come before the sending, since the branch for all peers moves the
                // instruction away.
                if (m_rules.backupAsk >= 0) NetAnswerBackup().Keep(m_rules.backupAsk, instruction);
                // A requester that has already applied the move itself is left out, as applying it
                // twice would part its duel from the others. Otherwise the instruction goes to the
                // requester as well, which applies its move only now.
                if (m_rules.requesterApplied && link.sendAllBut) link.sendAllBut(m_rules.instructionClass, m_sender, instruction);
                else Send(m_rules.instructionClass, -1, std::move(instruction));
                // Also what ends the loop for an empty payload: piece is 0 there, so from would
                // stay 0 and the loop condition would hold forever.
                if (to >= m_payload.size()) break;
            }
            // Counts moves, not messages: a move sent on in three pieces adds one.
            ++g_counts.resent;
        }
        return NetActionResult::DONE;
    }

private:
    NetMoveRules m_rules;
    std::vector<uint8_t> m_payload;
    int m_sender;
};

// Complete with its head, unlike the payloads elsewhere, so nothing is put in front of it before
// sending. It holds just the low 16 bits of the id, which is why NetTakeFailure compares those.
std::vector<uint8_t> FailedMessage(uint32_t playerId)
{
    std::vector<uint8_t> out(NET_LEN_FAILED);
    NetWriteFailed(out.data(), playerId);
    return out;
}

int OnPlay(const qvDDMessageInfo& info)
{
    // The length is tested before 4 is taken from it; a 2-byte message would otherwise give the
    // reader a huge size.
    if (!info.sender || info.length < 4) return NetRefuseMessage(NET_MSG_PLAY);
    // The play is not applied here but joins the action list, where it waits for its undo
    // position. The same handler serves a request arriving at the host and an instruction arriving
    // at a client; CMoveAction tells the two apart when it runs.
    if (!NetQueuePlay(NetActionList(), info.message + 4, info.length - 4, info.sender->id, info.receiveMs))
        return NetRefuseMessage(NET_MSG_PLAY);
    return 1;
}

int OnAbility(const qvDDMessageInfo& info)
{
    // The same head check as in OnPlay, with a refusal noted under the ability class.
    if (!info.sender || info.length < 4) return NetRefuseMessage(NET_MSG_ABILITY);
    if (!NetQueueAbility(NetActionList(), info.message + 4, info.length - 4, info.sender->id, info.receiveMs))
        return NetRefuseMessage(NET_MSG_ABILITY);
    return 1;
}

// A declaration's request (to the host) or instruction (from it).
template <int Class>
int OnDeclaration(const qvDDMessageInfo& info)
{
    // A handler gets no class index, so the class is a template argument. It serves just the
    // refusal: request and instruction share one payload layout and are queued alike.
    constexpr int klass = Class;
    if (!info.sender || info.length < 4) return NetRefuseMessage(klass);
    if (!NetQueueDeclaration(NetActionList(), info.message + 4, info.length - 4, info.sender->id, info.receiveMs))
        return NetRefuseMessage(klass);
    return 1;
}

// A game message over the session: to one member, or to every peer.
void SendOverSession(int classIndex, int toMember, const std::vector<uint8_t>& message)
{
    const uint16_t classId = NetGameClassId(classIndex);
    // A class without an id in the session cannot be sent, and the message is dropped.
    if (!classId) return;
    qvDDSendRequest r;
    r.classId = classId;
    if (toMember >= 0) {
        r.member = DDFindMember(toMember);
        // The member may have left since the message was built; then there is nobody to send to.
        if (!r.member) return;
        r.destination = QV_DEST_MEMBER;
    } else if (toMember == NET_TO_HOST) {
        r.destination = QV_DEST_HOST;
    } else {
        r.destination = QV_DEST_SESSION;
    }
    // Fixed-length classes have a 2-byte head, the others 4 bytes because the length is part of
    // it. The message carries room for the head in both cases, and those bytes are skipped in the
    // copy.
    const bool fixed = NetGameClassRow(classIndex).flags & DDCLASS_FIXED_LENGTH;
    const size_t from = fixed ? 2 : 4; // the head the layer writes
    // Keeps message.size() - from in the copy below from wrapping round.
    if (message.size() < from) return;
    if (!fixed) {
        r.requestFlags = QV_SEND_LENGTH;
        r.length = uint32_t(message.size());
    }
    // DDSend hands back the buffer to fill, so the content is copied after the call. No length was
    // given for a fixed-length class, so such a message must have the size of its class.
    if (DDSend(r) != 0 || !r.message) return;
    std::memcpy(r.message + from, message.data() + from, message.size() - from);
}

} // namespace

namespace {

// Hands over the whole message, head included, because the failure readers count their offsets
// from the message's first byte.
template <int Class>
int OnFailure(const qvDDMessageInfo& info)
{
    if (!NetTakeFailure(Class, info.message, info.length)) return NetRefuseMessage(Class);
    return 1;
}

int OnReadyFailed(const qvDDMessageInfo& info)
{
    if (!info.destination) return 0;
    // After its last round the member is marked: the host's watch drops it as a silent one.
    if (!NetReadyForResolution().Failed(info.destination->id)) {
        const std::vector<int>& drop = NetReadyForResolution().ToDrop();
        if (std::find(drop.begin(), drop.end(), info.destination->id) != drop.end())
            info.destination->flags |= QV_MEMBER_MARKED;
    }
    return 0;
}

} // namespace

void NetInstallRequestHandlers()
{
    NetSetGameHandler(NET_MSG_PLAY_FAILED, OnFailure<NET_MSG_PLAY_FAILED>);
    NetSetGameHandler(NET_MSG_ABILITY_FAILED, OnFailure<NET_MSG_ABILITY_FAILED>);
    NetSetGameHandler(NET_MSG_INTERRUPT_FAILED, OnFailure<NET_MSG_INTERRUPT_FAILED>);
    NetSetGameHandler(NET_MSG_CANCEL_INTERRUPT_FAILED, OnFailure<NET_MSG_CANCEL_INTERRUPT_FAILED>);
    NetSetGameHandler(NET_MSG_TARGET_FAILED, OnFailure<NET_MSG_TARGET_FAILED>);
    NetSetGameHandler(NET_MSG_COLOUR_FAILED, OnFailure<NET_MSG_COLOUR_FAILED>);
    NetSetGameHandler(NET_MSG_PUMP_FAILED, OnFailure<NET_MSG_PUMP_FAILED>);
    NetSetGameHandler(NET_MSG_MULTI_FAILED, OnFailure<NET_MSG_MULTI_FAILED>);
    NetSetGameFailedHandler(NET_MSG_READY_FOR_RESOLUTION, OnReadyFailed);
    NetSetGameDeliveredHandler(NET_MSG_READY_FOR_RESOLUTION, NetOnReadyForResolutionDelivered);
    NetSetGameHandler(NET_MSG_READY_FOR_RESOLUTION, NetOnReadyForResolution);
    // Starts without rounds, kept notices or a point from an earlier duel.
    NetReadyForResolution().Clear();
    NetSetGameHandler(NET_MSG_PLAY, OnPlay);
    NetSetGameHandler(NET_MSG_ABILITY, OnAbility);
    NetSetGameHandler(NET_MSG_ATTACK_BLOCK_REQUEST, OnDeclaration<NET_MSG_ATTACK_BLOCK_REQUEST>);
    NetSetGameHandler(NET_MSG_ATTACK_BLOCK, OnDeclaration<NET_MSG_ATTACK_BLOCK>);
    NetRequestLink& link = NetRequestLinkTable();
    // The link's functions are filled in just where they are empty, so a caller that has set its
    // own beforehand keeps them.
    if (!link.send) link.send = SendOverSession;
    if (!link.sendAllBut)
        link.sendAllBut = [](int classIndex, int exceptMember, const std::vector<uint8_t>& message) {
            // The local member is skipped besides the excepted one: the host has already applied
            // the move it is passing on.
            for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m))
                if (m->id != exceptMember && !(m->flags & QV_MEMBER_LOCAL)) SendOverSession(classIndex, m->id, message);
        };
    // Counts up before returning, so two calls in a row give different stamps.
    if (!link.nextStamp) link.nextStamp = [] { return ++NetRequestCounter; };
}

// The number of undo records serves as the duel's clock: peers that have applied the same moves
// stand at the same count, so a move can name the place where it belongs.
int32_t CNetDuelMoves::UndoPosition() const { return m_duel.GetUndoBuffer().GetRecordCount(); }
int32_t CNetDuelMoves::Turn() const { return m_duel.GetTurnStructure().GetTurnNumber(); }
int32_t CNetDuelMoves::Step() const { return int32_t(m_duel.GetTurnStructure().GetStep()); }

namespace {
// A depth and not a flag: if one received move is applied inside another, the inner one's end must
// not clear the mark for the outer one.
int g_applying = 0;
// Scope guard for the depth, so that the many early returns in Play, Activate and Declare cannot
// leave it raised.
struct Applying {
    Applying() { ++g_applying; }
    ~Applying() { --g_applying; }
};
} // namespace

// The NetSendHost functions ask this. While the host applies a client's move, the duel may run the
// same code as for the host's own, and CMoveAction sends that move on itself; without the test it
// would go out twice.
bool NetApplyingReceivedMove() { return g_applying > 0; }

// Announces the host's own play to the peers. undoPosition must be the position at which the play
// is made, since a peer applies it at exactly that count. A null castingId means the ordinary way
// of playing; otherwise the ability it points to names the alternative.
bool NetSendHostPlay(uint32_t playerId, uint32_t objectId, int32_t undoPosition, int32_t zone, const uint32_t* castingId)
{
    const NetRequestLink& link = NetRequestLinkTable();
    if (!link.host || NetApplyingReceivedMove() || undoPosition < 0) return false;
    NetPlayRecord r;
    r.undoPosition = uint32_t(undoPosition);
    r.playerId = playerId;
    r.objectId = objectId;
    r.zone = uint8_t(zone);
    r.alternative = castingId ? 1 : 0;
    r.abilityId = castingId ? *castingId : 0;
    r.stamp = link.nextStamp ? link.nextStamp() : 0;
    // The first 4 bytes stay zero as room for the message head; the record is written behind them.
    std::vector<uint8_t> m(4 + NET_LEN_PLAY, 0);
    NetWritePlay(m.data() + 4, r);
    Send(NET_MSG_PLAY, -1, std::move(m));
    return true;
}

// A declaration is bound to its step and not to an undo position. The kind test relies on
// NET_DECLARE_WITHDRAW_BLOCKER being the highest kind, so a new kind added above it would be
// refused here.
bool NetSendHostDeclaration(uint32_t objectId, uint32_t playerId, uint8_t kind, uint32_t target, int32_t step)
{
    const NetRequestLink& link = NetRequestLinkTable();
    if (!link.host || NetApplyingReceivedMove() || kind > NET_DECLARE_WITHDRAW_BLOCKER || step < 0) return false;
    NetAttackBlockRecord r;
    r.objectId = objectId;
    r.playerId = playerId;
    r.target = target;
    r.kind = kind;
    r.step = uint8_t(step);
    r.zone = uint8_t(VOR::ZONE_BATTLEFIELD);
    r.stamp = link.nextStamp ? link.nextStamp() : 0;
    std::vector<uint8_t> m(4 + NET_LEN_ATTACK_BLOCK, 0);
    NetWriteAttackBlock(m.data() + 4, r);
    Send(NET_MSG_ATTACK_BLOCK, -1, std::move(m));
    return true;
}

bool NetSendHostActivation(uint32_t playerId, uint32_t objectId, int32_t zone, uint32_t abilityId, int32_t undoPosition,
                           int32_t count)
{
    const NetRequestLink& link = NetRequestLinkTable();
    if (!link.host || NetApplyingReceivedMove() || undoPosition < 0) return false;
    NetAbilityRecord r;
    r.undoPosition = uint32_t(undoPosition);
    r.playerId = playerId;
    r.objectId = objectId;
    r.zone = uint32_t(zone);
    r.abilityId = abilityId;
    // The record has one byte for the count. Clamping sends 0 as 1 and 300 as 255; a plain cast
    // would turn 300 into 44 and 256 into 0.
    r.activations = uint8_t(std::clamp(count, 1, 255));
    r.stamp = link.nextStamp ? link.nextStamp() : 0;
    std::vector<uint8_t> m(4 + NET_LEN_ABILITY, 0);
    NetWriteAbility(m.data() + 4, r);
    Send(NET_MSG_ABILITY, -1, std::move(m));
    return true;
}

// The gate names a turn, a step and a counter derived from the undo position. Its playerId stays
// 0, as the key belongs to no participant.
bool NetSendHostGate(int32_t turn, int32_t step, int32_t undoPosition)
{
    const NetRequestLink& link = NetRequestLinkTable();
    if (!link.host || NetApplyingReceivedMove() || turn < 0 || step < 0 || undoPosition < 0) return false;
    NetGateRecord r;
    r.turn = uint16_t(turn);
    r.step = uint16_t(step);
    r.counter = NetGateCounter(undoPosition);
    r.stamp = link.nextStamp ? link.nextStamp() : 0;
    std::vector<uint8_t> m(4 + NET_LEN_GATE, 0);
    NetWriteGate(m.data() + 4, r);
    Send(NET_MSG_GATE, -1, std::move(m));
    return true;
}

// The record comes by value, so the stamp is set on a copy. The caller fills in the sequence, undo
// position and participant.
bool NetSendHostDieRoll(NetDieRollRecord r)
{
    const NetRequestLink& link = NetRequestLinkTable();
    if (!link.host || NetApplyingReceivedMove()) return false;
    r.stamp = link.nextStamp ? link.nextStamp() : 0;
    std::vector<uint8_t> m(4 + NET_LEN_DIE_ROLL, 0);
    NetWriteDieRoll(m.data() + 4, r);
    Send(NET_MSG_DIE_ROLL, -1, std::move(m));
    return true;
}

bool CNetDuelMoves::Play(const NetPlayRecord& play)
{
    const Applying applying;
    VOR::CPlayer* player = m_duel.FindPlayerByUniqueId(int32_t(play.playerId));
    VOR::CObject* object = m_duel.FindObjectByKey(int32_t(play.objectId));
    // The zone must still be the one named in the move: an object that has moved in the meantime
    // refuses the play even though its key is found.
    if (!player || !object || object->GetZone() != int32_t(play.zone)) return false;
    const VOR::CAbility* casting = nullptr;
    if (play.alternative) {
        casting = object->GetAbilitySet().FindById(int32_t(play.abilityId));
        // Refused rather than carried on with null, which would play the card the ordinary way.
        if (!casting) return false;
    }
    return object->Play(player, false, false, false, casting);
}

bool CNetDuelMoves::Activate(const NetAbilityRecord& ability)
{
    const Applying applying;
    VOR::CPlayer* player = m_duel.FindPlayerByUniqueId(int32_t(ability.playerId));
    VOR::CObject* object = m_duel.FindObjectByKey(int32_t(ability.objectId));
    if (!player || !object || object->GetZone() != int32_t(ability.zone)) return false;
    VOR::CAbility* a = object->GetAbilitySet().FindById(int32_t(ability.abilityId));
    // An activation count of 0 is taken as 1. An ability the object does not have fails the move.
    return a && a->Activate(player, nullptr, std::max<int32_t>(1, ability.activations));
}

uint32_t NetRunActionList(VOR::CDuel& duel, uint32_t nowMs)
{
    NetRequestLink& link = NetRequestLinkTable();
    // Host role and local member are refreshed before the list runs, because CMoveAction::Execute
    // reads both to decide whether a move came from a client.
    link.host = DDIsHost();
    if (const qvDDMember* local = DDGetLocalMember()) link.localMember = local->id;
    // Seats whose participants left since the last frame: taken over or out of the duel.
    NetHandleDepartures(duel);
    CNetDuelMoves moves(duel);
    // The list is told whether this machine is a client. Departures have been handled by now, so
    // the moves meet the seats as they currently are.
    return NetActionList().Run(moves, nowMs, !link.host);
}

void NetPlayingStep(VOR::CDuel& duel, uint32_t nowMs)
{
    NetRequestLink& link = NetRequestLinkTable();
    // Set here as well, so this step does not depend on NetRunActionList having run before it.
    link.host = DDIsHost();
    // A client that lost step asks the host; the exchange's messages are answered; the peers
    // hear this machine's undo position a few times a second while it moves (or once a second),
    // and the host watches for a peer left behind.
    NetServiceResync(duel, link.host);
    // Static, so it remembers the position and time of the last report from one call to the next.
    static CNetUndoReport s_report;
    if (s_report.Due(duel.GetUndoBuffer().GetRecordCount(), nowMs)) NetSendUndoMessage(duel);
    if (link.host) NetDetectDrift(duel, float(nowMs) / 1000.0f);
    else NetAskForMissingAnswers(duel, duel.GetServices().shell->GameClockSeconds());
    NetWatchReadyForResolution(duel);
}

bool CNetDuelMoves::Declare(const NetAttackBlockRecord& d)
{
    const Applying applying;
    VOR::CPlayer* player = m_duel.FindPlayerByUniqueId(int32_t(d.playerId));
    VOR::CObject* object = m_duel.FindObjectByKey(int32_t(d.objectId));
    // Holds for each kind, NET_DECLARE_NOTHING included: the object must be on the battlefield and
    // under the control of the named participant, so a request cannot declare with somebody else's
    // object.
    if (!player || !object || object->GetZone() != VOR::ZONE_BATTLEFIELD || object->GetController() != player) return false;
    switch (d.kind) {
    case NET_DECLARE_ATTACK_PLAYER: {
        VOR::CPlayer* attacked = m_duel.FindPlayerByUniqueId(int32_t(d.target));
        // Legality is asked of this machine's own duel and not taken from the message; a refusal
        // changes nothing.
        if (!attacked || !object->CanAttackPlayer(attacked)) return false;
        object->DeclareAttackOnPlayer(attacked, true);
        return true;
    }
    case NET_DECLARE_ATTACK_OBJECT: {
        VOR::CObject* attacked = m_duel.FindObjectByKey(int32_t(d.target));
        if (!attacked || attacked->GetZone() != VOR::ZONE_BATTLEFIELD || !object->CanAttackAnyPlayer()) return false;
        object->DeclareAttackOnStarwarden(attacked);
        return true;
    }
    case NET_DECLARE_BLOCK: {
        VOR::CObject* attacker = m_duel.FindObjectByKey(int32_t(d.target));
        if (!attacker || !object->CanBlockAttacker(nullptr, attacker)) return false;
        object->DeclareBlocker(attacker, true);
        return true;
    }
    // Changes nothing in the duel but counts as applied, so it does not fall into the failure
    // path.
    case NET_DECLARE_NOTHING: return true;
    case NET_DECLARE_WITHDRAW_ATTACKER: object->WithdrawFromCombat(nullptr, false); return true;
    case NET_DECLARE_WITHDRAW_BLOCKER: {
        // A target of 0 names no attacker, so no lookup is made and null is passed on.
        VOR::CObject* attacker = d.target ? m_duel.FindObjectByKey(int32_t(d.target)) : nullptr;
        object->WithdrawFromCombat(attacker, false);
        return true;
    }
    default: return false;
    }
}

// Created at the first call and shared from then on, so its functions can be set before
// NetInstallRequestHandlers runs.
NetRequestLink& NetRequestLinkTable()
{
    static NetRequestLink link;
    return link;
}

const NetRequestCounts& NetGetRequestCounts() { return g_counts; }
void NetResetRequestCounts() { g_counts = NetRequestCounts{}; }

void NetNoteRequestSent(int instructionClass, uint32_t playerId)
{
    // The host applies its moves directly and has no round trip to measure. The limit of 64 keeps
    // the map small when instructions fail to come; beyond it a measurement is lost but no move.
    if (NetRequestLinkTable().host || g_requestsOut.size() >= 64) return;
    g_requestsOut[{instructionClass, playerId}] = SteadyClock::now();
}

const NetRequestLatency& NetGetRequestLatency() { return g_latency; }

void NetResetRequestLatency()
{
    g_requestsOut.clear();
    g_latency = NetRequestLatency{};
}

// Reading clears the flag, so one want leads to one resync request.
bool NetTakeRequestResyncWanted()
{
    const bool wanted = g_counts.resyncWanted;
    g_counts.resyncWanted = false;
    return wanted;
}

// Sets the place twice: wait is what the list can read through WaitsFor, and the two predicates
// are what Execute tests. For position 40, 39 is not reached, 40 is reached and in place, and 41
// is reached but too late, which fails the move.
void NetWaitForUndoPosition(NetMoveRules& rules, uint32_t position)
{
    rules.wait.kind = NetActionWait::UNDO_POSITION;
    rules.wait.position = int32_t(position);
    rules.reached = [position](const INetActionDuel& d) { return int32_t(position) <= d.UndoPosition(); };
    rules.inPlace = [position](const INetActionDuel& d) { return int32_t(position) == d.UndoPosition(); };
}

void NetWaitForTurnAndStep(NetMoveRules& rules, int32_t turn, int32_t step)
{
    rules.wait.kind = NetActionWait::TURN_AND_STEP;
    rules.wait.turn = turn;
    rules.wait.step = step;
    rules.reached = [turn, step](const INetActionDuel& d) {
        // Turns are compared first, the step only within the same turn. For turn 5, step 3: turn
        // 4, step 9 still waits, and turn 6, step 1 counts as reached, where inPlace then fails
        // the move.
        return d.Turn() > turn || (d.Turn() == turn && d.Step() >= step);
    };
    rules.inPlace = [turn, step](const INetActionDuel& d) { return d.Turn() == turn && d.Step() == step; };
}

bool NetQueueMove(CNetActionList& list, NetMoveRules rules, const uint8_t* payload, size_t length, uint32_t stamp,
                  int senderMember, uint32_t nowMs)
{
    NetQueuedAction a;
    a.stamp = stamp;
    a.senderMember = senderMember;
    // The payload is copied because the action runs later, when the received message may be gone.
    // The pointer must not be null; the queue functions here test it before calling.
    a.payload.assign(payload, payload + length);
    a.kind = rules.kind;
    a.classIndex = rules.instructionClass;
    a.receivedMs = nowMs;
    // The rules are moved away here, so kind and instructionClass must be read from them before
    // this line.
    a.action = std::make_shared<CMoveAction>(std::move(rules), a.payload, senderMember);
    return list.Add(std::move(a));
}

bool NetQueueDeclaration(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetAttackBlockRecord r;
    if (!payload || !NetReadAttackBlock(payload, length, r)) return false;
    NetMoveRules rules;
    rules.kind = NetDeclarationActionKind(r.kind);
    // Requests come in under a class of their own at the host, but what goes out to the peers is
    // the instruction class.
    rules.instructionClass = NET_MSG_ATTACK_BLOCK;
    const int32_t step = r.step;
    // Tests for the very step and sets no inPlace, so a declaration waits as long as the duel is
    // in some other step.
    rules.reached = [step](const INetActionDuel& d) { return d.Step() == step; };
    rules.apply = [r](INetDuelMoves& m) { return m.Declare(r); };
    return NetQueueMove(list, std::move(rules), payload, length, r.stamp, senderMember, nowMs);
}

bool NetQueuePlay(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetPlayRecord r;
    if (!payload || !NetReadPlay(payload, length, r)) return false;
    NetMoveRules rules;
    rules.kind = NET_ACTION_PLAY;
    rules.instructionClass = NET_MSG_PLAY;
    rules.failClass = NET_MSG_PLAY_FAILED;
    // Built now, while the record is at hand; Execute knows only the raw payload and could not
    // name the participant.
    rules.failMessage = FailedMessage(r.playerId);
    NetWaitForUndoPosition(rules, r.undoPosition);
    // The record is captured by value, as the function runs long after this call has returned.
    rules.apply = [r](INetDuelMoves& m) {
        const bool ok = m.Play(r);
        // The host's instruction for this machine's participant: it may play again.
        if (ok) NetSetCanPlayCard(NetFindPlayerByKey(r.playerId), true);
        return ok;
    };
    return NetQueueMove(list, std::move(rules), payload, length, r.stamp, senderMember, nowMs);
}

bool NetQueueAbility(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetAbilityRecord r;
    if (!payload || !NetReadAbility(payload, length, r)) return false;
    NetMoveRules rules;
    rules.kind = NET_ACTION_ABILITY;
    rules.instructionClass = NET_MSG_ABILITY;
    rules.failClass = NET_MSG_ABILITY_FAILED;
    rules.failMessage.resize(NET_LEN_ABILITY_FAILED);
    // Names the source object besides the participant. This is a whole message whose offsets
    // include the head, so it is written from byte 0.
    NetWriteAbilityFailed(rules.failMessage.data(), r.objectId, r.playerId);
    NetWaitForUndoPosition(rules, r.undoPosition);
    rules.apply = [r](INetDuelMoves& m) {
        const bool ok = m.Activate(r);
        // Gives back what TakePermission cleared when the request went out. If the host refuses
        // instead, NET_MSG_ABILITY_FAILED does it through NetTakeFailure.
        if (ok) NetSetCanPlayAbility(NetFindPlayerByKey(r.playerId), true);
        return ok;
    };
    return NetQueueMove(list, std::move(rules), payload, length, r.stamp, senderMember, nowMs);
}

// ---- a client's side ------------------------------------------------------------------------------

namespace {

uint32_t NextStamp()
{
    const NetRequestLink& link = NetRequestLinkTable();
    return link.nextStamp ? link.nextStamp() : 0;
}

std::vector<uint8_t> Message(const uint8_t* payload, size_t length)
{
    // Four zero bytes of head room, then the payload, as SendOverSession expects it.
    std::vector<uint8_t> m(4 + length, 0);
    std::memcpy(m.data() + 4, payload, length);
    return m;
}

// The participant is this machine's and its permission byte is set: it is cleared for the request.
bool TakePermission(NetPlayerInfo& player, uint8_t NetPlayerState::*field)
{
    // All conditions are tested before the byte is cleared, so a refused call leaves the
    // permission as it was. The member pointer lets one function serve the different permissions.
    if (!player.state || !IsLocalKind(player.kind) || !(player.state.get()->*field)) return false;
    player.state.get()->*field = 0;
    return true;
}

} // namespace

// Sends the wish to the host and changes nothing in this duel; the card is played when the
// instruction comes back. CanPlayCard stays 0 until then or until the failure message, so a second
// play cannot overtake the first. The record's playerId and stamp are overwritten here.
bool NetSendPlayRequest(NetPlayerInfo& player, NetPlayRecord r)
{
    if (!TakePermission(player, &NetPlayerState::CanPlayCard)) return false;
    r.playerId = player.NetworkId();
    r.stamp = NextStamp();
    uint8_t p[NET_LEN_PLAY];
    NetWritePlay(p, r);
    Send(NET_MSG_PLAY, NET_TO_HOST, Message(p, sizeof p));
    NetNoteRequestSent(NET_MSG_PLAY, r.playerId);
    return true;
}

bool NetSendAbilityRequest(NetPlayerInfo& player, NetAbilityRecord r)
{
    if (!TakePermission(player, &NetPlayerState::CanPlayAbility)) return false;
    r.playerId = player.NetworkId();
    r.stamp = NextStamp();
    uint8_t p[NET_LEN_ABILITY];
    NetWriteAbility(p, r);
    Send(NET_MSG_ABILITY, NET_TO_HOST, Message(p, sizeof p));
    NetNoteRequestSent(NET_MSG_ABILITY, r.playerId);
    return true;
}

bool NetSendInterruptRequest(NetPlayerInfo& player, NetInterruptRecord r)
{
    // Starting and cancelling an interrupt have separate permissions, so a pending start does not
    // block its own cancellation.
    if (!TakePermission(player, r.start ? &NetPlayerState::CanInterrupt : &NetPlayerState::CanCancelInterrupt))
        return false;
    r.playerId = player.NetworkId();
    r.stamp = NextStamp();
    uint8_t p[NET_LEN_INTERRUPT];
    NetWriteInterrupt(p, r);
    Send(NET_MSG_INTERRUPT, NET_TO_HOST, Message(p, sizeof p));
    NetNoteRequestSent(NET_MSG_INTERRUPT, r.playerId);
    return true;
}

bool NetSendDeclarationRequest(NetPlayerInfo& player, NetAttackBlockRecord r)
{
    // Takes no permission byte, so several declarations can be on their way at once, one for each
    // attacker or blocker.
    if (!player.state || !IsLocalKind(player.kind) || r.kind > NET_DECLARE_WITHDRAW_BLOCKER) return false;
    r.playerId = player.NetworkId();
    r.stamp = NextStamp();
    uint8_t p[NET_LEN_ATTACK_BLOCK];
    NetWriteAttackBlock(p, r);
    Send(NET_MSG_ATTACK_BLOCK, NET_TO_HOST, Message(p, sizeof p));
    NetNoteRequestSent(NET_MSG_ATTACK_BLOCK, r.playerId);
    return true;
}

// No send time is noted, and ActingPlayer has no case for this class to match one.
bool NetSendDieRollRequest(NetPlayerInfo& player, NetDieRollRecord r)
{
    if (!player.state || !IsLocalKind(player.kind)) return false;
    r.playerId = player.NetworkId();
    r.stamp = NextStamp();
    uint8_t p[NET_LEN_DIE_ROLL];
    NetWriteDieRoll(p, r);
    Send(NET_MSG_DIE_ROLL, NET_TO_HOST, Message(p, sizeof p));
    return true;
}

bool NetTakeFailure(int classIndex, const uint8_t* message, size_t length)
{
    uint16_t id = 0;
    uint32_t object = 0;
    // The ability failure has the object before the id and so needs its own reader. The object is
    // read but not used further.
    const bool read = classIndex == NET_MSG_ABILITY_FAILED ? NetReadAbilityFailed(message, length, object, id)
                                                           : NetReadFailed(message, length, id);
    if (!read) return false;
    NetPlayerInfo* player = nullptr;
    // The message carries 16 bits of the id, so both sides are cut to that: participant 0x00012345
    // is found by 0x2345. Local participants alone are searched, since a failure answers this
    // machine's own request.
    for (NetPlayerInfo* p : NetLocalPlayerList())
        if ((p->NetworkId() & 0xFFFF) == id) player = p;
    if (!player || !player->state) return false;
    NetPlayerState& s = *player->state;
    // Each case gives back the permission for its kind of request. Where the state also remembers
    // that an answer was sent or is pending, that mark is cleared too, so the participant can
    // answer again.
    switch (classIndex) {
    case NET_MSG_PLAY_FAILED: s.CanPlayCard = 1; break;
    case NET_MSG_ABILITY_FAILED:
        s.CanPlayAbility = 1;
        s.AbilityRequestClear = 1;
        s.abilityReceivedPending = 0;
        break;
    case NET_MSG_INTERRUPT_FAILED: s.CanInterrupt = 1; break;
    case NET_MSG_CANCEL_INTERRUPT_FAILED: s.CanCancelInterrupt = 1; break;
    case NET_MSG_TARGET_FAILED: s.CanSendCombatAnswer = 1; break;
    case NET_MSG_COLOUR_FAILED:
        s.CanSendColourAnswer = 1;
        s.colourAnswerSent = 0;
        break;
    case NET_MSG_PUMP_FAILED:
        s.CanSendPumpAnswer = 1;
        s.pumpAnswerSent = 0;
        break;
    case NET_MSG_MULTI_FAILED:
        s.CanSendMultiAnswer = 1;
        s.multiAnswerSent = 0;
        break;
    // Returned before the resync test, so a class that is no failure changes nothing and OnFailure
    // refuses the message.
    default: return false;
    }
    // An answer this machine's duel took at once that the host refused: the two have parted.
    if (!NetRequestLinkTable().host &&
        (classIndex == NET_MSG_TARGET_FAILED || classIndex == NET_MSG_COLOUR_FAILED || classIndex == NET_MSG_PUMP_FAILED ||
         classIndex == NET_MSG_MULTI_FAILED))
        g_counts.resyncWanted = true;
    return true;
}

// ---- the combat-finished notice ----------------------------------------------------------------

namespace {

// Member pointers to one strike's set of fields, so that sending and repeating are written once
// for both kinds.
struct CombatFields {
    float NetPlayerState::*time;
    int32_t NetPlayerState::*sequence;
    uint8_t NetPlayerState::*finished;
};
// Kind 1 is first strike, and anything else takes the normal fields; NetSendCombatFinished lets in
// 1 and 2 alone.
CombatFields Fields(int32_t kind)
{
    if (kind == 1)
        return {&NetPlayerState::combatSendTimeFirst, &NetPlayerState::combatSequenceFirst,
                &NetPlayerState::finishedFirstStrike};
    return {&NetPlayerState::combatSendTimeNormal, &NetPlayerState::combatSequenceNormal,
            &NetPlayerState::finishedNormalStrike};
}

bool SendCombat(NetPlayerInfo& player, int32_t kind, float now, int32_t sequence)
{
    NetPlayerState& s = *player.state;
    // One mark for both kinds: while a notice is out, neither kind can be sent. player.state must
    // be set, which both callers check.
    if (s.combatNoticeSent) return false;
    NetCombatGateRecord r;
    r.playerId = player.NetworkId();
    // A sequence of 0 or more is a repeat and keeps its old number, so the receiver can recognise
    // the same notice; -1 asks for a fresh stamp.
    r.stamp = sequence >= 0 ? uint32_t(sequence) : NextStamp();
    // Only the low 16 bits fit the field: stamp 70000 gives sequence 4464. The full number stays
    // in the stamp.
    r.sequence = uint16_t(r.stamp);
    r.flags = kind == 1 ? NET_COMBAT_FIRST_STRIKE_DONE : NET_COMBAT_NORMAL_DONE;
    uint8_t p[NET_LEN_COMBAT_GATE];
    NetWriteCombatGate(p, r);
    const NetRequestLink& link = NetRequestLinkTable();
    Send(NET_MSG_COMBAT_GATE, link.host ? -1 : NET_TO_HOST, Message(p, sizeof p));
    // The host sends itself no message, so it records its own participant as finished directly.
    if (link.host) NetSetFinishedCurrentCombat(player, kind, true);
    const CombatFields f = Fields(kind);
    s.*f.time = now;
    s.*f.sequence = int32_t(r.stamp);
    s.combatNoticeSent = 1;
    return true;
}

} // namespace

bool NetSendCombatFinished(NetPlayerInfo& player, int32_t kind, float now)
{
    if ((kind != 1 && kind != 2) || !player.state) return false;
    return SendCombat(player, kind, now, -1);
}

int NetRepeatCombatFinished(float now)
{
    int sent = 0;
    for (NetPlayerInfo* p : NetLocalPlayerList()) {
        if (!p->state) continue;
        NetPlayerState& s = *p->state;
        for (int32_t kind : {1, 2}) {
            const CombatFields f = Fields(kind);
            // Still not finished everywhere 5 s after it went: again, under the same number.
            if (s.*f.time < 0.0f || s.*f.finished || now - s.*f.time < NET_COMBAT_REPEAT_SECONDS) continue;
            const int32_t sequence = s.*f.sequence;
            s.*f.time = -1.0f;
            // SendCombat refuses while this is set, so it must be cleared first. The number was
            // read beforehand because sending writes the field again.
            s.combatNoticeSent = 0;
            if (SendCombat(*p, kind, now, sequence)) ++sent;
        }
    }
    return sent;
}

// ---- READY FOR RESOLUTION ----------------------------------------------------------------------

void CNetReadyForResolution::Send(const std::vector<int>& members)
{
    for (int m : members) {
        auto it = std::find_if(m_rounds.begin(), m_rounds.end(), [m](const auto& r) { return r.first == m; });
        // A new point starts the count at round 1, also for a member that failed earlier rounds,
        // so old failures do not count against it.
        if (it == m_rounds.end()) m_rounds.push_back({m, 1});
        else it->second = 1;
        // Qualified because the member function of the same name hides the free one. The message
        // is an empty head: who sent it is all it says.
        NET::Send(NET_MSG_READY_FOR_RESOLUTION, m, std::vector<uint8_t>(4, 0));
    }
}

bool CNetReadyForResolution::Failed(int member)
{
    auto it = std::find_if(m_rounds.begin(), m_rounds.end(), [member](const auto& r) { return r.first == member; });
    // No round is open for this member, for instance because it was already given up; a late
    // failure then starts nothing.
    if (it == m_rounds.end()) return false;
    // With three rounds, the first and second failure each send again as rounds 2 and 3, and the
    // third puts the member on the drop list. The entry is erased, so further failures do not list
    // it twice.
    if (it->second >= NET_READY_ROUNDS) {
        // Three rounds could not reach it: the member is to be dropped, not asked forever.
        if (std::find(m_drop.begin(), m_drop.end(), member) == m_drop.end()) m_drop.push_back(member);
        m_rounds.erase(it);
        return false;
    }
    ++it->second;
    NET::Send(NET_MSG_READY_FOR_RESOLUTION, member, std::vector<uint8_t>(4, 0));
    return true;
}

void CNetReadyForResolution::Clear()
{
    m_rounds.clear();
    m_drop.clear();
    m_early.clear();
    disagreements = points = agreed = 0;
    m_watching = m_readyNow = m_pointSent = m_pointAgreed = false;
    // Point 0 means that nothing is waiting to resolve, and KeepEarly keeps no notice then.
    m_point = 0;
}

namespace {

// Every participant of the member (its session handle), marked ready.
void MarkMembersParticipants(int member)
{
    // One member may hold several participants, so the loop does not stop at the first. Local ones
    // are left out; they are marked when this machine's own notice is delivered.
    for (NetPlayerInfo* p : NetPlayerList()) {
        const qvDDMember* m = IsLocalKind(p->kind) ? nullptr : NetGetPlayerHandle(*p);
        if (m && m->id == member && p->state) p->state->readyForResolution = 1;
    }
}

} // namespace

void CNetReadyForResolution::KeepEarly(int member)
{
    // Between points there is nothing to keep it for: the message names no point, and the
    // sender's point may be the one this machine has just left.
    if (m_point == 0 || std::find(m_early.begin(), m_early.end(), member) != m_early.end()) return;
    m_early.push_back(member);
}

bool CNetReadyForResolution::Watch(bool ready, uint64_t point)
{
    m_watching = true;
    const auto noteAgreement = [this] {
        // Counts a point as agreed once, and only after this machine has sent its own notice for
        // it.
        if (m_pointSent && !m_pointAgreed && NetAllReadyForResolution()) {
            m_pointAgreed = true;
            ++agreed;
        }
    };
    // Marks that came since the last frame count for the point they were given at.
    noteAgreement();
    if (point != m_point) {
        // The duel left its point: nobody stands ready at the new one yet, and a notice kept for
        // the point left goes with it.
        for (NetPlayerInfo* p : NetPlayerList())
            if (p->state) p->state->readyForResolution = 0;
        m_early.clear();
        m_point = point;
        m_pointSent = m_pointAgreed = false;
    }
    // Can fall back to false within a point, for example when a query opens. m_pointSent stays
    // set, so becoming ready again sends no second notice.
    m_readyNow = ready && point != 0;
    bool send = false;
    if (m_readyNow && !m_pointSent) {
        m_pointSent = true;
        ++points;
        // Notices that came before this machine was ready count now. This must follow the reset
        // above, which would wipe the marks.
        for (int member : m_early) MarkMembersParticipants(member);
        m_early.clear();
        send = true;
    }
    // Asked again because the kept notices may have supplied the last missing mark in this very
    // call.
    noteAgreement();
    return send;
}

int NetSendReadyForResolution()
{
    std::vector<int> members;
    for (const NetPlayerInfo* p : NetPlayerList()) {
        if (IsLocalKind(p->kind)) continue;
        const qvDDMember* m = NetGetPlayerHandle(*p);
        // Several participants can share a member, which should get the notice once. The return
        // value therefore counts members, not participants.
        if (m && std::find(members.begin(), members.end(), m->id) == members.end()) members.push_back(m->id);
    }
    NetReadyForResolution().Send(members);
    return int(members.size());
}

int NetOnReadyForResolution(const qvDDMessageInfo& info)
{
    if (!info.sender) return 0;
    CNetReadyForResolution& ready = NetReadyForResolution();
    // The sender is ready before this machine is. Its notice is kept, not marked at once, because
    // it may belong to a point this duel has yet to reach.
    if (!ready.ReadyHere()) {
        ++ready.disagreements;
        ready.KeepEarly(info.sender->id);
        return 0;
    }
    MarkMembersParticipants(info.sender->id);
    return 0;
}

int NetOnReadyForResolutionDelivered(const qvDDMessageInfo&)
{
    // A delivery that comes after the duel left the point it was sent at marks nothing here.
    if (!NetReadyForResolution().TakesDelivery()) return 0;
    // Local participants are marked on delivery and not on sending, so this machine does not count
    // itself ready before a peer has the notice.
    for (NetPlayerInfo* p : NetLocalPlayerList())
        if (p->state) p->state->readyForResolution = 1;
    return 0;
}

bool NetAllReadyForResolution()
{
    // Without participants the answer is no, so an empty list cannot pass for agreement. A
    // participant without state also blocks it.
    bool any = false;
    for (const NetPlayerInfo* p : NetPlayerList()) {
        if (!p->state || !p->state->readyForResolution) return false;
        any = true;
    }
    return any;
}

bool NetWatchReadyForResolution(const VOR::CDuel& duel)
{
    const VOR::CStack& stack = duel.GetStack();
    const VOR::CStackEntry* top = stack.GetTop();
    uint64_t point = 0;
    bool ready = false;
    if (duel.IsMainDuel() && top) {
        const VOR::CTurnStructure& turn = duel.GetTurnStructure();
        // Packs the stack entry, turn and step into one number that changes when any of them does.
        // The id is raised by 1 so that entry 0 does not give the reserved point 0. Id 6 in turn
        // 3, step 5 gives 0x0000000700030005.
        point = (uint64_t(uint32_t(top->GetId()) + 1) << 32) | (uint64_t(uint16_t(turn.GetTurnNumber())) << 16) |
                uint64_t(uint16_t(turn.GetStep()));
        // Ready once the top entry's timer has run out, no query is open and the entry is not
        // already resolving.
        ready = !top->IsBeingResolved() && !duel.GetQueryPool().HasPendingQueries() && top->GetTimerFraction() >= 1.0f;
    }
    // Called even with point 0, since that is how Watch learns that the duel has left a point and
    // clears its marks.
    if (!NetReadyForResolution().Watch(ready, point)) return false;
    NetSendReadyForResolution();
    return true;
}

CNetReadyForResolution& NetReadyForResolution()
{
    static CNetReadyForResolution ready;
    return ready;
}

} // namespace NET
