#include "game/gfx/controller/Notifications.h"

#include "engine/render/Draw2D.h"
#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "engine/render/TextDraw.h"
#include "engine/system/Strings.h"
#include "engine/system/Utf.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace GFX {

float Notifications::Pulse(float gameSeconds)
{
    const double wave = std::sin(2.0 * std::numbers::pi * double(gameSeconds) * double(PULSE_FREQUENCY));
    return PULSE_LOW + (PULSE_HIGH - PULSE_LOW) * float((wave + 1.0) / 2.0);
}

std::wstring Notifications::PerspectiveText(const std::wstring& format, const std::wstring& name)
{
    std::wstring text = format;
    qv_WStrReplaceAll(text, name, "%s");
    return text;
}

NotificationDraw Notifications::Place(float screenWidth, float screenHeight)
{
    NotificationDraw note;
    const float s = screenHeight / 1080.0f;
    note.scale = s;
    note.textX = screenWidth * 0.5f;
    note.textY = screenHeight * 0.5f + BELOW_CENTRE * s;
    note.plateWidth = PLATE_WIDTH * s;
    note.plateHeight = PLATE_HEIGHT * s;
    note.plateLeft = note.textX - note.plateWidth * 0.5f;
    note.plateTop = note.textY - note.plateHeight * 0.5f;
    note.corner = PLATE_CORNER * s;
    return note;
}

bool Notifications::Reveal(const NotificationFacts& facts, float& fade)
{
    fade = 1.0f;
    if (facts.revealedEntry == nullptr) {
        m_revealEntry = nullptr;
        m_revealStart = -1.0f;
        return false;
    }
    if (facts.paused || facts.endGameViewed) return false;
    if (facts.revealedEntry != m_revealEntry) {
        m_revealEntry = nullptr;
        m_revealStart = -1.0f;
    }
    if (m_revealStart >= 0.0f) {
        const float t = facts.systemSeconds - m_revealStart;
        if (t > REVEAL_SECONDS) return false;
        if (t > REVEAL_FADE_AFTER) fade = 1.0f - 2.0f * (t - REVEAL_FADE_AFTER);
        return true;
    }
    m_revealEntry = facts.revealedEntry;
    m_revealStart = facts.systemSeconds;
    return true;
}

std::vector<NotificationDraw> Notifications::Update(const NotificationFacts& facts)
{
    std::vector<NotificationDraw> out;
    const float pulse = Pulse(facts.gameSeconds);
    if (!facts.localIsViewpoint && !facts.localTeamLeft && !facts.paused && !facts.endGameViewed) {
        NotificationDraw note = Place(facts.screenWidth, facts.screenHeight);
        note.kind = NotificationDraw::PERSPECTIVE;
        note.text = PerspectiveText(m_perspectiveFormat, facts.localName);
        note.alpha = int32_t(255.0f * pulse * (1.0f - facts.presentation));
        out.push_back(std::move(note));
    }
    float fade = 1.0f;
    if (Reveal(facts, fade)) {
        NotificationDraw note = Place(facts.screenWidth, facts.screenHeight);
        note.kind = NotificationDraw::REVEAL;
        note.text = m_revealText;
        note.alpha = int32_t(255.0f * facts.presentation * fade * pulse);
        out.push_back(std::move(note));
    }
    return out;
}

void NotificationPainter::Draw(const NotificationDraw& note)
{
    if (note.alpha <= 0) return;
    const uint32_t alpha = uint32_t(std::min(note.alpha, 255));
    const uint32_t colour = (alpha << 24) | 0x00FFFFFFu;
    if (m_plate != nullptr)
        qv_Draw2D_NinePatch(note.plateLeft, note.plateTop, note.plateWidth, note.plateHeight, m_plate, note.corner,
                            note.corner, note.corner, note.corner, NotificationDraw::TEXTURE_BORDER,
                            NotificationDraw::TEXTURE_BORDER, NotificationDraw::TEXTURE_BORDER,
                            NotificationDraw::TEXTURE_BORDER, colour);
    qvFont* font = m_fonts[note.kind == NotificationDraw::REVEAL ? 1 : 0];
    if (font == nullptr || note.text.empty()) return;
    const float sx = font->scaleX, sy = font->scaleY;
    const uint32_t blend = font->blend;
    uint32_t corners[4];
    std::copy(std::begin(font->corners), std::end(font->corners), corners);
    font->scaleX = sx * note.scale;
    font->scaleY = sy * note.scale;
    font->blend = 0;
    qv_Font_SetColourAndAlpha(font, 0xFFFFFF, alpha);
    qv_Font_Print(font, QV_TEXT_CENTRE | QV_TEXT_MIDDLE, note.textX, note.textY, qv_WStrToUtf8(note.text));
    font->scaleX = sx;
    font->scaleY = sy;
    font->blend = blend;
    std::copy(std::begin(corners), std::end(corners), font->corners);
}

void Notifications::Draw(const NotificationFacts& facts, INotificationCanvas& canvas)
{
    for (const NotificationDraw& note : Update(facts)) canvas.Draw(note);
}

} // namespace GFX
