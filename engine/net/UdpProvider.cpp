// The socket transport over POSIX UDP. WSAStartup/WSACleanup have no counterpart here, and the
// IPX path is not built: only UDP/IPv4 is enumerated and opened.
#include "engine/net/UdpProvider.h"

#include "engine/net/DataDist.h"
#include "engine/net/PeerAuth.h"
#include "engine/net/SessionLayer.h"
#include "engine/system/ErrorCodes.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Moves bundles between the session layer and one non-blocking UDP/IPv4 socket, through a provider
// table of plain functions that share the state in s_udp. EnumConnections lists the addresses that
// can be opened, and StartConnection binds one of them to the port set beforehand. Send works out
// the targets of a bundle and writes one datagram per target, while loopback bundles skip the
// socket and wait on a queue. Receive empties that queue first, then reads the socket and checks
// each datagram before it touches the sending member. A hold period silences the socket in both
// directions but leaves loopback running.
constexpr int kReceiveBound = 1024; // refused datagrams skipped in one Receive call at most

// The one connection of the process. A socket of -1 means none is open and a holdUntil of 0 means
// no hold. Receive hands out pointers into buffer, so a record's datagram lasts only until the
// next socket read.
struct UdpState {
    bool initialised = false;
    int socket = -1;
    uint8_t medium = 0, protocol = 0;
    qvDDAddress local;
    qvDDAddress search;
    bool searchSet = false;
    uint16_t port = QV_UDP_DEFAULT_PORT;
    uint32_t sendDelay = QV_UDP_DEFAULT_SEND_DELAY_MS;
    uint32_t holdUntil = 0;
    bool joinable = true;
    qvDDBundle* loopHead = nullptr;
    uint8_t buffer[QV_DATAGRAM_HARD_LIMIT + 1] = {};
    qvUdpDropCounts drops;
};
UdpState s_udp;

sockaddr_in ToSockaddr(const qvDDAddress& address)
{
    sockaddr_in in{};
    in.sin_family = AF_INET;
    uint32_t host = 0;
    uint16_t port = 0;
    qv_NAL_Ipv4Parts(address, host, port);
    in.sin_port = htons(port);
    in.sin_addr.s_addr = htonl(host);
    return in;
}

qvDDAddress FromSockaddr(const sockaddr_in& in)
{
    return qv_NAL_Ipv4Address(ntohl(in.sin_addr.s_addr), ntohs(in.sin_port));
}

// A repeated call changes nothing until Shutdown clears the flag. The port and the search address
// are not reset here, so they may be set before this runs.
int Initialise()
{
    if (s_udp.initialised) return 0;
    s_udp.initialised = true;
    qv_Session_Reset();
    s_udp.joinable = true;
    s_udp.sendDelay = QV_UDP_DEFAULT_SEND_DELAY_MS;
    s_udp.holdUntil = 0;
    return 0;
}

int CloseSocket()
{
    if (s_udp.socket >= 0) close(s_udp.socket);
    s_udp.socket = -1;
    return 0;
}

// Also clears the local address and any hold. The port, the search address and the initialised
// flag survive, so another StartConnection can follow directly.
int StopConnection()
{
    // The bundles on the queue belong to the layer's pool, which takes them all back.
    s_udp.loopHead = nullptr;
    CloseSocket();
    s_udp.local = qvDDAddress{};
    s_udp.holdUntil = 0;
    return 0;
}

int Shutdown()
{
    StopConnection();
    s_udp.initialised = false;
    return 0;
}

void NameConnection(qvNALConnection& c, const char* name)
{
    std::snprintf(c.name, sizeof c.name, "%s", name);
}

// Appends to the caller's list and returns 0 with nothing added when bit 0 of the mask is clear.
// QV_UDP_MAX_INTERFACES limits the network adapters only; the loopback entry comes on top of it.
int EnumConnections(qvNALConnection** head, int protocolMask)
{
    if (!(protocolMask & 1)) return 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return QV_NAL_ERR_GENERIC;
    int count = 0;
    for (ifaddrs* i = list; i && count < QV_UDP_MAX_INTERFACES; i = i->ifa_next) {
        // getifaddrs may report an interface without an address, so the null test has to come
        // before the family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        // The system's loopback interface is skipped because a loopback entry is appended after
        // the loop in every successful run.
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        const uint32_t host = ntohl(in->sin_addr.s_addr);
        if ((host >> 24) == 0) continue;
        qvNALConnection* c = qv_NAL_AppendConnection(head);
        if (!c) {
            freeifaddrs(list);
            return QV_ERR_NO_MEMORY;
        }
        const bool dialUp = (i->ifa_flags & IFF_POINTOPOINT) != 0;
        NameConnection(*c, dialUp ? "WinSock: UDP/IP: Dial-up" : "WinSock: UDP/IP: Local Area Network");
        c->medium = dialUp ? 2 : 1;
        c->protocol = 2;
        // Port 0 is a placeholder: StartConnection writes the configured port over it.
        c->address = qv_NAL_Ipv4Address(host, 0);
        c->provider = &qv_Udp_Provider();
        ++count;
    }
    freeifaddrs(list);
    // A machine with only "lo" (a CI box, a laptop off line) still gets a connection, and two
    // processes on one host meet through it.
    qvNALConnection* c = qv_NAL_AppendConnection(head);
    if (!c) return QV_ERR_NO_MEMORY;
    NameConnection(*c, "Loopback Connection");
    c->medium = 3;
    c->protocol = 2;
    c->address = qv_NAL_Ipv4Address(INADDR_LOOPBACK, 0);
    c->provider = &qv_Udp_Provider();
    return 0;
}

// Opens, binds and configures the new descriptor before storing it in s_udp, so a failure closes
// it and leaves the socket at -1. A protocol other than 2 returns 0 without opening anything. An
// already open socket is closed first, which frees its port for the bind.
int StartConnection(const qvNALConnection& connection, int)
{
    if (connection.protocol != 2) return 0;
    if (s_udp.socket >= 0) CloseSocket();
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return QV_NAL_ERR_GENERIC;
    qvDDAddress bindAddress = connection.address;
    // The port sits in bytes 2 and 3 with the high byte first: 0x1234 is stored as 0x12, 0x34.
    bindAddress.data[2] = uint8_t(s_udp.port >> 8);
    bindAddress.data[3] = uint8_t(s_udp.port);
    sockaddr_in in = ToSockaddr(bindAddress);
    const int yes = 1;
    const int flags = fcntl(fd, F_GETFL, 0);
    // Without SO_BROADCAST the system refuses a send to the broadcast address, and without
    // O_NONBLOCK Receive would stall its caller whenever no datagram is waiting. The flags are
    // read first so that O_NONBLOCK is added to those already set.
    if (bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes) != 0 || flags < 0 ||
        fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        close(fd);
        return QV_NAL_ERR_GENERIC;
    }
    // Asks the system for the address really bound, since a configured port of 0 lets it pick one.
    // Receive compares senders with this address to recognise its own broadcasts.
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
        close(fd);
        return QV_NAL_ERR_GENERIC;
    }
    s_udp.socket = fd;
    s_udp.local = FromSockaddr(bound);
    if (!s_udp.searchSet) {
        const bool loop = (ntohl(in.sin_addr.s_addr) >> 24) == 127;
        s_udp.search = qv_NAL_Ipv4Address(loop ? INADDR_LOOPBACK : INADDR_BROADCAST, QV_UDP_DEFAULT_PORT);
    }
    s_udp.medium = connection.medium;
    s_udp.protocol = connection.protocol;
    s_udp.holdUntil = 0;
    qv_Session_SetLocalAddress(qv_Udp_LocalAddress);
    return 0;
}

// Stamps lastSend when the target is chosen, before any sendto, so the time is that of the first
// Send call even if a hold then delays the bundle.
void AddMemberTarget(qvDDBundle& bundle, qvDDMember& member, uint32_t now)
{
    bundle.targets.push_back(member.address);
    member.lastSend = now;
}

// Turns the destination into a list of addresses, once per bundle: targetsBuilt lets a held bundle
// keep its list when it is sent again. An unknown kind returns an error and leaves the flag as it
// was.
int BuildTargets(qvDDBundle& bundle, uint32_t now)
{
    bundle.targets.clear();
    const qvDDAddress& d = bundle.destination;
    switch (d.kind) {
    case QV_ADDR_PROVIDER:
    case QV_ADDR_BROADCAST:
        // A broadcast stays in the list as it is; Send swaps in the search address when it writes
        // the datagram.
        bundle.targets.push_back(d);
        if (qvDDMember* m = d.kind == QV_ADDR_PROVIDER ? DDFindMemberByAddress(d) : nullptr) m->lastSend = now;
        break;
    case QV_ADDR_SESSION:
        // With fewer than two members there is nobody else to reach; the list stays empty and Send
        // reports success.
        if (DDGetSessionMemberCount() < 2) break;
        for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m)) {
            // For a session address the mask names the members to leave out, whereas for
            // QV_ADDR_MEMBERS below it names those to reach.
            if ((m->flags & QV_MEMBER_LOCAL) || d.MaskHas(m->id)) continue;
            // One bit per member id in 32-bit words: id 37 is bit 5 of word 1.
            if ((bundle.sessionSkipMask[m->id >> 5] >> (m->id & 31)) & 1) continue;
            AddMemberTarget(bundle, *m, now);
        }
        break;
    case QV_ADDR_MEMBERS:
        for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m))
            if (d.MaskHas(m->id) && !(m->flags & QV_MEMBER_LOCAL)) AddMemberTarget(bundle, *m, now);
        break;
    default:
        return QV_NAL_ERR_INVALID_ADDRESS;
    }
    bundle.targetsBuilt = true;
    return 0;
}

// Returns 0 for a bundle that was sent, queued for loopback, held or without targets; the state
// bits tell a held or queued one apart. A held bundle is passed in again later and gets a fresh
// clock in its header.
int Send(qvDDBundle& bundle)
{
    const uint32_t now = DDNow();
    qv_NAL_WriteHeader(bundle.buffer.data(), uint16_t(bundle.used), 0, now);
    bundle.state &= ~QV_BUNDLE_PENDING;
    // Links the bundle itself into the queue, so it must stay alive until Receive takes it. This
    // comes before the hold and socket tests, so loopback works with neither in the way.
    if (bundle.destination.kind == QV_ADDR_LOOPBACK) {
        bundle.loopNext = s_udp.loopHead;
        s_udp.loopHead = &bundle;
        bundle.state |= QV_BUNDLE_HELD;
        return 0;
    }
    if (!bundle.targetsBuilt) {
        const int code = BuildTargets(bundle, now);
        if (code) return code;
    }
    if (bundle.targets.empty()) return 0;
    // The signed difference keeps the test right when the millisecond clock wraps: with holdUntil
    // 5 and now 0xFFFFFFFE it is -7, so the hold still stands. The moment of holdUntil itself is
    // still held.
    if (s_udp.holdUntil && int32_t(now - s_udp.holdUntil) <= 0) {
        bundle.state |= QV_BUNDLE_PENDING;
        return 0;
    }
    if (s_udp.socket < 0) return QV_NAL_ERR_INVALID_STATE;
    for (const qvDDAddress& target : bundle.targets) {
        const qvDDAddress& to = target.kind == QV_ADDR_BROADCAST ? s_udp.search : target;
        uint16_t sequence = 0;
        // Sequence numbers are counted per member, so each target gets its own; a broadcast or an
        // address that is no member's carries 0.
        qvDDMember* member = target.kind == QV_ADDR_PROVIDER ? DDFindMemberByAddress(target) : nullptr;
        if (member) {
            member->outSequence = qv_NAL_NextSequence(member->outSequence);
            sequence = member->outSequence;
        }
        // Has to precede the tag, which is computed over the buffer including this field.
        qv_PutU16(bundle.buffer.data() + 2, sequence);
        // A keyed member's datagram carries the pair's code after the messages (the header's
        // length still names the messages' end, which tells the receiver the code is there).
        size_t size = bundle.used;
        // The code is written behind the used bytes, so the buffer needs QV_AUTH_TAG_BYTES to
        // spare there. bundle.used does not grow, and the next target's code overwrites this one.
        if (qv_Auth_SendsTagged(member) && qv_Auth_Tag(*member, bundle.buffer.data(), bundle.used, bundle.buffer.data() + bundle.used))
            size += QV_AUTH_TAG_BYTES;
        sockaddr_in in = ToSockaddr(to);
        const ssize_t n = sendto(s_udp.socket, bundle.buffer.data(), size, 0,
                                 reinterpret_cast<sockaddr*>(&in), sizeof in);
        if (n < 0) {
            // A full socket buffer is a lost datagram like any other: the guaranteed layer
            // sends again, so it counts as sent.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
                ++s_udp.drops.sendBusy;
                continue;
            }
            // Any other error ends the call, and the targets after this one get nothing from it.
            ++s_udp.drops.sendErrors;
            return QV_NAL_ERR_GENERIC;
        }
    }
    return 0;
}

// Delivers at most one datagram per call. It also returns 0 when nothing is waiting, and the
// record then stays in its freshly reset state.
int Receive(qvNALReceiveRecord& record)
{
    record = qvNALReceiveRecord{};
    const uint32_t now = DDNow();
    if (qv_NAL_TakeLoopback(s_udp.loopHead, record, now)) return 0;
    if (s_udp.socket < 0) return 0;
    for (int tries = 0; tries < kReceiveBound; ++tries) {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        // MSG_TRUNC makes Linux return the datagram's full length even when it exceeds the buffer,
        // which is how the test below recognises one that was cut.
        const ssize_t n = recvfrom(s_udp.socket, s_udp.buffer, sizeof s_udp.buffer, MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
            // A refused earlier send (ICMP port unreachable) surfaces here on Linux; it says
            // nothing about the next datagram.
            if (errno == ECONNREFUSED) continue;
            return QV_NAL_ERR_GENERIC;
        }
        if (size_t(n) > QV_DATAGRAM_HARD_LIMIT) {
            ++s_udp.drops.tooLong;
            continue;
        }
        if (!qv_NAL_HeaderValid(s_udp.buffer, size_t(n))) {
            ++s_udp.drops.badMarker;
            continue;
        }
        const qvDDAddress source = FromSockaddr(from);
        if (qv_NAL_SameAddress(source, s_udp.local)) {
            ++s_udp.drops.ownBroadcast;
            continue;
        }
        // Datagrams arriving during a hold are read and discarded, so they do not pile up in the
        // socket and surface after it ends.
        if (s_udp.holdUntil && int32_t(now - s_udp.holdUntil) <= 0) {
            ++s_udp.drops.held;
            continue;
        }
        // Whether the datagram is a member's with its code is settled before anything of it
        // counts, the member's liveness included.
        qvDDMember* m = DDFindMemberByAddress(source);
        // The header's first two bytes give the length without the code, so a datagram naming 100
        // bytes counts as tagged only if exactly 100 + QV_AUTH_TAG_BYTES arrived.
        const bool tagged = size_t(n) == size_t(qv_GetU16(s_udp.buffer)) + QV_AUTH_TAG_BYTES;
        const qvAuthVerdict verdict = qv_Auth_Check(m, s_udp.buffer, size_t(n), tagged, qv_GetU16(s_udp.buffer + 2));
        if (verdict == qvAuthVerdict::Drop) continue;
        // A stranger's datagram is still delivered, but with no sender set, and the member found
        // at that address keeps its counters and times unchanged.
        if (verdict == qvAuthVerdict::Stranger) m = nullptr;
        record.datagram = s_udp.buffer;
        record.length = uint32_t(n) - (tagged ? uint32_t(QV_AUTH_TAG_BYTES) : 0);
        record.address = source;
        record.senderClock = qv_GetU32(s_udp.buffer + 8);
        record.receiveTime = record.receiveMs = now;
        if (m) {
            record.sender = m;
            m->lostDatagrams += qv_NAL_SequenceGap(m->lastSequence, qv_GetU16(s_udp.buffer + 2));
            // A clock reading of 0 is stored as 1, so lastReceive is never 0 once a datagram has
            // been accepted.
            m->lastReceive = now ? now : 1;
            m->flags &= ~QV_MEMBER_SILENT;
        }
        return 0;
    }
    return 0;
}

// Options 11 and 12 read the socket's send and receive buffer sizes and fail with a value of 0
// when no socket is open.
int GetOption(qvNALOption& option)
{
    if (option.id == 11 || option.id == 12) {
        int value = 0;
        socklen_t size = sizeof value;
        if (s_udp.socket < 0 || getsockopt(s_udp.socket, SOL_SOCKET, option.id == 11 ? SO_SNDBUF : SO_RCVBUF, &value, &size) != 0) {
            option.value = 0;
            return QV_NAL_ERR_GENERIC;
        }
        option.value = value;
        return 0;
    }
    if (option.id == 14) {
        option.value = 0; // no round-trip samples are taken
        return 0;
    }
    return QV_ERR_UNSUPPORTED;
}

// Option 6 sets the length of a hold and option 15 starts one, so a new length must be set first.
// With a delay of 500 at time 1000, traffic is held through 1500 and flows again at 1501. Unknown
// ids are ignored and still return 0.
int SetOption(const qvNALOption& option)
{
    switch (option.id) {
    case 6: s_udp.sendDelay = uint32_t(option.value < 0 ? 0 : option.value); break;
    case 15:
        s_udp.holdUntil = DDNow() + s_udp.sendDelay;
        // A sum that wraps to exactly 0 would read as no hold, so it becomes 1.
        if (!s_udp.holdUntil) s_udp.holdUntil = 1;
        break;
    case 21:
        s_udp.joinable = option.value != 0;
        qv_Session_SetJoinable(s_udp.joinable);
        break;
    default: break;
    }
    return 0;
}

bool CompareAddresses(const qvDDAddress& a, const qvDDAddress& b) { return qv_NAL_SameAddress(a, b); }

int AddressToText(char* text, size_t size, const qvDDAddress& address)
{
    if (!text || size == 0) return 0;
    uint32_t host = 0;
    uint16_t port = 0;
    if (address.kind == QV_ADDR_PROVIDER) {
        if (qv_NAL_Ipv4Parts(address, host, port))
            std::snprintf(text, size, "%u.%u.%u.%u:%u", host >> 24, (host >> 16) & 255, (host >> 8) & 255, host & 255, unsigned(port));
        else
            std::snprintf(text, size, "Address Family Error!");
    } else if (address.kind == QV_ADDR_LOOPBACK) {
        std::snprintf(text, size, "Loop Back!");
    } else {
        std::snprintf(text, size, "Address Format Error!");
    }
    return 0;
}

// Reads a decimal number of at most max; advances p.
bool ReadNumber(const char*& p, uint32_t max, uint32_t& value)
{
    // The number must start with a digit: no sign or space is accepted. On failure p may already
    // have moved, so the caller has to give up on the text.
    if (*p < '0' || *p > '9') return false;
    value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + uint32_t(*p++ - '0');
        // Checking after every digit keeps value far from overflow. The digit limit also bounds
        // leading zeros: 00255 passes, 000255 does not.
        if (++digits > 5 || value > max) return false;
    }
    return true;
}

int TextToAddress(int, qvDDAddress& address, const char* text)
{
    address = qvDDAddress{};
    if (!text) return 0;
    uint32_t part[5] = {};
    const char* p = text;
    for (int i = 0; i < 5; ++i) {
        if (!ReadNumber(p, i < 4 ? 255 : 65535, part[i])) return 0;
        // The fifth number must be followed by the end of the string, so trailing characters are
        // refused.
        const char expected = i < 3 ? '.' : i == 3 ? ':'
                                                   : '\0';
        if (*p != expected) return 0;
        if (expected) ++p;
    }
    address = qv_NAL_Ipv4Address((part[0] << 24) | (part[1] << 16) | (part[2] << 8) | part[3], uint16_t(part[4]));
    return 0;
}

qvNALProvider MakeTable()
{
    qvNALProvider p;
    p.Initialise = Initialise;
    p.Shutdown = Shutdown;
    p.EnumConnections = EnumConnections;
    p.StartConnection = StartConnection;
    p.StopConnection = StopConnection;
    p.FreeConnectionList = [](qvNALConnection* head) {
        qv_NAL_FreeConnections(head);
        return 0;
    };
    p.Send = Send;
    p.Receive = Receive;
    p.GetOption = GetOption;
    p.SetOption = SetOption;
    p.CompareAddresses = CompareAddresses;
    p.AddressToText = AddressToText;
    p.TextToAddress = TextToAddress;
    qv_Session_Install(p, qv_Udp_LocalAddress);
    return p;
}

} // namespace

// The table is built on the first call and keeps its address afterwards, which matters because
// every listed connection stores a pointer to it.
qvNALProvider& qv_Udp_Provider()
{
    static qvNALProvider table = MakeTable();
    return table;
}

// Takes effect at the next StartConnection; an open socket keeps the port it is bound to.
void qv_Udp_SetPort(uint16_t port) { s_udp.port = port; }
uint16_t qv_Udp_GetPort() { return s_udp.port; }
qvDDAddress qv_Udp_LocalAddress() { return s_udp.local; }

// The port really bound, which differs from qv_Udp_GetPort when that is 0 or was changed after the
// socket opened.
uint16_t qv_Udp_LocalPort()
{
    uint32_t host = 0;
    uint16_t port = 0;
    return qv_NAL_Ipv4Parts(s_udp.local, host, port) ? port : 0;
}

std::string qv_Udp_LocalAddressText()
{
    char text[128];
    AddressToText(text, sizeof text, s_udp.local);
    return text;
}

// Bad text leaves the previous search address in place. An accepted one is kept by later
// StartConnection calls, and neither StopConnection nor Shutdown clears it.
bool qv_Udp_SetSearchAddress(const char* text)
{
    qvDDAddress a;
    TextToAddress(0, a, text);
    if (a.kind != QV_ADDR_PROVIDER) return false;
    s_udp.search = a;
    s_udp.searchSet = true;
    return true;
}

qvDDAddress qv_Udp_SearchAddress() { return s_udp.search; }
int qv_Udp_ConnectionState() { return s_udp.socket >= 0 ? 3 : 0; }

// Relies on EnumConnections giving medium 3 to the loopback entry alone; adapters get 1 or 2. The
// result points into the caller's list and is valid only as long as that list.
const qvNALConnection* qv_Udp_FindLoopback(const qvNALConnection* list)
{
    for (; list; list = list->next)
        if (list->medium == 3) return list;
    return nullptr;
}

qvUdpDropCounts qv_Udp_DropCounts() { return s_udp.drops; }
