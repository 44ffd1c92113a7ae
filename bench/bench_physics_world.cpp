// The physics frame over whole scenes: 100 boxes piling up, a stack of 10, a chain of 50 ball
// joints, 1,000 boxes of which 90% sleep, one sleeping box, and the solve of 128 to 512 rows.
// Each tick applies gravity to the awake bodies and runs one frame. Counters report rows,
// passes, LCP iterations and arena bytes. bench_physics_world_ode runs the pile, the stack and the
// chain beside ODE.
#include "BenchPhysicsWorld.h"

namespace {

using namespace benchWorld;

// Ticks 0 to 250 of 100 boxes dropped in a loose 5 x 5 x 4 pile; the scene restarts every 250.
void BM_Pile100(benchmark::State& state)
{
    long rows = 0, passes = 0, iterations = 0;
    std::unique_ptr<World> w = RunRestarting(state, MakePile100, [&](World& scene) {
        scene.Tick();
        rows += scene.ws->stats.maxRows;
        passes += scene.ws->stats.passes;
        iterations += scene.ws->stats.lcpIterations;
    });
    Report(state, *w, rows, passes, iterations);
}
BENCHMARK(BM_Pile100)->Unit(benchmark::kMillisecond);

void BM_Stack10(benchmark::State& state)
{
    World w;
    for (int i = 0; i < 10; ++i) w.Box(StackSpot(i));
    long rows = 0, passes = 0, iterations = 0;
    int tick = 0;
    for (auto _ : state) {
        TickStack(w, tick);
        rows += w.ws->stats.maxRows;
        passes += w.ws->stats.passes;
        iterations += w.ws->stats.lcpIterations;
    }
    Report(state, w, rows, passes, iterations);
}
BENCHMARK(BM_Stack10)->Unit(benchmark::kMicrosecond);

void BM_Chain50(benchmark::State& state)
{
    World w;
    const std::vector<Body*> links = Chain(w, 50);
    Body& top = *links[0];
    long rows = 0, passes = 0, iterations = 0;
    for (auto _ : state) {
        w.Tick();
        rows += top.o.constraintSet ? top.o.constraintSet->count : 0;
        passes += w.ws->stats.passes;
    }
    Report(state, w, rows, passes, iterations);
}
BENCHMARK(BM_Chain50)->Unit(benchmark::kMicrosecond);

// 1,000 boxes in a grid, 900 of them asleep; the awake ones rest on the floor.
void BM_Grid1000MostlyAsleep(benchmark::State& state)
{
    World w;
    for (int i = 0; i < 1000; ++i) {
        Body& b = w.Box({2.0f * float(i % 32), 0.501f, 2.0f * float(i / 32)});
        if (i % 10) b.o.resting = 1;
    }
    for (auto _ : state) w.Tick();
    Report(state, w, 0, 0, 0);
}
BENCHMARK(BM_Grid1000MostlyAsleep)->Unit(benchmark::kMicrosecond);

void BM_OneSleepingBox(benchmark::State& state)
{
    World w;
    w.Box({0, 0.5f, 0}).o.resting = 1;
    for (auto _ : state) w.Tick();
    Report(state, w, 0, 0, 0);
}
BENCHMARK(BM_OneSleepingBox)->Unit(benchmark::kMicrosecond);

// Sparse bodies: n balls falling far apart, no contacts (the list, preparation and rest).
void BM_SparseBodies(benchmark::State& state)
{
    World w;
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) w.Box({3.0f * float(i % 40), 100.0f + 3.0f * float(i / 40), 0});
    int tick = 0;
    for (auto _ : state) {
        if (++tick % 50 == 0) {
            state.PauseTiming();
            for (Body& b : w.bodies) {
                b.o.start.P.y = 100 + 3.0f * float((b.o.creation - 1) / 40);
                b.o.velocity = {};
            }
            state.ResumeTiming();
        }
        w.Tick();
    }
    Report(state, w, 0, 0, 0);
}
BENCHMARK(BM_SparseBodies)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
