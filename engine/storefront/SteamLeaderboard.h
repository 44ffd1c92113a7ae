// Leaderboards over the storefront: boards registered by id and storefront name, pages of rows
// (global, around the user or among friends), the user's own entry, the user's position among
// friends, and score uploads. Each of the three requests runs -2 (or -1 for an unknown board) ->
// 3 finding -> 5 downloading -> 6 done, or 7 failed; a request of a kind already in flight
// answers 38. Answers arrive through qv_Steam_RunCallbacks on the thread that asked; a
// destroyed board object's late answers are dropped. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QV {

class IStorefrontBackend;
struct StorefrontEntry;

enum : int {
    QV_BOARD_NOTHING = -2,
    QV_BOARD_UNKNOWN = -1,
    QV_BOARD_FINDING = 3,
    QV_BOARD_DOWNLOADING = 5,
    QV_BOARD_DONE = 6,
    QV_BOARD_FAILED = 7,
};
constexpr int QV_ERR_BUSY = 38;
constexpr int QV_ERR_NOT_FOUND_OBJECT = 57;
// Persona names the storefront does not know yet are asked for again at most this often.
constexpr int QV_BOARD_NAME_RETRIES = 3;

struct qvLeaderboardRow {
    int64_t rank = 0;
    std::wstring name;
    int64_t score = 0;
    uint64_t user = 0;
};

class ILeaderboard {
public:
    virtual int Initialise() = 0;
    virtual void AddBoard(const std::string& name, int id) = 0;
    virtual int SelectBoard(int id) = 0;
    virtual int UploadScore(int32_t score, int unused, const int32_t* details, int count) = 0;
    virtual int RequestMyEntry(int id) = 0;
    virtual int DownloadRange(int start, int end) = 0;
    virtual void GetBoardName(std::string& out) = 0;
    virtual int GetBoardId() = 0;
    virtual int GetNumBoards() = 0;
    virtual int GetState() = 0;
    virtual void SetState(int state) = 0;
    virtual int GetMyEntryState() = 0;
    virtual void SetMyEntryState(int state) = 0;
    virtual bool IsMyEntryBusy() = 0;
    virtual void SetPageSize(int rows) = 0;
    virtual void SetDetailsPerRow(int count) = 0;
    virtual int GetNumRows() = 0;
    virtual void CopyRows(std::vector<qvLeaderboardRow>& out) = 0;
    virtual int GetEntryCount() = 0;
    virtual int GetFirstRow() = 0;
    virtual void SetFirstRow(int row) = 0;
    virtual void SetFilter(int filter) = 0;
    virtual int GetFilter() = 0;
    virtual bool IsBusy() = 0;
    virtual bool GetFlag() = 0;
    virtual void SetFlag(bool flag) = 0;
    virtual void GetMyEntry(qvLeaderboardRow& out) = 0;
    virtual void ClearMyEntry() = 0;
    virtual int GetFriendRankState() = 0;
    virtual int RequestFriendRank(int id) = 0;
    virtual void GetFriendRank(int& position, int& count) = 0;
    virtual ~ILeaderboard() = default;
};

class CSteamLeaderboard : public ILeaderboard {
public:
    CSteamLeaderboard() = default;
    ~CSteamLeaderboard() override;
    CSteamLeaderboard(const CSteamLeaderboard&) = delete;
    CSteamLeaderboard& operator=(const CSteamLeaderboard&) = delete;

    int Initialise() override;
    void AddBoard(const std::string& name, int id) override;
    int SelectBoard(int id) override;
    int UploadScore(int32_t score, int unused, const int32_t* details, int count) override;
    int RequestMyEntry(int id) override;
    // A page of the found board. Without a found board nothing is asked and the page is not busy.
    int DownloadRange(int start, int end) override;
    void GetBoardName(std::string& out) override { out = m_page.name; }
    int GetBoardId() override { return m_page.id; }
    int GetNumBoards() override { return static_cast<int>(m_boards.size()); }
    int GetState() override { return m_page.state; }
    void SetState(int state) override { m_page.state = state; }
    int GetMyEntryState() override { return m_mine.state; }
    void SetMyEntryState(int state) override { m_mine.state = state; }
    bool IsMyEntryBusy() override { return m_mine.busy; }
    void SetPageSize(int rows) override { m_pageSize = rows; }
    void SetDetailsPerRow(int count) override { m_detailsPerRow = count; }
    int GetNumRows() override { return static_cast<int>(m_rows.size()); }
    void CopyRows(std::vector<qvLeaderboardRow>& out) override { out.insert(out.end(), m_rows.begin(), m_rows.end()); }
    int GetEntryCount() override;
    int GetFirstRow() override { return m_firstRow; }
    void SetFirstRow(int row) override { m_firstRow = row; }
    void SetFilter(int filter) override;
    int GetFilter() override { return m_filter; }
    bool IsBusy() override { return m_page.busy; }
    bool GetFlag() override { return m_flag; }
    void SetFlag(bool flag) override { m_flag = flag; }
    void GetMyEntry(qvLeaderboardRow& out) override { out = m_myEntry; }
    void ClearMyEntry() override { m_myEntry = qvLeaderboardRow{}; }
    int GetFriendRankState() override { return m_friends.state; }
    int RequestFriendRank(int id) override;
    void GetFriendRank(int& position, int& count) override
    {
        position = m_friendPosition;
        count = m_friendCount;
    }

    int RequestType() const { return m_requestType; }
    // The range of the last page asked for.
    int RangeStart() const { return m_rangeStart; }
    int RangeEnd() const { return m_rangeEnd; }
    bool UploadPending() const { return m_uploading; }

private:
    struct Request {
        bool busy = false;
        int id = -1;
        std::string name;
        int state = QV_BOARD_NOTHING;
        uint64_t board = 0;
    };
    enum Kind { PAGE,
                MINE,
                FRIENDS };
    int Find(Kind kind, int id);
    void Found(Kind kind, bool found, uint64_t board);
    void PageDownloaded(const std::vector<StorefrontEntry>& entries);
    void MineDownloaded(const std::vector<StorefrontEntry>& entries);
    void FriendsDownloaded(const std::vector<StorefrontEntry>& entries);
    Request& Of(Kind kind) { return kind == PAGE ? m_page : kind == MINE ? m_mine
                                                                         : m_friends; }
    const void* Owner(Kind kind) const { return reinterpret_cast<const char*>(this) + kind; }

    IStorefrontBackend* m_stats = nullptr;
    Request m_page;
    int m_pageSize = 0;
    int m_firstRow = 0;
    int m_requestType = 2;
    int m_filter = 2;
    bool m_uploading = false;
    std::vector<int32_t> m_uploadDetails;
    int m_detailsPerRow = 0;
    bool m_flag = false;
    int m_windowStart = 0;
    int m_windowEnd = 0;
    int m_rangeStart = 0;
    int m_rangeEnd = 0;
    int m_nameRetries = 0;
    Request m_mine;
    qvLeaderboardRow m_myEntry;
    Request m_friends;
    int m_friendPosition = -1;
    int m_friendCount = -1;
    std::vector<qvLeaderboardRow> m_rows;
    std::map<int, std::string> m_boards;
};

} // namespace QV
