-- The profile: the player's name, the duels won, how far the campaign and the lessons came, the
-- achievements earned and the decks the campaign gave, each line read afresh while the screen
-- shows. "Change profile" lists the profiles there are (choose one, or make a new one); Back to
-- the main menu.
local name = "menus.frontend.profile"
local LINES = 6
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.profile"] = screen
local function back(menu) ui:pop() end
local entries = {}
for n = 1, LINES do
    table.insert(entries, {script = "types.value", x = 190, w = 900, h = 48, step = 56,
                           value = function() return singleplayer and singleplayer:GetProfileLine(n) or "" end})
end
-- Another profile of the profiles folder, or a new one: this screen shows it once signed in.
table.insert(entries, {text = "FE_PROFILE_CHANGE", y = 552, on_activate = function(item, menu)
    require("menus.frontend.profile_list").open()
end})
table.insert(entries, {text = "FE_BACK", on_activate = function(item, menu) back(menu) end, y = 626})
function screen.on_push(menu)
    class.on_push(menu)
    if singleplayer then singleplayer:LogProfile() end
end
function screen.on_update(menu) types.refresh_values(menu) end
return types.make_menu(name, "FE_PROFILE_TITLE", entries, back, "types.profile")
