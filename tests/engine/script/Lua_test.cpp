// The script machine: console input, the sandboxed libraries, private globals, the engine
// globals, child machines, and the status rules of its native entry points.
#include "engine/script/Lua.h"
#include "engine/script/LuaObjectCache.h"
#include "engine/script/LuaState.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/PrintService.h"

#include "LuaPrintCapture.h"
#include "LuaRunChunk.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qvtest::CapturePrinter;
using qvtest::CaptureService;

// Gives the results as text joined by commas, or a text starting with "ERR:" on failure. A machine
// keeps its globals between calls.
std::string RunChunk(QV::CLua& machine, const char* code) { return qvtest::RunChunk(machine, code); }

// Attaches a machine to console 7 of a capturing print service, so that a test can compare what
// was printed. service is declared before machine and so is destroyed after it, which keeps the
// printers alive for as long as the machine may print.
class LuaMachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bare subscript creates printer 7 before Attach asks the service for it.
        service.printers[7];
        machine.Attach(&service, 7);
        // Drops the banner and prompt printed by Attach, so the first Take in a test returns that
        // test's output alone.
        Console().Take();
    }
    CapturePrinter& Console() { return service.printers[7]; }

    CaptureService service;
    QV::CLua machine;
};

TEST(LuaMachineBanner, AttachPrintsTheSystemBannerAndThePrompt)
{
    CaptureService service;
    service.printers[3];
    QV::CLua machine;
    machine.Attach(nullptr, 3); // no service: nothing changes
    EXPECT_EQ(machine.GetPrinter(), nullptr);
    machine.Attach(&service, 3);
    EXPECT_EQ(service.printers[3].Take(), std::string("Lua 5.1.2\n") + LUA_COPYRIGHT + "\n>");
}

TEST_F(LuaMachineTest, ConsoleLinesGiveTheirOutputAndPrompts)
{
    struct Case {
        std::vector<const char*> lines;
        std::vector<std::string> outputs; // after each line
    };
    // A line starting with "=" is evaluated and its results are printed with tabs between them. An
    // unfinished statement gives the ">>" prompt until it is complete: "t = {", "1," and "2 }"
    // answer ">>", ">>" and ">", and print(#t) then shows 2. A failed line prints its error and
    // returns to ">".
    const Case cases[] = {
        {{"=1+2"}, {"3\n>"}},
        {{"=1, 'a'"}, {"1\ta\n>"}},
        {{"for i = 1, 2 do", "print(i) end"}, {">>", "1\n2\n>"}},
        {{"t = {", "1,", "2 }", "print(#t)"}, {">>", ">>", ">", "2\n>"}},
        {{"x = 5"}, {">"}},
        {{"print(1, 2)"}, {"1\t2\n>"}},
        {{"error('boom')"}, {"[string \"parser\"]:1: boom\n>"}},
        // an error in the middle of a line is not a continuation
        {{"x = = 1"}, {"[string \"parser\"]:1: unexpected symbol near '='\n>"}},
        // after a statement completes the next "=" line is an expression again
        {{"if true then", "end", "=7"}, {">>", ">", "7\n>"}},
    };
    // The cases run in order on one machine. A statement left open by one case would swallow the
    // first line of the next, hence the check after each case.
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.lines.size(); ++i) {
            machine.ParseCommand(c.lines[i]);
            EXPECT_EQ(Console().Take(), c.outputs[i]) << c.lines[i];
        }
        EXPECT_FALSE(machine.IsContinuingStatement());
    }
}

TEST_F(LuaMachineTest, ConsoleSurvivesAFailingPrint)
{
    // The original print is kept in a global so that it can be put back. The replacement shows
    // that an "=" line prints through the script's own print, whose failure must still be reported
    // and followed by a prompt.
    RunChunk(machine, "saved = print; print = function() error('no print') end");
    machine.ParseCommand("=1");
    const std::string out = Console().Take();
    EXPECT_NE(out.find("error calling 'print'"), std::string::npos) << out;
    EXPECT_EQ(out.back(), '>');
    RunChunk(machine, "print = saved");
    machine.ParseCommand("=2");
    EXPECT_NE(Console().Take().find(">"), std::string::npos);
}

TEST_F(LuaMachineTest, LibrariesAreTheSandboxedSet)
{
    struct Case {
        const char* code;
        const char* expected;
    };
    // The two string.dump cases try both ways in: loadstring gets the bytecode whole, while load
    // gets it from a reader that returns it once and then nil to end the input. Their second
    // result checks that the refusal of precompiled chunks was the reason for the nil. The extra
    // parentheses around select cut its results to one.
    const Case cases[] = {
        {"return type(io), type(os)", "nil,nil"},
        {"return type(string), type(table), type(math), type(debug), type(coroutine), type(package)",
         "table,table,table,table,table,table"},
        {"return package.path", ".\\?.lua;"},
        {"return (select(2, package.loadlib('libc.so.6', 'puts')))",
         "dynamic libraries not enabled; check your Lua installation"},
        {"return (select(2, pcall(require, 'socket.core')):find('dynamic libraries not enabled', 1, true)) ~= nil",
         "true"},
        {"return loadfile('/etc/passwd')", "nil,loadfile is not available: scripts are loaded through the engine "
                                           "(dofile, modload, require)"},
        {"local f, e = loadstring(string.dump(function() return 1 end)); return f, "
         "e:find('precompiled chunk refused', 1, true) ~= nil",
         "nil,true"},
        {"local parts = {string.dump(function() return 1 end)}; local i = 0; "
         "local f, e = load(function() i = i + 1; return parts[i] end); return f, "
         "e:find('precompiled chunk refused', 1, true) ~= nil",
         "nil,true"},
        {"return loadstring('return 6*7')()", "42"},
        {"local i = 0; return load(function() i = i + 1; if i == 1 then return 'return 9' end end)()", "9"},
        {"return getmetatable(_G).__index.dofile", "nil"},
        {"return T == widestr, type(qvV3), type(qvM34), type(qvColour), type(qvLump), type(qvImage)",
         "true,function,function,function,function,function"},
        {"return type(rawget(_G, 4096))", "userdata"},
    };
    for (const Case& c : cases) EXPECT_EQ(RunChunk(machine, c.code), c.expected) << c.code;
}

TEST_F(LuaMachineTest, ScriptsGetADebugLibraryThatOnlyReads)
{
    const char* names = "local k = {} for name in pairs(debug) do k[#k + 1] = name end "
                        "table.sort(k) return table.concat(k, ',')";
    EXPECT_EQ(RunChunk(machine, names), "getinfo,traceback");
    EXPECT_EQ(RunChunk(machine, "return debug.getinfo(1, 'l').currentline, type(debug.traceback())"), "1,string");
    EXPECT_EQ(RunChunk(machine, "return package.loaded.debug == debug"), "true");
    // A child opens the libraries again on the shared state: the library stays reduced for both.
    QV::CLua child(machine);
    EXPECT_EQ(RunChunk(child, names), "getinfo,traceback");
    // The parent is asked again after the child, because opening the libraries a second time could
    // have put the full set back for both.
    EXPECT_EQ(RunChunk(machine, names), "getinfo,traceback");
}

// Scripts that tried to read one native value as another, or to write through the machine's
// pointer: each fails with a script error and the machine goes on.
TEST_F(LuaMachineTest, TypeConfusionFromScriptsFailsCleanly)
{
    struct Case {
        const char* code;
        const char* error; // searched in the message
    };
    // The first six fail because the scripts' debug table lacks the function: the script calls a
    // nil field and Lua's message names it. The others reach real metamethods and constructors
    // with a value of another class, which the native side has to refuse.
    const Case cases[] = {
        {"v = qvV3(1, 2, 3); debug.setmetatable(v, getmetatable(qvM34())); print(tostring(v))", "setmetatable"},
        {"local m = rawget(_G, 4096); debug.setmetatable(m, getmetatable(qvV3())); m.x = 5", "setmetatable"},
        {"debug.getregistry()[3].qvV3.__index = nil", "getregistry"},
        {"debug.setupvalue(getmetatable(qvV3()).__add, 1, 7)", "setupvalue"},
        {"debug.sethook(function() end, 'l')", "sethook"},
        {"local x = 1; debug.setlocal(1, 1, qvM34())", "setlocal"},
        {"return getmetatable(qvM34()).__tostring(qvV3(1, 2, 3))", "Attempt to call null object"},
        {"getmetatable(qvV3()).__newindex(rawget(_G, 4096), 'x', 5)", "Attempt to call null object"},
        {"return qvM34(rawget(_G, 4096))", "parameter mismatch"},
        {"return getmetatable(widestr('a')).__len(newproxy())", "Attempt to call null object"},
    };
    for (const Case& c : cases) {
        const std::string result = RunChunk(machine, c.code);
        EXPECT_EQ(result.rfind("ERR:", 0), 0u) << c.code << " gave " << result;
        EXPECT_NE(result.find(c.error), std::string::npos) << c.code << " gave " << result;
    }
    Console().Take();
    // The same machine still adds vectors: (1, 2, 3) + (1, 1, 1) = (2, 3, 4), so x prints as 2 and
    // z returns as 4.
    EXPECT_EQ(RunChunk(machine, "local v = qvV3(1, 2, 3) + qvV3(1, 1, 1) print(v.x) return v.z"), "4");
    EXPECT_EQ(Console().Take(), "2\n");
}

// The same confusions made natively (as a debugging library would): the value's block, not its
// metatable, decides its class, and a light userdata is never a script object.
TEST_F(LuaMachineTest, ValuesCarryTheirClassWhateverTheirMetatable)
{
    lua_State* L = machine.Thread();
    // A block of plain floats posing as a vector. Each word is set to 7, so a write made through
    // the forged value would show in the check after the cases.
    struct Guard {
        float words[16];
    } guard{};
    for (float& word : guard.words) word = 7.0f;
    lua_pushlightuserdata(L, &guard);
    qv_Lua_GetClassMetatable(L, "qvV3");
    lua_setmetatable(L, -2); // every light userdata of the state now shows the vector metatable
    lua_setglobal(L, "forged");
    ASSERT_EQ(RunChunk(machine, "v = qvV3(1, 2, 3)"), "");
    // v is a real qvV3 that now gets the metatable of qvM34, so the two disagree about its class.
    // lua_setmetatable pops the metatable, which leaves v for the lua_pop.
    lua_getglobal(L, "v");
    qv_Lua_GetClassMetatable(L, "qvM34");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
    struct Case {
        const char* code;
        const char* error;
    };
    // Field reads on a mismatched value give nil, while the other uses raise an error. The last
    // case multiplies the machine's own entry at 4096: it too is a light userdata and picked up
    // the vector metatable, so the operator reaches native code.
    const Case cases[] = {
        {"print(tostring(v))", "Attempt to call null object"},
        {"return v.X", "nil"},
        {"return qvM34(v)", "Invalid object reference passed to C++"},
        {"return qvV3(v)", "parameter mismatch"},
        {"forged.x = 5", "Attempt to call null object"},
        {"return forged.x", "nil"},
        {"return qvV3(forged)", "parameter mismatch"},
        {"return qvV3(1, 2, 3) + forged", "parameter mismatch"},
        {"return rawget(_G, 4096) * 2", "Attempt to call null object"},
    };
    for (const Case& c : cases) {
        const std::string result = RunChunk(machine, c.code);
        if (std::string(c.error) == "nil") {
            EXPECT_EQ(result, "nil") << c.code;
        } else {
            EXPECT_EQ(result.rfind("ERR:", 0), 0u) << c.code << " gave " << result;
            EXPECT_NE(result.find(c.error), std::string::npos) << c.code << " gave " << result;
        }
    }
    for (float word : guard.words) EXPECT_EQ(word, 7.0f);
    // The metatable belongs to the type and not to guard, so clearing it through this one value
    // clears it for every light userdata of the state, the machine's own pointer included.
    lua_pushlightuserdata(L, &guard);
    lua_pushnil(L);
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
    EXPECT_EQ(RunChunk(machine, "return mem_used() > 0"), "true");
}

TEST_F(LuaMachineTest, PrivateGlobalsFallBackToTheSharedOnes)
{
    QV::CLua other;
    // rawget looks in the fallback table alone, so nil shows that the assignment went to the
    // private table.
    EXPECT_EQ(RunChunk(machine, "mine = 1; return mine, rawget(getmetatable(_G).__index, 'mine')"), "1,nil");
    EXPECT_EQ(RunChunk(other, "return mine, type(print)"), "nil,function");
    // The shared table is the one both fall back to only inside a state; machines own their states.
    EXPECT_EQ(RunChunk(machine, "return getmetatable(_G).__index.string == string"), "true");
}

TEST_F(LuaMachineTest, EngineGlobalsBehave)
{
    // Scripts have no registry access of their own: the test hands them the registry's table.
    lua_getfield(machine.Thread(), LUA_REGISTRYINDEX, "_LOADED");
    lua_setglobal(machine.Thread(), "registry_loaded");
    struct Case {
        const char* code;
        const char* result;  // prefix of the result ("ERR:" results are searched for the text)
        const char* printed; // what the console shows
    };
    // The first argument of cprint picks the printer: 7 is the attached console, and 99 was never
    // created, so nothing is printed. Its texts are joined by tabs, but the one starting with a
    // line break gets no tab before it. modset and modreplace put the table both at the dotted
    // global name and among the loaded modules, so both places are compared with the same t.
    const Case cases[] = {
        {"print(1, 2)", "", "1\t2\n"},
        {"cprint(7, 'a', 'b')", "", "a\tb"},
        {"cprint(99, 'a')", "", ""},
        {"cprint(7, 'a', '\\nb')", "", "a\nb"},
        {"dprint(1, 2)", "", ""},
        {"dprint({})", "ERR: parameter mismatch or too few parameters [expected qvText&]", ""},
        {"raise_error('broken')", "ERR:\nbroken\n\n", ""},
        {"tabledump(5) tabledump()", "", ""},
        {"return mem_used() > 1000", "true", ""},
        {"help() tron() troff() qv_break_script() dbg_break() dbg_on() dbg_off()", "", ""},
        {"print(setmetatable({}, {__tostring = function() return {} end}))",
         "ERR:'tostring' must return a string to 'print'", ""},
        {"a = {}; local t = {}; modset('a.b', t); return a.b == t, registry_loaded['a.b'] == t",
         "true,true", ""},
        {"c = {}; local t = {}; modreplace('c.d', t); return c.d == t, package.loaded['c.d'] == t", "true,true", ""},
        {"return type(class_table()), class_table().qvV3.___typename", "table,qvV3", ""},
        {"info()", "", "Lua using "},
    };
    for (const Case& c : cases) {
        const std::string result = RunChunk(machine, c.code);
        if (std::string(c.result).rfind("ERR:", 0) == 0) {
            EXPECT_EQ(result.rfind("ERR:", 0), 0u) << c.code << " gave " << result;
            EXPECT_NE(result.find(std::string(c.result).substr(4)), std::string::npos) << c.code << " gave " << result;
        } else {
            EXPECT_EQ(result, c.result) << c.code;
        }
        const std::string printed = Console().Take();
        EXPECT_EQ(printed.substr(0, std::string(c.printed).size()), c.printed) << c.code;
        // An empty prefix matches anything, so silence needs a check of its own.
        if (std::string(c.printed).empty()) {
            EXPECT_EQ(printed, "") << c.code;
        }
    }
}

TEST_F(LuaMachineTest, TableDumpListsEntriesAndMetatable)
{
    // The entries of the table are indented by one step and those under __index by two, which is
    // why beta has a second space and tab before it.
    RunChunk(machine, "tabledump(setmetatable({alpha = 1}, {__index = {beta = 2}}))");
    const std::string out = Console().Take();
    EXPECT_NE(out.find("table entries :\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" \talpha \t=\t1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("metatable entries :\n"), std::string::npos) << out;
    EXPECT_NE(out.find("__index entries:\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" \t \tbeta \t=\t2\n"), std::string::npos) << out;
    RunChunk(machine, "tdc()");
    const std::string classes = Console().Take();
    EXPECT_NE(classes.find("qvV3"), std::string::npos);
    EXPECT_NE(classes.find("widestr"), std::string::npos);
    RunChunk(machine, "tdir()");
    EXPECT_EQ(Console().Take().rfind("table entries :\n", 0), 0u);
    // A metatable that indexes itself ends.
    RunChunk(machine, "local m = {}; m.__index = m; tabledump(setmetatable({}, m))");
    EXPECT_NE(Console().Take().find("__index entries:"), std::string::npos);
}

TEST_F(LuaMachineTest, ChildMachineReachesTheParentAndActsOnItself)
{
    // Declared outside the block so that the service outlives the child attached to it.
    CaptureService childService;
    childService.printers[2];
    {
        QV::CLua child(machine);
        child.Attach(&childService, 2);
        childService.printers[2].Take();
        // Set after the child was made, so the child finds it by looking in the parent when it
        // reads, not through a copy taken at construction.
        RunChunk(machine, "shared_value = 11");
        EXPECT_EQ(RunChunk(child, "return shared_value, mem_used() > 0"), "11,true");
        RunChunk(child, "print('from child')");
        EXPECT_EQ(childService.printers[2].Take(), "from child\n");
        EXPECT_EQ(Console().Take(), "");
        EXPECT_EQ(RunChunk(child, "childonly = 1; return package.path"), ".\\?.lua;");
        EXPECT_EQ(RunChunk(machine, "return childonly"), "nil");
        EXPECT_NE(QV::CLua::FromThread(child.Thread()), &machine);
        EXPECT_EQ(QV::CLua::FromThread(child.Thread()), &child);
    }
    // The child is destroyed by now, and the state it shared still works for the parent.
    EXPECT_EQ(RunChunk(machine, "return shared_value"), "11");
}

TEST_F(LuaMachineTest, ForgedMachineEntryIsRefused)
{
    // A script that replaces entry 4096 with some other light userdata must not reach native code.
    int other = 0;
    lua_pushlightuserdata(machine.Thread(), &other);
    lua_setglobal(machine.Thread(), "foreign");
    const std::string result = RunChunk(machine, "rawset(_G, 4096, foreign) print('x')");
    EXPECT_NE(result.find("without a script machine"), std::string::npos) << result;
}

TEST_F(LuaMachineTest, DoFileAndRequireGiveError20WhenTheyFail)
{
    // A failed load comes back as an error code and as text on the console; nothing is thrown and
    // the stack ends empty.
    EXPECT_EQ(machine.DoFile("no_such_file.lua"), QV_ERR_NOT_FOUND);
    EXPECT_NE(machine.LastStatus(), 0);
    const std::string out = Console().Take();
    EXPECT_NE(out.find("\nCLua::parseFile - Could not load \"no_such_file.lua\"\n"), std::string::npos) << out;
    EXPECT_EQ(machine.Require("no.such.module"), QV_ERR_NOT_FOUND);
    EXPECT_NE(Console().Take().find("module 'no.such.module' not found"), std::string::npos);
    EXPECT_FALSE(machine.IsLoaded("no.such.module"));
    EXPECT_EQ(lua_gettop(machine.Thread()), 0);
}

int ThrowingFunction(IStack&)
{
    throw std::runtime_error("native failure");
}

TEST_F(LuaMachineTest, ForeignExceptionsFollowTheSwitch)
{
    machine.RegisterStackFunction("throwing", ThrowingFunction);
    lua_State* L = machine.Thread();
    // With the switch off, PCall turns the exception into a status of its own. With it on, the
    // caller gets an exception again, but as a fixed text and not as the std::runtime_error that
    // was thrown. The switch is set through a static function, not for one machine.
    QV::CLua::SetRethrowForeignExceptions(false);
    lua_getglobal(L, "throwing");
    EXPECT_EQ(machine.PCall(0, 0), QV_LUA_STATUS_FOREIGN);
    lua_settop(L, 0);
    QV::CLua::SetRethrowForeignExceptions(true);
    lua_getglobal(L, "throwing");
    try {
        machine.PCall(0, 0);
        ADD_FAILURE() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ(text, "error somewhere within the lua");
    }
    lua_settop(L, 0);
    // The console reports rather than dies, whatever the switch.
    QV::CLua::SetRethrowForeignExceptions(false);
    machine.ParseCommand("throwing()");
    EXPECT_EQ(Console().Take().back(), '>');
    // With the switch clear the console line still ends tidy, then the exception goes on.
    QV::CLua::SetRethrowForeignExceptions(true);
    // The exception leaves ParseCommand, yet the prompt is already printed and the stack is empty,
    // so the same machine can run the next chunk.
    EXPECT_THROW(machine.ParseCommand("throwing()"), const char*);
    EXPECT_EQ(Console().Take().back(), '>');
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(RunChunk(machine, "return 1"), "1");
    qv_Lua_CatchForeignExceptions = false;
}

TEST(LuaMachinePanic, AnUnprotectedErrorThrowsInsteadOfEndingTheProcess)
{
    QV::CLua machine;
    lua_State* L = machine.Thread();
    // lua_call sets up no protection, so the error reaches the panic function. If that function
    // returned, Lua 5.1 would end the process; throwing qvLuaPanic leaves the caller in control.
    lua_getglobal(L, "error");
    lua_pushstring(L, "outside");
    EXPECT_THROW(lua_call(L, 1, 0), qvLuaPanic);
}

TEST_F(LuaMachineTest, ReloadRunsTheModuleLoaderAgain)
{
    // The loader counts its own runs: Require makes count 1, and Reload has to run it again to
    // make it 2, where a second plain require would reuse the loaded table.
    RunChunk(machine, "package.preload['pre.mod'] = function() count = (count or 0) + 1 return {} end");
    EXPECT_EQ(machine.Require("pre.mod"), 0);
    EXPECT_TRUE(machine.IsLoaded("pre.mod"));
    machine.Reload("pre.mod");
    EXPECT_EQ(RunChunk(machine, "return count"), "2");
    lua_pushnil(machine.Thread());
    machine.ClearLoaded("pre.mod");
    lua_pop(machine.Thread(), 1);
    EXPECT_FALSE(machine.IsLoaded("pre.mod"));
}

// Counts the calls to each notification and does nothing else, so a test can tell which ones were
// made.
class CountingHook : public IScriptDebugHook {
public:
    void OnError(lua_State*, lua_Debug*) override { ++errors; }
    void OnLoadError(lua_State*) override { ++loadErrors; }
    void OnLoad(QV::CLua*, QV::CLuaScriptSource*) override { ++loads; }
    int errors = 0, loadErrors = 0, loads = 0;
};

TEST_F(LuaMachineTest, DebugHookIsCalledOnlyWhileHeldAndEnabled)
{
    RunChunk(machine, "dbg_on()");
    EXPECT_FALSE(machine.IsDebugHookEnabled()); // no hook held
    CountingHook hook;
    // The hook is a local while the machine belongs to the fixture, so it must be detached before
    // the test ends; the last statement does that.
    machine.SetDebugHook(&hook);
    RunChunk(machine, "dbg_on()");
    EXPECT_TRUE(machine.IsDebugHookEnabled());
    QV::CLuaScriptSource good(L"return 1", "good"), bad(L"return +", "bad");
    // Both chunks count as loads, the one that fails to compile included; "return +" adds the
    // single load error.
    machine.LoadChunk(good);
    EXPECT_EQ(machine.LoadChunk(bad), LUA_ERRSYNTAX);
    EXPECT_EQ(hook.loads, 2);
    EXPECT_EQ(hook.loadErrors, 1);
    lua_State* L = machine.Thread();
    lua_settop(L, 0);
    lua_pushstring(L, "failed resume");
    EXPECT_EQ(QV::CLua::ErrorHandler(L), 0);
    EXPECT_EQ(hook.errors, 0); // no call level to describe outside a call
    lua_settop(L, 0);
    RunChunk(machine, "dbg_off()");
    EXPECT_FALSE(machine.IsDebugHookEnabled());
    EXPECT_NE(Console().Take().find("failed resume"), std::string::npos);
    {
        QV::CLua child(machine); // a child inherits the hook, not its switch
        EXPECT_EQ(child.GetDebugHook(), &hook);
        EXPECT_FALSE(child.IsDebugHookEnabled());
    }
    machine.SetDebugHook(nullptr);
}

TEST_F(LuaMachineTest, ListLoadedModulesNamesEachLoadedTable)
{
    const std::string list = machine.ListLoadedModules();
    // The line break after each name keeps it from matching the beginning of a longer one.
    for (const char* name : {"string\n", "table\n", "math\n", "debug\n", "package\n", "coroutine\n", "_G\n"})
        EXPECT_NE(list.find(name), std::string::npos) << name << " in " << list;
    EXPECT_EQ(list.find("io\n"), std::string::npos);
}

TEST_F(LuaMachineTest, ResetGlobalsDropsWhatWasRegistered)
{
    RunChunk(machine, "kept = 1");
    machine.ResetGlobals();
    // The script's own global and the engine's modload are gone, while type and string still
    // resolve. The link from the thread to its machine has to survive the reset too.
    EXPECT_EQ(RunChunk(machine, "return kept, type(modload), type(string)"), "nil,nil,table");
    EXPECT_EQ(QV::CLua::FromThread(machine.Thread()), &machine);
}

} // namespace
