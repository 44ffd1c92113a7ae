// Instruction budgets: a count hook on every thread of the engine's states, and one run record per
// native thread.
#include "engine/script/LuaBudget.h"

#include "engine/system/Console.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

std::atomic<uint32_t> g_budget{QV_LUA_DEFAULT_INSTRUCTION_BUDGET};
std::atomic<uint32_t> g_consoleBudget{QV_LUA_DEFAULT_CONSOLE_BUDGET};

// The open run of this native thread. A Lua state is used by one native thread at a time, so the
// run that counts is the one of the thread that executes the instructions.
struct Run {
    int depth = 0;
    uint64_t used = 0;
    uint64_t budget = 0; // 0: none
    const std::atomic<bool>* interrupt = nullptr;
    bool stopped = false;
    bool interrupted = false;
};
thread_local Run t_run;

void budgetHook(lua_State* L, lua_Debug* record);

// Counts work to the run (unless it is stopped or interrupted); true when the run is stopped.
bool count(Run& run, uint64_t instructions)
{
    if (run.stopped) return true;
    if (run.interrupt && run.interrupt->load(std::memory_order_relaxed)) {
        run.stopped = run.interrupted = true;
    } else {
        run.used += instructions;
        if (run.budget != 0 && run.used > run.budget) run.stopped = true;
    }
    return run.stopped;
}

void raiseStop(lua_State* L, lua_Debug* record)
{
    // From now on every instruction comes here, so no script frame can go on after catching it.
    lua_sethook(L, budgetHook, LUA_MASKCOUNT, 1);
    lua_getinfo(L, "Sl", record);
    if (t_run.interrupted) {
        lua_pushfstring(L, "%s:%d: script interrupted", record->short_src, record->currentline);
    } else {
        lua_pushfstring(L, "%s:%d: script stopped: it ran past its budget of %d instructions", record->short_src,
                        record->currentline, int(t_run.budget > INT_MAX ? INT_MAX : t_run.budget));
    }
    lua_error(L);
}

void budgetHook(lua_State* L, lua_Debug* record)
{
    Run& run = t_run;
    if (run.depth == 0) {
        // Outside any run nothing is counted; a thread left stepping one by one by a stopped run
        // goes back to the normal step.
        lua_sethook(L, budgetHook, LUA_MASKCOUNT, QV_LUA_BUDGET_STEP);
        return;
    }
    if (!count(run, QV_LUA_BUDGET_STEP)) {
        if (lua_gethookcount(L) != QV_LUA_BUDGET_STEP) lua_sethook(L, budgetHook, LUA_MASKCOUNT, QV_LUA_BUDGET_STEP);
        return;
    }
    raiseStop(L, record);
}

void setBudgetFromVariable(int, const char* const*, void* user)
{
    auto* entry = static_cast<qvConsoleEntry*>(user);
    int value = 0;
    if (!entry || !entry->GetInt(value)) return;
    const uint32_t budget = value < 0 ? 0u : uint32_t(value);
    if (std::strcmp(entry->Name(), "lua_console_budget") == 0) qv_Lua_SetConsoleBudget(budget);
    else qv_Lua_SetInstructionBudget(budget);
}

void registerBudgetVariable(const char* name, const char* help, uint32_t value)
{
    if (qv_Console_FindVariable(name)) return;
    qvConsoleEntry* entry = nullptr;
    const int initial = value > uint32_t(INT_MAX) ? INT_MAX : int(value);
    if (qv_Console_RegisterInt(name, qvConsoleFlags::None, help, initial, 0, INT_MAX, &entry) == 0 && entry)
        entry->SetHandler(setBudgetFromVariable, entry);
}

} // namespace

void qv_Lua_SetInstructionBudget(uint32_t instructions) { g_budget.store(instructions, std::memory_order_relaxed); }
uint32_t qv_Lua_GetInstructionBudget() { return g_budget.load(std::memory_order_relaxed); }
void qv_Lua_SetConsoleBudget(uint32_t instructions) { g_consoleBudget.store(instructions, std::memory_order_relaxed); }
uint32_t qv_Lua_GetConsoleBudget() { return g_consoleBudget.load(std::memory_order_relaxed); }

void qv_Lua_RegisterBudgetSettings()
{
    registerBudgetVariable("lua_instruction_budget",
                           "the Lua instructions one card or menu script call may run before it is stopped (0: no limit)",
                           qv_Lua_GetInstructionBudget());
    registerBudgetVariable("lua_console_budget",
                           "the Lua instructions one console line may run before it is stopped (0: no limit)",
                           qv_Lua_GetConsoleBudget());
}

void qv_Lua_InstallBudgetHook(lua_State* L)
{
    if (L) lua_sethook(L, budgetHook, LUA_MASKCOUNT, QV_LUA_BUDGET_STEP);
}

namespace {
// The message handler xpcall installs: the script's handler (upvalue 1) unless the run is stopped.
int guardedHandler(lua_State* L)
{
    if (t_run.stopped) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}
} // namespace

int qv_Lua_BudgetedXpcall(lua_State* L)
{
    lua_settop(L, 2);
    lua_pushcclosure(L, guardedHandler, 1); // f handler
    lua_insert(L, 1);                       // handler f
    const int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

void qv_Lua_ChargeBudget(lua_State* L, uint64_t instructions)
{
    Run& run = t_run;
    if (run.depth == 0 || !count(run, instructions)) return;
    // Named after the script line that called the library function, else the function itself.
    lua_Debug record;
    if (!lua_getstack(L, 1, &record)) lua_getstack(L, 0, &record);
    raiseStop(L, &record);
}

namespace {

char g_viewsKey; // registry key (its address) of the table of metatable views

// Runs the library function in upvalue 1 with the arguments as they are.
int callWrapped(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

uint64_t bytesCost(uint64_t bytes) { return bytes / QV_LUA_BUDGET_BYTES_PER_INSTRUCTION; }

// The arguments are checked here as the library checks them, so that a bad one is reported
// against the script's own name for the function (the library, called from C, would not know it).

// string.rep(s, n): n appends of s, even of an empty s.
int budgetedRep(lua_State* L)
{
    size_t length = 0;
    luaL_checklstring(L, 1, &length);
    const int count = luaL_checkint(L, 2);
    if (count > 0) qv_Lua_ChargeBudget(L, uint64_t(count) + bytesCost(uint64_t(count) * length));
    return callWrapped(L);
}

// table.concat(t, sep, i, j): one step and one separator an element, then the bytes joined.
int budgetedConcat(lua_State* L)
{
    size_t separator = 0;
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_optlstring(L, 2, "", &separator);
    const int first = luaL_optint(L, 3, 1);
    const int last = luaL_opt(L, luaL_checkint, 4, luaL_getn(L, 1));
    if (last >= first) {
        const uint64_t count = uint64_t(int64_t(last) - first + 1);
        qv_Lua_ChargeBudget(L, count + bytesCost(count * separator));
    }
    const int results = callWrapped(L);
    if (lua_type(L, -1) == LUA_TSTRING) qv_Lua_ChargeBudget(L, bytesCost(lua_objlen(L, -1)));
    return results;
}

int refuseMetatableChange(lua_State* L)
{
    return luaL_error(L, "the metatable of a userdata cannot be changed by a script");
}

// getmetatable(v): as the base library's, but a full userdata's metatable comes as its view.
int budgetedGetmetatable(lua_State* L)
{
    luaL_checkany(L, 1);
    lua_settop(L, 1);
    if (!lua_getmetatable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    luaL_getmetafield(L, 1, "__metatable");
    if (lua_gettop(L) == 3) return 1; // the metatable's own answer
    if (lua_type(L, 1) != LUA_TUSERDATA) return 1;
    const int metatable = lua_gettop(L);
    lua_pushlightuserdata(L, &g_viewsKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L); // views by metatable, both weak: a view lives while a script holds it
        lua_newtable(L);
        lua_pushstring(L, "kv");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushlightuserdata(L, &g_viewsKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    const int views = lua_gettop(L);
    lua_pushvalue(L, metatable);
    lua_rawget(L, views);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
    lua_newtable(L); // the view
    lua_newtable(L); // its metatable
    lua_pushvalue(L, metatable);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, refuseMetatableChange);
    lua_setfield(L, -2, "__newindex");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, metatable);
    lua_pushvalue(L, -2);
    lua_rawset(L, views);
    return 1;
}

// Replaces table[name] (a C function of the library) with the wrapper holding it.
void wrapField(lua_State* L, int table, const char* name, lua_CFunction wrapper)
{
    lua_getfield(L, table, name);
    if (lua_iscfunction(L, -1) && lua_tocfunction(L, -1) != wrapper) {
        lua_pushcclosure(L, wrapper, 1);
        lua_setfield(L, table, name);
    } else {
        lua_pop(L, 1);
    }
}

void wrapLibrary(lua_State* L, const char* library, const char* name, lua_CFunction wrapper)
{
    lua_getfield(L, -1, library);
    if (lua_istable(L, -1)) wrapField(L, lua_gettop(L), name, wrapper);
    lua_pop(L, 1);
}

} // namespace

void qv_Lua_InstallBudgetedLibrary(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    wrapLibrary(L, LUA_STRLIBNAME, "rep", budgetedRep);
    wrapLibrary(L, LUA_TABLIBNAME, "concat", budgetedConcat);
    wrapLibrary(L, "_G", "getmetatable", budgetedGetmetatable);
    lua_pop(L, 1);
}

namespace QV {

CLuaBudgetScope::CLuaBudgetScope(uint32_t budget, const std::atomic<bool>* interrupt) : m_outermost(t_run.depth == 0)
{
    if (m_outermost) {
        t_run = Run{};
        t_run.budget = budget;
        t_run.interrupt = interrupt;
    }
    ++t_run.depth;
}

CLuaBudgetScope::~CLuaBudgetScope()
{
    --t_run.depth;
    if (m_outermost) t_run = Run{};
}

bool CLuaBudgetScope::RunOpen() { return t_run.depth > 0; }
bool CLuaBudgetScope::RunStopped() { return t_run.depth > 0 && t_run.stopped; }

} // namespace QV
