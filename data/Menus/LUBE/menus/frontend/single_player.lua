-- The single-player menu: the Cinder Road campaign, the tutorial's lessons, Back. A campaign duel
-- or a lesson that is left comes back here, and the screen that started it opens again on top.
local name = "menus.frontend.single_player"
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.single_player"] = screen
local function back(menu) ui:pop() end
local screens = {campaign = "menus.frontend.campaign", tutorial = "menus.frontend.tutorial_menu"}
function screen.on_push(menu)
    class.on_push(menu)
    local again = singleplayer and singleplayer:TakeReturnScreen()
    if again and screens[again] then ui:push(require(screens[again])) end
end
function screen.on_update(menu) types.refresh_values(menu) end
return types.make_menu(name, "FE_SINGLE_PLAYER_TITLE", {
    {text = "FE_CAMPAIGN", on_activate = function(item, menu) ui:push(require("menus.frontend.campaign")) end},
    {text = "FE_TUTORIAL", on_activate = function(item, menu) ui:push(require("menus.frontend.tutorial_menu")) end},
    {text = "FE_BACK", on_activate = function(item, menu) back(menu) end},
}, back, "types.single_player")
