// The board builder puts what a scenario describes where it says, and refuses lines it cannot
// read instead of building a different board.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/DuelFixture.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using namespace VOR;

class BoardBuilderTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
    }
    void TearDown() override
    {
        duel.reset();
        DuelFixture::TearDown();
    }
    std::unique_ptr<CDuel> duel;
};

TEST_F(BoardBuilderTest, PutsDescribedObjectsIntoTheirZones)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build(R"(
        # a scenario
        battlefield ash   bear   types=creature subtypes=1001 power=2 toughness=3 colours=green tapped
        battlefield ash   stolen types=creature,artifact power=1 toughness=1 controller=brine counters=7:2,9:1
        graveyard   brine spell  types=instant colours=red,blue supertypes=legendary
        hand        brine plain  types=none colours=none
        exile       ash   gone
        library     brine deep
        battlefield brine fighter attacking marked
        battlefield brine stopped blocked
        battlefield ash   wall    blocking
    )"));
    CPlayer* ash = board.Seat("ash");
    CPlayer* brine = board.Seat("brine");
    ASSERT_NE(ash, nullptr);
    ASSERT_NE(brine, nullptr);

    struct Case {
        const char* label;
        int32_t zone;
        CPlayer* owner;
        CPlayer* controller;
        uint32_t typeMask;
        uint32_t colourMask;
        bool tapped;
    };
    const Case cases[] = {
        {"bear", ZONE_BATTLEFIELD, ash, ash, 1u << CARD_TYPE_CREATURE, 1u << COLOUR_GREEN, true},
        {"stolen", ZONE_BATTLEFIELD, ash, brine, (1u << CARD_TYPE_CREATURE) | (1u << CARD_TYPE_ARTIFACT), 0, false},
        {"spell", ZONE_GRAVEYARD, brine, brine, 1u << CARD_TYPE_INSTANT, (1u << COLOUR_RED) | (1u << COLOUR_BLUE),
         false},
        {"plain", ZONE_HAND, brine, brine, 0, 0, false},
    };
    for (const Case& c : cases) {
        CObject* object = board.Get(c.label);
        ASSERT_NE(object, nullptr) << c.label;
        EXPECT_EQ(object->GetZone(), c.zone) << c.label;
        EXPECT_EQ(object->GetOwner(), c.owner) << c.label;
        EXPECT_EQ(object->GetController(), c.controller) << c.label;
        EXPECT_EQ(object->GetCardTypeMask(), c.typeMask) << c.label;
        if (c.colourMask || std::string(c.label) == "plain") {
            EXPECT_EQ(object->GetCharacteristics().GetColour().GetMask(), c.colourMask) << c.label;
        }
        EXPECT_EQ(object->IsTapped(), c.tapped) << c.label;
    }
    CObject* bear = board.Get("bear");
    EXPECT_EQ(bear->GetCharacteristics().GetPower(), 2);
    EXPECT_EQ(bear->GetCharacteristics().GetToughness(), 3);
    EXPECT_TRUE(bear->GetCharacteristics().GetSubType()->HasType(1001));
    const std::map<int32_t, int32_t> counters = {{7, 2}, {9, 1}};
    EXPECT_EQ(board.Get("stolen")->GetCounters(), counters);
    EXPECT_TRUE(board.Get("spell")->GetCharacteristics().GetSupertype()->HasSupertype(SUPERTYPE_LEGENDARY));
    EXPECT_EQ(board.Get("gone")->GetZone(), ZONE_EXILE);
    EXPECT_EQ(board.Get("deep")->GetZone(), ZONE_LIBRARY);
    EXPECT_NE(board.Get("bear"), board.Get("stolen")) << "each line takes its own card";
    EXPECT_EQ(board.Get("fighter")->GetCombatState(), 1);
    EXPECT_EQ(board.Get("fighter")->GetFilterMark(), duel->GetFilterMark());
    EXPECT_TRUE(board.Get("stopped")->WasBlocked());
    EXPECT_EQ(board.Get("wall")->GetCombatState(), 3);
    EXPECT_EQ(board.Get("bear")->GetCombatState(), 0);
}

TEST_F(BoardBuilderTest, PicksTheNamedCard)
{
    duel_test::BoardBuilder board(*duel);
    const std::string name = board.Seat("ash")->GetLibrary().back()->GetSpec()->GetCardName();
    ASSERT_TRUE(board.Build("battlefield ash named card=" + name));
    EXPECT_EQ(board.Get("named")->GetSpec()->GetCardName(), name);
}

TEST_F(BoardBuilderTest, RefusesLinesItCannotRead)
{
    const char* const lines[] = {
        "battlefield ash",                      // no label
        "heaven ash x",                         // no such zone
        "battlefield nobody x",                 // no such player
        "battlefield ash x power=big",          // not a number
        "battlefield ash x colours=purple",     // no such colour
        "battlefield ash x types=wizard",       // no such card type
        "battlefield ash x counters=7",         // no amount
        "battlefield ash x flying",             // unknown attribute
        "battlefield ash x card=NO_SUCH_CARD",  // not in the library
        "battlefield ash x\nbattlefield ash x", // a label twice
    };
    for (const char* line : lines) {
        duel_test::BoardBuilder board(*duel);
        bool built = true;
        SCOPED_TRACE(line);
        EXPECT_NONFATAL_FAILURE(built = board.Build(line), "board line");
        EXPECT_FALSE(built) << line;
    }
}

} // namespace
