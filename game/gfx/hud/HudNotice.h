// The network's notice over the duel (a player left, the computer took over a seat): one line of
// text centred across the top of the screen on a dark band, drawn by the HUD's text layer with the
// default font. The network game decides what shows and for how long; an empty text draws nothing.
#pragma once

#include <cstdint>
#include <string>

namespace GFX {

constexpr uint32_t HUD_NOTICE_BAND_ARGB = 0xC0101018;
constexpr uint32_t HUD_NOTICE_TEXT_ARGB = 0xFFFFFFFF;

// Where a notice goes on a screen of w x h pixels, for a line measuring textWidth at scale 1:
// the text at 2.4 x (h / 1080), shrunk so the band stays within 90 % of the width; the band
// 28 units (per 1080) beyond the text on each side and 64 high, its top 150 units down.
struct HudNoticeLayout {
    bool shown = false;
    float scale = 0.0f;
    float bandX = 0.0f, bandY = 0.0f, bandW = 0.0f, bandH = 0.0f;
    float textX = 0.0f, textY = 0.0f; // the line's left and its centre line
};
HudNoticeLayout HudNoticeLayoutFor(float textWidth, float w, float h);

// Draws the notice (nothing for an empty text).
void DrawHudNotice(const std::wstring& text, float screenWidth, float screenHeight);

} // namespace GFX
