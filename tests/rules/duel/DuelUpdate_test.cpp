// The duel's frame and idle pass: what runs while the duel is held, the busy reasons, the
// presentation pauses, and the hand-over of the computer opponent's decisions.
#include "tests/rules/duel/DuelFixture.h"

#include "rules/duel/Query.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/TurnStructure.h"

#include <vector>

using namespace VOR;
using duel_test::DuelFixture;
using duel_test::TwoPlayerConfig;

namespace {

class HoldingShell : public CHeadlessShell {
public:
    bool IsHoldingDuel() const override { return holding; }
    int32_t GameFlowType() const override { return flowType; }
    bool    holding = false;
    int32_t flowType = 0;
};

class PausePresentation : public CHeadlessPresentation {
public:
    void StartCoinToss(int32_t result) override { tosses.push_back(result); }
    void EndCoinToss() override { ++ended; }
    void TriggerDuelEffect(bool coinToss, int32_t result) override { effects.push_back({coinToss, result}); }
    void ShowAIHint(const CAIDecision& decision) override { hints.push_back(decision.kind); }
    std::vector<int32_t>                  tosses;
    int32_t                               ended = 0;
    std::vector<std::pair<bool, int32_t>> effects;
    std::vector<int32_t>                  hints;
};

// A computer opponent that thinks for as long as the test says.
class ThinkingOpponent : public duel_test::FakeComputerOpponent {
public:
    float ElapsedThinkSeconds(const CDuel&) const override { return elapsed; }
    void  Restart(CDuel&, int32_t seen) override { restarts.push_back(seen); }
    bool  ExecuteDecision(CDuel&, const CAIDecision& decision) override
    {
        executed.push_back(decision.kind);
        return true;
    }
    float                elapsed = 0.0f;
    std::vector<int32_t> restarts, executed;
};

class DuelUpdateTest : public DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        holdingShell.SetGeneralConfig(config.get());
        holdingShell.SetFrameSeconds(1.0f / 60.0f);
        services.shell = &holdingShell;
        services.presentation = &presentation;
    }
    std::unique_ptr<CDuel> Running(const CDuelConfig& setup)
    {
        std::unique_ptr<CDuel> duel = Build(setup);
        if (duel) duel->WaitUntilReady();
        return duel;
    }
    HoldingShell      holdingShell;
    PausePresentation presentation;
};

TEST_F(DuelUpdateTest, ADuelThatIsNotRunningDoesNothing)
{
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    duel->SetRunning(false);
    EXPECT_FALSE(duel->Update());
    EXPECT_EQ(duel->GetTurnStructure().GetStep(), STEP_UNTAP);
    EXPECT_FALSE(duel->ProcessIdle());
}

TEST_F(DuelUpdateTest, AHeldDuelDoesNotAdvanceUnlessItsGameFlowRunsUnheld)
{
    holdingShell.holding = true;
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig());
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(duel->Update());
    EXPECT_EQ(duel->GetTurnStructure().GetStep(), STEP_UNTAP);
    EXPECT_EQ(duel->GetTurnStructure().GetTurnNumber(), 0);

    holdingShell.flowType = 7;
    for (int i = 0; i < 5 && duel->GetTurnStructure().GetStep() == STEP_UNTAP; ++i) duel->Update();
    EXPECT_NE(duel->GetTurnStructure().GetStep(), STEP_UNTAP);
}

TEST_F(DuelUpdateTest, BusyReasonsAreCollectedOrAnsweredByTheFirst)
{
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig());
    uint64_t mask = 0;
    EXPECT_FALSE(duel->IsBusy(true, true, &mask));
    EXPECT_EQ(mask, 0u);

    CQueryPool& pool = duel->GetQueryPool();
    CQueryMessageBox* box = pool.AcquireMessageBoxQuery();
    pool.AddPending(QUERY_MESSAGE_BOX, box);
    duel->StartPresentationPause(CDuel::PAUSE_PLAIN);
    CPlayer* player = duel->GetPlayers()[1];
    player->QueueDecision(CPlayer::DECISION_LEGEND_RULE, nullptr, -1, nullptr, nullptr, 1, nullptr);

    EXPECT_TRUE(duel->IsBusyAny());
    EXPECT_TRUE(duel->IsBusy(true, true, &mask));
    EXPECT_EQ(mask, CDuel::BUSY_QUERY | CDuel::BUSY_PAUSE | CDuel::BUSY_DECISION);
    EXPECT_FALSE(duel->ProcessIdle());   // not idle while any of them holds
    pool.RemovePending(QUERY_MESSAGE_BOX, box);
    pool.Release(box);
}

TEST_F(DuelUpdateTest, APlainPauseEndsAfterThreeSecondsOfGameClock)
{
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig());
    duel->StartPresentationPause(CDuel::PAUSE_PLAIN);
    holdingShell.AdvanceGameClock(2.9f);
    EXPECT_TRUE(duel->UpdatePresentationPause());
    holdingShell.AdvanceGameClock(0.2f);
    EXPECT_FALSE(duel->UpdatePresentationPause());
    EXPECT_FALSE(duel->IsPresentationPauseRunning());
}

TEST_F(DuelUpdateTest, ACoinTossEndsAfterFourAndAHalfSecondsWithItsEffect)
{
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig());
    for (int32_t result : {0, 1}) {
        presentation.effects.clear();
        duel->SetCoinTossResult(result);
        duel->StartPresentationPause(CDuel::PAUSE_COIN_TOSS);
        holdingShell.AdvanceGameClock(4.4f);
        EXPECT_TRUE(duel->UpdatePresentationPause());
        holdingShell.AdvanceGameClock(0.2f);
        EXPECT_FALSE(duel->UpdatePresentationPause());
        ASSERT_EQ(presentation.effects.size(), 1u);
        EXPECT_TRUE(presentation.effects[0].first);
        EXPECT_EQ(presentation.effects[0].second, result);
    }
    EXPECT_EQ(presentation.tosses, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(presentation.ended, 2);
}

TEST_F(DuelUpdateTest, AnOfferedDecisionIsDueAfterTenSecondsOrWhenForced)
{
    ThinkingOpponent opponent;
    services.computer = &opponent;
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER));
    CAIDecision decision;
    decision.kind = CAIDecision::DECLARE_BLOCKS;   // with nothing chosen: only the hint
    decision.playerIndex = 1;
    duel->SetAIDecision(&decision);
    EXPECT_FALSE(duel->IsAIDecisionDue());        // not asked
    duel->SetAIDecisionAsked(true);
    opponent.elapsed = 9.9f;
    EXPECT_FALSE(duel->IsAIDecisionDue());
    opponent.elapsed = 10.1f;
    EXPECT_TRUE(duel->IsAIDecisionDue());
    opponent.elapsed = 0.0f;
    duel->SetAIDecisionForced(true);
    EXPECT_TRUE(duel->IsAIDecisionDue());

    duel->GetTurnStructure().OpenInterruptWindow();
    duel->TakeAIDecision();
    EXPECT_TRUE(duel->IsAIDecisionTaken());
    EXPECT_EQ(duel->GetTakenUndoPosition(), 0);
    EXPECT_TRUE(opponent.executed.empty());
    EXPECT_EQ(presentation.hints, (std::vector<int32_t>{CAIDecision::DECLARE_BLOCKS}));

    // Taking it back only restores the window it was taken in.
    duel->GetTurnStructure().CloseWindow();
    duel->ApplyNetworkRewind();
    EXPECT_FALSE(duel->IsAIDecisionTaken());
    EXPECT_TRUE(duel->GetTurnStructure().IsWindowOpen());
}

TEST_F(DuelUpdateTest, ARestartReoffersATakenDecision)
{
    ThinkingOpponent opponent;
    services.computer = &opponent;
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER));
    CAIDecision decision;
    decision.kind = CAIDecision::PASS;
    decision.playerIndex = 1;
    duel->SetAIDecision(&decision);
    duel->SetAIDecisionAsked(true);
    duel->SetAIDecisionForced(true);
    duel->TakeAIDecision();
    duel->SetAIDecision(nullptr);
    duel->CountAction();
    duel->RestartAI();
    EXPECT_EQ(opponent.restarts, (std::vector<int32_t>{duel->GetActionCount()}));
    EXPECT_TRUE(duel->IsAIDecisionReady());
    EXPECT_EQ(duel->GetOfferedAIDecision().kind, CAIDecision::PASS);
}

TEST_F(DuelUpdateTest, TheDifficultyRowFollowsTheGame)
{
    std::unique_ptr<CDuel> duel = Running(TwoPlayerConfig());
    duel->SetAIDifficulty(1);
    EXPECT_EQ(duel->GetDifficulty(), 1);
    EXPECT_EQ(duel->GetDifficultyRow(), 1);
    holdingShell.flowType = 12;
    duel->SetAIDifficulty(0);
    EXPECT_EQ(duel->GetDifficultyRow(), 2);
}

} // namespace
