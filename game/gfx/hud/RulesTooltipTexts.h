// The tooltip's card texts from the rules: the card's title in the text table's language, its
// mana cost as the rules write it, its type line from its current characteristics, and one badge
// line per ability with a rules text (the ability's text-table entry), in the card's order.
#pragma once

#include "game/gfx/hud/Tooltip.h"

#include <functional>

namespace VOR {
class CObject;
} // namespace VOR

namespace GFX {

// False for a card without a card record (nothing to describe).
bool RulesCardTexts(const VOR::CObject& card, TooltipCardTexts& out);

// ITooltipServices over the rules for the card texts; the caller supplies the rest (clock,
// screen, pointer). The pointer's card is the card model (CCard).
class RulesTooltipServices : public ITooltipServices {
public:
    struct Sources {
        std::function<float()> now;
        float screenHeight = 720.0f;
        std::array<float, 4> visible = {0.0f, 1280.0f, 0.0f, 720.0f};
        std::function<TooltipPointer()> pointer;
        std::function<bool()> combatRunning;
        std::function<qvFont*(const std::wstring&)> font;
    };
    explicit RulesTooltipServices(Sources sources) : m_sources(std::move(sources)) {}
    float Now() const override { return m_sources.now ? m_sources.now() : 0.0f; }
    float ScreenHeight() const override { return m_sources.screenHeight; }
    std::array<float, 4> VisibleRect() const override { return m_sources.visible; }
    TooltipPointer Pointer() const override { return m_sources.pointer ? m_sources.pointer() : TooltipPointer{}; }
    bool CombatPresentationRunning() const override { return m_sources.combatRunning && m_sources.combatRunning(); }
    bool CardTexts(const void* card, TooltipCardTexts& out) const override;
    qvFont* FindFont(const std::wstring& name) override { return m_sources.font ? m_sources.font(name) : nullptr; }

private:
    Sources m_sources;
};

} // namespace GFX
