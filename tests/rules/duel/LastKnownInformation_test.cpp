// The last-known-information store: an object leaving its zone is forgotten by the chests that
// name it, except that a shielded compartment is pointed at a slot holding the object as it was
// and a protected one keeps it once; a trigger waiting with such a chest reads the slot, and a
// ceased token named by a chest is not reused for a new token.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/ScriptedDuelFixture.h"
#include "rules/duel/TestCard.h"

#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace VOR;

class LastKnownInformationTest : public duel_test::ScriptedDuelFixture {
protected:
    static bool IsSlot(const CObject* object)
    {
        return object && !object->GetSpec() && (uint32_t(object->GetId()) & CObject::SLOT_ID_BIT) != 0;
    }
    void ResolveEverything()
    {
        for (int32_t i = 0; i < 10; ++i) {
            for (CPlayer* player : duel->GetPlayers()) player->ProcessDecisions();
            if (!duel->GetStack().IsEmpty()) duel->GetStack().ResolveTop();
            duel->GetTriggerStore().PutPendingTriggersOnStack(*duel);
        }
    }
    // Two creatures of Ash's on the battlefield, a 1/1 and a 3/3, and the duel's chest to name
    // them in.
    bool BuildTwoCreatures()
    {
        creatures = std::make_unique<duel_test::BoardBuilder>(*duel);
        if (!creatures->Build("battlefield ash first types=creature power=1 toughness=1\n"
                              "battlefield ash second types=creature power=3 toughness=3"))
            return false;
        chest = duel->GetDuelDataChest();
        first = creatures->Get("first");
        second = creatures->Get("second");
        return chest && first && second;
    }
    CardSpecPtr LoadCard(const char* name, const char* text) { return duel_test::LoadTestCard(name, text); }

    std::unique_ptr<duel_test::BoardBuilder> creatures;
    CDataChest* chest = nullptr;
    CObject* first = nullptr;
    CObject* second = nullptr;
};

// A compartment of the duel's chest names a creature with counters that dies; what each kind of
// compartment names afterwards, and that the history steps back over it.
TEST_F(LastKnownInformationTest, ChestsForgetADepartedObjectByTheirFlags)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash bear types=creature power=2 toughness=2 counters=1:2"));
    CObject* bear = board.Get("bear");
    ASSERT_NE(bear, nullptr);
    CDataChest* chest = duel->GetDuelDataChest();
    ASSERT_NE(chest, nullptr);
    ASSERT_TRUE(chest->IsLogged());

    struct Case {
        const char* what;
        int32_t key;
        int32_t flags;
    } cases[] = {
        {"a plain compartment forgets it", 0, 0},
        {"a shielded compartment names its last known information", 1, CHEST_FLAG_LKI_SHIELD},
        {"a protected compartment keeps it once and loses the protection", 2, CHEST_FLAG_PROTECTED},
    };
    for (const Case& c : cases) {
        chest->SetCardPtr(c.key, bear);
        if (c.flags) chest->OrFlags(c.key, c.flags);
    }
    const int32_t start = duel->GetUndoBuffer().GetRecordCount();
    bear->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    ASSERT_EQ(bear->GetZone(), ZONE_GRAVEYARD);
    ASSERT_EQ(bear->GetCounters().size(), 0u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CObject* named = chest->GetCardPtr(c.key);
        switch (c.flags) {
        case 0: EXPECT_EQ(named, nullptr); break;
        case CHEST_FLAG_LKI_SHIELD:
            ASSERT_TRUE(IsSlot(named));
            EXPECT_EQ(named->GetZone(), ZONE_BATTLEFIELD) << "as it was where it left";
            EXPECT_EQ(named->GetOwner(), ash);
            EXPECT_EQ(named->GetCounterCount(1), 2) << "its counters as they were";
            EXPECT_EQ(named->GetChestReferences(), 1);
            break;
        default:
            EXPECT_EQ(named, bear);
            EXPECT_EQ(chest->GetFlags(c.key) & CHEST_FLAG_PROTECTED, 0);
            break;
        }
    }

    duel->GetUndoBuffer().RollBackTo(start);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chest->GetCardPtr(c.key), bear) << "stepping back names the creature again";
        EXPECT_EQ(chest->GetFlags(c.key), c.flags);
    }
}

// Slots are not handed out twice while they are named, and one is free again once nothing names it.
TEST_F(LastKnownInformationTest, ASlotIsKeptWhileNamedAndFreedAfter)
{
    ASSERT_TRUE(BuildTwoCreatures());
    for (auto [key, object] : {std::pair{0, first}, std::pair{1, second}}) {
        chest->SetCardPtr(key, object);
        chest->OrFlags(key, CHEST_FLAG_LKI_SHIELD);
    }
    first->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    CObject* firstSlot = chest->GetCardPtr(0);
    ASSERT_TRUE(IsSlot(firstSlot));
    second->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    CObject* secondSlot = chest->GetCardPtr(1);
    ASSERT_TRUE(IsSlot(secondSlot));
    EXPECT_NE(secondSlot, firstSlot) << "a named slot is not taken again";
    EXPECT_EQ(firstSlot->GetCharacteristics().GetPower(), 1);
    EXPECT_EQ(secondSlot->GetCharacteristics().GetPower(), 3);

    // The first slot is no longer named; the next departure may take it, the second stays.
    chest->RemoveCompartment(0);
    EXPECT_EQ(firstSlot->GetChestReferences(), 0);
    for (int32_t i = 0; i < CObjectSlotPool::SLOTS + 1; ++i) {
        CObject* again = i % 2 ? first : second;
        if (again->GetZone() != ZONE_GRAVEYARD) continue;
        chest->SetCardPtr(2, again);
        chest->OrFlags(2, CHEST_FLAG_LKI_SHIELD);
        again->PutInHand();
        PerformQueuedZoneMoves(*duel);
        EXPECT_NE(chest->GetCardPtr(2), secondSlot);
        chest->RemoveCompartment(2);
    }
    EXPECT_EQ(chest->GetCardPtr(1), secondSlot);
    EXPECT_EQ(secondSlot->GetCharacteristics().GetPower(), 3) << "the named slot kept its snapshot";
}

// What a last-known-information snapshot answers, for comparing two duels' answers.
std::string DescribeSnapshot(const CObject* held)
{
    if (!held) return "none";
    std::ostringstream out;
    out << "object " << held->GetId() << " zone " << held->GetZone() << " owner "
        << (held->GetOwner() ? held->GetOwner()->GetUniqueId() : -1) << " counters " << held->GetCounterCount(1)
        << " tapped " << held->IsTapped() << " damage " << held->GetDamage() << " power "
        << held->GetCharacteristics().GetPower() << " toughness " << held->GetCharacteristics().GetToughness()
        << " characteristics " << held->GetCharacteristics().Hash();
    return out.str();
}

// A search copy kept in step by the main duel's records answers the same last known information:
// the departure's record names the object, and the copy's slot takes its snapshot as the object
// stood in the copy before it moved (its counters not yet removed by the move).
TEST_F(LastKnownInformationTest, ACopyKeptInStepAnswersTheSameLastKnownInformation)
{
    int32_t search = 1;
    std::string error;
    std::unique_ptr<CDuel> copy = CDuel::Create(duel_test::TwoPlayerConfig(), services, error, &search);
    ASSERT_NE(copy, nullptr) << error;
    CUndoBuffer& undo = duel->GetUndoBuffer();
    const int32_t from = copy->GetUndoBuffer().GetRecordCount();
    ASSERT_LE(from, undo.GetRecordCount());

    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash bear"));
    CObject* bear = board.Get("bear");
    bear->AddCounters(1, 2);
    bear->Tap();
    bear->SetDamage(1);
    CDataChest* chest = duel->GetDuelDataChest();
    chest->SetCardPtr(3, bear);
    chest->OrFlags(3, CHEST_FLAG_LKI_SHIELD);
    bear->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    const CObject* seen = chest->GetCardPtr(3);
    ASSERT_TRUE(IsSlot(seen));
    ASSERT_EQ(seen->GetCounterCount(1), 2);

    std::vector<CUndoRecord> records(static_cast<size_t>(undo.GetRecordCount() - from));
    int32_t count = static_cast<int32_t>(records.size());
    ASSERT_TRUE(undo.CopyRecordsAfter(from, records.data(), count));
    copy->GetUndoBuffer().AppendAndReplay(records.data(), count);
    const CDataChest* copied = copy->GetLoggedChests().PeekAt(chest->GetPoolIndex());
    ASSERT_NE(copied, nullptr);
    const CObject* copySeen = copied->GetCardPtr(3);
    ASSERT_TRUE(IsSlot(copySeen));
    EXPECT_NE(copySeen, seen);
    EXPECT_EQ(DescribeSnapshot(copySeen), DescribeSnapshot(seen));
    EXPECT_TRUE(copy->GetObjectSlots().GetFlagByte(copy->GetObjectSlots().SlotOf(copySeen))) << "the copy's slot is taken";
    const CObject* copyBear = copy->FindObjectByKey(bear->GetId());
    ASSERT_NE(copyBear, nullptr);
    EXPECT_EQ(copyBear->GetZone(), ZONE_GRAVEYARD);
    EXPECT_FALSE(copyBear->IsTapped()) << "the object itself moved on";
}

// Slots rotate: a compartment that a deep step back brings back may name a slot another departure
// has taken since. It no longer names that other object's snapshot, and stepping forward again
// gives the slot its later snapshot back.
TEST_F(LastKnownInformationTest, AStepBackPastASlotsReuseNamesNoOtherObjectsSnapshot)
{
    ASSERT_TRUE(BuildTwoCreatures());
    CUndoBuffer& undo = duel->GetUndoBuffer();
    chest->SetCardPtr(0, first);
    chest->OrFlags(0, CHEST_FLAG_LKI_SHIELD);
    first->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    CObject* slot = chest->GetCardPtr(0);
    ASSERT_TRUE(IsSlot(slot));
    const std::string earlier = DescribeSnapshot(slot);
    const int32_t named = undo.GetRecordCount();
    chest->RemoveCompartment(0);

    // The second creature leaves again and again until its snapshot lands in the same slot.
    bool reused = false;
    for (int32_t i = 0; i <= CObjectSlotPool::SLOTS && !reused; ++i) {
        chest->SetCardPtr(1, second);
        chest->OrFlags(1, CHEST_FLAG_LKI_SHIELD);
        if (second->GetZone() == ZONE_GRAVEYARD) second->PutInHand();
        else second->PutInGraveyard();
        PerformQueuedZoneMoves(*duel);
        reused = chest->GetCardPtr(1) == slot;
        if (!reused) chest->RemoveCompartment(1);
    }
    ASSERT_TRUE(reused);
    const int32_t end = undo.GetRecordCount();
    const std::string later = DescribeSnapshot(slot);
    ASSERT_NE(later, earlier);

    undo.SetReplaying(true);
    undo.SetBackwards(true);
    while (undo.GetPosition() > named) undo.StepBack();
    EXPECT_EQ(chest->GetCompartmentKind(1), CHEST_EMPTY);
    const CObject* back = chest->GetCardPtr(0);
    EXPECT_TRUE(back == nullptr || DescribeSnapshot(back) == earlier) << "the compartment names " << DescribeSnapshot(back);
    EXPECT_NE(back, slot);
    undo.SetBackwards(false);
    while (undo.GetPosition() < end) undo.StepForward();
    EXPECT_EQ(chest->GetCardPtr(1), slot);
    EXPECT_EQ(DescribeSnapshot(slot), later);
    undo.Resume(false);
}

// A watcher that gains life when another creature dies, reading the dying creature through its
// last known information when the trigger resolves: the token it saw has ceased by then.
const char* const WATCHER = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="TEST_LKI_WATCHER"/><TITLE/><ORRERYID value="9231"/>
  <TYPE metaname="Creature"/><POWER value="1"/><TOUGHNESS value="1"/>
  <TRIGGERED_ABILITY active_zone="ZONE_BATTLEFIELD">
    <TRIGGER value="ZONECHANGE_END" simple_qualifier="Another" from_zone="ZONE_BATTLEFIELD" to_zone="ZONE_GRAVEYARD"/>
    <RESOLUTION_TIME_ACTION><![CDATA[
      local dying = TriggerObjectLKI()
      if dying ~= nil and dying:GetZone() == ZONE_GRAVEYARD and dying:GetOwner() == EffectController() then
        EffectController():GainLife(4)
      end
    ]]></RESOLUTION_TIME_ACTION>
  </TRIGGERED_ABILITY>
</Card_V2>
)";

const char* const SPARKLING = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="TEST_LKI_SPARKLING_TOKEN"/><TITLE/><ORRERYID value="9232"/><TOKEN/>
  <TYPE metaname="Creature"/><POWER value="1"/><TOUGHNESS value="1"/>
</Card_V2>
)";

TEST_F(LastKnownInformationTest, ADiesTriggerReadsACeasedTokenThroughItsLastKnownInformation)
{
    CardSpecPtr watcher = LoadCard("TEST_LKI_WATCHER", WATCHER);
    CardSpecPtr sparkling = LoadCard("TEST_LKI_SPARKLING_TOKEN", SPARKLING);
    ASSERT_NE(watcher, nullptr);
    ASSERT_NE(sparkling, nullptr);
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash watcher card=TEST_LKI_WATCHER"));
    duel->GetTurnStructure().EnterStep(STEP_MAIN_1);
    ASSERT_EQ(duel->PutTokens(1, sparkling, ash, nullptr, CDuel::TokenAttackTarget{}, false), 1);
    PerformQueuedZoneMoves(*duel);
    CObject* token = nullptr;
    for (CObject* object : *duel->GetDuelZone(ZONE_BATTLEFIELD))
        if (object->GetSpec() == sparkling.get()) token = object;
    ASSERT_NE(token, nullptr);
    const int32_t life = ash->GetLifeTotal();

    token->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    const std::vector<PendingTrigger>& pending = duel->GetTriggerStore().GetPendingTriggers();
    ASSERT_EQ(pending.size(), 1u);
    const CDataChestRef fired = CDataChestRef::Share(pending[0].chest.get());
    ASSERT_TRUE(fired);
    EXPECT_EQ(fired->GetCardPtr(TRIGGER_KEY_OBJECT_LKI), token);
    duel->GetStateBasedActions().Process();
    ASSERT_EQ(token->GetZone(), ZONE_CEASED);
    CObject* seen = fired->GetCardPtr(TRIGGER_KEY_OBJECT_LKI);
    ASSERT_TRUE(IsSlot(seen)) << "the waiting trigger names the token as it was";
    EXPECT_EQ(seen->GetZone(), ZONE_GRAVEYARD);
    EXPECT_EQ(fired->GetCardPtr(TRIGGER_KEY_OBJECT), nullptr) << "the plain key forgets it";

    ResolveEverything();
    EXPECT_EQ(ash->GetLifeTotal(), life + 4);
}

// A ceased token that a chest still names is not made into the next token of its card, so the
// chest never names a different token.
TEST_F(LastKnownInformationTest, ACeasedTokenNamedByAChestIsNotReused)
{
    CardSpecPtr sparkling = LoadCard("TEST_LKI_SPARKLING_TOKEN", SPARKLING);
    ASSERT_NE(sparkling, nullptr);
    duel->GetTurnStructure().EnterStep(STEP_MAIN_1);
    CDataChest* chest = duel->GetDuelDataChest();
    const auto newest = [&]() -> CObject* {
        CObject* found = nullptr;
        for (CObject* object : *duel->GetDuelZone(ZONE_BATTLEFIELD))
            if (object->GetSpec() == sparkling.get()) found = object;
        return found;
    };
    struct Case {
        const char* what;
        int32_t flags;
        bool stillNamed; // the compartment still names the ceased token
    } cases[] = {
        {"plain", 0, false},
        {"shielded", CHEST_FLAG_LKI_SHIELD, false},
        {"protected", CHEST_FLAG_PROTECTED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(duel->PutTokens(1, sparkling, ash, nullptr, CDuel::TokenAttackTarget{}, false), 1);
        PerformQueuedZoneMoves(*duel);
        CObject* token = newest();
        ASSERT_NE(token, nullptr);
        token->PutInGraveyard();
        PerformQueuedZoneMoves(*duel);
        // Named from the graveyard, as the token ceases there.
        chest->SetCardPtr(5, token);
        if (c.flags) chest->OrFlags(5, c.flags);
        duel->GetStateBasedActions().Process();
        ASSERT_EQ(token->GetZone(), ZONE_CEASED);
        EXPECT_EQ(chest->GetCardPtr(5) == token, c.stillNamed);

        ASSERT_EQ(duel->PutTokens(1, sparkling, brine, nullptr, CDuel::TokenAttackTarget{}, false), 1);
        PerformQueuedZoneMoves(*duel);
        CObject* other = newest();
        ASSERT_NE(other, nullptr);
        EXPECT_NE(chest->GetCardPtr(5), other) << "the chest names no other token";
        if (c.stillNamed) {
            EXPECT_NE(other, token);
        }
        chest->RemoveCompartment(5);
        other->PutInGraveyard();
        PerformQueuedZoneMoves(*duel);
        duel->GetStateBasedActions().Process();
    }
}

} // namespace
