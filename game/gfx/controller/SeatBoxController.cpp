#include "game/gfx/controller/SeatBoxController.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/PersonSeat.h"

#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

namespace GFX {

namespace {

// The table view codes of a seat looking closely at a card.
constexpr int32_t VIEW_CARD_ZOOM = 22;
constexpr int32_t VIEW_TABLE_LOOK = 23;
constexpr int32_t VIEW_CARD_LOOK = 24;

int32_t SeatIndexOf(const VOR::CPlayer& player) { return player.GetSeatIndex() & 3; }

int32_t IndexInRow(const CardRow& row, const VOR::CObject& object)
{
    const std::vector<CCard*>& cards = row.Cards();
    for (size_t i = 0; i < cards.size(); ++i)
        if (cards[i] && &cards[i]->Object() == &object) return int32_t(i);
    return -1;
}

} // namespace

bool SeatBoxController::Attached() const { return m_seat.Attached(); }

VOR::CPlayer* SeatBoxController::Served(const VOR::CPlayer* player) const
{
    if (!player || !Attached()) return nullptr;
    VOR::CPlayer* own = m_seat.Hooks().Player();
    return own == player ? own : nullptr;
}

void SeatBoxController::KeepHand(VOR::CPlayer* player) { decideOpeningHand(player, true); }

void SeatBoxController::TakeMulligan(VOR::CPlayer* player) { decideOpeningHand(player, false); }

void SeatBoxController::decideOpeningHand(VOR::CPlayer* player, bool keep)
{
    VOR::CPlayer* own = Served(player);
    if (!own) return;
    ControllerSeat seat;
    seat.seat = m_seat.Hooks().Seat();
    seat.player = own;
    // The box plays the opening-hand sounds itself: the seat's own are not played again.
    m_seat.Hooks().SetBoardHooks(nullptr);
    if (keep)
        m_seat.Hooks().KeepHand(seat);
    else
        m_seat.Hooks().TakeMulligan(seat);
    m_seat.Hooks().SetBoardHooks(&m_seat.Board());
}

void SeatBoxController::ResetHeldControls(int32_t seat)
{
    if (Attached() && seat == m_seat.Hooks().Seat()) m_seat.Controller().ResetHeldControls(seat);
}

void SeatBoxController::FocusHand(VOR::CPlayer* player)
{
    if (VOR::CPlayer* own = Served(player)) GFX::FocusHand(m_presentation.Table(), *own);
}

void SeatBoxController::ReturnFocusToTable(VOR::CPlayer* player)
{
    if (VOR::CPlayer* own = Served(player)) GFX::ReturnFocusToTable(m_presentation.Table(), *own);
}

void SeatBoxController::RestoreFocusAfterQuery(VOR::CPlayer* player, VOR::CObject* object)
{
    VOR::CPlayer* own = Served(player);
    if (!own || !object) return;
    TableView& table = m_presentation.Table();
    GfxSettings* settings = &m_presentation.Settings();
    if (object->GetZone() == VOR::ZONE_HAND) {
        CardRow& row = table.GetHandRow(SeatIndexOf(*own));
        if (row.IsOpen()) row.SetState(CardRow::STATE_HAND_UNZOOM, settings);
        return;
    }
    if (table.GetSeatView(SeatIndexOf(*own)).code == VIEW_CARD_LOOK) {
        settings->SetHoveredCard(nullptr);
        table.SetViewCode(*own, VIEW_TABLE_LOOK);
    }
}

void SeatBoxController::ZoomCard(VOR::CPlayer* player, VOR::CObject* card, bool onRequest)
{
    VOR::CPlayer* own = Served(player);
    if (!own || !card) return;
    TableView& table = m_presentation.Table();
    GfxSettings* settings = &m_presentation.Settings();
    const int32_t seat = SeatIndexOf(*own);
    CardRow& row = table.GetHandRow(seat);
    const int32_t code = table.GetSeatView(seat).code;
    const bool looking = code >= VIEW_CARD_ZOOM && code <= VIEW_CARD_LOOK;
    const bool rowZooming = row.state >= CardRow::STATE_HAND_ZOOM && row.state <= CardRow::STATE_HAND_HALF_ZOOMED;
    if (!onRequest && (looking || rowZooming)) return;
    if (card->GetZone() == VOR::ZONE_HAND) {
        if (!GFX::FocusHand(table, *own)) return;
        const int32_t index = IndexInRow(row, *card);
        if (index < 0) return;
        if (index != row.selected) row.Select(index, m_seat.Hooks().Now());
        row.SetState(CardRow::STATE_HAND_HIGHLIGHTED, settings);
        if (onRequest) {
            row.SetState(CardRow::STATE_HAND_ZOOM, settings);
        } else {
            row.SetState(CardRow::STATE_HAND_ZOOMED, settings);
            row.SetState(CardRow::STATE_HAND_HALF_ZOOM, settings);
        }
        return;
    }
    if (!GFX::FocusCardOnTable(table, *own, *card)) return;
    settings->SetHoveredCard(nullptr);
    table.SetViewCode(*own, VIEW_CARD_ZOOM);
}

bool SeatBoxController::IsHandSelecting(VOR::CPlayer* player) const
{
    VOR::CPlayer* own = Served(player);
    if (!own) return false;
    const CardRow& row = m_presentation.Table().GetHandRow(SeatIndexOf(*own));
    return row.requestFlag && !row.holdFlag;
}

const VOR::CCardSpec* SeatBoxController::FocusedCard() const
{
    if (!Attached()) return nullptr;
    const int32_t seat = m_seat.Hooks().Seat() & 3;
    TableView& table = m_presentation.Table();
    const SeatFocus& focus = table.GetSeatFocus(seat);
    const CCard* card = focus.card;
    if (focus.area == AREA_HAND) card = table.GetHandRow(seat).GetSelectedCard();
    return card ? card->Object().GetSpec() : nullptr;
}

} // namespace GFX
