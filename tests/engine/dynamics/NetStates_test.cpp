// Network state records of bodies: the quantising, the single and hierarchy records byte by byte,
// sizes and application with hostile buffers, and the 25-tick history with its hashes.
#include "engine/dynamics/NetStates.h"

#include "engine/dynamics/ClassFactory.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Membership.h"
#include "engine/dynamics/Startup.h"
#include "engine/maths/Matrix.h"
#include "engine/maths/Quaternion.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/scene/Lump.h"
#include "engine/system/Quantise.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Half(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

TEST(NetQuantise, RangesEndsClampsAndSigns)
{
    const struct {
        float x, lo, hi;
        uint16_t q;
    } u16[] = {{-350, -350, 350, 0}, {350, -350, 350, 65534}, {1e6f, -350, 350, 65534}, {-1e6f, -350, 350, 0}, {0, -350, 350, 32767}, {19.634954f, -19.634954f, 19.634954f, 65534}, {-19.634954f, -19.634954f, 19.634954f, 0}};
    for (const auto& c : u16) EXPECT_EQ(qv_QuantiseFloat16(c.x, c.lo, c.hi), c.q) << c.x;
    EXPECT_FLOAT_EQ(1.0f / 65534.0f, 1.5259255e-05f);
    EXPECT_NEAR(qv_DequantiseFloat16(1, 0, 1), 1.5259255e-05f, 1e-12f);

    const struct {
        float x;
        uint32_t q;
        float back;
    } p30[] = {{1000.0f, 1000000u, 999.9997f}, {0.0f, 0u, 0.0f}, {-1.0f, 0x7FFFFC18u, -1.0f}, {2e6f, 0x3FFFFFFFu, 1073741.5f}, {-2e6f, 0x40000000u, -1073741.5f}};
    for (const auto& c : p30) {
        const uint32_t q = qv_Quantise30(c.x, QV_NET_P30_RANGE);
        EXPECT_EQ(q & 0x7FFFFFFFu, c.q) << c.x;
        EXPECT_EQ((q >> 30) & 1u, c.x < 0 ? 1u : 0u) << "sign bit 30, " << c.x;
        EXPECT_NEAR(qv_Dequantise30(q, QV_NET_P30_RANGE), c.back, 0.002f) << c.x;
    }
    EXPECT_EQ(qv_Quantise31(3e6f, QV_NET_P31_RANGE), 0x7FFFFFFF);
    EXPECT_NEAR(qv_Dequantise31(qv_Quantise31(-3e6f, QV_NET_P31_RANGE), QV_NET_P31_RANGE), -2147483.0f, 1.0f);
}

qvPhysicsObject Body(qvV3 at, qvV3 v, qvV3 w, float yaw)
{
    qvPhysicsObject b;
    qv_M34_SetRotY(yaw, b.physicsMatrix);
    b.physicsMatrix.P = at;
    b.velocity = v;
    b.angularVelocity = w;
    return b;
}

TEST(NetRecords, ASingleBodyWritesThirtyTwoBytesAndReadsBack)
{
    qvPhysicsObject a = Body({1000, -2.5f, 3}, {10, -20, 30}, {1, 2, -3}, 30);
    a.stopSinking = 1;
    uint8_t buffer[64] = {};
    uint8_t flags = 0;
    EXPECT_EQ(qv_DynNet_RecordSize(&a), 32);
    ASSERT_EQ(qv_DynNet_WriteState(&a, buffer, sizeof buffer, flags), 32);
    EXPECT_EQ(flags, QV_NET_SLOT_SINGLE);
    EXPECT_EQ(Word(buffer + 20), 1000000u | 0x80000000u); // x with the stop-sinking bit
    EXPECT_EQ(Word(buffer + 28) >> 31, 0u);
    EXPECT_EQ(qv_DynNet_GetBufferSize(buffer, 32, flags), 32);
    EXPECT_EQ(qv_DynNet_GetBufferSize(buffer, 31, flags), -1);
    qvPhysicsObject b;
    ASSERT_EQ(qv_DynNet_BufferToHierarchy(buffer, 32, &b, QV_NET_APPLY, flags), 32);
    EXPECT_NEAR(b.physicsMatrix.P.x, 999.9997f, 1e-4f);
    EXPECT_NEAR(b.physicsMatrix.P.y, -2.5f, 0.001f);
    EXPECT_NEAR(b.velocity.y, -20, 0.006f);
    EXPECT_NEAR(b.angularVelocity.z, -3, 0.0004f);
    EXPECT_NEAR(b.physicsMatrix.X.x, a.physicsMatrix.X.x, 1e-4f);
    EXPECT_NEAR(b.physicsMatrix.Z.x, a.physicsMatrix.Z.x, 1e-4f);
    EXPECT_EQ(b.stopSinking, 1);
    EXPECT_EQ(b.resting, 0);
    // Resting: 0xFFFF in the first angular word, which quantising never gives.
    a.resting = 1;
    a.angularVelocity = {19.634954f, 0, 0};
    ASSERT_EQ(qv_DynNet_WriteState(&a, buffer, sizeof buffer, flags), 32);
    EXPECT_EQ(Half(buffer), 0xFFFF);
    ASSERT_EQ(qv_DynNet_BufferToHierarchy(buffer, 32, &b, QV_NET_APPLY, flags), 32);
    EXPECT_EQ(b.resting, 1);
    EXPECT_EQ(b.angularVelocity.x, 0.0f);
    // Too little room.
    EXPECT_EQ(qv_DynNet_WriteState(&a, buffer, 31, flags), -1);
    // The position-only record: rotation and position, velocities untouched.
    b.velocity = {7, 7, 7};
    EXPECT_EQ(qv_DynNet_GetBufferSize(buffer + 12, 20, QV_NET_SLOT_SINGLE | QV_NET_MODE_POSITION), 20);
    ASSERT_EQ(qv_DynNet_BufferToHierarchy(buffer + 12, 20, &b, QV_NET_APPLY, QV_NET_SLOT_SINGLE | QV_NET_MODE_POSITION), 20);
    EXPECT_EQ(b.velocity.x, 7.0f);
    EXPECT_NEAR(b.physicsMatrix.P.z, 3, 0.001f);
}

// A root with two children: 0x80 on the root, 0x40 on the first child, 0 on the second.
struct Tree {
    qvPhysicsObject root, first, second;
    Tree()
    {
        root = Body({5e5f, 1, 2}, {1, 0, 0}, {}, 0);
        first = Body({1, 2, 3}, {0, 1, 0}, {}, 45);
        second = Body({-4, -5, -6}, {0, 0, 1}, {0.5f, 0, 0}, 90);
        first.hierarchyIndex = 1;
        second.hierarchyIndex = 2;
        root.firstChild = &first;
        first.nextSibling = &second;
        first.parent = second.parent = &root;
    }
};

// The records' bytes are those of the engine's quantisers, for any value (members compare them), and
// read back to the engine's dequantised and unpacked values.
TEST(NetRecords, RecordBytesAreTheEngineQuantisersBytes)
{
    std::mt19937 random(1176);
    std::uniform_real_distribution<float> wide(-3e6f, 3e6f), speed(-600, 600), turn(-30, 30), unit(-1, 1);
    const float specials[] = {0.0f, -0.0f, 350.0f, -350.0f, 19.634954f, -19.634954f, 1073741.5f, -1073741.5f,
                              2147483.0f, -2147483.0f, NAN, INFINITY, -INFINITY, 1e-30f, 0.5f / 1024};
    const auto pick = [&](std::uniform_real_distribution<float>& d) {
        return random() % 8 == 0 ? specials[random() % std::size(specials)] : d(random);
    };
    for (int round = 0; round < 20000; ++round) {
        qvPhysicsObject b;
        qvQuat q{unit(random), unit(random), unit(random), unit(random)};
        qv_Quat_Normalise(q);
        qv_Quat_ToM34(q, b.physicsMatrix);
        b.physicsMatrix.P = {pick(wide), pick(wide), pick(wide)};
        b.velocity = {pick(speed), pick(speed), pick(speed)};
        b.angularVelocity = {pick(turn), pick(turn), pick(turn)};
        uint8_t got[32], want[32];
        uint8_t flags = 0;
        ASSERT_EQ(qv_DynNet_WriteState(&b, got, sizeof got, flags), 32);
        const float* w = &b.angularVelocity.x;
        const float* v = &b.velocity.x;
        for (int i = 0; i < 3; ++i) {
            const uint16_t a = qv_QuantiseFloat16(w[i], -QV_NET_ANGULAR_RANGE, QV_NET_ANGULAR_RANGE);
            const uint16_t l = qv_QuantiseFloat16(v[i], -QV_NET_LINEAR_RANGE, QV_NET_LINEAR_RANGE);
            want[2 * i] = uint8_t(a), want[2 * i + 1] = uint8_t(a >> 8);
            want[6 + 2 * i] = uint8_t(l), want[6 + 2 * i + 1] = uint8_t(l >> 8);
            const uint32_t p = qv_Quantise30((&b.physicsMatrix.P.x)[i], QV_NET_P30_RANGE);
            for (int k = 0; k < 4; ++k) want[20 + 4 * i + k] = uint8_t(p >> (8 * k));
        }
        qv_PackM34ToQuat(b.physicsMatrix, want + 12);
        ASSERT_EQ(std::memcmp(got, want, 32), 0) << "round " << round;
        // Read back: the engine's dequantisers' and unpacking's bits.
        qvPhysicsObject back;
        ASSERT_EQ(qv_DynNet_BufferToHierarchy(got, 32, &back, QV_NET_APPLY, flags), 32);
        qvM34 rotation = qv_M34_Identity();
        qv_UnpackQuatToM34(want + 12, rotation);
        ASSERT_EQ(std::memcmp(&back.physicsMatrix, &rotation, 9 * sizeof(float)), 0) << "round " << round;
        for (int i = 0; i < 3; ++i) {
            const uint16_t a = uint16_t(want[2 * i] | want[2 * i + 1] << 8), l = uint16_t(want[6 + 2 * i] | want[7 + 2 * i] << 8);
            ASSERT_EQ((&back.angularVelocity.x)[i], qv_DequantiseFloat16(a, -QV_NET_ANGULAR_RANGE, QV_NET_ANGULAR_RANGE));
            ASSERT_EQ((&back.velocity.x)[i], qv_DequantiseFloat16(l, -QV_NET_LINEAR_RANGE, QV_NET_LINEAR_RANGE));
            ASSERT_EQ((&back.physicsMatrix.P.x)[i], qv_Dequantise30(Word(want + 20 + 4 * i) & 0x7FFFFFFFu, QV_NET_P30_RANGE));
        }
        // The hierarchy record's 31-bit positions.
        Tree t;
        t.root.physicsMatrix.P = b.physicsMatrix.P;
        uint8_t tree[3 * 36];
        ASSERT_EQ(qv_DynNet_WriteState(&t.root, tree, sizeof tree, flags), 3 * 36);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(Word(tree + 24 + 4 * i), uint32_t(qv_Quantise31((&b.physicsMatrix.P.x)[i], QV_NET_P31_RANGE)))
                << "round " << round;
    }
}

// Every 16-bit word of a velocity or a rotation component reads back as the engine reads it.
TEST(NetRecords, EverySixteenBitWordReadsBackAsTheEnginesValue)
{
    uint8_t record[32] = {};
    const uint16_t fixed[4] = {40000, 20000, 12345, 60000};
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
        for (int i = 0; i < 6; ++i) {
            record[2 * i] = uint8_t(v);
            record[2 * i + 1] = uint8_t(v >> 8);
        }
        const int rotating = int(v % 4); // each component position in turn, the others fixed
        for (int i = 0; i < 4; ++i) {
            const uint16_t c = i == rotating ? uint16_t(v) : fixed[i];
            record[12 + 2 * i] = uint8_t(c);
            record[13 + 2 * i] = uint8_t(c >> 8);
        }
        qvPhysicsObject back;
        ASSERT_EQ(qv_DynNet_BufferToHierarchy(record, 32, &back, QV_NET_APPLY, QV_NET_SLOT_SINGLE), 32);
        if (v != QV_NET_RESTING) {
            ASSERT_EQ(back.angularVelocity.y, qv_DequantiseFloat16(uint16_t(v), -QV_NET_ANGULAR_RANGE, QV_NET_ANGULAR_RANGE))
                << v;
        }
        ASSERT_EQ(back.velocity.z, qv_DequantiseFloat16(uint16_t(v), -QV_NET_LINEAR_RANGE, QV_NET_LINEAR_RANGE)) << v;
        qvM34 rotation = qv_M34_Identity();
        qv_UnpackQuatToM34(record + 12, rotation);
        ASSERT_EQ(std::memcmp(&back.physicsMatrix, &rotation, 9 * sizeof(float)), 0) << v;
    }
}

TEST(NetRecords, AHierarchyWritesItsFlagsAndAppliesByIndex)
{
    Tree t;
    EXPECT_EQ(qv_DynNet_RecordSize(&t.root), 108);
    EXPECT_EQ(qv_DynNet_RecordSize(&t.first), 36);
    std::vector<uint8_t> buffer(200);
    uint8_t flags = 0;
    ASSERT_EQ(qv_DynNet_WriteState(&t.root, buffer.data(), int(buffer.size()), flags), 108);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(buffer[0], 0x80);
    EXPECT_EQ(buffer[36], 0x40);
    EXPECT_EQ(buffer[37], 1);
    EXPECT_EQ(buffer[72], 0x00);
    EXPECT_EQ(buffer[73], 2);
    EXPECT_EQ(qv_DynNet_GetBufferSize(buffer.data(), 108, 0), 108);
    EXPECT_EQ(qv_DynNet_WriteState(&t.root, buffer.data(), 107, flags), -1);

    // The receiver has no body of index 2: its record is consumed and skipped.
    Tree r;
    r.first.nextSibling = nullptr;
    r.second.velocity = {9, 9, 9};
    r.root.state = 2;
    r.root.physicsMatrix = qv_M34_Identity();
    ASSERT_EQ(qv_DynNet_BufferToHierarchy(buffer.data(), 108, &r.root, QV_NET_APPLY, 0), 108);
    EXPECT_NEAR(r.root.physicsMatrix.P.x, 5e5f, 0.001f);
    EXPECT_NEAR(r.first.physicsMatrix.P.z, 3, 0.001f);
    EXPECT_NEAR(r.first.velocity.y, 1, 0.006f);
    EXPECT_EQ(r.first.state, 2);
    EXPECT_EQ(r.second.velocity.x, 9.0f);
    // A root of another index, a reserved flag bit or the position-only mode: refused.
    r.root.hierarchyIndex = 4;
    EXPECT_EQ(qv_DynNet_BufferToHierarchy(buffer.data(), 108, &r.root, QV_NET_APPLY, 0), -1);
    r.root.hierarchyIndex = 0;
    buffer[36] |= 0x1;
    EXPECT_EQ(qv_DynNet_BufferToHierarchy(buffer.data(), 108, &r.root, QV_NET_APPLY, 0), -1);
    buffer[36] &= 0xFE;
    EXPECT_EQ(qv_DynNet_GetBufferSize(buffer.data(), 108, QV_NET_MODE_POSITION), -1);
    EXPECT_EQ(qv_DynNet_BufferToHierarchy(buffer.data(), 108, &r.root, QV_NET_APPLY, QV_NET_MODE_POSITION), -1);
    // Every truncation is refused by both readers.
    for (size_t cut = 0; cut < 108; ++cut) {
        EXPECT_EQ(qv_DynNet_GetBufferSize(buffer.data(), cut, 0), -1) << cut;
        EXPECT_EQ(qv_DynNet_BufferToHierarchy(buffer.data(), cut, nullptr, QV_NET_APPLY, 0), -1) << cut;
    }
}

TEST(NetRecords, HostileBuffersNeverReadPastTheirEnd)
{
    std::mt19937 rng(76);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 400);
    Tree t;
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> data(size_t(length(rng)));
        for (uint8_t& b : data) b = uint8_t(byte(rng) | (i % 3 == 0 ? 0xC0 : 0)); // deep trees too
        for (uint8_t& b : data)
            if (i % 2) b &= 0xF0;
        const uint8_t flags = uint8_t(byte(rng)) & 0x47;
        const int size = qv_DynNet_GetBufferSize(data.data(), data.size(), flags);
        EXPECT_LE(size, int(data.size()));
        const int used = qv_DynNet_BufferToHierarchy(data.data(), data.size(), i % 2 ? &t.root : nullptr, QV_NET_APPLY, flags);
        EXPECT_LE(used, int(data.size()));
    }
}

// ---- History ---------------------------------------------------------------------------------------

TEST(NetHistory, TwentyFiveTicksCycleAndStatesHashAsTheyAre)
{
    qv_DynNet_ResetTicks();
    qvPhysicsObject b = Body({1, 2, 3}, {1, 0, 0}, {}, 10);
    b.activity = QV_NET_RECORDED;
    EXPECT_EQ(qv_DynNet_SlotSize(&b), 48); // 32 + 16
    ASSERT_EQ(qv_DynNet_AllocateHistory(&b), 0);
    for (int i = 0; i < 25; ++i) {
        const int32_t time = 1000 + 40 * i;
        const int index = qv_DynNet_AddTick(time);
        b.physicsMatrix.P.x = float(i);
        qv_DynNet_StoreState(index, time, &b);
    }
    const qvDynNetSlot* first = qv_DynNet_FindSlot(&b, 1000, 2000);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->length, 32);
    EXPECT_EQ(qv_DynNet_FindSlot(&b, 0, 2000), first); // the oldest
    // The 26th tick takes the 1st one's slot.
    const int index = qv_DynNet_AddTick(2000);
    EXPECT_EQ(qv_DynNet_TickIndex(1000), -1);
    qv_DynNet_StoreState(index, 2000, &b);
    EXPECT_EQ(qv_DynNet_FindSlot(&b, 1000, 2000), nullptr);
    EXPECT_NE(qv_DynNet_FindSlot(&b, 2000, 2000), nullptr);

    // Apply a stored tick; equal states hash alike, one quantum apart they differ.
    qvPhysicsObject c = b;
    c.netHistory = nullptr;
    const qvDynNetSlot* s5 = qv_DynNet_FindSlot(&b, 1000 + 40 * 5, 2000);
    ASSERT_NE(s5, nullptr);
    EXPECT_EQ(qv_DynNet_ApplySlot(1000 + 40 * 5, qv_DynNet_TickIndex(1000 + 40 * 5), &b), 1);
    EXPECT_NEAR(b.physicsMatrix.P.x, 5.0f, 0.001f);
    EXPECT_EQ(qv_DynNet_ApplySlot(1000 + 40 * 5, qv_DynNet_TickIndex(1040), &b), 0); // another time's slot
    ASSERT_EQ(qv_DynNet_AllocateHistory(&c), 0);
    c.physicsMatrix = b.physicsMatrix;
    c.velocity = b.velocity;
    c.angularVelocity = b.angularVelocity;
    const int i5 = qv_DynNet_TickIndex(1000 + 40 * 5);
    qv_DynNet_StoreState(i5, 1000 + 40 * 5, &c);
    const qvDynNetSlot* c5 = qv_DynNet_Slot(&c, i5);
    EXPECT_EQ(qv_DynNet_SlotHash(c5), qv_DynNet_SlotHash(s5));
    c.physicsMatrix.P.x += 1.0f / 1024.0f; // one P30 unit and a bit
    qv_DynNet_StoreState(i5, 1000 + 40 * 5, &c);
    EXPECT_NE(qv_DynNet_SlotHash(c5), qv_DynNet_SlotHash(s5));
    // A locked slot keeps what it holds.
    qvDynNetSlot* locked = qv_DynNet_Slot(&c, i5);
    locked->state |= 0x4;
    const uint32_t before = qv_DynNet_SlotHash(locked);
    c.physicsMatrix.P.x += 10;
    qv_DynNet_StoreState(i5, 1000 + 40 * 5, &c);
    EXPECT_EQ(qv_DynNet_SlotHash(locked), before);
    // FNV-1 of known bytes.
    EXPECT_EQ(qv_DynNet_Fnv1(nullptr, 0), 2166136261u);
    const uint8_t a = 'a';
    EXPECT_EQ(qv_DynNet_Fnv1(&a, 1), 0x050c5d7eu);
    qv_DynNet_FreeHistory(&b);
    qv_DynNet_FreeHistory(&c);
}

} // namespace

namespace {

TEST(NetBroken, TheRingKeepsTheLatestAndEmptiesOnDemand)
{
    qv_DynNet_ClearBrokenRing();
    qvDynNetSlot slot;
    slot.time = 400;
    for (int i = 0; i < 130; ++i) qv_DynNet_RecordBrokenState(nullptr, &slot);
    EXPECT_EQ(qv_DynNet_BrokenCount(), QV_NET_BROKEN_RING - 1); // full: the oldest went
    int32_t t = 0;
    EXPECT_EQ(qv_DynNet_TakeBroken(&t), nullptr); // the records name no lump here
    EXPECT_EQ(t, 400);
    EXPECT_EQ(qv_DynNet_BrokenCount(), QV_NET_BROKEN_RING - 2);
    qv_DynNet_ClearBrokenRing();
    EXPECT_EQ(qv_DynNet_BrokenCount(), 0);
}

} // namespace

namespace {

TEST(NetHashes, ABlockOfEqualStatesChecksCleanAndOneChangedQuantumBreaks)
{
    qvInstanceLibrary library;
    ASSERT_EQ(qv_Dyn_Startup(), 0);
    qv_DynNet_ResetTicks();
    qv_DynNet_ClearBrokenRing();
    qv_DynNet_SetEarliestChange(INT32_MAX);
    std::vector<QV::Lump*> lumps;
    for (int i = 0; i < 3; ++i) {
        QV::Lump* l = qv_Lump_New("body");
        auto* b = new qvDynSimpleObjectBackwardsCompatible;
        ASSERT_EQ(qv_DynObject_Attach(l, b), 0);
        ASSERT_EQ(qv_DynWorld_AddObject(qv_DynWorld_Default(), l, nullptr, nullptr, QV_NET_RECORDED), 0);
        b->netId = uint16_t(i + 1);
        b->physicsMatrix = qv_M34_Identity();
        b->physicsMatrix.P = {float(i), 0, 0};
        b->confirmedTime = 400;
        lumps.push_back(l);
    }
    qv_DynNet_RecordTick(400, qv_DynWorld_Default());
    uint8_t block[64];
    const int n = qv_DynNet_WriteHashBlock(qv_DynWorld_Default(), 420, block, sizeof block);
    ASSERT_EQ(n, 4 + 3 * 2);
    EXPECT_EQ(Word(block), 400u);
    EXPECT_EQ(qv_DynNet_WriteHashBlock(qv_DynWorld_Default(), 420, block, 9), -1); // too small
    qv_DynNet_WriteHashBlock(qv_DynWorld_Default(), 420, block, sizeof block);
    EXPECT_EQ(qv_DynNet_ReadHashBlock(qv_DynWorld_Default(), 420, block, size_t(n), "peer"), 1);
    EXPECT_EQ(qv_DynNet_BrokenCount(), 0);
    // One body's stored state moves by one quantum: its hash no longer matches.
    qvPhysicsObject* second = qv_DynLump_Physics(lumps[1]);
    second->physicsMatrix.P.x += 1.0f / 1000.0f;
    qv_DynNet_StoreState(qv_DynNet_TickIndex(400), 400, second);
    EXPECT_EQ(qv_DynNet_ReadHashBlock(qv_DynWorld_Default(), 420, block, size_t(n), "peer"), 1);
    EXPECT_EQ(qv_DynNet_BrokenCount(), 1);
    EXPECT_EQ(qv_DynNet_TakeBroken(nullptr), lumps[1]);
    // A time later than the earliest change is not checkable; a block without its time is refused.
    qv_DynNet_SetEarliestChange(300);
    EXPECT_EQ(qv_DynNet_ReadHashBlock(qv_DynWorld_Default(), 420, block, size_t(n), "peer"), 0);
    EXPECT_EQ(qv_DynNet_ReadHashBlock(qv_DynWorld_Default(), 420, block, 3, "peer"), -1);
    qv_DynNet_SetEarliestChange(INT32_MAX);
    // Through the world step's session hooks: a tick stores the states of its time.
    qvDynNetHooks hooks;
    qv_DynNet_FillHooks(hooks);
    hooks.sessionState = [] { return 3; };
    qv_Dyn_SetNetHooks(&hooks);
    EXPECT_TRUE(qv_Dyn_Tick(40, 440));
    EXPECT_NE(qv_DynNet_FindSlot(second, 440, 440), nullptr);
    uint32_t newest = 0;
    EXPECT_TRUE(hooks.newestTime(newest));
    EXPECT_EQ(newest, 440u);
    qv_Dyn_SetNetHooks(nullptr);
    for (QV::Lump* l : lumps) qv_Lump_Destroy(l);
    EXPECT_EQ(qv_Dyn_Shutdown(), 0);
}

// A state holder besides the bodies: it notes its ticks and hashes to a value of its own.
uint32_t HashBits(const uint8_t* data, int& at, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++at) v |= uint32_t((data[at >> 3] >> (at & 7)) & 1) << i;
    return v;
}

struct NotingObject : qvDynNetRecordedObject {
    std::vector<std::string>* calls;
    uint32_t hash;
    int width;
    std::vector<std::pair<int, int32_t>> mismatches;
    NotingObject(std::vector<std::string>* c, uint32_t h, int w) : calls(c), hash(h), width(w) {}
    void BeginTick(int32_t t) override { calls->push_back("object begin " + std::to_string(t)); }
    void ApplyTick(int32_t t) override { calls->push_back("object apply " + std::to_string(t)); }
    uint32_t HashAt(int32_t) override { return hash; }
    int HashWidth() override { return width; }
    void OnMismatch(int member, int32_t t) override { mismatches.emplace_back(member, t); }
};

struct NotingSource : qvDynNetStateSource {
    std::vector<std::string>* calls;
    int32_t latest;
    NotingSource(std::vector<std::string>* c, int32_t l) : calls(c), latest(l) {}
    int32_t LatestTime() override { return latest; }
    void BeginTick(int32_t t) override { calls->push_back("source begin " + std::to_string(t)); }
    void ApplyTick(int32_t t) override { calls->push_back("source apply " + std::to_string(t)); }
};

// Recorded objects begin and apply ticks before the sources and the bodies, put their hashes in
// the hash block in their widths and hear of a differing one; state sources set the confirmed
// time, bring every body with an id into the block and keep the cars' inputs from the records.
TEST(NetHashes, RecordedObjectsAndStateSourcesJoinTicksAndHashes)
{
    qvInstanceLibrary library;
    ASSERT_EQ(qv_Dyn_Startup(), 0);
    qv_DynNet_ResetTicks();
    qv_DynNet_ClearBrokenRing();
    qv_DynNet_SetEarliestChange(INT32_MAX);
    qv_DynNet_ClearRecordedObjectsAndSources();
    QV::Lump* l = qv_Lump_New("body");
    auto* b = new qvDynSimpleObjectBackwardsCompatible;
    ASSERT_EQ(qv_DynObject_Attach(l, b), 0);
    ASSERT_EQ(qv_DynWorld_AddObject(qv_DynWorld_Default(), l, nullptr, nullptr, QV_NET_RECORDED), 0);
    b->netId = 4;
    b->physicsMatrix = qv_M34_Identity();
    b->confirmedTime = -1000; // long unconfirmed and another member's: out of the block without sources
    b->flags &= ~QV_NET_LOCAL_CONTROL;
    std::vector<std::string> calls;
    NotingObject wide(&calls, 0xABCDE, 20), narrow(&calls, 0x5, 3), zero(&calls, 0, 7);
    for (auto* o : {&wide, &narrow, &zero, &wide}) qv_DynNet_AddRecordedObject(o); // wide once
    qv_DynNet_RecordTick(400, qv_DynWorld_Default());
    EXPECT_EQ(calls, (std::vector<std::string>{"object begin 400", "object begin 400", "object begin 400"}));
    calls.clear();
    EXPECT_EQ(qv_DynNet_ApplyTick(400, qv_DynWorld_Default()), 1);
    EXPECT_EQ(calls.size(), 3u);
    calls.clear();
    EXPECT_EQ(qv_DynNet_ApplyTick(480, qv_DynWorld_Default()), 0) << "no such tick: nobody applies";
    EXPECT_TRUE(calls.empty());

    // Without sources: the confirmed time is now, and the body (long unconfirmed) stays out; the
    // objects' hashes follow the time, 20 + 3 + 7 bits.
    uint8_t block[64];
    int n = qv_DynNet_WriteHashBlock(qv_DynWorld_Default(), 400, block, sizeof block);
    ASSERT_EQ(n, (32 + 30 + 7) / 8);
    int at = 32;
    EXPECT_EQ(HashBits(block, at, 20), 0xABCDEu);
    EXPECT_EQ(HashBits(block, at, 3), 0x5u);
    EXPECT_EQ(HashBits(block, at, 7), 0u);
    EXPECT_EQ(qv_DynNet_ReadHashBlock(qv_DynWorld_Default(), 400, block, size_t(n), "peer", 2), 1);
    EXPECT_TRUE(wide.mismatches.empty() && narrow.mismatches.empty());
    // One object's value differs at the other end; a zero hash of our own is never a mismatch.
    wide.hash = 0xABCDF;
    EXPECT_EQ(qv_DynNet_ReadHashBlock(qv_DynWorld_Default(), 400, block, size_t(n), "peer", 2), 1);
    EXPECT_EQ(wide.mismatches, (std::vector<std::pair<int, int32_t>>{{2, 400}}));
    EXPECT_TRUE(narrow.mismatches.empty() && zero.mismatches.empty());
    EXPECT_EQ(qv_DynNet_ReadHashBlock(qv_DynWorld_Default(), 400, block, 5, "peer", 2), -1) << "cut in the hashes";
    wide.hash = 0xABCDE;

    // With sources: the confirmed time is the smallest latest time, ticks begin and apply them
    // after the objects, and the body is in the block whatever its own confirmed time.
    NotingSource early(&calls, 400), late(&calls, 10000);
    qv_DynNet_AddStateSource(&late);
    qv_DynNet_AddStateSource(&early);
    EXPECT_TRUE(qv_DynNet_HasStateSources());
    EXPECT_EQ(qv_DynNet_ConfirmedTime(qv_DynWorld_Default(), 440), 400);
    EXPECT_EQ(qv_DynNet_ConfirmedTime(qv_DynWorld_Default(), 300), 300) << "never later than now";
    calls.clear();
    qv_DynNet_RecordTick(440, qv_DynWorld_Default());
    EXPECT_EQ(calls, (std::vector<std::string>{"object begin 440", "object begin 440", "object begin 440",
                                               "source begin 440", "source begin 440"}));
    n = qv_DynNet_WriteHashBlock(qv_DynWorld_Default(), 440, block, sizeof block);
    ASSERT_EQ(n, (32 + 30 + 16 + 7) / 8);
    at = 32 + 30;
    EXPECT_EQ(HashBits(block, at, 5), 4u);
    EXPECT_EQ(HashBits(block, at, 11), qv_DynNet_SlotHash(qv_DynNet_FindSlot(b, 400, 440)) & 0x7FFu);
    EXPECT_EQ(qv_DynNet_ReadHashBlock(qv_DynWorld_Default(), 440, block, size_t(n), "peer", 1), 1);
    EXPECT_EQ(qv_DynNet_BrokenCount(), 0);
    qv_DynNet_RemoveStateSource(&early);
    qv_DynNet_RemoveStateSource(&late);
    EXPECT_FALSE(qv_DynNet_HasStateSources());
    qv_DynNet_ClearRecordedObjectsAndSources();
    qv_Lump_Destroy(l);
    EXPECT_EQ(qv_Dyn_Shutdown(), 0);
}

} // namespace

// ---- State streams ------------------------------------------------------------------------------

namespace {

// A stand-in for the cars' control records: byte 20 is the tick's input, coded as 8 bits a tick.
uint8_t g_input = 0;
int g_ownRecorded = 0;
uint8_t g_applied = 0;
qvDynNetControlHooks FakeControls()
{
    qvDynNetControlHooks h;
    h.write = [](QV::Lump*, uint8_t* r, bool inputs) {
        if (inputs) r[20] = g_input;
        r[0] = 0x5A; // the car state
    };
    h.recordOwn = [](QV::Lump*, uint8_t* r) {
        r[20] = g_input;
        ++g_ownRecorded;
    };
    h.apply = [](QV::Lump*, const uint8_t* r) { g_applied = r[20]; };
    h.encode = [](const uint8_t* const* records, int n, uint8_t* out, size_t capacity) {
        if (capacity < size_t(n)) return -1;
        for (int i = 0; i < n; ++i) out[i] = records[i][20];
        return n * 8;
    };
    h.decode = [](uint8_t* const* records, int n, const uint8_t* in, size_t size, int* changedAt) {
        if (size < size_t(n)) return -1;
        *changedAt = n;
        for (int i = 0; i < n; ++i) {
            if (records[i][20] != in[i] && *changedAt == n) *changedAt = i;
            records[i][20] = in[i];
        }
        return n * 8;
    };
    return h;
}

uint32_t Bits(const uint8_t* data, int& at, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++at) v |= uint32_t((data[at >> 3] >> (at & 7)) & 1) << i;
    return v;
}

class NetStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(qv_Dyn_Startup(), 0);
        qv_DynNet_ResetTicks();
        qv_DynNet_SetEarliestChange(INT32_MAX);
        const qvDynNetControlHooks hooks = FakeControls();
        qv_DynNet_SetControlHooks(&hooks);
        for (int i = 1; i >= 0; --i) { // a world lists its newest body first
            QV::Lump* l = qv_Lump_New(i ? "their car" : "our car");
            auto* b = new qvDynSimpleObjectBackwardsCompatible;
            ASSERT_EQ(qv_DynObject_Attach(l, b), 0);
            ASSERT_EQ(qv_DynWorld_AddObject(qv_DynWorld_Default(), l, nullptr, nullptr, QV_NET_RECORDED), 0);
            b->flags |= QV_NET_CARRIES_CONTROLS;
            b->netId = uint16_t(3 + i);
            b->netOwner = uint8_t(1 + i); // member 0 owns the first, member 1 the second
            b->physicsMatrix = qv_M34_Identity();
            lumps[i] = l;
            cars[i] = b;
        }
        // Ticks 40 .. 400, the input of each its tick number.
        for (int32_t t = 40; t <= 400; t += 40) {
            g_input = uint8_t(t / 40);
            qv_DynNet_RecordTick(t, qv_DynWorld_Default());
        }
        cars[0]->confirmedTime = cars[1]->confirmedTime = 400;
    }
    void TearDown() override
    {
        qv_DynNet_SetControlHooks(nullptr);
        for (QV::Lump* l : lumps) qv_Lump_Destroy(l);
        qv_DynNet_SetEarliestChange(INT32_MAX);
        EXPECT_EQ(qv_Dyn_Shutdown(), 0);
    }
    uint8_t InputAt(int car, int32_t t)
    {
        qvDynNetSlot* s = qv_DynNet_FindSlot(cars[car], t, 400);
        return s ? qv_DynNet_ControlRecord(cars[car], s)[20] : 0xFF;
    }
    qvInstanceLibrary library;
    QV::Lump* lumps[2] = {};
    qvPhysicsObject* cars[2] = {};
    const uint32_t interest[2] = {0x2, 0x3}; // member 1 hears both cars
};

TEST_F(NetStreams, SlotsKeepTheCarsRecordsAfterTheirStates)
{
    EXPECT_EQ(qv_DynNet_SlotSize(cars[0]), 32 + 16 + 52);
    qvDynNetSlot* s = qv_DynNet_FindSlot(cars[0], 200, 400);
    ASSERT_NE(s, nullptr);
    const uint8_t* record = qv_DynNet_ControlRecord(cars[0], s);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record, reinterpret_cast<uint8_t*>(s) + 16 + 32);
    EXPECT_EQ(record[20], 5);
    EXPECT_EQ(record[0], 0x5A);
    EXPECT_EQ(s->length, 32); // the hash covers the state alone
    // Applying the slot gives the car its record.
    EXPECT_EQ(qv_DynNet_ApplySlot(200, qv_DynNet_TickIndex(200), cars[0]), 1);
    EXPECT_EQ(g_applied, 5);
    // Storing again once inputs came in keeps them.
    s->state |= 0x1;
    g_input = 99;
    qv_DynNet_StoreState(qv_DynNet_TickIndex(200), 200, cars[0]);
    EXPECT_EQ(record[20], 5);
    // Own inputs: recorded once a tick, the confirmed time raised.
    g_ownRecorded = 0;
    g_input = 11;
    qv_DynNet_RecordOwnInputs(440, qv_DynWorld_Default()); // no slot of 440 yet: nothing
    EXPECT_EQ(g_ownRecorded, 0);
    qv_DynNet_RecordTick(440, qv_DynWorld_Default());
    qv_DynNet_RecordOwnInputs(440, qv_DynWorld_Default());
    qv_DynNet_RecordOwnInputs(440, qv_DynWorld_Default());
    EXPECT_EQ(g_ownRecorded, 2); // each car once
    EXPECT_EQ(cars[1]->confirmedTime, 440);
    EXPECT_EQ(InputAt(1, 440), 11);
    // A slot two ticks ahead, made for received data.
    qvDynNetSlot* ahead = qv_DynNet_SlotForTick(cars[0], 520, 440);
    ASSERT_NE(ahead, nullptr);
    EXPECT_EQ(ahead, qv_DynNet_Slot(cars[0], (qv_DynNet_CurrentTick() + 2) % 25));
    EXPECT_EQ(ahead->time, 520);
    EXPECT_EQ(ahead->state, 0x8);
}

TEST_F(NetStreams, BlocksCoverTheUnsentTicksAndReadBackIntoTheSlots)
{
    qvDynNetDestination to;
    to.member = 1;
    to.interest = interest;
    to.members = 2;
    uint8_t stream[64] = {};
    const int n = qv_DynNet_WriteStream(qv_DynWorld_Default(), 400, 400, to, stream, sizeof stream);
    // Our car: a resend back to the oldest tick (40): escape, id 3, age 0, count 9, ten inputs,
    // the attached-record 0. Their car goes to its own owner: from tick 40 (no slot of 0), no inputs.
    ASSERT_EQ(n, (18 + 80 + 1 + 19 + 7) / 8);
    EXPECT_EQ(to.lastSent, 400);
    int at = 0;
    const uint32_t header[] = {Bits(stream, at, 5), Bits(stream, at, 5), Bits(stream, at, 4), Bits(stream, at, 4)};
    EXPECT_EQ(header[0], 0u);
    EXPECT_EQ(header[1], 3u);
    EXPECT_EQ(header[2], 0u);
    EXPECT_EQ(header[3], 9u);
    for (uint32_t tick = 1; tick <= 10; ++tick) EXPECT_EQ(Bits(stream, at, 8), tick);
    EXPECT_EQ(Bits(stream, at, 1), 0u);
    EXPECT_EQ(Bits(stream, at, 5), 0u); // their car: a resend
    EXPECT_EQ(Bits(stream, at, 5), 4u);
    EXPECT_EQ(Bits(stream, at, 4), 0u);
    EXPECT_EQ(Bits(stream, at, 4), 9u);
    EXPECT_EQ(Bits(stream, at, 1), 0u);
    EXPECT_EQ(qv_DynNet_FindSlot(cars[0], 400, 400)->sendMark, 400);

    // The next stream after the send mark: a normal block of the last 8 ticks.
    uint8_t next[64] = {};
    const int m = qv_DynNet_WriteStream(qv_DynWorld_Default(), 400, 400, to, next, sizeof next);
    at = 0;
    EXPECT_EQ(Bits(next, at, 5), 3u);
    EXPECT_EQ(Bits(next, at, 4), 0u);
    for (uint32_t tick = 3; tick <= 10; ++tick) EXPECT_EQ(Bits(next, at, 8), tick);
    EXPECT_GT(m, 0);
    EXPECT_EQ(qv_DynNet_WriteStream(qv_DynWorld_Default(), 400, 400, to, next, 4), -1); // too small

    // The receiving member owns their car, not ours: our car's inputs go back into the slots.
    cars[0]->flags &= ~QV_NET_LOCAL_CONTROL;
    for (int32_t t = 40; t <= 400; t += 40) qv_DynNet_ControlRecord(cars[0], qv_DynNet_FindSlot(cars[0], t, 400))[20] = 0;
    cars[0]->confirmedTime = 0;
    EXPECT_EQ(qv_DynNet_ReadStream(qv_DynWorld_Default(), 400, 400, stream, size_t(n)), n);
    for (int32_t t = 40; t <= 400; t += 40) {
        EXPECT_EQ(InputAt(0, t), uint8_t(t / 40)) << t;
        EXPECT_TRUE(qv_DynNet_FindSlot(cars[0], t, 400)->state & 0x1) << t;
    }
    EXPECT_EQ(cars[0]->confirmedTime, 400);
    EXPECT_EQ(qv_DynNet_EarliestChange(), 40);
    // A sender 80 ms ahead: its newest ticks are ahead of us and get provisional slots.
    uint8_t ahead[64] = {};
    cars[0]->flags |= QV_NET_LOCAL_CONTROL;
    qvDynNetDestination again = to;
    again.lastSent = 400;
    const int k = qv_DynNet_WriteStream(qv_DynWorld_Default(), 400, 400, again, ahead, sizeof ahead);
    cars[0]->flags &= ~QV_NET_LOCAL_CONTROL;
    EXPECT_EQ(qv_DynNet_ReadStream(qv_DynWorld_Default(), 480, 400, ahead, size_t(k)), k);
    // Its slot is where the table will put tick 480, two ahead of ours.
    qvDynNetSlot* provisional = qv_DynNet_Slot(cars[0], (qv_DynNet_TickIndex(400) + 2) % 25);
    ASSERT_NE(provisional, nullptr);
    EXPECT_EQ(provisional->time, 480);
    EXPECT_EQ(provisional->state, 0x8 | 0x1);
    EXPECT_EQ(qv_DynNet_ControlRecord(cars[0], provisional)[20], 10);
}

TEST_F(NetStreams, HostileStreamsAreRefusedWithoutReadingPastTheirEnd)
{
    qvDynNetDestination to;
    to.member = 1;
    to.interest = interest;
    to.members = 2;
    uint8_t stream[64] = {};
    const int n = qv_DynNet_WriteStream(qv_DynWorld_Default(), 400, 400, to, stream, sizeof stream);
    cars[0]->flags &= ~QV_NET_LOCAL_CONTROL;
    // Every cut of the stream: refused, or read up to no more than it holds.
    for (int cut = 0; cut < n; ++cut) {
        std::vector<uint8_t> part(stream, stream + cut); // a buffer of exactly that size
        const int r = qv_DynNet_ReadStream(qv_DynWorld_Default(), 400, 400, part.data(), part.size());
        EXPECT_TRUE(r == -1 || r <= cut) << cut;
    }
    // An unknown id, and attached records (nothing here reads them).
    uint8_t unknown[4] = {9, 0, 0, 0};
    EXPECT_EQ(qv_DynNet_ReadStream(qv_DynWorld_Default(), 400, 400, unknown, sizeof unknown), -1);
    std::vector<uint8_t> attached(stream, stream + n);
    attached[98 / 8] |= uint8_t(1u << (98 % 8)); // our car's closing attached-record bit
    EXPECT_EQ(qv_DynNet_ReadStream(qv_DynWorld_Default(), 400, 400, attached.data(), attached.size()), -1);
    // A sender's time so near the clock's ends that the block's ticks would leave its range.
    EXPECT_EQ(qv_DynNet_ReadStream(qv_DynWorld_Default(), INT32_MIN + 100, 400, stream, size_t(n)), -1);
    EXPECT_EQ(qv_DynNet_ReadStream(qv_DynWorld_Default(), INT32_MAX - 100, 400, stream, size_t(n)), -1);
    // Mutated streams run clean.
    std::mt19937 random(76);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> m(stream, stream + n);
        m.resize(size_t(random() % 24));
        for (uint8_t& byte : m)
            if (random() % 4 == 0) byte = uint8_t(random());
        const int32_t sent = random() % 4 == 0 ? int32_t(random()) : 400;
        const int r = qv_DynNet_ReadStream(qv_DynWorld_Default(), sent, 400, m.data(), m.size());
        EXPECT_LE(r, int(m.size()));
    }
}

} // namespace
