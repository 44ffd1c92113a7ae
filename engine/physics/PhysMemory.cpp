/*
 * Hands out scratch memory by moving a pointer through a table of blocks, and manages two pools
 * and a per-thread error hook. Blocks after the current index are free for reuse; earlier ones may
 * hold live data. A take finds room, changing block if needed, then advances and clears; a rewind
 * moves back without freeing blocks. The pools are independent of the arena and must be created
 * before records are drawn from them.
 */
#include "engine/physics/PhysMemory.h"

#include "engine/physics/PhysError.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Memory.h"

#include <cstring>

namespace {

constexpr size_t kRecordSize = 84;
constexpr size_t kWeaknessSize = 64;

int g_recordPool = 0;
int g_weaknessPool = 0;
thread_local qvPhysErrorHookEntry g_errorHook;

// Rounds up to the alignment, which must be a power of two: 84 becomes (84 + 15) & ~15 = 96.
size_t Rounded(size_t bytes) { return (bytes + QV_PHYS_ARENA_ALIGN - 1) & ~(QV_PHYS_ARENA_ALIGN - 1); }

void MakeCurrent(qvPhysArena& arena, int block)
{
    arena.block = block;
    arena.current = arena.blocks[block].start;
    arena.end = arena.current + arena.blocks[block].size;
}

} // namespace

void* qv_PhysArena_NewBlock(qvPhysArena& arena, size_t bytes)
{
    const size_t size = bytes > QV_PHYS_ARENA_BLOCK ? Rounded(bytes) : QV_PHYS_ARENA_BLOCK;
    // After a rewind the blocks behind the current one are free again: take the first that fits.
    for (int b = arena.block + 1; b < arena.blockCount; ++b) {
        if (arena.blocks[b].size >= bytes) {
            // Moves the chosen block next in line, so the skipped ones stay behind the current
            // index and can still be found. With block 0 current and a fit at 3, the order 0, 1,
            // 2, 3 becomes 0, 3, 1, 2.
            if (b != arena.block + 1) {
                const qvPhysArenaBlock keep = arena.blocks[b];
                for (int k = b; k > arena.block + 1; --k) arena.blocks[k] = arena.blocks[k - 1];
                arena.blocks[arena.block + 1] = keep;
            }
            MakeCurrent(arena, arena.block + 1);
            return arena.current;
        }
    }
    if (arena.blockCount >= QV_PHYS_ARENA_MAX_BLOCKS) return nullptr;
    auto* start = static_cast<uint8_t*>(qv_Mem_Alloc(size, qv_MemAlignFlags(1)));
    if (!start) return nullptr;
    ++arena.allocations;
    // The new block goes right behind the current one so that a rewind frees it with the rest.
    const int at = arena.block + 1;
    // Shifts from the top down so that no entry is overwritten before it is copied.
    for (int k = arena.blockCount; k > at; --k) arena.blocks[k] = arena.blocks[k - 1];
    arena.blocks[at] = {start, size};
    ++arena.blockCount;
    if (arena.markBlock >= at) ++arena.markBlock;
    MakeCurrent(arena, at);
    return arena.current;
}

void* qv_PhysArena_Reserve(qvPhysArena& arena, size_t bytes)
{
    if (arena.block >= 0 && size_t(arena.end - arena.current) >= bytes) return arena.current;
    return qv_PhysArena_NewBlock(arena, bytes);
}

void qv_PhysArena_Advance(qvPhysArena& arena, size_t bytes)
{
    const size_t step = Rounded(bytes);
    // Block sizes and steps are multiples of 16, so the remaining room is too, and a successful
    // Reserve also covers the rounded step.
    if (arena.block < 0 || step > size_t(arena.end - arena.current)) {
        qv_Phys_Error(QV_PHYS_ERROR_ARENA, nullptr);
        return;
    }
    arena.current += step;
}

void* qv_PhysArena_Take(qvPhysArena& arena, size_t bytes)
{
    void* p = qv_PhysArena_Reserve(arena, Rounded(bytes));
    if (!p) {
        qv_Phys_Error(QV_PHYS_ERROR_ARENA, nullptr);
        return nullptr;
    }
    qv_PhysArena_Advance(arena, bytes);
    // Reused blocks still hold data from before the rewind, so clearing is needed on each take.
    std::memset(p, 0, bytes);
    return p;
}

void qv_PhysArena_Mark(qvPhysArena& arena)
{
    if (arena.block < 0) qv_PhysArena_NewBlock(arena, QV_PHYS_ARENA_BLOCK);
    arena.markBlock = arena.block;
    arena.markOffset = size_t(arena.current - arena.blocks[arena.block].start);
}

void qv_PhysArena_Rewind(qvPhysArena& arena)
{
    if (arena.markBlock < 0) {
        if (arena.blockCount > 0) MakeCurrent(arena, 0);
        return;
    }
    MakeCurrent(arena, arena.markBlock);
    // MakeCurrent has reset the pointer to the block's start, so the offset is added afterwards.
    arena.current += arena.markOffset;
}

qvPhysConstraintSet* qv_PhysArena_AllocTriangle(qvPhysArena& arena, int n)
{
    const size_t head = Rounded(sizeof(qvPhysConstraintSet));
    // For n = 3 this adds 4 * 3 * 4 / 2 = 24 bytes, six floats; the rounded head keeps the matrix
    // aligned.
    const size_t bytes = head + sizeof(float) * size_t(n) * size_t(n + 1) / 2;
    auto* p = static_cast<uint8_t*>(qv_PhysArena_Take(arena, bytes));
    if (!p) return nullptr;
    auto* set = new (p) qvPhysConstraintSet;
    set->count = n;
    set->matrix = reinterpret_cast<float*>(p + head);
    return set;
}

void qv_PhysArena_Release(qvPhysArena& arena)
{
    for (int b = 0; b < arena.blockCount; ++b) qv_Mem_Free(arena.blocks[b].start);
    arena = qvPhysArena{};
}

size_t qv_PhysArena_BlockSize(const qvPhysArena& arena, int block)
{
    return block >= 0 && block < arena.blockCount ? arena.blocks[block].size : 0;
}

int qv_PhysMemory_Create()
{
    // Only a missing pool is created, so a repeated call can complete a partial failure.
    if (!g_recordPool) g_recordPool = qv_Pool_Create(kRecordSize, 32, 4);
    if (!g_weaknessPool) g_weaknessPool = qv_Pool_Create(kWeaknessSize, 24, 4);
    return g_recordPool && g_weaknessPool ? 0 : qv_GetLastError();
}

void qv_PhysMemory_Destroy()
{
    if (g_recordPool) qv_Pool_Destroy(g_recordPool);
    if (g_weaknessPool) qv_Pool_Destroy(g_weaknessPool);
    // Cleared handles make a second Destroy harmless and let Create start again.
    g_recordPool = g_weaknessPool = 0;
}

void* qv_PhysMemory_AllocWeakness()
{
    if (!g_weaknessPool) return nullptr;
    return qv_Pool_Alloc(g_weaknessPool, QV_MEM_ZERO);
}

void qv_PhysMemory_FreeWeakness(void* record)
{
    if (record && g_weaknessPool) qv_Pool_Free(g_weaknessPool, record);
}

int qv_PhysMemory_WeaknessPool() { return g_weaknessPool; }
int qv_PhysMemory_RecordPool() { return g_recordPool; }

void qv_PhysMemory_DetachChild(void* block, void* owner)
{
    if (!block || !owner) return;
    // One lock spans both the detach and the free.
    QV::MemLockGuard guard;
    qv_Mem_DetachChild(owner, block);
    qv_Mem_Free(block);
}

qvPhysErrorHookEntry qv_Phys_SwapErrorHook(qvPhysErrorHookEntry entry)
{
    // The caller keeps the old entry to restore it, which lets hooks nest.
    const qvPhysErrorHookEntry old = g_errorHook;
    g_errorHook = entry;
    return old;
}

void qv_Phys_Error(int number, const char* message)
{
    // The hook must accept a null message, as arena errors pass one.
    if (g_errorHook.hook) g_errorHook.hook(g_errorHook.user, number, message);
    qv_Phys_ReportError(number, message);
}
