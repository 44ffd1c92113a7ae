// The post-processing chain on the OpenGL device under Xvfb: with glow mode off the scene reaches
// the back buffer unchanged; with it on, pixels the scene marks in its alpha bloom into their
// surroundings while the unmarked ones far away stay as they were.
#include "GLTestWindow.h"

#include "engine/render/DeviceResources.h"
#include "engine/render/Display.h"
#include "engine/render/PostProcess.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"

#include <cstring>

using namespace QV;

namespace {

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
