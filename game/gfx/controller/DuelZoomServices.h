// GFX::DuelZoomServices: the zoom requests' services over a live duel — the rules' objects and
// players (abilities and their availability, open queries, the hint facts of a card), the
// presentation settings (the dragged card, the recently presented cards) and the seat's hint
// sink. The camera never moves here (the duel camera has no move slots yet); a lesson's gate,
// when set, may refuse the zoom requests.
#pragma once

#include "game/gfx/controller/ZoomRequests.h"

#include <functional>

namespace VOR {
class CDuel;
class CObject;
} // namespace VOR

namespace GFX {

class CDuelPresentation;
class GfxSettings;
class ZoomRecord;
struct PlayedCardEntry;

class DuelZoomServices : public IZoomServices {
public:
    using HintSink = std::function<void(const VOR::CPlayer&, int32_t hint)>;
    using Sound = std::function<void(int32_t event)>;

    DuelZoomServices(VOR::CDuel& duel, CDuelPresentation* presentation, GfxSettings* settings)
        : m_duel(duel), m_presentation(presentation), m_settings(settings)
    {
    }
    void SetClock(std::function<float()> clock) { m_clock = std::move(clock); }
    void SetHintSink(HintSink sink) { m_hints = std::move(sink); }
    void SetSound(Sound sound) { m_sound = std::move(sound); }
    // The seat's zoom record (null: none); the zoom requests select abilities on it.
    void SetRecord(std::function<ZoomRecord*(int32_t seat)> record) { m_record = std::move(record); }
    // Whether a lesson lets the seat zoom (unset: always).
    void SetTutorialGate(std::function<bool()> gate) { m_tutorialGate = std::move(gate); }
    bool TutorialAllowsInput() const override { return !m_tutorialGate || m_tutorialGate(); }
    // Who hears of the zooms that succeeded (a lesson waiting for one); unset: nobody.
    struct ZoomNotices {
        std::function<void(const VOR::CObject&)> zoomedIn;
        std::function<void()> zoomedOut;
        std::function<void()> lastPlayedShown;
    };
    void SetZoomNotices(ZoomNotices notices) { m_notices = std::move(notices); }
    void CardZoomedIn(const VOR::CPlayer& player, const CCard& card) override;
    void CardZoomedOut(const VOR::CPlayer&) override
    {
        if (m_notices.zoomedOut) m_notices.zoomedOut();
    }
    void LastPlayedShown(const VOR::CPlayer&) override
    {
        if (m_notices.lastPlayedShown) m_notices.lastPlayedShown();
    }

    float Now() const override { return m_clock ? m_clock() : 0.0f; }
    bool Dragging() const override;
    bool HasOpenBoxQuery(const VOR::CPlayer& player) const override;
    bool HasOpenManaQuery(const VOR::CPlayer& player) const override;
    CCard* PresentedCard(int32_t seat) const override;
    bool IsPlaneOrPhenomenon(const CCard& card) const override;
    int32_t FirstAvailableAbility(const CCard& card, const VOR::CPlayer& player) const override;
    bool HasStackedOrAttached(const CCard& card) const override;
    int32_t Zone(const CCard& card) const override;
    void PlaySound(int32_t event) override
    {
        if (m_sound) m_sound(event);
    }
    void ShowHint(const VOR::CPlayer& player, int32_t hint) override
    {
        if (m_hints) m_hints(player, hint);
    }
    void Stamp(const VOR::CPlayer& player) override;
    void CloseHintBoxes(const VOR::CPlayer& player) override;
    void CloseErrorBox(const VOR::CPlayer& player) override;
    void SetHovered(const CCard* card) override;
    bool HintFacts(const CCard& card, const VOR::CPlayer& player, bool localVariant,
                   ZoomHintFacts& out) const override;
    int32_t PlayerKind(const VOR::CPlayer& player) const override;
    const VOR::CPlayer* LocalHuman() const override;
    bool NewestPlayedCard(const CCard* shown, CCard*& card, int32_t& ability) const override;
    // The card zoomed to an ability: the record takes the card with that ability selected.
    void SelectZoomAbility(int32_t seat, CCard& card, int32_t ability) override;
    // A played card shown: the record takes the card with the ability it played held selected
    // until the seat picks one (no ability: the record is cleared).
    void ShowPlayedAbility(int32_t seat, CCard& card, int32_t ability) override;
    // The index among the card's abilities of the ability a played-card entry played (-1: the
    // card itself was played, or the ability is gone).
    static int32_t AbilityIndexOf(const PlayedCardEntry& entry);

private:
    VOR::CDuel& m_duel;
    CDuelPresentation* m_presentation = nullptr;
    GfxSettings* m_settings = nullptr;
    std::function<float()> m_clock;
    HintSink m_hints;
    Sound m_sound;
    std::function<bool()> m_tutorialGate;
    std::function<ZoomRecord*(int32_t)> m_record;
    ZoomNotices m_notices;
};

} // namespace GFX
