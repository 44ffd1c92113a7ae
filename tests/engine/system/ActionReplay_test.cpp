#include "engine/system/ActionReplay.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(ActionReplayNotSetUp, EveryCallAnswersWithItsCode)
{
    ASSERT_EQ(qv_ActionReplay_State().mode, QV_REPLAY_OFF);
    qv_SetLastError(0);
    EXPECT_EQ(qv_ActionReplay_RegisterChannel("Dynamics Frame", 8, nullptr, nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_REPLAY_NOT_RECORDING);

    const int record = 42;
    qvReplayChannel channel; // even a real-looking channel records nothing
    EXPECT_EQ(qv_ActionReplay_FindChannel(&channel), 0);
    EXPECT_EQ(qv_ActionReplay_Write(0, 0, &record), 234);
    EXPECT_EQ(qv_ActionReplay_Write(1, 0, &record), 234);
    EXPECT_EQ(qv_ActionReplay_Commit(1), 234);
    EXPECT_EQ(qv_ActionReplay_Record(&channel, nullptr, &record), 234);
    EXPECT_EQ(qv_ActionReplay_Record(nullptr, nullptr, nullptr), 234);
    EXPECT_EQ(qv_ActionReplay_RecordPlacement(&record, true), 234);

    EXPECT_FALSE(qv_ActionReplay_IsPlayingBack());
    EXPECT_EQ(qv_ActionReplay_PlaybackRate(), 0.0f);
    qv_ActionReplay_Update();
    EXPECT_EQ(qv_ActionReplay_FrameCount(), 0);
    qvReplayFrameView view;
    EXPECT_FALSE(qv_ActionReplay_GetFrame(0, view));
    EXPECT_EQ(qv_ActionReplay_RecordedClock(QV_REPLAY_CLOCK_COUNT), 0.0);
}

TEST(ActionReplayNotSetUp, ThePlaybackRateNeedsTheFlagAndAMode)
{
    qvActionReplayState& state = qv_ActionReplay_State();
    state.speed = 2.0f;
    state.playback = true; // mode 0: not playing
    EXPECT_EQ(qv_ActionReplay_PlaybackRate(), 0.0f);
    state.mode = QV_REPLAY_IDLE;
    EXPECT_EQ(qv_ActionReplay_PlaybackRate(), 0.0f);
    state.mode = QV_REPLAY_PLAYING;
    EXPECT_EQ(qv_ActionReplay_PlaybackRate(), 2.0f);
    state = qvActionReplayState{};
}

uint32_t ReadWord(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }

class ActionReplayRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvActionReplaySettings settings;
        settings.frames = 2;
        settings.slots = 1;
        settings.slotBytes = 32;
        ASSERT_EQ(qv_ActionReplay_Setup(settings), 0);
    }
    void TearDown() override { qv_ActionReplay_Shutdown(); }
};

TEST_F(ActionReplayRecording, ChannelsAreNumberedNamedAndRounded)
{
    qvReplayChannel* a = qv_ActionReplay_RegisterChannel(nullptr, 5, nullptr, nullptr, 0, 0, nullptr);
    qvReplayChannel* b = qv_ActionReplay_RegisterChannel("a name much longer than thirty-one characters", 72,
                                                         nullptr, nullptr, QV_REPLAY_NO_KEY, 3, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a->name, "[anonymous]");
    EXPECT_EQ(std::strlen(b->name), 31u);
    EXPECT_EQ(a->payloadSize, 8u);
    EXPECT_EQ(b->payloadSize, 72u);
    EXPECT_EQ(b->number, a->number + 1);
    EXPECT_EQ(b->order, 3);
    qvActionReplaySettings again{1, 1, 1};
    EXPECT_EQ(qv_ActionReplay_Setup(again), QV_ERR_INVALID_PARAM);
}

TEST_F(ActionReplayRecording, SlotsFillAndFramesRing)
{
    qvReplayChannel* channel = qv_ActionReplay_RegisterChannel("moves", 8, nullptr, nullptr, 0, 0, nullptr);
    ASSERT_NE(channel, nullptr);
    const uint8_t payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(qv_ActionReplay_Record(channel, reinterpret_cast<const void*>(uintptr_t(0x1122)), payload), 0);

    const int slot = qv_ActionReplay_FindChannel(channel);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(qv_ActionReplay_Record(channel, nullptr, payload), 239); // the only slot is taken
    EXPECT_EQ(qv_ActionReplay_Write(slot, 7, payload), 0);             // 16 of 32 bytes
    EXPECT_EQ(qv_ActionReplay_Write(slot, 8, payload), 0);
    EXPECT_EQ(qv_ActionReplay_Write(slot, 9, payload), 238);
    EXPECT_EQ(qv_ActionReplay_Write(2, 9, payload), 234);
    EXPECT_EQ(qv_ActionReplay_Commit(slot), 0);
    EXPECT_EQ(qv_ActionReplay_Commit(slot), 234); // committed slots are free again
    EXPECT_EQ(qv_ActionReplay_Record(nullptr, nullptr, payload), QV_ERR_INVALID_PARAM);

    qv_ActionReplay_Update();
    ASSERT_EQ(qv_ActionReplay_FrameCount(), 1);
    qvReplayFrameView frame;
    ASSERT_TRUE(qv_ActionReplay_GetFrame(0, frame));
    // Two commits: (channel, 1 event, key 0x1122, payload) and (channel, 2 events, ...).
    ASSERT_EQ(frame.bytes, (8u + 16u) + (8u + 32u));
    EXPECT_EQ(ReadWord(frame.events), uint32_t(channel->number));
    EXPECT_EQ(ReadWord(frame.events + 4), 1u);
    EXPECT_EQ(ReadWord(frame.events + 8), 0x1122u);
    EXPECT_EQ(frame.events[16], 1);
    EXPECT_EQ(ReadWord(frame.events + 28), 2u);

    // The ring keeps the two newest frames.
    EXPECT_EQ(qv_ActionReplay_RecordPlacement(payload, true), 0);
    qv_ActionReplay_Update();
    qv_ActionReplay_Update();
    ASSERT_EQ(qv_ActionReplay_FrameCount(), 2);
    ASSERT_TRUE(qv_ActionReplay_GetFrame(0, frame));
    EXPECT_EQ(frame.bytes, 8u + 8u + 4u); // the placement switch: key and one word
    ASSERT_TRUE(qv_ActionReplay_GetFrame(1, frame));
    EXPECT_EQ(frame.bytes, 0u);
    EXPECT_FALSE(qv_ActionReplay_GetFrame(2, frame));
}

TEST_F(ActionReplayRecording, AnUncommittedSlotIsDroppedAtTheFrameEnd)
{
    qvReplayChannel* channel = qv_ActionReplay_RegisterChannel("keyless", 4, nullptr, nullptr, QV_REPLAY_NO_KEY, 0, nullptr);
    const uint32_t word = 5;
    const int slot = qv_ActionReplay_FindChannel(channel);
    ASSERT_EQ(qv_ActionReplay_Write(slot, 0, &word), 0);
    qv_ActionReplay_Update();
    qvReplayFrameView frame;
    ASSERT_TRUE(qv_ActionReplay_GetFrame(0, frame));
    EXPECT_EQ(frame.bytes, 0u);
    EXPECT_EQ(qv_ActionReplay_Write(slot, 0, &word), 234);
    EXPECT_EQ(qv_ActionReplay_Record(channel, nullptr, &word), 0);
    qv_ActionReplay_Update();
    ASSERT_TRUE(qv_ActionReplay_GetFrame(1, frame));
    EXPECT_EQ(frame.bytes, 8u + 4u); // no key word
}

TEST_F(ActionReplayRecording, OnlyTheRegisteredSizeIsReadAndTheRoundingIsZero)
{
    qvReplayChannel* channel = qv_ActionReplay_RegisterChannel("odd", 5, nullptr, nullptr, QV_REPLAY_NO_KEY, 0, nullptr);
    ASSERT_NE(channel, nullptr);
    // Five bytes on the heap, so the sanitizer build sees a read of the rounding bytes.
    auto record = std::make_unique<uint8_t[]>(5);
    for (int i = 0; i < 5; ++i) record[size_t(i)] = uint8_t(0xA1 + i);
    ASSERT_EQ(qv_ActionReplay_Record(channel, nullptr, record.get()), 0);
    qv_ActionReplay_Update();
    qvReplayFrameView frame;
    ASSERT_TRUE(qv_ActionReplay_GetFrame(0, frame));
    ASSERT_EQ(frame.bytes, 8u + 8u);
    const uint8_t expected[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0, 0, 0};
    EXPECT_EQ(std::memcmp(frame.events + 8, expected, 8), 0);
}

TEST(ActionReplaySetup, BadSettingsAreRefused)
{
    const qvActionReplaySettings bad[] = {{0, 1, 16}, {1, 0, 16}, {1, 1, 0}, {-3, 1, 16}};
    for (const qvActionReplaySettings& s : bad) EXPECT_EQ(qv_ActionReplay_Setup(s), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(qv_ActionReplay_State().mode, QV_REPLAY_OFF);
}

} // namespace
