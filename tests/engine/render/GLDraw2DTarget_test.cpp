// The 2-D queue's target switch and whole-screen copy on the OpenGL device under Xvfb: items
// queued between BeginTarget and EndTarget land in the target and not on the screen, the ones
// after it on the screen again, a copied target shows what was drawn into it texel for pixel in a
// later frame (the device's copy, or the quad where it cannot copy), a target left open is closed by the queue's end, and images that cannot be
// targets or copies are refused.
#include "GLTestWindow.h"

#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"

#include <cstring>
#include <vector>

using namespace QV;

namespace {

// The shared test context's back buffer (every test of the program draws into one of this size).
constexpr int TARGET_SIDE = 256;

// The back buffer's pixels as 0xRRGGBB (its alpha is not shown).
std::vector<uint32_t> backBufferRgb(GfxDevice* device)
{
    GfxSurfacePtr bb = device->GetBackBuffer();
    GfxSurfacePtr copy = device->CreateOffscreenPlainSurface(bb->width, bb->height, bb->format, POOL_SYSTEMMEM);
    std::vector<uint32_t> out(size_t(bb->width) * size_t(bb->height));
    EXPECT_EQ(device->GetRenderTargetData(bb.get(), copy.get()), GFX_OK);
    qvLockedRect r;
    EXPECT_EQ(copy->LockRect(r, LOCK_READONLY), GFX_OK);
    for (int y = 0; y < bb->height; ++y)
        for (int x = 0; x < bb->width; ++x) {
            uint32_t p;
            std::memcpy(&p, static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, 4);
            out[size_t(y * bb->width + x)] = p & 0xFFFFFFu;
        }
    copy->UnlockRect();
    return out;
}

struct TargetFrame {
    GfxDevice* device;
    void Begin(uint32_t clear)
    {
        qv_Display_BeginScene();
        qv_Render_RestoreBackBuffer();
        device->Clear(CLEAR_TARGET, clear, 1.0f, 0);
    }
    std::vector<uint32_t> End()
    {
        qv_Draw2D_Draw();
        qv_Display_EndScene();
        return backBufferRgb(device);
    }
};

uint32_t at(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y * TARGET_SIDE + x)]; }

TEST(GLDraw2DTarget, ItemsDrawnIntoATargetShowWhereItIsCopiedNotWhereTheyWereQueued)
{
    qvtest::GLContext& ctx = qvtest::GLContext::Get();
    ASSERT_TRUE(ctx.device != nullptr) << "OpenGL device: " << ctx.error;
    qv_RenderLock_Create();
    qv_Shader_SetRequiredPixelLevel(1);
    qvPresentParams params;
    params.width = params.height = TARGET_SIDE;
    ASSERT_EQ(qv_Display_UseDevice(ctx.device.get(), params), 0);
    qvImage* held = qv_Image_Create("held picture", TARGET_SIDE, TARGET_SIDE, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    ASSERT_NE(held, nullptr);
    TargetFrame frame{ctx.device.get()};

    // Frame 1: a red block into the target (cleared to slate first), a green one after it on the
    // screen, which stays blue where the red block was queued.
    frame.Begin(0xFF0000C0);
    ASSERT_TRUE(qv_Draw2D_BeginTarget(held, true, 0xFF304050));
    qv_Draw2D_Rect(0xFFFF0000, 10, 10, 40, 30, nullptr);
    qv_Draw2D_EndTarget();
    qv_Draw2D_Rect(0xFF00FF00, 80, 80, 20, 20, nullptr);
    std::vector<uint32_t> got = frame.End();
    EXPECT_EQ(at(got, 20, 20), 0x0000C0u) << "the target's item reached the screen";
    EXPECT_EQ(at(got, 90, 90), 0x00FF00u) << "the item after the target did not";

    // Frame 2: the target copied over the whole screen shows the red block on slate, pixel for
    // pixel (its edges where they were drawn), without the green block; an item after the copy
    // is drawn over it.
    frame.Begin(0xFF000000);
    ASSERT_TRUE(qv_Draw2D_CopyImage(held));
    qv_Draw2D_Rect(0xFFFFFF00, 110, 110, 10, 10, nullptr);
    got = frame.End();
    const struct {
        int x, y;
        uint32_t want;
    } cases[] = {{10, 10, 0xFF0000u}, {49, 39, 0xFF0000u}, {9, 10, 0x304050u}, {50, 20, 0x304050u}, {20, 40, 0x304050u}, {90, 90, 0x304050u}, {0, 0, 0x304050u}, {255, 255, 0x304050u}, {115, 115, 0xFFFF00u}};
    for (const auto& c : cases) EXPECT_EQ(at(got, c.x, c.y), c.want) << c.x << "," << c.y;

    // Frame 3: a target begun and never ended takes the rest of that queue; the next frame's
    // items are on the screen again.
    frame.Begin(0xFF000000);
    ASSERT_TRUE(qv_Draw2D_BeginTarget(held, false, 0));
    qv_Draw2D_Rect(0xFFFFFFFF, 60, 60, 10, 10, nullptr);
    got = frame.End();
    EXPECT_EQ(at(got, 65, 65), 0x000000u);
    frame.Begin(0xFF000000);
    qv_Draw2D_Rect(0xFF00FFFF, 0, 0, 8, 8, nullptr);
    ASSERT_TRUE(qv_Draw2D_CopyImage(held));
    got = frame.End();
    EXPECT_EQ(at(got, 65, 65), 0xFFFFFFu) << "the open target's item went elsewhere";
    EXPECT_EQ(at(got, 15, 15), 0xFF0000u) << "an uncleared target kept what it held";
    EXPECT_EQ(at(got, 2, 2), 0x304050u) << "the copy covers what was queued before it";

    // Refused: a picture that is no target, a target of another size; nothing is queued.
    qvImage* plain = qv_Image_Create("plain picture", TARGET_SIDE, TARGET_SIDE, QV_IMAGE_ARGB8888, 0, 0);
    qvImage* small = qv_Image_Create("small target", TARGET_SIDE / 2, TARGET_SIDE / 2, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    ASSERT_TRUE(plain && small);
    const size_t queued = qv_Draw2D_QueuedCount();
    EXPECT_FALSE(qv_Draw2D_BeginTarget(plain, true, 0));
    EXPECT_FALSE(qv_Draw2D_BeginTarget(small, true, 0));
    EXPECT_FALSE(qv_Draw2D_BeginTarget(nullptr, true, 0));
    EXPECT_FALSE(qv_Draw2D_CopyImage(small));
    EXPECT_FALSE(qv_Draw2D_CopyImage(nullptr));
    EXPECT_EQ(qv_Draw2D_QueuedCount(), queued);
    qv_Image_Release(plain);
    qv_Image_Release(small);
    qv_Image_Release(held);
    qv_Render_ReleaseTargets();
    qv_Render_TakeBackBufferReferences();
}

} // namespace
