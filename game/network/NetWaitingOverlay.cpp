/*
 * Places and draws the waiting panel in two stages: a pure function computes the layout from
 * screen size, frame count, delay and pulse, and the overlay object queues panel, spinner and text
 * from it. The images come either from Load, which owns its references, or from Use, which borrows
 * them; Release tells the two apart by one flag. Each Draw advances the frame count that turns the
 * spinner. The font is shared with other users, so Draw restores what it changes.
 */
#include "game/network/NetWaitingOverlay.h"

#include "engine/data/TextTable.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/TextDraw.h"
#include "engine/system/Clock.h"
#include "engine/system/Utf.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace NET {

namespace {

// The panel image's frame: this many texels on each side stay unstretched, drawn at the same
// size for every 1080 lines.
constexpr float kFrameTexels = 16.0f;

// White with the given opacity in the top byte: 0.5 gives 127.5, rounded to 128, so 0x80FFFFFF.
// Values outside 0 to 1 are clamped first, so they cannot spill out of the byte.
uint32_t WithAlpha(float alpha)
{
    const uint32_t a = uint32_t(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
    return (a << 24) | 0x00FFFFFFu;
}

} // namespace

NetOverlayLayout NetWaitingOverlayLayout(float screenWidth, float screenHeight, uint32_t frame, float delay, float pulse,
                                         float fontLineHeight)
{
    NetOverlayLayout l;
    // On a 3840 by 2160 screen the scale is 2: the panel is 1600 by 128 with its corner at 1120,
    // 1016. A screen without height gives 0, which also makes the text scale 0 and leaves the text
    // out.
    const float scale = screenHeight > 0.0f ? screenHeight / NET_OVERLAY_REFERENCE_LINES : 0.0f;
    l.w = NET_OVERLAY_WIDTH * scale;
    l.h = NET_OVERLAY_HEIGHT * scale;
    l.x = screenWidth / 2.0f - l.w / 2.0f;
    l.y = screenHeight / 2.0f - l.h / 2.0f;
    // A square as high as the panel, at its left end.
    l.spinnerSize = l.h;
    l.spinnerX = l.x + l.h / 2.0f;
    l.spinnerY = l.y + l.h / 2.0f;
    // The remainder is taken before the conversion to float, so the angle stays exact for large
    // counts: frame 89 gives 356 degrees, frame 90 gives 0 again.
    l.angle = float(frame % 90u) * NET_OVERLAY_SPIN_DEGREES; // 90 frames a turn
    l.textX = screenWidth / 2.0f;
    l.textY = l.y + l.h / 2.0f;
    // Turns the wanted pixel size into a factor for this font: size 36 at scale 2 with a line
    // height of 48 gives 1.5.
    l.textScale = fontLineHeight > 0.0f ? NET_OVERLAY_TEXT_SIZE * scale / fontLineHeight : 0.0f;
    l.alpha = std::clamp(1.0f - delay, 0.0f, 1.0f);
    l.textAlpha = l.alpha * std::clamp(pulse, 0.0f, 1.0f);
    return l;
}

CNetWaitingOverlay::~CNetWaitingOverlay() { Release(); }

void CNetWaitingOverlay::Load()
{
    Release();
    m_spinner = qv_Image_Load("\\Art_Assets\\Textures\\loading_spinner");
    m_panel = qv_Image_Load("\\Art_Assets\\Frontend\\title_background");
    m_font = qv_Font_GetDefault();
    m_owned = true;
    m_text = qv_WStrToUtf8(qv_TextTable_Get(L"NETWORK_WAITING"));
    m_frame = 0;
}

void CNetWaitingOverlay::Release()
{
    // Only images from Load are released. The default font is merely dropped, as Load takes no
    // ownership of it.
    if (m_owned) {
        if (m_spinner) qv_Image_Release(m_spinner);
        if (m_panel) qv_Image_Release(m_panel);
    }
    m_spinner = m_panel = nullptr;
    m_font = nullptr;
    m_owned = false;
    m_text.clear();
    m_frame = 0;
}

void CNetWaitingOverlay::Use(qvImage* panel, qvImage* spinner, qvFont* font, std::string text)
{
    // Must come before the new pointers are stored, so that loaded images are given back and the
    // ownership flag is off for the borrowed ones.
    Release();
    m_panel = panel;
    m_spinner = spinner;
    m_font = font;
    m_text = std::move(text);
}

NetOverlayLayout CNetWaitingOverlay::Draw(float screenWidth, float screenHeight, float delay)
{
    const float pulse = qv_Time_Pulse(1.0f, 0.5f, 1.0f, 0.0f);
    // A font whose line height is not known yet is drawn at its own size.
    const float lineHeight = m_font ? (m_font->lineHeight > 0.0f ? m_font->lineHeight : NET_OVERLAY_TEXT_SIZE) : 0.0f;
    const NetOverlayLayout l = NetWaitingOverlayLayout(screenWidth, screenHeight, m_frame++, delay, pulse, lineHeight);
    // A delay of 1 or more hides everything, yet the layout is still returned and the frame has
    // already been counted.
    if (l.alpha <= 0.0f) return l;
    const uint32_t colour = WithAlpha(l.alpha);
    if (m_panel) {
        // The frame grows with the panel: 16 texels become 32 pixels on a 2160-line screen.
        const float border = kFrameTexels * l.h / NET_OVERLAY_HEIGHT;
        qv_Draw2D_NinePatch(l.x, l.y, l.w, l.h, m_panel, border, border, border, border, kFrameTexels, kFrameTexels,
                            kFrameTexels, kFrameTexels, colour);
    }
    if (m_spinner) qv_Draw2D_ImageRotatedColoured(colour, m_spinner, l.spinnerX, l.spinnerY, l.spinnerSize, l.spinnerSize, l.angle, 0);
    if (m_font && !m_text.empty() && l.textScale > 0.0f) {
        // The font is shared: its scale and colours are given back.
        const float sx = m_font->scaleX, sy = m_font->scaleY;
        const uint32_t blend = m_font->blend;
        uint32_t corners[4];
        std::copy(std::begin(m_font->corners), std::end(m_font->corners), corners);
        qv_Font_SetScale(m_font, l.textScale);
        qv_Font_SetColourAndAlpha(m_font, 0xFFFFFF, l.textAlpha);
        qv_Font_Print(m_font, QV_TEXT_CENTRE | QV_TEXT_MIDDLE, l.textX, l.textY, m_text);
        m_font->scaleX = sx;
        m_font->scaleY = sy;
        m_font->blend = blend;
        std::copy(std::begin(corners), std::end(corners), m_font->corners);
    }
    return l;
}

CNetWaitingOverlay& NetWaitingOverlay()
{
    static CNetWaitingOverlay overlay;
    return overlay;
}

} // namespace NET
