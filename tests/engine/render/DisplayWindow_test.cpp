// The display on the game window: the window module makes an OpenGL-capable window, the device
// draws into it, and presenting runs that window's pump (so a close request ends the frame loop).
#include "GLTestWindow.h"

#include "engine/input/Window.h"
#include "engine/render/Display.h"
#include "engine/render/ShaderCache.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace QV;

namespace {

uint32_t BackBufferPixel(int x, int y)
{
    GfxDevice* device = qv_Display().device;
    GfxSurfacePtr bb = device->GetBackBuffer();
    GfxSurfacePtr copy = device->CreateOffscreenPlainSurface(bb->width, bb->height, bb->format, POOL_SYSTEMMEM);
    EXPECT_EQ(device->GetRenderTargetData(bb.get(), copy.get()), GFX_OK);
    qvLockedRect r;
    EXPECT_EQ(copy->LockRect(r, LOCK_READONLY), GFX_OK);
    uint32_t pixel = 0;
    std::memcpy(&pixel, static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, 4);
    copy->UnlockRect();
    return pixel | 0xFF000000;
}

} // namespace

TEST(DisplayWindow, OpensOnTheGameWindowDrawsAndEndsOnItsCloseRequest)
{
    ASSERT_TRUE(qvtest::VirtualDisplay::Get().ok());
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    qv_Shader_SetRequiredPixelLevel(1);
    qvPresentParams params;
    params.width = 160;
    params.height = 120;
    ASSERT_EQ(qv_Display_Open(params), 0);
    SDL_Window* window = qv_WindowState().window;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(qv_Display().window, window);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL);
    EXPECT_TRUE(qv_Display_WindowSettings().windowFlags & SDL_WINDOW_OPENGL);
    EXPECT_EQ(qv_Display_WindowSettings().renderWidth, 160);
    EXPECT_EQ(qv_Display_WindowSettings().renderHeight, 120);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);

    // A frame drawn and presented: the pump runs (the pending show happens there) and answers 1.
    qv_Display_BeginScene();
    qv_Display().device->Clear(CLEAR_TARGET, 0xFF2040C0, 1.0f, 0);
    EXPECT_EQ(BackBufferPixel(80, 60), 0xFF2040C0u);
    EXPECT_EQ(qv_Display_Present(), 1);
    EXPECT_FALSE(qv_WindowState().showPending);

    // The player closes the window: the next present reports it.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_EQ(qv_Display_Present(), 0);
    EXPECT_TRUE(qv_Window_IsClosing());

    qv_Display_Close();
    EXPECT_FALSE(qv_Display_IsOpen());
    qv_Window_Destroy();
    EXPECT_EQ(qv_WindowState().window, nullptr);
}

TEST(DisplayWindow, TheShellsOpenStartsBlackAndASecondOpenResetsToTheNewSize)
{
    ASSERT_TRUE(qvtest::VirtualDisplay::Get().ok());
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    qv_Shader_SetRequiredPixelLevel(1);
    qvPresentParams params;
    params.width = params.windowWidth = 1280;
    params.height = params.windowHeight = 720;
    params.flags = 0x20003;
    ASSERT_EQ(qv_Display_Open(params), 0);
    qvDisplay& d = qv_Display();
    ASSERT_NE(d.window, nullptr);
    EXPECT_TRUE(d.opened);
    EXPECT_FALSE(d.isExDevice);
    EXPECT_EQ(d.params.width, 1280);
    EXPECT_EQ(d.params.height, 720);
    EXPECT_EQ(d.targetFormat, 5); // 0x20000: eight bits a channel
    EXPECT_FLOAT_EQ(d.aspect, 1280.0f / 720.0f);
    // Every buffer of the chain was cleared to black and presented.
    EXPECT_EQ(BackBufferPixel(0, 0), 0xFF000000u);
    EXPECT_EQ(BackBufferPixel(1279, 719), 0xFF000000u);
    EXPECT_GE(d.device->calls()[qvGfxCall::present], uint64_t(d.params.backBufferCount + 1));
    // The OpenGL device lists no antialiasing beyond two and four samples.
    qvDisplayModes modes;
    EXPECT_EQ(qv_Display_EnumerateModes(&modes, true), 0);
    std::vector<std::string> names;
    for (const qvAAMode& m : modes.aaModes) names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string>{"QV_AA_MODE_NONE", "QV_AA_MODE_2X", "QV_AA_MODE_4X"}));
    EXPECT_GE(modes.modeCount, 1);

    params.width = params.windowWidth = 800;
    params.height = params.windowHeight = 600;
    ASSERT_EQ(qv_Display_Open(params), 0);
    {
        // Released before the device is: a surface keeps its texture, which needs the device.
        GfxSurfacePtr back = d.device->GetBackBuffer();
        EXPECT_EQ(back->width, 800);
        EXPECT_EQ(back->height, 600);
    }
    EXPECT_EQ(BackBufferPixel(799, 599) & 0xFF000000u, 0xFF000000u);
    int w = 0, h = 0;
    SDL_GetWindowSize(d.window, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);

    qv_Display_Close();
    qv_Window_Destroy();
    qv_Display() = qvDisplay{};
}

namespace {
int g_windowedCalls = 0;
bool g_lastWindowed = true;
} // namespace

TEST(DisplayWindow, FullScreenAndBackCallTheWindowedChangeAndTheWindowSizeFlagSizesTheBuffer)
{
    ASSERT_TRUE(qvtest::VirtualDisplay::Get().ok());
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    qv_Shader_SetRequiredPixelLevel(1);
    qvDisplay& d = qv_Display();
    d.windowedChangeCallback = [](bool windowed) {
        ++g_windowedCalls;
        g_lastWindowed = windowed;
    };
    qvPresentParams params;
    params.width = 0, params.height = 0; // the back buffer takes the window's size
    params.windowWidth = 640, params.windowHeight = 480;
    params.flags = 0x20003;
    ASSERT_EQ(qv_Display_Open(params), 0);
    EXPECT_EQ(d.params.width, 640);
    EXPECT_EQ(d.params.height, 480);
    EXPECT_EQ(g_windowedCalls, 0);

    params.flags = 0x20003 | 0x4;
    params.width = params.windowWidth = 640;
    params.height = params.windowHeight = 480;
    ASSERT_EQ(qv_Display_Open(params), 0);
    EXPECT_EQ(g_windowedCalls, 1);
    EXPECT_FALSE(g_lastWindowed);
    EXPECT_FALSE(d.params.windowed);

    params.flags = 0x20003;
    ASSERT_EQ(qv_Display_Open(params), 0);
    EXPECT_EQ(g_windowedCalls, 2);
    EXPECT_TRUE(g_lastWindowed);
    EXPECT_TRUE(d.params.windowed);
    EXPECT_EQ(d.device->backBufferWidth(), 640);
    EXPECT_EQ(d.device->backBufferHeight(), 480);
    EXPECT_FALSE(SDL_GetWindowFlags(d.window) & SDL_WINDOW_FULLSCREEN);

    qv_Display_Close();
    qv_Window_Destroy();
    qv_Display() = qvDisplay{};

    // 0x200: the back buffer follows the window; both sizes below 10 give 640x480.
    params.flags = 0x20003 | 0x200;
    params.width = 320, params.height = 200;
    params.windowWidth = 400, params.windowHeight = 300;
    ASSERT_EQ(qv_Display_Open(params), 0);
    EXPECT_EQ(qv_Display().params.width, 400);
    EXPECT_EQ(qv_Display().params.height, 300);
    EXPECT_EQ(qv_Display().device->backBufferWidth(), 400);
    EXPECT_FLOAT_EQ(qv_Display().aspect, 320.0f / 200.0f); // from the sizes before the window's
    qv_Display_Close();
    qv_Window_Destroy();
    qv_Display() = qvDisplay{};
}
