#include "engine/system/Thread.h"

#include "engine/system/FatalError.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Bounded wait for a flag another thread sets.
bool WaitFor(const std::atomic<bool>& flag, uint32_t ms = 5000)
{
    // The deadline is fixed once, so time spent in Sleep counts towards it. The flag is tested
    // before the clock, so a flag that is already set gives true even with ms at 0.
    const uint64_t end = qv_Sys_MonotonicMs() + ms;
    while (!flag.load()) {
        if (qv_Sys_MonotonicMs() > end) return false;
        Sleep(1);
    }
    return true;
}

// These are globals because the hook is a plain function pointer and cannot carry a test's locals.
// The name is an ordinary array, so it is read only after the thread has been joined.
char g_hookName[32];
std::atomic<int> g_hookCalls{0};
void RecordCrashHook(const char* name)
{
    std::snprintf(g_hookName, sizeof g_hookName, "%s", name);
    ++g_hookCalls;
}

} // namespace

// Needs a process in which nothing has recorded the main thread yet, since the first check expects
// id 0 and the test does not reset the record afterwards.
TEST(Thread, MainThreadIsZeroUntilRecordedThenOnlyThatThread)
{
    EXPECT_EQ(qv_MainThreadId.load(), 0u);
    EXPECT_FALSE(qv_Thread_IsMainThread());
    qv_Thread_RecordMainThread();
    EXPECT_EQ(qv_MainThreadId.load(), qv_Thread_CurrentId());
    EXPECT_TRUE(qv_Thread_IsMainThread());

    // Both start at the value the checks reject, so a body that did not run cannot pass. The
    // thread is declared after them and is therefore destroyed, and joined, before they go.
    std::atomic<bool> otherIsMain{true};
    std::atomic<uint64_t> otherId{0};
    QV::Thread thread = QV::StartThread("other", [&] {
        otherIsMain = qv_Thread_IsMainThread();
        otherId = qv_Thread_CurrentId();
    });
    ASSERT_TRUE(thread.JoinFor(5000));
    EXPECT_FALSE(otherIsMain.load());
    EXPECT_NE(otherId.load(), 0u);
    EXPECT_NE(otherId.load(), qv_Thread_CurrentId());
}

TEST(Thread, StartThreadNamesTheThreadAndRunsTheCrashHook)
{
    // The hook has to be in place before the thread starts, and the counter is reset so that only
    // this thread's call is counted.
    qv_Thread_SetCrashHook(RecordCrashHook);
    g_hookCalls = 0;
    char seen[32] = {};
    // Longer than the system's 15 characters: the start is kept.
    QV::Thread thread = QV::StartThread("qvNameIsLongerThanFifteen", [&] { qv_Thread_GetName(seen, sizeof seen); });
    ASSERT_TRUE(thread.Joinable());
    ASSERT_TRUE(thread.JoinFor(5000));
    // The hook is shared by the process, so it is cleared once the thread has ended; threads of
    // later tests would otherwise still reach RecordCrashHook.
    qv_Thread_SetCrashHook(nullptr);

    EXPECT_STREQ(seen, "qvNameIsLongerT");
    EXPECT_EQ(g_hookCalls.load(), 1);
    EXPECT_STREQ(g_hookName, "qvNameIsLongerT");
    EXPECT_TRUE(thread.Finished());
    EXPECT_FALSE(thread.Failed());
    EXPECT_FALSE(thread.Joinable());
}

TEST(Thread, BodyAllocatesThroughTheEngineAfterRegistering)
{
    // Appending one character at a time outgrows the string's inner buffer and reallocates several
    // times, so the heap is used on the new thread and not only on the one that started it.
    std::atomic<size_t> total{0};
    QV::Thread thread = QV::StartThread("alloc", [&] {
        std::string text;
        for (int i = 0; i < 1000; ++i) text += char('a' + i % 26);
        total = text.size();
    });
    ASSERT_TRUE(thread.JoinFor(5000));
    EXPECT_EQ(total.load(), 1000u);
    EXPECT_FALSE(thread.Failed());
}

// Whatever escapes a body ends that thread only, and the log line names the thread and the error.
TEST(Thread, EscapingExceptionsEndOnlyThatThreadAndAreLogged)
{
    struct Case {
        // Serves as the thread's name too, and the log must hold it in single quotes, for example
        // 'fatal'.
        const char* name;
        void (*raise)();
        // An exception derived from std::exception is logged with its message; the thrown 42 has
        // none, so the text "unknown type" is expected instead.
        const char* logged;
    };
    const Case cases[] = {
        {"runtime", [] { throw std::runtime_error("disk on fire"); }, "disk on fire"},
        {"fatal", [] { throw QV::FatalError("Whoops!", "Didnt expect to get here"); }, "Didnt expect to get here"},
        {"integer", [] { throw 42; }, "unknown type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture begins before the thread starts, so that no log line can slip out ahead of
        // it.
        testing::internal::CaptureStderr();
        QV::Thread thread = QV::StartThread(c.name, c.raise);
        // The result is kept and checked only after the capture has been closed. Asserting here
        // would leave the test with the capture still open, and GoogleTest allows one at a time.
        const bool ended = thread.JoinFor(5000);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ended);
        EXPECT_TRUE(thread.Failed());
        EXPECT_TRUE(thread.Finished());
        EXPECT_NE(log.find(std::string("'") + c.name + "'"), std::string::npos) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

// pthread_exit unwinds with a special exception that must pass through the runner.
TEST(Thread, ThreadExitPassesThroughAndStillCleansUp)
{
    // With glibc, a catch-all handler that swallows this unwinding aborts the whole process, so
    // reaching the checks below already shows that the runner let it through.
    QV::Thread thread = QV::StartThread("exiting", [] { pthread_exit(nullptr); });
    ASSERT_TRUE(thread.JoinFor(5000));
    EXPECT_TRUE(thread.Finished());
}

TEST(Thread, JoinForGivesUpOnARunningThreadAndJoinsOnceItEnds)
{
    // The body waits for this flag, so the 5 ms join must time out and leave the handle joinable.
    // Its own limit of 10000 ms ends the thread even if the flag were not set.
    std::atomic<bool> release{false};
    QV::Thread thread = QV::StartThread("waiting", [&] { WaitFor(release, 10000); });
    EXPECT_FALSE(thread.JoinFor(5));
    EXPECT_TRUE(thread.Joinable());
    release = true;
    EXPECT_TRUE(thread.JoinFor(5000));
    EXPECT_FALSE(thread.Joinable());
}

TEST(Thread, MovedHandleOwnsTheThreadAndDestructionJoins)
{
    std::atomic<int> runs{0};
    {
        QV::Thread first = QV::StartThread("moved", [&] { ++runs; });
        // The thread may be in any state at this moment, hence the check for joinable or finished
        // on the new owner; the emptied handle must not be joinable in either case.
        QV::Thread second = std::move(first);
        EXPECT_FALSE(first.Joinable());
        EXPECT_TRUE(second.Joinable() || second.Finished());
    }
    // Nobody joined explicitly, so a count of 1 here depends on the destructor of the second
    // handle having waited for the body.
    EXPECT_EQ(runs.load(), 1);
}

TEST(CriticalSection, TheHolderMayEnterAgainOthersWaitUntilFullyLeft)
{
    QV::CriticalSection section;
    // The attempt is made on another thread because the holder itself would be let in again.
    // TryEnter returns at once when refused, so the probe ends, and a successful entry is left
    // again to keep the section free for the next probe.
    auto otherCanEnter = [&] {
        std::atomic<bool> entered{false};
        QV::Thread probe = QV::StartThread("probe", [&] {
            if (section.TryEnter()) {
                entered = true;
                section.Leave();
            }
        });
        probe.JoinFor(5000);
        return entered.load();
    };

    // The holder's depth goes 1 here, 2 with the guard, 1 after the inner scope and 0 after Leave;
    // only at 0 may the probe get in.
    section.Enter();
    {
        QV::CriticalSectionGuard again(section); // recursion: no deadlock
        EXPECT_FALSE(otherCanEnter());
    }
    EXPECT_FALSE(otherCanEnter()); // still held once
    section.Leave();
    EXPECT_TRUE(otherCanEnter());
}

TEST(CriticalSection, GuardLeavesWhenAnExceptionPasses)
{
    QV::CriticalSection section;
    try {
        QV::CriticalSectionGuard hold(section);
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    // Probed from a second thread, since this one could enter again even if the guard had kept its
    // hold.
    std::atomic<bool> entered{false};
    QV::Thread probe = QV::StartThread("probe", [&] {
        if (section.TryEnter()) {
            entered = true;
            section.Leave();
        }
    });
    ASSERT_TRUE(probe.JoinFor(5000));
    EXPECT_TRUE(entered.load());
}

TEST(Processor, CountIsTheProcessorsTheProcessMayUse)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // The expected count is the size of the affinity mask, not of the machine: a process limited
    // to 2 of 8 processors expects 2.
    ASSERT_EQ(sched_getaffinity(getpid(), sizeof allowed, &allowed), 0);
    EXPECT_EQ(GetProcessorCount(), CPU_COUNT(&allowed));
    EXPECT_GE(GetProcessorCount(), 1);
}

TEST(Processor, AffinityBindsToAllowedProcessorsAndRefusesOthers)
{
    std::atomic<bool> done{false};
    bool boundOk = false, emptyRefused = false, absentRefused = false, idealOk = false, badIdealRefused = false;
    int boundTo = -1, countAfter = 0;
    // On a thread of its own, so the test program's affinity is left alone.
    QV::Thread thread = QV::StartThread("affinity", [&] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        // The affinity argument is a 64-bit mask, so only processors 0 to 63 can be named. If none
        // of them is allowed the body returns early, and the check of done fails the test.
        int first = 0;
        while (first < 64 && !CPU_ISSET(first, &allowed)) ++first;
        if (first == 64) return;
        // Processor 2, for example, becomes mask 4. The mask is then read back from the system, so
        // the binding is proved by more than the return value.
        boundOk = qv_Thread_SetAffinity(uint64_t(1) << first);
        cpu_set_t now;
        CPU_ZERO(&now);
        sched_getaffinity(0, sizeof now, &now);
        if (CPU_COUNT(&now) == 1 && CPU_ISSET(first, &now)) boundTo = first;
        countAfter = GetProcessorCount(); // the process's count, not this thread's
        emptyRefused = !qv_Thread_SetAffinity(0);
        // Processors are numbered from 0, so with 8 configured bit 8 names an absent one. From 64
        // on no such bit exists and the shift would be undefined, so that part is skipped.
        const long configured = sysconf(_SC_NPROCESSORS_CONF);
        absentRefused = configured >= 64 || !qv_Thread_SetAffinity(uint64_t(1) << configured);
        idealOk = qv_Thread_SetIdealProcessor(first);
        badIdealRefused = !qv_Thread_SetIdealProcessor(-1) && !qv_Thread_SetIdealProcessor(4096);
        done = true;
    });
    ASSERT_TRUE(thread.JoinFor(5000));
    ASSERT_TRUE(done.load());
    EXPECT_TRUE(boundOk);
    EXPECT_GE(boundTo, 0);
    EXPECT_EQ(countAfter, GetProcessorCount());
    EXPECT_TRUE(emptyRefused);
    EXPECT_TRUE(absentRefused);
    EXPECT_TRUE(idealOk);
    EXPECT_TRUE(badIdealRefused);
}

TEST(Clock, MonotonicNeverGoesBackAndSleepWaitsAtLeastItsTime)
{
    const uint64_t before = qv_Sys_MonotonicUs();
    Sleep(3);
    const uint64_t after = qv_Sys_MonotonicUs();
    EXPECT_GE(after - before, 3000u);
    uint64_t last = qv_Sys_MonotonicMs();
    for (int i = 0; i < 1000; ++i) {
        const uint64_t now = qv_Sys_MonotonicMs();
        // Equal readings are allowed, as many turns of the loop fall within one millisecond.
        ASSERT_GE(now, last);
        last = now;
    }
    Sleep(0); // a yield
}

TEST(Library, LoadsByNameFindsSymbolsAndReportsMisses)
{
    void* maths = qv_Library_Load("libm.so.6");
    ASSERT_NE(maths, nullptr) << qv_Library_LastError();
    using Cosine = double (*)(double);
    auto cosine = reinterpret_cast<Cosine>(qv_Library_GetSymbol(maths, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);

    EXPECT_EQ(qv_Library_GetSymbol(maths, "no_such_symbol_here"), nullptr);
    EXPECT_STRNE(qv_Library_LastError(), "");
    qv_Library_Free(maths);

    // Wrapping the pointer gives the braced list below a single element type, so that nullptr can
    // stand beside the string literals.
    struct Miss {
        const char* name;
    };
    for (const Miss& miss : {Miss{"no_such_library_anywhere"}, Miss{"/nonexistent/libx.so"}, Miss{""}, Miss{nullptr}}) {
        EXPECT_EQ(qv_Library_Load(miss.name), nullptr);
        EXPECT_STRNE(qv_Library_LastError(), "");
    }
    EXPECT_EQ(qv_Library_GetSymbol(nullptr, "cos"), nullptr);
    qv_Library_Free(nullptr);
}

TEST(ComputerName, IsTheHostNameAndReportsTheSizeNeeded)
{
    char expected[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(expected, sizeof expected - 1), 0);
    const uint32_t length = uint32_t(std::strlen(expected));

    char name[HOST_NAME_MAX + 1];
    // Goes in as the buffer's capacity and comes out as the length without the terminator. On
    // failure it comes out as the capacity needed, terminator included: for "host", 4 and 5.
    uint32_t size = sizeof name;
    ASSERT_TRUE(GetComputerNameA(name, &size));
    EXPECT_STREQ(name, expected);
    EXPECT_EQ(size, length);

    char tiny[1];
    size = sizeof tiny;
    EXPECT_FALSE(GetComputerNameA(tiny, &size));
    EXPECT_EQ(size, length + 1);
    EXPECT_FALSE(GetComputerNameA(name, nullptr));
}
