// Program entry of Brannoc. With no mode argument (or "-window", "-fullscreen") it is the windowed
// game: it prints the start-up stages ("Start", "before CSystem::Create", "before CGame* app =
// new CGame", "before  app->Initialise", "app->Run()"), takes the single-instance lock ("Brannoc
// is already running." and code 1 when another game of that -instance name holds it), starts the
// engine, makes the application object and runs its frames until the window closes or the game
// quits (code 0); "-automation FILE" runs the harness in that window, and "-duel -watch" plays one
// duel of two computer seats on the drawn table to its end ("winner TEAM, turns N" or "draw",
// code 0; 3 when it does not load, 4 at its -frames cap). "-headless -automation FILE"
// runs the automation harness and "-headless -lineup FILE" the debug line-up's duel, without a
// window (CGame); a bad command line ends with code 2. Every mode but the console leaves through
// ExitProgram. "-console" is the console: it loads the game's rules content (CGameContent) from "data" below
// the current folder and reports what it loaded, or why nothing was. Until the duel runs
// headless, the program is then the engine console on standard input: the console command
// thread reads the lines and queues them, and the engine's frame (qv_UpdateFrame) runs the queue
// on the main thread. Output goes to standard output
// without the console's markup. The program ends with code 0 at the end of its input or on "Quit".
// The console also takes Lua: a line whose first word names a console command or variable is a
// console line; every other line goes to the script machine's console parser ("=expr" prints the
// value, an unfinished statement continues under ">>", where every line is Lua), which reports a
// line that does not compile with the compiler's message. Lines keep their order: each one waits in a queue of raw lines, and the
// console queue carries a hidden command that takes the next of them on the main thread.
// Ctrl-C stops the Lua line that runs (a runaway loop); with no line running it ends the
// program like "Quit". Lua lines also stop by themselves past the console's instruction budget
// (the variable "lua_console_budget").
#include "engine/data/DataLayer.h"
#include "engine/dynamics/Startup.h"
#include "engine/dynamics/vehicle/VehicleClasses.h"
#include "engine/input/InputDevice.h"
#include "engine/scene/Frame.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaBudget.h"
#include "engine/sound/SoundSystem.h"
#include "engine/storefront/SteamUtility.h"
#include "engine/system/Console.h"
#include "engine/system/ConsoleInput.h"
#include "engine/system/Engine.h"
#include "engine/system/FatalError.h"
#include "engine/system/PrintService.h"
#include "engine/system/Thread.h"
#include "engine/system/UserFolders.h"
#include "game/frontend/FrontEndManager.h"
#include "game/shell/CrashReport.h"
#include "game/shell/FrontEndFrame.h"
#include "game/shell/Game.h"
#include "game/shell/GameContent.h"
#include "game/shell/InstanceLock.h"
#include "game/shell/RankLoader.h"
#include "menu/system/MenuSystem.h"
#include "platform/dialog/Dialog.h"
#include "rules/duel/ScriptSystem.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFrameMs = 16;

std::atomic<bool> g_quit{false};
// The machine whose running line Ctrl-C stops; read by the signal handler.
std::atomic<QV::CLua*> g_interruptTarget{nullptr};

void onInterrupt(int)
{
    QV::CLua* machine = g_interruptTarget.load();
    if (machine && machine->Interrupt()) return;
    g_quit = true;
}

void cmdQuit(int, const char* const*, void*)
{
    g_quit = true;
    // Lines typed after "Quit" are not run.
    qv_Console_BreakDrain();
}

// The typed lines in order, between the command thread that reads them and the main thread that
// runs them.
constexpr char kLineCommand[] = "ConsoleLine";

// A typed line, or the length of one refused for its size.
struct TypedLine {
    std::string text;
    size_t refused = 0;
};

struct LineRouter {
    std::mutex lock;
    std::deque<TypedLine> lines;
    QV::CLua* machine = nullptr;
    bool echo = false;

    void Push(TypedLine line)
    {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(std::move(line));
    }
    bool Take(TypedLine& line)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (lines.empty()) return false;
        line = std::move(lines.front());
        lines.pop_front();
        return true;
    }
};

LineRouter g_router;

bool isConsoleEntry(const std::string& line)
{
    std::vector<std::string> words;
    if (qv_Console_Tokenise(line, words) != 0 || words.empty()) return false;
    if (words[0] == kLineCommand) return false;
    return qv_Console_FindVariable(words[0].c_str()) != nullptr;
}

void runLuaLine(const std::string& line)
{
    try {
        g_router.machine->ParseCommand(line.c_str());
    } catch (const char* text) {
        // The machine has reported the line and shown its prompt already.
        qv_Console_PrintError("%s", text);
    } catch (const std::exception& error) {
        qv_Console_PrintError("%s", error.what());
    }
}

// The hidden command: runs the next typed line as a console line or as Lua.
void cmdConsoleLine(int, const char* const*, void*)
{
    TypedLine typed;
    if (!g_router.Take(typed)) return;
    QV::CLua* machine = g_router.machine;
    if (typed.refused) {
        // Refused whole: a cut piece could run as something else, or open a string that
        // swallows the next line.
        if (g_router.echo) qv_Console_Write("\n");
        qv_Console_PrintError("Console line too long (%zu characters, at most %zu): not run", typed.refused,
                              QV_CONSOLE_MAX_INPUT_LINE);
        if (!g_quit) qv_Console_Write(machine && machine->IsContinuingStatement() ? ">>" : ">");
        return;
    }
    const std::string& line = typed.text;
    // A NUL would end the text the machine reads there: the rest of the line would be lost, and
    // a string or block it left open would swallow the next line. A control character first
    // (ESC is also the mark of a compiled chunk) is no typed command or Lua.
    const size_t nul = line.find('\0');
    const bool control = !line.empty() && static_cast<unsigned char>(line[0]) < 0x20 && line[0] != '\t';
    if (nul != std::string::npos || control) {
        if (g_router.echo) qv_Console_Write("\n");
        if (nul != std::string::npos)
            qv_Console_PrintError("Console line holds a NUL byte (character %zu): not run", nul + 1);
        else
            qv_Console_PrintError("Console line starts with the control character 0x%02X: not run",
                                  static_cast<unsigned>(static_cast<unsigned char>(line[0])));
        if (!g_quit) qv_Console_Write(machine && machine->IsContinuingStatement() ? ">>" : ">");
        return;
    }
    // The prompt is already out, so the echo completes the line "> text".
    if (g_router.echo) qv_Console_Write(" " + line + "\n");
    const bool lua = machine && (machine->IsContinuingStatement() || !isConsoleEntry(line));
    if (lua) {
        runLuaLine(line);
        return;
    }
    qv_Console_Execute(line);
    if (!g_quit) qv_Console_Write(">");
}

int runConsole()
{
    qv_Fatal_SetMessageBox(qv_Dialog_ShowError);
    // An interactive start rates the machine first. Scripted runs (tests, tools) skip it: nothing
    // reads the answer there, and the library's trace lines would mix into their logs.
    if (::isatty(STDIN_FILENO) == 1) qv_Rank_Run();
    qv_Data_RegisterEngineHooks();
    qv_Dyn_RegisterEngineHooks();
    qv_Vehicle_InstallClasses(); // the vehicle classes' factories join the dynamics start-up
    qv_Frame_RegisterEngineHooks();
    VOR::CScriptSystem::InstallScriptHooks();
    if (const int rc = qv_Startup(qvStartupSettings{}); rc != 0) {
        std::fprintf(stderr, "Brannoc: the engine did not start (error %d)\n", rc);
        return 1;
    }
    qv_Console_Startup();
    qv_Console_SetEcho(stdout);
    qv_Console_Register("Quit", qvConsoleFlags::None, "Quit\nEnds the program.", cmdQuit);
    qv_Console_Register(kLineCommand, qvConsoleFlags::Hidden, "ConsoleLine\nRuns the next typed line.",
                        cmdConsoleLine);

    // At a terminal the typed line is already on the screen; otherwise show what runs.
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    g_router.echo = !terminal;
    qv_Console_SetInputEcho(false);
    qv_Console_PrintLine("Brannoc engine console. Type Help for the commands and variables, Quit to end.");
    qv_Console_PrintLine("Other lines are Lua: \"=1+2\" prints 3.");
    // The rules content loads before the first line runs, from "data" below the current folder;
    // without it the console still works.
    CGameContent content;
    std::string contentError;
    if (content.Load(CGameContent::DATA_ROOT, contentError)) qv_Console_PrintLine("%s", content.Describe().c_str());
    else qv_Console_PrintError("The game content did not load: %s", contentError.c_str());
    qv_Lua_RegisterBudgetSettings();
    auto machine = std::make_unique<QV::CLua>();
    g_router.machine = machine.get();
    machine->Attach(&QV::CPrintService::Instance(), QV_PRINTER_CONSOLE);
    g_interruptTarget = machine.get();
    struct sigaction interrupt = {};
    interrupt.sa_handler = onInterrupt;
    sigemptyset(&interrupt.sa_mask);
    sigaction(SIGINT, &interrupt, nullptr);

    auto source = std::make_shared<QV::ConsoleInputReader>(STDIN_FILENO);
    auto routed = [source](std::string& line) {
        TypedLine typed;
        const int got = source->Read(typed.text, typed.refused);
        if (got == 1) {
            g_router.Push(std::move(typed));
            line = kLineCommand;
        }
        return got;
    };
    if (!qv_Console_StartThread(routed)) {
        qv_Console_PrintError("The console command thread could not start");
        g_interruptTarget = nullptr;
        g_router.machine = nullptr;
        machine.reset();
        content.Unload();
        qv_Console_Shutdown();
        qv_Shutdown();
        return 1;
    }
    while (!g_quit) {
        // Read before the frame: once the input has ended, every line is already queued.
        const bool ended = qv_Console_InputEnded();
        qv_UpdateFrame();
        if (g_quit) break;
        if (ended && qv_Console_QueuedCount() == 0) break;
        Sleep(kFrameMs);
    }
    if (terminal && !g_quit) std::fputc('\n', stdout);
    if (!qv_Console_StopThread(1000)) std::fputs("The console command thread did not stop in time\n", stderr);
    g_interruptTarget = nullptr;
    g_router.machine = nullptr;
    machine.reset();
    content.Unload();
    qv_Console_Shutdown();
    std::fflush(stdout);
    qv_Shutdown();
    return 0;
}

// A headless run: the harness or the line-up, its log and crash reports beside the results.
int runHeadless(const GameOptions& options)
{
    const std::string folder = options.mode == GameOptions::AUTOMATION ? options.resultsFolder : std::string();
    std::string error;
    if (!qv_UserFolder_UseForLogs(folder, error)) {
        std::fprintf(stderr, "Brannoc: no folder for the log: %s\n", error.c_str());
        std::printf("0 passed, 1 failed\n");
        return 1;
    }
    CrashReport::Install(folder.empty() ? std::string("Crashes") : folder + "/Crashes");
    qv_Data_RegisterEngineHooks();
    qv_Dyn_RegisterEngineHooks();
    qv_Vehicle_InstallClasses(); // the vehicle classes' factories join the dynamics start-up
    qv_Frame_RegisterEngineHooks();
    VOR::CScriptSystem::InstallScriptHooks();
    SetExitProgramApplication(std::make_unique<CGame>(options));
    ExitProgram(ExitProgramApplication()->Run());
}

// Held from the start to the end of the process (the system drops it however the process ends).
InstanceLock g_instance;

void stage(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

int runWindowed(const GameOptions& options, const std::string& commandLine)
{
    stage("Start");
    std::string error;
    switch (g_instance.Take(options.instanceName, error)) {
    case InstanceLock::TAKEN:
        break;
    case InstanceLock::ALREADY_RUNNING:
        std::printf("Brannoc is already running.\n");
        std::fflush(stdout);
        return 1;
    case InstanceLock::FAILED:
        // Without a lock the game still runs; a second one is then not kept out.
        std::fprintf(stderr, "Brannoc: no single-instance lock: %s\n", error.c_str());
        break;
    }
    // Boxes for fatal reports only where someone can close them.
    if (FatalStartupShowsBox(false)) qv_Fatal_SetMessageBox(qv_Dialog_ShowError);
    if (!qv_UserFolder_UseForLogs("", error)) std::fprintf(stderr, "Brannoc: no folder for the log: %s\n", error.c_str());
    CrashReport::Install(qv_UserFolder_State().empty() ? std::string("Crashes") : qv_UserFolder_State() + "/Crashes");
    qv_Rank_Run();
    // The storefront, with the lobby a "+connect" on the command line asks to join. Without it the
    // game plays offline.
    const bool storefront = qv_Steam_Initialise(commandLine.c_str()) == 0;
    if (!storefront) std::fprintf(stderr, "Brannoc: the storefront did not start; playing offline\n");
    stage("before CSystem::Create");
    qv_Data_RegisterEngineHooks();
    qv_Dyn_RegisterEngineHooks();
    qv_Vehicle_InstallClasses(); // the vehicle classes' factories join the dynamics start-up
    qv_Frame_RegisterEngineHooks();
    qv_SoundSystem_Register();
    qv_Input_RegisterEngineHooks(); // the keyboard, the mouse and the pads the menus read
    VOR::CScriptSystem::InstallScriptHooks();
    qvStartupSettings settings;
    settings.requiredPixelShaderLevel = 1;
    if (const int rc = qv_Startup(settings); rc != 0)
        FatalStartupError("ERROR_ENGINE_NOT_STARTED", "The engine did not start (error " + std::to_string(rc) + ").");
    AddExitProgramStep(qv_Shutdown);
    if (storefront) AddExitProgramStep(qv_Steam_Shutdown); // before the engine's shut-down
    stage("before CGame* app = new CGame");
    CGame::SetFrontEndFactory(CreateFrontEndManager);
    CGame::SetMenuPathSource([]() -> const char* {
        const FrontEndMenuHandle* handle = qv_FrontEnd_MenuHandle();
        return handle && handle->menus ? handle->menus->GetFocusMenuName() : nullptr;
    });
    SetExitProgramApplication(std::make_unique<CGame>(options));
    CGame* app = ExitProgramApplication();
    stage("before  app->Initialise");
    if (!app->Initialise(error)) FatalStartupError("ERROR_STARTUP_FAILED", "Brannoc could not start: " + error);
    stage("app->Run()");
    ExitProgram(app->Run());
}

} // namespace

int main(int argc, char** argv)
{
    GameOptions options;
    std::string error;
    if (ParseGameOptions(argc, argv, options, error) != 0) {
        std::fprintf(stderr, "Brannoc: %s\n%s", error.c_str(), GameUsage());
        return 2;
    }
    if (options.mode == GameOptions::CONSOLE) return runConsole();
    if (!options.windowed) return runHeadless(options);
    std::string commandLine;
    for (int i = 0; i < argc; ++i) commandLine += (i ? " " : "") + std::string(argv[i]);
    return runWindowed(options, commandLine);
}
