// The crash report of the program: a handler for the fatal signals (segmentation fault, bus
// error, illegal instruction, floating-point fault, abort) that writes the signal, the faulting
// address, the thread's name and a backtrace to standard error and to a report file in the crash
// folder, then lets the signal end the process as it would have. The automation harness writes
// the same report, without a signal, after a fatal script error.
//
// What a caller must know:
// - Install once, on the main thread, before other threads start; the folder is made then, so
//   the handler itself only opens, writes and closes (what a signal handler may do).
// - Install also ignores SIGXFSZ: under a file-size limit a write that would pass it fails and
//   is reported by its writer instead of ending the process.
#pragma once

#include <string>

namespace CrashReport {

// Installs the handler; reports go to folder/"crash_<pid>.txt". False when the folder cannot be made.
bool Install(const std::string& folder);
// The report of a fatal error that is not a signal; the path written, empty when none.
std::string Write(const char* reason);
const std::string& GetPath();

} // namespace CrashReport
