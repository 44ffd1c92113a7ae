// The post-processing chain on the OpenGL device under Xvfb: with glow mode off the scene reaches
// the back buffer unchanged; with it on, pixels the scene marks in its alpha bloom into their
// surroundings while the unmarked ones far away stay as they were; the blurs read point-sampled
// give the bilinear picture exactly.
#include "GLTestWindow.h"

#include "engine/render/DeviceResources.h"
#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/PostProcess.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/system/Clock.h"

#include <algorithm>
#include <cmath>

#include <cstring>

using namespace QV;

namespace {

class ScriptedClockForHDR final : public ITimeSource {
public:
    int64_t ms = 1000;
    int64_t Milliseconds() override { return ms; }
    int64_t PreciseTicks() override { return ms; }
    int64_t PreciseFrequency() override { return 1000; }
    void Wait(int64_t wait) override { ms += wait; }
};

class GLPostProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = &qvtest::GLContext::Get();
        ASSERT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        qvPresentParams params;
        params.width = params.height = 256;
        ASSERT_EQ(qv_Display_UseDevice(ctx->device.get(), params), 0);
        chain = qv_PostProcess_CreateChain();
        // A dark grey scene with a bright square marked to glow (alpha 0) in its middle.
        scene = qv_Image_Create("scene", 256, 256, QV_IMAGE_ARGB8888, 0, 0);
        scene->flags2 |= QV_IMG2_SINGLE_LEVEL;
        qv_Image_ReleaseDeviceObjects(scene);
        ASSERT_EQ(qv_Image_CreateDeviceObjects(scene), 0);
        ASSERT_EQ(qv_LockImgMap(scene, -1), 0);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const bool square = x >= 112 && x < 144 && y >= 112 && y < 144;
                if (square) qv_Image_SetPixel(scene, x, y, 0, 255, 255, 255);
                else qv_Image_SetPixel(scene, x, y, 255, 40, uint8_t(x), uint8_t(y));
            }
        ASSERT_EQ(qv_Image_Unlock(scene, -1), 0);
    }
    void TearDown() override
    {
        qv_Render_GlowOff();
        qv_PostProcess_DestroyChain();
        if (scene) qv_Image_Release(scene);
        qv_Render_ReleaseTargets();
        qv_Render_TakeBackBufferReferences();
    }
    uint32_t Back(int x, int y)
    {
        GfxDevice* device = ctx->device.get();
        GfxSurfacePtr bb = device->GetBackBuffer();
        GfxSurfacePtr copy = device->CreateOffscreenPlainSurface(bb->width, bb->height, bb->format, POOL_SYSTEMMEM);
        EXPECT_EQ(device->GetRenderTargetData(bb.get(), copy.get()), GFX_OK);
        qvLockedRect r;
        EXPECT_EQ(copy->LockRect(r, LOCK_READONLY), GFX_OK);
        uint32_t pixel = 0;
        std::memcpy(&pixel, static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, 4);
        copy->UnlockRect();
        return pixel & 0xFFFFFF;
    }
    qvtest::GLContext* ctx = nullptr;
    PPEffectChain* chain = nullptr;
    qvImage* scene = nullptr;
};

TEST_F(GLPostProcessTest, GlowOffCopiesExactlyAndGlowOnBloomsTheMarkedPixels)
{
    qv_Display_BeginScene();
    qv_PostProcess_Apply(scene);
    struct Probe {
        int x, y;
    } const probes[] = {{10, 10}, {100, 128}, {128, 100}, {200, 50}, {128, 128}};
    for (const Probe& p : probes) {
        const bool square = p.x >= 112 && p.x < 144 && p.y >= 112 && p.y < 144;
        const uint32_t want = square ? 0xFFFFFFu : (40u << 16 | uint32_t(p.x) << 8 | uint32_t(p.y));
        EXPECT_EQ(Back(p.x, p.y), want) << p.x << "," << p.y;
    }

    qv_Render_GlowOn();
    qv_PostProcess_Apply(scene);
    qv_Display_EndScene();
    auto channel = [](uint32_t c, int shift) { return int((c >> shift) & 0xFF); };
    // Beside the square the glow adds light; far away the scene is as it was.
    const uint32_t near = Back(106, 128), far = Back(10, 10);
    EXPECT_GT(channel(near, 16), 40 + 8) << std::hex << near;
    EXPECT_LE(std::abs(channel(far, 16) - 40), 2) << std::hex << far;
    EXPECT_LE(std::abs(channel(far, 8) - 10), 2) << std::hex << far;
}

// The largest difference of any channel between two images' content (inside the one-texel
// borders), and how many content pixels of a are lit.
struct Difference {
    int largest = 0, lit = 0;
};
Difference Compare(qvImage* a, qvImage* b)
{
    Difference d;
    EXPECT_EQ(qv_LockImgMap(a, -1, true), 0);
    EXPECT_EQ(qv_LockImgMap(b, -1, true), 0);
    for (int y = 1; y + 1 < a->height; ++y)
        for (int x = 1; x + 1 < a->width; ++x) {
            const uint8_t* p = a->pixels + y * a->pitch + x * 4;
            const uint8_t* q = b->pixels + y * b->pitch + x * 4;
            for (int ch = 0; ch < 4; ++ch) d.largest = std::max(d.largest, std::abs(int(p[ch]) - int(q[ch])));
            d.lit += (p[0] | p[1] | p[2]) != 0;
        }
    qv_Image_Unlock(b, -1);
    qv_Image_Unlock(a, -1);
    return d;
}

// A glowing column at the right edge of the screen lights its own edge and nothing at the left
// edge: the bloom's wide taps past the borders read black (the images clamped), not the far side
// of the picture.
TEST_F(GLPostProcessTest, TheGlowAtOneEdgeDoesNotWrapToTheOther)
{
    ASSERT_EQ(qv_LockImgMap(scene, -1), 0);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool column = x >= 232 && y >= 96 && y < 160;
            if (column) qv_Image_SetPixel(scene, x, y, 0, 255, 255, 255);
            else qv_Image_SetPixel(scene, x, y, 255, 40, 40, 40);
        }
    ASSERT_EQ(qv_Image_Unlock(scene, -1), 0);
    qv_Render_GlowOn();
    qv_Display_BeginScene();
    qv_PostProcess_Apply(scene);
    qv_Display_EndScene();
    auto red = [](uint32_t c) { return int((c >> 16) & 0xFF); };
    EXPECT_GT(red(Back(226, 128)), 40 + 8) << "the column's own glow";
    for (int x : {0, 3, 8, 16, 60, 120})
        EXPECT_LE(red(Back(x, 128)), 40 + 1) << "light at the far edge, x " << x << ": " << std::hex << Back(x, 128);
}

// The 4 x 4 down-sample at the head of the tone-mapping path: each texel of "Downscaled Render Target"
// is the average of its sixteen scene texels (green runs with x, blue with y, alpha marks the
// square), so a tap off by a texel or a filter that weighs unequally shows.
TEST_F(GLPostProcessTest, TheDownSampleAveragesEachFourByFourBlock)
{
    chain->hdrEnabled = true; // the tone-mapping path keeps the down-sample as an image
    qv_Display_BeginScene();
    qv_PostProcess_Apply(scene);
    qv_Display_EndScene();
    qvImage* down = chain->downscaled;
    ASSERT_NE(down, nullptr);
    ASSERT_EQ(down->width, 64);
    ASSERT_EQ(qv_LockImgMap(down, -1, true), 0);
    struct Block {
        int i, j;
    } const blocks[] = {{0, 0}, {2, 5}, {27, 30}, {29, 29}, {40, 33}, {63, 63}};
    for (const Block& b : blocks) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, down->pixels + b.j * down->pitch + b.i * 4, 4);
        const bool square = b.i >= 28 && b.i < 36 && b.j >= 28 && b.j < 36;
        const double green = square ? 255 : 4 * b.i + 1.5, blue = square ? 255 : 4 * b.j + 1.5, alpha = square ? 0 : 255;
        EXPECT_LE(std::abs(double((pixel >> 8) & 0xFF) - green), 0.5) << b.i << "," << b.j << ": " << std::hex << pixel;
        EXPECT_LE(std::abs(double(pixel & 0xFF) - blue), 0.5) << b.i << "," << b.j << ": " << std::hex << pixel;
        EXPECT_LE(std::abs(double(pixel >> 24) - alpha), 0.5) << b.i << "," << b.j << ": " << std::hex << pixel;
    }
    qv_Image_Unlock(down, -1);
}

// The glow's bright pass makes the 4 x 4 down-sample's texels under each of its bilinear taps
// itself: its picture must be the one the tint pass (program 72) makes of the down-sample image
// (content to content, stretched as the glow path reads it) within two steps of rounding (the
// down-sample's own rounding to eight bits, the sampler's eight-bit weights).
TEST_F(GLPostProcessTest, TheGlowsBrightPassIsTheTintOfTheDownSample)
{
    chain->hdrEnabled = true;
    qv_Display_BeginScene();
    qv_PostProcess_Apply(scene);
    qvImage* down = chain->downscaled;
    ASSERT_NE(down, nullptr);
    chain->hdrEnabled = false;
    qv_Render_GlowOn();
    qv_PostProcess_Apply(scene);
    qvImage* bright = chain->brightPass;
    ASSERT_NE(bright, nullptr);
    ASSERT_EQ(chain->programs.front(), 76); // no down-sample pass of its own
    qvImage* reference = qv_Image_Create("tint of the down-sample", bright->width, bright->height, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    ASSERT_NE(reference, nullptr);
    uint32_t colour;
    float scale, multiplier, deviation;
    qv_Display_GetGamma(&colour, &scale, &multiplier, &deviation);
    qvScreenPass tint;
    tint.builtIn = 72;
    tint.constants = {{float((colour >> 16) & 0xFF) / 255.0f * scale, float((colour >> 8) & 0xFF) / 255.0f * scale, float(colour & 0xFF) / 255.0f * scale, 1.0f}};
    tint.sampler.mipFilter = TEXF_NONE;
    tint.hasSource = tint.hasDestination = true;
    tint.source = {1, 1, down->width - 1, down->height - 1};
    tint.destination = {1, 1, bright->width - 1, bright->height - 1};
    ASSERT_TRUE(qv_Render_ImageBlit(reference, down, tint));
    qv_Render_RestoreBackBuffer();
    qv_Display_EndScene();
    const Difference d = Compare(bright, reference);
    EXPECT_LE(d.largest, 2);
    EXPECT_GT(d.lit, 16); // the marked square's light is in it
    qv_Image_Release(reference);
}

// The 13-tap blur of the screen passes (program 52) from the content of one bordered image to the
// content of another, read bilinearly with a linear mip filter (the default sampler): the
// reference the glow path's own passes are held to.
qvImage* ReferenceBlur(const char* name, qvImage* source, int w, int h, const float (*offsets)[4] = nullptr)
{
    qvImage* out = qv_Image_Create(name, w, h, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    if (!out) return nullptr;
    qvScreenPass pass;
    pass.builtIn = offsets ? 65 : 52;
    if (offsets) {
        for (int i = 0; i < 4; ++i) pass.constants.push_back({offsets[i][0], offsets[i][1], 0, 0});
    } else {
        float o[13][4], weights[13][4];
        qv_Render_GaussianTable(source->width, source->height, 1.0f, o, weights);
        pass.constants.assign(32, std::array<float, 4>{0, 0, 0, 0});
        for (int i = 0; i < 13; ++i) {
            pass.constants[size_t(i)] = {o[i][0], o[i][1], 0, 0};
            pass.constants[size_t(16 + i)] = {weights[i][0], weights[i][1], weights[i][2], weights[i][3]};
        }
    }
    pass.hasSource = pass.hasDestination = true;
    pass.source = {1, 1, source->width - 1, source->height - 1};
    pass.destination = {1, 1, w - 1, h - 1};
    GfxDevice* device = qv_Gfx_Device();
    device->SetRenderTarget(0, out->surface.get());
    device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    if (!qv_Render_ImageBlit(out, source, pass)) {
        qv_Image_Release(out);
        return nullptr;
    }
    return out;
}

// The glow path's first blur and the 2 x 2 average after it are one pass, read bilinearly on the
// corners the averaged texels share: its picture must be the two passes' (the blur, then the
// average of its four texels) within one step of rounding. Its same-size blur after that is read
// point-sampled: the taps land on texel centres, so it must be the bilinear blur exactly.
TEST_F(GLPostProcessTest, TheGlowsBlursAreTheBilinearPassesPictures)
{
    qv_Render_GlowOn();
    qv_Display_BeginScene();
    qv_PostProcess_Apply(scene);
    qvImage* bright = chain->brightPass;
    qvImage* averaged = chain->bloomSource;
    qvImage* blurred = chain->bloomTextures[1];
    ASSERT_TRUE(bright && averaged && blurred);

    qvImage* blur = ReferenceBlur("bilinear blur", bright, bright->width, bright->height);
    ASSERT_NE(blur, nullptr);
    const float corners[4][4] = {{-0.5f / float(blur->width), -0.5f / float(blur->height)},
                                 {0.5f / float(blur->width), -0.5f / float(blur->height)},
                                 {-0.5f / float(blur->width), 0.5f / float(blur->height)},
                                 {0.5f / float(blur->width), 0.5f / float(blur->height)}};
    qvImage* average = ReferenceBlur("2 x 2 average", blur, averaged->width, averaged->height, corners);
    ASSERT_NE(average, nullptr);
    qvImage* second = ReferenceBlur("bilinear blur of the average", averaged, blurred->width, blurred->height);
    ASSERT_NE(second, nullptr);
    qv_Render_RestoreBackBuffer();
    qv_Display_EndScene();

    const Difference first = Compare(averaged, average);
    EXPECT_LE(first.largest, 1);
    EXPECT_GT(first.lit, 16); // the square's glow is in it
    const Difference exact = Compare(blurred, second);
    EXPECT_EQ(exact.largest, 0);
    EXPECT_GT(exact.lit, 16);
    qv_Image_Release(second);
    qv_Image_Release(average);
    qv_Image_Release(blur);
}

// A plain picture of one colour (alpha 255), or a ramp across its width when ramp is set.
qvImage* Flat(const char* name, int w, int h, uint32_t rgb, bool ramp = false)
{
    qvImage* image = qv_Image_Create(name, w, h, QV_IMAGE_ARGB8888, 0, 0);
    image->flags2 |= QV_IMG2_SINGLE_LEVEL;
    qv_Image_ReleaseDeviceObjects(image);
    EXPECT_EQ(qv_Image_CreateDeviceObjects(image), 0);
    EXPECT_EQ(qv_LockImgMap(image, -1), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (ramp) qv_Image_SetPixel(image, x, y, 255, uint8_t(255 - x), uint8_t(x), 0);
            else qv_Image_SetPixel(image, x, y, 255, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
        }
    EXPECT_EQ(qv_Image_Unlock(image, -1), 0);
    return image;
}

// The combining program reads its second texture through the second coordinate set, which a
// screen quad fills from its one set: the ramp must be read across the screen, not at its corner.
TEST_F(GLPostProcessTest, AScreenQuadDeliversItsCoordinatesToTheSecondStage)
{
    qvImage* base = Flat("base", 256, 256, 0x000030);
    qvImage* ramp = Flat("ramp", 256, 1, 0, true);
    qvSamplerRecord point;
    point.addressU = point.addressV = point.addressW = TADDRESS_CLAMP;
    point.minFilter = point.magFilter = TEXF_POINT;
    point.mipFilter = TEXF_NONE;
    const qvSamplerRecord* samplers[1] = {&point};
    qvImage* extra[1] = {ramp};
    qv_Render_RestoreBackBuffer();
    qv_Display_BeginScene();
    qv_Draw2D_SetProgram(74);
    ASSERT_EQ(qv_Draw2D_DrawScreenRect(base, 0, 0, 256, 256, 0xFFFFFFFF, 9, false, extra, 1, samplers), 0);
    qv_Draw2D_SetProgram(0);
    qv_Display_EndScene();
    for (int x : {10, 128, 200}) {
        const uint32_t got = Back(x, 64);
        EXPECT_LE(std::abs(int((got >> 16) & 0xFF) - (255 - x)), 2) << x << ": " << std::hex << got;
        EXPECT_LE(std::abs(int((got >> 8) & 0xFF) - x), 2) << x << ": " << std::hex << got;
        EXPECT_LE(std::abs(int(got & 0xFF) - 0x30), 2) << x << ": " << std::hex << got;
    }
    qv_Image_Release(ramp);
    qv_Image_Release(base);
}

TEST_F(GLPostProcessTest, TheFrontEndProgramsGradeOrMapTheFrame)
{
    GfxDevice* device = ctx->device.get();
    qv_PostProcess_Enable(true);
    ASSERT_NE(chain->targets[0], nullptr);
    auto frame = [&](uint32_t colour) {
        qv_Render_RestoreBackBuffer();
        qv_Display_BeginScene();
        device->Clear(CLEAR_TARGET, 0xFF000000 | colour, 1.0f, 0);
        qv_PostProcess_Apply(scene);
        qv_Display_EndScene();
        return Back(128, 128);
    };
    auto near = [](uint32_t got, uint32_t want, int tolerance) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance) return false;
        return true;
    };
    // Saturation 255, brightness and contrast 64: the colours are kept.
    chain->frontEndProgram = 63;
    chain->frontEndValues[0] = 255, chain->frontEndValues[1] = 64, chain->frontEndValues[2] = 64;
    for (uint32_t c : {0x204060u, 0x808080u, 0xC03010u}) {
        const uint32_t got = frame(c);
        EXPECT_TRUE(near(got, c, 3)) << std::hex << got << " for " << c;
    }
    // Saturation 0 makes grey.
    chain->frontEndValues[0] = 0;
    const uint32_t grey = frame(0xC03010);
    EXPECT_TRUE(near(grey, (grey & 0xFF) * 0x010101u, 2)) << std::hex << grey;

    // The tone map looks the frame's grey up in a ramp: red falls and green rises along it.
    qvImage* ramp = Flat("ramp", 256, 1, 0, true);
    chain->toneMapTexture = ramp;
    chain->frontEndProgram = 64;
    const uint32_t dark = frame(0x202020), light = frame(0xE0E0E0);
    EXPECT_GT((dark >> 16) & 0xFF, 0xC0u) << std::hex << dark;
    EXPECT_LT((dark >> 8) & 0xFF, 0x40u) << std::hex << dark;
    EXPECT_LT((light >> 16) & 0xFF, 0x40u) << std::hex << light;
    EXPECT_GT((light >> 8) & 0xFF, 0xC0u) << std::hex << light;
}

TEST_F(GLPostProcessTest, TheAdaptedLuminanceFollowsTheRuleWithinItsClamps)
{
    ScriptedClockForHDR clock;
    qv_Time_SetSource(&clock);
    chain->hdrEnabled = true;
    auto adapted = [&](qvImage* picture) {
        qv_Display_BeginScene();
        qv_PostProcess_Apply(picture);
        qv_Display_EndScene();
        float value = -1.0f;
        qvImage* lum = chain->adaptedLuminance[0];
        if (qv_LockImgMap(lum, -1, true) == 0) {
            std::memcpy(&value, lum->pixels, 4);
            qv_Image_Unlock(lum, -1);
        }
        return value;
    };
    // A constant grey of luminance 0.5: the first adaptation sees 100 s and reaches it.
    qvImage* grey = Flat("grey", 256, 256, 0x808080);
    const float measured = 128.0f / 255.0f;
    const float first = adapted(grey);
    EXPECT_NEAR(first, measured, 0.02f);
    // A dark frame 0.1 s later moves it by 1 - 0.98^(0.1 x 30) of the way.
    qvImage* dark = Flat("dark", 256, 256, 0x202020);
    clock.ms += 100;
    const float target = 32.0f / 255.0f;
    const float second = adapted(dark);
    EXPECT_NEAR(second, first + (target - first) * (1.0f - std::pow(0.98f, 3.0f)), 0.02f);
    // Black for long enough: held at the lower clamp.
    qvImage* black = Flat("black", 256, 256, 0x000000);
    clock.ms += 100000;
    EXPECT_NEAR(adapted(black), chain->minAdaptedLuminance, 1e-3f);
    qv_Image_Release(grey);
    qv_Image_Release(dark);
    qv_Image_Release(black);
    qv_Time_SetSource(nullptr);
}

TEST_F(GLPostProcessTest, TheCurrentTargetIsCopiedIntoAnImage)
{
    GfxDevice* device = ctx->device.get();
    qv_Render_RestoreBackBuffer();
    qv_Display_BeginScene();
    device->Clear(CLEAR_TARGET, 0xFF3060A0, 1.0f, 0);
    qvImage* copy = qv_Image_Create("copy", 64, 64, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(qv_Display_CopyRenderTargetToImage(copy));
    qv_Display_EndScene();
    EXPECT_EQ(qv_Render_CurrentTarget(0), device->GetBackBuffer().get());
    ASSERT_EQ(qv_LockImgMap(copy, -1, true), 0);
    uint32_t pixel = 0;
    std::memcpy(&pixel, copy->pixels + 32 * copy->pitch + 32 * 4, 4);
    qv_Image_Unlock(copy, -1);
    EXPECT_EQ(pixel & 0xFFFFFF, 0x3060A0u);
    EXPECT_FALSE(qv_Display_CopyRenderTargetToImage(nullptr));
    qv_Image_Release(copy);
}

} // namespace
