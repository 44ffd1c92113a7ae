/*
 * Puts the lesson between the person's controller and the plain seat hooks. A finish press is
 * answered by the lesson alone, a play press may be stopped before the plain hooks see it, and
 * table presses go through to them, with camera moves and new attackers reported to the lesson on
 * the way.
 */
#include "game/tutorial/TutorialControllerHooks.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/ControllerActions.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/hud/MessageBoxManager.h"
#include "rules/duel/Object.h"

namespace tutorial {

bool TutorialControllerHooks::TutorialAllows(int32_t /*actionId*/, const GFX::ControllerSeat& seat) const
{
    switch (DeclarationStep()) {
    case 1: return m_lesson.AllowsFinishAttacking(true);
    case 2: return m_lesson.AllowsFinishBlocking();
    // Outside both declarations the interrupt is asked about first, so the main phase's answer
    // counts only when CanInterrupt says no.
    default: return CanInterrupt(seat, true) ? m_lesson.AllowsCancelInterrupt() : m_lesson.CanFinishMain();
    }
}

bool TutorialControllerHooks::HandControl(const GFX::ControllerSeat& seat, int32_t control, float value)
{
    if (control == GFX::Control::FLOW_PLAY && m_tableView) {
        const GFX::CCard* selected = m_tableView->GetHandRow(seat.seat).GetSelectedCard();
        // A refused card counts as handled: the press goes to nothing else.
        if (selected && !m_lesson.AllowsPlay(selected->Object())) return true;
    }
    return PersonSeatHooks::HandControl(seat, control, value);
}

bool TutorialControllerHooks::MessageBoxInput(int32_t control, const GFX::ControllerSeat& seat)
{
    if (PersonSeatHooks::MessageBoxInput(control, seat)) return true;
    GFX::MessageBoxManager* manager = GFX::MessageBoxManager::Get();
    return manager && seat.player && manager->HandleSeatInput(seat.seat, control);
}

bool TutorialControllerHooks::TableControl(const GFX::ControllerSeat& seat, int32_t control, float value)
{
    if (control == GFX::Control::MOVE_CAMERA_NEXT_PLAYER) m_lesson.MoveCameraToNextPlayer();
    if (control != GFX::Control::FLOW_DECLARE_ATTACKER || !m_tableView)
        return PersonSeatHooks::TableControl(seat, control, value);
    // The creature the person declares is the one an attack error's close takes back.
    VOR::CObject* creature = GFX::FocusedObject(*m_tableView, seat.seat);
    // Read before the plain hooks run, because the press may change it. Only a change from not
    // attacking to attacking sets the candidate; a press that leaves the creature as it was, or
    // ends its attack, keeps the earlier one.
    const bool attacking = creature && creature->IsAttacking();
    const bool handled = PersonSeatHooks::TableControl(seat, control, value);
    if (handled && creature && !attacking && creature->IsAttacking()) m_lesson.SetWithdrawCandidate(creature);
    return handled;
}

} // namespace tutorial
