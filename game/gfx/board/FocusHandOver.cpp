/*
 * Moves a seat's attention between the table, its hand row and the zone browser by rewriting the
 * SeatFocus record, the table view code, the rows' states and the reticule together. Operations
 * that can refuse test for it before they touch that record. They then drop the rows losing focus,
 * either leave the table or come to it, and write the new area. The file-local helpers each change
 * one part of this state, so an operation must combine them to keep area, view code and placements
 * in agreement.
 */
#include "game/gfx/board/FocusHandOver.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/settings/ZoneCards.h"

#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ZoneContainers.h"

namespace GFX {

namespace {

// The mask keeps the result within 0 to 3, so a seat index of 5 is read as seat 1.
int32_t SeatOf(const VOR::CPlayer& player) { return player.GetSeatIndex() & 3; }

void SetArea(SeatFocus& focus, int32_t area)
{
    // Setting the same area again must not overwrite previousArea: after 3 to 10 and then 10
    // again, it still holds 3.
    if (focus.area == area)
        return;
    focus.previousArea = focus.area;
    focus.area = area;
}

// Resets the focus and zoom records before forgetting the card, since focus.card is the link used
// here to find them. The card's other placements stay.
void ClearCardPlacements(SeatFocus& focus)
{
    if (focus.card == nullptr)
        return;
    focus.card->placements[CCard::FOCUS_PLACEMENT] = CardPlacement{};
    focus.card->placements[CCard::ZOOM_PLACEMENT] = CardPlacement{};
    focus.card = nullptr;
}

// The table codes a seat takes when its focus comes to the table: from off the table it is
// coming back; a zoomed card unzooms unless kept.
void ComeToTable(TableView& view, const VOR::CPlayer& player, bool keepZoom)
{
    // Code 0 is treated like off the table. A code that matches neither branch stays, so a seat
    // already at the table does not start coming back again.
    const int32_t code = view.GetSeatView(SeatOf(player)).code;
    if (code == TableView::STATE_TABLE_NORMAL || code == 0)
        view.SetViewCode(player, TableView::STATE_TABLE_HIGHLIGHT);
    else if (code == TableView::STATE_TABLE_ZOOMED && !keepZoom)
        view.SetViewCode(player, TableView::STATE_TABLE_UNZOOM);
}

// Leaves the area alone; callers set it afterwards.
void LeaveTable(TableView& view, const VOR::CPlayer& player)
{
    ClearCardPlacements(view.GetSeatFocus(SeatOf(player)));
    view.SetViewCode(player, TableView::STATE_TABLE_NORMAL);
}

void FocusCard(TableView& view, const VOR::CPlayer& player, CCard& card, TableEntity* entity)
{
    const int32_t seat = SeatOf(player);
    SeatFocus& focus = view.GetSeatFocus(seat);
    // Moving to another card clears the old card's records first. Focusing the same card again
    // skips this, so its zoom placement survives.
    if (focus.card != &card) {
        ClearCardPlacements(focus);
        focus.card = &card;
    }
    CardPlacement& placement = card.placements[CCard::FOCUS_PLACEMENT];
    placement.kind = AREA_TABLE;
    placement.set = true;
    placement.seat = seat;
    view.GetReticule(seat).MoveTo(entity, 0.0f);
}

// The newest card of the last-played ring that is on the table.
bool FocusLastPlayed(TableView& view, const VOR::CPlayer& player)
{
    const PlayedCardRing* ring = view.PlayedCards();
    if (ring == nullptr)
        return false;
    const auto& entries = ring->Entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->card == nullptr || it->card->GetZone() != VOR::ZONE_BATTLEFIELD)
            continue;
        // Being on the battlefield is not enough: without both an entity and a card model the
        // search goes on to the next older entry.
        TableEntity* entity = view.FindEntityForCard(*it->card);
        auto* card = dynamic_cast<CCard*>(it->card->GetCardModel());
        if (entity != nullptr && card != nullptr) {
            FocusCard(view, player, *card, entity);
            return true;
        }
    }
    return false;
}

// Shared body of the moves to the table. With keep, the focused card, its placements and a zoomed
// view code survive; without it they are cleared or unzoomed.
void TableFocus(TableView& view, const VOR::CPlayer& player, bool keep)
{
    const int32_t seat = SeatOf(player);
    DropHandFocus(view, view.GetHandRow(seat));
    DropBrowserFocus(view, player, true);
    SeatFocus& focus = view.GetSeatFocus(seat);
    if (!keep)
        ClearCardPlacements(focus);
    ComeToTable(view, player, keep);
    SetArea(focus, AREA_TABLE);
    focus.target = &player;
    // A failed search is ignored, so the seat can be at the table with no card in focus.
    if (keep && focus.card == nullptr)
        FocusLastPlayed(view, player);
}

} // namespace

bool FocusHand(TableView& view, const VOR::CPlayer& player, uint32_t flags, VOR::CPlayer* handOwner)
{
    const int32_t seat = SeatOf(player);
    CardRow& row = view.GetHandRow(seat);
    // The seat looks into its own hand unless told whose (a team-mate's in a two-headed duel).
    VOR::CPlayer* owner = handOwner != nullptr ? handOwner : const_cast<VOR::CPlayer*>(&player);
    // A row open for a different player is begun again for the wanted owner. This comes before the
    // focus, browser and view code are touched, so a refusal leaves those as they were.
    if (row.state == CardRow::STATE_CLOSED || row.player != owner) {
        if (!row.Begin(owner, VOR::ZONE_HAND))
            return false;
    }
    // Only a plain open hand is highlighted; a row already highlighted or zoomed keeps its state.
    if (row.state == CardRow::STATE_HAND)
        row.SetState(CardRow::STATE_HAND_HIGHLIGHTED, nullptr);
    row.focus = true;
    // Takes back the mark that DropHandFocus leaves on the row.
    row.focusReturned = false;
    if ((flags & FOCUS_KEEP_BROWSER) == 0)
        DropBrowserFocus(view, player, true);
    else
        view.GetBrowserRow(seat).focus = false;
    LeaveTable(view, player);
    SeatFocus& focus = view.GetSeatFocus(seat);
    SetArea(focus, AREA_HAND);
    // The target is the hand's owner, who can differ from the player looking.
    focus.target = owner;
    return true;
}

void FocusTable(TableView& view, const VOR::CPlayer& player) { TableFocus(view, player, false); }

void FocusTableDefault(TableView& view, const VOR::CPlayer& player) { TableFocus(view, player, true); }

bool FocusTableFromHand(TableView& view, const VOR::CPlayer& player)
{
    // Tested first because TableFocus drops the hand and changes the area. True is returned even
    // when no last-played card is found.
    if (view.GetSeatFocus(SeatOf(player)).area != AREA_HAND)
        return false;
    TableFocus(view, player, false);
    FocusLastPlayed(view, player);
    return true;
}

bool FocusZoneBrowser(TableView& view, const VOR::CPlayer& player, bool keepHand)
{
    const int32_t seat = SeatOf(player);
    CardRow& browser = view.GetBrowserRow(seat);
    // The browser is not opened here; it must already be open.
    if (browser.state == CardRow::STATE_CLOSED)
        return false;
    CardRow& hand = view.GetHandRow(seat);
    // A kept hand loses only its focus flag; its state and focusReturned mark stay.
    if (keepHand && hand.IsOpen())
        hand.focus = false;
    else
        DropHandFocus(view, hand);
    browser.focus = true;
    LeaveTable(view, player);
    SetArea(view.GetSeatFocus(seat), AREA_BROWSER);
    return true;
}

// A row that is not dropped keeps its state and focus flag, though the area still becomes NO_AREA.
void FocusNone(TableView& view, const VOR::CPlayer& player, bool dropHand, bool dropBrowser)
{
    const int32_t seat = SeatOf(player);
    if (dropHand)
        DropHandFocus(view, view.GetHandRow(seat));
    if (dropBrowser)
        DropBrowserFocus(view, player, true);
    LeaveTable(view, player);
    SetArea(view.GetSeatFocus(seat), NO_AREA);
}

bool FocusCardOnTable(TableView& view, const VOR::CPlayer& player, const VOR::CObject& object)
{
    TableEntity* entity = view.FindEntityForCard(object);
    auto* card = dynamic_cast<CCard*>(object.GetCardModel());
    if (entity == nullptr || card == nullptr)
        return false;
    const int32_t seat = SeatOf(player);
    DropHandFocus(view, view.GetHandRow(seat));
    DropBrowserFocus(view, player, true);
    SeatFocus& focus = view.GetSeatFocus(seat);
    // Another card zoomed unzooms; the zoomed card itself stays zoomed.
    ComeToTable(view, player, focus.card == card);
    // Must follow ComeToTable, whose keepZoom argument compares with the card focused before. Were
    // focus.card replaced first, the comparison would always hold and another card's zoom would be
    // kept.
    FocusCard(view, player, *card, entity);
    SetArea(focus, AREA_TABLE);
    return true;
}

void ReturnFocusToTable(TableView& view, const VOR::CPlayer& player)
{
    TableFocus(view, player, true);
    view.GetHandRow(SeatOf(player)).focusReturned = true;
}

void DropHandFocus(TableView& view, CardRow& row)
{
    // Highlighted states fall straight back to the plain hand, while zoomed ones pass through the
    // unzoom state. The row is not closed.
    switch (row.state) {
    case CardRow::STATE_HAND_HIGHLIGHT:
    case CardRow::STATE_HAND_HIGHLIGHTED:
        row.SetState(CardRow::STATE_HAND, nullptr);
        break;
    case CardRow::STATE_HAND_ZOOM:
    case CardRow::STATE_HAND_ZOOMED:
    case CardRow::STATE_HAND_HALF_ZOOM:
    case CardRow::STATE_HAND_HALF_ZOOMED:
        row.SetState(CardRow::STATE_HAND_UNZOOM, nullptr);
        break;
    default:
        break;
    }
    row.focus = false;
    row.focusReturned = true;
    const int32_t seat = view.SeatOfRow(row);
    // The area is cleared only if it is the hand, so dropping the hand of a seat at the table
    // leaves its area at 10.
    if (seat >= 0 && view.GetSeatFocus(seat).area == AREA_HAND)
        SetArea(view.GetSeatFocus(seat), NO_AREA);
}

void DropBrowserFocus(TableView& view, const VOR::CPlayer& player, bool close)
{
    const int32_t seat = SeatOf(player);
    CardRow& browser = view.GetBrowserRow(seat);
    browser.focus = false;
    if (close && browser.state != CardRow::STATE_CLOSED)
        browser.Close();
    if (view.GetSeatFocus(seat).area == AREA_BROWSER)
        SetArea(view.GetSeatFocus(seat), NO_AREA);
}

} // namespace GFX
