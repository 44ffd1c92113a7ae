// A front end whose screen scripts cannot be built, over a copy of our menus with one script
// broken: the main menu's (a syntax error, or the file gone) gives the error dialog with only
// "Quit", which quits; another screen's gives the dialog over the screen the player was on,
// whose "Back" returns there. Each failure names the script in the log.
#include "tests/game/frontend/FrontEndTestHost.h"

#include <filesystem>

using namespace frontendtest;

namespace {

namespace fs = std::filesystem;

class FrontEndBrokenMenus : public FrontEnd {
protected:
    void TearDown() override
    {
        FrontEnd::TearDown();
        if (!copy.empty()) fs::remove_all(copy);
    }
    // A copy of data/Menus with the script (below LUBE) replaced by the text, or removed when
    // the text is null; the host reads its menus there.
    void BreakScript(const std::string& script, const char* text)
    {
        copy = fs::temp_directory_path() / ("brannoc-broken-menus-" + std::to_string(::getpid()));
        fs::remove_all(copy);
        fs::create_directories(copy);
        fs::copy(fs::path(BRANNOC_SOURCE_DIR) / "data" / "Menus", copy / "Menus", fs::copy_options::recursive);
        const fs::path file = copy / "Menus" / "LUBE" / script;
        ASSERT_TRUE(fs::exists(file)) << file;
        if (text) std::ofstream(file, std::ios::trunc) << text;
        else fs::remove(file);
        host.dataRoot = copy.string();
    }
    // The shown dialog's name ("" when none).
    std::string Dialog()
    {
        return Eval("local s = ui:get_dialog_stack() local m = s and s:get_focus_menu() return m and m:get_name() or ''");
    }
    std::string Log() { return Eval("return table.concat(types.failures or {}, '\\n')"); }
    fs::path copy;
};

TEST_F(FrontEndBrokenMenus, AMainMenuThatCannotBeBuiltIsSaidWithOnlyQuit)
{
    struct Case {
        const char* what;
        const char* text; // null: the file is gone
        const char* logged;
    };
    const Case cases[] = {
        {"a syntax error", "local m = types.make_menu(\n  {{{\n", "menu script menus/frontend/main_menu.lua, line 3: "},
        {"an error while it runs", "local x = nil\nreturn x.field\n", "menu script menus/frontend/main_menu.lua, line 2: attempt to index"},
        {"the file gone", nullptr, "menu script menus/frontend/main_menu.lua is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BreakScript("menus/frontend/main_menu.lua", c.text);
        Start();
        manager->ShowMainMenu(1);
        Frames(2);
        EXPECT_EQ(Dialog(), "menus.dialog.dlg_menu_failed_quit");
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        EXPECT_EQ(host.quits, 0);
        Press(SDL_SCANCODE_RETURN);
        EXPECT_EQ(host.quits, 1) << "Quit is the way out";
        host.quits = 0;
        manager.reset();
        fs::remove_all(copy);
    }
}

TEST_F(FrontEndBrokenMenus, AnotherScreenThatCannotBeBuiltIsSaidOverTheScreenBeforeAndBackReturns)
{
    BreakScript("menus/frontend/options.lua", "this is not lua\n");
    Start();
    manager->ShowMainMenu(1);
    Frames(2);
    ASSERT_EQ(Focus(), "menus.frontend.main_menu");
    Press(SDL_SCANCODE_DOWN); // past Single Player
    Press(SDL_SCANCODE_DOWN); // past Multiplayer
    Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Dialog(), "menus.dialog.dlg_menu_failed_back");
    EXPECT_NE(Log().find("menu script menus/frontend/options.lua, line 1: "), std::string::npos) << Log();
    Press(SDL_SCANCODE_RETURN); // Back
    EXPECT_EQ(Dialog(), "");
    EXPECT_EQ(Focus(), "menus.frontend.main_menu");
    // The main menu still answers: Return on Options says it again.
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Dialog(), "menus.dialog.dlg_menu_failed_back");
    EXPECT_EQ(host.quits, 0);
}

} // namespace
