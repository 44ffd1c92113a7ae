// Menu parts on screen: a background, a logo, a title and five buttons (each a graphic with a text
// label from the menus' text table, the third one lit), every picture and font one of our shipped
// menu assets, drawn by the parts through the renderer's menu draw seam into the 2-D queue
// on the OpenGL device under Xvfb and llvmpipe, against a committed reference picture.
// BRANNOC_UPDATE_REFERENCES=1 writes the reference instead of comparing.
#include "engine/render/GLTestWindow.h"
#include "engine/render/PictureCheck.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextTable.h"
#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Image.h"
#include "engine/render/ImageLoader.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/TextObject.h"
#include "engine/render/TextPlace.h"
#include "engine/render/TextureFile.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/draw/MenuDraw.h"
#include "menu/parts/LubeMIPGraphic.h"
#include "menu/parts/LubeMIPText.h"

#include "BrannocSourceDir.h"

#include <cstring>
#include <string>

using namespace QV;

namespace {

constexpr int W = 1280, H = 720;

// The shipped menu assets: the pictures menuart drew and tdxpack packed, the fonts fontbake
// baked and the menus' English text table, all under data/Menus.
const std::string g_menus = std::string(BRANNOC_SOURCE_DIR) + "/data/Menus";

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
    qv_Image_InstallFileReaders();
    ASSERT_EQ(qv_FileSystem_MountFolder(g_menus, "#TEXTURE"), 0);
    qv_TextTable_Create();
    ASSERT_EQ(qv_XML_LoadTable((g_menus + "/Text/MENU_TEXT.xml").c_str()), 0);
    qv_FontList_Acquire();
    // Registered at their baked sizes (a scale of 1).
    qv_Font_Add("UI_Body_18", "Fonts\\UI_Body_18", 1, 1);
    qv_Font_Add("UI_Title_32", "Fonts\\UI_Title_32", 1, 1);
    ASSERT_TRUE(qv_Font_FindByName("UI_Body_18") && qv_Font_FindByName("UI_Body_18")->font) << qv_Image_LastFileError();
    ASSERT_TRUE(qv_Font_FindByName("UI_Title_32") && qv_Font_FindByName("UI_Title_32")->font) << qv_Image_LastFileError();
    LubeImageRegistry::Acquire();

    {
        CLubeMenuItemPart root;
        auto* background = new CLubeMIPGraphic;
        root.AppendChild(background);
        ASSERT_TRUE(background->SetImageByName("Images\\background", false)) << qv_Image_LastFileError();
        background->size = {W, H};
        auto* emblem = new CLubeMIPGraphic;
        root.AppendChild(emblem);
        ASSERT_TRUE(emblem->SetImageByName("Images\\logo", false));
        EXPECT_EQ(emblem->size.x, 128.0f) << "the image sizes the part";
        emblem->position = {W / 2 - 64, 24};
        auto* title = new CLubeMIPText;
        title->position = {0, 152};
        title->size = {W, 48};
        title->alignment = LUBE_TEXT_CENTRE;
        title->fontName = "UI_Title_32";
        title->SetText(qv_TextTable_Get(L"MENU_TITLE_MAIN"));
        root.AppendChild(title);
        const wchar_t* const labels[] = {L"MENU_BUTTON_DUEL", L"MENU_BUTTON_CAMPAIGN", L"MENU_BUTTON_DECKS", L"MENU_BUTTON_OPTIONS",
                                         L"MENU_BUTTON_QUIT"};
        for (int i = 0; i < 5; ++i) {
            auto* button = new CLubeMIPGraphic;
            root.AppendChild(button);
            ASSERT_TRUE(button->SetImageByName(i == 2 ? "Images\\button_lit" : "Images\\button", false));
            button->position = {W / 2 - 160, 230.0f + float(i) * 90};
            button->size = {320, 64};
            auto* label = new CLubeMIPText;
            label->size = {320, 64};
            label->alignment = LUBE_TEXT_CENTRE;
            label->fontName = "UI_Body_18";
            label->SetText(qv_TextTable_Get(labels[i]));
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
    qv_FontList_Release();
    qv_TextTable_Destroy();
    qv_FileSystem_UnmountFolder(g_menus);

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

// A graphic given an image by name while the loader runs in the background: the image's load is
// queued (its record still has no size), and the part waits for it and takes its size.
TEST(PictureMenu, SetImageWaitsForAQueuedLoadAndTakesItsSize)
{
    qvtest::GLContext& ctx = qvtest::GLContext::Get(W, H);
    ASSERT_TRUE(ctx.device != nullptr) << "OpenGL device: " << ctx.error;
    qv_RenderLock_Create();
    qv_Shader_SetRequiredPixelLevel(1);
    qvPresentParams params;
    params.width = W, params.height = H;
    ASSERT_EQ(qv_Display_UseDevice(ctx.device.get(), params), 0);
    qv_Image_InstallFileReaders();
    ASSERT_EQ(qv_FileSystem_MountFolder(g_menus, "#TEXTURE"), 0);
    LubeImageRegistry::Acquire();
    LubeImageRegistry* registry = LubeImageRegistry::Get();
    ASSERT_TRUE(registry);

    qv_ImageLoader_BeginAsync();
    qvImage* queued = registry->Require("Images\\cursor");
    ASSERT_TRUE(queued) << qv_Image_LastFileError();
    EXPECT_EQ(queued->width, 0) << "the load is queued";
    {
        CLubeMIPGraphic cursor, button;
        EXPECT_TRUE(cursor.SetImageByName("Images\\cursor", false));
        EXPECT_EQ(cursor.size.x, 32.0f);
        EXPECT_EQ(cursor.size.y, 32.0f);
        EXPECT_TRUE(button.SetImageByName("Images\\button_lit", false));
        EXPECT_EQ(button.size.x, 256.0f);
        EXPECT_EQ(button.size.y, 64.0f);
        EXPECT_TRUE(queued->texture) << "loaded, not just measured";
    }
    qv_ImageLoader_EndAsync(true);
    registry->ReleaseByName("Images\\cursor");
    LubeImageRegistry::Unacquire();
    qv_FileSystem_UnmountFolder(g_menus);
}

// set_image_async does not wait: the part keeps its size while the load is queued and takes the
// image's size at the first update after the background load ends, whether the loader was in
// the background already or only for this image.
TEST(PictureMenu, SetImageAsyncTakesTheSizeWhenTheLoadEnds)
{
    qvtest::GLContext& ctx = qvtest::GLContext::Get(W, H);
    ASSERT_TRUE(ctx.device != nullptr) << "OpenGL device: " << ctx.error;
    qv_RenderLock_Create();
    qv_Shader_SetRequiredPixelLevel(1);
    qvPresentParams params;
    params.width = W, params.height = H;
    ASSERT_EQ(qv_Display_UseDevice(ctx.device.get(), params), 0);
    qv_Image_InstallFileReaders();
    ASSERT_EQ(qv_FileSystem_MountFolder(g_menus, "#TEXTURE"), 0);
    LubeImageRegistry::Acquire();
    {
        CLubeMIPGraphic cursor, button;
        cursor.size = {5, 7};
        ASSERT_TRUE(cursor.SetImageByName("Images\\cursor", true)) << qv_Image_LastFileError();
        qv_ImageLoader_BeginAsync(); // now the loader is in the background already
        ASSERT_TRUE(button.SetImageByName("Images\\button_lit", true)) << qv_Image_LastFileError();
        qv_ImageLoader_EndAsync(true);
        qv_ImageLoader_WaitUntilIdle();
        ASSERT_TRUE(cursor.Image()->texture) << "loaded";
        cursor.Update(16);
        button.Update(16);
        EXPECT_EQ(cursor.size.x, 32.0f);
        EXPECT_EQ(cursor.size.y, 32.0f);
        EXPECT_EQ(button.size.x, 256.0f);
        EXPECT_EQ(button.size.y, 64.0f);
        cursor.size = {5, 7};
        cursor.Update(16);
        EXPECT_EQ(cursor.size.x, 5.0f) << "taken once; a size set later stays";
    }
    LubeImageRegistry::Unacquire();
    qv_FileSystem_UnmountFolder(g_menus);
}

} // namespace
