/*
 * Keeps script machines: each owns a Lua state, fills it with trimmed standard libraries and
 * engine functions, and loads, runs and reports scripts through it. Setup opens the libraries,
 * then puts a private globals table in front of them that carries the machine's address, from
 * which the C thunks find their machine again. A source comes from the module cache, is compiled
 * by LoadChunk into bytecode held in the same source object, and is then pushed by its Load and
 * run. Failed runs leave an error object on the stack top, which ReportStatus pops, prints and
 * remembers. The set of live machines is shared between threads behind a lock.
 */
#include "engine/script/Lua.h"

#include "engine/script/LuaBudget.h"
#include "engine/script/LuaMathTypes.h"
#include "engine/script/LuaObjectCache.h"
#include "engine/script/LuaSceneTypes.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaWideString.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"
#include "engine/system/PrintService.h"
#include "engine/system/Thread.h"

#include <lua.hpp>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace {

// The chunk name of console lines, which shows up in their error messages.
constexpr char kParserChunk[] = "parser";
// The global in which ParseLine keeps an unfinished statement until the next console line arrives.
constexpr char kParserKept[] = "__luaParserTMP";
// The tail of Lua's syntax error for text that stops too early: "for i=1,2 do" gives "'end'
// expected near '<eof>'". ParseLine takes such a message as a request for more input.
constexpr char kIncomplete[] = "'<eof>'";
constexpr char kNoDynamicLibraries[] = "dynamic libraries not enabled; check your Lua installation";
// The longest text ListLoadedModules returns, in bytes, with the newline after each name counted.
constexpr size_t kLoadedListMax = 2047;
// Nested "__index" tables of a dump; deeper ones are left out (a metatable may index itself).
constexpr int kMaxDumpDepth = 16;

// The machines that exist. Entry 4096 of a thread's globals is a plain light userdata that a
// script can overwrite (with another light userdata a native function handed out), so the thunks
// accept it only when it names a live machine.
std::mutex g_machinesLock;
// Callers hold g_machinesLock. The set is a function's static, so it is built on first use and is
// ready even for a machine made during static initialisation.
std::set<const QV::CLua*>& liveMachines()
{
    static std::set<const QV::CLua*> machines;
    return machines;
}

void addMachine(const QV::CLua* machine)
{
    std::lock_guard<std::mutex> guard(g_machinesLock);
    liveMachines().insert(machine);
}

void removeMachine(const QV::CLua* machine)
{
    std::lock_guard<std::mutex> guard(g_machinesLock);
    liveMachines().erase(machine);
}

// Compares addresses and never reads through the pointer, so a stale or foreign address may be
// asked about.
bool isMachine(const void* pointer)
{
    std::lock_guard<std::mutex> guard(g_machinesLock);
    return liveMachines().count(static_cast<const QV::CLua*>(pointer)) != 0;
}

// The text of an error object: a string, a number's text, or the fallback.
const char* errorText(lua_State* L, int index, const char* fallback)
{
    // The type is tested first because lua_tostring gives null for other types. The text belongs
    // to the stack value, so a caller that pops the value copies the text before.
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) return lua_tostring(L, index);
    return fallback;
}

// ---- sandbox of the shared libraries ----------------------------------------------------------

int refuseNativeLoader(lua_State* L)
{
    // A package loader that returns a string declines the module; require joins these strings into
    // its "not found" message, hence the leading newline and tab.
    lua_pushfstring(L, "\n\t%s", kNoDynamicLibraries);
    return 1;
}

// Gives the three results of a failed package.loadlib: nil, the message and the word for where it
// failed.
int refuseLoadlib(lua_State* L)
{
    lua_pushnil(L);
    lua_pushstring(L, kNoDynamicLibraries);
    lua_pushstring(L, "absent");
    return 3;
}

// nil and a message are how loadfile itself reports failure, so assert(loadfile(name)) raises this
// text.
int refuseLoadfile(lua_State* L)
{
    lua_pushnil(L);
    lua_pushstring(L, "loadfile is not available: scripts are loaded through the engine (dofile, modload, require)");
    return 2;
}

// The results of the base library's loaders: the chunk, or nil and the message.
int loadResults(lua_State* L, const char* text, size_t length, const char* name)
{
    // qv_Lua_LoadText leaves one value either way, the function or the message. On failure nil is
    // slipped below the message to give the pair (nil, message).
    if (qv_Lua_LoadText(L, text, length, name) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// loadstring(s [, chunkname]) that accepts text only.
int textLoadstring(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    // Without a name the source text itself is the chunk name, as in the standard loadstring, so
    // messages quote its beginning.
    const char* name = luaL_optstring(L, 2, text);
    return loadResults(L, text, length, name);
}

// load(function [, chunkname]) that accepts text only: the pieces are gathered first so the
// first byte can be checked.
int textLoad(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* name = luaL_optstring(L, 2, "=(load)");
    // Fixes the stack at two slots: the reader stays at 1, and the string that name may point into
    // stays referenced at 2. The buffer is free to keep its pieces above them.
    lua_settop(L, 2);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (;;) {
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        if (!lua_isstring(L, -1)) return luaL_error(L, "reader function must return a string");
        // An empty piece ends the input just as nil does: the pieces "a=", "1", "" give the chunk
        // "a=1".
        if (lua_objlen(L, -1) == 0) {
            lua_pop(L, 1);
            break;
        }
        // Takes the piece off the top, so the stack is again as the buffer left it; luaL_Buffer
        // needs that balance between its calls.
        luaL_addvalue(&buffer);
    }
    // The joined string stays on the stack while it is compiled, which keeps text valid.
    luaL_pushresult(&buffer);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    return loadResults(L, text, length, name);
}

// Searches a module through the calling machine's module cache (package.loaders[2]).
int moduleSearcher(lua_State* L);

// Scripts get only the debug functions that read: the others rewrite metatables of any value
// (a light userdata's metatable is shared by all of them), the registry, upvalues, locals and
// hooks, which is enough to turn one native object into another.
constexpr const char* kScriptDebugFunctions[] = {"traceback", "getinfo"};

bool isScriptDebugFunction(const char* name)
{
    for (const char* kept : kScriptDebugFunctions)
        if (std::strcmp(name, kept) == 0) return true;
    return false;
}

// Trims the debug table in place, so every reference to it (the global, package.loaded) sees the
// same reduced library; opening the libraries again on a child refills it, so this runs each time.
void reduceDebugLibrary(lua_State* L)
{
    // The registry's "_LOADED" is the table behind package.loaded. Reading it here does not depend
    // on globals a script may have replaced.
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, -1, LUA_DBLIBNAME);
    if (lua_istable(L, -1)) {
        const int table = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, table)) {
            // Drops the value and leaves the key on top, where lua_next expects it. The type test
            // below comes before lua_tostring because converting a number key in place would upset
            // the traversal.
            lua_pop(L, 1);
            if (lua_type(L, -1) == LUA_TSTRING && isScriptDebugFunction(lua_tostring(L, -1))) continue;
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, table); // clearing a field during the traversal is allowed
        }
    }
    // Removes the debug entry, or the nil that stood for it, and "_LOADED".
    lua_pop(L, 2);
}

// The package library of Debian's build reads LUA_PATH and knows native loaders; the engine's
// search path and loaders are set after every opening of the libraries.
void sanitiseLibraries(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, -1, "package");
    if (lua_istable(L, -1)) {
        lua_pushstring(L, ".\\?.lua;");
        lua_setfield(L, -2, "path");
        lua_pushstring(L, ".\\");
        lua_setfield(L, -2, "cpath");
        lua_pushcfunction(L, refuseLoadlib);
        lua_setfield(L, -2, "loadlib");
        // Slot 1, the preload loader, stays. Slots 2 to 4 are replaced rather than cleared,
        // because require stops with an error at the first slot that holds no function.
        lua_getfield(L, -1, "loaders");
        if (lua_istable(L, -1)) {
            lua_pushcfunction(L, moduleSearcher);
            lua_rawseti(L, -2, 2);
            lua_pushcfunction(L, refuseNativeLoader);
            lua_rawseti(L, -2, 3);
            lua_pushcfunction(L, refuseNativeLoader);
            lua_rawseti(L, -2, 4);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_getfield(L, -1, "_G");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, refuseLoadfile);
        lua_setfield(L, -2, "loadfile");
        lua_pushnil(L);
        lua_setfield(L, -2, "dofile"); // the engine's "dofile" reads through the file layer
        lua_pushcfunction(L, textLoadstring);
        lua_setfield(L, -2, "loadstring");
        lua_pushcfunction(L, textLoad);
        lua_setfield(L, -2, "load");
        lua_pushcfunction(L, qv_Lua_BudgetedXpcall);
        lua_setfield(L, -2, "xpcall");
    }
    lua_pop(L, 2);
    // Runs after the libraries are opened, as it works on the table that luaopen_debug has just
    // filled.
    reduceDebugLibrary(L);
    qv_Lua_InstallBudgetedLibrary(L);
}

// ---- reporting that never raises --------------------------------------------------------------

struct ReportRequest {
    // Carries the text through lua_cpcall, which hands over a single pointer. It lives in
    // reportSafely's frame, which outlasts the call.
    const char* text;
};

int reportBody(lua_State* L)
{
    auto* request = static_cast<ReportRequest*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    qv_Lua_ReportError(L, request->text);
    return 0;
}

// qv_Lua_ReportError runs the script "print" unprotected; here a failing print only loses the
// console line, never the program.
void reportSafely(lua_State* L, const char* text)
{
    ReportRequest request{text};
    const int top = lua_gettop(L);
    if (lua_cpcall(L, reportBody, &request) != 0) qv_ScriptLog_Printf("[lua] %s", text);
    // A failed lua_cpcall leaves its error object behind; going back to the old top removes it, so
    // callers see an unchanged stack.
    lua_settop(L, top);
}

// lua_dump calls this once per piece of bytecode; a result of 0 tells it to go on.
int chunkWriter(lua_State*, const void* bytes, size_t size, void* user)
{
    static_cast<QV::CLuaScriptSource*>(user)->AppendData(bytes, size);
    return 0;
}

std::atomic<uint32_t> g_compileCount{0};

int absoluteIndex(lua_State* L, int index)
{
    // Negative positions count from the top: with 5 values, -1 becomes 5 + (-1) + 1 = 5.
    // Pseudo-indices such as the registry are no stack positions and pass through unchanged.
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

// Cuts or fills the text to exactly width characters: at width 5, "ab" gets three blanks and
// "abcdefg" becomes "abcde".
std::string padded(const std::string& text, int width)
{
    std::string out = text.substr(0, size_t(width));
    if (int(out.size()) < width) out.append(size_t(width) - out.size(), ' ');
    return out;
}

} // namespace

// Counts LoadChunk's compile attempts over all machines, failed ones included; a source that is
// already bytecode or has no data does not count.
uint32_t qv_Lua_CompileCount()
{
    return g_compileCount.load(std::memory_order_relaxed);
}

// Lua calls this for an error raised outside any protected call and would end the program if it
// returned, so it throws instead.
int qv_Lua_Panic(lua_State* L)
{
    throw qvLuaPanic(errorText(L, -1, "unprotected error in a script call"));
}

namespace QV {

// ---- construction -------------------------------------------------------------------------------

CLua::CLua() : m_state(std::make_unique<CLuaState>())
{
    // Set before InitState, which opens the libraries with unprotected calls: an error there must
    // already become a C++ exception.
    lua_atpanic(m_state->MainState(), qv_Lua_Panic);
    InitState();
    // Comes after InitState has swapped the globals table; functions registered earlier would land
    // in the library table underneath.
    RegisterEngineGlobals();
    RegisterCoreTypes();
}

// A machine made from a parent takes over the parent's debug hook. It opens the libraries and gets
// a private globals table, but does not register the engine globals or core types again.
CLua::CLua(CLua& parent) : m_debugHook(parent.m_debugHook), m_state(std::make_unique<CLuaState>(*parent.m_state))
{
    InitState();
}

CLua::~CLua()
{
    // The kept references and the globals swap need a live thread, so they come first and m_state
    // goes last. Once the machine has left the live set, FromThread gives null for its address,
    // even for code that still runs while the state closes.
    if (Thread()) {
        forgetKeptChunks(Thread());
        RemoveGlobalsMetatable();
    }
    removeMachine(this);
    UnregisterInstance(this);
    m_cache.Purge();
    m_state.reset();
}

void CLua::RegisterInstance(CLua* machine)
{
    if (machine && machine->m_state) qv_Lua_RegisterInstance(machine, machine->m_state->GetOwner());
}

void CLua::UnregisterInstance(CLua* machine)
{
    if (machine) qv_Lua_UnregisterInstance(machine);
}

void CLua::InitState()
{
    m_lastStatus = 0;
    addMachine(this);
    RegisterInstance(this);
    m_ownerThread = unsigned(qv_Thread_CurrentId());
    // The libraries fill the present globals table before InstallGlobalsMetatable puts an empty
    // one in front of it.
    OpenLibraries();
    InstallGlobalsMetatable();
}

void CLua::OpenLibraries()
{
    // The io and os libraries are left out of this list.
    static const luaL_Reg libraries[] = {
        {"", luaopen_base},
        {LUA_LOADLIBNAME, luaopen_package},
        {LUA_TABLIBNAME, luaopen_table},
        {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math},
        {LUA_DBLIBNAME, luaopen_debug},
    };
    lua_State* L = Thread();
    for (const luaL_Reg& library : libraries) {
        lua_pushcfunction(L, library.func);
        lua_pushstring(L, library.name);
        // The openers are called through Lua, not as plain C functions: luaopen_package sets its
        // own function environment and fails without a running call.
        lua_call(L, 1, 0);
    }
    sanitiseLibraries(L);
}

// Puts a new table in place of the thread's globals, with the old one as its __index. Reading
// "math" falls through to the old table, while "x = 1" stays in the new one, since there is no
// __newindex.
void CLua::InstallGlobalsMetatable()
{
    lua_State* L = Thread();
    lua_newtable(L);
    // "_G" names the new table itself, so a write through _G.x also lands there and not in the
    // table below.
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "_G");
    lua_newtable(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_replace(L, LUA_GLOBALSINDEX);
    lua_pushlightuserdata(L, this);
    // Set raw here and read raw in FromThread: an ordinary read could fall through __index and
    // find the entry of the table underneath.
    lua_rawseti(L, LUA_GLOBALSINDEX, QV_LUA_MACHINE_KEY);
}

// Undoes one InstallGlobalsMetatable: the table behind __index becomes the globals again. The
// private table, with the machine's entry and whatever was written to it, becomes garbage unless
// something still refers to it.
void CLua::RemoveGlobalsMetatable()
{
    lua_State* L = Thread();
    if (!lua_getmetatable(L, LUA_GLOBALSINDEX)) return;
    lua_getfield(L, -1, "__index");
    if (lua_istable(L, -1)) {
        // lua_replace pops the table it stores, so one pop for the metatable remains here, against
        // two in the other branch.
        lua_replace(L, LUA_GLOBALSINDEX);
        lua_pop(L, 1);
    } else {
        lua_pop(L, 2);
    }
}

void CLua::ResetGlobals()
{
    RemoveGlobalsMetatable();
    // Collects between the two swaps, when the old private table is no longer the thread's globals
    // and can be freed.
    CollectGarbage();
    InstallGlobalsMetatable();
}

void CLua::RegisterGlobal(const char* name, GlobalMember member)
{
    lua_State* L = Thread();
    // A pointer to member can be wider than a void pointer, so it does not fit a light userdata.
    // Its bytes go into a full userdata that the closure keeps as its upvalue.
    void* block = lua_newuserdata(L, sizeof(GlobalMember));
    std::memcpy(block, &member, sizeof(GlobalMember));
    lua_pushcclosure(L, GlobalThunk, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

void CLua::RegisterStackFunction(const char* name, StackFunction function)
{
    lua_State* L = Thread();
    void* block = lua_newuserdata(L, sizeof(StackFunction));
    std::memcpy(block, &function, sizeof(StackFunction));
    lua_pushcclosure(L, StackThunk, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

void CLua::RegisterEngineGlobals()
{
    // "td" is the same function as "tabledump". The names bound to nothing accept any arguments
    // and return no value, so a script that calls them simply goes on.
    static const struct {
        const char* name;
        GlobalMember member;
    } globals[] = {
        {"info", &CLua::info},
        {"cprint", &CLua::cprint},
        {"print", &CLua::print},
        {"dofile", &CLua::dofile},
        {"modload", &CLua::modload},
        {"modset", &CLua::modset},
        {"modreplace", &CLua::modreplace},
        {"help", &CLua::nothing},
        {"dprint", &CLua::dprint},
        {"raise_error", &CLua::raise_error},
        {"tabledump", &CLua::tabledump},
        {"td", &CLua::tabledump},
        {"tdir", &CLua::tdir},
        {"tdc", &CLua::tdc},
        {"class_table", &CLua::class_table},
        {"mem_used", &CLua::mem_used},
        {"qv_break_script", &CLua::nothing},
        {"tron", &CLua::nothing},
        {"troff", &CLua::nothing},
        {"dbg_break", &CLua::nothing},
        {"dbg_trace", &CLua::dbg_trace},
        {"dbg_on", &CLua::dbg_on},
        {"dbg_off", &CLua::dbg_off},
        {"cache_require", &CLua::cache_require},
        {"cache_release", &CLua::cache_release},
        {"cache_purge", &CLua::cache_purge},
        {"cache_dump", &CLua::cache_dump},
    };
    for (const auto& global : globals) RegisterGlobal(global.name, global.member);
}

void CLua::RegisterCoreTypes()
{
    lua_State* L = Thread();
    qv_Lua_RegisterWideString(L);
    qv_Lua_RegisterMathTypes(L);
    qv_Lua_RegisterSceneTypes(L);
}

CLua* CLua::FromThread(lua_State* L)
{
    lua_rawgeti(L, LUA_GLOBALSINDEX, QV_LUA_MACHINE_KEY);
    // A value of another type, a full userdata included, gives null before the set is asked.
    void* pointer = lua_type(L, -1) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, -1) : nullptr;
    lua_pop(L, 1);
    return pointer && isMachine(pointer) ? static_cast<CLua*>(pointer) : nullptr;
}

// The upvalue gives the member, the calling thread gives the object. A function reached through
// another machine's globals therefore runs on the machine that calls it, not on the one that
// registered it.
int CLua::GlobalThunk(lua_State* L)
{
    GlobalMember member;
    std::memcpy(&member, lua_touserdata(L, lua_upvalueindex(1)), sizeof(GlobalMember));
    CLua* machine = FromThread(L);
    if (!machine) return luaL_error(L, "engine function called on a thread without a script machine");
    return (machine->*member)(L);
}

// Needs no machine: the function gets a stack made on the calling thread, and its return value is
// the number of results.
int CLua::StackThunk(lua_State* L)
{
    StackFunction function;
    std::memcpy(&function, lua_touserdata(L, lua_upvalueindex(1)), sizeof(StackFunction));
    CLuaStack stack(L);
    return function(stack);
}

lua_State* CLua::Thread() const
{
    return m_state ? m_state->GetLuaThread() : nullptr;
}

// ---- services -----------------------------------------------------------------------------------

IPrinter* CLua::GetPrinter() const
{
    // Null until Attach has been given a service, so callers test the result and otherwise print
    // nothing.
    return m_printService ? m_printService->GetPrinter(m_printerId) : nullptr;
}

void CLua::Print(const char* text) const
{
    if (IPrinter* printer = GetPrinter()) printer->Print(text);
}

void CLua::PrintText(int printerId, const char* text) const
{
    if (!m_printService) return;
    if (IPrinter* printer = m_printService->GetPrinter(printerId)) printer->Print(text);
}

void CLua::CollectGarbage()
{
    m_state->CollectGarbage();
}

// Note the reversed sense: true clears the catch switch. The switch is no member, so it is not
// kept per machine.
void CLua::SetRethrowForeignExceptions(bool rethrow)
{
    qv_Lua_CatchForeignExceptions = !rethrow;
}

void CLua::Attach(IPrintService* service, int printerId)
{
    // A null service leaves the earlier one attached. The banner ends with the ">" prompt that
    // ParseCommand prints after each finished statement.
    if (!service) return;
    m_printService = service;
    m_printerId = printerId;
    if (IPrinter* printer = GetPrinter()) printer->Printf("%s\n%s\n>", QV_LUA_BANNER, LUA_COPYRIGHT);
}

std::string CLua::ListLoadedModules()
{
    lua_State* L = Thread();
    const int top = lua_gettop(L);
    std::string list;
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "loaded");
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            while (lua_next(L, -2)) {
                std::string name = qv_Lua_ValueText(L);
                lua_pop(L, 1);
                // The list is cut where the next name would not fit whole.
                if (list.size() + name.size() + 1 <= kLoadedListMax) list += name + "\n";
            }
        }
    }
    lua_settop(L, top);
    return list;
}

// ---- errors -------------------------------------------------------------------------------------

void CLua::ReportStatus(lua_State* L)
{
    // A nil error object means the message is already out: ErrorHandler prints it and returns no
    // value, which Lua turns into nil. In that case nothing is popped.
    if (lua_gettop(L) == 0 || lua_isnil(L, -1)) return;
    // Copied before the pop, since the characters belong to the value on the stack.
    std::string text = errorText(L, -1, "(error object is not a string)");
    lua_pop(L, 1);
    reportSafely(L, text.c_str());
    m_lastErrorText = std::move(text);
}

int CLua::ErrorHandler(lua_State* L)
{
    qv_SetLastError(0);
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        std::string text = lua_tostring(L, -1);
        reportSafely(L, text.c_str());
    }
    CLua* machine = FromThread(L);
    if (machine && machine->m_debugHook && machine->m_debugHookEnabled) {
        lua_Debug record;
        int level = 0;
        while (lua_getstack(L, level + 1, &record)) ++level;
        // The loop stops at the outermost call: with levels 0 to 2 it leaves level at 2. The level
        // is fetched again because the last probe failed, and a record counts only after a
        // successful one.
        if (lua_getstack(L, level, &record) && lua_getinfo(L, "Slun", &record))
            machine->m_debugHook->OnError(L, &record);
    }
    return 0;
}

// The function and its arguments must be on top. They are replaced by the results, or on failure
// by one error object, which ReportStatus expects there.
int CLua::ProtectedCall(lua_State* L, int argumentCount, int resultCount)
{
    return qv_Lua_PCall(L, argumentCount, resultCount, 0);
}

int CLua::PCall(int argumentCount, int resultCount)
{
    return ProtectedCall(Thread(), argumentCount, resultCount);
}

// ---- files and modules --------------------------------------------------------------------------

int CLua::RunGlobal(const char* global, const char* argument)
{
    lua_State* L = Thread();
    lua_getglobal(L, global);
    lua_pushstring(L, argument ? argument : "");
    m_lastStatus = ProtectedCall(L, 1, 0);
    // A missing global, a file that does not compile and an error while running all give the same
    // return code; the Lua status itself stays in m_lastStatus.
    if (m_lastStatus != 0) {
        ReportStatus(L);
        return QV_ERR_NOT_FOUND;
    }
    return 0;
}

int CLua::DoFile(const char* name)
{
    return RunGlobal("dofile", name);
}

int CLua::Require(const char* module)
{
    return RunGlobal("require", module);
}

bool CLua::IsLoaded(const char* module)
{
    lua_State* L = Thread();
    const int top = lua_gettop(L);
    qv_Lua_GetPath("package.loaded", L);
    bool loaded = false;
    if (lua_istable(L, -1) && module) {
        lua_getfield(L, -1, module);
        // Only a table counts. A module that returns nothing is stored by require as true and
        // reads as not loaded here.
        loaded = lua_istable(L, -1);
    }
    lua_settop(L, top);
    return loaded;
}

// Needs a value on the stack top and leaves it there for the caller to pop. It is written to
// package.loaded under the whole name and to the global at the dotted path: for "a.b" that is
// loaded["a.b"] and field b of a. A nil clears both.
void CLua::ClearLoaded(const char* module)
{
    lua_State* L = Thread();
    if (!module) return;
    const int value = lua_gettop(L);
    qv_Lua_GetPath("package.loaded", L);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, value);
        lua_setfield(L, -2, module);
    }
    lua_settop(L, value);
    if (const char* last = qv_Lua_GetPathParent(module, L); last && lua_istable(L, -1)) {
        lua_pushvalue(L, value);
        lua_setfield(L, -2, last);
    }
    lua_settop(L, value);
}

void CLua::UnloadAndCollect(const char* module)
{
    lua_State* L = Thread();
    // This nil is the value ClearLoaded writes. The collection follows the pop, when the module's
    // table is garbage unless other code still holds it.
    lua_pushnil(L);
    ClearLoaded(module);
    lua_pop(L, 1);
    CollectGarbage();
}

void CLua::Reload(const char* module)
{
    // require runs a module again only when its loaded entry is gone, so the entry is cleared
    // first.
    if (IsLoaded(module)) UnloadAndCollect(module);
    Require(module);
}

// ---- script sources ---------------------------------------------------------------------------

int CLua::LoadChunk(CLuaScriptSource& source)
{
    lua_State* L = Thread();
    // Bytecode is not compiled again: it passes if its flag is set, else it is refused with a
    // message and reported as a syntax error. Nothing is pushed for the caller in either case.
    if (source.IsPrecompiled()) {
        if (source.IsTrusted()) return 0;
        lua_pushfstring(L, "%s: %s", source.Name(), QV_LUA_BINARY_REFUSED);
        m_lastStatus = LUA_ERRSYNTAX;
        ReportStatus(L);
        return LUA_ERRSYNTAX;
    }
    if (!source.Data()) return 0;
    if (m_debugHook) m_debugHook->OnLoad(this, &source);
    g_compileCount.fetch_add(1, std::memory_order_relaxed);
    const int status = qv_Lua_LoadText(L, source.Data(), size_t(source.Length()), source.Name());
    if (status == 0) {
        // The source's text gives way to its bytecode: the length goes to 0 and lua_dump appends
        // through chunkWriter. The function is popped afterwards, so callers push it with
        // source.Load.
        source.SetLength(0);
        if (lua_isfunction(L, -1) && !lua_iscfunction(L, -1)) lua_dump(L, chunkWriter, &source);
        // Our own compiler made this chunk, so it may be loaded.
        source.SetTrusted(true);
        lua_pop(L, 1);
        return 0;
    }
    if (m_debugHook) {
        const std::string text = errorText(L, -1, "(error object is not a string)");
        // Prints a copy of the message instead of using ReportStatus, which would pop it:
        // OnLoadError still finds the error object on the stack.
        reportSafely(L, text.c_str());
        m_debugHook->OnLoadError(L);
        return status;
    }
    m_lastStatus = status;
    ReportStatus(L);
    return status;
}

// environment is a stack position counted from the bottom, or 0 for none. With arguments, these
// must be the only values on the stack, as the function is put into slot 1. An unprotected run
// passes its errors on to the caller's own protected call.
void CLua::LoadFromReader(CLuaScriptSource& source, lua_State* L, int argumentCount, bool protectedRun, int environment)
{
    int status = source.Load(L);
    if (status == 0 && environment != 0 && lua_istable(L, environment)) {
        lua_pushvalue(L, environment);
        lua_setfenv(L, -2);
    }
    if (status == 0) {
        // Moves the function below its arguments: (path, function) becomes (function, path).
        if (argumentCount >= 1) lua_insert(L, 1);
        if (protectedRun) status = ProtectedCall(L, argumentCount, LUA_MULTRET);
        else lua_call(L, argumentCount, LUA_MULTRET);
    } else if (argumentCount >= 1) {
        // The message goes where the report looks (the top); the arguments are not run.
        lua_insert(L, 1);
        // The message is now in slot 1, so this drops the arguments and leaves it on top.
        lua_settop(L, 1);
    }
    m_lastStatus = status;
    if (status != 0) ReportStatus(L);
}

namespace {
// Kept functions are few (one per card script a duel runs); a machine that runs many more sources
// once each (made on the fly) starts afresh rather than keep them all.
constexpr size_t KEPT_CHUNK_LIMIT = 4096;
} // namespace

// Must not run while a kept function is running, because that run still needs its entry;
// RunKeptChunk checks this before it calls here.
void CLua::forgetKeptChunks(lua_State* L)
{
    for (const auto& [source, kept] : m_keptChunks) luaL_unref(L, LUA_REGISTRYINDEX, kept.ref);
    m_keptChunks.clear();
}

// Runs a source without loading it each time: its function stays in the registry, keyed by the
// source's address. A run that cannot use the kept function, because it is in use further up,
// loads one of its own through LoadFromReader.
void CLua::RunKeptChunk(CLuaScriptSource& source, lua_State* L, int environment)
{
    auto it = m_keptChunks.find(&source);
    // The address alone is not enough: a source may have been refilled, or another may now sit at
    // the same address. So the data pointer, length and name are compared as well.
    if (it != m_keptChunks.end() && (it->second.data != source.Data() || it->second.length != source.Length() ||
                                     it->second.name != source.Name())) {
        // The outdated function is still running, so its entry stays for that run to count down,
        // and the new content runs unkept.
        if (it->second.running > 0) {
            LoadFromReader(source, L, 0, true, environment);
            return;
        }
        luaL_unref(L, LUA_REGISTRYINDEX, it->second.ref);
        m_keptChunks.erase(it);
        it = m_keptChunks.end();
    }
    // The function is running further up (a script whose effect runs the same script): it keeps
    // its environment, and this run reads a function of its own.
    if (it != m_keptChunks.end() && it->second.running > 0) {
        LoadFromReader(source, L, 0, true, environment);
        return;
    }
    if (it == m_keptChunks.end()) {
        int status = source.Load(L);
        if (status != 0) {
            m_lastStatus = status;
            ReportStatus(L);
            return;
        }
        // When the 4097th function would be kept and none is running, all 4096 are released and
        // the new one starts the map again at one entry.
        if (m_keptChunks.size() >= KEPT_CHUNK_LIMIT) {
            bool running = false;
            for (const auto& entry : m_keptChunks) running = running || entry.second.running > 0;
            if (running) {
                // Runs further up hold kept functions: this one runs once, unkept.
                if (environment != 0 && lua_istable(L, environment)) {
                    lua_pushvalue(L, environment);
                    lua_setfenv(L, -2);
                }
                // The function that Load pushed is still on top and is run directly, without a
                // reference.
                status = ProtectedCall(L, 0, LUA_MULTRET);
                m_lastStatus = status;
                if (status != 0) ReportStatus(L);
                return;
            }
            forgetKeptChunks(L);
        }
        KeptChunk kept;
        kept.data = source.Data();
        kept.length = source.Length();
        kept.name = source.Name();
        // luaL_ref pops the function; it is pushed again from the registry below, by the same path
        // that later runs take.
        kept.ref = luaL_ref(L, LUA_REGISTRYINDEX);
        it = m_keptChunks.emplace(&source, std::move(kept)).first;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, it->second.ref);
    // The same function serves many runs, so the environment is set before each. Setting it during
    // a run would change the globals under that run, which is why a running function is never
    // reused.
    if (environment != 0 && lua_istable(L, environment)) {
        lua_pushvalue(L, environment);
        lua_setfenv(L, -2);
    }
    // Counted up before the call so that nested runs see the function as busy. Afterwards the
    // entry is looked up anew, as nested runs may have changed the map.
    ++it->second.running;
    const int status = ProtectedCall(L, 0, LUA_MULTRET);
    // Nested runs never forget a running function, so the entry is still there.
    if (auto again = m_keptChunks.find(&source); again != m_keptChunks.end()) --again->second.running;
    m_lastStatus = status;
    if (status != 0) ReportStatus(L);
}

int CLua::parseFile(const char* path, lua_State* L)
{
    std::unique_ptr<CLuaScriptSource> source = m_cache.GetScriptSource(path, path, false);
    // Error does not return, so source is never null below.
    if (!source) CLuaStack(L).Error("\nCLua::parseFile - Could not load \"%s\"\n", path);
    // The status is not needed: after a failed compile the source holds no accepted bytecode, the
    // test below fails and the caller gets -1.
    LoadChunk(*source);
    // A compiled chunk runs only when it is trusted: compiled here, or from a signed archive.
    if (source->IsPrecompiled() && source->IsTrusted()) {
        // The path is the chunk's one argument, which the script can read as "...".
        lua_pushstring(L, path);
        LoadFromReader(*source, L, 1, false);
        return 0;
    }
    return -1;
}

// Leaves exactly one value on the stack: the chunk's function, not yet run, with result 0, or nil
// with -1.
int CLua::ModLoadSource(lua_State* L, const char* module)
{
    std::unique_ptr<CLuaScriptSource> source = m_cache.FindModule(module, L, false);
    if (source) {
        m_cache.AddModuleName(module);
        LoadChunk(*source);
        if (source->Load(L) == 0) return 0;
        lua_pop(L, 1); // the message was printed by LoadChunk
    }
    lua_pushnil(L);
    return -1;
}

// Null means that no source was found. A source that did not compile is still returned, so the
// caller learns of that from its Load.
std::unique_ptr<CLuaScriptSource> CLua::RequireSource(lua_State* L, const char* module)
{
    std::unique_ptr<CLuaScriptSource> source = m_cache.FindModule(module, L, false);
    if (!source) return nullptr;
    m_cache.AddModuleName(module);
    LoadChunk(*source);
    return source;
}

int CLua::modLoad(lua_State* L)
{
    CLuaStack stack(L);
    std::string module;
    stack.PopString(module);
    if (ModLoadSource(L, module.c_str()) != 0) {
        std::string path;
        qv_Lua_GetPackagePath(L, path);
        stack.Error("\nCLua::modLoad - Could not load \"%s\" from \"%s\" \n", module.c_str(), path.c_str());
    }
    // The result is the module's chunk as a function; running it is up to the script.
    return 1;
}

// Follows the rules for package loaders: a function is the module's loader, a string says "not
// here" and lets require go on searching, and an error ends the search.
int CLua::SearchModule(lua_State* L)
{
    std::string module = luaL_checkstring(L, 1);
    std::unique_ptr<CLuaScriptSource> source = m_cache.FindModule(module.c_str(), L, false);
    if (!source) {
        lua_pushfstring(L, "\n\tno module '%s' under %s", module.c_str(), m_cache.FolderAlias());
        return 1;
    }
    LoadChunk(*source);
    if (source->Load(L) != 0) {
        std::string message = errorText(L, -1, "?");
        source.reset();
        return luaL_error(L, "error loading module '%s':\n\t%s", module.c_str(), message.c_str());
    }
    return 1;
}

// ---- console ------------------------------------------------------------------------------------

namespace {

struct ParseRequest {
    QV::CLua* machine;
    const char* line;
};

} // namespace

void CLua::ParseCommand(const char* line)
{
    lua_State* L = Thread();
    const int top = lua_gettop(L);
    ParseRequest request{this, line ? line : ""};
    auto body = [](lua_State* thread) -> int {
        auto* req = static_cast<ParseRequest*>(lua_touserdata(thread, 1));
        lua_settop(thread, 0);
        req->machine->ParseLine(thread, req->line);
        return 0;
    };
    // The whole line runs protected: a failing report or print costs the line, not the program.
    int status = 0;
    {
        // The budget covers just this block, so the report and the prompt below are printed
        // outside it.
        CLuaBudgetScope run(qv_Lua_GetConsoleBudget(), &m_interrupt);
        // Cleared before the line counts as running, so a leftover request cannot stop it.
        // Interrupt sets the flag only while m_consoleRunning is true.
        m_interrupt.store(false);
        m_consoleRunning.store(true);
        status = lua_cpcall(L, body, &request);
        m_consoleRunning.store(false);
        m_interrupt.store(false);
    }
    if (status != 0) {
        // A native exception leaves no Lua message to read, so a fixed text stands in.
        const std::string text = status == QV_LUA_STATUS_FOREIGN ? std::string(QV_LUA_FOREIGN_EXCEPTION_TEXT)
                                                                 : errorText(L, -1, "(error object is not a string)");
        qv_ScriptLog_Printf("[lua] %s", text.c_str());
        if (IPrinter* printer = GetPrinter()) printer->Printf("%s\n", text.c_str());
        // An error ends any statement in progress; the next line starts a new one.
        m_newStatement = 1;
        m_lastStatus = status;
    }
    lua_settop(L, top);
    if (IPrinter* printer = GetPrinter()) printer->Printf("%s", m_newStatement ? ">" : ">>");
    // With the switch clear a native exception still reaches the caller, once the machine is tidy.
    qv_Lua_CheckForeignStatus(status);
}

// Only sets the flag that the console run's budget scope was given and does not wait for the line
// to stop. False means no console line was running.
bool CLua::Interrupt()
{
    if (!m_consoleRunning.load()) return false;
    m_interrupt.store(true);
    return true;
}

// Expects an empty stack, as ParseCommand's body leaves it. The line is compiled alone or joined
// to the kept text, then it is run and its results go to the script's print.
void CLua::ParseLine(lua_State* L, const char* line)
{
    const bool continuing = m_newStatement == 0;
    if (continuing) lua_getglobal(L, kParserKept);
    // "=1+2" becomes "return 1+2", so its result is printed. Within a continued statement a
    // leading "=" is ordinary text.
    if (!continuing && line[0] == '=') lua_pushfstring(L, "return %s", line + 1);
    else lua_pushstring(L, line);
    if (continuing) {
        // Turns (kept, line) into (kept, newline, line) and joins the three: "for i=1,2 do" and
        // "print(i) end" become one text of two lines.
        lua_pushstring(L, "\n");
        lua_insert(L, -2);
        lua_concat(L, 3);
    }
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    int status = qv_Lua_LoadText(L, text, length, kParserChunk);
    if (status == LUA_ERRSYNTAX) {
        size_t messageLength = 0;
        const char* message = lua_tolstring(L, -1, &messageLength);
        // Without the terminating zero, so 7 characters are compared.
        const size_t tail = sizeof kIncomplete - 1;
        if (message && messageLength >= tail && std::strcmp(message + messageLength - tail, kIncomplete) == 0) {
            // Takes off the message, which leaves the joined text on top for lua_setglobal to
            // store.
            lua_pop(L, 1);
            lua_setglobal(L, kParserKept);
            m_newStatement = 0;
            return;
        }
    }
    // Removes the source text from below the function or message, so that the run's results are
    // the only values left.
    lua_remove(L, -2);
    if (status == 0) status = ProtectedCall(L, 0, LUA_MULTRET);
    m_lastStatus = status;
    m_newStatement = 1;
    if (status != 0) {
        ReportStatus(L);
        return;
    }
    const int results = lua_gettop(L);
    if (results == 0) return;
    lua_getglobal(L, "print");
    // Puts print below the results, which thereby become its arguments.
    lua_insert(L, 1);
    if (ProtectedCall(L, results, 0) != 0) {
        std::string message = errorText(L, -1, "(error object is not a string)");
        // Raises into the protected call that ParseCommand made, which logs the text and prints
        // it.
        CLuaStack(L).Error("error calling 'print' (%s)", message.c_str());
    }
}

// ---- printing -----------------------------------------------------------------------------------

void CLua::PrintValues(lua_State* L, int printerId, int first)
{
    // Prints the values from position first up to the top. The script's own tostring is pushed
    // once above them and copied for each value, so a replaced tostring takes effect.
    const int last = lua_gettop(L);
    const int count = last - first + 1;
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= count; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, first + i - 1);
        lua_call(L, 1, 1);
        const char* text = lua_tostring(L, -1);
        if (!text) luaL_error(L, "'tostring' must return a string to 'print'");
        // Tabs go between values but not before a last value that begins with a newline: print(1,
        // 2) writes "1", a tab, "2" and the newline that print appended.
        if (i >= 2 && !(i == count && text[0] == '\n')) PrintText(printerId, "\t");
        PrintText(printerId, text);
        lua_pop(L, 1);
    }
    // Removes the printed values and tostring but nothing below first; DumpTable relies on this to
    // keep its key and value.
    lua_settop(L, first - 1);
}

// ---- engine globals -----------------------------------------------------------------------------

int CLua::info(lua_State* L)
{
    lua_settop(L, 0);
    if (IPrinter* printer = GetPrinter()) printer->Printf("Lua using %d bytes\n", int(CLuaStack(L).MemoryUsed()));
    return 0;
}

int CLua::cprint(lua_State* L)
{
    CLuaStack stack(L);
    int32_t printerId = 0;
    // The pop removes the printer number, so the values to print start at position 1. Unlike
    // print, no newline is added.
    stack.PopS32(printerId);
    PrintValues(L, printerId);
    return 0;
}

int CLua::print(lua_State* L)
{
    lua_pushstring(L, "\n");
    PrintValues(L, m_printerId);
    return 0;
}

int CLua::dofile(lua_State* L)
{
    CLuaStack stack(L);
    std::string path;
    stack.PopString(path);
    // LoadFromReader puts the chunk into slot 1 and counts just the path as its argument, so
    // nothing else may be left here.
    lua_settop(L, 0);
    if (parseFile(path.c_str(), L) == -1) stack.Error("lua_dofile error parsing file %s", path.c_str());
    lua_settop(L, 0);
    return 0;
}

int CLua::modload(lua_State* L)
{
    return modLoad(L);
}

namespace {

// The global at the dotted path := the first value, then loaded[name] := the same value, where
// loaded is on the top.
void storeModule(lua_State* L, const std::string& name)
{
    // Remembers the height so that whatever the path lookup pushes can be dropped again. For
    // "a.b", field b of the global a is set first, then loaded["a.b"].
    const int loaded = lua_gettop(L);
    if (const char* last = qv_Lua_GetPathParent(name.c_str(), L); last && lua_istable(L, -1)) {
        lua_pushvalue(L, 1);
        lua_setfield(L, -2, last);
    }
    lua_settop(L, loaded);
    if (lua_istable(L, loaded)) {
        lua_pushvalue(L, 1);
        lua_setfield(L, loaded, name.c_str());
    }
}

// The body of "modset" and "modreplace": the name is the first value, the module the next one;
// pushLoaded pushes the loaded table that gets the module besides the dotted global.
template <class PushLoaded>
int setModule(lua_State* L, PushLoaded pushLoaded)
{
    CLuaStack stack(L);
    std::string name;
    stack.PopString(name);
    // With the name popped, the module is in slot 1. A missing module becomes nil here and clears
    // both places; further arguments are dropped.
    lua_settop(L, 1);
    pushLoaded(L);
    storeModule(L, name);
    lua_settop(L, 0);
    return 0;
}

} // namespace

int CLua::modset(lua_State* L)
{
    // This is the table require itself consults; modreplace instead follows the name
    // "package.loaded", which a script can point elsewhere.
    return setModule(L, [](lua_State* T) { lua_getfield(T, LUA_REGISTRYINDEX, "_LOADED"); });
}

int CLua::modreplace(lua_State* L)
{
    return setModule(L, [](lua_State* T) { qv_Lua_GetPath("package.loaded", T); });
}

int CLua::nothing(lua_State* L)
{
    lua_settop(L, 0);
    return 0;
}

int CLua::dprint(lua_State* L)
{
    // Debug output is off in this build: the values are only checked to be text, as the joined
    // line would be thrown away unprinted.
    CLuaStack stack(L);
    std::string text;
    while (lua_gettop(L) > 0) stack.PopString(text);
    return 0;
}

int CLua::raise_error(lua_State* L)
{
    CLuaStack stack(L);
    std::string message;
    stack.PopString(message);
    // The message goes in as an argument, so percent signs in it are not read as formats.
    stack.Error("%s", message.c_str());
}

void CLua::DumpTable(lua_State* L, int tableIndex, int depth)
{
    tableIndex = absoluteIndex(L, tableIndex);
    // Room for the depth blanks plus the pair and the pieces of a line: at depth 16 that is 28
    // slots. A failure raises an error instead of overrunning the stack.
    luaL_checkstack(L, depth + 12, "table too deep to dump");
    int width = 0;
    lua_pushnil(L);
    while (lua_next(L, tableIndex)) {
        const int type = lua_type(L, -2);
        // The first pass finds the key column's width, the longest key plus one: keys "x" and
        // "name" give 5. Keys that are neither strings nor numbers count as 16.
        const int length = (type == LUA_TSTRING || type == LUA_TNUMBER) ? int(qv_Lua_ValueText(L).size()) : 16;
        if (length + 1 > width) width = length + 1;
        lua_pop(L, 1);
    }
    lua_pushnil(L);
    while (lua_next(L, tableIndex)) {
        const int value = lua_gettop(L);
        const std::string key = qv_Lua_ValueText(L);
        const bool isIndex = lua_type(L, value - 1) == LUA_TSTRING && key == "__index";
        // The line's values go above the traversal pair and are printed and removed from there.
        for (int i = 0; i < depth; ++i) lua_pushstring(L, " ");
        lua_pushstring(L, padded(key, width).c_str());
        lua_pushstring(L, "=");
        lua_pushvalue(L, value);
        if (lua_istable(L, value) && !isIndex) {
            lua_pushvalue(L, value);
            qv_Lua_PushTableObjectTypeName(L);
            lua_remove(L, -2);
        }
        lua_pushstring(L, "\n");
        PrintValues(L, m_printerId, value + 1);
        // Only an "__index" table is followed; other nested tables get just their own line.
        if (isIndex && lua_istable(L, value)) {
            for (int i = 0; i < depth; ++i) lua_pushstring(L, " ");
            lua_pushstring(L, "__index entries:\n");
            PrintValues(L, m_printerId, value + 1);
            // A table that indexes itself (or a cycle of them) would never end.
            if (depth < kMaxDumpDepth && !lua_rawequal(L, value, tableIndex)) DumpTable(L, value, depth + 1);
        }
        // Leaves the key on top for lua_next, whatever the lines above pushed.
        lua_settop(L, value - 1);
    }
}

void CLua::TableDump(lua_State* L, int tableIndex, bool showMetatable)
{
    tableIndex = absoluteIndex(L, tableIndex);
    const int top = lua_gettop(L);
    lua_pushstring(L, "table entries :\n");
    PrintValues(L, m_printerId, top + 1);
    DumpTable(L, tableIndex, 1);
    // lua_getmetatable pushes nothing when there is no metatable, so the block is skipped with the
    // stack unchanged.
    if (showMetatable && lua_getmetatable(L, tableIndex)) {
        const int meta = lua_gettop(L);
        lua_pushstring(L, "metatable entries :\n");
        PrintValues(L, m_printerId, meta + 1);
        DumpTable(L, meta, 1);
    }
    lua_settop(L, top);
}

int CLua::tabledump(lua_State* L)
{
    if (!lua_istable(L, 1)) {
        lua_settop(L, 0);
        return 0;
    }
    // Only an explicit false hides the metatable; a missing second argument, or one that is no
    // boolean, shows it.
    const bool showMetatable = lua_gettop(L) >= 2 && lua_isboolean(L, 2) ? lua_toboolean(L, 2) != 0 : true;
    lua_settop(L, 1);
    TableDump(L, 1, showMetatable);
    lua_settop(L, 0);
    return 0;
}

int CLua::DumpRegistryTable(lua_State* L, int key)
{
    lua_settop(L, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, key);
    // Prints nothing when the key holds no table.
    if (lua_istable(L, 1)) TableDump(L, 1, true);
    lua_settop(L, 0);
    return 0;
}

int CLua::tdir(lua_State* L) { return DumpRegistryTable(L, QV_LUA_REG_OBJECT_CACHE); }
int CLua::tdc(lua_State* L) { return DumpRegistryTable(L, QV_LUA_REG_CLASSES); }

// Hands out the registry's table itself, not a copy, so changes a script makes to it are real.
int CLua::class_table(lua_State* L)
{
    lua_settop(L, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, QV_LUA_REG_CLASSES);
    return 1;
}

int CLua::mem_used(lua_State* L)
{
    lua_settop(L, 0);
    CLuaStack stack(L);
    stack.PushS32(int32_t(stack.MemoryUsed()));
    return 1;
}

int CLua::dbg_trace(lua_State* L)
{
    qv_Lua_StackTrace(L);
    if (IPrinter* printer = GetPrinter()) {
        printer->Print("## lua stack trace\n");
        lua_Debug record;
        // Starts at level 1 because level 0 is this function itself.
        for (int level = 1; lua_getstack(L, level, &record); ++level) {
            if (!lua_getinfo(L, "Slun", &record)) continue;
            printer->Print(qv_Lua_FormatCallLevel(record).c_str());
            printer->Print("\n");
        }
    }
    lua_settop(L, 0);
    return 0;
}

int CLua::dbg_on(lua_State* L)
{
    // Without a hook this has no effect. The flag governs OnError alone; LoadChunk calls the hook
    // whether it is set or not.
    if (m_debugHook) m_debugHookEnabled = true;
    lua_settop(L, 0);
    return 0;
}

int CLua::dbg_off(lua_State* L)
{
    m_debugHookEnabled = false;
    lua_settop(L, 0);
    return 0;
}

int CLua::cache_require(lua_State* L)
{
    CLuaStack stack(L);
    std::string module;
    stack.PopString(module);
    // The returned source is dropped at once; the call is made for its effect on the cache, with
    // the last argument true where the loading functions pass false.
    m_cache.FindModule(module.c_str(), L, true);
    lua_settop(L, 0);
    return 0;
}

int CLua::cache_release(lua_State* L)
{
    CLuaStack stack(L);
    std::string module;
    stack.PopString(module);
    m_cache.Release(module.c_str());
    lua_settop(L, 0);
    return 0;
}

int CLua::cache_purge(lua_State* L)
{
    m_cache.Purge();
    lua_settop(L, 0);
    return 0;
}

int CLua::cache_dump(lua_State* L)
{
    lua_settop(L, 0);
    m_cache.PrintNames(L);
    return 0;
}

} // namespace QV

namespace {

int moduleSearcher(lua_State* L)
{
    QV::CLua* machine = QV::CLua::FromThread(L);
    if (!machine) {
        // Returning a string declines the module, so require goes on to the next loader and
        // includes this text if none succeeds.
        lua_pushstring(L, "\n\tno script machine on this thread to search modules");
        return 1;
    }
    return machine->SearchModule(L);
}

} // namespace
