// CGame: the application object. It loads the game's content through CGameContent, makes the
// automation manager and the game flow, builds each duel on a loading thread (one at a time,
// behind an atomic flag) and runs frames. Headless (the command line's -headless, and a CGame
// made in code) the frames run on a fixed step of 1/30 s: loading completion, the duel, the
// computer opponent, the automation runner, then the exit check; a run ends when the harness has
// run its queue (or the debug line-up's duel has ended) and prints one result line last.
// Windowed (GameWindow.cpp) Initialise opens the display from config.cfg, makes the viewports,
// the game sound and the front end, loads the content on the front-end loading thread, and Run
// drives GameFrame until the window closes, the game quits or -quit-after passes. A menu duel
// and the watched duel of "-duel -watch" are drawn there as the 3-D table (GameDuelView.cpp).
//
// What a caller must know:
// - ParseGameOptions reads the command line; Run gives the process exit code: for a harness run
//   0 when every script wrote its report without a script error and every assertion held, 1 for
//   anything else (a fatal start-up error too); 0 when the windowed game ends. A bad command
//   line is 2 (ParseGameOptions). The program leaves through ExitProgram.
// - Headless: no window, no sound device, no configuration file written.
// - The windowed game's front end is made by the factory the entry installs (SetFrontEndFactory
//   with CreateFrontEndManager), so this library links no front end.
// - The front end reaches the shell through GetViewports, SetFrontEndCamera, GetDisplaySettings,
//   ApplyDisplayMode, BuildDescription, GetSoundManager, StartLoadingThread, GetFrame()->Lock()
//   and RequestExit.
// - The computer opponent searches single-threaded from the game's thread (the same seed plays
//   the same game) unless -ai-threads; time-outs run on the real clock.
#pragma once

#include "game/automation/AutomationManager.h"
#include "game/automation/AutomationReport.h"
#include "game/automation/ChallengeAutomation.h"
#include "game/automation/DebugMenu.h"
#include "game/automation/DebugMenuDevices.h"
#include "game/automation/UndoBufferAnalyser.h"
#include "game/campaign/CampaignManager2.h"
#include "game/campaign/ChallengeManager.h"
#include "game/decks/DeckManager.h"
#include "game/deckview/DeckCardView.h"
#include "game/online/OnlineInterfaces.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerSlots.h"
#include "game/shell/GameConfig.h"
#include "game/shell/GameContent.h"
#include "game/shell/GameDuel.h"
#include "game/shell/GameFlow.h"
#include "game/shell/InstanceLock.h"
#include "game/shell/LoadingWorker.h"
#include "game/tutorial/MessageBoxTutorialPresentation.h"
#include "game/tutorial/TutorialHooks.h"
#include "game/tutorial/TutorialManager.h"
#include "game/tutorial/TutorialPresentation.h"
#include "game/tutorial/TutorialVoice.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDeckManagerCallBack;
class CSinglePlayerCallBack;
class CGame;
namespace VOR::Metrics {
struct DuelView;
} // namespace VOR::Metrics
class ContentManager;
class CViewportManager;
class NetLobbyProfileSync;
namespace NET {
class CNetWaitingScreenDraw;
} // namespace NET
namespace QV {
class CLubeVideoPictureImages;
class CSteamStorage;
} // namespace QV
class SlotsNetPlayerData;
namespace GAME {
class DuelEffects;
} // namespace GAME
class GameCamera;
class ScreenObserver;
struct ObservedScreen;
class GameFrame;
class GameSoundManager;
class IFrontEndFrame;
class IStack;

namespace AI {
class CComputerOpponent;
}
namespace QV {
class CConfigFile;
}
struct qvViewport;
namespace GFX {
class BoardMarkers;
class DuelHud;
class HintManager;
class CombatPresenter;
class CDuelPresentation;
class DuelHints;
class GfxSettings;
class IBoardHooks;
class MessageBoxManager;
class PersonSeat;
class ScenePickSources;
} // namespace GFX
namespace VOR {
class IPresentationServices;
class CSimpleSeat;
class IComputerOpponent;
class CDuel;
class CQueryAnswerer;
class INetworkServices;
struct DuelServices;
} // namespace VOR

struct GameOptions {
    enum Mode { WINDOWED,
                CONSOLE,
                AUTOMATION,
                LINEUP,
                WATCH,
                LESSON,
                SCREENSHOTS,
                SFX_VIEWER };
    Mode mode = WINDOWED;
    // In a window with sound and config.cfg (the command line's windowed game and its -automation
    // runs); else headless: no window, no sound device, no config.cfg (a CGame made in code too).
    bool windowed = false;
    // "-window" or "-fullscreen" over what config.cfg says; neither: config.cfg's choice.
    bool forceWindow = false;
    bool forceFullscreen = false;
    // "-quit-after S": the windowed game quits as its "Quit" does after S seconds (0: never).
    double quitAfter = 0.0;
    // "-no-menus" (ours): the windowed game without menus (the front end's reduced mode), for
    // measuring what the menus cost.
    bool noMenus = false;
    // "-backdrop-at P" (ours): the front end's camera path held at progress P (0 to 1), so that
    // pictures of the menus come out the same every run; negative: the path moves.
    float backdropProgress = -1.0f;
    // "-config PATH": config.cfg and the language file there instead of $XDG_CONFIG_HOME/Brannoc.
    std::string configFolder;
    // "-instance NAME": the single-instance lock's name (letters, digits, '.', '_', '-').
    std::string instanceName = "Brannoc";
    std::string automationFile;
    std::string resultsFolder = "Automation_Results";
    std::string lineupFile;
    std::string dataRoot = CGameContent::DATA_ROOT;
    // The board's art folder for a drawn duel; empty: data_gfx beside the program (a caller in
    // another folder, such as an in-process test, names it).
    std::string artRoot;
    bool hasSeed = false;
    uint32_t seed = 1;
    double actionTimeout = 300.0;
    double batchTimeout = 0.0;
    int32_t loadWaitMs = 1000;
    bool aiThreads = false;
    // Who plays the menu duel's human seat (ours): by default the person at the window's
    // keyboard once the duel's table is shown, except with -seed, whose runs repeat the rules'
    // interim seat policy; "-person" always the person, "-autoplay" always the policy.
    enum HumanSeat { HUMAN_SEAT_DEFAULT,
                     HUMAN_SEAT_PERSON,
                     HUMAN_SEAT_AUTOPLAY };
    HumanSeat humanSeat = HUMAN_SEAT_DEFAULT;
    // "-duel -watch" (ours): the window plays one duel of two computer seats on the table to its
    // end and prints "winner TEAM, turns N" (or "draw"); 3 when it does not load.
    // "-frames N" caps the run's frames (exit 4 at the cap); "-screenshot-at F:FILE" writes a
    // PNG of the duel's frame F (counted from the first frame the table is drawn, in any windowed
    // duel); "-resize-at F:WxH" (repeatable) applies that display mode at the duel's frame F.
    int64_t frameCap = 0;
    // "-lesson N" (ours): the window plays lesson N (its tutorial id) on the table with the person
    // at the keyboard in its human seat, without menus; each box the lesson shows prints
    // "lesson box shown: KEY" and its end "lesson finished"; 3 when it does not start.
    int32_t lesson = 0;
    // "-zoom-trace" (ours): the person's zoom requests written as "Zoom_Output.txt" in the
    // working folder when the person's duel ends.
    bool zoomTrace = false;
    // "-developer" (ours), on by default in a build with BRANNOC_DEVELOPER: the developers' keys
    // work - the grave key's debug menu in a duel and F9's effect viewer in the main menu. Without
    // it a player's keys never reach them.
    bool developer = false;
    int64_t screenshotFrame = 0;
    std::string screenshotFile;
    // "-screenshotmode FILE": the window draws the job file's card pictures and ends (1 when the
    // file cannot be read); "-screenshot-output DIR" (ours) is the folder the job file's folders
    // are under (the working folder by default).
    std::string screenshotJobs;
    std::string screenshotOutput = ".";
    struct DisplayChange {
        int64_t frame = 0;
        int32_t width = 0, height = 0;
    };
    std::vector<DisplayChange> displayChanges;
    // "-play-card-at F:SEAT:CARD" (ours, repeatable): at the duel's frame F the card named
    // CARD (its card definition) is made for the player of seat SEAT (0-3) and put onto its battlefield
    // ready, a board for pictures at fixed frames; "card played at duel frame F: CARD for seat S"
    // or why not. CARD: letters, digits and '_'.
    struct CardPlay {
        int64_t frame = 0;
        int32_t seat = 0;
        std::string card;
    };
    std::vector<CardPlay> cardPlays;
    // "-person-at F:keep", "-person-at F:close" and "-person-at F:zoom:CARD" (ours, repeatable):
    // at the duel's frame F the person's seat keeps its opening hand, closes its hint box, or its
    // table zooms in on its first battlefield card of that name (as the zoom control over it
    // would); "person at duel frame F: ..." or why not.
    struct PersonStep {
        int64_t frame = 0;
        bool close = false;
        std::string zoomCard; // empty (and not close): keep the opening hand
    };
    std::vector<PersonStep> personSteps;
    // "-observe FILE" (ours): what the screen asks the person, written to FILE as it changes
    // (ScreenObserver.h), for a program that plays through the window's input.
    std::string observeFile;
};

// 0 with the options filled, 2 with the reason for a command line that cannot run.
int ParseGameOptions(int argc, const char* const* argv, GameOptions& options, std::string& error);
const char* GameUsage();

// The process's one way out, from the end of the main loop, a closed window, a quit request or a
// fatal error alike: the application object shuts down (its workers get at most 3 s), then the
// steps the entry registered run in reverse order (the engine's shut-down last), standard output
// is flushed and the process ends with the code. Only the first call shuts down; a call made
// while that runs ends the process at once with its code.
[[noreturn]] void ExitProgram(int code);
// The application object ExitProgram shuts down (the entry's "new CGame"); null before.
void SetExitProgramApplication(std::unique_ptr<CGame> game);
CGame* ExitProgramApplication();
// A step of the shut-down, run after the application object is gone (in reverse order).
void AddExitProgramStep(std::function<void()> step);
// A start-up failure the player must see: the text of the key from the text tables, or the
// literal fallback while there are none (or the key has no text); written to standard error, and
// in a box unless the run is headless or CI is set. An automation run records the failure first.
// Then ExitProgram(1).
[[noreturn]] void FatalStartupError(const char* key, const std::string& fallback);
// The text FatalStartupError shows, and whether it would show a box.
std::string FatalStartupText(const char* key, const std::string& fallback);
bool FatalStartupShowsBox(bool headless);

// The build's "Version.txt" in the data root: the date on the first line, the number on the
// second. False when the file is missing or malformed.
bool ReadVersionFile(const std::string& path, std::string& date, std::string& number);

class CGame : public IAutomationHost, public UndoBufferAnalyser::IHost, public IMenuDuel {
public:
    static constexpr float FRAME_SECONDS = 1.0f / 30.0f;

    explicit CGame(const GameOptions& options);
    ~CGame() override;
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;
    static CGame* Get();

    int Run();
    // The windowed game's start-up (start-up order: language, console, Version.txt, the display
    // mode from config.cfg, the display, viewports and world, the front end, the rules content and
    // the deck manager on the front-end loading thread). False with the reason; a fatal start-up
    // error for the caller to report.
    bool Initialise(std::string& error);
    // What makes the windowed game's front end (the entry installs CreateFrontEndManager); without
    // one Initialise fails.
    using FrontEndFactory = std::unique_ptr<IFrontEndFrame> (*)(CGame& game);
    static void SetFrontEndFactory(FrontEndFactory factory) { s_frontEndFactory = factory; }
    // The front end's current menu (null: none), which the online layer's time metrics read;
    // installed by the entry with the factory.
    using MenuPathSource = const char* (*)();
    static void SetMenuPathSource(MenuPathSource source) { s_menuPath = source; }
    // Shuts down once: false when a loading thread or worker has not ended within 3 s (the game
    // must then not be freed).
    bool Shutdown();

    // ---- the windowed game -----------------------------------------------------------------------
    bool IsHeadless() const { return m_headless; }
    // No menus run (the front end's reduced mode).
    bool IsReduced() const { return m_reduced; }
    CViewportManager& GetViewports() { return *m_viewports; }
    GameSoundManager* GetSoundManager() const { return m_sound.get(); }
    GameFrame* GetFrame() const { return m_frame.get(); }
    const DisplaySettings& GetDisplaySettings() const { return m_display; }
    // The rules content and the rest of the game are made (the front-end loading has completed).
    bool IsContentReady() const { return m_contentReady; }
    // The content packs beside the game data (made at start, scanned once then): null before.
    ContentManager* GetContentManager() const { return m_contentPacks.get(); }
    // Asks for a content scan on its own thread; the frame starts it once the main menu shows with
    // no load, duel or scan running (the window's return to the front asks for one too).
    void RequestContentScan() { m_contentScanWanted = true; }
    bool ContentScanWanted() const { return m_contentScanWanted; }
    // Whether the frame's pointer step left the system pointer shown.
    bool SystemCursorShown() const { return m_cursorShown; }
    // The screen fade (to black): the level moves to the target, a full fade taking the seconds
    // (0: at once), one step a frame; 0 shows the screen, 1 covers it. The overlays read it.
    void FadeTo(float level, float seconds);
    float FadeLevel() const { return m_fadeLevel; }
    const GameConfig& GetConfig() const { return m_gameConfig; }
    // The sound volumes (0..1) a player chose, kept in config.cfg for the next start; false with
    // the reason when the file cannot be written.
    bool KeepVolumes(float music, float effects, std::string& error);
    // The on/off options (GameConfig::PLAYER_OPTION_KEYS) a player chose without a profile, kept
    // in config.cfg the same way; a name not in that list is left out.
    bool KeepPlayerOptions(const std::vector<std::pair<std::string, bool>>& options, std::string& error);
    bool KeepPlayerNumbers(const std::vector<std::pair<std::string, int32_t>>& numbers, std::string& error);
    // The language type (1..12) a player chose, kept in config.cfg.
    bool KeepLanguage(int32_t type, std::string& error);
    // The data root the content, the menus and Version.txt are read from.
    const std::string& DataRoot() const { return m_options.dataRoot; }
    // The folder of config.cfg and the language file.
    const std::string& ConfigFolder() const { return m_configFolder; }
    // Applies a display mode: the device's mode, every viewport's size and the front-end camera's
    // field of view; config.cfg is written with it (never headless). False with the reason.
    bool ApplyDisplayMode(const DisplaySettings& settings, std::string& error);
    // The front end's camera, whose field of view each display mode sets again from its 16:9 value
    // (0: 35 degrees). Null forgets it.
    void SetFrontEndCamera(GameCamera* camera, float degreesAt16By9);
    // The control mappings from "Menus/Configs/Controls.txt" of the data root (a section per
    // control) and the players' devices; the menus name each control CONTROL_<name>. False with
    // the reason; the controls stay as they were then.
    bool LoadControls(std::string& error);
    // The bindings of a data folder into the control layer: the duel's controls file at the
    // controller's ids, the menus' controls after it, the mouse's file over both; the devices
    // assigned. False with the error when the menus' file gives no control.
    static bool LoadControlFiles(const std::string& dataRoot, std::string& error);
    // "number (date)" from Version.txt ("0 (unknown)" without it).
    const std::string& BuildDescription() const { return m_buildDescription; }
    // The front end's two refresh requests, both raised when an award changes what a profile owns
    // (an avatar or a title): 0 the deck screens list their decks again, 1 they empty what they
    // show first. The menus clear each once they have acted on it.
    static constexpr size_t FRONT_END_REFRESH_DECKS = 0;
    static constexpr size_t FRONT_END_EMPTY_DECKS = 1;
    bool FrontEndRefreshRequested(size_t which) const { return which < m_frontEndRefresh.size() && m_frontEndRefresh[which]; }
    void ClearFrontEndRefresh(size_t which)
    {
        if (which < m_frontEndRefresh.size()) m_frontEndRefresh[which] = false;
    }
    void RequestFrontEndRefresh() { m_frontEndRefresh = {true, true}; }
    // The versus transition before a duel: the menus start and stop it, and ask whether it runs.
    void SetVersusTransition(bool on) { m_versusTransition = on; }
    bool InVersusTransition() const { return m_versusTransition; }
    // The loading screen's picture the online content chose ("" for our own screen, which shows
    // none).
    const std::string& LoadingScreenPicture() const { return m_loadingScreenPicture; }
    // Writes config.cfg (never headless); false with the reason.
    bool SaveConfig(std::string& error);
    // The window closed, a quit, or the end of a -quit-after run: the main loop ends with the code.
    void RequestExit(int code)
    {
        m_exitCode = code;
        m_quit = true;
    }
    int ExitCode() const { return m_exitCode; }
    // The front end's "loadSFXViewer": every effect stops, the menus give way to the loading
    // screen and the effect viewer's saved duel loads on the loading thread; the viewer then
    // plays on its table by the window's keys until Escape brings the main menu back. False,
    // with a line on the error output, when it cannot start (effects off, a duel there).
    bool LoadSFXViewerDuel();
    bool SfxViewerFromMenus() const { return m_sfxViewerFromMenus; }
    // An automation run's record of a fatal start-up error: the failed run, its report and the
    // result line. Nothing for other runs.
    void NoteFatalStartupError();
    // The loading flag and the running loader: a loader body and, on the main thread once it has
    // returned, its completion. False while another loader runs.
    bool StartLoadingThread(std::function<void()> body, std::function<void()> completion, int32_t state);
    int32_t LoadingState() const { return m_loadingState.load(); }
    // The loader's state number, which its body may set.
    std::atomic<int32_t>& LoadingStateValue() { return m_loadingState; }
    // Waits at most that long for a running loader to end; false when it still runs.
    bool WaitForLoader(uint32_t timeoutMs);
    // Runs the completion of a loader that has ended (the frame's first step); false when none
    // is due (no loader, or it still runs).
    bool RunLoaderCompletion();
    // True on the thread of the loader that runs.
    static bool OnLoadingThread();

    // ---- IAutomationHost -------------------------------------------------------------------------
    bool IsAutomationRequested() const override { return m_automation != 0; }
    const std::string& SelectedScriptPath() const override { return m_scriptPath; }
    bool IsLoading() const override { return s_loading.load(); }
    VOR::CDuel* GetDuel() override { return m_duel.get(); }
    void StartScriptDuel(const VOR::CDuelConfig& setup, uint32_t seed) override;
    void LeaveDuel() override;
    void RequestQuit() override { m_quit = true; }
    void SetDebugSwitches(bool on) override;
    float GameSeconds() const override;
    void ForceMenuControl(int32_t control, bool controllerType) override;
    bool TakeForcedControlsReset() override;
    // In the window the back buffer is saved as a JPEG file after the next frame has been drawn;
    // headless (no renderer) the screenshot is recorded as asked for and counts as taken at once.
    void RequestScreenshot(const std::string& path) override;
    bool TakeScreenshotTaken() override;
    // The screenshots asked for, in order.
    const std::vector<std::string>& ScreenshotsAsked() const { return m_screenshotsAsked; }

    std::string WriteCrashReport() override;
    void ApplyPlayerProfile(int32_t progressState) override;
    void SelectScript(const std::string& path) override
    {
        m_scriptPath = path;
        m_automation = 1;
    }

    // ---- UndoBufferAnalyser::IHost -----------------------------------------------------------------
    void LoadSavedDuel(const std::string& path) override;

    // What front-end scripts pressed, in order (a negative number: forced without the controller
    // type), and the controller type the menus would report (1 "controller" once forced).
    const std::vector<int32_t>& GetForcedControls() const { return m_forcedControls; }
    int32_t GetMenuControllerType() const { return m_menuControllerType; }
    const DebugSwitches& GetDebugSwitches() const { return m_switches; }
    // The switches the cheats object sets.
    DebugSwitches& DebugSwitchesOfCheats() { return m_switches; }
    DebugMenu* GetDebugMenu() const { return m_debugMenu.get(); }
    // A developer's run (-developer, or a BRANNOC_DEVELOPER build): the developers' keys work.
    bool DeveloperMode() const { return m_options.developer; }
    AutomationManager* GetAutomation() const { return m_manager.get(); }
    // The menus' script objects of the harness ("UBA", "ChallengeAuto"), published into the menu
    // script state once the front end has one.
    UndoBufferAnalyser* GetAnalyser() const { return m_analyser.get(); }
    ChallengeAutomationCallback* GetChallengeAutomation() const { return m_challengeAuto.get(); }
    bool IsChallengeAutomation() const { return m_challengeAutomation; }
    // The eight player slots' two in-use words each, and the slot the last script took.
    using SlotInUse = std::array<std::array<int32_t, 2>, PLAYER_SLOT_COUNT>;
    SlotInUse& SlotsInUse() { return m_slotInUse; }
    int32_t GetAutomationSlot() const { return m_automationSlot; }
    CPlayerSlots* GetPlayerSlots() const { return m_slots.get(); }
    // The slot's player gets a fresh options record.
    void ResetUserOptions(int32_t slot);
    campaign::ChallengeManager& GetChallenges() { return m_challenges; }
    // The deck editor, over the slots' seat-0 and active players.
    DeckManager* GetDeckManager() const { return m_decks.get(); }
    // The deck editor's card view; null without a display.
    DeckCardView* GetDeckCardView() const { return m_deckView.get(); }
    CampaignManager2& GetCampaigns() { return m_campaigns; }
    // The deck screens' script object over the deck editor (made with it).
    CDeckManagerCallBack* GetDeckScript() const { return m_deckScript.get(); }
    // Puts the menus' script objects into the state of an empty stack: "DeckManager", "UBA",
    // "ChallengeAuto". The front end calls it on its menu script state; nothing before start-up.
    void PublishMenuObjects(IStack& stack);
    // Where deck archives received from other players are kept ($XDG_DATA_HOME/Brannoc/DATA_DECKS
    // when the game was made), mounted as a data source at start and on every deck reload.
    const std::string& ReceivedArchiveFolder() const { return m_receivedFolder; }
    // Mounts the received archives not mounted yet and reads every deck and unlock file again.
    // The number of decks in the table.
    int32_t ReloadDecksAndUnlocks();
    // The tutorial lessons, driven once per duel frame while one runs. Its world is the running
    // duel (seats, idle state), the voice channel over the sound system and the console.
    tutorial::TutorialManager* GetTutorial() const { return m_tutorial.get(); }
    tutorial::ITutorialWorld* GetTutorialWorld() const;
    // The lessons' voice channel: the voice-over actions play the driver's loaded sounds on it.
    tutorial::TutorialVoice* GetTutorialVoice() const { return m_tutorialVoice.get(); }
    // The handlers of the action kinds and the optional actions; null: none (every action is
    // reported and completes at once). Owned by the caller, kept until replaced.
    void SetTutorialActions(tutorial::ITutorialActions* actions);
    // The language the lessons are read in (the voice-over and infographic folders); 0, as at
    // start: the program's language (English while it is unset).
    void SetTutorialLanguage(int32_t language) { m_tutorialLanguage = language; }
    // The lesson inside the duel (the rules' tutorial services) and what it asks of the screen,
    // recorded while the game runs without one.
    tutorial::TutorialHooks* GetTutorialHooks() const { return m_tutorialHooks.get(); }
    // What the lesson asks of the screen: the duel's boxes while the lesson's duel is drawn with
    // the person's seat, else the record.
    tutorial::RecordingTutorialPresentation* GetTutorialPresentation() const
    {
        return m_lessonBoxes ? m_lessonBoxes.get() : m_tutorialPresentation.get();
    }
    // The lesson's human seat becomes the person's seat on the presentation, with the lesson's
    // controller hooks (GameTutorial.cpp). False without a running lesson with its duel and
    // player, when a seat is attached, or when the seat is auto-played (MenuHumanSeatIsPerson).
    bool AttachLessonPersonSeat(GFX::CDuelPresentation& presentation);
    // Starts the lesson of that id and loads its duel: the lesson's human deck for the local
    // human of team 0, its computer deck and persona for team 1, the lesson's first player. False
    // when there is no such lesson or a duel loads already. Frames then run through
    // RunTutorialFrame until the duel is over or the lesson has no action left.
    bool StartTutorialDuel(int32_t id, uint32_t seed);
    // One frame of the game while a lesson plays: the duel, the lesson's driver and its forced
    // card hint. False while the duel still loads; the reason is in TutorialLoadError when it
    // did not load.
    bool RunTutorialFrame();
    const std::string& TutorialLoadError() const { return m_tutorialLoadError; }
    // A lesson the tutorial menu started: its duel loads as StartTutorialDuel's, with the
    // person at the table; when it is finished the profile keeps it and the single-player menu
    // comes back. False when the lesson does not start.
    bool StartMenuLesson(int32_t lessonId);
    // Leaves the menu's lesson unfinished (the person quit it): its duel goes, the menus return.
    void LeaveMenuLesson();
    bool MenuLessonRunning() const { return m_menuLesson; }
    // The lesson of that id is finished: the lessons' campaign keeps it as its node's win in the
    // primary profile's progress, which is saved. False when no node names the lesson or no
    // profile is signed in to keep it.
    bool RecordLessonFinished(int32_t lessonId);

    // ---- IMenuDuel (GameDuel.cpp) -----------------------------------------------------------------
    bool StartMenuDuel(const MenuDuelSetup& setup, std::string& error) override;
    bool RestartMenuDuel(std::string& error) override;
    void QuitMenuDuel() override;
    void EndMenuDuel() override;
    VOR::CDuel* MenuDuel() override;
    VOR::CDuel* PersonDuel() override;
    VOR::CPlayer* MenuHuman() override;
    const MenuDuelSetup& LastSetup() const override { return m_menuSetup; }
    const MenuDuelResult& LastResult() const override { return m_menuResult; }
    bool IsDuelLoading() const override;
    bool AutoPlaysHuman() const override;
    int32_t DrawnTableLayoutKind() const override;
    const GFX::DuelHud* ShownDuelHud() const override;
    // The same HUD, for the HUD scripts' presses on its buttons (null while none is drawn).
    GFX::DuelHud* DrawnDuelHud() { return const_cast<GFX::DuelHud*>(ShownDuelHud()); }
    // The menu duel's human seat (or a network duel's NetworkPerson) becomes the person's seat on
    // the duel's presentation (its board hooks go on behind the controller's): the rules wait on
    // it, and its input slot is the keyboard's. False, leaving the interim seat, without a
    // running menu or network duel or its human, when another seat is attached, or when the seat
    // is auto-played (MenuHumanSeatIsPerson).
    bool AttachMenuPersonSeat(GFX::CDuelPresentation& presentation, GFX::IBoardHooks* next = nullptr);
    // Back to the interim seat (before the presentation goes).
    void DetachMenuPersonSeat();
    // The developers' graphical test scene: the saved duel "Graphical_test_scene.VKT" of the
    // folder (the art root when empty), else of the game's data folders, loaded on the loading
    // thread behind the loading screen and shown as a menu duel the computer plays on both
    // seats. The menus' Concede leaves it (nobody wins), and its end returns to the front end as
    // a menu duel's does. False with the reason, nothing started, when a duel loads or runs or
    // the scene is not there; a scene that does not restore is logged and the main menu shows.
    bool LoadGraphicalTestScene(std::string& error, const std::string& folder = std::string());
    // The running (or loading) menu duel is the graphical test scene.
    bool InGraphicalTestScene() const { return m_testScene; }
    // The presentation the next menu duels play to (null: none): a menu duel handed over from
    // its loading gets the person's seat on it before its first update, so that the person
    // decides on the opening hand. Set by the duel's view before the duel loads; cleared before
    // the presentation goes.
    void SetMenuPersonPresentation(GFX::CDuelPresentation* presentation) { m_personPresentation = presentation; }
    // The presentation of the drawn duel the person plays (null: none drawn).
    GFX::CDuelPresentation* MenuPersonPresentation() const { return m_personPresentation; }
    GFX::PersonSeat* MenuPersonSeat() { return m_personSeat.get(); }
    // The planar die's model on the person's table highlighted, or no longer (as the person's
    // mouse pointer does while it rests on the die, and until the pointer picks again): false
    // without the person's attached seat or a duel with planes.
    bool HighlightMenuDie(bool on);
    // The battlefield of a menu duel that is over stays on the table while the person views it:
    // on, the duel is not left when its game-over time runs out, until it is switched off again
    // (or the duel is quit or ended). Only a menu duel that is over and not yet being left can be
    // viewed; switching off always takes. Whether the battlefield is viewed now.
    bool ViewEndGameBattlefield(bool on);
    bool EndGameBattlefieldViewed() const { return m_endGameViewed; }
    // The duel's result as its hint manager decided it, for the end-of-duel screen: the result
    // code (1 victory, 2 defeat, 3 failure, 4 draw) picks the screen's picture from the
    // game-over art of the current language ("" for any other code), and the text is kept for
    // the screen's message. Kept until the next duel's boxes are attached. The picture's name is
    // the menus' text property END_GAME_IMAGE_PROPERTY, and the menus keep the picture loaded
    // while it is chosen (the duel's art goes with its table, before the screen shows).
    void SetGameOverImage(int32_t code, const std::wstring& text);
    int32_t GameOverCode() const { return m_gameOver.code; }
    const std::wstring& GameOverText() const { return m_gameOver.text; }
    const std::string& GameOverImage() const { return m_gameOver.image; }
    bool GameOverImageHeld() const { return m_gameOver.imageHeld; }
    // The end-of-duel menu the hint manager chose ("" before a result).
    const std::string& EndGameMenuPath() const { return m_gameOver.menuPath; }
    // The menus' text property that holds the chosen picture's name ("" for none), and the menu
    // of a local team's loss in a duel the others play on.
    static constexpr const char* END_GAME_IMAGE_PROPERTY = "end_game_image";
    static constexpr const char* DISMISSABLE_GAME_OVER_MENU = "menus.end_game.dismissable_gameover";
    // The hints and questions of the drawn duel's boxes (null while none are attached).
    GFX::DuelHints* DrawnDuelHints();
    // Closes every player's zone browser on the duel's table (the result shows over the board).
    void CloseZoneBrowser(bool restoreMenu);
    // The duel's HUD chooses again the local human whose buttons it shows (the first one still
    // in the game); false while no HUD is drawn for the duel (GameDuelView.cpp).
    bool ChooseDuelHudPlayer();
    // ---- the debug menu's reach (GameDebug.cpp) -----------------------------------------------
    // The card the local person points at in the running duel: the object under their seat's
    // reticule on the table, else the card the mouse pointer hovers; null without either.
    VOR::CObject* PointedCard() const;
    // The object's card model on the board shows its highlight, or stops showing it; false
    // without a board model.
    static bool DebugToggleCardHighlight(VOR::CObject* object);
    // The foil and watermark looks of the object's card model flipped (false: no model).
    static bool DebugToggleCardFoil(VOR::CObject* object);
    static bool DebugToggleCardWatermark(VOR::CObject* object);
    // The computer opponent of the duels (null before the player data is made).
    AI::CComputerOpponent* GetComputerOpponent() const { return m_computer.get(); }
    // Whether a person would take the seat: -person, or by default a window without -seed.
    bool MenuHumanSeatIsPerson() const;
    // This machine's first human seat of a running network duel (null: none), which the person
    // plays when MenuHumanSeatIsPerson.
    VOR::CPlayer* NetworkPerson() const;
    void SetMenuHumanSeat(GameOptions::HumanSeat seat) { m_options.humanSeat = seat; }
    // A campaign match whose intro has a paused picture holds its loaded duel on the loading
    // screen (loading done, the duel not entered) until the person continues. Headless and
    // automation runs have nobody at the screen and never hold, unless a test seats one.
    bool IsLoadingPaused() const { return m_loadingPaused; }
    // Lets the held duel go: the next duel pass enters it. False (nothing changes) without a hold.
    bool UnpauseLoading();
    // Tests: a person stands at the loading screen even headless or in automation.
    void SetPersonAtLoadingScreen(bool person) { m_personAtLoadingScreen = person; }
    // Headless, after Run: one frame of the game as the windowed game runs it (the duel pass, the
    // harness, the network, the end of the frame), on the fixed step.
    void RunHeadlessFrame() { runFrame(); }

    // ---- the duel's view (GameDuelView.cpp) -------------------------------------------------------
    // In the window a menu duel and a watched duel play to the duel presentation, made before the
    // duel loads; once loaded the board's scene is drawn through the duel viewport from the duel
    // camera of the first seat a local human holds (else seat 0). Main thread only.
    // The table, its cameras, the coin and the faces of the duel's cards; false with the reason
    // (the duel then plays on undrawn).
    bool LoadPlayfield(std::string& error);
    // Once a frame after the duel's update: the HUD's full update, the scene pass, the late pass.
    void UpdateDuelPresentation();
    // The scene pass: rows, browser, reticules, the coin toss and the table view (the
    // presentation's update), the board's scene, then the HUD's update unless held.
    void UpdateDuelView();
    // The HUD's pass of the frame, in the duel's pass: the HUD hook, the network's portraits, the
    // notes and the tooltip.
    void RenderDuelHud();
    // The in-duel message pass, after the menus have drawn: the message boxes (when there is a
    // manager) and the context menu, over the menus' screens. Only in a frame whose duel pass
    // drew the HUD.
    void RenderDuelMessages();
    // The duel's cameras, viewport and table objects go (the presentation stays with its duel).
    void ReleaseDuelView();
    // The display device was made again (a display mode change): the faces are built again.
    void OnDisplayDeviceReset();
    // The HUD's own passes, installed by the HUD when it exists (each may be null).
    struct DuelHudHooks {
        std::function<void(bool full)> update; // true from UpdateDuelPresentation, false from UpdateDuelView
        std::function<void()> render;          // in RenderDuelHud, under the menus and the boxes
        std::function<bool()> held;            // a presentation hold: the scene pass skips the HUD
    };
    void SetDuelHudHooks(DuelHudHooks hooks);
    // The presentation's longest delay (0 while no duel is drawn).
    float GetLongestPresentationDelay() const;
    // Whether the table of the running duel is drawn.
    bool IsDuelViewLoaded() const;
    // The seat whose duel camera the drawn table is seen through (the first local human's).
    int32_t DuelViewSeat() const;
    // The drawn duel's presentation settings (its hot spots, arrows...), null while none is drawn.
    const GFX::GfxSettings* DuelSettings() const;
    // The drawn table's markers (reticules, piles...), null while no table is drawn.
    const GFX::BoardMarkers* DuelMarkers() const;
    // The drawn duel's combat presentation, null while no duel is drawn.
    const GFX::CombatPresenter* DuelCombat() const;
    // A player left the running duel: the drawn combat presentation finishes an entry of its
    // without it. Nothing while no duel is drawn.
    void DuelPlayerLeft(const VOR::CPlayer& player);
    // The libraries' piles on the drawn table: a player's pulse (null: every seat's) and whether
    // the piles show at all; nothing while no table is drawn.
    void PulseDuelLibrary(const VOR::CPlayer* player, bool on);
    void ShowDuelLibraries(bool shown);
    // The card special effects of the drawn duels (null in a program without a window).
    GAME::DuelEffects* Effects() const { return m_effects.get(); }

private:
    class Shell;
    class WindowHost;
    struct DuelView;
    struct DuelViewDeleter {
        void operator()(DuelView* view) const; // GameDuelView.cpp, where the record is complete
    };
    struct DuelEffectsDeleter {
        void operator()(GAME::DuelEffects* effects) const; // GameDuelView.cpp
    };
    std::unique_ptr<DuelView, DuelViewDeleter> m_duelView;
    // Declared after the view, so they go first at the end: their lumps and the presentation's
    // hook go while the table and the presentation are still there.
    std::unique_ptr<GAME::DuelEffects, DuelEffectsDeleter> m_effects;
    // The drawn table's cards tell the arrows and the effects before their lumps go.
    void installFaceLeaving();
    // The presentation a windowed duel of that type plays to, made before it loads (none
    // headless, or when the board's art cannot be mounted).
    VOR::IPresentationServices* prepareDuelPresentation(int32_t gameType);
    // Whether a windowed duel of that type is drawn on the table.
    bool isDrawnDuelType(int32_t gameType) const;
    // A lesson's duel is the campaign's game type 0.
    static constexpr int32_t TUTORIAL_GAME_TYPE = 0;
    // The presentation goes after its duel.
    void dropDuelPresentation();
    // The presentation services of a duel nobody draws: the in-game menu still holds it (an
    // automation or analyser duel keeps the rules' own; null).
    static VOR::IPresentationServices* undrawnDuelPresentation(int32_t gameType);
    // The message boxes of a person's seat in the drawn duel: attached once the duel is handed
    // over with the seat (its questions then open boxes), detached before the duel goes.
    void attachDuelMessageBoxes();
    void tellDuelAdvice();
    void attachDuelHud(float width, float height);
    // The object tooltip beside the person's pointer, made with the boxes (their fonts), and the
    // pointer's hover timer's hooks on it.
    void attachDuelTooltip(float width, float height);
    void wireDuelTooltip(GFX::ScenePickSources& pick);
    // The person's mouse pointer over the drawn duel: what lies under the cursor picked through
    // the duel viewport's rays and the hot spots, once a frame after the table view's update.
    void duelMousePass();
    // "-observe": the frame's screen written when it changed (GameObserve.cpp); the duel's part
    // of it from the duel view (GameDuelView.cpp).
    void observeFrame();
    void observeDuel(ObservedScreen& out);
    // The duel view's parts the observer reads (each null while not there).
    struct ObservedDuelParts {
        GFX::CDuelPresentation* presentation = nullptr;
        GFX::ScenePickSources* pick = nullptr;
        qvViewport* viewport = nullptr;
        GFX::DuelHud* hud = nullptr;
        GFX::MessageBoxManager* boxes = nullptr;
        GFX::HintManager* hints = nullptr;
        GFX::GfxSettings* settings = nullptr;
    };
    ObservedDuelParts observedDuelParts();
    // The players' spots on the table as the frame's player hot spots (id 0, kind 10), active
    // while the person's attacker waits for the player it attacks.
    void registerPlayerSpots();
    // The action-info box for the person at this machine: what another side is busy with.
    void updateActionInfo();
    // The table's combat presentation runs as the person's options say (see below).
    void updateCombatOption();
    void attachContextMenu();
    // Gives the boxes' host the person's seat, the hints and (once it exists) the lesson's boxes.
    void wireDuelBoxes(tutorial::MessageBoxTutorialPresentation* lesson);
    void detachDuelMessageBoxes();
    // The person's targeting arrows and payment preview on the drawn table: made once the table
    // and the seat's hints are there, aimed each frame, dropped before the table or seat goes.
    void duelArrowsFrame();
    // The person's perspective and reveal notes, after the HUD.
    void drawDuelNotes();
    // The person's last-played display's arrows and their hot spots.
    void drawScrollArrows();
    void dropDuelArrows();
    // The person's table camera over the loaded table's seat cameras, handed to the person's
    // seat (made once a table and a seat are there); dropDuelCamera puts a lifted camera back
    // and takes it from the seat.
    void duelCameraFrame();
    void dropDuelCamera();
    // The duel view's frame: the playfield loaded once the duel is there, the passes, the
    // display changes and the picture asked for.
    void duelViewFrame();
    void saveDuelViewPicture();
    // The command line's person step: keep the opening hand (empty), or zoom the person's table
    // in on its first battlefield card of the name. Whether it acted.
    bool personStep(const GameOptions::PersonStep& step);
    // Once a frame: the person's zoom of the command line, once its reticule is on the card.
    void tryPendingZoom();
    // "-duel -watch": the duel started once the content is there, its end and the frame cap.
    void watchFrame();
    // "-sfx-viewer": the effect viewer on its saved duel, stepped and played by the keys.
    void sfxViewerFrame();
    // The viewer's saved duel loading onto the drawn table; false when no loader started.
    bool startSfxViewerDuel();
    // The viewer run from the menus ends: its duel goes and the main menu comes back.
    void leaveSfxViewer();
    bool m_sfxViewerFromMenus = false;
    // What the effect viewer's lines last told: its effect, play location and plays.
    int m_sfxViewerShownEffect = -1;
    int m_sfxViewerShownLocation = 0;
    int m_sfxViewerShownPlays = 0;
    void lessonFrame();     // the lesson of "-lesson N" started, and the run ended with it
    void menuLessonFrame(); // the tutorial menu's lesson watched to its end
    // The words after a finished lesson's line: kept, or why not.
    const char* lessonKeptWords(bool kept) const;
    bool m_menuLesson = false;
    bool m_menuLessonSeen = false;
    int32_t m_menuLessonId = -1;
    std::unique_ptr<CSinglePlayerCallBack> m_singlePlayer;
    bool m_watchStarted = false;
    bool m_lessonStarted = false;
    bool m_lessonSeen = false;    // the lesson ran in this run
    bool m_lessonDecided = false; // its duel was over with nothing of the lesson left to run
    std::chrono::steady_clock::time_point m_watchStart;
    void noteMenuDuelResult();
    void menuDuelBeforeUpdate();
    void menuDuelAfterUpdate();
    void menuDuelLeft();
    // A menu duel left while it loaded goes once it has loaded; true when it went.
    bool dropLoadedMenuDuel();
    friend class WindowHost;
    bool initialise(std::string& error);
    // The part of initialise after the content has loaded (on the main thread).
    bool initialiseAfterContent(std::string& error);
    // Slot 0 is the one the front end works for; a profile listed from an earlier run signs in there.
    void signInListedProfile();
    // The personas every profile made or read from now on copies: the data's persona files.
    void installPersonaSource();
    bool loadContent(std::string& error);
    // The windowed start: the data root mounted on the main thread, the rest on the loader.
    bool loadMountedContent(std::string& error);
    int runWindowed();
    // "-screenshotmode": the batch of card pictures in place of the normal frames (GameScreenshots.cpp).
    int runScreenshotMode();
    bool openDisplay(std::string& error);
    void readVersion();
    void loadConfig();
    // "-backdrop-at": the front end's camera path held where the option puts it.
    void holdBackdrop();
    void updateFrontEndFlow();
    void windowedDuelPass();
    void windowedAfterFrame();
    // After the frame has been drawn: the screenshot asked for is saved.
    void saveScreenshot();
    void closeWindowed();
    void shutdown();
    void runFrame();
    // The debug menu's quick load: asked for in a frame, started at the next duel pass.
    bool requestQuickLoad();
    void startQuickLoad();
    std::vector<std::string> computerDiagnostics(VOR::CDuel& duel) const;
    // The pointed card and the computer opponent's switches (GameDebug.cpp).
    void bindDebugMenuServices(DebugMenuServices& services);
    // The frame's duel pass (loading completion, the duel, the deck editor's hand-overs), and
    // what follows the automation runner (a duel left, the frame count).
    void duelPass();
    void afterDuelPass();
    void startDuelLoading(const VOR::CDuelConfig& setup, uint32_t seed, int32_t gameType);
    // A saved duel (a host file) loaded as a duel of the game type, at the difficulty when it is
    // 0 or more (a save holds none); false when no loader started.
    // drawn: on the table, its events heard by the statistics and the effects, when its type is drawn.
    bool loadSavedDuel(const std::string& path, int32_t gameType, int32_t difficulty = -1, bool drawn = false);
    // The same with the restore of the loader's own (it runs on the loading thread).
    using DuelRestore = std::function<std::unique_ptr<VOR::CDuel>(const VOR::DuelServices&, std::string& error)>;
    bool loadRestoredDuel(DuelRestore restore, int32_t gameType, int32_t difficulty, bool drawn);
    // Challenge number `position`: selected for seat 0, its saved duel loading.
    bool loadChallengeDuel(int32_t position, std::string& error);
    // The campaign's hooks into the flow, the backdrop, the duel and the profiles, and the
    // encounter with the id loaded from its saved duel as a duel of the type (GameCampaign.cpp).
    void bindCampaignHooks();
    bool loadEncounterDuel(int32_t id, int32_t gameType, std::string& error);
    void completeLoading();
    // Called by the loading thread as its last touch of the game: the flag drops and a main loop
    // waiting for it wakes.
    void finishLoading();
    // On the loading thread, when a duel's load threw: the load ends as failed.
    void loadThrew(const std::string& what);
    // The main loop has nothing to do while a duel loads: it sleeps until the loader ends or the
    // time passes (whichever comes first).
    void waitForLoader(std::chrono::milliseconds limit);
    void tearDownDuel();
    class TutorialWorld;
    class TutorialActions;
    void createTutorial();
    void destroyTutorial();
    // The received archives of the folder not mounted yet; refusals go to the error output.
    int32_t mountReceivedArchives();
    // The network game (GameNetwork.cpp): started with the shell, one update a frame, and the
    // duel its match asks for loaded as any other.
    void startNetwork();
    void networkFrame();
    // The duel's notices of departed participants (taken over, or left the duel): each shows its
    // text with the participant's name for 3 s.
    void UpdateDuelNotices();
    // Loads the slot's profile for a network game: a profile loaded already stays (with what it
    // has not saved); with the storefront logged on its user's cloud profile is bound to the slot
    // (made when the account has none), else the slot's own profile is read. False for a slot
    // outside 0..7.
    bool LoadPlayerProfile(int32_t profile);
    void networkDuelLoaded(bool loaded);
    void networkDuelGone();
    // The opening hands of a network duel, one frame of them before its update: true while the
    // rules' update waits for some seat's decision.
    bool networkDuelHeld();
    // The participants' portraits over a drawn network duel, masked, at the HUD's default player
    // spots (this machine's players at the first, the others at the next ones).
    void drawNetworkPortraits();
    void stopNetwork();
    // Whether the person or the program asked to end it (a closed window, "Quit", the end of a
    // -quit-after run): the exit is requested then. The frames and the network's waits ask.
    bool exitAsked();
    // The window's part of it: closed or gone, or the -quit-after time passed.
    bool windowExitAsked();
    VOR::INetworkServices* networkServices(int32_t gameType);
    // The online layer (GameOnline.cpp): started after the network game, one step a frame
    // (time metrics, then the services), the duel's begin and every change of flow state, and
    // stopped before the network game at exit.
    void startOnline();
    void onlineFrame(float seconds);
    // The inactive window's frame: requests and service states go on, no time is counted.
    void onlineInactiveFrame(float seconds);
    // The loading screen's picture from the mounted adverts, chosen again after each mount and
    // refresh; published to the menus as "loading_screen_image" ("" for the built-in screen).
    void chooseLoadingScreen();
    std::string m_loadingScreenPicture;
    std::array<bool, 2> m_frontEndRefresh = {};
    bool m_versusTransition = false;
    void onlineDuelBegun();
    void stopOnline();
    VOR::Metrics::DuelView onlineDuelView() const;
    std::unique_ptr<VOR::Metrics::INetworkStatus> m_onlineNetwork;
    std::unique_ptr<VOR::Metrics::IPlayerProfiles> m_onlineProfiles;
    bool m_onlineStarted = false;
    static inline MenuPathSource s_menuPath = nullptr;
    int runAutomation();
    int runLineUp();
    int finishAutomation();

    GameOptions m_options;
    bool m_shutDown = false;
    bool m_reduced = false;
    int m_exitCode = 0;
    GameConfig m_gameConfig;
    std::string m_configFolder;
    bool m_keepConfigFile = false; // it exists but could not be read: never written over
    DisplaySettings m_display;
    std::string m_buildDescription = "0 (unknown)";
    std::unique_ptr<CViewportManager> m_viewports;
    GameCamera* m_frontEndCamera = nullptr;
    float m_frontEndCameraDegrees = 0.0f;
    std::unique_ptr<GameSoundManager> m_sound;
    std::unique_ptr<IFrontEndFrame> m_frontEnd;
    // The video-chat pictures as the menus' textures (windowed only; freed before the display).
    std::unique_ptr<QV::CLubeVideoPictureImages> m_videoPictureImages;
    std::shared_ptr<WindowHost> m_windowHost; // shared: its type is complete in GameWindow.cpp only
    std::unique_ptr<GameFrame> m_frame;
    bool m_displayOpen = false;
    bool m_consoleStarted = false;
    bool m_contentReady = false;
    float m_fadeLevel = 0.0f, m_fadeTarget = 0.0f, m_fadeSeconds = 0.0f;
    void advanceFade(float seconds);
    // The frame's pointer step, and its content-pack steps (a finished scan taken over, a wanted
    // one started).
    void updateCursor();
    void pollContentScan();
    void takeOverContentScan();
    bool m_cursorShown = true;
    std::unique_ptr<ContentManager> m_contentPacks;
    bool m_contentScanWanted = false;
    bool m_hadFocus = true;
    bool m_mainMenuShown = false;
    double m_startSeconds = 0.0;
    std::atomic<int32_t> m_loadingState{0};
    std::function<void()> m_loaderCompletion; // runs on the main thread once the loader has ended
    std::string m_contentError;
    uint8_t m_automation = 0;
    std::string m_scriptPath;
    bool m_headless = true;
    bool m_network = false;      // the network game started
    bool m_netTransport = false; // the storefront's transport was started by the network game's start
    std::unique_ptr<SlotsNetPlayerData> m_netPlayerData;
    std::unique_ptr<NetLobbyProfileSync> m_netProfiles;
    std::unique_ptr<NET::CNetWaitingScreenDraw> m_netWaitScreen; // the waits' screen, never headless
    std::wstring m_duelNotice;                                   // the departure notice the duel shows now, empty for none
    std::atomic<bool> m_quit{false};
    static std::atomic<bool> s_loading;
    static inline FrontEndFactory s_frontEndFactory = nullptr;
    std::mutex m_loadMutex;
    std::condition_variable m_loadDone;

    CGameContent m_content;
    std::unique_ptr<QV::CConfigFile> m_config; // the general configuration the duels play on
    GameFlow m_flow;
    DebugSwitches m_switches;
    CSystemDateTime m_dateTime;
    std::unique_ptr<AutomationReport> m_reports;
    std::unique_ptr<AutomationManager> m_manager;
    std::unique_ptr<Shell> m_shell;
    std::unique_ptr<AI::CComputerOpponent> m_computer;
    std::unique_ptr<VOR::IComputerOpponent> m_harnessComputer; // the one scripted duels see
    std::unique_ptr<VOR::CQueryAnswerer> m_answerer;
    // The player slots with their profiles, the rules' questions about them, and the campaign's
    // challenges and encounters judged on every duel frame.
    std::unique_ptr<QV::CSteamStorage> m_cloudStorage; // the storefront user's cloud profiles (outlives the slots)
    std::unique_ptr<CPlayerSlots> m_slots;
    SlotInUse m_slotInUse = {};
    int32_t m_automationSlot = -1;
    std::unique_ptr<CPlayerData> m_playerData;
    std::unique_ptr<CDuelStatistics> m_statistics;
    CampaignManager2 m_campaigns;
    campaign::ChallengeManager m_challenges;
    // The deck editor's card view (windowed only); made before and gone after the manager that
    // draws into it.
    std::unique_ptr<DeckCardView> m_deckView;
    std::unique_ptr<DeckManager> m_decks;
    std::unique_ptr<CDeckManagerCallBack> m_deckScript;
    std::string m_receivedFolder;
    std::unique_ptr<tutorial::TutorialVoice> m_tutorialVoice;
    std::unique_ptr<TutorialWorld> m_tutorialWorld;
    std::unique_ptr<TutorialActions> m_tutorialActions;
    std::unique_ptr<tutorial::TutorialManager> m_tutorial;
    std::unique_ptr<tutorial::RecordingTutorialPresentation> m_tutorialPresentation;
    // The lesson's boxes as the drawn duel's message boxes (GameTutorial.cpp): made once the
    // duel's boxes are attached, dropped before they go.
    std::unique_ptr<tutorial::MessageBoxTutorialPresentation> m_lessonBoxes;
    void lessonDuelLoaded();
    void lessonBeforeUpdate();
    void dropLessonBoxes();
    // The drawn duel's message-box manager (null: none).
    GFX::MessageBoxManager* duelBoxManager();
    std::unique_ptr<tutorial::TutorialHooks> m_tutorialHooks;
    std::string m_tutorialLoadError;
    int32_t m_tutorialLanguage = 0;
    std::unique_ptr<VOR::CDuel> m_duel;
    std::unique_ptr<VOR::CDuel> m_loadedDuel; // handed over by the loading thread
    // The loaded duel waits for the person to continue past the campaign match's intro.
    bool m_loadingPaused = false;
    bool m_personAtLoadingScreen = false;
    // After a campaign match's load started: held when a person waits at the screen and the
    // playing match has an intro picture; then the loading screen shows.
    void holdForCampaignIntro();
    // The hold and the menus' flag "loading_paused" together.
    void setLoadingPaused(bool paused);
    std::string m_loadError;
    bool m_leavePending = false;
    // The duel is left at the end of this frame's duel pass (the flow's leave of state 4).
    void beginLeavingDuel();
    // The menu duel: its set-up, the result kept for the end screen, the interim human seat.
    MenuDuelSetup m_menuSetup;
    MenuDuelResult m_menuResult;
    std::unique_ptr<VOR::CSimpleSeat> m_humanSeat;
    std::unique_ptr<VOR::CQueryAnswerer> m_humanAnswers;
    // The person's seat when one plays the human (the interim seat then rests).
    std::unique_ptr<GFX::PersonSeat> m_personSeat;
    std::unique_ptr<ScreenObserver> m_observer;
    int64_t m_observedFrames = 0;
    bool m_observePoints = false; // this look finds the pick's points of the cards and players
    GFX::CDuelPresentation* m_personPresentation = nullptr;
    // Whether the rules' update waits this frame (the person still decides on the opening hand).
    bool menuDuelHeld() const;
    // The network duel's person seat: its opening hand goes to the network's step, its concession
    // leaves the game (the peers see a departure).
    void attachNetworkPersonSeat();
    // A network duel left (its end, or this machine's leave): the menus go back to the
    // multiplayer menus, and to the lobby while the match's session goes on.
    void networkDuelLeft();
    // The flow entered a state: the network's end states entered in a network duel leave it, for
    // the end's way back to the menus (networkLobbyEnded).
    void networkFlowStateChanged(int32_t state, int32_t value);
    // The session of a lobby this machine is in ended under it (the host gone, this machine
    // kicked): the session is left and the menus go back to the multiplayer menu, which shows
    // why (the menus' text property "net_end_message", a text key). Not headless.
    void networkLobbyEnded();
    // The front end's step for a lobby taken up ("+connect" or a storefront invitation): once the
    // main menu is reached with a primary local player, and while this machine is in no session
    // or duel, the lobby is joined and the lobby screen opens over the multiplayer menu; a failed
    // join shows the multiplayer menu saying why. Not headless.
    void networkInvitedJoin();
    // After the duel's update: a network duel that is over (once its game-over time has run)
    // goes back to the lobby, as the game flow's return after a duel: this machine's
    // participants set up again and the network game asked for the rematch (a ranked match
    // leaves instead), then the duel is left; one the network ended is only left. Not headless
    // (a headless peer plays on its own).
    void networkDuelAfterUpdate();
    bool m_netDuelEnding = false;
    // The person seat's decision on its opening hand, until the network's step takes it (-1:
    // none, 0: keep, 1: mulligan).
    int32_t m_netPersonDecision = -1;
    bool m_menuDuelEnding = false;
    bool m_menuDuelDropped = false; // left while loading
    bool m_endGameViewed = false;   // the ended duel's battlefield held on the table
    bool m_endGameAsked = false;    // the person asked for the ended duel's result now
    bool m_testScene = false;       // the menu duel is the graphical test scene
    // The last duel's result as its hint manager decided it (SetGameOverImage).
    struct GameOverResult {
        int32_t code = 0;
        std::wstring text;
        std::string image;
        bool imageHeld = false; // the menus keep the picture loaded
        std::string menuPath;
    } m_gameOver;
    // The hint manager's result: the picture and text, the end-of-duel menu, the log line, and
    // the menus told of a loss they may dismiss.
    void noteDuelResult(int32_t code, const std::wstring& text, const char* menuPath);
    // The menu duel's state as last logged, and the frames it has stood still.
    struct MenuDuelState {
        int32_t turn = -1, step = -1, hand = -1, lands = -1;
        bool humanActive = false, handKept = false;
        int64_t actions = -1;
    };
    MenuDuelState m_menuState;
    int64_t m_menuStill = 0;
    void noteMenuDuelState();
    uint32_t m_menuDuels = 0;         // menu duels started in this run
    int32_t m_nextDuelDifficulty = 0; // the computer's difficulty in the duel loaded next
    int64_t m_frames = 0;
    std::vector<int32_t> m_forcedControls;
    int32_t m_menuControllerType = 0;
    std::vector<std::string> m_screenshotsAsked;
    size_t m_screenshotsTaken = 0;
    std::string m_pendingScreenshot; // in the window: saved after the frame
    bool m_screenshotSaved = false;
    // No controls and no renderer headless: the menu reads an idle stand-in and draws into a
    // counting one.
    class IdleDebugInput : public IDebugMenuInput {
    public:
        bool IsReleased(int32_t) const override { return false; }
        bool IsTriggered(int32_t) const override { return false; }
    };
    class CountingCanvas : public IDebugMenuCanvas {
    public:
        void DrawText(float, float, uint32_t, float, const std::string&) override { ++lines; }
        int64_t lines = 0;
    };
    IdleDebugInput m_debugInput;
    CountingCanvas m_debugCanvas;
    // In the window: the control table's controls and the default font.
    std::unique_ptr<ControlDebugInput> m_windowDebugInput;
    std::unique_ptr<FontDebugCanvas> m_windowDebugCanvas;
    std::unique_ptr<DebugMenu> m_debugMenu;
    std::string m_quickLoadPath; // the quick save the next duel pass loads
    std::unique_ptr<UndoBufferAnalyser> m_analyser;
    // Set by the menus' challenge automation; nothing reads it yet.
    bool m_challengeAutomation = false;
    std::unique_ptr<ChallengeAutomationCallback> m_challengeAuto;
    // The duels' loading thread, kept for the game's life. Last, so it is joined before anything
    // its jobs use goes.
    CLoadingWorker m_duelLoader{"DuelLoader"};
};
