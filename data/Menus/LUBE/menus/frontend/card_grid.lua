-- The grid of cards the deck editor and the sealed editor show: twelve to a page (two rows of
-- six), each the deck manager's card part in a custom container the card view draws its model
-- in, four thin lit edges round the selected card, a row of buttons below, the pages and the
-- arrows over both. A screen names its state table, the field of it that is true while the
-- second of its two lists shows, how a list's card part is found and how many buttons it has.
local grid = {}
grid.COLUMNS, grid.ROWS = 6, 2
grid.PER_PAGE = grid.COLUMNS * grid.ROWS
grid.CARD_W, grid.CARD_H, grid.GAP = 150, 210, 20
grid.X, grid.Y = 140, 165
grid.FIRST_BUTTON = grid.PER_PAGE + 1
local BUTTON_Y, BUTTON_H = 636, 64
local EDGE = 6

local Grid = {}
Grid.__index = Grid

-- options: state, other (the state's field naming the list shown), part(n, other) (the card part
-- of entry n, 1-based, of a list), buttons (how many below the cards) and, optional, counts (takes
-- the lists' sizes and what else the screen shows from them, in place of the sizes alone).
function grid.new(options)
    return setmetatable({state = options.state, other = options.other, part = options.part, buttons = options.buttons,
                         counts = options.counts, boxes = {}, frames = {}}, Grid)
end

function grid.loaded() return not DeckManager:isLoading() end

-- The entries of a list: the parts answer a card index up to its end.
function Grid:count_of(other)
    local n = 0
    while select(2, self.part(n + 1, other)) ~= nil do n = n + 1 end
    return n
end
function Grid:list_size()
    local sizes = self.state.sizes
    return sizes and sizes[self.state[self.other] and 2 or 1] or 0
end
function Grid:page_count() return math.max(1, math.ceil(self:list_size() / grid.PER_PAGE)) end
-- The sizes of both lists; none while the deck loads.
function Grid:take_sizes()
    if grid.loaded() then
        self.state.sizes = {self:count_of(false), self:count_of(true)}
    else
        self.state.sizes = nil
    end
end

-- Every container shows the card of its place on the page, or nothing past the list's end.
function Grid:fill()
    if self.counts then self.counts() else self:take_sizes() end
    local state = self.state
    state.page = math.min(math.max(state.page or 1, 1), self:page_count())
    for id, box in pairs(self.boxes) do
        local part = nil
        if grid.loaded() then part = self.part((state.page - 1) * grid.PER_PAGE + id, state[self.other]) end
        box:set_content(part)
    end
end
-- The containers let their cards go (the editor closes).
function Grid:clear()
    for _, box in pairs(self.boxes) do box:set_content(nil) end
end
function Grid:show(other)
    self.state[self.other] = other
    self.state.page = 1
    self:fill()
end
-- A turn past the first or the last page says so on the screen's line (state.message).
function Grid:turn(step)
    local page = (self.state.page or 1) + step
    if page < 1 or page > self:page_count() then
        self.state.message = step < 0 and "FE_NO_PAGE_BEFORE" or "FE_NO_PAGE_AFTER"
    else
        self.state.message = nil
        self.state.page = page
    end
    self:fill()
end
-- The entry of the list shown that a card's place holds on this page; nil past the list's end.
function Grid:entry(item)
    local n = (self.state.page - 1) * grid.PER_PAGE + item:get_item_id()
    if n > self:list_size() then return nil end
    return n
end

-- The script type of a card's place: its container, and round it four thin lit edges while it is
-- selected (the card view draws the cards under the menus, so nothing covers the place itself).
-- activate(item, menu) is what choosing the card does.
function Grid:card_type(activate)
    local frames, boxes = self.frames, self.boxes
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
    -- A place past the list's end holds no card: choosing it says so.
    local owner = self
    function card.on_activate(item, menu)
        if grid.loaded() and not owner:entry(item) then
            owner.state.message = "FE_CARD_PLACE_EMPTY"
            owner:fill()
            return
        end
        activate(item, menu)
    end
    return card
end

-- Where an arrow leads from item id: over the grid, down from its last row to the button below
-- and up from a button to the card above (the last column's for buttons past it); up from the
-- first row to above(column) where the screen has something there, else the row stays.
function Grid:neighbour(id, dx, dy, above)
    local columns, rows = grid.COLUMNS, grid.ROWS
    if id <= grid.PER_PAGE then
        local row, column = math.floor((id - 1) / columns), (id - 1) % columns
        if dy > 0 and row == rows - 1 then return grid.FIRST_BUTTON + column end
        if dy < 0 and row == 0 and above then return above(column) end
        row = math.min(math.max(row + dy, 0), rows - 1)
        column = math.min(math.max(column + dx, 0), columns - 1)
        return row * columns + column + 1
    end
    if dy < 0 then return (rows - 1) * columns + math.min(id - grid.FIRST_BUTTON, columns - 1) + 1 end
    return math.min(math.max(id + dx, grid.FIRST_BUTTON), grid.FIRST_BUTTON + self.buttons - 1)
end

-- The arrows move to neighbour(id, dx, dy); page up and down turn the pages, Accept chooses the
-- selected item and Back calls back(menu).
function Grid:on_input(menu, input, neighbour, back)
    local moves = {{CONTROL_FRONTEND_LEFT, -1, 0}, {CONTROL_FRONTEND_RIGHT, 1, 0}, {CONTROL_FRONTEND_UP, 0, -1},
                   {CONTROL_FRONTEND_DOWN, 0, 1}}
    for _, move in ipairs(moves) do
        if move[1] and input:control_triggered(move[1]) then
            local item = menu:get_selected_item()
            menu:select_item_by_id(neighbour(item and item:get_item_id() or 1, move[2], move[3]))
            return true
        end
    end
    if CONTROL_FRONTEND_PAGE_UP and input:control_triggered(CONTROL_FRONTEND_PAGE_UP) then self:turn(-1) return true end
    if CONTROL_FRONTEND_PAGE_DOWN and input:control_triggered(CONTROL_FRONTEND_PAGE_DOWN) then self:turn(1) return true end
    if input:control_triggered(CONTROL_FRONTEND_ACCEPT) then menu:activate_selected_item() return true end
    if input:control_triggered(CONTROL_FRONTEND_BACK) then back(menu) return true end
    return false
end

-- The card places (of the script type cardScript) and the buttons below them, from x across,
-- each w wide and gap apart, added to a menu's item list.
function Grid:add_items(items, cardScript, x, w, gap)
    for id = 1, grid.PER_PAGE do
        local row, column = math.floor((id - 1) / grid.COLUMNS), (id - 1) % grid.COLUMNS
        table.insert(items, {script = cardScript, id = id, x = grid.X + column * (grid.CARD_W + grid.GAP),
                             y = grid.Y + row * (grid.CARD_H + grid.GAP), w = grid.CARD_W, h = grid.CARD_H, is_selectable = true})
    end
    for b = 0, self.buttons - 1 do
        table.insert(items, {script = "types.button", id = grid.FIRST_BUTTON + b, x = x + b * (w + gap), y = BUTTON_Y, w = w,
                             h = BUTTON_H, is_selectable = true})
    end
end

return grid
