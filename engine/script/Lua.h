// QV::CLua: the script virtual machine. One script environment with its own Lua thread and its
// own private globals table (falling back to the state's shared globals), the engine's global
// script functions, the core script types, a module cache and the console command parser that
// evaluates typed Lua lines ("=expr" prints the value; an incomplete statement continues under
// the prompt ">>").
// A machine made with the default constructor owns a new Lua state; a child (CLuaFromState)
// is a thread of its parent's state that reaches the parent's globals through its own private
// table, so the parent must outlive it. A machine is driven by one thread at a time.
// Sandbox: the libraries are base (with coroutine), package, table, string, math and a debug
// library of traceback and getinfo only; io and os are not opened; package.path is ".\?.lua;", native-module loaders and loadlib refuse, the host
// file functions (loadfile, the base dofile) are gone, require and modload search through the
// machine's module cache, and no load path accepts a compiled chunk unless it is trusted.
// Console lines run under the console's instruction budget and can be interrupted (Interrupt);
// every other run of the machine's scripts under the instruction budget (LuaBudget.h).
// Native callers get Lua status codes from the Load operations and 0 or engine error 20 from
// DoFile and Require. With qv_Lua_CatchForeignExceptions clear, a native exception thrown inside
// one of the machine's protected calls reaches the caller as the const char* "error somewhere
// within the lua"; with it set the call gives status -1.
#pragma once

#include "engine/script/LuaModuleCache.h"
#include "engine/script/LuaScriptSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

class IPrinter;
class IStack;
class IPrintService;
struct lua_State;
struct lua_Debug;

namespace QV {
class CLua;
class CLuaState;
} // namespace QV

// The banner the machine prints when attached to a console; the system's, whatever the release
// of the Lua library is.
constexpr char QV_LUA_BANNER[] = "Lua 5.1.2";
// Integer key of the private globals entry that names the machine (a light userdata).
constexpr int QV_LUA_MACHINE_KEY = 4096;
// Lua's status for a native exception caught inside a protected call.
constexpr int QV_LUA_STATUS_FOREIGN = -1;

// A console command parser: the console hands it typed lines.
class ICommandParser {
public:
    virtual ~ICommandParser() = default;
    virtual void ParseCommand(const char* line) = 0;
    // Remembers where to print (the print service and the printer id) and greets.
    virtual void Attach(IPrintService* service, int printerId) = 0;
    virtual std::string ListLoadedModules() = 0;
};

// An optional script debugger. Nothing in the system supplies one; the machine calls these when a
// hook is held.
class IScriptDebugHook {
public:
    virtual ~IScriptDebugHook() = default;
    virtual void OnError(lua_State* thread, lua_Debug* callInfo) = 0;
    virtual void OnLoadError(lua_State* thread) = 0;
    virtual void OnLoad(QV::CLua* machine, QV::CLuaScriptSource* source) = 0;
};

namespace QV {

class CLua : public ICommandParser {
public:
    using GlobalMember = int (CLua::*)(lua_State*);
    using StackFunction = int (*)(IStack&);

    CLua();
    // A child machine on a new thread of the parent's state.
    explicit CLua(CLua& parent);
    static std::unique_ptr<CLua> CLuaFromState(CLua& parent) { return std::make_unique<CLua>(parent); }
    ~CLua() override;
    CLua(const CLua&) = delete;
    CLua& operator=(const CLua&) = delete;

    // ---- console
    void ParseCommand(const char* line) override;
    void Attach(IPrintService* service, int printerId) override;
    std::string ListLoadedModules() override;
    bool IsContinuingStatement() const { return m_newStatement == 0; }
    // Stops the console line that runs now with the script error "script interrupted"; safe from
    // any thread and from a signal handler. True when a line was running (the request is then
    // taken up within QV_LUA_BUDGET_STEP instructions); false, asking nothing, otherwise.
    bool Interrupt();

    // ---- running files and modules: 0, or 20 ("file not found") for any failure
    int DoFile(const char* name);
    int DoFileString(const std::string& name) { return DoFile(name.c_str()); }
    int Require(const char* module);
    void Reload(const char* module);
    bool IsLoaded(const char* module);
    void ClearLoaded(const char* module); // stores the top value as package.loaded[module]
    void UnloadAndCollect(const char* module);
    int PCall(int argumentCount, int resultCount);

    // ---- script sources
    // Compiles a text source once; its data becomes the compiled chunk. Lua status.
    int LoadChunk(CLuaScriptSource& source);
    int LoadChunkIfAny(CLuaScriptSource* source) { return source ? LoadChunk(*source) : 0; }
    // Loads and runs a source with the n arguments already on L's (otherwise empty) stack.
    // Unprotected runs let errors travel to the caller's protected call: use them only inside one.
    // A non-zero environment (an absolute index of a table on L) becomes the loaded function's
    // environment instead of the thread's globals.
    void LoadFromReader(CLuaScriptSource& source, lua_State* L, int argumentCount, bool protectedRun,
                        int environment = 0);
    void RunSourceProtected(CLuaScriptSource& source) { LoadFromReader(source, Thread(), 0, true); }
    // LoadFromReader's protected run without arguments, for a source run again and again (a
    // card's scripts): the function loaded the first time is kept and run again, under the new
    // environment each time, so the chunk is read once. A run of the same source from inside one of
    // its runs loads a function of its own; a source whose data changed is loaded again.
    void RunKeptChunk(CLuaScriptSource& source, lua_State* L, int environment);
    // The body of "dofile": 0, or -1 when the file did not compile; raises for a missing file.
    int parseFile(const char* path, lua_State* L);
    // The body of "modload": one result, the module's function; raises when it cannot be loaded.
    int modLoad(lua_State* L);
    // 0 with the module's function on L, or -1 with nil.
    int ModLoadSource(lua_State* L, const char* module);
    std::unique_ptr<CLuaScriptSource> RequireSource(lua_State* L, const char* module);

    // ---- errors
    static int ErrorHandler(lua_State* L); // reports the top value (kept); 0
    void ReportStatus(lua_State* L);       // reports and pops the top value unless nil
    int LastStatus() const { return m_lastStatus; }
    // The text ReportStatus last reported (the failed run's or compile's message).
    const std::string& LastErrorText() const { return m_lastErrorText; }

    // ---- globals
    void RegisterGlobal(const char* name, GlobalMember member);
    void RegisterStackFunction(const char* name, StackFunction function);
    static int GlobalThunk(lua_State* L);
    static int StackThunk(lua_State* L);
    // The package loader that searches modules through this machine's cache (package.loaders[2]).
    int SearchModule(lua_State* L);
    void InstallGlobalsMetatable();
    void RemoveGlobalsMetatable();
    void ResetGlobals();
    void InitState();
    // The machine named by entry 4096 of the thread's globals, or null.
    static CLua* FromThread(lua_State* L);
    // Entry and exit of the live set that dying bound objects search (every constructor and the
    // destructor do this themselves).
    static void RegisterInstance(CLua* machine);
    static void UnregisterInstance(CLua* machine);

    // ---- services
    bool IsDebugHookEnabled() const { return m_debugHookEnabled; }
    IScriptDebugHook* GetDebugHook() const { return m_debugHook; }
    void SetDebugHook(IScriptDebugHook* hook) { m_debugHook = hook; }
    IPrinter* GetPrinter() const;
    void Print(const char* text) const;
    void CollectGarbage();
    static void SetRethrowForeignExceptions(bool rethrow);
    lua_State* Thread() const;
    CLuaState& State() { return *m_state; }
    CLuaModuleCache& ModuleCache() { return m_cache; }
    unsigned OwnerThread() const { return m_ownerThread; }
    // A machine handed from one thread to another (a search worker's, back to the main thread).
    void SetOwnerThread(unsigned thread) { m_ownerThread = thread; }

private:
    void OpenLibraries();
    void RegisterEngineGlobals();
    void RegisterCoreTypes();
    // lua_pcall that turns a native exception into "error somewhere within the lua" while the
    // switch is clear.
    int ProtectedCall(lua_State* L, int argumentCount, int resultCount);
    int RunGlobal(const char* global, const char* argument);
    void ParseLine(lua_State* L, const char* line);
    // Prints the values from index first to the top like "print" and removes them.
    void PrintValues(lua_State* L, int printerId, int first = 1);
    void PrintText(int printerId, const char* text) const;
    void DumpTable(lua_State* L, int tableIndex, int depth);
    void TableDump(lua_State* L, int tableIndex, bool showMetatable);
    int DumpRegistryTable(lua_State* L, int key); // the body of "tdir" and "tdc"

    // Engine globals, one member each.
    int info(lua_State* L);
    int cprint(lua_State* L);
    int print(lua_State* L);
    int dofile(lua_State* L);
    int modload(lua_State* L);
    int modset(lua_State* L);
    int modreplace(lua_State* L);
    int nothing(lua_State* L);
    int dprint(lua_State* L);
    int raise_error(lua_State* L);
    int tabledump(lua_State* L);
    int tdir(lua_State* L);
    int tdc(lua_State* L);
    int class_table(lua_State* L);
    int mem_used(lua_State* L);
    int dbg_trace(lua_State* L);
    int dbg_on(lua_State* L);
    int dbg_off(lua_State* L);
    int cache_require(lua_State* L);
    int cache_release(lua_State* L);
    int cache_purge(lua_State* L);
    int cache_dump(lua_State* L);

    IScriptDebugHook* m_debugHook = nullptr;
    bool m_debugHookEnabled = false;
    std::unique_ptr<CLuaState> m_state;
    IPrintService* m_printService = nullptr;
    int m_printerId = 0;
    int m_newStatement = 1;
    unsigned m_ownerThread = 0;
    CLuaModuleCache m_cache;
    int m_lastStatus = 0;
    std::string m_lastErrorText;
    std::atomic<bool> m_consoleRunning{false};
    std::atomic<bool> m_interrupt{false};
    // The functions RunKeptChunk loaded, each in the registry, with the data it was read from.
    struct KeptChunk {
        const char* data = nullptr;
        int length = 0;
        std::string name;
        int ref = 0;
        int running = 0;
    };
    std::unordered_map<const CLuaScriptSource*, KeptChunk> m_keptChunks;
    void forgetKeptChunks(lua_State* L);
};

} // namespace QV

// The panic function of every machine's state. Lua would end the process after it; it throws
// qvLuaPanic (with the error text) instead, so an error raised outside any protected call reaches
// native code. The thread it happened on should not be used again.
struct qvLuaPanic : std::runtime_error {
    using std::runtime_error::runtime_error;
};
int qv_Lua_Panic(lua_State* L);

// How many text chunks the machines of the process have compiled (LoadChunk).
uint32_t qv_Lua_CompileCount();
