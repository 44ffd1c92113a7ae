// Front-end scripts on recording stand-ins for the menus' input and the screenshot hook, on a
// scripted clock: waits, counts, forced controls, screenshots and the command time-out; the
// cheats on a duel the front end started.
#include "engine/data/TextTable.h"
#include "game/automation/AutomationManager.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/LoadedGameFixture.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives the reports the same instant on each call, so nothing they derive from the date varies
// between test runs.
class ScriptedDateTime : public IDateTimeSource {
public:
    AutomationDateTime Now() const override { return {2021, 6, 7, 8, 9, 10, 0}; }
};

// Plays both sides of the harness's host. Requests such as forced controls, screenshots and
// quitting are stored for the tests to check, and the queries are answered from fields the tests
// set. StartScriptDuel does nothing, so a duel is present only when a test puts one in duel.
class RecordingHost : public IAutomationHost {
public:
    bool IsAutomationRequested() const override { return true; }
    const std::string& SelectedScriptPath() const override { return script; }
    bool IsLoading() const override { return false; }
    VOR::CDuel* GetDuel() override { return duel; }
    void StartScriptDuel(const VOR::CDuelConfig&, uint32_t) override {}
    void LeaveDuel() override {}
    void RequestQuit() override { quit = true; }
    void SetDebugSwitches(bool) override {}
    // Reads through the pointer, so clock must be set before the harness asks. Both fixtures point
    // it at their own now in SetUp.
    float GameSeconds() const override { return float(*clock); }
    void ForceMenuControl(int32_t control, bool controllerType) override
    {
        // forced and forcedAt grow together, so one index describes the same press in both.
        forced.emplace_back(control, controllerType);
        forcedAt.push_back(*clock);
    }
    // A one-shot report: the exchange hands out the flag and clears it, so a reset raised once is
    // seen by one call only.
    bool TakeForcedControlsReset() override { return std::exchange(reset, false); }
    void RequestScreenshot(const std::string& path) override { screenshots.push_back(path); }
    void SelectScript(const std::string& path) override { selected = path; }
    std::string selected;
    bool TakeScreenshotTaken() override { return std::exchange(taken, false); }

    std::string script;
    VOR::CDuel* duel = nullptr; // a duel the front end started
    const double* clock = nullptr;
    bool quit = false;
    bool taken = false;
    bool reset = false; // the menus' forced-controls reset report
    std::vector<std::pair<int32_t, bool>> forced;
    std::vector<double> forcedAt;
    std::vector<std::string> screenshots;
};

// Holds one clock, now, that drives everything: the host reads it through a pointer and the
// manager through a lambda, so adding to now moves both at once and they cannot drift apart.
class FrontEndScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's files. The
        // directory is emptied before use because an id can come round again with leftovers.
        root = fs::temp_directory_path() / ("brannoc_frontend_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        host.clock = &now;
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs the front-end script on a clock of quarter-second frames until the harness quits.
    void run(const std::string& commands, std::function<void()> eachFrame = nullptr, double batchTimeout = 0.0)
    {
        host.script = (root / "fe.xml").string();
        std::ofstream(host.script) << "<frontend report_file_name=\"fe\">\n<commands>\n"
                                   << commands
                                   << "\n</commands></frontend>";
        AutomationReport reports(dateTime, root);
        AutomationSettings settings;
        // Longer than the waits in the tests that must pass, and far shorter than the 250 s the
        // loop below can cover, so a stuck command reaches its time-out before the frames run out.
        settings.actionTimeout = 20.0;
        settings.batchTimeout = batchTimeout;
        manager = std::make_unique<AutomationManager>(
            host, reports, [this] { return now; }, settings);
        // The frame cap turns a harness that never quits into a failed assertion instead of an
        // endless loop.
        for (int frame = 0; frame < 1000 && !host.quit; ++frame) {
            manager->Update();
            // Runs after Update and before the clock moves, so a flag set here is first seen by
            // the next frame's Update.
            if (eachFrame) eachFrame();
            // A quarter is exact in binary, so the sums carry no rounding and the tests can
            // compare times to the digit.
            now += 0.25;
        }
        // A failed assertion returns from run alone and the test body goes on with runs still
        // empty, which is why the tests check its size before they read runs[0].
        ASSERT_TRUE(host.quit);
        runs = manager->GetRuns();
        // The manager was built on reports, which is local to this call, so it is destroyed first.
        // The records copied into runs outlive it.
        manager.reset();
    }

    fs::path root;
    double now = 100.0;
    ScriptedDateTime dateTime;
    RecordingHost host;
    std::unique_ptr<AutomationManager> manager;
    std::vector<AutomationRunRecord> runs;
};

TEST_F(FrontEndScriptTest, AWaitEndsOnTheFirstTickPastItsTime)
{
    // The tick at 105.25 finds exactly 5 s gone, which is not yet past the time, so the wait takes
    // one tick more.
    run(R"(<WAIT wait_time="5"/><MOVE_UP/>)");
    ASSERT_EQ(host.forcedAt.size(), 1u);
    // The script starts on the first frame and ticks from the next one (100.25), once a second;
    // the wait starts on the first tick and ends on the first tick more than 5 s later (106.25),
    // and the next command runs a tick after that.
    EXPECT_DOUBLE_EQ(host.forcedAt[0] - 100.0, 7.25);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].passed) << runs[0].note;
    EXPECT_EQ(runs[0].kind, SCRIPT_KIND_FRONTEND);
}

TEST_F(FrontEndScriptTest, ACountedWaitWaitsOnceThenTakesATickForEachCount)
{
    // The tick at 102.25 is exactly 2 s in and does not count. The second and third counts cost
    // one tick each, at 104.25 and 105.25, which puts the control at 106.25.
    run(R"(<WAIT wait_time="2" count="3"/><MOVE_UP/>)");
    ASSERT_EQ(host.forcedAt.size(), 1u);
    // Start at 100.25, past 2 s at 103.25, two more ticks, then the control.
    EXPECT_DOUBLE_EQ(host.forcedAt[0] - 100.0, 6.25);
}

TEST_F(FrontEndScriptTest, ControlsAreForcedWithTheControllerTypeButForStart)
{
    run(R"(<MOVE_UP/><MOVE_DOWN/><ESCAPE/><FORWARD/><CONTROLLER_LB/><CONTROLLER_B count="2"/><CONTROLLER_START/><KEYBOARD key="x"/>)");
    // FORWARD and CONTROLLER_START force the same control, 6, and differ only in the flag. The
    // count of 2 appears as two entries of 14, and KEYBOARD adds no entry, though the run still
    // passes.
    const std::vector<std::pair<int32_t, bool>> expected = {{2, true}, {3, true}, {7, true}, {6, true}, {9, true}, {14, true}, {14, true}, {6, false}};
    EXPECT_EQ(host.forced, expected);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].passed);
}

TEST_F(FrontEndScriptTest, AResetOfTheForcedControlsEndsTheCommandBeforeItsCount)
{
    bool raised = false;
    // The list keeps two entries for several frames, since ticks are a second apart and frames a
    // quarter. Without raised, the flag could be set again after the harness had taken it.
    run(R"(<CONTROLLER_B count="5"/><MOVE_UP/>)", [&] {
        // A menu consumes the second forced press and resets the forced controls.
        if (host.forced.size() == 2 && !raised) raised = host.reset = true;
    });
    // Two presses instead of five, and the next command still runs: the reset finishes the command
    // without failing the script.
    const std::vector<std::pair<int32_t, bool>> expected = {{14, true}, {14, true}, {2, true}};
    EXPECT_EQ(host.forced, expected);
    EXPECT_FALSE(host.reset) << "the harness took the report";
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].passed);
}

TEST_F(FrontEndScriptTest, TheReportListsTheTextKeysTheMenusMissed)
{
    ASSERT_NE(qv_TextTable_Create(), nullptr);
    // A missing key comes back in brackets, and the lookup also notes it for the report.
    EXPECT_EQ(qv_TextTable_Find(L"MENU_NOWHERE"), L"[MENU_NOWHERE]");
    qv_TextTable_Find(L"MENU_ELSEWHERE");
    qv_TextTable_Find(L"MENU_NOWHERE"); // once in the list
    run(R"(<WAIT wait_time="1"/>)");
    // The table has to live until run returns, because the report takes the missed keys from it.
    qv_TextTable_Destroy();
    ASSERT_EQ(runs.size(), 1u);
    std::ifstream in(runs[0].report);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // It fixes the order of first misses and leaves the elapsed time open.
    EXPECT_EQ(text.rfind("Missing text: MENU_NOWHERE\n\nMissing text: MENU_ELSEWHERE\n\nElapsed time: ", 0), 0u) << text;
}

TEST_F(FrontEndScriptTest, AScreenshotWaitsForTheHook)
{
    int32_t frames = 0;
    // Frames are counted only once a screenshot has been asked for, so the first is reported taken
    // on the tenth frame, over two seconds later. The second request must wait for that report.
    run(R"(<SCREENSHOT/><SCREENSHOT/>)", [&] {
        // The hook takes each screenshot a few frames after it is asked for.
        if (!host.screenshots.empty() && ++frames % 10 == 0) host.taken = true;
    });
    ASSERT_EQ(host.screenshots.size(), 2u);
    EXPECT_EQ(fs::path(host.screenshots[0]).filename().string().substr(0, 3), "fe_");
    // The number before the extension counts the script's screenshots from 0.
    EXPECT_EQ(host.screenshots[0].substr(host.screenshots[0].size() - 5), "0.jpg");
    EXPECT_EQ(host.screenshots[1].substr(host.screenshots[1].size() - 5), "1.jpg");
}

TEST_F(FrontEndScriptTest, ACommandThatNeverFinishesEndsInATimeOutError)
{
    run("\n<MOVE_UP count=\"0\"/>");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].passed);
    std::ifstream report(runs[0].report);
    std::string text((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Error: SCRIPT_ERROR_BAD_ACTION\nLine Number: 4\n\n");
}

TEST_F(FrontEndScriptTest, TheBatchLimitEndsAFrontEndScriptOnceWithItsCommandsLine)
{
    // The wait outlasts the batch's 5 s: the run ends with one error and the harness quits.
    run("\n\n<WAIT wait_time=\"100\"/>", nullptr, 5.0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].passed);
    // Ten seconds lies between the 5 s batch limit and the 20 s action time-out, so the elapsed
    // time shows which of the two ended the run.
    EXPECT_LT(now - 100.0, 10.0) << "ended at the limit, not at the command's time-out";
    std::ifstream in(runs[0].report);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first and last occurrence coincide only if the error is not written twice.
    EXPECT_EQ(text.find("SCRIPT_ERROR_BAD_ACTION"), text.rfind("SCRIPT_ERROR_BAD_ACTION")) << "one error: " << text;
    EXPECT_NE(text.find("Line Number: 5\n"), std::string::npos) << "the wait's line: " << text;
}

TEST_F(FrontEndScriptTest, TheScriptListCountsFromOneAndStartsTheChosenScript)
{
    AutomationReport reports(dateTime, root);
    AutomationManager manager(host, reports, [this] { return now; });
    const fs::path scripts = root / "Automation_Scripts";
    fs::create_directories(scripts);
    // The names are created out of order, with one upper-case extension and one file of another
    // type, so the checks below cover sorting, case and filtering together.
    for (const char* name : {"b.xml", "a.XML", "notes.txt"}) std::ofstream(scripts / name) << "<unit/>";
    manager.BuildScriptList(scripts.string());
    // Building again replaces the list; if it appended, the count would be 4.
    manager.BuildScriptList(scripts.string());
    ASSERT_EQ(manager.GetScriptCount(), 2);
    std::string name;
    ASSERT_TRUE(manager.GetScriptByIndex(1, name));
    EXPECT_EQ(name, "a.XML");
    EXPECT_FALSE(manager.GetScriptByIndex(0, name));
    EXPECT_FALSE(manager.GetScriptByIndex(3, name));
    // A refused index must not reach SelectScript, so the host's selected path stays empty.
    EXPECT_FALSE(manager.StartScriptByIndex(3));
    EXPECT_TRUE(host.selected.empty());
    ASSERT_TRUE(manager.StartScriptByIndex(2));
    EXPECT_EQ(fs::path(host.selected).filename(), "b.xml");
    // A directory that does not exist empties the list instead of keeping the former entries.
    manager.BuildScriptList((root / "missing").string());
    EXPECT_EQ(manager.GetScriptCount(), 0);
}

TEST_F(FrontEndScriptTest, AFreshManagerRunsNothingAndAutomatesNobody)
{
    AutomationReport reports(dateTime, root);
    AutomationManager fresh(host, reports, [this] { return now; });
    EXPECT_TRUE(fresh.GetQueue().empty());
    EXPECT_FALSE(fresh.IsRunning());
    EXPECT_EQ(fresh.RunningScriptKind(), -1);
    EXPECT_TRUE(fresh.CleanupAllowed());
    fresh.SetAllPlayersAutomated();
    // Flags set, but no script runs: nobody is automated.
    EXPECT_FALSE(fresh.IsPlayerAutomated(5));
    EXPECT_FALSE(fresh.IsPlayerAutomated(0));
    EXPECT_EQ(AutomationManager::Get(), &fresh);
}

TEST_F(FrontEndScriptTest, AFrontEndScriptsRunningCommandSurvivesAStateReset)
{
    host.script = (root / "fe.xml").string();
    std::ofstream(host.script) << "<frontend><commands><WAIT wait_time=\"100\"/></commands></frontend>";
    AutomationReport reports(dateTime, root);
    AutomationManager manager(host, reports, [this] { return now; });
    // Twelve frames are 3 s: long enough for the script to start and tick, and far short of the
    // 100 s wait, so its command is still running at the checks.
    for (int frame = 0; frame < 12; ++frame, now += 0.25) manager.Update();
    ASSERT_TRUE(manager.IsRunning());
    EXPECT_TRUE(manager.IsPlayerAutomated(5)); // any slot: all four are driven
    EXPECT_TRUE(manager.IsPlayerAutomated(2));
    manager.ClearPlayerAutomated(2);
    EXPECT_FALSE(manager.IsPlayerAutomated(2));
    EXPECT_TRUE(manager.IsPlayerAutomated(5));
    // A duel the front-end script started ends: the script and its command go on.
    manager.ResetScriptState();
    EXPECT_TRUE(manager.IsRunning());
    EXPECT_EQ(manager.RunningScriptKind(), SCRIPT_KIND_FRONTEND);
    ASSERT_EQ(manager.GetContents().commands.size(), 1u);
}

// The cheats act on a duel of our decks that the front end started.
// The level a script names is the harness's own while the script runs, and gone after it.
TEST_F(FrontEndScriptTest, AScriptsAiDifficultyIsTheHarnesssOwnWhileItRuns)
{
    host.script = (root / "unit.xml").string();
    std::ofstream(host.script) << R"(<unit report_file_name="u" ai_difficulty="1"><players>
        <player team_id="0" id="0" deck="BRANNOC_EMBERGROVE"/><player team_id="1" id="0" deck="BRANNOC_DUSKTIDE"/>
        </players></unit>)";
    AutomationReport reports(dateTime, root);
    AutomationManager manager(host, reports, [this] { return now; });
    EXPECT_EQ(manager.OwnDifficulty(), -1) << "no script runs yet";
    // The clock stands still here; the script only has to start, which takes a few updates and no
    // time.
    for (int frame = 0; frame < 5 && !manager.IsRunning(); ++frame) manager.Update();
    ASSERT_TRUE(manager.IsRunning());
    EXPECT_EQ(manager.OwnDifficulty(), 1);
    manager.ResetScriptState();
    EXPECT_EQ(manager.OwnDifficulty(), -1);
}

// Loads the game once for the suite but creates a new duel for each test, because a cheat decides
// the duel and the next test needs an undecided one.
class FrontEndCheatTest : public duel_test::LoadedGameFixture {
protected:
    static void SetUpTestSuite() { LoadGame(); }
    static void TearDownTestSuite() { DropGame(); }
    void SetUp() override
    {
        duel_test::LoadedGameFixture::SetUp();
        root = fs::temp_directory_path() / ("brannoc_frontend_cheat_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        // Set before Create, which receives the services and so the shell pointer in them.
        services.shell = &shell;
        std::string error;
        duel = VOR::CDuel::Create(VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_LOCAL_HUMAN,
                                                     VOR::PLAYER_KIND_LOCAL_HUMAN),
                                  services, error);
        ASSERT_NE(duel, nullptr) << error;
        duel->StartGame(true, true, 5);
        // The cheat needs a duel that is under way, so the fixture waits here before handing it to
        // the host.
        ASSERT_TRUE(duel->WaitUntilReady());
        host.duel = duel.get();
        host.clock = &now;
    }
    void TearDown() override
    {
        // The duel goes first, while the shell and services it was created with still exist.
        duel.reset();
        fs::remove_all(root);
    }
    void run(const std::string& command)
    {
        host.script = (root / "cheat.xml").string();
        std::ofstream(host.script) << "<frontend><commands>" << command << "</commands></frontend>";
        AutomationReport reports(dateTime, root);
        AutomationManager manager(host, reports, [this] { return now; });
        // Up to 25 s of scripted time for a single command; the loop ends as soon as the harness
        // asks to quit.
        for (int frame = 0; frame < 100 && !host.quit; ++frame, now += 0.25) manager.Update();
        ASSERT_TRUE(host.quit);
        ASSERT_EQ(manager.GetRuns().size(), 1u);
        EXPECT_TRUE(manager.GetRuns()[0].passed) << manager.GetRuns()[0].note;
    }

    fs::path root;
    double now = 50.0;
    ScriptedDateTime dateTime;
    RecordingHost host;
    VOR::CHeadlessShell shell;
    VOR::DuelServices services;
    std::unique_ptr<VOR::CDuel> duel;
};

TEST_F(FrontEndCheatTest, WinDuelWinsForTheFirstTeam)
{
    run("<CHEAT_WIN_DUEL/>");
    EXPECT_TRUE(duel->GetTeamAt(0)->HasWon());
    EXPECT_FALSE(duel->GetTeamAt(1)->HasWon());
}

TEST_F(FrontEndCheatTest, LoseDuelLosesForTheFirstTeamsFirstPlayer)
{
    run("<CHEAT_LOSE_DUEL/>");
    // The cheat puts the player out of the game and does not name a winner; the other team wins
    // because it is the only one left.
    EXPECT_TRUE(duel->GetTeamAt(0)->GetPlayers().front()->IsOutOfTheGame());
    EXPECT_FALSE(duel->GetTeamAt(0)->HasWon());
    EXPECT_TRUE(duel->GetTeamAt(1)->HasWon()) << "the last team standing";
}

} // namespace
