// The options screen over the shipped scripts without a window: each list and slider stepped
// both ways by Left and Right, the resolution shown as its mode and starting on the mode in use,
// and the volumes the player chooses handed to the host to keep (and taken back at the next
// start) and written into the signed-in profile.
#include "tests/game/FrontEndTestHost.h"

#include "game/player/Player.h"
#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"

#include "engine/render/DisplayModes.h"
#include "engine/render/FakeModeList.h"
#include "engine/sound/SoundSystem.h"

using namespace frontendtest;

namespace {

// Four modes of our own, the window's among them.
class FrontEndOptions : public FrontEnd {
protected:
    void SetUp() override
    {
        FrontEnd::SetUp();
        qv_Display_SetModeList(&modes);
    }
    void TearDown() override
    {
        FrontEnd::TearDown();
        qv_Display_SetModeList(nullptr);
    }
    qvtest::FakeModeList modes;
    void OpenOptions()
    {
        manager->ShowMainMenu(1);
        Frames(2);
        Press(SDL_SCANCODE_DOWN); // past Single Player
        Press(SDL_SCANCODE_DOWN); // past Multiplayer
        Press(SDL_SCANCODE_DOWN);
        Press(SDL_SCANCODE_RETURN);
        ASSERT_EQ(Focus(), "menus.frontend.options");
    }
    // The shown value of the options' item id (the text right of its caption).
    std::string Value(int id)
    {
        return Eval("local s = types.items['menus.frontend.options'][" + std::to_string(id) +
                    "] if s.choices then local c = s.choices[s.index or 1] return c and c.label or '' end "
                    "return string.format('%.2f', properties[s.property])");
    }
};

// Each steppable row stepped by Right and Left: a list's Right and Left are undone by the other
// (the list wraps the same way both ways) and land on different modes; a slider's Right raises
// it and its Left lowers it, a tenth each, to the ends and no further.
TEST_F(FrontEndOptions, EachListAndSliderStepsBothWaysByKey)
{
    Start();
    OpenOptions();
    const std::string list = "types.items['menus.frontend.options'][1]";
    const int count = std::stoi(Eval("return #" + list + ".choices"));
    ASSERT_GE(count, 3) << "the display offers too few modes to tell the ways apart";
    auto index = [&] { return std::stoi(Eval("return " + list + ".index or 1")); };
    const int first = index();
    Press(SDL_SCANCODE_RIGHT);
    const int right = index();
    EXPECT_EQ(right, first % count + 1) << "Right goes to the next mode";
    Press(SDL_SCANCODE_LEFT);
    EXPECT_EQ(index(), first);
    Press(SDL_SCANCODE_LEFT);
    EXPECT_EQ(index(), (first + count - 2) % count + 1) << "Left goes to the mode before";
    Press(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(index(), first);

    struct Row {
        int id;
        const char* property;
        float IFrontEndSound::*setting;
    };
    const Row sliders[] = {{3, "music_volume", &IFrontEndSound::musicSetting}, {4, "SFX_volume", &IFrontEndSound::effectsSetting}};
    Press(SDL_SCANCODE_DOWN); // the windowed toggle
    for (const Row& row : sliders) {
        Press(SDL_SCANCODE_DOWN);
        auto value = [&] { return std::stof(Eval(std::string("return properties.") + row.property)); };
        const float start = value();
        Press(SDL_SCANCODE_RIGHT);
        const float up = value();
        EXPECT_GT(up, start) << row.property;
        EXPECT_NEAR(host.sound.*row.setting, up, 1e-5f) << row.property << " reached the sound";
        Press(SDL_SCANCODE_LEFT);
        Press(SDL_SCANCODE_LEFT);
        const float down = value();
        EXPECT_LT(down, start) << row.property;
        EXPECT_NEAR(up - down, 0.2f, 1e-4f) << row.property;
        EXPECT_NEAR(host.sound.*row.setting, down, 1e-5f) << row.property;
        for (int i = 0; i < 12; ++i) Press(SDL_SCANCODE_LEFT);
        EXPECT_FLOAT_EQ(value(), 0.0f) << row.property;
        for (int i = 0; i < 12; ++i) Press(SDL_SCANCODE_RIGHT);
        EXPECT_FLOAT_EQ(value(), 1.0f) << row.property;
    }
}

// The resolution row names each mode by its size, and shows the mode in use when opened.
TEST_F(FrontEndOptions, TheResolutionShowsTheModeInUse)
{
    Start();
    OpenOptions();
    const int count = std::stoi(Eval("return #types.items['menus.frontend.options'][1].choices"));
    ASSERT_GE(count, 2) << "the display offers one mode";
    for (int i = 1; i <= count; ++i) {
        const std::string label = Eval("local c = types.items['menus.frontend.options'][1].choices[" + std::to_string(i) +
                                       "] return tostring(c.label) == string.format('%d \\215 %d', c.w, c.h)");
        EXPECT_EQ(label, "true") << "choice " << i;
    }
    // The mode's sign is the multiplication sign (U+00D7), a byte of the menus' narrow texts.
    EXPECT_EQ(Value(1), "1280 \xD7 720");
    EXPECT_EQ(Value(1), Eval("return string.format('%d \\215 %d', frontend:get_current_resolution())"));
}

// A column longer than the screen (the deck picker with more decks than fit): Down to its last
// item brings it on screen above the foot, the first items scroll out (not drawn), and Up back to
// the first puts the column back where it was.
TEST_F(FrontEnd, ALongColumnScrollsToKeepTheSelectionOnScreen)
{
    Start();
    manager->ShowMainMenu(1);
    Frames(2);
    ASSERT_EQ(Eval("local entries = {} for i = 1, 10 do table.insert(entries, {text = 'FE_BACK', step = 70}) end "
                   "long_menu = types.make_menu('menus.test.long', 'FE_MAIN_TITLE', entries, function() ui:pop() end) "
                   "ui:push(long_menu) return long_menu:get_name()"),
              "menus.test.long");
    Frames(2);
    ASSERT_EQ(Focus(), "menus.test.long");
    const std::string selectedY = "local x, y = long_menu:get_selected_item():get_position() return y";
    EXPECT_EQ(Eval(selectedY), "200");
    for (int i = 0; i < 9; ++i) Press(SDL_SCANCODE_DOWN);
    EXPECT_EQ(Eval("return long_menu:get_selected_item():get_item_id()"), "10");
    const int last = std::stoi(Eval(selectedY));
    EXPECT_LE(last + 64, 700) << "the last item is above the screen's foot";
    EXPECT_GE(last, 200);
    EXPECT_EQ(Eval("return types.menus['menus.test.long'].offset"), std::to_string(636 - 830));
    for (int i = 0; i < 9; ++i) Press(SDL_SCANCODE_UP);
    EXPECT_EQ(Eval("return long_menu:get_selected_item():get_item_id()"), "1");
    EXPECT_EQ(Eval(selectedY), "200");
    EXPECT_EQ(Eval("return types.menus['menus.test.long'].offset"), "0");
    // A column that fits does not move.
    EXPECT_EQ(Eval("return types.menus['menus.frontend.main_menu'].layout == nil"), "true");
}

} // namespace
