// The lockstep's own costs in one process: the undo block a resynchronisation sends (the tail,
// its trailer, the stream check of the receiver and the records applied) against the bare undo
// path (the tail written and received as the history does it), for a tail of about 256 KiB; and
// the search's pairs (a host's and a client's step) over a long history. Duels without cards (no
// data files needed); their history is turn steps entered one after another.
// Two rows run two netduel processes through a whole autoplayed duel (of seed 1, or of the seed in
// BRANNOC_LOCKSTEP_SEED, so that a measurement can take a seed nobody tuned for): the client's
// request latency against a raw UDP echo between the same two processes, and the bytes through a
// relay (no impairment) against the game messages' payloads the peers sent.
#include "game/network/NetResync.h"
#include "rules/duel/Duel.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include "bench/BenchDuel.h"
#include "bench/BenchStorefront.h"
#include "tests/engine/net/UdpProxy.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace VOR;

namespace {

std::unique_ptr<CDuel> BuildDuel(int32_t records)
{
    std::string error;
    std::unique_ptr<CDuel> duel = CDuel::Create(bench::BenchConfig(1), DuelServices{}, error);
    if (!duel) return nullptr;
    CTurnStructure& turn = duel->GetTurnStructure();
    for (int32_t i = 0; duel->GetUndoBuffer().GetRecordCount() < records && i < records * 4; ++i)
        turn.EnterStep(i % 2 ? STEP_MAIN_1 : STEP_MAIN_2);
    return duel;
}

constexpr int32_t kRecords = 256 * 1024 / 80; // about 256 KiB of records

// Host's tail as an undo block, read and applied on a client that stands at its start.
void BM_UndoBlock(benchmark::State& state)
{
    std::unique_ptr<CDuel> host = BuildDuel(kRecords), client = BuildDuel(8);
    if (!host || !client || host->GetUndoBuffer().GetRecordCount() < kRecords) {
        state.SkipWithError("no history");
        return;
    }
    const int32_t from = client->GetUndoBuffer().GetRecordCount();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> block = NET::NetBuildUndoBlock(host->GetUndoBuffer(), from);
        std::string why;
        if (!NET::NetApplyUndoBlock(client->GetUndoBuffer(), block.data(), block.size(), why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        bytes = block.size();
        state.PauseTiming();
        client->GetUndoBuffer().RollBackTo(from);
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_UndoBlock)->Unit(benchmark::kMillisecond);

// The same records by the history's own path: the tail written, then received.
void BM_BareTail(benchmark::State& state)
{
    std::unique_ptr<CDuel> host = BuildDuel(kRecords), client = BuildDuel(8);
    if (!host || !client || host->GetUndoBuffer().GetRecordCount() < kRecords) {
        state.SkipWithError("no history");
        return;
    }
    const int32_t from = client->GetUndoBuffer().GetRecordCount();
    const int32_t count = host->GetUndoBuffer().GetRecordCount() - from;
    for (auto _ : state) {
        int32_t last = 0;
        const int32_t size = host->GetUndoBuffer().GetSerialisedSizeAfter(from, last);
        std::vector<uint8_t> tail(static_cast<size_t>(size));
        host->GetUndoBuffer().SerialiseTail(tail.data(), tail.size(), from);
        if (!client->GetUndoBuffer().ReceiveRecords(tail.data(), tail.size(), count, from)) {
            state.SkipWithError("not received");
            return;
        }
        state.PauseTiming();
        client->GetUndoBuffer().RollBackTo(from);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareTail)->Unit(benchmark::kMillisecond);

// One host step and one client step of the search over the long history (each hashes a prefix).
void BM_SearchPair(benchmark::State& state)
{
    std::unique_ptr<CDuel> host = BuildDuel(kRecords);
    if (!host) {
        state.SkipWithError("no duel");
        return;
    }
    const NET::CNetUndoView view(host->GetUndoBuffer());
    NET::CNetHostSearch h;
    NET::CNetClientSearch c;
    const int32_t n = view.Count();
    for (auto _ : state) {
        const NET::NetHostStep s = h.OnMoreInfo(view, {n - 20, 1}, false);
        const NET::NetClientAnswer a = c.OnHostRequest(view, s.at);
        benchmark::DoNotOptimize(a);
        h.Reset();
        c.Reset();
    }
}
BENCHMARK(BM_SearchPair)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

using Clock = std::chrono::steady_clock;

// One netduel process; its lines kept as they come.
struct Child {
    pid_t pid = -1;
    int fd = -1;
    std::string partial;
    std::vector<std::string> lines;
    Child(std::vector<std::string> args, const std::vector<std::string>& env = {})
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        args.insert(args.begin(), "netduel");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> extra = env;
        std::vector<char*> envp;
        for (std::string& e : extra) envp.push_back(e.data());
        for (char** e = environ; *e; ++e) envp.push_back(*e);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&pid, BRANNOC_NETDUEL, &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        fd = fds[0];
    }
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (fd >= 0) close(fd);
    }
    // Reads until the process ends (at most the bound); its exit code, -1 when it did not end.
    int Finish(int seconds)
    {
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            partial.append(buffer, size_t(n));
            for (size_t nl; (nl = partial.find('\n')) != std::string::npos; partial.erase(0, nl + 1)) lines.push_back(partial.substr(0, nl));
        }
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A number after "key=" on the first line starting with the prefix (-1 when none).
    double Field(const std::string& prefix, const std::string& key) const
    {
        for (const std::string& l : lines) {
            if (l.rfind(prefix, 0) != 0) continue;
            const size_t at = l.find(" " + key + "=");
            if (at != std::string::npos) return std::atof(l.c_str() + at + key.size() + 2);
        }
        return -1;
    }
};

uint16_t FreePort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof in;
    uint16_t port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&in), &size) == 0)
        port = ntohs(in.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

// The duel's seed: BRANNOC_LOCKSTEP_SEED when it is a number, else 1.
std::string DuelSeed()
{
    const char* text = std::getenv("BRANNOC_LOCKSTEP_SEED");
    if (!text || !*text) return "1";
    char* end = nullptr;
    const unsigned long seed = std::strtoul(text, &end, 10);
    return end && *end == 0 && seed > 0 && seed < 0x7FFFFFFF ? std::to_string(seed) : "1";
}

// A whole autoplayed duel of the seed between a host and a joiner over one temporary store; false
// when either did not end well.
bool PlayDuel(Child*& hostOut, Child*& joinerOut, const std::vector<std::string>& hostArgs, const std::vector<std::string>& joinerArgs,
              const std::vector<std::string>& hostEnv = {}, const std::vector<std::string>& joinerEnv = {})
{
    static std::unique_ptr<Child> host, joiner;
    const std::string dir = bench::TempFolder("lockstep-duel");
    std::vector<std::string> a = {"--host", "--autoplay", "--seed", DuelSeed(), "--deadline", "120", "--storefront", dir, "--user", "a.conf"};
    std::vector<std::string> b = {"--join-first", "--autoplay", "--deadline", "120", "--search", "30", "--storefront", dir, "--user", "b.conf"};
    a.insert(a.end(), hostArgs.begin(), hostArgs.end());
    b.insert(b.end(), joinerArgs.begin(), joinerArgs.end());
    host = std::make_unique<Child>(a, hostEnv);
    // The host's lobby first, then the joiner.
    usleep(1500 * 1000);
    joiner = std::make_unique<Child>(b, joinerEnv);
    const int bCode = joiner->Finish(180), aCode = host->Finish(60);
    std::filesystem::remove_all(dir);
    hostOut = host.get();
    joinerOut = joiner.get();
    return aCode == 0 && bCode == 0;
}

// The client's requests until their instructions applied there, against the raw UDP echo of the
// same two processes on 127.0.0.1 in the same run (the host answers the echo on a thread of its
// own; the joiner makes 50 round trips after its duel). Reported: the medians in ms.
void BM_RequestLatencyAgainstPing(benchmark::State& state)
{
    for (auto _ : state) {
        const uint16_t echo = FreePort();
        Child* host = nullptr;
        Child* joiner = nullptr;
        if (!PlayDuel(host, joiner, {"--echo-port", std::to_string(echo)}, {"--ping-port", std::to_string(echo)})) {
            state.SkipWithError("the duel did not end on both peers");
            break;
        }
        const double latency = joiner->Field("LATENCY ", "median_ms"), ping = joiner->Field("PING ", "median_ms");
        state.SetIterationTime(latency / 1000.0);
        state.counters["latency_median_ms"] = latency;
        state.counters["latency_mean_ms"] = joiner->Field("LATENCY ", "mean_ms");
        state.counters["requests"] = joiner->Field("LATENCY ", "requests");
        state.counters["ping_median_ms"] = ping;
        state.counters["latency_minus_ping_ms"] = latency - ping;
    }
}
BENCHMARK(BM_RequestLatencyAgainstPing)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The bytes through a relay without impairment (every datagram of the session both ways) against
// the sum of the game messages' payloads (sizes without the 4-byte head) both peers sent, over the
// duel's play; and the relay's bytes a second per peer.
void BM_WireThroughRelay(benchmark::State& state)
{
    for (auto _ : state) {
        const uint16_t hostPort = FreePort();
        UdpProxy relay;
        uint16_t nearSide = 0;
        if (!relay.Start(hostPort, UdpImpairment{}, nearSide)) {
            state.SkipWithError("no relay");
            break;
        }
        Child* host = nullptr;
        Child* joiner = nullptr;
        const bool ok = PlayDuel(host, joiner, {}, {},
                                 {"BRANNOC_STOREFRONT_PORT=" + std::to_string(hostPort), "BRANNOC_STOREFRONT_RELAY_PORT=" + std::to_string(nearSide)},
                                 {"BRANNOC_STOREFRONT_RELAY_PORT=" + std::to_string(relay.BSidePort())});
        relay.Stop();
        if (!ok) {
            state.SkipWithError("the duel did not end on both peers");
            break;
        }
        const double payload = host->Field("WIRE ", "game_payload") + joiner->Field("WIRE ", "game_payload");
        const double seconds = std::max(host->Field("WIRE ", "played_ms"), joiner->Field("WIRE ", "played_ms")) / 1000.0;
        const double wire = double(relay.BytesForwarded());
        state.SetIterationTime(seconds);
        state.counters["relay_bytes"] = wire;
        state.counters["relay_datagrams"] = double(relay.Forwarded());
        state.counters["payload_bytes"] = payload;
        state.counters["ratio"] = payload > 0 ? wire / payload : 0;
        state.counters["bytes_per_s_per_peer"] = seconds > 0 ? wire / seconds / 2 : 0;
    }
}
BENCHMARK(BM_WireThroughRelay)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
