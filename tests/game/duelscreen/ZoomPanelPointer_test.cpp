// The zoom-card panel under a person's mouse as the window wires it, over a presented duel: the
// seat's HUD hooks put the panel's buttons into the duel's hot spots (HUD items, kind 9, theirs),
// so the seat's pointer finds them; a click on an ability button runs its HUD action (the
// ability's target question opens) and the wheel over the panel scrolls the zoomed card's text by
// the fast step. Nothing is registered without the settings.
#include "tests/game/gfx/SeatZoomHud.h"

#include "game/duelscreen/DuelHudWiring.h"
#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/CardFace.h"
#include "game/gfx/board/FocusHandOver.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/MousePointer.h"
#include "game/gfx/controller/PersonSeat.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/hud/BoardHudFrame.h"
#include "game/gfx/hud/DuelHud.h"
#include "game/gfx/hud/HudManager.h"
#include "game/gfx/hud/ZoomRecord.h"
#include "game/gfx/settings/GfxSettings.h"

#include "engine/data/ConfigFile.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The seat's own HUD hooks, drawing nothing (no window here) and finding every image.
class UndrawnSeatHudHooks : public GAME::SeatHudHooks {
public:
    using SeatHudHooks::SeatHudHooks;
    bool FindImage(const std::string&, GFX::HudImage& out) override
    {
        out.width = 32.0f;
        out.height = 64.0f;
        return true;
    }
    void DrawPatch(const GFX::HudImage&, float, float, float, float, const std::array<float, 4>&, const std::array<float, 4>&,
                   uint32_t, bool) override
    {
    }
    void DrawImage(const GFX::HudImage&, float, float, float, float, uint32_t) override {}
    void DrawRect(float, float, float, float, uint32_t) override {}
    float MeasureLabel(qvFont*, float, const std::wstring& text) override { return 8.0f * float(text.size()); }
    void DrawLabel(qvFont*, float, uint32_t, const std::wstring&, float, float) override {}
};

class ZoomPanelPointer : public gfx_test::SeatZoomHudFixture {
protected:
    void SetUp() override
    {
        StartSeatedDuel("battlefield ash   shaman card=SPARKWRIGHT_SHAMAN ready\n"
                        "battlefield ash   m1     card=MOUNTAIN\n"
                        "battlefield brine brute  card=RIDGE_BRUTE");
        if (HasFatalFailure()) return;
        hooks = std::make_unique<UndrawnSeatHudHooks>(*person, nullptr, nullptr);
        hooks->SetHotspots(&settings);
        MakeSeatZoomHud(*hooks);
        if (HasFatalFailure()) return;
        Frame();
    }
    void TearDown() override
    {
        hud.reset();
        hooks.reset();
        SeatZoomHudFixture::TearDown();
    }
    // A frame as the window runs it: the late pass's prune, then the HUD drawn (registering its
    // spots for the next frame's pointer).
    void Frame() override
    {
        now += 1.0f / 30.0f;
        shell.AdvanceGameClock(1.0f / 30.0f);
        Work();
        presentation.Update(shell.GameClockSeconds());
        settings.PruneHotspots();
        if (hud) {
            hud->Update(now);
            hud->Render();
        }
    }
    // The HUD's spot of this id registered this frame, or null.
    const GFX::Hotspot* Spot(int32_t id) const
    {
        for (const GFX::Hotspot* spot : settings.hotspots.FrameHotspots())
            if (spot->id == id && spot->kind == GFX::HudManager::ITEM_KIND && spot->owner == hooks.get()) return spot;
        return nullptr;
    }
    // The pointer resting on the middle of a spot, as its pick leaves it.
    void PointAt(const GFX::Hotspot& spot)
    {
        GFX::MousePointer& pointer = person->Controller().Pointer();
        pointer.active = true;
        pointer.position[0] = spot.left + spot.width * 0.5f;
        pointer.position[1] = spot.top + spot.height * 0.5f;
        pointer.hoveredHotspot = settings.FindHotspotAt(pointer.position[0], pointer.position[1]);
        pointer.hoveredCard = nullptr;
        pointer.hoveredEntity = nullptr;
    }

    std::unique_ptr<UndrawnSeatHudHooks> hooks;
};

TEST_F(ZoomPanelPointer, ThePanelsButtonsArePickedAndTheirClickRunsTheAbility)
{
    EXPECT_EQ(Spot(62), nullptr) << "no card zoomed, no panel";
    VOR::CObject* shaman = Get("shaman");
    shaman->ClearSummoningSickness();
    shaman->Untap();
    ZoomOnTable(shaman);
    for (int i = 0; i < 30 && Spot(62) == nullptr; ++i) Frame();
    const GFX::Hotspot* button = Spot(62);
    ASSERT_NE(button, nullptr) << "the ability button is among the duel's hot spots";
    ASSERT_NE(Spot(72), nullptr) << "and its add-on spot";
    EXPECT_TRUE(button->active);
    PointAt(*button);
    ASSERT_EQ(person->Controller().Pointer().hoveredHotspot, button) << "the pointer picks the HUD's button";

    ASSERT_NE(hud->Record(), nullptr);
    hud->Record()->SelectAbility(-1, true);
    now += 1.0f;
    EXPECT_TRUE(person->Hooks().MouseControl(Controlled(), GFX::Control::GAME_MOUSE_LEFT_CLICK_UP, false));
    EXPECT_EQ(hud->Record()->GetState(), GFX::ZoomRecord::STATE_FLASH) << "the button's HUD action ran";
    for (int i = 0; i < 10 && person->Hooks().OpenTargetQuery() == nullptr; ++i) Work();
    EXPECT_NE(person->Hooks().OpenTargetQuery(), nullptr) << "the tap ability's target question";
}

TEST_F(ZoomPanelPointer, TheWheelOverThePanelScrollsTheZoomedText)
{
    VOR::CObject* shaman = Get("shaman");
    ZoomOnTable(shaman);
    for (int i = 0; i < 30 && Spot(72) == nullptr; ++i) Frame();
    const GFX::Hotspot* addOn = Spot(72);
    ASSERT_NE(addOn, nullptr);
    PointAt(*addOn);
    GFX::CCard* card = presentation.FindCard(*shaman);
    ASSERT_NE(card, nullptr);
    // A face whose text runs past its window (this table draws no faces of its own).
    GFX::CardFace face;
    face.textHeight = GFX::CardFace::RULES_VISIBLE_HEIGHT + 0.2f;
    card->face = &face;
    const bool down = person->Hooks().MouseControl(Controlled(), GFX::Control::GAME_MOUSE_SCROLL_DOWN, false);
    const float scrolled = face.scroll;
    const bool up = person->Hooks().MouseControl(Controlled(), GFX::Control::GAME_MOUSE_SCROLL_UP, false);
    const float back = face.scroll;
    card->face = nullptr;
    EXPECT_TRUE(down);
    EXPECT_FLOAT_EQ(scrolled, 0.04f) << "the fast step";
    EXPECT_TRUE(up);
    EXPECT_FLOAT_EQ(back, 0.0f);
}

TEST_F(ZoomPanelPointer, WithoutTheSettingsNothingIsRegistered)
{
    hooks->SetHotspots(nullptr);
    ZoomOnTable(Get("shaman"));
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(Spot(62), nullptr);
    EXPECT_EQ(Spot(72), nullptr);
}

} // namespace
