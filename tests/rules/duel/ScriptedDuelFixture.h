// Duel fixtures with scripts: a two-player duel whose card scripts run in the duel's own script
// state (the script hooks installed, the rules classes registered, the core function file run
// in every state), and a bare script state that reaches rules objects through their classes.
//
// What a caller must know:
// - ScriptedDuelFixture::SetUp starts the two-player duel running, Ash's team with the turn in
//   no step yet; a fixture that wants another configuration calls LoadCoreScripts from its own
//   SetUp and StartDuel later. TearDown drops the duel before the script system.
// - ScriptBindingFixture uses the test's own state (qvtest::ScriptFixture), not a duel's: Fill
//   makes a class's metatable there and Publish sets a global to an object.
#pragma once

#include "rules/duel/DuelFixture.h"

#include "engine/script/LuaTestUtil.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

#include <memory>

namespace duel_test {

class ScriptedDuelFixture : public DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        LoadCoreScripts();
        if (!HasFatalFailure()) StartDuel(TwoPlayerConfig());
    }
    void TearDown() override
    {
        duel.reset();
        scripts.reset();
        DuelFixture::TearDown();
    }

    void LoadCoreScripts()
    {
        VOR::CScriptSystem::InstallScriptHooks();
        scripts = std::make_unique<VOR::CScriptSystem>(2);
        scripts->RegisterRulesClasses();
        ASSERT_EQ(scripts->RunFileInAllStates("#DATA:Functions\\BRANNOC_CORE.LUA"), 0);
    }
    // Builds the duel with its script state and sets it running, the first player's team first.
    void StartDuel(const VOR::CDuelConfig& setup)
    {
        duel = Build(setup);
        ASSERT_NE(duel, nullptr);
        ASSERT_NE(duel->GetScriptState(), nullptr);
        duel->SetRunning(true);
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
        duel->GetTurnStructure().Reset(ash->GetTeam());
    }

    std::unique_ptr<VOR::CScriptSystem> scripts;
    std::unique_ptr<VOR::CDuel> duel;
    VOR::CPlayer* ash = nullptr;
    VOR::CPlayer* brine = nullptr;
};

class ScriptBindingFixture : public DuelFixture, public qvtest::ScriptFixture {
protected:
    template <class T>
    void Fill(const char* name)
    {
        qv_Lua_NewClassMetatable(L, name);
        CLuaClass<T>::FillMetatable(L);
        lua_settop(L, 0);
    }
    template <class T>
    void Publish(const char* name, T* object)
    {
        CLuaClass<T>::Push(L, object);
        lua_setglobal(L, name);
    }
};

} // namespace duel_test
