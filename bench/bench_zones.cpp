// Zone containers and zone moves: the position-rule insert and removal, the library shuffle of
// 40 and 60 cards with the duel's generator, and a full zone move (library to hand and back,
// five steps each, undo recording switched off so the history does not grow).
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include "bench/BenchDuel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace VOR;

namespace {

// The returned vector owns the objects, while the lists below take raw pointers from get(), so it
// has to stay alive as long as the list built from it. Ids run from 0 to count - 1.
std::vector<std::unique_ptr<CObject>> MakeObjects(int count)
{
    std::vector<std::unique_ptr<CObject>> objects;
    for (int i = 0; i < count; ++i)
        objects.push_back(std::make_unique<CObject>(nullptr, nullptr, nullptr, static_cast<ObjectId>(i), false, 0, false));
    return objects;
}

void BM_InsertAndRemove(benchmark::State& state)
{
    // Forty objects fill the list and the last is the one put in and taken out, so each pass
    // starts again from 40.
    auto objects = MakeObjects(41);
    ObjectVector list;
    for (int i = 0; i < 40; ++i) list.push_back(objects[static_cast<size_t>(i)].get());
    CObject* extra = objects.back().get();
    for (auto _ : state) {
        InsertObjectUnique(list, extra, -3);
        benchmark::DoNotOptimize(RemoveObjectFromVector(list, extra));
    }
}
BENCHMARK(BM_InsertAndRemove);

void BM_Shuffle(benchmark::State& state)
{
    std::string error;
    std::unique_ptr<CDuel> duel = CDuel::Create(bench::BenchConfig(), DuelServices{}, error);
    auto objects = MakeObjects(static_cast<int>(state.range(0)));
    ObjectVector list;
    for (auto& object : objects) list.push_back(object.get());
    // A fixed state makes each run draw the same sequence, which keeps timings comparable. The
    // list is not put back in order between passes.
    duel->SetRandomState(12345);
    for (auto _ : state) {
        ShuffleObjectVector(list, -1, *duel);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_Shuffle)->Arg(40)->Arg(60);

void BM_ZoneMoveRoundTrip(benchmark::State& state)
{
    std::string error;
    std::unique_ptr<CDuel> duel = CDuel::Create(bench::BenchConfig(), DuelServices{}, error);
    CPlayer* player = duel->GetPlayers()[0];
    auto spec = std::make_shared<CCardSpec>(1, 0, 0);
    CObject card(duel.get(), spec, player, 0, true, 0, false);
    // Comes before the first PutInLibrary, so the setup move is not recorded either.
    duel->GetUndoBuffer().Suppress();
    card.PutInLibrary(player, 0);
    for (auto _ : state) {
        card.MoveToZone(ZONE_HAND, player, -1, 0, false);
        card.PutInLibrary(player, 0);
    }
    // The card is a local declared after the duel and so is destroyed before it. Moving it to the
    // ceased zone and then taking it off that list keeps the duel from holding a pointer to a dead
    // card.
    card.MoveToZone(ZONE_CEASED, player, -1, 0, false);
    RemoveObjectFromVector(*duel->GetDuelZone(ZONE_CEASED), &card);
}
BENCHMARK(BM_ZoneMoveRoundTrip);

} // namespace

BENCHMARK_MAIN();
