// AI::CAISharedWork: the work area the main thread and the search workers share. The main thread
// asks for a new search (new-work request) or for the current one to stop, and reads each team's
// best decision from its block; search worker 0 owns the area, rebuilds the four per-team
// candidate sets on its duel copy after every synchronisation, hands their candidates one by one
// to idle workers (first a first-level search of every candidate, then deeper searches of the
// evaluated ones), collects the results and reports per team when the candidates are settled.
//
// What a caller must know:
// - Request and status fields are atomics polled without a lock; a stale read delays a worker by
//   one pass of its loop at most.
// - The per-team blocks are read and written only under blocksLock (Fetch takes it itself); the
//   tried list and the affected-player notes only under restLock. Both are recursive.
// - The blocks name the objects of worker 0's copy; Fetch makes the decision for the main duel.
// - The scheduler reaches the workers only through ISchedulerWorkers, so its steps run the same
//   over the real workers and over a test's hand-made ones.
#pragma once

#include "ai/CandidateDecisions.h"
#include "ai/CombatScoring.h"
#include "ai/CombatWalk.h"
#include "ai/PortableDecision.h"
#include "engine/system/Thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace VOR {
class CDuel;
class CTeam;
struct CAIDecision;
} // namespace VOR

namespace AI {

class CAIWorkerTable;
class CSearchContext;

// What the scheduler asks of the search workers.
class ISchedulerWorkers {
public:
    virtual ~ISchedulerWorkers() = default;
    // The main duel (null while there is none).
    virtual VOR::CDuel* GetMainDuel() = 0;
    virtual double Now() const = 0;
    // Every worker starts over from the published position.
    virtual void RequestWorkersRestart() = 0;
    // An idle worker to hand a search to (the highest index first); null when none is idle.
    virtual CSearchContext* FindIdleWorker() = 0;
    // Hands the worker the search of the decision for the team: a first-level search, or with
    // deep a deeper one that ends at the target step of the target team (the horizon), its
    // depth limit cut to depthCap when that is above 0 (a round of deeper searches).
    virtual void AssignWork(CSearchContext& worker, VOR::CTeam& team, const VOR::CAIDecision& given, bool deep,
                            int32_t targetStep, VOR::CTeam* targetTeam, int32_t depthCap) = 0;
    // The workers searching for the team drop that work.
    virtual void WithdrawWork(const VOR::CTeam& team) = 0;
    // Whether the challenge solver works on the team (its set is left to the solver): the main
    // duel's automation harness says.
    virtual bool IsSolverTeam(int32_t team);
    // How the combat candidates of a set are scored and timed; false: the team's empty
    // declaration is its only candidate.
    virtual bool GetCombatScoring(VOR::CDuel& copy, CombatScoring& scoring, SearchClock& clock) = 0;
    // The combinations a set's combat search may try in one pass of worker 0 before the building
    // goes on in the next pass (the sets are the same); 0: the sets are built whole at once; -1:
    // the search waits for a later pass.
    virtual int64_t CombatSlice() { return 0; }
};

// The difficulty row of the top row (Masterful).
constexpr int32_t TOP_ROW = 2;

// How the top row goes on searching once each of its candidates has had a deeper search: further
// horizons (the default: a second round whose lines run uncut a round of the table past the lower
// rows' horizon, so an attack or a block is judged by the next turn of each team as well, every
// line of the top row scored with what the next two attacks threaten, NextAttacks.h), or rounds
// cut one level deeper each (the top row of earlier builds, a developer's switch). Process-wide;
// the playouts switch (Playouts.h) goes before either.
enum class TopRowRounds : int32_t { DEPTH_CUTS,
                                    FURTHER_HORIZON };
void SetTopRowRounds(TopRowRounds kind);
TopRowRounds GetTopRowRounds();
// The further rounds of the table the last further-horizon round looks past the first horizon.
constexpr int32_t TOP_ROW_FURTHER_ROUNDS = 1;

// Which decision a fetch may take.
struct FetchFlags {
    bool skipPasses = false;   // pass over passes
    bool computerOnly = false; // pass over decisions of players that are not computer-controlled
};

class CAISharedWork {
public:
    static constexpr int32_t TEAM_SLOTS = 4;
    static constexpr int32_t PLAYER_SLOTS = 4;

    // The scheduler's steps.
    enum Step : int32_t {
        STEP_IDLE = 0,
        STEP_REBUILD = 1,
        STEP_START = 2,
        STEP_WAIT_FOR_WORKER0 = 3,
        STEP_BUILD_SETS = 4,
        STEP_DISTRIBUTE = 5,
        STEP_DONE = 6,
    };

    static constexpr double WORKER0_WAIT_SECONDS = 5.0;
    // The horizons of a deeper search: the neighbour team's end of turn, or the active team's
    // first main step.
    static constexpr int32_t HORIZON_FAR_STEP = 10;
    static constexpr int32_t HORIZON_NEAR_STEP = 3;

    // The team's result state as the main thread may read it: 0 while worker 0 has not taken up
    // the latest request for new work.
    int32_t CurrentResultState(int32_t team) const;
    // The main thread asks for a new search (in the decision mode).
    void RequestNewWork(int32_t mode);

    // Worker 0, once a pass of its loop: the step machine (rebuild, start, wait for worker 0,
    // build the per-team sets, distribute, done) and the statistics.
    void Service(CSearchContext& worker0);
    void Service(CSearchContext& worker0, ISchedulerWorkers& workers);

    // ---- the steps, public for the tests -------------------------------------------------------
    // Builds every present team's candidate set on the copy (under blocksLock).
    void BuildSets(VOR::CDuel& copy, ISchedulerWorkers& workers);
    // The same sets built over several calls: a combat search that spends the slice
    // (combinations tried, 0: no bound) is left to go on in the next call, with the copy held
    // still between them. With a slice, the combat searches' combinations are counted into work
    // (units of the search's work measure). True once every set is built; a restart of the step
    // machine drops a building under way.
    bool BuildSetsSlice(VOR::CDuel& copy, ISchedulerWorkers& workers, int64_t slice, int64_t& work);
    // Collects the finished workers' results into the sets; true when a set changed.
    bool CollectResults();
    // One distribution pass; true when every team in the game is complete.
    bool Distribute(VOR::CDuel& copy, ISchedulerWorkers& workers);
    // Whether every team of the copy still in the game is settled (or evaluated, with the
    // complete-enough byte).
    bool IsComplete(const VOR::CDuel& copy) const;
    void StatisticsPass();
    // Worker 0, while its copy holds still: takes each team's best decision (for every choice of
    // fetch flags) out of its set by ids, under blocksLock. BuildSets and Distribute do it
    // themselves (Distribute not while worker 0 searches its copy).
    void TakeBestDecisions();
    // The team's best decision as worker 0 took it last, made for the main duel, under
    // blocksLock; false when the team has no set (or its decision names what the main duel does
    // not hold). It reads nothing of worker 0's copy, which may be changing meanwhile.
    bool Fetch(int32_t team, VOR::CDuel& mainDuel, VOR::CAIDecision& out, FetchFlags flags = {});
    // The next team index after the current one that has a team in the duel (four tries at most).
    void AdvanceCurrentTeam(const VOR::CDuel& duel);

    // ---- control, between the main thread and the workers --------------------------------------
    // Set by the duel's StopAI: the workers hold back until new work comes.
    std::atomic<bool> hold{false};
    // The context's decision mode when the work was published: 0 computer teams, 1 a hint.
    std::atomic<int32_t> decisionMode{0};
    std::atomic<int32_t> step{STEP_IDLE};
    std::atomic<bool> newWorkRequest{false};
    // Counts the main thread's requests for new work; worker 0 notes the one it took up. Until
    // they agree, the result states are of an older position and read as 0: the main thread
    // must not decide on them (their decisions name what the duel may no longer hold).
    std::atomic<uint32_t> workGeneration{0};
    std::atomic<uint32_t> takenGeneration{0};
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> restartRequest{false};
    std::atomic<bool> searchActive{false};
    std::atomic<CSearchContext*> worker0{nullptr};
    std::atomic<CAIWorkerTable*> table{nullptr};
    // Per team: the status of its candidate set the update cycle reads (0..5).
    std::array<std::atomic<int32_t>, TEAM_SLOTS> resultState{};
    // Set from outside the scheduler: an evaluated set is good enough to decide on.
    std::atomic<bool> completeEnough{false};
    // Set while the workers search with no decision due (the time-up test gives them longer).
    std::atomic<bool> idleSearch{false};

    // ---- the scheduler (worker 0) ---------------------------------------------------------------
    std::array<CLevelContent, TEAM_SLOTS> blocks;
    // Per team, for a combat search's set: the worker each stored result was handed to (aligned
    // with the search's results).
    std::array<std::vector<const CSearchContext*>, TEAM_SLOTS> resultWorkers;
    // The team whose candidates are handed out next; -1 before the first advance.
    std::atomic<int8_t> currentTeam{-1};
    // The mode the sets were built in.
    int32_t modeCopy = 0;
    // Ids of the objects already tried; the copy's rules append to it under restLock.
    std::vector<int32_t> triedObjects;
    // Per player number, from the copy's rules: 0 untouched, 1 life changed, 2 out of the game
    // (a player at 2 has its slot done: its decisions are excluded).
    std::array<int32_t, PLAYER_SLOTS> affectedPlayers = {};
    std::array<std::atomic<int32_t>, TEAM_SLOTS> status{};
    std::array<std::atomic<int32_t>, TEAM_SLOTS> secondaryStatus{};
    std::atomic<int32_t> lowestStatus{0};
    // Seconds (the workers' clock) when the wait for worker 0 began.
    double waitStart = 0.0;
    // Statistics: candidates seen, evaluated and settled, summed over the sets.
    std::atomic<int64_t> statCandidates{0};
    std::atomic<int64_t> statEvaluated{0};
    std::atomic<int64_t> statSettled{0};
    // In mode 0: a team still has candidates not yet evaluated.
    std::atomic<bool> nonComputerPending{false};
    // The scheduler's own counters (tests and benchmarks): searches handed out, sets settled
    // without one, and rounds of deeper searches completed below a row's depth limit.
    std::atomic<int64_t> firstLevelHandOuts{0};
    std::atomic<int64_t> deepHandOuts{0};
    std::atomic<int64_t> settledAtOnce{0};
    std::atomic<int64_t> roundsCompleted{0};

    // Rounds of deeper searches, for a team whose row searches in rounds. With further horizons
    // (the default, TopRowRounds) the first round's deeper searches are the lower rows' own, to
    // the usual horizon, and once every candidate is settled there the set keeps that ranking and
    // its candidates are searched again to a horizon a round of the table further. With depth
    // cuts the first round's deeper searches are cut at depth 1 (each line scored where it passes
    // the cut), and each later round one level deeper, up to the row's depth limit. Either way,
    // while a round is under way the decision taken is the last completed round's, so every
    // candidate is ranked at one horizon or depth (with further horizons, the lower rows' play is
    // what the top row falls back on when its further round does not finish in the think time).
    struct DeepeningRound {
        int32_t cap = 0;     // the current round (its depth cut with depth cuts; 0: no rounds)
        int32_t limit = 0;   // the row's depth limit: the last round's
        int32_t keptCap = 0; // the depth of the round kept (0: none completed)
        // Each round's deeper searches are playouts (PlayoutsOfRound(cap) a candidate) rather
        // than level searches cut at the round's depth.
        bool playouts = false;
        // Each round's deeper searches run uncut to a horizon a round of the table further than
        // the round before (the first round's is the lower rows' horizon).
        bool further = false;
        std::vector<VOR::CAIDecision> keptDecisions;
        std::vector<SearchResult> keptResults;
    };
    // Per team: the rounds of its set (public for the tests).
    std::array<DeepeningRound, TEAM_SLOTS> rounds;
    // Whether the team's row searches in rounds: Masterful (row 2), for a computer team's own
    // decisions (mode 0; a hint is searched as before).
    bool SearchesInRounds(const VOR::CDuel& copy, const VOR::CTeam& team) const;

    QV::CriticalSection blocksLock;
    QV::CriticalSection restLock;

private:
    void serviceStep(CSearchContext& worker0, ISchedulerWorkers& workers);
    void buildSet(int32_t index, VOR::CDuel& copy, VOR::CTeam& team, ISchedulerWorkers& workers, int64_t slice);
    void prepareCombat(int32_t index, VOR::CDuel& copy, VOR::CTeam& team, ISchedulerWorkers& workers, int64_t slice);
    void finishCombat(int32_t index, VOR::CDuel& copy, VOR::CTeam& team);
    void creditCombat(int64_t& work);
    void computeStatus(int32_t index);
    void distributeTeam(int32_t index, VOR::CDuel& copy, ISchedulerWorkers& workers);
    bool handOutFirstLevel(int32_t index, VOR::CTeam& team, CSearchContext& worker, ISchedulerWorkers& workers);
    bool handOutDeeper(int32_t index, VOR::CDuel& copy, VOR::CTeam& team, CSearchContext& worker,
                       ISchedulerWorkers& workers);
    void excludeAndResort(int32_t index);
    void startRounds(int32_t index, VOR::CDuel& copy, VOR::CTeam& team);
    bool advanceRound(int32_t index);
    bool collectCombat(int32_t index);
    void sortCombat(int32_t index);
    int32_t candidateCount(int32_t index) const;
    float winThreshold() const;

    // The weights the sets were built with (the main duel's persona), for the ranking.
    const VOR::CPersonaWeights* m_weights = nullptr;
    // A building of the sets under way: the next team's index (-1: none), whether its combat
    // search goes on, the work clock of the set's combat search and the work units its
    // combinations were counted for so far.
    int32_t m_building = -1;
    bool m_combatPending = false;
    std::shared_ptr<int64_t> m_combatWork;
    int64_t m_combatCredited = 0;
    // Per team and choice of fetch flags (skip passes + 2 x computer only): the decision the
    // fetch gives, as worker 0 took it (under blocksLock). fallBack: the set is empty, and the
    // fetch gives the duel's default declaration or pass.
    struct TakenBest {
        bool present = false;
        bool fallBack = false;
        CPortableDecision decision;
    };
    std::array<std::array<TakenBest, 4>, TEAM_SLOTS> m_taken;
};

} // namespace AI
