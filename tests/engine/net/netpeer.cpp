// Two processes on 127.0.0.1 through the socket transport, for the "net" tests.
//   netpeer pair --case <name> [--count n] [--loss p --delay ms --jitter ms --dup p --reorder p]
// starts a receiving peer ("host"), the impairment relay when asked, and a sending peer
// ("join") that reaches the host through it; it prints both peers' result lines and exits 0
// only when both report "ok". The cases: "unguaranteed" (every length from 3 to 1252 bytes,
// byte-exact), "guaranteed" (n messages exactly once, the ordered ones in order per stream,
// and no give-ups), "block" (a 1 MiB random data block intact). The joining peer finds the host
// by a session search at its address and joins through the session handshake.
//   netpeer trio --case session [--transport storefront]
// starts a host (A), a joiner (B) and, once B is in, a second joiner (C): C learns of B, the
// host's player and B's requested player reach every member (B's own word only B), B leaves,
// then the host leaves without migration and C loses the session. Every loop has a deadline.
// Over the storefront the three are users of one temporary store folder: A hosts a lobby, B and
// C find it by a lobby search and join through the lobby and the handshake.
//   netpeer relay [--loss p --delay ms --jitter ms --dup p --reorder p --seed n] [--trace file]
// is the impairment relay alone, for a script's own two processes (see RunRelay).
//   netpeer migrate
// over the storefront: A hosts (member 0), B and C join (members 1 and 2); once both are in,
// A is killed (SIGKILL). Each survivor decides the host is lost after a second of silence, and
// both must finish the migration with member 1 as host within 3 s of that decision, at run
// level 3, with the lobby's game server naming B.
#include "UdpProxy.h"

#include "engine/net/DataDist.h"
#include "engine/net/HostMigration.h"
#include "engine/net/SessionLayer.h"
#include "engine/net/SteamProvider.h"
#include "engine/net/UdpProvider.h"
#include "engine/storefront/SteamLobby.h"
#include "engine/storefront/SteamUtility.h"
#include "engine/system/Clock.h"
#include "engine/system/Hash.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Each peer's own deadline. A case that passes ends long before it, every loop waiting on what it
// checks; the room is for a loaded machine (a sanitizer build with the whole suite beside it).
int kDeadlineMs = 90000;
constexpr uint32_t kBlockBytes = 1u << 20;

struct Args {
    std::string role, caseName, to, transport = "udp";
    uint32_t count = 10000;
    UdpImpairment impairment;
    bool proxy = false;
    std::string trace; // relay: where each datagram is written as it arrives (none: nowhere)
};

struct Peer {
    Args args;
    uint16_t data = 0, gdata = 0, odata = 0, done = 0;
    qvDDMember* other = nullptr;
    bool greeted = false, finished = false, failed = false;
    std::string detail;
    std::vector<uint8_t> seen; // guaranteed: serials received
    uint32_t received = 0, duplicates = 0, disorder = 0, corrupt = 0, giveUps = 0;
    uint32_t lastSerial[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
};
Peer g_peer;

uint8_t Pattern(uint32_t length, uint32_t i) { return uint8_t(length * 31 + i * 7); }

std::vector<uint8_t> BlockBytes()
{
    std::vector<uint8_t> b(kBlockBytes);
    std::mt19937 random(99);
    for (uint8_t& x : b) x = uint8_t(random());
    return b;
}

void SendDone(bool ok)
{
    qvDDSendRequest r;
    r.requestFlags = QV_SEND_LENGTH;
    r.length = 4;
    r.classId = g_peer.done;
    r.destination = QV_DEST_MEMBER;
    r.member = g_peer.other;
    if (DDSend(r) == 0) r.message[3] = ok ? 1 : 0;
}

int OnData(const qvDDMessageInfo& info)
{
    Peer& p = g_peer;
    const uint32_t length = info.length;
    bool ok = length >= 3 && length <= 1252;
    for (uint32_t i = 4; ok && i < length; ++i) ok = info.message[i] == Pattern(length, i);
    if (!ok) {
        ++p.corrupt;
        return 0;
    }
    if (p.seen.empty()) p.seen.assign(1253, 0);
    if (!p.seen[length]) {
        p.seen[length] = 1;
        if (++p.received == 1250 && !p.finished) {
            p.finished = true;
            p.detail = "1250 lengths byte-exact";
            SendDone(p.corrupt == 0);
        }
    }
    return 0;
}

int OnGuaranteed(const qvDDMessageInfo& info)
{
    Peer& p = g_peer;
    if (info.length < 8) return ++p.corrupt, 0;
    const uint32_t serial = qv_GetU32(info.message + 4);
    const int stream = info.message[3];
    if (serial >= p.args.count) return ++p.corrupt, 0;
    if (p.seen.empty()) p.seen.assign(p.args.count, 0);
    if (p.seen[serial]++) ++p.duplicates;
    else ++p.received;
    if (stream == 1 || stream == 2) {
        const int s = stream - 1;
        if (p.lastSerial[s] != 0xFFFFFFFFu && serial <= p.lastSerial[s]) ++p.disorder;
        p.lastSerial[s] = serial;
    }
    if (p.received == p.args.count && !p.finished) {
        p.finished = true;
        char text[160];
        std::snprintf(text, sizeof text, "%u received, %u duplicates, %u out of order", p.received, p.duplicates, p.disorder);
        p.detail = text;
        SendDone(p.duplicates == 0 && p.disorder == 0 && p.corrupt == 0);
    }
    return 0;
}

int OnFailed(const qvDDMessageInfo&) { return ++g_peer.giveUps, 0; }

int OnDone(const qvDDMessageInfo& info)
{
    g_peer.finished = true;
    g_peer.failed = info.length < 4 || info.message[3] != 1;
    g_peer.detail = g_peer.failed ? "the receiver reported faults" : "the receiver has everything";
    return 0;
}

void OnBlock(uint16_t, std::vector<uint8_t>&& data, uint32_t length, qvDDMember*, uint32_t)
{
    Peer& p = g_peer;
    const std::vector<uint8_t> expected = BlockBytes();
    const bool ok = length == kBlockBytes && data.size() >= length && std::memcmp(data.data(), expected.data(), length) == 0;
    p.finished = true;
    p.detail = ok ? "1 MiB block intact" : "block damaged or short";
    SendDone(ok);
}

uint16_t Register(const char* name, uint16_t flags, qvDDHandler handler, qvDDHandler failed = nullptr)
{
    qvDDClassDesc d;
    d.name = name;
    d.flags = flags;
    d.handler = handler;
    d.failed = failed;
    DDRegisterMessageClass(d);
    return d.id;
}

qvDDMember* FirstRemote()
{
    for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m))
        if (!(m->flags & QV_MEMBER_LOCAL) && (m->migrationMask >> m->id) & 1) return m;
    return nullptr;
}

// Finds the session at the search address and joins it, one step a frame: 131 while it runs,
// 0 once joined. A failed search or join starts again (the deadline bounds it).
struct Meeting {
    bool found = false;
    qvDDSessionDesc session;
    int searches = 0, joins = 0, lastCode = 0;

    int Step()
    {
        if (DDGetRunLevel() == 3) return 0;
        if (!found) {
            void* head = nullptr;
            const int code = DDGetProvider()->EnumSessions(&head, 0, 1);
            if (code == QV_NAL_PENDING_SEARCH) return QV_NAL_PENDING_JOIN;
            ++searches;
            const auto* list = static_cast<const std::list<qvDDSessionDesc>*>(head);
            if (code == 0 && list && !list->empty()) {
                session = list->front();
                found = true;
            }
            return QV_NAL_PENDING_JOIN;
        }
        const int code = DDJoinSession(session);
        if (code == QV_NAL_PENDING_JOIN) return code;
        if (code != 0) {
            ++joins;
            lastCode = code;
            found = false;
            return QV_NAL_PENDING_JOIN;
        }
        return 0;
    }
};

bool g_storefront = false;

// This process's datagram sockets get a receive buffer as large as the system lets a process ask
// for (4 MiB here): a peer that a loaded machine leaves unscheduled for a while finds what came
// meanwhile still queued rather than dropped by the kernel (the unguaranteed case counts every
// datagram, and a lossless link must lose none).
void WidenReceiveBuffers()
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        const int fd = std::atoi(it->path().filename().c_str());
        int type = 0;
        socklen_t length = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_DGRAM) continue;
        const int bytes = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
}

void Frame()
{
    if (g_storefront) qv_Steam_RunCallbacks();
    DDFlush(0x7F);
    DDService();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
}

int RunPeer(Args args)
{
    Peer& p = g_peer;
    p.args = args;
    qv_Time_Start();
    if (DDInitialise() != 0 || qv_Session_RegisterClasses() != 0) return 2;
    p.data = Register("NetPeer Data", 0, OnData);
    p.gdata = Register("NetPeer Guaranteed", DDCLASS_GUARANTEED, OnGuaranteed, OnFailed);
    p.odata = Register("NetPeer Ordered", DDCLASS_GUARANTEED | DDCLASS_ORDERED, OnGuaranteed, OnFailed);
    p.done = Register("NetPeer Done", DDCLASS_GUARANTEED, OnDone);
    DDSetDataBlockHandler(OnBlock);
    qv_NAL_InstallProvider(qv_Udp_Provider());
    qv_Udp_SetPort(0);
    qvNALConnection* list = nullptr;
    DDEnumerateConnections(&list, 1);
    const qvNALConnection* loop = qv_Udp_FindLoopback(list);
    if (!loop || DDStartConnection(*loop) != 0) return 2;
    qv_NAL_FreeConnections(list);
    WidenReceiveBuffers();
    std::printf("PORT %u\n", unsigned(qv_Udp_LocalPort()));
    std::fflush(stdout);
    if (args.role == "host") {
        qvDDSessionDesc session;
        std::snprintf(session.name, sizeof session.name, "netpeer");
        session.playerLimit = 2;
        session.memberLimit = 2;
        if (DDHostSession(session) != 0) return 2;
    } else if (!qv_Udp_SetSearchAddress(args.to.c_str())) {
        return 2;
    }
    const uint32_t start = uint32_t(qv_Time_RealMillisecondsRaw());
    auto elapsed = [&] { return uint32_t(qv_Time_RealMillisecondsRaw()) - start; };
    Meeting meeting;
    uint32_t nextLength = 3, nextSerial = 0;
    bool blockSent = false;
    uint32_t finishedAt = 0;
    while (elapsed() < uint32_t(kDeadlineMs)) {
        if (args.role == "host" && !p.other) p.other = FirstRemote();
        if (args.role == "join") {
            if (!p.greeted && meeting.Step() == 0) {
                p.greeted = true;
                p.other = DDGetHostMember();
            }
            if (p.greeted && args.caseName == "unguaranteed") {
                for (int i = 0; i < 4 && nextLength <= 1252; ++i, ++nextLength) {
                    qvDDSendRequest r;
                    r.requestFlags = QV_SEND_LENGTH;
                    r.classId = p.data;
                    r.destination = QV_DEST_MEMBER;
                    r.member = p.other;
                    r.length = nextLength;
                    if (DDSend(r) != 0) return 3;
                    for (uint32_t b = 4; b < nextLength; ++b) r.message[b] = Pattern(nextLength, b);
                }
            }
            if (p.greeted && args.caseName == "guaranteed") {
                while (nextSerial < args.count && DDGuaranteedPending() < 300) {
                    const int kind = int(nextSerial % 3); // 0 plain, 1 ordered to the member, 2 ordered session-wide
                    qvDDSendRequest r;
                    r.requestFlags = QV_SEND_LENGTH;
                    r.classId = kind ? p.odata : p.gdata;
                    r.destination = kind == 2 ? QV_DEST_SESSION : QV_DEST_MEMBER;
                    r.member = p.other;
                    r.length = 12;
                    if (DDSend(r) != 0) return 3;
                    r.message[3] = uint8_t(kind);
                    qv_PutU32(r.message + 4, nextSerial++);
                }
            }
            if (p.greeted && args.caseName == "block" && !blockSent) {
                const std::vector<uint8_t> b = BlockBytes();
                blockSent = DDSendDataBlock(p.other, 1, b.data(), kBlockBytes) == 0;
            }
        }
        Frame();
        if (p.finished && !finishedAt) finishedAt = elapsed();
        // The last word is guaranteed: stay until it is acknowledged (or a short while).
        if (p.finished && (DDGuaranteedPending() == 0 || elapsed() - finishedAt > 3000)) break;
    }
    for (int i = 0; i < 200; ++i) Frame(); // answer the peer's resends of the last messages
    const bool ok = p.finished && !p.failed && p.corrupt == 0 && p.giveUps == 0;
    qvDDState state;
    DDGetState(state);
    const qvDDDropCounts drops = DDGetDropCounts();
    std::printf("RESULT %s %s: %s; give-ups %u, corrupt %u; datagrams %u sent, %u received; %u refused\n", ok ? "ok" : "fail",
                args.role.c_str(), p.finished ? p.detail.c_str() : "deadline passed", p.giveUps, p.corrupt, state.datagramsSent,
                state.datagramsReceived, drops.badSizes + drops.badMarker + drops.shortDatagram + drops.longDatagram + drops.notJoined + drops.nonMemberGuaranteed);
    std::fflush(stdout);
    if (!ok) {
        const qvUdpDropCounts u = qv_Udp_DropCounts();
        std::printf("  %s refused: hold overflow %u, short %u, long %u, marker %u, sizes %u, not joined %u, stranger %u, repeats %u; socket: marker %u, long %u, own %u, held %u, send errors %u, busy %u\n",
                    args.role.c_str(), drops.holdOverflow, drops.shortDatagram, drops.longDatagram, drops.badMarker, drops.badSizes, drops.notJoined,
                    drops.nonMemberGuaranteed, drops.repeats, u.badMarker, u.tooLong, u.ownBroadcast, u.held, u.sendErrors, u.sendBusy);
        const qvSessionDropCounts sd = qv_Session_DropCounts();
        std::printf("  %s session: %d searches, %d failed joins (last %d), %d members; refused: not from host %u, reply elsewhere %u, pre-join from member %u, stranger %u\n",
                    args.role.c_str(), meeting.searches, meeting.joins, meeting.lastCode, DDGetSessionMemberCount(), sd.notFromHost,
                    sd.joinReplyElsewhere, sd.prejoinFromMember, sd.notMember);
    }
    DDShutdown();
    return ok ? 0 : 1;
}

// Runs a child with the given arguments, its standard output to a pipe.
pid_t Spawn(const std::vector<std::string>& args, int& out)
{
    // The argument list is made before the fork: the relay's thread may hold the allocator's lock
    // at that moment, and a child that allocates before exec would wait on it for ever.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(fds[1]);
    out = fds[0];
    return pid;
}

// One line of a child's output within ms milliseconds of the engine's real clock; false on a
// time-out or the end of the output, with what came so far in line.
bool ReadLineWithin(int fd, int ms, std::string& line)
{
    line.clear();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char c = 0;
        if (read(fd, &c, 1) != 1) return false;
        if (c == '\n') return true;
        line += c;
    }
}

// A child's first line is its port; a peer that gets no further than its start says so at once.
constexpr int kStartLineMs = 30000;
// A child that has not joined by its own deadline prints its result and ends: the parent waits
// that long and a little more for the line before it gives up on it.
int LineLimitMs() { return kDeadlineMs + 10000; }
// How long the parent waits for a child's exit: its deadline and room to say its result. A peer
// that has its result ends at once, so this bounds only a failing run.
int ExitLimitS() { return LineLimitMs() / 1000; }
// A peer whose partner is done lingers a little to answer the last resends, then ends.
constexpr int kLingerLimitS = 30;

// Waits for the child's line and says what came instead (its result line, part of a line, or
// nothing in time), so a failed wait is read from the log, not from the test's time limit.
bool ExpectLine(int fd, const char* role, const std::string& want, int ms, std::string* got = nullptr)
{
    std::string line;
    const bool whole = ReadLineWithin(fd, ms, line);
    if (got) *got = line;
    if (whole && (want.empty() || line == want)) return true;
    std::printf("netpeer: %s: waited for \"%s\"; %s \"%s\"\n", role, want.empty() ? "a line" : want.c_str(),
                whole ? "got" : "no whole line in time or the output ended; so far", line.c_str());
    std::fflush(stdout);
    return false;
}

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    return text;
}

int Wait(pid_t pid, int seconds)
{
    for (int i = 0; i < seconds * 100; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 124;
}

int RunPair(const Args& args)
{
    std::vector<std::string> common = {"netpeer", "--case", args.caseName, "--count", std::to_string(args.count)};
    std::vector<std::string> host = common;
    host.insert(host.begin() + 1, "host");
    int hostOut = -1;
    const pid_t hostPid = Spawn(host, hostOut);
    if (hostPid < 0) return 2;
    std::string portLine;
    unsigned port = 0;
    if (!ExpectLine(hostOut, "host", "", kStartLineMs, &portLine) || std::sscanf(portLine.c_str(), "PORT %u", &port) != 1) {
        Wait(hostPid, 0);
        std::printf("%s", ReadAll(hostOut).c_str());
        return 2;
    }
    UdpProxy proxy;
    uint16_t target = uint16_t(port);
    if (args.proxy && !proxy.Start(uint16_t(port), args.impairment, target)) return 2;
    std::vector<std::string> join = common;
    join.insert(join.begin() + 1, "join");
    join.push_back("--to");
    join.push_back("127.0.0.1:" + std::to_string(target));
    int joinOut = -1;
    const pid_t joinPid = Spawn(join, joinOut);
    if (joinPid < 0) return 2;
    ExpectLine(joinOut, "join", "", kStartLineMs); // its port line; the result says the rest
    const int joinCode = Wait(joinPid, ExitLimitS());
    const int hostCode = Wait(hostPid, kLingerLimitS);
    proxy.Stop();
    std::printf("%s%s", ReadAll(hostOut).c_str(), ReadAll(joinOut).c_str());
    if (args.proxy) std::printf("relay: %llu forwarded, %llu dropped\n", static_cast<unsigned long long>(proxy.Forwarded()), static_cast<unsigned long long>(proxy.Dropped()));
    std::printf("exit codes: host %d, join %d\n", hostCode, joinCode);
    return hostCode == 0 && joinCode == 0 ? 0 : 1;
}

// ---- Three machines in one session ----------------------------------------------------------
struct TrioView {
    int remotes = 0;
    qvDDPlayerRecord* ann = nullptr;
    qvDDPlayerRecord* bob = nullptr;
};

TrioView Look()
{
    TrioView v;
    for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m))
        if (!(m->flags & QV_MEMBER_LOCAL)) ++v.remotes;
    qvDDPlayerRecord* p = nullptr;
    for (DDGetFirstPlayer(&p); p; DDGetNextPlayer(&p)) {
        if (p->name == L"Ann") v.ann = p;
        if (p->name == L"Bob") v.bob = p;
    }
    return v;
}

// Starts the layer over the storefront: this process's user is BRANNOC_STOREFRONT_USER.
bool StartStorefront()
{
    g_storefront = true;
    if (qv_Steam_Initialise("netpeer") != 0 || qv_Steam_StartTransport() != 0) return false;
    qvNALConnection* list = nullptr;
    DDEnumerateConnections(&list, 1);
    const qvNALConnection* loop = qv_Udp_FindLoopback(list);
    const bool ok = loop && DDStartConnection(*loop) == 0;
    qv_NAL_FreeConnections(list);
    WidenReceiveBuffers();
    return ok;
}

int RunTrioPeer(const Args& args)
{
    qv_Time_Start();
    if (args.transport == "storefront") {
        if (!StartStorefront()) return 2;
        std::printf("PORT 0\n");
    } else {
        if (DDInitialise() != 0 || qv_Session_RegisterClasses() != 0) return 2;
        qv_NAL_InstallProvider(qv_Udp_Provider());
        qv_Udp_SetPort(0);
        qvNALConnection* list = nullptr;
        DDEnumerateConnections(&list, 1);
        const qvNALConnection* loop = qv_Udp_FindLoopback(list);
        if (!loop || DDStartConnection(*loop) != 0) return 2;
        qv_NAL_FreeConnections(list);
        WidenReceiveBuffers();
        std::printf("PORT %u\n", unsigned(qv_Udp_LocalPort()));
    }
    std::fflush(stdout);
    const std::string role = args.role;
    if (role == "a") {
        qvDDSessionDesc session;
        std::snprintf(session.name, sizeof session.name, "Trio");
        session.playerLimit = 4;
        session.memberLimit = 4;
        session.gameType = "duel";
        session.gameVariant = "trio";
        if ((g_storefront ? DDHostSessionWait(session) : DDHostSession(session)) != 0) return 2;
        qvNetworkPlayerDesc ann;
        std::snprintf(ann.name, sizeof ann.name, "Ann");
        if (DDGetProvider()->CreatePlayer(&ann, nullptr) != 0) return 2;
    } else if (!g_storefront && !qv_Udp_SetSearchAddress(args.to.c_str())) {
        return 2;
    }
    const uint32_t start = uint32_t(qv_Time_RealMillisecondsRaw());
    auto elapsed = [&] { return uint32_t(qv_Time_RealMillisecondsRaw()) - start; };
    Meeting meeting;
    bool joined = role == "a", asked = false, ok = false;
    int stage = 0; // a: 0 waiting for B and C, 1 for B to leave; b: 0 for Bob and C; c: 0 for B and Bob, 1 for B to leave, 2 for the loss
    uint32_t stageAt = 0;
    std::string detail = "deadline passed";
    while (elapsed() < uint32_t(kDeadlineMs) && !ok) {
        if (!joined && meeting.Step() == 0) {
            joined = true;
            if (role == "b") {
                std::printf("JOINED\n");
                std::fflush(stdout);
            }
        }
        Frame();
        if (!joined) continue;
        const TrioView v = Look();
        if (role == "a") {
            if (stage == 0 && v.remotes == 2 && v.bob && v.bob->member && !(v.bob->member->flags & QV_MEMBER_LOCAL)) stage = 1;
            if (stage == 1 && v.remotes == 1) {
                DDLeaveSession();
                ok = DDGetRunLevel() == 2;
                detail = "B and C joined, Bob was created for B, B left, the session was closed";
            }
        } else if (role == "b") {
            if (!asked && v.ann) {
                qvNetworkPlayerDesc bob;
                std::snprintf(bob.name, sizeof bob.name, "Bob");
                bob.gameWord = 0x5151;
                bob.requesterWord = 0xB0B;
                asked = DDGetProvider()->CreatePlayer(&bob, nullptr) == 0;
            }
            if (stage == 0 && v.remotes == 2 && v.bob) {
                if (v.bob->requesterWord != 0xB0B || v.bob->member != DDGetLocalMember()) {
                    detail = "Bob reached B without its word or owner";
                    break;
                }
                stage = 1;
                stageAt = elapsed();
            }
            // C's introduction to Bob goes on a little after C is known here.
            if (stage == 1 && elapsed() - stageAt > 1500) {
                ok = DDLeaveSession() == 0 && DDGetRunLevel() == 2;
                detail = "joined, saw Ann, got Bob with its word, learnt of C, left";
            }
        } else {
            if (stage == 0 && v.remotes == 2 && v.ann && v.bob) {
                if (v.bob->requesterWord != 0 || v.bob->gameWord != 0x5151 || !v.bob->member || v.bob->member == DDGetHostMember()) {
                    detail = "Bob reached C with B's word or the wrong owner";
                    break;
                }
                stage = 1;
            }
            if (stage == 1 && v.remotes == 1) stage = 2;
            if (stage == 2 && qv_Session_Lost()) {
                ok = true;
                detail = "learnt of B, saw Ann and Bob, B left, the host's leave lost the session";
            }
        }
    }
    for (int i = 0; i < 100; ++i) Frame(); // answer the others' last resends
    std::printf("RESULT %s %s: %s (stage %d, %d searches, %d failed joins, last %d)\n", ok ? "ok" : "fail", role.c_str(), detail.c_str(), stage,
                meeting.searches, meeting.joins, meeting.lastCode);
    std::fflush(stdout);
    DDShutdown();
    if (g_storefront) {
        qv_Steam_StopTransport();
        qv_Steam_Shutdown();
    }
    return ok ? 0 : 1;
}

int RunTrio(const Args& args)
{
    int aOut = -1, bOut = -1, cOut = -1;
    const bool store = args.transport == "storefront";
    std::string folder;
    if (store) {
        // One store folder for the three users; each child takes its identity from the
        // variable as it was when it was started.
        char pattern[] = "/tmp/netpeer-store-XXXXXX";
        if (!mkdtemp(pattern)) return 2;
        folder = pattern;
        setenv("BRANNOC_STOREFRONT_DIR", folder.c_str(), 1);
        unsetenv("BRANNOC_STOREFRONT_APP_ID");
    }
    auto spawn = [&](const char* role, const std::string& to, int& out) {
        if (store) setenv("BRANNOC_STOREFRONT_USER", (std::string(role) + ".conf").c_str(), 1);
        std::vector<std::string> argv = {"netpeer", role, "--case", "session", "--transport", args.transport};
        if (!to.empty()) {
            argv.push_back("--to");
            argv.push_back(to);
        }
        return Spawn(argv, out);
    };
    const pid_t a = spawn("a", "", aOut);
    if (a < 0) return 2;
    unsigned port = 0;
    std::string portLine;
    if (!ExpectLine(aOut, "a", "", kStartLineMs, &portLine) || std::sscanf(portLine.c_str(), "PORT %u", &port) != 1) {
        Wait(a, 0);
        std::printf("%s", ReadAll(aOut).c_str());
        return 2;
    }
    const std::string to = store ? "" : "127.0.0.1:" + std::to_string(port);
    const pid_t b = spawn("b", to, bOut);
    if (b < 0) return 2;
    const bool bJoined = ExpectLine(bOut, "b", "", kStartLineMs) && ExpectLine(bOut, "b", "JOINED", LineLimitMs());
    pid_t c = -1;
    if (bJoined) c = spawn("c", to, cOut);
    const int cCode = c > 0 ? Wait(c, ExitLimitS()) : 2;
    const int bCode = Wait(b, kLingerLimitS);
    const int aCode = Wait(a, kLingerLimitS);
    std::printf("%s%s%s", ReadAll(aOut).c_str(), ReadAll(bOut).c_str(), cOut >= 0 ? ReadAll(cOut).c_str() : "");
    std::printf("exit codes: a %d, b %d, c %d\n", aCode, bCode, cCode);
    if (store) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return aCode == 0 && bCode == 0 && cCode == 0 ? 0 : 1;
}

// ---- A host killed and its session carried on ----------------------------------------------
int OnTick(const qvDDMessageInfo&) { return 0; }

int RunMigratePeer(const Args& args)
{
    qv_Time_Start();
    if (!StartStorefront()) return 2;
    const uint16_t tick = Register("NetPeer Tick", 0, OnTick);
    std::printf("PORT 0\n");
    std::fflush(stdout);
    const std::string role = args.role;
    const uint32_t start = uint32_t(qv_Time_RealMillisecondsRaw());
    auto now = [] { return uint32_t(qv_Time_RealMillisecondsRaw()); };
    if (role == "ma") {
        qvDDSessionDesc session;
        std::snprintf(session.name, sizeof session.name, "Migrate");
        session.playerLimit = 4;
        session.memberLimit = 4;
        session.gameType = "duel";
        session.gameVariant = "migrate";
        session.migrationFlags = QV_MIGRATE_ALWAYS;
        if (DDHostSessionWait(session) != 0) return 2;
    }
    Meeting meeting;
    bool joined = role == "ma", ready = false;
    uint32_t lastTick = 0, decidedAt = 0, doneAt = 0;
    std::string detail = "deadline passed";
    bool ok = false;
    while (now() - start < uint32_t(kDeadlineMs)) {
        if (!joined && meeting.Step() == 0) {
            joined = true;
            DDResetMigration(QV_MIGRATE_ALWAYS);
            std::printf("JOINED\n");
            std::fflush(stdout);
        }
        if (joined && now() - lastTick >= 100) {
            // Traffic both ways, so that silence means a machine is gone.
            lastTick = now();
            qvDDSendRequest r;
            r.classId = tick;
            r.destination = QV_DEST_SESSION;
            DDSend(r);
        }
        qv_Steam_RunCallbacks();
        DDMigrationStep();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (!joined) continue;
        if (!ready && DDGetSessionMemberCount() == 3) {
            ready = true;
            DDSetJoinable(false); // migration runs only in a session closed to joiners
            std::printf("READY\n");
            std::fflush(stdout);
        }
        if (role == "ma" || !ready) continue;
        qvDDMember* host = DDGetHostMember();
        if (!decidedAt && host && host->id == 0 && host->lastReceive && now() - host->lastReceive > 1000) {
            decidedAt = now();
            DDStartMigration();
        }
        const int state = DDGetMigrationState();
        if (decidedAt && !doneAt && (state == QV_MSTATE_MIGRATION_SUCCESSFUL || state == QV_MSTATE_MIGRATION_FAILED)) {
            doneAt = now();
            host = DDGetHostMember();
            if (state != QV_MSTATE_MIGRATION_SUCCESSFUL || !host || host->id != 1 || DDGetRunLevel() != 3) {
                detail = std::string("ended in ") + DDGetMigrationStateName(state);
                break;
            }
            if (doneAt - decidedAt > 3000) {
                detail = "took " + std::to_string(doneAt - decidedAt) + " ms";
                break;
            }
        }
        if (doneAt) {
            // The lobby passes on once the killed owner's heartbeat is stale.
            uint32_t ip = 0;
            uint16_t port = 0;
            uint64_t server = 0;
            qvDDMember* one = DDFindMember(1);
            const uint64_t b = one ? qv_Steam_AddressUser(one->address) : 0;
            if (qv_Steam_GetLobbyGameServer(qv_Steam_CurrentLobby(), ip, port, server) && server == b && b != 0) {
                ok = DDGetRunLevel() == 3;
                detail = "member 1 became host " + std::to_string(doneAt - decidedAt) + " ms after the decision; the lobby names it";
                break;
            }
        }
    }
    uint32_t ip = 0;
    uint16_t port = 0;
    uint64_t server = 0;
    qv_Steam_GetLobbyGameServer(qv_Steam_CurrentLobby(), ip, port, server);
    std::printf("RESULT %s %s: %s (migration state %s, decided %d, done %d; lobby %llx, game server %llx, owner %llx, self %llx)\n",
                ok ? "ok" : "fail", role.c_str(), detail.c_str(), DDGetMigrationStateName(DDGetMigrationState()), decidedAt != 0,
                doneAt != 0, static_cast<unsigned long long>(qv_Steam_CurrentLobby()), static_cast<unsigned long long>(server),
                static_cast<unsigned long long>(qv_Steam_GetLobbyOwner(qv_Steam_CurrentLobby())),
                static_cast<unsigned long long>(qv_Steam_GetSteamID()));
    std::fflush(stdout);
    for (int i = 0; i < 100; ++i) {
        qv_Steam_RunCallbacks();
        DDFlush(0x7F);
        DDService();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    DDShutdown();
    qv_Steam_StopTransport();
    qv_Steam_Shutdown();
    return ok ? 0 : 1;
}

int RunMigrate()
{
    char pattern[] = "/tmp/netpeer-store-XXXXXX";
    if (!mkdtemp(pattern)) return 2;
    const std::string folder = pattern;
    setenv("BRANNOC_STOREFRONT_DIR", folder.c_str(), 1);
    unsetenv("BRANNOC_STOREFRONT_APP_ID");
    int outs[3] = {-1, -1, -1};
    pid_t pids[3] = {-1, -1, -1};
    const char* roles[3] = {"ma", "mb", "mc"};
    bool ready = true;
    for (int i = 0; i < 3 && ready; ++i) {
        setenv("BRANNOC_STOREFRONT_USER", (std::string(roles[i]) + ".conf").c_str(), 1);
        pids[i] = Spawn({"netpeer", roles[i], "--case", "migrate"}, outs[i]);
        ready = pids[i] > 0 && ExpectLine(outs[i], roles[i], "PORT 0", kStartLineMs);
        // B is in before C starts, so it is member 1 (and the lobby's earliest member).
        if (ready && i == 1) ready = ExpectLine(outs[1], roles[1], "JOINED", LineLimitMs());
    }
    if (ready) ready = ExpectLine(outs[2], roles[2], "JOINED", LineLimitMs());
    // Everyone is in once A, B and C have each said so.
    for (int i = 0; i < 3 && ready; ++i) ready = ExpectLine(outs[i], roles[i], "READY", LineLimitMs());
    if (pids[0] > 0) kill(pids[0], SIGKILL);
    // Survivors that never got in end at their own deadline with their result lines.
    const int limit = ExitLimitS();
    const int cCode = pids[2] > 0 ? Wait(pids[2], limit) : 2;
    const int bCode = pids[1] > 0 ? Wait(pids[1], limit) : 2;
    if (pids[0] > 0) waitpid(pids[0], nullptr, 0);
    if (!ready && outs[0] >= 0) std::printf("%s", ReadAll(outs[0]).c_str());
    std::printf("%s%s", outs[1] >= 0 ? ReadAll(outs[1]).c_str() : "", outs[2] >= 0 ? ReadAll(outs[2]).c_str() : "");
    std::printf("exit codes: b %d, c %d%s\n", bCode, cCode, ready ? "" : " (not all were in)");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return ready && bCode == 0 && cCode == 0 ? 0 : 1;
}

// netpeer relay [--loss p --delay ms --jitter ms --dup p --reorder p --seed n] [--trace file]: the
// impairment relay alone, for scripts that put it between two processes of their own. It prints
// "RELAY <near port> <far port>" (the host's side names the near port as its endpoint, the
// joiner's the far one), reads the host's bound port as a line on standard input, and relays
// until standard input ends (at most the deadline); then "RELAYED <datagrams> <dropped> <bytes>".
// With --trace every datagram as it reaches the relay (before any impairment) is a line of the
// file: "<ms since the relay started> <to-host|to-joiner> <bytes> <the datagram in hex>", for
// tools/netduel/wire_trace.py to read.
int RunRelay(const Args& args)
{
    UdpProxy relay;
    uint16_t nearSide = 0;
    std::FILE* trace = nullptr;
    if (!args.trace.empty()) {
        trace = std::fopen(args.trace.c_str(), "w");
        if (!trace) {
            std::printf("RESULT fail cannot write the trace %s\n", args.trace.c_str());
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        relay.SetForger([trace, start](int side, const std::vector<uint8_t>& datagram, std::vector<std::vector<uint8_t>>&) {
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            std::fprintf(trace, "%.3f %s %zu ", ms, side == 0 ? "to-host" : "to-joiner", datagram.size());
            for (uint8_t b : datagram) std::fprintf(trace, "%02x", b);
            std::fputc('\n', trace);
        });
    }
    if (!relay.Start(0, args.impairment, nearSide)) {
        std::printf("RESULT fail no relay\n");
        return 1;
    }
    std::printf("RELAY %u %u\n", unsigned(nearSide), unsigned(relay.BSidePort()));
    std::fflush(stdout);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    char line[64];
    while (std::chrono::steady_clock::now() < until) {
        pollfd in{0, POLLIN, 0};
        if (poll(&in, 1, 200) <= 0) continue;
        if (!std::fgets(line, sizeof line, stdin)) break;
        const unsigned long port = std::strtoul(line, nullptr, 10);
        if (port > 0 && port < 65536) relay.SetPeerBPort(uint16_t(port));
    }
    relay.Stop();
    if (trace) std::fclose(trace);
    std::printf("RELAYED %llu %llu %llu\n", static_cast<unsigned long long>(relay.Forwarded()),
                static_cast<unsigned long long>(relay.Dropped()), static_cast<unsigned long long>(relay.BytesForwarded()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: netpeer pair|trio|host|join|a|b|c --case <name> [options]\n");
        return 2;
    }
    Args args;
    args.role = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--case") args.caseName = value;
        else if (key == "--count") args.count = uint32_t(std::strtoul(value.c_str(), nullptr, 10));
        else if (key == "--to") args.to = value;
        else if (key == "--transport") args.transport = value;
        else if (key == "--loss") args.impairment.loss = std::atof(value.c_str()), args.proxy = true;
        else if (key == "--delay") args.impairment.delayMs = std::atoi(value.c_str()), args.proxy = true;
        else if (key == "--jitter") args.impairment.jitterMs = std::atoi(value.c_str()), args.proxy = true;
        else if (key == "--dup") args.impairment.duplicate = std::atof(value.c_str()), args.proxy = true;
        else if (key == "--reorder") args.impairment.reorder = std::atof(value.c_str()), args.proxy = true;
        else if (key == "--seed") args.impairment.seed = uint32_t(std::strtoul(value.c_str(), nullptr, 10));
        else if (key == "--trace") args.trace = value;
    }
    if (const char* d = std::getenv("NETPEER_DEADLINE_MS")) kDeadlineMs = std::atoi(d);
    if (args.role == "pair") return RunPair(args);
    if (args.role == "relay") return RunRelay(args);
    if (args.role == "trio") return RunTrio(args);
    if (args.role == "migrate") return RunMigrate();
    if (args.role == "ma" || args.role == "mb" || args.role == "mc") return RunMigratePeer(args);
    if (args.role == "a" || args.role == "b" || args.role == "c") return RunTrioPeer(args);
    if (args.role == "host" || args.role == "join") return RunPeer(args);
    return 2;
}
