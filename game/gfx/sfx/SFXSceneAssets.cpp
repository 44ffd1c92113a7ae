/*
 * Carries the card effects into the engine's scene, sound and pad calls, passing lumps and sounds
 * in and out as opaque pointers. A model lump is loaded inactive to serve as a template, copied by
 * CloneLump, and switched on by Attach when Hang or HangUnderChild puts the copy into the scene
 * tree. Attached lumps are recorded in m_hung, which DetachUnder searches and DeleteLump prunes
 * before a lump is destroyed. For a playing lump, other calls aim its attractors, reveal it and
 * count its particles, so that the caller can tell when it has run out.
 */
#include "game/gfx/sfx/SFXSceneAssets.h"

#include "engine/input/Pad.h"
#include "engine/scene/CntFile.h"
#include "engine/scene/DoItAllParticleEmitter.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpChanges.h"
#include "engine/sound/SoundSystem.h"
#include "engine/system/Clock.h"

#include <algorithm>
#include <cstdint>
#include <strings.h>

namespace GFX {

void* SFXSceneAssets::LoadModelLump(const std::string& modelFile)
{
    if (modelFile.empty()) return nullptr;
    // The definitions name a model by its path from a data root ("SpecialFX\Emitters\..."); a
    // bare name would resolve under the scene files' own folder.
    const bool rooted = modelFile[0] == '#' || modelFile[0] == '[';
    // The data root is tried first and the name as given second, so "SpecialFX\a" is looked up as
    // "#DATA:SpecialFX\a" and then as "SpecialFX\a". A name that starts with '#' or '[' already
    // carries its root and gets the second lookup alone.
    QV::Lump* lump = rooted ? nullptr : qv_Lump_Create(("#DATA:" + modelFile).c_str());
    if (!lump) lump = qv_Lump_Create(modelFile.c_str());
    // The template must not run by itself; Attach sets the flag again on what it hangs.
    if (lump) qv_Lump_ClearFlagsRecursive(LUMP_ACTIVE, lump);
    return lump;
}

namespace {

// The effects' particles draw from this record alone: lives as long as the program, so that an
// emitter never outlives its source.
qvRandomGenerator& ParticleRandom()
{
    static qvRandomGenerator record;
    return record;
}

// Visits the lump, then each child with its whole subtree. Siblings of the lump passed in are left
// alone.
void DrawFromEffectsRandom(QV::Lump* lump)
{
    if (auto* emitter = dynamic_cast<QV::DoItAllParticleEmitter*>(lump->object)) emitter->randomSource = &ParticleRandom();
    for (QV::Lump* c = lump->child; c; c = c->next) DrawFromEffectsRandom(c);
}

} // namespace

// Every clone draws from the one record, so the numbers an emitter gets depend on the seed and on
// what the other emitters drew before it.
void SFXSceneAssets::SeedParticles(uint32_t seed) { qv_Rng_Seed(seed, ParticleRandom()); }

const qvRandomGenerator& SFXSceneAssets::ParticleRandomSource() { return ParticleRandom(); }

// The copy starts detached and belongs to the caller, who gives it back through DeleteLump. It can
// itself be cloned, and that copy is pointed at the effects' random record too.
void* SFXSceneAssets::CloneLump(void* lump)
{
    if (!lump) return nullptr;
    QV::Lump* copy = qv_Lump_New();
    qv_Lump_Clone(copy, static_cast<QV::Lump*>(lump));
    qv_Lump_SetFlagsRecursive(copy, LUMP_NO_PICK);
    DrawFromEffectsRandom(copy);
    return copy;
}

void SFXSceneAssets::DeleteLump(void* lump)
{
    if (!lump) return;
    auto* l = static_cast<QV::Lump*>(lump);
    // Erased before the lump is destroyed, since DetachUnder follows the parent pointer of every
    // entry in m_hung.
    m_hung.erase(lump);
    qv_Lump_Detach(l);
    qv_Lump_Destroy(l);
}

// The parentOf callback is optional, and both its absence and a null answer fall back to the world
// root. The result is still null when no world root is set; Hang then does nothing and
// HangUnderChild returns false.
void* SFXSceneAssets::ParentFor(const SFXPlacement& placement, const VOR::CObject* object, void* targetLump) const
{
    void* parent = parentOf ? parentOf(placement, object, targetLump) : nullptr;
    return parent ? parent : m_worldRoot;
}

// Moves a lump that already hangs somewhere as well as a fresh one. If the engine refuses the
// attachment, the lump stays detached with its flags unchanged.
void SFXSceneAssets::Attach(QV::Lump* l, QV::Lump* parent, bool keepVisible)
{
    qv_Lump_Detach(l);
    if (qv_Lump_Attach(l, parent) != 0) return;
    m_hung.insert(l);
    qv_Lump_SetFlagsRecursive(l, LUMP_ACTIVE);
    // Without keepVisible the whole tree starts hidden and stays so until Reveal; LiveParticles
    // reports 0 for a drawn lump in that state.
    if (keepVisible)
        qv_Lump_ClearFlagsRecursive(LUMP_HIDDEN, l);
    else
        qv_Lump_SetFlagsRecursive(l, LUMP_HIDDEN);
}

void SFXSceneAssets::Hang(void* lump, const SFXPlacement& placement, const VOR::CObject* object, void* targetLump)
{
    auto* l = static_cast<QV::Lump*>(lump);
    if (!l) return;
    void* parent = ParentFor(placement, object, targetLump);
    // A lump cannot become its own parent, which would close the tree into a loop.
    if (!parent || parent == lump) return;
    Attach(l, static_cast<QV::Lump*>(parent), placement.keepVisible);
}

bool SFXSceneAssets::HangUnderChild(void* lump, const SFXPlacement& placement, const VOR::CObject* object, void* targetLump,
                                    const std::string& childName)
{
    auto* l = static_cast<QV::Lump*>(lump);
    auto* root = static_cast<QV::Lump*>(ParentFor(placement, object, targetLump));
    if (!l || !root || childName.empty()) return false;
    // Depth first, children before siblings, the parent itself first.
    for (QV::Lump* at = root; at; at = qv_Lump_NextInTree(at, root)) {
        // Skips the lump being hung, which may already sit in this tree, and lumps without a name.
        // The first match wins.
        if (at == l || !at->name || strcasecmp(at->name, childName.c_str()) != 0) continue;
        Attach(l, at, placement.keepVisible);
        return true;
    }
    return false;
}

namespace {

QV::DoItAllParticleEmitter* EmitterOf(const QV::Lump* l)
{
    return l ? dynamic_cast<QV::DoItAllParticleEmitter*>(l->object) : nullptr;
}

// The lump's own particle emitter and those of its direct children, in that order.
template <class Visit>
void ForEachLumpEmitter(QV::Lump* lump, Visit visit)
{
    if (QV::DoItAllParticleEmitter* own = EmitterOf(lump)) visit(*own, lump);
    for (QV::Lump* c = lump->child; c; c = c->next)
        if (QV::DoItAllParticleEmitter* emitter = EmitterOf(c)) visit(*emitter, c);
}

} // namespace

// The lump's own emitter only counts towards the answer; matrices are reset for its direct
// children alone. A child without a target lump still counts as found.
bool SFXSceneAssets::ScanAttractors(void* lump)
{
    auto* l = static_cast<QV::Lump*>(lump);
    if (!l) return false;
    bool found = false;
    if (const QV::DoItAllParticleEmitter* own = EmitterOf(l); own && (own->flags & EMITTER_ATTRACT)) found = true;
    for (QV::Lump* c = l->child; c; c = c->next) {
        QV::DoItAllParticleEmitter* emitter = EmitterOf(c);
        if (!emitter || !(emitter->flags & EMITTER_ATTRACT)) continue;
        // The attractor's lump is the emitter lump's first child: both start at the origin, so
        // the point bound each frame is where the particles go.
        if (QV::Lump* target = emitter->GetTargetLump()) {
            qv_Lump_SetMatrix(c, qv_M34_Identity());
            qv_Lump_SetMatrix(target, qv_M34_Identity());
        }
        found = true;
    }
    return found;
}

bool SFXSceneAssets::LumpPosition(const void* lump, qvV3& position) const
{
    const auto* l = static_cast<const QV::Lump*>(lump);
    if (!l) return false;
    qvM34 world;
    qv_Lump_GetRelativeMatrix(nullptr, l, world);
    position = world.P;
    return true;
}

// The distance is measured once, from the lump itself, and shared by its children's emitters. A
// point at (3, 4, 0) from the lump gives a squared distance of 25.
void SFXSceneAssets::BindAttractors(void* lump, const qvV3& point)
{
    auto* l = static_cast<QV::Lump*>(lump);
    if (!l) return;
    qvV3 at;
    LumpPosition(l, at);
    qvV3 apart;
    qv_V3_Sub(point, at, apart);
    const float distanceSq = qv_V3_LengthSq(apart);
    ForEachLumpEmitter(l, [&](QV::DoItAllParticleEmitter& emitter, QV::Lump*) {
        if (!(emitter.flags & EMITTER_ATTRACT)) return;
        emitter.SetTarget(point);
        // The stage is clamped to the four strength slots, so -1 uses slot 0 and 5 uses slot 3.
        // The slot is both input and output: the next call starts from the strength written here.
        float& strength = emitter.attractStrength[std::clamp(emitter.timelineStage, 0, 3)];
        strength = SFXAttractorStrength(distanceSq, strength);
    });
}

void SFXSceneAssets::Reveal(void* lump)
{
    if (lump) qv_Lump_ClearFlagsRecursive(LUMP_HIDDEN, static_cast<QV::Lump*>(lump));
}

void* SFXSceneAssets::PlaySound(void* sound, void** channelSlot)
{
    if (!sound || !m_sounds) return nullptr;
    qvSoundChannel* channel = qvSoundSystem::Play(static_cast<qvSound*>(sound), nullptr, false);
    if (!channel) return nullptr;
    ++m_soundsPlayed;
    // The channel clears the slot when it ends, so the holder never stops a channel that is
    // already over. The slot must therefore keep its address for as long as the channel plays.
    if (channelSlot) {
        *channelSlot = channel;
        channel->SetOwnerHandle(reinterpret_cast<qvSoundChannel**>(channelSlot));
        channel->SetEndCallback(&qvSoundChannel::ClearOwnerHandleOnEnd);
    }
    return channel;
}

void SFXSceneAssets::SetChannelVolume(void* channel, float volume)
{
    if (channel) static_cast<qvSoundChannel*>(channel)->SetVolume(std::max(volume, 0.0f));
}

void SFXSceneAssets::StopChannel(void* channel)
{
    if (channel) static_cast<qvSoundChannel*>(channel)->Stop();
}

float SFXSceneAssets::EffectsVolume() const { return effectsVolume ? effectsVolume() : qv_EffectsVolume; }

// The low motor is vibration B and the high one vibration A. Both get the same start time, and a
// motor with no duration is left as it is.
void SFXSceneAssets::RumblePad(int pad, const SFXInstance& emitter)
{
    const int32_t now = qv_Time_Milliseconds();
    if (emitter.lowDuration > 0) qv_Pad_SetVibrationB(pad, emitter.lowDecay, now, emitter.lowStrength, emitter.lowDuration);
    if (emitter.highDuration > 0) qv_Pad_SetVibrationA(pad, emitter.highDecay, now, emitter.highStrength, emitter.highDuration);
}

// Takes every recorded lump that is the root or has it among its ancestors out of its parent.
// Nothing is deleted and the entries stay in m_hung, so the loop's iteration holds and the owners
// must still call DeleteLump.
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
    // The root is counted here and not by CountLive, which also walks siblings and would add other
    // lumps hanging under the same parent.
    if (const auto* emitter = dynamic_cast<const QV::DoItAllParticleEmitter*>(root->object); emitter && root->captureFrame != 0) {
        ++drawn;
        live += emitter->liveCount;
        const bool emitting = !(emitter->flags & (EMITTER_FINISHED | EMITTER_DISABLED));
        if (emitting) ++live;
        if (emitting && (emitter->flags & EMITTER_LOOP)) looping = true;
    }
    CountLive(root->child, drawn, looping, live);
    // The order of these checks matters: nothing drawn gives -1, a hidden root then gives 0 even
    // if an emitter loops, and only a visible looping one gives -1 again.
    if (drawn == 0) return -1;
    if (root->flags & LUMP_HIDDEN) return 0;
    if (looping) return -1;
    return static_cast<int>(std::min<int64_t>(live, INT32_MAX));
}

// Adds an emitter's timeline stages, if it uses them, to the longer of its two particle lives, and
// keeps the largest sum in the tree. Stages of 0.5 and 1 second with lives of 1 and 2 give 1.5 + 2
// = 3.5. Negative values count as 0, so -1 comes back only when there is no emitter.
float SFXSceneAssets::RunOutSeconds(void* lump) const
{
    float longest = -1.0f;
    const auto* root = static_cast<QV::Lump*>(lump);
    for (const QV::Lump* at = root; at; at = qv_Lump_NextInTree(const_cast<QV::Lump*>(at), const_cast<QV::Lump*>(root))) {
        const auto* emitter = dynamic_cast<const QV::DoItAllParticleEmitter*>(at->object);
        if (!emitter) continue;
        float emission = 0.0f;
        if (emitter->flags & EMITTER_TIMELINE)
            for (const float stage : emitter->timelineDuration) emission += std::max(stage, 0.0f);
        const float life = std::max(emitter->particleLife[0], emitter->particleLife[1]);
        longest = std::max(longest, emission + std::max(life, 0.0f));
    }
    return longest;
}

// Acts only on an emitter held by the lump itself; children are not searched.
void SFXSceneAssets::PlaceLump(void* lump, const qvV3& point)
{
    auto* l = static_cast<QV::Lump*>(lump);
    if (!l) return;
    if (auto* emitter = dynamic_cast<QV::DoItAllParticleEmitter*>(l->object)) qv_ParticleEffect_SetWorldPosition(emitter, point);
}

void SFXSceneAssets::PlaceLumpAtSeat(void* lump, const qvV3& point)
{
    auto* l = static_cast<QV::Lump*>(lump);
    if (!l) return;
    auto* emitter = dynamic_cast<QV::DoItAllParticleEmitter*>(l->object);
    if (!emitter || !emitter->owner) return;
    // The particle object's matrix is its owner lump's: -90 degrees about X, then the camera's.
    qvM34 turned;
    qv_M34_SetRotX(-90.0f, turned);
    qv_M34_Mul(m_camera, turned);
    qv_Lump_SetMatrix(emitter->owner, turned);
    // Set after the matrix, so that the turn cannot overwrite the position.
    qv_ParticleEffect_SetWorldPosition(emitter, point);
}

void SFXSceneAssets::FaceCamera(void* lump)
{
    auto* l = static_cast<QV::Lump*>(lump);
    if (!l) return;
    qvM34 facing;
    qv_M34_SetRotX(270.0f, facing);
    qvM34 turn;
    qv_M34_SetRotY(90.0f, turn);
    qv_M34_Mul(turn, facing);
    // The camera's turn comes last, over the two fixed ones; the translation this leaves is then
    // replaced by the point in front of the camera.
    qv_M34_Mul(m_camera, facing);
    // 7 units in front of the camera: its point (0, 0, 7) in the world.
    qv_M34_TransformPoint(m_camera, qvV3{0.0f, 0.0f, 7.0f}, facing.P);
    qv_Lump_SetMatrix(l, facing);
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
