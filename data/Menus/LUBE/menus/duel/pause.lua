-- The in-game menu over the duel: while it shows, the duel waits (the players, the stack and the
-- computer opponent). Resume (or Back) closes it and the duel goes on; Concede asks first and,
-- answered Yes, gives the duel up (the confirmation closes the menu).
-- It shows whenever the in-game menu is open for the human - from the status screen's Pause, its
-- Back key, or the person's start key in the duel - and goes when the menu closes by any way.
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
return types.make_menu(name, "FE_PAUSE_TITLE", {
    {text = "FE_RESUME", on_activate = resume},
    {text = "FE_CONCEDE", on_activate = concede},
}, function(menu) resume(nil, menu) end, "types.duel_pause")
