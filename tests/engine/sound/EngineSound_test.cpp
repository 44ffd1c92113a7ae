// The engine sound on OpenAL Soft's loopback output: an engine-sound XML of seven sample types
// with tones written by libsndfile, and the gains and pitches its update gives the channels.
#include "engine/sound/EngineSound.h"

#include "SoundTestKit.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundChannel.h"
#include "engine/system/Console.h"

#include <AL/al.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace soundtest;

std::string gOut;
void Take(const char* text, void*) { gOut += text; }

// Seven samples, one a type, each a tone of its own pitch; a SAMPLE with revs, base speed and
// load threshold all 0 (dropped), and one whose type follows its file name.
const char* kConfig = R"(<?xml version="1.0"?>
<ENGINE>
  <CONFIG min_revs="1500" max_revs="0" rev_speed_up="20000" rev_speed_down="-10000" load_speed_up="10" load_speed_down="-5"/>
  <SAMPLE type="NO_LOAD" filename="idle.wav" revs="1000" volume="1"/>
  <SAMPLE type="NO_LOAD" filename="high_off.wav" revs="5000" volume="0.5"/>
  <SAMPLE type="LOAD" filename="low_on.wav" revs="2000"/>
  <SAMPLE filename="high_on.wav" type="LOAD" revs="6000"/>
  <SAMPLE type="WIND" filename="wind.wav" base_speed="50" min_speed="0" min_volume="0" max_speed="100" max_volume="1"/>
  <SAMPLE type="TRANSMISSION" filename="whine.wav" base_speed="40" min_speed="0" min_volume="0.2" max_speed="80" max_volume="1"/>
  <SAMPLE type="REVERSE" filename="reverse.wav" base_speed="10" min_speed="0" min_volume="1" max_speed="20" max_volume="1"/>
  <SAMPLE type="OVERRUN" filename="pop.wav" load_threshold="0.5" full_load_trigger="1" delay_time="0"/>
  <SAMPLE type="WASTEGATE" filename="blow.wav" load_threshold="0.1"/>
  <SAMPLE type="LOAD" filename="idle.wav"/>
</ENGINE>
)";

class EngineSoundTest : public LoopbackTest {
protected:
    void SetUp() override
    {
        LoopbackTest::SetUp();
        std::filesystem::create_directories(folder.File("Car/Samples"));
        const std::pair<const char*, float> tones[] = {{"idle", 200}, {"high_off", 300}, {"low_on", 400}, {"high_on", 500}, {"wind", 600}, {"whine", 700}, {"reverse", 800}, {"pop", 900}, {"blow", 1000}};
        for (const auto& [name, hz] : tones)
            ASSERT_TRUE(WriteSound(folder.File(std::string("Car/Samples/") + name + ".wav"), Tone(44100, hz), 1, 44100, WAV16));
        std::ofstream(folder.File("Car/Engine_Sound_Config.xml")) << kConfig;
        // The engine-sound files are data; the same folder serves the sounds.
        ASSERT_EQ(qv_FileSystem_MountFolder(folder.Path(), "#DATA"), 0);
        qv_Console_SetRedirect(Take, nullptr);
        gOut.clear();
    }
    void TearDown() override
    {
        qv_Console_SetRedirect(nullptr, nullptr);
        engine.reset();
        LoopbackTest::TearDown();
    }
    void Make()
    {
        engine = std::make_unique<qvEngineSound>();
        ASSERT_EQ(engine->Load("Car", "Engine_Sound_Config.xml", false), 0) << gOut;
        engine->SetVolume(1);
        engine->Start(nullptr);
    }
    qvSoundChannel* Channel(int type, int i = 0) { return engine->Samples(type)[size_t(i)].channel; }
    // Volume of a sample's channel, 0 when muted.
    float Gain(int type, int i = 0)
    {
        qvSoundChannel* c = Channel(type, i);
        if (!c) return -1;
        float gain = 0;
        alGetSourcef(c->GetSource(), AL_GAIN, &gain);
        return gain;
    }
    std::unique_ptr<qvEngineSound> engine;
};

TEST_F(EngineSoundTest, TheXmlFillsTheSevenListsAndTheRevsRange)
{
    Make();
    const size_t counts[7] = {2, 2, 1, 1, 1, 1, 1};
    for (int t = 0; t < 7; ++t) EXPECT_EQ(engine->Samples(t).size(), counts[t]) << t;
    // Lowest: the larger of the lists' lowest (1000, 2000), raised by the CONFIG's 1500? no: 2000
    // stands; highest the smaller of their highest (5000, 6000); a CONFIG max of 0 changes nothing.
    EXPECT_FLOAT_EQ(engine->GetMinRevs(), 2000);
    EXPECT_FLOAT_EQ(engine->GetMaxRevs(), 5000);
    EXPECT_FLOAT_EQ(engine->ConfigValue(3), -10000);
    EXPECT_FLOAT_EQ(engine->Samples(QV_ENGINE_NO_LOAD)[1].volume, 0.5f);
    // "type" after "filename" decides the list but the load stays a looping one.
    EXPECT_TRUE(engine->Samples(QV_ENGINE_LOAD)[1].sound->Mode() & QV_SOUND_MODE_LOOP_NORMAL);
    EXPECT_FALSE(engine->Samples(QV_ENGINE_OVERRUN)[0].sound->Mode() & QV_SOUND_MODE_LOOP_NORMAL);
    // SetRevs clamps to the range; the normalised form spans it.
    engine->SetRevs(9000);
    EXPECT_FLOAT_EQ(engine->TargetRevs(), 5000);
    engine->SetRevsNormalised(0.5f);
    EXPECT_FLOAT_EQ(engine->TargetRevs(), 3500);
    engine->SetLoad(1.5f);
    EXPECT_FLOAT_EQ(engine->TargetLoad(), 1);
    engine->SetLoad(0.25f);
    EXPECT_FLOAT_EQ(engine->TargetLoad(), 0.25f);
    engine->SetTransmissionSpeedScaled(10);
    EXPECT_FLOAT_EQ(engine->TransmissionSpeed(), 22.369399f);
    engine->SetWindSpeedScaled(-2);
    EXPECT_FLOAT_EQ(engine->WindSpeed(), -4.4738798f);
}

TEST_F(EngineSoundTest, RevsAndLoadCrossFadeTheLoopsByTheirCurves)
{
    Make();
    struct Case {
        float revs, load;
        float gains[4]; // idle, high_off, low_on, high_on
        float speeds[4];
    };
    const Case cases[] = {
        // Between idle (1000) and high_off (5000) at 3000: half each; LOAD between 2000 and 6000.
        {3000, 0, {std::sqrt(0.5f), std::sqrt(0.5f) * 0.5f, 0, 0}, {3, 0.6f, 0, 0}},
        {3000, 1, {0, 0, std::sqrt(0.75f), std::sqrt(0.25f)}, {0, 0, 1.5f, 0.5f}},
        // Exactly a sample's revs: it alone, full fraction; revs past high_off silence NO_LOAD.
        {5000, 0.5f, {0, std::sqrt(0.5f) * 0.5f, std::sqrt(0.25f * 0.5f), std::sqrt(0.75f * 0.5f)}, {0, 1, 2.5f, 5000.0f / 6000}},
    };
    for (const Case& c : cases) {
        engine->SetRevs(c.revs);
        engine->SetLoad(c.load);
        for (int i = 0; i < 30; ++i) engine->UpdateWith(0.1f, float(i) * 0.1f, false);
        EXPECT_FLOAT_EQ(engine->SmoothedRevs(), c.revs);
        const int types[4] = {0, 0, 1, 1}, index[4] = {0, 1, 0, 1};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(Gain(types[k], index[k]), c.gains[k], 1e-4) << c.revs << " " << k;
            if (c.gains[k] > 0) {
                EXPECT_NEAR(Channel(types[k], index[k])->GetSpeed(), c.speeds[k], 1e-3) << k;
            }
        }
    }
    // Heard on the loopback output: at no load and 2000 revs (SetRevs clamps 1000 to the range)
    // the idle tone (200 Hz at 1000 revs) sounds at 400 Hz with fraction 0.75, high_off with 0.25
    // (muted here, as are the speed loops and the overrun the fall of the load fired).
    engine->SetLoad(0);
    engine->SetRevs(1000);
    for (int i = 0; i < 30; ++i) engine->UpdateWith(0.1f, 3.0f + float(i) * 0.1f, false);
    Channel(QV_ENGINE_NO_LOAD, 1)->SetMute(true);
    Channel(QV_ENGINE_WIND)->SetMute(true);
    Channel(QV_ENGINE_TRANSMISSION)->SetMute(true);
    for (int t : {QV_ENGINE_OVERRUN, QV_ENGINE_WASTEGATE})
        if (Channel(t)) Channel(t)->Stop();
    EXPECT_NEAR(Gain(QV_ENGINE_NO_LOAD), std::sqrt(0.75f), 1e-4);
    const std::vector<float> out = Render(8192);
    EXPECT_NEAR(PeakHz(out, 0, 150, 900), 400.0, 3.0);
    // Its level against the same sound played straight through the sound system at volume 1.
    Channel(QV_ENGINE_NO_LOAD)->SetMute(true);
    qvSoundChannel* direct = engine->Samples(QV_ENGINE_NO_LOAD)[0].sound->Play();
    ASSERT_NE(direct, nullptr);
    direct->SetVolume(1);
    const std::vector<float> reference = Render(8192);
    EXPECT_NEAR(Rms(out, 0) / Rms(reference, 0), std::sqrt(0.75), 0.03);
    EXPECT_NEAR(PeakHz(reference, 0, 150, 900), 200.0, 3.0);
    direct->Stop();
}

TEST_F(EngineSoundTest, RevsFollowTheRatesAndLoadIsClampedAtZero)
{
    Make();
    engine->SetRevs(5000);
    engine->UpdateWith(0.05f, 0, false); // rise 20000 a second: 1000 -> 2000
    EXPECT_FLOAT_EQ(engine->SmoothedRevs(), 2000);
    engine->UpdateWith(0.05f, 0, false);
    EXPECT_FLOAT_EQ(engine->SmoothedRevs(), 3000);
    engine->SetRevs(2000);
    engine->UpdateWith(0.05f, 0, false); // fall -10000 a second
    EXPECT_FLOAT_EQ(engine->SmoothedRevs(), 2500);
    engine->SetLoad(-0.5f);
    engine->UpdateWith(0.1f, 0, false); // load 1 -> 0 at -5 a second
    EXPECT_FLOAT_EQ(engine->SmoothedLoad(), 0.5f);
    EXPECT_FLOAT_EQ(engine->TargetLoad(), 0);
    // Paused: stopped; the next unpaused update starts it again.
    engine->UpdateWith(0.1f, 0, true);
    EXPECT_FALSE(engine->Running());
    EXPECT_EQ(Channel(QV_ENGINE_NO_LOAD), nullptr);
    engine->UpdateWith(0.1f, 0, false);
    EXPECT_TRUE(engine->Running());
    EXPECT_NE(Channel(QV_ENGINE_NO_LOAD), nullptr);
}

TEST_F(EngineSoundTest, SpeedsDriveWindTransmissionAndReverse)
{
    Make();
    struct Case {
        float transmission, wind; // metres a second, scaled to miles an hour by the setters
        float whineGain, reverseGain, windGain;
    };
    const float mph = 2.2369399f;
    const Case cases[] = {
        {10, 20, 0.2f + 0.8f * 10 * mph / 80, 0, 20 * mph / 100},
        {-4, 0, 0, 1, 0},
        {50, 50, 0.2f + 0.8f * 50 * mph / 80, 0, 50 * mph / 100}, // past max speed: not clamped
    };
    for (const Case& c : cases) {
        engine->SetTransmissionSpeedScaled(c.transmission);
        engine->SetWindSpeedScaled(c.wind);
        engine->UpdateWith(0.02f, 0, false);
        EXPECT_NEAR(Gain(QV_ENGINE_TRANSMISSION), c.whineGain, 1e-4);
        EXPECT_NEAR(Gain(QV_ENGINE_REVERSE), c.reverseGain, 1e-4);
        EXPECT_NEAR(Gain(QV_ENGINE_WIND), c.windGain, 1e-4);
        if (c.transmission >= 0) {
            EXPECT_NEAR(Channel(QV_ENGINE_TRANSMISSION)->GetSpeed(), c.transmission * mph / 40, 1e-3);
        } else {
            EXPECT_NEAR(Channel(QV_ENGINE_REVERSE)->GetSpeed(), -c.transmission * mph / 10, 1e-3);
        }
        EXPECT_NEAR(Channel(QV_ENGINE_WIND)->GetSpeed(), c.wind * mph / 50, 1e-3);
    }
}

TEST_F(EngineSoundTest, OneShotsFireOnGearChangesAndOverrun)
{
    Make();
    const auto oneShot = [&](int type) { return engine->Samples(type)[0].channel; };
    engine->SetLoad(1);
    engine->SetGear(2);
    engine->UpdateWith(0.02f, 0, false); // 0 -> 2 at full load: wastegate
    qvSoundChannel* blow = oneShot(QV_ENGINE_WASTEGATE);
    ASSERT_NE(blow, nullptr);
    engine->SetGear(3);
    engine->UpdateWith(0.02f, 0.02f, false); // still playing: not restarted
    EXPECT_EQ(oneShot(QV_ENGINE_WASTEGATE), blow);
    blow->Stop();
    system->UpdateFrame(0.02f); // the end call-back clears the channel
    EXPECT_EQ(oneShot(QV_ENGINE_WASTEGATE), nullptr);
    engine->SetLoad(0.9f);
    engine->SetGear(4);
    engine->UpdateWith(0.02f, 0.04f, false);
    EXPECT_EQ(oneShot(QV_ENGINE_WASTEGATE), nullptr); // below full load: nothing

    // Overrun: 1.5 s at full load arms it, a fall below 0.5 fires it.
    engine->SetLoad(1);
    for (int i = 0; i <= 15; ++i) engine->UpdateWith(0.1f, 1.0f + 0.1f * float(i), false);
    EXPECT_EQ(engine->Samples(QV_ENGINE_OVERRUN)[0].armed, 1);
    engine->SetLoad(0.7f);
    engine->UpdateWith(0.1f, 2.6f, false);
    EXPECT_EQ(oneShot(QV_ENGINE_OVERRUN), nullptr);
    engine->SetLoad(0.3f);
    engine->UpdateWith(0.1f, 2.7f, false);
    EXPECT_NE(oneShot(QV_ENGINE_OVERRUN), nullptr);
    EXPECT_EQ(engine->Samples(QV_ENGINE_OVERRUN)[0].armed, 0);
}

TEST_F(EngineSoundTest, BadXmlIsReportedWithFileAndLine)
{
    std::ofstream(folder.File("Car/Broken.xml")) << "<ENGINE>\n<SAMPLE type=\"LOAD\" filename=\"low_on.wav\" revs=\"2000\"/>\n<SAMPLE revs=>\n";
    engine = std::make_unique<qvEngineSound>();
    EXPECT_NE(engine->Load("Car", "Broken.xml", false), 0);
    EXPECT_NE(gOut.find("Broken.xml line 3"), std::string::npos) << gOut;
    EXPECT_EQ(engine->Samples(QV_ENGINE_LOAD).size(), 1u); // read before the fault, kept
    EXPECT_NE(engine->Load("Car", "Missing.xml", false), 0);
}

} // namespace
