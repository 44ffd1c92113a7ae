-- The duel's own screen while it runs. Over the table it shows its Menu button in the top right
-- corner and the HUD's player panels and turn counter (menus.duel.hud) round the table's edge;
-- nothing of this screen lies over the person's hand. Its status panel - the duel's name, each
-- player's life and poison, hand, library and graveyard counts, the turn and its step, who plays
-- the human's seat, Concede and Pause - shows on its own key (DUEL_STATUS) and goes on the same
-- key; it stands above the hand. Concede asks first (the leave-the-duel question). The Menu button,
-- Pause and the Back key (while the keys are the menus') open the in-game menu, which holds the
-- duel and shows the pause screen with the same status; the pause screen shows whenever that menu
-- is open, whoever opened it. A network duel is never paused (the peers play on): there the panel
-- has no Pause, and the Menu button and Back show and hide the panel instead.
local name = "menus.duel.status"
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.duel_status"] = screen
duel_status = duel_status or {shown = false}
local function menuOpen() return InGameMenu ~= nil and InGameMenu:IsOpen() end
local function networkDuel() return net ~= nil and net:IsMultiplayerGame() end
local TITLE_ITEM, CONCEDE_ITEM, PAUSE_ITEM, MENU_ITEM = 100, 5, 6, 7
local PANEL_ITEMS = {TITLE_ITEM, 1, 2, 3, 4, CONCEDE_ITEM, PAUSE_ITEM}
local function pause()
    if networkDuel() then return end
    if not menuOpen() then game:ToggleInDuelMenu() end
    if menuOpen() and not duel_pause.shown then ui:push(require("menus.duel.pause")) end
end
-- The status panel shown or hidden; the Menu button keeps the focus either way.
local function showPanel(menu, on)
    duel_status.shown = on
    for _, id in ipairs(PANEL_ITEMS) do
        local item = menu:get_item_by_id(id)
        if item then
            local visible = on and not (id == PAUSE_ITEM and networkDuel())
            item:set_visible(visible)
            if id == CONCEDE_ITEM or id == PAUSE_ITEM then item:set_selectable(visible) end
        end
    end
    menu:select_item_by_id(MENU_ITEM)
end
screen.show_panel = showPanel
local function menuButton(menu)
    if networkDuel() then return showPanel(menu, not duel_status.shown) end
    pause()
end
function screen.on_push(menu)
    duel_pause = duel_pause or {}
    duel_pause.shown = false
    class.on_push(menu)
    showPanel(menu, false)
end
function screen.on_update(menu)
    types.refresh_values(menu)
    if menuOpen() and not duel_pause.shown then pause() end
end
-- A person at the keyboard plays the human's seat: the keys are the duel's (but the panel's own
-- key), and the screen's buttons are clicked with the mouse.
function screen.on_input(menu, input)
    if CONTROL_DUEL_STATUS and input:control_triggered(CONTROL_DUEL_STATUS) then
        showPanel(menu, not duel_status.shown)
        return true
    end
    if customDuel:IsPersonPlaying() then return false end
    return class.on_input(menu, input)
end
local steps = {[0] = "FE_STEP_UNTAP", "FE_STEP_UPKEEP", "FE_STEP_DRAW", "FE_STEP_MAIN_1", "FE_STEP_BEGIN_COMBAT",
    "FE_STEP_DECLARE_ATTACKERS", "FE_STEP_DECLARE_BLOCKERS", "FE_STEP_COMBAT_DAMAGE", "FE_STEP_END_OF_COMBAT",
    "FE_STEP_MAIN_2", "FE_STEP_END_OF_TURN", "FE_STEP_CLEANUP"}
-- The HUD answers unsigned: a life below 0 comes as 2^32 less it.
local function signed(n) if n >= 2147483648 then return n - 4294967296 end return n end
-- Player p (0 the human's seat, 1 the computer's) as one line.
local function playerLine(p, key)
    return function()
        local life, poison = HUD:GetLifeTotal(p)
        life = signed(life)
        local hand, library, graveyard = HUD:GetCardSizes(p)
        return ui:get_localised_string(key) .. ": " .. ui:get_localised_string("FE_STATUS_LIFE") .. " " .. life .. "  " ..
            ui:get_localised_string("FE_STATUS_POISON") .. " " .. poison .. "  " .. ui:get_localised_string("FE_STATUS_HAND") ..
            " " .. hand .. "  " .. ui:get_localised_string("FE_STATUS_LIBRARY") .. " " .. library .. "  " ..
            ui:get_localised_string("FE_STATUS_GRAVEYARD") .. " " .. graveyard
    end
end
local function turnLine()
    local turn, step = HUD:GetDuelTurnAndStep()
    local whose = ui:get_localised_string(game:IsMyTurn() and "FE_STATUS_YOUR_TURN" or "FE_STATUS_THEIR_TURN")
    return ui:get_localised_string("FE_STATUS_TURN") .. " " .. turn .. " (" .. whose .. ")  " ..
        ui:get_localised_string(steps[step] or "FE_STEP_UNTAP")
end
screen.player_line = playerLine
screen.turn_line = turnLine
local function concede(item, menu) ui:push(require("menus.dialog.dlg_confirm_exit")) end
local function pauseItem(item, menu) pause() end
-- The panel from y 140 to 446 of the 720-line screen: the hand's cards rise from about 460.
local entries = {
    {script = "types.value", x = 190, y = 140, w = 900, h = 40, value = playerLine(0, "FE_STATUS_YOU")},
    {script = "types.value", x = 190, y = 185, w = 900, h = 40, value = playerLine(1, "FE_STATUS_OPPONENT")},
    {script = "types.value", x = 190, y = 230, w = 900, h = 40, value = turnLine},
    {script = "types.label", y = 275, h = 40,
     text = function() return customDuel:IsPersonPlaying() and "FE_STATUS_PERSON" or "FE_STATUS_AUTO_PLAY" end},
    {text = "FE_CONCEDE", y = 325, h = 56, on_activate = concede},
    {text = "FE_PAUSE", y = 390, h = 56, on_activate = pauseItem},
    {text = "FE_MENU", x = 1110, y = 16, w = 150, h = 48, on_activate = function(item, menu) menuButton(menu) end},
}
-- The HUD's panels and turn counter (menus.duel.hud) after the screen's own items.
for _, entry in ipairs(require("menus.duel.hud").entries()) do table.insert(entries, entry) end
local m = types.make_menu(name, "FE_DUEL_TITLE", entries, function(menu) menuButton(menu) end, "types.duel_status")
return m
