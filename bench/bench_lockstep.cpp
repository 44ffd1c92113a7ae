// The lockstep's own costs in one process: the undo block a resynchronisation sends (the tail,
// its trailer, the stream check of the receiver and the records applied) against the bare undo
// path (the tail written and received as the history does it), for a tail of about 256 KiB; and
// the search's pairs (a host's and a client's step) over a long history. Duels without cards (no
// data files needed); their history is turn steps entered one after another.
#include "game/network/NetResync.h"
#include "rules/duel/Duel.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include "bench/BenchDuel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace VOR;

namespace {

std::unique_ptr<CDuel> BuildDuel(int32_t records)
{
    std::string error;
    std::unique_ptr<CDuel> duel = CDuel::Create(bench::BenchConfig(1), DuelServices{}, error);
    if (!duel) return nullptr;
    CTurnStructure& turn = duel->GetTurnStructure();
    for (int32_t i = 0; duel->GetUndoBuffer().GetRecordCount() < records && i < records * 4; ++i)
        turn.EnterStep(i % 2 ? STEP_MAIN_1 : STEP_MAIN_2);
    return duel;
}

constexpr int32_t kRecords = 256 * 1024 / 80; // about 256 KiB of records

// Host's tail as an undo block, read and applied on a client that stands at its start.
void BM_UndoBlock(benchmark::State& state)
{
    std::unique_ptr<CDuel> host = BuildDuel(kRecords), client = BuildDuel(8);
    if (!host || !client || host->GetUndoBuffer().GetRecordCount() < kRecords) {
        state.SkipWithError("no history");
        return;
    }
    const int32_t from = client->GetUndoBuffer().GetRecordCount();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> block = NET::NetBuildUndoBlock(host->GetUndoBuffer(), from);
        std::string why;
        if (!NET::NetApplyUndoBlock(client->GetUndoBuffer(), block.data(), block.size(), why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        bytes = block.size();
        state.PauseTiming();
        client->GetUndoBuffer().RollBackTo(from);
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_UndoBlock)->Unit(benchmark::kMillisecond);

// The same records by the history's own path: the tail written, then received.
void BM_BareTail(benchmark::State& state)
{
    std::unique_ptr<CDuel> host = BuildDuel(kRecords), client = BuildDuel(8);
    if (!host || !client || host->GetUndoBuffer().GetRecordCount() < kRecords) {
        state.SkipWithError("no history");
        return;
    }
    const int32_t from = client->GetUndoBuffer().GetRecordCount();
    const int32_t count = host->GetUndoBuffer().GetRecordCount() - from;
    for (auto _ : state) {
        int32_t last = 0;
        const int32_t size = host->GetUndoBuffer().GetSerialisedSizeAfter(from, last);
        std::vector<uint8_t> tail(static_cast<size_t>(size));
        host->GetUndoBuffer().SerialiseTail(tail.data(), tail.size(), from);
        if (!client->GetUndoBuffer().ReceiveRecords(tail.data(), tail.size(), count, from)) {
            state.SkipWithError("not received");
            return;
        }
        state.PauseTiming();
        client->GetUndoBuffer().RollBackTo(from);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareTail)->Unit(benchmark::kMillisecond);

// One host step and one client step of the search over the long history (each hashes a prefix).
void BM_SearchPair(benchmark::State& state)
{
    std::unique_ptr<CDuel> host = BuildDuel(kRecords);
    if (!host) {
        state.SkipWithError("no duel");
        return;
    }
    const NET::CNetUndoView view(host->GetUndoBuffer());
    NET::CNetHostSearch h;
    NET::CNetClientSearch c;
    const int32_t n = view.Count();
    for (auto _ : state) {
        const NET::NetHostStep s = h.OnMoreInfo(view, {n - 20, 1}, false);
        const NET::NetClientAnswer a = c.OnHostRequest(view, s.at);
        benchmark::DoNotOptimize(a);
        h.Reset();
        c.Reset();
    }
}
BENCHMARK(BM_SearchPair)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
