-- The in-game menu over the duel: while it shows, the duel waits (the players, the stack and the
-- computer opponent). It shows the duel's status (each player's life and counts, the turn and its
-- step), Resume (or Back), which closes it and the duel goes on, and Concede, which asks first and,
-- answered Yes, gives the duel up (the confirmation closes the menu).
-- It shows whenever the in-game menu is open for the human - from the duel screen's Menu button or
-- Pause, its Back key, or the person's start key in the duel - and goes when the menu closes by
-- any way.
local name = "menus.duel.pause"
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.duel_pause"] = screen
duel_pause = duel_pause or {shown = false}

-- A chosen Resume closes the menu a frame later, so that the key which chose it is not also read
-- by the person's seat in the duel: "asked" in the frame of the key, "armed" in the next update,
-- closed in the one after.
local closing = nil
function screen.on_push(menu)
    closing = nil
    duel_pause.shown = true
    class.on_push(menu)
end
function screen.on_pop(menu)
    closing = nil
    duel_pause.shown = false
end
function screen.on_update(menu)
    types.refresh_values(menu)
    if closing == "asked" then
        closing = "armed"
        return
    end
    if closing == "armed" or not InGameMenu:IsOpen() then
        closing = nil
        if InGameMenu:IsOpen() then InGameMenu:Close() end
        ui:pop()
    end
end
local function resume(item, menu) closing = closing or "asked" end
local function concede(item, menu) ui:push(require("menus.dialog.dlg_confirm_exit")) end
-- The duel screen's status lines (menus.duel.status makes them), above the hand like its panel.
local function statusLine(make)
    return function()
        local status = package.loaded["types.duel_status"]
        return status and make(status) or ""
    end
end
return types.make_menu(name, "FE_PAUSE_TITLE", {
    {text = "FE_RESUME", y = 320, h = 56, on_activate = resume},
    {text = "FE_CONCEDE", y = 390, h = 56, on_activate = concede},
    {script = "types.value", x = 190, y = 160, w = 900, h = 40,
     value = statusLine(function(s) return s.player_line(0, "FE_STATUS_YOU")() end)},
    {script = "types.value", x = 190, y = 205, w = 900, h = 40,
     value = statusLine(function(s) return s.player_line(1, "FE_STATUS_OPPONENT")() end)},
    {script = "types.value", x = 190, y = 250, w = 900, h = 40, value = statusLine(function(s) return s.turn_line() end)},
}, function(menu) resume(nil, menu) end, "types.duel_pause")
