// Recording and replay of controlled attributes: the recorded flag, handles and keys, records of
// the physics matrix through a test replay, and samples put back through the set hub.
#include "engine/dynamics/DynReplay.h"

#include "DynTestLump.h"
#include "engine/system/ActionReplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

class DynReplayOff : public DynFixture {
protected:
    void TearDown() override
    {
        qv_DynObject_Detach(lumps[0].AsLump());
        DynFixture::TearDown();
    }
};

TEST_F(DynReplayOff, NothingIsRecordedAndTheCallsSaySo)
{
    // Without the action replay the physics matrix never got its channel.
    EXPECT_EQ(qv_DynObject_ReplayAttachResult(), QV_ERR_DYN_REPLAY);
    EXPECT_EQ(qv_DynClass_Attribute(Objects(), QV_DYN_ATTR_PHYSICS_MATRIX)->replay, nullptr);
    DynControlledAttribute bare;
    bare.size = 48;
    EXPECT_EQ(qv_DynAttr_AttachReplay(&bare), QV_ERR_DYN_REPLAY);
    EXPECT_EQ(bare.replay, nullptr);
    EXPECT_EQ(qv_DynAttr_FreeReplay(&bare), QV_ERR_DYN_NO_REPLAY);

    qvDynSimpleObject body;
    TestLump& lump = lumps[0];
    ASSERT_EQ(qv_DynObject_Attach(lump.AsLump(), &body), 0);
    EXPECT_EQ(qv_DynElement_StartRecording(&lump.ref), 0); // no record written
    EXPECT_EQ(qv_DynElement_Flags(&lump.ref) & QV_DYN_ELEMENT_RECORDED, QV_DYN_ELEMENT_RECORDED);
    EXPECT_EQ(qv_DynElement_RecordAll(&lump.ref), 0);
    EXPECT_EQ(qv_DynElement_RecordAttribute(&lump.ref, QV_DYN_ATTR_PHYSICS_MATRIX), 0);
    EXPECT_EQ(qv_DynElement_SetAttribute(&lump.ref, QV_DYN_ATTR_PHYSICS_MATRIX, &qv_M34_Identity(), 0, 0, nullptr), 0);
    EXPECT_EQ(qv_DynElement_StopRecording(&lump.ref), 0);
    EXPECT_EQ(qv_DynElement_Flags(&lump.ref) & QV_DYN_ELEMENT_RECORDED, 0u);
    EXPECT_EQ(qv_ActionReplay_FrameCount(), 0);
}

TEST(DynHandles, SlotsAreStableCollideIntoTheNextAndKeysPackSlotAndIndex)
{
    // References 8192 * 4 bytes apart start at the same slot. The two here start at the last
    // slot, so the second wraps to the table's start. Only the addresses are used: the table never
    // reads through them.
    alignas(8) static uint8_t area[4 * 8192 * 3];
    uintptr_t at = reinterpret_cast<uintptr_t>(area);
    while (((at >> 2) & 8191) != 8191) at += 4;
    auto* first = reinterpret_cast<QV::DynElementRef*>(at);
    auto* second = reinterpret_cast<QV::DynElementRef*>(at + 4 * 8192);
    // The table is engine-wide and keeps its slots: the expected slot is the next free one.
    const auto nextFree = [](int from, const QV::DynElementRef* self) {
        int slot = from;
        while (qv_DynHandle_Lookup(slot) && qv_DynHandle_Lookup(slot) != self) slot = (slot + 1) % 8192;
        return slot;
    };
    const int expectedA = nextFree(8191, first);
    const int a = qv_DynHandle_Get(first);
    EXPECT_EQ(a, expectedA);
    EXPECT_EQ(qv_DynHandle_Get(first), a);
    const int expectedB = nextFree((a + 1) % 8192, second);
    const int b = qv_DynHandle_Get(second);
    EXPECT_EQ(b, expectedB);
    if (a == 8191) {
        EXPECT_LT(b, a); // wrapped from 8191 to the start
    }
    EXPECT_EQ(qv_DynHandle_Lookup(a), first);
    EXPECT_EQ(qv_DynHandle_Lookup(b + 8192), second); // slots are taken modulo the table

    EXPECT_EQ(qv_DynHandle_MakeKey(first, 5), uint32_t(a) << 8 | 5u);
    int index = -1;
    EXPECT_EQ(qv_DynHandle_DecodeKey(uint32_t(b) << 8 | 7u, &index), second);
    EXPECT_EQ(index, 7);
    // Slot 3 and index 5 make the key 0x305.
    EXPECT_EQ(qv_DynHandle_DecodeKey(0x305, &index), qv_DynHandle_Lookup(3));
    EXPECT_EQ(index, 5);
}

struct Event {
    uint64_t key = 0;
    uint8_t payload[QV_DYN_REPLAY_PAYLOAD] = {};
};

// The events of one channel in the recorded frames.
std::vector<Event> EventsOf(const qvReplayChannel* channel)
{
    std::vector<Event> events;
    for (int f = 0; f < qv_ActionReplay_FrameCount(); ++f) {
        qvReplayFrameView view;
        if (!qv_ActionReplay_GetFrame(f, view)) continue;
        size_t at = 0;
        while (at + 8 <= view.bytes) {
            uint32_t number = 0, count = 0;
            std::memcpy(&number, view.events + at, 4);
            std::memcpy(&count, view.events + at + 4, 4);
            at += 8;
            const size_t size = number == uint32_t(channel->number) ? 8 + QV_DYN_REPLAY_PAYLOAD : 8 + 4;
            for (uint32_t i = 0; i < count; ++i, at += size) {
                if (number != uint32_t(channel->number)) continue;
                Event e;
                std::memcpy(&e.key, view.events + at, 8);
                std::memcpy(e.payload, view.events + at + 8, QV_DYN_REPLAY_PAYLOAD);
                events.push_back(e);
            }
        }
    }
    return events;
}

class DynReplayOn : public DynFixture {
protected:
    void SetUp() override
    {
        qvActionReplaySettings settings;
        settings.frames = 4;
        settings.slots = 2;
        settings.slotBytes = 256;
        ASSERT_EQ(qv_ActionReplay_Setup(settings), 0);
        DynFixture::SetUp();
        ASSERT_EQ(qv_DynObject_ReplayAttachResult(), 0);
        info = qv_DynClass_Attribute(Objects(), QV_DYN_ATTR_PHYSICS_MATRIX)->replay;
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(qv_DynObject_Attach(lumps[0].AsLump(), &body), 0);
    }
    void TearDown() override
    {
        qv_DynObject_Detach(lumps[0].AsLump());
        DynFixture::TearDown();
        qv_ActionReplay_Shutdown();
    }
    qvDynSimpleObject body;
    DynReplayInfo* info = nullptr;
};

qvM34 Turned(float degrees, const qvV3& at)
{
    const float r = degrees * 0.017453292f;
    qvM34 m;
    m.X = {std::cos(r), std::sin(r), 0};
    m.Y = {-std::sin(r), std::cos(r), 0};
    m.Z = {0, 0, 1};
    m.P = at;
    return m;
}

void ExpectNear(const qvM34& a, const qvM34& b, float tolerance)
{
    const float* x = &a.X.x;
    const float* y = &b.X.x;
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(x[i], y[i], tolerance) << "element " << i;
}

TEST_F(DynReplayOn, ThePhysicsMatrixRecordsTwentyBytePayloadsThatPlayBack)
{
    EXPECT_EQ(info->payloadSize, QV_DYN_REPLAY_PAYLOAD);
    EXPECT_EQ(info->flags, 1u);
    qvDynRef* ref = &lumps[0].ref;
    body.physicsMatrix = Turned(30, {1, 2, 3});

    // Starting records every replayed attribute once (only the physics matrix has replay info);
    // starting again records nothing.
    EXPECT_EQ(qv_DynElement_StartRecording(ref), 1);
    EXPECT_EQ(qv_DynElement_StartRecording(ref), 0);
    const qvM34 next = Turned(-45, {4, 5, 6});
    ASSERT_EQ(qv_DynElement_SetAttribute(ref, QV_DYN_ATTR_PHYSICS_MATRIX, &next, 0, 0, nullptr), 0);
    const qvV3 v{1, 1, 1};
    ASSERT_EQ(qv_DynElement_SetAttribute(ref, QV_DYN_ATTR_VELOCITY, &v, 0, 0, nullptr), 0); // no replay info
    qv_DynElement_StopRecording(ref);
    ASSERT_EQ(qv_DynElement_SetAttribute(ref, QV_DYN_ATTR_PHYSICS_MATRIX, &qv_M34_Identity(), 0, 0, nullptr), 0);
    qv_ActionReplay_Update();

    const std::vector<Event> events = EventsOf(info->channel);
    ASSERT_EQ(events.size(), 2u);
    const uint32_t key = qv_DynHandle_MakeKey(ref, QV_DYN_ATTR_PHYSICS_MATRIX);
    EXPECT_EQ(events[0].key, key);
    EXPECT_EQ(events[1].key, key);

    // Playing the samples back sets the matrix through the hub: a tracked element sees the change.
    qv_DynElement_SetTracked(ref, 0x2);
    void* object = reinterpret_cast<void*>(uintptr_t(key));
    qv_DynReplay_ApplySample(events[0].payload, 1.0f, object);
    ExpectNear(body.physicsMatrix, Turned(30, {1, 2, 3}), 1e-4f);
    EXPECT_EQ(qv_DynElement_ChangedMask(ref), 0x2u);
    qv_DynReplay_ApplySample(nullptr, 1.0f, object); // no sample: nothing
    ExpectNear(body.physicsMatrix, Turned(30, {1, 2, 3}), 1e-4f);

    // A pair blends the first toward the second by the playback fraction.
    qvActionReplayState& state = qv_ActionReplay_State();
    const qvActionReplayState saved = state;
    state.mode = QV_REPLAY_PLAYING;
    state.playback = true;
    state.fraction = 0.5f;
    qv_DynReplay_ApplyPair(events[0].payload, events[1].payload, 1.0f, object);
    ExpectNear(body.physicsMatrix, Turned(-7.5f, {2.5f, 3.5f, 4.5f}), 1e-3f);
    // While playing back, nothing records, even a recorded element.
    qv_DynElement_StartRecording(ref);
    EXPECT_EQ(qv_DynElement_RecordAll(ref), 0);
    state = saved;

    // A key whose slot is empty is dropped.
    const qvM34 before = body.physicsMatrix;
    uint32_t empty = 0;
    while (qv_DynHandle_Lookup(int(empty)) && empty < 8191) ++empty;
    qv_DynReplay_ApplySample(events[1].payload, 1.0f, reinterpret_cast<void*>(uintptr_t(empty << 8 | 1u)));
    ExpectNear(body.physicsMatrix, before, 0);
}

} // namespace
