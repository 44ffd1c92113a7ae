// A device that does not open leaves the sound system uninitialised and the game goes on.
#include "SoundTestKit.h"

#include <cstdlib>

namespace {

TEST(SoundDevice, AFailedDeviceLeavesTheSystemUninitialised)
{
    // OpenAL Soft reads its driver list once, at its first use in the process.
    setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
    soundtest::AudioFolder folder;
    ASSERT_TRUE(soundtest::WriteSound(folder.File("beep.wav"), soundtest::Tone(441, 440), 1, 44100, soundtest::WAV16));
    qvSoundSystem system(true, 16);
    EXPECT_FALSE(system.Initialised());
    EXPECT_EQ(system.ChannelObjectCount(), 16);
    EXPECT_EQ(system.LoadSound("beep"), nullptr);
    system.UpdateFrame(0.016f);
    system.StopAllChannels();
    EXPECT_EQ(system.PlayingChannelCount(), 0);
}

} // namespace
