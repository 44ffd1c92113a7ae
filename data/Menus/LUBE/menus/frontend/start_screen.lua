-- The start screen: the game's title art (Images\title, drawn by tools/menuart) and the key to
-- press, named from the bindings of the menus' "choose" control (any key does); after two
-- seconds, or at a key, a click or a pad button, it tells the game that the start screen was
-- reached (once).
local name = "menus.frontend.start_screen"
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.start_screen"] = screen

local started, reached = nil, false
-- The key line, worked out once a showing (the controls' rows are made afresh at each asking).
local line = nil
local function reach()
    if reached then return end
    reached = true
    properties.start_screen_visible = false
    frontend:ReachedStartScreen()
end
function screen.on_push(menu)
    started, reached, line = ui:get_time(), false, nil
    properties.start_screen_visible = true
end
function screen.on_update(menu)
    types.refresh_values(menu)
    if started and ui:get_time() - started >= 2 then reach() end
end
function screen.on_input(menu, input)
    for _, control in ipairs({"CONTROL_FRONTEND_ANY", "CONTROL_FRONTEND_ACCEPT", "CONTROL_FRONTEND_START",
                              "CONTROL_FRONTEND_BACK"}) do
        control = _G[control]
        if control and input:control_triggered(control) then
            start_screen_pressed = not reached
            reach()
            return true
        end
    end
    if input:is_mouse_click() then
        start_screen_pressed = not reached
        reach()
        return true
    end
    return false
end
-- The title art (item 200) over the menus' dusk background (item 199), each sized to its item.
local BACKGROUND, TITLE = 199, 200
local art = {}
package.loaded["types.start_title"] = art
function art.initialise(item, menu)
    local graphic = item:create_graphic()
    if graphic:set_image(item:get_item_id() == BACKGROUND and "Images\\background" or "Images\\title") then
        graphic:set_size(item:get_width(), item:get_height())
    else
        item:hide()
    end
end
-- The first key the controls give the menus' "choose" (Return unless rebound).
local function keyName()
    local wanted = tostring(ui:get_localised_string("FE_CONTROLS_FRONTEND_SELECT"))
    if controls and controls.GetRowCount then
        for n = 1, controls:GetRowCount() do
            local text, keys = controls:GetRow(n)
            if tostring(text) == wanted and keys and keys ~= "" then return string.match(keys, "^[^,]+") or keys end
        end
    end
    return tostring(ui:get_localised_string("FE_KEY_RETURN"))
end
local function pressLine()
    if not line then
        local key = keyName()
        line = string.gsub(tostring(ui:get_localised_string("FE_PRESS_KEY_TO_START")), "{key}", function() return key end)
    end
    return line
end
local m = ui:create_menu("types.start_screen", {name = name})
types.menus[name] = {}
types.items[name] = {[1] = {value = pressLine}}
m:add_items({
    {script = "types.start_title", id = BACKGROUND, x = 0, y = 0, w = 1280, h = 720, is_selectable = false},
    {script = "types.start_title", id = TITLE, x = 128, y = 150, w = 1024, h = 256, is_selectable = false},
    {script = "types.value", id = 1, x = 240, y = 470, w = 800, h = 64, is_selectable = false},
})
return m
