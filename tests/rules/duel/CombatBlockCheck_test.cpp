// The block check: each rule refuses with its own reason bit and no other, rules add up when a
// reason mask is given, and the plain answer agrees with the mask.
#include "rules/duel/Combat.h"

#include "rules/duel/TurnStructure.h"
#include "tests/rules/duel/BoardBuilder.h"
#include "tests/rules/duel/DuelFixture.h"

#include <string>

namespace {

using namespace VOR;

// Puts one attacker and one blocker on a small board and compares the block check's yes or no with
// the mask of reasons it fills in. A case's text is spliced into the board lines, the check is
// asked through the blocker or through the combat record, and the recorded events then tell
// whether the evasion test was fired. The two entry points treat the mask differently:
// CanBlockAttacker clears it first, while CheckBlock keeps the bits the caller put there. The
// landwalk test builds a two-headed duel by hand, because the helper here is tied to two players.
class CombatBlockCheckTest : public duel_test::BoardFixture {
protected:
    // Ash attacks Brine with "attacker"; Brine's "blocker" asks whether it may block it.
    bool Board(const std::string& attacker, const std::string& blocker, const std::string& extra)
    {
        // The case's words go at the end of the creature's own line, so an empty string leaves a
        // plain 2/2. The extra text starts on a new line and may hold several board lines, as the
        // forest and island row does. The attacker is already attacking when the board is built,
        // so no declaration has to be run.
        return BoardFixture::Board(duel_test::TwoPlayerConfig(), "battlefield ash attacker types=creature power=2 toughness=2 ready attacks=brine " +
                                                                     attacker + "\nbattlefield brine blocker types=creature power=2 toughness=2 " + blocker +
                                                                     "\n" + extra);
    }
};

// The mask is compared for equality, so a stray bit fails a row just as a missing one does.
// Intimidate is reported through the fear bit, and the last row expects three bits together, which
// shows that the check goes on after its first refusal.
TEST_F(CombatBlockCheckTest, EachRuleRefusesWithItsOwnBit)
{
    struct Case {
        const char* name;
        const char* attacker;
        const char* blocker;
        const char* extra;
        // Zero stands for an allowed block, and the expected answer and the expected event are
        // both derived from it.
        uint64_t reasons;
    } cases[] = {
        {"plain creatures", "", "", "", 0},
        {"flier against a ground creature", "keywords=flying", "", "", BLOCK_REFUSED_FLYING},
        {"flier against reach", "keywords=flying", "keywords=reach", "", 0},
        {"flier against a flier", "keywords=flying", "keywords=flying", "", 0},
        {"fear against green", "keywords=fear colours=green", "colours=green", "", BLOCK_REFUSED_FEAR},
        {"fear against black", "keywords=fear colours=green", "colours=black", "", 0},
        {"fear against an artifact", "keywords=fear", "types=creature,artifact colours=green", "", 0},
        {"intimidate against a shared colour", "keywords=intimidate colours=red", "colours=red,blue", "", 0},
        {"intimidate against another colour", "keywords=intimidate colours=red", "colours=blue", "",
         BLOCK_REFUSED_FEAR},
        {"unblockable", "keywords=unblockable", "keywords=flying,reach", "", BLOCK_REFUSED_UNBLOCKABLE},
        {"only fliers block it, reach", "keywords=45", "keywords=reach", "", BLOCK_REFUSED_EXCEPT_BY},
        {"only fliers block it, flier", "keywords=45", "keywords=flying", "", 0},
        {"only fliers or reach, reach", "keywords=46", "keywords=reach", "", 0},
        {"only fliers or reach, ground", "keywords=46", "", "", BLOCK_REFUSED_EXCEPT_BY},
        {"except by black, green", "exceptby=0x8", "colours=green", "", BLOCK_REFUSED_EXCEPT_BY},
        {"except by black, black", "exceptby=0x8", "colours=black", "", 0},
        {"except by black and except by artifacts, a green artifact", "exceptby=0x8,0x200", "types=creature,artifact", "",
         BLOCK_REFUSED_EXCEPT_BY},
        {"not by green", "unblockableby=0x20", "colours=green", "", BLOCK_REFUSED_BY_ATTACKER},
        {"not by green, white", "unblockableby=0x20", "colours=white", "", 0},
        {"blocker can't block red", "colours=red", "cantblock=0x10", "", BLOCK_REFUSED_BY_BLOCKER},
        {"blocks only fliers, ground attacker", "", "keywords=can_block_only_creatures_with_flying", "",
         BLOCK_REFUSED_ONLY_BLOCKS},
        {"blocks only fliers, flier", "keywords=flying", "keywords=can_block_only_creatures_with_flying,reach",
         "", 0},
        {"swampwalk with a swamp", "keywords=swampwalk", "", "battlefield brine swamp types=land subtypes=4009",
         BLOCK_REFUSED_SWAMPWALK},
        {"swampwalk, the swamp is the attacker's", "keywords=swampwalk", "",
         "battlefield ash swamp types=land subtypes=4009", 0},
        {"swampwalk without a swamp", "keywords=swampwalk", "", "battlefield brine isle types=land subtypes=4002",
         0},
        {"plainswalk", "keywords=plainswalk", "", "battlefield brine l types=land subtypes=4007",
         BLOCK_REFUSED_PLAINSWALK},
        {"mountainwalk", "keywords=mountainwalk", "", "battlefield brine l types=land subtypes=4006",
         BLOCK_REFUSED_MOUNTAINWALK},
        {"forest- and islandwalk", "keywords=forestwalk,islandwalk", "",
         "battlefield brine f types=land subtypes=4001\nbattlefield brine i types=land subtypes=4002",
         BLOCK_REFUSED_FORESTWALK | BLOCK_REFUSED_ISLANDWALK},
        {"every evasion at once", "keywords=flying,fear,unblockable colours=green", "colours=green", "",
         BLOCK_REFUSED_FLYING | BLOCK_REFUSED_FEAR | BLOCK_REFUSED_UNBLOCKABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Board(c.attacker, c.blocker, c.extra));
        CObject* attacker = board->Get("attacker");
        CObject* blocker = board->Get("blocker");
        uint64_t reasons = 0xDEAD; // the check starts from a clear mask
        // The mask went in as 0xDEAD, so a row that expects 0 passes only if the old bits were
        // dropped and not added to.
        EXPECT_EQ(blocker->CanBlockAttacker(&reasons, attacker), c.reasons == 0);
        EXPECT_EQ(reasons, c.reasons);
        // Without a mask the caller must still get the same answer.
        EXPECT_EQ(blocker->CanBlockAttacker(nullptr, attacker), c.reasons == 0);
        // The evasion event is recorded as fired only for a block that no rule refused.
        EXPECT_EQ(events.WasFired(EVENT_EVASION_TEST), c.reasons == 0);
        // Cleared so that the event of an allowed row is not counted for a refused row after it.
        events.Clear();
    }
}

// A refusing listener adds its own bit to the flying bit, so the evasion test is put to listeners
// even when a rule has already refused.
TEST_F(CombatBlockCheckTest, EvasionListenerAndCallerBitsRefuse)
{
    ASSERT_TRUE(Board("keywords=flying", "", ""));
    CObject* attacker = board->Get("attacker");
    CObject* blocker = board->Get("blocker");
    // From here the fixture's event recorder refuses the evasion test, until the kind is set back
    // to -1.
    events.overrideKind = EVENT_EVASION_TEST;
    uint64_t reasons = 0;
    EXPECT_FALSE(duel->GetCombat().CheckBlock(attacker, blocker, &reasons));
    EXPECT_EQ(reasons, BLOCK_REFUSED_FLYING | BLOCK_REFUSED_EVASION_RULE);

    // A bit the caller set already refuses a block no rule forbids.
    events.overrideKind = -1;
    // With reach the blocker may stop the flier, so the caller's bit is the one thing left that
    // can refuse.
    blocker->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_REACH, true);
    reasons = 0x1;
    EXPECT_FALSE(duel->GetCombat().CheckBlock(attacker, blocker, &reasons));
    EXPECT_EQ(reasons, 0x1u);
    // No mask means no caller bits, and the same pair is now allowed.
    EXPECT_TRUE(duel->GetCombat().CheckBlock(attacker, blocker, nullptr));
    EXPECT_FALSE(duel->GetCombat().CheckBlock(nullptr, blocker, nullptr));
}

TEST_F(CombatBlockCheckTest, ProtectionKeepsTheBlockerOffWithTheOtherRules)
{
    ASSERT_TRUE(Board("keywords=flying", "", ""));
    CObject* attacker = board->Get("attacker");
    // The shield goes on after the board is built and joins the flying refusal in the mask.
    attacker->AddProtectionShield();
    uint64_t reasons = 0;
    EXPECT_FALSE(board->Get("blocker")->CanBlockAttacker(&reasons, attacker));
    EXPECT_EQ(reasons, BLOCK_REFUSED_FLYING | BLOCK_REFUSED_PROTECTION);
    EXPECT_FALSE(events.WasFired(EVENT_EVASION_TEST));
}

// Brine, who is attacked and blocks, has no land here. The island is Tide's, so the islandwalk bit
// can come only from looking beyond the blocker's own controller.
TEST_F(CombatBlockCheckTest, LandwalkLooksAtTheWholeDefendingTeamInTheTwoHeadedGame)
{
    // The duel is built and started before the board builder is made, since the builder works on
    // the running duel.
    duel = Build(duel_test::TwoHeadedConfig());
    ASSERT_TRUE(duel);
    duel->StartGame(false, false, 1);
    board = std::make_unique<duel_test::BoardBuilder>(*duel);
    ASSERT_TRUE(board->Build(R"(
        battlefield ash   walker types=creature power=2 toughness=2 keywords=islandwalk attacks=brine
        battlefield brine blocker types=creature power=1 toughness=1
        battlefield tide  isle types=land subtypes=4002
    )"));
    uint64_t reasons = 0;
    EXPECT_FALSE(board->Get("blocker")->CanBlockAttacker(&reasons, board->Get("walker")));
    EXPECT_EQ(reasons, BLOCK_REFUSED_ISLANDWALK);
}

} // namespace
