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
    NetActionWait WaitsFor() const override
    {
        NetActionWait w;
        w.kind = NetActionWait::UNDO_POSITION;
        w.position = int32_t(m_record.undoPosition);
        return w;
    }
    NetActionResult Execute(INetActionDuel& duel) override
    {
        const int32_t position = int32_t(m_record.undoPosition);
        if (position > duel.UndoPosition()) return NetActionResult::WAIT;
        auto* moves = dynamic_cast<INetDuelMoves*>(&duel);
        const bool applied = moves && position == duel.UndoPosition() && Apply(*moves);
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
    bool Apply(INetDuelMoves& moves);
    int ClassIndex() const;
    void Fail();

    Record m_record;
    std::vector<uint8_t> m_payload;
    int m_sender;
    int32_t m_kind;
};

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
           int32_t kind)
{
    NetQueuedAction a;
    a.stamp = record.stamp;
    a.senderMember = sender;
    a.payload.assign(payload, payload + length);
    a.kind = kind;
    a.receivedMs = nowMs;
    a.action = std::make_shared<CMoveAction<Record>>(record, a.payload, sender, kind);
    a.classIndex = kind == NET_ACTION_PLAY ? NET_MSG_PLAY : NET_MSG_ABILITY;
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

NetRequestLink& NetRequestLinkTable()
{
    static NetRequestLink link;
    return link;
}

const NetRequestCounts& NetGetRequestCounts() { return g_counts; }
void NetResetRequestCounts() { g_counts = NetRequestCounts{}; }

bool NetQueuePlay(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetPlayRecord r;
    if (!payload || !NetReadPlay(payload, length, r)) return false;
    return Queue(list, r, payload, length, senderMember, nowMs, NET_ACTION_PLAY);
}

bool NetQueueAbility(CNetActionList& list, const uint8_t* payload, size_t length, int senderMember, uint32_t nowMs)
{
    NetAbilityRecord r;
    if (!payload || !NetReadAbility(payload, length, r)) return false;
    return Queue(list, r, payload, length, senderMember, nowMs, NET_ACTION_ABILITY);
}

} // namespace NET
