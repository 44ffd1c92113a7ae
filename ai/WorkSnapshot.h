// AI::CAIWorkSnapshot: the side state of a duel that its undo records do not restore - the stack
// entry being resolved, each player's pending decisions and the decision it is working through,
// the state-based actions' pending damage and the latest prompt while a query is open. The main
// thread fills one from the main duel; a worker copies the published one and applies it to its
// duel copy after replaying the undo records, so the copy stands where the main duel stands.
//
// What a caller must know:
// - Everything is stored by id (object id, player number, chest index; -1 for none), so a
//   snapshot taken in one duel applies to another duel built from the same set-up.
// - The entry being resolved is noted by id only: a copy is put at the position before it
//   resolves, and resolves it afresh.
// - The stream fields are the worker's read position in the main context's undo stream; the main
//   thread never reads them. streamReset is set by another thread, hence atomic.
#pragma once

#include "rules/duel/DecisionQueue.h"
#include "rules/duel/Stack.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace VOR {
class CDuel;
} // namespace VOR

namespace AI {

class CAIWorkSnapshot {
public:
    static constexpr int32_t PLAYER_SLOTS = 4;
    static constexpr int32_t PROMPT_WORDS = 8;

    // One pending damage record of the state-based actions, named by ids.
    struct PendingDamage {
        int32_t sourceId = -1;
        int32_t receiverObjectId = -1;
        int32_t receiverPlayer = -1;
        int32_t amount = 0;
        uint32_t flags = 0;
    };

    CAIWorkSnapshot() = default;
    CAIWorkSnapshot(const CAIWorkSnapshot& other) { *this = other; }
    CAIWorkSnapshot& operator=(const CAIWorkSnapshot& other);

    VOR::CDuel* duel = nullptr;
    int32_t undoPosition = 0;
    std::atomic<bool> streamReset{false};
    // Worker side only: how far the main context's stream has been read.
    uint32_t streamOffset = 0;
    int32_t streamRecordsRead = 0;
    // Worker side only: the fewest records the snapshot took the copy back to since its last
    // read of the stream (INT32_MAX: none). The copy's records below it are the stream's still,
    // so the next read goes on from there rather than from the start.
    mutable int32_t lowestApplied = INT32_MAX;
    int32_t resolvingEntryId = -1;
    std::vector<int32_t> resolvingListIds;
    // Per seat: the player's pending decisions, the front one being the decision it is working
    // through (its step and sub-step travel with it).
    std::array<std::vector<VOR::DecisionCopy>, PLAYER_SLOTS> decisionQueues;
    std::vector<PendingDamage> pendingDamage;
    // Whether a player has a query open, and which: seat, query kind (the slot), the query's
    // source object id and the count it asks for; the other words are 0.
    bool pendingPrompt = false;
    std::array<int32_t, PROMPT_WORDS> promptWords = {};
    // Read from the main duel on the main thread, so a worker never reads the main duel itself:
    // per seat whether the player is handed to the computer, the combat declaration state, the
    // difficulty row and the difficulty.
    std::array<bool, PLAYER_SLOTS> handedOver = {};
    int32_t combatState = 0;
    int32_t difficultyRow = 0;
    int32_t difficulty = 0; // the difficulty itself, which the row does not tell
    // The teams' own difficulties (-1: the duel's), which a tournament sets.
    static constexpr size_t TEAM_SLOTS = 4;
    std::array<int32_t, TEAM_SLOTS> teamDifficulty = {-1, -1, -1, -1};
};

} // namespace AI
