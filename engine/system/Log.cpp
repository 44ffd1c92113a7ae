// Script log, print-to-memory ring, file log and debug output.
#include "engine/system/Log.h"

#include "engine/system/Strings.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// The log states live until the process ends: a thread may still log while static objects are
// being destroyed at exit.

// ---- Script log ----------------------------------------------------------------------------

struct ScriptLog {
    std::mutex lock;
    char path[QV_SCRIPTLOG_PATH_SIZE] = "";
    std::FILE* file = nullptr;
    // Cleared when a path is chosen: the first open after that truncates, later ones append, so
    // closing the log mid-run never wipes what the run wrote.
    bool startedThisPath = false;
};

ScriptLog& scriptLog()
{
    static ScriptLog& log = *new ScriptLog;
    return log;
}

const char* effectivePath(const ScriptLog& log)
{
    return log.path[0] ? log.path : QV_SCRIPTLOG_DEFAULT_NAME;
}

// Called with the lock held.
bool ensureOpen(ScriptLog& log)
{
    if (log.file) return true;
    log.file = std::fopen(effectivePath(log), log.startedThisPath ? "ab" : "wb");
    if (!log.file) return false;
    log.startedThisPath = true;
    return true;
}

void closeLocked(ScriptLog& log)
{
    if (!log.file) return;
    std::fclose(log.file);
    log.file = nullptr;
}

void writeScriptLog(const char* text, std::size_t length)
{
    ScriptLog& log = scriptLog();
    std::lock_guard<std::mutex> hold(log.lock);
    if (!ensureOpen(log)) return;
    // Lines quote names and values from outside; the log is read in a terminal as often as not.
    const std::string_view line(text, length);
    if (qv_StrIsPrintable(line, true)) {
        std::fwrite(text, 1, length, log.file);
    } else {
        // The escapes take more room than the characters; the line keeps its budget and its end.
        std::string shown = qv_StrPrintable(line, true);
        const bool ended = !line.empty() && line.back() == '\n';
        const std::size_t budget = std::max(length, QV_SCRIPTLOG_LINE_SIZE);
        if (shown.size() > budget) shown.resize(budget - (ended ? 1 : 0));
        if (ended && (shown.empty() || shown.back() != '\n')) shown.push_back('\n');
        std::fwrite(shown.data(), 1, shown.size(), log.file);
    }
    std::fflush(log.file);
}

// vsnprintf's result is the untruncated length; this is what actually landed in the buffer.
std::size_t formatInto(char* buffer, std::size_t size, const char* format, va_list args)
{
    if (!format) {
        buffer[0] = '\0';
        return 0;
    }
    const int wanted = std::vsnprintf(buffer, size, format, args);
    if (wanted < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return std::size_t(wanted) < size ? std::size_t(wanted) : size - 1;
}

// ---- Print to memory -----------------------------------------------------------------------

struct TraceRing {
    std::mutex lock;
    std::vector<std::string> lines; // empty: the ring does not exist
    unsigned long long added = 0;   // lines ever kept since the ring was made
    unsigned long long written = 0; // of those, lines already dumped (or overwritten unread)
};

TraceRing& traceRing()
{
    static TraceRing& ring = *new TraceRing;
    return ring;
}

// The dump supplies the line ends, so a line's own is dropped rather than doubled.
void trimLineEnd(char* text, std::size_t& length)
{
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) text[--length] = '\0';
}

int dumpRing(const char* fileName)
{
    if (!fileName || !fileName[0]) return -1;
    TraceRing& ring = traceRing();
    std::lock_guard<std::mutex> hold(ring.lock);
    if (ring.lines.empty()) return 0;
    const unsigned long long capacity = ring.lines.size();
    // Lines overwritten before any dump are gone; start at the oldest one still held.
    if (ring.added - ring.written > capacity) ring.written = ring.added - capacity;
    if (ring.written == ring.added) return 0;

    std::FILE* file = std::fopen(fileName, "wb");
    if (!file) return -1;
    int count = 0;
    for (unsigned long long n = ring.written; n < ring.added; ++n) {
        const std::string& line = ring.lines[n % capacity];
        std::fwrite(line.data(), 1, line.size(), file);
        std::fwrite("\r\n", 1, 2, file);
        ++count;
    }
    const bool ok = std::fclose(file) == 0;
    if (!ok) return -1;
    ring.written = ring.added;
    return count;
}

// ---- File log ------------------------------------------------------------------------------

struct CommandRunner {
    std::mutex lock;
    std::function<void(const char*)> run;
};

CommandRunner& commandRunner()
{
    static CommandRunner& runner = *new CommandRunner;
    return runner;
}

} // namespace

// ---- Script log ------------------------------------------------------------------------------

void qv_ScriptLog_Printf(const char* format, ...)
{
    char line[QV_SCRIPTLOG_LINE_SIZE];
    va_list args;
    va_start(args, format);
    // The line end takes the place of the terminator: the line is written by length.
    std::size_t length = formatInto(line, sizeof line, format, args);
    va_end(args);
    line[length++] = '\n';
    writeScriptLog(line, length);
}

void qv_ScriptLog_PrintfNoLine(int /*level*/, const char* format, ...)
{
    char text[QV_SCRIPTLOG_LINE_SIZE + 1];
    va_list args;
    va_start(args, format);
    const std::size_t length = formatInto(text, sizeof text, format, args);
    va_end(args);
    writeScriptLog(text, length);
}

bool qv_ScriptLog_SetPath(const char* path)
{
    if (!path) path = "";
    const std::size_t length = std::strlen(path);
    if (length >= QV_SCRIPTLOG_PATH_SIZE) return false;
    ScriptLog& log = scriptLog();
    std::lock_guard<std::mutex> hold(log.lock);
    closeLocked(log);
    std::memcpy(log.path, path, length + 1);
    log.startedThisPath = false;
    return true;
}

const char* qv_ScriptLog_GetPath()
{
    ScriptLog& log = scriptLog();
    std::lock_guard<std::mutex> hold(log.lock);
    return effectivePath(log);
}

void qv_ScriptLog_Close()
{
    ScriptLog& log = scriptLog();
    std::lock_guard<std::mutex> hold(log.lock);
    closeLocked(log);
}

bool qv_ScriptLog_IsOpen()
{
    ScriptLog& log = scriptLog();
    std::lock_guard<std::mutex> hold(log.lock);
    return log.file != nullptr;
}

void qv_Log_FlushAll()
{
    {
        ScriptLog& log = scriptLog();
        // The fatal report may arrive on a thread that already holds the log lock (a fault inside
        // a log call); flushing is then skipped rather than deadlocking. Every line is flushed as
        // it is written anyway.
        std::unique_lock<std::mutex> hold(log.lock, std::try_to_lock);
        if (hold.owns_lock() && log.file) std::fflush(log.file);
    }
    std::fflush(stdout);
    std::fflush(stderr);
}

// ---- Debug output ----------------------------------------------------------------------------

void qv_DebugPrintf(const char* /*format*/, ...) {}

// ---- Print to memory -------------------------------------------------------------------------

void qv_PrintToMemory(int /*line*/, const char* format, ...)
{
    TraceRing& ring = traceRing();
    std::lock_guard<std::mutex> hold(ring.lock);
    // No ring is the default: trace points then cost a lock, not a 4 KiB format.
    if (ring.lines.empty()) return;
    char text[QV_PRINTTOMEMORY_LINE_SIZE];
    va_list args;
    va_start(args, format);
    std::size_t length = formatInto(text, sizeof text, format, args);
    va_end(args);
    trimLineEnd(text, length);
    ring.lines[ring.added % ring.lines.size()].assign(text, length);
    ++ring.added;
}

void qv_PrintToMemory_CreateRing(std::size_t lines)
{
    TraceRing& ring = traceRing();
    std::lock_guard<std::mutex> hold(ring.lock);
    std::vector<std::string>(lines).swap(ring.lines);
    ring.added = 0;
    ring.written = 0;
}

bool qv_PrintToMemory_RingExists()
{
    TraceRing& ring = traceRing();
    std::lock_guard<std::mutex> hold(ring.lock);
    return !ring.lines.empty();
}

int qv_PrintToMemory_Dump() { return dumpRing(QV_PRINTTOMEMORY_DEFAULT_NAME); }

int qv_PrintToMemory_DumpTo(const char* fileName) { return dumpRing(fileName); }

// ---- File log --------------------------------------------------------------------------------

void qv_FileLog_Printf(unsigned flags, const char* format, ...)
{
    char line[QV_FILELOG_LINE_SIZE];
    va_list args;
    va_start(args, format);
    formatInto(line, sizeof line, format, args);
    va_end(args);
    if (!(flags & QV_FILELOG_COMMAND)) {
        qv_DebugPrintf("%s", line);
        return;
    }
    // The runner is called outside the lock: a command may install another runner or log again.
    std::function<void(const char*)> run;
    {
        CommandRunner& runner = commandRunner();
        std::lock_guard<std::mutex> hold(runner.lock);
        run = runner.run;
    }
    if (run) run(line);
    else qv_DebugPrintf("%s", line);
}

void qv_FileLog_SetCommandRunner(std::function<void(const char*)> runner)
{
    CommandRunner& slot = commandRunner();
    std::lock_guard<std::mutex> hold(slot.lock);
    slot.run = std::move(runner);
}
