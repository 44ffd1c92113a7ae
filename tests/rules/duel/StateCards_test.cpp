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

namespace {

using namespace VOR;

// A trigger waiting on the stack when the history is taken comes back in a fresh duel loaded
// from the stream, as its object's own ability, and resolves there.
TEST_F(StateCardTest, ATriggerOnTheStackComesBackFromAStream)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash sprout card=BRAMBLEHEART_SPROUT"));
    duel->GetTurnStructure().EnterStep(STEP_UPKEEP);
    duel->GetTriggerStore().PutPendingTriggersOnStack(*duel);
    for (CPlayer* player : duel->GetPlayers()) player->ProcessDecisions();
    ASSERT_EQ(duel->GetStack().GetSize(), 1u);
    const int32_t abilityId = duel->GetStack().GetTop()->GetAbility()->GetAbilityId();
    uint32_t size = 0;
    int32_t count = 0;
    const uint8_t* bytes = duel->GetUndoBuffer().Serialise(-1, size, count, 1);
    ASSERT_NE(bytes, nullptr);
    const std::vector<uint8_t> stream(bytes, bytes + size);

    std::unique_ptr<CDuel> fresh = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(fresh, nullptr);
    fresh->SetRunning(true);
    fresh->GetTurnStructure().Reset(fresh->GetPlayers()[0]->GetTeam());
    uint32_t readOffset = 0;
    int32_t readCount = 0;
    int32_t saved = 0;
    CUndoBuffer& undo = fresh->GetUndoBuffer();
    ASSERT_TRUE(undo.LoadStream(stream.data(), stream.size(), readOffset, readCount, nullptr, &saved)) << undo.GetStreamError();
    undo.MoveTo(saved);
    undo.Resume(false);
    CObject* sprout = fresh->FindObjectByKey(static_cast<int32_t>(board.Get("sprout")->GetId()));
    ASSERT_NE(sprout, nullptr);
    ASSERT_EQ(fresh->GetStack().GetSize(), 1u);
    const CStackEntry* entry = fresh->GetStack().GetTop();
    ASSERT_NE(entry->GetAbility(), nullptr);
    EXPECT_EQ(entry->GetAbility()->GetAbilityId(), abilityId);
    EXPECT_EQ(entry->GetObject(), sprout);
    const int32_t plus = static_cast<int32_t>(fresh->GetCounterTypes().PlusOnePlusOne());
    fresh->GetStack().ResolveTop();
    EXPECT_EQ(sprout->GetCounterCount(plus), 1);
    fresh.reset();
}

} // namespace
