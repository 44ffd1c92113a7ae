// One run of the built program in the checkout's folder, as a player or a script starts it: its
// own configuration, runtime, state and data folders below a test's home, the null sound output,
// no boxes, its output (standard output and errors together) in a file the test reads while it
// runs. The destructor kills a program that has not ended.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One run of the program in the checkout's folder, its output in a file.
class ProgramRun {
public:
    ProgramRun(const std::vector<std::string>& arguments, const fs::path& home, const std::string& name)
        : m_output(home / (name + ".out"))
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("XDG_", 0) == 0 || entry.rfind("ALSOFT_DRIVERS=", 0) == 0 || entry.rfind("ASAN_OPTIONS=", 0) == 0) continue;
            env.push_back(entry);
        }
        env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
        env.push_back("XDG_RUNTIME_DIR=" + (home / "runtime").string());
        env.push_back("XDG_STATE_HOME=" + (home / "state").string());
        env.push_back("XDG_DATA_HOME=" + (home / "data").string());
        env.push_back("XDG_CACHE_HOME=" + (home / "cache").string()); // the compiled-shader cache
        env.push_back("ALSOFT_DRIVERS=null");
        env.push_back("CI=true"); // no boxes
        // A sanitizer build's leak report at exit would turn a windowed run's code into 1 for what
        // the ranking library (loaded and unloaded at start), the desktop bus and the GL driver
        // keep; the in-process tests and the headless runs keep the leak check.
        if (std::find(arguments.begin(), arguments.end(), "-headless") == arguments.end())
            env.push_back("ASAN_OPTIONS=detect_leaks=0");
        std::vector<std::string> args = {BRANNOC_PROGRAM};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addchdir_np(&actions, BRANNOC_SOURCE_DIR);
        if (posix_spawn(&m_pid, BRANNOC_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ProgramRun()
    {
        if (m_pid > 0 && m_code == NOT_ENDED) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // The exit code, or -1 after the time (the program is then killed), or a signal's 128 + n.
    int Wait(double seconds)
    {
        if (m_pid <= 0) return -2;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (m_code == NOT_ENDED) {
            int status = 0;
            const pid_t got = ::waitpid(m_pid, &status, WNOHANG);
            if (got == m_pid) {
                m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > end) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
                m_code = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_code;
    }
    // Whether the program has ended (its code kept for Wait).
    bool Ended()
    {
        if (m_pid <= 0) return true;
        if (m_code != NOT_ENDED) return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
        m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }
    // Waits until the output holds the text (false after the time or once the program ended).
    bool WaitFor(const std::string& text, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (Output().find(text) != std::string::npos) return true;
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return Output().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Kills the program if it has not ended.
    void Stop()
    {
        if (m_pid <= 0 || m_code != NOT_ENDED) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_code = 128 + SIGKILL;
    }
    std::string Output() const { return ReadAll(m_output); }
    pid_t Pid() const { return m_pid; }
    void Signal(int number) const
    {
        if (m_pid > 0 && m_code == NOT_ENDED) ::kill(m_pid, number);
    }

private:
    static constexpr int NOT_ENDED = -100;
    fs::path m_output;
    pid_t m_pid = -1;
    int m_code = NOT_ENDED;
};
