-- The lobby of a match: its four slots (who sits there and whether they are ready, else open,
-- closed or the computer's), Ready (this machine's player ready or not), Start (the host's, once
-- every seat is taken and every player is ready) and Leave, which leaves the lobby and goes back.
-- The status line says what the lobby waits for.
local name = "menus.multiplayer.multiplayer_lobby"
local mp = require("menus.multiplayer.net_menus")
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.multiplayer_lobby"] = screen
function screen.on_update(menu) types.refresh_values(menu) end
-- Every seat taken and every player ready.
local function startable()
    local full = netLobby:AreAllSlotsFull()
    return full and netLobby:AreAllPlayerReady()
end
local function waiting()
    if not mp.available() then return "" end
    local key
    if net:IsHost() then
        key = startable() and "FE_MP_LOBBY_START_NOW" or "FE_MP_LOBBY_WAITING_PLAYERS"
    else
        key = "FE_MP_LOBBY_WAITING_HOST"
    end
    return ui:get_localised_string(key)
end
local function ready(item, menu)
    if mp.available() then NetSlot:ToggleStatus() end
end
local function start(item, menu)
    if not mp.available() or not net:IsHost() or not startable() then return end
    netLobby:StartGame()
end
local function leave(menu)
    if mp.available() then netLobby:leavingLobby() end
    ui:pop()
end
return types.make_menu(name, "FE_MP_LOBBY_TITLE", {
    {script = "types.value", x = 190, w = 900, step = 60, value = mp.slot_line(1)},
    {script = "types.value", x = 190, w = 900, step = 60, value = mp.slot_line(2)},
    {script = "types.value", x = 190, w = 900, step = 60, value = mp.slot_line(3)},
    {script = "types.value", x = 190, w = 900, step = 60, value = mp.slot_line(4)},
    {text = "FE_MP_READY_TOGGLE", step = 60, on_activate = ready},
    {text = "FE_MP_START", step = 60, on_activate = start},
    {text = "FE_MP_LEAVE", step = 60, on_activate = function(item, menu) leave(menu) end},
    {script = "types.value", x = 190, w = 900, step = 60, value = waiting},
}, leave, "types.multiplayer_lobby")
