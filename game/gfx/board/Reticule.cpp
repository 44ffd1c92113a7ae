/*
 * Keeps a reticule's current, previous and awaited entities consistent as it moves or an entity
 * goes; the pointers are only compared, never dereferenced.
 */
#include "game/gfx/board/Reticule.h"

namespace GFX {

void Reticule::MoveTo(TableEntity* entity, float now)
{
    // Moving to the same entity again keeps the previous one but still updates the move time.
    if (entity != m_current)
        m_previous = m_current;
    m_current = entity;
    m_shown = entity != nullptr;
    m_lastMoveTime = now;
    // Arriving at the awaited entity ends the wait; a pending blocker stays.
    if (entity != nullptr && entity == m_pending) {
        m_pending = nullptr;
        m_movePending = false;
    }
}

void Reticule::Detach(const TableEntity* entity)
{
    if (entity == nullptr)
        return;
    if (m_current == entity) {
        m_current = nullptr;
        m_shown = false;
    }
    if (m_previous == entity)
        m_previous = nullptr;
    if (m_pending == entity) {
        m_pending = nullptr;
        m_movePending = false;
    }
    if (m_pendingBlocker == entity)
        m_pendingBlocker = nullptr;
}

void Reticule::ClearPending()
{
    m_pending = nullptr;
    m_pendingBlocker = nullptr;
    m_movePending = false;
}

void Reticule::SetColourState(int32_t state)
{
    if (state == m_colourState)
        return;
    m_previousColourState = m_colourState;
    m_colourState = state;
}

} // namespace GFX
