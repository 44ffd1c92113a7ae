// Chunk environments handed out again: a run sees none of another run's globals whether its
// table is new or one an earlier run gave back, and a run that made functions keeps its own.
#include "engine/script/Lua.h"
#include "engine/script/LuaChunkEnvironment.h"
#include "engine/script/LuaScriptSource.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

QV::CLua* g_machine = nullptr;
std::map<std::string, std::unique_ptr<QV::CLuaScriptSource>> g_chunks;

QV::CLuaScriptSource& chunk(const std::string& name, const wchar_t* text)
{
    auto& source = g_chunks[name];
    if (!source) source = std::make_unique<QV::CLuaScriptSource>(text, name.c_str());
    return *source;
}

// Runs a chunk the way a duel runs a card's script: an environment of its own, the chunk's kept
// function, the environment kept as the latest (reusable when the chunk makes no functions), and
// the stack as it was; by the run's pair of calls, or apart by the push and the keep. Gives the
// run's first answer as a string ("nil" for none) and the address of the environment it ran under.
std::string runAsADuel(QV::CLuaScriptSource& source, const void** table = nullptr, bool pair = true)
{
    lua_State* L = g_machine->Thread();
    const int below = lua_gettop(L);
    const int environment = pair ? qv_Lua_BeginChunkRun(L) : qv_Lua_PushChunkEnvironment(L);
    if (table) *table = lua_topointer(L, environment);
    const bool compiled = g_machine->LoadChunk(source) == 0;
    std::string answer = "nil";
    if (compiled) {
        g_machine->RunKeptChunk(source, L, environment);
        if (g_machine->LastStatus() != 0) answer = "error: " + g_machine->LastErrorText();
        else if (lua_gettop(L) > environment && !lua_isnil(L, environment + 1))
            answer = lua_isboolean(L, environment + 1) ? (lua_toboolean(L, environment + 1) ? "true" : "false")
                                                       : lua_tostring(L, environment + 1);
    }
    const bool reusable =
        compiled && qv_Lua_ChunkMakesNoFunctions(source.Data(), static_cast<size_t>(source.Length()));
    if (pair) qv_Lua_EndChunkRun(L, environment, reusable);
    else qv_Lua_KeepChunkEnvironment(L, environment, reusable);
    lua_settop(L, below);
    return answer;
}

// "inner(name)" runs the chunk of that name from inside a run and answers its answer.
int runInner(lua_State* L)
{
    const std::string name = luaL_checkstring(L, 1);
    const std::string answer = runAsADuel(*g_chunks.at(name));
    lua_pushstring(L, answer.c_str());
    return 1;
}

class ChunkEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_machine = &machine;
        lua_State* L = machine.Thread();
        lua_register(L, "inner", runInner);
        lua_newtable(L);
        lua_setglobal(L, "shared");
        lua_pushinteger(L, 5);
        lua_setglobal(L, "five");
    }
    void TearDown() override
    {
        g_chunks.clear();
        g_machine = nullptr;
    }
    QV::CLua machine;
};

TEST_F(ChunkEnvironmentTest, ARunSeesNoGlobalOfAnotherRunThroughAReusedTable)
{
    // Each chunk answers what it saw before changing its environment every way a script can.
    QV::CLuaScriptSource& setter = chunk("setter", L"local seen = tostring(x) .. tostring(rawget(_G, 'y'))\n"
                                                   L"x = 1; _G.y = 2; t = {}; t[1] = 3; _G[7] = 4\n"
                                                   L"return seen");
    QV::CLuaScriptSource& breaker = chunk("breaker", L"local seen = tostring(five) .. tostring(x)\n"
                                                     L"setmetatable(_G, {__index = {five = 'wrong'}})\n"
                                                     L"_G = nil; return seen");
    QV::CLuaScriptSource& reader = chunk("reader", L"return tostring(x) .. tostring(y) .. tostring(t) .. tostring(_G[7]) .. "
                                                   L"tostring(five) .. tostring(_G == getfenv(1))");
    const struct {
        QV::CLuaScriptSource* source;
        const char* answer;
    } runs[] = {{&setter, "nilnil"}, {&reader, "nilnilnilnil5true"}, {&setter, "nilnil"}, {&breaker, "5nil"}, {&reader, "nilnilnilnil5true"}, {&breaker, "5nil"}, {&setter, "nilnil"}, {&reader, "nilnilnilnil5true"}};
    for (const bool pair : {true, false}) {
        SCOPED_TRACE(pair ? "begin and end" : "push and keep");
        std::vector<const void*> tables;
        for (const auto& run : runs) {
            SCOPED_TRACE(run.source->Name());
            const void* table = nullptr;
            EXPECT_EQ(runAsADuel(*run.source, &table, pair), run.answer);
            tables.push_back(table);
        }
        // Two tables take turns: the latest run's stays readable while the other is handed out.
        for (size_t i = 2; i < tables.size(); ++i) EXPECT_EQ(tables[i], tables[i - 2]) << "run " << i;
        EXPECT_NE(tables[0], tables[1]);
    }
    // What the latest run left is still read through the kept environment.
    lua_State* L = machine.Thread();
    ASSERT_EQ(runAsADuel(setter), "nilnil");
    ASSERT_TRUE(qv_Lua_PushChunkResult(L, "x"));
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    lua_pop(L, 1);
    // The globals themselves were never written.
    lua_getglobal(L, "x");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
}

TEST_F(ChunkEnvironmentTest, RunsInsideARunAndRunsThatMadeFunctionsKeepTheirOwn)
{
    // A run started inside another gets a table of its own, and the outer run's globals are its
    // own again after it.
    chunk("inside", L"local seen = tostring(mine); mine = 'inner'; return seen");
    QV::CLuaScriptSource& outside =
        chunk("outside", L"mine = 'outer'; local a = inner('inside'); local b = inner('inside')\n"
                         L"return a .. b .. mine");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(runAsADuel(outside), "nilnilouter") << "run " << i;

    // A function a run made reads that run's environment for as long as it lives: its table is
    // never handed to a later run.
    QV::CLuaScriptSource& maker = chunk("maker", L"held = 'first'; shared.f = function() return held end");
    QV::CLuaScriptSource& setter = chunk("setter", L"local seen = tostring(held); held = 'later'; return seen");
    QV::CLuaScriptSource& caller = chunk("caller", L"return shared.f()");
    EXPECT_EQ(runAsADuel(maker), "nil");
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(runAsADuel(setter), "nil");
        EXPECT_EQ(runAsADuel(caller), "first");
    }
}

TEST(ChunkEnvironment, OnlyACompiledChunkWithoutClosuresMakesNoFunctions)
{
    QV::CLua machine;
    const struct {
        const wchar_t* text;
        bool none;
    } chunks[] = {
        {L"return 1", true},
        {L"x = {1, 2, 3}; for i = 1, 3 do x[i] = x[i] * 2 end; return x", true},
        {L"return (string.gsub('a', 'a', 'b'))", true},
        {L"local f = function() return 1 end", false},
        {L"function g() end", false},
        {L"if false then local t = {f = function() end} end", false},
        {L"local t = {}; function t.m(self) return self end", false},
    };
    for (const auto& entry : chunks) {
        QV::CLuaScriptSource source(entry.text, "chunk");
        // Text, before it is compiled, is never taken for a chunk without functions.
        EXPECT_FALSE(qv_Lua_ChunkMakesNoFunctions(source.Data(), static_cast<size_t>(source.Length())));
        ASSERT_EQ(machine.LoadChunk(source), 0);
        ASSERT_TRUE(source.IsPrecompiled());
        const size_t length = static_cast<size_t>(source.Length());
        EXPECT_EQ(qv_Lua_ChunkMakesNoFunctions(source.Data(), length), entry.none);
        // A chunk cut short is never read past its end, and never taken for one without functions.
        for (const size_t cut : {size_t(0), size_t(5), size_t(12), size_t(20), size_t(40)})
            if (cut < length) {
                EXPECT_FALSE(qv_Lua_ChunkMakesNoFunctions(source.Data(), cut)) << cut;
            }
    }
    EXPECT_FALSE(qv_Lua_ChunkMakesNoFunctions(nullptr, 40));
}

} // namespace
