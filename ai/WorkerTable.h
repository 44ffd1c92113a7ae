// AI::CAIWorkerTable: the search workers of one main duel - a slot per worker for its search
// context once the worker has registered, and the furthest point (step, combat kind, turn) any
// search has looked ahead to, which the deeper searches share as their horizon.
//
// What a caller must know:
// - Workers register themselves from their own threads; every field is read by other threads
//   and so is atomic. The horizon is a hint: its fields are not updated together.
// - The wake signal: an idle worker waits on it instead of sleeping, and whatever gives a worker
//   something to do (a publish, a new-work request, a hand-out, a restart, a stop, a search that
//   ended) raises it. A wait ends at once when the signal was raised since the waiter's last
//   look, so a raise between a worker's look at its work and its wait is never lost; the time-out
//   only bounds what a raise that never comes could cost.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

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

    // Raises the wake signal: every waiting worker goes on.
    void Wake()
    {
        {
            std::lock_guard<std::mutex> hold(m_wakeLock);
            ++m_wakeGeneration;
        }
        m_wake.notify_all();
    }
    // Waits until the signal is raised after `seen` (the generation the caller last looked at)
    // or the time-out passes; returns the generation now, for the caller's next wait.
    uint64_t WaitForWake(uint64_t seen, std::chrono::microseconds timeout) const
    {
        std::unique_lock<std::mutex> hold(m_wakeLock);
        m_wake.wait_for(hold, timeout, [&] { return m_wakeGeneration != seen; });
        return m_wakeGeneration;
    }
    uint64_t WakeGeneration() const
    {
        std::lock_guard<std::mutex> hold(m_wakeLock);
        return m_wakeGeneration;
    }

private:
    mutable std::mutex m_wakeLock;
    mutable std::condition_variable m_wake;
    uint64_t m_wakeGeneration = 0;
};

} // namespace AI
