// Paying mana from a player's sources: which mana pays, which permanents are tapped and in which
// order, dual lands, Zhorrite paid with life, failures that change nothing, and a creature spell
// played from the hand through its decision with its lands tapped.
#include "rules/duel/ManaPayment.h"

#include "rules/duel/Stack.h"
#include "tests/rules/duel/AbilityFixture.h"
#include "tests/rules/duel/BoardBuilder.h"

namespace {

using namespace VOR;

// A land of two basic types.
const char* const DUAL = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="TEST_DUAL"/><TITLE/><ORRERYID value="9300"/><TYPE metaname="Land"/>
  <SUB_TYPE metaname="Forest"/><SUB_TYPE metaname="Island"/>
</Card_V2>
)";

class ManaPaymentTest : public duel_test::AbilityFixture {
protected:
    ManaPaymentTest() : AbilityFixture(DUAL, "TEST_DUAL") {}

    // The relic (the dual land) leaves the battlefield so only the board's lands count.
    void BoardOnly() { relic->MoveToZone(ZONE_GRAVEYARD, ash, 0, 0, false); }
};

TEST_F(ManaPaymentTest, ColoursFirstThenTheGenericRestAndEachSourceOnce)
{
    BoardOnly();
    duel_test::BoardBuilder board(*duel);
    // Two lands made Plains by their sub-type, and an Island.
    ASSERT_TRUE(board.Build("battlefield brine plains1 card=SWAMP subtypes=4007\n"
                            "battlefield brine plains2 card=SWAMP subtypes=4007\n"
                            "battlefield brine island card=ISLAND\n"));
    CManaCost payment;
    bool generic = false;
    ASSERT_TRUE(CManaPayment::ComputePayment(*brine, CManaCost(L"{2}{W}"), 0, payment, generic));
    // Exactly enough mana: every unit is forced, so no generic part is left to distribute.
    EXPECT_FALSE(generic);
    EXPECT_EQ(payment.GetSlot(MANA_WHITE), 2);
    EXPECT_EQ(payment.GetSlot(MANA_BLUE), 1);
    CManaCost paid;
    ASSERT_TRUE(CManaPayment::PayManaCost(*brine, CManaCost(L"{2}{W}"), 0, &paid));
    EXPECT_TRUE(board.Get("plains1")->IsTapped());
    EXPECT_TRUE(board.Get("plains2")->IsTapped());
    EXPECT_TRUE(board.Get("island")->IsTapped());
    // Nothing is left: a further cost cannot be paid and changes nothing.
    const int32_t life = brine->GetLifeTotal();
    EXPECT_FALSE(CManaPayment::PayManaCost(*brine, CManaCost(L"{1}"), 0, nullptr));
    EXPECT_EQ(brine->GetLifeTotal(), life);
}

TEST_F(ManaPaymentTest, ALandOfTwoTypesPaysEitherColourOnce)
{
    EXPECT_TRUE(CManaPayment::PayManaCost(*ash, CManaCost(L"{U}"), 0, nullptr));
    EXPECT_TRUE(relic->IsTapped());
    relic->SetTapped(false);
    EXPECT_TRUE(CManaPayment::PayManaCost(*ash, CManaCost(L"{G}"), 0, nullptr));
    EXPECT_TRUE(relic->IsTapped());
    relic->SetTapped(false);
    // The count offers both colours, yet one tap makes one mana: the payment fails untouched.
    EXPECT_FALSE(CManaPayment::PayManaCost(*ash, CManaCost(L"{G}{U}"), 0, nullptr));
    EXPECT_FALSE(relic->IsTapped());
}

TEST_F(ManaPaymentTest, TheOrderOfSources)
{
    BoardOnly();
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash early card=FOREST\n"
                            "battlefield ash late card=FOREST\n"));
    std::vector<CObject*> sources;
    ASSERT_TRUE(CManaPayment::ChooseSources(*ash, CManaCost(L"{G}"), sources));
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0], board.Get("late")); // the one that arrived later
    EXPECT_FALSE(CManaPayment::ChooseSources(*ash, CManaCost(L"{G}{G}{G}"), sources));
}

TEST_F(ManaPaymentTest, ZhorriteIsPaidWithTwoLifeEach)
{
    BoardOnly();
    const int32_t life = ash->GetLifeTotal();
    CManaCost paid;
    ASSERT_TRUE(CManaPayment::PayManaCost(*ash, CManaCost(L"{P}"), 0, &paid));
    EXPECT_EQ(paid.GetSlot(MANA_ZHORRITE), 1);
    EXPECT_EQ(ash->GetLifeTotal(), life - 2);
}

// A creature card from the hand: the play decision puts it on the stack and pays its cost from
// the player's lands, and the payment record says which colours paid.
TEST_F(ManaPaymentTest, ACreatureSpellIsPaidFromLands)
{
    BoardOnly();
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash f1 card=FOREST\n"
                            "battlefield ash f2 card=FOREST\n"
                            "battlefield ash f3 card=FOREST\n"
                            "hand ash boar card=THORNBACK_BOAR\n"));
    CObject* boar = board.Get("boar");
    ash->QueueDecision(CPlayer::DECISION_PLAY, boar, -1, nullptr, nullptr, 1, nullptr);
    for (int i = 0; i < 20 && ash->HasDecisions(); ++i) ash->ProcessDecisions();
    EXPECT_FALSE(ash->HasDecisions()) << ash->GetLastDecisionRefusal();
    EXPECT_EQ(ash->GetLastDecisionRefusal(), "");
    EXPECT_EQ(boar->GetZone(), ZONE_STACK);
    EXPECT_NE(duel->GetStack().FindSpellEntry(boar), nullptr);
    for (const char* land : {"f1", "f2", "f3"}) EXPECT_TRUE(board.Get(land)->IsTapped()) << land;
    EXPECT_EQ(boar->GetPaymentRecord().greenPaid, 3);
}

} // namespace
