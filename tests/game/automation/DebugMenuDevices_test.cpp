// The debug menu's controls over the control table (a control released is one down last frame and
// up now; names the table lacks never read) and its drawing with the default font (the line's
// colour and scale, the font's own put back).
#include "engine/data/TextScript.h"
#include "engine/input/ControlMappings.h"
#include "engine/input/InputDevice.h"
#include "engine/input/Window.h"
#include "engine/render/Font.h"
#include "engine/render/TextDraw.h"
#include "game/automation/DebugMenuDevices.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

class DebugMenuControls : public ::testing::Test {
protected:
    // The table holds the front end's controls (no debug control unless added).
    std::map<std::string, int32_t> table = {{"FRONTEND_UP", 0}, {"FRONTEND_DOWN", 1}, {"FRONTEND_LEFT", 2}, {"FRONTEND_RIGHT", 3}, {"FRONTEND_ACCEPT", 4}, {"FRONTEND_BACK", 5}, {"FRONTEND_PAGE_UP", 8}, {"FRONTEND_PAGE_DOWN", 9}};
    std::set<int32_t> down;
    ControlDebugInput input{[this](int32_t index) { return down.count(index) != 0; },
                            [this](const char* name) {
                                const auto found = table.find(name);
                                return found == table.end() ? -1 : found->second;
                            }};
    void frame(std::set<int32_t> held)
    {
        down = std::move(held);
        input.NextFrame();
    }
};

TEST_F(DebugMenuControls, APressIsTriggeredWhenItGoesDownAndReleasedWhenItComesUp)
{
    EXPECT_EQ(input.IndexOf(3), 1);
    EXPECT_EQ(input.IndexOf(133), -1) << "no debug control in the table";
    frame({1});
    EXPECT_TRUE(input.IsTriggered(3));
    EXPECT_FALSE(input.IsReleased(3));
    frame({1});
    EXPECT_FALSE(input.IsTriggered(3)) << "held is not triggered again";
    EXPECT_FALSE(input.IsReleased(3));
    frame({});
    EXPECT_TRUE(input.IsReleased(3));
    EXPECT_FALSE(input.IsReleased(2));
    frame({});
    EXPECT_FALSE(input.IsReleased(3)) << "released once";

    // Cleared input: a control held through the clearing is not released by coming up.
    frame({5});
    input.ClearAll();
    frame({});
    EXPECT_FALSE(input.IsReleased(7));
    // Numbers outside the menu's controls read nothing.
    frame({0, 1, 2, 3, 4, 5, 8, 9});
    for (int32_t control : {0, 1, 8, 9, 133, -1}) EXPECT_FALSE(input.IsTriggered(control)) << control;

    table["DEBUG_MENU"] = 12;
    EXPECT_EQ(input.IndexOf(133), 12);
    frame({12});
    EXPECT_TRUE(input.IsTriggered(133));
}

TEST_F(DebugMenuControls, TheMenuMovesOnTheReleaseOfTheTablesControls)
{
    DebugSwitches switches;
    DebugMenu menu(switches, nullptr);
    menu.SetOpen(true);
    auto step = [&](std::set<int32_t> held) {
        frame(std::move(held));
        menu.Update(input, 0.0f);
    };
    step({1}); // down pressed: nothing yet
    EXPECT_EQ(menu.GetSelected(), 0);
    step({});
    EXPECT_EQ(menu.GetSelected(), 1);
    step({0});
    step({});
    step({0});
    step({});
    EXPECT_EQ(menu.GetSelected(), 42) << "up twice from 1 wraps";
    step({5});
    step({});
    EXPECT_FALSE(menu.IsOpen()) << "back closes it";
}

// Our shipped control table over the real keyboard: the grave key opens the menu in a duel and
// closes it again, and the arrows move it.
TEST(DebugMenuShippedControls, TheGraveKeyOpensAndClosesTheMenu)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    qv_WindowState() = qvWindowState{};
    ASSERT_TRUE(qv_Input_Initialise());
    std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Menus/Configs/Controls.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    // The controls are the file's sections, in order, as the game reads them.
    std::vector<std::string> names;
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 2 && line[0] == '[' && line.find(']') != std::string::npos) names.push_back(line.substr(1, line.find(']') - 1));
    ASSERT_GE(qv_Control_LoadMappings(qv_Script_OpenBuffer(bytes.data(), bytes.size(), "Controls.txt"), names), 0);
    qv_Control_AssignDevices();

    ControlDebugInput input;
    EXPECT_GE(input.IndexOf(133), 0) << "the shipped table names the debug control";
    DebugSwitches switches;
    DebugMenu menu(switches, nullptr);
    auto key = [&](SDL_Scancode code, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.scancode = code;
        qv_Window_HandleEvent(event);
        qv_Input_Update();
        input.NextFrame();
        menu.Update(input, 0.0f);
    };
    key(SDL_SCANCODE_GRAVE, true);
    EXPECT_TRUE(menu.IsOpen());
    key(SDL_SCANCODE_GRAVE, false);
    EXPECT_TRUE(menu.IsOpen()) << "coming up changes nothing";
    key(SDL_SCANCODE_DOWN, true);
    key(SDL_SCANCODE_DOWN, false);
    EXPECT_EQ(menu.GetSelected(), 1);
    key(SDL_SCANCODE_GRAVE, true);
    EXPECT_FALSE(menu.IsOpen());
    key(SDL_SCANCODE_GRAVE, false);
    qv_Control_Shutdown();
    qv_Input_Shutdown();
    qv_Window_Destroy();
}

TEST(DebugMenuFontCanvas, ALineIsDrawnInItsColourAndScaleAndTheFontKeepsItsOwn)
{
    std::vector<qvTextQuad> quads;
    const qvGlyphEmitter previous = qv_Text_SetEmitter([&quads](const qvTextQuad& quad) { quads.push_back(quad); });
    qvFont* font = qv_Font_GetDefault();
    ASSERT_NE(font, nullptr);
    const float scaleX = font->scaleX, scaleY = font->scaleY;
    uint32_t corners[4];
    std::memcpy(corners, font->corners, sizeof corners);

    FontDebugCanvas canvas(1280, 720);
    canvas.DrawText(300.0f, 100.0f, 0xFFFF0000u, 2.0f, "AB");
    ASSERT_EQ(quads.size(), 2u);
    for (const qvTextQuad& quad : quads)
        for (uint32_t colour : quad.colours) EXPECT_EQ(colour, 0xFFFF0000u);
    EXPECT_NEAR(quads[0].left, 300.0f, 2.0f);
    const float wide = quads[0].right - quads[0].left;
    EXPECT_EQ(font->scaleX, scaleX);
    EXPECT_EQ(font->scaleY, scaleY);
    EXPECT_EQ(std::memcmp(corners, font->corners, sizeof corners), 0);

    quads.clear();
    canvas.DrawText(300.0f, 116.0f, 0xFFFFFFFFu, 1.0f, "A");
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_NEAR(quads[0].right - quads[0].left, wide / 2.0f, 1.0f);
    EXPECT_GT(canvas.LineHeight(), 0.0f);
    qv_Text_SetEmitter(previous);
}

} // namespace
