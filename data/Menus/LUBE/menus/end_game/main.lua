-- The end of a duel: who won, and the way back to the main menu (ready for another duel).
local name = "menus.end_game.main"
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.end_game"] = screen
function screen.on_update(menu) types.refresh_values(menu) end
local function continue(item, menu) game:EndDuel() end
return types.make_menu(name, "FE_END_GAME_TITLE", {
    {script = "types.value", x = 190, w = 900, value = function() return game:GetEndGameMessage() or "" end},
    {label = function() return game:GetEndGameButtonLabels() end, on_activate = continue},
}, continue, "types.end_game")
