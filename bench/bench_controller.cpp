// The player controller's navigation: one reticule move over 100 table entities (the control
// turned by the seat's angle, every entity scored, the aim kept), against a loop scoring the
// same entities with the same formula and nothing else. Angles 0 (axis kind 0) and 60 (the
// diagonal score).
#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/controller/ReticuleNavigation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

std::vector<GFX::NavigationCandidate> Table()
{
    std::vector<GFX::NavigationCandidate> table;
    for (int32_t row = 0; row < 10; ++row)
        for (int32_t column = 0; column < 10; ++column)
            table.push_back({float(column) * 1.3f - 6.0f, float(row) * -1.7f + 2.0f, column == 9, 0, -1});
    return table;
}

void NavigationMove(benchmark::State& state)
{
    const std::vector<GFX::NavigationCandidate> table = Table();
    GFX::NavigationRequest request;
    request.angleDegrees = float(state.range(0));
    request.control = GFX::Control::GAME_DOWN;
    for (auto _ : state) {
        GFX::NavigationAim aim;
        benchmark::DoNotOptimize(GFX::ChooseNavigationTarget(request, table, aim));
    }
}
BENCHMARK(NavigationMove)->Arg(0)->Arg(60);

// The reference: the same scores over the same points, the best kept, the direction turned per move.
void ScoringLoop(benchmark::State& state)
{
    const std::vector<GFX::NavigationCandidate> table = Table();
    float degrees = float(state.range(0));
    for (auto _ : state) {
        // The direction of the move, per move as the navigation turns it.
        benchmark::DoNotOptimize(degrees);
        const float angle = degrees * 3.14159265f / 180.0f;
        const float dirX = -std::sin(angle), dirZ = -std::cos(angle);
        float best = 1000.0f;
        int32_t chosen = -1;
        for (size_t i = 0; i < table.size(); ++i) {
            const float rx = table[i].x, rz = table[i].z;
            if (rx * dirX + rz * dirZ <= 0.0f) continue;
            const float cross = std::fabs(rx * dirZ - rz * dirX);
            const float along = std::sqrt(std::fmax(0.0f, rx * rx + rz * rz - cross * cross));
            const float score = (state.range(0) == 0 ? 10.0f : 2.0f) * cross + along;
            if (score < best) {
                best = score;
                chosen = int32_t(i);
            }
        }
        benchmark::DoNotOptimize(chosen);
    }
}
BENCHMARK(ScoringLoop)->Arg(0)->Arg(60);

} // namespace

BENCHMARK_MAIN();
