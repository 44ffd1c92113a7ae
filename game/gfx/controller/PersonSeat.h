// GFX::PersonSeat: a seat of a presented duel that a person at this machine plays. The rules
// wait on it: nothing decides for it but the player controller, which reads the seat's device
// (the keyboard, or a pad at its input slot) every frame from the table view's pass.
// PersonSeatHooks are the controller's hooks for it: the opening-hand decision (keep with
// CONTROL_MB_CONFIRM, take a mulligan with CONTROL_MB_MULLIGAN, both also through the flow
// controls), the declarations on the table (the reticule's creature attacks or blocks, a
// pending blocker, withdrawals), the choices of a target question on the table, and the seat's
// focus at the start of its steps (the hand after the opening hand, the table with the first
// creature that may attack or block when a declaration begins).
//
// What a caller must know:
// - Attach(presentation) makes the controller and sets the presentation's board hooks (the
//   hooks it had go on behind the controller's); Detach puts them back. The duel and the
//   presentation must outlive the seat, or be detached first.
// - While the opening hand is undecided HoldsDuel() is true: the driver of the duel skips the
//   rules' update, so that nobody plays before the person decides. A seat made for a duel past
//   the upkeep of its first turn has no opening hand to decide.
// - The rules' questions of the seat stay open for the controller and the message boxes; the
//   kinds no presenter of this machine shows (mana payment; the colour and number questions
//   unless SetPanelsPresented was called; the message boxes when no question presentation is
//   installed on the duel's queries nor SetBoxesPresented was called) are answered with their
//   defaults by AnswerUnpresented, which the driver runs before the rules' update.
// - Main thread only.
#pragma once

#include "game/gfx/controller/ContextMenuSeat.h"
#include "game/gfx/controller/ControllerLatePass.h"
#include "game/gfx/controller/DuelControllerHooks.h"
#include "game/gfx/controller/DuelDialogs.h"
#include "game/gfx/controller/DuelZoomServices.h"
#include "game/gfx/controller/MouseInput.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/controller/ScrollArrows.h"
#include "game/gfx/controller/ZoomEntity.h"
#include "game/gfx/controller/ZoomRequests.h"
#include "game/gfx/hud/HudStandIn.h"
#include "game/gfx/settings/ZoneCards.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace VOR {
class CAbility;
class CDuel;
class CObject;
class CPlayer;
class CQueryMana;
class CQueryTarget;
} // namespace VOR

namespace GFX {

class CDuelPresentation;
class CombatPresenter;
class TableView;
class ZoomRecord;

class PersonSeatHooks : public DuelControllerHooks {
public:
    // Sounds of the opening-hand decision (the message boxes' confirm and mulligan sounds).
    static constexpr int32_t SOUND_KEEP = 51;
    static constexpr int32_t SOUND_MULLIGAN = 52;

    PersonSeatHooks(VOR::CDuel& duel, TableView* table, int32_t seat, int32_t inputIndex);

    void SetController(PlayerController* controller) { m_controller = controller; }
    void SetBoardHooks(IBoardHooks* hooks) { m_board = hooks; }
    // The board's layout kind (0: the first defender is attacked, 3: the opposing player).
    void SetLayoutKind(int32_t kind) { m_layoutKind = kind; }
    // Whether the rules' message-box questions are shown as boxes (else they get defaults).
    void SetBoxesPresented(bool on) { m_boxesPresented = on; }
    // Whether the number and colour questions are shown as boxes of their own (the query
    // presenter of the duel's hints): the person answers them there; else they get defaults.
    void SetPanelsPresented(bool on) { m_panelsPresented = on; }
    int32_t Seat() const { return m_seat; }
    VOR::CPlayer* Player() const;

    // ---- the opening hand ------------------------------------------------------------------------
    bool MulliganOpen() const override { return m_openingHand.open ? m_openingHand.open() : !m_mulliganDecided; }
    bool MulliganDecided() const { return !MulliganOpen(); }
    // Where the opening hand is decided when the seat's own duel does not apply the decision
    // itself (a network duel's opening-hand step, which applies it on every machine in the same
    // order): open says whether the seat still decides, decide hands a decision on (true: a
    // mulligan) and answers whether it was taken. Unset, the seat decides on its player's hand.
    struct OpeningHandRoute {
        std::function<bool()> open;
        std::function<bool(bool mulligan)> decide;
    };
    void SetOpeningHandRoute(OpeningHandRoute route) { m_openingHand = std::move(route); }
    // The mulligans the seat took (the seat's mulligan byte).
    int32_t MulligansTaken() const { return m_mulligans; }
    // Needs at least two cards in hand; the new hand has one card fewer. A hand of one card
    // left decides the opening hand.
    bool TakeMulligan(const ControllerSeat& seat) override;
    bool KeepHand(const ControllerSeat& seat) override;
    // The person's team loses at once; the duel's game-over timer runs as after any end. The
    // application that keeps a result of the duel (the menu duel's "conceded") takes the
    // concession over with its own handler: whether it conceded.
    bool Concede(const ControllerSeat& seat) override;
    void SetConcedeHandler(std::function<bool(const ControllerSeat&)> handler) { m_concede = std::move(handler); }
    bool HasOpenBoxFor(const ControllerSeat& seat) const override;
    bool MessageBoxInput(int32_t control, const ControllerSeat& seat) override;

    // ---- the board ---------------------------------------------------------------------------------
    bool TableControl(const ControllerSeat& seat, int32_t control, float value) override;
    // The hand row's controls (its selection, play, zoom in and out, the zoomed card's more
    // info), and up from the hand onto the table.
    bool HandControl(const ControllerSeat& seat, int32_t control, float value) override;
    // The zone browser's row: its selection, zoom in and out, the zoomed card's more info.
    bool BrowserControl(const ControllerSeat& seat, int32_t control, float value) override;
    int32_t QueryAskerSeat() const override;

    // ---- the computer's advice ---------------------------------------------------------------
    // The hint key: the advice asked for, shown or taken back (RequestHint); once asked for, the
    // advice is taken and shown as soon as the computer has it. While the advice shows (its
    // decision carried out for the person) the seat's input waits but for the hint key and the
    // confirm key, which both take the advice back.
    void HintRequested(const ControllerSeat& seat) override;
    bool HintKeyBlocks(const ControllerSeat& seat, bool start) override;
    // The HUD's hint button asked for advice: it is taken once the computer has it.
    void NoteHintAsked() { m_hintAsked = true; }
    // The advice asked for taken and shown when it is due (before the rules' update, and at the
    // seat's input); whether it was.
    bool TakeDueHint();
    bool HintAsked() const { return m_hintAsked; }

    // ---- the HUD -----------------------------------------------------------------------------------
    // The duel HUD's side of the seat's pad; a member left null never holds it.
    struct HudInput {
        std::function<bool()> highlighted;   // an item is highlighted (the pointer in use)
        std::function<bool()> items;         // the panel registered items (the pointer idle)
        std::function<bool()> press;         // the HUD's walk and A; whether it acted
        std::function<ZoomRecord*()> record; // the seat's zoom record (null: none)
    };
    void SetHudInput(HudInput input) { m_hud = std::move(input); }
    bool HudHasHighlightedItem(const ControllerSeat&) const override { return m_hud.highlighted && m_hud.highlighted(); }
    bool HudHasItems(const ControllerSeat&) const override { return m_hud.items && m_hud.items(); }
    bool HudButtonControl(const ControllerSeat&) override { return m_hud.press && m_hud.press(); }
    int32_t BoardLayoutKind() const override { return m_layoutKind; }
    // The seat's zoom record's state (0 without one).
    int32_t ZoomRecordState(const ControllerSeat& seat) const override;
    // The HUD's actions on the zoomed card and the board: the zoom-panel buttons (play, zoom out,
    // activate, an ability by its number), the zoomed card's text scrolled by the fast step and
    // the block buttons.
    void RunHudAction(const ControllerSeat& seat, int32_t handler, int32_t ability) override;
    // The selected ability of the seat's zoomed card activated: only while a card is zoomed, no
    // question of the seat is open and no declaration runs. When the record did not start it
    // but an ability is selected, the card is put away (the browser's or the hand's zoomed out
    // by fromBrowser and fromHand, else the zoom of the row or the table that holds it) and the
    // focus goes to the hand. True when the record acted or the card was put away off the table.
    bool ActivateZoomedAbility(const ControllerSeat& seat, bool fromBrowser, bool fromHand);
    // The focused table card zoomed to its first available ability (a plane offered for a
    // roll's payment: its first); false when the request refused or no zoom is attached.
    bool ZoomToAbility(const ControllerSeat& seat, VOR::CObject& card) override;
    bool ZoomPlaneForPayment(const ControllerSeat& seat, VOR::CObject& plane) override;

    // ---- the played cards ----------------------------------------------------------------------
    // Kept from the rules, once a frame (FollowTheDuel): each spell and activated ability new on
    // the stack and each land new on the battlefield goes to the presentation's played cards (the
    // last-played ring) and is its player's last card; another team's spell is the seat's
    // recently played card while it is on the stack, and takes the attention of a seat at rest
    // (AREA_CRP) until it is gone or let go. Nothing is kept before AttachZoom.
    void NotePlays();
    VOR::CObject* RecentlyPlayedCard(const ControllerSeat& seat) const override;
    void ClearRecentlyPlayed(const ControllerSeat& seat) override;
    bool GetLastPlayedCard(const ControllerSeat& seat) override;
    bool StepLastPlayed(const ControllerSeat& seat, int32_t direction) override;
    // The last-played display's arrows for this seat (kind -1 unless the seat has it open): a
    // played card to step to on either side, how far they are in (the presentation's delay, or 1
    // once the display's card stands still), the seat's more-info box, the pause, and the
    // settings' offsets. The screen and image sizes are the caller's.
    ScrollArrowFacts LastPlayedArrowFacts() const;
    // The seat's arrows this frame: the last-played display's while it is open; else, by the
    // seat's focus area, the hand row's (kind 1) or the browser row's (kind 2) while the row is
    // shown with a selected card, not waiting and no request of the row is out: a card to step
    // to before and after the selection, fully in (the row's own slide moves the cards, not the
    // arrows); else none. At a two-headed table (layout 3) the rows keep last frame's arrows.
    // Run once a frame by whoever draws them.
    ScrollArrowFacts SeatArrowFacts();
    // The seat's zoom record (the HUD's) ends a played ability's selection and steps.
    bool CycleZoomAbility(const ControllerSeat& seat, bool backwards) override;
    bool ZoomOutLastPlayed(const ControllerSeat& seat) override;
    // The card the seat's zoom record follows: the seat's zoomed card (hand, browser or table),
    // else the card its open last-played display shows once up (code 24). zoomingIn: a table
    // card is still on its way up (the record keeps what the zoom request gave it meanwhile).
    CCard* ZoomedCard(bool* zoomingIn = nullptr) const;
    // The played-card entry the last-played display shows (no card: closed).
    const PlayedCardEntry& ShownPlayedEntry() const { return m_shownEntry; }
    void PlaySound(int32_t event) override { playSound(event); }
    // The seat's open target question gets its instructions.
    VOR::CQueryBase* InstructedQuery(const ControllerSeat& seat) const override;

    // The menus the seat's dialogs are pushed into (borrowed; null: none, the end-duel control
    // concedes at once).
    void SetMenuHost(IDuelMenuHost* host);
    DuelDialogs* Dialogs() const override { return m_dialogs.get(); }
    // While one of the seat's dialogs is on top, no seat input is read (the dialog's keys are
    // the menus').
    ControllerGate Gate() const override;
    // The HUD script's attack-all dialogue is open (read by Gate: no seat input while it is).
    void SetScriptDialogue(std::function<bool()> open) { m_scriptDialogue = std::move(open); }
    // Whether a button of the menus over the duel (the HUD script's) is under the pointer at
    // (x, y), window pixels: the pointer resting on it is on something, as on a HUD hot spot, and
    // does not let the seat's focus go (a held-up card stays for its Close). Null: none.
    void SetMenuButtonTest(std::function<bool(float x, float y)> test) { m_menuButtonAt = std::move(test); }

    // The zoom requests and their recorder over the presentation (null until attached).
    void AttachZoom(CDuelPresentation& presentation);
    // Whether a lesson lets the person zoom (no lesson: true); the zoom requests ask it.
    virtual bool LessonAllowsZoom() const { return true; }
    // The seat's zooms that succeeded, told to a lesson: a card zoomed in, a zoom ended, the
    // last-played display opened (nothing outside a lesson).
    virtual void LessonCardZoomed(const VOR::CObject&) {}
    virtual void LessonZoomEnded() {}
    virtual void LessonLastPlayedShown() {}
    ZoomRequests* Zoom() override { return m_zoom.get(); }
    ZoomEntity* ZoomTrace() override { return m_zoomEntity.get(); }

    // The controller's late pass, after the pointer's pick: the mouse seat elected, the drag
    // gestures (the frame a hand card's drag is let go, nothing more), and while the mouse moves
    // (not at its first reading) what the pass's plan allows: the hover on the hand, else on the
    // table, else, resting on nothing, the seat's focus let go and the zoom record's pointed
    // ability dropped (a resting cursor leaves the keyboard's and pad's focus alone).
    void MouseLatePass(float now);
    // The seat's zoom record (null: none).
    ZoomRecord* SeatZoomRecord() const;
    // The zoom record's badge and activatable indices dropped unless it keeps them where the
    // pointer is (KeepsZoomSelection); whether they were dropped.
    bool DropPointedAbility(const ControllerSeat& seat, ZoomDropAt at);
    // The frame's facts of the late pass for the seat.
    LatePassFacts LatePassFactsFor(const ControllerSeat& seat) const;
    MouseInput* Mouse() { return m_mouse.get(); }
    // The mouse's clicks and wheel for this seat (the controller's OnControl sends them here).
    bool MouseControl(const ControllerSeat& seat, int32_t control, bool endGameView) override;
    // A click while the opening hand is undecided: on the opening hand's box's Keep or Mulligan
    // button (the pointer's hot spot) it keeps the hand or takes a mulligan as the keys do;
    // whether it did.
    bool ClickOpeningHandBox(const ControllerSeat& seat);
    // This seat as the controller serves it (its player, kind and input slot).
    ControllerSeat OwnSeat() const;
    PlayerController* Controller() const { return m_controller; }
    // The right-button menu of the seat (null until attached); its ContextMenu is set by
    // whoever draws it.
    ContextMenuSeat* SeatMenu() { return m_menuSeat.get(); }
    // The table camera the person looks through (borrowed; null: none): the screen's camera
    // buttons and the menu's camera entries move it.
    void SetCameraService(ICameraService* camera);
    ICameraService* CameraService() const { return m_camera; }
    // The camera buttons the HUD shows for the seat: the view toggle while the camera has a view
    // from above, the arrows while the duel holds another player whose side can be shown;
    // nothing without a camera.
    HudCameraFacts CameraButtons() const;
    bool IsContextMenuOpen() const override { return m_menuSeat && m_menuSeat->IsOpen(); }
    // The card menu's key (GAME_X): the menu of the focused card (the selected hand card, or
    // what the reticule rests on) opens beside it, as the right button opens it under the
    // pointer; false with nothing focused or a menu open.
    bool OpenFocusedCardMenu();
    // The presentation's combat panel (while it runs the seat's input goes to its boxes only).
    bool IsCombatPresentationRunning() const override;
    // The running fight's animations skipped for the person (not in a lesson) and the panel's
    // presentation ended (unless a lesson's step holds it).
    void SkipCombatPresentation(const ControllerSeat& seat) override;
    // The damage assignment of the seat's attacker done (every point assigned); false while some
    // is left or when the seat assigns nothing.
    bool FinishDamageAssignment(const ControllerSeat& seat);
    // The assignment's keys: the creature picked (left, right), a point to it or back, the end
    // (every point assigned), and continue: the points left go where the rules' damage order puts
    // them, and it ends.
    bool CombatPanelControl(const ControllerSeat& seat, int32_t control) override;
    // The continue button or key with the seat's payment open: the rest paid (the mouse's only
    // way out of a payment its clicks cannot finish).
    bool ContinuePayment(const ControllerSeat& seat) override;
    // The creature of the assignment the keys give points to (an index of the damage entries).
    size_t DamageEntryPicked() const { return m_damageEntry; }
    void ContextMenuInput(const ControllerSeat& seat) override;

    // Once a frame before the controller: the pause's end by the start key (when it resumes
    // here), the played cards, the table's zoom transitions, the seat's focus at the start of
    // its steps.
    void FollowTheDuel();
    // Once a frame after the controller: the presentation's delay takes the progress of the
    // last-played display's card (PlayerController::GetLastPlayedCardProgress).
    void PublishLastPlayedProgress();
    // A pause that no screen of its own ends (a lesson's: nothing shows the pause screen over
    // it) ends with the next start press here, which then pauses nothing again. Off: the pause
    // ends where it shows (the menu duel's pause screen).
    void SetStartResumes(bool on) { m_startResumes = on; }
    // While the seat is paused and its pause resumes here: a start press resumes it. Whether it
    // did.
    bool ResumeByStart(bool startPressed);
    // The seat's table zooming in (code 22) is zoomed (24), zooming out (23) is back (21) with
    // the card's return over, once the card under the reticule stands still.
    void SettleTableZoom();
    // The seat's hand zooming in (its card on the way up) is zoomed once the card stands still:
    // the zoomed hand's panel, its zoom-out and the observed question follow from that state.
    void SettleHandZoom();
    // Answers the seat's open questions no presenter here shows; how many were answered.
    int32_t AnswerUnpresented();

    // The seat's open target question (null: none).
    VOR::CQueryTarget* OpenTargetQuery() const;
    // The seat's payment waiting for the person (null: none).
    VOR::CQueryMana* OpenPayment() const;
    // One of the person's sources tapped into the open payment (a click on it, or confirm with
    // the reticule on it); false when no payment is open or the source does not fit it.
    bool TapIntoPayment(VOR::CObject& source);
    // The browser row's selected card chosen for the question (a zoomed card first goes back
    // into the row); once the question has its choices the seat goes to its hand.
    bool ChooseBrowserCard(VOR::CQueryTarget& query, CardRow& row);
    // The seat's zoomed card's rules text (the hand's, the browser's or the table's zoomed card)
    // one step back (up) or on, by the fast or the slow step; false when it has no more text
    // than its window or nothing is zoomed.
    bool ScrollZoomedText(bool up, bool fastStep);
    // The seat's zoom record steps to the previous (step -1) or next ability; false without a
    // card on it.
    bool stepZoomedAbility(int32_t step);

protected:
    // The opening hand is dealt with elsewhere (a lesson draws it): nothing to decide here.
    void DecideOpeningHand() { m_mulliganDecided = true; }

private:
    void playSound(int32_t id);
    // The payment's side of the seat's box controls: the source under the reticule tapped into
    // it, the box's arrows as the table's, the reticule aimed by them.
    bool TapAimedSource(VOR::CQueryMana& payment);
    static int32_t PaymentArrow(int32_t control);
    bool AimForPayment(const ControllerSeat& seat, int32_t arrow);
    void notePlayed(VOR::CObject& card, VOR::CAbility* ability, const VOR::CPlayer* player, bool land);
    // The seat's attention follows the recently played card: a seat at rest goes to it (AREA_CRP)
    // when it is shown, and back to its hand when it is gone.
    void followRecentlyPlayed(const VOR::CObject* presented);
    // The display on another entry of the played cards, the card it showed put back.
    bool showLastPlayedEntry(const VOR::CPlayer& player, const PlayedCardEntry& entry);
    // The arrows' pause, end-game view and more-info box of the seat, and the settings' offsets.
    void fillArrowSurroundings(ScrollArrowFacts& facts) const;
    // The points of the running assignment not yet given: each creature up to what the rules
    // assign it, the rest to the last; whether none is left.
    static bool AssignRestOfDamage(CombatPresenter& combat);

    int32_t m_seat = 0;
    int32_t m_inputIndex = 0;
    int32_t m_layoutKind = 0;
    PlayerController* m_controller = nullptr;
    IBoardHooks* m_board = nullptr;
    bool m_mulliganDecided = false;
    bool m_boxesPresented = false;
    bool m_panelsPresented = false;
    int32_t m_mulligans = 0;
    int32_t m_lastStep = 0; // the declaration step seen last frame
    bool m_handFocused = false;
    VOR::CQueryTarget* m_lastQuery = nullptr;
    HudInput m_hud;
    std::function<bool(const ControllerSeat&)> m_concede;
    OpeningHandRoute m_openingHand;
    CDuelPresentation* m_presentation = nullptr;
    // What NotePlays saw last frame: the stack's entry ids, the battlefield (sorted); primed once
    // the first look took what was there already.
    std::vector<int32_t> m_stackSeen, m_stackNow;
    std::vector<const VOR::CObject*> m_fieldSeen, m_fieldNow;
    bool m_playsPrimed = false;
    const VOR::CObject* m_focusedPresented = nullptr; // the card that took the seat's attention
    bool m_startResumes = false;
    PlayedCardEntry m_shownEntry;
    ScrollArrowFacts m_rowArrows; // the rows' arrows of the last frame
    std::unique_ptr<DuelZoomServices> m_zoomServices;
    std::unique_ptr<ZoomEntity> m_zoomEntity;
    std::unique_ptr<ZoomRequests> m_zoom;
    std::unique_ptr<IMouseServices> m_mouseServices;
    std::unique_ptr<MouseInput> m_mouse;
    std::unique_ptr<ContextMenuSeat> m_menuSeat;
    ICameraService* m_camera = nullptr;
    std::unique_ptr<DuelDialogs> m_dialogs;
    std::function<bool()> m_scriptDialogue;
    std::function<bool(float, float)> m_menuButtonAt;
    bool m_mouseRead = false; // the cursor has been read once
    size_t m_damageEntry = 0; // the assignment's creature the keys give points to
    bool m_hintAsked = false; // advice asked for and not yet shown
};

class PersonSeat {
public:
    // The seat's controller hooks (null: the plain PersonSeatHooks): a seat whose presses
    // something else vets too (a lesson) makes its own kind.
    using HooksMaker = std::function<std::unique_ptr<PersonSeatHooks>(VOR::CDuel& duel, TableView* table, int32_t seat, int32_t inputIndex)>;
    PersonSeat(VOR::CDuel& duel, int32_t seat, int32_t inputIndex, HooksMaker makeHooks = nullptr);
    ~PersonSeat();
    PersonSeat(const PersonSeat&) = delete;
    PersonSeat& operator=(const PersonSeat&) = delete;

    // next: the board hooks that go on behind the controller's (null: none).
    void Attach(CDuelPresentation& presentation, int32_t bindingSlot, IBoardHooks* next = nullptr);
    void Detach();
    bool Attached() const { return m_presentation != nullptr; }
    // The presentation the seat is attached to, whose table holds its reticule (null: none).
    CDuelPresentation* Presentation() const { return m_presentation; }

    bool HoldsDuel() const { return m_hooks && m_hooks->MulliganOpen(); }
    // Before the rules' update: the unpresented questions, the advice asked for once it is due.
    void BeforeUpdate();

    PersonSeatHooks& Hooks() { return *m_hooks; }
    PlayerController& Controller() { return *m_controller; }
    ControllerBoardHooks& Board() { return *m_board; }

private:
    VOR::CDuel& m_duel;
    int32_t m_seat = 0;
    int32_t m_inputIndex = 0;
    HooksMaker m_makeHooks;
    CDuelPresentation* m_presentation = nullptr;
    IBoardHooks* m_previousHooks = nullptr;
    std::unique_ptr<PersonSeatHooks> m_hooks;
    std::unique_ptr<PlayerController> m_controller;
    std::unique_ptr<ControllerBoardHooks> m_board;
};

} // namespace GFX
