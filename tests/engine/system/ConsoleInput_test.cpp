// The console's input stream over a pipe: lines, carriage returns, the last line without a
// newline, over-long lines refused whole, whole-block reading and the end of the input.
#include "engine/system/ConsoleInput.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// What one Read gives: a line, a refused line's length, or the end (-1) or nothing (0).
struct Got {
    int status;
    std::string line;
    size_t refused;
    bool operator==(const Got&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Got& got)
{
    return out << "{" << got.status << ", " << got.line.size() << " bytes, refused " << got.refused << "}";
}

Got ReadOne(QV::ConsoleInputReader& reader)
{
    Got got{0, {}, 0};
    got.status = reader.Read(got.line, got.refused);
    return got;
}

// A pipe holding the text, its writing end closed.
class Pipe {
public:
    explicit Pipe(const std::string& text, bool close = true)
    {
        EXPECT_EQ(::pipe(m_fd), 0);
        ::fcntl(m_fd[1], F_SETPIPE_SZ, 1 << 20);
        Write(text);
        if (close) CloseWriter();
    }
    ~Pipe()
    {
        CloseWriter();
        ::close(m_fd[0]);
    }
    void Write(const std::string& text)
    {
        for (size_t done = 0; done < text.size();) {
            const ssize_t put = ::write(m_fd[1], text.data() + done, text.size() - done);
            ASSERT_GT(put, 0);
            done += size_t(put);
        }
    }
    void CloseWriter()
    {
        if (m_fd[1] >= 0) ::close(m_fd[1]);
        m_fd[1] = -1;
    }
    int Reader() const { return m_fd[0]; }

private:
    int m_fd[2] = {-1, -1};
};

TEST(ConsoleInput, LinesAsTyped)
{
    const std::string longest(16, 'x');
    struct Case {
        const char* name;
        std::string input;
        std::vector<Got> expected; // up to the end of the input
    };
    const Case cases[] = {
        {"plain lines", "one\ntwo\n", {{1, "one", 0}, {1, "two", 0}}},
        {"carriage returns and an empty line", "a\r\n\r\n\nb\r\n", {{1, "a", 0}, {1, "", 0}, {1, "", 0}, {1, "b", 0}}},
        {"a return inside a line stays", "a\rb\n", {{1, "a\rb", 0}}},
        {"a last line without a newline", "first\nlast", {{1, "first", 0}, {1, "last", 0}}},
        {"nothing at all", "", {}},
        {"a line at the limit", longest + "\n", {{1, longest, 0}}},
        {"a line at the limit before its return", longest + "\r\n", {{1, longest, 0}}},
        {"one byte past the limit", longest + "y\nnext\n", {{1, "", 17}, {1, "next", 0}}},
        {"a long line keeps the next one whole", std::string(100000, 'q') + "\n[[\n", {{1, "", 100000}, {1, "[[", 0}}},
        {"a long last line", "ok\n" + std::string(40, 'z'), {{1, "ok", 0}, {1, "", 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe pipe(c.input);
        QV::ConsoleInputReader reader(pipe.Reader(), 16);
        std::vector<Got> got;
        for (int i = 0; i < 100; ++i) {
            Got one = ReadOne(reader);
            if (one.status == -1) break;
            if (one.status == 1) got.push_back(one);
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(ReadOne(reader).status, -1) << "the end stays the end";
    }
}

// Whatever is waiting is read at once: a long line already in the pipe is whole at the first
// call, where a block per call would need dozens of calls (and the command thread sleeps between
// calls that give nothing).
TEST(ConsoleInput, ReadsEverythingWaitingInOneCall)
{
    const std::string line(900 * 1024, 'w');
    Pipe pipe(line + "\nQuit\n", false);
    QV::ConsoleInputReader reader(pipe.Reader());
    EXPECT_EQ(ReadOne(reader), (Got{1, "", line.size()}));
    EXPECT_EQ(ReadOne(reader), (Got{1, "Quit", 0}));
    EXPECT_EQ(ReadOne(reader).status, 0) << "nothing waiting, the writer still open";
    pipe.Write("more");
    EXPECT_EQ(ReadOne(reader).status, 0) << "no whole line yet";
    pipe.Write("\n");
    EXPECT_EQ(ReadOne(reader), (Got{1, "more", 0}));
    pipe.CloseWriter();
    EXPECT_EQ(ReadOne(reader).status, -1);
}

TEST(ConsoleInput, AClosedDescriptorIsAnEndedInput)
{
    QV::ConsoleInputReader reader(-1);
    EXPECT_EQ(ReadOne(reader).status, -1);
}

} // namespace
