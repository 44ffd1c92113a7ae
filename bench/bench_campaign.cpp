// The tutorial side of single-player progress, each against its bare reference in the same run:
// - SelectTutorial with 20 lessons in the data root (it reads and sorts every lesson, then starts
//   one) against parsing the same 20 files with a bare wide SAX handler that only counts elements.
//   Goal: at most 1.3x and under 30 ms.
// - One driver frame of a lesson waiting on its current action (presentation and duel answers
//   fixed, a handler that does nothing) against the same loop without a tutorial running (the
//   driver's early return). The frame of a whole duel is what the goal of 1.1x compares with; this
//   gives the driver's own cost per frame.
// - A whole headless game of our two decks (seats that always pass, window durations 0, seed
//   fixed per iteration) whose two local humans have profiles and whose events and result go to
//   the duel statistics, against the same games told to the headless counting notices. Goal: at
//   most 1.05x the game's time.
// - The same whole games played under a lesson that waits on a long timer while six optional
//   actions with the same condition (the creatures on the battlefield) are asked every frame: the
//   driver, its optional actions and the rules' questions to the lesson, a count made again only
//   in a frame in which the duel changed and shared by the six; against the same games without a
//   lesson (the driver asked each frame and returning at once). Goal: at most 1.1x.
#include "tests/game/tutorial/LessonOverDuel.h"

#include "game/player/DuelStatistics.h"
#include "game/player/Player.h"
#include "game/tutorial/TutorialHooks.h"
#include "game/tutorial/TutorialManager.h"
#include "game/tutorial/TutorialPresentation.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Player.h"

#include "engine/data/FileSystem.h"
#include "engine/data/Xml.h"

#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace tutorial;

// Twenty lessons of our own: 60 actions and 6 optional actions each.
const std::filesystem::path& Root()
{
    static const std::filesystem::path root = [] {
        std::filesystem::path r = std::filesystem::temp_directory_path() / "brannoc_bench_campaign";
        std::filesystem::create_directories(r / "Tutorial");
        for (int f = 0; f < 20; ++f) {
            std::ofstream out(r / "Tutorial" / ("lesson_" + std::to_string(f) + ".xml"));
            out << "<tutorial id=\"" << f << "\" name=\"L\"><players><human deck=\"A\"/><ai deck=\"B\"/></players><actions>\n";
            for (int a = 0; a < 20; ++a) {
                out << "<message tag=\"T" << a << "\" posX=\"400\" posY=\"300\"/>\n<play card=\"EMBER_CUB\" tag=\"P\" error=\"E\"/>\n"
                    << "<attack_multi_part num_attackers=\"1\" title1=\"A\" tag1=\"B\" tag2=\"C\"/>\n";
            }
            out << "</actions><optional_actions>";
            for (int o = 0; o < 6; ++o)
                out << "<optional_action linking_id=\"" << o << "\"><condition step=\"STEP_MAIN_1\"><filter type=\"FE_ZONE\" int_value=\"ZONE_HAND\"/>"
                    << "<test result_count=\"1\" operator=\"OP_GREATER_THAN\"/></condition><then><message tag=\"O\"/></then></optional_action>";
            out << "</optional_actions></tutorial>\n";
        }
        qv_FileSystem_SetDataRoot(r.string());
        qv_FileSystem_Reset();
        return r;
    }();
    return root;
}

class QuietWorld : public ITutorialWorld {
public:
    void* HumanSeat() override { return this; }
    void* ComputerSeat() override { return this; }
    bool PresentationBusy(bool) override { return false; }
    bool DuelIdle() override { return true; }
    float FrameSeconds() override { return 1.0f / 60.0f; }
    int Language() override { return 1; }
    TutorialSound LoadSound(const std::string&) override { return nullptr; }
    void ReleaseSound(TutorialSound) override {}
    void StopVoice() override {}
    void Log(const std::string&) override {}
    void ReportError(const std::string&) override {}
};

class IdleActions : public ITutorialActions {
public:
    void Run(TutorialManager&, TutorialAction&, bool) override {}
    void EvaluateOptionalActions(TutorialManager&) override {}
};

class CountingHandler : public QV::XMLHandler<std::wstring> {
public:
    void startElement(const std::wstring&, const std::wstring&, const std::wstring&, const QV::XMLAttributes<std::wstring>& a) override
    {
        count += 1 + a.getLength();
    }
    int64_t count = 0;
};

void BM_SelectTutorial(benchmark::State& state)
{
    Root();
    QuietWorld world;
    IdleActions actions;
    TutorialManager manager(world, actions);
    for (auto _ : state) benchmark::DoNotOptimize(manager.SelectTutorial(7));
}
BENCHMARK(BM_SelectTutorial)->Unit(benchmark::kMillisecond);

void BM_BareParseOfTheSameLessons(benchmark::State& state)
{
    Root();
    for (auto _ : state) {
        CountingHandler handler;
        qv_FileSystem_FindDataFiles("Tutorial", "*.xml", [&](const std::string& path, const std::string&) { XML2_Load(path.c_str(), handler); });
        benchmark::DoNotOptimize(handler.count);
    }
}
BENCHMARK(BM_BareParseOfTheSameLessons)->Unit(benchmark::kMillisecond);

void BM_DriverFrameWaitingOnAnAction(benchmark::State& state)
{
    Root();
    QuietWorld world;
    IdleActions actions;
    TutorialManager manager(world, actions);
    manager.SelectTutorial(3);
    manager.Update(); // at action 0, which never completes
    for (auto _ : state) manager.Update();
}
BENCHMARK(BM_DriverFrameWaitingOnAnAction);

void BM_FrameWithoutATutorial(benchmark::State& state)
{
    QuietWorld world;
    IdleActions actions;
    TutorialManager manager(world, actions);
    for (auto _ : state) manager.Update();
}
BENCHMARK(BM_FrameWithoutATutorial);

// The headless game with our core data, loaded once for the process (its data is process-wide).
VOR::CHeadlessGame* SharedGame()
{
    static VOR::CHeadlessGame* game = [] {
        auto* g = new VOR::CHeadlessGame;
        std::string error;
        const std::string core = (std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string();
        if (!g->LoadData(core, error)) {
            delete g;
            return static_cast<VOR::CHeadlessGame*>(nullptr);
        }
        return g;
    }();
    return game;
}

// Whole games with the statistics (true) or the counting notices (false) listening.
void wholeGames(benchmark::State& state, bool statistics)
{
    VOR::CHeadlessGame* game = SharedGame();
    if (!game) {
        state.SkipWithError("the core data does not load");
        return;
    }
    VOR::CDuelConfig setup = VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_LOCAL_HUMAN,
                                                VOR::PLAYER_KIND_LOCAL_HUMAN);
    setup.teams[0].slots[0].localInfo = VOR::CPlayerLocalInfo::Create(0);
    setup.teams[1].slots[0].localInfo = VOR::CPlayerLocalInfo::Create(1);
    std::array<Player, 2> slots;
    for (int32_t i = 0; i < 2; ++i) slots[size_t(i)].slotIndex = i;
    CDuelStatistics::Services services;
    services.slot = [&slots](int32_t n) { return n >= 0 && n < 2 ? &slots[size_t(n)] : nullptr; };
    CDuelStatistics counted(std::move(services));
    CStatisticsPlayerData playerData(counted);
    VOR::CHeadlessEventNotices headless;
    uint32_t seed = 1;
    for (auto _ : state) {
        VOR::HeadlessGameOptions options;
        options.setup = &setup;
        options.seed = seed++ % 8 + 1;
        options.notices = statistics ? static_cast<VOR::IEventNotices*>(&counted) : &headless;
        if (statistics) options.playerData = &playerData;
        const VOR::HeadlessGameResult result = game->Run(options);
        if (!result.finished) {
            state.SkipWithError("the game did not end");
            return;
        }
    }
    state.counters["damage_dealt_stat"] = double(slots[0].GetStat(41) + slots[1].GetStat(41));
}
void BM_WholeGameWithStatistics(benchmark::State& state) { wholeGames(state, true); }
void BM_WholeGameWithHeadlessNotices(benchmark::State& state) { wholeGames(state, false); }
BENCHMARK(BM_WholeGameWithHeadlessNotices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeGameWithStatistics)->Unit(benchmark::kMillisecond);

// A lesson of its own in a root of its own, mounted for these games only: a timer that outlasts
// the game (with the lock-step off) and six optional actions whose counts of battlefield
// creatures never reach 1000.
const std::filesystem::path& LessonRoot()
{
    static const std::filesystem::path root = [] {
        std::filesystem::path r = std::filesystem::temp_directory_path() / "brannoc_bench_lesson";
        std::filesystem::create_directories(r / "Tutorial");
        std::ofstream out(r / "Tutorial" / "waiting.xml");
        out << "<tutorial id=\"900\"><actions><timer time=\"100000\" tag=\"W\"/></actions><optional_actions>";
        for (int o = 0; o < 6; ++o)
            out << "<optional_action><condition><filter type=\"FE_ZONE\" int_value=\"ZONE_BATTLEFIELD\"/>"
                << "<filter type=\"FE_TYPE\" int_value=\"CARD_TYPE_CREATURE\"/><test result_count=\"1000\" operator=\"OP_GREATER_THAN\"/>"
                << "</condition><then><message tag=\"O\"/></then></optional_action>";
        out << "</optional_actions></tutorial>\n";
        return r;
    }();
    return root;
}

void gamesUnderALesson(benchmark::State& state, bool lesson)
{
    VOR::CHeadlessGame* game = SharedGame();
    if (!game) {
        state.SkipWithError("the core data does not load");
        return;
    }
    qv_FileSystem_MountFolder(LessonRoot().string(), "#DATA");
    VOR::CDuelConfig setup = VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_LOCAL_HUMAN,
                                                VOR::PLAYER_KIND_LOCAL_HUMAN);
    tutorial_test::DuelWorld world;
    tutorial_test::Forward forward;
    TutorialManager manager(world, forward);
    RecordingTutorialPresentation screen;
    TutorialHooks hooks(manager, screen, [&world] { return world.duel; });
    forward.to = &hooks;
    uint32_t seed = 1;
    int64_t frames = 0;
    const int64_t countsBefore = hooks.CountsMade();
    for (auto _ : state) {
        // Both rows read the lesson outside the timing (its reading leaves the caches and the
        // heap as it leaves them); the row without a lesson puts it away again at once.
        state.PauseTiming();
        if (!manager.SelectTutorial(900)) {
            state.SkipWithError("the lesson does not load");
            break;
        }
        if (!lesson) manager.Reset();
        state.ResumeTiming();
        VOR::HeadlessGameOptions options;
        options.setup = &setup;
        options.seed = seed++ % 8 + 1;
        if (lesson) options.tutorial = &hooks;
        options.onStarted = [&world](VOR::CDuel& duel) { world.duel = &duel; };
        options.onFrame = [&](VOR::CDuel&) {
            if (!manager.IsActive()) return;
            manager.Update();
            // A lesson's lock-step holds the turn until the lesson moves it on, which a timer
            // never does: kept off, the game plays on under the waiting lesson as under a waitfor.
            manager.SwitchLockstepOff();
            hooks.UpdateForcedHint();
        };
        const VOR::HeadlessGameResult result = game->Run(options);
        world.duel = nullptr;
        manager.Reset();
        if (!result.finished) {
            state.SkipWithError("the game did not end");
            break;
        }
        frames += result.frames;
    }
    qv_FileSystem_UnmountFolder(LessonRoot().string());
    state.counters["frames_per_game"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
    // The optional actions' condition counts made (each a walk over the battlefield): at most one
    // a frame in which the duel changed, the six conditions sharing their filter.
    state.counters["counts_per_game"] = benchmark::Counter(double(hooks.CountsMade() - countsBefore), benchmark::Counter::kAvgIterations);
}
void BM_WholeGameWithoutALesson(benchmark::State& state) { gamesUnderALesson(state, false); }
void BM_WholeGameUnderAWaitingLesson(benchmark::State& state) { gamesUnderALesson(state, true); }
BENCHMARK(BM_WholeGameWithoutALesson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeGameUnderAWaitingLesson)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
