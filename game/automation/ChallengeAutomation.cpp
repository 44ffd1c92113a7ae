#include "game/automation/ChallengeAutomation.h"

#include <algorithm>

bool ChallengeRecordIdLess(const ChallengeRecord& a, const ChallengeRecord& b) { return a.id < b.id; }

void ChallengeManager::SetLists(std::vector<ChallengeRecord> challenges, std::vector<ChallengeRecord> encounters)
{
    m_challenges = std::move(challenges);
    m_encounters = std::move(encounters);
    std::sort(m_challenges.begin(), m_challenges.end(), ChallengeRecordIdLess);
    std::sort(m_encounters.begin(), m_encounters.end(), ChallengeRecordIdLess);
}
