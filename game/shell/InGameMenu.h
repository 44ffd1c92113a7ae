// InGameMenu: the menu a player opens inside a duel (peeping at a player's cards, conceding,
// the options). While it holds the input the duel waits: the rules ask RefreshAvailability
// before a player acts. It keeps the player it is open for and per-player flags by name
// ("reveal" while a player is revealing, for the action-info box), and is the menus' script
// object "InGameMenu" (class "Vor:Qelm_InGameMenu").
//
// What a caller must know:
// - One instance at a time, reached through Get() (null when there is none).
// - The menu holds the input while it is open for a player of a duel that is idle: the player
//   has no decision pending and nothing resolves on the stack. A closed menu never holds it.
// - "enterGame" closes the menu and marks the game flow's duel as started (the game view).
// - HoldsInput is what the duel presentation answers the rules when they ask whether the
//   in-game menu is open; a drawn duel's presentation and HeadlessPresentation ask it.
// - The player is borrowed: the application calls ClearPlayer when its duel goes.
// - Main thread only.
#pragma once

#include "engine/script/LuaClass.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>

namespace VOR {
class CPlayer;
class IPresentationServices;
} // namespace VOR

class InGameMenu : public CLuaClass<InGameMenu> {
public:
    static constexpr int32_t PLAYER_COUNT = 4;
    InGameMenu();
    ~InGameMenu() override;
    InGameMenu(const InGameMenu&) = delete;
    InGameMenu& operator=(const InGameMenu&) = delete;
    static InGameMenu* Get();

    // Opens the menu for a player; null closes it.
    void SetPlayer(VOR::CPlayer* player);
    VOR::CPlayer* GetPlayer() const { return m_player; }
    bool IsOpen() const { return m_player != nullptr; }
    // The duel's players go: the menu closes and every flag is cleared.
    void ClearPlayer();
    // Recomputes whether the menu holds the input for the player asking (any player when null)
    // and returns it.
    bool RefreshAvailability(const VOR::CPlayer* player);
    bool IsAvailable() const { return m_available; }
    // Flags by name of players 0-3; an index outside is ignored (false).
    void SetPlayerFlag(int32_t index, const std::string& name, bool on);
    bool IsPlayerFlagged(int32_t index, const std::string& name) const;
    bool AnyPlayerFlagged(const std::string& name) const;
    // Leaves the menu for the game view.
    void EnterGame();
    // Whether the menu (when there is one) holds the input now: the duel presentation's answer
    // to the rules, so that the players, the stack and the computer wait while it is open.
    static bool HoldsInput();
    // The presentation services of a duel nobody draws (a headless menu duel): nothing is
    // shown, and the menu holds the input as above.
    static VOR::IPresentationServices& HeadlessPresentation();

    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "Vor:Qelm_InGameMenu"; }
    static const char* LuaGlobalName() { return "InGameMenu"; }
    static const LuaMethodEntry<InGameMenu>* LuaMethods();

private:
    int luaEnterGame(IStack& stack);
    int luaIsOpen(IStack& stack);
    int luaClose(IStack& stack);
    int luaGetPlayerIndex(IStack& stack);
    int luaSetPlayerFlag(IStack& stack);
    int luaIsPlayerFlagged(IStack& stack);

    VOR::CPlayer* m_player = nullptr;
    bool m_available = false;
    std::array<std::set<std::string>, PLAYER_COUNT> m_flags;
};
