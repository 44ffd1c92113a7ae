-- A quick match: its game type, then Play searches for the lobbies that fit and joins the first
-- that takes this player (the automatic join tries the first five results); when no lobby was
-- waiting it hosts one of that type instead, for others' quick matches to find. Either way the
-- lobby screen opens; a search, join or host that failed says why.
local name = "menus.frontend.multiplayer_quick_play_menu"
local mp = require("menus.multiplayer.net_menus")
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.multiplayer_quick_play_menu"] = screen
function screen.on_update(menu) types.refresh_values(menu) end
-- FindMatch's quick-match search (the lobbies of the chosen game type).
local SEARCH_QUICK = 16
local FOUND, NONE_FOUND = 2, 5
local function play(item, menu)
    if not mp.prepare(name) then return end
    local code = net:FindMatch(SEARCH_QUICK, 0)
    if code == NONE_FOUND then return mp.host(name) end
    if code ~= FOUND then
        mp.set_status(name, mp.code_text(code))
        return
    end
    code = net:JoinSession(1, true)
    -- Every lobby found refused this player (full, gone, another content): host one instead.
    if code == NONE_FOUND then return mp.host(name) end
    if not mp.joined(code) then
        mp.set_status(name, mp.code_text(code))
        return
    end
    mp.set_status(name, "")
    ui:push(require("menus.multiplayer.multiplayer_lobby"))
end
local function back(menu) ui:pop() end
return types.make_menu(name, "FE_MP_QUICK_TITLE", {
    {script = "types.list", text = "FE_MP_GAME_TYPE", choices = mp.game_types},
    {text = "FE_MP_QUICK_START", on_activate = play},
    {text = "FE_BACK", on_activate = function(item, menu) back(menu) end},
    {script = "types.value", x = 190, w = 900, value = mp.status_line(name)},
}, back, "types.multiplayer_quick_play_menu")
