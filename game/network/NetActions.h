// The duel moves that travel between the peers of a network duel, as wire records: a play, an
// ability, an attack or block declaration; the action kinds, their payload sizes and where each
// kind carries its time stamp. Payloads are the message's game data (the bytes after the 4-byte
// message head), little-endian.
//
// What a caller must know:
// - A reader refuses a payload whose length is not its kind's size, and a field outside its
//   range (a declaration kind above 5); nothing is read from a refused payload.
// - A network player id is ((team + 1) << 8) | (seat + 1).
#pragma once

#include <cstddef>
#include <cstdint>

namespace NET {

enum NetActionKind : int32_t {
    NET_ACTION_ATTACK = 15,
    NET_ACTION_BLOCK = 16,
    NET_ACTION_WITHDRAW_ATTACKER = 17,
    NET_ACTION_WITHDRAW_BLOCKER = 18,
    NET_ACTION_PLAY = 24,
    NET_ACTION_ABILITY = 25,
    NET_ACTION_TARGET = 26,
    NET_ACTION_COLOUR = 27,
    NET_ACTION_INTERRUPT = 28,
    NET_ACTION_MULTI_CHOICE = 29,
    NET_ACTION_PUMP = 30,
    NET_ACTION_CONTINUE = 31,
    NET_ACTION_GATE = 32,
    NET_ACTION_DIE_ROLL = 33,
    NET_ACTION_COMBAT_GATE = 34,
    NET_ACTION_MANA = 35,
};

// The payload size of a kind (0 for a number that is no kind).
size_t NetActionPayloadSize(int32_t kind);
// Where the kind's payload holds its time stamp (-1 for a number that is no kind).
int NetActionStampOffset(int32_t kind);
// The time stamp of a payload of the kind; false when the kind or the length is wrong.
bool NetReadActionStamp(int32_t kind, const uint8_t* payload, size_t length, uint32_t& stamp);
// Kinds that change the rules and so run at most one a frame (plays, answers, passes, gates, die
// rolls); declarations, interrupts and combat gates run as many as are ready.
bool NetActionLimitedPerFrame(int32_t kind);

uint32_t NetNetworkId(int32_t team, int32_t seat);

constexpr size_t NET_LEN_PLAY = 28, NET_LEN_ABILITY = 32, NET_LEN_ATTACK_BLOCK = 32;

struct NetPlayRecord {
    uint16_t sequence = 0;     // the requester's request sequence
    uint32_t undoPosition = 0; // where the play applies
    uint32_t playerId = 0;     // network player id
    uint32_t objectId = 0;
    uint32_t stamp = 0;
    uint8_t zone = 0, sendCount = 0, window = 0;
    uint8_t alternative = 0; // 1: the play is the card's ability abilityId
    uint32_t abilityId = 0;
};
void NetWritePlay(uint8_t* out, const NetPlayRecord& r);
bool NetReadPlay(const uint8_t* in, size_t length, NetPlayRecord& r);

struct NetAbilityRecord {
    uint16_t sequence = 0;
    uint32_t undoPosition = 0;
    uint32_t playerId = 0;
    uint32_t objectId = 0; // the source card
    uint32_t zone = 0;
    uint32_t abilityId = 0;
    uint8_t activations = 0, window = 0;
    uint32_t stamp = 0;
};
void NetWriteAbility(uint8_t* out, const NetAbilityRecord& r);
bool NetReadAbility(const uint8_t* in, size_t length, NetAbilityRecord& r);

enum : uint8_t {
    NET_DECLARE_ATTACK_PLAYER = 0,
    NET_DECLARE_ATTACK_OBJECT = 1,
    NET_DECLARE_BLOCK = 2,
    NET_DECLARE_NOTHING = 3,
    NET_DECLARE_WITHDRAW_ATTACKER = 4,
    NET_DECLARE_WITHDRAW_BLOCKER = 5,
};
struct NetAttackBlockRecord {
    uint16_t sequence = 0; // of the card's controller
    uint32_t objectId = 0;
    uint32_t playerId = 0; // the card's controller (its owner when it has none)
    uint32_t target = 0;   // a network player id (attack on a player) or an object id
    uint32_t extra = 0;    // the sender's second argument, carried only
    uint32_t stamp = 0;
    uint8_t kind = 0, step = 0, zone = 0, sendCount = 0;
};
void NetWriteAttackBlock(uint8_t* out, const NetAttackBlockRecord& r);
bool NetReadAttackBlock(const uint8_t* in, size_t length, NetAttackBlockRecord& r);
// The action kind a declaration queues as: 15 attacks (0, 1, 3), 16 blocks, 17 and 18 withdrawals.
int32_t NetDeclarationActionKind(uint8_t declaration);

// The participant a duel message names, for the dispatcher's owner rule: the session player of
// the participant whose network player id the payload carries (plays and abilities at payload
// offset 8, declarations, answers and passes at 12). Installed by the start-up.
void NetInstallActionSenders();

} // namespace NET
