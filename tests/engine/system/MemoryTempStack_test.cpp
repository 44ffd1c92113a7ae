// The temporary stacks: reverse-order release, the error codes, alignment, tracked heap blocks
// for overflow and for other threads.
#include "engine/system/Memory.h"

#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

class TempStacks : public ::testing::Test {
protected:
    // Runs after a test even when an ASSERT ended it early, so leftover blocks are reported
    // against the test that left them.
    void TearDown() override { EXPECT_EQ(qv_TempStack_Used(0), 0u) << "a test left blocks on stack 0"; }
};

TEST_F(TempStacks, FreeingABlockReleasesEveryLaterOne)
{
    auto* a = static_cast<char*>(qv_TempStack_Alloc(0, 100, 0));
    auto* b = static_cast<char*>(qv_TempStack_Alloc(0, 40, QV_MEM_ZERO));
    auto* c = static_cast<char*>(qv_TempStack_Alloc(0, 1, 0));
    ASSERT_TRUE(a && b && c);
    // Sizes round up to multiples of 16: 100 takes 112, 40 takes 48 and 1 takes 16, together 176.
    EXPECT_EQ(qv_TempStack_Used(0), 112u + 48u + 16u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(b[i], 0);
    std::memset(a, 1, 100);

    EXPECT_EQ(qv_TempStack_Free(c), 0);
    EXPECT_EQ(qv_TempStack_Used(0), 160u);
    // The address is a multiple of 16 further on, as a block start would be, so alignment alone
    // cannot tell them apart.
    EXPECT_EQ(qv_TempStack_Free(a + 16), QV_ERR_TEMP_UNKNOWN) << "inside a block, not its start";
    EXPECT_EQ(qv_GetLastError(), QV_ERR_TEMP_UNKNOWN);
    EXPECT_EQ(qv_TempStack_Free(a), 0);
    // A successful free also clears the error the failed one left.
    EXPECT_EQ(qv_GetLastError(), 0);
    EXPECT_EQ(qv_TempStack_Used(0), 0u);
    // An address in the stack's memory but past its top gets a different code from one the stacks
    // do not know, such as the local below.
    EXPECT_EQ(qv_TempStack_Free(b), QV_ERR_TEMP_ABOVE_TOP) << "released with a";
    EXPECT_EQ(qv_TempStack_Free(c), QV_ERR_TEMP_ABOVE_TOP);

    int local = 0;
    EXPECT_EQ(qv_TempStack_Free(&local), QV_ERR_TEMP_UNKNOWN);
    EXPECT_EQ(qv_TempStack_Free(nullptr), 0);
}

TEST_F(TempStacks, FlagsAlignmentSourceAndBadRequests)
{
    const char text[] = "Gravebloom Sprite";
    // The name comes before the source in the arguments, although the flags are written the other
    // way round.
    auto* copy = static_cast<char*>(qv_TempStack_Alloc(1, sizeof text, QV_MEM_SOURCE | QV_MEM_NAME, "name", text));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, text);
    void* aligned = qv_TempStack_Alloc(1, 10, qv_MemAlignFlags(7));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 1024, 0u);
    // The aligned block was taken later, so this one call releases it too, along with any bytes
    // skipped to align it.
    EXPECT_EQ(qv_TempStack_Free(copy), 0);
    EXPECT_EQ(qv_TempStack_Used(1), 0u);

    struct Bad {
        int stack;
        size_t size;
        uint32_t flags;
        int error; // 0: null without an error
    };
    const Bad cases[] = {
        {-1, 16, 0, QV_ERR_PARAMETER_RANGE},
        {QV_TEMP_STACKS, 16, 0, QV_ERR_PARAMETER_RANGE},
        {0, QV_MEM_MAX_HEAP_BLOCK + 1, 0, QV_ERR_PARAMETER_RANGE},
        {0, 16, QV_MEM_OWNER, QV_ERR_INVALID_PARAM},
        {0, 0, 0, 0},
    };
    int owner = 0;
    for (const Bad& c : cases) {
        qv_SetLastError(0);
        // The owner argument is there for the QV_MEM_OWNER row; the other rows set no flag that
        // would read it.
        EXPECT_EQ(qv_TempStack_Alloc(c.stack, c.size, c.flags, &owner), nullptr);
        EXPECT_EQ(qv_GetLastError(), c.error);
    }
    EXPECT_EQ(qv_TempStack_Capacity(1), size_t(8) << 20);
    EXPECT_EQ(qv_TempStack_Capacity(0), size_t(1) << 20);
    EXPECT_EQ(qv_TempStack_Capacity(9), 0u);
}

TEST_F(TempStacks, OverflowBecomesATrackedHeapBlock)
{
    // Leaves 4096 bytes free: too few for the 8192 below, enough for the 1000 after it.
    void* base = qv_TempStack_Alloc(0, qv_TempStack_Capacity(0) - 4096, 0);
    ASSERT_NE(base, nullptr);
    const size_t used = qv_TempStack_Used(0);
    auto* big = static_cast<unsigned char*>(qv_TempStack_Alloc(0, 8192, QV_MEM_ZERO));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(qv_TempStack_Used(0), used) << "the overflow went to the heap";
    for (int i = 0; i < 8192; ++i) ASSERT_EQ(big[i], 0);
    void* fits = qv_TempStack_Alloc(0, 1000, 0);
    EXPECT_GT(qv_TempStack_Used(0), used) << "a smaller request still fits";
    EXPECT_EQ(qv_TempStack_Free(big), 0);
    EXPECT_EQ(qv_TempStack_Free(big), QV_ERR_TEMP_UNKNOWN) << "a tracked block is freed once";

    // A tracked block freed through the manager is forgotten by the stacks too.
    void* other = qv_TempStack_Alloc(0, 2 << 20, 0);
    qv_Mem_Free(other);
    EXPECT_EQ(qv_TempStack_Free(other), QV_ERR_TEMP_UNKNOWN);

    // Latest first, so that both calls succeed; freeing base first would release fits as well, and
    // its own free would then report an error.
    EXPECT_EQ(qv_TempStack_Free(fits), 0);
    EXPECT_EQ(qv_TempStack_Free(base), 0);
}

TEST_F(TempStacks, AnotherThreadGetsAHeapBlockWhileTheStackIsInUse)
{
    void* mine = qv_TempStack_Alloc(2, 64, 0);
    const size_t used = qv_TempStack_Used(2);
    void* theirs = nullptr;
    // Joining at once makes theirs readable here without further locking, while the block in mine
    // keeps the stack taken by this thread.
    std::thread([&] { theirs = qv_TempStack_Alloc(2, 64, 0); }).join();
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(qv_TempStack_Used(2), used);
    // A tracked heap block may be freed by a thread other than the one that asked for it.
    EXPECT_EQ(qv_TempStack_Free(theirs), 0);
    EXPECT_EQ(qv_TempStack_Free(mine), 0);

    // Empty again: the stack belongs to whichever thread comes next.
    std::thread([&] {
        void* block = qv_TempStack_Alloc(2, 64, 0);
        EXPECT_EQ(qv_TempStack_Used(2), 64u);
        EXPECT_EQ(qv_TempStack_Free(block), 0);
    }).join();
    EXPECT_EQ(qv_TempStack_Used(2), 0u);
}

} // namespace
