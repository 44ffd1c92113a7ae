// Menu parts on screen: a background, a logo and five buttons (each a graphic with a text label,
// the third one lit) drawn by the parts through the renderer's menu draw seam into the 2-D queue
// on the OpenGL device under Xvfb and llvmpipe, against a committed reference picture.
// BRANNOC_UPDATE_REFERENCES=1 writes the reference instead of comparing.
#include "engine/render/GLTestWindow.h"
#include "engine/render/PictureCheck.h"

#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Image.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/TextPlace.h"
#include "menu/LubeImageRegistry.h"
#include "menu/LubeMIPGraphic.h"
#include "menu/LubeMIPText.h"
#include "menu/MenuDraw.h"

#include "BrannocSourceDir.h"

#include <cstring>
#include <string>

using namespace QV;

namespace {

constexpr int W = 1280, H = 720;

// Our own art, made here: a vertical gradient for the background and a ringed disc for the logo.
qvImage* MakeImage(const char* name, int w, int h, bool disc)
{
    qvImage* image = qv_Image_Create(name, w, h, QV_IMAGE_ARGB8888, 0, 0);
    image->flags2 |= QV_IMG2_SINGLE_LEVEL;
    qv_Image_ReleaseDeviceObjects(image);
    EXPECT_EQ(qv_Image_CreateDeviceObjects(image), 0);
    EXPECT_EQ(qv_LockImgMap(image, -1), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (disc) {
                const int dx = x - w / 2, dy = y - h / 2, d2 = dx * dx + dy * dy;
                const bool inside = d2 < (w * w) / 4;
                const bool ring = d2 > (w * w) / 9;
                qv_Image_SetPixel(image, x, y, inside ? 255 : 0, ring ? 240 : 250, ring ? 180 : 220, ring ? 40 : 120);
            } else {
                qv_Image_SetPixel(image, x, y, 255, uint8_t(20 + y), uint8_t(30 + y / 2), uint8_t(80 + y));
            }
        }
    EXPECT_EQ(qv_Image_Unlock(image, -1), 0);
    return image;
}

TEST(PictureMenu, TheMenuMatchesItsReferencePicture)
{
    qvtest::GLContext& ctx = qvtest::GLContext::Get(W, H);
    ASSERT_TRUE(ctx.device != nullptr) << "OpenGL device: " << ctx.error;
    GfxDevice* device = ctx.device.get();
    qv_RenderLock_Create();
    qv_Shader_SetRequiredPixelLevel(1);
    qvPresentParams params;
    params.width = W, params.height = H;
    ASSERT_EQ(qv_Display_UseDevice(device, params), 0);
    LubeImageRegistry::Acquire();
    qvImage* gradient = MakeImage("menu_background", 4, 128, false);
    qvImage* logo = MakeImage("menu_logo", 64, 64, true);

    {
        CLubeMenuItemPart root;
        auto* background = new CLubeMIPGraphic;
        background->SetImageObject(gradient);
        background->size = {W, H};
        root.AppendChild(background);
        auto* emblem = new CLubeMIPGraphic;
        emblem->SetImageObject(logo);
        emblem->position = {W / 2 - 64, 40};
        emblem->size = {128, 128};
        root.AppendChild(emblem);
        for (int i = 0; i < 5; ++i) {
            auto* button = new CLubeMIPGraphic;
            button->position = {W / 2 - 160, 220.0f + float(i) * 90};
            button->size = {320, 64};
            button->packedColour = i == 2 ? 0xFFE0A030u : 0xFF3A4A7Au;
            root.AppendChild(button);
            auto* label = new CLubeMIPText;
            label->size = {320, 64};
            label->alignment = LUBE_TEXT_CENTRE;
            label->SetText(L"Button " + std::to_wstring(i + 1));
            button->AppendChild(label);
        }

        qv_Display_BeginScene();
        qv_Render_RestoreBackBuffer();
        device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f, 0);
        qv_Text_SetRunSink(qv_Draw2D_TextRun);
        qv_Text_SetContinuation(false);
        qv_MenuDraw_Set(qv_MenuDraw_Renderer());
        root.RenderAsRoot(DrawState{});
        qv_MenuDraw_Set(nullptr);
        qv_Text_SetRunSink(nullptr);
        size_t quads = 0;
        for (const qvDraw2DItem* item = qv_Draw2D_Head(); item; item = item->next) quads += item->kind != QV_DRAW2D_BLOCK;
        EXPECT_EQ(quads, 7u) << "one quad per graphic";
        qv_Draw2D_Draw();
        qv_Display_EndScene();
    }

    GfxSurfacePtr bb = device->GetBackBuffer();
    GfxSurfacePtr copy = device->CreateOffscreenPlainSurface(bb->width, bb->height, bb->format, POOL_SYSTEMMEM);
    ASSERT_EQ(device->GetRenderTargetData(bb.get(), copy.get()), GFX_OK);
    qvLockedRect r;
    ASSERT_EQ(copy->LockRect(r, LOCK_READONLY), GFX_OK);
    std::vector<uint32_t> got(size_t(W * H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t p;
            std::memcpy(&p, static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, 4);
            got[size_t(y * W + x)] = p | 0xFF000000u;
        }
    copy->UnlockRect();
    copy.reset();
    LubeImageRegistry::Unacquire();
    qv_Image_Release(gradient);
    qv_Image_Release(logo);

    const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/menu/references/picture_menu.png";
    const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(qvtest::WritePng(reference, got, W, H, false));
        GTEST_SKIP() << "reference written: " << reference;
    }
    std::vector<uint32_t> want;
    int w = 0, h = 0;
    ASSERT_TRUE(qvtest::ReadPng(reference, want, w, h)) << "no reference picture " << reference;
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    const qvtest::PictureResult result = qvtest::ComparePicture(got, want, W, H, {}, "picture_menu");
    EXPECT_TRUE(result.passed) << result.message;
}

} // namespace
