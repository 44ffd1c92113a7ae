-- The profiles of the profiles folder, a row each (the one signed in marked): choosing one signs
-- it in in place of the one signed in (a profile that cannot be read is said by its own message,
-- with its ways on); "Make a new profile" asks for its name; Back returns. Made afresh each time it
-- opens (the folder may have changed since).
local name = "menus.frontend.profile_list"
profile_list = profile_list or {}
local said = ""
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.profile_list"] = screen
function screen.on_update(menu) types.refresh_values(menu) end
local function close(menu)
    said = ""
    types.close(menu)
end
-- Opens the list; after runs once a profile is signed in from it (chosen or made).
function profile_list.open(after)
    said = ""
    local entries = {}
    local count = singleplayer and singleplayer:GetListedProfileCount() or 0
    for n = 1, count do
        table.insert(entries, {step = 54, h = 48, w = 560, x = 360, label = function()
            local shown = singleplayer:GetListedProfileName(n) or ""
            if singleplayer:IsListedProfileSignedIn(n) then return shown .. " " .. ui:get_localised_string("FE_PROFILE_SIGNED_IN_MARK") end
            return shown
        end, on_activate = function(item, menu)
            if singleplayer:ChooseListedProfile(n) then
                player:SetPrimaryPlayer()
                -- The menus show, and the sound takes, what the chosen profile keeps.
                player:LoadUserOptions()
                close(menu)
                if after then after() end
            else
                said = ui:get_localised_string("FE_PROFILE_CHOICE_REFUSED")
                require("menus.dialog.dlg_profile").show_waiting()
            end
        end})
    end
    if count == 0 then table.insert(entries, {script = "types.label", text = "FE_PROFILE_LIST_EMPTY", step = 54, h = 48, w = 800, x = 240}) end
    table.insert(entries, {text = "FE_PROFILE_MAKE_NEW", step = 54, h = 48, w = 560, x = 360, on_activate = function(item, menu)
        require("menus.frontend.profile_name").ask(function()
            player:LoadUserOptions()
            close(menu)
            if after then after() end
        end)
    end})
    table.insert(entries, {text = "FE_BACK", step = 54, h = 48, w = 560, x = 360, on_activate = function(item, menu) close(menu) end})
    table.insert(entries, {script = "types.value", fixed = true, x = 190, y = 156, w = 900, h = 40, value = function() return said end})
    local m = types.make_menu(name, "FE_PROFILE_LIST_TITLE", entries, close, "types.profile_list")
    ui:push(m)
    return m
end
return profile_list
