-- The duel's status while it runs: each player's life and poison, hand, library and graveyard
-- counts, the turn and its step, who plays the human's seat, Concede and Pause. Pause (and the
-- Back key while the keys are the menus') opens the in-game menu, which holds the duel; the pause
-- screen shows whenever that menu is open, whoever opened it. A network duel is never paused (the
-- peers play on): there the screen has no Pause, and Back opens nothing.
local name = "menus.duel.status"
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.duel_status"] = screen
local function menuOpen() return InGameMenu ~= nil and InGameMenu:IsOpen() end
local function networkDuel() return net ~= nil and net:IsMultiplayerGame() end
local PAUSE_ITEM = 6
local function pause()
    if networkDuel() then return end
    if not menuOpen() then game:ToggleInDuelMenu() end
    if menuOpen() and not duel_pause.shown then ui:push(require("menus.duel.pause")) end
end
function screen.on_push(menu)
    duel_pause = duel_pause or {}
    duel_pause.shown = false
    local item = menu:get_item_by_id(PAUSE_ITEM)
    if item then
        item:set_visible(not networkDuel())
        item:set_selectable(not networkDuel())
    end
    class.on_push(menu)
end
function screen.on_update(menu)
    types.refresh_values(menu)
    if menuOpen() and not duel_pause.shown then pause() end
end
-- A person at the keyboard plays the human's seat: the keys are the duel's, and Concede is
-- clicked with the mouse.
function screen.on_input(menu, input)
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
local function concede(item, menu) game:QuitDuel() end
local function pauseItem(item, menu) pause() end
local m = types.make_menu(name, "FE_DUEL_TITLE", {
    {script = "types.value", x = 190, w = 900, step = 70, value = playerLine(0, "FE_STATUS_YOU")},
    {script = "types.value", x = 190, w = 900, step = 70, value = playerLine(1, "FE_STATUS_OPPONENT")},
    {script = "types.value", x = 190, w = 900, step = 70, value = turnLine},
    {script = "types.label", step = 70,
     text = function() return customDuel:IsPersonPlaying() and "FE_STATUS_PERSON" or "FE_STATUS_AUTO_PLAY" end},
    {text = "FE_CONCEDE", step = 70, on_activate = concede},
    {text = "FE_PAUSE", step = 70, on_activate = pauseItem},
}, function(menu) pause() end, "types.duel_status")
return m
