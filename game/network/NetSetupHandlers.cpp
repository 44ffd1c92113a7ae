// The set-up messages' handlers, participant functions and fan-out senders.
#include "engine/net/DataDist.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetGame.h"
#include "game/network/NetLobbyScript.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetMessages.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetSetupMessages.h"
#include "game/network/NetVoice.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace NET {

namespace {

// The participant whose session player has the id.
NetPlayerInfo* BySessionId(int id)
{
    if (id < 0) return nullptr;
    for (NetPlayerInfo* p : NetPlayerList()) {
        if (p->ddPlayer && p->ddPlayer->id == id) return p;
    }
    return nullptr;
}

bool IsHost() { return DDIsHost(); }

// How many lobby messages for session players not yet known are kept.
constexpr size_t NET_PENDING_SEATS_MAX = 16;

void MarkChanged(const NetPlayerInfo& p)
{
    if (p.lobbySlot >= 0 && p.lobbySlot < 4) NetLobbySlotMarks().changed[p.lobbySlot] = true;
}

bool Remote(const qvDDMember* m) { return m && !(m->flags & (QV_MEMBER_LOCAL | QV_MEMBER_REMOVED)); }

// A relayed copy goes on to every other member: never back to the one it came from, nor to
// the subject's own member.
void Relay(int index, const qvDDMessageInfo& info, const NetPlayerInfo& subject)
{
    if (!IsHost()) return;
    NetFanOut(index, info.message, info.length, NetGetPlayerHandle(subject), info.sender);
}

int IdPlusOneAt(const qvDDMessageInfo& info, size_t at)
{
    if (!info.message || info.length <= at || info.message[at] == 0 || info.message[at] == 255) return -1;
    return info.message[at] - 1;
}

} // namespace

int NetNamedByStatus(const qvDDMessageInfo& info) { return IdPlusOneAt(info, 5); }

int NetNamedByByte4(const qvDDMessageInfo& info)
{
    if (!info.message || info.length <= 4) return -1;
    return info.message[4];
}

int NetFanOut(int classIndex, const uint8_t* message, size_t length, const qvDDMember* skip, const qvDDMember* skip2, bool ridesAlong)
{
    const uint16_t classId = NetGameClassId(classIndex);
    // Fixed-length classes carry their data from byte 2, the others from byte 4.
    const bool fixed = NetGameClassRow(classIndex).flags & DDCLASS_FIXED_LENGTH;
    const size_t from = fixed ? 2 : 4;
    if (!classId || length < from || (fixed && length != NetGameClassRow(classIndex).length)) return 0;
    std::vector<qvDDMember*> members;
    for (NetPlayerInfo* p : NetPlayerList()) {
        if (IsLocalKind(p->kind)) continue;
        qvDDMember* m = NetGetPlayerHandle(*p);
        if (!Remote(m) || m == skip || m == skip2) continue;
        if (std::find(members.begin(), members.end(), m) == members.end()) members.push_back(m);
    }
    int sent = 0;
    for (qvDDMember* m : members) {
        qvDDSendRequest r;
        r.classId = classId;
        r.destination = QV_DEST_MEMBER;
        r.member = m;
        if (!fixed) {
            r.requestFlags = QV_SEND_LENGTH;
            r.length = uint32_t(length);
        }
        if (ridesAlong) r.requestFlags |= QV_SEND_RIDES_ALONG;
        if (DDSend(r) != 0 || !r.message) continue;
        std::memcpy(r.message + from, message + from, length - from);
        ++sent;
    }
    return sent;
}

namespace {

// Lobby messages for session players this machine does not know yet: a deck, the details or the
// status may come before the player's own creation (the host greets a joiner as soon as it
// appears, before the joiner has the host's player record). The newest of each class per
// session id with its sender, a bounded few, taken again once the player appears.
struct HeldMessage {
    std::vector<uint8_t> message;
    int senderMember = -1;
};
std::map<std::pair<int, int>, HeldMessage> s_held;

// How many held lobby messages are kept: a few classes for each of the pending players.
constexpr size_t NET_HELD_MESSAGES_MAX = 4 * NET_PENDING_SEATS_MAX;

NetHeldCounts s_heldCounts;

void Hold(int classIndex, int sessionId, const qvDDMessageInfo& info)
{
    if (sessionId < 0 || !info.sender) return;
    const auto key = std::make_pair(sessionId, classIndex);
    if (!s_held.count(key) && s_held.size() >= NET_HELD_MESSAGES_MAX) {
        ++s_heldCounts.dropped;
        return;
    }
    if (s_held.count(key)) ++s_heldCounts.replaced;
    ++s_heldCounts.kept;
    s_held[key] = HeldMessage{std::vector<uint8_t>(info.message, info.message + info.length), info.sender->id};
}

// A message of the class for a known player: an older one held for it says nothing more.
void DropHeld(int classIndex, int sessionId)
{
    if (s_held.erase(std::make_pair(sessionId, classIndex))) ++s_heldCounts.replaced;
}

} // namespace

int NetOnDeckInfo(const qvDDMessageInfo& info)
{
    const int index = NetGameClassIndex(uint16_t(qv_GetU16(info.message) & QV_MSG_CLASS_MASK));
    const bool full = index == NET_MSG_DECK_DETAILS;
    NetDeckInfo r;
    if (full ? !NetReadDeckDetails(info.message, info.length, r) : !NetReadDeckInfo(info.message, info.length, r)) return NetRefuseMessage(index);
    NetPlayerInfo* p = BySessionId(r.sessionId);
    if (!p || !p->state) {
        if (!p) Hold(index, r.sessionId, info);
        return 0;
    }
    DropHeld(index, r.sessionId);
    NetPlayerState& s = *p->state;
    s.deckUid = r.deckUid;
    s.deckByte = r.deckByte;
    s.deckFlags = r.deckFlags;
    std::memcpy(s.deckData, r.block, sizeof s.deckData);
    if (full) {
        std::memcpy(s.deckCards, r.cards, sizeof s.deckCards);
        std::memcpy(s.deckExtra, r.extra, sizeof s.deckExtra);
        s.deckCardCount = r.cardCount;
    }
    s.ResolveDeck();
    s.deckInfoReceived = 1;
    if (!full) MarkChanged(*p);
    Relay(index, info, *p);
    return 0;
}

int NetOnPlayerDetails(const qvDDMessageInfo& info)
{
    uint8_t details[20];
    if (!NetReadPlayerDetails(info.message, info.length, details)) return NetRefuseMessage(NET_MSG_PLAYER_DETAILS);
    NetPlayerInfo* p = BySessionId(details[0]);
    if (!p) {
        Hold(NET_MSG_PLAYER_DETAILS, details[0], info);
        return 0;
    }
    DropHeld(NET_MSG_PLAYER_DETAILS, details[0]);
    // This machine's own participants keep the values their profiles give them.
    if (!p->state || IsLocalKind(p->kind)) return 0;
    NetRefreshOptions(*p, details);
    MarkChanged(*p);
    Relay(NET_MSG_PLAYER_DETAILS, info, *p);
    return 0;
}

int NetOnToggleSwitchSlots(const qvDDMessageInfo& info)
{
    uint8_t id = 0;
    if (!NetReadToggleSwitch(info.message, info.length, id)) return NetRefuseMessage(NET_MSG_TOGGLE_SWITCH_SLOTS);
    NetPlayerInfo* p = BySessionId(id);
    if (!p) return 0;
    p->wantsTeamSwitch = p->wantsTeamSwitch ? 0 : 1;
    MarkChanged(*p);
    Relay(NET_MSG_TOGGLE_SWITCH_SLOTS, info, *p);
    return 0;
}

int NetOnSwitchSlots(const qvDDMessageInfo& info)
{
    uint8_t a = 0, b = 0;
    if (!NetReadSwitchSlots(info.message, info.length, a, b)) return NetRefuseMessage(NET_MSG_SWITCH_SLOTS);
    NetSwapSlots(a, b);
    return 0;
}

int NetOnStatus(const qvDDMessageInfo& info)
{
    NetStatusRecord r;
    if (!NetReadStatus(info.message, info.length, r)) return NetRefuseMessage(NET_MSG_STATUS);
    const int id = NetNamedByStatus(info);
    NetPlayerInfo* p = BySessionId(id);
    if (!p) {
        Hold(NET_MSG_STATUS, id, info);
        return 0;
    }
    DropHeld(NET_MSG_STATUS, id);
    // What this machine runs itself it knows better than any peer.
    if (IsLocalKind(p->kind) || !p->state) return 0;
    if (p->netState != r.netState) MarkChanged(*p);
    NetSetNetState(*p, r.netState);
    p->step = r.step;
    p->hasMicrophone = r.hasMicrophone;
    p->state->statusKey = r.statusKey;
    p->state->turnStartMarkB = r.turnStartMarkB;
    p->state->gateValue = r.gateValue;
    Relay(NET_MSG_STATUS, info, *p);
    return 0;
}

int NetOnRequestDeckInfo(const qvDDMessageInfo& info)
{
    NetDeckRequest r;
    if (!NetReadRequestDeckInfo(info.message, info.length, r)) return NetRefuseMessage(NET_MSG_REQUEST_DECK_INFO);
    NetSetGameMode(NET_MODE_COLLECTING_DECKS);
    for (int slot = 0; slot < 4; ++slot) {
        if (NetPlayerInfo* p = BySessionId(r.sessionId[slot]); p && p->state && (r.sessionId[slot] || r.requestFlag[slot]))
            p->state->deckRequestFlag = r.requestFlag[slot];
    }
    for (NetPlayerInfo* p : NetPlayerList()) {
        if (p->state) p->state->deckInfoReceived = 0;
    }
    for (NetPlayerInfo* p : NetLocalPlayerList()) {
        // The host found this participant's deck taken by its team mate: another one, at random,
        // never the shared one.
        // The flag is used up: an empty seat and a session player 0 without the flag read alike, so
        // a flag kept would pick again at every later request.
        if (p->state && p->state->deckRequestFlag) {
            p->state->ChooseDeck(-2, 0, int32_t(p->state->deckUid));
            p->state->deckRequestFlag = 0;
        }
        NetSendDeckInfo(*p, true);
        if (p->state) p->state->deckInfoReceived = 1;
    }
    return 0;
}

namespace {

// Seats the host gave to session players this machine does not know yet (the assignment may
// come before the player's own creation): the session id's seat, taken when the player appears.
std::map<int, uint8_t> s_pendingSeats;

void TakeAssignment(NetPlayerInfo* p, uint8_t slot)
{
    if (slot == NET_NO_SLOT) {
        // The host has no seat for a participant of this machine: the lobby flow takes it back.
        if (IsLocalKind(p->kind) && NetGameHooksTable().flowEvent) NetGameHooksTable().flowEvent(22);
        p->lobbySlot = -1;
        return;
    }
    p->lobbySlot = slot;
    NetEnsureAvatarMask(*p);
    LobbySlot& seat = LobbySlots()[slot];
    seat.occupied = true;
    seat.occupant = p;
    seat.occupantPlayer = p->ddPlayer;
    NetLobbySlotMarks().occupied[slot] = true;
    NetLobbySlotMarks().changed[slot] = true;
}

} // namespace

int NetOnSlotAssigning(const qvDDMessageInfo& info)
{
    NetSlotAssignment r;
    if (!NetReadSlotAssigning(info.message, info.length, r)) return NetRefuseMessage(NET_MSG_SLOT_ASSIGNING);
    const int id = r.sessionIdPlusOne == 255 ? -1 : r.sessionIdPlusOne - 1;
    NetPlayerInfo* p = BySessionId(id);
    if (!p) {
        // Kept for the player's arrival (the newest seat for an id; a bounded few).
        if (id >= 0 && (s_pendingSeats.count(id) || s_pendingSeats.size() < NET_PENDING_SEATS_MAX)) s_pendingSeats[id] = r.slot;
        return 0;
    }
    s_pendingSeats.erase(id);
    TakeAssignment(p, r.slot);
    return 0;
}

void NetTakePendingSeats()
{
    // The held messages first: each goes through its handler again, from its sender.
    for (auto it = s_held.begin(); it != s_held.end();) {
        const NetPlayerInfo* p = BySessionId(it->first.first);
        qvDDMember* sender = DDFindMember(it->second.senderMember);
        if (!sender) {
            it = s_held.erase(it); // its sender has gone
            ++s_heldCounts.dropped;
            continue;
        }
        if (!p || !p->state) {
            ++it;
            continue;
        }
        const int index = it->first.second;
        HeldMessage held = std::move(it->second);
        it = s_held.erase(it);
        qvDDMessageInfo info;
        info.sender = sender;
        info.message = held.message.data();
        info.length = uint32_t(held.message.size());
        // The dispatcher's sender check, as on arrival.
        if (!NetSenderAllowed(index, info)) {
            ++s_heldCounts.dropped;
            continue;
        }
        ++s_heldCounts.taken;
        if (index == NET_MSG_PLAYER_DETAILS) {
            NetOnPlayerDetails(info);
        } else if (index == NET_MSG_STATUS) {
            NetOnStatus(info);
        } else {
            NetOnDeckInfo(info);
        }
    }
    for (auto it = s_pendingSeats.begin(); it != s_pendingSeats.end();) {
        NetPlayerInfo* p = BySessionId(it->first);
        if (!p) {
            ++it;
            continue;
        }
        TakeAssignment(p, it->second);
        it = s_pendingSeats.erase(it);
    }
}

void NetClearPendingSeats()
{
    s_pendingSeats.clear();
    s_heldCounts.dropped += uint32_t(s_held.size());
    s_held.clear();
}

const NetHeldCounts& NetGetHeldCounts() { return s_heldCounts; }

int NetSendRequestDeckInfo()
{
    const uint16_t classId = NetGameClassId(NET_MSG_REQUEST_DECK_INFO);
    if (!classId || !IsHost()) return 0;
    NetDeckRequest r;
    const auto& slots = LobbySlots();
    for (int i = 0; i < 4; ++i) {
        const NetPlayerInfo* p = slots[size_t(i)].occupant;
        if (!p || !p->ddPlayer) continue;
        r.sessionId[i] = p->ddPlayer->id;
        r.requestFlag[i] = p->state ? p->state->deckRequestFlag : 0;
    }
    uint8_t m[NET_LEN_REQUEST_DECK_INFO] = {};
    NetWriteRequestDeckInfo(m, r);
    const int sent = NetFanOut(NET_MSG_REQUEST_DECK_INFO, m, sizeof m, nullptr);
    for (NetPlayerInfo* p : NetPlayerList()) {
        if (p->state) p->state->deckInfoReceived = 0;
    }
    return sent;
}

int NetSendDeckInfo(const NetPlayerInfo& player, bool full)
{
    if (!player.state || !player.ddPlayer) return 0;
    const NetPlayerState& s = *player.state;
    NetDeckInfo r;
    r.sessionId = player.ddPlayer->id;
    r.deckUid = s.deckUid;
    r.deckByte = s.deckByte;
    r.deckFlags = s.deckFlags;
    std::memcpy(r.block, s.deckData, sizeof r.block);
    std::memcpy(r.cards, s.deckCards, sizeof r.cards);
    std::memcpy(r.extra, s.deckExtra, sizeof r.extra);
    r.cardCount = std::min<uint8_t>(s.deckCardCount, NET_DECK_CARDS);
    uint8_t m[NET_LEN_DECK_DETAILS] = {};
    if (full) {
        NetWriteDeckDetails(m, r);
    } else {
        NetWriteDeckInfo(m, r);
    }
    const size_t length = full ? NET_LEN_DECK_DETAILS : NET_LEN_DECK_INFO;
    return NetFanOut(full ? NET_MSG_DECK_DETAILS : NET_MSG_DECK_INFO, m, length, NetGetPlayerHandle(player));
}

int NetSendPlayerDetails(const NetPlayerInfo& player)
{
    if (!player.state) return 0;
    uint8_t m[NET_LEN_PLAYER_DETAILS] = {};
    NetWritePlayerDetails(m, player.state->playerBytes);
    return NetFanOut(NET_MSG_PLAYER_DETAILS, m, NET_LEN_PLAYER_DETAILS, NetGetPlayerHandle(player));
}

int NetSendToggleSwitchSlots(const NetPlayerInfo& player)
{
    if (!player.ddPlayer) return 0;
    uint8_t m[NET_LEN_TOGGLE_SWITCH] = {};
    NetWriteToggleSwitch(m, player.ddPlayer->id);
    return NetFanOut(NET_MSG_TOGGLE_SWITCH_SLOTS, m, NET_LEN_TOGGLE_SWITCH, nullptr);
}

bool NetSendForceChangeSameDeck(const NetPlayerInfo& player, uint8_t flag)
{
    if (IsLocalKind(player.kind)) return true;
    qvDDMember* member = NetGetPlayerHandle(player);
    const uint16_t classId = NetGameClassId(NET_MSG_FORCE_SAME_DECK);
    if (!DDIsHost() || !classId || !member || (member->flags & (QV_MEMBER_LOCAL | QV_MEMBER_REMOVED))) return false;
    qvDDSendRequest r;
    r.classId = classId;
    r.destination = QV_DEST_MEMBER;
    r.member = member;
    r.requestFlags = QV_SEND_LENGTH;
    r.length = NET_LEN_FORCE_SAME_DECK;
    if (DDSend(r) != 0 || !r.message) return false;
    // The one class whose payload sits in byte 3, next to its length byte.
    r.message[3] = flag;
    return true;
}

int NetOnForceChangeSameDeck(const qvDDMessageInfo& info)
{
    if (!info.message || info.length < 4) return NetRefuseMessage(NET_MSG_FORCE_SAME_DECK);
    NetSetUserFlag("force_deck_change", info.message[3] != 0);
    const NetMenuHooks& menus = NetMenuHooksTable();
    if (menus.callScript) menus.callScript("user", "show_force_deck_change_dialog");
    return 0;
}

NetCampaignDetails& NetCampaignDetailsRecord()
{
    static NetCampaignDetails record;
    return record;
}

std::function<void(int32_t, int32_t)>& NetCampaignMatchHook()
{
    static std::function<void(int32_t, int32_t)> hook;
    return hook;
}

bool NetSendCampaignDetails(qvDDMember* member)
{
    if (!DDIsHost() || !NetMultiplayerCampaign) return false;
    const NetCampaignDetails& d = NetCampaignDetailsRecord();
    uint8_t m[NET_LEN_CAMPAIGN] = {};
    NetWriteCampaign(m, uint32_t(d.campaign), uint32_t(d.match));
    return NetSendToMember(NET_MSG_CAMPAIGN, member, m, sizeof m);
}

int NetOnCampaignDetails(const qvDDMessageInfo& info)
{
    uint32_t campaign = 0, match = 0;
    if (!info.message || !NetReadCampaign(info.message, info.length, campaign, match)) return NetRefuseMessage(NET_MSG_CAMPAIGN);
    NetCampaignDetails& d = NetCampaignDetailsRecord();
    d.campaign = int32_t(campaign);
    d.match = int32_t(match);
    if (NetCampaignMatchHook()) NetCampaignMatchHook()(d.campaign, d.match);
    return 0;
}

void NetInstallSetupMessages()
{
    NetSetNamedPlayer(NET_MSG_STATUS, NetNamedByStatus);
    for (int index : {int(NET_MSG_DECK_INFO), int(NET_MSG_DECK_DETAILS), int(NET_MSG_PLAYER_DETAILS), int(NET_MSG_TOGGLE_SWITCH_SLOTS)})
        NetSetNamedPlayer(index, NetNamedByByte4);
    NetSetGameHandler(NET_MSG_DECK_INFO, NetOnDeckInfo);
    NetSetGameHandler(NET_MSG_DECK_DETAILS, NetOnDeckInfo);
    NetSetGameHandler(NET_MSG_PLAYER_DETAILS, NetOnPlayerDetails);
    NetSetGameHandler(NET_MSG_TOGGLE_SWITCH_SLOTS, NetOnToggleSwitchSlots);
    NetSetGameHandler(NET_MSG_SWITCH_SLOTS, NetOnSwitchSlots);
    NetSetGameHandler(NET_MSG_STATUS, NetOnStatus);
    NetSetGameHandler(NET_MSG_SLOT_ASSIGNING, NetOnSlotAssigning);
    NetSetGameHandler(NET_MSG_REQUEST_DECK_INFO, NetOnRequestDeckInfo);
    NetSetGameHandler(NET_MSG_FORCE_SAME_DECK, NetOnForceChangeSameDeck);
    NetSetGameHandler(NET_MSG_CAMPAIGN, NetOnCampaignDetails);
}

} // namespace NET
