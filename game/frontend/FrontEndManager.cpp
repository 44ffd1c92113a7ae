#include "game/frontend/FrontEndManager.h"

#include "game/content/AssetManager.h"
#include "game/content/ContentManager.h"
#include "game/decks/DeckManager.h"
#include "game/frontend/FrontEndCallBack.h"
#include "game/frontend/PlatformEmu.h"
#include "game/frontend/PlayerOptionsExchange.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetSlotScript.h"
#include "game/online/GameMetrics.h"
#include "game/online/MetricsManager.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"
#include "game/shell/Game.h"
#include "game/shell/GameDuel.h"
#include "game/shell/GameSoundManager.h"
#include "game/shell/InGameMenu.h"
#include "game/shell/LanguageSwitch.h"
#include "game/shell/ScreenObserver.h"
#include "game/shell/Viewports.h"

#include "engine/data/File.h"
#include "engine/data/FileSystem.h"
#include "engine/data/TextScript.h"
#include "engine/data/TextTable.h"
#include "engine/input/ControlMappings.h"
#include "engine/maths/Matrix.h"
#include "engine/maths/Random.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Material.h"
#include "engine/render/Movie.h"
#include "engine/render/PostProcess.h"
#include "engine/render/TextObject.h"
#include "engine/render/TextPlace.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Frame.h"
#include "engine/scene/Lump.h"
#include "engine/scene/MovieDecoder.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaStack.h"
#include "engine/sound/SoundSystem.h"
#include "engine/system/Clock.h"
#include "engine/system/Console.h"
#include "engine/system/Language.h"
#include "engine/system/Memory.h"
#include "engine/system/Thread.h"
#include "engine/system/Utf.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/draw/LubeScreenInfo.h"
#include "menu/draw/MenuDraw.h"
#include "menu/draw/ScreenLayout.h"
#include "menu/motion/AnimationDataManager.h"
#include "menu/parts/LubeMIPText.h"
#include "menu/parts/MenuItemPart.h"
#include "menu/system/Lube.h"
#include "menu/system/LubeInput.h"
#include "menu/system/LubeMenu.h"
#include "menu/system/LubeMenuItem.h"
#include "menu/system/LubeMenuStack.h"
#include "menu/system/PropertyManager.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace {
FrontEndManager* g_instance = nullptr;
FrontEndMenuHandle* g_handle = nullptr;

constexpr const char* kLoadingScreen = "menus.startup.loading_screen";
constexpr const char* kMainMenu = "menus.frontend.main_menu";
// Our plane file, in the menus' data folder.
constexpr const char* backdropPlaneFile = "Backdrop\\planes.xml";

// Every slot whose profile (or local) position is n gets -1 there.
void clearProfilePosition(CPlayerSlots* slots, int32_t n)
{
    if (!slots) return;
    for (int32_t i = 0; i < PLAYER_SLOT_COUNT; ++i)
        if (Player* p = slots->GetPlayer(i); p && p->userNumber == n) p->userNumber = -1;
}

void clearLocalPosition(CPlayerSlots* slots, int32_t n)
{
    if (!slots) return;
    for (int32_t i = 0; i < PLAYER_SLOT_COUNT; ++i)
        if (Player* p = slots->GetPlayer(i); p && p->controllerSeat == n) p->controllerSeat = -1;
}

Player* slotWithProfilePosition(CPlayerSlots* slots, int32_t n)
{
    if (!slots) return nullptr;
    for (int32_t i = 0; i < PLAYER_SLOT_COUNT; ++i)
        if (Player* p = slots->GetPlayer(i); p && p->userNumber == n) return p;
    return nullptr;
}

// Local player n takes the controller value, and the callback hears all four.
void setLocalPlayer(int n, int32_t value)
{
    qv_Control_SetController(n, value);
    OnControllersChanged(qv_Control_GetController(0), qv_Control_GetController(1), qv_Control_GetController(2),
                         qv_Control_GetController(3));
}

} // namespace

FrontEndMenuHandle* qv_FrontEnd_MenuHandle() { return g_handle; }

void OnControllersChanged(int32_t c0, int32_t c1, int32_t c2, int32_t c3)
{
    if (!g_handle || !g_handle->menus) return;
    g_handle->menus->ClearControllers();
    g_handle->menus->AddController(c0);
    for (int32_t c : {c1, c2, c3})
        if (c != -3) g_handle->menus->AddController(c);
}

// ---- lifetime ---------------------------------------------------------------------------------------

FrontEndManager::FrontEndManager(IFrontEndHost& host)
    : m_host(host),
      m_hints([this] { return m_host.GameSeconds(); },
              [this](const std::wstring& text) { return m_host.ExpandControlPlaceholders(text); })
{
    g_instance = this;
    m_assets = std::make_unique<PlayerAssetStore>();
}

FrontEndManager::FrontEndManager(std::unique_ptr<IFrontEndHost> host) : FrontEndManager(*host)
{
    m_ownedHost = std::move(host);
}

FrontEndManager::~FrontEndManager()
{
    Destroy();
    m_planes.reset();
    m_paths.reset();
    NET::NetLobbyCardHooksTable().personaImage = nullptr;
    m_subtitles.reset();
    if (g_instance == this) g_instance = nullptr;
}

FrontEndManager* FrontEndManager::Instance() { return g_instance; }

FrontEndManager* FrontEndManager::s_reuseOwner = nullptr;

// The frame may show the last one's picture when only the front end draws (its viewport alone,
// no movie) over the backdrop copied whole from its kept picture - which covers whatever the 3-D
// pass and its post effects put beneath - and the 2-D queue, the glyph runs, the backdrop picture's
// version, the display (its device, flags and size) and the fade are what they were.
bool FrontEndManager::FrameShownAgain()
{
    const uint64_t texts = std::exchange(m_glyphSignature, 0);
    bool keepable = m_backdropKept && m_handle && m_handle->active && m_menus && !qv_Movie_Current();
    m_backdropKept = false;
    for (const qvViewport* v = qv_Viewport_ListHead(); v && keepable; v = v->next)
        if (v->active && v != m_viewport) keepable = false;
    const qvScreenFade& fade = qv_Display_Fade();
    uint64_t extra = texts;
    // A display opened again (another device, another mode) draws its first frame.
    for (const uint64_t value : {m_backdropRedraws, uint64_t(reinterpret_cast<uintptr_t>(qv_Display().device)), uint64_t(qv_Display().flags),
                                 uint64_t(qv_Display_Width()), uint64_t(qv_Display_Height()), uint64_t(fade.state),
                                 uint64_t(fade.colour), uint64_t(std::lround(double(fade.level) * 1e6))})
        extra = (extra ^ value) * 1099511628211ull;
    FrameSignature frame = SignQueue(qv_Draw2D_Head(), qv_Draw2D_Vertices(), extra);
    frame.keepable = frame.keepable && keepable;
    // What makes a frame keepable makes it covered: the opaque copy under the menus' items hides
    // the 3-D pass, and nothing in the queue (a model, particles) needs the worlds drawn.
    m_frameCovered = m_coverFrames && frame.keepable;
    if (!m_reuseFrames || !m_reuse.Next(frame)) return false;
    // Shown again, the frame is not drawn: no later draw may take its answer.
    m_frameCovered = false;
    return true;
}

void FrontEndManager::Destroy()
{
    if (s_reuseOwner == this) {
        qv_Frame_SetReuseCheck(nullptr);
        qv_Frame_SetCoveredCheck(nullptr);
        s_reuseOwner = nullptr;
    }
    // A remaining-planes loader writes into the host: it ends before anything goes (bounded).
    m_host.Loading().Wait(3000);
    m_assets.reset();
    m_frontEnd.reset();
    m_customDuel.reset();
    m_leaderboards.reset();
    m_game.reset();
    m_player.reset();
    m_options.reset();
    m_cheats.reset();
    m_controls.reset();
    m_inGameMenu.reset();
    m_metrics.reset();
    m_platformEmu.reset();
    m_netSlot.reset();
    m_social.reset();
    m_hud.reset();
    // The held pictures go back while the menus' registry is still there.
    for (const std::string& name : std::set<std::string>(m_heldImages)) ReleaseMenuImage(name);
    if (m_handle) {
        m_menus.reset();
        if (g_handle == m_handle.get()) g_handle = nullptr;
        m_handle.reset();
    }
    if (CPlayerSlots* slots = m_host.PlayerSlots(); slots && m_controllerCallbackInstalled)
        slots->SetMenuControllerCallback(nullptr);
    m_controllerCallbackInstalled = false;
    if (m_viewport) {
        m_viewport->scene = nullptr;
        m_viewport->camera = nullptr;
        m_host.DestroyViewport(m_viewport);
        m_viewport = nullptr;
    }
    if (m_drawInstalled) {
        QV::qv_MenuDraw_Set(nullptr);
        qv_Text_SetRunSink(std::move(m_previousRunSink));
        m_previousRunSink = nullptr;
        m_drawInstalled = false;
    }
    if (m_planes) m_planes->ReleaseScene();
    ReleaseBackdropPicture();
    if (m_backdropRoot) qv_Lump_Destroy(m_backdropRoot);
    if (m_camera) qv_Lump_Destroy(m_camera);
    m_backdropRoot = m_camera = nullptr;
    for (const std::string& folder : m_mounted) qv_FileSystem_UnmountFolder(folder);
    m_mounted.clear();
    if (!m_fontRoot.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_fontRoot, ignored);
        m_fontRoot.clear();
    }
}

// ---- set-up -------------------------------------------------------------------------------------------

void FrontEndManager::CreateViewport()
{
    if (m_viewport) return;
    // The renderer registers "vid_far_clip" before the front end starts; a variable that is not
    // there, not a float or 0 would clip the whole backdrop away.
    float farClip = 0.0f;
    if (qvConsoleEntry* entry = qv_Console_FindVariable("vid_far_clip")) entry->GetFloat(farClip);
    if (!(farClip > NEAR_CLIP)) farClip = DEFAULT_FAR_CLIP;
    const FrontEndDisplaySettings& display = m_host.DisplaySettings();
    m_viewport = m_host.CreateViewport(VIEWPORT_ID, display.width, display.height, NEAR_CLIP, farClip, CLEAR_COLOUR,
                                       CLEAR_COLOUR);
    if (m_viewport) m_viewport->active = 0; // until the menus are shown
}

void FrontEndManager::MountMenuData()
{
    const std::string folder = m_host.DataRoot() + "/Menus";
    if (!std::filesystem::is_directory(folder)) return;
    // Scripts under "#LUBE" ("#DATA:LUBE"), credits and control groupings under "#DATA", images
    // under "#TEXTURE".
    for (const char* alias : {"#DATA", "#TEXTURE"})
        if (qv_FileSystem_MountFolder(folder, alias, 0) == 0 && alias == std::string("#DATA")) m_mounted.push_back(folder);
    // The menus' sounds (the numbered sound events' too) under "#AUDIO".
    if (std::filesystem::is_directory(folder + "/Sounds") && qv_FileSystem_MountFolder(folder + "/Sounds", "#AUDIO", 0) == 0)
        m_mounted.push_back(folder + "/Sounds");
    MountMenuFonts(folder + "/Fonts");
    if (qv_TextTable_Instance()) {
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder + "/Text", error), end; !error && it != end; it.increment(error))
            if (it->path().extension() == ".xml") qv_XML_LoadTable(it->path().string().c_str());
        m_hints.Recount();
    }
}

void FrontEndManager::MountMenuFonts(const std::string& fonts)
{
    // The menu system finds its fonts in the font folder, "Art_Assets\\Fonts" of the textures,
    // while we ship them in "Menus/Fonts": a private folder of this run (made by mkdtemp, so no
    // other user can have put anything there) holds copies in that layout and is mounted under
    // "#TEXTURE". It goes with the manager.
    std::error_code error;
    if (!std::filesystem::is_directory(fonts, error)) return;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "brannoc-fonts-XXXXXX").string();
    if (error || !::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "Brannoc: no folder for the menu fonts: %s\n", std::strerror(errno));
        return;
    }
    m_fontRoot = pattern;
    const std::filesystem::path target = std::filesystem::path(m_fontRoot) / "Art_Assets" / "Fonts";
    std::filesystem::create_directories(target, error);
    if (!error) std::filesystem::copy(fonts, target, std::filesystem::copy_options::recursive, error);
    if (error) {
        std::fprintf(stderr, "Brannoc: the menu fonts could not be copied: %s\n", error.message().c_str());
        return;
    }
    if (qv_FileSystem_MountFolder(m_fontRoot, "#TEXTURE", 0) == 0) m_mounted.push_back(m_fontRoot);
}

bool FrontEndManager::Initialise(bool reduced, std::string& error)
{
    m_reduced = reduced || m_host.ReducedMode();
    CreateViewport();
    MountMenuData();
    // 1. Controller changes reach the menu system's controller list.
    if (CPlayerSlots* slots = m_host.PlayerSlots()) {
        slots->SetMenuControllerCallback(
            [](const std::array<int32_t, 4>& c) { OnControllersChanged(c[0], c[1], c[2], c[3]); });
        m_controllerCallbackInstalled = true;
    }
    // The menus draw into the renderer's 2-D queue, which the engine's end of frame draws,
    // unless the application has put its own drawing in place.
    if (!m_reduced && !QV::qv_MenuDraw()) {
        QV::qv_MenuDraw_Set(QV::qv_MenuDraw_Renderer());
        // Each glyph run joins the frame's signature on its way to the 2-D queue (whose vertex
        // blocks cannot be read back).
        m_previousRunSink = qv_Text_SetRunSink([this](const qvTextRun& run, const qvGlyphVertex* vertices, size_t count) {
            m_glyphSignature = SignGlyphRun(m_glyphSignature, run.page, int(run.blend), vertices, count);
            qv_Draw2D_TextRun(run, vertices, count);
        });
        m_drawInstalled = true;
        // An idle menu's frame the same as the last one is shown again, not drawn again, and a
        // drawn one under the backdrop copied whole leaves out the 3-D pass it covers
        // (BRANNOC_FRAME_REUSE=0 draws every frame, BRANNOC_FRAME_COVER=0 every 3-D pass: the
        // benchmarks measure them in one run).
        const auto off = [](const char* name) {
            const char* value = std::getenv(name);
            return value && std::strcmp(value, "0") == 0;
        };
        m_reuseFrames = !off("BRANNOC_FRAME_REUSE");
        m_coverFrames = !off("BRANNOC_FRAME_COVER");
        if (!s_reuseOwner && (m_reuseFrames || m_coverFrames)) {
            s_reuseOwner = this;
            qv_Frame_SetReuseCheck([] { return s_reuseOwner && s_reuseOwner->FrameShownAgain(); });
            qv_Frame_SetCoveredCheck([] { return s_reuseOwner && s_reuseOwner->FrameCovered(); });
        }
    }
    // 2. The script objects, the menu system, its properties and constants, and "boot".
    CreateObjects();
    if (!m_menus) {
        error = "the menu system could not be made";
        return false;
    }
    // 3. The backdrop: the camera and the scene root of the front-end viewport.
    m_camera = qv_Lump_CreateCamera(35.0f);
    SetCameraFieldOfView(0.0f);
    m_backdropRoot = qv_Lump_New("Background Root");
    if (m_backdropRoot) m_backdropRoot->randomValue = float(qv_Rng_Draw(qv_Random_Shared())) / 32767.0f;
    if (m_viewport) {
        m_viewport->scene = m_backdropRoot;
        m_viewport->camera = m_camera;
    }
    // 4. The backdrop's planes and camera paths from our plane file; the first plane is shown
    // until the scripts choose another.
    if (m_planes && m_paths && !m_reduced && m_planes->NumPlanes() == 0) {
        m_paths->ClearPaths();
        if (m_planes->Load(backdropPlaneFile)) {
            BackdropPlane first;
            for (int32_t id = 0; id < 0x10000 && m_planes->NumPlanes() > 0; ++id)
                if (m_planes->PlaneRecord(id, first)) {
                    m_planes->SelectPlane(id);
                    break;
                }
        }
    }
    // 5. Every player-asset folder read again.
    if (m_assets) m_assets->Reload();
    // 6. Key reassignment starts clear.
    m_remapGroup = nullptr;
    processingKeyReassignment = reassignmentError = rebindingInProgress = false;
    LoadControlGroupings();
    // 7. The credits text (a missing file leaves it empty).
    size_t size = 0;
    if (void* text = qv_File_LoadWhole("credits\\credits.txt", &size)) {
        m_menus->GetUserProperty("Credits")->SetText(static_cast<const char*>(text));
        qv_Mem_Free(text);
    } else {
        m_menus->GetUserProperty("Credits")->SetText("");
    }
    // 8.
    m_startScreenReached = false;
    if (!m_reduced && !m_bootRan) {
        error = "the menus' root script \"boot\" did not run";
        return false;
    }
    return true;
}

void FrontEndManager::CreateObjects()
{
    if (!m_frontEnd) m_frontEnd = std::make_unique<CFrontEndCallBack>(*this);
    if (!m_customDuel) m_customDuel = std::make_unique<CCustomDuelCallBack>();
    if (!m_leaderboards) m_leaderboards = std::make_unique<CLeaderboardsCallBack>();
    if (!m_hud) m_hud = std::make_unique<CHudItemCallBack>();
    if (!m_game) m_game = std::make_unique<CGameCallBack>();
    if (!m_options) m_options = std::make_unique<COptionsCallBack>(*this);
    if (!m_player) {
        m_player = std::make_unique<CPlayerCallBack>([this] { return m_host.PlayerSlots(); });
        PlayerCallBackServices services = PlayerCallBackServices::Defaults();
        services.personaImage = [this](uint32_t persona) {
            const PlayerAsset* asset = m_assets ? m_assets->GetAssetImage(1, int32_t(persona)) : nullptr;
            return asset && asset->id == int32_t(persona) && asset->image != nullptr;
        };
        m_player->SetServices(std::move(services));
        // The network lobby's cards show the participants' personas from the same assets.
        NET::NetLobbyCardHooksTable().personaImage = [this](int32_t persona) -> qvImage* {
            PlayerAsset* asset = m_assets ? m_assets->GetAssetImage(1, persona) : nullptr;
            return asset ? asset->image : nullptr;
        };
    }
    if (!m_cheats) m_cheats = std::make_unique<CCheatsCallBack>();
    if (!m_controls) m_controls = std::make_unique<CControlsCallBack>();
    if (!m_planes && !CBackgroundPlaneManager::Get()) {
        m_planes = std::make_unique<CBackgroundPlaneManager>();
        m_planes->SetDrawnFlat(true);
    }
    if (!m_paths && !CCameraSplinePathing::Get()) m_paths = std::make_unique<CCameraSplinePathing>();
    if (!m_subtitles && !CSubtitles::Get()) m_subtitles = std::make_unique<CSubtitles>(SubtitleServices());
    if (!m_inGameMenu && !InGameMenu::Get()) m_inGameMenu = std::make_unique<InGameMenu>();
    if (!m_metrics) m_metrics = std::make_unique<CMetricsCallBack>();
    if (!m_netSlot && !NET::CNet_Slot_Callback::Instance()) m_netSlot = std::make_unique<NET::CNet_Slot_Callback>();
    if (!m_platformEmu) m_platformEmu = std::make_unique<CLubePlatformEMU>();
    if (!m_social) m_social = std::make_unique<CSocialUICallback>();

    m_menus = std::make_unique<QV::CLube>();
    m_handle = std::make_unique<FrontEndMenuHandle>();
    m_handle->menus = m_menus.get();
    m_handle->active = true;
    g_handle = m_handle.get();
    m_menus->Initialise();

    lua_State* L = m_menus->ScriptState().Thread();
    QV::CLuaStack stack(L);
    m_platformEmu->SetMenuSystem(m_menus.get());
    m_platformEmu->Publish(stack);
    m_menus->SetScriptOwner(nullptr);
    qv_Font_SetFontFolder();
    if (QV::LubeAnimationDataManager* animations = QV::LubeAnimationDataManager::Get()) {
        animations->SetTextureFolder("animationTextures");
        animations->SetBinaryFolder("Art_Assets\\animationBinaries");
    }

    // The options screens' exchange with the player's options.
    OptionsExchangeServices exchange;
    exchange.property = [this](const char* name) { return m_menus ? m_menus->GetUserProperty(name) : nullptr; };
    exchange.display = [this] { return &m_host.DisplaySettings(); };
    exchange.chooseDisplayMode = [this](const FrontEndDisplaySettings& settings) { ApplyDisplayMode(settings); };
    exchange.volumes = [this](float music, float effects) {
        qv_MusicVolume = std::clamp(music, 0.0f, 1.0f);
        qv_EffectsVolume = std::clamp(effects, 0.0f, 1.0f);
        if (IFrontEndSound* sound = m_host.Sound()) {
            sound->musicSetting = music;
            sound->effectsSetting = effects;
            sound->ApplyVolumes();
        }
    };
    // The player's metrics opt-out holds for the whole upload queue; the applied options are
    // recorded, with the difficulty while the main menu or the first difficulty choice shows.
    exchange.metricsOptOut = [](bool optOut) { QV::Metrics::SetOptOut(optOut); };
    exchange.metricsOptions = [this](bool autoAssign, int32_t difficulty, bool hints, bool tips, bool simpleTargeting) {
        const char* menu = m_menus ? m_menus->GetFocusMenuName() : nullptr;
        VOR::Metrics::RecordOptionsEvent(autoAssign, difficulty, hints, tips, simpleTargeting, menu ? menu : "");
    };
    exchange.duelDifficulty = [](int32_t difficulty) {
        IMenuDuel* menu = IMenuDuel::Get();
        if (VOR::CDuel* duel = menu ? menu->MenuDuel() : nullptr) duel->SetAIDifficulty(difficulty);
    };
    m_player->SetOptionsServices(std::move(exchange));
    m_frontEnd->Publish(stack);
    m_customDuel->Publish(stack);
    m_hud->Publish(stack);
    m_leaderboards->Publish(stack);
    m_game->Publish(stack);
    m_player->Publish(stack);
    m_options->Publish(stack);
    m_cheats->Publish(stack);
    m_controls->Publish(stack);
    // Published as nil while another front end's objects are the live ones.
    CLuaClass<CBackgroundPlaneManager>::Register(stack, m_planes.get());
    CLuaClass<CCameraSplinePathing>::Register(stack, m_paths.get());
    CLuaClass<CSubtitles>::Register(stack, m_subtitles.get());
    if (InGameMenu* inGame = InGameMenu::Get()) inGame->Publish(stack);
    m_metrics->Publish(stack);
    // "ChallengeAuto", "DeckManager" and the harness's objects are the application's.
    m_host.PublishMenuObjects(stack);
    stack.Clear();
    NET::NetPublishScriptObjects(L);
    m_social->Publish(stack);
    stack.Clear();

    m_menus->SetVerticalScaleClamp(true);
    const FrontEndDisplaySettings& display = m_host.DisplaySettings();
    m_screen = std::make_unique<QV::LubeViewport>();
    m_screen->width = float(display.width);
    m_screen->height = float(display.height);
    m_screen->aspect = 1.0f;
    const QV::LubeViewport* screens[] = {m_screen.get()};
    m_menus->SetScreens(screens, 1);

    CreateProperties();
    if (m_assets) {
        m_assets->RegisterScript(stack);
        stack.Clear();
    }
    RegisterScriptConstants();
    SetBrandScreenProperties();

    if (!m_reduced) {
        m_bootRan = m_menus->RunScript("boot");
        m_handle->active = true;
    }
}

// ---- per frame ----------------------------------------------------------------------------------------

bool FrontEndManager::UpdateInput(float seconds)
{
    (void)seconds;
    m_menusHoldInput = m_handle && m_handle->active && m_menus ? m_menus->Update() : false;
    return m_menusHoldInput;
}

void FrontEndManager::UpdateMenus(float seconds)
{
    (void)seconds;
    Update();
    if (m_handle && m_handle->active && m_menus) {
        DrawBackdrop();
        m_menus->Render();
    }
}

void FrontEndManager::Update()
{
    if (m_handle && m_handle->active && m_menus) m_menus->Housekeeping();
    // A full-screen movie that has ended is stopped and let go.
    if (qv_Movie_Current()) qv_Movie_Poll();
    m_host.Loading().Poll();
    UpdateBackdrop();
    if (m_subtitles) m_subtitles->Update();
    KeyBindingPass();
    if (m_menus) {
        // A shown dialog holds the focus over the menu stacks.
        const QV::CLubeMenu* menu = m_menus->FocusStack() ? m_menus->FocusStack()->FocusMenu() : nullptr;
        if (m_menus->IsDialogActive())
            if (const QV::CLubeMenu* dialog = m_menus->DialogStack().FocusMenu()) menu = dialog;
        const std::string name = menu ? menu->DisplayName() : "";
        if (name != m_lastFocus) {
            m_lastFocus = name;
            if (!name.empty()) {
                std::printf("focus menu: %s\n", name.c_str());
                std::fflush(stdout); // a log line a watching program reads at once
            }
        }
        // The focused menu's selected item, by its id, each time it changes.
        const std::string item = menu && menu->selected ? name + " " + std::to_string(menu->selected->id) : "";
        if (item != m_lastFocusItem) {
            m_lastFocusItem = item;
            if (!item.empty()) {
                std::printf("focus item: %s\n", item.c_str());
                std::fflush(stdout);
            }
        }
    }
}

namespace {

// The text a menu item shows: its text parts' words, in drawing order, joined by spaces.
void itemText(const QV::CLubeMenuItemPart& part, std::wstring& out)
{
    if (!part.visible) return;
    if (const auto* text = dynamic_cast<const QV::CLubeMIPText*>(&part); text && text->HasText() && !text->Text().empty()) {
        if (!out.empty()) out += L' ';
        out += text->Text();
    }
    for (const QV::CLubeMenuItemPart* child : part.Children())
        if (child) itemText(*child, out);
}

// Each text a part and its children draw (visible and not faded out), in drawing order.
void drawnTexts(const QV::CLubeMenuItemPart& part, std::vector<std::string>& out)
{
    if (!part.visible || part.drawState.alpha == 0) return;
    if (const auto* text = dynamic_cast<const QV::CLubeMIPText*>(&part); text && text->HasText() && !text->Text().empty())
        out.push_back(qv_WStrToUtf8(text->Text()));
    for (const QV::CLubeMenuItemPart* child : part.Children())
        if (child) drawnTexts(*child, out);
}

void stackTexts(const QV::CLubeMenuStack* stack, std::vector<std::string>& out)
{
    if (!stack || !stack->active) return;
    for (const QV::CLubeMenu* menu : stack->shown) {
        if (!menu) continue;
        for (size_t i = 0; i < menu->items.Count(); ++i)
            if (const QV::CLubeMenuItem* item = menu->items.At(i)) drawnTexts(item->Root(), out);
    }
}

// The observed name of a duel HUD script's button class ("hud:continue"), null for another class.
const char* hudButtonName(const std::string& className)
{
    static const std::pair<const char*, const char*> names[] = {
        {"types.hud_continue", "hud:continue"},
        {"types.hud_timer", "hud:timer"},
        {"types.hud_camera_view", "hud:camera_view"},
        {"types.hud_camera_previous", "hud:camera_previous"},
        {"types.hud_camera_next", "hud:camera_next"},
        {"types.hud_lp_left", "hud:lp_left"},
        {"types.hud_lp_right", "hud:lp_right"},
    };
    for (const auto& [type, name] : names)
        if (className == type) return name;
    // The zoom-card panel's buttons: "types.hud_zc_ability_2" is "hud:zc_ability_2".
    static constexpr std::string_view ZOOM_PANEL = "types.hud_zc_";
    static std::string named;
    if (className.compare(0, ZOOM_PANEL.size(), ZOOM_PANEL) != 0) return nullptr;
    named = "hud:" + className.substr(std::strlen("types.hud_"));
    return named.c_str();
}

} // namespace

bool FrontEndManager::DescribeFocus(ObservedScreen& out) const
{
    if (!m_menus || !m_handle || !m_handle->active) return false;
    const QV::CLubeMenu* menu = m_menus->FocusStack() ? m_menus->FocusStack()->FocusMenu() : nullptr;
    if (m_menus->IsDialogActive())
        if (const QV::CLubeMenu* dialog = m_menus->DialogStack().FocusMenu()) menu = dialog;
    if (!menu) return false;
    out.screen = menu->DisplayName();
    for (unsigned i = 0; i < m_menus->StackCount(); ++i) stackTexts(m_menus->Stack(int(i)), out.texts);
    stackTexts(&m_menus->DialogStack(), out.texts);
    if (menu->IsInTransition() || menu->waitItem) out.facts.emplace_back("menu", "moving");
    for (size_t i = 0; i < menu->items.Count(); ++i) {
        const QV::CLubeMenuItem* item = menu->items.At(i);
        // What cannot be chosen but shows (a HUD panel, a label) is told as a "panel": a reader
        // sees where it lies, and that a click there chooses nothing.
        if (!item || !item->Visible()) continue;
        const bool usable = item->Usable();
        // The item's rectangle as the pointer's test sees it: its size through its drawn transform.
        const QV::CLubeMenuItemPart& root = item->Root();
        const qvM23& m = root.drawState.transform;
        const qvV2 corners[4] = {{0, 0}, {root.size.x, 0}, {0, root.size.y}, {root.size.x, root.size.y}};
        float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
        for (const qvV2& corner : corners) {
            qvV2 p;
            qv_M23_TransformPoint(m, corner, p);
            left = std::min(left, p.x), right = std::max(right, p.x);
            top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        }
        if (!(right > left) || !(bottom > top)) continue;
        ObservedChoice choice;
        choice.kind = usable ? "item" : "panel";
        choice.id = choice.kind + ":" + std::to_string(item->id);
        // The duel HUD script's own buttons keep the names the HUD's buttons are known by.
        if (const char* hud = hudButtonName(item->className); hud && usable) {
            choice.kind = "hud";
            choice.id = hud;
        }
        std::wstring text;
        itemText(root, text);
        choice.label = qv_WStrToUtf8(text);
        if (choice.label.empty()) choice.label = item->className;
        choice.x = left, choice.y = top, choice.w = right - left, choice.h = bottom - top;
        choice.hasPoint = usable;
        choice.atX = 0.5f * (left + right), choice.atY = 0.5f * (top + bottom);
        choice.focused = item == menu->selected;
        out.choices.push_back(std::move(choice));
    }
    return true;
}

// The planes move on a frame; with a current camera path the camera sits on its position spline
// and looks at the look-at spline's point, without roll.
void FrontEndManager::UpdateBackdrop()
{
    CBackgroundPlaneManager* planes = CBackgroundPlaneManager::Get();
    if (planes) planes->Advance(qv_Time_FrameSeconds());
    CCameraSplinePathing* paths = CCameraSplinePathing::Get();
    // A held path stays where it was put, whichever plane (and so path) is chosen since.
    if (paths && m_backdropHold >= 0.0f) {
        paths->SetProgress(m_backdropHold);
        paths->Pause(true);
    }
    qvV3 position{}, lookAt{};
    if (m_camera && paths && paths->Evaluate(position, lookAt)) {
        m_camera->matrix.P = position;
        qv_M34_LookAtFrom(position, lookAt, 0.0f, m_camera->matrix);
        m_camera->worldMatrix = m_camera->matrix;
    }
    // Our own planes in our own backdrop root (another manager's are left to it).
    if (planes && planes == m_planes.get() && m_camera) {
        const float aspect = m_viewport && m_viewport->height > 0 ? float(m_viewport->width) / float(m_viewport->height)
                                                                  : 16.0f / 9.0f;
        planes->UpdateScene(m_backdropRoot, m_camera->matrix.P, m_cameraFov, aspect);
    }
}

namespace {
// The 2-D queue's mode that writes a picture's texels as they are, without blending.
constexpr int UNBLENDED = 9;
} // namespace

float BackdropShift(const BackdropQuad& drawn, const BackdropQuad& now, float left, float top, float right, float bottom)
{
    // The drawn quad's box: a point of the view lies at (s, t) in it, and the picture under it
    // moves as the corners' moves weighed by their bilinear weights there. The largest move over
    // the view is at one of its corners.
    const float x0 = std::min({drawn.x[0], drawn.x[1], drawn.x[2], drawn.x[3]});
    const float x1 = std::max({drawn.x[0], drawn.x[1], drawn.x[2], drawn.x[3]});
    const float y0 = std::min({drawn.y[0], drawn.y[1], drawn.y[2], drawn.y[3]});
    const float y1 = std::max({drawn.y[0], drawn.y[1], drawn.y[2], drawn.y[3]});
    if (!(x1 > x0) || !(y1 > y0)) return std::numeric_limits<float>::infinity();
    float largest = 0.0f;
    for (const float px : {left, right})
        for (const float py : {top, bottom}) {
            const float s = (px - x0) / (x1 - x0), t = (py - y0) / (y1 - y0);
            const float w[4] = {(1 - s) * (1 - t), s * (1 - t), (1 - s) * t, s * t};
            float dx = 0.0f, dy = 0.0f;
            for (int k = 0; k < 4; ++k) dx += w[k] * (now.x[k] - drawn.x[k]), dy += w[k] * (now.y[k] - drawn.y[k]);
            largest = std::max(largest, std::hypot(dx, dy));
        }
    return largest;
}

float BackdropLargestShift(const std::vector<BackdropQuad>& drawn, const std::vector<BackdropQuad>& now, float left, float top,
                           float right, float bottom)
{
    if (drawn.size() != now.size()) return std::numeric_limits<float>::infinity();
    float largest = 0.0f;
    for (size_t i = 0; i < now.size(); ++i) {
        const BackdropQuad &a = drawn[i], &b = now[i];
        if (a.picture != b.picture || a.colour != b.colour || a.blend != b.blend) return std::numeric_limits<float>::infinity();
        const float shift = BackdropShift(a, b, left, top, right, bottom);
        if (!(shift <= largest)) largest = std::isnan(shift) ? std::numeric_limits<float>::infinity() : shift;
    }
    return largest;
}

bool BackdropStillShows(const std::vector<BackdropQuad>& drawn, const std::vector<BackdropQuad>& now, float pixels, float left,
                        float top, float right, float bottom)
{
    return BackdropLargestShift(drawn, now, left, top, right, bottom) <= pixels;
}

void FrontEndManager::ReleaseBackdropPicture()
{
    if (m_backdropPicture) qv_Image_Release(m_backdropPicture);
    m_backdropPicture = nullptr;
    m_backdropDrawn.clear();
}

void FrontEndManager::DrawBackdrop()
{
    CBackgroundPlaneManager* planes = m_planes.get();
    QV::IMenuDraw* draw = QV::qv_MenuDraw();
    if (!planes || planes != CBackgroundPlaneManager::Get() || !planes->DrawnFlat() || !draw || !m_viewport ||
        !m_viewport->active || !m_camera)
        return;
    // Each layer's screen quad: top-left, top-right, bottom-left, bottom-right of the picture
    // (its top is up the world).
    std::vector<BackdropQuad> quads;
    for (const CBackgroundPlaneManager::FlatLayer& layer : planes->FlatLayers()) {
        BackdropQuad quad;
        const float halfW = 0.5f * layer.width, halfH = 0.5f * layer.height;
        const qvV3 corners[4] = {{layer.x - halfW, layer.y + halfH, layer.z},
                                 {layer.x + halfW, layer.y + halfH, layer.z},
                                 {layer.x - halfW, layer.y - halfH, layer.z},
                                 {layer.x + halfW, layer.y - halfH, layer.z}};
        bool shown = true;
        for (int i = 0; i < 4 && shown; ++i) {
            float at[4];
            shown = qv_Viewport_WorldToScreen(m_viewport, corners[i], at);
            quad.x[i] = at[0] + float(m_viewport->x), quad.y[i] = at[1] + float(m_viewport->y);
        }
        if (!shown) continue;
        quad.picture = layer.picture;
        quad.colour = layer.colour;
        quad.blend = layer.additive ? QV_BLEND_MODE_ADDITIVE : QV_BLEND_MODE_NORMAL;
        quads.push_back(quad);
    }
    const qvV2f uvs[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    // BRANNOC_BACKDROP_LIVE=1 draws the layers straight to the screen every frame, as the front
    // end did before it kept them in a picture: the benchmarks measure both in one run.
    static const bool live = [] {
        const char* value = std::getenv("BRANNOC_BACKDROP_LIVE");
        return value && std::strcmp(value, "1") == 0;
    }();
    if (live && draw == QV::qv_MenuDraw_Renderer()) {
        ReleaseBackdropPicture();
        const int filter = qv_Draw2D_SetFilter(1);
        for (const BackdropQuad& layer : quads) {
            qvV2f screen[4];
            for (int i = 0; i < 4; ++i) screen[i] = {layer.x[i], layer.y[i]};
            qv_Draw2D_Polygon(screen, uvs, nullptr, layer.colour, const_cast<qvImage*>(layer.picture), nullptr, layer.blend);
        }
        qv_Draw2D_SetFilter(filter);
        return;
    }
    if (draw != QV::qv_MenuDraw_Renderer()) {
        for (const BackdropQuad& layer : quads) {
            QV::MenuImageQuad quad;
            for (int i = 0; i < 4; ++i) quad.corners[i] = {layer.x[i], layer.y[i]}, quad.uvs[i] = {uvs[i].x, uvs[i].y};
            quad.colour = layer.colour;
            quad.blend = layer.blend;
            quad.texture = const_cast<qvImage*>(layer.picture);
            draw->ImageQuad(quad);
        }
        return;
    }
    // The layers cost a software renderer a full screen of filtered, blended pixels each: they
    // are drawn into the backdrop's picture when they have changed or moved, and the picture is
    // shown whole, unblended and unfiltered, texel for pixel.
    const int width = qv_Display_Width(), height = qv_Display_Height();
    if (m_backdropPicture && (m_backdropPicture->width != width || m_backdropPicture->height != height))
        ReleaseBackdropPicture();
    if (!m_backdropPicture && width > 0 && height > 0)
        m_backdropPicture = qv_Image_Create("front end backdrop", width, height, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
    const qvViewport* previous = qv_Draw2D_SetViewport(nullptr);
    const float left = float(m_viewport->x), top = float(m_viewport->y);
    const float right = left + float(m_viewport->width), bottom = top + float(m_viewport->height);
    // Drawn again once a layer has moved by a pixel, but at most every few frames while it moves
    // slower than a few pixels a frame: on a slow frame rate (a busy processor), where each frame
    // moves the layers by a pixel or more, the redrawing would otherwise come every frame.
    const float shift = BackdropLargestShift(m_backdropDrawn, quads, left, top, right, bottom);
    ++m_framesSinceBackdrop;
    const bool redraw = shift > BACKDROP_LAG_PIXELS || (shift > BACKDROP_STILL_PIXELS && m_framesSinceBackdrop >= BACKDROP_FRAMES);
    // A far layer of a picture without alpha, untinted by alpha, is written as it is; when it
    // covers the whole view nothing needs clearing beneath it.
    const bool opaqueFirst = !quads.empty() && quads[0].blend == QV_BLEND_MODE_NORMAL && (quads[0].colour >> 24) == 0xFF &&
                             quads[0].picture &&
                             (quads[0].picture->pixelType == QV_IMAGE_RGB || quads[0].picture->pixelType == QV_IMAGE_RGB565);
    const BackdropQuad* first = quads.empty() ? nullptr : &quads[0];
    const bool covered = opaqueFirst && std::max(first->x[0], first->x[2]) <= left && std::min(first->x[1], first->x[3]) >= right &&
                         std::max(first->y[0], first->y[1]) <= top && std::min(first->y[2], first->y[3]) >= bottom;
    const bool cached =
        m_backdropPicture && (!redraw || qv_Draw2D_BeginTarget(m_backdropPicture, !covered, m_viewport->clearColour));
    if (redraw) {
        // The pictures are smaller than the screen: filtered, as the 3-D pass samples them.
        const int filter = qv_Draw2D_SetFilter(1);
        for (size_t n = 0; n < quads.size(); ++n) {
            const BackdropQuad& layer = quads[n];
            // The 2-D queue's own program: a picture times its tint needs nothing of the menus' one.
            qvV2f screen[4];
            for (int i = 0; i < 4; ++i) screen[i] = {layer.x[i], layer.y[i]};
            const int blend = n == 0 && opaqueFirst ? UNBLENDED : layer.blend;
            qv_Draw2D_Polygon(screen, uvs, nullptr, layer.colour, const_cast<qvImage*>(layer.picture), nullptr, blend);
        }
        qv_Draw2D_SetFilter(filter);
        if (cached) {
            qv_Draw2D_EndTarget();
            m_backdropDrawn = std::move(quads);
            ++m_backdropRedraws;
            m_framesSinceBackdrop = 0;
        } else {
            // No picture to keep them in: drawn straight to the screen, and again next frame.
            m_backdropDrawn.clear();
        }
    }
    // Over the whole screen the picture is copied as it is; a smaller view shows its own part.
    const bool whole = left == 0.0f && top == 0.0f && right == float(width) && bottom == float(height);
    // Copied whole, the backdrop is what its picture holds: a frame may be shown again.
    m_backdropKept = cached && whole && qv_Draw2D_CopyImage(m_backdropPicture);
    if (cached && !m_backdropKept) {
        const qvV2f screen[4] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
        const qvV2f part[4] = {{left / float(width), top / float(height)},
                               {right / float(width), top / float(height)},
                               {left / float(width), bottom / float(height)},
                               {right / float(width), bottom / float(height)}};
        const int filter = qv_Draw2D_SetFilter(0);
        qv_Draw2D_Polygon(screen, part, nullptr, 0xFFFFFFFFu, m_backdropPicture, nullptr, UNBLENDED);
        qv_Draw2D_SetFilter(filter);
    }
    qv_Draw2D_SetViewport(previous);
}

// ---- game-flow routines --------------------------------------------------------------------------------

void FrontEndManager::CallMenuScript(const char* object, const char* function)
{
    if (!m_menus || !object || !function) return;
    m_menus->CallScriptFunction((std::string(object) + "." + function).c_str());
}

void FrontEndManager::PushMenu(const char* name)
{
    if (!m_menus) return;
    m_handle->active = true;
    m_menus->PushMenuByName(name);
}

bool FrontEndManager::IsMenuOnTop(const char* name) const
{
    if (!m_menus || !name) return false;
    // A shown dialog holds the focus over the menu stacks.
    const char* top = m_menus->GetFocusMenuName();
    if (m_menus->IsDialogActive())
        if (const QV::CLubeMenu* dialog = m_menus->DialogStack().FocusMenu()) top = dialog->DisplayName();
    return top != nullptr && std::strcmp(top, name) == 0;
}

void FrontEndManager::HideMenus()
{
    if (m_viewport) m_viewport->active = 0;
    if (m_menus) m_menus->PopAllStacks();
    m_menusHidden = true;
}

void FrontEndManager::ShowMenus()
{
    if (!m_menusHidden) return;
    if (m_viewport) m_viewport->active = 1;
    if (m_handle) m_handle->active = true;
    m_menusHidden = false;
}

void FrontEndManager::ShowLoadingScreen(bool keepMenus)
{
    if (m_reduced || !m_menus) return;
    m_menus->PopAllDialogs();
    if (m_viewport) m_viewport->active = 0;
    m_menus->PopAllStacks();
    m_menusHidden = true;
    m_menus->RaiseEvent("user", "load_loading_screen");
    PushMenu(kLoadingScreen);
    if (!keepMenus) {
        m_menus->RaiseEvent("user", "release_fe");
        std::printf("____________________________________  release_fe\n");
        if (m_assets) {
            m_assets->ReleaseImages(2);
            m_assets->ReleaseImages(3);
        }
        m_host.ReleaseFrontEndImages();
    }
    KeepSignedInPlayers();
}

void FrontEndManager::ShowMainMenu(int32_t kind)
{
    if (!m_menus) return;
    m_host.PrepareMainMenu();
    m_menus->PopAllDialogs();
    m_menus->PopAllStacks();
    if (qv_Thread_IsMainThread()) {
        if (m_viewport) m_viewport->active = 0;
        m_menus->PopAllStacks();
        m_menusHidden = true;
        if (m_viewport) m_viewport->active = 1;
        m_handle->active = true;
        m_menusHidden = false;
    }
    LockPlayers();
    const char* second = nullptr;
    switch (kind) {
    case 0: m_menus->RunScript("boot_main"); return;
    case 1: break;
    case 2: second = "menus.frontend.multiplayer_custom_menu"; break;
    case 3: second = "menus.frontend.multiplayer_menu"; break;
    case 21: second = "menus.frontend.single_player"; break;
    default: return;
    }
    m_menus->RunScript("boot_main");
    PushMenu(kMainMenu);
    if (second) PushMenu(second);
    if (kind == 21) m_menus->RaiseEvent("user", "show_foreground_with_bbar_hidden");
}

void FrontEndManager::DisplayErrorMessage(const std::string& key)
{
    if (!m_menus) return;
    m_menus->GetScriptStack().PushWideStringAsWidestr(qv_TextTable_GetNarrow(key.c_str()));
    m_menus->RaiseEvent("user", "DisplayErrorMessage");
}

void FrontEndManager::RaiseMenuEvent(const char* name) { RaiseMenuEvent("user", name); }

void FrontEndManager::LoadControlGroupings()
{
    qvTextScript* script = qv_Script_Open("\\Configs\\Controls_groupings.txt");
    if (!script) return;
    m_remapGroup = nullptr; // it points into the list
    m_controlGroups.clear();
    while (const char* header = qv_Script_ReadToken(script)) {
        ControlGroup group;
        const std::string line = header;
        if (line.size() >= 2) group.name = line.substr(1, line.size() - 2);
        while (const char* token = qv_Script_ReadRaw(script)) group.controls.push_back(qv_Control_FindControl(token));
        if (!group.controls.empty()) m_controlGroups.push_back(std::move(group));
    }
    qv_Script_Close(script);
}

void FrontEndManager::SetCameraFieldOfView(float degrees)
{
    m_requestedFov = degrees;
    if (!m_camera) return;
    const float x = degrees == 0.0f ? 35.0f : degrees;
    const FrontEndDisplaySettings& display = m_host.DisplaySettings();
    const float aspect = display.height > 0 ? float(display.width) / float(display.height) : 1.7777778f;
    m_cameraFov = float(std::atan(std::tan(x * 0.017453292f) * (aspect / 1.7777778f)) * 57.29578f);
    qv_Camera_SetFOV(static_cast<QV::Camera*>(m_camera->object), m_cameraFov);
}

void FrontEndManager::ApplyDisplayMode(const FrontEndDisplaySettings& settings)
{
    m_host.ApplyDisplayMode(settings);
    DisplayModeChanged();
}

void FrontEndManager::SetMenuControllerType(int32_t type)
{
    if (QV::LubeScreenInfo* info = QV::qv_Lube_ScreenInfo()) info->controllerType = type;
}

void FrontEndManager::KeepVolumes()
{
    m_host.KeepVolumes(qv_MusicVolume, qv_EffectsVolume);
    CPlayerSlots* slots = m_host.PlayerSlots();
    Player* p = slots ? slots->GetPlayer(slots->ActiveSlot()) : nullptr;
    if (!p || !p->loaded || !p->options) return;
    if (p->options->Float(OptionsAt::MUSIC_VOLUME) == qv_MusicVolume && p->options->Float(OptionsAt::SFX_VOLUME) == qv_EffectsVolume)
        return;
    p->options->SetFloat(OptionsAt::MUSIC_VOLUME, qv_MusicVolume);
    p->options->SetFloat(OptionsAt::SFX_VOLUME, qv_EffectsVolume);
    slots->RequestProfileSave();
}

void FrontEndManager::KeepPlayerOptions()
{
    if (!m_menus) return;
    std::vector<std::pair<std::string, bool>> options;
    for (const std::string& key : GameConfig::PLAYER_OPTION_KEYS())
        if (QV::IProperty* property = m_menus->GetUserProperty(key.c_str())) options.emplace_back(key, property->GetBool());
    m_host.KeepPlayerOptions(options);
    std::vector<std::pair<std::string, int32_t>> numbers;
    for (const GameConfig::NumberKey& k : GameConfig::PLAYER_NUMBER_KEYS()) {
        QV::IProperty* property = m_menus->GetUserProperty(k.name);
        if (!property) continue;
        const bool volume = std::string_view(k.name) == "Tutorial_voiceover_volume";
        const int32_t value = volume ? int32_t(std::lround(std::clamp(property->GetDouble(), 0.0, 1.0) * 100.0)) : property->GetS32();
        numbers.emplace_back(k.name, std::clamp(value, k.low, k.high));
    }
    m_host.KeepPlayerNumbers(numbers);
    // The metrics layer hears the opt-out at once, with or without a profile.
    if (QV::IProperty* optOut = m_menus->GetUserProperty("opt_out_of_metrics")) QV::Metrics::SetOptOut(optOut->GetBool());
    CPlayerSlots* slots = m_host.PlayerSlots();
    Player* p = slots ? slots->GetPlayer(slots->ActiveSlot()) : nullptr;
    if (!p || !p->loaded || !p->options) return;
    bool changed = false;
    for (const auto& [key, on] : options) {
        const int32_t bit = OptionBitOfKey(key.c_str());
        if (bit < 0 || p->options->IsOptionFlag(bit) == on) continue;
        p->options->SetOptionFlag(bit, on);
        changed = true;
    }
    // The numbered ones: each property as its profile field holds it (a volume as a fraction).
    for (const auto& [key, value] : numbers) {
        const std::string& k = key;
        if (k == "Tutorial_voiceover_volume") {
            const float volume = float(value) / 100.0f;
            if (p->options->Float(OptionsAt::VOICE_VOLUME) == volume) continue;
            p->options->SetFloat(OptionsAt::VOICE_VOLUME, volume);
        } else if (k == "persona_id" || k == "title_id") {
            const size_t at = k == "persona_id" ? OptionsAt::PERSONA : OptionsAt::TITLE;
            if (p->options->U32(at) == uint32_t(value)) continue;
            p->options->SetU32(at, uint32_t(value));
        } else {
            const size_t at = k == "ai_difficulty" ? OptionsAt::AI_DIFFICULTY
                              : k == "first_sort"  ? OptionsAt::FIRST_SORT
                              : k == "second_sort" ? OptionsAt::SECOND_SORT
                              : k == "shadows"     ? OptionsAt::SHADOWS
                                                   : OptionsAt::CAMERA_ZOOM;
            if (p->options->Byte(at) == uint8_t(value)) continue;
            p->options->SetByte(at, uint8_t(value));
        }
        changed = true;
    }
    if (changed) slots->RequestProfileSave();
}

bool FrontEndManager::PushUserOptions() { return m_player && m_player->PushUserOptions(); }

void FrontEndManager::PublishHostObjects()
{
    if (!m_menus) return;
    QV::CLuaStack stack(m_menus->ScriptState().Thread());
    m_host.PublishMenuObjects(stack);
    stack.Clear();
}

bool FrontEndManager::ToggleMenuGuide()
{
    if (!m_menus) return false;
    m_menus->ToggleGuide();
    return true;
}

bool FrontEndManager::SelectBackdropPlane(int32_t plane)
{
    CBackgroundPlaneManager* planes = CBackgroundPlaneManager::Get();
    return planes && planes->Reselect(plane);
}

// The subtitles' view of the game: the language, the primary profile's subtitles option (the
// first of the eight slots, in slot order, holding profile position 0) and the movie's frame.
CSubtitles::Services FrontEndManager::SubtitleServices()
{
    CSubtitles::Services services;
    services.language = [this] { return m_host.Language(); };
    services.subtitlesOn = [this] {
        CPlayerSlots* slots = m_host.PlayerSlots();
        for (int32_t i = 0; slots && i < PLAYER_SLOT_COUNT; ++i)
            if (const Player* p = slots->GetPlayer(i); p && p->userNumber == 0 && p->options)
                return p->options->IsOptionFlag(CSubtitles::SUBTITLES_OPTION_BIT);
        // Without a profile: the options screen's choice (kept for the next start too).
        QV::IProperty* chosen = m_menus ? m_menus->GetUserProperty("show_subtitles") : nullptr;
        return chosen != nullptr && chosen->GetBool();
    };
    services.movieFrame = [] {
        const std::shared_ptr<qvMovie>& movie = qv_Movie_Current();
        return movie && movie->Status() == QV::MovieDecoder::MOVIE_PLAYING ? int64_t(movie->Frame()) : int64_t(-1);
    };
    return services;
}

bool FrontEndManager::HoldBackdropPath(float progress)
{
    if (!(progress >= 0.0f && progress <= 1.0f) || !CCameraSplinePathing::Get()) return false;
    m_backdropHold = progress;
    return true;
}

bool FrontEndManager::DrawsPointer() const
{
    if (!m_menus || m_reduced || m_menusHidden) return false;
    const QV::CLubeInput* input = m_menus->Input();
    const QV::CLubeMenuItem* pointer = input ? input->PointerItem() : nullptr;
    return pointer && pointer->Visible();
}

bool FrontEndManager::MenuFlag(const char* name) const
{
    const QV::IProperty* property = m_menus && name ? m_menus->LookupUserProperty(name) : nullptr;
    return property && property->GetBool();
}

void FrontEndManager::SetMenuFlag(const char* name, bool value)
{
    if (m_menus && name) m_menus->GetUserProperty(name)->SetBool(value);
}

void FrontEndManager::SetMenuText(const char* name, const std::string& value)
{
    if (m_menus && name) m_menus->GetUserProperty(name)->SetText(value.c_str());
}

bool FrontEndManager::HoldMenuImage(const std::string& name)
{
    QV::LubeImageRegistry* registry = QV::LubeImageRegistry::Get();
    if (!registry || name.empty() || m_heldImages.count(name)) return registry && !name.empty();
    // The registry's record under the name is what a menu's image of that name finds first.
    if (!registry->RequestImage(name)) return false;
    m_heldImages.insert(name);
    return true;
}

void FrontEndManager::ReleaseMenuImage(const std::string& name)
{
    if (!m_heldImages.erase(name)) return;
    if (QV::LubeImageRegistry* registry = QV::LubeImageRegistry::Get()) registry->ReleaseByName(name);
}

void FrontEndManager::RaiseMenuEvent(const char* category, const char* event)
{
    if (m_menus && category && event) m_menus->RaiseEvent(category, event);
}

void FrontEndManager::DisplayModeChanged()
{
    // The device may have been made again: the backdrop's layers (their meshes and materials on
    // the old device) are built afresh at the next frame.
    if (CBackgroundPlaneManager* planes = CBackgroundPlaneManager::Get()) planes->ReleaseScene();
    ReleaseBackdropPicture();
    const FrontEndDisplaySettings& now = m_host.DisplaySettings();
    if (m_viewport) qv_Viewport_SetRect(m_viewport, 0, 0, now.width, now.height, true);
    if (m_screen) {
        m_screen->width = float(now.width);
        m_screen->height = float(now.height);
    }
    if (now.height > 0) CHudItemCallBack::SetScreenAspect(float(now.width) / float(now.height));
    SetCameraFieldOfView(m_requestedFov);
}

// ---- player locking ---------------------------------------------------------------------------------

void FrontEndManager::LockPlayers()
{
    CPlayerSlots* slots = m_host.PlayerSlots();
    const int32_t keep = qv_Control_GetController(0);
    for (int i = 0; i < int(forcedControllers.size()); ++i)
        if (i != keep) forcedControllers[size_t(i)] = false;
    for (int32_t n = 1; n <= 3; ++n) clearProfilePosition(slots, n);
    for (int n = 1; n <= 3; ++n) {
        clearLocalPosition(slots, n);
        setLocalPlayer(n, QV_PLAYER_NONE);
    }
    qv_Control_AssignDevices();
}

void FrontEndManager::UnlockPlayers(bool reset)
{
    CPlayerSlots* slots = m_host.PlayerSlots();
    if (reset) {
        clearProfilePosition(slots, 0);
        clearLocalPosition(slots, 0);
        setLocalPlayer(0, -1);
    }
    for (int32_t n = 1; n <= 3; ++n) clearProfilePosition(slots, n);
    for (int n = 1; n <= 3; ++n) {
        clearLocalPosition(slots, n);
        setLocalPlayer(n, -1);
    }
}

void FrontEndManager::KeepSignedInPlayers()
{
    CPlayerSlots* slots = m_host.PlayerSlots();
    for (int n = 1; n <= 2; ++n) {
        if (slotWithProfilePosition(slots, n)) continue;
        clearProfilePosition(slots, n);
        clearLocalPosition(slots, n);
        setLocalPlayer(n, QV_PLAYER_NONE);
    }
    clearProfilePosition(slots, 3);
    clearLocalPosition(slots, 3);
    setLocalPlayer(3, QV_PLAYER_NONE);
    std::array<bool, 16> keep = {};
    for (int32_t n = 0; n <= 2; ++n)
        if (Player* p = slotWithProfilePosition(slots, n); p && p->slotIndex >= 0 && p->slotIndex < 16) keep[size_t(p->slotIndex)] = true;
    for (size_t i = 0; i < forcedControllers.size(); ++i)
        if (!keep[i]) forcedControllers[i] = false;
}

// ---- the backdrop's remaining planes ----------------------------------------------------------------

bool FrontEndManager::LoadRemainingPlanes()
{
    CBackgroundPlaneManager* planes = CBackgroundPlaneManager::Get();
    if (planes) planes->SetLoading(true);
    const bool started = m_host.Loading().Start([this] { RemainingPlanesThread(); }, nullptr, 3);
    if (!started && planes) planes->SetLoading(false);
    return started;
}

void FrontEndManager::RemainingPlanesThread()
{
    if (CBackgroundPlaneManager* planes = CBackgroundPlaneManager::Get()) planes->LoadRemainingPlanes();
    m_host.LoadRemainingPlanes();
    ::Sleep(remainingPlanesPauseMs);
    m_host.Loading().State().store(4);
}

// ---- over the game -----------------------------------------------------------------------------------

namespace {

// The game sound manager as the front-end scripts drive it: the settings the scripts write are
// handed over before each call.
class GameFrontEndSound final : public IFrontEndSound {
public:
    explicit GameFrontEndSound(GameSoundManager& sound) : m_sound(sound)
    {
        musicSetting = sound.MusicVolume();
        effectsSetting = sound.EffectsVolume();
        voiceSetting = sound.VoiceOverVolume();
        musicRequested = sound.musicRequested;
        musicDisabled = sound.musicDisabled;
        endGameMusicDisabled = sound.endGameMusicDisabled;
    }
    void ApplyVolumes() override
    {
        sync();
        m_sound.SetMusicVolume(musicSetting);
        m_sound.SetEffectsVolume(effectsSetting);
        m_sound.SetVoiceOverVolume(voiceSetting);
    }
    void PlaySoundEvent(int32_t event) override
    {
        // The indicator plays at the effects volume the scripts have just set.
        m_sound.SetEffectsVolume(effectsSetting);
        m_sound.PlaySoundEvent(event);
    }
    void PlayMusic(const std::string& track, bool loop) override
    {
        sync();
        m_sound.PlayMusic(track, loop);
        musicRequested = m_sound.musicRequested;
    }
    void SwitchMusic() override
    {
        sync();
        m_sound.SwitchMusic();
    }
    void PlayVoiceover(const std::string& path) override
    {
        sync();
        m_sound.SetVoiceOverVolume(voiceSetting);
        m_sound.PlayVoiceOver(path);
    }
    void StopVoiceover() override { m_sound.ReleaseVoiceOver(); }
    bool VoiceoverPlaying() const override { return m_sound.voiceOverPlaying; }

private:
    void sync()
    {
        m_sound.musicRequested = musicRequested;
        m_sound.musicDisabled = musicDisabled;
        m_sound.endGameMusicDisabled = endGameMusicDisabled;
    }
    GameSoundManager& m_sound;
};

// The shell's one loading thread (the content loads on it while the start screen shows).
class GameFrontEndLoading final : public IFrontEndLoading {
public:
    explicit GameFrontEndLoading(CGame& game) : m_game(game) {}
    bool Start(std::function<void()> body, std::function<void()> completion, int32_t state) override
    {
        return m_game.StartLoadingThread(
            [body = std::move(body)] {
                if (body) body();
            },
            std::move(completion), state);
    }
    bool Active() const override { return m_game.IsLoading(); }
    std::atomic<int32_t>& State() override { return m_game.LoadingStateValue(); }
    bool Poll() override { return m_game.RunLoaderCompletion(); }
    bool Wait(uint32_t timeoutMs) override { return m_game.WaitForLoader(timeoutMs); }

private:
    CGame& m_game;
};

// What the front end reaches of the windowed game.
class GameFrontEndHost final : public IFrontEndHost {
public:
    explicit GameFrontEndHost(CGame& game) : m_game(game), m_loading(game)
    {
        if (GameSoundManager* sound = game.GetSoundManager()) m_sound = std::make_unique<GameFrontEndSound>(*sound);
    }
    bool ReducedMode() const override { return m_game.IsReduced(); }
    // The game pauses a duel by opening the in-game menu over it.
    bool Paused() const override
    {
        const InGameMenu* menu = InGameMenu::Get();
        return menu && menu->IsOpen();
    }
    bool InVersusTransition() const override { return m_game.InVersusTransition(); }
    bool LoadGraphicalTestScene(std::string& error) override { return m_game.LoadGraphicalTestScene(error); }
    std::string BuildString() const override { return m_game.BuildDescription(); }
    int32_t Language() const override
    {
        const int language = qv_CurrentLanguage();
        return language > 0 ? language : 1;
    }
    // Absolute: the text tables read a relative path as a name below the data root.
    std::string DataRoot() const override
    {
        std::error_code error;
        const std::filesystem::path root = std::filesystem::absolute(m_game.DataRoot(), error);
        return error ? m_game.DataRoot() : root.lexically_normal().string();
    }
    // The console's "Quit" when the program has one, else the game's own quit request.
    void Quit() override
    {
        if (qv_Console_FindVariable("Quit")) qv_Console_Execute("Quit");
        else m_game.RequestQuit();
    }

    bool StoredVolumes(float& music, float& effects) const override
    {
        const GameConfig& config = m_game.GetConfig();
        if (!config.musicVolume.present || !config.effectsVolume.present) return false;
        music = float(config.musicVolume.value) / 100.0f;
        effects = float(config.effectsVolume.value) / 100.0f;
        return true;
    }
    void KeepVolumes(float music, float effects) override
    {
        std::string error;
        if (!m_game.KeepVolumes(music, effects, error)) std::fprintf(stderr, "Brannoc: the volumes were not kept: %s\n", error.c_str());
    }
    bool ChooseLanguage(int32_t type) override
    {
        if (!SwitchLanguage(type)) return false;
        std::string error;
        if (!m_game.KeepLanguage(type, error)) std::fprintf(stderr, "Brannoc: the language was not kept: %s\n", error.c_str());
        return true;
    }
    std::vector<std::pair<std::string, bool>> StoredPlayerOptions() const override { return m_game.GetConfig().playerOptions; }
    void KeepPlayerOptions(const std::vector<std::pair<std::string, bool>>& options) override
    {
        std::string error;
        if (!m_game.KeepPlayerOptions(options, error)) std::fprintf(stderr, "Brannoc: the options were not kept: %s\n", error.c_str());
    }
    std::vector<std::pair<std::string, int32_t>> StoredPlayerNumbers() const override { return m_game.GetConfig().playerNumbers; }
    void KeepPlayerNumbers(const std::vector<std::pair<std::string, int32_t>>& numbers) override
    {
        std::string error;
        if (!m_game.KeepPlayerNumbers(numbers, error)) std::fprintf(stderr, "Brannoc: the options were not kept: %s\n", error.c_str());
    }
    FrontEndDisplaySettings& DisplaySettings() override
    {
        const ::DisplaySettings& display = m_game.GetDisplaySettings();
        m_display.windowed = display.windowed;
        m_display.width = display.width;
        m_display.height = display.height;
        m_display.refresh = display.refresh;
        m_display.antiAliasing = display.antiAliasing;
        m_display.widescreen = display.widescreen;
        m_display.levelOfDetail = display.levelOfDetail;
        m_display.sfxDetail = display.sfxDetail != 0;
        return m_display;
    }
    void ApplyDisplayMode(const FrontEndDisplaySettings& settings) override
    {
        ::DisplaySettings wanted = m_game.GetDisplaySettings();
        wanted.windowed = settings.windowed;
        wanted.width = settings.width;
        wanted.height = settings.height;
        wanted.refresh = settings.refresh;
        wanted.antiAliasing = settings.antiAliasing;
        wanted.levelOfDetail = settings.levelOfDetail;
        wanted.sfxDetail = settings.sfxDetail ? 1 : 0;
        std::string error;
        if (!m_game.ApplyDisplayMode(wanted, error)) std::fprintf(stderr, "Brannoc: %s\n", error.c_str());
        DisplaySettings(); // what the device now has
    }
    qvViewport* CreateViewport(int id, int width, int height, float nearClip, float farClip, uint32_t clear,
                               uint32_t clear2) override
    {
        m_viewportId = id;
        return m_game.GetViewports().CreateViewport(id, width, height, nearClip, farClip, clear, clear2);
    }
    void DestroyViewport(qvViewport* viewport) override
    {
        if (viewport && m_game.GetViewports().Find(m_viewportId) == viewport) m_game.GetViewports().DestroyViewport(m_viewportId);
    }

    // The deck manager's persona pictures and the decks' box pictures go with the front end.
    void ReleaseFrontEndImages() override
    {
        if (DeckManager* decks = m_game.GetDeckManager()) {
            decks->UnloadLargePersonaImages();
            decks->ReleaseDeckBoxImages();
        }
    }
    // The main menu shows the deck list: it is built (once) when the content is there.
    void PrepareMainMenu() override
    {
        if (DeckManager* decks = m_game.GetDeckManager()) decks->BuildDeckList();
    }
    bool ContentPackState(int32_t id, int32_t& state) const override
    {
        const ContentManager* content = ContentManager::Instance();
        const ContentPack* pack = content ? content->FindPack(id) : nullptr;
        if (!pack) return false;
        state = pack->state;
        return true;
    }
    int32_t ContentPackCount() const override
    {
        const ContentManager* content = ContentManager::Instance();
        return content ? int32_t(content->Packs().size()) : 0;
    }
    const VOR::CDeckDefinition* SeatZeroDeck() override
    {
        VOR::CDuel* duel = m_game.GetDuel();
        CPlayerSlots* slots = m_game.GetPlayerSlots();
        if (!duel || !slots) return nullptr;
        const Player* slot = slots->FindPlayerSlot(0, true);
        const VOR::CPlayer* player = slot ? duel->FindPlayerByNetworkIndex(slot->slotIndex) : nullptr;
        return player ? player->GetDeck().get() : nullptr;
    }

    void ReloadControlBindings() override
    {
        std::string error;
        if (!m_game.LoadControls(error)) std::fprintf(stderr, "Brannoc: %s\n", error.c_str());
    }
    IFrontEndLoading& Loading() override { return m_loading; }
    IFrontEndSound* Sound() override { return m_sound.get(); }
    CPlayerSlots* PlayerSlots() override { return m_game.GetPlayerSlots(); }
    AutomationManager* Automation() override { return m_game.GetAutomation(); }
    void StartAutomationScript(const std::string& path) override { m_game.SelectScript(path); }
    void PublishMenuObjects(IStack& stack) override { m_game.PublishMenuObjects(stack); }
    double GameSeconds() const override { return m_game.GameSeconds(); }
    bool LoadSFXViewer() override { return m_game.LoadSFXViewerDuel(); }

private:
    CGame& m_game;
    GameFrontEndLoading m_loading;
    std::unique_ptr<GameFrontEndSound> m_sound;
    FrontEndDisplaySettings m_display;
    int m_viewportId = 0;
};
} // namespace

std::unique_ptr<FrontEndManager> CreateFrontEndManager(IFrontEndHost& host)
{
    return std::make_unique<FrontEndManager>(host);
}

std::unique_ptr<IFrontEndFrame> CreateFrontEndManager(CGame& game)
{
    return std::make_unique<FrontEndManager>(std::make_unique<GameFrontEndHost>(game));
}
