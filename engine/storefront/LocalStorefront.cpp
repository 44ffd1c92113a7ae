/*
 * Serves the storefront from this machine: users, friends, statistics, achievements and score
 * boards live in an SQLite database, cloud files in a folder per user. Start reads the identity,
 * opens and checks the database and sets up the lobby directory; a null m_db marks the store as
 * closed, and calls then return their fallback. Statistics are worked on in memory between
 * RequestCurrentStats and StoreStats, while boards read and write the database directly and answer
 * through posted results. Lobby and packet calls are forwarded to LocalLobbies under the same
 * recursive lock. Failed may close the store in the middle of a call, so m_db has to be tested
 * again after it.
 */
#include "engine/storefront/LocalStorefront.h"

#include "engine/storefront/LocalLobbies.h"
#include "engine/storefront/SqliteStatement.h"

#include "engine/data/File.h"
#include "engine/data/Path.h"
#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/UserFolders.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace QV {

namespace {

// SQLite integers are signed 64-bit, so an id with its top bit set is stored as a negative number.
// Readers cast the column back to uint64_t, which restores the same bits; ids bound without this
// cast and ids read without the reverse one would not match.
int64_t Key(uint64_t id) { return static_cast<int64_t>(id); }

// The variable counts only when it holds an absolute path; otherwise the fallback is appended to
// HOME, or to the current folder when HOME is unset or empty. With HOME=/home/player and no
// XDG_CONFIG_HOME, the fallback "/.config" gives /home/player/.config/Brannoc.
std::string EnvFolder(const char* variable, const char* fallback)
{
    // getenv returns null for an unset variable, so the pointer is tested before its first
    // character.
    const char* value = std::getenv(variable);
    if (value && *value == '/') return std::string(value) + "/Brannoc";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + fallback + "/Brannoc";
}

// Run at every start, so each statement has to tolerate tables that already exist. For the same
// reason a column changed here does not reach a database made earlier. The upserts further down
// name these primary keys in their ON CONFLICT clauses, and the board lookup relies on UNIQUE(app,
// name), so the keys and those statements have to change together.
const char* const kSchema = "CREATE TABLE IF NOT EXISTS users(id INTEGER PRIMARY KEY, persona TEXT NOT NULL);"
                            "CREATE TABLE IF NOT EXISTS friends(user INTEGER, friend INTEGER, PRIMARY KEY(user, friend));"
                            "CREATE TABLE IF NOT EXISTS stats(user INTEGER, app INTEGER, name TEXT, value INTEGER,"
                            " PRIMARY KEY(user, app, name));"
                            "CREATE TABLE IF NOT EXISTS achievements(user INTEGER, app INTEGER, name TEXT, achieved INTEGER,"
                            " PRIMARY KEY(user, app, name));"
                            "CREATE TABLE IF NOT EXISTS boards(id INTEGER PRIMARY KEY AUTOINCREMENT, app INTEGER, name TEXT,"
                            " UNIQUE(app, name));"
                            "CREATE TABLE IF NOT EXISTS entries(board INTEGER, user INTEGER, score INTEGER, uploaded INTEGER,"
                            " details BLOB, PRIMARY KEY(board, user));";

// An application id: a whole number that fits the 24 bits a game id keeps of it, and not 0 (no
// application). The value is left alone when the text is not one.
bool ParseAppId(std::string_view text, uint32_t& app)
{
    uint32_t value = 0;
    // from_chars takes no leading space or sign and reports overflow through ec. It stops at the
    // first character that is no digit, so "480x" parses as 480 and is refused only because p is
    // not at the end. 16777215 passes and 16777216 does not.
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || p != text.data() + text.size() || value == 0 || value > 0xFFFFFFu) return false;
    app = value;
    return true;
}

} // namespace

// Decides whether a name may stand for a single file directly inside a folder. It guards cloud
// names and also the identity file name taken from BRANNOC_STOREFRONT_USER, so loosening it
// affects both.
bool qv_Storefront_CloudNameValid(const std::string& name)
{
    if (name.empty() || name.size() > STOREFRONT_CLOUD_NAME_MAX) return false;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
    // A std::string may carry a zero byte, but a C path ends there, so the file opened would not
    // be the name that was checked. Any ".." is refused, even inside a longer name such as "a..b".
    if (name.find('\0') != std::string::npos || name.find("..") != std::string::npos) return false;
    // A drive ("C:save") is an absolute name to the file layer, which resolves none below a folder.
    return name != "." && !qv_Path_IsAbsolute(name);
}

LocalStorefront::LocalStorefront() = default;
LocalStorefront::~LocalStorefront() { Stop(); }

// Fills m_user, m_persona and m_app from a file of key=value lines, writing that file first when
// it cannot be opened. The result is whether a usable user_id was found; a bad app_id is only
// reported, and the value in force before it stays.
bool LocalStorefront::LoadIdentity(const std::string& path, const std::string& named)
{
    std::error_code ignored;
    // The folder is made before the path is resolved, since on a first run nothing of it may
    // exist. The error is ignored here because a folder that is really missing makes one of the
    // next steps fail.
    fs::create_directories(fs::path(path).parent_path(), ignored);
    // Absolute, so that a folder given relative to the current one with ".." is still found; the
    // file is read and written under the one name the file layer resolves.
    std::string host;
    if (!qv_Path_FindHost(fs::absolute(path, ignored).string(), host, QV_PATH_PARENT)) return false;
    std::ifstream in(host);
    if (!in) {
        // The first run on this machine: a fresh user id, remembered from now on.
        std::random_device random;
        uint32_t account = random();
        if (account == 0) account = 1; // account 0 is no valid id
        // The random account fills the low 32 bits under a fixed upper half: account 5 gives
        // 0x0110000100000005.
        const uint64_t id = 0x0110000100000000ull | account;
        // A named identity takes its persona from the name (the file's, without ".conf").
        const char* user = std::getenv("USER");
        std::string persona = user && *user ? user : "Player";
        // The 5 is the length of ".conf": "alice.conf" gives the persona "alice", and "alice"
        // stays as it is.
        if (!named.empty()) persona = named.ends_with(".conf") ? named.substr(0, named.size() - 5) : named;
        const std::string text = "user_id=" + std::to_string(id) + "\npersona=" + persona +
                                 "\napp_id=" + std::to_string(STOREFRONT_LOCAL_APP_ID) + "\n";
        // The new file is written and then opened again, so a first run takes its values through
        // the same parser as every later one, and an identity that could not be saved is not used.
        if (qv_File_WriteAtomic(host, text.data(), text.size()) != QV_OK) return false;
        in.open(host);
        if (!in) return false;
    }
    std::string line;
    bool haveUser = false;
    m_app = STOREFRONT_LOCAL_APP_ID;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a file with Windows line ends; it would make the
        // numbers below fail their whole-value check.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Only the first "=" splits the line, so a persona may contain more of them. Nothing is
        // trimmed: "user_id = 5" has the key "user_id " with a space and is passed over. When a
        // key is repeated, the last valid value stands for app_id.
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "user_id") {
            auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), m_user);
            // The whole value has to be a nonzero number. from_chars leaves m_user untouched when
            // it fails, so haveUser and not m_user tells whether the line was good.
            haveUser = ec == std::errc() && p == value.data() + value.size() && m_user != 0;
        } else if (key == "persona") {
            m_persona = value;
        } else if (key == "app_id" && !ParseAppId(value, m_app)) {
            qv_Console_Printf("Storefront: %s: app_id \"%s\" is not a number from 1 to 16777215; using %u\n", path.c_str(),
                              value.c_str(), m_app);
        }
    }
    if (!haveUser) qv_Console_Printf("Storefront: %s has no valid user_id\n", path.c_str());
    const char* app = std::getenv("BRANNOC_STOREFRONT_APP_ID");
    // Read after the file, so the environment wins over its app_id. ParseAppId leaves m_app alone
    // on bad text, which is why the message can name the value still in use.
    if (app && *app && !ParseAppId(app, m_app)) {
        qv_Console_Printf("Storefront: BRANNOC_STOREFRONT_APP_ID \"%s\" is not a number from 1 to 16777215; using %u\n", app,
                          m_app);
    }
    return haveUser;
}

// Runs one or more statements whose rows are of no interest. It needs an open m_db and logs
// nothing; the caller reads the error code from the connection.
bool LocalStorefront::Exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Brings the store up in a fixed order: identity, database, user row, upload clock, lobby
// directory, cloud folder. Later steps need m_user and m_db from the earlier ones. A second call
// on a started store returns true at once.
bool LocalStorefront::Start()
{
    // The lock is recursive because Start goes on to call AddUser and, on failure, Stop, which
    // take it again.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_db) return true;
    const char* dir = std::getenv("BRANNOC_STOREFRONT_DIR");
    // BRANNOC_STOREFRONT_DIR puts the identity and the data into one folder. Without it the
    // identity goes to the configuration folder, and the data to the user data folder or, when
    // that is empty, to the XDG one.
    const bool one = dir && *dir;
    const std::string config = one ? dir : EnvFolder("XDG_CONFIG_HOME", "/.config");
    const std::string data = qv_UserFolder_Data();
    m_folder = one ? dir : !data.empty() ? data
                                         : EnvFolder("XDG_DATA_HOME", "/.local/share");
    // Several users of one machine (the processes of a network test) share one folder, each
    // with an identity file of its own, named by BRANNOC_STOREFRONT_USER.
    std::string identity = "storefront.conf";
    const char* user = std::getenv("BRANNOC_STOREFRONT_USER");
    if (user && *user) {
        if (!qv_Storefront_CloudNameValid(user)) {
            qv_Console_Printf("Storefront: BRANNOC_STOREFRONT_USER \"%s\" is not a plain file name\n", user);
            return false;
        }
        identity = user;
    }
    if (!LoadIdentity(config + "/" + identity, user && *user ? user : "")) return false;
    std::error_code ignored;
    fs::create_directories(m_folder, ignored);
    // A store that does not start is closed whatever the failure: callers see no service.
    const auto refuse = [this](const char* what, int rc) {
        Failed(what, rc);
        Stop();
        return false;
    };
    // OpenStore may already have closed the store through Failed or Stop; calling Stop once more
    // is harmless, since it finds nothing left to close.
    if (!OpenStore()) {
        Stop();
        return false;
    }
    // Recorded at each start, so a persona edited in the identity file reaches the table that
    // FriendPersonaName reads. The error code is an argument and is therefore fetched before
    // refuse closes the connection.
    if (!AddUser(m_user, m_persona)) return refuse("the user cannot be recorded", sqlite3_errcode(m_db));
    {
        SqlStatement clock(m_db, "SELECT COALESCE(MAX(uploaded), 0) FROM entries");
        if (clock.Step() != SQLITE_ROW) return refuse("the board entries cannot be read", clock.Result());
        // The upload clock is a counter, not a time. It continues from the highest stored value,
        // so with 41 in the table the next upload gets 42 and sorts after the entries already
        // there; an empty table starts it at 0.
        m_uploadClock = clock.Int(0);
    }
    m_lobbies = std::make_unique<LocalLobbies>(m_db, m_user, m_app);
    if (!m_lobbies->Prepare()) return refuse("the lobby directory cannot be set up", sqlite3_errcode(m_db));
    // SetNetworkClock may have been called before Start, when there was no directory to give the
    // clock to, so the kept one is passed on here.
    m_lobbies->SetClock(m_netClock);
    // The user id in the path keeps apart the files of users who share one store folder.
    m_cloud = m_folder + "/cloud/" + std::to_string(m_user);
    fs::create_directories(m_cloud, ignored);
    // The file layer resolves names below a canonical root; without one every cloud call fails.
    if (!qv_Path_Canonical(m_cloud, m_cloudRoot)) m_cloudRoot.clear();
    return true;
}

// Opens the database, proves it readable and creates what is absent. On false the store may be
// closed or still open, so the caller finishes with Stop.
bool LocalStorefront::OpenStore()
{
    m_dbPath = m_folder + "/storefront.db";
    // SQLite can hand back a connection even when opening fails; it carries the message and still
    // has to be closed. It is null only when memory ran out, and closing null does nothing.
    if (sqlite3_open_v2(m_dbPath.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        qv_Console_Printf("Storefront: %s: %s\n", m_dbPath.c_str(), m_db ? sqlite3_errmsg(m_db) : "no memory");
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    // Other processes use the same file, so a lock held by one of them is waited for up to two
    // seconds before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 2000);
    // Before the first write (even the journal mode rewrites the header): a file whose header
    // reads but whose pages are damaged would otherwise start, read every statistic as 0 and
    // fail every later write. The quick check reads each page of every table and index once
    // without comparing indexes to their tables; bench_storefront times it.
    std::string verdict;
    {
        // Finished before the set-up: a statement left stepping holds its read transaction open.
        SqlStatement check(m_db, "PRAGMA quick_check");
        // A sound database yields a single row "ok"; otherwise the first row describes damage, and
        // that row is all that is read. No row at all means the check itself could not run.
        const int rc = check.Step();
        if (rc != SQLITE_ROW) {
            Failed("the store cannot be read", rc);
            return false;
        }
        verdict = check.Text(0);
    }
    // The report can span several lines; it is folded so that the console message stays on one.
    std::replace(verdict.begin(), verdict.end(), '\n', ' ');
    if (verdict != "ok") {
        qv_Console_Printf("Storefront: %s: the store is damaged (%s); it is left as it is\n", m_dbPath.c_str(),
                          verdict.c_str());
        Stop();
        return false;
    }
    // The journal mode is set first, so the tables are already created under write-ahead logging,
    // which lets readers go on while another process writes.
    if (!Exec("PRAGMA journal_mode=WAL;") || !Exec(kSchema)) {
        Failed("the store cannot be set up", sqlite3_errcode(m_db));
        return false;
    }
    return true;
}

// Logs an error and closes the store when the error means damage. It returns false in every case,
// so callers can write "work || Failed(...)". Because it may call Stop, m_db can be null
// afterwards, and a caller that goes on using the connection has to check it.
bool LocalStorefront::Failed(const char* what, int rc)
{
    // With no connection there is nothing to ask for a message, for instance when an earlier
    // failure in the same call closed the store.
    if (!m_db) return false;
    qv_Console_Printf("Storefront: %s: %s: %s\n", m_dbPath.c_str(), what,
                      sqlite3_errcode(m_db) != SQLITE_OK ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
    // Extended codes keep the primary code in their low byte: SQLITE_IOERR_WRITE is 778, and 778 &
    // 0xFF is 10, SQLITE_IOERR. Without the mask such codes would not be recognised here.
    const int primary = rc & 0xFF;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR) {
        // A store found damaged (or one the disk no longer reads) takes no further writes.
        qv_Console_Printf("Storefront: %s is closed and left as it is\n", m_dbPath.c_str());
        Stop();
    }
    return false;
}

// Safe to repeat, and reached from inside other calls through Failed while they hold the lock.
void LocalStorefront::Stop()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Lobbies are left (an owned one handed over) while the store is still open.
    m_lobbies.reset();
    // The _v2 close waits for statements still held by a caller's frame before it lets go.
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
    // Statistics have to be requested again after a restart before they can be read or set.
    // Changes not yet stored stay in their maps, and the next RequestCurrentStats lays them over
    // what it reads.
    m_received = false;
}

// Inserts the user or, when the id is known, replaces the persona.
bool LocalStorefront::AddUser(uint64_t user, const std::string& persona)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_db) return false;
    return SqlStatement(m_db, "INSERT INTO users(id, persona) VALUES(?, ?) ON CONFLICT(id) DO UPDATE SET persona = excluded.persona")
        .Bind(1, Key(user))
        .Bind(2, persona)
        .Run();
}

// Friendship is kept as two rows, one for each direction, so Friends can look up either user by
// the first column alone. A pair already present is ignored and still counts as success.
bool LocalStorefront::AddFriend(uint64_t user, uint64_t other)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_db) return false;
    SqlStatement a(m_db, "INSERT OR IGNORE INTO friends(user, friend) VALUES(?, ?)");
    SqlStatement b(m_db, "INSERT OR IGNORE INTO friends(user, friend) VALUES(?, ?)");
    return a.Bind(1, Key(user)).Bind(2, Key(other)).Run() && b.Bind(1, Key(other)).Bind(2, Key(user)).Run();
}

std::string LocalStorefront::FriendPersonaName(uint64_t user)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_db) return "";
    SqlStatement s(m_db, "SELECT persona FROM users WHERE id = ?");
    s.Bind(1, Key(user));
    const int rc = s.Step();
    if (rc == SQLITE_ROW) return s.Text(0);
    // SQLITE_DONE only means that the user is unknown, which gives an empty name without a
    // message; any other code is a real failure.
    if (rc != SQLITE_DONE) Failed("a persona name cannot be read", rc);
    return "";
}

std::vector<uint64_t> LocalStorefront::Friends()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::vector<uint64_t> out;
    if (!m_db) return out;
    SqlStatement s(m_db, "SELECT friend FROM friends WHERE user = ? ORDER BY friend");
    s.Bind(1, Key(m_user));
    while (s.Step() == SQLITE_ROW) out.push_back(static_cast<uint64_t>(s.Int(0)));
    // The loop ends both at the last row and on an error, and Finished tells them apart. After an
    // error the friends read so far are still returned.
    if (!s.Finished()) Failed("the friends cannot be read", s.Result());
    return out;
}

void LocalStorefront::ShowOverlay(const std::string& page, bool webPage)
{
    // There is no overlay on this platform: the request is logged.
    qv_Console_Printf("Storefront: overlay %s %s\n", webPage ? "web page" : "page", page.c_str());
}

// ---- statistics and achievements -----------------------------------------------------------------

bool LocalStorefront::RequestCurrentStats()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_db) return false;
    // Both tables are read into local maps first, so the members change only once everything has
    // been read.
    std::map<std::string, int32_t> stats;
    std::map<std::string, bool> achievements;
    SqlStatement readStats(m_db, "SELECT name, value FROM stats WHERE user = ? AND app = ?");
    readStats.Bind(1, Key(m_user)).Bind(2, m_app);
    while (readStats.Step() == SQLITE_ROW) stats[readStats.Text(0)] = static_cast<int32_t>(readStats.Int(1));
    SqlStatement readAchieved(m_db, "SELECT name, achieved FROM achievements WHERE user = ? AND app = ?");
    readAchieved.Bind(1, Key(m_user)).Bind(2, m_app);
    // The second query is stepped only when the first one ran to its end; after a failure there
    // its rows would be of no use.
    while (readStats.Finished() && readAchieved.Step() == SQLITE_ROW) {
        achievements[readAchieved.Text(0)] = readAchieved.Int(1) != 0;
    }
    StorefrontEvent event;
    event.kind = STOREFRONT_STATS_RECEIVED;
    event.gameId = m_app & 0xFFFFFFu;
    event.user = m_user;
    if (!readStats.Finished() || !readAchieved.Finished()) {
        // Statistics that could not be read are not zeros: the request fails and nothing
        // received before is replaced.
        Failed("the statistics cannot be read", readStats.Finished() ? readAchieved.Result() : readStats.Result());
        event.result = STOREFRONT_RESULT_FAIL;
        Storefront::Instance().Broadcast(event);
        return false;
    }
    m_stats = std::move(stats);
    m_achievements = std::move(achievements);
    // Changes set but not yet stored win over the database. If a stat is stored as 3 and was set
    // to 5 since, a new request still shows 5, and StoreStats will write 5.
    for (const auto& [name, value] : m_changedStats) m_stats[name] = value;
    for (const auto& [name, value] : m_changedAchieved) m_achievements[name] = value;
    m_received = true;
    event.result = STOREFRONT_RESULT_OK;
    Storefront::Instance().Broadcast(event);
    return true;
}

// False means that no statistics have been received or the name is empty, and achieved is then
// left alone. A name never stored is not an error: it reads as not achieved.
bool LocalStorefront::GetAchievement(const std::string& name, bool& achieved)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_received || name.empty()) return false;
    auto it = m_achievements.find(name);
    achieved = it != m_achievements.end() && it->second;
    return true;
}

// Written to two maps: m_achievements answers reads at once, m_changedAchieved is what StoreStats
// will write. Nothing reaches the database before that.
bool LocalStorefront::SetAchievement(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_received || name.empty()) return false;
    m_achievements[name] = true;
    m_changedAchieved[name] = true;
    return true;
}

bool LocalStorefront::ClearAchievement(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_received || name.empty()) return false;
    m_achievements[name] = false;
    // Kept as an explicit false rather than removed, so that StoreStats overwrites an achievement
    // the database already holds as achieved.
    m_changedAchieved[name] = false;
    return true;
}

bool LocalStorefront::SetStat(const std::string& name, int32_t value)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_received || name.empty()) return false;
    m_stats[name] = value;
    m_changedStats[name] = value;
    return true;
}

bool LocalStorefront::GetStat(const std::string& name, int32_t& value)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_received || name.empty()) return false;
    auto it = m_stats.find(name);
    // A stat that was never stored reads as 0 and the call still succeeds.
    value = it != m_stats.end() ? it->second : 0;
    return true;
}

// Writes the collected changes in one transaction and then announces them. With no changes it
// still commits an empty transaction and sends both events.
bool LocalStorefront::StoreStats()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_db || !m_received) return false;
    // Every change of one store lands together or not at all.
    bool ok = Exec("BEGIN IMMEDIATE");
    // BEGIN IMMEDIATE takes the write lock at once, so a busy database shows up here, before any
    // row is written, and there is nothing to roll back.
    if (ok) {
        // One statement of each kind for the whole store.
        SqlStatement stat(m_db, "INSERT INTO stats(user, app, name, value) VALUES(?, ?, ?, ?)"
                                " ON CONFLICT(user, app, name) DO UPDATE SET value = excluded.value");
        SqlStatement achievement(m_db, "INSERT INTO achievements(user, app, name, achieved) VALUES(?, ?, ?, ?)"
                                       " ON CONFLICT(user, app, name) DO UPDATE SET achieved = excluded.achieved");
        ok = stat.Ok() && achievement.Ok();
        for (const auto& [name, value] : m_changedStats) {
            if (!ok) break;
            // A statement that has run must be reset before new values can be bound, so each round
            // begins with it.
            stat.Reset();
            ok = stat.Bind(1, Key(m_user)).Bind(2, m_app).Bind(3, name).Bind(4, value).Run();
        }
        for (const auto& [name, achieved] : m_changedAchieved) {
            if (!ok) break;
            achievement.Reset();
            ok = achievement.Bind(1, Key(m_user)).Bind(2, m_app).Bind(3, name).Bind(4, achieved ? 1 : 0).Run();
        }
        ok = ok && Exec("COMMIT");
        if (!ok) {
            // The code is taken before any further statement runs, since the connection keeps only
            // the error of its latest call.
            const int rc = sqlite3_extended_errcode(m_db);
            Failed("the statistics are not stored", rc);
            // Failed may have closed the store; only a connection still open has a transaction to
            // undo here. The change maps are kept, so a later StoreStats tries the same changes
            // again.
            if (m_db) Exec("ROLLBACK");
            return false;
        }
    }
    if (!ok) return Failed("the statistics are not stored", sqlite3_extended_errcode(m_db));
    // Forgotten only after the commit has succeeded.
    m_changedStats.clear();
    m_changedAchieved.clear();
    StorefrontEvent event;
    event.kind = STOREFRONT_STATS_STORED;
    event.gameId = m_app & 0xFFFFFFu;
    event.result = STOREFRONT_RESULT_OK;
    event.user = m_user;
    Storefront::Instance().Broadcast(event);
    event.kind = STOREFRONT_ACHIEVEMENT_STORED;
    Storefront::Instance().Broadcast(event);
    return true;
}

// ---- boards --------------------------------------------------------------------------------------

bool LocalStorefront::FindLeaderboard(const void* owner, const std::string& name, StorefrontFindDone done)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_db || name.empty()) return false;
    // A board is made the first time it is looked up.
    SqlStatement make(m_db, "INSERT OR IGNORE INTO boards(app, name) VALUES(?, ?)");
    // An existing board makes the insert a successful no-op through UNIQUE(app, name), so the id
    // is fetched by the separate query below in both cases.
    bool found = make.Bind(1, m_app).Bind(2, name).Run();
    uint64_t board = 0;
    if (!found) {
        Failed("a board cannot be made", make.Result());
    } else {
        SqlStatement find(m_db, "SELECT id FROM boards WHERE app = ? AND name = ?");
        find.Bind(1, m_app).Bind(2, name);
        found = find.Step() == SQLITE_ROW;
        if (found) board = static_cast<uint64_t>(find.Int(0));
        else Failed("a board cannot be read", find.Result());
    }
    // The outcome goes to done through the posted result; the return value says only that the
    // request was taken. A board that could not be made or read is reported as not found with id
    // 0.
    Storefront::Instance().PostResult(owner, [done, found, board] { done(found, board); });
    return true;
}

// Reads a whole board in rank order. False means that reading broke off and out may hold only the
// first part.
bool LocalStorefront::Ranked(uint64_t board, std::vector<StorefrontEntry>& out)
{
    out.clear();
    SqlStatement s(m_db, "SELECT user, score, details FROM entries WHERE board = ? ORDER BY score DESC, uploaded ASC");
    s.Bind(1, Key(board));
    int32_t rank = 0;
    while (s.Step() == SQLITE_ROW) {
        StorefrontEntry e;
        e.user = static_cast<uint64_t>(s.Int(0));
        e.score = static_cast<int32_t>(s.Int(1));
        e.details = s.Ints(2);
        // Ranks follow the row order and are not shared: scores 300, 300 and 200 get 1, 2 and 3,
        // with the earlier upload first among equals.
        e.globalRank = ++rank;
        out.push_back(std::move(e));
    }
    return s.Finished() || Failed("the board entries cannot be read", s.Result());
}

// Picks entries from the fully ranked board, so each keeps its global rank whatever the selection.
// For friends, start and end are not used; otherwise they are ranks counted from 1, or offsets
// from the user's own rank.
bool LocalStorefront::DownloadEntries(const void* owner, uint64_t board, int request, int start, int end,
                                      StorefrontDownloadDone done)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_db || board == 0) return false;
    std::vector<StorefrontEntry> ranked;
    std::vector<StorefrontEntry> out;
    if (!Ranked(board, ranked)) {
        Storefront::Instance().PostResult(owner, [done] { done(false, {}); });
        return true;
    }
    if (request == STOREFRONT_BOARD_FRIENDS) {
        // The user is part of the circle, so the own entry appears among the friends.
        std::vector<uint64_t> circle = {m_user};
        SqlStatement f(m_db, "SELECT friend FROM friends WHERE user = ?");
        f.Bind(1, Key(m_user));
        while (f.Step() == SQLITE_ROW) circle.push_back(static_cast<uint64_t>(f.Int(0)));
        if (!f.Finished()) {
            Failed("the friends cannot be read", f.Result());
            Storefront::Instance().PostResult(owner, [done] { done(false, {}); });
            return true;
        }
        for (const auto& e : ranked) {
            if (std::find(circle.begin(), circle.end(), e.user) != circle.end()) out.push_back(e);
        }
    } else {
        int64_t first = start, last = end;
        if (request == STOREFRONT_BOARD_AROUND_USER) {
            auto mine = std::find_if(ranked.begin(), ranked.end(), [this](const StorefrontEntry& e) { return e.user == m_user; });
            if (mine == ranked.end()) {
                first = 1;
                last = 0; // nothing around a user without an entry
            } else {
                // The offsets become ranks: with the user at rank 5, -2 to 2 gives 3 to 7. The
                // sums are 64-bit, so large offsets cannot overflow.
                first += mine->globalRank;
                last += mine->globalRank;
            }
        }
        // Cut to the ranks that exist: 3 to 7 on a board of six entries becomes 3 to 6, and -1 to
        // 3 becomes 1 to 3. If first ends up above last, the result is empty but still a success.
        first = std::max<int64_t>(first, 1);
        last = std::min<int64_t>(last, static_cast<int64_t>(ranked.size()));
        for (int64_t r = first; r <= last; ++r) out.push_back(ranked[static_cast<size_t>(r - 1)]);
    }
    Storefront::Instance().PostResult(owner, [done, out] { done(true, out); });
    return true;
}

bool LocalStorefront::UploadScore(const void* owner, uint64_t board, int method, int32_t score, const int32_t* details,
                                  int count, StorefrontUploadDone done)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_db || board == 0) return false;
    // A bad detail count or a missing array is not refused by the return value; it reaches the
    // caller as done(false).
    bool ok = count >= 0 && count <= STOREFRONT_MAX_DETAILS && (count == 0 || details);
    if (ok) {
        std::vector<uint8_t> blob;
        for (int i = 0; i < count; ++i) {
            const uint32_t v = static_cast<uint32_t>(details[i]);
            // Each detail is stored as four bytes, lowest first, whatever the byte order of the
            // machine: 258 becomes 02 01 00 00. Shifting the unsigned copy keeps negative values
            // well defined.
            for (int b = 0; b < 4; ++b) blob.push_back(static_cast<uint8_t>(v >> (8 * b)));
        }
        SqlStatement best(m_db, "SELECT score FROM entries WHERE board = ? AND user = ?");
        best.Bind(1, Key(board)).Bind(2, Key(m_user));
        const int rc = best.Step();
        const bool had = rc == SQLITE_ROW;
        // Unless forced, only a strictly higher score replaces the old one. An equal score leaves
        // the row alone, so the earlier upload keeps its place in the ranking. A score that is not
        // kept still reports success.
        const bool replace = method == STOREFRONT_UPLOAD_FORCE || !had || score > best.Int(0);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            ok = Failed("the board entry cannot be read", rc);
        } else if (replace) {
            // Score, upload number and details are replaced together, so the row always describes
            // one upload. The number is raised even if the write then fails; a gap does no harm,
            // as only its order counts.
            ok = SqlStatement(m_db, "INSERT INTO entries(board, user, score, uploaded, details) VALUES(?, ?, ?, ?, ?)"
                                    " ON CONFLICT(board, user) DO UPDATE SET score = excluded.score,"
                                    " uploaded = excluded.uploaded, details = excluded.details")
                     .Bind(1, Key(board))
                     .Bind(2, Key(m_user))
                     .Bind(3, score)
                     .Bind(4, ++m_uploadClock)
                     .BindBlob(5, blob.data(), static_cast<int>(blob.size()))
                     .Run() ||
                 Failed("the score is not stored", sqlite3_extended_errcode(m_db));
        }
    }
    Storefront::Instance().PostResult(owner, [done, ok] { done(ok); });
    return true;
}

// Uploads in another user's name by swapping m_user for the length of the call. The lock is held
// throughout, so other threads that take it never see the borrowed id.
bool LocalStorefront::UploadFor(uint64_t user, uint64_t board, int method, int32_t score)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const uint64_t self = m_user;
    m_user = user;
    const bool ok = UploadScore(this, board, method, score, nullptr, 0, [](bool) {});
    m_user = self;
    // The upload posted its result under this object as owner; it is withdrawn because nobody
    // waits for it.
    Storefront::Instance().CancelResults(this);
    return ok;
}

// Returns -1 when the store is closed or the count fails, so 0 always means a board without
// entries.
int LocalStorefront::EntryCount(uint64_t board)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_db) return -1;
    SqlStatement s(m_db, "SELECT COUNT(*) FROM entries WHERE board = ?");
    s.Bind(1, Key(board));
    if (s.Step() == SQLITE_ROW) return static_cast<int>(s.Int(0));
    Failed("the board entries cannot be counted", s.Result());
    return -1;
}

// ---- cloud files ---------------------------------------------------------------------------------

namespace {

// The file layer writes through "<name>.tmp.XXXXXX" beside the target; earlier builds wrote
// "<name>.tmp-write". Neither is a cloud file, even when a crash left one behind.
bool IsTemporaryName(const std::string& name)
{
    // ".tmp-" marks a temporary name wherever it stands, while ".tmp." has to be followed by
    // exactly six characters. In "save.tmp.a1B2c3" the mark is at 4, and 4 + 5 + 6 is the length
    // 15; "save.tmp.old" is an ordinary file.
    if (name.find(".tmp-") != std::string::npos) return true;
    const size_t mark = name.rfind(".tmp.");
    return mark != std::string::npos && mark + 5 + 6 == name.size();
}

} // namespace

bool LocalStorefront::CloudPath(const std::string& name, int want, std::string& host) const
{
    // The name check refuses separators and ".." outright; resolving below the user's folder
    // also refuses a link that leads out of it. Cloud names are matched without regard to case,
    // as the file layer matches every name, so what is written is what is read back.
    host.clear();
    // An empty root means that Start could not resolve the cloud folder, so no name is found at
    // all.
    if (m_cloudRoot.empty() || !qv_Storefront_CloudNameValid(name)) return false;
    return qv_Path_FindUnderRoot(m_cloudRoot, name, host, want);
}

std::vector<std::string> LocalStorefront::CloudNames()
{
    std::vector<std::string> names;
    std::vector<qvFolderItem> items;
    if (m_cloudRoot.empty() || !qv_Path_ListFolder(m_cloudRoot, items, m_cloudRoot)) return names;
    for (const qvFolderItem& item : items) {
        // Only names that CloudPath would accept are listed, so a foreign file put into the folder
        // under a refused name does not show up.
        if (!item.folder && qv_Storefront_CloudNameValid(item.name) && !IsTemporaryName(item.name)) {
            names.push_back(item.name);
        }
    }
    // Sorting gives each file the same index from one listing to the next as long as the folder
    // does not change.
    std::sort(names.begin(), names.end());
    return names;
}

int LocalStorefront::FileCount()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_db ? static_cast<int>(CloudNames().size()) : 0;
}

bool LocalStorefront::FileNameAndSize(int index, std::string& name, int32_t& size)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The folder is listed anew on each call, so an index holds only until a file is added or
    // removed.
    const std::vector<std::string> names = CloudNames();
    if (!m_db || index < 0 || index >= static_cast<int>(names.size())) return false;
    name = names[index];
    size = FileSize(name);
    return true;
}

bool LocalStorefront::FileExists(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::string host;
    return m_db && CloudPath(name, QV_PATH_FILE, host);
}

int32_t LocalStorefront::FileRead(const std::string& name, void* buffer, int32_t size)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::string host;
    // Zero stands for every failure as well as for an empty file; FileExists tells the two apart.
    if (!m_db || size <= 0 || !buffer || !CloudPath(name, QV_PATH_FILE, host)) return 0;
    std::ifstream in(host, std::ios::binary);
    if (!in) return 0;
    in.read(static_cast<char*>(buffer), size);
    // gcount is the number of bytes really read, so a 10-byte file read into a 64-byte buffer
    // returns 10.
    return static_cast<int32_t>(in.gcount());
}

bool LocalStorefront::FileWrite(const std::string& name, const void* data, int32_t size)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::string host;
    // A size of 0 is allowed, even with null data, and asks for an empty file. The path is
    // resolved with QV_PATH_PARENT rather than QV_PATH_FILE, since the file may not exist yet.
    if (!m_db || size < 0 || (size > 0 && !data) || !CloudPath(name, QV_PATH_PARENT, host)) return false;
    return qv_File_WriteAtomic(host, data, static_cast<size_t>(size)) == QV_OK;
}

int32_t LocalStorefront::FileSize(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::error_code error;
    std::string host;
    if (!m_db || !CloudPath(name, QV_PATH_FILE, host)) return 0;
    const auto size = fs::file_size(host, error);
    // The interface counts in 32 bits, so a file of 3 GiB is reported as 2147483647 instead of
    // wrapping to a negative size.
    return error ? 0 : static_cast<int32_t>(std::min<uintmax_t>(size, INT32_MAX));
}

// The figures are those of the volume that holds the cloud folder, not a limit per user. When they
// cannot be read, both become 0 and the call returns false.
bool LocalStorefront::GetQuota(uint64_t& total, uint64_t& available)
{
    std::error_code error;
    const fs::space_info space = fs::space(m_cloud, error);
    total = error ? 0 : space.capacity;
    available = error ? 0 : space.available;
    return !error;
}

// ---- lobbies and packets ---------------------------------------------------------------------

void LocalStorefront::SetNetworkClock(std::function<int64_t()> clock)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Kept as well as passed on, so that a directory created by a later Start gets the same clock.
    m_netClock = std::move(clock);
    if (m_lobbies) m_lobbies->SetClock(m_netClock);
}

// Forms the whole body of a forwarding method: it takes the lock, returns the fallback while the
// store is closed, and otherwise calls the directory with the lock still held. It expands to
// several statements, so it cannot stand under an if without braces. The closing semicolon comes
// from the place of use.
#define QV_LOBBY_CALL(fallback, call)                    \
    std::lock_guard<std::recursive_mutex> guard(m_lock); \
    if (!m_db || !m_lobbies) return fallback;            \
    return m_lobbies->call

bool LocalStorefront::CreateLobby(int type, int maxMembers)
{
    QV_LOBBY_CALL(false, CreateLobby(type, maxMembers));
}
bool LocalStorefront::JoinLobby(uint64_t lobby) { QV_LOBBY_CALL(false, JoinLobby(lobby)); }
// The fallback is left empty for a void method, so the early exit becomes a plain return; the
// final return of a void call is valid too.
void LocalStorefront::LeaveLobby(uint64_t lobby) { QV_LOBBY_CALL(, LeaveLobby(lobby)); }
bool LocalStorefront::RequestLobbyList(const std::vector<StorefrontLobbyFilter>& filters)
{
    QV_LOBBY_CALL(false, RequestLobbyList(filters));
}
uint64_t LocalStorefront::LobbyByIndex(int index) { QV_LOBBY_CALL(0, LobbyByIndex(index)); }
bool LocalStorefront::SetLobbyData(uint64_t lobby, const std::string& key, const std::string& value)
{
    QV_LOBBY_CALL(false, SetLobbyData(lobby, key, value));
}
std::string LocalStorefront::LobbyData(uint64_t lobby, const std::string& key) { QV_LOBBY_CALL("", LobbyData(lobby, key)); }
bool LocalStorefront::SetLobbyJoinable(uint64_t lobby, bool joinable) { QV_LOBBY_CALL(false, SetLobbyJoinable(lobby, joinable)); }
bool LocalStorefront::SetLobbyGameServer(uint64_t lobby, uint32_t ip, uint16_t port, uint64_t server)
{
    QV_LOBBY_CALL(false, SetLobbyGameServer(lobby, ip, port, server));
}
bool LocalStorefront::LobbyGameServer(uint64_t lobby, uint32_t& ip, uint16_t& port, uint64_t& server)
{
    QV_LOBBY_CALL(false, LobbyGameServer(lobby, ip, port, server));
}
int LocalStorefront::LobbyMemberCount(uint64_t lobby) { QV_LOBBY_CALL(0, LobbyMemberCount(lobby)); }
uint64_t LocalStorefront::LobbyMemberByIndex(uint64_t lobby, int index) { QV_LOBBY_CALL(0, LobbyMemberByIndex(lobby, index)); }
uint64_t LocalStorefront::LobbyOwner(uint64_t lobby) { QV_LOBBY_CALL(0, LobbyOwner(lobby)); }
// Opening the socket registers this user's endpoint, which others need before they can send an
// invitation, so this makes a user reachable who is in no lobby.
bool LocalStorefront::ListenForLobbyEvents() { QV_LOBBY_CALL(false, Open()); }
bool LocalStorefront::InviteUserToLobby(uint64_t lobby, uint64_t user) { QV_LOBBY_CALL(false, InviteUserToLobby(lobby, user)); }
bool LocalStorefront::SendP2PPacket(uint64_t user, const void* data, uint32_t size, int channel)
{
    QV_LOBBY_CALL(false, SendP2PPacket(user, data, size, channel));
}
// Here and in the read below, false is also the answer while the store is closed, so a polling
// caller simply sees no packet.
bool LocalStorefront::P2PPacketAvailable(uint32_t& size, int channel) { QV_LOBBY_CALL(false, P2PPacketAvailable(size, channel)); }
bool LocalStorefront::ReadP2PPacket(void* buffer, uint32_t capacity, uint32_t& size, uint64_t& user, int channel)
{
    QV_LOBBY_CALL(false, ReadP2PPacket(buffer, capacity, size, user, channel));
}
bool LocalStorefront::AcceptP2PSession(uint64_t user) { QV_LOBBY_CALL(false, AcceptP2PSession(user)); }
bool LocalStorefront::CloseP2PSession(uint64_t user) { QV_LOBBY_CALL(false, CloseP2PSession(user)); }
void LocalStorefront::PumpNetwork(std::vector<StorefrontEvent>& events) { QV_LOBBY_CALL(, Pump(events)); }

#undef QV_LOBBY_CALL

} // namespace QV
