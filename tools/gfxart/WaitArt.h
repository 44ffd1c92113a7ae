// The network waiting screens' pictures for gfxart: the blue background a blocking network wait
// draws behind its message (Art_Assets/Frontend/q77_blue_background), the framed panel the
// message sits on, also the plate of the duel's notices and of the loaded-peer overlay
// (Art_Assets/Frontend/title_background), and the overlay's spinner
// (Art_Assets/textures/loading_spinner).
#pragma once

#include "BoxArt.h"

#include <string>

constexpr int QV_WAIT_BACKGROUND_WIDTH = 960, QV_WAIT_BACKGROUND_HEIGHT = 540;
// The panel keeps this many pixels of frame on each side unstretched.
constexpr int QV_WAIT_PANEL_WIDTH = 128, QV_WAIT_PANEL_HEIGHT = 64, QV_WAIT_PANEL_FRAME = 20;
constexpr int QV_WAIT_SPINNER_SIZE = 64;

// Draws the three pictures through write; false with why.
bool qv_WaitArt_Draw(const qvBoxArtWriter& write, std::string& why);
