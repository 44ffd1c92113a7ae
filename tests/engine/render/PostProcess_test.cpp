// The post-processing chain on the fake device: which path a frame takes and the screen programs
// it runs, the HDR images it keeps or releases, the centred region of the down-sample, the
// adaptation's elapsed time, the Gaussian weights, the screen fade and the display aspect.
#include "engine/render/DeviceResources.h"
#include "engine/render/Draw2D.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/PostProcess.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/system/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace QV;

namespace {

// Runs the post-processing chain on a fake device and judges a frame by what it leaves behind: the
// program numbers of the last Apply, the images held and the constants set. The fixture opens a
// display, makes the chain and a scene image, and puts in a clock that moves only when told to, so
// elapsed times are exact. Glow and front-end settings persist between calls of Apply, so the
// order of steps inside a test matters.
class ScriptedClock final : public ITimeSource {
public:
    int64_t ms = 5000;
    int64_t Milliseconds() override { return ms; }
    int64_t PreciseTicks() override { return ms; }
    int64_t PreciseFrequency() override { return 1000; }
    // Moves the time on instead of sleeping, so a caller that waits sees its wait pass at once.
    void Wait(int64_t wait) override { ms += wait; }
};

bool Has(const std::vector<int>& v, int n)
{
    return std::find(v.begin(), v.end(), n) != v.end();
}

class PostProcessTest : public ::testing::Test {
protected:
    // Called a second time by the test that needs another size; the scene must be released and the
    // display closed first, because device, chain and scene are overwritten here.
    void Open(int w, int h)
    {
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        params.width = w, params.height = h;
        device = std::make_unique<FakeGfxDevice>(params);
        ASSERT_EQ(qv_Display_UseDevice(device.get(), params), 0);
        chain = qv_PostProcess_CreateChain();
        scene = qv_Image_Create("scene", w, h, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
        ASSERT_NE(scene, nullptr);
        qv_Time_SetSource(&clock);
    }
    void SetUp() override { Open(320, 240); }
    void TearDown() override
    {
        // Scene and queued rectangles go while the display is still open. The clock is a member of
        // the fixture, so the time source must let go of it before the fixture is destroyed.
        qv_Render_GlowOff();
        qv_Image_Release(scene);
        qv_Draw2D_ReturnAll();
        qv_Display_Close();
        qv_Time_SetSource(nullptr);
    }
    qvPresentParams params;
    std::unique_ptr<FakeGfxDevice> device;
    PPEffectChain* chain = nullptr;
    qvImage* scene = nullptr;
    ScriptedClock clock;
};

TEST_F(PostProcessTest, GlowOffCopiesTheScenePlainlyAndReleasesTheHDRImagesButTheResolveTarget)
{
    qv_Render_GlowOn();
    qv_PostProcess_Apply(scene);
    EXPECT_NE(chain->downscaled, nullptr);
    EXPECT_TRUE(Has(chain->programs, 76)); // the bright pass, down-sampling as it reads
    EXPECT_FALSE(Has(chain->programs, 65));
    EXPECT_TRUE(Has(chain->programs, 74));
    EXPECT_FALSE(Has(chain->programs, 67)); // no luminance with glow on
    EXPECT_FALSE(Has(chain->programs, 70));
    EXPECT_EQ(chain->programs.back(), 74);
    EXPECT_EQ(std::count(chain->programs.begin(), chain->programs.end(), 74), 1); // one composite pass
    EXPECT_EQ(chain->resolveTarget, nullptr);                                     // not multisampled

    scene->multisampleType = 4;
    qv_PostProcess_Apply(scene);
    ASSERT_FALSE(chain->programs.empty());
    EXPECT_EQ(chain->programs.front(), -1); // resolved first
    ASSERT_NE(chain->resolveTarget, nullptr);

    qv_Render_GlowOff();
    qv_PostProcess_Apply(scene);
    EXPECT_EQ(chain->programs, (std::vector<int>{-1, 0}));
    EXPECT_EQ(chain->downscaled, nullptr);
    EXPECT_EQ(chain->finalBloom, nullptr);
    EXPECT_EQ(chain->toneMaps[3], nullptr);
    EXPECT_EQ(chain->width8, 0);
    EXPECT_NE(chain->resolveTarget, nullptr);
    scene->multisampleType = 0;
    qv_PostProcess_Apply(scene);
    EXPECT_EQ(chain->programs, (std::vector<int>{0}));
    // A device reset releases every image, the resolve target too.
    qv_PostProcess_ReleaseHDR(true);
    EXPECT_EQ(chain->resolveTarget, nullptr);
}

TEST_F(PostProcessTest, TheHDRPathMeasuresAndAdaptsWithinItsClampsAndTheFirstAdaptationSeesAtMost100s)
{
    chain->hdrEnabled = true;
    qv_PostProcess_Apply(scene);
    const std::vector<int> expected = {65, 67, 68, 68, 69, 70, 71, 52, 52, 73, 73, 75};
    EXPECT_EQ(chain->programs, expected);
    EXPECT_FLOAT_EQ(chain->lastAdaptationSeconds, 100.0f);
    // The two adapted-luminance images trade places on each frame: the one at 0 after the first
    // frame must be found at 1 after the second.
    qvImage* current = chain->adaptedLuminance[0];
    clock.ms += 250;
    qv_PostProcess_Apply(scene);
    EXPECT_FLOAT_EQ(chain->lastAdaptationSeconds, 0.25f);
    EXPECT_EQ(chain->adaptedLuminance[1], current); // swapped
    EXPECT_FLOAT_EQ(chain->bloomMultiplier, 2.0f);
    EXPECT_FLOAT_EQ(chain->bloomDeviation, 3.0f);
    // The clamp limits: the last adaptation constant, then the tone map's c0.
    EXPECT_FLOAT_EQ(device->psConstants[0][0], chain->middleGrey);
    EXPECT_FLOAT_EQ(device->psConstants[0][1], chain->blueShiftMin);
}

TEST_F(PostProcessTest, TheFrontEndPassNeedsTheChainEnabled)
{
    chain->frontEndProgram = 63;
    chain->frontEndValues[0] = 255, chain->frontEndValues[1] = 64, chain->frontEndValues[2] = 64;
    qv_PostProcess_Apply(scene);
    EXPECT_FALSE(Has(chain->programs, 63));
    // Setting the program number alone ran nothing. Enabling the chain makes the target and the
    // quad, and then the front-end pass runs ahead of program 0.
    qv_PostProcess_Enable(true);
    ASSERT_NE(chain->targets[0], nullptr);
    ASSERT_NE(chain->quad, nullptr);
    qv_PostProcess_Apply(scene);
    EXPECT_EQ(chain->programs, (std::vector<int>{63, 0}));

    // A tone map that cannot be loaded is not looked for again until the device is reset.
    chain->frontEndProgram = 64;
    qv_PostProcess_Apply(scene);
    EXPECT_EQ(chain->toneMapTexture, nullptr);
    EXPECT_TRUE(chain->toneMapMissing);
    EXPECT_EQ(chain->programs, (std::vector<int>{64, 0}));
    qv_PostProcess_ReleaseHDR(true);
    EXPECT_FALSE(chain->toneMapMissing);
}

TEST_F(PostProcessTest, AWidthNotAMultipleOfEightIsReadFromTheCentre)
{
    qv_Image_Release(scene);
    qv_Display_Close();
    Open(1366, 768);
    qv_Render_GlowOn();
    qv_PostProcess_Apply(scene);
    // 1366 is cut to 170 * 8 = 1360, while 768 = 96 * 8 stays. The down-scaled image is 1360 / 4 =
    // 340 wide, the bright pass 2 wider at 342, and the final bloom 340 / 2 = 170. The 6 columns
    // left over are split between the sides, so reading starts at 3.
    EXPECT_EQ(chain->width8, 1360);
    EXPECT_EQ(chain->height8, 768);
    ASSERT_NE(chain->downscaled, nullptr);
    EXPECT_EQ(chain->downscaled->width, 340);
    EXPECT_EQ(chain->brightPass->width, 342);
    EXPECT_EQ(chain->finalBloom->width, 170);
    int left = 0, top = 0;
    qv_PostProcess_CentredRegion(1366, 768, 1360, 768, left, top);
    EXPECT_EQ(left, 3);
    EXPECT_EQ(top, 0);
}

TEST(PostProcessWeights, GaussianWeightsOfDeviationThreeAndMultiplierTwo)
{
    float w[16][4], o[16];
    qv_PostProcess_GaussianWeights(64, 3.0f, 2.0f, w, o);
    // The height of a normal curve of deviation 3 at its centre, 1 / sqrt(2 * pi * 9), times the
    // multiplier 2: 2 / 7.52 = 0.266.
    const float centre = 2.0f / std::sqrt(18.0f * 3.14159265f);
    EXPECT_NEAR(w[0][0], centre, 1e-6f);
    EXPECT_NEAR(w[0][0], 0.266f, 1e-3f);
    EXPECT_FLOAT_EQ(w[0][3], 1.0f);
    EXPECT_FLOAT_EQ(o[0], 0.0f);
    // Entry 0 is the centre, 1 to 7 one side and 8 to 14 its mirror: o[1] is 1 / 64 and o[8] is -1
    // / 64. That makes 15 entries, so the sixteenth must be zero.
    for (int i = 1; i <= 7; ++i) {
        EXPECT_FLOAT_EQ(o[i], float(i) / 64.0f);
        EXPECT_FLOAT_EQ(o[i + 7], -o[i]);
        EXPECT_FLOAT_EQ(w[i + 7][1], w[i][1]);
        EXPECT_LT(w[i][0], w[i - 1][0]);
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(w[15][k], 0.0f);
    EXPECT_EQ(o[15], 0.0f);
}

TEST_F(PostProcessTest, TheFadeQueuesARectangleAndTheAspectFollowsTheBackBuffer)
{
    qv_Display_SetFade(0xFF000000, 0.5f);
    EXPECT_EQ(qv_Display_Fade().state, 4);
    qv_Display_DrawFade();
    ASSERT_EQ(qv_Draw2D_QueuedCount(), 1u);
    // Half of alpha 255 is 127.5, cut to 127 = 0x7F.
    EXPECT_EQ(qv_Draw2D_Head()->colour[0], 0x7F000000u);
    EXPECT_EQ(qv_Draw2D_Head()->image, nullptr);
    EXPECT_FLOAT_EQ(qv_Draw2D_Head()->x[1], 320.0f - 0.5f);
    qv_Draw2D_ReturnAll();
    // Each round starts a fade first, so it is the second call, with a level of 0 or below, that
    // has to end it and leave nothing to draw.
    for (float level : {0.0f, -1.0f}) {
        qv_Display_SetFade(0xFF000000, 0.5f);
        qv_Display_SetFade(0xFF000000, level);
        EXPECT_EQ(qv_Display_Fade().state, 0);
        qv_Display_DrawFade();
        EXPECT_EQ(qv_Draw2D_QueuedCount(), 0u);
    }

    qv_Display_SetAspect(16.0f / 9.0f);
    EXPECT_FLOAT_EQ(qv_Display_Aspect().displayAspect, 16.0f / 9.0f);
    EXPECT_FLOAT_EQ(qv_Display_Aspect().backBufferRatio, 320.0f / 240.0f);
    // A 16:9 display fed from a 4:3 back buffer gives 1.7778 / 1.3333 = 1.3333, so each pixel is
    // shown a third wider than it is high.
    EXPECT_FLOAT_EQ(qv_Display_Aspect().pixelAspect, (16.0f / 9.0f) / (320.0f / 240.0f));
}

} // namespace
