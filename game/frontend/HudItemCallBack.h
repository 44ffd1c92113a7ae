// CHudItemCallBack: the menus' script object "HUD" (class "Vor:Qelm_CHudItemCallBack"): what the
// in-duel screens ask of the running duel and its presentation - its players' life, poison,
// badges and card counts, the turn, the timers, the combat, the continue and attack-all buttons,
// the zoom-card panel, the camera - and the person's clicks on them, passed on to the seat's
// player controller.
//
// What a caller must know:
// - Methods marked (p[, t]) pop a player index, then a team index only when exactly one more
//   argument is there; they answer for player p when the duel has it, else for team t, else
//   their default.
// - Without a menu duel (IMenuDuel) each method answers its default. "HUD live" methods (the
//   zoom-card panel, the game controls) also need the shown duel's HUD and the person's seat,
//   the flow in its playing state and the seat's controller not suspended; else they answer
//   their default (most push nothing). The controlled player is the seat's player.
// - The timer methods read the shown duel's HUD as its last update left it; without one they
//   answer their default.
// - A method never raises a script error for a missing duel, HUD, seat or player.
// - "GetDuelTurnAndStep" is ours: the duel's turn (from 1) and its step number, for our status
//   screen; so are "ZC_ButtonLabel" (the zoom-card panel's button labels, as the program's own
//   panel would show them), "ZC_ButtonHighlighted" (the keys' or the pad's walk of the panel's
//   items is on a button) and "GetHudScreenSize" (the screen the HUD's places are measured on),
//   for our HUD script's zoom-card panel; and "LastPlayedArrow" / "LastPlayedArrowClicked" (the
//   last-played display's arrows, their place and strength, and a click on one) for its arrows
//   (docs/menu-callbacks.md).
// - Main thread only.
#pragma once

#include "game/shell/HudShellState.h"

#include "engine/script/LuaClass.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace GFX {
class DuelHud;
class PersonSeat;
} // namespace GFX

namespace VOR {
class CDuel;
}

#define BRANNOC_HUD_METHODS(X)      \
    X(DeclaringAttackers)           \
    X(ContinueButtonStateChanged)   \
    X(IsHintActive)                 \
    X(GetDuelType)                  \
    X(IsBossMatch)                  \
    X(GetTurnNumber)                \
    X(ShowTurnCounter)              \
    X(GetTurnCounterText)           \
    X(IsClashManagerActive)         \
    X(IsGraveyardOpen)              \
    X(IsCameraOverhead)             \
    X(CanWeShowLastPlayedCard)      \
    X(CanWeUseHints)                \
    X(AttackAllDialogueToggle)      \
    X(SkipAttackAllDiaglogue)       \
    X(BrowserActive)                \
    X(IsCameraAlreadyInPosition)    \
    X(EndGameControlsActive)        \
    X(SoloLocalPlayer)              \
    X(GetQuadrant)                  \
    X(GetMulligansActive)           \
    X(IsLocalHuman)                 \
    X(TeamOutOfTheGame)             \
    X(PlayerOutOfTheGame)           \
    X(GetLifeTotal)                 \
    X(ZhorriteLifeTotalReduction)   \
    X(GetNetPlayerID)               \
    X(IsTeamUnderAttack)            \
    X(IsUnderAttack)                \
    X(CanIBlock)                    \
    X(GetBadgeIcon)                 \
    X(GetBadgeDescs)                \
    X(GetBadgeDesc)                 \
    X(AddBadge)                     \
    X(SwapBadges)                   \
    X(GetCardSizes)                 \
    X(ReportPlayerHudPosition)      \
    X(GetTurnTimer)                 \
    X(GetMulliganTimer)             \
    X(GetAssignDamageTimer)         \
    X(GetTimer)                     \
    X(GetInterruptTimer)            \
    X(GetAIThinkingTimer)           \
    X(AIShouldBeThinking)           \
    X(GetHudTimers)                 \
    X(ForceHideSFX)                 \
    X(ZC_AbilityWidth)              \
    X(ZC_AbilityHeight)             \
    X(ZC_AbilityPosition)           \
    X(ZC_DefaultArrowPosition)      \
    X(ZC_MoreInfoActive)            \
    X(ZC_ZoomOutActive)             \
    X(ZC_PlayCardActive)            \
    X(ZC_ActivateAbilityActive)     \
    X(ZC_AbilityHasFocus)           \
    X(ZC_ShouldHide)                \
    X(ZC_MoreInfoClicked)           \
    X(ZC_ZoomOutClicked)            \
    X(ZC_PlayCardClicked)           \
    X(ZC_ActivateAbilityClicked)    \
    X(ContinueButtonClicked)        \
    X(TimerButtonClicked)           \
    X(ContinueButtonGetState)       \
    X(TimerButtonIsStopped)         \
    X(GetControlButtonPositions)    \
    X(GetStackTimerPosition)        \
    X(PlanarDiceRollButtonGetState) \
    X(RollPlanarDice)               \
    X(AttackAll)                    \
    X(WithdrawAll)                  \
    X(AttackAllState)               \
    X(HintMe)                       \
    X(MoveCameraToOverlayPosition)  \
    X(MoveCameraToAerial)           \
    X(MoveCameraToPlayer)           \
    X(ShowLastPlayedCard)           \
    X(GetDuelTurnAndStep)           \
    X(ZC_ButtonLabel)               \
    X(ZC_ButtonHighlighted)         \
    X(GetHudScreenSize)             \
    X(LastPlayedArrow)              \
    X(LastPlayedArrowClicked)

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
    // The HUD of the shown duel, whose timers, buttons and zoom-card panel the methods read
    // (unset: the drawn duel's). Tests hand in a HUD of their own.
    static void SetHudSource(std::function<GFX::DuelHud*()> source);
    // The seat the person plays the shown duel at, whose player is the controlled player (unset:
    // the game's person seat). Tests hand in a seat of their own.
    static void SetSeatSource(std::function<GFX::PersonSeat*()> source);
    // What the scripts left with the application (one for the program).
    static HudShellState& Shell();

#define BRANNOC_HUD_DECLARE(name) int name(IStack& stack);
    BRANNOC_HUD_METHODS(BRANNOC_HUD_DECLARE)
#undef BRANNOC_HUD_DECLARE
};
