// The engine sound attachment of a rig: its parameter text, the rig values it creates and feeds
// into the engine sound, on OpenAL Soft's loopback output.
#include "engine/dynamics/EngineSoundAttachment.h"

#include "DynTestLump.h"
#include "engine/dynamics/ClassFactory.h"
#include "engine/sound/SoundTestKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace soundtest;

// Plays a generated engine sound folder through a rig. SetUp writes the samples and their
// configuration, mounts them as #DATA and builds a rig on the first lump's body; the tests then
// attach the sound by its registered name and compare the channels with values worked out from the
// configuration.
class EngineSoundRig : public DynFixture {
protected:
    void SetUp() override
    {
        DynFixture::SetUp();
        system = std::make_unique<qvSoundSystem>(true, 32, QV_SOUND_OUTPUT_LOOPBACK);
        ASSERT_TRUE(system->Initialised());
        qv_SoundSystem_Set(system.get());
        std::filesystem::create_directories(audio.File("Van/Samples"));
        ASSERT_TRUE(WriteSound(audio.File("Van/Samples/off.wav"), Tone(4410, 200), 1, 44100, WAV16));
        ASSERT_TRUE(WriteSound(audio.File("Van/Samples/on.wav"), Tone(4410, 300), 1, 44100, WAV16));
        ASSERT_TRUE(WriteSound(audio.File("Van/Samples/whine.wav"), Tone(4410, 400), 1, 44100, WAV16));
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the folder is mounted. Each engine type gets one sample at 1000 revs
        // and one at 7000, which sets the range that normalised revs are spread over.
        std::ofstream(audio.File("Van/Engine_Sound_Config.xml"))
            << "<E>\n<SAMPLE type=\"NO_LOAD\" filename=\"off.wav\" revs=\"1000\"/>\n"
               "<SAMPLE type=\"NO_LOAD\" filename=\"off.wav\" revs=\"7000\"/>\n"
               "<SAMPLE type=\"LOAD\" filename=\"on.wav\" revs=\"1000\"/>\n"
               "<SAMPLE type=\"LOAD\" filename=\"on.wav\" revs=\"7000\"/>\n"
               "<SAMPLE type=\"TRANSMISSION\" filename=\"whine.wav\" base_speed=\"20\" min_speed=\"0\" min_volume=\"0\" "
               "max_speed=\"40\" max_volume=\"1\"/>\n</E>\n";
        ASSERT_EQ(qv_FileSystem_MountFolder(audio.Path(), "#DATA"), 0);
        registry.Register<qvDynEngineSoundAttachment>("DynamicsEngineSound");
        auto object = std::make_unique<qvDynSimpleObject>();
        ASSERT_EQ(qv_DynObject_Attach(lumps[0].AsLump(), object.get()), 0);
        // The move changes the body's owner but not its address, so the pointer attached to the
        // lump above stays valid.
        rig = std::make_unique<qvDynRig>(std::move(object), nullptr);
    }
    void TearDown() override
    {
        // The rig goes first, while the sound system its attachment plays on still exists. The
        // global pointer is then cleared before the system is deleted, so it never dangles.
        rig.reset();
        qv_SoundSystem_Set(nullptr);
        system.reset();
        DynFixture::TearDown();
    }
    qvDynEngineSoundAttachment* Attach(const char* text)
    {
        // EXPECT is used because ASSERT cannot return from a function with a result; callers check
        // the pointer for null themselves. The newest attachment is the last in the list, which
        // matters when a test attaches several to one rig.
        EXPECT_TRUE(rig->AttachByName(registry, "DynamicsEngineSound", text));
        return rig->Attachments().empty() ? nullptr : static_cast<qvDynEngineSoundAttachment*>(rig->Attachments().back());
    }
    AudioFolder audio;
    std::unique_ptr<qvSoundSystem> system;
    qvClassRegistry registry;
    std::unique_ptr<qvDynRig> rig;
};

TEST_F(EngineSoundRig, ParameterTextGivesFolderAndVolume)
{
    struct Case {
        const char* text;
        float volume;
        size_t loaded;
    };
    // Without a volume line the volume is 1; without a folder line no samples are loaded. The last
    // column counts the NO_LOAD samples, two in the configuration.
    const Case cases[] = {{"folder Van", 1.0f, 2}, {"folder Van\nvolume 0.5", 0.5f, 2}, {"volume 0.25", 0.25f, 0}};
    for (const Case& c : cases) {
        qvDynEngineSoundAttachment* a = Attach(c.text);
        ASSERT_NE(a, nullptr);
        EXPECT_FLOAT_EQ(a->Volume(), c.volume) << c.text;
        ASSERT_NE(a->EngineSound(), nullptr); // made and loaded even without a folder
        EXPECT_EQ(a->EngineSound()->Samples(QV_ENGINE_NO_LOAD).size(), c.loaded) << c.text;
        EXPECT_TRUE(a->EngineSound()->IsPositional());
    }
}

TEST_F(EngineSoundRig, FrameUpdatesFeedTheRigValuesIntoTheSound)
{
    qvDynEngineSoundAttachment* a = Attach("folder Van\nvolume 0.5");
    ASSERT_NE(a, nullptr);
    // Bind made the five values, each 0 until the wheels publish them.
    float* revs = rig->FindOrAddFloat("ENGINE_REVS", 9);
    // FindOrAddFloat returns the address of the rig's own value, so writing through these pointers
    // later is how the test plays the part of the wheels.
    float* load = rig->FindOrAddFloat("ENGINE_LOAD", 9);
    float* transmission = rig->FindOrAddFloat("TRANSMISSION_SPEED", 9);
    EXPECT_EQ(*revs, 0);
    EXPECT_EQ(*load, 0);
    EXPECT_EQ(*rig->FindOrAddInt("GEAR"), 0);
    EXPECT_EQ(*rig->FindOrAddFloat("WIND_SPEED", 9), 0);
    qvEngineSound* s = a->EngineSound();
    EXPECT_TRUE(s->Running());

    *revs = 0.5f; // normalised over 1000..7000
    *load = 0.75f;
    *transmission = 10; // metres a second
    *rig->FindOrAddInt("GEAR") = 3;
    // The values written above reach the sound through this call.
    a->FrameUpdate();
    // 1000 + 0.5 x (7000 - 1000) = 4000.
    EXPECT_FLOAT_EQ(s->TargetRevs(), 4000);
    EXPECT_FLOAT_EQ(s->TargetLoad(), 0.75f);
    // Metres a second become miles an hour: 10 x 2.2369399.
    EXPECT_FLOAT_EQ(s->TransmissionSpeed(), 22.369399f);
    EXPECT_EQ(s->Gear(), 3);
    // 4000 revs: half each of the two LOAD samples, weighted by the load and the volume 0.5.
    qvSoundChannel* on = s->Samples(QV_ENGINE_LOAD)[0].channel;
    ASSERT_NE(on, nullptr);
    // Revs of 4000 lie midway between the samples, so the share is 0.5: sqrt(0.5 x 0.75) is about
    // 0.612, and the volume halves it to about 0.306.
    EXPECT_NEAR(on->GetVolume(), std::sqrt(0.5f * 0.75f) * 0.5f, 1e-4);
    // The first LOAD sample is marked 1000 revs, so 4000 revs play it at four times its speed.
    EXPECT_NEAR(on->GetSpeed(), 4.0f, 1e-3);
    qvSoundChannel* whine = s->Samples(QV_ENGINE_TRANSMISSION)[0].channel;
    ASSERT_NE(whine, nullptr);
    // The volume rises linearly from 0 at speed 0 to 1 at speed 40: 22.37 / 40 is about 0.559,
    // halved to about 0.280.
    EXPECT_NEAR(whine->GetVolume(), 22.369399f / 40 * 0.5f, 1e-4);
    // Pitch is relative to the base speed of 20, giving about 1.118.
    EXPECT_NEAR(whine->GetSpeed(), 22.369399f / 20, 1e-3);
}

} // namespace
