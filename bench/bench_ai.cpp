// The computer opponent on whole headless games between two computer players (our decks, window
// durations 0, a quarter-second frame on the game's scripted clock, the lowest difficulty row):
// BM_ComputerGame reports games and engine actions (decisions carried out) per second on one
// core with the simple decisions of an opponent without workers; BM_ComputerGameWithSearch the
// same with every decision from the single-threaded search at the main job's settings (one worker
// run from the game's thread, up to 200 passes a frame), with the cost of a frame of the
// opponent's update (median, 99th percentile, largest) in milliseconds, by the wall clock and by
// the thread's processor time (update_cpu_*, which leaves out preemption); BM_AIUpdatePerFrame the
// main thread's cost of the opponent's update per frame, with the simple decisions (no workers)
// and with the search on worker threads (the windowed game's default), in microseconds;
// BM_TopRowPlayouts the top row's sampled playouts (ai/Playouts.h) on copies of a game of our
// decks dealt to the first player's first main step, one copy and thread each (argument: the
// threads, 1 or 7 as the workers of an eight-processor machine), each running playout searches
// of 16 playouts of the pass there, in playouts per second of all threads together.
#include "ai/AIPersonalityManager.h"
#include "ai/ComputerOpponent.h"
#include "ai/Playouts.h"
#include "ai/SearchContext.h"
#include "ai/SearchLevel.h"
#include "ai/WorkerTable.h"
#include "engine/data/ConfigFile.h"
#include "rules/duel/AIDecision.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Team.h"
#include "tests/ai/SearchCopySetup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string CORE = (std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string();

// The calling thread's processor time in microseconds: what a frame costs the thread itself,
// without the time another process held the processor (a shared machine preempts it).
double threadMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The opponent with its update timed, by the wall clock and by the thread's processor time.
class TimedOpponent : public AI::CComputerOpponent {
public:
    explicit TimedOpponent(AI::ComputerOpponentOptions options = {}) : AI::CComputerOpponent(std::move(options)) {}
    void Update(VOR::CDuel& duel) override
    {
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = threadMicroseconds();
        AI::CComputerOpponent::Update(duel);
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        cpuSamples.push_back(threadMicroseconds() - startCpu);
    }
    std::vector<double> samples;
    std::vector<double> cpuSamples;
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

// Median, 99th percentile and largest of the samples (sorted in place), named from the prefix.
void percentiles(benchmark::State& state, std::vector<double>& samples, const char* unit, const std::string& prefix = "update_")
{
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    const std::string u = unit;
    state.counters[prefix + "median_" + u] = samples[samples.size() / 2];
    state.counters[prefix + "p99_" + u] = samples[samples.size() * 99 / 100];
    state.counters[prefix + "max_" + u] = samples.back();
    state.counters["updates"] = static_cast<double>(samples.size());
}

// One game an iteration, each against a fresh opponent made with the options, with games and
// actions per second as counters, and the opponent's update per frame (in ms) when timed.
void playGames(benchmark::State& state, VOR::CHeadlessGame& game, const AI::ComputerOpponentOptions& options, bool timed)
{
    int64_t games = 0;
    int64_t actions = 0;
    uint32_t seed = 1;
    std::vector<double> samples;
    std::vector<double> cpuSamples;
    for (auto _ : state) {
        TimedOpponent opponent(options);
        const VOR::HeadlessGameResult result = game.Run(fastGame(seed++, opponent));
        if (!result.finished) {
            state.SkipWithError("the game did not end");
            return;
        }
        actions += opponent.GetTotals().decisions;
        ++games;
        for (double us : opponent.samples) samples.push_back(us / 1000.0);
        for (double us : opponent.cpuSamples) cpuSamples.push_back(us / 1000.0);
    }
    state.counters["games_per_s"] = benchmark::Counter(static_cast<double>(games), benchmark::Counter::kIsRate);
    state.counters["actions_per_s"] = benchmark::Counter(static_cast<double>(actions), benchmark::Counter::kIsRate);
    state.counters["actions_per_game"] = benchmark::Counter(static_cast<double>(actions), benchmark::Counter::kAvgIterations);
    if (timed) {
        percentiles(state, samples, "ms");
        // The same frames by the thread's processor time: the wall clock's largest frames on a
        // loaded machine are mostly time the thread waited for a processor.
        percentiles(state, cpuSamples, "ms", "update_cpu_");
    }
}

// The simple decisions of an opponent without workers.
void BM_ComputerGame(benchmark::State& state)
{
    VOR::CHeadlessGame game;
    if (load(game, state)) playGames(state, game, AI::ComputerOpponentOptions(), false);
}
BENCHMARK(BM_ComputerGame)->Unit(benchmark::kMillisecond);

// The single-threaded search at the main job's settings.
void BM_ComputerGameWithSearch(benchmark::State& state)
{
    VOR::CHeadlessGame game;
    game.SetScriptStateCount(VOR::CScriptSystem::MAX_STATES);
    if (!load(game, state)) return;
    AI::ComputerOpponentOptions options;
    options.workers = true;
    options.singleThreaded = true;
    options.schedule = true;
    options.searchPassesPerFrame = AI::MAIN_JOB_PASSES_PER_FRAME;
    options.searchWorkPerFrame = state.range(0);
    playGames(state, game, options, true);
}
// Argument: the work a frame may do (0: the passes alone bound a frame).
BENCHMARK(BM_ComputerGameWithSearch)->Arg(0)->Arg(AI::MAIN_JOB_WORK_PER_FRAME)->Iterations(4)->Unit(benchmark::kMillisecond);

// The main thread's update per frame: argument 0 the simple decisions (no workers), 1 the search
// on worker threads (one per processor but one; the frames do not wait for it).
void BM_AIUpdatePerFrame(benchmark::State& state)
{
    const bool threaded = state.range(0) == 1;
    VOR::CHeadlessGame game;
    if (threaded) game.SetScriptStateCount(VOR::CScriptSystem::MAX_STATES);
    if (!load(game, state)) return;
    AI::ComputerOpponentOptions options;
    if (threaded) {
        options.workers = true;
        options.schedule = true;
    }
    std::vector<double> samples;
    uint32_t seed = 1;
    for (auto _ : state) {
        TimedOpponent opponent(options);
        game.Run(fastGame(seed++, opponent));
        samples.insert(samples.end(), opponent.samples.begin(), opponent.samples.end());
    }
    percentiles(state, samples, "us");
}
BENCHMARK(BM_AIUpdatePerFrame)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

// One thread's copy for the playouts: its own shell, opponent, services, context and host.
struct PlayoutCopy {
    QV::CConfigFile config{"CONFIGS\\GENERAL_CONFIG.XML"};
    VOR::CHeadlessShell shell;
    ai_test::SearchRowOpponent opponent;
    VOR::DuelServices services;
    AI::CAIWorkerTable table;
    std::unique_ptr<AI::CSearchContext> context;
    ai_test::SearchHost host{true};
    VOR::CPlayer* ash = nullptr;

    bool Build(std::string& error)
    {
        shell.SetGeneralConfig(&config);
        services.shell = &shell;
        services.computer = &opponent;
        context = std::make_unique<AI::CSearchContext>();
        context->table = &table;
        opponent.context = context.get();
        const VOR::CDuelConfig setup = VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_LOCAL_HUMAN,
                                                          VOR::PLAYER_KIND_LOCAL_HUMAN);
        context->duelCopy = VOR::CDuel::Create(setup, services, error, context.get());
        if (!context->duelCopy) return false;
        VOR::CDuel& copy = *context->duelCopy;
        // Each copy took a script state of its own when it was made.
        if (!copy.GetScriptState()) {
            error = "no script state for the copy";
            return false;
        }
        copy.StartGame(true, true, 7);
        VOR::CPlayer* brine = nullptr;
        ai_test::StartAsComputers(copy, ash, brine);
        ai_test::AnswerBySearch(copy, *context);
        context->searchingTeam = ash->GetTeam();
        host.start = copy.GetUndoBuffer().GetRecordCount();
        return true;
    }
    // One playout search of the pass to its end.
    void Search(int32_t playouts)
    {
        VOR::CAIDecision pass;
        pass.Reset(ash, context->duelCopy.get(), VOR::CAIDecision::PASS, VOR::CAIDecision::STATE_EVALUATED);
        AI::AssignSearch(*context, *ash->GetTeam(), &pass, true, -1, nullptr, false, -playouts);
        while (context->state.load() != AI::CSearchContext::STATE_FINISHED) AI::DispatchSearch(*context, host);
    }
};

void BM_TopRowPlayouts(benchmark::State& state)
{
    constexpr int32_t PLAYOUTS = 16;
    const int32_t threads = static_cast<int32_t>(state.range(0));
    VOR::CHeadlessGame game;
    game.SetScriptStateCount(VOR::CScriptSystem::MAX_STATES);
    if (!load(game, state)) return;
    // The copies take the states after the first, which a main duel would hold.
    VOR::CScriptSystem::Instance()->ResetClaims();
    QV::CLua* mainState = nullptr;
    int32_t companion = 0;
    VOR::CScriptSystem::Instance()->CreateThreadState(mainState, companion);
    std::vector<std::unique_ptr<PlayoutCopy>> copies;
    for (int32_t i = 0; i < threads; ++i) {
        copies.push_back(std::make_unique<PlayoutCopy>());
        std::string error;
        if (!copies.back()->Build(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    int64_t updates = 0;
    const int64_t before = AI::PlayoutsFinished();
    for (auto _ : state) {
        std::vector<std::thread> running;
        for (auto& copy : copies) running.emplace_back([&copy] { copy->Search(PLAYOUTS); });
        for (std::thread& thread : running) thread.join();
    }
    for (auto& copy : copies) updates += copy->context->playout.updatesRun;
    const double playouts = static_cast<double>(AI::PlayoutsFinished() - before);
    state.counters["playouts_per_s"] = benchmark::Counter(playouts, benchmark::Counter::kIsRate);
    state.counters["copy_updates_per_playout"] = playouts > 0 ? static_cast<double>(updates) / playouts : 0.0;
}
BENCHMARK(BM_TopRowPlayouts)->Arg(1)->Arg(7)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
