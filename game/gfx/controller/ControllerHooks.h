// GFX::IControllerHooks: how the player controller reaches what lies outside it — the
// application's flags (the duel flag, the flow state, pause and its suppress flag), the
// consumers that take a seat's input before the controller (the context menu, the seat's
// message boxes, the hint box, the HUD items), the rules' flow operations and the actions on
// the board. Every call has a neutral default: a hook object overrides what it serves. The
// message-box calls default to the live MessageBoxManager; the rules' calls default to the
// seat's VOR::CPlayer. Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace VOR {
class CObject;
class CPlayer;
class CQueryBase;
} // namespace VOR

namespace GFX {

class DuelDialogs;
class ZoomEntity;
class ZoomRequests;

// A seat served by this machine: the seat (player index 0..3), its player (may be null in a
// model without a duel), the player's kind (0 local human, 1 remote, 2 computer) and the input
// system's player slot of its device (negative: no local input).
struct ControllerSeat {
    int32_t seat = 0;
    VOR::CPlayer* player = nullptr;
    int32_t kind = 0;
    int32_t inputIndex = 0;
};

// The application's flags that open the seats' input pass.
struct ControllerGate {
    bool duelFlag = true;
    int32_t flowState = 0;
    bool paused = false;
    bool debugMenuOpen = false;
    bool endGameViewed = false;
    bool attackAllDialogOpen = false;
};

class IControllerHooks {
public:
    virtual ~IControllerHooks() = default;

    // ---- the application -----------------------------------------------------------------------
    virtual ControllerGate Gate() const { return {}; }
    // The scripted or real game clock, seconds.
    virtual float Now() const { return 0.0f; }
    virtual bool IsDuelOver() const { return false; }
    // The ended duel's result is shown now (its end-of-duel screen, without waiting out the
    // game-over time); false while there is none to show.
    virtual bool ShowEndGameResult() { return false; }
    virtual bool TextChatHasFocus() const { return false; }
    virtual void TogglePause() {}
    // The application's pause-suppress flag: whoever consumes a press that could also be the
    // start button sets it, so that one press never also pauses.
    virtual bool& PauseSuppress() { return m_pauseSuppress; }
    // The local seats, in their team's order; the count filled.
    virtual int32_t LocalSeats(std::array<ControllerSeat, 4>& /*out*/) const { return 0; }
    // The seat's device is a pad (the input system's controller kind 1).
    virtual void SetUsesGamepad(const ControllerSeat&, bool) {}

    // ---- consumers of a seat's input, in their order ---------------------------------------------
    virtual bool IsContextMenuOpen() const { return false; }
    virtual void ContextMenuInput(const ControllerSeat&) {}
    virtual bool HasOpenBoxFor(const ControllerSeat& seat) const;
    virtual bool MessageBoxInput(int32_t control, const ControllerSeat& seat);
    virtual bool ToggleBoxFocus(const ControllerSeat&) { return false; }
    // The seat's player has the hint manager's hint box (by default the live hint manager's);
    // its answer closes it, remembering the kind when dontShowAgain is set.
    virtual bool IsHintPlayer(const ControllerSeat& seat) const;
    virtual void DismissHintBox(const ControllerSeat& seat, bool dontShowAgain);
    virtual bool HudHasHighlightedItem(const ControllerSeat&) const { return false; }
    virtual bool HudHasItems(const ControllerSeat&) const { return false; }
    virtual bool HudButtonControl(const ControllerSeat&) { return false; }
    // The seat is blocked by the hint key (a rewind or a computer decision taken for it).
    virtual bool HintKeyBlocks(const ControllerSeat&, bool /*start*/) { return false; }
    // The seat's hint key was pressed: the person asks for the computer's advice.
    virtual void HintRequested(const ControllerSeat&) {}
    // The seat whose pending query this machine answers (the answering player, else the first
    // player of the local team with an open query); -1 when none asks.
    virtual int32_t QueryAskerSeat() const { return -1; }
    virtual bool IsCombatPresentationRunning() const { return false; }
    virtual void SkipCombatPresentation(const ControllerSeat&) {}
    // A key of the combat panel's damage assignment for the seat (Control::MB_LEFT and MB_RIGHT
    // pick the creature, FLOW_ASSIGN_DAMAGE and FLOW_UNASSIGN_DAMAGE move a point,
    // FLOW_END_DAMAGE_ASSIGNMENT ends it, FLOW_CONTINUE gives the points left as the rules order
    // them and ends it); whether it acted.
    virtual bool CombatPanelControl(const ControllerSeat&, int32_t /*control*/) { return false; }
    // Continue while the seat's own payment is open: the rest paid from the sources the rules
    // choose, as finishing the selection does; whether a payment took it.
    virtual bool ContinuePayment(const ControllerSeat&) { return false; }

    // ---- the rules -------------------------------------------------------------------------------
    // 1 while attackers are declared, 2 while blockers are, else 0.
    virtual int32_t DeclarationStep() const { return 0; }
    virtual bool IsActiveTeam(const ControllerSeat&) const { return false; }
    // The rules' window for a response is open (the stack holds something, or the step lets
    // players act).
    virtual bool InterruptWindowOpen() const { return false; }
    virtual bool CanInterrupt(const ControllerSeat&, bool cancel) const;
    virtual void Interrupt(const ControllerSeat&, bool cancel);
    virtual bool CanFinishMain(const ControllerSeat&) const;
    virtual void FinishMain(const ControllerSeat&);
    virtual bool CanFinishDeclaringAttackers(const ControllerSeat&) const;
    virtual void FinishDeclaringAttackers(const ControllerSeat&, bool byPlayer);
    virtual bool CanFinishDeclaringBlockers(const ControllerSeat&) const;
    virtual void FinishDeclaringBlockers(const ControllerSeat&, bool byPlayer);
    // The tutorial's word on finishing a step (true: no lesson holds it).
    virtual bool TutorialAllows(int32_t /*actionId*/, const ControllerSeat&) const { return true; }
    virtual void MarkActionTime(const ControllerSeat&);

    // ---- actions on the board --------------------------------------------------------------------
    // The controls that reach the hand, the browser and the table handlers; true when one acted.
    virtual bool HandControl(const ControllerSeat&, int32_t /*control*/, float /*value*/) { return false; }
    virtual bool BrowserControl(const ControllerSeat&, int32_t /*control*/, float /*value*/) { return false; }
    virtual bool TableControl(const ControllerSeat&, int32_t /*control*/, float /*value*/) { return false; }
    // A HUD action (ids 42..85) by its handler (PlayerController::HudHandler) with the ability
    // it names (0..9, -1 none); the state of the seat's zoom record (6: no ability activates).
    virtual void RunHudAction(const ControllerSeat&, int32_t /*handler*/, int32_t /*ability*/) {}
    virtual int32_t ZoomRecordState(const ControllerSeat&) const { return 0; }
    // The plane zoomed on the seat's spot for the payment of a roll of the planar die whose mana
    // the player must choose; false when nothing shows it (the rules then pay the roll).
    // The more-info box of a card for the seat (by default the hint manager's); whether shown.
    virtual bool ShowMoreInfo(const ControllerSeat& seat, VOR::CObject& card);
    // The in-game menu may open now (the zone browser and its leaving are refused meanwhile).
    virtual bool InGameMenuMayOpen() const { return false; }
    // The seat's player concedes the duel (its team loses); false when it cannot (already out,
    // the duel over).
    virtual bool Concede(const ControllerSeat&) { return false; }
    // The focused table card zoomed to its abilities for the seat (the zoom requests); whether
    // it was.
    virtual bool ZoomToAbility(const ControllerSeat&, VOR::CObject& /*card*/) { return false; }
    virtual bool ZoomPlaneForPayment(const ControllerSeat&, VOR::CObject& /*plane*/) { return false; }
    // The zoom requests of the seats and their recorder (null: the zoom controls do nothing).
    virtual ZoomRequests* Zoom() { return nullptr; }
    virtual ZoomEntity* ZoomTrace() { return nullptr; }
    // The choose-player dialog and the exit confirmation (null: no menus; an attack-all then
    // declares nothing and the end-duel control concedes at once).
    virtual DuelDialogs* Dialogs() const { return nullptr; }
    // The player an attack-all of the seat attacks (the first defending player, or the opposing
    // one in a split screen); null: the choose-player dialogue decides, nothing is declared here.
    virtual VOR::CPlayer* AttackAllTarget(const ControllerSeat&) const { return nullptr; }
    // The board's table layout kind (3: a split screen of a team's seats).
    virtual int32_t BoardLayoutKind() const { return 0; }
    // Whether a seat still decides on its opening hand (the mulligan controls are polled).
    virtual bool MulliganOpen() const { return false; }
    virtual bool TakeMulligan(const ControllerSeat&) { return false; }
    virtual bool KeepHand(const ControllerSeat&) { return false; }
    // A mouse control (the left click, the buttons, the wheel) for the seat that owns the mouse,
    // by what the pointer rests on; endGameView: only an open message box takes it.
    virtual bool MouseControl(const ControllerSeat&, int32_t /*control*/, bool /*endGameView*/) { return false; }

    virtual void PlaySound(int32_t /*event*/) {}

    // ---- the played cards ------------------------------------------------------------------------
    // The card another player played that is shown to the seat (the recently played card; null:
    // none), its end, and its zoom onto the seat's spot (the zoom requests).
    virtual VOR::CObject* RecentlyPlayedCard(const ControllerSeat&) const { return nullptr; }
    virtual void ClearRecentlyPlayed(const ControllerSeat&) {}
    virtual bool ZoomInRecentlyPlayed(const ControllerSeat& seat);
    // The last-played display: the seat that opened it (-1: closed), the card it shows (null:
    // none), whether it changed within the last 0.6 s.
    virtual int32_t LastPlayedSeat() const;
    virtual VOR::CObject* LastPlayedCard() const;
    virtual bool IsLastPlayedRecent() const;
    // Opens the display on the newest played card, or closes it; steps it to the older (-1) or
    // newer (+1) entry of the played cards; zooms it out. Whether it acted.
    virtual bool GetLastPlayedCard(const ControllerSeat& seat);
    virtual bool StepLastPlayed(const ControllerSeat&, int32_t /*direction*/) { return false; }
    // The seat's zoom record ends the selection it was given from outside (a played ability) and
    // steps to the previous (backwards) or next ability it may activate; false without a card on
    // the record.
    virtual bool CycleZoomAbility(const ControllerSeat&, bool /*backwards*/) { return false; }
    virtual bool ZoomOutLastPlayed(const ControllerSeat& seat);

    // ---- the presented question ------------------------------------------------------------------
    // The open question of the seat whose instructions the seat is shown (null: none).
    virtual VOR::CQueryBase* InstructedQuery(const ControllerSeat&) const { return nullptr; }

private:
    bool m_pauseSuppress = false;
};

} // namespace GFX
