-- The tutorial: every lesson the game ships, each marked finished once the profile keeps it.
-- Choosing one starts its duel; when it is over (or left) the single-player menu comes back with
-- this screen on top. Without a profile the person is asked for one first. Back to the
-- single-player menu.
local name = "menus.frontend.tutorial_menu"
local LESSONS = 6
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.tutorial_menu"] = screen
local function back(menu) ui:pop() end
local count = singleplayer and singleplayer:GetMatchCount(LESSONS) or 0
local entries = {}
for n = 1, count do
    table.insert(entries, {label = function() return singleplayer:GetMatchLabel(LESSONS, n) or "" end, x = 340, w = 600,
                           on_activate = function(item, menu)
        -- A finished lesson is kept in the profile: without one the person is asked first (and
        -- may go on without saving), whatever was answered before a duel.
        require("menus.dialog.dlg_profile").guard(function() singleplayer:StartLesson(n) end, "UI_PROFILE_NEEDED_FOR_LESSON")
    end})
end
if count == 0 then table.insert(entries, {script = "types.label", text = "FE_TUTORIAL_NONE", x = 240, w = 800}) end
table.insert(entries, {text = "FE_BACK", on_activate = function(item, menu) back(menu) end})
function screen.on_update(menu) types.refresh_values(menu) end
return types.make_menu(name, "FE_TUTORIAL_TITLE", entries, back, "types.tutorial_menu")
