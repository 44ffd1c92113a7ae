// Small-block allocation: the engine manager against glibc malloc, in one run.
//
// Pairs: one allocation freed at once, cycling through sizes 8..511. Batches: 256 blocks taken,
// then freed in a scrambled order, which walks the free lists rather than one hot block. Each runs
// on 1 and 8 threads; the engine's threads register for their own pools as the engine's workers
// do. "Unregistered" is the case of threads that never registered (a library's own threads): they
// take the shared class pools' blocks through their own small caches.
//
// Taking back: a loading thread's part of a duel start. A registered thread made for the round
// takes 20,000 blocks (sizes 8..511) and hands them over; this thread frees them all (untimed),
// as the main thread frees a duel the loader built; the next round's new thread, on the same
// slot, takes as many again. Timed: that thread's taking (manual time, the thread's start and
// join left out). "Own" is the same round with one thread taking, freeing and taking again.
#include "engine/system/Memory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int kSizes = 64;
constexpr int kBatch = 256;

struct Sizes {
    size_t value[kSizes];
    Sizes()
    {
        uint32_t x = 12345;
        for (size_t& size : value) {
            x = x * 1103515245u + 12345u;
            size = 8 + (x >> 8) % 504; // 8..511
        }
    }
};
const Sizes s_sizes;

struct EngineHeap {
    static void* Take(size_t size) { return qv_Mem_Alloc(size, 0); }
    static void Give(void* block) { qv_Mem_Free(block); }
};
struct SystemHeap {
    static void* Take(size_t size) { return std::malloc(size); }
    static void Give(void* block) { std::free(block); }
};

// Registers the benchmark thread for the length of one run.
class Registration {
public:
    explicit Registration(bool on) : m_on(on)
    {
        if (m_on) qv_Mem_RegisterThread();
    }
    ~Registration()
    {
        if (m_on) qv_Mem_UnregisterThread();
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    bool m_on;
};

template <class Heap, bool Register>
void Pairs(benchmark::State& state)
{
    Registration registration(Register);
    int i = int(state.thread_index()) * 7;
    for (auto _ : state) {
        void* block = Heap::Take(s_sizes.value[i++ & (kSizes - 1)]);
        benchmark::DoNotOptimize(block);
        Heap::Give(block);
    }
    state.SetItemsProcessed(state.iterations());
}

template <class Heap, bool Register>
void Batches(benchmark::State& state)
{
    Registration registration(Register);
    void* blocks[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            blocks[i] = Heap::Take(s_sizes.value[i & (kSizes - 1)]);
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (int i = 0; i < kBatch; ++i) Heap::Give(blocks[(i * 97) & (kBatch - 1)]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void Engine_Pairs(benchmark::State& state) { Pairs<EngineHeap, true>(state); }
void Engine_Pairs_Unregistered(benchmark::State& state) { Pairs<EngineHeap, false>(state); }
void Glibc_Pairs(benchmark::State& state) { Pairs<SystemHeap, false>(state); }
void Engine_Batches(benchmark::State& state) { Batches<EngineHeap, true>(state); }
void Engine_Batches_Unregistered(benchmark::State& state) { Batches<EngineHeap, false>(state); }
void Glibc_Batches(benchmark::State& state) { Batches<SystemHeap, false>(state); }

constexpr int kTakeBack = 20000;

// The blocks of one round taken; the seconds it took.
double TakeRound(std::vector<void*>& blocks)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTakeBack; ++i) blocks[size_t(i)] = qv_Mem_Alloc(s_sizes.value[i & (kSizes - 1)], 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Engine_TakeBackFromTheMainThread(benchmark::State& state)
{
    Registration registration(true);
    std::vector<void*> blocks(kTakeBack);
    for (auto _ : state) {
        double seconds = 0.0;
        std::thread loader([&] {
            qv_Mem_RegisterThread();
            seconds = TakeRound(blocks);
            qv_Mem_UnregisterThread();
        });
        loader.join();
        for (void* block : blocks) qv_Mem_Free(block);
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kTakeBack);
}

void Engine_TakeBackOwn(benchmark::State& state)
{
    Registration registration(true);
    std::vector<void*> blocks(kTakeBack);
    for (auto _ : state) {
        state.SetIterationTime(TakeRound(blocks));
        for (void* block : blocks) qv_Mem_Free(block);
    }
    state.SetItemsProcessed(state.iterations() * kTakeBack);
}

BENCHMARK(Engine_TakeBackFromTheMainThread)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Engine_TakeBackOwn)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK(Engine_Pairs)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(Glibc_Pairs)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(Engine_Pairs_Unregistered)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(Engine_Batches)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(Glibc_Batches)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(Engine_Batches_Unregistered)->Threads(1)->Threads(8)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
