// The engine's logs: the script log file, the print-to-memory trace ring, the file log and the
// debug output.
// The script log ("SCRIPT_LOG.TXT" unless a path is set) is truncated by the first line of a run
// and flushed after every line, so a crash keeps everything written before it; it has its own
// lock and may be written from any thread. Print-to-memory lines are kept only while a trace ring
// exists (none is made by default), and a dump writes the lines not yet dumped with CR LF ends.
// The debug output goes nowhere: qv_DebugPrintf does not even read its format.
// All formats here are the code's own printf formats, never text from data.
#pragma once

#include <cstddef>
#include <functional>

#ifndef QV_PRINTF_LIKE
#define QV_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#endif

// ---- Script log ----------------------------------------------------------------------------
constexpr std::size_t QV_SCRIPTLOG_PATH_SIZE = 512;  // path buffer, terminator included
constexpr std::size_t QV_SCRIPTLOG_LINE_SIZE = 1024; // one line, its line end included
constexpr const char* QV_SCRIPTLOG_DEFAULT_NAME = "SCRIPT_LOG.TXT";

// Appends one formatted line (cut to 1023 characters) and a line end.
void qv_ScriptLog_Printf(const char* format, ...) QV_PRINTF_LIKE(1, 2);
// Appends formatted text (at most 1024 characters) without a line end. The level is the
// caller's message class (the material loader uses 0x20); every level is written.
void qv_ScriptLog_PrintfNoLine(int level, const char* format, ...) QV_PRINTF_LIKE(2, 3);
// Chooses the log file; null or empty means "SCRIPT_LOG.TXT". Closes an open log, and the next
// line starts the chosen file anew. False (path unchanged) when the path does not fit the
// 512-character buffer.
bool qv_ScriptLog_SetPath(const char* path);
// The path lines go to.
const char* qv_ScriptLog_GetPath();
// Closes the log when it is open. A later line reopens it and appends: only the first line
// after a path is chosen (or at start) truncates the file.
void qv_ScriptLog_Close();
bool qv_ScriptLog_IsOpen();

// Flushes every open log and the standard streams; the fatal report calls it before ending.
void qv_Log_FlushAll();

// ---- Debug output ---------------------------------------------------------------------------
// Accepts a debug message and writes it nowhere. The format is not read at all, so callers'
// "%z" wide-string markers (not a valid C conversion) are harmless.
void qv_DebugPrintf(const char* format, ...);

// ---- Print to memory ------------------------------------------------------------------------
constexpr std::size_t QV_PRINTTOMEMORY_LINE_SIZE = 4096; // one line, terminator included
constexpr const char* QV_PRINTTOMEMORY_DEFAULT_NAME = "PrintToMemory.txt";

// When the trace ring exists, formats one trace line under the trace lock and keeps it there;
// without a ring the format is not read.
// The line number is the caller's and is not used.
void qv_PrintToMemory(int line, const char* format, ...) QV_PRINTF_LIKE(2, 3);
// Makes (or remakes, emptied) the trace ring with room for the given number of lines; 0 removes
// it. Without a ring nothing is kept and dumps write nothing.
void qv_PrintToMemory_CreateRing(std::size_t lines);
bool qv_PrintToMemory_RingExists();
// Writes the ring's lines not yet written to "PrintToMemory.txt" or the named file (mode "wb",
// CR LF line ends). Gives the number of lines written: 0, without creating a file, when there is
// no ring or nothing new; -1 when the file cannot be opened (the lines stay unwritten) or the
// name is null or empty.
int qv_PrintToMemory_Dump();
int qv_PrintToMemory_DumpTo(const char* fileName);

// ---- File log -------------------------------------------------------------------------------
enum : unsigned {
    QV_FILELOG_COMMAND = 0x4, // run the line as a console command
};
constexpr std::size_t QV_FILELOG_LINE_SIZE = 256; // one line, terminator included

// Formats a line of at most 255 characters. With QV_FILELOG_COMMAND the line is handed to the
// command runner (the console installs it); without a runner, or without the flag, the line goes
// to the debug output, that is nowhere.
void qv_FileLog_Printf(unsigned flags, const char* format, ...) QV_PRINTF_LIKE(2, 3);
// Installs the runner for command lines; an empty function removes it.
void qv_FileLog_SetCommandRunner(std::function<void(const char*)> runner);
