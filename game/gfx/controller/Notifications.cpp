#include "game/gfx/controller/Notifications.h"

#include "engine/system/Strings.h"

#include <cmath>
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

void Notifications::Draw(const NotificationFacts& facts, INotificationCanvas& canvas)
{
    for (const NotificationDraw& note : Update(facts)) canvas.Draw(note);
}

} // namespace GFX
