/*
 * Builds what a card-face view needs as a chain and takes it down again. The settings are
 * constructed over the resources, and the faces keep references to both, so MakeFaces works front
 * to back and Release back to front. A layout counts only if it is in place before MakeFaces,
 * which loads it into the settings.
 */
#include "game/gfx/board/CardFaceKit.h"

#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/settings/GfxSettings.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/File.h"
#include "engine/render/Font.h"

#include <cstdint>
#include <vector>

namespace GFX {

namespace {

constexpr size_t LAYOUT_FILE_LIMIT = 1u << 20;

} // namespace

CardFaceKit::CardFaceKit() = default;

CardFaceKit::~CardFaceKit() { Release(); }

bool CardFaceKit::MountArt(const std::string& root, std::string& why)
{
    artRoot = root.empty() ? BoardArtRoot() : root;
    mounted = MountBoardArt(artRoot, why);
    return mounted;
}

std::unique_ptr<QV::CConfigFile> CardFaceKit::ReadCardLayout(const std::string& file, std::string& why)
{
    std::vector<uint8_t> bytes;
    const std::string path = !file.empty() && file[0] == '/' ? file : qv_File_ResolvePath(file);
    if (!qv_File_ReadAll(path, bytes, LAYOUT_FILE_LIMIT, why)) {
        why = file + " cannot be read: " + why;
        return nullptr;
    }
    auto read = std::make_unique<QV::CConfigFile>(reinterpret_cast<const char*>(bytes.data()), bytes.size(), file.c_str());
    if (!read->IsRead()) {
        why = file + " cannot be used: " + read->ReadError();
        return nullptr;
    }
    return read;
}

void CardFaceKit::MakeFaces()
{
    resources = std::make_unique<BoardResources>();
    settings = std::make_unique<GfxSettings>(resources.get());
    if (layout) settings->Load(layout.get());
    font = qv_Font_Load(CARD_FONT);
    // The default font goes straight to the faces and is not stored in font, so Release gives back
    // only a font loaded here.
    faces = std::make_unique<CardFaces>(*resources, *settings, font ? font : qv_Font_GetDefault());
}

void CardFaceKit::Release()
{
    faces.reset();
    settings.reset();
    layout.reset();
    // Comes after the faces are destroyed, since they draw with materials and textures from these
    // resources.
    if (resources) resources->ReleaseAll();
    resources.reset();
    if (font) qv_Font_Release(font);
    font = nullptr;
    if (mounted) UnmountBoardArt(artRoot);
    mounted = false;
}

} // namespace GFX
