// AI::CAIContext: the computer opponent of one main duel. Its update runs once per frame on the
// main thread: it publishes a snapshot of the main duel for the search workers, reads each
// computer team's best decision when it is ready and carries it out, or hands a hint to the
// duel for a human player.
//
// What a caller must know:
// - Only the main thread touches the context, except the fields marked as shared: the published
//   snapshot and undo stream (stable while any claim bit is set), work available, the claim mask
//   and the shared work area pointer.
// - The claim handshake: the main thread clears workAvailable, then reads claimMask; a worker
//   sets its bit, then reads workAvailable. Both sides use sequentially consistent order.
#pragma once

#include "ai/WorkSnapshot.h"
#include "ai/WorkerTable.h"
#include "rules/duel/AIDecision.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace VOR {
class CDuel;
} // namespace VOR

namespace AI {

class CAISharedWork;

class CAIContext {
public:
    static constexpr int32_t TEAM_SLOTS = 4;

    enum State : int32_t {
        STATE_NEW = 0,
        STATE_START = 1,
        STATE_WAITING = 2,
        STATE_COLLECTING = 3,
        STATE_DONE = 4,
    };

    VOR::CDuel* duel = nullptr;
    int32_t state = STATE_NEW;
    // 0: decisions of computer teams; 1: a hint for a human team.
    int32_t decisionMode = 0;
    bool hintRequested = false;
    CAIWorkSnapshot workingSnapshot;
    CAIWorkSnapshot publishedSnapshot;
    // The main duel's undo records after the snapshot's undo position, serialised; the bytes
    // belong to the main duel's undo buffer.
    std::atomic<const uint8_t*> undoStream{nullptr};
    std::atomic<uint32_t> undoStreamSize{0};
    std::atomic<int32_t> undoStreamCount{0};
    std::atomic<bool> workAvailable{false};
    // Bit n set while worker n is inside its claim step.
    std::atomic<uint32_t> claimMask{0};
    std::atomic<CAISharedWork*> sharedWork{nullptr};
    int32_t actionCountSeen = 0;
    // Engine-clock seconds when the think timer started; 0 while it is not running.
    float thinkStart = 0.0f;
    float window = 0.0f;
    float budget = 0.0f;
    std::array<VOR::CAIDecision, TEAM_SLOTS> slots;
    std::unique_ptr<CAIWorkerTable> workerTable = std::make_unique<CAIWorkerTable>();
};

} // namespace AI
