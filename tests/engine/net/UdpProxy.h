// A test helper: a UDP relay on 127.0.0.1 between two peers that impairs what passes, seeded so a
// run can be repeated: loss, a fixed delay plus random jitter, duplication and reordering, each
// way. Peer A sends to the A-side port and the relay forwards from its B-side socket to peer B;
// what B sends back goes to the last address A sent from. It runs on its own thread until
// stopped. Linux tc netem is not available on our machines; this stands in for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

struct UdpImpairment {
    double loss = 0;      // 0..1, each way
    int delayMs = 0;      // added to every datagram
    int jitterMs = 0;     // uniform 0..jitter added on top
    double duplicate = 0; // 0..1: sent twice
    double reorder = 0;   // 0..1: held back behind the next ones
    uint32_t seed = 1;
};

// A forger on the path: called on the relay's thread with each datagram as it arrives (side 0:
// what A sends toward B, 1: what B sends toward A), before the impairments. The datagrams it puts
// in `extra` go the same way at once, from the relay's socket that carries the true ones, so to
// the receiver they come from the true sender's address.
using UdpForger = std::function<void(int side, const std::vector<uint8_t>& datagram, std::vector<std::vector<uint8_t>>& extra)>;

class UdpProxy {
public:
    ~UdpProxy();
    void SetForger(UdpForger forger) { m_forger = std::move(forger); } // before Start
    uint64_t Forged() const { return m_forged.load(); }
    // Binds both sides (ports the system chooses); false when a socket cannot be made. Gives the
    // A-side port. peerBPort may be 0 when B is not bound yet: SetPeerBPort names it later, and
    // what A sends before then is dropped.
    bool Start(uint16_t peerBPort, const UdpImpairment& impairment, uint16_t& aSidePort);
    void SetPeerBPort(uint16_t port) { m_bPort = port; }
    void Stop();
    // The port B's datagrams come from (and A's answers are sent to).
    uint16_t BSidePort() const { return m_bSide; }
    uint64_t Forwarded() const { return m_forwarded.load(); }
    uint64_t Dropped() const { return m_dropped.load(); }
    uint64_t BytesForwarded() const { return m_bytes.load(); } // datagram payloads, both ways

private:
    void Run();
    int m_a = -1, m_b = -1;
    std::atomic<uint16_t> m_bPort{0};
    uint16_t m_bSide = 0;
    UdpImpairment m_impairment;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_forwarded{0}, m_dropped{0}, m_bytes{0}, m_forged{0};
    UdpForger m_forger;
    std::thread m_thread;
};
