// The board builder puts what a scenario describes where it says, and refuses lines it cannot
// read instead of building a different board.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/StateBasedActions.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace VOR;

// Gives each test a fresh two-player duel that the fixture owns. A BoardBuilder keeps a reference
// to the duel and hands out bare object pointers, so builders live inside the test bodies and
// nothing taken from them may be used after TearDown.
class BoardBuilderTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        duel = Build(duel_test::TwoPlayerConfig());
        // A fatal failure in SetUp makes gtest skip the test body, so the tests dereference duel
        // without checking it.
        ASSERT_NE(duel, nullptr);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the duel was built after the base fixture's set-up, so it is
        // released before the base's tear-down.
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
        // Masks hold one bit per type or colour number, so an exact comparison also catches a type
        // left over from the drawn card.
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
        // A zero mask for "stolen" means its line gives no colours and the drawn card keeps its
        // own, so there is nothing to compare. For "plain", colours=none stores an empty colour,
        // and zero is the expected result.
        if (c.colourMask || std::string(c.label) == "plain") {
            EXPECT_EQ(object->GetCharacteristics().GetColour().GetMask(), c.colourMask) << c.label;
        }
        EXPECT_EQ(object->IsTapped(), c.tapped) << c.label;
    }
    CObject* bear = board.Get("bear");
    EXPECT_EQ(bear->GetCharacteristics().GetPower(), 2);
    EXPECT_EQ(bear->GetCharacteristics().GetToughness(), 3);
    EXPECT_TRUE(bear->GetCharacteristics().GetSubType()->HasType(1001));
    // Split at the comma and then at the colon, 7:2,9:1 gives two counters of type 7 and one of
    // type 9. The whole map is compared, so a stray counter fails too.
    const std::map<int32_t, int32_t> counters = {{7, 2}, {9, 1}};
    EXPECT_EQ(board.Get("stolen")->GetCounters(), counters);
    EXPECT_TRUE(board.Get("spell")->GetCharacteristics().GetSupertype()->HasSupertype(SUPERTYPE_LEGENDARY));
    EXPECT_EQ(board.Get("gone")->GetZone(), ZONE_EXILE);
    // A library line moves nothing; the builder only records the card as used. Without that record
    // the fighter line, which also names no card, would take the same one.
    EXPECT_EQ(board.Get("deep")->GetZone(), ZONE_LIBRARY);
    EXPECT_NE(board.Get("bear"), board.Get("stolen")) << "each line takes its own card";
    // The builder writes combat state 1 for attacking and 3 for blocking; the bear's line has no
    // combat flag, so it stays at 0.
    EXPECT_EQ(board.Get("fighter")->GetCombatState(), 1);
    EXPECT_EQ(board.Get("fighter")->GetFilterMark(), duel->GetFilterMark());
    EXPECT_TRUE(board.Get("stopped")->WasBlocked());
    EXPECT_EQ(board.Get("wall")->GetCombatState(), 3);
    EXPECT_EQ(board.Get("bear")->GetCombatState(), 0);
}

// The first state-based pass resets each object to its card; what a line sets is the card's
// printed characteristics then, so every kind of setting is still there after passes.
TEST_F(BoardBuilderTest, SettingsLastThroughStateBasedPasses)
{
    duel_test::BoardBuilder board(*duel);
    // Each line makes its card a creature with a toughness of at least 1, so no pass has cause to
    // remove it for lack of toughness, whichever card was drawn.
    ASSERT_TRUE(board.Build(R"(
        battlefield ash   land   types=creature power=5 toughness=5
        battlefield ash   flyer  types=creature power=2 toughness=2 keywords=flying,reach
        battlefield ash   kinds  types=creature,artifact subtypes=1001 supertypes=legendary colours=green,white power=1 toughness=1
        battlefield ash   stolen types=creature power=1 toughness=1 controller=brine
        battlefield brine eager  types=creature power=1 toughness=1 mustattack=ash extrablocks=2
        battlefield brine masked types=creature power=1 toughness=1 exceptby=0x10 unblockableby=0x20 cantblock=0x40 onlyblocks=0x80
    )"));
    CPlayer* ash = board.Seat("ash");
    CPlayer* brine = board.Seat("brine");
    // The builder adds the prefix and upper-cases the keyword, so "flying" in a line looks up this
    // same name.
    const int32_t flying = CCardCharacteristics::FindCharacteristic("CHARACTERISTIC_FLYING");
    const int32_t reach = CCardCharacteristics::FindCharacteristic("CHARACTERISTIC_REACH");
    struct Case {
        const char* label;
        const char* kind;
        std::function<bool(const CObject&)> holds;
    };
    const Case cases[] = {
        {"land", "types, power and toughness",
         [](const CObject& o) {
             return o.GetCardTypeMask() == (1u << CARD_TYPE_CREATURE) && o.GetCharacteristics().GetPower() == 5 &&
                    o.GetCharacteristics().GetToughness() == 5;
         }},
        {"flyer", "keywords",
         [&](const CObject& o) {
             return o.GetCharacteristics().HasCharacteristic(flying) && o.GetCharacteristics().HasCharacteristic(reach);
         }},
        {"kinds", "sub-types, supertypes and colours",
         [](const CObject& o) {
             const CCardCharacteristics& c = o.GetCharacteristics();
             return c.GetSubType()->HasType(1001) && c.GetSupertype()->HasSupertype(SUPERTYPE_LEGENDARY) &&
                    c.GetColour().GetMask() == ((1u << COLOUR_GREEN) | (1u << COLOUR_WHITE)) &&
                    o.GetCardTypeMask() == ((1u << CARD_TYPE_CREATURE) | (1u << CARD_TYPE_ARTIFACT));
         }},
        {"stolen", "controller", [&](const CObject& o) { return o.GetController() == brine && o.GetOwner() == ash; }},
        {"eager", "must-attack and extra blocks",
         [&](const CObject& o) {
             const CCardCharacteristics& c = o.GetCharacteristics();
             // Exact counts show that a reset replaces the settings and does not add to them:
             // extrablocks=2 applied twice would read 4.
             return c.GetMustAttackCount() == 1 && c.GetMustAttackPlayer(0) == ash && c.GetAdditionalBlocks() == 2;
         }},
        {"masked", "blocking masks",
         [](const CObject& o) {
             const CCardCharacteristics& c = o.GetCharacteristics();
             // Each attribute has its own bit, so a mask stored under the wrong setting shows up.
             // The last three are tested by bit, and other bits in those masks do not matter.
             return c.GetCantBeBlockedExceptBy(0) == 0x10u && (c.GetCantBeBlockedBy() & 0x20u) &&
                    (c.GetCantBlock() & 0x40u) && (c.GetCanOnlyBlock() & 0x80u);
         }},
    };
    duel->SetRunning(true); // a duel that is not running passes over the continuous effects
    // Process runs after the checks, so pass 0 looks at the board as built, pass 1 at the first
    // reset and pass 2 at a repeated one.
    for (int pass = 0; pass <= 2; ++pass) {
        for (const Case& c : cases) {
            const CObject* object = board.Get(c.label);
            ASSERT_NE(object, nullptr) << c.label;
            EXPECT_EQ(object->GetZone(), ZONE_BATTLEFIELD) << c.label << " after pass " << pass;
            EXPECT_TRUE(c.holds(*object)) << c.kind << " of " << c.label << " after pass " << pass;
        }
        duel->GetStateBasedActions().Process();
    }
}

TEST_F(BoardBuilderTest, PicksTheNamedCard)
{
    duel_test::BoardBuilder board(*duel);
    // An unnamed line takes the first unused card from the front, so asking for the last one
    // exercises the search by name. An earlier copy may be picked instead, which is why names are
    // compared and not pointers.
    const std::string name = board.Seat("ash")->GetLibrary().back()->GetSpec()->GetCardName();
    ASSERT_TRUE(board.Build("battlefield ash named card=" + name));
    EXPECT_EQ(board.Get("named")->GetSpec()->GetCardName(), name);
}

TEST_F(BoardBuilderTest, RefusesLinesItCannotRead)
{
    // Each entry holds exactly one bad line. In the last, the first line builds and only the
    // second is refused, which still makes Build return false.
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
        // The duel is shared by all entries. A line refused for an attribute's value, such as
        // power=big, has already moved its card, so it uses up one from Ash's library.
        duel_test::BoardBuilder board(*duel);
        // Starts as true so that the final check proves Build itself returned false.
        bool built = true;
        SCOPED_TRACE(line);
        // The macro catches the failure Build reports and passes only if there is exactly one,
        // non-fatal and containing this text.
        EXPECT_NONFATAL_FAILURE(built = board.Build(line), "board line");
        EXPECT_FALSE(built) << line;
    }
}

} // namespace
