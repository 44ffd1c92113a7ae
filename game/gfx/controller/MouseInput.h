// GFX::MouseInput: the controller's mouse side over the one MousePointer — the seat that owns
// the mouse elected each frame, hover moving the seat's focus (a card of the own hand is
// selected, a table entity takes the reticule, the card presented to the seat takes it off), a
// click on a message-box item read by the item's hot-spot id and kind, and the drag gestures
// (0 drag a hand card to play it, 1 pick a table entity, 3 a rectangle, 4 a HUD press).
//
// What a caller must know:
// - The pointer's picking (MousePointer::Update) runs before; this reads its hovered values.
// - Whatever lies outside the board comes through IMouseServices (neutral defaults).
// - A drag of a hand card plays the card when the button is let go and sends no click; every
//   other completed press leaves one click pending, which the next election sends.
// - Main thread only.
#pragma once

#include "game/gfx/controller/ControllerHooks.h"

#include <array>
#include <cstdint>
#include <vector>

namespace VOR {
class CObject;
class CPlayer;
} // namespace VOR

namespace GFX {

class CardRow;
class CCard;
class MousePointer;
class TableEntity;
class TableView;
struct Hotspot;

class IMouseServices {
public:
    virtual ~IMouseServices() = default;
    // Whether the input slot owns the mouse this frame.
    virtual bool OwnsMouse(int32_t /*inputIndex*/) const { return false; }
    virtual CCard* CardModel(const VOR::CObject&) const { return nullptr; }
    // The card being presented to the seat (the recently played card), or null.
    virtual const VOR::CObject* PresentedCard(int32_t /*seat*/) const { return nullptr; }
    virtual bool LocalPresentationBusy() const { return false; }
    virtual bool HasOpenBox(const VOR::CPlayer&) const { return false; }
    virtual bool ContextMenuOpen() const { return false; }
    virtual bool TutorialRunning() const { return false; }
    // The card being dragged to play (the presentation settings' dragged card).
    virtual VOR::CObject*& DragCard() = 0;
    // The entities the rectangle selects, and the reticule's markers on them.
    virtual void SelectInRectangle(float /*left*/, float /*top*/, float /*right*/, float /*bottom*/,
                                   std::vector<VOR::CObject*>& /*picked*/) {}
    virtual void MarkCards(int32_t /*seat*/, const std::vector<VOR::CObject*>& /*cards*/) {}
};

class MouseInput {
public:
    enum DragMode : int32_t { DRAG_NONE = -1,
                              DRAG_PLAY = 0,
                              DRAG_PICK = 1,
                              DRAG_RECTANGLE = 3,
                              DRAG_HUD = 4 };

    MouseInput(MousePointer& pointer, TableView& table, IMouseServices& services)
        : m_pointer(pointer), m_table(table), m_services(services)
    {
    }

    // The seat whose input slot owns the mouse among the local seats of kind 0 or 2 with an
    // input slot (null: none); the pointer's player follows it. clickToSend: a click left pending
    // by the last release is to be sent now as the left click (and is cleared).
    const ControllerSeat* ElectMouseSeat(const std::array<ControllerSeat, 4>& seats, int32_t count,
                                         bool& clickToSend);
    const ControllerSeat& MouseSeat() const { return m_seat; }

    // Hover: a card of a row the pointer rests on selects it (focus into that hand or browser);
    // true when the pointer rests on a row card.
    bool HandleMouseOnHand(const VOR::CPlayer& player, float now);
    // Hover on a table entity: the reticule moves onto it (off the table for the card presented
    // to the seat); true when the pointer rests on an entity.
    bool HandleMouseOnTable(const VOR::CPlayer& player, float now);

    // The drag gestures of the frame (before the late pass).
    void RenderUpdate(const VOR::CPlayer* player);
    bool ClickPending() const { return m_clickPending; }
    const std::vector<VOR::CObject*>& Picked() const { return m_picked; }
    // The hand card whose play the last drag asked for (null none).
    const CCard* PlayedByDrag() const { return m_playedByDrag; }

    // The message box's own control for a click on one of its items, by the item's hot-spot id
    // and kind: 12 and 13 (kind 5) press their button (buttonKey, the button's key bit, is
    // answered as BOX_BUTTON with the key in key); 17 (kind 6) selects the choice, a second
    // click on the current choice confirms; 9, 18 and 20 give left (20: up); 10, 19 and 21 right
    // (21: down). 0: not a box item.
    enum BoxClick : int32_t { BOX_NONE = 0,
                              BOX_BUTTON,
                              BOX_SELECT,
                              BOX_CONFIRM,
                              BOX_LEFT,
                              BOX_RIGHT,
                              BOX_UP,
                              BOX_DOWN };
    static BoxClick ClickMessageBoxItem(const Hotspot& spot, bool isCurrentChoice);
    // The message-box control of a box click (Control::MB_*), -1 for none or a button press.
    static int32_t BoxControl(BoxClick click);

private:
    static bool InRow(const CardRow& row, const CCard* card, int32_t& index);

    MousePointer& m_pointer;
    TableView& m_table;
    IMouseServices& m_services;
    ControllerSeat m_seat;
    bool m_clickPending = false;
    std::vector<VOR::CObject*> m_picked;
    bool m_pickedDone = false;
    const CCard* m_playedByDrag = nullptr;
};

} // namespace GFX
