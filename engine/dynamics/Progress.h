// The loading meter: a nested progress fraction from 0 to 1 for long loading work (scenes,
// models, collision octrees). A task opens a range of steps and advances it; a step of an outer
// task may open a range of its own, which then covers exactly that step, so an inner task needs
// no knowledge of the outer one. The fraction goes to optional hooks (a loading bar); without
// them the meter works silently. One loader uses a meter at a time.
#pragma once

#include <cstdint>

struct qvProgressHooks {
    void (*begin)() = nullptr;                   // the outermost range opened
    void (*update)(float fraction) = nullptr;    // the innermost range moved
    void (*message)(const void* text) = nullptr; // passed through unread
    void (*end)() = nullptr;                     // the outermost range closed
};

class qvProgressMeter {
public:
    static constexpr int kLevels = 16;

    // Opens a range of steps (0 counts as 1) inside one step of the enclosing range. Deeper than
    // 16 ranges, no range is recorded and steps there change nothing.
    void Begin(uint32_t steps);
    // Advances the innermost range by one step, never past its end.
    void Step();
    // Closes the innermost range; the enclosing range stays where it was.
    void End();
    void Message(const void* text) const;

    void SetHooks(const qvProgressHooks& hooks) { m_hooks = hooks; }
    int Level() const { return m_level; }
    // The innermost recorded range's current value (0 with no range open).
    float Current() const;

private:
    struct Range {
        float start = 0, end = 0, step = 0, current = 0;
    };
    Range m_ranges[kLevels]{};
    uint8_t m_level = 0;
    qvProgressHooks m_hooks{};
};

// The program's meter, used by the loaders.
qvProgressMeter& qv_Progress();
inline void qv_Progress_Begin(uint32_t steps) { qv_Progress().Begin(steps); }
inline void qv_Progress_Step() { qv_Progress().Step(); }
inline void qv_Progress_End() { qv_Progress().End(); }
inline void qv_Progress_Message(const void* text) { qv_Progress().Message(text); }
