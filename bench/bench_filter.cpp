// Filters over a battlefield of 100 creatures: one object tested against a five-element and-filter
// without a reason mask, and a count over the whole battlefield (all 100, and the five-element
// filter's matches).
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Filter.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include "bench/BenchDuel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace VOR;

namespace {

// Times filter tests and counts over creatures whose power, toughness and colour come from their
// index, so the result of a filter can be worked out by hand. Each benchmark builds its own board
// and filter before the timed loop, so only Test or Count is measured. The filter is declared
// after the board and is therefore destroyed while the duel still exists.
struct Board {
    std::unique_ptr<CDuel> duel;
    std::vector<std::unique_ptr<CObject>> objects;
    CPlayer* player = nullptr;

    Board()
    {
        std::string error;
        duel = CDuel::Create(bench::BenchConfig(), DuelServices{}, error);
        player = duel->GetPlayers()[0];
        duel->GetUndoBuffer().Suppress();
        auto spec = std::make_shared<CCardSpec>(1, 0, 0);
        for (int i = 0; i < 100; ++i) {
            objects.push_back(std::make_unique<CObject>(duel.get(), spec, player, static_cast<ObjectId>(1000 + i),
                                                        true, 0, false));
            CObject& object = *objects.back();
            object.MoveToZone(ZONE_BATTLEFIELD, player, -1, 0, false);
            // The move above is only queued; it is carried out here, before the characteristics
            // are written.
            PerformQueuedZoneMoves(*duel);
            CCardCharacteristics& c = object.GetCharacteristics();
            if (CCardType* types = c.GetWritableCardType()) types->AddType(CARD_TYPE_CREATURE);
            // Power runs 0 to 5, toughness 1 to 7 and colour 1 to 5. The cycles 6, 7 and 5 share
            // no factor, so no combination repeats within 100 objects.
            c.SetPower(i % 6);
            c.SetToughness(1 + i % 7);
            c.AddColour(1 + i % 5);
        }
    }
    ~Board()
    {
        // The zone holds plain pointers, so each object is taken out of it before the unique_ptr
        // members free the objects.
        for (auto& object : objects) {
            object->MoveToZone(ZONE_CEASED, player, -1, 0, false);
            PerformQueuedZoneMoves(*duel);
            RemoveObjectFromVector(*duel->GetDuelZone(ZONE_CEASED), object.get());
        }
    }
};

// Creatures of the player, green, power 1 or more, toughness at most 4, untapped.
void fillFiveElements(CFilter& filter, CPlayer* player)
{
    // One parameter block serves all five elements; a field keeps its last setting until it is
    // assigned again.
    FilterElementParams p;
    p.op = OP_EQUALS;
    p.value = CARD_TYPE_CREATURE;
    filter.GetRoot().AddElementWithParams(FILTER_TYPE, p);
    p.value = COLOUR_GREEN;
    filter.GetRoot().AddElementWithParams(FILTER_COLOUR, p);
    p.op = OP_GREATER_THAN_OR_EQUAL_TO;
    p.value = 1;
    filter.GetRoot().AddElementWithParams(FILTER_POWER, p);
    p.op = OP_LESS_THAN_OR_EQUAL_TO;
    p.value = 4;
    filter.GetRoot().AddElementWithParams(FILTER_TOUGHNESS, p);
    p.op = OP_EQUALS;
    p.player = player;
    filter.GetRoot().AddElementWithParams(FILTER_CONTROLLER, p);
}

void BM_FilterTestFiveElementAnd(benchmark::State& state)
{
    Board board;
    CFilter filter(board.duel.get());
    fillFiveElements(filter, board.player);
    // Object 4 (green, power 4, toughness 5) fails at the fourth element; object 9 (green,
    // power 3, toughness 3) passes all five.
    CObject* candidate = board.objects[static_cast<size_t>(state.range(0))].get();
    for (auto _ : state) benchmark::DoNotOptimize(filter.Test(candidate, nullptr, nullptr, nullptr, nullptr));
}
BENCHMARK(BM_FilterTestFiveElementAnd)->Arg(4)->Arg(9);

void BM_FilterCountBattlefield(benchmark::State& state)
{
    Board board;
    CFilter filter(board.duel.get());
    // Argument 0 adds no elements. With argument 1, ten objects have matching values: 9, 14, 29,
    // 44, 49, 59, 64, 79, 94 and 99.
    if (state.range(0)) fillFiveElements(filter, board.player);
    for (auto _ : state) benchmark::DoNotOptimize(filter.Count(nullptr, nullptr));
    state.counters["matches"] = filter.Count(nullptr, nullptr);
}
BENCHMARK(BM_FilterCountBattlefield)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
