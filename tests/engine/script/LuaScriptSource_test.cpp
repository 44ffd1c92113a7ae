// Script sources: names, data, the compile-once rule and the refusal of untrusted compiled chunks.
#include "engine/script/Lua.h"
#include "engine/script/LuaChunkEnvironment.h"
#include "engine/script/LuaScriptSource.h"

#include "LuaTestUtil.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using qvtest::CompileChunk;

// lua_tostring gives null for a value that is neither string nor number, and building a
// std::string from null is undefined, so null becomes "". The text is copied, so it stays usable
// after the Lua value is popped.
std::string TopText(lua_State* L)
{
    const char* text = lua_tostring(L, -1);
    return text ? text : "";
}

TEST(LuaScriptSource, UniqueNamesCountUpAcrossTheProcess)
{
    QV::CLuaScriptSource first(L"x = 1", "card");
    QV::CLuaScriptSource second(L"x = 2", "card");
    unsigned a = 0, b = 0;
    // The two sources are built back to back, so nothing in this test draws a number between them
    // and b must be exactly a + 1. Creating another source in between would break that check.
    ASSERT_EQ(std::sscanf(first.Name(), "card~0x%08x", &a), 1) << first.Name();
    ASSERT_EQ(std::sscanf(second.Name(), "card~0x%08x", &b), 1) << second.Name();
    EXPECT_EQ(b, a + 1);
    QV::CLuaScriptSource bytes("abc", 3);
    unsigned c = 0;
    EXPECT_EQ(std::sscanf(bytes.Name(), "0x%08x", &c), 1);
    // Without a prefix there is no "~" either: "0x" plus eight digits makes 10 characters.
    EXPECT_EQ(std::string(bytes.Name()).size(), 10u);
    bytes.SetName(std::string(300, 'n').c_str(), true);
    // A 300-character prefix still ends in a name of 259 characters, so the name is cut instead of
    // growing with its prefix.
    EXPECT_EQ(std::string(bytes.Name()).size(), 259u);
    // With false the name is taken as given, with no number appended.
    bytes.SetName("plain", false);
    EXPECT_STREQ(bytes.Name(), "plain");
}

TEST(LuaScriptSource, UniqueNamesStayUniqueAcrossThreads)
{
    // Worker threads compile card scripts on their own machines, so the counter is shared.
    std::vector<std::string> names[2];
    std::vector<std::thread> workers;
    for (auto& list : names) {
        // Each worker writes to its own list, so the lists need no lock and the name counter is
        // what the threads contend for. Both are joined before the lists are read.
        workers.emplace_back([&list] {
            for (int i = 0; i < 2000; ++i) list.push_back(QV::CLuaScriptSource(L"", "w").Name());
        });
    }
    for (auto& worker : workers) worker.join();
    std::set<std::string> all(names[0].begin(), names[0].end());
    all.insert(names[1].begin(), names[1].end());
    // The set drops duplicates, so 2 lists of 2000 names give 4000 entries just when no name was
    // handed out twice. One repeat would leave 3999.
    EXPECT_EQ(all.size(), 4000u);
}

TEST(LuaScriptSource, DataSettersAndCopies)
{
    QV::CLuaScriptSource wide(std::wstring(L"a\u20ACb"), nullptr);
    ASSERT_EQ(wide.Length(), 3);
    // The euro sign U+20AC becomes the single byte 0xA4, which is why the length is 3. The cast
    // matters where char is signed: 0xA4 would otherwise compare as -92.
    EXPECT_EQ(static_cast<unsigned char>(wide.Data()[1]), 0xA4);
    EXPECT_EQ(wide.Data()[3], '\0'); // text is terminated, the length does not count it

    QV::CLuaScriptSource source("", 0);
    EXPECT_EQ(source.Data(), nullptr);
    source.AppendData("ab", 2);
    // A length of zero adds nothing even with a real pointer, so the result is "ab" + "cd" and not
    // "abcdcd".
    source.AppendData("cd", 0);
    source.AppendData("cd", 2);
    EXPECT_EQ(std::string(source.Data(), size_t(source.Length())), "abcd");
    // An empty path leaves the origin unknown, whatever the other two arguments hold.
    source.SetOrigin("", "ignored", 4);
    EXPECT_FALSE(source.OriginKnown());
    source.SetOrigin("CARDS\\X.XML", "X", 4);
    EXPECT_TRUE(source.OriginKnown());
    // The line passed was 4, and FirstLine() answers one more.
    EXPECT_EQ(source.FirstLine(), 5);
    source.SetTrusted(true);

    // The copy takes the data, path, first line and trust along, while its Origin() is expected to
    // be empty.
    QV::CLuaScriptSource copy(source);
    EXPECT_EQ(std::string(copy.Data(), size_t(copy.Length())), "abcd");
    EXPECT_STREQ(copy.Path(), "CARDS\\X.XML");
    EXPECT_EQ(copy.FirstLine(), 5);
    EXPECT_TRUE(copy.OriginKnown());
    EXPECT_TRUE(copy.IsTrusted());
    EXPECT_TRUE(copy.Origin().empty());
    // Clear drops the trust together with the data, so trust given to the old bytes does not stay
    // behind for data set later.
    copy.Clear();
    EXPECT_EQ(copy.Data(), nullptr);
    EXPECT_FALSE(copy.IsTrusted());
}

TEST(LuaScriptSource, CompiledChunksLoadOnlyWhenTrusted)
{
    const std::string compiled = CompileChunk("return 5");
    // Compiled chunks can hold zero bytes, so the size is passed explicitly and not taken from a
    // terminator.
    QV::CLuaScriptSource source(compiled.data(), int(compiled.size()));
    EXPECT_TRUE(source.IsPrecompiled());
    lua_State* L = luaL_newstate();
    EXPECT_EQ(source.Load(L), LUA_ERRSYNTAX);
    EXPECT_NE(TopText(L).find(QV_LUA_BINARY_REFUSED), std::string::npos) << TopText(L);
    // The refused load left its message on the stack. It is removed so that the next load starts
    // from an empty stack.
    lua_settop(L, 0);
    // Anything starting with ESC counts, not only a well-formed header.
    QV::CLuaScriptSource escape("\x1bXYZ", 4);
    EXPECT_FALSE(escape.IsPrecompiled());
    EXPECT_EQ(escape.Load(L), LUA_ERRSYNTAX);
    lua_settop(L, 0);
    // The bytes are the same as in the refused load above, so the trust flag alone decides the
    // outcome.
    source.SetTrusted(true);
    ASSERT_EQ(source.Load(L), 0);
    lua_call(L, 0, 1);
    EXPECT_EQ(lua_tointeger(L, -1), 5);
    lua_close(L);
}

TEST(LuaScriptSource, MachineCompilesATextSourceOnce)
{
    QV::CLua machine;
    QV::CLuaScriptSource source(L"return 40 + 2", "once");
    // The count is compared with a starting value because earlier tests in the same process may
    // already have compiled chunks.
    const uint32_t before = qv_Lua_CompileCount();
    ASSERT_EQ(machine.LoadChunk(source), 0);
    EXPECT_EQ(qv_Lua_CompileCount(), before + 1);
    // Loading replaces the text with its compiled form and marks the source trusted. Without that
    // mark the second LoadChunk would run into the refusal of compiled data.
    EXPECT_TRUE(source.IsPrecompiled());
    EXPECT_TRUE(source.IsTrusted());
    EXPECT_EQ(machine.LoadChunk(source), 0);
    EXPECT_EQ(qv_Lua_CompileCount(), before + 1);

    lua_State* L = machine.Thread();
    for (int run = 0; run < 3; ++run) {
        // LoadFromReader loads and runs in one go and leaves the result on L. Three runs add
        // nothing to the compile count because the source already holds compiled data.
        machine.LoadFromReader(source, L, 0, true);
        EXPECT_EQ(machine.LastStatus(), 0);
        EXPECT_EQ(lua_tointeger(L, -1), 42);
        lua_settop(L, 0);
    }
    EXPECT_EQ(qv_Lua_CompileCount(), before + 1);
}

TEST(LuaScriptSource, MachineRefusesAnUntrustedCompiledSource)
{
    QV::CLua machine;
    const std::string compiled = CompileChunk("return 1");
    QV::CLuaScriptSource source(compiled.data(), int(compiled.size()));
    EXPECT_EQ(machine.LoadChunk(source), LUA_ERRSYNTAX);
    EXPECT_EQ(machine.LastStatus(), LUA_ERRSYNTAX);
    machine.LoadFromReader(source, machine.Thread(), 0, true);
    EXPECT_NE(machine.LastStatus(), 0);
    // Neither the error message nor a half-loaded function may be left on the machine's stack.
    EXPECT_EQ(lua_gettop(machine.Thread()), 0);
}

TEST(LuaScriptSource, FailuresSetTheStatusAndLeaveTheStackClean)
{
    QV::CLua machine;
    lua_State* L = machine.Thread();
    QV::CLuaScriptSource broken(L"return +", "broken");
    EXPECT_EQ(machine.LoadChunk(broken), LUA_ERRSYNTAX);
    EXPECT_FALSE(broken.IsPrecompiled()); // stays text
    EXPECT_EQ(lua_gettop(L), 0);

    // Arguments reach the chunk as "..."; a run error is reported and stored.
    QV::CLuaScriptSource echo(L"local a, b = ... return b, a", "echo");
    // The chunk receives a = 1 and b = 2 and returns b, a, so index 1 holds 2. A top of 2 and not
    // 4 shows that the arguments were consumed.
    lua_pushinteger(L, 1);
    lua_pushinteger(L, 2);
    machine.LoadFromReader(echo, L, 2, true);
    ASSERT_EQ(lua_gettop(L), 2);
    EXPECT_EQ(lua_tointeger(L, 1), 2);
    lua_settop(L, 0);

    QV::CLuaScriptSource failing(L"error('in chunk')", "failing");
    machine.LoadFromReader(failing, L, 0, true);
    EXPECT_EQ(machine.LastStatus(), LUA_ERRRUN);
    EXPECT_EQ(lua_gettop(L), 0);

    // A load failure with arguments reports the message, not an argument, and clears them.
    lua_pushinteger(L, 9);
    // The source is still text after its first failure, so it is parsed again and fails in the
    // same way.
    machine.LoadFromReader(broken, L, 1, true);
    EXPECT_EQ(machine.LastStatus(), LUA_ERRSYNTAX);
    EXPECT_EQ(lua_gettop(L), 0);
}

// A kept chunk's function, run again and again under a new environment each time (card scripts).
QV::CLua* g_keptMachine = nullptr;
// A C function called by Lua gets nothing but the lua_State, so runKeptAgain finds the machine and
// source through these two pointers. They point at locals of the test, which sets them before the
// first run and nulls them at its end.
QV::CLuaScriptSource* g_keptSource = nullptr;

// Runs the kept source again from inside its run, under an environment whose marker is "inner",
// and answers the marker that run saw.
int runKeptAgain(lua_State* L)
{
    // "nest" is not set in this new environment, so the inner run does not call again() and the
    // nesting stops at one level.
    const int environment = qv_Lua_PushChunkEnvironment(L);
    lua_pushstring(L, "inner");
    lua_setfield(L, environment, "marker");
    g_keptMachine->RunKeptChunk(*g_keptSource, L, environment);
    // The chunk's results start right above the environment, so + 2 is its second one, the marker
    // read after the nested call. Returning 1 hands over this copy alone.
    lua_pushvalue(L, environment + 2);
    return 1;
}

TEST(LuaScriptSource, AKeptChunkRunsUnderEachRunsOwnEnvironment)
{
    QV::CLua machine;
    lua_State* L = machine.Thread();
    lua_register(L, "again", runKeptAgain);
    // What a run sets stays in its environment; "nest" makes the run start one more inside it.
    QV::CLuaScriptSource source(L"count = (count or 0) + 1\n"
                                L"local before = marker\n"
                                L"local inner = nest and again() or nil\n"
                                L"return before, marker, inner, count",
                                "kept");
    // The source has to be loaded before RunKeptChunk can run it.
    ASSERT_EQ(machine.LoadChunk(source), 0);
    g_keptMachine = &machine;
    g_keptSource = &source;

    // Plain and nesting runs alternate, so anything a nested run left behind would show in the run
    // after it.
    const struct {
        const char* marker;
        bool nest;
    } runs[] = {{"first", false}, {"second", true}, {"third", false}, {"fourth", true}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.marker);
        lua_settop(L, 0);
        const int environment = qv_Lua_PushChunkEnvironment(L);
        lua_pushstring(L, run.marker);
        lua_setfield(L, environment, "marker");
        lua_pushboolean(L, run.nest);
        lua_setfield(L, environment, "nest");
        machine.RunKeptChunk(source, L, environment);
        ASSERT_EQ(machine.LastStatus(), 0) << machine.LastErrorText();
        // There are four results even when "inner" is nil, because a returned nil takes up a slot
        // too.
        ASSERT_EQ(lua_gettop(L), environment + 4);
        EXPECT_STREQ(lua_tostring(L, environment + 1), run.marker);
        // The inner run's environment is its own, and the outer run's is its own again after it.
        EXPECT_STREQ(lua_tostring(L, environment + 2), run.marker);
        if (run.nest) EXPECT_STREQ(lua_tostring(L, environment + 3), "inner");
        else EXPECT_TRUE(lua_isnil(L, environment + 3));
        // Each run starts with count unset: (nil or 0) + 1 = 1. If runs shared their variables,
        // the second one would already answer more than 1.
        EXPECT_EQ(lua_tointeger(L, environment + 4), 1) << "a run sees no count another run set";
    }
    lua_settop(L, 0);

    // New data under the same source is loaded again; a failing run is reported like any run.
    source.SetDataFromWide(L"return 7");
    ASSERT_EQ(machine.LoadChunk(source), 0);
    machine.RunKeptChunk(source, L, qv_Lua_PushChunkEnvironment(L));
    EXPECT_EQ(machine.LastStatus(), 0);
    EXPECT_EQ(lua_tointeger(L, -1), 7);
    lua_settop(L, 0);
    QV::CLuaScriptSource failing(L"error('kept failure')", "kept failing");
    ASSERT_EQ(machine.LoadChunk(failing), 0);
    // The second pass shows that a failure does not use up the kept function: it can be run again
    // and reports the same error.
    for (int i = 0; i < 2; ++i) {
        machine.RunKeptChunk(failing, L, qv_Lua_PushChunkEnvironment(L));
        EXPECT_EQ(machine.LastStatus(), LUA_ERRRUN);
        EXPECT_NE(machine.LastErrorText().find("kept failure"), std::string::npos);
        EXPECT_EQ(lua_gettop(L), 1) << "only the environment is left";
        lua_settop(L, 0);
    }
    g_keptMachine = nullptr;
    g_keptSource = nullptr;
}

} // namespace
