// An Xvfb of a test program's own, on a free display number the server reports back. The server
// writes to /dev/null, not to the test's output: ctest waits for every holder of a test's output
// to close it, and a server that outlived its test (the test crashed, or ended without its static
// destructors) kept that test "running" until its time-out. It also ends with the thread that
// started it (start it from the test program's main thread). Stop ends it within a few seconds
// whatever state it is in.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace xserver {

struct Server {
    pid_t pid = -1;
    std::string display; // ":N", empty when the server did not start
    bool ok() const { return pid > 0 && !display.empty(); }
};

// Ends the server: asked to end, then killed if it has not after five seconds.
inline void Stop(pid_t pid)
{
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Starts Xvfb with a screen of `screen` ("1280x1024x24") and the further arguments given, and
// puts its display in DISPLAY. A server that does not start gives a Server that is not ok().
inline Server Start(const char* screen, std::initializer_list<const char*> more = {})
{
    Server server;
    int fds[2];
    if (::pipe(fds) != 0) return server;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(0); // the test ended before the line above
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        const std::string fd = std::to_string(fds[1]);
        std::vector<const char*> args = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(nullptr);
        ::execvp("Xvfb", const_cast<char* const*>(args.data()));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return server;
    }
    std::string number;
    char c = 0;
    while (number.size() < 16 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        Stop(pid);
        return server;
    }
    server.pid = pid;
    server.display = ":" + number;
    ::setenv("DISPLAY", server.display.c_str(), 1);
    return server;
}

} // namespace xserver
