// Instruction budgets: runaway scripts stop with an error naming their chunk, whatever they do to
// catch it, the caller sees a failed call and the machine goes on; the console has its own
// budget and an interrupt.
#include "engine/script/LuaBudget.h"

#include "engine/script/Lua.h"
#include "engine/script/LuaScriptSource.h"
#include "engine/script/LuaStack.h"
#include "engine/system/Console.h"
#include "engine/system/PrintService.h"

#include "LuaPrintCapture.h"
#include "LuaRunChunk.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>

namespace {

using qvtest::CaptureService;

class LuaBudgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_Lua_SetInstructionBudget(200000);
        service.printers[3];
        machine.Attach(&service, 3);
        service.printers[3].Take();
    }
    void TearDown() override
    {
        qv_Lua_SetInstructionBudget(QV_LUA_DEFAULT_INSTRUCTION_BUDGET);
        qv_Lua_SetConsoleBudget(QV_LUA_DEFAULT_CONSOLE_BUDGET);
    }
    // Runs the code as a card chunk and gives what the machine reported.
    std::string RunCard(const char* code)
    {
        QV::CLuaScriptSource source(std::wstring(code, code + std::char_traits<char>::length(code)), "card_runaway");
        machine.RunSourceProtected(source);
        lua_settop(machine.Thread(), 0);
        return service.printers[3].Take();
    }

    CaptureService service;
    QV::CLua machine;
};

int g_callBacks = 0;

// A native function that calls a script function back through the value stack, as rules code
// does, and ignores its failure.
int CallBack(lua_State* L)
{
    QV::CLuaStack stack(L);
    std::string name;
    stack.PopString(name);
    ++g_callBacks;
    stack.CallGlobal(name.c_str());
    stack.Clear();
    return 0;
}

TEST_F(LuaBudgetTest, RunawayScriptsStopWithAnErrorNamingTheirChunk)
{
    lua_register(machine.Thread(), "call_back", CallBack);
    const char* cases[] = {
        "while true do end",
        "local n = 0 repeat n = n + 1 until false",
        "local function f(n) return f(n + 1) end f(0)",
        "while true do pcall(function() while true do end end) end",
        "while true do xpcall(function() while true do end end, function() while true do end end) end",
        "while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
        "coroutine.wrap(function() while true do end end)()",
        "function spin() while true do end end for i = 1, 5 do call_back('spin') end",
    };
    for (const char* code : cases) {
        SCOPED_TRACE(code);
        g_callBacks = 0;
        const std::string report = RunCard(code);
        EXPECT_NE(machine.LastStatus(), 0);
        EXPECT_NE(report.find("card_runaway"), std::string::npos) << report;
        EXPECT_NE(report.find("script stopped: it ran past its budget of 200000 instructions"), std::string::npos)
            << report;
        // A callback that failed inside the run leaves its caller stopped too.
        EXPECT_LE(g_callBacks, 1);
        EXPECT_EQ(RunCard("x = 0 for i = 1, 1000 do x = x + i end"), "");
        EXPECT_EQ(machine.LastStatus(), 0);
        EXPECT_EQ(qvtest::RunChunk(machine, "return x"), "500500");
    }
}

TEST_F(LuaBudgetTest, TheCallerSeesAFailedCallAndEveryCallHasItsOwnBudget)
{
    ASSERT_EQ(qvtest::RunChunk(machine, "function spin() while true do end end "
                                        "function steps(n) local s = 0 for i = 1, n do s = s + 1 end return s end"),
              "");
    QV::CLuaStack stack(machine.Thread());
    EXPECT_EQ(stack.CallGlobal("spin"), 0);
    EXPECT_EQ(stack.Size(), 0);
    EXPECT_NE(service.printers[3].Take().find("budget"), std::string::npos);
    // Many calls each within the budget add up to far more than it: no call is stopped.
    for (int i = 0; i < 20; ++i) {
        stack.PushS32(20000);
        ASSERT_EQ(stack.CallGlobal("steps"), 1) << i;
        stack.Clear();
    }
    EXPECT_EQ(service.printers[3].Take(), "");
    // A script's own "print" used for the failure report is budgeted as well.
    ASSERT_EQ(qvtest::RunChunk(machine, "print = function() while true do end end"), "");
    EXPECT_EQ(stack.CallGlobal("spin"), 0);
    EXPECT_EQ(stack.Size(), 0);
}

TEST_F(LuaBudgetTest, LibraryLoopsInCAreChargedBeforeTheyRun)
{
    // Each of these is a handful of instructions that asks the library for far more work than
    // the budget allows: it is stopped before the work is done, whatever the script catches.
    const char* runaway[] = {
        "string.rep('', 2147483647)",
        "local s = ('ab'):rep(50000000)",
        "local t = {} for i = 1, 1000 do t[i] = 'x' end local s = table.concat(t, string.rep('y', 10000))",
        "local ok = pcall(string.rep, 'x', 100000000) done = true",
    };
    for (const char* code : runaway) {
        SCOPED_TRACE(code);
        const std::string report = RunCard(code);
        EXPECT_NE(machine.LastStatus(), 0);
        EXPECT_NE(report.find("card_runaway"), std::string::npos) << report;
        EXPECT_NE(report.find("script stopped: it ran past its budget of 200000 instructions"), std::string::npos)
            << report;
    }
    EXPECT_EQ(qvtest::RunChunk(machine, "return done"), "nil");
    // Work within the budget, and the library's own reports of bad arguments.
    EXPECT_EQ(RunCard("n = #string.rep('ab', 1000) .. ',' .. table.concat({'a', 'b', 'c'}, ',', 2)"), "");
    EXPECT_EQ(qvtest::RunChunk(machine, "return n"), "2000,b,c");
    const std::string badCount = RunCard("string.rep('x')");
    EXPECT_NE(badCount.find("bad argument #2 to 'rep'"), std::string::npos) << badCount;
    const std::string badValue = RunCard("table.concat({{}})");
    EXPECT_NE(badValue.find("in table for 'concat'"), std::string::npos) << badValue;
}

TEST_F(LuaBudgetTest, UserdataMetatablesAreReadOnlyToScripts)
{
    struct Case {
        const char* code;
        const char* expected;
    };
    // A "__gc" of a script's own would run with hooks off, outside every budget.
    const Case cases[] = {
        {"local p = newproxy(true) getmetatable(p).__gc = function() collected = true end", "ERR:"},
        {"getmetatable(qvV3()).__gc = function() end", "ERR:"},
        {"local p = newproxy(true) rawset(getmetatable(p), '__gc', function() collected = true end) "
         "p = nil collectgarbage() collectgarbage() return collected",
         "nil"},
        {"return getmetatable(qvV3()) == getmetatable(qvV3()), type(getmetatable(qvV3()).__index)", "true,function"},
        {"return getmetatable(getmetatable(qvV3()))", "false"},
        {"return getmetatable('').__index == string, getmetatable({}), getmetatable(1)", "true,nil,nil"},
        {"return getmetatable(setmetatable({}, {__metatable = 'locked'}))", "locked"},
        {"local m = {} return getmetatable(setmetatable({}, m)) == m", "true"},
    };
    for (const Case& c : cases) {
        const std::string result = qvtest::RunChunk(machine, c.code);
        EXPECT_EQ(result.substr(0, std::strlen(c.expected)), c.expected) << c.code << " -> " << result;
    }
    EXPECT_NE(qvtest::RunChunk(machine, "getmetatable(qvV3()).x = 1").find("cannot be changed by a script"),
              std::string::npos);
}

TEST_F(LuaBudgetTest, ConsoleLinesHaveTheirOwnBudgetAndAnInterrupt)
{
    qv_Lua_SetConsoleBudget(300000);
    machine.ParseCommand("while true do end");
    std::string out = service.printers[3].Take();
    EXPECT_NE(out.find("[string \"parser\"]:1: script stopped: it ran past its budget of 300000 instructions"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.substr(out.size() - 1), ">");
    machine.ParseCommand("=1+2");
    EXPECT_EQ(service.printers[3].Take(), "3\n>");

    // No budget: only the interrupt ends the line.
    qv_Lua_SetConsoleBudget(0);
    EXPECT_FALSE(machine.Interrupt()); // nothing runs
    std::thread console([this] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!machine.Interrupt() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    machine.ParseCommand("while true do end");
    console.join();
    out = service.printers[3].Take();
    EXPECT_NE(out.find("[string \"parser\"]:1: script interrupted"), std::string::npos) << out;
    machine.ParseCommand("=6*7");
    EXPECT_EQ(service.printers[3].Take(), "42\n>");
}

TEST_F(LuaBudgetTest, XpcallKeepsItsResultsWithinTheBudget)
{
    struct Case {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"return xpcall(function() return 1, 2 end, print)", "true,1,2"},
        {"return xpcall(function() error('boom', 0) end, function(m) return 'handled ' .. m end)", "false,handled boom"},
        {"local ok, trace = xpcall(function() error('deep') end, debug.traceback) "
         "return ok, trace:find('stack traceback', 1, true) ~= nil",
         "false,true"},
        {"return xpcall(function() error('x') end, function() error('again') end)", "false,error in error handling"},
        {"return select('#', xpcall(function() end, print))", "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(qvtest::RunChunk(machine, c.code), c.expected) << c.code;
}

TEST(LuaBudgetSettings, ConsoleVariablesSetTheBudgets)
{
    qv_Lua_RegisterBudgetSettings();
    qv_Lua_RegisterBudgetSettings(); // a second registration keeps the first
    EXPECT_EQ(qv_Console_Execute("lua_instruction_budget 12345"), 0);
    EXPECT_EQ(qv_Lua_GetInstructionBudget(), 12345u);
    EXPECT_EQ(qv_Console_Execute("lua_console_budget 0"), 0);
    EXPECT_EQ(qv_Lua_GetConsoleBudget(), 0u);
    qv_Console_Execute("lua_instruction_budget -5");
    EXPECT_EQ(qv_Lua_GetInstructionBudget(), 0u); // clamped to "no limit", never negative
    qv_Lua_SetInstructionBudget(QV_LUA_DEFAULT_INSTRUCTION_BUDGET);
    qv_Lua_SetConsoleBudget(QV_LUA_DEFAULT_CONSOLE_BUDGET);
}

} // namespace
