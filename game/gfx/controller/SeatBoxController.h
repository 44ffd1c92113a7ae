// GFX::SeatBoxController: the message boxes' controller calls served by a person's seat. The
// opening-hand buttons go to the seat's opening-hand decision (the box plays their sounds, the
// seat does not), held controls to its player
// controller, and the focus calls (the hand, the table, the hand-back after a question, the zoom
// to a question's card) to the seat's focus on the presentation's table. Only the seat's own
// player is served: a call for another player does nothing.
//
// The zoom to a question's card is written to the seat's zoom recorder as "MessageBox_ZoomCard";
// a table card zoomed so gets its table placement on the seat (kind 0 when the player asked, 3
// while the player has a message-box question open, else 4) and offers its hints. Handing the
// focus back after a question clears the seat's activator (the zoom record's card and ability).
// The pointer the boxes' scroll drag reads is the seat's mouse pointer; the in-game menu a box
// opens is the window's, through the hook it sets. The player controller keeps no acting-player
// overrides (the card and the player of the presented question are read from the rules' queries
// each frame), so there are none to clear.
//
// What a caller must know:
// - The seat and the presentation are borrowed; the seat must be attached while boxes call in
//   (a detached seat does nothing). The hooks may be left unset (no menu, no activator).
// - Main thread only.
#pragma once

#include "game/gfx/hud/MessageBoxHost.h"

#include <cstdint>
#include <functional>

namespace VOR {
class CCardSpec;
class CObject;
class CPlayer;
} // namespace VOR

namespace GFX {

class CDuelPresentation;
class PersonSeat;
class TableView;
class ZoomRecord;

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
    // The seat's mouse pointer: present while the seat owns the mouse, the seat numbered as the
    // boxes number their owners (the player's input index), the left button, the cursor's height
    // and the id of the hot spot under it.
    MessageBoxPointer Pointer() const override;
    // The window's in-game menu opened for the seat's own player (nothing without the hook).
    void OpenInGameMenu(VOR::CPlayer* player) override;

    // What opens the window's in-game menu for a player.
    void SetInGameMenu(std::function<void(VOR::CPlayer*)> open) { m_openMenu = std::move(open); }
    // The seat's activator: its zoom record (null while there is none).
    void SetActivator(std::function<ZoomRecord*()> activator) { m_activator = std::move(activator); }

    static constexpr const char* ZOOM_LABEL = "MessageBox_ZoomCard";

private:
    // The seat's player when it is the given one (null: not served).
    VOR::CPlayer* Served(const VOR::CPlayer* player) const;
    bool Attached() const;
    // Keeps the opening hand or takes a mulligan for the seat's own player.
    void decideOpeningHand(VOR::CPlayer* player, bool keep);

    // The player has a message-box question open (neither answered nor cancelled).
    bool HasOpenBoxQuestion(const VOR::CPlayer& player) const;
    void clearActivator() const;

    PersonSeat& m_seat;
    CDuelPresentation& m_presentation;
    std::function<void(VOR::CPlayer*)> m_openMenu;
    std::function<ZoomRecord*()> m_activator;
};

} // namespace GFX
