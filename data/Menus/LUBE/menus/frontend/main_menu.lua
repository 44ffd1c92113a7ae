-- The main menu: Play (the deck picker), Single Player (the campaign and the tutorial),
-- Multiplayer (hosting and finding network matches), Options, Profile, Credits, Quit. Quit asks
-- first. F9 opens the effect viewer. On the first start the player is asked for a name first.
local function play(item, menu)
    properties.exit_selected = false
    ui:push(require("menus.frontend.deck_picker"))
end
-- Both keep what a profile keeps: on the first start the player's name is asked first.
local function singlePlayer(item, menu)
    require("menus.frontend.profile_name").ask_first_start(function() ui:push(require("menus.frontend.single_player")) end)
end
local function profile(item, menu)
    require("menus.frontend.profile_name").ask_first_start(function() ui:push(require("menus.frontend.profile")) end)
end
local function multiplayer(item, menu)
    ui:push(require("menus.frontend.multiplayer_menu"))
end
local function options(item, menu)
    ui:push(require("menus.frontend.options"))
end
local function credits(item, menu)
    ui:push(require("menus.frontend.credits"))
end
local function quit(item, menu)
    ui:show_dialog(require("menus.dialog.dlg_confirm_exit"))
end
-- A profile notice that came while the start or loading screen was up is shown over this menu.
local class = package.loaded["types.menu"]
local mainMenu = setmetatable({}, {__index = class})
package.loaded["types.main_menu"] = mainMenu
function mainMenu.on_update(menu)
    -- It is updated beneath the start screen too: the notice waits until the start screen is passed.
    if properties.start_screen_visible or properties.in_loading_screen then return end
    local notices = require("menus.dialog.dlg_profile")
    notices.front_end_shown = true
    if notices.show_waiting() then return end
    -- A player who pressed through the start screen is there: the first start asks the name now.
    if start_screen_pressed then
        start_screen_pressed = false
        require("menus.frontend.profile_name").ask_first_start()
    end
end
local m = types.make_menu("menus.frontend.main_menu", "FE_MAIN_TITLE", {
    {text = "FE_PLAY", step = 70, on_activate = play},
    {text = "FE_SINGLE_PLAYER", step = 70, on_activate = singlePlayer},
    {text = "FE_MULTIPLAYER", step = 70, on_activate = multiplayer},
    {text = "FE_OPTIONS", step = 70, on_activate = options},
    {text = "FE_PROFILE", step = 70, on_activate = profile},
    {text = "FE_CREDITS", step = 70, on_activate = credits},
    {text = "FE_QUIT", step = 70, on_activate = quit},
}, quit, "types.main_menu")
-- The developers' key (F9): the effect viewer on its saved duel in place of the menus; Escape
-- there brings this menu back.
-- It is there only where the program publishes its viewer ("SFXViewer").
types.menus["menus.frontend.main_menu"].developer = function(menu)
    if SFXViewer and SFXViewer:GetCurrentSFX() ~= "" then frontend:loadSFXViewer() end
end
properties.main_menu_visible = true
return m
