// Channels on the loopback output: what is heard (volume, 3-D placement, rolloff, backwards
// playback, resuming paused channels), positions, end callbacks and the pool, the replay
// records and looping streams across refills.
#include "SoundTestKit.h"

#include "engine/system/ActionReplay.h"

#include <cstring>
#include <map>

using namespace soundtest;

namespace {

// Fixture for the tests that need a sound system with loopback output. Its one helper turns
// generated samples into a file and a loaded sound, so each test knows exactly what signal it
// should hear.
class SoundChannelTest : public LoopbackTest {
protected:
    // Writes the samples as a mono 16-bit WAV and loads it by bare name, with the two flags
    // choosing one of four loaders. A failed write is recorded but does not stop the test, so
    // callers check the returned pointer before using it.
    qvSound* Load(const char* name, const std::vector<int16_t>& samples, bool is3D = false, bool loop = false, int rate = 44100)
    {
        EXPECT_TRUE(WriteSound(folder.File(std::string(name) + ".wav"), samples, 1, rate, WAV16));
        if (is3D) return loop ? system->LoadLoopingSound3D(name) : system->LoadSound3D(name);
        return loop ? system->LoadLoopingSound(name) : system->LoadSound(name);
    }
};

// Compares levels as ratios, so the test does not depend on the absolute output level. The tone
// has a period of 100 samples, and 8192 frames hold about 82 periods, so the phase at which a
// window starts hardly alters its RMS.
TEST_F(SoundChannelTest, VolumeScalesTheAmplitude)
{
    qvSound* tone = Load("tone", Tone(44100, 441), false, true);
    ASSERT_NE(tone, nullptr);
    qvSoundChannel* channel = tone->Play();
    ASSERT_NE(channel, nullptr);
    const double full = Rms(Render(8192), 0);
    // Rules out silence, which would make the ratio below meaningless.
    ASSERT_GT(full, 0.01);
    channel->SetVolume(0.5f);
    Render(1024); // OpenAL Soft fades gain changes in over a few samples
    const double half = Rms(Render(8192), 0);
    EXPECT_NEAR(half / full, 0.5, 0.02);
    channel->SetMute(true);
    Render(1024);
    EXPECT_LT(Rms(Render(4096), 0), 1e-4);
    // Muting silences the output but leaves the stored volume alone, so the earlier 0.5 is still
    // reported.
    EXPECT_EQ(channel->GetVolume(), 0.5f);
}

// The output is interleaved stereo, with index 0 the left side and 1 the right. After each change
// a short render is thrown away, so the transition does not leak into the next measurement.
TEST_F(SoundChannelTest, PlacementAndRolloffShapeWhatIsHeard)
{
    qvSound* tone = Load("tone", Tone(44100, 441), true, true);
    ASSERT_NE(tone, nullptr);
    const qvV3 right = {4.0f, 0.0f, 0.0f}, left = {-4.0f, 0.0f, 0.0f};
    qvSoundChannel* channel = tone->Play();
    ASSERT_NE(channel, nullptr);
    channel->SetPosition3D(&right);
    std::vector<float> heard = Render(8192);
    EXPECT_GT(Rms(heard, 1), 2.0 * Rms(heard, 0)) << "a source on the right is louder on the right";
    channel->SetPosition3D(&left);
    Render(1024);
    heard = Render(8192);
    EXPECT_GT(Rms(heard, 0), 2.0 * Rms(heard, 1));

    // The custom function replaces distance attenuation: its value is the gain.
    static float s_gain = 1.0f;
    // Both values are static because the rolloff function is a lambda without captures, which can
    // still reach static locals.
    static float s_distance = 0.0f;
    system->SetRolloffFunction([](qvSoundChannel*, float distance) {
        s_distance = distance;
        return s_gain;
    });
    // Straight ahead, so neither side is favoured and measuring the left one is enough from here
    // on.
    const qvV3 ahead = {0.0f, 0.0f, 20.0f};
    channel->SetPosition3D(&ahead);
    Render(1024);
    const double one = Rms(Render(8192), 0);
    EXPECT_NEAR(s_distance, 20.0f, 1e-3f);
    // Only the variable changes, with no call on the channel. The lower level therefore shows that
    // the function is asked again while playing, not just when it is set.
    s_gain = 0.25f;
    Render(1024);
    const double quarter = Rms(Render(8192), 0);
    EXPECT_NEAR(quarter / one, 0.25, 0.02);
    system->SetRolloffFunction(nullptr);
    Render(1024);
    // OpenAL's inverse distance model with the minimum distance 1 gives 1/20 at 20.
    EXPECT_NEAR(Rms(Render(8192), 0) / one, 0.05, 0.01);
}

TEST_F(SoundChannelTest, NegativeFrequencyAtTheStartPlaysBackwardsFromTheEnd)
{
    // 22050 samples at 44100 Hz last 500 ms, so the last whole millisecond is 499. That is the
    // position expected once the negative frequency has moved the start to the end.
    qvSound* ramp = Load("ramp", Ramp(22050), false, false);
    ASSERT_NE(ramp, nullptr);
    // Started paused so that the frequency is set before any sample has been played.
    qvSoundChannel* channel = ramp->PlayPaused();
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->SetFrequency(-44100.0f), 0);
    EXPECT_EQ(channel->GetPositionMs(), 499u);
    channel->Resume();
    std::vector<float> heard = Render(4096);
    // Past OpenAL's fade-in at the start, the signal falls.
    int falling = 0, rising = 0;
    // Steps by two to stay on the left side, starting at frame 600. That leaves 3495 neighbouring
    // pairs out of 4096 frames, so over 3000 falling ones means nearly the whole signal runs
    // downwards. Equal neighbours count as neither.
    for (size_t i = 2 * 600; i + 2 < heard.size(); i += 2) {
        if (heard[i + 2] < heard[i]) ++falling;
        if (heard[i + 2] > heard[i]) ++rising;
    }
    EXPECT_GT(falling, 3000);
    EXPECT_GT(heard[2 * 600], 0.2f) << "it starts near the ramp's top";
    EXPECT_LT(rising, 50);
    EXPECT_LT(channel->GetPositionMs(), 499u);
    // A stream refuses to run backwards.
    ASSERT_TRUE(WriteSound(folder.File("streamed.wav"), Ramp(22050), 1, 44100, WAV16));
    qvSoundChannel* stream = system->LoadStream("streamed")->Play();
    ASSERT_NE(stream, nullptr);
    EXPECT_NE(stream->SetFrequency(-44100.0f), 0);
    // The refused call leaves the former frequency in place.
    EXPECT_EQ(stream->GetFrequency(), 44100.0f);
}

TEST_F(SoundChannelTest, APausedChannelIsPlacedBeforeItIsHeard)
{
    // Looping and 3-D, so the sound cannot run out while the channel waits, and its placement
    // shows as a difference between the sides.
    qvSound* tone = Load("tone", Tone(44100, 441), true, true);
    qvSoundChannel* channel = tone->PlayPaused();
    ASSERT_NE(channel, nullptr);
    const qvV3 right = {3.0f, 0.0f, 0.0f};
    channel->SetPosition3D(&right);
    EXPECT_LT(Rms(Render(1024, 0.0f), 1), 1e-5); // paused, and a paused replay frame
    channel->Resume();
    // Rendered directly from the system instead of through the kit's helper, so the position set
    // during the pause must already apply to the very first frames after resuming.
    std::vector<float> first(1024 * 2);
    system->RenderLoopback(first.data(), 1024); // no update between resume and hearing
    EXPECT_GT(Rms(first, 1), 2.0 * Rms(first, 0));
}

TEST_F(SoundChannelTest, PositionFractions)
{
    // 44000 samples at 11000 Hz make exactly 4000 ms, 11 samples to each millisecond, so the
    // expected positions come out whole.
    qvSound* four = Load("four", std::vector<int16_t>(4000 * 11, 0), false, false, 11000);
    ASSERT_NE(four, nullptr);
    ASSERT_EQ(four->GetLengthMs(), 4000u);
    qvSoundChannel* channel = four->PlayPaused();
    ASSERT_NE(channel, nullptr);
    struct Case {
        float fraction;
        uint32_t ms;
    };
    // Fractions are clamped to the sound: 1 and above land on its last millisecond, 3999 rather
    // than 4000, and negative ones on 0.
    const Case cases[] = {{0.5f, 2000}, {1.0f, 3999}, {1.5f, 3999}, {-0.2f, 0}, {0.25f, 1000}, {0.0f, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(channel->SetPositionFraction(c.fraction), 0);
        EXPECT_EQ(channel->GetPositionMs(), c.ms) << c.fraction;
    }
    channel->SetPositionSeconds(1.2344f);
    EXPECT_EQ(channel->GetPositionMs(), 1234u);
    EXPECT_NEAR(channel->GetPositionFraction(), 1.234f / 4.0f, 1e-3f);
    // Speed is a factor on the sound's own rate: 2 times 11000 Hz gives 22000.
    channel->SetSpeed(2.0f);
    EXPECT_EQ(channel->GetFrequency(), 22000.0f);
    EXPECT_EQ(channel->GetSpeed(), 2.0f);
}

// Collects ended channels in a static list, because the callback is a plain function with no user
// data. The list outlives a single test, so each test that uses it clears it first.
struct EndLog {
    static inline std::vector<qvSoundChannel*> ended;
    static void Record(qvSoundChannel* channel) { ended.push_back(channel); }
};

TEST_F(SoundChannelTest, EndedAndStoppedChannelsCallBackOnceAndReturnToThePool)
{
    EndLog::ended.clear();
    qvSound* blip = Load("blip", Tone(441, 441));
    qvSound* loop = Load("loop", Tone(4410, 441), false, true);
    // Taken after loading but before playing, as the baseline both pools must return to.
    const int pool = system->FreeChannelCount();
    const int sources = system->FreeSourceCount();
    qvSoundChannel* once = blip->Play();
    qvSoundChannel* looping = loop->Play();
    ASSERT_NE(once, nullptr);
    ASSERT_NE(looping, nullptr);
    once->SetEndCallback(EndLog::Record);
    looping->SetEndCallback(EndLog::Record);
    EXPECT_EQ(system->PlayingChannelCount(), 2);
    // The blip is 441 samples, 10 ms, so it ends well within this render, while the loop keeps
    // going.
    Render(4096);
    ASSERT_EQ(EndLog::ended.size(), 1u);
    EXPECT_EQ(EndLog::ended[0], once);
    EXPECT_EQ(once->GetPlayingSound(), nullptr);
    EXPECT_EQ(once->SetVolume(0.3f), -1) << "an idle channel changes nothing";
    Render(8192); // the loop goes on
    EXPECT_EQ(EndLog::ended.size(), 1u);
    EXPECT_EQ(looping->GetPlayingSound(), loop);
    EXPECT_EQ(looping->Stop(), 0);
    // A second stop fails and must not call back again. The first one called back at once, since
    // the log already holds two entries with no render in between.
    EXPECT_EQ(looping->Stop(), -1);
    ASSERT_EQ(EndLog::ended.size(), 2u);
    EXPECT_EQ(EndLog::ended[1], looping);
    Render(2048);
    EXPECT_EQ(EndLog::ended.size(), 2u);
    EXPECT_EQ(system->PlayingChannelCount(), 0);
    EXPECT_EQ(system->FreeChannelCount(), pool);
    EXPECT_EQ(system->FreeSourceCount(), sources);

    // The owner-handle helper clears the variable that held the channel.
    qvSoundChannel* held = blip->Play();
    // The channel keeps the address of the variable, so the variable must still exist when the
    // channel ends.
    held->SetOwnerHandle(&held);
    held->SetEndCallback(qvSoundChannel::ClearOwnerHandleOnEnd);
    Render(4096);
    EXPECT_EQ(held, nullptr);

    // A paused looping channel that is stopped leaves the table too.
    qvSoundChannel* paused = loop->PlayPaused();
    ASSERT_NE(paused, nullptr);
    // A paused channel makes no progress, yet an update must not take it for an ended one and drop
    // it.
    Render(1024);
    EXPECT_EQ(system->PlayingChannelCount(), 1);
    paused->Stop();
    EXPECT_EQ(system->PlayingChannelCount(), 0);
}

// Covers playing and paused channels together, then a callback that starts a new sound in the
// middle of the stopping. The table must be empty afterwards, so that new sound has to be stopped
// as well.
TEST_F(SoundChannelTest, StopAllChannelsAlwaysEmptiesTheTable)
{
    qvSound* loop = Load("loop", Tone(4410, 441), true, true);
    static qvSound* s_again = nullptr;
    s_again = loop;
    for (int i = 0; i < 6; ++i) {
        qvSoundChannel* c = i % 2 ? loop->Play() : loop->PlayPaused();
        ASSERT_NE(c, nullptr);
        // A callback that starts another sound as its channel ends.
        if (i == 3) c->SetEndCallback([](qvSoundChannel*) { s_again->Play(); });
    }
    EXPECT_EQ(system->PlayingChannelCount(), 6);
    system->StopAllChannels();
    EXPECT_EQ(system->PlayingChannelCount(), 0);
    // A full pool of sources plays nothing rather than stealing.
    std::vector<qvSoundChannel*> all;
    while (qvSoundChannel* c = loop->Play()) all.push_back(c);
    EXPECT_EQ(static_cast<int>(all.size()), system->PlayingChannelCount());
    EXPECT_EQ(loop->Play(), nullptr);
    // Reusing a playing channel plays on its source.
    const unsigned source = all[0]->GetSource();
    // The pool is still exhausted here, so this can only succeed by taking over the source of the
    // channel passed in.
    qvSoundChannel* reused = loop->Play(all[0]);
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->GetSource(), source);
    system->StopAllChannels();
    EXPECT_EQ(system->PlayingChannelCount(), 0);
}

TEST_F(SoundChannelTest, LoopingStreamPlaysAcrossRefillsWithoutLosingSamples)
{
    const int period = 3000; // not a divisor of the buffer size, so loops fall inside buffers
    ASSERT_TRUE(WriteSound(folder.File("saw.wav"), Ramp(period), 1, 44100, WAV16));
    qvSound* stream = system->LoadLoopingStream("saw");
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->IsStream());
    ASSERT_NE(stream->Play(), nullptr);
    const int frames = 44100 * 2; // many refills of the four buffers
    std::vector<float> heard = Render(frames);
    // Every step of the ramp is the same, except the drop where it starts again each period.
    std::vector<int> drops;
    // Looks at the left side only. One step of the ramp is far smaller than 0.1, so only the fall
    // from top to bottom counts as a drop.
    for (int i = 1; i < frames; ++i) {
        if (heard[2 * i] < heard[2 * (i - 1)] - 0.1f) drops.push_back(i);
    }
    // 88200 frames hold 29 full periods of 3000. Only distances between drops are compared, so a
    // delay at the start does no harm, but a sample lost or repeated at a refill would change one.
    ASSERT_GT(drops.size(), 20u);
    for (size_t k = 1; k < drops.size(); ++k) EXPECT_EQ(drops[k] - drops[k - 1], period) << k;
    EXPECT_EQ(system->PlayingChannelCount(), 1);

    // A stream and a sound of one name and loop mode share one cache entry.
    EXPECT_EQ(system->LoadLoopingSound("saw"), stream);
}

TEST_F(SoundChannelTest, ShortStreamEndsAndLeavesTheTable)
{
    // 30000 samples last about 0.68 s, so the one second rendered below covers the whole stream
    // and its end.
    ASSERT_TRUE(WriteSound(folder.File("short.ogg"), Tone(30000, 441), 1, 44100, OGG));
    qvSound* stream = system->LoadStream("short");
    ASSERT_NE(stream, nullptr);
    EndLog::ended.clear();
    qvSoundChannel* channel = stream->Play();
    ASSERT_NE(channel, nullptr);
    channel->SetEndCallback(EndLog::Record);
    Render(44100);
    EXPECT_EQ(EndLog::ended.size(), 1u);
    EXPECT_EQ(system->PlayingChannelCount(), 0);
}

// The replay records by channel name, from the recorded frames.
std::map<std::string, int> CountRecords(const std::map<int, std::string>& names)
{
    std::map<std::string, int> counts;
    for (int f = 0; f < qv_ActionReplay_FrameCount(); ++f) {
        qvReplayFrameView view;
        qv_ActionReplay_GetFrame(f, view);
        size_t at = 0;
        // Each block is a channel number and a count, four bytes each, followed by that many
        // entries of 8 bytes plus the payload. Two "Sound Change" entries thus take 8 + 2 * (8 +
        // 12) = 48 bytes. The fields are copied out because the offset need not be aligned for a
        // direct read.
        while (at + 8 <= view.bytes) {
            uint32_t number, count;
            std::memcpy(&number, view.events + at, 4);
            std::memcpy(&count, view.events + at + 4, 4);
            at += 8;
            const std::string name = names.count(static_cast<int>(number)) ? names.at(static_cast<int>(number)) : "?";
            counts[name] += static_cast<int>(count);
            const size_t payload = name == "Sound Change" ? 12 : 24;
            at += count * (8 + payload);
        }
    }
    return counts;
}

// Does without the fixture because order matters: the replay is set up before the sound system is
// built, and the inner scope destroys the system before the replay shuts down.
TEST(SoundReplay, PlaysChangesAndEndsAreRecordedButStreamsAreNot)
{
    qvActionReplaySettings settings;
    settings.frames = 64;
    settings.slots = 8;
    settings.slotBytes = 4096;
    ASSERT_EQ(qv_ActionReplay_Setup(settings), 0);
    qv_ActionReplay_State().mode = QV_REPLAY_RECORDING;
    {
        AudioFolder folder;
        ASSERT_TRUE(WriteSound(folder.File("blip.wav"), Tone(441, 441), 1, 44100, WAV16));
        ASSERT_TRUE(WriteSound(folder.File("music.wav"), Tone(441, 441), 1, 44100, WAV16));
        qvSoundSystem system(true, 8, QV_SOUND_OUTPUT_LOOPBACK);
        ASSERT_TRUE(system.Initialised());
        ASSERT_NE(system.ReplaySound(), nullptr);
        // The numbers are read from the running system, so the test does not depend on the order
        // in which channels were registered.
        std::map<int, std::string> names = {{system.ReplaySound()->number, "Sound"},
                                            {system.ReplayRevSound()->number, "RevSound"},
                                            {system.ReplayChange()->number, "Sound Change"}};
        qvSoundChannel* channel = system.LoadSound("blip")->Play();
        ASSERT_NE(channel, nullptr);
        channel->SetVolume(0.5f);
        channel->SetFrequency(22050.0f);
        system.LoadStream("music")->Play();
        // Closes a frame holding the start and the changes. The second update, after the
        // rendering, records the end.
        qv_ActionReplay_Update();
        std::vector<float> out(4096 * 2);
        for (int i = 0; i < 8; ++i) {
            system.RenderLoopback(out.data(), 4096);
            system.UpdateFrame(0.016f);
        }
        qv_ActionReplay_Update();
        EXPECT_EQ(system.PlayingChannelCount(), 0);
        std::map<std::string, int> counts = CountRecords(names);
        EXPECT_EQ(counts["Sound"], 1);
        // One for the volume and one for the frequency. The stream adds nothing to any count,
        // though it was played and ended too.
        EXPECT_EQ(counts["Sound Change"], 2);
        EXPECT_EQ(counts["RevSound"], 1);
    }
    qv_ActionReplay_Shutdown();
}

} // namespace
