// Cards of the core set that use object state: a creature that grows with a +1/+1 counter each
// upkeep and a creature that is sacrificed at its controller's end step, played on a headless
// board with the card scripts running in the duel's script state.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/ScriptedDuelFixture.h"
#include "rules/duel/TestCard.h"

#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"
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

// A token whose own ability triggers as it dies: it ceases to exist in the same pass of the
// state-based actions, before its trigger goes on the stack, and the trigger still resolves.
const char* const EMBERLING = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="TEST_EMBERLING_TOKEN"/><TITLE/><ORRERYID value="9210"/><TOKEN/>
  <TYPE metaname="Creature"/><POWER value="1"/><TOUGHNESS value="1"/>
  <TRIGGERED_ABILITY active_zone="ZONE_GRAVEYARD">
    <TRIGGER value="ZONECHANGE_END" simple_qualifier="Self" from_zone="ZONE_BATTLEFIELD" to_zone="ZONE_GRAVEYARD"/>
    <RESOLUTION_TIME_ACTION>EffectController():GainLife(3)</RESOLUTION_TIME_ACTION>
  </TRIGGERED_ABILITY>
</Card_V2>
)";

CardSpecPtr LoadEmberling()
{
    return duel_test::LoadTestCard("TEST_EMBERLING_TOKEN", EMBERLING);
}

TEST_F(StateCardTest, ATokenThatCeasesKeepsItsOwnDiesTrigger)
{
    CardSpecPtr spec = LoadEmberling();
    ASSERT_NE(spec, nullptr);
    duel->GetTurnStructure().EnterStep(STEP_MAIN_1);
    ASSERT_EQ(duel->PutTokens(1, spec, ash, nullptr, CDuel::TokenAttackTarget{}, false), 1);
    PerformQueuedZoneMoves(*duel);
    CObject* token = nullptr;
    for (CObject* object : *duel->GetDuelZone(ZONE_BATTLEFIELD))
        if (object->GetSpec() == spec.get()) token = object;
    ASSERT_NE(token, nullptr);
    const int32_t life = ash->GetLifeTotal();

    token->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    ASSERT_EQ(duel->GetTriggerStore().GetPendingTriggers().size(), 1u);
    duel->GetStateBasedActions().Process();
    EXPECT_EQ(token->GetZone(), ZONE_CEASED) << "the state-based actions end the token";
    for (int32_t i = 0; i < 10; ++i) {
        for (CPlayer* player : duel->GetPlayers()) player->ProcessDecisions();
        if (!duel->GetStack().IsEmpty()) duel->GetStack().ResolveTop();
        duel->GetTriggerStore().PutPendingTriggersOnStack(*duel);
    }
    EXPECT_EQ(ash->GetLifeTotal(), life + 3) << "its own trigger outlived it";
}

// A token of the same card made while the ceased one's trigger waits - for its controller to put
// it on the stack, or on it - is a new object: the waiting trigger keeps its own token and its controller.
TEST_F(StateCardTest, ATokenWithAWaitingTriggerIsNotReused)
{
    CardSpecPtr spec = LoadEmberling();
    ASSERT_NE(spec, nullptr);
    duel->GetTurnStructure().EnterStep(STEP_MAIN_1);
    const auto tokenOf = [&](CPlayer* controller) -> CObject* {
        for (CObject* object : *duel->GetDuelZone(ZONE_BATTLEFIELD))
            if (object->GetSpec() == spec.get() && object->GetController() == controller) return object;
        return nullptr;
    };
    const auto resolveAll = [&] {
        for (int32_t i = 0; i < 10; ++i) {
            for (CPlayer* player : duel->GetPlayers()) player->ProcessDecisions();
            if (!duel->GetStack().IsEmpty()) duel->GetStack().ResolveTop();
            duel->GetTriggerStore().PutPendingTriggersOnStack(*duel);
        }
    };
    struct Case {
        const char* what;
        bool onTheStack; // the trigger went on the stack before the new token is made
    } cases[] = {{"its activation waiting for its controller", false}, {"on the stack", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(duel->PutTokens(1, spec, ash, nullptr, CDuel::TokenAttackTarget{}, false), 1);
        PerformQueuedZoneMoves(*duel);
        CObject* token = tokenOf(ash);
        ASSERT_NE(token, nullptr);
        const int32_t ashLife = ash->GetLifeTotal();
        const int32_t brineLife = brine->GetLifeTotal();
        token->PutInGraveyard();
        PerformQueuedZoneMoves(*duel);
        duel->GetStateBasedActions().Process();
        ASSERT_EQ(token->GetZone(), ZONE_CEASED);
        if (c.onTheStack) {
            for (CPlayer* player : duel->GetPlayers()) player->ProcessDecisions();
            duel->GetTriggerStore().PutPendingTriggersOnStack(*duel);
            for (CPlayer* player : duel->GetPlayers()) player->ProcessDecisions();
            ASSERT_FALSE(duel->GetStack().IsEmpty());
            ASSERT_TRUE(duel->GetTriggerStore().GetPendingTriggers().empty());
        } else {
            ASSERT_TRUE(ash->GetDecisionQueue().HasFor(token));
        }
        ASSERT_EQ(duel->PutTokens(1, spec, brine, nullptr, CDuel::TokenAttackTarget{}, false), 1);
        PerformQueuedZoneMoves(*duel);
        CObject* other = tokenOf(brine);
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other, token) << "the ceased token is still named by its trigger";
        resolveAll();
        EXPECT_EQ(ash->GetLifeTotal(), ashLife + 3);
        EXPECT_EQ(brine->GetLifeTotal(), brineLife);
        // Brine's token goes too, its own trigger resolving for brine, so the next case starts clean.
        other->PutInGraveyard();
        PerformQueuedZoneMoves(*duel);
        duel->GetStateBasedActions().Process();
        resolveAll();
        EXPECT_EQ(brine->GetLifeTotal(), brineLife + 3);
    }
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
