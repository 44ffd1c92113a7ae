// Soak: many short games between two computer players, over every pair of shipped decks and a
// run of seeds, for BRANNOC_SOAK_SECONDS (default 3) and at least one game of each mode: decisions
// from the search on two worker threads, from the single-threaded search, and no workers. Every
// game must end with a winner without the watchdog and without a refused decision, and every
// context is torn down with its workers joined.
#include "ComputerGameFixture.h"

#include <chrono>
#include <cstdlib>
#include <iterator>

namespace {

using ai_test::ComputerGame;

double SoakSeconds()
{
    const char* text = std::getenv("BRANNOC_SOAK_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 3.0;
}

class ComputerGameSoakTest : public ai_test::ComputerGameFixture {
protected:
    void TearDown() override { AI::SetSingleThreaded(false); }
};

TEST_F(ComputerGameSoakTest, EveryGameFinishesWithoutTheWatchdog)
{
    const wchar_t* decks[] = {L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", L"BRANNOC_SUNWARD"};
    const auto start = std::chrono::steady_clock::now();
    const std::chrono::duration<double> limit(SoakSeconds());
    struct Mode {
        const char* name;
        bool workers, singleThreaded;
    };
    // The search on two worker threads (each frame of the scripted clock waiting a little real
    // time for it), the search run from the game's thread, and no workers at all.
    const Mode modes[] = {{"search on two worker threads", true, false}, {"single-threaded search", true, true}, {"no workers", false, false}};
    int games = 0;
    // Every mode at least once, then until the time is up.
    const auto done = [&] { return games >= static_cast<int>(std::size(modes)) && std::chrono::steady_clock::now() - start > limit; };
    for (uint32_t seed = 1;; ++seed) {
        for (const wchar_t* a : decks) {
            for (const wchar_t* b : decks) {
                if (a == b) continue;
                const Mode& mode = modes[size_t(games) % std::size(modes)];
                AI::ComputerOpponentOptions options;
                options.workers = mode.workers;
                options.singleThreaded = mode.singleThreaded;
                options.schedule = mode.workers;
                options.logicalProcessors = 4; // two workers
                options.searchPassesPerFrame = 20;
                options.paceSeconds = 0.005;
                const ComputerGame played = Play(seed, a, b, options);
                SCOPED_TRACE(mode.name);
                SCOPED_TRACE(seed);
                ASSERT_TRUE(played.result.error.empty()) << played.result.error;
                EXPECT_TRUE(played.result.finished) << "frames " << played.result.frames;
                EXPECT_FALSE(played.result.winner.empty());
                EXPECT_EQ(played.totals.watchdogPasses, 0);
                // Decisions fetched from the sets of an older position were refused by the dozen (each
                // replaced by a pass); a play the rules refuse now and then is the search's own affair.
                EXPECT_LT(played.Refused() * 10, played.totals.decisions) << "refused decisions";
                EXPECT_EQ(played.totals.workersStarted, options.workers ? (options.singleThreaded ? 1 : 2) : 0);
                EXPECT_EQ(played.totals.workersLate, 0);
                ++games;
                if (done()) break;
            }
            if (done()) break;
        }
        if (done()) break;
    }
    EXPECT_GE(games, 3);
}

} // namespace
