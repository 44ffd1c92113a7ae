// The wheel modules: the skid measure, skid noise on the loopback output, tyre smoke emitters and
// skid marks, each fed by a wheels attachment's car.
#include "WheelsTestRig.h"
#include "engine/dynamics/vehicle/WheelModules.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/scene/ParticleEmitter.h"
#include "engine/scene/SkidMarks.h"
#include "engine/sound/SoundChannel.h"
#include "engine/sound/SoundSystem.h"
#include "engine/sound/SoundTestKit.h"

#include <cmath>

namespace {

using namespace soundtest;

// For a 1250 kg car: 5 x 1250 x 15 x 0.25, the slip work at which a wheel starts to skid.
constexpr float kOnset = 23437.5f;

class WheelModules : public WheelsRigFixture {
protected:
    void SetUp() override
    {
        WheelsRigFixture::SetUp();
        wheels = AttachClass<qvDynWheelsAttachment>("DynamicsWheels", "");
        ASSERT_NE(wheels, nullptr);
        car = wheels->Car();
        ASSERT_NE(car, nullptr);
        for (int k = 0; k < 4; ++k) car->loadFraction[k] = 0.25f;
    }
    // Wheel k skids with slip work (1 + excess) x the onset under a load share of share.
    void Skid(int k, float excess, float share)
    {
        car->lateralTyreImpulse[k] = 1000;
        car->lateralSpeed[k] = (1 + excess) * kOnset / 1000;
        car->load[k] = share * 9.80665f * 1250 * 0.25f;
    }
    void StopSkids()
    {
        for (int k = 0; k < 4; ++k) car->lateralTyreImpulse[k] = car->lateralSpeed[k] = car->longForce[k] = 0;
    }
    qvDynWheelsAttachment* wheels = nullptr;
    PhysicsCar* car = nullptr;
};

TEST_F(WheelModules, TheSkidMeasureWeighsSlipWorkByTheWheelsLoadShare)
{
    struct Case {
        const char* what;
        float lateralImpulse, lateralSpeed, longForce, slipVelocity, share;
        float noise, smoke; // the skid amounts at the two thresholds
    } cases[] = {
        {"standing still", 0, 0, 0, 0, 1, 0, 0},
        {"lateral work twice the onset", 1000, 2 * kOnset / 1000, 0, 0, 0.5f, 0.5f, 0.5f},
        {"longitudinal work counts half", 0, 0, 4000, kOnset / 1000, 0.5f, 0.5f, 0.5f},
        {"signs do not matter", -1000, 3 * kOnset / 1000, 0, 0, 1, 2, 2},
        {"below the onset", 1000, 0.9f * kOnset / 1000, 0, 0, 1, 0, 0},
        {"a light wheel skids only by the smoke's threshold", 1000, 2 * kOnset / 1000, 0, 0, 0.15f, 0, 0.15f},
        {"a wheel in the air", 1000, 2 * kOnset / 1000, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        car->lateralTyreImpulse[1] = c.lateralImpulse;
        car->lateralSpeed[1] = c.lateralSpeed;
        car->longForce[1] = c.longForce;
        car->slipVelocity[1] = c.slipVelocity;
        car->load[1] = c.share * 9.80665f * 1250 * 0.25f;
        EXPECT_NEAR(qv_Wheels_SkidAmount(car, 1, QV_SKID_NOISE_THRESHOLD), c.noise, 1e-4f) << c.what;
        EXPECT_NEAR(qv_Wheels_SkidAmount(car, 1, QV_TYRE_SMOKE_THRESHOLD), c.smoke, 1e-4f) << c.what;
    }
    car->loadFraction[1] = 0; // no static share: never a division by it
    EXPECT_EQ(qv_Wheels_SkidAmount(car, 1, 0), 0.0f);
}

class SkidNoise : public WheelModules {
protected:
    void SetUp() override
    {
        WheelModules::SetUp();
        system = std::make_unique<qvSoundSystem>(true, 16, QV_SOUND_OUTPUT_LOOPBACK);
        ASSERT_TRUE(system->Initialised());
        qv_SoundSystem_Set(system.get());
        ASSERT_TRUE(WriteSound(audio.File("screech.wav"), Tone(44100, 700), 1, 44100, WAV16));
    }
    void TearDown() override
    {
        DropRig(); // the modules go before the sound system
        qv_SoundSystem_Set(nullptr);
        system.reset();
        WheelModules::TearDown();
    }
    qvDynSkidNoise* Add(const char* text)
    {
        EXPECT_TRUE(wheels->AddModuleByName(registry, "SkidNoise", text));
        return dynamic_cast<qvDynSkidNoise*>(wheels->Modules().back());
    }
    AudioFolder audio;
    std::unique_ptr<qvSoundSystem> system;
};

TEST_F(SkidNoise, ASkidStartsOneChannelThatFadesWhenTheSkidEnds)
{
    qvDynSkidNoise* noise = Add("sounds screech, nothing\tscreech");
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(noise->Sounds().size(), 2u); // the unknown name is skipped
    wheels->FrameUpdate();                 // standing still: nothing plays
    EXPECT_EQ(noise->Channel(0), nullptr);
    Skid(0, 1, 0.5f); // amount 0.5
    Skid(2, 1, 0.5f);
    wheels->FrameUpdate();
    qvSoundChannel* c = noise->Channel(0);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->GetVolume(), 0.1f * 1.0f + 0.25f, 1e-5f);
    EXPECT_GE(c->GetFrequency(), 0.8f * 44100 - 1);
    EXPECT_LE(c->GetFrequency(), 44100.0f);
    wheels->FrameUpdate(); // still playing in the current slot: no second channel
    EXPECT_EQ(noise->Channel(0), c);
    EXPECT_EQ(noise->Channel(1), nullptr);
    StopSkids();
    const float fades[] = {0.25f, 0.15f, 0.05f, 0, 0};
    for (float v : fades) {
        wheels->FrameUpdate();
        EXPECT_NEAR(c->GetVolume(), v, 1e-5f);
    }
    // Past half its length the next skid starts on the other slot.
    c->SetPositionFraction(0.6f);
    Skid(1, 20, 1); // amount 20: the volume is capped
    wheels->FrameUpdate();
    EXPECT_EQ(noise->Current(), 1);
    ASSERT_NE(noise->Channel(1), nullptr);
    EXPECT_FLOAT_EQ(noise->Channel(1)->GetVolume(), 0.5f);
    // A channel that ends clears its slot.
    c->Stop();
    EXPECT_EQ(noise->Channel(0), nullptr);
}

TEST_F(SkidNoise, WithoutSoundsNothingPlaysAndADestroyedModuleLeavesNoChannel)
{
    qvDynSkidNoise* quiet = Add("");
    Skid(0, 3, 1);
    for (int i = 0; i < 5; ++i) wheels->FrameUpdate();
    EXPECT_EQ(quiet->Channel(0), nullptr);
    EXPECT_EQ(quiet->Channel(1), nullptr);
    qvDynSkidNoise* noise = Add("sounds screech");
    wheels->FrameUpdate();
    ASSERT_NE(noise->Channel(0), nullptr);
    // The module goes while its channel plays: the channel stops and its end finds no slot.
    DropRig();
    std::vector<float> out(1024 * 2);
    system->UpdateFrame(1.0f / 60);
    system->RenderLoopback(out.data(), 1024);
}

TEST_F(WheelModules, TyreSmokePuffsFromTheSkiddingWheelsOnly)
{
    ASSERT_TRUE(wheels->AddModuleByName(registry, "TyreSmoke", "image no_such_image"));
    auto* smoke = dynamic_cast<qvDynTyreSmoke*>(wheels->Modules().back());
    ASSERT_NE(smoke, nullptr);
    for (int k = 0; k < 4; ++k) {
        QV::Lump* e = smoke->Emitter(k);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->parent, lumps[0].AsLump());
        EXPECT_FLOAT_EQ(e->matrix.P.x, car->mounts[k].x);
        EXPECT_FLOAT_EQ(e->matrix.P.y, 0);
        EXPECT_FLOAT_EQ(e->matrix.P.z, car->mounts[k].z);
        auto* em = static_cast<QV::ParticleEmitter*>(e->object);
        EXPECT_EQ(em->flags & (PEMIT_WORLD_DIRECTIONS | PEMIT_DRAG | PEMIT_LINEAR_BLEND | PEMIT_CAMERA_ROWS | PEMIT_CONE),
                  uint32_t(PEMIT_WORLD_DIRECTIONS | PEMIT_DRAG | PEMIT_LINEAR_BLEND | PEMIT_CAMERA_ROWS));
    }
    auto emitter = [&](int k) { return static_cast<QV::ParticleEmitter*>(smoke->Emitter(k)->object); };
    wheels->FrameUpdate();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(emitter(k)->rate, 0.0f) << k;
    body->velocity = {4, 0, -2};
    body->angularVelocity = {0, 0, 0};
    Skid(0, 3, 1);      // amount 3: full intensity
    Skid(1, 0.001f, 1); // amount 0.001: intensity below 1/256
    Skid(2, 1, 0.15f);  // amount 0.15: skids by the smoke's threshold
    wheels->FrameUpdate();
    EXPECT_EQ(emitter(0)->rate, QV_TYRE_SMOKE_RATE);
    EXPECT_EQ(emitter(0)->colourStart, 0xFF808080u);
    EXPECT_EQ(emitter(0)->colourEnd, 0x808080u);
    EXPECT_FLOAT_EQ(emitter(0)->materialParameter, 1.0f);
    EXPECT_EQ(emitter(1)->rate, QV_TYRE_SMOKE_RATE);
    EXPECT_EQ(emitter(1)->colourStart >> 24, 0u);
    EXPECT_EQ(emitter(2)->colourStart >> 24, uint32_t(0.075f * 256));
    EXPECT_EQ(emitter(3)->rate, 0.0f);
    // The puff leaves with the body's velocity, lifted and scattered.
    const qvV3& v = smoke->EmitterVelocity(0);
    EXPECT_NEAR(v.x, 4, 1.0001f);
    EXPECT_FLOAT_EQ(v.y, 1.5f);
    EXPECT_NEAR(v.z, -2, 1.0001f);
    EXPECT_EQ(emitter(0)->inheritVelocity, &smoke->EmitterVelocity(0));
    // The emitters leave the car with the module.
    DropRig();
    EXPECT_EQ(lumps[0].AsLump()->child, nullptr);
}

// The smoke's layers: the first texture slot of both layer materials has its flag byte cleared
// (the particle mark included) while the rest of the particle marks stay; with an image, every
// emitter's layers draw it, shared by the clones; without one the slot stays empty.
TEST_F(WheelModules, TyreSmokeLayersClearTheirSlotFlagsAndCarryTheImage)
{
    qvImage* image = qv_Image_CreateCPU("smoke_puff", 4, 4, QV_IMAGE_ARGB8888);
    ASSERT_NE(image, nullptr);
    struct Case {
        const char* parameters;
        qvImage* expected;
    };
    for (const Case& c : {Case{"image smoke_puff", image}, Case{"image no_such_image", nullptr}}) {
        qvDynTyreSmoke smoke;
        smoke.Configure(c.parameters);
        const QV::Material* first = nullptr;
        for (int k = 0; k < 4; ++k) {
            ASSERT_NE(smoke.Emitter(k), nullptr) << c.parameters;
            auto* em = static_cast<QV::ParticleEmitter*>(smoke.Emitter(k)->object);
            ASSERT_NE(em, nullptr);
            for (int l = 0; l < 2; ++l) {
                const QV::Material* m = em->layers[l].material;
                ASSERT_NE(m, nullptr);
                ASSERT_FALSE(m->textureSlots.empty());
                EXPECT_EQ(m->textureSlots[0].slotFlags, 0) << c.parameters << " emitter " << k << " layer " << l;
                EXPECT_EQ(m->textureSlots[0].image, c.expected) << c.parameters << " emitter " << k << " layer " << l;
                EXPECT_EQ(m->drawFlags & 0xCu, 0x4u); // still marked for particles
            }
            if (k == 0) first = em->layers[0].material;
            else EXPECT_EQ(em->layers[0].material, first) << "clones share the first emitter's layers";
        }
    }
    // A fresh emitter keeps its mark: only the smoke clears it.
    QV::ParticleEmitter* plain = qv_ParticleEmitter_Create();
    ASSERT_FALSE(plain->layers[0].material->textureSlots.empty());
    EXPECT_EQ(plain->layers[0].material->textureSlots[0].slotFlags & 0x80, 0x80);
    plain->Release();
    qv_Image_Release(image);
}

TEST_F(WheelModules, SkidMarksFollowSlidingWheelsAndLeaveWithTheModule)
{
    auto module = std::make_unique<qvDynSkidMarks>();
    module->Configure("");
    qvDynSkidMarks* marks = module.get();
    ASSERT_NE(marks->Marks(), nullptr);
    ASSERT_NE(marks->Lump(), nullptr);
    EXPECT_STREQ(marks->Lump()->name, "Skids");
    wheels->AddModule(std::move(module));
    EXPECT_EQ(marks->Lump()->parent, lumps[0].AsLump());
    for (int i = 0; i < 10; ++i) Step(); // on the ground
    for (int k = 0; k < 4; ++k) ASSERT_NE(car->groundFace[k], nullptr);
    car->slideFront = car->slideRear = 2; // both axles slide
    body->velocity = {0, 0, 10};
    for (int i = 0; i < 4; ++i) {
        lumps[0].matrix.P.z += 0.4f;
        wheels->FrameUpdate();
    }
    for (const qvSkidTrack& t : marks->Marks()->tracks) {
        EXPECT_GT((t.end - t.start + QV_SKID_RING) % QV_SKID_RING, 1) << "a strip under every wheel";
        EXPECT_NE(t.flags & QV_SKID_STRIP_ACTIVE, 0);
    }
    wheels->Reset();
    for (const qvSkidTrack& t : marks->Marks()->tracks) {
        EXPECT_EQ(t.flags & QV_SKID_STRIP_ACTIVE, 0);
        EXPECT_EQ(t.stripSegments, 0);
        EXPECT_GT((t.end - t.start + QV_SKID_RING) % QV_SKID_RING, 1) << "the laid marks stay";
    }
    DropRig();
    EXPECT_EQ(lumps[0].AsLump()->child, nullptr);
}

} // namespace
