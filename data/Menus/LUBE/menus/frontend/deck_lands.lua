-- The deck editor's lands screen: the basic lands the deck adds to its cards, one row for each
-- kind. Left and right (or accept, one more; a click left of a row's middle, one fewer) change a
-- count, which makes the counts the player's own choice; "Work them out" gives back the counts
-- worked out for the deck's cards; Done or back returns to the editor. A count never takes the
-- deck over 99 cards.
local name = "menus.frontend.deck_lands"
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.deck_lands"] = screen

local MAX_LANDS = 60
local CARD_LIMIT = 99
local AUTO, DONE = 6, 7

deck_editor = deck_editor or {}
local state = deck_editor
local lands = {counts = {0, 0, 0, 0, 0}}
-- What the last "Work them out" did, on the mode line until the selection moves or a count changes.
local notice = nil

local function text(key) return ui:get_localised_string(key) end
local function read()
    local c = {DeckManager:GetLandCounts(state.uid or DeckManager:GetCurrentDeckUID())}
    lands.counts = {c[1] or 0, c[2] or 0, c[3] or 0, c[4] or 0, c[5] or 0}
    lands.total = c[6] or 0
end
-- The editor takes its counts again when it shows.
local function changed()
    read()
    state.changed = true
end
local function step(kind, by)
    local counts = lands.counts
    local value = counts[kind] + by
    if value < 0 or value > MAX_LANDS then return end
    if by > 0 and DeckManager:GetDeckSize() + lands.total + by > CARD_LIMIT then return end
    counts[kind] = value
    notice = nil
    local total = counts[1] + counts[2] + counts[3] + counts[4] + counts[5]
    DeckManager:SetLandsCounts(counts[1], counts[2], counts[3], counts[4], counts[5], total)
    changed()
end
local function automatic()
    if not DeckManager:HasManualLands() then
        notice = "FE_DECK_LANDS_ALREADY_AUTO"
        return
    end
    DeckManager:SetManualOrAutoLands(false, 0, 0, 0, 0, 0)
    changed()
    notice = "FE_DECK_LANDS_NOW_AUTO"
end
local function back(menu)
    state.changed = true
    ui:pop()
end

local function modeLine()
    if notice then return text(notice) end
    local manual = DeckManager:HasManualLands()
    return text(manual and "FE_DECK_LANDS_MANUAL" or "FE_DECK_LANDS_AUTOMATIC") .. "   " .. text("FE_DECK_LANDS_TOTAL") .. " " ..
        (lands.total or 0) .. "   " .. text("FE_DECK_CARDS_TOTAL") .. " " .. (DeckManager:GetDeckSize() + (lands.total or 0))
end

function screen.on_push(menu)
    notice = nil
    read()
    class.on_push(menu)
    menu:select_item_by_id(1)
end
function screen.on_update(menu) types.refresh_values(menu) end

local function selectedId(menu)
    local item = menu:get_selected_item()
    return item and item:get_item_id() or 1
end
function screen.on_input(menu, input)
    local id = selectedId(menu)
    local function triggered(name) return _G[name] and input:control_triggered(_G[name]) end
    for _, control in ipairs({"CONTROL_FRONTEND_UP", "CONTROL_FRONTEND_DOWN", "CONTROL_FRONTEND_LEFT", "CONTROL_FRONTEND_RIGHT"}) do
        if triggered(control) then notice = nil end
    end
    if triggered("CONTROL_FRONTEND_UP") then
        menu:select_item_by_id(id >= AUTO and 5 or math.max(1, id - 1))
        return true
    end
    if triggered("CONTROL_FRONTEND_DOWN") then
        if id < AUTO then menu:select_item_by_id(id + 1) end
        return true
    end
    for _, pair in ipairs({{"CONTROL_FRONTEND_LEFT", -1}, {"CONTROL_FRONTEND_RIGHT", 1}}) do
        if triggered(pair[1]) then
            if id < AUTO then step(id, pair[2]) else menu:select_item_by_id(pair[2] < 0 and AUTO or DONE) end
            return true
        end
    end
    if triggered("CONTROL_FRONTEND_ACCEPT") then menu:activate_selected_item() return true end
    if triggered("CONTROL_FRONTEND_BACK") then back(menu) return true end
    return false
end

function screen.on_mouse_over_item(menu, item)
    if item and not item:is_selected() then notice = nil end
    class.on_mouse_over_item(menu, item)
end

local m = ui:create_menu("types.deck_lands", {name = name})
types.menus[name] = {back = back, first = 1}
local entries = {
    [100] = {text = "FE_DECK_LANDS_TITLE"},
    [101] = {value = modeLine},
    [AUTO] = {text = "FE_DECK_LANDS_AUTO_BUTTON", on_activate = function(item, menu) automatic() end},
    [DONE] = {text = "FE_DONE", on_activate = function(item, menu) back(menu) end},
}
for kind = 1, 5 do
    entries[kind] = {label = function() return text("FE_DECK_LAND_" .. (kind - 1)) .. ": " .. lands.counts[kind] end,
                     on_activate = function(item, menu) step(kind, types.clicked_way(item)) end}
end
types.items[name] = entries
local items = {
    {script = "types.label", id = 100, x = 340, y = 50, w = 600, h = 64},
    {script = "types.value", id = 101, x = 140, y = 125, w = 1000, h = 50},
    {script = "types.button", id = AUTO, x = 320, y = 580, w = 300, h = 64, is_selectable = true},
    {script = "types.button", id = DONE, x = 660, y = 580, w = 300, h = 64, is_selectable = true},
}
for kind = 1, 5 do
    table.insert(items, {script = "types.button", id = kind, x = 440, y = 200 + (kind - 1) * 72, w = 400, h = 60, is_selectable = true})
end
m:add_items(items)
m:select_item_by_id(1)
return m
