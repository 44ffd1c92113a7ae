-- The first start: no profile exists yet, so the player is asked for a name - as soon as the start
-- screen is passed by a key, a click or a button, else before the first screen whose progress a
-- profile keeps (single player, the profile). The line offers a made-up name (Backspace takes
-- it away, typed letters go after what stands),
-- and Return or "Start with this name" makes the profile under the name shown, then the screen
-- asked for opens. Escape goes back without one (asked again the next time). The same screen
-- names another profile (profile_name.ask, from the profile list); a name that is refused (one
-- in use, a damaged profile of that name kept aside) is said under the line.
local name = "menus.frontend.profile_name"
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.profile_name"] = screen
local edit = nil
local asked = false
-- Return reaches both the line (its "textchat_send") and the selected item: the profile is made once.
local done = false
-- Why the last name was refused, under the line.
local said = ""
local function typed()
    local t = edit and edit:get_text()
    if t == nil then return "" end
    return t
end
local function accept(item, menu)
    if done then return end
    local chosen = typed()
    if tostring(chosen) == "" then chosen = singleplayer:GetSuggestedName() end
    if singleplayer:CreateNamedProfile(chosen) then
        said = ""
        done = true
        if edit then edit:ActivateLineEdit(false) end
        types.close(menu)
        local after = profile_name.after
        profile_name.after = nil
        if after then after() end
    else
        -- Why not (a name in use, a damaged profile of that name kept aside): nothing is replaced.
        said = singleplayer:GetProfileRefusal() or ""
    end
end
-- Escape goes back to the screen before without a profile: the name is asked again next time.
local function back(menu)
    if edit then edit:ActivateLineEdit(false) end
    asked = false
    said = ""
    profile_name.after = nil
    types.close(menu)
end
-- The line: a plate with the text being typed, the offered name in it at first.
local line = {}
package.loaded["types.name_line"] = line
function line.initialise(item, menu)
    local plate = item:create_graphic()
    plate:set_image("Images\\plate_lit")
    plate:set_size(item:get_width(), item:get_height())
    local shown = item:create_text(plate)
    shown:set_size(item:get_width() - 48, item:get_height())
    shown:set_position(24, 0)
    shown:set_font("UI_Body_18")
    shown:set_text_alignment(4)
    edit = item:create_line_edit()
    edit:AssignTextObject(shown)
    edit:set_char_limit(30)
end
-- The Return that opened this screen is in the keyboard's ring too: the line takes keys typed
-- after it showed.
local shownAt = 0
function line.on_event(item, menu, part, event)
    if event == "textchat_send" and ui:get_time() - shownAt > 0.25 then accept(item, menu) end
end
-- A pad's accept (or a click) on the line takes the name as it stands.
function line.on_activate(item, menu)
    if ui:get_time() - shownAt > 0.25 then accept(item, menu) end
end
function screen.on_push(menu)
    class.on_push(menu)
    if edit then
        edit:reset_message()
        edit:Clear_keyboard()
        edit:set_text(singleplayer:GetSuggestedName())
        edit:ActivateLineEdit(true)
        shownAt = ui:get_time()
    end
end
function screen.on_update(menu) types.refresh_values(menu) end
-- The first profile is the player's welcome; another is a new profile beside those there.
local another = false
local m = types.make_menu(name, function() return another and "FE_PROFILE_NAME_NEW_TITLE" or "FE_PROFILE_NAME_TITLE" end, {
    {script = "types.label", text = "FE_PROFILE_NAME_PROMPT", x = 140, w = 1000},
    {script = "types.name_line", x = 340, w = 600, y = 300},
    {text = "FE_PROFILE_NAME_KEEP", on_activate = accept, x = 340, w = 600, y = 400},
    {script = "types.value", x = 140, w = 1000, y = 480, value = function() return said end},
}, function(menu) back(menu) end, "types.profile_name")
profile_name = profile_name or {}
-- On the first start: asks for the name (once a run) and runs after once the profile is made;
-- otherwise runs after at once.
function profile_name.ask_first_start(after)
    if done or asked or singleplayer == nil or not singleplayer:IsFirstStart() then
        if after then after() end
        return false
    end
    asked = true
    another = false
    profile_name.after = after
    ui:push(m)
    return true
end
-- Asks for the name of another profile (whether or not one is signed in: that one is saved and
-- signed out once the new one is made); after runs once it is made.
function profile_name.ask(after)
    done = false
    said = ""
    -- Asked from the profile list: a welcome only while no profile exists at all.
    another = singleplayer ~= nil and singleplayer:GetListedProfileCount() > 0
    profile_name.after = after
    ui:push(m)
end
profile_name.menu = m
return profile_name
