// The event-fed mouse with a scripted desktop: buttons and wheel as keys, double clicks, the
// cursor hold and focus, and the cursor queries.
#include "InputTestSupport.h"

#include "engine/input/Mouse.h"

#include <gtest/gtest.h>

namespace {

using inputtest::Frame;

class MouseTest : public inputtest::InputFixture {
protected:
    qvInputDevice& mouse() { return *qv_Input_CurrentMouse(); }
    static bool Key(int code) { return qv_Keyboard_KeyTable()[code].flags & QV_KEY_DOWN; }
    static SDL_Event Button(Uint8 button, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        return e;
    }
    static SDL_Event Wheel(int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        return e;
    }
};

TEST_F(MouseTest, ButtonsAndWheelAreKeys240To244)
{
    ASSERT_TRUE(mouse().flags & QV_DEVICE_MESSAGE_FED);
    struct Case {
        Uint8 button;
        int key, control;
    };
    const Case cases[] = {{SDL_BUTTON_LEFT, 240, QV_MOUSE_BUTTON_LEFT},
                          {SDL_BUTTON_RIGHT, 241, QV_MOUSE_BUTTON_RIGHT},
                          {SDL_BUTTON_MIDDLE, 242, QV_MOUSE_BUTTON_MIDDLE}};
    for (const Case& c : cases) {
        qv_Window_HandleEvent(Button(c.button, true));
        EXPECT_TRUE(Key(c.key)) << c.key;
        EXPECT_TRUE(mouse().current.Test(c.control)) << c.key;
        EXPECT_TRUE(mouse().flags & QV_DEVICE_SEEN);
        Frame(clock, 16);
        EXPECT_TRUE(mouse().pressed.Test(c.control)) << c.key;
        EXPECT_TRUE(qv_Keyboard_IsKeyPressed(c.key)) << c.key;
        qv_Window_HandleEvent(Button(c.button, false));
        EXPECT_FALSE(Key(c.key)) << c.key;
        EXPECT_FALSE(mouse().current.Test(c.control)) << c.key;
    }
    qv_Window_HandleEvent(Wheel(2));
    EXPECT_EQ(mouse().wheel, 2);
    EXPECT_TRUE(Key(QV_KEY_WHEEL_UP));
    EXPECT_FALSE(Key(QV_KEY_WHEEL_DOWN));
    Frame(clock, 16);
    EXPECT_FLOAT_EQ(mouse().value[QV_MOUSE_WHEEL], 2.0f);
    EXPECT_FLOAT_EQ(mouse().value[QV_MOUSE_WHEEL_NEGATED], -2.0f);
    Frame(clock, 16);
    EXPECT_FLOAT_EQ(mouse().value[QV_MOUSE_WHEEL], 0.0f); // each poll reports its own steps
    qv_Window_HandleEvent(Wheel(-1));
    EXPECT_TRUE(Key(QV_KEY_WHEEL_DOWN));
}

// A click whose press and release both come before a poll still shows as a press to that poll,
// and is up at the next one: in the window (events applied as they come) and full screen
// (events collected, applied by the poll). A release after the poll that showed the press is
// applied at once.
TEST_F(MouseTest, AClickBetweenTwoPollsIsSeenByTheFirstAndReleasedByTheNext)
{
    for (const bool windowed : {true, false}) {
        qv_Input_Shutdown();
        qv_Display_WindowSettings().windowed = windowed;
        ASSERT_TRUE(qv_Input_Initialise());
        ASSERT_EQ(bool(mouse().flags & QV_DEVICE_MESSAGE_FED), windowed);
        qv_Window_HandleEvent(Button(SDL_BUTTON_LEFT, true));
        qv_Window_HandleEvent(Button(SDL_BUTTON_LEFT, false));
        Frame(clock, 16);
        EXPECT_TRUE(Key(QV_KEY_MOUSE_LEFT)) << windowed;
        EXPECT_TRUE(mouse().pressed.Test(QV_MOUSE_BUTTON_LEFT)) << windowed;
        EXPECT_TRUE(qv_Keyboard_IsKeyPressed(QV_KEY_MOUSE_LEFT)) << windowed;
        Frame(clock, 16);
        EXPECT_FALSE(Key(QV_KEY_MOUSE_LEFT)) << windowed;
        EXPECT_FALSE(mouse().current.Test(QV_MOUSE_BUTTON_LEFT)) << windowed;
        // A second click's press cancels nothing of the first, and a slow click is released
        // when its release comes.
        qv_Window_HandleEvent(Button(SDL_BUTTON_RIGHT, true));
        Frame(clock, 16);
        EXPECT_TRUE(Key(QV_KEY_MOUSE_RIGHT)) << windowed;
        qv_Window_HandleEvent(Button(SDL_BUTTON_RIGHT, false));
        if (windowed) {
            EXPECT_FALSE(Key(QV_KEY_MOUSE_RIGHT));
        }
        Frame(clock, 16);
        EXPECT_FALSE(Key(QV_KEY_MOUSE_RIGHT)) << windowed;
        // Press, release and press again before a poll: down, and it stays down.
        qv_Window_HandleEvent(Button(SDL_BUTTON_LEFT, true));
        qv_Window_HandleEvent(Button(SDL_BUTTON_LEFT, false));
        qv_Window_HandleEvent(Button(SDL_BUTTON_LEFT, true));
        Frame(clock, 16);
        Frame(clock, 16);
        EXPECT_TRUE(Key(QV_KEY_MOUSE_LEFT)) << windowed;
        qv_Window_HandleEvent(Button(SDL_BUTTON_LEFT, false));
        Frame(clock, 16);
        EXPECT_FALSE(Key(QV_KEY_MOUSE_LEFT)) << windowed;
    }
}

TEST_F(MouseTest, DoubleClickWithin500Milliseconds)
{
    struct Case {
        int gapMs;
        bool doubleClick;
    };
    const Case cases[] = {{100, true}, {480, true}, {520, false}, {2000, false}};
    for (const Case& c : cases) {
        qv_Window_HandleEvent(Button(SDL_BUTTON_LEFT, true));
        Frame(clock, 16);
        EXPECT_FALSE(Key(QV_KEY_MOUSE_DOUBLE));
        qv_Window_HandleEvent(Button(SDL_BUTTON_LEFT, false));
        Frame(clock, 16); // the release is seen here
        Frame(clock, c.gapMs);
        qv_Window_HandleEvent(Button(SDL_BUTTON_LEFT, true));
        Frame(clock, 16);
        EXPECT_EQ(Key(QV_KEY_MOUSE_DOUBLE), c.doubleClick) << c.gapMs;
        EXPECT_EQ(qv_Keyboard_IsKeyPressed(QV_KEY_MOUSE_DOUBLE), c.doubleClick) << c.gapMs;
        Frame(clock, 16);
        EXPECT_FALSE(Key(QV_KEY_MOUSE_DOUBLE)) << "lasts one poll";
        qv_Window_HandleEvent(Button(SDL_BUTTON_LEFT, false));
        Frame(clock, 16);
        Frame(clock, 3000); // the next case starts afresh
    }
}

TEST_F(MouseTest, MovementFollowsTheCursorScaledToTheRenderSize)
{
    qvDisplayWindowSettings& display = qv_Display_WindowSettings();
    desktop.cursorX = 100;
    desktop.cursorY = 50;
    Frame(clock, 16);
    desktop.cursorX = 110;
    desktop.cursorY = 45;
    Frame(clock, 16);
    EXPECT_EQ(mouse().dx, 10);
    EXPECT_EQ(mouse().dy, -5);
    EXPECT_FLOAT_EQ(mouse().value[QV_MOUSE_X], 10.0f);
    EXPECT_FLOAT_EQ(mouse().value[QV_MOUSE_Y_NEGATED], 5.0f);
    display.renderWidth = 1280;
    display.windowWidth = 640;
    display.renderHeight = display.windowHeight = 480;
    desktop.cursorX = 120;
    Frame(clock, 16);
    EXPECT_EQ(mouse().x, 240);
    EXPECT_EQ(mouse().dx, 130); // 240 - 110: the first scaled poll
    desktop.cursorX = 121;
    Frame(clock, 16);
    EXPECT_EQ(mouse().dx, 2);
}

TEST_F(MouseTest, NoMovementWithoutTheFocus)
{
    desktop.cursorX = 10;
    Frame(clock, 16);
    qv_WindowState().hasFocus = false;
    desktop.cursorX = 60;
    Frame(clock, 16);
    EXPECT_EQ(mouse().dx, 0);
    qv_WindowState().hasFocus = true;
    desktop.cursorX = 61;
    Frame(clock, 16);
    EXPECT_EQ(mouse().dx, 1); // no jump for the move made while away
}

TEST_F(MouseTest, TheCursorHoldLastsTenPolls)
{
    qvDisplayWindowSettings& display = qv_Display_WindowSettings();
    display.referenceX = 320;
    display.referenceY = 240;
    desktop.cursorX = 100;
    desktop.cursorY = 100;
    Frame(clock, 16);
    qv_Mouse_CentreCursor();
    EXPECT_EQ(desktop.cursorX, 320);
    EXPECT_EQ(mouse().hold, 10);
    int polls = 0;
    while (mouse().hold > 0 && polls < 20) {
        desktop.cursorX += 5; // the player moves 5 pixels every frame
        Frame(clock, 16);
        ++polls;
        EXPECT_EQ(mouse().dx, 5) << polls;
        if (mouse().hold > 0) {
            EXPECT_EQ(desktop.cursorX, 320) << "put back at the reference point";
        }
    }
    EXPECT_EQ(polls, 10);
    // At the end the cursor goes to where the mouse position has got to.
    EXPECT_EQ(desktop.cursorX, mouse().x);
    EXPECT_EQ(mouse().x, 150);
}

TEST_F(MouseTest, SetCursorPosKeepsTheUnreportedMove)
{
    desktop.cursorX = 100;
    Frame(clock, 16);
    desktop.cursorX = 104; // moved by the player, not yet polled
    qv_Mouse_SetCursorPos(300, 200, 0);
    EXPECT_EQ(desktop.cursorX, 300);
    EXPECT_EQ(mouse().x, 300);
    Frame(clock, 16);
    EXPECT_EQ(mouse().dx, 4);
}

TEST_F(MouseTest, FullScreenMouseSumsRelativeMotion)
{
    qv_Input_Shutdown();
    qv_Display_WindowSettings().windowed = false;
    ASSERT_TRUE(qv_Input_Initialise());
    ASSERT_FALSE(mouse().flags & QV_DEVICE_MESSAGE_FED);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 3;
    motion.motion.yrel = -2;
    qv_Window_HandleEvent(motion);
    qv_Window_HandleEvent(motion);
    qv_Window_HandleEvent(Wheel(1));
    qv_Window_HandleEvent(Button(SDL_BUTTON_RIGHT, true));
    EXPECT_FALSE(Key(QV_KEY_MOUSE_RIGHT)); // collected, applied by the poll
    Frame(clock, 16);
    EXPECT_EQ(mouse().dx, 6);
    EXPECT_EQ(mouse().dy, -4);
    EXPECT_EQ(mouse().wheel, 1);
    EXPECT_TRUE(Key(QV_KEY_MOUSE_RIGHT));
    EXPECT_TRUE(mouse().pressed.Test(QV_MOUSE_BUTTON_RIGHT));
    Frame(clock, 16);
    EXPECT_EQ(mouse().dx, 0);
    EXPECT_FALSE(Key(QV_KEY_WHEEL_UP));
}

TEST_F(MouseTest, PositionQueryClearsThePendingFlagOnlyWhenAsked)
{
    desktop.cursorX = 100;
    desktop.cursorY = 40;
    Frame(clock, 16);
    int x = -1, y = -1;
    bool pending = false;
    qv_Mouse_GetPosition(&x, &y, nullptr); // no pending output: the flag stays
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 40);
    qv_Mouse_GetPosition(nullptr, nullptr, &pending);
    EXPECT_TRUE(pending);
    qv_Mouse_GetPosition(nullptr, nullptr, &pending);
    EXPECT_FALSE(pending);
    Frame(clock, 16); // no movement
    qv_Mouse_GetPosition(nullptr, nullptr, &pending);
    EXPECT_FALSE(pending);
}

TEST_F(MouseTest, TakeMovementHoldsTheCursorForMouseLook)
{
    qvDisplayWindowSettings& display = qv_Display_WindowSettings();
    display.referenceX = 320;
    display.referenceY = 240;
    desktop.cursorX = 100;
    desktop.cursorY = 100;
    Frame(clock, 16);
    desktop.cursorX = 107;
    desktop.cursorY = 97;
    Frame(clock, 16);
    qv_Mouse_TakeMovement(nullptr, nullptr); // reads nothing, moves nothing
    EXPECT_EQ(desktop.cursorX, 107);
    EXPECT_EQ(mouse().hold, 0);
    int dx = 0, dy = 0;
    qv_Mouse_TakeMovement(&dx, &dy);
    EXPECT_EQ(dx, 7);
    EXPECT_EQ(dy, -3);
    EXPECT_EQ(desktop.cursorX, 320);
    EXPECT_EQ(mouse().hold, 10);
    int only = 0;
    dy = 99;
    qv_Mouse_TakeMovement(&only, nullptr); // one output: the other is left alone
    EXPECT_EQ(only, 7);
    EXPECT_EQ(dy, 99);
}

TEST_F(MouseTest, QueriesWithoutAMouseLeaveTheirOutputs)
{
    qvInputDevice* saved = qv_Input_CurrentMouse();
    qv_Input_CurrentMouse() = nullptr;
    int x = 5, y = 6, dx = 7, dy = 8;
    bool pending = true;
    qv_Mouse_GetPosition(&x, &y, &pending);
    qv_Mouse_TakeMovement(&dx, &dy);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_TRUE(pending);
    EXPECT_EQ(dx, 7);
    EXPECT_EQ(dy, 8);
    qv_Input_CurrentMouse() = saved;
}

} // namespace
