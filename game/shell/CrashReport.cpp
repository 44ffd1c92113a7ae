#include "game/shell/CrashReport.h"

#include "engine/system/Thread.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

std::string g_path;
char g_pathBuffer[4096] = {};

constexpr int SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void writeText(int fd, const char* text) { (void)!::write(fd, text, std::strlen(text)); }

void writeNumber(int fd, unsigned long long value, int base)
{
    char digits[32];
    int at = 31;
    digits[at] = '\0';
    do {
        const int digit = int(value % unsigned(base));
        digits[--at] = char(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= unsigned(base);
    } while (value && at > 0);
    writeText(fd, digits + at);
}

// Only async-signal-safe calls: the report is written field by field.
void writeReport(int fd, const char* reason, int signal, const void* address)
{
    writeText(fd, "Brannoc crash report\nreason: ");
    writeText(fd, reason);
    writeText(fd, "\nsignal: ");
    writeNumber(fd, unsigned(signal), 10);
    writeText(fd, "\naddress: 0x");
    writeNumber(fd, reinterpret_cast<uintptr_t>(address), 16);
    char name[32] = {};
    writeText(fd, "\nthread: ");
    writeText(fd, qv_Thread_GetName(name, sizeof name) ? name : "?");
    writeText(fd, "\nbacktrace:\n");
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
}

void onFatalSignal(int signal, siginfo_t* info, void*)
{
    const char* reason = signal == SIGSEGV  ? "segmentation fault"
                         : signal == SIGBUS ? "bus error"
                         : signal == SIGILL ? "illegal instruction"
                         : signal == SIGFPE ? "floating-point fault"
                                            : "abort";
    writeReport(STDERR_FILENO, reason, signal, info ? info->si_addr : nullptr);
    if (g_pathBuffer[0]) {
        const int fd = ::open(g_pathBuffer, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            writeReport(fd, reason, signal, info ? info->si_addr : nullptr);
            ::close(fd);
        }
    }
    // The default action ends the process as the signal would have.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

namespace CrashReport {

bool Install(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return false;
    g_path = (std::filesystem::path(folder) / ("crash_" + std::to_string(::getpid()) + ".txt")).string();
    std::snprintf(g_pathBuffer, sizeof g_pathBuffer, "%s", g_path.c_str());
    // The handler runs on its own stack, so a stack overflow is reported too.
    static char alternate[64 * 1024];
    stack_t stack = {};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : SIGNALS) ::sigaction(signal, &action, nullptr);
    // A write past the process's file-size limit fails with EFBIG, and its writer says so (a
    // profile's save keeps the last good file), instead of the signal ending the game.
    ::signal(SIGXFSZ, SIG_IGN);
    return true;
}

std::string Write(const char* reason)
{
    if (g_path.empty()) return "";
    const int fd = ::open(g_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return "";
    writeReport(fd, reason, 0, nullptr);
    ::close(fd);
    return g_path;
}

const std::string& GetPath() { return g_path; }

} // namespace CrashReport
