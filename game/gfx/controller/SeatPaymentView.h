// SeatPaymentView: what the payment preview asks, answered for the seat a person plays here: the
// focus areas from the seat's controller, the rows, reticules and last-played cards from the
// table and the settings, the open question's card from the duel's query pool, and the payment
// hint through the hint manager.
//
// What a caller must know:
// - The seat, the presentation and the hint manager (null: no hint is shown) are borrowed and
//   must outlive the view. Other seats have no focus area here (0), so nothing is previewed for
//   them.
// - The clock is the system clock unless a test gives its own.
#pragma once

#include "game/gfx/settings/PaymentPreview.h"

#include <functional>

namespace GFX {

class CDuelPresentation;
class HintManager;
class PersonSeat;

class SeatPaymentView : public IPaymentPreviewView {
public:
    SeatPaymentView(PersonSeat& seat, CDuelPresentation& presentation, HintManager* hints)
        : m_seat(seat), m_presentation(presentation), m_hints(hints)
    {
    }
    void SetClock(std::function<double()> clock) { m_clock = std::move(clock); }
    // How many payment hints were asked for (shown or not).
    int32_t HintsAsked() const { return m_hintsAsked; }

    double SystemSeconds() const override;
    int32_t FocusArea(int32_t seat) const override;
    VOR::CObject* QueryCard(int32_t seat) const override;
    VOR::CObject* BrowserCard(const VOR::CPlayer& player) const override;
    VOR::CObject* HandCard(int32_t seat, bool& halfZoomed) const override;
    VOR::CObject* LastPlayedCard(int32_t seat) const override;
    VOR::CObject* ReticuleCard(int32_t seat) const override;
    bool DieHighlighted() const override;
    bool HasPendingActivation(const VOR::CObject& card) const override;
    bool ShownAsPlane(const VOR::CObject& card) const override;
    void ShowInGameHint(const VOR::CTeam* team, int32_t kind) override;

private:
    bool Serves(int32_t seat) const;

    PersonSeat& m_seat;
    CDuelPresentation& m_presentation;
    HintManager* m_hints = nullptr;
    std::function<double()> m_clock;
    int32_t m_hintsAsked = 0;
};

} // namespace GFX
