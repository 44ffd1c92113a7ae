/*
 * Drives the action replay recorder through its free functions and checks the return codes and the
 * exact bytes of the recorded frames. Recorded data goes from a channel's slot, through a commit,
 * into the current frame; qv_ActionReplay_Update then closes that frame, and
 * qv_ActionReplay_GetFrame hands it out. The recorder's state is one shared object returned by
 * reference, so a test either pairs a setup with a shutdown or assigns a default state by hand
 * when it is done. The query and callback tests skip recording and write the fields of that state
 * directly. A state left switched on would fail the tests that expect the replay to be off.
 */
#include "engine/system/ActionReplay.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Needs the shared state to be at its defaults, which the first assertion checks. With no setup
// each call must still return: registration gives null and sets the last error, the writing calls
// give a code, and the queries give zero or false.
TEST(ActionReplayNotSetUp, EveryCallAnswersWithItsCode)
{
    ASSERT_EQ(qv_ActionReplay_State().mode, QV_REPLAY_OFF);
    // Clear the last error first, so the code read after the registration can only come from that
    // call.
    qv_SetLastError(0);
    EXPECT_EQ(qv_ActionReplay_RegisterChannel("Dynamics Frame", 8, nullptr, nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_REPLAY_NOT_RECORDING);

    const int record = 42;
    qvReplayChannel channel; // even a real-looking channel records nothing
    // 0 means that no slot was opened; once the replay is set up, the first slot is number 1.
    EXPECT_EQ(qv_ActionReplay_FindChannel(&channel), 0);
    EXPECT_EQ(qv_ActionReplay_Write(0, 0, &record), 234);
    EXPECT_EQ(qv_ActionReplay_Write(1, 0, &record), 234);
    EXPECT_EQ(qv_ActionReplay_Commit(1), 234);
    EXPECT_EQ(qv_ActionReplay_Record(&channel, nullptr, &record), 234);
    // With the replay off, null arguments make no difference to the code. Once the replay is set
    // up, a null channel gets QV_ERR_INVALID_PARAM instead.
    EXPECT_EQ(qv_ActionReplay_Record(nullptr, nullptr, nullptr), 234);
    EXPECT_EQ(qv_ActionReplay_RecordPlacement(&record, true), 234);

    EXPECT_FALSE(qv_ActionReplay_IsPlayingBack());
    EXPECT_EQ(qv_ActionReplay_PlaybackRate(), 0.0f);
    // An update with the replay off must not produce a frame, so the count below stays 0.
    qv_ActionReplay_Update();
    EXPECT_EQ(qv_ActionReplay_FrameCount(), 0);
    qvReplayFrameView view;
    EXPECT_FALSE(qv_ActionReplay_GetFrame(0, view));
    // QV_REPLAY_CLOCK_COUNT is one past the last clock index, so this asks for a clock that does
    // not exist and still has to get 0.0.
    EXPECT_EQ(qv_ActionReplay_RecordedClock(QV_REPLAY_CLOCK_COUNT), 0.0);
}

// The stored speed counts as the rate only while the playback flag is set and the mode is
// QV_REPLAY_PLAYING. With speed 2.0 and the flag set, the modes off and idle both read 0.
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
    // Put the shared state back to its defaults, or the next test would find a replay that is
    // playing.
    state = qvActionReplayState{};
}

// Joins four bytes with the lowest first, so 22 11 00 00 reads as 0x1122. Going byte by byte needs
// no alignment, as the event bytes are only a uint8_t pointer.
uint32_t ReadWord(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }

// Sets up a recorder so small that its limits are reached within a few calls: a ring of two frames
// and a single slot of 32 bytes, which holds two 16-byte events.
class ActionReplayRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvActionReplaySettings settings;
        settings.frames = 2;
        settings.slots = 1;
        settings.slotBytes = 32;
        // A failed assertion here keeps the test body from running, so no test goes on with a
        // recorder that did not start.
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
    // A null name is replaced by a fixed text, and a long one is cut to 31 characters before its
    // terminator.
    EXPECT_STREQ(a->name, "[anonymous]");
    EXPECT_EQ(std::strlen(b->name), 31u);
    // Payload sizes round up to a multiple of four: 5 becomes 8, while 72 is one already and
    // stays.
    EXPECT_EQ(a->payloadSize, 8u);
    EXPECT_EQ(b->payloadSize, 72u);
    // Numbers rise by one per registration. The test compares the two with each other, so it does
    // not depend on where the numbering begins.
    EXPECT_EQ(b->number, a->number + 1);
    EXPECT_EQ(b->order, 3);
    // All three values are positive, unlike those in BadSettingsAreRefused, and the call comes
    // while the fixture's own setup is still in force.
    qvActionReplaySettings again{1, 1, 1};
    EXPECT_EQ(qv_ActionReplay_Setup(again), QV_ERR_INVALID_PARAM);
}

// Follows two commits from the slot into a frame. An event of this channel takes 16 bytes, an
// 8-byte key and the 8-byte payload, and each commit puts an 8-byte header with the channel number
// and the event count in front of its events. Record leaves a finished commit in one call, while
// FindChannel, Write and Commit do the same in steps and can gather several events under one
// header.
TEST_F(ActionReplayRecording, SlotsFillAndFramesRing)
{
    qvReplayChannel* channel = qv_ActionReplay_RegisterChannel("moves", 8, nullptr, nullptr, 0, 0, nullptr);
    ASSERT_NE(channel, nullptr);
    const uint8_t payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The object pointer is stored as the event's key. It is made from a plain number here, so
    // that the same number can be looked for in the frame.
    EXPECT_EQ(qv_ActionReplay_Record(channel, reinterpret_cast<const void*>(uintptr_t(0x1122)), payload), 0);

    // FindChannel takes the slot and holds it until the commit or the end of the frame. Record
    // needs a slot of its own, so it is refused for as long as this one is open.
    const int slot = qv_ActionReplay_FindChannel(channel);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(qv_ActionReplay_Record(channel, nullptr, payload), 239); // the only slot is taken
    EXPECT_EQ(qv_ActionReplay_Write(slot, 7, payload), 0);             // 16 of 32 bytes
    EXPECT_EQ(qv_ActionReplay_Write(slot, 8, payload), 0);
    // A third event would bring the slot to 48 of 32 bytes. It is refused without harm to the two
    // before it: the commit still succeeds and its header counts 2 events.
    EXPECT_EQ(qv_ActionReplay_Write(slot, 9, payload), 238);
    // This setup has one slot, so number 2 is out of range and gets the same code as a slot that
    // is not open.
    EXPECT_EQ(qv_ActionReplay_Write(2, 9, payload), 234);
    EXPECT_EQ(qv_ActionReplay_Commit(slot), 0);
    EXPECT_EQ(qv_ActionReplay_Commit(slot), 234); // committed slots are free again
    EXPECT_EQ(qv_ActionReplay_Record(nullptr, nullptr, payload), QV_ERR_INVALID_PARAM);

    // The update closes the frame that took both commits, which can then be read as frame 0.
    qv_ActionReplay_Update();
    ASSERT_EQ(qv_ActionReplay_FrameCount(), 1);
    qvReplayFrameView frame;
    ASSERT_TRUE(qv_ActionReplay_GetFrame(0, frame));
    // Two commits: (channel, 1 event, key 0x1122, payload) and (channel, 2 events, ...).
    ASSERT_EQ(frame.bytes, (8u + 16u) + (8u + 32u));
    // Within a commit the channel number is at byte 0, the event count at 4, the key at 8 and the
    // payload at 16. The first commit is 24 bytes long, so the event count of the second is at 24
    // + 4 = 28.
    EXPECT_EQ(ReadWord(frame.events), uint32_t(channel->number));
    EXPECT_EQ(ReadWord(frame.events + 4), 1u);
    EXPECT_EQ(ReadWord(frame.events + 8), 0x1122u);
    EXPECT_EQ(frame.events[16], 1);
    EXPECT_EQ(ReadWord(frame.events + 28), 2u);

    // The ring keeps the two newest frames.
    EXPECT_EQ(qv_ActionReplay_RecordPlacement(payload, true), 0);
    // The first update closes the frame with the placement and the second closes an empty one.
    // That makes three frames for a ring of two, so the oldest drops out and index 0 now means the
    // placement frame.
    qv_ActionReplay_Update();
    qv_ActionReplay_Update();
    ASSERT_EQ(qv_ActionReplay_FrameCount(), 2);
    ASSERT_TRUE(qv_ActionReplay_GetFrame(0, frame));
    EXPECT_EQ(frame.bytes, 8u + 8u + 4u); // the placement switch: key and one word
    ASSERT_TRUE(qv_ActionReplay_GetFrame(1, frame));
    EXPECT_EQ(frame.bytes, 0u);
    // The valid indexes run from 0 to the frame count less one.
    EXPECT_FALSE(qv_ActionReplay_GetFrame(2, frame));
}

// An open slot does not outlive its frame. What was written but not committed is lost at the
// update, and the slot becomes free for others.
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
    // The old slot number is now refused like one that was never opened, and the Record after it
    // succeeds because the only slot is free again.
    EXPECT_EQ(qv_ActionReplay_Write(slot, 0, &word), 234);
    EXPECT_EQ(qv_ActionReplay_Record(channel, nullptr, &word), 0);
    qv_ActionReplay_Update();
    ASSERT_TRUE(qv_ActionReplay_GetFrame(1, frame));
    // With QV_REPLAY_NO_KEY the 8-byte key is left out, so the payload follows the header directly
    // and the commit takes 12 bytes.
    EXPECT_EQ(frame.bytes, 8u + 4u); // no key word
}

// The event takes 8 bytes in the frame, but the caller owns only the 5 it registered. The recorder
// has to read those 5 and fill the other 3 with zeros itself, so that frames hold no leftover
// memory.
TEST_F(ActionReplayRecording, OnlyTheRegisteredSizeIsReadAndTheRoundingIsZero)
{
    qvReplayChannel* channel = qv_ActionReplay_RegisterChannel("odd", 5, nullptr, nullptr, QV_REPLAY_NO_KEY, 0, nullptr);
    ASSERT_NE(channel, nullptr);
    // Five bytes on the heap, so the sanitizer build sees a read of the rounding bytes.
    auto record = std::make_unique<uint8_t[]>(5);
    // The values 0xA1 to 0xA5 are all different and not zero, so a byte that is missing or out of
    // place shows up.
    for (int i = 0; i < 5; ++i) record[size_t(i)] = uint8_t(0xA1 + i);
    ASSERT_EQ(qv_ActionReplay_Record(channel, nullptr, record.get()), 0);
    qv_ActionReplay_Update();
    qvReplayFrameView frame;
    ASSERT_TRUE(qv_ActionReplay_GetFrame(0, frame));
    ASSERT_EQ(frame.bytes, 8u + 8u);
    const uint8_t expected[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0, 0, 0};
    EXPECT_EQ(std::memcmp(frame.events + 8, expected, 8), 0);
}

// Zeroes each of the three settings in turn and then tries a negative one. A refused setup must
// leave the mode off, which is why no shutdown follows.
TEST(ActionReplaySetup, BadSettingsAreRefused)
{
    const qvActionReplaySettings bad[] = {{0, 1, 16}, {1, 0, 16}, {1, 1, 0}, {-3, 1, 16}};
    for (const qvActionReplaySettings& s : bad) EXPECT_EQ(qv_ActionReplay_Setup(s), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(qv_ActionReplay_State().mode, QV_REPLAY_OFF);
}

} // namespace

namespace {

// The queries answer "not playing" with the replay off and the recorded values while a test
// replay plays back.
TEST(ActionReplayQueries, OffAnswersNotPlayingAndPlaybackGivesTheRecordedValues)
{
    qvActionReplayState& state = qv_ActionReplay_State();
    state = qvActionReplayState{};
    state.fraction = 0.25f; // written but not playing: the fraction reads 0
    EXPECT_EQ(qv_ActionReplay_IsPlayingBackInt(), 0);
    EXPECT_EQ(qv_ActionReplay_PlaybackFraction(), 0.0f);
    EXPECT_EQ(qv_ActionReplay_PlaybackFractionUnlessStepping(), 0.0f);
    EXPECT_EQ(qv_ActionReplay_CurrentFrame(), nullptr);
    EXPECT_EQ(qv_ActionReplay_CurrentFrameStart(), nullptr);

    // No recording is loaded. Setting the mode and the flag together is enough to make the queries
    // answer from the fields filled in below.
    state.mode = QV_REPLAY_PLAYING;
    state.playback = true;
    // Each clock gets its own value from 10 upwards, so a query that read a neighbour's entry
    // would fail the loop below.
    for (int i = 0; i < QV_REPLAY_CLOCK_COUNT; ++i) state.clock[i] = 10.0 + i;
    state.deltaFrom = 7.5;
    state.deltaTo = 2.0;
    uint32_t block[4] = {0, 0, 0, 0};
    auto* frame = reinterpret_cast<uint16_t*>(&block[2]);
    *frame = 2; // two words precede the record
    state.currentFrame = frame;

    EXPECT_EQ(qv_ActionReplay_IsPlayingBackInt(), 1);
    EXPECT_EQ(qv_ActionReplay_PlaybackFraction(), 0.25f);
    EXPECT_EQ(qv_ActionReplay_PlaybackFractionUnlessStepping(), 0.25f);
    // The step flag zeroes only the UnlessStepping query; the plain fraction has to stay at 0.25.
    state.step = true;
    EXPECT_EQ(qv_ActionReplay_PlaybackFractionUnlessStepping(), 0.0f);
    EXPECT_EQ(qv_ActionReplay_PlaybackFraction(), 0.25f);

    // The order matters: entry i must be the query that reads clock[i], since the loop compares it
    // with 10 + i.
    double (*const forms[])() = {qv_ActionReplay_RecordedGameSeconds, qv_ActionReplay_RecordedFrameSeconds,
                                 qv_ActionReplay_RecordedGameMs, qv_ActionReplay_RecordedRealMs,
                                 qv_ActionReplay_RecordedFrameMs, qv_ActionReplay_RecordedRenderSeconds};
    for (int i = 0; i < QV_REPLAY_CLOCK_COUNT; ++i) EXPECT_EQ(forms[i](), 10.0 + i) << "form " << i;
    // The delta is deltaFrom minus deltaTo, 7.5 - 2.0.
    EXPECT_EQ(qv_ActionReplay_RecordedDelta(), 5.5);
    EXPECT_EQ(qv_ActionReplay_CurrentFrame(), frame);
    // The start is found from the count stored in the frame: two 32-bit words back from block[2]
    // is block[0].
    EXPECT_EQ(qv_ActionReplay_CurrentFrameStart(), &block[0]);

    // The call answers with its argument and not with the new total, which is kept in
    // state.frames: 3 - 1 = 2.
    EXPECT_EQ(qv_ActionReplay_AddFrames(3), 3);
    EXPECT_EQ(qv_ActionReplay_AddFrames(-1), -1);
    EXPECT_EQ(state.frames, 2);
    state.currentObject = &block;
    EXPECT_EQ(qv_ActionReplay_ClearCurrentObject(), 0);
    EXPECT_EQ(state.currentObject, nullptr);
    state = qvActionReplayState{};
}

// The apply callback below captures nothing, so it reports what it was given through these
// globals.
int g_applied = 0;
const void* g_appliedRecord = nullptr;
void* g_appliedObject = nullptr;
float g_appliedWeight = 0;

// Calls the small channel callbacks directly on a default-built channel, without a setup. Some of
// them keep their results in the shared state, so it is reset both before and after.
TEST(ActionReplayCallbacks, SmallChannelCallbacksAnswerAsTheyShould)
{
    qvActionReplayState& state = qv_ActionReplay_State();
    state = qvActionReplayState{};
    qvReplayChannel channel;

    // Payload size: fixed, else the size call-back rounded up to 4, else 0.
    EXPECT_EQ(qv_ActionReplay_PayloadSize(&channel, 0, nullptr), 0u);
    channel.size = [](uintptr_t key, const void*) { return uint32_t(key); };
    EXPECT_EQ(qv_ActionReplay_PayloadSize(&channel, 5, nullptr), 8u);
    EXPECT_EQ(qv_ActionReplay_PayloadSize(&channel, 12, nullptr), 12u);
    // With both a fixed size and a size callback the fixed size wins; the callback would have
    // given 8 for key 5.
    channel.payloadSize = 20;
    EXPECT_EQ(qv_ActionReplay_PayloadSize(&channel, 5, nullptr), 20u);

    // The first object stays in the first slot; later ones go to the second.
    int a = 0, b = 0, c = 0;
    // Only the call that fills the first slot answers false. The third object then replaces the
    // second, so b is no longer held at the end.
    EXPECT_FALSE(qv_ActionReplay_FirstTwoObjects(&channel, 0, &a, 0, -1));
    EXPECT_TRUE(qv_ActionReplay_FirstTwoObjects(&channel, 0, &b, 0, -1));
    EXPECT_TRUE(qv_ActionReplay_FirstTwoObjects(&channel, 0, &c, 0, -1));
    EXPECT_EQ(state.firstObject, &a);
    EXPECT_EQ(state.secondObject, &c);

    // The last argument carries the address to compare with, passed as an integer.
    EXPECT_TRUE(qv_ActionReplay_ObjectsDiffer(&channel, 0, &a, 0, reinterpret_cast<intptr_t>(&b)));
    EXPECT_FALSE(qv_ActionReplay_ObjectsDiffer(&channel, 0, &a, 0, reinterpret_cast<intptr_t>(&a)));

    // The default apply passes the record at full weight with the key as the object; it answers false.
    channel.apply = [](const void* record, float weight, void* object) {
        ++g_applied;
        g_appliedRecord = record;
        g_appliedWeight = weight;
        g_appliedObject = object;
    };
    // The key is turned back into a pointer, so b arrives as the object and a as the record. The
    // answer is false with or without an apply callback, so only the counter shows that it ran.
    EXPECT_FALSE(qv_ActionReplay_ApplyDefault(&channel, reinterpret_cast<uintptr_t>(&b), &a));
    EXPECT_EQ(g_applied, 1);
    EXPECT_EQ(g_appliedRecord, &a);
    EXPECT_EQ(g_appliedObject, &b);
    EXPECT_EQ(g_appliedWeight, 1.0f);
    channel.apply = nullptr;
    EXPECT_FALSE(qv_ActionReplay_ApplyDefault(&channel, 0, &a));

    // The filtered store keeps nothing when the filter refuses.
    EXPECT_TRUE(qv_ActionReplay_FilteredStore(&channel, 0, &a, 7, 0));
    EXPECT_EQ(state.lastObject, &a);
    EXPECT_EQ(state.lastValue, 7u);
    // This filter refuses the value 9, so the object and value from the call with 7 must both
    // still be there; 8 then passes.
    state.filter = [](const void*, uintptr_t value) { return value != 9; };
    EXPECT_FALSE(qv_ActionReplay_FilteredStore(&channel, 0, &b, 9, 0));
    EXPECT_EQ(state.lastObject, &a);
    EXPECT_TRUE(qv_ActionReplay_FilteredStore(&channel, 0, &b, 8, 0));
    EXPECT_EQ(state.lastValue, 8u);

    const uint32_t word = 0xdeadbeef;
    uint32_t copy = 0;
    EXPECT_TRUE(qv_ActionReplay_CopyWord(&channel, 0, &word, 0, &copy));
    EXPECT_EQ(copy, word);
    int counter = 5;
    EXPECT_EQ(qv_ActionReplay_AddTen(&counter), &counter);
    EXPECT_EQ(counter, 15);

    struct Case {
        uint32_t flags, recordId, id;
        bool withCallback, expected;
    } const cases[] = {
        {0, 4, 5, false, false}, // a set id that differs refuses
        {1, 4, 5, false, true},  // bit 0 accepts any id
        {0, 0, 5, false, true},  // no id accepts
        {0, 5, 5, false, true},
        {0, 5, 5, true, false}, // the call-back's answer is the result
    };
    // Only the last row sets a callback. Its ids match, which would be accepted without one, so
    // the false can only come from the callback.
    for (const Case& k : cases) {
        qvReplayDispatch record;
        record.flags = k.flags;
        record.id = k.recordId;
        // The callback compares its last argument with 77, so the last row also shows that this
        // field is passed on to it.
        record.extra = 77;
        if (k.withCallback)
            record.callback = [](uintptr_t, uint32_t, uintptr_t, uintptr_t, uintptr_t extra) { return extra != 77; };
        EXPECT_EQ(qv_ActionReplay_MatchAndDispatch(1, k.id, 2, 3, record), k.expected)
            << k.flags << " " << k.recordId << " " << k.id;
    }
    state = qvActionReplayState{};
}

} // namespace

namespace {

// The numbers of the channels whose frame callback ran, in the order of the calls.
std::vector<int> g_frameCalls;

// A channel without a frame callback is passed over. The quiet one is registered between the two
// others to show that it neither runs nor ends the loop.
TEST(ActionReplayCallbacks, FrameCallbacksRunInRegistrationOrder)
{
    qv_ActionReplay_RunFrameCallbacks(); // nothing registered: nothing runs
    qvActionReplaySettings settings;
    settings.frames = 2;
    settings.slots = 1;
    settings.slotBytes = 32;
    ASSERT_EQ(qv_ActionReplay_Setup(settings), 0);
    g_frameCalls.clear();
    auto note = [](qvReplayChannel* c) { g_frameCalls.push_back(c->number); };
    qvReplayChannel* first = qv_ActionReplay_RegisterChannel("first", 4, note, nullptr, 0, 0, nullptr);
    ASSERT_NE(qv_ActionReplay_RegisterChannel("quiet", 4, nullptr, nullptr, 0, 0, nullptr), nullptr);
    qvReplayChannel* third = qv_ActionReplay_RegisterChannel("third", 4, note, nullptr, 0, 0, nullptr);
    ASSERT_TRUE(first && third);
    qv_ActionReplay_RunFrameCallbacks();
    EXPECT_EQ(g_frameCalls, (std::vector<int>{first->number, third->number}));
    // There is no fixture here, so the test ends its own setup; a later setup would otherwise meet
    // a recorder that is still running.
    qv_ActionReplay_Shutdown();
}

} // namespace
