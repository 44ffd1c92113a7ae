// GFX::MouseInput: the controller's mouse side over the one MousePointer — the seat that owns
// the mouse elected each frame, hover moving the seat's focus (a card of the own hand is
// selected, a table entity takes the reticule, the card presented to the seat takes it off), a
// click on a message-box item read by the item's hot-spot id and kind, and the drag gestures
// (0 drag a hand card to play it, 1 pick a table entity, 3 a rectangle, 4 a HUD press).
//
// What a caller must know:
// - The pointer's picking (MousePointer::Update) runs before; this reads its hovered values.
// - Whatever lies outside the board comes through IMouseServices (neutral defaults).
// - A drag of a hand card plays the card when the button is let go and sends no click: the
//   dragged card is held at its drop place until the late pass lets it go (EndDrag); a pick
//   let go on the entity it started on, and every other completed press, leaves one click
//   pending, which the next election sends.
// - The clicks act by what the pointer rests on (HandleMouseControl): the actions themselves
//   are the seat's (IMouseServices), reached with the controls the keys send.
// - Main thread only.
#pragma once

#include "game/gfx/controller/ControllerHooks.h"
#include "game/gfx/controller/ControllerLatePass.h"

#include <array>
#include <cstdint>
#include <functional>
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

// The combat panel's buttons under the pointer: its continue, and the end of a damage assignment.
constexpr int32_t COMBAT_PANEL_CONTINUE = 1;
constexpr int32_t COMBAT_PANEL_DONE = 83;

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
    // One of the player's sources, clicked while a payment of the player is open, tapped into
    // it; whether it was.
    virtual bool TapIntoPayment(const VOR::CPlayer&, VOR::CObject& /*source*/) { return false; }
    virtual bool ContextMenuOpen() const { return false; }
    virtual bool TutorialRunning() const { return false; }
    // The game clock, seconds.
    virtual float Now() const { return 0.0f; }
    // The card being dragged to play (the presentation settings' dragged card).
    virtual VOR::CObject*& DragCard() = 0;
    // The dragged card held at its drop place (let go, its play asked) or not.
    virtual void HoldDrag(bool /*held*/) {}
    // The entities the rectangle selects, and the reticule's markers on them.
    virtual void SelectInRectangle(float /*left*/, float /*top*/, float /*right*/, float /*bottom*/,
                                   std::vector<VOR::CObject*>& /*picked*/) {}
    virtual void MarkCards(int32_t /*seat*/, const std::vector<VOR::CObject*>& /*cards*/) {}

    // ---- what the clicks reach -------------------------------------------------------------------
    // A control as the seat's keys would send it to the hand, browser or table handler, by the
    // focus area it is meant for (AREA_HAND, AREA_BROWSER, AREA_TABLE); whether it acted.
    virtual bool SeatControl(const VOR::CPlayer& /*player*/, int32_t /*area*/, int32_t /*control*/) { return false; }
    // A HUD action id (37..86) of a HUD item of kind 9; whether it acted.
    virtual bool HudAction(const VOR::CPlayer& /*player*/, int32_t /*id*/) { return false; }
    // A button of the screen that is no HUD item (22..25 the camera, 29..36 the scroll arrows,
    // 1 and 83 the combat panel); whether it acted.
    virtual bool ScreenButton(const VOR::CPlayer& /*player*/, int32_t /*id*/) { return false; }
    // A player spot clicked while the seat's attacker waits for its target; whether declared.
    virtual bool AttackPlayerAt(const VOR::CPlayer& /*player*/, const Hotspot& /*spot*/) { return false; }
    virtual bool MoreInfoOpen(const VOR::CPlayer&) const { return false; }
    virtual void CloseMoreInfo(const VOR::CPlayer&) {}
    // A message-box control (Control::MB_*) or a press of the box button of the hot spot.
    virtual bool BoxControl(const VOR::CPlayer& /*player*/, int32_t /*control*/) { return false; }
    virtual bool BoxButton(const VOR::CPlayer& /*player*/, const Hotspot& /*spot*/) { return false; }
    virtual bool IsCurrentBoxChoice(const Hotspot& /*spot*/) const { return false; }
    // The box choice of the hot spot becomes the box's selection; whether it did.
    virtual bool SelectBoxChoice(const VOR::CPlayer& /*player*/, const Hotspot& /*spot*/) { return false; }
    // The zone browser opened on a pile entity (library, graveyard, exile); whether it acted.
    virtual bool BrowsePile(const VOR::CPlayer& /*player*/, TableEntity& /*pile*/) { return false; }
    // A click on the plane deck (the active plane's entity) rolls the planar die; false when the
    // entity is no plane or the roll was refused.
    virtual bool RollPlanarDieAt(const VOR::CPlayer& /*player*/, TableEntity& /*entity*/) { return false; }
    // The combat panel's answer to a mouse control while it runs: during the seat's damage
    // assignment a left click or the wheel up assigns one point to the creature under the
    // pointer (else the first it fights), the wheel down takes one back; while the fight is
    // shown a left press skips it. False when the panel took nothing.
    virtual bool CombatPanelControl(const VOR::CPlayer& /*player*/, int32_t /*control*/, const VOR::CObject* /*under*/)
    {
        return false;
    }
    // The zoomed card's rules text one fast step back (-1) or on (+1); false when the seat's
    // zoom holds no card.
    virtual bool ScrollZoomedText(const VOR::CPlayer& /*player*/, int32_t /*direction*/) { return false; }
    // The zoom requests of the area (+1 in, -1 out); whether one acted. AREA_CRP: the card another
    // player played that is shown to the seat (in: onto the seat's spot; out: back, the table's
    // zooms kept); AREA_LCP: the last-played display (out: closed).
    virtual bool Zoom(const VOR::CPlayer& /*player*/, int32_t /*area*/, int32_t /*direction*/) { return false; }
    // ---- the played cards ---------------------------------------------------------------------------
    // The seat looks at the card another player played that is shown to it, as its keys reach it
    // (its attention on the card, or gone from it to the last-played display).
    virtual bool LooksAtRecentlyPlayed(const VOR::CPlayer& /*player*/) const { return false; }
    // The last-played display is open, and this seat opened it.
    virtual bool OwnsLastPlayedDisplay(const VOR::CPlayer& /*player*/) const { return false; }
    // The card shown to the seat let go; whether it was.
    virtual bool DismissRecentlyPlayed(const VOR::CPlayer& /*player*/) { return false; }
    // ---- the context menu ---------------------------------------------------------------------------
    // Cleared and filled for what the pointer rests on, opened at the point when an entry is
    // enabled; whether it opened.
    virtual bool OpenContextMenu(const VOR::CPlayer& /*player*/, float /*x*/, float /*y*/) { return false; }
    // The entry under the point run and the menu closed; whether an entry ran.
    virtual bool ChooseContextEntry(const VOR::CPlayer& /*player*/, float /*x*/, float /*y*/) { return false; }
    // The menu's highlight on the entry under the point (-1 entry: none).
    virtual void HighlightContextEntry(float /*x*/, float /*y*/, bool /*on*/) {}
    virtual void HideTooltip() {}
    // ---- the hot spots' owners ----------------------------------------------------------------------
    // A hot spot's look under the pointer: 0 normal, 2 hovered, 3 pressed (a box choice, a box
    // button, a two-state button).
    virtual void SetHotspotState(const Hotspot& /*spot*/, int32_t /*state*/) {}
    // The zoom record of the seat selects ability n (the HUD's ability buttons under the pointer).
    virtual void HoverAbility(const VOR::CPlayer& /*player*/, int32_t /*n*/) {}
    // The zoom record of the seat drops the ability the pointer picked, unless it keeps it where
    // the pointer now is (KeepsZoomSelection).
    virtual void DropPointedAbility(const VOR::CPlayer& /*player*/, ZoomDropAt /*at*/) {}
    // Whether a registered hot spot is still this frame's.
    virtual bool StillRegistered(const Hotspot& /*spot*/) const { return true; }
    // The control layer: the control triggered this frame for the input slot.
    virtual bool ControlTriggered(int32_t /*inputIndex*/, int32_t /*control*/) const { return false; }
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
    // true when the pointer rests on a row card. Either hover also drops the zoom record's
    // pointed ability by its own rule (DropPointedAbility).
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
    // A hand card's drag was let go and the dragged card is not let go yet.
    bool DragEnded() const { return m_dragEnded; }
    // The drag's end taken: the dragged card and its hold cleared; false when no drag had ended.
    bool EndDrag();

    // The pointer's hover on a hot spot, undone for the one it left (Cancel) and shown for the one
    // it rests on (Apply, true while it rests on a hot spot).
    void CancelMousePointerAction();
    bool ApplyMousePointerAction(const VOR::CPlayer& player);

    // The frame's mouse controls for the mouse seat, sent through send (the controller's
    // OnControl): a right click done, then the presses of the buttons and the wheel (the buttons'
    // edges from the pointer record, the wheel and the middle button from the control layer).
    // The game-over form sends no left press. Stops when suspended() turns true.
    void PollMouseControls(const ControllerSeat& seat, bool gameOver, const std::function<bool(int32_t)>& send,
                           const std::function<bool()>& suspended);

    // A mouse control by what the pointer rests on: a HUD button, the context menu (right press
    // opens it, a left click on its entry runs it), an open message box, the wheel over the zoom
    // panel (ids 40, 41, 72..81: the zoomed card's text scrolls), a pile, the plane deck (the
    // planar die rolls), then by the seat's focus (a click on a hand card selects it and opens its
    // menu, a double-click plays it; the table declares, chooses or activates). True when it acted.
    bool HandleMouseControl(const VOR::CPlayer& player, int32_t control, bool endGameView);
    // An open box of the player takes the control (true when a box is open).
    bool HandleMessageBoxPointer(const VOR::CPlayer& player, int32_t control);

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
    bool m_dragEnded = false;
    TableEntity* m_pressed = nullptr; // the entity a pick started on
    // What the pointer rested on at the right press that filled the context menu.
    const Hotspot* m_menuHotspot = nullptr;
    VOR::CObject* m_menuCard = nullptr;
    TableEntity* m_menuEntity = nullptr;
    // The last left click on a hand card: the card, where and when (a second one on it soon
    // after, near the first, is a double-click).
    // Where the left button went down, and whether the pointer has left there since.
    float m_pressX = 0.0f, m_pressY = 0.0f;
    bool m_pressMoved = false;
    VOR::CObject* m_handClickCard = nullptr;
    float m_handClickTime = 0.0f, m_handClickX = 0.0f, m_handClickY = 0.0f;
    // The hand card of a left click in the seat's hand: the click selects it and shows what it
    // can do (its menu at the pointer), the second of a double-click plays it. True when it acted.
    bool HandCardClick(const VOR::CPlayer& player, const Hotspot* spot);
    // This left click is the second of a double-click on the last clicked hand card.
    bool SecondHandClick() const;

public:
    // A second left click on the same hand card within this time (the game clock's seconds) and
    // this many pixels of the first plays it.
    static constexpr float DOUBLE_CLICK_SECONDS = 0.5f;
    static constexpr float DOUBLE_CLICK_PIXELS = 8.0f;
    // A hand card's press let go within this many pixels of where it was pressed is a click, not
    // a drag (nothing is played by it).
    static constexpr float DRAG_PIXELS = 8.0f;
    VOR::CObject* MenuCard() const { return m_menuCard; }
    TableEntity* MenuEntity() const { return m_menuEntity; }
    const Hotspot* MenuHotspot() const { return m_menuHotspot; }
};

} // namespace GFX
