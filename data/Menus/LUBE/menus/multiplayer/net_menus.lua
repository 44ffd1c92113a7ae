-- What the multiplayer screens share: the network game's script objects ("net", "netLobby",
-- "NetSlot", published by the game when its network game started; absent without one), the game
-- types a match may have, the status line each screen shows, and the lobby's slot lines.
net_menus = net_menus or {status = {}}
local m = net_menus

-- The network game runs and its objects are there.
function m.available() return net ~= nil and netLobby ~= nil and NetSlot ~= nil end

-- The game types a match is hosted or searched with: free-for-all of 2, 3 or 4 players and the
-- two-headed game (two teams of two).
m.game_types = {
    {text = "FE_MP_TYPE_FFA_2", number = 2},
    {text = "FE_MP_TYPE_FFA_3", number = 3},
    {text = "FE_MP_TYPE_FFA_4", number = 4},
    {text = "FE_MP_TYPE_2HG", number = 5},
}
-- The game type a screen's choice list (item id) shows.
function m.chosen_type(menuName, id)
    local s = types.items[menuName][id]
    local c = s.choices[s.index or 1]
    return c and c.number or 2
end

-- Readies an unranked match of the game type a screen's list (item 1) shows; false, with the
-- screen's status saying why, when the network game is not there.
function m.prepare(menuName)
    if not m.available() then
        m.set_status(menuName, "FE_MP_UNAVAILABLE")
        return false
    end
    net:SetGameType(m.chosen_type(menuName, 1))
    net:SetNetworkMatchType(0)
    return true
end

-- Hosts the readied match and opens the lobby screen; a lobby that could not be made says why.
function m.host(menuName)
    local code = net:HostMatch(0)
    if code ~= 1 then
        m.set_status(menuName, m.code_text(code))
        return
    end
    m.set_status(menuName, "")
    ui:push(require("menus.multiplayer.multiplayer_lobby"))
end

-- The text each connection-status code of hosting, searching and joining shows.
local codes = {
    [1] = "FE_MP_STATUS_CREATED", [2] = "FE_MP_STATUS_FOUND", [3] = "FE_MP_STATUS_CONNECTION_FAILED",
    [4] = "FE_MP_STATUS_SERVER_FAILED", [5] = "FE_MP_STATUS_NONE_FOUND", [6] = "FE_MP_STATUS_JOIN_FAILED",
    [7] = "FE_MP_STATUS_JOINED", [10] = "FE_MP_STATUS_JOINED", [11] = "FE_MP_STATUS_JOINED", [12] = "FE_MP_STATUS_JOINED",
    [13] = "FE_MP_STATUS_JOINED", [14] = "FE_MP_STATUS_CONTENT_MISSING", [15] = "FE_MP_STATUS_CONNECTION_FAILED",
    [17] = "FE_MP_STATUS_SESSION_FULL",
}
function m.code_text(code) return codes[code] or "FE_MP_STATUS_FAILED" end
-- A join that took this machine into the lobby (plain, two-headed, planar, sealed, a team).
function m.joined(code) return code == 7 or (code >= 10 and code <= 13) end

-- The status line of a screen: its text key (empty: none), set by the screen's actions.
function m.set_status(menuName, key) m.status[menuName] = key end
function m.status_line(menuName)
    return function()
        local key = m.status[menuName]
        return (key and key ~= "") and ui:get_localised_string(key) or ""
    end
end

-- The lobby's slot n (1-4) as one line: who sits there (this machine's player marked, ready or
-- not), else whether it is open, closed or the computer's.
local empty = {[1] = "FE_MP_SLOT_CLOSED", [2] = "FE_MP_SLOT_PRIVATE", [4] = "FE_MP_SLOT_COMPUTER"}
function m.slot_line(n)
    return function()
        if not m.available() then return "" end
        local head = ui:get_localised_string("FE_MP_SLOT") .. " " .. n .. ": "
        if netLobby:CurrentSlotOccupied(n) then
            local name = netLobby:GetPlayerName(n) or ""
            local line = head .. name
            if netLobby:IsPlayerLocal(n) then line = line .. " (" .. ui:get_localised_string("FE_MP_YOU") .. ")" end
            return line .. " - " .. ui:get_localised_string(NetSlot:IsPlayerReady(n) and "FE_MP_READY" or "FE_MP_NOT_READY")
        end
        local kind = netLobby:GetSlotType(n)
        return head .. ui:get_localised_string(empty[kind] or "FE_MP_SLOT_OPEN")
    end
end
return m
