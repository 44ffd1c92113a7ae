// The socket transport: a provider over POSIX UDP/IPv4 datagram sockets (non-blocking, broadcast
// allowed). It lists the interfaces that are up, and a loopback connection on 127.0.0.1 so a host
// with only "lo" can still start one; it frames datagrams with the 12-byte header, keeps the
// per-member sequence accounting, and keeps a last-in, first-out queue of datagrams this machine
// sends to itself. There is no receive thread: Receive drains the socket on the main thread.
// The search ("broadcast") address is kept apart from the bound port, so two processes on one
// host can both host and search; on the loopback connection it is a unicast 127.0.0.1 port.
// Tests bind port 0 and read the ephemeral port back with qv_Udp_LocalPort.
#pragma once

#include "engine/net/NAL.h"

#include <string>

constexpr uint16_t QV_UDP_DEFAULT_PORT = 50000;
constexpr int QV_UDP_MAX_INTERFACES = 16;
constexpr uint32_t QV_UDP_DEFAULT_SEND_DELAY_MS = 1000;

// The provider's table (not installed by this call).
qvNALProvider& qv_Udp_Provider();

// The port the next connection binds (default 50000; 0: an ephemeral port).
void qv_Udp_SetPort(uint16_t port);
uint16_t qv_Udp_GetPort();
// The bound address and port of the running connection (0 without one).
qvDDAddress qv_Udp_LocalAddress();
uint16_t qv_Udp_LocalPort();
std::string qv_Udp_LocalAddressText();
// The search address as "a.b.c.d:port"; false for a text that is not one.
bool qv_Udp_SetSearchAddress(const char* text);
qvDDAddress qv_Udp_SearchAddress();
// 3 while a socket is open, else 0.
int qv_Udp_ConnectionState();
// The connection of the list that is the loopback one, or null.
const qvNALConnection* qv_Udp_FindLoopback(const qvNALConnection* list);
// Counts of datagrams the provider refused before the layer saw them.
struct qvUdpDropCounts {
    uint32_t badMarker = 0, tooLong = 0, ownBroadcast = 0, held = 0, sendErrors = 0, sendBusy = 0;
};
qvUdpDropCounts qv_Udp_DropCounts();
