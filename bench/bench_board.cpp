// The board's model against plain references:
// - the row order: ZoneCards::Sort of a 60-card row with five flags (oldest first, colour
//   groups, five kinds, stacking, tapped last) against std::stable_sort of the same row over keys
//   computed beforehand that give the same order; both copy the unsorted row in every iteration;
// - a board frame: TableView::Update with 60 cards on the battlefield and three hand rows of 10
//   updated, in a real duel of our cards, against the scene graph's own world-matrix walk over as
//   many lumps (one a card, under a seat lump each);
// - a presented duel: a whole duel of two seeded computer seats with the presentation updated
//   every frame, against the same seed under CHeadlessGame without it, as time per frame.
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/settings/ZoneCards.h"

#include "ai/ComputerOpponent.h"
#include "ai/Workers.h"
#include "engine/scene/Lump.h"
#include "engine/scene/World.h"
#include "engine/system/Memory.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/ZoneContainers.h"

#include "bench/BenchHeadless.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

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

// ---- the board frame and the presented duel ------------------------------------------------

AI::ComputerOpponentOptions OpponentOptions()
{
    AI::ComputerOpponentOptions options;
    options.workers = true;
    options.singleThreaded = true;
    options.schedule = true;
    options.searchPassesPerFrame = 20;
    return options;
}

// Runs a duel whose first frame puts 30 library cards of each player onto the battlefield and
// deals three more into each hand, then calls body (once) inside the next frame.
void WithBoard(const std::function<void(VOR::CDuel&, GFX::CDuelPresentation&, float)>& body, benchmark::State& state)
{
    VOR::CHeadlessGame* game = bench::CoreGameOrSkip(state);
    if (game == nullptr) return;
    GFX::GfxSettings settings;
    GFX::CDuelPresentation presentation(settings);
    AI::CComputerOpponent opponent(OpponentOptions());
    VOR::HeadlessGameOptions options = bench::ShortDuelOptions();
    options.computer = &opponent;
    options.presentation = &presentation;
    options.notices = &presentation;
    int64_t frame = 0;
    options.onFrame = [&](VOR::CDuel& duel) {
        const float now = duel.GetServices().shell->GameClockSeconds();
        if (++frame == 2) bench::DealFromLibraries(duel, 30, 3);
        presentation.Update(now);
        if (frame == 10)
            body(duel, presentation, now);
    };
    game->Run(options);
    AI::SetSingleThreaded(false);
}

void BM_BoardFrame(benchmark::State& state)
{
    WithBoard(
        [&](VOR::CDuel& duel, GFX::CDuelPresentation& presentation, float now) {
            GFX::TableView& table = presentation.Table();
            const auto& players = duel.GetPlayers();
            // Three hand rows: each seat's own, and the first seat's hand in the third seat's row.
            std::array<GFX::CardRow*, 3> rows = {&table.GetHandRow(0), &table.GetHandRow(1), &table.GetHandRow(2)};
            rows[0]->Begin(players[0], VOR::ZONE_HAND);
            rows[1]->Begin(players[1], VOR::ZONE_HAND);
            rows[2]->Begin(players[0], VOR::ZONE_HAND);
            const auto& cards = presentation.Cards();
            for (int warm = 0; warm < 3; ++warm) {
                table.Update(&duel, cards);
                for (GFX::CardRow* row : rows)
                    row->Update(now);
            }
            const uint64_t before = qv_Mem_ThreadNewCount();
            for (auto _ : state) {
                table.Update(&duel, cards);
                for (GFX::CardRow* row : rows)
                    row->Update(now);
                benchmark::DoNotOptimize(table.EntityCount());
            }
            state.counters["allocations"] =
                benchmark::Counter(double(qv_Mem_ThreadNewCount() - before), benchmark::Counter::kAvgIterations);
            state.counters["battlefield"] = double(table.EntityCount());
            state.counters["hand_cards"] =
                double(rows[0]->Cards().size() + rows[1]->Cards().size() + rows[2]->Cards().size());
        },
        state);
}
BENCHMARK(BM_BoardFrame);

// The reference: 60 card lumps under two seat lumps and 30 under three row lumps, prepared and
// walked for their world matrices as the scene does each frame.
void BM_SceneWorldMatrixWalk(benchmark::State& state)
{
    static qvWorld* world = [] {
        qvWorld* w = qv_World_Create("bench_board");
        auto parent = [w](int i) {
            QV::Lump* l = qv_Lump_New(nullptr);
            qv_M34_SetRotZ(float(i * 60), l->matrix);
            qv_Lump_AttachLast(l, w->root);
            return l;
        };
        QV::Lump* seats[2] = {parent(0), parent(1)};
        QV::Lump* rows[3] = {parent(2), parent(3), parent(4)};
        for (int i = 0; i < 90; ++i) {
            QV::Lump* l = qv_Lump_New(nullptr);
            qv_M34_SetRotZ(float(i % 360), l->matrix);
            l->matrix.P = {float(i % 10), 0, float(i / 10)};
            qv_Lump_AttachLast(l, i < 60 ? seats[i % 2] : rows[i % 3]);
        }
        return w;
    }();
    for (auto _ : state) {
        qv_World_Prepare(world);
        const qvLumpPass pass{qv_World_PassStamp(), world->root, false};
        for (QV::Lump* l = world->root; l; l = qv_Lump_NextInTree(l, world->root))
            qv_Lump_UpdateWorldMatrix(pass, l, pass.stamp);
        benchmark::DoNotOptimize(world->root->worldMatrix);
    }
}
BENCHMARK(BM_SceneWorldMatrixWalk);

// One whole duel a run: with the presentation (true) or without; the time per frame is the
// figure to compare.
void RunDuel(benchmark::State& state, bool presented)
{
    VOR::CHeadlessGame* game = bench::CoreGameOrSkip(state);
    if (game == nullptr) return;
    int64_t frames = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        GFX::GfxSettings settings;
        GFX::CDuelPresentation presentation(settings);
        AI::CComputerOpponent opponent(OpponentOptions());
        VOR::HeadlessGameOptions options;
        options.seed = 3;
        options.frameSeconds = 1.0f / 30.0f;
        options.maxFrames = 200000;
        options.computer = &opponent;
        if (presented) {
            options.presentation = &presentation;
            options.notices = &presentation;
            options.onFrame = [&presentation](VOR::CDuel& duel) {
                presentation.Update(duel.GetServices().shell->GameClockSeconds());
            };
        }
        const auto start = std::chrono::steady_clock::now();
        const VOR::HeadlessGameResult result = game->Run(options);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        AI::SetSingleThreaded(false);
        if (!result.error.empty()) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        frames += result.frames;
    }
    state.counters["us_per_frame"] = frames > 0 ? seconds * 1e6 / double(frames) : 0.0;
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}

void BM_PresentedDuel(benchmark::State& state) { RunDuel(state, true); }
void BM_HeadlessDuel(benchmark::State& state) { RunDuel(state, false); }
BENCHMARK(BM_PresentedDuel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HeadlessDuel)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
