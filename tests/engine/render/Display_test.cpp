// Presenting, the lost-device loop, viewport activation, the screen targets, the Z pass and the
// screen-pass filters, and the dynamic gamma quads, on the fake device.
#include "engine/render/Display.h"
#include "engine/render/DynamicGamma.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/Movie.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/StateCache.h"
#include "engine/system/Clock.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

using namespace QV;

namespace {

// Puts the display on a 320x240 fake through qv_Display_UseDevice, without the open and its
// choices. The fixture owns the device and the display just uses it, so tests can close the
// display and still inspect the fake or hand it over again.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        params.width = 320;
        params.height = 240;
        device = std::make_unique<FakeGfxDevice>(params);
        ASSERT_EQ(qv_Display_UseDevice(device.get(), params), 0);
        qvDisplay& d = qv_Display();
        d.lostSleepMs = 1;
        d.noWait = false;
        d.cursor = nullptr;
        // 7 is an arbitrary nonzero answer: when a present returns 7, the value has come through
        // from the pump.
        d.pump = [this] {
            ++pumps;
            return qvPumpResult{7, false};
        };
    }
    void TearDown() override
    {
        // Tests install pumps and a post-effect chain that refer to their own locals, which are
        // gone by now. They are taken out before the close so that closing cannot reach them.
        qv_Display().pump = nullptr;
        qv_Display().cursor = nullptr;
        qv_PostEffects_SetChain(nullptr);
        qv_Display_Close();
        // A global that some tests switch on; left set, it would change the next test.
        qvDynamicGammaEnabled = false;
    }
    // Reduces the device's log to the kinds of its calls, in order, for checks that do not need
    // the arguments.
    std::vector<qvGfxCall> Kinds() const
    {
        std::vector<qvGfxCall> kinds;
        for (const qvFakeCall& c : device->log()) kinds.push_back(c.kind);
        return kinds;
    }
    qvPresentParams params;
    std::unique_ptr<FakeGfxDevice> device;
    int pumps = 0;
};

// The rows cover the wait, its absence and the cursor, each for a whole present: the open scene is
// ended first, the present is the last device call, and the pump runs once and supplies the
// result.
TEST_F(DisplayTest, PresentClosesTheSceneWaitsDrawsTheCursorPresentsAndPumps)
{
    qvImage* cursor = qv_Image_Create("cursor", 16, 16, QV_IMAGE_ARGB8888, 0, 0);
    struct Case {
        bool noWait;
        bool withCursor;
    } cases[] = {{false, false}, {true, false}, {false, true}};
    for (const Case& c : cases) {
        qv_Display().noWait = c.noWait;
        qv_Display().cursor = c.withCursor ? cursor : nullptr;
        qv_Display_BeginScene();
        // Cleared after the scene was begun, so that the first call in the log is the first one
        // made by the present.
        device->ClearLog();
        const int locks = device->surfaceLocks;
        pumps = 0;
        EXPECT_EQ(qv_Display_Present(), 7);
        EXPECT_EQ(pumps, 1);
        // The wait shows on the fake as one surface lock, and noWait leaves it out.
        EXPECT_EQ(device->surfaceLocks - locks, c.noWait ? 0 : 1);
        const std::vector<qvGfxCall> kinds = Kinds();
        ASSERT_FALSE(kinds.empty());
        EXPECT_EQ(kinds.front(), qvGfxCall::endScene);
        EXPECT_EQ(kinds.back(), qvGfxCall::present);
        const bool drew = std::find(kinds.begin(), kinds.end(), qvGfxCall::draw) != kinds.end();
        EXPECT_EQ(drew, c.withCursor);
        EXPECT_FALSE(device->inScene);
    }
    // The display holds a plain pointer to the image, so it has to forget the cursor before the
    // image is released.
    qv_Display().cursor = nullptr;
    qv_Image_Release(cursor);
}

// The engine's clock for the lost-device waits: each wait moves it on and is counted, so no
// test sleeps.
class ScriptedClock final : public ITimeSource {
public:
    int64_t ms = 1000;
    int waits = 0;
    int64_t Milliseconds() override { return ms; }
    int64_t PreciseTicks() override { return ms; }
    int64_t PreciseFrequency() override { return 1000; }
    void Wait(int64_t wait) override
    {
        ms += wait;
        ++waits;
    }
};

// Each round of the lost-device loop waits, pumps and then tests the device. A usable device ends
// the loop, one that is not reset gets a reset, and another error ends the present with that
// error. The last row shows the order: the third pump answers 0 after two waits but only one test,
// so a closing window cuts the round short before its test.
TEST_F(DisplayTest, ALostDeviceIsWaitedOutOnTheEnginesClockUntilItCanBeUsedOrFails)
{
    ScriptedClock clock;
    qv_Time_SetSource(&clock);
    qv_Display().lostSleepMs = 1000;
    struct Case {
        const char* name;
        std::vector<int32_t> answers; // TestCooperativeLevel's answers, one a wait
        int32_t failReset;            // what a reset answers (0: it succeeds)
        int closingAtPump;            // the pump answers 0 from this pass on (0: never)
        int expected;                 // what the present returns
        int tests, resets, waits;
    };
    // In the row that is lost again, the first test asks for a reset, and that reset answers lost,
    // so the loop goes on instead of failing. The second test finds the device lost and the third
    // asks for the reset that succeeds: three tests, two resets and three waits.
    const Case cases[] = {
        {"lost, lost, then not reset: reset", {GFX_ERR_DEVICELOST, GFX_ERR_DEVICELOST, GFX_ERR_DEVICENOTRESET}, 0, 0, 7, 3, 1, 3},
        {"usable again without a reset", {GFX_ERR_DEVICELOST, GFX_OK}, 0, 0, 7, 2, 0, 2},
        {"another answer ends the present", {GFX_ERR_DEVICELOST, GFX_ERR_OUTOFVIDEOMEMORY}, 0, 0, GFX_ERR_OUTOFVIDEOMEMORY, 2, 0, 2},
        {"a failed reset ends the present", {GFX_ERR_DEVICENOTRESET}, GFX_ERR_INVALIDCALL, 0, GFX_ERR_INVALIDCALL, 1, 1, 1},
        {"lost again while resetting: waited for again",
         {GFX_ERR_DEVICENOTRESET, GFX_ERR_DEVICELOST, GFX_ERR_DEVICENOTRESET},
         GFX_ERR_DEVICELOST,
         0,
         7,
         3,
         2,
         3},
        {"the window closes while the device is lost", {GFX_ERR_DEVICELOST}, 0, 3, 0, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Zeroed for each row because the hook below uses testCount to pick its answer and
        // resetCount to tell the first reset from a second.
        device->testCount = device->resetCount = 0;
        device->failReset = 0;
        // Lost from the start, so that the present itself fails and enters the loop.
        device->SetCooperativeLevel(GFX_ERR_DEVICELOST);
        // Runs within each test after it is counted, so test 1 takes answers[0]. Past the end of
        // the list the last answer repeats.
        device->onTest = [&c](FakeGfxDevice& d) {
            const size_t i = static_cast<size_t>(d.testCount - 1);
            d.SetCooperativeLevel(i < c.answers.size() ? c.answers[i] : c.answers.back());
            // The reset's answer holds for the first reset only; a second one succeeds.
            d.failReset = d.resetCount == 0 ? c.failReset : 0;
        };
        pumps = 0;
        qv_Display().pump = [this, &c] {
            ++pumps;
            return qvPumpResult{c.closingAtPump && pumps >= c.closingAtPump ? 0 : 7, false};
        };
        clock.waits = 0;
        // The clock is not set back between rows, so the time waited is measured from here.
        const int64_t before = clock.ms;
        qv_SetLastError(0);
        EXPECT_EQ(qv_Display_Present(), c.expected);
        EXPECT_EQ(device->testCount, c.tests);
        EXPECT_EQ(device->resetCount, c.resets);
        EXPECT_EQ(clock.waits, c.waits);
        EXPECT_EQ(clock.ms - before, 1000 * c.waits) << "every wait is a second of the engine's clock";
        // Negative results are device errors and are also stored as the last error. 7 and 0 are
        // the pump's answers and leave it at 0.
        EXPECT_EQ(qv_GetLastError(), c.expected < 0 ? c.expected : 0);
        EXPECT_TRUE(qv_Display_IsOpen());
    }
    // Without the hook the level set below stays lost through each test, so that wait can end only
    // by the close.
    device->onTest = nullptr;
    device->failReset = 0;
    device->SetCooperativeLevel(GFX_OK);

    // An activation counts as a lost device too; closing the display ends the wait.
    device->SetCooperativeLevel(GFX_ERR_DEVICELOST);
    int passes = 0;
    // The first pass reports an activation through the second field, and the third closes the
    // display from inside the pump, while the present is still in its loop. The loop has to notice
    // this and touch the display no further.
    qv_Display().pump = [&] {
        if (++passes == 3) qv_Display_Close();
        return qvPumpResult{5, passes == 1};
    };
    EXPECT_EQ(qv_Display_Present(), 5);
    EXPECT_FALSE(qv_Display_IsOpen());
    EXPECT_EQ(passes, 4); // the wait ends with the display; the pump runs once more after it
    // The clock is a local and this fixture's TearDown does not reset the time source, so it has
    // to be taken out here.
    qv_Time_SetSource(nullptr);
}

TEST_F(DisplayTest, ViewportActivationSetsScreenFactorsAndTheCameraMatrix)
{
    qvViewport v;
    v.x = 10, v.y = 20, v.width = 200, v.height = 100;
    ASSERT_EQ(qv_Viewport_ActivateHardware(v), 0);
    EXPECT_EQ(device->viewport.x, 10u);
    EXPECT_EQ(device->viewport.height, 100u);
    // Register 3 holds the factors from pixels to the screen's range of two units: 2 / 200 = 0.01
    // across and 2 / 100 = 0.02 down.
    EXPECT_FLOAT_EQ(device->vsConstants[3][0], 0.01f);
    EXPECT_FLOAT_EQ(device->vsConstants[3][1], 0.02f);
    EXPECT_FLOAT_EQ(device->vsConstants[3][2], -0.5f);
    // Without a camera matrix, registers 5 to 8 get the identity, so no older matrix stays in
    // force.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(device->vsConstants[5 + r][c], r == c ? 1.0f : 0.0f);

    // The twelve floats are four groups of three and are sent transposed: the first register takes
    // 1, 4, 7 and 10, the first number of each group. The last group ends up in the fourth column,
    // and the fourth register is filled in as 0, 0, 0, 1.
    const float camera[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    v.cameraMatrix = camera;
    ASSERT_EQ(qv_Viewport_ActivateHardware(v), 0);
    const float expected[4][4] = {{1, 4, 7, 10}, {2, 5, 8, 11}, {3, 6, 9, 12}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(device->vsConstants[5 + r][c], expected[r][c]) << r << "," << c;

    // A viewport refused by the device is reported as error 30 and leaves a text in lastMarker,
    // where the reason can be read afterwards.
    device->failViewport = true;
    EXPECT_EQ(qv_Viewport_ActivateHardware(v), 30);
    EXPECT_EQ(qv_Display().lastMarker, "SetViewport Failed!");
    EXPECT_EQ(device->viewport.width, 200u);
    device->failViewport = false;

    qv_SetViewportInfo(v);
    // The two 200s are unrelated: the first is the width set above, the second the far plane of a
    // viewport that was given none, stored as its reciprocal.
    EXPECT_FLOAT_EQ(qv_ViewportInfo(0)[0], 200.0f);
    EXPECT_FLOAT_EQ(qv_ViewportInfo(1)[3], 1.0f / 200.0f); // a new viewport's far plane
    // The frame constants write register 3 again, now from the 320-wide display: 2 / 320 replaces
    // the viewport's 0.01. Whichever of the two calls comes last decides the factors the shaders
    // see. The value in register 1 is 1 / 32767.
    qv_Shader_SetFrameConstants(0.25f);
    EXPECT_FLOAT_EQ(device->vsConstants[0][2], 0.25f);
    EXPECT_FLOAT_EQ(device->vsConstants[1][3], 3.0518509e-05f);
    EXPECT_FLOAT_EQ(device->vsConstants[2][0], 255.0001f);
    EXPECT_FLOAT_EQ(device->vsConstants[3][0], 2.0f / 320.0f);
}

// Records what the Z pass hands over. The render target is noted at the moment of the compute,
// because a look at it afterwards could not tell what was bound during the call. Without a device
// nothing is noted.
struct RecordingChain : IPostEffectChain {
    qvImage* depth = nullptr;
    int computes = 0;
    FakeGfxDevice* device = nullptr;
    GfxSurface* boundAtCompute = nullptr;
    void SetDepthImage(qvImage* image) override { depth = image; }
    void ComputeOcclusion() override
    {
        ++computes;
        if (device) boundAtCompute = device->renderTargets[0];
    }
};

TEST_F(DisplayTest, ZPassTargetsAndTheChain)
{
    qvViewport v;
    // The far plane reaches the pixel shader as its reciprocal, 1 / 100 = 0.01, so the viewport
    // info has to be set before the Z pass begins.
    v.width = 320, v.height = 240, v.farPlane = 100.0f;
    qv_SetViewportInfo(v);
    qv_Render_BeginZPass();
    qvImage* linear = qv_Render_LinearDepth();
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->format, FMT_R32F);
    EXPECT_EQ(device->renderTargets[0], linear->surface.get());
    EXPECT_EQ(device->pixelShader, qv_PixelShader_BuiltIn(61));
    // Only the red channel is written, the one channel that the R32F target has.
    EXPECT_EQ(device->renderStates[RS_COLORWRITEENABLE], 1u);
    EXPECT_EQ(device->renderStates[RS_STENCILREF], 255u);
    EXPECT_FLOAT_EQ(device->psConstants[1][3], 0.01f);
    qv_Render_EndZPass(); // no chain: nothing to hand over, no crash
    ASSERT_NE(qv_Render_HDRTarget(), nullptr);
    EXPECT_EQ(device->renderTargets[0], qv_Render_HDRTarget()->surface.get());

    RecordingChain chain;
    chain.device = device.get();
    qv_PostEffects_SetChain(&chain);
    // The second pass is expected to reuse the linear depth image of the first: the chain is
    // compared with the pointer taken before it was set.
    qv_Render_BeginZPass();
    qv_Render_EndZPass();
    EXPECT_EQ(chain.depth, linear);
    EXPECT_EQ(chain.computes, 1);
    // The compute reads the linear depth as a texture: the scene target is bound again first.
    EXPECT_EQ(chain.boundAtCompute, qv_Render_HDRTarget()->surface.get());

    qv_Render_CreateGBuffer();
    for (int slot = 0; slot < 3; ++slot) {
        ASSERT_NE(qv_Render_GBuffer(slot), nullptr);
        EXPECT_EQ(qv_Render_GBuffer(slot)->format, FMT_A16B16G16R16F);
    }
    // Slots run from 0 to 2; one past them gives null instead of an image.
    EXPECT_EQ(qv_Render_GBuffer(3), nullptr);
}

// The cache hands out a surface at least as large as the one asked for, provided that the sample
// setting is the same.
TEST_F(DisplayTest, DepthBufferCacheReusesLargerAndSplitsBySampleSetting)
{
    GfxSurface* a = qv_Render_DepthBufferFor(0, 0, 256, 256);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->format, FMT_INTZ);
    // 128x200 fits into the 256x256 surface, so no new one is made.
    EXPECT_EQ(qv_Render_DepthBufferFor(0, 0, 128, 200), a);
    // 128x128 would fit as well, but the sample setting 4 differs from 0, and this makes a second
    // entry.
    GfxSurface* b = qv_Render_DepthBufferFor(4, 0, 128, 128);
    EXPECT_NE(b, a);
    EXPECT_EQ(qv_Render_DepthCacheSize(), 2u);
    // Empties the cache, so a and b must not be used from here on.
    qv_Render_Invalidate();
    EXPECT_EQ(qv_Render_DepthCacheSize(), 0u);
    // With INTZ refused, the cache falls back to a plain D24S8 surface. It has no texture behind
    // it, so it serves for depth testing but cannot be read by a shader.
    device->RefuseFormat(FMT_INTZ);
    GfxSurface* c = qv_Render_DepthBufferFor(0, 0, 64, 64);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->format, FMT_D24S8);
    EXPECT_EQ(c->texture, nullptr);
}

TEST_F(DisplayTest, FiltersAndTheGaussianTable)
{
    float offsets[13][4], weights[13][4];
    // The weights are scaled so that their sum is the multiplier: at 1 the blur keeps the
    // brightness, at 2.5 it brightens by that factor. The offsets are in texture units, here two
    // texels of a 64-wide image to either side.
    for (float multiplier : {1.0f, 2.5f}) {
        qv_Render_GaussianTable(64, 32, multiplier, offsets, weights);
        float sum = 0;
        for (auto& w : weights) sum += w[0];
        EXPECT_NEAR(sum, multiplier, 1e-5f);
        EXPECT_FLOAT_EQ(offsets[0][0], -2.0f / 64.0f);
        EXPECT_FLOAT_EQ(offsets[12][0], 2.0f / 64.0f);
        EXPECT_GT(weights[6][0], weights[0][0]); // the centre tap weighs most
    }
    qvImage* a = qv_Image_Create("a", 64, 64, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    qvImage* b = qv_Image_Create("b", 32, 32, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    // Blurring an image into itself would read the target being written, so it is refused, as is a
    // missing destination.
    EXPECT_FALSE(qv_Render_GaussianBlur(a, a));
    EXPECT_FALSE(qv_Render_Downsample2x2(nullptr, a));
    device->ClearLog();
    EXPECT_TRUE(qv_Render_Downsample2x2(b, a));
    EXPECT_EQ(device->pixelShader, qv_PixelShader_BuiltIn(65));
    // The destination comes first and the source second, and the offsets are in texels of the
    // source: half a texel of the 64-wide a, not of the 32-wide b. The 4x4 filter starts further
    // out, at one and a half texels.
    EXPECT_FLOAT_EQ(device->psConstants[3][0], 0.5f / 64.0f);
    EXPECT_TRUE(qv_Render_Downsample4x4(b, a));
    EXPECT_EQ(device->pixelShader, qv_PixelShader_BuiltIn(66));
    EXPECT_FLOAT_EQ(device->psConstants[0][1], -1.5f / 64.0f);
    EXPECT_TRUE(qv_Render_GaussianBlur(b, a));
    EXPECT_EQ(device->pixelShader, qv_PixelShader_BuiltIn(52));
    EXPECT_TRUE(qv_Render_DepthAwareBlur(b, a, a, 0.5f));
    EXPECT_EQ(device->pixelShader, qv_PixelShader_BuiltIn(55));
    EXPECT_FLOAT_EQ(device->psConstants[16][0], 0.5f);
    EXPECT_FLOAT_EQ(device->psConstants[15][1], 3.0f / 64.0f);
    // A destination that is not a texture level or face draws nothing.
    qvScreenPass pass;
    pass.destinationKind = 3;
    EXPECT_FALSE(qv_Render_ImageBlit(b, a, pass));
    qv_Image_Release(a);
    qv_Image_Release(b);
}

TEST_F(DisplayTest, GammaQuadsTapsAndTint)
{
    // Each colour channel is scaled and cut down to a whole number, and the alpha is dropped: FF *
    // 0.5 = 127.5 gives 7F, 80 gives 40 and 00 stays 00.
    EXPECT_EQ(qv_DynamicGamma_PackTint(0xFFFF8000, 0.5f), 0x007F4000u);
    EXPECT_EQ(qv_DynamicGamma_PackTint(0x12345678, 1.0f), 0x00345678u);

    // Four corners of 19 floats each: the position comes first, and from index 3 on there are
    // eight pairs of texture coordinates, one for each tap.
    float quad[4 * 19];
    qv_DynamicGamma_BuildBlurQuad(quad, true, 100, 50, 2.0f);
    EXPECT_EQ(quad[0], -1.0f);
    EXPECT_EQ(quad[1], -1.0f);
    EXPECT_FLOAT_EQ(quad[4], 1.0f + 0.5f / 50.0f); // v of the first corner
    // Half a texel of the 100-wide image is 0.005. Around it the taps spread from 8 texels before
    // to 8 after for a blur width of 2: -0.075 for the first pair and 0.085 for the eighth, at
    // index 3 + 7 * 2.
    EXPECT_FLOAT_EQ(quad[3], 0.005f - 8.0f / 100.0f);
    EXPECT_FLOAT_EQ(quad[3 + 7 * 2], 0.005f + 8.0f / 100.0f);
    // With no blur width all eight taps fall on the same point, so the quad just copies.
    qv_DynamicGamma_BuildBlurQuad(quad, false, 100, 50, 0.0f);
    for (int k = 0; k < 4; ++k)
        for (int s = 1; s < 8; ++s) {
            EXPECT_EQ(quad[k * 19 + 3 + s * 2], quad[k * 19 + 3]);
            EXPECT_EQ(quad[k * 19 + 4 + s * 2], quad[k * 19 + 4]);
        }

    // Fewer than four textures at once: no buffers, and setting the gamma only stores.
    qvDynamicGammaEnabled = true;
    device->mutableCaps().maxSimultaneousTextures = 2;
    qv_DynamicGamma_Create();
    EXPECT_FALSE(qv_DynamicGamma().created);
    // The settings are kept although no effect exists, and the creation further down uses them:
    // the packed tint checked there comes from this call.
    qv_Display_SetGamma(0xFF808080, 1.0f, 3.0f, 4.0f);
    EXPECT_EQ(qv_DynamicGamma().blurWidth, 3.0f);
    EXPECT_EQ(qv_DynamicGamma().quads[0].buffer, nullptr);
    device->mutableCaps().maxSimultaneousTextures = 8;
    qv_DynamicGamma_Create();
    ASSERT_TRUE(qv_DynamicGamma().created);
    for (const qvGammaQuad& q : qv_DynamicGamma().quads) {
        ASSERT_NE(q.buffer, nullptr);
        EXPECT_EQ(q.stride, 76);
        // 19 floats make a stride of 76 bytes, and four corners make 304.
        EXPECT_EQ(q.buffer->size, 76u * 4u);
    }
    EXPECT_EQ(qv_DynamicGamma().halfWidth, 160);
    EXPECT_EQ(qv_DynamicGamma().packedTint, 0x00808080u);
    qv_DynamicGamma_Release();
    EXPECT_FALSE(qv_DynamicGamma().created);
}

// Phase 0 starts the effect, phase 1 counts frames and returns the counter, and phase 2 rests for
// one frame before phase 0 comes round again. While the effect is not enabled the step returns its
// argument unchanged, which is why 42 is passed in.
TEST_F(DisplayTest, GammaFrameStepCyclesAndStopNeedsAStartedEffect)
{
    qv_DynamicGamma().phase = 0;
    qv_DynamicGamma().frameCounter = 0;
    qv_DynamicGamma().frameLimit = 2;
    EXPECT_EQ(qv_DynamicGamma_FrameStep(42), 42); // not enabled, not started
    EXPECT_FALSE(qv_DynamicGamma_Stop());

    qvDynamicGammaEnabled = true;
    device->mutableCaps().maxSimultaneousTextures = 8;
    qv_DynamicGamma_Create();
    ASSERT_TRUE(qv_DynamicGamma().created);
    // Start, three counted frames (0, 1, then 2 at the limit), rest, and round again.
    const int expected[] = {0, 0, 1, 2, 0, 0, 0};
    // The phase after each call. The fourth call returns 2, reaches the limit and moves to phase
    // 2; the fifth returns 0 and goes back to phase 0; the sixth starts again.
    const int phases[] = {1, 1, 1, 2, 0, 1, 1};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(qv_DynamicGamma_FrameStep(42), expected[i]) << "frame " << i;
        EXPECT_EQ(qv_DynamicGamma().phase, phases[i]) << "frame " << i;
    }

    // Stopping releases the quads and also switches the effect off, so the next step passes its
    // argument through and a second stop finds nothing to do.
    EXPECT_TRUE(qv_DynamicGamma_Stop());
    EXPECT_FALSE(qv_DynamicGamma().created);
    EXPECT_FALSE(qvDynamicGammaEnabled);
    for (const qvGammaQuad& q : qv_DynamicGamma().quads) EXPECT_EQ(q.buffer, nullptr);
    EXPECT_EQ(qv_DynamicGamma_FrameStep(42), 42);
    EXPECT_FALSE(qv_DynamicGamma_Stop());
}

// A destination holds for the one present it is given to: the display's next own present goes to
// the device's window again, which the fake records as null. A null destination means that window
// too, and after a close the call fails.
TEST_F(DisplayTest, PresentThroughADestinationReachesItsWindow)
{
    // The fake only records the window: any distinct handle serves.
    alignas(8) static char otherWindow[8];
    auto* window = reinterpret_cast<SDL_Window*>(otherWindow);
    EXPECT_EQ(qv_Display_PresentThrough(std::make_shared<PresentDestination>(PresentDestination{window})), GFX_OK);
    EXPECT_EQ(device->lastPresentWindow, window);
    EXPECT_EQ(qv_Display_Present(), 7);
    EXPECT_EQ(device->lastPresentWindow, nullptr); // the frame's own present: the device window
    EXPECT_EQ(qv_Display_PresentThrough(nullptr), GFX_OK);
    EXPECT_EQ(device->lastPresentWindow, nullptr);
    qv_Display_Close();
    EXPECT_EQ(qv_Display_PresentThrough(std::make_shared<PresentDestination>()), GFX_ERR_INVALIDCALL);
}

} // namespace

namespace {

// A movie whose state the test sets directly: status 0 keeps it running, 1 reports its end, and a
// null image means that no picture is ready yet.
struct CountingMovie : qvMovie {
    int Frame() const override { return 0; }
    int status = 0;
    int stops = 0;
    const qvImage* image = nullptr;
    void Stop() override { ++stops; }
    int Status() override { return status; }
    const qvImage* Image() override { return image; }
};

int g_layerUpdates = 0;

// The poll answers 0 without a movie, 2 while one runs, and 3 once, on the poll that finds it
// ended and lets it go.
TEST_F(DisplayTest, MoviePollReleasesAnEndedMovieOnce)
{
    EXPECT_EQ(qv_Movie_Poll(), 0);
    auto movie = std::make_shared<CountingMovie>();
    std::weak_ptr<CountingMovie> watch = movie;
    qv_Movie_SetCurrent(movie);
    // A plain pointer, so that the renderer's reference really is the last one. It is valid up to
    // the poll that returns 3, which destroys the movie.
    CountingMovie* m = movie.get();
    movie.reset(); // the renderer holds the last reference
    EXPECT_EQ(qv_Movie_Poll(), 2);
    EXPECT_EQ(qv_Movie_Poll(), 2);
    EXPECT_EQ(m->stops, 0);
    m->status = 1;
    EXPECT_EQ(qv_Movie_Poll(), 3);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(qv_Movie_Poll(), 0);

    // Stop, and a device-wide invalidation, let the movie go after stopping it.
    for (bool byInvalidation : {false, true}) {
        // This time the test keeps its own reference, so that the stops can still be read after
        // the renderer has dropped the movie.
        auto next = std::make_shared<CountingMovie>();
        qv_Movie_SetCurrent(next);
        if (byInvalidation) qv_Render_Invalidate();
        else qv_Movie_Stop();
        EXPECT_EQ(next->stops, 1);
        EXPECT_EQ(qv_Movie_Current(), nullptr);
    }
}

// The layer update and the frame callback run on each step, with a movie or without, hence 3 each
// after three rows. The draws depend on the movie: none without one, one while it has no picture,
// and a second one for the picture.
TEST_F(DisplayTest, MovieFrameStepUpdatesDrawsAndCallsBack)
{
    qvImage* picture = qv_Image_Create("movie", 8, 8, QV_IMAGE_ARGB8888, 0, 0);
    ASSERT_NE(picture, nullptr);
    int callbacks = 0;
    qv_Display().movieFrameCallback = [&] { ++callbacks; };
    qv_Display().movieY = 20, qv_Display().movieHeight = 200;
    qv_Movie_SetLayerUpdate([] { ++g_layerUpdates; });
    g_layerUpdates = 0;
    auto movie = std::make_shared<CountingMovie>();
    const struct {
        bool hasMovie;
        const qvImage* image;
        uint64_t draws;
    } cases[] = {{false, nullptr, 0}, {true, nullptr, 1}, {true, picture, 2}};
    for (const auto& c : cases) {
        movie->image = c.image;
        qv_Movie_SetCurrent(c.hasMovie ? movie : nullptr);
        device->ResetCallCounts();
        qv_Movie_FrameStep();
        EXPECT_EQ(device->calls()[qvGfxCall::draw], c.draws) << c.hasMovie << (c.image != nullptr);
    }
    EXPECT_EQ(g_layerUpdates, 3);
    EXPECT_EQ(callbacks, 3);
    EXPECT_EQ(qv_StateCache_GetTexture(0), picture->texture.get()); // the picture drawn last
    qv_Movie_SetLayerUpdate(nullptr);
    // The callback refers to a local counter and must be gone before the test returns.
    qv_Display().movieFrameCallback = nullptr;
    qv_Movie_SetCurrent(nullptr);
    qv_Image_Release(picture);
}

TEST_F(DisplayTest, DestroyingAViewportFreesItsWorkBlocks)
{
    qvViewport viewport;
    viewport.clearWork = qv_Mem_Alloc(64, 0);
    viewport.renderWork = qv_Mem_Alloc(600, 0);
    ASSERT_NE(viewport.clearWork, nullptr);
    // Freeing also sets the pointers to null, which is what lets the second call below pass
    // without freeing the blocks twice.
    qv_Viewport_FreeWorkBlocks(viewport);
    EXPECT_EQ(viewport.clearWork, nullptr);
    EXPECT_EQ(viewport.renderWork, nullptr);
    qv_Viewport_FreeWorkBlocks(viewport); // nothing left to free
}

} // namespace

namespace {

int g_languageBuilds = 0;

// The hook is kept outside the device: it runs at each reset, outlives the close and runs again
// when a device is handed over, giving 2 and then 3 builds.
TEST_F(DisplayTest, ProgramLanguageHookRunsAtEveryDeviceSetUp)
{
    g_languageBuilds = 0;
    qv_Display_SetProgramLanguageHook([] { ++g_languageBuilds; });
    ASSERT_EQ(qv_Display_ResetDevice(), 0);
    ASSERT_EQ(qv_Display_ResetDevice(), 0);
    EXPECT_EQ(g_languageBuilds, 2);
    qv_Display_Close();
    ASSERT_EQ(qv_Display_UseDevice(device.get(), params), 0);
    EXPECT_EQ(g_languageBuilds, 3);
    // The hook is global and no TearDown removes it. The reset that follows shows that a missing
    // hook is simply skipped, so the count stays at 3.
    qv_Display_SetProgramLanguageHook(nullptr);
    ASSERT_EQ(qv_Display_ResetDevice(), 0);
    EXPECT_EQ(g_languageBuilds, 3);
}

} // namespace
