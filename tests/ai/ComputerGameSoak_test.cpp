// Soak: many short games between two computer players, over every pair of shipped decks and a
// run of seeds, for BRANNOC_SOAK_SECONDS (default 3) and at least one round of the pairs, with
// search workers on their threads, single-threaded and without. Every game must end with a
// winner without the watchdog, and every context is torn down with its workers joined.
#include "ComputerGameFixture.h"

#include <chrono>
#include <cstdlib>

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
    int games = 0;
    for (uint32_t seed = 1;; ++seed) {
        for (const wchar_t* a : decks) {
            for (const wchar_t* b : decks) {
                if (a == b) continue;
                AI::ComputerOpponentOptions options;
                options.workers = seed % 3 != 0;
                options.singleThreaded = seed % 3 == 2;
                options.logicalProcessors = 4; // two workers
                const ComputerGame played = Play(seed, a, b, options);
                SCOPED_TRACE(seed);
                ASSERT_TRUE(played.result.error.empty()) << played.result.error;
                EXPECT_TRUE(played.result.finished) << "frames " << played.result.frames;
                EXPECT_FALSE(played.result.winner.empty());
                EXPECT_EQ(played.totals.watchdogPasses, 0);
                EXPECT_EQ(played.totals.workersStarted, options.workers ? (options.singleThreaded ? 1 : 2) : 0);
                EXPECT_EQ(played.totals.workersLate, 0);
                ++games;
            }
        }
        if (std::chrono::steady_clock::now() - start > limit) break;
    }
    EXPECT_GE(games, 6);
}

} // namespace
