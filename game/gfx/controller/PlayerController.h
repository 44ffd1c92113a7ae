// GFX::PlayerController: turns the input of the seats at this machine into duel actions. Every
// frame Update runs the seats' input pass: per seat, the first consumer that applies takes its
// input — the context menu while it is open, else an open message box of the seat, else the
// hint box, else the HUD items — before the controller's own polls of the flow, held and
// directional controls, which go to OnControl. The start press pauses unless a consumer took
// it as a cancel that frame (the pause-suppress flag). Then the reticules take their pending
// moves once 0.35 s passed since their last one (a key's press moves at once). HandleControl
// runs a HUD action (ids 38..85).
//
// What a caller must know:
// - Everything outside the controller goes through IControllerHooks (borrowed); the table view
//   is optional (without it the seats have no reticules, rows or table codes).
// - Guards run on the hooks' clock: held controls 1.0 s, the reticule's pending move by the
//   stick or pad 0.35 s (an arrow key's press is never dropped: it moves at once).
// - Only seats of kind 0 (local human) or 2 (computer) with a non-negative input index are served.
// - Main thread only; one controller at a time, reached through PlayerController::Get().
#pragma once

#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/controller/ControlPrompts.h"
#include "game/gfx/controller/ControllerHooks.h"
#include "game/gfx/controller/MousePointer.h"
#include "game/gfx/controller/ReticuleNavigation.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace VOR {
class CObject;
class CQueryBase;
} // namespace VOR

namespace GFX {

class CCard;
class TableView;
class GfxSettings;
class CZoneBrowser;

// FocusArea (where a seat's attention is) is the board's (game/gfx/board/FocusHandOver.h).

// The control ids the controller polls and dispatches (the control table's numbers).
namespace Control {
enum : int32_t {
    GAME_A = 38,
    GAME_B = 39,
    GAME_X = 40,
    GAME_UP = 46,
    GAME_DOWN = 47,
    GAME_LEFT = 48,
    GAME_RIGHT = 49,
    GAME_KBD_UP = 50,
    GAME_KBD_DOWN = 51,
    GAME_KBD_LEFT = 52,
    GAME_KBD_RIGHT = 53,
    GAME_ALT = 66,
    GAME_SHIFT = 67,
    GAME_TAB = 68,
    GAME_START = 69,
    GAME_MOUSE_LEFT_CLICK_UP = 70,
    GAME_MOUSE_LEFT_CLICK_DOWN = 71,
    GAME_MOUSE_LEFT_DOUBLE_CLICK = 72,
    GAME_MOUSE_RIGHT_CLICK_UP = 73,
    GAME_MOUSE_RIGHT_CLICK_DOWN = 74,
    GAME_MOUSE_RIGHT_DOUBLE_CLICK = 75,
    GAME_MOUSE_SCROLL_UP = 76,
    GAME_MOUSE_SCROLL_DOWN = 77,
    GAME_MOUSE_MIDDLE_CLICK_UP = 78,
    GAME_MOUSE_MIDDLE_CLICK_DOWN = 79,
    MOVE_CAMERA_NEXT_PLAYER = 80,
    MOVE_CAMERA_PREVIOUS_PLAYER = 81,
    GAME_LAST_PLAYED_CARD = 82,
    GAME_ROLL_DICE = 83,
    GAME_ZONE_BROWSER = 84,
    FLOW_RESET_RETICULE = 85,
    TOGGLE_UNDO_MENU = 93,
    HINT_ACTIVATE = 109,
    MB_TOGGLE_MOVEMENT_METHOD = 110,
    MB_UP = 111,
    MB_DOWN = 112,
    MB_LEFT = 113,
    MB_RIGHT = 114,
    MB_CONFIRM = 115,
    MB_CANCEL = 116,
    MB_HIDE_INFO = 118,
    MB_MULLIGAN = 119,
    MB_FINISH_SELECTION = 120,
    MB_MWHEEL_UP = 121,
    MB_MWHEEL_DOWN = 122,
    FLOW_PLAY = 139,
    FLOW_ZOOM_IN = 140,
    FLOW_ZOOM_OUT = 141,
    FLOW_MORE_INFO = 142,
    FLOW_MORE_INFO_PAGE_UP = 143,
    FLOW_MORE_INFO_PAGE_DOWN = 144,
    FLOW_FINISH_MAIN = 145,
    FLOW_INTERRUPT = 146,
    FLOW_DECLARE_ATTACKER = 148,
    FLOW_DECLARE_BLOCKER = 149,
    FLOW_WITHDRAW_ATTACKER = 151,
    FLOW_WITHDRAW_BLOCKER = 152,
    FLOW_CANCEL_BLOCK = 150,
    FLOW_SELECT_QUERY_RESULT = 154,
    FLOW_ASSIGN_DAMAGE = 155,
    FLOW_UNASSIGN_DAMAGE = 156,
    FLOW_END_DAMAGE_ASSIGNMENT = 169,
    FLOW_CANCEL_QUERY = 161,
    FLOW_WITHDRAW_ATTACKER_A = 164,
    FLOW_WITHDRAW_BLOCKER_A = 165,
    FLOW_CHOOSE_ATTACKER = 170,
    FLOW_CHOOSE_BLOCKER = 171,
    FLOW_REMOVE_SELECTION = 159,
    FLOW_FINISH_SELECTION = 160,
    FLOW_CLOSE_BROWSER = 162,
    FLOW_ZOOM_OUT_B = 158,
    FLOW_BROWSE_CARDS = 167,
    FLOW_ZOOM_TO_ABILITY = 168,
    HAND_ROTATE_LEFT = 172,
    HAND_ROTATE_RIGHT = 173,
    FLOW_MULLIGAN = 175,
    FLOW_CLOSE_MULLIGAN = 176,
    FLOW_CONTINUE = 177,
    FLOW_DONT_SHOW_AGAIN = 178,
    FLOW_END_DUEL = 179,
    MOVE_CAMERA_TO_AERIAL = 180,
    MOVE_CAMERA_TO_NORMAL = 181,
    GAME_FREE_LOOK_UP = 182,
    GAME_FREE_LOOK_DOWN = 183,
    GAME_FREE_LOOK_LEFT = 184,
    GAME_FREE_LOOK_RIGHT = 185,
    GAME_KBD_FREE_LOOK_UP = 186,
    GAME_KBD_FREE_LOOK_DOWN = 187,
    GAME_KBD_FREE_LOOK_LEFT = 188,
    GAME_KBD_FREE_LOOK_RIGHT = 189,
    GAME_KBD_FREE_LOOK_TOGGLE = 190,
    FLOW_DISMISS_CARD_RECENTLY_PLAYED = 192,
    FLOW_SWITCH_MANA_COMBINATION = 193,
    FLOW_END_GAME_MENU = 194,
    CONTEXT_MENU_UP = 195,
    CONTEXT_MENU_DOWN = 196,
    CONTEXT_MENU_SELECT = 197,
    CONTEXT_MENU_CLOSE = 198,
    MB_VIEW_CARD = 226,
    MB_CONFIRM_SELECTION = 227,
    FLOW_ATTACK_ALL = 228,
    FLOW_WITHDRAW_ALL = 229,
    FLOW_FINISHED_DECLARING_ATTACKERS = 230,
    FLOW_SKIP_ATTACKING = 231,
    FLOW_FINISHED_DECLARING_BLOCKERS = 232,
    FLOW_SKIP_BLOCKING = 233,
    // Shown in the legend only.
    MB_BACK = 117,
    FLOW_SKIP_SPECIAL_FX = 157,
    FLOW_PLAY_ABILITY = 163,
    FLOW_START_DAMAGE_ASSIGNMENT = 166,
};

// Every control whose prompt the legend can show: the seat passes' prompts and the situations'
// (each needs its text, "CONTROL_" and its name, in the duel's text table).
inline constexpr int32_t PROMPT_CONTROLS[] = {
    MB_UP,
    MB_DOWN,
    MB_LEFT,
    MB_RIGHT,
    MB_BACK,
    FLOW_PLAY,
    FLOW_ZOOM_IN,
    FLOW_ZOOM_OUT,
    FLOW_MORE_INFO,
    FLOW_INTERRUPT,
    FLOW_END_GAME_MENU,
    FLOW_CLOSE_BROWSER,
    FLOW_BROWSE_CARDS,
    GAME_ROLL_DICE,
    GAME_MOUSE_RIGHT_CLICK_DOWN,
    FLOW_DECLARE_ATTACKER,
    FLOW_CHOOSE_ATTACKER,
    FLOW_WITHDRAW_ATTACKER,
    FLOW_WITHDRAW_ATTACKER_A,
    FLOW_ATTACK_ALL,
    FLOW_WITHDRAW_ALL,
    FLOW_DECLARE_BLOCKER,
    FLOW_CHOOSE_BLOCKER,
    FLOW_CANCEL_BLOCK,
    FLOW_WITHDRAW_BLOCKER,
    FLOW_WITHDRAW_BLOCKER_A,
    FLOW_ASSIGN_DAMAGE,
    FLOW_UNASSIGN_DAMAGE,
    FLOW_SKIP_SPECIAL_FX,
    FLOW_START_DAMAGE_ASSIGNMENT,
    FLOW_END_DAMAGE_ASSIGNMENT,
    FLOW_DISMISS_CARD_RECENTLY_PLAYED,
    FLOW_PLAY_ABILITY,
    FLOW_SELECT_QUERY_RESULT,
    FLOW_FINISH_SELECTION,
    FLOW_REMOVE_SELECTION,
    FLOW_CANCEL_QUERY,
    FLOW_ZOOM_TO_ABILITY,
};
} // namespace Control

class PlayerController {
public:
    static constexpr float RETICULE_MOVE_DELAY = 0.35f;
    static constexpr float LAST_PLAYED_GUARD = 0.6f;
    static constexpr float HOLD_SECONDS = 1.0f;
    // A down control's value above this, with nothing below, enters the hand.
    static constexpr float HARD_DOWN = 0.8f;
    static constexpr int32_t SEATS = 4;
    static constexpr int32_t FIRST_HUD_ACTION = 38;
    static constexpr int32_t HUD_ACTION_COUNT = 48;

    // The handlers of the HUD actions 38..85, by table entry.
    enum HudHandler : int32_t {
        HUD_NONE = 0,
        HUD_TIMER,
        HUD_CONTINUE,
        HUD_SCROLL_UP,
        HUD_SCROLL_DOWN,
        HUD_PLAY_CARD,
        HUD_ZOOM_OUT_HAND,
        HUD_MORE_INFO_HAND,
        HUD_CHOOSE_BROWSER_CARD,
        HUD_ZOOM_OUT_BROWSER,
        HUD_MORE_INFO_BROWSER,
        HUD_ACTIVATE,
        HUD_ZOOM_OUT_TABLE,
        HUD_MORE_INFO_TABLE,
        HUD_ZOOM_OUT_RECENT,
        HUD_MORE_INFO_RECENT,
        HUD_ZOOM_OUT_LAST_PLAYED,
        HUD_MORE_INFO_LAST_PLAYED,
        HUD_PLANAR_DIE,
        HUD_ACTIVATE_SELECTED,
        HUD_ABILITY,
        HUD_BLOCK_AND_ZOOM_OUT,
        HUD_BLOCK_AND_RETURN,
    };
    // The held controls with a timer per seat, in this order.
    enum HeldControl : int32_t { HELD_ZOOM_IN = 0,
                                 HELD_LAST_PLAYED = 1,
                                 HELD_MORE_INFO = 2,
                                 HELD_UNDO_MENU = 3 };
    struct HeldTimer {
        bool held = false;
        float pressTime = 0.0f;
        float releaseTime = 0.0f;
    };
    // Scroll-arrow kinds: the last-played display, the hand row, the browser row.
    enum ArrowKind : int32_t { ARROWS_NONE = -1,
                               ARROWS_LAST_PLAYED = 0,
                               ARROWS_HAND = 1,
                               ARROWS_BROWSER = 2 };
    // A control the controller sent to OnControl (kept for the tools that trace a seat).
    struct SentControl {
        int32_t seat = 0;
        int32_t control = 0;
        float value = 0.0f;
    };

    explicit PlayerController(IControllerHooks& hooks, TableView* table = nullptr);
    ~PlayerController();
    PlayerController(const PlayerController&) = delete;
    PlayerController& operator=(const PlayerController&) = delete;
    static PlayerController* Get();

    // The glyphs from the pad bindings of the input slot chosen for showing bindings (negative:
    // none); the focus areas zeroed; the mouse pointer's cursor images loaded when it has none.
    void Setup(int32_t bindingSlot);
    void Update();
    void UpdateSeatInput();

    // ---- focus ---------------------------------------------------------------------------------
    void SetFocusMode(int32_t seat, int32_t area, int32_t target);
    int32_t GetFocusArea(int32_t seat) const;
    int32_t GetPreviousFocusArea(int32_t seat) const;
    int32_t GetFocusTarget(int32_t seat) const { return m_target[size_t(seat & 3)]; }

    // ---- input passes ----------------------------------------------------------------------------
    void HandleStartButton(const ControllerSeat& seat, bool start);
    // What the person used this frame: a key went down (not a mouse button), the pointer moved
    // or one of its buttons went down, a button of the input slot's pad went down.
    struct DeviceUse {
        bool key = false, pointer = false, padButton = false;
    };
    DeviceUse DeviceUsedThisFrame(int32_t inputIndex) const;
    bool HandleMessageBoxInput(const ControllerSeat& seat);
    // The hint box's keys (its OK by confirm or continue, do-not-show-again); whether it took a
    // press (one it does not take goes on to the seat's own polls).
    bool HandleHintBoxInput(const ControllerSeat& seat);
    // While the combat panel runs with no box of the seat open: the damage assignment's keys
    // (left and right pick the creature, assign and unassign a point, end it) and continue (the
    // fight's animations skipped, or the assignment ended).
    void HandleCombatPanelInput(const ControllerSeat& seat);
    // step: the declaration step already asked in this seat's pass with nothing sent since, or
    // -1 to ask the hooks.
    void PollFlowControls(const ControllerSeat& seat, bool onlyManaSwitch, int32_t step = -1);
    bool PollHeldControl(int32_t control, const ControllerSeat& seat, int32_t followUp);
    void PollDirectionalControls(const ControllerSeat& seat);
    void ResetHeldControls(int32_t seat);
    // Of (control, value) pairs in increasing control order, sends the one of the largest value;
    // on equal values the lower control id wins. False when the list is empty.
    bool DispatchStrongestControl(const ControllerSeat& seat, const std::pair<int32_t, float>* controls, size_t count);

    // ---- dispatch --------------------------------------------------------------------------------
    bool OnControl(const ControllerSeat& seat, int32_t control, float value);
    bool HandleControl(const ControllerSeat& seat, int32_t actionId);
    // The handler of a HUD action id, HUD_NONE for 40, 41, 82, 83 and ids outside 38..85.
    static int32_t HudHandlerOf(int32_t actionId);
    // Moves (after the reticule's delay) the seat's reticule to the table entity in the control's
    // direction; false when nothing was chosen or a move is already on its way.
    bool NavigateTable(const ControllerSeat& seat, int32_t control, float value);
    // The seat rolls the planar die on the plane under its reticule (not while the card model
    // moves): a roll whose mana the player must choose zooms the plane for the payment first
    // (table code 22); a roll from a zoomed plane (code 24) unzooms it (23) and the focus goes
    // to the hand. False when refused.
    bool RollPlanarDie(const ControllerSeat& seat);
    // Play on the table without a question to answer: refused while a box of the seat is open,
    // the table is zoomed, or the reticule's move is on its way, and in the declaration steps
    // (they have their own controls); the active plane rolls the planar die (unless the mouse
    // drives the seat); any other card is zoomed to its abilities. False when refused.
    bool ActivateFocused(const ControllerSeat& seat);
    // The more-info box of the card a HUD action names (HUD_MORE_INFO_HAND: the selected card of
    // the zoomed hand row; _BROWSER: of the zoomed browser row; _TABLE: the focused table card,
    // a library's top card, while the table is zoomed); never for plane and phenomenon cards.
    // True when shown.
    bool ShowMoreInfo(const ControllerSeat& seat, int32_t handler);
    // The card a more-info action names, or null.
    VOR::CObject* MoreInfoCard(const ControllerSeat& seat, int32_t handler) const;
    // The seat's zone browser opens on its graveyard, or closes; refused while the in-game menu
    // may open or a team partner browses the player's zone. Closed, the seat's attention is
    // nowhere and, unless the mouse drives it, goes to the hand. False when refused.
    bool ToggleZoneBrowser(const ControllerSeat& seat);
    // The end-duel control (our Ctrl+Q): with the menus, the exit confirmation asks first and
    // its script decides; without them a player still in the duel concedes it at once, and a
    // player who has left the game is past conceding.
    bool EndDuel(const ControllerSeat& seat);
    // ---- zoom controls (PlayerControllerZoom.cpp) ------------------------------------------------
    // The controls that zoom: the last-played card, zoom in, both zoom-outs, browse, zoom to an
    // ability. Each is recorded in the zoom trace before anything may stop it.
    static bool IsZoomControl(int32_t control);
    // Opens the zoom trace's record of a zoom control: the seat reticule's current entity, the
    // player and the control (nothing without a trace or for another control).
    void RecordZoomControl(const ControllerSeat& seat, int32_t control);
    // The zoom requests a control makes by the seat's attention: the last-played display (its
    // control, and every control of 46..189 while this seat has it open), the recently played
    // card, the hand, the browser, else the table. False when the control is not one of them
    // (it goes on to the area's handlers); acted: whether the request zoomed.
    bool DispatchZoomControl(const ControllerSeat& seat, int32_t control, bool& acted);
    // ---- dialogs (PlayerControllerDialogs.cpp) -----------------------------------------------------
    // An attack with all in a layout that does not fix its target pushes the choose-player
    // dialog (true); nothing is declared here.
    bool OpenChoosePlayerDialog(const ControllerSeat& seat);
    // While the dialog is on top, the attacker declaration is not finished.
    bool IsChoosePlayerMenuOpen() const;
    // The declaration finished: the all-out-attack flags cleared, the dialog told to close.
    void DismissChoosePlayerMenu();
    // The end-duel control asks first where the menus can (true: the confirmation shows).
    bool AskBeforeLeaving(const ControllerSeat& seat);
    // The presentation's zone browser (borrowed; null: none).
    void SetZoneBrowser(CZoneBrowser* browser) { m_browser = browser; }
    // Runs our flow controls (145, 230..233): the step of HUD action 39 that each one names.
    bool RunFlowControl(const ControllerSeat& seat, int32_t control);
    // With an attacker waiting for its target: a left or right control moves its attack to the
    // previous or next player in seat order it may attack (up to its own team). True whenever
    // an attacker waits (also when no other target was found).
    bool RetargetAttack(const ControllerSeat& seat, int32_t control);
    // With an attacker waiting for its target: a player's spot clicked makes that player the
    // target, if the attacker may attack it (an opponent still in the game); then the wait ends,
    // the reticule's pending move is cleared and the next attacker is looked for. Without one,
    // the creature under the reticule that may be declared an attacker attacks that player
    // (how a duel of two sides, which never leaves an attack waiting, attacks by the spot).
    // False when nothing may attack or that player may not be attacked (the attack stays as
    // it was).
    bool AttackPlayerAtSpot(const ControllerSeat& seat, VOR::CPlayer* target);
    // In table layout 3: the seat's focus goes to the hand of the next partner in the direction
    // (-1, +1) that shows one (a partner of another machine with a normal hand row and cards, or
    // the seat's own player with cards). False when the walk ends without one.
    bool PeekPartnerHand(const ControllerSeat& seat, int32_t direction);
    // The attacker a seat declared whose target is still open (multiplayer layouts); null: none
    // (a rules object: it outlives the table entities that come and go).
    VOR::CObject* WaitingAttacker(int32_t seat) const { return m_waitingAttacker[size_t(seat & 3)]; }
    void SetWaitingAttacker(int32_t seat, VOR::CObject* attacker) { m_waitingAttacker[size_t(seat & 3)] = attacker; }

    // ---- the played cards ----------------------------------------------------------------------
    // A control while the seat is shown a card another player played: zoom in, zoom out (when
    // zoomed), interrupt, dismiss (not Alt+Tab nor Shift+Tab). True when consumed; false passes
    // it on (also after an interrupt or a dismissal that acted, and without a shown card).
    bool HandleRecentlyPlayedControl(const ControllerSeat& seat, int32_t control);
    // Every local seat of the team that is shown a recently played card lets it go (the first
    // plays sounds 39 and 8); their error and more-info boxes close, their focus goes to the
    // hand. Not within 0.6 s of a change of the last-played display.
    bool DismissRecentlyPlayed(const ControllerSeat& seat);
    // The player responds to the recently played card: the interrupt the rules allow without a
    // cancel, then the team's shown cards go as on a dismissal. False when refused.
    bool InterruptOnRecentlyPlayed(const ControllerSeat& seat);
    // The zoomed recently played card (table code 24) back: the table keeps its zooms.
    bool ZoomOutRecentlyPlayed(const ControllerSeat& seat);
    bool MoreInfoRecentlyPlayed(const ControllerSeat& seat);
    // A control while the last-played display is open for the seat (or the last-played key):
    // left and right step to the older and newer played card, the last-played key opens or
    // closes it, play activates the selected ability, zoom-out closes it, more info shows the
    // card's box. Refused while another seat has the display open, the seat's table zooms in or
    // out, or within 0.6 s of the display's last change. Whether it acted.
    bool HandleLastPlayedControl(const ControllerSeat& seat, int32_t control);
    bool MoreInfoLastPlayed(const ControllerSeat& seat);
    // How far the card of the last-played display is up before its seat, 0..1, for the
    // presentation's delay (the scroll arrows, the notifications and the HUD panel follow it): 0
    // with the display closed; while the card flies in or back, its leg's elapsed time over its
    // duration; at rest, 1 while the card is presented to its seat, else 0 (it rests on the
    // table).
    float GetLastPlayedCardProgress() const;
    static float LastPlayedCardProgress(const CCard* card, float now);
    // The instruction box of the seats' open question: a target question's prompt, or the
    // tapping instruction of a mana payment the person makes, while it is open; closed once it
    // is answered (only the box this controller showed).
    void UpdateQueryInstructions();
    // The box listing the chosen modes of the card zoomed under the person's reticule (a modal
    // spell cast with its modes chosen); closed when no card is zoomed there.
    void UpdateChosenModesBox();

    // ---- scroll arrows ---------------------------------------------------------------------------
    // The hot-spot ids of an arrow kind (left, right): 31/32 the hand row, 33/34 the browser
    // row, 29/30 otherwise.
    static std::pair<int32_t, int32_t> ArrowHotspotIds(int32_t kind);
    // The screen point of an arrow: the centre plus the offsets on a 1440 × 1080 grid.
    static std::pair<float, float> ArrowPoint(float screenWidth, float screenHeight, int32_t offsetX, int32_t offsetY);

    ControlPrompts& Prompts() { return m_prompts; }
    // The captions the HUD and the context menu take for their buttons and entries, looked up
    // at Setup (TEXT_PLAY_CARD .. TEXT_ZOOM_VIEW); empty for an index off the list.
    enum Text : int32_t {
        TEXT_PLAY_CARD = 0,
        TEXT_CHOOSE_CARD = 1,
        TEXT_OPEN_BROWSER = 2,
        TEXT_CLOSE_BROWSER = 3,
        TEXT_CONTINUE = 11,
        TEXT_CONTINUE_COPY = 27,
        TEXT_PLAYER_VIEW = 29,
        TEXT_PLAYER_VIEW_AGAIN = 31,
        TEXT_ZOOM_VIEW = 32,
        TEXT_COUNT = 33,
    };
    const std::wstring& GetText(int32_t index) const;
    // The duel's one mouse pointer.
    MousePointer& Pointer() { return m_pointer; }
    const HeldTimer& GetHeldTimer(int32_t which, int32_t seat) const { return m_held[size_t(which & 3)][size_t(seat & 3)]; }
    bool IsAllOutAttack(int32_t seat) const { return m_allOutAttack[size_t(seat & 3)]; }
    void SetAllOutAttack(int32_t seat, bool on) { m_allOutAttack[size_t(seat & 3)] = on; }
    bool IsFreeLook() const { return m_freeLook; }
    void SetSuspended(bool on) { m_suspended = on; }
    bool IsSuspended() const { return m_suspended; }
    // The controls sent this frame (cleared by Update).
    const std::vector<SentControl>& SentThisFrame() const { return m_sent; }

private:
    bool Triggered(int32_t control, const ControllerSeat& seat) const;
    bool Held(int32_t control, const ControllerSeat& seat) const;
    bool Released(int32_t control, const ControllerSeat& seat) const;
    float Value(int32_t control, const ControllerSeat& seat) const;
    bool PollTriggeredControl(int32_t control, const ControllerSeat& seat);
    // The seat may respond to the card the other side played (the interrupt's prompt and poll).
    bool InterruptDue(const ControllerSeat& seat);
    // The held controls with timers of the flow: zoom in, the last-played card, more info.
    void PollHeldControls(const ControllerSeat& seat);
    // The triggered control's send, its action time stamped; true.
    [[gnu::noinline]] bool SendTriggered(int32_t control, const ControllerSeat& seat);
    // Sends a control to OnControl; whether it acted.
    bool Send(const ControllerSeat& seat, int32_t control, float value);
    void UpdateReticules(float now);
    // The prompts of the seat's focus; duelOver is the hooks' answer of this seat's pass. The
    // declaration step it asked the hooks, or -1 when it asked none.
    int32_t UpdateControlPrompts(const ControllerSeat& seat, bool duelOver);
    // The declarations' prompts for the card under the seat's reticule.
    void UpdateTablePrompts(const ControllerSeat& seat, int32_t step);
    // The local seats and their count: the seat pass's own list while it holds for the rest of
    // the frame (every seat's slot quiet and nothing sent), else the hooks' answer asked anew.
    const ControllerSeat* FrameSeats(int32_t& count);
    // Every local seat of the seat's team that is shown a recently played card lets it go: the
    // card cleared, the seat's error and more-info boxes closed, its focus to the hand; with
    // sounds, the first card's (39 and 8) play.
    void LetRecentlyPlayedGo(const ControllerSeat& seat, bool withSounds);

    IControllerHooks& m_hooks;
    TableView* m_table = nullptr;
    CZoneBrowser* m_browser = nullptr;
    std::array<std::wstring, TEXT_COUNT> m_texts;
    ControlPrompts m_prompts;
    // The legend names the mouse's clicks: the pointer was used since the last key or pad button.
    bool m_pointerWords = false;
    MousePointer m_pointer;
    std::array<int32_t, SEATS> m_area{};
    std::array<int32_t, SEATS> m_previousArea{};
    std::array<int32_t, SEATS> m_target{};
    std::array<int32_t, SEATS> m_previousTarget{};
    std::array<std::array<HeldTimer, SEATS>, 4> m_held{};
    std::array<bool, SEATS> m_allOutAttack{};
    std::array<VOR::CObject*, SEATS> m_waitingAttacker{};
    // Previous frame's held state of the controls read as released (keyboard arrows, rotations,
    // the message-box directions), per input slot.
    std::array<std::array<bool, ControlPrompts::CONTROL_COUNT>, SEATS> m_wasDown{};
    std::array<std::array<bool, ControlPrompts::CONTROL_COUNT>, SEATS> m_isDown{};
    // Per seat: its input slot was idle when its input was last read, and the seat's input is
    // being read in a second idle frame in a row (its triggered and held queries answer false
    // without asking the control layer; the first idle frame asks them all, so the layer's
    // latches and this controller's released reads settle on it).
    std::array<bool, SEATS> m_slotWasIdle{};
    std::array<bool, SEATS> m_quiet{};
    std::vector<SentControl> m_sent;
    // The local seats asked at the frame's seat pass, and whether the rest of the frame may use
    // them without asking again (no seat's slot had input and nothing was sent: no control,
    // consumer or box answer can have changed who sits where).
    std::array<ControllerSeat, 4> m_seats{};
    std::array<ControllerSeat, 4> m_askedSeats{};
    int32_t m_seatCount = 0;
    bool m_seatsFresh = false;
    std::array<NavigationAim, SEATS> m_aim{};
    // The entity each seat's last arrow move went to: a run of presses aims only while the
    // reticule stays there.
    std::array<const class TableEntity*, SEATS> m_aimAt{};
    std::vector<class TableEntity*> m_entities;
    std::vector<NavigationCandidate> m_candidates;
    std::vector<class TableEntity*> m_candidateEntities;
    // The question whose instructions were shown last (null: none shown).
    VOR::CQueryBase* m_instructed = nullptr;
    // The card whose chosen modes the badge box shows (null: none) and their keys.
    const VOR::CObject* m_modesShown = nullptr;
    std::vector<std::wstring> m_modeKeys;
    bool m_suspended = false;
    bool m_freeLook = false;
    uint8_t m_frameBytes[2] = {};
};

} // namespace GFX
