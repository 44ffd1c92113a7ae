// The per-team search scheduler's own cost on worker 0, apart from the searches it hands out: a
// game of our decks dealt to the first player's first main step, both seats computer players;
// building the two teams' candidate sets there, and walking the sets from unexplored to settled
// with one worker whose every search finishes at once (each candidate searched one level, then
// deeper). Reported per build and per scheduled search.
#include "ai/SearchContext.h"
#include "ai/SharedWork.h"
#include "engine/data/ConfigFile.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/ZoneContainers.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace VOR;

namespace {

const std::string CORE = (std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string();

// One worker whose search ends the moment it is handed out, its decision scored as given.
class InstantWorkers : public AI::ISchedulerWorkers {
public:
    explicit InstantWorkers(CDuel& duel) : m_duel(duel) { worker.state = AI::CSearchContext::STATE_IDLE; }
    CDuel* GetMainDuel() override { return &m_duel; }
    double Now() const override { return 0.0; }
    void RequestWorkersRestart() override {}
    AI::CSearchContext* FindIdleWorker() override
    {
        if (worker.endOfDecision.exchange(false)) worker.state = AI::CSearchContext::STATE_IDLE;
        return worker.state.load() == AI::CSearchContext::STATE_IDLE ? &worker : nullptr;
    }
    void AssignWork(AI::CSearchContext& to, CTeam&, const CAIDecision& given, bool, int32_t, CTeam*, int32_t) override
    {
        to.results.Clear();
        to.results.Append(given).assignedWorker = nullptr;
        to.progress.collected = false;
        to.state = AI::CSearchContext::STATE_FINISHED;
        ++handed;
    }
    void WithdrawWork(const CTeam&) override {}
    bool GetCombatScoring(CDuel&, AI::CombatScoring&, AI::SearchClock&) override { return false; }

    AI::CSearchContext worker;
    int64_t handed = 0;

private:
    CDuel& m_duel;
};

struct DealtDuel {
    CHeadlessGame game;
    std::unique_ptr<QV::CConfigFile> config;
    CHeadlessShell shell;
    DuelServices services;
    std::unique_ptr<CDuel> duel;

    bool Make(std::string& error)
    {
        if (!game.LoadData(CORE, error)) return false;
        config = std::make_unique<QV::CConfigFile>("CONFIGS\\GENERAL_CONFIG.XML");
        shell.SetGeneralConfig(config.get());
        services.shell = &shell;
        const CDuelConfig setup = TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_LOCAL_HUMAN);
        duel = CDuel::Create(setup, services, error);
        if (!duel) return false;
        duel->StartGame(true, true, 7);
        duel->SetRunning(true);
        for (CPlayer* player : duel->GetPlayers()) {
            player->SetKind(PLAYER_KIND_COMPUTER);
            player->GetTeam()->RecomputePlayerKinds();
            for (CObject* card : player->GetHand()) card->SetRevealedTo(player->GetTeam(), true, true);
        }
        duel->GetTurnStructure().Reset(duel->GetSeat(0)->GetTeam());
        duel->GetTurnStructure().EnterStep(STEP_MAIN_1);
        return true;
    }
};

void BM_SchedulerBuildSets(benchmark::State& state)
{
    DealtDuel dealt;
    std::string error;
    if (!dealt.Make(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    InstantWorkers workers(*dealt.duel);
    AI::CAISharedWork shared;
    for (auto _ : state) {
        shared.BuildSets(*dealt.duel, workers);
        benchmark::DoNotOptimize(shared.blocks[0].list.Size());
    }
    state.counters["candidates"] = static_cast<double>(shared.blocks[0].list.Size());
}
BENCHMARK(BM_SchedulerBuildSets)->Unit(benchmark::kMicrosecond);

void BM_SchedulerWalk(benchmark::State& state)
{
    DealtDuel dealt;
    std::string error;
    if (!dealt.Make(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    InstantWorkers workers(*dealt.duel);
    AI::CAISharedWork shared;
    int64_t passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shared.BuildSets(*dealt.duel, workers);
        state.ResumeTiming();
        for (int32_t i = 0; i < 10000; ++i) {
            ++passes;
            shared.CollectResults();
            if (shared.Distribute(*dealt.duel, workers)) break;
        }
    }
    state.counters["searches_per_s"] = benchmark::Counter(static_cast<double>(workers.handed), benchmark::Counter::kIsRate);
    state.counters["passes_per_walk"] = static_cast<double>(passes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SchedulerWalk)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
