/*
 * Loads challenge and encounter rows from XML spreadsheets into two lists, keeps one record per
 * id, and drives the one that is running. Loading passes each row through InsertRecord and sorts
 * both lists at the end. Select then points m_current at a list element, Update judges it by the
 * duel's turn number, and End, Stop or Abort clears the pointer. Because m_current points into a
 * vector, the lists must not be inserted into, sorted or cleared while a record runs.
 */
#include "game/campaign/ChallengeManager.h"

#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include "engine/data/FileSystem.h"
#include "engine/data/Xml.h"
#include "engine/data/XmlSpreadsheet.h"

#include <algorithm>
#include <sstream>

namespace campaign {

namespace {

// Text that does not begin with a number gives 0, and anything after the digits is ignored, so "12
// turns" gives 12.
int32_t ToInt(const std::wstring& text)
{
    std::wistringstream in(text);
    int32_t value = 0;
    in >> value;
    return value;
}

} // namespace

template <class Sheet>
void ChallengeManager::ReadSheet(Sheet& sheet, bool encounters)
{
    size_t row = 1;
    for (;; ++row) {
        // An empty or unreachable first cell before the DATA row ends the file with no records
        // read.
        if (!sheet.GetCell(1, row) || sheet.CellText().empty()) return;
        if (sheet.CellText() == L"DATA") break;
    }
    auto text = [&sheet](size_t column, size_t r, std::wstring& out) {
        if (!sheet.GetCell(column, r)) return false;
        out = sheet.CellText();
        return true;
    };
    for (++row;; ++row) {
        std::wstring cell;
        if (!text(2, row, cell) || cell.empty()) return;
        ChallengeRecord r;
        r.id = ToInt(cell);
        r.is_encounter = encounters;
        // Indexed by the sheet's own column number, so c[7] holds column 7.
        std::wstring c[18];
        if (encounters) {
            for (size_t k = 3; k <= 7; ++k)
                if (!text(k, row, c[k])) return;
            r.save_file = c[3];
            r.players_flag = ToInt(c[4]) != 0;
            r.turns = ToInt(c[5]);
            r.start_turn = ToInt(c[6]);
            r.shuffle_depth = ToInt(c[7]);
            // Columns 8 to 10 are optional: a missing one leaves the record's default, so a row
            // without column 10 has revision 0.
            if (text(8, row, c[8])) r.intro_title = c[8];
            if (text(9, row, c[9])) r.intro_body = c[9];
            if (text(10, row, c[10])) r.revision = ToInt(c[10]);
        } else {
            for (size_t k = 3; k <= 15; ++k)
                if (!text(k, row, c[k])) return;
            // A goal word other than these two ends the reading of the whole file, not just of
            // this row.
            if (c[7] == L"WIN_GAME") r.goal = GOAL_WIN_GAME;
            else if (c[7] == L"SURVIVE_N_TURNS") r.goal = GOAL_SURVIVE_N_TURNS;
            else return;
            r.intro_title = c[3];
            r.intro_body = c[4];
            r.intro_body2 = c[5];
            r.save_file = c[6];
            r.turns = ToInt(c[8]);
            r.text3 = c[9];
            r.deck_name = c[10];
            r.text5 = c[11];
            r.fill_decks = ToInt(c[12]) != 0;
            r.value13 = ToInt(c[13]);
            r.step_limit = ToInt(c[14]);
            r.counted_step = ToInt(c[15]);
            r.second_id = text(16, row, c[16]) ? ToInt(c[16]) : r.id;
            if (text(17, row, c[17])) r.revision = ToInt(c[17]);
        }
        InsertRecord(r, encounters);
    }
}

void ChallengeManager::ReadFile(const std::string& path, bool encounters)
{
    QV::XMLSSHandler sheet;
    if (XML2_Load(path.c_str(), sheet) != 0) return;
    ReadSheet(sheet, encounters);
}

void ChallengeManager::ReadText(const std::string& text, const std::string& sourceName, bool encounters)
{
    QV::XMLSSHandler sheet;
    if (XML2_Parse(text.data(), text.size(), sheet, sourceName.c_str()) != 0) return;
    ReadSheet(sheet, encounters);
}

// Keeps one record per id. A stored revision 2 refuses an incoming 1 or 2, while an incoming 3
// replaces it. The replacement goes to the end of the list, so SortLists must run afterwards to
// restore the id order.
void ChallengeManager::InsertRecord(const ChallengeRecord& record, bool encounters)
{
    std::vector<ChallengeRecord>& list = encounters ? m_encounters : m_challenges;
    auto it = std::find_if(list.begin(), list.end(), [&record](const ChallengeRecord& r) { return r.id == record.id; });
    if (it != list.end()) {
        if (it->revision >= record.revision) return;
        list.erase(it);
    }
    list.push_back(record);
}

bool ChallengeRecordIdLess(const ChallengeRecord& a, const ChallengeRecord& b) { return a.id < b.id; }

void ChallengeManager::SortLists()
{
    std::stable_sort(m_challenges.begin(), m_challenges.end(), ChallengeRecordIdLess);
    std::stable_sort(m_encounters.begin(), m_encounters.end(), ChallengeRecordIdLess);
}

void ChallengeManager::LoadChallenges()
{
    // Dropped first, because clearing the lists destroys the record it points to.
    m_current = nullptr;
    m_active = false;
    m_challenges.clear();
    m_encounters.clear();
    qv_FileSystem_FindDataFiles("Challenges", "*.xml", [this](const std::string& path, const std::string&) { ReadFile(path, false); });
    qv_FileSystem_FindDataFiles("Encounters", "*.xml", [this](const std::string& path, const std::string&) { ReadFile(path, true); });
    SortLists();
}

bool ChallengeManager::Select(int32_t id, bool encounter, int32_t playerSeat)
{
    m_current = nullptr;
    m_playerSeat = playerSeat;
    m_finished = false;
    std::vector<ChallengeRecord>& list = encounter ? m_encounters : m_challenges;
    auto it = std::find_if(list.begin(), list.end(), [id](const ChallengeRecord& r) { return r.id == id; });
    if (it == list.end()) return false;
    m_current = &*it;
    m_active = true;
    // The start turn is not known here; the next Update takes it from the record or the duel.
    m_starting = true;
    m_startTurn = 0;
    return true;
}

void ChallengeManager::End(bool won)
{
    if (!m_active) return;
    if (won && m_current) m_current->completed = true;
    m_finished = true;
    m_active = false;
    m_current = nullptr;
}

bool ChallengeManager::Stop()
{
    if (m_active) m_finished = true;
    m_active = false;
    m_current = nullptr;
    return true;
}

bool ChallengeManager::Abort()
{
    if (!m_current) return false;
    // Marked before Stop, which clears m_current.
    m_current->aborted = true;
    return Stop();
}

void ChallengeManager::Update(VOR::CDuel& duel)
{
    if (!m_current) return;
    const int32_t t = duel.GetTurnStructure().GetTurnNumber();
    if (m_starting) {
        // An encounter with a saved duel counts from the start turn in its row; other records
        // count from the turn number that the first Update sees.
        m_startTurn = m_current->is_encounter && !m_current->save_file.empty() ? m_current->start_turn : t;
        m_starting = false;
    }
    VOR::CPlayer* player = duel.FindPlayerByNetworkIndex(m_playerSeat);
    if (m_current->goal == GOAL_WIN_GAME) {
        // Only encounters have this limit, and a turns value of 0 means no limit. With start turn
        // 5 and turns 3, the player loses once turn 8 is reached. A player already out or leaving
        // is not made to lose again.
        if (m_current->turns > 0 && t >= m_startTurn + m_current->turns && m_current->is_encounter && player && !player->IsOutOrLeaving())
            player->LoseGame();
    } else if (m_current->goal == GOAL_SURVIVE_N_TURNS) {
        if (t >= m_startTurn + m_current->turns && player && player->GetTeam()) player->GetTeam()->WinGame();
    }
}

std::optional<RunningChallenge> ChallengeManager::Running() const
{
    const ChallengeRecord* r = Current();
    if (!r) return std::nullopt;
    RunningChallenge c;
    c.fromSavedDuel = !r->save_file.empty();
    c.fillDecks = r->fill_decks;
    c.stepLimit = r->step_limit;
    c.countedStep = r->counted_step;
    return c;
}

} // namespace campaign
