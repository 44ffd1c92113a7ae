#include "game/gfx/hud/HudNotice.h"

#include "engine/render/Draw2D.h"
#include "engine/render/Font.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TextPlace.h"

#include <algorithm>

namespace GFX {

namespace {

constexpr float NOTICE_SCALE = 2.4f;         // per 1080 lines
constexpr float NOTICE_MARGIN = 28.0f;       // units beside the text
constexpr float NOTICE_BAND_H = 64.0f;       // units
constexpr float NOTICE_TOP = 150.0f;         // units from the top
constexpr float NOTICE_MAX_SHARE = 0.9f;     // of the screen's width
constexpr uint32_t TEXT_CENTRED_ON_Y = 0x20; // the text layer's placement on a line's centre

} // namespace

HudNoticeLayout HudNoticeLayoutFor(float textWidth, float w, float h)
{
    HudNoticeLayout l;
    if (!(textWidth > 0.0f) || !(w > 0.0f) || !(h > 0.0f)) return l;
    const float s = h / 1080.0f;
    const float margin = NOTICE_MARGIN * s;
    l.scale = NOTICE_SCALE * s;
    const float room = w * NOTICE_MAX_SHARE - 2.0f * margin;
    if (room <= 0.0f) return l;
    if (textWidth * l.scale > room) l.scale = room / textWidth;
    const float width = textWidth * l.scale;
    l.bandW = width + 2.0f * margin;
    l.bandH = NOTICE_BAND_H * s;
    l.bandX = (w - l.bandW) * 0.5f;
    l.bandY = NOTICE_TOP * s;
    l.textX = (w - width) * 0.5f;
    l.textY = l.bandY + l.bandH * 0.5f;
    l.shown = true;
    return l;
}

void DrawHudNotice(const std::wstring& text, float screenWidth, float screenHeight)
{
    if (text.empty()) return;
    qvFont* font = qv_Font_GetDefault();
    if (!font) return;
    qv_Font_SetScale(font, 1.0f);
    const HudNoticeLayout l = HudNoticeLayoutFor(qv_Font_MeasureText(font, 0, text), screenWidth, screenHeight);
    if (!l.shown) return;
    qv_Draw2D_Rect(HUD_NOTICE_BAND_ARGB, int(l.bandX), int(l.bandY), int(l.bandW), int(l.bandH), nullptr);
    qv_Font_SetScale(font, l.scale);
    qv_Font_SetColour(font, HUD_NOTICE_TEXT_ARGB);
    // A font with its ascent measured is centred on the line by the text layer; the built-in one
    // is placed by its line's top.
    if (font->metrics[0] > 0.0f) {
        qv_Text_MeasureTwoFonts(font, nullptr, text, TEXT_CENTRED_ON_Y, l.textX, l.textY, 0.0f);
    } else {
        qv_Text_MeasureTwoFonts(font, nullptr, text, 0, l.textX, l.textY - font->lineHeight * font->scaleY * 0.5f, 0.0f);
    }
}

} // namespace GFX
