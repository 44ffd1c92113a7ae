// AI::CAIContext and the computer opponent's update cycle: the main thread's side of the computer
// opponent. Once a frame the duel's update runs AI::Update, a small state machine (0 before the
// first counted action, 1 start, 2 waiting, 3 collecting, 4 done) that publishes a snapshot of
// the main duel for the search workers, reads each team's best decision back from the shared work
// area, carries out the decisions of computer teams and hands hints for human players to the
// duel's hand-over record. The think timer, its window and budget and the time-up rules live here.
//
// What a caller must know:
// - One context per main duel. Only the main thread touches it, except the fields marked as
//   shared: the published snapshot and undo stream (stable while any claim bit is set), work
//   available, the claim mask and the shared work area pointer.
// - The claim handshake: the main thread clears workAvailable, then reads claimMask; a worker
//   sets its bit, then reads workAvailable. Both sides use sequentially consistent order.
// - Time comes from the context's clock (seconds); tests and fast games inject their own. A think
//   timer is running once StartDecisionTimer has run, whatever the clock read then.
// - Without team results (no workers were started) the update falls back on the simple
//   decisions of SimpleDecisions.h for every team, so a duel still plays to its end.
// - Nothing here waits without end: every wait on another thread takes a time-out.
#pragma once

#include "ai/WorkSnapshot.h"
#include "ai/WorkerTable.h"
#include "rules/duel/AIDecision.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace VOR {
class CDuel;
class CPlayer;
class CTeam;
} // namespace VOR

namespace AI {

class CAISharedWork;

using ThinkClock = std::function<double()>; // seconds; never goes back

enum DecisionMode : int32_t {
    DECISION_MODE_COMPUTER = 0, // the decisions of computer teams
    DECISION_MODE_HINT = 1,     // a hint for a human team
};

// Seconds of the think timer's rules.
constexpr double MIN_THINK_SECONDS = 2.0;
constexpr double MIN_THINK_SECONDS_OFF_TURN = 10.0; // a non-active team in a quiet main phase
constexpr double WATCHDOG_SECONDS = 20.0;
constexpr double PLANAR_THINK_SECONDS = 2.5;
constexpr double STEP_ZERO_QUICK_SECONDS = 0.1;
constexpr double STEP_ZERO_SECONDS = 0.5;
constexpr double BUDGET_CEILING = 1.1;
constexpr double QUERY_LIMIT_FACTOR = 0.9;
constexpr double WAIT_FOR_WORKERS_SECONDS = 10.0;
// The profile's option bit that asks for hints.
constexpr uint32_t HINT_OPTION_BIT = 0x1000;

// What the update reads of a team's search: the lowest search state of its candidates (0..5),
// and its best decision. The shared work area answers in normal play; tests give their own.
class ITeamResults {
public:
    virtual ~ITeamResults() = default;
    virtual int32_t GetResultState(int32_t team) = 0;
    virtual bool IsCompleteEnough() = 0;
    // The idle-search byte the time-up test reads.
    virtual bool IsIdleSearch() = 0;
    // Copies the team's best decision into out (under the blocks' lock); false when it has none.
    virtual bool FetchBest(int32_t team, VOR::CAIDecision& out) = 0;
    // The same, passing over passes (skipPasses) or over decisions of players that are not
    // computer-controlled (computerOnly) while a later decision allows it.
    virtual bool FetchSelected(int32_t team, VOR::CAIDecision& out, bool /*skipPasses*/, bool /*computerOnly*/)
    {
        return FetchBest(team, out);
    }
    // A new search is wanted in the given decision mode (new-work request set, stop cleared).
    virtual void RequestNewWork(int32_t mode) = 0;
    virtual bool IsNewWorkRequested() = 0;
    // The update stopped waiting for this search.
    virtual void RequestStop() = 0;
};

// The developers' switches of the computer opponent (the debug menu's).
struct ComputerDebugSwitches {
    enum StepMode : int32_t { STEP_OFF = 0,
                              STEP_WAIT_AT_END = 1, // a decision ready to be carried out waits for a step
                              STEP_SINGLE = 2 };    // every update waits for a step
    // The think time never runs out: a decision waits for its search to settle, and the
    // main-phase watchdog never passes.
    bool noTimeOut = false;
    int32_t stepMode = STEP_OFF;
    // Each decision carried out has its think time recorded (ComputerBenchmark).
    bool benchmark = false;
};

// The think times of the decisions carried out while benchmarking.
struct ComputerBenchmark {
    int64_t decisions = 0;
    double totalSeconds = 0.0;
    double longestSeconds = 0.0;
};

class CAIContext {
public:
    static constexpr int32_t TEAM_SLOTS = 4;

    enum State : int32_t {
        STATE_NEW = 0,        // nothing counted yet
        STATE_START = 1,      // publish the duel's state to the workers
        STATE_WAITING = 2,    // nothing to decide; the main-phase watchdog runs
        STATE_COLLECTING = 3, // read results, carry out or hand over decisions
        STATE_DONE = 4,       // every team served
    };

    // A context of no duel (records and tests of the shared fields); nothing may run on it.
    CAIContext() = default;
    // The context of the main duel; clock null: the duel shell's game clock.
    explicit CAIContext(VOR::CDuel& mainDuel, ThinkClock clock = nullptr);
    ~CAIContext();
    CAIContext(const CAIContext&) = delete;
    CAIContext& operator=(const CAIContext&) = delete;

    VOR::CDuel& GetDuel() const { return *duel; }
    double Now() const;

    // ---- state -----------------------------------------------------------------------------------
    VOR::CDuel* duel = nullptr;
    int32_t state = STATE_NEW;
    int32_t decisionMode = DECISION_MODE_COMPUTER;
    bool hintRequested = false;
    int32_t actionCountSeen = 0;
    // Think timer: its start (clock seconds), whether it runs, the window and the budget.
    double thinkStart = 0.0;
    bool timerRunning = false;
    double window = 0.0;
    double budget = 0.0;
    std::array<VOR::CAIDecision, TEAM_SLOTS> slots;
    // Per slot: the decision in it came from the simple decisions for want of a search result
    // (counted as a fallback when carried out), and the search was started again once the time
    // was up without a result (only once a decision: started again every frame, a search that
    // needs more than a frame would never finish).
    std::array<bool, TEAM_SLOTS> slotIsFallback = {};
    std::array<bool, TEAM_SLOTS> restartedAtTimeUp = {};
    // While a round of the teams is served, a new search wanted at time-up waits for the round's
    // end (a new search drops every team's results, and the teams after would find none).
    bool servingRound = false;
    bool restartAfterRound = false;
    // The team's decision was taken when the think time ran out before its search settled it.
    std::array<bool, TEAM_SLOTS> slotIsUnsettled = {};

    // ---- what is shared with the workers -------------------------------------------------------
    CAIWorkSnapshot workingSnapshot;
    CAIWorkSnapshot publishedSnapshot;
    // The main duel's undo records after the snapshot's undo position, serialised; the bytes
    // belong to the main duel's undo buffer.
    std::atomic<const uint8_t*> undoStream{nullptr};
    std::atomic<uint32_t> undoStreamSize{0};
    std::atomic<int32_t> undoStreamCount{0};
    // Set when a snapshot is published, cleared at every start.
    std::atomic<bool> workAvailable{false};
    // Bit n set while worker n is inside its claim step.
    std::atomic<uint32_t> claimMask{0};
    std::atomic<CAISharedWork*> sharedWork{nullptr};
    std::unique_ptr<CAIWorkerTable> workerTable = std::make_unique<CAIWorkerTable>();
    // The table the started workers registered in (null: no workers were started).
    CAIWorkerTable* activeTable = nullptr;

    // ---- hooks -----------------------------------------------------------------------------------
    // Where the results come from (the shared work area's adapter, or a test's); null: the
    // simple decisions.
    ITeamResults* results = nullptr;
    // Called by PublishWork while no worker is in its claim step (the snapshot and the undo
    // stream are written there); the workers' side installs it.
    std::function<void(CAIContext&)> prepareSnapshot;
    // Called once a frame before the state machine in single-threaded mode: runs the workers'
    // passes on the main thread.
    std::function<void(CAIContext&)> runWorkersOnce;
    // Called when the main duel's history was cut back: the workers read the stream afresh.
    std::function<void(CAIContext&)> resetWorkerSync;
    // Each decision carried out, as it is carried out (traces).
    std::function<void(const VOR::CAIDecision&)> onExecuted;
    int32_t watchdogPasses = 0; // how often the main-phase watchdog had to pass
    int32_t fallbacks = 0;      // decisions the search did not give: refused ones, and those it had no result for
    int32_t noResultFallbacks = 0;
    uint32_t servedTeams = 0xFu; // the teams whose decisions it carries out (bit n: team n) // of them, taken from the simple decisions for want of a search result
    int32_t decisionsExecuted = 0;
    // The developers' switches, the steps given in step mode and not used yet, and the figures
    // of the decisions carried out while benchmarking.
    ComputerDebugSwitches debug;
    int32_t stepsGranted = 0;
    ComputerBenchmark benchmark;
    // Per team: decisions carried out, fallbacks among them, and decisions taken unsettled
    // (the time ran out before the search settled them; fallbacks included).
    std::array<int32_t, TEAM_SLOTS> decisionsOfTeam = {};
    std::array<int32_t, TEAM_SLOTS> fallbacksOfTeam = {};
    std::array<int32_t, TEAM_SLOTS> unsettledOfTeam = {};

private:
    ThinkClock m_clock;
};

// ---- the update cycle ------------------------------------------------------------------------------
void Update(CAIContext& context);
void StartDecisionTimer(CAIContext& context);
double GetElapsedThinkTime(const CAIContext& context);
// The budget now (a window opened since the timer started changes it); the window with it.
double GetBudget(const CAIContext& context, double* windowOut = nullptr, const VOR::CTeam* team = nullptr);
// With a team that has a difficulty of its own, the time rules of that team's row.
bool IsTimeUp(const CAIContext& context, const VOR::CTeam* team = nullptr);
// elapsed / window in state 3, 1 in state 4, 0 otherwise; the window goes to windowOut.
float GetProgress(const CAIContext& context, float& windowOut);
// Think again from state 1 in the mode; reloadHeld: a decision being carried out for a hint is
// offered again (else the hand-over's offer is withdrawn).
void Restart(CAIContext& context, int32_t mode, bool reloadHeld);
// The main duel's history was cut back: state 1, mode 0, and the workers' stream reset (the duel
// re-offers or withdraws its hand-over itself).
void NoteHistoryCutBack(CAIContext& context);
void PublishWork(CAIContext& context);
void EnterWaiting(CAIContext& context);
// Whether the slot of the team holds a decision to carry out now (filled when true). stackBusy
// goes out as whether the stack held an entry.
bool IsDecisionReady(CAIContext& context, int32_t team, bool* stackBusy = nullptr);
// Carries out the slot's decision; a refused one is replaced by a pass or an empty declaration
// of the team's active player. Returns the kind carried out.
int32_t ExecuteTeamDecision(CAIContext& context, int32_t team);
bool IsCombatDeclarer(const CAIContext& context, int32_t team);

// ---- hints ----------------------------------------------------------------------------------------
bool IsHintWanted(const CAIContext& context);
// Whether a person's own request for a hint is served: as IsHintWanted, but a person without a
// profile at the first local seat (no option to turn hints on) is served too.
bool IsHintAllowed(const CAIContext& context);
void BeginThinking(CAIContext& context);
// Reads the hint for a human team: have = a decision is in out, done = the hint is finished.
void CollectHint(CAIContext& context, int32_t team, VOR::CAIDecision& out, bool& have, bool& done);

// ---- workers ----------------------------------------------------------------------------------------
// Waits (5 ms sleeps) for the shared work area and the worker table, then until no slot below
// the registered count is empty. When a slot stays empty for limitSeconds after the first worker
// registered and it is slot 0, the first registered worker above it moves into slot 0 and becomes
// the shared area's worker 0. False when that finds none, or when nothing registered within the
// limit. True at once when the context started no workers.
bool WaitForWorkers(CAIContext& context, double limitSeconds = WAIT_FOR_WORKERS_SECONDS);
bool WaitForWorkers(CAIWorkerTable* table, CAISharedWork* shared, double limitSeconds);

} // namespace AI
