// AI::CSearchWorkers: the computer opponent's search workers of one main duel. Each worker owns a
// search context with a private copy of the duel, built from the main duel's set-up record and
// kept in step by replaying the main duel's undo records plus a snapshot of the side state those
// records do not carry. The main thread publishes (PrepareSnapshot) only while no worker is in
// its claim step; a worker claims the published work, brings its copy to the main duel's
// position and searches there. Worker 0 also runs the per-team scheduler of the shared work area.
//
// What a caller must know:
// - Make it on the main thread after the main duel is built and the AI context exists (the
//   context's worker table, snapshots and undo stream are the ones used here); Start
//   starts the threads (or, single-threaded, builds worker 0 on the calling thread, whose passes
//   RunPass then runs on that thread: same clock and seed, same decisions).
// - The claim handshake: a worker sets its claim bit and then reads work available; the main
//   thread clears work available and then reads the mask, and publishes only when it is 0.
// - Every copy uses its own services (no presentation, no sounds, its own trigger store): rules
//   running in a copy never reach the main duel's application, only the notes of its search.
// - Destruction stops the workers (30 s at most; in practice well under a second) and destroys
//   them; a worker that did not stop by then is reported and waited for, never left running
//   over freed memory.
#pragma once

#include "ai/AIContext.h"
#include "ai/SearchContext.h"
#include "ai/SharedWork.h"
#include "ai/SharedWorkResults.h"
#include "ai/WorkSnapshot.h"
#include "ai/WorkerTable.h"
#include "engine/system/Thread.h"
#include "rules/duel/DuelConfig.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VOR {
class CDuel;
class CPlayer;
class CObject;
class CTeam;
class IComputerOpponent;
} // namespace VOR

namespace AI {

// ---- how many workers ------------------------------------------------------------------------------
// The application's processor count for a machine with logical processors: 1 on one, else one
// less than there are, within 2..8.
int32_t ApplicationProcessorCount(int32_t logicalProcessors);
// Workers for that machine: one less than the application's count, at least 1 (so 1..7).
int32_t WorkerCountFor(int32_t logicalProcessors);
// The global single-threaded switch: one worker, run from the main thread.
void SetSingleThreaded(bool on);
bool IsSingleThreaded();
// 1 in single-threaded mode, else the registered count.
int32_t GetWorkerCount(const CAIWorkerTable& table);

struct WorkerOptions {
    // 0: the machine's own count.
    int32_t logicalProcessors = 0;
    // The game clock the restarts time out on, in seconds; read from the workers' threads, so it
    // must be safe to call there. Null: the engine's game clock.
    std::function<double()> gameClock;
    // Runs the per-team scheduler on worker 0 (off: the workers only keep their copies in step,
    // which the copy tests use).
    bool schedule = true;
    // Threaded: the most undo records one claim reads (-1: all); a claim that stops short keeps
    // what it read and the next goes on from there.
    int32_t streamSlice = 2048;
    // Called on the worker's thread after each dispatch of its loop (tests).
    std::function<void(CSearchContext&)> afterDispatch;
};

class CSearchWorkers {
public:
    static constexpr int32_t MAX_DISPATCHES = 7;
    static constexpr double RESTART_SECONDS = 3.0;
    static constexpr uint32_t STOP_LIMIT_MS = 30000;
    static constexpr uint32_t STOP_POLL_MS = 10;
    // The longest an idle worker waits for the wake signal (worker 0, which schedules, and the
    // others) before it looks again anyway.
    static constexpr int32_t WAKE_TIMEOUT_US_SCHEDULER = 2000;
    static constexpr int32_t WAKE_TIMEOUT_US = 20000;

    CSearchWorkers(VOR::CDuel& mainDuel, CAIContext& context, WorkerOptions options = {});
    ~CSearchWorkers();
    CSearchWorkers(const CSearchWorkers&) = delete;
    CSearchWorkers& operator=(const CSearchWorkers&) = delete;

    // Starts the workers; false (with the reason) when not one could be started.
    bool Start(std::string& error);
    // Installs the workers in the context's update cycle: the snapshot it publishes, the
    // single-threaded passes, the stream reset after a cut-back and the per-team results.
    void Attach();
    bool IsSingleThreadedRun() const { return m_singleThreaded; }
    int32_t GetPlannedCount() const { return m_planned; }

    // ---- the main thread's side ------------------------------------------------------------------
    // Fills the working snapshot from the main duel, serialises the undo records into the stream
    // and publishes both. Call only after clearing work available with the claim mask at 0.
    void PrepareSnapshot();
    // The main duel's history was cut back: every worker reads the stream from its start.
    void ResetWorkerSync();
    // The duel's StopAI: the shared hold, a new-work request, and every worker paused and asked
    // to restart.
    void StopAI();
    // Lets paused workers claim again (a new search is published).
    void Unpause();
    // Every worker without a pending restart is asked to restart (from now on the game clock),
    // and the horizon is forgotten. Safe on any thread.
    void RequestWorkersRestart();
    // The registered worker with the highest index that is idle with no hand-out waiting (only
    // worker 0 single-threaded); null when none is.
    CSearchContext* FindIdleWorker() const;
    // Hands the idle worker a search (from worker 0's thread): it is posted by ids, and the
    // worker takes it up on its own thread at its next pass (AssignSearch on its copy), or drops
    // it when it is no longer idle by then. given and the teams may belong to any copy; depthCap
    // as AssignSearch takes it.
    void PostHandOut(CSearchContext& worker, const VOR::CTeam& team, const VOR::CAIDecision& given, bool deep,
                     int32_t targetStep, const VOR::CTeam* targetTeam, int32_t depthCap = 0);
    // The workers searching for the team (of any duel copy: matched by id) drop that work once
    // their copies are idle.
    void WithdrawWork(const VOR::CTeam& team);
    // Single-threaded mode: one pass of worker 0's loop on the calling thread.
    void RunPass();
    // Single-threaded mode: the work (units of SearchProgress::work) the next passes may spend
    // in a combat search before it goes on in a later pass; 0: a combat search runs whole;
    // below 0: none (the frame's work is spent).
    void SetPassWork(int64_t units) { m_passWork = units; }
    // The combinations a combat search may try in one pass (0: no bound, -1: none).
    int64_t CombatSlice() const;
    // The work measure of every worker's searches and claims so far (SearchProgress::work); a
    // single-threaded run reads it between passes.
    int64_t SearchWork() const;
    // Asks every worker to stop and waits for them, polling every 10 ms up to limitMs; true
    // when every one stopped. Their script states are rebound to the calling thread.
    bool StopAllWorkers(uint32_t limitMs = STOP_LIMIT_MS);
    // After StopAllWorkers: waits for any worker still running (each one counted as late), then
    // destroys the shared work area and every worker's context, last index first.
    void DestroyWorkers();
    int32_t GetLateCount() const { return m_late; }

    // ---- what the workers read -------------------------------------------------------------------
    VOR::CDuel& GetMainDuel() const { return m_mainDuel; }
    CAIContext& GetContext() const { return m_context; }
    CAIWorkerTable& GetTable() { return m_table; }
    const CAIWorkerTable& GetTable() const { return m_table; }
    CAISharedWork* GetSharedWork() const { return m_shared.get(); }
    double Now() const;
    const VOR::CDuelConfig& GetSetup() const { return m_setup; }
    bool IsScheduling() const { return m_options.schedule; }
    // Set once a worker's copy could not be built (the reason is kept).
    std::string GetBuildError() const;

    // ---- the worker's side (public for the worker threads and the tests) -------------------------
    // Builds the search context of worker index on the calling thread and registers it.
    CSearchContext* BuildContext(int32_t index);
    // One pass of the worker loop; false when the loop ends.
    bool LoopPass(CSearchContext& context);
    // Brings the copy to the published position; false when nothing was claimed.
    bool ClaimWork(CSearchContext& context);
    bool SyncWithMainDuel(CSearchContext& context);

private:
    struct Worker;
    void workerMain(int32_t index);
    void dispatch(CSearchContext& context);
    // States 4 to 10: the search's own.
    void runSearchState(CSearchContext& context);
    bool restartPass(CSearchContext& context);
    void takeHandOut(CSearchContext& context);
    // An idle worker's wait for something to do (the table's wake signal); none single-threaded.
    void waitForWork(CSearchContext& context);
    void noteBuildError(const std::string& error);

    VOR::CDuel& m_mainDuel;
    CAIContext& m_context;
    WorkerOptions m_options;
    VOR::CDuelConfig m_setup;
    // The context's table, snapshots and stream are the ones the workers use.
    CAIWorkerTable& m_table;
    std::unique_ptr<CAISharedWork> m_shared;
    std::unique_ptr<CSharedWorkResults> m_results;
    // What the main thread's serialiser wrote last (the undo buffer writes only what is new).
    uint32_t m_writtenSize = 0;
    int32_t m_writtenCount = 0;
    bool m_singleThreaded = false;
    int64_t m_passWork = 0;
    // A machine of one logical processor: the lone worker sleeps every pass.
    bool m_oneProcessor = false;
    int32_t m_mainProcessor = -1;
    int32_t m_planned = 0;
    int32_t m_late = 0;
    bool m_destroyed = false;
    std::vector<std::unique_ptr<Worker>> m_workers;
    mutable QV::CriticalSection m_errorLock;
    std::string m_buildError;
};

// ---- change notes from the rules of a copy ---------------------------------------------------------
// The object changed while the copy's search notes changes (its level, or the shared work area).
void NoteRulesEvent(CSearchContext& context, VOR::CObject& object);
// The player's life changed (1) or it left the game (2).
void NotePlayerAffected(CSearchContext& context, VOR::CPlayer& player);
// The search context of a duel copy (null for the main duel or a duel of no search).
CSearchContext* SearchContextOf(const VOR::CDuel& duel);

// ---- the snapshot operations -----------------------------------------------------------------------
void FillSnapshot(CAIWorkSnapshot& snapshot, VOR::CDuel& duel);
void NotePendingPrompt(CAIWorkSnapshot& snapshot, const VOR::CDuel& duel);
// Puts the duel at the snapshot's position with the snapshot's side state.
void ApplySnapshot(const CAIWorkSnapshot& snapshot, VOR::CDuel& duel);
// A restart from the idle state: the snapshot applied, then no resolving entry and no pending
// decisions left.
void ClearSideState(const CAIWorkSnapshot& snapshot, VOR::CDuel& duel);

} // namespace AI
