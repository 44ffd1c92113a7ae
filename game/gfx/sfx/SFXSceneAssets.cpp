#include "game/gfx/sfx/SFXSceneAssets.h"

#include "engine/scene/CntFile.h"
#include "engine/scene/DoItAllParticleEmitter.h"
#include "engine/scene/Lump.h"
#include "engine/sound/SoundSystem.h"

#include <algorithm>
#include <cstdint>

namespace GFX {

void* SFXSceneAssets::LoadModelLump(const std::string& modelFile)
{
    if (modelFile.empty()) return nullptr;
    // The definitions name a model by its path from a data root ("SpecialFX\Emitters\..."); a
    // bare name would resolve under the scene files' own folder.
    const bool rooted = modelFile[0] == '#' || modelFile[0] == '[';
    QV::Lump* lump = rooted ? nullptr : qv_Lump_Create(("#DATA:" + modelFile).c_str());
    if (!lump) lump = qv_Lump_Create(modelFile.c_str());
    if (lump) qv_Lump_ClearFlagsRecursive(LUMP_ACTIVE, lump);
    return lump;
}

void* SFXSceneAssets::CloneLump(void* lump)
{
    if (!lump) return nullptr;
    QV::Lump* copy = qv_Lump_New();
    qv_Lump_Clone(copy, static_cast<QV::Lump*>(lump));
    qv_Lump_SetFlagsRecursive(copy, LUMP_NO_PICK);
    return copy;
}

void SFXSceneAssets::DeleteLump(void* lump)
{
    if (!lump) return;
    auto* l = static_cast<QV::Lump*>(lump);
    m_hung.erase(lump);
    qv_Lump_Detach(l);
    qv_Lump_Destroy(l);
}

void SFXSceneAssets::Hang(void* lump, const SFXPlacement& placement, const VOR::CObject* object, void* targetLump)
{
    auto* l = static_cast<QV::Lump*>(lump);
    if (!l) return;
    void* parent = parentOf ? parentOf(placement, object, targetLump) : nullptr;
    if (!parent) parent = m_worldRoot;
    if (!parent || parent == lump) return;
    qv_Lump_Detach(l);
    if (qv_Lump_Attach(l, static_cast<QV::Lump*>(parent)) != 0) return;
    m_hung.insert(lump);
    qv_Lump_SetFlagsRecursive(l, LUMP_ACTIVE);
    if (placement.keepVisible)
        qv_Lump_ClearFlagsRecursive(LUMP_HIDDEN, l);
    else
        qv_Lump_SetFlagsRecursive(l, LUMP_HIDDEN);
}

int SFXSceneAssets::DetachUnder(void* root)
{
    if (!root) return 0;
    int detached = 0;
    for (void* hung : m_hung) {
        auto* l = static_cast<QV::Lump*>(hung);
        bool under = false;
        for (const QV::Lump* p = l->parent; p && !under; p = p->parent) under = p == root;
        if (!under && hung != root) continue;
        qv_Lump_Detach(l);
        ++detached;
    }
    return detached;
}

namespace {

// Over a tree, without allocating (the check runs for every emitter each frame). A looping
// emitter still emitting never runs out by itself: the tree cannot tell then.
void CountLive(const QV::Lump* l, int& drawn, bool& looping, int64_t& live)
{
    for (; l; l = l->next) {
        if (const auto* emitter = dynamic_cast<const QV::DoItAllParticleEmitter*>(l->object); emitter && l->captureFrame != 0) {
            ++drawn;
            live += emitter->liveCount;
            const bool emitting = !(emitter->flags & (EMITTER_FINISHED | EMITTER_DISABLED));
            if (emitting) ++live;
            if (emitting && (emitter->flags & EMITTER_LOOP)) looping = true;
        }
        CountLive(l->child, drawn, looping, live);
    }
}

} // namespace

int SFXSceneAssets::LiveParticles(void* lump) const
{
    const auto* root = static_cast<const QV::Lump*>(lump);
    if (!root) return -1;
    int drawn = 0;
    bool looping = false;
    int64_t live = 0;
    if (const auto* emitter = dynamic_cast<const QV::DoItAllParticleEmitter*>(root->object); emitter && root->captureFrame != 0) {
        ++drawn;
        live += emitter->liveCount;
        const bool emitting = !(emitter->flags & (EMITTER_FINISHED | EMITTER_DISABLED));
        if (emitting) ++live;
        if (emitting && (emitter->flags & EMITTER_LOOP)) looping = true;
    }
    CountLive(root->child, drawn, looping, live);
    if (drawn == 0) return -1;
    if (root->flags & LUMP_HIDDEN) return 0;
    if (looping) return -1;
    return static_cast<int>(std::min<int64_t>(live, INT32_MAX));
}

void SFXSceneAssets::PlaceLump(void* lump, const qvV3& point)
{
    auto* l = static_cast<QV::Lump*>(lump);
    if (!l) return;
    if (auto* emitter = dynamic_cast<QV::DoItAllParticleEmitter*>(l->object)) qv_ParticleEffect_SetWorldPosition(emitter, point);
}

void* SFXSceneAssets::LoadSound(const std::string& name, bool loops, bool streamed)
{
    if (!m_sounds || name.empty()) return nullptr;
    if (streamed) return loops ? m_sounds->LoadLoopingStream(name.c_str()) : m_sounds->LoadStream(name.c_str());
    return loops ? m_sounds->LoadLoopingSound(name.c_str()) : m_sounds->LoadSound(name.c_str());
}

void SFXSceneAssets::ReleaseSound(void* sound)
{
    if (m_sounds && sound) m_sounds->ReleaseSound(static_cast<qvSound*>(sound));
}

} // namespace GFX
