// The control prompts: glyphs and keys from our bindings (and the recognised input names), the
// one-frame life of a slot, a steady prompt that never raises the changed flag again, two
// controls on one button, and a control without its text, which never shows.
#include "game/gfx/controller/ControlPrompts.h"

#include "engine/input/InputTestSupport.h"
#include "game/gfx/controller/OurBindings.h"
#include "game/gfx/controller/PlayerController.h"

#include "engine/data/FileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using GFX::ControlPrompts;
namespace Control = GFX::Control;

TEST(ControlPrompts, GlyphsOfTheInputNames)
{
    const struct {
        const char* name;
        int32_t glyph;
    } cases[] = {
        {"BUT_A", GFX::GLYPH_A},
        {"X360_A", GFX::GLYPH_A},
        {"BUT_B", GFX::GLYPH_B},
        {"X360_B", GFX::GLYPH_B},
        {"BUT_D", GFX::GLYPH_X},
        {"X360_X", GFX::GLYPH_X},
        {"BUT_C", GFX::GLYPH_Y},
        {"X360_Y", GFX::GLYPH_Y},
        {"R2", GFX::GLYPH_RIGHT_TRIGGER},
        {"R1", GFX::GLYPH_RIGHT_SHOULDER},
        {"SELECT", GFX::GLYPH_BACK},
        {"X360_BACK", GFX::GLYPH_BACK},
        {"L1", GFX::GLYPH_LEFT_SHOULDER},
        {"L2", GFX::GLYPH_LEFT_TRIGGER},
        {"START", GFX::GLYPH_START},
        {"LSTICK_PRESSED", GFX::GLYPH_LEFT_STICK_PRESS},
        {"DPAD_LEFT", GFX::GLYPH_DPAD_LEFT},
        {"RSTICK_UP", GFX::GLYPH_RIGHT_STICK_UP},
        {"PC_RETURN", GFX::GLYPH_NONE},
        {"L3", GFX::GLYPH_NONE},
        {"", GFX::GLYPH_NONE},
        {nullptr, GFX::GLYPH_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ControlPrompts::GlyphOfInput(c.name), c.glyph) << (c.name ? c.name : "null");
}

class ControlPromptsTest : public inputtest::InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        ASSERT_TRUE(gfx_test::LoadOurBindings());
        prompts.BuildButtonGlyphs(0);
        prompts.SetGamepad(true);
        prompts.ResetChanged();
    }
    void TearDown() override
    {
        InputFixture::TearDown();
    }
    ControlPrompts prompts;
};

TEST_F(ControlPromptsTest, GlyphsFromOurPadBindings)
{
    const struct {
        int32_t control;
        int32_t glyph;
    } cases[] = {
        {Control::FLOW_PLAY, GFX::GLYPH_A},                        // BUT_A
        {Control::FLOW_WITHDRAW_ATTACKER, GFX::GLYPH_B},           // BUT_B
        {Control::FLOW_DECLARE_ATTACKER, GFX::GLYPH_X},            // BUT_D
        {Control::FLOW_MORE_INFO, GFX::GLYPH_Y},                   // BUT_C
        {Control::GAME_ROLL_DICE, GFX::GLYPH_X},                   // BUT_D after its key
        {Control::FLOW_CONTINUE, GFX::GLYPH_RIGHT_TRIGGER},        // R2
        {Control::FLOW_FINISH_MAIN, GFX::GLYPH_RIGHT_TRIGGER},     // R2
        {Control::FLOW_ATTACK_ALL, GFX::GLYPH_RIGHT_SHOULDER},     // R1
        {Control::HINT_ACTIVATE, GFX::GLYPH_BACK},                 // SELECT
        {Control::FLOW_ZOOM_IN, GFX::GLYPH_RIGHT_STICK_UP},        // RSTICK_UP
        {Control::GAME_LAST_PLAYED_CARD, GFX::GLYPH_LEFT_TRIGGER}, // L2
        {Control::GAME_KBD_UP, GFX::GLYPH_NONE},                   // keyboard only
    };
    for (const auto& c : cases) {
        EXPECT_EQ(prompts.Record(c.control).glyph, c.glyph) << c.control;
        EXPECT_EQ(prompts.Record(c.control).name.rfind("CONTROL_", 0), 0u);
    }
    EXPECT_EQ(prompts.Record(Control::FLOW_PLAY).name, "CONTROL_FLOW_PLAY");
    // The keyboard's and the mouse's: the first combination of keys alone.
    EXPECT_EQ(prompts.Record(Control::FLOW_PLAY).keys, L"Return");
    EXPECT_EQ(prompts.Record(Control::FLOW_ATTACK_ALL).keys, L"Ctrl+A");
    EXPECT_EQ(prompts.Record(Control::GAME_KBD_UP).keys, L"Up");
    EXPECT_EQ(prompts.Record(Control::FLOW_FINISH_MAIN).keys, L"E");
    // The pad's reticule controls have no key: the arrows move the reticule on the keyboard.
    EXPECT_EQ(prompts.Record(Control::GAME_UP).keys, L"");
    // With no input slot chosen for showing bindings nothing has a glyph and nothing shows.
    ControlPrompts bare;
    bare.BuildButtonGlyphs(-1);
    bare.Show(0, Control::FLOW_PLAY);
    EXPECT_EQ(bare.Text(GFX::GLYPH_A, 0), nullptr);
}

TEST_F(ControlPromptsTest, APromptLastsOneFrameAfterItStopsBeingShown)
{
    prompts.SetTextLookup([](const std::string& name) { return std::wstring(L"text of ") + std::wstring(name.begin(), name.end()); });
    auto frame = [&](bool show) {
        prompts.Expire(false);
        if (show) prompts.Show(0, Control::FLOW_PLAY);
        prompts.Expire(true);
    };
    frame(true);
    ASSERT_NE(prompts.Text(GFX::GLYPH_A, 0), nullptr);
    EXPECT_EQ(*prompts.Text(GFX::GLYPH_A, 0), L"text of CONTROL_FLOW_PLAY");
    EXPECT_TRUE(prompts.Changed());
    prompts.ResetChanged();
    for (int i = 0; i < 5; ++i) // steady: never changed again
        frame(true);
    EXPECT_FALSE(prompts.Changed());
    EXPECT_EQ(prompts.ShownControl(GFX::GLYPH_A, 0), Control::FLOW_PLAY);

    // Not shown in a frame: gone at that frame's end.
    prompts.Expire(false);
    EXPECT_NE(prompts.Text(GFX::GLYPH_A, 0), nullptr);
    prompts.Expire(true);
    EXPECT_EQ(prompts.Text(GFX::GLYPH_A, 0), nullptr);
    EXPECT_TRUE(prompts.Changed());

    // Group 1 is its own set of slots and raises the flag whenever shown.
    prompts.ResetChanged();
    prompts.Show(1, Control::FLOW_PLAY);
    EXPECT_EQ(prompts.Text(GFX::GLYPH_A, 0), nullptr);
    EXPECT_NE(prompts.Text(GFX::GLYPH_A, 1), nullptr);
    prompts.ResetChanged();
    prompts.Show(1, Control::FLOW_PLAY);
    EXPECT_TRUE(prompts.Changed());
    prompts.Clear(GFX::GLYPH_A, 1);
    EXPECT_EQ(prompts.Text(GFX::GLYPH_A, 1), nullptr);
}

TEST_F(ControlPromptsTest, TwoControlsOnOneButtonTheLastShownWins)
{
    prompts.SetTextLookup([](const std::string& name) { return std::wstring(name.begin(), name.end()); });
    // FLOW_PLAY and FLOW_CLOSE_MULLIGAN are both on BUT_A.
    ASSERT_EQ(prompts.Record(Control::FLOW_CLOSE_MULLIGAN).glyph, GFX::GLYPH_A);
    prompts.Expire(false);
    prompts.Show(0, Control::FLOW_PLAY);
    prompts.ResetChanged();
    prompts.Show(0, Control::FLOW_CLOSE_MULLIGAN);
    prompts.Expire(true);
    EXPECT_EQ(prompts.ShownControl(GFX::GLYPH_A, 0), Control::FLOW_CLOSE_MULLIGAN);
    EXPECT_TRUE(prompts.Changed());
    ASSERT_NE(prompts.Text(GFX::GLYPH_A, 0), nullptr);
    EXPECT_EQ(*prompts.Text(GFX::GLYPH_A, 0), L"CONTROL_FLOW_CLOSE_MULLIGAN");

    // While the prompts are closed (paused, another flow state) nothing shows.
    prompts.SetOpen(false);
    prompts.Show(0, Control::FLOW_WITHDRAW_ATTACKER);
    EXPECT_EQ(prompts.Text(GFX::GLYPH_B, 0), nullptr);
}

TEST_F(ControlPromptsTest, AControlWithoutItsTextNeverShowsItsName)
{
    // No text lookup and no text table: nothing to show but the raw name, so no line shows.
    std::vector<std::string> reports;
    prompts.SetReport([&](const std::string& message) { reports.push_back(message); });
    for (const bool gamepad : {true, false}) {
        prompts.SetGamepad(gamepad);
        prompts.Expire(false);
        prompts.Show(0, Control::FLOW_PLAY);
        prompts.Expire(true);
        // The slot holds the control (the HUD scripts ask for it) with no text.
        EXPECT_EQ(prompts.ShownControl(GFX::GLYPH_A, 0), Control::FLOW_PLAY);
        ASSERT_NE(prompts.Text(GFX::GLYPH_A, 0), nullptr);
        EXPECT_TRUE(prompts.Text(GFX::GLYPH_A, 0)->empty());
        std::vector<std::wstring> lines;
        prompts.Lines(lines);
        EXPECT_TRUE(lines.empty());
    }
    EXPECT_EQ(reports, std::vector<std::string>{"the control prompt CONTROL_FLOW_PLAY has no text: the legend leaves it out"});
}

} // namespace
