-- The end of a duel: the result's picture, who won, and the ways on: back to the main menu
-- (ready for another duel), and after a duel of the menus the same duel again (Rematch) or the
-- deck picker for another deck.
local name = "menus.end_game.main"
local class = package.loaded["types.menu"]
local picture = require("menus.end_game.picture")
local screen = picture.screen(class)
package.loaded["types.end_game"] = screen
local REMATCH, OTHER_DECK = 3, 4
local function continue(item, menu) game:EndDuel() end
-- The duel's result is kept as the main menu's way keeps it; then the same set-up starts again.
local function rematch(item, menu)
    game:EndDuel()
    game:RestartDuel()
end
local function otherDeck(item, menu)
    game:EndDuel()
    ui:push(require("menus.frontend.deck_picker"))
end
-- A network duel has neither: its set-up is the lobby's.
local base = screen.on_push
function screen.on_push(menu)
    if base then base(menu) end
    local ours = not game:IsActiveGameMultiplayer()
    for _, id in ipairs({REMATCH, OTHER_DECK}) do
        if ours then menu:show_item(id) else menu:hide_item(id) end
        menu:set_item_selectable(id, ours)
    end
    menu:select_item_by_id(2)
end

local m = ui:create_menu("types.end_game", {name = name})
types.menus[name] = {back = continue, first = 2}
types.items[name] = {
    [100] = {text = "FE_END_GAME_TITLE"},
    [1] = {value = function() return game:GetEndGameMessage() or "" end},
    [2] = {label = function() return game:GetEndGameButtonLabels() end, on_activate = continue},
    [REMATCH] = {text = "FE_END_GAME_REMATCH", on_activate = rematch},
    [OTHER_DECK] = {text = "FE_END_GAME_OTHER_DECK", on_activate = otherDeck},
}
picture.add_items(m)
m:add_items({
    {script = "types.button", id = REMATCH, x = 440, y = 460, w = 400, h = 64, is_selectable = true},
    {script = "types.button", id = OTHER_DECK, x = 440, y = 540, w = 400, h = 64, is_selectable = true},
})
m:select_item_by_id(2)
return m
