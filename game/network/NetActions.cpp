// The duel moves' wire records and the kinds' table.
#include "game/network/NetActions.h"

#include "engine/net/DataDist.h"
#include "engine/net/NAL.h"
#include "game/network/NetMessages.h"
#include "game/network/NetPlayers.h"

#include <cstring>

namespace NET {

namespace {

// Packs and unpacks the fixed-size payloads of plays, abilities and declarations, and keeps the
// one table that ties an action kind to its payload size and the place of its time stamp. The
// size, offset and stamp lookups all go through Row, so a number without a row there has size 0,
// offset -1 and no readable stamp. A writer clears its buffer and fills fixed offsets, and the
// matching reader takes the same ones, so the pair, the length constant and the kind's row must
// change together. NetInstallActionSenders tells the dispatcher how to find the participant a
// message names.
struct KindRow {
    int32_t kind;
    size_t size;
    int stampAt;
};
// In every row stampAt + 4 stays within size, so a length check alone covers the stamp's read: the
// ability's stamp at 28 ends exactly at its 32 bytes. The four declaration kinds share one record
// and so one layout.
constexpr KindRow kKinds[] = {
    {NET_ACTION_ATTACK, NET_LEN_ATTACK_BLOCK, 24},
    {NET_ACTION_BLOCK, NET_LEN_ATTACK_BLOCK, 24},
    {NET_ACTION_WITHDRAW_ATTACKER, NET_LEN_ATTACK_BLOCK, 24},
    {NET_ACTION_WITHDRAW_BLOCKER, NET_LEN_ATTACK_BLOCK, 24},
    {NET_ACTION_PLAY, NET_LEN_PLAY, 16},
    {NET_ACTION_ABILITY, NET_LEN_ABILITY, 28},
    {NET_ACTION_TARGET, 192, 176},
    {NET_ACTION_COLOUR, 28, 16},
    {NET_ACTION_INTERRUPT, 40, 16},
    {NET_ACTION_MULTI_CHOICE, 40, 16},
    {NET_ACTION_PUMP, 28, 20},
    {NET_ACTION_CONTINUE, 28, 8},
    {NET_ACTION_GATE, 24, 8},
    {NET_ACTION_DIE_ROLL, 20, 8},
    {NET_ACTION_COMBAT_GATE, 20, 8},
    {NET_ACTION_MANA, 24, 16},
};

const KindRow* Row(int32_t kind)
{
    for (const KindRow& r : kKinds)
        if (r.kind == kind) return &r;
    return nullptr;
}

} // namespace

size_t NetActionPayloadSize(int32_t kind)
{
    const KindRow* r = Row(kind);
    return r ? r->size : 0;
}

int NetActionStampOffset(int32_t kind)
{
    const KindRow* r = Row(kind);
    return r ? r->stampAt : -1;
}

bool NetReadActionStamp(int32_t kind, const uint8_t* payload, size_t length, uint32_t& stamp)
{
    const KindRow* r = Row(kind);
    // The exact length is what bounds the read below. On false the caller's stamp keeps its old
    // value.
    if (!r || !payload || length != r->size) return false;
    stamp = qv_GetU32(payload + r->stampAt);
    return true;
}

bool NetActionLimitedPerFrame(int32_t kind)
{
    // The range is 24 to 35, so the declarations (15 to 18) fall outside it, and so does kind 0,
    // which blocking orders are queued under.
    return kind >= NET_ACTION_PLAY && kind <= NET_ACTION_MANA && kind != NET_ACTION_INTERRUPT && kind != NET_ACTION_COMBAT_GATE;
}

// Team 0, seat 1 gives (1 << 8) | 2 = 258. Adding one to both keeps 0 from being a participant's
// id; a seat above 254 would spill into the team's bits.
uint32_t NetNetworkId(int32_t team, int32_t seat) { return (uint32_t(team + 1) << 8) | uint32_t(seat + 1); }

void NetWritePlay(uint8_t* out, const NetPlayRecord& r)
{
    // Bytes 2 and 3 belong to no field; clearing first sends them as zero instead of whatever the
    // buffer held. The buffer must have room for NET_LEN_PLAY bytes.
    std::memset(out, 0, NET_LEN_PLAY);
    qv_PutU16(out, r.sequence);
    qv_PutU32(out + 4, r.undoPosition);
    qv_PutU32(out + 8, r.playerId);
    qv_PutU32(out + 12, r.objectId);
    qv_PutU32(out + 16, r.stamp);
    out[20] = r.zone;
    out[21] = r.sendCount;
    out[22] = r.window;
    out[23] = r.alternative;
    qv_PutU32(out + 24, r.abilityId);
}

bool NetReadPlay(const uint8_t* in, size_t length, NetPlayRecord& r)
{
    if (!in || length != NET_LEN_PLAY) return false;
    r.sequence = qv_GetU16(in);
    r.undoPosition = qv_GetU32(in + 4);
    r.playerId = qv_GetU32(in + 8);
    r.objectId = qv_GetU32(in + 12);
    r.stamp = qv_GetU32(in + 16);
    r.zone = in[20];
    r.sendCount = in[21];
    r.window = in[22];
    r.alternative = in[23];
    r.abilityId = qv_GetU32(in + 24);
    return true;
}

void NetWriteAbility(uint8_t* out, const NetAbilityRecord& r)
{
    std::memset(out, 0, NET_LEN_ABILITY);
    qv_PutU16(out, r.sequence);
    qv_PutU32(out + 4, r.undoPosition);
    qv_PutU32(out + 8, r.playerId);
    qv_PutU32(out + 12, r.objectId);
    // The zone takes four bytes here but one in a play, so the two layouts part after offset 16
    // and the stamp ends up at 28.
    qv_PutU32(out + 16, r.zone);
    qv_PutU32(out + 20, r.abilityId);
    out[24] = r.activations;
    out[25] = r.window;
    qv_PutU32(out + 28, r.stamp);
}

bool NetReadAbility(const uint8_t* in, size_t length, NetAbilityRecord& r)
{
    if (!in || length != NET_LEN_ABILITY) return false;
    r.sequence = qv_GetU16(in);
    r.undoPosition = qv_GetU32(in + 4);
    r.playerId = qv_GetU32(in + 8);
    r.objectId = qv_GetU32(in + 12);
    r.zone = qv_GetU32(in + 16);
    r.abilityId = qv_GetU32(in + 20);
    r.activations = in[24];
    r.window = in[25];
    r.stamp = qv_GetU32(in + 28);
    return true;
}

void NetWriteAttackBlock(uint8_t* out, const NetAttackBlockRecord& r)
{
    // Bytes 4 to 7 are left zero: a declaration carries no undo position.
    std::memset(out, 0, NET_LEN_ATTACK_BLOCK);
    qv_PutU16(out, r.sequence);
    qv_PutU32(out + 8, r.objectId);
    qv_PutU32(out + 12, r.playerId);
    qv_PutU32(out + 16, r.target);
    qv_PutU32(out + 20, r.extra);
    qv_PutU32(out + 24, r.stamp);
    out[28] = r.kind;
    out[29] = r.step;
    out[30] = r.zone;
    out[31] = r.sendCount;
}

bool NetReadAttackBlock(const uint8_t* in, size_t length, NetAttackBlockRecord& r)
{
    // The length is tested first, so byte 28 is read only when it exists. A declaration kind of 6
    // or more is refused before any field of r changes.
    if (!in || length != NET_LEN_ATTACK_BLOCK || in[28] > NET_DECLARE_WITHDRAW_BLOCKER) return false;
    r.sequence = qv_GetU16(in);
    r.objectId = qv_GetU32(in + 8);
    r.playerId = qv_GetU32(in + 12);
    r.target = qv_GetU32(in + 16);
    r.extra = qv_GetU32(in + 20);
    r.stamp = qv_GetU32(in + 24);
    r.kind = in[28];
    r.step = in[29];
    r.zone = in[30];
    r.sendCount = in[31];
    return true;
}

int32_t NetDeclarationActionKind(uint8_t declaration)
{
    switch (declaration) {
    case NET_DECLARE_BLOCK: return NET_ACTION_BLOCK;
    case NET_DECLARE_WITHDRAW_ATTACKER: return NET_ACTION_WITHDRAW_ATTACKER;
    case NET_DECLARE_WITHDRAW_BLOCKER: return NET_ACTION_WITHDRAW_BLOCKER;
    // Takes 0, 1 and 3, and would take any number above 5 too; NetReadAttackBlock refuses those
    // beforehand.
    default: return NET_ACTION_ATTACK;
    }
}

namespace {

// The session player id of the participant named at the message's byte `at` (-1: none known).
template <size_t At>
int NamedAt(const qvDDMessageInfo& info)
{
    // At counts from the start of the message, head included: NamedAt<12> needs at least 16 bytes.
    if (!info.message || info.length < At + 4) return -1;
    const NetPlayerInfo* p = NetFindPlayerByKey(qv_GetU32(info.message + At));
    return p && p->ddPlayer ? p->ddPlayer->id : -1;
}

} // namespace

void NetInstallActionSenders()
{
    // The message head is 4 bytes: payload offset 8 is message byte 12, offset 12 byte 16.
    NetSetNamedPlayer(NET_MSG_PLAY, NamedAt<12>);
    NetSetNamedPlayer(NET_MSG_ABILITY, NamedAt<12>);
    for (NetGameClass index : {NET_MSG_ATTACK_BLOCK_REQUEST, NET_MSG_ATTACK_BLOCK, NET_MSG_TARGET_ANSWER, NET_MSG_COLOUR_ANSWER, NET_MSG_MULTI_ANSWER,
                               NET_MSG_PUMP_ANSWER, NET_MSG_INTERRUPT, NET_MSG_CONTINUE, NET_MSG_DIE_ROLL, NET_MSG_COMBAT_GATE,
                               NET_MSG_MANA_QUERY})
        NetSetNamedPlayer(index, NamedAt<16>);
}

} // namespace NET
