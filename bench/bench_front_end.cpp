// The front end: its script objects and its frame.
// - 100,000 frontend:get_resolution(i) calls from a Lua loop over a mode list of eight sizes,
//   against 100,000 calls of the same bound method from C on the same script stack (the argument
//   pushed, the method run, its two results cleared) (goal: at most 1.5x).
// - The idle main menu's CPU frame (the input frame, the menus' update with input, housekeeping
//   and draw, then the engine's end of frame: update, render into the null display device, present;
//   our shipped front end on SDL's dummy driver) against the same frame of the same manager in
//   reduced mode (no menus, the same viewport shown) (goal: at most 2x).
// - Start-up under Xvfb (run the program under xvfb-run): the built program's process start to its
//   first front-end frame (the first focus line, "focus menu: menus.frontend.start_screen", which
//   the frame's menu pass prints) against the same program with "-no-menus" to its last line
//   before the first frame ("app->Run()"); each run with a fresh configuration folder, then ended
//   (goal: at most 3x).
// - The idle main menu in the built program's window (run under xvfb-run; 1280 x 720, Mesa's
//   software renderer): the processor time of the whole process (every thread, llvmpipe's among
//   them) per frame over 8 s of the main menu standing still, 4 s after it came up, against the
//   same window with "-no-menus" (goal: the menus' share halved), and the same menu with its
//   backdrop drawn layer by layer every frame, with the 3-D pass kept under the backdrop's copy
//   and with every frame drawn whole (no frame shown again).
#include "game/frontend/FrontEndCallBack.h"
#include "game/frontend/FrontEndManager.h"

#include "engine/data/TextScript.h"
#include "engine/data/TextTable.h"
#include "engine/input/ControlMappings.h"
#include "engine/input/InputDevice.h"
#include "engine/input/Window.h"
#include "engine/render/Display.h"
#include "engine/render/FakeGfxDevice.h"
#include "engine/render/FakeModeList.h"
#include "engine/render/RenderLock.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/TextureFile.h"
#include "engine/scene/Frame.h"
#include "engine/script/LuaBudget.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaState.h"
#include "engine/system/Clock.h"
#include "engine/system/Console.h"
#include "engine/system/Thread.h"
#include "menu/system/Lube.h"

#include "BrannocSourceDir.h"
#include "tests/ProgramRun.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kCallsPerRun = 100000;

struct Script {
    Script() : manager(host), callbacks(manager)
    {
        list.modes.clear();
        for (int i = 0; i < 8; ++i) list.modes.push_back({640 + 160 * i, 480 + 90 * i, 60});
        qv_Display_SetModeList(&list);
        L = state.GetLuaThread();
        luaL_openlibs(L);
        QV::CLuaStack stack(L);
        callbacks.Publish(stack);
        luaL_dostring(L, "function run(n) local f = frontend for i = 1, n do f:get_resolution(i % 8 + 1) end end");
    }
    ~Script() { qv_Display_SetModeList(nullptr); }
    void RunScript()
    {
        lua_getglobal(L, "run");
        lua_pushnumber(L, kCallsPerRun);
        if (lua_pcall(L, 1, 0, 0) != 0) {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            std::abort();
        }
    }
    void RunDirect()
    {
        QV::CLuaStack stack(L);
        for (int i = 1; i <= kCallsPerRun; ++i) {
            stack.PushS32(i % 8 + 1);
            benchmark::DoNotOptimize(callbacks.get_resolution(stack));
            stack.Clear();
        }
    }
    qvtest::FakeModeList list;
    IFrontEndHost host;
    FrontEndManager manager;
    CFrontEndCallBack callbacks;
    QV::CLuaState state;
    lua_State* L = nullptr;
};

Script& Shared()
{
    static Script script;
    return script;
}

void BM_GetResolutionFromLua(benchmark::State& state)
{
    Script& s = Shared();
    for (auto _ : state) s.RunScript();
}
BENCHMARK(BM_GetResolutionFromLua)->Unit(benchmark::kMillisecond);

void BM_GetResolutionDirect(benchmark::State& state)
{
    Script& s = Shared();
    for (auto _ : state) s.RunDirect();
}
BENCHMARK(BM_GetResolutionDirect)->Unit(benchmark::kMillisecond);

// ---- the front end's frame ------------------------------------------------------------------------

class MenuHost final : public IFrontEndHost {
public:
    std::string DataRoot() const override { return std::string(BRANNOC_SOURCE_DIR) + "/data"; }
};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_front_end: %s\n", what);
    std::abort();
}

// Our front end on the main menu (or, reduced, with no menus) over the null display device.
struct MenuFrame {
    explicit MenuFrame(bool reduced)
    {
        qv_Thread_RecordMainThread();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        qv_Time_Start();
        if (!qv_Input_Initialise()) fail("no input");
        std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Menus/Configs/Controls.txt", std::ios::binary);
        std::stringstream controls;
        controls << in.rdbuf();
        const std::string text = controls.str();
        const std::vector<std::string> names = {"FRONTEND_UP", "FRONTEND_DOWN", "FRONTEND_LEFT", "FRONTEND_RIGHT",
                                                "FRONTEND_ACCEPT", "FRONTEND_BACK", "FRONTEND_START", "FRONTEND_SELECT",
                                                "FRONTEND_PAGE_UP", "FRONTEND_PAGE_DOWN", "FRONTEND_ANY"};
        qv_Control_LoadMappings(qv_Script_OpenBuffer(text.data(), text.size(), "Controls.txt"), names);
        qv_Control_AssignDevices();
        qv_Lua_SetInstructionBudget(4000000);
        if (!qv_TextTable_Instance()) qv_TextTable_Create();
        if (!qv_Console_FindVariable("vid_far_clip"))
            qv_Console_RegisterFloat("vid_far_clip", qvConsoleFlags::None, "the far clip distance", 10000.0f, 0.0f, 1e30f);
        qv_RenderLock_Create();
        if (qv_Shader_RequiredPixelLevel() < 1) qv_Shader_SetRequiredPixelLevel(1);
        QV::qvPresentParams params;
        params.width = 1280, params.height = 720, params.flags = 0x20 | 0x3 | 0x2000;
        if (const int code = qv_Display_Open(params); code != 0) fail(("no null display (" + std::to_string(code) + ")").c_str());
        // The null device counts its calls only: a log of every call would grow through the run
        // (and cost the menus' frame, which makes more calls, its reallocations).
        if (auto* device = dynamic_cast<QV::FakeGfxDevice*>(qv_Display().device)) device->keepLog = false;
        qv_Image_InstallFileReaders();
        manager = CreateFrontEndManager(host);
        std::string error;
        if (!manager->Initialise(reduced, error)) {
            fail(error.c_str());
        }
        if (!reduced) {
            manager->ShowMainMenu(1);
            const char* focus = manager->Menus()->GetFocusMenuName();
            if (!focus || std::string(focus) != "menus.frontend.main_menu") fail(focus ? focus : "no focus menu");
        } else if (qvViewport* viewport = manager->Viewport()) {
            viewport->active = 1; // the same viewport shown, with nothing on it
        }
        qv_Frame_SetApplicationRunning(true);
        for (int i = 0; i < 60; ++i) Frame(); // settled: the menus' first-frame work done
    }
    ~MenuFrame()
    {
        qv_Frame_SetApplicationRunning(false);
        manager.reset();
        qv_Display_Close();
        qv_Control_Shutdown();
        qv_Input_Shutdown();
        qv_Window_Destroy();
    }
    // The front end's share of a frame, then the engine's end of frame as the program runs it
    // (update, render into the null device, present, idle step: the 2-D queue is emptied).
    void Frame()
    {
        qv_Time_FrameUpdate();
        qv_Input_Update();
        manager->UpdateInput(1.0f / 60.0f);
        manager->UpdateMenus(1.0f / 60.0f);
        qv_Frame_EndOfFrame();
    }
    MenuHost host;
    std::unique_ptr<FrontEndManager> manager;
};

void BM_WholeFrameMainMenu(benchmark::State& state)
{
    MenuFrame frame(false);
    for (auto _ : state) frame.Frame();
}
BENCHMARK(BM_WholeFrameMainMenu)->Unit(benchmark::kMicrosecond);

void BM_WholeFrameReduced(benchmark::State& state)
{
    MenuFrame frame(true);
    for (auto _ : state) frame.Frame();
}
BENCHMARK(BM_WholeFrameReduced)->Unit(benchmark::kMicrosecond);

// ---- start-up -------------------------------------------------------------------------------------

// Seconds from the program's start to the line, or a negative value when it never came.
double startUpSeconds(bool menus, int run)
{
    const fs::path home = fs::temp_directory_path() / ("brannoc-bench-start-" + std::to_string(getpid()) + "-" + std::to_string(run));
    fs::remove_all(home);
    for (const char* folder : {"config", "runtime", "state", "data"}) fs::create_directories(home / folder);
    std::vector<std::string> args = {"-window", "-quit-after", "30", "-instance", "bench" + std::to_string(run)};
    if (!menus) args.push_back("-no-menus");
    const auto start = std::chrono::steady_clock::now();
    ProgramRun program(args, home, "run");
    const bool seen = program.WaitFor(menus ? "focus menu: menus.frontend.start_screen" : "app->Run()", 60.0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    program.Signal(SIGTERM);
    program.Wait(10.0);
    if (!seen) std::fprintf(stderr, "bench_front_end: no first frame:\n%s\n", program.Output().c_str());
    fs::remove_all(home);
    return seen ? seconds : -1.0;
}

// The rows that run the built program under X: each iteration's time is what measure(run)
// gives in seconds (negative: not measured, and the row stops with the reason).
void ProgramRow(benchmark::State& state, const char* notMeasured, const std::function<double(int run)>& measure)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    // The frame rows set SDL's dummy driver for this process; the program opens a real window.
    unsetenv("SDL_VIDEODRIVER");
    int run = 0;
    for (auto _ : state) {
        const double seconds = measure(run++);
        if (seconds < 0) {
            state.SkipWithError(notMeasured);
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void StartUp(benchmark::State& state, bool menus)
{
    ProgramRow(state, "the program showed no first frame", [menus](int run) { return startUpSeconds(menus, run); });
}

void BM_StartUpToFirstFrontEndFrame(benchmark::State& state) { StartUp(state, true); }
BENCHMARK(BM_StartUpToFirstFrontEndFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_StartUpToFirstFrameNoMenus(benchmark::State& state) { StartUp(state, false); }
BENCHMARK(BM_StartUpToFirstFrameNoMenus)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- the idle main menu in a window --------------------------------------------------------------

// The processor seconds the process has used so far (all its threads), or a negative value.
double processSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0.0;
    // After the name: state (3), ..., utime (14) and stime (15).
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::strtod(field.c_str(), nullptr);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The frame count of the observe file's last line.
int64_t observedFrame(const fs::path& file)
{
    std::ifstream in(file);
    std::string line, last;
    while (std::getline(in, line))
        if (line.find("\"frame\":") != std::string::npos) last = line;
    const size_t at = last.find("\"frame\":");
    return at == std::string::npos ? -1 : std::strtoll(last.c_str() + at + 8, nullptr, 10);
}

// Processor milliseconds a frame of the standing window, or a negative value.
double idleFrameMs(bool menus, int run)
{
    const fs::path home = fs::temp_directory_path() / ("brannoc-bench-idle-" + std::to_string(getpid()) + "-" + std::to_string(run));
    fs::remove_all(home);
    for (const char* folder : {"config/Brannoc", "runtime", "state", "data"}) fs::create_directories(home / folder);
    std::ofstream(home / "config" / "Brannoc" / "config.cfg") << "[width] 1280\n[height] 720\n[fullscreen] 0\n";
    const fs::path observe = home / "observe.jsonl";
    std::vector<std::string> args = {"-window", "-instance", "bench-idle" + std::to_string(run), "-observe", observe.string()};
    if (!menus) args.push_back("-no-menus");
    ProgramRun program(args, home, "run");
    double ms = -1.0;
    if (program.WaitFor(menus ? "focus menu: menus.frontend.main_menu" : "app->Run()", 60.0)) {
        std::this_thread::sleep_for(std::chrono::seconds(4));
        const double cpu0 = processSeconds(program.Pid());
        const int64_t frame0 = observedFrame(observe);
        std::this_thread::sleep_for(std::chrono::seconds(8));
        const double cpu1 = processSeconds(program.Pid());
        const int64_t frame1 = observedFrame(observe);
        if (cpu0 >= 0 && cpu1 >= cpu0 && frame0 >= 0 && frame1 > frame0) ms = 1000.0 * (cpu1 - cpu0) / double(frame1 - frame0);
    }
    if (ms < 0) std::fprintf(stderr, "bench_front_end: the idle window was not measured:\n%s\n", program.Output().c_str());
    program.Signal(SIGTERM);
    program.Wait(10.0);
    fs::remove_all(home);
    return ms;
}

// The processor time of a frame stands as the iteration's time. A live backdrop is drawn layer by
// layer every frame, as before the front end kept it in a picture (BRANNOC_BACKDROP_LIVE=1); with
// threeDPass a drawn frame keeps the 3-D pass and its post effects under the backdrop copy
// (BRANNOC_FRAME_COVER=0); with everyFrame each frame is drawn, none shown again
// (BRANNOC_FRAME_REUSE=0).
struct IdleWay {
    bool liveBackdrop = false, threeDPass = false, everyFrame = false;
};

void IdleWindow(benchmark::State& state, bool menus, IdleWay way = {})
{
    if (way.liveBackdrop) setenv("BRANNOC_BACKDROP_LIVE", "1", 1);
    if (way.threeDPass) setenv("BRANNOC_FRAME_COVER", "0", 1);
    if (way.everyFrame) setenv("BRANNOC_FRAME_REUSE", "0", 1);
    ProgramRow(state, "the idle window was not measured", [menus](int run) {
        const double ms = idleFrameMs(menus, run);
        return ms < 0 ? -1.0 : ms / 1000.0;
    });
    unsetenv("BRANNOC_BACKDROP_LIVE");
    unsetenv("BRANNOC_FRAME_COVER");
    unsetenv("BRANNOC_FRAME_REUSE");
}

// Unchanged frames shown again, drawn ones without the 3-D pass the backdrop copy covers.
void BM_IdleMainMenuProcessorTimeAFrame(benchmark::State& state) { IdleWindow(state, true); }
BENCHMARK(BM_IdleMainMenuProcessorTimeAFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Unchanged frames shown again, drawn ones with the 3-D pass and its post effects beneath.
void BM_IdleMainMenuWithTheThreeDPassProcessorTimeAFrame(benchmark::State& state) { IdleWindow(state, true, {.threeDPass = true}); }
BENCHMARK(BM_IdleMainMenuWithTheThreeDPassProcessorTimeAFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_IdleMainMenuLiveBackdropProcessorTimeAFrame(benchmark::State& state) { IdleWindow(state, true, {.liveBackdrop = true}); }
BENCHMARK(BM_IdleMainMenuLiveBackdropProcessorTimeAFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Every frame drawn whole, the 3-D pass included.
void BM_IdleMainMenuEveryFrameDrawnProcessorTimeAFrame(benchmark::State& state)
{
    IdleWindow(state, true, {.threeDPass = true, .everyFrame = true});
}
BENCHMARK(BM_IdleMainMenuEveryFrameDrawnProcessorTimeAFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_IdleNoMenusProcessorTimeAFrame(benchmark::State& state) { IdleWindow(state, false); }
BENCHMARK(BM_IdleNoMenusProcessorTimeAFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
