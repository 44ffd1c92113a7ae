// The player controller's dialogs: the choose-player dialog of an attack with all, and the
// confirmation the end-duel control asks for.
#include "game/gfx/controller/DuelDialogs.h"
#include "game/gfx/controller/PlayerController.h"

namespace GFX {

bool PlayerController::OpenChoosePlayerDialog(const ControllerSeat& seat)
{
    DuelDialogs* dialogs = m_hooks.Dialogs();
    return dialogs != nullptr && seat.player != nullptr && dialogs->OpenChoosePlayer(m_hooks.BoardLayoutKind());
}

bool PlayerController::IsChoosePlayerMenuOpen() const
{
    const DuelDialogs* dialogs = m_hooks.Dialogs();
    return dialogs != nullptr && dialogs->IsChoosePlayerMenuOpen();
}

void PlayerController::DismissChoosePlayerMenu()
{
    if (DuelDialogs* dialogs = m_hooks.Dialogs()) dialogs->DismissChoosePlayerMenu(*this);
}

bool PlayerController::AskBeforeLeaving(const ControllerSeat& seat)
{
    DuelDialogs* dialogs = m_hooks.Dialogs();
    return dialogs != nullptr && seat.player != nullptr && dialogs->ConfirmExit();
}

} // namespace GFX
