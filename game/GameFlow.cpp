#include "game/GameFlow.h"

namespace {
GameFlow* g_flow = nullptr;
}

GameFlow::GameFlow() { g_flow = this; }

GameFlow::~GameFlow()
{
    if (g_flow == this) g_flow = nullptr;
}

GameFlow* GameFlow::Get() { return g_flow; }

void GameFlow::SetState(int32_t newState, int32_t value)
{
    state = newState;
    if (m_changed) m_changed(newState, value);
    if (newState == STATE_LEAVE_DUEL && value == 1) {
        inDuel = false;
        duelStarted = false;
        if (m_leaveDuel) m_leaveDuel();
    }
}
