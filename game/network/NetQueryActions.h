// The answers and passes of a network duel as wire records: target and discard answers (ten
// targets a message), colour, multiple-choice, pump and mana answers, interrupts, the Continue
// that ends a player's part of a step, the host's gate key, the planar-die roll and the combat
// gate. Payloads are the message's game data, little-endian.
//
// What a caller must know:
// - A reader refuses a payload whose length is not its kind's size and any count, index or
//   status outside its table (more than 10 targets or choices, a colour above 5, a target kind
//   other than card or player, a pump or mana status other than 0, 1 or 3, a multiple-choice
//   form other than indices, mask or amount, an amount above 2^31 - 1 or an amount or mask with
//   indices beside it); nothing is read from a refused payload.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace NET {

constexpr size_t NET_LEN_TARGET_ANSWER = 192, NET_LEN_COLOUR_ANSWER = 28, NET_LEN_MULTI_ANSWER = 40;
constexpr size_t NET_LEN_PUMP_ANSWER = 28, NET_LEN_MANA_ANSWER = 24, NET_LEN_INTERRUPT = 40;
constexpr size_t NET_LEN_CONTINUE = 28, NET_LEN_GATE = 24, NET_LEN_DIE_ROLL = 20, NET_LEN_COMBAT_GATE = 20;
constexpr int NET_TARGETS_PER_MESSAGE = 10, NET_MAX_CHOICES = 10;

enum : uint8_t { NET_TARGET_CARD = 1,
                 NET_TARGET_PLAYER = 2 };
enum : uint8_t { NET_ANSWER_TARGETS = 0,
                 NET_ANSWER_SUBMIT = 1,
                 NET_ANSWER_DISCARD = 2 };
enum : uint8_t { NET_ANSWER_FINISH = 0,
                 NET_ANSWER_CANCEL = 1,
                 NET_ANSWER_START = 3 };

struct NetTargetRecord {
    uint32_t controllerId = 0; // network player id of the target card's controller
    uint32_t targetId = 0;     // object id, or network player id for a player
    uint8_t kind = NET_TARGET_CARD;
    uint8_t slot = 0; // in the query's choice store
    uint8_t zone = 0;
    uint32_t subKey = 0; // non-zero: a compartment under this key
};
struct NetTargetAnswer {
    uint16_t sequence = 0;
    uint32_t sourceId = 0, playerId = 0;
    std::array<NetTargetRecord, NET_TARGETS_PER_MESSAGE> targets = {};
    uint32_t stamp = 0;
    uint8_t sendCount = 0, count = 0, answerKind = NET_ANSWER_TARGETS, step = 0, window = 0;
    uint16_t sentSoFar = 0; // this message included
    uint8_t moreFollow = 0;
};
void NetWriteTargetAnswer(uint8_t* out, const NetTargetAnswer& r);
bool NetReadTargetAnswer(const uint8_t* in, size_t length, NetTargetAnswer& r);
// The messages an answer of n targets goes in: ceil(n / 10), one for none.
int NetTargetMessageCount(int targets);

struct NetColourAnswer {
    uint16_t sequence = 0;
    uint32_t sourceId = 0, playerId = 0, stamp = 0;
    uint8_t zone = 0, colour = 0, status = NET_ANSWER_FINISH, step = 0, window = 0;
};
void NetWriteColourAnswer(uint8_t* out, const NetColourAnswer& r);
bool NetReadColourAnswer(const uint8_t* in, size_t length, NetColourAnswer& r);

// How a multiple-choice answer names what was chosen: the indices of the chosen choices (at
// most NET_MAX_CHOICES of them), the same as a mask (bit i: choice i; for more chosen choices
// than the list holds), or the amount of a box without choices (a number such as X).
enum : uint8_t { NET_MULTI_INDICES = 0,
                 NET_MULTI_MASK = 1,
                 NET_MULTI_AMOUNT = 2 };
struct NetMultiAnswer {
    uint16_t sequence = 0;
    uint8_t form = NET_MULTI_INDICES;
    uint32_t value = 0; // the mask, or the amount (never negative)
    uint32_t sourceId = 0, playerId = 0, stamp = 0;
    uint8_t zone = 0, colour = 0, colourThird = 0, status = NET_ANSWER_FINISH, step = 0, window = 0;
    uint8_t count = 0;
    std::array<uint8_t, NET_MAX_CHOICES> choices = {};
};
void NetWriteMultiAnswer(uint8_t* out, const NetMultiAnswer& r);
bool NetReadMultiAnswer(const uint8_t* in, size_t length, NetMultiAnswer& r);

struct NetPumpAnswer {
    uint16_t sequence = 0;
    uint32_t objectId = 0, playerId = 0;
    uint8_t ability = 0, amount = 0;
    uint32_t stamp = 0;
    uint8_t zone = 0, status = NET_ANSWER_FINISH, step = 0, window = 0;
};
void NetWritePumpAnswer(uint8_t* out, const NetPumpAnswer& r);
bool NetReadPumpAnswer(const uint8_t* in, size_t length, NetPumpAnswer& r);

struct NetManaAnswer {
    uint16_t value = 0; // the query's answer
    uint32_t sourceId = 0, playerId = 0, stamp = 0;
    uint8_t status = NET_ANSWER_FINISH, step = 0, window = 0;
};
void NetWriteManaAnswer(uint8_t* out, const NetManaAnswer& r);
bool NetReadManaAnswer(const uint8_t* in, size_t length, NetManaAnswer& r);

struct NetInterruptRecord {
    uint32_t undoPosition = 0, playerId = 0, stamp = 0;
    uint8_t step = 0, start = 0, turnLow = 0, window = 0;
    float zero = 0.0f;
    uint32_t randomState = 0;
    float senderSeconds = 0.0f;
};
void NetWriteInterrupt(uint8_t* out, const NetInterruptRecord& r);
bool NetReadInterrupt(const uint8_t* in, size_t length, NetInterruptRecord& r);

struct NetContinueRecord {
    uint32_t stamp = 0, playerId = 0;
    uint16_t turn = 0, step = 0;
    uint8_t finished = 0;
    float senderSeconds = 0.0f;
};
void NetWriteContinue(uint8_t* out, const NetContinueRecord& r);
bool NetReadContinue(const uint8_t* in, size_t length, NetContinueRecord& r);

struct NetGateRecord {
    uint32_t stamp = 0, playerId = 0;
    uint16_t turn = 0, step = 0, counter = 0; // counter: the stack's resolution counter
};
void NetWriteGate(uint8_t* out, const NetGateRecord& r);
bool NetReadGate(const uint8_t* in, size_t length, NetGateRecord& r);

struct NetDieRollRecord {
    uint16_t sequence = 0;
    uint32_t undoPosition = 0, stamp = 0, playerId = 0;
};
void NetWriteDieRoll(uint8_t* out, const NetDieRollRecord& r);
bool NetReadDieRoll(const uint8_t* in, size_t length, NetDieRollRecord& r);

enum : uint8_t { NET_COMBAT_FIRST_STRIKE_DONE = 1,
                 NET_COMBAT_NORMAL_DONE = 2 };
struct NetCombatGateRecord {
    uint16_t sequence = 0;
    uint32_t stamp = 0, playerId = 0;
    uint8_t flags = 0;
};
void NetWriteCombatGate(uint8_t* out, const NetCombatGateRecord& r);
bool NetReadCombatGate(const uint8_t* in, size_t length, NetCombatGateRecord& r);

// ---- whole messages (offsets from the message's first byte, its head included) ----

// Mulligan: host form 12 bytes (with the duel's seed), client form 8.
constexpr size_t NET_LEN_MULLIGAN_HOST = 12, NET_LEN_MULLIGAN_CLIENT = 8;
struct NetMulliganRecord {
    uint8_t playerIndex = 0, decided = 0, decision = 0;
    uint8_t sessionPlayer = 255; // session player id + 1, 255 none
    uint32_t seed = 0;           // host form only
};
void NetWriteMulligan(uint8_t* out, const NetMulliganRecord& r, bool hostForm);
bool NetReadMulligan(const uint8_t* in, size_t length, NetMulliganRecord& r);

// Blocking order: 36 bytes, at most 20 blockers' order values a message. An order of n blockers
// goes in ceil(n / 10) messages, each filled from the running index: 12 make a full message
// and an empty one that only carries the last-blocker flag.
constexpr size_t NET_LEN_BLOCKING_ORDER = 36;
constexpr int NET_BLOCKERS_PER_MESSAGE = 20;
struct NetBlockingOrder {
    uint8_t sessionPlayer = 0; // of the attacker's controller
    uint32_t attackerId = 0;
    uint8_t total = 0, count = 0;
    std::array<uint8_t, NET_BLOCKERS_PER_MESSAGE> values = {};
    uint8_t first = 0, last = 0;
};
void NetWriteBlockingOrder(uint8_t* out, const NetBlockingOrder& r);
bool NetReadBlockingOrder(const uint8_t* in, size_t length, NetBlockingOrder& r);
int NetBlockingOrderMessageCount(int blockers);

// FAILED instructions (4 bytes: the low 16 bits of the requester's network id at byte 2) and
// ABILITY FAILED (10 bytes: the source card at 4, the id's low 16 bits at 8).
constexpr size_t NET_LEN_FAILED = 4, NET_LEN_ABILITY_FAILED = 10;
void NetWriteFailed(uint8_t* out, uint32_t networkId);
bool NetReadFailed(const uint8_t* in, size_t length, uint16_t& networkId);
void NetWriteAbilityFailed(uint8_t* out, uint32_t objectId, uint32_t networkId);
bool NetReadAbilityFailed(const uint8_t* in, size_t length, uint32_t& objectId, uint16_t& networkId);

// Damage assignment: 16 + 12 bytes an entry; an empty assignment counts one entry.
constexpr int NET_DAMAGE_MAX_ENTRIES = 64;
struct NetDamageEntry {
    uint32_t target = 0; // object id (kind 1) or player network id
    uint32_t amount = 0;
    uint8_t kind = 0, flags = 0;
};
struct NetDamageAssignment {
    uint32_t objectId = 0;
    uint32_t controller = 0xFFFFFFFF; // session player id + 1 (255 none; all bits: no participant)
    std::array<NetDamageEntry, NET_DAMAGE_MAX_ENTRIES> entries = {};
    int count = 1;
};
size_t NetDamageLength(int entries);
void NetWriteDamage(uint8_t* out, const NetDamageAssignment& r);
bool NetReadDamage(const uint8_t* in, size_t length, NetDamageAssignment& r);

} // namespace NET
