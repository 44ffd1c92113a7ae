// The engine memory manager. Every allocation of the program comes from it: the global
// operator new and delete are routed here, so standard containers allocate engine blocks too.
// Blocks of 1 to 511 bytes come from size-class pools (a pool of the calling thread first when
// the thread registered), larger ones from the heap. Each block carries a 16-byte header whose
// last word sits directly before the data: an odd value 2n+1 names pool n, an even value is a
// heap block's size rounded to the alignment. A block may own child blocks (flag QV_MEM_OWNER)
// that are freed with it, grandchildren included. Any thread may free any block; a registered
// thread's own pools are touched without a lock, and a thread that never registered takes the
// shared pools' blocks through a small cache of its own, so it seldom waits for the lock. After
// qv_Mem_Shutdown the manager is in state 3: allocations fail and frees are ignored. With
// QV_SYSTEM_MALLOC every block is its own malloc block, so AddressSanitizer and valgrind see each
// one; pool numbers, counts and error codes behave the same.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

// Allocation flags of qv_Mem_Alloc, qv_Pool_Alloc and qv_TempStack_Alloc.
enum : uint32_t {
    QV_MEM_ZERO = 0x1,         // zero-fill the block
    QV_MEM_NAME = 0x10,        // a name for memory reports follows (const char*)
    QV_MEM_SOURCE = 0x20,      // a source pointer follows: size bytes are copied from it
    QV_MEM_TAG = 0x40,         // a second tag word follows (unsigned)
    QV_MEM_OWNER = 0x80,       // an owner block follows: the new block is freed with it
    QV_MEM_NO_CLASSES = 0x400, // keep the block out of the size-class pools
    QV_MEM_NO_THREAD = 0x800,  // skip the per-thread pools
    QV_MEM_ALIGN = 0x10000,    // align to 8 << ((flags >> 12) & 7), bits 12 to 14
};

// Makes the alignment bits for QV_MEM_ALIGN: alignment = 8 << shift, shift 0..7.
constexpr uint32_t qv_MemAlignFlags(uint32_t shift) { return QV_MEM_ALIGN | ((shift & 7u) << 12); }

enum qvMemState : int {
    QV_MEM_STATE_UNSET = 0, // no request yet
    QV_MEM_STATE_RUNNING = 1,
    QV_MEM_STATE_SHUTDOWN = 3, // allocations fail, frees are ignored
};

constexpr size_t QV_MEM_MAX_HEAP_BLOCK = 0x10000000; // largest heap request
constexpr int QV_MEM_MAX_POOLS = 256;
constexpr int QV_MEM_THREAD_SLOTS = 8; // threads with their own size-class pools
constexpr int QV_MEM_MAX_SIZE_CLASSES = 16;
constexpr size_t QV_MEM_LARGEST_CLASS = 511; // larger requests go to the heap

// The engine's default alignment. 16 on x86-64, where operator new and doubles require it.
extern size_t qv_MemAlignment;
// The alignment of a block taken with these flags: the default (at least 16), or the
// QV_MEM_ALIGN request when that is larger. Heap blocks and temporary stacks both use it.
size_t qv_Mem_AlignmentFor(uint32_t flags);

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
// How many object blocks (every operator new) the calling thread has asked for: tests and
// benchmarks show with it that a stretch of code allocates nothing.
uint64_t qv_Mem_ThreadNewCount();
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
size_t qv_Mem_BlockSize(const void* block);    // usable bytes
uint64_t qv_Mem_HeaderWord(const void* block); // 2n+1 for pool n, else the heap size
void* qv_Mem_Owner(const void* block);         // null when the block has no owner
const char* qv_Mem_Name(const void* block);    // the QV_MEM_NAME text, or null
uint32_t qv_Mem_Tag(const void* block);        // the QV_MEM_TAG word, 0 when none was given
bool qv_Mem_IsObjectBlock(const void* block);  // allocated through qv_Mem_New
// True when block is attached to owner. Safe for any pointer: no header is read.
bool qv_Mem_IsChildOf(const void* owner, const void* block);

// For tests of the out-of-memory paths: after the next skip heap requests (heap blocks and pool
// bunches) the following count requests fail as if the system heap were exhausted. (0, 0)
// switches it off.
void qv_Mem_InjectHeapFailures(int skip, int count);

// Life cycle.
qvMemState qv_Mem_State();
void qv_Mem_Shutdown();
// Sets the small-block size classes (ascending, each at most 511). CSystem::Create sets
// 8, 16, 32, 64, 128, 255 and 511.
bool qv_Mem_SetSizeClasses(const size_t* sizes, int count);

int qv_Mem_SizeClassCount();
size_t qv_Mem_SizeClass(int index); // the configured size, 0 for an index out of range

// Per-thread pools. A worker registers before it allocates and gets one of eight slots (or -1);
// a thread without a slot keeps up to 128 free blocks of each shared class pool, filled and given
// back 64 at a time under the memory lock; they return to the pools when the thread ends or
// registers, or on its first request after the size classes changed (until then a replaced
// class pool lives on).
// registering twice gives the same slot. A thread that ends while registered is unregistered
// on its way out. An unregistered slot keeps its pools for the next thread that takes it.
int qv_Mem_RegisterThread();
void qv_Mem_UnregisterThread();
int qv_Mem_ThreadSlot(); // the calling thread's slot, -1 when not registered
// Releases a thread slot's size-class pools. Blocks still alive in them stay valid: a released
// pool lives on until its last block is freed, then it is destroyed and its pool number freed.
// A slot still held by another running thread is released when that thread unregisters.
void ReleaseAllocatorSizeClasses(int threadSlot);

// Fixed-size pools, numbered 1 to 256; the size-class pools take numbers from the same table.
// Create: the block size is rounded up to the pool's alignment, min(16, the largest power of two
// dividing the size) but at least 8; blocks per bunch 0 means 3000 / size (at least 1); bunches
// made at once at least 1. Gives 0 with the last error 97 (no free number), 96 (the first bunch
// cannot be made) or 100 (a later one cannot), 21 for a size of 0 or above the heap limit.
// Alloc takes the optional arguments of qv_Mem_Alloc (0x1 zero-fills the whole block); an empty
// pool grows by one bunch, and when it cannot the result is null with the last error 100.
// Blocks are taken and returned under the memory lock; a pool marked unlocked uses a lock of its
// own instead, so it never waits for the rest of the manager.
int qv_Pool_Create(size_t blockSize, int blocksPerBunch, int bunches);
void* qv_Pool_Alloc(int pool, uint32_t flags, ...);
void* qv_Pool_AllocV(int pool, uint32_t flags, va_list args);
void qv_Pool_Free(int pool, void* block);
void qv_Pool_FreeUnlocked(void* block, int unused, int pool);
void qv_Pool_Destroy(int pool); // fixed pools only; live blocks die with it
// The shared size-class pool for a size of 1 to the largest class, created when none exists;
// 0 (error 21) for other sizes.
int qv_Pool_GetForSize(size_t size);
// Blocks handed out; free blocks kept in unregistered threads' caches are not counted. -1 (error
// 21) for a number that names no pool.
int qv_Pool_LiveBlocks(int pool);
size_t qv_Pool_BlockSize(int pool);                // usable bytes of each block, 0 for no pool
void qv_Pool_SetUnlocked(int pool, bool unlocked); // set before the pool is shared

// Temporary stacks: bump allocation, freed in reverse order. Stack 1 serves whole-file reads
// (8 MiB); stacks 0, 2 and 3 hold 1 MiB each. A stack belongs to the thread that took its first
// live block; a request from another thread while blocks are live, or one that does not fit,
// becomes a tracked heap block, which qv_TempStack_Free also accepts. The flags are those of
// qv_Mem_Alloc except QV_MEM_OWNER (refused, error 30). Free gives 0, or 92 for a block above the
// stack's top (already released by an earlier free), 93 for a block the stacks do not know.
constexpr int QV_TEMP_STACKS = 4;
void* qv_TempStack_Alloc(int stack, size_t size, uint32_t flags, ...);
int qv_TempStack_Free(void* block);
size_t qv_TempStack_Capacity(int stack);
size_t qv_TempStack_Used(int stack); // bytes between the stack's base and its top

// The engine memory functions. A zero length does nothing, or with QV_MEMDEBUG_ZERO_LENGTH is
// reported through qv_Mem_Assert ("MemCopy called with zero length" for MemCopy and MemMove,
// "MemFill called with zero length" for MemFill).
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
        const size_t bytes = count * sizeof(T);
        void* block = qv_Mem_Alloc(bytes ? bytes : 1, QV_MEM_TAG, m_tag);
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
