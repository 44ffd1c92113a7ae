-- The sealed editor: the cards of the current sealed slot, twelve to a page (two rows of six),
-- either the deck (by mana cost) or the pool, the opened boosters' cards the deck does not hold.
-- Accept (or a click) on a card moves it across. Below the cards: which list is shown, the
-- pages, "Open a booster" (the slot's next booster joins the pool, and the pool is saved with
-- it: an opened booster is never closed again), "Build for me" (the computer makes a deck of 40
-- from the pool, keeping the cards the player put in and choosing the basic lands), Save and
-- Back, which leaves unsaved moves behind. The line above the cards counts the deck, its lands,
-- the pool and the boosters left, and says whether the deck can be played (40 cards with its
-- lands). Each card is the deck manager's card part in a custom container, drawn by the card view.
local name = "menus.frontend.sealed_editor"
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.sealed_editor"] = screen

local COLUMNS, ROWS = 6, 2
local PER_PAGE = COLUMNS * ROWS
local CARD_W, CARD_H, GAP = 150, 210, 20
local GRID_X, GRID_Y = 140, 165
local BUTTON_W, BUTTON_GAP, BUTTON_Y = 150, 15, 636
local FIRST_BUTTON = PER_PAGE + 1
local BUTTONS = 7
local SWITCH, PREVIOUS, NEXT, OPEN, BUILD, SAVE, BACK = FIRST_BUTTON, FIRST_BUTTON + 1, FIRST_BUTTON + 2, FIRST_BUTTON + 3,
    FIRST_BUTTON + 4, FIRST_BUTTON + 5, FIRST_BUTTON + 6

sealed_editor = sealed_editor or {}
local state = sealed_editor
local boxes = {}  -- card slot id -> its custom container
local frames = {} -- card slot id -> the edges lit while it is selected

local function text(key) return ui:get_localised_string(key) end
local function loaded() return not DeckManager:isLoading() end
-- The card part of entry n (1-based) of the list shown.
local function partOf(n, pool)
    if pool then return DeckManager:GetSealedCustomCard_Sideboard(n) end
    return DeckManager:GetSealedCustomCard_Main(n)
end
local function countOf(pool)
    local n = 0
    while select(2, partOf(n + 1, pool)) ~= nil do n = n + 1 end
    return n
end
local function listSize() return state.sizes and state.sizes[state.pool and 2 or 1] or 0 end
local function pageCount() return math.max(1, math.ceil(listSize() / PER_PAGE)) end

local function fill()
    if loaded() then state.sizes = {countOf(false), countOf(true)} else state.sizes = nil end
    state.page = math.min(math.max(state.page or 1, 1), pageCount())
    for id, box in pairs(boxes) do
        local part = nil
        if loaded() then part = partOf((state.page - 1) * PER_PAGE + id, state.pool) end
        box:set_content(part)
    end
end

local EDGE = 6
local function edges(item, shown)
    for _, edge in ipairs(frames[item:get_item_id()] or {}) do
        if shown then edge:show() else edge:hide() end
    end
end
local card = {}
function card.initialise(item, menu)
    local w, h = item:get_width(), item:get_height()
    local list = {}
    for _, e in ipairs({{-EDGE, -EDGE, w + 2 * EDGE, EDGE}, {-EDGE, h, w + 2 * EDGE, EDGE}, {-EDGE, 0, EDGE, h}, {w, 0, EDGE, h}}) do
        local edge = item:create_graphic()
        edge:set_image("Images\\button_lit")
        edge:set_position(e[1], e[2])
        edge:set_size(e[3], e[4])
        edge:hide()
        table.insert(list, edge)
    end
    frames[item:get_item_id()] = list
    local box = item:create_custom_container()
    box:set_size(w, h)
    boxes[item:get_item_id()] = box
end
function card.on_select(item, menu) edges(item, true) end
function card.on_deselect(item, menu) edges(item, false) end
function card.on_activate(item, menu)
    if not loaded() or state.building then return end
    local n = (state.page - 1) * PER_PAGE + item:get_item_id()
    if n > listSize() then return end
    local moved
    if state.pool then moved = DeckManager:MoveToMainDeck(n - 1) else moved = DeckManager:MoveToSideboard(n - 1) end
    if moved then
        DeckManager:RefreshPools()
        state.message = nil
    else
        state.message = "FE_DECK_CANNOT_CHANGE"
    end
    fill()
end
package.loaded["types.sealed_card"] = card

local function show(pool)
    state.pool = pool
    state.page = 1
    fill()
end
local function page(step)
    state.page = (state.page or 1) + step
    fill()
end
-- The basic lands the deck adds to its cards.
local function basicLands() return select(6, DeckManager:GetLandCounts()) or 0 end
local function boostersLeft() return DeckManager:GetSlotBoosterCount(state.slot or DeckManager:GetCurrentSlot() or 0) end
local function openBooster()
    if not loaded() or state.building then return end
    if boostersLeft() <= 0 then
        state.message = "FE_SEALED_NO_BOOSTERS"
        return
    end
    local before = DeckManager:GetDeckSideSize()
    DeckManager:OpenSealedBooster()
    DeckManager:RefreshPools()
    -- Without a sealed pool definition the slot's boosters are empty: nothing was opened.
    if DeckManager:GetDeckSideSize() == before then
        state.message = "FE_SEALED_NO_POOL"
        return
    end
    DeckManager:SetDeckSavePoint()
    state.message = "FE_SEALED_OPENED"
    show(true)
end
local function build()
    if not loaded() or state.building then return end
    if countOf(true) + countOf(false) == 0 then
        state.message = "FE_SEALED_EMPTY_POOL"
        return
    end
    state.building = true
    state.message = "FE_SEALED_BUILDING"
    properties.refresh_deck_manager = false
    -- The cards the player put in stay; the builder adds to them.
    DeckManager:AutoBuild_Deck(true)
end
local function save()
    if not loaded() or state.building then return end
    DeckManager:SetDeckSavePoint()
    state.message = "FE_DECK_SAVED"
end
local function back(menu)
    if not loaded() or state.building then return end
    if state.filled and not DeckManager:HasSaved() then DeckManager:RestoreDeckSavePoint() end
    DeckManager:DestroySealedThread()
    for _, box in pairs(boxes) do box:set_content(nil) end
    DeckManager:onHide()
    frontend:activateFrontendViewport()
    ui:pop()
end

local function infoLine()
    if not loaded() or not state.sizes then return text("FE_DECK_LOADING") end
    local line = text(state.pool and "FE_SEALED_SHOWING_POOL" or "FE_SEALED_SHOWING_DECK") .. "   " .. text("FE_DECK_PAGE") .. " " ..
        state.page .. "/" .. pageCount() .. "   " .. text("FE_DECK_MAIN") .. " " .. DeckManager:GetDeckSize() .. " + " ..
        basicLands() .. " " .. text("FE_DECK_LANDS") .. "   " .. text("FE_SEALED_POOL_CARDS") .. " " ..
        DeckManager:GetDeckSideSize() .. "   " .. text("FE_SEALED_BOOSTERS") .. " " .. boostersLeft()
    if DeckManager:IsDeckPlayable(state.slot or 0) then line = line .. "   " .. text("FE_SEALED_PLAYABLE") end
    return line
end
local function messageLine()
    if state.message then return text(state.message) end
    if loaded() and state.filled and not DeckManager:HasSaved() then return text("FE_DECK_UNSAVED") end
    return ""
end
local function titleLine()
    local slot = state.slot or 0
    local deckName = DeckManager:SealedDeckName(slot)
    if deckName == nil or deckName == "" then return text("FE_SEALED_POOL") .. " " .. (slot + 1) end
    return deckName
end

function screen.on_push(menu)
    frontend:deactivateFrontendViewport()
    state.pool, state.page, state.message, state.filled, state.sizes, state.building = false, 1, nil, false, nil, false
    class.on_push(menu)
    menu:select_item_by_id(1)
    fill()
end
function screen.on_update(menu)
    if loaded() and not state.filled then
        state.filled = true
        DeckManager:SetDeckSavePoint()
        -- A pool with no card in the deck yet is what the player starts from.
        if countOf(false) == 0 then state.pool = true end
        fill()
    end
    -- The builder's deck is in once the manager has refreshed its lists with it.
    if state.building and properties.refresh_deck_manager then
        state.building = false
        properties.refresh_deck_manager = false
        DeckManager:DestroySealedThread()
        state.message = "FE_SEALED_BUILT"
        show(false)
    end
    types.refresh_values(menu)
end

local function selectedId(menu)
    local item = menu:get_selected_item()
    return item and item:get_item_id() or 1
end
local function neighbour(id, dx, dy)
    if id <= PER_PAGE then
        local row, column = math.floor((id - 1) / COLUMNS), (id - 1) % COLUMNS
        if dy > 0 and row == ROWS - 1 then return FIRST_BUTTON + column end
        row = math.min(math.max(row + dy, 0), ROWS - 1)
        column = math.min(math.max(column + dx, 0), COLUMNS - 1)
        return row * COLUMNS + column + 1
    end
    if dy < 0 then return (ROWS - 1) * COLUMNS + math.min(id - FIRST_BUTTON, COLUMNS - 1) + 1 end
    return math.min(math.max(id + dx, FIRST_BUTTON), FIRST_BUTTON + BUTTONS - 1)
end
function screen.on_input(menu, input)
    local moves = {{CONTROL_FRONTEND_LEFT, -1, 0}, {CONTROL_FRONTEND_RIGHT, 1, 0}, {CONTROL_FRONTEND_UP, 0, -1},
                   {CONTROL_FRONTEND_DOWN, 0, 1}}
    for _, move in ipairs(moves) do
        if move[1] and input:control_triggered(move[1]) then
            menu:select_item_by_id(neighbour(selectedId(menu), move[2], move[3]))
            return true
        end
    end
    if CONTROL_FRONTEND_PAGE_UP and input:control_triggered(CONTROL_FRONTEND_PAGE_UP) then page(-1) return true end
    if CONTROL_FRONTEND_PAGE_DOWN and input:control_triggered(CONTROL_FRONTEND_PAGE_DOWN) then page(1) return true end
    if input:control_triggered(CONTROL_FRONTEND_ACCEPT) then menu:activate_selected_item() return true end
    if input:control_triggered(CONTROL_FRONTEND_BACK) then back(menu) return true end
    return false
end

local m = ui:create_menu("types.sealed_editor", {name = name})
types.menus[name] = {back = back, first = 1}
types.items[name] = {
    [100] = {value = titleLine},
    [101] = {value = infoLine},
    [102] = {value = messageLine},
    [SWITCH] = {text = "FE_SEALED_SWITCH", on_activate = function(item, menu) show(not state.pool) end},
    [PREVIOUS] = {text = "FE_DECK_PREVIOUS", on_activate = function(item, menu) page(-1) end},
    [NEXT] = {text = "FE_DECK_NEXT", on_activate = function(item, menu) page(1) end},
    [OPEN] = {text = "FE_SEALED_OPEN", on_activate = function(item, menu) openBooster() end},
    [BUILD] = {text = "FE_SEALED_BUILD", on_activate = function(item, menu) build() end},
    [SAVE] = {text = "FE_DECK_SAVE", on_activate = function(item, menu) save() end},
    [BACK] = {text = "FE_BACK", on_activate = function(item, menu) back(menu) end},
}
local items = {
    {script = "types.value", id = 100, x = 240, y = 14, w = 800, h = 52},
    {script = "types.value", id = 101, x = 40, y = 66, w = 1200, h = 40},
    {script = "types.value", id = 102, x = 240, y = 112, w = 800, h = 40},
}
for id = 1, PER_PAGE do
    local row, column = math.floor((id - 1) / COLUMNS), (id - 1) % COLUMNS
    table.insert(items, {script = "types.sealed_card", id = id, x = GRID_X + column * (CARD_W + GAP),
                         y = GRID_Y + row * (CARD_H + GAP), w = CARD_W, h = CARD_H, is_selectable = true})
end
for b = 0, BUTTONS - 1 do
    table.insert(items, {script = "types.button", id = FIRST_BUTTON + b, x = 70 + b * (BUTTON_W + BUTTON_GAP), y = BUTTON_Y,
                         w = BUTTON_W, h = 64, is_selectable = true})
end
m:add_items(items)
m:select_item_by_id(1)
return m
