// The job pool: intrusive task lists under one queue lock, and the worker threads.
#include "engine/system/Jobs.h"

#include "engine/system/ErrorCodes.h"
#include "engine/system/FatalError.h"

#include <cxxabi.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace QV {

// The list operations; every one runs under the queue lock.
struct JobAccess {
    static void Append(JobList& list, Task* task)
    {
        task->m_prev = list.m_last;
        task->m_next = nullptr;
        if (list.m_last) list.m_last->m_next = task;
        else list.m_first = task;
        list.m_last = task;
        task->m_list = &list;
        ++list.m_count;
    }
    static void Unlink(Task* task)
    {
        JobList* list = task->m_list;
        if (!list) return;
        if (task->m_prev) task->m_prev->m_next = task->m_next;
        else list->m_first = task->m_next;
        if (task->m_next) task->m_next->m_prev = task->m_prev;
        else list->m_last = task->m_prev;
        task->m_prev = task->m_next = nullptr;
        task->m_list = nullptr;
        --list->m_count;
    }
    // Moves the task to the running list and marks it taken and started.
    static void Take(JobList& running, Task* task)
    {
        Unlink(task);
        Append(running, task);
        task->m_taken = true;
        if (task->m_status) task->m_status->started.store(1);
    }
    static bool Taken(const Task* task) { return task->m_taken; }
    static qvTaskStatus* Status(const Task* task) { return task->m_status; }
    static void ClearStatus(Task* task) { task->m_status = nullptr; }
};

} // namespace QV

namespace {

using QV::JobAccess;

struct Pool {
    QV::CriticalSection lock;
    std::condition_variable_any wake;
    QV::JobList main;
    QV::JobList worker;
    QV::JobList running;
    std::atomic<bool> stopping{false};
    // Bumped by every start: a worker left running by a stop that timed out belongs to the old
    // pool and must not come back to life when a new pool clears the stop.
    std::atomic<uint32_t> generation{0};
    bool started = false;
    std::vector<QV::Thread> threads;

    // A pool still running at exit: the workers must see the stop before their handles join.
    ~Pool()
    {
        stopping.store(true);
        wake.notify_all();
    }
};

Pool& ThePool()
{
    static Pool pool;
    return pool;
}

// Sets done when the run succeeded and deletes the task, on every path out of a run.
class FinishGuard {
public:
    explicit FinishGuard(QV::Task* task) : m_task(task) {}
    ~FinishGuard()
    {
        {
            QV::CriticalSectionGuard hold(ThePool().lock);
            if (qvTaskStatus* status = JobAccess::Status(m_task); status && m_done) status->done.store(1);
        }
        delete m_task;
    }
    FinishGuard(const FinishGuard&) = delete;
    FinishGuard& operator=(const FinishGuard&) = delete;

    void SetDone(bool done) { m_done = done; }

private:
    QV::Task* m_task;
    bool m_done = false;
};

void RunTaken(QV::Task* task)
{
    FinishGuard finish(task);
    finish.SetDone(task->Run());
}

// The next task of list, taken for the calling thread, or null.
QV::Task* TakeFirst(QV::JobList& list)
{
    Pool& pool = ThePool();
    QV::Task* task = list.First();
    if (task) JobAccess::Take(pool.running, task);
    return task;
}

// A failing task must not take its worker down: the worker list would stall with nobody to run it.
// A fatal report ends the task, which is the worker's unit of work, and the worker goes on.
void RunOnWorker(QV::Task* task)
{
    try {
        RunTaken(task);
    } catch (const QV::FatalError& error) {
        std::fprintf(stderr, "Job task ended by a fatal report: %s\n", error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Job task failed: %s\n", error.what());
    } catch (...) {
        // Thread cancellation (no C++ type) must go on unwinding.
        if (abi::__cxa_current_exception_type() == nullptr) throw;
        std::fprintf(stderr, "Job task failed: an exception of unknown type\n");
    }
}

} // namespace

namespace QV {

Task::~Task()
{
    CriticalSectionGuard hold(ThePool().lock);
    JobAccess::Unlink(this);
    if (m_status) {
        Task* self = this;
        m_status->task.compare_exchange_strong(self, nullptr);
    }
}

void Task::SetStatus(qvTaskStatus* status)
{
    CriticalSectionGuard hold(ThePool().lock);
    if (m_status) {
        Task* self = this;
        m_status->task.compare_exchange_strong(self, nullptr);
    }
    m_status = status;
    if (status) {
        status->done.store(0);
        status->started.store(m_taken ? 1 : 0);
        status->task.store(this);
    }
}

JobList* Task::List() const
{
    CriticalSectionGuard hold(ThePool().lock);
    return m_list;
}

} // namespace QV

QV::CriticalSection& qv_Jobs_Lock() { return ThePool().lock; }

QV::JobList* qv_Jobs_MainList() { return &ThePool().main; }
QV::JobList* qv_Jobs_WorkerList() { return &ThePool().worker; }
QV::JobList* qv_Jobs_RunningList() { return &ThePool().running; }

QV::JobList* qv_Jobs_ListFor(const QV::Task* task)
{
    if (!task) return nullptr;
    return (task->Flags() & QV_TASK_MAIN_THREAD) ? qv_Jobs_MainList() : qv_Jobs_WorkerList();
}

int qv_Jobs_Enqueue(QV::Task* task, QV::JobList* list)
{
    Pool& pool = ThePool();
    if (!task || (list != &pool.main && list != &pool.worker)) return qv_Fail(QV_ERR_INVALID_PARAM);
    {
        QV::CriticalSectionGuard hold(pool.lock);
        if (JobAccess::Taken(task)) return qv_Fail(QV_ERR_INVALID_PARAM);
        JobAccess::Unlink(task);
        JobAccess::Append(*list, task);
    }
    if (list == &pool.worker) pool.wake.notify_one();
    return QV_OK;
}

int qv_Jobs_Submit(QV::Task* task) { return qv_Jobs_Enqueue(task, qv_Jobs_ListFor(task)); }

QV::Task* qv_Jobs_TakeNext(qvTaskStatus* status)
{
    if (!status) return nullptr;
    Pool& pool = ThePool();
    QV::CriticalSectionGuard hold(pool.lock);
    QV::Task* task = status->task.load();
    if (!task || status->started.load() || JobAccess::Taken(task)) return nullptr;
    if (task->List() != &pool.main && task->List() != &pool.worker) return nullptr;
    JobAccess::Take(pool.running, task);
    return task;
}

void qv_Jobs_WaitStatus(qvTaskStatus* const* statuses, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        qvTaskStatus* status = statuses[i];
        if (!status) continue;
        if (QV::Task* mine = qv_Jobs_TakeNext(status)) qv_Jobs_RunNow(mine);
        // A task a worker is running is usually short (a shadow crop): yield for a moment before
        // sleeping, so that waiting does not cost a whole millisecond each time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
        while (!status->done.load() && status->task.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        while (!status->done.load() && status->task.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void qv_Jobs_DetachStatus(qvTaskStatus* status)
{
    if (!status) return;
    QV::CriticalSectionGuard hold(ThePool().lock);
    QV::Task* task = status->task.exchange(nullptr);
    if (task && JobAccess::Status(task) == status) JobAccess::ClearStatus(task);
}

int qv_Jobs_Discard(QV::JobList* list)
{
    Pool& pool = ThePool();
    if (list != &pool.main && list != &pool.worker) return 0;
    // Unlinked under the lock, deleted outside it: a task's destructor may be slow.
    std::vector<QV::Task*> doomed;
    {
        QV::CriticalSectionGuard hold(pool.lock);
        doomed.reserve(size_t(list->Count()));
        while (QV::Task* task = list->First()) {
            JobAccess::Unlink(task);
            doomed.push_back(task);
        }
    }
    for (QV::Task* task : doomed) delete task;
    return int(doomed.size());
}

void qv_Jobs_RunNow(QV::Task* task)
{
    if (!task) return;
    {
        QV::CriticalSectionGuard hold(ThePool().lock);
        JobAccess::Take(ThePool().running, task);
    }
    RunTaken(task);
}

int qv_Jobs_RunPending()
{
    Pool& pool = ThePool();
    int count = 0;
    for (;;) {
        QV::Task* task;
        {
            QV::CriticalSectionGuard hold(pool.lock);
            task = TakeFirst(pool.main);
        }
        if (!task) return count;
        ++count;
        RunTaken(task);
    }
}

namespace {

void RunWorker(uint32_t generation)
{
    Pool& pool = ThePool();
    for (;;) {
        QV::Task* task;
        {
            // Checked under the queue lock, which start and stop hold while they change the pool.
            std::unique_lock<std::recursive_mutex> hold(pool.lock.Native());
            if (pool.stopping.load() || pool.generation.load() != generation) return;
            task = TakeFirst(pool.worker);
            if (!task) {
                // Idle: wait for an enqueue, never longer than 1 ms, so a missed wake costs little.
                pool.wake.wait_for(hold, std::chrono::milliseconds(1));
                continue;
            }
        }
        RunOnWorker(task);
    }
}

} // namespace

void qv_Jobs_WorkerMain() { RunWorker(ThePool().generation.load()); }

int qv_Jobs_DefaultWorkerCount()
{
    // One processor is left to the main thread, but a one-processor machine still needs a worker
    // or worker-list tasks would never run.
    const int workers = GetProcessorCount() - 1;
    return workers < 1 ? 1 : workers;
}

bool qv_Jobs_Start(int workers)
{
    Pool& pool = ThePool();
    QV::CriticalSectionGuard hold(pool.lock);
    if (pool.started) return false;
    if (workers <= 0) workers = qv_Jobs_DefaultWorkerCount();
    const uint32_t generation = pool.generation.fetch_add(1) + 1;
    pool.stopping.store(false);
    pool.threads.reserve(size_t(workers));
    for (int i = 0; i < workers; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "qvJobs%d", i);
        QV::Thread thread = QV::StartThread(name, [generation] { RunWorker(generation); });
        if (thread.Joinable()) pool.threads.push_back(std::move(thread));
    }
    pool.started = !pool.threads.empty();
    if (!pool.started) pool.stopping.store(true);
    return pool.started;
}

bool qv_Jobs_Stop(uint32_t timeoutMs)
{
    Pool& pool = ThePool();
    std::vector<QV::Thread> threads;
    {
        QV::CriticalSectionGuard hold(pool.lock);
        if (!pool.started) return true;
        pool.stopping.store(true);
        threads.swap(pool.threads);
        pool.started = false;
    }
    pool.wake.notify_all();
    bool allEnded = true;
    const uint64_t deadline = qv_Sys_MonotonicMs() + timeoutMs;
    for (QV::Thread& thread : threads) {
        const uint64_t now = qv_Sys_MonotonicMs();
        if (thread.JoinFor(uint32_t(deadline > now ? deadline - now : 0))) continue;
        std::fprintf(stderr, "Job worker did not stop within %u ms; it is left to finish its task\n", timeoutMs);
        thread.Detach();
        allEnded = false;
    }
    qv_Jobs_Discard(&pool.worker);
    return allEnded;
}

int qv_Jobs_WorkerCount()
{
    QV::CriticalSectionGuard hold(ThePool().lock);
    return int(ThePool().threads.size());
}

bool qv_Jobs_Running()
{
    QV::CriticalSectionGuard hold(ThePool().lock);
    return ThePool().started;
}
