// Cards of the core set that use object state: a creature that grows with a +1/+1 counter each
// upkeep and a creature that is sacrificed at its controller's end step, played on a headless
// board with the card scripts running in the duel's script state.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/ScriptedDuelFixture.h"

#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

namespace {

using namespace VOR;

class StateCardTest : public duel_test::ScriptedDuelFixture {
protected:
    // Enters the step of Ash's turn and resolves the triggers it brings (each its controller's
    // activation decision first).
    void EnterStep(TurnStep step)
    {
        duel->GetTurnStructure().EnterStep(step);
        CTriggerStore& store = duel->GetTriggerStore();
        for (int32_t i = 0; i < 10; ++i) {
            store.PutPendingTriggersOnStack(*duel);
            for (CPlayer* player : duel->GetPlayers()) player->ProcessDecisions();
        }
        for (int32_t i = 0; i < 10 && !duel->GetStack().IsEmpty(); ++i) duel->GetStack().ResolveTop();
        PerformQueuedZoneMoves(*duel);
    }
};

TEST_F(StateCardTest, TheSproutGrowsEachUpkeepAndTheCountersRollBack)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash sprout card=BRAMBLEHEART_SPROUT"));
    CObject* sprout = board.Get("sprout");
    const int32_t plus = static_cast<int32_t>(duel->GetCounterTypes().PlusOnePlusOne());
    const int32_t start = duel->GetUndoBuffer().GetRecordCount();
    const int32_t power = sprout->GetCharacteristics().GetPower();
    const int32_t toughness = sprout->GetCharacteristics().GetToughness();
    ASSERT_GT(toughness, 0);
    EnterStep(STEP_UPKEEP);
    EXPECT_EQ(sprout->GetCounterCount(plus), 1);
    EnterStep(STEP_DRAW); // only the upkeep feeds it
    EXPECT_EQ(sprout->GetCounterCount(plus), 1);
    EnterStep(STEP_UPKEEP);
    EXPECT_EQ(sprout->GetCounterCount(plus), 2);
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    EXPECT_EQ(sprout->GetCharacteristics().GetPower(), power + 2) << "the counters make it bigger";
    EXPECT_EQ(sprout->GetCharacteristics().GetToughness(), toughness + 2);
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    EXPECT_EQ(sprout->GetCharacteristics().GetPower(), power + 2) << "and only once, however often asked";
    duel->GetUndoBuffer().RollBackTo(start);
    EXPECT_EQ(sprout->GetCounterCount(plus), 0);
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    EXPECT_EQ(sprout->GetCharacteristics().GetPower(), power);

    // -1/-1 counters as many as its toughness: it has none left and dies.
    sprout->AddCounters(static_cast<int32_t>(duel->GetCounterTypes().MinusOneMinusOne()), toughness);
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    EXPECT_EQ(sprout->GetCharacteristics().GetToughness(), 0);
    duel->GetStateBasedActions().CheckStateBasedActions();
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(sprout->GetZone(), ZONE_GRAVEYARD);
}

TEST_F(StateCardTest, TheWispIsSacrificedAtItsControllersEndStep)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash wisp card=EMBER_WISP"));
    CObject* wisp = board.Get("wisp");
    EnterStep(STEP_MAIN_1);
    EXPECT_EQ(wisp->GetZone(), ZONE_BATTLEFIELD);
    EnterStep(STEP_END_OF_TURN);
    EXPECT_EQ(wisp->GetZone(), ZONE_GRAVEYARD);
}

} // namespace
