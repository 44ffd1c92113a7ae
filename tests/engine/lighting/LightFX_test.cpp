// Lighting effects on a scripted clock, stepped by hand as the worker would every 75 ms, and the
// worker itself with a back end that starts and one that does not.
#include "engine/lighting/LightFX.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace AlienwareFX;

namespace {

struct Clock {
    double now = 100.0;
};

class LightingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<RecordingBackend>([this] { return clock.now; });
        recorder = backend.get();
        lights = std::make_unique<CLightFX>(std::move(backend), [this] { return clock.now; });
        ASSERT_TRUE(lights->StartBackend());
    }
    // One worker step, then 75 ms pass.
    void Step()
    {
        lights->StepOnce();
        clock.now += 0.075;
    }
    Clock clock;
    RecordingBackend* recorder = nullptr;
    std::unique_ptr<CLightFX> lights;
};

TEST_F(LightingTest, SolidWithoutFadeIsAppliedAtOnceAndRemovedOnTheNextStep)
{
    ASSERT_EQ(recorder->Colours().size(), 1u) << "start-up sends the current colour";
    ASSERT_TRUE(lights->PushSolid(0xff00ff00u, 0.0f));
    Step();
    EXPECT_EQ(lights->CurrentColour(), 0xff00ff00u);
    EXPECT_EQ(lights->Queued(), 1u);
    Step();
    EXPECT_EQ(lights->Queued(), 0u) << "gone 75 ms later";
    auto sent = recorder->Colours();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].colour, 0xff00ff00u);
    EXPECT_DOUBLE_EQ(sent[1].seconds, 100.0);
    // The same colour again is not sent.
    lights->PushSolid(0xff00ff00u, 0.0f);
    Step();
    Step();
    EXPECT_EQ(recorder->Colours().size(), 2u);
}

TEST_F(LightingTest, SolidFadesFromTheCurrentColour)
{
    lights->PushSolid(0xff0000ffu, 0.0f);
    Step();
    Step();
    lights->PushSolid(0xffff0000u, 0.3f); // from blue to red over 0.3 s
    Step();
    EXPECT_EQ(lights->CurrentColour(), 0xff0000ffu) << "elapsed 0: the start colour";
    Step();
    const uint32_t quarter = lights->CurrentColour(); // 0.075 of 0.3
    EXPECT_EQ((quarter >> 16) & 0xff, 63u);
    EXPECT_EQ(quarter & 0xff, 191u);
    for (int i = 0; i < 6; ++i) Step();
    EXPECT_EQ(lights->CurrentColour(), 0xffff0000u);
    EXPECT_EQ(lights->Queued(), 0u);
}

TEST_F(LightingTest, PulsesAndWavesEndAfterTheirCount)
{
    struct Case {
        bool pulse;
        float rise, period;
        int count;
        double endsAfter; // seconds; < 0: still running after 5 s
    };
    const Case cases[] = {
        {true, 0.25f, 1.0f, 2, 2.0}, {true, 0.25f, 1.0f, -1, -1.0}, {false, 0.0f, 0.5f, 3, 1.5}, {false, 0.0f, 1.0f, -1, -1.0}, {true, 1.0f, 1.0f, 2, 0.0}, // no fall: ends at once
        {true, 0.2f, 0.0f, -1, 0.0},                                                                                                                        // no period: ends at once
    };
    for (const Case& c : cases) {
        lights->PopAll();
        const double start = clock.now;
        if (c.pulse) {
            lights->PushPulse(0xff000000u, 0xffffffffu, c.rise, c.period, c.count);
        } else {
            lights->PushWave(0xff000000u, 0xffffffffu, c.period, c.count);
        }
        double ended = -1.0;
        while (clock.now - start < 5.0) {
            Step();
            if (lights->Queued() == 0) {
                ended = clock.now - 0.075 - start;
                break;
            }
        }
        if (c.endsAfter < 0.0) {
            EXPECT_LT(ended, 0.0) << c.pulse << " " << c.period;
        } else {
            EXPECT_GE(ended, c.endsAfter - 1e-6) << c.pulse << " " << c.period << " " << c.count;
            EXPECT_LT(ended, c.endsAfter + 0.076) << c.pulse << " " << c.period << " " << c.count;
        }
    }
    EXPECT_TRUE(lights->PopOne() || lights->Queued() == 0);
}

TEST(LightingBlend, BytesBlendWithTheTopByteRounded)
{
    EXPECT_EQ(qv_LightFX_Blend(0x00000000u, 0xffffffffu, 0.5f, true), 0x807f7f7fu);
    EXPECT_EQ(qv_LightFX_Blend(0x00000000u, 0xffffffffu, 0.5f, false), 0x7f7f7f7fu);
    EXPECT_EQ(qv_LightFX_Blend(0x10203040u, 0x10203040u, 0.3f, true), 0x10203040u);
    EXPECT_EQ(qv_LightFX_Blend(0xff000000u, 0xff00ff00u, 1.0f, true), 0xff00ff00u);
}

TEST(LightingWorker, AFailedBackEndRefusesEveryPushAndTheWorkerEnds)
{
    CLightFX failed(std::make_unique<RecordingBackend>(nullptr, true), nullptr);
    EXPECT_FALSE(failed.PushSolid(0xffffffffu, 0.0f)) << "refused while the worker starts";
    failed.StartWorker();
    for (int i = 0; i < 200 && failed.Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(failed.Running());
    EXPECT_TRUE(failed.Stopping());
    EXPECT_FALSE(failed.PushSolid(0xffffffffu, 0.0f));
    EXPECT_FALSE(failed.PushWave(1, 2, 1.0f, 1));
    EXPECT_FALSE(failed.PushPulse(1, 2, 0.1f, 1.0f, 1));
    EXPECT_FALSE(failed.PushPulseFromCurrent(2, 1, 0.1f, 1.0f));
    failed.Shutdown();

    auto backend = std::make_unique<RecordingBackend>(nullptr);
    RecordingBackend* recorder = backend.get();
    CLightFX lights(std::move(backend), nullptr);
    lights.StartWorker();
    for (int i = 0; i < 400 && !lights.Available(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(lights.PushSolid(0xff123456u, 0.0f));
    for (int i = 0; i < 400 && lights.CurrentColour() != 0xff123456u; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(lights.CurrentColour(), 0xff123456u);
    lights.Shutdown();
    EXPECT_FALSE(lights.Running());
    EXPECT_GE(recorder->Updates(), 1);
    lights.Shutdown();
}

} // namespace
