// A whole headless game (two seats that always pass, our decks, the shipped general configuration
// with window durations 0) run to its end by decking, reported as games per second, duel updates
// per second and time per game.
#include "rules/duel/HeadlessGame.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

using namespace VOR;

namespace {

const std::string CORE = (std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string();

void BM_WholeGame(benchmark::State& state)
{
    CHeadlessGame game;
    std::string error;
    if (!game.LoadData(CORE, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    int64_t updates = 0;
    int64_t games = 0;
    uint32_t seed = 1;
    for (auto _ : state) {
        HeadlessGameOptions options;
        options.seed = seed++;
        const HeadlessGameResult result = game.Run(options);
        if (!result.finished) {
            state.SkipWithError("the game did not end");
            return;
        }
        updates += result.updates;
        ++games;
    }
    state.counters["games_per_s"] = benchmark::Counter(static_cast<double>(games), benchmark::Counter::kIsRate);
    state.counters["updates_per_s"] = benchmark::Counter(static_cast<double>(updates), benchmark::Counter::kIsRate);
    state.counters["updates_per_game"] =
        benchmark::Counter(static_cast<double>(updates), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeGame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
