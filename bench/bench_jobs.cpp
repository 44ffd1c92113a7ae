// The cost of handing one empty piece of work to another thread and learning it is done: through
// the job pool (submit, a worker runs and deletes the task, the caller sees the done byte), against
// starting and joining a std::thread, and against a condition-variable hand-off to one waiting
// thread. Also the main-thread list, where no thread is crossed.
#include "engine/system/Jobs.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

class EmptyTask : public QV::Task {
public:
    explicit EmptyTask(uint32_t flags = 0) : QV::Task(flags) {}
    bool Run() override { return true; }
};

void BM_PoolRoundTrip(benchmark::State& state)
{
    qv_Jobs_Start(int(state.range(0)));
    qvTaskStatus status;
    for (auto _ : state) {
        auto* task = new EmptyTask;
        task->SetStatus(&status);
        qv_Jobs_Submit(task);
        while (status.done.load(std::memory_order_acquire) == 0) {
        }
        // The worker deletes the task after setting done; wait until it has let go.
        while (status.task.load(std::memory_order_acquire) != nullptr) {
        }
    }
    qv_Jobs_Stop();
}
BENCHMARK(BM_PoolRoundTrip)->Arg(1)->Arg(3)->UseRealTime();

void BM_PoolBatch64(benchmark::State& state)
{
    qv_Jobs_Start(int(state.range(0)));
    qvTaskStatus status[64];
    for (auto _ : state) {
        for (qvTaskStatus& s : status) {
            auto* task = new EmptyTask;
            task->SetStatus(&s);
            qv_Jobs_Submit(task);
        }
        for (qvTaskStatus& s : status)
            while (s.task.load(std::memory_order_acquire) != nullptr) {
            }
    }
    state.SetItemsProcessed(state.iterations() * 64);
    qv_Jobs_Stop();
}
BENCHMARK(BM_PoolBatch64)->Arg(1)->Arg(3)->UseRealTime();

void BM_MainListRoundTrip(benchmark::State& state)
{
    for (auto _ : state) {
        qv_Jobs_Submit(new EmptyTask(QV_TASK_MAIN_THREAD));
        benchmark::DoNotOptimize(qv_Jobs_RunPending());
    }
}
BENCHMARK(BM_MainListRoundTrip);

void BM_ThreadStartJoin(benchmark::State& state)
{
    for (auto _ : state) {
        std::thread thread([] {});
        thread.join();
    }
}
BENCHMARK(BM_ThreadStartJoin)->UseRealTime();

void BM_EngineThreadStartJoin(benchmark::State& state)
{
    for (auto _ : state) {
        QV::Thread thread = QV::StartThread("bench", [] {});
        thread.Join();
    }
}
BENCHMARK(BM_EngineThreadStartJoin)->UseRealTime();

// One waiting thread; each iteration hands it a request and waits for the answer.
void BM_ConditionVariableHandOff(benchmark::State& state)
{
    std::mutex lock;
    std::condition_variable wake;
    uint64_t asked = 0, answered = 0;
    bool stop = false;
    std::thread server([&] {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wake.wait(hold, [&] { return stop || asked != answered; });
            if (stop) return;
            answered = asked;
            wake.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> hold(lock);
        ++asked;
        wake.notify_all();
        wake.wait(hold, [&] { return answered == asked; });
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        stop = true;
    }
    wake.notify_all();
    server.join();
}
BENCHMARK(BM_ConditionVariableHandOff)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
