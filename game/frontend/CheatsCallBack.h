// CCheatsCallBack: the menus' script object "cheats" (class "Vor:Qelm_CCheatsCallBack"): the
// developer's switches the rules consult and the clearing of a player's progress.
//
// What a caller must know:
// - "GetNoHandLimit" / "SetNoHandLimit" read and set the duel-wide switch under which nobody
//   discards to hand size; "GetNoEmptyLibraryLoss"/"SetNoEmptyLibraryLoss" and
//   "GetGameNeverEnds"/"SetGameNeverEnds" the other two switches of the debug menu. Without the
//   switches (no game) each reads false and a set does nothing.
// - "Cheat_ClearPlayersProgress" resets the active player slot to a default player: its profile
//   blocks and statistics are zeroed (51 counters), the storefront user is bound again, the
//   zeroed statistics are saved and the slot gets new options. Without an active slot nothing
//   happens.
// - Main thread only.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstdint>
#include <functional>

class CPlayerSlots;
struct DebugSwitches;

struct CheatsServices {
    std::function<DebugSwitches*()> switches;
    std::function<CPlayerSlots*()> slots;
    // After a slot's reset: the storefront user bound to it again, and the slot's new options.
    std::function<void(int32_t slot)> rebindUser;
    std::function<void(int32_t slot)> newOptions;
    // The running game's: its debug switches, player slots and options.
    static CheatsServices Defaults();
};

class CCheatsCallBack : public CLuaClass<CCheatsCallBack> {
public:
    explicit CCheatsCallBack(CheatsServices services = CheatsServices::Defaults()) : m_services(std::move(services)) {}
    ~CCheatsCallBack() override;
    CCheatsCallBack(const CCheatsCallBack&) = delete;
    CCheatsCallBack& operator=(const CCheatsCallBack&) = delete;
    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "Vor:Qelm_CCheatsCallBack"; }
    static const char* LuaGlobalName() { return "cheats"; }
    static const LuaMethodEntry<CCheatsCallBack>* LuaMethods();

    // The active slot's progress cleared; false without one.
    bool ClearPlayersProgress();

    int GetNoHandLimit(IStack& stack);
    int SetNoHandLimit(IStack& stack);
    int GetNoEmptyLibraryLoss(IStack& stack);
    int SetNoEmptyLibraryLoss(IStack& stack);
    int GetGameNeverEnds(IStack& stack);
    int SetGameNeverEnds(IStack& stack);
    int Cheat_ClearPlayersProgress(IStack& stack);

private:
    int getSwitch(IStack& stack, bool DebugSwitches::*which);
    int setSwitch(IStack& stack, bool DebugSwitches::*which);
    CheatsServices m_services;
};
