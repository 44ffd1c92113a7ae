// The windowed half of CGame: start-up in its order, the frame's host steps, the display mode and
// the shut-down of what the window brought.
#include "engine/data/TextScript.h"
#include "engine/input/ControlMappings.h"
#include "engine/input/InputDevice.h"
#include "engine/input/Window.h"
#include "engine/render/Display.h"
#include "engine/render/DisplayModes.h"
#include "engine/render/GLGfxDevice.h"
#include "engine/render/Movie.h"
#include "engine/render/PostProcess.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/TextureFile.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Frame.h"
#include "engine/scene/MovieDecoder.h"
#include "engine/scene/World.h"
#include "engine/sound/SoundSystem.h"
#include "engine/storefront/SteamUtility.h"
#include "engine/system/Clock.h"
#include "engine/system/Console.h"
#include "engine/system/Engine.h"
#include "engine/system/Language.h"
#include "engine/system/Thread.h"
#include "game/automation/AutomationScreenshot.h"
#include "game/content/ContentManager.h"
#include "game/decks/DeckManager.h"
#include "game/gfx/hud/MessageBoxManager.h"
#include "game/player/PlayerSlots.h"
#include "game/shell/DevModes.h"
#include "game/shell/FrontEndFrame.h"
#include "game/shell/Game.h"
#include "game/shell/GameCamera.h"
#include "game/shell/GameFrame.h"
#include "game/shell/GameSoundManager.h"
#include "game/shell/Input.h"
#include "game/shell/LanguageSwitch.h"
#include "game/shell/Viewports.h"
#include "menu/parts/LubeMIPVideoChat.h"
#include "menu/system/Lube.h"
#include "menu/system/LubeInput.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace {

double nowSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The thread of the loader that runs, for the code that must know whether it runs on it.
std::atomic<std::thread::id> g_currentLoader{};

constexpr uint32_t OPEN_FLAGS = 0x20003; // eight-bit targets; the shell's usual open
constexpr uint32_t OPEN_FULLSCREEN = 0x4;
constexpr uint32_t OPEN_MULTISAMPLE = 0x8;
constexpr double FRAME_CAP_SECONDS = 1.0 / 60.0;
// The duel's status screen: the menu the duel's message boxes stand over.
constexpr const char* DUEL_STATUS_MENU = "menus.duel.status";

// The display goes with the engine, after the frame's own stop has released what it keeps on the
// device (vertex streams, targets, globals) and before the sound and files stop.
void closeDisplay()
{
    if (qv_Display_IsOpen()) qv_Display_Close();
    qv_Window_Destroy();
}

void cmdQuit(int, const char* const*, void*)
{
    if (CGame* game = CGame::Get()) game->RequestExit(0);
}

// The detail level is the OpenGL device's texture detail (the headless device has none).
void applyTextureDetail(const DisplaySettings& display)
{
    if (auto* gl = dynamic_cast<QV::GLGfxDevice*>(qv_Display().device)) {
        gl->SetTextureDetail(display.levelOfDetail);
        std::printf("display texture detail: %d\n", gl->textureDetail());
        std::fflush(stdout);
    }
}

QV::qvPresentParams presentParams(const DisplaySettings& display)
{
    QV::qvPresentParams params;
    params.width = params.windowWidth = display.width;
    params.height = params.windowHeight = display.height;
    params.windowed = display.windowed;
    params.flags = OPEN_FLAGS | (display.windowed ? 0u : OPEN_FULLSCREEN);
    params.refreshRate = int(display.refresh);
    // Smoothing: the back buffer and the scene's targets drawn with samples.
    if (const int samples = SmoothingSamples(display.antiAliasing)) {
        params.flags |= OPEN_MULTISAMPLE;
        params.multisample[0] = uint8_t(samples);
    }
    return params;
}

} // namespace

// The frame's host: CGame's share of each step, and the real clock.
class CGame::WindowHost : public IGameFrameHost, public IGameFrameClock {
public:
    explicit WindowHost(CGame& game) : m_game(game) {}

    void SleepMs(uint32_t ms) override { Sleep(ms); }
    void StartPendingLoading() override { m_game.RunLoaderCompletion(); }
    bool PollWindow() override
    {
        // The window's events are pumped by the present at the end of each frame. "-quit-after"
        // is read here too, so a game in the background ends on time.
        const qvWindowState& window = qv_WindowState();
        if (m_game.windowExitAsked()) return false;
        // The devices read the events the last present pumped: the frame's controls.
        qv_Input_Update();
        // In the background (focus lost) the game idles; a harness run and a watched duel go on.
        return window.appActive &&
               (window.hasFocus || m_game.m_automation != 0 || m_game.m_options.mode == GameOptions::WATCH ||
                m_game.m_options.mode == GameOptions::LESSON);
    }
    // Subtitles have no part in the shell yet. The online layer takes its frame here.
    void UpdateSubtitlesSocialMetrics(float seconds) override
    {
        // The camera's newest frame becomes the local video-chat picture the menus draw.
        QV::qv_VideoPictures().Update();
        if (m_game.m_contentReady) m_game.onlineFrame(seconds);
    }
    void UpdateOnlineInactive(float seconds) override
    {
        if (m_game.m_contentReady) m_game.onlineInactiveFrame(seconds);
    }
    // The fade moves on; the storefront's answers arrive here; then the pointer.
    void UpdateFadesViewportsCursor(float seconds) override
    {
        m_game.advanceFade(seconds);
        qv_Steam_RunCallbacks();
        m_game.updateCursor();
        // The deck editor's cards the menus drew last frame stay in its view; the rest leave it.
        if (m_game.m_deckView) m_game.m_deckView->NewFrame();
    }
    // A changed profile is written once (a failed write is tried again later by the slots).
    void SaveChangedProfiles() override
    {
        if (m_game.m_contentReady && m_game.m_slots) m_game.m_slots->SaveChangedProfiles();
    }
    // The content packs: a scan that has ended is taken over, a wanted one starts when allowed.
    void ReadFrontEndFlags() override { m_game.pollContentScan(); }
    void UpdateNetworkAndSound(float) override
    {
        if (m_game.m_contentReady) m_game.networkFrame();
        if (m_game.m_sound) m_game.m_sound->Update();
    }
    void UpdateDuel(float) override { m_game.windowedDuelPass(); }
    // The duel's boxes and context menu, when the menus did not draw them under their pointer.
    void UpdateDuelMessages(float) override { m_game.RenderDuelMessages(); }
    void EndEngineFrame(bool) override
    {
        qv_Frame_EndOfFrame();
        m_game.saveScreenshot();
        m_game.saveDuelViewPicture();
    }
    void UpdateAutomationNetworkAndFlow(float) override { m_game.windowedAfterFrame(); }
    bool ExitRequested() const override { return m_game.m_quit.load(); }

private:
    CGame& m_game;
};

bool CGame::windowExitAsked()
{
    const bool asked = qv_Window_IsClosing() || (m_displayOpen && !qv_WindowState().window) ||
                       (m_options.quitAfter > 0.0 && nowSeconds() - m_startSeconds >= m_options.quitAfter);
    if (asked) RequestExit(0);
    return asked;
}

bool CGame::exitAsked() { return windowExitAsked() || m_quit.load(); }

bool CGame::OnLoadingThread() { return g_currentLoader.load() == std::this_thread::get_id(); }

bool CGame::StartLoadingThread(std::function<void()> body, std::function<void()> completion, int32_t state)
{
    if (s_loading.exchange(true)) return false; // one loader at a time
    m_loadingState = state;
    m_loaderCompletion = std::move(completion);
    QV::Thread loader = QV::StartThread("Loader", [this, body = std::move(body)] {
        g_currentLoader = std::this_thread::get_id();
        body();
        // The wrapper, not the body, ends the loading: a body that returns early still clears it.
        g_currentLoader = std::thread::id();
        finishLoading();
    });
    if (!loader.Joinable()) {
        s_loading = false;
        m_loaderCompletion = nullptr;
        m_loadingState = 0;
        return false;
    }
    loader.Detach();
    return true;
}

bool CGame::WaitForLoader(uint32_t timeoutMs)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (s_loading.load() && std::chrono::steady_clock::now() < limit) waitForLoader(std::chrono::milliseconds(20));
    return !s_loading.load();
}

bool CGame::RunLoaderCompletion()
{
    if (s_loading.load() || !m_loaderCompletion) return false;
    std::function<void()> completion = std::move(m_loaderCompletion);
    m_loaderCompletion = nullptr;
    m_loadingState = 0;
    completion();
    return true;
}

void CGame::holdBackdrop()
{
    if (m_options.backdropProgress >= 0.0f && m_frontEnd) m_frontEnd->HoldBackdropPath(m_options.backdropProgress);
}

void CGame::loadConfig()
{
    m_configFolder = m_options.configFolder.empty() ? GameConfigFolder() : m_options.configFolder;
    std::vector<std::string> log;
    const std::string path = (std::filesystem::path(m_configFolder) / GameConfig::FILE_NAME).string();
    const GameConfig::LoadResult loaded = m_configFolder.empty() ? GameConfig::MISSING : m_gameConfig.Load(path, log);
    for (const std::string& line : log) std::fprintf(stderr, "Brannoc: %s\n", line.c_str());
    if (loaded != GameConfig::LOADED) {
        // A first start: the recommended set-up for this desktop, in a window, written at once
        // (a file that exists but cannot be read is kept as it is).
        float aspect = 4.0f / 3.0f;
        if (qv_Window_InitVideo() == 0) {
            qv_Display_GetDesktopMode(0);
            if (qvDesktopWidth > 0 && qvDesktopHeight > 0) aspect = float(qvDesktopWidth) / float(qvDesktopHeight);
        }
        m_gameConfig.UseRecommended(aspect, 0.0f);
        m_keepConfigFile = loaded == GameConfig::UNREADABLE;
        std::string error;
        if (!m_keepConfigFile && !SaveConfig(error)) std::fprintf(stderr, "Brannoc: %s\n", error.c_str());
    }
    m_display = m_gameConfig.display;
    if (m_options.forceWindow) m_display.windowed = true;
    if (m_options.forceFullscreen) m_display.windowed = false;
}

namespace {

// A bindings file's text, "" when it cannot be read.
std::string readBindings(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

// The sections of a bindings text: (name, the section's text from its "[" line to the next).
std::vector<std::pair<std::string, std::string>> bindingSections(const std::string& bytes)
{
    std::vector<std::pair<std::string, std::string>> sections;
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);) {
        const size_t open = line.find_first_not_of(" \t");
        const size_t close = line.find(']');
        if (open != std::string::npos && line[open] == '[' && close != std::string::npos && close >= open + 2) {
            sections.emplace_back(line.substr(open + 1, close - open - 1), std::string());
        }
        if (!sections.empty()) sections.back().second += line + "\n";
    }
    return sections;
}

} // namespace

bool CGame::LoadControls(std::string& error) { return LoadControlFiles(m_options.dataRoot, error); }

bool CGame::LoadControlFiles(const std::string& dataRoot, std::string& error)
{
    // The duel's controls keep the player controller's ids (0..233, CInput's table) with their
    // default bindings; the menus' controls the duel has not follow them. The menus name their
    // controls, so their numbers may be any.
    const std::filesystem::path root(dataRoot);
    const std::string menusPath = (root / "Menus" / "Configs" / "Controls.txt").string();
    const std::string menus = readBindings(menusPath);
    if (menus.empty()) {
        error = "no control mappings in " + menusPath;
        return false;
    }
    const std::string duel = readBindings(root / "Controls_general.txt");
    std::vector<std::string> names;
    std::string bytes;
    if (duel.empty()) std::fprintf(stderr, "Brannoc: no duel controls in %s; only the menus' are bound\n", (root / "Controls_general.txt").string().c_str());
    else {
        for (int32_t control = 0; control < CInput::CONTROL_COUNT; ++control) names.push_back(CInput::ShortNameOf(control));
        bytes = duel + "\n";
    }
    for (const auto& [name, text] : bindingSections(menus)) {
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
        bytes += text;
    }
    if (names.empty()) {
        error = menusPath + " names no control";
        return false;
    }
    if (qv_Control_LoadMappings(qv_Script_OpenBuffer(bytes.data(), bytes.size(), "Controls.txt"), names) < 0) {
        error = menusPath + " could not be read";
        return false;
    }
    // The mouse's controls over the others (the wheel, the middle button; the legend's and the
    // controls screen's clicks). A missing file leaves the pointer's own buttons working; its
    // sections that name no control are passed over.
    const std::filesystem::path mousePath = root / "controls_mouse.txt";
    const std::string mouse = readBindings(mousePath);
    if (mouse.empty()) std::fprintf(stderr, "Brannoc: no mouse controls in %s; the wheel and the middle button do nothing in a duel\n", mousePath.string().c_str());
    else if (qvTextScript* script = qv_Script_OpenBuffer(mouse.data(), mouse.size(), "controls_mouse.txt")) {
        qv_Control_ApplyOverrides(script);
        qv_Script_Close(script);
    }
    qv_Control_AssignDevices();
    return true;
}

void CGame::readVersion()
{
    std::string date, number;
    const std::string path = (std::filesystem::path(m_options.dataRoot) / "Version.txt").string();
    if (ReadVersionFile(path, date, number)) m_buildDescription = number + " (" + date + ")";
    else std::fprintf(stderr, "Brannoc: %s is missing or malformed; the build is \"%s\"\n", path.c_str(), m_buildDescription.c_str());
}

bool CGame::SaveConfig(std::string& error)
{
    if (m_headless) {
        error = "a headless run never writes config.cfg";
        return false;
    }
    if (m_configFolder.empty()) {
        error = "config.cfg has no folder (neither XDG_CONFIG_HOME nor HOME is an absolute path)";
        return false;
    }
    if (m_keepConfigFile) {
        error = "config.cfg could not be read at start, so it is not written over";
        return false;
    }
    return m_gameConfig.Save((std::filesystem::path(m_configFolder) / GameConfig::FILE_NAME).string(), error);
}

bool CGame::KeepVolumes(float music, float effects, std::string& error)
{
    const auto percent = [](float v) { return GameConfig::Optional{true, int32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 100.0f))}; };
    const GameConfig::Optional m = percent(music), e = percent(effects);
    if (m_gameConfig.musicVolume.present && m_gameConfig.musicVolume.value == m.value && m_gameConfig.effectsVolume.present &&
        m_gameConfig.effectsVolume.value == e.value)
        return true;
    m_gameConfig.musicVolume = m;
    m_gameConfig.effectsVolume = e;
    return SaveConfig(error);
}

bool CGame::KeepPlayerOptions(const std::vector<std::pair<std::string, bool>>& options, std::string& error)
{
    const auto before = m_gameConfig.playerOptions;
    for (const auto& [key, on] : options) m_gameConfig.SetPlayerOption(key, on);
    if (m_gameConfig.playerOptions == before) return true;
    return SaveConfig(error);
}

bool CGame::KeepPlayerNumbers(const std::vector<std::pair<std::string, int32_t>>& numbers, std::string& error)
{
    const auto before = m_gameConfig.playerNumbers;
    for (const auto& [key, value] : numbers) m_gameConfig.SetPlayerNumber(key, value);
    if (m_gameConfig.playerNumbers == before) return true;
    return SaveConfig(error);
}

bool CGame::KeepLanguage(int32_t type, std::string& error)
{
    if (m_gameConfig.language == type) return true;
    m_gameConfig.language = type;
    return SaveConfig(error);
}

bool CGame::openDisplay(std::string& error)
{
    qvWindowState& window = qv_WindowState();
    window.title = "Brannoc";
    // In the background the frame sleeps by itself; the pump must not wait for events.
    window.keepRunningInBackground = true;
    qv_Display_WindowSettings().windowRequested = true;
    // The shaders the game ships need level 1 (pixel shader 2.0) at least.
    if (qv_Shader_RequiredPixelLevel() < 1) qv_Shader_SetRequiredPixelLevel(1);
    int code = qv_Display_Open(presentParams(m_display));
    if (code != 0) {
        // The mode config.cfg asks for may not exist here (another monitor, a hand-edited file):
        // the recommended one in a window is tried before giving up. The file keeps its mode.
        DisplaySettings fallback;
        const RecommendedSettings recommended = RecommendGraphicsSettings(4.0f / 3.0f, 0.0f);
        fallback.width = recommended.width;
        fallback.height = recommended.height;
        fallback.widescreen = false;
        std::fprintf(stderr, "Brannoc: the display mode %dx%d%s did not open (error %d); trying %dx%d in a window\n",
                     m_display.width, m_display.height, m_display.windowed ? "" : " in full screen", code, fallback.width,
                     fallback.height);
        code = qv_Display_Open(presentParams(fallback));
        if (code == 0) m_display = fallback;
    }
    if (code != 0) {
        error = "the display did not open (error " + std::to_string(code) + ")";
        return false;
    }
    m_displayOpen = true;
    applyTextureDetail(m_display);
    // A display kept open by the engine after an earlier game in this process may hold that
    // game's close request: this game starts without it.
    qv_Window_TakeBack();
    qv_WindowState().keepRunningInBackground = true;
    // The picture and font files our menus ship (.tdx, .img) are read by the renderer's readers.
    qv_Image_InstallFileReaders();
    if (qv_Engine_Running()) {
        static bool registered = false;
        if (!registered) registered = qv_Engine_AddSubsystem(QV_ENGINE_ORDER_RENDER - 1, "display", nullptr, closeDisplay) != 0;
    }
    return true;
}

bool CGame::ApplyDisplayMode(const DisplaySettings& settings, std::string& error)
{
    if (!m_displayOpen) {
        error = "there is no display";
        return false;
    }
    DisplaySettings wanted = settings;
    wanted.widescreen = wanted.height > 0 && float(wanted.width) / float(wanted.height) > 1.5f;
    if (const int code = qv_Display_Open(presentParams(wanted)); code != 0) {
        error = "the display mode " + std::to_string(wanted.width) + "x" + std::to_string(wanted.height) +
                " did not apply (error " + std::to_string(code) + ")";
        return false;
    }
    m_display = wanted;
    applyTextureDetail(wanted);
    // What the device took of the smoothing asked for (the driver may offer fewer samples).
    std::printf("display samples a pixel: %d\n", qv_Display().device ? qv_Display().device->multisampleType() : 0);
    std::fflush(stdout);
    const int width = qv_Display_Width() > 0 ? qv_Display_Width() : wanted.width;
    const int height = qv_Display_Height() > 0 ? qv_Display_Height() : wanted.height;
    m_viewports->ResizeAll(width, height);
    if (m_deckView) m_deckView->Resize(width, height);
    // The device was made again: what the duel's table keeps on it is built again.
    OnDisplayDeviceReset();
    if (m_frontEndCamera) m_frontEndCamera->SetFieldOfView(FrontEndFieldOfView(m_frontEndCameraDegrees, float(width) / float(height)));
    m_gameConfig.display = wanted;
    if (m_frontEnd) m_frontEnd->DisplayModeChanged();
    std::string saveError;
    if (!SaveConfig(saveError)) std::fprintf(stderr, "Brannoc: %s\n", saveError.c_str());
    return true;
}

void CGame::FadeTo(float level, float seconds)
{
    m_fadeTarget = std::clamp(std::isfinite(level) ? level : 0.0f, 0.0f, 1.0f);
    m_fadeSeconds = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    if (m_fadeSeconds == 0.0f) {
        m_fadeLevel = m_fadeTarget;
        qv_Display_SetFade(0xFF000000u, m_fadeLevel);
    }
}

void CGame::advanceFade(float seconds)
{
    if (m_fadeLevel == m_fadeTarget) return;
    const float step = m_fadeSeconds > 0.0f ? std::max(seconds, 0.0f) / m_fadeSeconds : 1.0f;
    m_fadeLevel = m_fadeLevel < m_fadeTarget ? std::min(m_fadeTarget, m_fadeLevel + step) : std::max(m_fadeTarget, m_fadeLevel - step);
    qv_Display_SetFade(0xFF000000u, m_fadeLevel);
}

void CGame::updateCursor()
{
    // The system pointer is the game's, except while the menus draw a pointer of their own (a
    // script-made pointer item) or a full-screen movie covers the screen: then it is hidden, so
    // that no second arrow floats over the picture. Asked of the window only when it changes.
    const std::shared_ptr<qvMovie>& movie = qv_Movie_Current();
    const bool moviePlaying = movie && movie->Status() != 1;
    const bool menusDrawPointer = m_frontEnd && m_frontEnd->DrawsPointer();
    const bool shown = !moviePlaying && !menusDrawPointer;
    if (shown == m_cursorShown) return;
    m_cursorShown = shown;
    qv_Window_ShowCursor(shown);
}

void CGame::pollContentScan()
{
    if (!m_contentPacks || !m_contentReady) return;
    // Packs copied in while the game was in the background are looked for when it is back.
    const bool focused = qv_WindowState().hasFocus;
    if (focused && !m_hadFocus) m_contentScanWanted = true;
    m_hadFocus = focused;
    // Busy: a scan, or the deck editor's automatic building, which shares the flag.
    if (m_contentPacks->IsBusy()) return;
    if (m_contentPacks->CloseEnumerationThread()) {
        takeOverContentScan();
        return;
    }
    // A scan changes the mounts and the pack list the menus and a duel read: it starts only on
    // the main menu with nothing loading and no duel.
    if (!m_contentScanWanted || !m_mainMenuShown || s_loading.load() || m_duel || m_flow.inDuel) return;
    if (m_decks && m_decks->IsLoading()) return;
    m_contentScanWanted = false;
    if (!m_contentPacks->StartEnumeration())
        std::fprintf(stderr, "Brannoc: the content scan could not start\n");
}

void CGame::takeOverContentScan()
{
    // What the scan found is mounted now; the content it brought or took away is read again.
    const std::array<uint32_t, 2> pending = m_contentPacks->PendingFlags();
    const bool all = m_contentPacks->FullRefresh() || (pending[1] & ContentKind::RELOAD_ALL_WORD2) != 0;
    if (all || (pending[0] & (ContentKind::DECK | ContentKind::UNLOCK)) != 0) {
        ReloadDecksAndUnlocks();
        if (m_decks) {
            m_decks->ClearDeckList();
            m_decks->BuildDeckList();
        }
    }
    if (all || (pending[0] & ContentKind::CAMPAIGN) != 0) m_campaigns.LoadCampaigns();
    m_contentPacks->ClearPendingFlags();
    if (m_frontEnd) m_frontEnd->SetMenuFlag("currently_enumerating", false);
}

void CGame::SetFrontEndCamera(GameCamera* camera, float degreesAt16By9)
{
    m_frontEndCamera = camera;
    m_frontEndCameraDegrees = degreesAt16By9;
    if (!camera) return;
    const int width = qv_Display_Width() > 0 ? qv_Display_Width() : m_display.width;
    const int height = qv_Display_Height() > 0 ? qv_Display_Height() : m_display.height;
    camera->SetFieldOfView(FrontEndFieldOfView(degreesAt16By9, height > 0 ? float(width) / float(height) : 1.7777778f));
}

bool CGame::Initialise(std::string& error)
{
    if (m_headless) {
        error = "a headless game has no windowed start-up";
        return false;
    }
    if (m_windowHost) return true;
    if (m_options.mode == GameOptions::AUTOMATION) {
        m_automation = 1;
        m_scriptPath = m_options.automationFile;
    }
    if (m_options.noMenus) m_reduced = true;
    // A watched duel needs no menus: the front end runs in its reduced mode.
    if (m_options.mode == GameOptions::WATCH || m_options.mode == GameOptions::LESSON || m_options.mode == GameOptions::SCREENSHOTS ||
        m_options.mode == GameOptions::SFX_VIEWER)
        m_reduced = true;
    // The language: config.cfg's, else the stored setting, else the system's; then the locale.
    loadConfig();
    qv_SetLanguage(ChooseLanguage(m_gameConfig, m_configFolder));
    qv_InitLocaleFromSystem();
    qv_Console_Startup();
    m_consoleStarted = true;
    // The effects' export is a developer's run of its own: a request file left behind starts nothing.
    DevModes::WarnOfIgnoredSfxExportRequest(".", false, stderr);
    qv_Console_Register("Quit", qvConsoleFlags::None, "Quit\nEnds the program.", cmdQuit);
    RegisterLanguageCommand();
    readVersion();
    if (!openDisplay(error)) return false;
    // The full-screen movies the menus play (logos, intros).
    qv_MovieDecoder_CreateFactory();
    // The world the viewports look at.
    qv_World_GetDefault();
    m_sound = std::make_unique<GameSoundManager>(qv_SoundSystem());
    m_windowHost = std::make_shared<WindowHost>(*this);
    m_frame = std::make_unique<GameFrame>(*m_windowHost, *m_windowHost);
    // The data root and its core folder are mounted (and the text table made) before the front
    // end mounts its menus and reads its texts: the loader below then changes no mount.
    // A data root without the content ends the start as a content load that failed would.
    if (std::string mountError; !m_content.Mount(m_options.dataRoot, mountError))
        FatalStartupError("ERROR_CONTENT_NOT_LOADED", "The game content did not load: " + mountError);
    // The content packs beside the game data: one scan now, on this thread, so that what they
    // bring is mounted before the menus and the content read it; it counts as no change.
    m_contentPacks = std::make_unique<ContentManager>(m_options.dataRoot);
    m_contentPacks->hooks.menuProperty = [this](const char* name) { return m_frontEnd && m_frontEnd->MenuFlag(name); };
    m_contentPacks->hooks.setMenuProperty = [this](const char* name, bool value) {
        if (m_frontEnd) m_frontEnd->SetMenuFlag(name, value);
    };
    m_contentPacks->hooks.menuEvent = [this](const char* event, const char* category) {
        if (m_frontEnd) m_frontEnd->RaiseMenuEvent(category, event);
    };
    m_contentPacks->hooks.gameState = [this] { return m_flow.state; };
    m_contentPacks->Enumerate(false);
    m_contentPacks->ClearPendingFlags();
    // The controls before the menus: they publish a CONTROL_ name for each.
    if (!LoadControls(error)) return false;
    if (!s_frontEndFactory) {
        error = "no front end is installed";
        return false;
    }
    // The menus' video-chat parts draw the pictures beside the voice chat, as textures of this
    // window's display.
    m_videoPictureImages = std::make_unique<QV::CLubeVideoPictureImages>(QV::qv_VideoPictures());
    QV::qv_LubeVideo_SetPictures(m_videoPictureImages.get());
    m_frontEnd = s_frontEndFactory(*this);
    if (!m_frontEnd) {
        error = "the front end could not be made";
        return false;
    }
    if (!m_frontEnd->Initialise(m_reduced, error)) return false;
    // A click on a duel's message box is the box's: the menu under it (the duel's status screen
    // with its Concede and Pause) takes no click there. The boxes are drawn over every menu, but
    // any other menu on top (the pause menu, a dialog) keeps its clicks.
    QV::CLubeInput::SetPointerTakenHook([](float x, float y) {
        const CGame* game = CGame::Get();
        if (!game || !game->m_frontEnd || !game->m_frontEnd->IsMenuOnTop(DUEL_STATUS_MENU)) return false;
        const GFX::MessageBoxManager* boxes = GFX::MessageBoxManager::Get();
        return boxes && boxes->CoversPoint(x, y);
    });
    // The duel's boxes and context menu are drawn over the menus, under the menus' pointer.
    QV::CLube::SetOverlayHook([] {
        if (CGame* game = CGame::Get()) game->RenderDuelMessages();
    });
    holdBackdrop();
    m_frame->SetFrontEnd(m_frontEnd.get());
    // The rules content loads on the front-end loading thread while the start screen shows; the
    // rest of the game (players, decks, the network game) is made on the main thread after it.
    const bool started = StartLoadingThread(
        [this] {
            std::string loadError;
            try {
                if (!loadMountedContent(loadError)) m_contentError = loadError.empty() ? "unknown error" : loadError;
            } catch (const std::exception& e) {
                m_contentError = e.what();
            }
        },
        [this] {
            std::string afterError;
            if (m_contentError.empty() && !initialiseAfterContent(afterError)) m_contentError = afterError;
            if (!m_contentError.empty()) FatalStartupError("ERROR_CONTENT_NOT_LOADED", "The game content did not load: " + m_contentError);
            // The deck manager's script object and the others made with the content reach the menus.
            if (m_frontEnd) m_frontEnd->PublishHostObjects();
            m_contentReady = true;
        },
        1);
    if (!started) {
        error = "the front-end loading thread could not start";
        return false;
    }
    return true;
}

int CGame::runWindowed()
{
    std::string error;
    if (!Initialise(error)) FatalStartupError("ERROR_STARTUP_FAILED", "Brannoc could not start: " + error);
    m_startSeconds = nowSeconds();
    // A run that takes its picture at a fixed duel frame steps the engine's clock (the particles,
    // the engine's animations) by the game's own frame time, as the duel's clock does: the picture
    // of that frame is then the same however fast the machine draws.
    if (m_options.screenshotFrame > 0) qv_Time_SetFixedStep(FRAME_SECONDS);
    qv_Frame_SetApplicationRunning(true);
    double last = nowSeconds();
    while (!m_quit) {
        const double start = nowSeconds();
        double seconds = start - last;
        last = start;
        if (seconds > 0.1) seconds = 0.1;
        if (!m_frame->Run(float(seconds))) break;
        // At most 60 frames a second: the rest of the frame's time is slept.
        const double spent = nowSeconds() - start;
        if (spent < FRAME_CAP_SECONDS) Sleep(uint32_t((FRAME_CAP_SECONDS - spent) * 1000.0));
    }
    qv_Frame_SetApplicationRunning(false);
    // The harness's runs decide the code of an automation run, whatever ended it.
    if (m_automation && m_contentReady) return finishAutomation();
    return m_exitCode;
}

void CGame::windowedDuelPass()
{
    if (!m_contentReady) return;
    // The debug menu takes the window's keys in a developer's run only: a player's grave key
    // opens nothing.
    if (!m_windowDebugInput && m_options.developer) {
        m_windowDebugInput = std::make_unique<ControlDebugInput>();
        m_windowDebugCanvas = std::make_unique<FontDebugCanvas>(m_display.width, m_display.height);
    }
    duelPass();
    // The duel's drawing passes: the table loaded once its duel is there, the presentation's and
    // the scene's update, the HUD's pass (GameDuelView.cpp).
    duelViewFrame();
}

void CGame::windowedAfterFrame()
{
    if (m_contentReady) {
        m_manager->Update();
        afterDuelPass();
    }
    updateFrontEndFlow();
    watchFrame();
    sfxViewerFrame();
    lessonFrame();
    if (m_contentReady) menuLessonFrame();
    observeFrame();
}

void CGame::saveScreenshot()
{
    if (m_pendingScreenshot.empty() || !m_displayOpen) return;
    const std::string path = std::exchange(m_pendingScreenshot, std::string());
    std::string error;
    // A screenshot that cannot be saved is never taken: its command ends at the time-out.
    if (AutomationScreenshot::SaveBackBuffer(path, error)) m_screenshotSaved = true;
    else std::fprintf(stderr, "Brannoc: the screenshot %s was not saved: %s\n", path.c_str(), error.c_str());
}

void CGame::updateFrontEndFlow()
{
    if (!m_frontEnd) return;
    // Boot: the start screen shows until it is passed and the content has loaded (the main menu
    // lists what the content brings); then the main menu of the front end.
    if (!m_mainMenuShown && m_contentReady && m_frontEnd->StartScreenReached()) {
        m_mainMenuShown = true;
        m_frontEnd->ShowMainMenu(1);
    }
    // A lobby "+connect" named or an invitation brought is joined once the main menu is there.
    networkInvitedJoin();
}

void CGame::closeWindowed()
{
    // A save asked for in the frame that quits would wait for a save step that never comes: the
    // window's frames end here, so their save step runs once more before anything goes.
    if (m_frame && m_contentReady && m_slots) m_slots->SaveChangedProfiles();
    // The duel's boxes and table go while the display they were made on is there.
    detachDuelMessageBoxes();
    ReleaseDuelView();
    if (m_frontEnd) m_frontEnd->Destroy();
    m_frontEnd.reset();
    QV::qv_LubeVideo_SetPictures(nullptr);
    m_videoPictureImages.reset();
    qv_Movie_Stop();
    qv_MovieDecoder_DestroyFactory();
    m_frame.reset();
    m_windowHost.reset();
    m_frontEndCamera = nullptr;
    m_sound.reset();
    // The editor's cards and their view go with the display they were drawn on.
    if (m_decks) {
        m_decks->Close();
        m_decks->SetView(nullptr);
    }
    m_deckView.reset();
    m_viewports->DestroyAll();
    qv_Control_Shutdown();
    if (m_displayOpen) {
        // With the engine running its shut-down closes the display (closeDisplay).
        if (!qv_Engine_Running()) closeDisplay();
        m_displayOpen = false;
    }
    if (m_consoleStarted) {
        qv_Console_Shutdown();
        m_consoleStarted = false;
    }
}
