// Fixed pools and size classes: rounding, bunches, the error codes, live counts, the class set.
#include "engine/system/Memory.h"

#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

TEST(MemoryPools, BlockSizesAreRoundedToThePoolAlignment)
{
    struct Case {
        size_t size;
        size_t usable;
        size_t alignment;
    };
    // min(16, the largest power of two dividing the size), at least 8.
    const Case cases[] = {{1, 8, 8}, {12, 16, 8}, {17, 24, 8}, {24, 24, 8}, {40, 40, 8}, {48, 48, 16}, {100, 104, 8}, {468, 472, 8}, {736, 736, 16}, {2052, 2056, 8}, {4096, 4096, 16}};
    // The 100-byte row: 4 is the largest power of two dividing 100, so the alignment is raised to
    // 8 and the size rounds up to 104. For 48 it is 16, which leaves the size as it is, and for
    // 4096 the cap of 16 applies.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const int pool = qv_Pool_Create(c.size, 0, 1);
        ASSERT_NE(pool, 0);
        EXPECT_EQ(qv_Pool_BlockSize(pool), c.usable);
        // Several blocks in a row check the distance between blocks too, not just where the first
        // one starts.
        for (int i = 0; i < 5; ++i) {
            void* block = qv_Pool_Alloc(pool, 0);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.alignment, 0u);
            // A pool block's header word holds the pool number shifted left by one with the low
            // bit set, so pool 5 gives 11. Shifting right by one gives the number back; a block
            // straight from the heap has the low bit clear.
            EXPECT_EQ(qv_Mem_HeaderWord(block), 2 * uint64_t(pool) + 1);
            EXPECT_EQ(qv_Mem_BlockSize(block), c.usable);
            // The whole rounded size belongs to the caller: 104 bytes for a request of 100.
            std::memset(block, 0x5A, c.usable);
        }
        qv_Pool_Destroy(pool);
    }
}

// The bunch size shows when the pool cannot grow: exactly one bunch of blocks comes out.
TEST(MemoryPools, BlocksPerBunchAndGrowthFailure)
{
    struct Case {
        size_t size;
        // Zero lets the pool choose the count, which comes to 30 for 100-byte blocks. A given
        // count is kept: 5 per bunch and 3 bunches made at creation yield 15.
        int perBunch;
        int bunches;
        int expected; // blocks before the pool cannot grow
    };
    const Case cases[] = {{100, 0, 1, 30}, {3000, 0, 1, 1}, {5000, 0, 1, 1}, {7, 0, 1, 428}, {64, 5, 3, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const int pool = qv_Pool_Create(c.size, c.perBunch, c.bunches);
        ASSERT_NE(pool, 0);
        std::vector<void*> blocks;
        blocks.reserve(1000); // nothing else may need the heap while it refuses
        // Skips no heap request and refuses the next 1000, so the loop below ends once the bunches
        // made at creation are used up.
        qv_Mem_InjectHeapFailures(0, 1000);
        while (void* block = qv_Pool_Alloc(pool, 0)) blocks.push_back(block);
        EXPECT_EQ(qv_GetLastError(), QV_ERR_POOL_GROW);
        qv_Mem_InjectHeapFailures(0, 0);
        EXPECT_EQ(int(blocks.size()), c.expected);
        EXPECT_EQ(qv_Pool_LiveBlocks(pool), c.expected);
        EXPECT_NE(qv_Pool_Alloc(pool, 0), nullptr) << "grows again once memory is back";
        for (void* block : blocks) qv_Pool_Free(pool, block);
        // The one still live is the block from the growth check above, whose address was not kept;
        // it goes with the pool.
        EXPECT_EQ(qv_Pool_LiveBlocks(pool), 1);
        qv_Pool_Destroy(pool);
    }
}

TEST(MemoryPools, CreateErrorCodes)
{
    struct Case {
        size_t size;
        int perBunch;
        int bunches;
        // The first skip requests succeed and the next fail ones are refused. With 2 and 1 the
        // first bunch is already there when the refusal comes, so the error is about growing,
        // whereas with 0 and 1 the first bunch itself fails.
        int skip, fail; // injected heap failures
        int error;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0, QV_ERR_PARAMETER_RANGE},
        {QV_MEM_MAX_HEAP_BLOCK + 1, 0, 1, 0, 0, QV_ERR_PARAMETER_RANGE},
        {64, -1, 1, 0, 0, QV_ERR_PARAMETER_RANGE},
        {0x100000, 0x200, 1, 0, 0, QV_ERR_POOL_FIRST_BUNCH}, // a bunch larger than any heap block
        {64, 0, 1, 0, 1, QV_ERR_POOL_FIRST_BUNCH},
        {64, 0, 4, 2, 1, QV_ERR_POOL_GROW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        qv_Mem_InjectHeapFailures(c.skip, c.fail);
        // Neighbouring rows expect the same code, so one left over from the row before could pass
        // for a new one.
        qv_SetLastError(0);
        EXPECT_EQ(qv_Pool_Create(c.size, c.perBunch, c.bunches), 0);
        EXPECT_EQ(qv_GetLastError(), c.error);
        qv_Mem_InjectHeapFailures(0, 0);
    }

    // Failed creations gave their numbers back: every free number can still be taken, then 97.
    std::vector<int> pools;
    pools.reserve(QV_MEM_MAX_POOLS);
    while (int pool = qv_Pool_Create(16, 1, 1)) pools.push_back(pool);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_POOL_NO_SLOT);
    // A lower bound, because pools that exist already, such as those of the size classes, hold
    // numbers too.
    EXPECT_GT(pools.size(), 240u);
    const size_t taken = pools.size();
    for (int pool : pools) qv_Pool_Destroy(pool);
    pools.clear();
    while (int pool = qv_Pool_Create(16, 1, 1)) pools.push_back(pool);
    // A number that destroying failed to give back would make this second round shorter than the
    // first.
    EXPECT_EQ(pools.size(), taken);
    for (int pool : pools) qv_Pool_Destroy(pool);
}

TEST(MemoryPools, AllocFreeAndBadNumbers)
{
    const int pool = qv_Pool_Create(96, 4, 1);
    ASSERT_NE(pool, 0);
    void* dirty = qv_Pool_Alloc(pool, 0);
    // Leaves a block full of 0xEE behind, so the zero flag has bytes to clear if the pool hands
    // the same block out again.
    std::memset(dirty, 0xEE, 96);
    qv_Pool_Free(pool, dirty);
    auto* zeroed = static_cast<unsigned char*>(qv_Pool_Alloc(pool, QV_MEM_ZERO));
    for (int i = 0; i < 96; ++i) ASSERT_EQ(zeroed[i], 0);
    // The optional arguments have their own order, whatever order the flags are written in: the
    // name comes before the owner.
    void* owned = qv_Pool_Alloc(pool, QV_MEM_OWNER | QV_MEM_NAME, "cell", zeroed);
    EXPECT_EQ(qv_Mem_Owner(owned), zeroed);
    EXPECT_STREQ(qv_Mem_Name(owned), "cell");
    EXPECT_EQ(qv_Pool_LiveBlocks(pool), 2);

    const int other = qv_Pool_Create(96, 4, 1);
    qv_SetLastError(0);
    qv_Pool_Free(other, zeroed); // the wrong pool
    EXPECT_EQ(qv_GetLastError(), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(qv_Pool_LiveBlocks(pool), 2);
    // Block first and pool last, the reverse of qv_Pool_Free.
    qv_Pool_FreeUnlocked(zeroed, 0, pool); // frees the owned child too
    EXPECT_EQ(qv_Pool_LiveBlocks(pool), 0);

    qv_Pool_Destroy(other);
    struct Bad {
        int pool;
    };
    // Zero is what a failed creation returns, and other was destroyed just above. No pool may be
    // created between that and this loop, or its number could be in use again.
    for (Bad bad : {Bad{0}, Bad{-3}, Bad{257}, Bad{other}}) {
        SCOPED_TRACE(bad.pool);
        qv_SetLastError(0);
        EXPECT_EQ(qv_Pool_Alloc(bad.pool, 0), nullptr);
        EXPECT_EQ(qv_GetLastError(), QV_ERR_INVALID_PARAM);
        EXPECT_EQ(qv_Pool_LiveBlocks(bad.pool), -1);
        qv_Pool_Destroy(bad.pool);
    }
    qv_Pool_Destroy(pool);
    EXPECT_EQ(qv_Pool_LiveBlocks(pool), -1);
}

TEST(MemoryPools, DestroyDropsLinksOfLiveBlocks)
{
    const int pool = qv_Pool_Create(32, 0, 1);
    const int children = qv_Pool_Create(32, 0, 1);
    void* outside = qv_Mem_Alloc(1000, 0);
    void* inside = qv_Pool_Alloc(pool, QV_MEM_OWNER, outside);
    qv_Pool_Alloc(children, QV_MEM_OWNER, inside);
    EXPECT_EQ(qv_Pool_LiveBlocks(children), 1);
    // The block inside has two links to cut: down to its child in the other pool, and up to
    // outside, whose own free would otherwise follow a pointer into released memory.
    qv_Pool_Destroy(pool);
    EXPECT_EQ(qv_Pool_LiveBlocks(children), 0) << "a destroyed block's children go with it";
    EXPECT_FALSE(qv_Mem_IsChildOf(outside, inside));
    qv_Mem_Free(outside); // must not reach the destroyed block
    qv_Pool_Destroy(children);
}

TEST(MemoryPools, UnlockedPoolIsSafeAcrossThreads)
{
    const int pool = qv_Pool_Create(40, 0, 1);
    // Set while the pool is empty and no thread has started, so all four threads work in the same
    // mode.
    qv_Pool_SetUnlocked(pool, true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The counter t is captured by value because the loop goes on changing it while the
        // threads run.
        threads.emplace_back([pool, t] {
            std::vector<int*> mine;
            for (int i = 0; i < 20000; ++i) {
                auto* block = static_cast<int*>(qv_Pool_Alloc(pool, 0));
                *block = t * 100000 + i;
                mine.push_back(block);
                // Every third step frees a block from the middle of the list, so blocks do not
                // come back in the order they were taken. At i = 0 the list holds one block, index
                // 1 / 2 = 0 picks it, and the list is empty again.
                if (i % 3 == 0) {
                    int* old = mine[mine.size() / 2];
                    mine[mine.size() / 2] = mine.back();
                    mine.pop_back();
                    qv_Mem_Free(old);
                }
            }
            // By now 6667 of the 20000 blocks went through qv_Mem_Free, which is not told the
            // pool; the other 13333 are returned by naming it. Both ways must keep the same live
            // count.
            for (int* block : mine) qv_Pool_FreeUnlocked(block, 0, pool);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(qv_Pool_LiveBlocks(pool), 0);
    qv_Pool_Destroy(pool);
}

// ---- Size classes ---------------------------------------------------------------------------

TEST(MemoryClasses, GetForSizeGivesTheSharedClassPool)
{
    EXPECT_EQ(qv_Pool_GetForSize(9), qv_Pool_GetForSize(16));
    EXPECT_NE(qv_Pool_GetForSize(8), qv_Pool_GetForSize(9));
    // A size of 200 falls in the 255 class, whose blocks round up to 256.
    EXPECT_EQ(qv_Pool_BlockSize(qv_Pool_GetForSize(200)), 256u);
    // Zero has no class, and 512 is one more than the largest default class, 511.
    for (size_t size : {size_t(0), size_t(512), size_t(100000)}) {
        qv_SetLastError(0);
        EXPECT_EQ(qv_Pool_GetForSize(size), 0);
        EXPECT_EQ(qv_GetLastError(), QV_ERR_PARAMETER_RANGE);
    }
    const int pool = qv_Pool_GetForSize(100);
    // The class pool is shared with other allocations in the program, so the test compares with
    // this count and not with zero.
    const int before = qv_Pool_LiveBlocks(pool);
    void* a = qv_Mem_Alloc(100, 0);
    void* b = qv_Pool_Alloc(pool, 0);
    EXPECT_EQ(qv_Pool_LiveBlocks(pool), before + 2);
    qv_Mem_Free(a);
    qv_Pool_Free(pool, b);
    EXPECT_EQ(qv_Pool_LiveBlocks(pool), before);
}

TEST(MemoryClasses, SetSizeClassesChecksAndAppliesTheSet)
{
    const size_t descending[] = {64, 32};
    const size_t tooBig[] = {16, 512};
    const size_t zero[] = {0, 16};
    // Ascending and within range, so the number of classes is the one thing left to refuse.
    const size_t many[QV_MEM_MAX_SIZE_CLASSES + 1] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    EXPECT_FALSE(qv_Mem_SetSizeClasses(nullptr, 1));
    EXPECT_FALSE(qv_Mem_SetSizeClasses(descending, 0));
    EXPECT_FALSE(qv_Mem_SetSizeClasses(descending, 2));
    EXPECT_FALSE(qv_Mem_SetSizeClasses(tooBig, 2));
    EXPECT_FALSE(qv_Mem_SetSizeClasses(zero, 2));
    EXPECT_FALSE(qv_Mem_SetSizeClasses(many, QV_MEM_MAX_SIZE_CLASSES + 1));
    // The refused calls must have left the default set in force.
    EXPECT_EQ(qv_Mem_SizeClassCount(), 7);
    EXPECT_EQ(qv_Mem_SizeClass(5), 255u);

    auto* oldBlock = static_cast<char*>(qv_Mem_Alloc(100, 0));
    std::strcpy(oldBlock, "old class");
    void* threadBlock = nullptr;
    int firstSlot = -1;
    // Leaves one live block in a pool of the thread's slot after the thread has ended. That pool
    // must outlast both the thread and the change of classes.
    std::thread([&] {
        firstSlot = qv_Mem_RegisterThread();
        threadBlock = qv_Mem_Alloc(100, 0);
        qv_Mem_UnregisterThread();
    }).join();
    const int threadPool = int(qv_Mem_HeaderWord(threadBlock) >> 1);

    const size_t classes[] = {24, 100, 300};
    ASSERT_TRUE(qv_Mem_SetSizeClasses(classes, 3));
    EXPECT_EQ(qv_Mem_SizeClassCount(), 3);
    struct Case {
        size_t size;
        size_t usable;
        bool pool;
    };
    // Usable sizes are the class rounded up to 16: 24 gives 32, 100 gives 112 and 300 gives 304.
    // The class is chosen by its own size, so 25 goes to the 100 class although a 32-byte block
    // would hold it. 301 is above the last class and comes from the heap.
    const Case cases[] = {{1, 32, true}, {24, 32, true}, {25, 112, true}, {300, 304, true}, {301, 304, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        void* block = qv_Mem_Alloc(c.size, 0);
        EXPECT_EQ(qv_Mem_BlockSize(block), c.usable);
        EXPECT_EQ(qv_Mem_HeaderWord(block) & 1, c.pool ? 1u : 0u);
        qv_Mem_Free(block);
    }
    // A thread slot that was idle picks the new set up when a thread takes it.
    std::thread([&] {
        EXPECT_EQ(qv_Mem_RegisterThread(), firstSlot);
        void* block = qv_Mem_Alloc(90, 0);
        // 90 bytes fall in the new 100 class, which gives 112; the old set would have given 128.
        EXPECT_EQ(qv_Mem_BlockSize(block), 112u);
        qv_Mem_Free(block);
        qv_Mem_UnregisterThread();
    }).join();

    // An old class pool stays until its last block is gone, then its number is free.
    EXPECT_EQ(qv_Pool_LiveBlocks(threadPool), 1);
    // Freed by a thread that does not hold the slot, and that must be enough to let the old pool
    // go.
    qv_Mem_Free(threadBlock);
    EXPECT_EQ(qv_Pool_LiveBlocks(threadPool), -1);
    EXPECT_STREQ(oldBlock, "old class");
    qv_Mem_Free(oldBlock);

    // Size classes are global to the process, so the defaults must be put back for the tests that
    // count on them.
    const size_t defaults[] = {8, 16, 32, 64, 128, 255, 511};
    ASSERT_TRUE(qv_Mem_SetSizeClasses(defaults, 7));
    void* block = qv_Mem_Alloc(100, 0);
    EXPECT_EQ(qv_Mem_BlockSize(block), 128u);
    qv_Mem_Free(block);
}

} // namespace
