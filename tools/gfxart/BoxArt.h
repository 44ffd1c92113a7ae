// The message boxes' art for gfxart: the plates, buttons, markers, scroll parts and arrows our
// message-box layouts name (under Art_Assets/Hud/MessageBox), the HUD textures the box manager
// loads and the gamepad glyphs, each a texture file with a PNG beside it in the work folder.
#pragma once

#include "TdxWriter.h"

#include <filesystem>
#include <functional>
#include <string>

// Writes one picture under its name (a relative path without extension); false with why.
using qvBoxArtWriter = std::function<bool(const std::string& name, const qvPicture& picture, std::string& why)>;

// Draws every box picture through write; fonts is the DejaVu folder.
bool qv_BoxArt_Draw(const std::filesystem::path& fonts, const qvBoxArtWriter& write, std::string& why);
