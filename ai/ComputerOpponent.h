// AI::CComputerOpponent: the computer opponent as the rules see it (VOR::IComputerOpponent). It
// owns the main duel's context, runs the update cycle each frame, answers the turn structure's
// "still thinking" question, reads the difficulty table of the persona manager and carries out
// the opening-hand and network-step rules of computer players.
//
// What a caller must know:
// - One object serves every duel it is given; only the main duel gets a context.
// - Options are read when a context is made: an injected clock (seconds) for tests and fast
//   games, a difficulty table of its own when no persona manager is loaded, and whether the
//   main duel gets search workers (each needs a card-script state of its own).
// - Destroying a context stops and joins its workers first.
// - Main thread only.
#pragma once

#include "ai/AIContext.h"
#include "ai/Workers.h"
#include "rules/duel/DuelServices.h"

#include <array>
#include <functional>
#include <map>
#include <memory>

namespace AI {

// The main job's single-threaded search: at most this many passes and this much work (the
// search's work measure) a frame, which keeps a frame of the opponent's update within a few
// milliseconds on our development machine.
constexpr int32_t MAIN_JOB_PASSES_PER_FRAME = 200;
constexpr int64_t MAIN_JOB_WORK_PER_FRAME = 300;

struct ComputerOpponentOptions {
    ThinkClock clock; // null: the duel shell's game clock
    // The table used when no persona manager is loaded (row n of the duel's difficulty).
    bool hasOwnTable = false;
    std::array<VOR::DifficultyRow, 4> table = {};
    // Each decision carried out, as it is carried out (traces).
    std::function<void(const VOR::CAIDecision&)> onExecuted;
    // Search workers for the main duel: none (the update's simple decisions alone), or as many
    // as the processor count gives (logicalProcessors 0: this machine's), or one run from the
    // main thread's update in single-threaded mode. With schedule the per-team scheduler runs on
    // worker 0 and the decisions come from its results; without, the workers only keep their
    // copies in step and the decisions stay the simple ones.
    bool workers = false;
    bool singleThreaded = false;
    int32_t logicalProcessors = 0;
    bool schedule = false;
    // A game on a scripted clock (a fixed step a frame, frames back to back) gives the search no
    // real time unless the frame waits for it. Single-threaded: worker passes a frame may run,
    // ending early once every team's search is complete. Threaded: real seconds a frame may wait
    // for the search to complete or a claim to end (0: no wait, as in a game shown on screen).
    int32_t searchPassesPerFrame = 1;
    // Single-threaded: the work a frame's passes may do, in the search's work measure
    // (SearchProgress::work, about 15 us a unit here; 0: only the passes bound it). A frame
    // stops passing once it is spent, so a frame's cost stays bounded and the game repeats.
    int64_t searchWorkPerFrame = 0;
    double paceSeconds = 0.0;
    // The duel teams (bit n: team n) whose decisions it carries out; a tournament seats other
    // policies beside it on the others.
    uint32_t servedTeams = 0xFu;
};

// What the opponent did over every context it had (tests and tools read it).
struct ComputerOpponentTotals {
    int64_t decisions = 0;         // decisions carried out
    int64_t fallbacks = 0;         // refused decisions replaced by a pass or an empty declaration, and
                                   // decisions taken from the simple ones for want of a search result
    int64_t noResultFallbacks = 0; // of them, the latter
    int64_t watchdogPasses = 0;    // main phases the 20 s watchdog had to pass
    int64_t contexts = 0;          // contexts made
    int64_t workersStarted = 0;    // search workers started over every context
    int64_t workersLate = 0;       // workers that outlived the stop limit (and were waited for)
    // Per duel team (0-3): decisions carried out, fallbacks among them, and decisions taken when
    // the think time ran out before the team's search settled them (fallbacks included).
    std::array<int64_t, 4> decisionsOfTeam = {};
    std::array<int64_t, 4> fallbacksOfTeam = {};
    std::array<int64_t, 4> unsettledOfTeam = {};
};

class CComputerOpponent : public VOR::IComputerOpponent {
public:
    explicit CComputerOpponent(ComputerOpponentOptions options = {});
    ~CComputerOpponent() override;

    // The context of a duel (null when it has none), and its workers (null without).
    CAIContext* GetContext(const VOR::CDuel& duel) const;
    CSearchWorkers* GetWorkers(const VOR::CDuel& duel) const;
    // The totals of the contexts destroyed and of those alive.
    ComputerOpponentTotals GetTotals() const;
    // Whether a difficulty table is there (the persona manager's, or the options' own). Without
    // one every decision gets no think time and no search depth: its players pass and only play
    // lands, so the first context made without one says so on the console.
    bool HasDifficultyTable() const;

    bool Available() const override { return true; }
    bool CreateContext(VOR::CDuel& duel) override;
    void DestroyContext(VOR::CDuel& duel) override;
    bool WaitForWorkersIdle(VOR::CDuel& duel, int32_t timeoutMs) override;
    void DecideOpeningMulligan(VOR::CPlayer& player) override;
    void AdvanceNetworkStep(VOR::CPlayer& player) override;
    void Update(VOR::CDuel& duel) override;
    float ElapsedThinkSeconds(const VOR::CDuel& duel) const override;
    bool SearchesOnOneThread(const VOR::CDuel& duel) const override;
    float GetProgress(const VOR::CDuel& duel, float& detail) const override;
    bool IsThinking(const VOR::CDuel& duel) const override;
    void BeginThinking(VOR::CDuel& duel) override;
    void StartDecisionTimer(VOR::CDuel& duel) override;
    void Restart(VOR::CDuel& duel, int32_t seenActionCount) override;
    void NoteHistoryCutBack(VOR::CDuel& duel) override;
    // Refills the context's working snapshot from the duel now, so the next publish carries the
    // side state as it stood before the decision's step or the resolution the rules begin.
    void RefreshDuelView(VOR::CDuel& duel) override;
    bool DeclaresCombat(const VOR::CDuel& duel) const override { return GetContext(duel) != nullptr; }
    bool SearchesQuestions(const VOR::CDuel& duel) const override;
    bool IsWaiting(const VOR::CDuel& duel) const override;
    bool ExecuteDecision(VOR::CDuel& duel, const VOR::CAIDecision& decision) override;
    void StopAllWorkers(VOR::CDuel& duel) override;
    void NotePlayerChanged(VOR::CDuel& copy, VOR::CPlayer& player) override;
    void NotePlayerAffected(VOR::CDuel& copy, VOR::CPlayer& player) override;
    bool GetDifficultyRow(int32_t row, VOR::DifficultyRow& out, float& overrideTime) const override;

    // ---- the developers' switches (the debug menu's): every context, now and made later -------
    void SetNoTimeOut(bool on);
    bool GetNoTimeOut() const { return m_debug.noTimeOut; }
    // 0 off, 1 wait at the end of each decision, 2 single updates; false (nothing changes) for
    // any other mode. Leaving step mode drops the steps not used.
    bool SetStepMode(int32_t mode);
    int32_t GetStepMode() const { return m_debug.stepMode; }
    // One step for every context; false while step mode is off.
    bool Step();
    // On: the figures start again.
    void SetBenchmarking(bool on);
    bool IsBenchmarking() const { return m_debug.benchmark; }
    // The figures of the contexts alive and of those destroyed since benchmarking began.
    ComputerBenchmark GetBenchmark() const;

private:
    struct Entry {
        std::unique_ptr<CAIContext> context;
        std::unique_ptr<CSearchWorkers> workers; // destroyed first: they read the context
    };
    void startWorkers(VOR::CDuel& duel, Entry& entry);
    void paceSearch(Entry& entry);

    ComputerOpponentOptions m_options;
    std::map<const VOR::CDuel*, Entry> m_contexts;
    ComputerOpponentTotals m_finished;
    bool m_toldNoTable = false;
    ComputerDebugSwitches m_debug;
    ComputerBenchmark m_finishedBenchmark;
};

} // namespace AI
