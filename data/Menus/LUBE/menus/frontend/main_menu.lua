-- The main menu: Play (the deck picker), Multiplayer (hosting and finding network matches),
-- Options, Credits, Quit. Quit asks first. F9 opens the effect viewer.
local function play(item, menu)
    properties.exit_selected = false
    ui:push(require("menus.frontend.deck_picker"))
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
    notices.show_waiting()
end
local m = types.make_menu("menus.frontend.main_menu", "FE_MAIN_TITLE", {
    {text = "FE_PLAY", on_activate = play},
    {text = "FE_MULTIPLAYER", on_activate = multiplayer},
    {text = "FE_OPTIONS", on_activate = options},
    {text = "FE_CREDITS", on_activate = credits},
    {text = "FE_QUIT", on_activate = quit},
}, quit, "types.main_menu")
-- The developers' key (F9): the effect viewer on its saved duel in place of the menus; Escape
-- there brings this menu back.
-- It is there only where the program publishes its viewer ("SFXViewer").
types.menus["menus.frontend.main_menu"].developer = function(menu)
    if SFXViewer and SFXViewer:GetCurrentSFX() ~= "" then frontend:loadSFXViewer() end
end
properties.main_menu_visible = true
return m
