// The local store's lobby directory and packets, with three users of one folder in this process
// (as three processes would share it) on a scripted clock: listing with filters, joining, data
// changes, ownership passing on, packets and their sessions, and datagrams that are refused.
#include "engine/storefront/LocalLobbies.h"
#include "engine/storefront/LocalStorefront.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using QV::StorefrontEvent;
using QV::StorefrontLobbyFilter;

// One user of the shared folder with a history of what its store reported. Events are only added
// in arrival order, so a test notes a count, acts, and waits for the count to grow; the test that
// plays two rounds clears the history between them.
struct User {
    std::unique_ptr<QV::LocalStorefront> store;
    std::vector<StorefrontEvent> events;
    uint64_t id = 0;

    // Collects into a fresh vector and appends it, so the history does not depend on what
    // PumpNetwork does with the contents of the vector it is given.
    void Pump()
    {
        std::vector<StorefrontEvent> got;
        store->PumpNetwork(got);
        events.insert(events.end(), got.begin(), got.end());
    }
    int Count(int kind) const
    {
        int n = 0;
        for (const StorefrontEvent& e : events) n += e.kind == kind;
        return n;
    }
    // Searches from the newest end and gives null when no such event came. The pointer reaches
    // into events, so it holds only until the next Pump adds to the vector or the history is
    // cleared.
    const StorefrontEvent* Last(int kind) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->kind == kind) return &*it;
        }
        return nullptr;
    }
};

// Each test gets a new folder and three started stores. The stores share nothing but that folder,
// the loopback sockets and the fixture's clock, so what one user knows of another has passed
// through the database or a datagram.
class LocalLobbiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X, which is why the pattern is a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/brannoc-lobbies-XXXXXX";
        folder = mkdtemp(pattern);
        // The environment belongs to the whole process, so it is set before the stores are built
        // and started, and variables left by the caller's shell that could change the stores are
        // cleared.
        setenv("BRANNOC_STOREFRONT_DIR", folder.c_str(), 1);
        unsetenv("BRANNOC_STOREFRONT_APP_ID");
        unsetenv("BRANNOC_STOREFRONT_ADDRESS");
        for (const char* name : {"alice.conf", "bob.conf", "carol.conf"}) {
            // The variable changes on each round before the next store starts; that is how three
            // stores in one process come to have three identities.
            setenv("BRANNOC_STOREFRONT_USER", name, 1);
            User u;
            u.store = std::make_unique<QV::LocalStorefront>();
            // The lambda reads the fixture's member at each call, so a single "now +=" moves time
            // for all three stores at once. It captures this, which holds because TearDown
            // destroys the stores while the fixture still exists.
            u.store->SetNetworkClock([this] { return now; });
            ASSERT_TRUE(u.store->Start()) << name;
            u.id = u.store->UserId();
            // Moving the User moves only the pointer to its store; the store itself stays at its
            // address on the heap, also when the vector grows.
            users.push_back(std::move(u));
        }
        // Without this, a store that a test starts later would come up as carol.
        unsetenv("BRANNOC_STOREFRONT_USER");
    }
    void TearDown() override
    {
        // The stores go first, so that none still has the folder's database open when the folder
        // is removed.
        users.clear();
        unsetenv("BRANNOC_STOREFRONT_DIR");
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // The order is that of the names in SetUp: alice, bob, carol. The vector does not grow after
    // SetUp, so the references stay good for the whole test.
    User& A() { return users[0]; }
    User& B() { return users[1]; }
    User& C() { return users[2]; }
    // Pumps everyone until the condition holds (loopback datagrams arrive within microseconds;
    // the bound only ends a failing test).
    bool PumpUntil(const std::function<bool()>& done, std::vector<User*> who = {})
    {
        // An empty list means everyone. Naming some users keeps the rest silent: they read no
        // datagrams and renew no heartbeat, which is how tests play a user who is gone or an owner
        // who is slow.
        if (who.empty()) {
            for (User& u : users) who.push_back(&u);
        }
        // Users are pumped before the condition is tried, so even a condition that already holds
        // costs one round. With 2000 rounds and a sleep of 500 microseconds each, a failing wait
        // lasts at least one second.
        for (int i = 0; i < 2000; ++i) {
            for (User* u : who) u->Pump();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }
    // For checks that something does not happen, where there is no condition to wait for: 20
    // rounds of 200 microseconds give loopback datagrams at least 4 ms to arrive and be handled.
    void PumpAll(int rounds = 20)
    {
        for (int i = 0; i < rounds; ++i) {
            for (User& u : users) u.Pump();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    uint64_t Create(User& u, int type = QV::STOREFRONT_LOBBY_PUBLIC, int limit = 4)
    {
        // The count is taken before the call, so the event of an earlier lobby of the same user
        // cannot end the wait.
        const int before = u.Count(QV::STOREFRONT_LOBBY_CREATED);
        EXPECT_TRUE(u.store->CreateLobby(type, limit));
        EXPECT_TRUE(PumpUntil([&] { return u.Count(QV::STOREFRONT_LOBBY_CREATED) > before; }));
        const StorefrontEvent* e = u.Last(QV::STOREFRONT_LOBBY_CREATED);
        EXPECT_EQ(e->result, QV::STOREFRONT_RESULT_OK);
        EXPECT_TRUE(QV::qv_Storefront_IsLobbyId(e->lobby));
        return e->lobby;
    }
    // Gives the response code of the newest entry event. A refused join ends in the same kind of
    // event as a successful one, so callers compare the code; 0 means that no event came at all.
    uint32_t Join(User& u, uint64_t lobby)
    {
        const int before = u.Count(QV::STOREFRONT_LOBBY_ENTER);
        EXPECT_TRUE(u.store->JoinLobby(lobby));
        EXPECT_TRUE(PumpUntil([&] { return u.Count(QV::STOREFRONT_LOBBY_ENTER) > before; }));
        const StorefrontEvent* e = u.Last(QV::STOREFRONT_LOBBY_ENTER);
        return e ? e->response : 0;
    }
    // The event carries only the number of lobbies found; the ids are then fetched by index from
    // the same user's store, before that user asks for another list.
    std::vector<uint64_t> List(User& u, const std::vector<StorefrontLobbyFilter>& filters)
    {
        const int before = u.Count(QV::STOREFRONT_LOBBY_MATCH_LIST);
        EXPECT_TRUE(u.store->RequestLobbyList(filters));
        EXPECT_TRUE(PumpUntil([&] { return u.Count(QV::STOREFRONT_LOBBY_MATCH_LIST) > before; }));
        std::vector<uint64_t> out;
        for (uint32_t i = 0; i < u.Last(QV::STOREFRONT_LOBBY_MATCH_LIST)->count; ++i) out.push_back(u.store->LobbyByIndex(int(i)));
        return out;
    }
    // The numeric flag is what makes the store compare number and not text: the lobby's value is
    // kept as a string such as "2" and has to be read as a number for "at least 1".
    static StorefrontLobbyFilter Number(const char* key, int64_t value, int comparison)
    {
        StorefrontLobbyFilter f;
        f.key = key;
        f.numeric = true;
        f.number = value;
        f.comparison = comparison;
        return f;
    }
    // Leaves numeric at its default, so text is compared. Equality is the default comparison here
    // because most text filters in the tests ask for it.
    static StorefrontLobbyFilter Text(const char* key, const char* value, int comparison = QV::STOREFRONT_CMP_EQUAL)
    {
        StorefrontLobbyFilter f;
        f.key = key;
        f.text = value;
        f.comparison = comparison;
        return f;
    }

    std::string folder;
    // Milliseconds, moved by the tests alone. Real time spent in sleeps and waits does not count,
    // so timeouts of several seconds are reached at once and exactly.
    int64_t now = 1'000'000;
    std::vector<User> users;
};

TEST_F(LocalLobbiesTest, NamedIdentitiesShareOneFolder)
{
    EXPECT_NE(A().id, B().id);
    EXPECT_NE(B().id, C().id);
    EXPECT_TRUE(QV::qv_Storefront_IdValid(A().id));
    // The persona name is the identity file's name without its ending.
    EXPECT_EQ(A().store->PersonaName(), "alice");
    EXPECT_TRUE(std::filesystem::exists(folder + "/bob.conf"));

    // A name with ".." would reach outside the folder, so Start has to refuse it.
    setenv("BRANNOC_STOREFRONT_USER", "../elsewhere.conf", 1);
    QV::LocalStorefront refused;
    EXPECT_FALSE(refused.Start()) << "the identity is a plain file name of the folder";
    unsetenv("BRANNOC_STOREFRONT_USER");
}

TEST_F(LocalLobbiesTest, ListingAppliesTheFiltersAndLeavesOutStaleLobbies)
{
    const uint64_t open = Create(A());
    ASSERT_TRUE(A().store->SetLobbyData(open, "MATCH_TYPE", "MATCH_TYPE_PLAYER"));
    ASSERT_TRUE(A().store->SetLobbyData(open, "PUBLIC_SLOTS", "2"));
    ASSERT_TRUE(A().store->SetLobbyData(open, "NAME", "alice's Game"));
    const uint64_t full = Create(C());
    ASSERT_TRUE(C().store->SetLobbyData(full, "MATCH_TYPE", "MATCH_TYPE_PLAYER"));
    ASSERT_TRUE(C().store->SetLobbyData(full, "PUBLIC_SLOTS", "0"));
    // Its three slots would pass the "at least 1" filter, so only its private type can keep it out
    // of the lists below.
    const uint64_t hidden = Create(C(), QV::STOREFRONT_LOBBY_PRIVATE);
    ASSERT_TRUE(C().store->SetLobbyData(hidden, "PUBLIC_SLOTS", "3"));

    struct Case {
        const char* what;
        std::vector<StorefrontLobbyFilter> filters;
        std::vector<uint64_t> found;
    };
    // No lobby has this key, so as an ordinary equality filter it would find nothing, as the
    // missing key does. Getting both public lobbies back shows that the distance flag takes the
    // filter out of the comparison.
    StorefrontLobbyFilter far = Number("ignored", 0, QV::STOREFRONT_CMP_EQUAL);
    far.distance = true;
    // The open lobby says 2 slots and the full one "0": "at least 1" keeps the first and "less
    // than 1" the second. Full is a matter of this data alone, since C is the only member of a
    // lobby for four.
    const Case cases[] = {
        {"no filter: public lobbies only", {}, {full, open}},
        {"slots at least 1", {Number("PUBLIC_SLOTS", 1, QV::STOREFRONT_CMP_GREATER_OR_EQUAL)}, {open}},
        {"slots and match type",
         {Number("PUBLIC_SLOTS", 1, QV::STOREFRONT_CMP_GREATER_OR_EQUAL), Text("MATCH_TYPE", "MATCH_TYPE_PLAYER")},
         {open}},
        {"another match type", {Text("MATCH_TYPE", "MATCH_TYPE_RANKED")}, {}},
        {"not equal", {Text("MATCH_TYPE", "MATCH_TYPE_RANKED", QV::STOREFRONT_CMP_NOT_EQUAL)}, {full, open}},
        {"less than", {Number("PUBLIC_SLOTS", 1, QV::STOREFRONT_CMP_LESS)}, {full}},
        {"a missing key", {Text("ELO_STAT", "1")}, {}},
        {"the distance filter is ignored", {far}, {full, open}},
        {"a key holding SQL is only a key", {Text("x' OR 1=1 --", "1")}, {}},
    };
    // B asks, as it owns none of the lobbies: what it finds has come from the shared folder and
    // not from its own state.
    for (const Case& c : cases) {
        std::vector<uint64_t> got = List(B(), c.filters);
        std::vector<uint64_t> want = c.found;
        // Both sides are sorted because the order of a listing is not what is being checked.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.what;
    }
    EXPECT_EQ(B().store->LobbyData(open, "NAME"), "alice's Game") << "a searcher reads the owner's data";
    EXPECT_EQ(B().store->LobbyOwner(open), A().id);

    // Only A keeps its heartbeat: after 6 s C's lobby is no longer listed.
    now += 6000;
    // A renews its heartbeat at the new time before B asks. List makes its request before it pumps
    // everyone, so C has not renewed its own by then.
    A().Pump();
    std::vector<uint64_t> got = List(B(), {});
    EXPECT_EQ(got, std::vector<uint64_t>{open});
}

TEST_F(LocalLobbiesTest, JoiningDataChangesAndTheGameServer)
{
    const uint64_t lobby = Create(A());
    ASSERT_EQ(Join(B(), lobby), QV::STOREFRONT_ENTER_SUCCESS);
    // The owner is told of the newcomer by an event of its own; waiting on the count also shows
    // that nothing had told A of a change before this one.
    ASSERT_TRUE(PumpUntil([&] { return A().Count(QV::STOREFRONT_LOBBY_CHAT_UPDATE) == 1; }));
    EXPECT_EQ(A().Last(QV::STOREFRONT_LOBBY_CHAT_UPDATE)->user, B().id);
    EXPECT_EQ(A().Last(QV::STOREFRONT_LOBBY_CHAT_UPDATE)->flags, QV::STOREFRONT_MEMBER_ENTERED);
    EXPECT_EQ(A().store->LobbyMemberCount(lobby), 2);
    // Members are counted from 0 in the order they entered, the creator first, so B is at index 1.
    EXPECT_EQ(A().store->LobbyMemberByIndex(lobby, 1), B().id);

    // B may have had data updates on entering, so the wait is for one more than there are now.
    const int updates = B().Count(QV::STOREFRONT_LOBBY_DATA_UPDATE);
    ASSERT_TRUE(A().store->SetLobbyData(lobby, "GAME_TYPE", "duel"));
    ASSERT_TRUE(PumpUntil([&] { return B().Count(QV::STOREFRONT_LOBBY_DATA_UPDATE) > updates; }));
    EXPECT_EQ(B().Last(QV::STOREFRONT_LOBBY_DATA_UPDATE)->lobby, lobby);
    EXPECT_EQ(B().store->LobbyData(lobby, "GAME_TYPE"), "duel");
    // The three refusals come back as the return value at once; no pump is needed and A's data
    // stays as it was.
    EXPECT_FALSE(B().store->SetLobbyData(lobby, "GAME_TYPE", "other")) << "only the owner writes";
    EXPECT_FALSE(B().store->SetLobbyJoinable(lobby, false));
    EXPECT_FALSE(B().store->SetLobbyGameServer(lobby, 1, 2, B().id));

    uint32_t ip = 0;
    uint16_t port = 0;
    uint64_t server = 0;
    EXPECT_FALSE(B().store->LobbyGameServer(lobby, ip, port, server)) << "none set yet";
    // The address is a plain number with its first octet in the highest byte, here the loopback
    // address. B can read it without a pump in between, so it comes from the shared directory and
    // not from a message.
    ASSERT_TRUE(A().store->SetLobbyGameServer(lobby, 0x7F000001, 4000, A().id));
    ASSERT_TRUE(B().store->LobbyGameServer(lobby, ip, port, server));
    EXPECT_EQ(server, A().id);
    EXPECT_EQ(port, 4000);

    // Closed: the owner answers "locked" and the lobby is not listed.
    ASSERT_TRUE(A().store->SetLobbyJoinable(lobby, false));
    const StorefrontEvent* locked = nullptr;
    EXPECT_EQ(Join(C(), lobby), QV::STOREFRONT_ENTER_LOCKED);
    // The refusal sets the event's locked flag as well as the response code, and both are checked.
    // Below, the count of 2 shows that C was not added.
    locked = C().Last(QV::STOREFRONT_LOBBY_ENTER);
    EXPECT_TRUE(locked->locked);
    EXPECT_EQ(A().store->LobbyMemberCount(lobby), 2);
    EXPECT_TRUE(List(C(), {}).empty());

    // A full lobby still lets a joiner in: the session's handshake refuses it.
    ASSERT_TRUE(A().store->SetLobbyJoinable(lobby, true));
    // The limit of 1 is already used up by A itself, so C's entry goes over it.
    const uint64_t small = Create(A(), QV::STOREFRONT_LOBBY_PUBLIC, 1);
    EXPECT_EQ(Join(C(), small), QV::STOREFRONT_ENTER_SUCCESS);

    // A lobby that is gone.
    EXPECT_EQ(Join(C(), QV::qv_Storefront_LobbyId(12345)), QV::STOREFRONT_ENTER_DOESNT_EXIST);
}

TEST_F(LocalLobbiesTest, OwnershipPassesOnAndTheEmptyLobbyGoes)
{
    const uint64_t lobby = Create(A());
    ASSERT_EQ(Join(B(), lobby), QV::STOREFRONT_ENTER_SUCCESS);
    ASSERT_EQ(Join(C(), lobby), QV::STOREFRONT_ENTER_SUCCESS);
    // Exactly one update: B hears of C, who came after it, and not of its own entry.
    ASSERT_TRUE(PumpUntil([&] { return B().Count(QV::STOREFRONT_LOBBY_CHAT_UPDATE) == 1; })) << "B learns of C";

    A().store->LeaveLobby(lobby);
    // Nobody is pumped between the leave and this check, so the new owner is read from the
    // directory; the passing on is finished when LeaveLobby returns.
    EXPECT_EQ(B().store->LobbyOwner(lobby), B().id) << "the earliest member";
    // C learns of the leave through an event, which can follow others, so the wait looks at who
    // and why and not at a count.
    ASSERT_TRUE(PumpUntil([&] {
        const StorefrontEvent* e = C().Last(QV::STOREFRONT_LOBBY_CHAT_UPDATE);
        return e && e->user == A().id && e->flags == QV::STOREFRONT_MEMBER_LEFT;
    }));
    ASSERT_TRUE(B().store->SetLobbyData(lobby, "NAME", "bob's Game")) << "the new owner writes";
    ASSERT_TRUE(PumpUntil([&] { return C().store->LobbyData(lobby, "NAME") == "bob's Game"; }));

    // B goes silent: after five seconds C, the earliest member after it, takes over.
    now += 6000;
    // Only C is pumped. If B were pumped too it would renew its heartbeat and stay the owner.
    ASSERT_TRUE(PumpUntil([&] { return C().store->LobbyOwner(lobby) == C().id; }, {&C()}));
    const StorefrontEvent* lost = C().Last(QV::STOREFRONT_LOBBY_CHAT_UPDATE);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->user, B().id);
    // A member whose heartbeat ran out is reported as disconnected, not as left, so the game can
    // tell silence from a proper leave.
    EXPECT_EQ(lost->flags, QV::STOREFRONT_MEMBER_DISCONNECTED);
    EXPECT_EQ(C().store->LobbyMemberCount(lobby), 1);

    C().store->LeaveLobby(lobby);
    // A lobby that no longer exists has owner 0 and empty data; asking about it is not an error.
    EXPECT_EQ(C().store->LobbyOwner(lobby), 0u) << "gone once empty";
    EXPECT_EQ(C().store->LobbyData(lobby, "NAME"), "");
}

TEST_F(LocalLobbiesTest, PacketsWaitForTheSessionAndPassBothWays)
{
    uint8_t packet[QV::STOREFRONT_PACKET_MAX];
    // The values repeat only after 256 bytes, since 7 is odd, so a packet that arrives shifted by
    // a few bytes does not compare equal.
    for (size_t i = 0; i < sizeof packet; ++i) packet[i] = uint8_t(i * 7);
    uint32_t size = 0;
    uint64_t from = 0;
    // Larger than a packet can be, so the size that comes back is the packet's own and not the
    // buffer's limit.
    uint8_t got[QV::STOREFRONT_PACKET_MAX + 8];
    ASSERT_TRUE(A().store->P2PPacketAvailable(size, 0) == false);
    A().store->CreateLobby(QV::STOREFRONT_LOBBY_PUBLIC, 4); // opens A's socket

    // A packet of exactly the largest size must pass; the next call, one byte longer, is refused
    // by the sender before anything leaves.
    ASSERT_TRUE(B().store->SendP2PPacket(A().id, packet, sizeof packet, 0));
    EXPECT_FALSE(B().store->SendP2PPacket(A().id, packet, sizeof packet + 1, 0)) << "at most 1200 bytes";
    ASSERT_TRUE(PumpUntil([&] { return A().Count(QV::STOREFRONT_P2P_SESSION_REQUEST) == 1; }));
    EXPECT_EQ(A().Last(QV::STOREFRONT_P2P_SESSION_REQUEST)->user, B().id);
    EXPECT_FALSE(A().store->P2PPacketAvailable(size, 0)) << "it waits for the session";
    // A second packet, on another channel, from a user whose first still waits. It joins the queue
    // and must not raise a second request.
    ASSERT_TRUE(B().store->SendP2PPacket(A().id, packet, 10, 1));
    PumpAll();
    EXPECT_EQ(A().Count(QV::STOREFRONT_P2P_SESSION_REQUEST), 1) << "one request while packets wait";

    // Accepting makes the packets that already wait readable straight away, on both channels; no
    // pump stands between this and the next check.
    ASSERT_TRUE(A().store->AcceptP2PSession(B().id));
    ASSERT_TRUE(A().store->P2PPacketAvailable(size, 0));
    EXPECT_EQ(size, QV::STOREFRONT_PACKET_MAX);
    ASSERT_TRUE(A().store->ReadP2PPacket(got, sizeof got, size, from, 0));
    EXPECT_EQ(from, B().id);
    EXPECT_EQ(std::memcmp(got, packet, sizeof packet), 0);
    // Channel 0 is empty now although B's 10 bytes still wait on channel 1.
    EXPECT_FALSE(A().store->P2PPacketAvailable(size, 0));
    // The packet has 10 bytes and the buffer 4, so 4 are copied and 4 is the size given back.
    ASSERT_TRUE(A().store->ReadP2PPacket(got, 4, size, from, 1)) << "channels are kept apart";
    EXPECT_EQ(size, 4u) << "cut to the caller's buffer";

    // A answers: B sent first, so its session is open and nothing waits.
    ASSERT_TRUE(A().store->SendP2PPacket(B().id, packet, 100, 0));
    ASSERT_TRUE(PumpUntil([&] { return B().store->P2PPacketAvailable(size, 0); }));
    // No request was raised at B: by sending to A it had already agreed to hear from A.
    EXPECT_EQ(B().Count(QV::STOREFRONT_P2P_SESSION_REQUEST), 0);
    EXPECT_EQ(size, 100u);

    // Waiting packets are bounded: 64 at most, none older than 10 s.
    for (int i = 0; i < 70; ++i) ASSERT_TRUE(C().store->SendP2PPacket(A().id, &i, sizeof i, 0));
    // The second request is C's; the first was B's.
    ASSERT_TRUE(PumpUntil([&] { return A().Count(QV::STOREFRONT_P2P_SESSION_REQUEST) == 2; }));
    // The request comes with the first of the 70 packets, so the rest need time to arrive before
    // the drops are read.
    PumpAll();
    // 70 packets came and 64 may wait, which leaves 6 dropped.
    EXPECT_EQ(A().store->Lobbies()->Drops().overflowed, 6u);
    // One millisecond past the limit of 10 s. The 64 that waited are dropped by A's next pump and
    // counted in the same counter: 6 + 64 = 70.
    now += 10001;
    A().Pump();
    EXPECT_EQ(A().store->Lobbies()->Drops().overflowed, 70u);
    // The session is accepted too late: the packets are gone, and accepting does not bring them
    // back.
    A().store->AcceptP2PSession(C().id);
    EXPECT_FALSE(A().store->P2PPacketAvailable(size, 0));
    // A lobby's id is not a user's, so there is no endpoint to send to and the call fails at once.
    EXPECT_FALSE(A().store->SendP2PPacket(QV::qv_Storefront_LobbyId(9), packet, 4, 0)) << "no such user";
}

// A socket of the test's own, registered (or not) as the endpoint of a user D.
class RawPeer {
public:
    // Binds to port 0, which lets the system choose a free port, and reads the choice back with
    // getsockname. It also opens the stores' own database, so that a test can change rows behind
    // their backs.
    explicit RawPeer(const std::string& folder)
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        socklen_t length = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        port = ntohs(local.sin_port);
        sqlite3_open((folder + "/storefront.db").c_str(), &db);
        // The stores write to the same database. A statement that meets their lock waits up to two
        // seconds for it and does not fail at once.
        sqlite3_busy_timeout(db, 2000);
    }
    ~RawPeer()
    {
        sqlite3_close(db);
        ::close(fd);
    }
    // Enters this socket as the user's endpoint, which is what the stores compare a datagram's
    // source with. It returns void because ASSERT_EQ needs to be able to return from it.
    void Register(uint64_t user)
    {
        // SQLite integers are signed 64-bit, hence the cast of the id. Address and port are
        // written in host byte order, as numbers.
        const std::string sql = "INSERT OR REPLACE INTO endpoints(user, address, port, seen) VALUES(" +
                                std::to_string(int64_t(user)) + ", " + std::to_string(INADDR_LOOPBACK) + ", " +
                                std::to_string(port) + ", 0)";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // The port is given in host order, as Port() returns it. One call sends one datagram, so what
    // the store reads has exactly the length of bytes.
    void Send(uint16_t to, std::vector<uint8_t> bytes)
    {
        sockaddr_in dest{};
        dest.sin_family = AF_INET;
        dest.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        dest.sin_port = htons(to);
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest);
    }
    // A datagram as the store writes it: a packet's tag and channel (its sender is its endpoint),
    // a control message's long head with the sender's id, the lobby's id (and its flag) only when
    // there is one.
    static std::vector<uint8_t> Datagram(uint8_t kind, uint8_t channel, uint64_t sender, uint64_t lobby, size_t payload = 4)
    {
        const bool packet = kind == QV::STOREFRONT_WIRE_PACKET || kind == QV::STOREFRONT_WIRE_VOICE;
        // Only a packet without a lobby has the short head. The payload stays zero, so tests that
        // look at it write their own bytes after the head.
        if (packet && !lobby) {
            std::vector<uint8_t> d(QV::STOREFRONT_WIRE_PACKET_HEADER + payload, 0);
            d[0] = kind == QV::STOREFRONT_WIRE_VOICE ? QV::STOREFRONT_WIRE_VOICE_TAG : QV::STOREFRONT_WIRE_PACKET_TAG;
            d[1] = channel;
            return d;
        }
        return LongHead(kind, channel, sender, lobby, payload);
    }
    // The long head whatever the kind (the form a packet of an older build had).
    static std::vector<uint8_t> LongHead(uint8_t kind, uint8_t channel, uint64_t sender, uint64_t lobby, size_t payload = 4)
    {
        const bool packet = kind == QV::STOREFRONT_WIRE_PACKET || kind == QV::STOREFRONT_WIRE_VOICE;
        // The head is 8 bytes for a packet, 16 for a control message with its sender and 24 when a
        // lobby follows. The tests ask for packets with lobby 0 only, as an 8-byte head has no
        // room for the id at offset 16.
        const size_t head = packet ? QV::STOREFRONT_WIRE_HEADER : lobby ? QV::STOREFRONT_WIRE_HEADER_MAX
                                                                        : QV::STOREFRONT_WIRE_CONTROL_HEADER;
        std::vector<uint8_t> d(head + payload, 0);
        // Numbers go lowest byte first: the magic in bytes 0 to 3, the sender in 8 to 15 and the
        // lobby in 16 to 23. Writing them by shifts gives the same bytes on any machine.
        for (int i = 0; i < 4; ++i) d[size_t(i)] = uint8_t(QV::STOREFRONT_WIRE_MAGIC >> (8 * i));
        d[4] = QV::STOREFRONT_WIRE_VERSION;
        d[5] = kind;
        // On a control message this byte tells which message it is; on a packet it is the channel.
        d[6] = channel;
        d[7] = lobby ? QV::STOREFRONT_WIRE_FLAG_LOBBY : 0;
        if (!packet)
            for (int i = 0; i < 8; ++i) d[size_t(8 + i)] = uint8_t(sender >> (8 * i));
        if (lobby)
            for (int i = 0; i < 8; ++i) d[size_t(16 + i)] = uint8_t(lobby >> (8 * i));
        return d;
    }
    // What arrives at this socket within two seconds (empty when nothing does).
    std::vector<uint8_t> Receive()
    {
        // Receive blocks and pumps nobody, so whatever is to arrive must already be sent or on its
        // way. At the timeout recv gives -1, which becomes an empty vector.
        timeval wait{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        // One byte more than the longest sound datagram, so one that is too long shows its excess
        // and is not cut to a length that looks right.
        std::vector<uint8_t> d(QV::STOREFRONT_WIRE_HEADER_MAX + QV::STOREFRONT_PACKET_MAX + 1);
        const ssize_t got = recv(fd, d.data(), d.size(), 0);
        d.resize(got > 0 ? size_t(got) : 0);
        return d;
    }
    int fd = -1;
    uint16_t port = 0;
    sqlite3* db = nullptr;
};

TEST_F(LocalLobbiesTest, ForgedMalformedAndUnexpectedDatagramsAreDropped)
{
    const uint64_t lobby = Create(A());
    ASSERT_EQ(Join(B(), lobby), QV::STOREFRONT_ENTER_SUCCESS);
    const uint64_t d = 0x0110000100000000ull | 0xD00D;
    RawPeer raw(folder);
    // With the endpoint registered, datagrams that name d come from the right place, so the cases
    // reach the checks that lie behind the one on the sender.
    raw.Register(d);
    const uint16_t a = A().store->Lobbies()->Port(), b = B().store->Lobbies()->Port();

    struct Case {
        const char* what;
        uint16_t to;
        std::vector<uint8_t> datagram;
        // A pointer to member names the counter that has to rise, so a datagram dropped for
        // another reason than the one meant fails its case.
        uint32_t QV::StorefrontDropCounts::*counter;
        bool fromStranger = false; // sent from a socket no user registered
    };
    std::vector<uint8_t> shortOne(10, 0);
    std::vector<uint8_t> badMagic = RawPeer::Datagram(QV::STOREFRONT_WIRE_CONTROL, QV::STOREFRONT_CONTROL_JOIN, d, lobby, 0);
    // Flipping every bit of one byte makes it differ whatever the magic is.
    badMagic[0] ^= 0xFF;
    std::vector<uint8_t> badVersion = RawPeer::Datagram(QV::STOREFRONT_WIRE_CONTROL, QV::STOREFRONT_CONTROL_JOIN, d, lobby, 0);
    badVersion[4] = 9;
    uint8_t four[4] = {1, 0, 0, 0};
    std::vector<uint8_t> enter = RawPeer::Datagram(QV::STOREFRONT_WIRE_CONTROL, QV::STOREFRONT_CONTROL_ENTER, d, lobby);
    // The payload begins after the 24-byte head. Its four bytes are the number 1, lowest byte
    // first, in the place where an entry answer has its response.
    std::memcpy(enter.data() + QV::STOREFRONT_WIRE_HEADER_MAX, four, 4);
    // The head's flags and the lobby's id: what a flag promises must be there and sound.
    const auto flagged = [&](uint8_t flags, uint64_t named, size_t bytes) {
        // Starts from a sound join, then replaces the flags, the id and the length. For example,
        // 20 bytes keep the flag but only half of the lobby's id, and 16 keep none of it.
        std::vector<uint8_t> v = RawPeer::Datagram(QV::STOREFRONT_WIRE_CONTROL, QV::STOREFRONT_CONTROL_JOIN, d, lobby, 0);
        v[7] = flags;
        for (int i = 0; i < 8; ++i) v[size_t(16 + i)] = uint8_t(named >> (8 * i));
        v.resize(bytes);
        return v;
    };
    // Packets of older builds: version 3's in the 8-byte long head; version 2's 16 bytes with the
    // sender's id; version 1's 24 bytes with the lobby's id always there, 0 on a packet.
    std::vector<uint8_t> versionThree = RawPeer::LongHead(QV::STOREFRONT_WIRE_PACKET, 0, d, 0);
    versionThree[4] = 3;
    // The helper writes an 8-byte head, so the longer old one is made up from payload: 8 + 16 + 4
    // gives 24 bytes of head and 4 of content.
    std::vector<uint8_t> versionOne = RawPeer::LongHead(QV::STOREFRONT_WIRE_PACKET, 0, d, 0, 16 + 4);
    versionOne[4] = 1;
    // Likewise 8 + 8 + 4: the sender's id is written below into the 8 bytes after the head.
    std::vector<uint8_t> versionTwo = RawPeer::LongHead(QV::STOREFRONT_WIRE_PACKET, 0, d, 0, 8 + 4);
    versionTwo[4] = 2;
    for (int i = 0; i < 8; ++i) versionTwo[size_t(8 + i)] = uint8_t(d >> (8 * i));
    // Version 4's packets: this version's short head with the tag of that version.
    std::vector<uint8_t> versionFour = RawPeer::Datagram(QV::STOREFRONT_WIRE_PACKET, 0, d, 0, 4);
    versionFour[0] = QV::STOREFRONT_WIRE_OLD_PACKET_TAG;
    // These copies differ from this version's packet in the tag byte alone, so the tag must be
    // enough to tell the versions apart.
    std::vector<uint8_t> versionFive = versionFour, versionFiveVoice = versionFour;
    versionFive[0] = QV::STOREFRONT_WIRE_V5_PACKET_TAG;
    versionFiveVoice[0] = QV::STOREFRONT_WIRE_V5_VOICE_TAG;
    std::vector<uint8_t> versionSix = versionFour, versionSixVoice = versionFour;
    versionSix[0] = QV::STOREFRONT_WIRE_V6_PACKET_TAG;
    versionSixVoice[0] = QV::STOREFRONT_WIRE_V6_VOICE_TAG;
    // A packet from an endpoint no user registered, one in the long head of this version, and one
    // naming a lobby.
    RawPeer stranger(folder);
    std::vector<uint8_t> longPacket = RawPeer::LongHead(QV::STOREFRONT_WIRE_PACKET, 0, d, 0);
    // Room for a lobby's id directly after the 8-byte head, then 4 bytes of content. The head is
    // this version's, so the drop counts as malformed and not as another build.
    std::vector<uint8_t> packetWithLobby = RawPeer::LongHead(QV::STOREFRONT_WIRE_PACKET, 0, d, 0, 8 + 4);
    packetWithLobby[7] = QV::STOREFRONT_WIRE_FLAG_LOBBY;
    for (int i = 0; i < 8; ++i) packetWithLobby[size_t(8 + i)] = uint8_t(lobby >> (8 * i));
    std::vector<uint8_t> headOnlyPacket = RawPeer::Datagram(QV::STOREFRONT_WIRE_PACKET, 0, d, 0, 0);
    // The short head is 2 bytes, so a single byte is left: the tag without its channel.
    headOnlyPacket.resize(QV::STOREFRONT_WIRE_PACKET_HEADER - 1);
    // Malformed means the bytes themselves are unsound, otherBuild that they belong to another
    // version, forged that the source is not the endpoint of the user in question, and unexpected
    // that the message is sound but does not fit what the receiver is doing.
    const Case cases[] = {
        {"too short", a, shortOne, &QV::StorefrontDropCounts::malformed},
        {"another magic", a, badMagic, &QV::StorefrontDropCounts::malformed},
        {"another version", a, badVersion, &QV::StorefrontDropCounts::otherBuild},
        {"a packet of version 1", a, versionOne, &QV::StorefrontDropCounts::otherBuild},
        {"a packet of version 2", a, versionTwo, &QV::StorefrontDropCounts::otherBuild},
        {"a packet of version 3", a, versionThree, &QV::StorefrontDropCounts::otherBuild},
        {"a packet of version 4", a, versionFour, &QV::StorefrontDropCounts::otherBuild},
        {"a packet of version 5", a, versionFive, &QV::StorefrontDropCounts::otherBuild},
        {"a voice packet of version 5", a, versionFiveVoice, &QV::StorefrontDropCounts::otherBuild},
        {"a packet of version 6", a, versionSix, &QV::StorefrontDropCounts::otherBuild},
        {"a voice packet of version 6", a, versionSixVoice, &QV::StorefrontDropCounts::otherBuild},
        {"a packet in this version's long head", a, longPacket, &QV::StorefrontDropCounts::malformed},
        {"a packet naming a lobby", a, packetWithLobby, &QV::StorefrontDropCounts::malformed},
        {"a packet head one byte short", a, headOnlyPacket, &QV::StorefrontDropCounts::malformed},
        {"another kind", a, RawPeer::Datagram(3, 0, d, 0), &QV::StorefrontDropCounts::malformed},
        {"a flag this version does not know", a, flagged(0x02, 0, QV::STOREFRONT_WIRE_CONTROL_HEADER),
         &QV::StorefrontDropCounts::malformed},
        {"a control message with the sender's id cut short", a, flagged(0, 0, QV::STOREFRONT_WIRE_HEADER + 4),
         &QV::StorefrontDropCounts::malformed},
        {"a lobby flag with the id cut short", a,
         flagged(QV::STOREFRONT_WIRE_FLAG_LOBBY, lobby, QV::STOREFRONT_WIRE_CONTROL_HEADER + 4), &QV::StorefrontDropCounts::malformed},
        {"a lobby flag with no id after the head", a,
         flagged(QV::STOREFRONT_WIRE_FLAG_LOBBY, lobby, QV::STOREFRONT_WIRE_CONTROL_HEADER), &QV::StorefrontDropCounts::malformed},
        {"a lobby flag naming lobby 0", a, flagged(QV::STOREFRONT_WIRE_FLAG_LOBBY, 0, QV::STOREFRONT_WIRE_HEADER_MAX),
         &QV::StorefrontDropCounts::malformed},
        {"a lobby flag naming a user", a, flagged(QV::STOREFRONT_WIRE_FLAG_LOBBY, d, QV::STOREFRONT_WIRE_HEADER_MAX),
         &QV::StorefrontDropCounts::malformed},
        {"a lobby flag with more flags", a, flagged(QV::STOREFRONT_WIRE_FLAG_LOBBY | 0x80, lobby, QV::STOREFRONT_WIRE_HEADER_MAX),
         &QV::StorefrontDropCounts::malformed},
        {"too long with the lobby's id", a,
         RawPeer::Datagram(QV::STOREFRONT_WIRE_CONTROL, QV::STOREFRONT_CONTROL_JOIN, d, lobby, QV::STOREFRONT_PACKET_MAX + 1),
         &QV::StorefrontDropCounts::malformed},
        {"no valid sender id", a, RawPeer::Datagram(QV::STOREFRONT_WIRE_CONTROL, QV::STOREFRONT_CONTROL_JOIN, 77, lobby, 0),
         &QV::StorefrontDropCounts::malformed},
        {"too long", a, RawPeer::Datagram(QV::STOREFRONT_WIRE_PACKET, 0, d, 0, QV::STOREFRONT_PACKET_MAX + 1),
         &QV::StorefrontDropCounts::malformed},
        {"a packet from an endpoint no user registered", a, RawPeer::Datagram(QV::STOREFRONT_WIRE_PACKET, 0, B().id, 0),
         &QV::StorefrontDropCounts::forged, true},
        {"B's id joining from another endpoint", a,
         RawPeer::Datagram(QV::STOREFRONT_WIRE_CONTROL, QV::STOREFRONT_CONTROL_JOIN, B().id, lobby, 0),
         &QV::StorefrontDropCounts::forged},
        {"an entry B never asked for", b, enter, &QV::StorefrontDropCounts::unexpected},
        {"a data change from one who is not the owner", b,
         RawPeer::Datagram(QV::STOREFRONT_WIRE_CONTROL, QV::STOREFRONT_CONTROL_DATA, d, lobby, 0),
         &QV::StorefrontDropCounts::unexpected},
        {"a member change from one who is not the owner", b,
         RawPeer::Datagram(QV::STOREFRONT_WIRE_CONTROL, QV::STOREFRONT_CONTROL_MEMBER, d, lobby, 20),
         &QV::StorefrontDropCounts::unexpected},
        {"a join sent to one who is not the owner", b,
         RawPeer::Datagram(QV::STOREFRONT_WIRE_CONTROL, QV::STOREFRONT_CONTROL_JOIN, d, lobby, 0),
         &QV::StorefrontDropCounts::unexpected},
        {"an unknown control message", a, RawPeer::Datagram(QV::STOREFRONT_WIRE_CONTROL, 99, d, lobby, 0),
         &QV::StorefrontDropCounts::unexpected},
    };
    for (const Case& c : cases) {
        // The destination port tells whose counters and events to watch.
        User& target = c.to == a ? A() : B();
        // The counters run on through all cases, so each case compares with the value just before
        // its own datagram.
        const uint32_t before = target.store->Lobbies()->Drops().*c.counter;
        const size_t events = target.events.size();
        (c.fromStranger ? stranger : raw).Send(c.to, c.datagram);
        ASSERT_TRUE(PumpUntil([&] { return target.store->Lobbies()->Drops().*c.counter == before + 1; })) << c.what;
        // A dropped datagram must leave no trace in the events, where the game would see it.
        EXPECT_EQ(target.events.size(), events) << c.what;
    }
    uint32_t size = 0;
    // After all the cases nothing is left to read at A, and the lobby still holds only A and B.
    EXPECT_FALSE(A().store->P2PPacketAvailable(size, 0));
    EXPECT_EQ(A().store->LobbyMemberCount(lobby), 2) << "no forged join got in";
    EXPECT_EQ(A().Count(QV::STOREFRONT_P2P_SESSION_REQUEST), 0);
}

// The head as it leaves: 2 bytes on a packet (its tag and channel, no sender's or lobby's id), 24
// on a control message naming its sender and lobby; a peer's 2-byte head is taken as the packet of
// the user registered at its endpoint.
TEST_F(LocalLobbiesTest, PacketsCarryTheShortHeadAndControlMessagesNameTheirLobby)
{
    const uint64_t lobby = Create(A());
    const uint64_t d = 0x0110000100000000ull | 0xD00D;
    RawPeer raw(folder);
    raw.Register(d);
    // Builds the head expected from A and compares only that many bytes, leaving the payload to
    // the caller. The size is asserted first so that the comparison does not run past a shorter
    // datagram.
    const auto expectHead = [&](const std::vector<uint8_t>& got, uint8_t kind, uint8_t channel, uint64_t named) {
        const std::vector<uint8_t> head = RawPeer::Datagram(kind, channel, A().id, named, 0);
        ASSERT_GE(got.size(), head.size());
        EXPECT_TRUE(std::equal(head.begin(), head.end(), got.begin()));
    };
    const uint8_t payload[5] = {9, 8, 7, 6, 5};
    ASSERT_TRUE(A().store->SendP2PPacket(d, payload, sizeof payload, 3));
    // No pump is needed: the packet left inside SendP2PPacket and waits in the socket's own
    // buffer.
    std::vector<uint8_t> got = raw.Receive();
    // 2 bytes of head and 5 of payload make 7.
    ASSERT_EQ(got.size(), QV::STOREFRONT_WIRE_PACKET_HEADER + sizeof payload);
    expectHead(got, QV::STOREFRONT_WIRE_PACKET, 3, 0);
    EXPECT_EQ(std::memcmp(got.data() + QV::STOREFRONT_WIRE_PACKET_HEADER, payload, sizeof payload), 0);

    ASSERT_TRUE(A().store->InviteUserToLobby(lobby, d));
    got = raw.Receive();
    // An invitation has no payload, so the datagram is exactly the 24-byte head.
    ASSERT_EQ(got.size(), QV::STOREFRONT_WIRE_HEADER_MAX);
    expectHead(got, QV::STOREFRONT_WIRE_CONTROL, QV::STOREFRONT_CONTROL_INVITE, lobby);

    // A sent to d first, so d's session is open: its packet is ready at once.
    std::vector<uint8_t> packet = RawPeer::Datagram(QV::STOREFRONT_WIRE_PACKET, 2, d, 0, 3);
    // A value other than zero shows that the payload is read from right after the short head.
    packet[QV::STOREFRONT_WIRE_PACKET_HEADER] = 0x42;
    raw.Send(A().store->Lobbies()->Port(), packet);
    uint32_t size = 0;
    ASSERT_TRUE(PumpUntil([&] { return A().store->P2PPacketAvailable(size, 2); }));
    uint8_t read[8] = {};
    uint64_t from = 0;
    ASSERT_TRUE(A().store->ReadP2PPacket(read, sizeof read, size, from, 2));
    EXPECT_EQ(size, 3u);
    // The datagram holds no id, so the sender can only come from the endpoint registered for this
    // socket's address and port.
    EXPECT_EQ(from, d);
    EXPECT_EQ(read[0], 0x42);
    EXPECT_EQ(A().store->Lobbies()->Drops().malformed, 0u);
}

// A member's invitation reaches the invitee as a join request for the lobby, from the member; one
// from outside the lobby, for a lobby that is gone, or to a user already in it is dropped.
TEST_F(LocalLobbiesTest, AnInvitationFromAMemberBecomesTheInviteesJoinRequest)
{
    const uint64_t lobby = Create(A());
    ASSERT_EQ(Join(B(), lobby), QV::STOREFRONT_ENTER_SUCCESS);
    // C runs the store, hosting and joining nothing: it listens for invitations.
    ASSERT_TRUE(C().store->ListenForLobbyEvents());
    // B (a member, not the owner) invites C.
    ASSERT_TRUE(B().store->InviteUserToLobby(lobby, C().id));
    ASSERT_TRUE(PumpUntil([&] { return C().Count(QV::STOREFRONT_LOBBY_JOIN_REQUESTED) == 1; }));
    const StorefrontEvent* e = C().Last(QV::STOREFRONT_LOBBY_JOIN_REQUESTED);
    EXPECT_EQ(e->lobby, lobby);
    // The event names the member who invited, not the lobby's owner.
    EXPECT_EQ(e->user, B().id);
    EXPECT_EQ(Join(C(), lobby), QV::STOREFRONT_ENTER_SUCCESS);

    // What the sender refuses at once: a lobby it is not in, itself, an id that is no user's.
    const uint64_t other = Create(C());
    // A is not a member of C's second lobby, so its own store refuses before anything is sent.
    EXPECT_FALSE(A().store->InviteUserToLobby(other, B().id));
    EXPECT_FALSE(A().store->InviteUserToLobby(lobby, A().id));
    EXPECT_FALSE(A().store->InviteUserToLobby(lobby, 77));
    EXPECT_FALSE(A().store->InviteUserToLobby(lobby, 0x0110000100000000ull | 0xBEEF)) << "no endpoint: the user runs no store";

    // What the invitee drops: an outsider's invitation, one for a lobby that does not exist, one
    // for a lobby it is in.
    const uint64_t d = 0x0110000100000000ull | 0xD00D;
    RawPeer raw(folder);
    raw.Register(d);
    // D has an endpoint but never entered the lobby. Both datagrams are well formed, so they count
    // as unexpected and not as malformed.
    const std::vector<uint8_t> dropped[] = {
        RawPeer::Datagram(QV::STOREFRONT_WIRE_CONTROL, QV::STOREFRONT_CONTROL_INVITE, d, lobby, 0),
        RawPeer::Datagram(QV::STOREFRONT_WIRE_CONTROL, QV::STOREFRONT_CONTROL_INVITE, d, QV::qv_Storefront_LobbyId(4242), 0),
    };
    for (const std::vector<uint8_t>& datagram : dropped) {
        const uint32_t before = A().store->Lobbies()->Drops().unexpected;
        raw.Send(A().store->Lobbies()->Port(), datagram);
        ASSERT_TRUE(PumpUntil([&] { return A().store->Lobbies()->Drops().unexpected == before + 1; }));
    }
    const uint32_t before = B().store->Lobbies()->Drops().unexpected;
    // The sender does not look at whether the invitee is already a member, so the call succeeds
    // and it is B's store that drops the invitation.
    ASSERT_TRUE(C().store->InviteUserToLobby(lobby, B().id));
    ASSERT_TRUE(PumpUntil([&] { return B().store->Lobbies()->Drops().unexpected == before + 1; }));
    EXPECT_EQ(A().Count(QV::STOREFRONT_LOBBY_JOIN_REQUESTED), 0);
    EXPECT_EQ(B().Count(QV::STOREFRONT_LOBBY_JOIN_REQUESTED), 0);

    // The friends an invitation goes to are the store's.
    ASSERT_TRUE(A().store->AddFriend(A().id, C().id));
    // One call on A's store makes the friendship for both sides, and C reads it from the shared
    // folder.
    EXPECT_EQ(A().store->Friends(), std::vector<uint64_t>{C().id});
    EXPECT_EQ(C().store->Friends(), std::vector<uint64_t>{A().id});
    EXPECT_TRUE(B().store->Friends().empty());
}

} // namespace

namespace {

// A free UDP port of 127.0.0.1 (free when asked).
uint16_t FreeUdpPort()
{
    // Binds to port 0, reads the port the system chose and closes the socket again so that the
    // caller can use it. Any step that fails leaves 0, which is no usable port.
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

// The packet socket binds the port BRANNOC_STOREFRONT_PORT names, and the endpoint the others
// reach this user at is BRANNOC_STOREFRONT_RELAY_PORT's (a relay in between); a value that is no
// port number opens nothing.
// A join datagram or the owner's answer lost on the way: the joiner sends the join again every
// half second of its wait and enters once one gets through; the owner answers a repeat as it did
// the first, with no second entry told. Unanswered, the wait still ends in an error.
TEST_F(LocalLobbiesTest, AnUnansweredJoinGoesAgainUntilTheOwnerAnswersOrTheWaitEnds)
{
    const uint64_t lobby = Create(A());
    RawPeer raw(folder);
    const uint16_t a = A().store->Lobbies()->Port();
    // Joins are sent to the port in the lobby's row. Changing it to the raw socket's makes them
    // vanish for the owner, and putting A's back mends the way.
    const auto ownerPort = [&](uint16_t port) {
        const std::string sql = "UPDATE lobbies SET owner_port = " + std::to_string(port) + " WHERE id = " + std::to_string(int64_t(lobby));
        ASSERT_EQ(sqlite3_exec(raw.db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    };
    // Compares the whole datagram, so extra bytes or another sender's id do not count as a join.
    const auto isJoin = [&](const std::vector<uint8_t>& got, uint64_t from) {
        return got == RawPeer::Datagram(QV::STOREFRONT_WIRE_CONTROL, QV::STOREFRONT_CONTROL_JOIN, from, lobby, 0);
    };

    // B's first join goes astray (the raw socket takes it and says nothing).
    ownerPort(raw.port);
    ASSERT_TRUE(B().store->JoinLobby(lobby));
    // The join leaves inside JoinLobby, before any pump, and is taken from the socket here, so A
    // never sees it.
    ASSERT_TRUE(isJoin(raw.Receive(), B().id));
    // Mended before the repeat is due: the joiner looks up the owner's port again for each
    // sending, otherwise the repeat would go astray as well.
    ownerPort(a);
    PumpAll();
    EXPECT_EQ(B().Count(QV::STOREFRONT_LOBBY_ENTER), 0) << "no answer yet, and nothing sent again before its time";
    // The clock stood still through the rounds above, so no repeat was due; this one step makes
    // the first one due.
    now += QV::STOREFRONT_JOIN_RESEND_MS;
    ASSERT_TRUE(PumpUntil([&] { return B().Count(QV::STOREFRONT_LOBBY_ENTER) == 1; }));
    EXPECT_EQ(B().Last(QV::STOREFRONT_LOBBY_ENTER)->response, QV::STOREFRONT_ENTER_SUCCESS);
    EXPECT_EQ(A().store->LobbyMemberCount(lobby), 2);

    // The owner's answer lost: D asks twice and is answered twice, entered once.
    const uint64_t d = 0x0110000100000000ull | 0xD00D;
    raw.Register(d);
    const std::vector<uint8_t> join = RawPeer::Datagram(QV::STOREFRONT_WIRE_CONTROL, QV::STOREFRONT_CONTROL_JOIN, d, lobby, 0);
    for (int i = 0; i < 2; ++i) {
        raw.Send(a, join);
        std::vector<uint8_t> got;
        // Other datagrams for D may come before the answer, so reading goes on until the control
        // byte says it is an entry. The emptiness test comes first because byte 6 is read only if
        // there is one. Only A is pumped, as only the owner has to act.
        ASSERT_TRUE(PumpUntil([&] { return !(got = raw.Receive()).empty() && got[6] == QV::STOREFRONT_CONTROL_ENTER; }, {&A()}));
        // 24 bytes of head and a 4-byte response make 28; the response is small enough to be read
        // from its lowest byte.
        ASSERT_EQ(got.size(), QV::STOREFRONT_WIRE_HEADER_MAX + 4);
        EXPECT_EQ(got[QV::STOREFRONT_WIRE_HEADER_MAX], QV::STOREFRONT_ENTER_SUCCESS) << "answer " << i;
    }
    // A, B and D: the repeated join added D only once.
    EXPECT_EQ(A().store->LobbyMemberCount(lobby), 3);
    int entered = 0;
    for (const StorefrontEvent& e : A().events)
        entered += e.kind == QV::STOREFRONT_LOBBY_CHAT_UPDATE && e.user == d && e.flags == QV::STOREFRONT_MEMBER_ENTERED;
    EXPECT_EQ(entered, 1);

    // An owner that never answers: C's join goes again through the wait, then the wait fails.
    ownerPort(raw.port);
    ASSERT_TRUE(C().store->JoinLobby(lobby));
    int joins = 0;
    // The first round receives the join sent by JoinLobby itself and each later one the repeat set
    // off by the clock step before it. That makes one join for every resend interval in the wait,
    // and the last step brings the clock to the wait's end.
    for (int64_t waited = 0; waited < QV::STOREFRONT_JOIN_WAIT_MS; waited += QV::STOREFRONT_JOIN_RESEND_MS) {
        if (isJoin(raw.Receive(), C().id)) ++joins;
        now += QV::STOREFRONT_JOIN_RESEND_MS;
        PumpAll(2);
    }
    EXPECT_EQ(joins, QV::STOREFRONT_JOIN_WAIT_MS / QV::STOREFRONT_JOIN_RESEND_MS);
    ASSERT_TRUE(PumpUntil([&] { return C().Count(QV::STOREFRONT_LOBBY_ENTER) == 1; }, {&C()}));
    EXPECT_EQ(C().Last(QV::STOREFRONT_LOBBY_ENTER)->response, QV::STOREFRONT_ENTER_ERROR);
    ownerPort(a);
}

// A join given up before the owner's answer - left at once, or its wait run out while the owner
// was slow - tells the owner, who lets the user go again if it had let it in; a leave from a
// user the owner never let in is told to nobody.
TEST_F(LocalLobbiesTest, AJoinGivenUpBeforeTheAnswerLeavesTheOwnersLobby)
{
    const uint64_t lobby = Create(A());
    // Reads A's history, since what counts is whether the owner was told that the user left.
    const auto left = [&](uint64_t user) {
        int n = 0;
        for (const StorefrontEvent& e : A().events)
            n += e.kind == QV::STOREFRONT_LOBBY_CHAT_UPDATE && e.user == user && e.flags == QV::STOREFRONT_MEMBER_LEFT;
        return n;
    };
    enum class GiveUp { LEAVE_AT_ONCE,
                        WAIT_RUNS_OUT };
    for (const GiveUp how : {GiveUp::LEAVE_AT_ONCE, GiveUp::WAIT_RUNS_OUT}) {
        SCOPED_TRACE(how == GiveUp::LEAVE_AT_ONCE ? "left at once" : "the wait ran out");
        const int leftBefore = left(B().id);
        ASSERT_TRUE(B().store->JoinLobby(lobby));
        if (how == GiveUp::LEAVE_AT_ONCE) {
            // A has not been pumped since the join was sent, so the join and the leave both wait
            // at its socket, and it lets B in and then out again.
            B().store->LeaveLobby(lobby);
        } else {
            // The owner is busy until after B's wait: B gives up first, then the owner reads the
            // join and the leave.
            now += QV::STOREFRONT_JOIN_WAIT_MS;
            // Pumping B alone keeps A from answering in time. The wait runs out and B sends its
            // leave while A has not yet read the join.
            ASSERT_TRUE(PumpUntil([&] { return B().Count(QV::STOREFRONT_LOBBY_ENTER) > 0; }, {&B()}));
            EXPECT_EQ(B().Last(QV::STOREFRONT_LOBBY_ENTER)->response, QV::STOREFRONT_ENTER_ERROR);
        }
        ASSERT_TRUE(PumpUntil([&] { return left(B().id) > leftBefore; })) << "the owner kept the user who gave up";
        // More rounds after the leave was seen, so that a second notice, if there were one, would
        // be in A's history before it is counted.
        PumpAll();
        EXPECT_EQ(A().store->LobbyMemberCount(lobby), 1);
        EXPECT_EQ(left(B().id), leftBefore + 1) << "let in once, let go once";
        // The second round waits for B's count of entry events to be above 0, which an event of
        // the first round would meet too early.
        B().events.clear();
    }

    // C's join goes astray and its wait runs out: its leave reaches an owner that never let C in,
    // which tells nobody.
    RawPeer raw(folder);
    const auto ownerPort = [&](uint16_t port) {
        const std::string sql = "UPDATE lobbies SET owner_port = " + std::to_string(port) + " WHERE id = " + std::to_string(int64_t(lobby));
        ASSERT_EQ(sqlite3_exec(raw.db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    };
    ownerPort(raw.port);
    ASSERT_TRUE(C().store->JoinLobby(lobby));
    ASSERT_FALSE(raw.Receive().empty());
    // The join is already taken off the raw socket. With the owner's port back in place, the leave
    // that follows the failed wait does reach A.
    ownerPort(A().store->Lobbies()->Port());
    // Taken before the leave can arrive, so the last check shows that A did not count it as a
    // stray.
    const uint32_t unexpected = A().store->Lobbies()->Drops().unexpected;
    now += QV::STOREFRONT_JOIN_WAIT_MS;
    ASSERT_TRUE(PumpUntil([&] { return C().Count(QV::STOREFRONT_LOBBY_ENTER) > 0; }, {&C()}));
    PumpAll();
    EXPECT_EQ(A().store->LobbyMemberCount(lobby), 1);
    EXPECT_EQ(left(C().id), 0);
    EXPECT_EQ(A().store->Lobbies()->Drops().unexpected, unexpected) << "a given-up join's leave is no stray datagram";
}

TEST_F(LocalLobbiesTest, TheSocketsPortAndTheRecordedRelayPortComeFromTheEnvironment)
{
    const uint16_t bound = FreeUdpPort(), relay = FreeUdpPort();
    ASSERT_NE(bound, 0);
    setenv("BRANNOC_STOREFRONT_USER", "dave.conf", 1);
    setenv("BRANNOC_STOREFRONT_PORT", std::to_string(bound).c_str(), 1);
    setenv("BRANNOC_STOREFRONT_RELAY_PORT", std::to_string(relay).c_str(), 1);
    QV::LocalStorefront dave;
    ASSERT_TRUE(dave.Start());
    ASSERT_TRUE(dave.Lobbies()->Open());
    // Port() is the port the others are told, not the one bound, when a relay is named.
    EXPECT_EQ(dave.Lobbies()->Port(), relay) << "the others send to the relay";
    // A second plain socket cannot bind a port that is in use, so the failure of this bind shows
    // that the store's socket sits on the chosen port and not on the relay's.
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in.sin_port = htons(bound);
    EXPECT_NE(bind(probe, reinterpret_cast<sockaddr*>(&in), sizeof in), 0) << "the chosen port is taken by the socket";
    close(probe);
    // The value below the lowest port, the one above the highest 16-bit port, digits followed by a
    // letter, and a negative number.
    for (const char* bad : {"0", "65536", "12a", "-5"}) {
        SCOPED_TRACE(bad);
        setenv("BRANNOC_STOREFRONT_USER", "erin.conf", 1);
        setenv("BRANNOC_STOREFRONT_PORT", bad, 1);
        // Without a relay port, the refusal can come only from the bad value.
        unsetenv("BRANNOC_STOREFRONT_RELAY_PORT");
        QV::LocalStorefront erin;
        // The port is looked at only when the socket is opened, so the store itself still starts.
        ASSERT_TRUE(erin.Start());
        EXPECT_FALSE(erin.Lobbies()->Open());
    }
    // The environment outlasts the test, and the next fixture's stores would otherwise all try to
    // use this port.
    unsetenv("BRANNOC_STOREFRONT_PORT");
    unsetenv("BRANNOC_STOREFRONT_RELAY_PORT");
    unsetenv("BRANNOC_STOREFRONT_USER");
}

} // namespace
