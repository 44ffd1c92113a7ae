-- The deck editor: the cards of the deck the choice loaded, twelve to a page (two rows of six),
-- either the deck's own cards (always by mana cost) or its sideboard. Accept (or a click) on a
-- card moves it across: from the deck to the sideboard, or from the sideboard into the deck.
-- Above the cards, for the sideboard: the sort order (colour, rarity, cost, type, in turn), the
-- card type shown, the six colour filters (a card shows when it has one of the colours lit, or
-- is colourless with "Colourless" lit; none lit shows every colour) and Lands, the basic lands
-- the deck adds (worked out for the deck, or chosen by hand on the lands screen). Below the
-- cards: which list is shown, the pages, Save (the deck's save point, kept in the profile),
-- Revert (back to the last save) and Back, which closes the editor (asking first when there
-- are changes not saved). Each card is the deck manager's card part in a custom container: the card view draws
-- its model there.
local name = "menus.frontend.deck_editor"
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.deck_editor"] = screen

local grid = require("menus.frontend.card_grid")
local FIRST_BUTTON = grid.FIRST_BUTTON
local BUTTONS = 6
-- The row above the cards: sort, card type, the six colours, lands.
local SORT_TOOL = FIRST_BUTTON + BUTTONS
local TYPE_TOOL = SORT_TOOL + 1
local FIRST_COLOUR = TYPE_TOOL + 1
local LANDS_TOOL = FIRST_COLOUR + 6
local TOOL_WIDTHS = {170, 190, 110, 110, 110, 110, 110, 110, 140}
local TOOL_X, TOOL_Y, TOOL_H, TOOL_GAP = 35, 112, 42, 10

deck_editor = deck_editor or {}
local state = deck_editor
local loaded = grid.loaded
local takeCounts
-- The deck's own cards, or the sideboard as its filters pass it.
local cards = grid.new({
    state = state,
    other = "sideboard",
    buttons = BUTTONS,
    part = function(n, sideboard)
        if sideboard then return DeckManager:GetSideboardCardPart(n) end
        return DeckManager:GetCardPart(n)
    end,
    counts = function() takeCounts() end,
})

-- What the lines and buttons show, taken whenever the deck or its lists change (not each frame:
-- worked-out lands go over the deck's cards).
takeCounts = function()
    cards:take_sizes()
    if not state.sizes then
        state.lands = nil
        return
    end
    local counts = {DeckManager:GetLandCounts(state.uid or DeckManager:GetCurrentDeckUID())}
    state.lands = {counts = {counts[1], counts[2], counts[3], counts[4], counts[5]}, total = counts[6]}
end
local function fill() cards:fill() end

-- The card moves to the other list; a deck the player does not own refuses.
package.loaded["types.deck_card"] = cards:card_type(function(item, menu)
    if not loaded() then return end
    local n = cards:entry(item)
    if not n then return end
    local moved
    if state.sideboard then
        moved = DeckManager:MoveToMainDeck(n - 1)
        -- A move into the deck leaves the lists as they were until they are refreshed.
        if moved then DeckManager:RefreshPools() end
    else
        moved = DeckManager:MoveToSideboard(n - 1)
    end
    if moved then state.message = nil else state.message = "FE_DECK_CANNOT_CHANGE" end
    fill()
end)

local function show(sideboard) cards:show(sideboard) end
local function page(step) cards:turn(step) end
local function save()
    if not loaded() then return end
    -- Only a profile keeps a deck: without one signed in, Save says so rather than seem to work.
    if player.HasProfile and not player:HasProfile() then
        state.message = "FE_DECK_NO_PROFILE"
        return
    end
    DeckManager:SetDeckSavePoint()
    state.message = "FE_DECK_SAVED"
end
local function revert()
    if not loaded() then return end
    DeckManager:RestoreDeckSavePoint()
    DeckManager:RefreshPools()
    state.message = "FE_DECK_REVERTED"
    fill()
end
local function lands()
    if not loaded() then return end
    state.message = nil
    ui:push(require("menus.frontend.deck_lands"))
end
local function leave()
    cards:clear()
    DeckManager:onHide()
    frontend:activateFrontendViewport()
    ui:pop()
end
-- Leaving with changes that are not saved asks first: save them and leave, leave them behind
-- (the deck goes back to its last save), or stay (also Back on the question).
local function closeQuestion(menu) types.close(menu) end
local function askBeforeLeaving()
    local question = types.make_menu("menus.dialog.dlg_deck_unsaved", "FE_DECK_UNSAVED_TITLE", {
        {script = "types.label", text = "FE_DECK_UNSAVED_TEXT", x = 240, w = 800},
        {text = "FE_DECK_SAVE_AND_LEAVE", on_activate = function(item, menu)
            closeQuestion(menu)
            save()
            leave()
        end},
        {text = "FE_DECK_LEAVE_UNSAVED", on_activate = function(item, menu)
            closeQuestion(menu)
            DeckManager:RestoreDeckSavePoint()
            leave()
        end},
        {text = "FE_DECK_KEEP_EDITING", on_activate = function(item, menu) closeQuestion(menu) end},
    }, function(menu) closeQuestion(menu) end)
    ui:show_dialog(question)
end
-- Back waits for the load: the editor closes over a whole deck only.
local function back(menu)
    if not loaded() then return end
    if state.filled and not DeckManager:HasSaved() then
        askBeforeLeaving()
        return
    end
    leave()
end

-- The sort order and the filters are the sideboard's: changing one shows the sideboard.
local function sideboardChanged()
    state.sideboard = true
    state.page = 1
    state.message = nil
    fill()
end
local function nextSort()
    if not loaded() then return end
    DeckManager:SortDeck()
    sideboardChanged()
end
local function nextType()
    if not loaded() then return end
    DeckManager:ChangeFilterType()
    sideboardChanged()
end
local function toggleColour(c)
    if not loaded() then return end
    local flags = {DeckManager:GetFilterColours()}
    flags[c] = not flags[c]
    DeckManager:SetFilterColours(flags[1], flags[2], flags[3], flags[4], flags[5], flags[6])
    sideboardChanged()
end

local function text(key) return ui:get_localised_string(key) end
local function sortLabel() return text("FE_DECK_SORT") .. " " .. text("FE_DECK_SORT_" .. DeckManager:GetDeckSort()) end
local function typeLabel() return text("FE_DECK_TYPE") .. " " .. text("FE_DECK_TYPE_" .. DeckManager:GetFilterType()) end
-- A colour lit in the filter shows in brackets.
local function colourLabel(c)
    local name = text("FE_DECK_COLOUR_" .. (c - 1))
    if select(c, DeckManager:GetFilterColours()) then return "[" .. name .. "]" end
    return name
end
local function landsLabel()
    if not state.lands then return text("FE_DECK_LANDS") end
    return text("FE_DECK_LANDS") .. " " .. state.lands.total
end
local function infoLine()
    if not loaded() or not state.sizes then return text("FE_DECK_LOADING") end
    local shown = text(state.sideboard and "FE_DECK_SIDEBOARD" or "FE_DECK_MAIN")
    local line = text("FE_DECK_SHOWING") .. " " .. shown .. "   " .. text("FE_DECK_PAGE") .. " " .. state.page .. "/" .. cards:page_count() .. "  " ..
        text("FE_DECK_MAIN") .. " " .. DeckManager:GetDeckSize() .. "  " .. text("FE_DECK_SIDEBOARD") .. " " ..
        DeckManager:GetDeckSideSize()
    -- A filter that leaves cards out says how many it shows.
    if state.sizes[2] ~= DeckManager:GetDeckSideSize() then line = line .. " (" .. state.sizes[2] .. " " .. text("FE_DECK_SHOWN") .. ")" end
    if state.message then return line .. "  " .. text(state.message) end
    if not DeckManager:HasSaved() then return line .. "  " .. text("FE_DECK_UNSAVED") end
    return line
end
local function titleLine()
    return game:GetDeckNameByUID(state.uid or DeckManager:GetCurrentDeckUID()) or ""
end

function screen.on_push(menu)
    -- The card view takes the screen: the backdrop's world is not drawn under it.
    frontend:deactivateFrontendViewport()
    state.sideboard, state.page, state.message, state.filled, state.sizes, state.lands = false, 1, nil, false, nil, nil
    class.on_push(menu)
    menu:select_item_by_id(1)
    fill()
end
function screen.on_update(menu)
    -- The cards arrive once the load has ended.
    if loaded() and not state.filled then
        state.filled = true
        -- The sideboard in the order its sort button names (a close went back to rarity).
        DeckManager:ReSortDeck()
        -- Lands worked out before the save point: Revert and Back return to the deck as it opened.
        takeCounts()
        DeckManager:SetDeckSavePoint()
        fill()
    end
    -- The lands screen changed the deck's lands.
    if state.changed then
        state.changed = false
        fill()
    end
    types.refresh_values(menu)
end

-- The arrows move over the row of tools, the grid of cards and the row of buttons below it; page
-- up and down turn the pages.
-- The tool above a card's column and the column below a tool, by their places across.
local toolX = {}
do
    local x = TOOL_X
    for i, w in ipairs(TOOL_WIDTHS) do
        toolX[i] = {x = x, w = w}
        x = x + w + TOOL_GAP
    end
end
local function toolAbove(column)
    local middle = grid.X + column * (grid.CARD_W + grid.GAP) + grid.CARD_W / 2
    for i, t in ipairs(toolX) do
        if middle < t.x + t.w + TOOL_GAP / 2 then return SORT_TOOL + i - 1 end
    end
    return LANDS_TOOL
end
local function columnBelow(id)
    local t = toolX[id - SORT_TOOL + 1]
    local column = math.floor((t.x + t.w / 2 - grid.X) / (grid.CARD_W + grid.GAP))
    return math.min(math.max(column, 0), grid.COLUMNS - 1)
end
local function neighbour(id, dx, dy)
    if id >= SORT_TOOL then
        if dy > 0 then return columnBelow(id) + 1 end
        return math.min(math.max(id + dx, SORT_TOOL), LANDS_TOOL)
    end
    return cards:neighbour(id, dx, dy, toolAbove)
end
function screen.on_input(menu, input) return cards:on_input(menu, input, neighbour, back) end

local m = ui:create_menu("types.deck_editor", {name = name})
types.menus[name] = {back = back, first = 1}
local entries = {
    [100] = {value = titleLine},
    [101] = {value = infoLine},
    [FIRST_BUTTON] = {text = "FE_DECK_SWITCH", on_activate = function(item, menu) show(not state.sideboard) end},
    [FIRST_BUTTON + 1] = {text = "FE_DECK_PREVIOUS", on_activate = function(item, menu) page(-1) end},
    [FIRST_BUTTON + 2] = {text = "FE_DECK_NEXT", on_activate = function(item, menu) page(1) end},
    [FIRST_BUTTON + 3] = {text = "FE_DECK_SAVE", on_activate = function(item, menu) save() end},
    [FIRST_BUTTON + 4] = {text = "FE_DECK_REVERT", on_activate = function(item, menu) revert() end},
    [FIRST_BUTTON + 5] = {text = "FE_BACK", on_activate = function(item, menu) back(menu) end},
    [SORT_TOOL] = {label = sortLabel, on_activate = function(item, menu) nextSort() end},
    [TYPE_TOOL] = {label = typeLabel, on_activate = function(item, menu) nextType() end},
    [LANDS_TOOL] = {label = landsLabel, on_activate = function(item, menu) lands() end},
}
for c = 1, 6 do
    entries[FIRST_COLOUR + c - 1] = {label = function() return colourLabel(c) end, on_activate = function(item, menu) toggleColour(c) end}
end
types.items[name] = entries
local items = {
    {script = "types.value", id = 100, x = 240, y = 14, w = 800, h = 52},
    {script = "types.value", id = 101, x = 90, y = 66, w = 1100, h = 40},
}
for i, t in ipairs(toolX) do
    table.insert(items, {script = "types.button", id = SORT_TOOL + i - 1, x = t.x, y = TOOL_Y, w = t.w, h = TOOL_H, is_selectable = true})
end
cards:add_items(items, "types.deck_card", 80, 170, 20)
m:add_items(items)
m:select_item_by_id(1)
return m
