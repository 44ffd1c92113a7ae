// Movies played from clips our writer makes here, into the build tree, on the scripted clock and
// the fake device.
#include "engine/scene/MovieDecoder.h"

#include "engine/data/Archive.h"
#include "engine/data/FileSystem.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/Movie.h"
#include "engine/render/RenderLock.h"
#include "engine/render/StateCache.h"
#include "engine/sound/SoundFeed.h"
#include "engine/sound/SoundSystem.h"
#include "engine/sound/SoundTestKit.h"
#include "engine/system/Clock.h"
#include "platform/movie/MovieWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace QV;
using namespace QV::MovieDecoder;

namespace {

// 30,000 ticks a second: a 30 fps frame is exactly 1,000.
class ScriptedSource final : public ITimeSource {
public:
    // Starts away from zero, so a movie that took the clock's reading for its own position would
    // show the wrong frame at once.
    int64_t ticks = 7000;
    int64_t Milliseconds() override { return ticks / 30; }
    int64_t PreciseTicks() override { return ticks; }
    int64_t PreciseFrequency() override { return 30000; }
};

// An archive of one member held in memory.
class OneMemberArchive final : public IArchive {
public:
    OneMemberArchive(std::string member, std::vector<uint8_t> data) : m_data(std::move(data))
    {
        m_member.name = std::move(member);
        // Sized from m_data because the parameter has already been moved from. Size and stored
        // size are equal, as the member is held uncompressed; that is also why ReadStored can hand
        // over to ReadMember.
        m_member.size = m_member.stored = m_data.size();
    }
    const std::string& Name() const override { return m_name; }
    size_t MemberCount() const override { return 1; }
    const ArchiveMember& Member(size_t) const override { return m_member; }
    bool ReadMember(size_t, std::vector<uint8_t>& out, std::string*) const override
    {
        out = m_data;
        return true;
    }
    bool ReadStored(size_t i, std::vector<uint8_t>& out, std::string* e) const override { return ReadMember(i, out, e); }
    // Points into the archive's own buffer, so it is good for as long as the archive object lives.
    const uint8_t* MemberData(size_t) const override { return m_data.data(); }

private:
    std::string m_name = "MOVIES.WAD";
    ArchiveMember m_member;
    std::vector<uint8_t> m_data;
};

// Writes the clip on every call and returns its path. Each test uses file names of its own, so
// tests running side by side do not overwrite one another's clips. A failed write is reported but
// does not stop the test, which then goes on with whatever is at that path.
std::string Clip(const std::string& name, const qvMovieSpec& spec)
{
    const std::filesystem::path dir = std::filesystem::path(BRANNOC_BINARY_DIR) / "test_clips" / "movie_scene_clips";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / name).string();
    std::string error;
    EXPECT_TRUE(qv_Movie_Write(path, spec, error)) << error;
    return path;
}

class MovieTest : public ::testing::Test {
protected:
    // The render lock, device and clock have to be in place before a test opens a movie, since
    // planes create textures and playing reads the time. No sound system is set here, so these
    // movies follow the scripted clock even when their clip has a sound track.
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Gfx_SetDevice(&device);
        qv_Time_SetSource(&clock);
        qv_Time_Reset();
        qv_Time_Start();
        // FFV1 is lossless, which lets the tests compare decoded planes with the source byte for
        // byte.
        spec.codec = "ffv1";
    }
    void TearDown() override
    {
        // Movies are locals of the test bodies and are gone by now. The device and clock are
        // members of the fixture, so the global pointers to them are cleared before it is
        // destroyed.
        qv_MovieDecoder_DestroyFactory();
        qv_Time_Reset();
        qv_Time_SetSource(nullptr);
        qv_Gfx_SetDevice(nullptr);
    }
    void Step(int64_t ticks = 1000) { clock.ticks += ticks; }
    // The bar code in the Y plane.
    static int Barcode(qvImage* y)
    {
        // Reads the frame number drawn into the picture itself. Checked beside Frame(), it shows
        // that the pixels changed and not just the counter.
        EXPECT_EQ(qv_LockImgMap(y, 0, true), 0);
        const int n = qv_MovieSource_ReadBarcode(y->pixels, y->pitch, y->width);
        qv_Image_Unlock(y, 0);
        return n;
    }
    static std::vector<uint8_t> Bytes(qvImage* image)
    {
        std::vector<uint8_t> out;
        EXPECT_EQ(qv_LockImgMap(image, 0, true), 0);
        // Copies row by row, width bytes at a time, because pitch may be larger than width. The
        // result is packed tightly like the source planes it is compared with.
        for (int row = 0; row < image->height; ++row) {
            out.insert(out.end(), image->pixels + size_t(row) * image->pitch,
                       image->pixels + size_t(row) * image->pitch + image->width);
        }
        qv_Image_Unlock(image, 0);
        return out;
    }

    FakeGfxDevice device;
    ScriptedSource clock;
    // Tests rely on its defaults: 60 frames at 30 fps, 320 by 240, no alpha, and at least one
    // sound track. A change made in a test lasts until that test ends.
    qvMovieSpec spec;
};

TEST_F(MovieTest, StatesAndOneFrameAnUpdateOnTheClock)
{
    AVMovie movie(Clip("states", spec), 1, nullptr);
    EXPECT_EQ(movie.Frames(), 60);
    EXPECT_EQ(movie.Rate(), 30.0);
    EXPECT_EQ(movie.Frame(), 0);
    EXPECT_EQ(movie.State(), MOVIE_START);
    EXPECT_EQ(movie.Update(), MOVIE_START); // not playing: nothing decodes
    EXPECT_EQ(movie.Decoded(), 0);

    movie.Play(0);
    EXPECT_EQ(movie.State(), MOVIE_PLAYING);
    // Frame 0 is due at the moment of Play, so the update comes before the step. The state turns
    // to MOVIE_FINISHED in the same update that decodes frame 59, not one update later.
    for (int i = 0; i < 60; ++i) {
        const int state = movie.Update();
        ASSERT_EQ(movie.Decoded(), i + 1);
        ASSERT_EQ(movie.Frame(), i);
        ASSERT_EQ(Barcode(movie.Plane(0)), i);
        ASSERT_EQ(state, i == 59 ? MOVIE_FINISHED : MOVIE_PLAYING) << i;
        EXPECT_EQ(movie.Update(), state); // the same moment: nothing more is due
        Step();
    }
    for (int i = 0; i < 5; ++i, Step()) EXPECT_EQ(movie.Update(), MOVIE_FINISHED);
    EXPECT_EQ(movie.Decoded(), 60);

    // Rewinding does not start the movie again: it waits in MOVIE_START until the next Play, which
    // begins from frame 0.
    movie.Rewind();
    EXPECT_EQ(movie.State(), MOVIE_START);
    EXPECT_EQ(movie.Frame(), 0);
    movie.Play(0);
    EXPECT_EQ(movie.Update(), MOVIE_PLAYING);
    EXPECT_EQ(Barcode(movie.Plane(0)), 0);
    EXPECT_EQ(movie.Status(), MOVIE_PLAYING);
    movie.Stop();
    EXPECT_EQ(movie.Status(), MOVIE_START);
}

TEST_F(MovieTest, LateUpdatesSkipPausesHoldAndLoopsWrap)
{
    AVMovie movie(Clip("timing", spec), 1, nullptr);
    movie.Play(0);
    movie.Update();
    // At 1,000 ticks a frame this is 15 frames, so one update goes from frame 0 straight to 15.
    Step(15000); // half a second
    movie.Update();
    EXPECT_EQ(movie.Frame(), 15);
    EXPECT_EQ(Barcode(movie.Plane(0)), 15);

    movie.Pause();
    EXPECT_EQ(movie.State(), MOVIE_PAUSED);
    // A full second, or 30 frames, passes during the pause. After one more step the frame is 16;
    // if paused time counted it would be 46.
    Step(30000);
    EXPECT_EQ(movie.Update(), MOVIE_PAUSED);
    EXPECT_EQ(movie.Frame(), 15);
    movie.Resume();
    EXPECT_EQ(movie.State(), MOVIE_PLAYING);
    Step();
    movie.Update();
    EXPECT_EQ(movie.Frame(), 16); // the pause is not made up by skipping

    AVMovie loop(Clip("loop", spec), 1, nullptr);
    loop.Play(MOVIE_LOOP);
    // Two and a half rounds of a 60-frame clip. Frame 0 comes exactly one step after frame 59, and
    // a looping movie does not report MOVIE_FINISHED at the wrap.
    for (int i = 0; i < 150; ++i, Step()) {
        ASSERT_EQ(loop.Update(), MOVIE_PLAYING) << i;
        ASSERT_EQ(loop.Frame(), i % 60);
        ASSERT_EQ(Barcode(loop.Plane(0)), i % 60);
    }
}

TEST_F(MovieTest, PlanesHoldTheSourceBytesCrAsVAndCbAsU)
{
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "alpha" : "no alpha");
        spec.alpha = alpha;
        AVMovie movie(Clip(alpha ? "planes_a" : "planes", spec), 1, nullptr);
        // In plane order Y, Cr, Cb, alpha: the two colour planes have half the width and half the
        // height, and alpha is full size. Without alpha the fourth plane is null.
        const int sizes[4][2] = {{320, 240}, {160, 120}, {160, 120}, {320, 240}};
        for (int i = 0; i < 4; ++i) {
            qvImage* plane = movie.Plane(i);
            if (i == 3 && !alpha) {
                EXPECT_EQ(plane, nullptr);
                continue;
            }
            ASSERT_NE(plane, nullptr);
            EXPECT_EQ(plane->name, MOVIE_PLANE_NAMES[i]);
            EXPECT_EQ(plane->width, sizes[i][0]);
            EXPECT_EQ(plane->height, sizes[i][1]);
            EXPECT_EQ(plane->pixelType, QV_IMAGE_A8);
            EXPECT_TRUE(plane->flags2 & QV_IMG2_SINGLE_LEVEL); // creation flags 0x0002
            ASSERT_NE(plane->texture, nullptr);
            EXPECT_EQ(plane->texture->levels, 1);
        }
        movie.Play(0);
        for (int n = 0; n < 3; ++n, Step()) {
            movie.Update();
            qvMoviePlanes source;
            // Draws frame n afresh from the spec, so the planes are checked against what went into
            // the writer. Comparing plane 1 with cr and plane 2 with cb catches a swap of the two,
            // which have the same size.
            qv_MovieSource_Frame(spec, n, source);
            EXPECT_EQ(Bytes(movie.Plane(0)), source.y);
            EXPECT_EQ(Bytes(movie.Plane(1)), source.cr);
            EXPECT_EQ(Bytes(movie.Plane(2)), source.cb);
            if (alpha) {
                EXPECT_EQ(Bytes(movie.Plane(3)), source.a);
            }
        }
    }
}

TEST_F(MovieTest, AClipInAMountedArchivePlaysThroughTheFileLayer)
{
    std::ifstream in(Clip("archived", spec), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(qv_FileSystem_MountArchive(std::make_shared<OneMemberArchive>("Movies\\Bars.mkv", bytes), "#DATA", 1,
                                         "movies"),
              0);
    {
        // The movie lives in an inner scope so that it has let go of the file before the archive
        // is unmounted.
        AVMovie movie("#DATA:Movies\\Bars.mkv", 1, nullptr);
        EXPECT_EQ(movie.Error(), "");
        EXPECT_EQ(movie.Frames(), 60);
        movie.Play(0);
        for (int i = 0; i < 3; ++i, Step()) {
            movie.Update();
            EXPECT_EQ(Barcode(movie.Plane(0)), i);
        }
    }
    // Unmounting goes by the archive's Name(), not by the "#DATA" prefix or the "movies" label
    // given when it was mounted.
    qv_FileSystem_UnmountArchive("MOVIES.WAD");
}

TEST_F(MovieTest, FactoryMissingFilesAndCutClips)
{
    const std::string path = Clip("factory", spec);
    EXPECT_EQ(qv_Movie_Open(path, 1), nullptr); // no factory yet

    qv_MovieDecoder_CreateFactory();
    // Images are counted against this starting point. A clip without alpha adds three planes, and
    // they stay until the last shared pointer goes, so resetting one of two changes nothing.
    const size_t before = qv_Image_Count();
    {
        std::shared_ptr<IMovie> movie = qv_Movie_Open(path, 1);
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->Frames(), 60);
        EXPECT_EQ(movie->OutputImage(), nullptr);
        EXPECT_EQ(qv_Image_Count(), before + 3);
        std::shared_ptr<IMovie> second = movie;
        movie.reset();
        EXPECT_EQ(qv_Image_Count(), before + 3);
    }
    EXPECT_EQ(qv_Image_Count(), before); // the last pointer released every plane

    // The frame step updates every movie still held, current or not.
    {
        std::shared_ptr<IMovie> playing = qv_Movie_Open(path, 1);
        playing->Play(0);
        // The first frame step shows frame 0 and the second, a frame later, shows frame 1: two
        // decoded in all, with no call to Update here.
        qv_Movie_FrameStep();
        Step();
        qv_Movie_FrameStep();
        EXPECT_EQ(playing->Frame(), 1);
        // The cast holds because the factory created above makes AVMovie objects.
        EXPECT_EQ(static_cast<AVMovie&>(*playing).Decoded(), 2);
    }

    // A file that cannot be opened still gives a movie, with no frames, a rate of 0 and no planes.
    // It stays in MOVIE_PLAYING once played, so the state does not tell a missing clip from a good
    // one; Frames() does.
    std::shared_ptr<IMovie> missing = qv_Movie_Open(path + ".missing", 1);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->Frame(), 0);
    EXPECT_EQ(missing->Frames(), 0);
    EXPECT_EQ(missing->Rate(), 0.0);
    missing->Play(0);
    Step();
    EXPECT_EQ(missing->Update(), MOVIE_PLAYING);
    EXPECT_EQ(static_cast<AVMovie&>(*missing).Decoded(), 0);
    EXPECT_EQ(qv_Image_Count(), before);

    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = path + ".cut";
    // The temporary stream closes at the end of this statement, so the half file is complete on
    // disk before the movie opens it.
    std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 2));
    AVMovie movie(cut, 1, nullptr);
    movie.Play(0);
    int shown = 0;
    // Counts the updates that still report MOVIE_PLAYING. The limit of 80 is above the 60 frames
    // of the whole clip, so a movie that failed to finish ends the loop and fails the check below.
    for (int i = 0; i < 80 && movie.Update() == MOVIE_PLAYING; ++i, Step()) ++shown;
    EXPECT_EQ(movie.State(), MOVIE_FINISHED);
    EXPECT_GT(shown, 10);
    EXPECT_LT(shown, 60);
}

// Movies with a sound track on the sound system's loopback output. The engine clock runs at half
// the rendered sound's pace, so a picture that follows it is told apart from one the sound paces.
class MovieSoundTest : public MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        sound = std::make_unique<qvSoundSystem>(true, 8, QV_SOUND_OUTPUT_LOOPBACK);
        ASSERT_TRUE(sound->Initialised());
        qv_SoundSystem_Set(sound.get());
    }
    void TearDown() override
    {
        // The global pointer is cleared before the system it points to is destroyed, and the base
        // fixture goes last, the reverse of SetUp.
        qv_SoundSystem_Set(nullptr);
        sound.reset();
        MovieTest::TearDown();
    }
    // Renders seconds of output in 10 ms steps, updating the movie before each.
    std::vector<float> Play(AVMovie& movie, double seconds)
    {
        const int frames = int(seconds * 44100 + 0.5);
        std::vector<float> out(size_t(frames) * 2);
        // 441 frames are 10 ms of sound at 44,100 Hz, while Step(150) moves the engine clock 5 ms.
        // For 1.0 second that is 100 rounds: 30 movie frames by the sound, 15 by the engine clock.
        // The last round is cut short where the length is no multiple of 441.
        for (int done = 0; done < frames; done += 441) {
            movie.Update();
            Step(150);
            sound->RenderLoopback(out.data() + size_t(done) * 2, std::min(441, frames - done));
        }
        return out;
    }
    static double Rms(const std::vector<float>& s, int channel)
    {
        double sum = 0.0;
        // Samples are interleaved left and right, hence the stride of 2 from the channel's own
        // offset. The divisor is held to at least 1 so that an empty buffer gives 0.
        for (size_t i = size_t(channel); i < s.size(); i += 2) sum += double(s[i]) * s[i];
        return std::sqrt(sum / double(std::max<size_t>(s.size() / 2, 1)));
    }
    static std::vector<float> Tail(const std::vector<float>& s, double seconds)
    {
        // The length is cut to whole frames before it is doubled, so the tail starts on a left
        // sample and the channels keep their places. The buffer must hold at least that many
        // seconds.
        return {s.end() - std::ptrdiff_t(seconds * 44100) * 2, s.end()};
    }

    std::unique_ptr<qvSoundSystem> sound;
};

TEST_F(MovieSoundTest, TheTrackReachesTheOutputAndPacesThePicture)
{
    struct Case {
        const char* codec;
        int track;
        double hz;
    };
    // Track 1 carries 440 Hz and track 2 carries 880 Hz. Track 0 plays the same tone as track 1.
    const Case cases[] = {{"theora", 1, 440.0}, {"theora", 2, 880.0}, {"ffv1", 0, 440.0}, {"ffv1", 2, 880.0}, {"vp8", 1, 440.0}};
    spec.tracks = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " track " + std::to_string(c.track));
        spec.codec = c.codec;
        AVMovie movie(Clip(std::string("sound_") + c.codec, spec), c.track, nullptr);
        ASSERT_NE(movie.Sound(), nullptr);
        movie.Play(0);
        const std::vector<float> heard = Play(movie, 1.0);
        // One second of sound is 30 frames; a picture that followed the engine clock would be near
        // 15, well outside the tolerance.
        EXPECT_NEAR(double(movie.Frame()), 30.0, 1.0);
        EXPECT_EQ(Barcode(movie.Plane(0)), movie.Frame());
        // Measured on the second half, away from the start of the sound. The search band of 300 to
        // 1,000 Hz takes in both tones, so the wrong track would show up as the wrong peak.
        EXPECT_NEAR(soundtest::PeakHz(Tail(heard, 0.5), 0, 300, 1000), c.hz, 5.0);
        EXPECT_NEAR(soundtest::PeakHz(Tail(heard, 0.5), 1, 300, 1000), c.hz, 5.0);
        // The rest of the clip plays out to its last frame on the sound's clock.
        Play(movie, 1.2);
        EXPECT_EQ(movie.State(), MOVIE_FINISHED);
        EXPECT_EQ(movie.Frame(), 59);
    }
}

TEST_F(MovieSoundTest, SoundPausesResumesAndRewindsWithThePicture)
{
    AVMovie movie(Clip("sound_pause", spec), 1, nullptr);
    ASSERT_NE(movie.Sound(), nullptr);
    movie.Play(0);
    Play(movie, 0.5);
    const int at = movie.Frame();
    EXPECT_NEAR(double(at), 15.0, 1.0);

    movie.Pause();
    // The first 0.05 s after the pause is left out of the measurement, which allows for sound
    // already on its way to the output.
    EXPECT_LT(Rms(Tail(Play(movie, 0.3), 0.25), 0), 1e-4);
    EXPECT_EQ(movie.Frame(), at);
    movie.Resume();
    const std::vector<float> resumed = Play(movie, 0.3);
    EXPECT_GT(Rms(resumed, 0), 0.1);
    // 0.3 s of sound is 9 frames on from where the pause held the picture.
    EXPECT_NEAR(double(movie.Frame()), at + 9.0, 1.0);

    movie.Rewind();
    EXPECT_EQ(movie.State(), MOVIE_START);
    // The count of played sound starts again from zero along with the picture, and the output
    // stays silent until Play is called.
    EXPECT_EQ(movie.Sound()->PlayedFrames(), 0);
    EXPECT_LT(Rms(Tail(Play(movie, 0.1), 0.05), 0), 1e-4);
    movie.Play(0);
    Play(movie, 0.2);
    EXPECT_NEAR(double(movie.Frame()), 6.0, 1.0);
    EXPECT_GT(Rms(Tail(Play(movie, 0.1), 0.05), 0), 0.1);
}

TEST_F(MovieSoundTest, LoopsKeepPlayingAndClipsWithoutSoundUseTheEngineClock)
{
    AVMovie loop(Clip("sound_loop", spec), 1, nullptr);
    loop.Play(MOVIE_LOOP);
    int last = -1, wraps = 0;
    for (int step = 0; step < 35; ++step) {
        Play(loop, 0.1);
        ASSERT_EQ(loop.State(), MOVIE_PLAYING);
        ASSERT_EQ(Barcode(loop.Plane(0)), loop.Frame());
        // Each round moves the picture about 3 frames, so a lower number than last time can only
        // mean a wrap. On the engine clock 3.5 s of output would be 1.75 s of the clip, with no
        // wrap at all.
        if (loop.Frame() < last) ++wraps;
        last = loop.Frame();
    }
    EXPECT_EQ(wraps, 1);                  // 3.5 s of a 2 s clip
    EXPECT_NEAR(double(last), 44.0, 3.0); // less the gap at the wrap

    spec.tracks = 0;
    AVMovie silent(Clip("sound_none", spec), 1, nullptr);
    EXPECT_EQ(silent.Sound(), nullptr);
    silent.Play(0);
    Play(silent, 1.0); // half a second on the engine clock
    // With no sound to pace it, one rendered second moves this movie 15 frames, not 30.
    EXPECT_NEAR(double(silent.Frame()), 15.0, 1.0);

    // A clip with sound cut in half plays to the cut, sound and all, then finishes.
    spec.tracks = 1;
    const std::string whole = Clip("sound_cut", spec);
    std::ifstream in(whole, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(whole + ".cut", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() / 2));
    AVMovie cut(whole + ".cut", 1, nullptr);
    ASSERT_NE(cut.Sound(), nullptr);
    cut.Play(0);
    // At most 4 s of output, twice the length of the whole clip, so a movie that never finished
    // would fail the next check instead of hanging the test.
    for (int i = 0; i < 40 && cut.State() == MOVIE_PLAYING; ++i) Play(cut, 0.1);
    EXPECT_EQ(cut.State(), MOVIE_FINISHED);
    EXPECT_GT(cut.Frame(), 10);
    EXPECT_LT(cut.Frame(), 59);

    // A track beyond the file's is silence, the engine clock pacing.
    spec.tracks = 1;
    // The file has one track and the third is asked for: Sound() is null, as for a clip without
    // sound, and no other track is taken in its place.
    AVMovie beyond(Clip("sound_one", spec), 3, nullptr);
    EXPECT_EQ(beyond.Sound(), nullptr);
}

} // namespace
