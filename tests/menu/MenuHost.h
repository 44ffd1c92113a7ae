// The recorded-input test host of the menu frame: a menu system over the fixture class modules,
// SDL's dummy video driver, the real keyboard, mouse, pads (SDL virtual joysticks) and control
// mappings, a fake clock stepping 1/60 s a frame, and a recording draw queue. A recording is a
// text file of ours, one event a line:
//   <frame> key <SDL scancode name> down|up   ("_" for a space in the name: Left_Shift)
//   <frame> mouse_move <x> <y>
//   <frame> mouse_button left|right|middle down|up
//   <frame> wheel <steps>
//   <frame> pad <SDL game controller button name> down|up
//   <frame> force <control name>          (the automation harness's press)
//   <frame> text <UTF-8 characters>       (typed text, as the system's text input gives it)
//   <frame> compose <UTF-8 characters>    (an input method's composition string)
// '#' starts a comment. Each frame replays its events into qv_Window_HandleEvent (or the virtual
// pad, or the forced controls), runs the input frame, then the menu update, housekeeping and
// render passes. The test scripts write their event log through the global "log".
#pragma once

#include "engine/data/FileSystem.h"
#include "engine/data/TextScript.h"
#include "engine/input/ControlMappings.h"
#include "engine/input/InputDevice.h"
#include "engine/input/Keyboard.h"
#include "engine/input/Pad.h"
#include "engine/input/Window.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaBudget.h"
#include "engine/script/LuaState.h"
#include "engine/system/Clock.h"
#include "engine/system/Thread.h"
#include "menu/draw/MenuDraw.h"
#include "menu/system/Lube.h"
#include "menu/system/LubeClasses.h"
#include "menu/system/LubeMenu.h"

#include "BrannocSourceDir.h"
#include "ScopedEnvironment.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace menuhost {

namespace fs = std::filesystem;

class FakeClock final : public QV::ITimeSource {
public:
    int64_t ms = 1000;
    int64_t Milliseconds() override { return ms; }
    int64_t PreciseTicks() override { return ms; }
    int64_t PreciseFrequency() override { return 1000; }
};

class FakeDesktop final : public QV::IDesktop {
public:
    int cursorX = 0, cursorY = 0;
    bool DisplayBounds(int, qvRect& m, qvRect& u) override
    {
        m = qvRect{0, 0, 1280, 1024};
        u = m;
        return true;
    }
    bool PrimaryUsableArea(qvRect& u) override
    {
        u = qvRect{0, 0, 1280, 1024};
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
    }
};

// The front-end controls of the fixture file, in index order.
inline const std::vector<std::string>& ControlNames()
{
    static const std::vector<std::string> names = {"FRONTEND_UP", "FRONTEND_DOWN", "FRONTEND_LEFT", "FRONTEND_RIGHT",
                                                   "FRONTEND_ACCEPT", "FRONTEND_BACK", "FRONTEND_START", "FRONTEND_SELECT",
                                                   "FRONTEND_PAGE_UP", "FRONTEND_PAGE_DOWN"};
    return names;
}

struct RecordedEvent {
    int frame = 0;
    std::string kind;
    std::vector<std::string> args;
};

inline std::vector<RecordedEvent> ParseRecording(const std::string& text)
{
    std::vector<RecordedEvent> events;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        RecordedEvent e;
        if (!(words >> e.frame >> e.kind)) continue;
        std::string a;
        while (words >> a) e.args.push_back(a);
        events.push_back(std::move(e));
    }
    return events;
}

class MenuHost : public ::testing::Test {
protected:
    static std::vector<std::string>* s_log;
    std::optional<ScopedEnvironment> dummyVideo;

    static int LogFunction(lua_State* L)
    {
        std::string line;
        for (int i = 1; i <= lua_gettop(L); ++i) {
            if (i > 1) line += " ";
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            line += lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_pop(L, 1);
        }
        if (s_log) s_log->push_back(line);
        return 0;
    }

    void SetUp() override
    {
        qv_Thread_RecordMainThread();
        dummyVideo.emplace("SDL_VIDEODRIVER", "dummy");
        qv_Time_Reset();
        qv_Time_SetSource(&clock);
        qv_Time_Start();
        qv_Window_SetDesktop(&desktop);
        qv_WindowState() = qvWindowState{};
        qv_Display_WindowSettings() = qvDisplayWindowSettings{};
        ASSERT_TRUE(qv_Input_Initialise());
        const std::string controls = ReadFile(Fixture("controls.txt"));
        ASSERT_FALSE(controls.empty());
        ASSERT_EQ(qv_Control_LoadMappings(qv_Script_OpenBuffer(controls.data(), controls.size(), "controls.txt"),
                                          ControlNames()),
                  16);
        folder = fs::path(BRANNOC_SOURCE_DIR) / "tests" / "menu" / "fixtures" / "frame";
        ASSERT_EQ(qv_FileSystem_MountFolder(folder.string(), "#LUBE", 0), 0);
        savedBudget = qv_Lua_GetInstructionBudget();
        qv_Lua_SetInstructionBudget(2000000);
        QV::qv_MenuDraw_Set(&draw);
        s_log = &log;
        lube = std::make_unique<QV::CLube>();
        lube->Initialise();
        // Errors the scripts raise reach the log through "print" as well.
        for (lua_State* L : {lube->ScriptState().Thread(), lube->ScriptContext().Thread()}) {
            lua_register(L, "log", &LogFunction);
            lua_register(L, "print", &LogFunction);
        }
        viewport = QV::LubeViewport{1280, 1024, 1.0f};
        const QV::LubeViewport* screens[] = {&viewport};
        lube->SetScreens(screens, 1);
        lube->SetAuthoredResolution(1280, 1024);
        StepInput();
    }
    void TearDown() override
    {
        lube.reset();
        s_log = nullptr;
        QV::qv_MenuDraw_Set(nullptr);
        qv_Lua_SetInstructionBudget(savedBudget);
        qv_FileSystem_UnmountFolder(folder.string());
        for (SDL_JoystickID id : pads)
            for (int i = 0; i < SDL_NumJoysticks(); ++i)
                if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        qv_Control_Shutdown();
        qv_Input_Shutdown();
        qv_Window_Destroy();
        qv_Window_SetDesktop(nullptr);
        qv_Time_Reset();
        qv_Time_SetSource(nullptr);
        dummyVideo.reset();
    }

    static std::string Fixture(const std::string& name)
    {
        return std::string(BRANNOC_SOURCE_DIR) + "/tests/menu/fixtures/frame/" + name;
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Runs a chunk in the script context as a host call: "ERR:" and the message when it failed,
    // else its first result through tostring.
    std::string Eval(const std::string& code)
    {
        lua_State* L = lube->ScriptContext().Thread();
        lua_settop(L, 0);
        int status = luaL_loadbuffer(L, code.data(), code.size(), "=probe");
        std::string out;
        {
            QV::CLubeMenu::DispatchScope dispatch;
            if (status == 0) status = qv_Lua_PCall(L, 0, 1, 0);
            if (status != 0) {
                out = std::string("ERR:") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
            } else {
                lua_getglobal(L, "tostring");
                lua_insert(L, 1);
                lua_call(L, 1, 1);
                out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
            }
            lua_settop(L, 0);
        }
        return out;
    }

    // A virtual game controller, given to a player.
    SDL_JoystickID AttachPad()
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 6;
        desc.nbuttons = 16;
        desc.nhats = 1;
        desc.vendor_id = 0x045E;
        desc.product_id = 0x028E;
        desc.name = "menu test pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        qv_Pad_Enumerate();
        qv_Control_AssignDevices();
        pads.push_back(id);
        return id;
    }

    void Apply(const RecordedEvent& e)
    {
        SDL_Event ev{};
        auto arg = [&](size_t i) { return i < e.args.size() ? e.args[i] : std::string(); };
        if (e.kind == "key") {
            ev.type = arg(1) == "up" ? SDL_KEYUP : SDL_KEYDOWN;
            std::string name = arg(0);
            std::replace(name.begin(), name.end(), '_', ' ');
            ev.key.keysym.scancode = SDL_GetScancodeFromName(name.c_str());
            ASSERT_NE(ev.key.keysym.scancode, SDL_SCANCODE_UNKNOWN) << arg(0);
            qv_Window_HandleEvent(ev);
        } else if (e.kind == "mouse_move") {
            desktop.cursorX = std::atoi(arg(0).c_str());
            desktop.cursorY = std::atoi(arg(1).c_str());
            ev.type = SDL_MOUSEMOTION;
            ev.motion.x = desktop.cursorX;
            ev.motion.y = desktop.cursorY;
            qv_Window_HandleEvent(ev);
        } else if (e.kind == "mouse_button") {
            ev.type = arg(1) == "up" ? SDL_MOUSEBUTTONUP : SDL_MOUSEBUTTONDOWN;
            ev.button.button = arg(0) == "right" ? SDL_BUTTON_RIGHT : arg(0) == "middle" ? SDL_BUTTON_MIDDLE
                                                                                         : SDL_BUTTON_LEFT;
            ev.button.x = desktop.cursorX;
            ev.button.y = desktop.cursorY;
            qv_Window_HandleEvent(ev);
        } else if (e.kind == "wheel") {
            ev.type = SDL_MOUSEWHEEL;
            ev.wheel.y = std::atoi(arg(0).c_str());
            qv_Window_HandleEvent(ev);
        } else if (e.kind == "pad") {
            ASSERT_FALSE(pads.empty()) << "a pad event without a pad";
            const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(arg(0).c_str());
            ASSERT_NE(button, SDL_CONTROLLER_BUTTON_INVALID) << arg(0);
            SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(pads.front()), button, arg(1) == "up" ? 0 : 1);
        } else if (e.kind == "text" || e.kind == "compose") {
            std::string text;
            for (size_t i = 0; i < e.args.size(); ++i) text += (i ? " " : "") + e.args[i];
            char* target = e.kind == "text" ? ev.text.text : ev.edit.text;
            ev.type = e.kind == "text" ? SDL_TEXTINPUT : SDL_TEXTEDITING;
            std::snprintf(target, SDL_TEXTINPUTEVENT_TEXT_SIZE, "%s", text.c_str());
            qv_Window_HandleEvent(ev);
        } else if (e.kind == "force") {
            const int control = qv_Control_FindControl(arg(0).c_str());
            ASSERT_GE(control, 0) << arg(0);
            qv_Control_MarkDeviceUsed(control);
        } else {
            FAIL() << "unknown recorded event " << e.kind;
        }
    }

    // The clock's step of the frame: 1/60 s, the milliseconds spread so that 60 frames are 1000.
    int64_t StepMs() const { return (frame + 1) * 1000 / 60 - frame * 1000 / 60; }

    void StepInput()
    {
        clock.ms += StepMs();
        qv_Time_FrameUpdate();
        qv_Input_Update();
    }

    // One frame: the recording's events of this frame, the input frame, the three passes.
    bool RunFrame()
    {
        for (const RecordedEvent& e : recording)
            if (e.frame == frame) Apply(e);
        StepInput();
        const bool held = lube->Update();
        lube->Housekeeping();
        draw.items.clear();
        lube->Render();
        ++frame;
        return held;
    }
    void RunFrames(int count)
    {
        for (int i = 0; i < count; ++i) RunFrame();
    }
    void LoadRecording(const std::string& name)
    {
        const std::string text = ReadFile(std::string(BRANNOC_SOURCE_DIR) + "/tests/menu/input/" + name);
        ASSERT_FALSE(text.empty()) << name;
        recording = ParseRecording(text);
        frame = 0;
    }
    int LastFrame() const
    {
        int last = 0;
        for (const RecordedEvent& e : recording) last = std::max(last, e.frame);
        return last;
    }
    // The log lines that start with the prefix, in order.
    std::vector<std::string> LogOf(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
        return out;
    }

    FakeClock clock;
    FakeDesktop desktop;
    QV::LubeViewport viewport;
    QV::RecordingMenuDraw draw;
    fs::path folder;
    uint32_t savedBudget = 0;
    std::vector<std::string> log;
    std::vector<RecordedEvent> recording;
    std::vector<SDL_JoystickID> pads;
    int frame = 0;
    std::unique_ptr<QV::CLube> lube;
};

inline std::vector<std::string>* MenuHost::s_log = nullptr;

} // namespace menuhost
