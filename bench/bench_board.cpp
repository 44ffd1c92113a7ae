// The board's row order: ZoneCards::Sort of a 60-card row with five flags (oldest first, colour
// groups, five kinds, stacking, tapped last) against std::stable_sort of the same row over keys
// computed beforehand that give the same order. Both copy the unsorted row in every iteration.
#include "game/gfx/settings/ZoneCards.h"

#include "engine/system/Memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace {

constexpr uint32_t FLAGS = GFX::SORT_OLDEST_FIRST | GFX::GROUP_COLOUR | GFX::GROUP_KIND_FIVE |
                           GFX::GROUP_STACKING | GFX::GROUP_UNTAPPED_FIRST;

struct Row {
    std::vector<GFX::SortCard> cards;
    std::vector<int32_t> slots;
};

Row MakeRow()
{
    Row row;
    row.slots.resize(60);
    std::mt19937 random(7);
    static const uint32_t colours[] = {0, GFX::SortCard::RED, GFX::SortCard::GREEN, GFX::SortCard::BLUE,
                                       GFX::SortCard::WHITE | GFX::SortCard::BLUE};
    static const uint32_t types[] = {GFX::SortCard::CREATURE, GFX::SortCard::LAND, GFX::SortCard::ARTIFACT,
                                     GFX::SortCard::ENCHANTMENT};
    for (int i = 0; i < 60; ++i) {
        GFX::SortCard c;
        c.timestamp = int64_t(random() % 1000);
        c.colours = colours[random() % 5];
        c.types = types[random() % 4];
        c.tapped = random() % 3 == 0;
        c.stackKey = 0; // no two stack: the gathering pass walks the whole row
        c.slot = &row.slots[size_t(i)];
        row.cards.push_back(c);
    }
    return row;
}

void BM_ZoneCardsSort(benchmark::State& state)
{
    Row row = MakeRow();
    std::vector<GFX::SortCard> work;
    work.reserve(60);
    work = row.cards;
    GFX::ZoneCards::Sort(work, FLAGS, GFX::ROW_KIND_BROWSER); // the buffers grow once
    work = row.cards;
    GFX::ZoneCards::Sort(work, FLAGS, GFX::ROW_KIND_BROWSER);
    const uint64_t before = qv_Mem_ThreadNewCount();
    for (auto _ : state) {
        work = row.cards;
        GFX::ZoneCards::Sort(work, FLAGS, GFX::ROW_KIND_BROWSER);
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["allocations"] =
        benchmark::Counter(double(qv_Mem_ThreadNewCount() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ZoneCardsSort);

// The reference: one key per card (tapped, kind group, colour group, age) computed before the
// loop, and one stable sort of the copied row by it.
void BM_StableSortPrecomputedKeys(benchmark::State& state)
{
    Row row = MakeRow();
    auto kindGroup = [](const GFX::SortCard& c) {
        if (c.types & GFX::SortCard::CREATURE)
            return 2;
        if (c.types & (GFX::SortCard::ARTIFACT | GFX::SortCard::LAND))
            return 0;
        return 1;
    };
    auto colourGroup = [](const GFX::SortCard& c) {
        if (c.colours & GFX::SortCard::WHITE)
            return 6;
        if (c.colours & GFX::SortCard::RED)
            return 3;
        if (c.colours & GFX::SortCard::GREEN)
            return 1;
        if (c.colours & GFX::SortCard::BLUE)
            return 2;
        return 0;
    };
    std::vector<std::pair<int64_t, const GFX::SortCard*>> keyed;
    for (const auto& c : row.cards)
        keyed.emplace_back((int64_t(c.tapped) << 40) | (int64_t(kindGroup(c)) << 36) | (int64_t(colourGroup(c)) << 32) |
                               c.timestamp,
                           &c);
    std::vector<std::pair<int64_t, const GFX::SortCard*>> work;
    work.reserve(60);
    for (auto _ : state) {
        work = keyed;
        std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_StableSortPrecomputedKeys);

} // namespace

BENCHMARK_MAIN();
