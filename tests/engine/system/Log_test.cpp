/*
 * Checks the script log, the debug output, the in-memory line ring and the command lines of the
 * file log by writing through them and comparing the exact bytes that arrive. The script log opens
 * its file at the first line written, not when its path is chosen. The ring keeps the latest lines
 * until a dump writes them out. Path, ring and command runner are shared by the whole process, so
 * the fixture gives a test its own folder and sets them back afterwards.
 */
#include "engine/system/Log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    // Binary, so that the CR LF checks see the bytes as written. A file that cannot be opened
    // reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the next call.
    std::ofstream(path, std::ios::binary) << text;
}

// Each test gets a fresh folder and leaves the logs at their defaults.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "brannoc-log-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the folder's name is in pattern only
        // after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_log = m_dir / "script.txt";
        ASSERT_TRUE(qv_ScriptLog_SetPath(m_log.c_str()));
    }
    void TearDown() override
    {
        qv_ScriptLog_SetPath(nullptr);
        qv_PrintToMemory_CreateRing(0);
        // The runner set by a test holds a reference to one of its locals and must not outlive it.
        qv_FileLog_SetCommandRunner({});
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    fs::path m_dir;
    fs::path m_log;
};

// ---- Script log ----------------------------------------------------------------------------

TEST_F(LogTest, ScriptLogTruncatesOnItsFirstLineAndAppendsAfterAClose)
{
    writeFile(m_log, "a previous run\n");
    EXPECT_FALSE(qv_ScriptLog_IsOpen());
    EXPECT_EQ(readFile(m_log), "a previous run\n") << "choosing the path alone must not touch the file";

    qv_ScriptLog_Printf("Script error in %s line %d", "CARD.LUA", 12);
    EXPECT_TRUE(qv_ScriptLog_IsOpen());
    qv_ScriptLog_PrintfNoLine(0x20, "material %s: ", "STONE");
    qv_ScriptLog_Printf("missing");
    // Read while the log is still open, so each call has to bring its text to the file at once.
    // The second call ends without a line break, and the third continues its line.
    EXPECT_EQ(readFile(m_log), "Script error in CARD.LUA line 12\nmaterial STONE: missing\n");

    qv_ScriptLog_Close();
    EXPECT_FALSE(qv_ScriptLog_IsOpen());
    // Only the first opening after SetPath empties the file; one after a Close appends.
    qv_ScriptLog_Printf("after close");
    EXPECT_EQ(readFile(m_log), "Script error in CARD.LUA line 12\nmaterial STONE: missing\nafter close\n");

    // Choosing the log again starts it anew, as a new run does.
    ASSERT_TRUE(qv_ScriptLog_SetPath(m_log.c_str()));
    qv_ScriptLog_Printf("new run");
    EXPECT_EQ(readFile(m_log), "new run\n");
}

TEST_F(LogTest, ScriptLogLinesAreCutToTheirBudget)
{
    const std::string longText(3000, 'x');
    qv_ScriptLog_Printf("%s", longText.c_str());
    qv_ScriptLog_PrintfNoLine(0, "%s", longText.c_str());
    const std::string written = readFile(m_log);
    ASSERT_EQ(written.size(), 1024u + 1024u);
    // The budget of 1024 includes the line break: Printf keeps 1023 characters and adds it, while
    // PrintfNoLine keeps 1024.
    EXPECT_EQ(written.substr(0, 1024), std::string(1023, 'x') + "\n");
    EXPECT_EQ(written.substr(1024), std::string(1024, 'x'));
}

// Names and values quoted in log lines show their control characters as escapes, and a line
// that grows by them keeps its budget and its end.
TEST_F(LogTest, ScriptLogLinesShowControlCharactersAsEscapes)
{
    qv_ScriptLog_Printf("ERROR: script '%s': %s", "evil\x1B[2J.lua", "bad\rvalue\tkept");
    // Each of the 1000 bytes becomes the four characters \x1B, so the line would grow to 4000 and
    // has to be cut after escaping, with room left for its line break.
    const std::string longText(1000, '\x1B');
    qv_ScriptLog_Printf("%s", longText.c_str());
    const std::string written = readFile(m_log);
    const size_t first = written.find('\n');
    ASSERT_NE(first, std::string::npos);
    // The carriage return is escaped as well, but the tab stays as it is.
    EXPECT_EQ(written.substr(0, first + 1), "ERROR: script 'evil\\x1B[2J.lua': bad\\rvalue\tkept\n");
    const std::string second = written.substr(first + 1);
    EXPECT_EQ(second.size(), QV_SCRIPTLOG_LINE_SIZE);
    EXPECT_EQ(second.back(), '\n');
    EXPECT_EQ(second.find('\x1B'), std::string::npos);
}

TEST_F(LogTest, ScriptLogPathBufferAndDefaultName)
{
    // Fills the path up to 511 characters: a folder of 30 takes a separator and 480 letters. One
    // more is refused below. The path is only set, never opened, so limits on file names do not
    // matter.
    const std::string fits = (m_dir / std::string(511 - m_dir.string().size() - 1, 'p')).string();
    ASSERT_EQ(fits.size(), 511u);
    EXPECT_TRUE(qv_ScriptLog_SetPath(fits.c_str()));
    EXPECT_EQ(std::string(qv_ScriptLog_GetPath()), fits);

    const std::string tooLong = fits + "q";
    EXPECT_FALSE(qv_ScriptLog_SetPath(tooLong.c_str()));
    EXPECT_EQ(std::string(qv_ScriptLog_GetPath()), fits) << "a refused path leaves the old one";

    EXPECT_TRUE(qv_ScriptLog_SetPath(""));
    EXPECT_STREQ(qv_ScriptLog_GetPath(), "SCRIPT_LOG.TXT");
    EXPECT_TRUE(qv_ScriptLog_SetPath(nullptr));
    EXPECT_STREQ(qv_ScriptLog_GetPath(), "SCRIPT_LOG.TXT");

    const fs::path previous = fs::current_path();
    // The default name is relative, so the file lands in the folder that is current when the first
    // line opens it. The log is closed before the old folder is restored.
    fs::current_path(m_dir);
    qv_ScriptLog_Printf("default %d", 1);
    qv_ScriptLog_Close();
    fs::current_path(previous);
    EXPECT_EQ(readFile(m_dir / "SCRIPT_LOG.TXT"), "default 1\n");
}

TEST_F(LogTest, ScriptLogKeepsLinesWholeAcrossThreads)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) qv_ScriptLog_Printf("thread %d line %03d %s", t, i, "payload");
        });
    for (std::thread& w : writers) w.join();

    std::istringstream lines(readFile(m_log));
    std::vector<int> perThread(kThreads, 0);
    std::string line;
    int total = 0;
    while (std::getline(lines, line)) {
        int t = -1, i = -1;
        char tail[16] = "";
        // The width of 15 leaves room for the terminating null in tail. A line mixed from two
        // threads would fail this match or the checks after it.
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d %15s", &t, &i, tail), 3) << line;
        ASSERT_STREQ(tail, "payload");
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        // perThread holds the line number expected next from each thread, so a lost, repeated or
        // swapped line shows at once.
        EXPECT_EQ(i, perThread[t]++) << "lines of one thread stay in order";
        ++total;
    }
    EXPECT_EQ(total, kThreads * kLines);
}

TEST_F(LogTest, ScriptLogThatCannotBeOpenedDropsLinesQuietly)
{
    // Succeeds although the folder does not exist, because nothing is opened until the first line
    // is written.
    ASSERT_TRUE(qv_ScriptLog_SetPath((m_dir / "missing-folder" / "log.txt").c_str()));
    qv_ScriptLog_Printf("nowhere to go");
    EXPECT_FALSE(qv_ScriptLog_IsOpen());
}

// ---- Debug output --------------------------------------------------------------------------

TEST_F(LogTest, DebugPrintfNeverReadsItsFormat)
{
    // "%z" is the callers' wide-string marker and "%n" would write through the argument: neither
    // may be interpreted, and nothing reaches the logs.
    qv_DebugPrintf("%z %n %s", static_cast<void*>(nullptr));
    EXPECT_FALSE(fs::exists(m_log));
}

// ---- Print to memory -----------------------------------------------------------------------

TEST_F(LogTest, PrintToMemoryWithoutRingWritesNothing)
{
    EXPECT_FALSE(qv_PrintToMemory_RingExists());
    qv_PrintToMemory(10, "bandwidth %d", 512);
    const fs::path previous = fs::current_path();
    fs::current_path(m_dir);
    const int written = qv_PrintToMemory_Dump();
    fs::current_path(previous);
    EXPECT_EQ(written, 0);
    EXPECT_FALSE(fs::exists(m_dir / "PrintToMemory.txt"));
    // 0 means there was nothing to write, and then no file is created; a dump that fails returns
    // -1.
    EXPECT_EQ(qv_PrintToMemory_DumpTo((m_dir / "named.txt").c_str()), 0);
    EXPECT_FALSE(fs::exists(m_dir / "named.txt"));
}

TEST_F(LogTest, PrintToMemoryDumpsUnwrittenLinesWithCrLf)
{
    qv_PrintToMemory_CreateRing(4);
    qv_PrintToMemory(1, "packet %d", 1);
    // Each line is dumped with CR LF whether or not it brought its own line break, and an empty
    // line counts as a line too.
    qv_PrintToMemory(2, "packet %d\n", 2); // a line's own end is not doubled
    qv_PrintToMemory(3, "%s", "");

    const fs::path previous = fs::current_path();
    fs::current_path(m_dir);
    EXPECT_EQ(qv_PrintToMemory_Dump(), 3);
    fs::current_path(previous);
    EXPECT_EQ(readFile(m_dir / "PrintToMemory.txt"), "packet 1\r\npacket 2\r\n\r\n");

    const fs::path named = m_dir / "trace.txt";
    // Dumped lines count as written and are not dumped again.
    EXPECT_EQ(qv_PrintToMemory_DumpTo(named.c_str()), 0) << "nothing new";
    EXPECT_FALSE(fs::exists(named));

    // Six more lines into a ring of four: the two oldest are lost, the file is replaced ("wb").
    writeFile(named, "stale contents that must go");
    for (int i = 4; i <= 9; ++i) qv_PrintToMemory(i, "packet %d", i);
    EXPECT_EQ(qv_PrintToMemory_DumpTo(named.c_str()), 4);
    EXPECT_EQ(readFile(named), "packet 6\r\npacket 7\r\npacket 8\r\npacket 9\r\n");
}

TEST_F(LogTest, PrintToMemoryLineLimitAndFailedDumpKeepsLines)
{
    qv_PrintToMemory_CreateRing(2);
    const std::string longText(5000, 'y');
    qv_PrintToMemory(0, "%s", longText.c_str());

    EXPECT_EQ(qv_PrintToMemory_DumpTo(nullptr), -1);
    EXPECT_EQ(qv_PrintToMemory_DumpTo(""), -1);
    EXPECT_EQ(qv_PrintToMemory_DumpTo((m_dir / "no-such-folder" / "t.txt").c_str()), -1);

    const fs::path file = m_dir / "t.txt";
    // The three failed dumps above must not mark the line as written. It is cut to 4095
    // characters, and the CR LF comes on top of that.
    EXPECT_EQ(qv_PrintToMemory_DumpTo(file.c_str()), 1) << "a failed dump leaves its lines unwritten";
    EXPECT_EQ(readFile(file), std::string(4095, 'y') + "\r\n");

    qv_PrintToMemory_CreateRing(0);
    EXPECT_FALSE(qv_PrintToMemory_RingExists());
}

// ---- File log ------------------------------------------------------------------------------

TEST_F(LogTest, FileLogRunsCommandLinesThroughTheRunner)
{
    std::vector<std::string> run;
    qv_FileLog_SetCommandRunner([&run](const char* line) { run.emplace_back(line); });

    qv_FileLog_Printf(QV_FILELOG_COMMAND, "%s", "Quit");
    qv_FileLog_Printf(0, "just a line %d", 3);
    // The command flag is tested as a bit, so other flags beside it do not keep the line from the
    // runner. The line with flags 0 above never reaches it.
    qv_FileLog_Printf(QV_FILELOG_COMMAND | 0x1, "Exec %s", "AUTOEXEC.CFG");
    const std::string longText(400, 'c');
    qv_FileLog_Printf(QV_FILELOG_COMMAND, "%s", longText.c_str());

    ASSERT_EQ(run.size(), 3u);
    EXPECT_EQ(run[0], "Quit");
    EXPECT_EQ(run[1], "Exec AUTOEXEC.CFG");
    // Command lines have a smaller budget than the script log: 255 of the 400 characters arrive.
    EXPECT_EQ(run[2], std::string(255, 'c'));

    qv_FileLog_SetCommandRunner({});
    qv_FileLog_Printf(QV_FILELOG_COMMAND, "%s", "Quit"); // no console: the line is dropped
    EXPECT_EQ(run.size(), 3u);
}

} // namespace
