-- The options: resolution, windowed, music and effects volumes, the language; "Display detail"
-- opens the display's smoothing, detail, shadows and refresh rate, "Gameplay" opens the on/off
-- options of the duels and the screens, "Apply" applies the display settings,
-- "Controls" lists every control's keys and buttons, "Back" returns.
-- Each mode is shown as its size ("1280 × 720"); the list starts on the mode in use. The
-- language row lists the languages whose texts ship and says so when there is only one.
local by = ui:get_localised_string("FE_RESOLUTION_BY")
local function modeLabel(w, h) return tostring(w) .. " " .. by .. " " .. tostring(h) end
local resolutions = {}
local current = nil
local width, height = frontend:get_current_resolution()
for i = 1, frontend:get_num_resolutions() do
    local w, h = frontend:get_resolution(i)
    if w then
        table.insert(resolutions, {label = modeLabel(w, h), w = w, h = h})
        if w == width and h == height then current = #resolutions end
    end
end
-- A window's size need not be one of the display's modes: it is offered too, in size order.
if not current and width and height and width > 0 and height > 0 then
    current = 1
    while resolutions[current] and resolutions[current].w * resolutions[current].h < width * height do current = current + 1 end
    table.insert(resolutions, current, {label = modeLabel(width, height), w = width, h = height})
end
current = current or 1

local languages = {}
if options then
    for i = 1, options:GetLanguageCount() do table.insert(languages, {label = options:GetLanguageName(i), n = i}) end
end
if #languages == 0 then languages = {{text = "FE_LANGUAGE"}} end

-- The line under the title: what was just applied or chosen.
local said = ""
local function apply(item, menu)
    local s = types.items["menus.frontend.options"][1]
    local choice = s.choices[s.index or 1]
    if choice then
        properties.screen_width = choice.w
        properties.screen_height = choice.h
    end
    frontend:apply_screen_resolution()
    -- What was applied (the same mode applied again changes nothing else).
    said = ui:get_localised_string("FE_OPTIONS_APPLIED") .. " " .. (choice and choice.label or "") .. ", " ..
           ui:get_localised_string(properties.windowed and "FE_WINDOWED" or "FE_FULL_SCREEN")
end
local function chooseLanguage(item, menu, choice)
    if #languages < 2 or not choice or not choice.n then
        said = ui:get_localised_string("FE_LANGUAGE_ONLY_ONE")
    elseif options:ChooseLanguage(choice.n) then
        said = ui:get_localised_string("FE_LANGUAGE_CHOSEN") .. " " .. choice.label
    else
        said = ui:get_localised_string("FE_LANGUAGE_NOT_CHOSEN")
    end
end
-- The line under the title is shown afresh on each update; each push shows the language in use
-- (another may have been chosen since the screen was made).
local _, back = types.screen("types.options", function(menu)
    local s = types.items["menus.frontend.options"][5]
    if s and options and #languages > 1 then s.index = options:GetLanguageIndex() end
end, function() said = "" end)
-- Ten rows: a little closer than the other screens' so that the column fits without scrolling
-- (a scrolled column hides rows from the pointer).
local ROW = {step = 48, h = 44}
local function row(e)
    e.step, e.h = ROW.step, ROW.h
    return e
end
local m = types.make_menu("menus.frontend.options", "FE_OPTIONS_TITLE", {
    row({script = "types.list", text = "FE_RESOLUTION", choices = resolutions, index = current}),
    row({script = "types.toggle", text = "FE_WINDOWED", property = "windowed"}),
    row({script = "types.slider", slider = true, text = "FE_MUSIC_VOLUME", property = "music_volume",
         on_change = function(item, menu, value) frontend:set_music_volume(value) end}),
    row({script = "types.slider", slider = true, text = "FE_EFFECTS_VOLUME", property = "SFX_volume",
         on_change = function(item, menu, value) frontend:set_sfx_volume(value) end}),
    row({script = "types.list", text = "FE_LANGUAGE", choices = languages,
         index = options and #languages > 1 and options:GetLanguageIndex() or 1, on_change = chooseLanguage}),
    row({text = "FE_OPTIONS_DISPLAY", on_activate = function(item, menu)
        said = ""
        ui:push(require("menus.frontend.options_display"))
    end}),
    row({text = "FE_OPTIONS_GAMEPLAY", on_activate = function(item, menu)
        said = ""
        ui:push(require("menus.frontend.options_gameplay"))
    end}),
    row({text = "FE_APPLY", on_activate = apply}),
    row({text = "FE_CONTROLS", on_activate = function(item, menu)
        said = ""
        ui:push(require("menus.frontend.controls"))
    end}),
    row({text = "FE_BACK", on_activate = function(item, menu) back(menu) end}),
    {script = "types.value", fixed = true, x = 190, y = 156, w = 900, h = 40, value = function() return said end},
}, back, "types.options")
return m
