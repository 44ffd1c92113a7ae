// Menu motion and sound against plain references:
// - 100 tweeners playing "btn_pulse" (each a graphic and a text child, three tracks), a frame of
//   16 ms each, against the same transitions started directly on 100 pairs of parts and moved on
//   to their next key frame by a plain check; both count the object blocks a frame allocates.
// - 100,000 instructions of a compiled section (set_position_x, a timed set_scale_x, set_alpha)
//   stepped by the data player and handed to a graphic through its method numbers, against a
//   plain loop reading the same words and calling the same part operations.
// - 10,000 plays and stops of a loaded click through the menu sound manager against the same
//   through qvSoundSystem directly, both on OpenAL Soft's loopback device.
#include "LubeAnimCompiler.h"

#include "engine/data/FileSystem.h"
#include "engine/sound/SoundSystem.h"
#include "engine/system/Memory.h"
#include "engine/system/Thread.h"
#include "menu/motion/AnimationData.h"
#include "menu/motion/AnimationDataManager.h"
#include "menu/parts/LubeMIPDataPlayer.h"
#include "menu/parts/LubeMIPGraphic.h"
#include "menu/parts/LubeMIPText.h"
#include "menu/parts/LubeMIPTweener.h"
#include "menu/system/UISoundManager.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace QV;
namespace fs = std::filesystem;

constexpr int kTweeners = 100;

std::string AnimationFolder() { return std::string(BRANNOC_SOURCE_DIR) + "/data/Menus/Animations"; }

struct AnimationsMounted {
    AnimationsMounted()
    {
        qv_Thread_RecordMainThread();
        qv_FileSystem_MountFolder(AnimationFolder(), "#LUBE_ANIMATION", 0);
        LubeAnimationDataManager::Acquire();
    }
    ~AnimationsMounted()
    {
        LubeAnimationDataManager::Unacquire();
        qv_FileSystem_UnmountFolder(AnimationFolder());
    }
};

void BM_TweenerFrame(benchmark::State& state)
{
    AnimationsMounted mounted;
    std::vector<std::unique_ptr<CLubeMIPLubeAnimationTweener>> tweeners;
    for (int i = 0; i < kTweeners; ++i) {
        tweeners.push_back(std::make_unique<CLubeMIPLubeAnimationTweener>());
        if (!tweeners.back()->Load("btn_pulse")) {
            state.SkipWithError("btn_pulse did not load");
            return;
        }
        tweeners.back()->Play("default");
    }
    uint64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        const uint64_t before = qv_Mem_ThreadNewCount();
        for (auto& t : tweeners) {
            t->Update(16);
            if (t->StopPending()) {
                t->FlushEvents(nullptr);
                t->Play("default");
            }
        }
        allocations += qv_Mem_ThreadNewCount() - before;
        ++frames;
    }
    state.counters["allocations_per_frame"] = double(allocations) / double(frames ? frames : 1);
}
BENCHMARK(BM_TweenerFrame)->Unit(benchmark::kMicrosecond);

// The same pulse without the tweener: a graphic's scale and a text's alpha, started directly and
// moved on by a plain check of the values against the key frames.
void BM_TweenerFrameDirect(benchmark::State& state)
{
    struct Pair {
        CLubeMIPGraphic button;
        CLubeMIPText label;
        int phase = 0;
    };
    std::vector<std::unique_ptr<Pair>> pairs;
    const float scales[2] = {1.1f, 1.0f}, alphas[2] = {128.0f, 255.0f};
    auto start = [&](Pair& p) {
        p.button.SetValue(&p.button.scale.x, scales[p.phase], 250, LUBE_TRANSITION_LINEAR);
        p.button.SetValue(&p.button.scale.y, scales[p.phase], 250, LUBE_TRANSITION_LINEAR);
        p.label.SetValue(&p.label.colour[3], alphas[p.phase], 250, LUBE_TRANSITION_LINEAR);
        p.label.UpdateColour();
    };
    for (int i = 0; i < kTweeners; ++i) {
        pairs.push_back(std::make_unique<Pair>());
        start(*pairs.back());
    }
    uint64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        const uint64_t before = qv_Mem_ThreadNewCount();
        for (auto& p : pairs) {
            p->button.Update(16);
            p->label.Update(16);
            const bool reached = std::fabs(p->button.scale.x - scales[p->phase]) < 0.001f &&
                                 std::fabs(p->button.scale.y - scales[p->phase]) < 0.001f &&
                                 std::fabs(p->label.colour[3] - alphas[p->phase]) < 0.001f;
            if (reached) {
                p->phase ^= 1;
                start(*p);
            }
        }
        allocations += qv_Mem_ThreadNewCount() - before;
        ++frames;
    }
    state.counters["allocations_per_frame"] = double(allocations) / double(frames ? frames : 1);
}
BENCHMARK(BM_TweenerFrameDirect)->Unit(benchmark::kMicrosecond);

// A section of 1,000 instructions: set_position_x, a timed set_scale_x and set_alpha in turn.
std::unique_ptr<LubeAnimationData> Section()
{
    std::string source = "section 0\n";
    for (int i = 0; i < 1000; ++i) {
        const int k = i % 3;
        if (k == 0) source += "  op 17 1 " + std::to_string(i) + ".5\n";
        else if (k == 1) source += "  op 23 1 kind 1.25 0.5 1\n";
        else source += "  op 46 1 200.5\n";
    }
    source += "  end\n";
    std::vector<uint8_t> file;
    std::string error;
    auto data = std::make_unique<LubeAnimationData>();
    if (!lubeanim::Compile(source, file, error) || !AnimationDataLoader::Parse(*data, file.data(), file.size(), 0, "bench"))
        return nullptr;
    return data;
}

void BM_DataPlayerSteps(benchmark::State& state)
{
    auto data = Section();
    CLubeMIPDataPlayer player;
    player.Attach(data.get());
    CLubeMIPGraphic graphic;
    int64_t steps = 0;
    for (auto _ : state) {
        for (int round = 0; round < 100; ++round) {
            player.SetSection(0);
            player.Restart();
            while (player.Code() != 100) {
                graphic.CallMethodById(int(player.Code()), player.Stack());
                player.Step();
                ++steps;
            }
        }
        benchmark::DoNotOptimize(graphic.position.x);
    }
    state.counters["instructions"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
    player.Release();
}
BENCHMARK(BM_DataPlayerSteps)->Unit(benchmark::kMicrosecond);

// The same words read by a plain loop that calls the part operations the three methods end in.
void BM_DataPlayerStepsDirect(benchmark::State& state)
{
    auto data = Section();
    const std::vector<uint32_t>& words = data->Words();
    const uint32_t* first = data->FindSection(0);
    const uint32_t* end = words.data() + words.size();
    CLubeMIPGraphic graphic;
    auto number = [](const uint32_t* at) {
        float v;
        std::memcpy(&v, at + 1, 4);
        return v;
    };
    int64_t steps = 0;
    for (auto _ : state) {
        for (int round = 0; round < 100; ++round) {
            for (const uint32_t* at = first; at < end && (*at & 0xFF) != 100;) {
                const uint32_t code = *at & 0xFF;
                if (code == 17) {
                    graphic.SetValue(&graphic.position.x, number(at + 1), 0, LUBE_TRANSITION_NONE);
                    at += 3;
                } else if (code == 23) {
                    const float value = number(at + 1), seconds = number(at + 3), kind = number(at + 5);
                    graphic.SetValue(&graphic.scale.x, value, int32_t(seconds * 1000.0f), uint32_t(kind));
                    at += 7;
                } else {
                    graphic.SetValue(&graphic.colour[3], number(at + 1), 0, LUBE_TRANSITION_NONE);
                    graphic.UpdateColour();
                    at += 3;
                }
                ++steps;
            }
        }
        benchmark::DoNotOptimize(graphic.position.x);
    }
    state.counters["instructions"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DataPlayerStepsDirect)->Unit(benchmark::kMicrosecond);

// A loopback sound system with a short click under "#AUDIO".
struct LoopbackSound {
    LoopbackSound()
    {
        qv_Thread_RecordMainThread();
        char pattern[] = "/tmp/brannoc-bench-sound-XXXXXX";
        folder = mkdtemp(pattern);
        std::vector<int16_t> samples(2205);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(12000.0 * std::sin(6.2831853 * 880.0 * double(i) / 44100.0));
        SF_INFO info = {};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        if (SNDFILE* f = sf_open((folder + "/click.wav").c_str(), SFM_WRITE, &info)) {
            sf_writef_short(f, samples.data(), sf_count_t(samples.size()));
            sf_close(f);
        }
        qv_FileSystem_MountFolder(folder, "#AUDIO", 0);
        system = std::make_unique<qvSoundSystem>(true, 32, QV_SOUND_OUTPUT_LOOPBACK);
        qv_SoundSystem_Set(system.get());
    }
    ~LoopbackSound()
    {
        qv_SoundSystem_Set(nullptr);
        system.reset();
        qv_FileSystem_UnmountFolder(folder);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string folder;
    std::unique_ptr<qvSoundSystem> system;
};

void BM_MenuSoundPlays(benchmark::State& state)
{
    LoopbackSound sound;
    UISoundManager* manager = UISoundManager::Acquire();
    const int32_t id = manager->LoadSound(nullptr, "click.wav", false);
    if (id < 0) {
        state.SkipWithError("no loopback sound");
        UISoundManager::Release();
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            const int32_t handle = manager->Play(id, 0, 0.0f);
            manager->Stop(handle);
        }
    }
    manager->UnloadSound(id);
    UISoundManager::Release();
}
BENCHMARK(BM_MenuSoundPlays)->Unit(benchmark::kMillisecond);

// What the manager asks of the sound system for each play and stop, asked directly.
void BM_MenuSoundPlaysDirect(benchmark::State& state)
{
    LoopbackSound sound;
    qvSound* click = sound.system->LoadSound("CLICK.WAV");
    if (!click) {
        state.SkipWithError("no loopback sound");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            qvSoundChannel* channel = click->PlayPaused();
            channel->SetVolume(qv_EffectsVolume);
            channel->Resume();
            channel->Stop();
        }
    }
    sound.system->ReleaseSound(click);
}
BENCHMARK(BM_MenuSoundPlaysDirect)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
