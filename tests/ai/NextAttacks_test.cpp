// The top row's look at the next two attacks: creatures tapped in an attack stay out of the
// answer's blocks, and the active team's own attack counts only what can still attack.
#include "ai/NextAttacks.h"

#include "rules/duel/Combat.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/Player.h"
#include "rules/duel/TurnStructure.h"
#include "tests/rules/duel/BoardBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using VOR::CDuel;

// The points of an attack that gets damage through to a side on life, as the evaluation weighs it.
float pointsOf(int32_t damage, int32_t life)
{
    // Nothing gets through, so nothing is scored. Leaving here also keeps zero damage from passing
    // the damage >= life test below when life is 0.
    if (damage <= 0) return 0.0f;
    // The cast comes before the division, since whole numbers would turn 4 damage on 20 life into
    // 0 instead of 0.2.
    const float share = std::min(CDuel::THREAT_SHARE_CAP, static_cast<float>(damage) / static_cast<float>(life));
    // The lethal weight comes on top of the share: 4 damage on 20 life scores the share of 0.2
    // alone, 4 on 4 scores its capped share plus the lethal weight.
    return CDuel::THREAT_SHARE_WEIGHT * share + (damage >= life ? CDuel::THREAT_LETHAL_WEIGHT : 0.0f);
}

class NextAttacksTest : public duel_test::DuelFixture {
protected:
    // Ash is the active player.
    void MakeBoard(const std::string& lines, int32_t step, int32_t ashLife)
    {
        // A fresh duel for each call, so player pointers taken from an earlier one must not be
        // used afterwards.
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        ASSERT_TRUE(board->Build(lines));
        duel->GetPlayers()[0]->SetLifeTotalDirect(ashLife);
        // Brine's life is fixed, so Ash's attacks are expected as pointsOf(n, 20), while Brine's
        // are measured against the case's ashLife.
        duel->GetPlayers()[1]->SetLifeTotalDirect(20);
        duel->GetTurnStructure().EnterStep(static_cast<VOR::TurnStep>(step));
    }

    // The board is built on *duel and declared after it, so it is destroyed first.
    std::unique_ptr<CDuel> duel;
    std::unique_ptr<duel_test::BoardBuilder> board;
};

TEST_F(NextAttacksTest, TappedAttackersStayOutOfTheAnswersBlocks)
{
    struct Case {
        const char* name;
        // "ready" and "tapped" are separate words: without "ready" a creature counts as having
        // come this turn, and "ready tapped" is one that has already attacked.
        std::string lines;
        // The step decides whose attack comes first: in the first main step Ash's is still ahead,
        // in the second Brine's comes next and Ash's follows.
        int32_t step;
        int32_t ashLife;
        // Damage to Brine counts as plus, damage to Ash as minus.
        float expected; // for Ash
        bool differsFromBoardThreat;
    };
    // In the flyer case Brine's bat brings 1 through. Ash's drake and cub then attack for 2 each
    // and the bat stops one of them, so 2 of the 4 come through: -pointsOf(1, 20) + pointsOf(2,
    // 20).
    const Case cases[] = {
        {"before Ash attacks, its ready 3/3 meets no blocker; Brine has nothing to answer with",
         "battlefield ash bear types=creature power=3 toughness=3 ready\n", VOR::STEP_MAIN_1, 20, pointsOf(3, 20), false},
        {"after Ash attacked, its tapped 3/3 cannot block Brine's 4/4, which walls Ash's answer",
         "battlefield ash bear types=creature power=3 toughness=3 ready tapped\n"
         "battlefield brine ogre types=creature power=4 toughness=4 ready\n",
         VOR::STEP_MAIN_2, 20, -pointsOf(4, 20), false},
        {"the same on 4 life: Brine's answer is lethal",
         "battlefield ash bear types=creature power=3 toughness=3 ready tapped\n"
         "battlefield brine ogre types=creature power=4 toughness=4 ready\n",
         VOR::STEP_MAIN_2, 4, -pointsOf(4, 4), false},
        {"after Ash's turn's combat an untapped 3/3 still blocks the 4/4",
         "battlefield ash bear types=creature power=3 toughness=3 ready\n"
         "battlefield brine ogre types=creature power=4 toughness=4 ready\n",
         VOR::STEP_MAIN_2, 20, 0.0f, false},
        {"Brine's creature tapped from its own attack cannot block Ash's coming one",
         "battlefield ash bear types=creature power=3 toughness=3 ready\n"
         "battlefield brine cub types=creature power=2 toughness=2 ready tapped\n",
         VOR::STEP_MAIN_1, 20, pointsOf(3, 20), false},
        {"a creature that came this turn cannot attack yet",
         "battlefield ash bear types=creature power=3 toughness=3\n", VOR::STEP_MAIN_1, 20, 0.0f, false},
        {"a tapped flyer leaves the air open to Brine's flyer; Ash's ground 2/2 blocks nothing in the air",
         "battlefield ash drake types=creature power=2 toughness=2 keywords=flying ready tapped\n"
         "battlefield ash cub types=creature power=2 toughness=2 ready\n"
         "battlefield brine bat types=creature power=1 toughness=1 keywords=flying ready\n",
         VOR::STEP_MAIN_2, 20, -pointsOf(1, 20) + pointsOf(2, 20), false},
        // The rules' threat has Brine block Ash's next attack with what is untapped now; here
        // Brine's own turn comes first and untaps its 2/2.
        {"after Ash's combat, Brine's creature tapped from its last attack untaps before Ash attacks again",
         "battlefield ash bear types=creature power=3 toughness=3 ready\n"
         "battlefield brine cub types=creature power=2 toughness=2 ready tapped\n",
         VOR::STEP_MAIN_2, 20, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeBoard(c.lines, c.step, c.ashLife);
        VOR::CPlayer* ash = duel->GetPlayers()[0];
        VOR::CPlayer* brine = duel->GetPlayers()[1];
        // The expected signs and the order of the two attacks hold only with Ash's team active.
        ASSERT_EQ(duel->GetActiveTeam(), ash->GetTeam());
        const float value = AI::EvaluateNextAttacks(*duel, ash);
        EXPECT_FLOAT_EQ(value, c.expected);
        // Two teams: one side's gain is the other's loss.
        EXPECT_FLOAT_EQ(AI::EvaluateNextAttacks(*duel, brine), -value);
        // Compared exactly, not within float tolerance: a false row demands the very same value as
        // the rules' threat.
        EXPECT_EQ(value != duel->EvaluateBoardThreat(ash), c.differsFromBoardThreat);
    }
}

// Works on bare numbers, so no duel is built.
TEST_F(NextAttacksTest, DamageThroughTakesTheLargestAttackersFirst)
{
    struct Case {
        const char* name;
        AI::AttackSide attackers;
        AI::AttackSide defenders;
        int32_t through;
    };
    // As the rows use them, an AttackSide's values are flying attackers' powers, ground attackers'
    // powers, unblockable power, air blockers and ground blockers. In the first row the powers 1,
    // 5, 3 are deliberately unsorted: two blockers take 5 and 3, leaving 1.
    const Case cases[] = {
        {"two blockers stop the two largest of three", {{}, {1, 5, 3}, 0, 0, 0}, {{}, {}, 0, 0, 2}, 1},
        {"a flyer is blocked only from the air", {{4}, {2}, 0, 0, 0}, {{}, {}, 0, 0, 1}, 4},
        {"an air blocker left over blocks on the ground", {{}, {2, 2}, 0, 0, 0}, {{}, {}, 0, 1, 1}, 0},
        {"unblockable power always comes through", {{}, {}, 3, 0, 0}, {{}, {}, 0, 5, 5}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AI::DamageThrough(c.attackers, c.defenders), c.through);
    }
}

TEST_F(NextAttacksTest, MoreThanTwoTeamsKeepTheRulesBoardThreat)
{
    // Built here because MakeBoard makes a two-player duel.
    duel = Build(duel_test::ThreeTeamConfig());
    ASSERT_NE(duel, nullptr);
    board = std::make_unique<duel_test::BoardBuilder>(*duel);
    ASSERT_TRUE(board->Build("battlefield ash bear types=creature power=3 toughness=3 ready tapped\n"
                             "battlefield brine ogre types=creature power=4 toughness=4 ready\n"));
    duel->GetTurnStructure().EnterStep(VOR::STEP_MAIN_2);
    VOR::CPlayer* ash = duel->GetPlayers()[0];
    // The expected value is the rules' own threat, not a worked number, so this holds whatever the
    // weights are.
    EXPECT_FLOAT_EQ(AI::EvaluateNextAttacks(*duel, ash), duel->EvaluateBoardThreat(ash));
}

} // namespace
