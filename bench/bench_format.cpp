// The printf engine against the C library on the same line of mixed arguments, narrow and wide.
// Goal: QV::FormatArgs within 1.5x of snprintf. The Format() form also pays for its new string.
#include "engine/system/Format.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Formats one line repeatedly through the C library and through QV, in narrow and wide characters,
// with equal values on both sides. The life count rises on every pass, so the text is not
// constant, and DoNotOptimize keeps the otherwise unread result alive.
const char* kName = "Ann";
const wchar_t* kWideName = L"Ann";
// Eight arguments are consumed, since %% takes none. The first pass gives "Ann has 1 life, 99.50%
// mana at 0xbeef (Q) after 9000000000 ms: ok", padded to eight characters, then "|6.020000e+23".
const char* kLine = "%s has %d life, %5.2f%% mana at %#x (%c) after %lld ms: %-8s|%e\n";
const wchar_t* kWideLine = L"%ls has %d life, %5.2f%% mana at %#x (%c) after %lld ms: %-8ls|%e\n";
// QV takes wide strings through plain %s here, while standard swprintf needs %ls for them, hence
// two wide lines.
const wchar_t* kWideLineQV = L"%s has %d life, %5.2f%% mana at %#x (%c) after %lld ms: %-8s|%e\n";

void BM_Snprintf(benchmark::State& state)
{
    char buf[4096];
    int life = 0;
    for (auto _ : state) {
        std::snprintf(buf, sizeof buf, kLine, kName, ++life, 99.5, 48879, 'Q', 9000000000LL, "ok", 6.02e23);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_Snprintf);

void BM_FormatArgs(benchmark::State& state)
{
    std::string out;
    out.reserve(4096);
    int life = 0;
    for (auto _ : state) {
        // The argument array is built inside the loop, so its cost is part of the measurement.
        const QV::FormatArg args[] = {kName, ++life, 99.5, 48879, 'Q', 9000000000LL, "ok", 6.02e23};
        QV::FormatArgs(out, kLine, args, 8);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FormatArgs);

void BM_FormatReturningString(benchmark::State& state)
{
    int life = 0;
    for (auto _ : state) {
        std::string out = QV::Format(kLine, kName, ++life, 99.5, 48879, 'Q', 9000000000LL, "ok", 6.02e23);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FormatReturningString);

void BM_Swprintf(benchmark::State& state)
{
    wchar_t buf[4096];
    int life = 0;
    for (auto _ : state) {
        // The size is counted in wide characters, not bytes, so sizeof buf would be too large.
        std::swprintf(buf, 4096, kWideLine, kWideName, ++life, 99.5, 48879, L'Q', 9000000000LL, L"ok", 6.02e23);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_Swprintf);

void BM_FormatArgsWide(benchmark::State& state)
{
    std::wstring out;
    out.reserve(4096);
    int life = 0;
    for (auto _ : state) {
        const QV::FormatArg args[] = {kWideName, ++life, 99.5, 48879, wchar_t('Q'), 9000000000LL, L"ok", 6.02e23};
        QV::FormatArgs(out, kWideLineQV, args, 8);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FormatArgsWide);

} // namespace

BENCHMARK_MAIN();
