// The automation harness: a unit script of 5,000 actions read into the script's contents by the
// harness's reader, against raw expat with empty handlers over the same text; and a batch of 50
// unit scripts (10 actions, 5 assertions each) run by the headless program, against loading the
// same content, building the same 50 duels and making the same calls on them directly; and the
// solver on the fixture challenge against its own duel work.
#include "ai/CombatDeclarations.h"
#include "ai/ComputerOpponent.h"
#include "engine/data/Xml.h"
#include "game/automation/AutomationManager.h"
#include "game/automation/AutomationScriptReader.h"
#include "game/automation/DebugOperations.h"
#include "game/shell/Game.h"
#include "game/shell/GameContent.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/Player.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Team.h"
#include "rules/duel/ZoneContainers.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Both parsing benchmarks call this before their timed loops, so building the text costs neither
// of them anything and both read identical bytes.
std::string scriptText()
{
    std::string text = "<unit report_file_name=\"bench\">\n<player team_id=\"0\" id=\"0\" deck=\"D\"/>\n"
                       "<player team_id=\"1\" id=\"0\" deck=\"D\"/>\n<actions>\n";
    // The third action is two adjacent literals that the language joins into one, so the array
    // holds five entries. A new entry needs the modulus in the loop below changed with it.
    static const char* const actions[] = {
        "<SET_LIFE team_id=\"0\" player_id=\"0\" life=\"12\"/>\n",
        "<TAP_LAND team_id=\"0\" player_id=\"0\" type=\"FOREST\" repeat=\"2\"/>\n",
        "<PLAY_QUERY_CARD team_id=\"0\" player_id=\"0\" card=\"FLICKER_OF_CINDERS\" target_team_id=\"1\" "
        "target_player_id=\"0\" colour=\"COLOUR_RED\"/>\n",
        "<GO_TO_TURN_STEP team_id=\"0\" player_id=\"0\" step=\"STEP_DECLARE_ATTACKERS\"/>\n",
        "<ADD_COUNTER team_id=\"0\" player_id=\"0\" card=\"RIDGE_BRUTE\" type=\"+1/+1\" count=\"2\"/>\n",
    };
    // The templates take turns: i = 0 gives SET_LIFE, i = 4 gives ADD_COUNTER and i = 5 starts
    // over, which makes 1,000 of each. ScriptReader checks for the same 5,000, so the two numbers
    // must change together.
    for (int i = 0; i < 5000; ++i) text += actions[i % 5];
    text += "</actions>\n</unit>\n";
    return text;
}

void RawExpat(benchmark::State& state)
{
    const std::string text = scriptText();
    for (auto _ : state) {
        // An expat parser that has been given its final buffer can't take another document as it
        // is, so each pass creates and frees its own, and that cost is part of the measured time.
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(
            parser, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
        // The whole text goes in as one buffer, and XML_TRUE marks it as the last, so expat also
        // reports a document that ends too early.
        if (XML_Parse(parser, text.data(), int(text.size()), XML_TRUE) != XML_STATUS_OK) state.SkipWithError("parse");
        XML_ParserFree(parser);
    }
}

void ScriptReader(benchmark::State& state)
{
    const std::string text = scriptText();
    for (auto _ : state) {
        // The contents, queue and handler are built anew in each pass, so filling and destroying
        // them counts towards the reader's time.
        AutomationScriptContents contents;
        std::vector<AutomationScriptEntry> queue;
        XMLAutomationScriptHandler handler(XMLAutomationScriptHandler::RUN, contents, queue, "bench.xml");
        // The count is one entry for each action element: the repeat and count attributes aren't
        // expanded while reading, or the total would be more than 5,000.
        if (XML2_Parse(text.data(), text.size(), handler, "bench.xml") != 0 || contents.actions.size() != 5000)
            state.SkipWithError("read");
        benchmark::DoNotOptimize(contents.actions.data());
    }
}

// The runner's script: five life totals set and five draws, then two life totals and three hand
// sizes asserted. The direct loop below makes exactly these calls.
const char* const RUNNER_SCRIPT = R"(<unit report_file_name="bench" seed="7">
  <players>
    <player team_id="0" id="0" personality="Q77_DEFAULT_PERSONALITY" deck="BRANNOC_EMBERGROVE"/>
    <player team_id="1" id="0" personality="Q77_DEFAULT_PERSONALITY" deck="BRANNOC_DUSKTIDE"/>
  </players>
  <actions>
    <SET_LIFE team_id="0" player_id="0" life="18"/>
    <DRAW_CARDS team_id="0" player_id="0" count="1"/>
    <SET_LIFE team_id="1" player_id="0" life="17"/>
    <DRAW_CARDS team_id="1" player_id="0" count="1"/>
    <SET_LIFE team_id="0" player_id="0" life="16"/>
    <DRAW_CARDS team_id="0" player_id="0" count="2"/>
    <SET_LIFE team_id="1" player_id="0" life="15"/>
    <DRAW_CARDS team_id="1" player_id="0" count="1"/>
    <SET_LIFE team_id="0" player_id="0" life="14"/>
    <DRAW_CARDS team_id="0" player_id="0" count="1"/>
  </actions>
  <assertions>
    <LIFE_TOTAL team_id="0" player_id="0" value_expected="14"/>
    <LIFE_TOTAL team_id="1" player_id="0" value_expected="15"/>
    <CARDS_IN_ZONE team_id="0" player_id="0" zone="ZONE_HAND" value_expected="11"/>
    <CARDS_IN_ZONE team_id="1" player_id="0" zone="ZONE_HAND" value_expected="9"/>
    <CARDS_IN_ZONE team_id="1" player_id="0" zone="ZONE_BATTLEFIELD" value_expected="0"/>
  </assertions>
</unit>
)";
// This sets the batch file's count, the direct loop's passes and the expected total of checks,
// which keeps the two runner benchmarks at the same amount of work.
constexpr int RUNS = 50;

// Owns the temporary folder for one benchmark run. The process id in its name keeps two benchmark
// processes running at once out of each other's files, and the destructor also takes away any
// results written below it.
struct RunnerFiles {
    std::filesystem::path folder;
    RunnerFiles()
    {
        folder = std::filesystem::temp_directory_path() / ("brannoc_bench_runner_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // Each stream is a temporary that closes at the end of its statement, so both files are
        // complete on disk before the constructor returns.
        std::ofstream(folder / "unit.xml") << RUNNER_SCRIPT;
        std::ofstream(folder / "batch.xml") << "<batch><SCRIPT path=\"unit.xml\" count=\"" << RUNS << "\"/></batch>";
    }
    ~RunnerFiles() { std::filesystem::remove_all(folder); }
};

std::string dataRoot() { return std::string(BRANNOC_SOURCE_DIR) + "/data"; }

void RunnerThroughShell(benchmark::State& state)
{
    RunnerFiles files;
    GameOptions options;
    options.mode = GameOptions::AUTOMATION;
    options.automationFile = (files.folder / "batch.xml").string();
    options.dataRoot = dataRoot();
    options.loadWaitMs = 0;
    for (auto _ : state) {
        options.resultsFolder = (files.folder / "results").string();
        int code = 0;
        {
            // Construction, the run and destruction all fall within the timed region. The inner
            // scope also makes sure the game is gone before its results folder is deleted.
            CGame game(options);
            code = game.Run();
        }
        if (code != 0) state.SkipWithError("a script failed");
        // Clearing the results away is the benchmark's own work, not the program's.
        state.PauseTiming();
        std::filesystem::remove_all(files.folder / "results");
        state.ResumeTiming();
    }
    state.counters["scripts"] = RUNS;
}

// The script is parsed once, before timing, and only its setup is used, to build the duel
// configuration. The actions and assertions are written out by hand in the loop, so an edit to
// RUNNER_SCRIPT must be repeated there.
void RunnerDirect(benchmark::State& state)
{
    AutomationScriptContents contents;
    std::vector<AutomationScriptEntry> queue;
    XMLAutomationScriptHandler handler(XMLAutomationScriptHandler::RUN, contents, queue, "unit.xml");
    const std::string text = RUNNER_SCRIPT;
    VOR::CDuelConfig config;
    std::string error;
    // The order matters: the configuration is built from contents.setup only after parsing has
    // succeeded.
    if (XML2_Parse(text.data(), text.size(), handler, "unit.xml") != 0 ||
        !AutomationManager::BuildDuelConfig(contents.setup, config, error)) {
        state.SkipWithError("script");
        return;
    }
    for (auto _ : state) {
        // Content is loaded and unloaded within each timed pass, because the headless program's
        // time includes its own loading too.
        CGameContent content;
        if (!content.Load(dataRoot(), error) || !content.LoadDuelRuntime(VOR::CScriptSystem::MAX_STATES, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        AI::ComputerOpponentOptions opponent;
        opponent.workers = true;
        opponent.schedule = true;
        opponent.singleThreaded = true;
        // One opponent serves all 50 duels of a pass. The services hold only its address, so it
        // has to outlive every duel created from them.
        AI::CComputerOpponent computer(opponent);
        VOR::DuelServices services;
        services.computer = &computer;
        services.combat = &AI::CombatDeclarations::Instance();
        int64_t held = 0;
        for (int run = 0; run < RUNS; ++run) {
            std::unique_ptr<VOR::CDuel> duel = VOR::CDuel::Create(config, services, error);
            if (!duel) {
                state.SkipWithError(error.c_str());
                return;
            }
            // Answering false keeps both opening hands at seven cards, which the hand checks rely
            // on: the first player draws 1 + 2 + 1 for 11, the second 1 + 1 for 9.
            const VOR::MulliganAnswerer keepEveryHand = [](VOR::CPlayer&, int32_t) { return false; };
            duel->SetAIDifficulty(0);
            // The 7 repeats the seed attribute of RUNNER_SCRIPT.
            duel->StartGame(true, true, 7, &keepEveryHand);
            if (!duel->WaitUntilReady()) {
                state.SkipWithError("ready");
                return;
            }
            VOR::CPlayer* a = duel->GetTeamAt(0)->GetPlayers()[0];
            VOR::CPlayer* b = duel->GetTeamAt(1)->GetPlayers()[0];
            a->SetLifeTotal(18, true);
            a->DrawCards(1);
            b->SetLifeTotal(17, true);
            b->DrawCards(1);
            a->SetLifeTotal(16, true);
            a->DrawCards(2);
            b->SetLifeTotal(15, true);
            b->DrawCards(1);
            a->SetLifeTotal(14, true);
            a->DrawCards(1);
            // Each comparison adds 1 when it holds and 0 when it doesn't, so a pass of the loop
            // adds 5 if all its values are right.
            held += a->GetLifeTotal() == 14;
            held += b->GetLifeTotal() == 15;
            held += DebugOperations::CountInZone(*a, VOR::ZONE_HAND, L"") == 11;
            held += DebugOperations::CountInZone(*b, VOR::ZONE_HAND, L"") == 9;
            held += DebugOperations::CountInZone(*b, VOR::ZONE_BATTLEFIELD, L"") == 0;
        }
        // With 50 runs the total must be 250. One wrong value in any duel leaves it short and
        // marks the benchmark as failed.
        if (held != 5 * RUNS) state.SkipWithError("the calls did not give the script's values");
        // Each duel is destroyed at the end of its own pass through the inner loop, so none is
        // left when the content is unloaded.
        content.Unload();
    }
    state.counters["scripts"] = RUNS;
}

// The solver on the fixture challenge (win this turn with two burn spells or one attack: 12
// winning lines) run by the headless program. The whole of the SOLVE action is timed against its
// own duel work timed in place: the roll-backs of the history to each frame's position (with the
// game resumed and the computer opponent settled), the decisions carried out, and the frames in
// which the duel plays them out. The difference is the solver's: candidates, attack and block
// searches, its bookkeeping, and the solutions' reports and saves (timed apart as well).
void SolverThroughShell(benchmark::State& state)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("brannoc_bench_solver_" + std::to_string(::getpid()));
    GameOptions options;
    options.mode = GameOptions::AUTOMATION;
    options.automationFile = std::string(BRANNOC_SOURCE_DIR) + "/tests/automation/challenges/solve_burn_or_attack.xml";
    options.dataRoot = dataRoot();
    options.loadWaitMs = 0;
    options.resultsFolder = (folder / "results").string();
    double total = 0.0, duelWork = 0.0, reports = 0.0;
    int64_t rollBacks = 0, decisions = 0, solutions = 0, generations = 0;
    for (auto _ : state) {
        // The timer is paused here, resumed just before Run, paused again after it and resumed at
        // the end of the pass. Only Run is timed, unlike in RunnerThroughShell, and the pauses and
        // resumes must stay paired.
        state.PauseTiming();
        int code = 0;
        {
            CGame game(options);
            state.ResumeTiming();
            code = game.Run();
            state.PauseTiming();
            // This reference points into the game's own automation object, so the figures are
            // added up before the scope closes and destroys the game.
            const AutomationManager::SolveTiming& timing = game.GetAutomation()->GetSolveTiming();
            total += timing.total;
            duelWork += timing.duelWork;
            reports += timing.reports;
            rollBacks += timing.rollBacks;
            decisions += timing.decisions;
            solutions += game.GetAutomation()->GetSolver().GetSolutionCount();
            generations += game.GetAutomation()->GetSolver().GetGenerationCount();
        }
        if (code != 0) state.SkipWithError("the solve failed");
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
    // The sums cover all iterations, so dividing by their number gives figures for one solve.
    const double runs = double(state.iterations());
    state.counters["solve_ms"] = 1000.0 * total / runs;
    state.counters["duel_work_ms"] = 1000.0 * duelWork / runs;
    state.counters["reports_ms"] = 1000.0 * reports / runs;
    // Ratios are taken from the sums, so longer solves weigh more, and zero duel work gives 0
    // instead of a division by zero. For example, totals of 3.0 s with 2.0 s of duel work and 0.5
    // s of reports give 1.5 here and 1.25 without reports.
    state.counters["ratio"] = duelWork > 0.0 ? total / duelWork : 0.0;
    state.counters["ratio_without_reports"] = duelWork > 0.0 ? (total - reports) / duelWork : 0.0;
    state.counters["rollbacks"] = double(rollBacks) / runs;
    state.counters["decisions"] = double(decisions) / runs;
    state.counters["solutions"] = double(solutions) / runs;
    state.counters["generations"] = double(generations) / runs;
}

} // namespace

BENCHMARK(RawExpat)->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptReader)->Unit(benchmark::kMillisecond);
// The iteration count is fixed, as each pass already plays 50 duels: three passes make 150. The
// two parsing benchmarks above leave the count to the library.
BENCHMARK(RunnerDirect)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RunnerThroughShell)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SolverThroughShell)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
