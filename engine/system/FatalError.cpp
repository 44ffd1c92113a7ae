// The fatal report and the memory manager's diagnostic stop.
#include "engine/system/FatalError.h"

#include "engine/system/Log.h"
#include "engine/system/Memory.h"
#include "engine/system/Thread.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Per thread, so a worker storing its location cannot move another thread's report.
thread_local const char* t_sourceFile = nullptr;
thread_local int t_sourceLine = 0;

std::atomic<bool> s_reporting{false};
std::atomic<bool> s_suppressed{false};
std::atomic<bool> s_testMode{false};
std::atomic<qvFatalMessageBox> s_messageBox{nullptr};

constexpr std::size_t kTextSize = QV_FATAL_MESSAGE_MAX + 512; // message, "\n", file, " ", line

struct Hooks {
    std::mutex lock;
    std::vector<std::pair<int, std::function<void()>>> list;
    int nextHandle = 1;
};

Hooks& hooks()
{
    static Hooks& h = *new Hooks; // lives to the end: a report may come during exit
    return h;
}

struct Record {
    std::mutex lock;
    qvFatalRecord last;
};

Record& record()
{
    static Record& r = *new Record;
    return r;
}

void copyText(char* out, std::size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text ? text : "");
}

// Claims the report; false when another report is already being made.
bool enterReport() { return !s_reporting.exchange(true); }
void leaveReport() { s_reporting.store(false); }

// Before the main thread is recorded (early start-up) the caller is taken for the main thread,
// so a report then still ends the process instead of throwing out of main.
bool onOtherThread() { return qv_MainThreadId.load() != 0 && !qv_Thread_IsMainThread(); }

// The message, then the stored location, which is used up by this report.
void buildText(char* out, std::size_t size, const char* format, va_list args)
{
    char message[QV_FATAL_MESSAGE_MAX + 1] = "";
    if (format) {
        if (std::vsnprintf(message, sizeof message, format, args) < 0) message[0] = '\0';
    }
    if (t_sourceFile) std::snprintf(out, size, "%s\n%s %d", message, t_sourceFile, t_sourceLine);
    else copyText(out, size, message);
    t_sourceFile = nullptr;
    t_sourceLine = 0;
}

void remember(const char* title, const char* text, bool mainThread)
{
    if (!s_testMode.load()) return;
    Record& r = record();
    std::lock_guard<std::mutex> hold(r.lock);
    r.last.title = title;
    r.last.text = text;
    r.last.mainThread = mainThread;
    r.last.suppressed = s_suppressed.load();
    ++r.last.count;
}

void writeToStandardError(const char* title, const char* text)
{
    std::fprintf(stderr, "%s\n%s\n", title, text);
    std::fflush(stderr);
}

// Each hook is taken out under the lock and run outside it, so a hook may add or remove hooks.
void runExitHooks()
{
    Hooks& h = hooks();
    for (std::size_t i = 0;; ++i) {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> hold(h.lock);
            if (i >= h.list.size()) return;
            hook = h.list[i].second;
        }
        try {
            if (hook) hook();
        } catch (...) {
            std::fprintf(stderr, "fatal report: an exit hook failed\n");
        }
    }
}

// The box comes from whatever the program installed: the system library stays free of any
// window library, and tools without a display simply install none.
bool showBox(const char* title, const char* text)
{
    const qvFatalMessageBox box = s_messageBox.load();
    if (!box || !qv_Fatal_DisplayAvailable()) return false;
    return box(title, text);
}

[[noreturn]] void endThread(const char* title, const char* text)
{
    qv_ScriptLog_Printf("%s: %s", title, text);
    writeToStandardError(title, text);
    remember(title, text, false);
    QV::FatalError error(title, text);
    leaveReport();
    throw error;
}

[[noreturn]] void endProcess(const char* title, const char* text)
{
    runExitHooks();
    qv_Log_FlushAll();
    if (s_testMode.load()) {
        remember(title, text, true);
        QV::FatalReport report(title, text);
        leaveReport();
        throw report;
    }
    writeToStandardError(title, text);
    if (!s_suppressed.load()) showBox(title, text);
    qv_Log_FlushAll();
    // Other threads are still running: static destructors and exit handlers must not race them.
    std::_Exit(QV_FATAL_EXIT_CODE);
}

[[noreturn]] void finishReport(const char* title, const char* text)
{
    if (onOtherThread()) endThread(title, text);
    endProcess(title, text);
}

bool debuggerAttached()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char status[4096];
    const ssize_t got = ::read(fd, status, sizeof status - 1);
    ::close(fd);
    if (got <= 0) return false;
    status[got] = '\0';
    const char* tracer = std::strstr(status, "TracerPid:");
    if (!tracer) return false;
    return std::strtol(tracer + std::strlen("TracerPid:"), nullptr, 10) != 0;
}

// The debugger output: standard error when someone can be watching it (a debugger, or a build
// with assertions on).
void writeDebugOutput(const char* line, bool debugger)
{
#ifdef NDEBUG
    if (!debugger) return;
#else
    (void)debugger;
#endif
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

} // namespace

void qv_Fatal_SetSource(const char* file, int line)
{
    t_sourceFile = file;
    t_sourceLine = file ? line : 0;
}

const char* qv_Fatal_SourceFile() { return t_sourceFile; }
int qv_Fatal_SourceLine() { return t_sourceLine; }

void qv_FatalError(const char* title, const char* format, ...)
{
    if (!enterReport()) return;
    char text[kTextSize];
    va_list args;
    va_start(args, format);
    buildText(text, sizeof text, format, args);
    va_end(args);
    finishReport(title ? title : "", text);
}

void qv_FatalExit(const char* title, const char* text)
{
    if (!enterReport()) return;
    // A location stored for this report belongs to it even though the text does not show it.
    t_sourceFile = nullptr;
    t_sourceLine = 0;
    finishReport(title ? title : "", text ? text : "");
}

void qv_Mem_Assert(const char* text)
{
    char line[QV_FATAL_MESSAGE_MAX + 1];
    std::snprintf(line, sizeof line, "%s Ln%d: %s", t_sourceFile ? t_sourceFile : "", t_sourceLine,
                  text ? text : "");
    qv_ScriptLog_Printf("%s", line);
    const bool debugger = debuggerAttached();
    writeDebugOutput(line, debugger);
    if (debugger) std::raise(SIGTRAP);
    qv_FatalError("Memory Manager Diagnostics", "%s", line);
}

int qv_Fatal_AddExitHook(std::function<void()> hook)
{
    Hooks& h = hooks();
    std::lock_guard<std::mutex> hold(h.lock);
    const int handle = h.nextHandle++;
    h.list.emplace_back(handle, std::move(hook));
    return handle;
}

void qv_Fatal_RemoveExitHook(int handle)
{
    Hooks& h = hooks();
    std::lock_guard<std::mutex> hold(h.lock);
    for (auto it = h.list.begin(); it != h.list.end(); ++it) {
        if (it->first == handle) {
            h.list.erase(it);
            return;
        }
    }
}

void qv_Fatal_SetMessageBox(qvFatalMessageBox box) { s_messageBox.store(box); }
qvFatalMessageBox qv_Fatal_MessageBox() { return s_messageBox.load(); }

void qv_Fatal_SetSuppressed(bool suppressed) { s_suppressed.store(suppressed); }
bool qv_Fatal_IsSuppressed() { return s_suppressed.load(); }
bool qv_Fatal_IsReporting() { return s_reporting.load(); }

bool qv_Fatal_DisplayAvailable()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && x11[0]) || (wayland && wayland[0]);
}

void qv_Fatal_SetTestMode(bool on)
{
    s_testMode.store(on);
    if (!on) return;
    Record& r = record();
    std::lock_guard<std::mutex> hold(r.lock);
    r.last = qvFatalRecord{};
}

bool qv_Fatal_TestMode() { return s_testMode.load(); }

qvFatalRecord qv_Fatal_LastRecord()
{
    Record& r = record();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.last;
}

namespace QV {

FatalError::FatalError(const char* title, const char* text) noexcept
{
    copyText(m_title, sizeof m_title, title);
    copyText(m_text, sizeof m_text, text);
    std::snprintf(m_what, sizeof m_what, "%s: %s", m_title, m_text);
}

} // namespace QV
