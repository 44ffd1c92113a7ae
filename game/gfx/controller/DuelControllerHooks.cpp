/*
 * Answers the player controller's questions by asking the duel afresh on each call, so no turn,
 * combat or player state is cached here. LocalSeats fills the seat records, and calls such as
 * HandControl and AttackAllTarget take such a record to find the hand row or the team. The board
 * hooks at the end run in the other direction: a board call comes in, does its own work here, and
 * is then passed to the next hook object if there is one.
 */
#include "game/gfx/controller/DuelControllerHooks.h"

#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/PlayerController.h"

#include "engine/system/Log.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Player.h"
#include "rules/duel/TurnStructure.h"

namespace GFX {

ControllerGate DuelControllerHooks::Gate() const
{
    ControllerGate gate;
    // A pause handler, once set, replaces the local flag entirely, so m_paused is read only
    // without one. Gate fields not assigned here keep their defaults.
    gate.paused = m_pausedBy ? m_pausedBy() : m_paused;
    gate.endGameViewed = m_endGameViewedBy && m_endGameViewedBy();
    return gate;
}

float DuelControllerHooks::Now() const
{
    const VOR::DuelServices& services = m_duel.GetServices();
    return services.shell ? services.shell->GameClockSeconds() : 0.0f;
}

bool DuelControllerHooks::IsDuelOver() const { return m_duel.IsGameOver(); }

int32_t DuelControllerHooks::LocalSeats(std::array<ControllerSeat, 4>& out) const
{
    int32_t count = 0;
    const std::vector<VOR::CPlayer*>& players = m_duel.GetPlayers();
    // A seat is the player's seat index (the table view's), not its place in the duel's list,
    // which puts the computer players first.
    for (VOR::CPlayer* player : players) {
        if (player == nullptr || count >= int32_t(out.size())) continue;
        const int32_t seat = player->GetSeatIndex() & 3;
        // A served seat is tested first and reported as kind 0, so a computer's seat is driven
        // like a local human's. Slot 0 is valid, hence the >= 0 test; -1 falls through to the
        // player's own input record.
        if (m_served[size_t(seat)] >= 0) {
            out[size_t(count++)] = ControllerSeat{seat, player, 0, m_served[size_t(seat)]};
        } else if ((player->GetKind() == 0 || player->GetKind() == 2) && player->HasLocalInput()) {
            out[size_t(count++)] = ControllerSeat{seat, player, player->GetKind(), player->GetInputIndex()};
        }
    }
    return count;
}

int32_t DuelControllerHooks::DeclarationStep() const
{
    const VOR::CTurnStructure& turn = m_duel.GetTurnStructure();
    const int32_t combat = m_duel.GetCombat().GetState();
    // Step and combat state must both match: in the attackers step with combat in another state
    // the answer is 0.
    if (turn.GetStep() == VOR::STEP_DECLARE_ATTACKERS && combat == VOR::COMBAT_STATE_DECLARING_ATTACKERS) return 1;
    if (turn.GetStep() == VOR::STEP_DECLARE_BLOCKERS && combat == VOR::COMBAT_STATE_DECLARING_BLOCKERS) return 2;
    return 0;
}

bool DuelControllerHooks::IsActiveTeam(const ControllerSeat& seat) const
{
    return seat.player && seat.player->GetTeam() == m_duel.GetTurnStructure().GetActiveTeam();
}

bool DuelControllerHooks::InterruptWindowOpen() const { return m_duel.GetTurnStructure().IsInterruptWindowOpen(false); }

bool DuelControllerHooks::HandControl(const ControllerSeat& seat, int32_t control, float /*value*/)
{
    if (m_table == nullptr) return false;
    CardRow& row = m_table->GetHandRow(seat.seat);
    // A nonzero step returns here, so a selection control never reaches the play test. With card 2
    // selected, a left control asks for 1; the range is not checked here, and Select's result
    // tells whether the control acted.
    if (const int32_t step = RowSelectionStepOf(control)) return row.Select(row.selected + step, Now());
    return control == Control::FLOW_PLAY && row.TryPlayCard();
}

int32_t RowSelectionStepOf(int32_t control)
{
    switch (control) {
    case Control::GAME_LEFT:
    case Control::GAME_KBD_LEFT:
    case Control::HAND_ROTATE_LEFT: return -1;
    case Control::GAME_RIGHT:
    case Control::GAME_KBD_RIGHT:
    case Control::HAND_ROTATE_RIGHT: return 1;
    default: return 0;
    }
}

VOR::CPlayer* DuelControllerHooks::AttackAllTarget(const ControllerSeat& seat) const
{
    if (seat.player == nullptr) return nullptr;
    // Takes the first player in the duel's order from another team, so with several opponents the
    // list order decides.
    for (VOR::CPlayer* player : m_duel.GetPlayers())
        if (player && player->GetTeam() != seat.player->GetTeam()) return player;
    return nullptr;
}

void ControllerBoardHooks::ControllerUpdate(const VOR::CPlayer& player)
{
    const VOR::CDuel* duel = player.GetDuel();
    // Once a frame: the table view's pass reaches every player in the duel's order.
    if (duel && !duel->GetPlayers().empty() && duel->GetPlayers().front() == &player) {
        m_controller.Update();
        ++m_updates;
    }
    if (m_next) m_next->ControllerUpdate(player);
}

void ControllerBoardHooks::ShowPlayError(const VOR::CPlayer& player, int32_t code, const std::array<uint32_t, 4>& reasons)
{
    ++m_playErrors;
    // Until the hint boxes show it, a refused play is logged with its reasons.
    qv_ScriptLog_Printf("play refused: code %d, reasons %08x %08x %08x %08x", code, reasons[0], reasons[1], reasons[2], reasons[3]);
    if (m_next) m_next->ShowPlayError(player, code, reasons);
}

} // namespace GFX
