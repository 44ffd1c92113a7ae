// One physics car step (probes, driver input, drive-train, support and the default tyre model's
// 60 sub-steps) against one physics frame of a body of the car's size and mass resting on the same
// two-triangle floor, ticked with gravity as the frame benchmarks do. And one second of an engine
// sound of seven looping samples mixed on OpenAL Soft's loopback output (its update every 512
// frames) against the same seven sounds played straight through the sound system.
#include "BenchPhysicsWorld.h"
#include "engine/data/FileSystem.h"
#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynLink.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/vehicle/PhysicsCar.h"
#include "engine/scene/Lump.h"
#include "engine/sound/EngineSound.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundChannel.h"
#include "engine/sound/SoundSystem.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The car's body: a box 1.8 wide, 1.2 high and 4.4 long of 1250 kg.
benchWorld::Body& CarBox(benchWorld::World& w, qvV3 p)
{
    qvFormDesc d;
    d.kind = QV_FORM_ALIGNED_CUBOID;
    d.box = qvBox{{-0.9f, -0.6f, -2.2f}, {0.9f, 0.6f, 2.2f}};
    benchWorld::Body& b = w.Add(d, 1250, p);
    b.o.inertia = {1250.0f / 12 * (1.44f + 19.36f), 1250.0f / 12 * (3.24f + 19.36f), 1250.0f / 12 * (3.24f + 1.44f)};
    return b;
}

void BM_PhysicsFrameOfTheBody(benchmark::State& state)
{
    benchWorld::World w;
    CarBox(w, {0, 0.6f, 0});
    for (int i = 0; i < 25; ++i) w.Tick();
    for (auto _ : state) {
        w.bodies.front().o.resting = 0; // keep it in the frame: a resting body is skipped
        w.Tick();
    }
}
BENCHMARK(BM_PhysicsFrameOfTheBody);

void BM_CarStep(benchmark::State& state)
{
    qv_DynObject_SetLumpLayout(qv_DynObject_SceneLumpLayout());
    qv_DynCtrl_Initialise();
    qv_DynLink_CreatePools();
    {
        benchWorld::World w;
        benchWorld::Body& b = CarBox(w, {0, 0.0f, 0});
        QV::Lump* lump = qv_Lump_New("car");
        auto* body = new qvDynSimpleObject;
        body->mass = 1250;
        body->inertia = b.o.inertia;
        body->inverseInertia = {1 / body->inertia.x, 1 / body->inertia.y, 1 / body->inertia.z};
        body->inverseMass = 1.0f / 1250;
        qv_DynObject_Attach(lump, body);
        body->activity = 1;
        body->faceCache = &w.cache;
        PhysicsCar* car = qv_Car_Create(lump);
        car->keepAwake = 0;
        car->throttle = 1; // driving: the sleep test never zeroes the step
        for (auto _ : state) {
            body->velocity.y -= 9.80665f * 0.04f;
            qv_Car_PrepareAndStep(car);
            // Hold the car in place so each step sees the same ground.
            body->velocity = {};
            body->angularVelocity = {};
            benchmark::DoNotOptimize(car->spin[0]);
        }
        qv_Car_Destroy(car);
        body->faceCache = nullptr;
        qv_DynObject_Detach(lump);
        delete body;
        qv_Lump_Destroy(lump);
    }
    qv_DynLink_DestroyPools();
    qv_DynCtrl_ShutDown();
}
BENCHMARK(BM_CarStep);

// A folder of seven one-second tones and an engine-sound file using them, mounted for data and
// sounds; removed with the object.
struct SoundFolder {
    SoundFolder()
    {
        char pattern[] = "/tmp/brannoc-bench-engine-XXXXXX";
        path = mkdtemp(pattern);
        std::filesystem::create_directories(path + "/Car/Samples");
        std::string xml = "<E>\n";
        const char* types[7] = {"NO_LOAD", "NO_LOAD", "LOAD", "LOAD", "WIND", "TRANSMISSION", "REVERSE"};
        for (int i = 0; i < 7; ++i) {
            names.push_back("Car\\Samples\\s" + std::to_string(i) + ".wav");
            std::vector<short> tone(44100);
            for (size_t k = 0; k < tone.size(); ++k) tone[k] = short(8000 * std::sin(6.2831853 * (200 + 50 * i) * double(k) / 44100));
            SF_INFO info{};
            info.samplerate = 44100;
            info.channels = 1;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            SNDFILE* f = sf_open((path + "/Car/Samples/s" + std::to_string(i) + ".wav").c_str(), SFM_WRITE, &info);
            sf_writef_short(f, tone.data(), sf_count_t(tone.size()));
            sf_close(f);
            xml += std::string("<SAMPLE type=\"") + types[i] + "\" filename=\"s" + std::to_string(i) + ".wav\" revs=\"" +
                   std::to_string(i < 4 ? 1000 + 5000 * (i % 2) : 0) + "\" base_speed=\"20\" min_speed=\"0\" min_volume=\"0\" max_speed=\"40\" max_volume=\"1\"/>\n";
        }
        std::ofstream(path + "/Car/Engine_Sound_Config.xml") << xml << "</E>\n";
        qv_FileSystem_MountFolder(path, "#DATA");
        qv_FileSystem_MountFolder(path, "#AUDIO");
    }
    ~SoundFolder()
    {
        qv_FileSystem_UnmountFolder(path);
        std::filesystem::remove_all(path);
    }
    std::string path;
    std::vector<std::string> names;
};

constexpr int kSecond = 44100, kBlock = 512;

void BM_EngineSoundSecond(benchmark::State& state)
{
    SoundFolder folder;
    qvSoundSystem system(true, 32, QV_SOUND_OUTPUT_LOOPBACK);
    qv_SoundSystem_Set(&system);
    {
        qvEngineSound engine;
        if (engine.Load("Car", "Engine_Sound_Config.xml", false) != 0) state.SkipWithError("engine sound did not load");
        engine.SetVolume(1);
        engine.Start(nullptr);
        std::vector<float> out(size_t(kBlock) * 2);
        float revs = 0, now = 0;
        for (auto _ : state) {
            for (int done = 0; done < kSecond; done += kBlock) {
                revs = revs > 1 ? 0 : revs + 0.01f;
                engine.SetRevsNormalised(revs);
                engine.SetLoad(0.5f);
                engine.SetTransmissionSpeedScaled(10);
                engine.SetWindSpeedScaled(10);
                now += float(kBlock) / kSecond;
                engine.UpdateWith(float(kBlock) / kSecond, now, false);
                system.UpdateFrame(float(kBlock) / kSecond);
                system.RenderLoopback(out.data(), kBlock);
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    qv_SoundSystem_Set(nullptr);
}
BENCHMARK(BM_EngineSoundSecond);

void BM_SevenChannelsSecond(benchmark::State& state)
{
    SoundFolder folder;
    qvSoundSystem system(true, 32, QV_SOUND_OUTPUT_LOOPBACK);
    qv_SoundSystem_Set(&system);
    std::vector<qvSound*> sounds;
    std::vector<qvSoundChannel*> channels;
    for (const std::string& name : folder.names) {
        qvSound* s = system.LoadLoopingSound(name.c_str());
        if (!s) {
            state.SkipWithError("sample did not load");
            break;
        }
        sounds.push_back(s);
        channels.push_back(s->Play());
    }
    std::vector<float> out(size_t(kBlock) * 2);
    float pitch = 1;
    for (auto _ : state) {
        for (int done = 0; done < kSecond; done += kBlock) {
            pitch = pitch > 2 ? 1 : pitch + 0.01f;
            for (qvSoundChannel* c : channels)
                if (c) {
                    c->SetVolume(0.5f);
                    c->SetSpeed(pitch);
                }
            system.UpdateFrame(float(kBlock) / kSecond);
            system.RenderLoopback(out.data(), kBlock);
        }
        benchmark::DoNotOptimize(out.data());
    }
    for (qvSoundChannel* c : channels)
        if (c) c->Stop();
    for (qvSound* s : sounds) system.ReleaseSound(s);
    qv_SoundSystem_Set(nullptr);
}
BENCHMARK(BM_SevenChannelsSecond);

} // namespace

BENCHMARK_MAIN();
