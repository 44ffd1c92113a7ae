// The front-end tests' fixture: SDL's dummy video driver with the null display device (flag
// 0x2000), the real keyboard and control mappings over the menu tests' front-end controls, a
// fake clock, an empty text table, and a host that records what the front end asks of the
// application (quit, display modes, browsers, sound, lighting) and publishes the application's
// own menu objects ("DeckManager", "ChallengeAuto"). The manager runs our shipped front end in
// data/Menus.
#pragma once

#include "game/automation/ChallengeAutomation.h"
#include "game/decks/DeckManager.h"
#include "game/decks/DeckManagerCallBack.h"
#include "game/frontend/FrontEndManager.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextScript.h"
#include "engine/data/TextTable.h"
#include "engine/input/ControlMappings.h"
#include "engine/input/InputDevice.h"
#include "engine/input/Keyboard.h"
#include "engine/input/Window.h"
#include "engine/lighting/LightFX.h"
#include "engine/render/Display.h"
#include "engine/render/RenderLock.h"
#include "engine/render/TextureFile.h"
#include "engine/render/Viewport.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaBudget.h"
#include "engine/script/LuaState.h"
#include "engine/system/Clock.h"
#include "engine/system/Console.h"
#include "engine/system/Thread.h"
#include "menu/draw/MenuDraw.h"
#include "menu/system/Lube.h"
#include "menu/system/LubeMenu.h"
#include "menu/system/LubeMenuStack.h"

#include "BrannocSourceDir.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <lua.hpp>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace frontendtest {

class FakeClock final : public QV::ITimeSource {
public:
    int64_t ms = 1000;
    int64_t Milliseconds() override { return ms; }
    int64_t PreciseTicks() override { return ms; }
    int64_t PreciseFrequency() override { return 1000; }
};

class RecordingSound final : public IFrontEndSound {
public:
    std::vector<std::string> calls;
    bool voicePlaying = false;
    void ApplyVolumes() override { calls.push_back("apply"); }
    void PlaySoundEvent(int32_t event) override { calls.push_back("event " + std::to_string(event)); }
    void PlayMusic(const std::string& track, bool loop) override
    {
        calls.push_back("music " + track + (loop ? " loop" : " once"));
    }
    void SwitchMusic() override { calls.push_back("switch"); }
    void PlayVoiceover(const std::string& path) override
    {
        calls.push_back("voice " + path);
        voicePlaying = true;
    }
    void StopVoiceover() override
    {
        calls.push_back("stop voice");
        voicePlaying = false;
    }
    bool VoiceoverPlaying() const override { return voicePlaying; }
};

class TestHost final : public IFrontEndHost {
public:
    TestHost() : lights(makeBackend(), [] { return 0.0; }), challenge(ChallengeAutomationCallback::Operations{}) {}
    bool reduced = false;
    int32_t processors = 8;
    int32_t language = 1;
    int quits = 0;
    std::vector<std::vector<std::string>> spawned;
    std::vector<FrontEndDisplaySettings> applied;
    std::string dataRoot = std::string(BRANNOC_SOURCE_DIR) + "/data";
    RecordingSound sound;
    AlienwareFX::RecordingBackend* lightsSent = nullptr; // what the lighting layer sent
    AlienwareFX::CLightFX lights;
    DeckManager decks;
    ChallengeAutomationCallback challenge;
    std::unique_ptr<CDeckManagerCallBack> deckScript = std::make_unique<CDeckManagerCallBack>(decks);
    int planesLoaded = 0;
    double seconds = 0.0; // the game clock

    double GameSeconds() const override { return seconds; }

    bool ReducedMode() const override { return reduced; }
    int32_t ProcessorCount() const override { return processors; }
    std::string BuildString() const override { return "4711 (2026-12-29)"; }
    int32_t Language() const override { return language; }
    void Quit() override { ++quits; }
    std::string DataRoot() const override { return dataRoot; }
    void ApplyDisplayMode(const FrontEndDisplaySettings& settings) override
    {
        applied.push_back(settings);
        IFrontEndHost::ApplyDisplayMode(settings);
    }
    IFrontEndSound* Sound() override { return &sound; }
    AlienwareFX::CLightFX* Lighting() override { return &lights; }
    void PublishMenuObjects(IStack& stack) override
    {
        deckScript->Publish(stack);
        challenge.Publish(stack);
    }
    void LoadRemainingPlanes() override { ++planesLoaded; }
    // The on/off options kept for the next start, and those an earlier start kept.
    std::vector<std::pair<std::string, bool>> keptOptions, storedOptions;
    std::vector<std::pair<std::string, bool>> StoredPlayerOptions() const override { return storedOptions; }
    void KeepPlayerOptions(const std::vector<std::pair<std::string, bool>>& options) override { keptOptions = options; }
    // The numbered options the same way.
    std::vector<std::pair<std::string, int32_t>> keptNumbers, storedNumbers;
    std::vector<std::pair<std::string, int32_t>> StoredPlayerNumbers() const override { return storedNumbers; }
    void KeepPlayerNumbers(const std::vector<std::pair<std::string, int32_t>>& numbers) override { keptNumbers = numbers; }
    // The graphical test scene: asked for how often, and whether the game starts it.
    int testScenesAsked = 0;
    bool testSceneStarts = false;
    bool LoadGraphicalTestScene(std::string& error) override
    {
        ++testScenesAsked;
        if (!testSceneStarts) error = "no graphical test scene here";
        return testSceneStarts;
    }
    // The profile's and the online content's answers (none until a test sets them).
    CPlayerSlots* slots = nullptr;
    std::vector<int32_t> promos;
    int32_t packs = 0;
    int32_t storeResults = 0;
    const VOR::CDeckDefinition* seatDeck = nullptr;
    const VOR::CDeckDefinition* SeatZeroDeck() override { return seatDeck; }
    CPlayerSlots* PlayerSlots() override { return slots; }
    std::vector<int32_t> PromoIds() const override { return promos; }
    int32_t ContentPackCount() const override { return packs; }
    int32_t StoreResultCount() const override { return storeResults; }
    std::unique_ptr<AlienwareFX::ILightingBackend> makeBackend()
    {
        auto backend = std::make_unique<AlienwareFX::RecordingBackend>([] { return 0.0; });
        lightsSent = backend.get();
        return backend;
    }
    int SpawnBrowser(const std::vector<std::string>& argv) override
    {
        spawned.push_back(argv);
        return 0;
    }
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FrontEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_Thread_RecordMainThread();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        qv_Time_Reset();
        qv_Time_SetSource(&clock);
        qv_Time_Start();
        qv_WindowState() = qvWindowState{};
        ASSERT_TRUE(qv_Input_Initialise());
        const std::string controls = ReadFile(std::string(BRANNOC_SOURCE_DIR) + "/tests/menu/fixtures/frame/controls.txt");
        ASSERT_FALSE(controls.empty());
        const std::vector<std::string> names = {"FRONTEND_UP", "FRONTEND_DOWN", "FRONTEND_LEFT", "FRONTEND_RIGHT",
                                                "FRONTEND_ACCEPT", "FRONTEND_BACK", "FRONTEND_START", "FRONTEND_SELECT",
                                                "FRONTEND_PAGE_UP", "FRONTEND_PAGE_DOWN"};
        qv_Control_LoadMappings(qv_Script_OpenBuffer(controls.data(), controls.size(), "controls.txt"), names);
        qv_Control_AssignDevices();
        savedBudget = qv_Lua_GetInstructionBudget();
        qv_Lua_SetInstructionBudget(4000000);
        QV::qv_MenuDraw_Set(&draw);
        qv_TextTable_Create();
        if (!qv_Console_FindVariable("vid_far_clip"))
            qv_Console_RegisterFloat("vid_far_clip", qvConsoleFlags::None, "the far clip distance", 10000.0f, 0.0f, 1e30f);
        qv_Console_FindVariable("vid_far_clip")->SetFloat(5000.0f);
        // The null 1x1 device of headless runs.
        qv_RenderLock_Create();
        QV::qvPresentParams params;
        params.width = 1280, params.height = 720, params.flags = 0x20 | 0x3 | 0x2000;
        displayOpened = qv_Display_Open(params) == 0;
        qv_Image_InstallFileReaders();
    }
    void TearDown() override
    {
        manager.reset();
        if (displayOpened) qv_Display_Close();
        qv_Display() = qvDisplay{};
        QV::qv_MenuDraw_Set(nullptr);
        qv_TextTable_Destroy();
        qv_Lua_SetInstructionBudget(savedBudget);
        qv_Control_Shutdown();
        qv_Input_Shutdown();
        qv_Window_Destroy();
        qv_Time_Reset();
        qv_Time_SetSource(nullptr);
    }

    // The manager made and initialised over the test host.
    void Start(bool reduced = false)
    {
        manager = CreateFrontEndManager(host);
        std::string error;
        ASSERT_TRUE(manager->Initialise(reduced, error)) << error;
    }
    QV::CLube& Menus() { return *manager->Menus(); }

    // A chunk in the menus' script context: "ERR:" and the message when it failed, else its first
    // result through tostring.
    std::string Eval(const std::string& code)
    {
        lua_State* L = Menus().ScriptContext().Thread();
        lua_settop(L, 0);
        int status = luaL_loadbuffer(L, code.data(), code.size(), "=probe");
        std::string out;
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
        return out;
    }

    // One frame of the shell's order: the input frame, the menus' input, housekeeping and draw.
    void Frame(int64_t ms = 17)
    {
        clock.ms += ms;
        qv_Time_FrameUpdate();
        qv_Input_Update();
        manager->UpdateInput(float(ms) / 1000.0f);
        manager->UpdateMenus(float(ms) / 1000.0f);
    }
    void Frames(int count, int64_t ms = 17)
    {
        for (int i = 0; i < count; ++i) Frame(ms);
    }
    void Key(SDL_Scancode code, bool down)
    {
        SDL_Event ev{};
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.keysym.scancode = code;
        qv_Window_HandleEvent(ev);
    }
    // A key pressed for a frame and let go for the next.
    void Press(SDL_Scancode code)
    {
        Key(code, true);
        Frame();
        Key(code, false);
        Frame();
    }
    // The names of the menus shown on the first numbered stack, bottom first.
    std::vector<std::string> Shown()
    {
        std::vector<std::string> names;
        if (QV::CLubeMenuStack* stack = Menus().Stack(0))
            for (QV::CLubeMenu* menu : stack->shown) names.push_back(menu->DisplayName());
        return names;
    }
    std::string Focus()
    {
        const char* name = Menus().GetFocusMenuName();
        return name ? name : "";
    }

    FakeClock clock;
    QV::RecordingMenuDraw draw;
    TestHost host;
    std::unique_ptr<FrontEndManager> manager;
    uint32_t savedBudget = 0;
    bool displayOpened = false;
};

} // namespace frontendtest
