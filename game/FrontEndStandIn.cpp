// A stand-in front end until the front-end manager lands: the front-end viewport (id 1010,
// cleared black, the "Background Root" scene and the front-end camera) shown plainly, the start
// screen reached at once, and no menus.
#include "engine/render/Viewport.h"
#include "engine/scene/Lump.h"
#include "engine/system/Console.h"
#include "game/FrontEndFrame.h"
#include "game/Game.h"
#include "game/GameCamera.h"
#include "game/Viewports.h"

#include <cstdio>

namespace {

// Owns the viewport, root lump and camera between Initialise and Destroy, and reaches the game
// through a reference, so the game must outlive it. Input and menu calls do nothing, and errors go
// to standard error.
class FrontEndStandIn : public IFrontEndFrame {
public:
    explicit FrontEndStandIn(CGame& game) : m_game(game) {}
    // Repeats harmlessly after an explicit Destroy, which leaves every pointer null.
    ~FrontEndStandIn() override { Destroy(); }

    bool Initialise(bool, std::string& error) override
    {
        float farClip = 0.0f;
        if (qvConsoleEntry* entry = qv_Console_FindVariable("vid_far_clip")) entry->GetFloat(farClip);
        const DisplaySettings& display = m_game.GetDisplaySettings();
        m_viewport = m_game.GetViewports().CreateViewport(VIEWPORT_ID, display.width, display.height, 0.5f, farClip,
                                                          0xFF000000u, 0xFF000000u);
        if (!m_viewport) {
            error = "the front-end viewport could not be made";
            // Nothing else has been made yet, and Destroy tests each pointer, so it can still be
            // called after this.
            return false;
        }
        m_root = qv_Lump_New("Background Root");
        m_camera = std::make_unique<GameCamera>();
        m_camera->active = true;
        m_camera->SetPosition({0.0f, 0.0f, -5.0f});
        m_camera->LookAt({0.0f, 0.0f, 0.0f});
        // The game is handed a raw pointer while m_camera keeps ownership, hence the reset to null
        // in Destroy.
        m_game.SetFrontEndCamera(m_camera.get(), 0.0f);
        CViewportManager::SetScene(m_viewport, m_root);
        CViewportManager::SetCamera(m_viewport, m_camera->GetLump());
        // Activated last, once the scene and camera are in place.
        CViewportManager::Activate(m_viewport, true);
        return true;
    }
    bool UpdateInput(float) override { return false; }
    void UpdateMenus(float) override {}
    // True from the first call, whether or not Initialise has run.
    bool StartScreenReached() const override { return true; }
    void ShowLoadingScreen(bool) override {}
    void ShowMainMenu(int32_t) override {}
    void DisplayErrorMessage(const std::string& key) override { std::fprintf(stderr, "Brannoc: %s\n", key.c_str()); }
    void Destroy() override
    {
        // The viewport goes first because it was given the root lump and the camera's lump. The
        // game's camera pointer is then cleared before the camera itself is freed, so it is not
        // left dangling.
        if (m_viewport) m_game.GetViewports().DestroyViewport(VIEWPORT_ID);
        m_viewport = nullptr;
        if (m_camera) m_game.SetFrontEndCamera(nullptr, 0.0f);
        m_camera.reset();
        if (m_root) qv_Lump_Destroy(m_root);
        m_root = nullptr;
    }

private:
    static constexpr int32_t VIEWPORT_ID = 1010;
    CGame& m_game;
    qvViewport* m_viewport = nullptr;
    QV::Lump* m_root = nullptr;
    std::unique_ptr<GameCamera> m_camera;
};

} // namespace

// Only constructs the object; the viewport and scene wait for the caller to run Initialise.
std::unique_ptr<IFrontEndFrame> CreateFrontEndManager(CGame& game) { return std::make_unique<FrontEndStandIn>(game); }
