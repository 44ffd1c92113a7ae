// The duel as card scripts see it: the "__ScriptSystem" methods called from chunks run in a
// duel's own script state, the duel characteristics, the team's extra turn, and how a condition
// chunk's result is read.
#include "rules/duel/ScriptedDuelFixture.h"

#include "engine/script/Lua.h"
#include "engine/script/LuaStack.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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
        const char* value = nullptr;
        QV::CLuaStack(duel->GetScriptState()->Thread()).GetGlobalChars("RESULT", &value);
        return value ? value : "";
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
