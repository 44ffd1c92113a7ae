-- A local team's loss in a duel the others play on: the result's picture and text over the duel.
-- The person dismisses it - its one button, the accept, back or start key, or a click - and
-- watches the rest of the duel under the status screen; the duel's end brings the end-of-duel
-- screen as ever.
local name = "menus.end_game.dismissable_gameover"
local class = package.loaded["types.menu"]
local picture = require("menus.end_game.picture")
local screen = picture.screen(class)
package.loaded["types.dismissable_gameover"] = screen
-- How often this screen was dismissed (for whoever asks).
dismissable_gameover_dismissed = dismissable_gameover_dismissed or 0
local function dismiss()
    dismissable_gameover_dismissed = dismissable_gameover_dismissed + 1
    ui:pop()
end
function screen.on_input(menu, input)
    for _, control in ipairs({"CONTROL_FRONTEND_ACCEPT", "CONTROL_FRONTEND_BACK", "CONTROL_FRONTEND_START"}) do
        control = _G[control]
        if control and input:control_triggered(control) then
            dismiss()
            return true
        end
    end
    if input:is_mouse_click() then
        dismiss()
        return true
    end
    return class.on_input(menu, input)
end

local m = ui:create_menu("types.dismissable_gameover", {name = name})
types.menus[name] = {back = function(menu) dismiss() end, first = 2}
types.items[name] = {
    [100] = {text = "FE_END_GAME_OUT_TITLE"},
    [1] = {value = function() return game:GetEndGameMessage() or "" end},
    [2] = {text = "FE_END_GAME_WATCH", on_activate = function(item, menu) dismiss() end},
}
picture.add_items(m)
return m
