// The challenge manager's lists as the harness sees them, and the menus' challenge-automation
// callback that reports how many challenges there are.
//
// What a caller must know:
// - The manager holds two lists of records, the challenges and the encounters, each sorted by id
//   once set. Reading them from the player data is the player-data layer's work; until it lands
//   the lists are whatever a caller sets (empty in the program).
// - GetNumChallenges counts the challenge list only: encounters are challenges of the campaign's
//   duels, not of the challenge menu the automatic run walks.
#pragma once

#include <cstdint>
#include <vector>

struct ChallengeRecord {
    int32_t id = 0;
    bool aborted = false;
};

// Strict ordering by id (signed); records with equal ids keep no particular order.
bool ChallengeRecordIdLess(const ChallengeRecord& a, const ChallengeRecord& b);

class ChallengeManager {
public:
    void SetLists(std::vector<ChallengeRecord> challenges, std::vector<ChallengeRecord> encounters);
    const std::vector<ChallengeRecord>& GetChallenges() const { return m_challenges; }
    const std::vector<ChallengeRecord>& GetEncounters() const { return m_encounters; }

private:
    std::vector<ChallengeRecord> m_challenges;
    std::vector<ChallengeRecord> m_encounters;
};

class ChallengeAutomationCallback {
public:
    explicit ChallengeAutomationCallback(const ChallengeManager& manager) : m_manager(manager) {}
    int32_t GetNumChallenges() const { return int32_t(m_manager.GetChallenges().size()); }
    // The application's challenge-automation flag; nothing reads it yet.
    void StartAuto() { m_auto = true; }
    bool IsAutoRequested() const { return m_auto; }

private:
    const ChallengeManager& m_manager;
    bool m_auto = false;
};
