// The duel moves' wire records: golden bytes both ways, the kinds' sizes and stamp offsets, and
// the payloads a reader refuses.
#include "game/network/NetActions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace NET;

// Keeps the low byte of each value, so an entry stands for itself only between 0 and 255.
std::vector<uint8_t> Bytes(std::initializer_list<int> b)
{
    std::vector<uint8_t> out;
    for (int v : b) out.push_back(uint8_t(v));
    return out;
}

TEST(NetActions, KindsHaveTheirSizesAndStampOffsets)
{
    struct Row {
        int32_t kind;
        size_t size;
        int stampAt;
        bool limited;
    } rows[] = {
        {15, 32, 24, false},
        {16, 32, 24, false},
        {17, 32, 24, false},
        {18, 32, 24, false},
        {24, 28, 16, true},
        {25, 32, 28, true},
        {26, 192, 176, true},
        {27, 28, 16, true},
        {28, 40, 16, false},
        {29, 40, 16, true},
        {30, 28, 20, true},
        {31, 28, 8, true},
        {32, 24, 8, true},
        {33, 20, 8, true},
        {34, 20, 8, false},
        {35, 24, 16, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        EXPECT_EQ(NetActionPayloadSize(r.kind), r.size);
        EXPECT_EQ(NetActionStampOffset(r.kind), r.stampAt);
        EXPECT_EQ(NetActionLimitedPerFrame(r.kind), r.limited);
        // The stamp is read where the kind keeps it, and only from a payload of the kind's size.
        std::vector<uint8_t> p(r.size);
        // Only the lowest and the highest byte are set: 0x78 first and 0x12 last must read as
        // 0x12000078. A read in the opposite byte order would give 0x78000012.
        p[size_t(r.stampAt)] = 0x78;
        p[size_t(r.stampAt) + 3] = 0x12;
        uint32_t stamp = 0;
        EXPECT_TRUE(NetReadActionStamp(r.kind, p.data(), p.size(), stamp));
        EXPECT_EQ(stamp, 0x12000078u);
        // One byte short is refused here and, after the push below, one byte long, so the length
        // must match exactly and not merely reach the stamp.
        EXPECT_FALSE(NetReadActionStamp(r.kind, p.data(), p.size() - 1, stamp));
        p.push_back(0);
        EXPECT_FALSE(NetReadActionStamp(r.kind, p.data(), p.size(), stamp));
    }
    // The numbers next to both ranges, 15 to 18 and 24 to 35, and inside the gap between them.
    // They have no size, and the offset is -1 because 0 could be taken for a real place.
    for (int32_t other : {0, 14, 19, 23, 36}) {
        EXPECT_EQ(NetActionPayloadSize(other), 0u) << other;
        EXPECT_EQ(NetActionStampOffset(other), -1) << other;
    }
    // Both indices are raised by one, the first into the high byte and the second into the low
    // one: (3, 0) gives 0x401.
    EXPECT_EQ(NetNetworkId(0, 0), 0x101u);
    EXPECT_EQ(NetNetworkId(1, 1), 0x202u);
    EXPECT_EQ(NetNetworkId(3, 0), 0x401u);
}

TEST(NetActions, APlayTravelsAsItsTwentyEightBytes)
{
    NetPlayRecord r;
    // The fields get differing bytes, so a swapped byte order or two exchanged fields would show:
    // 0x0102 must travel as 02 01.
    r.sequence = 0x0102;
    r.undoPosition = 0x0A0B0C0D;
    r.playerId = 0x0201;
    r.objectId = 0x00ABCDEF;
    r.stamp = 0x11223344;
    r.zone = 3;
    r.sendCount = 7;
    r.window = 1;
    r.alternative = 1;
    r.abilityId = 0x55;
    const std::vector<uint8_t> golden = Bytes({0x02, 0x01, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A, 0x01, 0x02, 0, 0, 0xEF, 0xCD,
                                               0xAB, 0, 0x44, 0x33, 0x22, 0x11, 3, 7, 1, 1, 0x55, 0, 0, 0});
    // The buffer starts as 0xCC so that a byte the writer leaves out, the zeros at the end
    // included, differs from the golden record.
    std::vector<uint8_t> out(NET_LEN_PLAY, 0xCC);
    NetWritePlay(out.data(), r);
    EXPECT_EQ(out, golden);
    NetPlayRecord back;
    // Reading starts from the golden bytes and not from the writer's output, so a mistake shared
    // by writer and reader can't cancel out.
    ASSERT_TRUE(NetReadPlay(golden.data(), golden.size(), back));
    EXPECT_EQ(back.sequence, r.sequence);
    EXPECT_EQ(back.undoPosition, r.undoPosition);
    EXPECT_EQ(back.playerId, r.playerId);
    EXPECT_EQ(back.objectId, r.objectId);
    EXPECT_EQ(back.stamp, r.stamp);
    EXPECT_EQ(back.zone, 3);
    EXPECT_EQ(back.sendCount, 7);
    EXPECT_EQ(back.window, 1);
    EXPECT_EQ(back.alternative, 1);
    EXPECT_EQ(back.abilityId, 0x55u);
    EXPECT_FALSE(NetReadPlay(golden.data(), 27, back));
    EXPECT_FALSE(NetReadPlay(golden.data(), 29, back));
    // The length is right here, so it is the null pointer that is refused.
    EXPECT_FALSE(NetReadPlay(nullptr, 28, back));
}

TEST(NetActions, AnAbilityTravelsAsItsThirtyTwoBytes)
{
    NetAbilityRecord r;
    r.sequence = 9;
    // 300 needs two bytes, 0x012C, and travels as 2C 01.
    r.undoPosition = 300;
    r.playerId = 0x0102;
    r.objectId = 77;
    r.zone = 2;
    r.abilityId = 5;
    r.activations = 2;
    r.window = 1;
    // Near the top of the range, so the stamp must go out and come back as an unsigned value.
    r.stamp = 0xFFFFFFFE;
    const std::vector<uint8_t> golden = Bytes({9, 0, 0, 0, 0x2C, 0x01, 0, 0, 0x02, 0x01, 0, 0, 77, 0, 0, 0,
                                               2, 0, 0, 0, 5, 0, 0, 0, 2, 1, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF});
    std::vector<uint8_t> out(NET_LEN_ABILITY, 0xCC);
    NetWriteAbility(out.data(), r);
    EXPECT_EQ(out, golden);
    NetAbilityRecord back;
    ASSERT_TRUE(NetReadAbility(golden.data(), golden.size(), back));
    EXPECT_EQ(back.undoPosition, 300u);
    EXPECT_EQ(back.objectId, 77u);
    EXPECT_EQ(back.zone, 2u);
    EXPECT_EQ(back.abilityId, 5u);
    EXPECT_EQ(back.activations, 2);
    EXPECT_EQ(back.stamp, 0xFFFFFFFEu);
    EXPECT_FALSE(NetReadAbility(golden.data(), 31, back));
}

TEST(NetActions, ADeclarationTravelsAsItsThirtyTwoBytesWithItsKindAt28)
{
    NetAttackBlockRecord r;
    r.sequence = 4;
    r.objectId = 0x30;
    r.playerId = 0x0101;
    r.target = 0x0201;
    r.extra = 6;
    r.stamp = 12;
    // This kind travels as 0, the byte at offset 28 of the golden record; step, zone and send
    // count follow it.
    r.kind = NET_DECLARE_ATTACK_PLAYER;
    r.step = 9;
    r.zone = 1;
    r.sendCount = 2;
    const std::vector<uint8_t> golden = Bytes({4, 0, 0, 0, 0, 0, 0, 0, 0x30, 0, 0, 0, 0x01, 0x01, 0, 0,
                                               0x01, 0x02, 0, 0, 6, 0, 0, 0, 12, 0, 0, 0, 0, 9, 1, 2});
    std::vector<uint8_t> out(NET_LEN_ATTACK_BLOCK, 0xCC);
    NetWriteAttackBlock(out.data(), r);
    EXPECT_EQ(out, golden);
    // Each declaration kind reads back and queues as its action kind; above 5 is refused.
    const int32_t queuedAs[] = {15, 15, 16, 15, 17, 18};
    // The loop goes one past the last kind. The record for 6 must be refused, and the continue
    // then keeps 6 from indexing the six entries of queuedAs.
    for (uint8_t kind = 0; kind <= 6; ++kind) {
        std::vector<uint8_t> p = golden;
        p[28] = kind;
        NetAttackBlockRecord back;
        const bool read = NetReadAttackBlock(p.data(), p.size(), back);
        EXPECT_EQ(read, kind <= 5) << int(kind);
        if (!read) continue;
        EXPECT_EQ(back.kind, kind);
        EXPECT_EQ(back.objectId, 0x30u);
        EXPECT_EQ(back.playerId, 0x0101u);
        EXPECT_EQ(back.target, 0x0201u);
        EXPECT_EQ(back.extra, 6u);
        EXPECT_EQ(back.stamp, 12u);
        EXPECT_EQ(back.step, 9);
        EXPECT_EQ(back.zone, 1);
        // Several declarations share one action kind: 0, 1 and 3 queue as 15, 2 as 16, 4 as 17 and
        // 5 as 18.
        EXPECT_EQ(NetDeclarationActionKind(kind), queuedAs[kind]);
    }
    NetAttackBlockRecord back;
    EXPECT_FALSE(NetReadAttackBlock(golden.data(), 31, back));
}

} // namespace
