/*
 * Keeps the most recently constructed flow reachable through Get and carries out state changes: a
 * pending end may replace the requested state, then the metrics, the change hook and the duel's
 * teardown follow in that order.
 */
#include "game/GameFlow.h"

namespace {
GameFlow* g_flow = nullptr;
}

GameFlow::GameFlow() { g_flow = this; }

GameFlow::~GameFlow()
{
    // A flow constructed later may own the pointer by now; it is then left alone.
    if (g_flow == this) g_flow = nullptr;
}

GameFlow* GameFlow::Get() { return g_flow; }

int32_t GameFlow::FilterState(int32_t requested) const
{
    const int32_t pending = m_pendingEnd ? m_pendingEnd() : 0;
    // While an end is pending, requests 7 and 20 alone get through; a request for 4 turns into the
    // pending state.
    if (pending != 0 && requested != 7 && requested != 20) return pending;
    return requested;
}

void GameFlow::SetState(int32_t requested, int32_t value)
{
    const int32_t newState = FilterState(requested);
    state = newState;
    if (newState != STATE_UNMETERED && m_metrics) m_metrics(newState);
    if (m_changed) m_changed(newState, value);
    if (newState == STATE_LEAVE_DUEL && value == 1) {
        // Both flags are down before the hook runs, so the teardown already sees no duel in
        // progress.
        inDuel = false;
        duelStarted = false;
        if (m_leaveDuel) m_leaveDuel();
    }
}
