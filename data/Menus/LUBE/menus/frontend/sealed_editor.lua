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

local grid = require("menus.frontend.card_grid")
local FIRST_BUTTON = grid.FIRST_BUTTON
local BUTTONS = 7
local SWITCH, PREVIOUS, NEXT, OPEN, BUILD, SAVE, BACK = FIRST_BUTTON, FIRST_BUTTON + 1, FIRST_BUTTON + 2, FIRST_BUTTON + 3,
    FIRST_BUTTON + 4, FIRST_BUTTON + 5, FIRST_BUTTON + 6

sealed_editor = sealed_editor or {}
local state = sealed_editor
local loaded = grid.loaded

local function text(key) return ui:get_localised_string(key) end
-- The deck, or the pool: the opened boosters' cards the deck does not hold.
local cards = grid.new({
    state = state,
    other = "pool",
    buttons = BUTTONS,
    part = function(n, pool)
        if pool then return DeckManager:GetSealedCustomCard_Sideboard(n) end
        return DeckManager:GetSealedCustomCard_Main(n)
    end,
})
local function countOf(pool) return cards:count_of(pool) end
local function fill() cards:fill() end

package.loaded["types.sealed_card"] = cards:card_type(function(item, menu)
    if not loaded() or state.building then return end
    local n = cards:entry(item)
    if not n then return end
    local moved
    if state.pool then moved = DeckManager:MoveToMainDeck(n - 1) else moved = DeckManager:MoveToSideboard(n - 1) end
    if moved then
        DeckManager:RefreshPools()
        state.message = nil
    else
        state.message = "FE_DECK_CANNOT_CHANGE"
    end
    fill()
end)

local function show(pool) cards:show(pool) end
local function page(step) cards:turn(step) end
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
    -- Only a profile keeps a deck: without one signed in, Save says so rather than seem to work.
    if player.HasProfile and not player:HasProfile() then
        state.message = "FE_DECK_NO_PROFILE"
        return
    end
    DeckManager:SetDeckSavePoint()
    state.message = "FE_DECK_SAVED"
end
local function back(menu)
    if not loaded() or state.building then return end
    if state.filled and not DeckManager:HasSaved() then DeckManager:RestoreDeckSavePoint() end
    DeckManager:DestroySealedThread()
    cards:clear()
    DeckManager:onHide()
    frontend:activateFrontendViewport()
    ui:pop()
end

local function infoLine()
    if not loaded() or not state.sizes then return text("FE_DECK_LOADING") end
    local line = text(state.pool and "FE_SEALED_SHOWING_POOL" or "FE_SEALED_SHOWING_DECK") .. "   " .. text("FE_DECK_PAGE") .. " " ..
        state.page .. "/" .. cards:page_count() .. "   " .. text("FE_DECK_MAIN") .. " " .. DeckManager:GetDeckSize() .. " + " ..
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

-- The arrows move over the grid of cards and the row of buttons below it; page up and down turn
-- the pages.
local function neighbour(id, dx, dy) return cards:neighbour(id, dx, dy) end
function screen.on_input(menu, input) return cards:on_input(menu, input, neighbour, back) end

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
cards:add_items(items, "types.sealed_card", 70, 150, 15)
m:add_items(items)
m:select_item_by_id(1)
return m
