// GFX::DuelDialogs: the controller's two menus over the duel. The choose-player dialog asks
// which opponent an attack with all creatures goes to when the table layout does not fix the
// target (kinds other than 0 and 3); while it is on top the attacker declaration may not be
// finished, and finishing it dismisses the dialog. The exit confirmation is asked before the
// end-duel control leaves the duel (a player still in it concedes; one who has left goes); the
// dialog's script decides the rest.
//
// What a caller must know:
// - The menus are reached through IDuelMenuHost (borrowed): push by path, the is-on-top query
//   by name, and events of a category. The dialogs keep no state of their own.
// - Main thread only.
#pragma once

#include <cstdint>

namespace GFX {

class PlayerController;

class IDuelMenuHost {
public:
    virtual ~IDuelMenuHost() = default;
    virtual void PushMenu(const char* path) = 0;
    virtual void PushDialog(const char* path) = 0;
    // Whether the menu of that name is the top one (the shown dialog's, else the focus stack's).
    virtual bool IsMenuOnTop(const char* path) const = 0;
    virtual void RaiseEvent(const char* category, const char* name) = 0;
};

class DuelDialogs {
public:
    static constexpr const char* CHOOSE_PLAYER_MENU = "menus.dialog.choose_player_menu";
    static constexpr const char* CONFIRM_EXIT_DIALOG = "menus.dialog.dlg_confirm_exit";
    static constexpr const char* DISMISS_EVENT = "dimiss_choose_player_menu";
    static constexpr const char* EVENT_CATEGORY = "user";

    explicit DuelDialogs(IDuelMenuHost& host) : m_host(host) {}

    // Kinds 0 (the first defender) and 3 (the opposing player) fix an attack-all's target.
    static bool LayoutFixesTarget(int32_t layoutKind) { return layoutKind == 0 || layoutKind == 3; }
    // An attack with all in a layout that does not fix the target: the dialog is pushed (true);
    // kinds 0 and 3 push nothing (false).
    bool OpenChoosePlayer(int32_t layoutKind);
    bool IsChoosePlayerMenuOpen() const { return m_host.IsMenuOnTop(CHOOSE_PLAYER_MENU); }
    // The attackers are declared: the four all-out-attack flags cleared, the script told to
    // close the dialog.
    void DismissChoosePlayerMenu(PlayerController& controller);
    // The end-duel control: the confirmation is shown unless it already is on top (true when
    // it shows).
    bool ConfirmExit();
    bool IsExitConfirmationOpen() const { return m_host.IsMenuOnTop(CONFIRM_EXIT_DIALOG); }
    // Either dialog is on top: the seats' input waits for it.
    bool AnyOpen() const { return IsChoosePlayerMenuOpen() || IsExitConfirmationOpen(); }

private:
    IDuelMenuHost& m_host;
};

} // namespace GFX
