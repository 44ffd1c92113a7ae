// The automation reports with a scripted date and time: the texts against golden files, and the
// folder and file names a run's report takes.
#include "game/automation/AutomationReport.h"
#include "game/automation/AutomationScript.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Hands back whatever the public field holds at the moment of the call, so a test can move the
// clock between two calls on the same report.
class ScriptedDateTime : public IDateTimeSource {
public:
    AutomationDateTime Now() const override { return now; }
    AutomationDateTime now{2013, 5, 3, 14, 7, 31, 0};
};

// Binary mode keeps line endings as stored, so the comparisons are byte for byte. A file that
// cannot be opened reads as an empty string rather than throwing.
std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string golden(const char* name) { return readFile(fs::path(BRANNOC_SOURCE_DIR) / "tests/automation/golden" / name); }

class AutomationReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's
        // folders. The root is only cleared here, not created: the reports have to make it
        // themselves.
        root = fs::temp_directory_path() / ("brannoc_reports_" + std::to_string(::getpid()));
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // The start time, 09:02:05, differs on purpose from the scripted clock's 14:07:31, so a path
    // that mixed up the two stamps would not match.
    AutomationReportNames names(const wchar_t* folder, const wchar_t* file, int32_t kind = SCRIPT_KIND_UNIT)
    {
        AutomationReportNames n;
        n.kind = kind;
        n.folderName = folder;
        n.fileName = file;
        n.start = {2013, 5, 3, 9, 2, 5, 0};
        n.repeat = 1;
        return n;
    }

    fs::path root;
    // The reports keep reading this clock after construction, so it must outlive them. As a
    // fixture member it does, since each report is a local of a test body.
    ScriptedDateTime clock;
};

TEST_F(AutomationReportTest, UnitErrorAndFrontEndReportsMatchTheirGoldenFiles)
{
    AutomationReport reports(clock, root);
    // One matching pair (20 and 20) and one mismatch (7 against 9), so the golden text covers both
    // outcomes.
    std::vector<AutomationAssertion> assertions(2);
    assertions[0].expected = assertions[0].actual = 20;
    assertions[1].expected = 7;
    assertions[1].actual = 9;
    const std::string unit = reports.WriteUnit(names(L"", L"smoke"), 2.5, assertions);
    ASSERT_FALSE(unit.empty());
    EXPECT_EQ(readFile(unit), golden("unit_report.txt"));
    // The empty folder name borrows "smoke" from the file name. The folder carries the start time,
    // the file the clock's time followed by the repeat number.
    EXPECT_EQ(fs::path(unit), root / "Unit/smoke_2013_05_03_09_02_05/smoke_2013_05_03_14_07_31_1.txt");

    const std::vector<AutomationScriptError> errors = {{12, SCRIPT_ERROR_BAD_ACTION}, {0, SCRIPT_ERROR_FATAL_ERROR}};
    const std::string error = reports.WriteScriptErrors(names(L"", L"smoke", SCRIPT_KIND_DUEL), errors);
    EXPECT_EQ(readFile(error), golden("script_error.txt"));
    // The error report takes "script_error" as its file name, in the kind's own sub-folder.
    EXPECT_EQ(fs::path(error),
              root / "Brannoc/script_error_2013_05_03_09_02_05/script_error_2013_05_03_14_07_31_1.txt");
    // With no errors to report, the returned path is empty.
    EXPECT_TRUE(reports.WriteScriptErrors(names(L"", L"smoke"), {}).empty());

    const std::string frontEnd = reports.WriteFrontEnd(names(L"fe", L""), 1.0, {L"MENU_TITLE"});
    EXPECT_EQ(readFile(frontEnd), golden("frontend_report.txt"));
}

TEST_F(AutomationReportTest, FolderAndFileNamesComeFromTheScriptsNames)
{
    struct Case {
        const wchar_t* folder;
        const wchar_t* file;
        int32_t repeat;
        const char* expected; // below the Unit sub-folder
    };
    // The last row fixes an order: "...." is not empty when the names are chosen, so it does not
    // borrow the file's name as the second row does. It is emptied by the cleaning afterwards and
    // takes the default.
    const Case cases[] = {
        {L"both", L"file", 1, "both_2013_05_03_09_02_05/file_2013_05_03_14_07_31_1"},
        {L"", L"only_file", 1, "only_file_2013_05_03_09_02_05/only_file_2013_05_03_14_07_31_1"},
        {L"only_folder", L"", 12, "only_folder_2013_05_03_09_02_05/only_folder_2013_05_03_14_07_31_12"},
        {L"", L"", 3, "Default_report_folder_2013_05_03_09_02_05/Default_report_file_2013_05_03_14_07_31_3"},
        // Ours: nothing a script names leaves the results root.
        {L"../../etc", L"a/b\\c", 1, "etc_2013_05_03_09_02_05/abc_2013_05_03_14_07_31_1"},
        {L"....", L"x..y", 1, "Default_report_folder_2013_05_03_09_02_05/xy_2013_05_03_14_07_31_1"},
    };
    AutomationReport reports(clock, root);
    for (const Case& c : cases) {
        AutomationReportNames n = names(c.folder, c.file);
        n.repeat = c.repeat;
        fs::path folder, base;
        // No report is written in this test, so the folder checked below must come from BuildPaths
        // itself. The base path has no extension yet.
        ASSERT_TRUE(reports.BuildPaths("Unit", n, folder, base));
        EXPECT_EQ(base, root / "Unit" / c.expected) << c.expected;
        EXPECT_TRUE(fs::is_directory(folder));
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // "starts with" test. Both sides are resolved first because the temporary directory may
        // itself be a symbolic link.
        EXPECT_EQ(fs::weakly_canonical(folder).string().rfind(fs::weakly_canonical(root).string(), 0), 0u);
    }
}

TEST_F(AutomationReportTest, RepeatsShareTheFolderOfTheirStartTime)
{
    AutomationReport reports(clock, root);
    fs::path first, second, firstBase, secondBase;
    AutomationReportNames n = names(L"", L"repeat");
    n.repeat = 2;
    ASSERT_TRUE(reports.BuildPaths("Unit", n, first, firstBase));
    // Only the clock moves; the start time in n stays, so the folder must stay the same while the
    // file stamp goes from 14_07_31 to 14_09_31.
    clock.now.minute = 9; // the second run ends later
    n.repeat = 1;
    ASSERT_TRUE(reports.BuildPaths("Unit", n, second, secondBase));
    EXPECT_EQ(first, second);
    EXPECT_EQ(firstBase.filename(), "repeat_2013_05_03_14_07_31_2");
    EXPECT_EQ(secondBase.filename(), "repeat_2013_05_03_14_09_31_1");
}

TEST_F(AutomationReportTest, TheSummaryListsEveryRun)
{
    AutomationReport reports(clock, root);
    ASSERT_TRUE(reports.WriteSummary({{SCRIPT_KIND_UNIT, "a.xml", 3, true, "r.txt", 1.25},
                                      {SCRIPT_KIND_DUEL, "b.xml", 1, false, "", 0.5}}));
    // Fields are separated by tabs, an empty report path is written as "-", and times get three
    // decimals, so 1.25 becomes 1.250.
    EXPECT_EQ(readFile(root / "summary.txt"), "unit\ta.xml\t3\tpassed\tr.txt\t1.250\nduel\tb.xml\t1\tfailed\t-\t0.500\n");

    // A second summary replaces the first whole, readable by all, with no temporary left beside it.
    ASSERT_TRUE(reports.WriteSummary({{SCRIPT_KIND_UNIT, "c.xml", 1, true, "s.txt", 2.0}}));
    EXPECT_EQ(readFile(root / "summary.txt"), "unit\tc.xml\t1\tpassed\ts.txt\t2.000\n");
    EXPECT_EQ(fs::status(root / "summary.txt").permissions() & fs::perms::others_read, fs::perms::others_read);
    size_t files = 0;
    // Each regular file adds one, so a leftover temporary would bring the count to 2. Sub-folders
    // are neither counted nor entered.
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);

    // A results folder that cannot be made (a file stands in its way) fails the write.
    AutomationReport blocked(clock, root / "summary.txt" / "inside");
    EXPECT_FALSE(blocked.WriteSummary({{SCRIPT_KIND_UNIT, "d.xml", 1, true, "t.txt", 1.0}}));
    // The failed write must leave the earlier summary as it was.
    EXPECT_EQ(readFile(root / "summary.txt"), "unit\tc.xml\t1\tpassed\ts.txt\t2.000\n");
}

} // namespace
