// SFXSceneAssets: the manager's lumps and sounds on the engine - emitter models read as scenes,
// cloned per emitter, effect particles placed in the world, sounds through the sound system.
//
// What a caller must know:
// - A model lump is loaded inactive (the 0x1 bit cleared on its whole tree), so it never plays
//   itself; a clone is marked as an effect lump (out of ray casts) on its whole tree.
// - Lumps handed out are the caller's: DeleteLump destroys one with its subtree. A lump hung
//   under a card model must be detached by its owner before the card's tree goes.
// - Without a sound system no sound loads.
#pragma once

#include "game/gfx/sfx/SFXManager.h"

class qvISoundSystem;

namespace GFX {

class SFXSceneAssets : public ISFXAssets {
public:
    explicit SFXSceneAssets(qvISoundSystem* sounds = nullptr) : m_sounds(sounds) {}

    void* LoadModelLump(const std::string& modelFile) override;
    void* CloneLump(void* lump) override;
    void DeleteLump(void* lump) override;
    void PlaceLump(void* lump, const qvV3& point) override;
    void* LoadSound(const std::string& name, bool loops, bool streamed) override;
    void ReleaseSound(void* sound) override;

private:
    qvISoundSystem* m_sounds;
};

} // namespace GFX
