-- Finding a match: its game type, Search lists the lobbies that fit this machine (ten a page,
-- Next and Previous page through at most sixteen), a listed lobby is joined by activating it, and
-- the lobby screen opens; a search or a join that failed says why. The rows show once a search
-- has been made: Right from the buttons goes to the first that holds a lobby, Up and Down walk
-- those, Left goes back to Search.
local name = "menus.frontend.multiplayer_custom_menu"
local mp = require("menus.multiplayer.net_menus")
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.multiplayer_custom_menu"] = screen
local RESULTS = 10
local SEARCH = 2
local found = {page = 0, searched = false}
-- Result n of the shown page (1-10): the lobby's name, empty when the page has no such result.
local function resultName(n)
    if not found.searched or not mp.available() then return "" end
    return netLobby:GetServerName(n) or ""
end
-- The rows show once a search has been made (before one there is nothing to list); the keys pass
-- over those without a lobby, and the selection leaves a row that lost its lobby.
local function showRows(menu)
    local shown = found.searched and mp.available()
    for n = 1, RESULTS do
        if shown then menu:show_item(200 + n) else menu:hide_item(200 + n) end
    end
    local selected = menu:get_selected_item()
    local id = selected and selected:get_item_id() or 0
    if id > 200 and resultName(id - 200) == "" then menu:select_item_by_id(SEARCH) end
end
local function firstRow()
    for n = 1, RESULTS do
        if resultName(n) ~= "" then return 200 + n end
    end
    return nil
end
function screen.on_push(menu)
    class.on_push(menu)
    showRows(menu)
end
function screen.on_update(menu)
    showRows(menu)
    types.refresh_values(menu)
end
function screen.on_input(menu, input)
    local selected = menu:get_selected_item()
    local id = selected and selected:get_item_id() or 0
    if id > 200 then
        local function walk(step)
            local n = id - 200 + step
            while n >= 1 and n <= RESULTS and resultName(n) == "" do n = n + step end
            if n >= 1 and n <= RESULTS then
                menu:select_item_by_id(200 + n)
                types.play_sound("move")
            end
            return true
        end
        if input:control_triggered(CONTROL_FRONTEND_UP) then return walk(-1) end
        if input:control_triggered(CONTROL_FRONTEND_DOWN) then return walk(1) end
        if input:control_triggered(CONTROL_FRONTEND_LEFT) then
            menu:select_item_by_id(SEARCH)
            types.play_sound("move")
            return true
        end
    elseif id > 1 and input:control_triggered(CONTROL_FRONTEND_RIGHT) then
        local row = firstRow()
        if row then
            menu:select_item_by_id(row)
            types.play_sound("move")
        elseif not found.searched then
            mp.set_status(name, mp.available() and "FE_MP_SEARCH_FIRST" or "FE_MP_UNAVAILABLE")
        end
        return true
    end
    return class.on_input(menu, input)
end
local function search(item, menu)
    if not mp.prepare(name) then return end
    local code = net:FindMatch(16, 0)
    found.searched, found.page = true, 0
    mp.set_status(name, mp.code_text(code))
end
local function join(n)
    return function(item, menu)
        -- A row without a lobby says so.
        if resultName(n) == "" then
            mp.set_status(name, "FE_MP_NO_LOBBY_HERE")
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
