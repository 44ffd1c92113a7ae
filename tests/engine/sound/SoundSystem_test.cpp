// The sound system's start-up, cache, listeners and file loading, on the loopback output.
#include "SoundTestKit.h"

#include "engine/sound/SoundFile.h"

#include <cstring>

using namespace soundtest;

namespace {

// Checks how the sound system starts, shares loaded sounds, keeps its listeners and turns files
// into samples. Sounds are written into a temporary folder mounted as "#AUDIO" and loaded by name,
// so a load passes through name lookup, descrambling where the path asks for it, decoding and the
// cache. Loads add references and releases take them away, which makes the entry counts depend on
// the order of the calls. The start-up and scrambling tests use no fixture: the first builds its
// own systems, the second works on plain bytes.
class SoundSystemTest : public LoopbackTest {};

// The file exists and could be loaded, so the null from the idle system comes from its not being
// initialised and not from a missing sound.
TEST(SoundStartup, ChannelCountZeroGivesTheDefaultAndNoInitialiseStaysSilent)
{
    AudioFolder folder;
    ASSERT_TRUE(WriteSound(folder.File("beep.wav"), Tone(4410, 440), 1, 44100, WAV16));
    qvSoundSystem idle(false, 0);
    EXPECT_FALSE(idle.Initialised());
    EXPECT_EQ(idle.ChannelObjectCount(), 256);
    EXPECT_EQ(idle.FreeChannelCount(), 256);
    EXPECT_EQ(idle.LoadSound("beep"), nullptr);
    EXPECT_EQ(idle.CacheEntryCount(), 0);

    qvSoundSystem loop(true, 0, QV_SOUND_OUTPUT_LOOPBACK);
    ASSERT_TRUE(loop.Initialised());
    EXPECT_EQ(loop.ChannelObjectCount(), 256);
    // The number of sources depends on what the output grants, so only its range is checked: at
    // least one, and no more than the 256 channel objects.
    EXPECT_GT(loop.FreeSourceCount(), 0);
    EXPECT_LE(loop.FreeSourceCount(), 256);
}

TEST_F(SoundSystemTest, CacheKeysSeparateKindsAndCountReferences)
{
    ASSERT_TRUE(WriteSound(folder.File("beep.wav"), Tone(4410, 440), 1, 44100, WAV16));
    qvSound* flat = system->LoadSound("beep");
    // The name is matched without regard to case, so only the 3-D kind makes this a second entry.
    qvSound* placed = system->LoadSound3D("BEEP");
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(placed, nullptr);
    EXPECT_NE(flat, placed);
    EXPECT_EQ(system->CacheEntryCount(), 2);
    EXPECT_FALSE(flat->Is3D());
    EXPECT_TRUE(placed->Is3D());
    EXPECT_EQ(system->LoadSound("Beep"), flat);
    EXPECT_EQ(system->CacheReferences(flat), 2);
    // Two loads gave "flat" two references. The first release keeps the entry, the second removes
    // it, and the placed sound's entry remains.
    system->ReleaseSound(flat);
    EXPECT_EQ(system->CacheEntryCount(), 2);
    system->ReleaseSound(flat);
    EXPECT_EQ(system->CacheEntryCount(), 1);
    // A stream and a sound of one name and loop mode share one entry.
    EXPECT_EQ(system->LoadStream("beep"), system->LoadSound("beep"));
    // The kind only touches the two lowest bits of the key: a looping 3-D sound differs from the
    // plain one of the same name by an exclusive or with 3.
    EXPECT_EQ(qvSoundSystem::CacheKey("beep", QV_SOUND_KIND_3D_LOOP), qvSoundSystem::CacheKey("BEEP", 0) ^ 3u);
    // A failed load caches nothing.
    EXPECT_EQ(system->LoadSound("missing"), nullptr);
    // The two entries are the placed sound and the one shared by the stream and the sound loaded
    // above.
    EXPECT_EQ(system->CacheEntryCount(), 2);
}

TEST_F(SoundSystemTest, ListenerIndicesFollowTheCount)
{
    struct Case {
        int setCount;
        int index;
        int result;
        int countAfter;
    };
    const Case cases[] = {
        {0, 0, 0, 1},  // addressing listener 0 makes the count 1
        {1, 1, -1, 1}, // past the count
        {9, 7, 0, 8},  // clamped to 8
        {9, 8, -1, 8}, //
        {3, -1, -1, 3},
    };
    for (const Case& c : cases) {
        // Each case sets the count again, so no row depends on the one before. A count of 9
        // becomes 8, which makes 7 the last index that is accepted.
        system->SetNumListeners(c.setCount);
        const qvV3 p = {1.0f, 2.0f, 3.0f};
        EXPECT_EQ(system->SetListenerPosition(&p, c.index), c.result) << c.setCount << " " << c.index;
        EXPECT_EQ(system->ListenerCount(), c.countAfter) << c.setCount << " " << c.index;
    }
    // Listeners other than 0 are kept and readable.
    system->SetNumListeners(3);
    const qvV3 f = {1.0f, 0.0f, 0.0f}, u = {0.0f, 0.0f, 1.0f};
    // Forward and up are set separately: the null up keeps its y of 1 here, and the next call
    // changes up alone.
    EXPECT_EQ(system->SetListenerOrientation(&f, nullptr, 2), 0);
    EXPECT_EQ(system->Listener(2).forward.fixed.x, 1.0f);
    EXPECT_EQ(system->Listener(2).up.fixed.y, 1.0f); // a null vector leaves the value
    EXPECT_EQ(system->SetListenerOrientation(nullptr, &u, 2), 0);
    EXPECT_EQ(system->Listener(2).up.fixed.z, 1.0f);
}

TEST(SoundScrambling, OnlyTheFirstFourBytesOfEvery256AndOnlyExactMp3encPaths)
{
    struct PathCase {
        const char* path;
        bool scrambled;
    };
    // The ending must match exactly, lower case included, and at least two characters must stand
    // before it: "ab.mp3enc" has nine characters and passes.
    const PathCase paths[] = {
        {"/a/b/tone.mp3enc", true},
        {"ab.mp3enc", true},
        {"a.mp3enc", false}, // eight characters
        {"/a/tone.MP3ENC", false},
        {"/a/tone.mp3", false},
        {"/a/tone.mp3enc.wav", false},
    };
    for (const PathCase& c : paths) EXPECT_EQ(qv_Sound_IsScrambledPath(c.path), c.scrambled) << c.path;

    // 1100 bytes make four whole blocks of 256 and a fifth of 76, so the scrambled start of a
    // partial last block, offsets 1024 to 1027, is covered too.
    std::vector<uint8_t> plain(1100);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<uint8_t> data = plain;
    qv_Sound_Scramble(data.data(), data.size(), 0);
    for (size_t o : {4u, 5u, 255u, 260u, 515u + 1u, 1023u}) EXPECT_EQ(data[o], plain[o]) << o;
    int changed = 0;
    for (size_t o : {0u, 1u, 2u, 3u, 256u, 257u, 258u, 259u, 512u, 1027u}) changed += data[o] != plain[o];
    // Not all ten are required to differ: in later blocks the block number is added before the key
    // is applied, and the two changes can cancel out for some byte.
    EXPECT_GE(changed, 8);
    // The formula itself at a few offsets.
    const uint8_t* key = qv_Sound_ScrambleKey();
    // At offset 257 the block number is 1 and the key index 257 % 128 = 1. The plain byte is 257 *
    // 7 + 3 = 1802, which is 10 in a byte, so the stored one is (10 + 1) ^ key[1]. The cast makes
    // the subtraction wrap as a byte.
    for (uint64_t o : {0u, 3u, 257u, 1026u}) {
        EXPECT_EQ(static_cast<uint8_t>((data[o] ^ key[o % 128]) - (o / 256)), plain[o]) << o;
    }
    // Descrambling in pieces, as reads come, gives the plain bytes back.
    qv_Sound_Descramble(data.data(), 300, 0);
    // The last argument is the position in the file, not in the buffer. 300 lies inside the second
    // block, so these first bytes are left alone and the next scrambled ones are found at 512.
    qv_Sound_Descramble(data.data() + 300, data.size() - 300, 300);
    EXPECT_EQ(data, plain);
    for (int i = 0; i < QV_SOUND_KEY_BYTES; ++i) EXPECT_TRUE(key[i] >= 32 && key[i] < 127) << i;
}

TEST_F(SoundSystemTest, FilesResolveInExtensionOrderAndDecodeAlike)
{
    const std::vector<int16_t> tone = Tone(8820, 440);
    // 8820 frames last 200 ms and the OGG of the same name a full second, so the length tells
    // which file was chosen.
    ASSERT_TRUE(WriteSound(folder.File("first.wav"), tone, 1, 44100, WAV16));
    ASSERT_TRUE(WriteSound(folder.File("first.ogg"), Tone(44100, 440), 1, 44100, OGG));
    ASSERT_TRUE(WriteSound(folder.File("vorbis.ogg"), Tone(22050, 440), 1, 22050, OGG));
    ASSERT_TRUE(WriteSound(folder.File("layer.mp3"), Tone(44100, 440), 1, 44100, MP3));
    ASSERT_TRUE(WriteSound(folder.File("plain.wav"), tone, 1, 44100, WAV16));
    // The scrambled file holds WAV data in spite of its ending, so its samples can be compared
    // exactly with the tone, which a lossy format would not allow.
    ScrambleFile(folder.File("plain.wav"), folder.File("hidden.mp3enc"));
    ASSERT_TRUE(WriteSound(folder.File("stereo.wav"), std::vector<int16_t>(2000, 1000), 2, 44100, WAV16));

    qvSound* first = system->LoadSound("first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetLengthMs(), 200u); // the WAV, not the longer OGG
    qvSound* vorbis = system->LoadSound("vorbis.ogg");
    ASSERT_NE(vorbis, nullptr);
    EXPECT_EQ(vorbis->GetDefaultFrequency(), 22050.0f);
    EXPECT_NEAR(vorbis->GetLengthMs(), 1000u, 5u);
    qvSound* mp3 = system->LoadSound("layer");
    ASSERT_NE(mp3, nullptr);
    EXPECT_NEAR(mp3->GetLengthMs(), 1000.0, 60.0); // the encoder pads its frames

    qvSound* hidden = system->LoadSound("hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->Samples(), tone);
    // The same bytes read plain from a path that is not ".mp3enc" fail to decode.
    std::filesystem::copy_file(folder.File("hidden.mp3enc"), folder.File("wrong.wav"));
    EXPECT_EQ(system->LoadSound("wrong"), nullptr);

    qvSound* flat = system->LoadSound("stereo");
    qvSound* placed = system->LoadSound3D("stereo");
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(flat->Channels(), 2);
    EXPECT_EQ(placed->Channels(), 1); // 3-D plays mixed down to mono
}

TEST_F(SoundSystemTest, BadFilesGiveNullAndNoCacheEntry)
{
    // This begins like a WAV file but has no valid header after that; the next file has no bytes
    // at all.
    std::ofstream(folder.File("junk.wav")) << "RIFF not really a wave file";
    std::ofstream(folder.File("empty.ogg"));
    EXPECT_EQ(system->LoadSound("junk"), nullptr);
    EXPECT_EQ(system->LoadStream("empty"), nullptr);
    EXPECT_EQ(system->LoadSound3D("../escape"), nullptr);
    EXPECT_EQ(system->CacheEntryCount(), 0);
    // A header with no samples loads as a sound that ends at once.
    ASSERT_TRUE(WriteSound(folder.File("silent.wav"), {}, 1, 44100, WAV16));
    qvSound* silent = system->LoadSound("silent");
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(silent->GetLengthMs(), 0u);
    qvSoundChannel* channel = silent->Play();
    ASSERT_NE(channel, nullptr);
    // With a length of zero, seeking to the end still succeeds and the position stays 0.
    EXPECT_EQ(channel->SetPositionFraction(1.0f), 0);
    EXPECT_EQ(channel->GetPositionMs(), 0u);
    // Four frame updates run during this render, after which the channel of the empty sound no
    // longer counts as playing.
    Render(2048);
    EXPECT_EQ(system->PlayingChannelCount(), 0);
}

} // namespace
