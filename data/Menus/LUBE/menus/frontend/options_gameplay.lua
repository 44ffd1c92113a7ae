-- The gameplay options: subtitles, hints, tips, the screens' animations and the duel's own
-- switches, each a row showing On or Off; then foils, usage figures, voice chat and the camera of
-- online duels, the status shared, the computer's difficulty (the duel set-up starts on it), the
-- card sorts, the title the player shows in a duel (one the profile holds), the player's persona
-- (one the profile may take) and the lessons' voice-over volume. A row whose effect this game
-- cannot have yet says so in its name. Each change is kept at once for the next start (in the
-- profile signed in, else beside the display settings), and the line under the title says where.
-- Back returns to the options.
local name = "menus.frontend.options_gameplay"
local said = ""
local function kept(item, menu)
    if options then options:Keep() end
    local profile = player and player.HasProfile and player:HasProfile()
    said = ui:get_localised_string(profile and "FE_OPTIONS_KEPT_PROFILE" or "FE_OPTIONS_KEPT_CONFIG")
end
local rows = {
    {"FE_OPTION_SUBTITLES", "show_subtitles"},
    {"FE_OPTION_HINTS", "Hints"},
    {"FE_OPTION_TIPS", "Tips"},
    {"FE_OPTION_COMBAT_ANIM", "combat_anim"},
    {"FE_OPTION_CARD_ANIMATIONS", "enable_card_animations"},
    {"FE_OPTION_AUTO_ASSIGN_DAMAGE", "auto_assign_damage"},
    {"FE_OPTION_SIMPLE_TARGETING", "simple_targeting"},
    {"FE_OPTION_HOLD_PRIORITY", "hold_priority"},
    {"FE_OPTION_ZOOM_PLAYED_CARDS", "zoom_played_cards"},
    {"FE_OPTION_OPTIONAL_ABILITIES", "always_use_optional_abilities"},
    {"FE_OPTION_BROWSE_LIBRARY", "browse_entire_library"},
    {"FE_OPTION_LOADING_SCREENS", "dynamic_loading_screens"},
    {"FE_OPTION_VIBRATION", "Vibration"},
    {"FE_OPTION_FOILS", "enable_foils"},
    {"FE_OPTION_METRICS_OPT_OUT", "opt_out_of_metrics"},
    {"FE_OPTION_VOICE", "enable_voice"},
    {"FE_OPTION_PUSH_TO_TALK", "push_to_talk"},
    {"FE_OPTION_CAMERA", "camera_enable"},
    {"FE_OPTION_SOCIAL_STATUS", "facebook_status"},
}
-- The numbered options: a list of choices, each a number the property takes.
local function numbered(prefix, count)
    local choices = {}
    for n = 0, count - 1 do table.insert(choices, {text = prefix .. n, number = n}) end
    return choices
end
-- The choices of a list made from what the signed-in profile holds (the titles, the personas): each
-- id of the kind by its name in the menus' text ("<KEY>NN"), the one in use and those the profile
-- has unlocked (and the always-held id, when the kind has one); made afresh each time the screen
-- shows. Without any named choice the list keeps the fallback id.
local function textOrNil(key)
    local text = tostring(ui:get_localised_string(key) or "")
    if text ~= "" and text ~= key and not string.find(text, "^%[") then return text end
    return nil
end
local function heldChoices(kind)
    local choices = {}
    local now = tonumber(properties[kind.property]) or 0
    local locked = player and player[kind.lockedMethod]
    for id = 0, kind.count - 1 do
        local held = id == now or id == kind.alwaysHeld or (locked and not locked(player, id))
        local label = held and textOrNil(string.format(kind.nameKey .. "%02d", id))
        if label then table.insert(choices, {label = label, number = id}) end
    end
    if #choices == 0 then
        local id = kind.alwaysHeld or now
        choices = {{label = textOrNil(string.format(kind.nameKey .. "%02d", id)) or "", number = id}}
    end
    return choices
end
-- Every player holds title 0; a persona is held once unlocked (or while in use).
local TITLES = {property = "title_id", count = 32, nameKey = "PLAYER_TITLE_NAME_", lockedMethod = "isThisTitleLocked", alwaysHeld = 0}
local PERSONAS = {property = "persona_id", count = 30, nameKey = "PLAYER_PERSONA_NAME_", lockedMethod = "isThisAvatarLocked"}
local function heldTitles() return heldChoices(TITLES) end
local function heldPersonas() return heldChoices(PERSONAS) end
-- Each list: its caption, its property, its choices, and for the lists made from what the profile
-- holds, the function that makes them and the line said when it holds one choice only.
local lists = {
    {"FE_OPTION_DIFFICULTY", "ai_difficulty", numbered("FE_DIFFICULTY_", 4)},
    {"FE_OPTION_FIRST_SORT", "first_sort", numbered("FE_SORT_", 6)},
    {"FE_OPTION_SECOND_SORT", "second_sort", numbered("FE_SORT_", 6)},
    {"FE_OPTION_TITLE", "title_id", heldTitles(), heldTitles, "FE_OPTION_TITLE_ONLY_ONE"},
    {"FE_OPTION_PERSONA", "persona_id", heldPersonas(), heldPersonas, "FE_OPTION_PERSONA_ONLY_ONE"},
}
local back
local entries = {}
-- A list's choices as its entry holds them now (the titles and personas are made afresh on each push).
local function itemChoices(l)
    for _, e in ipairs(entries) do
        if e.property == l[2] then return e.choices or {} end
    end
    return l[3]
end
for _, r in ipairs(rows) do
    table.insert(entries, {script = "types.toggle", text = r[1], property = r[2], on_change = kept})
end
for _, l in ipairs(lists) do
    table.insert(entries, {script = "types.list", text = l[1], property = l[2], choices = l[3],
                           on_change = function(item, menu, choice)
                               -- A profile holding one title (or persona) only: the line says so.
                               if l[5] and #itemChoices(l) < 2 then
                                   said = ui:get_localised_string(l[5])
                                   return
                               end
                               properties[l[2]] = choice.number
                               kept(item, menu)
                           end})
end
table.insert(entries, {script = "types.slider", slider = true, text = "FE_OPTION_VOICEOVER_VOLUME", property = "Tutorial_voiceover_volume",
                       on_change = kept})
table.insert(entries, {text = "FE_BACK", on_activate = function(item, menu) back(menu) end})
-- Two columns of rows, so that every row shows at once (a scrolled column hides rows from the
-- pointer): the first PER_COLUMN rows down the left, the rest and Back down the right.
local PER_COLUMN = 13
local COUNT = #entries
for i, e in ipairs(entries) do
    local column, place = math.floor((i - 1) / PER_COLUMN), (i - 1) % PER_COLUMN
    e.x, e.w = 40 + column * 620, 580
    e.y, e.h = 200 + place * 38, 34
end
table.insert(entries, {script = "types.value", fixed = true, x = 190, y = 156, w = 900, h = 40, value = function() return said end})
local class = package.loaded["types.menu"]
-- The values may have changed since the screen was made (a profile signed in brings its own).
local function showHeld(menu)
    for i = 1, #rows + #lists + 1 do
        local s = types.items[name][i]
        -- The titles and personas another profile holds.
        for _, l in ipairs(lists) do
            if s and l[4] and s.property == l[2] then s.choices = l[4]() end
        end
        -- A list shows the choice its property holds.
        if s and s.choices then
            local now = tonumber(properties[s.property]) or 0
            for n, c in ipairs(s.choices) do
                if c.number == now then s.index = n end
            end
        end
        local item = menu:get_item_by_id(i)
        if item then types.button.refresh_value(item, menu) end
    end
end
local screen
screen, back = types.screen("types.options_gameplay", showHeld, function() said = "" end)
-- Up and Down walk the rows in order (from the foot of the left column to the head of the right);
-- Left and Right step a list or a volume, and on any other row go to the other column's row.
local function selectId(menu, id)
    if id < 1 or id > COUNT then return false end
    menu:select_item_by_id(id)
    types.play_sound("move")
    return true
end
function screen.on_input(menu, input)
    local selected = menu:get_selected_item()
    local id = selected and selected:get_item_id()
    if id and id <= COUNT then
        if input:control_triggered(CONTROL_FRONTEND_DOWN) then return selectId(menu, id + 1) or true end
        if input:control_triggered(CONTROL_FRONTEND_UP) then return selectId(menu, id - 1) or true end
        local s = types.items[name][id]
        if not s.choices and not s.slider then
            if input:control_triggered(CONTROL_FRONTEND_RIGHT) then return selectId(menu, math.min(id + PER_COLUMN, COUNT)) or true end
            if input:control_triggered(CONTROL_FRONTEND_LEFT) then return selectId(menu, id - PER_COLUMN) or true end
        end
    end
    return class.on_input(menu, input)
end
return types.make_menu(name, "FE_OPTIONS_GAMEPLAY_TITLE", entries, back, "types.options_gameplay")
