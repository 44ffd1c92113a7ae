// LeaderboardView: the leaderboard screen's paged rows over the storefront's boards: which board
// is shown, the first row of the page, the rows of the last finished download, the player's own
// entry and the request for it, and the ranked-players line.
//
// What a caller must know:
// - The view registers our eighteen boards (ids 0 to 17, BoardName) with its storefront board,
//   shows them ranked from the top (the board's global filter) and pages by PAGE_ROWS rows.
//   Refresh starts again at the first row; a page move while a download runs, past the last
//   ranked player or above the first row does nothing.
// - Rows and the entry count are taken by Update once the board's page download has finished;
//   Row answers an empty entry (rank 0, no user) for an index outside the rows.
// - RankedPlayersText fills the "%d" marks of "UI_LEADERBOARDS_PLAYERS_RANKED" in order with the
//   first and last rank shown and the number of ranked players; the text is never used as a
//   format.
// - Main thread only; the board answers through the storefront's callbacks.
#pragma once

#include "engine/storefront/SteamLeaderboard.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One row of a board, or the player's own entry. It is present when it has a rank or a user.
struct LeaderboardEntry {
    int32_t rank = 0;
    uint64_t user = 0; // the entry's second identifying value: the storefront user
    std::wstring name;
    int32_t score = 0;
    int32_t detail = 0;
    int32_t third = 0;
    bool Present() const { return rank != 0 || user != 0; }
};

class LeaderboardView {
public:
    static constexpr int PAGE_ROWS = 10;
    static constexpr int BOARD_COUNT = 18;

    // Without a board, the storefront's own (QV::CSteamLeaderboard).
    explicit LeaderboardView(std::unique_ptr<QV::ILeaderboard> board = {});
    ~LeaderboardView();
    LeaderboardView(const LeaderboardView&) = delete;
    LeaderboardView& operator=(const LeaderboardView&) = delete;

    // The storefront name of board id (0..17), null for another id.
    static const char* BoardName(int id);

    QV::ILeaderboard* Board() { return m_board.get(); }
    // The board Refresh shows next; an id outside 0..17 is kept (the board reports it unknown).
    void SetBoardId(int id) { m_boardId = id; }
    int BoardId() const { return m_boardId; }

    void Refresh(int32_t slot);
    void PageUp(int32_t slot);
    void PageDown(int32_t slot);
    void Update(int32_t slot);

    const LeaderboardEntry& Row(int index) const;
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    int FirstRow() const { return m_firstRow; }
    // A clicked row becomes the selected one (-1: none); an index outside the rows is ignored.
    void RowClick(int index);
    int SelectedRow() const { return m_selected; }

    // The board's ranked players (-1 until a page has been taken or without a board).
    int TotalRankedPlayers() const { return m_total; }
    std::wstring RankedPlayersText() const;

    // The player's own score data is asked for on the next Update.
    void RequestMyScoreData() { m_myScoreRequested = true; }
    bool MyScoreRequested() const { return m_myScoreRequested; }
    // The own-entry record the board copies into (CopyMyEntry).
    const LeaderboardEntry& MyEntry() const { return m_myEntry; }
    void CopyMyEntry();

private:
    void Download();

    std::unique_ptr<QV::ILeaderboard> m_board;
    int m_boardId = 0;
    int m_firstRow = 0;
    int m_total = -1;
    int m_selected = -1;
    bool m_myScoreRequested = false;
    std::vector<LeaderboardEntry> m_rows;
    LeaderboardEntry m_myEntry;
};

// Fills the "%d" marks of a text in order with the numbers ("%%" is one "%"; marks beyond the
// numbers stay as they are).
std::wstring FillNumberMarks(const std::wstring& text, const std::vector<int64_t>& numbers);
