// The engine clock: the game clock, the real clock, frame lengths, pauses, countdowns, frame
// timers and the fixed-step tasks that the dynamics ticks from.
// Time comes from a time source (monotonic milliseconds and a precise counter); the default is
// CLOCK_MONOTONIC, and tests install a scripted source so every value is exact.
// The clock advances once per frame in qv_Time_FrameUpdate: the game clock moves by the frame's
// unpaused real time (or by the fixed step in fixed-step mode), so it stands still while paused.
// The real clock is read live: source time since the start less the time spent paused; while
// paused it holds the value it had when the pause began. During an action-replay playback the
// clock gives the recorded values instead; in this program the replay never plays back.
// The clock is written on the main thread only; other threads may read it.
#pragma once

#include <atomic>
#include <cstdint>

namespace QV {

// Where the clock reads the time. Milliseconds never go back.
class ITimeSource {
public:
    virtual ~ITimeSource() = default;
    virtual int64_t Milliseconds() = 0;
    virtual int64_t PreciseTicks() = 0;
    virtual int64_t PreciseFrequency() = 0; // ticks per second; 0: no precise counter
    // Waits ms milliseconds of this source's time: the system's source sleeps the thread; a
    // scripted source moves its time on instead, so a test's wait costs no real time.
    virtual void Wait(int64_t ms);
};

} // namespace QV

// Installs a time source (null: the system's monotonic clock). The source must outlive its use;
// install it before the clock starts, as the clock's values are differences of its readings.
void qv_Time_SetSource(QV::ITimeSource* source);
QV::ITimeSource& qv_Time_Source();
// Waits ms milliseconds on the clock's time source (the waits of the engine's own loops).
void qv_Time_Wait(int32_t ms);

// The clock record, as a snapshot.
struct qvEngineClock {
    bool started = false;
    int64_t startMs = 0;      // the source's milliseconds at the start: the clock base
    int64_t sinceStartMs = 0; // milliseconds since the start, taken at the frame's start
    int32_t frameMs = 0;      // the game clock's advance over the current frame
    int64_t totalMs = 0;      // the game clock
    bool fixedStep = false;
    float fixedStepSeconds = 0.0f;
    uint32_t frameCounter = 0; // +1 every frame; scene captures stamp lumps with it
    uint32_t pause[2] = {};    // the game clock is paused while either is non-zero
    int64_t lostMs = 0;        // time given up to the network's time synchronisation
    int64_t frozenMs = 0;      // the real clock when the current pause began
};
qvEngineClock qv_EngineClock();

// Starts the clock (a second call does nothing). qv_Time_FrameUpdate starts it when needed.
void qv_Time_Start();
// Back to "not started", everything zero, countdown stamps forgotten; the time source, the timer
// records and the fixed-step tasks stay.
void qv_Time_Reset();

// Once per frame, before anything reads the frame's times: measures the frame just ended,
// advances the game clock, the frame counter, the smoothed frame time and every timer record.
void qv_Time_FrameUpdate();
inline void qv_Time_MeasureFrame() { qv_Time_FrameUpdate(); }
uint32_t qv_Time_FrameCounter();

// The game clock. Callers compare differences and treat a negative one as elapsed.
float qv_Time_Seconds();
int32_t qv_Time_Milliseconds();
// The real clock: milliseconds since the start less the time spent paused (the value of the
// pause's start while paused).
int32_t qv_Time_RealMilliseconds();
// The network session's clock: the real clock less the lost time.
int32_t qv_Time_SessionMilliseconds();
// Milliseconds since the start, pauses included; 0 before the start. The datagram headers, the
// message pump and the key queue read this one.
int32_t qv_Time_RealMillisecondsRaw();
// Seconds since the start, pauses included, as a float; 0 before the start.
float qv_Time_SystemSeconds();
// The precise counter since the start, in seconds; 0 before the start or without a counter.
double qv_Time_PreciseSeconds();
// The real clock in seconds, read now (frozen while paused); never a recorded value.
float qv_Time_RealSecondsNow();

// Lengths of the current frame.
float qv_Time_FrameSeconds();  // the game clock's advance (smoothed when smoothing is on)
float qv_GetFrameSeconds();    // the fixed step when one is set, else the frame's length
float qv_Time_FrameSecondsB(); // the render clock: seconds since the start at the frame's start
int32_t qv_Time_FrameMilliseconds();
int32_t qv_Time_FrameMillisecondsB(); // whole ms; a recorded length is rounded
int32_t qv_Time_FrameMillisecondsC(); // the fixed step in ms (truncated) in fixed-step mode
int32_t qv_FrameLengthMs();
// The real length of the last frame in ms, set once per frame.
extern std::atomic<int32_t> qv_Time_RealFrameMilliseconds;
// Ten times the smoothed frame length in ms: each frame, the frame's game ms (capped at
// QV_FRAME_TIME_CAP_MS) plus nine tenths of the old value (integer arithmetic).
extern std::atomic<int32_t> qv_Time_FrameTime;
constexpr int32_t QV_FRAME_TIME_CAP_MS = 100;
// With smoothing on (default off) and more than one frame run, qv_Time_FrameSeconds gives the
// smoothed length, qv_Time_FrameTime / 10 ms.
void qv_Time_SetFrameSmoothing(bool on);
bool qv_Time_FrameSmoothing();

// Fixed-step mode: every frame advances the game clock by the step. 0 or less switches it off.
void qv_Time_SetFixedStep(float seconds);

// Real seconds since this function's previous call, at most 100; the first call gives 0.
float qv_Time_SecondsSinceLastCall();

// Adds to the lost time. A positive value moves the session clock back and shortens the current
// frame (and the game clock with it) by the same amount, never below a zero-length frame; a
// negative value does the opposite.
void qv_Time_AddLostTime(int32_t ms);
int64_t qv_Time_LostMilliseconds();

// The two pause words: the game's own pause and the system's (an inactive window).
enum : int { QV_PAUSE_GAME = 0,
             QV_PAUSE_SYSTEM = 1 };
// Sets a pause word; false for a word other than 0 or 1.
bool qv_Time_SetPause(int word, uint32_t value);
bool qv_Time_IsPaused();

// low + (high - low) * (sin(2 pi (clock * frequency + phasePercent / 100)) + 1) / 2 over the
// game clock in seconds.
float qv_Time_Pulse(float frequency, float low, float high, float phasePercent);

// Lowers the countdown (seconds) by the real time since the previous call for this countdown; a
// gap over 1000 ms counts as 100 ms, and the first call of a countdown counts nothing. True when
// it has reached zero (it is then held at 0 and the next call starts it afresh). Each countdown
// is known by its address, so several may run in one frame; a fixed table remembers the
// QV_COUNTDOWN_SLOTS most recently used. Any thread.
bool qv_Timer_CountDown(float& seconds);
// Forgets a countdown's stamp, so its next call starts afresh: for a countdown that is restarted
// or whose storage goes away (another one may later live at the same address).
void qv_Timer_ForgetCountDown(const float& seconds);
constexpr int QV_COUNTDOWN_SLOTS = 64;

// Timer records: a callback after an interval of game time, once or repeating. They advance
// with the frame's game time and run from qv_Timers_RunDue, at most once per frame each; a
// repeating timer that fell behind drops the periods it missed; a timer added by a callback
// waits for the next run. Main thread.
using qvTimerCallback = void (*)(void* user);
constexpr int QV_TIMER_SLOTS = 64;
// A timer id (> 0), or 0: last error 30 for a negative interval or no callback, 14 when full.
int qv_Timer_Add(int32_t intervalMs, bool repeat, qvTimerCallback callback, void* user);
bool qv_Timer_Remove(int id);
// Runs the due timers; gives how many ran.
int qv_Timers_RunDue();

// Fixed-step tasks: a callback stepped at a fixed period of the game clock, at most maxSteps
// times per frame. Only slots in state 2 run, and nothing in the engine puts a slot in state 2
// (qv_Clock_SetFixedStepTaskState does, for whoever wants a task to run).
using qvStepCallback = bool (*)(int64_t periodMs, int64_t dueMs); // false: stop
using qvBeforeCallback = void (*)(int64_t periodMs, int64_t dueMs, int dueFlag);
using qvAfterCallback = void (*)(int64_t aheadMs, int noStepRan, int stepLimitReached);
using qvLagCallback = bool (*)(int64_t dueMs, int64_t nowMs, int64_t periodMs); // true: lagging
struct qvFixedStepCallbacks {
    qvStepCallback step = nullptr; // required
    qvBeforeCallback before = nullptr;
    qvAfterCallback after = nullptr;
    qvLagCallback lag = nullptr; // none: more than QV_CLOCK_LAG_MS behind counts as lagging
};
enum qvFixedStepState : int {
    QV_TASK_FREE = 0,
    QV_TASK_RUNNING = 2,
    QV_TASK_ADDED = 3, // filled, not run
};
struct qvFixedStepTask {
    qvFixedStepCallbacks callbacks;
    int64_t periodMs = 0;
    int64_t nextDueMs = 0; // 0: not yet due, the first step is placed after the game time
    int state = QV_TASK_FREE;
    int maxSteps = 0;
};
constexpr int QV_CLOCK_TASK_SLOTS = 20;
constexpr int QV_CLOCK_MAX_STEPS = 10;
constexpr int QV_CLOCK_LAG_MS = 500;

// The first free slot, filled (due time 0, state 3, 10 steps a frame); none when all 20 are
// taken (last error 14) or for a period below 1 ms or no step callback (last error 30).
qvFixedStepTask* qv_Clock_AddFixedStepTask(int64_t periodMs, const qvFixedStepCallbacks& callbacks);
// Once per frame: runs every slot in state 2 with now and the game time taken from the game clock.
void qv_Clock_RunFixedStepTasks();
// The same with the times given.
void qv_Clock_RunFixedStepTasksAt(int64_t nowMs, int64_t gameMs);
// Frees the slot (state 0). Null is ignored.
void qv_Clock_StopDynamicsTask(qvFixedStepTask* task);
// Sets a filled slot's state to 2 (run) or 3 (hold); false for another state or a free slot.
bool qv_Clock_SetFixedStepTaskState(qvFixedStepTask* task, int state);
qvFixedStepTask* qv_Clock_FixedStepSlot(int index); // 0..19, else null

// Registers the clock with the engine: starting and resetting the clock with the engine, and,
// per frame in this order, the frame update, the fixed-step tasks, the timers and the replay.
// A second call does nothing. False when the engine's hook tables are full.
bool qv_Clock_RegisterEngineHooks();
