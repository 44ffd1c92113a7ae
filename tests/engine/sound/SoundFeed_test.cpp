// Fed sounds on the loopback output: what is pushed is heard, the clock counts what the output
// took, pause holds both, and a feed outlives its system safely.
#include "engine/sound/SoundFeed.h"

#include "engine/sound/SoundTestKit.h"

#include <gtest/gtest.h>

using namespace soundtest;

namespace {

class SoundFeedTest : public LoopbackTest {
protected:
    // Renders without the system's frame update: the feed needs none.
    std::vector<float> RenderOnly(int frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        system->RenderLoopback(out.data(), frames);
        return out;
    }
};

TEST_F(SoundFeedTest, PushedSamplesAreHeardAndTheClockCountsWhatWasPlayed)
{
    qvSoundFeed feed(system.get(), 44100, 1);
    ASSERT_TRUE(feed.Valid());
    feed.SetVolume(0x8000, 0x8000);
    const std::vector<int16_t> tone = Tone(44100, 440.0f);
    for (int at = 0; at < 44100; at += 4410) ASSERT_TRUE(feed.Push(tone.data() + at, 4410));
    EXPECT_EQ(feed.PlayedFrames(), 0);
    EXPECT_EQ(feed.QueuedFrames(), 44100);
    EXPECT_LT(Rms(RenderOnly(4410), 0), 1e-4); // nothing before play

    feed.Play();
    const std::vector<float> heard = RenderOnly(22050);
    EXPECT_NEAR(double(feed.PlayedFrames()), 22050.0, 64.0);
    EXPECT_NEAR(PeakHz(heard, 0, 300, 600), 440.0, 2.0);
    EXPECT_GT(Rms(heard, 0), 0.2);

    feed.Pause();
    const int64_t held = feed.PlayedFrames();
    EXPECT_LT(Rms(RenderOnly(4410), 0), 1e-4);
    EXPECT_EQ(feed.PlayedFrames(), held);
    feed.Play();
    RenderOnly(4410);
    EXPECT_NEAR(double(feed.PlayedFrames() - held), 4410.0, 64.0);

    // Run dry, then a later push goes on playing with the clock continuing.
    RenderOnly(44100);
    EXPECT_EQ(feed.PlayedFrames(), 44100);
    EXPECT_EQ(feed.QueuedFrames(), 0);
    ASSERT_TRUE(feed.Push(tone.data(), 4410));
    EXPECT_GT(Rms(RenderOnly(2205), 0), 0.2);
    EXPECT_NEAR(double(feed.PlayedFrames()), 44100.0 + 2205.0, 64.0);

    feed.Stop();
    EXPECT_EQ(feed.PlayedFrames(), 0);
    EXPECT_EQ(feed.QueuedFrames(), 0);
    EXPECT_LT(Rms(RenderOnly(2205), 0), 1e-4);
}

TEST_F(SoundFeedTest, StereoVolumeAndFeedsWithoutOutput)
{
    qvSoundFeed feed(system.get(), 48000, 2);
    ASSERT_TRUE(feed.Valid());
    const std::vector<int16_t> tone = Tone(48000, 440.0f, 48000);
    std::vector<int16_t> both(tone.size() * 2);
    for (size_t i = 0; i < tone.size(); ++i) both[i * 2] = both[i * 2 + 1] = tone[i];
    feed.SetVolume(0x4000, 0x4000); // half
    feed.Push(both.data(), 48000);
    feed.Play();
    RenderOnly(1024);
    const double half = Rms(RenderOnly(4410), 1);
    EXPECT_GT(half, 0.05);
    feed.SetVolume(0x8000, 0x8000);
    RenderOnly(1024); // the gain change is smoothed over a few samples
    EXPECT_NEAR(Rms(RenderOnly(4410), 1) / half, 2.0, 0.1);

    // No system, an unopened system, a bad layout: the feed takes nothing and its clock is 0.
    qvSoundSystem closed(false, 4);
    for (qvSoundFeed* none : {new qvSoundFeed(nullptr, 44100, 2), new qvSoundFeed(&closed, 44100, 2),
                              new qvSoundFeed(system.get(), 44100, 6), new qvSoundFeed(system.get(), 0, 1)}) {
        EXPECT_FALSE(none->Valid());
        EXPECT_FALSE(none->Push(both.data(), 10));
        none->Play();
        EXPECT_EQ(none->PlayedFrames(), 0);
        delete none;
    }
}

TEST_F(SoundFeedTest, AFeedOutlivingItsSystemIsDetached)
{
    auto feed = std::make_unique<qvSoundFeed>(system.get(), 44100, 1);
    const std::vector<int16_t> tone = Tone(4410, 440.0f);
    feed->Push(tone.data(), 4410);
    feed->Play();
    qv_SoundSystem_Set(nullptr);
    system.reset();
    EXPECT_FALSE(feed->Valid());
    EXPECT_FALSE(feed->Push(tone.data(), 4410));
    EXPECT_EQ(feed->PlayedFrames(), 0);
    feed.reset();
}

} // namespace
