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
picture.add_items(m)
return m
