// Reticule: a seat's targeting reticule on the table: the entity it is on, the one before and
// the one a move waits for, and its colour state (the settings' reticule colours by index).
// The table view tells every reticule when an entity goes, so none points at a released model.
#pragma once

#include <cstdint>

namespace GFX {

class TableEntity;

class Reticule {
public:
    // Colour states: indexes into GfxSettings::reticuleColours.
    enum ColourState : int32_t {
        COLOUR_OFF = 0,
        COLOUR_NORMAL_SELECT = 1,
        COLOUR_FREE_MODE = 2,
        COLOUR_CHOOSE_PERMANENT = 3,
        COLOUR_TARGET_PERMANENT = 4,
        COLOUR_TARGET_DISCARD = 5,
        COLOUR_WAITING_RESPONSE = 6,
    };

    explicit Reticule(int32_t seat) : m_seat(seat) {}

    // Onto an entity (shown) or off the table (null: hidden).
    void MoveTo(TableEntity* entity, float now);
    // Forgets an entity that goes, wherever the reticule holds it.
    void Detach(const TableEntity* entity);
    // A declaration was made: nothing waits any more.
    void ClearPending();
    void SetPending(TableEntity* entity)
    {
        m_pending = entity;
        m_movePending = entity != nullptr;
    }
    void SetColourState(int32_t state);

    int32_t Seat() const { return m_seat; }
    TableEntity* Current() const { return m_current; }
    TableEntity* Previous() const { return m_previous; }
    TableEntity* Pending() const { return m_pending; }
    TableEntity* PendingBlocker() const { return m_pendingBlocker; }
    void SetPendingBlocker(TableEntity* entity) { m_pendingBlocker = entity; }
    bool Shown() const { return m_shown; }
    bool MovePending() const { return m_movePending; }
    int32_t ColourState() const { return m_colourState; }
    int32_t PreviousColourState() const { return m_previousColourState; }
    float LastMoveTime() const { return m_lastMoveTime; }

private:
    int32_t m_seat = 0;
    TableEntity* m_current = nullptr;
    TableEntity* m_previous = nullptr;
    TableEntity* m_pending = nullptr;
    TableEntity* m_pendingBlocker = nullptr;
    float m_lastMoveTime = 0.0f;
    int32_t m_colourState = COLOUR_OFF;
    int32_t m_previousColourState = COLOUR_OFF;
    bool m_shown = false;
    bool m_movePending = false;
};

} // namespace GFX
