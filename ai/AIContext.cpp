#include "ai/AIContext.h"

#include "ai/ComputerPlayer.h"
#include "ai/SearchContext.h"
#include "ai/SharedWork.h"
#include "ai/SimpleDecisions.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/Query.h"
#include "rules/duel/QueryAnswerer.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Stack.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace AI {

namespace {

using VOR::CAIDecision;
using VOR::CDuel;
using VOR::CPlayer;
using VOR::CTeam;

constexpr auto POLL = std::chrono::milliseconds(5);

// Difficulty cells the cycle reads (0-based fields of the duel's row).
constexpr int32_t CELL_WINDOW = 1;
constexpr int32_t CELL_QUERY_LIMIT = 2;
constexpr int32_t CELL_BUDGET_FACTOR = 3;
constexpr int32_t CELL_WINDOW_BUDGET_FACTOR = 4;

bool isAutomated(const CDuel& duel, int32_t team)
{
    const VOR::IAutomationServices& automation = *duel.GetServices().automation;
    return automation.IsRunning() && automation.RunningScriptKind() >= 0 && automation.IsPlayerAutomated(team);
}

bool hasQuery(const CDuel& duel) { return duel.GetQueryPool().HasPendingQueries(); }

bool planarPresentation(const CDuel& duel) { return duel.IsPresentationPauseRunning(); }

bool anyPlayerDeciding(const CDuel& duel)
{
    for (const CPlayer* player : duel.GetPlayers())
        if (player->HasDecisions()) return true;
    return false;
}

bool isTeamDeciding(const CTeam* team)
{
    if (!team) return false;
    for (const CPlayer* player : team->GetPlayers())
        if (player->HasDecisions()) return true;
    return false;
}

bool isIdle(const CAIContext& context)
{
    const CDuel& duel = context.GetDuel();
    if (hasQuery(duel) || duel.GetStack().IsResolving() || planarPresentation(duel) || anyPlayerDeciding(duel))
        return false;
    return context.state == CAIContext::STATE_START || !duel.Events().HasPendingTriggers(duel) ||
           duel.GetTurnStructure().GetStep() == VOR::STEP_UNTAP;
}

// A computer player's waiting question restarted the opponent: its state machine runs although a
// query is open, and only takes answers for the question (serveComputerTeams).
bool questionRestarted(const CDuel& duel)
{
    for (const CPlayer* player : duel.GetPlayers()) {
        const CTeam* team = player->GetTeam();
        if (team && !isAutomated(duel, team->GetIndex()) && player->HasRestartedQuestion()) return true;
    }
    return false;
}

void clearHandOver(CDuel& duel)
{
    duel.SetAIDecision(nullptr);
    duel.SetAIDecisionAsked(false);
    duel.SetAIDecisionForced(false);
}

bool isNetworkGame(const CDuel& duel) { return duel.GetServices().network->IsNetworkGame(); }

bool presentationBusy(const CDuel& duel)
{
    return duel.IsLocalPresentationBusy() || duel.GetServices().presentation->IsInGameMenuOpen();
}

// The pass or empty declaration a team falls back on: the team's active player declares nothing
// in a declaration, passes otherwise.
void resetToDefault(CDuel& duel, CAIDecision& slot, const CTeam* team)
{
    CPlayer* player = team ? team->GetActivePlayer() : nullptr;
    const int32_t combat = duel.GetCombat().GetState();
    const int32_t kind = combat == VOR::COMBAT_STATE_DECLARING_ATTACKERS  ? CAIDecision::DECLARE_ATTACKS
                         : combat == VOR::COMBAT_STATE_DECLARING_BLOCKERS ? CAIDecision::DECLARE_BLOCKS
                                                                          : CAIDecision::PASS;
    slot.Reset(player, &duel, kind, CAIDecision::STATE_SETTLED);
}

bool isMainPhase(int32_t phase) { return phase == VOR::PHASE_MAIN_1 || phase == VOR::PHASE_MAIN_2; }

// A main-phase pass of a team whose computer players have all passed already changes nothing.
// While another team thinks, the round would carry the same pass out (and count it, a fallback
// too) again on every frame.
bool isRepeatedPass(const CDuel& duel, const CAIDecision& slot, const CTeam& team)
{
    if (slot.kind != CAIDecision::PASS || !slot.choices.empty() || !slot.decidingPlayer) return false;
    if (slot.decidingPlayer->GetTeam() != &team || !duel.GetStack().IsEmpty()) return false;
    const int32_t combat = duel.GetCombat().GetState();
    if (combat == VOR::COMBAT_STATE_DECLARING_ATTACKERS || combat == VOR::COMBAT_STATE_DECLARING_BLOCKERS) return false;
    const int32_t step = duel.GetTurnStructure().GetStep();
    if (step != VOR::STEP_MAIN_1 && step != VOR::STEP_MAIN_2) return false;
    bool computer = false;
    for (const CPlayer* player : team.GetPlayers()) {
        if (player->GetKind() != VOR::PLAYER_KIND_COMPUTER) continue;
        if (!player->HasPassed()) return false;
        computer = true;
    }
    return computer;
}

} // namespace

// ---- the context -----------------------------------------------------------------------------------

CAIContext::CAIContext(VOR::CDuel& mainDuel, ThinkClock clock) : duel(&mainDuel), m_clock(std::move(clock))
{
    for (CAIDecision& slot : slots) slot.Reset(nullptr, &mainDuel, CAIDecision::PASS, 0);
    actionCountSeen = mainDuel.GetActionCount();
    workingSnapshot.duel = &mainDuel;
}

CAIContext::~CAIContext() = default;

double CAIContext::Now() const
{
    if (m_clock) return m_clock();
    return duel->GetServices().shell->GameClockSeconds();
}

// ---- think timer -----------------------------------------------------------------------------------

double GetBudget(const CAIContext& context, double* windowOut, const VOR::CTeam* team)
{
    const CDuel& duel = context.GetDuel();
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    const VOR::CPlayer* player = team ? team->GetActivePlayer() : nullptr;
    double window = 0.0;
    double budget = 0.0;
    if (turn.IsInterruptWindowOpen(true)) {
        window = turn.GetWindowDuration();
        budget = window * duel.GetDifficultyRowFloat(CELL_WINDOW_BUDGET_FACTOR, player);
    } else {
        // The duel's row reading applies the table's override window.
        window = duel.GetDifficultyRowFloat(CELL_WINDOW, player);
        budget = window * duel.GetDifficultyRowFloat(CELL_BUDGET_FACTOR, player);
    }
    if (windowOut) *windowOut = window;
    return budget;
}

void StartDecisionTimer(CAIContext& context)
{
    context.thinkStart = context.Now();
    context.timerRunning = true;
    context.budget = GetBudget(context, &context.window);
}

double GetElapsedThinkTime(const CAIContext& context)
{
    if (!context.timerRunning) return 0.0;
    const double elapsed = context.Now() - context.thinkStart;
    return elapsed > 0.0 ? elapsed : 0.0;
}

bool IsTimeUp(const CAIContext& context, const VOR::CTeam* team)
{
    if (context.debug.noTimeOut) return false;
    const CDuel& duel = context.GetDuel();
    const double e = GetElapsedThinkTime(context);
    // A team with a difficulty of its own thinks for its own row's time; the timer's window and
    // budget are the duel's.
    if (team && duel.GetTeamDifficulty(team->GetIndex()) < 0) team = nullptr;
    double window = context.window;
    double budget = context.budget;
    const double current = GetBudget(context, team ? &window : nullptr, team);
    if (team) budget = current;
    if (e > BUDGET_CEILING * current) return true;
    const VOR::CPlayer* player = team ? team->GetActivePlayer() : nullptr;
    if (hasQuery(duel)) return e > QUERY_LIMIT_FACTOR * duel.GetDifficultyRowFloat(CELL_QUERY_LIMIT, player);
    const bool idleSearch = context.results && context.results->IsIdleSearch();
    if (duel.GetTurnStructure().GetStep() != VOR::STEP_UNTAP) {
        if (e > window && !idleSearch) return true;
        if (e > budget) return true;
        return planarPresentation(duel) && e > PLANAR_THINK_SECONDS;
    }
    if (e > STEP_ZERO_QUICK_SECONDS && !idleSearch) return true;
    return e > STEP_ZERO_SECONDS;
}

float GetProgress(const CAIContext& context, float& windowOut)
{
    windowOut = static_cast<float>(context.window);
    if (context.state == CAIContext::STATE_DONE) return 1.0f;
    if (context.state != CAIContext::STATE_COLLECTING || context.window <= 0.0) return 0.0f;
    return static_cast<float>(GetElapsedThinkTime(context) / context.window);
}

// ---- restarts --------------------------------------------------------------------------------------

void Restart(CAIContext& context, int32_t mode, bool reloadHeld)
{
    CDuel& duel = context.GetDuel();
    context.state = CAIContext::STATE_START;
    context.decisionMode = mode;
    context.actionCountSeen = duel.GetActionCount();
    if (reloadHeld) duel.ReofferTakenDecision();
}

void NoteHistoryCutBack(CAIContext& context)
{
    Restart(context, DECISION_MODE_COMPUTER, false);
    if (context.resetWorkerSync) context.resetWorkerSync(context);
}

// ---- publishing and waiting ----------------------------------------------------------------------

bool IsCombatDeclarer(const CAIContext& context, int32_t team)
{
    const CDuel& duel = context.GetDuel();
    const CTeam* each = duel.GetTeamAt(team);
    if (!each) return false;
    const bool active = duel.GetTurnStructure().IsActiveTeam(each);
    switch (duel.GetCombat().GetState()) {
    case VOR::COMBAT_STATE_DECLARING_ATTACKERS: return active;
    case VOR::COMBAT_STATE_DECLARING_BLOCKERS: return !active;
    default: return false;
    }
}

void PublishWork(CAIContext& context)
{
    StartDecisionTimer(context);
    context.restartedAtTimeUp = {};
    context.slotIsFallback = {};
    context.slotIsUnsettled = {};
    const CDuel& duel = context.GetDuel();
    bool everyTeamDeclares = true;
    bool anyTeam = false;
    for (int32_t team = 0; team < CAIContext::TEAM_SLOTS; ++team) {
        if (!duel.GetTeamAt(team)) continue;
        anyTeam = true;
        if (!IsCombatDeclarer(context, team)) everyTeamDeclares = false;
    }
    if (anyTeam && everyTeamDeclares) {
        context.state = CAIContext::STATE_WAITING;
        return;
    }
    // Cleared before the mask is read: a worker that set its bit after this sees no work.
    context.workAvailable.store(false, std::memory_order_seq_cst);
    if (context.claimMask.load(std::memory_order_seq_cst) != 0) return;
    if (context.prepareSnapshot) context.prepareSnapshot(context);
    if (context.results) context.results->RequestNewWork(context.decisionMode);
    context.workAvailable.store(true, std::memory_order_seq_cst);
    if (context.activeTable) context.activeTable->Wake();
    context.state = CAIContext::STATE_COLLECTING;
}

void EnterWaiting(CAIContext& context)
{
    context.state = CAIContext::STATE_WAITING;
    if (context.results) context.results->RequestStop();
}

namespace {

bool served(const CAIContext& context, int32_t team) { return (context.servedTeams >> team) & 1u; }

// Whether the team is one the watchdog answers for: a served computer team, not driven by the
// automation harness, with no person or remote player in it, still in the game.
bool watchedTeam(const CAIContext& context, const CTeam* team)
{
    if (!team || team->IsEliminated() || !served(context, team->GetIndex())) return false;
    return !isAutomated(context.GetDuel(), team->GetIndex()) && !team->HasLocalHuman() && !team->HasRemoteHuman();
}

// Every open question of a watched team's computer player gets its default answer (the first
// targets in the question's order, the lowest valid choice, the mana paid).
bool answerWaitingQuestions(CAIContext& context)
{
    CDuel& duel = context.GetDuel();
    std::vector<VOR::CQueryBase*> open;
    for (const VOR::PendingQuery& entry : duel.GetQueryPool().GetPending()) {
        VOR::CQueryBase* query = entry.query;
        if (!query || query->IsAnswered() || query->IsCancelled() || query->IsSubmitted()) continue;
        const CPlayer* player = query->GetPlayer();
        if (player && player->IsComputer() && watchedTeam(context, player->GetTeam())) open.push_back(query);
    }
    bool answered = false;
    for (VOR::CQueryBase* query : open) answered = VOR::CQueryAnswerer::AnswerWithDefault(*query) || answered;
    return answered;
}

// A combat declaration a watched team owes is finished as it stands (the rules repair it into a
// legal one): its computer players that have not declared declare now.
bool finishOwedDeclarations(CAIContext& context)
{
    CDuel& duel = context.GetDuel();
    const int32_t combat = duel.GetCombat().GetState();
    if (combat != VOR::COMBAT_STATE_DECLARING_ATTACKERS && combat != VOR::COMBAT_STATE_DECLARING_BLOCKERS) return false;
    bool finished = false;
    for (int32_t index = 0; index < CAIContext::TEAM_SLOTS; ++index) {
        CTeam* team = duel.GetTeamAt(index);
        if (!watchedTeam(context, team) || !IsCombatDeclarer(context, index)) continue;
        for (CPlayer* player : team->GetPlayers()) {
            if (player->IsOutOfTheGame() || !player->IsComputer() || player->HasDeclared()) continue;
            finished = true;
            // In a network duel the peers hear of it; a client's host finishes it.
            if (AI::TellPeersOfFinish(*player, true)) continue;
            if (combat == VOR::COMBAT_STATE_DECLARING_ATTACKERS) player->FinishDeclaringAttackers(false);
            else player->FinishDeclaringBlockers(false);
        }
    }
    return finished;
}

// A watched active team that keeps its main phase open passes it.
bool passOpenMainPhase(CAIContext& context)
{
    CDuel& duel = context.GetDuel();
    VOR::CTurnStructure& turn = duel.GetTurnStructure();
    CTeam* active = turn.GetActiveTeam();
    if (!active || isAutomated(duel, active->GetIndex())) return false;
    CPlayer* player = active->GetActivePlayer();
    if (!player || !player->CanFinishMain() || active->HasLocalHuman() || active->HasRemoteHuman()) return false;
    if (isTeamDeciding(active)) return false;
    bool passedAlready = true;
    for (const CPlayer* each : active->GetPlayers())
        if (!each->IsOutOfTheGame() && each->IsComputer() && !each->HasPassed()) passedAlready = false;
    if (passedAlready) return false;
    // In a network duel the peers hear of each seat's pass; a client's host passes them.
    bool held = false;
    for (CPlayer* each : active->GetPlayers())
        if (!each->IsOutOfTheGame() && each->IsComputer() && !each->HasPassed()) held = AI::TellPeersOfFinish(*each, false) || held;
    if (held) return true;
    turn.PassInMainPhase(active);
    return true;
}

// The 20 s watchdog: a computer team that keeps the game waiting is answered for. Its open
// questions (targets, payments, triggered choices) get their defaults first, then a combat
// declaration it owes is finished as it stands, and a main phase it keeps open is passed. Each
// time it acts it gives the team another 20 s.
void runWatchdog(CAIContext& context)
{
    if (context.debug.noTimeOut || !context.timerRunning || GetElapsedThinkTime(context) <= WATCHDOG_SECONDS) return;
    if (!answerWaitingQuestions(context) && !finishOwedDeclarations(context) && !passOpenMainPhase(context)) return;
    ++context.watchdogPasses;
    StartDecisionTimer(context);
}

void collectHints(CAIContext& context)
{
    CDuel& duel = context.GetDuel();
    for (int32_t team = 0; team < CAIContext::TEAM_SLOTS; ++team) {
        const CTeam* each = duel.GetTeamAt(team);
        if (!each || isAutomated(duel, team) || !served(context, team) || !each->HasLocalHuman() || each->IsEliminated())
            continue;
        if (isTeamDeciding(each)) {
            EnterWaiting(context);
            continue;
        }
        CAIDecision hint;
        bool have = false;
        bool done = false;
        CollectHint(context, team, hint, have, done);
        if (have) duel.SetAIDecision(&hint);
        if (!done) continue;
        duel.SetAIDecisionAsked(true);
        if (context.hintRequested) {
            context.hintRequested = false;
            context.state = CAIContext::STATE_START;
            context.decisionMode = DECISION_MODE_COMPUTER;
            context.actionCountSeen = duel.GetActionCount();
        } else {
            EnterWaiting(context);
        }
    }
}

// A question is open, so nothing may be carried out over it. Once the team's search has settled,
// or the time is up (with a query current that comes short of the answer time-out), the answers
// its best decision carries are installed, for the question to find among the recorded choices.
bool takeQuestionAnswers(CAIContext& context, int32_t team)
{
    ITeamResults* results = context.results;
    if (!results) return true;
    const bool timeUp = IsTimeUp(context, context.GetDuel().GetTeamAt(team));
    if (results->IsNewWorkRequested() && !timeUp) return false;
    const int32_t r = results->GetResultState(team);
    const bool settled = r == CAIDecision::STATE_SETTLED || (r == CAIDecision::STATE_EVALUATED && results->IsCompleteEnough());
    if (!settled && !timeUp) return false;
    CAIDecision& slot = context.slots[static_cast<size_t>(team)];
    if (r != 0 && results->FetchSelected(team, slot, false, false)) {
        slot.duel = &context.GetDuel();
        slot.InstallChoices();
    }
    return true;
}

void serveRound(CAIContext& context, bool question, bool& allDone);

// The players (bit n: seat n) whose combat declaration is open now.
uint32_t declaringPlayers(const CDuel& duel)
{
    const int32_t combat = duel.GetCombat().GetState();
    if (combat != VOR::COMBAT_STATE_DECLARING_ATTACKERS && combat != VOR::COMBAT_STATE_DECLARING_BLOCKERS) return 0;
    uint32_t mask = 0;
    for (const CPlayer* player : duel.GetPlayers())
        if (player->GetDeclarationMode() == combat && player->GetSeatIndex() >= 0 && player->GetSeatIndex() < 32)
            mask |= 1u << player->GetSeatIndex();
    return mask;
}

void serveComputerTeams(CAIContext& context)
{
    CDuel& duel = context.GetDuel();
    const bool question = hasQuery(duel);
    bool allDone = true;
    context.servingRound = true;
    context.restartAfterRound = false;
    serveRound(context, question, allDone);
    context.servingRound = false;
    if (context.restartAfterRound && context.results && context.state == CAIContext::STATE_COLLECTING &&
        duel.GetActionCount() == context.actionCountSeen)
        context.results->RequestNewWork(context.decisionMode);
    context.restartAfterRound = false;
    if (allDone && context.state != CAIContext::STATE_START) context.state = CAIContext::STATE_DONE;
}

// One round of serveComputerTeams: each served team's ready decision carried out, until one
// changes the duel.
void serveRound(CAIContext& context, bool question, bool& allDone)
{
    CDuel& duel = context.GetDuel();
    const int32_t combat = duel.GetCombat().GetState();
    const bool declaration = combat == VOR::COMBAT_STATE_DECLARING_ATTACKERS || combat == VOR::COMBAT_STATE_DECLARING_BLOCKERS;
    for (int32_t team = 0; team < CAIContext::TEAM_SLOTS; ++team) {
        const CTeam* each = duel.GetTeamAt(team);
        if (!each || isAutomated(duel, team) || !served(context, team) || each->IsEliminated()) continue;
        // A team with no part in the combat declaration under way has nothing to decide: its
        // pass would change nothing, count as a decision on every frame, and its time running
        // out first would start the declaring team's search again.
        if (declaration && !question && !IsCombatDeclarer(context, team)) continue;
        if (question) {
            if (!takeQuestionAnswers(context, team)) allDone = false;
            continue;
        }
        if (!IsDecisionReady(context, team)) {
            allDone = false;
            continue;
        }
        CAIDecision& slot = context.slots[static_cast<size_t>(team)];
        if (slot.decidingPlayer && slot.decidingPlayer->GetTeam() != each) continue;
        if (isRepeatedPass(duel, slot, *each)) {
            context.slotIsFallback[static_cast<size_t>(team)] = false;
            context.slotIsUnsettled[static_cast<size_t>(team)] = false;
            continue;
        }
        const bool playOrActivation = slot.kind == CAIDecision::PLAY_CARD || slot.kind == CAIDecision::ACTIVATE_ABILITY;
        if (playOrActivation && slot.decidingPlayer && slot.decidingPlayer->GetKind() != VOR::PLAYER_KIND_COMPUTER) {
            // Found for a human or remote player: a hint, never carried out here.
            slot.onBehalf = true;
            duel.SetAIDecision(&slot);
            duel.SetAIDecisionAsked(true);
            allDone = false;
            continue;
        }
        if (context.debug.stepMode == ComputerDebugSwitches::STEP_WAIT_AT_END) {
            if (context.stepsGranted <= 0) {
                allDone = false;
                continue;
            }
            --context.stepsGranted;
        }
        const uint32_t declaringBefore = declaringPlayers(duel);
        const int32_t executed = ExecuteTeamDecision(context, team);
        // The duel changed under the other teams' decisions: theirs were found for the position
        // before it and would be refused (or worse, fit by chance). They are searched again.
        // A play or an activation changes it as surely, though it counts no action yet: it waits
        // in its player's queue for the duel's next update, and until then the duel is busy and
        // refuses any other team's play.
        const bool played = executed == CAIDecision::PLAY_CARD || executed == CAIDecision::ACTIVATE_ABILITY;
        if (played || duel.GetActionCount() != context.actionCountSeen) {
            allDone = false;
            break;
        }
        // A computer player's block opens the declaration again for every player who had
        // finished and could still block, and counts no action: a team served earlier in this
        // round owes a declaration again, for the position the block made. It is searched anew,
        // or the round would end with that declaration owed and nothing left to restart it.
        if ((declaringPlayers(duel) & ~declaringBefore) != 0) {
            Restart(context, DECISION_MODE_COMPUTER, false);
            allDone = false;
            break;
        }
    }
}

void runStateMachine(CAIContext& context)
{
    switch (context.state) {
    case CAIContext::STATE_START: PublishWork(context); break;
    case CAIContext::STATE_WAITING: runWatchdog(context); break;
    case CAIContext::STATE_COLLECTING:
        if (context.decisionMode == DECISION_MODE_HINT) {
            collectHints(context);
        } else {
            serveComputerTeams(context);
            // A round of the teams that changed nothing for 20 s is stuck as surely as a wait.
            if (context.state == CAIContext::STATE_COLLECTING) runWatchdog(context);
        }
        break;
    case CAIContext::STATE_DONE: {
        CDuel& duel = context.GetDuel();
        const CTeam* active = duel.GetTurnStructure().GetActiveTeam();
        if (context.decisionMode == DECISION_MODE_COMPUTER && !duel.IsAIDecisionAsked() && IsHintWanted(context) &&
            !isTeamDeciding(active)) {
            Restart(context, DECISION_MODE_HINT, true);
        } else {
            EnterWaiting(context);
        }
        break;
    }
    default: break;
    }
}

} // namespace

// ---- readiness and execution ---------------------------------------------------------------------

bool IsDecisionReady(CAIContext& context, int32_t team, bool* stackBusy)
{
    CDuel& duel = context.GetDuel();
    if (isAutomated(duel, team)) return false;
    if (presentationBusy(duel) && !isNetworkGame(duel)) return false;
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    const bool tutorial = duel.GetServices().tutorial->IsRunning();
    if (!tutorial && turn.GetInterruptHolder()) return false;
    // A lesson says what its computer player does: its directive, or nothing until it has one.
    VOR::ITutorialServices& lesson = *duel.GetServices().tutorial;
    if (tutorial && duel.IsMainDuel() && lesson.DirectsComputer()) {
        const CTeam* directed = duel.GetTeamAt(team);
        bool computer = false;
        if (directed)
            for (const CPlayer* each : directed->GetPlayers()) computer = computer || each->IsComputer();
        const CAIDecision* directive = computer ? lesson.GetAiDirective() : nullptr;
        if (!directive) return false;
        CAIDecision& slot = context.slots[static_cast<size_t>(team)];
        slot = *directive;
        slot.duel = &duel;
        context.slotIsFallback[static_cast<size_t>(team)] = false;
        return true;
    }
    ITeamResults* results = context.results;
    const bool timeUp = IsTimeUp(context, duel.GetTeamAt(team));
    if (results && results->IsNewWorkRequested() && !timeUp) return false;
    const CTeam* each = duel.GetTeamAt(team);
    if (!each) return false;
    const bool stack = duel.GetStack().GetTop() != nullptr;
    if (stackBusy) *stackBusy = stack;
    CAIDecision& slot = context.slots[static_cast<size_t>(team)];
    if (results) {
        const int32_t r = results->GetResultState(team);
        const bool settled = r == CAIDecision::STATE_SETTLED ||
                             (r == CAIDecision::STATE_EVALUATED && results->IsCompleteEnough());
        if (!settled && !timeUp && !stack) return false;
        bool& restarted = context.restartedAtTimeUp[static_cast<size_t>(team)];
        if (r < CAIDecision::STATE_EVALUATED && !restarted) {
            // A new search drops every team's results: within a round of the teams it waits
            // until each has read its own, or the teams after this one would find nothing.
            if (context.servingRound) context.restartAfterRound = true;
            else results->RequestNewWork(context.decisionMode);
            restarted = true;
        }
        // With the stack busy only a decision the computer can carry out now will do. Without a
        // result (the time ran out first) the team is not left with an empty answer - no blocks
        // against a lethal attack, no spell cast: the simple decisions take it, as a fallback.
        const bool fallback = r == 0 || !results->FetchSelected(team, slot, false, stack);
        if (fallback && !BuildSimpleDecision(duel, team, slot)) resetToDefault(duel, slot, each);
        context.slotIsFallback[static_cast<size_t>(team)] = fallback;
        context.slotIsUnsettled[static_cast<size_t>(team)] = !settled && timeUp;
    } else {
        // Stub until the workers' search reports: the simple decisions on the main duel.
        if (!BuildSimpleDecision(duel, team, slot)) resetToDefault(duel, slot, each);
    }
    if (slot.kind == CAIDecision::PASS) return true;
    const bool offTurnQuiet = isMainPhase(turn.GetPhase()) && duel.GetStack().IsEmpty() && !turn.IsActiveTeam(each) &&
                              !turn.IsInterruptWindowOpen(true);
    const double minimum = offTurnQuiet ? MIN_THINK_SECONDS_OFF_TURN : MIN_THINK_SECONDS;
    return GetElapsedThinkTime(context) >= minimum;
}

int32_t ExecuteTeamDecision(CAIContext& context, int32_t team)
{
    CDuel& duel = context.GetDuel();
    CAIDecision& slot = context.slots[static_cast<size_t>(team)];
    slot.duel = &duel;
    const size_t index = static_cast<size_t>(team);
    const int32_t fallbacksBefore = context.fallbacks;
    if (context.slotIsUnsettled[index]) {
        context.slotIsUnsettled[index] = false;
        ++context.unsettledOfTeam[index];
    }
    if (context.slotIsFallback[index]) {
        context.slotIsFallback[index] = false;
        ++context.fallbacks;
        ++context.noResultFallbacks;
    }
    if (!slot.Execute()) {
        // Refused: the same team passes or declares nothing instead. A pass acts only for the
        // team's computer players, so the fallback never acts for a human.
        const CTeam* owner = slot.decidingPlayer ? slot.decidingPlayer->GetTeam() : duel.GetTeamAt(team);
        resetToDefault(duel, slot, owner);
        slot.pairings.clear();
        ++context.fallbacks;
        slot.Execute();
    }
    ++context.decisionsExecuted;
    if (context.debug.benchmark) {
        const double seconds = GetElapsedThinkTime(context);
        ++context.benchmark.decisions;
        context.benchmark.totalSeconds += seconds;
        context.benchmark.longestSeconds = std::max(context.benchmark.longestSeconds, seconds);
    }
    ++context.decisionsOfTeam[index];
    context.fallbacksOfTeam[index] += context.fallbacks - fallbacksBefore;
    if (context.onExecuted) context.onExecuted(slot);
    const int32_t kind = slot.kind;
    if (kind == CAIDecision::PLAY_CARD || kind == CAIDecision::ACTIVATE_ABILITY) context.state = CAIContext::STATE_DONE;
    return kind;
}

// ---- hints -------------------------------------------------------------------------------------------

namespace {

// Hints are given: no network game, challenge, lesson or script runs, and the first local seat's
// profile has its hints option on; without a profile there, as absent says.
bool hintsOn(const CAIContext& context, bool absent)
{
    const CDuel& duel = context.GetDuel();
    const VOR::DuelServices& services = duel.GetServices();
    if (isNetworkGame(duel) || services.playerData->IsChallengeActive() || services.tutorial->IsRunning() ||
        services.automation->IsRunning())
        return false;
    VOR::ProfileOptions options;
    if (!services.playerData->GetProfileOptions(0, options)) return absent;
    return (options.word & HINT_OPTION_BIT) != 0;
}

} // namespace

bool IsHintWanted(const CAIContext& context) { return hintsOn(context, false); }

bool IsHintAllowed(const CAIContext& context) { return hintsOn(context, true); }

void BeginThinking(CAIContext& context)
{
    CDuel& duel = context.GetDuel();
    if (!IsHintAllowed(context)) return;
    if (duel.IsAIDecisionAsked()) {
        duel.SetAIDecisionForced(true);
        return;
    }
    if (context.hintRequested) return;
    context.hintRequested = true;
    duel.GetTurnStructure().RestartWindowTimer();
    StartDecisionTimer(context);
    if (context.decisionMode != DECISION_MODE_HINT) {
        context.state = CAIContext::STATE_START;
        context.decisionMode = DECISION_MODE_HINT;
        context.actionCountSeen = duel.GetActionCount();
        if (duel.IsAIDecisionTaken()) {
            duel.ReofferTakenDecision();
        } else {
            duel.SetAIDecision(nullptr);
            duel.SetAIDecisionAsked(false);
        }
    }
    duel.SetAIDecisionForced(true);
}

void CollectHint(CAIContext& context, int32_t team, CAIDecision& out, bool& have, bool& done)
{
    CDuel& duel = context.GetDuel();
    have = done = false;
    if (isAutomated(duel, team)) return;
    const bool timeUp = IsTimeUp(context);
    if (ITeamResults* results = context.results) {
        const int32_t r = results->GetResultState(team);
        done = r == CAIDecision::STATE_SETTLED;
        if (done || (context.hintRequested && r != 0 && timeUp)) have = results->FetchBest(team, out);
    } else {
        // Stub until the workers' search reports: the simple decision for the human team.
        have = done = BuildSimpleDecision(duel, team, out);
    }
    if (context.hintRequested && timeUp) done = true;
    if (have) out.onBehalf = true;
}

// ---- the update --------------------------------------------------------------------------------------

void Update(CAIContext& context)
{
    CDuel& duel = context.GetDuel();
    if (duel.GetUndoBuffer().IsRewinding() || duel.GetTurnStructure().IsGameOver() || duel.IsAIDecisionTaken()) return;
    if (context.debug.stepMode == ComputerDebugSwitches::STEP_SINGLE) {
        if (context.stepsGranted <= 0) return;
        --context.stepsGranted;
    }
    if (duel.GetActionCount() != context.actionCountSeen) {
        context.state = CAIContext::STATE_START;
        context.decisionMode = DECISION_MODE_COMPUTER;
        context.actionCountSeen = duel.GetActionCount();
        clearHandOver(duel);
    }
    if (context.runWorkersOnce) context.runWorkersOnce(context);
    if (context.state == CAIContext::STATE_NEW) return;
    if (isIdle(context) || questionRestarted(duel) || planarPresentation(duel)) {
        runStateMachine(context);
    } else if (hasQuery(duel) && context.state != CAIContext::STATE_WAITING) {
        PublishWork(context);
        EnterWaiting(context);
    } else if (hasQuery(duel)) {
        // A question nobody answers holds the duel as surely as an idle wait.
        runWatchdog(context);
    }
}

// ---- workers ------------------------------------------------------------------------------------------

bool WaitForWorkers(CAIWorkerTable* table, CAISharedWork* shared, double limitSeconds)
{
    using Clock = std::chrono::steady_clock;
    const auto limit = std::chrono::duration<double>(limitSeconds);
    const auto start = Clock::now();
    if (!table || !shared) return false;
    Clock::time_point firstSeen{};
    bool seen = false;
    for (;;) {
        int32_t firstEmpty = -1;
        const int32_t registered = table->registeredCount.load();
        for (int32_t i = 0; i < registered && i < CAIWorkerTable::SLOTS; ++i) {
            if (table->workers[static_cast<size_t>(i)].load()) {
                if (!seen) firstSeen = Clock::now();
                seen = true;
            } else if (firstEmpty < 0) {
                firstEmpty = i;
            }
        }
        if (registered > 0 && firstEmpty < 0) return true;
        const auto now = Clock::now();
        if (!seen) {
            if (now - start > limit) return false;
        } else if (now - firstSeen > limit) {
            if (firstEmpty != 0) return false;
            // A missing worker 0: the first registered worker above it takes its place.
            for (int32_t i = 1; i < registered && i < CAIWorkerTable::SLOTS; ++i) {
                CSearchContext* worker = table->workers[static_cast<size_t>(i)].load();
                if (!worker) continue;
                table->workers[static_cast<size_t>(i)].store(nullptr);
                worker->index.store(0);
                table->workers[0].store(worker);
                shared->worker0.store(worker);
                return true;
            }
            return false;
        }
        std::this_thread::sleep_for(POLL);
    }
}

bool WaitForWorkers(CAIContext& context, double limitSeconds)
{
    if (!context.activeTable) return true;
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::duration<double>(limitSeconds);
    while (!context.sharedWork.load()) {
        if (std::chrono::steady_clock::now() - start > limit) return false;
        std::this_thread::sleep_for(POLL);
    }
    return WaitForWorkers(context.activeTable, context.sharedWork.load(), limitSeconds);
}

} // namespace AI
