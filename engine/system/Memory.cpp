// The engine memory manager: size-class pools (shared, and per registered thread), fixed pools,
// heap blocks over the system malloc, and the owner chains.
//
// Layout. Every block has a 16-byte header: a bits word (flags, and for heap blocks the distance
// back to the malloc block's start), the tag word, and the header word 2n+1 / size that sits
// directly before the data. Owner links and names live in a side table keyed by the block's
// address; a header bit says whether a block has an entry, so plain blocks never touch it. That
// keeps the overhead of the common block at 16 bytes (what 16-byte alignment costs anyway) and
// puts the cost of the 40-byte link record only on blocks that use owners or names.
//
// Threads. A registered thread owns one pool per size class and takes and returns blocks of its
// own pools without any lock. A block freed by another thread is pushed onto the pool's atomic
// remote list, which the owner drains when its free list runs dry. The list's head word carries
// its length beside the top node's address, so a drain into an empty free list takes the whole
// list at once instead of walking it: a loading thread's next duel takes back the blocks of the
// last one, which the main thread freed, without touching each of them twice. Everything else
// (shared class pools, fixed pools, the side table, pool numbers) is under the memory lock, a
// recursive mutex that is constant-initialised so no first-use race can create it twice.
//
// Pool records live in a static table and are never freed, only reset: a thread that frees into
// a pool that is being released may still read the record after its push, and must find memory
// there rather than a freed block.
#include "engine/system/Memory.h"

#include "engine/system/ErrorCodes.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

size_t qv_MemAlignment = 16;
uint32_t qv_MemDebugFlags = 0;

namespace {

// ---- Headers --------------------------------------------------------------------------------

enum : uint32_t {
    BIT_ENTRY = 0x1,  // the block has a side-table entry (owner, children or name)
    BIT_OBJECT = 0x2, // allocated through qv_Mem_New
    PAD_SHIFT = 16,   // heap blocks: bytes from the malloc start to the header
};

struct BlockHeader {
    std::atomic<uint32_t> bits;
    uint32_t tag;
    uint64_t word;
};
static_assert(sizeof(BlockHeader) == 16);
constexpr size_t kHeader = sizeof(BlockHeader);

struct FreeNode {
    FreeNode* next;
};

// A remote list's head word: the top node's address in the low 48 bits, the list's length in the
// high 16; kRemoteUncounted once the length would not fit. Pool blocks all lie below 2^48 (a
// bunch above it is refused), so every address fits.
constexpr int kRemoteShift = 48;
constexpr uint64_t kRemoteAddressMask = (uint64_t(1) << kRemoteShift) - 1;
constexpr uint64_t kRemoteUncounted = 0xFFFF;
static_assert(sizeof(void*) == 8, "remote list heads pack an address and a length in 64 bits");

inline FreeNode* RemoteTop(uint64_t head) { return reinterpret_cast<FreeNode*>(uintptr_t(head & kRemoteAddressMask)); }
inline uint64_t RemoteLength(uint64_t head) { return head >> kRemoteShift; }

BlockHeader* HeaderOf(const void* block)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) - kHeader);
}
void* DataOf(BlockHeader* header) { return reinterpret_cast<char*>(header) + kHeader; }

size_t RoundUp(size_t value, size_t to) { return (value + to - 1) & ~(to - 1); }

// ---- Lock, state, injected failures ---------------------------------------------------------

pthread_mutex_t s_memLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
std::atomic<int> s_state{QV_MEM_STATE_UNSET};

bool IsShutDown() { return s_state.load(std::memory_order_relaxed) == QV_MEM_STATE_SHUTDOWN; }

// False in state 3; the first request moves the manager from unset to running.
bool EnsureRunning()
{
    int state = s_state.load(std::memory_order_relaxed);
    if (state == QV_MEM_STATE_RUNNING) return true;
    if (state == QV_MEM_STATE_SHUTDOWN) return false;
    s_state.compare_exchange_strong(state, QV_MEM_STATE_RUNNING);
    return !IsShutDown();
}

std::atomic<int> s_failSkip{0};
std::atomic<int> s_failCount{0};

// Every request the manager makes of the system heap for its own storage passes here, so tests
// can exhaust memory at an exact point.
bool HeapRequestRefused(size_t bytes)
{
    if (bytes > QV_MEM_MAX_HEAP_BLOCK + 4096) return true;
    if (s_failCount.load(std::memory_order_relaxed) == 0) return false;
    // No lock here: pools marked unlocked grow under their own lock.
    for (int skip = s_failSkip.load(); skip > 0;)
        if (s_failSkip.compare_exchange_weak(skip, skip - 1)) return false;
    for (int count = s_failCount.load(); count > 0;)
        if (s_failCount.compare_exchange_weak(count, count - 1)) return true;
    return false;
}

// ---- Side table: owner links and names --------------------------------------------------------

struct LinkRecord {
    void* owner;
    void* firstChild;
    void* next;
    void* prev;
    const char* name;
};

// Open addressing with linear probing over the block addresses; records are separate malloc
// blocks so that pointers to them stay valid while the table grows or shifts. Under the lock.
class LinkTable {
public:
    LinkRecord* Find(const void* key) const
    {
        if (!m_slots) return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & m_mask) {
            if (m_slots[i].key == key) return m_slots[i].record;
            if (!m_slots[i].key) return nullptr;
        }
    }

    LinkRecord* Create(const void* key)
    {
        if ((m_count + 1) * 2 > m_mask + 1 && !Grow()) return nullptr;
        auto* record = static_cast<LinkRecord*>(std::calloc(1, sizeof(LinkRecord)));
        if (!record) return nullptr;
        Place(key, record);
        ++m_count;
        return record;
    }

    void Erase(const void* key)
    {
        if (!m_slots) return;
        size_t i = Home(key);
        while (m_slots[i].key != key) {
            if (!m_slots[i].key) return;
            i = (i + 1) & m_mask;
        }
        std::free(m_slots[i].record);
        m_slots[i] = Slot{};
        --m_count;
        // Shift the rest of the run back so that lookups never stop at the hole.
        for (size_t j = (i + 1) & m_mask; m_slots[j].key; j = (j + 1) & m_mask) {
            const size_t home = Home(m_slots[j].key);
            const bool movable = (j > i) ? (home <= i || home > j) : (home <= i && home > j);
            if (movable) {
                m_slots[i] = m_slots[j];
                m_slots[j] = Slot{};
                i = j;
            }
        }
    }

    // Calls visit(key, record) for every entry; visit must not change the table.
    template <class Visit>
    void ForEach(Visit visit) const
    {
        for (size_t i = 0; m_slots && i <= m_mask; ++i)
            if (m_slots[i].key) visit(m_slots[i].key, m_slots[i].record);
    }

private:
    struct Slot {
        const void* key = nullptr;
        LinkRecord* record = nullptr;
    };

    size_t Home(const void* key) const
    {
        return size_t((reinterpret_cast<uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ull >> 20) & m_mask;
    }

    void Place(const void* key, LinkRecord* record)
    {
        size_t i = Home(key);
        while (m_slots[i].key) i = (i + 1) & m_mask;
        m_slots[i] = Slot{key, record};
    }

    bool Grow()
    {
        const size_t oldSize = m_slots ? m_mask + 1 : 0;
        const size_t newSize = oldSize ? oldSize * 2 : 256;
        auto* fresh = static_cast<Slot*>(std::calloc(newSize, sizeof(Slot)));
        if (!fresh) return false;
        Slot* old = m_slots;
        m_slots = fresh;
        m_mask = newSize - 1;
        for (size_t i = 0; i < oldSize; ++i)
            if (old[i].key) Place(old[i].key, old[i].record);
        std::free(old);
        return true;
    }

    Slot* m_slots = nullptr;
    size_t m_mask = 0;
    size_t m_count = 0;
};

LinkTable s_links;

// ---- Pool records ---------------------------------------------------------------------------

enum PoolKind : uint8_t { POOL_FREE,
                          POOL_FIXED,
                          POOL_SHARED_CLASS,
                          POOL_THREAD_CLASS };
constexpr int SLOT_NONE = -1;    // not a thread's pool
constexpr int SLOT_RETIRED = -2; // a released class pool waiting for its last block

struct PoolRecord {
    // Touched by the owner thread (thread pools) or under the pool's lock (all others).
    FreeNode* freeList = nullptr;
    std::atomic<int> live{0}; // blocks handed out, remote frees not yet drained included
    uint32_t usable = 0;
    uint32_t stride = 0;
    uint32_t blocksPerBunch = 0;
    uint32_t bunchCount = 0;
    size_t capacity = 0; // blocks of every bunch made
    void* bunches = nullptr;
    std::atomic<int> threadSlot{SLOT_NONE};
    PoolKind kind = POOL_FREE;
    uint8_t classIndex = 0; // class pools: the size class they serve
    bool unlocked = false;
    pthread_mutex_t ownLock = PTHREAD_MUTEX_INITIALIZER;
    // Frees from other threads into a thread's pool; on a line of their own, away from the owner's.
    alignas(64) std::atomic<uint64_t> remote{0}; // a head word: top node and length
    std::atomic<int> remotePending{0};
};

PoolRecord s_pools[QV_MEM_MAX_POOLS + 1]; // numbers 1..256; 0 is never used

int NumberOf(const PoolRecord& pool) { return int(&pool - s_pools); }
uint64_t WordOf(const PoolRecord& pool) { return 2 * uint64_t(NumberOf(pool)) + 1; }

// The lock that guards a pool's lists: its own for fixed pools marked unlocked, else the memory lock.
class PoolGuard {
public:
    explicit PoolGuard(PoolRecord& pool)
        : m_lock(pool.kind == POOL_FIXED && pool.unlocked ? &pool.ownLock : &s_memLock)
    {
        pthread_mutex_lock(m_lock);
    }
    ~PoolGuard() { pthread_mutex_unlock(m_lock); }
    PoolGuard(const PoolGuard&) = delete;
    PoolGuard& operator=(const PoolGuard&) = delete;

private:
    pthread_mutex_t* m_lock;
};

// Under the memory lock. Null when every number is taken.
PoolRecord* TakePoolNumber(PoolKind kind, uint32_t usable, uint32_t stride, uint32_t blocksPerBunch)
{
    for (int n = 1; n <= QV_MEM_MAX_POOLS; ++n) {
        PoolRecord& pool = s_pools[n];
        if (pool.kind != POOL_FREE) continue;
        pool.kind = kind;
        pool.classIndex = 0;
        pool.usable = usable;
        pool.stride = stride;
        pool.blocksPerBunch = blocksPerBunch;
        pool.bunchCount = 0;
        pool.capacity = 0;
        pool.freeList = nullptr;
        pool.bunches = nullptr;
        pool.unlocked = false;
        pool.live.store(0);
        pool.remote.store(0);
        pool.remotePending.store(0);
        pool.threadSlot.store(SLOT_NONE);
        return &pool;
    }
    return nullptr;
}

size_t BunchBytes(const PoolRecord& pool) { return kHeader + size_t(pool.blocksPerBunch) * pool.stride; }

// The next block of a free list has its header written and its link read when it is taken: its
// line is fetched ahead. Blocks another thread freed (a loaded duel's, which the main thread gives
// back at its end) are cold in this core's caches, and taking them one by one would wait on each.
[[gnu::always_inline]] inline void PrefetchNextTake(const FreeNode* next)
{
    // Worked out on the integer: the list may be empty, and a prefetch of any address is harmless.
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(next) - kHeader), 1, 3);
}

#ifndef QV_SYSTEM_MALLOC

// One more bunch carved into the free list. A bunch starts with a 16-byte link to the next one.
bool AddBunch(PoolRecord& pool)
{
    const size_t bytes = BunchBytes(pool);
    if (HeapRequestRefused(bytes)) return false;
    char* bunch = static_cast<char*>(std::malloc(bytes));
    if (!bunch) return false;
    // A block's address must fit a remote list's head word.
    if ((reinterpret_cast<uintptr_t>(bunch) + bytes) > kRemoteAddressMask) {
        std::free(bunch);
        return false;
    }
    *reinterpret_cast<void**>(bunch) = pool.bunches;
    pool.bunches = bunch;
    const uint64_t word = WordOf(pool);
    FreeNode* list = pool.freeList;
    for (uint32_t i = pool.blocksPerBunch; i-- > 0;) {
        auto* header = reinterpret_cast<BlockHeader*>(bunch + kHeader + size_t(i) * pool.stride);
        header->bits.store(0, std::memory_order_relaxed);
        header->tag = 0;
        header->word = word;
        auto* node = static_cast<FreeNode*>(DataOf(header));
        node->next = list;
        list = node;
    }
    pool.freeList = list;
    ++pool.bunchCount;
    pool.capacity += pool.blocksPerBunch;
    return true;
}

void ReleaseBunches(PoolRecord& pool)
{
    void* bunch = pool.bunches;
    while (bunch) {
        void* next = *static_cast<void**>(bunch);
        std::free(bunch);
        bunch = next;
    }
    pool.bunches = nullptr;
}

// Moves the blocks other threads gave back onto the free list: the whole list at once when the
// free list is empty and the length is known, else node by node.
void DrainRemote(PoolRecord& pool)
{
    const uint64_t head = pool.remote.exchange(0, std::memory_order_seq_cst);
    FreeNode* node = RemoteTop(head);
    int count = 0;
    if (node && !pool.freeList && RemoteLength(head) != kRemoteUncounted) {
        pool.freeList = node;
        count = int(RemoteLength(head));
        node = nullptr;
    }
    while (node) {
        FreeNode* next = node->next;
        node->next = pool.freeList;
        pool.freeList = node;
        node = next;
        ++count;
    }
    if (count) {
        pool.live.store(pool.live.load(std::memory_order_relaxed) - count, std::memory_order_relaxed);
        pool.remotePending.fetch_sub(count);
    }
}

void* PopBlock(PoolRecord& pool)
{
    if (!pool.freeList) {
        if (pool.remote.load(std::memory_order_relaxed)) DrainRemote(pool);
        if (!pool.freeList && !AddBunch(pool)) return nullptr;
    }
    FreeNode* node = pool.freeList;
    pool.freeList = node->next;
    PrefetchNextTake(pool.freeList);
    pool.live.store(pool.live.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return node;
}

void PushBlock(PoolRecord& pool, void* block)
{
    auto* node = static_cast<FreeNode*>(block);
    node->next = pool.freeList;
    pool.freeList = node;
    pool.live.store(pool.live.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
}

#else // QV_SYSTEM_MALLOC: every pool block is its own malloc block; bunches are only counted.

// A pool block's malloc block starts with these links, then the header, then the data.
struct PoolLink {
    PoolLink* prev;
    PoolLink* next;
};
static_assert(sizeof(PoolLink) == 16);

bool AddBunch(PoolRecord& pool)
{
    if (HeapRequestRefused(BunchBytes(pool))) return false;
    ++pool.bunchCount;
    pool.capacity += pool.blocksPerBunch;
    return true;
}

void ReleaseBunches(PoolRecord& pool)
{
    auto* link = static_cast<PoolLink*>(pool.bunches);
    while (link) {
        PoolLink* next = link->next;
        std::free(link);
        link = next;
    }
    pool.bunches = nullptr;
}

void DrainRemote(PoolRecord&) {}

void* PopBlock(PoolRecord& pool)
{
    if (size_t(pool.live.load()) >= pool.capacity && !AddBunch(pool)) return nullptr;
    auto* link = static_cast<PoolLink*>(std::malloc(sizeof(PoolLink) + kHeader + pool.usable));
    if (!link) return nullptr;
    link->prev = nullptr;
    link->next = static_cast<PoolLink*>(pool.bunches);
    if (link->next) link->next->prev = link;
    pool.bunches = link;
    auto* header = reinterpret_cast<BlockHeader*>(link + 1);
    header->bits.store(uint32_t(sizeof(PoolLink)) << PAD_SHIFT, std::memory_order_relaxed);
    header->tag = 0;
    header->word = WordOf(pool);
    pool.live.fetch_add(1);
    return DataOf(header);
}

void PushBlock(PoolRecord& pool, void* block)
{
    auto* link = reinterpret_cast<PoolLink*>(HeaderOf(block)) - 1;
    if (link->prev) link->prev->next = link->next;
    else pool.bunches = link->next;
    if (link->next) link->next->prev = link->prev;
    std::free(link);
    pool.live.fetch_sub(1);
}

#endif

// Under the memory lock, for a pool no thread takes blocks from any more.
void DestroyPool(PoolRecord& pool)
{
    ReleaseBunches(pool);
    pool.freeList = nullptr;
    pool.capacity = 0;
    pool.bunchCount = 0;
    pool.live.store(0);
    pool.remote.store(0);
    pool.remotePending.store(0);
    pool.threadSlot.store(SLOT_NONE);
    pool.unlocked = false;
    pool.kind = POOL_FREE;
}

// Under the memory lock: a retired pool dies with its last block.
void CollectRetired(PoolRecord& pool)
{
    DrainRemote(pool);
    if (pool.live.load() == 0) DestroyPool(pool);
}

// Under the memory lock, by the pool's owner or for a pool without one.
void Retire(PoolRecord& pool)
{
    pool.threadSlot.store(SLOT_RETIRED, std::memory_order_seq_cst);
    CollectRetired(pool);
}

// ---- Size classes ---------------------------------------------------------------------------

constexpr uint8_t NO_CLASS = 0xFF;

struct ClassSet {
    int count = 0;
    uint16_t sizes[QV_MEM_MAX_SIZE_CLASSES] = {};
    uint8_t classOf[QV_MEM_LARGEST_CLASS + 1] = {}; // request size -> class index
};

constexpr ClassSet MakeClassSet(const size_t* sizes, int count)
{
    ClassSet set;
    set.count = count;
    int c = 0;
    set.classOf[0] = NO_CLASS;
    for (int i = 0; i < count; ++i) set.sizes[i] = uint16_t(sizes[i]);
    for (size_t size = 1; size <= QV_MEM_LARGEST_CLASS; ++size) {
        while (c < count && sizes[c] < size) ++c;
        set.classOf[size] = c < count ? uint8_t(c) : NO_CLASS;
    }
    return set;
}

constexpr size_t kDefaultClasses[] = {8, 16, 32, 64, 128, 255, 511};
ClassSet s_classes = MakeClassSet(kDefaultClasses, 7);
std::atomic<uint32_t> s_classGeneration{0};
PoolRecord* s_sharedPools[QV_MEM_MAX_SIZE_CLASSES] = {};

uint32_t UsableOfClass(size_t size) { return uint32_t(RoundUp(size, 16)); }

// Class pools grow by about 64 KiB at a time.
uint32_t ClassBunchBlocks(uint32_t stride) { return (64 * 1024 - kHeader) / stride; }

// Under the memory lock.
PoolRecord* NewClassPool(int classIndex, PoolKind kind)
{
    const uint32_t usable = UsableOfClass(s_classes.sizes[classIndex]);
    const uint32_t stride = uint32_t(kHeader) + usable;
    PoolRecord* pool = TakePoolNumber(kind, usable, stride, ClassBunchBlocks(stride));
    if (pool) pool->classIndex = uint8_t(classIndex);
    return pool;
}

// Under the memory lock.
PoolRecord* SharedPool(int classIndex)
{
    PoolRecord*& pool = s_sharedPools[classIndex];
    if (!pool) pool = NewClassPool(classIndex, POOL_SHARED_CLASS);
    return pool;
}

// ---- Thread slots ---------------------------------------------------------------------------

// A slot's pools. poolOf maps a request size straight to the pool, one load less on the hot path
// than going through the class index.
struct ThreadCache {
    uint32_t generation = 0;
    bool registered = false;
    bool releasePending = false;
    uint8_t classOf[QV_MEM_LARGEST_CLASS + 1] = {};
    PoolRecord* pools[QV_MEM_MAX_SIZE_CLASSES] = {};
    PoolRecord* poolOf[QV_MEM_LARGEST_CLASS + 1] = {};
};

void SetSlotPool(ThreadCache& cache, int classIndex, PoolRecord* pool)
{
    cache.pools[classIndex] = pool;
    for (size_t size = 1; size <= QV_MEM_LARGEST_CLASS; ++size)
        if (cache.classOf[size] == classIndex) cache.poolOf[size] = pool;
}

ThreadCache s_caches[QV_MEM_THREAD_SLOTS];
// Every allocation and free reads these: in a shared build of the engine the initial-exec model
// reads them at a fixed offset from the thread pointer instead of calling __tls_get_addr each
// time. The library is loaded with the program (never opened later), and the two words fit the
// static space the loader keeps.
[[gnu::tls_model("initial-exec")]] thread_local ThreadCache* t_cache = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local int t_slot = -1;

// Under the memory lock, by the slot's owner or for a slot without one.
void ReleaseSlotPools(ThreadCache& cache)
{
    for (PoolRecord*& pool : cache.pools) {
        if (pool) Retire(*pool);
        pool = nullptr;
    }
    for (PoolRecord*& pool : cache.poolOf) pool = nullptr;
    cache.releasePending = false;
}

// Under the memory lock, by the slot's owner: picks up a changed class set.
void Rebind(ThreadCache& cache)
{
    ReleaseSlotPools(cache);
    std::memcpy(cache.classOf, s_classes.classOf, sizeof cache.classOf);
    cache.generation = s_classGeneration.load();
}

// Unregisters a thread that ends while still registered.
struct SlotGuard {
    ~SlotGuard() { qv_Mem_UnregisterThread(); }
};

// ---- Unregistered threads' caches -----------------------------------------------------------
// A thread that never registered (a library's own thread: sound, network, decoding) keeps a few
// free blocks of each shared class pool in a cache of its own. The cache is filled and emptied in
// batches under the memory lock, and its blocks are taken and returned without any lock, so such
// threads no longer queue on the lock twice for every pair. The blocks stay the shared pools'
// (their header names the pool, any thread may free them); qv_Pool_LiveBlocks leaves cached ones
// out. A cache goes back to the pools when its thread ends or registers, and on the thread's first
// request after the size classes changed.

#ifndef QV_SYSTEM_MALLOC

constexpr uint32_t kMagazineBatch = 64; // blocks taken from a pool at once, and given back at once
constexpr uint32_t kMagazineMax = 128;  // blocks of one class kept

struct Magazine {
    // Listed and changed under the memory lock.
    Magazine* next;
    Magazine* prev;
    PoolRecord* pools[QV_MEM_MAX_SIZE_CLASSES];
    uint32_t generation;
    bool joined; // listed, with its thread's clean-up set up
    bool closed; // the thread is ending: nothing more is kept
    uint8_t classOf[QV_MEM_LARGEST_CLASS + 1];
    // The owner's alone, without a lock; counts are read by qv_Pool_LiveBlocks under the lock.
    FreeNode* lists[QV_MEM_MAX_SIZE_CLASSES];
    std::atomic<uint32_t> counts[QV_MEM_MAX_SIZE_CLASSES];
};

// Constant-initialised, so it needs no set-up on first use and stays readable while the thread's
// other clean-ups run after its own. Every allocation and free of an unregistered thread reads it,
// so it takes the initial-exec model as t_cache and t_slot do (see there); the library is loaded
// with the program, whose static space holds a block of this size too.
[[gnu::tls_model("initial-exec")]] constinit thread_local Magazine t_magazine{};
Magazine* s_magazines = nullptr;

// Under the memory lock: the cached blocks of one class back to their pool.
void MagazineEmptyClass(Magazine& m, int index)
{
    PoolRecord* pool = m.pools[index];
    m.pools[index] = nullptr;
    FreeNode* node = m.lists[index];
    m.lists[index] = nullptr;
    m.counts[index].store(0, std::memory_order_relaxed);
    if (!pool) return;
    while (node) {
        FreeNode* next = node->next;
        PushBlock(*pool, node);
        node = next;
    }
    if (pool->threadSlot.load() == SLOT_RETIRED) CollectRetired(*pool);
}

void MagazineEmpty(Magazine& m)
{
    for (int index = 0; index < QV_MEM_MAX_SIZE_CLASSES; ++index) MagazineEmptyClass(m, index);
}

struct MagazineGuard {
    ~MagazineGuard()
    {
        Magazine& m = t_magazine;
        QV::MemLockGuard lock;
        MagazineEmpty(m);
        if (m.prev) m.prev->next = m.next;
        else s_magazines = m.next;
        if (m.next) m.next->prev = m.prev;
        m.next = m.prev = nullptr;
        m.joined = false;
        m.closed = true;
    }
};

// Under the memory lock, for an unregistered thread: the cache listed and on the current class
// set. False once the thread is ending.
bool MagazineReady(Magazine& m)
{
    if (m.closed) return false;
    const uint32_t generation = s_classGeneration.load();
    if (!m.joined) {
        static thread_local MagazineGuard guard;
        (void)guard;
        m.prev = nullptr;
        m.next = s_magazines;
        if (s_magazines) s_magazines->prev = &m;
        s_magazines = &m;
        m.joined = true;
    } else if (m.generation == generation) {
        return true;
    }
    MagazineEmpty(m);
    std::memcpy(m.classOf, s_classes.classOf, sizeof m.classOf);
    m.generation = generation;
    return true;
}

// Under the memory lock: one block for the caller and a batch more for the cache.
void* MagazineRefill(Magazine& m, int index, PoolRecord& pool)
{
    if (m.pools[index] != &pool) MagazineEmptyClass(m, index);
    m.pools[index] = &pool;
    void* first = PopBlock(pool);
    if (!first) return nullptr;
    uint32_t count = m.counts[index].load(std::memory_order_relaxed);
    for (; count < kMagazineBatch; ++count) {
        auto* node = static_cast<FreeNode*>(PopBlock(pool));
        if (!node) break;
        node->next = m.lists[index];
        m.lists[index] = node;
    }
    m.counts[index].store(count, std::memory_order_relaxed);
    return first;
}

// Under the memory lock: a freed block kept; past the limit a batch goes back to the pool.
void MagazineKeep(Magazine& m, PoolRecord& pool, void* block)
{
    const int index = pool.classIndex;
    if (m.pools[index] != &pool) {
        MagazineEmptyClass(m, index);
        m.pools[index] = &pool;
    }
    auto* node = static_cast<FreeNode*>(block);
    node->next = m.lists[index];
    m.lists[index] = node;
    uint32_t count = m.counts[index].load(std::memory_order_relaxed) + 1;
    if (count > kMagazineMax) {
        for (uint32_t i = 0; i < kMagazineBatch; ++i) {
            FreeNode* out = m.lists[index];
            m.lists[index] = out->next;
            PushBlock(pool, out);
        }
        count -= kMagazineBatch;
    }
    m.counts[index].store(count, std::memory_order_relaxed);
}

// Under the memory lock: the cached blocks of a pool, to leave out of its live count.
int MagazineCached(const PoolRecord& pool)
{
    int cached = 0;
    for (const Magazine* m = s_magazines; m; m = m->next)
        if (m->pools[pool.classIndex] == &pool) cached += int(m->counts[pool.classIndex].load(std::memory_order_relaxed));
    return cached;
}

// The lock-free halves, for the owner thread. Null or false: take the general path.
inline void* MagazinePop(size_t size)
{
    Magazine& m = t_magazine;
    if (!m.joined || m.generation != s_classGeneration.load(std::memory_order_relaxed)) return nullptr;
    const uint8_t index = m.classOf[size];
    if (index >= QV_MEM_MAX_SIZE_CLASSES) return nullptr;
    FreeNode* node = m.lists[index];
    if (!node) return nullptr;
    m.lists[index] = node->next;
    m.counts[index].store(m.counts[index].load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    return node;
}

inline bool MagazinePush(PoolRecord& pool, void* block)
{
    Magazine& m = t_magazine;
    const int index = pool.classIndex;
    if (!m.joined || m.pools[index] != &pool || m.generation != s_classGeneration.load(std::memory_order_relaxed))
        return false;
    const uint32_t count = m.counts[index].load(std::memory_order_relaxed);
    if (count >= kMagazineMax) return false;
    auto* node = static_cast<FreeNode*>(block);
    node->next = m.lists[index];
    m.lists[index] = node;
    m.counts[index].store(count + 1, std::memory_order_relaxed);
    return true;
}

#endif

// ---- Block taking ---------------------------------------------------------------------------

bool ClassesUsable(size_t size, uint32_t flags)
{
    return size <= QV_MEM_LARGEST_CLASS && !(flags & (QV_MEM_NO_CLASSES | QV_MEM_ALIGN)) && qv_MemAlignment <= 16;
}

#ifndef QV_SYSTEM_MALLOC

// The registered thread's own pool: no lock, except to make the pool.
// The slow half: a changed class set, a pool not made yet, an empty free list.
[[gnu::noinline]] void* ThreadClassRefill(ThreadCache& cache, size_t size)
{
    if (cache.generation != s_classGeneration.load(std::memory_order_relaxed)) {
        QV::MemLockGuard lock;
        Rebind(cache);
    }
    const uint8_t index = cache.classOf[size];
    if (index == NO_CLASS) return nullptr;
    PoolRecord* pool = cache.pools[index];
    if (!pool) {
        QV::MemLockGuard lock;
        pool = NewClassPool(index, POOL_THREAD_CLASS);
        if (!pool) return nullptr;
        pool->threadSlot.store(t_slot);
        SetSlotPool(cache, index, pool);
    }
    return PopBlock(*pool);
}

inline void* ThreadClassBlock(ThreadCache& cache, size_t size)
{
    PoolRecord* pool = cache.poolOf[size];
    if (pool && pool->freeList && cache.generation == s_classGeneration.load(std::memory_order_relaxed)) {
        FreeNode* node = pool->freeList;
        pool->freeList = node->next;
        PrefetchNextTake(pool->freeList);
        pool->live.store(pool->live.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return node;
    }
    return ThreadClassRefill(cache, size);
}

#else

void* ThreadClassBlock(ThreadCache& cache, size_t size)
{
    QV::MemLockGuard lock;
    if (cache.generation != s_classGeneration.load()) Rebind(cache);
    const uint8_t index = cache.classOf[size];
    if (index == NO_CLASS) return nullptr;
    PoolRecord* pool = cache.pools[index];
    if (!pool) {
        pool = NewClassPool(index, POOL_THREAD_CLASS);
        if (!pool) return nullptr;
        pool->threadSlot.store(t_slot);
        SetSlotPool(cache, index, pool);
    }
    return PopBlock(*pool);
}

#endif

void* SharedClassBlock(size_t size)
{
    QV::MemLockGuard lock;
    const uint8_t index = s_classes.classOf[size];
    if (index == NO_CLASS) return nullptr;
    PoolRecord* pool = SharedPool(index);
    if (!pool) return nullptr;
#ifndef QV_SYSTEM_MALLOC
    if (t_slot < 0 && MagazineReady(t_magazine)) return MagazineRefill(t_magazine, index, *pool);
#endif
    return PopBlock(*pool);
}

void* ClassBlock(size_t size, uint32_t flags)
{
    if (ThreadCache* cache = t_cache) {
        if (!(flags & QV_MEM_NO_THREAD)) {
            if (void* block = ThreadClassBlock(*cache, size)) return block;
        }
    }
#ifndef QV_SYSTEM_MALLOC
    else if (void* block = MagazinePop(size)) {
        return block;
    }
#endif
    return SharedClassBlock(size);
}

void* HeapBlock(size_t size, uint32_t flags)
{
    const size_t alignment = qv_Mem_AlignmentFor(flags);
    const size_t rounded = RoundUp(size, 16);
    const size_t total = kHeader + rounded + (alignment - 16);
    if (HeapRequestRefused(total)) return nullptr;
    char* base = static_cast<char*>((flags & QV_MEM_ZERO) ? std::calloc(1, total) : std::malloc(total));
    if (!base) return nullptr;
    const uintptr_t data = RoundUp(reinterpret_cast<uintptr_t>(base) + kHeader, alignment);
    BlockHeader* header = HeaderOf(reinterpret_cast<void*>(data));
    header->bits.store(uint32_t(reinterpret_cast<char*>(header) - base) << PAD_SHIFT, std::memory_order_relaxed);
    header->word = rounded;
    return reinterpret_cast<void*>(data);
}

size_t UsableSize(const BlockHeader* header)
{
    const uint64_t word = header->word;
    return (word & 1) ? s_pools[word >> 1].usable : size_t(word);
}

// A block with its header filled in and zero-filled on request; no links yet. Null with the last
// error 83 when memory has run out.
[[gnu::noinline]] void* TakeBlock(size_t size, uint32_t flags, uint32_t tag, uint32_t bits)
{
    void* block = nullptr;
    bool fromPool = false;
    if (ClassesUsable(size, flags)) {
        block = ClassBlock(size, flags);
        fromPool = block != nullptr;
    }
    if (!block) block = HeapBlock(size, flags);
    if (!block) {
        qv_SetLastError(QV_ERR_HEAP_FAILED);
        return nullptr;
    }
    BlockHeader* header = HeaderOf(block);
    if (fromPool) {
#ifdef QV_SYSTEM_MALLOC
        bits |= header->bits.load(std::memory_order_relaxed) & ~0xFFFFu; // keeps the distance to the links
#endif
        header->bits.store(bits, std::memory_order_relaxed);
        if (flags & QV_MEM_ZERO) std::memset(block, 0, UsableSize(header));
    } else {
        header->bits.fetch_or(bits, std::memory_order_relaxed);
    }
    header->tag = tag;
    return block;
}

// ---- Block returning ------------------------------------------------------------------------

#ifndef QV_SYSTEM_MALLOC

void RemotePush(PoolRecord& pool, void* block)
{
    auto* node = static_cast<FreeNode*>(block);
    const uint64_t address = reinterpret_cast<uintptr_t>(node);
    pool.remotePending.fetch_add(1);
    uint64_t head = pool.remote.load(std::memory_order_relaxed);
    uint64_t top;
    do {
        node->next = RemoteTop(head);
        const uint64_t length = RemoteLength(head);
        const uint64_t next = length >= kRemoteUncounted - 1 ? kRemoteUncounted : length + 1;
        top = address | (next << kRemoteShift);
    } while (!pool.remote.compare_exchange_weak(head, top, std::memory_order_seq_cst, std::memory_order_relaxed));
    // A pool released while this push was on its way would never be drained by an owner.
    if (pool.threadSlot.load(std::memory_order_seq_cst) == SLOT_RETIRED) {
        QV::MemLockGuard lock;
        if (pool.threadSlot.load() == SLOT_RETIRED) CollectRetired(pool);
    }
}

void ReturnPoolBlock(PoolRecord& pool, void* block)
{
    const int slot = pool.threadSlot.load(std::memory_order_acquire);
    if (slot >= 0) {
        if (slot == t_slot) PushBlock(pool, block);
        else RemotePush(pool, block);
        return;
    }
    if (slot == SLOT_NONE && t_slot < 0 && pool.kind == POOL_SHARED_CLASS && MagazinePush(pool, block)) return;
    PoolGuard guard(pool);
    // Read again under the lock: the pool may have been retired since.
    const int now = pool.threadSlot.load();
    if (now == SLOT_NONE && t_slot < 0 && pool.kind == POOL_SHARED_CLASS && MagazineReady(t_magazine)) {
        MagazineKeep(t_magazine, pool, block);
        return;
    }
    PushBlock(pool, block);
    if (now == SLOT_RETIRED) CollectRetired(pool);
}

#else

void ReturnPoolBlock(PoolRecord& pool, void* block)
{
    PoolGuard guard(pool);
    PushBlock(pool, block);
    if (pool.threadSlot.load() == SLOT_RETIRED) CollectRetired(pool);
}

#endif

// Gives the block's storage back; its links are already gone.
void ReleaseStorage(void* block)
{
    BlockHeader* header = HeaderOf(block);
    const uint64_t word = header->word;
    if (word & 1) {
        ReturnPoolBlock(s_pools[word >> 1], block);
        return;
    }
    const uint32_t pad = header->bits.load(std::memory_order_relaxed) >> PAD_SHIFT;
    std::free(reinterpret_cast<char*>(header) - pad);
}

// ---- Owner chains (under the memory lock) ---------------------------------------------------

LinkRecord* EntryOf(void* block)
{
    BlockHeader* header = HeaderOf(block);
    if (header->bits.load(std::memory_order_relaxed) & BIT_ENTRY) return s_links.Find(block);
    LinkRecord* record = s_links.Create(block);
    if (record) header->bits.fetch_or(BIT_ENTRY, std::memory_order_relaxed);
    return record;
}

LinkRecord* FindEntry(const void* block)
{
    if (!(HeaderOf(block)->bits.load(std::memory_order_relaxed) & BIT_ENTRY)) return nullptr;
    return s_links.Find(block);
}

void Unlink(LinkRecord* record)
{
    if (!record->owner) return;
    LinkRecord* owner = s_links.Find(record->owner);
    if (record->prev) s_links.Find(record->prev)->next = record->next;
    else if (owner) owner->firstChild = record->next;
    if (record->next) s_links.Find(record->next)->prev = record->prev;
    record->owner = record->next = record->prev = nullptr;
}

bool Attach(void* owner, void* child)
{
    LinkRecord* ownerRecord = EntryOf(owner);
    LinkRecord* childRecord = ownerRecord ? EntryOf(child) : nullptr;
    if (!childRecord) return false;
    childRecord->owner = owner;
    childRecord->prev = nullptr;
    childRecord->next = ownerRecord->firstChild;
    if (ownerRecord->firstChild) s_links.Find(ownerRecord->firstChild)->prev = child;
    ownerRecord->firstChild = child;
    return true;
}

void DropEntry(void* block)
{
    s_links.Erase(block);
    HeaderOf(block)->bits.fetch_and(~uint32_t(BIT_ENTRY), std::memory_order_relaxed);
}

// Frees the block and everything below it, leaves first. Walks back up through the owners rather
// than recursing, so long chains cannot overflow the stack.
void FreeTree(void* root)
{
    void* block = root;
    for (;;) {
        LinkRecord* record = FindEntry(block);
        if (record && record->firstChild) {
            block = record->firstChild;
            continue;
        }
        void* owner = record ? record->owner : nullptr;
        if (record) {
            Unlink(record);
            DropEntry(block);
        }
        ReleaseStorage(block);
        if (block == root) return;
        block = owner;
    }
}

void FreeChildren(void* block)
{
    while (LinkRecord* record = FindEntry(block)) {
        if (!record->firstChild) return;
        FreeTree(record->firstChild);
    }
}

// The fresh block takes over the old one's owner, children and name.
void MoveLinks(void* from, void* to)
{
    QV::MemLockGuard lock;
    LinkRecord* old = FindEntry(from);
    LinkRecord* fresh = old ? EntryOf(to) : nullptr;
    if (!fresh) return;
    void* owner = old->owner;
    fresh->name = old->name;
    void* child = old->firstChild;
    old->firstChild = nullptr;
    while (child) {
        LinkRecord* record = s_links.Find(child);
        void* next = record->next;
        Attach(to, child);
        child = next;
    }
    if (owner) {
        Unlink(old);
        Attach(owner, to);
    }
}

// ---- The common entry -----------------------------------------------------------------------

struct Request {
    size_t size = 0;
    uint32_t flags = 0;
    const char* name = nullptr;
    uint32_t tag = 0;
    void* owner = nullptr;
    const void* source = nullptr;
};

Request ReadRequest(size_t size, uint32_t flags, va_list args)
{
    Request request;
    request.size = size;
    request.flags = flags;
    if (flags & QV_MEM_NAME) request.name = va_arg(args, const char*);
    if (flags & QV_MEM_TAG) request.tag = va_arg(args, unsigned);
    if (flags & QV_MEM_OWNER) request.owner = va_arg(args, void*);
    if (flags & QV_MEM_SOURCE) request.source = va_arg(args, const void*);
    return request;
}

// Copies the source and makes the links; frees the block and gives null when a link record
// cannot be had.
void* FinishBlock(void* block, const Request& request)
{
    if (request.source) std::memcpy(block, request.source, request.size);
    if (!request.owner && !request.name) return block;
    QV::MemLockGuard lock;
    bool linked = true;
    if (request.name) {
        LinkRecord* record = EntryOf(block);
        if (record) record->name = request.name;
        linked = record != nullptr;
    }
    if (linked && request.owner) linked = Attach(request.owner, block);
    if (linked) return block;
    FreeTree(block);
    qv_SetLastError(QV_ERR_HEAP_FAILED);
    return nullptr;
}

[[gnu::noinline]] void* AllocRequest(const Request& request)
{
    if (!EnsureRunning() || request.size == 0) return nullptr;
    if (request.size > QV_MEM_MAX_HEAP_BLOCK) {
        qv_SetLastError(QV_ERR_HEAP_FAILED);
        return nullptr;
    }
    void* block = TakeBlock(request.size, request.flags, request.tag, 0);
    if (!block || !(request.flags & (QV_MEM_SOURCE | QV_MEM_OWNER | QV_MEM_NAME))) return block;
    return FinishBlock(block, request);
}

[[gnu::noinline]] void FreeBlock(void* block)
{
    if (!block || IsShutDown()) return;
    if (HeaderOf(block)->bits.load(std::memory_order_relaxed) & BIT_ENTRY) {
        QV::MemLockGuard lock;
        FreeTree(block);
        return;
    }
    ReleaseStorage(block);
}

// After shut-down, object requests still get memory (static destructors and library code run
// then): plain zeroed malloc blocks with a header, which the ignored frees leave alone.
void* FallbackBlock(size_t size)
{
    auto* header = static_cast<BlockHeader*>(std::calloc(1, kHeader + size));
    if (!header) return nullptr;
    header->bits.store(BIT_OBJECT, std::memory_order_relaxed);
    header->word = RoundUp(size, 16);
    return DataOf(header);
}

void* ObjectBlock(size_t size, uint32_t flags)
{
    if (!EnsureRunning()) return FallbackBlock(size);
    if (size > QV_MEM_MAX_HEAP_BLOCK) return nullptr;
    return TakeBlock(size, flags & (QV_MEM_ZERO | QV_MEM_NO_CLASSES | QV_MEM_NO_THREAD), 0, BIT_OBJECT);
}

// ---- Hot paths ------------------------------------------------------------------------------
// A registered thread taking and returning blocks of its own pools: no lock, no call. Anything
// else falls through to the general paths above.

[[gnu::always_inline]] inline void* FastTake(size_t size, uint32_t bits)
{
#ifndef QV_SYSTEM_MALLOC
    ThreadCache* cache = t_cache;
    if (size - 1 >= QV_MEM_LARGEST_CLASS) return nullptr;
    if (!cache) {
        if (s_state.load(std::memory_order_relaxed) != QV_MEM_STATE_RUNNING || qv_MemAlignment > 16) return nullptr;
        void* block = MagazinePop(size);
        if (block) {
            BlockHeader* header = HeaderOf(block);
            header->bits.store(bits, std::memory_order_relaxed);
            header->tag = 0;
        }
        return block;
    }
    PoolRecord* pool = cache->poolOf[size];
    if (!pool || s_state.load(std::memory_order_relaxed) != QV_MEM_STATE_RUNNING ||
        cache->generation != s_classGeneration.load(std::memory_order_relaxed) || qv_MemAlignment > 16)
        return nullptr;
    FreeNode* node = pool->freeList;
    if (!node) return nullptr;
    pool->freeList = node->next;
    PrefetchNextTake(pool->freeList);
    pool->live.store(pool->live.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    BlockHeader* header = HeaderOf(node);
    header->bits.store(bits, std::memory_order_relaxed);
    header->tag = 0;
    return node;
#else
    (void)size;
    (void)bits;
    return nullptr;
#endif
}

[[gnu::always_inline]] inline bool FastGive(void* block)
{
#ifndef QV_SYSTEM_MALLOC
    const int slot = t_slot;
    BlockHeader* header = HeaderOf(block);
    const uint64_t word = header->word;
    if (!(word & 1) || (header->bits.load(std::memory_order_relaxed) & BIT_ENTRY)) return false;
    PoolRecord& pool = s_pools[word >> 1];
    if (slot < 0) return !IsShutDown() && MagazinePush(pool, block);
    if (pool.threadSlot.load(std::memory_order_relaxed) != slot || IsShutDown()) return false;
    PushBlock(pool, block);
    return true;
#else
    (void)block;
    return false;
#endif
}

} // namespace

// ---- Public: lock, state, classes, threads --------------------------------------------------

void qv_EngineLock_Enter() { pthread_mutex_lock(&s_memLock); }
void qv_EngineLock_Leave() { pthread_mutex_unlock(&s_memLock); }

size_t qv_Mem_AlignmentFor(uint32_t flags)
{
    size_t alignment = qv_MemAlignment > 16 ? qv_MemAlignment : 16;
    if (flags & QV_MEM_ALIGN) {
        const size_t asked = size_t(8) << ((flags >> 12) & 7);
        if (asked > alignment) alignment = asked;
    }
    return alignment;
}

qvMemState qv_Mem_State() { return qvMemState(s_state.load(std::memory_order_acquire)); }

void qv_Mem_Shutdown() { s_state.store(QV_MEM_STATE_SHUTDOWN, std::memory_order_release); }

void qv_Mem_InjectHeapFailures(int skip, int count)
{
    QV::MemLockGuard lock;
    s_failSkip.store(skip > 0 ? skip : 0);
    s_failCount.store(count > 0 ? count : 0);
}

bool qv_Mem_SetSizeClasses(const size_t* sizes, int count)
{
    if (!sizes || count <= 0 || count > QV_MEM_MAX_SIZE_CLASSES) return false;
    for (int i = 0; i < count; ++i)
        if (sizes[i] == 0 || sizes[i] > QV_MEM_LARGEST_CLASS || (i > 0 && sizes[i] <= sizes[i - 1])) return false;
    QV::MemLockGuard lock;
    bool same = count == s_classes.count;
    for (int i = 0; same && i < count; ++i) same = sizes[i] == s_classes.sizes[i];
    if (same) return true;
    s_classes = MakeClassSet(sizes, count);
    for (PoolRecord*& pool : s_sharedPools) {
        if (pool) Retire(*pool);
        pool = nullptr;
    }
    // Idle slots pick the new set up when a thread takes them, running ones on their next request.
    s_classGeneration.fetch_add(1);
    return true;
}

int qv_Mem_SizeClassCount()
{
    QV::MemLockGuard lock;
    return s_classes.count;
}

size_t qv_Mem_SizeClass(int index)
{
    QV::MemLockGuard lock;
    return index >= 0 && index < s_classes.count ? s_classes.sizes[index] : 0;
}

int qv_Mem_RegisterThread()
{
    if (t_slot >= 0) return t_slot;
    QV::MemLockGuard lock;
    for (int slot = 0; slot < QV_MEM_THREAD_SLOTS; ++slot) {
        ThreadCache& cache = s_caches[slot];
        if (cache.registered) continue;
        cache.registered = true;
#ifndef QV_SYSTEM_MALLOC
        // Blocks kept while unregistered go back: a registered thread frees into its own pools.
        if (t_magazine.joined) MagazineEmpty(t_magazine);
#endif
        t_slot = slot;
        t_cache = &cache;
        if (cache.generation != s_classGeneration.load() || cache.classOf[0] != NO_CLASS) Rebind(cache);
        static thread_local SlotGuard guard;
        (void)guard;
        return slot;
    }
    return -1;
}

void qv_Mem_UnregisterThread()
{
    if (t_slot < 0) return;
    QV::MemLockGuard lock;
    ThreadCache& cache = s_caches[t_slot];
    // Blocks the other threads gave back while this one ran become reusable by the next owner.
    for (PoolRecord* pool : cache.pools)
        if (pool) DrainRemote(*pool);
    if (cache.releasePending) ReleaseSlotPools(cache);
    cache.registered = false;
    t_slot = -1;
    t_cache = nullptr;
}

int qv_Mem_ThreadSlot() { return t_slot; }

void ReleaseAllocatorSizeClasses(int threadSlot)
{
    if (threadSlot < 0 || threadSlot >= QV_MEM_THREAD_SLOTS) {
        qv_SetLastError(QV_ERR_PARAMETER_RANGE);
        return;
    }
    QV::MemLockGuard lock;
    ThreadCache& cache = s_caches[threadSlot];
    // A running owner takes blocks from these pools without the lock; it lets go when it ends.
    if (cache.registered && threadSlot != t_slot) {
        cache.releasePending = true;
        return;
    }
    ReleaseSlotPools(cache);
}

// ---- Public: allocation and freeing ---------------------------------------------------------

void* qv_Mem_AllocV(size_t size, uint32_t flags, va_list args)
{
    return AllocRequest(ReadRequest(size, flags, args));
}

void* qv_Mem_Alloc(size_t size, uint32_t flags, ...)
{
    if (flags == 0) {
        if (void* block = FastTake(size, 0)) return block;
    }
    va_list args;
    va_start(args, flags);
    void* block = qv_Mem_AllocV(size, flags, args);
    va_end(args);
    return block;
}

namespace {
[[gnu::tls_model("initial-exec")]] thread_local uint64_t t_newCount = 0;
}

uint64_t qv_Mem_ThreadNewCount() { return t_newCount; }

void* qv_Mem_New(size_t size, uint32_t flags)
{
    ++t_newCount;
    if (flags == 0) {
        if (void* block = FastTake(size, BIT_OBJECT)) return block;
    }
    if (size == 0) size = 1;
    for (;;) {
        if (void* block = ObjectBlock(size, flags)) return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* qv_Mem_Realloc(void* block, size_t size, uint32_t flags)
{
    flags &= QV_MEM_ZERO | QV_MEM_NO_CLASSES | QV_MEM_NO_THREAD | QV_MEM_ALIGN | (7u << 12);
    if (!block) return qv_Mem_Alloc(size, flags);
    if (size == 0) {
        qv_Mem_Free(block);
        return nullptr;
    }
    if (IsShutDown()) return nullptr;
    const size_t old = qv_Mem_BlockSize(block);
    // A block that already fits, without wasting more than half of itself, stays where it is.
    if (flags == 0 && size <= old && size > old / 2) return block;
    BlockHeader* header = HeaderOf(block);
    void* fresh = TakeBlock(size, flags, header->tag, header->bits.load(std::memory_order_relaxed) & BIT_OBJECT);
    if (!fresh) return nullptr;
    std::memcpy(fresh, block, old < size ? old : size);
    if (header->bits.load(std::memory_order_relaxed) & BIT_ENTRY) MoveLinks(block, fresh);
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

void qv_Mem_HeapFree(void* block) { FreeBlock(block); }
void qv_Mem_Free(void* block)
{
    if (block && !FastGive(block)) FreeBlock(block);
}
void qv_MemFree(void* block) { qv_Mem_Free(block); }
void qv_Mem_Free_4(void* block) { qv_Mem_Free(block); }

void qv_Mem_FreeChildList(void* block)
{
    if (!block || IsShutDown()) return;
    QV::MemLockGuard lock;
    FreeChildren(block);
}

void qv_Mem_DetachChild(void* owner, void* child)
{
    if (!owner || !child || IsShutDown()) return;
    QV::MemLockGuard lock;
    LinkRecord* record = s_links.Find(child);
    if (!record || record->owner != owner) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return;
    }
    FreeTree(child);
}

// ---- Public: facts about blocks -------------------------------------------------------------

size_t qv_Mem_BlockSize(const void* block) { return block ? UsableSize(HeaderOf(block)) : 0; }
uint64_t qv_Mem_HeaderWord(const void* block) { return block ? HeaderOf(block)->word : 0; }
uint32_t qv_Mem_Tag(const void* block) { return block ? HeaderOf(block)->tag : 0; }

bool qv_Mem_IsObjectBlock(const void* block)
{
    return block && (HeaderOf(block)->bits.load(std::memory_order_relaxed) & BIT_OBJECT);
}

const char* qv_Mem_Name(const void* block)
{
    if (!block) return nullptr;
    QV::MemLockGuard lock;
    LinkRecord* record = FindEntry(block);
    return record ? record->name : nullptr;
}

void* qv_Mem_Owner(const void* block)
{
    if (!block) return nullptr;
    QV::MemLockGuard lock;
    LinkRecord* record = FindEntry(block);
    return record ? record->owner : nullptr;
}

bool qv_Mem_IsChildOf(const void* owner, const void* block)
{
    if (!owner || !block) return false;
    QV::MemLockGuard lock;
    LinkRecord* record = s_links.Find(block);
    return record && record->owner == owner;
}

// ---- Public: fixed pools --------------------------------------------------------------------

namespace {

int FailWith(int code, int result)
{
    qv_SetLastError(code);
    return result;
}

PoolRecord* PoolAt(int pool)
{
    if (pool < 1 || pool > QV_MEM_MAX_POOLS || s_pools[pool].kind == POOL_FREE) return nullptr;
    return &s_pools[pool];
}

// min(16, the largest power of two dividing the size), at least 8 because a free block holds a
// pointer and the header 64-bit words.
size_t FixedAlignment(size_t size)
{
    const size_t lowest = size & (~size + 1);
    return lowest < 8 ? 8 : lowest > 16 ? 16
                                        : lowest;
}

// Under the memory lock: the blocks of a destroyed pool lose their links, their children go.
void DropPoolEntries(const PoolRecord& pool)
{
    const uint64_t word = WordOf(pool);
    for (;;) {
        void* victim = nullptr;
        s_links.ForEach([&](const void* key, LinkRecord*) {
            if (!victim && HeaderOf(key)->word == word) victim = const_cast<void*>(key);
        });
        if (!victim) return;
        FreeChildren(victim);
        if (LinkRecord* record = s_links.Find(victim)) Unlink(record);
        DropEntry(victim);
    }
}

} // namespace

int qv_Pool_Create(size_t blockSize, int blocksPerBunch, int bunches)
{
    if (blockSize == 0 || blockSize > QV_MEM_MAX_HEAP_BLOCK || blocksPerBunch < 0) return FailWith(QV_ERR_PARAMETER_RANGE, 0);
    if (!EnsureRunning()) return 0;
    const size_t usable = RoundUp(blockSize, FixedAlignment(blockSize));
    const uint64_t perBunch = blocksPerBunch > 0 ? uint64_t(blocksPerBunch) : blockSize >= 3000 ? 1
                                                                                                : 3000 / blockSize;
    const uint64_t bytes = kHeader + perBunch * (kHeader + usable);
    QV::MemLockGuard lock;
    PoolRecord* pool = TakePoolNumber(POOL_FIXED, uint32_t(usable), uint32_t(kHeader + usable),
                                      uint32_t(perBunch < UINT32_MAX ? perBunch : UINT32_MAX));
    if (!pool) return FailWith(QV_ERR_POOL_NO_SLOT, 0);
    if (bytes > QV_MEM_MAX_HEAP_BLOCK || !AddBunch(*pool)) {
        DestroyPool(*pool);
        return FailWith(QV_ERR_POOL_FIRST_BUNCH, 0);
    }
    for (int i = 1; i < bunches; ++i) {
        if (!AddBunch(*pool)) {
            DestroyPool(*pool);
            return FailWith(QV_ERR_POOL_GROW, 0);
        }
    }
    return NumberOf(*pool);
}

void* qv_Pool_AllocV(int poolNumber, uint32_t flags, va_list args)
{
    const Request request = ReadRequest(0, flags, args);
    if (!EnsureRunning()) return nullptr;
    PoolRecord* pool;
    {
        QV::MemLockGuard lock;
        pool = PoolAt(poolNumber);
        // A thread's own class pool is served to that thread alone.
        if (!pool || (pool->kind == POOL_THREAD_CLASS && pool->threadSlot.load() != t_slot) ||
            pool->threadSlot.load() == SLOT_RETIRED) {
            qv_SetLastError(QV_ERR_INVALID_PARAM);
            return nullptr;
        }
    }
    void* block;
    {
        PoolGuard guard(*pool);
        block = PopBlock(*pool);
    }
    if (!block) {
        qv_SetLastError(QV_ERR_POOL_GROW);
        return nullptr;
    }
    BlockHeader* header = HeaderOf(block);
    header->bits.store(header->bits.load(std::memory_order_relaxed) & ~0xFFFFu, std::memory_order_relaxed);
    header->tag = request.tag;
    if (flags & QV_MEM_ZERO) std::memset(block, 0, pool->usable);
    Request finish = request;
    finish.size = pool->usable;
    return FinishBlock(block, finish);
}

void* qv_Pool_Alloc(int pool, uint32_t flags, ...)
{
    va_list args;
    va_start(args, flags);
    void* block = qv_Pool_AllocV(pool, flags, args);
    va_end(args);
    return block;
}

void qv_Pool_Free(int pool, void* block)
{
    if (!block || IsShutDown()) return;
    if (pool < 1 || pool > QV_MEM_MAX_POOLS || HeaderOf(block)->word != 2 * uint64_t(pool) + 1) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return;
    }
    FreeBlock(block);
}

// The pool's own lock is taken in place of the memory lock: a free from another thread must not
// race with a take.
void qv_Pool_FreeUnlocked(void* block, int, int pool) { qv_Pool_Free(pool, block); }

void qv_Pool_Destroy(int poolNumber)
{
    if (IsShutDown()) return;
    QV::MemLockGuard lock;
    PoolRecord* pool = PoolAt(poolNumber);
    if (!pool || pool->kind != POOL_FIXED) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return;
    }
    pthread_mutex_lock(&pool->ownLock);
    DropPoolEntries(*pool);
    DestroyPool(*pool);
    pthread_mutex_unlock(&pool->ownLock);
}

int qv_Pool_GetForSize(size_t size)
{
    if (size == 0 || size > QV_MEM_LARGEST_CLASS) return FailWith(QV_ERR_PARAMETER_RANGE, 0);
    EnsureRunning();
    QV::MemLockGuard lock;
    const uint8_t index = s_classes.classOf[size];
    if (index == NO_CLASS) return FailWith(QV_ERR_PARAMETER_RANGE, 0);
    PoolRecord* pool = SharedPool(index);
    if (!pool) return FailWith(QV_ERR_POOL_NO_SLOT, 0);
    return NumberOf(*pool);
}

int qv_Pool_LiveBlocks(int poolNumber)
{
    QV::MemLockGuard lock;
    PoolRecord* pool = PoolAt(poolNumber);
    if (!pool) return FailWith(QV_ERR_PARAMETER_RANGE, -1);
    int live = pool->live.load() - pool->remotePending.load();
#ifndef QV_SYSTEM_MALLOC
    live -= MagazineCached(*pool);
#endif
    return live > 0 ? live : 0;
}

size_t qv_Pool_BlockSize(int poolNumber)
{
    QV::MemLockGuard lock;
    PoolRecord* pool = PoolAt(poolNumber);
    return pool ? pool->usable : 0;
}

void qv_Pool_SetUnlocked(int poolNumber, bool unlocked)
{
    QV::MemLockGuard lock;
    PoolRecord* pool = PoolAt(poolNumber);
    if (!pool || pool->kind != POOL_FIXED) {
        qv_SetLastError(QV_ERR_INVALID_PARAM);
        return;
    }
    pool->unlocked = unlocked;
}

// ---- Public: memory functions ---------------------------------------------------------------

void MemCopy(void* destination, const void* source, size_t length)
{
    if (length) std::memcpy(destination, source, length);
    else if (qv_MemDebugFlags & QV_MEMDEBUG_ZERO_LENGTH) qv_Mem_Assert("MemCopy called with zero length");
}

void MemMove(void* destination, const void* source, size_t length)
{
    if (length) std::memmove(destination, source, length);
    else if (qv_MemDebugFlags & QV_MEMDEBUG_ZERO_LENGTH) qv_Mem_Assert("MemCopy called with zero length");
}

void MemFill(void* destination, int value, size_t length)
{
    if (length) std::memset(destination, value, length);
    else if (qv_MemDebugFlags & QV_MEMDEBUG_ZERO_LENGTH) qv_Mem_Assert("MemFill called with zero length");
}

// ---- Every allocation of the program goes through the engine --------------------------------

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
    for (;;) {
        if (IsShutDown()) {
            void* block = nullptr;
            if (posix_memalign(&block, size_t(align) > 16 ? size_t(align) : 16, size ? size : 1) == 0) return block;
        } else if (void* block = qv_Mem_Alloc(size ? size : 1, qv_MemAlignFlags(uint32_t(shift)))) {
            return block;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}
void* operator new[](size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* block) noexcept { qv_Mem_Free(block); }
void operator delete[](void* block) noexcept { qv_Mem_Free(block); }
void operator delete(void* block, size_t) noexcept { qv_Mem_Free(block); }
void operator delete[](void* block, size_t) noexcept { qv_Mem_Free(block); }
void operator delete(void* block, std::align_val_t) noexcept { FreeBlock(block); }
void operator delete[](void* block, std::align_val_t) noexcept { FreeBlock(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { FreeBlock(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { FreeBlock(block); }
