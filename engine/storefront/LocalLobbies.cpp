/*
 * Keeps lobbies in a shared SQLite directory and carries control messages and peer packets over a
 * UDP socket. The directory is the authority on owners, members, data and endpoints; many control
 * messages merely tell another process that something there changed. Prepare must have made the
 * tables before the rest is used, and Open is called on demand by creating, joining and sending.
 * Pump reads datagrams through Receive, Handle and HandleControl, runs Upkeep, and then hands the
 * queued events to the caller. Packets from users without an accepted session wait in m_pending,
 * the others in m_ready.
 */
#include "engine/storefront/LocalLobbies.h"

#include "engine/storefront/SqliteStatement.h"
#include "engine/system/Console.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <utility>

namespace QV {

namespace {

// IF NOT EXISTS lets this run against a directory another process has already set up. The joined
// column is a counter within a lobby, not a time, and decides who inherits it. No foreign keys tie
// the tables together, so rows of a deleted lobby have to be removed by hand.
const char* const kLobbySchema =
    "CREATE TABLE IF NOT EXISTS endpoints(user INTEGER PRIMARY KEY, address INTEGER, port INTEGER, seen INTEGER);"
    "CREATE TABLE IF NOT EXISTS lobbies(id INTEGER PRIMARY KEY, app INTEGER, owner INTEGER, owner_address INTEGER,"
    " owner_port INTEGER, public INTEGER, joinable INTEGER, member_limit INTEGER, heartbeat INTEGER,"
    " server INTEGER DEFAULT 0, server_address INTEGER DEFAULT 0, server_port INTEGER DEFAULT 0, created INTEGER);"
    "CREATE TABLE IF NOT EXISTS lobby_members(lobby INTEGER, user INTEGER, address INTEGER, port INTEGER, joined INTEGER,"
    " PRIMARY KEY(lobby, user));"
    "CREATE TABLE IF NOT EXISTS lobby_data(lobby INTEGER, key TEXT, value TEXT, PRIMARY KEY(lobby, key));";

// SQLite integers are signed 64-bit, so an id with its top bit set is stored as a negative number:
// 0xFFFFFFFFFFFFFFFF becomes -1. Casting back to uint64_t restores it, and equality tests work as
// before, but ordering by id would not follow the unsigned order.
int64_t Key(uint64_t id) { return static_cast<int64_t>(id); }

// Writes the lowest byte first whatever the host's byte order: 0x0102 becomes 02 01 followed by
// six zero bytes. Get64 must mirror this exactly, as both ends of the wire depend on it.
void Put64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint64_t Get64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Wall-clock time, because the values are written to the directory and compared by other
// processes, possibly after a restart of the machine, where a monotonic clock would start over.
int64_t RealTimeMs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// An unknown comparison gives null, which makes RequestLobbyList refuse the whole request before
// any SQL is run.
const char* ComparisonSql(int comparison)
{
    switch (comparison) {
    case STOREFRONT_CMP_LESS_OR_EQUAL: return "<=";
    case STOREFRONT_CMP_LESS: return "<";
    case STOREFRONT_CMP_EQUAL: return "=";
    case STOREFRONT_CMP_GREATER: return ">";
    case STOREFRONT_CMP_GREATER_OR_EQUAL: return ">=";
    case STOREFRONT_CMP_NOT_EQUAL: return "<>";
    default: return nullptr;
    }
}

} // namespace

LocalLobbies::LocalLobbies(sqlite3* db, uint64_t self, uint32_t app) : m_db(db), m_self(self), m_app(app) {}

// Close still runs statements on the database, so the handle has to stay open until this object is
// gone; it is not closed here.
LocalLobbies::~LocalLobbies() { Close(); }

// The timeouts, cache ages and heartbeats here are measured with this. A clock set in m_clock must
// count milliseconds on the same scale as the other processes sharing the directory, since their
// heartbeats are compared with it.
int64_t LocalLobbies::Now() const { return m_clock ? m_clock() : RealTimeMs(); }

bool LocalLobbies::Prepare() { return sqlite3_exec(m_db, kLobbySchema, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Calling it again while the socket is open does nothing. The environment is parsed before a
// socket exists, so a bad setting leaves nothing to undo, and a failed call leaves m_socket
// negative so that the next one tries again.
bool LocalLobbies::Open()
{
    if (m_socket >= 0) return true;
    uint32_t address = INADDR_LOOPBACK;
    const char* chosen = std::getenv("BRANNOC_STOREFRONT_ADDRESS");
    // A variable that is set but empty counts as not set, and the loopback address stays.
    if (chosen && *chosen) {
        in_addr parsed{};
        if (inet_pton(AF_INET, chosen, &parsed) != 1) {
            qv_Console_Printf("Storefront: BRANNOC_STOREFRONT_ADDRESS \"%s\" is no IPv4 address\n", chosen);
            return false;
        }
        address = ntohl(parsed.s_addr);
    }
    uint16_t bound = 0, relay = 0;
    for (const auto& [name, out] : {std::pair<const char*, uint16_t*>{"BRANNOC_STOREFRONT_PORT", &bound},
                                    std::pair<const char*, uint16_t*>{"BRANNOC_STOREFRONT_RELAY_PORT", &relay}}) {
        const char* text = std::getenv(name);
        if (!text || !*text) continue;
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        // A nonzero *end catches trailing text such as "4000x". A number too large for long comes
        // back from strtol as LONG_MAX and so fails the range test as well.
        if (*end || value < 1 || value > 65535) {
            qv_Console_Printf("Storefront: %s \"%s\" is no port number\n", name, text);
            return false;
        }
        *out = uint16_t(value);
    }
    // Non-blocking, because Receive reads until the socket reports that nothing is left; a
    // blocking socket would stall the caller's pump there.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    local.sin_port = htons(bound);
    socklen_t length = sizeof local;
    // With bound still 0 the system picks a free port, and getsockname then overwrites local with
    // the real one. Without that call the directory would be given port 0.
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        qv_Console_Printf("Storefront: the packet socket cannot be opened: %s\n", std::strerror(errno));
        ::close(fd);
        return false;
    }
    m_socket = fd;
    m_address = address;
    // The port published to others is the relay's when one is set, otherwise the one really bound.
    // Receivers compare a datagram's source with this published endpoint, so traffic has to reach
    // them from that port.
    m_port = relay ? relay : ntohs(local.sin_port);
    // An endpoint is one socket's: a row another user left there (a process that ended without
    // closing) no longer names who sends from it.
    SqlStatement(m_db, "DELETE FROM endpoints WHERE address = ? AND port = ? AND user <> ?")
        .Bind(1, int64_t(m_address))
        .Bind(2, int64_t(m_port))
        .Bind(3, Key(m_self))
        .Run();
    // The user is the primary key, so a user who starts again replaces the old endpoint instead of
    // adding a second. Opening fails without this row, because receivers look the sender up in it
    // and would drop everything sent from here.
    if (!SqlStatement(m_db, "INSERT INTO endpoints(user, address, port, seen) VALUES(?, ?, ?, ?) ON CONFLICT(user) DO "
                            "UPDATE SET address = excluded.address, port = excluded.port, seen = excluded.seen")
             .Bind(1, Key(m_self))
             .Bind(2, int64_t(m_address))
             .Bind(3, int64_t(m_port))
             .Bind(4, Now())
             .Run()) {
        qv_Console_Printf("Storefront: the packet endpoint cannot be recorded: %s\n", sqlite3_errmsg(m_db));
        ::close(fd);
        m_socket = -1;
        return false;
    }
    m_lastBeat = Now();
    return true;
}

// Lobbies are left first, while the socket can still carry the messages that go with it. Events
// already queued are kept and come out at the next Pump.
void LocalLobbies::Close()
{
    if (m_socket < 0) return;
    // A copy, because LeaveLobby erases from m_lobbies and would invalidate the iterator of a loop
    // over the set itself.
    const std::set<uint64_t> lobbies = m_lobbies;
    for (uint64_t lobby : lobbies) LeaveLobby(lobby);
    // The port is part of the condition so that a newer process of the same user keeps its row: if
    // that one has moved the endpoint from port 40001 to 40002, closing the old process matches
    // nothing.
    SqlStatement(m_db, "DELETE FROM endpoints WHERE user = ? AND port = ?").Bind(1, Key(m_self)).Bind(2, int64_t(m_port)).Run();
    ::close(m_socket);
    m_socket = -1;
    m_endpoints.clear();
    m_holders.clear();
    m_joining.clear();
    m_accepted.clear();
    m_pending.clear();
    m_ready.clear();
}

// Queues an event whose result is OK; nothing reaches the caller before Pump. A refused join also
// goes through here, so its failure shows in response and not in result. Events with a failing
// result are built by hand where they arise.
void LocalLobbies::Event(int kind, uint64_t lobby, uint64_t user, uint64_t by, uint32_t flags, uint32_t response)
{
    StorefrontEvent e;
    e.kind = kind;
    e.lobby = lobby;
    e.user = user;
    e.changedBy = by;
    e.flags = flags;
    e.response = response;
    e.result = STOREFRONT_RESULT_OK;
    m_events.push_back(e);
}

// ---- the directory ---------------------------------------------------------------------------

bool LocalLobbies::LobbyRow(uint64_t lobby, uint64_t& owner, uint32_t& address, uint16_t& port, int64_t& heartbeat,
                            bool& joinable)
{
    // A lobby of another app is treated as not existing. The output arguments are written only
    // when a row is found, so callers initialise them first.
    SqlStatement s(m_db, "SELECT owner, owner_address, owner_port, heartbeat, joinable FROM lobbies WHERE id = ? AND app = ?");
    s.Bind(1, Key(lobby)).Bind(2, int64_t(m_app));
    if (s.Step() != SQLITE_ROW) return false;
    owner = uint64_t(s.Int(0));
    address = uint32_t(s.Int(1));
    port = uint16_t(s.Int(2));
    heartbeat = s.Int(3);
    joinable = s.Int(4) != 0;
    return true;
}

// Both halves are needed: this process must be in the lobby, and the directory must still name it
// as owner. Ownership is read anew on each call, so a process whose lobby was taken over loses the
// right to change it at once.
bool LocalLobbies::Owns(uint64_t lobby) { return m_lobbies.count(lobby) && LobbyOwner(lobby) == m_self; }

// Gives 0 for a lobby that is gone or belongs to another app; SendControl ignores user 0, so
// callers may pass the result straight on.
uint64_t LocalLobbies::LobbyOwner(uint64_t lobby)
{
    SqlStatement s(m_db, "SELECT owner FROM lobbies WHERE id = ? AND app = ?");
    s.Bind(1, Key(lobby)).Bind(2, int64_t(m_app));
    return s.Step() == SQLITE_ROW ? uint64_t(s.Int(0)) : 0;
}

// Answers from a cache for up to a second unless fresh is set: an entry fetched at 5000 ms serves
// until 5999 and is read again at 6000. This spares a query per packet sent, at the price of
// briefly using an old port after a peer restarts.
bool LocalLobbies::EndpointOf(uint64_t user, Endpoint& out, bool fresh)
{
    const int64_t now = Now();
    auto it = m_endpoints.find(user);
    if (!fresh && it != m_endpoints.end() && now - it->second.fetched < 1000) {
        out = it->second;
        return true;
    }
    SqlStatement s(m_db, "SELECT address, port FROM endpoints WHERE user = ?");
    s.Bind(1, Key(user));
    // A missing user is not cached, so one that registers a moment later is found by the next
    // call.
    if (s.Step() != SQLITE_ROW) {
        m_endpoints.erase(user);
        return false;
    }
    Endpoint e{uint32_t(s.Int(0)), uint16_t(s.Int(1)), now};
    m_endpoints[user] = e;
    out = e;
    return true;
}

// The reverse of EndpointOf, used to name the sender of a packet that carries no id. It has its
// own one-second cache, keyed by address and port.
bool LocalLobbies::UserAt(uint32_t address, uint16_t port, uint64_t& user)
{
    const int64_t now = Now();
    const std::pair<uint32_t, uint16_t> key{address, port};
    auto it = m_holders.find(key);
    if (it != m_holders.end() && now - it->second.fetched < 1000) {
        user = it->second.user;
        return true;
    }
    // Two rows are enough to tell a unique holder from an ambiguous one, so the query stops there.
    // With two users on one endpoint the sender cannot be known and the lookup fails.
    SqlStatement s(m_db, "SELECT user FROM endpoints WHERE address = ? AND port = ? LIMIT 2");
    s.Bind(1, int64_t(address)).Bind(2, int64_t(port));
    uint64_t found = 0;
    int rows = 0;
    while (s.Step() == SQLITE_ROW) {
        found = uint64_t(s.Int(0));
        ++rows;
    }
    if (rows != 1 || !qv_Storefront_IdValid(found)) {
        m_holders.erase(key);
        return false;
    }
    m_holders[key] = Holder{found, now};
    user = found;
    return true;
}

// Earliest joiner first. Both the member index and the choice of a successor rest on this order.
// The list is read from the directory on each call and holds users, not only those reachable now.
std::vector<uint64_t> LocalLobbies::Members(uint64_t lobby)
{
    std::vector<uint64_t> out;
    SqlStatement s(m_db, "SELECT user FROM lobby_members WHERE lobby = ? ORDER BY joined");
    s.Bind(1, Key(lobby));
    while (s.Step() == SQLITE_ROW) out.push_back(uint64_t(s.Int(0)));
    return out;
}

int LocalLobbies::LobbyMemberCount(uint64_t lobby) { return int(Members(lobby).size()); }

// Queries the list again for each index, so members who come or go between two calls shift the
// positions. An index out of range gives 0.
uint64_t LocalLobbies::LobbyMemberByIndex(uint64_t lobby, int index)
{
    const std::vector<uint64_t> members = Members(lobby);
    return index >= 0 && size_t(index) < members.size() ? members[size_t(index)] : 0;
}

// False means only that the socket could not be opened. In the other cases true is returned and
// the outcome, good or bad, arrives as a STOREFRONT_LOBBY_CREATED event.
bool LocalLobbies::CreateLobby(int type, int maxMembers)
{
    if (!Open()) return false;
    // A limit out of range becomes the maximum rather than an error: 0 and 1000 both give 250.
    if (maxMembers < 1 || maxMembers > 250) maxMembers = 250;
    std::random_device random;
    const int64_t now = Now();
    // Draws random ids until one is free, at most eight times; a drawn 0 uses up an attempt too.
    // The insert itself reserves the id, so two processes drawing the same one cannot both get it.
    for (int attempt = 0; attempt < 8; ++attempt) {
        uint32_t account = random();
        if (account == 0) continue;
        const uint64_t lobby = qv_Storefront_LobbyId(account);
        SqlStatement insert(m_db, "INSERT OR IGNORE INTO lobbies(id, app, owner, owner_address, owner_port, public, joinable,"
                                  " member_limit, heartbeat, created) VALUES(?, ?, ?, ?, ?, ?, 1, ?, ?, ?)");
        insert.Bind(1, Key(lobby))
            .Bind(2, int64_t(m_app))
            .Bind(3, Key(m_self))
            .Bind(4, int64_t(m_address))
            .Bind(5, int64_t(m_port))
            .Bind(6, int64_t(type == STOREFRONT_LOBBY_PUBLIC ? 1 : 0))
            .Bind(7, int64_t(maxMembers))
            .Bind(8, now)
            .Bind(9, now);
        // OR IGNORE turns a taken id into a success that changes no row, so a failure here is the
        // database's own and another id would not help.
        if (!insert.Run()) break;
        // Must be asked directly after the insert: the deletes below would replace the count with
        // their own.
        if (sqlite3_changes(m_db) == 0) continue; // the id is taken
        // Data and member rows left under this id by an earlier lobby would otherwise show up in
        // the new one.
        SqlStatement(m_db, "DELETE FROM lobby_data WHERE lobby = ?").Bind(1, Key(lobby)).Run();
        SqlStatement(m_db, "DELETE FROM lobby_members WHERE lobby = ?").Bind(1, Key(lobby)).Run();
        // The creator gets joined 1, and a joiner gets the highest value plus one, so the first to
        // join has 2.
        if (!SqlStatement(m_db, "INSERT INTO lobby_members(lobby, user, address, port, joined) VALUES(?, ?, ?, ?, 1)")
                 .Bind(1, Key(lobby))
                 .Bind(2, Key(m_self))
                 .Bind(3, int64_t(m_address))
                 .Bind(4, int64_t(m_port))
                 .Run())
            break;
        m_lobbies.insert(lobby);
        Event(STOREFRONT_LOBBY_CREATED, lobby);
        return true;
    }
    StorefrontEvent failed;
    failed.kind = STOREFRONT_LOBBY_CREATED;
    failed.result = STOREFRONT_RESULT_FAIL;
    m_events.push_back(failed);
    return true;
}

// True means that a STOREFRONT_LOBBY_ENTER event will tell the outcome, not that the lobby was
// entered. A lobby this user is already in gives a success event without asking the owner.
bool LocalLobbies::JoinLobby(uint64_t lobby)
{
    if (!Open()) return false;
    uint64_t owner = 0;
    uint32_t address = 0;
    uint16_t port = 0;
    int64_t heartbeat = 0;
    bool joinable = false;
    if (m_lobbies.count(lobby)) {
        Event(STOREFRONT_LOBBY_ENTER, lobby, 0, 0, 0, STOREFRONT_ENTER_SUCCESS);
        return true;
    }
    // A lobby whose owner has stopped refreshing the heartbeat is reported as not existing, since
    // nobody would answer the join.
    if (!LobbyRow(lobby, owner, address, port, heartbeat, joinable) || Now() - heartbeat > STOREFRONT_LOBBY_STALE_MS) {
        Event(STOREFRONT_LOBBY_ENTER, lobby, 0, 0, 0, STOREFRONT_ENTER_DOESNT_EXIST);
        return true;
    }
    // The entry in m_joining holds the deadline and the time of the next attempt. The result of
    // the first send is not checked, because Upkeep repeats the message until an answer or the
    // deadline comes.
    const int64_t now = Now();
    m_joining[lobby] = Joining{now + STOREFRONT_JOIN_WAIT_MS, now + STOREFRONT_JOIN_RESEND_MS};
    SendRaw(address, port, STOREFRONT_WIRE_CONTROL, STOREFRONT_CONTROL_JOIN, lobby, nullptr, 0);
    return true;
}

bool LocalLobbies::SendJoin(uint64_t lobby) { return SendToRowOwner(lobby, STOREFRONT_CONTROL_JOIN); }

// Reads the owner's row anew each time, so a repeated join follows the lobby to a new owner. The
// address comes from the lobby's row and not from the endpoint cache. Nothing is sent when the
// lobby is gone or this user owns it.
bool LocalLobbies::SendToRowOwner(uint64_t lobby, uint8_t what)
{
    uint64_t owner = 0;
    uint32_t address = 0;
    uint16_t port = 0;
    int64_t heartbeat = 0;
    bool joinable = false;
    if (!LobbyRow(lobby, owner, address, port, heartbeat, joinable) || owner == m_self) return false;
    return SendRaw(address, port, STOREFRONT_WIRE_CONTROL, what, lobby, nullptr, 0);
}

// Covers three cases: a join still waiting for its answer, a lobby this user owns, and one owned
// by somebody else. A lobby that is neither joined nor being joined is ignored. No event is queued
// for the user's own leave.
void LocalLobbies::LeaveLobby(uint64_t lobby)
{
    const bool joining = m_joining.erase(lobby) > 0;
    if (!m_lobbies.count(lobby)) {
        // A join given up before the owner answered: the owner may have let this user in already.
        if (joining) SendToRowOwner(lobby, STOREFRONT_CONTROL_LEAVE);
        return;
    }
    // Asked of the directory, because ownership may have passed to this user, or away from it,
    // since the lobby was entered.
    if (LobbyOwner(lobby) == m_self) {
        HandOver(lobby, STOREFRONT_MEMBER_LEFT);
    } else {
        // The owner removes the member and tells the others; the row goes at once all the same,
        // so a leave is never lost with an owner that has gone quiet.
        SqlStatement(m_db, "DELETE FROM lobby_members WHERE lobby = ? AND user = ?").Bind(1, Key(lobby)).Bind(2, Key(m_self)).Run();
        SendControl(LobbyOwner(lobby), STOREFRONT_CONTROL_LEAVE, lobby, nullptr, 0);
    }
    m_lobbies.erase(lobby);
}

// Serves an owner that leaves and a member that replaces a silent owner. In the first case old is
// this user, in the second somebody else; it has to be read before the update below overwrites it.
void LocalLobbies::HandOver(uint64_t lobby, uint32_t change)
{
    const uint64_t old = LobbyOwner(lobby);
    // The old owner goes first, or the query for the earliest member could choose it again.
    SqlStatement(m_db, "DELETE FROM lobby_members WHERE lobby = ? AND user = ?").Bind(1, Key(lobby)).Bind(2, Key(old)).Run();
    SqlStatement next(m_db, "SELECT user, address, port FROM lobby_members WHERE lobby = ? ORDER BY joined LIMIT 1");
    next.Bind(1, Key(lobby));
    if (next.Step() != SQLITE_ROW) {
        // Nobody is left, so the lobby disappears with its data; its last member row was deleted
        // just above.
        SqlStatement(m_db, "DELETE FROM lobbies WHERE id = ?").Bind(1, Key(lobby)).Run();
        SqlStatement(m_db, "DELETE FROM lobby_data WHERE lobby = ?").Bind(1, Key(lobby)).Run();
        return;
    }
    const uint64_t heir = uint64_t(next.Int(0));
    // The heir's address is copied into the lobby row because joins are sent to the address held
    // there. Renewing the heartbeat keeps the lobby listed and stops other members from seeing it
    // as stale and taking it over in turn.
    SqlStatement(m_db, "UPDATE lobbies SET owner = ?, owner_address = ?, owner_port = ?, heartbeat = ? WHERE id = ?")
        .Bind(1, Key(heir))
        .Bind(2, next.Int(1))
        .Bind(3, next.Int(2))
        .Bind(4, Now())
        .Bind(5, Key(lobby))
        .Run();
    // Happens only in a takeover: an owner that leaves has just deleted its own member row and
    // cannot be its own heir.
    if (heir == m_self) {
        // This process took over from a silent owner: it tells the others itself.
        AnnounceMember(lobby, old, old, change, 0);
        // The row was updated before this is sent, so a receiver that looks the owner up finds the
        // new one.
        Announce(lobby, STOREFRONT_CONTROL_OWNER, nullptr, 0);
        // SendControl skips this user, so its own events are queued here.
        Event(STOREFRONT_LOBBY_CHAT_UPDATE, lobby, old, old, change);
        Event(STOREFRONT_LOBBY_DATA_UPDATE, lobby, lobby);
    } else {
        // The owner leaves: the heir and the others learn of the leave and of the new owner.
        uint8_t payload[20];
        // The same 20 bytes as in AnnounceMember: the user at 0, who caused the change at 8, the
        // kind of change at 16.
        Put64(payload, old);
        Put64(payload + 8, old);
        Put32(payload + 16, change);
        // By now the receivers see the heir as owner. They still accept the first message because
        // HandleControl lets a sender report its own leave.
        for (uint64_t member : Members(lobby)) {
            SendControl(member, STOREFRONT_CONTROL_MEMBER, lobby, payload, sizeof payload);
            SendControl(member, STOREFRONT_CONTROL_OWNER, lobby, nullptr, 0);
        }
    }
}

// The query runs at once and fills m_list, but the caller is told through an event like any other
// result. It needs no socket. False means a malformed filter, and the previous list is then left
// as it was.
bool LocalLobbies::RequestLobbyList(const std::vector<StorefrontLobbyFilter>& filters)
{
    std::string sql = "SELECT id FROM lobbies WHERE app = ? AND public = 1 AND joinable = 1 AND heartbeat >= ?";
    std::vector<const StorefrontLobbyFilter*> used;
    // A filter asks for a data row with that key whose value compares as wanted, so a lobby
    // without the key fails even a not-equal filter. Text compares as text, where "10" sorts
    // before "9"; a numeric filter casts first, and a value such as "abc" then counts as 0.
    for (const StorefrontLobbyFilter& f : filters) {
        if (f.distance) continue; // every lobby is on this machine
        const char* op = ComparisonSql(f.comparison);
        if (!op || f.key.empty() || f.key.size() > STOREFRONT_DATA_KEY_MAX) return false;
        // Only the operator comes from this program's table; keys and values are bound.
        sql += std::string(" AND EXISTS(SELECT 1 FROM lobby_data d WHERE d.lobby = lobbies.id AND d.key = ? AND ") +
               (f.numeric ? "CAST(d.value AS INTEGER) " : "d.value ") + op + " ?)";
        used.push_back(&f);
    }
    sql += " ORDER BY created DESC, id LIMIT " + std::to_string(STOREFRONT_LIST_MAX);
    SqlStatement s(m_db, sql.c_str());
    s.Bind(1, int64_t(m_app)).Bind(2, Now() - STOREFRONT_LOBBY_STALE_MS);
    // Placeholders 1 and 2 are the app and the heartbeat limit. Only filters that added a clause
    // are in used, so the numbers stay in step: with a distance filter followed by a key filter,
    // the latter's key is 3 and its value 4.
    int index = 3;
    for (const StorefrontLobbyFilter* f : used) {
        s.Bind(index++, f->key);
        if (f->numeric) {
            s.Bind(index++, f->number);
        } else {
            s.Bind(index++, f->text);
        }
    }
    m_list.clear();
    m_listedData.clear();
    while (s.Step() == SQLITE_ROW) m_list.push_back(uint64_t(s.Int(0)));
    // The event's result depends on this and not on the number of rows: an empty list may be a
    // success with count 0.
    const bool listed = s.Finished();
    if (!m_list.empty()) {
        std::string in = "SELECT lobby, key, value FROM lobby_data WHERE lobby IN (?";
        // One placeholder per lobby: three lobbies give "(?, ?, ?", and the closing bracket is
        // added when the statement is made.
        for (size_t i = 1; i < m_list.size(); ++i) in += ", ?";
        SqlStatement data(m_db, (in + ")").c_str());
        for (size_t i = 0; i < m_list.size(); ++i) {
            data.Bind(int(i + 1), Key(m_list[i]));
            // Creates an empty map even for a lobby without data. LobbyData then knows the lobby
            // was listed and answers with an empty string instead of asking the directory.
            m_listedData[m_list[i]];
        }
        while (data.Step() == SQLITE_ROW) m_listedData[uint64_t(data.Int(0))][data.Text(1)] = data.Text(2);
    }
    StorefrontEvent e;
    e.kind = STOREFRONT_LOBBY_MATCH_LIST;
    e.count = uint32_t(m_list.size());
    e.result = listed ? STOREFRONT_RESULT_OK : STOREFRONT_RESULT_FAIL;
    m_events.push_back(e);
    return true;
}

// Reads the list of the last accepted request, so an index stays valid until the next one replaces
// it; out of range gives 0.
uint64_t LocalLobbies::LobbyByIndex(int index) const
{
    return index >= 0 && size_t(index) < m_list.size() ? m_list[size_t(index)] : 0;
}

// Only the owner may write. An empty value deletes the key, which reads back the same as an empty
// value would, but makes the lobby fail filters on that key.
bool LocalLobbies::SetLobbyData(uint64_t lobby, const std::string& key, const std::string& value)
{
    if (key.empty() || key.size() > STOREFRONT_DATA_KEY_MAX || value.size() > STOREFRONT_DATA_VALUE_MAX) return false;
    if (!Owns(lobby)) return false;
    bool ok;
    if (value.empty()) {
        ok = SqlStatement(m_db, "DELETE FROM lobby_data WHERE lobby = ? AND key = ?").Bind(1, Key(lobby)).Bind(2, key).Run();
    } else {
        ok = SqlStatement(m_db, "INSERT INTO lobby_data(lobby, key, value) VALUES(?, ?, ?) ON CONFLICT(lobby, key) DO UPDATE "
                                "SET value = excluded.value")
                 .Bind(1, Key(lobby))
                 .Bind(2, key)
                 .Bind(3, value)
                 .Run();
    }
    if (!ok) return false;
    // Sent after the write, because the message carries no data and only prompts the members to
    // read the directory again. The event that follows is for this user, whom Announce leaves out.
    Announce(lobby, STOREFRONT_CONTROL_DATA, nullptr, 0);
    Event(STOREFRONT_LOBBY_DATA_UPDATE, lobby, lobby);
    return true;
}

std::string LocalLobbies::LobbyData(uint64_t lobby, const std::string& key)
{
    // A lobby this user is in is read as it is now; a listed one as it was listed.
    if (!m_lobbies.count(lobby)) {
        // A key missing from a listed lobby is answered as empty without a query, so a value set
        // after the listing stays unseen until the next request.
        const auto it = m_listedData.find(lobby);
        if (it != m_listedData.end()) {
            const auto value = it->second.find(key);
            return value == it->second.end() ? std::string() : value->second;
        }
    }
    // Reached for a lobby this user is in and for one that is neither joined nor listed; both read
    // the current value.
    SqlStatement s(m_db, "SELECT value FROM lobby_data WHERE lobby = ? AND key = ?");
    s.Bind(1, Key(lobby)).Bind(2, key);
    return s.Step() == SQLITE_ROW ? s.Text(0) : "";
}

// The flag hides the lobby from listings and makes the owner answer joins with
// STOREFRONT_ENTER_LOCKED. Members already inside stay, and they are not told.
bool LocalLobbies::SetLobbyJoinable(uint64_t lobby, bool joinable)
{
    if (!Owns(lobby)) return false;
    return SqlStatement(m_db, "UPDATE lobbies SET joinable = ? WHERE id = ?").Bind(1, int64_t(joinable)).Bind(2, Key(lobby)).Run();
}

// A server id of 0 stands for no server, so setting 0 takes an earlier one away: LobbyGameServer
// then returns false.
bool LocalLobbies::SetLobbyGameServer(uint64_t lobby, uint32_t ip, uint16_t port, uint64_t server)
{
    if (!Owns(lobby)) return false;
    if (!SqlStatement(m_db, "UPDATE lobbies SET server = ?, server_address = ?, server_port = ? WHERE id = ?")
             .Bind(1, Key(server))
             .Bind(2, int64_t(ip))
             .Bind(3, int64_t(port))
             .Bind(4, Key(lobby))
             .Run())
        return false;
    Announce(lobby, STOREFRONT_CONTROL_DATA, nullptr, 0);
    Event(STOREFRONT_LOBBY_DATA_UPDATE, lobby, lobby);
    return true;
}

// The three outputs keep their old values when false is returned.
bool LocalLobbies::LobbyGameServer(uint64_t lobby, uint32_t& ip, uint16_t& port, uint64_t& server)
{
    SqlStatement s(m_db, "SELECT server, server_address, server_port FROM lobbies WHERE id = ? AND app = ?");
    s.Bind(1, Key(lobby)).Bind(2, int64_t(m_app));
    if (s.Step() != SQLITE_ROW || s.Int(0) == 0) return false;
    server = uint64_t(s.Int(0));
    ip = uint32_t(s.Int(1));
    port = uint16_t(s.Int(2));
    return true;
}

// ---- datagrams -------------------------------------------------------------------------------

bool LocalLobbies::SendRaw(uint32_t address, uint16_t port, uint8_t kind, uint8_t channel, uint64_t lobby,
                           const void* payload, size_t size)
{
    // The size limit is what makes the copy into the fixed buffer below fit, as the buffer has
    // room for the longest head plus the largest payload.
    if (m_socket < 0 || size > STOREFRONT_PACKET_MAX) return false;
    uint8_t datagram[STOREFRONT_WIRE_HEADER_MAX + STOREFRONT_PACKET_MAX];
    size_t head = STOREFRONT_WIRE_HEADER;
    if (kind == STOREFRONT_WIRE_CONTROL) {
        // A control message names its sender.
        Put32(datagram, STOREFRONT_WIRE_MAGIC);
        datagram[4] = STOREFRONT_WIRE_VERSION;
        datagram[5] = kind;
        datagram[6] = channel;
        // The receiver works out the length of the head from this flag, so it has to be set
        // exactly when the lobby id is written below.
        datagram[7] = lobby ? STOREFRONT_WIRE_FLAG_LOBBY : 0;
        Put64(datagram + head, m_self);
        head += STOREFRONT_WIRE_SENDER_BYTES;
    } else {
        // A packet's sender is its endpoint: its tag and channel are all its head.
        if (lobby) return false;
        datagram[0] = kind == STOREFRONT_WIRE_VOICE ? STOREFRONT_WIRE_VOICE_TAG : STOREFRONT_WIRE_PACKET_TAG;
        datagram[1] = channel;
        head = STOREFRONT_WIRE_PACKET_HEADER;
    }
    if (lobby) {
        Put64(datagram + head, lobby);
        head += STOREFRONT_WIRE_LOBBY_BYTES;
    }
    // An empty message may come with a null payload, which must not be passed to memcpy even for
    // zero bytes.
    if (size) std::memcpy(datagram + head, payload, size);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(port);
    const ssize_t sent = sendto(m_socket, datagram, head + size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // A full socket buffer loses the packet as a network would: packets are unreliable.
    return sent >= 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS;
}

// Best effort, with no report of failure. User 0, which LobbyOwner gives for a lobby that is gone,
// this user itself and users without an endpoint are passed over.
void LocalLobbies::SendControl(uint64_t user, uint8_t what, uint64_t lobby, const void* payload, size_t size)
{
    Endpoint e;
    if (user == 0 || user == m_self || !EndpointOf(user, e, false)) return;
    SendRaw(e.address, e.port, STOREFRONT_WIRE_CONTROL, what, lobby, payload, size);
}

// The members are those in the directory at the time of the call, so whoever was deleted before it
// does not hear the message. This user is left out by SendControl, and callers queue their own
// events.
void LocalLobbies::Announce(uint64_t lobby, uint8_t what, const void* payload, size_t size, uint64_t except)
{
    for (uint64_t member : Members(lobby)) {
        if (member != except) SendControl(member, what, lobby, payload, size);
    }
}

// The payload is a fixed 20 bytes, and HandleControl refuses any other size, so a new field needs
// a change on both sides.
void LocalLobbies::AnnounceMember(uint64_t lobby, uint64_t user, uint64_t by, uint32_t change, uint64_t except)
{
    uint8_t payload[20];
    Put64(payload, user);
    Put64(payload + 8, by);
    Put32(payload + 16, change);
    Announce(lobby, STOREFRONT_CONTROL_MEMBER, payload, sizeof payload, except);
}

bool LocalLobbies::InviteUserToLobby(uint64_t lobby, uint64_t user)
{
    if (!qv_Storefront_IsLobbyId(lobby) || !qv_Storefront_IdValid(user) || user == m_self || !m_lobbies.count(lobby)) return false;
    Endpoint e;
    // An invitation is sent once and not repeated, so the endpoint is read fresh rather than
    // risking one that is up to a second old.
    if (!EndpointOf(user, e, true)) return false;
    return SendRaw(e.address, e.port, STOREFRONT_WIRE_CONTROL, STOREFRONT_CONTROL_INVITE, lobby, nullptr, 0);
}

bool LocalLobbies::SendP2PPacket(uint64_t user, const void* data, uint32_t size, int channel)
{
    // The channel travels as one byte, hence the limit of 255. Open stands last so that bad
    // arguments do not open the socket.
    if (size > STOREFRONT_PACKET_MAX || channel < 0 || channel > 255 || !qv_Storefront_IdValid(user) || !Open()) return false;
    Endpoint e;
    // A user without an endpoint is reported twice: by the return value now and by an event at the
    // next Pump.
    if (!EndpointOf(user, e, false)) {
        Event(STOREFRONT_P2P_CONNECT_FAIL, 0, user);
        return false;
    }
    // Sending to a user opens the session with it: its answers (and what waits) are taken.
    AcceptP2PSession(user);
    return SendRaw(e.address, e.port, STOREFRONT_WIRE_PACKET, uint8_t(channel), 0, data, size);
}

// Finds the oldest waiting packet of the channel. The pointer goes into m_ready, so it must not be
// used after anything is added to or taken from the queue.
const LocalLobbies::Packet* LocalLobbies::Ready(int channel) const
{
    for (const Packet& p : m_ready) {
        if (p.channel == channel) return &p;
    }
    return nullptr;
}

bool LocalLobbies::P2PPacketAvailable(uint32_t& size, int channel)
{
    // What is ready first; the socket only when nothing of the channel waits, and only until a
    // packet of the channel comes in.
    const Packet* p = Ready(channel);
    if (!p) {
        Receive(channel);
        p = Ready(channel);
    }
    // The packet stays queued; the size lets the caller provide a large enough buffer for
    // ReadP2PPacket.
    size = p ? uint32_t(p->bytes.size()) : 0;
    return p != nullptr;
}

bool LocalLobbies::ReadP2PPacket(void* buffer, uint32_t capacity, uint32_t& size, uint64_t& user, int channel)
{
    if (!Ready(channel)) Receive(channel);
    for (auto it = m_ready.begin(); it != m_ready.end(); ++it) {
        if (it->channel != channel) continue;
        // A packet larger than the buffer is cut and its rest is lost, because the packet is
        // erased below: 1200 bytes read into 1000 give size 1000, and the other 200 are gone.
        size = std::min<uint32_t>(capacity, uint32_t(it->bytes.size()));
        if (size) std::memcpy(buffer, it->bytes.data(), size);
        user = it->user;
        m_ready.erase(it);
        return true;
    }
    size = 0;
    return false;
}

// Opens the session and moves the packets that waited for it behind those already in m_ready, in
// their order of arrival.
bool LocalLobbies::AcceptP2PSession(uint64_t user)
{
    if (!qv_Storefront_IdValid(user)) return false;
    m_accepted.insert(user);
    auto it = m_pending.find(user);
    if (it != m_pending.end()) {
        for (Packet& p : it->second) m_ready.push_back(std::move(p));
        m_pending.erase(it);
        // Keeps the newest packets. The ones dropped are the oldest in the shared queue and may
        // belong to another user.
        while (m_ready.size() > STOREFRONT_READY_MAX) {
            m_ready.pop_front();
            ++m_drops.overflowed;
        }
    }
    return true;
}

// Packets already moved to m_ready can still be read. A later packet from this user waits again
// and raises a new session request. The return value tells whether a session was open.
bool LocalLobbies::CloseP2PSession(uint64_t user)
{
    m_pending.erase(user);
    return m_accepted.erase(user) != 0;
}

void LocalLobbies::Receive(int channel)
{
    if (m_socket < 0) return;
    // One byte more than the largest valid datagram. recvfrom cuts what does not fit without an
    // error, so without the spare byte an oversized datagram could pass for one of exactly the
    // maximum size.
    uint8_t datagram[STOREFRONT_WIRE_HEADER_MAX + STOREFRONT_PACKET_MAX + 1];
    // Bounded: a flood is read over several pumps.
    for (int i = 0; i < 1024; ++i) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got = recvfrom(m_socket, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &length);
        // An empty socket also ends up here and is the normal way out. An interrupted read is
        // tried again and uses up one of the 1024 turns.
        if (got < 0) {
            if (errno == EINTR) continue;
            return;
        }
        const size_t before = m_ready.size();
        Handle(datagram, size_t(got), ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
        // With a channel given, reading stops as soon as a packet for it is ready, leaving the
        // rest in the socket. A negative channel reads on until the socket is empty or the bound
        // is reached.
        if (channel >= 0 && m_ready.size() > before && m_ready.back().channel == channel) return;
    }
}

// Sorts a datagram into packet or control message, refuses what does not fit, establishes who sent
// it, and then queues the packet or passes the message to HandleControl. A refused datagram adds
// to one of the m_drops counters and has no other effect on lobbies or sessions.
void LocalLobbies::Handle(const uint8_t* datagram, size_t size, uint32_t fromAddress, uint16_t fromPort)
{
    // The first byte tells a packet from a control message, so the packet tags must differ from
    // the first byte of the magic number as Put32 writes it.
    const bool packet = size >= 1 && (datagram[0] == STOREFRONT_WIRE_PACKET_TAG || datagram[0] == STOREFRONT_WIRE_VOICE_TAG);
    if (size >= 1 && (datagram[0] == STOREFRONT_WIRE_OLD_PACKET_TAG || datagram[0] == STOREFRONT_WIRE_OLD_VOICE_TAG ||
                      datagram[0] == STOREFRONT_WIRE_V5_PACKET_TAG || datagram[0] == STOREFRONT_WIRE_V5_VOICE_TAG ||
                      datagram[0] == STOREFRONT_WIRE_V6_PACKET_TAG || datagram[0] == STOREFRONT_WIRE_V6_VOICE_TAG)) {
        // A packet of the builds before (their control messages, which say so, come first).
        ++m_drops.otherBuild;
        return;
    }
    // The version is looked at before the remaining fields, because another version may lay those
    // out differently and would then be counted as malformed.
    if (!packet && size >= STOREFRONT_WIRE_HEADER && Get32(datagram) == STOREFRONT_WIRE_MAGIC &&
        datagram[4] != STOREFRONT_WIRE_VERSION) {
        // A peer of another build: said once per endpoint, for whoever wonders why it never joins.
        ++m_drops.otherBuild;
        // The set gives one line per endpoint, and its limit of 64 bounds both memory and output
        // when datagrams come from ever new ports. The shifts print a host-order address:
        // 0x7F000001 appears as 127.0.0.1.
        if (m_otherBuilds.size() < 64 && m_otherBuilds.insert({fromAddress, fromPort}).second)
            std::fprintf(stderr, "storefront: refused a datagram of wire version %u from %u.%u.%u.%u:%u (this build speaks version %u: both sides need the same build)\n",
                         unsigned(datagram[4]), unsigned(fromAddress >> 24), unsigned((fromAddress >> 16) & 0xFF),
                         unsigned((fromAddress >> 8) & 0xFF), unsigned(fromAddress & 0xFF), unsigned(fromPort),
                         unsigned(STOREFRONT_WIRE_VERSION));
        return;
    }
    // Unknown flag bits are refused too, since they could announce fields this code would take for
    // payload.
    if (!packet && (size < STOREFRONT_WIRE_HEADER || Get32(datagram) != STOREFRONT_WIRE_MAGIC ||
                    datagram[5] != STOREFRONT_WIRE_CONTROL || (datagram[7] & ~STOREFRONT_WIRE_FLAG_LOBBY) != 0)) {
        ++m_drops.malformed;
        return;
    }
    const bool control = !packet;
    const bool named = control && (datagram[7] & STOREFRONT_WIRE_FLAG_LOBBY) != 0;
    // Three heads are possible: the short one of a packet, a control head with the sender, and the
    // same with a lobby id after it.
    const size_t head = packet ? STOREFRONT_WIRE_PACKET_HEADER : named ? STOREFRONT_WIRE_HEADER_MAX
                                                                       : STOREFRONT_WIRE_CONTROL_HEADER;
    // Past this point the channel, the sender and a flagged lobby id are known to lie within the
    // datagram, so the reads below stay inside what was received.
    if (size < head || size - head > STOREFRONT_PACKET_MAX) {
        ++m_drops.malformed;
        return;
    }
    const uint8_t channel = packet ? datagram[1] : datagram[6];
    uint64_t sender = 0;
    if (control) {
        sender = Get64(datagram + STOREFRONT_WIRE_HEADER);
        const uint64_t lobbyId = named ? Get64(datagram + STOREFRONT_WIRE_CONTROL_HEADER) : 0;
        // A named lobby is a lobby's id: 0 goes without the flag.
        if (!qv_Storefront_IdValid(sender) || (named && !qv_Storefront_IsLobbyId(lobbyId))) {
            ++m_drops.malformed;
            return;
        }
        // The claimed sender's own endpoint, or nothing: a fresh look when the cached one differs
        // (the sender may have started again on another port).
        Endpoint e;
        bool genuine = EndpointOf(sender, e, false) && e.address == fromAddress && e.port == fromPort;
        if (!genuine) genuine = EndpointOf(sender, e, true) && e.address == fromAddress && e.port == fromPort;
        if (!genuine) {
            ++m_drops.forged;
            return;
        }
    } else if (!UserAt(fromAddress, fromPort, sender)) {
        // A packet from an endpoint no user (or more than one) registered.
        ++m_drops.forged;
        return;
    }
    const uint64_t lobby = named ? Get64(datagram + STOREFRONT_WIRE_CONTROL_HEADER) : 0;
    const uint8_t* payload = datagram + head;
    const size_t bytes = size - head;
    if (control) {
        HandleControl(channel, sender, lobby, payload, bytes, fromAddress, fromPort);
        return;
    }
    // The payload is copied because Receive reuses its buffer for the next datagram. The arrival
    // time is what Upkeep later expires waiting packets by.
    Packet p{sender, channel, Now(), std::vector<uint8_t>(payload, payload + bytes)};
    if (m_accepted.count(sender)) {
        m_ready.push_back(std::move(p));
        if (m_ready.size() > STOREFRONT_READY_MAX) {
            m_ready.pop_front();
            ++m_drops.overflowed;
        }
        return;
    }
    // A user without a session: its packets wait for the answer to the request its first raises.
    std::deque<Packet>& waiting = m_pending[sender];
    // Only the packet that starts a queue raises the request: three packets before the answer give
    // one event and three waiting packets.
    if (waiting.empty()) Event(STOREFRONT_P2P_SESSION_REQUEST, 0, sender);
    waiting.push_back(std::move(p));
    // A sender that is not answered can hold only a limited number of packets; the oldest go
    // first.
    if (waiting.size() > STOREFRONT_PENDING_MAX) {
        waiting.pop_front();
        ++m_drops.overflowed;
    }
}

// Acts on a message whose sender Handle has already matched to its endpoint. A case that is dealt
// with returns; a break means that the sender, state or size did not fit, and the message is
// counted as unexpected at the end.
void LocalLobbies::HandleControl(uint8_t what, uint64_t sender, uint64_t lobby, const uint8_t* payload, size_t size,
                                 uint32_t fromAddress, uint16_t fromPort)
{
    // The owner comes from the directory and never from the message, so a sender cannot claim the
    // role. It is 0 when the lobby does not exist.
    const uint64_t owner = LobbyOwner(lobby);
    switch (what) {
    case STOREFRONT_CONTROL_JOIN: {
        if (owner != m_self || !m_lobbies.count(lobby) || size != 0) break;
        uint64_t o = 0;
        uint32_t a = 0;
        uint16_t port = 0;
        int64_t beat = 0;
        bool joinable = false;
        // Only joinable is of interest. If the row has vanished since the owner was read, it stays
        // false and the joiner is told the lobby is locked.
        LobbyRow(lobby, o, a, port, beat, joinable);
        uint8_t answer[4];
        if (!joinable) {
            Put32(answer, STOREFRONT_ENTER_LOCKED);
            SendRaw(fromAddress, fromPort, STOREFRONT_WIRE_CONTROL, STOREFRONT_CONTROL_ENTER, lobby, answer, sizeof answer);
            return;
        }
        // A full lobby still takes the joiner: the session's own handshake refuses it as full.
        const bool already = [&] {
            // Looked up before the insert below, which would make the sender a member in any case.
            // A repeated join is thus answered again but not announced twice.
            const std::vector<uint64_t> members = Members(lobby);
            return std::find(members.begin(), members.end(), sender) != members.end();
        }();
        // A new member goes to the end of the line: with joined values 1, 2 and 5 it gets 6. One
        // that is already there keeps its place and has only its address refreshed.
        SqlStatement(m_db, "INSERT INTO lobby_members(lobby, user, address, port, joined) VALUES(?, ?, ?, ?,"
                           " (SELECT COALESCE(MAX(joined), 0) + 1 FROM lobby_members WHERE lobby = ?))"
                           " ON CONFLICT(lobby, user) DO UPDATE SET address = excluded.address, port = excluded.port")
            .Bind(1, Key(lobby))
            .Bind(2, Key(sender))
            .Bind(3, int64_t(fromAddress))
            .Bind(4, int64_t(fromPort))
            .Bind(5, Key(lobby))
            .Run();
        // Sent to existing members as well: if the first answer was lost, the joiner's repeated
        // request gets another.
        Put32(answer, STOREFRONT_ENTER_SUCCESS);
        SendRaw(fromAddress, fromPort, STOREFRONT_WIRE_CONTROL, STOREFRONT_CONTROL_ENTER, lobby, answer, sizeof answer);
        if (!already) {
            // The joiner is left out, as it learns of its entry from the answer above.
            AnnounceMember(lobby, sender, sender, STOREFRONT_MEMBER_ENTERED, sender);
            Event(STOREFRONT_LOBBY_CHAT_UPDATE, lobby, sender, sender, STOREFRONT_MEMBER_ENTERED);
        }
        return;
    }
    case STOREFRONT_CONTROL_ENTER: {
        // Only the current owner can let a user in, and the payload is exactly the four bytes of
        // the response.
        if (sender != owner || size != 4) break;
        // A second answer to a repeated join finds the lobby in m_lobbies already; it is dropped
        // without a leave, which would throw this user out again.
        if (!m_joining.count(lobby)) {
            // Let in after the join was given up: the owner is told this user is not coming.
            if (Get32(payload) == STOREFRONT_ENTER_SUCCESS && !m_lobbies.count(lobby))
                SendRaw(fromAddress, fromPort, STOREFRONT_WIRE_CONTROL, STOREFRONT_CONTROL_LEAVE, lobby, nullptr, 0);
            break;
        }
        // The wait is over for a refusal too, so Upkeep neither asks again nor reports a timeout.
        m_joining.erase(lobby);
        const uint32_t response = Get32(payload);
        if (response == STOREFRONT_ENTER_SUCCESS) m_lobbies.insert(lobby);
        StorefrontEvent e;
        e.kind = STOREFRONT_LOBBY_ENTER;
        e.lobby = lobby;
        e.response = response;
        e.locked = response == STOREFRONT_ENTER_LOCKED;
        m_events.push_back(e);
        return;
    }
    case STOREFRONT_CONTROL_LEAVE: {
        if (owner != m_self || !m_lobbies.count(lobby) || size != 0) break;
        // A join given up leaves whether or not it was let in: only a member's leave is told.
        if (!std::ranges::count(Members(lobby), sender)) return;
        SqlStatement(m_db, "DELETE FROM lobby_members WHERE lobby = ? AND user = ?").Bind(1, Key(lobby)).Bind(2, Key(sender)).Run();
        AnnounceMember(lobby, sender, sender, STOREFRONT_MEMBER_LEFT, sender);
        Event(STOREFRONT_LOBBY_CHAT_UPDATE, lobby, sender, sender, STOREFRONT_MEMBER_LEFT);
        return;
    }
    case STOREFRONT_CONTROL_MEMBER: {
        if (!m_lobbies.count(lobby) || size != 20) break;
        const uint64_t user = Get64(payload);
        // The owner tells of every change; anyone may tell of its own leave (a leaving owner
        // has handed the lobby over before it says so).
        if (sender != owner && !(user == sender && Get32(payload + 16) == STOREFRONT_MEMBER_LEFT)) break;
        // News about this user itself is ignored without being counted as unexpected.
        if (user == m_self) return;
        Event(STOREFRONT_LOBBY_CHAT_UPDATE, lobby, user, Get64(payload + 8), Get32(payload + 16));
        return;
    }
    case STOREFRONT_CONTROL_DATA: {
        if (sender != owner || !m_lobbies.count(lobby) || size != 0) break;
        // The message says only that something changed; the caller gets the new values by reading
        // the lobby again.
        Event(STOREFRONT_LOBBY_DATA_UPDATE, lobby, lobby);
        return;
    }
    case STOREFRONT_CONTROL_OWNER: {
        // Sent by the owner that left or by the one that took over: either way the lobby's row
        // (which only the directory holds) is read again, so it changes nothing by itself.
        if (!m_lobbies.count(lobby) || size != 0) break;
        Event(STOREFRONT_LOBBY_DATA_UPDATE, lobby, lobby);
        return;
    }
    case STOREFRONT_CONTROL_INVITE: {
        // Anyone may send one: it is taken only from a member of a lobby that exists (the
        // directory says who), and never for a lobby this user is in already.
        if (size != 0 || owner == 0 || m_lobbies.count(lobby)) break;
        const std::vector<uint64_t> members = Members(lobby);
        if (std::find(members.begin(), members.end(), sender) == members.end()) break;
        // Nothing is joined here: the caller decides, and has to call JoinLobby to accept.
        Event(STOREFRONT_LOBBY_JOIN_REQUESTED, lobby, sender);
        return;
    }
    default: break;
    }
    ++m_drops.unexpected;
}

// Repeats or gives up joins and expires waiting packets on each call; the heartbeat and the look
// at the joined lobbies follow only when STOREFRONT_HEARTBEAT_MS has passed.
void LocalLobbies::Upkeep()
{
    const int64_t now = Now();
    for (auto it = m_joining.begin(); it != m_joining.end();) {
        if (now < it->second.until) {
            if (now >= it->second.nextSend) {
                it->second.nextSend = now + STOREFRONT_JOIN_RESEND_MS;
                SendJoin(it->first);
            }
            ++it;
            continue;
        }
        // The deadline has passed, so the caller gets its one answer as an error. The entry is
        // erased last because its key is still needed for the event and the leave.
        Event(STOREFRONT_LOBBY_ENTER, it->first, 0, 0, 0, STOREFRONT_ENTER_ERROR);
        SendToRowOwner(it->first, STOREFRONT_CONTROL_LEAVE); // in case the owner let this user in late
        it = m_joining.erase(it);
    }
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        std::deque<Packet>& waiting = it->second;
        // Packets are queued in order of arrival, so the front is the oldest and the loop can stop
        // at the first one still young enough.
        while (!waiting.empty() && now - waiting.front().arrived > STOREFRONT_PENDING_MS) {
            waiting.pop_front();
            ++m_drops.overflowed;
        }
        // An emptied queue is removed with its user, whose next packet then raises a new session
        // request.
        it = waiting.empty() ? m_pending.erase(it) : std::next(it);
    }
    // Work that must happen on each pump belongs above this line.
    if (now - m_lastBeat < STOREFRONT_HEARTBEAT_MS) return;
    m_lastBeat = now;
    SqlStatement(m_db, "UPDATE endpoints SET seen = ? WHERE user = ?").Bind(1, now).Bind(2, Key(m_self)).Run();
    // A copy, because lobbies that are gone are erased from m_lobbies inside the loop.
    const std::set<uint64_t> lobbies = m_lobbies;
    for (uint64_t lobby : lobbies) {
        uint64_t owner = 0;
        uint32_t address = 0;
        uint16_t port = 0;
        int64_t heartbeat = 0;
        bool joinable = false;
        if (!LobbyRow(lobby, owner, address, port, heartbeat, joinable)) {
            m_lobbies.erase(lobby); // gone
            continue;
        }
        if (owner == m_self) {
            // The owner is checked again in the statement itself: if another member took the lobby
            // over since the row was read, nothing is updated and the new owner's heartbeat is
            // left alone.
            SqlStatement(m_db, "UPDATE lobbies SET heartbeat = ? WHERE id = ? AND owner = ?").Bind(1, now).Bind(2, Key(lobby)).Bind(3, Key(m_self)).Run();
            continue;
        }
        if (now - heartbeat <= STOREFRONT_LOBBY_STALE_MS) continue;
        // A silent owner: the earliest member after it takes the lobby over.
        std::vector<uint64_t> members = Members(lobby);
        members.erase(std::remove(members.begin(), members.end(), owner), members.end());
        // The members share one order from the directory, so they agree on who is first and the
        // others leave the lobby alone. The user remains in m_lobbies and becomes its owner
        // through HandOver.
        if (!members.empty() && members.front() == m_self) HandOver(lobby, STOREFRONT_MEMBER_DISCONNECTED);
    }
}

// Datagrams are read before Upkeep runs, so an answer that has already arrived is taken before its
// join can time out. Events are appended to the caller's list, and even without a socket those
// already queued, such as a lobby list, are delivered.
void LocalLobbies::Pump(std::vector<StorefrontEvent>& events)
{
    if (m_socket >= 0) {
        Receive();
        Upkeep();
    }
    for (StorefrontEvent& e : m_events) events.push_back(e);
    m_events.clear();
}

} // namespace QV
