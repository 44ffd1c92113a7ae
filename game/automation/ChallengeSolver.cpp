/*
 * Searches a challenge's decisions depth first, a small piece of work per Step call. Step closes a
 * line that is won, lost or stalled; otherwise it picks the situation, has generate fill
 * m_candidates unless the top frame still holds them, and lets tryNextDecision carry out one.
 * m_frames holds the open positions and m_path the decisions taken between them; Backtrack
 * shortens the path and rolls the duel back to the frame left on top. Begin clears both before a
 * new search.
 */
#include "game/automation/ChallengeSolver.h"

#include "ai/AttackSearch.h"
#include "ai/BlockSearch.h"
#include "ai/CandidateDecisions.h"
#include "ai/CombatScoring.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

namespace {

ChallengeSolver* g_solver = nullptr;

constexpr int32_t SITUATION_GENERAL = 1;
constexpr int32_t SITUATION_ATTACKS = 2;
constexpr int32_t SITUATION_BLOCKS = 3;
constexpr int32_t COLOURS = 9;

} // namespace

ChallengeSolver::ChallengeSolver(SolutionSink onSolution)
    : m_onSolution(std::move(onSolution)), m_attacks(std::make_unique<AI::AttackSearch>()), m_blocks(std::make_unique<AI::BlockSearch>())
{
    g_solver = this;
    m_candidates.reserve(5);
}

ChallengeSolver::~ChallengeSolver()
{
    // A solver created later has already replaced this one in g_solver; the test keeps its
    // registration alive.
    if (g_solver == this) g_solver = nullptr;
}

ChallengeSolver* ChallengeSolver::Get() { return g_solver; }

void ChallengeSolver::Begin()
{
    m_newPosition = true;
    // No action count equals -1 at the start, so the first Step acts at once instead of counting
    // as stalled.
    m_lastActionCount = -1;
    m_stalled = 0;
    m_path.clear();
    m_frames.clear();
    m_solutions = 0;
    m_generations = 0;
}

void ChallengeSolver::PushFrame(int32_t undoPosition)
{
    SolverFrame frame;
    frame.undoPosition = undoPosition;
    m_frames.push_back(frame);
}

// The first question at a frame opens its counter with the number of answers and takes answer 0.
// Backtrack raises the index, so the same question after a roll-back gets answer 1, then 2.
// Without a frame or with nothing to choose from, the answer is 0 and no counter is opened.
int32_t ChallengeSolver::TakeChoice(int32_t count)
{
    if (m_frames.empty() || count <= 0) return 0;
    SolverChoice& choice = m_frames.back().choices[0];
    if (choice.count == 0) {
        choice = {0, count};
        return 0;
    }
    return choice.index;
}

int32_t ChallengeSolver::TakeColourChoice()
{
    if (m_frames.empty()) return 0;
    SolverChoice& choice = m_frames.back().choices[2];
    if (choice.count == 0) {
        choice = {0, COLOURS};
        return 0;
    }
    return choice.index;
}

void ChallengeSolver::NoteTarget(const SolutionStep::Target& target)
{
    if (!m_path.empty()) m_path.back().targets.push_back(target);
}

void ChallengeSolver::RecordDecision(const VOR::CDuel& duel, const VOR::CAIDecision& decision)
{
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    SolutionStep step;
    step.decision = decision;
    step.turn = turn.GetTurnNumber();
    step.phase = turn.GetPhase();
    step.step = turn.GetStep();
    step.combatState = duel.GetCombat().GetState();
    step.damageSubstep = turn.GetCombatSubstep();
    step.damageStage = turn.GetDamageProgress();
    m_path.push_back(std::move(step));
}

// Moves the search to its next untried try. The popped path entry is the decision that led away
// from the frame now on top, so path and frames stay in step.
bool ChallengeSolver::Backtrack(ISolverDuel& control, bool pop)
{
    if (pop && !m_frames.empty()) m_frames.pop_back();
    if (m_frames.empty()) return true;
    if (!m_path.empty()) m_path.pop_back();
    SolverFrame& frame = m_frames.back();
    bool counted = false;
    for (SolverChoice& choice : frame.choices) {
        if (choice.index == -1) continue;
        counted = true;
        // With three answers the index goes 0, 1, 2, so the same candidate is carried out three
        // times; reaching 3 closes the counter and moves on to the next candidate.
        if (++choice.index >= choice.count) {
            choice = {};
            ++frame.decisionIndex;
        }
        break;
    }
    if (!counted) ++frame.decisionIndex;
    control.RollBack(frame.undoPosition);
    // The duel stands at the top frame's own position again, so the next try must reuse that frame
    // rather than push another one for it.
    m_newPosition = false;
    m_lastActionCount = -1;
    m_stalled = 0;
    return false;
}

// Fills m_candidates for the first team in the given situation. Attacks and blocks come from the
// combat searches; a general position offers the generators' decisions outside combat and, in
// every case, a pass as its last candidate.
void ChallengeSolver::generate(VOR::CDuel& duel, int32_t situation)
{
    VOR::CTeam* team = duel.GetTeamAt(0);
    m_candidates.clear();
    ++m_generations;
    if (!team) return;
    VOR::CPlayer* player = team->GetFirstPlayer();
    if (situation == SITUATION_GENERAL) {
        if (duel.GetCombat().GetState() == VOR::COMBAT_STATE_NONE) {
            AI::CDecisionList list;
            AI::CandidateRequest request;
            request.duel = &duel;
            request.out = &list;
            request.team = team;
            AI::GenerateCandidateDecisions(request);
            m_candidates = std::move(list.decisions);
        }
        VOR::CAIDecision pass;
        pass.Reset(player, &duel, VOR::CAIDecision::PASS, 0);
        m_candidates.push_back(pass);
        for (size_t i = 0; i < m_candidates.size(); ++i) m_candidates[i].listIndex = int32_t(i);
        return;
    }
    // The searches work against a clock, and a run that returns false falls through to the single
    // closing decision below.
    const AI::SearchClock clock = AI::ClockFor(duel, player);
    bool results = false;
    if (situation == SITUATION_ATTACKS) {
        m_attacks->Prepare(duel, *team, {});
        results = m_attacks->Run(AI::ScoringFor(duel), clock);
    } else {
        VOR::CTeam* defenders = duel.GetTeamAt(0);
        m_blocks->Prepare(duel, *defenders, nullptr, {});
        results = m_blocks->Run(AI::ScoringFor(duel), clock);
    }
    if (results) {
        // Every result as its decision, in the searches' order: the n-th candidate of the
        // position is the search's n-th result.
        VOR::CAIDecision decision;
        for (int32_t n = 0; situation == SITUATION_ATTACKS ? m_attacks->MakeDecision(n, decision) : m_blocks->MakeDecision(n, decision); ++n)
            m_candidates.push_back(decision);
        return;
    }
    // Nothing to combine: the declaration is finished as it stands.
    const int32_t state = duel.GetCombat().GetState();
    // The kind follows the combat state, not the situation: an attack declaration closes with an
    // empty set of attacks, a block declaration with an empty set of blocks, and other states with
    // a pass.
    const int32_t kind = state == VOR::COMBAT_STATE_DECLARING_ATTACKERS  ? VOR::CAIDecision::DECLARE_ATTACKS
                         : state == VOR::COMBAT_STATE_DECLARING_BLOCKERS ? VOR::CAIDecision::DECLARE_BLOCKS
                                                                         : VOR::CAIDecision::PASS;
    VOR::CAIDecision only;
    only.Reset(player, &duel, kind, 0);
    m_candidates.push_back(only);
}

bool ChallengeSolver::tryNextDecision(const VOR::CDuel& duel, ISolverDuel& control, int32_t situation, bool generated)
{
    if (m_newPosition) {
        // The undo position is taken before the decision runs, since this is the point Backtrack
        // returns to for the next candidate.
        PushFrame(control.UndoPosition());
        m_newPosition = false;
    }
    if (m_frames.empty()) return true;
    SolverFrame& frame = m_frames.back();
    if (generated) {
        frame.candidates = std::move(m_candidates);
        m_candidates.clear();
        frame.situation = situation;
        // An empty list leaves the flag false, so the next Step asks the generators again instead
        // of treating the frame as kept.
        frame.generated = !frame.candidates.empty();
    }
    const int32_t index = frame.decisionIndex;
    if (index >= 0 && size_t(index) < frame.candidates.size()) {
        // A copy is carried out because the frame's candidate is needed unchanged when the same
        // decision is tried again with another answer.
        VOR::CAIDecision decision = frame.candidates[size_t(index)];
        // Recorded before it runs, so the step holds the turn values from before the decision, and
        // NoteTarget finds the right entry at the end of the path.
        RecordDecision(duel, decision);
        decision.onBehalf = true; // the solver decides for the challenge's team
        if (!control.Execute(decision)) {
            // A refused decision is no line: the next candidate of this position is tried. What
            // the refusal left behind is not trusted: the position's candidates are asked again.
            m_path.pop_back();
            SolverFrame& top = m_frames.back();
            ++top.decisionIndex;
            top.generated = false;
            return false;
        }
        m_newPosition = true;
        return false;
    }
    if (index == 0) return false; // nothing to try here: the duel has to move on by itself
    // An index past the last candidate means this position is used up: its frame goes and the
    // position before it takes its next try.
    return Backtrack(control, true);
}

bool ChallengeSolver::Step(VOR::CDuel& duel, ISolverDuel& control)
{
    if (!duel.IsRunning()) return false;
    duel.CheckForGameOver();
    VOR::CTeam* team = duel.GetTeamAt(0);
    if (!team) return true;
    if (team->HasWon()) {
        ++m_solutions;
        // The sink gets the live path by reference, and Backtrack removes its last entry right
        // afterwards, so the sink has to copy what it wants to keep.
        if (m_onSolution) m_onSolution(m_path);
        return Backtrack(control, false);
    }
    if (team->CheckLost() || team->IsEliminated()) return Backtrack(control, false);
    if (duel.GetActionCount() == m_lastActionCount) {
        // A position that never moves on is a dead end (ours: the search would wait for good).
        if (++m_stalled > STALL_FRAMES) return Backtrack(control, false);
        return false;
    }
    m_stalled = 0;
    m_lastActionCount = duel.GetActionCount();
    const VOR::CTurnStructure& turn = duel.GetTurnStructure();
    const int32_t combat = duel.GetCombat().GetState();
    int32_t situation = SITUATION_GENERAL;
    // Only the first team's own declarations get a combat search. While the other team declares
    // attackers, the situation stays general, and as combat is under way the only candidate is a
    // pass.
    if (turn.GetStep() == VOR::STEP_DECLARE_ATTACKERS && combat == VOR::COMBAT_STATE_DECLARING_ATTACKERS &&
        turn.GetActiveTeam() == team)
        situation = SITUATION_ATTACKS;
    else if (turn.GetStep() == VOR::STEP_DECLARE_BLOCKERS && combat == VOR::COMBAT_STATE_DECLARING_BLOCKERS &&
             turn.GetActiveTeam() != team)
        situation = SITUATION_BLOCKS;
    // A roll-back to a kept frame's position needs no new candidates: the frame has them. A
    // roll-back that leaves the duel in another situation than the frame's asks the generators
    // for what the duel offers now.
    const bool kept = !m_newPosition && !m_frames.empty() && m_frames.back().generated &&
                      m_frames.back().situation == situation;
    if (!kept) generate(duel, situation);
    if (situation != SITUATION_BLOCKS) {
        duel.CountAction();
        // The count just added is the solver's own; taking it over here keeps it from looking like
        // progress of the duel on the next step.
        m_lastActionCount = duel.GetActionCount();
    }
    return tryNextDecision(duel, control, situation, !kept);
}
