// FNV-1a over 1 MiB through the engine's entry against the same loop written inline, and against
// a plain byte-sum loop that has no multiply chain (the floor for one pass over the bytes).
// Goal: the engine's FNV-1a within 1.2x of the inline loop.
#include "engine/system/Hash.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const std::vector<uint8_t>& mebibyte()
{
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> bytes(1 << 20);
        uint32_t x = 12345;
        for (auto& b : bytes) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
        return bytes;
    }();
    return data;
}

void EngineFnv1a(benchmark::State& state)
{
    const auto& data = mebibyte();
    for (auto _ : state) benchmark::DoNotOptimize(qv_Fnv1a_32(data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void InlineFnv1a(benchmark::State& state)
{
    const auto& data = mebibyte();
    for (auto _ : state) {
        uint32_t h = 0x811C9DC5u;
        for (uint8_t b : data) h = (h ^ b) * 0x01000193u;
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void ByteSum(benchmark::State& state)
{
    const auto& data = mebibyte();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint8_t b : data) sum += b;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// The wide hash over 1 MiB of text (256 Ki characters), units made on the fly.
void WideNoCase(benchmark::State& state)
{
    static const std::wstring text = [] {
        std::wstring t;
        for (int i = 0; i < (1 << 18); ++i) t.push_back(wchar_t(i % 7 == 0 ? 0x1F600 : L'a' + i % 26));
        return t;
    }();
    for (auto _ : state) benchmark::DoNotOptimize(qv_HashWideNoCase(text));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(EngineFnv1a);
BENCHMARK(InlineFnv1a);
BENCHMARK(ByteSum);
BENCHMARK(WideNoCase);

} // namespace

BENCHMARK_MAIN();
