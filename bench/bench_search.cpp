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
#include "tests/ai/SearchCopySetup.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace VOR;

namespace {

const std::string CORE = (std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string();

// Nodes come from the context's running count, read before and after the timed loop, so the nodes
// of the setup up to the first main step are not counted. A failed load, copy or script state ends
// the row through SkipWithError before the loop is entered.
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
    ai_test::SearchRowOpponent opponent;
    DuelServices services;
    services.shell = &shell;
    services.computer = &opponent;

    AI::CAIWorkerTable table;
    auto context = std::make_unique<AI::CSearchContext>();
    // The table and the context are tied together before the copy is made, because CDuel::Create
    // takes the context and the opponent service already points at it.
    context->table = &table;
    opponent.context = context.get();
    const CDuelConfig setup = TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_LOCAL_HUMAN);
    context->duelCopy = CDuel::Create(setup, services, error, context.get());
    if (!context->duelCopy) {
        state.SkipWithError(error.c_str());
        return;
    }
    CDuel& copy = *context->duelCopy;
    if (!ai_test::GiveScriptState(copy, *CScriptSystem::Instance())) {
        state.SkipWithError("no script state for the copy");
        return;
    }
    copy.StartGame(true, true, 7);
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
    ai_test::StartAsComputers(copy, ash, brine);
    for (CPlayer* player : copy.GetPlayers())
        for (CObject* card : player->GetHand()) card->SetRevealedTo(player->GetTeam(), true, true);
    ai_test::AnswerBySearch(copy, *context);

    ai_test::SearchHost host(true);
    // The mark is taken once the duel stands at the decision to be searched. It is the host's
    // start and the position undone to after the loop.
    host.start = copy.GetUndoBuffer().GetRecordCount();

    AI::CDecisionList candidates;
    AI::CandidateRequest request;
    request.duel = &copy;
    request.out = &candidates;
    request.team = ash->GetTeam();
    // Generated once, outside the timed loop; each iteration searches the same list again.
    AI::GenerateCandidateDecisions(request);
    CAIDecision pass;
    pass.Reset(ash, &copy, CAIDecision::PASS, CAIDecision::STATE_NEW);

    int64_t searches = 0;
    const int64_t nodesBefore = context->progress.nodes;
    // One iteration runs a search for each candidate and one for the pass, so 12 candidates make
    // 13 searches.
    for (auto _ : state) {
        for (const CAIDecision& candidate : candidates.GetDecisions()) {
            AI::AssignSearch(*context, *ash->GetTeam(), &candidate, false);
            AI::RunSearchToEnd(*context, host, 1000000);
            ++searches;
        }
        // The table outlives the iteration, so the horizon flag is cleared before each pass
        // search; otherwise one set earlier would still stand.
        table.horizonSet = false;
        AI::AssignSearch(*context, *ash->GetTeam(), &pass, true);
        AI::RunSearchToEnd(*context, host, 1000000);
        ++searches;
        benchmark::DoNotOptimize(context->results.Size());
    }
    copy.UndoToPosition(host.start);
    const double nodes = static_cast<double>(context->progress.nodes - nodesBefore);
    // kIsRate makes the library divide the count by the measured time.
    state.counters["nodes_per_s"] = benchmark::Counter(nodes, benchmark::Counter::kIsRate);
    // A plain average: 5200 nodes over 13 searches give 400. The divisor falls back to 1 so that
    // no searches means no division by zero.
    state.counters["nodes_per_search"] = benchmark::Counter(nodes / static_cast<double>(searches > 0 ? searches : 1));
    state.counters["candidates"] = static_cast<double>(candidates.Size());
}
BENCHMARK(BM_SearchNodes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
