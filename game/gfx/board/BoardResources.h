// BoardResources: the board's loader of textures and models, the real IGfxResources. The art is
// our own, made at build time by tools/gfxart into "data_gfx" beside the program; MountBoardArt
// mounts that folder under the texture, model and scene aliases, so data paths such as
// "\Art_Assets\textures\mana\mana_W" and "\Art_Assets\Models\coin\coin1" resolve into it from any
// current folder.
//
// What a caller must know:
// - Handles are indexes into this loader (1 on, 0 for none); the loader owns what it loaded (one
//   image reference, or the lump of a model) and gives it all back when destroyed. An image asked
//   twice gives the same handle; each model ask gives a new lump (callers place their own).
// - A path that does not load is logged once ("board art: no ...") and counted.
// - Main thread only; images need the render device set.
#pragma once

#include "game/gfx/settings/GfxSettings.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct qvImage;
namespace QV {
class Lump;
}

namespace GFX {

// "data_gfx/" in the program file's folder (from /proc/self/exe); "" when that is unknown.
std::string BoardArtRoot();
// Mounts root under "#TEXTURE", "#MODEL" and "#LUMP"; false with the reason when it is no folder.
// Each successful mount is matched by one unmount: the folder stays mounted while any user of it
// has not unmounted it.
bool MountBoardArt(const std::string& root, std::string& why);
void UnmountBoardArt(const std::string& root);

class BoardResources : public IGfxResources {
public:
    BoardResources() = default;
    ~BoardResources() override;
    BoardResources(const BoardResources&) = delete;
    BoardResources& operator=(const BoardResources&) = delete;

    uint32_t LoadImage(const std::string& path) override;
    uint32_t LoadModel(const std::string& path, int32_t& error) override;

    qvImage* Image(uint32_t handle) const;
    QV::Lump* Lump(uint32_t handle) const;
    // The lump of a handle handed to the caller, who destroys it; the handle then gives none.
    QV::Lump* TakeLump(uint32_t handle);
    // The paths that did not load, in the order asked.
    const std::vector<std::string>& Missing() const { return m_missing; }
    void ReleaseAll();

private:
    std::vector<qvImage*> m_images;
    std::vector<QV::Lump*> m_lumps;
    std::map<std::string, uint32_t> m_imageByPath;
    std::set<std::string> m_missingModels;
    std::vector<std::string> m_missing;
};

} // namespace GFX
