// The console's standard input: lines read through the input reader from a pipe that already
// holds them, as the command thread reads piped input. Short lines and one long line (which the
// reader takes in whole blocks; one refused past the 64 KiB limit included).
#include "engine/system/ConsoleInput.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

constexpr int kPipeBytes = 1 << 20;

// Fills a pipe with the text, reads every line back, and counts the bytes.
void ReadThrough(benchmark::State& state, const std::string& text)
{
    int fds[2];
    if (::pipe(fds) != 0 || ::fcntl(fds[1], F_SETPIPE_SZ, kPipeBytes) < kPipeBytes) {
        state.SkipWithError("no pipe of 1 MiB");
        return;
    }
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t done = 0; done < text.size();) {
            const ssize_t put = ::write(fds[1], text.data() + done, text.size() - done);
            if (put <= 0) break;
            done += size_t(put);
        }
        QV::ConsoleInputReader reader(fds[0]);
        state.ResumeTiming();
        std::string line;
        size_t refused = 0;
        while (reader.Read(line, refused) == 1) benchmark::DoNotOptimize(line);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    ::close(fds[0]);
    ::close(fds[1]);
}

void ShortLines(benchmark::State& state)
{
    std::string text;
    while (text.size() + 32 < kPipeBytes) text += "qv_SafeArea 12 // a short line\n";
    ReadThrough(state, text);
}

void LongLine(benchmark::State& state)
{
    ReadThrough(state, std::string(size_t(state.range(0)), 'x') + "\n");
}

BENCHMARK(ShortLines)->UseRealTime();
BENCHMARK(LongLine)->Arg(60 * 1024)->Arg(900 * 1024)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
