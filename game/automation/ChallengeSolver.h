// ChallengeSolver: finds every winning line of a challenge (a position in which the first team
// must win within its turn) by brute force. Each step takes the candidate decisions the
// computer opponent's generators offer for the position (plays and activations, attack
// combinations, block combinations), carries out the next untried one and pushes a frame for
// the new position; when a line ends (won, lost, or out of candidates) it rolls the duel back
// through the undo history to the frame's position and tries the next candidate. The answers to
// the questions a decision raises come from the frame's choice counters, so the next try of the
// same position answers the next choice. Every win is reported as a solution at once.
//
// What a caller must know:
// - One step per frame of a SOLVE action, on the main thread.
// - A frame keeps the candidates of its position: after a roll-back the next try takes them from
//   the frame instead of asking the generators and the combat searches again.
// - The duel operations it needs (roll-back, resume, settling the computer opponent) go through
//   ISolverDuel, so its bookkeeping can be tested without a duel.
#pragma once

#include "rules/duel/AIDecision.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AI {
class AttackSearch;
class BlockSearch;
} // namespace AI
namespace VOR {
class CDuel;
}

struct SolverChoice {
    int32_t index = -1; // -1: not in use
    int32_t count = 0;  // 0: not yet counted
    bool operator==(const SolverChoice&) const = default;
};

struct SolverFrame {
    int32_t undoPosition = 0;
    int32_t decisionIndex = 0;
    // The first counter enumerates answers by index, the third colours; nothing counts the second.
    std::array<SolverChoice, 3> choices = {};
    // The position's candidates, kept for the tries that follow a roll-back to it (ours: the
    // position is the same, so its candidates and its combat searches' results are too). Empty
    // and not generated while the position had none and the duel has to move on by itself.
    std::vector<VOR::CAIDecision> candidates;
    int32_t situation = 0;
    bool generated = false;
};

// One decision of a line, with the turn values of its moment.
struct SolutionStep {
    VOR::CAIDecision decision;
    int32_t turn = 0;
    int32_t phase = 0;
    int32_t step = 0;
    int32_t combatState = 0;
    int32_t damageSubstep = 0;
    int32_t damageStage = 0;
    // The targets the decision's questions took, in order (ours: every target, not only the last).
    struct Target {
        std::wstring name;
        uint32_t id = 0;
        bool player = false;
    };
    std::vector<Target> targets;
};

// What the solver does to the duel beyond reading it.
class ISolverDuel {
public:
    virtual ~ISolverDuel() = default;
    virtual int32_t UndoPosition() = 0;
    virtual void RollBack(int32_t position) = 0;
    // Carries out a decision of the line; false when the duel refuses it.
    virtual bool Execute(VOR::CAIDecision& decision) { return decision.Execute(); }
};

class ChallengeSolver {
public:
    static constexpr int32_t STALL_FRAMES = 300;

    using SolutionSink = std::function<void(const std::vector<SolutionStep>&)>;
    explicit ChallengeSolver(SolutionSink onSolution);
    ~ChallengeSolver();
    static ChallengeSolver* Get();

    // A SOLVE action starts: the first step pushes a frame for the current position.
    void Begin();
    // One step on the duel; true when the search is complete.
    bool Step(VOR::CDuel& duel, ISolverDuel& control);

    // The answers of the questions a carried-out decision raises.
    int32_t TakeChoice(int32_t count);
    int32_t TakeColourChoice();
    // A target chosen by a question of the last recorded decision (kept for its report).
    void NoteTarget(const SolutionStep::Target& target);
    // Pops the top frame first when asked; rolls back to the top frame's position with its next
    // choice or candidate. True when the stack is empty: the search is complete.
    bool Backtrack(ISolverDuel& control, bool pop);
    void RecordDecision(const VOR::CDuel& duel, const VOR::CAIDecision& decision);
    // Pushes a frame for the position (the next step's first try).
    void PushFrame(int32_t undoPosition);

    const std::vector<SolverFrame>& GetFrames() const { return m_frames; }
    std::vector<SolverFrame>& Frames() { return m_frames; }
    const std::vector<SolutionStep>& GetPath() const { return m_path; }
    int32_t GetSolutionCount() const { return m_solutions; }

private:
    bool tryNextDecision(const VOR::CDuel& duel, ISolverDuel& control, int32_t situation, bool generated);
    void generate(VOR::CDuel& duel, int32_t situation);

    SolutionSink m_onSolution;
    bool m_newPosition = true;
    int32_t m_lastActionCount = -1;
    int32_t m_stalled = 0;
    int32_t m_solutions = 0;
    std::vector<SolutionStep> m_path;
    std::vector<SolverFrame> m_frames;
    std::vector<VOR::CAIDecision> m_candidates;
    std::unique_ptr<AI::AttackSearch> m_attacks;
    std::unique_ptr<AI::BlockSearch> m_blocks;
    int64_t m_generations = 0;

public:
    // How often the candidates of a position were generated (a kept frame's are not again).
    int64_t GetGenerationCount() const { return m_generations; }
};
