/*
 * Lets menu scripts read and set debug switches and wipe the active player's progress, reaching
 * the game only through the functions in CheatsServices. Each getter and setter pair hands a
 * pointer to one DebugSwitches member to getSwitch or setSwitch, which look the switches up again
 * on every call. An unset service function is tolerated throughout.
 */
#include "game/frontend/CheatsCallBack.h"

#include "game/automation/AutomationManager.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"
#include "game/shell/Game.h"

#include "engine/script/IStack.h"
#include "rules/duel/Player.h"

CheatsServices CheatsServices::Defaults()
{
    CheatsServices s;
    // The game is looked up when the function is called, not when it is made, so this object may
    // be built before the game exists and gives null while there is none.
    s.switches = []() -> DebugSwitches* {
        CGame* game = CGame::Get();
        return game ? &game->DebugSwitchesOfCheats() : nullptr;
    };
    s.slots = []() -> CPlayerSlots* {
        CGame* game = CGame::Get();
        return game ? game->GetPlayerSlots() : nullptr;
    };
    // Profiles here are files of the profile folder: the slot keeps its storefront binding.
    s.newOptions = [](int32_t slot) {
        if (CGame* game = CGame::Get()) game->ResetUserOptions(slot);
    };
    return s;
}

CCheatsCallBack::~CCheatsCallBack() = default;

const LuaMethodEntry<CCheatsCallBack>* CCheatsCallBack::LuaMethods()
{
    static const LuaMethodEntry<CCheatsCallBack> methods[] = {
        {"GetNoHandLimit", &CCheatsCallBack::GetNoHandLimit},
        {"SetNoHandLimit", &CCheatsCallBack::SetNoHandLimit},
        {"GetNoEmptyLibraryLoss", &CCheatsCallBack::GetNoEmptyLibraryLoss},
        {"SetNoEmptyLibraryLoss", &CCheatsCallBack::SetNoEmptyLibraryLoss},
        {"GetGameNeverEnds", &CCheatsCallBack::GetGameNeverEnds},
        {"SetGameNeverEnds", &CCheatsCallBack::SetGameNeverEnds},
        {"Cheat_ClearPlayersProgress", &CCheatsCallBack::Cheat_ClearPlayersProgress},
        {nullptr},
    };
    return methods;
}

int CCheatsCallBack::getSwitch(IStack& stack, bool DebugSwitches::*which)
{
    const DebugSwitches* switches = m_services.switches ? m_services.switches() : nullptr;
    stack.PushBool(switches && switches->*which);
    return 1;
}

int CCheatsCallBack::setSwitch(IStack& stack, bool DebugSwitches::*which)
{
    bool on = false;
    stack.PopBool(on);
    if (DebugSwitches* switches = m_services.switches ? m_services.switches() : nullptr) switches->*which = on;
    // The rules hold the empty-library switch for the whole program.
    if (which == &DebugSwitches::noEmptyLibraryLoss) VOR::CPlayer::SetEmptyLibraryLossSuppressed(on);
    return 0;
}

int CCheatsCallBack::GetNoHandLimit(IStack& stack) { return getSwitch(stack, &DebugSwitches::noHandLimit); }
int CCheatsCallBack::SetNoHandLimit(IStack& stack) { return setSwitch(stack, &DebugSwitches::noHandLimit); }
int CCheatsCallBack::GetNoEmptyLibraryLoss(IStack& stack) { return getSwitch(stack, &DebugSwitches::noEmptyLibraryLoss); }
int CCheatsCallBack::SetNoEmptyLibraryLoss(IStack& stack) { return setSwitch(stack, &DebugSwitches::noEmptyLibraryLoss); }
int CCheatsCallBack::GetGameNeverEnds(IStack& stack) { return getSwitch(stack, &DebugSwitches::neverEnds); }
int CCheatsCallBack::SetGameNeverEnds(IStack& stack) { return setSwitch(stack, &DebugSwitches::neverEnds); }

bool CCheatsCallBack::ClearPlayersProgress()
{
    CPlayerSlots* slots = m_services.slots ? m_services.slots() : nullptr;
    const int32_t n = slots ? slots->ActiveSlot() : -1;
    // ActiveSlot can be -1, so the range is checked before the slot is asked for its player.
    Player* player = slots && n >= 0 && n < PLAYER_SLOT_COUNT ? slots->GetPlayer(n) : nullptr;
    if (!player) return false;
    // The player pointer was fetched before this reset and is used after it, so the reset must
    // keep the same Player object in the slot. Saving comes after the reset so that the cleared
    // statistics are the ones written.
    slots->ResetPlayerSlot(n);
    if (m_services.rebindUser) m_services.rebindUser(n);
    slots->SaveStats(*player);
    if (m_services.newOptions) m_services.newOptions(n);
    else player->options = std::make_unique<UserOptions>(player);
    return true;
}

int CCheatsCallBack::Cheat_ClearPlayersProgress(IStack&)
{
    // The script gets no result, so it cannot tell a cleared slot from a missing one.
    ClearPlayersProgress();
    return 0;
}
