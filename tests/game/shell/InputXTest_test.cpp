// A real key press through the game's controls: XTest types into the game window on a private
// Xvfb, and a key bound by our general binding file triggers its control for the keyboard's
// player; an unbound key triggers nothing.
#include "game/shell/Input.h"

#include "engine/input/InputTestSupport.h"

#include "engine/data/FileSystem.h"
#include "engine/input/ControlMappings.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class InputXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_DISPLAY();
        qv_WindowState() = qvWindowState{};
        qv_Display_WindowSettings() = qvDisplayWindowSettings{};
        ASSERT_TRUE(qv_Input_Initialise());
        ASSERT_EQ(qv_Window_Create(320, 240, 0), 0);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        for (int i = 0; i < 100 && !(SDL_GetWindowFlags(qv_WindowState().window) & SDL_WINDOW_INPUT_FOCUS); ++i) {
            qv_Window_PumpMessages();
            SDL_SetWindowInputFocus(qv_WindowState().window);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(SDL_GetWindowFlags(qv_WindowState().window) & SDL_WINDOW_INPUT_FOCUS);
        qv_FileSystem_SetDataRoot(std::string(BRANNOC_SOURCE_DIR) + "/data");
        ASSERT_EQ(input.Initialise(), 0);
        input.AssignDefaultDevices();
    }
    void TearDown() override
    {
        if (display) XCloseDisplay(display);
        qv_FileSystem_SetDataRoot("data");
        qv_Control_Shutdown();
        qv_Input_Shutdown();
        qv_Window_Destroy();
    }
    void Key(KeySym sym, bool down)
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down ? True : False, CurrentTime);
        XSync(display, False);
        for (int i = 0; i < 10; ++i) {
            qv_Window_PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        qv_Input_Update();
        input.Update();
    }

    Display* display = nullptr;
    CInput input;
};

TEST_F(InputXTest, ABoundKeyTriggersItsControl)
{
    const int32_t confirm = input.FindControl("CONTROL_MB_CONFIRM"); // PC_RETURN in our file
    const int32_t up = input.FindControl("CONTROL_MB_UP");
    ASSERT_GE(confirm, 0);
    EXPECT_EQ(qv_Control_IsTriggered(confirm, -1), 0);
    Key(XK_Return, true);
    EXPECT_NE(qv_Control_IsTriggered(confirm, -1), 0);
    EXPECT_EQ(qv_Control_IsTriggered(up, -1), 0) << "another control stays quiet";
    Key(XK_Return, false);
    qv_Input_Update();
    EXPECT_EQ(qv_Control_IsTriggered(confirm, -1), 0) << "a trigger lasts one update";
}

// The window test driver's press: the keyboard focus set on the window, the key down, 120 ms, the
// key up, all while the game sits in one long frame (no pump). The focus change comes to the
// window before the keys, so the input reset it brings drops no key of the press; a key lost
// there would leave a menu that never moves on.
TEST_F(InputXTest, AKeyPressedAsTheWindowTakesTheFocusIsNotLost)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(qv_WindowState().window, &info));
    const ::Window xwindow = info.info.x11.window;
    const int32_t confirm = input.FindControl("CONTROL_MB_CONFIRM");
    ASSERT_GE(confirm, 0);
    // Else the pump would wait for events once the focus has gone.
    qv_WindowState().keepRunningInBackground = true;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The focus taken away, and the window told so.
        XSetInputFocus(display, None, RevertToNone, CurrentTime);
        XSync(display, False);
        for (int i = 0; i < 100 && qv_WindowState().hasFocus; ++i) {
            qv_Window_PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(qv_WindowState().hasFocus);
        qv_Input_Update();
        input.Update();
        // The press, with no frame between its events.
        const KeyCode code = XKeysymToKeycode(display, XK_Return);
        XSetInputFocus(display, xwindow, RevertToPointerRoot, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(120 + 100 * round));
        for (int i = 0; i < 10; ++i) {
            qv_Window_PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(qv_WindowState().hasFocus);
        qv_Input_Update();
        input.Update();
        EXPECT_NE(qv_Control_IsTriggered(confirm, -1), 0) << "the press reached the controls";
        qv_Input_Update();
        input.Update();
    }
}

} // namespace
