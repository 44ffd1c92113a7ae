// Fixtures of the sound tests: a temporary "#AUDIO" folder, audio files written with libsndfile
// (tones, ramps, stereo, OGG and MP3), and a sound system on OpenAL Soft's loopback output whose
// samples the tests read back.
#pragma once

#include "engine/data/FileSystem.h"
#include "engine/sound/SoundFile.h"
#include "engine/sound/SoundSystem.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace soundtest {

inline std::vector<int16_t> Tone(int frames, float hz, int rate = 44100, float amplitude = 16000.0f)
{
    std::vector<int16_t> s(frames);
    for (int i = 0; i < frames; ++i) s[i] = static_cast<int16_t>(amplitude * std::sin(6.2831853f * hz * i / rate));
    return s;
}

// A ramp of period frames from -amplitude up to +amplitude.
inline std::vector<int16_t> Ramp(int frames, float amplitude = 16000.0f)
{
    std::vector<int16_t> s(frames);
    for (int i = 0; i < frames; ++i) s[i] = static_cast<int16_t>(-amplitude + 2.0f * amplitude * i / frames);
    return s;
}

inline bool WriteSound(const std::string& path, const std::vector<int16_t>& samples, int channels, int rate, int format)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    const bool ok = sf_writef_short(f, samples.data(), frames) == frames;
    sf_close(f);
    return ok;
}

constexpr int WAV16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int OGG = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
constexpr int MP3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

// Scrambles a file the way tools/audioscramble writes ".mp3enc" files.
inline void ScrambleFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    qv_Sound_Scramble(bytes.data(), bytes.size(), 0);
    std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The strongest frequency of one channel of interleaved stereo, searched from lo to hi Hz in 1 Hz
// steps (a plain DFT at each step).
inline double PeakHz(const std::vector<float>& stereo, int channel, double lo, double hi, int rate = 44100)
{
    double best = 0.0, bestPower = -1.0;
    const size_t n = stereo.size() / 2;
    for (double hz = lo; hz <= hi; hz += 1.0) {
        const double w = 6.283185307179586 * hz / rate;
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < n; ++i) {
            re += stereo[i * 2 + size_t(channel)] * std::cos(w * double(i));
            im += stereo[i * 2 + size_t(channel)] * std::sin(w * double(i));
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = hz;
        }
    }
    return best;
}

class AudioFolder {
public:
    AudioFolder()
    {
        char pattern[] = "/tmp/brannoc-sound-XXXXXX";
        m_path = mkdtemp(pattern);
        qv_FileSystem_Reset();
        qv_FileSystem_MountFolder(m_path, "#AUDIO");
    }
    ~AudioFolder()
    {
        qv_FileSystem_UnmountFolder(m_path);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// A loopback system with a rendering helper.
class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        system = std::make_unique<qvSoundSystem>(true, 32, QV_SOUND_OUTPUT_LOOPBACK);
        ASSERT_TRUE(system->Initialised());
        qv_SoundSystem_Set(system.get());
    }
    void TearDown() override
    {
        qv_SoundSystem_Set(nullptr);
        system.reset();
    }
    // Renders frames of stereo; update runs every 512 frames as a game frame would.
    std::vector<float> Render(int frames, float frameSeconds = 1.0f / 60.0f)
    {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        for (int done = 0; done < frames;) {
            system->UpdateFrame(frameSeconds);
            const int n = std::min(512, frames - done);
            system->RenderLoopback(out.data() + static_cast<size_t>(done) * 2, n);
            done += n;
        }
        return out;
    }
    static double Rms(const std::vector<float>& s, int channel)
    {
        double sum = 0.0;
        size_t n = 0;
        for (size_t i = static_cast<size_t>(channel); i < s.size(); i += 2, ++n) sum += double(s[i]) * s[i];
        return n ? std::sqrt(sum / n) : 0.0;
    }

    AudioFolder folder;
    std::unique_ptr<qvSoundSystem> system;
};

} // namespace soundtest
