-- The controls screen of the options: every control the game binds, a row each, with what it
-- does and its keys, mouse buttons and pad buttons, as the input layer read them from the
-- controls files ("controls" object). Up and down walk the rows (the column scrolls); a row
-- taken (Return, a click) says its bindings whole on the notice line under the title, and where
-- they are read from; Back (beside the notice line) returns to the options.
local name = "menus.frontend.controls"
local button = package.loaded["types.button"]
local row = setmetatable({}, {__index = button})
package.loaded["types.control_row"] = row

-- The row's columns: what it does, then the three devices.
local COLUMNS = {{x = 24, w = 430}, {x = 470, w = 250}, {x = 730, w = 200}, {x = 940, w = 236}}
local function column(item, parent, i, text)
    local t = item:create_text(parent)
    t:set_size(COLUMNS[i].w, item:get_height())
    t:set_position(COLUMNS[i].x, 0)
    t:set_font("UI_Body_18")
    t:set_text_alignment(5)
    t:set_word_wrap(false)
    t:set_scale_to_fit_x(true)
    t:set_text(text)
    return t
end
function row.initialise(item, menu)
    local s = types.entry_of(item, menu)
    local none = ui:get_localised_string("FE_CONTROLS_NONE")
    local texts = s.header and {ui:get_localised_string("FE_CONTROLS_DOES"), ui:get_localised_string("FE_CONTROLS_KEYS"),
        ui:get_localised_string("FE_CONTROLS_MOUSE"), ui:get_localised_string("FE_CONTROLS_PAD")} or s.texts
    local parent = nil
    if not s.header then
        local plate = item:create_graphic()
        plate:set_image("Images\\plate")
        plate:set_size(item:get_width(), item:get_height())
        parent = plate
    end
    for i = 1, 4 do
        local text = texts[i]
        column(item, parent, i, (text == nil or text == "") and none or text)
    end
    s.parent = parent
end
-- The lit plate follows the selection as a button's does.
function row.on_select(item, menu)
    local s = types.entry_of(item, menu)
    if s.parent then
        s.parent:set_image("Images\\plate_lit")
        s.parent:set_size(item:get_width(), item:get_height())
    end
end
function row.on_deselect(item, menu)
    local s = types.entry_of(item, menu)
    if s.parent then
        s.parent:set_image("Images\\plate")
        s.parent:set_size(item:get_width(), item:get_height())
    end
end
-- The notice line: what the row taken last is bound to, else how to read a row.
local notice = nil
function row.on_activate(item, menu)
    local s = types.entry_of(item, menu)
    if s.header or not s.texts then return end
    local none = ui:get_localised_string("FE_CONTROLS_NONE")
    local function said(text) return (text == nil or text == "") and none or text end
    notice = said(s.texts[1]) .. " - " .. ui:get_localised_string("FE_CONTROLS_KEYS") .. ": " .. said(s.texts[2]) .. "; " ..
             ui:get_localised_string("FE_CONTROLS_MOUSE") .. ": " .. said(s.texts[3]) .. "; " ..
             ui:get_localised_string("FE_CONTROLS_PAD") .. ": " .. said(s.texts[4]) .. ". " ..
             ui:get_localised_string("FE_CONTROLS_SOURCE")
    types.refresh_values(menu)
    types.play_sound("click")
end
local function noticeText() return notice or ui:get_localised_string("FE_CONTROLS_HOW") end

local function back(menu) ui:pop() end
local ROW_H, STEP, X, W = 36, 40, 52, 1176
local entries = {{script = "types.control_row", header = true, still = true, x = X, y = 200, w = W, h = ROW_H}}
local count = controls and controls:GetRowCount() or 0
for n = 1, count do
    local does, keys, mouse, pad = controls:GetRow(n)
    table.insert(entries, {script = "types.control_row", texts = {does, keys, mouse, pad}, x = X, y = 200 + n * STEP, w = W,
                           h = ROW_H})
end
-- Back stands beside the notice line, where the pointer finds it however far the rows scrolled
-- (the keys reach it past the last row, or by the back key anywhere).
local BACK_W = 200
table.insert(entries, {text = "FE_BACK", on_activate = function(item, menu) back(menu) end, fixed = true,
                       x = X + W - BACK_W, y = 152, w = BACK_W, h = 44})
table.insert(entries, {script = "types.value", value = noticeText, fixed = true, x = X, y = 156, w = W - BACK_W - 16,
                       h = ROW_H})
notice = nil
return types.make_menu(name, "FE_CONTROLS_TITLE", entries, back)
