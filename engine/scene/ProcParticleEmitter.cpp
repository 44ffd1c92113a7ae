/*
 * Runs a fixed set of timed emitters, each the object of its own lump, and puts a lump into the
 * depth buckets on request. Creation fills the pool, the getters lend out its raw pointers, the
 * update advances emitters in use and retires expired ones, and the release destroys the lumps,
 * then the pool. They share the file-scope pool pointer: while it is null the getters return null
 * and the update does nothing.
 */
#include "engine/scene/ProcParticleEmitter.h"

#include "engine/scene/Frame.h"
#include "engine/scene/LightConstants.h"
#include "engine/scene/Lump.h"

#include <memory>

namespace {

struct Pool {
    QV::ProcParticleEmitter* emitters[QV_PROC_EMITTER_POOL] = {};
    QV::Lump* lumps[QV_PROC_EMITTER_POOL] = {};
};
std::unique_ptr<Pool> g_pool;

} // namespace

namespace QV {

int ProcParticleEmitter::WriteTagged(uint32_t, qvSceneWriter& writer)
{
    writer.WriteU32(qv_SaveTag("PROC"));
    return 0;
}

// World z picks the bucket, and without an entry nothing is filed. The entry keeps bare addresses,
// so the lump must stay alive until the bucket has been read.
void ProcParticleEmitter::FileInDepthBuckets(const qvDepthRange& range, Lump* lump)
{
    if (!lump) return;
    qvDepthBucketEntry* entry = qv_Render_AddToDepthBucket(range, lump->worldMatrix.P.z);
    if (!entry) return;
    // The lump's world matrix, two zero words and the lump.
    const uintptr_t matrix = reinterpret_cast<uintptr_t>(&lump->worldMatrix);
    const uintptr_t self = reinterpret_cast<uintptr_t>(lump);
    static_assert(sizeof(entry->words) >= 5 * sizeof(uint32_t));
    if constexpr (sizeof(uintptr_t) == 4) {
        entry->words[0] = uint32_t(matrix);
        entry->words[1] = entry->words[2] = 0;
        entry->words[3] = uint32_t(self);
    } else {
        // Two words a pointer on a 64-bit build: matrix, zero, lump (the fifth word unused).
        entry->words[0] = uint32_t(matrix);
        entry->words[1] = uint32_t(uint64_t(matrix) >> 32);
        entry->words[2] = 0;
        entry->words[3] = uint32_t(self);
        entry->words[4] = uint32_t(uint64_t(self) >> 32);
    }
}

} // namespace QV

void qv_ProcParticleEmitter_CreatePool()
{
    // A repeated call stops here, before the shared streams are created again.
    if (g_pool) return;
    g_pool = std::make_unique<Pool>();
    for (int i = 0; i < QV_PROC_EMITTER_POOL; ++i) {
        auto* e = new QV::ProcParticleEmitter();
        QV::Lump* lump = qv_Lump_New("PPEMIT");
        qv_Lump_SetObject(lump, e); // attach sets the owner
        e->Release();               // the lump holds the only reference
        g_pool->emitters[i] = e;
        g_pool->lumps[i] = lump;
    }
    qv_VertexStreams_CreateShared();
}

bool qv_ProcParticleEmitter_PoolExists() { return g_pool != nullptr; }

QV::ProcParticleEmitter* qv_ProcParticleEmitter_Get(int index)
{
    return g_pool && index >= 0 && index < QV_PROC_EMITTER_POOL ? g_pool->emitters[index] : nullptr;
}

QV::Lump* qv_ProcParticleEmitter_Lump(int index)
{
    return g_pool && index >= 0 && index < QV_PROC_EMITTER_POOL ? g_pool->lumps[index] : nullptr;
}

void qv_ProcParticleEmitter_UpdateAll(float dt)
{
    if (!g_pool) return;
    for (QV::ProcParticleEmitter* e : g_pool->emitters) {
        if (!e || e->state == 3 || !e->inUse || !e->owner || !(e->owner->flags & LUMP_ACTIVE)) continue;
        e->time += dt;
        // A time equal to the duration still runs. With duration 2, time 1.9 and dt 0.05 the time
        // becomes 1.95, and state 1 gets progress 0.975 and frame 117; a step past 2 ends it with
        // those values left as last written.
        if (e->time > e->duration || e->time < 0) {
            e->inUse = false;
            qv_Lump_Detach(e->owner);
            continue;
        }
        if (e->state == 1) {
            e->progress = e->duration != 0 ? e->time / e->duration : 0;
            e->frame = e->time * 60;
            e->elapsed = e->time;
        }
    }
}

void qv_ProcParticleEmitter_ReleaseAll()
{
    qv_VertexStreams_ReleaseShared();
    if (!g_pool) return;
    for (int i = 0; i < QV_PROC_EMITTER_POOL; ++i) {
        // Written before the destroy: the lump holds the emitter's only reference, so the pointer
        // may be dead afterwards.
        if (g_pool->emitters[i]) g_pool->emitters[i]->inUse = false;
        qv_Lump_Destroy(g_pool->lumps[i]);
        g_pool->lumps[i] = nullptr;
        g_pool->emitters[i] = nullptr;
    }
    g_pool.reset();
}
