#include "game/gfx/controller/MouseInput.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/MousePointer.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/settings/Hotspots.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <algorithm>

namespace GFX {

namespace {

int32_t SeatOf(const VOR::CPlayer& player) { return player.GetSeatIndex() & 3; }

} // namespace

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
    if (elected != nullptr && m_clickPending) {
        clickToSend = true;
        m_clickPending = false;
    }
    return elected;
}

bool MouseInput::InRow(const CardRow& row, const CCard* card, int32_t& index)
{
    const auto& cards = row.Cards();
    const auto at = std::find(cards.begin(), cards.end(), card);
    if (card == nullptr || at == cards.end()) return false;
    index = int32_t(at - cards.begin());
    return true;
}

bool MouseInput::HandleMouseOnHand(const VOR::CPlayer& player, float now)
{
    if (m_pointer.hoveredCard == nullptr) return false;
    const int32_t seat = SeatOf(player);
    CCard* card = m_services.CardModel(*m_pointer.hoveredCard);
    SeatFocus& focus = m_table.GetSeatFocus(seat);
    CardRow& browser = m_table.GetBrowserRow(seat);
    int32_t index = -1;
    if (browser.active && InRow(browser, card, index)) {
        if (!browser.IsStateInRanges()) {
            if (focus.area != AREA_BROWSER) FocusZoneBrowser(m_table, player, false);
            if (browser.selected != index) browser.Select(index, now);
        }
        return true;
    }
    CardRow& hand = m_table.GetHandRow(seat);
    if (InRow(hand, card, index) && !browser.shown && !m_services.LocalPresentationBusy()) {
        if (focus.area != AREA_HAND) FocusHand(m_table, player);
        if (hand.selected != index) hand.Select(index, now);
    }
    return true;
}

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
        return true;
    }
    if (entity->kind == TableEntity::KIND_LIBRARY && entity->GetDisplayState() != TableEntity::LIBRARY_ZOOMABLE)
        return true;
    if (focus.area != AREA_TABLE) FocusTable(m_table, player);
    const int32_t code = m_table.GetSeatView(seat).code;
    if ((code < TableView::STATE_TABLE_ZOOM || code > TableView::STATE_TABLE_ZOOMED) && reticule.Current() != entity)
        reticule.MoveTo(entity, now);
    return true;
}

void MouseInput::RenderUpdate(const VOR::CPlayer* player)
{
    const int32_t seat = player != nullptr ? SeatOf(*player) : -1;
    const int32_t area = player != nullptr ? m_table.GetSeatFocus(seat).area : AREA_HAND;
    VOR::CObject*& drag = m_services.DragCard();
    if (m_pointer.leftHeld) {
        if (m_pointer.dragMode == DRAG_NONE && !m_services.TutorialRunning()) {
            int32_t mode = DRAG_RECTANGLE;
            VOR::CObject* card = m_pointer.hoveredCard;
            if (card != nullptr && (card->GetOwner() == player || area == AREA_BROWSER)) {
                mode = DRAG_PLAY;
            } else if (m_pointer.hoveredEntity != nullptr) {
                mode = DRAG_PICK;
                m_pointer.pressedEntity = m_pointer.hoveredEntity;
            } else if (m_pointer.hoveredHotspot != nullptr) {
                mode = DRAG_HUD;
            }
            m_pointer.previousDragMode = m_pointer.dragMode;
            m_pointer.dragMode = mode;
            m_picked.clear();
            m_pickedDone = false;
            m_playedByDrag = nullptr;
        }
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
            if (card != nullptr && selected != nullptr && &selected->Object() == card && controller == player &&
                !hand.IsStateInRanges())
                drag = m_pointer.hoveredCard;
            break;
        }
        case DRAG_PICK:
            if (m_picked.empty() && m_pointer.pressedEntity != nullptr) {
                TableEntity* e = m_pointer.pressedEntity;
                CCard* card = e->kind == TableEntity::KIND_LIBRARY ? (e->cards.empty() ? nullptr : e->cards.front()) : e->card;
                if (card != nullptr) m_picked.push_back(&card->Object());
            }
            break;
        case DRAG_RECTANGLE:
            if (!m_services.LocalPresentationBusy()) {
                const float left = std::min(m_pointer.leftPressPosition[0], m_pointer.position[0]);
                const float right = std::max(m_pointer.leftPressPosition[0], m_pointer.position[0]);
                const float top = std::min(m_pointer.leftPressPosition[1], m_pointer.position[1]);
                const float bottom = std::max(m_pointer.leftPressPosition[1], m_pointer.position[1]);
                m_picked.clear();
                m_services.SelectInRectangle(left, top, right, bottom, m_picked);
                m_services.MarkCards(seat, m_picked);
            }
            break;
        default: break;
        }
        return;
    }
    // Released: the gesture that ran decides.
    const int32_t ran = m_pointer.dragMode;
    if (ran == DRAG_NONE) return;
    m_pointer.previousDragMode = ran;
    m_pointer.dragMode = DRAG_NONE;
    switch (ran) {
    case DRAG_PLAY:
        if (drag != nullptr && player != nullptr) {
            // The hand row plays the dragged card; the release is no click.
            CardRow& hand = m_table.GetHandRow(seat);
            m_playedByDrag = hand.GetSelectedCard();
            hand.TryPlayCard();
            drag = nullptr;
        } else {
            m_clickPending = true;
        }
        break;
    case DRAG_PICK:
        if (!m_picked.empty() && !m_pickedDone) m_pickedDone = true;
        else m_clickPending = true;
        break;
    case DRAG_RECTANGLE:
        if (m_picked.empty()) m_clickPending = true;
        else m_pickedDone = true;
        break;
    default:
        m_clickPending = true;
        break;
    }
    m_pointer.previousDragMode = DRAG_NONE;
}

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
