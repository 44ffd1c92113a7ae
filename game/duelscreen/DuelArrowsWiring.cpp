/*
 * Draws targeting arrows and marks payment sources by standing in front of the board's current
 * hooks. In a frame, QueryPresenterFrameHook chooses the arrows' ends and stores how many each
 * pool uses; AfterFrame later passes those counts to the pools and repaints. The other board calls
 * go on to the next hooks. Nothing runs until Attach, and AfterFrame must follow the frame hook.
 */
#include "game/duelscreen/DuelArrowsWiring.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/controller/PersonSeat.h"

#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"

#include <vector>

namespace GAME {

// Both pools are built from m_lookup, so it must stay declared before them in the class. Without a
// seat the controller pool gets no arrow models and there is no payment view.
DuelArrowsWiring::DuelArrowsWiring(VOR::CDuel& duel, GFX::CDuelPresentation& presentation, GFX::PersonSeat* seat,
                                   GFX::HintManager* hints, const std::function<QV::Lump*()>& makeArrow, Paint paint,
                                   GFX::TargetingArrows::CardLumpLookup lookup, GFX::TargetingArrows::PlayerLumpLookup players)
    : m_duel(duel), m_presentation(presentation), m_seat(seat), m_paint(std::move(paint)), m_lookup(lookup ? std::move(lookup) : GFX::TargetingArrows::CardLumpLookup(&GFX::TargetingArrows::CardLumpOf)), m_players(std::move(players)), m_controllerArrows(GFX::TargetingArrows::Kind::CONTROLLER, m_lookup), m_boardArrows(GFX::TargetingArrows::Kind::BOARD, m_lookup)
{
    const GFX::GfxSettings& settings = presentation.Settings();
    // The seat's own choices and the payment preview only where a person plays.
    if (m_seat != nullptr) {
        m_view = std::make_unique<GFX::SeatPaymentView>(*m_seat, presentation, hints);
        m_controllerArrows.Create(makeArrow, settings.controllerArrows[0].colour);
    }
    m_boardArrows.Create(makeArrow, settings.boardArrows[0].colour);
    PaintArrows();
}

QV::Lump* DuelArrowsWiring::CardLump(const VOR::CObject* object) const { return object != nullptr ? m_lookup(object) : nullptr; }

void DuelArrowsWiring::PaintArrows()
{
    if (!m_paint) return;
    // Paints idle slots as well as used ones; a slot whose maker gave no lump is skipped.
    for (GFX::TargetingArrows* pool : {&m_controllerArrows, &m_boardArrows})
        for (int32_t i = 0; i < GFX::TargetingArrows::SLOT_COUNT; ++i)
            if (QV::Lump* lump = pool->Slot(i).arrowLump) m_paint(lump);
}

DuelArrowsWiring::~DuelArrowsWiring() { Detach(); }

void DuelArrowsWiring::Attach()
{
    // Does nothing while the seat is not attached, so it can be called again later. Without a
    // seat, a second pass would store these hooks as their own m_next, and a forwarded call would
    // then recurse without end.
    if (m_attached || (m_seat != nullptr && !m_seat->Attached())) return;
    m_next = m_seat != nullptr ? &m_seat->Board() : m_presentation.Table().Hooks();
    m_presentation.SetHooks(this);
    m_attached = true;
}

void DuelArrowsWiring::Detach()
{
    if (!m_attached) return;
    // AfterFrame returns early once detached, so the arrows have to be hidden here.
    m_controllerArrows.HideAll();
    m_boardArrows.HideAll();
    // Hooks put in front of these since (a seat attached later) stay: they lead to these no more.
    if (m_presentation.Table().Hooks() == this) m_presentation.SetHooks(m_next);
    // A call that still arrives through hooks put in front gets the defaults from now on:
    // QUERY_CONTINUE, false or nothing.
    m_next = nullptr;
    m_attached = false;
}

void DuelArrowsWiring::AfterFrame()
{
    if (!m_attached) return;
    // Update takes the last used index, not the count: three arrows give 2, none gives -1.
    m_controllerArrows.Update(m_controllerCount - 1);
    m_boardArrows.Update(m_boardCount - 1);
    PaintArrows();
}

void DuelArrowsWiring::ForgetObject(const VOR::CObject* object)
{
    // Works whether attached or not, so a card that goes after Detach is still forgotten.
    m_controllerArrows.RemoveArrowsOf(object);
    m_boardArrows.RemoveArrowsOf(object);
    m_preview.Forget(object);
    PaintArrows();
}

int32_t DuelArrowsWiring::ZhorriteLifeTotalReduction(const VOR::CTeam* team) const
{
    if (team == nullptr) return 0;
    // The sum takes a vector of const pointers, hence the copy. Its two ends come from separate
    // GetPlayers calls, which must return the same container.
    std::vector<const VOR::CPlayer*> players(team->GetPlayers().begin(), team->GetPlayers().end());
    return m_preview.SumPendingLifePayment(&players);
}

void DuelArrowsWiring::SetControllerArrows()
{
    // From the card asking to each object the person has chosen so far.
    m_controllerCount = 0;
    if (m_seat == nullptr || !m_seat->Attached()) return;
    const VOR::CQueryTarget* query = m_seat->Hooks().OpenTargetQuery();
    VOR::CObject* source = query != nullptr ? query->GetObject() : nullptr;
    if (source == nullptr || CardLump(source) == nullptr) return;
    for (const VOR::TargetItem& item : query->GetChoices()) {
        // Choices beyond the pool's slots get no arrow.
        if (m_controllerCount >= GFX::TargetingArrows::SLOT_COUNT) break;
        if (item.object == nullptr || item.object == source || CardLump(item.object) == nullptr)
            continue;
        // Skipped choices use no slot, which keeps the used slots contiguous from 0. With choices
        // A, the source itself and B, A takes slot 0 and B slot 1, and the count ends at 2.
        m_controllerArrows.Set(m_controllerCount++, source, item.object);
    }
}

void DuelArrowsWiring::SetBoardArrows()
{
    // From each spell or ability on the stack to the cards and players it targets.
    m_boardCount = GFX::SetStackArrows(m_boardArrows, m_duel, m_lookup, m_players);
}

// ---- the board's hooks ---------------------------------------------------------------------------------

int32_t DuelArrowsWiring::QueryPresenterUpdate(const VOR::CPlayer& p)
{
    return m_next ? m_next->QueryPresenterUpdate(p) : QUERY_CONTINUE;
}

void DuelArrowsWiring::ControllerUpdate(const VOR::CPlayer& p)
{
    if (m_next) m_next->ControllerUpdate(p);
}

void DuelArrowsWiring::QueryPresenterFrameHook()
{
    // The preview marks its sources 0 first; the per-card pass below makes that 1 for this
    // frame's drawing and takes every older mark off.
    if (m_view) m_preview.Update(m_duel, *m_view);
    // Runs between the preview and the pass below, so the next hooks see this frame's sources
    // still marked 0.
    if (m_next) m_next->QueryPresenterFrameHook();
    // Must run exactly once after each preview update: a second pass would turn this frame's 1
    // into -1. A card marked 1 last frame stays marked only if the preview sets it to 0 again.
    if (m_view)
        for (GFX::CCard* card : m_presentation.Cards()) card->payment = card->payment == 0 ? 1 : -1;
    // Read after the next hooks have run, so a target chosen in there gets its arrow this frame.
    SetControllerArrows();
    SetBoardArrows();
}

void DuelArrowsWiring::UpdateCardBoxes()
{
    if (m_next) m_next->UpdateCardBoxes();
}

void DuelArrowsWiring::HideAllBoardArrows()
{
    // Only the count is cleared here; the next AfterFrame frees the arrows, unless the frame hook
    // sets new ones first. The controller's arrows are not touched.
    m_boardCount = 0;
    if (m_next) m_next->HideAllBoardArrows();
}

// This and the calls below are plain pass-throughs, dropped when there are no next hooks. While
// attached, these hooks stand in front, so a call left out here would not reach the next ones.
void DuelArrowsWiring::CloseHintBoxes(const VOR::CPlayer& p)
{
    if (m_next) m_next->CloseHintBoxes(p);
}

void DuelArrowsWiring::PlaySound(int32_t id)
{
    if (m_next) m_next->PlaySound(id);
}

void DuelArrowsWiring::ShowPlayError(const VOR::CPlayer& p, int32_t code, const std::array<uint32_t, 4>& reasons)
{
    if (m_next) m_next->ShowPlayError(p, code, reasons);
}

// Without next hooks the duel counts as not being a network client.
bool DuelArrowsWiring::IsNetworkClient() const { return m_next && m_next->IsNetworkClient(); }

void DuelArrowsWiring::SendPlayRequest(const VOR::CPlayer& p, const VOR::CObject& o)
{
    if (m_next) m_next->SendPlayRequest(p, o);
}

void DuelArrowsWiring::StartCombatDamageEffects(const VOR::CObject& o, int32_t amount)
{
    if (m_next) m_next->StartCombatDamageEffects(o, amount);
}

void DuelArrowsWiring::StopCombatEffects(const VOR::CObject& o)
{
    if (m_next) m_next->StopCombatEffects(o);
}

void DuelArrowsWiring::ShowDamageAssignInstructions(const VOR::CPlayer& p, int32_t amount)
{
    if (m_next) m_next->ShowDamageAssignInstructions(p, amount);
}

void DuelArrowsWiring::CloseDamageAssignBox(const VOR::CPlayer& p)
{
    if (m_next) m_next->CloseDamageAssignBox(p);
}

void DuelArrowsWiring::ZoomToCard(const VOR::CObject& card, const VOR::CPlayer* player)
{
    if (m_next) m_next->ZoomToCard(card, player);
}

} // namespace GAME
