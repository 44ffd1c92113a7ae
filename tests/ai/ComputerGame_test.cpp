// Computer against computer: a whole game finishes with a winner (decisions from the search run
// single-threaded, from the search on worker threads, and the simple ones), every decision comes from the
// computer opponent (no watchdog), the search's players cast, attack and win on life, and the same
// seed on the injected game clock gives the same decisions and the same game on every run.
#include "ComputerGameFixture.h"

#include "ai/Workers.h"
#include "rules/duel/Duel.h"

namespace {

using ai_test::ComputerGame;

class ComputerGameTest : public ai_test::ComputerGameFixture {
protected:
    void TearDown() override { AI::SetSingleThreaded(false); }
};

// The decisions of the search run single-threaded from the game's thread: the same seed, the same game.
AI::ComputerOpponentOptions SearchOptions()
{
    AI::ComputerOpponentOptions options;
    options.workers = true;
    options.singleThreaded = true;
    options.schedule = true;
    options.searchPassesPerFrame = 20;
    return options;
}

// The search on worker threads: two workers, each frame of the scripted clock waiting a little
// real time for the search (or a claim) to end, as frames shown on screen would give it.
AI::ComputerOpponentOptions ThreadedSearchOptions()
{
    AI::ComputerOpponentOptions options;
    options.workers = true;
    options.schedule = true;
    options.logicalProcessors = 4;
    options.paceSeconds = 0.005;
    return options;
}

TEST_F(ComputerGameTest, AWholeGameEndsWithAWinnerAndNoWatchdog)
{
    struct Mode {
        const char* name;
        AI::ComputerOpponentOptions options;
    };
    const Mode modes[] = {{"decisions from the search", SearchOptions()},
                          {"decisions from the search on two worker threads", ThreadedSearchOptions()},
                          {"no workers: the simple decisions", AI::ComputerOpponentOptions{}}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        const ComputerGame played = Play(1, L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", mode.options);
        ASSERT_TRUE(played.result.error.empty()) << played.result.error;
        EXPECT_TRUE(played.result.finished);
        EXPECT_FALSE(played.result.winner.empty());
        EXPECT_EQ(played.totals.contexts, 1);
        EXPECT_EQ(played.totals.watchdogPasses, 0);
        // Decisions fetched from the sets of an older position were refused by the dozen (each
        // replaced by a pass); a play the rules refuse now and then is the search's own affair.
        EXPECT_LT(played.Refused() * 10, played.totals.decisions) << "refused decisions";
        EXPECT_GT(played.totals.decisions, 0);
        EXPECT_EQ(static_cast<int64_t>(played.decisions.size()), played.totals.decisions);
        size_t plays = 0, attacks = 0;
        for (const std::string& line : played.decisions) {
            plays += line.rfind("2 ", 0) == 0;
            attacks += line.rfind("4 ", 0) == 0;
        }
        EXPECT_GT(plays, 0u) << "the computer players cast and play lands";
        EXPECT_GT(attacks, 0u) << "and declare attacks";
    }
}

// With the search deciding as duelrun runs it, the computer players cast their creatures and
// attack, and the game ends by a player's life running out, not by a library running empty.
// Players that block whenever blocking saves them make games longer than the simple decisions
// do (seed 1 here takes 49 turns), so the bound only catches a game that stalls to its end.
TEST_F(ComputerGameTest, TheSearchCastsAndAttacksAndWinsOnLife)
{
    constexpr int32_t MOST_TURNS = 55;
    for (uint32_t seed : {1u, 3u}) {
        SCOPED_TRACE(seed);
        AI::ComputerOpponentOptions options = SearchOptions();
        options.searchPassesPerFrame = 200;
        const ComputerGame played = Play(seed, L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", options);
        ASSERT_TRUE(played.result.finished) << played.result.error;
        EXPECT_LE(played.result.turns, MOST_TURNS);
        size_t casts = 0, attacks = 0, lifeGone = 0, libraryEmpty = 0;
        for (const std::string& line : played.result.trace) {
            casts += line.find(" casts ") != std::string::npos;
            attacks += line.find(" attacks ") != std::string::npos;
            lifeGone += line.find("loses the game (its life is gone)") != std::string::npos;
            libraryEmpty += line.find("its library is empty") != std::string::npos;
        }
        EXPECT_GE(casts, 6u);
        EXPECT_GE(attacks, 4u);
        EXPECT_EQ(lifeGone, 1u);
        EXPECT_EQ(libraryEmpty, 0u);
    }
}

TEST_F(ComputerGameTest, TheSameSeedGivesTheSameDecisionsOnEveryRun)
{
    for (uint32_t seed : {3u}) {
        SCOPED_TRACE(seed);
        // Single-threaded: the one worker runs from the main thread's update on the game clock.
        const AI::ComputerOpponentOptions options = SearchOptions();
        const ComputerGame first = Play(seed, L"BRANNOC_SUNWARD", L"BRANNOC_EMBERGROVE", options);
        const ComputerGame second = Play(seed, L"BRANNOC_SUNWARD", L"BRANNOC_EMBERGROVE", options);
        EXPECT_EQ(first.totals.workersStarted, 1);
        ASSERT_TRUE(first.result.finished);
        EXPECT_EQ(first.decisions, second.decisions);
        EXPECT_EQ(first.result.trace, second.result.trace);
        EXPECT_EQ(first.result.frames, second.result.frames);
    }
}

// An opponent that notes the search's work (its own measure) in each frame of its update.
class WorkPerFrameOpponent : public AI::CComputerOpponent {
public:
    using CComputerOpponent::CComputerOpponent;
    void Update(VOR::CDuel& duel) override
    {
        const AI::CSearchWorkers* workers = GetWorkers(duel);
        const int64_t before = workers ? workers->SearchWork() : 0;
        CComputerOpponent::Update(duel);
        if (workers) perFrame.push_back(workers->SearchWork() - before);
    }
    std::vector<int64_t> perFrame;
};

// The single-threaded search stops a frame's passes once the frame's work is spent: almost no
// frame goes past twice the bound, where the passes alone let many do. The game stays the same
// for the same seed.
TEST_F(ComputerGameTest, AFramesPassesStopOnceItsWorkIsSpent)
{
    constexpr int64_t BOUND = 150;
    struct Run {
        std::vector<int64_t> perFrame;
        std::vector<std::string> decisions;
        bool finished = false;
    };
    auto play = [&](int64_t bound) {
        Run run;
        AI::ComputerOpponentOptions options = SearchOptions();
        options.searchPassesPerFrame = AI::MAIN_JOB_PASSES_PER_FRAME;
        options.searchWorkPerFrame = bound;
        options.onExecuted = [&](const VOR::CAIDecision& d) { run.decisions.push_back(ai_test::DecisionLine(d)); };
        WorkPerFrameOpponent opponent(options);
        VOR::HeadlessGameOptions game;
        game.seed = 2;
        game.frameSeconds = 0.25f;
        game.maxFrames = 20000;
        game.computer = &opponent;
        run.finished = ComputerGameFixture::game->Run(game).finished;
        run.perFrame = opponent.perFrame;
        return run;
    };
    auto beyond = [](const std::vector<int64_t>& frames, int64_t limit) {
        return std::count_if(frames.begin(), frames.end(), [&](int64_t w) { return w > limit; });
    };
    const Run bounded = play(BOUND);
    const Run again = play(BOUND);
    const Run unbounded = play(0);
    ASSERT_TRUE(bounded.finished);
    ASSERT_TRUE(unbounded.finished);
    ASSERT_FALSE(bounded.perFrame.empty());
    EXPECT_LT(beyond(bounded.perFrame, 2 * BOUND) * 100, static_cast<int64_t>(bounded.perFrame.size()));
    EXPECT_GT(beyond(unbounded.perFrame, 2 * BOUND) * 100, static_cast<int64_t>(unbounded.perFrame.size()));
    EXPECT_EQ(bounded.decisions, again.decisions);
}

// A single-threaded search given no clock of its own keeps the game's time: its workers read the
// duel shell's game clock, which a headless game advances frame by frame while the engine's
// frame clock stands still. On a clock that stands still the workers' time-outs never fire, and
// a copy left holding a decision could not be restarted for the rest of the game.
TEST_F(ComputerGameTest, ASingleThreadedSearchsWorkersKeepTheGamesClock)
{
    AI::ComputerOpponentOptions options = SearchOptions();
    AI::CComputerOpponent* opponent = nullptr;
    int64_t checked = 0;
    int64_t apart = 0; // decisions at which the workers' clock was not the game's
    double latest = 0.0;
    options.onExecuted = [&](const VOR::CAIDecision& d) {
        if (!opponent || !d.duel) return;
        const AI::CSearchWorkers* workers = opponent->GetWorkers(*d.duel);
        if (!workers) return;
        const double shell = d.duel->GetServices().shell->GameClockSeconds();
        if (workers->Now() != shell) ++apart;
        latest = workers->Now();
        ++checked;
    };
    AI::CComputerOpponent computer(options);
    opponent = &computer;
    VOR::HeadlessGameOptions run;
    run.deckA = L"BRANNOC_EMBERGROVE";
    run.deckB = L"BRANNOC_DUSKTIDE";
    run.seed = 3;
    run.frameSeconds = 0.25f;
    run.maxFrames = 20000;
    run.computer = &computer;
    const VOR::HeadlessGameResult result = game->Run(run);
    ASSERT_TRUE(result.error.empty()) << result.error;
    EXPECT_GT(checked, 10);
    EXPECT_EQ(apart, 0) << "of " << checked << " decisions";
    EXPECT_GT(latest, 10.0) << "the workers' clock stood still";
}

} // namespace
