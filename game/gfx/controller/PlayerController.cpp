#include "game/gfx/controller/PlayerController.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/Reticule.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/board/ZoneBrowser.h"
#include "game/gfx/controller/ControllerActions.h"
#include "game/gfx/hud/HintManager.h"
#include "game/gfx/hud/MessageBoxManager.h"

#include "engine/data/TextTable.h"
#include "engine/input/ControlMappings.h"
#include "engine/input/InputDevice.h"
#include "engine/input/Keyboard.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Query.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/ZoneContainers.h"

#include <algorithm>

namespace GFX {

namespace {

PlayerController* g_controller = nullptr;

// The controls read as "released this frame": their held state is kept from frame to frame.
constexpr int32_t RELEASE_READ[] = {
    Control::MB_UP,
    Control::MB_DOWN,
    Control::MB_LEFT,
    Control::MB_RIGHT,
    Control::GAME_KBD_UP,
    Control::GAME_KBD_DOWN,
    Control::GAME_KBD_LEFT,
    Control::GAME_KBD_RIGHT,
    Control::HAND_ROTATE_LEFT,
    Control::HAND_ROTATE_RIGHT,
};

// The HUD actions 38..85 by handler.
constexpr int32_t HUD_TABLE[PlayerController::HUD_ACTION_COUNT] = {
    PlayerController::HUD_TIMER,                 // 38
    PlayerController::HUD_CONTINUE,              // 39
    PlayerController::HUD_NONE,                  // 40
    PlayerController::HUD_NONE,                  // 41
    PlayerController::HUD_SCROLL_UP,             // 42
    PlayerController::HUD_SCROLL_DOWN,           // 43
    PlayerController::HUD_PLAY_CARD,             // 44
    PlayerController::HUD_ZOOM_OUT_HAND,         // 45
    PlayerController::HUD_ZOOM_OUT_HAND,         // 46
    PlayerController::HUD_MORE_INFO_HAND,        // 47
    PlayerController::HUD_CHOOSE_BROWSER_CARD,   // 48
    PlayerController::HUD_ZOOM_OUT_BROWSER,      // 49
    PlayerController::HUD_MORE_INFO_BROWSER,     // 50
    PlayerController::HUD_ACTIVATE,              // 51
    PlayerController::HUD_ACTIVATE,              // 52
    PlayerController::HUD_ZOOM_OUT_TABLE,        // 53
    PlayerController::HUD_MORE_INFO_TABLE,       // 54
    PlayerController::HUD_ZOOM_OUT_RECENT,       // 55
    PlayerController::HUD_MORE_INFO_RECENT,      // 56
    PlayerController::HUD_ZOOM_OUT_LAST_PLAYED,  // 57
    PlayerController::HUD_MORE_INFO_LAST_PLAYED, // 58
    PlayerController::HUD_PLANAR_DIE,            // 59
    PlayerController::HUD_PLANAR_DIE,            // 60
    PlayerController::HUD_ACTIVATE_SELECTED,     // 61
    PlayerController::HUD_ABILITY, PlayerController::HUD_ABILITY, PlayerController::HUD_ABILITY,
    PlayerController::HUD_ABILITY, PlayerController::HUD_ABILITY, PlayerController::HUD_ABILITY,
    PlayerController::HUD_ABILITY, PlayerController::HUD_ABILITY, PlayerController::HUD_ABILITY,
    PlayerController::HUD_ABILITY, // 62..71
    PlayerController::HUD_ABILITY, PlayerController::HUD_ABILITY, PlayerController::HUD_ABILITY,
    PlayerController::HUD_ABILITY, PlayerController::HUD_ABILITY, PlayerController::HUD_ABILITY,
    PlayerController::HUD_ABILITY, PlayerController::HUD_ABILITY, PlayerController::HUD_ABILITY,
    PlayerController::HUD_ABILITY,            // 72..81
    PlayerController::HUD_NONE,               // 82
    PlayerController::HUD_NONE,               // 83
    PlayerController::HUD_BLOCK_AND_ZOOM_OUT, // 84
    PlayerController::HUD_BLOCK_AND_RETURN,   // 85
};

} // namespace

namespace {

// A zone-browser row zoomed on its selected card.
constexpr int32_t STATE_BROWSER_ZOOMED = 14;

} // namespace

// ---- the hooks' defaults --------------------------------------------------------------------------

bool IControllerHooks::HasOpenBoxFor(const ControllerSeat& seat) const
{
    // A passive box (the hint box, an instruction) takes no keys until the seat moves its focus
    // into it: it does not hold the seat's input either.
    const MessageBoxManager* manager = MessageBoxManager::Get();
    return manager && manager->HasOpenBoxFor(seat.seat, true);
}

bool IControllerHooks::IsHintPlayer(const ControllerSeat& seat) const
{
    const HintManager* hints = HintManager::Get();
    return hints != nullptr && seat.player != nullptr && hints->IsHintPlayer(seat.player);
}

void IControllerHooks::DismissHintBox(const ControllerSeat& seat, bool dontShowAgain)
{
    HintManager* hints = HintManager::Get();
    if (hints != nullptr && seat.player != nullptr) hints->DismissHintBox(seat.player, dontShowAgain);
}

bool IControllerHooks::ShowMoreInfo(const ControllerSeat& seat, VOR::CObject& card)
{
    HintManager* hints = HintManager::Get();
    if (hints == nullptr || seat.player == nullptr) return false;
    hints->ShowMoreInfo(seat.player, &card);
    return hints->HasMoreInfoFor(seat.player);
}

bool IControllerHooks::MessageBoxInput(int32_t control, const ControllerSeat& seat)
{
    MessageBoxManager* manager = MessageBoxManager::Get();
    if (manager == nullptr) return false;
    return seat.player ? manager->HandleInput(control, seat.player) : manager->HandleSeatInput(seat.seat, control);
}

bool IControllerHooks::CanInterrupt(const ControllerSeat& seat, bool cancel) const
{
    return seat.player && seat.player->CanInterrupt(cancel);
}
void IControllerHooks::Interrupt(const ControllerSeat& seat, bool cancel)
{
    if (seat.player) seat.player->Interrupt(cancel);
}
bool IControllerHooks::CanFinishMain(const ControllerSeat& seat) const { return seat.player && seat.player->CanFinishMain(); }
void IControllerHooks::FinishMain(const ControllerSeat& seat)
{
    if (seat.player) seat.player->FinishMain();
}
bool IControllerHooks::CanFinishDeclaringAttackers(const ControllerSeat& seat) const
{
    return seat.player && seat.player->CanFinishDeclaringAttackers(true);
}
void IControllerHooks::FinishDeclaringAttackers(const ControllerSeat& seat, bool byPlayer)
{
    if (seat.player) seat.player->FinishDeclaringAttackers(byPlayer);
}
bool IControllerHooks::CanFinishDeclaringBlockers(const ControllerSeat& seat) const
{
    return seat.player && seat.player->CanFinishDeclaringBlockers(true);
}
void IControllerHooks::FinishDeclaringBlockers(const ControllerSeat& seat, bool byPlayer)
{
    if (seat.player) seat.player->FinishDeclaringBlockers(byPlayer);
}
void IControllerHooks::MarkActionTime(const ControllerSeat& seat)
{
    if (seat.player) seat.player->MarkActionTime();
}

// ---- life cycle -----------------------------------------------------------------------------------

PlayerController::PlayerController(IControllerHooks& hooks, TableView* table) : m_hooks(hooks), m_table(table)
{
    g_controller = this;
    m_sent.reserve(32);
    m_entities.reserve(128);
    m_candidates.reserve(128);
    m_candidateEntities.reserve(128);
}

PlayerController::~PlayerController()
{
    if (g_controller == this) g_controller = nullptr;
}

PlayerController* PlayerController::Get() { return g_controller; }

void PlayerController::Setup(int32_t bindingSlot)
{
    m_area.fill(NO_AREA);
    m_prompts.BuildButtonGlyphs(bindingSlot);
    m_pointer.LoadImages();
    m_pointer.dragMode = m_pointer.previousDragMode = -1;
    // The captions in their order; a few are copies or looked up twice, the last is our own.
    static const wchar_t* const KEYS[TEXT_COUNT] = {
        L"HUD_MANAGER_PLAY_CARD", L"HUD_MANAGER_CHOOSE_CARD", L"CONTEXT_MENU_OPEN_BROWSER", L"CONTEXT_MENU_CLOSE_BROWSER",
        L"CONTROL_FLOW_CANCEL_QUERY", L"CONTROL_FLOW_ASSIGN_DAMAGE", L"CONTROL_FLOW_UNASSIGN_DAMAGE", L"HUD_MANAGER_ZOOM_IN",
        L"HUD_MANAGER_ZOOM_OUT", L"HUD_MANAGER_MORE_INFO", L"CONTROL_GAME_LAST_PLAYED_CARD", L"HUD_MANAGER_CONTIUNE",
        L"HUD_MANAGER_STOP_TIMER", L"CONTROL_FLOW_DECLARE_ATTACKER", L"CONTROL_FLOW_WITHDRAW_ATTACKER",
        L"CONTROL_FLOW_CANCEL_BLOCK", L"CONTROL_FLOW_DECLARE_BLOCKER", L"CONTROL_FLOW_DECLARE_BLOCKER",
        L"CONTROL_FLOW_WITHDRAW_BLOCKER", L"HUD_MANAGER_UNTAP", L"HUD_MANAGER_DRAW", L"CONTROL_FLOW_FINISHED_DECLARING",
        L"DO_PHASE_ATTACK", L"SKIP_PHASE_ATTACK", L"CONTROL_FLOW_FINISHED_DECLARING", L"DO_PHASE_BLOCK", L"SKIP_PHASE_BLOCK",
        nullptr, L"PLAYER_PERSPECTIVE_NOTIFICATION", L"HUD_MANAGER_PLAYER_VIEW", L"HUD_MANAGER_AERIAL_VIEW",
        L"HUD_MANAGER_PLAYER_VIEW", nullptr};
    for (int32_t i = 0; i < TEXT_COUNT; ++i)
        if (KEYS[i] != nullptr) m_texts[size_t(i)] = qv_TextTable_Find(KEYS[i]);
    m_texts[TEXT_CONTINUE_COPY] = m_texts[TEXT_CONTINUE];
    m_texts[TEXT_ZOOM_VIEW] = L"Zoom view";
}

const std::wstring& PlayerController::GetText(int32_t index) const
{
    static const std::wstring NONE;
    return index >= 0 && index < TEXT_COUNT ? m_texts[size_t(index)] : NONE;
}

// ---- focus ----------------------------------------------------------------------------------------

void PlayerController::SetFocusMode(int32_t seat, int32_t area, int32_t target)
{
    const size_t s = size_t(seat & 3);
    if (target < 0) target = seat;
    if (GetFocusArea(seat) == area && m_target[s] == target) return;
    if (m_table) {
        Reticule& reticule = m_table->GetReticule(seat);
        reticule.MoveTo(reticule.Current(), m_hooks.Now()); // stamps the last-move time
        SeatFocus& focus = m_table->GetSeatFocus(seat);
        focus.previousArea = focus.area;
        focus.area = area;
    }
    m_previousArea[s] = m_area[s];
    m_previousTarget[s] = m_target[s];
    m_area[s] = area;
    m_target[s] = target;
}

int32_t PlayerController::GetFocusArea(int32_t seat) const
{
    if (m_table) return m_table->GetSeatFocus(seat).area;
    return m_area[size_t(seat & 3)];
}

int32_t PlayerController::GetPreviousFocusArea(int32_t seat) const
{
    // The board's hand-over and the zoom requests move the table's record too.
    if (m_table) return m_table->GetSeatFocus(seat).previousArea;
    return m_previousArea[size_t(seat & 3)];
}

// ---- the control layer ------------------------------------------------------------------------------

bool PlayerController::Triggered(int32_t control, const ControllerSeat& seat) const
{
    return !m_quiet[size_t(seat.seat & 3)] && qv_Control_IsTriggered(control, seat.inputIndex) != 0;
}
bool PlayerController::Held(int32_t control, const ControllerSeat& seat) const
{
    return !m_quiet[size_t(seat.seat & 3)] && qv_Control_IsDown(control, seat.inputIndex) != 0;
}
bool PlayerController::Released(int32_t control, const ControllerSeat& seat) const
{
    const size_t s = size_t(seat.seat & 3);
    return m_wasDown[s][size_t(control)] && !Held(control, seat);
}
float PlayerController::Value(int32_t control, const ControllerSeat& seat) const
{
    return qv_Control_GetValue(control, seat.inputIndex);
}
// Every frame polls some forty controls a seat, nearly all of them not pressed: the test is
// inlined into the polls, the send is not.
[[gnu::always_inline]] inline bool PlayerController::PollTriggeredControl(int32_t control, const ControllerSeat& seat)
{
    if (!Triggered(control, seat)) [[likely]]
        return false;
    return SendTriggered(control, seat);
}

// ---- the frame ------------------------------------------------------------------------------------

void PlayerController::Update()
{
    m_frameBytes[0] = m_frameBytes[1] = 0;
    m_sent.clear();
    m_seatsFresh = false;
    // The legend lives for the frame: what the seat passes do not show again is gone at its end
    // (a declaration's prompt does not outlive its step).
    m_prompts.Expire(false);
    UpdateSeatInput();
    if (!m_suspended) {
        UpdateQueryInstructions();
        UpdateChosenModesBox();
        UpdateReticules(m_hooks.Now());
    }
    m_prompts.Expire(true);
    m_seatsFresh = false;
}

const ControllerSeat* PlayerController::FrameSeats(int32_t& count)
{
    if (m_seatsFresh) {
        count = m_seatCount;
        return m_seats.data();
    }
    count = std::min<int32_t>(m_hooks.LocalSeats(m_askedSeats), SEATS);
    return m_askedSeats.data();
}

void PlayerController::UpdateReticules(float now)
{
    if (m_table == nullptr) return;
    for (int32_t seat = 0; seat < SEATS; ++seat) {
        Reticule& reticule = m_table->GetReticule(seat);
        const VOR::CPlayer* player = m_table->PlayerAtSeat(seat);
        if (reticule.MovePending() && reticule.Pending() && now - reticule.LastMoveTime() > RETICULE_MOVE_DELAY) {
            TableEntity* pending = reticule.Pending();
            reticule.SetPending(nullptr);
            reticule.MoveTo(pending, now);
        } else if (reticule.MovePending() && reticule.Pending() == nullptr) {
            reticule.SetPending(nullptr);
        }
        if (player == nullptr) continue;
        // A computer's seat shows no reticule (a tool that plays it still moves it).
        if (player->GetKind() == VOR::PLAYER_KIND_COMPUTER) {
            reticule.SetColourState(Reticule::COLOUR_OFF);
            continue;
        }
        // Its look by where the seat's attention is: on the table it marks the entity (normal
        // select, unless it is in its free or choosing look); the hand's, the browser's, a
        // recently played card's and nowhere have none on the table. The combat panel keeps
        // its own.
        const int32_t area = GetFocusArea(seat);
        if (area == AREA_CLASH) continue;
        const bool table = area != AREA_HAND && area != AREA_BROWSER && area != AREA_CRP && area != AREA_HAND_LCP && area != NO_AREA;
        if (table && reticule.Current() != nullptr && !reticule.MovePending()) {
            const int32_t colour = reticule.ColourState();
            if (colour != Reticule::COLOUR_FREE_MODE && colour != Reticule::COLOUR_CHOOSE_PERMANENT)
                reticule.SetColourState(Reticule::COLOUR_NORMAL_SELECT);
        } else if (!table || reticule.Current() == nullptr) {
            reticule.SetColourState(Reticule::COLOUR_OFF);
        }
    }
}

void PlayerController::UpdateSeatInput()
{
    const ControllerGate gate = m_hooks.Gate();
    m_prompts.SetOpen(!gate.paused && !gate.endGameViewed && !gate.attackAllDialogOpen && gate.flowState == 0);
    if (!gate.duelFlag || gate.debugMenuOpen || gate.flowState != 0 || gate.paused || gate.endGameViewed ||
        gate.attackAllDialogOpen)
        return;
    if (m_hooks.TextChatHasFocus()) return;
    std::array<ControllerSeat, 4> seats;
    const int32_t count = std::min<int32_t>(m_hooks.LocalSeats(seats), SEATS);
    bool steady = true;
    for (int32_t i = 0; i < count; ++i) {
        const ControllerSeat& seat = seats[size_t(i)];
        if (seat.kind != 0 && seat.kind != 2) continue;
        if (seat.inputIndex < 0) continue;
        const size_t s = size_t(seat.seat & 3);
        const bool idle = qv_Control_IsPlayerIdle(seat.inputIndex);
        m_quiet[s] = idle && m_slotWasIdle[s];
        m_slotWasIdle[s] = idle;
        steady = steady && m_quiet[s];
        const bool gamepad = qv_Control_GetPlayerControllerKind(seat.inputIndex) == 1;
        m_hooks.SetUsesGamepad(seat, gamepad);
        // The legend names the buttons of the device the person plays with now: the pad's, the
        // keys, or the mouse's clicks from the frame the pointer is used until a key or a pad
        // button goes down.
        if (seat.kind == 0) {
            const DeviceUse use = DeviceUsedThisFrame(seat.inputIndex);
            if (use.key || use.padButton) m_pointerWords = false;
            else if (use.pointer) m_pointerWords = true;
            m_prompts.SetDevice(m_pointerWords ? ControlPrompts::DEVICE_MOUSE
                                               : (gamepad ? ControlPrompts::DEVICE_PAD : ControlPrompts::DEVICE_KEYBOARD));
        }
        const bool start = Triggered(Control::GAME_START, seat);
        const bool duelOver = m_hooks.IsDuelOver();
        // The hint key asks for the computer's advice before the seat's input is read: the
        // advice it shows may hold the seat.
        if (!duelOver && Triggered(Control::HINT_ACTIVATE, seat)) m_hooks.HintRequested(seat);
        if (duelOver) {
            if (m_hooks.HasOpenBoxFor(seat)) {
                HandleMessageBoxInput(seat);
                HandleStartButton(seat, start);
            } else {
                PollDirectionalControls(seat);
                PollTriggeredControl(Control::FLOW_BROWSE_CARDS, seat);
                PollTriggeredControl(Control::FLOW_CLOSE_BROWSER, seat);
                PollTriggeredControl(Control::FLOW_END_GAME_MENU, seat);
            }
        } else if (m_hooks.HintKeyBlocks(seat, start)) {
            if (Triggered(Control::HINT_ACTIVATE, seat)) m_hooks.MessageBoxInput(Control::HINT_ACTIVATE, seat);
        } else {
            if (m_hooks.IsCombatPresentationRunning()) {
                // A hint box shown over the fight takes its own keys first, as it does over the
                // table: else its OK, continue and "do not show again" reached the fight (continue
                // skipped the animations) and the box stayed up until the fight was over.
                if (m_hooks.HasOpenBoxFor(seat)) HandleMessageBoxInput(seat);
                else if (HandleHintBoxInput(seat)) ResetHeldControls(seat.seat);
                else HandleCombatPanelInput(seat);
            } else if (m_hooks.IsContextMenuOpen()) {
                m_hooks.ContextMenuInput(seat);
            } else if (Triggered(Control::MB_TOGGLE_MOVEMENT_METHOD, seat) && !Held(Control::GAME_ALT, seat) &&
                       !Held(Control::GAME_SHIFT, seat) && m_hooks.ToggleBoxFocus(seat)) {
            } else {
                PollFlowControls(seat, true);
                if (m_hooks.HasOpenBoxFor(seat)) {
                    HandleMessageBoxInput(seat);
                    // The end-duel key asks its question over a box too (the opening hand's, a
                    // payment's), as the pause key does.
                    PollTriggeredControl(Control::FLOW_END_DUEL, seat);
                } else if (HandleHintBoxInput(seat)) {
                    // The hint box took the press; any other goes on to the seat's own polls.
                    ResetHeldControls(seat.seat);
                } else {
                    // A quiet slot triggered nothing since the duel's end was asked (no box
                    // focus toggled, no mana switch sent): its answer holds; else it is asked anew.
                    const size_t sentBefore = m_sent.size();
                    const int32_t step = UpdateControlPrompts(seat, m_quiet[s] ? duelOver : m_hooks.IsDuelOver());
                    const bool hud = m_hooks.HudHasHighlightedItem(seat) || m_hooks.HudHasItems(seat);
                    // While a query is pending only its human asker polls.
                    const int32_t asker = m_hooks.QueryAskerSeat();
                    if (!(hud && m_hooks.HudButtonControl(seat)) && (asker < 0 || (asker == seat.seat && seat.kind != 2))) {
                        PollDirectionalControls(seat);
                        // The prompts' declaration step holds while nothing was sent since and no
                        // HUD item was asked to take a control.
                        PollFlowControls(seat, false, !hud && m_sent.size() == sentBefore ? step : -1);
                    }
                }
            }
            HandleStartButton(seat, start);
        }
        // The held state of the controls read as released, for the next frame (a quiet frame's
        // are the idle frame's before it: none).
        if (!m_quiet[s])
            for (int32_t control : RELEASE_READ)
                m_wasDown[s][size_t(control)] = Held(control, seat);
        m_quiet[s] = false;
    }
    if (steady && m_sent.empty()) {
        m_seats = seats;
        m_seatCount = count;
        m_seatsFresh = true;
    }
}

PlayerController::DeviceUse PlayerController::DeviceUsedThisFrame(int32_t inputIndex) const
{
    DeviceUse use;
    if (const qvKeyEntry* keys = qv_Keyboard_KeyTable())
        for (int code = 0; code < QV_KEY_COUNT; ++code) {
            if ((keys[code].flags & QV_KEY_PRESSED) == 0) continue;
            if (code >= QV_KEY_MOUSE_LEFT && code <= QV_KEY_MOUSE_DOUBLE) use.pointer = true;
            else use.key = true;
        }
    use.pointer = use.pointer || m_pointer.moved;
    constexpr int PAD_KIND = 1; // the control layer's pad inputs (QV_INPUT_PAD)
    const int record = qv_Control_GetPlayerDevice(inputIndex, PAD_KIND);
    if (record >= 0 && record < QV_INPUT_MAX_DEVICES) {
        const qvInputDevice& pad = qv_Input_Devices()[record];
        if (pad.type > QV_DEVICE_MOUSE)
            for (uint32_t word : pad.pressed.w) use.padButton = use.padButton || word != 0;
    }
    return use;
}

void PlayerController::HandleStartButton(const ControllerSeat& seat, bool start)
{
    bool& suppress = m_hooks.PauseSuppress();
    if (start && !suppress) {
        m_hooks.MarkActionTime(seat);
        m_hooks.TogglePause();
    }
    suppress = false;
}

bool PlayerController::HandleMessageBoxInput(const ControllerSeat& seat)
{
    for (int32_t control : {Control::MB_UP, Control::MB_DOWN, Control::MB_LEFT, Control::MB_RIGHT})
        m_prompts.Show(0, control);
    bool answer = false;
    for (int32_t control : {Control::MB_UP, Control::MB_DOWN, Control::MB_LEFT, Control::MB_RIGHT})
        if (Released(control, seat)) answer = m_hooks.MessageBoxInput(control, seat);
    for (int32_t control : {Control::FLOW_MORE_INFO_PAGE_UP, Control::FLOW_MORE_INFO_PAGE_DOWN, Control::MB_CONFIRM,
                            Control::MB_MULLIGAN, Control::MB_VIEW_CARD, Control::MB_CONFIRM_SELECTION,
                            Control::MB_FINISH_SELECTION, Control::HINT_ACTIVATE})
        if (Triggered(control, seat)) answer = m_hooks.MessageBoxInput(control, seat);
    if (Triggered(Control::MB_CANCEL, seat)) {
        answer = m_hooks.MessageBoxInput(Control::MB_CANCEL, seat);
        if (answer) {
            m_hooks.MarkActionTime(seat);
            m_hooks.PauseSuppress() = true;
        }
    }
    if (Triggered(Control::FLOW_MORE_INFO, seat)) answer = m_hooks.MessageBoxInput(Control::MB_HIDE_INFO, seat);
    if (Triggered(Control::TOGGLE_UNDO_MENU, seat)) answer = m_hooks.MessageBoxInput(Control::FLOW_MORE_INFO, seat);
    HeldTimer& timer = m_held[HELD_MORE_INFO][size_t(seat.seat & 3)];
    if (!Held(Control::TOGGLE_UNDO_MENU, seat) && !Held(Control::FLOW_MORE_INFO, seat) && timer.held) {
        timer.releaseTime = m_hooks.Now();
        if (timer.releaseTime - timer.pressTime > HOLD_SECONDS)
            answer = m_hooks.MessageBoxInput(Control::MB_HIDE_INFO, seat);
        timer.held = false;
    }
    return answer;
}

bool PlayerController::HandleHintBoxInput(const ControllerSeat& seat)
{
    if (!m_hooks.IsHintPlayer(seat)) return false;
    bool taken = false;
    if (Released(Control::MB_LEFT, seat)) taken = m_hooks.MessageBoxInput(Control::MB_LEFT, seat) || taken;
    if (Released(Control::MB_RIGHT, seat)) taken = m_hooks.MessageBoxInput(Control::MB_RIGHT, seat) || taken;
    const bool confirm = Triggered(Control::MB_CONFIRM, seat);
    const bool confirmTaken = confirm && m_hooks.MessageBoxInput(Control::MB_CONFIRM, seat);
    // The box's OK button names confirm: that key closes it as continue does.
    if (confirmTaken) {
        taken = true;
    } else if (confirm || Triggered(Control::FLOW_CONTINUE, seat)) {
        m_hooks.DismissHintBox(seat, false);
        m_hooks.MarkActionTime(seat);
        taken = true;
    } else if (Triggered(Control::FLOW_DONT_SHOW_AGAIN, seat)) {
        m_hooks.DismissHintBox(seat, true);
        m_hooks.MarkActionTime(seat);
        m_hooks.PauseSuppress() = true;
        taken = true;
    }
    return taken;
}

void PlayerController::HandleCombatPanelInput(const ControllerSeat& seat)
{
    if (m_quiet[size_t(seat.seat & 3)]) return;
    for (int32_t control : {Control::MB_LEFT, Control::MB_RIGHT})
        if (Released(control, seat) && m_hooks.CombatPanelControl(seat, control)) m_hooks.MarkActionTime(seat);
    for (int32_t control : {Control::FLOW_ASSIGN_DAMAGE, Control::FLOW_UNASSIGN_DAMAGE, Control::FLOW_END_DAMAGE_ASSIGNMENT})
        if (Triggered(control, seat) && m_hooks.CombatPanelControl(seat, control)) m_hooks.MarkActionTime(seat);
    if (Triggered(Control::FLOW_CONTINUE, seat)) {
        m_hooks.MarkActionTime(seat);
        if (!m_hooks.CombatPanelControl(seat, Control::FLOW_CONTINUE)) m_hooks.SkipCombatPresentation(seat);
    }
}

void PlayerController::ResetHeldControls(int32_t seat)
{
    for (auto& timers : m_held)
        timers[size_t(seat & 3)].held = false;
}

bool PlayerController::Send(const ControllerSeat& seat, int32_t control, float value)
{
    m_sent.push_back(SentControl{seat.seat, control, value});
    return OnControl(seat, control, value);
}

bool PlayerController::SendTriggered(int32_t control, const ControllerSeat& seat)
{
    m_hooks.MarkActionTime(seat);
    Send(seat, control, 0.0f);
    return true;
}

void PlayerController::PollFlowControls(const ControllerSeat& seat, bool onlyManaSwitch, int32_t askedStep)
{
    if (onlyManaSwitch) {
        PollTriggeredControl(Control::FLOW_SWITCH_MANA_COMBINATION, seat);
        return;
    }
    const size_t s = size_t(seat.seat & 3);
    const int32_t step = askedStep >= 0 ? askedStep : m_hooks.DeclarationStep();
    const int32_t all = m_allOutAttack[s] ? Control::FLOW_WITHDRAW_ALL : Control::FLOW_ATTACK_ALL;
    const bool allShown = step == 1 && m_hooks.IsActiveTeam(seat);
    // A quiet slot has nothing triggered: only the prompts and the held controls' timers.
    if (m_quiet[s]) {
        if (allShown) m_prompts.Show(0, all);
        if (InterruptDue(seat)) m_prompts.Show(0, Control::FLOW_INTERRUPT);
        PollHeldControls(seat);
        return;
    }
    if (step == 1) {
        // Attack-all or withdraw-all as the frame began: a modifier combination also triggers
        // its plain key, and the single declaration it sends may set the all-out flag (no
        // attacker left), which must not turn the same press into a withdraw-all.
        PollTriggeredControl(Control::FLOW_DECLARE_ATTACKER, seat);
        PollTriggeredControl(Control::FLOW_WITHDRAW_ATTACKER, seat);
        if (allShown) {
            m_prompts.Show(0, all);
            PollTriggeredControl(all, seat);
        }
    } else if (step == 2) {
        PollTriggeredControl(Control::FLOW_DECLARE_BLOCKER, seat);
        PollTriggeredControl(Control::FLOW_WITHDRAW_BLOCKER, seat);
        PollTriggeredControl(Control::FLOW_CANCEL_BLOCK, seat);
    }
    // A press that played a card is spent: a continue bound to the same key (a user's file may
    // do so) would otherwise end the main phase before the card is played.
    bool played = false;
    if (Triggered(Control::FLOW_PLAY, seat)) {
        m_hooks.MarkActionTime(seat);
        played = Send(seat, Control::FLOW_PLAY, 0.0f);
    }
    // A press that took back a target question's last choice is spent too: the pad's B also
    // closes the browser and brings the reticule back to the hand.
    bool removed = false;
    if (Triggered(Control::FLOW_REMOVE_SELECTION, seat)) {
        m_hooks.MarkActionTime(seat);
        removed = Send(seat, Control::FLOW_REMOVE_SELECTION, 0.0f);
    }
    for (int32_t control :
         {Control::FLOW_DISMISS_CARD_RECENTLY_PLAYED, Control::FLOW_BROWSE_CARDS, Control::FLOW_FINISH_SELECTION,
          Control::GAME_ZONE_BROWSER, Control::FLOW_CLOSE_BROWSER, Control::FLOW_RESET_RETICULE, Control::GAME_ROLL_DICE,
          Control::GAME_A, Control::GAME_B, Control::GAME_X, Control::FLOW_END_DUEL}) {
        if (removed && (control == Control::FLOW_CLOSE_BROWSER || control == Control::FLOW_RESET_RETICULE || control == Control::GAME_B))
            continue;
        PollTriggeredControl(control, seat);
    }
    if (m_hooks.MulliganOpen()) {
        PollTriggeredControl(Control::FLOW_MULLIGAN, seat);
        PollTriggeredControl(Control::FLOW_CLOSE_MULLIGAN, seat);
    }
    if (InterruptDue(seat)) {
        m_prompts.Show(0, Control::FLOW_INTERRUPT);
        PollTriggeredControl(Control::FLOW_INTERRUPT, seat);
    }
    // The continue button's controls: the step's own finishing control (ending the main phase,
    // finishing or skipping the declaration) and continue. They may share a button (the pad's
    // RT): the step's own is read first and a press it took is spent, so that one press never
    // finishes a step and then passes in the next.
    bool finished = false;
    if (step == 1) {
        finished = PollTriggeredControl(Control::FLOW_FINISHED_DECLARING_ATTACKERS, seat) ||
                   PollTriggeredControl(Control::FLOW_SKIP_ATTACKING, seat);
    } else if (step == 2) {
        finished = PollTriggeredControl(Control::FLOW_FINISHED_DECLARING_BLOCKERS, seat) ||
                   PollTriggeredControl(Control::FLOW_SKIP_BLOCKING, seat);
    } else {
        finished = PollTriggeredControl(Control::FLOW_FINISH_MAIN, seat);
    }
    if (!played && !finished) PollTriggeredControl(Control::FLOW_CONTINUE, seat);
    PollHeldControls(seat);
    PollTriggeredControl(Control::FLOW_ZOOM_OUT, seat);
}

bool PlayerController::InterruptDue(const ControllerSeat& seat)
{
    // A response to the card the other side played, while the seat looks at it (or came from it
    // to the last-played display) and the rules' window for one is open.
    const bool onRecent = GetFocusArea(seat.seat) == AREA_CRP ||
                          (GetPreviousFocusArea(seat.seat) == AREA_CRP && m_hooks.LastPlayedCard() != nullptr);
    return onRecent && seat.player && !seat.player->IsOutOfTheGame() && m_hooks.InterruptWindowOpen() &&
           m_hooks.TutorialAllows(38, seat);
}

void PlayerController::PollHeldControls(const ControllerSeat& seat)
{
    // Quiet with no timer running: none is pressed or let go.
    const size_t s = size_t(seat.seat & 3);
    if (m_quiet[s] && !m_held[HELD_ZOOM_IN][s].held && !m_held[HELD_LAST_PLAYED][s].held && !m_held[HELD_MORE_INFO][s].held)
        return;
    PollHeldControl(Control::FLOW_ZOOM_IN, seat, Control::FLOW_ZOOM_OUT);
    PollHeldControl(Control::GAME_LAST_PLAYED_CARD, seat, Control::GAME_LAST_PLAYED_CARD);
    PollHeldControl(Control::FLOW_MORE_INFO, seat, 0);
}

bool PlayerController::PollHeldControl(int32_t control, const ControllerSeat& seat, int32_t followUp)
{
    int32_t which;
    switch (control) {
    case Control::FLOW_ZOOM_IN: which = HELD_ZOOM_IN; break;
    case Control::GAME_LAST_PLAYED_CARD: which = HELD_LAST_PLAYED; break;
    case Control::FLOW_MORE_INFO: which = HELD_MORE_INFO; break;
    case Control::TOGGLE_UNDO_MENU: which = HELD_UNDO_MENU; break;
    default: return false;
    }
    HeldTimer& timer = m_held[size_t(which)][size_t(seat.seat & 3)];
    const bool down = Held(control, seat);
    // Neither pressed nor let go: nothing to time (the clock is not read).
    if (down == timer.held) return false;
    const float now = m_hooks.Now();
    if (!down) {
        timer.releaseTime = now;
        if (timer.releaseTime - timer.pressTime > HOLD_SECONDS) {
            if (control == Control::FLOW_MORE_INFO) m_hooks.MessageBoxInput(Control::FLOW_MORE_INFO, seat);
            else if (followUp != 0) Send(seat, followUp, 0.0f);
        }
        timer.held = false;
        return true;
    }
    timer.held = true;
    timer.pressTime = now;
    Send(seat, control, 0.0f);
    m_hooks.MarkActionTime(seat);
    return true;
}

void PlayerController::PollDirectionalControls(const ControllerSeat& seat)
{
    // A quiet slot has nothing triggered or let go: only the sticks' values are read.
    const bool quiet = m_quiet[size_t(seat.seat & 3)];
    if (!quiet && Triggered(Control::GAME_KBD_FREE_LOOK_TOGGLE, seat)) m_freeLook = !m_freeLook;
    static constexpr int32_t ARROWS[4][2] = {
        {Control::GAME_KBD_UP, Control::GAME_KBD_FREE_LOOK_UP},
        {Control::GAME_KBD_DOWN, Control::GAME_KBD_FREE_LOOK_DOWN},
        {Control::GAME_KBD_LEFT, Control::GAME_KBD_FREE_LOOK_LEFT},
        {Control::GAME_KBD_RIGHT, Control::GAME_KBD_FREE_LOOK_RIGHT},
    };
    if (!quiet)
        for (const auto& arrow : ARROWS)
            if (Released(arrow[0], seat)) Send(seat, m_freeLook ? arrow[1] : arrow[0], 1.0f);

    std::pair<int32_t, float> collected[4];
    size_t n = 0;
    auto collect = [&](int32_t control, float value) {
        if (value > 0.0f) collected[n++] = {control, value};
    };
    collect(Control::GAME_UP, Value(Control::GAME_UP, seat));
    collect(Control::GAME_DOWN, Value(Control::GAME_DOWN, seat));
    const int32_t area = GetFocusArea(seat.seat);
    if (area == AREA_HAND || area == AREA_BROWSER) {
        if (!quiet && Released(Control::HAND_ROTATE_LEFT, seat)) collect(Control::HAND_ROTATE_LEFT, 1.0f);
        if (!quiet && Released(Control::HAND_ROTATE_RIGHT, seat)) collect(Control::HAND_ROTATE_RIGHT, 1.0f);
    } else {
        collect(Control::GAME_LEFT, Value(Control::GAME_LEFT, seat));
        collect(Control::GAME_RIGHT, Value(Control::GAME_RIGHT, seat));
    }
    // Collected in increasing control order already (46, 47, then 48/49 or 172/173).
    DispatchStrongestControl(seat, collected, n);

    n = 0;
    for (int32_t control : {Control::GAME_FREE_LOOK_UP, Control::GAME_FREE_LOOK_DOWN, Control::GAME_FREE_LOOK_LEFT,
                            Control::GAME_FREE_LOOK_RIGHT})
        collect(control, Value(control, seat));
    DispatchStrongestControl(seat, collected, n);
}

bool PlayerController::DispatchStrongestControl(const ControllerSeat& seat, const std::pair<int32_t, float>* controls,
                                                size_t count)
{
    if (count == 0) return false;
    size_t best = 0;
    for (size_t i = 1; i < count; ++i)
        if (controls[i].second > controls[best].second) best = i;
    Send(seat, controls[best].first, controls[best].second);
    return true;
}

int32_t PlayerController::UpdateControlPrompts(const ControllerSeat& seat, bool duelOver)
{
    if (duelOver) {
        m_prompts.Show(0, Control::FLOW_END_GAME_MENU);
        return -1;
    }
    const int32_t area = GetFocusArea(seat.seat);
    if (area == AREA_HAND) {
        m_prompts.Show(0, Control::FLOW_ZOOM_IN);
        // Play only for a card the rules would let the seat play now.
        const CCard* selected = m_table ? m_table->GetHandRow(seat.seat).GetSelectedCard() : nullptr;
        // The card's menu: its key, or the mouse's right button.
        if (selected) m_prompts.Show(0, Control::GAME_X);
        if (selected && seat.player &&
            selected->Object().CheckPlayable(seat.player, nullptr, false, false, false, nullptr, true) == CardRow::PLAYABLE)
            m_prompts.Show(0, Control::FLOW_PLAY);
    } else if (area == AREA_BROWSER) {
        m_prompts.Show(0, Control::FLOW_ZOOM_IN);
        m_prompts.Show(0, Control::FLOW_CLOSE_BROWSER);
    } else if (m_table != nullptr && seat.player != nullptr) {
        const int32_t step = m_hooks.DeclarationStep();
        UpdateTablePrompts(seat, step);
        return step;
    }
    return -1;
}

void PlayerController::UpdateTablePrompts(const ControllerSeat& seat, int32_t step)
{
    const Reticule& reticule = m_table->GetReticule(seat.seat);
    const TableEntity* current = reticule.Current();
    // The plane deck and the active plane roll the planar die.
    if (current != nullptr && (current->pileKind == TableEntity::PILE_PLANE_DECK ||
                               (current->card != nullptr && current->card->Object().GetZone() == VOR::ZONE_ACTIVE_PLANES &&
                                current->card->GetDisplayKind() == CCard::DISPLAY_PLANE)))
        m_prompts.Show(0, Control::GAME_ROLL_DICE);
    const CCard* card = current && current->kind == TableEntity::KIND_CARD ? current->card : nullptr;
    if (card) m_prompts.Show(0, Control::GAME_X);
    if (step == 0) return;
    const bool held = card && (card->placements[CCard::FOCUS_PLACEMENT].set || card->placements[CCard::ZOOM_PLACEMENT].set);
    const CombatFacts facts = card ? FactsOf(card->Object(), *seat.player, held) : CombatFacts{};
    if (step == 1) {
        if (WaitingAttacker(seat.seat)) {
            m_prompts.Show(0, Control::FLOW_DECLARE_ATTACKER);
        } else if (card && CanDeclareAttacker(facts)) {
            m_prompts.Show(0, Control::FLOW_CHOOSE_ATTACKER);
        } else if (card && CanWithdrawAttacker(facts)) {
            m_prompts.Show(0, Control::FLOW_WITHDRAW_ATTACKER_A);
            m_prompts.Show(0, Control::FLOW_WITHDRAW_ATTACKER);
        }
    } else if (step == 2) {
        if (reticule.PendingBlocker()) {
            m_prompts.Show(0, Control::FLOW_DECLARE_BLOCKER);
            const int32_t code = m_table->GetSeatView(seat.seat).code;
            if (code != TableView::STATE_TABLE_UNZOOM && code != TableView::STATE_TABLE_ZOOMED)
                m_prompts.Show(0, Control::FLOW_CANCEL_BLOCK);
        } else if (card && CanDeclareBlocker(facts)) {
            m_prompts.Show(0, Control::FLOW_CHOOSE_BLOCKER);
        } else if (card && CanWithdrawBlocker(facts)) {
            m_prompts.Show(0, Control::FLOW_WITHDRAW_BLOCKER_A);
            m_prompts.Show(0, Control::FLOW_WITHDRAW_BLOCKER);
        }
    }
}

// ---- dispatch -------------------------------------------------------------------------------------

bool PlayerController::OnControl(const ControllerSeat& seat, int32_t control, float value)
{
    if (seat.kind != 0 && seat.kind != 2) return false;
    if (m_hooks.Gate().attackAllDialogOpen) return false;
    RecordZoomControl(seat, control);
    // The mouse's clicks and wheel go by what the pointer rests on, not by the focus.
    if (control >= Control::GAME_MOUSE_LEFT_CLICK_UP && control <= Control::GAME_MOUSE_MIDDLE_CLICK_DOWN)
        return m_hooks.MouseControl(seat, control, m_hooks.Gate().endGameViewed);
    switch (control) {
    // The ended duel's result now (the browsers close as it comes). The seat's input is not read
    // while the ended duel's table is being looked at: the HUD's button is the way back then.
    case Control::FLOW_END_GAME_MENU:
        if (!m_hooks.IsDuelOver()) return false;
        return m_hooks.ShowEndGameResult();
    case Control::FLOW_CONTINUE: return HandleControl(seat, 39);
    case Control::FLOW_FINISH_MAIN:
    case Control::FLOW_FINISHED_DECLARING_ATTACKERS:
    case Control::FLOW_SKIP_ATTACKING:
    case Control::FLOW_FINISHED_DECLARING_BLOCKERS:
    case Control::FLOW_SKIP_BLOCKING: return RunFlowControl(seat, control);
    case Control::FLOW_WITHDRAW_ALL: return seat.player && WithdrawAll(*this, seat.seat, *seat.player);
    case Control::FLOW_ATTACK_ALL:
        if (OpenChoosePlayerDialog(seat)) return true;
        if (VOR::CPlayer* target = m_hooks.AttackAllTarget(seat); target && seat.player)
            return AttackAllWith(*this, seat.seat, *seat.player, *target);
        return false;
    case Control::FLOW_MULLIGAN: return m_hooks.TakeMulligan(seat);
    case Control::GAME_ROLL_DICE: return RollPlanarDie(seat);
    case Control::FLOW_END_DUEL: return EndDuel(seat);
    case Control::GAME_ZONE_BROWSER: return ToggleZoneBrowser(seat);
    case Control::FLOW_CLOSE_BROWSER:
        if (m_browser && seat.player && m_browser->IsOpen(*seat.player)) return ToggleZoneBrowser(seat);
        break;
    case Control::FLOW_CLOSE_MULLIGAN: return m_hooks.KeepHand(seat);
    case Control::FLOW_CANCEL_BLOCK:
        // The blocker chosen and waiting for its attacker is let go; the reticule goes back to
        // it. The key may also be the start key's: the press is spent.
        if (m_table && m_hooks.DeclarationStep() == 2) {
            Reticule& reticule = m_table->GetReticule(seat.seat);
            if (TableEntity* blocker = reticule.PendingBlocker()) {
                reticule.SetPendingBlocker(nullptr);
                reticule.MoveTo(blocker, m_hooks.Now());
                m_hooks.PauseSuppress() = true;
                return true;
            }
        }
        return false;
    case Control::FLOW_RESET_RETICULE:
        // From the table back to the hand, unless a declaration or a question holds the seat
        // there (the zone browser is left by its own close).
        if (m_table && seat.player && m_hooks.DeclarationStep() == 0 && m_hooks.QueryAskerSeat() < 0 &&
            GetFocusArea(seat.seat) != AREA_BROWSER && GetFocusArea(seat.seat) != AREA_HAND && FocusHand(*m_table, *seat.player))
            return true;
        break;
    default: break;
    }
    // A seat whose attention is nowhere starts in its hand: with no entity under its reticule, or
    // with the table let go (the pointer moved off everything leaves the reticule where it was
    // but the seat's view off the table, where no key would reach it again). With no hand to
    // look at, the table takes the focus back.
    if (m_table && seat.player && GetFocusArea(seat.seat) == NO_AREA && m_table->GetBrowserRow(seat.seat).state == CardRow::STATE_CLOSED) {
        const int32_t code = m_table->GetSeatView(seat.seat).code;
        const bool letGo = code == TableView::STATE_TABLE_NORMAL || code == 0;
        const bool noEntity = m_table->GetReticule(seat.seat).Current() == nullptr;
        if ((noEntity || letGo) && !FocusHand(*m_table, *seat.player) && letGo && !noEntity)
            ReturnFocusToTable(*m_table, *seat.player);
    }
    // A card another player played, shown to the seat, takes its controls first.
    const int32_t lastPlayedSeat = m_hooks.LastPlayedSeat();
    const bool lastPlayedOpen = m_hooks.LastPlayedCard() != nullptr;
    if (((GetFocusArea(seat.seat) == AREA_CRP && !lastPlayedOpen) || (GetPreviousFocusArea(seat.seat) == AREA_CRP && lastPlayedOpen)) &&
        HandleRecentlyPlayedControl(seat, control))
        return true;
    // The last-played key, and every control while the seat's own last-played display is open.
    if (control == Control::GAME_LAST_PLAYED_CARD || (lastPlayedOpen && lastPlayedSeat == seat.seat)) {
        const VOR::CDuel* duel = seat.player ? seat.player->GetDuel() : nullptr;
        const bool resolving = duel && duel->GetStack().IsResolving();
        return !resolving && control >= Control::GAME_UP && control <= Control::GAME_KBD_FREE_LOOK_RIGHT &&
               HandleLastPlayedControl(seat, control);
    }
    if (bool zoomed = false; DispatchZoomControl(seat, control, zoomed)) return zoomed;
    switch (GetFocusArea(seat.seat)) {
    case AREA_BROWSER: return m_hooks.BrowserControl(seat, control, value);
    case AREA_HAND: return m_hooks.HandControl(seat, control, value);
    default:
        if (m_hooks.TableControl(seat, control, value)) return true;
        if (DirectionClass(control) < 0) return false;
        // The reticule moves only while the table has the seat's focus, idle or coming back
        // (codes 21 and 19): a zoomed card (22..24) keeps it on itself.
        if (m_table) {
            const int32_t code = m_table->GetSeatView(seat.seat).code;
            if (code != TableView::STATE_TABLE_HIGHLIGHTED && code != TableView::STATE_TABLE_HIGHLIGHT) return false;
        }
        return NavigateTable(seat, control, value);
    }
}

bool PlayerController::NavigateTable(const ControllerSeat& seat, int32_t control, float value)
{
    if (m_table == nullptr) return false;
    Reticule& reticule = m_table->GetReticule(seat.seat);
    const float now = m_hooks.Now();
    // A held stick or pad direction moves the reticule once a delay; a key's press always moves
    // it, at once and from where the moves before it went (a quick person's presses all count).
    const bool press = IsKeyPressDirection(control);
    if (!press && now - reticule.LastMoveTime() <= RETICULE_MOVE_DELAY) return false;
    if (RetargetAttack(seat, control)) return true;
    NavigationAim& aim = m_aim[size_t(seat.seat & 3)];
    const float angle = m_table->GetSeatView(seat.seat).cameraAngle;
    const TurnedControl turned = TurnControlToTable(angle, control, 0);
    if (press && reticule.MovePending() && reticule.Pending()) reticule.MoveTo(reticule.Pending(), now);
    if (reticule.MovePending() && turned.control == aim.lastControl) return false;
    // The reticule moved by something else since the last arrow (a play, the pointer, the focus
    // coming back to the table): the run's aim is another place's, and this press starts afresh.
    const TableEntity* landed = reticule.MovePending() ? reticule.Pending() : reticule.Current();
    if (aim.aiming && m_aimAt[size_t(seat.seat & 3)] != landed) aim = NavigationAim{};

    // Each entity where the person sees it: an attacker forward of its place, a spell in the
    // stack column (not where it was last laid out, the hand it was played from).
    auto pointOf = [this](const TableEntity& entity, float& x, float& z) { return m_table->DrawnPoint(entity, x, z); };
    // The piles by what they hold: the table's graveyard is a browser pile, not a graveyard entity.
    auto pileOf = [](const TableEntity& entity) {
        if (entity.pileKind == TableEntity::PILE_LIBRARY || entity.kind == TableEntity::KIND_LIBRARY) return 1;
        if (entity.pileKind == TableEntity::PILE_GRAVEYARD || entity.kind == TableEntity::KIND_GRAVEYARD) return 2;
        return 0;
    };
    NavigationRequest request;
    request.angleDegrees = angle;
    request.control = control;
    const TableEntity* current = reticule.Current();
    if (current) {
        pointOf(*current, request.x, request.z);
        request.pile = pileOf(*current);
        request.owner = current->pileOwner ? current->pileOwner->GetGlobalIndex() : -1;
    }
    m_entities.clear();
    m_candidates.clear();
    m_candidateEntities.clear();
    m_table->CollectEntities(m_entities);
    for (TableEntity* entity : m_entities) {
        if (entity == current || entity->kind == TableEntity::KIND_EMPTY) continue;
        NavigationCandidate candidate;
        if (!pointOf(*entity, candidate.x, candidate.z)) continue;
        candidate.pile = pileOf(*entity);
        if (entity->card != nullptr) {
            const int32_t kind = entity->card->GetDisplayKind();
            candidate.plane = kind == CCard::DISPLAY_PLANE || kind == CCard::DISPLAY_PHENOMENON;
        }
        candidate.owner = entity->pileOwner ? entity->pileOwner->GetGlobalIndex() : -1;
        m_candidates.push_back(candidate);
        m_candidateEntities.push_back(entity);
    }
    const int32_t chosen = ChooseNavigationTarget(request, m_candidates, aim);
    if (chosen < 0) {
        reticule.SetPending(nullptr);
        // A hard down with nothing below: into the hand (or a partner's), when no question is
        // presented and the table has or takes the focus (codes 19 and 21: the table view
        // leaves a seat at 19 after it comes back from the hand).
        const int32_t code = m_table->GetSeatView(seat.seat).code;
        if (seat.player && DirectionClass(control) == 1 && value > HARD_DOWN && m_hooks.QueryAskerSeat() < 0 &&
            (code == TableView::STATE_TABLE_HIGHLIGHTED || code == TableView::STATE_TABLE_HIGHLIGHT)) {
            if (FocusHand(*m_table, *seat.player)) return true;
            return PeekPartnerHand(seat, -1) || PeekPartnerHand(seat, 1);
        }
        return false;
    }
    reticule.SetPending(m_candidateEntities[size_t(chosen)]);
    if (press) reticule.MoveTo(m_candidateEntities[size_t(chosen)], now);
    m_aimAt[size_t(seat.seat & 3)] = m_candidateEntities[size_t(chosen)];
    return true;
}

bool PlayerController::RetargetAttack(const ControllerSeat& seat, int32_t control)
{
    VOR::CObject* waiting = WaitingAttacker(seat.seat);
    if (waiting == nullptr) return false;
    if (!waiting->IsAttacking()) { // withdrawn meanwhile: nothing waits any more
        SetWaitingAttacker(seat.seat, nullptr);
        return false;
    }
    if (!IsHorizontalControl(control)) return true;
    VOR::CObject& attacker = *waiting;
    VOR::CPlayer* controller = attacker.GetController();
    const VOR::CDuel* duel = controller ? controller->GetDuel() : nullptr;
    if (duel == nullptr) return true;
    // The players in seat order; the walk starts beside the attacker's controller.
    std::vector<VOR::CPlayer*> order(duel->GetPlayers().begin(), duel->GetPlayers().end());
    std::sort(order.begin(), order.end(), [](const VOR::CPlayer* a, const VOR::CPlayer* b) { return a->GetSeatIndex() < b->GetSeatIndex(); });
    const auto self = std::find(order.begin(), order.end(), controller);
    if (self == order.end()) return true;
    const int32_t step = DirectionClass(control) == 3 ? 1 : -1;
    const int32_t n = int32_t(order.size());
    int32_t at = int32_t(self - order.begin());
    for (int32_t k = 1; k < n; ++k) {
        at = (at + step + n) % n;
        VOR::CPlayer* target = order[size_t(at)];
        if (target->GetTeam() == controller->GetTeam()) break;
        if (target->IsOutOfTheGame() || (target->GetTeam() && target->GetTeam()->IsEliminated())) continue;
        if (!attacker.CanAttack(false) || !attacker.CanAttackPlayer(target)) continue;
        attacker.DeclareAttackOnPlayer(target, false);
        Reticule& reticule = m_table->GetReticule(seat.seat);
        reticule.MoveTo(reticule.Current(), m_hooks.Now());
        break;
    }
    return true;
}

bool PlayerController::AttackPlayerAtSpot(const ControllerSeat& seat, VOR::CPlayer* target)
{
    if (m_table == nullptr || seat.player == nullptr) return false;
    VOR::CObject* waiting = WaitingAttacker(seat.seat);
    if (waiting == nullptr) {
        // Where no attack waits for its target (a duel of two sides declares at once): the
        // creature under the reticule that may still attack attacks the player clicked.
        VOR::CObject* creature = FocusedObject(*m_table, seat.seat);
        const TableEntity* entity = m_table->GetReticule(seat.seat).Current();
        const CCard* card = entity != nullptr ? entity->card : nullptr;
        const bool held = card && (card->placements[CCard::FOCUS_PLACEMENT].set || card->placements[CCard::ZOOM_PLACEMENT].set);
        if (creature == nullptr || creature->GetController() != seat.player || creature->IsAttacking() ||
            !CanDeclareAttacker(FactsOf(*creature, *seat.player, held)))
            return false;
        waiting = creature;
    } else if (!waiting->IsAttacking()) { // withdrawn meanwhile: nothing waits any more
        SetWaitingAttacker(seat.seat, nullptr);
        return false;
    }
    VOR::CPlayer* controller = waiting->GetController();
    if (target == nullptr || controller == nullptr || target->GetTeam() == controller->GetTeam() || target->IsOutOfTheGame() ||
        (target->GetTeam() != nullptr && target->GetTeam()->IsEliminated()))
        return false;
    if (!waiting->CanAttack(false) || !waiting->CanAttackPlayer(target)) return false;
    waiting->DeclareAttackOnPlayer(target, false);
    Reticule& reticule = m_table->GetReticule(seat.seat);
    reticule.MoveTo(reticule.Current(), m_hooks.Now());
    reticule.ClearPending();
    SetWaitingAttacker(seat.seat, nullptr);
    SelectNextAttacker(*this, *m_table, seat.seat, *seat.player);
    return true;
}

bool PlayerController::PeekPartnerHand(const ControllerSeat& seat, int32_t direction)
{
    if (m_table == nullptr || seat.player == nullptr || m_hooks.BoardLayoutKind() != 3) return false;
    const VOR::CDuel* duel = seat.player->GetDuel();
    if (duel == nullptr) return false;
    std::array<VOR::CPlayer*, SEATS> bySeat{};
    for (VOR::CPlayer* player : duel->GetPlayers())
        if (player) bySeat[size_t(player->GetSeatIndex() & 3)] = player;
    const VOR::CPlayer* from = m_table->GetSeatFocus(seat.seat).target;
    int32_t at = from ? from->GetSeatIndex() & 3 : seat.seat;
    for (int32_t k = 1; k < SEATS; ++k) {
        at = (at + (direction < 0 ? -1 : 1) + SEATS) % SEATS;
        VOR::CPlayer* player = bySeat[size_t(at)];
        if (player == nullptr || player->GetTeam() != seat.player->GetTeam()) return false;
        const bool hasCards = !player->GetHand().empty();
        bool ends;
        if (player->GetKind() != 0) ends = m_table->GetHandRow(at).state == CardRow::STATE_HAND && hasCards;
        else ends = player == seat.player && hasCards;
        if (ends) return FocusHand(*m_table, *seat.player, 0, player);
    }
    return false;
}

int32_t PlayerController::HudHandlerOf(int32_t actionId)
{
    const int32_t index = actionId - FIRST_HUD_ACTION;
    if (index < 0 || index >= HUD_ACTION_COUNT) return HUD_NONE;
    return HUD_TABLE[index];
}

bool PlayerController::RunFlowControl(const ControllerSeat& seat, int32_t control)
{
    switch (control) {
    case Control::FLOW_FINISH_MAIN:
        if (m_hooks.CanInterrupt(seat, true)) {
            if (m_hooks.TutorialAllows(39, seat)) m_hooks.Interrupt(seat, true);
            return true;
        }
        if (m_hooks.CanFinishMain(seat)) {
            if (m_hooks.TutorialAllows(39, seat)) m_hooks.FinishMain(seat);
            return true;
        }
        return false;
    case Control::FLOW_FINISHED_DECLARING_ATTACKERS:
    case Control::FLOW_SKIP_ATTACKING:
        if (!m_hooks.CanFinishDeclaringAttackers(seat) || IsChoosePlayerMenuOpen()) return false;
        if (m_hooks.TutorialAllows(39, seat)) {
            m_hooks.FinishDeclaringAttackers(seat, true);
            DismissChoosePlayerMenu();
        }
        return true;
    case Control::FLOW_FINISHED_DECLARING_BLOCKERS:
    case Control::FLOW_SKIP_BLOCKING:
        if (!m_hooks.CanFinishDeclaringBlockers(seat)) return false;
        if (m_hooks.TutorialAllows(39, seat)) m_hooks.FinishDeclaringBlockers(seat, true);
        return true;
    default: return false;
    }
}

bool PlayerController::HandleControl(const ControllerSeat& seat, int32_t actionId)
{
    const int32_t handler = HudHandlerOf(actionId);
    switch (handler) {
    case HUD_NONE: return false;
    case HUD_TIMER:
        if (m_hooks.RecentlyPlayedCard(seat) != nullptr) {
            InterruptOnRecentlyPlayed(seat);
            return true;
        }
        if (m_hooks.CanInterrupt(seat, false)) {
            m_hooks.Interrupt(seat, false);
            return true;
        }
        return false;
    case HUD_CONTINUE:
        if (m_hooks.IsDuelOver()) {
            // The duel is over: continue only puts the zone browser away; no rules step runs.
            if (m_browser && seat.player && m_browser->IsOpen(*seat.player) && m_table) {
                const CardRow& row = m_table->GetBrowserRow(seat.seat);
                m_browser->OpenOrClose(*seat.player, row.zone, row.player);
            }
            return true;
        }
        if (m_hooks.RecentlyPlayedCard(seat) != nullptr) {
            DismissRecentlyPlayed(seat);
            return true;
        }
        if (m_hooks.IsCombatPresentationRunning()) {
            // The person's damage assignment ends (the points left as the rules order them), else
            // the fight's animations are skipped.
            if (!m_hooks.CombatPanelControl(seat, Control::FLOW_CONTINUE)) m_hooks.SkipCombatPresentation(seat);
            return true;
        }
        if (m_hooks.ContinuePayment(seat)) return true;
        if (RunFlowControl(seat, Control::FLOW_FINISH_MAIN)) return true;
        if (RunFlowControl(seat, Control::FLOW_FINISHED_DECLARING_ATTACKERS)) return true;
        return RunFlowControl(seat, Control::FLOW_FINISHED_DECLARING_BLOCKERS);
    case HUD_PLANAR_DIE:
        RollPlanarDie(seat);
        return true;
    case HUD_MORE_INFO_HAND:
    case HUD_MORE_INFO_BROWSER:
    case HUD_MORE_INFO_TABLE:
        ShowMoreInfo(seat, handler);
        return true;
    case HUD_ZOOM_OUT_RECENT: ZoomOutRecentlyPlayed(seat); return true;
    case HUD_MORE_INFO_RECENT: MoreInfoRecentlyPlayed(seat); return true;
    case HUD_ZOOM_OUT_LAST_PLAYED: m_hooks.ZoomOutLastPlayed(seat); return true;
    case HUD_MORE_INFO_LAST_PLAYED: MoreInfoLastPlayed(seat); return true;
    case HUD_ACTIVATE_SELECTED:
    case HUD_ABILITY:
        if (m_hooks.ZoomRecordState(seat) == 6) return false;
        // Abilities 0..9 twice over: 62..71 and 72..81.
        m_hooks.RunHudAction(seat, handler, handler == HUD_ABILITY ? (actionId - 62) % 10 : -1);
        return true;
    default:
        m_hooks.RunHudAction(seat, handler, -1);
        return true;
    }
}

bool PlayerController::RollPlanarDie(const ControllerSeat& seat)
{
    if (m_table == nullptr || seat.player == nullptr) return false;
    Reticule& reticule = m_table->GetReticule(seat.seat);
    const TableEntity* entity = reticule.Current();
    // The plane deck rolls for the plane on top of it: the reticule goes there first.
    if (entity != nullptr && entity->pileKind == TableEntity::PILE_PLANE_DECK) {
        const VOR::CDuel* duel = seat.player->GetDuel();
        TableEntity* plane = duel != nullptr ? m_table->FindActivePlane(*duel) : nullptr;
        if (plane == nullptr) return false;
        reticule.MoveTo(plane, m_hooks.Now());
        entity = reticule.Current();
        if (entity != plane) return false;
    }
    CCard* card = entity != nullptr ? entity->card : nullptr;
    if (card == nullptr || card->IsAnimating()) return false;
    VOR::CObject& plane = card->Object();
    const int32_t rolls = seat.player->GetPlanarDieRollCount();
    const int32_t turn = PlanarRollTurn(*seat.player);
    // A roll of this plane already went to the host: no second one until it comes back.
    if (card->NoRoll(rolls, turn)) return false;
    const int32_t code = m_table->GetSeatView(seat.seat).code;
    const PlanarRollOutcome outcome =
        RollPlanarDieOn(*seat.player, &plane, card->GetDisplayKind() == CCard::DISPLAY_PAYMENT, [&] {
            if (!m_hooks.ZoomPlaneForPayment(seat, plane)) return false;
            m_table->SetViewCode(*seat.player, TableView::STATE_TABLE_ZOOM);
            return true;
        });
    if (outcome == PLANAR_ROLL_ASKED) card->MarkRollAsked(rolls, turn);
    if ((outcome == PLANAR_ROLL_ROLLED || outcome == PLANAR_ROLL_ASKED) && code == TableView::STATE_TABLE_ZOOMED) {
        m_table->SetViewCode(*seat.player, TableView::STATE_TABLE_UNZOOM);
        FocusHand(*m_table, *seat.player);
    }
    return outcome != PLANAR_ROLL_REFUSED;
}

VOR::CObject* PlayerController::MoreInfoCard(const ControllerSeat& seat, int32_t handler) const
{
    if (m_table == nullptr || seat.player == nullptr) return nullptr;
    const CCard* card = nullptr;
    if (handler == HUD_MORE_INFO_HAND) {
        const CardRow& row = m_table->GetHandRow(seat.seat);
        if (row.state == CardRow::STATE_HAND_ZOOMED) card = row.GetSelectedCard();
    } else if (handler == HUD_MORE_INFO_BROWSER) {
        const CardRow& row = m_table->GetBrowserRow(seat.seat);
        if (row.state == STATE_BROWSER_ZOOMED) card = row.GetSelectedCard();
    } else if (handler == HUD_MORE_INFO_TABLE) {
        if (m_table->GetSeatView(seat.seat).code != TableView::STATE_TABLE_ZOOMED) return nullptr;
        const TableEntity* entity = m_table->GetReticule(seat.seat).Current();
        if (entity == nullptr) return nullptr;
        if (entity->kind == TableEntity::KIND_LIBRARY || entity->pileKind == TableEntity::PILE_LIBRARY) {
            // A library's top card.
            VOR::CObject* top = entity->pileOwner ? entity->pileOwner->GetLibraryNth(0, true) : nullptr;
            card = top ? dynamic_cast<const CCard*>(top->GetCardModel()) : nullptr;
        } else {
            card = entity->card;
        }
    }
    if (card == nullptr) return nullptr;
    const int32_t kind = card->GetDisplayKind();
    if (kind == CCard::DISPLAY_PLANE || kind == CCard::DISPLAY_PHENOMENON) return nullptr;
    return &card->Object();
}

bool PlayerController::ShowMoreInfo(const ControllerSeat& seat, int32_t handler)
{
    VOR::CObject* card = MoreInfoCard(seat, handler);
    return card != nullptr && m_hooks.ShowMoreInfo(seat, *card);
}

bool PlayerController::ToggleZoneBrowser(const ControllerSeat& seat)
{
    if (m_browser == nullptr || m_table == nullptr || seat.player == nullptr || m_hooks.InGameMenuMayOpen()) return false;
    // A team partner looking through this player's zone keeps it.
    for (int32_t other = 0; other < SEATS; ++other) {
        if (other == seat.seat) continue;
        const VOR::CPlayer* partner = m_table->PlayerAtSeat(other);
        if (partner == nullptr || partner->GetTeam() != seat.player->GetTeam()) continue;
        const CardRow& row = m_table->GetBrowserRow(other);
        if (row.state != CardRow::STATE_CLOSED && row.player == seat.player) return false;
    }
    m_browser->OpenOrClose(*seat.player, VOR::ZONE_GRAVEYARD);
    if (!m_browser->IsOpen(*seat.player)) {
        m_area[size_t(seat.seat & 3)] = NO_AREA;
        if (!m_pointer.active) FocusHand(*m_table, *seat.player);
    }
    return true;
}

bool PlayerController::ActivateFocused(const ControllerSeat& seat)
{
    if (m_table == nullptr || seat.player == nullptr || m_hooks.HasOpenBoxFor(seat)) return false;
    Reticule& reticule = m_table->GetReticule(seat.seat);
    const TableEntity* entity = reticule.Current();
    CCard* card = entity != nullptr ? entity->card : nullptr;
    if (entity != nullptr && entity->pileKind == TableEntity::PILE_PLANE_DECK && !reticule.MovePending())
        return !m_pointer.active && RollPlanarDie(seat);
    if (card == nullptr || m_table->GetSeatView(seat.seat).code == TableView::STATE_TABLE_ZOOMED || reticule.MovePending())
        return false;
    if (const VOR::CDuel* duel = seat.player->GetDuel()) {
        const int32_t combat = duel->GetCombat().GetState();
        if (combat == VOR::COMBAT_STATE_DECLARING_ATTACKERS || combat == VOR::COMBAT_STATE_DECLARING_BLOCKERS) return false;
    }
    if (card->GetDisplayKind() == CCard::DISPLAY_PLANE) return !m_pointer.active && RollPlanarDie(seat);
    return m_hooks.ZoomToAbility(seat, card->Object());
}

bool PlayerController::EndDuel(const ControllerSeat& seat)
{
    if (seat.player == nullptr || m_hooks.IsDuelOver()) return false;
    if (AskBeforeLeaving(seat)) return true;
    if (seat.player->IsOutOfTheGame()) return false;
    return m_hooks.Concede(seat);
}

// ---- the played cards -----------------------------------------------------------------------------

namespace {

bool IsPlaneOrPhenomenon(const VOR::CObject& object)
{
    const CCard* card = dynamic_cast<const CCard*>(object.GetCardModel());
    const int32_t kind = card ? card->GetDisplayKind() : -1;
    return kind == CCard::DISPLAY_PLANE || kind == CCard::DISPLAY_PHENOMENON;
}

bool IsLeftControl(int32_t control)
{
    return control == Control::GAME_LEFT || control == Control::GAME_KBD_LEFT || control == Control::HAND_ROTATE_LEFT ||
           control == Control::GAME_FREE_LOOK_LEFT || control == Control::GAME_KBD_FREE_LOOK_LEFT;
}

bool IsUpControl(int32_t control)
{
    return control == Control::GAME_UP || control == Control::GAME_KBD_UP || control == Control::GAME_FREE_LOOK_UP ||
           control == Control::GAME_KBD_FREE_LOOK_UP;
}

bool IsDownControl(int32_t control)
{
    return control == Control::GAME_DOWN || control == Control::GAME_KBD_DOWN || control == Control::GAME_FREE_LOOK_DOWN ||
           control == Control::GAME_KBD_FREE_LOOK_DOWN;
}

// The zoom record's state while a selection given from outside holds it (a played ability shown).
constexpr int32_t ZOOM_RECORD_LOCKED = 5;

bool IsRightControl(int32_t control)
{
    return control == Control::GAME_RIGHT || control == Control::GAME_KBD_RIGHT || control == Control::HAND_ROTATE_RIGHT ||
           control == Control::GAME_FREE_LOOK_RIGHT || control == Control::GAME_KBD_FREE_LOOK_RIGHT;
}

// The sounds of a dismissed recently played card.
constexpr int32_t SOUND_RECENT_DISMISSED = 39;
constexpr int32_t SOUND_RECENT_RETURNS = 8;

} // namespace

bool PlayerController::HandleRecentlyPlayedControl(const ControllerSeat& seat, int32_t control)
{
    if (seat.seat < 0 || seat.seat >= SEATS || m_hooks.RecentlyPlayedCard(seat) == nullptr) return false;
    switch (control) {
    case Control::FLOW_ZOOM_IN: m_hooks.ZoomInRecentlyPlayed(seat); return true;
    case Control::FLOW_ZOOM_OUT:
        if (ZoomOutRecentlyPlayed(seat)) m_hooks.PauseSuppress() = true;
        return true;
    case Control::FLOW_INTERRUPT: return !InterruptOnRecentlyPlayed(seat);
    case Control::FLOW_DISMISS_CARD_RECENTLY_PLAYED:
        // Alt+Tab and Shift+Tab leave the window, not the card.
        if (Triggered(Control::GAME_TAB, seat) && (Held(Control::GAME_ALT, seat) || Held(Control::GAME_SHIFT, seat)))
            return true;
        if (!DismissRecentlyPlayed(seat)) return true;
        m_hooks.PauseSuppress() = true;
        m_frameBytes[1] = 1;
        return false;
    default: return false;
    }
}

namespace {

// The local seats of the seat's team (the seat alone without players).
int32_t TeamSeats(IControllerHooks& hooks, const ControllerSeat& seat, std::array<ControllerSeat, 4>& out)
{
    std::array<ControllerSeat, 4> all;
    const int32_t count = std::min<int32_t>(hooks.LocalSeats(all), 4);
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ControllerSeat& other = all[size_t(i)];
        const bool same = other.seat == seat.seat ||
                          (other.player && seat.player && other.player->GetTeam() == seat.player->GetTeam());
        if (same) out[size_t(n++)] = other;
    }
    if (n == 0) out[size_t(n++)] = seat;
    return n;
}

} // namespace

bool PlayerController::DismissRecentlyPlayed(const ControllerSeat& seat)
{
    if (m_hooks.IsLastPlayedRecent()) return false;
    LetRecentlyPlayedGo(seat, true);
    return true;
}

bool PlayerController::InterruptOnRecentlyPlayed(const ControllerSeat& seat)
{
    if (m_hooks.IsLastPlayedRecent() || !m_hooks.CanInterrupt(seat, false)) return false;
    m_hooks.Interrupt(seat, false);
    LetRecentlyPlayedGo(seat, false);
    return true;
}

void PlayerController::LetRecentlyPlayedGo(const ControllerSeat& seat, bool withSounds)
{
    std::array<ControllerSeat, 4> team;
    const int32_t count = TeamSeats(m_hooks, seat, team);
    for (int32_t i = 0; i < count; ++i) {
        const ControllerSeat& other = team[size_t(i)];
        if (m_hooks.RecentlyPlayedCard(other) == nullptr) continue;
        if (withSounds) {
            m_hooks.PlaySound(SOUND_RECENT_DISMISSED);
            m_hooks.PlaySound(SOUND_RECENT_RETURNS);
            withSounds = false; // the first card's only
        }
        m_hooks.ClearRecentlyPlayed(other);
        if (HintManager* hints = HintManager::Get(); hints && other.player) {
            hints->CloseErrorBox(other.player, true);
            hints->CloseMoreInfoBox(other.player, true);
        }
        if (m_table && other.player) FocusHand(*m_table, *other.player);
    }
}

bool PlayerController::ZoomOutRecentlyPlayed(const ControllerSeat& seat)
{
    if (m_table == nullptr || seat.player == nullptr || m_hooks.IsLastPlayedRecent() ||
        m_table->GetSeatView(seat.seat).code != TableView::STATE_TABLE_ZOOMED)
        return false;
    FocusTableDefault(*m_table, *seat.player);
    return true;
}

bool PlayerController::MoreInfoRecentlyPlayed(const ControllerSeat& seat)
{
    if (m_table == nullptr || m_hooks.IsLastPlayedRecent() || m_table->GetSeatView(seat.seat).code != TableView::STATE_TABLE_ZOOMED)
        return false;
    VOR::CObject* card = m_hooks.RecentlyPlayedCard(seat);
    return card != nullptr && !IsPlaneOrPhenomenon(*card) && m_hooks.ShowMoreInfo(seat, *card);
}

bool PlayerController::HandleLastPlayedControl(const ControllerSeat& seat, int32_t control)
{
    const int32_t owner = m_hooks.LastPlayedSeat();
    if (owner >= 0 && owner != seat.seat) return false;
    if (m_table) {
        const int32_t code = m_table->GetSeatView(seat.seat).code;
        if (code == TableView::STATE_TABLE_ZOOM || code == TableView::STATE_TABLE_UNZOOM) return false;
    }
    if (m_hooks.IsLastPlayedRecent()) return false;
    if (IsLeftControl(control)) return m_hooks.StepLastPlayed(seat, -1);
    if (IsRightControl(control)) return m_hooks.StepLastPlayed(seat, 1);
    const VOR::CDuel* duel = seat.player ? seat.player->GetDuel() : nullptr;
    const bool inCombat = duel && duel->GetCombat().GetState() != 0;
    // Up and down step through the shown card's abilities (outside combat).
    if (IsUpControl(control) || IsDownControl(control))
        return !inCombat && m_hooks.CycleZoomAbility(seat, IsUpControl(control));
    switch (control) {
    case Control::GAME_LAST_PLAYED_CARD: return m_hooks.GetLastPlayedCard(seat);
    case Control::FLOW_PLAY: {
        // The shown card's selected ability, outside combat and with no question presented; the
        // played ability the display opened on is only shown until up or down picks one.
        if (m_hooks.LastPlayedCard() == nullptr || m_hooks.QueryAskerSeat() >= 0 || inCombat ||
            m_hooks.ZoomRecordState(seat) == ZOOM_RECORD_LOCKED)
            return false;
        m_hooks.RunHudAction(seat, HUD_ACTIVATE_SELECTED, -1);
        return true;
    }
    case Control::FLOW_ZOOM_OUT:
        if (!m_hooks.ZoomOutLastPlayed(seat)) return false;
        m_hooks.PauseSuppress() = true;
        return true;
    case Control::FLOW_MORE_INFO: return MoreInfoLastPlayed(seat);
    default: return false;
    }
}

bool PlayerController::MoreInfoLastPlayed(const ControllerSeat& seat)
{
    VOR::CObject* card = m_hooks.LastPlayedCard();
    return card != nullptr && !IsPlaneOrPhenomenon(*card) && m_hooks.ShowMoreInfo(seat, *card);
}

void PlayerController::UpdateQueryInstructions()
{
    // With no hint manager there is no box to show: the seats' questions are not asked.
    HintManager* hints = HintManager::Get();
    if (hints == nullptr) {
        m_instructed = nullptr;
        return;
    }
    int32_t count = 0;
    const ControllerSeat* seats = FrameSeats(count);
    VOR::CQueryBase* query = nullptr;
    for (int32_t i = 0; i < count && query == nullptr; ++i)
        query = m_hooks.InstructedQuery(seats[i]);
    if (query == nullptr) {
        // Only the box shown here: other presenters keep theirs.
        if (m_instructed != nullptr) hints->CloseInstructionBox();
        m_instructed = nullptr;
        return;
    }
    if (query->GetKind() == VOR::QUERY_TARGET) {
        // Built every frame: the box is shown anew only when what it says changed.
        hints->ShowTargetQueryInstruction(*static_cast<VOR::CQueryTarget*>(query), nullptr, false);
        m_instructed = query;
    } else if (query->GetKind() == VOR::QUERY_MANA) {
        // Another payment (or a question that came before it) has its own texts.
        if (m_instructed != nullptr && m_instructed != query) hints->CloseInstructionBox();
        hints->ShowManaTappingInstruction(*static_cast<VOR::CQueryMana*>(query));
        m_instructed = query;
    }
}

void PlayerController::UpdateChosenModesBox()
{
    HintManager* hints = HintManager::Get();
    if (hints == nullptr) {
        m_modesShown = nullptr;
        return;
    }
    // The card zoomed under the reticule of the first person seated here.
    const VOR::CObject* object = nullptr;
    int32_t count = 0;
    const ControllerSeat* seats = FrameSeats(count);
    for (int32_t i = 0; i < count && m_table != nullptr; ++i) {
        const ControllerSeat& seat = seats[i];
        if (seat.player == nullptr || seat.player->GetKind() == VOR::PLAYER_KIND_COMPUTER) continue;
        if (m_table->GetSeatView(seat.seat).code == TableView::STATE_TABLE_ZOOMED) {
            const TableEntity* current = m_table->GetReticule(seat.seat).Current();
            if (current && current->kind == TableEntity::KIND_CARD && current->card) object = &current->card->Object();
        }
        break;
    }
    if (object == nullptr) {
        if (m_modesShown != nullptr || hints->BadgeInfoBox() != nullptr) hints->CloseBadgeInfoBox();
        m_modesShown = nullptr;
        return;
    }
    if (object == m_modesShown && hints->BadgeInfoBox() != nullptr) return;
    if (object->GetChosenModes(&m_modeKeys)) {
        hints->ShowBadgeInfoModes(object, &m_modeKeys);
        m_modesShown = object;
    } else if (m_modesShown != nullptr) {
        // A zoomed card without chosen modes: the last card's list goes.
        hints->CloseBadgeInfoBox();
        m_modesShown = nullptr;
    }
}

// ---- scroll arrows --------------------------------------------------------------------------------

std::pair<int32_t, int32_t> PlayerController::ArrowHotspotIds(int32_t kind)
{
    if (kind == ARROWS_HAND) return {31, 32};
    if (kind == ARROWS_BROWSER) return {33, 34};
    return {29, 30};
}

std::pair<float, float> PlayerController::ArrowPoint(float screenWidth, float screenHeight, int32_t offsetX, int32_t offsetY)
{
    return {screenWidth * 0.5f + (screenWidth / 1440.0f) * float(offsetX), screenHeight * 0.5f + (screenHeight / 1080.0f) * float(offsetY)};
}

} // namespace GFX
