// The fatal report: the engine's last word before it ends. Report through QV_FATAL(title, fmt,
// ...), which stores the caller's source file and line for the calling thread first; the text is
// the message (at most 1024 characters) and, when a location is stored, "\n<file> <line>".
// On the main thread the registered fatal-exit hooks run in order (the window layer restores the
// display and destroys its window), the logs are flushed, the text goes to standard error, the
// message box the program installed is shown when a display is up, and the process ends. On any other thread the
// title and text go to the script log and standard error and only that thread ends, by throwing
// QV::FatalError, which the engine's thread runner catches. A report that arrives while another
// is being made returns at once. Tests switch on the test mode, in which the main-thread report
// is recorded and thrown as QV::FatalReport instead of ending the process.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>

#ifndef QV_PRINTF_LIKE
#define QV_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#endif

constexpr std::size_t QV_FATAL_MESSAGE_MAX = 1024; // characters of the formatted message
constexpr int QV_FATAL_EXIT_CODE = 1;              // the process's exit status after a report

// The source location of the calling thread's next report. A null file stores none.
void qv_Fatal_SetSource(const char* file, int line);
const char* qv_Fatal_SourceFile(); // null when none is stored
int qv_Fatal_SourceLine();

// The fatal report. Returns only when another report is already being made; callers should
// treat it as the end of their work. A null format is an empty message; an empty message is
// written QV_FATAL(title, "%s", "") so the format check stays on.
void qv_FatalError(const char* title, const char* format, ...) QV_PRINTF_LIKE(2, 3);
// The same for an already formatted text (no location is appended).
void qv_FatalExit(const char* title, const char* text);

// The memory manager's diagnostic stop: "<file> Ln<line>: <text>" to the script log and the
// debug output, a break into an attached debugger, then the report "Memory Manager Diagnostics".
// Declared with the memory manager; QV_MEM_ASSERT stores the location first.
void qv_Mem_Assert(const char* text);

#define QV_FATAL(title, ...) (qv_Fatal_SetSource(__FILE__, __LINE__), qv_FatalError((title), __VA_ARGS__))
#define QV_MEM_ASSERT(text) (qv_Fatal_SetSource(__FILE__, __LINE__), qv_Mem_Assert(text))

// Hooks run on the main thread, in the order they were added, before the box is shown. A hook
// that reports again is ignored (re-entry); one that throws is skipped. Gives a handle for
// qv_Fatal_RemoveExitHook.
int qv_Fatal_AddExitHook(std::function<void()> hook);
void qv_Fatal_RemoveExitHook(int handle);

// The message box of a main-thread report: shows title and text and returns once the user has
// closed it (true when it was shown). The program installs one at start-up (platform/dialog);
// with none installed, or without a display, the report goes to standard error only.
using qvFatalMessageBox = bool (*)(const char* title, const char* text);
void qv_Fatal_SetMessageBox(qvFatalMessageBox box);
qvFatalMessageBox qv_Fatal_MessageBox();

// The report-suppression switch: with it set, a report still ends the process but shows no box
// (the text still goes to standard error).
void qv_Fatal_SetSuppressed(bool suppressed);
bool qv_Fatal_IsSuppressed();

// True while a report is being formatted or shown.
bool qv_Fatal_IsReporting();

// True when a message box can be tried: DISPLAY or WAYLAND_DISPLAY is set.
bool qv_Fatal_DisplayAvailable();

// ---- Test mode ------------------------------------------------------------------------------
struct qvFatalRecord {
    std::string title;
    std::string text;       // the full text, location included
    bool mainThread = true; // false: only the reporting thread was ended
    bool suppressed = false;
    unsigned count = 0; // reports recorded since the test mode was switched on
};

// In test mode the main-thread report runs the hooks and flushes the logs, then records itself
// and throws QV::FatalReport; no box, no exit. Reports on other threads behave as always and are
// recorded too. Switching the mode on clears the record.
void qv_Fatal_SetTestMode(bool on);
bool qv_Fatal_TestMode();
qvFatalRecord qv_Fatal_LastRecord();

namespace QV {

// Ends a thread other than the main thread. Deliberately not a std::exception, so handlers for
// ordinary errors do not catch it by accident; the thread runner catches it by name. The report
// has been logged before it is thrown.
class FatalError {
public:
    FatalError(const char* title, const char* text) noexcept;
    const char* title() const noexcept { return m_title; }
    const char* text() const noexcept { return m_text; }
    // "<title>: <text>", for the thread runner's log line.
    const char* what() const noexcept { return m_what; }

private:
    // Fixed buffers: the report may be made when memory has run out.
    char m_title[256];
    char m_text[QV_FATAL_MESSAGE_MAX + 512];
    char m_what[sizeof m_title + sizeof m_text + 2];
};

// The main-thread report in test mode.
class FatalReport : public std::exception {
public:
    FatalReport(std::string title, std::string text) : m_title(std::move(title)), m_text(std::move(text)) {}
    const char* what() const noexcept override { return m_text.c_str(); }
    const std::string& title() const noexcept { return m_title; }
    const std::string& text() const noexcept { return m_text; }

private:
    std::string m_title;
    std::string m_text;
};

} // namespace QV
