// Damage on a headless board: the damage kinds (marked damage, wither and infect counters, the
// deathtouch list) with their records and roll-back, shields consulted once per damage round,
// regeneration shields and the lethal-damage tests.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/StateBasedActions.h"

#include <gtest/gtest.h>

namespace {

using namespace VOR;

// These two are found by name, while deathtouch has a constant. Calling the reference gives the
// number that SetCharacteristic takes, which is why the tables write infect() and wither().
const CCharacteristicRef infect("CHARACTERISTIC_INFECT");
const CCharacteristicRef wither("CHARACTERISTIC_WITHER");

// One board is built for each test and shared by all cases of a table. A case therefore has to
// clear the damage, shields and characteristics the one before it left on the bear or the drake.
class ObjectDamageTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the duel, then the board, which is built on that
        // duel.
        DuelFixture::SetUp();
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        ASSERT_TRUE(board->Build(R"(
            battlefield ash   bear   types=creature power=2 toughness=4
            battlefield brine drake  types=creature power=5 toughness=5
            battlefield brine imp    types=creature power=1 toughness=1
            hand        ash   spell  types=sorcery
        )"));
        bear = board->Get("bear");
        drake = board->Get("drake");
        ash = board->Seat("ash");
        // The number of the -1/-1 counter is asked of the duel's counter types, so the tests do
        // not fix it themselves.
        minus = static_cast<int32_t>(duel->GetCounterTypes().MinusOneMinusOne());
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the board was made from the duel, so it goes
        // first.
        board.reset();
        duel.reset();
        DuelFixture::TearDown();
    }
    // The number of records so far, used as the mark that RollBackTo later returns to.
    int32_t Position() { return duel->GetUndoBuffer().GetRecordCount(); }
    // Queues the damage and runs the damage rounds.
    void Deal(int32_t amount, CObject* source, CObject* toObject, CPlayer* toPlayer, uint32_t flags = 0)
    {
        // Callers name either an object or a player as the receiver and pass null for the other.
        // One call is one damage round, so two calls test what carries over between rounds.
        duel->GetStateBasedActions().QueueDamage(amount, source, toObject, toPlayer, flags);
        duel->GetStateBasedActions().ResolveDamageEvents(false);
    }

    std::unique_ptr<CDuel> duel;
    std::unique_ptr<duel_test::BoardBuilder> board;
    CObject* bear = nullptr;
    CObject* drake = nullptr;
    CPlayer* ash = nullptr;
    int32_t minus = 0;
};

// Hands the damage straight to the bear, without the queue and its rounds. Wither and infect turn
// 2 damage into two -1/-1 counters and mark nothing, so two infect hits give 4 counters and 0
// damage. Deathtouch marks damage as usual and also lists the victim, once however often it is
// hit.
TEST_F(ObjectDamageTest, DamageKindsMarkDamageOrCountersAndRollBack)
{
    struct Case {
        const char* name;
        int32_t characteristic; // of the source, -1 none
        int32_t hits;           // how often 2 damage is dealt
        int32_t expectDamage, expectCounters;
        size_t expectDeathtouchVictims;
    };
    const Case cases[] = {
        {"plain", -1, 1, 2, 0, 0},
        {"plain twice", -1, 2, 4, 0, 0},
        {"wither", wither(), 1, 0, 2, 0},
        {"infect", infect(), 2, 0, 4, 0},
        {"deathtouch", CHARACTERISTIC_DEATHTOUCH, 1, 2, 0, 1},
        {"deathtouch twice lists once", CHARACTERISTIC_DEATHTOUCH, 2, 4, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.characteristic, -2);
        CCardCharacteristics& source = drake->GetCharacteristics();
        // All three are written in every case, which also switches off what the previous case
        // switched on. The -1 of the plain cases matches none of them.
        for (int32_t k : {infect(), wither(), static_cast<int32_t>(CHARACTERISTIC_DEATHTOUCH)})
            source.SetCharacteristic(k, k == c.characteristic);
        const int32_t start = Position();
        for (int32_t i = 0; i < c.hits; ++i) {
            DamageEntry entry;
            entry.amount = 2;
            entry.source = drake;
            entry.receivingObject = bear;
            bear->TakeDamage(entry);
        }
        EXPECT_EQ(bear->GetDamage(), c.expectDamage);
        EXPECT_EQ(bear->GetCounterCount(minus), c.expectCounters);
        EXPECT_EQ(duel->GetStateBasedActions().GetDeathtouchVictims().size(), c.expectDeathtouchVictims);
        EXPECT_EQ(duel_test::CountRecords(*duel, UNDO_DAMAGE_DEALT) > 0, true);
        // The record of the dealt damage has to be the last one a hit writes, so it is read from
        // the end of the log.
        const CUndoRecord* dealt = duel->GetUndoBuffer().LastRecord();
        ASSERT_EQ(dealt->kind, UNDO_DAMAGE_DEALT);
        // The fields are read by their offsets in the record: source at 12, receiver at 20, amount
        // at 24. A change to the record's layout has to be carried over here. The amount is that
        // of one hit, so it is 2 even after two hits.
        EXPECT_EQ(dealt->ObjectAt(12), drake);
        EXPECT_EQ(dealt->ObjectAt(20), bear);
        EXPECT_EQ(dealt->Int(24), 2);
        // Takes back all hits of the case at once. It runs before the state-based check, so the
        // marked damage and the counters are already gone when that check looks at the bear.
        duel->GetUndoBuffer().RollBackTo(start);
        EXPECT_EQ(bear->GetDamage(), 0);
        EXPECT_EQ(bear->GetCounterCount(minus), 0);
        duel->GetStateBasedActions().CheckStateBasedActions(); // empties the deathtouch list
    }
}

TEST_F(ObjectDamageTest, DeathtouchDestroysAtTheNextCheck)
{
    drake->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_DEATHTOUCH, true);
    // One damage is far from lethal for toughness 4, so only the deathtouch list can account for
    // the bear's death below.
    Deal(1, drake, bear, nullptr);
    EXPECT_EQ(bear->GetDamage(), 1);
    duel->GetStateBasedActions().CheckStateBasedActions();
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(bear->GetZone(), ZONE_GRAVEYARD);
    EXPECT_TRUE(duel->GetStateBasedActions().GetDeathtouchVictims().empty());
}

// The hits of a case are dealt one round each, and the expected damage is their sum after
// prevention. No case reaches 4, the bear's toughness, so the same bear lasts through the table.
TEST_F(ObjectDamageTest, ShieldsActOnceInADamageRound)
{
    CObject* imp = board->Get("imp");
    struct Case {
        const char* name;
        int32_t shieldKind; // -1 none, else a DamageShieldKind
        int32_t shieldAmount;
        bool excludesCombat;
        std::vector<int32_t> hits; // amounts dealt round after round by the drake to the bear
        uint32_t flags;
        int32_t expectDamage;
    };
    // A standing shield of 2 acts anew each round: 3 and 3 leave 1 and 1, together 2. A "next"
    // shield of 3 is used up: the first 2 are stopped, 1 is left, and the second 2 leave 1. For
    // the standing shield an amount of 0 means that all damage is prevented.
    const Case cases[] = {
        {"no shield", -1, 0, false, {3}, 0, 3},
        // A round settles its damage twice: a shield that is never used up must still act once.
        {"prevent 2 of 5", SHIELD_PREVENT_DAMAGE, 2, false, {5}, 0, 3},
        {"prevent 2, every round", SHIELD_PREVENT_DAMAGE, 2, false, {3, 3}, 0, 2},
        {"prevent all", SHIELD_PREVENT_DAMAGE, 0, false, {3, 4}, 0, 0},
        {"prevent next 2 of 3", SHIELD_PREVENT_NEXT_DAMAGE, 2, false, {3}, 0, 1},
        {"prevent next 3, then used up", SHIELD_PREVENT_NEXT_DAMAGE, 3, false, {2, 2}, 0, 1},
        {"protection", SHIELD_PROTECTION, 0, false, {3}, 0, 0},
        {"cannot be prevented", SHIELD_PREVENT_DAMAGE, 0, false, {3}, DAMAGE_UNPREVENTABLE, 3},
        {"combat excluded", SHIELD_PREVENT_DAMAGE, 0, true, {3}, DAMAGE_COMBAT, 3},
        {"combat excluded, noncombat damage", SHIELD_PREVENT_DAMAGE, 0, true, {3}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shields and damage from the previous case would otherwise be added to this one.
        bear->GetDamageShields().Clear();
        bear->SetDamage(0);
        if (c.shieldKind == SHIELD_PREVENT_DAMAGE) bear->AddPreventShield(c.shieldAmount, c.excludesCombat);
        // The last argument limits the shield to one source; null lets it act against any.
        if (c.shieldKind == SHIELD_PREVENT_NEXT_DAMAGE) bear->AddPreventNextShield(c.shieldAmount, c.excludesCombat, nullptr);
        if (c.shieldKind == SHIELD_PROTECTION) bear->AddProtectionShield();
        for (int32_t amount : c.hits) Deal(amount, drake, bear, nullptr, c.flags);
        EXPECT_EQ(bear->GetDamage(), c.expectDamage);
    }

    // A shield limited to one source leaves the others' damage alone.
    bear->GetDamageShields().Clear();
    bear->SetDamage(0);
    // The shield could stop all 3 damage, but it is bound to the imp: the drake's 2 are marked and
    // the imp's 1 is stopped.
    bear->AddPreventNextShield(5, false, imp);
    Deal(2, drake, bear, nullptr);
    Deal(1, imp, bear, nullptr);
    EXPECT_EQ(bear->GetDamage(), 2);
    EXPECT_TRUE(bear->IsProtectedFrom(drake) == false);
}

TEST_F(ObjectDamageTest, PlayersShieldsAndTheRebuildOfShields)
{
    const int32_t life = ash->GetLifeTotal();
    // The shield stops the first 2 whole and has 1 left for the second 2, so a single point
    // reaches the player.
    ash->GetDamageShields().AddPreventNextDamage(3, false, nullptr, nullptr);
    Deal(2, drake, nullptr, ash);
    Deal(2, drake, nullptr, ash);
    EXPECT_EQ(ash->GetLifeTotal(), life - 1);
    EXPECT_EQ(drake->GetLastDamageAmountDealt(), 1); // what got through in the last round
    // The continuous-effect pass rebuilds every list from the effects that make shields.
    bear->AddProtectionShield();
    duel->SetRunning(true);
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    // The bear's shield was added by hand and no effect stands behind it, so the rebuild leaves it
    // out.
    EXPECT_EQ(bear->GetDamageShields().GetCount(), 0u);
    EXPECT_EQ(ash->GetDamageShields().GetCount(), 0u);
}

// Follows the shield count through adding, use, clearing and roll-back: 0, 2, 1, 0 and back to the
// 0 at the start.
TEST_F(ObjectDamageTest, RegenerationShieldsAreLoggedAndUsedByDestruction)
{
    const int32_t start = Position();
    board->Get("spell")->AddRegenerationShield();
    EXPECT_EQ(board->Get("spell")->GetRegenerationShields(), 0); // off the battlefield: nothing
    bear->AddRegenerationShield();
    bear->AddRegenerationShield();
    EXPECT_EQ(bear->GetRegenerationShields(), 2);
    bear->SetDamage(4);
    // Destruction with a shield left spends it instead of moving the bear: it stays, is tapped and
    // loses its 4 marked damage.
    bear->Destroy(nullptr, true);
    EXPECT_EQ(bear->GetZone(), ZONE_BATTLEFIELD);
    EXPECT_EQ(bear->GetRegenerationShields(), 1);
    EXPECT_TRUE(bear->IsTapped());
    EXPECT_EQ(bear->GetDamage(), 0);
    bear->ClearRegenerationShields();
    // Two shields added, one used and the rest cleared make four records. The attempt on the card
    // in hand logs none.
    EXPECT_EQ(duel_test::CountRecords(*duel, UNDO_REGENERATION_SHIELDS), 4);
    duel->GetUndoBuffer().RollBackTo(start);
    EXPECT_EQ(bear->GetRegenerationShields(), 0);
    EXPECT_FALSE(bear->IsTapped());
}

// The damage asked about is compared with what the marked damage leaves of the toughness. With 2
// marked, 2 more are lethal, but an extra of 1 raises the need to 3. With 6 marked on toughness 4
// the remainder is held at 0, not -2, and even an amount of 0 is lethal.
TEST_F(ObjectDamageTest, LethalDamageTests)
{
    struct Case {
        const char* name;
        int32_t marked, amount;
        bool deathtouch;
        int32_t extra;
        bool shield, indestructible;
        bool expectLethal;
        int32_t expectLeft;
    };
    // The bear has toughness 4.
    const Case cases[] = {
        {"exactly lethal", 0, 4, false, 0, false, false, true, 4},
        {"short by one", 0, 3, false, 0, false, false, false, 4},
        {"marked damage counts", 2, 2, false, 0, false, false, true, 2},
        {"extra raises the need", 2, 2, false, 1, false, false, false, 2},
        {"deathtouch", 0, 1, true, 0, false, false, true, 4},
        {"deathtouch needs some damage", 0, 0, true, 0, false, false, false, 4},
        {"a regeneration shield", 0, 9, false, 0, true, false, false, 4},
        {"indestructible", 0, 9, false, 0, false, true, false, 4},
        {"damage beyond toughness", 6, 0, false, 0, false, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bear->SetDamage(c.marked);
        // Written in every case, like the damage and the indestructible mark, so nothing carries
        // over from the row before.
        bear->SetRegenerationShields(c.shield ? 1 : 0);
        bear->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_INDESTRUCTIBLE, c.indestructible);
        EXPECT_EQ(bear->GetLethalDamage(c.amount, c.deathtouch, false, c.extra), c.expectLethal);
        EXPECT_EQ(bear->GetToughnessLeft(), c.expectLeft);
        int32_t left = -1;
        // Answers true only if damage is marked, and only then is the value in left compared; for
        // an undamaged bear the test leaves it alone.
        EXPECT_EQ(bear->GetRemainingToughness(left), c.marked != 0);
        if (c.marked != 0) {
            EXPECT_EQ(left, c.expectLeft);
        }
        EXPECT_EQ(bear->HasLethalDamageMarked(), c.marked >= 4);
    }
    // The last case left 6 damage marked and no toughness over, yet this is false: it goes by the
    // toughness itself and not by what damage leaves of it. Only setting the toughness to 0 makes
    // it true.
    EXPECT_FALSE(bear->HasNoToughness());
    bear->GetCharacteristics().SetToughness(0);
    EXPECT_TRUE(bear->HasNoToughness());
}

} // namespace
