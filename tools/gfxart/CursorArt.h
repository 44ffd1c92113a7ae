// The duel's mouse cursors for gfxart: an arrow pointer, drawn normal and pressed (its tip
// glowing), under Art_Assets/Frontend as cursor_normal and cursor_pressed. The hot spot is the
// picture's top-left pixel, where the arrow's tip is.
#pragma once

#include "BoxArt.h"

#include <string>

constexpr int QV_CURSOR_SIZE = 32;

// Draws both cursor pictures through write; false with why.
bool qv_CursorArt_Draw(const qvBoxArtWriter& write, std::string& why);
