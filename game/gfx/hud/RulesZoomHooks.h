// RulesZoomHooks: a zoom record's hooks over the rules — the card's abilities (its own, then the
// granted ones) with their kind, rules text and repeatable mark, the rules' availability for the
// seat's player, the affordable count, the activation (a repeatable ability asks how many times
// first, any other is activated at once), the player's open pump question, the seat's error box
// and the settings' activator colours. The seat's player is looked up by its seat index in the
// duel. Main thread only; the duel and settings outlive the hooks.
#pragma once

#include "game/gfx/hud/ZoomRecord.h"

#include <functional>

namespace VOR {
class CAbility;
class CDuel;
class CPlayer;
} // namespace VOR

namespace GFX {

class GfxSettings;

class RulesZoomHooks : public IZoomRecordHooks {
public:
    RulesZoomHooks(VOR::CDuel& duel, const GfxSettings* settings, std::function<float()> clock)
        : m_duel(duel), m_settings(settings), m_clock(std::move(clock))
    {
    }
    // The seat's error box (null: none shown).
    void SetShowError(std::function<void(int32_t seat)> show) { m_showError = std::move(show); }
    // The card model's rules text: whether a text entry lies inside the text window (none set:
    // every entry does), and scrolling it to an entry or back to its start (none set: it stays).
    struct CardText {
        std::function<bool(const VOR::CObject&, int32_t entry)> shown;
        std::function<void(VOR::CObject&, int32_t entry)> scrollTo;
        std::function<void(VOR::CObject&)> scrollToTop;
    };
    void SetCardText(CardText text) { m_text = std::move(text); }

    float Now() const override { return m_clock ? m_clock() : 0.0f; }
    int32_t AbilityCount(const VOR::CObject& card) const override;
    ZoomAbility Ability(const VOR::CObject& card, int32_t index) const override;
    int32_t CheckAvailability(const VOR::CObject& card, int32_t index, int32_t seat, bool secondMode) const override;
    int32_t CountAffordableActivations(const VOR::CObject& card, int32_t index) const override;
    // A badge is a rules text of the card: the count of text-bearing abilities.
    bool BadgeExists(const VOR::CObject& card, int32_t badge) const override;
    bool BadgeShown(const VOR::CObject& card, int32_t badge) const override
    {
        return BadgeExists(card, badge) && (!m_text.shown || m_text.shown(card, badge));
    }
    void ScrollTextTo(VOR::CObject& card, int32_t badge) override
    {
        if (m_text.scrollTo) m_text.scrollTo(card, badge);
    }
    void ScrollTextToTop(VOR::CObject& card) override
    {
        if (m_text.scrollToTop) m_text.scrollToTop(card);
    }
    void ShowError(int32_t seat) override
    {
        if (m_showError) m_showError(seat);
    }
    void StartActivation(VOR::CObject& card, int32_t abilityIndex, int32_t count, int32_t seat) override;
    bool HasOpenPumpQuery(int32_t seat) const override;
    void ActivatorColour(int32_t which, float& r, float& g, float& b) const override;

    // The seat's player in the duel (null: none), and the card's ability by plain index.
    VOR::CPlayer* PlayerAt(int32_t seat) const;
    static VOR::CAbility* AbilityAt(const VOR::CObject& card, int32_t index);

private:
    VOR::CDuel& m_duel;
    const GfxSettings* m_settings;
    std::function<float()> m_clock;
    std::function<void(int32_t)> m_showError;
    CardText m_text;
};

} // namespace GFX
