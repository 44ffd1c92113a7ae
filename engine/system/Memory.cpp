// The engine memory manager over the system heap: every block is its own malloc block with the
// engine header in front of it. Owner chains, zero fill, names, tags, alignment and the
// shut-down state behave as the manager specifies.
#include "engine/system/Memory.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

size_t   qv_MemAlignment = 16;
uint32_t qv_MemDebugFlags = 0;

namespace {

// Written in front of every block. The header word is the last field so that it sits directly
// before the data.
struct BlockHeader {
    BlockHeader* owner;
    BlockHeader* firstChild;
    BlockHeader* nextSibling;
    BlockHeader* prevSibling;
    const char*  name;
    uint32_t     tag;
    uint32_t     baseOffset; // bytes from the malloc block's start to this header
    uint64_t     size;       // usable bytes
    uint64_t     word;       // 2n+1 for pool n, else the size rounded to the alignment
};
static_assert(sizeof(BlockHeader) % 16 == 0);

pthread_mutex_t s_memLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
std::atomic<int> s_state{QV_MEM_STATE_UNSET};

BlockHeader* HeaderOf(const void* block)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) - sizeof(BlockHeader));
}
void* DataOf(BlockHeader* header) { return reinterpret_cast<char*>(header) + sizeof(BlockHeader); }

size_t AlignmentFor(uint32_t flags)
{
    size_t alignment = qv_MemAlignment;
    if (flags & QV_MEM_ALIGN) {
        const size_t asked = size_t(8) << ((flags >> 12) & 7);
        if (asked > alignment) alignment = asked;
    }
    return alignment;
}

void Link(BlockHeader* owner, BlockHeader* child)
{
    child->owner = owner;
    child->prevSibling = nullptr;
    child->nextSibling = owner->firstChild;
    if (owner->firstChild) owner->firstChild->prevSibling = child;
    owner->firstChild = child;
}

void Unlink(BlockHeader* child)
{
    BlockHeader* owner = child->owner;
    if (!owner) return;
    if (child->prevSibling) child->prevSibling->nextSibling = child->nextSibling;
    else owner->firstChild = child->nextSibling;
    if (child->nextSibling) child->nextSibling->prevSibling = child->prevSibling;
    child->owner = child->nextSibling = child->prevSibling = nullptr;
}

void FreeTree(BlockHeader* header)
{
    // Children first, iteratively by depth so that long chains cannot overflow the stack.
    while (BlockHeader* child = header->firstChild) {
        BlockHeader* leaf = child;
        while (leaf->firstChild) leaf = leaf->firstChild;
        Unlink(leaf);
        std::free(reinterpret_cast<char*>(leaf) - leaf->baseOffset);
    }
    Unlink(header);
    std::free(reinterpret_cast<char*>(header) - header->baseOffset);
}

} // namespace

void qv_EngineLock_Enter() { pthread_mutex_lock(&s_memLock); }
void qv_EngineLock_Leave() { pthread_mutex_unlock(&s_memLock); }

qvMemState qv_Mem_State() { return qvMemState(s_state.load(std::memory_order_acquire)); }

void qv_Mem_Shutdown() { s_state.store(QV_MEM_STATE_SHUTDOWN, std::memory_order_release); }

bool qv_Mem_SetSizeClasses(const size_t* sizes, int count)
{
    if (!sizes || count <= 0) return false;
    for (int i = 0; i < count; ++i)
        if (sizes[i] == 0 || sizes[i] > 511 || (i > 0 && sizes[i] <= sizes[i - 1])) return false;
    return true;
}

void* qv_Mem_AllocV(size_t size, uint32_t flags, va_list args)
{
    const char* name = (flags & QV_MEM_NAME) ? va_arg(args, const char*) : nullptr;
    const uint32_t tag = (flags & QV_MEM_TAG) ? va_arg(args, unsigned) : 0;
    void* owner = (flags & QV_MEM_OWNER) ? va_arg(args, void*) : nullptr;
    const void* source = (flags & QV_MEM_SOURCE) ? va_arg(args, const void*) : nullptr;

    int state = QV_MEM_STATE_UNSET;
    s_state.compare_exchange_strong(state, QV_MEM_STATE_RUNNING);
    if (size == 0 || size > QV_MEM_MAX_HEAP_BLOCK || qv_Mem_State() == QV_MEM_STATE_SHUTDOWN) return nullptr;

    const size_t alignment = AlignmentFor(flags);
    const size_t rounded = (size + qv_MemAlignment - 1) & ~(qv_MemAlignment - 1);
    char* base = static_cast<char*>(std::malloc(sizeof(BlockHeader) + rounded + alignment));
    if (!base) return nullptr;
    const uintptr_t dataAddress =
        (reinterpret_cast<uintptr_t>(base) + sizeof(BlockHeader) + alignment - 1) & ~uintptr_t(alignment - 1);
    BlockHeader* header = reinterpret_cast<BlockHeader*>(dataAddress - sizeof(BlockHeader));
    *header = BlockHeader{};
    header->baseOffset = uint32_t(reinterpret_cast<char*>(header) - base);
    header->size = size;
    header->word = rounded;
    header->name = name;
    header->tag = tag;
    void* data = DataOf(header);
    if (source) std::memcpy(data, source, size);
    else if (flags & QV_MEM_ZERO) std::memset(data, 0, size);
    if (owner) {
        QV::MemLockGuard lock;
        Link(HeaderOf(owner), header);
    }
    return data;
}

void* qv_Mem_Alloc(size_t size, uint32_t flags, ...)
{
    va_list args;
    va_start(args, flags);
    void* block = qv_Mem_AllocV(size, flags, args);
    va_end(args);
    return block;
}

void* qv_Mem_New(size_t size, uint32_t flags)
{
    if (size == 0) size = 1;
    for (;;) {
        void* block;
        if (qv_Mem_State() == QV_MEM_STATE_SHUTDOWN) {
            // Static destructors and library code may still allocate after shut-down. They get
            // plain malloc blocks with a header, which the ignored frees then leave alone.
            block = std::calloc(1, sizeof(BlockHeader) + size);
            if (block) {
                BlockHeader* header = static_cast<BlockHeader*>(block);
                header->size = size;
                header->word = (size + 15) & ~size_t(15);
                return DataOf(header);
            }
        } else {
            block = qv_Mem_Alloc(size, flags & QV_MEM_ZERO);
            if (block) return block;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* qv_Mem_Realloc(void* block, size_t size, uint32_t flags)
{
    if (!block) return qv_Mem_Alloc(size, flags);
    if (size == 0) {
        qv_Mem_Free(block);
        return nullptr;
    }
    void* owner = qv_Mem_Owner(block);
    void* fresh = owner ? qv_Mem_Alloc(size, flags | QV_MEM_OWNER, owner) : qv_Mem_Alloc(size, flags);
    if (!fresh) return nullptr;
    const size_t old = qv_Mem_BlockSize(block);
    std::memcpy(fresh, block, old < size ? old : size);
    qv_Mem_Free(block);
    return fresh;
}

char* qv_StrDup(const char* text, void* owner)
{
    if (!text) return nullptr;
    const size_t length = std::strlen(text) + 1;
    return static_cast<char*>(owner ? qv_Mem_Alloc(length, QV_MEM_SOURCE | QV_MEM_OWNER, owner, text)
                                    : qv_Mem_Alloc(length, QV_MEM_SOURCE, text));
}

void qv_Mem_HeapFree(void* block)
{
    if (!block || qv_Mem_State() == QV_MEM_STATE_SHUTDOWN) return;
    QV::MemLockGuard lock;
    FreeTree(HeaderOf(block));
}

void qv_Mem_Free(void* block) { qv_Mem_HeapFree(block); }
void qv_MemFree(void* block) { qv_Mem_HeapFree(block); }
void qv_Mem_Free_4(void* block) { qv_Mem_HeapFree(block); }

void qv_Mem_FreeChildList(void* block)
{
    if (!block || qv_Mem_State() == QV_MEM_STATE_SHUTDOWN) return;
    QV::MemLockGuard lock;
    BlockHeader* header = HeaderOf(block);
    while (BlockHeader* child = header->firstChild) FreeTree(child);
}

void qv_Mem_DetachChild(void* owner, void* child)
{
    if (!owner || !child || qv_Mem_State() == QV_MEM_STATE_SHUTDOWN) return;
    QV::MemLockGuard lock;
    BlockHeader* header = HeaderOf(child);
    if (header->owner != HeaderOf(owner)) return;
    FreeTree(header);
}

size_t qv_Mem_BlockSize(const void* block) { return block ? HeaderOf(block)->size : 0; }
uint64_t qv_Mem_HeaderWord(const void* block) { return block ? HeaderOf(block)->word : 0; }
const char* qv_Mem_Name(const void* block) { return block ? HeaderOf(block)->name : nullptr; }

void* qv_Mem_Owner(const void* block)
{
    if (!block) return nullptr;
    QV::MemLockGuard lock;
    BlockHeader* owner = HeaderOf(block)->owner;
    return owner ? DataOf(owner) : nullptr;
}

void MemCopy(void* destination, const void* source, size_t length)
{
    if (length) std::memcpy(destination, source, length);
}
void MemMove(void* destination, const void* source, size_t length)
{
    if (length) std::memmove(destination, source, length);
}
void MemFill(void* destination, int value, size_t length)
{
    if (length) std::memset(destination, value, length);
}

// Every allocation of the program goes through the engine.
void* operator new(size_t size) { return qv_Mem_New(size, 0); }
void* operator new[](size_t size) { return qv_Mem_New(size, 0); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return qv_Mem_New(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(size_t size, std::align_val_t align)
{
    size_t shift = 0;
    while ((size_t(8) << shift) < size_t(align) && shift < 7) ++shift;
    void* block = qv_Mem_Alloc(size ? size : 1, qv_MemAlignFlags(uint32_t(shift)));
    if (!block) throw std::bad_alloc();
    return block;
}
void* operator new[](size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* block) noexcept { qv_Mem_Free(block); }
void operator delete[](void* block) noexcept { qv_Mem_Free(block); }
void operator delete(void* block, size_t) noexcept { qv_Mem_Free(block); }
void operator delete[](void* block, size_t) noexcept { qv_Mem_Free(block); }
void operator delete(void* block, std::align_val_t) noexcept { qv_Mem_Free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { qv_Mem_Free(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { qv_Mem_Free(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { qv_Mem_Free(block); }
