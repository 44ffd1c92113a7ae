#include "ai/SharedWork.h"

#include "ai/SearchContext.h"
#include "ai/Workers.h"
#include "rules/duel/Duel.h"
#include "rules/duel/UndoBuffer.h"

namespace AI {

void CAISharedWork::Service(CSearchContext& worker0)
{
    CSearchWorkers* workers = worker0.workers;
    if (!workers) return;
    if (workers->GetMainDuel().GetUndoBuffer().IsRewinding()) return;
    // A new search of the main thread starts the machine again.
    if (newWorkRequest.exchange(false)) {
        hold = false;
        step = STEP_START;
    }
    if (decisionMode.load() == 0) {
        if (stopRequest.exchange(false)) step = STEP_START;
        if (restartRequest.exchange(false)) step = STEP_REBUILD;
    }
    switch (step.load()) {
    case STEP_REBUILD:
    case STEP_START:
        for (auto& value : status) value = 0;
        workers->RequestWorkersRestart();
        waitStart = static_cast<float>(workers->Now());
        if (decisionMode.load() != 1) nonComputerPending = false;
        step = STEP_WAIT_FOR_WORKER0;
        break;
    case STEP_WAIT_FOR_WORKER0:
        if (worker0.state.load() == CSearchContext::STATE_IDLE && !worker0.restart.load()) {
            step = STEP_BUILD_SETS;
        } else if (workers->Now() - waitStart > WORKER0_WAIT_SECONDS) {
            stopRequest = true;
            restartRequest = false;
        }
        break;
    default:
        break;
    }
}

} // namespace AI
