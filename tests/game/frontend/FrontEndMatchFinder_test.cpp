// The network screens walked by the keys. The match finder: its buttons down the left, the rows of
// what a search found on the right, shown once a search has been made; Right goes over to the
// first row that holds a lobby, Up and Down walk them past the empty ones, Left comes back to
// Search, and Return on a row joins that lobby. The lobby: its buttons in one column on the screen,
// Start and Invite friends saying why they could not act. The network game is the scripts' view
// of one (a search that finds lobbies in rows 1 and 3 of the page, a join that records which lobby
// it was asked for; a joined player's lobby).
#include "tests/game/frontend/FrontEndTestHost.h"

using namespace frontendtest;

namespace {

class FrontEndMatchFinder : public FrontEnd {
protected:
    void OpenWithLobbies()
    {
        Start();
        manager->ShowMainMenu(1);
        Frames(3);
        ASSERT_EQ(Eval("searched = false joined = nil\n"
                       "net = {SetGameType = function() end, SetNetworkMatchType = function() end,\n"
                       "       FindMatch = function() searched = true return 2 end,\n"
                       "       JoinSession = function(self, n) joined = n return 6 end,\n"
                       "       IsMultiplayerGame = function() return false end, IsHost = function() return false end}\n"
                       "local names = {'Alder\\'s match', nil, 'Birch\\'s match'}\n"
                       "netLobby = {GetServerName = function(self, n) if searched then return names[n] end end,\n"
                       "            GetActualServerIndexWithOffset = function() return 1 end,\n"
                       "            IncrementServerIndex = function() end, DecrementServerIndex = function() end}\n"
                       "NetSlot = {}\n"
                       "ui:push(require('menus.frontend.multiplayer_custom_menu')) return ui:get_focus_menu():get_name()"),
                  "menus.frontend.multiplayer_custom_menu");
        Frames(3);
    }
    std::string Selected() { return Eval("return ui:get_focus_menu():get_selected_item():get_item_id()"); }
    std::string Status() { return Eval("return types.items['menus.frontend.multiplayer_custom_menu'][6].value()"); }
};

TEST_F(FrontEndMatchFinder, TheKeysReachTheRowsThatHoldALobbyAndJoinIt)
{
    OpenWithLobbies();
    ASSERT_EQ(Selected(), "1");
    // Before a search Right has nowhere to go and says why.
    Press(SDL_SCANCODE_DOWN);
    ASSERT_EQ(Selected(), "2");
    Press(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(Selected(), "2");
    EXPECT_EQ(Status(), "Search first: the pages hold what a search found.");
    // Search: rows 1 and 3 hold a lobby.
    Press(SDL_SCANCODE_RETURN);
    Frames(2);
    ASSERT_EQ(Eval("return tostring(searched)"), "true");
    const struct {
        SDL_Scancode key;
        const char* selected;
    } walk[] = {
        {SDL_SCANCODE_RIGHT, "201"},
        {SDL_SCANCODE_DOWN, "203"},
        {SDL_SCANCODE_DOWN, "203"},
        {SDL_SCANCODE_UP, "201"},
        {SDL_SCANCODE_UP, "201"},
        {SDL_SCANCODE_LEFT, "2"},
        {SDL_SCANCODE_DOWN, "3"},
        {SDL_SCANCODE_RIGHT, "201"},
        {SDL_SCANCODE_DOWN, "203"},
    };
    int step = 0;
    for (const auto& w : walk) {
        SCOPED_TRACE("key " + std::to_string(step++));
        Press(w.key);
        EXPECT_EQ(Selected(), w.selected);
    }
    // Return on the third row asks to join the third lobby; the failed join says so.
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Eval("return tostring(joined)"), "3");
    EXPECT_EQ(Eval("return ui:get_focus_menu():get_name()"), "menus.frontend.multiplayer_custom_menu");
    EXPECT_NE(Status(), "");
    // The empty row, passed over by the keys (above), joins nothing when taken by its id (a click)
    // and says so.
    EXPECT_EQ(Eval("joined = nil ui:get_focus_menu():activate_item_by_id(202) return tostring(joined)"), "nil");
    EXPECT_EQ(Status(), "No match was found for this row.");
}

// The lobby's buttons one under the other, all on the screen (none scrolled out of sight): Down
// walks Ready, Start, Leave and Invite friends in turn. Start and Invite friends that cannot do
// what they say tell why on the status line, which goes back to what the lobby waits for once
// the selection moves or a few seconds have passed. The network game: a joined player (not the host) whose invitation finds no
// storefront lobby.
TEST_F(FrontEndMatchFinder, TheLobbysButtonsAreWalkedByTheKeysAndSayWhyTheyCannotAct)
{
    Start();
    manager->ShowMainMenu(1);
    Frames(3);
    ASSERT_EQ(Eval("local any = setmetatable({}, {__index = function() return function() return false end end})\n"
                   "net = setmetatable({IsMultiplayerGame = function() return true end}, {__index = any})\n"
                   "netLobby = setmetatable({InviteFriend = function() return -2 end}, {__index = any}) NetSlot = any\n"
                   "ui:push(require('menus.multiplayer.multiplayer_lobby')) return ui:get_focus_menu():get_name()"),
              "menus.multiplayer.multiplayer_lobby");
    Frames(3);
    const std::string status = "return types.items['menus.multiplayer.multiplayer_lobby'][8].value()";
    const std::string waiting = "Waiting for the host to start the match.";
    EXPECT_EQ(Eval(status), waiting);
    const struct {
        SDL_Scancode key;
        const char* selected;
        const char* said; // the status line after the key (null: what the lobby waits for)
    } steps[] = {
        {SDL_SCANCODE_DOWN, "6", nullptr},
        {SDL_SCANCODE_RETURN, "6", "Only the host starts the match."},
        {SDL_SCANCODE_DOWN, "7", nullptr},
        {SDL_SCANCODE_DOWN, "9", nullptr},
        {SDL_SCANCODE_RETURN, "9", "This match is not listed with the storefront, so no friend can be invited to it."},
        {SDL_SCANCODE_UP, "7", nullptr},
    };
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        Press(step.key);
        EXPECT_EQ(Selected(), step.selected);
        EXPECT_EQ(Eval(status), step.said ? step.said : waiting);
    }
    // A notice goes by itself after a few seconds: the line says again what the lobby waits for.
    Press(SDL_SCANCODE_DOWN);
    Press(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Selected(), "9");
    EXPECT_NE(Eval(status), waiting);
    Frames(5, 1000);
    EXPECT_EQ(Eval(status), waiting);
    // The column fits the screen: it does not scroll (a scrolled column hides what is past its
    // foot until the selection gets there).
    EXPECT_EQ(Eval("return tostring(types.menus['menus.multiplayer.multiplayer_lobby'].layout)"), "nil");
}

} // namespace
