// The engine memory manager. Every allocation of the program comes from it: the global
// operator new and delete are routed here, so standard containers allocate engine blocks too.
// Blocks of 1 to 511 bytes come from size-class pools (a pool of the calling thread first when
// the thread registered), larger ones from the heap. Each block carries a header word before its
// data: an odd value 2n+1 names pool n, an even value is a heap block's size. A block may own
// child blocks (flag QV_MEM_OWNER) that are freed with it. After qv_Mem_Shutdown the manager is
// in state 3: allocations fail and frees are ignored. With QV_SYSTEM_MALLOC every block is its
// own malloc block, so AddressSanitizer and valgrind see each one.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

// Allocation flags of qv_Mem_Alloc, qv_Pool_Alloc and qv_TempStack_Alloc.
enum : uint32_t {
    QV_MEM_ZERO        = 0x1,     // zero-fill the block
    QV_MEM_NAME        = 0x10,    // a name for memory reports follows (const char*)
    QV_MEM_SOURCE      = 0x20,    // a source pointer follows: size bytes are copied from it
    QV_MEM_TAG         = 0x40,    // a second tag word follows (unsigned)
    QV_MEM_OWNER       = 0x80,    // an owner block follows: the new block is freed with it
    QV_MEM_NO_CLASSES  = 0x400,   // keep the block out of the size-class pools
    QV_MEM_NO_THREAD   = 0x800,   // skip the per-thread pools
    QV_MEM_ALIGN       = 0x10000, // align to 8 << ((flags >> 12) & 7), bits 12 to 14
};

// Makes the alignment bits for QV_MEM_ALIGN: alignment = 8 << shift, shift 0..7.
constexpr uint32_t qv_MemAlignFlags(uint32_t shift) { return QV_MEM_ALIGN | ((shift & 7u) << 12); }

enum qvMemState : int {
    QV_MEM_STATE_UNSET    = 0, // no request yet
    QV_MEM_STATE_RUNNING  = 1,
    QV_MEM_STATE_SHUTDOWN = 3, // allocations fail, frees are ignored
};

constexpr size_t QV_MEM_MAX_HEAP_BLOCK = 0x10000000; // largest heap request
constexpr int    QV_MEM_MAX_POOLS      = 256;
constexpr int    QV_MEM_THREAD_SLOTS   = 8;          // threads with their own size-class pools

// The engine's default alignment. 16 on x86-64, where operator new and doubles require it.
extern size_t qv_MemAlignment;

// Memory-debug flags. With QV_MEMDEBUG_ZERO_LENGTH set, MemCopy and MemFill of zero bytes are
// reported through qv_Mem_Assert.
enum : uint32_t { QV_MEMDEBUG_ZERO_LENGTH = 0x10 };
extern uint32_t qv_MemDebugFlags;

// Allocation. Optional arguments follow in the order name, tag word, owner, source, each only
// when its flag is given. Size 0, state 3 and a failed heap request (error 83) give null.
void* qv_Mem_Alloc(size_t size, uint32_t flags, ...);
void* qv_Mem_AllocV(size_t size, uint32_t flags, va_list args);
// An object block: never null. Size 0 counts as 1. Out of memory calls the new-handler until it
// gives up, then throws std::bad_alloc.
void* qv_Mem_New(size_t size, uint32_t flags);
// A block holding min(old, new) bytes of the old contents; the old block is freed and the new one
// keeps its owner. Null block: a plain allocation. Size 0: frees the block and gives null.
void* qv_Mem_Realloc(void* block, size_t size, uint32_t flags = 0);
char* qv_StrDup(const char* text, void* owner = nullptr);

// Frees. All are ignored in state 3; children are freed with their owner.
void qv_Mem_Free(void* block);
void qv_MemFree(void* block);
void qv_Mem_Free_4(void* block);
void qv_Mem_HeapFree(void* block);
void qv_Mem_FreeChildList(void* block);
void qv_Mem_DetachChild(void* owner, void* child);

// Facts about a block, for diagnostics and tests.
size_t   qv_Mem_BlockSize(const void* block);  // usable bytes
uint64_t qv_Mem_HeaderWord(const void* block); // 2n+1 for pool n, else the heap size
void*    qv_Mem_Owner(const void* block);      // null when the block has no owner
const char* qv_Mem_Name(const void* block);    // the QV_MEM_NAME text, or null

// Life cycle.
qvMemState qv_Mem_State();
void qv_Mem_Shutdown();
// Sets the small-block size classes (ascending, each at most 511). CSystem::Create sets
// 8, 16, 32, 64, 128, 255 and 511.
bool qv_Mem_SetSizeClasses(const size_t* sizes, int count);

// Per-thread pools. A worker registers before it allocates and gets one of eight slots (or -1).
int  qv_Mem_RegisterThread();
void qv_Mem_UnregisterThread();
// Releases a thread's size-class pools. Blocks still alive in them stay valid and are returned
// to the shared pools when they are freed.
void ReleaseAllocatorSizeClasses(int threadSlot);

// Fixed-size pools, numbered 1 to 256.
int   qv_Pool_Create(size_t blockSize, int blocksPerBunch, int bunches);
void* qv_Pool_Alloc(int pool, uint32_t flags, ...);
void* qv_Pool_AllocV(int pool, uint32_t flags, va_list args);
void  qv_Pool_Free(int pool, void* block);
void  qv_Pool_FreeUnlocked(void* block, int unused, int pool);
void  qv_Pool_Destroy(int pool);
int   qv_Pool_GetForSize(size_t size);
int   qv_Pool_LiveBlocks(int pool);
void  qv_Pool_SetUnlocked(int pool, bool unlocked);

// Temporary stacks: bump allocation, freed in reverse order. Stack 1 serves whole-file reads.
void* qv_TempStack_Alloc(int stack, size_t size, uint32_t flags, ...);
int   qv_TempStack_Free(void* block);

// The engine memory functions. A zero length does nothing (or is reported, see qv_MemDebugFlags).
void MemCopy(void* destination, const void* source, size_t length);
void MemMove(void* destination, const void* source, size_t length);
void MemFill(void* destination, int value, size_t length);

// The memory manager's diagnostic stop: "%s Ln%d: %s" to the script log and the debug output,
// then the fatal report titled "Memory Manager Diagnostics".
void qv_Mem_Assert(const char* text);

// The memory lock, for code that must hold it around block handling.
void qv_EngineLock_Enter();
void qv_EngineLock_Leave();

namespace QV {

// Holds the engine memory lock for a scope; left on every path, exceptions included.
class MemLockGuard {
public:
    MemLockGuard() { qv_EngineLock_Enter(); }
    ~MemLockGuard() { qv_EngineLock_Leave(); }
    MemLockGuard(const MemLockGuard&) = delete;
    MemLockGuard& operator=(const MemLockGuard&) = delete;
};

// The allocator of the engine's standard containers: tagged engine blocks. Its static Allocate
// is the same entry as qv_Mem_Alloc for direct callers (0x81 for a zero-filled child of an owner,
// 0x80 for a child without zero fill).
template <class T>
class STL_allocator {
public:
    using value_type = T;

    STL_allocator() noexcept = default;
    explicit STL_allocator(uint32_t tag) noexcept : m_tag(tag) {}
    template <class U>
    STL_allocator(const STL_allocator<U>& other) noexcept : m_tag(other.tag()) {}

    T* allocate(size_t count)
    {
        if (count > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        void* block = qv_Mem_Alloc(count * sizeof(T) ? count * sizeof(T) : 1, QV_MEM_TAG, m_tag);
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) noexcept { qv_Mem_Free(block); }

    static void* Allocate(size_t size, uint32_t flags, ...)
    {
        va_list args;
        va_start(args, flags);
        void* block = qv_Mem_AllocV(size, flags, args);
        va_end(args);
        return block;
    }

    uint32_t tag() const noexcept { return m_tag; }
    template <class U>
    bool operator==(const STL_allocator<U>&) const noexcept { return true; }

private:
    uint32_t m_tag = 0;
};

// Base of classes whose instances start zero-filled: their blocks come from qv_Mem_New with the
// zero-fill flag. Instances embedded in other objects or on the stack are not zero-filled, so
// such classes also give their members default initialisers.
class ClearMemory {
public:
    static void* operator new(size_t size) { return qv_Mem_New(size, QV_MEM_ZERO); }
    static void* operator new[](size_t size) { return qv_Mem_New(size, QV_MEM_ZERO); }
    static void operator delete(void* block) noexcept { qv_Mem_Free(block); }
    static void operator delete[](void* block) noexcept { qv_Mem_Free(block); }
};

// Base of reference-counted engine objects. The count holds the extra references: Release
// deletes the object when no extra reference is left, else drops one.
class ReferenceCount {
public:
    ReferenceCount() = default;
    ReferenceCount(const ReferenceCount&) : m_refs(0) {}
    ReferenceCount& operator=(const ReferenceCount&) { return *this; }
    virtual ~ReferenceCount() { m_refs = 0; }

    void AddRef() { ++m_refs; }
    void Release()
    {
        if (m_refs == 0) delete this;
        else --m_refs;
    }
    int RefCount() const { return m_refs; }

private:
    int m_refs = 0;
};

} // namespace QV
