/*
 * Moves floats owned by other objects along timed curves. AddTransition records where a float is
 * to go, relative to its present value; Update then steps the entries through StepEntry, which
 * works out the new value and writes it straight through the stored pointer. The Set methods turn
 * a wanted final value into such an amount. Because the entries hold bare pointers, a float must
 * stay in place until its entry has ended or been removed by RemoveTransition or Clear.
 */
#include "menu/motion/TransitionManager.h"

#include "engine/script/IStack.h"
#include "menu/motion/AnimationDataManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace QV {

namespace {

constexpr float kDegrees = 0.017453292f;
constexpr float kAbsCos100 = 0.17364818f;

// 1 - sqrt(1 - q^2): the quarter-circle ease of the built-in curves.
inline float Circle(float q) { return 1.0f - std::sqrt(std::max(0.0f, 1.0f - q * q)); }
// min(1, x) that also takes a NaN (0 / 0 on a curve of one millisecond) to 1.
inline float AtMostOne(float x) { return x < 1.0f ? x : 1.0f; }

bool IsCustom(uint32_t kind) { return (kind & 0xFFFF) >= LUBE_TRANSITION_FIRST_CUSTOM; }

} // namespace

const CTransitionManager::Entry* CTransitionManager::Find(const float* target) const
{
    for (const Entry& entry : m_entries)
        if (entry.target == target) return &entry;
    return nullptr;
}

CTransitionManager::Entry* CTransitionManager::FindMutable(const float* target)
{
    for (Entry& entry : m_entries)
        if (entry.target == target) return &entry;
    return nullptr;
}

void CTransitionManager::AddTransition(float* target, int32_t n, float amount, uint32_t kind)
{
    if (!target) return;
    // A zero amount leaves a running transition alone; a zero rate is let through, since it
    // replaces a running rate with a standstill.
    if (amount == 0.0f && kind != LUBE_TRANSITION_RATE) return;
    Entry* entry = FindMutable(target);
    if (!entry) {
        m_entries.push_back(Entry{});
        entry = &m_entries.back();
        entry->target = target;
    }
    // No time means a jump: the amount is added at once and the entry waits to be dropped by the
    // next step. It also keeps the linear case from dividing by zero.
    if (n == 0 && kind != LUBE_TRANSITION_RATE) kind = LUBE_TRANSITION_NONE;
    entry->kind = kind;
    switch (kind) {
    case LUBE_TRANSITION_NONE:
        *target += amount;
        entry->end = *target;
        break;
    case LUBE_TRANSITION_LINEAR:
        entry->end = *target + amount;
        entry->total = entry->remaining = n;
        entry->change = amount / float(uint32_t(n));
        break;
    case LUBE_TRANSITION_RATE:
        entry->change = amount;
        entry->end = *target;
        break;
    case LUBE_TRANSITION_AUDIO_ENVELOPE:
    case LUBE_TRANSITION_EASE_ARC:
    case LUBE_TRANSITION_EASE_LOB:
    case LUBE_TRANSITION_SINE_WAVE:
    case LUBE_TRANSITION_SQUARE_WAVE:
    case LUBE_TRANSITION_EASE_SINE:
        entry->total = entry->remaining = n;
        entry->end = *target;
        entry->change = amount;
        break;
    case LUBE_TRANSITION_DELAY:
        // total is not set here: a delay leaves the float alone and jumps to end when remaining
        // runs out, so the fractions built from total are not used for it.
        entry->remaining = n;
        entry->end = *target + amount;
        break;
    default:
        entry->total = entry->remaining = n;
        entry->end = *target + amount;
        entry->change = amount;
        break;
    }
}

bool CTransitionManager::RemoveTransition(float* target)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->target != target) continue;
        m_entries.erase(it);
        return true;
    }
    return false;
}

bool CTransitionManager::StepEntry(Entry& e, int32_t elapsed)
{
    float& value = *e.target;
    if (e.kind == LUBE_TRANSITION_NONE) {
        value = e.end;
        return false;
    }
    if (e.kind == LUBE_TRANSITION_RATE) {
        value += e.change * float(uint32_t(elapsed));
        return true;
    }
    const int32_t step = std::min(e.remaining, elapsed);
    e.remaining -= step;
    const float total = float(e.total);
    const float remaining = float(e.remaining);
    const float p = (total - remaining) / total;
    const float r = remaining / total;
    const float h = float(e.total >> 1);
    const float amount = e.change;
    const float start = e.end - amount; // kinds whose end is start + amount
    switch (e.kind) {
    case LUBE_TRANSITION_LINEAR: value += e.change * float(step); break;
    // At half time Circle(0.5) is about 0.134, so this curve has covered 87 percent of the way and
    // the next one 13 percent.
    case LUBE_TRANSITION_EASE_IN: value = e.end - amount * Circle(r); break;
    case LUBE_TRANSITION_EASE_OUT: value = start + amount * Circle(p); break;
    case LUBE_TRANSITION_EASE_OUT_IN:
        // Two quarter circles joined at the midpoint: slow at both ends and fastest in the middle.
        // The next case is the reverse, levelling out in the middle.
        if (remaining > h) value = start + amount * 0.5f * Circle(AtMostOne((total - remaining) / h));
        else value = e.end - amount * 0.5f * Circle(AtMostOne(remaining / h));
        break;
    case LUBE_TRANSITION_EASE_IN_OUT:
        if (remaining >= h) value = start + amount * 0.5f - amount * 0.5f * Circle(AtMostOne((remaining - h) / h));
        else value = start + amount * 0.5f + amount * 0.5f * Circle(AtMostOne((h - remaining) / h));
        break;
    case LUBE_TRANSITION_BOUNCE:
        // Overshoots and returns: at p = 0.9 the cosine is 0, giving 1 / 0.826, about 1.21 times
        // the amount; at p = 1 the division brings it to the amount itself.
        value = start + amount * (1.0f - std::fabs(std::cos(100.0f * kDegrees * p))) / (1.0f - kAbsCos100);
        break;
    case LUBE_TRANSITION_AUDIO_ENVELOPE: {
        // For 500 ms, f is 100: the value rises for 100 ms, holds until 300 and is back at its
        // start by 500.
        const float f = total / 5.0f;
        const float elapsedTotal = total - remaining;
        if (elapsedTotal < f) value = e.end + amount * elapsedTotal / f;
        else if (elapsedTotal < 3.0f * f) value = e.end + amount;
        else value = e.end + amount * (2.0f * f - (elapsedTotal - 3.0f * f)) / (2.0f * f);
        break;
    }
    case LUBE_TRANSITION_EASE_ARC: {
        // q falls from 1 to 0 at half time and climbs to 1 again, so the value goes out by amount
        // and comes back.
        const float q = remaining >= h ? AtMostOne((remaining - h) / h) : (h - remaining) / h;
        value = e.end + amount - amount * Circle(AtMostOne(q));
        break;
    }
    case LUBE_TRANSITION_EASE_LOB:
        if (remaining >= h) value = e.end + amount - amount * Circle(AtMostOne((remaining - h) / h));
        else value = e.end + amount - 2.0f * amount * Circle(AtMostOne((h - remaining) / h));
        break;
    case LUBE_TRANSITION_SINE_WAVE: value = e.end + amount * 0.5f * (1.0f - std::cos(360.0f * kDegrees * p)); break;
    case LUBE_TRANSITION_SQUARE_WAVE: value = e.end + (p >= 0.5f ? amount : 0.0f); break;
    case LUBE_TRANSITION_EASE_SINE: value = e.end + amount * 0.5f * (1.0f - std::cos(180.0f * kDegrees * p)); break;
    default:
        if (IsCustom(e.kind)) {
            const LubeAnimationDataManager* manager = LubeAnimationDataManager::Get();
            const LubeAnimationData* data = manager ? manager->FindById(uint16_t(e.kind >> 16)) : nullptr;
            const ILubeTransition* curve = data ? data->FindCurve(uint16_t(e.kind & 0xFFFF)) : nullptr;
            if (curve) value = e.end - (1.0f - curve->Evaluate(p)) * e.change;
            else e.remaining = 0; // the curve is gone: land on the end value now
        }
        break;
    }
    if (e.remaining >= 1) return true;
    switch (e.kind) {
    case LUBE_TRANSITION_SINE_WAVE:
    // The step was cut to what remained, so this begins a fresh full period; time beyond the old
    // period's end is dropped.
    case LUBE_TRANSITION_SQUARE_WAVE: e.remaining += e.total; return true;
    case LUBE_TRANSITION_EASE_LOB: return false; // stays at start - amount
    case LUBE_TRANSITION_EASE_SINE: value = e.end + e.change; return false;
    // Writes the stored end, which clears the rounding a linear run gathers and returns arcs and
    // envelopes to their start.
    default: value = e.end; return false;
    }
}

bool CTransitionManager::StepAll(int32_t elapsedMs)
{
    // Walking from the back lets a finished entry be erased without skipping one: what shifts down
    // has been stepped already.
    for (size_t i = m_entries.size(); i-- > 0;) {
        if (!StepEntry(m_entries[i], elapsedMs)) m_entries.erase(m_entries.begin() + long(i));
    }
    return true;
}

float CTransitionManager::GetRate(const float* target) const
{
    const Entry* entry = Find(target);
    return entry ? entry->change : 0.0f;
}

void CTransitionManager::SetValue(float* target, float value, int32_t durationMs, uint32_t kind)
{
    if (!target) return;
    // Removed first so that a call for the value the float already has still cancels a running
    // transition; AddTransition alone would ignore the zero amount.
    RemoveTransition(target);
    if (durationMs != 0 && kind != LUBE_TRANSITION_NONE && kind != LUBE_TRANSITION_RATE)
        AddTransition(target, durationMs, value - *target, kind);
    else *target = value;
}

void CTransitionManager::SetPair(float* targetX, float x, float y, int32_t durationMs, uint32_t kind)
{
    SetValue(targetX, x, durationMs, kind);
    // The second value must lie directly behind the first in memory.
    SetValue(targetX + 1, y, durationMs, kind);
}

void CTransitionManager::SetQuad(float* target, const float values[4], int32_t durationMs, uint32_t kind)
{
    for (int i = 0; i < 4; ++i) SetValue(target + i, values[i], durationMs, kind);
}

void CTransitionManager::MovePair(float* targetX, float dx, float dy, int32_t durationMs, uint32_t kind)
{
    AddTransition(targetX, durationMs, dx, kind);
    AddTransition(targetX + 1, durationMs, dy, kind);
}

void qv_Lube_ReadTransitionArguments(IStack& stack, int32_t& durationMs, uint32_t& kind)
{
    if (stack.Size() == 0) return;
    double seconds = 0.0;
    // The time is read first and the kind after it: 0.25 alone gives 250 ms, linear.
    stack.PopDouble(seconds);
    const double ms = seconds * 1000.0;
    // Truncated toward zero; out-of-range times are held at the ends of the field.
    durationMs = ms >= 2147483647.0 ? INT32_MAX : ms <= -2147483648.0 ? INT32_MIN
                                                                      : int32_t(ms);
    if (stack.Size() > 0) {
        int32_t value = 0;
        stack.PopS32(value);
        kind = uint32_t(value);
    } else {
        kind = LUBE_TRANSITION_LINEAR;
    }
}

} // namespace QV
