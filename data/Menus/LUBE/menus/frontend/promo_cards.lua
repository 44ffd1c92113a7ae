-- The promotional cards: every card the decks' promotional unlocks offer, in their unlock order,
-- twelve to a page (two rows of six), with the pages and Back below them. The deck manager lays
-- them out in its promotional mode; each card is its card part in a custom container, drawn by
-- the card view. Back leaves the mode again, so the deck editor finds the decks as before.
local name = "menus.frontend.promo_cards"
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.promo_cards"] = screen

local COLUMNS, ROWS = 6, 2
local PER_PAGE = COLUMNS * ROWS
local CARD_W, CARD_H, GAP = 150, 210, 20
local GRID_X, GRID_Y = 140, 165
local BUTTON_W, BUTTON_GAP, BUTTON_Y = 200, 40, 636
local PREVIOUS, NEXT, BACK = PER_PAGE + 1, PER_PAGE + 2, PER_PAGE + 3

local state = {page = 1, count = nil}
local boxes = {}

local function text(key) return ui:get_localised_string(key) end
local function loaded() return not DeckManager:isLoading() end
local function pageCount() return math.max(1, math.ceil((state.count or 0) / PER_PAGE)) end

-- Previous and Next are there only while there is more than one page; otherwise the line above
-- the cards says how many there are (or that there are none) and Back is the one button.
local function paging() return state.count ~= nil and pageCount() > 1 end
local function showPaging()
    local menu = state.menu
    if not menu then return end
    local shown = paging()
    for _, id in ipairs({PREVIOUS, NEXT}) do
        if shown then menu:show_item(id) else menu:hide_item(id) end
        menu:set_item_selectable(id, shown)
    end
    if not shown then menu:select_item_by_id(BACK) end
end

-- The manager hands each promotional part out once until its used marks are cleared: the count
-- takes them all, then the page takes its own.
local function fill()
    state.count = nil
    if loaded() then
        DeckManager:ResetUsedInDeckManager()
        local n = 0
        while DeckManager:GetPromoCardCustomPart(n) ~= nil do n = n + 1 end
        state.count = n
        DeckManager:ResetUsedInDeckManager()
    end
    state.page = math.min(math.max(state.page, 1), pageCount())
    showPaging()
    for id, box in pairs(boxes) do
        local part = nil
        local n = (state.page - 1) * PER_PAGE + id - 1
        if state.count and n < state.count then part = DeckManager:GetPromoCardCustomPart(n) end
        box:set_content(part)
    end
end
local function page(step)
    state.page = state.page + step
    fill()
end
local function back(menu)
    if not loaded() then return end
    for _, box in pairs(boxes) do box:set_content(nil) end
    DeckManager:SetPromoMode(false)
    DeckManager:onHide()
    frontend:activateFrontendViewport()
    ui:pop()
end

local card = {}
function card.initialise(item, menu)
    local box = item:create_custom_container()
    box:set_size(item:get_width(), item:get_height())
    boxes[item:get_item_id()] = box
end
package.loaded["types.promo_card"] = card

local function infoLine()
    if not state.count then return text("FE_DECK_LOADING") end
    if state.count == 0 then return text("FE_PROMO_NONE") end
    if pageCount() == 1 then return text("FE_PROMO_COUNT") .. " " .. state.count end
    return text("FE_PROMO_COUNT") .. " " .. state.count .. "   " .. text("FE_DECK_PAGE") .. " " .. state.page .. "/" .. pageCount()
end

function screen.on_push(menu)
    frontend:deactivateFrontendViewport()
    state.page, state.count, state.menu = 1, nil, menu
    DeckManager:SetPromoMode(true)
    DeckManager:load()
    class.on_push(menu)
    menu:select_item_by_id(BACK)
    fill()
end
function screen.on_update(menu)
    if loaded() and not state.count then fill() end
    types.refresh_values(menu)
end
function screen.on_input(menu, input)
    local function triggered(control) return _G[control] and input:control_triggered(_G[control]) end
    local id = menu:get_selected_item() and menu:get_selected_item():get_item_id() or BACK
    if triggered("CONTROL_FRONTEND_LEFT") then
        if paging() then menu:select_item_by_id(math.max(PREVIOUS, id - 1)) end
        return true
    end
    if triggered("CONTROL_FRONTEND_RIGHT") then
        if paging() then menu:select_item_by_id(math.min(BACK, id + 1)) end
        return true
    end
    if triggered("CONTROL_FRONTEND_PAGE_UP") then
        if paging() then page(-1) end
        return true
    end
    if triggered("CONTROL_FRONTEND_PAGE_DOWN") then
        if paging() then page(1) end
        return true
    end
    if triggered("CONTROL_FRONTEND_ACCEPT") then menu:activate_selected_item() return true end
    if triggered("CONTROL_FRONTEND_BACK") then back(menu) return true end
    return false
end

local m = ui:create_menu("types.promo_cards", {name = name})
types.menus[name] = {back = back, first = BACK}
types.items[name] = {
    [100] = {text = "FE_PROMO_TITLE"},
    [101] = {value = infoLine},
    [PREVIOUS] = {text = "FE_DECK_PREVIOUS", on_activate = function(item, menu) page(-1) end},
    [NEXT] = {text = "FE_DECK_NEXT", on_activate = function(item, menu) page(1) end},
    [BACK] = {text = "FE_BACK", on_activate = function(item, menu) back(menu) end},
}
local items = {
    {script = "types.label", id = 100, x = 340, y = 14, w = 600, h = 52},
    {script = "types.value", id = 101, x = 240, y = 66, w = 800, h = 40},
}
for id = 1, PER_PAGE do
    local row, column = math.floor((id - 1) / COLUMNS), (id - 1) % COLUMNS
    table.insert(items, {script = "types.promo_card", id = id, x = GRID_X + column * (CARD_W + GAP),
                         y = GRID_Y + row * (CARD_H + GAP), w = CARD_W, h = CARD_H, is_selectable = false})
end
for b = 0, 2 do
    table.insert(items, {script = "types.button", id = PREVIOUS + b, x = 280 + b * (BUTTON_W + BUTTON_GAP), y = BUTTON_Y,
                         w = BUTTON_W, h = 64, is_selectable = true})
end
m:add_items(items)
m:select_item_by_id(BACK)
return m
