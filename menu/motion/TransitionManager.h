// Timed value transitions: every menu item part drives its float properties (position, size,
// colour channels ...) from their present value along a curve for some milliseconds. One entry a
// float at most; a new transition of the same float replaces the old one and starts from the
// value it has now. Kinds 0-14 are the built-in curves the scripts name through "transition";
// a kind whose low 16 bits are 64 or more is (file id << 16 | curve id) of a curve in loaded
// animation data. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class IStack;

namespace QV {

enum LubeTransitionKind : uint32_t {
    LUBE_TRANSITION_NONE = 0,
    LUBE_TRANSITION_LINEAR = 1,
    LUBE_TRANSITION_RATE = 2, // a constant rate per millisecond that runs until replaced
    LUBE_TRANSITION_EASE_IN = 3,
    LUBE_TRANSITION_EASE_OUT = 4,
    LUBE_TRANSITION_EASE_OUT_IN = 5,
    LUBE_TRANSITION_EASE_IN_OUT = 6,
    LUBE_TRANSITION_BOUNCE = 7,
    LUBE_TRANSITION_AUDIO_ENVELOPE = 8,
    LUBE_TRANSITION_EASE_ARC = 9,
    LUBE_TRANSITION_EASE_LOB = 10,
    LUBE_TRANSITION_SINE_WAVE = 11,
    LUBE_TRANSITION_SQUARE_WAVE = 12,
    LUBE_TRANSITION_EASE_SINE = 13,
    LUBE_TRANSITION_DELAY = 14,
    LUBE_TRANSITION_FIRST_CUSTOM = 64,
};

class CTransitionManager {
public:
    struct Entry {
        float* target = nullptr;
        int32_t total = 0;     // milliseconds (one period for the waves)
        int32_t remaining = 0; // milliseconds
        uint32_t kind = 0;
        float change = 0.0f; // the amount; per millisecond for linear and rate
        float end = 0.0f;    // the final value; the start value for kinds 8 to 13
    };

    void AddTransition(float* target, int32_t durationMs, float amount, uint32_t kind);
    bool RemoveTransition(float* target);
    // Steps every entry (newest first) and drops those that finish; true when any was running.
    // Most parts have none: that case is answered here without a call.
    bool Update(int32_t elapsedMs) { return !m_entries.empty() && StepAll(elapsedMs); }
    void Clear() { m_entries.clear(); }
    float GetRate(const float* target) const;
    bool IsTransitioning(const float* target) const { return Find(target) != nullptr; }
    void SetValue(float* target, float value, int32_t durationMs, uint32_t kind);
    void SetPair(float* targetX, float x, float y, int32_t durationMs, uint32_t kind);
    void SetQuad(float* target, const float values[4], int32_t durationMs, uint32_t kind);
    void MovePair(float* targetX, float dx, float dy, int32_t durationMs, uint32_t kind);
    size_t Count() const { return m_entries.size(); }
    const Entry* Find(const float* target) const;

private:
    bool StepAll(int32_t elapsedMs); // true: there were entries to step
    // False when the entry finished and is to be dropped.
    static bool StepEntry(Entry& entry, int32_t elapsedMs);
    Entry* FindMutable(const float* target);

    // Oldest first; walked from the back. Capacity is kept, so a part that replaces and ends
    // transitions frame after frame allocates nothing once it has run.
    std::vector<Entry> m_entries;
};

// The optional trailing arguments of a transitionable setter, popped after its values: a time in
// seconds (truncated to milliseconds) and a kind (1 when only a time is given). Without them
// both stay as the caller set them.
void qv_Lube_ReadTransitionArguments(IStack& stack, int32_t& durationMs, uint32_t& kind);

} // namespace QV
