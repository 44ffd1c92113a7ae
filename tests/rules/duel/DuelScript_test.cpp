// The duel as card scripts see it: the "__ScriptSystem" methods called from chunks run in a
// duel's own script state, the duel characteristics, the team's extra turn, and how a condition
// chunk's result is read.
#include "rules/duel/ScriptedDuelFixture.h"

#include "engine/script/Lua.h"
#include "engine/script/LuaBudget.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaState.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VOR;

class DuelScriptTest : public duel_test::ScriptedDuelFixture {
protected:
    // The duel starts in each test, with the test's configuration.
    void SetUp() override
    {
        DuelFixture::SetUp();
        LoadCoreScripts();
    }
    void start(const CDuelConfig& config)
    {
        ASSERT_NO_FATAL_FAILURE(StartDuel(config));
        // Each player by its lower-case name, for the chunks to compare with.
        lua_State* L = duel->GetScriptState()->Thread();
        for (CPlayer* player : duel->GetPlayers()) {
            std::string name(player->GetName().begin(), player->GetName().end());
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            CLuaClass<CPlayer>::Push(L, player);
            lua_setglobal(L, name.c_str());
        }
    }
    // Runs the chunk as an action of no object; true when it ran without a script error.
    bool run(const std::string& text, CObject* object = nullptr, CPlayer* controller = nullptr)
    {
        QV::CLuaScriptSource source(std::wstring(text.begin(), text.end()), "test");
        duel->RunScriptAction(nullptr, nullptr, &source, object, controller);
        return duel->GetScriptState()->LastStatus() == 0;
    }
    // The text of what the expression gives ("nil" for nothing), or "error" when it fails.
    std::string eval(const std::string& expression)
    {
        if (!run("RESULT = tostring((" + expression + "))")) return "error";
        return result("RESULT");
    }
    // The text a global of the latest run's own environment holds ("" when it is no string).
    std::string result(const char* name)
    {
        lua_State* L = duel->GetScriptState()->Thread();
        if (!duel->PushScriptResult(name)) return "";
        const char* value = lua_tostring(L, -1);
        std::string text = value ? value : "";
        lua_pop(L, 1);
        return text;
    }
    CPlayer* player(size_t index) const { return duel->GetPlayers()[index]; }
};

// The plain queries of a fresh two-player duel on the first turn of the first team.
TEST_F(DuelScriptTest, QueriesAnswerFromTheDuel)
{
    start(duel_test::TwoPlayerConfig());
    const std::string gameType = std::to_string(duel->GetGameType());
    struct Case {
        const char* expression;
        std::string expected;
    };
    const Case cases[] = {
        {"Duel():GetNumberOfPlayers()", "2"},
        {"Duel():GetNumberOfStartingPlayers()", "2"},
        {"Duel():GetNthPlayer(0) == ash", "true"},
        {"Duel():GetNthPlayer(1) == brine", "true"},
        {"Duel():GetNthPlayer(2)", "nil"},
        {"Duel():GetNthPlayer(-1)", "nil"},
        {"Duel():GetNthStartingPlayer(1) == brine", "true"},
        {"Duel():GetNthStartingPlayer(2)", "nil"},
        {"Duel():GetPlayerByGlobalIndex(1) == brine", "true"},
        {"Duel():GetPlayerByGlobalIndex(3)", "nil"},
        {"Duel():GetNumberOfTeams()", "2"},
        {"Duel():GetNthTeam(1):GetNthPlayer(0) == brine", "true"},
        {"Duel():GetNthTeam(2):GetNthPlayer(0) == ash", "true"}, // past the last team it wraps
        {"Duel():GetNthTeam(-1)", "nil"},
        {"Duel():GetCurrentTeam():GetNthPlayer(0) == ash", "true"},
        {"Duel():GetGameType()", gameType},
        {"Duel():GetTurnID()", "0"},
        {"Duel():GetActionRepCount()", "0"},
        {"Duel():IsMainDuel()", "true"},
        {"Duel():EffectDataChest()", "nil"},
        {"Duel():EffectController()", "nil"},
        {"Duel():DuelDataChest() ~= nil and Duel():DuelDataChest() == Duel():DuelDataChest()", "true"},
        {"Duel():GetTargetSorter() ~= nil", "true"},
        {"Duel():GetCurrentCharacteristics():Bool_Get(3)", "false"},
        {"select('#', Duel():DropIntoDebugger())", "0"},
        {"select('#', Duel():ReportStatsEvent('opened'))", "0"},
        {"Duel():GetStackObjectCard(4321)", "nil"},
        {"Duel():GetStackObjectController(4321)", "nil"},
        {"Duel():RandomNumberBetween(2, 2)", "2"},
        {"Duel():GetCountersType('+1/+1') == Duel():PlusOnePlusOneCounters()", "true"},
        {"Duel():GetCountersType('-1/-1') == Duel():MinusOneMinusOneCounters()", "true"},
        {"Duel():GetCountersType('+1/+0') == Duel():PlusOnePlusZeroCounters()", "true"},
        {"Duel():GetCountersType('+0/+1') == Duel():PlusZeroPlusOneCounters()", "true"},
        {"Duel():GetCountersType('Ember') == Duel():GetCountersType('EMBER')", "true"},
        {"Duel():GetCountersType('Ember') == Duel():GetCountersType('Frost')", "false"},
        {"Duel().GetStep()", "error"}, // '.' instead of ':'
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
    EXPECT_EQ(eval("Duel():GetPhase()"), std::to_string(duel->GetTurnStructure().GetPhase()));
    EXPECT_EQ(eval("Duel():GetStep()"), std::to_string(duel->GetTurnStructure().GetStep()));
    EXPECT_EQ(eval("Duel():GetTurnNumber()"), std::to_string(duel->GetTurnStructure().GetTurnNumber()));
}

TEST_F(DuelScriptTest, RandomNumbersWithEqualBoundsLeaveTheStateAlone)
{
    start(duel_test::TwoPlayerConfig());
    duel->SetRandomState(12345u);
    EXPECT_EQ(eval("Duel():RandomNumberBetween(7, 7)"), "7");
    EXPECT_EQ(duel->GetRandomState(), 12345u);
    const std::string drawn = eval("Duel():RandomNumberBetween(1, 6)");
    EXPECT_GE(std::stoi(drawn), 1);
    EXPECT_LE(std::stoi(drawn), 6);
}

// In turn order from the active team's first player; reversed, the previous team comes next;
// players out of the game are stepped over and not counted.
TEST_F(DuelScriptTest, NthPlayerWalksInTurnOrder)
{
    start(duel_test::ThreeTeamConfig());
    EXPECT_EQ(eval("Duel():GetNthPlayer(1) == brine"), "true");
    EXPECT_EQ(eval("Duel():GetNthPlayer(2) == moss"), "true");
    ASSERT_TRUE(run("Duel():ReverseTurnOrder()"));
    EXPECT_TRUE(duel->GetTurnStructure().IsTurnOrderReversed());
    EXPECT_EQ(eval("Duel():GetNthPlayer(1) == moss"), "true");
    EXPECT_EQ(eval("Duel():GetNthPlayer(2) == brine"), "true");
    ASSERT_TRUE(run("Duel():ReverseTurnOrder()"));
    EXPECT_FALSE(duel->GetTurnStructure().IsTurnOrderReversed());

    player(1)->SetOutOfTheGame(true);
    EXPECT_EQ(eval("Duel():GetNumberOfPlayers()"), "2");
    EXPECT_EQ(eval("Duel():GetNumberOfStartingPlayers()"), "3");
    EXPECT_EQ(eval("Duel():GetNthPlayer(1) == moss"), "true");
    EXPECT_EQ(eval("Duel():GetNthPlayer(2)"), "nil");
    EXPECT_EQ(eval("Duel():GetPlayerByGlobalIndex(1)"), "nil");
    EXPECT_EQ(eval("Duel():GetNthStartingPlayer(1) == brine"), "true"); // every player counts
}

TEST_F(DuelScriptTest, TwoHeadedTeamsWalkTheirPlayersFirst)
{
    start(duel_test::TwoHeadedConfig());
    EXPECT_EQ(eval("Duel():GetNthPlayer(1) == cinder"), "true");
    EXPECT_EQ(eval("Duel():GetNthPlayer(2) == brine"), "true");
    EXPECT_EQ(eval("Duel():GetNthPlayer(3) == tide"), "true");
    EXPECT_EQ(eval("Duel():GetNthPlayer(4)"), "nil");
    EXPECT_EQ(eval("Duel():GetCurrentTeam():IsSharedLifeTotal()"), "true");
}

TEST_F(DuelScriptTest, ExtraPhasesAndTurnsAreQueued)
{
    start(duel_test::TwoPlayerConfig());
    CTurnStructure& turn = duel->GetTurnStructure();
    const int32_t phase = turn.GetPhase();
    ASSERT_TRUE(run("Duel():TakeAdditionalPhase(2) Duel():TakeAdditionalPhase(2)"));
    // The phase after this one is queued once, before the first extra phase only.
    EXPECT_EQ(turn.GetExtraPhases(), (std::vector<int32_t>{phase + 1, 2, 2}));

    EXPECT_EQ(eval("Duel():GetCurrentTeam():TakeExtraTurn()"), "1");
    EXPECT_EQ(eval("Duel():GetNthTeam(1):TakeExtraTurn()"), "2");
    ASSERT_EQ(turn.GetExtraTurnCount(), 2u);
    EXPECT_EQ(turn.GetNextExtraTurnTeam(), player(1)->GetTeam());
}

// The switches target scripts and cards set: a wrong argument changes nothing.
TEST_F(DuelScriptTest, ScriptSwitchesAreStored)
{
    start(duel_test::TwoPlayerConfig());
    ASSERT_TRUE(run("Duel():SetTargetCount(3) Duel():SetTargetAnswerer(brine)"));
    EXPECT_EQ(duel->GetTargetCount(), 3);
    EXPECT_EQ(duel->GetTargetAnswerer(), player(1));
    EXPECT_FALSE(run("Duel():SetTargetCount('many')"));
    EXPECT_EQ(duel->GetTargetCount(), 3);
    EXPECT_FALSE(run("Duel():SetTargetAnswerer(Duel():DuelDataChest())"));
    EXPECT_EQ(duel->GetTargetAnswerer(), player(1));
    ASSERT_TRUE(run("Duel():SetTargetAnswerer(nil)"));
    EXPECT_EQ(duel->GetTargetAnswerer(), nullptr);

    ASSERT_TRUE(run("Duel():BESPOKE_Retether_SetOnlyCreaturesCanBeEnchantedFlag(true)"));
    EXPECT_TRUE(duel->GetOnlyCreaturesCanBeEnchanted());
    EXPECT_FALSE(duel->HasPlanarDieOverride());
    ASSERT_TRUE(run("Duel():SetPlanarDiceNothingOverload(4)"));
    EXPECT_TRUE(duel->HasPlanarDieOverride());
    EXPECT_EQ(duel->GetPlanarDieOverrideValue(), 4);

    const uint32_t mark = duel->GetFilterMark();
    ASSERT_TRUE(run("Duel():ClearFilterMark()"));
    EXPECT_EQ(duel->GetFilterMark(), mark + 1);

    ASSERT_TRUE(run("local c = Duel():GetCurrentCharacteristics() c:Bool_Set(1, 1) c:Bool_Set(2, 0)"));
    EXPECT_TRUE(duel->GetCharacteristics().Get(1));
    EXPECT_FALSE(duel->GetCharacteristics().Get(2));
    EXPECT_EQ(eval("Duel():GetCurrentCharacteristics():Bool_Get(1)"), "true");
    // A slot outside the four is a script error, not a silent false or a lost write.
    EXPECT_FALSE(run("Duel():GetCurrentCharacteristics():Bool_Set(4, 1)"));
    EXPECT_EQ(eval("Duel():GetCurrentCharacteristics():Bool_Get(-1)"), "error");
    EXPECT_EQ(eval("Duel():GetCurrentCharacteristics():Bool_Get(9)"), "error");

    ASSERT_TRUE(run("Duel():DuelDataChest():Set_Int(7, 99)"));
    EXPECT_EQ(eval("Duel():DuelDataChest():Get_Int(7)"), "99");
    EXPECT_EQ(eval("Duel():ClearInterrogationQuery() ~= nil"), "true");
}

// The effect context a chunk sees is the one its run set, and an outer run gets its own back.
TEST_F(DuelScriptTest, EffectContextIsTheRunsOwn)
{
    start(duel_test::TwoPlayerConfig());
    CObject* card = player(1)->GetLibrary().front();
    EXPECT_TRUE(run("SEEN = Duel():GetCurrentObject() SEEN_BY = Duel():EffectController()", card, player(1)));
    EXPECT_EQ(result("SEEN_BY"), "") << "a player, not a text";
    ASSERT_TRUE(duel->PushScriptResult("SEEN_BY"));
    lua_setglobal(duel->GetScriptState()->Thread(), "SEEN_BY");
    ASSERT_TRUE(duel->PushScriptResult("SEEN"));
    lua_setglobal(duel->GetScriptState()->Thread(), "SEEN");
    EXPECT_EQ(eval("SEEN_BY == brine"), "true");
    EXPECT_EQ(eval("SEEN:GetOwner() == brine"), "true");
    EXPECT_EQ(eval("Duel():GetCurrentObject()"), "nil");
}

TEST_F(DuelScriptTest, StackEntriesByTheirIds)
{
    start(duel_test::TwoPlayerConfig());
    CObject* card = player(0)->GetLibrary().front();
    card->MoveToZone(ZONE_STACK, nullptr, 0, 0, false);
    ASSERT_TRUE(duel->GetStack().PushSpell(0, card, CStack::POSITION_TOP));
    const std::string id = std::to_string(duel->GetStack().GetTop()->GetId());
    EXPECT_EQ(eval("Duel():GetStackObjectCard(" + id + "):GetOwner() == ash"), "true");
    EXPECT_EQ(eval("Duel():GetStackObjectController(" + id + ") == ash"), "true");
    ASSERT_TRUE(run("Duel():CounterStackObject(" + id + " + 1)"));
    EXPECT_FALSE(duel->GetStack().IsEmpty());
    ASSERT_TRUE(run("Duel():CounterStackObject(" + id + ")"));
    EXPECT_TRUE(duel->GetStack().IsEmpty());
    EXPECT_EQ(eval("Duel():GetStackObjectCard(" + id + ")"), "nil");
}

// A condition is a boolean or a number; anything else is no, and whatever the chunk leaves, or
// an error it raises, leaves the duel's stack and busy count as they were.
TEST_F(DuelScriptTest, ConditionResultsAreReadStrictly)
{
    start(duel_test::TwoPlayerConfig());
    struct Case {
        const char* chunk;
        bool expected;
    };
    const Case cases[] = {
        {"return true", true},
        {"return false", false},
        {"return 0", false},
        {"return 2", true},
        {"return -1", true},
        {"return '1'", false},
        {"return 'yes'", false},
        {"return nil", false},
        {"return", false},
        {"return 1, 'more'", true},
        {"error('condition broke')", false},
        {"return Duel():NoSuchMethod()", false},
    };
    lua_State* L = duel->GetScriptState()->Thread();
    for (const Case& c : cases) {
        const std::string text = c.chunk;
        QV::CLuaScriptSource source(std::wstring(text.begin(), text.end()), "condition");
        const int before = lua_gettop(L);
        EXPECT_EQ(duel->RunScriptCondition(nullptr, nullptr, nullptr, &source, nullptr), c.expected) << c.chunk;
        EXPECT_EQ(lua_gettop(L), before) << c.chunk;
        EXPECT_FALSE(duel->IsBusyCounting()) << c.chunk;
    }
    EXPECT_TRUE(duel->RunScriptCondition(nullptr, nullptr, nullptr, nullptr, nullptr)); // no chunk passes
}

TEST_F(DuelScriptTest, BroadcastTextIsKeptForTheMenus)
{
    start(duel_test::TwoPlayerConfig());
    ASSERT_TRUE(run("Duel():MessageAllPlayers('NO_SUCH_KEY_FOR_A_TEST')"));
    EXPECT_FALSE(duel->GetBroadcastMessage().empty());
}

} // namespace

namespace {

// One card's chunk cannot change what another card's sees: what a chunk sets (through _G too)
// lands in its own environment, and the shared functions and constants stay.
TEST_F(DuelScriptTest, ACardsGlobalsAreItsOwn)
{
    start(duel_test::TwoPlayerConfig());
    ASSERT_TRUE(run("EffectController = nil _G.EffectSource = nil ZONE_HAND = 99 MINE = 1"));
    EXPECT_EQ(eval("EffectController ~= nil and EffectSource ~= nil"), "true");
    EXPECT_EQ(eval("ZONE_HAND"), std::to_string(ZONE_HAND));
    EXPECT_EQ(eval("MINE"), "nil");
    // Within one run the chunk sees what it set.
    EXPECT_EQ(eval("(function() MINE = 2 return MINE end)()"), "2");
}

// A chunk that fails every time it is asked - an error, or a loop past the instruction budget -
// stops being asked after a few runs, with one error naming the card and the chunk; a chunk
// that fails now and then goes on being asked.
TEST_F(DuelScriptTest, AScriptThatAlwaysFailsIsDisabledForTheDuel)
{
    start(duel_test::TwoPlayerConfig());
    const uint32_t budget = qv_Lua_GetInstructionBudget();
    qv_Lua_SetInstructionBudget(200000);
    struct Case {
        const char* name;
        const char* chunk;
    };
    const Case cases[] = {{"ALWAYS_BROKEN", "error('broken')"}, {"ENDLESS_LOOP", "while true do end"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.chunk;
        QV::CLuaScriptSource source(std::wstring(text.begin(), text.end()), c.name);
        const int32_t before = duel->GetScriptFailureCount();
        for (int i = 0; i < 3 * CDuel::SCRIPT_FAILURE_LIMIT; ++i)
            EXPECT_FALSE(duel->RunScriptCondition(nullptr, nullptr, nullptr, &source, nullptr));
        EXPECT_EQ(duel->GetScriptFailureCount() - before, CDuel::SCRIPT_FAILURE_LIMIT);
        const std::vector<std::string>& errors = duel->GetScriptErrors();
        EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                                [&](const std::string& e) {
                                    return e.find(c.name) != std::string::npos &&
                                           e.find("failed 5 times in a row; its ability is disabled for this duel") !=
                                               std::string::npos;
                                }),
                  1);
    }
    qv_Lua_SetInstructionBudget(budget);

    // Failing every other run never reaches the limit.
    const std::string flaky = "FLAKY_TOGGLE = not FLAKY_TOGGLE if FLAKY_TOGGLE then error('now') end return true";
    QV::CLuaScriptSource source(std::wstring(flaky.begin(), flaky.end()), "FLAKY");
    lua_State* L = duel->GetScriptState()->Thread();
    int32_t passes = 0;
    for (int i = 0; i < 4 * CDuel::SCRIPT_FAILURE_LIMIT; ++i) {
        // The toggle lives in the shared globals, set by the test between runs.
        lua_pushboolean(L, i % 2 == 1);
        lua_setglobal(L, "FLAKY_TOGGLE");
        passes += duel->RunScriptCondition(nullptr, nullptr, nullptr, &source, nullptr) ? 1 : 0;
    }
    EXPECT_EQ(passes, 2 * CDuel::SCRIPT_FAILURE_LIMIT);
}

// A script that stops the collector and allocates without end is stopped at the state's memory
// limit with an error, and the next script runs in a state that has its room back.
TEST_F(DuelScriptTest, AScriptIsStoppedAtTheStatesMemoryLimit)
{
    start(duel_test::TwoPlayerConfig());
    const size_t saved = qv_Lua_GetMemoryLimit();
    lua_State* L = duel->GetScriptState()->Thread();
    lua_gc(L, LUA_GCCOLLECT, 0);
    const size_t used = static_cast<size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024;
    qv_Lua_SetMemoryLimit(used + (size_t{24} << 20));
    EXPECT_FALSE(run("collectgarbage('stop') local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 4000) .. i end"));
    EXPECT_EQ(duel->GetScriptState()->LastStatus(), LUA_ERRMEM);
    EXPECT_LT(static_cast<size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024, used + (size_t{4} << 20)) << "the garbage went";
    EXPECT_EQ(eval("#string.rep('y', 1000000)"), "1000000");
    qv_Lua_SetMemoryLimit(saved);
}

} // namespace
