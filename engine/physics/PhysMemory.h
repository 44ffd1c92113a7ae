// The physics core's memory: the two engine pools made at dynamics start-up (records and joint
// weakness records) and the scratch arena from which a frame cuts its constraint sets, joint
// solve records and solver vectors. An arena belongs to one world's workspace and is used by the
// thread stepping that world only; blocks are at least 16384 bytes, are kept for the arena's
// whole life and are reused after a rewind, so a steady frame stops asking the allocator.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t QV_PHYS_ARENA_BLOCK = 16384;
constexpr size_t QV_PHYS_ARENA_ALIGN = 16; // pointers and vectors live in the arena
constexpr int QV_PHYS_ARENA_MAX_BLOCKS = 64;

// Physics error numbers (the report is fatal).
enum : int {
    QV_PHYS_ERROR_PRIMITIVE = 1,
    QV_PHYS_ERROR_ANGULAR_KIND = 5,
    QV_PHYS_ERROR_ARENA = 6,
    QV_PHYS_ERROR_JOINT = 8,
    QV_PHYS_ERROR_NAN = 10,
    QV_PHYS_ERROR_MASS = 13,
};

struct qvPhysArenaBlock {
    uint8_t* start = nullptr;
    size_t size = 0;
};

struct qvPhysArena {
    qvPhysArenaBlock blocks[QV_PHYS_ARENA_MAX_BLOCKS] = {};
    int blockCount = 0;
    int block = -1; // the current block, -1 before the first
    uint8_t* current = nullptr;
    uint8_t* end = nullptr;
    // The rewind position: block and offset together, so a rewind never leaves the pointer
    // outside the block it names.
    int markBlock = -1;
    size_t markOffset = 0;
    size_t allocations = 0; // blocks taken from the engine allocator, for tests and benchmarks
};

// The record that heads a tree's pre-solved joint rows: the rows' count, their packed
// lower-triangular matrix (count (count + 1) / 2 floats, right behind the record), the status
// (-1 rebuild, 0 valid, > 0 valid with weak rows) and optional cached velocity terms.
struct qvPhysConstraintSet {
    int count = 0;
    float* matrix = nullptr;
    int status = 0;
    float* cachedTerms = nullptr;
};

// The current position; when fewer than bytes remain, a block of max(bytes, 16384) becomes
// current first (an earlier block of the arena that is large enough is reused). Nothing is
// consumed. Null only when the allocator failed or the block table is full.
void* qv_PhysArena_Reserve(qvPhysArena& arena, size_t bytes);
// The block change of Reserve without the room test.
void* qv_PhysArena_NewBlock(qvPhysArena& arena, size_t bytes);
// Consumes bytes rounded up to the alignment. Passing the block end is physics error 6.
void qv_PhysArena_Advance(qvPhysArena& arena, size_t bytes);
// Reserve and Advance together; the block is zero-filled.
void* qv_PhysArena_Take(qvPhysArena& arena, size_t bytes);
// Sets the rewind position to the current one, and rewinds to it.
void qv_PhysArena_Mark(qvPhysArena& arena);
void qv_PhysArena_Rewind(qvPhysArena& arena);
// A constraint set for n rows followed by its matrix, taken together.
qvPhysConstraintSet* qv_PhysArena_AllocTriangle(qvPhysArena& arena, int n);
// Frees every block (the arena's owner goes away).
void qv_PhysArena_Release(qvPhysArena& arena);
size_t qv_PhysArena_BlockSize(const qvPhysArena& arena, int block);

// The engine-wide pools: 84-byte records (32 a bunch) and joint weakness records (24 a bunch),
// four bunches each at creation. Create gives 0 or the engine's pool error.
int qv_PhysMemory_Create();
void qv_PhysMemory_Destroy();
void* qv_PhysMemory_AllocWeakness(); // zero-filled; null when the pools were not made
void qv_PhysMemory_FreeWeakness(void* record);
int qv_PhysMemory_WeaknessPool();
int qv_PhysMemory_RecordPool();
// Removes an attached child block from its owner and frees it, under the memory lock.
void qv_PhysMemory_DetachChild(void* block, void* owner);

// The physics error report: the error hook of the frame's hooks (or of the thread's installed
// hooks) hears (number, message) first; then the fatal report "Physics Error" with
// "<number>) <message>", or "Error = <number>" without a message. Never returns to a caller
// that goes on, except in the fatal report's test mode, where it throws.
void qv_Phys_Error(int number, const char* message);
// The calling thread's error hook (the frame installs its hooks' entry for the frame's length);
// gives the previous one.
using qvPhysErrorHook = void (*)(void* user, int number, const char* message);
struct qvPhysErrorHookEntry {
    qvPhysErrorHook hook = nullptr;
    void* user = nullptr;
};
qvPhysErrorHookEntry qv_Phys_SwapErrorHook(qvPhysErrorHookEntry entry);
