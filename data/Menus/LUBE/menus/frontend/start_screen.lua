-- The start screen: the logo and "press any key"; after two seconds, or at a key, a click or a
-- pad button, it tells the game that the start screen was reached (once).
local name = "menus.frontend.start_screen"
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.start_screen"] = screen

local started, reached = nil, false
local function reach()
    if reached then return end
    reached = true
    properties.start_screen_visible = false
    frontend:ReachedStartScreen()
end
function screen.on_push(menu)
    started, reached = ui:get_time(), false
    properties.start_screen_visible = true
end
function screen.on_update(menu)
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
local m = types.make_menu(name, "FE_START_TITLE", {{script = "types.label", text = "FE_PRESS_ANY_KEY"}}, nil, "types.start_screen")
return m
