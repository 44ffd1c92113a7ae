// The picture menu run as a menu: "menus.test.picture_menu" (fixtures/frame/picture_menu.lua and
// picture_item.lua) pushes five buttons, each a plate of our shipped button image and a label from
// the menus' text table, on the recorded-input host; the selected button shows the lit plate. The
// frame after a recorded "down" is drawn through the renderer's menu draw seam on the OpenGL
// device under Xvfb and compared with its reference picture, and so is the frame after XTest
// moved the X server's pointer onto the third button and clicked, the frame after XTest typed
// into a line edit above the buttons, and polygons and a bar beside them. BRANNOC_UPDATE_REFERENCES=1 writes
// the reference instead of comparing.
#include "MenuHost.h"

#include "engine/render/GLTestWindow.h"
#include "engine/render/PictureCheck.h"

#include "engine/data/TextTable.h"
#include "engine/render/Display.h"
#include "engine/render/Draw2D.h"
#include "engine/render/RenderLock.h"
#include "engine/render/RenderTargets.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/TextObject.h"
#include "engine/render/TextPlace.h"
#include "engine/render/TextureFile.h"
#include "engine/script/LuaStack.h"
#include "menu/draw/MenuDraw.h"
#include "menu/parts/LubeMIPBar.h"
#include "menu/parts/LubePartFactory.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace QV;

namespace {

constexpr int W = 1280, H = 720;
const std::string g_menus = std::string(BRANNOC_SOURCE_DIR) + "/data/Menus";

class PictureMenuInput : public menuhost::MenuHost {
protected:
    void SetUp() override
    {
        // The GL window first: its video driver is X11, the host's input then shares it.
        ctx = &qvtest::GLContext::Get(W, H);
        ASSERT_TRUE(ctx->device != nullptr) << "OpenGL device: " << ctx->error;
        MenuHost::SetUp();
        qv_RenderLock_Create();
        qv_Shader_SetRequiredPixelLevel(1);
        qvPresentParams params;
        params.width = W, params.height = H;
        ASSERT_EQ(qv_Display_UseDevice(ctx->device.get(), params), 0);
        qv_Image_InstallFileReaders();
        ASSERT_EQ(qv_FileSystem_MountFolder(g_menus, "#TEXTURE"), 0);
        qv_TextTable_Create();
        ASSERT_EQ(qv_XML_LoadTable((g_menus + "/Text/MENU_TEXT.xml").c_str()), 0);
        // The menu system finds fonts in its font folder, "Art_Assets\\Fonts" of the textures:
        // a folder of ours holds copies of the shipped fonts there.
        fonts = std::filesystem::temp_directory_path() / ("picturemenufonts" + std::to_string(getpid()));
        std::filesystem::create_directories(fonts / "Art_Assets" / "Fonts");
        std::filesystem::copy(g_menus + "/Fonts", fonts / "Art_Assets" / "Fonts");
        ASSERT_EQ(qv_FileSystem_MountFolder(fonts.string(), "#TEXTURE"), 0);
        qv_FontList_Acquire();
        qv_Font_Add("UI_Body_18", "UI_Body_18", 1, 1);
        ASSERT_TRUE(qv_Font_FindByName("UI_Body_18") && qv_Font_FindByName("UI_Body_18")->font)
            << qv_Font_GetFontFolder() << " " << (qv_Font_FindByName("UI_Body_18") != nullptr) << " " << qv_Image_LastFileError();
        viewport = LubeViewport{W, H, 1.0f};
        const LubeViewport* screens[] = {&viewport};
        lube->SetScreens(screens, 1);
        lube->SetAuthoredResolution(W, H);
        ASSERT_EQ(Eval("ui:initialise_stacks(1)\n"
                       "local m = ui:create_menu('picture_menu', {name = 'menus.test.picture_menu'})\n"
                       "local items = {}\n"
                       "for i = 1, 5 do items[i] = {script = 'picture_item', id = i, x = 480, y = 230 + (i - 1) * 90, w = 320, h = 64, is_selectable = true} end\n"
                       "m:add_items(items) ui:push(m) m:select_item_by_id(3) picture = m return 0"),
                  "0");
    }
    void TearDown() override
    {
        MenuHost::TearDown();
        qv_FontList_Release();
        qv_TextTable_Destroy();
        qv_FileSystem_UnmountFolder(g_menus);
        if (!fonts.empty()) {
            qv_FileSystem_UnmountFolder(fonts.string());
            std::filesystem::remove_all(fonts);
        }
    }

    // The menu's frame drawn on the device, read back.
    std::vector<uint32_t> Picture()
    {
        GfxDevice* device = ctx->device.get();
        qv_Display_BeginScene();
        qv_Render_RestoreBackBuffer();
        device->Clear(CLEAR_TARGET, 0xFF101828, 1.0f, 0);
        qv_Text_SetRunSink(qv_Draw2D_TextRun);
        qv_Text_SetContinuation(false);
        qv_MenuDraw_Set(qv_MenuDraw_Renderer());
        lube->Render();
        qv_MenuDraw_Set(&draw);
        qv_Text_SetRunSink(nullptr);
        qv_Draw2D_Draw();
        qv_Display_EndScene();
        GfxSurfacePtr bb = device->GetBackBuffer();
        GfxSurfacePtr copy = device->CreateOffscreenPlainSurface(bb->width, bb->height, bb->format, POOL_SYSTEMMEM);
        std::vector<uint32_t> got(size_t(W * H));
        EXPECT_EQ(device->GetRenderTargetData(bb.get(), copy.get()), GFX_OK);
        qvLockedRect r;
        if (copy->LockRect(r, LOCK_READONLY) != GFX_OK) return got;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                uint32_t p;
                std::memcpy(&p, static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, 4);
                got[size_t(y * W + x)] = p | 0xFF000000u;
            }
        copy->UnlockRect();
        return got;
    }

    void Compare(const std::vector<uint32_t>& got, const std::string& name)
    {
        const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/menu/references/" + name + ".png";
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
        const qvtest::PictureResult result = qvtest::ComparePicture(got, want, W, H, {}, name);
        EXPECT_TRUE(result.passed) << result.message;
    }

    qvtest::GLContext* ctx = nullptr;
    std::filesystem::path fonts;
};

TEST_F(PictureMenuInput, ARecordedDownMovesTheLitSelection)
{
    LoadRecording("picture_menu_down.rec");
    RunFrames(LastFrame() + 2);
    EXPECT_EQ(Eval("return picture:get_selected_item():get_item_id()"), "4");
    ASSERT_FALSE(LogOf("on_select").empty());
    EXPECT_EQ(LogOf("on_select").back(), "on_select 4");
    Compare(Picture(), "picture_menu_down");
}

// A real pointer: XTest moves the X server's pointer onto the third button of the shown game
// window and clicks; the menu selects the button under the pointer, so it is lit and takes the
// press and the release. Our cursor image is drawn at the pointer.
TEST_F(PictureMenuInput, AnXTestClickSelectsAndLightsTheThirdButton)
{
    qv_Window_SetDesktop(nullptr); // the real desktop's cursor
    ASSERT_EQ(qv_Window_Create(W, H, 0), 0);
    SDL_Window* window = qv_WindowState().window;
    ASSERT_TRUE(window);
    for (int i = 0; i < 100 && !(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS); ++i) {
        qv_Window_PumpMessages();
        SDL_SetWindowInputFocus(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS);
    // A pointer item puts the menus in mouse mode.
    ASSERT_EQ(Eval("ui:create_pointer('picture_cursor', {w = 2, h = 2})\n"
                   "picture:select_item_by_id(1) return picture:get_selected_item():get_item_id()"),
              "1");
    Display* x = XOpenDisplay(nullptr);
    ASSERT_TRUE(x);
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    auto settle = [&] {
        XSync(x, False);
        for (int i = 0; i < 6; ++i) {
            qv_Window_PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            RunFrame();
        }
    };
    XTestFakeMotionEvent(x, -1, wx + 640, wy + 230 + 2 * 90 + 32, CurrentTime);
    settle();
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    settle();
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    settle();
    XCloseDisplay(x);
    EXPECT_EQ(Eval("return picture:get_selected_item():get_item_id()"), "3");
    EXPECT_EQ(LogOf("on_button_down"), std::vector<std::string>{"on_button_down 3"});
    EXPECT_EQ(LogOf("on_button_up"), std::vector<std::string>{"on_button_up 3"});
    EXPECT_EQ(LogOf("on_activate"), std::vector<std::string>{"on_activate 3"}); // the click activates
    Compare(Picture(), "picture_menu_click");
}

// Real typing: XTest presses and releases the keys of "hello" on the shown game window; the
// active line edit above the first button takes them through the keyboard's character ring and
// shows them in its text part.
TEST_F(PictureMenuInput, XTestTypesHelloIntoAnActiveLineEdit)
{
    ASSERT_EQ(qv_Window_Create(W, H, 0), 0);
    SDL_Window* window = qv_WindowState().window;
    ASSERT_TRUE(window);
    for (int i = 0; i < 100 && !(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS); ++i) {
        qv_Window_PumpMessages();
        SDL_SetWindowInputFocus(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS);
    ASSERT_EQ(Eval("local first = picture:get_item_by_id(1)\n"
                   "shown = first:create_text() shown:set_position(0, -56) shown:set_size(320, 40)\n"
                   "edit = first:create_line_edit() edit:AssignTextObject(shown) edit:ActivateLineEdit(true) return 0"),
              "0");
    Display* x = XOpenDisplay(nullptr);
    ASSERT_TRUE(x);
    auto settle = [&] {
        XSync(x, False);
        for (int i = 0; i < 4; ++i) {
            qv_Window_PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            RunFrame();
        }
    };
    for (KeySym key : {XK_h, XK_e, XK_l, XK_l, XK_o}) {
        const KeyCode code = XKeysymToKeycode(x, key);
        ASSERT_NE(code, 0);
        XTestFakeKeyEvent(x, code, True, CurrentTime);
        settle();
        XTestFakeKeyEvent(x, code, False, CurrentTime);
        settle();
    }
    XCloseDisplay(x);
    EXPECT_EQ(Eval("return tostring(edit:get_text())"), "hello");
    EXPECT_EQ(Eval("return edit:get_message_length()"), "5");
    Compare(Picture(), "line_edit");
}

// Polygons and a bar through the 2-D queue: a fan textured with the button image, an open
// outline, a filled triangle and a band of the lit button image three quarters along a bent path.
TEST_F(PictureMenuInput, PolygonsAndABarDrawThroughTheQueue)
{
    ASSERT_EQ(Eval("local first = picture:get_item_by_id(1)\n"
                   "local fan = first:create_poly_shape() fan:set_image('Images\\\\button')\n"
                   "fan:set_poly({-300,0, -200,-40, -120,20, -200,80}) fan:set_uv({0,0, 1,0, 1,1, 0,1}) fan:set_numPoints(8)\n"
                   "local outline = first:create_poly() outline:set_colour(255, 200, 0)\n"
                   "outline:set_poly({-300,140, -200,120, -120,180, -200,240}) outline:set_numPoints(8)\n"
                   "local tri = first:create_poly_shape() tri:set_colour(80, 200, 120)\n"
                   "tri:set_poly({420,0, 520,0, 470,-80}) tri:set_numPoints(6) tri:set_tri(true)\n"
                   "band = first:create_bar() assert(band:set_image('Images\\\\button_lit.tdx'))\n"
                   "band:set_bar({380,150, 480,210, 600,150, 700,230}) band:set_numPoints(8) band:set_bar_width(32)\n"
                   "band:set_start_cap(8) band:set_fill_width(48) band:set_end_cap(8) band:set_fill_amount(0.75) return 0"),
              "0");
    RunFrame();
    const std::vector<uint32_t> got = Picture();
    lua_State* L = lube->ScriptContext().Thread();
    lua_getglobal(L, "band");
    CLuaStack stack(L);
    auto* band = dynamic_cast<CLubeMIPBar*>(qv_LubePart_Pop(stack));
    lua_settop(L, 0);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->LastDrawResult(), 0); // the queue took the band
    Compare(got, "poly_bar");
}

} // namespace
