#include "ai/SharedWorkResults.h"

#include "ai/SharedWork.h"

namespace AI {

int32_t CSharedWorkResults::GetResultState(int32_t team)
{
    if (team < 0 || team >= CAISharedWork::TEAM_SLOTS) return 0;
    return m_shared.resultState[static_cast<size_t>(team)].load(std::memory_order_acquire);
}

bool CSharedWorkResults::IsCompleteEnough() { return m_shared.completeEnough.load(std::memory_order_acquire); }

bool CSharedWorkResults::IsIdleSearch() { return m_shared.idleSearch.load(std::memory_order_relaxed); }

bool CSharedWorkResults::FetchBest(int32_t team, VOR::CAIDecision& out)
{
    if (!m_fetch || team < 0 || team >= CAISharedWork::TEAM_SLOTS) return false;
    QV::CriticalSectionGuard guard(m_shared.blocksLock);
    return m_fetch(m_shared, team, out);
}

void CSharedWorkResults::RequestNewWork(int32_t mode)
{
    m_shared.decisionMode.store(mode, std::memory_order_relaxed);
    m_shared.stopRequest.store(false, std::memory_order_relaxed);
    // Released last: a worker that sees the request sees the mode with it.
    m_shared.newWorkRequest.store(true, std::memory_order_release);
}

bool CSharedWorkResults::IsNewWorkRequested() { return m_shared.newWorkRequest.load(std::memory_order_acquire); }

void CSharedWorkResults::RequestStop() { m_shared.stopRequest.store(true, std::memory_order_release); }

} // namespace AI
