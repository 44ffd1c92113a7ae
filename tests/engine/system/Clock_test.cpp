/*
 * Checks the engine clock, its countdowns, timers and fixed-step tasks with a time source that
 * moves only when a test moves it. qv_Time_FrameUpdate turns the change in the source's
 * milliseconds into a frame length and adds it to the game clock, after pauses, a fixed step or
 * smoothing have had their say. Timers and the frame run of fixed-step tasks follow the game clock
 * and stop with it, while countdowns move without a frame update. Clock, task slots and replay
 * state are shared between tests, so the fixture clears them around each one.
 */
#include "engine/system/ActionReplay.h"
#include "engine/system/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Time that moves only when a test says so.
class ScriptedSource final : public QV::ITimeSource {
public:
    int64_t ms = 1000; // not 0, so a clock base of 0 cannot hide a missing subtraction
    int64_t ticks = 5000;
    int64_t frequency = 1000;
    int64_t Milliseconds() override { return ms; }
    int64_t PreciseTicks() override { return ticks; }
    int64_t PreciseFrequency() override { return frequency; }
};

// Installs the scripted source and starts each test with a reset clock and empty task slots.
class ClockTest : public ::testing::Test {
protected:
    ScriptedSource source;

    void SetUp() override
    {
        qv_Time_SetSource(&source);
        qv_Time_Reset();
        // Free all the task slots, as a task left over from another test would take up a slot and
        // could still run. Some tests also expect the first task in slot 0.
        for (int i = 0; i < QV_CLOCK_TASK_SLOTS; ++i) qv_Clock_StopDynamicsTask(qv_Clock_FixedStepSlot(i));
    }
    void TearDown() override
    {
        qv_Time_Reset();
        // The source is a member of the fixture and the clock was given its address, so it must be
        // taken out before the fixture is destroyed.
        qv_Time_SetSource(nullptr);
        // The playback test leaves the replay playing, and the clock's readers would go on
        // answering with recorded values.
        qv_ActionReplay_State() = qvActionReplayState{};
    }
    // One frame of ms real milliseconds.
    void Frame(int64_t ms)
    {
        source.ms += ms;
        qv_Time_FrameUpdate();
    }
};

// The source has a time of its own, but the clocks count from the start call and read zero until
// then.
TEST_F(ClockTest, NothingRunsBeforeTheStart)
{
    source.ms = 123456;
    EXPECT_EQ(qv_Time_SystemSeconds(), 0.0f);
    EXPECT_EQ(qv_Time_RealMillisecondsRaw(), 0);
    EXPECT_EQ(qv_Time_RealMilliseconds(), 0);
    EXPECT_EQ(qv_Time_PreciseSeconds(), 0.0);
    EXPECT_EQ(qv_Time_Milliseconds(), 0);
    EXPECT_FALSE(qv_EngineClock().started);
}

TEST_F(ClockTest, FramesAdvanceTheGameClockAndTheCounter)
{
    qv_Time_Start();
    // The frame of 0 ms is still a frame: the sum is 316 ms, and the counter reaches 5.
    const int64_t lengths[] = {16, 17, 33, 0, 250};
    int64_t total = 0;
    for (int64_t ms : lengths) {
        Frame(ms);
        total += ms;
        EXPECT_EQ(qv_Time_FrameMilliseconds(), ms);
        EXPECT_EQ(qv_FrameLengthMs(), ms);
        EXPECT_EQ(qv_Time_RealFrameMilliseconds.load(), ms);
        EXPECT_FLOAT_EQ(qv_Time_FrameSeconds(), float(ms) * 0.001f);
        EXPECT_EQ(qv_Time_Milliseconds(), total);
    }
    EXPECT_EQ(qv_Time_FrameCounter(), 5u);
    EXPECT_FLOAT_EQ(qv_Time_Seconds(), 0.316f);
    // The game clock holds between frames; the system clock is read live.
    source.ms += 40;
    EXPECT_EQ(qv_Time_Milliseconds(), 316);
    EXPECT_EQ(qv_Time_RealMillisecondsRaw(), 356);
    EXPECT_FLOAT_EQ(qv_Time_SystemSeconds(), 0.356f);
    EXPECT_FLOAT_EQ(qv_Time_FrameSecondsB(), 0.316f); // the render clock as at the frame's start
    // The source gives 1000 ticks per second, so 2500 ticks are 2.5 seconds.
    source.ticks += 2500;
    EXPECT_DOUBLE_EQ(qv_Time_PreciseSeconds(), 2.5);
    // A source that reports no frequency must give 0.0 and not a division by zero.
    source.frequency = 0;
    EXPECT_EQ(qv_Time_PreciseSeconds(), 0.0);
}

// An update without a start call starts the clock at that moment. The 500 ms before it belong to
// no frame, and only the next 20 count.
TEST_F(ClockTest, AFirstFrameStartsTheClockWithZeroLength)
{
    Frame(500);
    EXPECT_TRUE(qv_EngineClock().started);
    EXPECT_EQ(qv_Time_FrameMilliseconds(), 0);
    Frame(20);
    EXPECT_EQ(qv_Time_Milliseconds(), 20);
}

// Follows the three clocks through a pause. The game clock stays at its last frame, 100; the real
// clock freezes at the moment of the pause, 100 + 30 = 130; the raw clock runs on to 100 + 30 + 20
// + 500 = 650.
TEST_F(ClockTest, PauseStopsTheGameClockAndFreezesTheRealClock)
{
    qv_Time_Start();
    Frame(100);
    source.ms += 30;
    EXPECT_TRUE(qv_Time_SetPause(QV_PAUSE_GAME, 1));
    EXPECT_TRUE(qv_Time_IsPaused());
    EXPECT_EQ(qv_EngineClock().frozenMs, 130);
    Frame(20); // the 30 ms before the pause belong to this frame
    EXPECT_EQ(qv_Time_FrameMilliseconds(), 0);
    Frame(500);
    EXPECT_EQ(qv_Time_FrameMilliseconds(), 0);
    EXPECT_EQ(qv_Time_Milliseconds(), 100);
    EXPECT_EQ(qv_Time_RealMilliseconds(), 130);
    EXPECT_FLOAT_EQ(qv_Time_RealSecondsNow(), 0.13f);
    EXPECT_EQ(qv_Time_RealMillisecondsRaw(), 650); // the raw clock ignores pauses

    // The second word keeps the clock paused after the first clears.
    EXPECT_TRUE(qv_Time_SetPause(QV_PAUSE_SYSTEM, 7));
    EXPECT_TRUE(qv_Time_SetPause(QV_PAUSE_GAME, 0));
    EXPECT_TRUE(qv_Time_IsPaused());
    source.ms += 100;
    EXPECT_EQ(qv_Time_RealMilliseconds(), 130);
    EXPECT_TRUE(qv_Time_SetPause(QV_PAUSE_SYSTEM, 0));
    EXPECT_FALSE(qv_Time_IsPaused());
    // After the pause the real clock goes on from its frozen value, 130 + 25 = 155. The paused
    // time is not made up later.
    source.ms += 25;
    EXPECT_EQ(qv_Time_RealMilliseconds(), 155);
    qv_Time_FrameUpdate();
    EXPECT_EQ(qv_Time_FrameMilliseconds(), 25); // only the unpaused part of the frame
    EXPECT_EQ(qv_Time_Milliseconds(), 125);

    // Only the two named pause words exist, and an index on either side of them is refused.
    EXPECT_FALSE(qv_Time_SetPause(2, 1));
    EXPECT_FALSE(qv_Time_SetPause(-1, 1));
}

// Lost time is taken off the current frame, the game clock and the session clock, but not off the
// real clock. The frame cannot go below zero, while the session clock can: 50 - 20 - 100 = -70.
TEST_F(ClockTest, LostTimeShortensTheFrameAndMovesTheSessionClockBack)
{
    qv_Time_Start();
    Frame(50);
    EXPECT_EQ(qv_Time_SessionMilliseconds(), 50);
    qv_Time_AddLostTime(20);
    EXPECT_EQ(qv_Time_FrameMilliseconds(), 30);
    EXPECT_EQ(qv_Time_Milliseconds(), 30);
    EXPECT_EQ(qv_Time_SessionMilliseconds(), 30);
    EXPECT_EQ(qv_Time_RealMilliseconds(), 50);
    // More than the frame: the frame stops at zero, the session clock takes it all.
    qv_Time_AddLostTime(100);
    EXPECT_EQ(qv_Time_FrameMilliseconds(), 0);
    EXPECT_EQ(qv_Time_Milliseconds(), 0);
    EXPECT_EQ(qv_Time_SessionMilliseconds(), -70);
    EXPECT_EQ(qv_Time_LostMilliseconds(), 120);
    // A negative amount gives time back, so the frame grows from 0 to 10 and the session clock
    // goes from -70 to -60.
    qv_Time_AddLostTime(-10);
    EXPECT_EQ(qv_Time_FrameMilliseconds(), 10);
    EXPECT_EQ(qv_Time_SessionMilliseconds(), -60);
}

TEST_F(ClockTest, FixedStepModeAdvancesByTheStep)
{
    qv_Time_Start();
    qv_Time_SetFixedStep(1.0f / 60.0f);
    Frame(5);
    Frame(100);
    EXPECT_EQ(qv_Time_FrameMilliseconds(), 16);
    EXPECT_EQ(qv_Time_FrameMillisecondsC(), 16);
    EXPECT_FLOAT_EQ(qv_GetFrameSeconds(), 1.0f / 60.0f);
    EXPECT_EQ(qv_Time_Milliseconds(), 32);
    EXPECT_EQ(qv_Time_RealFrameMilliseconds.load(), 100);
    // A step of 0 switches the mode off, and the next frame has its real length again.
    qv_Time_SetFixedStep(0.0f);
    Frame(7);
    EXPECT_EQ(qv_Time_FrameMillisecondsC(), 7);
    EXPECT_FLOAT_EQ(qv_GetFrameSeconds(), 0.007f);
}

// Each value comes from the one before, so the order of the rows matters. The division drops the
// fraction each time: 20 + 20 * 9 / 10 = 38, then 20 + 34 = 54, 20 + 48 = 68, 100 + 61 = 161 and 0
// + 144 = 144. The last is ten times the smoothed time, so the frame reads 14.4 ms.
TEST_F(ClockTest, SmoothedFrameTime)
{
    struct Case {
        int64_t frameMs;
        int32_t frameTime; // 10 x the smoothed ms
    };
    // capped + old * 9 / 10, in integers; 250 ms counts as 100.
    const Case cases[] = {{20, 20}, {20, 38}, {20, 54}, {20, 68}, {250, 161}, {0, 144}};
    qv_Time_Start();
    qv_Time_SetFrameSmoothing(true);
    for (const Case& c : cases) {
        Frame(c.frameMs);
        EXPECT_EQ(qv_Time_FrameTime.load(), c.frameTime) << "after a frame of " << c.frameMs;
    }
    EXPECT_FLOAT_EQ(qv_Time_FrameSeconds(), 0.0144f);
    qv_Time_SetFrameSmoothing(false);
    // Without smoothing the frame time is again that of the last frame, which was 0 ms long.
    EXPECT_EQ(qv_Time_FrameSeconds(), 0.0f);
}

// The first call has no earlier one to measure from and answers 0. The later gap of 500 seconds is
// cut to 100.
TEST_F(ClockTest, SecondsSinceLastCallIsCappedAt100)
{
    EXPECT_EQ(qv_Time_SecondsSinceLastCall(), 0.0f);
    source.ms += 2500;
    EXPECT_FLOAT_EQ(qv_Time_SecondsSinceLastCall(), 2.5f);
    source.ms += 500000;
    EXPECT_FLOAT_EQ(qv_Time_SecondsSinceLastCall(), 100.0f);
}

// The pulse is a sine between low and high that starts in the middle, and the phase is a
// percentage of a cycle. 250 ms at frequency 1 is a quarter cycle and gives the high value, as
// does a phase of 25 at time 0 or 125 ms at frequency 2.
TEST_F(ClockTest, PulseFollowsTheGameClock)
{
    struct Case {
        int64_t gameMs;
        float frequency, low, high, phasePercent;
        float expected;
    };
    const Case cases[] = {
        {0, 1.0f, 0.0f, 10.0f, 0.0f, 5.0f},
        {250, 1.0f, 0.0f, 10.0f, 0.0f, 10.0f},
        {500, 1.0f, 0.0f, 10.0f, 0.0f, 5.0f},
        {750, 1.0f, 0.0f, 10.0f, 0.0f, 0.0f},
        {0, 1.0f, 0.0f, 10.0f, 25.0f, 10.0f},
        {0, 1.0f, 0.0f, 10.0f, 75.0f, 0.0f},
        {125, 2.0f, 2.0f, 4.0f, 0.0f, 4.0f},
        {1000, 0.5f, -1.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // Start the clock again for each row, so that the game time is exactly gameMs and not a
        // running sum.
        qv_Time_Reset();
        qv_Time_Start();
        Frame(c.gameMs);
        EXPECT_NEAR(qv_Time_Pulse(c.frequency, c.low, c.high, c.phasePercent), c.expected, 1e-4)
            << "at " << c.gameMs << " ms, frequency " << c.frequency << ", phase " << c.phasePercent;
    }
}

// Each countdown remembers its own last call, so one does not use up the time that has passed for
// the other. Three steps of 500 ms take 1.5 seconds off both.
TEST_F(ClockTest, TwoCountdownsInOneFrameBothMove)
{
    float migration = 2.0f;
    float handshake = 5.0f;
    EXPECT_FALSE(qv_Timer_CountDown(migration)); // first calls start the countdowns
    EXPECT_FALSE(qv_Timer_CountDown(handshake));
    EXPECT_FLOAT_EQ(migration, 2.0f);
    for (int frame = 0; frame < 3; ++frame) {
        source.ms += 500;
        EXPECT_FALSE(qv_Timer_CountDown(migration));
        EXPECT_FALSE(qv_Timer_CountDown(handshake));
    }
    EXPECT_FLOAT_EQ(migration, 0.5f);
    EXPECT_FLOAT_EQ(handshake, 3.5f);
    source.ms += 500;
    EXPECT_TRUE(qv_Timer_CountDown(migration));
    EXPECT_EQ(migration, 0.0f);
    EXPECT_FALSE(qv_Timer_CountDown(handshake));
    EXPECT_FLOAT_EQ(handshake, 3.0f);
    // Held at zero; later calls keep answering true.
    source.ms += 10;
    EXPECT_TRUE(qv_Timer_CountDown(migration));
    // This countdown is still running when its variable goes out of scope. Unless it is forgotten,
    // a later variable at the same address could take over its last call time.
    qv_Timer_ForgetCountDown(handshake);
}

// The limit itself still counts in full: a gap of 1000 ms takes 1 second off, but 1001 ms takes
// off only 0.1.
TEST_F(ClockTest, ACountdownGapOverOneSecondCountsAs100Ms)
{
    struct Case {
        int64_t gapMs;
        float after;
    };
    const Case cases[] = {{1000, 9.0f}, {1001, 9.9f}, {60000, 9.9f}, {999, 9.001f}};
    for (const Case& c : cases) {
        float wait = 10.0f;
        qv_Timer_CountDown(wait);
        source.ms += c.gapMs;
        EXPECT_FALSE(qv_Timer_CountDown(wait));
        EXPECT_NEAR(wait, c.after, 1e-5) << "gap " << c.gapMs;
        qv_Timer_ForgetCountDown(wait);
    }
}

TEST_F(ClockTest, ManyCountdownsEvictTheLeastRecentlyUsed)
{
    // One countdown more than there are slots. The vector has its full size from the start, so the
    // elements do not move between calls.
    std::vector<float> waits(QV_COUNTDOWN_SLOTS + 1, 10.0f);
    for (float& w : waits) qv_Timer_CountDown(w);
    source.ms += 100;
    // The first one was evicted by the last: its call starts afresh; the others move.
    EXPECT_FALSE(qv_Timer_CountDown(waits[0]));
    EXPECT_FLOAT_EQ(waits[0], 10.0f);
    // Starting waits[0] again takes the slot of the next oldest entry, so the check uses the last
    // one, which was called most recently.
    EXPECT_FALSE(qv_Timer_CountDown(waits.back()));
    EXPECT_FLOAT_EQ(waits.back(), 9.9f);
    for (float& w : waits) qv_Timer_ForgetCountDown(w);
}

struct TimerLog {
    std::vector<std::string> calls;
};
TimerLog g_timerLog;
void LogA(void*) { g_timerLog.calls.push_back("A"); }
void LogB(void*) { g_timerLog.calls.push_back("B"); }
int g_added = 0;
// Adds a timer from within a timer callback, while the due timers are being run.
void AddAnother(void*)
{
    g_timerLog.calls.push_back("C");
    g_added = qv_Timer_Add(0, false, LogA, nullptr);
}

// The number returned is the count of callbacks that ran. A repeating timer runs at most once per
// call and then keeps the remainder: B runs at 60 with 20 left over, has 150 at time 190, and
// keeps 30 after that run.
TEST_F(ClockTest, TimerRecordsRunWhenDue)
{
    g_timerLog.calls.clear();
    qv_Time_Start();
    const int once = qv_Timer_Add(100, false, LogA, nullptr);
    const int every = qv_Timer_Add(40, true, LogB, nullptr);
    ASSERT_GT(once, 0);
    ASSERT_GT(every, 0);
    Frame(30);
    EXPECT_EQ(qv_Timers_RunDue(), 0);
    Frame(30);
    EXPECT_EQ(qv_Timers_RunDue(), 1); // B at 60
    Frame(130);                       // 190: A is due; B is 150 behind and runs once
    EXPECT_EQ(qv_Timers_RunDue(), 2);
    Frame(5);
    EXPECT_EQ(qv_Timers_RunDue(), 0); // B kept only the remainder: 30 + 5
    // Paused frames do not advance timers.
    qv_Time_SetPause(QV_PAUSE_GAME, 1);
    Frame(1000);
    EXPECT_EQ(qv_Timers_RunDue(), 0);
    qv_Time_SetPause(QV_PAUSE_GAME, 0);
    EXPECT_EQ(g_timerLog.calls, (std::vector<std::string>{"B", "A", "B"}));
    EXPECT_FALSE(qv_Timer_Remove(once)); // a one-shot timer frees itself
    EXPECT_TRUE(qv_Timer_Remove(every));

    const int adder = qv_Timer_Add(0, false, AddAnother, nullptr);
    Frame(1);
    EXPECT_EQ(qv_Timers_RunDue(), 1); // the timer added by the callback waits for the next run
    // The new timer has a delay of 0, so it is due at once and needs no further frame.
    EXPECT_EQ(qv_Timers_RunDue(), 1);
    EXPECT_EQ(g_timerLog.calls.back(), "A");
    qv_Timer_Remove(adder);
    qv_Timer_Remove(g_added);

    // 0 stands for no timer, so a negative delay or a missing callback can be told from any number
    // given out.
    EXPECT_EQ(qv_Timer_Add(-1, false, LogA, nullptr), 0);
    EXPECT_EQ(qv_Timer_Add(10, false, nullptr, nullptr), 0);
}

// Fixed-step tasks -------------------------------------------------------------------------

std::vector<std::string> g_trace;
int g_stepsBeforeFalse = -1; // the step that answers false, or -1
bool g_lagAnswer = false;

// The four callbacks below write their arguments into the trace, so that a test can compare the
// whole sequence of calls with its numbers.
bool Step(int64_t period, int64_t due)
{
    g_trace.push_back("step " + std::to_string(period) + " " + std::to_string(due));
    // With -1 each step answers true. Otherwise the counter falls, and the step that brings it to
    // 0 answers false: with 2, the first is true and the second false.
    return g_stepsBeforeFalse < 0 || --g_stepsBeforeFalse > 0;
}
// The due time is the one before any step of this run but after a skip ahead, and the flag is 1
// when steps follow.
void Before(int64_t period, int64_t due, int flag)
{
    g_trace.push_back("before " + std::to_string(period) + " " + std::to_string(due) + " " + std::to_string(flag));
}
// The first value is the due time minus now after the loop, negative when the task is still
// behind. The second is 1 when no step ran, the third when the step limit ended the loop.
void After(int64_t ahead, int none, int limit)
{
    g_trace.push_back("after " + std::to_string(ahead) + " " + std::to_string(none) + " " + std::to_string(limit));
}
// Asked before the steps; answering true makes the task skip ahead instead of catching up.
bool Lag(int64_t due, int64_t now, int64_t period)
{
    g_trace.push_back("lag " + std::to_string(due) + " " + std::to_string(now) + " " + std::to_string(period));
    return g_lagAnswer;
}

using Trace = std::vector<std::string>;

class FixedStepTest : public ClockTest {
protected:
    qvFixedStepTask* task = nullptr;

    void SetUp() override
    {
        // The base setup has to be called by hand, as this override replaces it; without it the
        // source would not be installed and the slots not freed.
        ClockTest::SetUp();
        g_trace.clear();
        g_stepsBeforeFalse = -1;
        g_lagAnswer = false;
    }
    void Add(bool withLag)
    {
        qvFixedStepCallbacks callbacks;
        callbacks.step = Step;
        callbacks.before = Before;
        callbacks.after = After;
        if (withLag) callbacks.lag = Lag;
        task = qv_Clock_AddFixedStepTask(40, callbacks);
        ASSERT_NE(task, nullptr);
        // A new task is held until it is set to running, so without this line the runs would leave
        // an empty trace.
        ASSERT_TRUE(qv_Clock_SetFixedStepTaskState(task, QV_TASK_RUNNING));
    }
    // Clears the trace first, so the result holds the calls of this one run only.
    Trace Run(int64_t now, int64_t game)
    {
        g_trace.clear();
        qv_Clock_RunFixedStepTasksAt(now, game);
        return g_trace;
    }
};

TEST_F(FixedStepTest, AnAddedTaskIsFilledAndHeld)
{
    qvFixedStepCallbacks callbacks;
    callbacks.step = Step;
    qvFixedStepTask* held = qv_Clock_AddFixedStepTask(40, callbacks);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held, qv_Clock_FixedStepSlot(0));
    EXPECT_EQ(held->state, QV_TASK_ADDED);
    // A due time of 0 marks a task whose first step has not been placed yet.
    EXPECT_EQ(held->nextDueMs, 0);
    EXPECT_EQ(held->maxSteps, 10);
    EXPECT_TRUE(Run(1000, 1000).empty()); // state 3 never runs
}

TEST_F(FixedStepTest, FirstStepIsPlacedAfterTheGameTime)
{
    Add(false);
    // Due 0: the first step goes to (ceil(100 / 40) + 1) x 40 = 160.
    EXPECT_EQ(Run(100, 100), (Trace{"before 40 0 1", "step 40 160", "after 60 0 0"}));
    // While the due time is before now, it moves on by one period and the step gets the new value:
    // 160 is before 180, so the step sees 200.
    EXPECT_EQ(Run(180, 180), (Trace{"before 40 160 1", "step 40 200", "after 20 0 0"}));
    EXPECT_EQ(Run(190, 190), (Trace{"before 40 200 0", "after 10 1 0"}));
    EXPECT_EQ(Run(200, 200), (Trace{"before 40 200 0", "after 0 1 0"})); // due equal to now is not due
}

// At game time 0 the first step goes to (0 + 1) x 40 = 40. That is still before now, so the loop
// goes on through 80 and ends at 120, 20 ahead of 100.
TEST_F(FixedStepTest, TheGameTimePlacesTheFirstStepAndNowEndsTheLoop)
{
    Add(false);
    EXPECT_EQ(Run(100, 0),
              (Trace{"before 40 0 1", "step 40 40", "step 40 80", "step 40 120", "after 20 0 0"}));
}

TEST_F(FixedStepTest, WithoutALagCallbackMoreThan500MsBehindSkipsAhead)
{
    Add(false);
    // Any due time other than 0 skips the first placement, which lets a test choose how far behind
    // the task is.
    task->nextDueMs = 200;
    // 500 behind is not lagging: the loop catches up, at most 10 steps.
    EXPECT_EQ(Run(700, 700), (Trace{"before 40 200 1", "step 40 240", "step 40 280", "step 40 320",
                                    "step 40 360", "step 40 400", "step 40 440", "step 40 480",
                                    "step 40 520", "step 40 560", "step 40 600", "after 20 0 1"}));
    // The step limit without a lag callback rounds the due time up to now.
    EXPECT_EQ(task->nextDueMs, 720);
    task->nextDueMs = 200;
    // 700 behind: ((900 - 1) / 40) x 40 = 880.
    EXPECT_EQ(Run(900, 900), (Trace{"before 40 880 1", "step 40 920", "after 20 0 0"}));
}

TEST_F(FixedStepTest, ALagCallbackDecidesAndTheLimitLeavesTheDueTime)
{
    Add(true);
    task->nextDueMs = 200;
    const Trace limited = Run(640, 640);
    // The lag call, the before call, ten steps and the after call make 13 entries.
    ASSERT_EQ(limited.size(), 13u);
    EXPECT_EQ(limited.front(), "lag 200 640 40");
    EXPECT_EQ(limited[1], "before 40 200 1");
    EXPECT_EQ(limited[11], "step 40 600");
    EXPECT_EQ(limited.back(), "after -40 0 1");
    // With a lag callback the due time stays where the tenth step left it, 200 + 10 x 40, and the
    // task is still 40 behind for the next run.
    EXPECT_EQ(task->nextDueMs, 600);

    // Now the callback asks for the skip, although the task is only 50 ms behind. The due time
    // becomes ((650 - 1) / 40) x 40 = 640, and one step leads to 680.
    g_lagAnswer = true;
    EXPECT_EQ(Run(650, 650), (Trace{"lag 600 650 40", "before 40 640 1", "step 40 680", "after 30 0 0"}));
}

// The step that answers false still counts: the due time stays at 280, which is 120 behind, and
// the limit flag is 0 because the task ended the loop itself.
TEST_F(FixedStepTest, AFalseStepEndsTheLoop)
{
    Add(false);
    task->nextDueMs = 200;
    g_stepsBeforeFalse = 2;
    EXPECT_EQ(Run(400, 400), (Trace{"before 40 200 1", "step 40 240", "step 40 280", "after -120 0 0"}));
}

// The frame run passes the game clock both as now and as the game time, so a paused game runs no
// steps and builds up no backlog.
TEST_F(FixedStepTest, TheFrameRunUsesTheGameClock)
{
    Add(false);
    qv_Time_Start();
    Frame(100);
    g_trace.clear();
    qv_Clock_RunFixedStepTasks();
    EXPECT_EQ(g_trace, (Trace{"before 40 0 1", "step 40 160", "after 60 0 0"}));
    qv_Time_SetPause(QV_PAUSE_GAME, 1);
    Frame(1000); // paused: the game clock stays at 100, so nothing is due
    g_trace.clear();
    qv_Clock_RunFixedStepTasks();
    EXPECT_EQ(g_trace, (Trace{"before 40 160 0", "after 60 1 0"}));
}

// A stopped task's slot is handed out again at the same address, so a pointer kept after the stop
// may later refer to another task.
TEST_F(FixedStepTest, TwentySlotsAndStoppingFreesOne)
{
    qvFixedStepCallbacks callbacks;
    callbacks.step = Step;
    std::vector<qvFixedStepTask*> tasks;
    for (int i = 0; i < QV_CLOCK_TASK_SLOTS; ++i) tasks.push_back(qv_Clock_AddFixedStepTask(10 + i, callbacks));
    for (qvFixedStepTask* t : tasks) ASSERT_NE(t, nullptr);
    EXPECT_EQ(qv_Clock_AddFixedStepTask(10, callbacks), nullptr);
    qv_Clock_StopDynamicsTask(tasks[7]);
    EXPECT_EQ(tasks[7]->state, QV_TASK_FREE);
    EXPECT_FALSE(qv_Clock_SetFixedStepTaskState(tasks[7], QV_TASK_RUNNING));
    EXPECT_EQ(qv_Clock_AddFixedStepTask(99, callbacks), tasks[7]);
    // Stopping a null task does nothing, so a caller needs no check of its own.
    qv_Clock_StopDynamicsTask(nullptr);

    EXPECT_FALSE(qv_Clock_SetFixedStepTaskState(tasks[0], 1));
    EXPECT_EQ(qv_Clock_FixedStepSlot(20), nullptr);
    EXPECT_EQ(qv_Clock_FixedStepSlot(-1), nullptr);
}

// The period divides the time and moves the due time forward, so it has to be above zero; a task
// without a step would have nothing to run.
TEST_F(FixedStepTest, BadTasksAreRefused)
{
    qvFixedStepCallbacks callbacks;
    EXPECT_EQ(qv_Clock_AddFixedStepTask(40, callbacks), nullptr); // no step callback
    callbacks.step = Step;
    EXPECT_EQ(qv_Clock_AddFixedStepTask(0, callbacks), nullptr);
    EXPECT_EQ(qv_Clock_AddFixedStepTask(-40, callbacks), nullptr);
}

// Playback: the replay never plays back in this program, but the clock's readers must take the
// recorded values when one does.
TEST_F(FixedStepTest, DuringAPlaybackTheClockGivesTheRecordedValues)
{
    qv_Time_Start();
    Frame(100);
    qvActionReplayState& replay = qv_ActionReplay_State();
    replay.mode = QV_REPLAY_PLAYING;
    replay.playback = true;
    // A negative speed plays backwards, which also turns round the direction of the fixed steps
    // below.
    replay.speed = -1.0f;
    replay.clock[QV_REPLAY_CLOCK_GAME_SECONDS] = 12.5;
    replay.clock[QV_REPLAY_CLOCK_GAME_MS] = 12500;
    replay.clock[QV_REPLAY_CLOCK_FRAME_SECONDS] = 0.0166;
    replay.clock[QV_REPLAY_CLOCK_FRAME_MS] = 16;
    replay.clock[QV_REPLAY_CLOCK_REAL_MS] = 777;
    replay.clock[QV_REPLAY_CLOCK_RENDER_SECONDS] = 3.25;
    EXPECT_FLOAT_EQ(qv_Time_Seconds(), 12.5f);
    EXPECT_EQ(qv_Time_Milliseconds(), 12500);
    EXPECT_FLOAT_EQ(qv_Time_FrameSeconds(), 0.0166f);
    EXPECT_EQ(qv_Time_FrameMilliseconds(), 16);
    EXPECT_EQ(qv_Time_FrameMillisecondsB(), 17); // rounded from the recorded seconds
    EXPECT_EQ(qv_Time_RealMilliseconds(), 777);
    EXPECT_FLOAT_EQ(qv_Time_FrameSecondsB(), 3.25f);
    EXPECT_FLOAT_EQ(qv_Time_RealSecondsNow(), 0.1f); // never recorded
    EXPECT_FLOAT_EQ(qv_ActionReplay_PlaybackRate(), -1.0f);

    // Backwards, the due time walks down towards now.
    Add(false);
    // Each step takes 40 off while the due time is after now: 160 and 120 are still above 110, and
    // 80 ends the loop 30 below it.
    task->nextDueMs = 200;
    EXPECT_EQ(Run(110, 110), (Trace{"before 40 200 1", "step 40 160", "step 40 120", "step 40 80", "after -30 0 0"}));
}

} // namespace
