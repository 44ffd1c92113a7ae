// The temporary stacks: bump allocation for the scratch memory of one operation.
//
// Each stack keeps its live blocks in allocation order, so a free can tell a block start (which
// moves the top back there) from a pointer above the top (error 92) or into the middle of a block
// (error 93). Requests that cannot go on the stack become heap blocks attached to one anchor
// block; the owner chain is the list of tracked blocks, so a lookup never reads the header of a
// pointer the manager does not know. With QV_SYSTEM_MALLOC the offsets are still computed against
// the stack's capacity, so a request overflows at the same point, but every block is its own
// malloc block and the addresses of released blocks are remembered for the error 92 test.
#include "engine/system/Memory.h"

#include "engine/system/ErrorCodes.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kStackArea = 1024; // the area's own alignment, the largest a block may ask for
constexpr size_t kCapacity[QV_TEMP_STACKS] = {1u << 20, 8u << 20, 1u << 20, 1u << 20};

struct TempBlock {
    char* data;
    size_t start; // the top before this block was taken
};

struct TempStack {
    char* area = nullptr;
    size_t top = 0;
    pthread_t owner{};
    TempBlock* blocks = nullptr;
    int count = 0;
    int room = 0;
#ifdef QV_SYSTEM_MALLOC
    static constexpr int kReleasedKept = 64;
    void* released[kReleasedKept] = {};
    int releasedNext = 0;
#endif
};

TempStack s_stacks[QV_TEMP_STACKS];
void* s_anchor = nullptr; // owns the tracked heap blocks

bool Reserve(TempStack& stack)
{
    if (stack.count < stack.room) return true;
    const int room = stack.room ? stack.room * 2 : 64;
    auto* blocks = static_cast<TempBlock*>(std::realloc(stack.blocks, sizeof(TempBlock) * size_t(room)));
    if (!blocks) return false;
    stack.blocks = blocks;
    stack.room = room;
    return true;
}

#ifndef QV_SYSTEM_MALLOC

char* StoreBlock(TempStack& stack, int number, size_t offset, size_t, size_t)
{
    if (!stack.area) {
        // Made on first use; when it cannot be had, requests go to the heap instead.
        stack.area = static_cast<char*>(std::aligned_alloc(kStackArea, kCapacity[number]));
        if (!stack.area) return nullptr;
    }
    return stack.area + offset;
}

void ReleaseFrom(TempStack&, int) {}

// 92 for a pointer inside the area above the top, 93 for one inside but not at a block start,
// -1 when the pointer is not in this stack's area.
int Locate(const TempStack& stack, int number, const char* block, int* index)
{
    if (!stack.area || block < stack.area || block >= stack.area + kCapacity[number]) return -1;
    if (block >= stack.area + stack.top) return QV_ERR_TEMP_ABOVE_TOP;
    int low = 0, high = stack.count - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        if (stack.blocks[middle].data == block) {
            *index = middle;
            return QV_OK;
        }
        if (stack.blocks[middle].data < block) low = middle + 1;
        else high = middle - 1;
    }
    return QV_ERR_TEMP_UNKNOWN;
}

#else

char* StoreBlock(TempStack& stack, int, size_t, size_t size, size_t alignment)
{
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size) != 0) return nullptr;
    // A fresh block at a released address is not released any more.
    for (void*& released : stack.released)
        if (released == block) released = nullptr;
    return static_cast<char*>(block);
}

void ReleaseFrom(TempStack& stack, int index)
{
    for (int i = index; i < stack.count; ++i) {
        std::free(stack.blocks[i].data);
        stack.released[stack.releasedNext] = stack.blocks[i].data;
        stack.releasedNext = (stack.releasedNext + 1) % TempStack::kReleasedKept;
    }
}

int Locate(const TempStack& stack, int, const char* block, int* index)
{
    for (int i = stack.count; i-- > 0;) {
        if (stack.blocks[i].data == block) {
            *index = i;
            return QV_OK;
        }
    }
    for (void* released : stack.released)
        if (released == block) return QV_ERR_TEMP_ABOVE_TOP;
    return -1;
}

#endif

// Under the memory lock. Null when the request must go to the heap instead.
void* StackBlock(int number, size_t size, size_t alignment)
{
    TempStack& stack = s_stacks[number];
    const pthread_t self = pthread_self();
    if (stack.count > 0 && !pthread_equal(stack.owner, self)) return nullptr;
    const size_t offset = (stack.top + alignment - 1) & ~(alignment - 1);
    const size_t end = offset + ((size + 15) & ~size_t(15));
    if (alignment > kStackArea || end > kCapacity[number] || end < offset || !Reserve(stack)) return nullptr;
    char* data = StoreBlock(stack, number, offset, size, alignment);
    if (!data) return nullptr;
    stack.blocks[stack.count++] = TempBlock{data, stack.top};
    stack.top = end;
    stack.owner = self;
    return data;
}

void* TrackedBlock(size_t size, uint32_t flags, const char* name, uint32_t tag)
{
    if (!s_anchor) s_anchor = qv_Mem_Alloc(16, QV_MEM_NO_CLASSES | QV_MEM_NAME, "[qv] temporary stack overflow");
    if (!s_anchor) return nullptr;
    const uint32_t passed = (flags & (QV_MEM_ZERO | QV_MEM_ALIGN | (7u << 12))) | QV_MEM_OWNER | QV_MEM_NO_CLASSES;
    if (name) return qv_Mem_Alloc(size, passed | QV_MEM_NAME | QV_MEM_TAG, name, tag, s_anchor);
    return qv_Mem_Alloc(size, passed | QV_MEM_TAG, tag, s_anchor);
}

} // namespace

void* qv_TempStack_Alloc(int stack, size_t size, uint32_t flags, ...)
{
    va_list args;
    va_start(args, flags);
    const char* name = (flags & QV_MEM_NAME) ? va_arg(args, const char*) : nullptr;
    const uint32_t tag = (flags & QV_MEM_TAG) ? va_arg(args, unsigned) : 0;
    if (flags & QV_MEM_OWNER) (void)va_arg(args, void*);
    const void* source = (flags & QV_MEM_SOURCE) ? va_arg(args, const void*) : nullptr;
    va_end(args);

    if (qv_Mem_State() == QV_MEM_STATE_SHUTDOWN || size == 0) return nullptr;
    if (stack < 0 || stack >= QV_TEMP_STACKS || size > QV_MEM_MAX_HEAP_BLOCK) {
        qv_SetLastError(QV_ERR_PARAMETER_RANGE);
        return nullptr;
    }
    // A temporary block is released by position, never with an owner.
    if (flags & QV_MEM_OWNER) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return nullptr;
    }
    QV::MemLockGuard lock;
    void* block = StackBlock(stack, size, qv_Mem_AlignmentFor(flags));
    if (block) {
        if (flags & QV_MEM_ZERO) std::memset(block, 0, size);
    } else {
        block = TrackedBlock(size, flags, name, tag);
        if (!block) return nullptr;
    }
    if (source) std::memcpy(block, source, size);
    return block;
}

int qv_TempStack_Free(void* block)
{
    if (!block || qv_Mem_State() == QV_MEM_STATE_SHUTDOWN) return qv_Fail(QV_OK);
    QV::MemLockGuard lock;
    for (int number = 0; number < QV_TEMP_STACKS; ++number) {
        TempStack& stack = s_stacks[number];
        int index = -1;
        const int found = Locate(stack, number, static_cast<char*>(block), &index);
        if (found < 0) continue;
        if (found != QV_OK) return qv_Fail(found);
        ReleaseFrom(stack, index);
        stack.top = stack.blocks[index].start;
        stack.count = index;
        return qv_Fail(QV_OK);
    }
    if (s_anchor && qv_Mem_IsChildOf(s_anchor, block)) {
        qv_Mem_DetachChild(s_anchor, block);
        return qv_Fail(QV_OK);
    }
    return qv_Fail(QV_ERR_TEMP_UNKNOWN);
}

size_t qv_TempStack_Capacity(int stack) { return stack >= 0 && stack < QV_TEMP_STACKS ? kCapacity[stack] : 0; }

size_t qv_TempStack_Used(int stack)
{
    if (stack < 0 || stack >= QV_TEMP_STACKS) return 0;
    QV::MemLockGuard lock;
    return s_stacks[stack].top;
}
