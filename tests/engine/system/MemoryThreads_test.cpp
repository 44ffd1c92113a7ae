// Per-thread pools: registration, frees from other threads, releasing a slot while its blocks
// are alive, unregistered threads' own caches of shared blocks, and a stress run of registered
// and unregistered threads trading blocks.
#include "engine/system/Memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

int PoolOf(const void* block) { return int(qv_Mem_HeaderWord(block) >> 1); }

// Runs body on a new thread and waits for it.
template <class Body>
void OnThread(Body body)
{
    std::thread(body).join();
}

TEST(MemoryThreads, EightSlotsAndOwnPools)
{
    std::vector<std::thread> threads;
    std::mutex lock;
    std::set<int> slots;
    std::atomic<int> waiting{0};
    std::atomic<bool> go{false};
    for (int t = 0; t < QV_MEM_THREAD_SLOTS + 1; ++t) {
        threads.emplace_back([&] {
            const int slot = qv_Mem_RegisterThread();
            EXPECT_EQ(qv_Mem_RegisterThread(), slot) << "registering twice keeps the slot";
            EXPECT_EQ(qv_Mem_ThreadSlot(), slot);
            {
                std::lock_guard<std::mutex> hold(lock);
                slots.insert(slot);
            }
            void* own = qv_Mem_Alloc(50, 0);
            void* shared = qv_Mem_Alloc(50, QV_MEM_NO_THREAD);
            EXPECT_EQ(PoolOf(shared), qv_Pool_GetForSize(50));
            if (slot >= 0) {
                EXPECT_NE(PoolOf(own), PoolOf(shared));
            } else {
                EXPECT_EQ(PoolOf(own), PoolOf(shared));
            }
            qv_Mem_Free(own);
            qv_Mem_Free(shared);
            // Hold the slot until every thread has tried to register.
            ++waiting;
            for (int i = 0; i < 5000 && !go.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            qv_Mem_UnregisterThread();
            EXPECT_EQ(qv_Mem_ThreadSlot(), -1);
        });
    }
    for (int i = 0; i < 5000 && waiting.load() < QV_MEM_THREAD_SLOTS + 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    go = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(slots, (std::set<int>{-1, 0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(MemoryThreads, BlocksFreedElsewhereComeBackToTheOwner)
{
    std::vector<void*> blocks;
    int pool = 0;
    std::atomic<bool> freed{false};
    std::atomic<bool> handed{false};
    std::thread owner([&] {
        qv_Mem_RegisterThread();
        for (int i = 0; i < 3000; ++i) blocks.push_back(qv_Mem_Alloc(24, 0));
        pool = PoolOf(blocks[0]);
        EXPECT_EQ(qv_Pool_LiveBlocks(pool), 3000);
        handed = true;
        for (int i = 0; i < 10000 && !freed.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(qv_Pool_LiveBlocks(pool), 0);
        // The remote frees are reused (after the never-used rest of the last bunch).
        std::set<void*> before(blocks.begin(), blocks.end());
        int reused = 0;
        std::vector<void*> again;
        for (int i = 0; i < 3000; ++i) {
            again.push_back(qv_Mem_Alloc(24, 0));
            reused += before.count(again.back()) ? 1 : 0;
        }
#ifndef QV_SYSTEM_MALLOC
        EXPECT_GT(reused, 1000);
#endif
        for (void* block : again) qv_Mem_Free(block);
        EXPECT_EQ(qv_Pool_LiveBlocks(pool), 0);
        qv_Mem_UnregisterThread();
    });
    for (int i = 0; i < 10000 && !handed.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(handed.load());
    for (void* block : blocks) qv_Mem_Free(block);
    freed = true;
    owner.join();
}

// A whole duel's blocks freed by another thread and taken again by their owner, twice over: each
// block handed out once, the counts right, none lost. 3,000 blocks take the remote list whole;
// 70,000 pass what its head word counts, and are taken node by node.
TEST(MemoryThreads, AllTheBlocksFreedElsewhereAreTakenAgainEachOnce)
{
    for (const int count : {3000, 70000}) {
        SCOPED_TRACE(count);
        std::vector<void*> blocks;
        int pool = 0;
        std::atomic<int> round{0}; // the owner's rounds handed over
        std::atomic<int> given{0}; // the rounds this thread freed
        int slot = -1;
        std::thread owner([&] {
            slot = qv_Mem_RegisterThread();
            std::set<void*> seen; // every block handed out so far
            for (int r = 0; r < 3; ++r) {
                blocks.clear();
                for (int i = 0; i < count; ++i) blocks.push_back(qv_Mem_Alloc(24, 0));
                pool = PoolOf(blocks[0]);
                const std::set<void*> distinct(blocks.begin(), blocks.end());
                EXPECT_EQ(distinct.size(), size_t(count)) << "a block handed out twice, round " << r;
                EXPECT_EQ(qv_Pool_LiveBlocks(pool), count);
                seen.insert(distinct.begin(), distinct.end());
#ifndef QV_SYSTEM_MALLOC
                // Taken back, not made again: at most the first round's blocks and the unused
                // rest of its last bunch (64 KiB).
                EXPECT_LE(seen.size(), size_t(count) + 64 * 1024 / 48) << "the pool grew, round " << r;
#endif
                round = r + 1;
                for (int i = 0; i < 20000 && given.load() <= r; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                EXPECT_EQ(qv_Pool_LiveBlocks(pool), 0);
            }
            qv_Mem_UnregisterThread();
        });
        for (int r = 0; r < 3; ++r) {
            for (int i = 0; i < 20000 && round.load() <= r; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(round.load(), r + 1);
            for (void* block : blocks) qv_Mem_Free(block);
            given = r + 1;
        }
        owner.join();
        // With every block back and counted, the released slot's pool goes at once.
        ASSERT_GE(slot, 0);
        ReleaseAllocatorSizeClasses(slot);
        EXPECT_EQ(qv_Pool_LiveBlocks(pool), -1) << "the pool outlived its blocks";
    }
}

// A released slot's blocks stay valid, keep their pool, and are never handed out twice.
TEST(MemoryThreads, ReleasingASlotWithLiveBlocksLosesNothing)
{
    struct Kept {
        unsigned char* data;
        size_t size;
    };
    std::vector<Kept> kept;
    int slot = -1;
    OnThread([&] {
        slot = qv_Mem_RegisterThread();
        for (size_t i = 0; i < 2000; ++i) {
            const size_t size = 1 + (i * 37) % 500;
            auto* data = static_cast<unsigned char*>(qv_Mem_Alloc(size, 0));
            std::memset(data, int(i & 0xFF), size);
            kept.push_back({data, size});
        }
        qv_Mem_UnregisterThread();
    });
    ASSERT_GE(slot, 0);
    std::set<int> pools;
    for (const Kept& k : kept) pools.insert(PoolOf(k.data));
    ReleaseAllocatorSizeClasses(slot);
    for (int pool : pools) EXPECT_GT(qv_Pool_LiveBlocks(pool), 0);

    // The next thread in that slot gets fresh pools and must not overwrite the kept blocks.
    OnThread([&] {
        EXPECT_EQ(qv_Mem_RegisterThread(), slot);
        std::vector<void*> fresh;
        for (size_t i = 0; i < 4000; ++i) {
            const size_t size = 1 + (i * 53) % 500;
            fresh.push_back(qv_Mem_Alloc(size, 0));
            std::memset(fresh.back(), 0xFF, size);
            EXPECT_EQ(pools.count(PoolOf(fresh.back())), 0u);
        }
        for (void* block : fresh) qv_Mem_Free(block);
        qv_Mem_UnregisterThread();
    });
    for (size_t i = 0; i < kept.size(); ++i)
        for (size_t b = 0; b < kept[i].size; ++b) ASSERT_EQ(kept[i].data[b], i & 0xFF) << i;

    // Half are freed from here, half from another thread; then the old pools are gone.
    for (size_t i = 0; i < kept.size(); i += 2) qv_Mem_Free(kept[i].data);
    OnThread([&] {
        for (size_t i = 1; i < kept.size(); i += 2) qv_Mem_Free(kept[i].data);
    });
    for (int pool : pools) EXPECT_EQ(qv_Pool_LiveBlocks(pool), -1) << pool;
}

TEST(MemoryThreads, ReleasingARunningThreadsSlotWaitsForItToEnd)
{
    std::atomic<int> stage{0};
    int slot = -1;
    int pool = 0;
    std::thread worker([&] {
        slot = qv_Mem_RegisterThread();
        void* first = qv_Mem_Alloc(70, 0);
        pool = PoolOf(first);
        stage = 1;
        for (int i = 0; i < 10000 && stage.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        void* second = qv_Mem_Alloc(70, 0);
        EXPECT_EQ(PoolOf(second), pool) << "the running thread keeps its pools";
        qv_Mem_Free(first);
        qv_Mem_Free(second);
        qv_Mem_UnregisterThread();
    });
    for (int i = 0; i < 10000 && stage.load() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ReleaseAllocatorSizeClasses(slot);
    stage = 2;
    worker.join();
    EXPECT_EQ(qv_Pool_LiveBlocks(pool), -1) << "released when the thread unregistered";
}

// ---- Stress ---------------------------------------------------------------------------------

// A block's bytes follow from a seed, so whoever frees it can check it.
unsigned char PatternByte(uint32_t seed, size_t i) { return static_cast<unsigned char>((seed * 2654435761u) >> 24 ^ i * 31); }

struct Parcel {
    unsigned char* data;
    size_t size;
    uint32_t seed;
};

uint64_t Fill(const Parcel& p)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < p.size; ++i) sum += p.data[i] = PatternByte(p.seed, i);
    return sum;
}

// Adds the block's bytes to sum; counts a wrong byte as a fault.
void Check(const Parcel& p, uint64_t& sum, std::atomic<int>& faults)
{
    for (size_t i = 0; i < p.size; ++i) {
        if (p.data[i] != PatternByte(p.seed, i)) ++faults;
        sum += p.data[i];
    }
}

TEST(MemoryThreads, StressRegisteredAndUnregisteredThreadsTradingBlocks)
{
    constexpr int kRegistered = QV_MEM_THREAD_SLOTS;
    constexpr int kUnregistered = 4;
    constexpr int kSteps = 30000;
    std::mutex mailLock;
    std::vector<Parcel> mailbox;
    mailbox.reserve(size_t(kSteps) * (kRegistered + kUnregistered)); // no worker owns its storage
    std::atomic<int> faults{0};
    std::atomic<uint64_t> written{0}, checked{0};
    std::atomic<int> running{kRegistered + kUnregistered};
    std::mutex poolsLock;
    std::vector<int> threadPools;
    threadPools.reserve(4096);

    auto body = [&](int index, bool registered) {
        std::mt19937 random(1234 + index);
        if (registered) { EXPECT_GE(qv_Mem_RegisterThread(), 0); }
        std::vector<Parcel> mine;
        uint64_t wrote = 0, saw = 0;
        for (int step = 0; step < kSteps; ++step) {
            const unsigned roll = random() % 100;
            if (roll < 45 || mine.empty()) {
                const size_t size = (random() % 10 == 0) ? 512 + random() % 3000 : 1 + random() % 511;
                uint32_t flags = (random() % 8 == 0) ? uint32_t(QV_MEM_ZERO) : 0u;
                if (random() % 16 == 0) flags |= QV_MEM_NO_THREAD;
                Parcel p{static_cast<unsigned char*>(qv_Mem_Alloc(size, flags)), size, uint32_t(index << 20 | step)};
                if (!p.data) {
                    ++faults;
                    continue;
                }
                if (registered && size < 512 && !(flags & QV_MEM_NO_THREAD) && step % 512 == 0) {
                    std::lock_guard<std::mutex> hold(poolsLock);
                    if (threadPools.size() < threadPools.capacity()) threadPools.push_back(PoolOf(p.data));
                }
                wrote += Fill(p);
                mine.push_back(p);
            } else if (roll < 70) {
                // Mail one to whoever takes it next.
                std::lock_guard<std::mutex> hold(mailLock);
                mailbox.push_back(mine.back());
                mine.pop_back();
            } else if (roll < 85) {
                Parcel p{};
                {
                    std::lock_guard<std::mutex> hold(mailLock);
                    if (mailbox.empty()) continue;
                    const size_t pick = random() % mailbox.size();
                    p = mailbox[pick];
                    mailbox[pick] = mailbox.back();
                    mailbox.pop_back();
                }
                Check(p, saw, faults);
                qv_Mem_Free(p.data);
            } else {
                const size_t pick = random() % mine.size();
                Check(mine[pick], saw, faults);
                qv_Mem_Free(mine[pick].data);
                mine[pick] = mine.back();
                mine.pop_back();
            }
            // Now and then a registered thread gives its slot up and takes one again.
            if (registered && step % 7919 == 7918) {
                const int slot = qv_Mem_ThreadSlot();
                qv_Mem_UnregisterThread();
                ReleaseAllocatorSizeClasses(slot);
                EXPECT_GE(qv_Mem_RegisterThread(), 0);
            }
        }
        for (const Parcel& p : mine) {
            Check(p, saw, faults);
            qv_Mem_Free(p.data);
        }
        if (registered) qv_Mem_UnregisterThread();
        written += wrote;
        checked += saw;
        --running;
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kRegistered; ++t) threads.emplace_back(body, t, true);
    for (int t = 0; t < kUnregistered; ++t) threads.emplace_back(body, kRegistered + t, false);
    for (std::thread& thread : threads) thread.join();
    for (const Parcel& p : mailbox) {
        uint64_t sum = 0;
        Check(p, sum, faults);
        checked += sum;
        qv_Mem_Free(p.data);
    }
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(written.load(), checked.load());

    for (int slot = 0; slot < QV_MEM_THREAD_SLOTS; ++slot) ReleaseAllocatorSizeClasses(slot);
    for (int pool : threadPools) EXPECT_EQ(qv_Pool_LiveBlocks(pool), -1) << "pool " << pool << " kept blocks";
}

// ---- Threads that never registered ------------------------------------------------------------

// Waits at most five seconds for a flag another thread sets.
bool WaitFor(const std::atomic<bool>& flag)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Once warmed up, a thread that never registered takes and returns small blocks without the
// memory lock: it goes on while another thread holds the lock. Its blocks are still the shared
// pools', and the blocks it keeps are not counted as live.
TEST(MemoryUnregistered, PairsRunWhileTheMemoryLockIsHeld)
{
#ifdef QV_SYSTEM_MALLOC
    GTEST_SKIP() << "with the system malloc underneath, every block is taken under the lock";
#endif
    const size_t sizes[] = {8, 24, 100, 200, 500};
    std::atomic<bool> warmed{false}, locked{false}, done{false};
    int pools[5] = {};
    int before[5] = {};
    for (int i = 0; i < 5; ++i) {
        pools[i] = qv_Pool_GetForSize(sizes[i]);
        before[i] = qv_Pool_LiveBlocks(pools[i]);
    }
    int wrongPool = 0;
    std::thread worker([&] {
        for (size_t size : sizes) qv_Mem_Free(qv_Mem_Alloc(size, 0));
        warmed = true;
        while (!locked.load()) std::this_thread::yield();
        for (int round = 0; round < 10000; ++round) {
            const int i = round % 5;
            void* block = (round & 1) ? qv_Mem_Alloc(sizes[i], QV_MEM_TAG, 7u) : static_cast<void*>(new char[sizes[i]]);
            if (PoolOf(block) != pools[i]) ++wrongPool;
            if (round & 1) qv_Mem_Free(block);
            else delete[] static_cast<char*>(block);
        }
        done = true;
    });
    ASSERT_TRUE(WaitFor(warmed));
    qv_EngineLock_Enter();
    locked = true;
    const bool ran = WaitFor(done);
    qv_EngineLock_Leave();
    worker.join();
    EXPECT_TRUE(ran) << "the unregistered thread waited for the memory lock";
    EXPECT_EQ(wrongPool, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(qv_Pool_LiveBlocks(pools[i]), before[i]) << sizes[i];
}

// What a thread keeps goes back to the pools: when it ends, when it registers, and when the size
// classes change under it; blocks it hands to other threads are freed there like any other.
TEST(MemoryUnregistered, KeptBlocksGoBackToTheirPools)
{
    const int pool = qv_Pool_GetForSize(60);
    const int before = qv_Pool_LiveBlocks(pool);

    // Handed out and freed elsewhere, the ending thread's cache included.
    std::vector<void*> handed;
    OnThread([&] {
        for (int i = 0; i < 300; ++i) handed.push_back(qv_Mem_Alloc(60, 0));
        for (int i = 0; i < 100; ++i) {
            qv_Mem_Free(handed.back());
            handed.pop_back();
        }
    });
    EXPECT_EQ(qv_Pool_LiveBlocks(pool), before + 200);
    OnThread([&] {
        for (void* block : handed) qv_Mem_Free(block);
        EXPECT_EQ(qv_Pool_LiveBlocks(pool), before);
    });
    EXPECT_EQ(qv_Pool_LiveBlocks(pool), before);

    // Registering: blocks taken from then on come from the thread's own pools.
    OnThread([&] {
        qv_Mem_Free(qv_Mem_Alloc(60, 0));
        ASSERT_GE(qv_Mem_RegisterThread(), 0);
        void* own = qv_Mem_Alloc(60, 0);
        EXPECT_NE(PoolOf(own), pool);
        qv_Mem_Free(own);
        qv_Mem_UnregisterThread();
        EXPECT_EQ(qv_Pool_LiveBlocks(pool), before);
    });

    // A class change while a sleeping thread keeps blocks of the old pool: the old pool lives
    // until the thread's next request gives them back, then its number is free. The thread starts
    // first and the window between the two changes allocates nothing here, so only its blocks
    // are in that pool.
#ifdef QV_SYSTEM_MALLOC
    GTEST_SKIP() << "with the system malloc underneath, no thread keeps blocks";
#endif
    std::atomic<int> stage{0};
    auto waitStage = [&](int at) {
        while (stage.load() < at) std::this_thread::yield();
    };
    int oldPool = 0;
    std::thread sleeper([&] {
        waitStage(1);
        void* block = qv_Mem_Alloc(60, 0);
        oldPool = PoolOf(block);
        qv_Mem_Free(block);
        stage = 2;
        waitStage(3);
        qv_Mem_Free(qv_Mem_Alloc(60, 0));
    });
    const size_t classes[] = {24, 100, 300};
    const size_t defaults[] = {8, 16, 32, 64, 128, 255, 511};
    ASSERT_TRUE(qv_Mem_SetSizeClasses(classes, 3));
    stage = 1;
    waitStage(2);
    const bool changed = qv_Mem_SetSizeClasses(defaults, 7);
    const int keptLive = qv_Pool_LiveBlocks(oldPool);
    stage = 3;
    sleeper.join();
    qv_Mem_Free(qv_Mem_Alloc(60, 0));                  // this thread's own cache moves to the new pools too
    const int finalLive = qv_Pool_LiveBlocks(oldPool); // before a new pool could take the number
    EXPECT_TRUE(changed);
    EXPECT_EQ(keptLive, 0) << "kept blocks are not live";
    EXPECT_EQ(finalLive, -1) << "the old pool died with its last kept block";
}

} // namespace
