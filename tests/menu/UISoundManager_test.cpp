// The menu sound manager: scripts' "sound" object against a recording sound system (names,
// variants, volumes, pans, loops, handles and their wrap, stale handles, references), the shared
// levels and push-to-talk, and one smoke test through OpenAL Soft's loopback device.
#include "LubeAnimCompiler.h"
#include "MenuHost.h"
#include "engine/sound/SoundTestKit.h"

#include "engine/maths/Random.h"
#include "engine/sound/SoundSystem.h"
#include "engine/sound/VoiceChat.h"
#include "menu/parts/LubeMIPAudio.h"
#include "menu/parts/LubeMIPTweener.h"
#include "menu/system/UISoundManager.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using QV::UISoundManager;

// A sound system that plays nothing and writes down what it is asked. Sounds and channels are
// numbered tokens; a log line names a channel by the path of its sound.
class RecordingSound final : public QV::IUISoundBackend {
public:
    struct Sound {
        std::string path;
        bool stream = false;
        int references = 0;
    };
    struct Channel {
        int sound = -1; // -1: free
        uint32_t generation = 0;
        bool paused = false;
        bool loop = false;
        float volume = 1.0f, pan = 0.0f;
    };
    std::vector<Sound> sounds;
    std::vector<Channel> channels = std::vector<Channel>(4);
    std::vector<std::string> log;

    static qvSound* SoundToken(size_t i) { return reinterpret_cast<qvSound*>(uintptr_t(i + 1)); }
    static size_t SoundIndex(qvSound* s) { return size_t(reinterpret_cast<uintptr_t>(s)) - 1; }
    static qvSoundChannel* ChannelToken(size_t i) { return reinterpret_cast<qvSoundChannel*>(uintptr_t(i + 1)); }
    static size_t ChannelIndex(qvSoundChannel* c) { return size_t(reinterpret_cast<uintptr_t>(c)) - 1; }
    Channel& At(qvSoundChannel* c) { return channels[ChannelIndex(c)]; }
    const std::string& PathOf(qvSoundChannel* c) { return sounds[size_t(At(c).sound)].path; }
    int References(const std::string& path) const
    {
        for (const Sound& s : sounds)
            if (s.path == path) return s.references;
        return 0;
    }
    // The sound ended by itself: the channel is free for the next play.
    void End(size_t channel) { channels[channel].sound = -1; }

    qvSound* Load(const char* path, bool stream) override
    {
        const std::string p = path;
        if (p.find("MISSING") != std::string::npos) return nullptr;
        log.push_back("load " + p + (stream ? " stream" : ""));
        for (size_t i = 0; i < sounds.size(); ++i)
            if (sounds[i].path == p) {
                ++sounds[i].references;
                return SoundToken(i);
            }
        sounds.push_back(Sound{p, stream, 1});
        return SoundToken(sounds.size() - 1);
    }
    void AddReference(qvSound* s) override
    {
        ++sounds[SoundIndex(s)].references;
        log.push_back("addref " + sounds[SoundIndex(s)].path);
    }
    void Release(qvSound* s) override
    {
        --sounds[SoundIndex(s)].references;
        log.push_back("release " + sounds[SoundIndex(s)].path);
    }
    bool IsStream(qvSound* s) override { return sounds[SoundIndex(s)].stream; }
    qvSoundChannel* PlayPaused(qvSound* s) override
    {
        for (size_t i = 0; i < channels.size(); ++i) {
            if (channels[i].sound != -1) continue;
            channels[i] = Channel{int(SoundIndex(s)), channels[i].generation + 1, true, false, 1.0f, 0.0f};
            log.push_back("play " + sounds[SoundIndex(s)].path);
            return ChannelToken(i);
        }
        return nullptr;
    }
    uint32_t Generation(qvSoundChannel* c) override { return At(c).generation; }
    void SetVolume(qvSoundChannel* c, float v) override
    {
        if (At(c).sound < 0) return; // an idle channel changes nothing
        At(c).volume = v;
        log.push_back("volume " + PathOf(c) + " " + Number(v));
    }
    void SetPan(qvSoundChannel* c, float p) override
    {
        if (At(c).sound < 0) return; // an idle channel changes nothing
        At(c).pan = p;
        log.push_back("pan " + PathOf(c) + " " + Number(p));
    }
    void SetLoop(qvSoundChannel* c, bool loop) override
    {
        if (At(c).sound < 0) return; // an idle channel changes nothing
        At(c).loop = loop;
        log.push_back("loop " + PathOf(c) + (At(c).paused ? " (paused)" : " (playing)"));
    }
    void Pause(qvSoundChannel* c) override
    {
        if (At(c).sound < 0) return; // an idle channel changes nothing
        At(c).paused = true;
        log.push_back("pause " + PathOf(c));
    }
    void Resume(qvSoundChannel* c) override
    {
        if (At(c).sound < 0) return; // an idle channel changes nothing
        At(c).paused = false;
        log.push_back("resume " + PathOf(c));
    }
    void Stop(qvSoundChannel* c) override
    {
        if (At(c).sound < 0) return; // an idle channel changes nothing
        log.push_back("stop " + PathOf(c));
        At(c).sound = -1;
    }
    bool AnyUnloopedPlaying() override
    {
        for (const Channel& c : channels)
            if (c.sound >= 0 && !c.loop && !c.paused) return true;
        return false;
    }

    static std::string Number(float v)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", double(v));
        return text;
    }
};

class MenuSound : public menuhost::MenuHost {
protected:
    void SetUp() override
    {
        manager = UISoundManager::Acquire(&recorder);
        MenuHost::SetUp();
        ASSERT_EQ(UISoundManager::Get(), manager); // the menu system shares it
        qv_EffectsVolume = 0.8f;
    }
    void TearDown() override
    {
        MenuHost::TearDown();
        UISoundManager::Release();
        EXPECT_EQ(UISoundManager::Get(), nullptr);
        qv_EffectsVolume = 1.0f;
        qv_MusicVolume = 0.5f;
    }
    RecordingSound recorder;
    UISoundManager* manager = nullptr;
};

// The script face, one case a row: what the chunk returns and what the sound system was asked.
TEST_F(MenuSound, ScriptsLoadAndPlayByIdAndName)
{
    struct Case {
        const char* script;
        const char* result;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"click = sound:load_sound('sounds\\\\click.wav') return click", "0", {"load SOUNDS\\CLICK.WAV"}},
        {"return sound:play('click.wav')", "0", {"play SOUNDS\\CLICK.WAV", "volume SOUNDS\\CLICK.WAV 0.8", "resume SOUNDS\\CLICK.WAV"}},
        {"return sound:play(click, 5)", "1", {"play SOUNDS\\CLICK.WAV", "volume SOUNDS\\CLICK.WAV 0.5", "resume SOUNDS\\CLICK.WAV"}},
        // A name's volume argument is not read.
        {"sound:stop_all() return sound:play('CLICK.WAV', 5)", "2", {"stop SOUNDS\\CLICK.WAV", "stop SOUNDS\\CLICK.WAV", "play SOUNDS\\CLICK.WAV", "volume SOUNDS\\CLICK.WAV 0.8", "resume SOUNDS\\CLICK.WAV"}},
        {"sound:stop_all() return sound:play_left(click)", "3", {"stop SOUNDS\\CLICK.WAV", "play SOUNDS\\CLICK.WAV", "volume SOUNDS\\CLICK.WAV 0.8", "pan SOUNDS\\CLICK.WAV -1", "resume SOUNDS\\CLICK.WAV"}},
        {"sound:stop_all() return sound:play_right(click, 10)", "4", {"stop SOUNDS\\CLICK.WAV", "play SOUNDS\\CLICK.WAV", "volume SOUNDS\\CLICK.WAV 1", "pan SOUNDS\\CLICK.WAV 1", "resume SOUNDS\\CLICK.WAV"}},
        {"sound:stop_all() return sound:play_back(click)", "5", {"stop SOUNDS\\CLICK.WAV", "play SOUNDS\\CLICK.WAV", "volume SOUNDS\\CLICK.WAV 0.8", "pan SOUNDS\\CLICK.WAV 0", "resume SOUNDS\\CLICK.WAV"}},
        // The centre leaves the sound's own pan; a loop is set while the channel is still paused.
        {"sound:stop_all() return sound:play_centre(click)", "6", {"stop SOUNDS\\CLICK.WAV", "play SOUNDS\\CLICK.WAV", "volume SOUNDS\\CLICK.WAV 0.8", "resume SOUNDS\\CLICK.WAV"}},
        {"sound:stop_all() return sound:loop(click, 2)", "7", {"stop SOUNDS\\CLICK.WAV", "play SOUNDS\\CLICK.WAV", "volume SOUNDS\\CLICK.WAV 0.2", "loop SOUNDS\\CLICK.WAV (paused)", "resume SOUNDS\\CLICK.WAV"}},
        {"sound:stop_all() return sound:play_panned('click.wav', 0.25, 9)", "8", {"stop SOUNDS\\CLICK.WAV", "play SOUNDS\\CLICK.WAV", "volume SOUNDS\\CLICK.WAV 0.8", "pan SOUNDS\\CLICK.WAV 0.25", "resume SOUNDS\\CLICK.WAV"}},
        {"local h = 8 sound:pause(h) local p = sound:is_playing(h) sound:resume(h) sound:stop(h) "
         "return tostring(p) .. ' ' .. tostring(sound:is_playing(h))",
         "true false",
         {"pause SOUNDS\\CLICK.WAV", "resume SOUNDS\\CLICK.WAV", "stop SOUNDS\\CLICK.WAV"}},
        // No argument, nil, an unknown name, an unknown id, a missing file.
        {"return tostring(sound:play())", "false", {}},
        {"return tostring(sound:play(nil))", "true", {}},
        {"return sound:play('nothing.wav')", "-1", {}},
        {"return sound:play(-1)", "-1", {}},
        {"return sound:load_sound('sounds\\\\missing.wav')", "-1", {}},
        {"return sound:load_stream('music\\\\theme.ogg', 'theme')", "1", {"load MUSIC\\THEME.OGG stream"}},
        {"sound:dbg_report() return tostring(sound:is_playing(12345))", "false", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        recorder.log.clear();
        EXPECT_EQ(Eval(c.script), c.result);
        EXPECT_EQ(recorder.log, c.log);
    }
    EXPECT_EQ(manager->FindSound("click.wav"), 0);
    EXPECT_EQ(manager->FindSound("Theme"), 1);
}

// Two paths under one name make a set of two variants, played at random with the engine's seeded
// numbers: the same seed gives the same choices.
TEST_F(MenuSound, VariantsPlayAtRandom)
{
    ASSERT_EQ(Eval("return sound:load_sound('a1.wav', 'step') .. sound:load_sound('a2.wav', 'step')"), "00");
    EXPECT_EQ(manager->VariantCount(0), 2u);
    auto choices = [&] {
        qv_Random_Seed(1234);
        std::string picked;
        for (int i = 0; i < 40; ++i) {
            recorder.log.clear();
            Eval("sound:stop_all() sound:play('step')");
            for (const std::string& line : recorder.log)
                if (line.rfind("play ", 0) == 0) picked += line[line.size() - 5]; // A1.WAV or A2.WAV
        }
        return picked;
    };
    const std::string first = choices();
    EXPECT_NE(first.find('1'), std::string::npos) << first;
    EXPECT_NE(first.find('2'), std::string::npos) << first;
    EXPECT_EQ(choices(), first);
}

// The 65537th play takes handle 0 again and stops what handle 0 still held.
TEST_F(MenuSound, HandlesWrapAt65536)
{
    const int32_t id = manager->LoadSound(nullptr, "click.wav", false);
    ASSERT_EQ(id, 0);
    EXPECT_EQ(manager->Play(id, 0, 0.0f), 0);
    for (int i = 1; i < UISoundManager::HANDLE_COUNT; ++i) {
        const int32_t h = manager->Play(id, 0, 0.0f); // the recorder has four channels: most plays fail
        if (h >= 0) manager->Stop(h);
    }
    EXPECT_TRUE(manager->IsPlaying(0));
    recorder.log.clear();
    EXPECT_EQ(manager->Play(id, 0, 0.0f), 0);
    ASSERT_FALSE(recorder.log.empty());
    EXPECT_EQ(recorder.log.front(), "stop CLICK.WAV");
    EXPECT_EQ(manager->Play(id, 0, 0.0f), 1);
}

// A handle whose sound ended by itself, or whose channel went to another sound, stays recorded
// but touches nothing.
TEST_F(MenuSound, StaleHandlesTouchNothing)
{
    const int32_t a = manager->LoadSound(nullptr, "a.wav", false);
    const int32_t b = manager->LoadSound(nullptr, "b.wav", false);
    const int32_t h = manager->Play(a, 0, 0.0f);
    ASSERT_GE(h, 0);
    recorder.End(0); // a ended; its channel is free
    recorder.log.clear();
    manager->Pause(h);
    manager->Resume(h);
    EXPECT_TRUE(manager->IsPlaying(h));
    // The sound system gives the channel to b, played by someone else.
    ASSERT_NE(recorder.PlayPaused(RecordingSound::SoundToken(size_t(b))), nullptr);
    recorder.log.clear();
    manager->Pause(h);
    manager->Resume(h);
    manager->Stop(h);
    EXPECT_TRUE(recorder.log.empty()) << recorder.log.front();
    EXPECT_EQ(recorder.channels[0].sound, b); // still playing
    EXPECT_FALSE(manager->IsPlaying(h));
    // The same through the walks over every handle.
    const int32_t g = manager->Play(a, 0, 0.0f);
    recorder.End(1);
    ASSERT_NE(recorder.PlayPaused(RecordingSound::SoundToken(size_t(b))), nullptr);
    recorder.log.clear();
    manager->PauseAll();
    manager->ResumeAll();
    manager->StopAll();
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_FALSE(manager->IsPlaying(g));
}

// Loading a path again takes one more reference on every variant; unloading gives back all.
TEST_F(MenuSound, UnloadGivesBackEveryReference)
{
    const int32_t id = manager->LoadSound(nullptr, "sounds\\move.wav", false);
    EXPECT_EQ(manager->LoadSound(nullptr, "sounds\\move.wav", false), id);
    EXPECT_EQ(manager->LoadSound("move.wav", "SOUNDS\\MOVE.WAV", false), id);
    EXPECT_EQ(recorder.References("SOUNDS\\MOVE.WAV"), 3);
    EXPECT_EQ(manager->LoadSound(nullptr, nullptr, false), 0);
    EXPECT_EQ(manager->LoadSound(nullptr, "missing.wav", false), -1);
    manager->UnloadSound(id);
    EXPECT_EQ(recorder.References("SOUNDS\\MOVE.WAV"), 0);
    EXPECT_EQ(manager->FindSound("move.wav"), -1);
    EXPECT_EQ(manager->Play(id, 0, 0.0f), -1);
    // A path of more than 259 characters is cut there.
    const std::string longPath = std::string(300, 'x');
    manager->LoadSound("long", longPath.c_str(), false);
    EXPECT_EQ(recorder.sounds.back().path, std::string(259, 'X'));
}

TEST_F(MenuSound, StreamsStopAndPauseApart)
{
    const int32_t music = manager->LoadSound("music", "theme.ogg", true);
    const int32_t click = manager->LoadSound(nullptr, "click.wav", false);
    const int32_t m = manager->Play(music, UISoundManager::PLAY_LOOP, 0.0f);
    const int32_t c = manager->Play(click, 0, 0.0f);
    recorder.log.clear();
    manager->PauseStreams();
    EXPECT_EQ(recorder.log, std::vector<std::string>{"pause THEME.OGG"});
    recorder.log.clear();
    manager->StopStreams();
    EXPECT_EQ(recorder.log, std::vector<std::string>{"stop THEME.OGG"});
    EXPECT_FALSE(manager->IsPlaying(m));
    EXPECT_TRUE(manager->IsPlaying(c));
    EXPECT_EQ(Eval("return tostring(sound:is_playing())"), "true"); // the click, not looped
}

// An animation's sound instructions: "audio_load" loads through the manager, "audio_play" plays
// the named set panned by the tweener's place across the screen (960 of 1280: half right).
TEST_F(MenuSound, AnimationsLoadAndPlayMenuSounds)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("brannoc-noisy-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(lubeanim::Compile("string sounds\\click.wav\nstring click\n"
                                  "section 0\n  op 65 0 @1 @2\n  op 66 0 @2\n  end\n",
                                  file, error))
        << error;
    std::ofstream(root / "noisy.BIN", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    ASSERT_EQ(qv_FileSystem_MountFolder(root.string(), "#LUBE_ANIMATION", 0), 0);
    recorder.log.clear();
    {
        QV::CLubeMIPLubeAnimationTweener tweener;
        tweener.screenPosition = qvV2{960.0f, 100.0f};
        ASSERT_TRUE(tweener.Load("noisy"));
    }
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"load SOUNDS\\CLICK.WAV", "play SOUNDS\\CLICK.WAV",
                                                      "volume SOUNDS\\CLICK.WAV 0.8", "pan SOUNDS\\CLICK.WAV 0.5",
                                                      "resume SOUNDS\\CLICK.WAV"}));
    EXPECT_EQ(manager->FindSound("click"), 0);
    qv_FileSystem_UnmountFolder(root.string());
    std::filesystem::remove_all(root);
}

class RecordingVoice final : public QV::IVoiceChat {
public:
    std::vector<std::pair<int, int>> pushToTalk;
    void SetOwner(void*, int) override {}
    void AddPlayer(QV::qvVoicePlayer*) override {}
    void RemovePlayer(QV::qvVoicePlayer*) override {}
    void ReceivePacket(const uint8_t*, size_t, int) override {}
    void Update(float) override {}
    int StartRecording() override { return 0; }
    void StopRecording() override {}
    bool IsRecording() override { return false; }
    bool IsTalking(const QV::qvVoicePlayer*) override { return false; }
    bool HasVoice(const QV::qvVoicePlayer*) override { return false; }
    void SetPushToTalkControl(int controller, int control) override { pushToTalk.emplace_back(controller, control); }
    void ClearPushToTalk() override {}
    void SetMuted(QV::qvVoicePlayer*, bool, int) override {}
    bool IsMuted(const QV::qvVoicePlayer*) override { return false; }
};

TEST(MenuSoundLevels, MusicVolumeClampsAndPushToTalkForwards)
{
    const struct {
        float in, out;
    } volumes[] = {{0.25f, 0.25f}, {-1.0f, 0.0f}, {3.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& v : volumes) {
        UISoundManager::SetMusicVolume(v.in);
        EXPECT_FLOAT_EQ(qv_MusicVolume, v.out) << v.in;
    }
    qv_MusicVolume = 0.5f;
    UISoundManager::EnablePushToTalk(); // no voice chat: nothing happens
    RecordingVoice voice;
    UISoundManager::SetVoiceChat(&voice);
    UISoundManager::EnablePushToTalk();
    UISoundManager::SetVoiceChat(nullptr);
    EXPECT_EQ(voice.pushToTalk, (std::vector<std::pair<int, int>>{{-1, 225}}));
}

std::filesystem::path ShippedSounds() { return std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Menus" / "Sounds"; }

std::vector<char> Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The shipped interface sounds are tonegen's: the WAV files byte for byte (the OGG encoder
// numbers its stream at random, so the stream is compared by what it decodes to).
TEST(MenuSoundAssets, TheShippedSoundsAreTonegensOwn)
{
    const std::filesystem::path out = std::filesystem::temp_directory_path() / ("tonegen" + std::to_string(getpid()));
    std::filesystem::create_directories(out);
    const std::string command = std::string(BRANNOC_BINARY_DIR) + "/tools/tonegen/tonegen " + out.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    size_t shipped = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(ShippedSounds())) ++shipped;
    EXPECT_EQ(shipped, 11u);
    for (const char* name : {"click.wav", "move.wav", "back.wav", "error.wav", "box_accept.wav", "box_keep.wav", "box_mulligan.wav",
                             "box_step.wav", "box_open.wav", "box_close.wav"}) {
        SCOPED_TRACE(name);
        const std::vector<char> made = Bytes(out / name), committed = Bytes(ShippedSounds() / name);
        EXPECT_FALSE(made.empty());
        EXPECT_TRUE(made == committed) << "made " << made.size() << " bytes, committed " << committed.size();
    }
    for (const std::filesystem::path& file : {out / "loop.ogg", ShippedSounds() / "loop.ogg"}) {
        SF_INFO info = {};
        SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << file;
        EXPECT_EQ(info.frames, 88200) << file; // two seconds
        EXPECT_EQ(info.samplerate, 44100);
        sf_close(f);
    }
    std::filesystem::remove_all(out);
}

// Through OpenAL Soft's loopback device: a click and a looped stream through the engine backend
// come back as samples that are not silent, and the looped stream still sounds after its file's
// length. The sounds are the shipped ones.
class MenuSoundLoopback : public soundtest::LoopbackTest {};

TEST_F(MenuSoundLoopback, ClickAndLoopedStreamSound)
{
    for (const char* name : {"click.wav", "loop.ogg"})
        std::filesystem::copy_file(ShippedSounds() / name, folder.File(name));
    UISoundManager* manager = UISoundManager::Acquire();
    const int32_t click = manager->LoadSound(nullptr, "click.wav", false);
    const int32_t loop = manager->LoadSound("loop", "loop.ogg", true);
    ASSERT_GE(click, 0);
    ASSERT_GE(loop, 0);
    const int32_t c = manager->Play(click, 0, 0.0f, 10.0f);
    ASSERT_GE(c, 0);
    EXPECT_GT(Rms(Render(2048), 0), 0.01);
    manager->Stop(c);
    const int32_t l = manager->PlayLooped(loop, true);
    ASSERT_GE(l, 0);
    Render(2 * 88200); // two lengths of the file
    const std::vector<float> later = Render(4096);
    EXPECT_GT(Rms(later, 0), 0.01);
    EXPECT_NEAR(soundtest::PeakHz(later, 0, 150.0, 400.0), 220.0, 12.0); // the chord's stronger tone
    manager->StopStreams();
    Render(1024);
    EXPECT_LT(Rms(Render(2048), 0), 1e-4);
    manager->UnloadSound(click);
    manager->UnloadSound(loop);
    UISoundManager::Release();
    EXPECT_EQ(system->CacheEntryCount(), 0);
}

// The audio part over the same loopback: its sound, by the name a script gives, plays to samples
// that are not silent and stops to silence; its volume is kept, not applied (the samples
// sound at the manager's level whatever it holds); a missing sound loads as false.
TEST_F(MenuSoundLoopback, TheAudioPartSoundsAndStops)
{
    std::filesystem::copy_file(ShippedSounds() / "click.wav", folder.File("click.wav"));
    UISoundManager::Acquire();
    {
        QV::CLubeMIPAudio part;
        EXPECT_FALSE(part.Load("Sounds\\missing.wav"));
        ASSERT_TRUE(part.Load("click.wav"));
        ASSERT_TRUE(part.Play(false, 0.0f));
        EXPECT_FLOAT_EQ(part.volume, 0.0f);
        EXPECT_GT(Rms(Render(2048), 0), 0.01);
        part.Stop();
        Render(1024);
        EXPECT_LT(Rms(Render(2048), 0), 1e-4);
    }
    UISoundManager::Release();
    EXPECT_EQ(system->CacheEntryCount(), 0);
}

} // namespace
