/*
 * Shows a storefront board one page at a time without waiting for it. Refresh and the page moves
 * start a download, and Update, called repeatedly, copies the rows and the entry count once the
 * board is done. Until then the old rows stay after a page move, though the first row has already
 * moved; Refresh empties them at once. The player's own entry runs beside this, with its own
 * request and its own busy check.
 */
#include "game/frontend/LeaderboardView.h"

#include "engine/data/TextTable.h"

#include <algorithm>

namespace {

// Our boards, by id.
const char* const BOARD_NAMES[LeaderboardView::BOARD_COUNT] = {
    "DUELS_WON",
    "DUELS_WON_ONLINE",
    "CAMPAIGN_SCORE",
    "CHALLENGES_SOLVED",
    "FASTEST_WIN",
    "LONGEST_WIN_STREAK",
    "DAMAGE_DEALT",
    "CREATURES_SUMMONED",
    "SPELLS_CAST",
    "CARDS_UNLOCKED",
    "TEAM_DUELS_WON",
    "FREE_FOR_ALL_WON",
    "RANKED_RATING",
    "CO_OP_CAMPAIGN_SCORE",
    "PLANAR_DUELS_WON",
    "DECKS_BUILT",
    "LESSONS_FINISHED",
    "TOTAL_SCORE",
};

// Detail and third are not taken from the row and keep their default of 0.
LeaderboardEntry FromRow(const QV::qvLeaderboardRow& row)
{
    LeaderboardEntry e;
    e.rank = static_cast<int32_t>(row.rank);
    e.user = row.user;
    e.name = row.name;
    e.score = static_cast<int32_t>(row.score);
    return e;
}

} // namespace

// Goes through the text once and never reads inserted digits again. For example "%d-%d of %d%%"
// with 11 and 20 gives "11-20 of %d%": the third mark has no number left and is copied as it is.
std::wstring FillNumberMarks(const std::wstring& text, const std::vector<int64_t>& numbers)
{
    std::wstring out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 1 < text.size()) {
            if (text[i + 1] == L'%') {
                out += L'%';
                ++i;
                continue;
            }
            if (text[i + 1] == L'd' && next < numbers.size()) {
                out += std::to_wstring(numbers[next++]);
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

LeaderboardView::LeaderboardView(std::unique_ptr<QV::ILeaderboard> board) : m_board(std::move(board))
{
    if (!m_board) m_board = std::make_unique<QV::CSteamLeaderboard>();
    m_board->Initialise();
    // The array index is the board's id, so the order of BOARD_NAMES matters; the names are
    // registered before Refresh can select a board by id.
    for (int id = 0; id < BOARD_COUNT; ++id) m_board->AddBoard(BOARD_NAMES[id], id);
    m_board->SetPageSize(PAGE_ROWS);
    m_board->SetFilter(1); // ranked from the top
}

LeaderboardView::~LeaderboardView() = default;

const char* LeaderboardView::BoardName(int id) { return id >= 0 && id < BOARD_COUNT ? BOARD_NAMES[id] : nullptr; }

void LeaderboardView::Refresh(int32_t)
{
    m_rows.clear();
    m_selected = -1;
    m_total = -1;
    m_firstRow = 0;
    m_board->SetFirstRow(0);
    // Finding the board asks for its first page.
    m_board->SelectBoard(m_boardId);
}

void LeaderboardView::Download()
{
    m_board->SetFirstRow(m_firstRow);
    m_board->DownloadRange(m_firstRow, m_firstRow + PAGE_ROWS);
}

void LeaderboardView::PageUp(int32_t)
{
    if (m_board->IsBusy() || m_firstRow == 0) return;
    m_firstRow = std::max(0, m_firstRow - PAGE_ROWS);
    Download();
}

void LeaderboardView::PageDown(int32_t)
{
    if (m_board->IsBusy()) return;
    const int total = m_board->GetEntryCount();
    // With 25 players the first row goes 0, 10, 20 and stops there, since 30 >= 25; with exactly
    // 20 it stops at 10, so no empty page is opened. A negative count means unknown and does not
    // hold the move back.
    if (total >= 0 && m_firstRow + PAGE_ROWS >= total) return;
    m_firstRow += PAGE_ROWS;
    Download();
}

// While the board stays done, each call copies the same page again, so the selection is kept and
// dropped only when its index no longer fits, such as index 7 on a last page of 5 rows.
void LeaderboardView::Update(int32_t)
{
    if (!m_board->IsBusy() && m_board->GetState() == QV::QV_BOARD_DONE) {
        std::vector<QV::qvLeaderboardRow> rows;
        m_board->CopyRows(rows);
        m_rows.clear();
        for (const QV::qvLeaderboardRow& row : rows) m_rows.push_back(FromRow(row));
        if (m_selected >= RowCount()) m_selected = -1;
        m_total = m_board->GetEntryCount();
    } else if (!m_board->IsBusy() && m_board->GetState() == QV::QV_BOARD_FAILED) {
        m_rows.clear();
        m_selected = -1;
    }
    // The flag waits while an earlier own-entry request runs, and several calls of
    // RequestMyScoreData before the send become one request.
    if (m_myScoreRequested && !m_board->IsMyEntryBusy()) {
        m_myScoreRequested = false;
        m_board->RequestMyEntry(m_boardId);
    }
}

// The empty entry is static so that the returned reference stays valid. A reference to a real row
// lasts only until Update or Refresh changes the rows.
const LeaderboardEntry& LeaderboardView::Row(int index) const
{
    static const LeaderboardEntry none;
    return index >= 0 && index < RowCount() ? m_rows[size_t(index)] : none;
}

void LeaderboardView::RowClick(int index)
{
    if (index >= 0 && index < RowCount()) m_selected = index;
}

std::wstring LeaderboardView::RankedPlayersText() const
{
    const std::wstring text = qv_TextTable_Find(L"UI_LEADERBOARDS_PLAYERS_RANKED");
    const int64_t first = m_rows.empty() ? 0 : m_rows.front().rank;
    const int64_t last = m_rows.empty() ? 0 : m_rows.back().rank;
    // Before the first page the total is -1, which the line shows as 0.
    return FillNumberMarks(text, {first, last, std::max(0, m_total)});
}

// Does not check the request itself; CLeaderboardsCallBack::FetchMyEntry calls it only once the
// own-entry state is done.
void LeaderboardView::CopyMyEntry()
{
    QV::qvLeaderboardRow row;
    m_board->GetMyEntry(row);
    m_myEntry = FromRow(row);
}
