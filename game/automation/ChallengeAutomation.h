// The menus' challenge-automation callback, the script object "ChallengeAuto": it tells a menu
// script how many challenges the campaign's challenge manager holds, sets the application's
// challenge-automation flag, and starts loading a duel.
//
// What a caller must know:
// - The application gives the three operations: the count of the challenge manager's challenge
//   list only (encounters are the challenges of the campaign's duels, not of the challenge menu
//   the automatic run walks), the flag's setting and the duel's start. The callback keeps no
//   state of its own.
// - Publish puts it into the menu script state as "ChallengeAuto" (class
//   "Vor:Qelm_CChallengeAutomationCallback"); destroying it forgets its proxy there.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstdint>
#include <functional>

class ChallengeAutomationCallback : public CLuaClass<ChallengeAutomationCallback> {
public:
    struct Operations {
        std::function<int32_t()> countChallenges;
        // Sets the application's challenge-automation flag.
        std::function<void()> startAuto;
        // Starts loading its duel (the chosen challenge, else a two-player duel on the default
        // playfield); whether it started.
        std::function<bool()> startDuel;
    };
    explicit ChallengeAutomationCallback(Operations operations) : m_operations(std::move(operations)) {}

    int32_t GetNumChallenges() const;
    void StartAuto();
    bool Start();

    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "Vor:Qelm_CChallengeAutomationCallback"; }
    static const char* LuaGlobalName() { return "ChallengeAuto"; }
    static const LuaMethodEntry<ChallengeAutomationCallback>* LuaMethods();

private:
    int luaNumChallenges(IStack& stack);
    int luaStartAuto(IStack& stack);
    int luaStart(IStack& stack);

    Operations m_operations;
};
