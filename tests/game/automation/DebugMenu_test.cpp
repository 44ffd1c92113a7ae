// The debug menu on recording stand-ins for its controls and its drawing: the entries' texts,
// the scripted controls and the notification's fade.
#include "game/automation/DebugMenu.h"

#include "ai/ComputerOpponent.h"
#include "game/automation/DebugMenuDevices.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// The controls released this frame; everything else is up.
class ScriptedInput : public IDebugMenuInput {
public:
    bool IsReleased(int32_t control) const override { return released.count(control) != 0; }
    bool IsTriggered(int32_t control) const override { return triggered.count(control) != 0; }
    void ClearAll() override { ++cleared; }
    std::set<int32_t> released;
    std::set<int32_t> triggered;
    int32_t cleared = 0;
};

struct DrawnLine {
    float x, y;
    uint32_t colour;
    std::string text;
};

class RecordingCanvas : public IDebugMenuCanvas {
public:
    void DrawText(float x, float y, uint32_t colour, float, const std::string& text) override
    {
        lines.push_back({x, y, colour, text});
    }
    std::vector<DrawnLine> lines;
};

class DebugMenuTest : public ::testing::Test {
protected:
    void press(int32_t control)
    {
        input.released = {control};
        menu.Update(input, 0.0f);
        input.released.clear();
    }
    DebugSwitches switches;
    int32_t difficulty = -1;
    DebugMenu menu{switches, [this](int32_t level) { difficulty = level; }};
    ScriptedInput input;
};

TEST_F(DebugMenuTest, EntriesShowTheirValues)
{
    switches.noHandLimit = true;
    menu.SetCardColours({"FRAME_GOLD", "FRAME_SILVER"});
    struct Case {
        int32_t entry;
        int32_t value; // -1: the initial value
        const char* text;
    };
    const Case cases[] = {
        {0, -1, "Quick Save"},
        {9, -1, "Move to zone: ZONE_BATTLEFIELD"},
        {14, 5, "Partner Move to zone: ZONE_HAND"},
        {9, 6, "Move to zone: *UNKNOWN ZONE*"},
        {10, -1, "No Hand Limit: ENABLED"},
        {11, -1, "Don't lose if you can't draw: DISABLED"},
        {19, 2, "AI difficulty level: STARWARDEN"},
        {19, 3, "AI difficulty level: ASCENDANT"},
        {20, -1, "AI doesn't time-out: DISABLED"},
        {22, 1, "AI step-mode: WAIT_AT_END"},
        {22, 7, "AI step-mode: *ERR*"},
        {24, -1, "Debugger font size: 100%"},
        {25, -1, "Show render resolution:   640 x 480"},
        {35, 1, "Set card colour: FRAME_SILVER"},
        {38, 2, "Show end game dialog: Event - Draw"},
        {38, 3, "Show end game dialog: *UNKNOWN DIALOG*"},
        {42, -1, "Transition speed: 100%"},
        {36, -1, "Report Network Error "},
    };
    for (const Case& c : cases) {
        if (c.value >= 0) menu.SetOptionValue(c.entry, c.value);
        EXPECT_EQ(menu.EntryText(c.entry, 640, 480), c.text) << c.entry;
    }
    EXPECT_EQ(menu.GetEntry(4).directControl, 135);
    EXPECT_EQ(menu.GetEntry(23).secondCode, 67);
    EXPECT_EQ(menu.GetEntry(42).value, 10);
}

TEST_F(DebugMenuTest, ScriptedControlsMoveAndSetTheEntries)
{
    press(3);
    EXPECT_EQ(menu.GetSelected(), 0); // closed: nothing moves
    menu.SetOpen(true);
    press(2);
    EXPECT_EQ(menu.GetSelected(), 42); // up from the first wraps to the last
    press(3);
    EXPECT_EQ(menu.GetSelected(), 0); // and down from the last to the first
    menu.SetSelected(24);
    for (int i = 0; i < 6; ++i) press(5);
    EXPECT_EQ(menu.GetEntry(24).value, 8); // stays at the largest size
    EXPECT_FLOAT_EQ(menu.GetFontScale(), 3.0f);
    EXPECT_EQ(menu.EntryText(24), "Debugger font size: 300%");
    menu.SetSelected(19);
    press(5);
    press(5);
    EXPECT_EQ(difficulty, 2); // the level goes to the duel
    press(4);
    EXPECT_EQ(difficulty, 1);
    menu.SetSelected(9);
    press(4);
    EXPECT_EQ(menu.GetEntry(9).value, 5); // zones wrap
    menu.SetSelected(42);
    for (int i = 0; i < 2; ++i) press(4);
    EXPECT_FLOAT_EQ(menu.GetTransitionSpeed(), 0.8f); // index 8 of the speeds
    press(4);
    EXPECT_FLOAT_EQ(menu.GetTransitionSpeed(), 0.8f); // 0.8 is there twice
    press(4);
    EXPECT_FLOAT_EQ(menu.GetTransitionSpeed(), 0.7f);
    // The debug control closes and opens the menu, clearing what was pressed each time; back
    // closes it too.
    input.triggered = {133};
    input.released = {3};
    menu.Update(input, 0.0f);
    EXPECT_EQ(input.cleared, 1);
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_EQ(menu.GetSelected(), 42) << "nothing else is read in the debug control's frame";
    menu.Update(input, 0.0f);
    EXPECT_EQ(input.cleared, 2);
    EXPECT_TRUE(menu.IsOpen());
    input.triggered.clear();
    press(7);
    EXPECT_FALSE(menu.IsOpen());
}

TEST_F(DebugMenuTest, TheMenuDrawsEveryEntryAndTheNoticeFades)
{
    RecordingCanvas canvas;
    menu.SetOpen(true);
    menu.SetSelected(5);
    menu.Render(canvas, 0.0f);
    ASSERT_EQ(canvas.lines.size(), 43u);
    EXPECT_EQ(canvas.lines[5].colour, DebugMenu::SELECTED_COLOUR);
    EXPECT_EQ(canvas.lines[6].colour, DebugMenu::TEXT_COLOUR);
    EXPECT_FLOAT_EQ(canvas.lines[2].x, 300.0f);
    EXPECT_FLOAT_EQ(canvas.lines[2].y, 100.0f + 2 * canvas.LineHeight());

    menu.Notify("Saved", 10.0f);
    EXPECT_FLOAT_EQ(menu.NotificationAlpha(10.0f), 1.0f);
    EXPECT_FLOAT_EQ(menu.NotificationAlpha(13.0f), 1.0f); // full for 3 s
    EXPECT_FLOAT_EQ(menu.NotificationAlpha(14.0f), 0.5f);
    EXPECT_FLOAT_EQ(menu.NotificationAlpha(15.0f), 0.0f); // gone after 5
    menu.SetOpen(false);
    canvas.lines.clear();
    menu.Render(canvas, 14.0f);
    ASSERT_EQ(canvas.lines.size(), 1u);
    EXPECT_EQ(canvas.lines[0].text, "Saved");
    EXPECT_EQ(canvas.lines[0].colour >> 24, 128u);
}

TEST_F(DebugMenuTest, TheOverlayShowsStatistics32To39OfTheProfile)
{
    // A profile that holds statistics up to 35 only; 37 has no name.
    menu.SetStatisticSource([](int32_t index, std::string& name, int32_t& value) {
        if (index == 37) return false;
        name = "STAT_NUMBER_" + std::to_string(index);
        value = index <= 35 ? index * 10 : 0;
        return true;
    });
    RecordingCanvas canvas;
    menu.Render(canvas, 0.0f);
    EXPECT_TRUE(canvas.lines.empty()) << "a closed menu draws no overlay";
    menu.SetOpen(true);
    menu.Render(canvas, 0.0f);
    ASSERT_EQ(canvas.lines.size(), 43u + 7u);
    const DrawnLine& first = canvas.lines[43];
    EXPECT_EQ(first.text, "NUMBER_32 = 320");
    EXPECT_FLOAT_EQ(first.x, 700.0f);
    EXPECT_FLOAT_EQ(first.y, 200.0f);
    EXPECT_EQ(first.colour, DebugMenu::OVERLAY_COLOUR);
    EXPECT_EQ(canvas.lines[46].text, "NUMBER_35 = 350");
    EXPECT_EQ(canvas.lines[47].text, "NUMBER_36 = 0") << "a statistic the profile does not hold";
    EXPECT_EQ(canvas.lines[48].text, "NUMBER_38 = 0");
    EXPECT_FLOAT_EQ(canvas.lines[48].y, 200.0f + 6 * canvas.LineHeight()) << "each statistic keeps its line";
    EXPECT_EQ(menu.StatisticLine(31), "NUMBER_31 = 310");
}

// The crash entry is a real fault (the crash handler, when installed, reports it); quick save
// needs a duel player.
// Entries 15, 20 and 22 over a computer opponent: each entry shows what the opponent took, a
// step is taken only in step mode, and without an opponent the entries do nothing.
TEST_F(DebugMenuTest, TheComputerOpponentsSwitchesFollowTheirEntries)
{
    AI::CComputerOpponent opponent;
    AI::CComputerOpponent* current = &opponent;
    DebugMenuServices services;
    BindComputerSwitches(services, [&current] { return current; });
    menu.SetServices(services);
    menu.SetOpen(true);

    EXPECT_FALSE(menu.Choose(22, nullptr, 0.0f)) << "no step outside step mode";
    EXPECT_TRUE(menu.Choose(20, nullptr, 0.0f));
    EXPECT_TRUE(opponent.GetNoTimeOut());
    EXPECT_EQ(menu.EntryText(20), "AI doesn't time-out: ENABLED");
    EXPECT_TRUE(menu.Choose(15, nullptr, 0.0f));
    EXPECT_TRUE(opponent.IsBenchmarking());
    EXPECT_EQ(menu.EntryText(15), "Toggle AI Benchmarking");

    menu.SetSelected(22);
    press(5);
    EXPECT_EQ(opponent.GetStepMode(), 1);
    for (int i = 0; i < 3; ++i) press(5);
    EXPECT_EQ(opponent.GetStepMode(), 2) << "single step is the last mode";
    EXPECT_EQ(menu.EntryText(22), "AI step-mode: SINGLE_STEP");
    EXPECT_TRUE(menu.Choose(22, nullptr, 0.0f)) << "a step";

    EXPECT_TRUE(menu.Choose(20, nullptr, 0.0f));
    EXPECT_FALSE(opponent.GetNoTimeOut());
    EXPECT_TRUE(menu.Choose(15, nullptr, 0.0f));
    EXPECT_FALSE(opponent.IsBenchmarking());

    // Without an opponent nothing changes, the entries included.
    current = nullptr;
    EXPECT_FALSE(menu.Choose(20, nullptr, 0.0f));
    EXPECT_EQ(menu.EntryText(20), "AI doesn't time-out: DISABLED");
    press(4);
    EXPECT_EQ(menu.GetEntry(22).value, 2);
    EXPECT_FALSE(menu.Choose(22, nullptr, 0.0f));
}

TEST(DebugMenuDeathTest, TheCrashEntryFaults)
{
    DebugSwitches switches;
    DebugMenu menu(switches, nullptr);
    EXPECT_FALSE(menu.Choose(0, nullptr, 0.0f));
    EXPECT_DEATH(menu.Choose(32, nullptr, 0.0f), "");
}

} // namespace
