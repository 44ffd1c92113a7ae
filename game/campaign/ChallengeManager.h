// Challenges and encounters: short scripted duels that start from a saved duel. Both are rows of
// XML spreadsheets below "Challenges" and "Encounters"; the manager keeps both lists (sorted by
// id, the higher revision of an id winning), which record runs for which player seat, and judges
// the turn goals once a frame: an encounter's turn limit makes the player lose, a number of turns
// survived makes the player's team win.
//
// What a caller must know:
// - A spreadsheet's records follow the row whose first cell is exactly "DATA"; a bad row ends
//   that file, keeping what was read before it.
// - Update runs every frame of a running duel, on the main thread.
// - Stop and Abort end the running record without judging it: Stop from the front end's flow,
//   Abort from the end-of-duel statistics (the record is marked aborted).
#pragma once

#include "game/player/PlayerData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VOR {
class CDuel;
}

namespace campaign {

enum ChallengeGoal : int32_t { GOAL_WIN_GAME = 0,
                               GOAL_SURVIVE_N_TURNS = 1 };

struct ChallengeRecord {
    int32_t id = 0;
    int32_t second_id = 0;
    std::wstring intro_title, intro_body, intro_body2;
    std::wstring save_file;
    int32_t goal = GOAL_WIN_GAME;
    int32_t turns = 0;
    std::wstring text3, deck_name, text5;
    bool fill_decks = false;
    int32_t value13 = 0;
    int32_t step_limit = -1;
    int32_t counted_step = 0;
    bool completed = false;
    int32_t revision = 0;
    bool is_encounter = false;
    bool players_flag = false;
    int32_t start_turn = 0;
    int32_t shuffle_depth = -1;
    bool aborted = false;
};

// The order of both lists: by id, signed; records with equal ids keep no particular order.
bool ChallengeRecordIdLess(const ChallengeRecord& a, const ChallengeRecord& b);

class ChallengeManager {
public:
    void LoadChallenges();
    // One spreadsheet (a data path or a text in memory) into its table.
    void ReadFile(const std::string& path, bool encounters);
    void ReadText(const std::string& text, const std::string& sourceName, bool encounters);
    void InsertRecord(const ChallengeRecord& record, bool encounters);
    void SortLists();

    // The selection of a campaign match or of the challenge menu; false when the id is in
    // neither list (nothing changes then but the seat).
    bool Select(int32_t id, bool encounter, int32_t playerSeat);
    // The duel ended: won sets the record's completed flag.
    void End(bool won);
    // Finished is set when a record was running; none runs afterwards. Always true.
    bool Stop();
    // The current record is marked aborted and stopped; false (nothing changes) without one.
    bool Abort();
    void Update(VOR::CDuel& duel);
    // The running record as the rules ask about it; nothing when none runs.
    std::optional<RunningChallenge> Running() const;
    // Installs this manager as the rules' source of challenge answers.
    void AnswerFor(CPlayerData& data) const
    {
        data.SetChallengeSource([this] { return Running(); });
    }

    bool IsActive() const { return m_active; }
    bool IsEncounterRunning() const { return m_active && m_current && m_current->is_encounter; }
    const ChallengeRecord* Current() const { return m_active ? m_current : nullptr; }
    bool IsFinished() const { return m_finished; }
    int32_t StartTurn() const { return m_startTurn; }
    const std::vector<ChallengeRecord>& Challenges() const { return m_challenges; }
    const std::vector<ChallengeRecord>& Encounters() const { return m_encounters; }

private:
    template <class Sheet>
    void ReadSheet(Sheet& sheet, bool encounters);

    std::vector<ChallengeRecord> m_challenges;
    std::vector<ChallengeRecord> m_encounters;
    bool m_active = false;
    ChallengeRecord* m_current = nullptr;
    bool m_finished = false;
    bool m_starting = false;
    int32_t m_startTurn = 0;
    int32_t m_playerSeat = -1;
};

} // namespace campaign
