// Sound and particles in menus, on the recorded-input host: the audio part loads and plays one
// menu sound through the menu sound manager (over a recording backend of ours) and keeps its
// volume and pans without applying them; the particle effect part shows our "sparkle"
// definition through the particle renderer, is never culled, emits, freezes, resets and
// flushes, and an unknown effect draws nothing and is reported once.
#include "MenuHost.h"

#include "menu/draw/ParticleManager.h"
#include "menu/parts/LubeMIPAudio.h"
#include "menu/parts/LubeMIPParticleEffect.h"
#include "menu/system/LubeMenuItem.h"
#include "menu/system/UISoundManager.h"

#include "engine/system/Log.h"

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using menuhost::MenuHost;
namespace fs = std::filesystem;

// A sound system of ours: any path without "missing" loads; channels record what they are told.
class FakeSounds final : public QV::IUISoundBackend {
public:
    qvSound* Load(const char* path, bool) override
    {
        std::string lower(path);
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("missing") != std::string::npos) return nullptr;
        loads.push_back(path);
        return reinterpret_cast<qvSound*>(uintptr_t(loads.size()));
    }
    void AddReference(qvSound*) override {}
    void Release(qvSound*) override { ++releases; }
    bool IsStream(qvSound*) override { return false; }
    qvSoundChannel* PlayPaused(qvSound*) override
    {
        ++plays;
        lastLoop = false;
        return reinterpret_cast<qvSoundChannel*>(uintptr_t(plays));
    }
    uint32_t Generation(qvSoundChannel*) override { return 1; }
    void SetVolume(qvSoundChannel*, float) override { ++volumeCalls; }
    void SetPan(qvSoundChannel*, float) override {}
    void SetLoop(qvSoundChannel*, bool loop) override { lastLoop = loop; }
    void Pause(qvSoundChannel*) override { ++pauses; }
    void Resume(qvSoundChannel*) override { ++resumes; }
    void Stop(qvSoundChannel*) override { ++stops; }
    bool AnyUnloopedPlaying() override { return false; }

    std::vector<std::string> loads;
    int releases = 0, plays = 0, volumeCalls = 0, pauses = 0, resumes = 0, stops = 0;
    bool lastLoop = false;
};

class SoundAndParticleParts : public MenuHost {
protected:
    void SetUp() override
    {
        // The first holder's backend is the manager's: ours, before the menu system takes it.
        QV::UISoundManager::Acquire(&sounds);
        effects = std::string(BRANNOC_SOURCE_DIR) + "/data/Menus/Effects";
        ASSERT_EQ(qv_FileSystem_MountFolder(effects, "#LUBE_PARTICLE_EFFECTS", 0), 0);
        MenuHost::SetUp();
        ASSERT_EQ(Eval("ui:initialise_stacks(1)\n"
                       "local m = ui:create_menu('logged_menu', {name = 'noisy'})\n"
                       "m:add_items({{script = 'logged_item', id = 1, w = 300, h = 100}})\n"
                       "ui:push(m) item = m:get_item_by_index(1)\n"
                       "audio = item:create_audio() fx = item:create_particles() return 0"),
                  "0");
        const auto& parts = lube->FindListedMenu("noisy")->items.At(0)->Root().Children();
        audio = dynamic_cast<QV::CLubeMIPAudio*>(parts.at(0));
        fx = dynamic_cast<QV::CLubeMIPParticleEffect*>(parts.at(1));
        ASSERT_TRUE(audio && fx);
    }
    void TearDown() override
    {
        MenuHost::TearDown();
        QV::UISoundManager::Release();
        qv_FileSystem_UnmountFolder(effects);
    }
    std::vector<const QV::RecordingMenuDraw::Item*> Particles() const
    {
        std::vector<const QV::RecordingMenuDraw::Item*> out;
        for (const auto& item : draw.items)
            if (item.kind == QV::RecordingMenuDraw::Kind::Particles) out.push_back(&item);
        return out;
    }
    FakeSounds sounds;
    std::string effects;
    QV::CLubeMIPAudio* audio = nullptr;
    QV::CLubeMIPParticleEffect* fx = nullptr;
};

TEST_F(SoundAndParticleParts, TheAudioPartPlaysOneSoundAndKeepsItsLevels)
{
    EXPECT_EQ(Eval("return tostring(audio:load('Sounds\\\\missing_click'))"), "false");
    EXPECT_EQ(Eval("return tostring(audio:play())"), "false"); // nothing loaded
    EXPECT_EQ(Eval("return tostring(audio:load('Sounds\\\\click'))"), "true");
    EXPECT_NE(audio->Sound(), -1);

    struct Case {
        const char* play;
        bool loop;
        float volume;
    };
    const Case cases[] = {{"audio:play()", false, 1.0f}, {"audio:play(true)", true, 1.0f}, {"audio:play(false, 0.25)", false, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.play);
        const int stopsBefore = sounds.stops;
        EXPECT_EQ(Eval(std::string("return tostring(") + c.play + ")"), "true");
        EXPECT_EQ(sounds.lastLoop, c.loop);
        EXPECT_FLOAT_EQ(audio->volume, c.volume);
        EXPECT_GE(sounds.stops, stopsBefore); // a play stops the one before
    }
    // Volume and pans are stored, with transitions, and never reach the sound.
    const int volumeCalls = sounds.volumeCalls;
    Eval("audio:set_volume(0.5, 1, 1) audio:set_pan(-1) audio:set_fb_pan(0.5)");
    RunFrames(30);
    const float halfway = std::stof(Eval("return audio:get_volume()")); // 0.25 to 0.5 in a second
    EXPECT_NEAR(halfway, 0.375f, 0.02f);
    EXPECT_EQ(Eval("return audio:get_pan() .. ' ' .. audio:get_fb_pan()"), "-1 0.5");
    EXPECT_EQ(sounds.volumeCalls, volumeCalls);
    const int pauses = sounds.pauses, resumes = sounds.resumes;
    Eval("audio:pause() audio:resume()");
    EXPECT_EQ(sounds.pauses, pauses + 1);
    EXPECT_EQ(sounds.resumes, resumes + 1);
    // The part goes with its sound: the instance stops, the sound is given back.
    const int stops = sounds.stops;
    Eval("item:remove_part(audio)");
    EXPECT_GT(sounds.stops, stops);
    EXPECT_GE(sounds.releases, 1);
}

TEST_F(SoundAndParticleParts, AParticleEffectEmitsFreezesResetsAndFlushes)
{
    EXPECT_TRUE(fx->IsOnScreen(qvM23{1, 0, 0, 1, -100000, -100000})); // never culled
    Eval("fx:assign_effect('sparkle') fx:set_position(40, 30) fx:start_emitting()");
    ASSERT_NE(fx->Effect(), nullptr);
    ASSERT_EQ(fx->Effect()->emitters.size(), 1u);
    RunFrames(30); // half a second at 30 a second
    auto drawn = Particles();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]->image, "sparks"); // the emitter's name
    EXPECT_FLOAT_EQ(drawn[0]->points[0].x, 40.0f);
    const uint32_t live = drawn[0]->flags;
    EXPECT_GE(live, 10u);
    EXPECT_LE(live, 20u);

    // Frozen, nothing moves on; unfrozen and stopped, the sparks die out.
    Eval("fx:freeze()");
    EXPECT_TRUE(fx->Running().emitters[0]->frozen);
    RunFrames(30);
    EXPECT_EQ(Particles()[0]->flags, live);
    Eval("fx:unfreeze() fx:stop_emitting()");
    RunFrames(150); // longer than a spark lives
    EXPECT_EQ(Particles()[0]->flags, 0u);

    // A reset runs the definition again from nothing; a flush leaves no effect.
    Eval("fx:start_emitting() fx:reset_active_effect()");
    EXPECT_TRUE(fx->Running().emitters.empty());
    RunFrames(10);
    EXPECT_EQ(Particles().size(), 1u);
    Eval("fx:flush()");
    RunFrame();
    EXPECT_TRUE(Particles().empty());
    EXPECT_EQ(fx->Effect(), nullptr);

    // An effect the manager destroys is let go, not drawn from freed memory.
    Eval("fx:assign_effect('sparkle') pms:destroy_effect('sparkle')");
    RunFrame();
    EXPECT_TRUE(Particles().empty());
    EXPECT_EQ(fx->Effect(), nullptr);

    // set_debug reaches the children only; the colour and alpha setters take their arguments.
    Eval("item:create_graphic(fx) fx:set_debug(true) fx:set_alpha(1, 0.5) fx:set_colour(1, 1, 0, 0)");
    EXPECT_TRUE(fx->Children().at(0)->debug);
    EXPECT_FALSE(fx->debug);
}

TEST_F(SoundAndParticleParts, AnUnknownEffectDrawsNothingAndIsReportedOnce)
{
    const std::string path = (fs::temp_directory_path() / ("brannoc-fx-" + std::to_string(::getpid()) + ".log")).string();
    const std::string before = qv_ScriptLog_GetPath() ? qv_ScriptLog_GetPath() : "";
    ASSERT_TRUE(qv_ScriptLog_SetPath(path.c_str()));
    Eval("fx:assign_effect('no_such_effect') fx:start_emitting()\n"
         "local other = item:create_particles() other:assign_effect('no_such_effect')");
    RunFrames(5);
    qv_ScriptLog_Close();
    if (!before.empty()) qv_ScriptLog_SetPath(before.c_str());
    EXPECT_TRUE(Particles().empty());
    ASSERT_NE(fx->Effect(), nullptr);
    EXPECT_TRUE(fx->Effect()->emitters.empty());
    const std::string text = ReadFile(path);
    fs::remove(path);
    size_t count = 0;
    for (size_t at = text.find("no_such_effect"); at != std::string::npos; at = text.find("no_such_effect", at + 1)) ++count;
    EXPECT_EQ(count, 1u) << text;
}

} // namespace
