-- The multiplayer menu: host a match (its set-up, then the lobby), find one (the search and its
-- results, then the lobby), a quick match (the first lobby that fits, else one of our own), Back.
-- Each way in marks itself in the menus' properties ("create_match", "find_match",
-- "quick_match"), so the game brings the player back to the same screen after a match. Without
-- the network game it says so and offers only Back. A session that ended under the lobby (the
-- host gone, this player kicked) comes back here, and the status line says why.
local name = "menus.frontend.multiplayer_menu"
local mp = require("menus.multiplayer.net_menus")
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.multiplayer_menu"] = screen
function screen.on_update(menu)
    -- The game's reason for a session that ended under the lobby: shown once, until the next try.
    local ended = properties.net_end_message
    if ended ~= nil and ended ~= "" then
        mp.set_status(name, ended)
        properties.net_end_message = ""
    end
    types.refresh_values(menu)
end
local function back(menu) ui:pop() end
local ways = {"create_match", "find_match", "quick_match"}
local function open(screenName, way)
    return function(item, menu)
        if not mp.available() then
            mp.set_status(name, "FE_MP_UNAVAILABLE")
            return
        end
        mp.set_status(name, "")
        -- A match's record is kept in the profile: without one the person is asked first (and
        -- may go on without saving).
        require("menus.dialog.dlg_profile").guard(function()
            for _, flag in ipairs(ways) do properties[flag] = (flag == way) end
            ui:push(require(screenName))
        end, true)
    end
end
return types.make_menu(name, "FE_MULTIPLAYER_TITLE", {
    {text = "FE_MP_HOST", on_activate = open("menus.frontend.multiplayer_host_menu", "create_match")},
    {text = "FE_MP_FIND", on_activate = open("menus.frontend.multiplayer_custom_menu", "find_match")},
    {text = "FE_MP_QUICK", on_activate = open("menus.frontend.multiplayer_quick_play_menu", "quick_match")},
    {text = "FE_BACK", on_activate = function(item, menu) back(menu) end},
    {script = "types.value", x = 190, w = 900, value = mp.status_line(name)},
}, back, "types.multiplayer_menu")
