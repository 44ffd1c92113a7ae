// Sound benchmarks: mixing 64 moving 3-D channels through the sound system against the same
// sources driven with raw OpenAL calls, and decoding 10 s of OGG and of ".mp3enc" through the
// engine file layer against libsndfile opening the path itself.
#include "engine/data/FileSystem.h"
#include "engine/sound/SoundFile.h"
#include "engine/sound/SoundSystem.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Holds the clips for the decode and mix benchmarks in a temporary folder that is removed with the
// object. Every clip is cut from or encoded from one tone, so the formats are compared on the same
// signal.
struct Folder {
    Folder()
    {
        // mkdtemp writes the unique name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/brannoc-bench-sound-XXXXXX";
        path = mkdtemp(pattern);
        qv_FileSystem_Reset();
        // DecodeEngine resolves its file names under this same tag.
        qv_FileSystem_MountFolder(path, "#AUDIO");
        std::vector<int16_t> tone(44100 * 10);
        // A sine at 440 Hz: 0.0627 radians a sample * 44100 samples a second / 2 pi. The peak of
        // 12000 stays well inside the 16-bit range.
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(12000 * std::sin(0.0627 * i));
        Write(path + "/tone.ogg", tone, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
        // The first 44100 samples, one second, which the mixing benchmarks loop.
        Write(path + "/short.wav", std::vector<int16_t>(tone.begin(), tone.begin() + 44100), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        Write(path + "/plain.mp3", tone, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
        std::ifstream in(path + "/plain.mp3", std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Scrambling works in place on the finished MP3 bytes, so the hidden file has the length
        // of plain.mp3 and comes from the same encoded stream.
        qv_Sound_Scramble(bytes.data(), bytes.size(), 0);
        std::ofstream(path + "/hidden.mp3enc", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~Folder() { std::filesystem::remove_all(path); }
    static void Write(const std::string& file, const std::vector<int16_t>& s, int format)
    {
        SF_INFO info = {};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = format;
        SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
        // The count is in frames; with one channel a frame is one sample, so the vector's size
        // serves directly.
        sf_writef_short(f, s.data(), static_cast<sf_count_t>(s.size()));
        sf_close(f);
    }
    std::string path;
};

// The clips are written on the first call and shared by all the benchmarks after it; the static's
// destructor removes the folder at normal exit.
Folder& TheFolder()
{
    static Folder folder;
    return folder;
}

void BM_MixSoundSystem(benchmark::State& state)
{
    TheFolder();
    qvSoundSystem system(true, 64, QV_SOUND_OUTPUT_LOOPBACK);
    qvSound* sound = system.LoadLoopingSound3D("short");
    // Sized once and never grown, because each channel is given the address of its own element and
    // a reallocation would leave those pointers dangling.
    std::vector<qvV3> positions(64);
    for (int i = 0; i < 64; ++i) {
        qvSoundChannel* c = sound->Play();
        c->SetPositionPointer(&positions[i]);
    }
    std::vector<float> out(1024 * 2);
    float t = 0.0f;
    for (auto _ : state) {
        // 44100 / 1024 gives 43 whole blocks, so one iteration renders 44032 frames, just under a
        // second at 44100 Hz.
        for (int block = 0; block < 44100 / 1024; ++block) {
            t += 0.016f;
            // The channels circle the origin at radius 10, one radian apart: at t = 0.016 channel
            // 0 is near (0.16, 0, 10). Writing the elements is enough to move them, as the
            // channels were given pointers.
            for (int i = 0; i < 64; ++i) positions[i] = qvV3{std::sin(t + i) * 10.0f, 0.0f, std::cos(t + i) * 10.0f};
            system.UpdateFrame(0.016f);
            system.RenderLoopback(out.data(), 1024);
        }
    }
    // Stopped before their sound is released, and before the positions they point at go out of
    // scope.
    system.StopAllChannels();
    system.ReleaseSound(sound);
}
BENCHMARK(BM_MixSoundSystem)->Unit(benchmark::kMillisecond);

void BM_MixRawOpenAL(benchmark::State& state)
{
    TheFolder();
    // The same output and sources, driven by hand.
    qvSoundSystem system(true, 64, QV_SOUND_OUTPUT_LOOPBACK);
    // The system supplies the OpenAL context and the loaded buffer, so it must exist before the
    // first al call below. Its UpdateFrame is not called here, which leaves the per-frame channel
    // work out of this side.
    qvSound* sound = system.LoadLoopingSound3D("short");
    std::vector<ALuint> sources(64);
    alGenSources(64, sources.data());
    for (ALuint s : sources) {
        alSourcei(s, AL_BUFFER, static_cast<ALint>(sound->Buffer()));
        alSourcei(s, AL_LOOPING, AL_TRUE);
        alSourcePlay(s);
    }
    std::vector<float> out(1024 * 2);
    float t = 0.0f;
    for (auto _ : state) {
        for (int block = 0; block < 44100 / 1024; ++block) {
            t += 0.016f;
            // The same circle with z negated: OpenAL's axes are right-handed, with -z ahead of the
            // default listener.
            for (int i = 0; i < 64; ++i) alSource3f(sources[i], AL_POSITION, std::sin(t + i) * 10.0f, 0.0f, -std::cos(t + i) * 10.0f);
            system.RenderLoopback(out.data(), 1024);
        }
    }
    for (ALuint s : sources) alSourceStop(s);
    // The sources go before the sound, since OpenAL refuses to delete a buffer that is still
    // attached to a source.
    alDeleteSources(64, sources.data());
    system.ReleaseSound(sound);
}
BENCHMARK(BM_MixRawOpenAL)->Unit(benchmark::kMillisecond);

void DecodeEngine(benchmark::State& state, const char* name)
{
    // Called for its side effect: the folder must be mounted before the name can be resolved.
    TheFolder();
    std::string resolved;
    // Resolved once outside the loop, so the timing covers opening and decoding but not the path
    // lookup.
    qv_FileSystem_ResolvePath(name, "#AUDIO", resolved);
    std::vector<int16_t> block(4096);
    for (auto _ : state) {
        int result = 0;
        auto file = QV::SoundFile::Open(resolved, result);
        int64_t total = 0;
        while (int64_t got = file->Read(block.data(), 4096)) total += got;
        benchmark::DoNotOptimize(total);
        state.counters["frames"] = static_cast<double>(total);
    }
}

// Reference for DecodeEngine, with the same block size and the same frame counter, so differing
// lengths would show in the report.
void DecodeRaw(benchmark::State& state, const std::string& path)
{
    std::vector<int16_t> block(4096);
    for (auto _ : state) {
        // Zeroed for every open, because libsndfile wants the format field to be 0 when it reads a
        // file that describes itself.
        SF_INFO info = {};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        int64_t total = 0;
        while (sf_count_t got = sf_readf_short(f, block.data(), 4096)) total += got;
        sf_close(f);
        benchmark::DoNotOptimize(total);
        state.counters["frames"] = static_cast<double>(total);
    }
}

void BM_DecodeOggEngine(benchmark::State& state) { DecodeEngine(state, "tone.ogg"); }
void BM_DecodeOggRaw(benchmark::State& state) { DecodeRaw(state, TheFolder().path + "/tone.ogg"); }
void BM_DecodeMp3encEngine(benchmark::State& state) { DecodeEngine(state, "hidden.mp3enc"); }
// Reads the unscrambled twin of hidden.mp3enc, so the gap to the engine's figure includes the cost
// of undoing the scrambling.
void BM_DecodeMp3Raw(benchmark::State& state) { DecodeRaw(state, TheFolder().path + "/plain.mp3"); }
BENCHMARK(BM_DecodeOggEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOggRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMp3encEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMp3Raw)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
