// The memory manager's blocks: sizes and classes, flags, owner chains, reallocation, object
// allocation, the memory functions and the shut-down state.
#include "engine/system/Memory.h"

#include "engine/system/ErrorCodes.h"
#include "engine/system/FatalError.h"
#include "engine/system/Log.h"
#include "engine/system/Thread.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// An empty range counts as a match, because the loop never runs and nothing can differ.
bool AllBytes(const void* block, size_t size, unsigned char value)
{
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != value) return false;
    return true;
}

// Leaves a freed, dirty block of the given size behind, so the next one of that size is reused.
void DirtyAndFree(size_t size, uint32_t flags = 0)
{
    // The size must not be zero: such a request gives null, and the assertion would then end only
    // this helper while the calling test went on.
    void* block = qv_Mem_Alloc(size, flags);
    ASSERT_NE(block, nullptr);
    // Dirties the whole usable size rather than only the requested bytes, so a later zero-fill
    // check over qv_Mem_BlockSize cannot pass on bytes that merely happened to be clean.
    std::memset(block, 0xAB, qv_Mem_BlockSize(block));
    qv_Mem_Free(block);
}

// The small-block requests of this (unregistered) thread come from the shared class pools.
int SharedPoolOf(const void* block) { return int(qv_Mem_HeaderWord(block) >> 1); }

TEST(MemoryBlocks, SizesPickTheSmallestClassOrTheHeap)
{
    struct Case {
        size_t size;
        size_t usable; // 0: no block
        bool pool;
    };
    // The rows sit on the boundaries. Classes double from 16 to 512 bytes, and 255 still fits the
    // 256 class while 256 already moves up to 512. From 512 on the heap serves the request and
    // rounds up to a multiple of 16, so 513 becomes 528 and 100000 stays as it is. The largest
    // size_t is there because rounding it up would wrap round to a tiny size.
    const Case cases[] = {
        {0, 0, false},
        {1, 16, true},
        {8, 16, true},
        {9, 16, true},
        {16, 16, true},
        {17, 32, true},
        {33, 64, true},
        {65, 128, true},
        {129, 256, true},
        {255, 256, true},
        {256, 512, true},
        {511, 512, true},
        {512, 512, false},
        {513, 528, false},
        {100000, 100000, false},
        {QV_MEM_MAX_HEAP_BLOCK, QV_MEM_MAX_HEAP_BLOCK, false},
        {QV_MEM_MAX_HEAP_BLOCK + 1, 0, false},
        {size_t(-1), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Cleared for each row, so an error code found below must come from this row's request and
        // not from an earlier one.
        qv_SetLastError(0);
        void* block = qv_Mem_Alloc(c.size, 0);
        if (!c.usable) {
            EXPECT_EQ(block, nullptr);
            // Size zero also gives null, but the error code is checked only for requests that were
            // too large.
            if (c.size) { EXPECT_EQ(qv_GetLastError(), QV_ERR_HEAP_FAILED); }
            continue;
        }
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        EXPECT_EQ(qv_Mem_BlockSize(block), c.usable);
        // The header word has two forms. For a class block bit 0 is set and the bits above it hold
        // the pool number; for a heap block the word is the usable size itself, whose bit 0 is
        // clear because it is a multiple of 16.
        const uint64_t word = qv_Mem_HeaderWord(block);
        EXPECT_EQ(word & 1, c.pool ? 1u : 0u);
        if (c.pool) {
            EXPECT_EQ(SharedPoolOf(block), qv_Pool_GetForSize(c.size));
        } else {
            EXPECT_EQ(word, c.usable);
        }
        static_cast<char*>(block)[c.usable - 1] = 1; // the whole usable size is there
        qv_Mem_Free(block);
    }
}

TEST(MemoryBlocks, ClassFlagsRouteSmallBlocksToTheHeapWithTheirAlignment)
{
    // The alignment is 8 shifted left by the given amount, but never below 16: shifts 0 and 1 both
    // give 16, shift 3 gives 64 and shift 7 gives 1024. Even the small shifts must leave the
    // classes, which the header word shows.
    for (uint32_t shift = 0; shift < 8; ++shift) {
        SCOPED_TRACE(shift);
        void* block = qv_Mem_Alloc(40, qv_MemAlignFlags(shift));
        ASSERT_NE(block, nullptr);
        const size_t alignment = std::max<size_t>(16, size_t(8) << shift);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        // 40 bytes rounded up to a multiple of 16 make 48, an even word, so this is a heap block.
        // A class block would have bit 0 set and 64 usable bytes.
        EXPECT_EQ(qv_Mem_HeaderWord(block), 48u);
        qv_Mem_Free(block);
    }
    void* heap = qv_Mem_Alloc(40, QV_MEM_NO_CLASSES);
    EXPECT_EQ(qv_Mem_HeaderWord(heap), 48u);
    // Unlike QV_MEM_NO_CLASSES, this flag keeps the block in a size class and leads to the shared
    // pool for 40 bytes.
    void* shared = qv_Mem_Alloc(40, QV_MEM_NO_THREAD);
    EXPECT_EQ(SharedPoolOf(shared), qv_Pool_GetForSize(40));
    qv_Mem_Free(heap);
    qv_Mem_Free(shared);
}

// Passes the optional arguments that the flags call for, in their fixed order.
void* AllocWith(size_t size, uint32_t flags, const char* name, unsigned tag, void* owner, const void* source)
{
    // Masks off zero fill and routing flags, which still reach the allocator in flags but bring no
    // argument of their own. The order is name, tag, owner, source, and an argument whose flag is
    // clear is left out altogether, so a tag with a source is passed as just those two.
    switch (flags & (QV_MEM_NAME | QV_MEM_TAG | QV_MEM_OWNER | QV_MEM_SOURCE)) {
    case 0: return qv_Mem_Alloc(size, flags);
    case QV_MEM_NAME: return qv_Mem_Alloc(size, flags, name);
    case QV_MEM_TAG: return qv_Mem_Alloc(size, flags, tag);
    case QV_MEM_OWNER: return qv_Mem_Alloc(size, flags, owner);
    case QV_MEM_SOURCE: return qv_Mem_Alloc(size, flags, source);
    case QV_MEM_NAME | QV_MEM_TAG: return qv_Mem_Alloc(size, flags, name, tag);
    case QV_MEM_NAME | QV_MEM_OWNER: return qv_Mem_Alloc(size, flags, name, owner);
    case QV_MEM_NAME | QV_MEM_SOURCE: return qv_Mem_Alloc(size, flags, name, source);
    case QV_MEM_TAG | QV_MEM_OWNER: return qv_Mem_Alloc(size, flags, tag, owner);
    case QV_MEM_TAG | QV_MEM_SOURCE: return qv_Mem_Alloc(size, flags, tag, source);
    case QV_MEM_OWNER | QV_MEM_SOURCE: return qv_Mem_Alloc(size, flags, owner, source);
    case QV_MEM_NAME | QV_MEM_TAG | QV_MEM_OWNER: return qv_Mem_Alloc(size, flags, name, tag, owner);
    case QV_MEM_NAME | QV_MEM_TAG | QV_MEM_SOURCE: return qv_Mem_Alloc(size, flags, name, tag, source);
    case QV_MEM_NAME | QV_MEM_OWNER | QV_MEM_SOURCE: return qv_Mem_Alloc(size, flags, name, owner, source);
    case QV_MEM_TAG | QV_MEM_OWNER | QV_MEM_SOURCE: return qv_Mem_Alloc(size, flags, tag, owner, source);
    // Fifteen of the sixteen combinations are listed above, so only the one with all four flags
    // set arrives here.
    default: return qv_Mem_Alloc(size, flags, name, tag, owner, source);
    }
}

// Every combination of the argument flags, with and without zero fill, on pool and heap blocks
// and with the class-routing flags: each block must show exactly what its flags asked for.
TEST(MemoryBlocks, EveryFlagCombinationGivesWhatItAsks)
{
    // The position in this array is the bit number in mask below: mask 5 has bits 0 and 2 set and
    // so asks for a name and an owner.
    const uint32_t optional[] = {QV_MEM_NAME, QV_MEM_TAG, QV_MEM_OWNER, QV_MEM_SOURCE};
    const uint32_t routing[] = {0, QV_MEM_NO_CLASSES, QV_MEM_NO_THREAD, qv_MemAlignFlags(3)};
    // 40 and 300 bytes fit a size class unless the routing flags forbid it; 700 bytes go to the
    // heap with every route.
    const size_t sizes[] = {40, 300, 700};
    unsigned char source[700];
    // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a copy that is
    // shifted or cut short does not compare equal. The array is as long as the largest size, since
    // the allocator reads size bytes from it.
    for (size_t i = 0; i < sizeof source; ++i) source[i] = static_cast<unsigned char>(i * 7 + 1);

    const int pool = qv_Pool_Create(64, 0, 1);
    ASSERT_NE(pool, 0);
    // The owner comes from the counted pool too, which is the 1 in the live count after the loops.
    void* owner = qv_Pool_Alloc(pool, 0);
    int children = 0;
    for (uint32_t mask = 0; mask < 16; ++mask) {
        for (uint32_t zero = 0; zero <= QV_MEM_ZERO; zero += QV_MEM_ZERO) {
            for (uint32_t route : routing) {
                for (size_t size : sizes) {
                    uint32_t flags = zero | route;
                    for (int bit = 0; bit < 4; ++bit)
                        if (mask & (1u << bit)) flags |= optional[bit];
                    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << flags << " size " << std::dec << size);
                    // Uses the same route as the request below, so that the dirty block goes back
                    // to where the next one is taken from.
                    DirtyAndFree(size, route);
                    void* block = AllocWith(size, flags, "[qv] test block", 0x5151u + mask, owner, source);
                    ASSERT_NE(block, nullptr);
                    EXPECT_EQ(qv_Mem_Name(block), (flags & QV_MEM_NAME) ? "[qv] test block" : nullptr);
                    // The tag changes with mask, so a value left over from an earlier combination
                    // would not match. Without the flag the tag must read as 0.
                    EXPECT_EQ(qv_Mem_Tag(block), (flags & QV_MEM_TAG) ? 0x5151u + mask : 0u);
                    EXPECT_EQ(qv_Mem_Owner(block), (flags & QV_MEM_OWNER) ? owner : nullptr);
                    EXPECT_EQ(qv_Mem_IsChildOf(owner, block), (flags & QV_MEM_OWNER) != 0);
                    // The source takes precedence: with both flags set the block must hold the
                    // copied bytes. With neither flag the contents are not specified, so they are
                    // not checked.
                    if (flags & QV_MEM_SOURCE) {
                        EXPECT_EQ(std::memcmp(block, source, size), 0);
                    } else if (flags & QV_MEM_ZERO) {
                        EXPECT_TRUE(AllBytes(block, qv_Mem_BlockSize(block), 0));
                    }
                    // QV_MEM_NO_THREAD is absent from this test because it changes which pool is
                    // used, not whether one is.
                    const bool pooled = size < 512 && !(route & (QV_MEM_NO_CLASSES | QV_MEM_ALIGN));
                    EXPECT_EQ(qv_Mem_HeaderWord(block) & 1, pooled ? 1u : 0u);
                    // Shift 3 in the routing table stands for 8 << 3, which is 64 bytes.
                    if (route & QV_MEM_ALIGN) { EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u); }
                    if (flags & QV_MEM_OWNER) {
                        // Left for the owner to free, with a pool child of its own.
                        ASSERT_NE(qv_Pool_Alloc(pool, QV_MEM_OWNER, block), nullptr);
                        children += 1;
                    } else {
                        qv_Mem_Free(block);
                    }
                }
            }
        }
    }
    // Half of the 16 masks include the owner flag, so 8 masks, 2 zero settings, 4 routes and 3
    // sizes leave 192 children, and the owner makes 193.
    EXPECT_EQ(qv_Pool_LiveBlocks(pool), 1 + children);
    // Must take two levels with it: the 192 blocks attached to the owner and the pool child of
    // each.
    qv_Mem_Free(owner);
    EXPECT_EQ(qv_Pool_LiveBlocks(pool), 0);
    qv_Pool_Destroy(pool);
}

// ---- Owner chains ---------------------------------------------------------------------------

class OwnerChains : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a pool of its own, so Live() starts at zero and counts nothing but that
        // test's pool blocks.
        m_pool = qv_Pool_Create(32, 0, 1);
        ASSERT_NE(m_pool, 0);
    }
    void TearDown() override { qv_Pool_Destroy(m_pool); }
    // The owner may be a pool, class or heap block. Only the child is sure to come from m_pool, so
    // Live() does not see owners allocated with qv_Mem_Alloc.
    void* Child(void* owner) { return qv_Pool_Alloc(m_pool, QV_MEM_OWNER, owner); }
    int Live() const { return qv_Pool_LiveBlocks(m_pool); }
    int m_pool = 0;
};

TEST_F(OwnerChains, FreeingAnOwnerFreesGrandchildrenThroughHeapAndPoolBlocks)
{
    // Builds a tree that changes allocator at each level: a heap root, a pool child, then one heap
    // and one class grandchild with pool blocks below them. A free that handled only one kind of
    // link would leave some of the pool blocks alive.
    void* root = qv_Mem_Alloc(2000, QV_MEM_ZERO);
    void* child = Child(root);
    void* heapGrandchild = qv_Mem_Alloc(800, QV_MEM_OWNER, child);
    void* smallGrandchild = qv_Mem_Alloc(20, QV_MEM_OWNER, child);
    Child(heapGrandchild);
    Child(heapGrandchild);
    Child(smallGrandchild);
    void* sibling = Child(root);
    EXPECT_EQ(qv_Mem_Owner(heapGrandchild), child);
    EXPECT_EQ(qv_Mem_Owner(child), root);
    // The five are child, the three blocks below the grandchildren, and sibling. The root and both
    // grandchildren are not from this pool.
    EXPECT_EQ(Live(), 5);
    qv_Mem_Free(child);
    EXPECT_EQ(Live(), 1) << "the child's whole subtree goes with it";
    EXPECT_EQ(qv_Mem_Owner(sibling), root) << "the sibling stays linked";
    qv_Mem_Free(root);
    EXPECT_EQ(Live(), 0);
}

TEST_F(OwnerChains, FreeChildListAndDetachChild)
{
    void* root = qv_Pool_Alloc(m_pool, 0);
    void* a = Child(root);
    void* b = Child(root);
    Child(a);
    Child(b);
    void* stranger = qv_Pool_Alloc(m_pool, 0);
    // Root, a, b, one child under each of the two, and stranger.
    EXPECT_EQ(Live(), 6);

    qv_SetLastError(0);
    // A mismatch between owner and child must be refused with an error and leave the tree
    // unchanged.
    qv_Mem_DetachChild(stranger, a); // not its owner
    EXPECT_EQ(qv_GetLastError(), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(Live(), 6);
    // Detaching frees as well as unlinks: the count falls from 6 to 4 because a goes together with
    // the child it owns. The pointer a must not be used as a block afterwards.
    qv_Mem_DetachChild(root, a);
    EXPECT_EQ(Live(), 4);
    EXPECT_FALSE(qv_Mem_IsChildOf(root, a));
    EXPECT_TRUE(qv_Mem_IsChildOf(root, b));

    // Frees b and its child but not the owner itself, which leaves root and stranger.
    qv_Mem_FreeChildList(root);
    EXPECT_EQ(Live(), 2);
    EXPECT_EQ(qv_Mem_Owner(root), nullptr);
    void* again = Child(root); // the owner takes new children afterwards
    EXPECT_EQ(qv_Mem_Owner(again), root);
    qv_Mem_Free(root);
    qv_Mem_Free(stranger);
    EXPECT_EQ(Live(), 0);
}

TEST_F(OwnerChains, ADeepChainIsFreedWithoutRecursion)
{
    void* root = qv_Pool_Alloc(m_pool, 0);
    void* last = root;
    // Each block owns the next, so the chain is 200000 levels deep. A free that called itself once
    // per level would need as many stack frames and could exhaust the stack.
    for (int i = 0; i < 200000; ++i) last = Child(last);
    EXPECT_EQ(Live(), 200001);
    qv_Mem_Free(root);
    EXPECT_EQ(Live(), 0);
}

// ---- Reallocation, objects, strings ---------------------------------------------------------

TEST(MemoryRealloc, NullSizeZeroGrowthAndShrink)
{
    // With a null block this is a plain allocation: 24 bytes land in the 32-byte class.
    void* block = qv_Mem_Realloc(nullptr, 24);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(qv_Mem_BlockSize(block), 32u);
    // The values start at 1, so a byte that was lost and reads as zero is noticed.
    for (int i = 0; i < 24; ++i) static_cast<unsigned char*>(block)[i] = static_cast<unsigned char>(i + 1);
    void* grown = qv_Mem_Realloc(block, 5000);
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(static_cast<unsigned char*>(grown)[i], i + 1);
    // Only the first 10 bytes must survive, as the new size is smaller than what was written.
    void* shrunk = qv_Mem_Realloc(grown, 10);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(qv_Mem_HeaderWord(shrunk) & 1, 1u) << "shrinking far moves the block into a class";
    for (int i = 0; i < 10; ++i) EXPECT_EQ(static_cast<unsigned char*>(shrunk)[i], i + 1);
    // The 10-byte request got a 16-byte block, so 12 bytes fit without a move.
    EXPECT_EQ(qv_Mem_Realloc(shrunk, 12), shrunk) << "a block that still fits stays";
    void* zeroed = qv_Mem_Realloc(shrunk, 900, QV_MEM_ZERO);
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(static_cast<unsigned char*>(zeroed)[i], i + 1);
    // Zero fill covers what growth adds. The old block had 16 usable bytes, so the check starts at
    // 16; bytes 10 to 15 belonged to the old block and are left out.
    EXPECT_TRUE(AllBytes(static_cast<char*>(zeroed) + 16, 800, 0));
    // Size zero gives the block up and returns null, so the test does not free zeroed again.
    EXPECT_EQ(qv_Mem_Realloc(zeroed, 0), nullptr);
    EXPECT_EQ(qv_Mem_Realloc(nullptr, QV_MEM_MAX_HEAP_BLOCK + 1), nullptr);
}

TEST_F(OwnerChains, ReallocKeepsTheOwnerChildrenNameAndTag)
{
    void* root = qv_Pool_Alloc(m_pool, 0);
    // The arguments follow the fixed order of name, tag and owner, whatever order the flags are
    // written in.
    void* block = qv_Mem_Alloc(40, QV_MEM_OWNER | QV_MEM_NAME | QV_MEM_TAG, "moving", 77u, root);
    Child(block);
    Child(block);
    // Growing from 40 to 3000 bytes takes the block out of its class and onto the heap, so the
    // address has to change and every link to the old one must be rewritten.
    void* moved = qv_Mem_Realloc(block, 3000);
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved, block);
    EXPECT_EQ(qv_Mem_Owner(moved), root);
    EXPECT_TRUE(qv_Mem_IsChildOf(root, moved));
    EXPECT_FALSE(qv_Mem_IsChildOf(root, block));
    EXPECT_STREQ(qv_Mem_Name(moved), "moving");
    EXPECT_EQ(qv_Mem_Tag(moved), 77u);
    EXPECT_EQ(Live(), 3) << "the children moved, they were not freed";
    // Reaches the two children only through the moved block, so a count of zero shows that the
    // links work in both directions after the move.
    qv_Mem_Free(root);
    EXPECT_EQ(Live(), 0);
}

TEST(MemoryObjects, NewNeverGivesNullAndCallsTheNewHandler)
{
    // Differs from qv_Mem_Alloc, which returns null for size zero: an object request must always
    // yield a distinct block.
    void* one = qv_Mem_New(0, 0);
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(qv_Mem_IsObjectBlock(one));
    qv_Mem_Free(one);
    void* plain = qv_Mem_Alloc(1, 0);
    EXPECT_FALSE(qv_Mem_IsObjectBlock(plain));
    qv_Mem_Free(plain);

    DirtyAndFree(200);
    void* zeroed = qv_Mem_New(200, QV_MEM_ZERO);
    EXPECT_TRUE(AllBytes(zeroed, 200, 0));
    qv_Mem_Free(zeroed);

    // Static because the handler must be a plain function, so its lambda cannot capture a local.
    // The reset keeps the count right when the test is repeated in one process.
    static int calls;
    calls = 0;
    std::set_new_handler([] {
        if (++calls == 3) qv_Mem_InjectHeapFailures(0, 0);
    });
    // 4096 bytes are too many for a size class, so the request depends on the heap and meets the
    // injected failures.
    qv_Mem_InjectHeapFailures(0, 1000);
    // Each failure calls the handler and then tries again. The third call switches the failures
    // off, so the next attempt succeeds and calls stays at 3.
    void* patient = qv_Mem_New(4096, 0);
    EXPECT_NE(patient, nullptr);
    EXPECT_EQ(calls, 3);
    qv_Mem_Free(patient);

    // With no handler installed there is nothing to retry for, so a single failure is enough to
    // end in bad_alloc.
    std::set_new_handler(nullptr);
    qv_Mem_InjectHeapFailures(0, 1);
    EXPECT_THROW(qv_Mem_New(4096, 0), std::bad_alloc);
    EXPECT_THROW(qv_Mem_New(QV_MEM_MAX_HEAP_BLOCK + 1, 0), std::bad_alloc);
    qv_Mem_InjectHeapFailures(0, 1);
    qv_SetLastError(0);
    // The same failure reaches callers of qv_Mem_Alloc as null and an error code, not as an
    // exception.
    EXPECT_EQ(qv_Mem_Alloc(4096, 0), nullptr);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_HEAP_FAILED);
    // Switches the injection off again so that no later test inherits it.
    qv_Mem_InjectHeapFailures(0, 0);
}

// Neither member has an initialiser, so zeros after a plain new come from the allocation and not
// from a constructor. Keep it free of virtual functions: a vtable pointer would be nonzero and
// fail the check over the whole object.
struct Cleared : QV::ClearMemory {
    int values[50];
    double last;
};

// The destructor reports through a flag outside the object, so the test can see the deletion
// without touching freed memory. The flag has to outlive the object.
struct Counted : QV::ReferenceCount {
    explicit Counted(bool* gone) : m_gone(gone) {}
    ~Counted() override { *m_gone = true; }
    bool* m_gone;
};

TEST(MemoryObjects, ClearMemoryStandardContainersAndReferenceCounts)
{
    DirtyAndFree(sizeof(Cleared));
    auto* cleared = new Cleared;
    EXPECT_TRUE(AllBytes(cleared, sizeof(Cleared), 0));
    EXPECT_TRUE(qv_Mem_IsObjectBlock(cleared));
    delete cleared;

    std::vector<int, QV::STL_allocator<int>> tagged{QV::STL_allocator<int>(0x1234)};
    tagged.assign(1000, 5);
    EXPECT_EQ(qv_Mem_Tag(tagged.data()), 0x1234u);
    // Strings of 40 characters are too long for the usual in-object buffer, so each one makes an
    // allocation of its own.
    std::vector<std::string> words(100, std::string(40, 'x'));
    EXPECT_EQ(words[99], std::string(40, 'x'));

    void* owner = qv_Mem_Alloc(64, 0);
    void* child = QV::STL_allocator<char>::Allocate(64, QV_MEM_ZERO | QV_MEM_OWNER, owner);
    EXPECT_TRUE(AllBytes(child, 64, 0));
    EXPECT_EQ(qv_Mem_Owner(child), owner);
    qv_Mem_Free(owner);

    bool gone = false;
    auto* counted = new Counted(&gone);
    // The count starts at 0, rises to 1 and returns to 0 with the object still alive. Only the
    // release made at 0 destroys it, so a new object already stands for one reference that
    // RefCount() does not show.
    counted->AddRef();
    counted->Release();
    EXPECT_FALSE(gone);
    EXPECT_EQ(counted->RefCount(), 0);
    counted->Release();
    EXPECT_TRUE(gone);
}

TEST(MemoryObjects, StrDupCopiesAndAttaches)
{
    EXPECT_EQ(qv_StrDup(nullptr), nullptr);
    char* copy = qv_StrDup("Ashen Warden");
    EXPECT_STREQ(copy, "Ashen Warden");
    // An empty string still gets a block of its own, which can carry an owner; only a null source
    // gives null.
    char* owned = qv_StrDup("", copy);
    EXPECT_STREQ(owned, "");
    EXPECT_EQ(qv_Mem_Owner(owned), copy);
    // Frees owned as well, because copy is its owner.
    qv_Mem_Free(copy);
}

// ---- Memory functions -----------------------------------------------------------------------

class MemoryFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_Thread_RecordMainThread();
        // In test mode a fatal report is thrown as QV::FatalReport, which lets the tests catch it.
        qv_Fatal_SetTestMode(true);
        // The process id keeps test processes that run at the same time from sharing one log.
        m_log = (std::filesystem::temp_directory_path() / ("brannoc-memory-" + std::to_string(getpid()) + ".txt"));
        ASSERT_TRUE(qv_ScriptLog_SetPath(m_log.c_str()));
    }
    void TearDown() override
    {
        // The flags are global, so leaving them set would make zero-length calls in later tests
        // report.
        qv_MemDebugFlags = 0;
        qv_Fatal_SetTestMode(false);
        // The log is redirected before the file is removed, and the error_code overload keeps a
        // failed removal from throwing out of TearDown.
        qv_ScriptLog_SetPath(nullptr);
        std::error_code ignored;
        std::filesystem::remove(m_log, ignored);
    }
    std::filesystem::path m_log;
};

TEST_F(MemoryFunctions, CopyMoveFillAndZeroLengthReports)
{
    char text[16] = "abcdefgh";
    char copy[16] = {};
    // Eight letters and the terminator.
    MemCopy(copy, text, 9);
    EXPECT_STREQ(copy, "abcdefgh");
    // The ranges overlap, with the target two bytes ahead. Copying byte by byte from the front
    // would read its own output and give abababab.
    MemMove(text + 2, text, 6);
    EXPECT_STREQ(text, "ababcdef");
    MemFill(copy, 'z', 3);
    EXPECT_STREQ(copy, "zzzdefgh");
    // With the debug flags clear, a zero length is accepted silently and writes nothing.
    MemCopy(copy, text, 0);
    MemFill(copy, 0, 0);
    EXPECT_STREQ(copy, "zzzdefgh");

    qv_MemDebugFlags = QV_MEMDEBUG_ZERO_LENGTH;
    struct Case {
        void (*call)(char*);
        const char* text;
    };
    // MemMove reports under the name MemCopy, so its row expects the same text.
    const Case cases[] = {
        {[](char* p) { MemCopy(p, p + 1, 0); }, "MemCopy called with zero length"},
        {[](char* p) { MemMove(p, p + 1, 0); }, "MemCopy called with zero length"},
        {[](char* p) { MemFill(p, 1, 0); }, "MemFill called with zero length"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(c.call(copy), QV::FatalReport);
        const qvFatalRecord record = qv_Fatal_LastRecord();
        EXPECT_EQ(record.title, "Memory Manager Diagnostics");
        EXPECT_NE(record.text.find(c.text), std::string::npos) << record.text;
    }
    // The report comes without any byte having been written.
    EXPECT_STREQ(copy, "zzzdefgh");
    MemCopy(copy, text, 1); // a length is not reported
}

// ---- Shut-down (process-wide, so in a child process) ----------------------------------------

// Exits with a bit set for each expectation that failed; static destructors run afterwards.
void ShutDownChild()
{
    // The bits run up to 128 because POSIX passes only the low 8 bits of an exit status to the
    // parent.
    int failed = 0;
    // Takes one block of each kind before the shut-down: class, heap, pool and temp stack.
    char* kept = static_cast<char*>(qv_Mem_Alloc(100, 0));
    char* heap = static_cast<char*>(qv_Mem_Alloc(5000, 0));
    const int pool = qv_Pool_Create(48, 0, 1);
    void* pooled = qv_Pool_Alloc(pool, 0);
    void* temp = qv_TempStack_Alloc(0, 64, 0);
    std::strcpy(kept, "still here");
    std::strcpy(heap, "heap too");
    qv_Mem_Shutdown();
    if (qv_Mem_State() != QV_MEM_STATE_SHUTDOWN) failed |= 1;
    if (qv_Mem_Alloc(10, 0) || qv_Mem_Alloc(5000, QV_MEM_ZERO)) failed |= 2;
    if (qv_Pool_Alloc(pool, 0) || qv_TempStack_Alloc(0, 16, 0) || qv_Mem_Realloc(kept, 300)) failed |= 4;
    // All of these must do nothing now. heap is even released through two functions, and both
    // texts are read again below, which is valid only because the memory stays in place.
    qv_Mem_Free(kept);
    qv_Mem_HeapFree(heap);
    qv_Mem_Free_4(heap);
    qv_Pool_Free(pool, pooled);
    qv_Mem_FreeChildList(kept);
    if (qv_TempStack_Free(temp) != 0) failed |= 8;
    if (std::strcmp(kept, "still here") != 0 || std::strcmp(heap, "heap too") != 0) failed |= 16;
    // The pool block was handed to qv_Pool_Free but must still count as live.
    if (qv_Pool_LiveBlocks(pool) != 1) failed |= 32;
    // Object requests still get memory, so library code and static destructors keep working.
    std::string late(5000, 'q');
    auto* object = new std::vector<int>(100, 3);
    if (late.back() != 'q' || (*object)[99] != 3) failed |= 64;
    delete object;
    // Zero fill has to keep working for object requests after the shut-down too.
    void* zeroed = qv_Mem_New(64, QV_MEM_ZERO);
    if (!zeroed || !AllBytes(zeroed, 64, 0)) failed |= 128;
    std::exit(failed);
}

TEST(MemoryShutdown, AllocationsFailFreesAreIgnoredObjectsStillWork)
{
    EXPECT_EXIT(ShutDownChild(), testing::ExitedWithCode(0), "");
}

} // namespace
