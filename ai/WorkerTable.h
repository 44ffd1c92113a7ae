// AI::CAIWorkerTable: the search workers of one main duel - a slot per worker for its search
// context once the worker has registered, and the furthest point (step, combat kind, turn) any
// search has looked ahead to, which the deeper searches share as their horizon.
//
// What a caller must know:
// - Workers register themselves from their own threads; every field is read by other threads
//   and so is atomic. The horizon is a hint: its fields are not updated together.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace AI {

class CSearchContext;

class CAIWorkerTable {
public:
    static constexpr int32_t SLOTS = 7;

    std::array<std::atomic<CSearchContext*>, SLOTS> workers{};
    // One more than the highest registered index.
    std::atomic<int32_t> registeredCount{0};
    std::atomic<int32_t> horizonStep{0};
    std::atomic<int32_t> horizonCombatKind{1};
    std::atomic<int32_t> horizonTurn{0};
    std::atomic<bool> horizonSet{false};
};

} // namespace AI
