// AI::CAISharedWork: the work area the main thread and the search workers share. The main thread
// asks for a new search (new-work request) or for the current one to stop, and reads each team's
// best decision from its block; search worker 0 owns the area, rebuilds the four per-team
// candidate sets after every synchronisation, hands their candidates to idle workers and reports
// per team when the candidates are settled.
//
// What a caller must know:
// - Request and status fields are atomics polled without a lock; a stale read delays a worker by
//   one pass of its loop at most.
// - The per-team blocks are read and written only under blocksLock; the tried list and the
//   affected-player notes only under restLock. Both are recursive.
#pragma once

#include "ai/CandidateDecisions.h"
#include "engine/system/Thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace AI {

class CAIWorkerTable;
class CSearchContext;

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

    // Worker 0, once a pass of its loop: the step machine (rebuild, start, wait for worker 0,
    // build the per-team sets, distribute, done) and the statistics.
    void Service(CSearchContext& worker0);

    // ---- control, between the main thread and the workers --------------------------------------
    // Set by the duel's StopAI: the workers hold back until new work comes.
    std::atomic<bool> hold{false};
    // The context's decision mode when the work was published: 0 computer teams, 1 a hint.
    std::atomic<int32_t> decisionMode{0};
    std::atomic<int32_t> step{STEP_IDLE};
    std::atomic<bool> newWorkRequest{false};
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> restartRequest{false};
    std::atomic<bool> searchActive{false};
    std::atomic<CSearchContext*> worker0{nullptr};
    std::atomic<CAIWorkerTable*> table{nullptr};
    // Per team: the status of its candidate set the update cycle reads (0..5).
    std::array<std::atomic<int32_t>, TEAM_SLOTS> resultState{};
    std::atomic<bool> completeEnough{false};
    // Set while the workers search with no decision due (the time-up test gives them longer).
    std::atomic<bool> idleSearch{false};

    // ---- the scheduler (worker 0) ---------------------------------------------------------------
    std::array<CLevelContent, TEAM_SLOTS> blocks;
    // The team whose candidates are handed out next; -1 before the first advance.
    std::atomic<int8_t> currentTeam{-1};
    // The mode the sets were built in.
    int32_t modeCopy = 0;
    // Ids of the objects already tried; the copy's rules append to it under restLock.
    std::vector<int32_t> triedObjects;
    std::array<bool, PLAYER_SLOTS> playerSlotMarks = {};
    // Per player number, from the copy's rules: 0 untouched, 1 life changed, 2 out of the game.
    std::array<int32_t, PLAYER_SLOTS> affectedPlayers = {};
    std::array<std::atomic<int32_t>, TEAM_SLOTS> status{};
    std::array<std::atomic<int32_t>, TEAM_SLOTS> secondaryStatus{};
    std::atomic<int32_t> lowestStatus{0};
    // Seconds (engine clock) when the wait for worker 0 began.
    float waitStart = 0.0f;
    // Statistics: candidates seen, evaluated and settled, summed over the sets.
    std::atomic<int64_t> statCandidates{0};
    std::atomic<int64_t> statEvaluated{0};
    std::atomic<int64_t> statSettled{0};
    // In mode 0: a non-computer team still has unexplored candidates.
    std::atomic<bool> nonComputerPending{false};

    QV::CriticalSection blocksLock;
    QV::CriticalSection restLock;
};

} // namespace AI
