#include "ai/WorkSnapshot.h"

namespace AI {

CAIWorkSnapshot& CAIWorkSnapshot::operator=(const CAIWorkSnapshot& other)
{
    if (this == &other) return *this;
    duel = other.duel;
    undoPosition = other.undoPosition;
    streamReset.store(other.streamReset.load());
    streamOffset = other.streamOffset;
    streamRecordsRead = other.streamRecordsRead;
    resolvingEntryId = other.resolvingEntryId;
    resolvingListIds = other.resolvingListIds;
    decisionQueues = other.decisionQueues;
    pendingDamage = other.pendingDamage;
    inProgress = other.inProgress;
    pendingPrompt = other.pendingPrompt;
    promptWords = other.promptWords;
    return *this;
}

} // namespace AI
