// The lessons' voice channel over the sound system on OpenAL Soft's loopback output, with voice
// files written by libsndfile below a temporary "#AUDIO" folder.
#include "game/tutorial/TutorialVoice.h"

#include "engine/sound/SoundTestKit.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using tutorial::TutorialSound;
using tutorial::TutorialVoice;

class TutorialVoiceTest : public soundtest::LoopbackTest {
protected:
    void SetUp() override
    {
        soundtest::LoopbackTest::SetUp();
        std::filesystem::create_directories(folder.File("tutorial/EN"));
        // Two seconds at 440 Hz and at 880 Hz, and a twentieth of a second.
        ASSERT_TRUE(soundtest::WriteSound(folder.File("tutorial/EN/VO_LOW.wav"), soundtest::Tone(88200, 440.0f), 1, 44100, soundtest::WAV16));
        ASSERT_TRUE(soundtest::WriteSound(folder.File("tutorial/EN/VO_HIGH.ogg"), soundtest::Tone(88200, 880.0f), 1, 44100, soundtest::OGG));
        ASSERT_TRUE(soundtest::WriteSound(folder.File("tutorial/EN/VO_SHORT.wav"), soundtest::Tone(2205, 440.0f), 1, 44100, soundtest::WAV16));
    }
};

TEST_F(TutorialVoiceTest, PlaysOneVoiceAtATimeAndStopsWhenCut)
{
    TutorialVoice voice(system.get());
    TutorialSound low = voice.Load("tutorial/EN/VO_LOW");
    TutorialSound high = voice.Load("tutorial/EN/VO_HIGH");
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(Rms(Render(4096), 0), 0.0);

    ASSERT_TRUE(voice.Play(low));
    EXPECT_EQ(voice.Playing(), low);
    std::vector<float> out = Render(8192);
    EXPECT_GT(Rms(out, 0), 0.05);
    EXPECT_NEAR(soundtest::PeakHz(out, 0, 400, 950), 440.0, 3.0);

    // The next voice cuts the one before it.
    ASSERT_TRUE(voice.Play(high));
    EXPECT_EQ(voice.Playing(), high);
    out = Render(8192);
    EXPECT_NEAR(soundtest::PeakHz(out, 0, 400, 950), 880.0, 3.0);

    voice.Stop();
    EXPECT_EQ(voice.Playing(), nullptr);
    Render(1024); // what was queued before the stop
    EXPECT_LT(Rms(Render(4096), 0), 1e-4);

    // Releasing a sound that plays stops it first.
    ASSERT_TRUE(voice.Play(low));
    voice.Release(low);
    EXPECT_EQ(voice.Playing(), nullptr);
    voice.Release(high);
}

TEST_F(TutorialVoiceTest, AVoiceThatEndsOnItsOwnIsForgotten)
{
    TutorialVoice voice(system.get());
    TutorialSound shortVoice = voice.Load("tutorial/EN/VO_SHORT");
    ASSERT_NE(shortVoice, nullptr);
    ASSERT_TRUE(voice.Play(shortVoice));
    Render(44100);
    EXPECT_EQ(voice.Playing(), nullptr);
    voice.Stop(); // nothing left to stop
    voice.Release(shortVoice);
}

TEST_F(TutorialVoiceTest, MissingFilesAndNoSoundSystemRunSilent)
{
    TutorialVoice voice(system.get());
    EXPECT_EQ(voice.Load("tutorial/EN/VO_NONE"), nullptr);
    EXPECT_EQ(voice.Load(""), nullptr);
    EXPECT_FALSE(voice.Play(nullptr));
    voice.Release(nullptr);

    // Without a sound system of its own it reads the program's; with none there, nothing loads.
    qv_SoundSystem_Set(nullptr);
    TutorialVoice silent;
    EXPECT_EQ(silent.Load("tutorial/EN/VO_LOW"), nullptr);
    qv_SoundSystem_Set(system.get());
    TutorialVoice program;
    TutorialSound low = program.Load("tutorial/EN/VO_LOW");
    EXPECT_NE(low, nullptr);
    program.Release(low);
}

} // namespace
