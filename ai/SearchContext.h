// AI::CSearchContext: one search worker's private world - its own duel copy (built from the main
// duel's set-up record and kept in step by replaying the main duel's undo records), its own
// script state, the level stack of its search and the snapshot it last applied. The worker's
// thread alone touches the copy; the main thread and worker 0 talk to the context only through
// the atomic flags below.
//
// What a caller must know:
// - The duel copy's search-context pointer is this context, so rules running in the copy reach
//   the search through it (change notes, generation stamps).
// - The worker loop's state is 1 wait to start, 2 claim, 3 idle, 4-10 search phases, 11 finished.
#pragma once

#include "ai/CandidateDecisions.h"
#include "ai/Playouts.h"
#include "ai/PortableDecision.h"
#include "ai/SearchLevel.h"
#include "ai/WorkSnapshot.h"
#include "engine/system/Thread.h"
#include "rules/duel/AIDecision.h"
#include "rules/duel/UndoBuffer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace VOR {
class CDuel;
class CTeam;
} // namespace VOR

namespace AI {

class CAIWorkerTable;
class CSearchWorkers;

class CSearchContext {
public:
    static constexpr int32_t LEVELS = 48;
    static constexpr int32_t POOL_RECORDS = 256;
    static constexpr size_t RESULTS_RESERVED = 5;

    enum State : int32_t {
        STATE_WAIT_TO_START = 1,
        STATE_CLAIM = 2,
        STATE_IDLE = 3,
        STATE_ROOT_RUN = 4,
        STATE_ROOT_CONTINUE = 5,
        STATE_ROOT_STEP = 6,
        STATE_DEEP_RUN = 7,
        STATE_QUERY_RUN = 8,
        STATE_DEEP_STEP = 9,
        STATE_QUERY_STEP = 10,
        STATE_FINISHED = 11,
    };

    CSearchContext();
    ~CSearchContext();
    CSearchContext(const CSearchContext&) = delete;
    CSearchContext& operator=(const CSearchContext&) = delete;

    // The team whose decision this worker searches; set by the scheduler.
    std::atomic<VOR::CTeam*> searchingTeam{nullptr};
    std::atomic<bool> forHuman{false};
    // The decision the search starts from when the work names one.
    std::unique_ptr<VOR::CAIDecision> givenDecision;
    std::atomic<bool> pause{false};
    CDecisionList results;
    // 1 while the current decision is carried out again for another combination of answers.
    int32_t followUp = 0;
    std::atomic<int32_t> index{0};
    std::atomic<int32_t> state{STATE_WAIT_TO_START};
    std::atomic<bool> restart{false};
    // Game-clock seconds when the restart was asked for.
    std::atomic<float> restartTime{0.0f};
    std::atomic<bool> running{false};
    std::atomic<bool> stop{false};
    std::unique_ptr<VOR::CDuel> duelCopy;

    // The search's bookkeeping: the level stack and where it stands.
    std::array<CSearchLevel, LEVELS> levels;
    int32_t currentLevel = 0;
    int32_t targetStep = -1;
    int32_t targetTeamId = -1;
    VOR::CTeam* targetTeam = nullptr;
    // A deeper search's own depth limit, below the row's (0: the row's alone): the scheduler's
    // rounds of deeper searches raise it round by round.
    int32_t depthCap = 0;
    // A deeper search whose horizon lies further: the rounds of the table past the first time its
    // target is reached (0: the target's first reach), and the turn from which the target counts
    // as reached (set when the line's root position is put in place).
    int32_t furtherRounds = 0;
    int32_t reachTurn = 0;
    // A deeper search handed out as playouts (Playouts.h) instead of a level search.
    PlayoutProgress playout;
    int32_t generation = 0;

    // Records the search keeps for its own roll-backs.
    std::array<VOR::CUndoRecord, POOL_RECORDS> undoPool{};
    int32_t undoPoolCount = 0;

    // Set by the scheduler when the main duel's decision the worker works on has ended.
    std::atomic<bool> endOfDecision{false};
    CAIWorkSnapshot snapshot;
    // While levelNotes is set, rules changes in the copy are noted in level noteLevel.
    bool levelNotes = false;
    int32_t noteLevel = 0;
    int32_t noteValue = 0;
    // While set, rules changes in the copy are noted in the shared work area.
    bool sharedNotes = false;

    CAIWorkerTable* table = nullptr;
    // The workers this context belongs to, and how many claims it made (tests).
    CSearchWorkers* workers = nullptr;
    std::atomic<int64_t> claims{0};
    // Synchronisations that read the undo stream from its start.
    std::atomic<int64_t> fullReads{0};
    // Claims whose read of the stream stopped short (taken back, or a slice read) and went on later.
    std::atomic<int64_t> stoppedReads{0};
    // A read from the stream's start stopped short and is still being finished (worker only).
    bool readingFromStart = false;
    // The wake signal's generation this worker last looked at (worker only).
    uint64_t wakeSeen = 0;

    // A search handed to this worker by worker 0, by ids: the worker takes it up on its own
    // thread (only there may its copy be read), or drops it when it is no longer idle.
    struct HandOut {
        int32_t teamId = -1;
        CPortableDecision given;
        bool deep = false;
        int32_t targetStep = -1;
        int32_t targetTeamId = -1;
        bool forHuman = false;
        int32_t depthCap = 0;
    };
    std::atomic<bool> handOutPending{false};
    QV::CriticalSection handOutLock;
    HandOut handOut;

    // The level driver's own counters, and the chooser the copy's queries ask in a search.
    SearchProgress progress;
    CSearchChooser chooser{*this};
};

} // namespace AI
