// The game window on a real X server (a private Xvfb): placement, the popup fallback and the
// mode flags that leave the window alone.
#include "InputTestSupport.h"

#include "engine/input/Window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

using inputtest::ScriptedDesktop;

class WindowTest : public ::testing::Test {
protected:
    ScriptedDesktop desktop;

    void SetUp() override
    {
        REQUIRE_DISPLAY();
        qv_Window_SetDesktop(&desktop);
        qv_WindowState() = qvWindowState{};
        qv_Display_WindowSettings() = qvDisplayWindowSettings{};
    }
    void TearDown() override
    {
        qv_Window_Destroy();
        qv_Window_SetDesktop(nullptr);
    }

    static void Position(int& x, int& y)
    {
        SDL_PumpEvents();
        SDL_GetWindowPosition(qv_WindowState().window, &x, &y);
    }
    static Uint32 Flags() { return SDL_GetWindowFlags(qv_WindowState().window); }
};

TEST_F(WindowTest, CentresInTheUsableAreaOrTheWholeMonitor)
{
    struct Case {
        const char* what;
        qvRect monitor, usable;
        int width, height;
        int x, y;
    };
    const Case cases[] = {
        {"fits the usable area", {0, 0, 1280, 1024}, {0, 40, 1280, 1024}, 640, 480, 320, 292},
        {"fits only the monitor", {0, 0, 1280, 1024}, {0, 40, 1280, 1000}, 800, 980, 240, 22},
        {"odd sizes truncate", {0, 0, 1279, 1023}, {0, 0, 1279, 1023}, 101, 51, 589, 486},
        {"second monitor", {1280, 0, 2560, 1024}, {1280, 0, 2560, 1024}, 640, 480, 1600, 272},
    };
    for (const Case& c : cases) {
        desktop.monitor = c.monitor;
        desktop.usable = c.usable;
        int x = 0, y = 0;
        qv_Window_CentreOnAdapter(c.width, c.height, 0, x, y);
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
        EXPECT_EQ(qv_WindowState().x, c.x) << c.what;
    }
    desktop.known = false; // the primary display's usable area stands in
    desktop.usable = {0, 0, 1000, 800};
    int x = 0, y = 0;
    qv_Window_CentreOnAdapter(200, 100, 3, x, y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 350);
}

TEST_F(WindowTest, CreatesAFramedWindowCentredAndShownByThePump)
{
    desktop.monitor = {0, 0, 1280, 1024};
    desktop.usable = {0, 0, 1280, 1024};
    qv_Display_WindowSettings().windowFlags = SDL_WINDOW_OPENGL; // what the renderer asks for
    ASSERT_EQ(qv_Window_Create(640, 480, 0), 0);
    ASSERT_NE(qv_WindowState().window, nullptr);
    EXPECT_TRUE(qv_WindowState().showPending);
    EXPECT_TRUE(Flags() & SDL_WINDOW_OPENGL);
    EXPECT_FALSE(Flags() & SDL_WINDOW_BORDERLESS);
    int x, y, w, h;
    Position(x, y);
    SDL_GetWindowSize(qv_WindowState().window, &w, &h);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 272);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    qv_Window_PumpMessages();
    EXPECT_FALSE(qv_WindowState().showPending);
    EXPECT_TRUE(Flags() & SDL_WINDOW_SHOWN);
}

TEST_F(WindowTest, AWindowTooLargeForTheMonitorBecomesAPopupUnlessItKeepsItsStyle)
{
    struct Case {
        uint32_t modeFlags;
        bool borderless;
    };
    const Case cases[] = {{0, true}, {QV_MODE_KEEP_STYLE, false}};
    for (const Case& c : cases) {
        desktop.monitor = {0, 0, 640, 480};
        desktop.usable = {0, 0, 640, 440};
        qv_Display_WindowSettings().modeFlags = c.modeFlags;
        ASSERT_EQ(qv_Window_Create(800, 600, 0), 0);
        int x, y, w, h;
        Position(x, y);
        SDL_GetWindowSize(qv_WindowState().window, &w, &h);
        EXPECT_EQ(bool(Flags() & SDL_WINDOW_BORDERLESS), c.borderless) << c.modeFlags;
        EXPECT_EQ(bool(Flags() & SDL_WINDOW_ALWAYS_ON_TOP), c.borderless) << c.modeFlags;
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 600);
        EXPECT_EQ(x, -80); // centred on the whole monitor: 0 + 320 - 400
        EXPECT_EQ(y, -60);
        qv_Window_Destroy();
    }
}

TEST_F(WindowTest, KeepWindowFlagLeavesPlacementAndStyleAlone)
{
    desktop.monitor = {0, 0, 640, 480};
    desktop.usable = {0, 0, 640, 480};
    qv_Display_WindowSettings().modeFlags = QV_MODE_KEEP_WINDOW;
    ASSERT_EQ(qv_Window_Create(800, 600, 0), 0);
    EXPECT_FALSE(Flags() & SDL_WINDOW_BORDERLESS);
    int x0, y0;
    Position(x0, y0);
    desktop.monitor = desktop.usable = {0, 0, 1280, 1024};
    qv_Window_SetMode(320, 200, 0);
    int x, y, w, h;
    Position(x, y);
    SDL_GetWindowSize(qv_WindowState().window, &w, &h);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_FALSE(Flags() & SDL_WINDOW_BORDERLESS);
}

TEST_F(WindowTest, ModeChangeReplacesAndRestoresTheFrame)
{
    desktop.monitor = {0, 0, 640, 480};
    desktop.usable = {0, 0, 640, 480};
    ASSERT_EQ(qv_Window_Create(800, 600, 0), 0);
    ASSERT_TRUE(Flags() & SDL_WINDOW_BORDERLESS);
    desktop.monitor = desktop.usable = {0, 0, 1280, 1024};
    qv_Window_SetMode(640, 480, 0);
    int x, y, w, h;
    Position(x, y);
    SDL_GetWindowSize(qv_WindowState().window, &w, &h);
    EXPECT_FALSE(Flags() & SDL_WINDOW_BORDERLESS);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 272);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST_F(WindowTest, FullScreenIsABorderlessTopmostWindowAtTheOrigin)
{
    qv_Display_WindowSettings().windowed = false;
    ASSERT_EQ(qv_Window_Create(1280, 1024, 0), 0);
    int x, y;
    Position(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_TRUE(Flags() & SDL_WINDOW_BORDERLESS);
    EXPECT_TRUE(Flags() & SDL_WINDOW_ALWAYS_ON_TOP);
}

} // namespace
