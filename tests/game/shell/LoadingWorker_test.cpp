// The kept loading thread: jobs one at a time on one thread, one waiting at most, none after a stop, a
// throwing job leaving the thread to the next, a stop letting an asked job finish.
#include "game/shell/LoadingWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Waits up to 30 s for the worker to be idle.
bool WaitIdle(const CLoadingWorker& worker)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (worker.Busy() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !worker.Busy();
}

TEST(LoadingWorker, EveryJobRunsOnTheSameThreadOneAfterAnother)
{
    CLoadingWorker worker("TestLoader");
    std::thread::id first, second;
    ASSERT_TRUE(worker.Run([&] { first = std::this_thread::get_id(); }));
    ASSERT_TRUE(WaitIdle(worker));
    ASSERT_TRUE(worker.Run([&] { second = std::this_thread::get_id(); }));
    ASSERT_TRUE(WaitIdle(worker));
    EXPECT_NE(first, std::thread::id());
    EXPECT_NE(first, std::this_thread::get_id());
    EXPECT_EQ(first, second);
}

TEST(LoadingWorker, OneJobWaitsAtMostAThrowingJobIsToldAndAStoppedWorkerRefuses)
{
    CLoadingWorker worker("TestLoader");
    EXPECT_FALSE(worker.Run(nullptr));
    std::atomic<bool> release{false};
    std::atomic<int> ran{0};
    ASSERT_TRUE(worker.Run([&] {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++ran;
    }));
    EXPECT_TRUE(worker.Busy());
    // Taken by the thread, the first job leaves room for one more; a third is refused.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool second = false;
    while (!(second = worker.Run([&] {
        if (ran.load() == 1) ran += 10;
    })) &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(second);
    EXPECT_FALSE(worker.Run([&] { ran += 100; }));
    EXPECT_EQ(ran.load(), 0);
    release = true;
    ASSERT_TRUE(WaitIdle(worker));
    EXPECT_EQ(ran.load(), 11); // in the order asked
    // A throwing job's caller hears of it on the worker's thread; one without a hook is only logged.
    std::string heard;
    std::thread::id heardOn;
    ASSERT_TRUE(worker.Run([] { throw std::runtime_error("the job failed"); },
                           [&](const std::string& what) {
                               heard = what;
                               heardOn = std::this_thread::get_id();
                           }));
    ASSERT_TRUE(WaitIdle(worker));
    EXPECT_EQ(heard, "the job failed");
    EXPECT_NE(heardOn, std::this_thread::get_id());
    ASSERT_TRUE(worker.Run([] { throw 7; }));
    ASSERT_TRUE(WaitIdle(worker));
    ASSERT_TRUE(worker.Run([&] { ++ran; }));
    ASSERT_TRUE(WaitIdle(worker));
    EXPECT_EQ(ran.load(), 12);
    worker.Stop();
    EXPECT_FALSE(worker.Run([&] { ++ran; }));
    EXPECT_EQ(ran.load(), 12);
}

TEST(LoadingWorker, AStopLetsTheAskedJobFinish)
{
    std::atomic<bool> done{false};
    {
        CLoadingWorker worker("TestLoader");
        ASSERT_TRUE(worker.Run([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            done = true;
        }));
        worker.Stop(); // joins after the job
        EXPECT_TRUE(done.load());
        worker.Stop(); // a second stop does nothing
    }
    // A worker never given a job makes no thread and ends at once.
    CLoadingWorker idle("TestLoader");
    EXPECT_FALSE(idle.Busy());
}

} // namespace
