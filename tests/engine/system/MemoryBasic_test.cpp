/*
 * Exercises the basic heap calls: zero fill, copying from a source, ownership that reaches over
 * two levels, the null result of a zero-size request, and standard containers in the same program.
 */
#include "engine/system/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(MemoryBasic, ZeroFillSourceAndOwnerChain)
{
    auto* zeroed = static_cast<unsigned char*>(qv_Mem_Alloc(300, QV_MEM_ZERO));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(zeroed[i], 0);

    const char text[] = "copied";
    auto* copy = static_cast<char*>(qv_Mem_Alloc(sizeof text, QV_MEM_SOURCE, text));
    EXPECT_STREQ(copy, "copied");

    void* child = qv_Mem_Alloc(64, QV_MEM_OWNER, zeroed);
    void* grandchild = qv_Mem_Alloc(64, QV_MEM_OWNER, child);
    EXPECT_EQ(qv_Mem_Owner(child), zeroed);
    EXPECT_EQ(qv_Mem_Owner(grandchild), child);
    // Child and grandchild are not freed by hand; they go with their owner.
    qv_Mem_Free(zeroed);
    qv_Mem_Free(copy);
}

TEST(MemoryBasic, SizeZeroGivesNoneAndStandardContainersWork)
{
    EXPECT_EQ(qv_Mem_Alloc(0, 0), nullptr);
    std::vector<std::string> words(100, std::string(40, 'x'));
    EXPECT_EQ(words[99].size(), 40u);
}
