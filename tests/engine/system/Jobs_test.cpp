/*
 * Exercises the engine's task queue: the main list, drained by the thread that calls
 * qv_Jobs_RunPending, the worker list, drained by pool threads, and the running list, which holds
 * started tasks. The tests create small Task subclasses with new, attach a qvTaskStatus where the
 * outcome matters, and submit them; running or discarding a task also deletes it. The lists and
 * the pool are shared by the whole process, so the fixture stops the pool and empties the lists
 * after a test. Tasks refer to locals of the test body, so a test has to run, discard or outwait
 * its tasks before it returns.
 */
#include "engine/system/Jobs.h"

#include "engine/system/ErrorCodes.h"
#include "engine/system/FatalError.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs are recorded by task number, destructions counted.
struct Journal {
    // Pushed to without a lock, so only tasks that run on the test's own thread may write here.
    // Where a RecordingTask is queued while workers exist, the test expects it never to run.
    std::vector<int> runs;
    std::atomic<int> destroyed{0};
    std::atomic<int> ran{0};
};

class RecordingTask : public QV::Task {
public:
    // Keeps a reference to the journal, and the destructor writes to it too. A task left for
    // TearDown to discard would write to a journal that is already gone.
    RecordingTask(Journal& journal, int number, uint32_t flags, bool result = true)
        : QV::Task(flags), m_journal(journal), m_number(number), m_result(result)
    {
    }
    ~RecordingTask() override { ++m_journal.destroyed; }
    bool Run() override
    {
        m_journal.runs.push_back(m_number);
        ++m_journal.ran;
        // A false result must leave the status's done byte at 0, though started is 1.
        return m_result;
    }

private:
    Journal& m_journal;
    int m_number;
    bool m_result;
};

// Worker tasks only count: the vector is not shared between threads.
class CountingTask : public QV::Task {
public:
    explicit CountingTask(std::atomic<int>& count) : m_count(count) {}
    bool Run() override
    {
        ++m_count;
        return true;
    }

private:
    std::atomic<int>& m_count;
};

// Holds its worker until released (bounded), then counts its destruction.
class BlockingTask : public QV::Task {
public:
    BlockingTask(std::atomic<bool>& release, std::atomic<bool>& destroyed) : m_release(release), m_destroyed(destroyed) {}
    // Deletion comes after Run has returned, so a test that sees this flag knows the worker is
    // past the blocking loop.
    ~BlockingTask() override { m_destroyed = true; }
    bool Run() override
    {
        // Gives up after 10 seconds, so a test that fails before it sets release does not hold the
        // worker for good.
        const uint64_t end = qv_Sys_MonotonicMs() + 10000;
        while (!m_release.load() && qv_Sys_MonotonicMs() < end) Sleep(1);
        return true;
    }

private:
    std::atomic<bool>& m_release;
    std::atomic<bool>& m_destroyed;
};

class ThrowingTask : public QV::Task {
public:
    explicit ThrowingTask(int kind) : m_kind(kind) {}
    bool Run() override
    {
        // Kind 0 throws a standard exception, any other kind the engine's own, so that a worker
        // can be tried with both.
        if (m_kind == 0) throw std::runtime_error("task broke");
        throw QV::FatalError("Whoops!", "Didnt expect to get here");
    }

private:
    int m_kind;
};

// Polls about once a millisecond until done() holds or the time is up. The condition is tested
// before the clock, so one that already holds succeeds even with ms at 0.
template <class Predicate>
bool WaitUntil(Predicate done, uint32_t ms = 10000)
{
    const uint64_t end = qv_Sys_MonotonicMs() + ms;
    while (!done()) {
        if (qv_Sys_MonotonicMs() > end) return false;
        Sleep(1);
    }
    return true;
}

// Every test leaves the pool stopped and the lists empty.
class Jobs : public testing::Test {
protected:
    void TearDown() override
    {
        // The workers are stopped before the lists are emptied, so that none takes a task in
        // between. The running list is only checked: a test that takes a task with
        // qv_Jobs_TakeNext must run or delete it itself.
        qv_Jobs_Stop(5000);
        qv_Jobs_Discard(qv_Jobs_MainList());
        qv_Jobs_Discard(qv_Jobs_WorkerList());
        EXPECT_EQ(qv_Jobs_RunningList()->Count(), 0);
    }
};

} // namespace

TEST_F(Jobs, MainListRunsInQueueOrderAndRecordsEachOutcome)
{
    Journal journal;
    const bool results[] = {true, false, true, true, false};
    qvTaskStatus status[5];
    for (int i = 0; i < 5; ++i) {
        // The main-thread flag is what makes qv_Jobs_Submit choose the main list; with flags 0 a
        // task goes to the worker list.
        auto* task = new RecordingTask(journal, i, QV_TASK_MAIN_THREAD, results[i]);
        task->SetStatus(&status[i]);
        ASSERT_EQ(qv_Jobs_Submit(task), QV_OK);
        EXPECT_EQ(task->List(), qv_Jobs_MainList());
    }
    EXPECT_EQ(qv_Jobs_MainList()->Count(), 5);

    // The return value counts the tasks run, whatever they returned: two of these five return
    // false and still count.
    EXPECT_EQ(qv_Jobs_RunPending(), 5);
    EXPECT_EQ(journal.runs, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(journal.destroyed.load(), 5);
    EXPECT_EQ(qv_Jobs_MainList()->Count(), 0);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(status[i].started.load(), 1);
        // Task 1 returns false, so its block ends with started 1 and done 0, while task 0 ends
        // with both at 1.
        EXPECT_EQ(status[i].done.load(), results[i] ? 1 : 0);
        EXPECT_EQ(status[i].task.load(), nullptr); // no pointer to a deleted task
    }
    EXPECT_EQ(qv_Jobs_RunPending(), 0);
}

TEST_F(Jobs, TasksQueuedWhileRunningPendingRunInTheSameCall)
{
    Journal journal;
    class Spawner : public QV::Task {
    public:
        explicit Spawner(Journal& journal) : QV::Task(QV_TASK_MAIN_THREAD), m_journal(journal) {}
        bool Run() override
        {
            m_journal.runs.push_back(0);
            // Submitted from inside Run, while RunPending is still working through the list. At
            // that moment task 1 is already waiting, so task 2 lands behind it and the order is 0,
            // 1, 2.
            qv_Jobs_Submit(new RecordingTask(m_journal, 2, QV_TASK_MAIN_THREAD));
            return true;
        }

    private:
        Journal& m_journal;
    };
    qv_Jobs_Submit(new Spawner(journal));
    qv_Jobs_Submit(new RecordingTask(journal, 1, QV_TASK_MAIN_THREAD));
    EXPECT_EQ(qv_Jobs_RunPending(), 3);
    EXPECT_EQ(journal.runs, (std::vector<int>{0, 1, 2}));
}

TEST_F(Jobs, EnqueueTakesTheTaskOffItsListFirst)
{
    Journal journal;
    auto* a = new RecordingTask(journal, 1, 0);
    auto* b = new RecordingTask(journal, 2, 0);
    ASSERT_EQ(qv_Jobs_Enqueue(a, qv_Jobs_WorkerList()), QV_OK);
    // Enqueue goes by the list it is given, not by the flags: both tasks have flags 0 and would go
    // to the worker list through Submit.
    ASSERT_EQ(qv_Jobs_Enqueue(b, qv_Jobs_MainList()), QV_OK);
    ASSERT_EQ(qv_Jobs_Enqueue(a, qv_Jobs_MainList()), QV_OK); // moved, not doubled
    EXPECT_EQ(qv_Jobs_WorkerList()->Count(), 0);
    EXPECT_EQ(qv_Jobs_MainList()->Count(), 2);
    // The main list held b, then a. Moving b to the back gives a, then b, hence the runs 1, 2
    // below.
    ASSERT_EQ(qv_Jobs_Enqueue(b, qv_Jobs_MainList()), QV_OK); // to the back of its own list
    EXPECT_EQ(qv_Jobs_MainList()->Count(), 2);
    qv_Jobs_RunPending();
    EXPECT_EQ(journal.runs, (std::vector<int>{1, 2}));
}

TEST_F(Jobs, EnqueueRefusesBadRequests)
{
    Journal journal;
    QV::JobList foreign;
    auto* task = new RecordingTask(journal, 1, 0);
    struct Case {
        const char* what;
        QV::Task* task;
        QV::JobList* list;
    };
    const Case cases[] = {
        {"null task", nullptr, qv_Jobs_MainList()},
        {"null list", task, nullptr},
        {"running list", task, qv_Jobs_RunningList()},
        {"foreign list", task, &foreign},
    };
    // The same task is offered in three of the cases, so a refusal must neither link it to a list
    // nor delete it. The List() check after the loop confirms the first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qv_Jobs_Enqueue(c.task, c.list), QV_ERR_INVALID_PARAM);
        EXPECT_EQ(qv_GetLastError(), QV_ERR_INVALID_PARAM);
    }
    EXPECT_EQ(task->List(), nullptr);

    // A task taken by a thread is that thread's to run and delete.
    qvTaskStatus status;
    task->SetStatus(&status);
    // No pool is running, so the task stays on the worker list until TakeNext claims it.
    qv_Jobs_Submit(task);
    ASSERT_EQ(qv_Jobs_TakeNext(&status), task);
    EXPECT_EQ(qv_Jobs_Enqueue(task, qv_Jobs_MainList()), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(task->List(), qv_Jobs_RunningList());
    // Runs and deletes the task, which also clears the running list for TearDown. It has to happen
    // while status and journal are still alive.
    qv_Jobs_RunNow(task);
}

TEST_F(Jobs, TakeNextGivesAQueuedTaskOnceAndNoneAfterItIsStartedOrGone)
{
    Journal journal;
    qvTaskStatus status;
    auto* task = new RecordingTask(journal, 7, QV_TASK_MAIN_THREAD);
    task->SetStatus(&status);
    // SetStatus alone ties the block to the task, but a task on no list cannot be taken.
    EXPECT_EQ(qv_Jobs_TakeNext(&status), nullptr); // not queued yet
    qv_Jobs_Submit(task);

    // Taking claims the task through its status block: it leaves its list, moves to the running
    // list and is marked started in one call. Whoever took it must then run or delete it, because
    // RunPending no longer sees it.
    ASSERT_EQ(qv_Jobs_TakeNext(&status), task);
    EXPECT_EQ(status.started.load(), 1);
    EXPECT_EQ(status.done.load(), 0);
    EXPECT_EQ(task->List(), qv_Jobs_RunningList());
    EXPECT_EQ(qv_Jobs_MainList()->Count(), 0);
    EXPECT_EQ(qv_Jobs_TakeNext(&status), nullptr); // started
    EXPECT_EQ(qv_Jobs_RunPending(), 0);            // no longer on the main list

    qv_Jobs_RunNow(task);
    EXPECT_EQ(journal.runs, (std::vector<int>{7}));
    EXPECT_EQ(status.done.load(), 1);
    EXPECT_EQ(status.task.load(), nullptr);
    EXPECT_EQ(qv_Jobs_TakeNext(&status), nullptr); // deleted

    // A task deleted unrun (discarded) leaves no pointer behind either.
    qvTaskStatus discarded;
    auto* dropped = new RecordingTask(journal, 8, 0);
    dropped->SetStatus(&discarded);
    qv_Jobs_Submit(dropped);
    // Discard deletes the task without running it and returns how many it removed. The block's
    // task pointer must be cleared by the deletion, or the TakeNext below would follow a dead
    // pointer.
    EXPECT_EQ(qv_Jobs_Discard(qv_Jobs_WorkerList()), 1);
    EXPECT_EQ(discarded.task.load(), nullptr);
    EXPECT_EQ(discarded.started.load(), 0);
    EXPECT_EQ(qv_Jobs_TakeNext(&discarded), nullptr);
    EXPECT_EQ(qv_Jobs_TakeNext(nullptr), nullptr);
}

TEST_F(Jobs, WaitStatusTakesBackUnstartedTasksWaitsForRunningOnesAndSkipsEmptyBlocks)
{
    Journal journal;
    // Queued on the worker list with no workers: each is taken back and run here, in block order.
    qvTaskStatus a, b, empty, discarded;
    auto* first = new RecordingTask(journal, 1, 0);
    auto* second = new RecordingTask(journal, 2, 0);
    first->SetStatus(&a);
    second->SetStatus(&b);
    // Submitted in the opposite order to the blocks, so the runs 1, 2 show that the wait goes by
    // block order and not by queue order.
    qv_Jobs_Submit(second);
    qv_Jobs_Submit(first);
    auto* dropped = new RecordingTask(journal, 3, 0);
    dropped->SetStatus(&discarded);
    qv_Jobs_Submit(dropped);
    // Leaves this block with started 1, done 0 and no task. A wait that looked only at done would
    // never end on it, so a null task pointer has to count as finished.
    qv_Jobs_TakeNext(&discarded); // started elsewhere, then gone without finishing
    delete dropped;
    qvTaskStatus* blocks[4] = {&a, &empty, &discarded, &b};
    qv_Jobs_WaitStatus(blocks, 4); // returns: neither the empty block nor the unfinished one hangs it
    EXPECT_EQ(journal.runs, (std::vector<int>{1, 2}));
    EXPECT_EQ(a.done.load(), 1);
    EXPECT_EQ(b.done.load(), 1);

    // A task a worker has started is waited for until its done byte is set.
    std::atomic<bool> release{false}, destroyed{false};
    qvTaskStatus held;
    auto* blocking = new BlockingTask(release, destroyed);
    blocking->SetStatus(&held);
    ASSERT_TRUE(qv_Jobs_Start(1));
    qv_Jobs_Submit(blocking);
    // The worker must have started the task first; otherwise WaitStatus would take it back and run
    // it on this thread, and no waiting would be tested.
    ASSERT_TRUE(WaitUntil([&] { return held.started.load() == 1; }));
    std::thread releaser([&] {
        Sleep(20);
        release = true;
    });
    qvTaskStatus* one[1] = {&held};
    qv_Jobs_WaitStatus(one, 1);
    // The done byte is set only after Run has returned, and Run stays in its loop until release is
    // true, so a wait that came back too early would show here.
    EXPECT_TRUE(release.load());
    EXPECT_EQ(held.done.load(), 1);
    releaser.join();
}

TEST_F(Jobs, DetachedStatusIsNoLongerWrittenAndDeletingAQueuedTaskUnlinksIt)
{
    Journal journal;
    qvTaskStatus status;
    auto* task = new RecordingTask(journal, 1, QV_TASK_MAIN_THREAD);
    task->SetStatus(&status);
    qv_Jobs_Submit(task);
    // Cuts the tie in both directions: the block forgets the task and the task no longer writes to
    // the block. The task itself stays queued, and RunPending still runs it.
    qv_Jobs_DetachStatus(&status);
    EXPECT_EQ(status.task.load(), nullptr);
    EXPECT_EQ(qv_Jobs_TakeNext(&status), nullptr);
    qv_Jobs_RunPending();
    EXPECT_EQ(status.started.load(), 0);
    EXPECT_EQ(status.done.load(), 0);

    auto* queued = new RecordingTask(journal, 2, QV_TASK_MAIN_THREAD);
    qv_Jobs_Submit(queued);
    // The destructor takes the task off its list, so RunPending below finds an empty list and not
    // a deleted task.
    delete queued;
    EXPECT_EQ(qv_Jobs_MainList()->Count(), 0);
    EXPECT_EQ(qv_Jobs_RunPending(), 0);
}

TEST_F(Jobs, RunNowDeletesTheTaskAlsoWhenRunThrows)
{
    qvTaskStatus status;
    auto* task = new ThrowingTask(0);
    task->SetStatus(&status);
    // The task was never queued, which RunNow accepts. The exception reaches the caller only after
    // the task has been deleted and has left the running list; done stays 0 because Run never
    // returned.
    EXPECT_THROW(qv_Jobs_RunNow(task), std::runtime_error);
    EXPECT_EQ(status.started.load(), 1);
    EXPECT_EQ(status.done.load(), 0);
    EXPECT_EQ(status.task.load(), nullptr);
    EXPECT_EQ(qv_Jobs_RunningList()->Count(), 0);
}

TEST_F(Jobs, DefaultWorkerCountIsOnePerProcessorButOneAndAtLeastOne)
{
    const int processors = GetProcessorCount();
    // Eight processors give 7 workers, two give 1, and one still gives 1.
    EXPECT_EQ(qv_Jobs_DefaultWorkerCount(), processors > 1 ? processors - 1 : 1);
    ASSERT_TRUE(qv_Jobs_Start());
    EXPECT_EQ(qv_Jobs_WorkerCount(), qv_Jobs_DefaultWorkerCount());
    EXPECT_FALSE(qv_Jobs_Start()); // already running
    EXPECT_TRUE(qv_Jobs_Stop(5000));
    EXPECT_EQ(qv_Jobs_WorkerCount(), 0);
    EXPECT_FALSE(qv_Jobs_Running());
}

TEST_F(Jobs, WorkersCompleteEveryWorkerTaskAndLeaveTheMainListAlone)
{
    ASSERT_TRUE(qv_Jobs_Start(3));
    std::atomic<int> count{0};
    constexpr int kTasks = 500;
    // Sized once and never resized, because the tasks keep pointers to the elements.
    std::vector<qvTaskStatus> status(kTasks);
    for (int i = 0; i < kTasks; ++i) {
        auto* task = new CountingTask(count);
        task->SetStatus(&status[size_t(i)]);
        ASSERT_EQ(qv_Jobs_Submit(task), QV_OK);
    }
    Journal journal;
    qv_Jobs_Submit(new RecordingTask(journal, 1, QV_TASK_MAIN_THREAD));

    ASSERT_TRUE(WaitUntil([&] { return count.load() == kTasks; }));
    // The count rises inside Run, before the worker sets done and deletes the task, so reaching
    // 500 is not enough to check the blocks. A cleared task pointer marks the end of that work.
    ASSERT_TRUE(WaitUntil([&] {
        for (const qvTaskStatus& s : status)
            if (s.task.load() != nullptr) return false;
        return true;
    }));
    for (const qvTaskStatus& s : status) {
        EXPECT_EQ(s.started.load(), 1);
        EXPECT_EQ(s.done.load(), 1);
    }
    EXPECT_EQ(journal.ran.load(), 0); // workers never take main-thread tasks
    // Finding exactly one task shows that the workers left it queued, and it is removed while the
    // journal still exists.
    EXPECT_EQ(qv_Jobs_Discard(qv_Jobs_MainList()), 1);
    EXPECT_TRUE(qv_Jobs_Stop(5000));
}

TEST_F(Jobs, AFailingTaskDoesNotEndItsWorker)
{
    // With a single worker, the counting task can run only if that same worker outlived both
    // exceptions.
    ASSERT_TRUE(qv_Jobs_Start(1));
    testing::internal::CaptureStderr();
    std::atomic<int> count{0};
    qv_Jobs_Submit(new ThrowingTask(0));
    qv_Jobs_Submit(new ThrowingTask(1));
    qv_Jobs_Submit(new CountingTask(count));
    // The result is kept and checked later, so that a timeout does not leave the test with the
    // pool running and stderr still captured.
    const bool ran = WaitUntil([&] { return count.load() == 1; });
    EXPECT_TRUE(qv_Jobs_Stop(5000));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ran);
    EXPECT_NE(log.find("task broke"), std::string::npos) << log;
    EXPECT_NE(log.find("Didnt expect to get here"), std::string::npos) << log;
}

// A worker stuck in a long task is waited for only as long as asked; the tasks still queued are
// deleted unrun, and the stuck task finishes alone afterwards.
TEST_F(Jobs, StopIsBoundedAndDiscardsQueuedWork)
{
    ASSERT_TRUE(qv_Jobs_Start(1));
    std::atomic<bool> release{false}, blockerGone{false};
    qvTaskStatus blocker;
    auto* block = new BlockingTask(release, blockerGone);
    block->SetStatus(&blocker);
    qv_Jobs_Submit(block);
    // Once started, the blocker is on the running list, so Stop cannot discard it as queued work,
    // and the only worker is busy when the next three tasks arrive.
    ASSERT_TRUE(WaitUntil([&] { return blocker.started.load() == 1; }));

    Journal journal;
    for (int i = 0; i < 3; ++i) qv_Jobs_Submit(new RecordingTask(journal, i, 0));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(qv_Jobs_Stop(20));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("did not stop"), std::string::npos);
    EXPECT_EQ(journal.destroyed.load(), 3);
    EXPECT_EQ(journal.ran.load(), 0);
    EXPECT_EQ(qv_Jobs_WorkerList()->Count(), 0);

    release = true;
    // The task refers to release, blockerGone and blocker, which are locals here, so the test has
    // to see it end before returning.
    EXPECT_TRUE(WaitUntil([&] { return blockerGone.load(); }));
    EXPECT_EQ(blocker.done.load(), 1);
    // The flag is set in the derived destructor, which runs before that of the base class, so the
    // running list may still hold the task for a moment. TearDown expects the list to be empty.
    EXPECT_TRUE(WaitUntil([&] { return qv_Jobs_RunningList()->Count() == 0; }));
}

// Records the thread that ran it.
class ThreadTask : public QV::Task {
public:
    ThreadTask(std::mutex& lock, std::set<uint64_t>& threads, std::atomic<int>& count)
        : m_lock(lock), m_threads(threads), m_count(count)
    {
    }
    bool Run() override
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_threads.insert(qv_Thread_CurrentId());
        }
        // Counted after the insert, so a count of 200 means that the set is complete and can be
        // read without the lock.
        ++m_count;
        return true;
    }

private:
    std::mutex& m_lock;
    std::set<uint64_t>& m_threads;
    std::atomic<int>& m_count;
};

// The worker a timed-out stop left behind belongs to the stopped pool: a pool started meanwhile
// does not take it on when its task ends.
TEST_F(Jobs, AWorkerLeftBehindByAStopDoesNotJoinTheNextPool)
{
    ASSERT_TRUE(qv_Jobs_Start(1));
    std::atomic<bool> release{false}, blockerGone{false};
    qvTaskStatus blocker;
    auto* block = new BlockingTask(release, blockerGone);
    block->SetStatus(&blocker);
    qv_Jobs_Submit(block);
    ASSERT_TRUE(WaitUntil([&] { return blocker.started.load() == 1; }));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(qv_Jobs_Stop(20));
    testing::internal::GetCapturedStderr();

    // A new pool can start although the old worker is still inside its task: a stop that timed out
    // still counts as stopped.
    ASSERT_TRUE(qv_Jobs_Start(1));
    // Released only now, so that the old worker comes out of its task while the new pool is
    // running and has a chance to take its work.
    release = true;
    ASSERT_TRUE(WaitUntil([&] { return blockerGone.load(); }));
    std::mutex lock;
    std::set<uint64_t> threads;
    std::atomic<int> count{0};
    for (int i = 0; i < 200; ++i) qv_Jobs_Submit(new ThreadTask(lock, threads, count));
    ASSERT_TRUE(WaitUntil([&] { return count.load() == 200; }));
    // One thread id for 200 tasks means that only the new pool's worker took them; a second id
    // would be the old worker's.
    EXPECT_EQ(threads.size(), 1u);
}

// A machine (or container) with one processor still gets a worker, and worker tasks still run.
TEST(JobsOneProcessor, OneWorkerRunsTheWorkerList)
{
    // The threadsafe style runs the test binary again for the child, so the child has no threads
    // left over from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The processor limit applies to the child process alone. It picks the first processor the
    // process may use, since processor 0 may not be allowed: with 2 and 3 allowed it keeps 2. Each
    // step that fails has its own exit code from 2 to 6, and 0 is reached only when the pool has
    // run its 20 tasks and stopped.
    EXPECT_EXIT(
        {
            cpu_set_t one;
            CPU_ZERO(&one);
            sched_getaffinity(0, sizeof one, &one);
            int first = 0;
            while (!CPU_ISSET(first, &one)) ++first;
            CPU_ZERO(&one);
            CPU_SET(first, &one);
            if (sched_setaffinity(0, sizeof one, &one) != 0) std::_Exit(2);
            if (GetProcessorCount() != 1 || qv_Jobs_DefaultWorkerCount() != 1) std::_Exit(3);
            if (!qv_Jobs_Start() || qv_Jobs_WorkerCount() != 1) std::_Exit(4);
            std::atomic<int> count{0};
            for (int i = 0; i < 20; ++i) qv_Jobs_Submit(new CountingTask(count));
            if (!WaitUntil([&] { return count.load() == 20; })) std::_Exit(5);
            if (!qv_Jobs_Stop(5000)) std::_Exit(6);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}
