/*
 * Keeps a player's query slots and waiting questions free of stale entries. The methods only
 * compare pointers and call nothing on the query itself; new questions go to the back, so the list
 * stays oldest first.
 */
#include "rules/duel/PlayerQuerySlots.h"

#include "rules/duel/TargetQuery.h"

#include <algorithm>

namespace VOR {

void CPlayerQuerySlots::ClearQuerySlot(const CQueryBase* query)
{
    if (!query) return;
    if (m_pumpQuery == query) m_pumpQuery = nullptr;
    if (m_colourQuery == query) m_colourQuery = nullptr;
    if (m_messageBoxQuery == query) m_messageBoxQuery = nullptr;
    if (m_manaQuery == query) m_manaQuery = nullptr;
    if (m_targetQuery == query) m_targetQuery = nullptr;
    if (m_chooseItemQuery == query) m_chooseItemQuery = nullptr;
}

void CPlayerQuerySlots::QueueQuestion(CQueryBase* query)
{
    // Null and an already listed query are ignored, so the single erase in RemoveQueuedQuestion is
    // enough.
    if (query && std::find(m_questions.begin(), m_questions.end(), query) == m_questions.end())
        m_questions.push_back(query);
}

bool CPlayerQuerySlots::RemoveQueuedQuestion(const CQueryBase* query)
{
    auto found = std::find(m_questions.begin(), m_questions.end(), query);
    if (found == m_questions.end()) return false;
    m_questions.erase(found);
    return true;
}

} // namespace VOR
