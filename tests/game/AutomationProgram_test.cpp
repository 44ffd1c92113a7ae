// The program's headless modes as a maintainer runs them: the command line's exit codes, and
// the harness's results for scripts that fail - an action that never finishes, a misspelt
// element, an assertion that does not hold, a file that is not XML, a start without content -
// each a failed run with its error report, the last line "N passed, N failed" and exit code 1.
#include "game/shell/Game.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    // Stays -1 when the pipe cannot be opened or the shell does not exit normally, a value no exit
    // code can equal.
    int code = -1;
    std::string output;
    std::string lastLine;
};

// Runs the program with the arguments from the source folder (where "data" is) and gives its
// exit code and what it printed on standard output.
Outcome runProgram(const std::string& arguments)
{
    Outcome outcome;
    // The folder and the program are quoted for spaces, while the arguments are left for the shell
    // to split into words, so callers quote their own paths. The program comes last, so the shell
    // passes its exit code on.
    const std::string command =
        std::string("cd '") + BRANNOC_SOURCE_DIR + "' && '" + BRANNOC_PROGRAM + "' " + arguments + " 2>/dev/null";
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        // The pipe is read to its end before pclose; closing it earlier could stop a program that
        // is still writing.
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, got);
        const int status = ::pclose(pipe);
        outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Each non-empty line replaces the one before, so trailing blank lines do not count and no
    // output leaves lastLine empty.
    std::istringstream lines(outcome.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) outcome.lastLine = line;
    return outcome;
}

// A file that cannot be opened gives an empty string and no error, so a missing summary shows up
// as a failed search in the caller.
std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The text of every file below the folder whose name starts with the prefix.
std::vector<std::string> filesNamed(const fs::path& folder, const std::string& prefix)
{
    std::vector<std::string> texts;
    // The directory iterator throws on a missing folder, whereas a run that wrote nothing should
    // simply count as no reports.
    if (!fs::exists(folder)) return texts;
    // The search from position 0 can match only at the start of the name. The order of the files
    // is unspecified, so callers rely on the number of texts or check each alike.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename().string().rfind(prefix, 0) == 0)
            texts.push_back(readFile(entry.path()));
    return texts;
}

// Gives each test its own results folder, emptied before and removed after, and builds the
// arguments for an automation run that writes there.
class AutomationProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time apart. Ids are reused, so a
        // folder left under the same name is removed first.
        results = fs::temp_directory_path() / ("brannoc_automation_" + std::to_string(::getpid()));
        fs::remove_all(results);
    }
    void TearDown() override { fs::remove_all(results); }
    // Only builds the argument text; runProgram starts the process. The extra arguments come last,
    // after the fixed ones.
    std::string run(const std::string& script, const std::string& extra = "")
    {
        return "-headless -automation " + script + " -results '" + results.string() + "' -load-wait 0 " + extra;
    }
    fs::path results;
};

// Calls the parser directly and starts no process, which makes it cheap to go through many
// combinations; the fixture's folder is not needed.
TEST(GameOptions, CommandLinesPickTheirModeOrAreRefused)
{
    struct Case {
        // Begins with the program's name, as argv does.
        std::vector<const char*> args;
        // 0 for an accepted line and 2 for a refused one, the same 2 that the program gives as its
        // exit code.
        int result;
        // Compared only for accepted lines; the refused rows carry CONSOLE merely to fill the
        // field.
        GameOptions::Mode mode;
    };
    // Many rows stand beside a near miss that marks a limit. For -play-card-at, "1:3:X9_y" is
    // accepted, while frame 0, seat 4, an empty card and "../CARD" are refused. For -backdrop-at,
    // 0.5 is accepted and 1.5 is not.
    const Case cases[] = {
        {{"Brannoc"}, 0, GameOptions::WINDOWED},
        {{"Brannoc", "-window", "-quit-after", "2.5", "-instance", "two", "-config", "/tmp/c"}, 0, GameOptions::WINDOWED},
        {{"Brannoc", "-fullscreen"}, 0, GameOptions::WINDOWED},
        {{"Brannoc", "-automation", "a.xml", "-results", "r"}, 0, GameOptions::AUTOMATION},
        {{"Brannoc", "-console"}, 0, GameOptions::CONSOLE},
        {{"Brannoc", "-console", "-window"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-window", "-fullscreen"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-lineup", "l.xml"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-instance", "a/b"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-quit-after", "-1"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-headless", "-automation", "a.xml", "-instance", "x"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-headless", "-automation", "a.xml", "-results", "r", "-seed", "9"}, 0, GameOptions::AUTOMATION},
        {{"Brannoc", "-headless", "-lineup", "l.xml"}, 0, GameOptions::LINEUP},
        {{"Brannoc", "-headless"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-headless", "-console", "-automation", "a.xml"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-headless", "-window", "-automation", "a.xml"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-headless", "-fullscreen", "-lineup", "l.xml"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-headless", "-automation", "a.xml", "-lineup", "l.xml"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-headless", "-automation", "a.xml", "-seed", "-1"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-headless", "-automation", "a.xml", "-action-timeout", "0"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-headless", "-automation", "a.xml", "-load-wait", "x"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-headless", "-lineup", "l.xml", "-results", "r"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-headless", "-automation"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-bogus"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-window", "-no-menus"}, 0, GameOptions::WINDOWED},
        {{"Brannoc", "-window", "-backdrop-at", "0.5"}, 0, GameOptions::WINDOWED},
        {{"Brannoc", "-backdrop-at", "1.5"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-backdrop-at", "half"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-console", "-no-menus"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-headless", "-lineup", "l.xml", "-no-menus"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-window", "-person", "-seed", "3"}, 0, GameOptions::WINDOWED},
        {{"Brannoc", "-window", "-autoplay", "-autoplay"}, 0, GameOptions::WINDOWED},
        {{"Brannoc", "-window", "-person", "-autoplay"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-window", "-zoom-trace"}, 0, GameOptions::WINDOWED},
        {{"Brannoc", "-duel", "-watch", "-zoom-trace"}, 0, GameOptions::WATCH},
        {{"Brannoc", "-console", "-zoom-trace"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-headless", "-lineup", "l.xml", "-zoom-trace"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-screenshotmode", "j.xml"}, 0, GameOptions::SCREENSHOTS},
        {{"Brannoc", "-window", "-screenshotmode", "j.xml", "-screenshot-output", "o"}, 0, GameOptions::SCREENSHOTS},
        {{"Brannoc", "-screenshot-output", "o"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-screenshotmode", "j.xml", "-lesson", "1"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-headless", "-lineup", "l.xml", "-screenshotmode", "j.xml"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-window", "-play-card-at", "30:0:RIDGE_BRUTE"}, 0, GameOptions::WINDOWED},
        {{"Brannoc", "-duel", "-watch", "-play-card-at", "1:3:X9_y"}, 0, GameOptions::WATCH},
        {{"Brannoc", "-window", "-play-card-at", "0:0:RIDGE_BRUTE"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-window", "-play-card-at", "30:4:RIDGE_BRUTE"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-window", "-play-card-at", "30:0:"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-window", "-play-card-at", "30:0:../CARD"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-window", "-play-card-at", "30:RIDGE_BRUTE"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-window", "-play-card-at", "30:10:RIDGE_BRUTE"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-headless", "-lineup", "l.xml", "-play-card-at", "30:0:RIDGE_BRUTE"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-window", "-person-at", "50:keep"}, 0, GameOptions::WINDOWED},
        {{"Brannoc", "-window", "-person-at", "50:zoom:RIDGE_BRUTE"}, 0, GameOptions::WINDOWED},
        {{"Brannoc", "-window", "-person-at", "50:zoom:"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-window", "-person-at", "50:zoom:A B"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-window", "-person-at", "50:mulligan"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-window", "-person-at", "0:keep"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-console", "-person-at", "50:keep"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-window", "-person", "-seed", "4", "-observe", "o.jsonl"}, 0, GameOptions::WINDOWED},
        {{"Brannoc", "-window", "-observe", ""}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-window", "-observe"}, 2, GameOptions::CONSOLE},
        {{"Brannoc", "-headless", "-lineup", "l.xml", "-observe", "o.jsonl"}, 2, GameOptions::CONSOLE},
    };
    for (const Case& c : cases) {
        GameOptions options;
        std::string error;
        const int result = ParseGameOptions(int(c.args.size()), c.args.data(), options, error);
        std::string line;
        // The whole command line is put together for the failure message, since the row's position
        // in the table would say little.
        for (const char* a : c.args) line += std::string(a) + " ";
        EXPECT_EQ(result, c.result) << line;
        // An accepted line is judged by its mode and by whether it opens a window; a refused one
        // must come with an error text. The size is tested before args[1] is read, because the
        // first row holds the program's name alone.
        if (result == 0) {
            EXPECT_EQ(options.mode, c.mode) << line;
            // The windowed game and its -automation runs open the window; -headless and -console do not.
            EXPECT_EQ(options.windowed, c.args.size() < 2 || (std::string(c.args[1]) != "-headless" &&
                                                              std::string(c.args[1]) != "-console"))
                << line;
        } else {
            EXPECT_FALSE(error.empty()) << line;
        }
    }
    GameOptions options;
    std::string error;
    // The count passed to the parser is written by hand and must match this array, 13 here, also
    // after an edit. The array has no closing null pointer, so the count alone marks the end. The
    // last entry is a switch that takes no value.
    const char* args[] = {"Brannoc", "-headless", "-automation", "a.xml", "-seed", "9", "-action-timeout", "2.5",
                          "-batch-timeout", "60", "-load-wait", "0", "-ai-threads"};
    ASSERT_EQ(ParseGameOptions(13, args, options, error), 0);
    EXPECT_TRUE(options.hasSeed);
    EXPECT_EQ(options.seed, 9u);
    EXPECT_DOUBLE_EQ(options.actionTimeout, 2.5);
    EXPECT_DOUBLE_EQ(options.batchTimeout, 60.0);
    EXPECT_EQ(options.loadWaitMs, 0);
    EXPECT_TRUE(options.aiThreads);

    // A fresh object for each command line, so that nothing set by an earlier one can make a check
    // pass.
    GameOptions windowed;
    const char* windowArgs[] = {"Brannoc", "-fullscreen", "-quit-after", "2.5", "-instance", "two", "-config", "/tmp/c"};
    ASSERT_EQ(ParseGameOptions(8, windowArgs, windowed, error), 0);
    EXPECT_TRUE(windowed.forceFullscreen);
    EXPECT_FALSE(windowed.forceWindow);
    EXPECT_DOUBLE_EQ(windowed.quitAfter, 2.5);
    EXPECT_EQ(windowed.instanceName, "two");
    EXPECT_EQ(windowed.configFolder, "/tmp/c");
    // Without -person the seat stays at its default, which is distinct from the value the switch
    // sets just below.
    EXPECT_EQ(windowed.humanSeat, GameOptions::HUMAN_SEAT_DEFAULT);
    GameOptions person;
    const char* personArgs[] = {"Brannoc", "-window", "-person"};
    ASSERT_EQ(ParseGameOptions(3, personArgs, person, error), 0);
    EXPECT_EQ(person.humanSeat, GameOptions::HUMAN_SEAT_PERSON);

    // The card plays in their order, each with its frame, seat and card.
    GameOptions plays;
    // Frame 40 is given before frame 12 on purpose: the list must keep the order of the command
    // line and not be sorted by frame.
    const char* playArgs[] = {"Brannoc", "-window", "-play-card-at", "40:1:RIDGE_BRUTE", "-play-card-at", "12:0:FOREST"};
    ASSERT_EQ(ParseGameOptions(6, playArgs, plays, error), 0);
    ASSERT_EQ(plays.cardPlays.size(), 2u);
    EXPECT_EQ(plays.cardPlays[0].frame, 40);
    EXPECT_EQ(plays.cardPlays[0].seat, 1);
    EXPECT_EQ(plays.cardPlays[0].card, "RIDGE_BRUTE");
    EXPECT_EQ(plays.cardPlays[1].frame, 12);
    EXPECT_EQ(plays.cardPlays[1].seat, 0);
    EXPECT_EQ(plays.cardPlays[1].card, "FOREST");
    GameOptions steps;
    // A keep step carries no card, so its zoomCard stays empty; only the zoom step fills it.
    const char* stepArgs[] = {"Brannoc", "-window", "-person-at", "50:keep", "-person-at", "70:zoom:RIDGE_BRUTE"};
    ASSERT_EQ(ParseGameOptions(6, stepArgs, steps, error), 0);
    ASSERT_EQ(steps.personSteps.size(), 2u);
    EXPECT_EQ(steps.personSteps[0].frame, 50);
    EXPECT_TRUE(steps.personSteps[0].zoomCard.empty()) << "keep";
    EXPECT_EQ(steps.personSteps[1].frame, 70);
    EXPECT_EQ(steps.personSteps[1].zoomCard, "RIDGE_BRUTE");
}

// Repeats two refused lines of the table through the real program, to show that the parser's
// result becomes the exit code.
TEST_F(AutomationProgramTest, ABadCommandLineEndsWithCodeTwo)
{
    EXPECT_EQ(runProgram("-headless").code, 2);
    EXPECT_EQ(runProgram("-headless -console -automation x.xml").code, 2);
}

TEST_F(AutomationProgramTest, FailingScriptsEachWriteTheirErrorAndTheRunFails)
{
    struct Case {
        const char* script;
        const char* report;  // the prefix of the report file
        // Compared as one unbroken piece, so the lines must follow each other in the report
        // exactly like this.
        const char* content; // a line it holds
    };
    const Case cases[] = {
        {"tests/automation/failing/unit_never_finishes.xml", "script_error",
         "Error: SCRIPT_ERROR_BAD_ACTION\nLine Number: 7\n"},
        {"tests/automation/failing/unit_misspelt.xml", "script_error",
         "Error: SCRIPT_ERROR_BAD_ACTION\nLine Number: 5\n"},
        {"tests/automation/failing/unit_wrong_assertion.xml", "wrong_assertion",
         "Assertion 0: Failure\nValue expected: 19\nValue actual: 20\n"},
        {"tests/automation/failing/duel_without_end.xml", "script_error",
         "Error: SCRIPT_ERROR_BAD_ACTION\nLine Number: 7\n"},
        // Ours: a file that cannot be read is an error report {0, 0}, not a silent success.
        {"tests/automation/failing/unit_truncated.xml", "script_error", "Error: SCRIPT_ERROR_UNKNOWN\nLine Number: 0\n"},
    };
    for (const Case& c : cases) {
        // Emptied for each script, so that the single report counted below can only come from this
        // run.
        fs::remove_all(results);
        // The short action timeout matters for the scripts whose action does not finish; it lets
        // them fail quickly instead of holding up the test.
        const Outcome outcome = runProgram(run(c.script, "-action-timeout 0.2"));
        EXPECT_EQ(outcome.code, 1) << c.script << "\n"
                                   << outcome.output;
        EXPECT_EQ(outcome.lastLine, "0 passed, 1 failed") << c.script;
        const std::vector<std::string> reports = filesNamed(results, c.report);
        // Stops the test here if the number is wrong, because the next check reads the first
        // report.
        ASSERT_EQ(reports.size(), 1u) << c.script;
        EXPECT_NE(reports[0].find(c.content), std::string::npos) << c.script << "\n"
                                                                 << reports[0];
        // The tabs on both sides make this match a whole column of the summary and not part of a
        // script's path.
        EXPECT_NE(readFile(results / "summary.txt").find("\tfailed\t"), std::string::npos) << c.script;
    }
}

TEST_F(AutomationProgramTest, AScriptThatCannotBeFoundOrAStartWithoutContentFails)
{
    // A missing script still counts as one failed run, so the totals do not read as a run with
    // nothing to do.
    Outcome outcome = runProgram(run("tests/automation/no_such_batch.xml"));
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.lastLine, "0 passed, 1 failed");

    // A fatal start-up error: the run fails with error {0, 2} reported.
    const fs::path empty = results / "empty_data";
    // The folder exists but holds nothing, so the start fails for want of content and not for a
    // bad path. It lies within the results and is removed with them.
    fs::create_directories(empty);
    outcome = runProgram(run("tests/automation/ci_batch.xml", "-data '" + empty.string() + "'"));
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.lastLine, "0 passed, 1 failed");
    // The folder is not emptied between the two runs, so this count covers whatever both of them
    // left.
    const std::vector<std::string> reports = filesNamed(results, "script_error");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Error: SCRIPT_ERROR_FATAL_ERROR\nLine Number: 0\n"), std::string::npos);
    // The fatal error leaves the crash report beside the results.
    const std::vector<std::string> crashes = filesNamed(results / "Crashes", "crash_");
    ASSERT_EQ(crashes.size(), 1u);
    EXPECT_NE(crashes[0].find("reason: fatal automation script error"), std::string::npos) << crashes[0];
    EXPECT_NE(crashes[0].find("backtrace:"), std::string::npos);
}

TEST_F(AutomationProgramTest, ABatchCountRunsAFreshScriptEachTimeWithItsOwnReport)
{
    // Lies beside the results folder and not in it, because SetUp has just removed that folder and
    // a stream does not create one. The fixture's clean-up does not reach this file.
    const fs::path batch = results.string() + "_batch.xml";
    {
        // The inner scope closes the stream, so the text is on disk before the program reads it.
        std::ofstream file(batch);
        file << "<batch><SCRIPT path=\"" << BRANNOC_SOURCE_DIR
             << "/tests/automation/scripts/unit_life_and_draw.xml\" count=\"3\"/></batch>";
    }
    const Outcome outcome = runProgram(run(batch.string(), "-seed 5"));
    // Deleted before the checks, so that a failed assertion cannot leave it behind.
    fs::remove(batch);
    EXPECT_EQ(outcome.code, 0) << outcome.output;
    EXPECT_EQ(outcome.lastLine, "3 passed, 0 failed");
    const std::vector<std::string> reports = filesNamed(results, "life_and_draw");
    // Three files from one script show that the repeated runs did not overwrite each other's
    // report.
    ASSERT_EQ(reports.size(), 3u);
    for (const std::string& report : reports) {
        // Each run starts from the script's own state: the same life and hand every time.
        EXPECT_NE(report.find("Assertion 1: Success\nValue expected: 9\nValue actual: 9\n"), std::string::npos);
    }
}

TEST_F(AutomationProgramTest, TheSameSeedPlaysTheSameHandedOverDuel)
{
    // The computer plays both teams after the script relinquishes control; the reports of two
    // runs with one seed agree in everything but the times.
    std::vector<std::string> texts;
    for (int round = 0; round < 2; ++round) {
        // Without this the second round would find the first round's report as well, or could be
        // compared with it instead of its own.
        fs::remove_all(results);
        const Outcome outcome = runProgram(run("tests/automation/scripts/duel_relinquish.xml", "-seed 8"));
        ASSERT_EQ(outcome.code, 0) << outcome.output;
        const std::vector<std::string> reports = filesNamed(results, "handed_over_2");
        ASSERT_EQ(reports.size(), 1u);
        std::string text;
        // The report is copied line by line without the elapsed times, the only lines allowed to
        // differ between the rounds.
        std::istringstream lines(reports[0]);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Elapsed time:", 0) != 0) text += line + "\n";
        texts.push_back(text);
    }
    // Equality alone would also hold for two reports that both lack the duel's result, so the
    // lines below pin the turn and the losing team as well.
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_NE(texts[0].find("Turn: 4\n"), std::string::npos) << texts[0]; // team 0 lost at the turn limit
    EXPECT_NE(texts[0].find("Team: 0\nOutcome: Loser\n"), std::string::npos) << texts[0];
}

TEST_F(AutomationProgramTest, TheSolverFindsExactlyTheWinningLinesOfTheChallenge)
{
    // The solver plays many lines in one run, so this run gets a batch timeout of its own.
    const Outcome outcome =
        runProgram(run("tests/automation/challenges/solve_burn_or_attack.xml", "-batch-timeout 120"));
    ASSERT_EQ(outcome.code, 0) << outcome.output;
    // Each line as its decisions: a burn (P) with its target - the opponent (o), the own player
    // (s), the own creature (c) -, the pass to combat (S) and the attack (A). The solver tries the
    // targets of each burn in turn; a burned creature of 3 toughness still attacks for 4. An
    // attack of nobody leaves the second burn for after combat.
    const char* const known[] = {"PoPo", "PoPsSA", "PoPcSA", "PoSA", "PoSPo", "PsPoSA", "PsPsSA",
                                 "PsPcSA", "PsSA", "PcPoSA", "PcPsSA", "PcSA", "SA", "SPoPo"};
    // The test searches for the solver's folder below Solve instead of assuming its name, and
    // expects a single one there; among several, the last one visited would be used.
    fs::path folder;
    for (const auto& entry : fs::recursive_directory_iterator(results / "Solve"))
        if (entry.is_directory()) folder = entry.path();
    ASSERT_FALSE(folder.empty());
    // The position in the table is also the number in the file name, so the order in which the
    // solver finds the lines is checked along with their content.
    for (size_t n = 0; n < std::size(known); ++n) {
        std::string solution;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            // Including ".txt" right after the number keeps 1 from matching 10 to 13. The search
            // allows for any text in front of "_solution_".
            if (name.size() > 4 && name.find("_solution_" + std::to_string(n) + ".txt") != std::string::npos)
                solution = readFile(entry.path());
        }
        ASSERT_FALSE(solution.empty()) << n;
        // Each solution must come in two forms, the text read here and a .vkt file whose name can
        // be given exactly.
        EXPECT_TRUE(fs::exists(folder / ("burn_or_attack_solution_" + std::to_string(n) + ".vkt"))) << n;
        std::string decisions;
        std::istringstream lines(solution);
        for (std::string line; std::getline(lines, line);) {
            // Turns the report back into the short notation. A burn at Player 1.0, a burn at
            // RIDGE_BRUTE, a SKIP and an attack become "Po", "Pc", "S" and "A", together "PoPcSA".
            // A burn at some other target leaves a bare P, which matches no entry; other lines of
            // the report are passed over.
            if (line.rfind("Decision: PLAY CARD FLICKER_OF_CINDERS", 0) == 0) {
                decisions += 'P';
                if (line.find(" - Player 1.0") != std::string::npos) decisions += 'o';
                else if (line.find(" - Player 0.0") != std::string::npos) decisions += 's';
                else if (line.find(" - RIDGE_BRUTE") != std::string::npos) decisions += 'c';
            } else if (line == "Decision: SKIP") {
                decisions += 'S';
            } else if (line.rfind("Decision: DECLARE ATTACKER #1 - RIDGE_BRUTE", 0) == 0) {
                decisions += 'A';
            }
        }
        EXPECT_EQ(decisions, known[n]) << n << "\n"
                                       << solution;
        // Every step keeps the turn values of its moment: the burns in the first main step.
        EXPECT_EQ(solution.find("Index: 0\nTurn: 0\nPhase: PHASE_MAIN_1\nStep: MAIN_1\n"), 0u) << solution;
    }
    // The table has 14 entries, numbered 0 to 13, so a file numbered 14 would mean that the solver
    // found a line too many.
    EXPECT_FALSE(fs::exists(folder / ("burn_or_attack_solution_" + std::to_string(std::size(known)) + ".vkt")));
    // The .vkt files begin with "burn_or_attack_solution_" and are not counted by this prefix. The
    // 14 solutions and the overall report make 15.
    EXPECT_EQ(filesNamed(folder, "burn_or_attack_2").size(), std::size(known) + 1); // and the overall report
}

TEST_F(AutomationProgramTest, TheDebugLineUpPlaysToTheEndOrIsRefused)
{
    Outcome outcome = runProgram("-headless -lineup tests/automation/lineup/duel.xml -seed 3");
    EXPECT_EQ(outcome.code, 0);
    // The first line break must be the very last character, so nothing may be printed before or
    // after the result.
    EXPECT_EQ(outcome.output.find('\n'), outcome.output.size() - 1) << outcome.output; // one line
    // Only the start of the line is fixed; which team wins is left open.
    EXPECT_EQ(outcome.lastLine.rfind("Winner: Team ", 0), 0u) << outcome.output;
    outcome = runProgram("-headless -lineup tests/automation/lineup/outside.xml");
    // A line-up that is refused ends with 1, unlike a bad command line, which ends with 2: the
    // arguments were accepted and the failure came later.
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.lastLine, "line-up refused");
}

} // namespace
