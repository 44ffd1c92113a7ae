// The network duel's action list: order, run and purge.
#include "game/network/NetActionList.h"

#include "game/network/NetActions.h"

#include <algorithm>

namespace NET {

namespace {

// Stamp a was sent after stamp b by the same machine (the counter wraps).
bool Later(uint32_t a, uint32_t b) { return int32_t(a - b) > 0; }

} // namespace

bool CNetActionList::Add(NetQueuedAction action)
{
    if (m_actions.size() >= NET_ACTION_LIST_MAX) {
        ++m_counts.refused;
        return false;
    }
    // Before the sender's first action with a later stamp, else at the end (arrival order).
    auto at = std::find_if(m_actions.begin(), m_actions.end(), [&](const NetQueuedAction& a) {
        return a.senderMember == action.senderMember && Later(a.stamp, action.stamp);
    });
    m_actions.insert(at, std::move(action));
    return true;
}

void CNetActionList::RemoveFront(size_t count)
{
    m_actions.erase(m_actions.begin(), m_actions.begin() + std::ptrdiff_t(std::min(count, m_actions.size())));
}

void CNetActionList::Clear()
{
    m_actions.clear();
    m_counts = NetActionListCounts{};
}

bool CNetActionList::OutOfReach(const NetQueuedAction& a, const INetActionDuel& duel, uint32_t nowMs)
{
    if (nowMs - a.receivedMs > NET_ACTION_MAX_AGE_MS) return true;
    if (!a.action) return false;
    const NetActionWait w = a.action->WaitsFor();
    switch (w.kind) {
    case NetActionWait::UNDO_POSITION: return w.position - duel.UndoPosition() > NET_ACTION_MAX_LEAD;
    case NetActionWait::TURN_AND_STEP: return w.turn - duel.Turn() > NET_ACTION_MAX_TURN_LEAD;
    default: return false;
    }
}

uint32_t CNetActionList::Run(INetActionDuel& duel, uint32_t nowMs, bool client)
{
    m_counts.executed = 0;
    if (duel.PresentationWaiting()) return 0;
    size_t finished = 0;
    for (NetQueuedAction& a : m_actions) {
        if (!a.action) {
            // Nothing to run: it only held its place.
            a.done = true;
        } else if (a.action->Execute(duel) == NetActionResult::DONE) {
            a.done = true;
        } else if (OutOfReach(a, duel, nowMs)) {
            // It would hold the list forever: dropped, and a client has lost step with the host.
            a.done = true;
            ++m_counts.dropped;
            if (client) m_counts.resyncWanted = true;
            ++finished;
            continue;
        } else {
            break;
        }
        ++finished;
        ++m_counts.executed;
        if (NetActionLimitedPerFrame(a.kind)) break;
    }
    RemoveFront(finished);
    return m_counts.executed;
}

} // namespace NET
