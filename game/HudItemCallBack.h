// CHudItemCallBack: the menus' script object "HUD" (class "Vor:Qelm_CHudItemCallBack"): what the
// in-duel screens ask of the running duel - its players' life and poison, their card counts,
// the turn - and the layout answers of the game controls.
//
// What a caller must know:
// - Methods marked (p[, t]) pop a player index, then a team index only when exactly one more
//   argument is there; they answer for player p when the duel has it, else for team t, else
//   their default.
// - Without a menu duel (IMenuDuel) each method answers its default; the methods that need the
//   duel presentation's HUD are not in the table until it exists.
// - The timer methods ("GetMulliganTimer", "GetHudTimers", "AIShouldBeThinking") read the shown
//   duel's HUD as its last update left it; without one they answer their default.
// - "GetDuelTurnAndStep" is ours: the duel's turn (from 1) and its step number, for our status
//   screen (docs/menu-callbacks.md).
// - Main thread only.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace GFX {
class DuelHud;
}

namespace VOR {
class CDuel;
}

#define BRANNOC_HUD_METHODS(X)    \
    X(DeclaringAttackers)         \
    X(ContinueButtonStateChanged) \
    X(GetDuelType)                \
    X(GetTurnNumber)              \
    X(ShowTurnCounter)            \
    X(GetTurnCounterText)         \
    X(GetQuadrant)                \
    X(IsLocalHuman)               \
    X(TeamOutOfTheGame)           \
    X(PlayerOutOfTheGame)         \
    X(GetLifeTotal)               \
    X(GetNetPlayerID)             \
    X(GetCardSizes)               \
    X(GetControlButtonPositions)  \
    X(GetStackTimerPosition)      \
    X(GetDuelTurnAndStep)         \
    X(GetMulliganTimer)           \
    X(GetHudTimers)               \
    X(AIShouldBeThinking)

class CHudItemCallBack : public CLuaClass<CHudItemCallBack> {
public:
    CHudItemCallBack() = default;
    ~CHudItemCallBack() override;
    CHudItemCallBack(const CHudItemCallBack&) = delete;
    CHudItemCallBack& operator=(const CHudItemCallBack&) = delete;
    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "Vor:Qelm_CHudItemCallBack"; }
    static const char* LuaGlobalName() { return "HUD"; }
    static const LuaMethodEntry<CHudItemCallBack>* LuaMethods();

    // The control buttons' place for a quadrant at a screen aspect ratio (w / h), in the
    // alternate layout or not.
    static void ControlButtonPosition(int32_t quadrant, bool alternate, float aspect, float& x, int32_t& y);
    // The turn counter of a turn limit: "IN_DUEL_TURN_LIMIT_TEXT" with the current and the total
    // number of rounds; empty without a limit or past it.
    static std::wstring TurnCounterText(int32_t limit, int32_t startTurn, int32_t turn);
    // The quadrant "GetQuadrant" answers for the duel player with that player index:
    // 4294967295 while no duel is drawn or leaving it, or for no such player.
    static uint32_t QuadrantOf(int32_t playerIndex);
    // The screen's aspect ratio the layout answers use (16:9 until set).
    static void SetScreenAspect(float aspect);
    // Where the duel on the screen comes from (unset: the game flow's duel in progress and the
    // menu duel). Tests hand in a duel of their own.
    static void SetDuelSource(std::function<VOR::CDuel*()> source);
    // The table layout kind (0 to 3) that duel is drawn with, -1 while it is not drawn (unset: the
    // menu duel's, from the game's duel view). Tests hand in a layout of their own.
    static void SetLayoutSource(std::function<int32_t()> source);
    // The HUD of the shown duel, whose timers the timer methods read (unset: the menu duel's
    // while it is drawn). Tests hand in a HUD of their own.
    static void SetHudSource(std::function<const GFX::DuelHud*()> source);

#define BRANNOC_HUD_DECLARE(name) int name(IStack& stack);
    BRANNOC_HUD_METHODS(BRANNOC_HUD_DECLARE)
#undef BRANNOC_HUD_DECLARE
};
