/*
 * Looks up leaderboards by name and downloads entries for three separate requests: a page of rows,
 * the user's own entry and the user's place among friends. Find starts the lookup, Found takes the
 * board handle and starts the download, and one of the three Downloaded methods ends the request.
 * Each request has its own busy flag, which refuses a second lookup until the answer comes. Page
 * and own-entry requests both write m_myEntry, and UploadScore needs the board found for the page.
 */
#include "engine/storefront/SteamLeaderboard.h"

#include "engine/storefront/Storefront.h"
#include "engine/system/Utf.h"

#include <algorithm>

namespace QV {

namespace {

constexpr int QV_FRIEND_ENTRIES = 150;

} // namespace

CSteamLeaderboard::~CSteamLeaderboard()
{
    // Pending answers call back into this object, so they are cancelled first. The owner keys are
    // the addresses from this + 0 to this + 3; UploadScore uses the last.
    for (int kind = 0; kind <= 3; ++kind) Storefront::Instance().CancelResults(reinterpret_cast<const char*>(this) + kind);
}

int CSteamLeaderboard::Initialise()
{
    m_stats = Storefront::Instance().Service(STOREFRONT_USER_STATS);
    m_rows.clear();
    m_page.name.clear();
    m_mine.name.clear();
    return 0;
}

void CSteamLeaderboard::AddBoard(const std::string& name, int id)
{
    if (m_boards.count(id) == 0) m_boards.emplace(id, name);
}

void CSteamLeaderboard::SetFilter(int filter)
{
    static const int types[3] = {STOREFRONT_BOARD_AROUND_USER, STOREFRONT_BOARD_GLOBAL, STOREFRONT_BOARD_FRIENDS};
    if (filter < 0 || filter > 2) return;
    m_requestType = types[filter];
    m_filter = filter;
}

int CSteamLeaderboard::GetEntryCount()
{
    if (!m_stats || !m_page.board) return -1;
    return m_stats->EntryCount(m_page.board);
}

int CSteamLeaderboard::SelectBoard(int id) { return Find(PAGE, id); }
int CSteamLeaderboard::RequestMyEntry(int id) { return Find(MINE, id); }
int CSteamLeaderboard::RequestFriendRank(int id) { return Find(FRIENDS, id); }

// Only a busy request gives an error code. An unknown board or a refused call also returns 0, so 0
// does not mean that a lookup started.
int CSteamLeaderboard::Find(Kind kind, int id)
{
    Request& r = Of(kind);
    if (r.busy) return QV_ERR_BUSY;
    auto board = m_boards.find(id);
    if (board == m_boards.end()) {
        if (kind == PAGE) {
            r.busy = false;
            r.name.clear();
            r.state = QV_BOARD_UNKNOWN;
        }
        return 0;
    }
    r.id = id;
    r.name = board->second;
    if (!m_stats) {
        r.name.clear();
        return 0;
    }
    const bool asked = m_stats->FindLeaderboard(Owner(kind), r.name, [this, kind](bool found, uint64_t handle) { Found(kind, found, handle); });
    if (!asked) {
        r.name.clear();
        return 0;
    }
    // Set after the call, so the answer has to arrive later and not from inside FindLeaderboard.
    r.busy = true;
    r.state = QV_BOARD_FINDING;
    return 0;
}

void CSteamLeaderboard::Found(Kind kind, bool found, uint64_t board)
{
    Request& r = Of(kind);
    // Cleared before the next step, because DownloadRange refuses to run while the page is busy.
    r.busy = false;
    if (!found || board == 0) {
        r.state = QV_BOARD_FAILED;
        return;
    }
    r.board = board;
    if (kind == PAGE) {
        m_nameRetries = 0;
        DownloadRange(m_firstRow, m_pageSize);
        return;
    }
    const int type = kind == MINE ? STOREFRONT_BOARD_AROUND_USER : STOREFRONT_BOARD_FRIENDS;
    const int end = kind == MINE ? 0 : QV_FRIEND_ENTRIES;
    const bool asked = m_stats->DownloadEntries(Owner(kind), board, type, 0, end, [this, kind](bool ok, const std::vector<StorefrontEntry>& entries) {
        // A failed download becomes an empty list, so the same method still runs and clears the
        // busy flag.
        if (kind == MINE) {
            MineDownloaded(ok ? entries : std::vector<StorefrontEntry>{});
        } else {
            FriendsDownloaded(ok ? entries : std::vector<StorefrontEntry>{});
        }
    });
    if (!asked) {
        r.state = QV_BOARD_FAILED;
        return;
    }
    r.busy = true;
    r.state = QV_BOARD_DOWNLOADING;
}

int CSteamLeaderboard::DownloadRange(int start, int end)
{
    if (m_page.busy) return QV_ERR_BUSY;
    // Without a board nothing will answer, so the page must not stay busy.
    if (!m_page.board || !m_stats) return 0;
    int first = start, last = end;
    if (m_requestType == STOREFRONT_BOARD_AROUND_USER) {
        // These are offsets from the user's own row, and start and end are not used. A page size
        // of 10 gives n = 5 and the range -4 to 5: ten rows, the user fifth. An odd size is
        // rounded down: 7 gives -2 to 3, six rows.
        const int n = static_cast<int>(m_pageSize * 0.5);
        first = 1 - n;
        last = n;
    } else if (m_requestType == STOREFRONT_BOARD_GLOBAL) {
        // Rows count from 0 with the end excluded, ranks from 1 with the end included: 0 and 10
        // become 1 to 10.
        first = start + 1;
        last = end;
    } else {
        m_windowStart = start;
        m_windowEnd = end;
    }
    m_rangeStart = first;
    m_rangeEnd = last;
    const bool asked = m_stats->DownloadEntries(Owner(PAGE), m_page.board, m_requestType, first, last,
                                                [this](bool ok, const std::vector<StorefrontEntry>& entries) {
                                                    PageDownloaded(ok ? entries : std::vector<StorefrontEntry>{});
                                                });
    if (!asked) return 0;
    m_page.busy = true;
    m_page.state = QV_BOARD_DOWNLOADING;
    return 0;
}

void CSteamLeaderboard::PageDownloaded(const std::vector<StorefrontEntry>& entries)
{
    m_rows.clear();
    IStorefrontBackend* user = Storefront::Instance().Service(STOREFRONT_USER);
    IStorefrontBackend* friends = Storefront::Instance().Service(STOREFRONT_FRIENDS);
    const uint64_t self = user ? user->UserId() : 0;
    const int count = static_cast<int>(entries.size());
    int first = 0, last = count - 1;
    if (m_requestType == STOREFRONT_BOARD_FRIENDS) {
        // The window's rows, or the last rows of a shorter list: never an index outside it.
        if (count >= m_windowEnd) {
            first = m_windowStart;
            last = m_windowEnd - 1;
        } else {
            // A window of 20 to 30 over 25 entries gives 15 to 24, still ten rows; over 5 entries
            // the maximum stops first at 0.
            first = std::max(0, m_windowStart + count - m_windowEnd);
            last = count - 1;
        }
        first = std::max(first, 0);
        last = std::min(last, count - 1);
    }
    int retryStart = m_rangeStart, retryEnd = m_rangeEnd;
    for (int i = first; i <= last; ++i) {
        const StorefrontEntry& e = entries[i];
        if (i == 0) {
            // Turns ranks back into the form DownloadRange expects for a global page: ten entries
            // from rank 11 give 10 and 20, which become 11 to 20 again.
            retryStart = e.globalRank - 1;
            retryEnd = e.globalRank + count - 1;
        }
        std::string name = friends ? friends->FriendPersonaName(e.user) : std::string();
        // The counter runs on across the repeated downloads; once it is used up, rows with an
        // empty name are accepted, which ends the repeats.
        if (name.empty() && m_nameRetries < QV_BOARD_NAME_RETRIES) {
            // The storefront has no name for this user yet: the page is asked for again.
            ++m_nameRetries;
            m_page.state = QV_BOARD_DONE;
            m_page.busy = false;
            m_rows.clear();
            DownloadRange(retryStart, retryEnd);
            return;
        }
        qvLeaderboardRow row{e.globalRank, qv_Utf8ToWStr(name), e.score, e.user};
        if (e.user == self) m_myEntry = row;
        m_rows.push_back(std::move(row));
    }
    m_nameRetries = 0;
    m_page.state = count != 0 ? QV_BOARD_DONE : QV_BOARD_FAILED;
    m_page.busy = false;
}

void CSteamLeaderboard::MineDownloaded(const std::vector<StorefrontEntry>& entries)
{
    IStorefrontBackend* user = Storefront::Instance().Service(STOREFRONT_USER);
    IStorefrontBackend* friends = Storefront::Instance().Service(STOREFRONT_FRIENDS);
    const uint64_t self = user ? user->UserId() : 0;
    for (const StorefrontEntry& e : entries) {
        std::string name;
        // Here the name is asked for again on the spot, at most QV_BOARD_NAME_RETRIES + 1 times,
        // instead of by a new download.
        for (int attempt = 0; attempt <= QV_BOARD_NAME_RETRIES && name.empty() && friends; ++attempt) {
            name = friends->FriendPersonaName(e.user);
        }
        if (e.user == self) m_myEntry = qvLeaderboardRow{e.globalRank, qv_Utf8ToWStr(name), e.score, e.user};
    }
    m_mine.busy = false;
    // Done even when no entry matched; m_myEntry then keeps its earlier value.
    m_mine.state = QV_BOARD_DONE;
}

void CSteamLeaderboard::FriendsDownloaded(const std::vector<StorefrontEntry>& entries)
{
    IStorefrontBackend* user = Storefront::Instance().Service(STOREFRONT_USER);
    const uint64_t self = user ? user->UserId() : 0;
    m_friendCount = static_cast<int>(entries.size());
    if (entries.size() > 1) {
        // Positions count from 1 in the order of the entries: a user listed third gets 3. A user
        // who is not listed gets one past the count, so 5 for 4 entries.
        m_friendPosition = 1;
        for (const StorefrontEntry& e : entries) {
            if (e.user == self) break;
            ++m_friendPosition;
        }
    } else {
        m_friendPosition = -1;
        m_friendCount = -1;
    }
    m_friends.busy = false;
    m_friends.state = QV_BOARD_DONE;
}

int CSteamLeaderboard::UploadScore(int32_t score, int, const int32_t* details, int count)
{
    if (!m_page.board || !m_stats) return QV_ERR_NOT_FOUND_OBJECT;
    if (m_uploading) return QV_ERR_BUSY;
    m_uploadDetails.clear();
    // Copied into a member that is kept until the answer, so the details do not depend on the
    // caller's array after this call returns.
    if (count > 0 && details) m_uploadDetails.assign(details, details + count);
    const bool asked = m_stats->UploadScore(reinterpret_cast<const char*>(this) + 3, m_page.board, STOREFRONT_UPLOAD_FORCE, score,
                                            m_uploadDetails.data(), static_cast<int>(m_uploadDetails.size()), [this](bool) {
                                                m_uploading = false;
                                                m_uploadDetails.clear();
                                            });
    m_uploading = asked;
    if (!asked) m_uploadDetails.clear();
    return 0;
}

} // namespace QV
