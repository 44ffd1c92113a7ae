/*
 * Answers the payment preview's questions from live state, looked up afresh on each call; the hint
 * counter is the one member changed here. Questions that carry a seat number first pass through
 * Serves, and another seat gets the empty answer (0 or null). Past that gate the table, the
 * settings and the seat's controller are indexed with the seat's own Hooks().Seat(), not with the
 * number the caller gave.
 */
#include "game/gfx/controller/SeatPaymentView.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/hud/HintManager.h"

#include "engine/system/Clock.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Query.h"
#include "rules/duel/QueryPool.h"

namespace GFX {

namespace {

VOR::CObject* ObjectOf(const CCard* card) { return card != nullptr ? &card->Object() : nullptr; }

} // namespace

// The caller's number is compared with the player's global index, so that is the number to pass
// in. A seat with no player serves nobody.
bool SeatPaymentView::Serves(int32_t seat) const
{
    const VOR::CPlayer* player = m_seat.Hooks().Player();
    return player != nullptr && player->GetGlobalIndex() == seat;
}

double SeatPaymentView::SystemSeconds() const { return m_clock ? m_clock() : double(qv_Time_SystemSeconds()); }

int32_t SeatPaymentView::FocusArea(int32_t seat) const
{
    if (!Serves(seat)) return 0;
    return m_seat.Controller().GetFocusArea(m_seat.Hooks().Seat());
}

VOR::CObject* SeatPaymentView::QueryCard(int32_t seat) const
{
    if (!Serves(seat)) return nullptr;
    const VOR::CPlayer* player = m_seat.Hooks().Player();
    // The first open query of this player that has an object wins. An open query without an object
    // does not end the search, so a later entry can still supply the card.
    for (const VOR::PendingQuery& entry : m_seat.Hooks().Player()->GetDuel()->GetQueryPool().GetPending()) {
        const VOR::CQueryBase* query = entry.query;
        if (query == nullptr || query->GetPlayer() != player) continue;
        if (query->IsAnswered() || query->IsCancelled() || query->IsSubmitted()) continue;
        if (query->GetObject() != nullptr) return query->GetObject();
    }
    return nullptr;
}

VOR::CObject* SeatPaymentView::BrowserCard(const VOR::CPlayer& player) const
{
    return ObjectOf(m_presentation.Table().GetBrowserRow(player.GetSeatIndex()).GetSelectedCard());
}

VOR::CObject* SeatPaymentView::HandCard(int32_t seat, bool& halfZoomed) const
{
    halfZoomed = false;
    if (!Serves(seat)) return nullptr;
    // The hand row of the player the seat's focus is on: its own, or a partner's it looks at.
    const int32_t own = m_seat.Hooks().Seat();
    const int32_t target = m_seat.Controller().GetFocusTarget(own);
    // A focus target outside 0 to 3, such as -1, falls back to the seat's own row, which keeps the
    // row index in range.
    CardRow& row = m_presentation.Table().GetHandRow(target >= 0 && target < 4 ? target : own);
    // True both while the row moves to half zoom and once it rests there.
    halfZoomed = row.state == CardRow::STATE_HAND_HALF_ZOOM || row.state == CardRow::STATE_HAND_HALF_ZOOMED;
    return ObjectOf(row.GetSelectedCard());
}

VOR::CObject* SeatPaymentView::LastPlayedCard(int32_t seat) const
{
    if (!Serves(seat)) return nullptr;
    return m_presentation.Settings().playerLastCard[size_t(m_seat.Hooks().Seat() & 3)];
}

VOR::CObject* SeatPaymentView::ReticuleCard(int32_t seat) const
{
    if (!Serves(seat)) return nullptr;
    const TableEntity* entity = m_presentation.Table().GetReticule(m_seat.Hooks().Seat()).Current();
    if (entity == nullptr) return nullptr;
    if (entity->card != nullptr) return ObjectOf(entity->card);
    // A library: its top card.
    if (entity->pileKind == TableEntity::PILE_LIBRARY && entity->pileOwner != nullptr)
        if (const auto* library = entity->pileOwner->GetZoneList(VOR::ZONE_LIBRARY); library && !library->empty())
            return library->front();
    return nullptr;
}

// The planar die's activator is highlighted while the seat's pointer rests on it: the pointer
// switches the activator's highlight and keeps the same state.
bool SeatPaymentView::DieHighlighted() const { return m_seat.Attached() && m_seat.Controller().Pointer().dieHighlighted; }

// The rules keep no pending ability activation for the presentation to retry: none is pending.
bool SeatPaymentView::HasPendingActivation(const VOR::CObject&) const { return false; }

bool SeatPaymentView::ShownAsPlane(const VOR::CObject& card) const
{
    // The cast gives null for a card without a model and for a model that is not a CCard; both
    // answer false.
    const auto* model = dynamic_cast<const CCard*>(card.GetCardModel());
    return model != nullptr && model->GetDisplayKind() == CCard::DISPLAY_PLANE;
}

void SeatPaymentView::ShowInGameHint(const VOR::CTeam* team, int32_t kind)
{
    // Counted before the null check, so a view without a hint manager still counts the request.
    ++m_hintsAsked;
    if (m_hints != nullptr) m_hints->ShowInGameHint(team, kind, false, false);
}

} // namespace GFX
