// The job pool: units of work (QV::Task) queued on the main-thread list, which the main thread
// drains with qv_Jobs_RunPending, or on the worker list, which the pool's worker threads drain.
// The pool owns a queued task and deletes it after running it. A caller that wants to follow a
// task gives it a status block: done is set when Run returned true, started when a thread took the
// task, and the block's task pointer is cleared when the task is destroyed, so a block never
// points at a deleted task. All lists share one queue lock (a critical section).
#pragma once

#include "engine/system/Thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    QV_TASK_MAIN_THREAD = 0x1, // queue on the main-thread list, else on the worker list
};

namespace QV {

class Task;
class JobList;

} // namespace QV

// A caller's record of one task. Owned by the caller; it must outlive the task or be detached with
// qv_Jobs_DetachStatus first.
struct qvTaskStatus {
    std::atomic<uint8_t> done{0};    // Run returned true
    std::atomic<uint8_t> started{0}; // a thread took the task
    std::atomic<QV::Task*> task{nullptr};
};

namespace QV {

class Task {
public:
    explicit Task(uint32_t flags = 0) : m_flags(flags) {}
    // Takes the task off its list and clears its status block's task pointer.
    virtual ~Task();
    // The work. True when the work is done (sets the status block's done byte).
    virtual bool Run() = 0;

    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    uint32_t Flags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    // Links the task and a status block both ways (null unlinks). Resets the block's bytes.
    void SetStatus(qvTaskStatus* status);
    // The list holding the task, or null.
    JobList* List() const;

private:
    friend class JobList;
    friend struct JobAccess;

    uint32_t m_flags = 0;
    qvTaskStatus* m_status = nullptr;
    JobList* m_list = nullptr;
    Task* m_prev = nullptr;
    Task* m_next = nullptr;
    bool m_taken = false; // a thread took it to run
};

// A list of tasks in queue order. The pool has three: main-thread, worker and running.
// Count may be read without the queue lock (a snapshot); First and the links need the lock.
class JobList {
public:
    int Count() const { return m_count.load(std::memory_order_relaxed); }
    Task* First() const { return m_first; }

private:
    friend struct JobAccess;

    Task* m_first = nullptr;
    Task* m_last = nullptr;
    std::atomic<int> m_count{0}; // changed under the queue lock only
};

} // namespace QV

// The queue lock. Callers may hold it around several queue operations.
QV::CriticalSection& qv_Jobs_Lock();

// The pool's lists.
QV::JobList* qv_Jobs_MainList();
QV::JobList* qv_Jobs_WorkerList();
QV::JobList* qv_Jobs_RunningList();
// The list a task belongs on by its flags (bit 0: the main-thread list).
QV::JobList* qv_Jobs_ListFor(const QV::Task* task);

// Under the queue lock, takes the task off any list and appends it to list (the main-thread or the
// worker list). 0, or QV_ERR_INVALID_PARAM for a null task, another list, or a task already taken
// by a thread (it is running and will be deleted by that thread).
int qv_Jobs_Enqueue(QV::Task* task, QV::JobList* list);
// Enqueue on the list the task's flags pick.
int qv_Jobs_Submit(QV::Task* task);

// The status block's task when it is queued and not started: marked started and moved to the
// running list; the caller then runs it (qv_Jobs_RunNow). Else null.
QV::Task* qv_Jobs_TakeNext(qvTaskStatus* status);
// For each block in order: takes back and runs its task when no thread has started it, else waits
// until its done byte is set (yielding for up to 0.5 ms, then sleeping 1 ms at a time). A block without a task (never queued, or its task
// gone without finishing, as a discarded one) is not waited for.
void qv_Jobs_WaitStatus(qvTaskStatus* const* statuses, size_t count);
// Clears the link between a status block and its task, for a caller that stops following a task.
void qv_Jobs_DetachStatus(qvTaskStatus* status);

// Deletes the tasks queued on list without running them; gives their number.
int qv_Jobs_Discard(QV::JobList* list);

// Marks the task started, runs it on the calling thread, sets done when Run returned true and
// deletes it (also when Run throws; the exception then goes on to the caller).
void qv_Jobs_RunNow(QV::Task* task);
// Runs the main-thread list on the calling thread in list order until it is empty, tasks queued
// meanwhile included. Gives the number of tasks run.
int qv_Jobs_RunPending();

// The body of a worker thread: runs worker-list tasks until the pool stops. Waits at most 1 ms at
// a time for work when the list is empty.
void qv_Jobs_WorkerMain();

// The default worker count: one per processor but one, and at least one.
int qv_Jobs_DefaultWorkerCount();
// Starts worker threads (0: the default count). False when the pool is already running or no
// worker could start.
bool qv_Jobs_Start(int workers = 0);
// Stops the workers, waiting up to timeoutMs in all (a task still running past it is left to
// finish alone and its worker is reported on standard error), then deletes the tasks still queued
// on the worker list. True when every worker ended in time.
bool qv_Jobs_Stop(uint32_t timeoutMs = 2000);
int qv_Jobs_WorkerCount();
bool qv_Jobs_Running();
