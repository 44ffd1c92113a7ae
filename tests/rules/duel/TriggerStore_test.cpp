// The trigger store as the duel's event sink, with scripted stand-in abilities: what reaches which
// trigger, the parameters a fired trigger sees, consider events that stop or rewrite an operation,
// the order pending triggers go on the stack, and the lifetimes of registrations and delayed
// triggers.
#include "rules/duel/DuelFixture.h"

#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace VOR;

// A triggered ability whose condition is a test-supplied function; it logs what the store does.
class FakeTrigger : public ITriggerAbility {
public:
    // Takes one slot; the log is held by reference, so it must outlive the trigger. By default the
    // ability works in any zone.
    FakeTrigger(std::string name, std::vector<std::string>& log, TriggerSlot slot, int32_t zone = ZONE_ANY)
        : name(std::move(name)), log(log), slots{slot}, zone(zone)
    {
    }
    // -1, the default, stands for an ability without an id of its own.
    int32_t GetAbilityId() const override { return id; }
    int32_t GetActiveZone() const override { return zone; }
    int32_t GetTriggerCount() const override { return static_cast<int32_t>(slots.size()); }
    TriggerSlot GetTrigger(int32_t slot) const override { return slots[static_cast<size_t>(slot)]; }
    int32_t GetOrderingValue() const override { return ordering; }
    int32_t GetLayerValue() const override { return layer; }
    int32_t GetSequenceValue() const override { return sequence; }
    bool IsImmediate() const override { return immediate; }
    bool FiresOnce() const override { return once; }
    bool UntilEndOfTurn() const override { return untilEndOfTurn; }
    int32_t GetLinkedGroup() const override { return linkedGroup; }
    bool StoresEffectSourceLKI() const override { return sourceLKI; }
    bool StoresTriggerObjectLKI() const override { return triggerLKI; }
    bool StoresSecondObjectLKI() const override { return secondLKI; }
    bool IsQuery() const override { return query; }
    // Both real and considered events arrive here, told apart by the last argument. Without a
    // condition the outcome is that the trigger fires and does not override.
    TriggerOutcome Evaluate(CDuel& duel, CObject&, CPlayer*, int32_t, CDataChest& chest, bool consider) override
    {
        log.push_back("ask " + name);
        // Sharing adds a reference, so the chest stays out of its pool until last is reset or
        // replaced; tests that count chests in use must reset it first.
        last = CDataChestRef::Share(&chest); // kept as the trigger saw it
        return condition ? condition(duel, chest, consider) : TriggerOutcome{true, false};
    }
    // The way of an immediate trigger: it runs at once or in the deferred pass and does not reach
    // Activate.
    void RunNow(CDuel&, CObject&, CPlayer*, CDataChest*) override { log.push_back("run " + name); }
    // The way of a waiting trigger when it goes on the stack. Controller and chest are kept so a
    // test can compare them with those of the event.
    void Activate(CDuel&, CObject&, CPlayer* controller, CDataChest* chest) override
    {
        log.push_back("stack " + name);
        activatedFor = controller;
        activatedChest = CDataChestRef::Share(chest);
    }
    // Asked by CheckPendingTriggers for delayed triggers; a test switches removal on to end one.
    bool RemovalConditionHolds(CDuel&, CObject&, CPlayer*, CDataChest*) override { return removal; }

    std::string name;
    std::vector<std::string>& log;
    std::vector<TriggerSlot> slots;
    int32_t zone;
    // All zero means a tie. A lower ordering goes first, a higher layer goes first, and a lower
    // sequence goes first among triggers of the same object.
    int32_t ordering = 0, layer = 0, sequence = 0;
    int32_t linkedGroup = -1;
    int32_t id = -1;
    bool immediate = false, once = false, untilEndOfTurn = false, removal = false, query = false;
    bool sourceLKI = false, triggerLKI = false, secondLKI = false;
    // Receives the chest by reference, so a condition can change the values the store hands on,
    // such as the amount.
    std::function<TriggerOutcome(CDuel&, CDataChest&, bool)> condition;
    CDataChestRef last;
    CPlayer* activatedFor = nullptr;
    CDataChestRef activatedChest;
};

// Sets only event, timing and qualifier; other limits, such as the zone arrived in, keep their
// defaults until a test sets them.
TriggerSlot slotFor(int32_t event, bool pre = false, int32_t qualifier = TRIGGER_QUALIFIER_NONE)
{
    TriggerSlot slot;
    slot.event = event;
    slot.preTrigger = pre;
    slot.qualifier = qualifier;
    return slot;
}

// The tutorial's side: the events it was told.
class RecordingTutorial : public ITutorialServices {
public:
    bool IsHolding() const override { return false; }
    void TriggerEvent(int32_t event) override { events.push_back(event); }
    bool IsRunning() const override { return false; }
    std::vector<int32_t> events;
};

// The statistics', hints' and special effects' side: one line per notice.
class RecordingNotices : public IEventNotices {
public:
    // Hears considered and real events alike; the text keeps them apart, so a test sees which way
    // an event came.
    void NoteStatisticsEvent(CDuel&, bool real, const DuelEvent& event) override
    {
        log.push_back((real ? "statistics real " : "statistics considered ") + std::to_string(event.kind));
    }
    // Writes player and object only when they are given, so the expected line also shows which of
    // them the store passed on.
    void ShowEventHint(CDuel&, int32_t event, CPlayer* player, CObject* object, int32_t amount) override
    {
        log.push_back("hint " + std::to_string(event) + (player ? " player" : "") + (object ? " object" : "") + " " +
                      std::to_string(amount));
    }
    // Player and object are left out of the line; only the presence of a target is written, since
    // the store passes one only for a flagged target.
    void NoteSpecialEffectEvent(CDuel&, int32_t entry, int32_t event, CPlayer*, CObject*, CObject* target,
                                int32_t toZone) override
    {
        log.push_back("effect " + std::to_string(event) + " entry " + std::to_string(entry) + (target ? " target" : "") +
                      " zone " + std::to_string(toZone));
    }
    void NoteStackPopped(CDuel&, int32_t entry, bool real) override
    {
        log.push_back(std::string(real ? "popped real " : "popped considered ") + std::to_string(entry));
    }
    std::vector<std::string> log;
};

class TriggerStoreTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        // Tutorial and notices are entered before the duel is built, because the duel is created
        // from these services.
        services.tutorial = &tutorial;
        services.notices = &notices;
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        duel->SetRunning(true);
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
        // Makes ash's team the active one, on which the order of pending triggers depends.
        duel->GetTurnStructure().Reset(ash->GetTeam());
        store = &duel->GetTriggerStore();
        // The store is the duel's own event sink, so events caused by the rules, such as a zone
        // move, reach the same triggers as those a test fires by hand.
        ASSERT_EQ(&duel->Events(), static_cast<IDuelEvents*>(store));
    }
    void TearDown() override
    {
        // The duel is destroyed while the tutorial and the notices it was given still exist.
        duel.reset();
        DuelFixture::TearDown();
    }
    // Cards are taken by their place in the library. A card that leaves shifts the places behind
    // it, so tests fetch what they need before moving anything.
    CObject* card(CPlayer* player, size_t index) { return player->GetLibrary().at(index); }
    void add(CObject* object, FakeTrigger& trigger)
    {
        // The array lives only for this call; the store keeps the address of the trigger itself,
        // which must therefore live as long as it is registered and asked.
        ITriggerAbility* abilities[] = {&trigger};
        store->RegisterObjectTriggers(*object, abilities, object->GetZone());
    }

    std::unique_ptr<CDuel> duel;
    CTriggerStore* store = nullptr;
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
    std::vector<std::string> log;
    RecordingTutorial tutorial;
    RecordingNotices notices;
};

TEST_F(TriggerStoreTest, ArrivalFiresWithTheEventParameters)
{
    CObject* mine = card(ash, 0);
    CObject* other = card(ash, 1);
    // Two limits on one slot: the moving object must be the trigger's own, and the move must end
    // in the hand.
    TriggerSlot arrives = slotFor(EVENT_ZONECHANGE_END, false, TRIGGER_QUALIFIER_SELF);
    arrives.toZone = ZONE_HAND;
    FakeTrigger trigger("arrive", log, arrives);
    add(mine, trigger);

    other->MoveToZone(ZONE_HAND, nullptr, 0, 0, false); // another object: the qualifier refuses
    EXPECT_FALSE(store->HasPendingTriggers(*duel));
    mine->MoveToZone(ZONE_HAND, nullptr, 0, 0, false);
    ASSERT_EQ(store->GetPendingTriggers().size(), 1u);
    EXPECT_TRUE(store->HasPendingTriggerFor(*mine));
    // A reference into the pending entry; it must not be used once the entries have gone on the
    // stack.
    const CDataChest& p = *store->GetPendingTriggers()[0].chest.get();
    EXPECT_FALSE(p.IsLogged()) << "a fired trigger's chest is scratch, not history";
    EXPECT_EQ(p.GetCardPtr(TRIGGER_KEY_SELF), mine);
    EXPECT_EQ(p.GetCardPtr(TRIGGER_KEY_OBJECT), mine);
    EXPECT_EQ(p.GetInt(TRIGGER_KEY_FROM_ZONE), ZONE_LIBRARY);
    EXPECT_EQ(p.GetInt(TRIGGER_KEY_TO_ZONE), ZONE_HAND);
    // A move has no second object, and a missing part leaves no compartment at all instead of an
    // empty one.
    EXPECT_EQ(p.FindCompartment(TRIGGER_KEY_SECOND_OBJECT), nullptr);

    // Counted while the pending entry and the trigger's last both hold the chest.
    const int32_t scratchInUse = duel->GetScratchChests().CountInUse();
    EXPECT_TRUE(store->PutPendingTriggersOnStack(*duel));
    EXPECT_EQ(log.back(), "stack arrive");
    EXPECT_EQ(trigger.activatedFor, ash);
    EXPECT_EQ(trigger.activatedChest->GetCardPtr(TRIGGER_KEY_SELF), mine);
    EXPECT_FALSE(store->HasPendingTriggers(*duel));
    // Both test-side references have to go before the count: the same chest served the question,
    // the waiting entry and the activation, so the number in use falls by exactly one.
    trigger.activatedChest.reset();
    trigger.last.reset();
    EXPECT_EQ(duel->GetScratchChests().CountInUse(), scratchInUse - 1) << "the pending entry's chest went back";
}

TEST_F(TriggerStoreTest, FlagsDecideWhichKeysAreWritten)
{
    CObject* mine = card(ash, 0);
    CObject* second = card(brine, 0);
    // No qualifier, so the missing player and object cannot keep the trigger from being asked.
    FakeTrigger trigger("any", log, slotFor(EVENT_SACRIFICE));
    add(mine, trigger);
    int32_t amount = 4;
    CDamage damage(3, 0, second, mine, nullptr, DAMAGE_COMBAT);
    DuelEvent event;
    event.kind = EVENT_SACRIFICE;
    // Object, player and zones are left out on purpose; the flags and not the filled fields decide
    // what the chest receives.
    event.flags = DUEL_EVENT_SECOND_OBJECT | DUEL_EVENT_SECOND_PLAYER | DUEL_EVENT_AMOUNT | DUEL_EVENT_DAMAGE |
                  DUEL_EVENT_VALUE | DUEL_EVENT_STACK_ENTRY;
    event.object = mine; // present but not flagged: not written
    event.secondObject = second;
    event.secondPlayer = brine;
    // The event carries the address of the amount, which lets a considered event be rewritten; the
    // chest holds the number 4 itself.
    event.amount = &amount;
    event.damage = &damage;
    event.value = 17;
    event.stackEntry = 9;
    store->Fire(*duel, event);
    const CDataChest& p = *trigger.last.get();
    EXPECT_EQ(p.FindCompartment(TRIGGER_KEY_OBJECT), nullptr);
    EXPECT_EQ(p.FindCompartment(TRIGGER_KEY_PLAYER), nullptr);
    EXPECT_EQ(p.GetCardPtr(TRIGGER_KEY_SECOND_OBJECT), second);
    EXPECT_EQ(p.GetPlayerPtr(TRIGGER_KEY_SECOND_PLAYER), brine);
    EXPECT_EQ(p.GetInt(TRIGGER_KEY_AMOUNT), 4);
    EXPECT_EQ(p.GetInt(TRIGGER_KEY_VALUE), 17);
    EXPECT_EQ(p.GetInt(TRIGGER_KEY_STACK_ENTRY), 9);
    ASSERT_NE(p.GetDamage(TRIGGER_KEY_DAMAGE), nullptr);
    // The damage of 3 arrives whole, as nothing has prevented part of it.
    EXPECT_EQ(p.GetDamage(TRIGGER_KEY_DAMAGE)->GetPreventableAmount(), 3);
    EXPECT_EQ(p.FindCompartment(TRIGGER_KEY_FROM_ZONE), nullptr);
    // This key and the linked chest depend on the ability, not on the event's flags, and this
    // trigger asked for neither.
    EXPECT_EQ(p.FindCompartment(TRIGGER_KEY_SELF_LKI), nullptr);
    EXPECT_EQ(p.FindCompartment(TRIGGER_KEY_LINKED), nullptr);
}

// The keys an ability asks for: the kept copies of its objects and its linked group's chest.
TEST_F(TriggerStoreTest, AbilitiesAskForKeptObjectsAndTheirLinkedChest)
{
    CObject* mine = card(ash, 0);
    CObject* first = card(brine, 0);
    CObject* second = card(brine, 1);
    FakeTrigger keeper("keeper", log, slotFor(EVENT_BLOCKS_A_CREATURE));
    // keeper asks for the three kept copies and the linked chest, while partner shares only the
    // group number.
    keeper.sourceLKI = keeper.triggerLKI = keeper.secondLKI = true;
    keeper.linkedGroup = 0x4201;
    FakeTrigger partner("partner", log, slotFor(EVENT_BLOCKS_A_CREATURE));
    partner.linkedGroup = 0x4201;
    add(mine, keeper);
    add(mine, partner);
    DuelEvent event = DuelEvent::Of(EVENT_BLOCKS_A_CREATURE, first);
    // Of has flagged the first object; the second is added by hand and so needs its own flag.
    event.flags |= DUEL_EVENT_SECOND_OBJECT;
    event.secondObject = second;
    store->Fire(*duel, event);

    const CDataChest& p = *keeper.last.get();
    EXPECT_EQ(p.GetCardPtr(TRIGGER_KEY_SELF_LKI), mine);
    EXPECT_EQ(p.GetFlags(TRIGGER_KEY_SELF_LKI) & CHEST_FLAG_LKI_SHIELD, CHEST_FLAG_LKI_SHIELD);
    EXPECT_EQ(p.GetCardPtr(TRIGGER_KEY_OBJECT_LKI), first);
    EXPECT_EQ(p.GetFlags(TRIGGER_KEY_OBJECT_LKI) & CHEST_FLAG_LKI_SHIELD, CHEST_FLAG_LKI_SHIELD);
    EXPECT_EQ(p.GetCardPtr(TRIGGER_KEY_SECOND_LKI), second) << "the second object's copy is the second object";
    EXPECT_EQ(p.GetFlags(TRIGGER_KEY_OBJECT) & CHEST_FLAG_PROTECTED, 0) << "the object was not moving";

    // Linked abilities of one object share one keyed chest; a zone move empties the keyed
    // chests and the roll-back gives them back.
    CDataChest* linked = mine->FindKeyedChest(0x4201);
    ASSERT_NE(linked, nullptr);
    // A logged chest takes part in the history, unlike the scratch chest of a fired trigger; that
    // is why the roll-back below can restore it.
    EXPECT_TRUE(linked->IsLogged());
    EXPECT_EQ(p.GetSharedChest(TRIGGER_KEY_LINKED), linked);
    EXPECT_EQ(partner.last->GetSharedChest(TRIGGER_KEY_LINKED), linked);
    // The record count doubles as the position to which the history is rolled back.
    const int32_t position = duel->GetUndoBuffer().GetRecordCount();
    mine->MoveToZone(ZONE_HAND, nullptr, 0, 0, false);
    EXPECT_EQ(mine->CountKeyedChests(), 0u);
    duel->GetUndoBuffer().RollBackTo(position);
    EXPECT_EQ(mine->GetZone(), ZONE_LIBRARY);
    // The very same chest comes back under its key, so pointers to it, as in the fired triggers'
    // chests, mean the same chest again.
    EXPECT_EQ(mine->FindKeyedChest(0x4201), linked);
}

// Three pre-triggers on one consider event, in registration order; each lowers the amount by
// `reduce` and may override.
TEST_F(TriggerStoreTest, ConsiderEventsStopAtAnOverrideAndPassOnTheAmount)
{
    // The amount starts at 10. Reductions of 1, 2 and 0 leave 7 after three questions; with an
    // override by the second trigger only 1 and 0 count, leaving 9, and its successor's 5 is not
    // taken off.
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
        // A separate store per case holds just these three triggers. It is not the duel's sink, so
        // the test calls it directly.
        CTriggerStore fresh;
        std::vector<std::unique_ptr<FakeTrigger>> triggers;
        for (int32_t i = 0; i < 3; ++i) {
            // Made on the heap so that its address, which the store keeps, stays the same when the
            // owning pointer moves into the vector.
            auto t = std::make_unique<FakeTrigger>("t" + std::to_string(i), log,
                                                   slotFor(EVENT_PLAYER_LOST_LIFE, true));
            const int32_t reduce = c.reduce[i];
            const bool overrides = c.overrides == i;
            const bool byFlag = c.byFlag;
            // The case's values are captured by copy because the function runs after this pass of
            // the loop has ended; the store is captured by reference and outlives the call.
            t->condition = [&fresh, reduce, overrides, byFlag](CDuel&, CDataChest& p, bool consider) {
                EXPECT_TRUE(consider);
                // Each trigger reads what the one before it left in the chest, and Consider writes
                // the final number back to the caller's amount.
                p.SetInt(TRIGGER_KEY_AMOUNT, p.GetInt(TRIGGER_KEY_AMOUNT) - reduce);
                // Marks the event as overridden from inside the question, so Consider answers true
                // although the outcome returned below says no.
                if (overrides && byFlag) fresh.OverrideEvent();
                // The first value is false, so none of the three goes on to wait or run; only the
                // override matters here.
                return TriggerOutcome{false, overrides && !byFlag};
            };
            ITriggerAbility* abilities[] = {t.get()};
            fresh.RegisterObjectTriggers(*card(ash, static_cast<size_t>(i)), abilities, ZONE_LIBRARY);
            triggers.push_back(std::move(t));
        }
        int32_t amount = 10;
        // The address of amount goes in with the event, and through it the result comes out.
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
    // The trigger sits on the first card of ash's library. Object and player of the event vary, so
    // each qualifier is shown once accepting and once refusing; the same-controller one also
    // refuses an event that names only a player.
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
        // The zone given is the one where the card really lies, so the last case, active only in
        // the library, registers and is asked.
        fresh.RegisterObjectTriggers(*mine, abilities, ZONE_LIBRARY);
        fresh.Fire(*duel, DuelEvent::Of(EVENT_DISCARD, c.eventObject, c.eventPlayer));
        // The log shows whether the trigger was asked at all: a qualifier refuses before the
        // condition is called.
        EXPECT_EQ(!log.empty(), c.expectAsked);
    }

    // An ability active on the battlefield does not register for an object elsewhere, and one
    // registered there is purged once its object has left.
    FakeTrigger field("field", log, slotFor(EVENT_DISCARD), ZONE_BATTLEFIELD);
    ITriggerAbility* abilities[] = {&field};
    // The answer tells whether a slot was added; here the ability's zone and the given zone
    // differ, so none is.
    EXPECT_FALSE(store->RegisterObjectTriggers(*mine, abilities, ZONE_LIBRARY));
    // The store takes the given zone at its word although the card lies in the library, which
    // leaves the same state as a card that has moved away.
    EXPECT_TRUE(store->RegisterObjectTriggers(*mine, abilities, ZONE_BATTLEFIELD));
    EXPECT_FALSE(store->RegisterObjectTriggers(*mine, abilities, ZONE_BATTLEFIELD)); // once per slot
    EXPECT_EQ(store->GetRegistrations(EVENT_DISCARD).size(), 1u);
    log.clear();
    store->Fire(*duel, DuelEvent::Of(EVENT_DISCARD, mine, nullptr)); // the object is not there
    EXPECT_TRUE(log.empty());
    // The registration outlived the refused event; only this purge compares the object's zone with
    // the ability's and drops it.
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
    // Registered in nearly the reverse of the expected order, so the result can only come from
    // sorting: layer 3 before layer 1, then ordering 1 before 5.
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

// A query trigger becomes a decision of its controller instead of waiting for the stack.
TEST_F(TriggerStoreTest, QueryTriggersAreQueuedAsDecisions)
{
    CObject* mine = card(ash, 0);
    FakeTrigger asks("asks", log, slotFor(EVENT_DREW_CARD));
    asks.query = true;
    add(mine, asks);
    // Taken before the event, because the decision must remember the position in the history at
    // which it arose.
    const int32_t position = duel->GetUndoBuffer().GetPosition();
    store->Fire(*duel, DuelEvent::Of(EVENT_DREW_CARD, nullptr, ash));
    EXPECT_FALSE(store->HasPendingTriggers(*duel));
    // Points into the queue, so it is read before PopFront takes the entry away.
    const DecisionRecord* decision = ash->GetDecisionQueue().Front();
    ASSERT_NE(decision, nullptr);
    EXPECT_EQ(decision->kind, 1);
    EXPECT_EQ(decision->source, mine);
    EXPECT_EQ(decision->undoPosition, position);
    ash->GetDecisionQueue().PopFront();
    asks.last.reset();
}

TEST_F(TriggerStoreTest, PendingTriggersGoOnTheStackInTurnOrder)
{
    // Registered next player's first, so the order is not the registration order.
    FakeTrigger theirs("theirs", log, slotFor(EVENT_DREW_CARD));
    FakeTrigger ashLate("ash ordering 2", log, slotFor(EVENT_DREW_CARD));
    ashLate.ordering = 2;
    FakeTrigger ashEarly("ash ordering 1", log, slotFor(EVENT_DREW_CARD));
    ashEarly.ordering = 1;
    // The slots carry no qualifier, so ash's draw fires the triggers of both players.
    add(card(brine, 0), theirs);
    add(card(ash, 0), ashLate);
    add(card(ash, 1), ashEarly);
    store->Fire(*duel, DuelEvent::Of(EVENT_DREW_CARD, nullptr, ash));
    ASSERT_EQ(store->GetPendingTriggers().size(), 3u);
    // Drops the lines of the questions, leaving only the order of activation.
    log.clear();
    EXPECT_TRUE(store->PutPendingTriggersOnStack(*duel));
    // The active player's go on first and so resolve after the next player's.
    EXPECT_EQ(log, (std::vector<std::string>{"stack ash ordering 1", "stack ash ordering 2", "stack theirs"}));
    EXPECT_EQ(theirs.activatedFor, brine);

    // Suppressed: the entries leave without going on the stack; a player who lost drops theirs.
    store->Fire(*duel, DuelEvent::Of(EVENT_DREW_CARD, nullptr, ash));
    // Three entries wait; taking out brine's one leaves ash's two.
    store->RemovePlayerTriggers(*duel, *brine);
    EXPECT_EQ(store->GetPendingTriggers().size(), 2u);
    log.clear();
    // The second argument clears the queue without activating anything, yet the answer is still
    // true because there were entries to handle.
    EXPECT_TRUE(store->PutPendingTriggersOnStack(*duel, true));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(store->HasPendingTriggers(*duel));
}

TEST_F(TriggerStoreTest, NewerObjectsAndLowerSequenceBreakTies)
{
    CObject* older = card(ash, 0);
    CObject* newer = card(ash, 1);
    // Moved first, so its stamp is the lower one; swapping these two moves would swap the meaning
    // of older and newer.
    older->MoveToZone(ZONE_HAND, nullptr, 0, 0, false);
    newer->MoveToZone(ZONE_HAND, nullptr, 0, 0, false);
    ASSERT_GT(newer->GetZoneChangeStamp(), older->GetZoneChangeStamp());
    FakeTrigger onOlder("older", log, slotFor(EVENT_CLASH));
    FakeTrigger onNewer("newer", log, slotFor(EVENT_CLASH));
    FakeTrigger second("newer sequence 2", log, slotFor(EVENT_CLASH));
    second.sequence = 2;
    onNewer.sequence = 1;
    // Registered with the older object first and sequence 2 before sequence 1, so the registration
    // order cannot produce the expected result.
    add(older, onOlder);
    add(newer, second);
    add(newer, onNewer);
    store->Fire(*duel, DuelEvent::Of(EVENT_CLASH));
    log.clear();
    store->PutPendingTriggersOnStack(*duel);
    // The ordering values tie at 0, so the object that changed zones later goes first, and on that
    // object sequence 1 goes before sequence 2.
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
    // Adopt takes over the reference that came with Acquire, so the count stands at 1; the
    // registration below raises it to 2.
    CDataChestRef chest = CDataChestRef::Adopt(duel->GetLoggedChests().Acquire(CHEST_TAG_SCRATCH));
    chest->SetInt(7, 70);
    // The player is named on its own: the source is ash's card, but this trigger belongs to brine.
    store->AddDelayedTrigger(*duel, chest.get(), untilEndOfTurn, *mine, brine);
    store->AddDelayedTrigger(*duel, nullptr, once, *mine, ash);
    store->AddDelayedTrigger(*duel, nullptr, removable, *mine, ash);
    // Counted per event kind, apart from the list of triggers; both must move together when one is
    // added or removed.
    EXPECT_EQ(store->GetDelayedEventCount(EVENT_DREW_CARD), 3);
    EXPECT_EQ(chest->GetReferences(), 2);

    // Qualifier 3 of a delayed trigger compares the event's player with the trigger's player;
    // the creating script's values come along in the fired trigger's chest, which is a copy.
    store->Fire(*duel, DuelEvent::Of(EVENT_DREW_CARD, nullptr, brine));
    EXPECT_EQ(untilEndOfTurn.last->GetInt(7), 70);
    EXPECT_EQ(untilEndOfTurn.last->GetCardPtr(TRIGGER_KEY_SELF), mine);
    EXPECT_NE(untilEndOfTurn.last.get(), chest.get());
    // The trigger's own keys went into the copy; the creating script's chest was not written to.
    EXPECT_EQ(chest->FindCompartment(TRIGGER_KEY_SELF), nullptr);
    EXPECT_EQ(store->GetDelayedTriggerCount(), 2u) << "the once trigger ends when it fires";
    EXPECT_EQ(store->GetPendingTriggers().size(), 3u);
    log.clear();
    // ash draws now: the first trigger belongs to brine and refuses, the second is spent, so only
    // the third is asked.
    store->Fire(*duel, DuelEvent::Of(EVENT_DREW_CARD, nullptr, ash));
    EXPECT_EQ(log, (std::vector<std::string>{"ask removable"}));

    // Outside cleanup only a removal condition ends a delayed trigger; in cleanup an
    // until-end-of-turn one ends whatever its condition says.
    EXPECT_FALSE(store->CheckPendingTriggers(*duel));
    removable.removal = true;
    EXPECT_TRUE(store->CheckPendingTriggers(*duel));
    EXPECT_EQ(store->GetDelayedTriggerCount(), 1u);
    // The remaining trigger has removal false, so only the cleanup step can end it.
    duel->GetTurnStructure().EnterStep(STEP_CLEANUP);
    store->CheckPendingTriggers(*duel);
    EXPECT_EQ(store->GetDelayedTriggerCount(), 0u);
    EXPECT_EQ(store->GetDelayedEventCount(EVENT_DREW_CARD), 0);
    EXPECT_EQ(chest->GetReferences(), 1) << "the registration let its chest go";

    // Removing by chest: a given chest must match unless the entry has none.
    CDataChestRef other = CDataChestRef::Adopt(duel->GetLoggedChests().Acquire(CHEST_TAG_SCRATCH));
    store->AddDelayedTrigger(*duel, chest.get(), untilEndOfTurn, *mine, brine);
    // The entry was made with another chest, so nothing matches; the next call fails in the same
    // way because of the player.
    EXPECT_FALSE(store->RemoveDelayedTrigger(*duel, *mine, untilEndOfTurn, brine, other.get(), false));
    EXPECT_FALSE(store->RemoveDelayedTrigger(*duel, *mine, untilEndOfTurn, ash, chest.get(), false));
    // Without a chest to compare, the object, the ability and the player are enough to find the
    // entry.
    EXPECT_TRUE(store->RemoveDelayedTrigger(*duel, *mine, untilEndOfTurn, brine, nullptr, true));
    for (FakeTrigger* t : {&untilEndOfTurn, &once, &removable}) t->last.reset();
    // The waiting entries refer to triggers that are local to this test, so the queue is emptied
    // while those still exist.
    store->PutPendingTriggersOnStack(*duel, true);
}

// Adding and removing delayed triggers is history: the roll-back takes an added one away and
// gives a removed one back with its chest, and the per-event counts follow. An ability without an
// id of its own (made by a test) is named by the number the duel gives it.
TEST_F(TriggerStoreTest, DelayedTriggersAreUndone)
{
    CObject* mine = card(ash, 0);
    struct Case {
        const char* what;
        int32_t id;
    } cases[] = {{"an ability with an id", 0x5101}, {"an ability without one", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTrigger delayed("delayed", log, slotFor(EVENT_DREW_CARD));
        delayed.id = c.id;
        CDataChestRef chest = CDataChestRef::Adopt(duel->GetLoggedChests().Acquire(CHEST_TAG_SCRATCH));
        CUndoBuffer& undo = duel->GetUndoBuffer();

        // The count before a step is also the index of the record that step writes next, so the
        // record can be fetched by it.
        const int32_t beforeAdd = undo.GetRecordCount();
        store->AddDelayedTrigger(*duel, chest.get(), delayed, *mine, brine);
        const CUndoRecord* added = undo.RecordAt(beforeAdd);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->kind, UNDO_TRIGGER_REGISTERED);
        // The fields lie at fixed offsets: the object at 12, the ability's number at 16, the
        // chest's pool index at 20 and the player at 24. Code that changes the layout must change
        // these checks too.
        EXPECT_EQ(added->ObjectAt(12), mine);
        if (c.id != -1) {
            EXPECT_EQ(added->Int(16), c.id);
        } else {
            // Numbers handed out by the duel lie below -1, so they differ from the mark for no id
            // and from the id used in the other case.
            EXPECT_LT(added->Int(16), -1);
        }
        EXPECT_EQ(added->Int(20), chest->GetPoolIndex());
        EXPECT_EQ(added->PlayerAt(24), brine);

        const int32_t beforeRemove = undo.GetRecordCount();
        ASSERT_TRUE(store->RemoveDelayedTrigger(*duel, *mine, delayed, brine, nullptr, true));
        EXPECT_EQ(undo.RecordAt(beforeRemove)->kind, UNDO_TRIGGER_UNREGISTERED);
        EXPECT_EQ(store->GetDelayedTriggerCount(), 0u);

        // Undoes only the removal. The record holds numbers instead of pointers, yet the entry
        // must come back with the same ability, chest and player.
        undo.RollBackTo(beforeRemove);
        ASSERT_EQ(store->GetDelayedTriggerCount(), 1u);
        EXPECT_EQ(store->GetDelayedTriggers()[0].ability, &delayed);
        EXPECT_EQ(store->GetDelayedTriggers()[0].chest.get(), chest.get());
        EXPECT_EQ(store->GetDelayedTriggers()[0].player, brine);
        EXPECT_EQ(store->GetDelayedEventCount(EVENT_DREW_CARD), 1);
        // The restored entry holds its chest again: one reference for the test and one for the
        // registration.
        EXPECT_EQ(chest->GetReferences(), 2);
        EXPECT_EQ(undo.GetRecordCount(), beforeRemove) << "the roll-back writes nothing of its own";

        // Going back past the adding as well leaves neither entry nor count, and the chest keeps
        // only the test's reference.
        undo.RollBackTo(beforeAdd);
        EXPECT_EQ(store->GetDelayedTriggerCount(), 0u);
        EXPECT_EQ(store->GetDelayedEventCount(EVENT_DREW_CARD), 0);
        EXPECT_EQ(chest->GetReferences(), 1);
    }
}

// Inside a context a trigger fires once, and immediate triggers wait for the deferred pass,
// which runs one group (same ability, object and player) in the order of layer and ordering.
TEST_F(TriggerStoreTest, ContextsFireOnceAndDeferImmediateTriggers)
{
    CObject* mine = card(ash, 0);
    CObject* yours = card(brine, 0);
    // Its layer stays 0, so it comes after high with layer 2 although it is registered first.
    FakeTrigger low("low", log, slotFor(EVENT_OBJECT_TAKES_DAMAGE));
    low.immediate = true;
    FakeTrigger high("high", log, slotFor(EVENT_OBJECT_TAKES_DAMAGE));
    high.immediate = true;
    high.layer = 2;
    FakeTrigger plain("plain", log, slotFor(EVENT_OBJECT_TAKES_DAMAGE));
    add(mine, low);
    add(yours, high);
    add(mine, plain);

    const int32_t id = store->OpenContext();
    EXPECT_EQ(id, 0);
    // Opening only reserves a number; the store defers immediate triggers once that number is set
    // as the current context.
    store->SetContextId(id);
    store->Fire(*duel, DuelEvent::Of(EVENT_OBJECT_TAKES_DAMAGE, mine));
    // The two immediate triggers are held back here, while the plain one goes straight to the
    // pending list.
    EXPECT_EQ(store->GetDeferredTriggers().size(), 2u);
    EXPECT_EQ(store->GetPendingTriggers().size(), 1u) << "the others wait for the stack as always";
    log.clear();
    // One call runs one group. low and high differ in ability, object and player, so two calls are
    // needed, and the higher layer comes first.
    EXPECT_TRUE(store->ProcessDeferredTriggers(*duel));
    EXPECT_EQ(log, (std::vector<std::string>{"run high"}));
    EXPECT_EQ(store->GetContextId(), -1);
    EXPECT_EQ(store->GetDeferredTriggers().size(), 1u) << "the next group waits for the next call, not dropped";
    // Processing has set the current context back to -1, so it has to be set again before each
    // further call.
    store->SetContextId(id);
    EXPECT_TRUE(store->ProcessDeferredTriggers(*duel));
    EXPECT_EQ(log, (std::vector<std::string>{"run high", "run low"}));
    store->SetContextId(id);
    // With nothing left to run the answer is false, which is how a caller knows when to stop.
    EXPECT_FALSE(store->ProcessDeferredTriggers(*duel));
    ASSERT_NE(store->GetContextFired(id), nullptr);
    // Holds the two immediate triggers that ran; the plain one is not listed and can therefore be
    // asked again.
    EXPECT_EQ(store->GetContextFired(id)->size(), 2u);

    // Back in the same context, the triggers that ran there are not asked again.
    store->SetContextId(id);
    log.clear();
    store->Fire(*duel, DuelEvent::Of(EVENT_OBJECT_TAKES_DAMAGE, mine));
    EXPECT_EQ(log, (std::vector<std::string>{"ask plain"}));
    EXPECT_FALSE(store->ProcessDeferredTriggers(*duel));
    // Closing forgets which triggers ran, so a later context with the same number starts without
    // that list.
    store->CloseContext(id);
    EXPECT_EQ(store->GetContextFired(id), nullptr);

    // A hundred contexts at once, no more.
    for (int32_t i = 0; i < TRIGGER_MAX_CONTEXTS; ++i) EXPECT_EQ(store->OpenContext(), i);
    EXPECT_EQ(store->OpenContext(), -1);
    store->CloseContext(42);
    // The limit counts open contexts, not openings: a closed number is free again and is handed
    // out next.
    EXPECT_EQ(store->OpenContext(), 42);
    for (FakeTrigger* t : {&low, &high, &plain}) t->last.reset();
    store->PutPendingTriggersOnStack(*duel, true);
}

// In play: a damage round fires its events inside a context. The immediate triggers run once the
// whole round has fired, group by group in layer order, none lost; a scope inside another keeps
// the outer context, and every context is closed again.
TEST_F(TriggerStoreTest, DamageRoundsAndZoneBatchesFireInAContext)
{
    // A creature card of each library, on the battlefield.
    auto creature = [](CPlayer* player) -> CObject* {
        // Toughness above 1 keeps the creature alive through the single point of damage dealt
        // below, so its trigger is still on the battlefield for the runs.
        for (CObject* object : player->GetLibrary())
            if (object->HasCardType(CARD_TYPE_CREATURE) && object->GetCharacteristics().GetToughness() > 1) return object;
        return nullptr;
    };
    CObject* mine = creature(ash);
    CObject* yours = creature(brine);
    ASSERT_TRUE(mine && yours);
    for (CObject* object : {mine, yours}) {
        // Entering the battlefield is finished only by the queued moves that follow; the triggers
        // are registered after that, for the zone the creature is then in.
        object->MoveToZone(ZONE_BATTLEFIELD, object->GetOwner(), 0, 0, false);
        PerformQueuedZoneMoves(*duel);
        ASSERT_EQ(object->GetZone(), ZONE_BATTLEFIELD);
    }
    FakeTrigger low("low", log, slotFor(EVENT_OBJECT_TAKES_DAMAGE), ZONE_BATTLEFIELD);
    low.immediate = true;
    FakeTrigger high("high", log, slotFor(EVENT_OBJECT_TAKES_DAMAGE), ZONE_BATTLEFIELD);
    high.immediate = true;
    high.layer = 2;
    // While the round's events fire, nothing has run yet: the context is current.
    low.condition = [&](CDuel&, CDataChest&, bool consider) {
        // Only the real events are fired inside the context, so the check and the firing are
        // limited to them.
        if (!consider) {
            EXPECT_NE(store->GetContextId(), -1);
        }
        return TriggerOutcome{!consider, false};
    };
    // A copy of the function; both look at the same store when they are called.
    high.condition = low.condition;
    add(mine, low);
    add(yours, high);
    log.clear();
    CStateBasedActions& sba = duel->GetStateBasedActions();
    // One point each way, queued first and resolved together, so both damage events belong to one
    // round.
    sba.QueueDamage(1, yours, mine, nullptr, 0);
    sba.QueueDamage(1, mine, yours, nullptr, 0);
    sba.ResolveDamageEvents(false);
    std::vector<std::string> runs;
    for (const std::string& line : log)
        if (line.rfind("run ", 0) == 0) runs.push_back(line);
    // Each creature's trigger answers both creatures' damage events: every run waits for the end.
    EXPECT_EQ(runs, (std::vector<std::string>{"run high", "run high", "run low", "run low"}));
    EXPECT_EQ(log.back(), "run low") << "the immediate triggers run after every event of the round";
    EXPECT_EQ(store->GetContextId(), -1);
    EXPECT_TRUE(store->GetDeferredTriggers().empty());
    EXPECT_EQ(mine->GetDamage(), 1);

    // A scope inside another keeps the outer context, and the deferred run waits for the outer.
    {
        // Opens a context in its constructor; at the end of the block its destructor runs the
        // deferred triggers and closes the context.
        const CTriggerContextScope outer(*duel);
        const int32_t id = store->GetContextId();
        ASSERT_NE(id, -1);
        {
            // Finds a context already open and joins it, so its own end neither runs nor closes
            // anything.
            const CTriggerContextScope inner(*duel);
            EXPECT_EQ(store->GetContextId(), id);
            store->Fire(*duel, DuelEvent::Of(EVENT_OBJECT_TAKES_DAMAGE, mine));
        }
        // The inner scope has ended and both immediate triggers are still waiting.
        EXPECT_EQ(store->GetDeferredTriggers().size(), 2u);
        EXPECT_EQ(store->GetContextId(), id);
    }
    EXPECT_TRUE(store->GetDeferredTriggers().empty());
    EXPECT_EQ(store->GetContextId(), -1);
    // Every context is closed again.
    EXPECT_EQ(store->OpenContext(), 0);
    store->CloseContext(0);
    for (FakeTrigger* t : {&low, &high}) t->last.reset();
}

TEST_F(TriggerStoreTest, EventsAreIgnoredWhenTheDuelDoesNotRunAndDoNotRecurse)
{
    CObject* mine = card(ash, 0);
    FakeTrigger trigger("t", log, slotFor(EVENT_WON_CLASH));
    int32_t depth = 0;
    trigger.condition = [&](CDuel& d, CDataChest&, bool) {
        // Its own condition causes the event again: the trigger is not asked a second time.
        if (++depth < 3) d.Events().Fire(d, DuelEvent::Of(EVENT_WON_CLASH));
        return TriggerOutcome{true, false};
    };
    add(mine, trigger);
    store->Fire(*duel, DuelEvent::Of(EVENT_WON_CLASH));
    // The nested event did reach the store, but a trigger whose question is still open is passed
    // over.
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(store->GetPendingTriggers().size(), 1u);

    EXPECT_EQ(tutorial.events, (std::vector<int32_t>{EVENT_WON_CLASH, EVENT_WON_CLASH}))
        << "the tutorial hears every real event, the nested one too";
    store->Consider(*duel, DuelEvent::Of(EVENT_WON_CLASH));
    EXPECT_EQ(tutorial.events.size(), 2u) << "but not consider events";

    // Two switches are tried one at a time: first the duel stands still with the store on, then
    // the duel runs with the store off. Neither event may reach the trigger.
    duel->SetRunning(false);
    log.clear();
    store->Fire(*duel, DuelEvent::Of(EVENT_WON_CLASH));
    store->SetEnabled(false);
    duel->SetRunning(true);
    store->Fire(*duel, DuelEvent::Of(EVENT_WON_CLASH));
    EXPECT_TRUE(log.empty());
}

// The rest of the game hears of the main duel's events: the statistics of every event, the hint
// and the cards' special effects of real ones (a target only when the event names one), and every
// stack pop, considered or real.
TEST_F(TriggerStoreTest, TheMainDuelsEventsAreNoticed)
{
    CObject* mine = card(ash, 0);
    CObject* other = card(ash, 1);
    int32_t amount = 3;
    // This event carries both a player and an amount, which the hint line must show as player and
    // 3.
    DuelEvent counted = DuelEvent::Of(EVENT_COUNTERS_CHANGED, mine, ash, &amount);
    counted.target = other; // not flagged: no special effect hears of it
    DuelEvent aimed = DuelEvent::Of(EVENT_BECAME_TARGET_OF_SPELL, mine);
    // The flag is set by hand, and it is what lets the target through to the special effects.
    aimed.flags |= DUEL_EVENT_TARGET;
    aimed.target = other;
    aimed.toZone = ZONE_BATTLEFIELD;
    DuelEvent popped = DuelEvent::Of(EVENT_STACK_POPPED);
    popped.stackEntry = 7;
    // The numbers after statistics, hint and effect are the values of the event kinds, so
    // renumbering those changes the expected texts. An event without an amount shows 0 in its
    // hint, and one without a stack entry shows entry -1.
    struct Case {
        const char* what;
        DuelEvent event;
        bool real;
        std::vector<std::string> expected;
    } cases[] = {
        {"a considered event", counted, false, {"statistics considered 24"}},
        {"a real event", counted, true, {"statistics real 24", "hint 24 player object 3", "effect 24 entry -1 zone 0"}},
        {"a real event with a target", aimed, true, {"statistics real 17", "hint 17 object 0", "effect 17 entry -1 target zone 1"}},
        {"a considered stack pop", popped, false, {"popped considered 7", "statistics considered 56"}},
        {"a real stack pop", popped, true, {"popped real 7", "statistics real 56", "hint 56 0", "effect 56 entry 7 zone 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is compared as a whole, so the order of the notices counts too: a stack pop is
        // told before the statistics.
        notices.log.clear();
        if (c.real) store->Fire(*duel, c.event);
        else store->Consider(*duel, c.event);
        EXPECT_EQ(notices.log, c.expected);
    }

    notices.log.clear();
    duel->SetRunning(false);
    store->Fire(*duel, counted);
    duel->SetRunning(true);
    EXPECT_TRUE(notices.log.empty()) << "a duel that does not run tells nothing";
}

// A duel whose services bring neither notices nor a tutorial: only the triggers decide what an
// event reaches, kind by kind, through every change of the registrations.
TEST_F(TriggerStoreTest, AnEventReachesTheStoreOnlyWhileSomethingListensForItsKind)
{
    // A copy, so the fixture's own duel keeps its tutorial and notices and serves as the
    // counterpart below.
    DuelServices quietServices = services;
    quietServices.tutorial = nullptr;
    quietServices.notices = nullptr;
    std::string error;
    std::unique_ptr<CDuel> quiet = CDuel::Create(duel_test::TwoPlayerConfig(), quietServices, error);
    ASSERT_NE(quiet, nullptr) << error;
    quiet->SetRunning(true);
    CTriggerStore& events = quiet->GetTriggerStore();
    CPlayer* owner = quiet->GetPlayers()[0];
    CObject* mine = owner->GetLibrary().at(0);
    EXPECT_TRUE(store->Reaches(EVENT_SACRIFICE)) << "a followed duel hears every event";
    EXPECT_TRUE(store->Reaches(EVENT_DREW_CARD));

    auto reached = [&]() {
        std::vector<int32_t> kinds;
        // Goes one step past both ends of the valid kinds, so a number out of range must be
        // answered with false as well.
        for (int32_t kind = -1; kind <= EVENT_KIND_COUNT; ++kind)
            if (events.Reaches(kind)) kinds.push_back(kind);
        return kinds;
    };
    EXPECT_TRUE(reached().empty());
    // Works only in the library, while drew works in any zone; the later zone changes depend on
    // this difference.
    FakeTrigger sacrificed("sacrificed", log, slotFor(EVENT_SACRIFICE), ZONE_LIBRARY);
    FakeTrigger drew("drew", log, slotFor(EVENT_DREW_CARD));
    ITriggerAbility* both[] = {&sacrificed, &drew};
    events.RegisterObjectTriggers(*mine, both, ZONE_LIBRARY);
    // The list follows the numbers of the kinds, not the order of registration.
    EXPECT_EQ(reached(), (std::vector<int32_t>{EVENT_DREW_CARD, EVENT_SACRIFICE}));
    ITriggerAbility* one[] = {&drew};
    // Takes away one ability only, so the object's other kind must still be reached.
    events.UnregisterObjectTriggers(*mine, one, ZONE_LIBRARY);
    EXPECT_EQ(reached(), (std::vector<int32_t>{EVENT_SACRIFICE}));
    events.SetEnabled(false);
    EXPECT_TRUE(reached().empty()) << "a store switched off hears nothing";
    // Switching the store off has not dropped the registrations, so the remaining kind is reached
    // again without registering anew.
    events.SetEnabled(true);
    EXPECT_EQ(reached(), (std::vector<int32_t>{EVENT_SACRIFICE}));
    // The object leaves the zone its ability works in: the end-of-turn purge drops it.
    mine->MoveToZone(ZONE_HAND, nullptr, 0, 0, false);
    PerformQueuedZoneMoves(*quiet);
    // Needed because the registration itself does not follow the card: it was made for the
    // library, and the card is now in the hand.
    events.PurgeOutOfZoneTriggers(*quiet);
    EXPECT_TRUE(reached().empty());

    FakeTrigger later("later", log, slotFor(EVENT_PLAYER_TAKES_DAMAGE));
    // A delayed trigger has no registration under its object, yet it makes its kind reachable in
    // the same way.
    events.AddDelayedTrigger(*quiet, nullptr, later, *mine, owner);
    EXPECT_EQ(reached(), (std::vector<int32_t>{EVENT_PLAYER_TAKES_DAMAGE}));
    events.RemoveDelayedTrigger(*quiet, *mine, later, owner, nullptr, true);
    EXPECT_TRUE(reached().empty());
    // Only drew takes hold here, since the other ability does not work in the hand; removing all
    // of the object's triggers must then leave nothing.
    events.RegisterObjectTriggers(*mine, both, ZONE_HAND);
    events.UnregisterAllObjectTriggers(*mine);
    EXPECT_TRUE(reached().empty());
    events.RegisterObjectTriggers(*mine, one, ZONE_HAND);
    // Clearing the store must also reset what it knows about reachable kinds, not only empty its
    // lists.
    events.Clear();
    EXPECT_TRUE(reached().empty());
}

// In a duel nobody follows, a damage round fires the kinds that have listeners and records what
// it always records: each source's damage for the history and as its last damage dealt.
TEST_F(TriggerStoreTest, AQuietDuelsDamageRoundFiresOnlyTheKindsListenedFor)
{
    DuelServices quietServices = services;
    quietServices.tutorial = nullptr;
    quietServices.notices = nullptr;
    std::string error;
    std::unique_ptr<CDuel> quiet = CDuel::Create(duel_test::TwoPlayerConfig(), quietServices, error);
    ASSERT_NE(quiet, nullptr) << error;
    quiet->SetRunning(true);
    CPlayer* owner = quiet->GetPlayers()[0];
    CPlayer* target = quiet->GetPlayers()[1];
    CObject* first = owner->GetLibrary().at(0);
    CObject* second = owner->GetLibrary().at(1);
    struct Case {
        const char* what;
        int32_t kind;
        std::vector<int32_t> amounts; // what the listener is told, in order
    };
    // The round deals 1 and 1 from the first source and 3 from the second. Per source that is 2
    // and 3, for the receiver 5; no object takes damage, so the last listener hears nothing.
    const Case cases[] = {
        {"each source's total", EVENT_SOURCE_DEALS_DAMAGE, {2, 3}},
        {"the receiver's total", EVENT_PLAYER_TAKES_DAMAGE, {5}},
        {"each source and receiver's total", EVENT_SOURCE_DEALS_DAMAGE_TO_PLAYER, {2, 3}},
        {"a kind the round never fires", EVENT_OBJECT_TAKES_DAMAGE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> told;
        FakeTrigger listener("listener", log, slotFor(c.kind));
        listener.condition = [&](CDuel&, CDataChest& chest, bool consider) {
            // Considered events pass through the same function and are left out, or amounts could
            // be noted twice.
            if (!consider) told.push_back(chest.GetInt(TRIGGER_KEY_AMOUNT));
            return TriggerOutcome{false, false};
        };
        ITriggerAbility* abilities[] = {&listener};
        CTriggerStore& events = quiet->GetTriggerStore();
        // The listener sits on the first source but has no qualifier, so it hears of the second
        // source's damage too.
        events.RegisterObjectTriggers(*first, abilities, first->GetZone());
        // Set back to zero so that the checks below cannot pass on values left by the case before.
        first->SetLastDamageAmountDealt(0);
        second->SetLastDamageAmountDealt(0);
        const int32_t records = quiet->GetUndoBuffer().GetRecordCount();
        CStateBasedActions& sba = quiet->GetStateBasedActions();
        // The second source's damage is queued between the two of the first, so the total of 2
        // shows that entries are added up per source and not just when they are neighbours.
        sba.QueueDamage(1, first, nullptr, target, 0);
        sba.QueueDamage(3, second, nullptr, target, 0);
        sba.QueueDamage(1, first, nullptr, target, 0);
        sba.ResolveDamageEvents(false);
        EXPECT_EQ(told, c.amounts);
        EXPECT_EQ(first->GetLastDamageAmountDealt(), 2);
        EXPECT_EQ(second->GetLastDamageAmountDealt(), 3);
        // The history grows in each case, also when the listener's kind is not fired at all.
        EXPECT_GT(quiet->GetUndoBuffer().GetRecordCount(), records);
        // The listener ends with this pass of the loop, so the store must let go of it first.
        events.UnregisterAllObjectTriggers(*first);
        // Each round costs the player 5, which would be 20 over the four cases; resetting the life
        // total keeps the rounds independent.
        target->SetLifeTotal(20, true, true);
    }
}

// The counting notices, for a tool or a test that wants to know what the rules reported.
TEST_F(TriggerStoreTest, HeadlessNoticesAreCountedByKindAndEvent)
{
    // Stands alone and is not entered in the services, so only the calls made here are counted.
    CHeadlessEventNotices counted;
    DuelEvent event = DuelEvent::Of(EVENT_DREW_CARD);
    counted.NoteStatisticsEvent(*duel, true, event);
    counted.NoteStatisticsEvent(*duel, false, event);
    counted.NoteStatisticsEvent(*duel, true, event);
    counted.NoteStackPopped(*duel, 4, true);
    counted.ShowEventHint(*duel, 99, nullptr, nullptr, 0); // beyond the events: not counted
    EXPECT_EQ(counted.Count(CHeadlessEventNotices::STATISTICS_REAL, EVENT_DREW_CARD), 2);
    EXPECT_EQ(counted.Count(CHeadlessEventNotices::STATISTICS_CONSIDERED, EVENT_DREW_CARD), 1);
    // The real pop is found under 1, not under its entry number 4.
    EXPECT_EQ(counted.Count(CHeadlessEventNotices::STACK_POPPED, 1), 1);
    EXPECT_EQ(counted.Count(CHeadlessEventNotices::HINT, 99), 0);
    // Empties the counters, so one object can serve several measurements.
    counted.Reset();
    EXPECT_EQ(counted.Count(CHeadlessEventNotices::STATISTICS_REAL, EVENT_DREW_CARD), 0);
}

} // namespace
