/*
 * Relays datagrams between two loopback sockets on a single background thread, delaying, dropping,
 * doubling or holding them back on the way. Start opens the sockets and launches Run; Run reads
 * each side, draws each datagram's fate and files the survivors in a queue ordered by due time,
 * then sends whatever is due. The queue and the random generator belong to that thread alone,
 * while the counters, the stop flag and B's port are atomics shared with the caller.
 */
#include "UdpProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Close-on-exec: a peer process the test starts while the relay runs must not hold its sockets.
int BindLoopback(uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof in;
    const int buffer = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    // Port 0 lets the system choose, so getsockname has to follow bind to learn the number.
    if (bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&in), &size) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(in.sin_port);
    return fd;
}

struct Pending {
    int from; // socket to send from
    sockaddr_in to;
    std::vector<uint8_t> bytes;
};

} // namespace

UdpProxy::~UdpProxy() { Stop(); }

bool UdpProxy::Start(uint16_t peerBPort, const UdpImpairment& impairment, uint16_t& aSidePort)
{
    m_a = BindLoopback(aSidePort);
    m_b = BindLoopback(m_bSide);
    // After a failure, a socket that did open stays in its member until Stop closes it.
    if (m_a < 0 || m_b < 0) return false;
    m_bPort = peerBPort;
    m_impairment = impairment;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void UdpProxy::Stop()
{
    m_stop = true;
    // Joining before closing keeps Run from using a descriptor that is already closed. A second
    // call finds no thread and both sockets at -1.
    if (m_thread.joinable()) m_thread.join();
    if (m_a >= 0) close(m_a);
    if (m_b >= 0) close(m_b);
    m_a = m_b = -1;
}

void UdpProxy::Run()
{
    std::mt19937 random(m_impairment.seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::multimap<Clock::time_point, Pending> queue;
    sockaddr_in peerA{};
    bool haveA = false;
    sockaddr_in peerB{};
    peerB.sin_family = AF_INET;
    peerB.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Larger than any UDP payload over IPv4, so no datagram is cut short.
    std::vector<uint8_t> buffer(70000);
    while (!m_stop) {
        pollfd fds[2] = {{m_a, POLLIN, 0}, {m_b, POLLIN, 0}};
        // The 1 ms limit lets queued datagrams go out on time and m_stop be noticed when nothing
        // arrives.
        poll(fds, 2, 1);
        const auto now = Clock::now();
        for (int side = 0; side < 2; ++side) {
            if (!(fds[side].revents & POLLIN)) continue;
            // The cap stops one busy side from holding up the other side and the queue.
            for (int n = 0; n < 256; ++n) {
                sockaddr_in from{};
                socklen_t size = sizeof from;
                const ssize_t got = recvfrom(side ? m_b : m_a, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &size);
                if (got < 0) break;
                if (side == 0) {
                    peerA = from;
                    haveA = true;
                }
                // Without a known address for A there is nowhere to send; this is not counted in
                // m_dropped.
                if (side == 1 && !haveA) continue;
                peerB.sin_port = htons(m_bPort.load());
                if (side == 0 && peerB.sin_port == 0) continue;
                if (m_forger) {
                    std::vector<std::vector<uint8_t>> extra;
                    m_forger(side, std::vector<uint8_t>(buffer.begin(), buffer.begin() + got), extra);
                    const sockaddr_in& to = side ? peerA : peerB;
                    for (const std::vector<uint8_t>& e : extra) {
                        sendto(side ? m_a : m_b, e.data(), e.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                        ++m_forged;
                    }
                }
                if (unit(random) < m_impairment.loss) {
                    ++m_dropped;
                    continue;
                }
                const int copies = unit(random) < m_impairment.duplicate ? 2 : 1;
                for (int c = 0; c < copies; ++c) {
                    // With jitterMs 10 the remainder of 11 adds 0 to 10 ms; each copy draws its
                    // own delay.
                    int ms = m_impairment.delayMs + (m_impairment.jitterMs ? int(random() % uint32_t(m_impairment.jitterMs + 1)) : 0);
                    if (unit(random) < m_impairment.reorder) ms += 20 + int(random() % 40);
                    Pending p{side ? m_a : m_b, side ? peerA : peerB, std::vector<uint8_t>(buffer.begin(), buffer.begin() + got)};
                    // Equal due times keep insertion order, so a fixed delay alone reorders
                    // nothing within a side.
                    queue.emplace(now + std::chrono::milliseconds(ms), std::move(p));
                }
            }
        }
        while (!queue.empty() && queue.begin()->first <= Clock::now()) {
            Pending& p = queue.begin()->second;
            sendto(p.from, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<sockaddr*>(&p.to), sizeof p.to);
            ++m_forwarded;
            m_bytes += p.bytes.size();
            queue.erase(queue.begin());
        }
    }
}
