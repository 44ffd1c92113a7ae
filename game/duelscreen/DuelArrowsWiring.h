// The window duel's targeting arrows and payment preview: the board's arrow pool (what the
// spells and abilities on the stack target, cards and players) on every drawn table, and over a
// person's seat the controller's pool (the seat's own choices of targets) and the payment preview
// with its view of the seat; the board hooks run them in the table view's pass. The board pool is
// the one owner of the stack's arrows.
//
// What a caller must know:
// - Attach puts these hooks in front of the seat's board hooks, or without a seat in front of the
//   presentation's hooks of the moment (every board call goes on to them); Detach, or the
//   destructor, puts those back while these are still the presentation's. Detach before the
//   seat goes.
// - Once a frame the query presentation's frame hook runs the preview first, then the next hooks'
//   own, then (with a seat) turns every card model's payment mark of 0 into 1 and any other into
//   -1, and sets the arrows; AfterFrame aims them once the cards have moved.
// - A targeted player is pointed at through the player lookup (the table's player spot); without
//   one, or when it answers null, players get no arrow.
// - ForgetObject must be called before a card model's lump goes (the arrows hang under the
//   source card's lump): it frees the object's arrows and the preview's pointer to it.
// - Main thread only; the duel, presentation, seat, hint manager and the lumps the lookups give
//   outlive these.
#pragma once

#include "game/gfx/board/BoardHooks.h"
#include "game/gfx/controller/SeatPaymentView.h"
#include "game/gfx/settings/PaymentPreview.h"
#include "game/gfx/settings/TargetingArrows.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace QV {
class Lump;
}
namespace VOR {
class CDuel;
class CObject;
class CPlayer;
class CTeam;
} // namespace VOR
namespace GFX {
class CDuelPresentation;
class HintManager;
class PersonSeat;
} // namespace GFX

namespace GAME {

class DuelArrowsWiring : public GFX::IBoardHooks {
public:
    // makeArrow: one arrow model (a new lump each call; null: that slot has none). paint gives an
    // arrow's subtree its colour: again every frame (a card's own look paints what hangs under
    // it) and as soon as an arrow comes off a card that goes, so that no arrow keeps the card's
    // colours. seat null: the board's arrows alone (a watched or network duel).
    using Paint = std::function<void(QV::Lump*)>;
    DuelArrowsWiring(VOR::CDuel& duel, GFX::CDuelPresentation& presentation, GFX::PersonSeat* seat, GFX::HintManager* hints,
                     const std::function<QV::Lump*()>& makeArrow, Paint paint = {},
                     GFX::TargetingArrows::CardLumpLookup lookup = {}, GFX::TargetingArrows::PlayerLumpLookup players = {});
    ~DuelArrowsWiring() override;
    DuelArrowsWiring(const DuelArrowsWiring&) = delete;
    DuelArrowsWiring& operator=(const DuelArrowsWiring&) = delete;

    void Attach();
    void Detach();
    // Aims the arrows set this frame and frees the rest.
    void AfterFrame();
    // The object goes: its arrows are freed and the preview forgets it.
    void ForgetObject(const VOR::CObject* object);
    // The life the team's local humans would pay for the cards previewed (the HUD's
    // "ZhorriteLifeTotalReduction").
    int32_t ZhorriteLifeTotalReduction(const VOR::CTeam* team) const;

    GFX::PaymentPreview& Preview() { return m_preview; }
    // The preview's view of the seat (null without a seat).
    GFX::SeatPaymentView* View() { return m_view.get(); }
    GFX::PersonSeat* Seat() const { return m_seat; }
    GFX::TargetingArrows& ControllerArrows() { return m_controllerArrows; }
    GFX::TargetingArrows& BoardArrows() { return m_boardArrows; }

    // ---- the board's hooks -------------------------------------------------------------------------
    int32_t QueryPresenterUpdate(const VOR::CPlayer& p) override;
    void ControllerUpdate(const VOR::CPlayer& p) override;
    void QueryPresenterFrameHook() override;
    void UpdateCardBoxes() override;
    void HideAllBoardArrows() override;
    void CloseHintBoxes(const VOR::CPlayer& p) override;
    void PlaySound(int32_t id) override;
    void ShowPlayError(const VOR::CPlayer& p, int32_t code, const std::array<uint32_t, 4>& reasons) override;
    bool IsNetworkClient() const override;
    void SendPlayRequest(const VOR::CPlayer& p, const VOR::CObject& o) override;
    void StartCombatDamageEffects(const VOR::CObject& o, int32_t amount) override;
    void StopCombatEffects(const VOR::CObject& o) override;
    void ShowDamageAssignInstructions(const VOR::CPlayer& p, int32_t amount) override;
    void CloseDamageAssignBox(const VOR::CPlayer& p) override;
    void ZoomToCard(const VOR::CObject& card, const VOR::CPlayer* player) override;

private:
    void SetControllerArrows();
    void SetBoardArrows();
    void PaintArrows();
    QV::Lump* CardLump(const VOR::CObject* object) const;

    VOR::CDuel& m_duel;
    GFX::CDuelPresentation& m_presentation;
    GFX::PersonSeat* m_seat = nullptr;
    GFX::IBoardHooks* m_next = nullptr;
    bool m_attached = false;
    Paint m_paint;
    std::unique_ptr<GFX::SeatPaymentView> m_view;
    GFX::PaymentPreview m_preview;
    // The card lump of an object (by default its card model's face root).
    GFX::TargetingArrows::CardLumpLookup m_lookup;
    GFX::TargetingArrows::PlayerLumpLookup m_players;
    GFX::TargetingArrows m_controllerArrows;
    GFX::TargetingArrows m_boardArrows;
    int32_t m_controllerCount = 0;
    int32_t m_boardCount = 0;
};

} // namespace GAME
