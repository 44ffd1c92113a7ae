// netduel processes as peers of one network game: each case starts them with one temporary
// store folder and an identity file each, reads their lines with a time-out on every wait and
// compares what each peer saw. Every wait is bounded; a child still running at the end is
// killed.
#include "tests/engine/net/UdpProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// One netduel child. A thread of its own reads the child's output as it comes, so a child that
// prints much while the test waits on another never stalls on a full pipe.
class Peer {
public:
    // extraEnv: NAME=value entries added to this process's environment for the child.
    Peer(const std::string& folder, const std::string& user, std::vector<std::string> args,
         const std::vector<std::string>& extraEnv = {})
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        args.insert(args.begin(), {BRANNOC_NETDUEL, "--storefront", folder, "--user", user});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        std::vector<std::string> env = extraEnv;
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        for (char** e = environ; *e; ++e) envp.push_back(*e);
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, BRANNOC_NETDUEL, &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_fd = fds[0];
        m_reader = std::thread([this] { Read(); });
    }
    ~Peer()
    {
        Kill();
        if (m_reader.joinable()) m_reader.join();
        if (m_fd >= 0) close(m_fd);
    }

    // The first line from `from` on that starts with the prefix, waiting at most ms; empty
    // when none came.
    std::string WaitFor(const std::string& prefix, int ms)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            for (; m_next < m_lines.size(); ++m_next)
                if (m_lines[m_next].rfind(prefix, 0) == 0) return m_lines[m_next++];
            if (m_ended || m_changed.wait_until(lock, until) == std::cv_status::timeout) {
                for (; m_next < m_lines.size(); ++m_next)
                    if (m_lines[m_next].rfind(prefix, 0) == 0) return m_lines[m_next++];
                return {};
            }
        }
    }
    // Waits for the exit (at most ms): the exit code, -1 on a time-out (the child is killed) or
    // for a child that had ended already (it is waited for once).
    int Finish(int ms)
    {
        if (m_pid <= 0 || m_done) return -1;
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        int status = 0;
        for (;;) {
            const pid_t r = waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) break;
            if (Clock::now() >= until) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                m_done = true;
                DrainOutput();
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_done = true;
        DrainOutput();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A signal to the running child (SIGSTOP freezes it; the destructor still kills it).
    void Signal(int signal)
    {
        if (m_pid > 0 && !m_done) kill(m_pid, signal);
    }
    void Kill()
    {
        if (m_pid > 0 && !m_done) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_done = true;
            DrainOutput();
        }
    }
    std::vector<std::string> All(const std::string& prefix) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> out;
        for (const std::string& l : m_lines)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    std::string Output() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string out;
        for (const std::string& l : m_lines) out += "  " + l + "\n";
        return out + "  " + m_partial + "\n";
    }

private:
    // Until the output ends: every whole line into m_lines as it comes.
    void Read()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            if (n <= 0) {
                m_ended = true;
                m_changed.notify_all();
                return;
            }
            m_partial.append(buffer, size_t(n));
            size_t at;
            while ((at = m_partial.find('\n')) != std::string::npos) {
                m_lines.push_back(m_partial.substr(0, at));
                m_partial.erase(0, at + 1);
            }
            m_changed.notify_all();
        }
    }
    // After the exit: the output's end (the reader has every line the child wrote).
    void DrainOutput()
    {
        if (m_reader.joinable()) m_reader.join();
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_done = false;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
    std::vector<std::string> m_lines;
    std::string m_partial;
    size_t m_next = 0;
};

class NetDuelPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/netduel-store-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }

    std::unique_ptr<Peer> Start(const std::string& user, std::vector<std::string> args, const std::vector<std::string>& env = {})
    {
        return std::make_unique<Peer>(m_folder, user + ".conf", std::move(args), env);
    }
    std::string m_folder;
};

std::string Field(const std::string& line, size_t word)
{
    size_t at = 0;
    for (size_t i = 0; i < word; ++i) at = line.find(' ', at) + 1;
    return line.substr(at, line.find(' ', at) - at);
}

// The modes a peer printed, in order.
std::string Modes(const Peer& p)
{
    std::string out;
    for (const std::string& l : p.All("MODE ")) out += Field(l, 1);
    return out;
}

TEST_F(NetDuelPeers, HostAndJoinerReachTheSameLoadedDuel)
{
    auto a = Start("a", {"--host", "--seed", "7", "--until-loaded"});
    ASSERT_FALSE(a->WaitFor("LOBBY ", 20000).empty()) << a->Output();
    auto b = Start("b", {"--join-first", "--until-loaded", "--rating", "1620"});
    const int bCode = b->Finish(60000);
    const int aCode = a->Finish(30000);
    ASSERT_EQ(bCode, 0) << "B:\n"
                        << b->Output() << "A:\n"
                        << a->Output();
    ASSERT_EQ(aCode, 0) << "A:\n"
                        << a->Output();
    // The lobby: B in a public, full slot on both; each sees the other's deck uid and check value.
    for (const Peer* p : {a.get(), b.get()}) {
        const auto slots = p->All("SLOT ");
        EXPECT_NE(std::find(slots.begin(), slots.end(), "SLOT Guest 1 type=6"), slots.end()) << p->Output();
        EXPECT_NE(std::find(slots.begin(), slots.end(), "SLOT Host 0 type=6"), slots.end()) << p->Output();
    }
    EXPECT_EQ(a->All("DECK Guest"), b->All("DECK Guest"));
    EXPECT_EQ(a->All("DECK Host"), b->All("DECK Host"));
    ASSERT_EQ(a->All("DECK Guest").size(), 1u) << a->Output();
    EXPECT_NE(a->All("DECK Guest")[0].find("uid=7102 check=a224e4af"), std::string::npos);
    EXPECT_NE(b->All("DECK Host")[0].find("uid=7101 check=1fada888"), std::string::npos);
    // Each sees the other's rating and play options (automatic damage, human) as its own machine
    // gave them.
    for (const Peer* p : {a.get(), b.get()}) {
        EXPECT_EQ(p->All("DETAILS Host"), std::vector<std::string>{"DETAILS Host rating=1500 options=0x14"}) << p->Output();
        EXPECT_EQ(p->All("DETAILS Guest"), std::vector<std::string>{"DETAILS Guest rating=1620 options=0x14"}) << p->Output();
    }
    // The host greets the joiner as soon as the joiner's player exists, and its deck, status and
    // details may come before the joiner knows the host's player: the joiner keeps them and takes
    // them once the player appears, unless the host's next greeting has come by then and replaced
    // them (which of the two depends on how the two processes' frames fall; the taking itself is
    // pinned by SetupHandlers' tests). Whatever was kept on either peer was taken, or replaced by a
    // newer message; none was lost.
    for (const Peer* p : {a.get(), b.get()}) {
        const auto held = p->All("HELD ");
        ASSERT_EQ(held.size(), 1u) << p->Output();
        unsigned kept = 0, taken = 0, replaced = 0, dropped = 0;
        ASSERT_EQ(std::sscanf(held[0].c_str(), "HELD kept=%u taken=%u replaced=%u dropped=%u", &kept, &taken, &replaced, &dropped), 4)
            << held[0];
        EXPECT_EQ(dropped, 0u) << held[0];
        EXPECT_EQ(kept, taken + replaced) << held[0];
    }
    // The modes: the host collects the decks (3), the client goes from 2 to loading.
    EXPECT_EQ(Modes(*a), "123456");
    EXPECT_EQ(Modes(*b), "12456");
    // One set-up, one pair of opening hands and libraries.
    ASSERT_EQ(a->All("CONFIG").size(), 1u);
    EXPECT_EQ(a->All("CONFIG"), b->All("CONFIG"));
    EXPECT_NE(a->All("CONFIG")[0].find("layout=0 teams=2 sizes=1,1,0,0 lives=20,20"), std::string::npos) << a->All("CONFIG")[0];
    EXPECT_EQ(a->All("HANDS"), b->All("HANDS"));
    EXPECT_EQ(a->All("SETUP"), b->All("SETUP"));
    // B leaves properly within the 3 s bound.
    const auto left = b->All("LEFT ");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(Field(left[0], 1), "9");
    EXPECT_LT(std::stoi(Field(left[0], 2)), 3000);
}

TEST_F(NetDuelPeers, ASeedOfTheHostGivesTheSameDuelToBoth)
{
    // Another seed: another set-up digest, equal on both peers.
    auto a = Start("a", {"--host", "--seed", "12345", "--until-loaded"});
    ASSERT_FALSE(a->WaitFor("LOBBY ", 20000).empty()) << a->Output();
    auto b = Start("b", {"--join-first", "--until-loaded", "--deck", "BRANNOC_SUNWARD"});
    ASSERT_EQ(b->Finish(60000), 0) << b->Output();
    ASSERT_EQ(a->Finish(30000), 0) << a->Output();
    ASSERT_EQ(a->All("SETUP").size(), 1u);
    EXPECT_EQ(a->All("SETUP"), b->All("SETUP"));
    EXPECT_NE(a->All("CONFIG")[0].find("Guest:BRANNOC_SUNWARD"), std::string::npos) << a->All("CONFIG")[0];
}

TEST_F(NetDuelPeers, ConnectJoinsTheNamedLobbyDirectly)
{
    auto a = Start("a", {"--host", "--until-loaded"});
    const std::string lobby = a->WaitFor("LOBBY ", 20000);
    ASSERT_FALSE(lobby.empty()) << a->Output();
    auto b = Start("b", {"+connect", Field(lobby, 1), "--until-loaded"});
    ASSERT_EQ(b->Finish(60000), 0) << b->Output();
    ASSERT_EQ(a->Finish(30000), 0) << a->Output();
    EXPECT_EQ(b->All("JOIN "), std::vector<std::string>{"JOIN 7"});
    EXPECT_EQ(a->All("SETUP"), b->All("SETUP"));
}

// A lobby of another build, or one whose packs this machine lacks, is never joined.
TEST_F(NetDuelPeers, LobbiesOfAnotherBuildOrMissingPacksAreNotFound)
{
    struct Case {
        const char* what;
        std::vector<std::string> joiner;
    } cases[] = {
        {"another build", {"--build", "another-build"}},
        {"a pack the joiner lacks", {"--packs", "0,0,0,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = Start("a", {"--host", "--packs", "1,0,0,0", "--deadline", "20"});
        ASSERT_FALSE(a->WaitFor("LOBBY ", 20000).empty()) << a->Output();
        std::vector<std::string> args = {"--join-first", "--search", "4"};
        args.insert(args.end(), c.joiner.begin(), c.joiner.end());
        auto b = Start("b", args);
        EXPECT_EQ(b->Finish(30000), 3) << b->Output();
        EXPECT_EQ(b->All("JOIN "), std::vector<std::string>{"JOIN 5"}) << b->Output();
        a->Kill();
    }
}

// The host holds its lobby (--hold): a host that started the match once B was seated would have
// closed the lobby to joiners, and C, if slower to start than that, would be refused as a closed
// lobby instead of reaching the session's full handshake.
TEST_F(NetDuelPeers, AJoinToAFullLobbyGivesSessionFull)
{
    auto a = Start("a", {"--host", "--hold", "--deadline", "30"});
    const std::string lobby = a->WaitFor("LOBBY ", 20000);
    ASSERT_FALSE(lobby.empty()) << a->Output();
    auto b = Start("b", {"--lobby", Field(lobby, 1), "--deadline", "30"});
    ASSERT_FALSE(b->WaitFor("JOIN 7", 30000).empty()) << b->Output();
    auto c = Start("c", {"--lobby", Field(lobby, 1)});
    EXPECT_EQ(c->Finish(40000), 4) << c->Output();
    EXPECT_EQ(c->All("JOIN "), std::vector<std::string>{"JOIN 17"}) << c->Output();
}

TEST_F(NetDuelPeers, APlayerMatchPreparesARematchAndARankedOneLeaves)
{
    {
        auto a = Start("a", {"--host", "--seed", "7", "--rematch"});
        ASSERT_FALSE(a->WaitFor("LOBBY ", 20000).empty()) << a->Output();
        auto b = Start("b", {"--join-first", "--rematch"});
        ASSERT_EQ(b->Finish(60000), 0) << b->Output();
        ASSERT_EQ(a->Finish(30000), 0) << a->Output();
        const auto ra = a->All("REMATCH"), rb = b->All("REMATCH");
        ASSERT_EQ(ra.size(), 1u) << a->Output();
        EXPECT_EQ(ra, rb);
        EXPECT_EQ(Field(ra[0], 1), "ready");
        // A new seed, sent with the Local Spec; both back in the lobby.
        const std::string config = a->All("CONFIG")[0];
        EXPECT_EQ(config.find(Field(ra[0], 2) + " "), std::string::npos) << config;
        EXPECT_NE(ra[0].find("mode=1"), std::string::npos);
    }
    {
        auto a = Start("a", {"--host", "--ranked", "--rematch"});
        ASSERT_FALSE(a->WaitFor("LOBBY ", 20000).empty()) << a->Output();
        auto b = Start("b", {"--join-first", "--ranked", "--rematch"});
        ASSERT_EQ(b->Finish(60000), 0) << b->Output();
        a->Finish(30000);
        EXPECT_EQ(b->All("REMATCH"), std::vector<std::string>{"REMATCH left"}) << b->Output();
    }
}

} // namespace

namespace {

// The host closes the joiner's seat with a kick: the joiner's game ends as kicked, and the seat
// stays closed rather than opening for the next joiner.
TEST_F(NetDuelPeers, AKickedJoinerEndsAsKickedAndItsSeatStaysClosed)
{
    auto a = Start("a", {"--host", "--kick", "--deadline", "30"});
    const std::string lobby = a->WaitFor("LOBBY ", 20000);
    ASSERT_FALSE(lobby.empty()) << a->Output();
    auto b = Start("b", {"--lobby", Field(lobby, 1), "--deadline", "30"});
    EXPECT_EQ(b->Finish(40000), 5) << b->Output();
    EXPECT_EQ(a->Finish(20000), 0) << a->Output();
    EXPECT_EQ(b->All("END "), std::vector<std::string>{"END 16 PLAYER_KICKED_MESSAGE"}) << b->Output();
    EXPECT_EQ(a->All("KICK "), std::vector<std::string>{"KICK 1 1"}) << a->Output();
    EXPECT_EQ(a->All("SLOT kicked"), std::vector<std::string>{"SLOT kicked 1 type=1 pending=0"}) << a->Output();
}

} // namespace

namespace {

// A host that vanishes without a word: the joiner hears nothing for the member time-out and ends
// its game with 6 and the host-lost text.
TEST_F(NetDuelPeers, AJoinerWhoseHostFallsSilentEndsAsHostLost)
{
    auto a = Start("a", {"--host", "--deadline", "60"});
    const std::string lobby = a->WaitFor("LOBBY ", 20000);
    ASSERT_FALSE(lobby.empty()) << a->Output();
    auto b = Start("b", {"--lobby", Field(lobby, 1), "--deadline", "60"});
    ASSERT_FALSE(b->WaitFor("JOIN 7", 30000).empty()) << b->Output();
    a->Kill(); // in the lobby, before the match starts
    const auto start = Clock::now();
    EXPECT_EQ(b->Finish(50000), 5) << b->Output();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(b->All("END "), std::vector<std::string>{"END 6 CONNECTION_TO_HOST_LOST"}) << b->Output();
    // The member time-out of the lobby, not sooner.
    EXPECT_GE(waited, 19000);
    EXPECT_LT(waited, 30000);
}

} // namespace

namespace {

// The duel log's lines every peer writes alike: a query answer is logged where it was made
// ("X chooses Y for Z"), and reaches the other peers as a move.
std::vector<std::string> SharedLog(const Peer& p)
{
    std::vector<std::string> out;
    for (const std::string& l : p.All("LOG "))
        if (l.find(" chooses ") == std::string::npos) out.push_back(l);
    return out;
}

// One autoplayed duel between a host and a joiner on loopback, each bounded by its deadline (in
// seconds): both end on the same final line, log and no resynchronisation.
using StartPeer = std::function<std::unique_ptr<Peer>(const std::string&, std::vector<std::string>, const std::vector<std::string>&)>;
struct DuelArgs {
    std::vector<std::string> host, joiner; // more arguments for each
    // Runs once the host has its lobby, before the joiner starts (it may read the host's lines).
    std::function<void(Peer& host)> hostReady;
};
void PlayOneDuel(const StartPeer& start, const std::string& seed, const std::string& deadline,
                 const std::vector<std::string>& hostEnv = {}, const std::vector<std::string>& joinerEnv = {},
                 const DuelArgs& more = {}, std::vector<std::string>* outputs = nullptr)
{
    SCOPED_TRACE("seed " + seed);
    std::vector<std::string> hostArgs = {"--host", "--autoplay", "--seed", seed, "--deadline", deadline};
    std::vector<std::string> joinerArgs = {"--join-first", "--autoplay", "--deadline", deadline, "--search", "30"};
    hostArgs.insert(hostArgs.end(), more.host.begin(), more.host.end());
    joinerArgs.insert(joinerArgs.end(), more.joiner.begin(), more.joiner.end());
    auto a = start("a", hostArgs, hostEnv);
    ASSERT_FALSE(a->WaitFor("LOBBY ", 20000).empty()) << a->Output();
    if (more.hostReady) {
        more.hostReady(*a);
        if (::testing::Test::HasFatalFailure()) return;
    }
    auto b = start("b", joinerArgs, joinerEnv);
    const int bound = (std::stoi(deadline) + 40) * 1000;
    const int bCode = b->Finish(bound);
    const int aCode = a->Finish(30000);
    ASSERT_EQ(bCode, 0) << "B:\n"
                        << b->Output() << "A:\n"
                        << a->Output();
    ASSERT_EQ(aCode, 0) << "A:\n"
                        << a->Output();
    const auto fa = a->All("FINAL "), fb = b->All("FINAL ");
    ASSERT_EQ(fa.size(), 1u) << a->Output();
    EXPECT_EQ(fa, fb);
    EXPECT_EQ(fa[0].find("winner=-"), std::string::npos) << fa[0];
    EXPECT_EQ(a->All("RESYNCS "), std::vector<std::string>{"RESYNCS 0"});
    EXPECT_EQ(b->All("RESYNCS "), std::vector<std::string>{"RESYNCS 0"});
    EXPECT_EQ(SharedLog(*a), SharedLog(*b));
    EXPECT_GT(SharedLog(*a).size(), 10u);
    // The same opening hands after every seat's decisions, and the same duel to start from.
    EXPECT_EQ(a->All("MULLIGANS "), b->All("MULLIGANS "));
    EXPECT_EQ(a->All("START "), b->All("START "));
    if (outputs) *outputs = {a->Output(), b->Output()};
    // Nothing the lockstep refused, dropped or failed on either side.
    for (const Peer* p : {a.get(), b.get()}) {
        const auto counts = p->All("COUNTS ");
        ASSERT_EQ(counts.size(), 1u);
        for (const char* zero : {" failed=0 ", " dropped=0 ", " refused=0 "})
            EXPECT_NE(counts[0].find(zero), std::string::npos) << counts[0];
        // An honest peer sends nothing the other's sender rules refuse.
        const auto drops = p->All("DROPS ");
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_NE(drops[0].find(" wrong-sender=0 "), std::string::npos) << drops[0];
        // Each peer told the other of the points its duel stood ready for resolution at.
        const auto ready = p->All("READY ");
        ASSERT_EQ(ready.size(), 1u);
        unsigned points = 0, agreed = 0, early = 0;
        ASSERT_EQ(std::sscanf(ready[0].c_str(), "READY points=%u agreed=%u early=%u", &points, &agreed, &early), 3) << ready[0];
        EXPECT_GT(points, 0u) << ready[0];
        EXPECT_LE(agreed, points) << ready[0];
    }
}

// A fixture of one seed a case, so that each seed's duel is a case of its own and the seeds run
// beside each other.
class NetDuelSeed : public NetDuelPeers, public ::testing::WithParamInterface<const char*> {
protected:
    StartPeer Starter()
    {
        return [this](const std::string& user, std::vector<std::string> args, const std::vector<std::string>& env) {
            return Start(user, std::move(args), env);
        };
    }
};
std::string SeedName(const ::testing::TestParamInfo<const char*>& info) { return std::string("seed") + info.param; }

// --autoplay: the computer opponent plays every local seat on both peers, the duel goes through
// the lockstep to its end, and host and client end on the same final line (winner, undo
// position, history hash, state digest) with no resynchronisation. Seeds 1-5.
class NetDuelAutoplayed : public NetDuelSeed {};
TEST_P(NetDuelAutoplayed, PeersPlayOneDuelToTheSameEnd) { PlayOneDuel(Starter(), GetParam(), "100"); }
INSTANTIATE_TEST_SUITE_P(Seeds, NetDuelAutoplayed, ::testing::Values("1", "2", "3", "4", "5"), SeedName);

// Every combat damage pass holds its response window until both peers have shown its damage:
// each peer tells the other through its combat-finished notice and waits for the other's. Both
// finish the same passes, none waits as long as the notice's 5 s repeat (the notices are never
// held behind other received actions), and the duel ends alike.
TEST_F(NetDuelPeers, EachCombatDamagePassWaitsForBothPeersNotices)
{
    auto start = [this](const std::string& user, std::vector<std::string> args, const std::vector<std::string>& env) {
        return Start(user, std::move(args), env);
    };
    std::vector<std::string> outputs;
    PlayOneDuel(start, "3", "100", {}, {}, DuelArgs{}, &outputs);
    if (HasFatalFailure()) return;
    ASSERT_EQ(outputs.size(), 2u);
    std::vector<unsigned> passes;
    for (const std::string& out : outputs) {
        const size_t at = out.find("CLASHES passes=");
        ASSERT_NE(at, std::string::npos) << out;
        unsigned n = 0, waited = 0, longest = 0;
        ASSERT_EQ(std::sscanf(out.c_str() + at, "CLASHES passes=%u waited=%u longest_ms=%u", &n, &waited, &longest), 3) << out;
        EXPECT_GT(n, 0u) << "the duel had combat damage";
        EXPECT_LT(longest, 5000u) << "a notice waited for its repeat";
        passes.push_back(n);
    }
    EXPECT_EQ(passes[0], passes[1]);
}

// Each peer's seat takes its mulligans over the network before the first turn (the host one, the
// joiner two, each then keeping): both deal the same hands, every decision applied on both and none
// refused, and the duel plays on to the same end.
TEST_F(NetDuelPeers, MulligansOverTheNetworkDealTheSameHandsOnBothPeers)
{
    auto start = [this](const std::string& user, std::vector<std::string> args, const std::vector<std::string>& env) {
        return Start(user, std::move(args), env);
    };
    std::vector<std::string> outputs;
    PlayOneDuel(start, "3", "100", {}, {}, DuelArgs{{"--mulligans", "1"}, {"--mulligans", "2"}, {}}, &outputs);
    if (HasFatalFailure()) return;
    ASSERT_EQ(outputs.size(), 2u);
    for (const std::string& out : outputs) {
        const size_t at = out.find("MULLIGANS ");
        ASSERT_NE(at, std::string::npos) << out;
        const std::string text = out.substr(at, out.find('\n', at) - at);
        // Two seats: one mulligan and two, five decisions in all (each seat's keep included).
        EXPECT_NE(text.find(":1/"), std::string::npos) << text;
        EXPECT_NE(text.find(":2/"), std::string::npos) << text;
        EXPECT_NE(text.find(" applied=5 refused=0 dropped=0"), std::string::npos) << text;
    }
}

// Each peer answers its own seats' choices of targets with the last candidates, not the default
// first ones: the other peer can only learn those answers from the network. Seeds 1 and 2 end on
// the same final line (undo position, hash, life totals) on both peers, and some answer travelled.
class NetDuelAnswers : public NetDuelSeed {};
TEST_P(NetDuelAnswers, ChosenOnOnePeerTravelToTheOther)
{
    const char* seed = GetParam();
    std::vector<std::string> outputs;
    PlayOneDuel(Starter(), seed, "150", {}, {}, DuelArgs{{"--answer-last"}, {"--answer-last"}, {}}, &outputs);
    if (HasFatalFailure()) return;
    ASSERT_EQ(outputs.size(), 2u);
    unsigned answered = 0;
    for (const std::string& out : outputs) {
        const size_t at = out.find("ANSWERED otherwise=");
        ASSERT_NE(at, std::string::npos) << out;
        answered += unsigned(std::stoul(out.substr(at + 19)));
    }
    EXPECT_GT(answered, 0u) << "seed " << seed << ": no answer differed from the default";
}
INSTANTIATE_TEST_SUITE_P(Seeds, NetDuelAnswers, ::testing::Values("1", "2"), SeedName);

// Each peer's seats answer their choices of targets by a policy of its own (drawn from a seed of
// its own, the last candidates, or the defaults), and a peer of one policy meets one of another
// (a host with a policy makes every peer take the remote seats' answers from the network): whatever
// either chose travels, and both end on the same final line with no resynchronisation.
struct ChoiceCase {
    const char* name;
    std::vector<std::string> host, joiner;
};
class NetDuelChoices : public NetDuelSeed {};
TEST_P(NetDuelChoices, PeersOfAnyPolicyStayInStep)
{
    const std::string seed = GetParam();
    const ChoiceCase cases[] = {
        {"both random", {"--choices", "random:" + seed + "1"}, {"--choices", "random:" + seed + "2"}},
        {"the host alone otherwise", {"--choices", "last"}, {}},
        {"the joiner alone otherwise", {"--choices", "first"}, {"--choices", "random:" + seed + "3"}},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> outputs;
        PlayOneDuel(Starter(), seed, "150", {}, {}, DuelArgs{c.host, c.joiner, {}}, &outputs);
        if (HasFatalFailure()) return;
    }
}
INSTANTIATE_TEST_SUITE_P(Seeds, NetDuelChoices, ::testing::Values("6", "9"), SeedName);

// Duels whose seats answered a question over the network and then stood in the client's seat's
// main phase until the deadline: the question's end ran the turn timer, which nothing had
// started, and once it ran out every computer seat finished its main phase on the timer, the
// client's without a Continue to its host. Each ends on the same final line now. The choice
// seeds are the random-choice soak's for the duel's seed (seed * 7 + 1 and seed * 13 + 5).
class NetDuelTurnTimer : public NetDuelSeed {};
TEST_P(NetDuelTurnTimer, DuelsThatRanTheTurnTimerOutPlayToTheEnd)
{
    const unsigned long seed = std::stoul(GetParam());
    PlayOneDuel(Starter(), GetParam(), "150", {}, {},
                DuelArgs{{"--choices", "random:" + std::to_string(seed * 7 + 1)},
                         {"--choices", "random:" + std::to_string(seed * 13 + 5)},
                         {}});
}
INSTANTIATE_TEST_SUITE_P(Seeds, NetDuelTurnTimer, ::testing::Values("23420"), SeedName);

// Duels whose turn timer runs out two seconds after the loading and is never reset: from then on
// every computer seat finishes its main phases and declarations the moment it may, and each still
// tells its peers (the client's Continue to the host, the host's to the client). Before, a seat
// finished on the timer passed on its own machine alone, and both peers stood waiting.
class NetDuelTimeUp : public NetDuelSeed {};
TEST_P(NetDuelTimeUp, SeatsWhoseTimeIsUpStillTellTheirPeersAndPlayToTheEnd)
{
    PlayOneDuel(Starter(), GetParam(), "90", {}, {}, DuelArgs{{"--turn-timer", "2"}, {"--turn-timer", "2"}, {}});
}
INSTANTIATE_TEST_SUITE_P(Seeds, NetDuelTimeUp, ::testing::Values("40213", "40214"), SeedName);

// A joiner given a policy meets a host without one, whose duel would work out the joiner's seats'
// answers by default instead of taking them from the network: the joiner refuses the duel.
TEST_F(NetDuelPeers, AJoinerWithAChoicePolicyRefusesAHostWithoutOne)
{
    auto a = Start("a", {"--host", "--autoplay", "--deadline", "40"});
    ASSERT_FALSE(a->WaitFor("LOBBY ", 20000).empty()) << a->Output();
    auto b = Start("b", {"--join-first", "--autoplay", "--choices", "last", "--search", "30", "--deadline", "40"});
    EXPECT_EQ(b->Finish(60000), 2) << b->Output();
    EXPECT_NE(b->Output().find("RESULT fail --choices needs a host given a choice policy too"), std::string::npos) << b->Output();
    EXPECT_TRUE(b->All("FINAL ").empty());
    a->Kill();
}

// Three processes in a free-for-all of four seats, the last one the host's computer opponent's:
// the two joiners follow the host, and all three end on the same final line and log.
TEST_F(NetDuelPeers, ThreeAutoplayedPeersAndAComputerSeatPlayAFreeForAllToTheSameEnd)
{
    auto a = Start("a", {"--host", "--autoplay", "--seed", "1", "--players", "4", "--computer-seat", "--deadline", "200"});
    ASSERT_FALSE(a->WaitFor("LOBBY ", 20000).empty()) << a->Output();
    auto b = Start("b", {"--join-first", "--autoplay", "--players", "4", "--deadline", "200", "--search", "30"});
    ASSERT_FALSE(b->WaitFor("JOIN 7", 40000).empty()) << b->Output();
    auto c = Start("c", {"--join-first", "--autoplay", "--players", "4", "--deadline", "200", "--search", "30", "--name", "Third",
                         "--deck", "BRANNOC_EMBERGROVE"});
    std::vector<Peer*> peers = {a.get(), b.get(), c.get()};
    const int cCode = c->Finish(240000), bCode = b->Finish(30000), aCode = a->Finish(30000);
    std::string all;
    for (const Peer* p : peers) all += "---\n" + p->Output();
    ASSERT_EQ(cCode, 0) << all;
    ASSERT_EQ(bCode, 0) << all;
    ASSERT_EQ(aCode, 0) << all;
    const std::vector<std::string> config = a->All("CONFIG ");
    ASSERT_EQ(config.size(), 1u);
    EXPECT_NE(config[0].find("teams=4"), std::string::npos) << config[0];
    const auto final = a->All("FINAL ");
    ASSERT_EQ(final.size(), 1u) << all;
    for (const Peer* p : peers) {
        EXPECT_EQ(p->All("FINAL "), final);
        EXPECT_EQ(p->All("HANDS "), a->All("HANDS "));
        EXPECT_EQ(p->All("RESYNCS "), std::vector<std::string>{"RESYNCS 0"});
        EXPECT_EQ(SharedLog(*p), SharedLog(*a));
    }
    EXPECT_GT(SharedLog(*a).size(), 10u);
}

// The same duel through an impaired link: every datagram between the two passes a relay that
// loses 10 % each way, delays 50 ms plus up to 200 ms, duplicates 1 % and reorders 5 %. The host
// binds a port the system chooses and records the relay's near side as its endpoint; the relay
// learns the host's port from its PORT line. The joiner is reached at the relay's far side. Same
// final line, nothing given up, no resynchronisation. Seeds 1 and 2 (the relay's too).
class NetDuelImpairedLink : public NetDuelSeed {};
// The duel of a seed through the impaired relay, each peer given more arguments.
void PlayImpaired(const StartPeer& start, const char* seed, const std::vector<std::string>& hostArgs,
                  const std::vector<std::string>& joinerArgs)
{
    UdpImpairment impairment;
    impairment.loss = 0.10;
    impairment.delayMs = 50;
    impairment.jitterMs = 200;
    impairment.duplicate = 0.01;
    impairment.reorder = 0.05;
    impairment.seed = uint32_t(std::stoul(seed));
    UdpProxy relay;
    uint16_t nearSide = 0;
    ASSERT_TRUE(relay.Start(0, impairment, nearSide));
    DuelArgs more{hostArgs, joinerArgs, {}};
    more.hostReady = [&relay](Peer& host) {
        const std::string port = host.WaitFor("PORT ", 20000);
        ASSERT_FALSE(port.empty()) << host.Output();
        const int bound = std::stoi(Field(port, 1));
        ASSERT_GT(bound, 0) << port;
        relay.SetPeerBPort(uint16_t(bound));
    };
    PlayOneDuel(start, seed, "240", {"BRANNOC_STOREFRONT_RELAY_PORT=" + std::to_string(nearSide)},
                {"BRANNOC_STOREFRONT_RELAY_PORT=" + std::to_string(relay.BSidePort())}, more);
    relay.Stop();
    EXPECT_GT(relay.Dropped(), 0u);
}
TEST_P(NetDuelImpairedLink, AutoplayedPeersPlayToTheSameEnd) { PlayImpaired(Starter(), GetParam(), {}, {}); }
// The same with every seat's answers drawn from a seed of its peer's own.
TEST_P(NetDuelImpairedLink, PeersChoosingAtRandomPlayToTheSameEnd)
{
    const std::string seed = GetParam();
    PlayImpaired(Starter(), GetParam(), {"--choices", "random:" + seed + "4"}, {"--choices", "random:" + seed + "5"});
}
INSTANTIATE_TEST_SUITE_P(Seeds, NetDuelImpairedLink, ::testing::Values("1", "2"), SeedName);

// The line of a peer's output that starts with the prefix (empty when none).
std::string LineOf(const std::string& output, const std::string& prefix)
{
    const size_t at = output.find("  " + prefix);
    if (at == std::string::npos) return {};
    return output.substr(at + 2, output.find('\n', at) - at - 2);
}

unsigned CountOf(const std::string& line, const std::string& key)
{
    const size_t at = line.find(" " + key + "=");
    return at == std::string::npos ? 0u : unsigned(std::stoul(line.substr(at + key.size() + 2)));
}

// A joiner whose combat-finished notice is late (held 22 s, longer than the host's drift check
// lets a disagreement run) or lost (its first one dropped: the repeat 5 s later is the one that
// arrives): the damage pass waits for it on both peers, the host's drift check counts nobody
// while it waits, and the duel plays on to the same end with no resynchronisation.
TEST_F(NetDuelPeers, ACombatNoticeLateOrLostHoldsThePassAndNoResyncFollows)
{
    struct Case {
        const char* what;
        std::vector<std::string> joiner;
        unsigned shortestWaitMs; // the host's longest wait for a notice is at least this
    };
    const Case cases[] = {
        {"late", {"--late-combat-notices", "22000"}, 21000},
        {"lost", {"--drop-combat-notices", "1"}, 4500},
    };
    auto start = [this](const std::string& user, std::vector<std::string> args, const std::vector<std::string>& env) {
        return Start(user, std::move(args), env);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> outputs;
        DuelArgs more;
        more.joiner = c.joiner;
        PlayOneDuel(start, "3", "150", {}, {}, more, &outputs);
        if (HasFatalFailure()) return;
        ASSERT_EQ(outputs.size(), 2u);
        const std::string clashes = LineOf(outputs[0], "CLASHES ");
        unsigned passes = 0, waited = 0, longest = 0;
        ASSERT_EQ(std::sscanf(clashes.c_str(), "CLASHES passes=%u waited=%u longest_ms=%u", &passes, &waited, &longest), 3) << outputs[0];
        EXPECT_GT(passes, 0u);
        EXPECT_GE(longest, c.shortestWaitMs) << "the host waited for the notice";
        const std::string notices = LineOf(outputs[1], "NOTICES ");
        EXPECT_NE(notices, "") << outputs[1];
        EXPECT_EQ(notices.find(" held=0 dropped=0"), std::string::npos) << notices;
    }
}

// The class ids the forger writes, as the host's CLASSES line gives them.
struct ForgedClasses {
    std::atomic<int> leave{-1}, hostChange{-1}, hostNotify{-1}, resync{-1};
};

// A message of a class with the guaranteed bit in the packed form: the escape kind and its word,
// its length (none for a fixed class), its data zero, then its guaranteed id in full (the first
// of its datagram).
std::vector<uint8_t> GuaranteedMessage(int classId, uint8_t length, uint16_t id, bool fixed)
{
    std::vector<uint8_t> m = {0xFF, uint8_t(classId), uint8_t(((classId >> 8) & 0x01) | 0x08)};
    if (!fixed) m.push_back(length);
    m.insert(m.end(), size_t(length) - (fixed ? 2 : 3), 0);
    m.push_back(uint8_t(id));
    m.push_back(uint8_t(id >> 8));
    return m;
}

// The storefront's wire as the forger reads it: a packet's 2-byte head (its tag and channel),
// then the datagram in its compact form (a tag, the sequence and, with the clock's tags, the
// clock) with its messages packed, the pair's code at its end.
constexpr size_t kStoreHead = 2;
constexpr uint8_t kStorePacketTag = 0xCA; // data, wire version 7
constexpr size_t kCode = 10;              // HMAC-SHA-256 truncated to 10 bytes
constexpr uint8_t kClockTag = 0xB9, kClockTagCoded = 0xBA, kShortTag = 0xBB, kShortTagCoded = 0xBC;
bool CodedTag(uint8_t tag) { return tag == kClockTagCoded || tag == kShortTagCoded; }
uint8_t Uncoded(uint8_t tag) { return tag == kShortTagCoded ? kShortTag : kClockTag; }
size_t CompactHead(uint8_t tag) { return tag == kShortTag || tag == kShortTagCoded ? 3 : 7; }

// What a forger on the path makes of a real packet of the storefront's wire. Each kind, its side
// (0: toward the host, 1: toward the joiner) and how it is made from the packet it rides behind.
struct Forgery {
    const char* what;
    int side;
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>& real, const ForgedClasses& ids)> make;
};

std::vector<uint8_t> CompactDatagram(const std::vector<uint8_t>& real, const std::vector<std::vector<uint8_t>>& messages)
{
    // The real packet's head and datagram head, the next datagram sequence, no code.
    std::vector<uint8_t> out(real.begin(), real.begin() + ptrdiff_t(kStoreHead + CompactHead(real[kStoreHead])));
    out[kStoreHead] = Uncoded(real[kStoreHead]);
    const uint16_t sequence = uint16_t(real[kStoreHead + 1] | (real[kStoreHead + 2] << 8));
    out[kStoreHead + 1] = uint8_t(sequence + 1);
    out[kStoreHead + 2] = uint8_t((sequence + 1) >> 8);
    for (const auto& m : messages) out.insert(out.end(), m.begin(), m.end());
    return out;
}

const std::vector<Forgery>& Forgeries()
{
    static const std::vector<Forgery> list = {
        // The true datagram itself without its code, ahead of it: the next guaranteed ids of the
        // channel, which taken would make the true datagram's messages repeats.
        {"the next guaranteed ids without the code", 0,
         [](const std::vector<uint8_t>& r, const ForgedClasses&) {
             std::vector<uint8_t> f(r.begin(), r.end() - ptrdiff_t(kCode));
             f[kStoreHead] = Uncoded(r[kStoreHead]);
             return f;
         }},
        {"the next guaranteed ids with a wrong code", 1,
         [](const std::vector<uint8_t>& r, const ForgedClasses&) {
             std::vector<uint8_t> f = r;
             f[f.size() - kCode] ^= 0x5A;
             return f;
         }},
        {"the joiner's leave", 0,
         [](const std::vector<uint8_t>& r, const ForgedClasses& c) { return CompactDatagram(r, {GuaranteedMessage(c.leave, 4, 700, false)}); }},
        {"the joiner's leave with a made-up code", 0,
         [](const std::vector<uint8_t>& r, const ForgedClasses& c) {
             std::vector<uint8_t> f = CompactDatagram(r, {GuaranteedMessage(c.leave, 4, 701, false)});
             f[kStoreHead] = r[kStoreHead];
             f.insert(f.end(), kCode, 0xA5);
             return f;
         }},
        {"a host change", 1,
         [](const std::vector<uint8_t>& r, const ForgedClasses& c) {
             return CompactDatagram(r, {GuaranteedMessage(c.hostChange, 4, 702, true), GuaranteedMessage(c.hostNotify, 40, 703, false)});
         }},
        {"a resynchronisation request", 0,
         [](const std::vector<uint8_t>& r, const ForgedClasses& c) { return CompactDatagram(r, {GuaranteedMessage(c.resync, 12, 704, false)}); }},
        {"an oversized packet", 1,
         [](const std::vector<uint8_t>& r, const ForgedClasses&) {
             std::vector<uint8_t> f = r;
             f.resize(1400, 0x33);
             return f;
         }},
        {"a truncated packet", 0,
         [](const std::vector<uint8_t>& r, const ForgedClasses&) {
             return std::vector<uint8_t>(r.begin(), r.begin() + ptrdiff_t(kStoreHead + (r.size() - kStoreHead) / 2));
         }},
    };
    return list;
}

// Forged datagrams of every kind into a live duel, each riding just ahead of a true datagram of
// the side it forges for (the relay delays the true ones a little): the duel plays to its end as
// an unforged one does (both peers on the same final line and log, no resynchronisation, nothing
// refused by the lockstep, nobody gone), and each peer counted the forgeries it refused. (The
// unforged duel of the same seed is no yardstick: its mulligans and play follow the computer
// opponent's per-frame search, so two runs of one seed part on a loaded machine.)
TEST_F(NetDuelPeers, ForgedDatagramsOfEveryKindChangeNothingInALiveDuel)
{
    auto start = [this](const std::string& user, std::vector<std::string> args, const std::vector<std::string>& env) {
        return Start(user, std::move(args), env);
    };
    UdpImpairment impairment;
    impairment.delayMs = 20;
    impairment.seed = 3;
    UdpProxy relay;
    ForgedClasses ids;
    std::atomic<int> seen{0};
    relay.SetForger([&ids, &seen](int side, const std::vector<uint8_t>& d, std::vector<std::vector<uint8_t>>& extra) {
        // Data packets of the storefront's wire whose datagram carries the pair's code.
        if (d.size() < kStoreHead + 7 + kCode || d[0] != kStorePacketTag || !CodedTag(d[kStoreHead]) || ids.resync.load() < 0) return;
        const int n = seen++;
        if (n % 4 || n / 4 >= 400) return;
        const auto& list = Forgeries();
        const Forgery& f = list[size_t(n / 4) % list.size()];
        if (f.side == side) extra.push_back(f.make(d, ids));
    });
    uint16_t nearSide = 0;
    ASSERT_TRUE(relay.Start(0, impairment, nearSide));
    DuelArgs more;
    more.hostReady = [&relay, &ids](Peer& host) {
        const std::string port = host.WaitFor("PORT ", 20000);
        ASSERT_FALSE(port.empty()) << host.Output();
        relay.SetPeerBPort(uint16_t(std::stoi(Field(port, 1))));
        const std::string classes = host.WaitFor("CLASSES ", 5000);
        ASSERT_FALSE(classes.empty()) << host.Output();
        ids.leave = int(CountOf(classes, "leave"));
        ids.hostChange = int(CountOf(classes, "host-change"));
        ids.hostNotify = int(CountOf(classes, "host-notify"));
        ids.resync = int(CountOf(classes, "resync"));
    };
    std::vector<std::string> outputs;
    PlayOneDuel(start, "4", "150", {"BRANNOC_STOREFRONT_RELAY_PORT=" + std::to_string(nearSide)},
                {"BRANNOC_STOREFRONT_RELAY_PORT=" + std::to_string(relay.BSidePort())}, more, &outputs);
    relay.Stop();
    if (HasFatalFailure()) return;
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_GE(relay.Forged(), 2 * Forgeries().size());
    for (size_t peer = 0; peer < 2; ++peer) {
        SCOPED_TRACE(peer ? "joiner" : "host");
        const std::string drops = LineOf(outputs[peer], "AUTH DROPS ");
        ASSERT_FALSE(drops.empty()) << outputs[peer];
        EXPECT_GT(CountOf(drops, "unauthenticated"), 0u) << drops;
        EXPECT_GT(CountOf(drops, "bad-tag"), 0u) << drops;
        EXPECT_EQ(LineOf(outputs[peer], "END "), "") << outputs[peer];
        EXPECT_EQ(LineOf(outputs[peer], "NOTICE "), "") << outputs[peer];
    }
}

// Departures mid-duel. While the duel plays the host's silence watchdog takes a member heard
// nothing of for 10 s as gone (the lobby's member time-out would wait 20 s) and reports it (its
// WATCHDOG line); what becomes of its seat depends on the AI-takeover setting (--takeover on
// every peer).
using Ms = std::chrono::milliseconds;
long long Since(Clock::time_point t) { return std::chrono::duration_cast<Ms>(Clock::now() - t).count(); }

// The joiner is killed a few seconds into the duel with the take-over on: the host's computer
// plays its seat under the persona's name (its text, not its key) and the host finishes the duel.
TEST_F(NetDuelPeers, AClientKilledMidDuelIsTakenOverAndTheHostFinishesTheDuel)
{
    auto a = Start("a", {"--host", "--autoplay", "--takeover", "--seed", "1", "--deadline", "150"});
    ASSERT_FALSE(a->WaitFor("LOBBY ", 20000).empty()) << a->Output();
    auto b = Start("b", {"--join-first", "--autoplay", "--takeover", "--deadline", "150", "--search", "30"});
    ASSERT_FALSE(b->WaitFor("START ", 60000).empty()) << b->Output();
    ASSERT_FALSE(b->WaitFor("ZONES ", 3000).empty()) << b->Output();
    std::this_thread::sleep_for(Ms(2000));
    b->Kill();
    const auto killed = Clock::now();
    const std::string notice = a->WaitFor("NOTICE ", 40000);
    const long long waited = Since(killed);
    ASSERT_FALSE(notice.empty()) << a->Output();
    EXPECT_EQ(notice.rfind("NOTICE NETWORK_PLAYER_TAKEN_OVER Guest 3000ms ai_takeover_happened=1 seats ", 0), 0u) << notice;
    // The joiner's seat (513) is the computer's now, under another name than the joiner's.
    EXPECT_NE(notice.find(" 513:2="), std::string::npos) << notice;
    EXPECT_EQ(notice.find("=Guest"), std::string::npos) << notice;
    EXPECT_EQ(notice.find("=["), std::string::npos) << "a name's key: " << notice;
    EXPECT_GE(waited, 9500);
    EXPECT_LT(waited, 16000);
    EXPECT_EQ(a->Finish(150000), 0) << a->Output();
    EXPECT_EQ(a->All("FINAL ").size(), 1u) << a->Output();
    EXPECT_EQ(a->All("END ").size(), 0u) << a->Output();
    EXPECT_EQ(LineOf(a->Output(), "WATCHDOG ").rfind("WATCHDOG fired=1 ", 0), 0u) << a->Output();
}

// With the take-over off a frozen joiner (SIGSTOP) is dropped after the watchdog's 10 s: its
// seat's objects leave the duel, the player is out of the game and its team's loss ends the duel
// through the game-over check, won by the host.
TEST_F(NetDuelPeers, AFrozenClientWithoutTakeOverLeavesTheDuelAndLosesIt)
{
    auto a = Start("a", {"--host", "--autoplay", "--seed", "2", "--deadline", "150"});
    ASSERT_FALSE(a->WaitFor("LOBBY ", 20000).empty()) << a->Output();
    auto b = Start("b", {"--join-first", "--autoplay", "--deadline", "150", "--search", "30"});
    ASSERT_FALSE(b->WaitFor("START ", 60000).empty()) << b->Output();
    std::this_thread::sleep_for(Ms(2000));
    b->Signal(SIGSTOP);
    const auto frozen = Clock::now();
    const std::string notice = a->WaitFor("NOTICE ", 40000);
    const long long waited = Since(frozen);
    ASSERT_FALSE(notice.empty()) << a->Output();
    EXPECT_EQ(notice, "NOTICE NETWORK_PLAYER_LEFT_DUEL Guest 3000ms ai_takeover_happened=0 seats 257:2=Host 513:1/out=Guest");
    EXPECT_GE(waited, 9500);
    EXPECT_LT(waited, 16000);
    EXPECT_EQ(a->Finish(30000), 0) << a->Output();
    const auto final = a->All("FINAL ");
    ASSERT_EQ(final.size(), 1u) << a->Output();
    EXPECT_EQ(final[0].rfind("FINAL winner=Host ", 0), 0u) << final[0];
    // Reported by the watchdog, with the silence it saw (10 s and the frame it noticed in).
    const std::string watchdog = LineOf(a->Output(), "WATCHDOG ");
    unsigned fired = 0, silent = 0;
    ASSERT_EQ(std::sscanf(watchdog.c_str(), "WATCHDOG fired=%u silent_ms=%u", &fired, &silent), 2) << a->Output();
    EXPECT_EQ(fired, 1u);
    EXPECT_GE(silent, 10000u);
    EXPECT_LT(silent, 12000u);
    b->Kill();
}

// The other way round: the host freezes mid-duel. The joiner's watchdog takes it as lost after
// 10 s of silence (where the member time-out would wait 20 s): the session migrates to the
// joiner, whose computer takes the host's seat over, and the joiner finishes the duel.
TEST_F(NetDuelPeers, AFrozenHostIsTakenAsLostByTheJoinersWatchdogAndTheJoinerPlaysOn)
{
    auto a = Start("a", {"--host", "--autoplay", "--takeover", "--seed", "51010", "--deadline", "150"});
    ASSERT_FALSE(a->WaitFor("LOBBY ", 20000).empty()) << a->Output();
    auto b = Start("b", {"--join-first", "--autoplay", "--takeover", "--deadline", "150", "--search", "30"});
    ASSERT_FALSE(b->WaitFor("START ", 60000).empty()) << b->Output();
    std::this_thread::sleep_for(Ms(2000));
    a->Signal(SIGSTOP);
    const auto frozen = Clock::now();
    ASSERT_FALSE(b->WaitFor("MODE 7", 40000).empty()) << b->Output();
    const long long waited = Since(frozen);
    EXPECT_GE(waited, 9500);
    EXPECT_LT(waited, 16000);
    EXPECT_EQ(b->Finish(150000), 0) << b->Output();
    const std::string notice = LineOf(b->Output(), "NOTICE ");
    EXPECT_EQ(notice.rfind("NOTICE NETWORK_PLAYER_TAKEN_OVER Host 3000ms ai_takeover_happened=1 seats ", 0), 0u) << b->Output();
    EXPECT_EQ(b->All("FINAL ").size(), 1u) << b->Output();
    const std::string watchdog = LineOf(b->Output(), "WATCHDOG ");
    unsigned fired = 0, silent = 0;
    ASSERT_EQ(std::sscanf(watchdog.c_str(), "WATCHDOG fired=%u silent_ms=%u", &fired, &silent), 2) << b->Output();
    EXPECT_EQ(fired, 1u);
    EXPECT_GE(silent, 10000u);
    EXPECT_LT(silent, 12000u);
    a->Kill();
}

// Three peers in a free-for-all, the take-over on: the last joiner is killed mid-duel, the host's
// computer plays its seat, and the host and the other joiner finish on the same final line.
TEST_F(NetDuelPeers, ThreePeersOneKilledTheOthersFinishTheDuelToTheSameEnd)
{
    auto a = Start("a", {"--host", "--autoplay", "--takeover", "--seed", "1", "--players", "3", "--deadline", "200"});
    ASSERT_FALSE(a->WaitFor("LOBBY ", 20000).empty()) << a->Output();
    auto b = Start("b", {"--join-first", "--autoplay", "--takeover", "--players", "3", "--deadline", "200", "--search", "30"});
    ASSERT_FALSE(b->WaitFor("JOIN 7", 40000).empty()) << b->Output();
    auto c = Start("c", {"--join-first", "--autoplay", "--takeover", "--players", "3", "--deadline", "200", "--search", "30",
                         "--name", "Third", "--deck", "BRANNOC_EMBERGROVE"});
    ASSERT_FALSE(c->WaitFor("START ", 60000).empty()) << c->Output();
    std::this_thread::sleep_for(Ms(2000));
    c->Kill();
    const int bCode = b->Finish(200000), aCode = a->Finish(30000);
    const std::string all = "A:\n" + a->Output() + "B:\n" + b->Output() + "C:\n" + c->Output();
    ASSERT_EQ(bCode, 0) << all;
    ASSERT_EQ(aCode, 0) << all;
    const auto final = a->All("FINAL ");
    ASSERT_EQ(final.size(), 1u) << all;
    EXPECT_EQ(b->All("FINAL "), final) << all;
    for (const Peer* p : {a.get(), b.get()}) {
        const auto notices = p->All("NOTICE ");
        ASSERT_EQ(notices.size(), 1u) << all;
        EXPECT_EQ(notices[0].rfind("NOTICE NETWORK_PLAYER_TAKEN_OVER Third 3000ms ai_takeover_happened=1 ", 0), 0u) << notices[0];
        EXPECT_EQ(notices[0].find("=Third"), std::string::npos) << notices[0];
    }
    EXPECT_EQ(SharedLog(*a), SharedLog(*b)) << all;
}

// Three peers in a free-for-all, the take-over off: the last joiner is killed mid-duel, its seat
// leaves the duel on the host and on the other joiner alike (out of the game, what it held given
// up), and the two play on to the same final line.
TEST_F(NetDuelPeers, ThreePeersOneKilledWithoutTakeOverTheOthersPlayOnToTheSameEnd)
{
    auto a = Start("a", {"--host", "--autoplay", "--seed", "1", "--players", "3", "--deadline", "200"});
    ASSERT_FALSE(a->WaitFor("LOBBY ", 20000).empty()) << a->Output();
    auto b = Start("b", {"--join-first", "--autoplay", "--players", "3", "--deadline", "200", "--search", "30"});
    ASSERT_FALSE(b->WaitFor("JOIN 7", 40000).empty()) << b->Output();
    auto c = Start("c", {"--join-first", "--autoplay", "--players", "3", "--deadline", "200", "--search", "30", "--name",
                         "Third", "--deck", "BRANNOC_EMBERGROVE"});
    ASSERT_FALSE(c->WaitFor("START ", 60000).empty()) << c->Output();
    std::this_thread::sleep_for(Ms(2000));
    c->Kill();
    const int bCode = b->Finish(200000), aCode = a->Finish(30000);
    const std::string all = "A:\n" + a->Output() + "B:\n" + b->Output() + "C:\n" + c->Output();
    ASSERT_EQ(bCode, 0) << all;
    ASSERT_EQ(aCode, 0) << all;
    const auto final = a->All("FINAL ");
    ASSERT_EQ(final.size(), 1u) << all;
    EXPECT_EQ(b->All("FINAL "), final) << all;
    for (const Peer* p : {a.get(), b.get()}) {
        const auto notices = p->All("NOTICE ");
        ASSERT_EQ(notices.size(), 1u) << all;
        EXPECT_EQ(notices[0].rfind("NOTICE NETWORK_PLAYER_LEFT_DUEL Third 3000ms ai_takeover_happened=0 ", 0), 0u) << notices[0];
        EXPECT_NE(notices[0].find("/out=Third"), std::string::npos) << notices[0];
    }
    EXPECT_EQ(SharedLog(*a), SharedLog(*b)) << all;
}

// Three peers in a free-for-all, the take-over on: the host is killed mid-duel. Both joiners
// find it silent, the one with the lower member id becomes host (mode 8, then the
// resynchronisation of mode 9), its computer plays the old host's seat, and both finish the duel
// on the same final line.
TEST_F(NetDuelPeers, ThreePeersTheHostKilledTheJoinersMigrateAndFinishTheDuelToTheSameEnd)
{
    auto a = Start("a", {"--host", "--autoplay", "--takeover", "--seed", "3", "--players", "3", "--deadline", "240"});
    ASSERT_FALSE(a->WaitFor("LOBBY ", 20000).empty()) << a->Output();
    auto b = Start("b", {"--join-first", "--autoplay", "--takeover", "--players", "3", "--deadline", "240", "--search", "30"});
    ASSERT_FALSE(b->WaitFor("JOIN 7", 40000).empty()) << b->Output();
    auto c = Start("c", {"--join-first", "--autoplay", "--takeover", "--players", "3", "--deadline", "240", "--search", "30",
                         "--name", "Third", "--deck", "BRANNOC_EMBERGROVE"});
    ASSERT_FALSE(c->WaitFor("START ", 60000).empty()) << c->Output();
    ASSERT_FALSE(b->WaitFor("START ", 10000).empty()) << b->Output();
    std::this_thread::sleep_for(Ms(2000));
    a->Kill();
    const int bCode = b->Finish(240000), cCode = c->Finish(30000);
    const std::string all = "A:\n" + a->Output() + "B:\n" + b->Output() + "C:\n" + c->Output();
    ASSERT_EQ(bCode, 0) << all;
    ASSERT_EQ(cCode, 0) << all;
    // The first joiner hosts now: it waits for everyone in mode 8 and resynchronises in mode 9.
    const auto modes = b->All("MODE ");
    const auto eight = std::find(modes.begin(), modes.end(), "MODE 8");
    ASSERT_NE(eight, modes.end()) << all;
    EXPECT_NE(std::find(eight, modes.end(), "MODE 9"), modes.end()) << all;
    const auto clientModes = c->All("MODE ");
    EXPECT_EQ(std::find(clientModes.begin(), clientModes.end(), "MODE 8"), clientModes.end()) << all;
    const auto final = b->All("FINAL ");
    ASSERT_EQ(final.size(), 1u) << all;
    EXPECT_EQ(c->All("FINAL "), final) << all;
    for (const Peer* p : {b.get(), c.get()}) {
        const auto notices = p->All("NOTICE ");
        ASSERT_EQ(notices.size(), 1u) << all;
        EXPECT_EQ(notices[0].rfind("NOTICE NETWORK_PLAYER_TAKEN_OVER Host 3000ms ai_takeover_happened=1 ", 0), 0u) << notices[0];
        EXPECT_EQ(p->All("END ").size(), 0u) << all;
    }
    EXPECT_EQ(SharedLog(*b), SharedLog(*c)) << all;
}

// Text chat between the two peers in the lobby, both in the menus' body font: a joiner whose
// name is long and carries markup sends a line longer than the chat keeps, a line of markup, a
// message whose part header claims more than a chat line holds, and two more lines, the second
// after the host has ignored it; the host answers with one line once the first has come.
TEST_F(NetDuelPeers, ChatLinesCrossTheLobbyCutWrappedEscapedAndIgnoredAndAnOversizedPartIsRefused)
{
    std::string longLine;
    for (int i = 0; longLine.size() < 300; ++i) longLine += (i ? " word" : "word") + std::to_string(1000 + i);
    longLine.resize(300);
    auto a = Start("a", {"--host", "--name", "Hostess", "--chat-font", "UI_Body_18", "--chat", "hello from the host",
                         "--chat-reply", "--chat-expect", "5", "--chat-ignore-after", "3", "--deadline", "120"});
    ASSERT_FALSE(a->WaitFor("LOBBY ", 20000).empty()) << a->Output();
    auto b = Start("b", {"--join-first", "--name", "@(PUSH_COLOUR", "--chat-font", "UI_Body_18", "--chat-expect", "1",
                         "--chat", longLine, "--chat", "@(PUSH_COL[255,0,0])red", "--chat-raw", "600", "--chat",
                         "after the raw", "--chat", "ignored line", "--deadline", "120", "--search", "30"});
    const int bCode = b->Finish(150000);
    const int aCode = a->Finish(30000);
    const std::string all = "A:\n" + a->Output() + "B:\n" + b->Output();
    ASSERT_EQ(bCode, 0) << all;
    ASSERT_EQ(aCode, 0) << all;

    // The host's chat lines in the order they came.
    std::vector<std::string> events;
    for (const std::string& l : a->All("CHAT"))
        if (l.rfind("CHATFONT", 0) != 0 && l.rfind("CHATSENT", 0) != 0) events.push_back(l);
    const std::vector<std::string> kinds = {"CHAT ", "CHATLINE ", "CHAT ", "CHATLINE ", "CHATDROPPED ", "CHAT ",
                                            "CHATLINE ", "CHATIGNORE ", "CHATDROPPED ", "CHATDONE"};
    std::vector<std::string> seen;
    for (const std::string& e : events)
        if (seen.empty() || e.rfind("CHATLINE ", 0) != 0 || seen.back() != "CHATLINE ")
            seen.push_back(e.substr(0, e.find(' ') == std::string::npos ? e.size() : e.find(' ') + 1));
    ASSERT_EQ(seen, kinds) << all;

    // CHAT <name>|<text>|<lines>, then its CHATLINE <width> <shown> lines.
    struct Chat {
        std::string name, text;
        size_t count = 0;
        std::vector<std::pair<float, std::string>> lines;
    };
    std::vector<Chat> chats;
    for (const std::string& e : events) {
        if (e.rfind("CHAT ", 0) == 0) {
            const size_t bar = e.find('|'), last = e.rfind('|');
            chats.push_back({e.substr(5, bar - 5), e.substr(bar + 1, last - bar - 1), size_t(std::stoul(e.substr(last + 1))), {}});
        } else if (e.rfind("CHATLINE ", 0) == 0) {
            const size_t space = e.find(' ', 9);
            chats.back().lines.push_back({std::stof(e.substr(9, space - 9)), e.substr(space + 1)});
        }
    }
    ASSERT_EQ(chats.size(), 3u) << all;
    const std::string head = "@(PUSH_COL[255,0,0]) [@@(PUSH_...]@(POP_COL)  ";
    for (const Chat& c : chats) {
        // The name is cut to 7 characters and dots; its markup shows as text.
        EXPECT_EQ(c.name, "@(PUSH_...") << all;
        ASSERT_EQ(c.lines.size(), c.count) << all;
        EXPECT_EQ(c.lines[0].second.rfind(head, 0), 0u) << c.lines[0].second;
    }
    // The long line: kept to 256 characters, wrapped in the real font within 460 units for the
    // first line (with the name) and 480 for the rest, breaking at spaces, nothing lost.
    EXPECT_EQ(chats[0].text, longLine.substr(0, 256)) << all;
    EXPECT_GE(chats[0].count, 3u) << all;
    std::string joined;
    for (size_t i = 0; i < chats[0].lines.size(); ++i) {
        const auto& [width, shown] = chats[0].lines[i];
        EXPECT_LE(width, i == 0 ? 460.0f : 480.0f) << shown;
        if (i + 1 < chats[0].lines.size()) {
            EXPECT_GT(width, (i == 0 ? 460.0f : 480.0f) * 0.6f) << shown;
        }
        const std::string text = i == 0 ? shown.substr(head.size()) : shown;
        EXPECT_FALSE(text.empty() || text.front() == ' ' || text.back() == ' ') << "[" << text << "]";
        joined += (i ? " " : "") + text;
    }
    EXPECT_EQ(joined, chats[0].text);
    // Markup in the text is shown as typed.
    EXPECT_EQ(chats[1].text, "@(PUSH_COL[255,0,0])red");
    EXPECT_EQ(chats[1].lines[0].second, head + "@@(PUSH_COL[255,0,0])red");
    // The part that claims 600 bytes arrived (9 + 600) and was refused; the next line came.
    EXPECT_EQ(a->All("CHATDROPPED ").front(), "CHATDROPPED 609") << all;
    EXPECT_EQ(chats[2].text, "after the raw");
    // Ignored after three lines: the last line reached the host and was not shown.
    EXPECT_EQ(a->All("CHATIGNORE ").front(), "CHATIGNORE 1") << all;
    EXPECT_EQ(all.find("|ignored line|"), std::string::npos) << all;
    // The other way: the host's line with its own name.
    const auto back = b->All("CHAT ");
    ASSERT_EQ(back.size(), 1u) << all;
    EXPECT_EQ(back[0], "CHAT Hostess|hello from the host|1");
    EXPECT_EQ(b->All("CHATSENT "), std::vector<std::string>(5, "CHATSENT 1")) << all;
}

} // namespace

namespace {

// One autoplayed duel of a host and a joiner on loopback, started; the joiner gets more
// arguments.
struct AutoplayedPair {
    std::unique_ptr<Peer> host, joiner;
};
AutoplayedPair StartAutoplayedPair(const StartPeer& start, const std::string& seed, const std::string& deadline,
                                   const std::vector<std::string>& joinerMore = {})
{
    AutoplayedPair pair;
    pair.host = start("a", {"--host", "--autoplay", "--seed", seed, "--deadline", deadline}, {});
    if (pair.host->WaitFor("LOBBY ", 20000).empty()) return pair;
    std::vector<std::string> joiner = {"--join-first", "--autoplay", "--deadline", deadline, "--search", "30"};
    joiner.insert(joiner.end(), joinerMore.begin(), joinerMore.end());
    pair.joiner = start("b", joiner, {});
    return pair;
}

// A count from a line of name=value words; -1 when the name is missing.
long long Count(const std::string& text, const std::string& name)
{
    const size_t at = text.find(" " + name + "=");
    return at == std::string::npos ? -1 : std::stoll(text.substr(at + name.size() + 2));
}

// A joiner's history spoiled mid-duel (a stray record written on top of it): its undo position
// runs one past the host's and its hash differs from there on. The host sees the disagreement
// last more than 20 s and enters mode 9; the search on (position, hash) pairs finds where both
// last agree, the host's records after it travel as one undo block, and both peers are back in
// play soon after and end on the very final line the same seed reaches without the fault.
TEST_F(NetDuelPeers, AClientsSpoiledHistoryIsResynchronisedAndTheDuelEndsAsWithoutTheFault)
{
    auto start = [this](const std::string& user, std::vector<std::string> args, const std::vector<std::string>& env) {
        return Start(user, std::move(args), env);
    };
    const std::string seed = "2";
    std::string clean;
    std::vector<std::string> cleanLog;
    {
        AutoplayedPair duel = StartAutoplayedPair(start, seed, "150");
        ASSERT_TRUE(duel.joiner) << duel.host->Output();
        const int bCode = duel.joiner->Finish(190000), aCode = duel.host->Finish(30000);
        ASSERT_EQ(bCode, 0) << "B:\n" + duel.joiner->Output() + "A:\n" + duel.host->Output();
        ASSERT_EQ(aCode, 0) << duel.host->Output();
        const auto final = duel.host->All("FINAL ");
        ASSERT_EQ(final.size(), 1u) << duel.host->Output();
        EXPECT_EQ(duel.joiner->All("FINAL "), final);
        clean = final[0];
        cleanLog = SharedLog(*duel.host);
    }

    AutoplayedPair duel = StartAutoplayedPair(start, seed, "200", {"--corrupt-at", "300"});
    ASSERT_TRUE(duel.joiner) << duel.host->Output();
    Peer& a = *duel.host;
    Peer& b = *duel.joiner;
    auto all = [&] { return "A:\n" + a.Output() + "B:\n" + b.Output(); };
    ASSERT_FALSE(b.WaitFor("CORRUPT ", 200000).empty()) << all();
    const auto spoiled = Clock::now();
    // The drift clock: more than 20 s of disagreement, not much more.
    ASSERT_FALSE(a.WaitFor("MODE 9", 60000).empty()) << all();
    const long long drifted = Since(spoiled);
    EXPECT_GE(drifted, 19000) << all();
    EXPECT_LT(drifted, 40000) << all();
    // Both back in play well within 25 s of the host's mode 9.
    const auto synching = Clock::now();
    EXPECT_FALSE(b.WaitFor("MODE 9", 25000).empty()) << all();
    EXPECT_FALSE(b.WaitFor("MODE 6", 25000).empty()) << all();
    EXPECT_FALSE(a.WaitFor("MODE 6", 25000).empty()) << all();
    EXPECT_LT(Since(synching), 25000) << all();

    const int bCode = b.Finish(240000), aCode = a.Finish(30000);
    ASSERT_EQ(bCode, 0) << all();
    ASSERT_EQ(aCode, 0) << all();
    const auto final = a.All("FINAL ");
    ASSERT_EQ(final.size(), 1u) << all();
    EXPECT_EQ(b.All("FINAL "), final) << all();
    EXPECT_EQ(final[0], clean) << all();
    // The host played the duel it plays without the fault. (The client's log lacks what its
    // duel took from the block: records applied write no log lines.)
    EXPECT_EQ(SharedLog(a), cleanLog);
    // One resynchronisation each: the client reported, the host searched and sent one block, the
    // client applied it; nothing refused, failed or dropped on either side.
    for (const Peer* p : {&a, &b}) {
        EXPECT_EQ(p->All("RESYNCS "), std::vector<std::string>{"RESYNCS 1"}) << all();
        const auto counts = p->All("COUNTS ");
        ASSERT_EQ(counts.size(), 1u) << all();
        for (const char* name : {"failed", "dropped", "refused"}) EXPECT_EQ(Count(counts[0], name), 0) << counts[0];
    }
    const auto host = a.All("EXCHANGE "), client = b.All("EXCHANGE ");
    ASSERT_EQ(host.size(), 1u) << all();
    ASSERT_EQ(client.size(), 1u) << all();
    EXPECT_GE(Count(host[0], "asked"), 1) << host[0];
    EXPECT_GE(Count(host[0], "blocks_sent"), 1) << host[0];
    EXPECT_EQ(Count(host[0], "refused"), 0) << host[0];
    EXPECT_GE(Count(client[0], "requested"), 1) << client[0];
    EXPECT_EQ(Count(client[0], "blocks_applied"), 1) << client[0];
    EXPECT_EQ(Count(client[0], "refused"), 0) << client[0];
}

} // namespace
