// Sessions over the local storefront: 1200-byte peer-to-peer packets between two users' sockets
// on 127.0.0.1 through the store's packet layer (send, then the receiver's availability check and
// read), against sendto/recvfrom of the same bytes between two raw sockets; and a lobby search
// among 100 lobbies with 5 filters through RequestLobbyList (the statement and the match-list
// event), against the same query as one raw SQLite statement on the same file; and a join
// (pre-join to the member-information request, then a leave) to a host in another process on
// 127.0.0.1 over the socket transport, pumping as fast as the loop allows, against four raw
// request/answer round trips between the same two processes.
#include "bench/BenchStorefront.h"
#include "engine/net/DataDist.h"
#include "engine/net/SessionLayer.h"
#include "engine/net/UdpProvider.h"
#include "engine/storefront/LocalLobbies.h"
#include "engine/storefront/LocalStorefront.h"
#include "engine/system/Clock.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

void BM_StorefrontPackets(benchmark::State& state)
{
    const std::string dir = bench::TempFolder("sessions");
    // The variable must name the fresh folder before the first user is created, and it stays set
    // until both users are gone.
    setenv("BRANNOC_STOREFRONT_DIR", dir.c_str(), 1);
    auto a = bench::StorefrontUser("a.conf");
    auto b = bench::StorefrontUser("b.conf");
    std::vector<uint8_t> packet(QV::STOREFRONT_PACKET_MAX, 0x5A), got(QV::STOREFRONT_PACKET_MAX);
    // Both sockets open (a send opens one), then both sessions accepted.
    b->SendP2PPacket(a->UserId(), packet.data(), 4, 1);
    a->SendP2PPacket(b->UserId(), packet.data(), 4, 1);
    a->AcceptP2PSession(b->UserId());
    b->AcceptP2PSession(a->UserId());
    int64_t lost = 0;
    for (auto _ : state) {
        a->SendP2PPacket(b->UserId(), packet.data(), uint32_t(packet.size()), 0);
        uint32_t size = 0;
        uint64_t from = 0;
        int spins = 0;
        // The wait is a bounded busy poll: a packet that does not arrive ends it after 100000
        // tries instead of hanging the run. The read below then fails, and that failure is what
        // counts as lost.
        while (!b->P2PPacketAvailable(size, 0) && ++spins < 100000) {
        }
        if (!b->ReadP2PPacket(got.data(), uint32_t(got.size()), size, from, 0)) ++lost;
    }
    state.counters["lost"] = double(lost);
    state.SetItemsProcessed(state.iterations());
    // Both users go before the folder is deleted, so neither still works on files in it.
    a.reset();
    b.reset();
    unsetenv("BRANNOC_STOREFRONT_DIR");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StorefrontPackets)->Unit(benchmark::kMicrosecond);

void BM_RawPackets(benchmark::State& state)
{
    int fds[2];
    sockaddr_in addresses[2] = {};
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, so that a receive on an empty queue returns -1 at once and the loop below
        // spins as the storefront's poll does.
        fds[i] = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        addresses[i].sin_family = AF_INET;
        addresses[i].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still 0 from the zeroed array, so the system picks a free one. getsockname
        // then writes the real port back, which sendto needs as the target.
        bind(fds[i], reinterpret_cast<sockaddr*>(&addresses[i]), sizeof addresses[i]);
        socklen_t length = sizeof addresses[i];
        getsockname(fds[i], reinterpret_cast<sockaddr*>(&addresses[i]), &length);
    }
    // The same bytes on the wire: the store's packet head and the 1200-byte payload.
    std::vector<uint8_t> packet(QV::STOREFRONT_WIRE_PACKET_HEADER + QV::STOREFRONT_PACKET_MAX, 0x5A), got(packet.size() + 1);
    int64_t lost = 0;
    for (auto _ : state) {
        sendto(fds[0], packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&addresses[1]), sizeof addresses[1]);
        ssize_t n = -1;
        // Ends on the first datagram or after 100000 empty tries; n stays negative only in the
        // second case.
        for (int spins = 0; n < 0 && spins < 100000; ++spins) n = recvfrom(fds[1], got.data(), got.size(), 0, nullptr, nullptr);
        if (n < 0) ++lost;
    }
    state.counters["lost"] = double(lost);
    state.SetItemsProcessed(state.iterations());
    close(fds[0]);
    close(fds[1]);
}
BENCHMARK(BM_RawPackets)->Unit(benchmark::kMicrosecond);

// The order matters: entry i is bound with values[i] to the i-th EXISTS clause of the raw
// statement.
const char* const kKeys[] = {"PUBLIC_SLOTS", "MATCH_TYPE", "GAME_TYPE", "MAX_PLAYER", "GAME_VARIANT"};

// 100 public lobbies of one owner, every fifth of another match type.
std::unique_ptr<QV::LocalStorefront> HundredLobbies()
{
    return bench::OwnerWithLobbies(100, 4, [](QV::LocalStorefront& owner, uint64_t lobby, int i) {
        owner.SetLobbyData(lobby, "PUBLIC_SLOTS", std::to_string(1 + i % 3));
        // i % 5 is 0 for 20 of the 100 lobbies, which become ranked. The match type filter turns
        // those away, so 80 lobbies fit all five filters.
        owner.SetLobbyData(lobby, "MATCH_TYPE", i % 5 ? "MATCH_TYPE_PLAYER" : "MATCH_TYPE_RANKED");
        owner.SetLobbyData(lobby, "GAME_TYPE", "duel");
        owner.SetLobbyData(lobby, "MAX_PLAYER", "4");
        owner.SetLobbyData(lobby, "GAME_VARIANT", "classic");
    });
}

std::vector<QV::StorefrontLobbyFilter> FiveFilters()
{
    // These must stay equal in meaning to the clauses and values of the raw statement, or the two
    // search rows no longer measure the same query. Both report their count as "found", which
    // shows a drift.
    std::vector<QV::StorefrontLobbyFilter> filters(5);
    filters[0].key = "PUBLIC_SLOTS";
    filters[0].numeric = true;
    // Slots run from 1 to 3 (1 + i % 3), so this filter is evaluated for the lobbies but turns
    // none away.
    filters[0].number = 1;
    filters[0].comparison = QV::STOREFRONT_CMP_GREATER_OR_EQUAL;
    filters[1].key = "MATCH_TYPE";
    filters[1].text = "MATCH_TYPE_PLAYER";
    filters[2].key = "GAME_TYPE";
    filters[2].text = "duel";
    filters[3].key = "MAX_PLAYER";
    filters[3].numeric = true;
    filters[3].number = 4;
    filters[4].key = "GAME_VARIANT";
    filters[4].text = "classic";
    return filters;
}

void BM_LobbySearch(benchmark::State& state)
{
    const std::string dir = bench::TempFolder("sessions");
    setenv("BRANNOC_STOREFRONT_DIR", dir.c_str(), 1);
    // The owner stays alive through the loop, since the lobbies being searched are its own.
    auto owner = HundredLobbies();
    auto searcher = bench::StorefrontUser("searcher.conf");
    const std::vector<QV::StorefrontLobbyFilter> filters = FiveFilters();
    std::vector<QV::StorefrontEvent> events;
    uint32_t found = 0;
    for (auto _ : state) {
        found = bench::SearchLobbies(*searcher, filters, events);
    }
    state.counters["found"] = found;
    owner.reset();
    searcher.reset();
    unsetenv("BRANNOC_STOREFRONT_DIR");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LobbySearch)->Unit(benchmark::kMicrosecond);

void BM_LobbySearchRawSql(benchmark::State& state)
{
    const std::string dir = bench::TempFolder("sessions");
    setenv("BRANNOC_STOREFRONT_DIR", dir.c_str(), 1);
    auto owner = HundredLobbies();
    sqlite3* db = nullptr;
    // Opened after the owner has filled the store, as a second connection to the same file.
    sqlite3_open((dir + "/storefront.db").c_str(), &db);
    // Twelve placeholders: 1 is the app, 2 the oldest heartbeat let in, and then five key and
    // value pairs from 3 to 12.
    const char* sql =
        "SELECT id FROM lobbies WHERE app = ? AND public = 1 AND joinable = 1 AND heartbeat >= ?"
        " AND EXISTS(SELECT 1 FROM lobby_data d WHERE d.lobby = lobbies.id AND d.key = ? AND CAST(d.value AS INTEGER) >= ?)"
        " AND EXISTS(SELECT 1 FROM lobby_data d WHERE d.lobby = lobbies.id AND d.key = ? AND d.value = ?)"
        " AND EXISTS(SELECT 1 FROM lobby_data d WHERE d.lobby = lobbies.id AND d.key = ? AND d.value = ?)"
        " AND EXISTS(SELECT 1 FROM lobby_data d WHERE d.lobby = lobbies.id AND d.key = ? AND CAST(d.value AS INTEGER) = ?)"
        " AND EXISTS(SELECT 1 FROM lobby_data d WHERE d.lobby = lobbies.id AND d.key = ? AND d.value = ?)"
        " ORDER BY created DESC, id LIMIT 256";
    int found = 0;
    for (auto _ : state) {
        sqlite3_stmt* s = nullptr;
        // Prepared and finalized inside the loop, so compiling the statement is part of the
        // measured time.
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, owner->AppId());
        // A bound of 0 keeps the heartbeat test in the statement without dropping lobbies by age.
        sqlite3_bind_int64(s, 2, 0);
        const char* values[] = {"1", "MATCH_TYPE_PLAYER", "duel", "4", "classic"};
        for (int i = 0; i < 5; ++i) {
            // Clause i takes its key at 3 + 2i and its value at 4 + 2i, so "duel" (i = 2) goes to
            // 8. SQLITE_STATIC means SQLite keeps the pointer without copying; the strings are
            // literals and outlast the statement.
            sqlite3_bind_text(s, 3 + 2 * i, kKeys[i], -1, SQLITE_STATIC);
            // Clauses 0 and 3 compare a value cast to INTEGER, so their operands are bound as
            // integers.
            if (i == 0 || i == 3) sqlite3_bind_int64(s, 4 + 2 * i, std::atoi(values[i]));
            else sqlite3_bind_text(s, 4 + 2 * i, values[i], -1, SQLITE_STATIC);
        }
        found = 0;
        while (sqlite3_step(s) == SQLITE_ROW) ++found;
        sqlite3_finalize(s);
    }
    state.counters["found"] = found;
    sqlite3_close(db);
    owner.reset();
    unsetenv("BRANNOC_STOREFRONT_DIR");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LobbySearchRawSql)->Unit(benchmark::kMicrosecond);

// The host: a session over the socket transport and a raw echo socket, served until killed.
[[noreturn]] void ServeHost(int out)
{
    qv_Time_Start();
    DDInitialise();
    qv_Session_RegisterClasses();
    qv_NAL_InstallProvider(qv_Udp_Provider());
    // Port 0 leaves the choice to the system; the port in use is read back below for the parent.
    qv_Udp_SetPort(0);
    qvNALConnection* list = nullptr;
    DDEnumerateConnections(&list, 1);
    DDStartConnection(*qv_Udp_FindLoopback(list));
    qvDDSessionDesc d;
    std::snprintf(d.name, sizeof d.name, "bench");
    d.playerLimit = 4;
    d.memberLimit = 100;
    DDHostSession(d);
    const int echo = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(echo, reinterpret_cast<sockaddr*>(&at), sizeof at);
    socklen_t length = sizeof at;
    getsockname(echo, reinterpret_cast<sockaddr*>(&at), &length);
    // Sent only once the session is hosted and the echo socket bound, so their arrival also tells
    // the parent that the host is ready. Both ports are in host byte order.
    const uint16_t ports[2] = {qv_Udp_LocalPort(), ntohs(at.sin_port)};
    (void)!write(out, ports, sizeof ports);
    uint8_t buffer[64];
    // One thread serves both the session and the echo. The echo socket is non-blocking, so an idle
    // echo does not hold up the session's pumping.
    for (;;) {
        DDFlush(0x7F);
        DDService();
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n = recvfrom(echo, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n > 0) sendto(echo, buffer, size_t(n), 0, reinterpret_cast<sockaddr*>(&from), size);
    }
}

struct Host {
    pid_t pid = -1;
    uint16_t session = 0, echo = 0;
    Host()
    {
        int fds[2];
        // Without a pipe no child is started: pid stays -1, the ports stay 0 and the destructor
        // has nothing to stop.
        if (pipe(fds) != 0) return;
        pid = fork();
        // ServeHost does not return, so the child never goes on into the parent's benchmark code.
        if (pid == 0) {
            close(fds[0]);
            ServeHost(fds[1]);
        }
        // The parent must give up its write end, or the read below would wait forever if the child
        // died before writing. With it closed, that read sees end of file and the ports stay 0.
        close(fds[1]);
        uint16_t ports[2] = {};
        if (read(fds[0], ports, sizeof ports) == sizeof ports) {
            session = ports[0];
            echo = ports[1];
        }
        close(fds[0]);
    }
    ~Host()
    {
        // The guard matters because kill with pid -1 signals every process the user may signal.
        // SIGKILL ends the endless loop, and waitpid reaps the child so no zombie is left between
        // rows.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

void BM_JoinOverSockets(benchmark::State& state)
{
    // Forked before this process starts its own session layer, so host and joiner each set up
    // their own.
    Host host;
    qv_Time_Start();
    DDInitialise();
    qv_Session_RegisterClasses();
    qv_NAL_InstallProvider(qv_Udp_Provider());
    qv_Udp_SetPort(0);
    qvNALConnection* list = nullptr;
    DDEnumerateConnections(&list, 1);
    DDStartConnection(*qv_Udp_FindLoopback(list));
    qv_NAL_FreeConnections(list);
    qvDDSessionDesc listed;
    std::snprintf(listed.name, sizeof listed.name, "bench");
    listed.playerLimit = 4;
    listed.memberLimit = 100;
    // Built from the name and limits set just above, so those must come first; they match what the
    // host gave DDHostSession.
    listed.text = qv_Session_BuildText(listed, 0, QV_SESSION_TEXT_LIMIT);
    // The joiner makes the listing by hand from the port the host sent, so no session search is
    // part of the measurement.
    listed.hostAddress = qv_NAL_Ipv4Address(INADDR_LOOPBACK, host.session);
    int64_t failed = 0;
    for (auto _ : state) {
        // Starting as pending gets the loop going. DDJoinSession is called again on each turn,
        // with a flush and a service between calls to move packets, until it returns another code
        // or a million turns pass.
        int code = QV_NAL_PENDING_JOIN;
        for (int spins = 0; code == QV_NAL_PENDING_JOIN && spins < 1000000; ++spins) {
            code = DDJoinSession(listed);
            DDFlush(0x7F);
            DDService();
        }
        // The leave is tried only after a join that returned 0. It lies inside the timed loop, and
        // either step failing counts the iteration once.
        if (code != 0 || DDLeaveSession() != 0) ++failed;
    }
    state.counters["failed"] = double(failed);
    // The session layer is shut down while its provider is still installed.
    DDShutdown();
    qv_NAL_UninstallProvider(qv_Udp_Provider());
}
BENCHMARK(BM_JoinOverSockets)->Unit(benchmark::kMicrosecond);

void BM_FourRawRoundTrips(benchmark::State& state)
{
    Host host;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(host.echo);
    // The 40 bytes fit the host's 64-byte echo buffer, so the whole request comes back.
    uint8_t request[40] = {}, answer[64];
    int64_t lost = 0;
    for (auto _ : state) {
        // Each request waits for the answer to the one before, so the four delays add up instead
        // of overlapping. One iteration can add up to 4 to the lost count.
        for (int round = 0; round < 4; ++round) {
            sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            ssize_t n = -1;
            for (int spins = 0; n < 0 && spins < 1000000; ++spins) n = recv(fd, answer, sizeof answer, 0);
            if (n < 0) ++lost;
        }
    }
    state.counters["lost"] = double(lost);
    close(fd);
}
BENCHMARK(BM_FourRawRoundTrips)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
