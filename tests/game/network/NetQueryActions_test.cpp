// The answers' and passes' wire records: golden bytes both ways, and one table of the payloads
// each reader refuses.
#include "game/network/NetQueryActions.h"

#include "game/network/NetActions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace NET;

// Takes ints so that a golden list can be written with plain numbers without narrowing errors.
// Each value is cut to its low eight bits, so entries are meant to stay within 0 to 255.
std::vector<uint8_t> Bytes(std::initializer_list<int> b)
{
    std::vector<uint8_t> out;
    for (int v : b) out.push_back(uint8_t(v));
    return out;
}

// Runs a record writer into a fresh buffer and returns what it left there. The writer is handed no
// length, so size has to be the full length of that record's wire form or the write runs past the
// vector.
template <typename Record, typename Write>
std::vector<uint8_t> Written(const Record& r, size_t size, Write write)
{
    // The 0xCC fill makes a skipped byte visible. Where a golden list has 0 for padding or an
    // unset field, the writer must have stored that zero itself, otherwise 0xCC would fail the
    // comparison.
    std::vector<uint8_t> out(size, 0xCC);
    write(out.data(), r);
    return out;
}

TEST(NetQueryActions, TheSmallRecordsTravelAsTheirGoldenBytes)
{
    // Multi-byte fields travel low byte first, so playerId 0x0201 appears as 1, 2, 0, 0 at byte
    // 12. The stamp sits at byte 16, followed by the single bytes zone, colour, status, step and
    // window from byte 20 on. Bytes 4 to 7 belong to nothing set here and must be zero.
    NetColourAnswer colour;
    colour.sequence = 3;
    colour.sourceId = 0x21;
    colour.playerId = 0x0201;
    colour.stamp = 0x0A;
    colour.zone = 4;
    colour.colour = 5;
    colour.status = NET_ANSWER_CANCEL;
    colour.step = 7;
    colour.window = 1;
    EXPECT_EQ(Written(colour, NET_LEN_COLOUR_ANSWER, NetWriteColourAnswer),
              Bytes({3, 0, 0, 0, 0, 0, 0, 0, 0x21, 0, 0, 0, 0x01, 0x02, 0, 0, 0x0A, 0, 0, 0, 4, 5, 1, 7, 1, 0, 0, 0}));
    // The head is arranged like the colour answer's, with value in the first four bytes and the
    // stamp at byte 16. The status then comes directly at byte 20, so the status offset differs
    // between the answers.
    NetManaAnswer mana;
    mana.value = 0x0102;
    mana.sourceId = 9;
    mana.playerId = 0x0101;
    mana.stamp = 0x10;
    mana.status = NET_ANSWER_START;
    mana.step = 2;
    mana.window = 1;
    EXPECT_EQ(Written(mana, NET_LEN_MANA_ANSWER, NetWriteManaAnswer),
              Bytes({2, 1, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 1, 1, 0, 0, 0x10, 0, 0, 0, 3, 2, 1, 0}));
    // A pass has its stamp at byte 8, not 16 as in the answers above. The turn takes two bytes at
    // 16, finished is at byte 20, and the float fills the last four bytes with its bit pattern,
    // low byte first.
    NetContinueRecord pass;
    pass.stamp = 5;
    pass.playerId = 0x0102;
    pass.turn = 0x0304;
    pass.step = 6;
    pass.finished = 1;
    pass.senderSeconds = 1.0f; // 0x3F800000
    EXPECT_EQ(Written(pass, NET_LEN_CONTINUE, NetWriteContinue),
              Bytes({0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 2, 1, 0, 0, 4, 3, 6, 0, 1, 0, 0, 0, 0, 0, 0x80, 0x3F}));
    // The counter is set above 255 on purpose: 0x0105 has to come out as 5, 1 at byte 20, which a
    // writer storing a single byte would fail.
    NetGateRecord gate;
    gate.stamp = 8;
    gate.playerId = 0x0101;
    gate.turn = 2;
    gate.step = 3;
    gate.counter = 0x0105;
    EXPECT_EQ(Written(gate, NET_LEN_GATE, NetWriteGate),
              Bytes({0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 1, 1, 0, 0, 2, 0, 3, 0, 5, 1, 0, 0}));
    NetDieRollRecord die;
    die.sequence = 1;
    die.undoPosition = 0x0200;
    die.stamp = 3;
    die.playerId = 0x0201;
    EXPECT_EQ(Written(die, NET_LEN_DIE_ROLL, NetWriteDieRoll),
              Bytes({1, 0, 0, 0, 0, 2, 0, 0, 3, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0}));
    // The two flags combine to 3 at byte 16. The refusal table below tries 4 at the same byte, the
    // next bit up.
    NetCombatGateRecord combat;
    combat.sequence = 2;
    combat.stamp = 4;
    combat.playerId = 0x0101;
    combat.flags = NET_COMBAT_FIRST_STRIKE_DONE | NET_COMBAT_NORMAL_DONE;
    EXPECT_EQ(Written(combat, NET_LEN_COMBAT_GATE, NetWriteCombatGate),
              Bytes({2, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 1, 1, 0, 0, 3, 0, 0, 0}));

    // And back.
    const auto c = Written(colour, NET_LEN_COLOUR_ANSWER, NetWriteColourAnswer);
    NetColourAnswer colourBack;
    ASSERT_TRUE(NetReadColourAnswer(c.data(), c.size(), colourBack));
    EXPECT_EQ(colourBack.colour, 5);
    EXPECT_EQ(colourBack.status, NET_ANSWER_CANCEL);
    EXPECT_EQ(colourBack.playerId, 0x0201u);
    const auto p = Written(pass, NET_LEN_CONTINUE, NetWriteContinue);
    NetContinueRecord passBack;
    ASSERT_TRUE(NetReadContinue(p.data(), p.size(), passBack));
    EXPECT_EQ(passBack.turn, 0x0304);
    EXPECT_EQ(passBack.step, 6);
    // Exact float equality is right here because the value travels as its bits and no arithmetic
    // is done on it.
    EXPECT_EQ(passBack.senderSeconds, 1.0f);
    const auto g = Written(gate, NET_LEN_GATE, NetWriteGate);
    NetGateRecord gateBack;
    ASSERT_TRUE(NetReadGate(g.data(), g.size(), gateBack));
    EXPECT_EQ(gateBack.counter, 0x0105);
    EXPECT_EQ(gateBack.turn, 2);
    // Every record's stamp is where the action list reads it.
    uint32_t stamp = 0;
    // The stamp's offset depends on the action kind: byte 16 for the colour answer, byte 8 for the
    // continue record. Passing the wrong kind would pick up some other field, and the two
    // different stamps, 0x0A and 5, keep a stale result from passing.
    ASSERT_TRUE(NetReadActionStamp(NET_ACTION_COLOUR, c.data(), c.size(), stamp));
    EXPECT_EQ(stamp, 0x0Au);
    ASSERT_TRUE(NetReadActionStamp(NET_ACTION_CONTINUE, p.data(), p.size(), stamp));
    EXPECT_EQ(stamp, 5u);
}

TEST(NetQueryActions, ATargetAnswerCarriesTenRecordsAndItsCounts)
{
    NetTargetAnswer r;
    r.sequence = 1;
    r.sourceId = 0x40;
    r.playerId = 0x0101;
    // Only the first and last slots are filled, to pin both ends of the array. Slots 1 to 8 keep
    // their defaults, and since count is 10 the read below also needs those defaults to be
    // acceptable to the reader.
    r.targets[0] = {0x0201, 0x55, NET_TARGET_CARD, 0, 3, 0};
    r.targets[9] = {0, 0x0201, NET_TARGET_PLAYER, 9, 0, 0x77};
    r.stamp = 0x01020304;
    r.sendCount = 2;
    r.count = 10;
    r.answerKind = NET_ANSWER_DISCARD;
    r.step = 5;
    r.window = 1;
    r.sentSoFar = 20;
    r.moreFollow = 1;
    std::vector<uint8_t> m(NET_LEN_TARGET_ANSWER, 0xCC);
    NetWriteTargetAnswer(m.data(), r);
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 16, m.begin() + 32), Bytes({1, 2, 0, 0, 0x55, 0, 0, 0, 1, 0, 3, 0, 0, 0, 0, 0}));
    // Target records are 16 bytes each and start at byte 16, so slot 9 begins at 16 + 9 * 16 =
    // 160. The target's id is the second word of the record, and the kind is its byte 8.
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 160, m.begin() + 176),
              Bytes({0, 0, 0, 0, 1, 2, 0, 0, 2, 9, 0, 0, 0x77, 0, 0, 0}));
    // The trailer begins right after the tenth slot, at 176: stamp, sendCount at 180, count at
    // 181, answerKind at 182, step, window, then sentSoFar as two bytes at 186 and moreFollow at
    // 188. The refusal tests poke 181 and 182 directly, so a moved field breaks them too.
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 176, m.end()),
              Bytes({4, 3, 2, 1, 2, 10, 2, 5, 1, 0, 20, 0, 1, 0, 0, 0}));
    NetTargetAnswer back;
    ASSERT_TRUE(NetReadTargetAnswer(m.data(), m.size(), back));
    EXPECT_EQ(back.count, 10);
    EXPECT_EQ(back.targets[9].targetId, 0x0201u);
    EXPECT_EQ(back.targets[9].subKey, 0x77u);
    EXPECT_EQ(back.targets[0].zone, 3);
    EXPECT_EQ(back.sentSoFar, 20);
    EXPECT_EQ(back.moreFollow, 1);
    // 25 targets go as 10 + 10 + 5; none still takes one message.
    EXPECT_EQ(NetTargetMessageCount(25), 3);
    EXPECT_EQ(NetTargetMessageCount(10), 1);
    EXPECT_EQ(NetTargetMessageCount(0), 1);

    NetMultiAnswer multi;
    multi.stamp = 6;
    multi.status = NET_ANSWER_FINISH;
    multi.count = 3;
    multi.choices = {4, 2, 9};
    std::vector<uint8_t> mm(NET_LEN_MULTI_ANSWER, 0xCC);
    NetWriteMultiAnswer(mm.data(), multi);
    EXPECT_EQ(mm[26], 3);
    EXPECT_EQ(std::vector<uint8_t>(mm.begin() + 27, mm.begin() + 30), Bytes({4, 2, 9}));
    // Choices start at byte 27, so byte 30 is choices[3], the first slot that a count of 3 leaves
    // unused.
    mm[30] = 200; // beyond the count: not taken
    NetMultiAnswer multiBack;
    ASSERT_TRUE(NetReadMultiAnswer(mm.data(), mm.size(), multiBack));
    EXPECT_EQ(multiBack.choices[2], 9);
    EXPECT_EQ(multiBack.choices[3], 0);

    NetInterruptRecord in;
    in.undoPosition = 0x1234;
    in.playerId = 0x0101;
    in.stamp = 2;
    in.start = 1;
    in.turnLow = 7;
    in.randomState = 0xDEADBEEF;
    std::vector<uint8_t> im(NET_LEN_INTERRUPT, 0xCC);
    NetWriteInterrupt(im.data(), in);
    // The undo position is at byte 28 and the random state at byte 32. The refusal table changes
    // byte 28 alone in a zeroed record to make the positions disagree.
    EXPECT_EQ(std::vector<uint8_t>(im.begin() + 28, im.begin() + 36), Bytes({0x34, 0x12, 0, 0, 0xEF, 0xBE, 0xAD, 0xDE}));
    NetInterruptRecord inBack;
    ASSERT_TRUE(NetReadInterrupt(im.data(), im.size(), inBack));
    EXPECT_EQ(inBack.randomState, 0xDEADBEEFu);
    EXPECT_EQ(inBack.turnLow, 7);
}

TEST(NetQueryActions, ReadersRefuseWrongLengthsAndValuesOutsideTheirTables)
{
    using Reader = std::function<bool(const uint8_t*, size_t)>;
    // Wraps a typed reader and its own copy of a record behind one signature, so that readers of
    // different record types fit in one table. The lambda is mutable because the reader writes
    // into the captured record, which is then reused by later calls of the same row.
    auto reader = [](auto read, auto record) {
        return Reader([read, record](const uint8_t* m, size_t n) mutable { return read(m, n, record); });
    };
    struct Row {
        const char* name;
        size_t size;
        Reader read;
        // Offset into the message of the byte to spoil. The marker is the largest size_t, so it
        // must be tested before it is used as an index.
        size_t at; // -1: only the lengths
        int bad;   // a value refused there
    } rows[] = {
        {"targets over 10", NET_LEN_TARGET_ANSWER, reader(NetReadTargetAnswer, NetTargetAnswer{}), 181, 11},
        {"unknown answer kind", NET_LEN_TARGET_ANSWER, reader(NetReadTargetAnswer, NetTargetAnswer{}), 182, 3},
        {"colour over 5", NET_LEN_COLOUR_ANSWER, reader(NetReadColourAnswer, NetColourAnswer{}), 21, 6},
        {"colour status", NET_LEN_COLOUR_ANSWER, reader(NetReadColourAnswer, NetColourAnswer{}), 22, 2},
        {"choices over 10", NET_LEN_MULTI_ANSWER, reader(NetReadMultiAnswer, NetMultiAnswer{}), 26, 11},
        {"choice status", NET_LEN_MULTI_ANSWER, reader(NetReadMultiAnswer, NetMultiAnswer{}), 23, 3},
        {"choice form", NET_LEN_MULTI_ANSWER, reader(NetReadMultiAnswer, NetMultiAnswer{}), 2, 3},
        {"pump status", NET_LEN_PUMP_ANSWER, reader(NetReadPumpAnswer, NetPumpAnswer{}), 25, 2},
        {"mana status", NET_LEN_MANA_ANSWER, reader(NetReadManaAnswer, NetManaAnswer{}), 20, 4},
        {"interrupt start", NET_LEN_INTERRUPT, reader(NetReadInterrupt, NetInterruptRecord{}), 21, 2},
        {"interrupt positions disagree", NET_LEN_INTERRUPT, reader(NetReadInterrupt, NetInterruptRecord{}), 28, 1},
        {"combat gate flags", NET_LEN_COMBAT_GATE, reader(NetReadCombatGate, NetCombatGateRecord{}), 16, 4},
        {"continue", NET_LEN_CONTINUE, reader(NetReadContinue, NetContinueRecord{}), size_t(-1), 0},
        {"gate", NET_LEN_GATE, reader(NetReadGate, NetGateRecord{}), size_t(-1), 0},
        {"die roll", NET_LEN_DIE_ROLL, reader(NetReadDieRoll, NetDieRollRecord{}), size_t(-1), 0},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        // One byte longer than the record, so that the call with size + 1 still points at memory
        // that exists and is refused for its length alone.
        std::vector<uint8_t> m(r.size + 1, 0);
        EXPECT_TRUE(r.read(m.data(), r.size)) << "all zeros is a valid record";
        EXPECT_FALSE(r.read(m.data(), r.size - 1));
        EXPECT_FALSE(r.read(m.data(), r.size + 1));
        EXPECT_FALSE(r.read(nullptr, r.size));
        if (r.at == size_t(-1)) continue;
        // The rest of the message is still the zeros accepted above, so a refusal can only come
        // from this byte. Limits differ by record: a status of 2 is refused for a colour answer, 3
        // for a multiple choice and 4 for a mana answer.
        m[r.at] = uint8_t(r.bad);
        EXPECT_FALSE(r.read(m.data(), r.size));
    }
    // A target record in use must name a card or a player.
    std::vector<uint8_t> t(NET_LEN_TARGET_ANSWER, 0);
    // With a count of 2, slots 0 and 1 are in use. Their kind bytes are at 16 + 8 and 32 + 8; slot
    // 0 gets a valid kind first, so the refusal comes from the 3 in slot 1. Unused slots may hold
    // a zero kind, as the all-zero record shows.
    t[181] = 2;
    t[16 + 8] = NET_TARGET_CARD;
    t[32 + 8] = 3;
    NetTargetAnswer answer;
    EXPECT_FALSE(NetReadTargetAnswer(t.data(), t.size(), answer));
    t[32 + 8] = NET_TARGET_PLAYER;
    EXPECT_TRUE(NetReadTargetAnswer(t.data(), t.size(), answer));
}

// A multiple-choice answer names its choice in one of three forms: indices, a mask, or the
// amount of a box without choices (an X of 12 or of 300 as well as 2). A mask or an amount goes
// alone, never beside indices, and an amount is never negative.
TEST(NetQueryActions, AMultipleChoiceAnswerCarriesIndicesAMaskOrAnAmount)
{
    // One answer to write and whether the reader should take it. The refused rows depend on the
    // writer putting contradictory fields down as given, leaving the refusal to the reader. The
    // value 0x80000000 is the smallest number with the sign bit set, hence negative as a signed
    // 32-bit amount.
    struct Row {
        const char* name;
        uint8_t form;
        uint32_t value;
        uint8_t count;
        bool read;
    } rows[] = {
        {"indices", NET_MULTI_INDICES, 0, 3, true},
        {"a mask of eleven", NET_MULTI_MASK, 0x7FF, 0, true},
        {"an amount of 2", NET_MULTI_AMOUNT, 2, 0, true},
        {"an amount of 300", NET_MULTI_AMOUNT, 300, 0, true},
        {"an amount of 0", NET_MULTI_AMOUNT, 0, 0, true},
        {"a negative amount", NET_MULTI_AMOUNT, 0x80000000u, 0, false},
        {"an amount beside indices", NET_MULTI_AMOUNT, 2, 1, false},
        {"a mask beside indices", NET_MULTI_MASK, 3, 2, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        NetMultiAnswer a;
        a.form = r.form;
        a.value = r.value;
        a.count = r.count;
        a.choices = {1, 4, 7};
        a.playerId = 0x201;
        std::vector<uint8_t> m(NET_LEN_MULTI_ANSWER);
        NetWriteMultiAnswer(m.data(), a);
        NetMultiAnswer back;
        ASSERT_EQ(NetReadMultiAnswer(m.data(), m.size(), back), r.read);
        if (!r.read) continue;
        EXPECT_EQ(back.form, r.form);
        EXPECT_EQ(back.value, r.value);
        EXPECT_EQ(back.count, r.count);
        EXPECT_EQ(back.playerId, 0x201u);
        // The rows that are read back have a count of either 0 or 3, so index 2 is in use whenever
        // this runs.
        if (r.count) {
            EXPECT_EQ(back.choices[2], 7);
        }
    }
}

TEST(NetQueryActions, TheWholeMessagesTravelAsTheirGoldenBytes)
{
    NetMulliganRecord mull;
    mull.playerIndex = 1;
    mull.decided = 1;
    mull.decision = 1;
    mull.sessionPlayer = 3;
    mull.seed = 0x01020304;
    std::vector<uint8_t> m(NET_LEN_MULLIGAN_HOST, 0xCC);
    // The last argument selects the host form, which is 12 bytes and ends with the seed at bytes 8
    // to 11.
    NetWriteMulligan(m.data(), mull, true);
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 4, m.end()), Bytes({1, 1, 1, 3, 4, 3, 2, 1}));
    NetMulliganRecord mullBack;
    ASSERT_TRUE(NetReadMulligan(m.data(), m.size(), mullBack));
    EXPECT_EQ(mullBack.seed, 0x01020304u);
    // The same bytes read at the client's shorter length. mullBack still holds the seed from the
    // read before, so the zero expected next proves that the reader clears it and does not merely
    // leave it alone.
    ASSERT_TRUE(NetReadMulligan(m.data(), NET_LEN_MULLIGAN_CLIENT, mullBack));
    EXPECT_EQ(mullBack.seed, 0u) << "the client form has no seed";
    EXPECT_EQ(mullBack.sessionPlayer, 3);

    NetBlockingOrder order;
    order.sessionPlayer = 2;
    order.attackerId = 0x99;
    order.total = 12;
    order.count = 12;
    // Descending values 12 to 1 make each position distinct: values start at byte 14, so the last
    // one, 1, lands at byte 25, and byte 26 must be a written zero.
    for (int i = 0; i < 12; ++i) order.values[size_t(i)] = uint8_t(12 - i);
    std::vector<uint8_t> b(NET_LEN_BLOCKING_ORDER, 0xCC);
    NetWriteBlockingOrder(b.data(), order);
    EXPECT_EQ(b[4], 2);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 14), Bytes({0x99, 0, 0, 0, 12, 12}));
    EXPECT_EQ(b[14], 12);
    EXPECT_EQ(b[25], 1);
    EXPECT_EQ(b[26], 0);
    EXPECT_EQ(b[34], 0);
    EXPECT_EQ(b[35], 0);
    NetBlockingOrder orderBack;
    ASSERT_TRUE(NetReadBlockingOrder(b.data(), b.size(), orderBack));
    EXPECT_EQ(orderBack.values[11], 1);
    // 12 blockers go as a full message and an empty one carrying the last-blocker flag.
    EXPECT_EQ(NetBlockingOrderMessageCount(12), 2);
    EXPECT_EQ(NetBlockingOrderMessageCount(10), 1);
    // No blockers need no message at all, unlike targets, where zero still takes one.
    EXPECT_EQ(NetBlockingOrderMessageCount(0), 0);
    // The closing message has no entries of its own. Its first of 12 plus a count of 0 equals the
    // total of 12, so it stays within the bound the reader enforces.
    order.count = 0;
    order.first = 12;
    order.last = 1;
    NetWriteBlockingOrder(b.data(), order);
    ASSERT_TRUE(NetReadBlockingOrder(b.data(), b.size(), orderBack));
    EXPECT_EQ(orderBack.count, 0);
    EXPECT_EQ(orderBack.last, 1);

    std::vector<uint8_t> f(NET_LEN_FAILED, 0);
    NetWriteFailed(f.data(), 0x00010203);
    // Only the low 16 bits of the id travel: 0x00010203 becomes 0x0203, stored as 3, 2 at byte 2.
    EXPECT_EQ(f, Bytes({0, 0, 3, 2}));
    std::vector<uint8_t> af(NET_LEN_ABILITY_FAILED, 0);
    NetWriteAbilityFailed(af.data(), 0x44, 0x0201);
    EXPECT_EQ(af, Bytes({0, 0, 0, 0, 0x44, 0, 0, 0, 1, 2}));
    uint32_t object = 0;
    uint16_t id = 0;
    ASSERT_TRUE(NetReadAbilityFailed(af.data(), af.size(), object, id));
    EXPECT_EQ(object, 0x44u);
    EXPECT_EQ(id, 0x0201);

    NetDamageAssignment damage;
    damage.objectId = 7;
    damage.controller = 2;
    damage.count = 2;
    damage.entries[0] = {0x31, 3, 1, 0};
    damage.entries[1] = {0x0201, 2, 0, 1};
    std::vector<uint8_t> d(NetDamageLength(2), 0xCC);
    // The length is a 16-byte head plus 12 bytes per entry: 16 + 2 * 12 = 40. The count is at byte
    // 4 and the entries start at byte 16.
    ASSERT_EQ(d.size(), 40u);
    NetWriteDamage(d.data(), damage);
    EXPECT_EQ(std::vector<uint8_t>(d.begin() + 4, d.end()),
              Bytes({2, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0, 0x31, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0}));
    NetDamageAssignment damageBack;
    ASSERT_TRUE(NetReadDamage(d.data(), d.size(), damageBack));
    EXPECT_EQ(damageBack.count, 2);
    EXPECT_EQ(damageBack.entries[1].target, 0x0201u);
    EXPECT_EQ(damageBack.entries[1].flags, 1);
    // An empty assignment still carries one entry.
    NetDamageAssignment none;
    none.count = 0;
    std::vector<uint8_t> e(NetDamageLength(0), 0xCC);
    NetWriteDamage(e.data(), none);
    EXPECT_EQ(e.size(), 28u);
    // The count on the wire is 1 although the assignment has none, and the length is 16 + 12 = 28.
    // This matches the reader, which refuses a count of 0.
    EXPECT_EQ(e[4], 1);
}

TEST(NetQueryActions, WholeMessagesWithCountsTheirLengthOrTablesDenyAreRefused)
{
    NetMulliganRecord mull;
    std::vector<uint8_t> m(NET_LEN_MULLIGAN_HOST, 0);
    m[4] = 4;
    EXPECT_FALSE(NetReadMulligan(m.data(), m.size(), mull)) << "player index over 3";
    // Each spoiled byte is put back before the next is tried, so that every refusal has a single
    // cause.
    m[4] = 0;
    m[6] = 2;
    EXPECT_FALSE(NetReadMulligan(m.data(), m.size(), mull)) << "a decision other than 0 or 1";
    m[6] = 0;
    // A length of 10 would end in the middle of the seed; the reader takes the exact length of one
    // of the two forms.
    EXPECT_FALSE(NetReadMulligan(m.data(), 10, mull));

    NetBlockingOrder order;
    std::vector<uint8_t> b(NET_LEN_BLOCKING_ORDER, 0);
    b[12] = 25;
    b[13] = 21;
    EXPECT_FALSE(NetReadBlockingOrder(b.data(), b.size(), order)) << "more than 20 entries";
    b[13] = 10;
    // The reader checks first + count against the total: 20 + 10 = 30 exceeds 25, while 15 + 10 =
    // 25 just fits and is accepted below.
    b[34] = 20;
    EXPECT_FALSE(NetReadBlockingOrder(b.data(), b.size(), order)) << "entries past the total";
    b[34] = 15;
    EXPECT_TRUE(NetReadBlockingOrder(b.data(), b.size(), order));
    EXPECT_FALSE(NetReadBlockingOrder(b.data(), b.size() - 1, order));

    NetDamageAssignment damage;
    std::vector<uint8_t> d(NetDamageLength(2), 0);
    d[4] = 2;
    EXPECT_TRUE(NetReadDamage(d.data(), d.size(), damage));
    d[4] = 3;
    EXPECT_FALSE(NetReadDamage(d.data(), d.size(), damage)) << "a count the length does not hold";
    d[4] = 0;
    EXPECT_FALSE(NetReadDamage(d.data(), d.size(), damage)) << "no entry";
    // The count becomes 0xFFFFFFFF. In 32-bit arithmetic 16 + 12 * count would wrap round to 4, so
    // the count has to be bounded, not only multiplied and compared.
    d[4] = 0xFF;
    d[5] = 0xFF;
    d[6] = 0xFF;
    d[7] = 0xFF;
    EXPECT_FALSE(NetReadDamage(d.data(), d.size(), damage)) << "a count that wraps the length";
    // One byte short of the 16-byte head, so the message is refused whatever its count says.
    EXPECT_FALSE(NetReadDamage(d.data(), 15, damage));
    uint16_t id = 0;
    EXPECT_FALSE(NetReadFailed(d.data(), 5, id));
}

} // namespace
