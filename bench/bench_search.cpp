// The computer opponent's level search on one duel copy: a game of our decks dealt and played to
// the first player's first main step, then every candidate of that player searched to the end
// of its phase (first-level searches) and the pass searched deeper, all on one copy and one
// thread. Reported as search nodes (positions scored) per second.
#include "ai/CandidateDecisions.h"
#include "ai/SearchContext.h"
#include "ai/SearchLevel.h"
#include "ai/WorkerTable.h"
#include "engine/data/ConfigFile.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/ZoneContainers.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

using namespace VOR;

namespace {

const std::string CORE = (std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string();

// Difficulty rows that count life and hand cards once, and the copy's view of the searching team.
class BenchOpponent : public CHeadlessComputerOpponent {
public:
    bool Available() const override { return true; }
    bool GetDifficultyRow(int32_t, DifficultyRow& out, float& overrideTime) const override
    {
        overrideTime = 0.0f;
        const float one = 1.0f;
        out = DifficultyRow();
        std::memcpy(&out.words[6], &one, sizeof one);
        std::memcpy(&out.words[8], &one, sizeof one);
        out.words[5] = 2;
        return true;
    }
    const CTeam* GetSearchingTeam(const CDuel&) const override { return context ? context->searchingTeam.load() : nullptr; }
    const AI::CSearchContext* context = nullptr;
};

class BenchHost : public AI::ISearchHost {
public:
    void ApplySnapshot(CDuel& copy) override { copy.UndoToPosition(start); }
    const CPersonaWeights* GetWeights() const override { return &weights; }
    int32_t GetDepthLimit(const CTeam&) const override { return 2; }
    int32_t start = 0;
    CPersonaWeights weights;
};

void BM_SearchNodes(benchmark::State& state)
{
    CHeadlessGame game;
    std::string error;
    if (!game.LoadData(CORE, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    QV::CConfigFile config("CONFIGS\\GENERAL_CONFIG.XML");
    CHeadlessShell shell;
    shell.SetGeneralConfig(&config);
    BenchOpponent opponent;
    DuelServices services;
    services.shell = &shell;
    services.computer = &opponent;

    AI::CAIWorkerTable table;
    auto context = std::make_unique<AI::CSearchContext>();
    context->table = &table;
    opponent.context = context.get();
    const CDuelConfig setup = TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_LOCAL_HUMAN);
    context->duelCopy = CDuel::Create(setup, services, error, context.get());
    if (!context->duelCopy) {
        state.SkipWithError(error.c_str());
        return;
    }
    CDuel& copy = *context->duelCopy;
    CScriptSystem* scripts = CScriptSystem::Instance();
    QV::CLua* script = nullptr;
    int32_t companion = 0;
    scripts->ResetClaims();
    if (!scripts->CreateThreadState(script, companion)) {
        state.SkipWithError("no script state for the copy");
        return;
    }
    copy.SetScriptState(script, companion);
    copy.StartGame(true, true, 7);
    copy.SetRunning(true);
    CPlayer* ash = copy.GetSeat(0);
    for (CPlayer* player : copy.GetPlayers()) {
        player->SetKind(PLAYER_KIND_COMPUTER);
        player->GetTeam()->RecomputePlayerKinds();
        for (CObject* card : player->GetHand()) card->SetRevealedTo(player->GetTeam(), true, true);
    }
    copy.GetTurnStructure().Reset(ash->GetTeam());
    copy.GetTurnStructure().EnterStep(STEP_MAIN_1);
    QueryServices queries;
    queries.chooser = &context->chooser;
    copy.GetQueryPool().SetServices(queries);

    BenchHost host;
    host.weights.alliedLife = {1, 1, 1, 1, 1, 1};
    host.weights.enemyLife = {1, 1, 1, 1, 1, 1};
    host.weights.lifeTotalModifier = 1.0f;
    host.weights.opponentLifeWeighting = 1.0f;
    host.weights.triples[SCORE_PERMANENT] = {10.0f, 10.0f, 10.0f};
    host.start = copy.GetUndoBuffer().GetRecordCount();

    AI::CDecisionList candidates;
    AI::CandidateRequest request;
    request.duel = &copy;
    request.out = &candidates;
    request.team = ash->GetTeam();
    AI::GenerateCandidateDecisions(request);
    CAIDecision pass;
    pass.Reset(ash, &copy, CAIDecision::PASS, CAIDecision::STATE_NEW);

    int64_t searches = 0;
    const int64_t nodesBefore = context->progress.nodes;
    for (auto _ : state) {
        for (const CAIDecision& candidate : candidates.GetDecisions()) {
            AI::AssignSearch(*context, *ash->GetTeam(), &candidate, false);
            AI::RunSearchToEnd(*context, host, 1000000);
            ++searches;
        }
        table.horizonSet = false;
        AI::AssignSearch(*context, *ash->GetTeam(), &pass, true);
        AI::RunSearchToEnd(*context, host, 1000000);
        ++searches;
        benchmark::DoNotOptimize(context->results.Size());
    }
    copy.UndoToPosition(host.start);
    const double nodes = static_cast<double>(context->progress.nodes - nodesBefore);
    state.counters["nodes_per_s"] = benchmark::Counter(nodes, benchmark::Counter::kIsRate);
    state.counters["nodes_per_search"] = benchmark::Counter(nodes / static_cast<double>(searches > 0 ? searches : 1));
    state.counters["candidates"] = static_cast<double>(candidates.Size());
}
BENCHMARK(BM_SearchNodes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
