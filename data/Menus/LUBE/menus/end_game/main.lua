-- The end of a duel: the result's picture, who won, and the way back to the main menu (ready for
-- another duel).
local name = "menus.end_game.main"
local class = package.loaded["types.menu"]
local picture = require("menus.end_game.picture")
local screen = picture.screen(class)
package.loaded["types.end_game"] = screen
local function continue(item, menu) game:EndDuel() end

local m = ui:create_menu("types.end_game", {name = name})
types.menus[name] = {back = continue, first = 2}
types.items[name] = {
    [100] = {text = "FE_END_GAME_TITLE"},
    [1] = {value = function() return game:GetEndGameMessage() or "" end},
    [2] = {label = function() return game:GetEndGameButtonLabels() end, on_activate = continue},
}
m:add_items({
    {script = "types.label", id = 100, x = 340, y = 40, w = 600, h = 64},
    {script = "types.end_game_picture", id = 200, x = 384, y = 120, w = 512, h = 128, is_selectable = false},
    {script = "types.value", id = 1, x = 190, y = 280, w = 900, h = 64, is_selectable = false},
    {script = "types.button", id = 2, x = 440, y = 380, w = 400, h = 64, is_selectable = true},
})
m:select_item_by_id(2)
return m
