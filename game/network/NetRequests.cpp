// Plays and ability activations: queued, applied at their undo position, re-sent by the host.
#include "game/network/NetRequests.h"

#include "engine/net/DataDist.h"
#include "game/network/NetGame.h"
#include "game/network/NetMessages.h"
#include "game/network/NetQueryActions.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <algorithm>
#include <cstring>

#include <memory>

namespace NET {

namespace {

NetRequestCounts g_counts;

void Send(int classIndex, int toMember, std::vector<uint8_t> payload)
{
    if (NetRequestLinkTable().send) NetRequestLinkTable().send(classIndex, toMember, payload);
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
        if (m_rules.reached && !m_rules.reached(duel)) return NetActionResult::WAIT;
        auto* moves = dynamic_cast<INetDuelMoves*>(&duel);
        const bool applied =
            moves && (!m_rules.inPlace || m_rules.inPlace(duel)) && m_rules.apply && m_rules.apply(*moves);
        const NetRequestLink& link = NetRequestLinkTable();
        const bool fromClient = link.host && m_sender != link.localMember;
        if (!applied) {
            ++g_counts.failed;
            if (fromClient && m_rules.failClass >= 0) Send(m_rules.failClass, m_sender, m_rules.failMessage);
            if (!link.host) g_counts.resyncWanted = true;
            return NetActionResult::DONE;
        }
        ++g_counts.applied;
        if (fromClient && m_rules.instructionClass >= 0) {
            // The instruction every peer applies at the same place, under the host's stamp: each
            // of its messages carries it.
            const uint32_t stamp = link.nextStamp ? link.nextStamp() : 0;
            const size_t piece = m_rules.pieceSize ? m_rules.pieceSize : m_payload.size();
            for (size_t from = 0; from < m_payload.size() || from == 0; from += piece) {
                const size_t to = std::min(m_payload.size(), from + piece);
                std::vector<uint8_t> instruction(4, 0);
                instruction.insert(instruction.end(), m_payload.begin() + std::ptrdiff_t(from),
                                   m_payload.begin() + std::ptrdiff_t(to));
                const int at = 4 + NetActionStampOffset(m_rules.kind);
                if (at >= 4 && size_t(at) + 4 <= instruction.size())
                    for (int i = 0; i < 4; ++i) instruction[size_t(at + i)] = uint8_t(stamp >> (8 * i));
                Send(m_rules.instructionClass, -1, std::move(instruction));
                if (to >= m_payload.size()) break;
            }
            ++g_counts.resent;
        }
        return NetActionResult::DONE;
    }

private:
    NetMoveRules m_rules;
    std::vector<uint8_t> m_payload;
    int m_sender;
};

std::vector<uint8_t> FailedMessage(uint32_t playerId)
{
    std::vector<uint8_t> out(NET_LEN_FAILED);
    NetWriteFailed(out.data(), playerId);
    return out;
}

int OnPlay(const qvDDMessageInfo& info)
{
    if (!info.sender || info.length < 4) return NetRefuseMessage(NET_MSG_PLAY);
    if (!NetQueuePlay(NetActionList(), info.message + 4, info.length - 4, info.sender->id, info.receiveMs))
        return NetRefuseMessage(NET_MSG_PLAY);
    return 1;
}

int OnAbility(const qvDDMessageInfo& info)
{
    if (!info.sender || info.length < 4) return NetRefuseMessage(NET_MSG_ABILITY);
    if (!NetQueueAbility(NetActionList(), info.message + 4, info.length - 4, info.sender->id, info.receiveMs))
        return NetRefuseMessage(NET_MSG_ABILITY);
    return 1;
}

// A declaration's request (to the host) or instruction (from it).
template <int Class>
int OnDeclaration(const qvDDMessageInfo& info)
{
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
    if (!classId) return;
    qvDDSendRequest r;
    r.classId = classId;
    if (toMember >= 0) {
        r.member = DDFindMember(toMember);
        if (!r.member) return;
        r.destination = QV_DEST_MEMBER;
    } else {
        r.destination = QV_DEST_SESSION;
    }
    const bool fixed = NetGameClassRow(classIndex).flags & DDCLASS_FIXED_LENGTH;
    const size_t from = fixed ? 2 : 4; // the head the layer writes
    if (message.size() < from) return;
    if (!fixed) {
        r.requestFlags = QV_SEND_LENGTH;
        r.length = uint32_t(message.size());
    }
    if (DDSend(r) != 0 || !r.message) return;
    std::memcpy(r.message + from, message.data() + from, message.size() - from);
}

} // namespace

void NetInstallRequestHandlers()
{
    NetSetGameHandler(NET_MSG_PLAY, OnPlay);
    NetSetGameHandler(NET_MSG_ABILITY, OnAbility);
    NetSetGameHandler(NET_MSG_ATTACK_BLOCK_REQUEST, OnDeclaration<NET_MSG_ATTACK_BLOCK_REQUEST>);
    NetSetGameHandler(NET_MSG_ATTACK_BLOCK, OnDeclaration<NET_MSG_ATTACK_BLOCK>);
    NetRequestLink& link = NetRequestLinkTable();
    if (!link.send) link.send = SendOverSession;
    if (!link.nextStamp) link.nextStamp = [] { return ++NetRequestCounter; };
}

int32_t CNetDuelMoves::UndoPosition() const { return m_duel.GetUndoBuffer().GetRecordCount(); }
int32_t CNetDuelMoves::Turn() const { return m_duel.GetTurnStructure().GetTurnNumber(); }
int32_t CNetDuelMoves::Step() const { return int32_t(m_duel.GetTurnStructure().GetStep()); }

bool CNetDuelMoves::Play(const NetPlayRecord& play)
{
    VOR::CPlayer* player = m_duel.FindPlayerByUniqueId(int32_t(play.playerId));
    VOR::CObject* object = m_duel.FindObjectByKey(int32_t(play.objectId));
    if (!player || !object || object->GetZone() != int32_t(play.zone)) return false;
    const VOR::CAbility* casting = nullptr;
    if (play.alternative) {
        casting = object->GetAbilitySet().FindById(int32_t(play.abilityId));
        if (!casting) return false;
    }
    return object->Play(player, false, false, false, casting);
}

bool CNetDuelMoves::Activate(const NetAbilityRecord& ability)
{
    VOR::CPlayer* player = m_duel.FindPlayerByUniqueId(int32_t(ability.playerId));
    VOR::CObject* object = m_duel.FindObjectByKey(int32_t(ability.objectId));
    if (!player || !object || object->GetZone() != int32_t(ability.zone)) return false;
    VOR::CAbility* a = object->GetAbilitySet().FindById(int32_t(ability.abilityId));
    return a && a->Activate(player, nullptr, std::max<int32_t>(1, ability.activations));
}

uint32_t NetRunActionList(VOR::CDuel& duel, uint32_t nowMs)
{
    NetRequestLink& link = NetRequestLinkTable();
    link.host = DDIsHost();
    if (const qvDDMember* local = DDGetLocalMember()) link.localMember = local->id;
    CNetDuelMoves moves(duel);
    return NetActionList().Run(moves, nowMs, !link.host);
}

bool CNetDuelMoves::Declare(const NetAttackBlockRecord& d)
{
    VOR::CPlayer* player = m_duel.FindPlayerByUniqueId(int32_t(d.playerId));
    VOR::CObject* object = m_duel.FindObjectByKey(int32_t(d.objectId));
    if (!player || !object || object->GetZone() != VOR::ZONE_BATTLEFIELD || object->GetController() != player) return false;
    switch (d.kind) {
    case NET_DECLARE_ATTACK_PLAYER: {
        VOR::CPlayer* attacked = m_duel.FindPlayerByUniqueId(int32_t(d.target));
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
    case NET_DECLARE_NOTHING: return true;
    case NET_DECLARE_WITHDRAW_ATTACKER: object->WithdrawFromCombat(nullptr, false); return true;
    case NET_DECLARE_WITHDRAW_BLOCKER: {
        VOR::CObject* attacker = d.target ? m_duel.FindObjectByKey(int32_t(d.target)) : nullptr;
        object->WithdrawFromCombat(attacker, false);
        return true;
    }
    default: return false;
    }
}

NetRequestLink& NetRequestLinkTable()
{
    static NetRequestLink link;
    return link;
}

const NetRequestCounts& NetGetRequestCounts() { return g_counts; }
void NetResetRequestCounts() { g_counts = NetRequestCounts{}; }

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
    a.payload.assign(payload, payload + length);
    a.kind = rules.kind;
    a.classIndex = rules.instructionClass;
    a.receivedMs = nowMs;
    a.action = std::make_shared<CMoveAction>(std::move(rules), a.payload, senderMember);
    return list.Add(std::move(a));
}

bool NetQueueDeclaration(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetAttackBlockRecord r;
    if (!payload || !NetReadAttackBlock(payload, length, r)) return false;
    NetMoveRules rules;
    rules.kind = NetDeclarationActionKind(r.kind);
    rules.instructionClass = NET_MSG_ATTACK_BLOCK;
    const int32_t step = r.step;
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
    rules.failMessage = FailedMessage(r.playerId);
    NetWaitForUndoPosition(rules, r.undoPosition);
    rules.apply = [r](INetDuelMoves& m) { return m.Play(r); };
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
    NetWriteAbilityFailed(rules.failMessage.data(), r.objectId, r.playerId);
    NetWaitForUndoPosition(rules, r.undoPosition);
    rules.apply = [r](INetDuelMoves& m) { return m.Activate(r); };
    return NetQueueMove(list, std::move(rules), payload, length, r.stamp, senderMember, nowMs);
}

} // namespace NET
