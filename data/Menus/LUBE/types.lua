-- The front end's item types over the part classes, each a module of its own that a menu names
-- as an item's script: "types.label" (a text), "types.button" (a plate with a label; the lit
-- plate while selected), "types.toggle" (a button showing a bool property), "types.slider" (a
-- button showing a scalar property, left and right step it by a tenth) and "types.list" (a
-- button stepping through choices, left and right). A menu describes its items in the table
-- types.items[menu name][item id] = {text = KEY, property = NAME, choices = {...}, on_activate = f}.
-- "types.value" is a text the menu shows afresh on each update (the entry's value() gives it); a
-- choice or a button may carry a ready text (label) instead of a key, a button's given afresh on
-- each update too.
types = types or {}
types.items = types.items or {}

local function entryOf(item, menu)
    local menuItems = types.items[menu:get_name()] or {}
    return menuItems[item:get_item_id()] or {}
end
types.entry_of = entryOf

local function text(item, menu, parent, key)
    local label = item:create_text(parent)
    label:set_size(item:get_width(), item:get_height())
    label:set_font("UI_Body_18")
    label:set_text_alignment(4)
    if key then label:set_text(ui:get_localised_string(key)) end
    return label
end

-- The shown value of a toggle, slider or list.
local function valueText(s)
    local value = properties[s.property]
    if s.choices then
        local choice = s.choices[(s.index or 1)]
        if choice and choice.label then return choice.label end
        return choice and ui:get_localised_string(choice.text) or ""
    elseif type(value) == "boolean" then
        return ui:get_localised_string(value and "FE_VALUE_ON" or "FE_VALUE_OFF")
    elseif type(value) == "number" then
        return tostring(math.floor(value * 100 + 0.5)) .. "%"
    end
    return ""
end

-- The menus' sounds, by the menus' own sound manager ("sound"): "move" when the selection moves
-- or a value steps, "click" when an item is taken, "back" when a screen is left by its back
-- key. Each is loaded on its first play; one that cannot be loaded stays silent.
local soundIds = {}
function types.play_sound(kind)
    if not sound or not sound.load_sound then return end
    local id = soundIds[kind]
    if id == nil then
        id = sound:load_sound(kind) or -1
        soundIds[kind] = id
    end
    if id >= 0 then sound:play(id) end
end

local plates = {}
local values = {}
-- The texts each update of their menu gives afresh (a "types.value" text, a button's ready text).
local shown = {}

local label = {}
function label.initialise(item, menu)
    -- The text key, or a function that gives it when the label is made.
    local key = entryOf(item, menu).text
    if type(key) == "function" then key = key() end
    text(item, menu, nil, key)
end

-- Every menu draws its plates from pictures made for the size a 1920 x 1080 screen shows them at
-- (Images\\plate), so a plate stays smooth at any display size: the front end's screens, the
-- dialogs (over the front end or a duel), the pause screen and the duel's own buttons alike.
local function plateImage(menu, lit)
    return lit and "Images\\plate_lit" or "Images\\plate"
end
types.plate_image = plateImage

local button = {}
function button.initialise(item, menu)
    local s = entryOf(item, menu)
    local plate = item:create_graphic()
    plate:set_image(plateImage(menu, false))
    plate:set_size(item:get_width(), item:get_height())
    plates[item] = plate
    local caption = text(item, menu, plate, s.text)
    if s.label then
        caption:set_text(s.label())
        shown[item] = {text = caption, menu = menu:get_name(), label = true}
    end
    if s.property or s.choices then
        -- The caption on the left, the value on the right.
        caption:set_text_alignment(5)
        caption:set_size(item:get_width() - 24, item:get_height())
        caption:set_position(24, 0)
        local value = item:create_text(plate)
        value:set_size(item:get_width() - 24, item:get_height())
        value:set_font("UI_Body_18")
        value:set_text_alignment(6) -- right, 24 short of the plate's edge
        values[item] = value
        value:set_text(valueText(s))
    end
end
function button.on_select(item, menu)
    local plate = plates[item]
    if plate then
        plate:set_image(plateImage(menu, true))
        plate:set_size(item:get_width(), item:get_height())
    end
end
function button.on_deselect(item, menu)
    local plate = plates[item]
    if plate then
        plate:set_image(plateImage(menu, false))
        plate:set_size(item:get_width(), item:get_height())
    end
end
function button.on_activate(item, menu)
    local s = entryOf(item, menu)
    types.play_sound("click")
    if s.on_activate then s.on_activate(item, menu) end
end
function button.refresh_value(item, menu)
    if values[item] then values[item]:set_text(valueText(entryOf(item, menu))) end
end

local toggle = setmetatable({}, {__index = button})
function toggle.on_activate(item, menu)
    local s = entryOf(item, menu)
    types.play_sound("click")
    properties[s.property] = not properties[s.property]
    button.refresh_value(item, menu)
    if s.on_change then s.on_change(item, menu) end
end

local slider = setmetatable({}, {__index = button})
-- Moves the value to the next tenth up (step > 0) or down, kept within 0..1.
function slider.step(item, menu, step)
    local s = entryOf(item, menu)
    local tenths = (properties[s.property] or 0) * 10
    local value = step > 0 and (math.floor(tenths + 1e-4) + 1) / 10 or (math.ceil(tenths - 1e-4) - 1) / 10
    value = math.max(0, math.min(1, value))
    types.play_sound("move")
    properties[s.property] = value
    button.refresh_value(item, menu)
    if s.on_change then s.on_change(item, menu, value) end
end
-- The way a click steps a slider or list: down (-1) left of the item's middle, up (1) right
-- of it; a key's activation (no click this frame) steps up.
local function clickedWay(item)
    if not (input and input:is_mouse_release()) then return 1 end
    local x = input:get_pointer_coords()
    local left = item:get_position()
    local width = item:get_width()
    return (x or 0) < left + width / 2 and -1 or 1
end
function slider.on_activate(item, menu) slider.step(item, menu, clickedWay(item) / 10) end
types.clicked_way = clickedWay

local list = setmetatable({}, {__index = button})
function list.step(item, menu, step)
    local s = entryOf(item, menu)
    local count = #(s.choices or {})
    if count == 0 then return end
    s.index = ((s.index or 1) - 1 + step) % count + 1
    types.play_sound("move")
    button.refresh_value(item, menu)
    if s.on_change then s.on_change(item, menu, s.choices[s.index]) end
end
function list.on_activate(item, menu) list.step(item, menu, clickedWay(item)) end

-- A text shown afresh: each update of its menu asks the entry's value() again.
local value = {}
function value.initialise(item, menu)
    local s = entryOf(item, menu)
    local t = text(item, menu, nil, s.text)
    shown[item] = {text = t, menu = menu:get_name()}
    if s.value then t:set_text(s.value()) end
end
-- The text part a types.value item shows (nil for another item).
function types.value_text(item) return shown[item] and shown[item].text end
function types.refresh_values(m)
    local name = m:get_name()
    for item, v in pairs(shown) do
        if v.menu == name then
            -- An item of a menu made again (the menus rebuilt for another profile) is gone: its
            -- entry is let go, not read.
            local ok, s = pcall(entryOf, item, m)
            if not ok then
                shown[item] = nil
            else
                local give = v.label and s.label or s.value
                if give then v.text:set_text(give()) end
            end
        end
    end
end

-- The mouse's pointer: our arrow (its tip the picture's top-left corner), shown while the mouse
-- is in use: hidden at first and whenever a key or pad control moves through the menus, shown
-- again when the mouse moves.
local pointer = {}
local pointerState = {}
local menuControls = {"CONTROL_FRONTEND_UP", "CONTROL_FRONTEND_DOWN", "CONTROL_FRONTEND_LEFT", "CONTROL_FRONTEND_RIGHT",
                      "CONTROL_FRONTEND_ACCEPT", "CONTROL_FRONTEND_BACK"}
function pointer.initialise(item, menu)
    local arrow = item:create_graphic()
    arrow:set_image("Images\\cursor")
    arrow:set_size(32, 32)
    item:hide()
    pointerState[item] = {}
end
function pointer.on_update(item, menu)
    local state = pointerState[item]
    if not state then return end
    local x, y = input:get_pointer_coords()
    local moved = state.x ~= nil and (x ~= state.x or y ~= state.y)
    state.x, state.y = x, y
    if moved and not state.shown then
        state.shown = true
        item:show()
        return
    end
    if state.shown then
        for _, name in ipairs(menuControls) do
            local control = _G[name]
            if control and input:control_triggered(control) then
                state.shown = false
                item:hide()
                return
            end
        end
    end
end
package.loaded["types.pointer"] = pointer

-- Makes the pointer item (again: a purge of the menus takes it).
function types.make_pointer()
    ui:create_pointer("types.pointer", {w = 32, h = 32})
end

types.label, types.button, types.toggle, types.slider, types.list = label, button, toggle, slider, list
types.value = value
package.loaded["types.value"] = value
package.loaded["types.label"] = label
package.loaded["types.button"] = button
package.loaded["types.toggle"] = toggle
package.loaded["types.slider"] = slider
package.loaded["types.list"] = list

-- The menu class every front-end menu uses: up and down move the selection, left and right step
-- a slider or list, accept activates, back runs the menu's own back action.
local menu = {}
-- A column longer than the screen scrolls: the selected item is kept between the title and the
-- screen's foot, the column moving with it; items outside that band are not drawn.
local SCROLL_TOP, SCROLL_FOOT = 200, 700
function types.scroll(m)
    local description = types.menus[m:get_name()]
    local layout = description and description.layout
    local selected = m:get_selected_item()
    if not layout or not selected then return end
    local id = selected:get_item_id()
    local offset = description.offset or 0
    for _, e in ipairs(layout) do
        if e.id == id then
            if e.y + offset < SCROLL_TOP then offset = SCROLL_TOP - e.y end
            if e.y + e.h + offset > SCROLL_FOOT then offset = SCROLL_FOOT - e.h - e.y end
        end
    end
    if offset == description.offset then return end
    description.offset = offset
    for _, e in ipairs(layout) do
        local y = e.y + offset
        m:set_item_position_y(e.id, y)
        -- Alpha runs to 255: an item inside the band is drawn whole.
        m:set_item_alpha(e.id, (y < SCROLL_TOP - 1 or y + e.h > SCROLL_FOOT + 1) and 0 or 255)
    end
end
-- Each time a menu is shown its first selectable item is selected (a menu shown again after its
-- stack was emptied has lost its selection).
function menu.on_push(m)
    local description = types.menus[m:get_name()] or {}
    if description.first then m:select_item_by_id(description.first) end
    types.scroll(m)
end
-- Where the wheel last moved the selection: the item under a pointer that has not moved since
-- does not take the selection back.
local wheeledAt = nil
local function pointerStill()
    if not wheeledAt or not input then return false end
    local x, y = input:get_pointer_coords()
    if x == wheeledAt.x and y == wheeledAt.y then return true end
    wheeledAt = nil
    return false
end
function menu.on_mouse_over_item(m, item)
    if item and not item:is_selected() and not pointerStill() then
        m:select_item(item)
        types.play_sound("move")
    end
end
-- The selection moved by a key: its sound when it went somewhere.
local function selectBy(m, move)
    local before = m:get_selected_item()
    move(m)
    local after = m:get_selected_item()
    if after and (not before or after:get_item_id() ~= before:get_item_id()) then types.play_sound("move") end
    types.scroll(m)
end
function menu.on_input(m, input)
    local description = types.menus[m:get_name()] or {}
    if input:control_triggered(CONTROL_FRONTEND_UP) then
        selectBy(m, function(x) x:select_up_item() end)
        return true
    end
    if input:control_triggered(CONTROL_FRONTEND_DOWN) then
        selectBy(m, function(x) x:select_down_item() end)
        return true
    end
    local selected = m:get_selected_item()
    for _, pair in ipairs({{CONTROL_FRONTEND_LEFT, -1}, {CONTROL_FRONTEND_RIGHT, 1}}) do
        if selected and input:control_triggered(pair[1]) then
            local s = entryOf(selected, m)
            if s.choices then list.step(selected, m, pair[2]) return true end
            if s.slider then slider.step(selected, m, pair[2] / 10) return true end
        end
    end
    if input:control_triggered(CONTROL_FRONTEND_ACCEPT) then m:activate_selected_item() return true end
    if input:control_triggered(CONTROL_FRONTEND_BACK) and description.back then
        types.play_sound("back")
        description.back(m)
        return true
    end
    -- A menu's developer tool (the main menu's effect viewer) on its own key.
    if description.developer and CONTROL_LAUNCH_DEBUG_TOOL and input:control_triggered(CONTROL_LAUNCH_DEBUG_TOOL) then
        description.developer(m)
        return true
    end
    return false
end
-- Whether the pointer is over the item.
local function under(item, x, y)
    local left, top = item:get_position()
    if not (left and top and x and y) then return false end
    return x >= left and x < left + item:get_width() and y >= top and y < top + item:get_height()
end
-- The wheel over the selected slider or list steps it: up raises it, down lowers it. Anywhere
-- else over the menu it moves the selection as Up and Down do (the column scrolling with it).
function menu.on_mouse(m, input, x, y)
    local way = input:is_mouse_wheel_up() and 1 or input:is_mouse_wheel_down() and -1 or 0
    if way == 0 then return false end
    local selected = m:get_selected_item()
    local px, py = input:get_pointer_coords()
    if selected and under(selected, px, py) then
        local s = entryOf(selected, m)
        if s.choices then list.step(selected, m, way) return true end
        if s.slider then slider.step(selected, m, way / 10) return true end
    end
    selectBy(m, function(x) if way > 0 then x:select_up_item() else x:select_down_item() end end)
    wheeledAt = {x = px, y = py}
    return true
end
types.menus = types.menus or {}
package.loaded["types.menu"] = menu

-- A screen class of its own over the menu class, registered as className: each update shows its
-- values afresh, each push selects its first item and then runs on_push(menu) when given. The
-- back action it returns runs on_back() (a screen clearing its own line) and closes the screen.
function types.screen(className, on_push, on_back)
    local screen = setmetatable({}, {__index = menu})
    package.loaded[className] = screen
    function screen.on_update(m) types.refresh_values(m) end
    function screen.on_push(m)
        menu.on_push(m)
        if on_push then on_push(m) end
    end
    local function back(m)
        if on_back then on_back() end
        types.close(m)
    end
    return screen, back
end

-- Closes a dialog (or any menu) from the stack it was shown on: the dialogs' stack when it was
-- shown with ui:show_dialog (over the front end), else the menus' focus stack it was pushed on
-- with ui:push (over a duel, where the duel's menus take their keys). ui:pop alone pops the focus
-- stack, which would take the screen from under a dialog of the dialogs' stack.
local function same(a, b) return a ~= nil and b ~= nil and a:get_name() == b:get_name() end
function types.close(m)
    local dialogs = ui:get_dialog_stack()
    if m and dialogs and dialogs:contains_menu(m) then
        if not same(dialogs:get_focus_menu(), m) then dialogs:pop_to(m) end
        dialogs:pop()
        return
    end
    if m and not same(ui:get_focus_menu(), m) then
        -- Beneath another menu of the focus stack: that one and the menu go.
        local stack = ui:get_stack(1)
        if stack and stack:contains_menu(m) then stack:pop_to(m) end
    end
    ui:pop()
end

-- A screen whose script cannot be loaded or run (missing, a syntax error, an error while it
-- makes its menu) is said to the player in a dialog of its own, made here so that it does not
-- hang on any other script: a short message and the way back - "Back" to the screen beneath when
-- there is one, else "Main Menu", or "Quit" when the main menu itself cannot be built. The error
-- goes on to the caller as before, reworded to name the script's file and line (so the script
-- log says which it was).
local mainMenu = "menus.frontend.main_menu"
local failedName = "menus.dialog.dlg_menu_failed"
local function closeFailed(menu) types.close(menu) end
local function failedDialog(way)
    local ways = {
        back = {text = "FE_BACK", on_activate = function(item, menu) closeFailed(menu) end},
        main = {text = "FE_MENU_FAILED_MAIN_MENU", on_activate = function(item, menu)
            closeFailed(menu)
            ui:pop_all()
            ui:push(require(mainMenu))
        end},
        quit = {text = "FE_QUIT", on_activate = function(item, menu)
            properties.exit_selected = true
            frontend:quit()
        end},
    }
    local entry = ways[way]
    local m = types.make_menu(failedName .. "_" .. way, "FE_MENU_FAILED_TITLE", {
        {script = "types.label", text = "FE_MENU_FAILED_TEXT", w = 800, x = 240},
        entry,
    }, way == "quit" and function(menu) end or function(menu) entry.on_activate(nil, menu) end)
    return m
end
-- The log's line: the script's file and the error's line ("menus/frontend/options.lua, line 3:
-- '=' expected near 'is'"); a script that is not there says so.
local function failureLine(name, message)
    local file = string.gsub(tostring(name), "%.", "/") .. ".lua"
    message = tostring(message)
    local line, rest = string.match(message, '%[string "[^"]*"%]:(%d+): (.*)$')
    if line then return "menu script " .. file .. ", line " .. line .. ": " .. rest end
    if string.find(message, "not found", 1, true) then return "menu script " .. file .. " is missing" end
    return "menu script " .. file .. ": " .. message
end
types.failures = types.failures or {}
function types.menu_failed(name, message)
    local line = failureLine(name, message)
    table.insert(types.failures, line)
    if not ui or not ui.show_dialog then return line end
    local way = "back"
    if name == mainMenu then
        way = "quit"
    elseif not ui:get_focus_menu() then
        way = "main"
    end
    local ok, m = pcall(failedDialog, way)
    if ok and m then ui:show_dialog(m) end
    return line
end
local plainRequire = types.plain_require or require
types.plain_require = plainRequire
function require(name)
    if type(name) ~= "string" or string.sub(name, 1, 6) ~= "menus." or package.loaded[name] then
        return plainRequire(name)
    end
    local ok, result = pcall(plainRequire, name)
    if ok then return result end
    -- Asked again later, the script is read afresh (not Lua's "loop or previous error").
    package.loaded[name] = nil
    -- The caller's error (and so the script log) names the file and the line.
    error(types.menu_failed(name, result), 0)
end

-- A dialog's backing: the shade over the whole screen beneath it, then its panel round its items.
local backing = {}
-- Each backing's picture, by its item: a dialog whose text changes its room reshapes its panel.
local backings = setmetatable({}, {__mode = "k"})
function backing.initialise(item, menu)
    local s = entryOf(item, menu)
    local g = item:create_graphic()
    g:set_image(s.image)
    g:set_size(item:get_width(), item:get_height())
    backings[item] = g
end
types.backing = backing
package.loaded["types.backing"] = backing
local SCREEN_W, SCREEN_H = 1280, 720
local SHADE_ID, PANEL_ID = 198, 199
local PANEL_MARGIN = 28
-- A body text's line (UI_Body_18 with its spacing) and the least room a text item takes.
local TEXT_LINE_H, TEXT_LEAST_H = 34, 64

-- A dialog's text item (types.value, the dialog's top item) given the room its text takes now,
-- its bottom kept where the menu put it (so the buttons below keep their places), and the panel's
-- top brought to it: a one-line question stands in a box a line high, a text of four lines in one
-- four lines high. Called again while the text does not change, it does nothing.
function types.fit_text(menu, id)
    local item = menu:get_item_by_id(id)
    local v = item and shown[item]
    if not v then return end
    local s = entryOf(item, menu)
    local now = s.value and s.value() or v.text:get_text()
    if v.fitted == now then return end
    v.fitted = now
    v.text:set_text(now)
    v.bottom = v.bottom or item:get_position_y() + item:get_height()
    local lines = math.max(1, v.text:get_total_num_line())
    local h = math.max(TEXT_LEAST_H, lines * TEXT_LINE_H)
    local top = math.max(0, v.bottom - h)
    item:set_position_y(top)
    item:set_height(v.bottom - top)
    v.text:set_size(item:get_width(), v.bottom - top)
    local panel = menu:get_item_by_id(PANEL_ID)
    local g = panel and backings[panel]
    if not g then return end
    local panelBottom = panel:get_position_y() + panel:get_height()
    local panelTop = math.max(0, top - PANEL_MARGIN)
    panel:set_position_y(panelTop)
    panel:set_height(panelBottom - panelTop)
    g:set_size(panel:get_width(), panelBottom - panelTop)
end
-- The dialogs (over the front end or a duel) and the pause screen stand on a panel over a shaded
-- screen, so nothing beneath reads through them.
local function hasBacking(name)
    return name:find("^menus%.dialog%.") ~= nil or name == "menus.duel.pause"
end

-- Makes a menu of the class above (or of a class made from it): a title (a text key, or a
-- function giving one) and a column of items, the first selected. entries: {{script = "types.button", text = KEY, ...}, ...}; an entry's x, y,
-- w and h place it (a column from y 200, step apart, by default); one marked still is never
-- selected (as a label or a value); one marked fixed stays where it is when the column scrolls.
function types.make_menu(name, title, entries, back, class)
    local m = ui:create_menu(class or "types.menu", {name = name})
    types.menus[name] = {back = back}
    types.items[name] = {}
    -- A title given as a function gives its key afresh on each update (one screen, two uses).
    local titleScript = type(title) == "function" and "types.value" or "types.label"
    local items = {{script = titleScript, id = 100, x = 340, y = 90, w = 600, h = 64}}
    if type(title) == "function" then
        items[1].is_selectable = false
        types.items[name][100] = {value = function() return ui:get_localised_string(title()) end}
    else
        types.items[name][100] = {text = title}
    end
    local layout = {}
    -- The title is item 100: entries from the hundredth on are numbered one past it.
    local function idOf(i) return i < 100 and i or i + 1 end
    for i, e in ipairs(entries) do
        local id = idOf(i)
        types.items[name][id] = e
        local still = e.still or e.script == "types.label" or e.script == "types.value"
        local y = e.y or 200 + (i - 1) * (e.step or 80)
        local h = e.h or 64
        table.insert(items, {script = e.script or "types.button", id = id, x = e.x or 440, y = y,
                             w = e.w or 400, h = h, is_selectable = not still})
        -- One marked fixed (a line under the title) stays where it is while the column scrolls.
        if not e.fixed then table.insert(layout, {id = id, y = y, h = h}) end
    end
    -- Only a column that does not fit scrolls.
    if #layout > 0 and layout[#layout].y + 64 > SCROLL_FOOT then types.menus[name].layout = layout end
    if hasBacking(name) then
        -- The panel holds every item (the title too, when there is one), a margin round them.
        local x0, y0, x1, y1 = SCREEN_W, SCREEN_H, 0, 0
        for n, it in ipairs(items) do
            if n > 1 or title then
                x0, y0 = math.min(x0, it.x), math.min(y0, it.y)
                x1, y1 = math.max(x1, it.x + it.w), math.max(y1, it.y + it.h)
            end
        end
        x0, y0 = math.max(0, x0 - PANEL_MARGIN), math.max(0, y0 - PANEL_MARGIN)
        x1, y1 = math.min(SCREEN_W, x1 + PANEL_MARGIN), math.min(SCREEN_H, y1 + PANEL_MARGIN)
        types.items[name][SHADE_ID] = {image = "Images\\dim"}
        types.items[name][PANEL_ID] = {image = "Images\\panel"}
        table.insert(items, 1, {script = "types.backing", id = PANEL_ID, x = x0, y = y0, w = x1 - x0, h = y1 - y0, is_selectable = false})
        table.insert(items, 1, {script = "types.backing", id = SHADE_ID, x = 0, y = 0, w = SCREEN_W, h = SCREEN_H, is_selectable = false})
    end
    m:add_items(items)
    for i, e in ipairs(entries) do
        if not e.still and e.script ~= "types.label" and e.script ~= "types.value" then
            types.menus[name].first = idOf(i)
            m:select_item_by_id(idOf(i))
            break
        end
    end
    return m
end
return types
