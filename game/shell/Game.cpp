#include "game/shell/Game.h"

#include "game/gfx/board/BoardResources.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/shell/DuelEffects.h"

#include "ai/AIPersonalityManager.h"
#include "ai/CombatDeclarations.h"
#include "ai/ComputerOpponent.h"
#include "engine/data/ConfigFile.h"
#include "engine/data/File.h"
#include "engine/data/TextTable.h"
#include "engine/input/ControlMappings.h"
#include "engine/input/InputDevice.h"
#include "engine/render/Display.h"
#include "engine/storefront/SteamStorage.h"
#include "engine/system/Thread.h"
#include "engine/system/Utf.h"
#include "game/automation/DebugDuelLineUp.h"
#include "game/campaign/CampaignScript.h"
#include "game/content/AssetManager.h"
#include "game/content/ContentManager.h"
#include "game/decks/DeckManagerCallBack.h"
#include "game/gfx/DuelPresentation.h"
#include "game/network/DeckArchiveExchange.h"
#include "game/network/NetGame.h"
#include "game/network/NetWaitingScreen.h"
#include "game/online/GameMetrics.h"
#include "game/online/MetricsManager.h"
#include "game/player/Awards.h"
#include "game/player/Player.h"
#include "game/player/UserOptions.h"
#include "game/shell/CrashReport.h"
#include "game/shell/FrontEndFrame.h"
#include "game/shell/GameCamera.h"
#include "game/shell/GameFrame.h"
#include "game/shell/GameNetworkProfiles.h"
#include "game/shell/GameSoundManager.h"
#include "game/shell/GameTutorial.h"
#include "game/shell/HarnessComputerOpponent.h"
#include "game/shell/InGameMenu.h"
#include "game/shell/InstanceLock.h"
#include "game/shell/SavedDuelFile.h"
#include "game/shell/ScreenObserver.h"
#include "game/shell/SinglePlayerCallBack.h"
#include "game/shell/Viewports.h"
#include "menu/parts/LubeMIPVideoChat.h"
#include "platform/dialog/Dialog.h"
#include "rules/cards/Deck.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryAnswerer.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/SavedDuel.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

CGame* g_game = nullptr;

double realSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A whole number 0..4294967295 in decimal digits only.
bool parseUnsigned(const char* text, uint32_t& value)
{
    const char* end = text + std::strlen(text);
    if (text == end) return false;
    for (const char* c = text; c != end; ++c)
        if (*c < '0' || *c > '9') return false;
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc() && stop == end;
}

// Seconds: a positive decimal number.
bool parseSeconds(const char* text, double& value)
{
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc() && stop == end && value > 0.0 && value < 1.0e7;
}

// A camera path's progress: a number from 0 to 1.
bool parseProgress(const char* text, float& value)
{
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc() && stop == end && value >= 0.0f && value <= 1.0f;
}

// "F:REST": a frame number from 1, then the rest after the colon.
bool parseFrameAnd(const char* text, int64_t& frame, std::string& rest)
{
    const char* colon = std::strchr(text, ':');
    if (!colon) return false;
    uint32_t number = 0;
    const std::string head(text, colon);
    if (!parseUnsigned(head.c_str(), number) || number == 0) return false;
    frame = number;
    rest = colon + 1;
    return !rest.empty();
}

// "FRAME:SEAT:CARD": a frame from 1, a seat 0 to 3 and a card name of letters, digits and '_'.
bool parseCardPlay(const char* text, GameOptions::CardPlay& play)
{
    std::string rest;
    if (!parseFrameAnd(text, play.frame, rest)) return false;
    const size_t colon = rest.find(':');
    if (colon != 1 || rest[0] < '0' || rest[0] > '3') return false;
    play.seat = rest[0] - '0';
    play.card = rest.substr(2);
    if (play.card.empty() || play.card.size() > 64) return false;
    for (const char c : play.card)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// "FRAME:keep" or "FRAME:zoom:CARD", the card of letters, digits and '_'.
bool parsePersonStep(const char* text, GameOptions::PersonStep& step)
{
    std::string rest;
    if (!parseFrameAnd(text, step.frame, rest)) return false;
    if (rest == "keep") return true;
    if (rest == "close") return step.close = true;
    if (rest.rfind("zoom:", 0) != 0) return false;
    step.zoomCard = rest.substr(5);
    if (step.zoomCard.empty() || step.zoomCard.size() > 64) return false;
    for (const char c : step.zoomCard)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// "WxH", each 320 to 16384.
bool parseSize(const std::string& text, int32_t& width, int32_t& height)
{
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    uint32_t w = 0, h = 0;
    if (!parseUnsigned(text.substr(0, x).c_str(), w) || !parseUnsigned(text.substr(x + 1).c_str(), h)) return false;
    if (w < 320 || h < 200 || w > 16384 || h > 16384) return false;
    width = int32_t(w);
    height = int32_t(h);
    return true;
}

// The windows of a headless run pass within a frame: nobody waits for a presentation.
void zeroWindows(QV::CConfigFile& config)
{
    for (const wchar_t* key : {L"INTERRUPT_WINDOW_TIMER", L"COMBAT_DAMAGE_TIMER", L"DRAW_TIMER"})
        config.SetFloat(key, 0.0f);
}

} // namespace

const char* GameUsage()
{
    return "usage: Brannoc [-window | -fullscreen] [-automation FILE [-results DIR]] [-quit-after S]\n"
           "               [-backdrop-at P] [-config DIR] [-instance NAME] [-no-menus] [-person | -autoplay]\n"
           "       Brannoc -console\n"
           "       Brannoc -headless -automation FILE [-results DIR] [-seed N] [-action-timeout S]\n"
           "               [-batch-timeout S] [-load-wait MS] [-ai-threads]\n"
           "       Brannoc -headless -lineup FILE [-seed N] [-ai-threads]\n"
           "       Brannoc -duel -watch [-seed N] [-frames N] [-window | -fullscreen] [-config DIR] [-instance NAME]\n"
           "       Brannoc -lesson N [-seed N] [-window | -fullscreen] [-config DIR] [-instance NAME]\n"
           "       Brannoc -sfx-viewer [-frames N] [-window | -fullscreen] [-config DIR] [-instance NAME]\n"
           "  in a window: [-developer] (the developers' debug menu and keys)\n"
           "               [-screenshot-at F:FILE.png] [-resize-at F:WxH ...] (F: the duel's drawn frame, from 1)\n"
           "               [-play-card-at F:SEAT:CARD ...] (the card made for the seat and put onto its battlefield)\n"
           "               [-person-at F:keep | F:close | F:zoom:CARD ...] (the person keeps, closes a hint, zooms)\n"
           "               [-zoom-trace] (the person's zoom requests written to Zoom_Output.txt)\n"
           "               [-observe FILE] (what the screen asks the person, a JSON line each time it changes)\n"
           "       Brannoc -screenshotmode FILE [-screenshot-output DIR] [-window | -fullscreen] [-config DIR]\n";
}

int ParseGameOptions(int argc, const char* const* argv, GameOptions& options, std::string& error)
{
    bool headless = false, console = false, results = false;
    bool quitAfter = false, config = false, instance = false;
    bool duel = false, watch = false, frames = false, drawing = false, screenshotOutput = false, sfxViewer = false;
    options.developer = BRANNOC_DEVELOPER_BUILD != 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        uint32_t number = 0;
        if (!std::strcmp(arg, "-headless")) {
            headless = true;
        } else if (!std::strcmp(arg, "-console")) {
            console = true;
        } else if (!std::strcmp(arg, "-window")) {
            options.forceWindow = true;
        } else if (!std::strcmp(arg, "-fullscreen")) {
            options.forceFullscreen = true;
        } else if (!std::strcmp(arg, "-automation") && hasValue) {
            options.automationFile = argv[++i];
        } else if (!std::strcmp(arg, "-lineup") && hasValue) {
            options.lineupFile = argv[++i];
        } else if (!std::strcmp(arg, "-results") && hasValue) {
            options.resultsFolder = argv[++i];
            results = true;
        } else if (!std::strcmp(arg, "-data") && hasValue) {
            options.dataRoot = argv[++i];
        } else if (!std::strcmp(arg, "-quit-after") && hasValue) {
            if (!parseSeconds(argv[++i], options.quitAfter)) {
                error = std::string("the quit time '") + argv[i] + "' is not a positive number of seconds";
                return 2;
            }
            quitAfter = true;
        } else if (!std::strcmp(arg, "-backdrop-at") && hasValue) {
            if (!parseProgress(argv[++i], options.backdropProgress)) {
                error = std::string("the backdrop progress '") + argv[i] + "' is not a number from 0 to 1";
                return 2;
            }
        } else if (!std::strcmp(arg, "-config") && hasValue) {
            options.configFolder = argv[++i];
            if (options.configFolder.empty()) {
                error = "-config needs a folder";
                return 2;
            }
            config = true;
        } else if (!std::strcmp(arg, "-instance") && hasValue) {
            options.instanceName = argv[++i];
            if (!IsValidInstanceName(options.instanceName)) {
                error = std::string("the instance name '") + argv[i] +
                        "' must be 1 to 64 letters, digits, '.', '_' or '-' (not starting with '.')";
                return 2;
            }
            instance = true;
        } else if (!std::strcmp(arg, "-seed") && hasValue) {
            if (!parseUnsigned(argv[++i], options.seed)) {
                error = std::string("the seed '") + argv[i] + "' is not a whole number from 0 to 4294967295";
                return 2;
            }
            options.hasSeed = true;
        } else if (!std::strcmp(arg, "-action-timeout") && hasValue) {
            if (!parseSeconds(argv[++i], options.actionTimeout)) {
                error = std::string("the action time-out '") + argv[i] + "' is not a positive number of seconds";
                return 2;
            }
        } else if (!std::strcmp(arg, "-batch-timeout") && hasValue) {
            if (!parseSeconds(argv[++i], options.batchTimeout)) {
                error = std::string("the batch time-out '") + argv[i] + "' is not a positive number of seconds";
                return 2;
            }
        } else if (!std::strcmp(arg, "-load-wait") && hasValue) {
            if (!parseUnsigned(argv[++i], number) || number > 60000) {
                error = std::string("the load wait '") + argv[i] + "' is not a whole number of milliseconds up to 60000";
                return 2;
            }
            options.loadWaitMs = int32_t(number);
        } else if (!std::strcmp(arg, "-ai-threads")) {
            options.aiThreads = true;
        } else if (!std::strcmp(arg, "-no-menus")) {
            options.noMenus = true;
        } else if (!std::strcmp(arg, "-person") || !std::strcmp(arg, "-autoplay")) {
            const GameOptions::HumanSeat seat = arg[1] == 'p' ? GameOptions::HUMAN_SEAT_PERSON : GameOptions::HUMAN_SEAT_AUTOPLAY;
            if (options.humanSeat != GameOptions::HUMAN_SEAT_DEFAULT && options.humanSeat != seat) {
                error = "-person and -autoplay exclude each other";
                return 2;
            }
            options.humanSeat = seat;
        } else if (!std::strcmp(arg, "-duel")) {
            duel = true;
        } else if (!std::strcmp(arg, "-watch")) {
            watch = true;
        } else if (!std::strcmp(arg, "-sfx-viewer")) {
            sfxViewer = true;
        } else if (!std::strcmp(arg, "-lesson") && hasValue) {
            if (!parseUnsigned(argv[++i], number) || number == 0 || number > 0x7FFFFFFF) {
                error = std::string("the lesson '") + argv[i] + "' is not a tutorial id from 1";
                return 2;
            }
            options.lesson = int32_t(number);
        } else if (!std::strcmp(arg, "-frames") && hasValue) {
            if (!parseUnsigned(argv[++i], number) || number == 0) {
                error = std::string("the frame cap '") + argv[i] + "' is not a whole number from 1 to 4294967295";
                return 2;
            }
            options.frameCap = number;
            frames = true;
        } else if (!std::strcmp(arg, "-observe") && hasValue) {
            options.observeFile = argv[++i];
            if (options.observeFile.empty()) {
                error = "-observe needs a file";
                return 2;
            }
            drawing = true;
        } else if (!std::strcmp(arg, "-developer")) {
            options.developer = true;
        } else if (!std::strcmp(arg, "-zoom-trace")) {
            options.zoomTrace = true;
            drawing = true;
        } else if (!std::strcmp(arg, "-screenshot-at") && hasValue) {
            if (!parseFrameAnd(argv[++i], options.screenshotFrame, options.screenshotFile)) {
                error = std::string("the screenshot '") + argv[i] + "' is not FRAME:FILE with a frame from 1";
                return 2;
            }
            drawing = true;
        } else if (!std::strcmp(arg, "-play-card-at") && hasValue) {
            GameOptions::CardPlay play;
            if (!parseCardPlay(argv[++i], play)) {
                error = std::string("the card play '") + argv[i] +
                        "' is not FRAME:SEAT:CARD (a frame from 1, a seat 0 to 3, a card of letters, digits and '_')";
                return 2;
            }
            options.cardPlays.push_back(play);
            drawing = true;
        } else if (!std::strcmp(arg, "-person-at") && hasValue) {
            GameOptions::PersonStep step;
            if (!parsePersonStep(argv[++i], step)) {
                error = std::string("the person's step '") + argv[i] + "' is not FRAME:keep, FRAME:close or FRAME:zoom:CARD";
                return 2;
            }
            options.personSteps.push_back(step);
            drawing = true;
        } else if (!std::strcmp(arg, "-screenshotmode") && hasValue) {
            options.screenshotJobs = argv[++i];
        } else if (!std::strcmp(arg, "-screenshot-output") && hasValue) {
            options.screenshotOutput = argv[++i];
            screenshotOutput = true;
        } else if (!std::strcmp(arg, "-resize-at") && hasValue) {
            GameOptions::DisplayChange change;
            std::string size;
            if (!parseFrameAnd(argv[++i], change.frame, size) || !parseSize(size, change.width, change.height)) {
                error = std::string("the display change '") + argv[i] + "' is not FRAME:WIDTHxHEIGHT (320x200 or more)";
                return 2;
            }
            options.displayChanges.push_back(change);
            drawing = true;
        } else {
            error = std::string("'") + arg + "' is not an option here (or lacks its value)";
            return 2;
        }
    }
    const bool automation = !options.automationFile.empty();
    const bool lineup = !options.lineupFile.empty();
    const bool window = options.forceWindow || options.forceFullscreen;
    if (options.forceWindow && options.forceFullscreen) {
        error = "-window and -fullscreen exclude each other";
        return 2;
    }
    if (results && !automation) {
        error = "-results belongs to -automation";
        return 2;
    }
    if (duel != watch) {
        error = duel ? "-duel plays a watched duel: it needs -watch" : "-watch belongs to -duel";
        return 2;
    }
    if (options.lesson != 0 && (watch || headless || console || automation || lineup || options.noMenus)) {
        error = "-lesson runs in a window without -duel, -headless, -console, -automation, -lineup or -no-menus";
        return 2;
    }
    if (sfxViewer && (watch || options.lesson != 0 || headless || console || automation || lineup || options.noMenus ||
                      !options.screenshotJobs.empty())) {
        error = "-sfx-viewer runs in a window without -duel, -lesson, -headless, -console, -automation, -lineup, -no-menus or "
                "-screenshotmode";
        return 2;
    }
    if (frames && !watch && !sfxViewer) {
        error = "-frames belongs to -duel -watch and -sfx-viewer";
        return 2;
    }
    if (watch && (headless || console || automation || lineup || options.noMenus)) {
        error = "-duel -watch runs in a window without -headless, -console, -automation, -lineup or -no-menus";
        return 2;
    }
    if (!options.screenshotJobs.empty() && (headless || console)) {
        error = "-screenshotmode draws in a window: it takes neither -headless nor -console";
        return 2;
    }
    if (drawing && (headless || console)) {
        error = "-screenshot-at, -resize-at, -play-card-at, -person-at, -zoom-trace and -observe belong to the windowed game";
        return 2;
    }
    if (headless) {
        if (console || window) {
            error = "-headless runs no console and no window";
            return 2;
        }
        if (automation == lineup) {
            error = "-headless needs -automation FILE or -lineup FILE (one of them)";
            return 2;
        }
        if (quitAfter || config || instance || options.noMenus) {
            error = "-quit-after, -config, -instance and -no-menus belong to the windowed game";
            return 2;
        }
        options.windowed = false;
        options.mode = automation ? GameOptions::AUTOMATION : GameOptions::LINEUP;
        return 0;
    }
    if (console) {
        if (window || automation || lineup || quitAfter || config || instance || options.noMenus) {
            error = "-console takes no other option";
            return 2;
        }
        options.mode = GameOptions::CONSOLE;
        return 0;
    }
    if (lineup) {
        error = "-lineup runs with -headless";
        return 2;
    }
    if (screenshotOutput && options.screenshotJobs.empty()) {
        error = "-screenshot-output belongs to -screenshotmode";
        return 2;
    }
    if (!options.screenshotJobs.empty()) {
        if (automation || watch || options.lesson != 0 || options.noMenus || drawing) {
            error = "-screenshotmode runs in a window without -automation, -duel, -lesson, -no-menus or the duel's pictures";
            return 2;
        }
        options.mode = GameOptions::SCREENSHOTS;
        options.windowed = true;
        return 0;
    }
    // The windowed game; with -automation its harness drives the menus in the window.
    options.mode = automation           ? GameOptions::AUTOMATION
                   : watch              ? GameOptions::WATCH
                   : sfxViewer          ? GameOptions::SFX_VIEWER
                   : options.lesson > 0 ? GameOptions::LESSON
                                        : GameOptions::WINDOWED;
    options.windowed = true;
    return 0;
}

// ---- the debug menu's metrics lines -------------------------------------------------------------

namespace {

std::vector<std::string> metricsTimerLines()
{
    std::vector<std::string> lines;
    char line[160];
    std::snprintf(line, sizeof line, "duel play time: %.1f s", double(VOR::Metrics::DuelPlayTime()) / 1000.0);
    lines.emplace_back(line);
    std::snprintf(line, sizeof line, "client id request timer: %llu ms",
                  static_cast<unsigned long long>(VOR::Metrics::ClientIdRequestTimer() & 0xFFFFFFFFu));
    lines.emplace_back(line);
    if (const QV::Metrics::Manager* manager = QV::Metrics::Manager::Get()) {
        std::snprintf(line, sizeof line, "automatic flush: %.1f s of %.1f s", double(manager->autoFlushTimerMs) / 1000.0,
                      double(manager->autoFlushPeriodMs) / 1000.0);
        lines.emplace_back(line);
    }
    return lines;
}

std::vector<std::string> metricsStateLines()
{
    std::vector<std::string> lines;
    char line[160];
    std::snprintf(line, sizeof line, "services: %d %d %d %d", VOR::Metrics::GetServiceState(0), VOR::Metrics::GetServiceState(1),
                  VOR::Metrics::GetServiceState(2), VOR::Metrics::GetServiceState(3));
    lines.emplace_back(line);
    const QV::Metrics::Manager* manager = QV::Metrics::Manager::Get();
    if (!manager) {
        lines.emplace_back("no metrics manager");
        return lines;
    }
    std::snprintf(line, sizeof line, "manager state %d, last result %d", manager->GetState(), manager->LastResult());
    lines.emplace_back(line);
    std::snprintf(line, sizeof line, "requests: %zu queued, %zu active, %zu failed, %zu finished", manager->QueuedCount(),
                  manager->ActiveCount(), manager->FailedCount(), manager->FinishedCount());
    lines.emplace_back(line);
    return lines;
}

} // namespace

// ---- the shell services the duels see -----------------------------------------------------------

class CGame::Shell : public VOR::CHeadlessShell {
public:
    Shell(CGame& game) : m_game(game) {}
    bool IsLoadingThreadRunning() const override { return CGame::s_loading.load(); }
    int32_t GameFlowType() const override { return m_game.m_flow.gameType; }
    bool NeverEndGame() const override { return m_game.m_switches.neverEnds; }
    bool IsAnalysingSavedDuel() const override
    {
        return m_game.m_analyser && m_game.m_analyser->GetState() != UndoBufferAnalyser::STATE_IDLE;
    }

private:
    CGame& m_game;
};

std::atomic<bool> CGame::s_loading{false};

CGame::CGame(const GameOptions& options) : m_options(options)
{
    g_game = this;
    m_headless = !options.windowed;
    m_viewports = std::make_unique<CViewportManager>();
    if (!m_headless) {
        // The drawn duels' card effects: their definitions are read with the content, before the
        // cards, unless the "sfx_detail" setting is off.
        m_effects.reset(new GAME::DuelEffects);
        // The effects' rumble: the vibration option (bit 0) of the profile on that controller.
        m_effects->SetVibrationOption([this](int32_t controller) {
            const Player* slot = m_slots ? m_slots->FindPlayerSlot(controller, true) : nullptr;
            return slot && slot->options && slot->options->IsOptionFlag(0);
        });
        m_content.beforeCards = [this] {
            const std::string art = m_options.artRoot.empty() ? GFX::BoardArtRoot() : m_options.artRoot;
            const size_t known = m_effects->LoadDefinitions(m_display.sfxDetail != 0, art);
            std::printf("duel effects: %s, %zu definitions\n", m_effects->Enabled() ? "on" : "off", known);
            std::fflush(stdout);
        };
    }
    m_receivedFolder = NET::DeckArchiveExchange::DefaultArchiveFolder();
    m_reports = std::make_unique<AutomationReport>(m_dateTime, options.resultsFolder);
    AutomationSettings settings;
    settings.actionTimeout = options.actionTimeout;
    settings.batchTimeout = options.batchTimeout;
    settings.hasSeed = options.hasSeed;
    settings.seed = options.seed;
    m_manager = std::make_unique<AutomationManager>(*this, *m_reports, realSeconds, settings);
    m_manager->SetDebugSwitchesSource(&m_switches);
    m_debugMenu = std::make_unique<DebugMenu>(m_switches, [this](int32_t level) {
        if (m_duel) m_duel->SetAIDifficulty(level);
    });
    // Each analysed history is written up beside its saved duel.
    m_analyser = std::make_unique<UndoBufferAnalyser>(*this, UndoBufferAnalyser::AnalysisReport("."), ".");
    // The callback's duel is the challenge "game:SetChallengeAutoID" chose, else the front end's
    // duel set-up on the default playfield.
    ChallengeAutomationCallback::Operations challengeAuto;
    challengeAuto.countChallenges = [this] { return int32_t(m_challenges.Challenges().size()); };
    challengeAuto.startAuto = [this] { m_challengeAutomation = true; };
    challengeAuto.startDuel = [this] { return m_flow.StartChallengeAutoDuel(); };
    m_challengeAuto = std::make_unique<ChallengeAutomationCallback>(std::move(challengeAuto));
    m_singlePlayer = std::make_unique<CSinglePlayerCallBack>(*this);
    IMenuDuel::Install(this);
    // A challenge duel: the challenge selected for the player of seat 0, its saved duel restored.
    GameFlow::ChallengeLoading challenge;
    challenge.count = [this] { return int32_t(m_challenges.Challenges().size()); };
    challenge.load = [this](int32_t position, std::string& error) { return loadChallengeDuel(position, error); };
    challenge.loadEncounter = [this](int32_t id, int32_t gameType, std::string& error) {
        return loadEncounterDuel(id, gameType, error);
    };
    m_flow.SetChallengeLoading(std::move(challenge));
    m_campaigns.hooks.startDuelLoading = [this](int32_t position) {
        const bool started = m_flow.StartChallengeLoading(position);
        if (started) holdForCampaignIntro();
        return started;
    };
    m_flow.SetLeaveDuelHook([this] { beginLeavingDuel(); });
}

void CGame::beginLeavingDuel()
{
    m_manager->SetHoldsTurn(false);
    SetDebugSwitches(false);
    m_leavePending = true;
}

CGame::~CGame()
{
    // Waits for the loader as long as it takes: the game cannot go while it runs.
    while (!Shutdown()) waitForLoader(std::chrono::milliseconds(100));
    if (g_game == this) g_game = nullptr;
    if (IMenuDuel::Get() == this) IMenuDuel::Install(nullptr);
}

CGame* CGame::Get() { return g_game; }

// The program's game time: every frame is one fixed step, in the front end as in a duel (the
// duel's own clock runs only while it does).
float CGame::GameSeconds() const { return float(double(m_frames) * double(FRAME_SECONDS)); }

void CGame::SetDebugSwitches(bool on)
{
    m_switches.SetAll(on);
    // The rules hold this one for the whole program.
    VOR::CPlayer::SetEmptyLibraryLossSuppressed(on);
}

void CGame::ApplyPlayerProfile(int32_t progressState)
{
    if (!m_slots) return;
    auto free = [this] {
        for (int32_t n = 0; n < PLAYER_SLOT_COUNT; ++n)
            if (m_slots->GetPlayer(n) && m_slotInUse[size_t(n)][0] == 0) return n;
        return -1;
    };
    int32_t slot = free();
    if (slot < 0) {
        const bool seated = m_slotInUse[1][1] != 0;
        m_slotInUse[1] = {0, 0};
        if (seated) m_slots->NotifyMenuControllers();
        slot = free();
    }
    m_automationSlot = slot;
    if (slot < 0) return;
    if (progressState == 1 || progressState == 2) ResetUserOptions(slot);
    // State 2 shows the fresh options in the menus: the script's slot becomes the current one,
    // whose options the menus' properties take (no menus headless: nothing to push into).
    if (progressState == 2) {
        m_slots->SetActiveSlot(slot);
        if (m_frontEnd) m_frontEnd->PushUserOptions();
    }
}

bool CGame::requestQuickLoad()
{
    // Only a duel of the menus or the analyser is replaced: a script, the line-up and a network
    // game keep duels of their own.
    const bool replaceable = m_flow.gameType == GameFlow::TYPE_MENU_DUEL || m_flow.gameType == GameFlow::TYPE_ANALYSER;
    if (!m_duel || !replaceable || s_loading.load() || m_manager->IsRunning()) return false;
    if (m_analyser->GetState() != UndoBufferAnalyser::STATE_IDLE) return false;
    const std::string path = m_duel->GetServices().saves->SaveFilePath(VOR::CDuel::QUICKSAVE_NAME);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    m_quickLoadPath = path;
    return true;
}

void CGame::startQuickLoad()
{
    const std::string path = std::exchange(m_quickLoadPath, std::string());
    // The save holds no difficulty: the restored duel plays at the one it replaces.
    const int32_t difficulty = m_duel ? m_duel->GetDifficulty() : 0;
    if (!loadSavedDuel(path, m_flow.gameType, difficulty) && !s_loading.load())
        m_loadError = "no loading thread could start";
}

std::vector<std::string> CGame::computerDiagnostics(VOR::CDuel& duel) const
{
    std::vector<std::string> lines;
    const AI::ComputerOpponentTotals totals = m_computer->GetTotals();
    float detail = 0.0f;
    const float progress = m_computer->GetProgress(duel, detail);
    char line[160];
    std::snprintf(line, sizeof line, "thinking: %s, %.1f s, progress %.2f (%.2f)", m_computer->IsThinking(duel) ? "yes" : "no",
                  double(m_computer->ElapsedThinkSeconds(duel)), double(progress), double(detail));
    lines.emplace_back(line);
    std::snprintf(line, sizeof line, "decisions %lld, fallbacks %lld (no result %lld), watchdog passes %lld",
                  static_cast<long long>(totals.decisions), static_cast<long long>(totals.fallbacks),
                  static_cast<long long>(totals.noResultFallbacks), static_cast<long long>(totals.watchdogPasses));
    lines.emplace_back(line);
    std::snprintf(line, sizeof line, "contexts %lld, workers started %lld, late %lld, one thread: %s",
                  static_cast<long long>(totals.contexts), static_cast<long long>(totals.workersStarted),
                  static_cast<long long>(totals.workersLate), m_computer->SearchesOnOneThread(duel) ? "yes" : "no");
    lines.emplace_back(line);
    if (m_computer->IsBenchmarking()) {
        const AI::ComputerBenchmark figures = m_computer->GetBenchmark();
        std::snprintf(line, sizeof line, "benchmark: %lld decisions, %.2f s thinking, longest %.2f s",
                      static_cast<long long>(figures.decisions), figures.totalSeconds, figures.longestSeconds);
        lines.emplace_back(line);
    }
    return lines;
}

// The front end works for slot 0. A profile kept from an earlier run signs in there in a windowed
// run, at controller seat 0 as the primary player; without one, nothing is written until the
// front end makes one (player:CreateProfile).
void CGame::signInListedProfile()
{
    // A profile read or made starts with the decks the deck picker offers, each the player's own
    // to edit (the rest come as the player unlocks them).
    m_slots->hooks.createUserOptions = [](CPlayerSlots& slots, int32_t n) {
        Player& p = *slots.GetPlayer(n);
        p.options = std::make_unique<UserOptions>(&p);
        p.options->RestoreFromSaveSlots(slots.Saves(), n);
        if (p.transient) return;
        for (const auto& deck : MenuDuelPlayableDecks()) p.options->UnlockDeck(deck.get(), false);
    };
    m_slots->SetActiveSlot(0);
    // An unattended run (headless or a script) plays profiles of its own: a person's stays out.
    if (m_headless || !m_options.automationFile.empty() || m_slots->Files().GetProfileCount() == 0) return;
    if (!m_slots->LoadPlayerSlotListedProfile(0, 0)) {
        std::fprintf(stderr, "Brannoc: the profile %s could not be read\n", m_slots->Files().List()[0].name.c_str());
        return;
    }
    m_slots->AssignPlayerSeat(0, 0, false);
    m_slots->AssignPlayerSeat(0, 0, true);
    // The menus show, and the sound takes, the options the profile keeps (its volumes among them).
    if (m_frontEnd) m_frontEnd->PushUserOptions();
}

void CGame::installPersonaSource()
{
    // The persona files through the mounts (the menus' folder, which the front end mounts, and
    // the content packs'); a run without the menus reads the data root's menus folder itself.
    // Pictures are not needed for the records: the front end's own store loads them.
    PlayerAssetStore store;
    store.loadImage = nullptr;
    store.releaseImage = nullptr;
    store.LoadPersonas(1);
    if (store.List(1)->empty()) {
        const std::filesystem::path folder = std::filesystem::path(m_options.dataRoot) / "Menus" / "Configs" / "PlayerAssets" / "Personas";
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file(error) && it->path().extension() == ".xml") files.push_back(it->path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
            if (!store.LoadAssetFile(1, file.string()))
                std::fprintf(stderr, "Brannoc: the persona file %s could not be read\n", file.string().c_str());
    }
    std::vector<AvatarRecord> records;
    for (const auto& asset : *store.List(1))
        records.push_back({asset->titleKey, asset->name, asset->desc, asset->file, asset->imagePath,
                           uint8_t(asset->locked ? 1 : 0), asset->id, asset->contentPack});
    // A profile's entries are kept by place and the awards name them by place: in id order.
    std::stable_sort(records.begin(), records.end(), [](const AvatarRecord& a, const AvatarRecord& b) { return a.id < b.id; });
    UserOptions::SetPersonaSource([records = std::move(records)] { return records; });
}

void CGame::ResetUserOptions(int32_t slot)
{
    if (Player* player = m_slots ? m_slots->GetPlayer(slot) : nullptr) player->options = std::make_unique<UserOptions>(player);
}

std::string CGame::WriteCrashReport() { return CrashReport::Write("fatal automation script error"); }

void CGame::ForceMenuControl(int32_t control, bool controllerType)
{
    // The menu input reads the forced control by its place in the control table: the number
    // names one of the front end's controls (a number without one, or no table headless, only
    // clears the forced controls). The run's record keeps each number for whoever checks the run.
    const char* name = AutomationNames::MenuControlName(control);
    qv_Control_MarkDeviceUsed(name ? qv_Control_FindControl(name) : -1);
    if (controllerType) {
        m_menuControllerType = 1;
        if (m_frontEnd) m_frontEnd->SetMenuControllerType(1);
    }
    m_forcedControls.push_back(controllerType ? control : -control);
}

void CGame::RequestScreenshot(const std::string& path)
{
    m_screenshotsAsked.push_back(path);
    if (!m_headless) m_pendingScreenshot = path;
}

bool CGame::TakeScreenshotTaken()
{
    if (!m_headless) return std::exchange(m_screenshotSaved, false);
    const bool taken = m_screenshotsAsked.size() > m_screenshotsTaken;
    if (taken) ++m_screenshotsTaken;
    return taken;
}

bool CGame::TakeForcedControlsReset() { return qv_Control_TakeForcedControlsReset(); }

bool CGame::initialise(std::string& error) { return loadContent(error) && initialiseAfterContent(error); }

bool CGame::loadContent(std::string& error)
{
    if (!m_content.Load(m_options.dataRoot, error)) return false;
    // The duel's own state and one for each search copy of the computer opponent.
    return m_content.LoadDuelRuntime(VOR::CScriptSystem::MAX_STATES, error);
}

bool CGame::loadMountedContent(std::string& error)
{
    if (!m_content.LoadMounted(error)) return false;
    return m_content.LoadDuelRuntime(VOR::CScriptSystem::MAX_STATES, error);
}

bool CGame::initialiseAfterContent(std::string& error)
{
    (void)error;
    m_config = std::make_unique<QV::CConfigFile>(*m_content.GetGeneralConfig());
    // Profiles are listed, never written, until a player signs in.
    m_slots = std::make_unique<CPlayerSlots>();
    // What befalls a profile is said to the person: the menus show the notice with its ways on
    // (the main menu shows one that came while the start screen or a loading screen was up).
    m_slots->hooks.showErrorMessage = [this](const char* key) {
        const CPlayerSlots::ShownNotice& notice = m_slots->LastNotice();
        std::printf("profile notice: %s, %s (%s)\n", key, notice.file.c_str(), notice.reason.c_str());
        std::fflush(stdout);
        if (m_frontEnd) m_frontEnd->RaiseMenuEvent("DisplayProfileNotice");
    };
    installPersonaSource();
    m_slots->InitPlayerSlots(ProfileConfig{});
    signInListedProfile();
    m_playerData = std::make_unique<CPlayerData>(*m_slots);
    // Without a profile the duels follow what the person chose on the options screens.
    m_playerData->optionsWithoutProfile = [this](uint32_t& word, uint32_t& chosen) {
        m_gameConfig.PlayerOptionBits(word, chosen);
        return chosen != 0;
    };
    m_challenges.AnswerFor(*m_playerData);
    // The duel statistics: slots by controller seat, the network flag from the game flow, the
    // campaign's playing match and its rewards.
    CDuelStatistics::Services statistics;
    statistics.slot = [this](int32_t controller) { return m_playerData->SeatSlot(controller); };
    statistics.networkGame = [this] { return m_flow.gameType == GameFlow::TYPE_NETWORK; };
    statistics.playingMatch = [this](CDuelStatistics::PlayingMatch& out) {
        const CampaignMatch2* m = m_campaigns.PlayingMatch();
        if (!m) return false;
        out = {m->campaign_id, m->id, m->type, m->plane, int32_t(m->opponents.size()), int32_t(m->allies.size()),
               m->sealed_boss_fight};
        return true;
    };
    statistics.applyMatchRewards = [this](Player* slot) { m_campaigns.ApplyMatchRewards(slot); };
    // The drawn duels' card effects hear the rules' effect events through the statistics.
    m_statistics = std::make_unique<CDuelStatistics>(std::move(statistics), m_effects ? &m_effects->Notices() : nullptr);
    m_playerData->SetStatistics(m_statistics.get());
    // Awards read the primary player and the installed packs (pack 0 always; others when a
    // content manager lists them in state 1); no storefront here. No award while a lesson runs.
    static const auto packReady = [](int32_t pack, bool deckContent) {
        if (pack == 0) return true;
        const ContentManager* content = ContentManager::Instance();
        const ContentPack* found = content ? content->FindPack(pack) : nullptr;
        return found && found->state == 1 && (!deckContent || (found->contentFlags[0] & ContentKind::DECK) != 0);
    };
    Awards::Services awards;
    awards.packInstalled = [](int32_t pack) { return packReady(pack, false); };
    awards.primaryPlayer = [this] { return m_slots->FindPlayerSlot(0, false); };
    awards.tutorialRunning = [this] { return m_tutorial && m_tutorial->IsActive(); };
    awards.metricsUnlock = [](int32_t kind, int32_t number) { VOR::Metrics::RecordAward(kind, number); };
    awards.refreshFrontEnd = [this] { RequestFrontEndRefresh(); };
    Awards::SetServices(std::move(awards));
    Awards::Install();
    m_decks = std::make_unique<DeckManager>();
    m_decks->hooks.packReady = packReady;
    m_decks->hooks.seatZeroPlayer = [this] { return m_slots->FindPlayerSlot(0, true); };
    m_decks->hooks.activePlayer = [this] { return m_slots->GetPlayer(m_slots->ActiveSlot()); };
    m_decks->SetContentManager(ContentManager::Instance());
    m_decks->hooks.keepAlive = [] { NET::NetKeepAlive(); };
    m_decks->hooks.clearInput = [] { qv_Input_ClearAll(); };
    m_decks->hooks.releaseWorkerScripts = [] { DeckManager::RenewWorkerScriptStates(); };
    // A deck's save point goes into its owner's profile: the frame's save step packs the options
    // into the save slots and writes the file.
    m_decks->hooks.requestProfileSave = [this](DeckRecord&) { m_slots->RequestProfileSave(); };
    // The manager's flags ("currently_enumerating", "sealed_complete", "refresh_deck_manager")
    // and events are the menus' own: the sealed editor waits on them for a build.
    m_decks->hooks.menuProperty = [this](const char* name) { return m_frontEnd && m_frontEnd->MenuFlag(name); };
    m_decks->hooks.setMenuProperty = [this](const char* name, bool value) {
        if (m_frontEnd) m_frontEnd->SetMenuFlag(name, value);
    };
    m_decks->hooks.menuEvent = [this](const char* event, const char* category) {
        if (m_frontEnd) m_frontEnd->RaiseMenuEvent(category, event);
    };
    m_decks->hooks.largeAvatarImage = [](const VOR::CDeckDefinition& deck) {
        const AIPersonalityManager* personas = AIPersonalityManager::Get();
        const AIPersonality* persona = personas ? personas->Find(deck.GetPersonalityName()) : nullptr;
        return persona ? qv_Utf8ToWStr(persona->GetLargeAvatarPath()) : std::wstring();
    };
    m_deckScript = std::make_unique<CDeckManagerCallBack>(*m_decks);
    // The editor's cards are drawn in a card view of their own when there is a display.
    if (!m_headless && m_displayOpen) {
        DeckCardView::Options view;
        view.artRoot = m_options.artRoot;
        view.width = qv_Display_Width() > 0 ? qv_Display_Width() : m_display.width;
        view.height = qv_Display_Height() > 0 ? qv_Display_Height() : m_display.height;
        auto deckView = std::make_unique<DeckCardView>(view);
        if (std::string viewError; deckView->CreateCardView(viewError)) {
            m_deckView = std::move(deckView);
            m_decks->SetView(m_deckView.get());
            // The card-part methods hand the menus the script parts of the view's models.
            m_deckScript->hooks.pushCardPart = [this](IStack& stack, const DeckCardObject& card) {
                return m_deckView && m_deckView->PushPart(stack, card);
            };
        } else {
            std::fprintf(stderr, "Brannoc: the deck editor's cards are not drawn: %s\n", viewError.c_str());
        }
    }
    // Decks received in earlier network games load with the shipped ones.
    if (mountReceivedArchives() > 0) ReloadDecksAndUnlocks();
    // The campaigns read and write the seat-0 player's progress; a started match sets the flow's
    // game type; challenge matches go through the challenge list.
    m_campaigns.hooks.seatZeroPlayer = [this] { return m_slots->FindPlayerSlot(0, true); };
    m_campaigns.hooks.primaryPlayer = [this] { return m_slots->FindPlayerSlot(0, false); };
    m_campaigns.hooks.seatZeroSlot = [this] {
        const Player* p = m_slots->FindPlayerSlot(0, true);
        return p ? p->slotIndex : 0;
    };
    m_campaigns.hooks.packInstalled = [](int32_t pack) { return packReady(pack, false); };
    m_campaigns.hooks.setGameType = [this](int32_t type) { m_flow.gameType = type; };
    bindCampaignHooks();
    m_campaigns.challenges = &m_challenges;
    m_campaigns.LoadCampaigns();
    m_challenges.LoadChallenges();
    createTutorial();
    zeroWindows(*m_config);
    m_shell = std::make_unique<Shell>(*this);
    m_shell->SetGeneralConfig(m_config.get());
    m_shell->SetFrameSeconds(FRAME_SECONDS);
    m_shell->SetCalendarSeconds(0);
    AI::ComputerOpponentOptions opponent;
    opponent.workers = true;
    opponent.schedule = true;
    opponent.singleThreaded = !m_options.aiThreads;
    // The single-threaded search's frame is bounded by its work measure as in the main job, so
    // no frame of a long script runs away while the game stays the same by seed.
    opponent.searchPassesPerFrame = AI::MAIN_JOB_PASSES_PER_FRAME;
    opponent.searchWorkPerFrame = AI::MAIN_JOB_WORK_PER_FRAME;
    if (m_options.aiThreads) opponent.paceSeconds = 0.02;
    m_computer = std::make_unique<AI::CComputerOpponent>(opponent);
    m_harnessComputer = std::make_unique<CHarnessComputerOpponent>(
        *m_computer, [this] { return m_manager->DrivesTheTurn(); });
    m_answerer = std::make_unique<VOR::CQueryAnswerer>(VOR::CQueryAnswerer::DEFAULTS);
    // The menu's duel actions are the local human's, or the one the computer took over (none
    // headless: nobody opens the menu).
    m_debugMenu->SetLocalPlayerSource([this]() -> VOR::CPlayer* {
        if (!m_duel) return nullptr;
        for (VOR::CPlayer* player : m_duel->GetPlayers())
            if (player->IsLocalHuman() || (player->IsHandedOver() && player->IsLocalHuman(true))) return player;
        return nullptr;
    });
    DebugMenuServices menuServices;
    bindDebugMenuServices(menuServices);
    menuServices.quickLoad = [this] { return requestQuickLoad(); };
    menuServices.computerDiagnostics = [this](VOR::CDuel& duel) { return computerDiagnostics(duel); };
    // A developer's network error: the game ends as when contact with the session is lost.
    menuServices.reportNetworkError = [this] {
        if (!m_network || m_flow.gameType != GameFlow::TYPE_NETWORK || !m_duel) return false;
        NET::NetEndGameFromNetwork(NET::NET_END_LOST_CONTACT);
        return true;
    };
    menuServices.toggleMenuGuide = [this] { return m_frontEnd && m_frontEnd->ToggleMenuGuide(); };
    menuServices.metricsTimers = [] { return metricsTimerLines(); };
    menuServices.metricsDiagnostics = [] { return metricsStateLines(); };
    m_debugMenu->SetServices(std::move(menuServices));
    // The overlay reads the current player's profile (the active slot; none signed in: slot 0).
    m_debugMenu->SetStatisticSource([this](int32_t index, std::string& name, int32_t& value) {
        const char* text = qv_Player_StatName(index);
        if (!text) return false;
        name = text;
        const int32_t slot = m_slots->ActiveSlot() >= 0 ? m_slots->ActiveSlot() : 0;
        const Player* player = m_slots->GetPlayer(slot);
        value = player ? player->GetStat(index) : 0;
        return true;
    });
    startNetwork();
    startOnline();
    return true;
}

void CGame::PublishMenuObjects(IStack& stack)
{
    if (m_contentPacks) m_contentPacks->RegisterScript(stack);
    if (m_deckScript) m_deckScript->Publish(stack);
    if (m_analyser) m_analyser->Publish(stack);
    if (m_challengeAuto) m_challengeAuto->Publish(stack);
    // The campaign and lesson screens: the campaigns' records and the single-player object.
    RegisterCampaignScriptClasses(stack.GetOwner(), &m_campaigns);
    if (m_singlePlayer) m_singlePlayer->Publish(stack);
    // The effect viewer as the menus' "SFXViewer" (class "_CSFXViewer").
    if (m_effects) GFX::CSFXViewer::Register(stack, m_effects->Viewer());
}

int32_t CGame::mountReceivedArchives()
{
    std::vector<std::string> reports;
    const int32_t mounted = NET::DeckArchiveExchange::MountReceivedArchives(m_receivedFolder, &reports);
    for (const std::string& line : reports) std::fprintf(stderr, "Brannoc: %s\n", line.c_str());
    return mounted;
}

int32_t CGame::ReloadDecksAndUnlocks()
{
    mountReceivedArchives();
    VOR::CDeckTable& table = VOR::CDeckTable::Instance();
    table.Clear();
    return table.ReadAll();
}

bool CGame::Shutdown()
{
    if (m_shutDown) return true;
    // A loader still running writes into this game: it must end before anything goes. It gets
    // 3 s; a loader that hangs keeps the game alive (the caller leaves without freeing it).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (s_loading.load() && std::chrono::steady_clock::now() < limit) waitForLoader(std::chrono::milliseconds(100));
    if (s_loading.load()) return false;
    if (m_decks && !m_decks->WaitForWorkers(3000)) return false;
    m_shutDown = true;
    m_duelLoader.Stop();
    m_loaderCompletion = nullptr;
    closeWindowed();
    shutdown();
    return true;
}

void CGame::shutdown()
{
    stopOnline();
    stopNetwork();
    m_analyser.reset();
    m_challengeAuto.reset();
    m_singlePlayer.reset();
    m_deckScript.reset();
    tearDownDuel();
    // A duel held on the loading screen goes while the services it was made with are there.
    m_loadingPaused = false;
    if (m_loadedDuel && !s_loading.load()) {
        if (m_computer) m_computer->StopAllWorkers(*m_loadedDuel);
        m_loadedDuel.reset();
    }
    destroyTutorial();
    m_decks.reset();
    m_contentPacks.reset(); // after the deck manager, which reads it
    Awards::SetServices({});
    UserOptions::SetPersonaSource(nullptr);
    if (m_playerData) m_playerData->SetStatistics(nullptr);
    m_playerData.reset();
    m_statistics.reset();
    m_slots.reset();
    m_cloudStorage.reset();
    m_harnessComputer.reset();
    m_computer.reset();
    m_shell.reset();
    m_config.reset();
    m_content.Unload();
}

void CGame::StartScriptDuel(const VOR::CDuelConfig& setup, uint32_t seed)
{
    startDuelLoading(setup, seed, GameFlow::TYPE_AUTOMATION);
}

void CGame::startDuelLoading(const VOR::CDuelConfig& setup, uint32_t seed, int32_t gameType)
{
    if (s_loading.exchange(true)) return; // one loader at a time
    setLoadingPaused(false);
    m_flow.gameType = gameType;
    m_loadError.clear();
    const int32_t wait = m_options.loadWaitMs;
    const int32_t difficulty = m_nextDuelDifficulty;
    m_nextDuelDifficulty = 0;
    VOR::DuelServices services;
    services.shell = m_shell.get();
    services.playerData = m_playerData.get();
    services.notices = m_statistics.get();
    services.automation = gameType == GameFlow::TYPE_AUTOMATION ? m_manager.get() : nullptr;
    services.computer = gameType == GameFlow::TYPE_AUTOMATION ? m_harnessComputer.get() : m_computer.get();
    services.combat = &AI::CombatDeclarations::Instance();
    services.network = networkServices(gameType);
    services.presentation = prepareDuelPresentation(gameType);
    if (!services.presentation) services.presentation = undrawnDuelPresentation(gameType);
    if (m_tutorial && m_tutorial->IsActive()) services.tutorial = m_tutorialHooks.get();
    auto load = [this, setup, seed, wait, services, difficulty] {
        m_shell->SetLoaderThread(std::this_thread::get_id());
        if (wait > 0) Sleep(uint32_t(wait));
        std::string error;
        std::unique_ptr<VOR::CDuel> duel = VOR::CDuel::Create(setup, services, error);
        if (duel) {
            const VOR::MulliganAnswerer keepEveryHand = [](VOR::CPlayer&, int32_t) { return false; };
            duel->SetAIDifficulty(difficulty);
            duel->StartGame(true, true, seed, &keepEveryHand);
            if (!duel->WaitUntilReady()) {
                error = "the duel did not become ready";
                duel.reset();
            }
        }
        m_loadedDuel = std::move(duel);
        m_loadError = error;
        finishLoading();
    };
    const bool started = m_duelLoader.Run(std::move(load), [this](const std::string& what) { loadThrew(what); });
    // The main loop goes on while the thread loads.
    if (!started) {
        s_loading = false;
        m_loadError = "no loading thread could start";
    }
}

void CGame::LoadSavedDuel(const std::string& path)
{
    if (!loadSavedDuel(path, GameFlow::TYPE_ANALYSER)) m_analyser->NoteLoaded(false);
}

bool CGame::loadChallengeDuel(int32_t position, std::string& error)
{
    const auto& list = m_challenges.Challenges();
    if (position < 0 || size_t(position) >= list.size()) {
        error = "no challenge at " + std::to_string(position);
        return false;
    }
    const campaign::ChallengeRecord& record = list[size_t(position)];
    if (record.save_file.empty()) {
        error = "challenge " + std::to_string(record.id) + " names no saved duel";
        return false;
    }
    if (s_loading.load() || m_loadedDuel) {
        error = "a duel is loading already";
        return false;
    }
    const std::string path = qv_File_ResolvePath(qv_WStrToUtf8(record.save_file));
    if (path.empty()) {
        error = "the saved duel of challenge " + std::to_string(record.id) + " is outside the data";
        return false;
    }
    m_challenges.Select(record.id, false, 0);
    if (!loadSavedDuel(path, GameFlow::TYPE_CHALLENGE)) {
        m_challenges.Stop();
        error = "no loading thread could start";
        return false;
    }
    return true;
}

bool CGame::loadSavedDuel(const std::string& path, int32_t gameType, int32_t difficulty, bool drawn)
{
    return loadRestoredDuel([path](const VOR::DuelServices& services,
                                   std::string& error) { return RestoreSavedDuelFile(path, services, error); },
                            gameType, difficulty, drawn);
}

bool CGame::loadRestoredDuel(DuelRestore restore, int32_t gameType, int32_t difficulty, bool drawn)
{
    if (s_loading.exchange(true)) return false;
    tearDownDuel();
    setLoadingPaused(false);
    m_flow.gameType = gameType;
    m_loadError.clear();
    VOR::DuelServices services;
    services.shell = m_shell.get();
    services.playerData = m_playerData.get();
    services.computer = m_computer.get();
    services.combat = &AI::CombatDeclarations::Instance();
    services.presentation = drawn ? prepareDuelPresentation(gameType) : nullptr;
    if (!services.presentation) services.presentation = undrawnDuelPresentation(gameType);
    // A drawn duel's events reach the statistics and, through them, the card effects.
    if (drawn) services.notices = m_statistics.get();
    // A menu duel put back (the quick load) keeps its statistics and starts its interim seat again.
    if (gameType == GameFlow::TYPE_MENU_DUEL) {
        services.notices = m_statistics.get();
        m_humanSeat = std::make_unique<VOR::CSimpleSeat>();
        m_humanAnswers = std::make_unique<VOR::CQueryAnswerer>(VOR::CQueryAnswerer::DEFAULTS);
    }
    const int32_t wait = m_options.loadWaitMs;
    auto load = [this, restore = std::move(restore), wait, services, difficulty] {
        m_shell->SetLoaderThread(std::this_thread::get_id());
        if (wait > 0) Sleep(uint32_t(wait));
        std::string error;
        std::unique_ptr<VOR::CDuel> duel = restore(services, error);
        if (duel && difficulty >= 0) duel->SetAIDifficulty(difficulty);
        m_loadedDuel = std::move(duel);
        m_loadError = m_loadedDuel ? std::string() : error;
        finishLoading();
    };
    const bool started = m_duelLoader.Run(std::move(load), [this](const std::string& what) { loadThrew(what); });
    if (!started) s_loading = false;
    return started;
}

void CGame::finishLoading()
{
    // Dropped and told under the lock: a waiting main loop cannot see the flag down, go on and
    // destroy the game before this thread is done with it.
    std::lock_guard<std::mutex> lock(m_loadMutex);
    s_loading = false;
    m_loadDone.notify_all();
}

void CGame::loadThrew(const std::string& what)
{
    // Ended as a load that failed: the main loop reports it and goes back, instead of waiting on
    // a loading flag nothing would drop.
    m_loadedDuel.reset();
    m_loadError = "the duel's loading failed: " + what;
    finishLoading();
}

void CGame::waitForLoader(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_loadMutex);
    m_loadDone.wait_for(lock, limit, [] { return !s_loading.load(); });
}

void CGame::completeLoading()
{
    if (s_loading.load() || (!m_loadedDuel && m_loadError.empty())) return;
    // Loaded, and waiting for the person to continue past the match's intro (a duel the person
    // has left already is not held for it).
    if (m_loadedDuel && m_loadingPaused && !m_menuDuelDropped) return;
    setLoadingPaused(false);
    if (!m_loadedDuel) {
        std::fprintf(stderr, "Brannoc: the duel did not load: %s\n", m_loadError.c_str());
        if (m_flow.gameType == GameFlow::TYPE_ANALYSER) m_analyser->NoteLoaded(false);
        if (m_flow.gameType == GameFlow::TYPE_CHALLENGE) m_challenges.Stop();
        m_loadError.clear();
        if (m_flow.gameType == GameFlow::TYPE_AUTOMATION) {
            m_manager->RecordScriptError(0, SCRIPT_ERROR_BAD_ACTION);
            m_manager->ResetScriptState();
        }
        // A watched or viewed duel that does not load ends the run; the viewer the menus started
        // goes back to them (its frame sees no duel).
        m_quit = (m_flow.gameType == GameFlow::TYPE_DEBUG_LINEUP && !m_sfxViewerFromMenus) || m_quit;
        networkDuelLoaded(false);
        if (m_flow.gameType == GameFlow::TYPE_MENU_DUEL && !m_menuDuelDropped) menuDuelLeft();
        m_menuDuelDropped = false;
        return;
    }
    m_duel = std::move(m_loadedDuel);
    m_shell->SetRulesThread(std::this_thread::get_id());
    if (m_flow.gameType == GameFlow::TYPE_AUTOMATION) {
        VOR::QueryServices queries = m_duel->GetQueryPool().GetServices();
        queries.automation = m_manager.get();
        m_duel->GetQueryPool().SetServices(queries);
    }
    m_flow.inDuel = true;
    m_flow.duelStarted = true;
    // The duel plays: the flow's running state, which the last duel left for its leaving state.
    m_flow.state = GameFlow::STATE_PLAYING;
    if (m_flow.gameType == GameFlow::TYPE_ANALYSER) m_analyser->NoteLoaded(true);
    networkDuelLoaded(true);
    if (dropLoadedMenuDuel()) return;
    const bool personal = m_flow.gameType == GameFlow::TYPE_MENU_DUEL || m_flow.gameType == GameFlow::TYPE_NETWORK;
    if (personal && m_personPresentation && AttachMenuPersonSeat(*m_personPresentation)) attachDuelMessageBoxes();
    if (m_flow.gameType == GameFlow::TYPE_TUTORIAL) lessonDuelLoaded();
    onlineDuelBegun();
    // The menus show the duel's status screen over a menu duel and over a network duel alike.
    if (personal && m_frontEnd) m_frontEnd->RaiseMenuEvent("duel_started");
}

bool CGame::UnpauseLoading()
{
    if (!m_loadingPaused) return false;
    setLoadingPaused(false);
    return true;
}

void CGame::setLoadingPaused(bool paused)
{
    if (m_loadingPaused == paused) return;
    m_loadingPaused = paused;
    // The loading screen shows the intro and waits for the continue key while this is set.
    if (m_frontEnd) m_frontEnd->SetMenuFlag("loading_paused", paused);
}

void CGame::holdForCampaignIntro()
{
    const CampaignMatch2* match = m_campaigns.PlayingMatch();
    const bool person = m_personAtLoadingScreen || (!m_headless && !IsAutomationRequested());
    if (!person || !match || match->type == MATCH_TUTORIAL || match->paused_image.empty()) return;
    if (m_frontEnd) m_frontEnd->ShowLoadingScreen(false);
    setLoadingPaused(true);
}

void CGame::LeaveDuel() { m_flow.SetState(GameFlow::STATE_LEAVE_DUEL, 1); }

void CGame::tearDownDuel()
{
    // The table's fight is no lesson's any more.
    if (m_personPresentation) m_personPresentation->Combat().SetTutorial(false, false);
    // The boxes let go of the duel's questions while the seat and the duel are there.
    detachDuelMessageBoxes();
    DetachMenuPersonSeat();
    // The table lets go of the cards before the duel's objects release their models.
    ReleaseDuelView();
    if (m_duel && m_computer) m_computer->StopAllWorkers(*m_duel);
    if (m_duel) networkDuelGone();
    // The lesson's seats and candidates are the duel's objects: they go with it, and a lesson
    // ends with its duel (a duel loaded next must not play under it).
    if (m_tutorial) {
        if (m_tutorial->IsActive()) m_tutorial->Reset();
        m_tutorial->playerSeat = nullptr;
        m_tutorial->aiSeat = nullptr;
        m_tutorial->withdrawCandidate = nullptr;
        m_tutorial->forcedHintCard = nullptr;
    }
    // The debug menu's tutor question is the duel's.
    m_debugMenu->ForgetDuel();
    // The in-game menu borrows a player of the duel.
    if (InGameMenu* menu = InGameMenu::Get()) menu->ClearPlayer();
    // The effects stop, and let go of the duel's objects, before the duel goes.
    if (m_effects) m_effects->Detach();
    m_duel.reset();
    dropDuelPresentation();
}

void CGame::runFrame()
{
    onlineFrame(FRAME_SECONDS);
    duelPass();
    m_manager->Update();
    networkFrame();
    afterDuelPass();
}

void CGame::duelPass()
{
    // The quick load the debug menu asked for in the last frame replaces the duel before it runs.
    if (!m_quickLoadPath.empty()) startQuickLoad();
    completeLoading();
    if (m_duel && !s_loading.load()) {
        m_shell->AdvanceGameClock(FRAME_SECONDS);
        // The script's players answer what no action answers with each question's default.
        if (m_manager->IsRunning() && m_manager->IsPlayerAutomated(4)) m_answerer->Answer(*m_duel);
        // The duel pass: the debug menu, then the duel.
        if (m_windowDebugInput) {
            const bool wasOpen = m_debugMenu->IsOpen();
            m_windowDebugInput->NextFrame();
            m_windowDebugCanvas->SetSize(m_display.width, m_display.height);
            m_debugMenu->Update(*m_windowDebugInput, GameSeconds());
            m_debugMenu->Render(*m_windowDebugCanvas, GameSeconds());
            if (m_debugMenu->IsOpen() != wasOpen) {
                std::printf("debug menu %s\n", m_debugMenu->IsOpen() ? "opened" : "closed");
                std::fflush(stdout);
            }
        } else {
            m_debugMenu->Update(m_debugInput, GameSeconds());
            m_debugMenu->Render(m_debugCanvas, GameSeconds());
        }
        m_analyser->Update(m_duel.get());
        if (m_manager->IsSolving()) {
            // The solver's lines play out in these frames: their time is the duel's work of the solve.
            const double start = realSeconds();
            m_duel->Update();
            m_manager->AddSolveDuelSeconds(realSeconds() - start);
        } else {
            if (MenuDuel()) menuDuelBeforeUpdate();
            else if (m_flow.gameType == GameFlow::TYPE_TUTORIAL) lessonBeforeUpdate();
            else if (m_flow.gameType == GameFlow::TYPE_NETWORK && m_personSeat) m_personSeat->BeforeUpdate();
            if (!menuDuelHeld() && !networkDuelHeld()) m_duel->Update();
            menuDuelAfterUpdate();
            networkDuelAfterUpdate();
        }
        m_challenges.Update(*m_duel);
        if (m_tutorial && m_tutorial->IsActive()) {
            m_tutorial->Update();
            m_tutorialHooks->UpdateForcedHint();
        }
    }
    // The deck editor's loading thread and building worker hand over here; a close the menus
    // asked for runs on the next frame.
    const bool wasLoading = m_decks->IsLoading();
    m_decks->Update();
    // The editor's deck as it opens, for whoever watches the run.
    if (wasLoading && !m_decks->IsLoading() && !m_headless) {
        const DeckRecord* record = m_decks->CurrentRecord();
        std::array<int32_t, 5> lands = {};
        if (record)
            for (size_t c = 0; c < 5; ++c) lands[c] = record->landCounts[c];
        std::printf("deck editor: deck %d, main %d, sideboard %d, lands %d %d %d %d %d%s%s\n", record ? record->uid : -1,
                    record ? record->MainSize() : 0, record ? record->SideboardSize() : 0, lands[0], lands[1], lands[2],
                    lands[3], lands[4], record && record->manualLands ? " by hand" : "",
                    m_decks->IsTemporaryRecord() ? ", not owned" : "");
        std::fflush(stdout);
    }
    if (m_decks->closeRequested) {
        m_decks->closeRequested = false;
        m_decks->Close();
    }
}

void CGame::afterDuelPass()
{
    if (m_leavePending) {
        m_leavePending = false;
        const bool menuDuel = m_duel && m_flow.gameType == GameFlow::TYPE_MENU_DUEL;
        const bool networkDuel = m_duel && m_flow.gameType == GameFlow::TYPE_NETWORK;
        tearDownDuel();
        m_manager->ResetScriptState();
        if (menuDuel) menuDuelLeft();
        if (networkDuel) networkDuelLeft();
    }
    ++m_frames;
}

int CGame::Run()
{
    std::string error;
    if (m_options.mode == GameOptions::AUTOMATION) {
        m_automation = 1;
        m_scriptPath = m_options.automationFile;
    }
    if (!m_headless && m_options.mode == GameOptions::SCREENSHOTS) return runScreenshotMode();
    if (!m_headless) return runWindowed();
    if (!initialise(error)) {
        std::fprintf(stderr, "Brannoc: %s\n", error.c_str());
        NoteFatalStartupError();
        return 1;
    }
    return m_options.mode == GameOptions::LINEUP ? runLineUp() : runAutomation();
}

void CGame::NoteFatalStartupError()
{
    if (!m_automation || !m_manager) return;
    m_manager->NoteFatalStartupError();
    finishAutomation();
}

int CGame::runAutomation()
{
    while (!m_quit) {
        runFrame();
        // While a duel loads a frame does nothing (no duel to update, the runner waits for the
        // duel): the loop sleeps until the loader ends instead of spinning.
        if (s_loading.load()) waitForLoader(std::chrono::milliseconds(100));
    }
    return finishAutomation();
}

int CGame::finishAutomation()
{
    int32_t passed = 0, failed = 0;
    std::vector<AutomationReport::SummaryLine> lines;
    for (const AutomationRunRecord& run : m_manager->GetRuns()) {
        (run.passed ? passed : failed) += 1;
        lines.push_back({run.kind, run.path, run.repeat, run.passed, run.report, run.seconds});
        if (!run.passed) {
            std::printf("FAILED %s %s (repeat %d): %s\n", KindName(run.kind).c_str(), run.path.c_str(), run.repeat,
                        run.note.c_str());
        }
    }
    if (!m_reports->WriteSummary(lines)) {
        std::printf("the summary cannot be written under %s\n", m_reports->GetRoot().string().c_str());
        ++failed;
    }
    // An empty run proves nothing: a queue that ran no script fails.
    if (passed + failed == 0) ++failed;
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    return failed == 0 && !m_manager->HasFailed() ? 0 : 1;
}

int CGame::runLineUp()
{
    DebugDuelLineUp lineUp;
    std::string error;
    if (!lineUp.ReadFile(m_options.lineupFile, error)) {
        std::fprintf(stderr, "Brannoc: %s\n", error.c_str());
        std::printf("line-up refused\n");
        return 1;
    }
    VOR::CDuelConfig setup = lineUp.GetSetup();
    if (!lineUp.Complete(setup, error)) {
        std::fprintf(stderr, "Brannoc: %s: %s\n", m_options.lineupFile.c_str(), error.c_str());
        std::printf("line-up refused\n");
        return 1;
    }
    startDuelLoading(setup, m_options.hasSeed ? m_options.seed : 1u, GameFlow::TYPE_DEBUG_LINEUP);
    constexpr int64_t MAX_FRAMES = 2000000;
    int64_t frames = 0;
    while (!m_quit && frames++ < MAX_FRAMES) {
        completeLoading();
        if (!m_duel) {
            if (!s_loading.load() && m_quit) break;
            waitForLoader(std::chrono::milliseconds(100));
            continue;
        }
        m_shell->AdvanceGameClock(FRAME_SECONDS);
        if (!m_duel->Update() || m_duel->GetTurnStructure().IsGameOver()) break;
    }
    if (!m_duel) {
        std::printf("line-up duel did not load\n");
        return 1;
    }
    const bool over = m_duel->GetTurnStructure().IsGameOver();
    const VOR::CTeam* winner = m_duel->GetWinner();
    std::printf("%s after %d turns\n",
                winner ? ("Winner: " + qv_WStrToUtf8(winner->GetName())).c_str() : "No winner",
                m_duel->GetTurnStructure().GetTurnNumber() + 1);
    return over ? 0 : 1;
}

// ---- the way out -----------------------------------------------------------------------------------

namespace {

std::atomic<bool> g_exiting{false};
std::unique_ptr<CGame> g_application;
std::vector<std::function<void()>> g_exitSteps;

} // namespace

void SetExitProgramApplication(std::unique_ptr<CGame> game) { g_application = std::move(game); }

CGame* ExitProgramApplication() { return g_application.get(); }

void AddExitProgramStep(std::function<void()> step) { g_exitSteps.push_back(std::move(step)); }

void ExitProgram(int code)
{
    if (g_exiting.exchange(true)) {
        // A second way out while the first shuts down (a fatal error inside the shut-down).
        std::fflush(stdout);
        std::_Exit(code);
    }
    if (g_application && !g_application->Shutdown()) {
        // A loader or worker still runs in the game: nothing it uses may be freed under it.
        std::fprintf(stderr, "Brannoc: a loading thread or worker did not end within 3 s; leaving without shutting down\n");
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(code);
    }
    g_application.reset();
    for (auto step = g_exitSteps.rbegin(); step != g_exitSteps.rend(); ++step) (*step)();
    g_exitSteps.clear();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

std::string FatalStartupText(const char* key, const std::string& fallback)
{
    // Before the text tables exist (or for a key they lack) the literal text stands.
    if (!key || !qv_TextTable_Instance()) return fallback;
    const std::wstring wide(key, key + std::strlen(key));
    const std::wstring text = qv_TextTable_Find(wide);
    if (text.empty() || text == L"[" + wide + L"]") return fallback;
    return qv_WStrToUtf8(text);
}

bool FatalStartupShowsBox(bool headless)
{
    if (headless) return false;
    const char* ci = std::getenv("CI");
    if (ci && *ci) return false;
    return qv_Dialog_DisplayAvailable();
}

void FatalStartupError(const char* key, const std::string& fallback)
{
    const std::string text = FatalStartupText(key, fallback);
    std::fprintf(stderr, "Brannoc: %s\n", text.c_str());
    CGame* game = CGame::Get();
    const bool headless = !game || game->IsHeadless();
    if (game) game->NoteFatalStartupError();
    if (FatalStartupShowsBox(headless)) qv_Dialog_ShowError("Brannoc", text.c_str());
    ExitProgram(1);
}

bool ReadVersionFile(const std::string& path, std::string& date, std::string& number)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[256] = {};
    const size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    std::string text(buffer, got);
    auto line = [&text](size_t& at) {
        const size_t end = text.find('\n', at);
        std::string out = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        while (!out.empty() && (out.back() == '\r' || out.back() == ' ' || out.back() == '\t')) out.pop_back();
        return out;
    };
    size_t at = 0;
    const std::string first = line(at), second = line(at);
    auto printable = [](const std::string& value) {
        if (value.empty() || value.size() > 40) return false;
        for (const char c : value)
            if (c < 0x20 || c > 0x7e) return false;
        return true;
    };
    if (!printable(first) || !printable(second)) return false;
    date = first;
    number = second;
    return true;
}
