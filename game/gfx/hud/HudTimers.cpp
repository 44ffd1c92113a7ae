/*
 * Answers each timer question from the snapshot passed in alone: nothing is stored between calls,
 * so they may come in any order and be repeated freely. GetCurrentAlpha and GetTimerKind walk a
 * ladder of conditions where the first that holds decides, and GetTimerKind's network part keeps
 * the order of GetCurrentAlpha so that kind and alpha name the same timer. ShouldAIBeThinking
 * starts from IsResponseWindowRunning and lets the step and the player's state overrule it.
 */
#include "game/gfx/hud/HudTimers.h"

#include <cstddef>

namespace GFX {

namespace {

constexpr int32_t STEP_DECLARE_ATTACKERS = 5;
constexpr int32_t STEP_DECLARE_BLOCKERS = 6;
constexpr int32_t STEP_COMBAT_DAMAGE = 7;

// An alpha from 0 to 255; the ends (not started, run out) read 0.
float Clip(float alpha)
{
    return alpha <= 0.0f || alpha >= 255.0f ? 0.0f : alpha;
}

bool Inside(float progress)
{
    return progress > 0.0f && progress < 1.0f;
}

} // namespace

float HudTimer::GetAlpha(const HudTimerInputs& in, int32_t index)
{
    if (index < 0 || index >= HudTimerInputs::TIMER_COUNT)
        return 0.0f;
    const DuelTimerRecord& timer = in.timers[std::size_t(index)];
    // A zero or negative duration would divide by nothing: such a timer is not running.
    if (timer.duration <= 0.0f)
        return 0.0f;
    // 10 of 30 seconds give 85. At 30 of 30 the value is 255, which Clip turns into 0, so a timer
    // that ran out disappears instead of staying full.
    return Clip(255.0f * timer.elapsed / timer.duration);
}

float HudTimer::GetCurrentAlpha(const HudTimerInputs& in)
{
    // The first condition that holds picks the timer, even if that timer reads 0: a pending query
    // with an idle timer 3 gives 0 and the step is not looked at.
    if (in.timer1Flag)
        return GetAlpha(in, 1);
    if (in.currentQuery)
        return GetAlpha(in, 3);
    if (in.step == STEP_DECLARE_ATTACKERS)
        return GetAlpha(in, 2);
    if (in.step == STEP_DECLARE_BLOCKERS)
        return GetAlpha(in, 4);
    if (in.seatFlagsSet < 4)
        return GetAlpha(in, 6);
    if (in.combatPresentationState == 1)
        return GetAlpha(in, 7);
    return 0.0f;
}

bool HudTimer::IsResponseWindowRunning(const HudTimerInputs& in)
{
    return (in.stackHasEntry && Inside(in.stackResponseProgress)) || Inside(in.interruptWindowProgress);
}

float HudTimer::GetInterruptAlpha(const HudTimerInputs& in, bool stackEntry)
{
    if (stackEntry)
        return in.stackHasEntry ? Clip(255.0f * in.stackResponseProgress) : 0.0f;
    // The window timer reads 0 while the stack has an entry.
    if (in.stackHasEntry)
        return 0.0f;
    return Clip(255.0f * in.windowTimerProgress);
}

float HudTimer::GetAIThinkingAlpha(const HudTimerInputs& in, float& progress)
{
    progress = in.aiProgress;
    return 255.0f * in.aiProgress;
}

bool HudTimer::ShouldAIBeThinking(const HudTimerInputs& in, const HudTimerPlayer& player)
{
    if (!player.present || player.outOfGame)
        return false;
    if (player.kind == 0)
        return in.aiWorking;
    // For remote and computer players the response window is the starting answer. Off the active
    // team some steps clear it; on the active team steps 3, 5 and 9 force true, 1, 4 and 10 keep
    // it, and the other steps except declare blockers clear it.
    bool thinking = IsResponseWindowRunning(in);
    if (!player.activeTeam) {
        switch (in.step) {
        case 0:
        case 2:
        case 7:
        case 8:
        case 11:
            thinking = false;
            break;
        case STEP_DECLARE_BLOCKERS:
            thinking = thinking || in.combatState == 2;
            break;
        default:
            break;
        }
    } else {
        switch (in.step) {
        case 3:
        case 5:
        case 9:
            thinking = true;
            break;
        case STEP_DECLARE_BLOCKERS:
            thinking = in.combatState == 0 ? true : thinking;
            break;
        case 1:
        case 4:
        case 10:
            break;
        default:
            thinking = false;
            break;
        }
    }
    if (player.kind == 2 && in.tableViewExists && in.seatFlagsSet < 4)
        return false;
    if (player.kind == 1 && player.seatFlagSet)
        return false;
    return thinking;
}

int32_t HudTimer::GetTimerKind(const HudTimerInputs& in, const HudTimerPlayer& player)
{
    if (in.holdTime > 0.0f)
        return KIND_NONE;
    if (in.interruptWindowOpen)
        return KIND_INTERRUPT;
    if (in.clockStopped)
        return KIND_CLOCK_STOPPED;
    if (in.aiWorking)
        return player.kind == 0 ? KIND_THINKING : KIND_NONE;
    if (!in.network) {
        if (!in.tutorialOrScript && !in.pendingResponse && !in.currentQuery && !in.localPresentationBusy &&
            in.seatFlagsSet == 4 && in.step != STEP_COMBAT_DAMAGE && player.kind == 2 && in.aiProgress != 0.0f) {
            const bool computerActive = in.activeTeamFirstIsComputer;
            const bool inTime = computerActive ? in.step != STEP_DECLARE_BLOCKERS : in.step == STEP_DECLARE_BLOCKERS;
            // Shown once the scaled share reaches 1: a progress of 0.25 with a time scale of 4 is
            // just enough.
            if (inTime && in.aiProgress * in.aiTimeScale >= 1.0f)
                return in.longThink ? KIND_LONG_THINK : KIND_THINKING;
        }
        return KIND_NONE;
    }
    if (in.timer1Flag)
        return KIND_CLOCK_STOPPED;
    if (in.currentQuery)
        return KIND_QUERY;
    if (in.step == STEP_DECLARE_ATTACKERS)
        return KIND_ATTACKERS;
    if (in.step == STEP_DECLARE_BLOCKERS)
        return KIND_BLOCKERS;
    if (in.seatFlagsSet < 4)
        return KIND_SEATS;
    if (in.combatPresentationState == 1)
        return KIND_DAMAGE;
    return KIND_NONE;
}

} // namespace GFX
