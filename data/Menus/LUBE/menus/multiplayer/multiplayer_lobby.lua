-- The lobby of a match: its four slots (who sits there and whether they are ready, else open,
-- closed or the computer's), Ready (this machine's player ready or not), Start (the host's, once
-- every seat is taken and every player is ready) and Leave, which leaves the lobby and goes back.
-- The status line says what the lobby waits for; Invite friends, under it, invites this player's
-- storefront friends into the lobby.
local name = "menus.multiplayer.multiplayer_lobby"
local mp = require("menus.multiplayer.net_menus")
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.multiplayer_lobby"] = screen
-- A session gone while the screen shows it, without its Leave (the network game left it: a host
-- that went with no host to follow in the lobby): back to the multiplayer menu, saying so. The
-- game itself brings the menus back, with its reason, from the ends it names (the host gone, a kick).
local function sessionGone()
    local menus = "menus.frontend.multiplayer_menu"
    mp.set_status(menus, "FE_MP_SESSION_ENDED")
    for _ = 1, 4 do
        local focus = ui:get_focus_menu()
        if not focus or focus:get_name() == menus then break end
        ui:pop()
    end
end
function screen.on_update(menu)
    local focus = ui:get_focus_menu()
    if focus and focus:get_name() == name and mp.available() and not net:IsMultiplayerGame() then return sessionGone() end
    types.refresh_values(menu)
end
-- Every seat taken and every player ready.
local function startable()
    local full = netLobby:AreAllSlotsFull()
    return full and netLobby:AreAllPlayerReady()
end
-- A Start or Invite friends that could not do what it says tells why on the status line, until the
-- selection moves on or a few seconds have passed (the line then says again what the lobby waits
-- for, which may have changed meanwhile).
local NOTICE_SECONDS = 4
local notice, noticeAt = nil, 0
local function waiting()
    if not mp.available() then return "" end
    if notice and ui:get_time() - noticeAt < NOTICE_SECONDS then return notice end
    notice = nil
    local key
    if net:IsHost() then
        key = startable() and "FE_MP_LOBBY_START_NOW" or "FE_MP_LOBBY_WAITING_PLAYERS"
    else
        key = "FE_MP_LOBBY_WAITING_HOST"
    end
    return ui:get_localised_string(key)
end
local function say(key, tail)
    notice, noticeAt = ui:get_localised_string(key) .. (tail and (" " .. tail) or ""), ui:get_time()
end
function screen.on_input(menu, input)
    for _, control in ipairs({CONTROL_FRONTEND_UP, CONTROL_FRONTEND_DOWN, CONTROL_FRONTEND_LEFT, CONTROL_FRONTEND_RIGHT}) do
        if control and input:control_triggered(control) then notice = nil end
    end
    return class.on_input(menu, input)
end
function screen.on_mouse_over_item(menu, item)
    if item and not item:is_selected() then notice = nil end
    class.on_mouse_over_item(menu, item)
end
function screen.on_push(menu)
    notice = nil
    class.on_push(menu)
end
local function ready(item, menu)
    notice = nil
    if mp.available() then NetSlot:ToggleStatus() end
end
local function start(item, menu)
    if not mp.available() then return end
    if not net:IsHost() then return say("FE_MP_START_HOST_ONLY") end
    if not startable() then return say("FE_MP_START_NOT_YET") end
    notice = nil
    netLobby:StartGame()
end
local invited = {[-1] = "FE_MP_INVITE_NO_PROFILE", [-2] = "FE_MP_INVITE_NOT_LISTED", [0] = "FE_MP_INVITE_NONE"}
local function invite(item, menu)
    if not mp.available() or not net:IsMultiplayerGame() then return end
    local n = tonumber(netLobby:InviteFriend()) or -2
    if invited[n] then say(invited[n]) else say("FE_MP_INVITE_SENT", tostring(n)) end
end
local function leave(menu)
    notice = nil
    if mp.available() then netLobby:leavingLobby() end
    ui:pop()
end
-- One column that fits the screen whole (a column past its foot scrolls, and Invite friends would
-- be out of sight until walked to).
return types.make_menu(name, "FE_MP_LOBBY_TITLE", {
    {script = "types.value", x = 190, w = 900, y = 160, h = 40, value = mp.slot_line(1)},
    {script = "types.value", x = 190, w = 900, y = 205, h = 40, value = mp.slot_line(2)},
    {script = "types.value", x = 190, w = 900, y = 250, h = 40, value = mp.slot_line(3)},
    {script = "types.value", x = 190, w = 900, y = 295, h = 40, value = mp.slot_line(4)},
    {text = "FE_MP_READY_TOGGLE", y = 350, on_activate = ready},
    {text = "FE_MP_START", y = 420, on_activate = start},
    {text = "FE_MP_LEAVE", y = 490, on_activate = function(item, menu) leave(menu) end},
    {script = "types.value", x = 190, w = 900, y = 558, h = 40, value = waiting},
    {text = "FE_MP_INVITE", y = 606, on_activate = invite},
}, leave, "types.multiplayer_lobby")
