// Program entry of Brannoc. Until the duel runs headless, the program is the engine console on
// standard input: the console command thread reads the lines and queues them, and the engine's
// frame (qv_UpdateFrame) runs the queue on the main thread. Output goes to standard output
// without the console's markup. The program ends with code 0 at the end of its input or on "Quit".
#include "engine/system/Console.h"
#include "engine/system/Engine.h"
#include "engine/system/Thread.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFrameMs = 16;
constexpr size_t kMaxInputLine = 64 * 1024; // longer lines are cut; the console refuses them anyway

std::atomic<bool> g_quit{false};

void cmdQuit(int, const char* const*, void*)
{
    g_quit = true;
    // Lines typed after "Quit" are not run.
    qv_Console_BreakDrain();
}

// Standard input read without blocking, so the command thread can sleep between lines and stop
// when asked. A missing or closed standard input is an empty one.
class StdinSource {
public:
    int Read(std::string& line)
    {
        if (TakeLine(line)) return 1;
        if (m_ended) return FinalLine(line);
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, 0);
        if (ready < 0) return errno == EINTR ? 0 : End(line);
        if (ready == 0) return 0;
        if (input.revents & POLLNVAL) return End(line);
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0) return (errno == EINTR || errno == EAGAIN) ? 0 : End(line);
        if (got == 0) return End(line);
        Append(chunk, size_t(got));
        return TakeLine(line) ? 1 : 0;
    }

private:
    void Append(const char* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            if (data[i] == '\n') {
                m_lines.push_back(std::move(m_partial));
                m_partial.clear();
            } else if (m_partial.size() < kMaxInputLine) {
                m_partial.push_back(data[i]);
            }
        }
    }
    bool TakeLine(std::string& line)
    {
        if (m_next >= m_lines.size()) {
            m_lines.clear();
            m_next = 0;
            return false;
        }
        line = std::move(m_lines[m_next++]);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }
    int End(std::string& line)
    {
        m_ended = true;
        return FinalLine(line);
    }
    // A last line without a newline still counts.
    int FinalLine(std::string& line)
    {
        if (m_partial.empty()) return -1;
        line = std::move(m_partial);
        m_partial.clear();
        return 1;
    }

    std::vector<std::string> m_lines;
    size_t m_next = 0;
    std::string m_partial;
    bool m_ended = false;
};

void prompt()
{
    std::fputs("> ", stdout);
    std::fflush(stdout);
}

} // namespace

int main(int, char**)
{
    if (const int rc = qv_Startup(qvStartupSettings{}); rc != 0) {
        std::fprintf(stderr, "Brannoc: the engine did not start (error %d)\n", rc);
        return 1;
    }
    qv_Console_Startup();
    qv_Console_SetEcho(stdout);
    qv_Console_Register("Quit", qvConsoleFlags::None, "Quit\nEnds the program.", cmdQuit);

    // At a terminal the typed line is already on the screen; otherwise show what runs.
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    qv_Console_SetInputEcho(!terminal);
    qv_Console_PrintLine("Brannoc engine console. Type Help for the commands and variables, Quit to end.");

    auto source = std::make_shared<StdinSource>();
    if (!qv_Console_StartThread([source](std::string& line) { return source->Read(line); })) {
        qv_Console_PrintError("The console command thread could not start");
        qv_Console_Shutdown();
        qv_Shutdown();
        return 1;
    }
    if (terminal) prompt();
    while (!g_quit) {
        // Read before the frame: once the input has ended, every line is already queued.
        const bool ended = qv_Console_InputEnded();
        const bool hadLines = qv_Console_QueuedCount() > 0;
        qv_UpdateFrame();
        if (g_quit) break;
        if (hadLines && terminal) prompt();
        if (ended && qv_Console_QueuedCount() == 0) break;
        Sleep(kFrameMs);
    }
    if (terminal && !g_quit) std::fputc('\n', stdout);
    if (!qv_Console_StopThread(1000)) std::fputs("The console command thread did not stop in time\n", stderr);
    qv_Console_Shutdown();
    std::fflush(stdout);
    qv_Shutdown();
    return 0;
}
