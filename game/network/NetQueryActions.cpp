// The answers' and passes' wire records.
#include "game/network/NetQueryActions.h"

#include "engine/net/NAL.h"

#include <cstdint>
#include <cstring>

namespace NET {

namespace {

// Converts the answers, passes and reports of a network duel to byte records with fixed offsets
// and back; a field moved in a writer must move in its reader too. Writers take no buffer size, so
// the caller provides room for the whole record, and from the mulligan record on they leave the
// leading bytes to the caller. Readers check pointer and length before any content and leave the
// output untouched when they return false. They check form only: whether an id names a real
// participant or object is for the caller to find out.
void PutFloat(uint8_t* p, float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    qv_PutU32(p, bits);
}

// Copies the bits unchanged, so a NaN or infinity from the wire arrives as such; the readers do
// not check the range of their floats.
float GetFloat(const uint8_t* p)
{
    const uint32_t bits = qv_GetU32(p);
    float v = 0.0f;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Tests the permitted values one by one, where the colour and multi answers use an upper bound.
bool PumpOrManaStatus(uint8_t s) { return s == NET_ANSWER_FINISH || s == NET_ANSWER_CANCEL || s == NET_ANSWER_START; }

} // namespace

// The target records take 16 bytes each from byte 16 on. Record 9 starts at 160 and ends just
// before the stamp at 176, so more than ten per message would run into the fields behind them.
void NetWriteTargetAnswer(uint8_t* out, const NetTargetAnswer& r)
{
    // Clears the bytes no field covers, such as 2 to 7 and the twelfth of each record, so no
    // leftover memory is sent.
    std::memset(out, 0, NET_LEN_TARGET_ANSWER);
    qv_PutU16(out, r.sequence);
    qv_PutU32(out + 8, r.sourceId);
    qv_PutU32(out + 12, r.playerId);
    // Writes every record, including those beyond the count; the reader ignores the surplus.
    for (int i = 0; i < NET_TARGETS_PER_MESSAGE; ++i) {
        uint8_t* t = out + 16 + 16 * i;
        const NetTargetRecord& x = r.targets[size_t(i)];
        qv_PutU32(t, x.controllerId);
        qv_PutU32(t + 4, x.targetId);
        t[8] = x.kind;
        t[9] = x.slot;
        t[10] = x.zone;
        qv_PutU32(t + 12, x.subKey);
    }
    qv_PutU32(out + 176, r.stamp);
    out[180] = r.sendCount;
    out[181] = r.count;
    out[182] = r.answerKind;
    out[183] = r.step;
    out[184] = r.window;
    qv_PutU16(out + 186, r.sentSoFar);
    out[188] = r.moreFollow;
}

// The count in byte 181 is checked before it bounds either loop, and the kinds are checked before
// the output changes, so a bad last record cannot leave a half-filled answer.
bool NetReadTargetAnswer(const uint8_t* in, size_t length, NetTargetAnswer& r)
{
    if (!in || length != NET_LEN_TARGET_ANSWER || in[181] > NET_TARGETS_PER_MESSAGE || in[182] > NET_ANSWER_DISCARD)
        return false;
    // The records in use name a card or a player; the rest are not looked at.
    for (int i = 0; i < in[181]; ++i) {
        const uint8_t kind = in[16 + 16 * i + 8];
        if (kind != NET_TARGET_CARD && kind != NET_TARGET_PLAYER) return false;
    }
    // Puts the records beyond the received count back to their defaults when the caller reuses an
    // object.
    r = NetTargetAnswer{};
    r.sequence = qv_GetU16(in);
    r.sourceId = qv_GetU32(in + 8);
    r.playerId = qv_GetU32(in + 12);
    for (int i = 0; i < in[181]; ++i) {
        const uint8_t* t = in + 16 + 16 * i;
        NetTargetRecord& x = r.targets[size_t(i)];
        x.controllerId = qv_GetU32(t);
        x.targetId = qv_GetU32(t + 4);
        x.kind = t[8];
        x.slot = t[9];
        x.zone = t[10];
        x.subKey = qv_GetU32(t + 12);
    }
    r.stamp = qv_GetU32(in + 176);
    r.sendCount = in[180];
    r.count = in[181];
    r.answerKind = in[182];
    r.step = in[183];
    r.window = in[184];
    r.sentSoFar = qv_GetU16(in + 186);
    r.moreFollow = in[188];
    return true;
}

// Rounds up: a full message's worth of targets gives 1 and one target more gives 2. No targets
// still gives 1, so an empty answer is sent as well.
int NetTargetMessageCount(int targets) { return targets <= 0 ? 1 : (targets + NET_TARGETS_PER_MESSAGE - 1) / NET_TARGETS_PER_MESSAGE; }

void NetWriteColourAnswer(uint8_t* out, const NetColourAnswer& r)
{
    std::memset(out, 0, NET_LEN_COLOUR_ANSWER);
    qv_PutU16(out, r.sequence);
    qv_PutU32(out + 8, r.sourceId);
    qv_PutU32(out + 12, r.playerId);
    qv_PutU32(out + 16, r.stamp);
    out[20] = r.zone;
    out[21] = r.colour;
    out[22] = r.status;
    out[23] = r.step;
    out[24] = r.window;
}

bool NetReadColourAnswer(const uint8_t* in, size_t length, NetColourAnswer& r)
{
    // Colour bytes 0 to 5 pass and 6 is refused. Zone, step and window are taken as they come.
    if (!in || length != NET_LEN_COLOUR_ANSWER || in[21] > 5 || in[22] > NET_ANSWER_CANCEL) return false;
    r.sequence = qv_GetU16(in);
    r.sourceId = qv_GetU32(in + 8);
    r.playerId = qv_GetU32(in + 12);
    r.stamp = qv_GetU32(in + 16);
    r.zone = in[20];
    r.colour = in[21];
    r.status = in[22];
    r.step = in[23];
    r.window = in[24];
    return true;
}

void NetWriteMultiAnswer(uint8_t* out, const NetMultiAnswer& r)
{
    std::memset(out, 0, NET_LEN_MULTI_ANSWER);
    qv_PutU16(out, r.sequence);
    out[2] = r.form;
    // The index form has no single value, so 0 is sent in its place; the reader also sets 0 for
    // that form, whatever arrived.
    qv_PutU32(out + 4, r.form == NET_MULTI_INDICES ? 0 : r.value);
    qv_PutU32(out + 8, r.sourceId);
    qv_PutU32(out + 12, r.playerId);
    qv_PutU32(out + 16, r.stamp);
    out[20] = r.zone;
    out[21] = r.colour;
    out[22] = r.colourThird;
    out[23] = r.status;
    out[24] = r.step;
    out[25] = r.window;
    out[26] = r.count;
    // Copies the whole choice array whatever the count, which keeps the record's length fixed.
    std::memcpy(out + 27, r.choices.data(), NET_MAX_CHOICES);
}

bool NetReadMultiAnswer(const uint8_t* in, size_t length, NetMultiAnswer& r)
{
    if (!in || length != NET_LEN_MULTI_ANSWER || in[23] > NET_ANSWER_CANCEL || in[26] > NET_MAX_CHOICES) return false;
    const uint8_t form = in[2];
    const uint32_t value = qv_GetU32(in + 4);
    // Only the index form may carry choices: an amount with a count of 1 is refused.
    if (form > NET_MULTI_AMOUNT || (form != NET_MULTI_INDICES && in[26] != 0)) return false;
    // Keeps the amount within a signed 32-bit integer: 0x7FFFFFFF passes, 0x80000000 does not.
    if (form == NET_MULTI_AMOUNT && value > uint32_t(INT32_MAX)) return false;
    r = NetMultiAnswer{};
    r.sequence = qv_GetU16(in);
    r.form = form;
    r.value = form == NET_MULTI_INDICES ? 0 : value;
    r.sourceId = qv_GetU32(in + 8);
    r.playerId = qv_GetU32(in + 12);
    r.stamp = qv_GetU32(in + 16);
    r.zone = in[20];
    r.colour = in[21];
    r.colourThird = in[22];
    r.status = in[23];
    r.step = in[24];
    r.window = in[25];
    r.count = in[26];
    // Only the choices in use are taken; the slots beyond the count stay 0.
    std::memcpy(r.choices.data(), in + 27, r.count);
    return true;
}

// Ability and amount travel as single bytes, so neither can exceed 255 on the wire.
void NetWritePumpAnswer(uint8_t* out, const NetPumpAnswer& r)
{
    std::memset(out, 0, NET_LEN_PUMP_ANSWER);
    qv_PutU16(out, r.sequence);
    qv_PutU32(out + 8, r.objectId);
    qv_PutU32(out + 12, r.playerId);
    out[16] = r.ability;
    out[17] = r.amount;
    qv_PutU32(out + 20, r.stamp);
    out[24] = r.zone;
    out[25] = r.status;
    out[26] = r.step;
    out[27] = r.window;
}

bool NetReadPumpAnswer(const uint8_t* in, size_t length, NetPumpAnswer& r)
{
    if (!in || length != NET_LEN_PUMP_ANSWER || !PumpOrManaStatus(in[25])) return false;
    r.sequence = qv_GetU16(in);
    r.objectId = qv_GetU32(in + 8);
    r.playerId = qv_GetU32(in + 12);
    r.ability = in[16];
    r.amount = in[17];
    r.stamp = qv_GetU32(in + 20);
    r.zone = in[24];
    r.status = in[25];
    r.step = in[26];
    r.window = in[27];
    return true;
}

// The first two bytes hold the value here, where the colour, multi and pump answers hold their
// sequence.
void NetWriteManaAnswer(uint8_t* out, const NetManaAnswer& r)
{
    std::memset(out, 0, NET_LEN_MANA_ANSWER);
    qv_PutU16(out, r.value);
    qv_PutU32(out + 8, r.sourceId);
    qv_PutU32(out + 12, r.playerId);
    qv_PutU32(out + 16, r.stamp);
    out[20] = r.status;
    out[21] = r.step;
    out[22] = r.window;
}

bool NetReadManaAnswer(const uint8_t* in, size_t length, NetManaAnswer& r)
{
    if (!in || length != NET_LEN_MANA_ANSWER || !PumpOrManaStatus(in[20])) return false;
    r.value = qv_GetU16(in);
    r.sourceId = qv_GetU32(in + 8);
    r.playerId = qv_GetU32(in + 12);
    r.stamp = qv_GetU32(in + 16);
    r.status = in[20];
    r.step = in[21];
    r.window = in[22];
    return true;
}

// The undo position is written at bytes 4 and 28, and NetReadInterrupt refuses the record unless
// both agree. A change to one place needs the same change to the other.
void NetWriteInterrupt(uint8_t* out, const NetInterruptRecord& r)
{
    std::memset(out, 0, NET_LEN_INTERRUPT);
    qv_PutU32(out + 4, r.undoPosition);
    qv_PutU32(out + 12, r.playerId);
    qv_PutU32(out + 16, r.stamp);
    out[20] = r.step;
    out[21] = r.start;
    out[22] = r.turnLow;
    out[23] = r.window;
    PutFloat(out + 24, r.zero);
    qv_PutU32(out + 28, r.undoPosition);
    qv_PutU32(out + 32, r.randomState);
    PutFloat(out + 36, r.senderSeconds);
}

bool NetReadInterrupt(const uint8_t* in, size_t length, NetInterruptRecord& r)
{
    // The position travels twice: two that disagree are no honest interrupt.
    if (!in || length != NET_LEN_INTERRUPT || in[21] > 1 || qv_GetU32(in + 4) != qv_GetU32(in + 28)) return false;
    r.undoPosition = qv_GetU32(in + 4);
    r.playerId = qv_GetU32(in + 12);
    r.stamp = qv_GetU32(in + 16);
    r.step = in[20];
    r.start = in[21];
    r.turnLow = in[22];
    r.window = in[23];
    r.zero = GetFloat(in + 24);
    r.randomState = qv_GetU32(in + 32);
    r.senderSeconds = GetFloat(in + 36);
    return true;
}

// Here the stamp comes before the player id, at bytes 8 and 12, as in the gate, die roll and
// combat gate records. The colour and mana answers have the player id at 12 and the stamp at 16.
void NetWriteContinue(uint8_t* out, const NetContinueRecord& r)
{
    std::memset(out, 0, NET_LEN_CONTINUE);
    qv_PutU32(out + 8, r.stamp);
    qv_PutU32(out + 12, r.playerId);
    qv_PutU16(out + 16, r.turn);
    qv_PutU16(out + 18, r.step);
    out[20] = r.finished;
    PutFloat(out + 24, r.senderSeconds);
}

bool NetReadContinue(const uint8_t* in, size_t length, NetContinueRecord& r)
{
    // Length is the only test, so a step of 65535 gets through; the caller must check turn and
    // step before using them.
    if (!in || length != NET_LEN_CONTINUE) return false;
    r.stamp = qv_GetU32(in + 8);
    r.playerId = qv_GetU32(in + 12);
    r.turn = qv_GetU16(in + 16);
    r.step = qv_GetU16(in + 18);
    r.finished = in[20];
    r.senderSeconds = GetFloat(in + 24);
    return true;
}

// Bytes 8 to 19 match the Continue record; after them comes a 16-bit counter instead of the
// finished byte and the time.
void NetWriteGate(uint8_t* out, const NetGateRecord& r)
{
    std::memset(out, 0, NET_LEN_GATE);
    qv_PutU32(out + 8, r.stamp);
    qv_PutU32(out + 12, r.playerId);
    qv_PutU16(out + 16, r.turn);
    qv_PutU16(out + 18, r.step);
    qv_PutU16(out + 20, r.counter);
}

bool NetReadGate(const uint8_t* in, size_t length, NetGateRecord& r)
{
    if (!in || length != NET_LEN_GATE) return false;
    r.stamp = qv_GetU32(in + 8);
    r.playerId = qv_GetU32(in + 12);
    r.turn = qv_GetU16(in + 16);
    r.step = qv_GetU16(in + 18);
    r.counter = qv_GetU16(in + 20);
    return true;
}

// The undo position travels once here, so the reader has no second copy to compare it with.
void NetWriteDieRoll(uint8_t* out, const NetDieRollRecord& r)
{
    std::memset(out, 0, NET_LEN_DIE_ROLL);
    qv_PutU16(out, r.sequence);
    qv_PutU32(out + 4, r.undoPosition);
    qv_PutU32(out + 8, r.stamp);
    qv_PutU32(out + 12, r.playerId);
}

bool NetReadDieRoll(const uint8_t* in, size_t length, NetDieRollRecord& r)
{
    if (!in || length != NET_LEN_DIE_ROLL) return false;
    r.sequence = qv_GetU16(in);
    r.undoPosition = qv_GetU32(in + 4);
    r.stamp = qv_GetU32(in + 8);
    r.playerId = qv_GetU32(in + 12);
    return true;
}

void NetWriteCombatGate(uint8_t* out, const NetCombatGateRecord& r)
{
    std::memset(out, 0, NET_LEN_COMBAT_GATE);
    qv_PutU16(out, r.sequence);
    qv_PutU32(out + 8, r.stamp);
    qv_PutU32(out + 12, r.playerId);
    out[16] = r.flags;
}

bool NetReadCombatGate(const uint8_t* in, size_t length, NetCombatGateRecord& r)
{
    // The mask leaves only bits outside the two known flags, and one such bit refuses the record.
    // A flags byte of 0 passes.
    const uint8_t known = NET_COMBAT_FIRST_STRIKE_DONE | NET_COMBAT_NORMAL_DONE;
    if (!in || length != NET_LEN_COMBAT_GATE || (in[16] & ~known)) return false;
    r.sequence = qv_GetU16(in);
    r.stamp = qv_GetU32(in + 8);
    r.playerId = qv_GetU32(in + 12);
    r.flags = in[16];
    return true;
}

// Bytes 0 to 3 belong to the caller and are neither cleared nor written; the clearing is shortened
// by 4 to end with the record. The client form has no room for a seed, so r.seed is dropped there.
void NetWriteMulligan(uint8_t* out, const NetMulliganRecord& r, bool hostForm)
{
    std::memset(out + 4, 0, (hostForm ? NET_LEN_MULLIGAN_HOST : NET_LEN_MULLIGAN_CLIENT) - 4);
    out[4] = r.playerIndex;
    out[5] = r.decided;
    out[6] = r.decision;
    out[7] = r.sessionPlayer;
    if (hostForm) qv_PutU32(out + 8, r.seed);
}

bool NetReadMulligan(const uint8_t* in, size_t length, NetMulliganRecord& r)
{
    // The length tells the two forms apart. Player index 0 to 3 and decision 0 or 1 are enforced,
    // while the decided byte is not checked.
    if (!in || (length != NET_LEN_MULLIGAN_HOST && length != NET_LEN_MULLIGAN_CLIENT) || in[4] > 3 || in[6] > 1) return false;
    r.playerIndex = in[4];
    r.decided = in[5];
    r.decision = in[6];
    r.sessionPlayer = in[7];
    // A seed of 0 may mean the client form or a host that sent 0; the result does not say which.
    r.seed = length == NET_LEN_MULLIGAN_HOST ? qv_GetU32(in + 8) : 0;
    return true;
}

// The values lie between the count at 13 and the first position at 34, which leaves them 20 bytes.
// Bytes 0 to 3 stay the caller's.
void NetWriteBlockingOrder(uint8_t* out, const NetBlockingOrder& r)
{
    std::memset(out + 4, 0, NET_LEN_BLOCKING_ORDER - 4);
    out[4] = r.sessionPlayer;
    qv_PutU32(out + 8, r.attackerId);
    out[12] = r.total;
    out[13] = r.count;
    std::memcpy(out + 14, r.values.data(), NET_BLOCKERS_PER_MESSAGE);
    out[34] = r.first;
    out[35] = r.last;
}

// With a total of 13 and a first position of 10, a count of 3 fits and 4 is refused. The sum is
// formed as an int, so 250 + 10 is 260 and does not wrap to a small number.
bool NetReadBlockingOrder(const uint8_t* in, size_t length, NetBlockingOrder& r)
{
    // The carried entries lie within the message and within the order's total.
    if (!in || length != NET_LEN_BLOCKING_ORDER || in[13] > NET_BLOCKERS_PER_MESSAGE || in[34] + in[13] > in[12] || in[35] > 1)
        return false;
    r = NetBlockingOrder{};
    r.sessionPlayer = in[4];
    r.attackerId = qv_GetU32(in + 8);
    r.total = in[12];
    r.count = in[13];
    // Only the entries in use are copied; the rest keep the defaults from the reset above.
    std::memcpy(r.values.data(), in + 14, r.count);
    r.first = in[34];
    r.last = in[35];
    return true;
}

// 10 blockers need 1 message and 13 need 2. No blockers need none, unlike NetTargetMessageCount,
// which returns at least 1.
int NetBlockingOrderMessageCount(int blockers) { return blockers <= 0 ? 0 : (blockers + 9) / 10; }

// Sixteen bits hold an id packed as in NetPlayerInfo::NetworkId: team 1, player 0 is 0x0201. Bytes
// 0 and 1 are left as the caller set them.
void NetWriteFailed(uint8_t* out, uint32_t networkId) { qv_PutU16(out + 2, networkId & 0xFFFF); }

bool NetReadFailed(const uint8_t* in, size_t length, uint16_t& networkId)
{
    if (!in || length != NET_LEN_FAILED) return false;
    networkId = qv_GetU16(in + 2);
    return true;
}

// The object id keeps all 32 bits, while the network id is cut to its low 16, so a comparison on
// the receiving side has to use the 16-bit form.
void NetWriteAbilityFailed(uint8_t* out, uint32_t objectId, uint32_t networkId)
{
    qv_PutU32(out + 4, objectId);
    qv_PutU16(out + 8, networkId & 0xFFFF);
}

bool NetReadAbilityFailed(const uint8_t* in, size_t length, uint32_t& objectId, uint16_t& networkId)
{
    if (!in || length != NET_LEN_ABILITY_FAILED) return false;
    objectId = qv_GetU32(in + 4);
    networkId = qv_GetU16(in + 8);
    return true;
}

// Three entries take 16 + 36 = 52 bytes. Zero or fewer count as one, which makes 28 the shortest
// record.
size_t NetDamageLength(int entries) { return 16 + 12 * size_t(entries < 1 ? 1 : entries); }

// The buffer must hold NetDamageLength(r.count) bytes. A count below 1 is sent as 1 with the first
// table entry, because the reader refuses a count of 0. The count must stay within
// NET_DAMAGE_MAX_ENTRIES, the most the reader accepts.
void NetWriteDamage(uint8_t* out, const NetDamageAssignment& r)
{
    const int n = r.count < 1 ? 1 : r.count;
    std::memset(out + 4, 0, NetDamageLength(n) - 4);
    qv_PutU32(out + 4, uint32_t(n));
    qv_PutU32(out + 8, r.objectId);
    qv_PutU32(out + 12, r.controller);
    for (int i = 0; i < n && i < NET_DAMAGE_MAX_ENTRIES; ++i) {
        uint8_t* e = out + 16 + 12 * i;
        const NetDamageEntry& x = r.entries[size_t(i)];
        qv_PutU32(e, x.target);
        qv_PutU32(e + 4, x.amount);
        e[8] = x.kind;
        e[9] = x.flags;
    }
}

bool NetReadDamage(const uint8_t* in, size_t length, NetDamageAssignment& r)
{
    // The shortest length is required first, so that the count at byte 4 can be read at all.
    if (!in || length < NetDamageLength(1)) return false;
    // Read as unsigned, so a negative count arrives as a huge one and fails the upper limit before
    // it is cast to int for the length comparison.
    const uint32_t n = qv_GetU32(in + 4);
    // The count must be what the length says, and within the table.
    if (n < 1 || n > uint32_t(NET_DAMAGE_MAX_ENTRIES) || length != NetDamageLength(int(n))) return false;
    r = NetDamageAssignment{};
    r.count = int(n);
    r.objectId = qv_GetU32(in + 8);
    r.controller = qv_GetU32(in + 12);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = in + 16 + 12 * i;
        NetDamageEntry& x = r.entries[i];
        x.target = qv_GetU32(e);
        x.amount = qv_GetU32(e + 4);
        x.kind = e[8];
        x.flags = e[9];
    }
    return true;
}

} // namespace NET
