// The network game: its per-frame update in a lobby of four members against the layer's own
// flush and service pass; a lobby search with the game's filters, the listing and the content
// check of 16 lobbies against the bare storefront request with the same filters; and the start
// of a match (modes 2 to 6) between two netduel processes on 127.0.0.1 against building the same
// duel in one process from its set-up record.
#include "bench/BenchStorefront.h"
#include "engine/net/DataDist.h"
#include "engine/net/HostMigration.h"
#include "engine/net/SessionLayer.h"
#include "engine/storefront/LocalStorefront.h"
#include "engine/storefront/SteamLobby.h"
#include "engine/storefront/SteamUtility.h"
#include "engine/system/Clock.h"
#include "game/network/NetGame.h"
#include "game/network/NetLobbyData.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetPlayers.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/HeadlessGame.h"
#include "tools/DataDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Compares each piece of the network game's work with a barer reference timed beside it.
// StartLobby builds the session layer's lobby and, on request, the game's players and slots on
// top, so the two frame benchmarks share one set-up path. The two search benchmarks each make a
// SearchWorld, whose owner must be pumped now and then to stay listed. The match start is timed
// from outside, by reading the lines that child processes print, and the local builds run a duel
// with a frame limit of zero. Much of the state is global to the process (session layer, player
// data, game type, environment), so set-up and teardown must stay paired.
extern char** environ;

namespace {

// ---- Frame --------------------------------------------------------------------------------

// A provider that sends nothing anywhere and receives nothing: the layer's own work only.
qvNALProvider& QuietProvider()
{
    // Static because the connection keeps only this object's address, which has to stay valid
    // after StartLobby returns.
    static qvNALProvider p = [] {
        qvNALProvider t;
        t.Send = [](qvDDBundle&) { return 0; };
        t.Receive = [](qvNALReceiveRecord& r) {
            // The record is reset before returning 0, so nothing from an earlier use of it is left
            // for the caller to read.
            r = qvNALReceiveRecord{};
            return 0;
        };
        t.CompareAddresses = [](const qvDDAddress& a, const qvDDAddress& b) { return qv_NAL_SameAddress(a, b); };
        return t;
    }();
    return p;
}

// Fixed answers for one local player: only index 0 has a profile. The first word of the pack mask
// is 1, which matters for the lobby keys written further down.
class BenchData final : public NET::INetPlayerData {
public:
    bool HasProfile(int32_t i) const override { return i == 0; }
    std::wstring ProfileName(int32_t) const override { return L"Maren"; }
    bool IsGuest(int32_t) const override { return false; }
    uint32_t OptionFlagsA(int32_t) const override { return 0; }
    bool CombatAnimationDisplayed() const override { return false; }
    bool AvatarEntryOpen(int32_t) const override { return false; }
    int OwnedDeckCount(int32_t) const override { return 2; }
    std::array<uint32_t, 4> PackMask() const override { return {1, 0, 0, 0}; }
};

// A hosted lobby of four members (this machine and three peers), a participant each, seated.
void StartLobby(bool game)
{
    // NetSetPlayerData receives this object's address, so it must outlive the call; StopLobby
    // clears the pointer again.
    static BenchData data;
    qv_Time_Start();
    // The library may call a benchmark function several times while it settles the iteration
    // count, so each call starts from a layer that has been shut down and initialised anew.
    DDShutdown();
    DDInitialise();
    qv_Session_RegisterClasses();
    DDRegisterMigrationMessages();
    if (game) NET::NetGameInitialise(NET::NetGameStartup{});
    qvNALConnection connection;
    connection.provider = &QuietProvider();
    DDStartConnection(connection);
    qvDDSessionDesc d;
    d.playerLimit = d.memberLimit = 4;
    DDHostSession(d);
    // Only the first byte tells the members apart: 0xAA for this machine, then 1, 2 and 3 for the
    // peers. The array is reused, so that byte must change before each DDAddMember.
    uint8_t identity[36] = {0xAA};
    qvDDMember* self = nullptr;
    DDAddMember(&self, identity, QV_MEMBER_LOCAL, -1);
    DDSetHostMember(self);
    if (game) {
        NET::NetSetPlayerData(&data);
        NET::NetResetAllSlots();
    }
    for (int i = 0; i < 4; ++i) {
        qvDDMember* m = self;
        if (i > 0) {
            identity[0] = uint8_t(i);
            DDAddMember(&m, identity, 0, -1);
            m->address = qv_NAL_Ipv4Address(0x7F000001u, uint16_t(41000 + i));
        }
        // Without the game the lobby stops at its four members: no player records, no
        // NetPlayerInfo and no seats.
        if (!game) continue;
        qvDDPlayerRecord* record = nullptr;
        DDCreatePlayer(&record, -1);
        record->member = m;
        NET::NetPlayerInfo* p = NET::NetPlayerInfo::Init(i ? NET::NET_REMOTE_INDEX : 0, i ? NET::NET_REMOTE_HUMAN : NET::NET_LOCAL_HUMAN,
                                                         record, 0, i);
        p->ddPlayer = record;
        NET::SetSlotOccupant(NET::LobbySlots()[size_t(i)], p);
    }
    if (game) NET::NetSetGameMode(NET::NET_MODE_LOBBY);
}

// The players point at the layer's records through ddPlayer, so the game's side is cleared first
// and the layer is shut down last.
void StopLobby()
{
    NET::NetClearPlayers();
    NET::NetResetAllSlots();
    NET::NetSetPlayerData(nullptr);
    NET::NetSetGameMode(NET::NET_MODE_NONE);
    DDShutdown();
}

void BM_NetGameUpdateLobbyOfFour(benchmark::State& state)
{
    StartLobby(true);
    for (auto _ : state) NET::NetGameUpdate();
    StopLobby();
}
BENCHMARK(BM_NetGameUpdateLobbyOfFour)->Unit(benchmark::kMicrosecond);

void BM_LayerFlushAndService(benchmark::State& state)
{
    StartLobby(false);
    for (auto _ : state) {
        DDFlush(0x7F);
        DDService();
    }
    DDShutdown();
}
BENCHMARK(BM_LayerFlushAndService)->Unit(benchmark::kMicrosecond);

// ---- Search -------------------------------------------------------------------------------

// Sixteen lobbies as hosts of this build write them.
std::unique_ptr<QV::LocalStorefront> SixteenLobbies()
{
    return bench::OwnerWithLobbies(16, 2, [](QV::LocalStorefront& owner, uint64_t lobby, int i) {
        // Lobbies 0, 4, 8 and 12 write 3 for the first pack word and the other twelve write 1.
        // Against BenchData's mask of 1, the value 3 has one bit more, so the content check meets
        // both kinds.
        const std::pair<const char*, std::string> keys[] = {
            {"PUBLIC_SLOTS", "1"},
            {"MATCH_TYPE", "MATCH_TYPE_PLAYER"},
            {"GAME_STATE", "LOBBY"},
            {"BUILD_NUMBER", NET::NetBuildNumber()},
            {"GAME_TYPE", "FFA_PLAYER_2P"},
            {"DISPLAY_SERVER", "YES"},
            {"PROPERTY_PACKBITS0", i % 4 ? "1" : "3"},
            {"PROPERTY_PACKBITS1", "0"},
            {"PROPERTY_PACKBITS2", "0"},
            {"PROPERTY_PACKBITS3", "0"},
            {"SET_TYPE", "1"},
        };
        for (const auto& [key, value] : keys) owner.SetLobbyData(lobby, key, value);
    });
}

struct SearchWorld {
    std::string dir;
    std::unique_ptr<QV::LocalStorefront> owner;
    SearchWorld()
    {
        dir = bench::TempFolder("netgame-search");
        // Set before the owner is created and unset only after it is gone; the last argument makes
        // it replace a value already in the environment.
        setenv("BRANNOC_STOREFRONT_DIR", dir.c_str(), 1);
        owner = SixteenLobbies();
    }
    ~SearchWorld()
    {
        // The owner goes before its folder is deleted, so it is not left working on files that
        // have vanished.
        owner.reset();
        unsetenv("BRANNOC_STOREFRONT_DIR");
        std::filesystem::remove_all(dir);
    }
    // The owner's heartbeat keeps its lobbies listed (lobbies silent for 5 s are not).
    void KeepAlive()
    {
        std::vector<QV::StorefrontEvent> events;
        owner->PumpNetwork(events);
    }
};

void BM_LobbySearchOfTheGame(benchmark::State& state)
{
    static BenchData data;
    SearchWorld world;
    setenv("BRANNOC_STOREFRONT_USER", "searcher.conf", 1);
    qv_Steam_Initialise("bench");
    NET::NetSetPlayerData(&data);
    NET::NetGameType = 2;
    uint32_t listed = 0, count = 0, compatible = 0;
    // The handler captures locals by reference, so it has to be removed before this function
    // returns. Counting the answers, rather than setting a flag, needs no reset between searches.
    const int handler = qv_Steam_OnLobbyEvent(QV::STOREFRONT_LOBBY_MATCH_LIST, [&](const QV::StorefrontEvent& e) {
        count = e.count;
        ++listed;
    });
    int64_t n = 0;
    for (auto _ : state) {
        NET::BuildLobbySearchFilters(NET::SEARCH_FOR_QUICK_MATCH);
        // Read before the request is made, so an answer delivered during the request itself would
        // still be noticed by the wait below.
        const uint32_t before = listed;
        qv_Steam_RequestLobbyList(NET::NetLobbySearchFilters());
        while (listed == before) qv_Steam_RunCallbacks();
        // Reset for each search, so the counter reports the last search and not a sum over all
        // iterations.
        compatible = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t lobby = qv_Steam_GetLobbyByIndex(int(i));
            compatible += NET::IsLobbyContentCompatible(lobby) ? 1 : 0;
            benchmark::DoNotOptimize(NET::LobbyNetGameType(lobby));
        }
        // The heartbeat comes every 64 searches, outside the timing. With the 5 s limit this holds
        // while a search takes less than about 78 ms (5 s / 64).
        if (++n % 64 == 0) {
            state.PauseTiming();
            world.KeepAlive();
            state.ResumeTiming();
        }
    }
    state.counters["found"] = count;
    state.counters["compatible"] = compatible;
    qv_Steam_RemoveLobbyHandler(handler);
    NET::NetSetPlayerData(nullptr);
    qv_Steam_Shutdown();
    unsetenv("BRANNOC_STOREFRONT_USER");
}
BENCHMARK(BM_LobbySearchOfTheGame)->Unit(benchmark::kMicrosecond);

void BM_LobbySearchBare(benchmark::State& state)
{
    SearchWorld world;
    // Declared after the world, so it is destroyed first, while the storefront folder still
    // exists.
    auto searcher = bench::StorefrontUser("bare.conf");
    NET::NetGameType = 2;
    // The filters are built once, before the loop; the game's benchmark rebuilds them in every
    // iteration, and that cost is part of its time.
    NET::BuildLobbySearchFilters(NET::SEARCH_FOR_QUICK_MATCH);
    const std::vector<QV::StorefrontLobbyFilter> filters = NET::NetLobbySearchFilters();
    std::vector<QV::StorefrontEvent> events;
    uint32_t found = 0;
    int64_t n = 0;
    for (auto _ : state) {
        found = bench::SearchLobbies(*searcher, filters, events);
        if (++n % 64 == 0) {
            state.PauseTiming();
            world.KeepAlive();
            state.ResumeTiming();
        }
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_LobbySearchBare)->Unit(benchmark::kMicrosecond);

// ---- Start --------------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

// A netduel process with its standard output on a pipe. The object owns both the process and the
// read end, and ends them in its destructor.
struct Child {
    pid_t pid = -1;
    int fd = -1;
    std::string partial;
    Child(std::vector<std::string> args)
    {
        int fds[2];
        // On failure pid and fd both stay -1. WaitFor then runs to its deadline, because poll
        // ignores a negative descriptor.
        if (pipe(fds) != 0) return;
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // The pid is not specified after a failed spawn, so it is put back to -1 for the
        // destructor's test.
        if (posix_spawn(&pid, BRANNOC_NETDUEL, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its copy of the write end; otherwise read would never report the
        // end of the output when the child exits.
        close(fds[1]);
        fd = fds[0];
    }
    ~Child()
    {
        // The guard matters: kill with a pid of -1 would signal every process this user may
        // signal. waitpid then reaps the child so that no zombie stays behind.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (fd >= 0) close(fd);
    }
    // Waits (at most 60 s) for a line starting with the prefix; the time it came.
    bool WaitFor(const std::string& prefix, Clock::time_point& at)
    {
        const auto until = Clock::now() + std::chrono::seconds(60);
        for (;;) {
            size_t nl;
            // Lines already buffered are used before more is read, since one read can bring
            // several. Lines that do not match are discarded, so callers must wait for prefixes in
            // the order the child prints them. From "LOBBY\nMODE", a wait for LOBBY returns and
            // leaves "MODE" to be completed by a later read.
            while ((nl = partial.find('\n')) != std::string::npos) {
                const std::string line = partial.substr(0, nl);
                partial.erase(0, nl + 1);
                if (line.rfind(prefix, 0) == 0) {
                    // This is the moment the line was taken from the buffer, not when the child
                    // printed it.
                    at = Clock::now();
                    return true;
                }
            }
            if (Clock::now() > until) return false;
            pollfd p{fd, POLLIN, 0};
            // A wait of at most 100 ms lets the loop look at the deadline regularly, even if the
            // child prints nothing.
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) return false;
            partial.append(buffer, size_t(n));
        }
    }
};

void BM_MatchStartTwoProcesses(benchmark::State& state)
{
    for (auto _ : state) {
        const std::string dir = bench::TempFolder("netgame-start");
        Child host({"netduel", "--host", "--storefront", dir, "--user", "a.conf", "--until-loaded", "--seed", "7"});
        Clock::time_point lobby, two, six;
        if (!host.WaitFor("LOBBY", lobby)) {
            state.SkipWithError("the host made no lobby");
            break;
        }
        Child joiner({"netduel", "--join-first", "--storefront", dir, "--user", "b.conf", "--until-loaded"});
        if (!host.WaitFor("MODE 2", two) || !host.WaitFor("MODE 6", six)) {
            state.SkipWithError("the match did not start");
            break;
        }
        // Only the span between the host's two lines counts, not process start, data loading
        // before MODE 2 or the joiner's search. Lines seen at 1.20 s and 1.95 s would give 0.75 s.
        state.SetIterationTime(std::chrono::duration<double>(six - two).count());
        Clock::time_point done;
        host.WaitFor("RESULT", done);
        std::filesystem::remove_all(dir);
    }
}
BENCHMARK(BM_MatchStartTwoProcesses)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The same duel as the first one a process builds (the peers build theirs once, just after
// loading the data), and as built again in a warm process.
void BM_DuelBuiltLocallyFirst(benchmark::State& state)
{
    const VOR::CDuelConfig config = VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_LOCAL_HUMAN,
                                                       VOR::PLAYER_KIND_LOCAL_HUMAN);
    VOR::HeadlessGameOptions o;
    o.setup = &config;
    o.seed = 17422;
    // No frames are allowed, so the run stands for building the duel and not for playing it.
    o.maxFrames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new game per iteration, loaded and destroyed with the timer paused, keeps each
        // measured Run the first one on its game object.
        auto game = std::make_unique<VOR::CHeadlessGame>();
        std::string error;
        if (!game->LoadData(BRANNOC_DATA_DIR, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.ResumeTiming();
        const VOR::HeadlessGameResult result = game->Run(o);
        benchmark::DoNotOptimize(result.frames);
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DuelBuiltLocallyFirst)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_DuelBuiltLocally(benchmark::State& state)
{
    // One game is loaded once and reused, so later iterations measure a repeated build on the same
    // object.
    VOR::CHeadlessGame game;
    std::string error;
    if (!game.LoadData(BRANNOC_DATA_DIR, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const VOR::CDuelConfig config = VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_LOCAL_HUMAN,
                                                       VOR::PLAYER_KIND_LOCAL_HUMAN);
    VOR::HeadlessGameOptions o;
    o.setup = &config;
    o.seed = 17422;
    o.maxFrames = 0;
    for (auto _ : state) {
        const VOR::HeadlessGameResult result = game.Run(o);
        benchmark::DoNotOptimize(result.frames);
    }
}
BENCHMARK(BM_DuelBuiltLocally)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
