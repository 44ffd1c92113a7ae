// The player controller's zoom controls: each is written to the zoom trace as it arrives, then
// goes to the zoom request that the seat's attention names.
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/controller/ZoomEntity.h"
#include "game/gfx/controller/ZoomRequests.h"

#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"

#include <algorithm>

namespace GFX {

namespace {

bool IsZoomOut(int32_t control) { return control == Control::FLOW_ZOOM_OUT || control == Control::FLOW_ZOOM_OUT_B; }

} // namespace

float PlayerController::LastPlayedCardProgress(const CCard* card, float now)
{
    if (card == nullptr) return 0.0f;
    // The card on its way in or back: how far its leg has gone.
    const float leg = card->FlightProgress(now);
    if (leg >= 0.0f) return std::min(leg, 1.0f);
    // At rest: up before the seat, or not presented at all (on the table, or back there).
    return card->IsPresentedToSeat() ? 1.0f : 0.0f;
}

float PlayerController::GetLastPlayedCardProgress() const
{
    ZoomRequests* zoom = m_hooks.Zoom();
    return LastPlayedCardProgress(zoom != nullptr ? zoom->LastPlayed().shown : nullptr, m_hooks.Now());
}

bool PlayerController::IsZoomControl(int32_t control)
{
    switch (control) {
    case Control::GAME_LAST_PLAYED_CARD:
    case Control::FLOW_ZOOM_IN:
    case Control::FLOW_ZOOM_OUT:
    case Control::FLOW_ZOOM_OUT_B:
    case Control::FLOW_BROWSE_CARDS:
    case Control::FLOW_ZOOM_TO_ABILITY: return true;
    default: return false;
    }
}

void PlayerController::RecordZoomControl(const ControllerSeat& seat, int32_t control)
{
    ZoomEntity* trace = m_hooks.ZoomTrace();
    if (trace == nullptr || seat.player == nullptr || !IsZoomControl(control)) return;
    const TableEntity* current = m_table != nullptr ? m_table->GetReticule(seat.seat).Current() : nullptr;
    trace->Assign(current, nullptr, seat.player, control);
}

bool PlayerController::DispatchZoomControl(const ControllerSeat& seat, int32_t control, bool& acted)
{
    acted = false;
    ZoomRequests* zoom = m_hooks.Zoom();
    if (zoom == nullptr || m_table == nullptr || seat.player == nullptr) return false;
    const VOR::CPlayer& player = *seat.player;
    const int32_t area = GetFocusArea(seat.seat);

    // The last-played display takes its controls before this (OnControl's played-card handlers).
    // The recently played card the seat looks at zooms in; its zoom-out is the card's own.
    if (area == AREA_CRP && control == Control::FLOW_ZOOM_IN && zoom->LastPlayed().shown == nullptr) {
        acted = zoom->AttemptToZoomInCardRecentlyPlayed(player);
        return true;
    }

    switch (area) {
    case AREA_HAND: {
        // The row the seat looks at: its own hand or, in a split screen, a partner's.
        const VOR::CPlayer* owner = m_table->GetHandRow(seat.seat).player;
        if (owner == nullptr) owner = &player;
        if (control == Control::FLOW_ZOOM_IN) {
            acted = zoom->AttemptToZoomInHandCard(player, owner);
            return true;
        }
        if (IsZoomOut(control)) {
            acted = zoom->AttemptToZoomOutHandCard(player, owner);
            if (acted) m_hooks.PauseSuppress() = true;
            return true;
        }
        return false;
    }
    case AREA_BROWSER:
        if (control == Control::FLOW_ZOOM_IN) {
            acted = zoom->AttemptToZoomInBrowserCard(player);
            return true;
        }
        if (IsZoomOut(control)) {
            acted = zoom->AttemptToZoomOutBrowserCard(player);
            if (acted) m_hooks.PauseSuppress() = true;
            return true;
        }
        return false;
    default: break;
    }

    // The table: what the reticule rests on.
    const TableEntity* current = m_table->GetReticule(seat.seat).Current();
    if (current == nullptr || current->kind == TableEntity::KIND_EMPTY) return false;
    switch (control) {
    case Control::FLOW_ZOOM_IN:
        // A seat whose focus came back to the table (code 19) has it once it acts there.
        if (m_table->GetSeatView(seat.seat).code == TableView::STATE_TABLE_HIGHLIGHT)
            m_table->SetViewCode(player, TableView::STATE_TABLE_HIGHLIGHTED);
        acted = zoom->AttemptToZoomInTableCard(player);
        return true;
    case Control::FLOW_ZOOM_OUT:
    case Control::FLOW_ZOOM_OUT_B:
        acted = zoom->AttemptToZoomOutTableCard(player);
        if (acted) m_hooks.PauseSuppress() = true;
        return true;
    case Control::FLOW_ZOOM_TO_ABILITY: acted = zoom->AttemptToZoomToAbility(player); return true;
    case Control::FLOW_BROWSE_CARDS:
        // A graveyard or exile pile opens the zone browser on it (the table zoom-in's pile case).
        if (current->kind != TableEntity::KIND_BROWSER_PILE) return false;
        acted = zoom->AttemptToZoomInTableCard(player);
        return true;
    default: return false;
    }
}

} // namespace GFX
