// The ranking library's cost at start-up: loading librank.so, one RankSystem and unloading, as the
// program does once (the goal: at most 300 ms wall time; the first analysis after loading waits for
// the 50 ms processor timing), and a repeated RankSystem on the loaded library. Both on this
// machine's own figures and graphics (with DISPLAY set, the X server's as well), and once on a
// fixture folder that replaces the processor timing. The library's trace lines are sent away.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using RankSystem = int (*)(int*);

// Standard output goes to /dev/null while the library runs.
class Quiet {
public:
    Quiet()
    {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int sink = open("/dev/null", O_WRONLY);
        dup2(sink, STDOUT_FILENO);
        close(sink);
    }
    ~Quiet()
    {
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
    }

private:
    int m_saved;
};

void setRoot(const benchmark::State& state)
{
    if (state.range(0)) setenv("BRANNOC_RANK_ROOT", (std::string(BRANNOC_SOURCE_DIR) + "/tests/rank/fixtures/baseline").c_str(), 1);
    else unsetenv("BRANNOC_RANK_ROOT");
}

void BM_RankStartUp(benchmark::State& state)
{
    setRoot(state);
    int code = -1;
    for (auto _ : state) {
        Quiet quiet;
        void* library = dlopen(BRANNOC_RANK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            state.SkipWithError("librank.so did not load");
            break;
        }
        int rank = 0;
        code = reinterpret_cast<RankSystem>(dlsym(library, "RankSystem"))(&rank);
        dlclose(library);
    }
    state.counters["code"] = code;
}
BENCHMARK(BM_RankStartUp)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RankSystemLoaded(benchmark::State& state)
{
    setRoot(state);
    void* library = dlopen(BRANNOC_RANK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        state.SkipWithError("librank.so did not load");
        return;
    }
    const auto rankSystem = reinterpret_cast<RankSystem>(dlsym(library, "RankSystem"));
    int code = -1;
    for (auto _ : state) {
        Quiet quiet;
        int rank = 0;
        code = rankSystem(&rank);
    }
    state.counters["code"] = code;
    dlclose(library);
}
BENCHMARK(BM_RankSystemLoaded)->Arg(0)->Arg(1)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
