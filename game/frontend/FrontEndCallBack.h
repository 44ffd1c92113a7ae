// CFrontEndCallBack: the menus' script object "frontend" (class "Vor:Qelm_CFrontEndCallBack"):
// what the menu scripts ask the front end about the machine, the display, sound, texts, loading
// hints and the application, and how they steer it (show and hide the menus, quit, start
// automation scripts, apply display settings, reassign keys, drive the lighting).
//
// What a caller must know:
// - 111 methods in a fixed order (BRANNOC_FRONTEND_METHODS); each pops its arguments from the
//   front, pushes its results and returns their count; a missing or mistyped argument raises
//   the binding's parameter error before anything changes.
// - The methods answer from the manager and its host: the profile's questions (achievements,
//   advert and promotion flags, deck progress, the social posting status) from the primary
//   profile slot (the first slot holding profile position 0), false or 0 without one; the movies
//   through the renderer's movie layer (FrontEndCallBackProfile.cpp).
// - "TestBrandWad" checks every stated length against the file before it reads through it and
//   mounts the image only when it passes the archive checks.
// - "LaunchBrowser" opens only http and https addresses, through xdg-open started without a
//   shell (the host's SpawnBrowser).
// - Main thread only.
#pragma once

#include "engine/render/DisplayModes.h"
#include "engine/script/LuaClass.h"

#include <cstddef>
#include <string>
#include <vector>

class FrontEndManager;

#define BRANNOC_FRONTEND_METHODS(X)     \
    X(quit)                             \
    X(show_ui)                          \
    X(hide_ui)                          \
    X(playMovie)                        \
    X(isMoviePlaying)                   \
    X(stopMovie)                        \
    X(reset_forced_controllers)         \
    X(activateFrontendViewport)         \
    X(deactivateFrontendViewport)       \
    X(loadSFXViewer)                    \
    X(loadGraphicalTestScene)           \
    X(GetGameAspectRatio)               \
    X(GetFrameRate)                     \
    X(get_num_resolutions)              \
    X(get_resolution)                   \
    X(get_recomended_graphics_settings) \
    X(get_refresh_rates_for_resolution) \
    X(get_aa_mode_name)                 \
    X(get_num_aa_modes)                 \
    X(apply_screen_resolution)          \
    X(get_current_resolution)           \
    X(get_current_refresh)              \
    X(set_music_volume)                 \
    X(set_sfx_volume)                   \
    X(set_tutorial_voiceover_volume)    \
    X(play_sfx_volume_indicator)        \
    X(StopVoiceover)                    \
    X(PlayVoiceover)                    \
    X(IsPlayingVoiceover)               \
    X(PlayMusic)                        \
    X(SwitchMusic)                      \
    X(ReachedStartScreen)               \
    X(TestBrandWad)                     \
    X(FlipLoadingHint)                  \
    X(AcquireLoadingHint)               \
    X(AcquireBannerMsg)                 \
    X(GetLocalisedQ75LogoScreenName)    \
    X(GetLocalisedQ75CarouselLogo)      \
    X(GetNonFadingAnimationName)        \
    X(GetFadingAnimationName)           \
    X(ToggleGuides)                     \
    X(EnableMusic)                      \
    X(EnableEndGameMusic)               \
    X(PlayedLogoThisBoot)               \
    X(LaunchBrowser)                    \
    X(LockPlayers)                      \
    X(UnlockPlayers)                    \
    X(AlienFX_PulseAllLights)           \
    X(AlienFX_WaveAllLights)            \
    X(AlienFX_ColourAllLights)          \
    X(AlienFX_PopEffect)                \
    X(AlienFX_PopAllEffects)            \
    X(StartRemapProcess)                \
    X(GetKeyAssignedToThisGroup)        \
    X(ResetToDefaults)                  \
    X(isProcessingKeyReassignment)      \
    X(SetProcessingKeyReassignment)     \
    X(IsReassignmentError)              \
    X(SetReassignmentError)             \
    X(IsRebindingInProgress)            \
    X(SetRebindingInProgress)           \
    X(GetTextFromVirtualKeyboard)       \
    X(CloseVirtualKeyboard)             \
    X(HasVirtualKeyboardFinished)       \
    X(GetCardDisplayName)               \
    X(GetDeckDisplayName)               \
    X(ShowVirtualKeyboard)              \
    X(GetGlobalAchievementDisplayName)  \
    X(GetGlobalAchievementDisplayDesc)  \
    X(GetGlobalAchievementDisplayHowTo) \
    X(GetAchievementDisplayName)        \
    X(GetAchievementDisplayDesc)        \
    X(GetAchievementDisplayHowTo)       \
    X(GetIsAchievementUnlocked)         \
    X(GetNumAchievements)               \
    X(GetNumAchievementsUnlocked)       \
    X(GetDoesAchievementExistByIndex)   \
    X(AssignInputMethods)               \
    X(GetNumInputDevicesAttached)       \
    X(GetDoWeHaveALovelyAdvertToSee)    \
    X(SetDoWeHaveALovelyAdvertToSee)    \
    X(GetDoWeHavePromoCardScreensToSee) \
    X(SetSeenAllCurrentPromoScreens)    \
    X(IsMouseActive)                    \
    X(ResetLoadingScreenStartTime)      \
    X(GetMarketStoolLocale)             \
    X(GetInfographicLocale)             \
    X(GetStarwardenCardsLocale)         \
    X(NumUnavailablePromoCards)         \
    X(LoadRemaningPlanes)               \
    X(IsLoadingThreadActive)            \
    X(IsDeckCardsUnlocked)              \
    X(ContentPackTesting)               \
    X(WeOnline)                         \
    X(AreWePaused)                      \
    X(GetNumPageResults)                \
    X(AreWeInVsTransition)              \
    X(PopulateAutomationScriptList)     \
    X(GetAutomationScriptByIndex)       \
    X(GetAutomationScriptCount)         \
    X(StartAutomationScriptByIndex)     \
    X(SetAppleKeyboardText)             \
    X(isPlayerProfilerCreated)          \
    X(GetBoosterGraphicLocale)          \
    X(RateGame)                         \
    X(GetFacebookStatus)                \
    X(SetFacebookStatus)                \
    X(SetUserMusicAllowed)              \
    X(ImageExists)                      \
    X(GetLocaleAsciiString)             \
    X(OpenBrowserAtPage)

// The movie file of a script's movie name ("MOVIES\\INTRO_EN.bik"), or its subtitle file for the
// language ("MOVIES\\SUBTITLES\\INTRO_EN_FR.xml"); empty for a name the table does not hold.
std::string FrontEndMoviePath(const std::string& name, bool subtitles, int32_t language);

class CFrontEndCallBack : public CLuaClass<CFrontEndCallBack> {
public:
    explicit CFrontEndCallBack(FrontEndManager& manager) : m_manager(manager) {}
    ~CFrontEndCallBack() override = default;
    CFrontEndCallBack(const CFrontEndCallBack&) = delete;
    CFrontEndCallBack& operator=(const CFrontEndCallBack&) = delete;

    FrontEndManager& Manager() const { return m_manager; }
    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "Vor:Qelm_CFrontEndCallBack"; }
    static const char* LuaGlobalName() { return "frontend"; }
    static const LuaMethodEntry<CFrontEndCallBack>* LuaMethods();
    static size_t MethodCount();

    // Whether a URL may be opened: "http://" or "https://" (any case) and a host, no blanks or
    // control characters.
    static bool IsBrowsableUrl(const std::string& url);
    // The display's width x height list (distinct sizes in the mode list's order) and modes,
    // read once and again after a display change.
    const qvDisplayModes& Modes();
    const std::vector<std::pair<int, int>>& Resolutions();
    void ForgetModes() { m_modesRead = false; }
    // The played-logo flag (process-wide).
    static bool& PlayedLogo();

#define X(name) int name(IStack& stack);
    BRANNOC_FRONTEND_METHODS(X)
#undef X

private:
    FrontEndManager& m_manager;
    bool m_modesRead = false;
    qvDisplayModes m_modes;
    std::vector<std::pair<int, int>> m_resolutions;
};
