// CardFaceKit: what a view of card faces outside the duel's board makes its faces with, and
// lets go of in the reverse order: our board art mounted, the board's resources, the card
// layout's presentation settings, the card font and the card faces over them.
//
// What a caller must know:
// - MountArt first (the display must be up), then ReadCardLayout into `layout` when the view
//   wants one, then MakeFaces; the view decides what a missing art root or layout means.
// - Release lets everything go (the models drawn with the faces must be gone first); it may be
//   called again, and the kit's end calls it.
// - Main thread only.
#pragma once

#include <memory>
#include <string>

struct qvFont;
namespace QV {
class CConfigFile;
}

namespace GFX {

class BoardResources;
class CardFaces;
class GfxSettings;

struct CardFaceKit {
    // The card font our faces' texts are drawn with.
    static constexpr const char* CARD_FONT = "\\Art_Assets\\fonts\\card_sans";

    CardFaceKit();
    ~CardFaceKit();
    CardFaceKit(const CardFaceKit&) = delete;
    CardFaceKit& operator=(const CardFaceKit&) = delete;

    // Mounts the board art at root (the art beside the program when empty); false, with why,
    // when it cannot be mounted.
    bool MountArt(const std::string& root, std::string& why);
    // A card layout file (absolute, else resolved as the data's paths are) read whole; null,
    // with why naming the file, when it cannot be read or used.
    static std::unique_ptr<QV::CConfigFile> ReadCardLayout(const std::string& file, std::string& why);
    // The resources, the settings (loaded from `layout` when there is one), the card font (the
    // default font when ours does not load) and the faces.
    void MakeFaces();
    void Release();

    bool mounted = false;
    std::string artRoot;
    std::unique_ptr<BoardResources> resources;
    std::unique_ptr<QV::CConfigFile> layout;
    std::unique_ptr<GfxSettings> settings;
    qvFont* font = nullptr;
    std::unique_ptr<CardFaces> faces;
};

} // namespace GFX
