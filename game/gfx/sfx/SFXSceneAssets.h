// SFXSceneAssets: the manager's lumps and sounds on the engine - emitter models read as scenes,
// cloned per emitter, effect particles placed in the world, sounds through the sound system.
//
// What a caller must know:
// - A model lump is loaded inactive (the 0x1 bit cleared on its whole tree), so it never plays
//   itself; a clone is marked as an effect lump (out of ray casts) on its whole tree.
// - Lumps handed out are the caller's: DeleteLump destroys one with its subtree. A lump hung
//   under a card model must be detached by its owner before the card's tree goes.
// - Without a sound system no sound loads.
// - Hang attaches a started emitter's lump under the lump parentOf names for its placement (the
//   world root when it names none; nothing hangs without either), active, hidden below a card
//   that is not shown. Before a card's lumps go, DetachUnder(its root) takes every emitter lump
//   hung in that tree off it: the lumps stay the manager's and are deleted by it, once.
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/maths/Random.h"
#include "game/gfx/sfx/SFXManager.h"

#include <cstdint>
#include <functional>
#include <set>

class qvISoundSystem;
namespace QV {
class Lump;
}

namespace GFX {

class SFXSceneAssets : public ISFXAssets {
public:
    explicit SFXSceneAssets(qvISoundSystem* sounds = nullptr) : m_sounds(sounds) {}
    // Sounds load from this system from now on (null: none load).
    void SetSoundSystem(qvISoundSystem* sounds) { m_sounds = sounds; }

    void* LoadModelLump(const std::string& modelFile) override;
    // A clone's particle emitters draw their random numbers from the effects' own record, not
    // the program's shared one: seeded from the duel (SeedParticles), a seeded duel's particles
    // are the same at a given frame in every run.
    void* CloneLump(void* lump) override;
    static void SeedParticles(uint32_t seed);
    static const qvRandomGenerator& ParticleRandomSource();
    void DeleteLump(void* lump) override;
    void PlaceLump(void* lump, const qvV3& point) override;
    // Both turns take the camera's world matrix last given (SetCamera); without one the
    // particles keep their turn and the face point is 7 units along z from the origin.
    void PlaceLumpAtSeat(void* lump, const qvV3& point) override;
    void FaceCamera(void* lump) override;
    void SetCamera(const qvM34& cameraWorld) { m_camera = cameraWorld; }
    void* LoadSound(const std::string& name, bool loops, bool streamed) override;
    void ReleaseSound(void* sound) override;
    void Hang(void* lump, const SFXPlacement& placement, const VOR::CObject* object, void* targetLump) override;
    // Over the particle emitters of the tree that have been drawn (only drawn emitters step):
    // their live particles, and one for each still emitting. A hidden tree shows nothing: 0. A
    // tree with a looping emitter still emitting cannot tell (-1): it would never run out.
    int LiveParticles(void* lump) const override;
    // Over the tree's particle emitters: one emission (a one-shot burst, or a timeline's stages)
    // and the longest particle life after it. A looping emitter counts one timeline (none off a
    // timeline): one generation of its particles.
    float RunOutSeconds(void* lump) const override;

    bool HangUnderChild(void* lump, const SFXPlacement& placement, const VOR::CObject* object, void* targetLump,
                        const std::string& childName) override;
    bool ScanAttractors(void* lump) override;
    bool LumpPosition(const void* lump, qvV3& position) const override;
    void BindAttractors(void* lump, const qvV3& point) override;
    void Reveal(void* lump) override;
    // Sounds play through the sound system's channels, at the effects volume.
    void* PlaySound(void* sound, void** channelSlot) override;
    // The sounds given a channel by PlaySound since this object was made.
    int64_t SoundsPlayed() const { return m_soundsPlayed; }
    void SetChannelVolume(void* channel, float volume) override;
    void StopChannel(void* channel) override;
    float EffectsVolume() const override;
    // Motor B takes the low settings, motor A the high ones, from the game clock's milliseconds.
    void RumblePad(int pad, const SFXInstance& emitter) override;

    // The lump an emitter hangs under for its placement; null: the world root.
    std::function<void*(const SFXPlacement&, const VOR::CObject*, void* targetLump)> parentOf;
    void SetWorldRoot(void* root) { m_worldRoot = root; }
    // Takes every hung emitter lump under root (root included) off its parent; returns how many.
    int DetachUnder(void* root);
    size_t HungCount() const { return m_hung.size(); }

    // Where the effects volume comes from (null: the engine's qv_EffectsVolume).
    std::function<float()> effectsVolume;

private:
    void* ParentFor(const SFXPlacement& placement, const VOR::CObject* object, void* targetLump) const;
    void Attach(QV::Lump* lump, QV::Lump* parent, bool keepVisible);
    qvISoundSystem* m_sounds;
    qvM34 m_camera = qv_M34_Identity();
    void* m_worldRoot = nullptr;
    std::set<void*> m_hung; // emitter lumps hung by Hang and not deleted since
    int64_t m_soundsPlayed = 0;
};

} // namespace GFX
