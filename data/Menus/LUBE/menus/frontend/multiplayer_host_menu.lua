-- Hosting a match: its game type, then Host makes the lobby (an unranked match of players) and
-- opens the lobby screen; a lobby that could not be made says why.
local name = "menus.frontend.multiplayer_host_menu"
local mp = require("menus.multiplayer.net_menus")
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.multiplayer_host_menu"] = screen
function screen.on_update(menu) types.refresh_values(menu) end
local function host(item, menu)
    if mp.prepare(name) then mp.host(name) end
end
local function back(menu) ui:pop() end
return types.make_menu(name, "FE_MP_HOST_TITLE", {
    {script = "types.list", text = "FE_MP_GAME_TYPE", choices = mp.game_types},
    {text = "FE_MP_HOST_START", on_activate = host},
    {text = "FE_BACK", on_activate = function(item, menu) back(menu) end},
    {script = "types.value", x = 190, w = 900, value = mp.status_line(name)},
}, back, "types.multiplayer_host_menu")
