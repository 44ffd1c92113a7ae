// The scroll arrows' layout: where each arrow sits on the 1440 x 1080 grid, its alpha by the
// strength, which hot spots are registered and active, and when nothing is drawn at all; and the
// hot spots a drawn layout leaves in the settings, found under the pointer at the arrow's centre.
#include "game/gfx/controller/ScrollArrows.h"

#include "game/gfx/controller/PlayerController.h"
#include "game/gfx/settings/GfxSettings.h"
#include "game/gfx/settings/Hotspots.h"

#include <gtest/gtest.h>

namespace {

using GFX::ScrollArrowDraw;
using GFX::ScrollArrowFacts;

ScrollArrowFacts Facts(int32_t kind, bool left, bool right, float strength)
{
    ScrollArrowFacts f;
    f.kind = kind;
    f.left = left;
    f.right = right;
    f.strength = strength;
    f.screenWidth = 1280.0f;
    f.screenHeight = 720.0f;
    f.leftX = -330;
    f.rightX = 330;
    f.leftY = f.rightY = 54;
    f.leftWidth = f.rightWidth = 48.0f;
    f.leftHeight = f.rightHeight = 64.0f;
    return f;
}

TEST(ScrollArrows, TheLayoutFollowsTheFlagsAndTheStrength)
{
    const struct {
        const char* name;
        ScrollArrowFacts facts;
        bool drawn;
        int32_t leftAlpha, rightAlpha;
        bool leftSpot, rightSpot, leftActive, rightActive;
    } cases[] = {
        {"an older card only, fully in", Facts(0, true, false, 1.0f), true, 255, 0, true, false, true, false},
        {"both, half way in", Facts(0, true, true, 0.5f), true, 127, 127, true, true, true, true},
        {"both, not in yet: spots that cannot be hit", Facts(0, true, true, 0.0f), true, 0, 0, true, true, false, false},
        {"a strength past 1 is 1", Facts(0, false, true, 3.0f), true, 0, 255, false, true, false, true},
        {"nothing to step to", Facts(0, false, false, 1.0f), true, 0, 0, false, false, false, false},
        {"no arrow kind", Facts(-1, true, true, 1.0f), false, 0, 0, false, false, false, false},
        {"a more-info box is open", [] { auto f = Facts(0, true, true, 1.0f); f.moreInfoOpen = true; return f; }(), false, 0, 0,
         false, false, false, false},
        {"paused", [] { auto f = Facts(0, true, true, 1.0f); f.paused = true; return f; }(), false, 0, 0, false, false, false, false},
        {"the end-game table", [] { auto f = Facts(0, true, true, 1.0f); f.endGameViewed = true; return f; }(), false, 0, 0,
         false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScrollArrowDraw out = GFX::LayOutScrollArrows(c.facts);
        const auto& [l, r] = out.arrows;
        EXPECT_EQ(l.drawn, c.drawn);
        EXPECT_EQ(r.drawn, c.drawn);
        EXPECT_EQ(l.alpha, c.leftAlpha);
        EXPECT_EQ(r.alpha, c.rightAlpha);
        EXPECT_EQ(l.spot, c.leftSpot);
        EXPECT_EQ(r.spot, c.rightSpot);
        EXPECT_EQ(l.active, c.leftActive);
        EXPECT_EQ(r.active, c.rightActive);
    }
}

TEST(ScrollArrows, EachKindHasItsSpotsAtItsGridPoints)
{
    const struct {
        int32_t kind, leftId, rightId;
    } kinds[] = {{GFX::PlayerController::ARROWS_LAST_PLAYED, 29, 30},
                 {GFX::PlayerController::ARROWS_HAND, 31, 32},
                 {GFX::PlayerController::ARROWS_BROWSER, 33, 34}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        const ScrollArrowDraw out = GFX::LayOutScrollArrows(Facts(k.kind, true, true, 1.0f));
        EXPECT_EQ(out.arrows[0].hotspotId, k.leftId);
        EXPECT_EQ(out.arrows[1].hotspotId, k.rightId);
        // 640 -/+ 330 x 1280/1440; 360 + 54 x 720/1080.
        EXPECT_NEAR(out.arrows[0].x, 346.667f, 1e-3f);
        EXPECT_NEAR(out.arrows[1].x, 933.333f, 1e-3f);
        EXPECT_NEAR(out.arrows[0].y, 396.0f, 1e-3f);
        EXPECT_EQ(out.arrows[0].width, 48.0f);
        EXPECT_EQ(out.arrows[1].height, 64.0f);
    }
}

// A drawn layout registers the shown arrows' spots, centred on the arrows, image-sized; a
// pointer over the left arrow finds spot 29 of the arrows' kind, and the spot of an arrow not
// in yet is found by nobody. The next frame's registration keeps the same records.
TEST(ScrollArrows, TheDrawnSpotsAreFoundUnderThePointer)
{
    GFX::GfxSettings settings;
    GFX::ScrollArrows arrows; // no images here: the spots are still registered
    arrows.Draw(GFX::LayOutScrollArrows(Facts(0, true, false, 1.0f)), &settings);
    const GFX::Hotspot* spot = settings.FindHotspotAt(346.0f, 396.0f);
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->id, 29);
    EXPECT_EQ(spot->kind, GFX::ScrollArrows::HOTSPOT_KIND);
    EXPECT_NEAR(spot->left, 346.667f - 24.0f, 1e-3f);
    EXPECT_NEAR(spot->top, 396.0f - 32.0f, 1e-3f);
    EXPECT_NE(settings.FindHotspotAt(346.667f - 23.0f, 396.0f + 31.0f), nullptr) << "inside its corner";
    EXPECT_EQ(settings.FindHotspotAt(346.667f - 26.0f, 396.0f), nullptr) << "beside it";
    EXPECT_EQ(settings.FindHotspotAt(933.0f, 396.0f), nullptr) << "no right arrow: nothing newer";
    settings.PruneHotspots();
    // Not in yet: registered, not active.
    arrows.Draw(GFX::LayOutScrollArrows(Facts(0, true, true, 0.0f)), &settings);
    EXPECT_EQ(settings.FindHotspotAt(346.0f, 396.0f), nullptr);
    EXPECT_EQ(settings.FindHotspotAt(933.0f, 396.0f), nullptr);
    EXPECT_EQ(settings.hotspots.FrameCount(), 2u);
    settings.PruneHotspots();
    arrows.Draw(GFX::LayOutScrollArrows(Facts(0, true, true, 1.0f)), &settings);
    EXPECT_EQ(settings.hotspots.Count(), 2u) << "the records are kept from frame to frame";
    const GFX::Hotspot* right = settings.FindHotspotAt(933.0f, 396.0f);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->id, 30);
}

} // namespace
