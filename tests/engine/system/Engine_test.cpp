// qv_Shutdown leaves the memory manager shut down for the whole process, so every test that
// starts the engine runs its body in a child process (EXPECT_EXIT) and reports failures through
// its exit status and standard error.
#include "engine/system/Engine.h"

#include "engine/system/ErrorCodes.h"
#include "engine/system/Jobs.h"
#include "engine/system/Memory.h"
#include "engine/system/Thread.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <stdexcept>

namespace {

// The trace of hook calls, in a fixed buffer: it is read after the memory manager has gone.
char g_trace[512];

// Appends the step and a space to g_trace. The bound leaves room for the terminating zero: after
// "+B +D " (6 characters) up to 512 - 6 - 1 = 505 more fit, and a longer trace is cut short
// instead of overrunning the buffer.
void Trace(const char* step)
{
    std::strncat(g_trace, step, sizeof g_trace - std::strlen(g_trace) - 1);
    std::strncat(g_trace, " ", sizeof g_trace - std::strlen(g_trace) - 1);
}

// In the child: a failed check ends it with status 1 and says why.
void Check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "check failed: %s (trace: %s)\n", what, g_trace);
    std::fflush(stderr);
    // _Exit runs no exit handlers or static destructors and need not flush streams, hence the
    // fflush before it.
    std::_Exit(1);
}

// Compares the whole trace, including the space after the last step, so expected strings end in a
// space. The trace is not cleared here; a test sets g_trace[0] to 0 when it wants to look at the
// next phase alone.
void CheckTrace(const char* expected)
{
    if (std::strcmp(g_trace, expected) == 0) return;
    std::fprintf(stderr, "trace '%s', expected '%s'\n", g_trace, expected);
    std::fflush(stderr);
    std::_Exit(1);
}

// Ends the child with the status that ExitedWithCode(0) expects. A body that ran to its end
// without exiting would count as a failed death test.
void Done()
{
    std::fflush(stdout);
    std::_Exit(0);
}

// The traced hooks write + on start and - on stop, so one string shows both the order and which
// starts were undone. A result of 0 lets the start-up go on to the next hook.
int StartA(const qvStartupSettings&)
{
    Trace("+A");
    return 0;
}
int StartB(const qvStartupSettings&)
{
    Trace("+B");
    return 0;
}
int StartC(const qvStartupSettings&)
{
    Trace("+C");
    return 0;
}
int StartD(const qvStartupSettings&)
{
    Trace("+D");
    return 0;
}
// Returns a distinctive code, so the test can tell that qv_Startup and the last error carry the
// hook's own value.
int FailWith42(const qvStartupSettings&)
{
    Trace("+F");
    return 42;
}
int ThrowOnStart(const qvStartupSettings&)
{
    Trace("+T");
    throw std::runtime_error("start-up broke");
}
void StopA() { Trace("-A"); }
void StopB() { Trace("-B"); }
void StopC() { Trace("-C"); }
void StopD() { Trace("-D"); }
// Paired with the hooks that fail or throw. Their expected traces hold no "-F", as a hook whose
// start did not complete must not be stopped.
void StopF() { Trace("-F"); }
void StopLate() { Trace("-L"); }

void Frame1() { Trace("f1"); }
void Frame2() { Trace("f2"); }
void Frame3() { Trace("f3"); }

// Start-up hooks see the engine already holding its foundation.
bool g_foundationUp = false;
int CheckFoundation(const qvStartupSettings& settings)
{
    // The result is kept in a flag and not traced, so the expected traces hold the lettered hooks
    // only. The hook returns 0 even when a condition is false; the test must check the flag
    // itself. The settings part holds only for a start-up given 24 channels and noSound.
    g_foundationUp = qv_Thread_IsMainThread() && qv_Jobs_Running() && qv_Mem_State() == QV_MEM_STATE_RUNNING &&
                     settings.soundChannels == 24 && settings.noSound;
    return 0;
}

qvStartupSettings TestSettings()
{
    qvStartupSettings settings;
    // A fixed count lets a test compare the number of workers with a known value.
    settings.jobWorkers = 2;
    return settings;
}

class Engine : public testing::Test {
protected:
    void SetUp() override
    {
        // In this style the child runs the test binary afresh up to the death test, instead of
        // carrying on from a bare fork, so it does not inherit a half-copied set of threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        g_trace[0] = 0;
    }
};

} // namespace

// Hooks are added with keys 300, 100, 200, 100 and 50, and must start as 50, 100 (B), 100 (D),
// 200, 300. The hook with key 50 leaves no trace, which gives "+B +D +C +A ". Shut-down reverses
// this, equal keys included, so D stops before B.
TEST_F(Engine, StartUpRunsHooksByOrderKeyAndShutDownReversesThem)
{
    EXPECT_EXIT(
        {
            qv_Engine_AddSubsystem(300, "A", StartA, StopA);
            qv_Engine_AddSubsystem(100, "B", StartB, StopB);
            qv_Engine_AddSubsystem(200, "C", StartC, StopC);
            qv_Engine_AddSubsystem(100, "D", StartD, StopD); // same key as B: after it
            qv_Engine_AddSubsystem(50, "check", CheckFoundation, nullptr);
            qvStartupSettings settings = TestSettings();
            settings.soundChannels = 24;
            settings.noSound = true;

            Check(qv_MainThreadId.load() == 0, "main thread unrecorded before start-up");
            Check(qv_Startup(settings) == QV_OK, "start-up succeeds");
            CheckTrace("+B +D +C +A ");
            Check(g_foundationUp, "main thread, pool, memory and settings are up before the hooks");
            Check(qv_MainThreadId.load() == qv_Thread_CurrentId(), "main thread recorded");
            Check(qv_Engine_Running(), "running");
            Check(qv_Jobs_WorkerCount() == 2, "two workers as asked");
            Check(qv_Engine_Settings().soundChannels == 24, "settings kept");
            Check(qv_Startup(settings) == QV_ERR_INVALID_PARAM, "a second start-up is refused");

            g_trace[0] = 0;
            qv_Shutdown();
            CheckTrace("-A -C -D -B ");
            Check(!qv_Engine_Running(), "stopped");
            Check(!qv_Jobs_Running(), "pool stopped");
            Check(qv_Mem_State() == QV_MEM_STATE_SHUTDOWN, "memory manager shut down last");
            Check(qv_Startup(settings) == QV_ERR_INVALID_PARAM, "no start-up after shut-down");
            qv_Shutdown(); // again: nothing
            Done();
        },
        testing::ExitedWithCode(0), "");
}

// A starts, the stop-only hook at 150 is passed, and F fails at 200, so C at 300 is never reached.
// Undoing runs backwards from the step before F: "-D -A ". The shut-down that follows must trace
// nothing and leave the memory manager usable, or the second start-up in the same process could
// not succeed.
TEST_F(Engine, AFailingHookUndoesTheStepsAlreadyTakenAndReturnsItsCode)
{
    EXPECT_EXIT(
        {
            qv_Engine_AddSubsystem(100, "A", StartA, StopA);
            qv_Engine_AddSubsystem(150, "stop-only", nullptr, StopD);
            const int failing = qv_Engine_AddSubsystem(200, "F", FailWith42, StopF);
            qv_Engine_AddSubsystem(300, "C", StartC, StopC);

            Check(qv_Startup(TestSettings()) == 42, "the hook's code");
            Check(qv_GetLastError() == 42, "and the last error");
            CheckTrace("+A +F -D -A ");
            Check(!qv_Engine_Running(), "not running");
            Check(!qv_Jobs_Running(), "pool stopped again");
            Check(qv_Mem_State() == QV_MEM_STATE_RUNNING, "memory stays up after a failed start-up");
            g_trace[0] = 0;
            qv_Shutdown();
            CheckTrace("");

            // Mended, the engine starts and stops fully.
            Check(qv_Engine_RemoveHook(failing), "remove");
            Check(!qv_Engine_RemoveHook(failing), "removed once");
            Check(qv_Startup(TestSettings()) == QV_OK, "second start-up");
            CheckTrace("+A +C ");
            g_trace[0] = 0;
            qv_Shutdown();
            CheckTrace("-C -D -A ");
            Done();
        },
        testing::ExitedWithCode(0), "");
}

// An exception must undo the same steps as an error code: T has traced its start but not completed
// it, so only A is stopped. The exception then still has to reach the caller of qv_Startup.
TEST_F(Engine, AThrowingHookUndoesTheStepsAndPassesTheException)
{
    EXPECT_EXIT(
        {
            qv_Engine_AddSubsystem(100, "A", StartA, StopA);
            qv_Engine_AddSubsystem(200, "T", ThrowOnStart, StopF);
            bool thrown = false;
            try {
                qv_Startup(TestSettings());
            } catch (const std::runtime_error&) {
                thrown = true;
            }
            Check(thrown, "exception passed on");
            CheckTrace("+A +T -A ");
            Check(!qv_Engine_Running() && !qv_Jobs_Running(), "nothing left running");
            Done();
        },
        testing::ExitedWithCode(0), "");
}

// A hook without a start function has nothing to wait for, so its stop runs at the coming
// shut-down, and before A's because 200 is above 100. The hook at 300 has a start that never ran,
// so no "-C" may appear.
TEST_F(Engine, AStopOnlyHookAddedWhileRunningTakesPartInShutDown)
{
    EXPECT_EXIT(
        {
            qv_Engine_AddSubsystem(100, "A", StartA, StopA);
            Check(qv_Startup(TestSettings()) == QV_OK, "start-up");
            qv_Engine_AddSubsystem(200, "late", nullptr, StopLate);
            qv_Engine_AddSubsystem(300, "late start", StartC, StopC); // waits for the next start-up
            g_trace[0] = 0;
            qv_Shutdown();
            CheckTrace("-L -A ");
            Done();
        },
        testing::ExitedWithCode(0), "");
}

// The hooks are added as sound, clock, console but must run as clock, console, sound, which shows
// that the order value decides. Frames before start-up and after shut-down must trace nothing, and
// removing a hook while running takes effect in the next frame.
TEST_F(Engine, FrameHooksRunInOrderEachFrameOnlyWhileRunning)
{
    EXPECT_EXIT(
        {
            qv_Engine_AddFrameHook(QV_FRAME_ORDER_SOUND, "sound", Frame3);
            qv_Engine_AddFrameHook(QV_FRAME_ORDER_CLOCK, "clock", Frame1);
            const int console = qv_Engine_AddFrameHook(QV_FRAME_ORDER_CONSOLE, "console", Frame2);
            qv_UpdateFrame();
            CheckTrace("");
            Check(qv_Startup(TestSettings()) == QV_OK, "start-up");
            qv_UpdateFrame();
            qv_UpdateFrame();
            CheckTrace("f1 f2 f3 f1 f2 f3 ");
            qv_Engine_RemoveHook(console);
            g_trace[0] = 0;
            qv_UpdateFrame();
            CheckTrace("f1 f3 ");
            qv_Shutdown();
            g_trace[0] = 0;
            qv_UpdateFrame();
            CheckTrace("");
            Done();
        },
        testing::ExitedWithCode(0), "");
}

// Wide case mapping beyond ASCII needs the UTF-8 character type the start-up selects.
TEST_F(Engine, StartUpSelectsAUtf8CharacterType)
{
    EXPECT_EXIT(
        {
            Check(qv_Startup(TestSettings()) == QV_OK, "start-up");
            const char* ctype = std::setlocale(LC_CTYPE, nullptr);
            if (std::strcmp(ctype, "C") != 0) {
                // Where the character type is still plain "C", these checks are skipped, since
                // mapping beyond ASCII cannot be relied on there.
                Check(std::strcmp(ctype, "C.UTF-8") == 0, "C.UTF-8 selected");
                Check(std::towupper(L'\u00e9') == L'\u00c9', "e acute upper-cases");
                Check(std::towupper(L'\u0436') == L'\u0416', "zhe upper-cases");
            }
            qv_Shutdown();
            Done();
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(Engine, RegistrationRefusesEmptyHooksAndAFullTable)
{
    // An id of 0 means refusal, and the reason is in the last error. Accepted hooks get ids above
    // 0.
    EXPECT_EQ(qv_Engine_AddSubsystem(1, "empty", nullptr, nullptr), 0);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(qv_Engine_AddFrameHook(1, "empty", nullptr), 0);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_INVALID_PARAM);
    EXPECT_FALSE(qv_Engine_RemoveHook(-5));

    // This test registers in the parent process, not in a child. Filling the table to exactly
    // QV_ENGINE_MAX_HOOKS works only if no other hook is registered there, so a test that adds
    // hooks outside a child must remove them again.
    int ids[QV_ENGINE_MAX_HOOKS];
    for (int i = 0; i < QV_ENGINE_MAX_HOOKS; ++i) {
        ids[i] = qv_Engine_AddFrameHook(i, "filler", Frame1);
        ASSERT_GT(ids[i], 0);
    }
    EXPECT_EQ(qv_Engine_AddFrameHook(0, "one too many", Frame1), 0);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_NO_MEMORY);
    for (int id : ids) EXPECT_TRUE(qv_Engine_RemoveHook(id));
    // A registration after the removals shows that freed places can be used again.
    const int again = qv_Engine_AddFrameHook(0, "room again", Frame1);
    EXPECT_GT(again, 0);
    EXPECT_TRUE(qv_Engine_RemoveHook(again));
}
