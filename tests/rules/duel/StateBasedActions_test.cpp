// The state-based actions over a duel of the shipped decks: dying creatures, losing players,
// the bounded passes, staged zone changes, the damage rounds and the uniqueness rules.
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TurnStructure.h"

#include "rules/duel/DuelFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace VOR;

// An event sink whose reactions a test scripts.
class ScriptedEvents : public IDuelEvents {
public:
    // Records the kind before asking the script, so even a refused event leaves a trace. A true
    // answer refuses the event, as the vetoed state check test relies on; with no script set, the
    // answer is false and the event goes ahead.
    bool Consider(CDuel&, const DuelEvent& event) override
    {
        considered.push_back(event.kind);
        return onConsider ? onConsider(event) : false;
    }
    void Fire(CDuel&, const DuelEvent& event) override
    {
        // The event is stored before the hook runs. Hooks may move objects or queue damage, and
        // whatever fires from inside them is then appended after the event that caused it.
        fired.push_back(event);
        if (onFire) onFire(event);
    }
    bool PutPendingTriggersOnStack(CDuel&) override
    {
        // The counter goes up whatever the answer, so a test can read it as the number of times
        // triggers were asked for. Answering true claims that a trigger was put on the stack,
        // though none was.
        ++triggerCalls;
        return alwaysTriggers;
    }
    // Counts only events that reached Fire, not those merely considered. The sum covers everything
    // since the duel was built, unless the test clears the list first.
    int32_t Count(int32_t kind) const
    {
        int32_t n = 0;
        for (const DuelEvent& e : fired) n += e.kind == kind ? 1 : 0;
        return n;
    }

    std::vector<int32_t> considered;
    std::vector<DuelEvent> fired;
    // Both hooks are optional: an empty function is skipped, and assigning nullptr switches a hook
    // off in the middle of a test.
    std::function<bool(const DuelEvent&)> onConsider;
    std::function<void(const DuelEvent&)> onFire;
    bool alwaysTriggers = false;
    int32_t triggerCalls = 0;
};

// Builds a duel whose events go to the scripted sink. The raw pointers below are filled by Start
// and point at things reached through the duel, so a test must call Start before using them or any
// helper that does.
class StateBasedActionsTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        // Set after the base setup, so nothing done there can replace the pointer, and before a
        // test body can call Start and build its duel.
        services.events = &events;
    }
    void TearDown() override
    {
        // The duel goes first, while the event sink and whatever the base fixture set up still
        // exist.
        duel.reset();
        DuelFixture::TearDown();
    }
    // Returns void because the ASSERT macros leave the function with a plain return.
    void Start(const CDuelConfig& config)
    {
        duel = Build(config);
        ASSERT_NE(duel, nullptr);
        ASSERT_TRUE(duel->WaitUntilReady());
        sba = &duel->GetStateBasedActions();
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
    }
    CObject* Creature(CPlayer* player, int32_t skip = 0)
    {
        // The skip test comes last in the condition, so only creatures with toughness of at least
        // 1 use up the count. With skip 1 the first match compares 1 and lowers it to 0, and the
        // second match is returned. The toughness limit keeps a chosen creature from dying as soon
        // as states are checked.
        for (CObject* object : player->GetLibrary())
            if (object->HasCardType(CARD_TYPE_CREATURE) && object->GetCharacteristics().GetToughness() >= 1 &&
                skip-- == 0)
                return object;
        return nullptr;
    }
    // A creature of the player put onto the battlefield through the staged zone changes.
    CObject* OnBattlefield(CPlayer* player, int32_t skip = 0)
    {
        CObject* creature = Creature(player, skip);
        // This helper returns a value, so ASSERT cannot be used here. It reports the failure and
        // hands back null, which the tests check with their own ASSERT.
        EXPECT_NE(creature, nullptr);
        if (!creature) return nullptr;
        creature->PutOntoBattlefield(player);
        // Putting a creature onto the battlefield only queues the move; this call carries it out.
        // False means that no player decision is holding the change up.
        EXPECT_FALSE(sba->ProcessZoneChanges());
        EXPECT_EQ(creature->GetZone(), ZONE_BATTLEFIELD);
        return creature;
    }

    // Declared before the duel so that it is destroyed after it.
    ScriptedEvents events;
    std::unique_ptr<CDuel> duel;
    CStateBasedActions* sba = nullptr;
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
};

// ---- dying creatures ---------------------------------------------------------------------------

TEST_F(StateBasedActionsTest, ToughnessZeroDiesEvenWithARegenerationShield)
{
    Start(duel_test::TwoPlayerConfig());
    CObject* creature = OnBattlefield(ash);
    ASSERT_NE(creature, nullptr);
    creature->GetCharacteristics().SetToughness(0);
    creature->SetRegenerationShields(1);
    // Called directly instead of through Process, so the test can look at the moment between the
    // check that condemns the creature and the zone change that removes it.
    EXPECT_TRUE(sba->CheckStateBasedActions());
    EXPECT_EQ(creature->GetZone(), ZONE_BATTLEFIELD) << "leaving the battlefield waits in the queue";
    EXPECT_TRUE(sba->HasPendingWork());
    EXPECT_FALSE(sba->ProcessZoneChanges());
    EXPECT_EQ(creature->GetZone(), ZONE_GRAVEYARD);
    EXPECT_EQ(events.Count(EVENT_DESTROYED), 0) << "toughness 0 is not destruction";
}

TEST_F(StateBasedActionsTest, LethalDamageDestroysOrUsesTheRegenerationShield)
{
    Start(duel_test::TwoPlayerConfig());
    CObject* plain = OnBattlefield(ash, 0);
    CObject* shielded = OnBattlefield(ash, 1);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(shielded, nullptr);
    // Damage equal to toughness is the smallest lethal amount. The shielded creature gets 3 more
    // than that, so the shield has to cope with excess damage too.
    plain->SetDamage(plain->GetCharacteristics().GetToughness());
    shielded->SetDamage(shielded->GetCharacteristics().GetToughness() + 3);
    shielded->SetRegenerationShields(1);
    sba->Process();
    EXPECT_EQ(plain->GetZone(), ZONE_GRAVEYARD);
    // The one event belongs to the plain creature; a destruction replaced by regeneration does not
    // fire it.
    EXPECT_EQ(events.Count(EVENT_DESTROYED), 1);
    EXPECT_EQ(shielded->GetZone(), ZONE_BATTLEFIELD);
    // Clearing the damage matters beyond this check: the shield is used up, so damage left in
    // place would destroy the creature on the next pass.
    EXPECT_EQ(shielded->GetDamage(), 0);
    EXPECT_EQ(shielded->GetRegenerationShields(), 0);
    EXPECT_TRUE(shielded->IsTapped());
}

TEST_F(StateBasedActionsTest, DamageBelowToughnessLeavesTheCreature)
{
    Start(duel_test::TwoPlayerConfig());
    CObject* creature = OnBattlefield(ash);
    ASSERT_NE(creature, nullptr);
    // One point short of lethal. For a creature of toughness 1 this is no damage at all, which
    // still holds for the test.
    creature->SetDamage(creature->GetCharacteristics().GetToughness() - 1);
    sba->Process();
    EXPECT_EQ(creature->GetZone(), ZONE_BATTLEFIELD);
    // The first pass found nothing to change, so no second one was needed.
    EXPECT_EQ(sba->GetLastInnerPassCount(), 1);
}

// ---- losing players ----------------------------------------------------------------------------

TEST_F(StateBasedActionsTest, DamageToAPlayerReducesLifeAndZeroLifeLoses)
{
    Start(duel_test::TwoPlayerConfig());
    CObject* source = OnBattlefield(ash);
    ASSERT_NE(source, nullptr);
    // The receiver is either an object or a player, and the unused one of the two arguments is
    // null. Here 20 life less 3 leaves 17.
    sba->QueueDamage(3, source, nullptr, brine, DAMAGE_COMBAT);
    sba->Process();
    EXPECT_EQ(brine->GetLifeTotal(), 17);
    EXPECT_FALSE(brine->IsOutOfTheGame());
    EXPECT_EQ(events.Count(EVENT_PLAYER_TAKES_DAMAGE), 1);
    EXPECT_EQ(events.Count(EVENT_SOURCE_DEALS_DAMAGE_TO_PLAYER), 1);

    // Exactly the 17 life that is left, this time without the combat flag, so the loss is tested
    // at zero and not below it.
    sba->QueueDamage(17, source, nullptr, brine, 0);
    sba->Process();
    EXPECT_LE(brine->GetLifeTotal(), 0);
    EXPECT_TRUE(brine->IsOutOfTheGame());
    EXPECT_TRUE(duel->IsGameOver());
}

TEST_F(StateBasedActionsTest, TenPoisonCountersLose)
{
    Start(duel_test::TwoPlayerConfig());
    // Nine and ten sit on either side of the limit. Life is never touched, so the loss can only
    // come from the counters.
    brine->SetPoisonCounters(9);
    sba->Process();
    EXPECT_FALSE(brine->IsOutOfTheGame());
    brine->SetPoisonCounters(10);
    sba->Process();
    EXPECT_TRUE(brine->IsOutOfTheGame());
}

TEST_F(StateBasedActionsTest, InfectDamageGivesPoisonInsteadOfLifeLoss)
{
    Start(duel_test::TwoPlayerConfig());
    CObject* source = OnBattlefield(ash);
    ASSERT_NE(source, nullptr);
    source->GetCharacteristics().SetCharacteristic(CPlayer::INFECT_CHARACTERISTIC, true);
    sba->QueueDamage(4, source, nullptr, brine, 0);
    // Resolves the damage without the state checks that Process would add, so the totals are read
    // straight after dealing.
    EXPECT_FALSE(sba->ResolveDamageEvents(false));
    EXPECT_EQ(brine->GetLifeTotal(), 20);
    EXPECT_EQ(brine->GetPoisonCounters(), 4);
}

TEST_F(StateBasedActionsTest, TwoHeadedTeamsShareLifeAndLoseAtFifteenPoison)
{
    Start(duel_test::TwoHeadedConfig());
    ASSERT_EQ(duel->GetGameType(), GAME_TYPE_TWO_HEADED);
    CTeam* team = brine->GetTeam();
    ASSERT_NE(team, nullptr);
    ASSERT_TRUE(team->SharesLife());
    // Fourteen is above the limit for a single player and one below the team's, so it shows that
    // the lower limit is not applied here. The counters are set on the team, not on a player.
    team->SetPoisonCounters(14);
    sba->Process();
    for (CPlayer* player : team->GetPlayers()) EXPECT_FALSE(player->IsOutOfTheGame()) << "ten are not enough";
    team->SetPoisonCounters(15);
    sba->Process();
    EXPECT_TRUE(team->IsEliminated());
    for (CPlayer* player : team->GetPlayers()) EXPECT_TRUE(player->IsOutOfTheGame());
}

TEST_F(StateBasedActionsTest, SharedLifeAtZeroMakesTheWholeTeamLose)
{
    Start(duel_test::TwoHeadedConfig());
    CTeam* team = ash->GetTeam();
    ASSERT_NE(team, nullptr);
    // No damage is dealt; the shared total alone must put each member of the team out.
    team->SetLifeTotal(0, true);
    sba->Process();
    EXPECT_TRUE(team->IsEliminated());
    for (CPlayer* player : team->GetPlayers()) EXPECT_TRUE(player->IsOutOfTheGame());
    EXPECT_TRUE(duel->IsGameOver());
}

// ---- the bounded passes ------------------------------------------------------------------------

TEST_F(StateBasedActionsTest, StateChecksThatKeepChangingStopAfterElevenInnerPasses)
{
    Start(duel_test::TwoPlayerConfig());
    CObject* creature = OnBattlefield(ash);
    ASSERT_NE(creature, nullptr);
    // Every state check brings the creature back with lethal damage, so every check changes
    // something.
    events.onFire = [&](const DuelEvent& event) {
        if (event.kind != EVENT_STATE_BASED_EFFECTS) return;
        // The return has to be processed inside the hook, because the move is only queued and the
        // damage below needs the creature already on the battlefield.
        if (creature->GetZone() == ZONE_GRAVEYARD) {
            creature->PutOntoBattlefield(ash);
            sba->ProcessZoneChanges();
        }
        // Deliberately not an else: it serves both a creature that has just come back and one that
        // had not yet left when the event fired.
        if (creature->GetZone() == ZONE_BATTLEFIELD) creature->SetDamage(99);
    };
    sba->Process();
    // The passes stop at the limit although the creature would go on dying. The literal 11 below
    // also pins the value of the constant.
    EXPECT_EQ(events.Count(EVENT_STATE_BASED_EFFECTS), CStateBasedActions::MAX_INNER_PASSES);
    EXPECT_EQ(sba->GetLastInnerPassCount(), 11);
    EXPECT_EQ(sba->GetLastOuterPassCount(), 1);
    // Running out of inner passes still leads on to the trigger step, once for the single outer
    // pass.
    EXPECT_EQ(events.triggerCalls, 1);
}

TEST_F(StateBasedActionsTest, TriggersThatKeepComingStopAfterThirtyOneOuterPasses)
{
    Start(duel_test::TwoPlayerConfig());
    // Each outer pass is told that a trigger was added, which is the reason to start another one,
    // so only the limit can end the loop.
    events.alwaysTriggers = true;
    sba->Process();
    EXPECT_EQ(events.triggerCalls, CStateBasedActions::MAX_OUTER_PASSES);
    EXPECT_EQ(sba->GetLastOuterPassCount(), 31);
    // The inner count adds up over the whole call and does not restart with each outer pass: 31
    // outer passes of one inner pass give 31.
    EXPECT_EQ(sba->GetLastInnerPassCount(), 31) << "nothing changed: one inner pass each";
}

TEST_F(StateBasedActionsTest, AVetoedStateCheckChangesNothing)
{
    Start(duel_test::TwoPlayerConfig());
    // Enough poison to lose, so a check that was not stopped would show at once.
    brine->SetPoisonCounters(10);
    events.onConsider = [](const DuelEvent& event) { return event.kind == EVENT_STATE_BASED_EFFECTS; };
    EXPECT_FALSE(sba->CheckStateBasedActions());
    EXPECT_FALSE(brine->IsOutOfTheGame());
    // The switch is turned off before the veto is lifted, so the second check is held back by the
    // switch alone.
    sba->SetStateChecksEnabled(false);
    events.onConsider = nullptr;
    EXPECT_FALSE(sba->CheckStateBasedActions());
    EXPECT_FALSE(brine->IsOutOfTheGame());
}

// ---- zone changes in stages --------------------------------------------------------------------

TEST_F(StateBasedActionsTest, QueuedZoneChangesRunInStages)
{
    Start(duel_test::TwoPlayerConfig());
    // Both are picked before either moves, so the skip count is what makes them two different
    // creatures.
    CObject* first = Creature(ash, 0);
    CObject* second = Creature(ash, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    sba->QueueZoneChange(first, ZONE_BATTLEFIELD, ash, -1, 0);
    sba->QueueZoneChange(second, ZONE_BATTLEFIELD, ash, -1, 0);
    EXPECT_TRUE(sba->HasPendingWork());
    EXPECT_EQ(first->GetZone(), ZONE_LIBRARY);
    // Drops the events fired while the duel was being set up, so the order below holds only this
    // batch.
    events.fired.clear();
    EXPECT_FALSE(sba->ProcessZoneChanges());
    std::vector<std::pair<int32_t, CObject*>> order;
    // The range test relies on the transition kind lying between the begin and end kinds.
    for (const DuelEvent& e : events.fired)
        if (e.kind >= EVENT_ZONECHANGE_BEGIN && e.kind <= EVENT_ZONECHANGE_END) order.emplace_back(e.kind, e.object);
    // Each stage finishes for the whole batch before the next begins, and objects keep their queue
    // order within a stage.
    const std::vector<std::pair<int32_t, CObject*>> expected = {
        {EVENT_ZONECHANGE_BEGIN, first},
        {EVENT_ZONECHANGE_BEGIN, second},
        {EVENT_ZONECHANGE_TRANSITION, first},
        {EVENT_ZONECHANGE_TRANSITION, second},
        {EVENT_ZONECHANGE_END, first},
        {EVENT_ZONECHANGE_END, second},
    };
    EXPECT_EQ(order, expected);
    EXPECT_EQ(first->GetZone(), ZONE_BATTLEFIELD);
    EXPECT_EQ(second->GetZone(), ZONE_BATTLEFIELD);
    EXPECT_FALSE(sba->HasPendingWork());
}

TEST_F(StateBasedActionsTest, ADecisionDuringTheTransitionStopsTheRestUntilTheNextCall)
{
    Start(duel_test::TwoPlayerConfig());
    CObject* first = Creature(ash, 0);
    CObject* second = Creature(ash, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    events.onFire = [&](const DuelEvent& event) {
        // Any decision would do, since it is later removed unanswered. It is queued while the
        // first object's transition event fires, with the second object's still to come.
        if (event.kind == EVENT_ZONECHANGE_TRANSITION && event.object == first)
            ash->QueueDecision(CPlayer::DECISION_LEGEND_RULE, first, -1, nullptr, nullptr, 1, nullptr);
    };
    sba->QueueZoneChange(first, ZONE_BATTLEFIELD, ash, -1, 0);
    sba->QueueZoneChange(second, ZONE_BATTLEFIELD, ash, -1, 0);
    events.fired.clear();
    EXPECT_TRUE(sba->ProcessZoneChanges()) << "a decision is needed";
    EXPECT_EQ(first->GetZone(), ZONE_TRANSITION);
    // The second object is already in the transition zone although its own transition event has
    // not fired: the whole batch enters the zone before those events start.
    EXPECT_EQ(second->GetZone(), ZONE_TRANSITION);
    EXPECT_EQ(events.Count(EVENT_ZONECHANGE_TRANSITION), 1);
    EXPECT_TRUE(sba->ProcessZoneChanges()) << "still busy while the decision waits";
    events.onFire = nullptr;
    // Removes the decision without answering it; an empty queue is all that the next call needs in
    // order to carry on.
    ash->PopFrontDecision();
    EXPECT_FALSE(sba->ProcessZoneChanges());
    EXPECT_EQ(events.Count(EVENT_ZONECHANGE_TRANSITION), 2) << "the first object's transition is not repeated";
    EXPECT_EQ(first->GetZone(), ZONE_BATTLEFIELD);
    EXPECT_EQ(second->GetZone(), ZONE_BATTLEFIELD);
}

TEST_F(StateBasedActionsTest, ClearedQueuedChangesLetTheObjectMoveAgain)
{
    Start(duel_test::TwoPlayerConfig());
    CObject* creature = Creature(ash);
    ASSERT_NE(creature, nullptr);
    sba->QueueZoneChange(creature, ZONE_BATTLEFIELD, ash, -1, 0);
    EXPECT_TRUE(creature->IsZoneMovePending());
    // Dropping the queue must also reset the mark on each object, or the creature would still
    // count as about to move.
    sba->ClearQueuedZoneChanges();
    EXPECT_FALSE(sba->HasPendingWork());
    EXPECT_FALSE(creature->IsZoneMovePending());
    // Unlike a move to the battlefield, this one takes effect without a call to process zone
    // changes.
    creature->PutInHand();
    EXPECT_EQ(creature->GetZone(), ZONE_HAND);
}

// ---- damage rounds -----------------------------------------------------------------------------

TEST_F(StateBasedActionsTest, DamageThatCannotBePreventedIgnoresThePreventionFlags)
{
    Start(duel_test::TwoPlayerConfig());
    CObject* source = OnBattlefield(ash, 0);
    CObject* target = OnBattlefield(brine, 0);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    // These characteristics are looked up by name, and the result is the index that
    // SetCharacteristic takes.
    const int32_t dealsNone = CCardCharacteristics::FindCharacteristic("CHARACTERISTIC_DOESNT_DEAL_DAMAGE");
    const int32_t takesNone = CCardCharacteristics::FindCharacteristic("CHARACTERISTIC_DOESNT_RECEIVE_DAMAGE");
    source->GetCharacteristics().SetCharacteristic(dealsNone, true);
    target->GetCharacteristics().SetCharacteristic(takesNone, true);
    // Of the four entries only the two unpreventable ones get through: the player loses 3 and ends
    // at 17, and the creature is marked with 1.
    sba->QueueDamage(2, source, nullptr, brine, 0);
    sba->QueueDamage(3, source, nullptr, brine, DAMAGE_UNPREVENTABLE);
    sba->QueueDamage(1, source, target, nullptr, DAMAGE_COMBAT);
    sba->QueueDamage(1, source, target, nullptr, DAMAGE_COMBAT | DAMAGE_UNPREVENTABLE);
    EXPECT_FALSE(sba->ResolveDamageEvents(false));
    EXPECT_EQ(brine->GetLifeTotal(), 17);
    EXPECT_EQ(target->GetDamage(), 1);
    EXPECT_TRUE(sba->GetWorkingDamage().empty());
}

TEST_F(StateBasedActionsTest, ConsiderEventsMayPreventThroughTheWorkingList)
{
    Start(duel_test::TwoPlayerConfig());
    CObject* source = OnBattlefield(ash);
    ASSERT_NE(source, nullptr);
    // The hook runs while the damage is still in the working list, so lowering the entry there
    // changes what is dealt. It returns false because the event itself should go ahead, only
    // smaller.
    events.onConsider = [&](const DuelEvent& event) {
        if (event.kind == EVENT_PLAYER_TAKES_DAMAGE)
            sba->PreventDamage(2, CDamage::Selector(nullptr, nullptr, brine));
        return false;
    };
    sba->QueueDamage(5, source, nullptr, brine, 0);
    sba->ResolveDamageEvents(false);
    // 5 less 2 prevented is 3, and 20 less 3 is 17. It also shows that the player event is
    // considered once for this damage; a second time would prevent 4 and leave 19.
    EXPECT_EQ(brine->GetLifeTotal(), 17);
}

TEST_F(StateBasedActionsTest, DamageToGoneReceiversIsDropped)
{
    Start(duel_test::TwoPlayerConfig());
    CObject* source = OnBattlefield(ash);
    // Only picked, never moved, so the damage is aimed at a creature that is not on the
    // battlefield.
    CObject* inLibrary = Creature(brine);
    ASSERT_NE(source, nullptr);
    sba->QueueDamage(2, source, inLibrary, nullptr, 0);
    sba->ResolveDamageEvents(false);
    EXPECT_EQ(inLibrary->GetDamage(), 0);
    EXPECT_EQ(events.Count(EVENT_OBJECT_TAKES_DAMAGE), 0);
}

TEST_F(StateBasedActionsTest, MoreThanTenDamageRoundsLeaveTheRestQueued)
{
    Start(duel_test::TwoPlayerConfig());
    CObject* source = OnBattlefield(ash);
    ASSERT_NE(source, nullptr);
    events.onFire = [&](const DuelEvent& event) {
        // Damage queued while a round is being dealt waits for the next round, so every round
        // creates exactly one more.
        if (event.kind == EVENT_PLAYER_TAKES_DAMAGE) sba->QueueDamage(1, source, nullptr, brine, 0);
    };
    sba->QueueDamage(1, source, nullptr, brine, 0);
    EXPECT_FALSE(sba->ResolveDamageEvents(false));
    // Ten rounds of 1 take 20 down to 10. The entry queued during the tenth round stays in the
    // queue instead of being lost.
    EXPECT_EQ(brine->GetLifeTotal(), 10);
    EXPECT_EQ(sba->GetQueuedDamage().size(), 1u);
    EXPECT_TRUE(sba->HasPendingDamage());
}

TEST_F(StateBasedActionsTest, LifelinkGivesTheControllerTheDamageDealt)
{
    Start(duel_test::TwoPlayerConfig());
    CObject* source = OnBattlefield(ash);
    ASSERT_NE(source, nullptr);
    source->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_LIFELINK, true);
    // One entry is combat damage and the other is not, so both kinds must count: 2 and 3 take
    // brine to 15 and bring ash to 25.
    sba->QueueDamage(2, source, nullptr, brine, 0);
    sba->QueueDamage(3, source, nullptr, brine, DAMAGE_COMBAT);
    sba->ResolveDamageEvents(false);
    EXPECT_EQ(brine->GetLifeTotal(), 15);
    EXPECT_EQ(ash->GetLifeTotal(), 25);
}

TEST_F(StateBasedActionsTest, DealingCanBeLeftOutAndDoneAtOnceLater)
{
    Start(duel_test::TwoPlayerConfig());
    CObject* first = OnBattlefield(ash, 0);
    CObject* second = OnBattlefield(ash, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    sba->QueueDamage(2, first, nullptr, brine, DAMAGE_COMBAT);
    sba->QueueDamage(4, second, nullptr, brine, DAMAGE_COMBAT);
    // True leaves out the dealing: the events fire and the entries stay in the working list for a
    // later call.
    sba->ResolveDamageEvents(true);
    EXPECT_EQ(brine->GetLifeTotal(), 20);
    EXPECT_EQ(sba->GetWorkingDamage().size(), 2u);
    EXPECT_EQ(events.Count(EVENT_SOURCE_DEALS_DAMAGE), 2) << "the events fire without dealing";
    // Naming a source deals only its entries, here 2, and takes them off the list. Null then deals
    // what is left, 4, for 14; had the first entry stayed, the result would be 12.
    sba->ApplyDamageNow(first);
    EXPECT_EQ(brine->GetLifeTotal(), 18);
    sba->ApplyDamageNow(nullptr);
    EXPECT_EQ(brine->GetLifeTotal(), 14);
    EXPECT_TRUE(sba->GetWorkingDamage().empty());
}

// ---- the uniqueness rules ----------------------------------------------------------------------

TEST_F(StateBasedActionsTest, UniquenessDuplicatesShareAControllerAndANameOrAStarwardenSubtype)
{
    Start(duel_test::TwoPlayerConfig());
    // Three copies of one card, and two cards of other names.
    std::vector<CObject*> same;
    for (CObject* card : ash->GetLibrary()) {
        // The list starts afresh for every card and includes the card itself. If no name occurs
        // three times, the group of the last card remains and the ASSERT below stops the test.
        same.clear();
        for (CObject* other : ash->GetLibrary())
            if (other->GetSpec()->GetCardName() == card->GetSpec()->GetCardName()) same.push_back(other);
        if (same.size() >= 3) break;
    }
    ASSERT_GE(same.size(), 3u);
    std::vector<CObject*> others;
    // Only the first two entries matter. The first has another name than the copies, and the
    // second differs from both; later ones may repeat a name among themselves.
    for (CObject* card : ash->GetLibrary())
        if (card->GetSpec()->GetCardName() != same[0]->GetSpec()->GetCardName() &&
            (others.empty() || card->GetSpec()->GetCardName() != others[0]->GetSpec()->GetCardName()))
            others.push_back(card);
    ASSERT_GE(others.size(), 2u);
    CObject* legend = same[0];
    CObject* twin = same[1];
    CObject* plain = same[2];
    // The third copy is left as it is, to show that the same name without the supertype is not
    // enough.
    for (CObject* object : {legend, twin})
        object->GetCharacteristics().GetWritableSupertype()->AddSupertype(SUPERTYPE_LEGENDARY);

    // Subtype numbers are grouped in blocks by card type, so type times block size, plus 1, lands
    // inside the Starwarden block.
    const int32_t starwardenType = CARD_TYPE_STARWARDEN * SUBTYPE_BLOCK_SIZE + 1;
    const int32_t creatureType = CREATURE_SUBTYPE_FIRST + 1;
    CObject* walker = others[0];
    CObject* rival = others[1];
    // For now the two share only a creature subtype. The first expectation has to run before the
    // Starwarden subtype is added below, or it would no longer test that case.
    for (CObject* object : {walker, rival}) {
        object->GetCharacteristics().GetWritableCardType()->AddType(CARD_TYPE_STARWARDEN);
        object->GetCharacteristics().GetWritableSubType()->AddSubtype(creatureType);
    }
    EXPECT_FALSE(CStateBasedActions::AreUniquenessDuplicates(*walker, *rival)) << "a creature type does not count";
    walker->GetCharacteristics().GetWritableSubType()->AddSubtype(starwardenType);
    rival->GetCharacteristics().GetWritableSubType()->AddSubtype(starwardenType);

    struct Case {
        const char* what;
        CObject* a;
        CObject* b;
        bool duplicates;
    } cases[] = {
        {"two legends of one name", legend, twin, true},
        {"an object and itself", legend, legend, false},
        {"a legend and a copy that is not legendary", legend, plain, false},
        {"Starwardens sharing a Starwarden subtype", walker, rival, true},
        {"a Starwarden and a legend", walker, legend, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CStateBasedActions::AreUniquenessDuplicates(*c.a, *c.b), c.duplicates) << c.what;
        // The rule must give the same answer with the two objects swapped.
        EXPECT_EQ(CStateBasedActions::AreUniquenessDuplicates(*c.b, *c.a), c.duplicates) << c.what;
    }
    // Done after the table, whose cases need one controller for all objects. Only one object of
    // each pair changes hands, so everything else that made them duplicates still holds.
    twin->GetCharacteristics().SetController(brine);
    rival->GetCharacteristics().SetController(brine);
    EXPECT_FALSE(CStateBasedActions::AreUniquenessDuplicates(*legend, *twin)) << "another controller's legend";
    EXPECT_FALSE(CStateBasedActions::AreUniquenessDuplicates(*walker, *rival)) << "another controller's Starwarden";
}

// The team that takes the last extra turn queued shows the badge once effects are re-evaluated.
TEST_F(StateBasedActionsTest, TheLastQueuedExtraTurnShowsItsBadge)
{
    Start(duel_test::TwoPlayerConfig());
    // Both teams have an extra turn waiting, so having one queued is not enough for the badge; the
    // order of these two calls decides who shows it.
    duel->GetTurnStructure().AddExtraTurn(ash->GetTeam(), 0);
    duel->GetTurnStructure().AddExtraTurn(brine->GetTeam(), 0);
    sba->ReevaluateContinuousEffects();
    EXPECT_TRUE(brine->HasBadge(CPlayer::BADGE_EXTRA_TURN));
    EXPECT_FALSE(ash->HasBadge(CPlayer::BADGE_EXTRA_TURN));
}

} // namespace
