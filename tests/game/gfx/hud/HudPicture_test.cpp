// The context menu, the stage-3 object tooltip and the HUD stand-in (buttons, legend, life) drawn on the OpenGL device under Xvfb and
// llvmpipe at 1280 x 720, against committed reference pictures
// (tests/game/gfx/hud/references/hud_<name>_720.png). Images are one white 64 x 64 picture with
// a soft edge; texts use the built-in font. BRANNOC_UPDATE_REFERENCES=1 writes the references
// instead of comparing.
#include "game/gfx/hud/ContextMenu.h"
#include "game/gfx/hud/HudManager.h"
#include "game/gfx/hud/HudStandIn.h"
#include "game/gfx/hud/Tooltip.h"

#include "BrannocSourceDir.h"
#include "engine/data/ConfigFile.h"
#include "tests/game/gfx/hud/PictureHarness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

using namespace QV;

namespace {

// Draws parts of the HUD at 1280 x 720 and compares each frame with its stored picture. Small
// fakes answer for the game, giving time, images, texts, pointer and duel state as fixed values
// that the tests choose. The fixture opens the device and owns the scene; a test brings its object
// into the wanted state, then Check draws the final frame and passes it to the comparison.
// Pictures are made after SetUp has opened the context and released before TearDown.
constexpr int W = 1280, H = 720;

// A file that can't be opened yields an empty string and no error here; the callers assert on
// LoadConfig before they draw.
std::string Read(const char* file)
{
    std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/CONFIGS/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// No control is ever released or triggered here, and time moves only when the test changes now.
struct MenuServices : GFX::IContextMenuServices {
    float now = 1.0f;
    qvImage* part = nullptr;
    bool held = false;
    float Now() const override { return now; }
    float ScreenWidth() const override { return float(W); }
    float ScreenHeight() const override { return float(H); }
    bool FindImage(const std::string&, GFX::ContextMenuImage& out) override
    {
        // The name is ignored, so all image lookups share one picture; the size given must match
        // its 64 x 64.
        out = {part, true, 64.0f, 64.0f};
        return true;
    }
    qvFont* FindFont(const std::wstring&) override { return nullptr; }
    bool Released(int32_t, int32_t) const override { return false; }
    bool Triggered(int32_t, int32_t) const override { return false; }
    // The menu gets a reference to held and may write through it, so the services must outlive the
    // menu.
    bool& PauseSuppress() override { return held; }
    void HandleAction(const GFX::ContextMenuEntry*) override {}
    void RegisterHotspot(int32_t, int32_t, float, float, float, float) override {}
};

// The card is just an int whose address serves as its identity; CardTexts never looks through the
// pointer it is given.
struct TipServices : GFX::ITooltipServices {
    float now = 1.0f;
    int card = 0;
    GFX::TooltipPointer pointer;
    float Now() const override { return now; }
    float ScreenHeight() const override { return float(H); }
    // The order is left, right, top, bottom, not a corner and a size.
    std::array<float, 4> VisibleRect() const override { return {0.0f, float(W), 0.0f, float(H)}; }
    GFX::TooltipPointer Pointer() const override { return pointer; }
    bool CardTexts(const void*, GFX::TooltipCardTexts& out) const override
    {
        // Of the three text lines the last alone has its flag set, so the content holds both
        // kinds.
        out = {L"Ember Wolf",
               L"2R",
               L"Creature - Wolf",
               {{L"Haste", false}, {L"When Ember Wolf enters, it deals 1 damage to any target.", false}, {L"Quick as sparks.", true}}};
        return true;
    }
};

class HudPicture : public ::testing::Test {
protected:
    // The scene needs the context opened first. A failed ASSERT here keeps the test body from
    // running, but TearDown still runs.
    void SetUp() override
    {
        ctx = hud_picture::OpenContext();
        ASSERT_TRUE(ctx);
        ASSERT_TRUE(hud_picture::UseScreen(*ctx, W, H));
        scene = qv_Image_Create("hud picture", W, H, QV_IMAGE_ARGB8888, 0, QV_IMAGE_USE_TARGET);
        ASSERT_TRUE(scene);
    }
    void TearDown() override
    {
        // scene is null when SetUp stopped before creating it.
        if (scene)
            qv_Image_Release(scene);
        hud_picture::ReleaseTargets();
    }
    // One frame drawn by draw onto the scene, compared with (or written as) the reference.
    void Check(const std::string& name, const std::function<void()>& draw)
    {
        // The name becomes the middle of the reference's name: "standin" gives hud_standin_720.
        hud_picture::CheckReference(hud_picture::DrawFrame(*ctx, scene, W, H, 0xFF30304A, draw), W, H, "hud_" + name + "_720");
    }

    qvtest::GLContext* ctx = nullptr;
    qvImage* scene = nullptr;
};

TEST_F(HudPicture, ContextMenu)
{
    MenuServices services;
    services.part = hud_picture::SoftWhite("hud part");
    {
        // The inner block ends the menu's life before the picture it draws with is released below.
        GFX::ContextMenu menu(services);
        const std::string text = Read("GFX_Config_ContextMenu.xml");
        ASSERT_TRUE(menu.LoadConfig(CConfigFile(text.data(), text.size(), "GFX_Config_ContextMenu.xml")));
        menu.AddEntry(L"Attack", false, 1);
        menu.AddEntry(L"Zoom in", false, 2);
        menu.AddEntry(L"", true, 0);
        menu.AddEntry(L"More info", false, 3);
        menu.Open(1200.0f, 300.0f); // kept on screen at the right edge
        menu.SelectNext();
        // These frames see the clock at 1.0, 1.1 and 1.2; the step also runs after the last pass,
        // so the compared frame is drawn at 1.3.
        for (int i = 0; i < 3; ++i, services.now += 0.1f)
            menu.Render();
        Check("context_menu", [&] { menu.Render(); });
        // Opened at x = 1200, the menu has 80 pixels to the edge; a wider one must move left until
        // its right side lands on 1280.
        EXPECT_FLOAT_EQ(menu.LastFrame().x + menu.LastFrame().width, float(W));
    }
    qv_Image_Release(services.part);
}

TEST_F(HudPicture, TooltipStage3)
{
    TipServices services;
    services.pointer.card = &services.card;
    services.pointer.cardOnBattlefield = true;
    services.pointer.x = 500.0f;
    services.pointer.y = 200.0f;
    GFX::Tooltip tooltip(services);
    const std::string text = Read("GFX_Config_ObjectTooltip.xml");
    ASSERT_TRUE(tooltip.LoadConfig(CConfigFile(text.data(), text.size(), "GFX_Config_ObjectTooltip.xml")));
    ASSERT_TRUE(tooltip.SetContent(0, false));
    // The clock goes from 1.0 to 4.5 for four renders and to 5.5 for a fifth. The stage is
    // asserted before the comparison, so a wrong stage isn't reported as a mere picture
    // difference.
    services.now += 3.5f;
    for (int i = 0; i < 4; ++i)
        tooltip.Render();
    services.now += 1.0f;
    tooltip.Render();
    ASSERT_EQ(tooltip.Stage(), 3);
    Check("tooltip_stage3", [&] { tooltip.Render(); });
}

// Base of the camera and panel hooks, which add their own labels and pass other keys back to Text
// here.
struct StandInHooks : GFX::IHudManagerHooks {
    qvImage* part = nullptr;
    bool Released(int32_t) const override { return false; }
    bool Triggered(int32_t) const override { return false; }
    bool HandleControl(int32_t) override { return true; }
    bool FindImage(const std::string&, GFX::HudImage& out) override
    {
        out = {part, true, 64.0f, 64.0f};
        return true;
    }
    std::wstring Text(const std::string& key) const override
    {
        if (key == "SKIP_PHASE_ATTACK")
            return L"No attack";
        if (key == "HUD_MANAGER_STOP_TIMER")
            return L"Stop the clock";
        // A key without a label here shows in the picture in brackets. Widening char by char is
        // enough for ASCII keys.
        return L"[" + std::wstring(key.begin(), key.end()) + L"]";
    }
};

// The HUD manager over hooks, loaded from our configuration, handed to use; the hooks' picture
// made before and released after.
void WithHud(StandInHooks& hooks, const std::function<void(GFX::HudManager&)>& use)
{
    hooks.part = hud_picture::SoftWhite("hud part");
    // The load assertion returns from this lambda only, so the picture is released even when
    // loading fails. Leaving the lambda also destroys the manager before its picture goes.
    [&] {
        GFX::HudManager hud(hooks);
        const std::string text = Read("GFX_Config_HUDManager.xml");
        ASSERT_TRUE(hud.LoadConfig(CConfigFile(text.data(), text.size(), "GFX_Config_HUDManager.xml"), H / 1080.0f, 1.0f));
        use(hud);
    }();
    qv_Image_Release(hooks.part);
}

struct StandInSource : GFX::IHudStandInSource {
    bool GameControl(GFX::GameControlQuery& out) override
    {
        // declaredCount is left untouched: step 5 for the active team with nothing declared is
        // state 5, "No attack".
        out.step = 5;
        out.activeTeam = true;
        return true;
    }
    bool SuggestDeclaration() override { return true; }
    // Able to interrupt while the clock isn't stopped: this pair shows the timer button as "Stop
    // the clock".
    bool CanInterrupt() override { return true; }
    bool ClockStopped() override { return false; }
    bool PromptsChanged() const override { return changed; }
    void TakePrompts(std::vector<std::wstring>& lines) override
    {
        lines = {L"A: Declare attacker", L"X: Zoom in", L"Y: Continue"};
        // With the flag cleared, a later Update keeps the legend instead of rebuilding it.
        changed = false;
    }
    int32_t PlayerCount() const override { return 2; }
    GFX::HudStandInPlayer Player(int32_t i) const override
    {
        return i == 0 ? GFX::HudStandInPlayer{L"Ash", 20, 0} : GFX::HudStandInPlayer{L"Computer", 7, 3};
    }
    bool changed = true;
};

// The declare-attackers step with nothing declared: "No attack" highlighted, the timer button
// above it, three prompts and both players' life (the computer's with poison).
TEST_F(HudPicture, StandInButtonsLegendAndLife)
{
    StandInHooks hooks;
    WithHud(hooks, [&](GFX::HudManager& hud) {
        StandInSource source;
        GFX::HudStandIn standIn(hud, source, float(W), float(H));
        // Update registers the buttons as items, so the list is emptied first.
        hud.ClearItems();
        standIn.Update();
        ASSERT_EQ(standIn.GameControlState(), 5);
        *hud.GetButtonState(GFX::HudManager::ID_CONTINUE) = GFX::HudManager::BUTTON_HIGHLIGHTED;
        Check("standin", [&] { standIn.Render(); });
    });
}

struct CameraHooks : StandInHooks {
    std::wstring Text(const std::string& key) const override
    {
        if (key == GFX::HudStandIn::AERIAL_VIEW_KEY)
            return L"View from above";
        return StandInHooks::Text(key);
    }
};

struct CameraSource : StandInSource {
    // The view from above is possible but off and other sides can be shown, which calls for spots
    // 22, 24 and 25 but not 23.
    GFX::HudCameraFacts Camera() const override { return {true, false, true}; }
};

// The camera buttons along the top beside the stand-in: the previous player's arrow, the view
// from above (the pointer on it, highlighted) and the next player's arrow.
TEST_F(HudPicture, StandInCameraButtons)
{
    CameraHooks hooks;
    WithHud(hooks, [&](GFX::HudManager& hud) {
        CameraSource source;
        GFX::HudStandIn standIn(hud, source, float(W), float(H));
        GFX::HudFrame frame;
        frame.pointerActive = true;
        // The pointer lands at (640, 30), on the middle button of the row.
        frame.pointerX = float(W) * 0.5f;
        frame.pointerY = 30.0f;
        hud.ClearItems();
        standIn.Update(&frame);
        GFX::HudRect toggle;
        ASSERT_TRUE(standIn.CameraSpot(GFX::HudStandIn::SPOT_AERIAL_VIEW, toggle));
        ASSERT_FALSE(standIn.CameraSpot(GFX::HudStandIn::SPOT_PLAYER_VIEW, toggle));
        Check("standin_camera", [&] { standIn.Render(); });
    });
}

struct PanelHooks : StandInHooks {
    std::wstring Text(const std::string& key) const override
    {
        if (key == "HUD_MANAGER_ZOOM_OUT")
            return L"Zoom out";
        if (key == "HUD_MANAGER_MORE_INFO")
            return L"More info";
        if (key == "HUD_MANAGER_ACTIVATE_ABILITY")
            return L"Activate ability";
        return StandInHooks::Text(key);
    }
};

// The zoom-card panel of a creature with two activated abilities whose text overflows: zoom out
// and more info right of the card, the second ability highlighted, the scroll bar at the left.
TEST_F(HudPicture, ZoomPanel)
{
    PanelHooks hooks;
    WithHud(hooks, [&](GFX::HudManager& hud) {
        GFX::HudFrame f;
        f.screenWidth = float(W);
        f.screenHeight = float(H);
        f.hudPlayer = f.zoomedCard = f.hasZoomRecord = f.moreInfoOffered = true;
        f.panel.reticuleCard = true;
        f.abilityCount = 2;
        // The two abilities differ only in 420 and 480, which sets them 60 apart.
        f.abilities[0] = {2, true, true, true, true, true, 640.0f, 420.0f, 40.0f};
        f.abilities[1] = {2, true, true, true, true, true, 640.0f, 480.0f, 40.0f};
        f.cardTextWidth = 600.0f;
        f.textKind0 = true;
        // Text three times as high as its visible part overflows, and a scroll of 0.5 is at
        // neither end.
        f.textHeight = 3.0f;
        f.visibleHeight = 1.0f;
        f.textScroll = 0.5f;
        *hud.GetButtonState(63) = GFX::HudManager::BUTTON_HIGHLIGHTED;
        Check("zoom_panel", [&] { hud.Update(false, f); });
        // Zoom out, more info and the two abilities.
        EXPECT_EQ(hud.ItemCount(), 4);
    });
}

} // namespace
