// IFrontEndHost: what the front-end manager and its script objects need of the application
// around them - the application's flags, the display settings and their application, the
// front-end viewport's maker, the loading thread, the game sound manager, the lighting manager,
// the player slots and the other subsystems' menu objects. The windowed shell implements it over
// CGame; tests hand in their own. Every default answers as an application without that part
// would (nothing paused, no sound manager, no player slots).
//
// What a caller must know:
// - Main thread only, except a loader's body, which runs on the loading thread.
// - Loading() runs one loader at a time: the body runs on a worker and returns; the
//   wrapper then clears the current loading thread and the active flag itself (a body never
//   has to), and Poll runs the completion step on the main thread.
#pragma once

#include "engine/system/Thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class IStack;
class CPlayerSlots;
class AutomationManager;
struct qvViewport;
namespace AlienwareFX {
class CLightFX;
}
namespace QV {
class IAchievementsAndStats;
}
namespace VOR {
class CDeckDefinition;
}

// The display settings record the options screens read and apply.
struct FrontEndDisplaySettings {
    bool windowed = true;
    int32_t width = 1280, height = 720;
    uint32_t refresh = 60;
    int32_t antiAliasing = 0; // 0-based index into the anti-aliasing modes
    bool widescreen = true;
    int32_t levelOfDetail = 2;
    bool sfxDetail = true;
};

// The game sound manager as the front-end scripts drive it.
class IFrontEndSound {
public:
    virtual ~IFrontEndSound() = default;
    float musicSetting = 0.75f, effectsSetting = 0.5f, voiceSetting = 0.5f;
    bool musicRequested = false;
    bool musicDisabled = false;
    bool endGameMusicDisabled = false;
    // Applies the volumes to the master channel group and the music channel.
    virtual void ApplyVolumes() = 0;
    virtual void PlaySoundEvent(int32_t event) = 0;
    virtual void PlayMusic(const std::string& track, bool loop) = 0;
    virtual void SwitchMusic() = 0;
    virtual void PlayVoiceover(const std::string& path) = 0;
    // Releases the current voice-over sound and stream when there is one.
    virtual void StopVoiceover() = 0;
    virtual bool VoiceoverPlaying() const = 0;
};

// The application's one loading thread, with the loading state number of the loader running.
// The windowed shell has its own (CGame::StartLoadingThread); FrontEndLoadingThread is the form
// for an application without one.
class IFrontEndLoading {
public:
    virtual ~IFrontEndLoading() = default;
    // False (nothing started) while a loader runs.
    virtual bool Start(std::function<void()> body, std::function<void()> completion, int32_t state) = 0;
    virtual bool Active() const = 0;
    // The loader's state number (the body may set it; the wrapper keeps it).
    virtual std::atomic<int32_t>& State() = 0;
    // Main thread: runs the completion step of a loader that has ended; true when one ran.
    virtual bool Poll() = 0;
    // Waits for the running loader at most timeoutMs; false when it still runs.
    virtual bool Wait(uint32_t timeoutMs) = 0;
};

// One loading thread at a time on a thread of its own.
class FrontEndLoadingThread final : public IFrontEndLoading {
public:
    ~FrontEndLoadingThread() override;
    bool Start(std::function<void()> body, std::function<void()> completion, int32_t state) override;
    bool Active() const override { return m_active.load(); }
    std::atomic<int32_t>& State() override { return m_state; }
    bool Poll() override;
    bool Wait(uint32_t timeoutMs) override;
    // The id of the thread that runs a loader body now, 0 when none.
    static uint64_t CurrentLoadingThread();

private:
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_ended{false};
    std::atomic<int32_t> m_state{0};
    std::function<void()> m_completion;
    QV::Thread m_thread;
};

class IFrontEndHost {
public:
    virtual ~IFrontEndHost() = default;

    // ---- the application's flags --------------------------------------------------------------
    virtual bool ReducedMode() const { return false; } // no menus
    virtual int32_t ProcessorCount() const;
    virtual std::string BuildString() const { return {}; }
    virtual bool Paused() const { return false; } // either pause flag
    virtual bool InVersusTransition() const { return false; }
    // The current language (the "languageDefines" numbers; 1 English).
    virtual int32_t Language() const { return 1; }
    // The console command "Quit" (the shell's).
    virtual void Quit() {}
    // Where the menus' data folder is: "<data root>/Menus".
    virtual std::string DataRoot() const { return "data"; }

    // ---- display ------------------------------------------------------------------------------
    virtual FrontEndDisplaySettings& DisplaySettings() { return m_display; }
    // Changes the device mode and resizes the viewports; the manager then resets its camera.
    virtual void ApplyDisplayMode(const FrontEndDisplaySettings& settings) { m_display = settings; }
    // The front-end viewport (the shell's viewport manager); the default makes a plain one.
    virtual qvViewport* CreateViewport(int id, int width, int height, float nearClip, float farClip,
                                       uint32_t clear, uint32_t clear2);
    virtual void DestroyViewport(qvViewport* viewport);

    // ---- sound volumes kept without a profile -----------------------------------------------------
    // The music and effects volumes (0..1) kept from an earlier run; false when none were kept.
    virtual bool StoredVolumes(float& music, float& effects) const
    {
        (void)music;
        (void)effects;
        return false;
    }
    // Keeps the volumes for the next start (config.cfg).
    virtual void KeepVolumes(float music, float effects)
    {
        (void)music;
        (void)effects;
    }
    // The on/off options (by property name) kept from an earlier run without a profile; empty
    // when none were kept.
    virtual std::vector<std::pair<std::string, bool>> StoredPlayerOptions() const { return {}; }
    // Keeps them for the next start (config.cfg).
    virtual void KeepPlayerOptions(const std::vector<std::pair<std::string, bool>>& options) { (void)options; }
    // The numbered options (GameConfig::PLAYER_NUMBER_KEYS, a volume in percent) kept the same way.
    virtual std::vector<std::pair<std::string, int32_t>> StoredPlayerNumbers() const { return {}; }
    virtual void KeepPlayerNumbers(const std::vector<std::pair<std::string, int32_t>>& numbers) { (void)numbers; }
    // Switches the program to language type 1..12 and keeps it for the next start; false when it
    // cannot (the default: no language switching).
    virtual bool ChooseLanguage(int32_t type)
    {
        (void)type;
        return false;
    }

    // ---- loading thread ---------------------------------------------------------------------------
    virtual IFrontEndLoading& Loading() { return m_loading; }
    // The backdrop's remaining planes (a loader body; none here until the backdrop exists).
    virtual void LoadRemainingPlanes() {}
    // The developer mode "loadSFXViewer": the menus give way to the effect viewer on its saved
    // duel, loaded on the loading thread. False when it cannot start (no viewer here).
    virtual bool LoadSFXViewer() { return false; }

    // The developers' graphical test scene, loaded in place of the front end's menus; false with
    // the reason when nothing started.
    virtual bool LoadGraphicalTestScene(std::string& error)
    {
        error = "no game to load it in";
        return false;
    }

    // ---- other subsystems ---------------------------------------------------------------------------
    virtual IFrontEndSound* Sound() { return nullptr; }
    virtual AlienwareFX::CLightFX* Lighting() { return nullptr; }
    virtual CPlayerSlots* PlayerSlots() { return nullptr; }
    virtual AutomationManager* Automation() { return nullptr; }
    // The automation script to run next (the automation-run flag set, reduced mode cleared).
    virtual void StartAutomationScript(const std::string& path) { (void)path; }
    // The objects of the other subsystems ("DeckManager", "ChallengeAuto", "NetSlot" ...) into the
    // menu script state (an empty stack).
    virtual void PublishMenuObjects(IStack& stack) { (void)stack; }
    // The control-placeholder expansion of display text (none installed: the text unchanged).
    virtual std::wstring ExpandControlPlaceholders(const std::wstring& text) { return text; }
    // The loading screen without the front end: the deck manager's, the player assets' and the
    // decks' box images are released.
    virtual void ReleaseFrontEndImages() {}
    // Before the main menu: the deck manager's deck list is built and the game flow's return
    // flags are carried over.
    virtual void PrepareMainMenu() {}
    // The state field of the first content pack with that id; false when no pack has it.
    virtual bool ContentPackState(int32_t id, int32_t& state) const
    {
        (void)id, (void)state;
        return false;
    }
    // The storefront's achievements service, or none: then the stored answers serve.
    virtual QV::IAchievementsAndStats* Achievements() { return nullptr; }
    // The achievement count reported when there is no storefront service.
    virtual int32_t StoredAchievementCount() const { return 0; }
    // The number of content packs the content-pack list holds.
    virtual int32_t ContentPackCount() const { return 0; }
    // The promo list's ids, in list order (none until the online content lists promotions).
    virtual std::vector<int32_t> PromoIds() const { return {}; }
    // The store locator's result count (none until a search has answered).
    virtual int32_t StoreResultCount() const { return 0; }
    // The deck of the duel player bound to the first player slot on controller seat 0; none
    // without a duel.
    virtual const VOR::CDeckDefinition* SeatZeroDeck() { return nullptr; }
    // Reads the general control bindings and the user's bindings again.
    virtual void ReloadControlBindings() {}
    // The game clock in seconds.
    virtual double GameSeconds() const;
    // Opens a URL in the user's browser: the argument vector of the program to start (never a
    // shell). 0 when it started.
    virtual int SpawnBrowser(const std::vector<std::string>& argv);

private:
    FrontEndDisplaySettings m_display;
    FrontEndLoadingThread m_loading;
};
