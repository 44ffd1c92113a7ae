-- The display's detail: smoothing, detail, shadows and the refresh rate, each a list of choices.
-- Smoothing, detail and the refresh rate are the display's: Apply on the options keeps them in
-- config.cfg and the display takes them; shadows are kept at once like the gameplay options.
-- Smoothing draws the picture with several samples a pixel (Off, then 2, 4 and 8, as many as the
-- driver offers) and detail is the textures' (Low: half their texels, High: sharper far off),
-- both from Apply on, without a restart. No light in a duel casts a shadow, and a window takes
-- the desktop's refresh rate: those rows' names say so. Back returns to the options.
local name = "menus.frontend.options_display"
local said = ""
-- The choices of a level: Off, Low, Medium, High from the first number on (from Low when the
-- lowest is not off).
local function levels(first, count, fromLow)
    local choices = {}
    local shift = fromLow and 1 or 0
    for n = 0, count - 1 do table.insert(choices, {text = "FE_LEVEL_" .. (n + shift), number = first + n}) end
    return choices
end
local refreshes = {{text = "FE_REFRESH_DEFAULT", number = 0}}
for _, hz in ipairs({60, 75, 120, 144}) do
    table.insert(refreshes, {label = tostring(hz) .. " " .. ui:get_localised_string("FE_REFRESH_HZ"), number = hz})
end
local function detail(key, property, choices)
    return {script = "types.list", text = key, property = property, choices = choices, on_change = function(item, menu, choice)
        properties[property] = choice.number
        if property == "shadows" and options then options:Keep() end
        local notes = {shadows = "FE_OPTIONS_KEPT_SHADOWS", anti_aliasing = "FE_OPTIONS_APPLY_TO_SMOOTH", level_of_detail = "FE_OPTIONS_APPLY_TO_DETAIL"}
        said = ui:get_localised_string(notes[property] or "FE_OPTIONS_APPLY_TO_KEEP")
    end}
end
-- A list shows the choice its property holds.
local function showHeld(menu)
    for id, s in pairs(types.items[name]) do
        if type(id) == "number" and s.property and s.choices then
            local now = tonumber(properties[s.property]) or 0
            for n, c in ipairs(s.choices) do
                if c.number == now then s.index = n end
            end
            local item = menu:get_item_by_id(id)
            if item then types.button.refresh_value(item, menu) end
        end
    end
end
local _, back = types.screen("types.options_display", showHeld, function() said = "" end)
local ROW = {step = 54, h = 48, w = 560, x = 360}
local function row(e)
    for k, v in pairs(ROW) do e[k] = v end
    return e
end
return types.make_menu(name, "FE_OPTIONS_DISPLAY_TITLE", {
    row(detail("FE_OPTION_ANTI_ALIASING", "anti_aliasing", levels(1, 4))),
    row(detail("FE_OPTION_DETAIL", "level_of_detail", levels(1, 3, true))),
    row(detail("FE_OPTION_SHADOWS", "shadows", levels(0, 4))),
    row(detail("FE_OPTION_REFRESH", "screen_refresh", refreshes)),
    row({text = "FE_BACK", on_activate = function(item, menu) back(menu) end}),
    {script = "types.value", fixed = true, x = 190, y = 156, w = 900, h = 40, value = function() return said end},
}, back, "types.options_display")
