// The event pump and the event handler, on SDL's dummy video driver with scripted events.
#include "InputTestSupport.h"

#include "engine/input/Window.h"
#include "engine/system/Console.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class PumpTest : public inputtest::InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        ASSERT_EQ(qv_Window_Create(320, 200, 0), 0);
        qv_Window_PumpMessages(); // shows the window and drains what SDL queued for it
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        state().appActive = state().hasFocus = state().renderEnabled = true;
    }
    static qvWindowState& state() { return qv_WindowState(); }
    static void Push(const SDL_Event& e)
    {
        SDL_Event copy = e;
        SDL_PushEvent(&copy);
    }
    // Pumps while another thread pushes the event after a pause: whether the pump was still
    // waiting when the event came. No time bound: a loaded machine may run either thread late,
    // but a pump that returns without the event shows as "not waiting".
    static bool PumpWaitsForPush(const SDL_Event& e, int delayMs)
    {
        std::atomic<bool> returned{false};
        std::atomic<bool> waiting{false};
        std::thread pusher([e, delayMs, &returned, &waiting] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            waiting = !returned.load();
            Push(e);
        });
        qv_Window_PumpMessages();
        returned = true;
        pusher.join();
        return waiting.load();
    }
};

TEST_F(PumpTest, LosingTheFocusStopsOnlyWhatTheSettingsSay)
{
    struct Case {
        const char* what;
        bool windowed, keepRunning, network;
        bool appActive, renderEnabled;
    };
    const Case cases[] = {
        {"windowed, plain", true, false, false, false, true},
        {"windowed, network", true, false, true, true, false},
        {"windowed, keep running", true, true, false, true, true},
        {"full screen, plain", false, false, false, false, true},
        {"full screen, network", false, false, true, true, false},
        {"full screen, keep running", false, true, false, true, false},
    };
    for (const Case& c : cases) {
        qv_Display_WindowSettings().windowed = c.windowed;
        state().appActive = state().hasFocus = state().renderEnabled = true;
        state().keepRunningInBackground = c.keepRunning;
        state().networkSessionActive = c.network;
        qv_Window_HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
        EXPECT_FALSE(state().hasFocus) << c.what;
        EXPECT_EQ(state().appActive, c.appActive) << c.what;
        EXPECT_EQ(state().renderEnabled, c.renderEnabled) << c.what;
    }
}

TEST_F(PumpTest, AnInactiveWindowWaitsInThePumpUntilAnEventActivatesIt)
{
    static std::atomic<int> activations{0};
    activations = 0;
    state().onActivate = [](bool on) { activations += on ? 1 : -100; };
    qv_Window_HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    ASSERT_FALSE(state().appActive);
    activations = 0;
    SDL_Event focus = WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_TRUE(PumpWaitsForPush(focus, 100));
    EXPECT_TRUE(state().appActive);
    EXPECT_TRUE(state().hasFocus);
    EXPECT_EQ(activations.load(), 1);
    // The pump's answer is whether the window was activated during it.
    EXPECT_FALSE(qv_Window_PumpMessages());
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_TRUE(qv_Window_PumpMessages());
}

// An active window polls: what is queued is handled and the pump returns on the empty queue. A
// pump that waited would block on it for good, so the test has no time bound to keep.
TEST_F(PumpTest, AnActiveWindowNeverWaits)
{
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    Push(wheel);
    Push(wheel);
    EXPECT_FALSE(qv_Window_PumpMessages());
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0) << "every queued event handled";
    EXPECT_FALSE(qv_Window_PumpMessages());
}

TEST_F(PumpTest, TheCloseRequestEndsAWaitingPump)
{
    qv_Window_HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    ASSERT_FALSE(state().appActive);
    EXPECT_TRUE(PumpWaitsForPush(WindowEvent(SDL_WINDOWEVENT_CLOSE), 50));
    EXPECT_TRUE(qv_Window_IsClosing());
    EXPECT_NE(state().window, nullptr); // windowed: the handle stays for the display
    // A closing window never waits again.
    EXPECT_FALSE(qv_Window_PumpMessages());
}

TEST_F(PumpTest, FullScreenCloseDropsTheHandleAndStopsRendering)
{
    qv_Display_WindowSettings().windowed = false;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    qv_Window_HandleEvent(quit);
    EXPECT_TRUE(qv_Window_IsClosing());
    EXPECT_FALSE(state().renderEnabled);
    EXPECT_EQ(state().window, nullptr);
    EXPECT_FALSE(qv_Window_PumpMessages());
}

// A window kept (hidden) after a windowed close, taken back by the display's next user: the
// close was its last user's, so the window is no longer closing and the next pump shows it. A
// full-screen close, which dropped the handle, is not taken back.
TEST_F(PumpTest, AWindowClosedInAWindowIsTakenBackByTheNextUser)
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    qv_Window_HandleEvent(quit);
    ASSERT_TRUE(qv_Window_IsClosing());
    EXPECT_FALSE(SDL_GetWindowFlags(state().window) & SDL_WINDOW_SHOWN) << "the close hides it";
    qv_Window_TakeBack();
    EXPECT_FALSE(qv_Window_IsClosing());
    qv_Window_PumpMessages();
    EXPECT_TRUE(SDL_GetWindowFlags(state().window) & SDL_WINDOW_SHOWN);

    qv_Display_WindowSettings().windowed = false;
    qv_Window_HandleEvent(quit);
    qv_Window_TakeBack();
    EXPECT_TRUE(qv_Window_IsClosing()) << "no window to take back";
}

TEST_F(PumpTest, DeviceEventsFlagAChangeAndWheelKeysLastOnePump)
{
    SDL_Event added{};
    added.type = SDL_CONTROLLERDEVICEADDED;
    Push(added);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    Push(wheel);
    qv_Window_PumpMessages();
    EXPECT_TRUE(state().deviceChangePending);
    EXPECT_TRUE(qv_Keyboard_KeyTable()[QV_KEY_WHEEL_UP].flags & QV_KEY_DOWN);
    qv_Window_PumpMessages();
    EXPECT_FALSE(qv_Keyboard_KeyTable()[QV_KEY_WHEEL_UP].flags & QV_KEY_DOWN);
}

TEST_F(PumpTest, AnotherWindowsFocusChangesAreNotTheGames)
{
    SDL_Event lost = WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    lost.window.windowID = SDL_GetWindowID(state().window) + 100; // a message box, say
    qv_Window_HandleEvent(lost);
    EXPECT_TRUE(state().hasFocus);
    EXPECT_TRUE(state().appActive);
    lost.window.windowID = SDL_GetWindowID(state().window);
    qv_Window_HandleEvent(lost);
    EXPECT_FALSE(state().hasFocus);
}

TEST_F(PumpTest, ADetachedWindowHandlesNothing)
{
    state().detached = true;
    qv_Window_HandleEvent(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    EXPECT_FALSE(qv_Window_IsClosing());
}

TEST_F(PumpTest, DeactivateWindowCommand)
{
    ASSERT_EQ(qv_Window_RegisterCommands(), 0);
    struct Case {
        const char* line;
        bool keepBefore;
        const char* printed;
        bool keepAfter;
    };
    const Case cases[] = {
        {"qv_DeactivateWindow 0", false, "", true},
        {"qv_DeactivateWindow 1", true, "", false},
        {"qv_DeactivateWindow", false, "Deactivate Window = 1\n", false},
        {"qv_DeactivateWindow", true, "Deactivate Window = 0\n", true},
        {"qv_DeactivateWindow 0 1", false, "@C(1)Incorrect Parameters", false},
    };
    for (const Case& c : cases) {
        state().keepRunningInBackground = c.keepBefore;
        qv_Console_ClearBuffer();
        EXPECT_EQ(qv_Console_Execute(c.line), 0) << c.line;
        EXPECT_EQ(qv_Console_GetText(), c.printed) << c.line;
        EXPECT_EQ(state().keepRunningInBackground, c.keepAfter) << c.line;
    }
}

TEST(WindowCreation, AWindowTheDriverCannotMakeGivesSeven)
{
    inputtest::UseDummyVideo();
    qv_Display_WindowSettings() = qvDisplayWindowSettings{};
    qv_Display_WindowSettings().windowFlags = SDL_WINDOW_OPENGL; // the dummy driver has no OpenGL
    EXPECT_EQ(qv_Window_Create(320, 200, 0), 7);
    EXPECT_EQ(qv_WindowState().window, nullptr);
    EXPECT_FALSE(qv_Window_PumpMessages());
    qv_Display_WindowSettings() = qvDisplayWindowSettings{};
}

} // namespace
