/*
 * Drives the fatal-error reporter through its different endings: a thrown and recorded report in
 * test mode, an exception that ends just one worker thread, and a real process exit checked in a
 * forked child. The fixture registers the calling thread as the main thread, switches test mode on
 * and points the script log to a temporary directory, then takes back its hooks, flags and log
 * path. A report uses up the source location stored for its thread and leaves a record, which the
 * tests read once the report has ended.
 */
#include "engine/system/FatalError.h"

#include "engine/system/Log.h"
#include "engine/system/Thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as written, so line ends compare exactly. A file that cannot be
// opened reads as an empty string.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds the tail a report gains from a stored location: a newline, the file, a space and the
// line. __FILE__ expands here, so it fits only reports raised from this source file.
std::string at(int line) { return std::string("\n") + __FILE__ + " " + std::to_string(line); }

// The calling thread is the main thread, the report is recorded instead of ending the process,
// and the script log goes to a private file.
class FatalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reports on the main thread and on workers end differently, so the thread has to be
        // registered before the first report.
        qv_Thread_RecordMainThread();
        qv_Fatal_SetTestMode(true);
        qv_Fatal_SetSuppressed(false);
        std::string pattern = (fs::temp_directory_path() / "brannoc-fatal-XXXXXX").string();
        // mkdtemp writes the real name over the X characters, so it needs a writable buffer;
        // afterwards pattern holds the directory that was created.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_log = m_dir / "script.txt";
        ASSERT_TRUE(qv_ScriptLog_SetPath(m_log.c_str()));
    }
    void TearDown() override
    {
        // Hooks capture locals of the test body by reference. One left registered would let a
        // later report call into variables that no longer exist.
        for (int handle : m_hooks) qv_Fatal_RemoveExitHook(handle);
        qv_Fatal_SetTestMode(false);
        qv_Fatal_SetSuppressed(false);
        // The log leaves the private file before the directory that holds it is deleted.
        qv_ScriptLog_SetPath(nullptr);
        std::error_code ignored;
        // This overload reports failure through the error code instead of throwing, so a failed
        // cleanup does not fail the test.
        fs::remove_all(m_dir, ignored);
    }

    // Keeps the handle so that TearDown can remove the hook even when an assertion ends the test
    // early.
    void addHook(std::function<void()> hook) { m_hooks.push_back(qv_Fatal_AddExitHook(std::move(hook))); }

    // Runs report() and gives the recorded report; fails the test when nothing was thrown.
    template <class Report>
    qvFatalRecord expectReport(Report report)
    {
        EXPECT_THROW(report(), QV::FatalReport);
        // The flag must be down again after the throw, or the next report would count as nested
        // and return at once.
        EXPECT_FALSE(qv_Fatal_IsReporting());
        return qv_Fatal_LastRecord();
    }

    fs::path m_dir;
    fs::path m_log;
    std::vector<int> m_hooks;
};

// ---- Texts ---------------------------------------------------------------------------------

TEST_F(FatalTest, ReportTextsAreExact)
{
    struct Case {
        const char* name;
        std::function<void()> report;
        std::string title;
        std::string text;
    };
    // The cut at 1024 applies to the message alone: the expected text is 1024 letters followed by
    // the complete location line.
    const std::string longMessage(3000, 'm');
    // Each case sets this on the same source line as its macro call, so __LINE__ matches the
    // location the macro stores. Zero marks a case that expects no location.
    int line = 0;
    const Case cases[] = {
        {"formatted with location", [&] { line = __LINE__; QV_FATAL("DataDist", "Unsupported style %d", 7); },
         "DataDist", "Unsupported style 7"},
        {"empty message with location", [&] { line = __LINE__; QV_FATAL("Too many different keys mapped", "%s", ""); },
         "Too many different keys mapped", ""},
        {"no location stored", [&] { line = 0; qv_FatalError("Whoops!", "Didnt expect to get here"); },
         "Whoops!", "Didnt expect to get here"},
        {"null format", [&] { line = 0; qv_FatalError("DataStream", nullptr); }, "DataStream", ""},
        {"message cut to 1024 characters", [&] { line = __LINE__; QV_FATAL("Long", "%s", longMessage.c_str()); },
         "Long", std::string(1024, 'm')},
        {"already formatted text", [&] { line = 0; qv_FatalExit("Direct input failed", "device %d"); },
         "Direct input failed", "device %d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The report has to run before the text is compared, because running it is what sets line
        // for this case.
        const qvFatalRecord record = expectReport(c.report);
        EXPECT_EQ(record.title, c.title);
        EXPECT_EQ(record.text, line ? c.text + at(line) : c.text);
        EXPECT_TRUE(record.mainThread);
        EXPECT_FALSE(record.suppressed);
    }
    // One count per report, six here. With several tests in one process this holds only if the
    // count starts from zero in each test.
    EXPECT_EQ(qv_Fatal_LastRecord().count, std::size(cases));
}

TEST_F(FatalTest, StoredLocationIsUsedByOneReportOnly)
{
    qv_Fatal_SetSource("SOURCE/COMMON/DYNAMICS/qv_DynFaceCaches", 88);
    EXPECT_EQ(expectReport([] { qv_FatalError("Dyn", "bad cache"); }).text,
              "bad cache\nSOURCE/COMMON/DYNAMICS/qv_DynFaceCaches 88");
    EXPECT_EQ(qv_Fatal_SourceFile(), nullptr);
    EXPECT_EQ(expectReport([] { qv_FatalError("Dyn", "again"); }).text, "again");

    qv_Fatal_SetSource("SOURCE/X", 5);
    expectReport([] { qv_FatalExit("Exit", "text"); });
    EXPECT_EQ(qv_Fatal_SourceFile(), nullptr) << "qv_FatalExit uses the location up too";
}

TEST_F(FatalTest, LocationIsStoredPerThread)
{
    qv_Fatal_SetSource("MAIN.CPP", 1);
    // The worker is expected to see null, so a non-null start value tells that apart from a worker
    // that never wrote.
    const char* seenOnWorker = "unset";
    std::thread worker([&] {
        seenOnWorker = qv_Fatal_SourceFile();
        qv_Fatal_SetSource("WORKER.CPP", 2);
    });
    worker.join();
    EXPECT_EQ(seenOnWorker, nullptr);
    EXPECT_STREQ(qv_Fatal_SourceFile(), "MAIN.CPP");
    EXPECT_EQ(qv_Fatal_SourceLine(), 1);
    // This location was never used by a report; left in place, it would be appended to the next
    // report on this thread.
    qv_Fatal_SetSource(nullptr, 0);
}

// ---- Hooks and re-entry --------------------------------------------------------------------

TEST_F(FatalTest, ExitHooksRunInOrderAndSurviveFailures)
{
    std::vector<int> ran;
    addHook([&] { ran.push_back(1); });
    // Registered between hooks 1 and 2 and removed before the report, so a 99 in the list would
    // mean that removal failed or hit the wrong hook.
    const int removed = qv_Fatal_AddExitHook([&] { ran.push_back(99); });
    addHook([&] {
        ran.push_back(2);
        // An exception from one hook must not keep the later ones from running; hook 3 proves
        // that.
        throw std::runtime_error("window already gone");
    });
    addHook([&] { ran.push_back(3); });
    qv_Fatal_RemoveExitHook(removed);

    expectReport([] { QV_FATAL("Hooks", "x"); });
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(FatalTest, ReportDuringAReportReturnsAtOnce)
{
    bool innerReturned = false;
    bool reportingInside = false;
    // The hook runs while the outer report is in progress and tries three ways to report. If one
    // of them threw, innerReturned would stay false, since the line that sets it comes last.
    addHook([&] {
        reportingInside = qv_Fatal_IsReporting();
        QV_FATAL("Inner", "second report");
        qv_FatalExit("Inner", "third report");
        qv_Mem_Assert("fourth report");
        innerReturned = true;
    });
    const qvFatalRecord record = expectReport([] { qv_FatalError("Outer", "first report"); });
    EXPECT_TRUE(reportingInside);
    EXPECT_TRUE(innerReturned);
    EXPECT_EQ(record.title, "Outer");
    EXPECT_EQ(record.text, "first report");
    // Nested reports neither replace the record nor raise the count.
    EXPECT_EQ(record.count, 1u);
}

TEST_F(FatalTest, SuppressionIsRecorded)
{
    qv_Fatal_SetSuppressed(true);
    EXPECT_TRUE(qv_Fatal_IsSuppressed());
    // Suppression does not cancel the report: it still throws in test mode, and the flag is only
    // noted in the record.
    const qvFatalRecord record = expectReport([] { qv_FatalError("Quiet", "still ends"); });
    EXPECT_TRUE(record.suppressed);
}

// ---- Memory diagnostics --------------------------------------------------------------------

TEST_F(FatalTest, MemAssertLogsAndReports)
{
    int line = 0;
    const qvFatalRecord record = expectReport([&] {
        // The macro must stay on the very next line, as the offset of 1 assumes.
        line = __LINE__ + 1;
        QV_MEM_ASSERT("MemCopy called with zero length");
    });
    const std::string diagnostic = std::string(__FILE__) + " Ln" + std::to_string(line) +
                                   ": MemCopy called with zero length";
    EXPECT_EQ(record.title, "Memory Manager Diagnostics");
    // The line number shows up twice in the record, once inside the diagnostic and once in the
    // appended location. The log below gets the diagnostic without that second part.
    EXPECT_EQ(record.text, diagnostic + at(line));
    EXPECT_EQ(readFile(m_log), diagnostic + "\n");
}

// ---- Other threads -------------------------------------------------------------------------

TEST_F(FatalTest, WorkerThreadReportEndsOnlyThatThread)
{
    bool caught = false;
    bool carriedOn = false;
    std::string what;
    int line = 0;
    // On a worker the report arrives as QV::FatalError. It has to be caught inside the thread
    // function, since an exception that leaves a std::thread body calls std::terminate and would
    // take the whole test program down.
    std::thread worker([&] {
        try {
            line = __LINE__ + 1;
            QV_FATAL("DataDist", "Can't guarantee a broadcast");
            carriedOn = true;
        } catch (const QV::FatalError& error) {
            caught = true;
            what = error.what();
        }
    });
    worker.join();
    EXPECT_TRUE(caught);
    EXPECT_FALSE(carriedOn);
    // The record holds the text alone, while what() and the log line put the title and a colon in
    // front of it.
    const std::string text = "Can't guarantee a broadcast" + at(line);
    EXPECT_EQ(what, "DataDist: " + text);
    const qvFatalRecord record = qv_Fatal_LastRecord();
    EXPECT_FALSE(record.mainThread);
    EXPECT_EQ(record.text, text);
    EXPECT_EQ(readFile(m_log), "DataDist: " + text + "\n");
    EXPECT_FALSE(qv_Fatal_IsReporting()) << "the next report must not be taken for a re-entry";
}

TEST_F(FatalTest, EngineThreadEndsAloneOutsideTestMode)
{
    // Runs only in the death-test child and tells the outcome by exit code: 7 when the thread
    // failed and stopped at the report, 20 when it did not finish in time, 21 for any other
    // result.
    auto body = [] {
        qv_Fatal_SetTestMode(false);
        std::atomic<bool> carriedOn{false};
        QV::Thread thread = QV::StartThread("fatal-worker", [&] {
            QV_FATAL("Worker", "gone");
            carriedOn = true;
        });
        if (!thread.JoinFor(5000)) std::_Exit(20);
        std::_Exit(thread.Failed() && !carriedOn ? 7 : 21);
    };
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(7), "Worker");
}

// ---- The real end --------------------------------------------------------------------------
// Death tests fork the test process as it stands, so the child writes to this test's log file.

TEST_F(FatalTest, MainThreadReportEndsTheProcess)
{
    struct Case {
        const char* name;
        bool suppressed;
    };
    for (const Case c : {Case{"no display", false}, Case{"suppressed", true}}) {
        SCOPED_TRACE(c.name);
        auto body = [&] {
            qv_Thread_RecordMainThread(); // the forked child's thread has its own id
            // With both variables gone the child names no display, whatever the environment the
            // tests run in.
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            qv_Fatal_SetTestMode(false);
            qv_Fatal_SetSuppressed(c.suppressed);
            // Registered in the child's copy of the fixture, so the parent's list of hooks stays
            // empty. The text goes to standard error, which is what the death test matches.
            addHook([] { std::fprintf(stderr, "hook ran\n"); });
            // Checks that buffered log text survives the exit: the parent reads the file once the
            // children are gone.
            qv_ScriptLog_Printf("before the end");
            QV_FATAL("DataStream", "Zip init fail %d", 3);
            std::_Exit(0); // not reached
        };
        // The pattern also fixes the order: hook output first, then title, message and location.
        EXPECT_EXIT(body(), ::testing::ExitedWithCode(QV_FATAL_EXIT_CODE),
                    "hook ran\nDataStream\nZip init fail 3\n.*FatalError_test.cpp [0-9]+");
    }
    // Both children write this line, yet the file must hold it once, so the second child's log
    // replaces the first one's.
    EXPECT_EQ(readFile(m_log), "before the end\n") << "the log was flushed before the end";
}

// The box is whatever the program installed, shown only with a display and without suppression;
// the text reaches standard error in every case.
bool recordingBox(const char* title, const char* text)
{
    // The box is called in the child process, where a variable set here would be lost to the
    // parent; a marker on standard error gets across.
    std::fprintf(stderr, "box: %s|%s\n", title, text);
    return true;
}

TEST_F(FatalTest, InstalledMessageBoxShowsTheMainThreadReport)
{
    struct Case {
        const char* name;
        const char* display; // null: none named
        bool suppressed;
        bool install;
        bool shown;
    };
    const Case cases[] = {
        {"display", ":99", false, true, true},
        {"no display", nullptr, false, true, false},
        {"suppressed", ":99", true, true, false},
        {"none installed", ":99", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = [&] {
            qv_Thread_RecordMainThread();
            // Leaves DISPLAY as the one variable that decides whether a display is named.
            unsetenv("WAYLAND_DISPLAY");
            if (c.display) setenv("DISPLAY", c.display, 1);
            else unsetenv("DISPLAY");
            qv_Fatal_SetTestMode(false);
            qv_Fatal_SetSuppressed(c.suppressed);
            qv_Fatal_SetMessageBox(c.install ? recordingBox : nullptr);
            QV_FATAL("DataStream", "Zip init fail %d", 3);
            std::_Exit(0);
        };
        if (c.shown) {
            // The bar is escaped because it would otherwise split the pattern into two
            // alternatives, and either half alone would pass.
            EXPECT_EXIT(body(), ::testing::ExitedWithCode(QV_FATAL_EXIT_CODE),
                        "DataStream\nZip init fail 3\n.*box: DataStream\\|Zip init fail 3\n");
        } else {
            // Matchers are used here because the check includes the absence of a text, which the
            // pattern form above does not express.
            EXPECT_EXIT(body(), ::testing::ExitedWithCode(QV_FATAL_EXIT_CODE),
                        ::testing::AllOf(::testing::HasSubstr("Zip init fail 3"),
                                         ::testing::Not(::testing::HasSubstr("box:"))));
        }
    }
}

// The system library reaches no window library of its own: this program links nothing else.
TEST(FatalLinks, TheSystemLibraryBringsNoWindowLibrary)
{
    // RTLD_DEFAULT searches the program and the shared libraries loaded with it, so null means
    // that no dependency pulled SDL in. Linking SDL to this test program would defeat the check.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "SDL_ShowSimpleMessageBox"), nullptr);
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "SDL_Init"), nullptr);
}

} // namespace
