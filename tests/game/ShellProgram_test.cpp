// The built program in its modes, as a player or a script starts it: command lines it refuses
// (code 2), the windowed game on a virtual X display (its start-up stages, config.cfg written on
// a first start, -quit-after, the window's close request), the single-instance lock between two
// processes, and a headless run that leaves config.cfg alone. Each run gets its own configuration, runtime and state folders.
#include "tests/ProgramRun.h"

#include "engine/render/GLTestWindow.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

class ShellProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = fs::temp_directory_path() / ("brannoc_program_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(home); }
    std::string Instance(const std::string& name) const { return name + "-" + std::to_string(::getpid()); }
    fs::path home;
};

} // namespace

TEST_F(ShellProgram, CommandLinesThatCannotRunEndWithCodeTwo)
{
    const std::vector<std::vector<std::string>> refused = {
        {"-headless"},
        {"-headless", "-console", "-automation", "x.xml"},
        {"-headless", "-window", "-automation", "x.xml"},
        {"-headless", "-fullscreen", "-lineup", "l.xml"},
        {"-headless", "-automation", "x.xml", "-config", "/tmp"},
        {"-console", "-window"},
        {"-window", "-fullscreen"},
        {"-lineup", "l.xml"},
        {"-quit-after", "0"},
        {"-quit-after", "soon"},
        {"-instance", "../elsewhere"},
        {"-results", "r"},
        {"-duel-of-the-century"},
    };
    int n = 0;
    for (const auto& arguments : refused) {
        ProgramRun run(arguments, home, "refused" + std::to_string(n++));
        EXPECT_EQ(run.Wait(30), 2) << arguments[0] << " " << (arguments.size() > 1 ? arguments[1] : "");
        EXPECT_NE(run.Output().find("usage: Brannoc"), std::string::npos) << run.Output();
    }
    // Nothing was written for any of them.
    EXPECT_FALSE(fs::exists(home / "config"));
}

TEST_F(ShellProgram, TheWindowedGameStartsInItsStagesWritesConfigCfgAndQuitsAfterItsTime)
{
    ASSERT_TRUE(qvtest::VirtualDisplay::Get().ok()) << "no X display and Xvfb could not be started";
    ProgramRun run({"-window", "-quit-after", "1", "-instance", Instance("smoke")}, home, "smoke");
    ASSERT_EQ(run.Wait(60), 0) << run.Output();
    const std::string output = run.Output();
    size_t at = 0;
    for (const char* stage : {"Start\n", "before CSystem::Create\n", "before CGame* app = new CGame\n",
                              "before  app->Initialise\n", "app->Run()\n"}) {
        const size_t found = output.find(stage, at);
        ASSERT_NE(found, std::string::npos) << stage << "\n"
                                            << output;
        at = found;
    }
    // A first start: the recommended set-up in a window, written to the configuration folder.
    const std::string config = ReadAll(home / "config" / "Brannoc" / "config.cfg");
    EXPECT_NE(config.find("[fullscreen] 0\n"), std::string::npos) << config;
    EXPECT_NE(config.find("[width] "), std::string::npos) << config;

    // A second start reads it; a bad value is named and the file is not rewritten for it.
    {
        std::ofstream out(home / "config" / "Brannoc" / "config.cfg", std::ios::app);
        out << "[refresh] fast\n[my_key] kept\n";
    }
    const std::string before = ReadAll(home / "config" / "Brannoc" / "config.cfg");
    ProgramRun again({"-quit-after", "0.5", "-instance", Instance("smoke")}, home, "again");
    ASSERT_EQ(again.Wait(60), 0) << again.Output();
    EXPECT_NE(again.Output().find("config.cfg: bad value 'fast' for refresh; kept 60"), std::string::npos) << again.Output();
    EXPECT_EQ(ReadAll(home / "config" / "Brannoc" / "config.cfg"), before);
}

TEST_F(ShellProgram, ASecondGameOfTheSameInstanceSaysSoAndEndsWithCodeOne)
{
    ASSERT_TRUE(qvtest::VirtualDisplay::Get().ok()) << "no X display and Xvfb could not be started";
    const std::string name = Instance("pair");
    ProgramRun first({"-window", "-quit-after", "6", "-instance", name}, home, "first");
    ASSERT_TRUE(first.WaitFor("app->Run()", 60)) << first.Output();
    ProgramRun second({"-window", "-quit-after", "1", "-instance", name}, home, "second");
    EXPECT_EQ(second.Wait(30), 1) << second.Output();
    EXPECT_NE(second.Output().find("Brannoc is already running."), std::string::npos) << second.Output();
    EXPECT_EQ(second.Output().find("before CSystem::Create"), std::string::npos) << second.Output();
    // Another name runs beside it.
    ProgramRun third({"-window", "-quit-after", "0.5", "-instance", Instance("beside")}, home, "third");
    EXPECT_EQ(third.Wait(60), 0) << third.Output();
    EXPECT_EQ(first.Wait(60), 0) << first.Output();
    // Once the first has ended the name is free again.
    ProgramRun fourth({"-window", "-quit-after", "0.5", "-instance", name}, home, "fourth");
    EXPECT_EQ(fourth.Wait(60), 0) << fourth.Output();
}

// A start-up that cannot go on says why in plain words (no text tables yet) and ends with 1;
// with CI set no box waits for a click.
TEST_F(ShellProgram, AFatalStartUpErrorSaysWhyAndEndsWithCodeOne)
{
    ASSERT_TRUE(qvtest::VirtualDisplay::Get().ok()) << "no X display and Xvfb could not be started";
    fs::create_directories(home / "empty");
    ProgramRun run({"-data", (home / "empty").string(), "-instance", Instance("fatal")}, home, "fatal");
    EXPECT_EQ(run.Wait(60), 1) << run.Output();
    const std::string output = run.Output();
    EXPECT_NE(output.find("Brannoc: The game content did not load: no Data_Core folder"), std::string::npos) << output;
    EXPECT_NE(output.find("Version.txt is missing or malformed; the build is \"0 (unknown)\""), std::string::npos) << output;
}

// The harness in the window: its runs give the code, a start-up that fails is a failed run.
TEST_F(ShellProgram, AnAutomationRunInTheWindowEndsWithItsResult)
{
    ASSERT_TRUE(qvtest::VirtualDisplay::Get().ok()) << "no X display and Xvfb could not be started";
    ProgramRun run({"-automation", "tests/automation/scripts/unit_life_and_draw.xml", "-results", (home / "results").string(),
                    "-instance", Instance("harness")},
                   home, "harness");
    ASSERT_EQ(run.Wait(120), 0) << run.Output();
    EXPECT_NE(run.Output().find("app->Run()\n"), std::string::npos) << run.Output();
    EXPECT_NE(run.Output().find("1 passed, 0 failed"), std::string::npos) << run.Output();
    EXPECT_TRUE(fs::exists(home / "results" / "summary.txt"));

    fs::create_directories(home / "empty");
    ProgramRun fatal({"-automation", "tests/automation/scripts/unit_life_and_draw.xml", "-results",
                      (home / "fatal_results").string(), "-data", (home / "empty").string(), "-instance", Instance("harness")},
                     home, "harness_fatal");
    EXPECT_EQ(fatal.Wait(60), 1) << fatal.Output();
    EXPECT_NE(fatal.Output().find("0 passed, 1 failed"), std::string::npos) << fatal.Output();
}

// SDL turns SIGTERM into the same quit event a window manager's close gives the last window.
TEST_F(ShellProgram, ClosingTheWindowEndsTheGameWithCodeZero)
{
    ASSERT_TRUE(qvtest::VirtualDisplay::Get().ok()) << "no X display and Xvfb could not be started";
    ProgramRun run({"-instance", Instance("close")}, home, "close");
    ASSERT_TRUE(run.WaitFor("app->Run()", 60)) << run.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(30), 0) << run.Output();
}

TEST_F(ShellProgram, AHeadlessRunNeverWritesConfigCfg)
{
    ProgramRun run({"-headless", "-automation", "tests/automation/scripts/unit_life_and_draw.xml", "-results",
                    (home / "results").string(), "-load-wait", "0"},
                   home, "headless");
    ASSERT_EQ(run.Wait(120), 0) << run.Output();
    EXPECT_NE(run.Output().find("1 passed, 0 failed"), std::string::npos) << run.Output();
    EXPECT_FALSE(fs::exists(home / "config" / "Brannoc" / "config.cfg"));
    EXPECT_EQ(run.Output().find("Start\n"), std::string::npos) << run.Output();
}
