-- The options: resolution, windowed, music and effects volumes; "Apply" applies the display
-- settings, "Controls" lists every control's keys and buttons, "Back" returns.
-- Each mode is shown as its size ("1280 x 720"); the list starts on the mode in use.
local resolutions = {}
local current = nil
local width, height = frontend:get_current_resolution()
for i = 1, frontend:get_num_resolutions() do
    local w, h = frontend:get_resolution(i)
    if w then
        table.insert(resolutions, {label = string.format("%d x %d", w, h), w = w, h = h})
        if w == width and h == height then current = #resolutions end
    end
end
-- A window's size need not be one of the display's modes: it is offered too, in size order.
if not current and width and height and width > 0 and height > 0 then
    current = 1
    while resolutions[current] and resolutions[current].w * resolutions[current].h < width * height do current = current + 1 end
    table.insert(resolutions, current, {label = string.format("%d x %d", width, height), w = width, h = height})
end
current = current or 1
local applied = ""
local function apply(item, menu)
    local s = types.items["menus.frontend.options"][1]
    local choice = s.choices[s.index or 1]
    if choice then
        properties.screen_width = choice.w
        properties.screen_height = choice.h
    end
    frontend:apply_screen_resolution()
    -- What was applied, said under the rows (the same mode applied again changes nothing else).
    applied = ui:get_localised_string("FE_OPTIONS_APPLIED") .. " " .. (choice and choice.label or "") .. ", " ..
              ui:get_localised_string(properties.windowed and "FE_WINDOWED" or "FE_FULL_SCREEN")
end
local function back(menu)
    applied = ""
    ui:pop()
end
-- The line under the rows is shown afresh on each update.
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.options"] = screen
function screen.on_update(menu) types.refresh_values(menu) end
local m = types.make_menu("menus.frontend.options", "FE_OPTIONS_TITLE", {
    {script = "types.list", text = "FE_RESOLUTION", choices = resolutions, index = current},
    {script = "types.toggle", text = "FE_WINDOWED", property = "windowed"},
    {script = "types.slider", slider = true, text = "FE_MUSIC_VOLUME", property = "music_volume",
     on_change = function(item, menu, value) frontend:set_music_volume(value) end},
    {script = "types.slider", slider = true, text = "FE_EFFECTS_VOLUME", property = "SFX_volume",
     on_change = function(item, menu, value) frontend:set_sfx_volume(value) end},
    {text = "FE_APPLY", on_activate = apply},
    {text = "FE_CONTROLS", on_activate = function(item, menu) ui:push(require("menus.frontend.controls")) end},
    {text = "FE_BACK", on_activate = function(item, menu) back(menu) end},
    {script = "types.value", x = 190, y = 156, w = 900, h = 40, value = function() return applied end},
}, back, "types.options")
return m
