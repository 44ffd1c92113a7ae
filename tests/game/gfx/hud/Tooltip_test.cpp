// The object tooltip over our configuration with scripted services: stages one a frame, the
// refusals, the font shrinking to fit (and its bound), the text mode's slide and the hide fade.
#include "game/gfx/hud/Tooltip.h"

#include "BrannocSourceDir.h"
#include "engine/data/ConfigFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using GFX::Tooltip;

// The shipped XML is read instead of a test copy, so the numbers expected below (0.5 s fades, 16
// and 32 unit offsets) follow that data and move when it is edited. A file that cannot be opened
// gives an empty string here, not an error.
std::string OurConfig()
{
    std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/CONFIGS/GFX_Config_ObjectTooltip.xml");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Scripted services with fixed text metrics, so every panel size can be worked out by hand. The
// test writes the public fields between frames, and the tooltip sees the change at its next call.
class Services : public GFX::ITooltipServices {
public:
    float now = 5.0f;
    // Height the panel has to fit into. It starts equal to the screen height, and the shrinking
    // test lowers it to force a smaller font.
    float usable = 720.0f;
    GFX::TooltipPointer pointer;
    bool combat = false;
    GFX::TooltipCardTexts texts;
    int drawnTexts = 0;

    float Now() const override { return now; }
    float ScreenHeight() const override { return 720.0f; }
    float UsableHeight() const override { return usable; }
    std::array<float, 4> VisibleRect() const override { return {0.0f, 1280.0f, 0.0f, 720.0f}; }
    GFX::TooltipPointer Pointer() const override { return pointer; }
    bool CombatPresentationRunning() const override { return combat; }
    // The card pointer is ignored and the call succeeds each time, so a refusal in these tests
    // comes from the pointer or combat state, not from missing texts.
    bool CardTexts(const void*, GFX::TooltipCardTexts& out) const override
    {
        out = texts;
        return true;
    }
    float TextWidth(const GFX::TooltipFont&, float scale, const std::wstring& text) const override
    {
        // Ten units a character: "Ember Wolf" has 10 characters and measures 100 at scale 1.
        return 10.0f * float(text.size()) * scale;
    }
    // Nothing wraps, so a badge adds exactly one line however long its text is.
    int32_t TextLines(const GFX::TooltipFont&, float, const std::wstring&) const override { return 1; }
    float LineHeight(const GFX::TooltipFont&, float scale) const override { return 20.0f * scale; }
    void DrawRect(float, float, float, float, uint32_t) override {}
    void DrawText(const GFX::TooltipFont&, float, uint32_t, qvFont*, qvFont*, const std::wstring&, float,
                  float) override
    {
        ++drawnTexts;
    }
};

class TooltipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string text = OurConfig();
        QV::CConfigFile file(text.data(), text.size(), "GFX_Config_ObjectTooltip.xml");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // unconfigured tooltip.
        ASSERT_TRUE(tooltip.LoadConfig(file));
        services.pointer.card = &card;
        services.pointer.cardOnBattlefield = true;
        services.pointer.x = 400.0f;
        services.pointer.y = 300.0f;
        services.texts = {L"Ember Wolf", L"{2}{R}", L"Creature - Wolf", {{L"Haste", false}, {L"|Fast.|", true}}};
    }
    // Time moves before the render, so Frame(0) renders again at the same instant. The tests use
    // that to separate what takes a frame from what takes time.
    void Frame(float dt)
    {
        services.now += dt;
        tooltip.Render();
    }

    // Only the address matters: it stands for a card under the pointer, and the scripted services
    // never read through it.
    int card = 0;
    Services services;
    // Built from a reference to services, so it has to be declared after it; members are
    // constructed in declaration order.
    Tooltip tooltip{services};
    // Layout scale from 1080 reference lines to the 720 line screen, 2/3. Offsets, margins and
    // gaps are multiplied by it, while the scripted text metrics are not.
    const float s = 720.0f / 1080.0f;
};

TEST_F(TooltipTest, CardStagesOneAFrame)
{
    ASSERT_TRUE(tooltip.SetContent(0, false));
    EXPECT_EQ(tooltip.Stage(), 0);
    EXPECT_FLOAT_EQ(tooltip.X(), 400.0f + 16.0f * s);
    EXPECT_FLOAT_EQ(tooltip.Y(), 300.0f + 32.0f * s);
    // Name width 100 plus a side margin of 14 × 2/3 twice, about 118.67.
    EXPECT_FLOAT_EQ(tooltip.Width(), 100.0f + 2.0f * 14.0f * s);
    EXPECT_FLOAT_EQ(tooltip.Height(), 20.0f + 2.0f * 10.0f * s);
    EXPECT_EQ(tooltip.LineCount(), 2u);
    // Stage heights: 2 adds the type line and a gap, 3 a line and a gap per badge.
    const float h0 = 20.0f + 20.0f * s, gap = 6.0f * s;
    // With s = 2/3, h0 is 33.33 and the gap 4, so stage 2 is 57.33 high and stage 3, with two
    // badges of 24 each, 105.33.
    EXPECT_FLOAT_EQ(tooltip.StageHeight(2), h0 + 20.0f + gap);
    EXPECT_FLOAT_EQ(tooltip.StageHeight(3), h0 + 20.0f + gap + 2.0f * (20.0f + gap));
    EXPECT_FLOAT_EQ(tooltip.StageWidth(3), 420.0f * s);

    const int32_t stages[] = {1, 2, 3, 3};
    // Long enough to leave stage 0, yet one render moves on by a single stage. The frames of zero
    // length below then show that later stages need a render each and no more time, and that 3 is
    // the last.
    Frame(3.5f);
    EXPECT_EQ(tooltip.Stage(), stages[0]);
    for (size_t i = 1; i < 4; ++i) {
        Frame(0.0f);
        EXPECT_EQ(tooltip.Stage(), stages[i]) << i;
    }
    // The size is animated, so it is compared with the full stage height only after this time has
    // passed.
    Frame(0.6f);
    EXPECT_FLOAT_EQ(tooltip.Height(), tooltip.StageHeight(3));
    EXPECT_FLOAT_EQ(tooltip.Opacity(), 1.0f);
    EXPECT_GT(services.drawnTexts, 0);
}

TEST_F(TooltipTest, Refusals)
{
    const struct {
        const char* name;
        bool textMode, busy, onBattlefield, combat;
        bool shown;
    } cases[] = {
        {"a card on the battlefield", false, false, true, false, true},
        {"a card in the hand", false, false, false, false, false},
        {"card mode while busy", false, true, true, false, false},
        {"text mode while not busy", true, false, true, false, false},
        {"combat presented", false, false, true, true, false},
    };
    for (const auto& c : cases) {
        // Each case gets its own copy and its own tooltip, so no state leaks between rows. The
        // copied pointer still holds the fixture's card. The tooltip has no configuration loaded
        // here; the refusals do not need it.
        Services local = services;
        local.pointer.busy = c.busy;
        local.pointer.cardOnBattlefield = c.onBattlefield;
        local.combat = c.combat;
        Tooltip t(local);
        EXPECT_EQ(t.SetContent(0, c.textMode), c.shown) << c.name;
        EXPECT_EQ(t.IsVisible(), c.shown) << c.name;
    }
}

TEST_F(TooltipTest, FontShrinksUntilThePanelFitsAndStopsAtItsBound)
{
    for (int i = 0; i < 30; ++i)
        services.texts.badges.push_back({L"Another line of rules", false});
    // At scale k the panel is 680k + 145.33 high: 553.33 at 0.6 is too much, 485.33 at 0.5 fits
    // under 500.
    services.usable = 500.0f;
    ASSERT_TRUE(tooltip.SetContent(0, false));
    EXPECT_LT(tooltip.FontScale(), 1.0f);
    EXPECT_LE(tooltip.StageHeight(3), 500.0f);
    const float scale = tooltip.FontScale();
    // The largest scale in steps of 0.1 that fits: 32 badge lines under the name and type line.
    const auto height = [&](float k) { return 20.0f * k + 20.0f * s + 20.0f * k + 6.0f * s + 32.0f * (20.0f * k + 6.0f * s); };
    EXPECT_LE(height(scale), 500.0f);
    EXPECT_GT(height(scale + 0.1f), 500.0f);

    services.usable = 10.0f; // nothing fits
    // Content is set again because the scale is chosen there. Even at 0.3 the panel needs about
    // 349 units, so the search ends at its bound and the tooltip is still shown.
    ASSERT_TRUE(tooltip.SetContent(0, false));
    EXPECT_NEAR(tooltip.FontScale(), 0.3f, 1e-4f);
}

TEST_F(TooltipTest, TextModeSlidesUpAndHides)
{
    GFX::TooltipText text{L"Life", L"Your life total."};
    // Drops the card from SetUp, leaving the text as the only thing pointed at. Text mode also
    // needs the pointer to be busy, the opposite of card mode.
    services.pointer = {};
    services.pointer.busy = true;
    services.pointer.text = &text;
    services.pointer.x = 400.0f;
    services.pointer.y = 500.0f;
    ASSERT_TRUE(tooltip.SetContent(0, true));
    const float y0 = 500.0f - 32.0f * s;
    EXPECT_FLOAT_EQ(tooltip.Y(), y0);
    Frame(1.1f);
    EXPECT_EQ(tooltip.Stage(), 3) << "text grows in one step";
    Frame(0.6f);
    // The panel starts above the pointer and moves up by its final height times s, while its
    // height grows to the unscaled stage height.
    EXPECT_FLOAT_EQ(tooltip.Y(), y0 - s * tooltip.StageHeight(3));
    EXPECT_FLOAT_EQ(tooltip.Height(), tooltip.StageHeight(3));

    // The pointer leaves: the fade of opacity × 0.5 s, then hidden.
    services.pointer.text = nullptr;
    // A frame without time lets the tooltip notice the empty pointer and start the fade, so the
    // 0.25 s below is counted from its beginning.
    Frame(0.0f);
    EXPECT_TRUE(tooltip.IsHiding());
    EXPECT_FLOAT_EQ(tooltip.FadeDuration(), 0.5f);
    Frame(0.25f);
    EXPECT_NEAR(tooltip.Opacity(), 0.5f, 1e-4f);
    EXPECT_TRUE(tooltip.IsVisible());
    // 0.55 s into a fade of 0.5 s.
    Frame(0.3f);
    EXPECT_FALSE(tooltip.IsVisible());
}

TEST_F(TooltipTest, HideDuringTheFadeInUsesTheCurrentOpacity)
{
    ASSERT_TRUE(tooltip.SetContent(0, false));
    Frame(0.1f);
    // 0.1 s of a 0.5 s fade-in gives 0.2, and the hide then lasts 0.2 × 0.5 = 0.1 s instead of the
    // full half second.
    ASSERT_NEAR(tooltip.Opacity(), 0.2f, 1e-4f);
    services.pointer.card = nullptr;
    Frame(0.0f);
    EXPECT_NEAR(tooltip.FadeDuration(), 0.1f, 1e-4f);
    Frame(0.11f);
    // Compared exactly: past its end the fade must stop at zero and not run below it.
    EXPECT_EQ(tooltip.Opacity(), 0.0f);
    // Hidden once the name's own fade-in has ended too.
    Frame(0.3f);
    EXPECT_FALSE(tooltip.IsVisible());
}

} // namespace
