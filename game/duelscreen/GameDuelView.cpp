// CGame's duel view: the presentation a windowed duel plays to, the board's scene of that duel
// drawn as the 3-D table through the duel viewport, the duel passes of each frame, the release
// of the view with its duel, the display device's reset, the picture of a chosen frame, and the
// watched duel of "-duel -watch".
#include "game/shell/Game.h"

#include "game/automation/AutomationManager.h"
#include "game/automation/DebugOperations.h"
#include "game/duelscreen/ContextMenuWiring.h"
#include "game/duelscreen/DuelArrowsWiring.h"
#include "game/duelscreen/DuelHudWiring.h"
#include "game/duelscreen/MessageBoxWiring.h"
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/BoardMarkers.h"
#include "game/gfx/board/BoardResources.h"
#include "game/gfx/board/BoardScene.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/board/CardRow.h"
#include "game/gfx/board/CombatPresenter.h"
#include "game/gfx/board/DuelScene.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/Reticule.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/board/ZoneBrowser.h"
#include "game/gfx/controller/ControlPrompts.h"
#include "game/gfx/controller/MousePointer.h"
#include "game/gfx/controller/Notifications.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/controller/ScenePickSources.h"
#include "game/gfx/controller/ScrollArrows.h"
#include "game/gfx/controller/TableCamera.h"
#include "game/gfx/controller/ZoomRequests.h"
#include "game/gfx/hud/BoardHudFrame.h"
#include "game/gfx/hud/DuelHud.h"
#include "game/gfx/hud/FontRegistry.h"
#include "game/gfx/hud/HintManager.h"
#include "game/gfx/hud/HudNotice.h"
#include "game/gfx/hud/HudPlayerSpots.h"
#include "game/gfx/hud/MessageBoxHost.h"
#include "game/gfx/hud/MessageBoxManager.h"
#include "game/gfx/settings/GfxSettings.h"
#include "game/gfx/settings/Hotspots.h"
#include "game/gfx/settings/TableLayout.h"
#include "game/gfx/sfx/CSFXViewer.h"
#include "game/network/NetGates.h"
#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/shell/DuelEffects.h"
#include "game/shell/FrontEndFrame.h"
#include "game/shell/GameFlow.h"
#include "game/shell/HudShellState.h"
#include "game/shell/InGameMenu.h"
#include "game/shell/ScreenObserver.h"
#include "game/shell/Viewports.h"

#include "engine/data/ConfigFile.h"
#include "engine/data/File.h"
#include "engine/data/TextTable.h"
#include "engine/input/Keyboard.h"
#include "engine/input/Mouse.h"
#include "engine/render/DeviceResources.h"
#include "engine/render/Display.h"
#include "engine/render/Font.h"
#include "engine/render/GfxDevice.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/RenderLock.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Frame.h"
#include "engine/scene/Lump.h"
#include "engine/system/Clock.h"
#include "engine/system/Language.h"
#include "engine/system/Utf.h"
#include "rules/cards/CardSpec.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelConfig.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

namespace {

// The flag the effect viewer's menu sets to leave it.
constexpr const char* SFX_VIEWER_LEAVE_FLAG = "sfx_viewer_leave";
// Drawn before the front end's viewport (1010), which is inactive while a duel is on the screen.
constexpr int32_t DUEL_VIEWPORT_ID = 1000;
// The duel's own screen: the boxes come over it, a menu over it comes over them.
constexpr const char* DUEL_SCREEN_MENU = "menus.duel.status";
constexpr float DUEL_NEAR_CLIP = 0.5f, DUEL_FAR_CLIP = 60.0f;
constexpr uint32_t DUEL_CLEAR_COLOUR = 0xFF203428u;
// The table's materials are drawn unlit: the viewport's ambient is full white.
constexpr uint32_t DUEL_AMBIENT = 0xFFFFFFFFu;
constexpr const char* CARD_LAYOUT_FILE = "\\CONFIGS\\CARD_LAYOUT.XML";
constexpr const char* TABLE_LAYOUT_FILE = "\\CONFIGS\\TABLE_LAYOUT.XML";
constexpr const char* HUD_CONFIG_FILE = "\\CONFIGS\\GFX_Config_HUDManager.xml";
constexpr const char* CONTEXT_MENU_FILE = "\\CONFIGS\\GFX_Config_ContextMenu.xml";
constexpr const char* TOOLTIP_CONFIG_FILE = "\\CONFIGS\\GFX_Config_ObjectTooltip.xml";
constexpr size_t LAYOUT_FILE_LIMIT = 1u << 20;

// A layout file of the data root read through the file layer; null (with the reason) when it
// cannot be read or parsed.
std::unique_ptr<QV::CConfigFile> readLayoutFile(const char* path, std::string& error)
{
    std::vector<uint8_t> bytes;
    std::string why;
    if (!qv_File_ReadAll(qv_File_ResolvePath(path), bytes, LAYOUT_FILE_LIMIT, why)) {
        error = std::string(path) + " cannot be read: " + why;
        return nullptr;
    }
    auto file = std::make_unique<QV::CConfigFile>(reinterpret_cast<const char*>(bytes.data()), bytes.size(), path);
    if (!file->IsRead()) {
        error = std::string(path) + " cannot be used: " + file->ReadError();
        return nullptr;
    }
    return file;
}

// RGB rows into an open file; false when libpng gave up.
bool writePngRows(std::FILE* file, const uint8_t* rgb, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgb + size_t(y) * size_t(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The display's back buffer as a PNG file (RGB); false with the reason. Nothing is left of a
// file that could not be written whole.
bool saveBackBufferPng(const std::string& path, std::string& error)
{
    QV::GfxDevice* device = qv_Display().device;
    if (!device) {
        error = "no display";
        return false;
    }
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    {
        QV::GfxLockGuard lock;
        QV::GfxSurfacePtr back = device->GetBackBuffer();
        if (!back || (back->format != QV::FMT_X8R8G8B8 && back->format != QV::FMT_A8R8G8B8)) {
            error = "the back buffer is missing or not 32-bit colour";
            return false;
        }
        QV::qvLockedRect rect;
        if (back->LockRect(rect, QV::LOCK_READONLY | QV::LOCK_NOSYSLOCK) != QV::GFX_OK || !rect.bits) {
            error = "the back buffer could not be read";
            return false;
        }
        width = back->width;
        height = back->height;
        rgb.resize(size_t(width) * size_t(height) * 3);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rect.bits) + size_t(y) * size_t(rect.pitch));
            for (int x = 0; x < width; ++x) {
                const uint32_t p = row[x];
                uint8_t* out = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
                out[0] = uint8_t(p >> 16);
                out[1] = uint8_t(p >> 8);
                out[2] = uint8_t(p);
            }
        }
        back->UnlockRect();
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool written = writePngRows(file, rgb.data(), width, height);
    written = std::fclose(file) == 0 && written;
    if (!written) {
        std::remove(path.c_str());
        error = "the PNG file " + path + " could not be written";
    }
    return written;
}

} // namespace

// The view of the windowed duel: its presentation (made before the duel loads, kept until the
// duel has gone) and the board's scene with its viewport (loaded once the duel is there).
struct CGame::DuelView {
    GFX::DuelScene scene;
    std::unique_ptr<QV::CConfigFile> cardLayout;
    GFX::TableLayout tableLayout;
    bool layoutsRead = false;
    std::unique_ptr<GFX::GfxSettings> settings;
    std::unique_ptr<GFX::CDuelPresentation> presentation;
    VOR::CDuel* shown = nullptr; // the duel the table is loaded for
    bool failed = false;         // the table of this duel did not load: it plays on undrawn
    int32_t seat = 0;            // whose duel camera the viewport looks through
    int64_t loads = 0, releases = 0;
    bool releaseToTell = false;  // told once the presentation has gone too
    std::string resourcesBefore; // the render resources before this duel's presentation was made
    int64_t frames = 0;          // frames of the current duel drawn so far
    size_t nextDisplayChange = 0;
    size_t nextCardPlay = 0;
    size_t nextPersonStep = 0;
    // The person's zoom asked for on the command line, until the reticule lets it through.
    std::string pendingZoom;
    int32_t zoomTries = 0;
    bool pictureTaken = false;
    std::string pendingPicture;
    // The duel's pass drew its HUD this frame: the message pass (boxes, context menu) follows the
    // menus.
    bool messagesDue = false;
    DuelHudHooks hud;
    // The boxes of a person's seat, with the fonts their texts use (read once) and the metrics
    // their host reports to.
    std::unique_ptr<GFX::FontRegistry> fonts;
    std::unique_ptr<GFX::DuelMessageBoxes> boxes;
    // The duel's own boxes over them: hints, errors, more info and the questions' boxes.
    std::unique_ptr<GFX::DuelHints> hints;
    // The host's neighbours on the person's seat: the seat's controller calls, the hints, the
    // lesson's boxes (declared after what it points at, so it goes first).
    GAME::SeatBoxWiring boxWiring;
    GAME::MessageBoxMetrics boxMetrics;
    // The person's HUD (buttons, legend, life, the zoom-card panel) over the seat's controller.
    std::unique_ptr<GAME::SeatHudHooks> hudHooks;
    std::unique_ptr<GAME::PromptLegend> hudLegend;
    std::unique_ptr<GFX::DuelHud> duelHud;
    // The body of the person's mulligan box as last told (empty: none open).
    std::wstring mulliganBody;
    std::string hintLine;                 // the person's hint box as the log last told it
    std::string adviceLine;               // the computer's advice marked, as the log last told it
    int32_t hintKind = -1;                // the kind it showed
    int32_t seatArea = -2, seatCode = -2; // the person's focus area and table view code as last told
    int32_t combatShown = -1;             // the combat-animation option as last told (-1: not yet)
    // The seat's right-button menu, drawn after the HUD.
    std::unique_ptr<GAME::SeatContextMenu> contextMenu;
    // The object tooltip beside the person's pointer (raised by its hover timer).
    std::unique_ptr<GAME::DuelTooltip> tooltip;
    // The seat's targeting arrows and payment preview (over the seat, the hints and the table).
    std::unique_ptr<GAME::DuelArrowsWiring> arrows;
    // The arrows' colour, held by their lumps (the view keeps a reference of its own).
    QV::FloatColour arrowColour{1.0f, 1.0f, 1.0f, 1.0f};
    DuelView() { arrowColour.AddRef(); }
    // What the person's mouse pointer picks (made for the presentation it was made over).
    std::unique_ptr<GFX::ScenePickSources> pick;
    const GFX::CDuelPresentation* pickFor = nullptr;
    // The person's perspective and reveal notes, and their plate (looked for once a view).
    std::unique_ptr<GFX::Notifications> notes;
    qvImage* notePlate = nullptr;
    bool notePlateSought = false;
    // The arrows beside the person's last-played display (their images loaded once a view), and
    // what they showed last (told in the output when it changes).
    std::unique_ptr<GFX::ScrollArrows> scrollArrows;
    std::array<std::string, 3> scrollArrowsTold; // by arrow kind: last-played, hand, browser
    bool boxesUnder = false;                     // the boxes drawn under the menus (a menu over the duel's screen)
    // The camera the person looks through (handed to the person's seat).
    std::unique_ptr<GFX::TableCamera> camera;
    ~DuelView()
    {
        if (notePlate) qv_Image_Release(notePlate);
    }
};

void CGame::DuelViewDeleter::operator()(DuelView* view) const { delete view; }

void CGame::DuelEffectsDeleter::operator()(GAME::DuelEffects* effects) const { delete effects; }

namespace {

// The renderer's glow mode while the duel's table is on the screen: the frame's post-process
// chain then blooms what the scene marks to glow (a hovered card's plate); off again with the
// table, so that the menus' frames are copied plainly.
void showDuelGlow(bool on)
{
    if (on) qv_Render_GlowOn();
    else qv_Render_GlowOff();
}

// The engine's render resources live now, for the log line a watching program compares.
std::string liveRenderResources()
{
    return "images " + std::to_string(qv_Image_Count()) + ", materials " + std::to_string(qv_Material_Count());
}

} // namespace

bool CGame::isDrawnDuelType(int32_t gameType) const
{
    // The menus' duels, a lesson's duel (the campaign's game type 0), a network duel (seen from
    // its local seat) and the watched duel; the automation, the analyser and other harnesses
    // play undrawn.
    return gameType == GameFlow::TYPE_MENU_DUEL || gameType == TUTORIAL_GAME_TYPE || gameType == GameFlow::TYPE_NETWORK ||
           (gameType == GameFlow::TYPE_DEBUG_LINEUP &&
            (m_options.mode == GameOptions::WATCH || m_options.mode == GameOptions::SFX_VIEWER || m_sfxViewerFromMenus));
}

VOR::IPresentationServices* CGame::prepareDuelPresentation(int32_t gameType)
{
    const bool lesson = gameType == GameFlow::TYPE_TUTORIAL && m_tutorial && m_tutorial->IsActive();
    const bool drawn = isDrawnDuelType(gameType);
    if (m_headless || !m_displayOpen || !drawn) return nullptr;
    // The last duel's picture has served its end-of-duel screen: the menus no longer keep it.
    if (m_frontEnd && m_gameOver.imageHeld) m_frontEnd->ReleaseMenuImage(m_gameOver.image);
    m_gameOver.imageHeld = false;
    if (!m_duelView) m_duelView.reset(new DuelView);
    DuelView& view = *m_duelView;
    if (view.presentation) {
        // The presentation of a duel that has not gone yet is never taken from it.
        std::fprintf(stderr, "Brannoc: a duel presentation is still in use; the new duel is not drawn\n");
        return nullptr;
    }
    std::string error;
    if (!view.layoutsRead) {
        view.cardLayout = readLayoutFile(CARD_LAYOUT_FILE, error);
        std::unique_ptr<QV::CConfigFile> table = view.cardLayout ? readLayoutFile(TABLE_LAYOUT_FILE, error) : nullptr;
        if (!table) {
            std::fprintf(stderr, "Brannoc: the duel is not drawn: %s\n", error.c_str());
            view.cardLayout.reset();
            return nullptr;
        }
        view.tableLayout.Load(table.get());
        view.layoutsRead = true;
    }
    // The settings load their pictures and models from our art, mounted first.
    if (!view.scene.MountArt(m_options.artRoot, error)) {
        std::fprintf(stderr, "Brannoc: the duel is not drawn: %s\n", error.c_str());
        return nullptr;
    }
    // The emitter models and the target models are in the art root too.
    if (m_effects) m_effects->PrepareArt(m_content.GetGeneralConfig());
    view.resourcesBefore = liveRenderResources();
    view.settings = std::make_unique<GFX::GfxSettings>(&view.scene.Resources());
    view.settings->Load(view.cardLayout.get());
    view.presentation = std::make_unique<GFX::CDuelPresentation>(*view.settings);
    view.presentation->SetTableLayout(view.tableLayout);
    view.presentation->SetInGameMenuHold(&InGameMenu::HoldsInput);
    // A menu or network duel's human is the person's when the seat is theirs: the seat joins the
    // presentation as the loaded duel is handed over.
    if (gameType == GameFlow::TYPE_MENU_DUEL || gameType == GameFlow::TYPE_NETWORK || lesson)
        SetMenuPersonPresentation(view.presentation.get());
    view.failed = false;
    view.frames = 0;
    view.nextDisplayChange = 0;
    view.nextCardPlay = 0;
    view.nextPersonStep = 0;
    view.pendingZoom.clear();
    return view.presentation.get();
}

int32_t CGame::DrawnTableLayoutKind() const
{
    if (!m_duel || !m_duelView || !m_duelView->presentation) return -1;
    return m_duelView->presentation->LayoutKind();
}

bool CGame::ChooseDuelHudPlayer()
{
    if (!m_duel || !m_duelView || !m_duelView->duelHud) return false;
    m_duelView->duelHud->ChoosePlayer();
    return true;
}

const GFX::DuelHud* CGame::ShownDuelHud() const
{
    if (!m_duel || !m_duelView || !m_duelView->presentation || !m_duelView->duelHud) return nullptr;
    return m_duelView->duelHud.get();
}

void CGame::dropDuelPresentation()
{
    if (!m_duelView) return;
    DuelView& view = *m_duelView;
    detachDuelMessageBoxes();
    if (m_effects) m_effects->Detach();
    // Nothing may attach a seat to a presentation about to go.
    if (m_personPresentation == view.presentation.get()) SetMenuPersonPresentation(nullptr);
    // The pointer's pick sources read the settings and the presentation: they go first (the next
    // duel's presentation may be made at the same address, which alone would keep them).
    view.pick.reset();
    view.pickFor = nullptr;
    view.presentation.reset();
    view.settings.reset();
    if (!view.releaseToTell) return;
    view.releaseToTell = false;
    // What the view made is gone: the render resources are those before its presentation.
    std::printf("duel view released: loads %lld, releases %lld, %s (before the duel: %s)\n", static_cast<long long>(view.loads),
                static_cast<long long>(view.releases), liveRenderResources().c_str(), view.resourcesBefore.c_str());
    std::fflush(stdout);
}

void CGame::attachDuelMessageBoxes()
{
    if (!m_duelView || !m_duelView->presentation || !m_duel || !m_personSeat) return;
    DuelView& view = *m_duelView;
    if (!view.fonts) {
        view.fonts = std::make_unique<GFX::FontRegistry>();
        view.fonts->Load();
        for (const std::string& report : view.fonts->Reports()) std::fprintf(stderr, "Brannoc: box fonts: %s\n", report.c_str());
    }
    const float width = float(qv_Display_Width() > 0 ? qv_Display_Width() : m_display.width);
    const float height = float(qv_Display_Height() > 0 ? qv_Display_Height() : m_display.height);
    GFX::LayoutContext context;
    context.screenWidth = width;
    context.screenHeight = height;
    context.teamGameOrNoDuel = m_duel->IsTwoHeaded();
    context.fonts = view.fonts.get();
    view.boxes = std::make_unique<GFX::DuelMessageBoxes>(context);
    GFX::MessageBoxHost& host = view.boxes->Host();
    GAME::WireMessageBoxHost(host, view.boxMetrics);
    view.boxMetrics.SetFlowGameType(m_flow.gameType);
    host.SetVisibleArea({0.0f, 0.0f, width, height});
    view.boxes->Attach(*m_duel, *view.presentation, *view.settings);
    view.hints = std::make_unique<GFX::DuelHints>(*view.boxes, width, height);
    // Hints wait while the harness plays, in a network duel and in a lesson (but for the hint the
    // lesson itself forces); errors also while a lesson runs and once the duel is being left.
    GFX::DuelHints::GameChecks checks;
    checks.automationRunning = [this] { return m_manager && m_manager->IsRunning(); };
    checks.lessonState = [this] {
        const tutorial::TutorialManager* lesson = m_tutorial.get();
        if (!lesson || !lesson->IsActive()) return 0;
        return lesson->forcingHint ? 1 : 2;
    };
    checks.networkGame = [] { return NET::NetInNetworkGame(); };
    checks.endOfDuelScreen = [this] { return m_menuDuelEnding; };
    checks.localName = [this] {
        const CPlayerSlots* slots = m_slots.get();
        for (int32_t n = 0; slots && n < PLAYER_SLOT_COUNT; ++n)
            if (const Player* p = slots->GetPlayer(n); p && p->loaded) return qv_Utf16ToWStr(p->DisplayName());
        return std::wstring();
    };
    // The hint manager's result reaches the end-of-duel screen: its picture, text and menu.
    checks.gameOver = [this](int32_t code, const std::wstring& text, const char* menuPath) { noteDuelResult(code, text, menuPath); };
    // With the menus, the seat boxes wait until the HUD script has placed the players' panels
    // (menu and network duels alike). A guard against a HUD script that never places them (it
    // failed, or a user's script runs no panels): the boxes wait 60 asks at most (the mulligan
    // box asks every frame), then show where the layout puts them, and the log says so.
    if (m_frontEnd) {
        TheHudShell().hudPositionsReported = false;
        checks.hudPositionsReported = [asked = 0]() mutable {
            if (TheHudShell().hudPositionsReported) return true;
            if (++asked == 60) std::printf("duel boxes: the HUD script placed no player panels; the boxes take the layout's places\n");
            return asked >= 60;
        };
    }
    view.hints->SetGameChecks(std::move(checks));
    // A new duel has no result yet: the last one's is not answered for it.
    SetGameOverImage(0, std::wstring());
    m_gameOver.menuPath.clear();
    // A whose-zone answer opens the chosen pile in the player's browser row.
    GFX::CDuelPresentation* presentation = view.presentation.get();
    view.hints->Queries().SetOpenBrowser([presentation](VOR::CPlayer* player, int32_t zone, VOR::CPlayer* owner) {
        if (!player) return false;
        GFX::CZoneBrowser& browser = presentation->ZoneBrowser();
        return browser.IsOpen(*player) || browser.OpenOrClose(*player, zone, owner);
    });
    // Stepping back out of the named zone closes its row, so the next answer opens its own.
    view.hints->Queries().SetCloseBrowser([presentation](VOR::CPlayer* player) {
        if (player) presentation->ZoneBrowser().Close(*player);
    });
    wireDuelBoxes(nullptr);
    m_personSeat->Hooks().SetBoxesPresented(true);
    m_personSeat->Hooks().SetPanelsPresented(true);
    std::printf("duel boxes attached: fonts %zu\n", view.fonts->Definitions().size());
    std::fflush(stdout);
    attachDuelTooltip(width, height);
    attachDuelHud(width, height);
}

namespace {

// The game-over art of the current language: one folder per language, named by its code.
std::string gameOverArtFolder()
{
    std::string code = qv_CurrentLanguageCode();
    for (char& c : code) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (code == "PT") code = "PT_BR";
    return "\\Art_Assets\\Frontend\\GameOver\\" + code + "\\";
}

} // namespace

void CGame::SetGameOverImage(int32_t code, const std::wstring& text)
{
    static constexpr const char* pictures[] = {"message_victory", "message_defeat", "message_failure", "message_draw"};
    m_gameOver.code = code;
    m_gameOver.text = text;
    const std::string image = code >= 1 && code <= 4 ? gameOverArtFolder() + pictures[code - 1] : std::string();
    // The end-of-duel screen shows after the table (and the art it was read from) has gone: the
    // menus keep the picture loaded while it is the chosen one.
    if (image != m_gameOver.image || !m_gameOver.imageHeld) {
        if (m_frontEnd && m_gameOver.imageHeld) m_frontEnd->ReleaseMenuImage(m_gameOver.image);
        m_gameOver.image = image;
        m_gameOver.imageHeld = m_frontEnd && !image.empty() && m_frontEnd->HoldMenuImage(image);
    }
    if (m_frontEnd) m_frontEnd->SetMenuText(END_GAME_IMAGE_PROPERTY, image);
}

void CGame::noteDuelResult(int32_t code, const std::wstring& text, const char* menuPath)
{
    SetGameOverImage(code, text);
    m_gameOver.menuPath = menuPath ? menuPath : "";
    const bool dismissable = m_gameOver.menuPath == DISMISSABLE_GAME_OVER_MENU;
    if (!dismissable) m_endGameViewed = false;
    CloseZoneBrowser(false);
    // What the end-of-duel screen will say (the log a watching program reads).
    std::printf("duel result: code %d, picture \"%s\", menu %s, text \"%s\"\n", int(code), m_gameOver.image.c_str(),
                m_gameOver.menuPath.c_str(), qv_WStrToUtf8(text).c_str());
    std::fflush(stdout);
    // A local team out of a duel the others play on: the menus show its loss over the duel,
    // until the person dismisses it and watches on. A decided duel's screen follows its end.
    if (dismissable && m_frontEnd) m_frontEnd->RaiseMenuEvent("dismissable_gameover");
}

GFX::DuelHints* CGame::DrawnDuelHints()
{
    return m_duel && m_duelView && m_duelView->hints ? m_duelView->hints.get() : nullptr;
}

void CGame::CloseZoneBrowser(bool /*restoreMenu*/)
{
    // The front end has no browser menus of its own: the browsers are the table's rows.
    if (!m_duelView || !m_duelView->presentation || !m_duel) return;
    GFX::CZoneBrowser& browser = m_duelView->presentation->ZoneBrowser();
    for (const VOR::CPlayer* player : m_duel->GetPlayers())
        if (player && browser.IsOpen(*player)) browser.Close(*player);
}

void CGame::attachDuelTooltip(float width, float height)
{
    DuelView& view = *m_duelView;
    std::string error;
    std::unique_ptr<QV::CConfigFile> config = readLayoutFile(TOOLTIP_CONFIG_FILE, error);
    if (!config) {
        std::fprintf(stderr, "Brannoc: the duel's tooltip is not shown: %s\n", error.c_str());
        return;
    }
    view.tooltip = std::make_unique<GAME::DuelTooltip>(*m_personSeat, *view.presentation, view.fonts.get(), width, height,
                                                       [this] { return GameSeconds(); });
    // A missing key leaves the rest at their start values; the panel still runs.
    if (!view.tooltip->Load(*config)) std::fprintf(stderr, "Brannoc: the duel's tooltip: %s is incomplete\n", TOOLTIP_CONFIG_FILE);
}

void CGame::attachDuelHud(float width, float height)
{
    DuelView& view = *m_duelView;
    std::string error;
    std::unique_ptr<QV::CConfigFile> config = readLayoutFile(HUD_CONFIG_FILE, error);
    if (!config) {
        std::fprintf(stderr, "Brannoc: the duel's HUD is not shown: %s\n", error.c_str());
        return;
    }
    view.hudHooks = std::make_unique<GAME::SeatHudHooks>(*m_personSeat, &view.boxes->Host(), view.fonts.get());
    view.hudHooks->SetHotspots(view.settings.get());
    GFX::ControlPrompts& prompts = m_personSeat->Controller().Prompts();
    prompts.SetTextLookup(GAME::PromptText);
    view.hudLegend = std::make_unique<GAME::PromptLegend>(prompts);
    view.duelHud = std::make_unique<GFX::DuelHud>(*m_duel, *view.hudHooks, view.hudLegend.get(), width, height);
    if (!view.duelHud->Load(*config)) {
        std::fprintf(stderr, "Brannoc: the duel's HUD is not shown: %s did not load\n", HUD_CONFIG_FILE);
        view.duelHud.reset();
        view.hudLegend.reset();
        view.hudHooks.reset();
        return;
    }
    view.duelHud->SetTimerFeed(GAME::NetworkHudTimerFeed());
    // With the menus, the duel screen's HUD script draws the players' panels (menus.duel.hud).
    view.duelHud->StandIn().SetPlayersDrawn(m_frontEnd == nullptr);
    // ... and the continue, timer and camera buttons.
    view.duelHud->StandIn().SetButtonsDrawn(m_frontEnd == nullptr);
    // ... and the zoom-card panel's buttons (its scroll bar stays the program's).
    view.duelHud->Manager().SetPanelDrawn(m_frontEnd == nullptr);
    // The camera buttons follow the table camera the person's seat looks through.
    view.duelHud->Source().SetCamera([this] { return m_personSeat ? m_personSeat->Hooks().CameraButtons() : GFX::HudCameraFacts{}; });
    GFX::DuelHud* hud = view.duelHud.get();
    GAME::SeatHudHooks* hooks = view.hudHooks.get();
    DuelHudHooks passes;
    passes.update = [this, hud, hooks](bool full) {
        if (!full) return;
        if (hooks->FollowPointer(*hud)) {
            std::printf("duel hud pressed: %d\n", hooks->Handled().empty() ? -1 : hooks->Handled().back());
            std::fflush(stdout);
        }
        hud->Update(GameSeconds());
        // The record's activator on the zoomed card's selected ability, in the record's colour.
        DuelView& v = *m_duelView;
        if (const GFX::ZoomRecord* record = hud->Record()) {
            const GFX::ActivatorPlacement& a = record->Activator();
            const GFX::CCard* card = record->Card() && v.presentation ? v.presentation->FindCard(*record->Card()) : nullptr;
            v.scene.RecordActivator().Follow(a.onCard, card, a.badge, a.r, a.g, a.b);
        }
    };
    passes.render = [this, hud, hooks, width, height, told = false, seen = GFX::HudRect{}]() mutable {
        hud->Render();
        // The network's notice (a player left, the computer took over) over the HUD.
        GFX::DrawHudNotice(m_duelNotice, width, height);
        // The seat's input pass of this frame is over: the released tests look back from here.
        hooks->EndFrame();
        if (told || !hud->StandIn().ButtonsShown()) return;
        // Where the continue button is, once it shows (the log a watching program reads): the
        // HUD script's where the duel screen draws it.
        GFX::HudRect r = hud->StandIn().ContinueRect();
        if (!hud->StandIn().ButtonsDrawn()) {
            ObservedScreen screen;
            if (!m_frontEnd || !m_frontEnd->DescribeFocus(screen)) return;
            const auto shown = std::find_if(screen.choices.begin(), screen.choices.end(),
                                            [](const ObservedChoice& c) { return c.id == "hud:continue"; });
            if (shown == screen.choices.end()) return;
            r = {shown->x, shown->y, shown->w, shown->h};
            // A new item stands at the screen's corner until its menu has drawn it: told once two
            // frames agree on its place.
            const bool settled = r.x == seen.x && r.y == seen.y && r.w == seen.w && r.h == seen.h;
            seen = r;
            if (!settled) return;
        }
        told = true;
        std::printf("duel hud continue button: %d %d %d %d\n", int(r.x), int(r.y), int(r.w), int(r.h));
        std::fflush(stdout);
    };
    passes.held = [] { return false; };
    view.hud = std::move(passes);
    // The board's side of the HUD's frame: the card zoomed for the person's seat and its panel.
    hud->SetBoardFrame([this, hud, hooks](GFX::HudFrame& f) {
        DuelView& v = *m_duelView;
        GFX::BoardHudFacts facts;
        const int32_t seat = m_personSeat->Hooks().Seat();
        facts.boxOpen = v.boxes && v.boxes->Manager().HasOpenBoxFor(seat, true);
        facts.gamepad = hooks->Gamepad();
        facts.hideInfoBox = v.boxes && v.boxes->Manager().HasHideInfoBox();
        facts.presentationDelay = v.presentation->GetLongestPresentationDelay();
        facts.text = GAME::CardTextExtent;
        // The ability buttons sit on the zoomed card's texts, seen through the duel's viewport.
        const float screenHeight = f.screenHeight;
        facts.anchor = [this, screenHeight](const GFX::CCard& card, int32_t entry, GFX::HudEntryAnchor& out) {
            return GAME::ProjectCardEntry(m_viewports ? m_viewports->Find(DUEL_VIEWPORT_ID) : nullptr, card, entry,
                                          screenHeight, out);
        };
        if (GFX::ZoomRequests* zoom = m_personSeat->Hooks().Zoom()) {
            const GFX::ZoomRequests::LastPlayedDisplay& shown = zoom->LastPlayed();
            facts.lastPlayedBySeat = shown.shown != nullptr && shown.seat == seat;
            facts.lastPlayedCard = facts.lastPlayedBySeat ? shown.shown : nullptr;
        }
        if (GFX::DuelHints* hints = v.hints.get())
            facts.moreInfo = [hints](const VOR::CObject& card) { return hints->Hints().CardHasMoreInfo(card); };
        // A running lesson decides which card the play button plays and which card it chooses.
        if (const tutorial::TutorialHooks* lesson = m_tutorial && m_tutorial->IsActive() ? m_tutorialHooks.get() : nullptr) {
            facts.lessonAllowsPlay = [lesson](const VOR::CObject& card) { return lesson->WouldAllowPlay(card); };
            facts.lessonPrompt = [lesson](const VOR::CObject& card) { return lesson->ShowsTargetPrompt(card); };
        }
        // A table card on its way up keeps the record the zoom request gave it (its ability).
        bool zoomingIn = false;
        GFX::CCard* zoomed = m_personSeat->Hooks().ZoomedCard(&zoomingIn);
        if (zoomed != nullptr || !zoomingIn) hud->FollowZoomedCard(zoomed ? &zoomed->Object() : nullptr);
        facts.record = hud->Record();
        GFX::FillBoardHudFrame(*m_duel, v.presentation->Table(), seat, hud->Source().Player(), facts, f);
    });
    // The scroll thumb's drag steps the zoomed card's text by the slow step.
    hooks->SetTextScroll([this](bool down) {
        DuelView& v = *m_duelView;
        GFX::CCard* card = v.presentation ? GFX::ZoomedCardOf(v.presentation->Table(), m_personSeat->Hooks().Seat()) : nullptr;
        if (card == nullptr) return false;
        return down ? GFX::CardFaces::ScrollTextStepDown(*card, false) : GFX::CardFaces::ScrollTextStepUp(*card, false);
    });
    hooks->SetTextScrollTo([this](int32_t entry) {
        DuelView& v = *m_duelView;
        GFX::CCard* card = v.presentation ? GFX::ZoomedCardOf(v.presentation->Table(), m_personSeat->Hooks().Seat()) : nullptr;
        if (card != nullptr) GFX::CardFaces::ScrollTextTo(*card, entry);
    });
    // The person's zoom record: its refusals show in the seat's error box beside the card.
    hud->MakeZoomRecord(
        m_personSeat->Hooks().Seat(), view.settings.get(), [this] { return GameSeconds(); },
        [this, hud](int32_t) {
            DuelView& v = *m_duelView;
            VOR::CPlayer* player = hud->Source().Player();
            GFX::ZoomRecord* record = hud->Record();
            if (!v.hints || !player || !record) return;
            const std::array<uint32_t, 4>& mask = player->GetReasonMask();
            const uint64_t reasons = uint64_t(mask[0]) | (uint64_t(mask[1]) << 32);
            v.hints->Hints().ShowError(player, record->Card(), reasons, false);
        });
    // The record reads and scrolls the card model's own text: an ability whose text is scrolled
    // away is scrolled to as it is stepped onto.
    GFX::RulesZoomHooks::CardText text;
    text.shown = [this](const VOR::CObject& object, int32_t entry) {
        const GFX::CCard* card = m_duelView->presentation ? m_duelView->presentation->FindCard(object) : nullptr;
        GFX::CardFaces::EntryPlace place;
        return card == nullptr || !GFX::CardFaces::RulesEntryPlace(*card, entry, place) || place.shown;
    };
    text.scrollTo = [this](VOR::CObject& object, int32_t entry) {
        if (GFX::CCard* card = m_duelView->presentation ? m_duelView->presentation->FindCard(object) : nullptr)
            GFX::CardFaces::ScrollTextTo(*card, entry);
    };
    text.scrollToTop = [this](VOR::CObject& object) {
        if (GFX::CCard* card = m_duelView->presentation ? m_duelView->presentation->FindCard(object) : nullptr)
            GFX::CardFaces::ScrollTextToTop(*card);
    };
    hud->ZoomHooks()->SetCardText(std::move(text));
    // The seat's pad goes to the HUD while its panel holds it (the HUD is looked up each time: it
    // goes before the seat does).
    GFX::PersonSeatHooks::HudInput input;
    input.highlighted = [this] {
        const GFX::DuelHud* h = m_duelView ? m_duelView->duelHud.get() : nullptr;
        return h && h->Frame().pointerActive && h->Manager().HasHighlightedItem();
    };
    input.items = [this] {
        const GFX::DuelHud* h = m_duelView ? m_duelView->duelHud.get() : nullptr;
        return h && !h->Frame().pointerActive && h->HasPanelItems();
    };
    input.press = [this] {
        GFX::DuelHud* h = m_duelView ? m_duelView->duelHud.get() : nullptr;
        return h && h->OnButtonControl();
    };
    input.record = [this]() -> GFX::ZoomRecord* {
        GFX::DuelHud* h = m_duelView ? m_duelView->duelHud.get() : nullptr;
        return h ? h->Record() : nullptr;
    };
    m_personSeat->Hooks().SetHudInput(std::move(input));
    // The HUD script's buttons are the menus' items, not the program's hot spots: the pointer on
    // one of the duel screen's is on something (it keeps a held-up card for its Close).
    m_personSeat->Hooks().SetMenuButtonTest([this](float x, float y) {
        ObservedScreen screen;
        if (!m_frontEnd || !m_frontEnd->IsMenuOnTop(DUEL_SCREEN_MENU) || !m_frontEnd->DescribeFocus(screen)) return false;
        return std::any_of(screen.choices.begin(), screen.choices.end(), [x, y](const ObservedChoice& c) {
            return (c.kind == "item" || c.kind == "hud") && x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        });
    });
    std::printf("duel hud attached: player %s\n", hud->Source().Player() ? "chosen" : "none");
    std::fflush(stdout);
    attachContextMenu();
}

void CGame::attachContextMenu()
{
    DuelView& view = *m_duelView;
    std::string error;
    std::unique_ptr<QV::CConfigFile> config = readLayoutFile(CONTEXT_MENU_FILE, error);
    if (!config) {
        std::fprintf(stderr, "Brannoc: the duel's context menu is not offered: %s\n", error.c_str());
        return;
    }
    view.contextMenu = std::make_unique<GAME::SeatContextMenu>(*m_personSeat, &view.boxes->Host(), view.fonts.get(),
                                                               view.settings.get(), [this] { return GameSeconds(); });
    if (!view.contextMenu->Load(*config)) {
        std::fprintf(stderr, "Brannoc: the duel's context menu is not offered: %s did not load\n", CONTEXT_MENU_FILE);
        view.contextMenu.reset();
        return;
    }
    std::printf("duel context menu attached\n");
    std::fflush(stdout);
}

void CGame::wireDuelBoxes(tutorial::MessageBoxTutorialPresentation* lesson)
{
    if (!m_duelView || !m_duelView->boxes || !m_duelView->presentation || !m_duel) return;
    DuelView& view = *m_duelView;
    // A box that hands the player the in-game menu opens the window's; the seat's activator is
    // the HUD's zoom record (the HUD comes and goes after the boxes).
    view.boxWiring.SetInGameMenu([](VOR::CPlayer* player) {
        if (InGameMenu* menu = InGameMenu::Get()) menu->SetPlayer(player);
    });
    view.boxWiring.SetActivator([this]() -> GFX::ZoomRecord* {
        return m_duelView && m_duelView->duelHud ? m_duelView->duelHud->Record() : nullptr;
    });
    view.boxWiring.Wire(*view.boxes, *m_duel, *view.presentation, m_personSeat.get(), view.hints.get(), lesson);
}

GFX::MessageBoxManager* CGame::duelBoxManager() { return m_duelView && m_duelView->boxes ? &m_duelView->boxes->Manager() : nullptr; }

void CGame::detachDuelMessageBoxes()
{
    // The lesson's boxes are the manager's: they go first.
    dropLessonBoxes();
    if (!m_duelView) return;
    // The arrows' hooks stand in front of the seat's: they go before the seat and the hints.
    dropDuelArrows();
    // The HUD, the menu and the tooltip go next: their hooks read the seat, the boxes' host and
    // fonts.
    m_duelView->contextMenu.reset();
    m_duelView->tooltip.reset();
    if (m_duelView->duelHud) m_duelView->hud = {};
    // The record goes with the HUD: its activator waits under the table again.
    if (m_duelView->duelHud) m_duelView->scene.RecordActivator().Follow(false, nullptr, -1, 0.0f, 0.0f, 0.0f);
    m_duelView->duelHud.reset();
    m_duelView->hudLegend.reset();
    m_duelView->hudHooks.reset();
    if (!m_duelView->boxes) return;
    m_duelView->boxWiring.Unwire();
    m_duelView->hints.reset();
    if (m_personSeat) {
        m_personSeat->Hooks().SetBoxesPresented(false);
        m_personSeat->Hooks().SetPanelsPresented(false);
    }
    m_duelView->boxes->Detach();
    m_duelView->boxes.reset();
}

bool CGame::LoadPlayfield(std::string& error)
{
    if (!m_duelView || !m_duelView->presentation || !m_duel) {
        error = "no duel plays to a presentation";
        return false;
    }
    DuelView& view = *m_duelView;
    if (view.shown == m_duel.get() && view.scene.Loaded()) return true;
    GFX::CDuelPresentation& presentation = *view.presentation;
    const int32_t kind = GFX::TableLayout::KindFor(m_duel->GetPlayers().size(), m_duel->IsTwoHeaded());
    // The board seats each player at its global index: the table is seen from the first local
    // human's seat (seat 0 when none plays here).
    view.seat = 0;
    for (const VOR::CPlayer* player : m_duel->GetPlayers())
        if (player->IsLocalHuman() && player->GetGlobalIndex() >= 0 && player->GetGlobalIndex() < 4) {
            view.seat = player->GetGlobalIndex();
            break;
        }
    // Coin toss, table, cameras and the faces of every card the load made.
    if (!view.scene.Load(presentation, *view.settings, kind, error, view.seat)) return false;
    // The planar die stands on the table only in a duel with planes.
    view.scene.Activator().SetShown(m_duel->HasPlanes());
    const int width = qv_Display_Width() > 0 ? qv_Display_Width() : m_display.width;
    const int height = qv_Display_Height() > 0 ? qv_Display_Height() : m_display.height;
    qvViewport* viewport = m_viewports->CreateViewport(DUEL_VIEWPORT_ID, width, height, DUEL_NEAR_CLIP, DUEL_FAR_CLIP,
                                                       DUEL_CLEAR_COLOUR, DUEL_CLEAR_COLOUR);
    if (!viewport) {
        view.scene.Release();
        error = "the duel viewport could not be made";
        return false;
    }
    viewport->ambientColour = DUEL_AMBIENT;
    CViewportManager::SetScene(viewport, view.scene.Root());
    CViewportManager::SetCamera(viewport, view.scene.Board()->SeatCamera(view.seat));
    CViewportManager::Activate(viewport, true);
    showDuelGlow(true);
    view.shown = m_duel.get();
    ++view.loads;
    // The duel's card effects hang their lumps on this table.
    if (m_effects && m_effects->Enabled()) {
        m_effects->Attach(presentation, view.scene.Root());
        installFaceLeaving();
    }
    std::printf("duel view loaded: loads %lld, releases %lld, faces %zu\n", static_cast<long long>(view.loads),
                static_cast<long long>(view.releases), view.scene.Faces() ? view.scene.Faces()->FaceCount() : size_t(0));
    std::fflush(stdout);
    return true;
}

void CGame::UpdateDuelPresentation()
{
    if (!m_duelView || !m_duelView->presentation || !m_duel) return;
    DuelView& view = *m_duelView;
    if (view.hud.update) view.hud.update(true);
    updateCombatOption();
    UpdateDuelView();
    // The effects' seat points follow the camera the table is seen through.
    if (m_effects && m_effects->Attached() && view.scene.Loaded() && view.shown == m_duel.get()) {
        std::array<int, 4> boardSeat{-1, -1, -1, -1};
        for (const VOR::CPlayer* player : m_duel->GetPlayers())
            if (player->GetSeatIndex() >= 0 && player->GetSeatIndex() < 4) boardSeat[static_cast<size_t>(player->GetSeatIndex())] = player->GetGlobalIndex();
        const int32_t kind = GFX::TableLayout::KindFor(m_duel->GetPlayers().size(), m_duel->IsTwoHeaded());
        m_effects->UpdateSeatPoints(m_viewports ? m_viewports->Find(DUEL_VIEWPORT_ID) : nullptr, view.presentation->GetTableLayout().Get(kind),
                                    boardSeat);
    }
    // The controller's late pass (the pointer's pick, the mouse seat, its hover), then the hot
    // spots not registered again since the last frame go: the boxes and the HUD register theirs
    // each frame they are drawn, in the message pass after this one.
    duelMousePass();
    GFX::MousePointer* pointer = m_personSeat && m_personSeat->Attached() ? &m_personSeat->Controller().Pointer() : nullptr;
    // The table card under the pointer is drawn near enough to read, in this frame already.
    if (GFX::BoardScene* board = view.scene.Loaded() && view.shown == m_duel.get() ? view.scene.Board() : nullptr) {
        const GFX::TableEntity* entity = pointer && pointer->active ? pointer->hoveredEntity : nullptr;
        for (int32_t seat = 0; seat < 4; ++seat)
            board->SetHovered(seat, seat == view.seat && entity ? entity->card : nullptr);
    }
    if (view.settings)
        view.settings->PruneHotspots([pointer](const GFX::Hotspot* spot) {
            if (pointer) pointer->ForgetHotspot(spot);
        });
    registerPlayerSpots();
    updateActionInfo();
}

void CGame::updateCombatOption()
{
    // Read each frame: the person may switch the option in the pause screen's options. A network
    // duel keeps its fights unshown (every peer must hold its damage alike); a watched duel has
    // no person, so only an automation script shows its fights.
    const AutomationManager* automation = GetAutomation();
    const bool running = automation && automation->IsRunning();
    const VOR::CPlayer* person = nullptr;
    if (m_flow.gameType != GameFlow::TYPE_NETWORK)
        person = m_personSeat && m_personSeat->Attached() ? m_personSeat->Hooks().Player() : MenuHuman();
    // The person's profile is the one signed in at their controller, the keyboard's (0) unless
    // the rules gave them another.
    VOR::ProfileOptions profile;
    bool signedIn = false;
    if (person != nullptr && m_duel->GetServices().playerData != nullptr) {
        const int32_t controller = person->GetLocalInfo() ? person->GetLocalInfo()->GetControllerIndex() : 0;
        signedIn = m_duel->GetServices().playerData->GetProfileOptions(controller, profile);
    }
    // Without a profile signed in the option has its default, the one a fresh profile's options
    // and the front end's option screen start with: on.
    // The person may have chosen it on the options screens without a profile.
    if (person != nullptr && !signedIn) {
        uint32_t word = 0, chosen = 0;
        const bool chose = m_duel->GetServices().playerData != nullptr &&
                           m_duel->GetServices().playerData->GetOptionsWithoutProfile(word, chosen) &&
                           (chosen & VOR::ProfileOptions::COMBAT_ANIM) != 0;
        profile.word |= chose ? (word & VOR::ProfileOptions::COMBAT_ANIM) : VOR::ProfileOptions::COMBAT_ANIM;
    }
    const bool on = GFX::CombatPresenter::OptionFor(person != nullptr ? &profile : nullptr, running,
                                                    running && automation->GetContents().combatAnimations);
    const bool shown = m_flow.gameType != GameFlow::TYPE_NETWORK && on;
    m_duelView->presentation->Combat().SetCombatAnimations(shown);
    // Only a person at this machine deals a blocked attacker's damage out; a human seat the
    // computer plays has its fights shown as the rules assigned them.
    m_duelView->presentation->Combat().SetHumanAssigns(m_personSeat && m_personSeat->Attached());
    if (int32_t(shown) != m_duelView->combatShown) {
        m_duelView->combatShown = int32_t(shown);
        std::printf("duel combat animations: %s (%s)\n", shown ? "on" : "off",
                    running ? "the script's" : signedIn ? "the profile's"
                                           : person     ? "no profile"
                                                        : "no person");
        std::fflush(stdout);
    }
}

void CGame::updateActionInfo()
{
    DuelView& view = *m_duelView;
    const VOR::CPlayer* local = m_personSeat && m_personSeat->Attached() ? m_personSeat->Hooks().Player() : nullptr;
    if (!view.hints || local == nullptr || m_duel->IsGameOver()) return;
    // Every mulligan decided here is the person's own, and the window's duels report no clash
    // or network state: those boxes never show.
    GFX::ActionInfoBusy busy;
    const GFX::CombatPresenter& combat = view.presentation->Combat();
    if (combat.GetState() == GFX::CombatPresenter::STATE_ASSIGNING && combat.Attacker() != nullptr)
        busy.assigning = combat.Attacker()->GetController();
    if (const InGameMenu* menu = InGameMenu::Get()) busy.revealing = menu->AnyPlayerFlagged("reveal");
    const VOR::CPlayer* asking = nullptr;
    const GFX::ActionInfoFacts facts = GFX::ActionInfoFactsOf(*m_duel, *local, busy, asking);
    GFX::ShowActionInfo(view.hints->Hints(), GFX::ChooseActionInfo(facts), asking, busy);
}

void CGame::registerPlayerSpots()
{
    DuelView& view = *m_duelView;
    const GFX::BoardMarkers* markers = view.scene.Markers();
    qvViewport* viewport = m_viewports ? m_viewports->Find(DUEL_VIEWPORT_ID) : nullptr;
    if (!view.settings || markers == nullptr || viewport == nullptr || !IsDuelViewLoaded()) return;
    const int width = qv_Display_Width() > 0 ? qv_Display_Width() : m_display.width;
    const int height = qv_Display_Height() > 0 ? qv_Display_Height() : m_display.height;
    GFX::HudPlayerSpots spots{float(width), float(height)};
    std::array<const void*, GFX::HudPlayerSpots::SEATS> owners = {};
    for (const VOR::CPlayer* player : m_duel->GetPlayers()) {
        const int32_t seat = player != nullptr ? player->GetGlobalIndex() : -1;
        QV::Lump* lump = seat >= 0 && seat < GFX::HudPlayerSpots::SEATS ? markers->PlayerSpot(seat) : nullptr;
        if (lump == nullptr) continue;
        qvM34 world;
        qv_Lump_GetRelativeMatrix(nullptr, lump, world);
        float at[4];
        if (!qv_Viewport_WorldToScreen(viewport, world.P, at)) continue;
        spots.SetSpot(seat, at[0], at[1]);
        owners[size_t(seat)] = player;
    }
    // Active while the person's attacks may take a player: an attack waits for its target, or
    // the person declares attackers (a click on a spot sends the creature under the reticule).
    const bool attacking = m_personSeat && m_personSeat->Attached() &&
                           (m_personSeat->Controller().WaitingAttacker(m_personSeat->Hooks().OwnSeat().seat) != nullptr ||
                            m_personSeat->Hooks().DeclarationStep() == 1);
    spots.Update(*view.settings, owners, false, attacking);
}

void CGame::wireDuelTooltip(GFX::ScenePickSources& pick)
{
    // The pointer's hover timer raises the tooltip and waits while one is shown (looked up each
    // time: the tooltip goes with the boxes, before the pick sources).
    pick.tooltipShown = [this] { return m_duelView && m_duelView->tooltip && m_duelView->tooltip->Shown(); };
    pick.raiseTooltip = [this](bool textMode) {
        if (m_duelView && m_duelView->tooltip) m_duelView->tooltip->Raise(textMode);
    };
}

bool CGame::HighlightMenuDie(bool on)
{
    if (!m_personSeat || !m_personSeat->Attached() || !m_duel || !m_duel->HasPlanes()) return false;
    GFX::MousePointer& pointer = m_personSeat->Controller().Pointer();
    pointer.dieHighlighted = on;
    // The die's model is switched where the table is drawn; the pointer keeps the same state.
    if (m_duelView && m_duelView->pick && m_duelView->pickFor == m_personSeat->Presentation()) m_duelView->pick->SetDieHighlight(on);
    return true;
}

void CGame::duelMousePass()
{
    if (!m_duelView || !m_personSeat || !m_personSeat->Attached() || !IsDuelViewLoaded()) return;
    DuelView& view = *m_duelView;
    if (!view.presentation) return;
    if (!view.pick || view.pickFor != view.presentation.get()) {
        view.pick = std::make_unique<GFX::ScenePickSources>(*view.presentation, view.settings.get());
        view.pickFor = view.presentation.get();
        wireDuelTooltip(*view.pick);
    }
    view.pick->SetScene(GFX::PickSceneOf(view.scene, m_viewports->Find(DUEL_VIEWPORT_ID)));
    GFX::PlayerController& controller = m_personSeat->Controller();
    const int32_t seat = m_personSeat->Hooks().Seat();
    GFX::ScenePickSources::Seat picking;
    picking.seat = seat;
    picking.player = m_personSeat->Hooks().Player();
    picking.focusArea = controller.GetFocusArea(seat);
    view.pick->BeginFrame(picking);
    // The mouse is the keyboard's: the person's seat at the keyboard's slot owns it.
    GFX::MousePointer& pointer = controller.Pointer();
    pointer.hasPlayer = picking.player != nullptr;
    int x = -1, y = -1;
    qv_Mouse_GetPosition(&x, &y, nullptr);
    if (x < 0 || y < 0) return;
    const float now = GameSeconds();
    const qvKeyEntry* keys = qv_Keyboard_KeyTable();
    if (keys) {
        pointer.SetLeftHeld((keys[QV_KEY_MOUSE_LEFT].flags & QV_KEY_DOWN) != 0, now);
        pointer.SetRightHeld((keys[QV_KEY_MOUSE_RIGHT].flags & QV_KEY_DOWN) != 0, now);
    }
    GFX::MousePointer::Reading reading;
    reading.x = float(x), reading.y = float(y);
    const GFX::ControllerGate gate = m_personSeat->Hooks().Gate();
    pointer.Update(reading, now, gate.paused || gate.endGameViewed, *view.pick);
    m_personSeat->Hooks().MouseLatePass(now);
}

void CGame::tellDuelAdvice()
{
    // The computer's advice the person asked for, as its marks on the table change (the log a
    // watching program reads).
    DuelView& view = *m_duelView;
    std::string line = "duel advice: none";
    if (!view.presentation->AdvisedObjects().empty()) {
        line = "duel advice:";
        for (const VOR::CObject* object : view.presentation->AdvisedObjects())
            line += " card " + std::to_string(object->GetId()) + " \"" + (object->GetSpec() ? object->GetSpec()->GetCardName() : std::string()) + "\"";
    }
    if (line == view.adviceLine || (view.adviceLine.empty() && line == "duel advice: none")) return;
    view.adviceLine = line;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void CGame::UpdateDuelView()
{
    if (!m_duelView || !m_duelView->presentation) return;
    DuelView& view = *m_duelView;
    const float now = GameSeconds();
    // Rows, browser, combat presentation, coin toss and table view, in that order.
    view.presentation->Update(now);
    // The person's selected hand card stands out of the fan while the hand is looked at.
    if (GFX::BoardScene* board = view.scene.Board(); board && m_personSeat && m_personSeat->Attached()) {
        const int32_t seat = m_personSeat->Hooks().Seat();
        GFX::CardRow& hand = view.presentation->Table().GetHandRow(seat);
        const bool zoomed = hand.state == GFX::CardRow::STATE_HAND_ZOOMED || hand.state == GFX::CardRow::STATE_HAND_HALF_ZOOMED ||
                            hand.state == GFX::CardRow::STATE_HAND_ZOOM || hand.state == GFX::CardRow::STATE_HAND_HALF_ZOOM;
        const bool looked = zoomed || hand.state == GFX::CardRow::STATE_HAND_HIGHLIGHTED;
        for (int32_t s = 0; s < 4; ++s) board->SetSelectedInHand(s, s == seat && looked ? hand.GetSelectedCard() : nullptr, zoomed);
    }
    view.scene.Update(now);
    tellDuelAdvice();
    duelArrowsFrame();
    duelCameraFrame();
    const bool held = view.hud.held && view.hud.held();
    if (!held && view.hud.update) view.hud.update(false);
}

void CGame::RenderDuelHud()
{
    if (!m_duelView || !m_duelView->presentation || !m_duel) return;
    // The HUD, the network's portraits, the notes and the tooltip lie under the menus; the
    // boxes and the context menu come over both, in the message pass. While another menu stands
    // over the duel's own screen (the pause screen, a dialog) they are drawn here, under the
    // menus, so that the menu on top is seen whole (the opening hand's box stood over the pause).
    if (m_duelView->hud.render) m_duelView->hud.render();
    drawNetworkPortraits();
    drawDuelNotes();
    drawScrollArrows();
    if (m_duelView->tooltip) m_duelView->tooltip->Render();
    m_duelView->messagesDue = true;
    // (Told as it changes: the log a watching program reads.)
    const bool under = m_frontEnd && !m_frontEnd->IsMenuOnTop(DUEL_SCREEN_MENU);
    if (under != m_duelView->boxesUnder) {
        m_duelView->boxesUnder = under;
        std::printf(under ? "duel boxes drawn under the menus\n" : "duel boxes drawn over the menus\n");
        std::fflush(stdout);
    }
    if (under) RenderDuelMessages();
}

void CGame::RenderDuelMessages()
{
    if (!m_duelView || !std::exchange(m_duelView->messagesDue, false)) return;
    if (!m_duelView->presentation || !m_duel) return;
    // The person's boxes (their questions presented first), else whichever manager the duel's
    // presentation has.
    if (m_duelView->hints) m_duelView->hints->Update();
    if (m_duelView->boxes) {
        m_duelView->boxWiring.BeforeBoxesUpdate();
        // The opening hand's box as it opens, asks again and goes (the log a watching program
        // reads).
        DuelView& view = *m_duelView;
        const VOR::CPlayer* player = m_personSeat && m_personSeat->Attached() ? m_personSeat->Hooks().Player() : nullptr;
        const GFX::MessageBox* box = player && view.hints ? view.hints->Hints().SeatBoxOf(player) : nullptr;
        if (const std::wstring body = box ? box->Body() : std::wstring(); body != view.mulliganBody) {
            view.mulliganBody = body;
            if (box) std::printf("duel mulligan box: %s\n", qv_WStrToUtf8(body).c_str());
            else std::printf("duel mulligan box closed\n");
            std::fflush(stdout);
        }
        m_duelView->boxes->Update();
        m_duelView->boxWiring.AfterBoxesUpdate();
        // The person's hint box once it stands still, with its kind and its buttons' plates (OK,
        // do not show again: key x y width height), and its end.
        GFX::MessageBox* hint = player && view.hints ? view.hints->Hints().HintBoxOf(player) : nullptr;
        std::string line = "duel hint box closed";
        if (hint && hint->IsVisible() && !hint->IsClosing()) {
            line = hint->IsAnimating() ? view.hintLine : "duel hint box: kind " + std::to_string(view.hints->Hints().CurrentHintKind(player));
            if (!hint->IsAnimating())
                for (const GFX::MessageBoxButton& b : hint->Buttons())
                    if (b.visible)
                        line += "; button " + std::to_string(b.layout.key) + " " + std::to_string(int(b.plateX)) + " " +
                                std::to_string(int(b.plateY)) + " " + std::to_string(int(b.plateWidth)) + " " +
                                std::to_string(int(b.plateHeight));
        }
        if (line != view.hintLine && !(view.hintLine.empty() && line == "duel hint box closed")) {
            std::printf("%s\n", line.c_str());
            // Closed with "do not show again": the kind is the person's seen hint from now on.
            const GFX::HintProfile* profile = hint == nullptr && view.hints ? view.hints->Profile(player) : nullptr;
            if (profile && view.hintKind >= 0 && (profile->seenHints >> view.hintKind & 1))
                std::printf("duel hint remembered: kind %d\n", int(view.hintKind));
            std::fflush(stdout);
        }
        if (hint) view.hintKind = view.hints->Hints().CurrentHintKind(player);
        view.hintLine = line;
    } else if (GFX::MessageBoxManager* boxes = GFX::MessageBoxManager::Get()) boxes->Update();
    if (m_duelView->contextMenu) m_duelView->contextMenu->Render();
}

void CGame::drawDuelNotes()
{
    DuelView& view = *m_duelView;
    GFX::PersonSeat* seat = m_personSeat && m_personSeat->Attached() ? m_personSeat.get() : nullptr;
    if (seat == nullptr || !view.presentation || m_duel->IsGameOver()) return;
    if (!view.notes)
        view.notes = std::make_unique<GFX::Notifications>(qv_TextTable_Find(GFX::Notifications::PERSPECTIVE_KEY),
                                                          qv_TextTable_Find(GFX::Notifications::REVEAL_KEY));
    if (!view.notePlateSought) {
        view.notePlateSought = true;
        view.notePlate = qv_Image_Load("\\Art_Assets\\Frontend\\title_background");
    }
    GFX::PersonSeatHooks& hooks = seat->Hooks();
    GFX::NotificationFacts facts;
    facts.systemSeconds = qv_Time_SystemSeconds();
    facts.gameSeconds = GameSeconds();
    facts.presentation = std::clamp(view.presentation->GetLongestPresentationDelay(), 0.0f, 1.0f);
    facts.paused = hooks.Gate().paused;
    // The camera may show another player's side (the camera buttons, the menu's entries).
    facts.localIsViewpoint = !view.camera || view.camera->ViewedPlayer() == nullptr || view.camera->ViewedPlayer() == hooks.Player();
    if (const VOR::CPlayer* player = hooks.Player()) {
        facts.localName = player->GetName();
        facts.localTeamLeft = player->IsOutOfTheGame();
    }
    // The last-played display of the seat on a card recorded because it was revealed.
    if (GFX::ZoomRequests* zoom = hooks.Zoom(); zoom && zoom->LastPlayed().shown)
        for (const GFX::PlayedCardEntry& entry : view.presentation->Settings().playedCards.Entries())
            if (entry.flag && entry.card == &zoom->LastPlayed().shown->Object()) facts.revealedEntry = &entry;
    facts.screenWidth = float(qv_Display_Width());
    facts.screenHeight = float(qv_Display_Height());
    qvFont* fallback = qv_Font_GetDefault();
    qvFont* perspective = view.fonts ? view.fonts->FindFont(GFX::Notifications::PERSPECTIVE_FONT) : nullptr;
    qvFont* reveal = view.fonts ? view.fonts->FindFont(GFX::Notifications::REVEAL_FONT) : nullptr;
    GFX::NotificationPainter painter(view.notePlate, perspective ? perspective : fallback, reveal ? reveal : fallback);
    view.notes->Draw(facts, painter);
}

void CGame::drawScrollArrows()
{
    DuelView& view = *m_duelView;
    GFX::PersonSeat* seat = m_personSeat && m_personSeat->Attached() ? m_personSeat.get() : nullptr;
    if (seat == nullptr || !view.presentation || !view.settings || m_duel->IsGameOver()) return;
    if (!view.scrollArrows) {
        view.scrollArrows = std::make_unique<GFX::ScrollArrows>();
        if (!view.scrollArrows->Loaded())
            std::fprintf(stderr, "Brannoc: the last-played arrows' images did not load (%s, %s)\n",
                         GFX::ScrollArrows::LEFT_IMAGE, GFX::ScrollArrows::RIGHT_IMAGE);
    }
    GFX::ScrollArrowFacts facts = seat->Hooks().SeatArrowFacts();
    facts.screenWidth = float(qv_Display_Width());
    facts.screenHeight = float(qv_Display_Height());
    view.scrollArrows->FillImageSizes(facts);
    const GFX::ScrollArrowDraw layout = GFX::LayOutScrollArrows(facts);
    // With the menus the duel screen's HUD script draws the last-played display's arrows where
    // this layout has them and takes their clicks (HUD:LastPlayedArrow); the rows' arrows stay.
    if (m_frontEnd == nullptr || facts.kind != GFX::PlayerController::ARROWS_LAST_PLAYED)
        view.scrollArrows->Draw(layout, view.settings.get());
    // The arrows' places as they change, a line for each kind (a watching program clicks them
    // there).
    std::string told;
    for (size_t i = 0; i < layout.arrows.size(); ++i) {
        const GFX::ScrollArrowDraw::Arrow& arrow = layout.arrows[i];
        if (!arrow.spot) continue;
        told += (told.empty() ? "" : ", ") + std::string(i == 0 ? "left " : "right ") + std::to_string(arrow.hotspotId) +
                " at " + std::to_string(int32_t(arrow.x)) + "," + std::to_string(int32_t(arrow.y)) +
                (arrow.active ? "" : " (inactive)");
    }
    // Which played card the display shows, counted from the oldest.
    if (!told.empty() && facts.kind == GFX::PlayerController::ARROWS_LAST_PLAYED) {
        const std::deque<GFX::PlayedCardEntry>& entries = view.settings->playedCards.Entries();
        const GFX::PlayedCardEntry& shown = seat->Hooks().ShownPlayedEntry();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].card == shown.card && entries[i].ability == shown.ability) {
                told += "; card " + std::to_string(i + 1) + " of " + std::to_string(entries.size());
                break;
            }
    }
    static constexpr const char* KIND_NAMES[3] = {"last-played", "hand", "browser"};
    for (int32_t kind = 0; kind < 3; ++kind) {
        const std::string& now = kind == facts.kind ? told : std::string();
        std::string& before = view.scrollArrowsTold[size_t(kind)];
        if (now == before) continue;
        before = now;
        std::printf("%s arrows: %s\n", KIND_NAMES[kind], now.empty() ? "none" : now.c_str());
        std::fflush(stdout);
    }
}

void CGame::duelCameraFrame()
{
    DuelView& view = *m_duelView;
    GFX::BoardScene* board = view.scene.Board();
    if (!IsDuelViewLoaded() || !m_duel || view.shown != m_duel.get() || board == nullptr) {
        dropDuelCamera();
        return;
    }
    if (!view.camera) {
        const GFX::TableCamera::Eyes eyes{board->SeatCamera(0), board->SeatCamera(1), board->SeatCamera(2), board->SeatCamera(3)};
        view.camera = std::make_unique<GFX::TableCamera>(*m_duel, eyes, view.seat, [this](int32_t seat, QV::Lump* eye) {
            m_duelView->seat = seat;
            if (qvViewport* viewport = m_viewports ? m_viewports->Find(DUEL_VIEWPORT_ID) : nullptr)
                CViewportManager::SetCamera(viewport, eye);
            std::printf("duel camera: seat %d\n", seat);
            std::fflush(stdout);
        });
    }
    GFX::PersonSeatHooks* hooks = m_personSeat && m_personSeat->Attached() ? &m_personSeat->Hooks() : nullptr;
    if (hooks != nullptr && hooks->CameraService() != view.camera.get()) hooks->SetCameraService(view.camera.get());
}

void CGame::dropDuelCamera()
{
    DuelView& view = *m_duelView;
    GFX::PersonSeatHooks* hooks = m_personSeat && m_personSeat->Attached() ? &m_personSeat->Hooks() : nullptr;
    if (hooks != nullptr && view.camera && hooks->CameraService() == view.camera.get()) hooks->SetCameraService(nullptr);
    view.camera.reset();
}

void CGame::ReleaseDuelView()
{
    if (!m_duelView) return;
    DuelView& view = *m_duelView;
    // A lifted seat camera back in its place before the table goes.
    dropDuelCamera();
    if (qvViewport* viewport = m_viewports ? m_viewports->Find(DUEL_VIEWPORT_ID) : nullptr) {
        viewport->scene = nullptr;
        viewport->camera = nullptr;
        m_viewports->DestroyViewport(DUEL_VIEWPORT_ID);
    }
    showDuelGlow(false);
    // The arrows and the effects hang under the table's card lumps: off them before the table
    // goes.
    dropDuelArrows();
    if (m_effects && m_effects->Attached()) {
        std::printf("duel effects released: %s\n", m_effects->Describe().c_str());
        std::fflush(stdout);
        m_effects->Detach();
    }
    const bool loaded = view.scene.Loaded();
    // The root hangs under the world's root since its first frame: off it before it goes.
    if (QV::Lump* root = view.scene.Root(); root && root->parent) qv_Lump_Detach(root);
    view.scene.Release();
    view.shown = nullptr;
    view.failed = false;
    if (!loaded) return;
    ++view.releases;
    view.releaseToTell = true;
}

void CGame::duelArrowsFrame()
{
    DuelView& view = *m_duelView;
    GFX::BoardScene* board = view.scene.Board();
    GFX::BoardMarkers* markers = view.scene.Markers();
    GFX::CardFaces* faces = view.scene.Faces();
    if (!board || !markers || !faces || !view.scene.Loaded() || view.shown != m_duel.get()) return;
    // The board's arrows on every drawn table; a person's seat adds its own and the payment
    // preview (once its hints exist). A seat that came or went since gets the wiring made again.
    GFX::PersonSeat* seat = m_personSeat && m_personSeat->Attached() ? m_personSeat.get() : nullptr;
    if (seat && !view.hints) return;
    if (view.arrows && view.arrows->Seat() != seat) dropDuelArrows();
    if (!view.arrows) {
        const GFX::SettingsColour& colour = view.settings->controllerArrows[0].colour;
        view.arrowColour.Set(colour.r, colour.g, colour.b, colour.a > 0.0f ? colour.a : 1.0f);
        auto makeArrow = [markers]() -> QV::Lump* { return markers->MakeArrow(); };
        QV::FloatColour* paint = &view.arrowColour;
        auto playerSpot = [markers](const VOR::CPlayer* player) -> QV::Lump* {
            return player ? markers->PlayerSpotOf(*player) : nullptr;
        };
        view.arrows = std::make_unique<GAME::DuelArrowsWiring>(
            *m_duel, *view.presentation, seat, seat ? &view.hints->Hints() : nullptr,
            makeArrow, [paint](QV::Lump* lump) { qv_Lump_SetColourRecursive(lump, paint); },
            GFX::TargetingArrows::CardLumpLookup{}, playerSpot);
        view.arrows->Attach();
        installFaceLeaving();
        std::printf("duel arrows attached: %d arrows\n", (seat ? 2 : 1) * GFX::TargetingArrows::SLOT_COUNT);
        std::fflush(stdout);
    }
    view.arrows->AfterFrame();
}

void CGame::installFaceLeaving()
{
    GFX::CardFaces* faces = m_duelView ? m_duelView->scene.Faces() : nullptr;
    if (!faces) return;
    GAME::DuelArrowsWiring* arrows = m_duelView->arrows.get();
    GAME::DuelEffects* effects = m_effects && m_effects->Attached() ? m_effects.get() : nullptr;
    if (!arrows && !effects) {
        faces->faceLeaving = nullptr;
        return;
    }
    faces->faceLeaving = [arrows, effects](const GFX::CCard& card) {
        if (arrows) arrows->ForgetObject(&card.Object());
        if (effects) effects->FaceLeaving(card);
    };
}

void CGame::dropDuelArrows()
{
    if (!m_duelView || !m_duelView->arrows) return;
    m_duelView->arrows.reset();
    installFaceLeaving();
}

void CGame::OnDisplayDeviceReset()
{
    if (!m_duelView || !m_duelView->scene.Loaded()) return;
    m_duelView->scene.OnDisplayDeviceReset();
}

void CGame::SetDuelHudHooks(DuelHudHooks hooks)
{
    if (!m_duelView) m_duelView.reset(new DuelView);
    m_duelView->hud = std::move(hooks);
}

float CGame::GetLongestPresentationDelay() const
{
    if (!m_duelView || !m_duelView->presentation || !m_duel) return 0.0f;
    return m_duelView->presentation->GetLongestPresentationDelay();
}

bool CGame::IsDuelViewLoaded() const { return m_duelView && m_duelView->scene.Loaded() && m_duelView->shown == m_duel.get(); }

CGame::ObservedDuelParts CGame::observedDuelParts()
{
    ObservedDuelParts parts;
    if (!m_duelView || !IsDuelViewLoaded()) return parts;
    DuelView& view = *m_duelView;
    parts.presentation = view.presentation.get();
    parts.pick = view.pick && view.pickFor == view.presentation.get() ? view.pick.get() : nullptr;
    parts.viewport = m_viewports ? m_viewports->Find(DUEL_VIEWPORT_ID) : nullptr;
    parts.hud = view.duelHud.get();
    parts.boxes = view.boxes ? &view.boxes->Manager() : nullptr;
    parts.hints = view.hints ? &view.hints->Hints() : nullptr;
    parts.settings = view.settings.get();
    return parts;
}

int32_t CGame::DuelViewSeat() const { return m_duelView ? m_duelView->seat : 0; }

const GFX::GfxSettings* CGame::DuelSettings() const { return m_duelView ? m_duelView->settings.get() : nullptr; }

const GFX::BoardMarkers* CGame::DuelMarkers() const { return m_duelView ? m_duelView->scene.Markers() : nullptr; }

const GFX::CombatPresenter* CGame::DuelCombat() const
{
    return m_duelView && m_duelView->presentation ? &m_duelView->presentation->Combat() : nullptr;
}

void CGame::DuelPlayerLeft(const VOR::CPlayer& player)
{
    if (m_duelView && m_duelView->presentation) m_duelView->presentation->Combat().OnPlayerLeft(player);
}

void CGame::PulseDuelLibrary(const VOR::CPlayer* player, bool on)
{
    GFX::BoardMarkers* markers = m_duelView ? m_duelView->scene.Markers() : nullptr;
    if (!markers) return;
    if (player) {
        markers->LibraryOf(*player).SetPulse(on);
        return;
    }
    for (int32_t seat = 0; seat < 4; ++seat) markers->Library(seat).SetPulse(on);
}

void CGame::ShowDuelLibraries(bool shown)
{
    GFX::BoardMarkers* markers = m_duelView ? m_duelView->scene.Markers() : nullptr;
    if (!markers) return;
    for (int32_t seat = 0; seat < 4; ++seat) markers->Library(seat).SetHidden(!shown);
}

void CGame::duelViewFrame()
{
    if (!m_duelView) return;
    DuelView& view = *m_duelView;
    // A duel that did not load leaves its presentation behind: it goes now.
    if (view.presentation && !m_duel && !m_loadedDuel && !s_loading.load()) dropDuelPresentation();
    if (!view.presentation || !m_duel || s_loading.load()) return;
    if (view.shown != m_duel.get() && !view.failed) {
        if (view.scene.Loaded()) ReleaseDuelView();
        std::string error;
        if (!LoadPlayfield(error)) {
            view.failed = true;
            std::fprintf(stderr, "Brannoc: the duel's table did not load (the duel plays on undrawn): %s\n", error.c_str());
        }
    }
    UpdateDuelPresentation();
    RenderDuelHud();
    if (!IsDuelViewLoaded()) return;
    ++view.frames;
    // The display changes asked for on the command line, at their frames.
    const std::vector<GameOptions::DisplayChange>& changes = m_options.displayChanges;
    while (view.nextDisplayChange < changes.size() && changes[view.nextDisplayChange].frame <= view.frames) {
        const GameOptions::DisplayChange& change = changes[view.nextDisplayChange++];
        DisplaySettings wanted = m_display;
        wanted.width = change.width;
        wanted.height = change.height;
        wanted.windowed = true;
        std::string error;
        if (!ApplyDisplayMode(wanted, error)) std::fprintf(stderr, "Brannoc: %s\n", error.c_str());
        else std::printf("display changed at duel frame %lld: %dx%d\n", static_cast<long long>(view.frames), change.width, change.height);
        std::fflush(stdout);
    }
    // The cards the command line plays, at their frames.
    const std::vector<GameOptions::CardPlay>& plays = m_options.cardPlays;
    while (view.nextCardPlay < plays.size() && plays[view.nextCardPlay].frame <= view.frames) {
        const GameOptions::CardPlay& play = plays[view.nextCardPlay++];
        const std::wstring name(play.card.begin(), play.card.end());
        if (DebugOperations::PlayNamedCard(*m_duel, play.seat, name))
            std::printf("card played at duel frame %lld: %s for seat %d\n", static_cast<long long>(view.frames),
                        play.card.c_str(), play.seat);
        else
            std::fprintf(stderr, "Brannoc: the card %s was not played for seat %d (no such card or seat)\n",
                         play.card.c_str(), play.seat);
        std::fflush(stdout);
    }
    // Where the person's attention is (the focus area and the table view's code), as it changes
    // (the log a watching program reads).
    if (m_personSeat && m_personSeat->Attached()) {
        GFX::TableView& table = view.presentation->Table();
        const int32_t seat = m_personSeat->Hooks().Seat();
        const int32_t area = table.GetSeatFocus(seat).area, code = table.GetSeatView(seat).code;
        if (area != view.seatArea || code != view.seatCode) {
            view.seatArea = area, view.seatCode = code;
            std::printf("duel seat focus: area %d, view %d\n", int(area), int(code));
            std::fflush(stdout);
        }
    }
    // The person's steps the command line asks for, at their frames.
    tryPendingZoom();
    const std::vector<GameOptions::PersonStep>& steps = m_options.personSteps;
    while (view.nextPersonStep < steps.size() && steps[view.nextPersonStep].frame <= view.frames) {
        const GameOptions::PersonStep& step = steps[view.nextPersonStep++];
        const char* what = step.close ? "close" : step.zoomCard.empty() ? "keep"
                                                                        : step.zoomCard.c_str();
        if (personStep(step))
            std::printf("person at duel frame %lld: %s%s\n", static_cast<long long>(view.frames),
                        step.zoomCard.empty() ? "" : "aim at ", what);
        else
            std::fprintf(stderr, "Brannoc: the person's step %s at duel frame %lld did nothing\n", what,
                         static_cast<long long>(view.frames));
        std::fflush(stdout);
    }
    if (!view.pictureTaken && m_options.screenshotFrame > 0 && view.frames == m_options.screenshotFrame) {
        view.pictureTaken = true;
        view.pendingPicture = m_options.screenshotFile;
    }
}

bool CGame::personStep(const GameOptions::PersonStep& step)
{
    if (!m_personSeat || !m_personSeat->Attached() || !m_duelView || !m_duelView->presentation) return false;
    GFX::PersonSeatHooks& hooks = m_personSeat->Hooks();
    const GFX::ControllerSeat seat = hooks.OwnSeat();
    VOR::CPlayer* player = hooks.Player();
    if (step.close) {
        GFX::DuelHints* hints = m_duelView->hints.get();
        if (!hints || !player) return false;
        hints->Hints().CloseHintBox(player);
        return true;
    }
    const std::string& zoomCard = step.zoomCard;
    if (zoomCard.empty()) return hooks.KeepHand(seat);
    VOR::CObject* object =
        player ? DebugOperations::FindInZone(*player, VOR::ZONE_BATTLEFIELD, std::wstring(zoomCard.begin(), zoomCard.end()), -1)
               : nullptr;
    GFX::TableView& table = m_duelView->presentation->Table();
    GFX::TableEntity* entity = object ? table.FindEntityForCard(*object) : nullptr;
    GFX::ZoomRequests* zoom = hooks.Zoom();
    if (!entity || !zoom) return false;
    // As the zoom control over the card: the seat looks at the table, its reticule goes to the
    // card, and the zoom is asked for on each frame once the reticule is there (at most 90).
    GFX::FocusTable(table, *player);
    table.GetReticule(seat.seat).MoveTo(entity, GameSeconds());
    m_duelView->pendingZoom = zoomCard;
    m_duelView->zoomTries = 90;
    return true;
}

void CGame::tryPendingZoom()
{
    DuelView& view = *m_duelView;
    if (view.pendingZoom.empty()) return;
    GFX::ZoomRequests* zoom = m_personSeat && m_personSeat->Attached() ? m_personSeat->Hooks().Zoom() : nullptr;
    VOR::CPlayer* player = zoom ? m_personSeat->Hooks().Player() : nullptr;
    // As the zoom control does: a seat whose focus came back to the table has it once it acts.
    GFX::TableView& seats = view.presentation->Table();
    const int32_t seat = m_personSeat ? m_personSeat->Hooks().Seat() : 0;
    if (player && !seats.GetReticule(seat).MovePending() &&
        seats.GetSeatView(seat).code == GFX::TableView::STATE_TABLE_HIGHLIGHT)
        seats.SetViewCode(*player, GFX::TableView::STATE_TABLE_HIGHLIGHTED);
    if (player && zoom->AttemptToZoomInTableCard(*player)) {
        std::printf("person zoomed at duel frame %lld: %s\n", static_cast<long long>(view.frames), view.pendingZoom.c_str());
        std::fflush(stdout);
        view.pendingZoom.clear();
    } else if (--view.zoomTries <= 0) {
        std::fprintf(stderr, "Brannoc: the person's zoom on %s was refused (view %d, reticule %s)\n",
                     view.pendingZoom.c_str(), int(seats.GetSeatView(seat).code),
                     seats.GetReticule(seat).MovePending() ? "moving" : "there");
        view.pendingZoom.clear();
    }
}

void CGame::saveDuelViewPicture()
{
    if (!m_duelView || m_duelView->pendingPicture.empty() || !m_displayOpen) return;
    const std::string path = std::exchange(m_duelView->pendingPicture, std::string());
    std::string error;
    if (saveBackBufferPng(path, error)) std::printf("screenshot of duel frame %lld: %s\n", static_cast<long long>(m_duelView->frames), path.c_str());
    else std::fprintf(stderr, "Brannoc: the screenshot %s was not saved: %s\n", path.c_str(), error.c_str());
    std::fflush(stdout);
}

namespace {

// Whether a run with a frame cap has drawn its frames, and if so says so.
bool reachedFrameCap(int64_t cap, int64_t frames)
{
    if (cap <= 0 || frames < cap) return false;
    std::printf("frame cap %lld reached\n", static_cast<long long>(cap));
    std::fflush(stdout);
    return true;
}

} // namespace

bool CGame::startSfxViewerDuel()
{
    if (!m_effects || !m_effects->Enabled()) return false;
    // The viewer's duel lies beside the emitter models in the art root.
    const std::string art = m_options.artRoot.empty() ? GFX::BoardArtRoot() : m_options.artRoot;
    std::string relative = VOR::CDuel::SFX_VIEWER_SAVE_NAME;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return loadSavedDuel(art + relative, GameFlow::TYPE_DEBUG_LINEUP, -1, true);
}

bool CGame::LoadSFXViewerDuel()
{
    // The main menu's developers' key: a player's run never leaves the menus for the viewer.
    if (!m_options.developer) {
        std::fprintf(stderr, "Brannoc: the effect viewer is a developer's tool: start the game with -developer\n");
        return false;
    }
    if (!m_effects || !m_effects->Enabled()) {
        std::fprintf(stderr, "Brannoc: the effect viewer did not start: the effects are off\n");
        return false;
    }
    if (!m_contentReady || s_loading.load() || m_loadedDuel || m_duel) {
        std::fprintf(stderr, "Brannoc: the effect viewer did not start: %s\n",
                     m_contentReady ? "a duel is loading or running" : "the content is not loaded");
        return false;
    }
    // Nothing of an earlier duel plays on: every effect stops and the duel events' lumps go.
    if (GFX::SFXDuelBridge* bridge = m_effects->Bridge()) {
        bridge->StopAll();
        bridge->Manager().ResetDefinitions();
    }
    m_sfxViewerFromMenus = true;
    if (m_frontEnd) m_frontEnd->ShowLoadingScreen(false);
    if (!startSfxViewerDuel()) {
        m_sfxViewerFromMenus = false;
        std::fprintf(stderr, "Brannoc: the effect viewer did not start: no loading thread\n");
        if (m_frontEnd) m_frontEnd->ShowMainMenu(1);
        return false;
    }
    std::printf("sfx viewer: loading its duel\n");
    std::fflush(stdout);
    return true;
}

void CGame::leaveSfxViewer()
{
    m_sfxViewerFromMenus = false;
    // The viewer forgets its cards and its mark with the duel (the effects' detach).
    tearDownDuel();
    m_flow.inDuel = m_flow.duelStarted = false;
    std::printf("sfx viewer: back to the menus\n");
    std::fflush(stdout);
    if (m_frontEnd) m_frontEnd->ShowMainMenu(1);
}

void CGame::sfxViewerFrame()
{
    const bool fromMenus = m_sfxViewerFromMenus;
    if ((m_options.mode != GameOptions::SFX_VIEWER && !fromMenus) || !m_contentReady) return;
    if (!fromMenus && reachedFrameCap(m_options.frameCap, m_frames)) {
        RequestExit(4);
        return;
    }
    if (!fromMenus && !m_watchStarted) {
        m_watchStarted = true;
        if (!startSfxViewerDuel()) {
            std::printf("the effect viewer did not start%s\n", m_effects && !m_effects->Enabled() ? ": the effects are off" : "");
            std::fflush(stdout);
            RequestExit(3);
        }
        return;
    }
    if (s_loading.load() || m_loadedDuel) return;
    if (!m_duel) {
        std::printf("the effect viewer's duel did not load\n");
        std::fflush(stdout);
        if (fromMenus)
            leaveSfxViewer();
        else
            RequestExit(3);
        return;
    }
    GFX::CSFXViewer* viewer = m_effects->Attached() ? m_effects->Viewer() : nullptr;
    if (!viewer) return; // until its table is drawn
    const bool first = !viewer->Active();
    if (first) viewer->Activate();
    // From the menus: the loading screen gives way to the table, with the viewer's own menu over
    // it, once it is drawn.
    if (first && fromMenus && m_frontEnd) {
        m_frontEnd->SetMenuFlag(SFX_VIEWER_LEAVE_FLAG, false);
        m_frontEnd->RaiseMenuEvent("sfx_viewer_started");
    }
    // Its two cards: the first two of the first seat's battlefield that are drawn.
    std::vector<const VOR::CObject*> field;
    if (!m_duel->GetPlayers().empty())
        for (const auto& object : m_duel->GetPlayers()[0]->GetObjects())
            if (object->GetZone() == VOR::ZONE_BATTLEFIELD && object->GetCardModel()) field.push_back(object.get());
    viewer->Refresh(field);
    // Started from the menus, its menu drives it (Back sets the leave flag); run alone, the
    // window's keys: left and right step the effects, up and down the play locations, Return or
    // Space plays.
    if (fromMenus && m_frontEnd && m_frontEnd->MenuFlag(SFX_VIEWER_LEAVE_FLAG)) {
        m_frontEnd->SetMenuFlag(SFX_VIEWER_LEAVE_FLAG, false);
        leaveSfxViewer();
        return;
    }
    const bool keys = !fromMenus;
    const int before = first ? -1 : m_sfxViewerShownEffect;
    const int location = first ? 0 : m_sfxViewerShownLocation;
    const int plays = first ? viewer->Plays() : m_sfxViewerShownPlays;
    const int64_t running = static_cast<int64_t>(m_effects->Bridge()->Manager().Running().size());
    if (keys && qv_Keyboard_IsKeyPressed(QV_KEY_RIGHT)) viewer->NextSFX();
    if (keys && qv_Keyboard_IsKeyPressed(QV_KEY_LEFT)) viewer->PreviousSFX();
    // Up and down step the play location.
    if (keys && qv_Keyboard_IsKeyPressed(QV_KEY_UP)) viewer->NextPlayLocation();
    if (keys && qv_Keyboard_IsKeyPressed(QV_KEY_DOWN_ARROW)) viewer->PreviousPlayLocation();
    if (keys && (qv_Keyboard_IsKeyPressed(QV_KEY_RETURN) || qv_Keyboard_IsKeyPressed(QV_KEY_SPACE))) viewer->PlayCurrentSFX();
    m_sfxViewerShownEffect = viewer->EffectIndex();
    m_sfxViewerShownLocation = viewer->PlayLocation();
    m_sfxViewerShownPlays = viewer->Plays();
    if (viewer->PlayLocation() != location) {
        std::printf("sfx viewer location: %s\n", viewer->GetCurrentPlayLocation().c_str());
        std::fflush(stdout);
    }
    if (viewer->EffectIndex() != before) {
        std::printf("sfx viewer: %s (%d of %zu)\n", viewer->GetCurrentSFX().c_str(), viewer->EffectIndex() + 1,
                    m_effects->Definitions().Definitions().size());
        std::fflush(stdout);
    }
    if (viewer->Plays() != plays) {
        std::printf("sfx viewer played: %s on %s, running %lld -> %zu\n", viewer->GetCurrentSFX().c_str(),
                    viewer->OwnCard() ? "its card" : "no card", static_cast<long long>(running),
                    m_effects->Bridge()->Manager().Running().size());
        std::fflush(stdout);
    }
    viewer->UpdateTimer(FRAME_SECONDS);
}

void CGame::watchFrame()
{
    if (m_options.mode != GameOptions::WATCH || !m_contentReady) return;
    if (reachedFrameCap(m_options.frameCap, m_frames)) {
        RequestExit(4);
        return;
    }
    if (!m_watchStarted) {
        m_watchStarted = true;
        m_watchStart = std::chrono::steady_clock::now();
        const VOR::CDuelConfig setup =
            VOR::TwoSeatConfig(L"BRANNOC_EMBERGROVE", L"BRANNOC_DUSKTIDE", VOR::PLAYER_KIND_COMPUTER, VOR::PLAYER_KIND_COMPUTER);
        startDuelLoading(setup, m_options.hasSeed ? m_options.seed : 1u, GameFlow::TYPE_DEBUG_LINEUP);
        return;
    }
    if (s_loading.load() || m_loadedDuel) return;
    if (!m_duel) {
        // The loader ended without a duel (its reason is on the error output).
        std::printf("the watched duel did not load\n");
        std::fflush(stdout);
        RequestExit(3);
        return;
    }
    VOR::CTurnStructure& turn = m_duel->GetTurnStructure();
    if (!turn.IsGameOver()) return;
    const VOR::CTeam* winner = m_duel->GetWinner();
    if (winner) std::printf("winner %s, turns %d\n", qv_WStrToUtf8(winner->GetName()).c_str(), turn.GetTurnNumber() + 1);
    else std::printf("draw\n");
    // For information: how fast the table was drawn.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_watchStart).count();
    const long long frames = m_duelView ? static_cast<long long>(m_duelView->frames) : 0;
    std::printf("watched %lld frames in %.1f s: %.1f frames a second\n", frames, seconds, seconds > 0.0 ? double(frames) / seconds : 0.0);
    std::fflush(stdout);
    RequestExit(0);
}
