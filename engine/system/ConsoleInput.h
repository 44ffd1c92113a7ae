// The console's input stream: lines read from a file descriptor (the program's standard input)
// without ever blocking, for the console command thread. Whatever is waiting is read in whole
// blocks at each call, so a long line arrives at the speed of the pipe rather than a block per
// idle wait. A line longer than the limit is refused whole: the reader says how long it was and
// drops all of it, so no cut piece of it runs and the next line stays a line of its own. A last
// line without a newline still counts; a carriage return before the newline is dropped. One
// reader is used by one thread.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

constexpr std::size_t QV_CONSOLE_MAX_INPUT_LINE = 64 * 1024; // bytes of one typed line

namespace QV {

class ConsoleInputReader {
public:
    explicit ConsoleInputReader(int fd, std::size_t maxLine = QV_CONSOLE_MAX_INPUT_LINE);

    // 1 with the next line in line (refused 0), or with a refused line's length in refused (line
    // empty); 0 when no whole line is waiting; -1 once the input has ended and every line was
    // given. A missing or closed descriptor is an input that has ended.
    int Read(std::string& line, std::size_t& refused);

private:
    bool Take(std::string& line, std::size_t& refused);
    void Append(const char* data, std::size_t size);
    void Fill(); // reads what is waiting, until a line is whole

    struct Line {
        std::string text;
        std::size_t refused = 0;
    };
    int m_fd;
    std::size_t m_maxLine;
    std::string m_partial;
    std::size_t m_partialLength = 0; // bytes of the line being read, the dropped ones included
    std::deque<Line> m_ready;        // finished lines not yet given out
    std::vector<char> m_block;
    bool m_lastReturn = false; // the line's last byte so far is a carriage return
    bool m_ended = false;
};

} // namespace QV
