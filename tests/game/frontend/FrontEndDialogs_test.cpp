// Every dialog of our menus closes itself from the stack it was shown on: over the front end a
// dialog goes on the dialogs' stack (ui:show_dialog) above the main menu, over a duel the exit
// question is pushed on the menus' own stack above the pause screen. Answered by its way back
// (Escape, or the button that leaves it), the dialog goes and the screens beneath stay as they
// were. The duel is the scripts' view of one: a game that says it is in a duel and an open
// in-game menu.
#include "tests/game/frontend/FrontEndTestHost.h"

#include <algorithm>
#include <sstream>
#include <string>

using namespace frontendtest;

namespace {

class FrontEndDialogs : public FrontEnd {
protected:
    // The names shown on the dialogs' stack, bottom first.
    std::vector<std::string> Dialogs()
    {
        std::vector<std::string> names;
        for (QV::CLubeMenu* menu : Menus().DialogStack().shown) names.push_back(menu->DisplayName());
        return names;
    }
    // Whether the menu is shown on any stack.
    bool ShownAnywhere(const std::string& name)
    {
        for (const std::string& n : Shown())
            if (n == name) return true;
        for (const std::string& n : Dialogs())
            if (n == name) return true;
        return false;
    }
    // The scripts' duel: in a duel, the in-game menu open, what leaving it did recorded.
    void EnterDuel()
    {
        ASSERT_EQ(Eval("game = {IsInDuel = function() return true end, QuitDuel = function() duel_left = true end}\n"
                       "InGameMenu = {open = true, IsOpen = function(self) return self.open end,\n"
                       "              Close = function(self) self.open = false end}\n"
                       "ui:push(require('menus.duel.pause')) return ui:get_focus_menu():get_name()"),
                  "menus.duel.pause");
        Frames(2);
    }
};

enum class Over { FrontEnd,
                  Duel };

struct DialogCase {
    const char* what;
    Over over;
    const char* show;   // a chunk that shows the dialog
    const char* dialog; // its name
    const char* answer; // a chunk that picks the item by its id before Return, or null: Escape
};

TEST_F(FrontEndDialogs, EachDialogClosesFromTheStackItWasShownOnAndLeavesTheScreensBeneath)
{
    const DialogCase cases[] = {
        {"quit's No", Over::FrontEnd, "ui:show_dialog(require('menus.dialog.dlg_confirm_exit'))", "menus.dialog.dlg_confirm_exit", "3"},
        {"quit's Escape", Over::FrontEnd, "ui:show_dialog(require('menus.dialog.dlg_confirm_exit'))", "menus.dialog.dlg_confirm_exit",
         nullptr},
        {"concede's No", Over::Duel, "ui:get_focus_menu():select_item_by_id(2) ui:get_focus_menu():activate_selected_item()",
         "menus.dialog.dlg_confirm_exit", "3"},
        {"concede's Escape", Over::Duel, "ui:get_focus_menu():select_item_by_id(2) ui:get_focus_menu():activate_selected_item()",
         "menus.dialog.dlg_confirm_exit", nullptr},
        {"an error's OK", Over::FrontEnd, "user.DisplayErrorMessage('FE_SAVE_FAILED')", "menus.dialog.dlg_error", "2"},
        {"an error's OK over a duel", Over::Duel, "user.DisplayErrorMessage('FE_SAVE_FAILED')", "menus.dialog.dlg_error", "2"},
        {"an error's Escape over a duel", Over::Duel, "user.DisplayErrorMessage('FE_SAVE_FAILED')", "menus.dialog.dlg_error", nullptr},
        {"a profile question's Back", Over::FrontEnd, "require('menus.dialog.dlg_profile').ask(function() end)",
         "menus.dialog.dlg_profile_ui_profile_needed", "3"},
        {"a profile question's Escape", Over::FrontEnd, "require('menus.dialog.dlg_profile').ask(function() end)",
         "menus.dialog.dlg_profile_ui_profile_needed", nullptr},
        {"a failed screen's Back", Over::FrontEnd, "types.menu_failed('menus.frontend.nowhere', 'module not found')",
         "menus.dialog.dlg_menu_failed_back", "2"},
        {"a failed screen's Back over a duel", Over::Duel, "types.menu_failed('menus.frontend.nowhere', 'module not found')",
         "menus.dialog.dlg_menu_failed_back", nullptr},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        manager->ShowMainMenu(1);
        Frames(3);
        if (c.over == Over::Duel) EnterDuel();
        const std::vector<std::string> beneath = Shown();
        const std::vector<std::string> dialogsBefore = Dialogs();
        ASSERT_FALSE(beneath.empty());
        ASSERT_EQ(Eval(std::string(c.show) + " return 'shown'"), "shown");
        Frames(2);
        ASSERT_TRUE(ShownAnywhere(c.dialog)) << "the dialog did not show";
        ASSERT_TRUE(manager->IsMenuOnTop(c.dialog));
        // It stands on its panel over the shaded screen: the shade first and screen-wide, the
        // panel next, round every other item (the title too, when it has one).
        EXPECT_EQ(Eval("local d = ui:get_dialog_stack():get_focus_menu() if not d or d:get_name() ~= '" + std::string(c.dialog) +
                       "' then d = ui:get_focus_menu() end\n"
                       "local function rect(it) return it:get_position_x(), it:get_position_y(), it:get_width(), it:get_height() end\n"
                       "local shade, panel = d:get_item_by_id(198), d:get_item_by_id(199)\n"
                       "if not shade or not panel then return 'no backing' end\n"
                       "local x, y, w, h = rect(shade)\n"
                       "if x ~= 0 or y ~= 0 or w ~= 1280 or h ~= 720 then return 'shade ' .. x .. ',' .. y .. ' ' .. w .. 'x' .. h end\n"
                       "local px, py, pw, ph = rect(panel)\n"
                       "for i = 1, d:get_item_count() do\n"
                       "  local it = d:get_item_by_index(i)\n"
                       "  local id = it and it:get_item_id()\n"
                       "  if i == 1 and id ~= 198 then return 'drawn before the shade: ' .. tostring(id) end\n"
                       "  if i == 2 and id ~= 199 then return 'drawn before the panel: ' .. tostring(id) end\n"
                       "  if it and id ~= 198 and id ~= 199 and (id ~= 100 or types.items[d:get_name()][100].text or types.items[d:get_name()][100].value) then\n"
                       "    local ix, iy, iw, ih = rect(it)\n"
                       "    if ix < px or iy < py or ix + iw > px + pw or iy + ih > py + ph then return 'item ' .. id .. ' outside the panel' end\n"
                       "  end\n"
                       "end\n"
                       "return 'backed'"),
                  "backed");
        if (c.answer) {
            const std::string pick = "local d = ui:get_dialog_stack():get_focus_menu() if not d or d:get_name() ~= '" +
                                     std::string(c.dialog) + "' then d = ui:get_focus_menu() end d:select_item_by_id(" + c.answer +
                                     ") return d:get_selected_item():get_item_id()";
            ASSERT_EQ(Eval(pick), c.answer);
            Press(SDL_SCANCODE_RETURN);
        } else {
            Press(SDL_SCANCODE_ESCAPE);
        }
        // Over a duel the answer is carried out a few updates after its key.
        Frames(4);
        EXPECT_FALSE(ShownAnywhere(c.dialog));
        EXPECT_EQ(Shown(), beneath);
        EXPECT_EQ(Dialogs(), dialogsBefore);
        EXPECT_EQ(host.quits, 0);
        EXPECT_EQ(Eval("return tostring(duel_left)"), "nil");
        if (c.over == Over::Duel) {
            EXPECT_EQ(Eval("return tostring(InGameMenu.open)"), "true");
        }
        manager.reset();
    }
}

// The exit question's box is as tall as its text: the plain question in a box a line high, what
// quitting would lose (a long text naming a file) in one of its lines; Yes and No keep their
// places either way, and the box follows the text when it changes while shown.
TEST_F(FrontEndDialogs, TheExitQuestionsBoxIsAsTallAsItsText)
{
    Start();
    manager->ShowMainMenu(1);
    Frames(3);
    const std::string measure = "local d = ui:get_dialog_stack():get_focus_menu()\n"
                                "local t, p, yes = d:get_item_by_id(1), d:get_item_by_id(199), d:get_item_by_id(2)\n"
                                "return string.format('%d %d %d %d %d', t:get_position_y(), t:get_height(), p:get_position_y(), "
                                "p:get_height(), yes:get_position_y())";
    struct Shape {
        int textTop, textHeight, panelTop, panelHeight, yesTop;
    };
    const auto shape = [&] {
        Shape s{};
        std::istringstream(Eval(measure)) >> s.textTop >> s.textHeight >> s.panelTop >> s.panelHeight >> s.yesTop;
        return s;
    };
    struct Case {
        const char* what;
        const char* unsaved; // what quitting would lose, or empty
        int lines;
    };
    const std::string lost = "Your profile could not be written to /home/someone/.local/share/Brannoc/profiles/0/profile.bin "
                             "(the disc is full): quitting now loses the duels, the decks and the options changed since.";
    const Case cases[] = {{"the plain question", "", 1}, {"what quitting would lose", lost.c_str(), 0}};
    // The scripts' player says what quitting would lose (its other calls go to the real one).
    Eval("real_player = player\n"
         "local function forward(_, k)\n"
         "  local v = real_player[k]\n"
         "  if type(v) == 'function' then return function(_, ...) return v(real_player, ...) end end\n"
         "  return v\n"
         "end\n"
         "player = setmetatable({GetUnsavedProfileText = function() return lost_text end}, {__index = forward})");
    Shape plain{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Eval(std::string("lost_text = [[") + c.unsaved + "]]");
        ASSERT_EQ(Eval("ui:show_dialog(require('menus.dialog.dlg_confirm_exit')) return 'shown'"), "shown");
        Frames(2);
        ASSERT_TRUE(manager->IsMenuOnTop("menus.dialog.dlg_confirm_exit"));
        const int lines = std::stoi(Eval("local d = ui:get_dialog_stack():get_focus_menu() "
                                         "return tostring(types.value_text(d:get_item_by_id(1)):get_total_num_line())"));
        if (c.lines) {
            EXPECT_EQ(lines, c.lines);
        } else {
            EXPECT_GE(lines, 2) << "the long text wraps";
        }
        const Shape s = shape();
        EXPECT_EQ(s.textHeight, std::max(64, lines * 34));
        EXPECT_EQ(s.panelTop, s.textTop - 28) << "the panel's margin over the text";
        EXPECT_EQ(s.textTop + s.textHeight + 16, s.yesTop) << "the text's bottom where it was";
        EXPECT_GE(s.panelTop + s.panelHeight, s.yesTop + 64 + 80) << "No inside the panel";
        if (c.lines == 1) plain = s;
        else EXPECT_GT(s.panelHeight, plain.panelHeight);
        Press(SDL_SCANCODE_ESCAPE);
        Frames(2);
        ASSERT_FALSE(manager->IsMenuOnTop("menus.dialog.dlg_confirm_exit"));
    }
    // Shown again for the plain question it is a line high again.
    Eval("lost_text = ''");
    ASSERT_EQ(Eval("ui:show_dialog(require('menus.dialog.dlg_confirm_exit')) return 'shown'"), "shown");
    Frames(2);
    const Shape again = shape();
    EXPECT_EQ(again.panelTop, plain.panelTop);
    EXPECT_EQ(again.panelHeight, plain.panelHeight);
    // A save failing while it is shown: the next updates give the longer text its room.
    Eval("lost_text = [[" + lost + "]]");
    Frames(2);
    const Shape grown = shape();
    EXPECT_LT(grown.panelTop, plain.panelTop);
    EXPECT_EQ(grown.yesTop, plain.yesTop);
    Press(SDL_SCANCODE_ESCAPE);
    Frames(2);
    Eval("player = real_player");
}

// Yes over a duel leaves it: the question and the pause screen go and the duel is given up
// (not the game quit).
TEST_F(FrontEndDialogs, YesOverADuelLeavesIt)
{
    Start();
    manager->ShowMainMenu(1);
    Frames(3);
    EnterDuel();
    ASSERT_EQ(Eval("ui:get_focus_menu():select_item_by_id(2) ui:get_focus_menu():activate_selected_item() "
                   "ui:get_focus_menu():select_item_by_id(2) return ui:get_focus_menu():get_name()"),
              "menus.dialog.dlg_confirm_exit");
    Press(SDL_SCANCODE_RETURN);
    Frames(4);
    EXPECT_FALSE(ShownAnywhere("menus.dialog.dlg_confirm_exit"));
    EXPECT_EQ(Eval("return tostring(duel_left)"), "true");
    EXPECT_EQ(Eval("return tostring(InGameMenu.open)"), "false");
    EXPECT_EQ(host.quits, 0);
}

// An action that takes a while says so: the notice comes up first and the work starts only once a
// frame has shown it; it takes no key meanwhile and goes when its work is done. Leaving a duel
// (Yes on the question over it): "Leaving the duel" until the duel is over; work without a
// condition of its own (the deck editor's opening): the notice goes as the work starts; one whose
// work never ends goes after a minute.
TEST_F(FrontEndDialogs, ALongActionShowsItsNoticeFirstAndUntilItIsDone)
{
    const std::string working = "menus.dialog.dlg_working";
    Start();
    manager->ShowMainMenu(1);
    Frames(3);
    EnterDuel();
    ASSERT_EQ(Eval("ui:get_focus_menu():select_item_by_id(2) ui:get_focus_menu():activate_selected_item() "
                   "ui:get_focus_menu():select_item_by_id(2) return ui:get_focus_menu():get_name()"),
              "menus.dialog.dlg_confirm_exit");
    Press(SDL_SCANCODE_RETURN);
    for (int n = 0; n < 10 && Focus() != working; ++n) Frame();
    ASSERT_EQ(Focus(), working);
    EXPECT_EQ(Eval("return tostring(duel_left)"), "nil") << "the duel was left before the notice was drawn";
    EXPECT_EQ(Eval("return working_notice.key"), "FE_WORKING_LEAVE_DUEL");
    Frames(3);
    EXPECT_EQ(Eval("return tostring(duel_left)"), "true");
    // The keys wait while it shows.
    Press(SDL_SCANCODE_ESCAPE);
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Focus(), working);
    EXPECT_EQ(host.quits, 0);
    // The duel over: the notice goes.
    ASSERT_EQ(Eval("game.IsInDuel = function() return false end return 'over'"), "over");
    Frames(2);
    EXPECT_FALSE(ShownAnywhere(working));
    manager.reset();

    // Work without a condition: the notice shows for a frame, then goes before the work is run.
    Start();
    manager->ShowMainMenu(1);
    Frames(3);
    ASSERT_EQ(Eval("require('menus.dialog.dlg_working') types.working('FE_WORKING_DECK_EDITOR', function() "
                   "seen = ui:get_focus_menu():get_name() end) return 'asked'"),
              "asked");
    Frame();
    EXPECT_EQ(Focus(), working);
    EXPECT_EQ(Eval("return tostring(seen)"), "nil");
    Frames(3);
    EXPECT_EQ(Eval("return tostring(seen)"), "menus.frontend.main_menu");
    EXPECT_FALSE(ShownAnywhere(working));

    // Work whose condition never comes: the notice goes after a minute, not before.
    ASSERT_EQ(Eval("types.working('FE_WORKING', function() ran = true end, function() return false end) return 'asked'"), "asked");
    Frames(3);
    EXPECT_EQ(Eval("return tostring(ran)"), "true");
    Frames(55, 1000);
    EXPECT_TRUE(ShownAnywhere(working));
    Frames(8, 1000);
    EXPECT_FALSE(ShownAnywhere(working));
    EXPECT_EQ(Focus(), "menus.frontend.main_menu");
}

} // namespace
