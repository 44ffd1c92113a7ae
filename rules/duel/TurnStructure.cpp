// The turn structure: steps, phases and turns, the per-frame driver, the step work, extra turns
// and phases, cleanup, the turn limit and the pending plane. The windows are in TurnWindow.cpp.
#include "rules/duel/TurnStructure.h"

#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/Team.h"

#include <algorithm>

namespace VOR {

namespace {

// Indexed by step number, so the entries must keep the order of the step enum, as the name tables
// below do. COMBAT_DAMAGE is step 7 and maps to phase 2, the combat phase; steps 4 to 8 all share
// that phase, which is why AdvanceStep sees no phase boundary between them.
constexpr int32_t STEP_PHASES[STEP_COUNT] = {0, 0, 0, 1, 2, 2, 2, 2, 2, 3, 4, 4};
// The way back from a phase to its opening step. AdvanceStep jumps through it when an extra phase
// is due, and EnterStep uses it to recognise a phase that starts over.
constexpr int32_t PHASE_FIRST_STEPS[PHASE_COUNT] = {STEP_UNTAP, STEP_MAIN_1, STEP_BEGIN_COMBAT, STEP_MAIN_2,
                                                    STEP_END_OF_TURN};

// Read by step number, like the wide table below. A step inserted or moved in the enum has to be
// inserted or moved in both, and in STEP_PHASES, or names and phases shift against the steps.
constexpr const char* STEP_NAMES[STEP_COUNT] = {
    "UNTAP", "UPKEEP", "DRAW", "MAIN_1", "BEGIN_COMBAT", "DECLARE_ATTACKERS", "DECLARE_BLOCKERS",
    "COMBAT_DAMAGE", "END_OF_COMBAT", "MAIN_2", "END_OF_TURN", "CLEANUP"};
constexpr const wchar_t* STEP_NAMES_WIDE[STEP_COUNT] = {
    L"UNTAP", L"UPKEEP", L"DRAW", L"MAIN_1", L"BEGIN_COMBAT", L"DECLARE_ATTACKERS", L"DECLARE_BLOCKERS",
    L"COMBAT_DAMAGE", L"END_OF_COMBAT", L"MAIN_2", L"END_OF_TURN", L"CLEANUP"};
constexpr const char* PHASE_NAMES[PHASE_COUNT] = {"PHASE_BEGINNING", "PHASE_MAIN_1", "PHASE_COMBAT",
                                                  "PHASE_MAIN_2", "PHASE_END"};
constexpr const wchar_t* PHASE_NAMES_WIDE[PHASE_COUNT] = {L"PHASE_BEGINNING", L"PHASE_MAIN_1", L"PHASE_COMBAT",
                                                          L"PHASE_MAIN_2", L"PHASE_END"};
constexpr const char* COMBAT_STATE_NAMES[COMBAT_STATE_COUNT] = {
    "COMBAT_STATE_NONE", "COMBAT_STATE_DECLARING_ATTACKERS", "COMBAT_STATE_DECLARING_BLOCKERS",
    "COMBAT_STATE_ORDERING_ATTACKERS", "COMBAT_STATE_ORDERING_BLOCKERS"};

// A stack that keeps refilling itself while it resolves stops the advance after this many entries.
constexpr int32_t MAX_RESOLUTIONS_PER_ADVANCE = 1024;

// Step and turn events carry no object. A null player stands for the step or turn as a whole, and
// a player marks the event that is raised again for each member of the active team.
DuelEvent stepEvent(int32_t kind, CPlayer* player)
{
    return DuelEvent::Of(kind, nullptr, player);
}

} // namespace

// Keeps only the link to the duel; Reset puts the step, turn and queues into their starting state.
CTurnStructure::CTurnStructure(CDuel& duel) : m_duel(&duel) {}

// ---- names -----------------------------------------------------------------------------------------

const char* CTurnStructure::GetStepName(TurnStep step)
{
    // The range test comes before the table read, so STEP_COUNT or a negative value gives null. A
    // caller that prints the name must be ready for that; the other name lookups work the same
    // way.
    return step >= 0 && step < STEP_COUNT ? STEP_NAMES[step] : nullptr;
}

const wchar_t* CTurnStructure::GetStepNameWide(TurnStep step)
{
    return step >= 0 && step < STEP_COUNT ? STEP_NAMES_WIDE[step] : nullptr;
}

const char* CTurnStructure::GetPhaseName(int32_t phase)
{
    return phase >= 0 && phase < PHASE_COUNT ? PHASE_NAMES[phase] : nullptr;
}

const wchar_t* CTurnStructure::GetPhaseNameWide(int32_t phase)
{
    return phase >= 0 && phase < PHASE_COUNT ? PHASE_NAMES_WIDE[phase] : nullptr;
}

const char* CTurnStructure::GetCombatStateName(CombatState state)
{
    return state >= 0 && state < COMBAT_STATE_COUNT ? COMBAT_STATE_NAMES[state] : nullptr;
}

int32_t CTurnStructure::PhaseOfStep(TurnStep step)
{
    // Out of range gives -1, which equals no real phase. CLEANUP + 1, the value AdvanceStep holds
    // for a moment at the end of a turn, is such a step.
    return step >= 0 && step < STEP_COUNT ? STEP_PHASES[step] : -1;
}

int32_t CTurnStructure::FirstStepOfPhase(int32_t phase)
{
    return phase >= 0 && phase < PHASE_COUNT ? PHASE_FIRST_STEPS[phase] : -1;
}

// ---- helpers ---------------------------------------------------------------------------------------

bool CTurnStructure::isReplaying() const { return m_duel->GetUndoBuffer().IsReplaying(); }
bool CTurnStructure::isCopy() const { return !m_duel->IsMainDuel(); }
bool CTurnStructure::isNetworkGame() const { return m_duel->GetServices().network->IsNetworkGame(); }
bool CTurnStructure::isInGame(const CPlayer* player) const { return player && !player->IsOutOfTheGame(); }

void CTurnStructure::setStepAndPhase(TurnStep step)
{
    // The step and its phase are always written together here, so the two cannot disagree. Nothing
    // is fired or recorded: EnterStep does that once the step is settled.
    m_step = step;
    m_phase = PhaseOfStep(step);
}

void CTurnStructure::setDeclaringState(CPlayer& player, CombatState state) { player.SetDeclarationMode(state); }

bool CTurnStructure::mayDeclare(const CCombat& combat, size_t index, bool attacks) const
{
    // EnterStep has already asked combat this question for each player and keeps the answers while
    // the step's work runs. The index is the player's position in GetPlayers. The cached answer is
    // for the step's own kind of declaration, so the attacks argument matters only when combat has
    // to be asked afresh.
    if (m_declarersKnown && index < m_declarers.size()) return m_declarers[index] != 0;
    const CPlayer* player = m_duel->GetPlayers()[index];
    return attacks ? combat.CanPlayerAttack(player) : combat.CanPlayerBlock(player);
}

int32_t CTurnStructure::countTeams() const { return m_duel->GetTeamCount(); }

CTeam* CTurnStructure::stepTeam(CTeam* from) const
{
    if (!from) return nullptr;
    // The turn order wraps around, and a reversed order walks the same ring backwards. NextTurn
    // relies on this for ordinary turns; queued extra turns do not pass through here.
    return m_reversed ? from->GetPreviousTeamWrapped() : from->GetNextTeamWrapped();
}

bool CTurnStructure::IsActiveTeam(const CTeam* team) const
{
    // Teams are matched by unique id, not by pointer. Without an active team the answer is false
    // for everyone.
    return team && m_activeTeam && team->GetUniqueId() == m_activeTeam->GetUniqueId();
}

bool CTurnStructure::IsOnActiveTeam(const CPlayer* player) const { return player && IsActiveTeam(player->GetTeam()); }

int32_t CTurnStructure::GetTeamLastTurnNumber(const CTeam* team) const
{
    // -1 means an unknown team as well as one that has not had a turn yet, because Reset fills the
    // table with -1.
    if (!team || team->GetIndex() < 0 || team->GetIndex() >= static_cast<int32_t>(m_lastTurnNumbers.size())) return -1;
    return m_lastTurnNumbers[static_cast<size_t>(team->GetIndex())];
}

bool CTurnStructure::IsSorceryTiming(uint32_t* reasons) const
{
    const bool mainPhase = m_phase == PHASE_MAIN_1 || m_phase == PHASE_MAIN_2;
    const bool emptyStack = m_duel->GetStack().IsEmpty();
    // Bits are added to what the caller already collected, never cleared. In combat with a spell
    // on the stack both tests fail and 4 + 8 = 12 is added. Whose turn it is plays no part, so the
    // caller has to check that separately.
    if (reasons) {
        if (!mainPhase) *reasons |= 4u;
        if (!emptyStack) *reasons |= 8u;
    }
    return mainPhase && emptyStack;
}

// ---- set-up ----------------------------------------------------------------------------------------

void CTurnStructure::Reset(CTeam* startingTeam)
{
    m_presentationReady = false;
    m_interruptHolder = nullptr;
    m_phase = PHASE_BEGINNING;
    m_step = STEP_UNTAP;
    // Turns count from 0. The first turn is recognised by that number: AdvanceStep uses it to pass
    // over the draw step in some duels, and runStepWork to leave the untap window closed.
    m_turnNumber = 0;
    m_advanceRequest = false;
    m_turnLimitCount = 0;
    m_extraTurns.clear();
    m_extraPhases.clear();
    m_extraTurnReturnTeam = nullptr;
    m_extraTurnId = 0;
    m_windowOpen = false;
    m_windowTimer = 0.0f;
    m_passFlag = false;
    m_cleanupProgress = CLEANUP_DISCARDING;
    m_combatSubstep = COMBAT_SUBSTEP_NONE;
    m_damageProgress = 0;
    // The starting team gets 0 just below, since its turn is already under way; the others stay at
    // -1 until BeginTurn gives them a number.
    m_lastTurnNumbers.fill(-1);
    // A set-up record without a starting team would leave nobody's turn; the first team starts.
    m_activeTeam = startingTeam ? startingTeam : m_duel->GetFirstTeam();
    if (m_activeTeam) {
        const int32_t index = m_activeTeam->GetIndex();
        if (index >= 0 && index < static_cast<int32_t>(m_lastTurnNumbers.size())) m_lastTurnNumbers[static_cast<size_t>(index)] = 0;
    }
    readDurations();
    m_gameOver = false;
    m_gameOverTimer = 0.0f;
}

// ---- entering a step -------------------------------------------------------------------------------

void CTurnStructure::considerStepEvents(TurnStep step)
{
    IDuelEvents& events = m_duel->Events();
    // Pre-triggers answering these events may call SkipStep or SkipPhase, which move m_step. The
    // return value is not needed, because EnterStep detects a skip by comparing m_step with the
    // step it asked about.
    events.Consider(*m_duel, stepEvent(EVENT_BEGINNING_OF_STEP, nullptr));
    if (!m_activeTeam) return;
    for (CPlayer* player : m_activeTeam->GetPlayers()) {
        // Once a pre-trigger has skipped the step, the remaining players are not asked about a
        // step that will not happen.
        if (m_step != step) return;
        events.Consider(*m_duel, stepEvent(EVENT_BEGINNING_OF_PLAYERS_STEP, player));
    }
}

void CTurnStructure::fireStepEvents()
{
    IDuelEvents& events = m_duel->Events();
    // Runs after the skipping is settled, so triggers hear only of the step that is really
    // entered. The event for the step as a whole goes out before those of the active team's
    // players.
    events.Fire(*m_duel, stepEvent(EVENT_BEGINNING_OF_STEP, nullptr));
    if (!m_activeTeam) return;
    for (CPlayer* player : m_activeTeam->GetPlayers()) {
        events.Fire(*m_duel, stepEvent(EVENT_BEGINNING_OF_PLAYERS_STEP, player));
    }
}

void CTurnStructure::EnterStep(TurnStep step)
{
    if (step < 0 || step >= STEP_COUNT) return;
    const bool replaying = isReplaying();
    // Both previous values are taken before anything changes them. The undo records, the players'
    // BeginStep and the phase sound below all compare against them.
    const TurnStep previousStep = m_step;
    const int32_t previousPhase = m_phase;
    if (m_duel->IsMainDuel()) m_duel->GetServices().shell->StopGameSounds();
    CloseWindow();

    TurnStep entered = step;
    // A replay enters exactly the step the history names: no pre-trigger may skip it, no event
    // fires and no record is written, since the results of all these are already in the history.
    if (!replaying) {
        setStepAndPhase(entered);
        // SkipStep and SkipPhase work only while this flag is set, that is, while the pre-triggers
        // are being asked.
        m_enteringStep = true;
        // Skips only move forward, so the pass ends within one round per step.
        for (int32_t round = 0; round <= STEP_COUNT; ++round) {
            // Each round asks about one step and goes again if it was skipped. Entering UPKEEP (1)
            // with a trigger that skips it leaves m_step at DRAW (2); the next round asks about
            // DRAW, and if nobody objects that is the step entered. UPKEEP then never fires its
            // beginning events.
            considerStepEvents(entered);
            if (m_step == entered) break;
            entered = m_step;
        }
        m_enteringStep = false;
    }
    // For a replay this is where the step is first set. After the loop above it merely confirms
    // the step on which the skipping ended.
    setStepAndPhase(entered);
    if (!replaying) fireStepEvents();

    if (!replaying) {
        CUndoBuffer& undo = m_duel->GetUndoBuffer();
        // The record runs from the step left to the step where the skipping ended, not to the one
        // that was requested, so undo and redo do not have to repeat the skips.
        undo.RecordStepChange(previousStep, m_step);
        // An extra combat phase straight after combat goes from END_OF_COMBAT (8) back to
        // BEGIN_COMBAT (4) while the phase number stays 2. The lower step number and the phase's
        // first step show that a new phase began. A second damage step, 7 to 7, is not lower and
        // so does not count.
        const bool repeatedPhase = m_phase == previousPhase && m_step < previousStep &&
                                   m_step == FirstStepOfPhase(m_phase);
        if (m_phase != previousPhase || repeatedPhase) undo.RecordPhaseBegin(previousPhase, m_phase);
    }

    const std::vector<CObject*>* planeDeck = m_duel->GetDuelZone(ZONE_PLANE_DECK);
    const std::vector<CObject*>* activePlanes = m_duel->GetDuelZone(ZONE_ACTIVE_PLANES);
    if ((planeDeck && !planeDeck->empty()) || (activePlanes && !activePlanes->empty())) SettlePendingPlane();

    CCombat& combat = m_duel->GetCombat();
    // The combat state of the step just left must not be taken for this step's, so it is cleared
    // before the players are prepared. A replay leaves it as it is.
    if (!replaying) combat.SetState(COMBAT_STATE_NONE);
    if (!replaying && m_duel->IsMainDuel()) m_duel->GetServices().tutorial->OnStepEntered(entered);
    const bool declareStep = entered == STEP_DECLARE_ATTACKERS || entered == STEP_DECLARE_BLOCKERS;
    // A walk that goes on past this step into another sets every player's declaring state
    // afresh there, and a replay's entry changes nothing else: who may declare here goes unasked.
    const bool passedOver = declareStep && replaying && m_duel->GetUndoBuffer().StepIsPassedOver();
    const bool keepDeclarers = declareStep && !passedOver;
    // Stays false until the list is complete, so mayDeclare cannot read answers left from another
    // step or a half-filled list.
    m_declarersKnown = false;
    m_declarers.clear();
    for (CPlayer* player : m_duel->GetPlayers()) {
        bool canDeclare = false;
        if (passedOver) canDeclare = false;
        else if (entered == STEP_DECLARE_ATTACKERS) canDeclare = combat.CanPlayerAttack(player);
        else if (entered == STEP_DECLARE_BLOCKERS) canDeclare = combat.CanPlayerBlock(player);
        // One entry for each player, including those who may not declare, so that positions here
        // match those in GetPlayers.
        if (keepDeclarers) m_declarers.push_back(canDeclare ? 1 : 0);
        player->BeginStep(previousStep, entered, canDeclare);
        // A sticky pass lasts no longer than the step in which it was given.
        player->SetStickyPass(false);
    }
    // Cleared a second time after the BeginStep calls, so the step's own work below starts from no
    // combat state whatever those calls did.
    if (!replaying) combat.SetState(COMBAT_STATE_NONE);

    // The kept answers hold only while enterStepWork runs. Play after that can change who may
    // attack or block, so the flag drops straight away and mayDeclare asks combat again.
    m_declarersKnown = keepDeclarers;
    if (!passedOver) enterStepWork(entered);
    m_declarersKnown = false;

    // These steps only bring the continuous effects up to date; the others run the duel's full
    // idle processing. The declare and damage steps call ProcessIdle themselves just before they
    // open their window, and cleanup does so after the battlefield is cleaned.
    switch (entered) {
    case STEP_UNTAP:
    case STEP_DECLARE_ATTACKERS:
    case STEP_DECLARE_BLOCKERS:
    case STEP_COMBAT_DAMAGE:
    case STEP_CLEANUP:
        // While the undo buffer replays several records it may put this off. The note tells it
        // that a re-evaluation is still owed.
        if (replaying && m_duel->GetUndoBuffer().DefersEffects()) m_duel->GetUndoBuffer().NoteEffectsDeferred();
        else m_duel->GetStateBasedActions().ReevaluateContinuousEffects();
        break;
    default:
        m_duel->ProcessIdle();
        break;
    }
    if (m_duel->IsMainDuel()) {
        IShellServices& shell = *m_duel->GetServices().shell;
        // A step entered from within this one's work (MAIN_2 when nobody can attack) has
        // announced its own phase.
        if (m_phase != previousPhase && m_step == entered && shell.GameSoundsOn()) {
            shell.PlayNamedSound(m_phase == PHASE_COMBAT ? "ENTER_COMBAT_PHASE" : "PHASE_CHANGE", 1.0f);
        }
        m_duel->GetStack().SetResolvedCount(0);
    }
}

void CTurnStructure::enterStepWork(TurnStep step)
{
    // Called during a replay too, so each Begin method tests for that itself. Steps not listed
    // here have no entry work; runStepWork looks after their windows on a later Update.
    switch (step) {
    case STEP_BEGIN_COMBAT:
        // A combat must start from NONE, because BeginCombatDamage chooses between first strike
        // and regular damage from that value. The FINISHED left by an earlier combat in the same
        // turn would otherwise be carried into this one.
        SetCombatSubstep(COMBAT_SUBSTEP_NONE);
        OpenInterruptWindow();
        break;
    case STEP_DECLARE_ATTACKERS: BeginDeclareAttackers(); break;
    case STEP_DECLARE_BLOCKERS: BeginDeclareBlockers(); break;
    case STEP_COMBAT_DAMAGE: BeginCombatDamage(); break;
    case STEP_END_OF_TURN: OpenInterruptWindow(); break;
    // Only the progress is rewound here; the discards and the clean-up happen in RunCleanupStep.
    case STEP_CLEANUP: m_cleanupProgress = CLEANUP_DISCARDING; break;
    default: break;
    }
}

void CTurnStructure::SkipStep()
{
    // Has an effect only while EnterStep is asking the pre-triggers. Cleanup cannot be skipped, as
    // there is no step after it to move to.
    if (!m_enteringStep || m_step == STEP_CLEANUP) return;
    setStepAndPhase(static_cast<TurnStep>(m_step + 1));
}

void CTurnStructure::SkipPhase()
{
    if (!m_enteringStep) return;
    // Moves to the first step of the following phase from wherever in the phase the pass stands.
    // Skipping the beginning phase at DRAW leads to MAIN_1, just as it does from UNTAP. The step
    // reached is then itself put to the pre-triggers by EnterStep.
    switch (m_phase) {
    case PHASE_BEGINNING: setStepAndPhase(STEP_MAIN_1); break;
    case PHASE_MAIN_1: setStepAndPhase(STEP_BEGIN_COMBAT); break;
    case PHASE_COMBAT: setStepAndPhase(STEP_MAIN_2); break;
    case PHASE_MAIN_2: setStepAndPhase(STEP_END_OF_TURN); break;
    default: break; // the end phase cannot be skipped
    }
}

// ---- advancing -------------------------------------------------------------------------------------

bool CTurnStructure::AdvanceStep()
{
    CStack& stack = m_duel->GetStack();
    // A step is not left while the stack holds anything. Entries resolve from the top, and one put
    // there during a resolution is taken next.
    for (int32_t resolved = 0; stack.GetTop(); ++resolved) {
        // An entry that survives its own resolution waits for a decision: the step stays.
        if (resolved >= MAX_RESOLUTIONS_PER_ADVANCE) return true;
        // The id is read before resolving because the entry may be gone afterwards. If entry 5
        // lies on entry 4 and resolves, the top becomes 4 and the loop goes on; if the top is
        // still 5, it is waiting and the advance ends without a step change. The return value is
        // true even so.
        const int32_t id = stack.GetTop()->GetId();
        stack.ResolveTop();
        const CStackEntry* top = stack.GetTop();
        if (top && top->GetId() == id) return true;
    }

    CCombat& combat = m_duel->GetCombat();
    bool turnEnds = false;
    int32_t next = m_step + 1;
    if (m_step == STEP_CLEANUP) {
        turnEnds = true;
    } else if (m_step == STEP_COMBAT_DAMAGE) {
        // After first-strike damage the same step is entered again if a combatant still has
        // regular damage to deal; BeginCombatDamage then turns FIRST_STRIKE into REGULAR.
        // Otherwise the damage is finished and combat moves to its last step.
        if (m_combatSubstep == COMBAT_SUBSTEP_FIRST_STRIKE && combat.AnyCombatantNeedsRegularDamage()) {
            next = STEP_COMBAT_DAMAGE;
        } else {
            SetCombatSubstep(COMBAT_SUBSTEP_FINISHED);
            next = STEP_END_OF_COMBAT;
        }
    } else if (m_step == STEP_END_OF_COMBAT) {
        // Combat is taken apart while END_OF_COMBAT is being left, before the next step's events
        // can fire. In a replay the history does this.
        if (!isReplaying()) combat.EndCombat();
    }
    m_advanceRequest = false;

    // Extra phases are taken only where a phase or the turn would end, so one added in the middle
    // of combat waits until that combat is over.
    if ((turnEnds || PhaseOfStep(static_cast<TurnStep>(next)) != m_phase) && !m_extraPhases.empty()) {
        const int32_t phase = PopExtraPhase();
        // This marker is no phase with steps of its own: popping it ends the turn at once, passing
        // over the phases that would have followed.
        if (phase == PHASE_END_TURN) {
            turnEnds = true;
        } else if (phase >= 0 && phase < PHASE_COUNT) {
            // An extra phase due after cleanup keeps the turn going. The turn ends at a later
            // boundary, when no phase is waiting any more.
            turnEnds = false;
            next = FirstStepOfPhase(phase);
        }
    }
    if (turnEnds) return NextTurn();

    // With two players or two-headed teams, the first turn of the game goes from upkeep straight
    // to MAIN_1. The draw step is not entered at all, so its events do not fire either.
    if (m_turnNumber == 0 && next == STEP_DRAW &&
        (m_duel->GetPlayers().size() <= 2 || m_duel->IsTwoHeaded())) {
        next = STEP_MAIN_1;
    }
    EnterStep(static_cast<TurnStep>(next));
    return true;
}

// ---- turns -----------------------------------------------------------------------------------------

bool CTurnStructure::NextTurn()
{
    // While extra turns run, the normal order is anchored to the team they interrupted. If A's
    // turn is followed by an extra turn for B, A becomes the return team; when B's turn ends and
    // the queue is empty, the search starts at A and finds the team after A, not the one after B.
    CTeam* base = m_extraTurnReturnTeam ? m_extraTurnReturnTeam : m_activeTeam;
    // Gives every queued turn a try plus a fixed number of steps round the table, so the search
    // ends even when the teams it meets are all eliminated.
    const int32_t attempts = static_cast<int32_t>(m_extraTurns.size()) + EXTRA_TURN_ATTEMPTS;
    CTeam* winner = nullptr;
    int32_t winnerId = 0;
    bool fromQueue = false;
    for (int32_t attempt = 0; attempt < attempts && !winner; ++attempt) {
        CTeam* candidate = nullptr;
        int32_t id = 0;
        const bool queued = !m_extraTurns.empty();
        if (!queued) {
            // The queue has run dry, so the anchor has done its work. base still holds the team,
            // and the ordinary order goes on from it.
            if (m_extraTurnReturnTeam) SetExtraTurnReturnTeam(nullptr);
            candidate = stepTeam(base);
        } else {
            PopExtraTurn(candidate, id);
        }
        // Eliminated teams are passed over, whether or not their turn was queued. With A active, B
        // eliminated and C next, the first try finds B, the search moves on from B, and the second
        // try gives the turn to C.
        if (candidate && !candidate->IsEliminated()) {
            winner = candidate;
            winnerId = id;
            fromQueue = queued;
        } else if (candidate) {
            base = candidate;
        }
    }
    // When no team can be found, the active team takes the next turn itself, so the duel always
    // has someone's turn.
    if (!winner) return BeginTurn(m_activeTeam, m_turnNumber + 1, false, 0);
    // Normal order resumes after the team whose turn the extra turns interrupted.
    if (fromQueue && !m_extraTurnReturnTeam) SetExtraTurnReturnTeam(m_activeTeam);
    return BeginTurn(winner, m_turnNumber + 1, false, winnerId);
}

bool CTurnStructure::BeginTurn(CTeam* team, int32_t turnNumber, bool reverse, int32_t extraTurnId)
{
    if (!team) return false;
    const bool replaying = isReplaying();
    auto lastTurnSlot = [this](const CTeam* t) -> int32_t* {
        const int32_t index = t ? t->GetIndex() : -1;
        if (index < 0 || index >= static_cast<int32_t>(m_lastTurnNumbers.size())) return nullptr;
        return &m_lastTurnNumbers[static_cast<size_t>(index)];
    };
    if (reverse) {
        if (int32_t* slot = lastTurnSlot(m_activeTeam)) *slot = turnNumber - countTeams();
    }
    // The outgoing turn, team and extra-turn id are copied before they are overwritten, because
    // the undo record needs both sides of the change.
    const int32_t previousTurn = m_turnNumber;
    CTeam* previousTeam = m_activeTeam;
    const int32_t previousExtraId = m_extraTurnId;
    m_turnNumber = turnNumber;
    m_activeTeam = team;
    if (int32_t* slot = lastTurnSlot(team)) *slot = turnNumber;
    int32_t turnRecord = -1;
    // Written before EnterStep, so that the turn's record comes ahead of the step and phase
    // records of its untap step. Only the index is kept, for the later lookup.
    if (!replaying) {
        if (CUndoRecord* record = m_duel->GetUndoBuffer().RecordTurnBegin(previousTurn, previousTeam, team,
                                                                          previousExtraId, extraTurnId))
            turnRecord = record->index;
    }
    m_extraTurnId = extraTurnId;

    // Going backwards lands in the last step of the earlier turn, going forwards in the first step
    // of the new one. The untap step's events therefore fire before the per-turn resets below.
    EnterStep(reverse ? STEP_CLEANUP : STEP_UNTAP);
    if (!replaying) m_duel->ClearActivationTallies();

    if (!replaying && !reverse) {
        CUndoBuffer& undo = m_duel->GetUndoBuffer();
        // Read before the players' planar turns begin, since those calls can pass the control on;
        // the turn's record needs the holder from before and after.
        CPlayer* planarBefore = m_duel->GetPlanarController();
        for (CPlayer* player : team->GetPlayers()) {
            player->ResetForTurn();
            player->BeginPlanarTurn();
        }
        // The turn's record learns who holds the plane deck now, so undo and redo can give it
        // back (the records written since may have moved the buffer's storage).
        if (CUndoRecord* record = undo.RecordAt(turnRecord); record && record->kind == UNDO_TURN_BEGIN) {
            record->SetPlayer(36, planarBefore);
            record->SetPlayer(40, m_duel->GetPlanarController());
        }
        for (CPlayer* player : m_duel->GetPlayers()) {
            // The scores of all players are cleared, not just those of the team whose turn begins.
            // The old value is recorded first so that undo can restore it, and a score already at
            // zero leaves no record.
            if (player->GetPlayScore() > 0.0f) {
                undo.RecordPlayScore(player, player->GetPlayScore(), 0.0f);
                player->SetPlayScore(0.0f);
            }
        }
    }
    // Comes after the resets, so a beginning-of-turn trigger sees counts that belong to the new
    // turn.
    if (!replaying) fireTurnEvents();
    IShellServices& shell = *m_duel->GetServices().shell;
    if (m_duel->IsMainDuel() && shell.GameSoundsOn()) {
        shell.PlayNamedSound(team->HasLocalHuman() ? "TURN_CHANGE" : "TURN_CHANGE2", 1.0f);
    }
    return true;
}

void CTurnStructure::fireTurnEvents()
{
    IDuelEvents& events = m_duel->Events();
    const DuelEvent turn = stepEvent(EVENT_BEGINNING_OF_TURN, nullptr);
    // The answer is ignored: pre-triggers may react to the start of a turn, but they cannot
    // prevent it here. Each event is considered and then fired before the next is considered,
    // first the turn as a whole and then each player's.
    events.Consider(*m_duel, turn);
    events.Fire(*m_duel, turn);
    for (CPlayer* player : m_activeTeam->GetPlayers()) {
        const DuelEvent playersTurn = stepEvent(EVENT_BEGINNING_OF_PLAYERS_TURN, player);
        events.Consider(*m_duel, playersTurn);
        events.Fire(*m_duel, playersTurn);
    }
}

// ---- extra turns and phases ------------------------------------------------------------------------

int32_t CTurnStructure::AddExtraTurn(CTeam* team, int32_t id)
{
    if (!team) return 0;
    // Zero asks for a fresh id, one above the current extra turn's and all queued ones. With 2
    // running and 3 and 5 queued the new id is 6; in an ordinary turn with nothing queued it is 1.
    // The caller gets the id back to recognise its turn later.
    if (id == 0) {
        int32_t largest = m_extraTurnId;
        for (const auto& queued : m_extraTurns) largest = std::max(largest, queued.second);
        id = largest + 1;
    }
    // Turns are added and taken at the back, so the one created last is played first.
    m_extraTurns.emplace_back(team, id);
    if (!isReplaying()) m_duel->GetUndoBuffer().RecordExtraTurnAdded(team, id);
    return id;
}

void CTurnStructure::PopExtraTurn(CTeam*& team, int32_t& id)
{
    // NextTurn calls this only with a turn queued. For an empty queue the following team comes
    // back with id 0, which marks an ordinary turn, and nothing is recorded because nothing was
    // taken.
    if (m_extraTurns.empty()) {
        team = m_activeTeam ? m_activeTeam->GetNextTeamWrapped() : m_duel->GetFirstTeam();
        id = 0;
        return;
    }
    team = m_extraTurns.back().first;
    id = m_extraTurns.back().second;
    m_extraTurns.pop_back();
    if (!isReplaying()) m_duel->GetUndoBuffer().RecordExtraTurnTaken(team, id);
}

CTeam* CTurnStructure::GetNextExtraTurnTeam() const
{
    return m_extraTurns.empty() ? nullptr : m_extraTurns.back().first;
}

void CTurnStructure::SetExtraTurnReturnTeam(CTeam* team)
{
    // Setting the same team again writes no record, so the history holds only real changes.
    if (team == m_extraTurnReturnTeam) return;
    if (!isReplaying()) m_duel->GetUndoBuffer().RecordExtraTurnReturn(m_extraTurnReturnTeam, team);
    m_extraTurnReturnTeam = team;
}

void CTurnStructure::AddExtraPhase(int32_t phase)
{
    if (phase < 0 || phase > PHASE_END_TURN) return;
    // The list works from the back, so the phase that would have come next goes in first. Adding
    // combat (2) in MAIN_2 (3) gives 4, 2: leaving MAIN_2 takes the 2, leaving that combat takes
    // the 4, and the turn goes on with its end phase. A further phase added before then skips this
    // push and runs ahead of the others.
    if (m_extraPhases.empty()) PushExtraPhase(m_phase + 1);
    PushExtraPhase(phase);
}

void CTurnStructure::PushExtraPhase(int32_t phase)
{
    // Pushes the phase alone, without the phase to resume afterwards; AddExtraPhase sees to that.
    // The phase itself is limited to real phases and the end-turn marker.
    if (phase < 0 || phase > PHASE_END_TURN) return;
    m_extraPhases.push_back(phase);
    if (!isReplaying()) m_duel->GetUndoBuffer().RecordExtraPhaseAdded(phase);
}

int32_t CTurnStructure::PopExtraPhase()
{
    // -1 for an empty list is not a phase, and nothing is recorded for it.
    if (m_extraPhases.empty()) return -1;
    const int32_t phase = m_extraPhases.back();
    m_extraPhases.pop_back();
    if (!isReplaying()) m_duel->GetUndoBuffer().RecordExtraPhaseTaken(phase);
    return phase;
}

bool CTurnStructure::ToggleTurnOrder()
{
    // Only the direction changes; the current turn and the queued extra turns stay. stepTeam reads
    // the flag when the next ordinary turn is looked for.
    m_reversed = !m_reversed;
    if (!isReplaying()) m_duel->GetUndoBuffer().RecordTurnOrderReversed(m_reversed);
    return m_reversed;
}

// ---- combat damage state ---------------------------------------------------------------------------

void CTurnStructure::SetCombatDamageState(int32_t substep, int32_t progress)
{
    // Substep and progress share one record with their old and new values, so undo restores the
    // pair together. The two setters below pass the other value through unchanged.
    if (!isReplaying()) {
        m_duel->GetUndoBuffer().RecordCombatSubstep(m_combatSubstep, substep, m_damageProgress, progress);
    }
    m_combatSubstep = substep;
    m_damageProgress = progress;
}

void CTurnStructure::SetCombatSubstep(int32_t substep) { SetCombatDamageState(substep, m_damageProgress); }

void CTurnStructure::SetCombatDamageProgress(int32_t progress) { SetCombatDamageState(m_combatSubstep, progress); }

// ---- the per-frame driver --------------------------------------------------------------------------

bool CTurnStructure::updateHolds()
{
    const DuelServices& services = m_duel->GetServices();
    const bool main = m_duel->IsMainDuel();
    // The hold before the first update is asked about only until it is lifted once; after that the
    // flag stays set until Reset.
    if (main && !m_presentationReady) {
        if (services.presentation->IsHoldingFirstUpdate()) return false;
        m_presentationReady = true;
    }
    if (m_duel->UpdatePresentationPause()) return false;
    if (m_duel->IsHeldByShell()) return false;
    // A copy of the duel has no menu or local presentation to wait for, so only the pauses above
    // can stop it.
    if (!main) return true;
    if (services.presentation->IsInGameMenuOpen()) return false;
    // A network game is not held up by this machine's own presentation; a local game waits for it
    // to finish.
    if (isNetworkGame()) return true;
    return !m_duel->IsLocalPresentationBusy();
}

void CTurnStructure::Update()
{
    if (m_gameOver) {
        // After the game is over only the time-out runs; once it has, the duel ends.
        if (!isReplaying() && HasGameOverTimeoutElapsed()) m_duel->SetRunning(false);
        return;
    }
    if (!updateHolds()) return;
    // An open question stops the frame before timeWindow is reached, so the response window is not
    // advanced while a player is still choosing.
    if (m_duel->GetQueryPool().HasPendingQueries()) return;
    timeWindow();

    const DuelServices& services = m_duel->GetServices();
    // The phase last shown to CheckTurnLimit. It moves on after each advance, so the final call
    // below counts only a phase change that happened since, for example within the step's work.
    int32_t heldPhase = m_phase;
    // Several steps may pass in one frame when nothing needs waiting for. The cap keeps a duel
    // that never has to stop from holding the frame.
    for (int32_t advances = 0; advances < MAX_ADVANCES_PER_UPDATE; ++advances) {
        m_waitingForComputer = false;
        m_waitingForPeers = false;
        // The step's work comes before the waiting tests, because it is what opens windows and
        // completes declarations. The stop conditions after it judge the state it leaves.
        if (!isReplaying()) runStepWork();
        if (m_waitingForPeers) break;
        if (m_activeTeam && m_activeTeam->IsEliminated()) {
            CPlayer* player = m_activeTeam->GetActivePlayer();
            if (player && MayPlayerAct(player)) NotePlayerAction(player);
        }
        // Checked after the step's work, which may itself have put a trigger on the stack, made
        // the duel busy or ended the game.
        if (services.tutorial->IsHolding() || m_duel->IsGameOver() || m_duel->IsBusy(true, true) ||
            m_duel->GetStack().GetTop()) {
            break;
        }
        // A client of a network game leaves the step where the host did, and only then.
        const bool followsHost = m_duel->IsMainDuel() && services.network->IsNetworkGame() && services.network->FollowsHost();
        // A following client waits for the network's permission alone and ignores its own window
        // clock. Everyone else stays until the window has run to 1.0, except in the step
        // MustWaitForWindow lets through.
        if (followsHost ? !services.network->MayLeavePoint(*m_duel)
                        : MustWaitForWindow() && GetInterruptWindowProgress() < 1.0f)
            break;
        // The main duel waits for the computer opponent to finish thinking before it moves on.
        if (m_duel->IsMainDuel() && m_duel->HasAIContext() && !services.network->IsNetworkGame() &&
            !services.tutorial->IsHolding() && services.computer->IsThinking(*m_duel)) {
            m_waitingForComputer = true;
            break;
        }
        if (m_duel->IsMainDuel() && services.network->IsNetworkGame() && !followsHost)
            services.network->NoteLeavingPoint(*m_duel);
        // False comes only from a turn change that found no team to start; continuing would repeat
        // the same attempt.
        if (!AdvanceStep()) break;
        CheckTurnLimit(heldPhase);
        heldPhase = m_phase;
    }
    CheckTurnLimit(heldPhase);
}

bool CTurnStructure::MustWaitForWindow() const
{
    // END_OF_COMBAT is the single step that may be left without waiting for its window, and only
    // while no question is pending.
    return !(m_step == STEP_END_OF_COMBAT && !m_duel->GetQueryPool().HasPendingQueries());
}

void CTurnStructure::runStepWork()
{
    switch (m_step) {
    case STEP_UNTAP:
        // No window is opened in the untap step of turn 0.
        if (!m_windowOpen && m_turnNumber != 0) OpenInterruptWindow();
        break;
    case STEP_UPKEEP:
    case STEP_DRAW:
    case STEP_BEGIN_COMBAT:
    case STEP_END_OF_TURN:
        // BEGIN_COMBAT and END_OF_TURN already opened their window on entry, so for them this acts
        // only if it has closed since.
        if (!m_windowOpen) OpenInterruptWindow();
        break;
    case STEP_MAIN_1:
    case STEP_MAIN_2:
        // A main phase does not open a window on entry. It stays with the active players until all
        // of them have passed and the stack is empty; only then are their actions noted.
        if (!m_windowOpen && AllActivePlayersPassed() && m_duel->GetStack().IsEmpty() && m_activeTeam) {
            for (CPlayer* player : m_activeTeam->GetPlayers()) NotePlayerAction(player);
        }
        break;
    case STEP_DECLARE_ATTACKERS: RunDeclareAttackersStep(); break;
    case STEP_DECLARE_BLOCKERS: RunDeclareBlockersStep(); break;
    case STEP_COMBAT_DAMAGE: RunCombatDamageStep(); break;
    case STEP_CLEANUP: RunCleanupStep(); break;
    default: break;
    }
}

// ---- combat step work ------------------------------------------------------------------------------

void CTurnStructure::BeginDeclareAttackers()
{
    CCombat& combat = m_duel->GetCombat();
    const bool replaying = isReplaying();
    if (m_duel->IsMainDuel() && !replaying) {
        // The local player learns why a creature of its own cannot attack yet.
        CPlayer* local = m_activeTeam ? m_activeTeam->GetLocalHumanPlayer() : nullptr;
        if (local && combat.HasSummoningSickCreature(local)) {
            m_duel->GetServices().presentation->ShowInGameHint(local, HINT_SUMMONING_SICKNESS);
        }
    }
    // A player who may attack has a creature that may: the question for anyone needs asking
    // only when no player may.
    const bool anyKnown = m_declarersKnown && std::find(m_declarers.begin(), m_declarers.end(), 1) != m_declarers.end();
    if (!anyKnown && !combat.CanPlayerAttack(nullptr)) {
        // A replay takes the step it enters from the history: stepping back into this step, the
        // attackers declared later still stand, and skipping on to the second main phase here
        // would leave the turn there once the declaration itself is undone.
        if (replaying) return;
        // With no possible attacker the declaration is closed at once. The step is tested again
        // afterwards because closing it can already have moved the duel on.
        combat.FinishAttackDeclaration();
        if (m_step == STEP_DECLARE_ATTACKERS) {
            m_duel->ProcessIdle();
            OpenInterruptWindow();
        }
        // In the main duel the rest of combat is passed over. This is an EnterStep inside the
        // EnterStep of this step: it closes the window opened just above and drops the kept
        // declarers, so nothing may be done here after it but return.
        if (m_duel->IsMainDuel() && m_step == STEP_DECLARE_ATTACKERS) EnterStep(STEP_MAIN_2);
        return;
    }
    combat.BeginAttackDeclaration();
    const std::vector<CPlayer*>& players = m_duel->GetPlayers();
    for (size_t i = 0; i < players.size(); ++i) {
        // Players who cannot attack are set to declaring nothing, after the declaration has begun.
        // RunDeclareAttackersStep waits for everyone still in declaring mode and would otherwise
        // wait for a player with no choice to make.
        if (!mayDeclare(combat, i, true)) setDeclaringState(*players[i], COMBAT_STATE_NONE);
    }
    // Choosing a computer player's attackers is the computer opponent's; one that does not
    // declare leaves computer players declaring none.
    if (m_duel->IsMainDuel() && !replaying && !m_duel->GetServices().computer->DeclaresCombat(*m_duel))
        FinishDeclaringAttackers(m_activeTeam, true);
}

void CTurnStructure::StartAttackDeclarations()
{
    if (!m_activeTeam) return;
    CCombat& combat = m_duel->GetCombat();
    for (CPlayer* player : m_activeTeam->GetPlayers()) {
        // A player already declaring is left alone, and one who cannot attack is not put into a
        // mode that the step would then wait on.
        if (player->GetDeclarationMode() != COMBAT_STATE_DECLARING_ATTACKERS && combat.CanPlayerAttack(player)) {
            setDeclaringState(*player, COMBAT_STATE_DECLARING_ATTACKERS);
        }
    }
}

void CTurnStructure::StartBlockDeclarations(CTeam* team)
{
    CCombat& combat = m_duel->GetCombat();
    for (CPlayer* player : m_duel->GetPlayers()) {
        if (team && player->GetTeam() != team) continue;
        // Only a player in no mode at all starts declaring blockers, so one who is in the middle
        // of another combat choice is not thrown out of it. A null team means all players.
        if (player->GetDeclarationMode() == COMBAT_STATE_NONE && combat.CanPlayerBlock(player)) {
            setDeclaringState(*player, COMBAT_STATE_DECLARING_BLOCKERS);
        }
    }
}

void CTurnStructure::FinishDeclaringAttackers(CTeam* team, bool onlyComputer)
{
    for (CPlayer* player : m_duel->GetPlayers()) {
        // A null team covers everyone, and onlyComputer leaves human players' choices open. Only
        // the modes change here; the declaration itself is completed by RunDeclareAttackersStep
        // once nobody is declaring any more.
        if (team && player->GetTeam() != team) continue;
        if (onlyComputer && player->GetKind() != PLAYER_KIND_COMPUTER) continue;
        if (player->GetDeclarationMode() == COMBAT_STATE_DECLARING_ATTACKERS) setDeclaringState(*player, COMBAT_STATE_NONE);
    }
}

void CTurnStructure::FinishDeclaringBlockers(CTeam* team, bool onlyComputer)
{
    for (CPlayer* player : m_duel->GetPlayers()) {
        if (team && player->GetTeam() != team) continue;
        if (onlyComputer && player->GetKind() != PLAYER_KIND_COMPUTER) continue;
        // A player in another mode, such as one declaring attackers, keeps it.
        if (player->GetDeclarationMode() == COMBAT_STATE_DECLARING_BLOCKERS) setDeclaringState(*player, COMBAT_STATE_NONE);
    }
}

void CTurnStructure::RunDeclareAttackersStep()
{
    // Once the attack declaration is finished the state is a different one, so later frames in
    // this step stop here and do not complete it twice.
    if (m_duel->GetCombat().GetState() != COMBAT_STATE_DECLARING_ATTACKERS) return;
    for (const CPlayer* player : m_duel->GetPlayers()) {
        // One player still declaring holds the step for the whole table. A player who is out of
        // the game no longer counts, as the answer would never come.
        if (isInGame(player) && player->GetDeclarationMode() == COMBAT_STATE_DECLARING_ATTACKERS) return;
    }
    CompleteAttackDeclaration();
}

void CTurnStructure::CompleteAttackDeclaration()
{
    m_duel->GetCombat().FinishAttackDeclaration();
    // Finishing the declaration can move the duel to another step; the window belongs to this one
    // and must not be opened there.
    if (m_step == STEP_DECLARE_ATTACKERS) {
        m_duel->ProcessIdle();
        OpenInterruptWindow();
    }
}

// What the attackers can do, told to the local player who defends.
void CTurnStructure::showBlockHints(const CCombat& combat)
{
    CPlayer* local = nullptr;
    for (CPlayer* player : m_duel->GetPlayers()) {
        // Only the first local human outside the active team is told, and nobody when the local
        // player is the one attacking.
        if (player->IsLocalHuman() && !IsOnActiveTeam(player)) {
            local = player;
            break;
        }
    }
    if (!local) return;
    IPresentationServices& presentation = *m_duel->GetServices().presentation;
    if (combat.AnyAttackerWithFear()) presentation.ShowInGameHint(local, HINT_FEAR);
    if (combat.AnyAttackerFlying()) presentation.ShowInGameHint(local, HINT_FLYING);
    if (combat.AnyAttackerWithFirstStrike()) presentation.ShowInGameHint(local, HINT_FIRST_STRIKE);
    if (combat.AnyAttackerUnblockable()) presentation.ShowInGameHint(local, HINT_UNBLOCKABLE);
}

void CTurnStructure::BeginDeclareBlockers()
{
    CCombat& combat = m_duel->GetCombat();
    const bool replaying = isReplaying();
    if (m_duel->IsMainDuel() && !replaying) showBlockHints(combat);
    bool anyone = false;
    const std::vector<CPlayer*>& players = m_duel->GetPlayers();
    for (size_t i = 0; i < players.size(); ++i) {
        if (mayDeclare(combat, i, false)) anyone = true;
    }
    if (!anyone) {
        // Nobody can block, so the declaration ends at once. The window is not opened here but by
        // the last branch of RunDeclareBlockersStep on a later frame.
        if (!replaying) combat.FinishBlockDeclaration(nullptr, true);
        return;
    }
    combat.BeginBlockDeclaration();
    if (m_duel->IsMainDuel() && !replaying && !m_duel->GetServices().computer->DeclaresCombat(*m_duel)) {
        // Computer players declare no blockers unless the computer opponent chooses them.
        for (CPlayer* player : m_duel->GetPlayers()) {
            if (!IsOnActiveTeam(player) && player->GetKind() == PLAYER_KIND_COMPUTER &&
                player->GetDeclarationMode() == COMBAT_STATE_DECLARING_BLOCKERS) {
                setDeclaringState(*player, COMBAT_STATE_NONE);
            }
        }
    }
    for (size_t i = 0; i < players.size(); ++i) {
        // Follows BeginBlockDeclaration for the same reason as with attackers: a player who cannot
        // block must not remain in the mode the step waits for.
        if (!mayDeclare(combat, i, false)) setDeclaringState(*players[i], COMBAT_STATE_NONE);
    }
}

void CTurnStructure::RunDeclareBlockersStep()
{
    CCombat& combat = m_duel->GetCombat();
    // Read once, so each call handles one stage. If finishing the blocks leads to an ordering
    // choice, the next call finds that state, and the window opens only when neither declaring nor
    // ordering is left.
    const int32_t state = combat.GetState();
    if (state == COMBAT_STATE_DECLARING_BLOCKERS) {
        for (const CPlayer* player : m_duel->GetPlayers()) {
            // Outside a network game a player who left still owes its declaration until it ends.
            const bool counts = isInGame(player) || !isNetworkGame();
            if (counts && player->GetDeclarationMode() == COMBAT_STATE_DECLARING_BLOCKERS) return;
        }
        combat.FinishBlockDeclaration(nullptr, true);
    } else if (state == COMBAT_STATE_ORDERING_ATTACKERS || state == COMBAT_STATE_ORDERING_BLOCKERS) {
        combat.Update();
    } else if (!m_windowOpen) {
        m_duel->ProcessIdle();
        OpenInterruptWindow();
    }
}

void CTurnStructure::BeginCombatDamage()
{
    CCombat& combat = m_duel->GetCombat();
    // In a replay BeginDeclareBlockers does not close an empty declaration and Update runs no step
    // work, so the blocks are closed here before damage is considered.
    if (isReplaying()) combat.FinishBlockDeclaration(nullptr, false);
    int32_t substep = m_combatSubstep;
    // With a first striker the sequence is NONE, FIRST_STRIKE on the first entry, REGULAR on the
    // second, then FINISHED from AdvanceStep. Without one, the first entry goes straight to
    // REGULAR.
    if (substep == COMBAT_SUBSTEP_NONE) {
        substep = combat.AnyFirstStrike() ? COMBAT_SUBSTEP_FIRST_STRIKE : COMBAT_SUBSTEP_REGULAR;
    } else if (substep == COMBAT_SUBSTEP_FIRST_STRIKE) {
        substep = COMBAT_SUBSTEP_REGULAR;
    }
    SetCombatDamageState(substep, DAMAGE_PROGRESS_ENTERED);
}

void CTurnStructure::RunCombatDamageStep()
{
    CCombat& combat = m_duel->GetCombat();
    const bool networkDuel = m_duel->IsMainDuel() && isNetworkGame();
    // The tests follow one another without else, so one call can run through several stages. Where
    // a stage must wait, the method returns and the stored progress makes the next frame resume
    // there; damage is not prepared or dealt a second time.
    if (m_damageProgress == DAMAGE_PROGRESS_ENTERED) {
        if (networkDuel) m_duel->GetServices().network->EnterCombatDamage(*m_duel);
        combat.PrepareDamage();
        SetCombatDamageProgress(DAMAGE_PROGRESS_ASSIGNED);
    }
    if (m_damageProgress == DAMAGE_PROGRESS_ASSIGNED) {
        // False means the damage choices are not complete yet. Nothing has been dealt at this
        // point, so the call can simply be repeated.
        if (!combat.TakeChosenDamage()) return;
        combat.DealDamage();
        SetCombatDamageProgress(DAMAGE_PROGRESS_DEALT);
    }
    if (m_damageProgress == DAMAGE_PROGRESS_DEALT) {
        if (!combat.PresentAndApplyDamage()) return;
        SetCombatDamageProgress(DAMAGE_PROGRESS_SHOWN);
    }
    if (m_damageProgress == DAMAGE_PROGRESS_SHOWN && !isReplaying() && !m_windowOpen) {
        // Every peer shows the damage before anyone may respond to it.
        m_waitingForPeers = networkDuel && !m_duel->GetServices().network->FinishedCombatDamage(*m_duel);
        // The flag set above also makes Update leave its loop, so the step cannot advance before
        // the other peers are ready.
        if (m_waitingForPeers) return;
        m_duel->ProcessIdle();
        OpenInterruptWindow();
    }
}

// ---- cleanup ---------------------------------------------------------------------------------------

void CTurnStructure::RunCleanupStep()
{
    if (m_cleanupProgress == CLEANUP_DISCARDING) {
        // Discards made at once (no question open) are checked again at once, so the cleanup
        // does not end before the hand is within its limit.
        bool done = DiscardToHandSize();
        if (!done && !m_duel->GetQueryPool().HasPendingQueries()) done = DiscardToHandSize();
        // Leaving DISCARDING is final for this step. Until then the battlefield keeps its damage,
        // because the clean-up below comes only after the hands are settled.
        if (done) m_cleanupProgress = CLEANUP_PENDING;
    }
    if (m_cleanupProgress == CLEANUP_PENDING) {
        // Damage and the other marks go first, then the idle processing looks at the cleaned
        // battlefield, and only after that are pending triggers checked and out-of-zone ones
        // purged. DONE keeps later frames of the same step from doing it again; the next entry
        // into cleanup rewinds it.
        CleanupBattlefield();
        m_duel->ProcessIdle();
        m_duel->Events().CheckPendingTriggers(*m_duel);
        m_duel->Events().PurgeOutOfZoneTriggers(*m_duel);
        m_cleanupProgress = CLEANUP_DONE;
    }
}

bool CTurnStructure::DiscardToHandSize()
{
    if (!m_activeTeam) return true;
    // A scripted duel keeps the hands its script built until the script lets the cleanup run.
    const IAutomationServices& automation = *m_duel->GetServices().automation;
    if (automation.NoHandLimit()) return true;
    if (!automation.CleanupAllowed() && automation.IsRunning() && automation.IsPlayerAutomated(4)) return true;
    // True is returned only when nobody was over the limit at the start of the call. With two
    // cards too many, the first call discards both and returns false; the second finds no excess
    // and returns true.
    bool nobodyDiscards = true;
    for (CPlayer* player : m_activeTeam->GetPlayers()) {
        const int32_t excess = player->CountCardsOverMaximum();
        if (excess <= 0) continue;
        nobodyDiscards = false;
        // Without a question to ask, the newest cards of the hand go.
        for (int32_t i = 0; i < excess && !player->GetHand().empty(); ++i) {
            const size_t before = player->GetHand().size();
            player->GetHand().back()->Discard();
            if (player->GetHand().size() >= before) break; // a rule kept the card
        }
    }
    return nobodyDiscards;
}

void CTurnStructure::CleanupBattlefield()
{
    const std::vector<CObject*>* battlefield = m_duel->GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield) return;
    // The walk uses its own copy of the list, so a change to the zone during these calls cannot
    // invalidate it.
    const std::vector<CObject*> objects = *battlefield;
    const bool copy = !m_duel->IsMainDuel();
    for (CObject* object : objects) {
        // A copy's search learns of the objects the clean-up changed.
        if (copy && (object->GetDamage() != 0 || object->GetRegenerationShields() != 0 || object->GetAttackCount() != 0 ||
                     object->GetStatus(STATUS_BLOCKED_THIS_TURN)))
            m_duel->GetServices().computer->NoteObjectChanged(*m_duel, *object);
        // The values are cleared only after the test above has read them; the other way round, no
        // object would look changed to the computer opponent.
        object->SetDamage(0);
        object->ClearRegenerationShields();
        object->SetAttackCount(0);
        object->SetStatus(STATUS_BLOCKED_THIS_TURN, false);
    }
}

// ---- turn limit and the pending plane --------------------------------------------------------------

void CTurnStructure::CheckTurnLimit(int32_t previousPhase)
{
    if (!m_duel->IsMainDuel() || isReplaying() || m_duel->IsGameOver()) return;
    const DuelServices& services = m_duel->GetServices();
    if (services.shell->IgnoresTurnLimits()) return;
    // The running challenge supplies the limit; a rule set on the turn structure stands in for
    // one (tools and tests).
    TurnLimitRule rule;
    if (!services.playerData->GetChallengeTurnLimit(rule.limit, rule.countingPhase)) rule = m_turnLimit;
    // The rule in force is kept, and stands in on later calls when no challenge supplies one.
    m_turnLimit = rule;
    if (m_turnLimit.limit == -1) return; // no challenge limits the turns
    // Counts arrivals in the phase, not frames spent there. With a limit of 3 the third arrival
    // brings the count to 3, the test below no longer returns, and the local player's team is
    // eliminated.
    if (m_phase != previousPhase && m_phase == m_turnLimit.countingPhase) ++m_turnLimitCount;
    if (m_turnLimitCount < m_turnLimit.limit) return;
    for (CPlayer* player : m_duel->GetPlayers()) {
        if (player->GetKind() != PLAYER_KIND_LOCAL_HUMAN) continue;
        CTeam* team = player->GetTeam();
        // A team that is already out is left alone, so it is not given another place or counted
        // down again.
        if (!team || team->IsEliminated()) continue;
        // The place is taken before the count drops: with two teams left the loser gets place 2,
        // and one team remains.
        team->SetFinishingPlace(m_duel->GetTeamsRemaining());
        m_duel->DecrementTeamsRemaining();
        team->Eliminate();
    }
    m_duel->CheckForGameOver();
}

void CTurnStructure::SettlePendingPlane()
{
    const std::vector<CObject*>* active = m_duel->GetDuelZone(ZONE_ACTIVE_PLANES);
    const std::vector<CObject*>* deck = m_duel->GetDuelZone(ZONE_PLANE_DECK);
    // One active plane is enough, and a replay takes the move from the history.
    if ((active && !active->empty()) || isReplaying()) return;
    // A plane held back by a busy duel or a filled stack is not lost: EnterStep calls this again
    // on entering a later step.
    if (m_duel->IsBusy(true, true) || m_duel->GetStack().GetTop()) return;
    if (!deck || deck->empty()) return;
    CObject* plane = deck->front();
    // Without a planar controller the plane's owner takes control of it.
    CPlayer* controller = m_duel->GetPlanarController() ? m_duel->GetPlanarController() : plane->GetOwner();
    // The move may already be under way from an earlier call; starting it again would move the
    // plane twice.
    if (plane->IsZoneMovePending()) return;
    if (plane->GetZone() == ZONE_ACTIVE_PLANES && controller == plane->GetOwner()) return;
    plane->MoveToZone(ZONE_ACTIVE_PLANES, controller, 0, 0, false);
}

} // namespace VOR
