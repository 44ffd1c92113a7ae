// The trigger store as the duel's event sink, with scripted stand-in abilities: what reaches which
// trigger, the parameters a fired trigger sees, consider events that stop or rewrite an operation,
// the order pending triggers go on the stack, and the lifetimes of registrations and delayed
// triggers.
#include "rules/duel/DuelFixture.h"

#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace VOR;

// A triggered ability whose condition is a test-supplied function; it logs what the store does.
class FakeTrigger : public ITriggerAbility {
public:
    FakeTrigger(std::string name, std::vector<std::string>& log, TriggerSlot slot, int32_t zone = ZONE_ANY)
        : name(std::move(name)), log(log), slots{slot}, zone(zone)
    {
    }
    int32_t GetActiveZone() const override { return zone; }
    int32_t GetTriggerCount() const override { return static_cast<int32_t>(slots.size()); }
    TriggerSlot GetTrigger(int32_t slot) const override { return slots[static_cast<size_t>(slot)]; }
    int32_t GetOrderingValue() const override { return ordering; }
    int32_t GetLayerValue() const override { return layer; }
    int32_t GetSequenceValue() const override { return sequence; }
    bool IsImmediate() const override { return immediate; }
    bool FiresOnce() const override { return once; }
    bool UntilEndOfTurn() const override { return untilEndOfTurn; }
    TriggerOutcome Evaluate(CDuel& duel, CObject&, CPlayer*, int32_t, CTriggerParameters& parameters,
                            bool consider) override
    {
        log.push_back("ask " + name);
        last = parameters;
        return condition ? condition(duel, parameters, consider) : TriggerOutcome{true, false};
    }
    void RunNow(CDuel&, CObject&, CPlayer*, const TriggerParametersRef&) override { log.push_back("run " + name); }
    void Activate(CDuel&, CObject&, CPlayer* controller, const TriggerParametersRef&) override
    {
        log.push_back("stack " + name);
        activatedFor = controller;
    }
    bool RemovalConditionHolds(CDuel&, CObject&, CPlayer*, const CTriggerParameters*) override { return removal; }

    std::string name;
    std::vector<std::string>& log;
    std::vector<TriggerSlot> slots;
    int32_t zone;
    int32_t ordering = 0, layer = 0, sequence = 0;
    bool immediate = false, once = false, untilEndOfTurn = false, removal = false;
    std::function<TriggerOutcome(CDuel&, CTriggerParameters&, bool)> condition;
    CTriggerParameters last;
    CPlayer* activatedFor = nullptr;
};

TriggerSlot slotFor(int32_t event, bool pre = false, int32_t qualifier = TRIGGER_QUALIFIER_NONE)
{
    TriggerSlot slot;
    slot.event = event;
    slot.preTrigger = pre;
    slot.qualifier = qualifier;
    return slot;
}

class TriggerStoreTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        duel->SetRunning(true);
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
        duel->GetTurnStructure().Reset(ash->GetTeam());
        store = &duel->GetTriggerStore();
        ASSERT_EQ(&duel->Events(), static_cast<IDuelEvents*>(store));
    }
    void TearDown() override
    {
        duel.reset();
        DuelFixture::TearDown();
    }
    CObject* card(CPlayer* player, size_t index) { return player->GetLibrary().at(index); }
    void add(CObject* object, FakeTrigger& trigger)
    {
        ITriggerAbility* abilities[] = {&trigger};
        store->RegisterObjectTriggers(*object, abilities, object->GetZone());
    }

    std::unique_ptr<CDuel> duel;
    CTriggerStore* store = nullptr;
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
    std::vector<std::string> log;
};

TEST_F(TriggerStoreTest, ArrivalFiresWithTheEventParameters)
{
    CObject* mine = card(ash, 0);
    CObject* other = card(ash, 1);
    TriggerSlot arrives = slotFor(EVENT_ZONECHANGE_END, false, TRIGGER_QUALIFIER_SELF);
    arrives.toZone = ZONE_HAND;
    FakeTrigger trigger("arrive", log, arrives);
    add(mine, trigger);

    other->MoveToZone(ZONE_HAND, nullptr, 0, 0, false); // another object: the qualifier refuses
    EXPECT_FALSE(store->HasPendingTriggers(*duel));
    mine->MoveToZone(ZONE_HAND, nullptr, 0, 0, false);
    ASSERT_EQ(store->GetPendingTriggers().size(), 1u);
    EXPECT_TRUE(store->HasPendingTriggerFor(*mine));
    const CTriggerParameters& p = *store->GetPendingTriggers()[0].parameters;
    EXPECT_EQ(p.GetObject(TRIGGER_KEY_SELF), mine);
    EXPECT_EQ(p.GetObject(TRIGGER_KEY_OBJECT), mine);
    EXPECT_EQ(p.GetInt(TRIGGER_KEY_FROM_ZONE), ZONE_LIBRARY);
    EXPECT_EQ(p.GetInt(TRIGGER_KEY_TO_ZONE), ZONE_HAND);
    EXPECT_FALSE(p.Has(TRIGGER_KEY_SECOND_OBJECT));

    EXPECT_TRUE(store->PutPendingTriggersOnStack(*duel));
    EXPECT_EQ(log.back(), "stack arrive");
    EXPECT_EQ(trigger.activatedFor, ash);
    EXPECT_FALSE(store->HasPendingTriggers(*duel));
}

TEST_F(TriggerStoreTest, FlagsDecideWhichKeysAreWritten)
{
    CObject* mine = card(ash, 0);
    CObject* second = card(brine, 0);
    FakeTrigger trigger("any", log, slotFor(EVENT_SACRIFICE));
    add(mine, trigger);
    int32_t amount = 4;
    CDamage damage(3, 0, second, mine, nullptr, DAMAGE_COMBAT);
    DuelEvent event;
    event.kind = EVENT_SACRIFICE;
    event.flags = DUEL_EVENT_SECOND_OBJECT | DUEL_EVENT_SECOND_PLAYER | DUEL_EVENT_AMOUNT | DUEL_EVENT_DAMAGE |
                  DUEL_EVENT_VALUE | DUEL_EVENT_STACK_ENTRY;
    event.object = mine; // present but not flagged: not written
    event.secondObject = second;
    event.secondPlayer = brine;
    event.amount = &amount;
    event.damage = &damage;
    event.value = 17;
    event.stackEntry = 9;
    store->Fire(*duel, event);
    const CTriggerParameters& p = trigger.last;
    EXPECT_FALSE(p.Has(TRIGGER_KEY_OBJECT));
    EXPECT_FALSE(p.Has(TRIGGER_KEY_PLAYER));
    EXPECT_EQ(p.GetObject(TRIGGER_KEY_SECOND_OBJECT), second);
    EXPECT_EQ(p.GetPlayer(TRIGGER_KEY_SECOND_PLAYER), brine);
    EXPECT_EQ(p.GetInt(TRIGGER_KEY_AMOUNT), 4);
    EXPECT_EQ(p.GetInt(TRIGGER_KEY_VALUE), 17);
    EXPECT_EQ(p.GetInt(TRIGGER_KEY_STACK_ENTRY), 9);
    ASSERT_NE(p.GetDamage(TRIGGER_KEY_DAMAGE), nullptr);
    EXPECT_EQ(p.GetDamage(TRIGGER_KEY_DAMAGE)->GetPreventableAmount(), 3);
    EXPECT_FALSE(p.Has(TRIGGER_KEY_FROM_ZONE));
}

// Three pre-triggers on one consider event, in registration order; each lowers the amount by
// `reduce` and may override.
TEST_F(TriggerStoreTest, ConsiderEventsStopAtAnOverrideAndPassOnTheAmount)
{
    struct Case {
        const char* what;
        int32_t reduce[3];
        int32_t overrides; // index of the trigger that overrides, -1 none
        bool byFlag;       // through the store's OverrideEvent instead of the outcome
        bool expectResult;
        int32_t expectAsked;
        int32_t expectAmount;
    } cases[] = {
        {"nobody overrides, reductions add up", {1, 2, 0}, -1, false, false, 3, 7},
        {"the second overrides: the third is not asked", {1, 0, 5}, 1, false, true, 2, 9},
        {"an override through OverrideEvent", {0, 0, 0}, 0, true, true, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        CTriggerStore fresh;
        std::vector<std::unique_ptr<FakeTrigger>> triggers;
        for (int32_t i = 0; i < 3; ++i) {
            auto t = std::make_unique<FakeTrigger>("t" + std::to_string(i), log,
                                                   slotFor(EVENT_PLAYER_LOST_LIFE, true));
            const int32_t reduce = c.reduce[i];
            const bool overrides = c.overrides == i;
            const bool byFlag = c.byFlag;
            t->condition = [&fresh, reduce, overrides, byFlag](CDuel&, CTriggerParameters& p, bool consider) {
                EXPECT_TRUE(consider);
                p.SetInt(TRIGGER_KEY_AMOUNT, p.GetInt(TRIGGER_KEY_AMOUNT).value_or(0) - reduce);
                if (overrides && byFlag) fresh.OverrideEvent();
                return TriggerOutcome{false, overrides && !byFlag};
            };
            ITriggerAbility* abilities[] = {t.get()};
            fresh.RegisterObjectTriggers(*card(ash, static_cast<size_t>(i)), abilities, ZONE_LIBRARY);
            triggers.push_back(std::move(t));
        }
        int32_t amount = 10;
        const bool result = fresh.Consider(*duel, DuelEvent::Of(EVENT_PLAYER_LOST_LIFE, nullptr, ash, &amount));
        EXPECT_EQ(result, c.expectResult);
        EXPECT_EQ(static_cast<int32_t>(log.size()), c.expectAsked);
        EXPECT_EQ(amount, c.expectAmount);
        // The real event reaches none of the pre-triggers.
        log.clear();
        fresh.Fire(*duel, DuelEvent::Of(EVENT_PLAYER_LOST_LIFE, nullptr, ash, &amount));
        EXPECT_TRUE(log.empty());
    }
}

TEST_F(TriggerStoreTest, QualifiersAndZonesChooseTheCandidates)
{
    CObject* mine = card(ash, 0);
    CObject* ours = card(ash, 1);
    CObject* theirs = card(brine, 0);
    struct Case {
        const char* what;
        int32_t qualifier;
        int32_t activeZone;
        CObject* eventObject;
        CPlayer* eventPlayer;
        bool expectAsked;
    } cases[] = {
        {"self: own object", TRIGGER_QUALIFIER_SELF, ZONE_ANY, mine, nullptr, true},
        {"self: another object", TRIGGER_QUALIFIER_SELF, ZONE_ANY, ours, nullptr, false},
        {"other: another object", TRIGGER_QUALIFIER_OTHER, ZONE_ANY, ours, nullptr, true},
        {"other: own object", TRIGGER_QUALIFIER_OTHER, ZONE_ANY, mine, nullptr, false},
        {"player controls: the controller", TRIGGER_QUALIFIER_PLAYER_CONTROLS, ZONE_ANY, nullptr, ash, true},
        {"player controls: the opponent", TRIGGER_QUALIFIER_PLAYER_CONTROLS, ZONE_ANY, nullptr, brine, false},
        {"same controller: ours", TRIGGER_QUALIFIER_SAME_CONTROLLER, ZONE_ANY, ours, nullptr, true},
        {"same controller: theirs", TRIGGER_QUALIFIER_SAME_CONTROLLER, ZONE_ANY, theirs, nullptr, false},
        {"same controller: no object", TRIGGER_QUALIFIER_SAME_CONTROLLER, ZONE_ANY, nullptr, ash, false},
        {"active in the library, lies there", TRIGGER_QUALIFIER_NONE, ZONE_LIBRARY, nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        CTriggerStore fresh;
        FakeTrigger trigger("q", log, slotFor(EVENT_DISCARD, false, c.qualifier), c.activeZone);
        ITriggerAbility* abilities[] = {&trigger};
        fresh.RegisterObjectTriggers(*mine, abilities, ZONE_LIBRARY);
        fresh.Fire(*duel, DuelEvent::Of(EVENT_DISCARD, c.eventObject, c.eventPlayer));
        EXPECT_EQ(!log.empty(), c.expectAsked);
    }

    // An ability active on the battlefield does not register for an object elsewhere, and one
    // registered there is purged once its object has left.
    FakeTrigger field("field", log, slotFor(EVENT_DISCARD), ZONE_BATTLEFIELD);
    ITriggerAbility* abilities[] = {&field};
    EXPECT_FALSE(store->RegisterObjectTriggers(*mine, abilities, ZONE_LIBRARY));
    EXPECT_TRUE(store->RegisterObjectTriggers(*mine, abilities, ZONE_BATTLEFIELD));
    EXPECT_FALSE(store->RegisterObjectTriggers(*mine, abilities, ZONE_BATTLEFIELD)); // once per slot
    EXPECT_EQ(store->GetRegistrations(EVENT_DISCARD).size(), 1u);
    log.clear();
    store->Fire(*duel, DuelEvent::Of(EVENT_DISCARD, mine, nullptr)); // the object is not there
    EXPECT_TRUE(log.empty());
    store->PurgeOutOfZoneTriggers(*duel);
    EXPECT_TRUE(store->GetRegistrations(EVENT_DISCARD).empty());
}

TEST_F(TriggerStoreTest, RegistrationsPutImmediatePreTriggersFirst)
{
    CObject* mine = card(ash, 0);
    FakeTrigger late("late", log, slotFor(EVENT_CYCLED), ZONE_ANY);
    late.ordering = 5;
    FakeTrigger early("early", log, slotFor(EVENT_CYCLED), ZONE_ANY);
    early.ordering = 1;
    FakeTrigger lowLayer("lowLayer", log, slotFor(EVENT_CYCLED, true), ZONE_ANY);
    lowLayer.immediate = true;
    lowLayer.layer = 1;
    FakeTrigger highLayer("highLayer", log, slotFor(EVENT_CYCLED, true), ZONE_ANY);
    highLayer.immediate = true;
    highLayer.layer = 3;
    ITriggerAbility* abilities[] = {&late, &early, &lowLayer, &highLayer};
    store->RegisterObjectTriggers(*mine, abilities, ZONE_LIBRARY);
    std::vector<std::string> order;
    for (const TriggerRegistration& r : store->GetRegistrations(EVENT_CYCLED))
        order.push_back(static_cast<FakeTrigger*>(r.ability)->name);
    EXPECT_EQ(order, (std::vector<std::string>{"highLayer", "lowLayer", "early", "late"}));

    // An immediate trigger runs at once instead of waiting.
    store->Consider(*duel, DuelEvent::Of(EVENT_CYCLED, mine));
    EXPECT_EQ(log, (std::vector<std::string>{"ask highLayer", "run highLayer", "ask lowLayer", "run lowLayer"}));
    EXPECT_FALSE(store->HasPendingTriggers(*duel));
}

TEST_F(TriggerStoreTest, PendingTriggersGoOnTheStackInTurnOrder)
{
    // Registered next player's first, so the order is not the registration order.
    FakeTrigger theirs("theirs", log, slotFor(EVENT_DREW_CARD));
    FakeTrigger ashLate("ash ordering 2", log, slotFor(EVENT_DREW_CARD));
    ashLate.ordering = 2;
    FakeTrigger ashEarly("ash ordering 1", log, slotFor(EVENT_DREW_CARD));
    ashEarly.ordering = 1;
    add(card(brine, 0), theirs);
    add(card(ash, 0), ashLate);
    add(card(ash, 1), ashEarly);
    store->Fire(*duel, DuelEvent::Of(EVENT_DREW_CARD, nullptr, ash));
    ASSERT_EQ(store->GetPendingTriggers().size(), 3u);
    log.clear();
    EXPECT_TRUE(store->PutPendingTriggersOnStack(*duel));
    // The active player's go on first and so resolve after the next player's.
    EXPECT_EQ(log, (std::vector<std::string>{"stack ash ordering 1", "stack ash ordering 2", "stack theirs"}));
    EXPECT_EQ(theirs.activatedFor, brine);

    // Suppressed: the entries leave without going on the stack; a player who lost drops theirs.
    store->Fire(*duel, DuelEvent::Of(EVENT_DREW_CARD, nullptr, ash));
    store->RemovePlayerTriggers(*duel, *brine);
    EXPECT_EQ(store->GetPendingTriggers().size(), 2u);
    log.clear();
    EXPECT_TRUE(store->PutPendingTriggersOnStack(*duel, true));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(store->HasPendingTriggers(*duel));
}

TEST_F(TriggerStoreTest, NewerObjectsAndLowerSequenceBreakTies)
{
    CObject* older = card(ash, 0);
    CObject* newer = card(ash, 1);
    older->MoveToZone(ZONE_HAND, nullptr, 0, 0, false);
    newer->MoveToZone(ZONE_HAND, nullptr, 0, 0, false);
    ASSERT_GT(newer->GetZoneChangeStamp(), older->GetZoneChangeStamp());
    FakeTrigger onOlder("older", log, slotFor(EVENT_CLASH));
    FakeTrigger onNewer("newer", log, slotFor(EVENT_CLASH));
    FakeTrigger second("newer sequence 2", log, slotFor(EVENT_CLASH));
    second.sequence = 2;
    onNewer.sequence = 1;
    add(older, onOlder);
    add(newer, second);
    add(newer, onNewer);
    store->Fire(*duel, DuelEvent::Of(EVENT_CLASH));
    log.clear();
    store->PutPendingTriggersOnStack(*duel);
    EXPECT_EQ(log, (std::vector<std::string>{"stack newer", "stack newer sequence 2", "stack older"}));
}

TEST_F(TriggerStoreTest, DelayedTriggersEndWhenTheirTimeComes)
{
    CObject* mine = card(ash, 0);
    FakeTrigger untilEndOfTurn("eot", log, slotFor(EVENT_DREW_CARD, false, TRIGGER_QUALIFIER_PLAYER_CONTROLS));
    untilEndOfTurn.untilEndOfTurn = true;
    FakeTrigger once("once", log, slotFor(EVENT_DREW_CARD));
    once.once = true;
    FakeTrigger removable("removable", log, slotFor(EVENT_DREW_CARD));
    auto chest = std::make_shared<CTriggerParameters>();
    chest->SetInt(7, 70);
    store->AddDelayedTrigger(chest, untilEndOfTurn, *mine, brine);
    store->AddDelayedTrigger(nullptr, once, *mine, ash);
    store->AddDelayedTrigger(nullptr, removable, *mine, ash);
    EXPECT_EQ(store->GetDelayedEventCount(EVENT_DREW_CARD), 3);

    // Qualifier 3 of a delayed trigger compares the event's player with the trigger's player;
    // the creating script's values come along in the fired trigger's parameters.
    store->Fire(*duel, DuelEvent::Of(EVENT_DREW_CARD, nullptr, brine));
    EXPECT_EQ(untilEndOfTurn.last.GetInt(7), 70);
    EXPECT_EQ(untilEndOfTurn.last.GetObject(TRIGGER_KEY_SELF), mine);
    EXPECT_EQ(store->GetDelayedTriggerCount(), 2u) << "the once trigger ends when it fires";
    EXPECT_EQ(store->GetPendingTriggers().size(), 3u);
    log.clear();
    store->Fire(*duel, DuelEvent::Of(EVENT_DREW_CARD, nullptr, ash));
    EXPECT_EQ(log, (std::vector<std::string>{"ask removable"}));

    // Outside cleanup only a removal condition ends a delayed trigger; in cleanup an
    // until-end-of-turn one ends whatever its condition says.
    EXPECT_FALSE(store->CheckPendingTriggers(*duel));
    removable.removal = true;
    EXPECT_TRUE(store->CheckPendingTriggers(*duel));
    EXPECT_EQ(store->GetDelayedTriggerCount(), 1u);
    duel->GetTurnStructure().EnterStep(STEP_CLEANUP);
    store->CheckPendingTriggers(*duel);
    EXPECT_EQ(store->GetDelayedTriggerCount(), 0u);
    EXPECT_EQ(store->GetDelayedEventCount(EVENT_DREW_CARD), 0);

    // Removing by chest: a given chest must match unless the entry has none.
    auto other = std::make_shared<CTriggerParameters>();
    store->AddDelayedTrigger(chest, untilEndOfTurn, *mine, brine);
    EXPECT_FALSE(store->RemoveDelayedTrigger(*mine, untilEndOfTurn, brine, other.get(), false));
    EXPECT_FALSE(store->RemoveDelayedTrigger(*mine, untilEndOfTurn, ash, chest.get(), false));
    EXPECT_TRUE(store->RemoveDelayedTrigger(*mine, untilEndOfTurn, brine, nullptr, true));
}

TEST_F(TriggerStoreTest, EventsAreIgnoredWhenTheDuelDoesNotRunAndDoNotRecurse)
{
    CObject* mine = card(ash, 0);
    FakeTrigger trigger("t", log, slotFor(EVENT_WON_CLASH));
    int32_t depth = 0;
    trigger.condition = [&](CDuel& d, CTriggerParameters&, bool) {
        // Its own condition causes the event again: the trigger is not asked a second time.
        if (++depth < 3) d.Events().Fire(d, DuelEvent::Of(EVENT_WON_CLASH));
        return TriggerOutcome{true, false};
    };
    add(mine, trigger);
    store->Fire(*duel, DuelEvent::Of(EVENT_WON_CLASH));
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(store->GetPendingTriggers().size(), 1u);

    duel->SetRunning(false);
    log.clear();
    store->Fire(*duel, DuelEvent::Of(EVENT_WON_CLASH));
    store->SetEnabled(false);
    duel->SetRunning(true);
    store->Fire(*duel, DuelEvent::Of(EVENT_WON_CLASH));
    EXPECT_TRUE(log.empty());
}

} // namespace
