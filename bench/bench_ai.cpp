// The computer opponent on whole headless games between two computer players (our decks, window
// durations 0, a quarter-second frame on the game's scripted clock, the lowest difficulty row):
// BM_ComputerGame reports games and engine actions (decisions carried out) per second on one
// core, with the simple decisions of an opponent without workers, and BM_ComputerGameWithSearch
// the same with every decision from the search (one worker run from the game's thread, as many
// passes a frame as its search needs, up to 20); BM_AIUpdatePerFrame the main thread's cost of the opponent's update per frame over the
// same games (mean and 99th percentile, in microseconds).
#include "ai/AIPersonalityManager.h"
#include "ai/ComputerOpponent.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/ScriptSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string CORE = (std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string();

// The opponent with its update timed.
class TimedOpponent : public AI::CComputerOpponent {
public:
    void Update(VOR::CDuel& duel) override
    {
        const auto start = std::chrono::steady_clock::now();
        AI::CComputerOpponent::Update(duel);
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::vector<double> samples;
};

bool load(VOR::CHeadlessGame& game, benchmark::State& state)
{
    std::string error;
    if (!game.LoadData(CORE, error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    if (!AIPersonalityManager::Get()) AIPersonalityManager::Create().Load();
    return true;
}

VOR::HeadlessGameOptions fastGame(uint32_t seed, VOR::IComputerOpponent& opponent)
{
    VOR::HeadlessGameOptions options;
    options.seed = seed;
    options.frameSeconds = 0.25f;
    options.computer = &opponent;
    options.difficulty = 0;
    return options;
}

// One game an iteration, each against a fresh opponent made with the options, with games and
// actions per second as counters.
void playGames(benchmark::State& state, VOR::CHeadlessGame& game, const AI::ComputerOpponentOptions& options)
{
    int64_t games = 0;
    int64_t actions = 0;
    uint32_t seed = 1;
    for (auto _ : state) {
        AI::CComputerOpponent opponent(options);
        const VOR::HeadlessGameResult result = game.Run(fastGame(seed++, opponent));
        if (!result.finished) {
            state.SkipWithError("the game did not end");
            return;
        }
        actions += opponent.GetTotals().decisions;
        ++games;
    }
    state.counters["games_per_s"] = benchmark::Counter(static_cast<double>(games), benchmark::Counter::kIsRate);
    state.counters["actions_per_s"] = benchmark::Counter(static_cast<double>(actions), benchmark::Counter::kIsRate);
    state.counters["actions_per_game"] = benchmark::Counter(static_cast<double>(actions), benchmark::Counter::kAvgIterations);
}

void BM_ComputerGame(benchmark::State& state)
{
    VOR::CHeadlessGame game;
    if (load(game, state)) playGames(state, game, AI::ComputerOpponentOptions());
}
BENCHMARK(BM_ComputerGame)->Unit(benchmark::kMillisecond);

void BM_ComputerGameWithSearch(benchmark::State& state)
{
    VOR::CHeadlessGame game;
    game.SetScriptStateCount(VOR::CScriptSystem::MAX_STATES);
    if (!load(game, state)) return;
    AI::ComputerOpponentOptions options;
    options.workers = true;
    options.singleThreaded = true;
    options.schedule = true;
    options.searchPassesPerFrame = 20;
    playGames(state, game, options);
}
BENCHMARK(BM_ComputerGameWithSearch)->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_AIUpdatePerFrame(benchmark::State& state)
{
    VOR::CHeadlessGame game;
    if (!load(game, state)) return;
    std::vector<double> samples;
    uint32_t seed = 1;
    for (auto _ : state) {
        TimedOpponent opponent;
        game.Run(fastGame(seed++, opponent));
        samples.insert(samples.end(), opponent.samples.begin(), opponent.samples.end());
    }
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    double total = 0.0;
    for (double sample : samples) total += sample;
    state.counters["update_mean_us"] = total / static_cast<double>(samples.size());
    state.counters["update_p99_us"] = samples[samples.size() * 99 / 100];
    state.counters["updates"] = static_cast<double>(samples.size());
}
BENCHMARK(BM_AIUpdatePerFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
