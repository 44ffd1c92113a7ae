-- The multiplayer menu: host a match (its set-up, then the lobby), find one (the search and its
-- results, then the lobby), Back. Without the network game it says so and offers only Back.
local name = "menus.frontend.multiplayer_menu"
local mp = require("menus.multiplayer.net_menus")
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.multiplayer_menu"] = screen
function screen.on_update(menu) types.refresh_values(menu) end
local function back(menu) ui:pop() end
local function open(screenName)
    return function(item, menu)
        if not mp.available() then
            mp.set_status(name, "FE_MP_UNAVAILABLE")
            return
        end
        mp.set_status(name, "")
        ui:push(require(screenName))
    end
end
return types.make_menu(name, "FE_MULTIPLAYER_TITLE", {
    {text = "FE_MP_HOST", on_activate = open("menus.frontend.multiplayer_host_menu")},
    {text = "FE_MP_FIND", on_activate = open("menus.frontend.multiplayer_custom_menu")},
    {text = "FE_BACK", on_activate = function(item, menu) back(menu) end},
    {script = "types.value", x = 190, w = 900, value = mp.status_line(name)},
}, back, "types.multiplayer_menu")
