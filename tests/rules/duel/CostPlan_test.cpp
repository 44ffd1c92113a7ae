// Cost plans in a headless duel: which entries can be paid, how large X may be, the mana text,
// paying entries the objects can pay (tapping, life, counters, random discards, scripted
// generic costs) and those whose items the player chooses, the payment record by cast kind, and
// what refuses or waits.
#include "rules/duel/CostPlan.h"

#include "engine/script/Lua.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Player.h"
#include "rules/duel/Query.h"
#include "rules/duel/TargetQuery.h"
#include "tests/rules/duel/AbilityFixture.h"
#include "tests/rules/duel/BoardBuilder.h"

#include <lua.hpp>

namespace {

using namespace VOR;

const char* const COSTLY = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="TEST_COSTLY"/><TITLE/><ORRERYID value="9200"/><TYPE metaname="Creature"/>
  <ACTIVATED_ABILITY><COST type="TapSelf"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><COST type="UntapSelf"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><COST type="Discard" item_count="2"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><COST type="RemoveCountersSelf" amount="2"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><COST type="Mana" mana_cost="{X}{X}{R}"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><COST type="AddCountersSelf" amount="*"/><COST type="Mana" mana_cost="{X}"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><COST type="Discard" item_count="*"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><COST type="Life" amount="3"/><COST type="TapSelf"/></ACTIVATED_ABILITY>
  <UTILITY_ABILITY qualifier="MULTIKICKER"><COST type="Life" amount="1"/></UTILITY_ABILITY>
  <UTILITY_ABILITY qualifier="FLASHBACK"><COST type="Life" amount="2"/></UTILITY_ABILITY>
  <ACTIVATED_ABILITY><COST type="Mana" mana_cost="{1}"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><COST type="Sacrifice" definition="0"/><COST_DEFINITION id="0"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><COST type="Generic"><PREREQUISITE>return true</PREREQUISITE><RESOLUTION_TIME_ACTION>PROBE.generic_paid = (PROBE.generic_paid or 0) + 1</RESOLUTION_TIME_ACTION></COST></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><COST type="Generic"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><COST type="Discard_at_random" item_count="2"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><COST type="SacrificeSelf"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><COST type="AddCountersSelf" amount="1"/></ACTIVATED_ABILITY>
</Card_V2>
)";

enum CostlyAbility : int32_t {
    TAP = 0,
    UNTAP = 1,
    DISCARD_TWO = 2,
    REMOVE_TWO = 3,
    X_X_RED = 4,
    COUNTERS_PER_X = 5,
    DISCARD_X = 6,
    LIFE_AND_TAP = 7,
    MULTIKICKER = 8,
    FLASHBACK = 9,
    ONE_MANA = 10,
    SACRIFICE_CHOSEN = 11,
    GENERIC = 12,
    GENERIC_UNCHECKED = 13,
    DISCARD_RANDOM = 14,
    SACRIFICE_SELF = 15,
    ADD_COUNTER = 16,
};

class CostPlanTest : public duel_test::AbilityFixture {
public: // the case table's set-ups reach the helpers
    CostPlanTest() : AbilityFixture(COSTLY, "TEST_COSTLY") {}

    const AbilityCost& Entry(int32_t ability, size_t entry = 0) { return *spec->GetAbility(ability)->costs[entry]; }
    const CCostCollection& Costs(int32_t ability) { return spec->GetAbility(ability)->costs; }
    // A plan for the relic's ability with the available mana given.
    CCostPlan Plan(int32_t ability, const wchar_t* available)
    {
        CCostPlan plan;
        const CManaCost mana(available);
        plan.SetUp(ash, relic, &Ability(ability), &mana);
        plan.AddCollection(Costs(ability), 1);
        return plan;
    }
    // Ash's hand holds exactly these objects of the test card.
    std::vector<CObject*> HandOf(int32_t count)
    {
        ash->DiscardHand();
        std::vector<CObject*> cards;
        for (int32_t i = 0; i < count; ++i) cards.push_back(Make(*ash, ZONE_HAND));
        return cards;
    }
};

TEST_F(CostPlanTest, WhichEntriesCanBePaid)
{
    struct Case {
        const char* what;
        int32_t ability;
        std::function<CObject*(CostPlanTest&)> setUp; // the object paying; null: the relic as it is
        bool payable;
    };
    const Case cases[] = {
        {"a summoning-sick creature cannot tap for a cost", TAP, nullptr, false},
        {"once it has been there since the turn began, it can",
         TAP, [](CostPlanTest& t) { t.relic->ClearSummoningSickness(); return t.relic; }, true},
        {"haste lets it tap at once",
         TAP, [](CostPlanTest& t) { t.relic->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_HASTE, true); return t.relic; },
         true},
        {"tapped, it cannot tap again",
         TAP, [](CostPlanTest& t) { t.relic->ClearSummoningSickness(); t.relic->SetTapped(true); return t.relic; }, false},
        {"an untapped permanent cannot untap for a cost",
         UNTAP, [](CostPlanTest& t) { t.relic->ClearSummoningSickness(); return t.relic; }, false},
        {"a tapped one can",
         UNTAP, [](CostPlanTest& t) { t.relic->ClearSummoningSickness(); t.relic->SetTapped(true); return t.relic; }, true},
        {"two cards to discard from a hand of two that holds the card itself",
         DISCARD_TWO, [](CostPlanTest& t) { return t.HandOf(2)[0]; }, false},
        {"a hand of three holds two others", DISCARD_TWO, [](CostPlanTest& t) { return t.HandOf(3)[0]; }, true},
        {"two counters to remove, one there", REMOVE_TWO, [](CostPlanTest& t) { t.relic->AddCounters(0, 1); return t.relic; },
         false},
        {"two there", REMOVE_TWO, [](CostPlanTest& t) { t.relic->AddCounters(0, 2); return t.relic; }, true},
        {"a counter on a card that can have none",
         ADD_COUNTER,
         [](CostPlanTest& t) { t.relic->GetCharacteristics().SetCharacteristic(CObject::CANT_HAVE_COUNTERS, true); return t.relic; },
         false},
        {"sacrificing itself on the battlefield", SACRIFICE_SELF, nullptr, true},
        {"not from the hand", SACRIFICE_SELF, [](CostPlanTest& t) { return t.HandOf(1)[0]; }, false},
        {"a generic cost with a prerequisite that holds", GENERIC, nullptr, true},
        {"a generic cost without one cannot be paid", GENERIC_UNCHECKED, nullptr, false},
        {"random discards need the cards", DISCARD_RANDOM, [](CostPlanTest& t) { return t.HandOf(1)[0]; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        CObject* object = c.setUp ? c.setUp(*this) : relic;
        CManaCost mana;
        EXPECT_EQ(CCostPlan::CanPayEntry(Entry(c.ability), &mana, ash, object, 1), c.payable);
        EXPECT_TRUE(mana.IsEmpty());
        EXPECT_EQ(Ability(c.ability, object).CanPayCosts(ash), c.payable);
    }
}

TEST_F(CostPlanTest, ManaEntriesAddTheirManaAndThePlanTestsIt)
{
    CManaCost owed;
    EXPECT_TRUE(CCostPlan::CanPayEntry(Entry(ONE_MANA), &owed, ash, relic, 1));
    EXPECT_EQ(owed.GetConvertedTotal(), 1);
    CCostPlan poor = Plan(ONE_MANA, L"");
    EXPECT_FALSE(poor.CanPay());
    CCostPlan rich = Plan(ONE_MANA, L"{G}");
    EXPECT_TRUE(rich.CanPay());
    rich.AddIncrease(CManaCost(L"{1}"));
    EXPECT_FALSE(rich.CanPay());
    rich.AddReduction(CManaCost(L"{2}"));
    EXPECT_TRUE(rich.CanPay());
    // An extra collection is tried and taken back again.
    CCostPlan plan = Plan(ONE_MANA, L"{G}{G}");
    EXPECT_TRUE(plan.CanPayWithCopies(Costs(ONE_MANA), 1));
    EXPECT_FALSE(plan.CanPayWithCopies(Costs(ONE_MANA), 2));
    EXPECT_EQ(plan.GetCollectionCount(), 1u);
    EXPECT_EQ(plan.ManaText(&Costs(ONE_MANA), 2), L"{3}");
    EXPECT_TRUE(plan.HasEnoughMana());
}

TEST_F(CostPlanTest, TheLargestX)
{
    // {X}{X}{R} with five mana: the red one, and two for each X.
    EXPECT_EQ(Plan(X_X_RED, L"{R}{4}").MaxX(), 2);
    EXPECT_EQ(Plan(X_X_RED, L"{R}{3}").MaxX(), 1);
    EXPECT_EQ(Plan(X_X_RED, L"{G}{4}").MaxX(), 2); // the colour is the payment's business
    CCostPlan reduced = Plan(X_X_RED, L"{R}{2}");
    reduced.AddReduction(CManaCost(L"{2}"));
    EXPECT_EQ(reduced.MaxX(), 2);
    // Counters put on itself never limit X; the mana does.
    EXPECT_EQ(Plan(COUNTERS_PER_X, L"{5}").MaxX(), 5);
    // Cards to discard for X: the hand without the card itself.
    HandOf(4);
    EXPECT_EQ(Plan(DISCARD_X, L"").MaxX(), 4);
    ash->DiscardHand();
    EXPECT_EQ(Plan(DISCARD_X, L"{9}").MaxX(), 0);
    EXPECT_EQ(Plan(X_X_RED, L"").MaxX(), 0); // nothing to pay the red with: no X at all
    EXPECT_EQ(CCostPlan::MaxTimes(Entry(COUNTERS_PER_X), relic, ash), CCostPlan::UNLIMITED_TIMES);
    relic->AddCounters(0, 3);
    EXPECT_EQ(CCostPlan::MaxTimes(Entry(REMOVE_TWO), relic, ash), 3);
    EXPECT_EQ(CCostPlan::MaxTimes(Entry(MULTIKICKER), relic, ash), ash->GetLifeTotal());
}

TEST_F(CostPlanTest, PayingEntriesTheObjectsCanPay)
{
    relic->ClearSummoningSickness();
    const int32_t life = ash->GetLifeTotal();
    CCostPlan plan = Plan(LIFE_AND_TAP, L"");
    ASSERT_TRUE(plan.CanPay());
    PaymentRecord record;
    record.redPaid = 9;
    EXPECT_EQ(plan.Pay(&record, nullptr), CCostPlan::PAY_DONE);
    EXPECT_TRUE(relic->IsTapped());
    EXPECT_EQ(ash->GetLifeTotal(), life - 3);
    EXPECT_TRUE(record.IsEmpty()); // cleared, and nothing was cast
    EXPECT_FALSE(plan.IsStarted());
    // An X count of 0 (no chest, or a chest without X) costs nothing.
    HandOf(3);
    CCostPlan byX = Plan(DISCARD_X, L"");
    EXPECT_EQ(byX.Pay(nullptr, nullptr), CCostPlan::PAY_DONE);
    EXPECT_EQ(ash->GetHand().size(), 3u);
    // Random discards come out of the hand.
    CCostPlan random = Plan(DISCARD_RANDOM, L"");
    EXPECT_EQ(random.Pay(nullptr, nullptr), CCostPlan::PAY_DONE);
    EXPECT_EQ(ash->GetHand().size(), 1u);
    // Counters put on itself, times the entry is paid.
    CCostPlan counters = Plan(ADD_COUNTER, L"");
    EXPECT_EQ(counters.Pay(nullptr, nullptr, 3), CCostPlan::PAY_DONE);
    EXPECT_EQ(relic->GetCounterCount(0), 3);
}

TEST_F(CostPlanTest, GenericCostsRunTheirScripts)
{
    // The cost's script counts in a table of the shared globals (its own globals are its own).
    lua_State* L = duel->GetScriptState()->Thread();
    lua_newtable(L);
    lua_setglobal(L, "PROBE");
    CCostPlan plan = Plan(GENERIC, L"");
    ASSERT_TRUE(plan.CanPay());
    EXPECT_EQ(plan.Pay(nullptr, nullptr), CCostPlan::PAY_DONE);
    lua_getglobal(L, "PROBE");
    lua_getfield(L, -1, "generic_paid");
    EXPECT_EQ(lua_tonumber(L, -1), 1);
    lua_pop(L, 2);
}

TEST_F(CostPlanTest, ThePaymentRecordCountsCastKinds)
{
    CCostPlan kicked;
    const CManaCost none;
    kicked.SetUp(ash, relic, &Ability(MULTIKICKER), &none);
    kicked.AddCollection(Costs(MULTIKICKER), 3);
    kicked.SetX(0x12345);
    PaymentRecord record;
    EXPECT_EQ(kicked.Pay(&record, nullptr), CCostPlan::PAY_DONE);
    EXPECT_EQ(record.kickerCount, 3);
    EXPECT_EQ(record.flashbackCount, 0);
    EXPECT_EQ(record.paidX, 0x2345);
    CCostPlan flashback;
    flashback.SetUp(ash, relic, &Ability(FLASHBACK), &none);
    flashback.AddCollection(Costs(FLASHBACK), 1);
    EXPECT_EQ(flashback.Pay(&record, nullptr), CCostPlan::PAY_DONE);
    EXPECT_EQ(record.flashbackCount, 1);
    EXPECT_EQ(record.kickerCount, 0);
}

TEST_F(CostPlanTest, WhatCannotBePaidYetRefusesAndOpenQueriesWait)
{
    // Mana left to pay needs the mana payment; chosen items need a chest to hold the choice.
    EXPECT_EQ(Plan(ONE_MANA, L"{G}").Pay(nullptr, nullptr), CCostPlan::PAY_REFUSED);
    Make(*ash, ZONE_BATTLEFIELD);
    CCostPlan chosen = Plan(SACRIFICE_CHOSEN, L"");
    EXPECT_TRUE(chosen.CanPay());
    EXPECT_EQ(chosen.Pay(nullptr, nullptr), CCostPlan::PAY_REFUSED);
    EXPECT_FALSE(chosen.IsStarted());
    // While a query is open nothing is paid.
    OpenQuery();
    relic->ClearSummoningSickness();
    CCostPlan tap = Plan(TAP, L"");
    EXPECT_EQ(tap.Pay(nullptr, nullptr), CCostPlan::PAY_WAITING);
    EXPECT_FALSE(relic->IsTapped());
}

// Costs whose items the player chooses: the target query offers what the entry's kind allows
// (another card of the hand, a permanent of the player's), the payment waits for the answer and
// then acts on the chosen items; a plan rebuilt on the next frame goes on from its place.
TEST_F(CostPlanTest, ChosenItemsAreAskedForAndPaidOnceAnswered)
{
    struct Case {
        const char* what;
        int32_t ability;
        int32_t hand;    // cards put in Ash's hand first
        int32_t offered; // the candidates of the query
        int32_t chosen;  // the first candidates answered
        bool rebuilt;    // the plan is made again before the payment goes on
        int32_t inGraveyard;
    } cases[] = {
        {"two chosen cards discarded", DISCARD_TWO, 3, 3, 2, false, 2},
        {"the same with the plan rebuilt on the next frame", DISCARD_TWO, 3, 3, 2, true, 2},
        {"a chosen permanent sacrificed (the relic is one of its own)", SACRIFICE_CHOSEN, 0, 2, 1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.hand > 0) HandOf(c.hand);
        if (c.ability == SACRIFICE_CHOSEN) Make(*ash, ZONE_BATTLEFIELD);
        const size_t graveyard = ash->GetGraveyard().size();
        CDataChest* chest = duel->GetLoggedChests().Acquire(CHEST_TAG_OBJECT);
        CCostPlan plan = Plan(c.ability, L"");
        ASSERT_TRUE(plan.CanPay());
        ASSERT_EQ(plan.Pay(nullptr, chest), CCostPlan::PAY_WAITING);
        CQueryTarget* query = ash->GetQuerySlots().GetTargetQuery();
        ASSERT_NE(query, nullptr);
        ASSERT_EQ(static_cast<int32_t>(query->GetCandidates().size()), c.offered);
        std::vector<TargetItem> picks;
        for (int32_t i = 0; i < c.chosen; ++i) picks.push_back(query->GetCandidates()[size_t(i)].item);
        EXPECT_EQ(plan.Pay(nullptr, chest), CCostPlan::PAY_WAITING) << "unanswered, it waits";
        ASSERT_TRUE(query->AnswerChoices(picks));
        ash->UpdateQueries();
        ASSERT_EQ(ash->GetQuerySlots().GetTargetQuery(), nullptr);
        if (c.rebuilt) {
            const CostPayProgress progress = plan.GetProgress();
            plan = Plan(c.ability, L"");
            plan.RestoreProgress(progress);
        }
        EXPECT_EQ(plan.Pay(nullptr, chest), CCostPlan::PAY_DONE);
        PerformQueuedZoneMoves(*duel);
        EXPECT_EQ(ash->GetGraveyard().size(), graveyard + size_t(c.inGraveyard));
        for (const TargetItem& pick : picks) EXPECT_EQ(pick.object->GetZone(), ZONE_GRAVEYARD);
        chest->Release();
    }
}

// Mana paid by hand: a person with a real choice of sources is asked and the plan waits; the
// answer pays from the player's sources, a refusal or a cancel leaves every land untapped; a
// person without a choice, a player who pays automatically and a computer are never asked.
TEST_F(CostPlanTest, APersonWithAChoiceOfSourcesIsAskedToPayTheMana)
{
    enum Answer { NONE,
                  PAID,
                  REFUSED,
                  CANCELLED };
    struct Case {
        const char* what;
        const char* lands;
        bool byHand;
        bool computer;
        Answer answer;
        bool rebuilt;   // the plan is made again from its progress while it waits
        int32_t tapped; // lands tapped in the end
        int32_t result;
    } cases[] = {
        {"mountain or forest for {1}: asked, paid", "mountain card=MOUNTAIN\nforest card=FOREST\n", true, false, PAID,
         false, 1, CCostPlan::PAY_DONE},
        {"the same with the plan rebuilt while it waits", "mountain card=MOUNTAIN\nforest card=FOREST\n", true, false,
         PAID, true, 1, CCostPlan::PAY_DONE},
        {"asked, refused", "mountain card=MOUNTAIN\nforest card=FOREST\n", true, false, REFUSED, false, 0,
         CCostPlan::PAY_REFUSED},
        {"asked, backed out of", "mountain card=MOUNTAIN\nforest card=FOREST\n", true, false, CANCELLED, false, 0,
         CCostPlan::PAY_REFUSED},
        {"one forest: no choice, paid at once", "forest card=FOREST\n", true, false, NONE, false, 1,
         CCostPlan::PAY_DONE},
        {"automatic payment", "mountain card=MOUNTAIN\nforest card=FOREST\n", false, false, NONE, false, 1,
         CCostPlan::PAY_DONE},
        {"a computer never asks", "mountain card=MOUNTAIN\nforest card=FOREST\n", true, true, NONE, false, 1,
         CCostPlan::PAY_DONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        duel_test::BoardBuilder board(*duel);
        std::string spec;
        for (std::string rest = c.lands; !rest.empty();) {
            const size_t end = rest.find('\n');
            spec += "battlefield ash " + rest.substr(0, end) + "\n";
            rest.erase(0, end + 1);
        }
        ASSERT_TRUE(board.Build(spec));
        ash->SetPaysByHand(c.byHand);
        if (c.computer) ash->SetKind(PLAYER_KIND_COMPUTER);
        const auto tapped = [&] {
            int32_t n = 0;
            for (const char* name : {"mountain", "forest"})
                if (board.Has(name)) n += board.Get(name)->IsTapped() ? 1 : 0;
            return n;
        };
        CCostPlan plan = Plan(ONE_MANA, L"");
        int32_t result = plan.Pay(nullptr, nullptr);
        CQueryMana* query = ash->GetQuerySlots().GetManaQuery();
        if (c.answer == NONE) {
            EXPECT_EQ(query, nullptr);
        } else {
            ASSERT_EQ(result, CCostPlan::PAY_WAITING);
            ASSERT_NE(query, nullptr);
            EXPECT_EQ(query->GetCost().GetConvertedTotal(), 1);
            EXPECT_EQ(tapped(), 0) << "nothing is tapped before the answer";
            ash->UpdateQueries();
            EXPECT_EQ(plan.Pay(nullptr, nullptr), CCostPlan::PAY_WAITING) << "unanswered, it waits";
            if (c.rebuilt) {
                const CostPayProgress progress = plan.GetProgress();
                plan = Plan(ONE_MANA, L"");
                plan.RestoreProgress(progress);
            }
            if (c.answer == CANCELLED) {
                query->SetCancellable(true);
                ASSERT_TRUE(query->Cancel());
            } else {
                ASSERT_TRUE(query->AnswerPaid(c.answer == PAID));
            }
            ash->UpdateQueries();
            ASSERT_EQ(ash->GetQuerySlots().GetManaQuery(), nullptr);
            result = plan.Pay(nullptr, nullptr);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(tapped(), c.tapped);
        EXPECT_FALSE(duel->GetQueryPool().HasPendingQueries());
        EXPECT_FALSE(plan.IsStarted());
    }
}

TEST_F(CostPlanTest, AvailableManaFromLandsManaAbilitiesAndLife)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash forest card=FOREST\n"
                            "battlefield ash spent card=FOREST tapped\n"));
    CManaCost mana;
    CCostPlan::CountAvailableMana(*ash, mana, false);
    EXPECT_EQ(mana.GetSlot(MANA_GREEN), 1);
    EXPECT_EQ(mana.GetSlot(MANA_ZHORRITE), ash->GetLifeTotal() / 2);
    CCostPlan::CountAvailableMana(*ash, mana, true);
    EXPECT_EQ(mana.GetSlot(MANA_GREEN), 2);
    // Lands are not barred by boolean characteristic 8; creatures, artifacts and enchantments are.
    ash->GetCharacteristics().SetBool(PLAYER_NO_PERMANENT_ABILITIES, true);
    CCostPlan::CountAvailableMana(*ash, mana, false);
    EXPECT_EQ(mana.GetSlot(MANA_GREEN), 1);
    EXPECT_EQ(CCostPlan::MaxTimes(Entry(MULTIKICKER), relic, brine), brine->GetLifeTotal());
}

} // namespace
