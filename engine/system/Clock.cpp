// The clock keeps its record in atomics so that worker threads may read it while the main thread
// advances it; only the main thread writes, apart from the countdown table, which has a lock.
// Every reader that the action replay can drive asks the replay first: during a playback the
// recorded value stands in for the live one.
#include "engine/system/Clock.h"

#include "engine/system/ActionReplay.h"
#include "engine/system/Engine.h"
#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iterator>
#include <limits>
#include <mutex>
#include <thread>

std::atomic<int32_t> qv_Time_RealFrameMilliseconds{0};
std::atomic<int32_t> qv_Time_FrameTime{0};

namespace {

class MonotonicSource final : public QV::ITimeSource {
public:
    int64_t Milliseconds() override { return Nanoseconds() / 1000000; }
    int64_t PreciseTicks() override { return Nanoseconds(); }
    int64_t PreciseFrequency() override { return 1000000000; }

private:
    static int64_t Nanoseconds()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
};

MonotonicSource s_monotonic;
std::atomic<QV::ITimeSource*> s_source{nullptr};

struct ClockState {
    std::atomic<bool> started{false};
    std::atomic<int64_t> startMs{0};
    std::atomic<int64_t> sinceStartMs{0};
    std::atomic<int32_t> frameMs{0};
    std::atomic<int32_t> frameMsC{0};
    std::atomic<int64_t> totalMs{0};
    std::atomic<bool> fixedStep{false};
    std::atomic<float> fixedStepSeconds{0.0f};
    std::atomic<uint32_t> frameCounter{0};
    std::atomic<uint32_t> pause[2]{};
    std::atomic<int64_t> lostMs{0};
    std::atomic<int64_t> pausedMs{0};     // real time of the pauses that ended
    std::atomic<int64_t> pauseStartMs{0}; // source time when the current pause began
    std::atomic<int64_t> frozenMs{0};
    std::atomic<int64_t> preciseBase{0};
    std::atomic<bool> smoothing{false};
    std::atomic<int64_t> lastCallMs{-1}; // qv_Time_SecondsSinceLastCall
    // Main thread only.
    int64_t lastFrameSourceMs = 0;
    int64_t lastFrameRealMs = 0;
};

ClockState s_clock;

constexpr auto kRelaxed = std::memory_order_relaxed;

int32_t Clamp32(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

int64_t SourceMs() { return qv_Time_Source().Milliseconds(); }

bool Paused() { return s_clock.pause[0].load(kRelaxed) != 0 || s_clock.pause[1].load(kRelaxed) != 0; }

// The real clock at source time now: since the start, less the time spent paused.
int64_t UnpausedReal(int64_t now)
{
    if (!s_clock.started.load(kRelaxed)) return 0;
    if (Paused()) return s_clock.frozenMs.load(kRelaxed);
    return now - s_clock.startMs.load(kRelaxed) - s_clock.pausedMs.load(kRelaxed);
}

int32_t FixedStepMs() { return int32_t(s_clock.fixedStepSeconds.load(kRelaxed) * 1000.0f); }

void AdvanceTimers(int32_t ms);
void ForgetAllCountdowns();

} // namespace

void QV::ITimeSource::Wait(int64_t ms)
{
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void qv_Time_SetSource(QV::ITimeSource* source) { s_source.store(source); }

void qv_Time_Wait(int32_t ms) { qv_Time_Source().Wait(ms); }

QV::ITimeSource& qv_Time_Source()
{
    QV::ITimeSource* source = s_source.load();
    return source ? *source : s_monotonic;
}

qvEngineClock qv_EngineClock()
{
    qvEngineClock c;
    c.started = s_clock.started.load(kRelaxed);
    c.startMs = s_clock.startMs.load(kRelaxed);
    c.sinceStartMs = s_clock.sinceStartMs.load(kRelaxed);
    c.frameMs = s_clock.frameMs.load(kRelaxed);
    c.totalMs = s_clock.totalMs.load(kRelaxed);
    c.fixedStep = s_clock.fixedStep.load(kRelaxed);
    c.fixedStepSeconds = s_clock.fixedStepSeconds.load(kRelaxed);
    c.frameCounter = s_clock.frameCounter.load(kRelaxed);
    c.pause[0] = s_clock.pause[0].load(kRelaxed);
    c.pause[1] = s_clock.pause[1].load(kRelaxed);
    c.lostMs = s_clock.lostMs.load(kRelaxed);
    c.frozenMs = s_clock.frozenMs.load(kRelaxed);
    return c;
}

void qv_Time_Start()
{
    if (s_clock.started.load(kRelaxed)) return;
    QV::ITimeSource& source = qv_Time_Source();
    const int64_t now = source.Milliseconds();
    s_clock.startMs.store(now, kRelaxed);
    s_clock.preciseBase.store(source.PreciseTicks(), kRelaxed);
    s_clock.pausedMs.store(0, kRelaxed);
    // A pause set before the start begins with it.
    s_clock.pauseStartMs.store(now, kRelaxed);
    s_clock.frozenMs.store(0, kRelaxed);
    s_clock.lastFrameSourceMs = now;
    s_clock.lastFrameRealMs = 0;
    s_clock.started.store(true);
}

void qv_Time_Reset()
{
    s_clock.started.store(false);
    s_clock.startMs.store(0, kRelaxed);
    s_clock.sinceStartMs.store(0, kRelaxed);
    s_clock.frameMs.store(0, kRelaxed);
    s_clock.frameMsC.store(0, kRelaxed);
    s_clock.totalMs.store(0, kRelaxed);
    s_clock.fixedStep.store(false, kRelaxed);
    s_clock.fixedStepSeconds.store(0.0f, kRelaxed);
    s_clock.frameCounter.store(0, kRelaxed);
    s_clock.pause[0].store(0, kRelaxed);
    s_clock.pause[1].store(0, kRelaxed);
    s_clock.lostMs.store(0, kRelaxed);
    s_clock.pausedMs.store(0, kRelaxed);
    s_clock.pauseStartMs.store(0, kRelaxed);
    s_clock.frozenMs.store(0, kRelaxed);
    s_clock.preciseBase.store(0, kRelaxed);
    s_clock.smoothing.store(false, kRelaxed);
    s_clock.lastCallMs.store(-1, kRelaxed);
    s_clock.lastFrameSourceMs = 0;
    s_clock.lastFrameRealMs = 0;
    qv_Time_RealFrameMilliseconds.store(0, kRelaxed);
    qv_Time_FrameTime.store(0, kRelaxed);
    ForgetAllCountdowns();
}

void qv_Time_FrameUpdate()
{
    if (!s_clock.started.load(kRelaxed)) qv_Time_Start();
    const int64_t now = SourceMs();
    const int64_t real = std::max<int64_t>(0, now - s_clock.lastFrameSourceMs);
    s_clock.lastFrameSourceMs = now;
    qv_Time_RealFrameMilliseconds.store(Clamp32(real), kRelaxed);
    s_clock.sinceStartMs.store(now - s_clock.startMs.load(kRelaxed), kRelaxed);

    const int64_t unpaused = UnpausedReal(now);
    const int64_t advance = std::max<int64_t>(0, unpaused - s_clock.lastFrameRealMs);
    s_clock.lastFrameRealMs = unpaused;

    const bool fixed = s_clock.fixedStep.load(kRelaxed);
    int32_t game = 0;
    if (!Paused()) game = fixed ? FixedStepMs() : Clamp32(advance);
    s_clock.frameMs.store(game, kRelaxed);
    s_clock.frameMsC.store(fixed ? FixedStepMs() : game, kRelaxed);
    s_clock.totalMs.fetch_add(game, kRelaxed);
    s_clock.frameCounter.fetch_add(1, kRelaxed);

    const int32_t capped = std::min(game, QV_FRAME_TIME_CAP_MS);
    qv_Time_FrameTime.store(capped + qv_Time_FrameTime.load(kRelaxed) * 9 / 10, kRelaxed);
    AdvanceTimers(game);
}

uint32_t qv_Time_FrameCounter() { return s_clock.frameCounter.load(kRelaxed); }

float qv_Time_Seconds()
{
    if (qv_ActionReplay_IsPlayingBack()) return float(qv_ActionReplay_RecordedClock(QV_REPLAY_CLOCK_GAME_SECONDS));
    return float(double(s_clock.totalMs.load(kRelaxed)) * 0.001);
}

int32_t qv_Time_Milliseconds()
{
    if (qv_ActionReplay_IsPlayingBack()) return int32_t(qv_ActionReplay_RecordedClock(QV_REPLAY_CLOCK_GAME_MS));
    return int32_t(s_clock.totalMs.load(kRelaxed));
}

int32_t qv_Time_RealMilliseconds()
{
    if (qv_ActionReplay_IsPlayingBack()) return int32_t(qv_ActionReplay_RecordedClock(QV_REPLAY_CLOCK_REAL_MS));
    return int32_t(UnpausedReal(SourceMs()));
}

int32_t qv_Time_SessionMilliseconds()
{
    return int32_t(int64_t(qv_Time_RealMilliseconds()) - s_clock.lostMs.load(kRelaxed));
}

int32_t qv_Time_RealMillisecondsRaw()
{
    if (!s_clock.started.load(kRelaxed)) return 0;
    return int32_t(SourceMs() - s_clock.startMs.load(kRelaxed));
}

float qv_Time_SystemSeconds()
{
    if (!s_clock.started.load(kRelaxed)) return 0.0f;
    return float(double(SourceMs() - s_clock.startMs.load(kRelaxed)) * 0.001);
}

double qv_Time_PreciseSeconds()
{
    if (!s_clock.started.load(kRelaxed)) return 0.0;
    QV::ITimeSource& source = qv_Time_Source();
    const int64_t frequency = source.PreciseFrequency();
    if (frequency <= 0) return 0.0;
    return double(source.PreciseTicks() - s_clock.preciseBase.load(kRelaxed)) / double(frequency);
}

float qv_Time_RealSecondsNow() { return float(double(UnpausedReal(SourceMs())) * 0.001); }

float qv_Time_FrameSeconds()
{
    if (qv_ActionReplay_IsPlayingBack()) return float(qv_ActionReplay_RecordedClock(QV_REPLAY_CLOCK_FRAME_SECONDS));
    if (s_clock.smoothing.load(kRelaxed) && s_clock.frameCounter.load(kRelaxed) > 1)
        return float(qv_Time_FrameTime.load(kRelaxed)) * 0.0001f;
    return float(s_clock.frameMs.load(kRelaxed)) * 0.001f;
}

float qv_GetFrameSeconds()
{
    if (s_clock.fixedStep.load(kRelaxed)) return s_clock.fixedStepSeconds.load(kRelaxed);
    return float(s_clock.frameMs.load(kRelaxed)) * 0.001f;
}

float qv_Time_FrameSecondsB()
{
    if (qv_ActionReplay_IsPlayingBack()) return float(qv_ActionReplay_RecordedClock(QV_REPLAY_CLOCK_RENDER_SECONDS));
    return float(double(s_clock.sinceStartMs.load(kRelaxed)) * 0.001);
}

int32_t qv_Time_FrameMilliseconds()
{
    if (qv_ActionReplay_IsPlayingBack()) return int32_t(qv_ActionReplay_RecordedClock(QV_REPLAY_CLOCK_FRAME_MS));
    return s_clock.frameMs.load(kRelaxed);
}

int32_t qv_Time_FrameMillisecondsB()
{
    if (qv_ActionReplay_IsPlayingBack())
        return int32_t(std::lround(qv_ActionReplay_RecordedClock(QV_REPLAY_CLOCK_FRAME_SECONDS) * 1000.0));
    return s_clock.frameMs.load(kRelaxed);
}

int32_t qv_Time_FrameMillisecondsC()
{
    if (qv_ActionReplay_IsPlayingBack()) return int32_t(qv_ActionReplay_RecordedClock(QV_REPLAY_CLOCK_FRAME_MS));
    return s_clock.frameMsC.load(kRelaxed);
}

int32_t qv_FrameLengthMs() { return s_clock.frameMs.load(kRelaxed); }

void qv_Time_SetFrameSmoothing(bool on) { s_clock.smoothing.store(on, kRelaxed); }
bool qv_Time_FrameSmoothing() { return s_clock.smoothing.load(kRelaxed); }

void qv_Time_SetFixedStep(float seconds)
{
    const bool on = seconds > 0.0f && std::isfinite(seconds);
    s_clock.fixedStepSeconds.store(on ? seconds : 0.0f, kRelaxed);
    s_clock.fixedStep.store(on, kRelaxed);
}

float qv_Time_SecondsSinceLastCall()
{
    const int64_t now = SourceMs();
    const int64_t last = s_clock.lastCallMs.exchange(now, kRelaxed);
    if (last < 0) return 0.0f;
    return float(std::clamp(double(now - last) * 0.001, 0.0, 100.0));
}

void qv_Time_AddLostTime(int32_t ms)
{
    s_clock.lostMs.fetch_add(ms, kRelaxed);
    const int32_t frame = s_clock.frameMs.load(kRelaxed);
    const int64_t shortened = std::max<int64_t>(0, int64_t(frame) - ms);
    const int32_t next = Clamp32(shortened);
    s_clock.frameMs.store(next, kRelaxed);
    s_clock.totalMs.fetch_add(int64_t(next) - frame, kRelaxed);
}

int64_t qv_Time_LostMilliseconds() { return s_clock.lostMs.load(kRelaxed); }

bool qv_Time_SetPause(int word, uint32_t value)
{
    if (word != QV_PAUSE_GAME && word != QV_PAUSE_SYSTEM) return false;
    const bool wasPaused = Paused();
    const int64_t now = SourceMs();
    if (!wasPaused && value != 0) {
        s_clock.frozenMs.store(UnpausedReal(now), kRelaxed);
        s_clock.pauseStartMs.store(now, kRelaxed);
    }
    const uint32_t other = s_clock.pause[1 - word].load(kRelaxed);
    if (wasPaused && value == 0 && other == 0 && s_clock.started.load(kRelaxed)) {
        // The paused span is booked before the word clears, so a reader never sees the jump.
        s_clock.pausedMs.fetch_add(std::max<int64_t>(0, now - s_clock.pauseStartMs.load(kRelaxed)), kRelaxed);
    }
    s_clock.pause[word].store(value, kRelaxed);
    return true;
}

bool qv_Time_IsPaused() { return Paused(); }

float qv_Time_Pulse(float frequency, float low, float high, float phasePercent)
{
    constexpr double kTwoPi = 6.283185307179586476925;
    const double clock = qv_Time_Seconds();
    const double wave = std::sin(kTwoPi * (clock * double(frequency) + double(phasePercent) / 100.0));
    return float(double(low) + double(high - low) * (wave + 1.0) / 2.0);
}

// Countdowns --------------------------------------------------------------------------------

namespace {

struct Countdown {
    const float* key = nullptr;
    int64_t lastMs = 0;
    uint64_t used = 0; // for eviction: the least recently used entry goes first
};

std::mutex s_countdownLock;
Countdown s_countdowns[QV_COUNTDOWN_SLOTS];
uint64_t s_countdownUse = 0;

// The elapsed real time of this countdown since its previous call, and its stamp renewed.
int64_t CountdownElapsed(const float* key, int64_t now)
{
    Countdown* free = nullptr;
    Countdown* oldest = &s_countdowns[0];
    for (Countdown& c : s_countdowns) {
        if (c.key == key) {
            const int64_t elapsed = now - c.lastMs;
            c.lastMs = now;
            c.used = ++s_countdownUse;
            return elapsed;
        }
        if (!c.key && !free) free = &c;
        if (c.used < oldest->used) oldest = &c;
    }
    Countdown* slot = free ? free : oldest;
    *slot = Countdown{key, now, ++s_countdownUse};
    return 0;
}

void ForgetCountdown(const float* key)
{
    for (Countdown& c : s_countdowns)
        if (c.key == key) c = Countdown{};
}

void ForgetAllCountdowns()
{
    std::lock_guard<std::mutex> guard(s_countdownLock);
    for (Countdown& c : s_countdowns) c = Countdown{};
}

} // namespace

void qv_Timer_ForgetCountDown(const float& seconds)
{
    std::lock_guard<std::mutex> guard(s_countdownLock);
    ForgetCountdown(&seconds);
}

bool qv_Timer_CountDown(float& seconds)
{
    const int64_t now = SourceMs();
    std::lock_guard<std::mutex> guard(s_countdownLock);
    int64_t elapsed = CountdownElapsed(&seconds, now);
    if (elapsed < 0) elapsed = 0;
    // A long gap (a stall, a loading screen) must not end a network wait on its own.
    if (elapsed > 1000) elapsed = 100;
    seconds -= float(elapsed) * 0.001f;
    if (seconds > 0.0f) return false;
    seconds = 0.0f;
    ForgetCountdown(&seconds);
    return true;
}

// Timer records -----------------------------------------------------------------------------

namespace {

struct TimerRecord {
    int id = 0; // 0: free
    int32_t intervalMs = 0;
    int64_t elapsedMs = 0;
    bool repeat = false;
    qvTimerCallback callback = nullptr;
    void* user = nullptr;
    bool fresh = false; // added by a callback of the current run: waits for the next
};

TimerRecord s_timers[QV_TIMER_SLOTS];
int s_nextTimerId = 0;
bool s_runningTimers = false;

void AdvanceTimers(int32_t ms)
{
    for (TimerRecord& t : s_timers)
        if (t.id) t.elapsedMs += ms;
}

} // namespace

int qv_Timer_Add(int32_t intervalMs, bool repeat, qvTimerCallback callback, void* user)
{
    if (intervalMs < 0 || !callback) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return 0;
    }
    for (TimerRecord& t : s_timers) {
        if (t.id) continue;
        s_nextTimerId = s_nextTimerId == std::numeric_limits<int>::max() ? 1 : s_nextTimerId + 1;
        t = TimerRecord{s_nextTimerId, intervalMs, 0, repeat, callback, user, s_runningTimers};
        return t.id;
    }
    qv_SetLastError(QV_ERR_NO_MEMORY);
    return 0;
}

bool qv_Timer_Remove(int id)
{
    if (id <= 0) return false;
    for (TimerRecord& t : s_timers) {
        if (t.id != id) continue;
        t = TimerRecord{};
        return true;
    }
    return false;
}

int qv_Timers_RunDue()
{
    int ran = 0;
    s_runningTimers = true;
    for (TimerRecord& t : s_timers) {
        if (!t.id || t.fresh || t.elapsedMs < t.intervalMs) continue;
        const qvTimerCallback callback = t.callback;
        void* const user = t.user;
        if (t.repeat) t.elapsedMs = t.intervalMs > 0 ? t.elapsedMs % t.intervalMs : 0;
        else t = TimerRecord{}; // freed first, so the callback may add a timer in its place
        callback(user);
        ++ran;
    }
    s_runningTimers = false;
    for (TimerRecord& t : s_timers) t.fresh = false;
    return ran;
}

// Fixed-step tasks --------------------------------------------------------------------------

namespace {

qvFixedStepTask s_tasks[QV_CLOCK_TASK_SLOTS];

int64_t RoundUp(int64_t value, int64_t period) { return ((value + period - 1) / period) * period; }

bool IsLagging(const qvFixedStepTask& task, int64_t now)
{
    if (task.callbacks.lag) return task.callbacks.lag(task.nextDueMs, now, task.periodMs);
    return now - task.nextDueMs > QV_CLOCK_LAG_MS;
}

// Forward: steps while the due time is unset or behind now. Gives the steps run.
int StepForward(qvFixedStepTask& task, int64_t now, int64_t game)
{
    int steps = 0;
    while ((task.nextDueMs == 0 || task.nextDueMs < now) && steps < task.maxSteps) {
        if (task.nextDueMs == 0) task.nextDueMs = (RoundUp(game, task.periodMs) / task.periodMs + 1) * task.periodMs;
        else task.nextDueMs += task.periodMs;
        ++steps;
        if (!task.callbacks.step(task.periodMs, task.nextDueMs)) break;
    }
    return steps;
}

// A replay running backwards walks the due time down towards now.
int StepBackward(qvFixedStepTask& task, int64_t now)
{
    int steps = 0;
    while (task.nextDueMs > now && steps < task.maxSteps) {
        task.nextDueMs -= task.periodMs;
        ++steps;
        if (!task.callbacks.step(task.periodMs, task.nextDueMs)) break;
    }
    return steps;
}

void RunTask(qvFixedStepTask& task, int64_t now, int64_t game, bool backwards)
{
    if (IsLagging(task, now)) task.nextDueMs = ((now - 1) / task.periodMs) * task.periodMs;
    const bool due = backwards ? task.nextDueMs > now : (task.nextDueMs == 0 || task.nextDueMs < now);
    if (task.callbacks.before) task.callbacks.before(task.periodMs, task.nextDueMs, due ? 1 : 0);
    const int steps = backwards ? StepBackward(task, now) : StepForward(task, now, game);
    const bool limitReached = steps >= task.maxSteps;
    if (limitReached && !task.callbacks.lag && !backwards) task.nextDueMs = RoundUp(now, task.periodMs);
    if (task.callbacks.after) task.callbacks.after(task.nextDueMs - now, steps == 0 ? 1 : 0, limitReached ? 1 : 0);
}

} // namespace

qvFixedStepTask* qv_Clock_AddFixedStepTask(int64_t periodMs, const qvFixedStepCallbacks& callbacks)
{
    if (periodMs < 1 || !callbacks.step) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return nullptr;
    }
    for (qvFixedStepTask& task : s_tasks) {
        if (task.state != QV_TASK_FREE) continue;
        task.callbacks = callbacks;
        task.periodMs = periodMs;
        task.nextDueMs = 0;
        task.state = QV_TASK_ADDED;
        task.maxSteps = QV_CLOCK_MAX_STEPS;
        return &task;
    }
    qv_SetLastError(QV_ERR_NO_MEMORY);
    return nullptr;
}

void qv_Clock_RunFixedStepTasks()
{
    // The game clock gives both: during a playback it is the recorded time.
    const int64_t now = qv_Time_Milliseconds();
    qv_Clock_RunFixedStepTasksAt(now, now);
}

void qv_Clock_RunFixedStepTasksAt(int64_t nowMs, int64_t gameMs)
{
    const bool backwards = qv_ActionReplay_PlaybackRate() < 0.0f;
    for (qvFixedStepTask& task : s_tasks)
        if (task.state == QV_TASK_RUNNING) RunTask(task, nowMs, gameMs, backwards);
}

void qv_Clock_StopDynamicsTask(qvFixedStepTask* task)
{
    if (task) task->state = QV_TASK_FREE;
}

bool qv_Clock_SetFixedStepTaskState(qvFixedStepTask* task, int state)
{
    if (!task || task->state == QV_TASK_FREE) return false;
    if (state != QV_TASK_RUNNING && state != QV_TASK_ADDED) return false;
    task->state = state;
    return true;
}

qvFixedStepTask* qv_Clock_FixedStepSlot(int index)
{
    if (index < 0 || index >= QV_CLOCK_TASK_SLOTS) return nullptr;
    return &s_tasks[index];
}

// Engine hooks ------------------------------------------------------------------------------

namespace {

int StartClock(const qvStartupSettings&)
{
    qv_Time_Start();
    return 0;
}

void RunTimers() { qv_Timers_RunDue(); }

} // namespace

bool qv_Clock_RegisterEngineHooks()
{
    static std::atomic<bool> registered{false};
    if (registered.exchange(true)) return true;
    // Before every other subsystem, so their start-up can already read the clock.
    const int ids[] = {
        qv_Engine_AddSubsystem(10, "clock", StartClock, qv_Time_Reset),
        qv_Engine_AddFrameHook(QV_FRAME_ORDER_CLOCK, "clock", qv_Time_FrameUpdate),
        qv_Engine_AddFrameHook(QV_FRAME_ORDER_FIXED_STEP, "fixed-step tasks", qv_Clock_RunFixedStepTasks),
        qv_Engine_AddFrameHook(QV_FRAME_ORDER_TIMERS, "timers", RunTimers),
        qv_Engine_AddFrameHook(QV_FRAME_ORDER_REPLAY, "action replay", qv_ActionReplay_Update),
    };
    if (std::find(std::begin(ids), std::end(ids), 0) == std::end(ids)) return true;
    for (int id : ids)
        if (id) qv_Engine_RemoveHook(id);
    registered.store(false);
    return false;
}
