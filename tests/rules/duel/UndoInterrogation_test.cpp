// The history query of card scripts: each test kind over its records, the windows of a turn, a
// phase and a step, the limit, and an object's history ending where it last began to move.
#include "tests/rules/duel/BoardBuilder.h"
#include "tests/rules/duel/DuelFixture.h"

#include "engine/data/ConfigFile.h"
#include "engine/script/Lua.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoInterrogation.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstring>

using namespace VOR;

namespace {

// Plays short stretches of a started two-player duel, or writes records by hand, and checks what
// the history query counts over them. SetUp ends by writing a turn-begin record, so a turn-window
// count sees just what the test itself did. The tests share one query that the duel owns; its
// filters stay set from one count to the next until they are replaced or cleared, so the order of
// setter and count lines matters. The last test asks the same query through a Lua state instead of
// C++ calls.
class UndoInterrogationTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        fast = duel_test::FastGeneralConfig();
        // The shell gets a bare pointer while the fixture keeps the config alive. It is set before
        // Build, so the duel is built and started with it in place.
        shell.SetGeneralConfig(fast.get());
        services.events = &events;
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        duel->StartGame(false, true, 1);
        duel->SetRunning(true);
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
        query = &duel->GetInterrogation();
        query->Clear();
        // This turn begins now; what came before is an earlier turn.
        duel->GetUndoBuffer().RecordTurnBegin(0, duel->GetTeamAt(0), duel->GetTeamAt(1), 0, 0);
    }
    // Members are destroyed in reverse order, so the duel goes before the events and the config it
    // was built with.
    std::unique_ptr<QV::CConfigFile> fast;
    duel_test::RecordingEvents events;
    std::unique_ptr<CDuel> duel;
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
    CUndoInterrogation* query = nullptr;
};

TEST_F(UndoInterrogationTest, DrawsOfThisTurnByAnyOrOnePlayer)
{
    ash->DrawCard(true);
    brine->DrawCards(2);
    ash->GetLibrary()[0]->PutInHand(); // into the hand, but not drawn
    // The arguments are kind, limit and window, and a limit of 0 means no limit: ash's 1 draw and
    // brine's 2 make 3.
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_CARDS_DRAWN, 0, CUndoInterrogation::WINDOW_TURN), 3);
    EXPECT_GE(query->CountRecords(CUndoInterrogation::TEST_CARDS_DRAWN, 0, CUndoInterrogation::WINDOW_HISTORY), 3)
        << "the opening hands were written as moves, not as draws";
    query->SetPlayer(brine);
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_CARDS_DRAWN, 0, CUndoInterrogation::WINDOW_TURN), 2);
    // Without this the filter on brine would give 2 anyway, and the limit of 2 on the turn's 3
    // draws would go untested.
    query->Clear();
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_CARDS_DRAWN, 2, CUndoInterrogation::WINDOW_TURN), 2)
        << "the limit stops the count";
}

TEST_F(UndoInterrogationTest, LifeLostCountsLossesOnlyAndTestStopsAtTheFirst)
{
    EXPECT_FALSE(query->Test(CUndoInterrogation::TEST_LIFE_LOST, CUndoInterrogation::WINDOW_TURN));
    ash->GainLife(5);
    EXPECT_FALSE(query->Test(CUndoInterrogation::TEST_LIFE_LOST, CUndoInterrogation::WINDOW_TURN)) << "a gain is no loss";
    ash->LoseLife(3);
    EXPECT_TRUE(query->Test(CUndoInterrogation::TEST_LIFE_LOST, CUndoInterrogation::WINDOW_TURN));
    brine->LoseLife(4);
    // The count adds up points of life, not records: 3 + 4 = 7, with the gain of 5 neither added
    // nor subtracted.
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_LIFE_LOST, 0, CUndoInterrogation::WINDOW_TURN), 7);
    query->SetPlayer(ash);
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_LIFE_LOST, 0, CUndoInterrogation::WINDOW_TURN), 3);
}

TEST_F(UndoInterrogationTest, DamageDealtNeedsItsTargetCriteria)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash bear types=creature power=2 toughness=2\n"));
    CObject* bear = board.Get("bear");
    CUndoBuffer& undo = duel->GetUndoBuffer();
    undo.RecordPlayerDamage(bear, brine, 2, true);
    undo.RecordPlayerDamage(bear, ash, 1, false);
    // Damage to an object is written by hand: both object words name the bear, and the word at 24
    // holds the amount, 4.
    CUndoRecord* onObject = undo.AddRecord(UNDO_DAMAGE_DEALT);
    onObject->SetObject(12, bear);
    onObject->At(16)->i = 1;
    onObject->SetObject(20, bear);
    onObject->At(24)->i = 4;
    const auto count = [&] { return query->CountRecords(CUndoInterrogation::TEST_DAMAGE_DEALT, 0, CUndoInterrogation::WINDOW_TURN); };
    EXPECT_EQ(count(), 0) << "no secondary criteria";
    // Null here stands for every player and is not the same as leaving the filter unset, which
    // matched nothing: 2 + 1 = 3.
    query->SetSecondaryPlayer(nullptr);
    EXPECT_EQ(count(), 3) << "damage to any player";
    // The two target filters add to each other rather than narrowing: 3 to players and 4 to an
    // object make 7.
    query->SetSecondaryObject(nullptr);
    EXPECT_EQ(count(), 7) << "and to any object";
    query->SetCombatOnly();
    EXPECT_EQ(count(), 2);
    // This also drops the combat restriction; with it still set, the 1 point of other damage to
    // ash would not count.
    query->Clear();
    query->SetSecondaryPlayer(ash);
    EXPECT_EQ(count(), 1);
    query->SetObject(board.Get("bear"));
    EXPECT_EQ(count(), 1);
}

TEST_F(UndoInterrogationTest, ArrivalsSpellsPhasesAndTheLimit)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("graveyard ash a types=creature\n"
                            "graveyard ash b types=creature\n"
                            "graveyard brine c types=instant\n"));
    query->SetToZone(ZONE_GRAVEYARD);
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_ZONE_ARRIVALS, 0, CUndoInterrogation::WINDOW_TURN), 3);
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_ZONE_ARRIVALS, 2, CUndoInterrogation::WINDOW_HISTORY), 2);
    query->SetPlayer(brine);
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_ZONE_ARRIVALS, 0, CUndoInterrogation::WINDOW_TURN), 1);

    query->Clear();
    CUndoBuffer& undo = duel->GetUndoBuffer();
    // These records are written without casting anything, so a caster need not own the card: brine
    // is named as casting ash's creature. Types and colours are bit masks, while the filters take
    // the bit's number.
    undo.RecordSpellCast(ash, board.Get("c"), 1u << CARD_TYPE_INSTANT, 1u << 5);
    undo.RecordSpellCast(brine, board.Get("a"), 1u << CARD_TYPE_CREATURE, 1u << 1);
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_SPELLS_CAST, 0, CUndoInterrogation::WINDOW_TURN), 2);
    query->SetCardType(CARD_TYPE_INSTANT);
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_SPELLS_CAST, 0, CUndoInterrogation::WINDOW_TURN), 1);
    // With the instant filter left on, colour 1 would match nothing, since that bit is on the
    // creature's record.
    query->SetCardType(CUndoInterrogation::ANY_CARD_TYPE);
    query->SetColour(1);
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_SPELLS_CAST, 0, CUndoInterrogation::WINDOW_TURN), 1);

    query->Clear();
    CTurnStructure& turn = duel->GetTurnStructure();
    turn.EnterStep(STEP_MAIN_1);
    turn.EnterStep(STEP_BEGIN_COMBAT);
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_PHASES_BEGUN, 0, CUndoInterrogation::WINDOW_TURN), 2);
    query->SetPhase(PHASE_COMBAT);
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_PHASES_BEGUN, 0, CUndoInterrogation::WINDOW_TURN), 1);
    // The step's window ends at the newest step change, the phase's at the newest phase begin.
    ash->LoseLife(1);
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_LIFE_LOST, 0, CUndoInterrogation::WINDOW_STEP), 1);
    // A bare record, with the turn itself left where it is, is enough to close the step window. No
    // phase begins, so the phase window still reaches the loss.
    undo.RecordStepChange(STEP_BEGIN_COMBAT, STEP_DECLARE_ATTACKERS);
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_LIFE_LOST, 0, CUndoInterrogation::WINDOW_STEP), 0);
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_LIFE_LOST, 0, CUndoInterrogation::WINDOW_PHASE), 1);
    EXPECT_EQ(query->CountRecords(99, 0, CUndoInterrogation::WINDOW_HISTORY), 0) << "unknown test kinds count nothing";
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_LIFE_LOST, 0, 9), 1) << "other windows read everything";
}

TEST_F(UndoInterrogationTest, AnObjectsHistoryEndsWhereItLastBeganToMove)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash bear types=creature power=2 toughness=2\n"));
    CObject* bear = board.Get("bear");
    CUndoBuffer& undo = duel->GetUndoBuffer();
    undo.RecordPlayerDamage(bear, brine, 2, true);
    bear->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    ASSERT_EQ(bear->GetZone(), ZONE_GRAVEYARD);
    bear->ReturnToOwnersHand();
    PerformQueuedZoneMoves(*duel);
    ASSERT_EQ(bear->GetZone(), ZONE_HAND);
    undo.RecordPlayerDamage(bear, brine, 3, false);
    query->SetObject(bear);
    query->SetSecondaryPlayer(nullptr);
    // The history window alone would give 2 + 3 = 5; the 2 lies before the bear's last move and
    // drops out.
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_DAMAGE_DEALT, 0, CUndoInterrogation::WINDOW_HISTORY), 3)
        << "only what it did since it last began a zone change";
    // The filter for any player stays set, so the 0 comes from the object asked about.
    query->SetObject(duel->GetObjectSlots().Get(0));
    EXPECT_EQ(query->CountRecords(CUndoInterrogation::TEST_DAMAGE_DEALT, 0, CUndoInterrogation::WINDOW_HISTORY), 0)
        << "spare objects have no history";
}

TEST_F(UndoInterrogationTest, ScriptsAskThroughTheBoundClass)
{
    CScriptSystem system(2);
    system.RegisterRulesClasses();
    lua_State* L = system.GetState(0)->Thread();
    // Push leaves the bound value on the Lua stack, and lua_setglobal pops it and gives it the
    // name the script uses.
    CLuaClass<CUndoInterrogation>::Push(L, query);
    lua_setglobal(L, "q");
    CLuaClass<CPlayer>::Push(L, brine);
    lua_setglobal(L, "brine");
    ash->DrawCard(true);
    brine->DrawCards(2);
    brine->LoseLife(1);
    // Scripts pass kind, window, limit, whereas CountRecords takes the limit second. The local
    // keeps brine's count from before nil lifts the player filter. Loading just compiles the
    // chunk.
    ASSERT_EQ(luaL_loadstring(L, "q:Clear() q:SetPlayer(brine) local drawn = q:Count(1, 1) q:SetPlayer(nil) "
                                 "return drawn, q:Count(1, 1, 2), q:Test(0, 1), q:Count(1, 1)"),
              0);
    // The four results lie at -4 to -1 in the order returned; on failure the top holds the error
    // text instead.
    ASSERT_EQ(lua_pcall(L, 0, 4, 0), 0) << lua_tostring(L, -1);
    EXPECT_EQ(lua_tointeger(L, -4), 2) << "brine's draws";
    EXPECT_EQ(lua_tointeger(L, -3), 2) << "stopped at the limit";
    EXPECT_TRUE(lua_toboolean(L, -2));
    EXPECT_EQ(lua_tointeger(L, -1), 3) << "everyone's draws";
    lua_pop(L, 4);
}

} // namespace
