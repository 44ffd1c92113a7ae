// A whole headless game (two seats that always pass, our decks, window durations 0) run to its
// end by decking, reported as duel updates per second and CPU time per game; and the duel's idle
// pass (the state-based actions and the game-over check) over a battlefield of 100 objects.
#include "rules/cards/Object.h"
#include "rules/cards/Player.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
    }
    state.counters["updates_per_s"] = benchmark::Counter(static_cast<double>(updates), benchmark::Counter::kIsRate);
    state.counters["updates_per_game"] =
        benchmark::Counter(static_cast<double>(updates), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeGame)->Unit(benchmark::kMillisecond);

CDuelConfig BenchConfig()
{
    CDuelConfig config;
    config.Clear();
    config.teamCount = 2;
    config.teamSizes = {1, 1, 0, 0};
    config.teams[0].turnFlag = 1;
    for (int t = 0; t < 2; ++t) {
        CDuelPlayerSlot& slot = config.teams[t].slots[0];
        slot.name = L"Bench";
        slot.deck = std::make_shared<CDeckDefinition>(L"BENCH", false, 1, L"");
    }
    return config;
}

void BM_IdlePass100(benchmark::State& state)
{
    std::string error;
    std::unique_ptr<CDuel> duel = CDuel::Create(BenchConfig(), DuelServices{}, error);
    if (!duel) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (!duel->WaitUntilReady()) {
        state.SkipWithError("the duel did not become ready");
        return;
    }
    CPlayer* player = duel->GetPlayers()[0];
    auto spec = std::make_shared<CCardSpec>(1, 0, 0);
    std::vector<std::unique_ptr<CObject>> objects;
    duel->GetUndoBuffer().Suppress();
    for (int i = 0; i < 100; ++i) {
        objects.push_back(std::make_unique<CObject>(duel.get(), spec, player, static_cast<ObjectId>(i + 1), true, 0, false));
        objects.back()->PutOntoBattlefield(player);
    }
    if (!duel->ProcessIdle()) {
        state.SkipWithError("the duel is not idle");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(duel->ProcessIdle());
}
BENCHMARK(BM_IdlePass100);

} // namespace

BENCHMARK_MAIN();
