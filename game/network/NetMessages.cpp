// The catalogue, its registration and the dispatcher in front of every game handler.
#include "game/network/NetMessages.h"

#include "engine/system/ErrorCodes.h"

#include <cstring>

namespace NET {

uint32_t NetRequestCounter = 0;
uint32_t NetActionSequence = 0;

namespace {

constexpr uint16_t G = NET_CLASS_G, GF = NET_CLASS_GF, F = NET_CLASS_F;
constexpr NetSenderRule ANY = NET_FROM_ANY_MEMBER, HOST = NET_FROM_HOST, OWNER = NET_FROM_OWNER, EITHER = NET_FROM_HOST_OR_OWNER;

// Order = registration order = id order. Lengths of variable classes that no sender fixes are
// 4 (no payload). The set-up classes only the host sends in practice are host-only rows. The
// duel's moves and answers come from the host (its instructions) or from the owner of the
// player they name (a client's requests): the participant named by the network player id in
// the payload (NetInstallActionSenders). A client's attack or block declaration travels to the
// host as an "ATTACK BLOCK INSTRUCTION" like the host's own, so that class takes both.
const NetClassRow kCatalogue[NET_GAME_CLASS_COUNT] = {
    {"Start Loading Game", G, 64, 64, HOST},
    {"Status Message", F, 18, 18, EITHER},
    // Undo positions only feed the drift and stuck watches: they ride in other traffic.
    {"UndoMessage", F | DDCLASS_RIDES_ALONG, 10, 10, ANY},
    {"HeartBeat Message", F, 4, 4, ANY},
    {"AlternateStatus Message", F, 17, 17, EITHER},
    {"TEam change Spec", G, 4, 4, ANY},
    {"Team Request Spec", G, 4, 6, ANY},
    {"Force Change Same Deck", G, 5, 4, HOST},
    {"Local Spec", GF, 13, 13, HOST},
    {"AppVersionMessage", GF, 6, 6, ANY},
    {"Content Spec", GF, 20, 20, HOST},
    {"AwardInviteAchievement", GF, 8, 8, ANY},
    {"Local Spec", GF, 4, 4, HOST},
    {"Synch", G, 17, 17, HOST},
    {"Entire Buffer ", G, 4, 4, HOST},
    {"Entire Buffer ", G, 4, 4, ANY},
    {"Entire Buffer ", G, 12, 12, ANY},
    {"Request More Info", G, 12, 12, HOST},
    {"Request More Info", G, 4, 4, ANY},
    {"Finish Synch Insturctio", G, 4, 4, HOST},
    {"Proper Info", G, 12, 12, ANY},
    {"Send More Info ", G, 13, 13, ANY},
    // The moves: the peer's answer to one (its next request, its readiness) carries their
    // acknowledgement back.
    {"Request/instruction to play a card", G | DDCLASS_UNHURRIED_ACK, 32, 32, EITHER},
    {"HOST PLAY INSTRUCTION", G | DDCLASS_UNHURRIED_ACK, 36, 36, EITHER},
    {"ATTACK BLOCK REQUEST", G | DDCLASS_UNHURRIED_ACK, 36, 36, OWNER},
    {"ATTACK BLOCK INSTRUCTION", G | DDCLASS_UNHURRIED_ACK, 36, 36, EITHER},
    {"Target Notification", G, 196, 196, EITHER},
    {"Colour Notification", G, 32, 32, EITHER},
    {"Multi Choice Notification", G, 44, 44, EITHER},
    {"Pump Query Notification", G, 32, 32, EITHER},
    {"Put in Library Notification", G, 12, 12, ANY},
    {"Put in Library Notification", G, 44, 44, EITHER},
    {"PLAY FAILED INSTRUCTION", GF, 4, 4, HOST},
    {"ABILITY FAILED INSTRUCTION", G, 10, 10, HOST},
    {"INTERRUPT FAILED INSTRUCTION", GF, 4, 4, HOST},
    {"INTERRUPT FAILED INSTRUCTION", GF, 4, 4, HOST},
    {"TARGET QUERY FAILED INSTRUCTION", GF, 4, 4, HOST},
    {"TARGET QUERY CONFIRMED INSTRUCTION", GF, 4, 4, ANY},
    {"COLOUR QUERY FAILED INSTRUCTION", GF, 4, 4, HOST},
    {"PUMP QUERY FAILED INSTRUCTION", GF, 4, 4, HOST},
    {"MULTI QUERY FAILED INSTRUCTION", GF, 4, 4, HOST},
    {"ASSIGN DAMAGE INSTRUCTION", GF, 4, 4, HOST},
    {"ASK TO RESEND ", GF, 4, 4, ANY},
    {"Target Notification", G, 196, 196, HOST},
    {"ASK TO RESEND MANA", GF, 4, 4, ANY},
    {"Pump BACKUP Notification", G, 32, 32, HOST},
    {"ASK TO RESEND COLOUR", GF, 4, 4, ANY},
    {"MANA BACKUP Notification", G, 32, 32, HOST},
    {"ASK TO RESEND MULTI", GF, 4, 4, ANY},
    {"MULTI BACKUP Notification", G, 44, 44, HOST},
    {"ASK TO RESEND COLOUR", GF, 4, 4, ANY},
    {"MANA BACKUP Notification", G, 4, 4, HOST},
    {"Assign DAMAGE Notification", G, 4, 4, ANY},
    {"Initilaise DAMAGE Notification", G, 4, 4, ANY},
    {"Mulligan", G, 12, 8, EITHER},
    {"READY FOR RESOLUTION", G, 4, 4, ANY},
    {"Text Message", G, 9, 9, ANY},
    {"Slot Assigning", G, 8, 8, HOST},
    {"Requesting assigned slot", GF, 4, 4, ANY},
    {"AI Takeover Changed", G, 8, 8, HOST},
    {"Game Setting Changed", G, 8, 8, HOST},
    {"Game Setting Changed", G, 8, 8, HOST},
    {"Game Setting Changed", G, 12, 12, HOST},
    {"Allowed to pass the response gate", G, 4, 4, ANY},
    // A seat's Continue and the host's step and combat gates: nobody waits on their delivery, so
    // their acknowledgements wait for other traffic (the most numerous messages of a duel).
    {"", G | DDCLASS_UNHURRIED_ACK, 32, 32, EITHER},
    {"", G | DDCLASS_UNHURRIED_ACK, 28, 28, HOST},
    {"", G, 24, 24, EITHER},
    {"", GF, 4, 4, HOST},
    {"", G | DDCLASS_UNHURRIED_ACK, 24, 24, EITHER},
    {"Frequently sent deck info", G, 48, 48, EITHER},
    {"Infrequently sent deck info", G, 160, 160, EITHER},
    {"RequestDeckInfo", G, 12, 12, HOST},
    {"PlayerDetails", G, 24, 24, EITHER},
    {"SwitchSlots", G, 7, 7, HOST},
    {"ToggleSwitchSlots", G, 5, 5, EITHER},
    {"SendBlockingOrder", G, 36, 36, EITHER},
    {"SendStopPeeping", G, 5, 5, ANY},
    {"Mana Query Notification", G, 28, 28, EITHER},
};

struct Registry {
    bool registered = false;
    uint16_t first = 0;
    NetGameHandler handlers[NET_GAME_CLASS_COUNT] = {};
    NetNamedPlayer named[NET_GAME_CLASS_COUNT] = {};
    NetGameHandler failed[NET_GAME_CLASS_COUNT] = {};
    NetGameHandler delivered[NET_GAME_CLASS_COUNT] = {};
    NetMessageDrops drops;
};
Registry s_reg;

bool FromHost(const qvDDMessageInfo& info)
{
    const qvDDMember* host = DDGetHostMember();
    return info.sender && host && info.sender == host && !(host->flags & QV_MEMBER_LOCAL);
}

bool FromOwner(int index, const qvDDMessageInfo& info)
{
    if (!info.sender || !s_reg.named[index]) return false;
    const int id = s_reg.named[index](info);
    qvDDPlayerRecord* p = nullptr;
    return id >= 0 && DDFindPlayer(&p, id) == 0 && p->member == info.sender;
}

// The layer could not deliver a guaranteed message of the class: its failure handler, if any.
int DispatchFailed(const qvDDMessageInfo& info)
{
    if (!info.message) return 0;
    const int index = NetGameClassIndex(uint16_t(qv_GetU16(info.message) & QV_MSG_CLASS_MASK));
    if (index < 0 || !s_reg.failed[index]) return 0;
    return s_reg.failed[index](info);
}

// The layer delivered a guaranteed message of the class: its delivery handler, if any.
int DispatchDelivered(const qvDDMessageInfo& info)
{
    if (!info.message) return 0;
    const int index = NetGameClassIndex(uint16_t(qv_GetU16(info.message) & QV_MSG_CLASS_MASK));
    if (index < 0 || !s_reg.delivered[index]) return 0;
    return s_reg.delivered[index](info);
}

int Dispatch(const qvDDMessageInfo& info)
{
    if (!info.message) return 0;
    const int index = NetGameClassIndex(uint16_t(qv_GetU16(info.message) & QV_MSG_CLASS_MASK));
    if (index < 0) return 0;
    if (!NetSenderAllowed(index, info)) {
        ++s_reg.drops.wrongSender;
        ++s_reg.drops.perClass[index];
        return 0;
    }
    if (info.length < kCatalogue[index].minLength) {
        ++s_reg.drops.tooShort;
        ++s_reg.drops.perClass[index];
        return 0;
    }
    // Every game handler answers 0: a refusal of the layer would mean something else.
    if (NetGameHandler h = s_reg.handlers[index]) h(info);
    return 0;
}

} // namespace

const NetClassRow& NetGameClassRow(int index) { return kCatalogue[index >= 0 && index < NET_GAME_CLASS_COUNT ? index : 0]; }

bool NetSendToMember(int index, qvDDMember* member, const uint8_t* message, size_t length, bool ridesAlong)
{
    const uint16_t classId = NetGameClassId(index);
    if (!classId || !member || (member->flags & (QV_MEMBER_LOCAL | QV_MEMBER_REMOVED))) return false;
    const bool fixed = NetGameClassRow(index).flags & DDCLASS_FIXED_LENGTH;
    const size_t from = fixed ? 2 : 4;
    qvDDSendRequest r;
    r.classId = classId;
    r.destination = QV_DEST_MEMBER;
    r.member = member;
    if (!fixed) {
        r.requestFlags = QV_SEND_LENGTH;
        r.length = uint32_t(length);
    }
    if (ridesAlong) r.requestFlags |= QV_SEND_RIDES_ALONG;
    if (DDSend(r) != 0 || !r.message) return false;
    std::memcpy(r.message + from, message + from, length - from);
    return true;
}

int NetRegisterGameMessages()
{
    s_reg.registered = false;
    for (int i = 0; i < NET_GAME_CLASS_COUNT; ++i) {
        const NetClassRow& row = kCatalogue[i];
        qvDDClassDesc d;
        d.name = row.name;
        d.flags = row.flags;
        d.length = row.length;
        d.handler = Dispatch;
        d.failed = DispatchFailed;
        d.delivered = DispatchDelivered;
        if (DDRegisterMessageClass(d) != 0) return qv_Fail(QV_DD_ERR_CLASS);
        if (i == 0) s_reg.first = d.id;
    }
    s_reg.registered = true;
    NetRequestCounter = 0;
    return 0;
}

bool NetGameMessagesRegistered() { return s_reg.registered; }

uint16_t NetGameClassId(int index)
{
    if (!s_reg.registered || index < 0 || index >= NET_GAME_CLASS_COUNT) return 0;
    return uint16_t(s_reg.first + index);
}

int NetGameClassIndex(uint16_t classId)
{
    if (!s_reg.registered || classId < s_reg.first || classId >= s_reg.first + NET_GAME_CLASS_COUNT) return -1;
    return int(classId - s_reg.first);
}

void NetSetGameHandler(int index, NetGameHandler handler)
{
    if (index >= 0 && index < NET_GAME_CLASS_COUNT) s_reg.handlers[index] = handler;
}

void NetSetGameFailedHandler(int index, NetGameHandler handler)
{
    if (index >= 0 && index < NET_GAME_CLASS_COUNT) s_reg.failed[index] = handler;
}

void NetSetGameDeliveredHandler(int index, NetGameHandler handler)
{
    if (index >= 0 && index < NET_GAME_CLASS_COUNT) s_reg.delivered[index] = handler;
}

void NetSetNamedPlayer(int index, NetNamedPlayer named)
{
    if (index >= 0 && index < NET_GAME_CLASS_COUNT) s_reg.named[index] = named;
}

bool NetSenderAllowed(int index, const qvDDMessageInfo& info)
{
    if (index < 0 || index >= NET_GAME_CLASS_COUNT || !info.sender) return false;
    switch (kCatalogue[index].rule) {
    case NET_FROM_ANY_MEMBER: return !(info.sender->flags & QV_MEMBER_REMOVED);
    case NET_FROM_HOST: return FromHost(info);
    case NET_FROM_OWNER: return FromOwner(index, info);
    case NET_FROM_HOST_OR_OWNER: return FromHost(info) || FromOwner(index, info);
    }
    return false;
}

const NetMessageDrops& NetGetMessageDrops() { return s_reg.drops; }

int NetRefuseMessage(int index)
{
    ++s_reg.drops.malformed;
    if (index >= 0 && index < NET_GAME_CLASS_COUNT) ++s_reg.drops.perClass[index];
    return 0;
}
void NetResetMessageDrops() { s_reg.drops = NetMessageDrops{}; }

} // namespace NET
