// Instruction budgets: a count hook on every thread of the engine's states, and one run record per
// native thread.
#include "engine/script/LuaBudget.h"

#include "engine/system/Console.h"

#include <lua.hpp>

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
    if (!run.stopped) {
        if (run.interrupt && run.interrupt->load(std::memory_order_relaxed)) {
            run.stopped = run.interrupted = true;
        } else {
            run.used += QV_LUA_BUDGET_STEP;
            if (run.budget != 0 && run.used > run.budget) run.stopped = true;
        }
        if (!run.stopped) {
            if (lua_gethookcount(L) != QV_LUA_BUDGET_STEP) lua_sethook(L, budgetHook, LUA_MASKCOUNT, QV_LUA_BUDGET_STEP);
            return;
        }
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
