/*
 * Passes the update cycle's questions and requests straight on to the shared work area; only
 * fetching a decision takes a lock here.
 */
#include "ai/SharedWorkResults.h"

#include "ai/SearchContext.h"
#include "ai/SharedWork.h"
#include "ai/Workers.h"

namespace AI {

int32_t CSharedWorkResults::GetResultState(int32_t team)
{
    return m_shared.CurrentResultState(team);
}

bool CSharedWorkResults::IsCompleteEnough() { return m_shared.completeEnough.load(std::memory_order_acquire); }

// Relaxed order reports the flag alone: a true here does not make other data written by that
// thread visible.
bool CSharedWorkResults::IsIdleSearch() { return m_shared.idleSearch.load(std::memory_order_relaxed); }

bool CSharedWorkResults::FetchBest(int32_t team, VOR::CAIDecision& out) { return FetchSelected(team, out, false, false); }

bool CSharedWorkResults::FetchSelected(int32_t team, VOR::CAIDecision& out, bool skipPasses, bool computerOnly)
{
    // Checked before locking, so neither kind of fetch sees an index outside 0 to TEAM_SLOTS - 1.
    if (team < 0 || team >= CAISharedWork::TEAM_SLOTS) return false;
    QV::CriticalSectionGuard guard(m_shared.blocksLock);
    // An installed fetch replaces the scheduler's altogether and is not given skipPasses or
    // computerOnly.
    if (m_fetch) return m_fetch(m_shared, team, out);
    const CSearchContext* worker0 = m_shared.worker0.load();
    if (!worker0 || !worker0->workers) return false;
    return m_shared.Fetch(team, worker0->workers->GetMainDuel(), out, {skipPasses, computerOnly});
}

void CSharedWorkResults::RequestNewWork(int32_t mode) { m_shared.RequestNewWork(mode); }

bool CSharedWorkResults::IsNewWorkRequested() { return m_shared.newWorkRequest.load(std::memory_order_acquire); }

void CSharedWorkResults::RequestStop() { m_shared.stopRequest.store(true, std::memory_order_release); }

} // namespace AI
