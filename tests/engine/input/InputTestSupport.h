// Shared fixtures of the input tests: a scripted clock, a scripted desktop, a private Xvfb server
// for the tests that need a real display, and SDL's dummy video driver for the others.
#pragma once

#include "engine/input/ControlMappings.h"
#include "engine/input/InputDevice.h"
#include "engine/input/Keyboard.h"
#include "engine/input/Window.h"
#include "engine/system/Clock.h"

#include "tests/PrivateXServer.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace inputtest {

class ScriptedClock final : public QV::ITimeSource {
public:
    int64_t ms = 1000;
    int64_t Milliseconds() override { return ms; }
    int64_t PreciseTicks() override { return ms; }
    int64_t PreciseFrequency() override { return 1000; }
};

class ScriptedDesktop final : public QV::IDesktop {
public:
    qvRect monitor{0, 0, 1920, 1080};
    qvRect usable{0, 0, 1920, 1040};
    bool known = true;
    int cursorX = 0, cursorY = 0;
    int warps = 0;
    bool DisplayBounds(int, qvRect& m, qvRect& u) override
    {
        m = monitor;
        u = usable;
        return known;
    }
    bool PrimaryUsableArea(qvRect& u) override
    {
        u = usable;
        return true;
    }
    void CursorPosition(int& x, int& y) override
    {
        x = cursorX;
        y = cursorY;
    }
    void SetCursorPosition(int x, int y) override
    {
        cursorX = x;
        cursorY = y;
        ++warps;
    }
};

// One Xvfb for the test program, on a display number of its own, so tests that run in parallel
// never share a screen (or its keyboard focus). Without Xvfb the tests are skipped, except on CI,
// where they fail.
inline bool StartPrivateDisplay()
{
    static int state = 0; // 0 not tried, 1 up, 2 failed
    static pid_t pid = 0;
    if (state) return state == 1;
    state = 2;
    const xserver::Server server = xserver::Start("1280x1024x24");
    if (!server.ok()) return false;
    pid = server.pid;
    unsetenv("SDL_VIDEODRIVER");
    std::atexit([] { xserver::Stop(pid); });
    state = 1;
    return true;
}

#define REQUIRE_DISPLAY()                                                                    \
    do {                                                                                     \
        if (!inputtest::StartPrivateDisplay()) {                                             \
            const char* ci = std::getenv("CI");                                              \
            if (ci && std::string(ci) == "true") FAIL() << "no display: Xvfb did not start"; \
            GTEST_SKIP() << "no Xvfb";                                                       \
        }                                                                                    \
    } while (0)

inline void UseDummyVideo()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

// Advances the scripted clock by ms and runs one engine frame of the clock.
inline void StepClock(ScriptedClock& clock, int64_t ms)
{
    clock.ms += ms;
    qv_Time_FrameUpdate();
}

// A frame: clock, then the input update.
inline void Frame(ScriptedClock& clock, int64_t ms)
{
    StepClock(clock, ms);
    qv_Input_Update();
}

// Sets the clock up and starts input with the default devices (keyboard and mouse, no window).
class InputFixture : public ::testing::Test {
protected:
    ScriptedClock clock;
    ScriptedDesktop desktop;

    void SetUp() override
    {
        UseDummyVideo();
        qv_Time_Reset();
        qv_Time_SetSource(&clock);
        qv_Time_Start();
        qv_Window_SetDesktop(&desktop);
        qv_WindowState() = qvWindowState{};
        qv_Display_WindowSettings() = qvDisplayWindowSettings{};
        ASSERT_TRUE(qv_Input_Initialise());
        StepClock(clock, 10);
    }
    void TearDown() override
    {
        qv_Control_Shutdown();
        qv_Input_Shutdown();
        qv_Window_Destroy();
        qv_Window_SetDesktop(nullptr);
        qv_Time_Reset();
        qv_Time_SetSource(nullptr);
    }

    static SDL_Event KeyEvent(SDL_Scancode scancode, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = scancode;
        return e;
    }
    static SDL_Event TextEvent(const char* utf8)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
        return e;
    }
    static SDL_Event WindowEvent(Uint8 which)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = which;
        return e;
    }
};

} // namespace inputtest
