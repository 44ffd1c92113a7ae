// The duel's walks and random numbers: player, team and zone walks come from fixed pools and
// must not allocate; the random step is a handful of instructions. Also the cost of building a
// duel of two teams (decks without cards, so no data files are needed).
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"

#include "bench/BenchDuel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace VOR;

namespace {

// Times building a duel, walking its players, teams and battlefield, and drawing random numbers.
// Apart from the bare random step, the benchmarks get their duel from `BuildDuel`, and all but the
// building one do so before the timed loop. Each walk follows the same order: begin an iteration,
// call next until it returns null, then end it with the same iterator. Results go through
// `DoNotOptimize` so that the compiler cannot drop the work.
std::unique_ptr<CDuel> BuildDuel()
{
    std::string error;
    return CDuel::Create(bench::BenchConfig(2), DuelServices{}, error);
}

void BM_BuildDuel(benchmark::State& state)
{
    for (auto _ : state) {
        // The duel goes out of scope in each iteration, so the figure covers its destruction as
        // well as its creation.
        std::unique_ptr<CDuel> duel = BuildDuel();
        benchmark::DoNotOptimize(duel.get());
    }
}
BENCHMARK(BM_BuildDuel);

void BM_PlayerWalk(benchmark::State& state)
{
    std::unique_ptr<CDuel> duel = BuildDuel();
    for (auto _ : state) {
        PlayerIterator* it = duel->BeginPlayerIteration();
        int32_t life = 0;
        while (CPlayer* player = duel->NextIteratedPlayer(it)) life += player->GetLifeTotal();
        // Ends the walk inside the loop, so no iteration leaves an iterator open for the next.
        duel->EndPlayerIteration(it);
        benchmark::DoNotOptimize(life);
    }
}
BENCHMARK(BM_PlayerWalk);

void BM_TeamLifeTotal(benchmark::State& state)
{
    std::unique_ptr<CDuel> duel = BuildDuel();
    for (auto _ : state) {
        TeamIterator* it = duel->BeginTeamIteration();
        int32_t life = 0;
        while (CTeam* team = duel->NextIteratedTeam(it)) life += team->GetLifeTotal();
        duel->EndTeamIteration(it);
        benchmark::DoNotOptimize(life);
    }
}
BENCHMARK(BM_TeamLifeTotal);

void BM_BattlefieldWalk(benchmark::State& state)
{
    std::unique_ptr<CDuel> duel = BuildDuel();
    // Owns the objects, while the zone only holds raw pointers to them.
    std::vector<std::unique_ptr<CObject>> objects;
    const std::vector<CPlayer*>& players = duel->GetPlayers();
    for (int32_t i = 0; i < state.range(0); ++i) {
        // Owners take turns: with two players, 16 objects give 8 to each, so the zone also holds
        // objects of players other than the one walked for.
        CPlayer* owner = players[static_cast<size_t>(i) % players.size()];
        objects.push_back(std::make_unique<CObject>(duel.get(), nullptr, owner, 1000 + i, true, 0, false));
        duel->GetDuelZone(ZONE_BATTLEFIELD)->push_back(objects.back().get());
    }
    CPlayer* player = duel->GetPlayers()[0];
    for (auto _ : state) {
        CZoneIterator* it = duel->BeginBattlefieldIteration();
        int32_t count = 0;
        while (duel->NextControlledObject(it, player)) ++count;
        duel->EndZoneIteration(it);
        benchmark::DoNotOptimize(count);
    }
    // The objects are declared after the duel and so destroyed before it; clearing the zone keeps
    // the duel from being torn down with dangling pointers.
    duel->GetDuelZone(ZONE_BATTLEFIELD)->clear();
}
BENCHMARK(BM_BattlefieldWalk)->Arg(16)->Arg(128);

void BM_RandomBetween(benchmark::State& state)
{
    std::unique_ptr<CDuel> duel = BuildDuel();
    // A fixed start makes each run draw the same sequence; the state then moves on from iteration
    // to iteration.
    duel->SetRandomState(1);
    for (auto _ : state) benchmark::DoNotOptimize(duel->RandomBetween(1, 6));
}
BENCHMARK(BM_RandomBetween);

void BM_RandomStep(benchmark::State& state)
{
    // A generator on its own, without a duel around it, to set beside the draw through `CDuel`
    // above.
    CDuelRandom random;
    random.SetState(1);
    for (auto _ : state) benchmark::DoNotOptimize(random.Between(-1000, 1000, true));
}
BENCHMARK(BM_RandomStep);

} // namespace

BENCHMARK_MAIN();
