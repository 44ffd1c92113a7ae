// The computer opponent's search workers: starting and stopping a full set (each builds its own
// duel copy), bringing a copy to the main duel's position (one publish and claim), and the search
// nodes a set of 1, 3 or 7 workers scores a second, each kept busy with searches of its own copy.
#include "ai/AIContext.h"
#include "ai/SearchContext.h"
#include "ai/SearchLevel.h"
#include "ai/SharedWork.h"
#include "ai/Workers.h"
#include "engine/system/Thread.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Team.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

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

// Search nodes (positions scored) a second: the direct search (one worker's loop run on this
// thread, the single-threaded mode; argument 0) against 1, 3 and 7 workers on their own threads.
// Every idle worker is handed (through the scheduler's hand-out, which wakes it) a deeper search
// of the active team's pass from the published position with the scheduler's far horizon (a full
// round, to the neighbour team's end of turn: a search of many nodes, not the round trip of a
// hand-out), and the next one as soon as it has finished, so none waits for another; the copies
// are private, so the rate should grow with the workers up to the free processors, and one
// worker should come near the direct search.
void BM_SearchNodesWithWorkers(benchmark::State& state)
{
    const int32_t count = static_cast<int32_t>(state.range(0));
    const bool direct = count == 0;
    const int32_t workerCount = direct ? 1 : count;
    AtFrame(60, [&](VOR::CDuel& duel) {
        AI::SetSingleThreaded(direct);
        AI::CAIContext context;
        AI::WorkerOptions options;
        options.logicalProcessors = workerCount == 1 ? 2 : workerCount + 2;
        options.schedule = false;
        AI::CSearchWorkers workers(duel, context, options);
        std::string error;
        if (!workers.Start(error) || workers.GetPlannedCount() != workerCount) {
            AI::SetSingleThreaded(false);
            state.SkipWithError(error.empty() ? "not as many workers as asked" : error.c_str());
            return;
        }
        AI::CAIWorkerTable& table = workers.GetTable();
        auto each = [&](auto body) {
            for (int32_t n = 0; n < workerCount; ++n)
                if (AI::CSearchContext* worker = table.workers[size_t(n)].load()) body(*worker);
        };
        auto allIdle = [&] {
            bool idle = table.registeredCount.load() == workerCount;
            each([&](AI::CSearchContext& w) { idle = idle && w.state.load() == AI::CSearchContext::STATE_IDLE && !w.restart; });
            return idle;
        };
        // Alone, nothing runs unless this thread runs the worker's passes; threaded, this thread
        // waits as the scheduler does, for a worker's change of state to raise the wake signal.
        uint64_t seen = 0;
        auto pass = [&] {
            if (direct) workers.RunPass();
            else seen = table.WaitForWake(seen, std::chrono::microseconds(500));
        };
        while (table.registeredCount.load() < workerCount) Sleep(1);
        context.workAvailable = false;
        workers.PrepareSnapshot();
        context.workAvailable = true;
        workers.RequestWorkersRestart();
        while (!allIdle()) pass();
        VOR::CTeam& team = *duel.GetActiveTeam();
        VOR::CAIDecision given;
        given.Reset(team.GetActivePlayer(), &duel, VOR::CAIDecision::PASS, VOR::CAIDecision::STATE_NEW);
        int64_t handOuts = 0;
        for (auto _ : state) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            while (std::chrono::steady_clock::now() < until) {
                each([&](AI::CSearchContext& w) {
                    const int32_t now = w.state.load();
                    if (now == AI::CSearchContext::STATE_FINISHED && !w.endOfDecision) {
                        w.endOfDecision = true;
                        table.Wake();
                    } else if (now == AI::CSearchContext::STATE_IDLE && !w.endOfDecision && !w.handOutPending.load()) {
                        workers.PostHandOut(w, team, given, true, AI::CAISharedWork::HORIZON_FAR_STEP, team.GetNeighbourTeam(false));
                        ++handOuts;
                    }
                });
                pass();
            }
        }
        workers.StopAllWorkers();
        int64_t nodes = 0;
        int64_t work = 0;
        each([&](AI::CSearchContext& w) {
            nodes += w.progress.nodes;
            work += w.progress.work;
        });
        state.counters["nodes"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
        // The search's work measure counts the combat searches' combinations as well, which the
        // threaded searches try on the real clock up to their budgets (the direct one stops them
        // on the work clock): the rate of the same work either way.
        state.counters["work"] = benchmark::Counter(static_cast<double>(work), benchmark::Counter::kIsRate);
        state.counters["workers"] = direct ? 0 : count;
        // Searches handed out a second: each is as long as the pass's deeper search, so where they
        // equal the nodes the rate is that of the hand-outs' round trips, not of searching.
        state.counters["handouts"] = benchmark::Counter(static_cast<double>(handOuts), benchmark::Counter::kIsRate);
        workers.DestroyWorkers();
        AI::SetSingleThreaded(false);
    });
}
BENCHMARK(BM_SearchNodesWithWorkers)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
