// Real key presses: XTest types into the game window on a private Xvfb, and the keys arrive as
// classic key codes through the pump and the input update.
#include "InputTestSupport.h"

#include "engine/input/Keyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Built on the plain gtest class, because InputFixture selects SDL's dummy driver, which gets no
// events from an X server. Time is real here too, hence the sleeps.
class KeyboardXTest : public ::testing::Test {
protected:
    // A connection apart from SDL's own, used to inject keys.
    Display* display = nullptr;

    void SetUp() override
    {
        // This can leave SetUp early, and gtest still calls TearDown, so display must be null
        // until it is opened.
        REQUIRE_DISPLAY();
        qv_WindowState() = qvWindowState{};
        qv_Display_WindowSettings() = qvDisplayWindowSettings{};
        ASSERT_TRUE(qv_Input_Initialise());
        ASSERT_EQ(qv_Window_Create(320, 240, 0), 0);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        // Wait until the shown window has the keyboard focus.
        for (int i = 0; i < 100 && !(SDL_GetWindowFlags(qv_WindowState().window) & SDL_WINDOW_INPUT_FOCUS); ++i) {
            // The focus flag changes only as events are pumped, so each round pumps, asks again
            // and waits: at most about a second.
            qv_Window_PumpMessages();
            SDL_SetWindowInputFocus(qv_WindowState().window);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(SDL_GetWindowFlags(qv_WindowState().window) & SDL_WINDOW_INPUT_FOCUS);
    }
    void TearDown() override
    {
        if (display) XCloseDisplay(display);
        qv_Input_Shutdown();
        qv_Window_Destroy();
    }
    void Key(KeySym sym, bool down)
    {
        // XTest presses a physical key, so a capital letter needs Shift sent as a key of its own.
        // The last argument is a delay, and CurrentTime is 0.
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down ? True : False, CurrentTime);
        XFlush(display);
    }
    // Pumps until the X server's events have come through.
    void Settle()
    {
        // XSync only ensures the server has handled the requests; the events reach SDL over
        // another connection, so pumping goes on for about 50 ms.
        XSync(display, False);
        for (int i = 0; i < 10; ++i) {
            qv_Window_PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

TEST_F(KeyboardXTest, RealKeysArriveAsKeyCodes)
{
    struct Case {
        KeySym sym;
        int code;
    };
    const Case cases[] = {{XK_Up, 200}, {XK_KP_Enter, 156}, {XK_Control_R, 157}, {XK_Alt_R, 184}, {XK_Return, 28}, {XK_Control_L, 29}, {XK_a, 30}, {XK_Left, 203}, {XK_F5, 63}};
    for (const Case& c : cases) {
        Key(c.sym, true);
        Settle();
        qv_Input_Update();
        EXPECT_TRUE(qv_Keyboard_IsKeyDown(c.code)) << c.code;
        Key(c.sym, false);
        Settle();
        qv_Input_Update();
        // A release that shares a poll with its press is put off by one frame; the second update
        // leaves room for that.
        qv_Input_Update();
        EXPECT_FALSE(qv_Keyboard_IsKeyDown(c.code)) << c.code;
    }
}

TEST_F(KeyboardXTest, TypedLettersReachTheQueueWithTheirKey)
{
    qv_Keyboard_StampQueuedKeys();
    Key(XK_h, true);
    Key(XK_h, false);
    Key(XK_Shift_L, true);
    Key(XK_i, true);
    Key(XK_i, false);
    Key(XK_Shift_L, false);
    Settle();
    qv_Input_Update();
    qvCharEntry e;
    ASSERT_TRUE(qv_Keyboard_PopEntry(e));
    EXPECT_EQ(e.code, 35);
    EXPECT_EQ(e.wide, uint32_t('h'));
    ASSERT_TRUE(qv_Keyboard_PopEntry(e));
    // Shift changes the character but not the key code, and queues no entry of its own, so the
    // queue is empty after this one.
    EXPECT_EQ(e.code, 23);
    EXPECT_EQ(e.wide, uint32_t('I'));
    EXPECT_FALSE(qv_Keyboard_PopEntry(e));
}

} // namespace
