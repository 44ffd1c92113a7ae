// FrontEndManager: the front end of the game. It owns the menu system (CLube) and the script
// objects through which menu scripts reach the game, publishes them ("frontend", "customDuel",
// "HUD", "ChallengeAuto", "LB", "game", "player", "cheats", "metrics", "DeckManager", "NetSlot",
// "social", "platform_emu"), fills the property table the scripts share with the game, registers
// the constant tables, runs the root script "boot", owns the front-end viewport (id 1010), the
// backdrop root "Background Root" and the front-end camera, reads the control groupings and the
// credits, and gives the game flow its loading-screen, main-menu and error routines.
//
// What a caller must know:
// - One instance at a time (Instance()); main thread only, except the remaining-planes loader.
// - What it needs of the application comes through IFrontEndHost; the manager never reaches
//   into the shell. CreateFrontEndManager(CGame&) makes one over the game.
// - The menus are updated and drawn only while the handle is active; ShowLoadingScreen and
//   ShowMainMenu make it active again.
// - Initialise mounts "<data root>/Menus" for the menus' scripts, images, text, credits and
//   control groupings; a missing folder leaves the menus without scripts (Initialise fails).
#pragma once

#include "game/frontend/BackgroundPlaneManager.h"
#include "game/frontend/CameraSplinePathing.h"
#include "game/frontend/FrameReuse.h"
#include "game/frontend/FrontEndHost.h"
#include "game/frontend/FrontEndObjects.h"
#include "game/frontend/LoadingHints.h"
#include "game/frontend/OptionsCallBack.h"
#include "game/frontend/Subtitles.h"
#include "game/shell/FrontEndFrame.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct qvViewport;
struct qvTextRun;
struct qvGlyphVertex;
namespace QV {
class CLube;
class IMenuSystem;
class Lump;
struct LubeViewport;
} // namespace QV
namespace NET {
class CNet_Slot_Callback;
}
class CFrontEndCallBack;
class CLubePlatformEMU;
class PlayerAssetStore;

// A control group of key reassignment: its name and the control ids it binds together.
struct ControlGroup {
    std::string name;
    std::vector<int32_t> controls;
};

// The menu system behind the one global handle every subsystem reaches it through.
struct FrontEndMenuHandle {
    QV::IMenuSystem* menus = nullptr;
    bool active = false;
};
FrontEndMenuHandle* qv_FrontEnd_MenuHandle();

// The controller-change callback: the menu system's controller list becomes c0 and each of c1,
// c2, c3 that is not -3.
void OnControllersChanged(int32_t c0, int32_t c1, int32_t c2, int32_t c3);

// One backdrop layer as the screen shows it: its picture, tint, blend and screen corners
// (top-left, top-right, bottom-left, bottom-right).
struct BackdropQuad {
    const qvImage* picture = nullptr;
    uint32_t colour = 0;
    int blend = 0;
    float x[4] = {}, y[4] = {};
};
// How far (in pixels) the picture of a layer drawn as `drawn` has moved anywhere in the view
// (left, top, right, bottom) when the layer now lies at `now`.
float BackdropShift(const BackdropQuad& drawn, const BackdropQuad& now, float left, float top, float right, float bottom);
// The furthest any layer of a backdrop drawn as `drawn` has moved in that view when it now lies
// as `now` (infinite when a layer came, went or changed its picture, tint or blend).
float BackdropLargestShift(const std::vector<BackdropQuad>& drawn, const std::vector<BackdropQuad>& now, float left, float top,
                           float right, float bottom);
// Whether a backdrop drawn as `drawn` still shows `now` in that view: the same layers with the
// same pictures, tints and blends, none of them moved by more than `pixels`.
bool BackdropStillShows(const std::vector<BackdropQuad>& drawn, const std::vector<BackdropQuad>& now, float pixels, float left,
                        float top, float right, float bottom);

class FrontEndManager final : public IFrontEndFrame {
public:
    static constexpr int VIEWPORT_ID = 1010;
    static constexpr float NEAR_CLIP = 0.5f;
    static constexpr float DEFAULT_FAR_CLIP = 10000.0f;
    static constexpr uint32_t CLEAR_COLOUR = 0xff000000u;

    explicit FrontEndManager(IFrontEndHost& host);
    // The manager keeps the host.
    explicit FrontEndManager(std::unique_ptr<IFrontEndHost> host);
    ~FrontEndManager() override;
    FrontEndManager(const FrontEndManager&) = delete;
    FrontEndManager& operator=(const FrontEndManager&) = delete;
    static FrontEndManager* Instance();

    // ---- IFrontEndFrame ---------------------------------------------------------------------------
    bool Initialise(bool reduced, std::string& error) override;
    bool UpdateInput(float seconds) override;
    void UpdateMenus(float seconds) override;
    bool StartScreenReached() const override { return m_startScreenReached; }
    void ShowLoadingScreen(bool keepMenus) override;
    void SetMenuText(const char* name, const std::string& value) override;
    bool HoldMenuImage(const std::string& name) override;
    void ReleaseMenuImage(const std::string& name) override;
    void ShowMainMenu(int32_t kind) override;
    void DisplayErrorMessage(const std::string& key) override;
    void RaiseMenuEvent(const char* name) override;
    void DisplayModeChanged() override;
    void SetMenuControllerType(int32_t type) override;
    bool PushUserOptions() override;
    void PublishHostObjects() override;
    bool ToggleMenuGuide() override;
    bool SelectBackdropPlane(int32_t plane) override;
    bool HoldBackdropPath(float progress) override;
    CSubtitles::Services SubtitleServices();
    bool DrawsPointer() const override;
    bool MenuFlag(const char* name) const override;
    void SetMenuFlag(const char* name, bool value) override;
    void RaiseMenuEvent(const char* category, const char* event) override;
    void PushMenuByName(const char* name) override { PushMenu(name); }
    bool IsMenuOnTop(const char* name) const override;
    void CallMenuScript(const char* object, const char* function) override;
    void Destroy() override;

    // ---- the manager's own operations -----------------------------------------------------------------
    void CreateViewport();
    void CreateObjects();
    // Per frame: housekeeping, the loader's completion, the backdrop, the key-binding pass.
    void Update();
    void UpdateBackdrop() override;
    // The backdrop's layers queued as flat pictures under the menus (far to near, each the
    // screen quad its world rectangle projects to through the front end's camera). On the
    // renderer they are drawn into a picture of the screen's size, which each frame then shows
    // whole; the layers are drawn into it again only when one of them has changed or moved.
    void DrawBackdrop();
    // How often the layers were drawn into the backdrop's picture since the manager began.
    uint64_t BackdropRedraws() const { return m_backdropRedraws; }
    // The picture is drawn again once a layer has moved by a pixel anywhere in the view, at most
    // every BACKDROP_FRAMES frames unless a layer has moved by more than BACKDROP_LAG_PIXELS.
    static constexpr float BACKDROP_STILL_PIXELS = 1.0f;
    static constexpr float BACKDROP_LAG_PIXELS = 3.0f;
    static constexpr int BACKDROP_FRAMES = 3;
    void HideMenus() override;
    bool DescribeFocus(ObservedScreen& out) const override;
    void ShowMenus();
    void LoadControlGroupings();
    void SetCameraFieldOfView(float degrees);
    void LockPlayers();
    void UnlockPlayers(bool reset);
    void KeepSignedInPlayers();
    void CreateProperties();
    void RegisterScriptConstants();
    void SetBrandScreenProperties();
    // The display settings applied by the host, then the front-end viewport, the menus' screen
    // and the camera's field of view follow the new size.
    void ApplyDisplayMode(const FrontEndDisplaySettings& settings);
    // The volumes now playing (qv_MusicVolume, qv_EffectsVolume) kept for the next start: in the
    // signed-in profile (saved) and in config.cfg for a run without one.
    void KeepVolumes();
    // Keeps the on/off options the options screens show for the next start: in the signed-in
    // profile (saved) and in config.cfg for a start without one.
    void KeepPlayerOptions();
    // The remaining backdrop planes on the application's loading thread (loading state 3).
    bool LoadRemainingPlanes();
    // The per-frame key-binding pass of a reassignment the scripts started.
    void KeyBindingPass();

    // ---- state the script objects read and write ---------------------------------------------------------
    IFrontEndHost& Host() { return m_host; }
    QV::CLube* Menus() const { return m_menus.get(); }
    qvViewport* Viewport() const { return m_viewport; }
    QV::Lump* BackdropRoot() const { return m_backdropRoot; }
    QV::Lump* Camera() const { return m_camera; }
    float CameraFieldOfView() const { return m_cameraFov; }
    CFrontEndCallBack* FrontEnd() const { return m_frontEnd.get(); }
    CLubePlatformEMU* PlatformEmu() const { return m_platformEmu.get(); }
    // The player-asset store the menus see as "asset_manager".
    PlayerAssetStore* Assets() const { return m_assets.get(); }
    LoadingHints& Hints() { return m_hints; }
    void SetStartScreenReached(bool on) { m_startScreenReached = on; }
    bool MenusHidden() const { return m_menusHidden; }
    bool MenusHoldInput() const { return m_menusHoldInput; }
    bool PropertiesCreated() const { return m_propertiesCreated; }

    const std::vector<ControlGroup>& ControlGroups() const { return m_controlGroups; }
    const ControlGroup* RemapGroup() const { return m_remapGroup; }
    void SetRemapGroup(const ControlGroup* group) { m_remapGroup = group; }
    bool processingKeyReassignment = false;
    bool reassignmentError = false;
    bool rebindingInProgress = false;

    // The input layer's forced flag of each controller index, and whether they changed.
    std::array<bool, 16> forcedControllers = {};
    bool forcedControllersChanged = false;

    int32_t virtualKeyboardLength = 256;
    std::array<char, 512> virtualKeyboardText = {};
    int32_t virtualKeyboardScreen = 0;

    // How long the remaining-planes loader waits after the planes (3000 ms; tests shorten it).
    uint32_t remainingPlanesPauseMs = 3000;

private:
    void RemainingPlanesThread();
    void PushMenu(const char* name);
    void MountMenuData();
    void MountMenuFonts(const std::string& fonts);

    std::unique_ptr<IFrontEndHost> m_ownedHost; // first: it outlives everything that uses it
    IFrontEndHost& m_host;
    bool m_reduced = false;
    bool m_bootRan = false;
    bool m_controllerCallbackInstalled = false;
    float m_requestedFov = 0.0f;
    std::unique_ptr<PlayerAssetStore> m_assets;
    std::unique_ptr<CFrontEndCallBack> m_frontEnd;
    std::unique_ptr<CCustomDuelCallBack> m_customDuel;
    std::unique_ptr<CHudItemCallBack> m_hud;
    std::unique_ptr<CLeaderboardsCallBack> m_leaderboards;
    std::unique_ptr<CGameCallBack> m_game;
    std::unique_ptr<CPlayerCallBack> m_player;
    std::unique_ptr<COptionsCallBack> m_options;
    std::unique_ptr<CCheatsCallBack> m_cheats;
    std::unique_ptr<CControlsCallBack> m_controls;
    std::unique_ptr<InGameMenu> m_inGameMenu;
    std::unique_ptr<CMetricsCallBack> m_metrics;
    std::unique_ptr<NET::CNet_Slot_Callback> m_netSlot;
    std::unique_ptr<CLubePlatformEMU> m_platformEmu;
    std::unique_ptr<CSocialUICallback> m_social;
    // The backdrop's planes and camera paths outlive the front end's teardown: they go with the
    // manager.
    std::unique_ptr<CBackgroundPlaneManager> m_planes;
    std::unique_ptr<CCameraSplinePathing> m_paths;
    std::unique_ptr<CSubtitles> m_subtitles;
    std::unique_ptr<QV::CLube> m_menus;
    std::unique_ptr<FrontEndMenuHandle> m_handle;
    std::unique_ptr<QV::LubeViewport> m_screen;
    qvViewport* m_viewport = nullptr;
    QV::Lump* m_backdropRoot = nullptr;
    QV::Lump* m_camera = nullptr;
    float m_cameraFov = 35.0f;
    float m_backdropHold = -1.0f; // the held path progress; negative: the path moves
    // The backdrop's picture (a render target of the screen's size), the layers as it holds them.
    qvImage* m_backdropPicture = nullptr;
    std::vector<BackdropQuad> m_backdropDrawn;
    uint64_t m_backdropRedraws = 0;
    int m_framesSinceBackdrop = 0;
    void ReleaseBackdropPicture();
    // Whether this frame may show the last one's picture (the engine asks at the frame's end);
    // it also learns whether a drawn frame's backdrop copy covers everything beneath.
    bool FrameShownAgain();
    // Whether the frame the engine draws next is covered by the backdrop copy (asked once).
    bool FrameCovered() { return std::exchange(m_frameCovered, false); }
    static FrontEndManager* s_reuseOwner;
    bool m_reuseFrames = true;     // unchanged frames shown again (BRANNOC_FRAME_REUSE=0: never)
    bool m_coverFrames = true;     // covered frames leave out the 3-D pass (BRANNOC_FRAME_COVER=0: never)
    bool m_frameCovered = false;   // the frame being ended is covered by its backdrop copy
    bool m_backdropKept = false;   // this frame's backdrop is its picture, copied whole
    uint64_t m_glyphSignature = 0; // the glyph runs drawn since the last frame's end
    FrameReuse m_reuse;
    bool m_propertiesCreated = false;
    LoadingHints m_hints;
    std::vector<ControlGroup> m_controlGroups;
    const ControlGroup* m_remapGroup = nullptr;
    bool m_menusHidden = false;
    bool m_startScreenReached = false;
    bool m_menusHoldInput = false;
    std::vector<std::string> m_mounted;
    // The pictures held for the menus (HoldMenuImage), one registry reference each.
    std::set<std::string> m_heldImages;
    bool m_drawInstalled = false;                                                          // the renderer's menu drawing is ours
    std::function<void(const qvTextRun&, const qvGlyphVertex*, size_t)> m_previousRunSink; // put back with it
    std::string m_fontRoot;                                                                // the private folder of the menu fonts' copies, removed with the manager
    std::string m_lastFocus;
    std::string m_lastFocusItem; // "<menu> <item id>" last printed
};

// The manager over an application the caller keeps alive; the host is the caller's.
std::unique_ptr<FrontEndManager> CreateFrontEndManager(IFrontEndHost& host);
