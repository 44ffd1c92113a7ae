// The HUD's prompt legend over the controller's control prompts, with our pad bindings: the
// shown prompts become "<button>: <text>" lines in button order, group 0 before group 1, and
// taking them lowers the changed flag until a prompt changes again; every control the
// controller shows a prompt for has an English text in our duel-time texts.
#include "game/DuelHudWiring.h"

#include "engine/input/InputTestSupport.h"
#include "game/gfx/controller/ControlPrompts.h"
#include "game/gfx/controller/OurBindings.h"
#include "game/gfx/controller/PlayerController.h"

#include "engine/data/TextTable.h"

#include <gtest/gtest.h>

#include <fstream>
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
        // A control without a pad glyph shows nothing.
        {{{0, Control::FLOW_ZOOM_IN}}, {}},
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

TEST_F(PromptLegendTest, EveryShownControlHasItsEnglishText)
{
    std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/TEXT_DUELTIME/BRANNOC_CORE.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string data = text.str();
    ASSERT_EQ(qv_TextTable_LoadBuffer(qv_TextTable_Create(), data.data(), data.size(), "BRANNOC_CORE"), 0);
    // The controls whose prompts the player controller shows.
    for (const int32_t control :
         {Control::MB_UP, Control::MB_DOWN, Control::MB_LEFT, Control::MB_RIGHT, Control::FLOW_PLAY, Control::FLOW_ZOOM_IN,
          Control::FLOW_CLOSE_BROWSER, Control::FLOW_END_GAME_MENU, Control::FLOW_DECLARE_ATTACKER, Control::FLOW_CHOOSE_ATTACKER,
          Control::FLOW_WITHDRAW_ATTACKER, Control::FLOW_WITHDRAW_ATTACKER_A, Control::FLOW_ATTACK_ALL, Control::FLOW_WITHDRAW_ALL,
          Control::FLOW_DECLARE_BLOCKER, Control::FLOW_CHOOSE_BLOCKER, Control::FLOW_CANCEL_BLOCK, Control::FLOW_WITHDRAW_BLOCKER,
          Control::FLOW_WITHDRAW_BLOCKER_A, Control::GAME_ROLL_DICE}) {
        const std::string& name = prompts.Record(control).name;
        EXPECT_FALSE(GAME::PromptText(name).empty()) << name;
    }
    EXPECT_TRUE(GAME::PromptText("CONTROL_NO_SUCH_CONTROL").empty());
    // Looked up by the prompts: the legend reads the English text.
    GFX::ControlPrompts english;
    english.BuildButtonGlyphs(0);
    english.SetTextLookup(GAME::PromptText);
    GAME::PromptLegend legend(english);
    english.Expire(false);
    english.Show(0, Control::FLOW_PLAY);
    english.Expire(true);
    std::vector<std::wstring> lines;
    legend.Take(lines);
    EXPECT_EQ(lines, std::vector<std::wstring>{L"A: Play"});
    qv_TextTable_Destroy();
}

} // namespace
