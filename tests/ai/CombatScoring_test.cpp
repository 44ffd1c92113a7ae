// The combat searches' scoring in a running duel: the weights of the duel's persona, the duel's
// life tables and its position evaluation, and both searches answering combat puzzles with it.
#include "ai/CombatScoring.h"

#include "ai/AIPersonalityManager.h"
#include "ai/AttackSearch.h"
#include "ai/BlockSearch.h"
#include "ai/LifeScore.h"
#include "rules/duel/AIDecision.h"
#include "tests/ai/CombatSearchFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace VOR;

class CombatScoringTest : public combat_test::CombatSearchFixture {
protected:
    void SetUp() override
    {
        CombatSearchFixture::SetUp();
        AIPersonalityManager::Create().Load();
        persona = AIPersonalityManager::Get()->Find(AIPersonality::DEFAULT_ID);
        ASSERT_NE(persona, nullptr);
    }
    void TearDown() override
    {
        duel.reset();
        AIPersonalityManager::Destroy();
        CombatSearchFixture::TearDown();
    }
    // A board whose duel scores with the default persona.
    void Make(const std::string& text, int computerSeat)
    {
        MakeBoard(text, computerSeat);
        duel->SetScoreWeights(persona);
    }
    const AIPersonality* persona = nullptr;
};

TEST_F(CombatScoringTest, ReadsThePersonaTheLifeTablesAndTheEvaluation)
{
    Make("battlefield brine x types=creature power=2 toughness=2\n", 1);
    const AI::CombatScoring scoring = AI::ScoringFor(*duel);
    EXPECT_FLOAT_EQ(scoring.combatInvolved, persona->combatInvolved);
    EXPECT_FLOAT_EQ(scoring.tapping, persona->tapping);
    EXPECT_FLOAT_EQ(scoring.winGame, persona->winScore);
    EXPECT_FLOAT_EQ(scoring.loseGame, persona->loseScore);
    EXPECT_FLOAT_EQ(scoring.timeoutFactor, persona->combatTimeoutFactor);
    for (int32_t life : {-3, 0, 7, 20, 25}) {
        for (bool enemy : {false, true}) {
            EXPECT_FLOAT_EQ(scoring.LifeScore(life, enemy), AI::LookupLifeScore(*duel, life, enemy)) << life;
        }
    }
    EXPECT_FLOAT_EQ(scoring.LifeScore(7, true), persona->ScoreLifeTotal(7, true));
    EXPECT_FLOAT_EQ(scoring.Evaluate(*brine), duel->EvaluatePosition(brine, persona));
    EXPECT_NE(scoring.Evaluate(*brine), 0.0f) << "the 2/2 is worth something to its side";
    EXPECT_FLOAT_EQ(scoring.CreatureScore(*board->Get("x")), board->Get("x")->GetCachedScore());

    // Without a persona there is nothing to score with.
    duel->SetScoreWeights(nullptr);
    const AI::CombatScoring none = AI::ScoringFor(*duel);
    EXPECT_FLOAT_EQ(none.LifeScore(7, false), 0.0f);
    EXPECT_FLOAT_EQ(none.Evaluate(*brine), 0.0f);
    EXPECT_FLOAT_EQ(none.winGame, 0.0f);
}

// With the persona's win and lose scores the searches find the block that saves the game and
// the attack that wins it; the block's score is the position's plus the fight's.
TEST_F(CombatScoringTest, TheSearchesScoreARunningDuel)
{
    Make("battlefield ash a types=creature power=5 toughness=5 ready\n"
         "battlefield brine x types=creature power=1 toughness=1\n",
         1);
    brine->SetLifeTotalDirect(3);
    board->Get("a")->DeclareAttackOnPlayer(brine, false);
    duel->GetTurnStructure().EnterStep(STEP_DECLARE_BLOCKERS);
    const AI::CombatScoring scoring = AI::ScoringFor(*duel);
    AI::BlockSearch blocks;
    blocks.Prepare(*duel, *brine->GetTeam(), nullptr, {});
    ASSERT_TRUE(blocks.Run(scoring, combat_test::Untimed()));
    CAIDecision decision;
    ASSERT_TRUE(blocks.MakeDecision(0, decision));
    ASSERT_EQ(decision.pairings.size(), 1u) << "the chump block keeps Brine alive";
    EXPECT_EQ(decision.pairings[0].object, board->Get("x"));
    const AI::SearchResult& best = blocks.GetBest();
    EXPECT_FLOAT_EQ(best.score, duel->EvaluatePosition(brine, persona) + blocks.Estimate(best.counter));

    Make("battlefield ash a types=creature power=3 toughness=3 ready\n", 0);
    brine->SetLifeTotalDirect(2);
    AI::AttackSearch attacks;
    attacks.Prepare(*duel, *ash->GetTeam(), {});
    ASSERT_TRUE(attacks.Run(AI::ScoringFor(*duel), combat_test::Untimed()));
    AI::CombinationCounter lethal = attacks.GetResults().front().counter;
    EXPECT_EQ(lethal.SumOfDigits(), 1) << "the lethal attack ranks first";
    EXPECT_GT(attacks.GetResults().front().score, attacks.GetResults().back().score);
}

// The rules' own combat searches in the main duel (an automatic finish, a suggestion) stop on the
// work clock when the opponent searches on the update's thread, so a loaded machine cannot change
// a single-threaded run; otherwise on the real clock from the decision's start.
TEST_F(CombatScoringTest, TheMainDuelsClockIsTheWorkClockInASingleThreadedRun)
{
    struct OneThread : VOR::CHeadlessComputerOpponent {
        bool oneThread = false;
        bool SearchesOnOneThread(const CDuel&) const override { return oneThread; }
    } computer;
    services.computer = &computer;
    for (bool oneThread : {false, true}) {
        computer.oneThread = oneThread;
        Make("battlefield ash a types=creature power=2 toughness=2 ready\n", -1);
        const AI::SearchClock clock = AI::ClockFor(*duel, ash);
        ASSERT_EQ(clock.work != nullptr, oneThread);
        if (!oneThread) {
            EXPECT_TRUE(static_cast<bool>(clock.now)) << "the real clock";
            continue;
        }
        EXPECT_FLOAT_EQ(clock.Elapsed(), 0.0f);
        for (int i = 0; i < 4; ++i) clock.Tick();
        EXPECT_FLOAT_EQ(clock.Elapsed(), 4.0f * AI::WORK_CLOCK_STEP) << "each combination tried moves it on a step";
    }
    duel.reset();
    services.computer = nullptr;
}

} // namespace
