// CGameCallBack: the menus' script object "game" (class "Vor:Qelm_CGameCallBack"): what the menu
// scripts ask about the game as a whole and how they start, restart and end a duel. The game-flow
// methods our screens use, with what each pops and pushes, are written in docs/menu-callbacks.md.
//
// What a caller must know:
// - 92 methods in a fixed order (BRANNOC_GAME_METHODS), names matched case included.
// - The duel methods work on the application's menu duel (IMenuDuel) and the game flow
//   (GameFlow::Get()); without either they answer as a game without a duel does.
// - "UnpauseLoading" lets go of the duel a campaign match's intro holds on the loading screen;
//   without a hold it does nothing.
// - The campaign's questions are about its playing match (CampaignManager2::PlayingMatch), the
//   challenge's about the challenge manager, the tutorial's about the tutorial manager.
// - "DbgWhere" prints the script call stack and removes its argument (nothing without one).
// - Main thread only.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class PlayerAssetStore;

// M: a method of this object.
#define BRANNOC_GAME_METHODS(M)          \
    M(RestartDuel)                       \
    M(RefreshDecks)                      \
    M(ClearRefreshDecks)                 \
    M(EmptyDecks)                        \
    M(ClearEmptyDecks)                   \
    M(CheckContent)                      \
    M(PressStartLogic)                   \
    M(in_game)                           \
    M(RefreshControlDisplay)             \
    M(ResetRefreshControlDisplay)        \
    M(ControlToDisplay)                  \
    M(IsActiveMatchTutorial)             \
    M(IsTutHintActive)                   \
    M(IsActiveMatchChallenge)            \
    M(IsActiveGameMultiplayer)           \
    M(IsActiveGameEncounter)             \
    M(IsActiveGameDovrin)                \
    M(GetActiveCampaignIntroDescription) \
    M(GetActiveCampaignIntroPausedImage) \
    M(GetActiveCampaignIntroTitle)       \
    M(GetActiveCampaignPausedDetails)    \
    M(GetLoadingImageCount)              \
    M(GetLoadingImagePath)               \
    M(GetCardZoomingAmount)              \
    M(LoadingThreadActive)               \
    M(UnpauseLoading)                    \
    M(DisplayAchievements)               \
    M(GetGameType)                       \
    M(IsMatchTypeCampaign)               \
    M(IsMatchTypeRiftwalk)               \
    M(GetCampaignPlane)                  \
    M(GetGameState)                      \
    M(IsMyTurn)                          \
    M(SetupHUD)                          \
    M(GetPlayerTitle)                    \
    M(GetHumanPlayerLargeAvatarId)       \
    M(GetAIPlayerLargeAvatarPath)        \
    M(GetAIPlayerSlimAvatarPath)         \
    M(GetHudIndexFromSlotIndex)          \
    M(GetPlayerIdTeamArrangement)        \
    M(GetNumberOfPlayers)                \
    M(HasPlayerWon)                      \
    M(GetEndGameMessage)                 \
    M(GetEndGameButtonLabels)            \
    M(ToggleInDuelMenu)                  \
    M(ToggleInDuelCheatMenu)             \
    M(EndDuel)                           \
    M(QuitDuel)                          \
    M(ViewEndGameBattlefield)            \
    M(IsEndGameMenuActive)               \
    M(SetQuitDestinationMenu)            \
    M(SetMainCampaignPlane)              \
    M(ResumeLostGame)                    \
    M(IsGameOver)                        \
    M(IsInDuel)                          \
    M(SetChallengeAutoID)                \
    M(startDuel)                         \
    M(startCampaignMatch)                \
    M(GetDeckNameByNumber)               \
    M(GetDeckNameByUID)                  \
    M(GetDeckUIDByNumber)                \
    M(CheckForContentPacks)              \
    M(IsCountryUSAorUK)                  \
    M(DoesGameModeNeedMoreInfoScreen)    \
    M(GetLocalPlayersLastRoll)           \
    M(GetOfferById)                      \
    M(GetOfferMenuById)                  \
    M(GetCurrentPlaneArtData)            \
    M(TurnOrderIsReversed)               \
    M(HighlightDie)                      \
    M(DieSelect)                         \
    M(ReturnDieResult)                   \
    M(TestContent)                       \
    M(IsPracticeMatch)                   \
    M(CanShowUrls)                       \
    M(CanSwapImages)                     \
    M(ClearSealedData)                   \
    M(AddBooster)                        \
    M(GenerateSealedSeed)                \
    M(StartVsTrans)                      \
    M(LoadVsTrans)                       \
    M(StopVsTrans)                       \
    M(StartDuelNow)                      \
    M(EndDuelNow)                        \
    M(GetDeckUID)                        \
    M(IsTavikaMatch)                     \
    M(IsDovrinMatch)                     \
    M(PelwinCallback)                    \
    M(InitPelwinMinigame)                \
    M(DbgWhere)                          \
    M(IsSealedMatch)                     \
    M(GetPendingSave)

class CGameCallBack : public CLuaClass<CGameCallBack> {
public:
    CGameCallBack() = default;
    ~CGameCallBack() override;
    CGameCallBack(const CGameCallBack&) = delete;
    CGameCallBack& operator=(const CGameCallBack&) = delete;
    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "Vor:Qelm_CGameCallBack"; }
    static const char* LuaGlobalName() { return "game"; }
    static const LuaMethodEntry<CGameCallBack>* LuaMethods();
    static size_t MethodCount();
    // The player-asset store "GetPlayerTitle" names the players' titles by and "LoadVsTrans" finds
    // the profile's persona picture in: the front end's unless replaced (an empty function puts
    // the front end's back; null from the source: no titles and no pictures).
    static void SetTitleStore(std::function<const PlayerAssetStore*()> store);
    static const PlayerAssetStore* AssetStore();

    // The decks the deck picker lists, 1-based (plane decks and decks without a display name
    // are left out), and their count.
    static int32_t PlayableDeckCount();
    // The deck-table name of playable deck n; empty out of range.
    static std::wstring PlayableDeckName(int32_t number);

#define BRANNOC_GAME_DECLARE(name) int name(IStack& stack);
    BRANNOC_GAME_METHODS(BRANNOC_GAME_DECLARE)
#undef BRANNOC_GAME_DECLARE
};
