-- The main menu: Play (the deck picker), Multiplayer (hosting and finding network matches),
-- Options, Quit. Quit asks first. F9 opens the effect viewer.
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
local function quit(item, menu)
    ui:show_dialog(require("menus.dialog.dlg_confirm_exit"))
end
local m = types.make_menu("menus.frontend.main_menu", "FE_MAIN_TITLE", {
    {text = "FE_PLAY", on_activate = play},
    {text = "FE_MULTIPLAYER", on_activate = multiplayer},
    {text = "FE_OPTIONS", on_activate = options},
    {text = "FE_QUIT", on_activate = quit},
}, quit)
-- The developers' key (F9): the effect viewer on its saved duel in place of the menus; Escape
-- there brings this menu back.
-- It is there only where the program publishes its viewer ("SFXViewer").
types.menus["menus.frontend.main_menu"].developer = function(menu)
    if SFXViewer and SFXViewer:GetCurrentSFX() ~= "" then frontend:loadSFXViewer() end
end
properties.main_menu_visible = true
return m
