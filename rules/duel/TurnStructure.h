// CTurnStructure: whose turn it is, the step and phase, queued extra turns and phases, and the
// timed windows in which players respond. The duel's update drives it once per frame.
//
// What a caller must know:
// - Embedded in the duel (CDuel::GetTurnStructure); Reset at set-up puts it in turn 0, UNTAP of
//   the starting team, without firing events.
// - Every wait is a return from Update that is retried on the next frame; nothing blocks. One
//   Update advances at most MAX_ADVANCES_PER_UPDATE steps, so a duel in which nothing waits still
//   hands control back to its caller.
// - A step's window runs on the shell's frame length (IShellServices::FrameSeconds); its
//   durations come from the general configuration at Reset (a missing key gives 0, so a window
//   closes within one frame). A main phase does not end on time: it waits until every in-game
//   player of the active team has passed (CPlayer::SetPassed, or PassInMainPhase for computers).
// - SkipStep and SkipPhase act only while a step is being entered (during the consider pass of
//   its BEGINNING_OF_STEP events); at any other time they do nothing.
// - While the undo buffer replays no event fires and no record is written.
// - Main thread only (a computer opponent's copy runs its own).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace VOR {

class CCombat;
class CDuel;
class CPlayer;
class CStackEntry;
class CTeam;

enum TurnStep : int32_t {
    STEP_UNTAP = 0,
    STEP_UPKEEP = 1,
    STEP_DRAW = 2,
    STEP_MAIN_1 = 3,
    STEP_BEGIN_COMBAT = 4,
    STEP_DECLARE_ATTACKERS = 5,
    STEP_DECLARE_BLOCKERS = 6,
    STEP_COMBAT_DAMAGE = 7,
    STEP_END_OF_COMBAT = 8,
    STEP_MAIN_2 = 9,
    STEP_END_OF_TURN = 10,
    STEP_CLEANUP = 11,
    STEP_COUNT = 12,
};

enum TurnPhase : int32_t {
    PHASE_BEGINNING = 0,
    PHASE_MAIN_1 = 1,
    PHASE_COMBAT = 2,
    PHASE_MAIN_2 = 3,
    PHASE_END = 4,
    PHASE_END_TURN = 5, // in the extra-phase queue: the turn ends
    PHASE_COUNT = 5,
};

enum CombatState : int32_t {
    COMBAT_STATE_NONE = 0,
    COMBAT_STATE_DECLARING_ATTACKERS = 1,
    COMBAT_STATE_DECLARING_BLOCKERS = 2,
    COMBAT_STATE_ORDERING_ATTACKERS = 3,
    COMBAT_STATE_ORDERING_BLOCKERS = 4,
    COMBAT_STATE_COUNT = 5,
};

// The combat damage sub-step and the damage progress within COMBAT_DAMAGE.
enum CombatSubstep : int32_t {
    COMBAT_SUBSTEP_NONE = 0,
    COMBAT_SUBSTEP_FIRST_STRIKE = 1,
    COMBAT_SUBSTEP_REGULAR = 2,
    COMBAT_SUBSTEP_FINISHED = 3,
};

enum DamageProgress : int32_t {
    DAMAGE_PROGRESS_ENTERED = 1,
    DAMAGE_PROGRESS_ASSIGNED = 2,
    DAMAGE_PROGRESS_DEALT = 3,
    DAMAGE_PROGRESS_SHOWN = 4,
};

enum CleanupProgress : int32_t {
    CLEANUP_DISCARDING = 0,
    CLEANUP_PENDING = 1,
    CLEANUP_DONE = 2,
};

// Reasons OR-ed into the first word by IsActionWindowOpen.
enum ActionWindowReason : uint32_t {
    ACTION_NO_WINDOW_STEP = 0x10,
    ACTION_DECLARING = 0x20,
    ACTION_RESOLVING = 0x40,
};

// A challenge's turn limit: after `limit` turns counted on entering `countingPhase` every local
// human player loses. A limit of -1 means none.
struct TurnLimitRule {
    int32_t limit = -1;
    int32_t countingPhase = PHASE_BEGINNING;
};

class CTurnStructure {
public:
    static constexpr int32_t MAX_ADVANCES_PER_UPDATE = 64;
    static constexpr int32_t EXTRA_TURN_ATTEMPTS = 4;

    explicit CTurnStructure(CDuel& duel);

    // ---- names ---------------------------------------------------------------------------------
    // The script keywords ("UNTAP" ...); null outside the tables.
    static const char* GetStepName(TurnStep step);
    static const wchar_t* GetStepNameWide(TurnStep step);
    static const char* GetPhaseName(int32_t phase);
    static const wchar_t* GetPhaseNameWide(int32_t phase);
    static const char* GetCombatStateName(CombatState state);
    // The phase a step lies in (-1 outside 0..11), and the first step of a phase (-1 outside 0..4).
    static int32_t PhaseOfStep(TurnStep step);
    static int32_t FirstStepOfPhase(int32_t phase);

    // ---- set-up and the per-frame driver -------------------------------------------------------
    // Turn 0, UNTAP of the team; reads the window durations; no event fires.
    void Reset(CTeam* startingTeam);
    void Update();
    // Resolves the stack and moves to the next step or turn. True unless a new turn could not
    // begin; also true when an entry survived its own resolution and the step stays.
    bool AdvanceStep();
    void EnterStep(TurnStep step);
    bool BeginTurn(CTeam* team, int32_t turnNumber, bool reverse, int32_t extraTurnId);
    bool NextTurn();
    void MarkStarted() { m_presentationReady = true; }
    // Effective only while a step is being entered.
    void SkipStep();
    void SkipPhase();

    // ---- accessors -----------------------------------------------------------------------------
    CTeam* GetActiveTeam() const { return m_activeTeam; }
    int32_t GetTurnNumber() const { return m_turnNumber; }
    TurnStep GetStep() const { return m_step; }
    int32_t GetPhase() const { return m_phase; }
    int32_t GetCurrentExtraTurnId() const { return m_extraTurnId; }
    int32_t GetCleanupProgress() const { return m_cleanupProgress; }
    int32_t GetCombatSubstep() const { return m_combatSubstep; }
    int32_t GetDamageProgress() const { return m_damageProgress; }
    bool IsWaitingForComputer() const { return m_waitingForComputer; }
    bool IsEnteringStep() const { return m_enteringStep; }
    bool IsTurnOrderReversed() const { return m_reversed; }
    // Compare team unique ids (a null team or player is never active).
    bool IsActiveTeam(const CTeam* team) const;
    bool IsOnActiveTeam(const CPlayer* player) const;
    // The turn number the team last began (-1 before its first turn).
    int32_t GetTeamLastTurnNumber(const CTeam* team) const;
    // Phase 1 or 3 with an empty stack. reasons: OR-ed 4 outside a main phase, 8 with a stack.
    bool IsSorceryTiming(uint32_t* reasons = nullptr) const;

    // ---- extra turns and phases ----------------------------------------------------------------
    // id 0 chooses a fresh id (the largest current or queued id + 1); returns the id queued.
    int32_t AddExtraTurn(CTeam* team, int32_t id);
    // The last queued pair; with an empty queue the active team's next team and id 0 (no record).
    void PopExtraTurn(CTeam*& team, int32_t& id);
    CTeam* GetNextExtraTurnTeam() const;
    size_t GetExtraTurnCount() const { return m_extraTurns.size(); }
    CTeam* GetExtraTurnReturnTeam() const { return m_extraTurnReturnTeam; }
    void SetExtraTurnReturnTeam(CTeam* team);
    // With an empty queue the phase after the current one is queued first, so the turn resumes
    // where it left off after the extra phase.
    void AddExtraPhase(int32_t phase);
    void PushExtraPhase(int32_t phase);
    // The last queued phase, or -1 when none is queued.
    int32_t PopExtraPhase();
    const std::vector<int32_t>& GetExtraPhases() const { return m_extraPhases; }
    // Returns the new direction (true: turns pass to the previous team).
    bool ToggleTurnOrder();

    // ---- combat damage state -------------------------------------------------------------------
    void SetCombatSubstep(int32_t substep);
    void SetCombatDamageState(int32_t substep, int32_t progress);
    void SetCombatDamageProgress(int32_t progress);

    // ---- step work -----------------------------------------------------------------------------
    void BeginDeclareAttackers();
    void StartAttackDeclarations();
    void StartBlockDeclarations(CTeam* team);
    void FinishDeclaringAttackers(CTeam* team, bool onlyComputer);
    void FinishDeclaringBlockers(CTeam* team, bool onlyComputer);
    void RunDeclareAttackersStep();
    void CompleteAttackDeclaration();
    void BeginDeclareBlockers();
    void RunDeclareBlockersStep();
    void BeginCombatDamage();
    void RunCombatDamageStep();
    void RunCleanupStep();
    // True when nobody of the active team has to discard.
    bool DiscardToHandSize();
    void CleanupBattlefield();
    void SettlePendingPlane();
    bool MustWaitForWindow() const;

    // ---- turn limit ----------------------------------------------------------------------------
    void SetTurnLimit(const TurnLimitRule& rule) { m_turnLimit = rule; }
    const TurnLimitRule& GetTurnLimit() const { return m_turnLimit; }
    int32_t GetTurnLimitCount() const { return m_turnLimitCount; }
    void CheckTurnLimit(int32_t previousPhase);

    // ---- windows (TurnWindow.cpp) --------------------------------------------------------------
    float GetWindowDuration() const;
    float GetWindowFraction() const;
    float GetWindowTimer() const { return m_windowTimer; }
    float GetInterruptWindowDuration() const { return m_interruptDuration; }
    void SetInterruptWindowDuration(float seconds) { m_interruptDuration = seconds; }
    float GetCombatDamageDuration() const { return m_combatDamageDuration; }
    float GetDrawDuration() const { return m_drawDuration; }
    bool IsWindowOpen() const { return m_windowOpen; }
    void RestartWindowTimer();
    void OpenInterruptWindow();
    void CloseWindow();
    void RestartInterruptWindow();
    bool BeginInterrupt(CPlayer* player);
    CPlayer* GetInterruptHolder() const { return m_interruptHolder; }
    bool NotePlayerAction(CPlayer* player);
    void EndMainPhaseOrInterrupt();
    bool MayPlayerAct(const CPlayer* player) const;
    void PassInMainPhase(CTeam* team);
    void ClearMainPhasePasses(CTeam* team);
    bool AllActivePlayersPassed() const;
    bool AllHumansPassed(const CTeam* team) const;
    bool IsMainPhaseOpen() const;
    bool IsInterruptWindowOpen(bool ignorePending) const;
    bool IsActionWindowOpen(uint32_t* reasons) const;
    float GetInterruptWindowProgress() const;
    void PassPriority();
    bool HasReachedSkipTarget();
    bool IsPassHolding();
    bool HasPassMark() const { return m_passFlag; }
    void SetAdvanceRequest() { m_advanceRequest = true; }
    bool HasAdvanceRequest() const { return m_advanceRequest; }

    // ---- game over -----------------------------------------------------------------------------
    bool IsGameOver() const { return m_gameOver; }
    void SetGameOver(bool over) { m_gameOver = over; }
    float GetGameOverTimer() const { return m_gameOverTimer; }
    void SetGameOverTimer(float seconds) { m_gameOverTimer = seconds; }
    bool IsGameOverTimerArmed() const { return m_gameOverTimerArmed; }
    // The quit command: the timer takes "GAME_OVER_TIMEOUT" (0 when missing).
    void ArmGameOverTimer();
    void RequestGameOverTimerReset() { m_gameOverTimerReset = true; }
    // Clears the game-over flag and sets the timer to 0.
    void ClearGameOver();
    bool HasGameOverTimeoutElapsed();

private:
    // In-game hints the combat steps show.
    static constexpr int32_t HINT_FLYING = 3;
    static constexpr int32_t HINT_FEAR = 4;
    static constexpr int32_t HINT_UNBLOCKABLE = 5;
    static constexpr int32_t HINT_SUMMONING_SICKNESS = 6;
    static constexpr int32_t HINT_FIRST_STRIKE = 17;
    void showBlockHints(const CCombat& combat);
    void timeWindow();
    void runStepWork();
    void enterStepWork(TurnStep step);
    void considerStepEvents(TurnStep step);
    void fireStepEvents();
    void fireTurnEvents();
    void setStepAndPhase(TurnStep step);
    void setDeclaringState(CPlayer& player, CombatState state);
    // Whether the player at this place in the duel's list may declare in the combat step being
    // entered: what the entry found, else asked of the combat.
    bool mayDeclare(const CCombat& combat, size_t index, bool attacks) const;
    bool isReplaying() const;
    bool isCopy() const;
    bool isNetworkGame() const;
    // The shell holds the duel (outside a network game and the game flow that runs unheld).
    bool updateHolds();
    int32_t countTeams() const;
    CTeam* stepTeam(CTeam* from) const;
    void readDurations();
    bool isInGame(const CPlayer* player) const;
    bool passHolds() const;

    // Cleared at reset until the presentation releases the main duel's first update.
    bool m_presentationReady = false;
    // The pass mark of PassPriority.
    int32_t m_passTargetStep = -1;
    int32_t m_passTargetEntry = -1; // the stack entry's id; -1 for an empty stack
    bool m_passFlag = false;
    CPlayer* m_interruptHolder = nullptr;
    CDuel* m_duel;
    int32_t m_extraTurnId = 0;
    CTeam* m_activeTeam = nullptr;
    int32_t m_phase = 0;
    TurnStep m_step = STEP_UNTAP;
    int32_t m_turnNumber = 0;
    // Computer-opponent workers read the main duel's flag while the main thread writes it.
    std::atomic<bool> m_windowOpen{false};
    float m_windowTimer = 0.0f;
    float m_interruptDuration = 0.0f;
    float m_combatDamageDuration = 0.0f;
    float m_drawDuration = 0.0f;
    int32_t m_cleanupProgress = 0;
    int32_t m_combatSubstep = 0;
    int32_t m_damageProgress = 0;
    float m_gameOverTimer = 0.0f;
    bool m_gameOverTimerArmed = false;
    bool m_gameOver = false;
    bool m_advanceRequest = false;
    bool m_gameOverTimerReset = false;
    int32_t m_turnLimitCount = 0;
    bool m_reversed = false;
    bool m_enteringStep = false;
    // An entry into a declaration step asks once per player whether it may declare, and its step
    // work reads the answers (by place in the duel's list) instead of asking again: in between
    // only the players' declaring and pass states, the combat's state and its record change,
    // which no answer reads (a step entered from the step work asks afresh).
    std::vector<uint8_t> m_declarers;
    bool m_declarersKnown = false;
    std::vector<int32_t> m_extraPhases;
    std::vector<std::pair<CTeam*, int32_t>> m_extraTurns;
    CTeam* m_extraTurnReturnTeam = nullptr;
    bool m_waitingForComputer = false;
    // The combat damage step of a network duel waits for the peers to have shown its damage: the
    // step neither opens its window nor ends until they have.
    bool m_waitingForPeers = false;
    TurnLimitRule m_turnLimit;
    // The teams' last turn numbers, by team index (the team record keeps no such field).
    std::array<int32_t, 4> m_lastTurnNumbers = {-1, -1, -1, -1};
};

} // namespace VOR
