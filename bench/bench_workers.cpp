// The computer opponent's search workers: starting and stopping a full set (each builds its own
// duel copy), and bringing a copy to the main duel's position (one publish and claim).
#include "ai/AIContext.h"
#include "ai/SearchContext.h"
#include "ai/Workers.h"
#include "engine/system/Thread.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/ScriptSystem.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

VOR::CHeadlessGame& Game()
{
    static VOR::CHeadlessGame* game = [] {
        auto* made = new VOR::CHeadlessGame;
        made->SetScriptStateCount(VOR::CScriptSystem::MAX_STATES);
        std::string error;
        made->LoadData((std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string(), error);
        return made;
    }();
    return *game;
}

// Runs body once, on the game's thread, at frame `at` of a game.
template <typename Body>
void AtFrame(int64_t at, Body body)
{
    int64_t frame = 0;
    bool done = false;
    VOR::HeadlessGameOptions options;
    options.seed = 5;
    options.onFrame = [&](VOR::CDuel& duel) {
        if (done || ++frame < at || duel.IsBusy(true, true)) return;
        done = true;
        body(duel);
    };
    Game().Run(options);
}

// Start (seven copies built, one per worker thread) and stop of a whole set of workers.
void BM_StartAndStopSevenWorkers(benchmark::State& state)
{
    AtFrame(40, [&](VOR::CDuel& duel) {
        for (auto _ : state) {
            AI::CAIContext context;
            AI::WorkerOptions options;
            options.logicalProcessors = 9;
            options.schedule = false;
            AI::CSearchWorkers workers(duel, context, options);
            std::string error;
            workers.Start(error);
            while (workers.GetTable().registeredCount.load() < workers.GetPlannedCount()) Sleep(1);
            workers.StopAllWorkers();
            workers.DestroyWorkers();
        }
    });
}
BENCHMARK(BM_StartAndStopSevenWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

// One publish of the main duel's position and the claim that brings the copy there (the copy
// re-reads nothing it has: only its own search records are taken back).
void BM_PublishAndClaim(benchmark::State& state)
{
    AtFrame(60, [&](VOR::CDuel& duel) {
        AI::SetSingleThreaded(true);
        AI::CAIContext context;
        AI::WorkerOptions options;
        options.schedule = false;
        AI::CSearchWorkers workers(duel, context, options);
        std::string error;
        workers.Start(error);
        AI::CSearchContext& worker = *workers.GetTable().workers[0].load();
        for (auto _ : state) {
            context.workAvailable = false;
            workers.PrepareSnapshot();
            context.workAvailable = true;
            workers.RequestWorkersRestart();
            workers.RunPass();
            benchmark::DoNotOptimize(worker.claims.load());
        }
        AI::SetSingleThreaded(false);
    });
}
BENCHMARK(BM_PublishAndClaim)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
