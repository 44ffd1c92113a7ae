#include "rules/duel/ScriptSystem.h"

#include "engine/data/FileSystem.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaScriptSource.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using VOR::CScriptSystem;

namespace {

double GlobalNumber(QV::CLua& state, const char* name)
{
    lua_State* L = state.Thread();
    lua_getglobal(L, name);
    const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1.0;
    lua_pop(L, 1);
    return value;
}

TEST(ScriptSystem, PublishesItselfAndKeepsTheStateCountInRange)
{
    EXPECT_EQ(CScriptSystem::Instance(), nullptr);
    {
        CScriptSystem system(3);
        EXPECT_EQ(CScriptSystem::Instance(), &system);
        EXPECT_EQ(system.StateCount(), 3);
        EXPECT_EQ(system.ClaimCounter(), -1);
    }
    EXPECT_EQ(CScriptSystem::Instance(), nullptr);
    EXPECT_EQ(CScriptSystem::ClampStateCount(0), 2);
    EXPECT_EQ(CScriptSystem::ClampStateCount(-5), 2);
    EXPECT_EQ(CScriptSystem::ClampStateCount(9), 8);
    const int32_t defaults = CScriptSystem::DefaultStateCount();
    EXPECT_GE(defaults, 2);
    EXPECT_LE(defaults, 8);
}

TEST(ScriptSystem, HandsOutStatesInSlotOrderOnlyAfterTheMainDuelReset)
{
    CScriptSystem system(2);
    system.CreateStates();
    QV::CLua* state = nullptr;
    int32_t companion = 0;
    // Before a main duel exists nothing is handed out.
    EXPECT_FALSE(system.CreateThreadState(state, companion));
    EXPECT_EQ(state, nullptr);

    system.ResetClaims();
    ASSERT_TRUE(system.CreateThreadState(state, companion));
    EXPECT_EQ(state, system.GetState(0));
    EXPECT_EQ(companion, 1);
    ASSERT_TRUE(system.CreateThreadState(state, companion));
    EXPECT_EQ(state, system.GetState(1));
    EXPECT_EQ(companion, 2);
    QV::CLua* kept = state;
    EXPECT_FALSE(system.CreateThreadState(state, companion));
    EXPECT_EQ(state, kept);
    EXPECT_EQ(companion, 2);

    // A new main duel starts again at slot 0.
    system.ResetClaims();
    ASSERT_TRUE(system.CreateThreadState(state, companion));
    EXPECT_EQ(state, system.GetState(0));

    system.DestroyStates();
    EXPECT_EQ(system.GetState(0), nullptr);
    EXPECT_EQ(system.ClaimCounter(), -1);
    system.ResetClaims();
    EXPECT_FALSE(system.CreateThreadState(state, companion)); // no state in the slot
}

TEST(ScriptSystem, RegistersTheBuiltRulesClassesInEveryState)
{
    const auto table = CScriptSystem::RulesClassTable();
    ASSERT_EQ(table.size(), 21u);
    for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].order, int32_t(i + 1));
    EXPECT_STREQ(table[1].scriptName, "__ScriptSystem");
    EXPECT_STREQ(table[17].scriptName, "__ScriptSystem");
    EXPECT_STREQ(table[17].nativeName, "VOR::CDuel");
    EXPECT_STREQ(table[15].scriptName, "__Colour");

    CScriptSystem system(3);
    system.RegisterRulesClasses();
    QV::CLua* first = system.GetState(0);
    for (int32_t slot = 0; slot < 3; ++slot) {
        QV::CLua* state = system.GetState(slot);
        ASSERT_NE(state, nullptr);
        lua_State* L = state->Thread();
        for (const VOR::RulesClassEntry& entry : table) {
            if (!entry.fill) continue;
            EXPECT_TRUE(CScriptSystem::HasClassMetatable(L, entry.scriptName)) << entry.scriptName << " " << slot;
            qv_Lua_GetClassMetatable(L, entry.scriptName);
            lua_getfield(L, -1, "___typename");
            EXPECT_STREQ(lua_tostring(L, -1), entry.scriptName);
            lua_pop(L, 2);
        }
        EXPECT_TRUE(CScriptSystem::HasClassMetatable(L, "__Colour"));
        EXPECT_FALSE(CScriptSystem::HasClassMetatable(L, "__NoSuchClass"));
    }
    // Registering again keeps the states the duels may hold.
    system.RegisterRulesClasses();
    EXPECT_EQ(system.GetState(0), first);
    EXPECT_EQ(system.GetState(3), nullptr);
}

class ScriptFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_FileSystem_Reset();
        m_root = std::filesystem::temp_directory_path() / ("brannoc_scriptsystem_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_root);
        ASSERT_EQ(qv_FileSystem_MountFolder(m_root.string(), "#LUASCRIPT", 0), 0);
    }
    void TearDown() override
    {
        qv_FileSystem_UnmountFolder(m_root.string());
        qv_FileSystem_Reset();
        std::filesystem::remove_all(m_root);
    }
    void Write(const std::string& name, const std::string& text) { std::ofstream(m_root / name) << text; }

    std::filesystem::path m_root;
};

TEST_F(ScriptFiles, RunFileInAllStatesRunsInEachStateAndStopsAtAFailure)
{
    Write("COUNTER.LUA", "RUNS = (RUNS or 0) + 1\n");
    CScriptSystem system(3);
    system.RegisterRulesClasses();
    EXPECT_EQ(system.RunFileInAllStates("COUNTER.LUA"), 0);
    for (int32_t slot = 0; slot < 3; ++slot) EXPECT_EQ(GlobalNumber(*system.GetState(slot), "RUNS"), 1.0) << slot;

    EXPECT_EQ(system.RunFileInAllStates("MISSING.LUA"), 20);
    EXPECT_EQ(system.RunFileInAllStates(""), 20);
    EXPECT_EQ(system.RunFileInAllStates(nullptr), 20);

    CScriptSystem empty(2); // no states made: nothing can run, and that is no success
    EXPECT_EQ(empty.RunFileInAllStates("COUNTER.LUA"), 20);
}

TEST(ScriptSystem, LoadChunkInAllStatesCompilesOnceAndRunsEverywhere)
{
    CScriptSystem system(2);
    system.CreateStates();
    QV::CLuaScriptSource source(std::wstring(L"CHUNK_RUNS = (CHUNK_RUNS or 0) + 1 return 1, 2, 3"), "test chunk");
    EXPECT_EQ(system.LoadChunkInAllStates(&source), 0);
    for (int32_t slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(GlobalNumber(*system.GetState(slot), "CHUNK_RUNS"), 1.0) << slot;
        EXPECT_EQ(lua_gettop(system.GetState(slot)->Thread()), 0) << "results left on the stack";
    }
    EXPECT_TRUE(source.IsPrecompiled());

    QV::CLuaScriptSource broken(std::wstring(L"this is not lua"), "broken chunk");
    EXPECT_NE(system.LoadChunkInAllStates(&broken), 0);
    QV::CLuaScriptSource failing(std::wstring(L"error('stop')"), "failing chunk");
    EXPECT_NE(system.LoadChunkInAllStates(&failing), 0);
    EXPECT_EQ(system.LoadChunkInAllStates(nullptr), 0);
}

TEST(ScriptSystem, TheCoreFunctionFileRunsInEveryState)
{
    const std::string dataRoot = qv_FileSystem_DataRootSetting();
    qv_FileSystem_Reset();
    qv_FileSystem_SetDataRoot(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core");
    CScriptSystem system(2);
    system.RegisterRulesClasses();
    EXPECT_EQ(system.RunFileInAllStates("#DATA:Functions\\BRANNOC_CORE.LUA"), 0);
    for (int32_t slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(GlobalNumber(*system.GetState(slot), "ZONE_GRAVEYARD"), 4.0);
        EXPECT_EQ(GlobalNumber(*system.GetState(slot), "STEP_CLEANUP"), 11.0);
    }
    qv_FileSystem_SetDataRoot(dataRoot);
    qv_FileSystem_Reset();
}

} // namespace
