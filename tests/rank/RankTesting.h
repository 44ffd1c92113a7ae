// Helpers of the ranking library's tests: where the built pieces are, and running a command in
// a fresh process with its output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace rank_testing {

inline std::string fixture(const std::string& name)
{
    return std::string(BRANNOC_SOURCE_DIR) + "/tests/rank/fixtures/" + name;
}

struct Output {
    int exitCode = -1; // -1 when the process did not end normally
    std::string text;  // standard output and standard error
};

// A running command; Finish collects its output. Several can run at once.
class Child {
public:
    explicit Child(const std::string& command) : m_pipe(popen((command + " 2>&1").c_str(), "r")) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child()
    {
        if (m_pipe) pclose(m_pipe);
    }
    Output Finish()
    {
        Output out;
        if (!m_pipe) return out;
        char chunk[4096];
        size_t got = 0;
        while ((got = fread(chunk, 1, sizeof chunk, m_pipe)) > 0) out.text.append(chunk, got);
        const int status = pclose(m_pipe);
        m_pipe = nullptr;
        out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return out;
    }

private:
    FILE* m_pipe;
};

inline Output run(const std::string& command)
{
    return Child(command).Finish();
}

// The text in single quotes for the shell.
inline std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace rank_testing
