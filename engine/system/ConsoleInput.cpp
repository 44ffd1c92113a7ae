// Non-blocking line reading for the console command thread.
#include "engine/system/ConsoleInput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace QV {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

} // namespace

ConsoleInputReader::ConsoleInputReader(int fd, std::size_t maxLine) : m_fd(fd), m_maxLine(maxLine) {}

int ConsoleInputReader::Read(std::string& line, std::size_t& refused)
{
    if (Take(line, refused)) return 1;
    if (!m_ended) Fill();
    if (Take(line, refused)) return 1;
    if (!m_ended) return 0;
    // A last line without a newline still counts.
    if (m_partialLength == 0) return -1;
    Append("\n", 1);
    return Take(line, refused) ? 1 : -1;
}

bool ConsoleInputReader::Take(std::string& line, std::size_t& refused)
{
    if (m_ready.empty()) return false;
    Line& next = m_ready.front();
    line = std::move(next.text);
    refused = next.refused;
    m_ready.pop_front();
    return true;
}

// Keeps at most the limit of a line; past it the bytes are only counted, and the line is given
// out as refused when its newline comes.
void ConsoleInputReader::Append(const char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != '\n') {
            if (++m_partialLength <= m_maxLine + 1) m_partial.push_back(data[i]);
            m_lastReturn = data[i] == '\r';
            continue;
        }
        if (m_lastReturn) {
            if (m_partialLength == m_partial.size()) m_partial.pop_back();
            --m_partialLength;
        }
        m_lastReturn = false;
        Line done;
        if (m_partialLength > m_maxLine) done.refused = m_partialLength;
        else done.text = std::move(m_partial);
        m_ready.push_back(std::move(done));
        m_partial.clear();
        m_partialLength = 0;
    }
}

// Reads block after block while input is waiting, and stops once a line is whole, so a fast
// writer cannot keep the reader here.
void ConsoleInputReader::Fill()
{
    if (m_fd < 0) {
        m_ended = true;
        return;
    }
    if (m_block.empty()) m_block.resize(kBlock);
    while (m_ready.empty()) {
        pollfd input{m_fd, POLLIN, 0};
        const int ready = ::poll(&input, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return;
        if (ready < 0 || (input.revents & POLLNVAL)) {
            m_ended = true;
            return;
        }
        const ssize_t got = ::read(m_fd, m_block.data(), m_block.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (got <= 0) {
            m_ended = true;
            return;
        }
        Append(m_block.data(), std::size_t(got));
    }
}

} // namespace QV
