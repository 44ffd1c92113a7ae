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

// A move issued for an undo position. On the host a client's move becomes an instruction; on a
// client only the host's instructions arrive.
template <typename Record>
class CMoveAction final : public INetAction {
public:
    CMoveAction(const Record& record, std::vector<uint8_t> payload, int sender, int32_t kind)
        : m_record(record), m_payload(std::move(payload)), m_sender(sender), m_kind(kind)
    {
    }
    NetActionWait WaitsFor() const override;
    NetActionResult Execute(INetActionDuel& duel) override
    {
        if (!Reached(duel)) return NetActionResult::WAIT;
        auto* moves = dynamic_cast<INetDuelMoves*>(&duel);
        const bool applied = moves && AtItsPlace(duel) && Apply(*moves);
        const NetRequestLink& link = NetRequestLinkTable();
        const bool fromClient = link.host && m_sender != link.localMember;
        if (!applied) {
            ++g_counts.failed;
            if (fromClient) Fail();
            if (!link.host) g_counts.resyncWanted = true;
            return NetActionResult::DONE;
        }
        ++g_counts.applied;
        if (fromClient) {
            // The instruction every peer applies at the same position, under the host's stamp.
            std::vector<uint8_t> instruction(4, 0);
            instruction.insert(instruction.end(), m_payload.begin(), m_payload.end());
            const uint32_t stamp = link.nextStamp ? link.nextStamp() : 0;
            const int at = 4 + NetActionStampOffset(m_kind);
            for (int i = 0; i < 4; ++i) instruction[size_t(at + i)] = uint8_t(stamp >> (8 * i));
            Send(ClassIndex(), -1, std::move(instruction));
            ++g_counts.resent;
        }
        return NetActionResult::DONE;
    }

private:
    bool Reached(const INetActionDuel& duel) const;
    bool AtItsPlace(const INetActionDuel& duel) const;
    bool Apply(INetDuelMoves& moves);
    int ClassIndex() const;
    void Fail();

    Record m_record;
    std::vector<uint8_t> m_payload;
    int m_sender;
    int32_t m_kind;
};

// Plays and abilities apply at their undo position; declarations in their step.
template <typename Record>
NetActionWait CMoveAction<Record>::WaitsFor() const
{
    NetActionWait w;
    w.kind = NetActionWait::UNDO_POSITION;
    w.position = int32_t(m_record.undoPosition);
    return w;
}
template <typename Record>
bool CMoveAction<Record>::Reached(const INetActionDuel& duel) const
{
    return int32_t(m_record.undoPosition) <= duel.UndoPosition();
}
template <typename Record>
bool CMoveAction<Record>::AtItsPlace(const INetActionDuel& duel) const
{
    return int32_t(m_record.undoPosition) == duel.UndoPosition();
}
template <>
NetActionWait CMoveAction<NetAttackBlockRecord>::WaitsFor() const
{
    return {};
}
template <>
bool CMoveAction<NetAttackBlockRecord>::Reached(const INetActionDuel& duel) const
{
    return duel.Step() == int32_t(m_record.step);
}
template <>
bool CMoveAction<NetAttackBlockRecord>::AtItsPlace(const INetActionDuel&) const
{
    return true;
}
template <>
bool CMoveAction<NetAttackBlockRecord>::Apply(INetDuelMoves& moves)
{
    return moves.Declare(m_record);
}
template <>
int CMoveAction<NetAttackBlockRecord>::ClassIndex() const
{
    return NET_MSG_ATTACK_BLOCK;
}
template <>
void CMoveAction<NetAttackBlockRecord>::Fail()
{
}

template <>
bool CMoveAction<NetPlayRecord>::Apply(INetDuelMoves& moves)
{
    return moves.Play(m_record);
}
template <>
bool CMoveAction<NetAbilityRecord>::Apply(INetDuelMoves& moves)
{
    return moves.Activate(m_record);
}
template <>
int CMoveAction<NetPlayRecord>::ClassIndex() const
{
    return NET_MSG_PLAY;
}
template <>
int CMoveAction<NetAbilityRecord>::ClassIndex() const
{
    return NET_MSG_ABILITY;
}
template <>
void CMoveAction<NetPlayRecord>::Fail()
{
    std::vector<uint8_t> out(NET_LEN_FAILED);
    NetWriteFailed(out.data(), m_record.playerId);
    Send(NET_MSG_PLAY_FAILED, m_sender, std::move(out));
}
template <>
void CMoveAction<NetAbilityRecord>::Fail()
{
    std::vector<uint8_t> out(NET_LEN_ABILITY_FAILED);
    NetWriteAbilityFailed(out.data(), m_record.objectId, m_record.playerId);
    Send(NET_MSG_ABILITY_FAILED, m_sender, std::move(out));
}

template <typename Record>
bool Queue(CNetActionList& list, const Record& record, const uint8_t* payload, size_t length, int sender, uint32_t nowMs,
           int32_t kind, int classIndex)
{
    NetQueuedAction a;
    a.stamp = record.stamp;
    a.senderMember = sender;
    a.payload.assign(payload, payload + length);
    a.kind = kind;
    a.receivedMs = nowMs;
    a.action = std::make_shared<CMoveAction<Record>>(record, a.payload, sender, kind);
    a.classIndex = classIndex;
    return list.Add(std::move(a));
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

bool NetQueueDeclaration(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetAttackBlockRecord r;
    if (!payload || !NetReadAttackBlock(payload, length, r)) return false;
    return Queue(list, r, payload, length, senderMember, nowMs, NetDeclarationActionKind(r.kind),
                 NET_MSG_ATTACK_BLOCK_REQUEST);
}

bool NetQueuePlay(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetPlayRecord r;
    if (!payload || !NetReadPlay(payload, length, r)) return false;
    return Queue(list, r, payload, length, senderMember, nowMs, NET_ACTION_PLAY, NET_MSG_PLAY);
}

bool NetQueueAbility(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetAbilityRecord r;
    if (!payload || !NetReadAbility(payload, length, r)) return false;
    return Queue(list, r, payload, length, senderMember, nowMs, NET_ACTION_ABILITY, NET_MSG_ABILITY);
}

} // namespace NET
