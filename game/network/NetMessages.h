// The game's own message classes: 78 of them, registered with the data-distribution layer in
// one fixed order right after the time-synchronisation classes, so a class is known to every
// peer by its id alone (the order is part of the wire format). Every class declares who may
// send it (the allowed-sender table) and its shortest message; one dispatcher checks both
// before the class's handler runs and counts what it refuses, so honest peers never trip it
// and handlers never meet a forged or cut-short message. Handlers are installed per class by
// the modules that own them. Main thread only.
#pragma once

#include "engine/net/DataDist.h"

#include <cstddef>
#include <cstdint>

namespace NET {

constexpr int NET_GAME_CLASS_COUNT = 78;
constexpr uint16_t NET_CLASS_G = 0x201;  // guaranteed and ordered
constexpr uint16_t NET_CLASS_GF = 0x209; // guaranteed, ordered, fixed length
constexpr uint16_t NET_CLASS_F = 0x008;  // fixed length, not guaranteed

// Who may send a class.
enum NetSenderRule : uint8_t {
    NET_FROM_ANY_MEMBER,    // any member of the session
    NET_FROM_HOST,          // the host member only
    NET_FROM_OWNER,         // the member that owns the participant the message names
    NET_FROM_HOST_OR_OWNER, // the host, or that owner
};

// Catalogue positions the set-up code names.
enum NetGameClass : int {
    NET_MSG_START_LOADING = 0,
    NET_MSG_STATUS = 1,
    NET_MSG_UNDO = 2,
    NET_MSG_HEARTBEAT = 3,
    NET_MSG_FORCE_SAME_DECK = 7,
    NET_MSG_LOCAL_SPEC = 8,
    NET_MSG_APP_VERSION = 9,
    NET_MSG_CONTENT_SPEC = 10,
    NET_MSG_SYNCH = 13,
    NET_MSG_SYNC_DETAILS = 16,
    NET_MSG_MORE_INFO_REQUEST = 17,
    NET_MSG_PROPER_INFO = 20,
    NET_MSG_MORE_INFO = 21,
    NET_MSG_PLAY = 22,
    NET_MSG_ABILITY = 23,
    NET_MSG_ATTACK_BLOCK_REQUEST = 24,
    NET_MSG_ATTACK_BLOCK = 25,
    NET_MSG_TARGET_ANSWER = 26,
    NET_MSG_COLOUR_ANSWER = 27,
    NET_MSG_MULTI_ANSWER = 28,
    NET_MSG_PUMP_ANSWER = 29,
    NET_MSG_INTERRUPT = 31,
    NET_MSG_PLAY_FAILED = 32,
    NET_MSG_ABILITY_FAILED = 33,
    NET_MSG_INTERRUPT_FAILED = 34,
    NET_MSG_CANCEL_INTERRUPT_FAILED = 35,
    NET_MSG_TARGET_FAILED = 36,
    NET_MSG_COLOUR_FAILED = 38,
    NET_MSG_PUMP_FAILED = 39,
    NET_MSG_MULTI_FAILED = 40,
    NET_MSG_ASK_RESEND_TARGETS = 42,
    NET_MSG_ASK_RESEND_PUMP = 44,
    NET_MSG_ASK_RESEND_COLOUR = 46,
    NET_MSG_ASK_RESEND_MULTI = 48,
    NET_MSG_MULLIGAN = 54,
    NET_MSG_READY_FOR_RESOLUTION = 55,
    NET_MSG_TEXT = 56,
    NET_MSG_SLOT_ASSIGNING = 57,
    NET_MSG_REQUEST_SLOT = 58,
    NET_MSG_AI_TAKEOVER = 59,
    NET_MSG_SLOT_TYPE = 60,
    NET_MSG_GAME_TYPE = 61,
    NET_MSG_CAMPAIGN = 62,
    NET_MSG_CONTINUE = 64,
    NET_MSG_GATE = 65,
    NET_MSG_DIE_ROLL = 66,
    NET_MSG_COMBAT_GATE = 68,
    NET_MSG_DECK_INFO = 69,
    NET_MSG_DECK_DETAILS = 70,
    NET_MSG_REQUEST_DECK_INFO = 71,
    NET_MSG_PLAYER_DETAILS = 72,
    NET_MSG_SWITCH_SLOTS = 73,
    NET_MSG_TOGGLE_SWITCH_SLOTS = 74,
    NET_MSG_BLOCKING_ORDER = 75,
    NET_MSG_STOP_PEEPING = 76,
    NET_MSG_MANA_QUERY = 77,
};

struct NetClassRow {
    const char* name; // registered name; five classes have an empty one
    uint16_t flags;
    uint16_t length;    // the class length (a variable class's default send length)
    uint16_t minLength; // the shortest message a receiver takes, header included
    NetSenderRule rule;
};
const NetClassRow& NetGameClassRow(int index);

// Registers the 78 classes in order and sets NetRequestCounter to 0; 179 when one fails.
int NetRegisterGameMessages();
bool NetGameMessagesRegistered();
// The class id of a catalogue position (0 before registration), and the position of an id
// (-1 for another class).
uint16_t NetGameClassId(int index);
int NetGameClassIndex(uint16_t classId);
// Sends a built message of a catalogue class to one remote member (never to this machine's own
// or a removed member): the payload from byte 2 (fixed classes) or 4 (variable ones, whose length
// goes with it). False when the class is not registered or nothing was sent. A message that rides
// along waits for other traffic to the member.
bool NetSendToMember(int index, qvDDMember* member, const uint8_t* message, size_t length, bool ridesAlong = false);

// A class's handler, run only for messages the dispatcher let through.
using NetGameHandler = int (*)(const qvDDMessageInfo& info);
void NetSetGameHandler(int index, NetGameHandler handler);
// Run when the layer gives up delivering a message of the class to a member (info.destination).
void NetSetGameFailedHandler(int index, NetGameHandler handler);
// Run when the layer has delivered a guaranteed message of the class to a member.
void NetSetGameDeliveredHandler(int index, NetGameHandler handler);
// For classes whose rule names an owner: the session player id (-1 when the message names
// none this machine knows) of the participant the message is about. Without one, such a class
// is taken from the host only.
using NetNamedPlayer = int (*)(const qvDDMessageInfo& info);
void NetSetNamedPlayer(int index, NetNamedPlayer named);

// Whether the sender may send the class (the check the dispatcher makes).
bool NetSenderAllowed(int index, const qvDDMessageInfo& info);

struct NetMessageDrops {
    uint32_t wrongSender = 0;
    uint32_t tooShort = 0;
    uint32_t malformed = 0; // a handler's reader refused the record (a bound broken)
    uint32_t perClass[NET_GAME_CLASS_COUNT] = {};
};
const NetMessageDrops& NetGetMessageDrops();
// A handler refuses a record its reader would not take: counted with the class; answers 0.
int NetRefuseMessage(int index);
void NetResetMessageDrops();

// The senders' counters.
extern uint32_t NetRequestCounter;
extern uint32_t NetActionSequence;

} // namespace NET
