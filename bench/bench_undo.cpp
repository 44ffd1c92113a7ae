// The undo history: a million record writes, replaying a whole history, writing the stream of
// 100,000 records and hashing their kinds, and saving and restoring a game of 10,000 records, in
// a headless duel of two seats with empty decks.
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/SavedDuel.h"
#include "rules/duel/TurnStructure.h"

#include "bench/BenchDuel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace VOR;

namespace {

// The pointer is empty when creation fails; only a duel that exists is set running.
std::unique_ptr<CDuel> MakeDuel(const DuelServices& services = DuelServices{})
{
    std::string error;
    std::unique_ptr<CDuel> duel = CDuel::Create(bench::BenchConfig(), services, error);
    if (duel) duel->SetRunning(true);
    return duel;
}

// A history of n records: life changes of both players with a step change every tenth record.
void Fill(CDuel& duel, int64_t n)
{
    CUndoBuffer& undo = duel.GetUndoBuffer();
    CPlayer* a = duel.GetPlayers()[0];
    CPlayer* b = duel.GetPlayers()[1];
    for (int64_t i = 0; i < n; ++i) {
        if (i % 10 == 9) {
            // The steps cycle through 0 to 11: record 9 goes from 9 to 10, and record 59 from 11
            // back to 0.
            undo.RecordStepChange(static_cast<int32_t>(i % 12), static_cast<int32_t>((i + 1) % 12));
            continue;
        }
        // Even records fall to b and odd ones to a, and the tenth is the step change, so every ten
        // records cost b five life and a four. Nothing stops at zero: 10,000 records take 5,000
        // from b.
        CPlayer* p = (i & 1) ? a : b;
        const int32_t life = p->GetLifeTotal();
        // The record takes the old and new totals before the life is changed, so the history
        // agrees with the player's state when it is replayed.
        undo.RecordLifeTotal(p, life, life - 1);
        p->SetLifeTotalDirect(life - 1);
    }
}

void BM_MillionRecordWrites(benchmark::State& state)
{
    std::unique_ptr<CDuel> duel = MakeDuel();
    CUndoBuffer& undo = duel->GetUndoBuffer();
    CPlayer* player = duel->GetPlayers()[0];
    undo.ReserveAndRenumber(1000000);
    for (auto _ : state) {
        for (int32_t i = 0; i < 1000000; ++i) benchmark::DoNotOptimize(undo.RecordLifeTotal(player, i, i - 1));
        state.PauseTiming();
        // Without the truncation the history would grow by a million records a pass. It is done
        // with the clock stopped, so only the writes count.
        undo.TruncateAt(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_MillionRecordWrites)->Unit(benchmark::kMillisecond);

void BM_ReplayWholeHistory(benchmark::State& state)
{
    std::unique_ptr<CDuel> duel = MakeDuel();
    CUndoBuffer& undo = duel->GetUndoBuffer();
    Fill(*duel, state.range(0));
    undo.SetReplaying(true);
    for (auto _ : state) {
        // The direction is set anew on each pass because the pass before ended by going forwards
        // to the end, which is also where the next walk back has to start.
        undo.SetBackwards(true);
        while (!undo.IsAtStart()) undo.StepBack();
        undo.ReplayToEnd();
    }
    undo.SetReplaying(false);
    // Each record is passed twice, once back and once forward, so 10,000 records count as 20,000
    // items a pass.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_ReplayWholeHistory)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SerialiseAndHash(benchmark::State& state)
{
    std::unique_ptr<CDuel> duel = MakeDuel();
    CUndoBuffer& undo = duel->GetUndoBuffer();
    undo.ReserveAndRenumber(100000);
    Fill(*duel, 100000);
    for (auto _ : state) {
        uint32_t size = 0;
        int32_t count = 0;
        benchmark::DoNotOptimize(undo.Serialise(-1, size, count, 0));
        benchmark::DoNotOptimize(undo.ComputeHash(-1));
    }
    // A record counts once although it is both written to the stream and hashed, so the rate is
    // for the two together.
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_SerialiseAndHash)->Unit(benchmark::kMillisecond);

// The restore builds its duel as the application would, without a presentation.
class BenchHost : public CHeadlessSavedDuelHost {
public:
    CDuel* InitDuelPresentation(const CDuelConfig& setup) override
    {
        std::string error;
        DuelServices services;
        services.saves = this;
        // The host keeps ownership and hands out a plain pointer. The new duel is complete before
        // the assignment destroys the previous one, so from the second restore on both exist for a
        // moment, and that destruction is timed too.
        restored = CDuel::Create(setup, services, error);
        if (restored) restored->SetRunning(true);
        return restored.get();
    }
    std::unique_ptr<CDuel> restored;
};

void BM_SaveAndRestore(benchmark::State& state)
{
    // Declared before the duel, which is given a pointer to it as its save service: locals are
    // destroyed in reverse order, so the host outlives the duel.
    BenchHost host;
    DuelServices services;
    services.saves = &host;
    std::unique_ptr<CDuel> duel = MakeDuel(services);
    Fill(*duel, 10000);
    std::vector<uint8_t> image;
    for (auto _ : state) {
        duel->BuildSaveBuffer(image);
        benchmark::DoNotOptimize(CDuel::RestoreFromSaveBuffer(image.data(), image.size(), host));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_SaveAndRestore)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
