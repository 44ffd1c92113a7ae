// The timed windows of the turn structure: when a step's window opens and how long it runs, the
// progress that lets the step advance, interrupts, main-phase passes, who may act and why not, the
// pass mark of the computer opponent and the time-out after the game is over.
#include "rules/duel/TurnStructure.h"

#include "engine/data/ConfigFile.h"
#include "engine/system/Log.h"
#include "engine/system/Utf.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"

#include <algorithm>

namespace VOR {

namespace {

// The longest window a configuration may ask for. A negative length or one of years would leave
// every window shut or open for good; such a value is refused like a missing key (no window).
constexpr float MAX_WINDOW_SECONDS = DuelSettings::MAX_TIMER_SECONDS;

// Reads a window length in seconds from the general configuration. A missing configuration, a
// missing key and a value outside 0..MAX_WINDOW_SECONDS all give 0, and only the last of these is
// logged. Both ends of the range are accepted, so a key set to -1 becomes 0 while one equal to the
// maximum is kept.
float configSeconds(const CDuel& duel, const wchar_t* key)
{
    const QV::CConfigFile* config = duel.GetServices().shell->GetGeneralConfig();
    float seconds = 0.0f;
    if (!config || !config->GetFloat(key, seconds)) return 0.0f;
    if (seconds < 0.0f || seconds > MAX_WINDOW_SECONDS) {
        qv_ScriptLog_Printf("WARNING: %s: \"%s\" is %g seconds, outside 0..%g; using 0", config->Source().c_str(),
                            qv_WStrToUtf8(key).c_str(), double(seconds), double(MAX_WINDOW_SECONDS));
        return 0.0f;
    }
    return seconds;
}

bool isMainStep(int32_t step) { return step == STEP_MAIN_1 || step == STEP_MAIN_2; }

} // namespace

// GAME_OVER_TIMEOUT is not read here: ArmGameOverTimer fetches it at the moment the timer is
// armed.
void CTurnStructure::readDurations()
{
    m_interruptDuration = configSeconds(*m_duel, L"INTERRUPT_WINDOW_TIMER");
    m_combatDamageDuration = configSeconds(*m_duel, L"COMBAT_DAMAGE_TIMER");
    m_drawDuration = configSeconds(*m_duel, L"DRAW_TIMER");
}

// ---- the window and its timer ----------------------------------------------------------------------

float CTurnStructure::GetWindowDuration() const
{
    // The combat damage length applies only while the stack is empty. With an entry on the stack
    // the step falls through to the interrupt length, because players then need time to respond.
    if (m_step == STEP_COMBAT_DAMAGE && m_duel->GetStack().IsEmpty()) return m_combatDamageDuration;
    if (m_step == STEP_DRAW) return m_drawDuration;
    return m_interruptDuration;
}

float CTurnStructure::GetWindowFraction() const
{
    // A window of no length (a missing key) has run out the moment it opens.
    const float duration = GetWindowDuration();
    // SetInterruptWindowDuration takes any value unchecked, so a zero or negative length is caught
    // here before the division. With a length of 4 and 3 seconds left the result is 1 - 3/4 =
    // 0.25.
    if (!(duration > 0.0f)) return 1.0f;
    return std::min(1.0f, 1.0f - m_windowTimer / duration);
}

// A copy of the duel starts at 0, since nobody watches it and its windows must not cost real time.
void CTurnStructure::RestartWindowTimer() { m_windowTimer = isCopy() ? 0.0f : GetWindowDuration(); }

// Starts the timer at its full length for the present step and stack, then raises the flag. Only
// the main duel is heard, so a copy opens its window silently.
void CTurnStructure::OpenInterruptWindow()
{
    RestartWindowTimer();
    IShellServices& shell = *m_duel->GetServices().shell;
    if (m_duel->IsMainDuel() && shell.GameSoundsOn()) shell.PlayNamedSound("TIMER_COUNTDOWN", 1.0f);
    m_windowOpen = true;
}

// Lowers the flag but leaves the timer where it stood; the next OpenInterruptWindow sets it
// afresh.
void CTurnStructure::CloseWindow()
{
    if (m_duel->IsMainDuel()) m_duel->GetServices().shell->StopGameSounds();
    m_windowOpen = false;
}

// Counts the open window down by one frame. It never closes the window: at 0 GetWindowFraction
// reaches 1, and GetInterruptWindowProgress passes that on as a finished window. With 0.01 seconds
// left and a frame of 0.016 the timer stops at 0 and does not go negative.
void CTurnStructure::timeWindow()
{
    if (!m_windowOpen) return;
    if (isCopy()) {
        m_windowTimer = 0.0f;
        return;
    }
    // Time stands still while a player holds an interrupt or an entry is on the stack, so neither
    // eats into the time left for responses.
    if (m_interruptHolder || !m_duel->GetStack().IsEmpty()) return;
    m_windowTimer = std::max(0.0f, m_windowTimer - m_duel->GetServices().shell->FrameSeconds());
}

// ---- interrupts ------------------------------------------------------------------------------------

void CTurnStructure::RestartInterruptWindow()
{
    // Gives up the interrupt and withdraws the response to the top entry. Its resolution is
    // cancelled only when the entry now resolving is that same top entry, which the id decides.
    // The timer restarts only if a window is open, so a main phase without one stays open for
    // play.
    m_interruptHolder = nullptr;
    CStack& stack = m_duel->GetStack();
    if (CStackEntry* top = stack.GetTop()) {
        const int32_t id = top->GetId();
        top->CancelResponse();
        if (stack.GetResolvingId() == id) stack.CancelTopResolution();
    }
    if (m_windowOpen) RestartWindowTimer();
}

bool CTurnStructure::BeginInterrupt(CPlayer* player)
{
    // The first player to interrupt keeps the hold; a second request fails until
    // RestartInterruptWindow clears it.
    if (!player || m_interruptHolder) return false;
    m_interruptHolder = player;
    RestartWindowTimer();
    if (m_duel->IsMainDuel()) {
        IShellServices& shell = *m_duel->GetServices().shell;
        shell.StopGameSounds();
        shell.PlayNamedSound("INTERRUPT", 1.0f);
        m_duel->GetServices().tutorial->TriggerInterrupt();
    }
    return true;
}

// While an interrupt is held only its holder may act, whatever the step. Otherwise the player must
// be on the active team in a main step whose window is closed. The last test also refuses when
// IsInterruptWindowOpen reports an entry on the stack awaiting responses.
bool CTurnStructure::MayPlayerAct(const CPlayer* player) const
{
    if (!player) return false;
    if (m_interruptHolder) return player == m_interruptHolder;
    return isMainStep(m_step) && !m_windowOpen && IsOnActiveTeam(player) && !IsInterruptWindowOpen(false);
}

bool CTurnStructure::NotePlayerAction(CPlayer* player)
{
    // A player who may not act changes nothing; for one who may, the call ends that player's
    // interrupt or main phase.
    if (!MayPlayerAct(player)) return false;
    EndMainPhaseOrInterrupt();
    return true;
}

void CTurnStructure::EndMainPhaseOrInterrupt()
{
    // An interrupt is ended first and the main phase survives it, so ending both takes two calls.
    if (m_interruptHolder) {
        RestartInterruptWindow();
        return;
    }
    // An open window with nothing left on its timer ends the main phase at the next update.
    m_windowTimer = 0.0f;
    // From here MayPlayerAct refuses the active team, since it wants a closed window, and
    // GetInterruptWindowProgress answers 1 for a main step.
    m_windowOpen = true;
}

// ---- main-phase passes -----------------------------------------------------------------------------

void CTurnStructure::PassInMainPhase(CTeam* team)
{
    // A null team means every team. Human players are left alone, and a computer that has already
    // passed is skipped, so its sticky mark stays as it was.
    for (CPlayer* player : m_duel->GetPlayers()) {
        if (team && player->GetTeam() != team) continue;
        if (player->GetKind() != PLAYER_KIND_COMPUTER || player->HasPassed()) continue;
        player->SetPassed(true);
        player->SetStickyPass(true);
    }
}

// Players of the given team lose both marks. Others lose their pass only if it is not sticky, so a
// null team clears just the passes that are not sticky.
void CTurnStructure::ClearMainPhasePasses(CTeam* team)
{
    for (CPlayer* player : m_duel->GetPlayers()) {
        const bool ownTeam = team && player->GetTeam() == team;
        if (!ownTeam && player->HasStickyPass()) continue;
        player->SetPassed(false);
        player->SetStickyPass(false);
    }
}

// Players no longer in the game do not hold up the turn: a team with none left in the game counts
// as passed. Without an active team the answer is false.
bool CTurnStructure::AllActivePlayersPassed() const
{
    if (!m_activeTeam) return false;
    for (const CPlayer* player : m_activeTeam->GetPlayers()) {
        if (isInGame(player) && !player->HasPassed()) return false;
    }
    return true;
}

// A null team asks about all teams. Computers and players who are out or leaving are ignored, so
// with no human left the answer is true.
bool CTurnStructure::AllHumansPassed(const CTeam* team) const
{
    for (const CPlayer* player : m_duel->GetPlayers()) {
        if (team && player->GetTeam() != team) continue;
        const int32_t kind = player->GetKind();
        if (kind != PLAYER_KIND_LOCAL_HUMAN && kind != PLAYER_KIND_REMOTE_HUMAN) continue;
        if (player->IsOutOrLeaving()) continue;
        if (!player->HasPassed()) return false;
    }
    return true;
}

bool CTurnStructure::IsMainPhaseOpen() const { return isMainStep(m_step) && !m_windowOpen; }

// ---- who may act -----------------------------------------------------------------------------------

bool CTurnStructure::IsInterruptWindowOpen(bool ignorePending) const
{
    // The step rules come first: with an empty stack, upkeep and combat damage outside the
    // first-strike sub-step have no window. After the untap, interrupt and busy checks, an entry
    // on the stack opens the window by itself, and only then does the timed flag decide.
    const bool emptyStack = m_duel->GetStack().IsEmpty();
    if (m_step == STEP_COMBAT_DAMAGE && m_combatSubstep != COMBAT_SUBSTEP_FIRST_STRIKE && emptyStack) return false;
    if (m_step == STEP_UPKEEP && emptyStack) return false;
    if (m_step == STEP_UNTAP || m_interruptHolder) return false;
    if (!ignorePending && m_duel->IsBusy(true, true)) return false;
    if (!emptyStack) return true;
    // A computer opponent's copy answers with the window of the game being played.
    const CDuel* main = CDuel::MainDuel();
    const CTurnStructure& turn = main ? main->GetTurnStructure() : *this;
    // A relaxed read is enough, because the flag stands alone and no other data is read on the
    // strength of it.
    return turn.m_windowOpen.load(std::memory_order_relaxed);
}

bool CTurnStructure::IsActionWindowOpen(uint32_t* reasons) const
{
    const CStack& stack = m_duel->GetStack();
    const bool emptyStack = stack.IsEmpty();
    const int32_t combatState = m_duel->GetCombat().GetState();
    // Bits are only added, so the caller must clear the word first. They are worked out apart from
    // the result: first-strike damage sets ACTION_NO_WINDOW_STEP and can still return true.
    if (reasons) {
        if (m_step == STEP_UNTAP || m_step == STEP_COMBAT_DAMAGE || m_step == STEP_CLEANUP ||
            (m_step == STEP_DRAW && emptyStack)) {
            *reasons |= ACTION_NO_WINDOW_STEP;
        }
        if ((m_step == STEP_DECLARE_ATTACKERS || m_step == STEP_DECLARE_BLOCKERS) && combatState != COMBAT_STATE_NONE) {
            *reasons |= ACTION_DECLARING;
        }
        if (stack.IsResolving()) *reasons |= ACTION_RESOLVING;
    }
    if (stack.IsResolving()) return false;
    switch (m_step) {
    case STEP_UNTAP:
    case STEP_UPKEEP:
    case STEP_DRAW:
    case STEP_CLEANUP:
        return !emptyStack;
    case STEP_DECLARE_ATTACKERS:
    case STEP_DECLARE_BLOCKERS:
        return combatState == COMBAT_STATE_NONE;
    case STEP_COMBAT_DAMAGE:
        return m_combatSubstep == COMBAT_SUBSTEP_FIRST_STRIKE || !emptyStack;
    default:
        return true;
    }
}

// Gives 0 while the step must wait and 1 once it may end, with fractions between only while a
// timed window runs. The order of the checks matters: the shell's hold and a lesson's lock-step
// outrank every rule of the step itself.
float CTurnStructure::GetInterruptWindowProgress() const
{
    const DuelServices& services = m_duel->GetServices();
    if (!services.shell->IsDuelInProgress()) return 0.0f;
    if (m_duel->IsHeldByShell()) return 0.0f;
    // A lesson in lock-step moves the turn on itself: a step's window ends only on request.
    if (m_duel->IsMainDuel() && services.tutorial->HoldsWindows()) return m_advanceRequest ? 1.0f : 0.0f;
    if (isReplaying() || m_duel->IsBusy(true, true)) return 0.0f;
    // A copy does not go by time: its step may end once the pass mark is set and still matches.
    if (isCopy()) return m_passFlag && passHolds() ? 1.0f : 0.0f;
    if (!m_duel->GetStack().IsEmpty() || m_duel->GetCombat().GetState() != COMBAT_STATE_NONE) return 0.0f;
    // Damage not yet assigned keeps the step waiting, whatever its window says.
    if (m_step == STEP_COMBAT_DAMAGE && m_damageProgress == DAMAGE_PROGRESS_ENTERED) return 0.0f;
    if (m_interruptHolder) return 0.0f;
    switch (m_step) {
    case STEP_MAIN_1:
    case STEP_MAIN_2:
        return m_windowOpen ? 1.0f : 0.0f;
    case STEP_BEGIN_COMBAT:
    case STEP_END_OF_TURN:
    case STEP_DECLARE_ATTACKERS:
    case STEP_DECLARE_BLOCKERS:
        return m_windowOpen ? GetWindowFraction() : 0.0f;
    case STEP_COMBAT_DAMAGE:
        // Once the damage has been shown, first strike lets an open window run for responses,
        // while regular damage ends the step at once.
        if (m_damageProgress != DAMAGE_PROGRESS_SHOWN) return 0.0f;
        if (m_combatSubstep == COMBAT_SUBSTEP_FIRST_STRIKE && m_windowOpen) return GetWindowFraction();
        return 1.0f;
    default:
        return 1.0f; // UNTAP, UPKEEP, DRAW, END_OF_COMBAT, CLEANUP
    }
}

// ---- the pass mark ---------------------------------------------------------------------------------

void CTurnStructure::PassPriority()
{
    // The mark names either the top entry or, with an empty stack, the step; the other target is
    // -1 to say it does not count.
    m_passFlag = true;
    CStackEntry* top = m_duel->GetStack().GetTop();
    if (top) {
        m_passTargetEntry = top->GetId();
        m_passTargetStep = -1;
    } else {
        m_passTargetEntry = -1;
        m_passTargetStep = m_step;
    }
}

bool CTurnStructure::passHolds() const
{
    // Entries are named by id: a stack entry's address does not outlive pushes onto the stack.
    CStackEntry* top = m_duel->GetStack().GetTop();
    const int32_t topId = top ? top->GetId() : -1;
    // A mark set on entry 7 fails once entry 8 lies on top. With an empty stack -1 matches -1, and
    // the step must still be the one marked.
    if (topId != m_passTargetEntry) return false;
    return m_passTargetStep < 0 || m_step == m_passTargetStep;
}

// Drops the mark as soon as it no longer matches, so a pass that has lapsed does not come back
// when the same entry is on top again.
bool CTurnStructure::HasReachedSkipTarget()
{
    if (passHolds()) return true;
    m_passFlag = false;
    return false;
}

bool CTurnStructure::IsPassHolding() { return m_passFlag && HasReachedSkipTarget(); }

// ---- game over -------------------------------------------------------------------------------------

void CTurnStructure::ArmGameOverTimer()
{
    m_gameOverTimerArmed = true;
    m_gameOverTimer = configSeconds(*m_duel, L"GAME_OVER_TIMEOUT");
}

void CTurnStructure::ClearGameOver()
{
    // The armed flag is left set; HasGameOverTimeoutElapsed still answers false while the game is
    // not over.
    m_gameOver = false;
    m_gameOverTimer = 0.0f;
}

// Takes off one frame per call, so it must be asked once per frame. The value -1 marks a timer
// that has run out and stays so on later calls. A timer of 0.02 with frames of 0.016 holds on the
// first call and elapses on the second; one of 0 elapses on the first.
bool CTurnStructure::HasGameOverTimeoutElapsed()
{
    if (!m_gameOver || !m_gameOverTimerArmed) return false;
    // A requested reset ends the wait at once instead of starting it again.
    if (m_gameOverTimerReset) {
        m_gameOverTimerReset = false;
        m_gameOverTimer = -1.0f;
    }
    if (m_gameOverTimer >= 0.0f) {
        m_gameOverTimer -= m_duel->GetServices().shell->FrameSeconds();
        if (m_gameOverTimer <= 0.0f) m_gameOverTimer = -1.0f;
    }
    return m_gameOverTimer < 0.0f;
}

} // namespace VOR
