// Instruction budgets of script runs: a script that runs past its budget (an endless loop in a
// card or menu script) is stopped with a script error naming its chunk, so the native caller sees
// a failed script call and goes on.
//
// What a caller must know:
// - The budget counts Lua instructions of one outermost run on a native thread: the engine's
//   protected entry points (qv_Lua_PCall, qv_Lua_Resume) open a run when none is open, and
//   everything that runs inside it (nested native calls back into scripts, coroutines) shares
//   it. Time spent in native code is not counted.
// - A stopped run stays stopped until it ends: a script's own pcall, xpcall or coroutine.resume
//   may catch the error, but the next instruction the script runs raises it again.
// - Every state made by QV::CLuaState carries the counting hook on all its threads; states made
//   elsewhere get it through qv_Lua_InstallBudgetHook.
// - The console runs its lines under a larger budget of its own and can be interrupted from any
//   thread (or a signal handler) through the flag it hands to its run (QV::CLua::Interrupt).
// - Library functions that loop in C over sizes a script picks (string.rep, table.concat) charge
//   their work to the run before they do it, so they are stopped like a loop; the library's
//   pattern functions are not (see qv_Lua_InstallBudgetedLibrary).
// - Both budgets are settings (0 means no budget): qv_Lua_SetInstructionBudget and
//   qv_Lua_SetConsoleBudget, or the console variables "lua_instruction_budget" and
//   "lua_console_budget" once qv_Lua_RegisterBudgetSettings has run.
#pragma once

#include <atomic>
#include <cstdint>

struct lua_State;

// About half a second of script work on a desktop processor: far beyond any card or menu script.
constexpr uint32_t QV_LUA_DEFAULT_INSTRUCTION_BUDGET = 50000000;
// Console lines may run longer experiments; a runaway line is stopped after some seconds (or at
// once by an interrupt).
constexpr uint32_t QV_LUA_DEFAULT_CONSOLE_BUDGET = 1000000000;
// Instructions between two looks of the hook at the budget.
constexpr int QV_LUA_BUDGET_STEP = 10000;

void qv_Lua_SetInstructionBudget(uint32_t instructions);
uint32_t qv_Lua_GetInstructionBudget();
void qv_Lua_SetConsoleBudget(uint32_t instructions);
uint32_t qv_Lua_GetConsoleBudget();

// Registers the two console variables that set the budgets (values from the settings above).
// Running it again keeps the registered variables.
void qv_Lua_RegisterBudgetSettings();

// Puts the counting hook on the thread; threads created from it afterwards inherit it.
void qv_Lua_InstallBudgetHook(lua_State* L);

// The base library's xpcall for scripts of a budgeted state. Lua runs a message handler with
// hooks off when the error was raised by a hook, so a stopped run would otherwise go on for ever
// inside a script's handler: once the run is stopped the script's handler is skipped and the
// error passed on as it is.
int qv_Lua_BudgetedXpcall(lua_State* L);

// Charges native work to the open run as that many instructions; a run that goes past its budget
// (or is interrupted) is stopped here with the hook's own error, raised in L. Outside a run
// nothing is counted.
void qv_Lua_ChargeBudget(lua_State* L, uint64_t instructions);
// Bytes a library function copies for one instruction's worth of budget.
constexpr uint64_t QV_LUA_BUDGET_BYTES_PER_INSTRUCTION = 16;

// Puts the budgeted forms of string.rep and table.concat (which charge what they are about to
// build, then run the library's own function) and of getmetatable into the state's libraries;
// running it again after the libraries were opened anew wraps the fresh functions once. Lua runs
// a "__gc" metamethod with hooks off, so a script that could put one of its own functions there
// would run it outside every budget: the budgeted getmetatable gives a full userdata's metatable
// as a read-only view (reads reach the metatable, writes are refused; one view a metatable, so
// views compare equal). The pattern functions (find, match, gmatch, gsub) stay as they are: their
// backtracking runs inside the library's matcher, where nothing can count it.
void qv_Lua_InstallBudgetedLibrary(lua_State* L);

namespace QV {

// One run on the calling native thread. The outermost scope sets the budget (0: none) and the
// interrupt flag (may be null); nested scopes join the open run and change nothing.
class CLuaBudgetScope {
public:
    explicit CLuaBudgetScope(uint32_t budget, const std::atomic<bool>* interrupt = nullptr);
    ~CLuaBudgetScope();
    CLuaBudgetScope(const CLuaBudgetScope&) = delete;
    CLuaBudgetScope& operator=(const CLuaBudgetScope&) = delete;

    // Whether a run is open on the calling thread, and whether it has been stopped.
    static bool RunOpen();
    static bool RunStopped();

private:
    bool m_outermost;
};

} // namespace QV
