/*
 * Carries out for one attached seat what its message boxes need from the board: answering the
 * opening hand, moving the focus, zooming the card in question and stepping back afterwards.
 * Requests that name a player pass through Served, which drops those for another player or a
 * detached seat. ZoomCard brings a card up through the hand row's states or through the table's
 * view code and the card's placement; RestoreFocusAfterQuery later takes that back and clears the
 * activator's record. The remaining queries only read the table, the pending questions and the
 * mouse pointer.
 */
#include "game/gfx/controller/SeatBoxController.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/hud/ZoomRecord.h"
#include "game/gfx/settings/Hotspots.h"

#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"

namespace GFX {

namespace {

// The table view codes of a seat looking closely at a card.
constexpr int32_t VIEW_CARD_ZOOM = 22;
constexpr int32_t VIEW_TABLE_LOOK = 23;
constexpr int32_t VIEW_CARD_LOOK = 24;

// The mask keeps the index within 0..3 for the per-seat lookups; 5 would become 1.
int32_t SeatIndexOf(const VOR::CPlayer& player) { return player.GetSeatIndex() & 3; }

// Matches by the object's address, so two copies of the same card stay distinct. Empty slots are
// skipped but still counted in the index; -1 means the object is not in the row.
int32_t IndexInRow(const CardRow& row, const VOR::CObject& object)
{
    const std::vector<CCard*>& cards = row.Cards();
    for (size_t i = 0; i < cards.size(); ++i)
        if (cards[i] && &cards[i]->Object() == &object) return int32_t(i);
    return -1;
}

} // namespace

bool SeatBoxController::Attached() const { return m_seat.Attached(); }

// Hands back the seat's own pointer, which is not const, so a const caller such as IsHandSelecting
// can use it too. Null covers no player, a detached seat and a foreign player at once, so callers
// need a single test.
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
    // Runs after either answer; without it the hooks would stay null and the seat's later actions
    // would find no board.
    m_seat.Hooks().SetBoardHooks(&m_seat.Board());
}

void SeatBoxController::ResetHeldControls(int32_t seat)
{
    // Attached is tested first because the hooks are reached through the seat; a call for another
    // seat leaves this one's held controls alone.
    if (Attached() && seat == m_seat.Hooks().Seat()) m_seat.Controller().ResetHeldControls(seat);
}

void SeatBoxController::FocusHand(VOR::CPlayer* player)
{
    // The GFX:: prefix is needed: inside the class the member of the same name hides the free
    // function.
    if (VOR::CPlayer* own = Served(player)) GFX::FocusHand(m_presentation.Table(), *own);
}

void SeatBoxController::ReturnFocusToTable(VOR::CPlayer* player)
{
    if (VOR::CPlayer* own = Served(player)) GFX::ReturnFocusToTable(m_presentation.Table(), *own);
}

void SeatBoxController::clearActivator() const
{
    // An unset callback and one that returns no record both end here without effect.
    if (ZoomRecord* record = m_activator ? m_activator() : nullptr) record->Clear();
}

bool SeatBoxController::HasOpenBoxQuestion(const VOR::CPlayer& player) const
{
    VOR::CDuel* duel = player.GetDuel();
    if (!duel) return false;
    // A query can still be listed after it was answered or cancelled, so both flags are tested as
    // well as the player and the kind.
    for (const VOR::PendingQuery& entry : duel->GetQueryPool().GetPending()) {
        const VOR::CQueryBase* query = entry.query;
        if (query && query->GetPlayer() == &player && query->GetKind() == VOR::QUERY_MESSAGE_BOX && !query->IsAnswered() &&
            !query->IsCancelled())
            return true;
    }
    return false;
}

// Undoes the close look once a question about the object is over. A hand card is handled through
// its row, any other card only if its model has the focus; the activator's record is cleared in
// either case, even when nothing on the board had to change.
void SeatBoxController::RestoreFocusAfterQuery(VOR::CPlayer* player, VOR::CObject* object)
{
    VOR::CPlayer* own = Served(player);
    if (!own || !object) return;
    TableView& table = m_presentation.Table();
    GfxSettings* settings = &m_presentation.Settings();
    const int32_t seat = SeatIndexOf(*own);
    if (object->GetZone() == VOR::ZONE_HAND) {
        CardRow& row = table.GetHandRow(seat);
        if (row.IsOpen()) row.SetState(CardRow::STATE_HAND_UNZOOM, settings);
    } else if (auto* model = dynamic_cast<CCard*>(object->GetCardModel()); model && model->HasFocus()) {
        // The close look at the card steps back to the table look; the card lies on the table
        // for the seat again.
        if (table.GetSeatView(seat).code == VIEW_CARD_LOOK) {
            settings->SetHoveredCard(nullptr);
            table.SetViewCode(*own, VIEW_TABLE_LOOK);
        }
        // Done whatever the view code was, so a placement of kind 3 or 4 left by ZoomCard goes
        // back to 0 even if the seat was not in the card look.
        CardPlacement& placement = model->placements[CCard::TABLE_PLACEMENT];
        placement.kind = 0;
        placement.set = true;
        placement.seat = seat;
    }
    clearActivator();
}

// Brings a card up for the seat, either asked for (onRequest) or because a box opened. An unasked
// zoom gives way to whatever the seat is already looking at, while an asked one goes ahead. Past
// the first guard, each way out commits one result code to the trace, if there is one.
void SeatBoxController::ZoomCard(VOR::CPlayer* player, VOR::CObject* card, bool onRequest)
{
    VOR::CPlayer* own = Served(player);
    if (!own || !card) return;
    TableView& table = m_presentation.Table();
    GfxSettings* settings = &m_presentation.Settings();
    const int32_t seat = SeatIndexOf(*own);
    const bool inHand = card->GetZone() == VOR::ZONE_HAND;
    auto* model = dynamic_cast<CCard*>(card->GetCardModel());
    // A hand card is not looked up on the table, so the trace is given a null entity for it.
    TableEntity* entity = inHand ? nullptr : table.FindEntityForCard(*card);
    ZoomEntity* trace = m_seat.Hooks().ZoomTrace();
    // Filled before the checks, so a refused zoom is recorded with its card and area too.
    if (trace) {
        trace->Assign(entity, model, own, -1);
        trace->SetRequest(ZOOM_LABEL, ZA_ZOOM_IN, inHand ? AREA_HAND : AREA_TABLE);
    }
    // Returns nothing, which lets the void function leave with "return result(...)" in one
    // statement, and takes care of a missing trace.
    const auto result = [trace](int32_t code) {
        if (trace) trace->CommitResult(code);
    };
    CardRow& row = table.GetHandRow(seat);
    const int32_t code = table.GetSeatView(seat).code;
    // Relies on the three view codes being consecutive, 22 to 24; a new close-look code outside
    // that range would not be noticed here.
    const bool looking = code >= VIEW_CARD_ZOOM && code <= VIEW_CARD_LOOK;
    const bool rowZooming = row.state >= CardRow::STATE_HAND_ZOOM && row.state <= CardRow::STATE_HAND_HALF_ZOOMED;
    if (!onRequest && (looking || rowZooming)) return result(ZR_FAILED_WRONG_STATE);
    // A target question's instruction box does not hold its spell up: zoomed, the table would keep
    // the reticule and the pointer off the choices (the arrows and clicks would reach nothing).
    if (!onRequest && !inHand && m_seat.Hooks().OpenTargetQuery() != nullptr) return result(ZR_FAILED_WRONG_STATE);
    if (inHand) {
        // The hand takes the focus before the row is searched and its selection changed; a card
        // missing from the row therefore fails with the focus already moved.
        if (!GFX::FocusHand(table, *own)) return result(ZR_FAILED);
        const int32_t index = IndexInRow(row, *card);
        if (index < 0) return result(ZR_FAILED_NO_CARD);
        // A card that is already selected is not selected again.
        if (index != row.selected) row.Select(index, m_seat.Hooks().Now());
        row.SetState(CardRow::STATE_HAND_HIGHLIGHTED, settings);
        if (onRequest) {
            row.SetState(CardRow::STATE_HAND_ZOOM, settings);
        } else {
            // The order counts: the row is set to zoomed first and is then left in the half zoom,
            // whereas an asked zoom starts from the highlighted state.
            row.SetState(CardRow::STATE_HAND_ZOOMED, settings);
            row.SetState(CardRow::STATE_HAND_HALF_ZOOM, settings);
        }
        return result(ZR_SUCCESS);
    }
    // Only table cards need both an entity and a model; a hand card was finished above without
    // either being tested.
    if (!entity || !model) return result(ZR_FAILED_NO_CARD);
    if (entity->kind == TableEntity::KIND_STACK_OTHER) return result(ZR_FAILED_WRONG_CARD_STATE);
    // Comes before the view code and the placement are touched, so a card that cannot take the
    // focus leaves both as they were.
    if (!GFX::FocusCardOnTable(table, *own, *card)) return result(ZR_FAILED_NO_CARD);
    settings->SetHoveredCard(nullptr);
    table.SetViewCode(*own, VIEW_CARD_ZOOM);
    // Asked: an ordinary zoom; at a box's opening the card is held up for the question (3) or
    // for the box alone (4).
    CardPlacement& placement = model->placements[CCard::TABLE_PLACEMENT];
    placement.kind = onRequest ? 0 : HasOpenBoxQuestion(*own) ? 3
                                                              : 4;
    placement.set = true;
    placement.seat = seat;
    // The zoom requests are optional: without them the view and placement still change and the
    // result is still a success.
    if (ZoomRequests* zoom = m_seat.Hooks().Zoom()) zoom->ZoomToCard(model, own);
    result(ZR_SUCCESS);
}

bool SeatBoxController::IsHandSelecting(VOR::CPlayer* player) const
{
    VOR::CPlayer* own = Served(player);
    if (!own) return false;
    const CardRow& row = m_presentation.Table().GetHandRow(SeatIndexOf(*own));
    // A row that is on hold does not count as selecting, even with its request flag set.
    return row.requestFlag && !row.holdFlag;
}

MessageBoxPointer SeatBoxController::Pointer() const
{
    MessageBoxPointer p;
    if (!Attached()) return p;
    const MousePointer& mouse = m_seat.Controller().Pointer();
    const VOR::CPlayer* own = m_seat.Hooks().Player();
    p.present = mouse.hasPlayer && own != nullptr;
    // This is the player's input index, not the masked seat index used for the table lookups
    // above; the two must not be mixed.
    p.seat = own ? own->GetInputIndex() : SEAT_NONE;
    p.held = mouse.leftHeld;
    p.y = mouse.position[1];
    // With no hot spot under the pointer the id is -1.
    p.hotspotId = mouse.hoveredHotspot ? mouse.hoveredHotspot->id : -1;
    return p;
}

void SeatBoxController::OpenInGameMenu(VOR::CPlayer* player)
{
    if (VOR::CPlayer* own = Served(player); own && m_openMenu) m_openMenu(own);
}

const VOR::CCardSpec* SeatBoxController::FocusedCard() const
{
    if (!Attached()) return nullptr;
    const int32_t seat = m_seat.Hooks().Seat() & 3;
    TableView& table = m_presentation.Table();
    const SeatFocus& focus = table.GetSeatFocus(seat);
    const CCard* card = focus.card;
    // In the hand area the row's selection replaces the focus card even when it is null, so an
    // empty selection yields no spec rather than the card last focused on the table.
    if (focus.area == AREA_HAND) card = table.GetHandRow(seat).GetSelectedCard();
    return card ? card->Object().GetSpec() : nullptr;
}

} // namespace GFX
