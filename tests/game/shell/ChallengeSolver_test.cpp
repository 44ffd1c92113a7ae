// The challenge solver's bookkeeping on a recording stand-in for the duel: the choice counters
// a question takes, and what a backtrack makes of them. On the fixture challenge, run by the
// headless program in this process: the frames keep their candidates across roll-backs. The
// shell gives each script the first player slot not in use.
#include "game/automation/ChallengeSolver.h"
#include "game/shell/Game.h"
#include "tests/game/shell/MenuDuelGame.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class RecordingDuel : public ISolverDuel {
public:
    int32_t UndoPosition() override { return position; }
    void RollBack(int32_t to) override { rollBacks.push_back(to); }
    int32_t position = 0;
    std::vector<int32_t> rollBacks;
};

class ChallengeSolverTest : public ::testing::Test {
protected:
    ChallengeSolver solver{nullptr};
    RecordingDuel duel;
};

TEST_F(ChallengeSolverTest, AThreeChoiceBoxAnswersEachChoiceInTurn)
{
    solver.PushFrame(40);
    EXPECT_EQ(solver.TakeChoice(3), 0);
    EXPECT_EQ(solver.GetFrames().back().choices[0], (SolverChoice{0, 3}));
    EXPECT_EQ(solver.TakeChoice(3), 0); // the same try asks again: the same answer
    EXPECT_FALSE(solver.Backtrack(duel, false));
    EXPECT_EQ(duel.rollBacks, std::vector<int32_t>{40});
    EXPECT_EQ(solver.TakeChoice(3), 1);
    EXPECT_EQ(solver.GetFrames().back().decisionIndex, 0);
    EXPECT_EQ(solver.TakeChoice(0), 0); // a box without choices answers 0 without counting
}

TEST_F(ChallengeSolverTest, ARunOutCounterResetsAndMovesToTheNextCandidate)
{
    solver.PushFrame(7);
    SolverFrame& frame = solver.Frames().back();
    frame.choices[0] = {2, 3};
    EXPECT_FALSE(solver.Backtrack(duel, false));
    EXPECT_EQ(solver.GetFrames().back().choices[0], (SolverChoice{-1, 0}));
    EXPECT_EQ(solver.GetFrames().back().decisionIndex, 1);
    // Without a counter in use the candidate moves on at once.
    EXPECT_FALSE(solver.Backtrack(duel, false));
    EXPECT_EQ(solver.GetFrames().back().decisionIndex, 2);
}

TEST_F(ChallengeSolverTest, AColourStartsAtTheFirstOfNine)
{
    solver.PushFrame(3);
    EXPECT_EQ(solver.TakeColourChoice(), 0);
    EXPECT_EQ(solver.GetFrames().back().choices[2], (SolverChoice{0, 9}));
    EXPECT_EQ(solver.GetFrames().back().choices[1], (SolverChoice{-1, 0})); // nothing counts the second
    solver.Backtrack(duel, false);
    EXPECT_EQ(solver.TakeColourChoice(), 1);
}

TEST_F(ChallengeSolverTest, PoppingTheLastFrameCompletesTheSearch)
{
    solver.PushFrame(1);
    solver.PushFrame(5);
    EXPECT_FALSE(solver.Backtrack(duel, true)); // back to the first frame's next candidate
    EXPECT_EQ(duel.rollBacks, std::vector<int32_t>{1});
    EXPECT_EQ(solver.GetFrames().size(), 1u);
    EXPECT_EQ(solver.GetFrames().back().decisionIndex, 1);
    EXPECT_TRUE(solver.Backtrack(duel, true));
    EXPECT_TRUE(solver.GetFrames().empty());
}

TEST(ChallengeSolverOnTheFixture, EachPositionsCandidatesAreAskedForOnce)
{
    namespace fs = std::filesystem;
    const fs::path results = fs::temp_directory_path() / ("brannoc_solver_frames_" + std::to_string(::getpid()));
    const GameOptions options = game_test::AutomationOptions("challenges/solve_burn_or_attack.xml", results, 120.0);
    {
        CGame game(options);
        ASSERT_EQ(game.Run(), 0);
        const ChallengeSolver& solver = game.GetAutomation()->GetSolver();
        const AutomationManager::SolveTiming& timing = game.GetAutomation()->GetSolveTiming();
        EXPECT_EQ(solver.GetSolutionCount(), 14);
        EXPECT_GT(timing.rollBacks, 0);
        // A decision makes at most one new position; a roll-back to a kept frame asks for no
        // candidates (asked again, they would be at least one more per roll-back).
        EXPECT_LE(solver.GetGenerationCount(), timing.decisions);
        EXPECT_TRUE(solver.GetFrames().empty()) << "the search ran to its end";
    }
    fs::remove_all(results);
}

// Two attackers, either of which wins alone: each combination the attack search offers is a line
// of its own, found only after rolling back into the declaration of attackers.
TEST(ChallengeSolverOnTheFixture, EveryWinningAttackCombinationIsALine)
{
    namespace fs = std::filesystem;
    const fs::path results = fs::temp_directory_path() / ("brannoc_solver_attacks_" + std::to_string(::getpid()));
    const GameOptions options = game_test::AutomationOptions("challenges/solve_two_attackers.xml", results, 120.0);
    {
        CGame game(options);
        ASSERT_EQ(game.Run(), 0);
        const ChallengeSolver& solver = game.GetAutomation()->GetSolver();
        EXPECT_EQ(solver.GetSolutionCount(), 3) << "the brute, the elemental, both";
        EXPECT_TRUE(solver.GetFrames().empty()) << "the search ran to its end";
    }
    fs::remove_all(results);
}

// A script takes the first player slot not in use; with every slot in use, slot 1 is released.
TEST(ShellPlayerSlots, AScriptTakesTheFirstSlotNotInUse)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("brannoc_shell_slots_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const GameOptions options = game_test::LifeAndDrawRun(folder);
    struct Case {
        std::vector<int32_t> inUse; // slots whose first word is set
        bool slotOneSeated;         // slot 1's second word
        int32_t slot;
    };
    const Case cases[] = {{{0}, false, 1}, {{0, 1, 2}, false, 3}, {{0, 1, 2, 3, 4, 5, 6, 7}, true, 1}};
    for (const Case& c : cases) {
        CGame game(options);
        for (int32_t n : c.inUse) game.SlotsInUse()[size_t(n)][0] = 1;
        if (c.slotOneSeated) game.SlotsInUse()[1][1] = 1;
        ASSERT_EQ(game.Run(), 0);
        EXPECT_EQ(game.GetAutomationSlot(), c.slot) << c.inUse.size();
        if (c.inUse.size() == PLAYER_SLOT_COUNT) {
            EXPECT_EQ(game.SlotsInUse()[1][0], 0) << "released";
            EXPECT_EQ(game.SlotsInUse()[1][1], 0);
            EXPECT_EQ(game.SlotsInUse()[2][0], 1);
        }
    }
    fs::remove_all(folder);
}

} // namespace
