-- A screen of the front end that this game does not have yet: it says "not available" and
-- goes back.
local function back(menu) ui:pop() end
return types.make_menu("menus.frontend.multiplayer_menu", "FE_MULTIPLAYER_TITLE", {
    {script = "types.label", text = "FE_NOT_AVAILABLE"},
    {text = "FE_BACK", on_activate = function(item, menu) back(menu) end},
}, back)
