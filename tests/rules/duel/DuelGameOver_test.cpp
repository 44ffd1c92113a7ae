// The game-over decision: who has won, a local team's loss while others play on, no winner, the
// harness's endless games, the result sounds and the end-of-game box.
#include "tests/rules/duel/DuelFixture.h"

#include "rules/duel/TurnStructure.h"

#include <vector>

using namespace VOR;
using duel_test::DuelFixture;
using duel_test::TwoPlayerConfig;

namespace {

// The arguments of one ShowGameOver call. The team pointers are compared by identity with what
// GetTeamAt returns, so a test reads them while its duel is still alive.
struct ShownBox {
    const CTeam* winner;
    const CTeam* loser;
    bool winnerIsLocal;
};

// Stands in for the end-of-game box: each call is appended in order, so the size of the list tells
// how often a box was shown and an index tells which one came first. The last argument is dropped.
class BoxPresentation : public CHeadlessPresentation {
public:
    void ShowGameOver(const CTeam* winner, const CTeam* loser, bool local, int32_t) override
    {
        boxes.push_back({winner, loser, local});
    }
    std::vector<ShownBox> boxes;
};

// Still records sounds through its base. The flag is read on each call, so a test can switch it on
// without setting the shell up again.
class AnalysingShell : public duel_test::SoundShell {
public:
    bool IsAnalysingSavedDuel() const override { return analysing; }
    bool analysing = false;
};

// The default kind of -1 reports that no script is running, which keeps the harness out of the
// tests that leave it alone. A kind of 0 or more turns it on, and FinishGame is only counted.
class EndlessAutomation : public CHeadlessAutomation {
public:
    bool IsRunning() const override { return kind >= 0; }
    int32_t RunningScriptKind() const override { return kind; }
    void FinishGame(CDuel&, const CTeam*) override { ++finished; }
    int32_t kind = -1;
    int32_t finished = 0;
};

// Makes localTeam (0 to 2) the one local seat among three teams. Both seats start as remote
// because the shared helper copies the second team into the third: a local second team would give
// two local ones. With localTeam 0 the kinds are local, remote, remote.
CDuelConfig ThreeTeamConfig(int32_t localTeam)
{
    CDuelConfig config = duel_test::ThreeTeamConfig(TwoPlayerConfig(PLAYER_KIND_REMOTE_HUMAN, PLAYER_KIND_REMOTE_HUMAN));
    config.teams[static_cast<size_t>(localTeam)].slots[0].kind = PLAYER_KIND_LOCAL_HUMAN;
    return config;
}

class GameOverTest : public DuelFixture {
protected:
    void SetUp() override
    {
        // The base goes first: it loads config, which the next line needs, and points
        // services.shell at its own shell, which is replaced below.
        DuelFixture::SetUp();
        soundShell.SetGeneralConfig(config.get());
        services.shell = &soundShell;
        services.presentation = &presentation;
        services.automation = &automation;
    }
    AnalysingShell soundShell;
    BoxPresentation presentation;
    EndlessAutomation automation;
};

TEST_F(GameOverTest, TheOtherOfTwoTeamsWinsWithoutItsWonFlag)
{
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_REMOTE_HUMAN));
    CTeam* local = duel->GetTeamAt(0);
    CTeam* remote = duel->GetTeamAt(1);
    ASSERT_TRUE(remote->LoseGame());
    // The place is given by the loss itself, before the game-over check runs: the first of two
    // teams to fall is second.
    EXPECT_EQ(remote->GetFinishingPlace(), 2);
    duel->CheckForGameOver();
    EXPECT_TRUE(duel->GetTurnStructure().IsGameOver());
    EXPECT_EQ(duel->GetWinner(), local);
    EXPECT_EQ(soundShell.sounds.back(), 42); // a local winner
    EXPECT_EQ(soundShell.GetResultSoundState(), 9);
    EXPECT_EQ(soundShell.GetDuelsEnded(), 1);
    ASSERT_EQ(presentation.boxes.size(), 1u);
    EXPECT_EQ(presentation.boxes[0].winner, local);
    EXPECT_EQ(presentation.boxes[0].loser, remote);
    EXPECT_TRUE(presentation.boxes[0].winnerIsLocal);

    // Once over, the decision is not taken again.
    duel->CheckForGameOver();
    // A second decision would have raised this count to 2.
    EXPECT_EQ(soundShell.GetDuelsEnded(), 1);
}

TEST_F(GameOverTest, AnotherTeamsWinPlaysTheOtherSound)
{
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_REMOTE_HUMAN));
    ASSERT_TRUE(duel->GetTeamAt(0)->LoseGame());
    duel->CheckForGameOver();
    EXPECT_EQ(duel->GetWinner(), duel->GetTeamAt(1));
    EXPECT_EQ(soundShell.sounds.back(), 43);
    EXPECT_EQ(soundShell.GetResultSoundState(), 10);
}

// A search copy tries a line that ends the game and steps back out of it: the game goes on.
// A game whose end is still in the history stays over.
TEST_F(GameOverTest, UndoingTheEndOfTheGamePlaysOn)
{
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    // A position in the history is a record count, so undoing to this value takes back what was
    // written after it, the loss included.
    const int32_t before = duel->GetUndoBuffer().GetRecordCount();
    ASSERT_TRUE(duel->GetTeamAt(1)->LoseGame());
    duel->CheckForGameOver();
    ASSERT_TRUE(duel->IsGameOver());
    const int32_t ended = duel->GetUndoBuffer().GetRecordCount();
    ASSERT_GT(ended, before) << "the loss is in the history";
    // With no record past the position there is nothing to take back, so the call answers false
    // and the game stays over.
    EXPECT_FALSE(duel->UndoToPosition(ended)) << "already there";
    EXPECT_TRUE(duel->IsGameOver());
    ASSERT_TRUE(duel->UndoToPosition(before));
    EXPECT_FALSE(duel->GetTeamAt(1)->IsEliminated());
    EXPECT_FALSE(duel->IsGameOver());
    EXPECT_EQ(duel->GetWinner(), nullptr);
    EXPECT_FALSE(duel->GetTurnStructure().IsGameOver());
    EXPECT_EQ(duel->GetTeamsRemaining(), 2);
    EXPECT_EQ(duel->GetTeamAt(1)->GetFinishingPlace(), -1);
    // Lost again, for good this time: the same place as before.
    ASSERT_TRUE(duel->GetTeamAt(1)->LoseGame());
    // Getting 2 again, not another place, shows that the undo also restored what the place is
    // worked out from.
    EXPECT_EQ(duel->GetTeamAt(1)->GetFinishingPlace(), 2);
}

TEST_F(GameOverTest, EveryTeamFallenGivesNoWinner)
{
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    duel->GetTeamAt(0)->Eliminate();
    duel->GetTeamAt(1)->Eliminate();
    duel->CheckForGameOver();
    EXPECT_TRUE(duel->GetTurnStructure().IsGameOver());
    EXPECT_EQ(duel->GetWinner(), nullptr);
    EXPECT_EQ(soundShell.sounds.back(), 46);
    // The same state as for another team's win; only the sound, 46 instead of 43, tells the two
    // apart.
    EXPECT_EQ(soundShell.GetResultSoundState(), 10);
}

TEST_F(GameOverTest, ALocalLossAmongThreeTeamsIsShownOnceAndPlayGoesOn)
{
    std::unique_ptr<CDuel> duel = Build(ThreeTeamConfig(0));
    CTeam* local = duel->GetTeamAt(0);
    ASSERT_TRUE(local->LoseGame());
    duel->CheckForGameOver();
    EXPECT_FALSE(duel->GetTurnStructure().IsGameOver());
    EXPECT_EQ(duel->GetWinner(), nullptr);
    ASSERT_EQ(presentation.boxes.size(), 1u);
    EXPECT_EQ(presentation.boxes[0].winner, nullptr);
    EXPECT_EQ(presentation.boxes[0].loser, local);
    duel->CheckForGameOver();
    // The local loss still stands at this second check, but its box has already been shown.
    EXPECT_EQ(presentation.boxes.size(), 1u);

    // With three or more teams the end-of-game box names no loser.
    ASSERT_TRUE(duel->GetTeamAt(1)->LoseGame());
    duel->CheckForGameOver();
    EXPECT_TRUE(duel->GetTurnStructure().IsGameOver());
    EXPECT_EQ(duel->GetWinner(), duel->GetTeamAt(2));
    ASSERT_EQ(presentation.boxes.size(), 2u);
    EXPECT_EQ(presentation.boxes[1].loser, nullptr);
}

TEST_F(GameOverTest, AWinnerDecidesOverALocalLossInTheSamePass)
{
    std::unique_ptr<CDuel> duel = Build(ThreeTeamConfig(0));
    ASSERT_TRUE(duel->GetTeamAt(0)->LoseGame());
    // The second team is still in play, so two teams remain and only this mark can end the game.
    // The pass then finds both a local loss and a winner, and must show one box, for the win.
    duel->GetTeamAt(2)->MarkWon();
    duel->CheckForGameOver();
    EXPECT_TRUE(duel->GetTurnStructure().IsGameOver());
    EXPECT_EQ(duel->GetWinner(), duel->GetTeamAt(2));
    ASSERT_EQ(presentation.boxes.size(), 1u);
    EXPECT_EQ(presentation.boxes[0].winner, duel->GetTeamAt(2));
}

// While a saved duel is analysed its end is decided as always, but no box shows: neither a local
// team's loss among three teams nor the win.
TEST_F(GameOverTest, AnAnalysedSavedDuelEndsWithoutTheBox)
{
    soundShell.analysing = true;
    std::unique_ptr<CDuel> duel = Build(ThreeTeamConfig(0));
    ASSERT_TRUE(duel->GetTeamAt(0)->LoseGame());
    duel->CheckForGameOver();
    EXPECT_FALSE(duel->GetTurnStructure().IsGameOver());
    ASSERT_TRUE(duel->GetTeamAt(1)->LoseGame());
    duel->CheckForGameOver();
    EXPECT_TRUE(duel->GetTurnStructure().IsGameOver());
    EXPECT_EQ(duel->GetWinner(), duel->GetTeamAt(2));
    EXPECT_EQ(soundShell.GetDuelsEnded(), 1);
    EXPECT_TRUE(presentation.boxes.empty());
}

TEST_F(GameOverTest, TheHarnesssEndlessGamesCancelTheEnd)
{
    automation.kind = 2;
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    // The flag is set on the team that is about to lose; the cancelled end clears it again, as
    // checked below.
    duel->GetTeamAt(1)->SetAutomationFlag(true);
    ASSERT_TRUE(duel->GetTeamAt(1)->LoseGame());
    duel->CheckForGameOver();
    EXPECT_FALSE(duel->GetTurnStructure().IsGameOver());
    EXPECT_EQ(duel->GetWinner(), nullptr);
    EXPECT_FALSE(duel->GetTeamAt(1)->IsAutomationFlagSet());
    EXPECT_TRUE(soundShell.sounds.empty());

    // Another script of the harness ends the game and writes its report instead of the box.
    automation.kind = 1;
    // No team loses again here: the cancelled end left the earlier loss standing, so this check
    // finds it and ends the game.
    duel->CheckForGameOver();
    EXPECT_TRUE(duel->GetTurnStructure().IsGameOver());
    EXPECT_EQ(automation.finished, 1);
    EXPECT_TRUE(presentation.boxes.empty());
}

TEST_F(GameOverTest, WouldLossEndGameCountsTheTeamsLeft)
{
    std::unique_ptr<CDuel> two = Build(TwoPlayerConfig());
    // Two teams less one leaves a single team, so the loss would end the game. With three, two
    // would play on, until another team has fallen.
    EXPECT_TRUE(two->WouldLossEndGame(two->GetTeamAt(0)->GetFirstPlayer()));
    two.reset();
    std::unique_ptr<CDuel> three = Build(ThreeTeamConfig(0));
    EXPECT_FALSE(three->WouldLossEndGame(three->GetTeamAt(0)->GetFirstPlayer()));
    ASSERT_TRUE(three->GetTeamAt(1)->LoseGame());
    EXPECT_TRUE(three->WouldLossEndGame(three->GetTeamAt(0)->GetFirstPlayer()));
    EXPECT_TRUE(three->HasWinningTeam() == false);
    three->GetTeamAt(2)->MarkWon();
    EXPECT_TRUE(three->HasWinningTeam());
}

TEST_F(GameOverTest, TheSoleOpponentTeamExistsOnlyInTwoTeamGames)
{
    std::unique_ptr<CDuel> two = Build(TwoPlayerConfig());
    EXPECT_EQ(two->GetSoleOpponentTeam(two->GetTeamAt(0)), two->GetTeamAt(1));
    two.reset();
    std::unique_ptr<CDuel> three = Build(ThreeTeamConfig(1));
    // With two opponents left to choose from, the answer is null, so a caller has to handle that
    // case.
    EXPECT_EQ(three->GetSoleOpponentTeam(three->GetTeamAt(0)), nullptr);
}

class TurnLimitChallenge : public CHeadlessPlayerData {
public:
    bool GetChallengeTurnLimit(int32_t& limit, int32_t& phase) const override
    {
        limit = 2;
        phase = PHASE_MAIN_1;
        return true;
    }
};

// A challenge's turn limit: once the second main phase 1 is entered, the local team has lost.
TEST_F(GameOverTest, AChallengesTurnLimitMakesTheLocalPlayersLose)
{
    // Declared before the duel, so it is destroyed after it, and handed to the services before
    // Build passes them on.
    TurnLimitChallenge challenge;
    services.playerData = &challenge;
    soundShell.SetFrameSeconds(1.0f);
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_REMOTE_HUMAN));
    ASSERT_TRUE(duel->WaitUntilReady());
    CTurnStructure& turn = duel->GetTurnStructure();
    // The frame cap keeps a limit that never strikes from hanging the test; the assertion after
    // the loop then fails instead.
    for (int frame = 0; frame < 2000 && !turn.IsGameOver(); ++frame) {
        // Set again before each update, so that no player who has yet to pass holds up a step.
        for (CPlayer* player : duel->GetPlayers()) player->SetPassed(true);
        duel->Update();
    }
    ASSERT_TRUE(turn.IsGameOver());
    // Turns are numbered from 0, so a limit of 2 strikes in turn 1, on entering its first main
    // phase.
    EXPECT_EQ(turn.GetTurnNumber(), 1);
    EXPECT_EQ(turn.GetStep(), STEP_MAIN_1);
    EXPECT_TRUE(duel->GetTeamAt(0)->IsEliminated());
    EXPECT_EQ(duel->GetWinner(), duel->GetTeamAt(1));
}

} // namespace
