// The lobby and match set-up messages on the wire: each record is written into, and read
// from, a whole message as the layer hands it over (header word at 0; variable classes carry
// their payload from byte 4, fixed-length ones from byte 2). Readers check the length and
// every slot index and count a peer sends before anything is taken over; a record that fails
// is refused whole. Senders, handlers and the lobby state they change are the lobby's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

struct qvDDMessageInfo;
struct qvDDMember;

namespace NET {

struct NetPlayerInfo;

// The lengths of the messages, header included.
constexpr size_t NET_LEN_START_LOADING = 64, NET_LEN_STATUS = 18, NET_LEN_LOCAL_SPEC = 13, NET_LEN_CONTENT_SPEC = 20;
constexpr size_t NET_LEN_SLOT_ASSIGNING = 8, NET_LEN_SETTING = 8, NET_LEN_CAMPAIGN = 12;
constexpr size_t NET_LEN_DECK_INFO = 48, NET_LEN_DECK_DETAILS = 160, NET_LEN_REQUEST_DECK_INFO = 12;
constexpr size_t NET_LEN_PLAYER_DETAILS = 24, NET_LEN_SWITCH_SLOTS = 7, NET_LEN_TOGGLE_SWITCH = 5;
constexpr size_t NET_LEN_FORCE_SAME_DECK = 5;
constexpr uint8_t NET_NO_SLOT = 255;

struct NetStartLoadingRecord {
    uint8_t matchSettings[8] = {};
    int32_t reservedPlayers = 0, playersInGame = 0, memberLimit = 0; // 16-bit values, sign-extended
    uint8_t clientId[16] = {};
    uint8_t guid[8] = {}; // the new match GUID (64 bits)
};
void NetWriteStartLoading(uint8_t* m, const NetStartLoadingRecord& r);
bool NetReadStartLoading(const uint8_t* m, size_t length, NetStartLoadingRecord& r);

struct NetStatusRecord {
    uint8_t netState = 0, step = 12, camera = 0, sessionIdPlusOne = 255, statusKey = 0;
    uint8_t isGuest = 0, turnStartMarkB = 0, hasMicrophone = 0, lobbyWord = 0, gateValue = 0;
    uint8_t slotBytes[4] = {};
};
void NetWriteStatus(uint8_t* m, const NetStatusRecord& r);
bool NetReadStatus(const uint8_t* m, size_t length, NetStatusRecord& r);

// The duel set-up record: the match mode (0 free-for-all, 1 two-headed, 2 planar), the count
// and the second set-up value in two bits each, four team sizes of two bits, and the seed.
struct NetLocalSpec {
    uint8_t matchMode = 0, countMinusOne = 0, secondValue = 0;
    uint8_t teamSizes[4] = {};
    uint32_t seed = 0;
    uint8_t setupByte = 0, sealed = 0, setupByte2 = 0;
};
void NetWriteLocalSpec(uint8_t* m, const NetLocalSpec& r);
bool NetReadLocalSpec(const uint8_t* m, size_t length, NetLocalSpec& r);
// The network game type a received set-up record gives (2-4 free-for-all, 7-9 planar, 10
// sealed), or -1 when it gives none (two-headed matches keep the lobby's type).
int32_t NetGameTypeFromSpec(const NetLocalSpec& r);

void NetWriteContentSpec(uint8_t* m, const uint32_t mask[4]);
bool NetReadContentSpec(const uint8_t* m, size_t length, uint32_t mask[4]);

struct NetSlotAssignment {
    uint8_t slot = NET_NO_SLOT; // 0-3, or 255 for none
    uint8_t sessionIdPlusOne = 255;
};
void NetWriteSlotAssigning(uint8_t* m, const NetSlotAssignment& r);
bool NetReadSlotAssigning(const uint8_t* m, size_t length, NetSlotAssignment& r);

// The three "Game Setting Changed" forms and the AI-takeover setting.
void NetWriteSlotType(uint8_t* m, uint16_t slot, uint16_t type);
bool NetReadSlotType(const uint8_t* m, size_t length, uint16_t& slot, uint16_t& type);
void NetWriteWord(uint8_t* m, uint32_t value); // game type, AI takeover
bool NetReadWord(const uint8_t* m, size_t length, uint32_t& value);
void NetWriteCampaign(uint8_t* m, uint32_t campaign, uint32_t match);
bool NetReadCampaign(const uint8_t* m, size_t length, uint32_t& campaign, uint32_t& match);

struct NetDeckInfo {
    uint8_t sessionId = 0;
    uint32_t deckUid = 0;
    uint8_t deckByte = 255, deckFlags = 0;
    uint8_t block[32] = {};
    // The full form only.
    uint8_t cards[100] = {};
    uint8_t extra[5] = {};
    uint8_t cardCount = 0; // at most 100
};
void NetWriteDeckInfo(uint8_t* m, const NetDeckInfo& r);
bool NetReadDeckInfo(const uint8_t* m, size_t length, NetDeckInfo& r);
void NetWriteDeckDetails(uint8_t* m, const NetDeckInfo& r);
bool NetReadDeckDetails(const uint8_t* m, size_t length, NetDeckInfo& r);

struct NetDeckRequest {
    uint8_t sessionId[4] = {}, requestFlag[4] = {}; // per lobby slot; 0 0 for an empty one
};
void NetWriteRequestDeckInfo(uint8_t* m, const NetDeckRequest& r);
bool NetReadRequestDeckInfo(const uint8_t* m, size_t length, NetDeckRequest& r);

void NetWritePlayerDetails(uint8_t* m, const uint8_t details[20]);
bool NetReadPlayerDetails(const uint8_t* m, size_t length, uint8_t details[20]);
void NetWriteSwitchSlots(uint8_t* m, uint8_t a, uint8_t b);
bool NetReadSwitchSlots(const uint8_t* m, size_t length, uint8_t& a, uint8_t& b);
void NetWriteToggleSwitch(uint8_t* m, uint8_t sessionId);
bool NetReadToggleSwitch(const uint8_t* m, size_t length, uint8_t& sessionId);

} // namespace NET

namespace NET {

// The participant a set-up message names (the session player id it carries, -1 for none): the
// allowed-sender check takes a host-or-owner class from that participant's own member.
int NetNamedByStatus(const qvDDMessageInfo& info); // Status: byte 5 holds the id plus one
int NetNamedByByte4(const qvDDMessageInfo& info);  // deck info, details, team-switch wish
// Installs the participant functions above on their classes and the handlers below.
void NetInstallSetupMessages();

// The handlers (each runs only for a message the dispatcher let through).
int NetOnDeckInfo(const qvDDMessageInfo& info); // both deck-info forms
int NetOnPlayerDetails(const qvDDMessageInfo& info);
int NetOnToggleSwitchSlots(const qvDDMessageInfo& info);
int NetOnSwitchSlots(const qvDDMessageInfo& info);
int NetOnStatus(const qvDDMessageInfo& info);
// The host's seat for a participant (255: none, which takes a participant of this machine out).
int NetOnSlotAssigning(const qvDDMessageInfo& info);
// A seat assigned to a session player not yet known here, or its deck, status or details (a
// peer greets a joiner before the joiner knows the peer's player), is kept (the newest of each, a
// bounded few) and taken once the player appears: NetTakePendingSeats each lobby frame; a newer
// message for the known player replaces what was kept. Cleared with the duel's set-up.
void NetTakePendingSeats();
void NetClearPendingSeats();
// What became of the lobby messages kept for players not yet known (this process's whole run):
// kept, taken once the player appeared, replaced by a newer one of the same player and class
// (kept again, or handled once the player was known), and dropped (the bound reached, the sender
// gone or refused, or cleared with the set-up while still kept).
struct NetHeldCounts {
    uint32_t kept = 0, taken = 0, replaced = 0, dropped = 0;
};
const NetHeldCounts& NetGetHeldCounts();
// Deck collection: mode 2, every deck-received flag cleared, this machine's decks sent in full.
int NetOnRequestDeckInfo(const qvDDMessageInfo& info);
// The host asks every member for its decks (the slots' occupants and request flags).
int NetSendRequestDeckInfo();

// Fan-out: a whole message (header word at 0) to the member of every remote participant, except
// `skip` (the subject's own member) and `skip2` (the member a relayed copy came from). The
// number of copies queued. Copies that ride along wait for other traffic to their member.
int NetFanOut(int classIndex, const uint8_t* message, size_t length, const qvDDMember* skip,
              const qvDDMember* skip2 = nullptr, bool ridesAlong = false);
// The deck-info and details senders for a participant of this machine.
int NetSendDeckInfo(const NetPlayerInfo& player, bool full);
int NetSendPlayerDetails(const NetPlayerInfo& player);
int NetSendToggleSwitchSlots(const NetPlayerInfo& player);
// The host asks a remote participant's member to change a deck a team mate also plays (the flag
// in byte 3); a participant of this machine counts as asked. False when nothing could be sent.
bool NetSendForceChangeSameDeck(const NetPlayerInfo& player, uint8_t flag);
// Sets the menus' property "force_deck_change" to the flag and opens the change dialog.
int NetOnForceChangeSameDeck(const qvDDMessageInfo& info);

// A multiplayer campaign's details: the campaign and the match the lobby plays.
struct NetCampaignDetails {
    int32_t campaign = 0, match = 0;
};
NetCampaignDetails& NetCampaignDetailsRecord();
// What makes a campaign's match current (the campaign manager's start of a match, not started);
// empty: nothing beyond the record.
std::function<void(int32_t campaign, int32_t match)>& NetCampaignMatchHook();
// The host tells a member the campaign details (in a multiplayer campaign only).
bool NetSendCampaignDetails(qvDDMember* member);
// A client takes the host's campaign details into the record and makes the match current.
int NetOnCampaignDetails(const qvDDMessageInfo& info);

} // namespace NET
