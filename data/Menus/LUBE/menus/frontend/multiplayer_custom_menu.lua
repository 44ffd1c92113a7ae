-- Finding a match: its game type, Search lists the lobbies that fit this machine (ten a page,
-- Next and Previous page through at most sixteen), a listed lobby is joined by activating it, and
-- the lobby screen opens; a search or a join that failed says why.
local name = "menus.frontend.multiplayer_custom_menu"
local mp = require("menus.multiplayer.net_menus")
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.multiplayer_custom_menu"] = screen
function screen.on_update(menu) types.refresh_values(menu) end
-- Right goes over to the results, left back to the buttons (the game type's list steps instead).
function screen.on_input(menu, input)
    local selected = menu:get_selected_item()
    local id = selected and selected:get_item_id() or 0
    if id > 1 and id < 200 and input:control_triggered(CONTROL_FRONTEND_RIGHT) then
        menu:select_item_by_id(201)
        return true
    end
    if id > 200 and input:control_triggered(CONTROL_FRONTEND_LEFT) then
        menu:select_item_by_id(2)
        return true
    end
    return class.on_input(menu, input)
end
local RESULTS = 10
local found = {page = 0, searched = false}
-- Result n of the shown page (1-10): the lobby's name, empty when the page has no such result.
local function resultName(n)
    if not found.searched or not mp.available() then return "" end
    return netLobby:GetServerName(n) or ""
end
local function search(item, menu)
    if not mp.prepare(name) then return end
    local code = net:FindMatch(16, 0)
    found.searched, found.page = true, 0
    mp.set_status(name, mp.code_text(code))
end
local function join(n)
    return function(item, menu)
        -- A row without a lobby says why it holds none.
        if resultName(n) == "" then
            mp.set_status(name, not mp.available() and "FE_MP_UNAVAILABLE" or not found.searched and "FE_MP_SEARCH_FIRST"
                                or "FE_MP_NO_LOBBY_HERE")
            return
        end
        local code = net:JoinSession(found.page * RESULTS + n, false)
        if not mp.joined(code) then
            mp.set_status(name, mp.code_text(code))
            return
        end
        mp.set_status(name, "")
        ui:push(require("menus.multiplayer.multiplayer_lobby"))
    end
end
-- A turn that has nowhere to go (no search yet, no page that way) says why on the status line.
local function page(step)
    return function(item, menu)
        if not mp.available() then
            mp.set_status(name, "FE_MP_UNAVAILABLE")
            return
        end
        if not found.searched then
            mp.set_status(name, "FE_MP_SEARCH_FIRST")
            return
        end
        local first = netLobby:GetActualServerIndexWithOffset(1)
        if step > 0 then netLobby:IncrementServerIndex() else netLobby:DecrementServerIndex() end
        if netLobby:GetActualServerIndexWithOffset(1) ~= first then
            found.page = found.page + step
            mp.set_status(name, "")
        else
            mp.set_status(name, step < 0 and "FE_NO_PAGE_BEFORE" or "FE_NO_PAGE_AFTER")
        end
    end
end
local function back(menu)
    found.searched = false
    ui:pop()
end
local entries = {
    {script = "types.list", text = "FE_MP_GAME_TYPE", choices = mp.game_types, x = 140, w = 480, step = 64},
    {text = "FE_MP_SEARCH", on_activate = search, x = 140, w = 480, step = 64},
    {text = "FE_MP_NEXT_PAGE", on_activate = page(1), x = 140, w = 480, step = 64},
    {text = "FE_MP_PREVIOUS_PAGE", on_activate = page(-1), x = 140, w = 480, step = 64},
    {text = "FE_BACK", on_activate = function(item, menu) back(menu) end, x = 140, w = 480, step = 64},
    {script = "types.value", x = 140, w = 480, step = 64, value = mp.status_line(name)},
}
-- The page's results beside the buttons, each a button showing its lobby's name.
local menu = types.make_menu(name, "FE_CUSTOM_MATCH_TITLE", entries, back, "types.multiplayer_custom_menu")
local rows = {}
for n = 1, RESULTS do
    local id = 200 + n
    types.items[name][id] = {label = function() return resultName(n) end, on_activate = join(n)}
    table.insert(rows, {script = "types.button", id = id, x = 680, y = 160 + (n - 1) * 52, w = 480, h = 48, is_selectable = true})
end
menu:add_items(rows)
return menu
