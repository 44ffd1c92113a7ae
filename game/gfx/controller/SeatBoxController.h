// GFX::SeatBoxController: the message boxes' controller calls served by a person's seat. The
// opening-hand buttons go to the seat's opening-hand decision (the box plays their sounds, the
// seat does not), held controls to its player
// controller, and the focus calls (the hand, the table, the hand-back after a question, the zoom
// to a question's card) to the seat's focus on the presentation's table. Only the seat's own
// player is served: a call for another player does nothing.
//
// What a caller must know:
// - The seat and the presentation are borrowed; the seat must be attached while boxes call in
//   (a detached seat does nothing).
// - Main thread only.
#pragma once

#include "game/gfx/hud/MessageBoxHost.h"

#include <cstdint>

namespace VOR {
class CCardSpec;
class CObject;
class CPlayer;
} // namespace VOR

namespace GFX {

class CDuelPresentation;
class PersonSeat;
class TableView;

class SeatBoxController : public IBoxController {
public:
    SeatBoxController(PersonSeat& seat, CDuelPresentation& presentation) : m_seat(seat), m_presentation(presentation) {}

    void KeepHand(VOR::CPlayer* player) override;
    void TakeMulligan(VOR::CPlayer* player) override;
    void ResetHeldControls(int32_t seat) override;
    void FocusHand(VOR::CPlayer* player) override;
    void ReturnFocusToTable(VOR::CPlayer* player) override;
    // A card in the hand: an open hand row unzooms; a card elsewhere: a close look at it (view
    // code 24) steps back to the table look (23).
    void RestoreFocusAfterQuery(VOR::CPlayer* player, VOR::CObject* object) override;
    // A card in the hand is selected in the hand row and zoomed (asked: the row goes to its zoom;
    // as the box opens: half zoomed); a card elsewhere takes the seat's table focus with view
    // code 22. Nothing while the seat already looks closely (codes 22 to 24) or its hand row
    // zooms, at a box's opening.
    void ZoomCard(VOR::CPlayer* player, VOR::CObject* card, bool onRequest) override;
    // The hand row has a request out and is not held.
    bool IsHandSelecting(VOR::CPlayer* player) const override;
    // The card record (CCardSpec) of the card the seat has in focus on the table or in its hand row.
    const VOR::CCardSpec* FocusedCard() const override;

private:
    // The seat's player when it is the given one (null: not served).
    VOR::CPlayer* Served(const VOR::CPlayer* player) const;
    bool Attached() const;
    // Keeps the opening hand or takes a mulligan for the seat's own player.
    void decideOpeningHand(VOR::CPlayer* player, bool keep);

    PersonSeat& m_seat;
    CDuelPresentation& m_presentation;
};

} // namespace GFX
