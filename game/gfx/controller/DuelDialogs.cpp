/*
 * Opens and closes the duel's two menus through the host, asking it each time what is on top so
 * that a repeated request does not push a second copy.
 */
#include "game/gfx/controller/DuelDialogs.h"

#include "game/gfx/controller/PlayerController.h"

namespace GFX {

bool DuelDialogs::OpenChoosePlayer(int32_t layoutKind)
{
    if (LayoutFixesTarget(layoutKind)) return false;
    if (!IsChoosePlayerMenuOpen()) m_host.PushMenu(CHOOSE_PLAYER_MENU);
    return true;
}

void DuelDialogs::DismissChoosePlayerMenu(PlayerController& controller)
{
    // Clears every seat's flag, not just the attacker's, before the script hears the event.
    for (int32_t seat = 0; seat < PlayerController::SEATS; ++seat) controller.SetAllOutAttack(seat, false);
    m_host.RaiseEvent(EVENT_CATEGORY, DISMISS_EVENT);
}

bool DuelDialogs::ConfirmExit()
{
    if (!IsExitConfirmationOpen()) m_host.PushDialog(CONFIRM_EXIT_DIALOG);
    return true;
}

} // namespace GFX
