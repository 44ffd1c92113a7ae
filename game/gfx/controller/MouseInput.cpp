/*
 * Turns the mouse pointer's state into focus changes, drags, clicks and zooms for one seat.
 * ElectMouseSeat finds the seat that owns the mouse, and RenderUpdate sorts a held left button
 * into a gesture. A release that turns out to be a click sets m_clickPending, which the next
 * successful election hands out once through clickToSend; PollMouseControls sends the other button
 * and wheel controls. HandleMouseControl offers one control to the layers in turn, from the
 * context menu down to the focused area, and the first to take it ends the search. After a card
 * was played by dragging, EndDrag must run to let it go.
 */
#include "game/gfx/controller/MouseInput.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/Reticule.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/MousePointer.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/settings/Hotspots.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <algorithm>
#include <cmath>

namespace GFX {

namespace {

// The mask keeps the index within the four seats, whatever the player reports: 5 gives 1.
int32_t SeatOf(const VOR::CPlayer& player) { return player.GetSeatIndex() & 3; }

} // namespace

// Takes the first seat of kind 0 or 2 with an input that owns the mouse, and keeps a copy of it in
// m_seat for PollMouseControls to compare against. Returns null when no seat qualifies.
const ControllerSeat* MouseInput::ElectMouseSeat(const std::array<ControllerSeat, 4>& seats, int32_t count,
                                                 bool& clickToSend)
{
    clickToSend = false;
    const ControllerSeat* elected = nullptr;
    for (int32_t i = 0; i < count && i < 4; ++i) {
        const ControllerSeat& seat = seats[size_t(i)];
        if ((seat.kind != 0 && seat.kind != 2) || seat.inputIndex < 0) continue;
        if (!m_services.OwnsMouse(seat.inputIndex)) continue;
        elected = &seat;
        break;
    }
    m_pointer.hasPlayer = elected != nullptr;
    m_seat = elected != nullptr ? *elected : ControllerSeat{};
    // The click is handed out once and then forgotten. Without an elected seat it stays pending
    // until a later call finds one.
    if (elected != nullptr && m_clickPending) {
        clickToSend = true;
        m_clickPending = false;
    }
    return elected;
}

// Sets index only when the card is found, so a caller must not read it after false. A null card is
// never in a row.
bool MouseInput::InRow(const CardRow& row, const CCard* card, int32_t& index)
{
    const auto& cards = row.Cards();
    const auto at = std::find(cards.begin(), cards.end(), card);
    if (card == nullptr || at == cards.end()) return false;
    index = int32_t(at - cards.begin());
    return true;
}

// True means that a card is under the pointer, even if it lies in neither row and no selection
// changed. The browser row is tried before the hand, so a card it shows is handled there.
bool MouseInput::HandleMouseOnHand(const VOR::CPlayer& player, float now)
{
    if (m_pointer.hoveredCard == nullptr) return false;
    const int32_t seat = SeatOf(player);
    CCard* card = m_services.CardModel(*m_pointer.hoveredCard);
    SeatFocus& focus = m_table.GetSeatFocus(seat);
    CardRow& browser = m_table.GetBrowserRow(seat);
    int32_t index = -1;
    if (browser.active && InRow(browser, card, index)) {
        // While the row's state is in its ranges, focus and selection stay as they are, yet the
        // hover still counts as handled and the pointed ability is dropped.
        if (!browser.IsStateInRanges()) {
            if (focus.area != AREA_BROWSER) FocusZoneBrowser(m_table, player, false);
            // Select runs only on a change of card, so a pointer resting on one card doesn't
            // select it again with a new time on each call.
            if (browser.selected != index) browser.Select(index, now);
        }
        m_services.DropPointedAbility(player, ZoomDropAt::ROW_CARD);
        return true;
    }
    CardRow& hand = m_table.GetHandRow(seat);
    // The hand follows the pointer only while the browser is not shown and no local presentation
    // is busy; otherwise the hover would pull the focus away from them.
    if (InRow(hand, card, index) && !browser.shown && !m_services.LocalPresentationBusy()) {
        if (focus.area != AREA_HAND) FocusHand(m_table, player);
        if (hand.selected != index) hand.Select(index, now);
    }
    m_services.DropPointedAbility(player, ZoomDropAt::ROW_CARD);
    return true;
}

// Returns false only when there is no entity under the pointer. Focus is moved before the reticule
// in each branch that moves both.
bool MouseInput::HandleMouseOnTable(const VOR::CPlayer& player, float now)
{
    TableEntity* entity = m_pointer.hoveredEntity;
    if (entity == nullptr) return false;
    const int32_t seat = SeatOf(player);
    SeatFocus& focus = m_table.GetSeatFocus(seat);
    Reticule& reticule = m_table.GetReticule(seat);
    const VOR::CObject* presented = m_services.PresentedCard(seat);
    const bool cardKind = entity->kind == TableEntity::KIND_CARD ||
                          (entity->kind >= TableEntity::KIND_OTHER && entity->kind <= TableEntity::KIND_BROWSER_PILE);
    if (cardKind && presented != nullptr && entity->card != nullptr && &entity->card->Object() == presented) {
        // The card shown to the seat is looked at where it is shown: the reticule goes off.
        if (focus.area != AREA_CRP) FocusTableDefault(m_table, player);
        reticule.MoveTo(nullptr, now);
        m_services.DropPointedAbility(player, ZoomDropAt::TABLE_ENTITY);
        return true;
    }
    // A library that may not be zoomed changes nothing more.
    if (entity->kind == TableEntity::KIND_LIBRARY && entity->GetDisplayState() != TableEntity::LIBRARY_ZOOMABLE)
        return true;
    if (focus.area != AREA_TABLE) FocusTable(m_table, player);
    const int32_t code = m_table.GetSeatView(seat).code;
    // Between the zoom and zoomed states of the table view the reticule stays where it is, so
    // moving the pointer can't change the target of a zoom. It also isn't moved to the entity it
    // is already on.
    if ((code < TableView::STATE_TABLE_ZOOM || code > TableView::STATE_TABLE_ZOOMED) && reticule.Current() != entity)
        reticule.MoveTo(entity, now);
    m_services.DropPointedAbility(player, ZoomDropAt::TABLE_ENTITY);
    return true;
}

// Runs the left button's gesture as a small state machine. The first call with the button held
// picks the drag mode, further calls feed that gesture, and the first call after the release
// decides between a drag and a click. Without a player the mode and the movement are still
// tracked, but the gesture itself does nothing while held.
void MouseInput::RenderUpdate(const VOR::CPlayer* player)
{
    const int32_t seat = player != nullptr ? SeatOf(*player) : -1;
    const int32_t area = player != nullptr ? m_table.GetSeatFocus(seat).area : AREA_HAND;
    VOR::CObject*& drag = m_services.DragCard();
    if (m_pointer.leftHeld) {
        // The mode is chosen once per press and kept until the release, so what the pointer passes
        // over later can't change the kind of gesture.
        if (m_pointer.dragMode == DRAG_NONE && !m_services.TutorialRunning()) {
            int32_t mode = DRAG_RECTANGLE;
            VOR::CObject* card = m_pointer.hoveredCard;
            // The order decides when several things lie under the pointer: a card comes before an
            // entity, an entity before a hot spot, and bare table starts a rectangle. A card of
            // another owner counts here only while the browser has the focus.
            if (card != nullptr && (card->GetOwner() == player || area == AREA_BROWSER)) {
                mode = DRAG_PLAY;
            } else if (m_pointer.hoveredEntity != nullptr) {
                mode = DRAG_PICK;
                m_pointer.pressedEntity = m_pointer.hoveredEntity;
                m_pressed = m_pointer.hoveredEntity;
            } else if (m_pointer.hoveredHotspot != nullptr) {
                mode = DRAG_HUD;
            }
            m_pointer.previousDragMode = m_pointer.dragMode;
            m_pointer.dragMode = mode;
            m_pressX = m_pointer.position[0];
            m_pressY = m_pointer.position[1];
            m_pressMoved = false;
            m_picked.clear();
            m_pickedDone = false;
            m_playedByDrag = nullptr;
        }
        // Movement is latched: once the pointer has been more than DRAG_PIXELS away on either
        // axis, coming back to the press position doesn't make the gesture a click again.
        m_pressMoved = m_pressMoved || std::abs(m_pointer.position[0] - m_pressX) > DRAG_PIXELS ||
                       std::abs(m_pointer.position[1] - m_pressY) > DRAG_PIXELS;
        if (player == nullptr) return;
        switch (m_pointer.dragMode) {
        case DRAG_PLAY: {
            if (drag != nullptr || m_services.HasOpenBox(*player) || m_services.ContextMenuOpen() || area != AREA_HAND)
                break;
            CardRow& hand = m_table.GetHandRow(seat);
            CCard* selected = hand.GetSelectedCard();
            const VOR::CObject* card = m_pointer.hoveredCard;
            const VOR::CPlayer* controller =
                card != nullptr ? (card->GetController() != nullptr ? card->GetController() : card->GetOwner()) : nullptr;
            // The drag starts only with the card the hand row has selected, controlled by the
            // player and with the row's state out of its ranges. The selection matters because the
            // release plays whatever the row has selected, not the dragged object.
            if (card != nullptr && selected != nullptr && &selected->Object() == card && controller == player &&
                !hand.IsStateInRanges()) {
                // The card is taken up at once, before the pointer has moved; a release without
                // movement puts it back below and becomes a click.
                drag = m_pointer.hoveredCard;
                m_services.HoldDrag(false);
                m_dragEnded = false;
            }
            break;
        }
        case DRAG_PICK:
            if (m_picked.empty() && m_pointer.pressedEntity != nullptr) {
                TableEntity* e = m_pointer.pressedEntity;
                // A library has no single card of its own, so its front card is picked, or none if
                // it is empty. The pick is made once, as m_picked is filled from then on.
                CCard* card = e->kind == TableEntity::KIND_LIBRARY ? (e->cards.empty() ? nullptr : e->cards.front()) : e->card;
                if (card != nullptr) m_picked.push_back(&card->Object());
            }
            break;
        case DRAG_RECTANGLE:
            if (!m_services.LocalPresentationBusy()) {
                // The minimum and maximum let the rectangle be drawn in any direction: pressed at
                // (300, 200) with the pointer now at (100, 260), it spans 100 to 300 across and
                // 200 to 260 down.
                const float left = std::min(m_pointer.leftPressPosition[0], m_pointer.position[0]);
                const float right = std::max(m_pointer.leftPressPosition[0], m_pointer.position[0]);
                const float top = std::min(m_pointer.leftPressPosition[1], m_pointer.position[1]);
                const float bottom = std::max(m_pointer.leftPressPosition[1], m_pointer.position[1]);
                // The selection is rebuilt on each call, so cards the rectangle no longer covers
                // drop out of it.
                m_picked.clear();
                m_services.SelectInRectangle(left, top, right, bottom, m_picked);
                m_services.MarkCards(seat, m_picked);
            }
            break;
        default: break;
        }
        return;
    }
    // Released: the gesture that ran decides. The pointer's button edge (SetLeftHeld) may have
    // moved the mode to the previous one already.
    const int32_t ran = m_pointer.dragMode != DRAG_NONE ? m_pointer.dragMode : m_pointer.previousDragMode;
    if (ran == DRAG_NONE) return;
    // The mode is cleared here and previousDragMode at the end, so the next call with the button
    // up finds no gesture and the release is handled once.
    m_pointer.previousDragMode = ran;
    m_pointer.dragMode = DRAG_NONE;
    // A press let go where it was pressed, never moved away, is a click on the card, not a drag.
    const bool moved = m_pressMoved || std::abs(m_pointer.position[0] - m_pressX) > DRAG_PIXELS ||
                       std::abs(m_pointer.position[1] - m_pressY) > DRAG_PIXELS;
    // Clearing the drag before the switch sends an unmoved press on a hand card down the click
    // branch instead of playing the card.
    if (ran == DRAG_PLAY && drag != nullptr && !moved) {
        drag = nullptr;
        m_services.HoldDrag(false);
    }
    switch (ran) {
    case DRAG_PLAY:
        if (drag != nullptr) {
            // The hand row plays the dragged card; the release is no click. The card waits at
            // its drop place until the late pass lets it go.
            if (player != nullptr) {
                CardRow& hand = m_table.GetHandRow(seat);
                // The card is noted before TryPlayCard, since playing it may change the row's
                // selection.
                m_playedByDrag = hand.GetSelectedCard();
                hand.TryPlayCard();
            }
            m_services.HoldDrag(true);
            m_dragEnded = true;
        } else {
            m_clickPending = true;
        }
        break;
    case DRAG_PICK:
        // Let go on the entity it was pressed on, the pick was a click on it.
        if (m_pointer.hoveredEntity == m_pressed) {
            m_picked.clear();
            m_clickPending = true;
        } else if (!m_picked.empty() && !m_pickedDone) {
            // The pointer left the pressed entity with a card picked, so the pick is complete and
            // no click is left behind.
            m_pickedDone = true;
        } else {
            m_clickPending = true;
        }
        m_pressed = nullptr;
        break;
    case DRAG_RECTANGLE:
        // A rectangle that caught nothing counts as a click, so a plain click on bare table still
        // reaches the click handling.
        if (m_picked.empty()) m_clickPending = true;
        else m_pickedDone = true;
        break;
    default:
        m_clickPending = true;
        break;
    }
    m_pointer.previousDragMode = DRAG_NONE;
}

// Lets go of a card whose drag ended in RenderUpdate. Returns true once per such drag, and false
// with nothing changed while a drag is still running or none was ended.
bool MouseInput::EndDrag()
{
    if (!m_dragEnded)
        return false;
    m_dragEnded = false;
    m_services.DragCard() = nullptr;
    m_services.HoldDrag(false);
    return true;
}

// ---- hover on hot spots ------------------------------------------------------------------------

namespace {

bool IsSpot(const Hotspot* spot, int32_t id, int32_t kind) { return spot != nullptr && spot->id == id && spot->kind == kind; }
bool IsBoxButton(const Hotspot* spot) { return IsSpot(spot, 12, 5) || IsSpot(spot, 13, 5); }
// The HUD's zoom panel: its text area and scroll bar (40, 41) and its ability buttons (72..81).
bool IsZoomPanelSpot(const Hotspot* spot)
{
    return spot != nullptr && spot->kind == 9 && (spot->id == 40 || spot->id == 41 || (spot->id >= 72 && spot->id <= 81));
}

} // namespace

// Undoes the look of the hot spot the pointer has just left. Nothing happens if the pointer is
// still on the same spot, or if the old one is no longer registered and so has no state to reset.
void MouseInput::CancelMousePointerAction()
{
    const Hotspot* previous = m_pointer.previousHotspot;
    if (previous == nullptr || SameHotspot(previous, m_pointer.hoveredHotspot) || !m_services.StillRegistered(*previous))
        return;
    const Hotspot* now = m_pointer.hoveredHotspot;
    if (IsSpot(previous, 17, 6) || IsBoxButton(previous) || IsSpot(previous, 3, 4)) {
        m_services.SetHotspotState(*previous, 0);
    } else if (IsSpot(previous, 27, 8)) {
        // Spots 27 of kind 8 and 26 of kind 7 share the context entry highlight, so passing from
        // one to the other leaves it on. Going anywhere else takes it off at the old spot's
        // position.
        if (!IsSpot(now, 26, 7)) m_services.HighlightContextEntry(previous->x, previous->y, false);
    } else if (IsSpot(previous, 26, 7)) {
        if (!IsSpot(now, 27, 8)) m_services.HighlightContextEntry(previous->x, previous->y, false);
    }
}

// Gives the hovered spot its look: state 3 with the left button held, 2 without;
// CancelMousePointerAction sets it back to 0. True means the pointer is on a registered spot, also
// when that spot has no look of its own.
bool MouseInput::ApplyMousePointerAction(const VOR::CPlayer& player)
{
    const Hotspot* spot = m_pointer.hoveredHotspot;
    if (!m_pointer.active || spot == nullptr || !m_services.StillRegistered(*spot)) return false;
    if (IsSpot(spot, 17, 6) || IsBoxButton(spot) || IsSpot(spot, 3, 4)) {
        m_services.SetHotspotState(*spot, m_pointer.leftHeld ? 3 : 2);
    } else if (IsSpot(spot, 27, 8)) {
        m_services.HighlightContextEntry(m_pointer.position[0], m_pointer.position[1], true);
    } else if (spot->kind == 9 && spot->id >= 62 && spot->id <= 81) {
        // Two ranges of ten ids map to the same ability indices 0 to 9: id 65 gives 65 - 62 = 3,
        // and id 75 gives 75 - 72 = 3.
        m_services.HoverAbility(player, spot->id < 72 ? spot->id - 62 : spot->id - 72);
    }
    return true;
}

// ---- clicks and the wheel ------------------------------------------------------------------------

void MouseInput::PollMouseControls(const ControllerSeat& seat, bool gameOver, const std::function<bool(int32_t)>& send,
                                   const std::function<bool()>& suspended)
{
    // Controls are sent for the seat elected last and no other, so one mouse can't act for several
    // seats.
    if (seat.inputIndex != m_seat.inputIndex || seat.player == nullptr) return;
    if (m_pointer.RightClicked()) {
        send(Control::GAME_MOUSE_RIGHT_CLICK_UP);
        // A control just sent may have suspended the input. The check after each send drops the
        // rest of this call's controls instead of sending them into the new situation.
        if (suspended()) return;
    }
    // A press is an edge: held now but not before. A button kept down therefore sends its control
    // once.
    const bool leftPress = m_pointer.leftHeld && !m_pointer.leftHeldBefore;
    const bool rightPress = m_pointer.rightHeld && !m_pointer.rightHeldBefore;
    if (leftPress && !gameOver) {
        send(Control::GAME_MOUSE_LEFT_CLICK_DOWN);
        if (suspended()) return;
    }
    if (rightPress) {
        send(Control::GAME_MOUSE_RIGHT_CLICK_DOWN);
        if (suspended()) return;
    }
    for (int32_t control : {Control::GAME_MOUSE_SCROLL_UP, Control::GAME_MOUSE_SCROLL_DOWN, Control::GAME_MOUSE_MIDDLE_CLICK_DOWN}) {
        if (!m_services.ControlTriggered(seat.inputIndex, control)) continue;
        send(control);
        if (suspended()) return;
    }
}

// With a box open the result is true whatever the control was, even if nothing came of it, so the
// box keeps the mouse from what lies behind it. Without one, only a click that a box button
// accepted counts.
bool MouseInput::HandleMessageBoxPointer(const VOR::CPlayer& player, int32_t control)
{
    const Hotspot* spot = m_pointer.hoveredHotspot;
    if (!m_services.HasOpenBox(player)) {
        // A passive box (the hint box) holds none of the seat's input, but a click on one of its
        // buttons is that button's.
        const bool click = control == Control::GAME_MOUSE_LEFT_CLICK_UP || control == Control::GAME_MOUSE_LEFT_DOUBLE_CLICK;
        return click && IsBoxButton(spot) && m_services.BoxButton(player, *spot);
    }
    // Asking whether the spot is the current choice makes choosing a matter of two clicks: the
    // first selects a choice, and a click on the one already current confirms it.
    const BoxClick click = spot != nullptr ? ClickMessageBoxItem(*spot, m_services.IsCurrentBoxChoice(*spot)) : BOX_NONE;
    if (click != BOX_NONE) {
        if (control == Control::GAME_MOUSE_LEFT_CLICK_UP || control == Control::GAME_MOUSE_LEFT_DOUBLE_CLICK) {
            if (click == BOX_BUTTON) m_services.BoxButton(player, *spot);
            else if (click == BOX_SELECT) {
                m_services.SetHotspotState(*spot, 3);
                // The remaining kinds of click each have a control of their own. Buttons and
                // selections are taken care of before this point, so the -1 of BoxControl isn't
                // passed on.
                m_services.SelectBoxChoice(player, *spot);
            } else m_services.BoxControl(player, BoxControl(click));
        } else if (control == Control::GAME_MOUSE_SCROLL_UP) {
            m_services.BoxControl(player, Control::MB_MWHEEL_UP);
        } else if (control == Control::GAME_MOUSE_SCROLL_DOWN) {
            m_services.BoxControl(player, Control::MB_MWHEEL_DOWN);
        }
    } else if (control == Control::GAME_MOUSE_SCROLL_DOWN && m_services.MoreInfoOpen(player)) {
        m_services.CloseMoreInfo(player);
    }
    return true;
}

// Handles one control and returns whether something took it. The order of the checks is the order
// of precedence, so moving one changes which layer wins when several lie under the pointer.
bool MouseInput::HandleMouseControl(const VOR::CPlayer& player, int32_t control, bool endGameView)
{
    // In the end game view nothing but message boxes reacts to the mouse.
    if (endGameView) return HandleMessageBoxPointer(player, control);
    const int32_t seat = SeatOf(player);
    const Hotspot* spot = m_pointer.hoveredHotspot;
    const bool left = control == Control::GAME_MOUSE_LEFT_CLICK_UP;
    const float x = m_pointer.position[0], y = m_pointer.position[1];
    // The second click of a double-click on a hand card closes the menu the first opened and
    // plays the card.
    if (left && m_services.ContextMenuOpen() && SecondHandClick() && m_table.GetSeatFocus(seat).area == AREA_HAND &&
        HandCardClick(player, spot))
        return true;
    // With the menu open a left click chooses its entry under the pointer; the menu closes.
    if (m_services.ContextMenuOpen()) return left && m_services.ChooseContextEntry(player, x, y);
    Reticule& reticule = m_table.GetReticule(seat);
    if (left && spot != nullptr) {
        bool acted = false;
        // An open more info box keeps left clicks from the screen's buttons.
        if (!m_services.MoreInfoOpen(player)) {
            if (spot->id == 0 && spot->kind == 10) acted = m_services.AttackPlayerAt(player, *spot);
            else if (spot->kind == 9 && spot->id >= 37 && spot->id <= 86) acted = m_services.HudAction(player, spot->id);
            else if (spot->id == COMBAT_PANEL_CONTINUE || spot->id == COMBAT_PANEL_DONE || (spot->id >= 22 && spot->id <= 25) || (spot->id >= 29 && spot->id <= 36))
                acted = m_services.ScreenButton(player, spot->id);
        }
        if (acted) return true;
        // A click on a combat panel's button is the button's, taken or refused.
        const bool hudItem = spot->kind == 9 && spot->id >= 37 && spot->id <= 86;
        if (!hudItem && (spot->id == COMBAT_PANEL_CONTINUE || spot->id == COMBAT_PANEL_DONE)) return false;
    }
    if (control == Control::GAME_MOUSE_RIGHT_CLICK_DOWN) {
        // No menu opens over a card being dragged.
        if (m_services.DragCard() != nullptr) return false;
        // What lay under the pointer is noted before the menu opens, since the menu itself may
        // cover it afterwards.
        m_menuHotspot = spot;
        m_menuCard = m_pointer.hoveredCard;
        m_menuEntity = m_pointer.hoveredEntity;
        if (!m_services.OpenContextMenu(player, x, y)) return false;
        m_services.HideTooltip();
        return true;
    }
    // A payment open for the seat: a click on one of its sources (not on the box's own items)
    // taps the source into the payment, also where a box's plain surface lies over the source.
    TableEntity* source = m_pointer.hoveredEntity;
    if (source == nullptr && spot != nullptr && MousePointer::IsBoxSurface(*spot)) source = m_pointer.entityUnderBox;
    // This has to come before the message box check, which would take the click as its own while
    // the box is open.
    if (left && m_services.HasOpenBox(player) && source != nullptr && source->card != nullptr &&
        (spot == nullptr || ClickMessageBoxItem(*spot, false) == BOX_NONE) &&
        m_services.TapIntoPayment(player, source->card->Object()))
        return true;
    // An open box stops the control here. While a card is dragged the control goes on to the
    // checks below even though the box has seen it.
    if (HandleMessageBoxPointer(player, control) && m_services.DragCard() == nullptr) return true;
    const bool wheelUp = control == Control::GAME_MOUSE_SCROLL_UP;
    const bool wheelDown = control == Control::GAME_MOUSE_SCROLL_DOWN;
    if ((wheelUp || wheelDown) && IsZoomPanelSpot(spot) && m_services.ScrollZoomedText(player, wheelUp ? -1 : 1)) return true;
    TableEntity* entity = m_pointer.hoveredEntity;
    if (left && entity != nullptr && (entity->kind == TableEntity::KIND_GRAVEYARD || entity->kind == TableEntity::KIND_LIBRARY) &&
        m_services.BrowsePile(player, *entity))
        return true;
    if (left && entity != nullptr && m_services.RollPlanarDieAt(player, *entity)) return true;
    const bool middle = control == Control::GAME_MOUSE_MIDDLE_CLICK_DOWN;
    // A running combat panel takes the clicks and the wheel before the focus does.
    const VOR::CObject* under = entity != nullptr && entity->card != nullptr ? &entity->card->Object() : m_pointer.hoveredCard;
    if (m_services.CombatPanelControl(player, control, under)) return true;
    // The card another player played, under the pointer while the seat looks at it: a click lets
    // it go, the wheel zooms it in and out, the middle button zooms it out or else in.
    const VOR::CObject* presented = m_services.PresentedCard(seat);
    const bool overPresented = presented != nullptr &&
                               (m_pointer.hoveredCard == presented || (entity != nullptr && entity->card != nullptr &&
                                                                       &entity->card->Object() == presented));
    if (overPresented && m_services.LooksAtRecentlyPlayed(player)) {
        if (left) return m_services.DismissRecentlyPlayed(player);
        if (wheelDown) return m_services.Zoom(player, AREA_CRP, -1);
        // Zooming out is tried first; if it is refused, the card isn't zoomed in yet and is zoomed
        // in instead.
        if (middle) return m_services.Zoom(player, AREA_CRP, -1) || m_services.Zoom(player, AREA_CRP, 1);
        if (wheelUp) return m_services.Zoom(player, AREA_CRP, 1);
    }
    // The last-played display this seat opened: a click on no card, the wheel down or the middle
    // button close it.
    if (m_services.OwnsLastPlayedDisplay(player) &&
        ((left && m_pointer.hoveredCard == nullptr && m_services.DragCard() == nullptr) || wheelDown || middle))
        return m_services.Zoom(player, AREA_LCP, -1);
    switch (m_table.GetSeatFocus(seat).area) {
    case AREA_BROWSER:
        if (left) {
            if (m_pointer.hoveredCard == nullptr) {
                // Closing the browser and zooming out are separate steps, and both run. The first
                // result is kept so that the click counts as taken if either succeeded.
                const bool leftBrowser = m_services.SeatControl(player, AREA_BROWSER, Control::FLOW_CLOSE_BROWSER);
                return m_services.Zoom(player, AREA_BROWSER, -1) || leftBrowser;
            }
            return m_services.SeatControl(player, AREA_BROWSER, Control::FLOW_PLAY);
        }
        if (wheelDown) {
            const bool leftBrowser = m_services.SeatControl(player, AREA_BROWSER, Control::FLOW_CLOSE_BROWSER);
            return m_services.Zoom(player, AREA_BROWSER, -1) || leftBrowser;
        }
        if (middle) return m_services.Zoom(player, AREA_BROWSER, -1);
        if (wheelUp) return m_services.Zoom(player, AREA_BROWSER, 1);
        return false;
    case AREA_HAND: {
        if (left) {
            if (m_pointer.hoveredCard == nullptr) return m_services.Zoom(player, AREA_HAND, -1);
            return HandCardClick(player, spot);
        }
        if (wheelDown || middle) return m_services.Zoom(player, AREA_HAND, -1);
        if (wheelUp) return m_services.Zoom(player, AREA_HAND, 1);
        return false;
    }
    default: break;
    }
    // The table.
    const int32_t code = m_table.GetSeatView(seat).code;
    // Unzooming is treated like zoomed here: a click can't play a card, and the wheel or the
    // middle button can only zoom out.
    const bool zoomed = code == TableView::STATE_TABLE_UNZOOM || code == TableView::STATE_TABLE_ZOOMED;
    if (left) {
        // A click acts on the entity under the pointer: the reticule goes there first.
        if (entity == nullptr) return false;
        if (!zoomed && code != TableView::STATE_TABLE_ZOOM && reticule.Current() != entity) reticule.MoveTo(entity, m_services.Now());
        // While the table is zoomed or zooming the reticule isn't moved, so a click on anything
        // but its current entity is refused.
        if (reticule.Current() != entity) return false;
        // The flows are tried in this order and the first one accepted ends the click, so a click
        // does at most one thing. Withdrawing comes before declaring, and playing the card comes
        // last.
        for (int32_t flow : {Control::FLOW_WITHDRAW_ATTACKER, Control::FLOW_DECLARE_ATTACKER, Control::FLOW_WITHDRAW_BLOCKER,
                             Control::FLOW_DECLARE_BLOCKER})
            if (m_services.SeatControl(player, AREA_TABLE, flow)) return true;
        return !zoomed && m_services.SeatControl(player, AREA_TABLE, Control::FLOW_PLAY);
    }
    if (zoomed) return (wheelDown || middle) && m_services.Zoom(player, AREA_TABLE, -1);
    if (wheelUp || middle) return m_services.Zoom(player, AREA_TABLE, 1);
    if (wheelDown) return m_services.Zoom(player, AREA_TABLE, -1);
    return false;
}

// Tells whether the pointer is still close enough, in time and on each axis, to the first click
// noted by HandCardClick. It changes nothing, so HandleMouseControl can ask before HandCardClick
// asks again.
bool MouseInput::SecondHandClick() const
{
    const float x = m_pointer.position[0], y = m_pointer.position[1];
    return m_handClickCard != nullptr && m_services.Now() - m_handClickTime <= DOUBLE_CLICK_SECONDS &&
           std::abs(x - m_handClickX) <= DOUBLE_CLICK_PIXELS && std::abs(y - m_handClickY) <= DOUBLE_CLICK_PIXELS;
}

// The first click on a hand card selects it, notes the click and opens the card's menu; the second
// closes the menu and plays the card. Returns false only if there is no card or it isn't in the
// hand row, and then forgets the first click.
bool MouseInput::HandCardClick(const VOR::CPlayer& player, const Hotspot* spot)
{
    const int32_t seat = SeatOf(player);
    CardRow& hand = m_table.GetHandRow(seat);
    const float now = m_services.Now(), x = m_pointer.position[0], y = m_pointer.position[1];
    const bool second = SecondHandClick();
    // The card under the pointer; for the second click the first one's (the menu it opened may
    // lie over it now).
    VOR::CObject* card = second ? m_handClickCard : m_pointer.hoveredCard;
    int32_t index = -1;
    if (card == nullptr || !InRow(hand, m_services.CardModel(*card), index)) {
        m_handClickCard = nullptr;
        return false;
    }
    // The row's selection is brought to the clicked card before it is played or its menu opens,
    // since the pointer may have selected another one meanwhile.
    if (hand.selected != index) hand.Select(index, now);
    if (second) {
        // Forgetting the card makes a quick third click the first of a new pair instead of playing
        // again.
        m_handClickCard = nullptr;
        // The menu the first click opened goes without running an entry.
        if (m_services.ContextMenuOpen()) m_services.ChooseContextEntry(player, -1.0e9f, -1.0e9f);
        m_services.SeatControl(player, AREA_HAND, Control::FLOW_PLAY);
        return true;
    }
    // The click is noted before the drag check below, so it counts as a first click even if no
    // menu opens.
    m_handClickCard = card;
    m_handClickTime = now;
    m_handClickX = x;
    m_handClickY = y;
    // What the card can do: its menu at the pointer (play, zoom, more info as they apply).
    if (m_services.DragCard() != nullptr) return true;
    m_menuHotspot = spot;
    m_menuCard = card;
    m_menuEntity = nullptr;
    if (m_services.OpenContextMenu(player, x, y)) m_services.HideTooltip();
    return true;
}

// Works out what a click on the spot means for a box. The buttons and the choice are matched by id
// and kind, the arrows by id alone, so callers should ask only where a box may be under the
// pointer.
MouseInput::BoxClick MouseInput::ClickMessageBoxItem(const Hotspot& spot, bool isCurrentChoice)
{
    if ((spot.id == 12 || spot.id == 13) && spot.kind == 5) return BOX_BUTTON;
    if (spot.id == 17 && spot.kind == 6) return isCurrentChoice ? BOX_CONFIRM : BOX_SELECT;
    switch (spot.id) {
    case 9:
    case 18: return BOX_LEFT;
    case 20: return BOX_UP;
    case 10:
    case 19: return BOX_RIGHT;
    case 21: return BOX_DOWN;
    default: return BOX_NONE;
    }
}

// Gives -1 for clicks that have no control: a button, a selection or none.
int32_t MouseInput::BoxControl(BoxClick click)
{
    switch (click) {
    case BOX_CONFIRM: return Control::MB_CONFIRM_SELECTION;
    case BOX_LEFT: return Control::MB_LEFT;
    case BOX_RIGHT: return Control::MB_RIGHT;
    case BOX_UP: return Control::MB_UP;
    case BOX_DOWN: return Control::MB_DOWN;
    default: return -1;
    }
}

} // namespace GFX
