// GFX::IBoardHooks: how the board reaches the parts of the duel presentation that are built on
// top of it (the player controller, the query presenter, the hint boxes, the card boxes and the
// board's arrows). The table view holds one hook object, null by default; with no hooks the
// table view runs its own pass and calls nothing. Each call has an empty default, so a hook
// object overrides only what it serves.
#pragma once

#include <array>
#include <cstdint>

namespace VOR {
class CObject;
class CPlayer;
} // namespace VOR

namespace GFX {

class IBoardHooks {
public:
    // What the query presenter asks of the table view's pass for one player.
    enum QueryAnswer : int32_t {
        QUERY_SKIP_PLAYER = -1, // nothing more for this player this frame
        QUERY_CONTINUE = 0,     // the table's own targeting highlights run
        QUERY_FOCUS_TABLE = 1,  // the player's focus goes to the table
    };

    virtual ~IBoardHooks() = default;

    // The query presenter's per-player update, first in the player's pass.
    virtual int32_t QueryPresenterUpdate(const VOR::CPlayer&) { return QUERY_CONTINUE; }
    // The player controller's per-frame update of one seat.
    virtual void ControllerUpdate(const VOR::CPlayer&) {}
    // Once a frame, after every player's pass.
    virtual void QueryPresenterFrameHook() {}
    virtual void UpdateCardBoxes() {}
    // Once a frame, before the players' passes: arrows shown are set again by their owners.
    virtual void HideAllBoardArrows() {}
    // A seat's focus changed: its hint, error and more-info boxes close.
    virtual void CloseHintBoxes(const VOR::CPlayer&) {}
    // A game sound event of the board (a row's selection and mode sounds).
    virtual void PlaySound(int32_t) {}
    // A hand card's play was refused: the rules' answer and the reason words they collected.
    virtual void ShowPlayError(const VOR::CPlayer&, int32_t /*code*/, const std::array<uint32_t, 4>& /*reasons*/) {}
    // On a network client a play goes to the host as a request instead of running here.
    virtual bool IsNetworkClient() const { return false; }
    virtual void SendPlayRequest(const VOR::CPlayer&, const VOR::CObject&) {}
    // The combat presentation's effects and boxes: per damaged object as the damage is shown,
    // stopped when the presentation is skipped; the damage-assignment instructions.
    virtual void StartCombatDamageEffects(const VOR::CObject&, int32_t /*amount*/) {}
    virtual void StopCombatEffects(const VOR::CObject&) {}
    virtual void ShowDamageAssignInstructions(const VOR::CPlayer&, int32_t /*amount*/) {}
    virtual void CloseDamageAssignBox(const VOR::CPlayer&) {}
    // A permanent came onto the battlefield from the stack (the rules highlight it): the hints
    // its card calls for are offered to the player (its controller, else its owner).
    virtual void ZoomToCard(const VOR::CObject&, const VOR::CPlayer*) {}
};

} // namespace GFX
