// The HUD's prompt legend over the controller's control prompts, with our bindings: with a pad
// the shown prompts become "<button>: <text>" lines in button order, group 0 before group 1, and
// taking them lowers the changed flag until a prompt changes again; at the keyboard they are
// "<keys>: <text>" lines in the order shown, and a change of device lays them out again. Over the
// game's own control table and binding files, every control the legend can show has its English
// text and shows no raw name in either mode.
#include "game/duelscreen/DuelHudWiring.h"

#include "engine/input/InputTestSupport.h"
#include "game/gfx/controller/ControlPrompts.h"
#include "game/gfx/controller/OurBindings.h"
#include "game/gfx/controller/PlayerController.h"
#include "game/shell/Input.h"

#include "engine/data/FileSystem.h"
#include "engine/data/TextScript.h"
#include "engine/data/TextTable.h"
#include "engine/input/ControlMappings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace Control = GFX::Control;

class PromptLegendTest : public inputtest::InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        ASSERT_TRUE(gfx_test::LoadOurBindings());
        prompts.BuildButtonGlyphs(0);
        prompts.SetTextLookup([](const std::string& name) { return L"<" + std::wstring(name.begin() + 8, name.end()) + L">"; });
        prompts.SetGamepad(true);
        prompts.ResetChanged();
    }
    // One frame of the seat pass showing the given (group, control) prompts.
    void Frame(const std::vector<std::pair<int32_t, int32_t>>& shown)
    {
        prompts.Expire(false);
        for (const auto& [group, control] : shown) prompts.Show(group, control);
        prompts.Expire(true);
    }
    GFX::ControlPrompts prompts;
};

TEST_F(PromptLegendTest, LinesInButtonOrderAndTheChangedFlag)
{
    GAME::PromptLegend legend(prompts);
    const struct {
        std::vector<std::pair<int32_t, int32_t>> shown;
        std::vector<std::wstring> lines;
    } cases[] = {
        {{}, {}},
        {{{0, Control::FLOW_PLAY}}, {L"A: <FLOW_PLAY>"}},
        // Shown out of order: read back A, X, Y, RT.
        {{{0, Control::FLOW_FINISH_MAIN}, {0, Control::FLOW_MORE_INFO}, {0, Control::FLOW_DECLARE_ATTACKER}, {0, Control::FLOW_PLAY}},
         {L"A: <FLOW_PLAY>", L"X: <FLOW_DECLARE_ATTACKER>", L"Y: <FLOW_MORE_INFO>", L"RT: <FLOW_FINISH_MAIN>"}},
        // Group 1 after group 0; RB and BACK last of their group.
        {{{1, Control::FLOW_PLAY}, {0, Control::HINT_ACTIVATE}, {0, Control::FLOW_ATTACK_ALL}, {0, Control::FLOW_WITHDRAW_ATTACKER}},
         {L"B: <FLOW_WITHDRAW_ATTACKER>", L"RB: <FLOW_ATTACK_ALL>", L"BACK: <HINT_ACTIVATE>", L"A: <FLOW_PLAY>"}},
        // A control on a pad input without a glyph reads by the input's name.
        {{{0, Control::FLOW_ZOOM_IN}}, {L"Right stick up: <FLOW_ZOOM_IN>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.lines.size()));
        Frame(c.shown);
        std::vector<std::wstring> lines = {L"left over"};
        legend.Take(lines);
        EXPECT_EQ(lines, c.lines);
        EXPECT_FALSE(legend.Changed());
    }
    // The same prompt again is no change; a new one is.
    Frame({{0, Control::FLOW_PLAY}});
    std::vector<std::wstring> lines;
    legend.Take(lines);
    Frame({{0, Control::FLOW_PLAY}});
    EXPECT_FALSE(legend.Changed());
    Frame({{0, Control::FLOW_PLAY}, {0, Control::FLOW_MORE_INFO}});
    EXPECT_TRUE(legend.Changed());
    legend.Take(lines);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"A: <FLOW_PLAY>", L"Y: <FLOW_MORE_INFO>"}));
}

TEST_F(PromptLegendTest, AtTheKeyboardTheLinesNameTheKeys)
{
    GAME::PromptLegend legend(prompts);
    prompts.SetGamepad(false);
    EXPECT_TRUE(legend.Changed()) << "a change of device lays the legend out again";
    // Our keys: Return plays, I shows more, Ctrl+A attacks with all; zoom-in is on Z (a pad's
    // stick has no glyph, the keyboard's key has a line); group 0 in the order shown, then group 1.
    Frame({{0, Control::FLOW_ZOOM_IN}, {0, Control::FLOW_PLAY}, {1, Control::FLOW_MORE_INFO}, {0, Control::FLOW_ATTACK_ALL}});
    std::vector<std::wstring> lines;
    legend.Take(lines);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"Z: <FLOW_ZOOM_IN>", L"Return: <FLOW_PLAY>", L"Ctrl+A: <FLOW_ATTACK_ALL>",
                                                L"I: <FLOW_MORE_INFO>"}));
    // Steady: no change; the pad's slots are kept all along.
    Frame({{0, Control::FLOW_ZOOM_IN}, {0, Control::FLOW_PLAY}});
    legend.Take(lines);
    Frame({{0, Control::FLOW_ZOOM_IN}, {0, Control::FLOW_PLAY}});
    EXPECT_FALSE(legend.Changed());
    EXPECT_EQ(prompts.ShownControl(GFX::GLYPH_A, 0), Control::FLOW_PLAY);
    // Gone after a frame without it.
    Frame({{0, Control::FLOW_PLAY}});
    EXPECT_TRUE(legend.Changed());
    legend.Take(lines);
    EXPECT_EQ(lines, std::vector<std::wstring>{L"Return: <FLOW_PLAY>"});
    // A pad taken up: the same prompt names its button.
    prompts.SetGamepad(true);
    EXPECT_TRUE(legend.Changed());
    Frame({{0, Control::FLOW_PLAY}});
    legend.Take(lines);
    EXPECT_EQ(lines, std::vector<std::wstring>{L"A: <FLOW_PLAY>"});
}

TEST(ControlKeyNames, TheKeysAPersonReads)
{
    const struct {
        const char* input;
        const wchar_t* shown;
    } cases[] = {
        {"PC_RETURN", L"Return"},
        {"PC_SPACE", L"Space"},
        {"PC_ESC", L"Esc"},
        {"PC_LCONTROL", L"Ctrl"},
        {"PC_LSHIFT", L"Shift"},
        {"PC_A", L"A"},
        {"pc_z", L"Z"},
        {"PC_F9", L"F9"},
        {"PC_PAGE_UP", L"Page Up"},
        {"PC_NUMPAD_7", L"Numpad 7"},
        {"PC_UP", L"Up"},
        {"PC_MOUSE_RIGHT", L"Right-click"},
        {"PC_MOUSE_LEFT", L"Click"},
        {"PC_GRAVE", L"`"},
        // A pad's inputs and names that are no input have none.
        {"BUT_A", L""},
        {"PC_DPAD_UP", L""},
        {"PC_NO_SUCH_KEY", L""},
        {"", L""},
        {"PC_", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(GFX::ControlPrompts::KeyName(c.input), c.shown) << c.input;
}

// The legend of the game itself: the control table's own names (CInput's), our duel bindings
// and the mouse's, and our English duel-time texts. Every control the legend can show has its
// text; shown alone it gives one line that names the pad's button (with a pad) or the keys (at
// the keyboard), or no line where that device has no binding for it; no line ever holds a raw
// control name.
class GameLegendTest : public inputtest::InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        std::vector<std::string> names;
        for (int32_t control = 0; control < CInput::CONTROL_COUNT; ++control) names.push_back(CInput::ShortNameOf(control));
        root = qv_FileSystem_DataRootSetting();
        qv_FileSystem_SetDataRoot(std::string(BRANNOC_SOURCE_DIR) + "/data");
        qvTextScript* script = qv_Script_Open("\\Controls_general.txt");
        ASSERT_NE(script, nullptr);
        ASSERT_GE(qv_Control_LoadMappings(script, names), 0);
        ASSERT_EQ(qv_Control_LoadMouseOverrides(), 0) << "controls_mouse.txt";
        qv_Control_AssignDevices();
        std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/TEXT_DUELTIME/BRANNOC_CORE.xml", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string data = text.str();
        ASSERT_EQ(qv_TextTable_LoadBuffer(qv_TextTable_Create(), data.data(), data.size(), "BRANNOC_CORE"), 0);
    }
    void TearDown() override
    {
        qv_TextTable_Destroy();
        qv_FileSystem_SetDataRoot(root);
        InputFixture::TearDown();
    }
    std::string root;
};

TEST_F(GameLegendTest, EveryLegendEntryHasItsTextAndNamesTheDeviceInUse)
{
    GFX::ControlPrompts prompts;
    prompts.BuildButtonGlyphs(0);
    prompts.SetTextLookup(GAME::PromptText);
    std::vector<std::string> reports;
    prompts.SetReport([&](const std::string& message) { reports.push_back(message); });
    size_t keyed = 0, padded = 0;
    for (const int32_t control : Control::PROMPT_CONTROLS) {
        const GFX::ControlPrompts::ControlRecord& record = prompts.Record(control);
        SCOPED_TRACE(record.name);
        const std::wstring text = GAME::PromptText(record.name);
        EXPECT_FALSE(text.empty()) << "no text for " << record.name;
        for (const bool gamepad : {false, true}) {
            SCOPED_TRACE(gamepad ? "pad" : "keyboard");
            prompts.SetGamepad(gamepad);
            prompts.Expire(false);
            prompts.Expire(true);
            prompts.Expire(false);
            prompts.Show(0, control);
            std::vector<std::wstring> lines;
            prompts.Lines(lines);
            const std::wstring device = gamepad ? std::wstring(GFX::ControlPrompts::ButtonName(record.glyph)) : record.keys;
            if (device.empty()) {
                EXPECT_TRUE(lines.empty());
                continue;
            }
            (gamepad ? padded : keyed) += 1;
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], device + L": " + text);
            EXPECT_EQ(lines[0].find(L"CONTROL"), std::wstring::npos);
            EXPECT_EQ(lines[0].find(L'_'), std::wstring::npos);
            EXPECT_EQ(lines[0].find(L'['), std::wstring::npos);
        }
        prompts.Expire(true);
    }
    EXPECT_TRUE(reports.empty()) << reports.front();
    // Both devices have lines to show.
    EXPECT_GT(keyed, 0u);
    EXPECT_GT(padded, 0u);
    // As a person reads them.
    const auto shownAlone = [&](int32_t control, bool gamepad) {
        prompts.SetGamepad(gamepad);
        prompts.Expire(false);
        prompts.Expire(true);
        prompts.Expire(false);
        prompts.Show(0, control);
        std::vector<std::wstring> lines;
        prompts.Lines(lines);
        return lines;
    };
    EXPECT_EQ(shownAlone(Control::FLOW_PLAY, false), std::vector<std::wstring>{L"Return: Play"});
    EXPECT_EQ(shownAlone(Control::FLOW_PLAY, true), std::vector<std::wstring>{L"A: Play"});
    // The mouse's right button is the mouse's words: the keyboard's legend names the card menu's key.
    EXPECT_TRUE(shownAlone(Control::GAME_MOUSE_RIGHT_CLICK_DOWN, false).empty());
    EXPECT_TRUE(shownAlone(Control::GAME_MOUSE_RIGHT_CLICK_DOWN, true).empty()) << "a pad has no right button";
    prompts.SetDevice(GFX::ControlPrompts::DEVICE_MOUSE);
    prompts.Expire(false);
    prompts.Expire(true);
    prompts.Expire(false);
    prompts.Show(0, Control::GAME_MOUSE_RIGHT_CLICK_DOWN);
    std::vector<std::wstring> clicked;
    prompts.Lines(clicked);
    EXPECT_EQ(clicked, std::vector<std::wstring>{L"Right-click: Options"});

    // A control without its text shows nothing, and is reported once.
    GFX::ControlPrompts bare;
    bare.BuildButtonGlyphs(0);
    bare.SetTextLookup([](const std::string&) { return std::wstring(); });
    bare.SetReport([&](const std::string& message) { reports.push_back(message); });
    for (int frame = 0; frame < 3; ++frame) {
        bare.Expire(false);
        bare.Show(0, Control::FLOW_INTERRUPT);
        bare.Expire(true);
    }
    std::vector<std::wstring> lines;
    bare.Lines(lines);
    EXPECT_TRUE(lines.empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("CONTROL_FLOW_INTERRUPT"), std::string::npos) << reports[0];
}

} // namespace
