/*
 * Keeps the in-duel menu's state: the borrowed player it is open for, the last availability answer
 * and the named flags per seat. The question from the rules runs from HoldsInput through the
 * registered instance to RefreshAvailability, which works the answer out anew from the duel
 * instead of reusing the stored one. The script methods are thin wrappers: they pop their
 * arguments, call the C++ method and return how many values they pushed.
 */
#include "game/shell/InGameMenu.h"

#include "game/shell/GameFlow.h"

#include "engine/script/IStack.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"

namespace {
InGameMenu* g_menu = nullptr;

class MenuHeldPresentation : public VOR::CHeadlessPresentation {
public:
    bool IsInGameMenuOpen() const override { return InGameMenu::HoldsInput(); }
};
} // namespace

InGameMenu::InGameMenu() { g_menu = this; }

InGameMenu::~InGameMenu()
{
    // A newer instance may have taken the pointer over; destroying an older one must not
    // unregister it.
    if (g_menu == this) g_menu = nullptr;
}

InGameMenu* InGameMenu::Get() { return g_menu; }

void InGameMenu::SetPlayer(VOR::CPlayer* player)
{
    m_player = player;
    // Opening leaves m_available as it was: it turns true only in RefreshAvailability, once the
    // duel has been looked at.
    if (!player) m_available = false;
}

void InGameMenu::ClearPlayer()
{
    m_player = nullptr;
    m_available = false;
    for (auto& flags : m_flags) flags.clear();
}

bool InGameMenu::RefreshAvailability(const VOR::CPlayer* player)
{
    m_available = false;
    if (!m_player) return false;
    VOR::CDuel* duel = m_player->GetDuel();
    if (!duel || !duel->IsRunning()) return false;
    const VOR::CPlayer* asking = player ? player : m_player;
    // The menu's own player is tested as well as the one asking. If seat 1 asks and is idle while
    // the menu's player at seat 0 has a decision pending, the answer is false and the menu does
    // not hold up that decision.
    const bool idle = !asking->HasDecisions() && !m_player->HasDecisions() && !duel->GetStack().IsResolving();
    m_available = idle;
    return m_available;
}

void InGameMenu::SetPlayerFlag(int32_t index, const std::string& name, bool on)
{
    if (index < 0 || index >= PLAYER_COUNT) return;
    if (on) m_flags[size_t(index)].insert(name);
    else m_flags[size_t(index)].erase(name);
}

bool InGameMenu::IsPlayerFlagged(int32_t index, const std::string& name) const
{
    return index >= 0 && index < PLAYER_COUNT && m_flags[size_t(index)].count(name) != 0;
}

bool InGameMenu::AnyPlayerFlagged(const std::string& name) const
{
    for (int32_t i = 0; i < PLAYER_COUNT; ++i)
        if (IsPlayerFlagged(i, name)) return true;
    return false;
}

void InGameMenu::EnterGame()
{
    SetPlayer(nullptr);
    // Without a game flow only the closing takes effect.
    if (GameFlow* flow = GameFlow::Get()) flow->duelStarted = true;
}

bool InGameMenu::HoldsInput()
{
    InGameMenu* menu = Get();
    return menu && menu->RefreshAvailability(nullptr);
}

VOR::IPresentationServices& InGameMenu::HeadlessPresentation()
{
    // Built on the first call and shared by every caller, which works because the class adds no
    // state of its own.
    static MenuHeldPresentation presentation;
    return presentation;
}

const LuaMethodEntry<InGameMenu>* InGameMenu::LuaMethods()
{
    static const LuaMethodEntry<InGameMenu> methods[] = {
        {"enterGame", &InGameMenu::luaEnterGame},
        {"IsOpen", &InGameMenu::luaIsOpen},
        {"Close", &InGameMenu::luaClose},
        {"GetPlayerIndex", &InGameMenu::luaGetPlayerIndex},
        {"SetPlayerFlag", &InGameMenu::luaSetPlayerFlag},
        {"IsPlayerFlagged", &InGameMenu::luaIsPlayerFlagged},
        {nullptr},
    };
    return methods;
}

int InGameMenu::luaEnterGame(IStack&)
{
    EnterGame();
    return 0;
}

int InGameMenu::luaIsOpen(IStack& stack)
{
    stack.PushBool(IsOpen());
    return 1;
}

int InGameMenu::luaClose(IStack&)
{
    SetPlayer(nullptr);
    return 0;
}

int InGameMenu::luaGetPlayerIndex(IStack& stack)
{
    // A closed menu gives nil, so a script can tell it from seat 0.
    if (m_player) stack.PushS32(m_player->GetPlayerIndex());
    else stack.PushNil();
    return 1;
}

int InGameMenu::luaSetPlayerFlag(IStack& stack)
{
    int32_t index = 0;
    std::string name;
    bool on = false;
    stack.PopS32(index).PopString(name).PopBool(on);
    SetPlayerFlag(index, name, on);
    return 0;
}

int InGameMenu::luaIsPlayerFlagged(IStack& stack)
{
    int32_t index = 0;
    std::string name;
    stack.PopS32(index).PopString(name);
    stack.PushBool(IsPlayerFlagged(index, name));
    return 1;
}
