// Sessions over the local storefront: 1200-byte peer-to-peer packets between two users' sockets
// on 127.0.0.1 through the store's packet layer (send, then the receiver's availability check and
// read), against sendto/recvfrom of the same bytes between two raw sockets; and a lobby search
// among 100 lobbies with 5 filters through RequestLobbyList (the statement and the match-list
// event), against the same query as one raw SQLite statement on the same file.
#include "engine/storefront/LocalLobbies.h"
#include "engine/storefront/LocalStorefront.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Folder()
{
    char pattern[] = "/tmp/brannoc-bench-sessions-XXXXXX";
    return mkdtemp(pattern);
}

std::unique_ptr<QV::LocalStorefront> User(const char* name)
{
    setenv("BRANNOC_STOREFRONT_USER", name, 1);
    auto store = std::make_unique<QV::LocalStorefront>();
    store->Start();
    unsetenv("BRANNOC_STOREFRONT_USER");
    return store;
}

void BM_StorefrontPackets(benchmark::State& state)
{
    const std::string dir = Folder();
    setenv("BRANNOC_STOREFRONT_DIR", dir.c_str(), 1);
    auto a = User("a.conf");
    auto b = User("b.conf");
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
        while (!b->P2PPacketAvailable(size, 0) && ++spins < 100000) {
        }
        if (!b->ReadP2PPacket(got.data(), uint32_t(got.size()), size, from, 0)) ++lost;
    }
    state.counters["lost"] = double(lost);
    state.SetItemsProcessed(state.iterations());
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
        fds[i] = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        addresses[i].sin_family = AF_INET;
        addresses[i].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fds[i], reinterpret_cast<sockaddr*>(&addresses[i]), sizeof addresses[i]);
        socklen_t length = sizeof addresses[i];
        getsockname(fds[i], reinterpret_cast<sockaddr*>(&addresses[i]), &length);
    }
    // The same bytes on the wire: the store's 24-byte header and the 1200-byte payload.
    std::vector<uint8_t> packet(QV::STOREFRONT_WIRE_HEADER + QV::STOREFRONT_PACKET_MAX, 0x5A), got(packet.size() + 1);
    int64_t lost = 0;
    for (auto _ : state) {
        sendto(fds[0], packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&addresses[1]), sizeof addresses[1]);
        ssize_t n = -1;
        for (int spins = 0; n < 0 && spins < 100000; ++spins) n = recvfrom(fds[1], got.data(), got.size(), 0, nullptr, nullptr);
        if (n < 0) ++lost;
    }
    state.counters["lost"] = double(lost);
    state.SetItemsProcessed(state.iterations());
    close(fds[0]);
    close(fds[1]);
}
BENCHMARK(BM_RawPackets)->Unit(benchmark::kMicrosecond);

const char* const kKeys[] = {"PUBLIC_SLOTS", "MATCH_TYPE", "GAME_TYPE", "MAX_PLAYER", "GAME_VARIANT"};

// 100 public lobbies of one owner, every fifth of another match type.
std::unique_ptr<QV::LocalStorefront> HundredLobbies()
{
    auto owner = User("owner.conf");
    std::vector<QV::StorefrontEvent> events;
    for (int i = 0; i < 100; ++i) {
        owner->CreateLobby(QV::STOREFRONT_LOBBY_PUBLIC, 4);
        owner->PumpNetwork(events);
        const uint64_t lobby = events.back().lobby;
        owner->SetLobbyData(lobby, "PUBLIC_SLOTS", std::to_string(1 + i % 3));
        owner->SetLobbyData(lobby, "MATCH_TYPE", i % 5 ? "MATCH_TYPE_PLAYER" : "MATCH_TYPE_RANKED");
        owner->SetLobbyData(lobby, "GAME_TYPE", "duel");
        owner->SetLobbyData(lobby, "MAX_PLAYER", "4");
        owner->SetLobbyData(lobby, "GAME_VARIANT", "classic");
        events.clear();
    }
    return owner;
}

std::vector<QV::StorefrontLobbyFilter> FiveFilters()
{
    std::vector<QV::StorefrontLobbyFilter> filters(5);
    filters[0].key = "PUBLIC_SLOTS";
    filters[0].numeric = true;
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
    const std::string dir = Folder();
    setenv("BRANNOC_STOREFRONT_DIR", dir.c_str(), 1);
    auto owner = HundredLobbies();
    auto searcher = User("searcher.conf");
    const std::vector<QV::StorefrontLobbyFilter> filters = FiveFilters();
    std::vector<QV::StorefrontEvent> events;
    uint32_t found = 0;
    for (auto _ : state) {
        searcher->RequestLobbyList(filters);
        searcher->PumpNetwork(events);
        found = events.back().count;
        events.clear();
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
    const std::string dir = Folder();
    setenv("BRANNOC_STOREFRONT_DIR", dir.c_str(), 1);
    auto owner = HundredLobbies();
    sqlite3* db = nullptr;
    sqlite3_open((dir + "/storefront.db").c_str(), &db);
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
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, owner->AppId());
        sqlite3_bind_int64(s, 2, 0);
        const char* values[] = {"1", "MATCH_TYPE_PLAYER", "duel", "4", "classic"};
        for (int i = 0; i < 5; ++i) {
            sqlite3_bind_text(s, 3 + 2 * i, kKeys[i], -1, SQLITE_STATIC);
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

} // namespace

BENCHMARK_MAIN();
