// State-based actions: the duel's idle pass over a battlefield of 100 objects (the state-based
// loop with its characteristics reset and state checks, then the game-over check; nothing
// changing), and a damage round of 100 entries to a player (prevention,
// grouping, the events, dealing). Undo recording is off so the history does not grow.
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/StateBasedActions.h"

#include "bench/BenchDuel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace VOR;

namespace {

struct Board {
    std::unique_ptr<CDuel> duel;
    std::vector<std::unique_ptr<CObject>> objects;
    CPlayer* player = nullptr;
};

Board MakeBoard(int count)
{
    Board board;
    std::string error;
    board.duel = CDuel::Create(bench::BenchConfig(), DuelServices{}, error);
    board.duel->WaitUntilReady();
    board.duel->GetUndoBuffer().Suppress();
    board.player = board.duel->GetPlayers()[0];
    auto spec = std::make_shared<CCardSpec>(1, 0, 0);
    for (int i = 0; i < count; ++i) {
        board.objects.push_back(std::make_unique<CObject>(board.duel.get(), spec, board.player, 0, true, 0, false));
        board.objects.back()->PutOntoBattlefield(board.player);
    }
    PerformQueuedZoneMoves(*board.duel);
    return board;
}

void BM_IdlePassOverBattlefield(benchmark::State& state)
{
    Board board = MakeBoard(static_cast<int>(state.range(0)));
    if (!board.duel->ProcessIdle()) {
        state.SkipWithError("the duel is not idle");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(board.duel->ProcessIdle());
}
BENCHMARK(BM_IdlePassOverBattlefield)->Arg(100);

void BM_DamageRound(benchmark::State& state)
{
    Board board = MakeBoard(100);
    CStateBasedActions& sba = board.duel->GetStateBasedActions();
    CPlayer* target = board.duel->GetPlayers()[1];
    for (auto _ : state) {
        for (auto& object : board.objects) sba.QueueDamage(1, object.get(), nullptr, target, 0);
        sba.ResolveDamageEvents(false);
        state.PauseTiming();
        target->SetLifeTotal(20, true, true);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DamageRound);

} // namespace

BENCHMARK_MAIN();
