// The engine console: the registry of commands and variables, the text buffer that the console
// overlay draws, the command queue and the console command thread.
// Console text keeps its markup for the renderer: "@C(n)" selects colour index n (0..9), "@J(nnn)"
// and "@M" are layout marks; qv_Console_StripMarkup gives plain text for a terminal. Control
// characters other than line breaks and tabs never reach the buffer or the echo: they show as
// escapes (qv_StrPrintable), so printed text cannot drive a terminal. Printing is safe from any
// thread. Command handlers run only where a line is executed: qv_Console_Execute on
// the calling thread, or the per-frame drain qv_Console_RunQueuedCommands on the main thread. The
// console command thread never runs a handler; it reads input and queues the lines.
// Entries live until qv_Console_Shutdown, so a pointer from qv_Console_FindVariable stays valid
// until then. The printf-style formats here are the code's own; text from data goes in as "%s".
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#ifndef QV_PRINTF_LIKE
#define QV_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#endif

// ---- Limits ---------------------------------------------------------------------------------
constexpr int QV_CONSOLE_MAX_ENTRIES = 511;                 // commands and variables together
constexpr std::size_t QV_CONSOLE_PRINTF_MAX = 1024;         // qv_Console_Printf, PrintLine, PrintText
constexpr std::size_t QV_CONSOLE_CHECKED_MAX = 253;         // qv_ConsolePrintfChecked, qv_ReportError
constexpr std::size_t QV_CONSOLE_MAX_LINE = 1023;           // one command line
constexpr std::size_t QV_CONSOLE_MAX_WORDS = 64;            // words of one command line
constexpr std::size_t QV_CONSOLE_BUFFER_LINES = 1024;       // finished lines kept in the buffer
constexpr std::size_t QV_CONSOLE_QUEUE_MAX = 256;           // queued command lines
constexpr int QV_CONSOLE_EXEC_DEPTH = 8;                    // command files run from command files
constexpr std::size_t QV_CONSOLE_MAX_FILE_BYTES = 1u << 20; // one command file
constexpr uint32_t QV_CONSOLE_IDLE_SLEEP_MS = 40;           // command thread, nothing to read

// Colour indices of the "@C(n)" markup.
enum : int {
    QV_CONSOLE_COLOUR_TEXT = 0,
    QV_CONSOLE_COLOUR_ERROR = 1,
    QV_CONSOLE_COLOUR_MAX = 9,
};

// ---- Registry -------------------------------------------------------------------------------
// Entry flags. A distinct type, so that a call with help text and flags swapped does not compile.
enum class qvConsoleFlags : uint32_t {
    None = 0,
    ReadOnly = 0x1, // a variable that command lines may read but not set
    Hidden = 0x2,   // left out of the "List" listing
};
constexpr qvConsoleFlags operator|(qvConsoleFlags a, qvConsoleFlags b)
{
    return qvConsoleFlags(uint32_t(a) | uint32_t(b));
}
constexpr bool qv_HasFlag(qvConsoleFlags set, qvConsoleFlags flag)
{
    return (uint32_t(set) & uint32_t(flag)) != 0;
}

enum class qvConsoleKind : uint8_t {
    Command, // runs its handler
    Int,     // a whole number, clamped to its range
    Float,   // a finite number, clamped to its range
    String,  // text
};

// A command handler: the words after the command name (argv[0] is the first argument, argc may be
// 0) and the entry's user value. A variable's handler runs after a command line changed it.
using qvConsoleHandler = void (*)(int argc, const char* const* argv, void* user);

class qvConsoleEntry {
public:
    const char* Name() const { return m_name.c_str(); }
    // The help text as registered (printf escapes such as "%%" kept; see qv_Console_HelpForDisplay).
    const char* Help() const { return m_help.c_str(); }
    qvConsoleKind Kind() const { return m_kind; }
    qvConsoleFlags Flags() const { return m_flags; }
    bool IsVariable() const { return m_kind != qvConsoleKind::Command; }

    // The value of a variable of that kind: false (out unchanged) for any other kind.
    bool GetFloat(float& out) const;
    bool GetInt(int& out) const;
    bool GetString(std::string& out) const;
    // The value as a command line shows it ("" for a command).
    std::string ValueText() const;

    // Setters for code: clamped to the range; false for a command or another kind of variable.
    // ReadOnly limits command lines only.
    bool SetInt(int value);
    bool SetFloat(float value);
    bool SetString(std::string_view value);
    // Parses text by the variable's kind: 0, QV_ERR_INVALID_PARAM for a command or text that is
    // not a number of the kind (non-finite floats included).
    int SetFromText(std::string_view text);

    // The handler and user value may be set after registering.
    void SetHandler(qvConsoleHandler handler, void* user);
    void SetUser(void* user);
    qvConsoleHandler Handler() const;
    void* User() const;

private:
    friend struct qvConsoleEntryAccess;
    std::string m_name;
    std::string m_help;
    qvConsoleFlags m_flags = qvConsoleFlags::None;
    qvConsoleKind m_kind = qvConsoleKind::Command;
    qvConsoleHandler m_handler = nullptr;
    void* m_user = nullptr;
    int m_int = 0, m_intMin = 0, m_intMax = 0;
    float m_float = 0.0f, m_floatMin = 0.0f, m_floatMax = 0.0f;
    std::string m_string;
};

// Registers a command. 0 on success; QV_ERR_NO_MEMORY (14) when 511 entries exist;
// QV_ERR_INVALID_PARAM (30) for a null or empty name, a name with blanks or quotes, or a name
// already registered (in any case). The new entry is stored in *entry when entry is given.
int qv_Console_Register(const char* name, qvConsoleFlags flags, const char* help,
                        qvConsoleHandler handler, qvConsoleEntry** entry = nullptr);
// Registers variables, with the same results. The initial value is clamped to min..max.
int qv_Console_RegisterInt(const char* name, qvConsoleFlags flags, const char* help, int value,
                           int min, int max, qvConsoleEntry** entry = nullptr);
int qv_Console_RegisterFloat(const char* name, qvConsoleFlags flags, const char* help, float value,
                             float min, float max, qvConsoleEntry** entry = nullptr);
int qv_Console_RegisterString(const char* name, qvConsoleFlags flags, const char* help,
                              const char* value, qvConsoleEntry** entry = nullptr);

// A command or variable by name in any case, or null.
qvConsoleEntry* qv_Console_FindVariable(const char* name);
// The number of registered entries.
int qv_Console_EntryCount();
// Every entry, sorted by name without regard to case.
std::vector<qvConsoleEntry*> qv_Console_ListEntries();
// Help text as the console shows it: help texts are printf-style texts without arguments, so "%%"
// shows as "%" (the safe-area help reads "the %age ..."). Nothing else is interpreted.
std::string qv_Console_HelpForDisplay(const qvConsoleEntry& entry);

// ---- Life cycle -----------------------------------------------------------------------------
// Registers the built-in commands ("Exec", "Pipe", "Help", "List") and variables ("qv_SafeArea",
// "vid_far_clip"), puts the queue drain into the engine's frame (qv_UpdateFrame) and takes the
// command lines of qv_FileLog_Printf into the queue. Running it again does nothing.
void qv_Console_Startup();
// Stops the command thread, stops recording, leaves the frame, and empties the registry, the
// buffer and the queue. Call it before qv_Shutdown.
void qv_Console_Shutdown();

// ---- Output ---------------------------------------------------------------------------------
// Formats at most 1024 characters and appends them to the console buffer, or hands them to the
// redirect call-back when one is installed. "@" markup passes through unchanged.
void qv_Console_Printf(const char* format, ...) QV_PRINTF_LIKE(1, 2);
void qv_Console_VPrintf(const char* format, va_list args);
// The same followed by a newline.
void qv_Console_PrintLine(const char* format, ...) QV_PRINTF_LIKE(1, 2);
// One line (cut to 1024 characters) and a newline; the text is not a format.
void qv_Console_PrintText(const char* text);
// One line of at most 253 characters and a newline.
void qv_ConsolePrintfChecked(const char* format, ...) QV_PRINTF_LIKE(1, 2);
// An error line: "@C(1)Error:" in the error colour, a blank, the message (at most 1024
// characters), a newline when the message has none.
void qv_Console_PrintError(const char* format, ...) QV_PRINTF_LIKE(1, 2);
// Sets bit 0 of errorFlags and prints the message (at most 253 characters) as an error line.
void qv_ReportError(uint32_t& errorFlags, const char* format, ...) QV_PRINTF_LIKE(2, 3);
// Text as it stands, without a length limit or formatting (the console printer).
void qv_Console_Write(std::string_view text);

// The redirect call-back takes everything printed instead of the buffer. Printing from inside
// the call-back goes to the buffer, so a call-back that prints cannot recurse without end.
using qvConsoleRedirect = void (*)(const char* text, void* user);
void qv_Console_SetRedirect(qvConsoleRedirect redirect, void* user);

// A copy of everything written to the buffer is also written to stream without markup (null: off).
void qv_Console_SetEcho(std::FILE* stream);

// The buffer: the finished lines (oldest first, at most 1024 kept) and the line being written.
std::vector<std::string> qv_Console_GetLines();
std::string qv_Console_GetPartialLine();
// All of it as one text, lines joined by "\n".
std::string qv_Console_GetText();
void qv_Console_ClearBuffer();

// The text without "@C(n)", "@J(n)" and "@M" marks; any other "@" stays.
std::string qv_Console_StripMarkup(std::string_view text);

// ---- Layout ---------------------------------------------------------------------------------
// Where the console is drawn: position and size relative to the screen (0..1), their pixel
// values for the current screen, and four colour indices (text, background, border, input line).
struct qvConsoleLayout {
    float relX = 0.0f, relY = 0.0f, relWidth = 1.0f, relHeight = 0.5f;
    int x = 0, y = 0, width = 0, height = 0;
    int colours[4] = {0, 0, 0, 0};
};
// Copies the record, works out its pixels for a screen of that size (a negative size counts as
// 0) and clamps the colour indices to 0..9.
void qv_Console_ApplyLayout(const qvConsoleLayout& layout, int screenWidth, int screenHeight);
qvConsoleLayout qv_Console_GetLayout();

// True while the console's input line is open: input queries and pads read as idle meanwhile.
extern std::atomic<bool> qvConsoleInputOpen;

// ---- Command lines --------------------------------------------------------------------------
// Splits a line into words: blanks separate, double quotes group (and are removed), "//" outside
// quotes starts a comment. 0, or QV_ERR_NO_MEMORY when the line holds more than 64 words.
int qv_Console_Tokenise(std::string_view line, std::vector<std::string>& words);
// Runs one line on the calling thread: a command gets its arguments; a variable alone prints
// "name = value", with a value sets it. 0; QV_ERR_NOT_FOUND for an unknown name (with the
// console error "Unknown command '<name>'"); QV_ERR_INVALID_PARAM for a refused value or line.
// A blank or comment line does nothing and gives 0.
int qv_Console_Execute(std::string_view line);

// The command queue, with its own lock. Queue from any thread; 0, or QV_ERR_NO_MEMORY when 256
// lines wait. The drain runs the lines that were queued when it began (lines queued by their
// handlers wait for the next frame) and gives how many it ran. Call it on the main thread once
// a frame.
int qv_Console_QueueCommand(std::string_view line);
int qv_Console_RunQueuedCommands();
size_t qv_Console_QueuedCount();
// Ends the running drain after the current line; the lines after it stay queued ("Quit" uses it).
void qv_Console_BreakDrain();
// When on, the drain first prints each queued line after "> ", so a transcript shows what ran.
void qv_Console_SetInputEcho(bool on);

// Command files. Exec runs a command file (a host path; without an extension ".CFG" and ".cfg" are
// tried too): one command a line, blank lines and "//" comments skipped. The file is read whole
// first, so one larger than 1 MiB (or a device that never ends) runs no line at all. 0;
// QV_ERR_NOT_FOUND when the file cannot be opened; QV_ERR_PARAMETER_RANGE when it is too large or
// files nest deeper than 8; QV_ERR_SHORT_READ when reading fails. A failing line is reported and
// the file goes on. Names quoted in its messages show control characters as escapes.
int qv_Console_ExecFile(const char* path);
// Pipe records every line run at the top level (not the lines of command files, which their Exec
// line stands for, and not Pipe lines) into a file, flushed line by line. Starting again closes
// the previous file. 0, or QV_ERR_NOT_FOUND when the file cannot be created. A write that fails
// later is reported as a console error and ends the recording.
int qv_Console_PipeStart(const char* path);
void qv_Console_PipeStop();
bool qv_Console_PipeActive();

// ---- Command thread -------------------------------------------------------------------------
// Reads one line of input without blocking: 1 a line, 0 nothing yet, -1 end of input.
using qvConsoleInputSource = std::function<int(std::string& line)>;
// Starts the console command thread over source: it queues each line read (waiting while the
// queue is full) and sleeps 40 ms when there is nothing to read. False when it already runs, the
// source is empty or the thread cannot start.
bool qv_Console_StartThread(qvConsoleInputSource source);
// Asks the thread to stop and waits at most timeoutMs: true when it has ended (or never ran).
bool qv_Console_StopThread(uint32_t timeoutMs = 1000);
bool qv_Console_ThreadRunning();
// True once the source reported the end of its input.
bool qv_Console_InputEnded();
