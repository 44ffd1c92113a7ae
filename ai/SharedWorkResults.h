// AI::CSharedWorkResults: the update cycle's view of the shared work area (its ITeamResults):
// each team's result state, the complete-enough and idle-search bytes, and the new-work and stop
// requests the main thread raises. A team's best decision comes from the scheduler's fetch
// (CAISharedWork::Fetch, made for the main duel of worker 0's workers) unless a fetch of the
// caller's own is installed; either runs under the blocks' lock.
//
// What a caller must know:
// - The shared work area must outlive the adapter; the main thread alone calls it.
// - Without an installed fetch and before worker 0 has registered there is nothing to fetch.
#pragma once

#include "ai/AIContext.h"

#include <functional>

namespace AI {

class CSharedWorkResults : public ITeamResults {
public:
    // Fills out with the team's best decision, translated into the main duel; false without one.
    using Fetch = std::function<bool(CAISharedWork& shared, int32_t team, VOR::CAIDecision& out)>;

    explicit CSharedWorkResults(CAISharedWork& shared, Fetch fetch = nullptr)
        : m_shared(shared), m_fetch(std::move(fetch))
    {
    }

    int32_t GetResultState(int32_t team) override;
    bool IsCompleteEnough() override;
    bool IsIdleSearch() override;
    bool FetchBest(int32_t team, VOR::CAIDecision& out) override;
    bool FetchSelected(int32_t team, VOR::CAIDecision& out, bool skipPasses, bool computerOnly) override;
    void RequestNewWork(int32_t mode) override;
    bool IsNewWorkRequested() override;
    void RequestStop() override;

private:
    CAISharedWork& m_shared;
    Fetch m_fetch;
};

} // namespace AI
