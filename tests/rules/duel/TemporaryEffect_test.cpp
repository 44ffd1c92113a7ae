// Temporary effects: the end check of each duration (and the cleanup step's discard that nothing
// ends in), the power and toughness kinds, the until-end-of-turn answer of objects while an
// effect applies, and the undo records of adding and ending.
#include "rules/duel/DuelFixture.h"

#include "rules/duel/DataChest.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TemporaryEffect.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace VOR;

// An ability whose answers each test sets through plain fields and which notes how the effect list
// calls it. The list keeps a pointer to it, so it has to outlive the effects added with it.
class FakeEffectAbility : public ITemporaryEffectAbility {
public:
    explicit FakeEffectAbility(int32_t duration) : duration(duration) {}
    int32_t GetAbilityId() const override { return id; }
    int32_t GetDuration() const override { return duration; }
    bool HasDurationScript() const override { return hasScript; }
    bool DurationScriptHolds(CDuel&, CObject*, CPlayer*, CDataChest* chest) override
    {
        // Notes whether the list had put an object into the chest for the script to look at; the
        // chest may be null.
        sawAffected = chest && chest->GetCardPtr(CHEST_KEY_ITERATED_OBJECT) != nullptr;
        return scriptHolds;
    }
    uint32_t GetLayerMask() const override { return mask; }
    void ApplyContinuous(CDuel&, CTemporaryEffect& effect, int32_t layer) override
    {
        layers.push_back(layer);
        if (CObject* object = effect.GetAffectedObject()) {
            // Sampled during the call because the object gives this answer just while an effect is
            // being applied to it.
            untilEndOfTurnSeen = object->IsApplyingUntilEndOfTurnEffect();
            object->GetCharacteristics().AddPower(1);
        }
    }

    int32_t duration;
    int32_t id = 0x7701;
    bool hasScript = false, scriptHolds = false, sawAffected = false, untilEndOfTurnSeen = false;
    // One bit per layer: 1u << 7 asks to be applied in layer 7 alone.
    uint32_t mask = 1u << 7;
    std::vector<int32_t> layers;
};

class TemporaryEffectTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        duel->SetRunning(true);
        ash = duel->GetPlayers()[0];
        duel->GetTurnStructure().Reset(ash->GetTeam());
        effects = &duel->GetTemporaryEffects();
        // Two different cards from the same library, so effects on one can be told from effects on
        // the other, which is also the source.
        bear = ash->GetLibrary().at(0);
        source = ash->GetLibrary().at(1);
    }
    void TearDown() override
    {
        // The list belongs to the duel, so it is cleared while the duel still exists.
        effects->Clear();
        duel.reset();
        DuelFixture::TearDown();
    }
    // Fills in what the tests have in common: the source card and its player. The default kind is
    // the one that works through an ability; the power and toughness kinds pass null for it.
    TemporaryEffectValues on(CObject* affected, ITemporaryEffectAbility* ability, int32_t kind = TEMPORARY_EFFECT_LAYERS)
    {
        TemporaryEffectValues values;
        values.kind = kind;
        values.source = source;
        values.player = ash;
        values.ability = ability;
        values.affectedObject = affected;
        return values;
    }
    CDataChestRef chestWithSource(bool withSource)
    {
        // Adopt takes over the reference that Acquire returns without adding one, so the count is
        // 1 while the test alone holds the chest.
        CDataChestRef chest = CDataChestRef::Adopt(duel->GetLoggedChests().Acquire(CHEST_TAG_SCRATCH));
        // An effect finds its source in the chest under this key. Leaving it out is how a test
        // says that the source is gone.
        if (withSource) chest->SetCardPtr(TRIGGER_KEY_SELF, source);
        return chest;
    }

    std::unique_ptr<CDuel> duel;
    CTemporaryEffectList* effects = nullptr;
    CPlayer* ash = nullptr;
    CObject* bear = nullptr;
    CObject* source = nullptr;
};

TEST_F(TemporaryEffectTest, EachDurationEndsInItsOwnTime)
{
    // The cleanup step counts as two moments, since no duration ends while its discard is still
    // going on.
    enum When { MAIN,
                DISCARDING,
                CLEANUP_AFTER_DISCARD };
    // For a script duration, scriptHolds set to true means that the effect has ended, and an
    // ability without a script has ended at once. The expected answer is used twice, for HasEnded
    // and for whether Add refuses the effect.
    struct Case {
        const char* what;
        int32_t duration;
        bool withSource;
        bool hasScript, scriptHolds;
        When when;
        bool expectEnded;
    } cases[] = {
        {"until end of turn, main phase", DURATION_UNTIL_END_OF_TURN, true, false, false, MAIN, false},
        {"until end of turn, while discarding", DURATION_UNTIL_END_OF_TURN, true, false, false, DISCARDING, false},
        {"until end of turn, after the discard", DURATION_UNTIL_END_OF_TURN, true, false, false, CLEANUP_AFTER_DISCARD, true},
        {"effect source, still there", DURATION_EFFECT_SOURCE, true, false, false, MAIN, false},
        {"effect source, gone", DURATION_EFFECT_SOURCE, false, false, false, MAIN, true},
        {"forever, after the discard", DURATION_FOREVER, false, false, false, CLEANUP_AFTER_DISCARD, false},
        {"script that holds", DURATION_SCRIPT, true, true, true, MAIN, true},
        {"script that does not hold", DURATION_SCRIPT, true, true, false, MAIN, false},
        {"script that does not hold, while discarding", DURATION_SCRIPT, true, true, true, DISCARDING, false},
        {"no script: ends at once", DURATION_SCRIPT, true, false, false, MAIN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTurnStructure& turn = duel->GetTurnStructure();
        // Entering the cleanup step leaves it at its discard; RunCleanupStep then takes it past
        // that point.
        turn.EnterStep(c.when == MAIN ? STEP_MAIN_1 : STEP_CLEANUP);
        if (c.when == CLEANUP_AFTER_DISCARD) turn.RunCleanupStep();
        FakeEffectAbility ability(c.duration);
        ability.hasScript = c.hasScript;
        ability.scriptHolds = c.scriptHolds;
        CDataChestRef chest = chestWithSource(c.withSource);
        EXPECT_EQ(effects->HasEnded(&ability, source, ash, chest.get()), c.expectEnded);

        // An effect that has ended already is not added, and nothing is recorded.
        const int32_t records = duel->GetUndoBuffer().GetRecordCount();
        // Add makes the same end check itself: it returns null for an effect that is already over
        // and writes one record for an effect it accepts.
        CTemporaryEffect* effect = effects->Add(on(bear, &ability), chest.get(), false);
        EXPECT_EQ(effect == nullptr, c.expectEnded);
        EXPECT_EQ(duel->GetUndoBuffer().GetRecordCount(), records + (c.expectEnded ? 0 : 1));
        // While discarding, the script isn't asked at all, so there is nothing for the ability to
        // have seen.
        if (c.hasScript && c.when != DISCARDING) {
            EXPECT_TRUE(ability.sawAffected) << "the check sees the affected object under -1008";
        }
        EXPECT_EQ(chest->FindCompartment(CHEST_KEY_ITERATED_OBJECT), nullptr) << "and the mark is gone again";
        // The ability and the chest last for one pass of the loop, so an effect that uses them has
        // to go before the next case.
        effects->Clear();
    }
}

// An until-end-of-turn effect outlives the discard of the cleanup step and ends when the step
// re-evaluates after it; while it applies, its object's changes are until end of turn.
TEST_F(TemporaryEffectTest, AnUntilEndOfTurnEffectEndsAfterTheCleanupDiscard)
{
    FakeEffectAbility ability(DURATION_UNTIL_END_OF_TURN);
    // Bits 2 and 7 are set, and the effect is applied once for each, from the lower layer to the
    // higher: 2, then 7.
    ability.mask = (1u << 7) | (1u << 2);
    CDataChestRef chest = chestWithSource(true);
    ASSERT_NE(effects->Add(on(bear, &ability), chest.get(), true), nullptr);
    ASSERT_EQ(effects->Count(), 1u);
    EXPECT_NE(effects->GetEffects().front()->GetChest(), chest.get()) << "copyChest gives the effect its own chest";
    // The copy carries the contents over, so the effect still finds its source in a chest of its
    // own.
    EXPECT_EQ(effects->GetEffects().front()->GetChest()->GetCardPtr(TRIGGER_KEY_SELF), source);

    effects->Apply();
    EXPECT_EQ(ability.layers, (std::vector<int32_t>{2, 7}));
    EXPECT_TRUE(ability.untilEndOfTurnSeen);
    EXPECT_FALSE(bear->IsApplyingUntilEndOfTurnEffect()) << "only while it applies";

    CTurnStructure& turn = duel->GetTurnStructure();
    turn.EnterStep(STEP_CLEANUP);
    ASSERT_EQ(turn.GetCleanupProgress(), CLEANUP_DISCARDING);
    // The same re-evaluation that ends the effect further down runs here during the discard, which
    // shows that the moment decides and not the call.
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    EXPECT_EQ(effects->Count(), 1u) << "the discard ends nothing";
    // Taken just before the step runs, so the search below looks at new records alone. It goes
    // through each of them because the step may write others around the removal.
    const int32_t records = duel->GetUndoBuffer().GetRecordCount();
    turn.RunCleanupStep(); // the discard is done at once; the re-evaluation after it ends the effect
    EXPECT_EQ(turn.GetCleanupProgress(), CLEANUP_DONE);
    EXPECT_EQ(effects->Count(), 0u);
    bool removed = false;
    for (int32_t i = records; i < duel->GetUndoBuffer().GetRecordCount(); ++i)
        removed = removed || duel->GetUndoBuffer().RecordAt(i)->kind == UNDO_TEMPORARY_EFFECT_REMOVE;
    EXPECT_TRUE(removed);
}

TEST_F(TemporaryEffectTest, PowerAndToughnessKindsChangeTheAffectedObject)
{
    const int32_t power = bear->GetCharacteristics().GetPower();
    const int32_t toughness = bear->GetCharacteristics().GetToughness();
    TemporaryEffectValues add = on(bear, nullptr, TEMPORARY_EFFECT_ADD_PT);
    // For both power and toughness kinds value2 is the power and value3 the toughness. Here they
    // are added, +2 and -1, so the check is against the values read beforehand.
    add.value2 = 2;
    add.value3 = -1;
    ASSERT_NE(effects->Add(add, nullptr, false), nullptr);
    effects->Apply();
    EXPECT_EQ(bear->GetCharacteristics().GetPower(), power + 2);
    EXPECT_EQ(bear->GetCharacteristics().GetToughness(), toughness - 1);

    effects->Clear();
    // The set kind replaces the numbers, so the source card ends at exactly 4/5 whatever it had
    // before.
    TemporaryEffectValues set = on(source, nullptr, TEMPORARY_EFFECT_SET_PT);
    set.value2 = 4;
    set.value3 = 5;
    effects->Add(set, nullptr, false);
    effects->Apply();
    EXPECT_EQ(source->GetCharacteristics().GetPower(), 4);
    EXPECT_EQ(source->GetCharacteristics().GetToughness(), 5);
    // A second application would drop an effect that had ended; this one has no ability and so no
    // duration that could end it.
    effects->Apply();
    EXPECT_EQ(effects->Count(), 1u) << "kinds other than 0 are never end-checked";
}

// Adding and ending are history: the roll-back takes an added effect away and gives an ended
// one back with its chest and its id; an object that goes takes its effects with it.
TEST_F(TemporaryEffectTest, EffectsAreUndoneAndLeaveWithTheirObject)
{
    FakeEffectAbility ability(DURATION_EFFECT_SOURCE);
    CUndoBuffer& undo = duel->GetUndoBuffer();
    CDataChestRef chest = chestWithSource(true);
    // The record count is also the index of the next record, so it serves to look up the record of
    // the add and, later, to roll back to just before it.
    const int32_t beforeAdd = undo.GetRecordCount();
    TemporaryEffectValues values = on(bear, &ability);
    values.value = 7;
    values.value2 = 3;
    values.value3 = -2;
    // With copyChest false the effect shares the test's chest and holds a reference of its own,
    // which is why the counts are checked further down.
    CTemporaryEffect* effect = effects->Add(values, chest.get(), false);
    ASSERT_NE(effect, nullptr);
    const int32_t id = effect->GetId();
    const CUndoRecord* added = undo.RecordAt(beforeAdd);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->kind, UNDO_TEMPORARY_EFFECT_ADD);
    EXPECT_EQ(added->ObjectAt(12), source);
    EXPECT_EQ(added->Int(16), ability.id);
    // The chest is recorded by its index in the pool, not by its address.
    EXPECT_EQ(added->Int(24), chest->GetPoolIndex());
    EXPECT_EQ(added->Int(28), id);
    EXPECT_EQ(added->ObjectAt(32), bear);
    EXPECT_EQ(added->Int(40), 7);
    // One field holds two values: value2 in the low half and value3 in the high half. The -2
    // checks that the sign survives the packing.
    EXPECT_EQ(added->LowHalf(48), 3);
    EXPECT_EQ(added->HighHalf(48), -2);

    // The source goes: the next application ends the effect.
    chest->RemoveCompartment(TRIGGER_KEY_SELF, true);
    // Taken after the source was removed, so the next record is the effect's removal, and rolling
    // back to here brings back the effect but not the source.
    const int32_t beforeEnd = undo.GetRecordCount();
    effects->Apply();
    ASSERT_EQ(effects->Count(), 0u);
    EXPECT_EQ(undo.RecordAt(beforeEnd)->kind, UNDO_TEMPORARY_EFFECT_REMOVE);
    // The ended effect has given up its reference, leaving the test's own.
    EXPECT_EQ(chest->GetReferences(), 1);

    undo.RollBackTo(beforeEnd);
    ASSERT_EQ(effects->Count(), 1u);
    const CTemporaryEffect& back = *effects->GetEffects().front();
    EXPECT_EQ(back.GetId(), id);
    // The restored effect uses the same chest as before, not a copy.
    EXPECT_EQ(back.GetChest(), chest.get());
    EXPECT_EQ(back.GetAffectedObject(), bear);
    EXPECT_EQ(back.GetValue2(), 3);
    EXPECT_EQ(back.GetValue3(), -2);
    // Rolling back writes no history of its own; the count is back where it was before the end.
    EXPECT_EQ(undo.GetRecordCount(), beforeEnd);
    // Undoing the add takes the effect away again and releases the chest reference it had
    // regained. The reference named back points to that effect and is not used after this.
    undo.RollBackTo(beforeAdd);
    EXPECT_EQ(effects->Count(), 0u);
    EXPECT_EQ(chest->GetReferences(), 1);

    // The source has to be in the chest again, or both adds below would be refused as already
    // ended.
    chest->SetCardPtr(TRIGGER_KEY_SELF, source, true);
    effects->Add(on(bear, &ability), chest.get(), false);
    effects->Add(on(source, &ability), chest.get(), false);
    const int32_t beforeLeave = undo.GetRecordCount();
    effects->RemoveForObject(*bear);
    ASSERT_EQ(effects->Count(), 1u);
    EXPECT_EQ(effects->GetEffects().front()->GetAffectedObject(), source);
    // One effect left with its object, so one record was written; the effect on the source card
    // stays, though both share a chest and an ability.
    EXPECT_EQ(undo.GetRecordCount(), beforeLeave + 1);
}

} // namespace
