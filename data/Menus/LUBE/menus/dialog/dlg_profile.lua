-- What befell the player's profile, said with the ways on (player:GetProfileNotice names it):
-- a refused profile (start a new one, go on without one, quit), its backup loaded in its place
-- (go on with it, quit), a save that failed (try again now, go on while the game retries, quit)
-- and a profile that cannot be saved at all (try again, go on without saving, quit). "needed"
-- asks for a profile before something is done that only a profile keeps. A try that fails again
-- keeps the dialog, its text brought up to date. One menu a kind, made on first use.
local class = package.loaded["types.menu"]
local dialog = setmetatable({}, {__index = class})
package.loaded["types.profile_notice"] = dialog
function dialog.on_update(menu) types.refresh_values(menu) end

-- From the stack it was shown on (the dialogs', which ui:pop alone would not touch).
local function close(menu) types.close(menu) end
local function answer(what)
    return function(item, menu)
        if player:AnswerProfileNotice(what) then close(menu) end
    end
end
local function quit(item, menu)
    properties.exit_selected = true
    frontend:quit()
end
-- A profile in place of the refused one (the person chose it here), then what was asked for.
local function make(item, menu)
    if not player:AnswerProfileNotice("new") then return end
    player:SetPrimaryPlayer()
    close(menu)
    if dlg_profile.after_make then dlg_profile.after_make() end
end
local function back(item, menu) close(menu) end

local kinds = {
    UI_SAVEGAME_CORRUPT = {{"FE_PROFILE_NEW", answer("new")}, {"FE_PROFILE_WITHOUT", answer("continue")}, {"FE_QUIT", quit}},
    UI_SAVEGAME_BACKUP_LOADED = {{"FE_PROFILE_USE_BACKUP", answer("continue")}, {"FE_QUIT", quit}},
    UI_SAVEGAME_WRITE_FAILED = {{"FE_PROFILE_RETRY", answer("retry")}, {"FE_PROFILE_GO_ON", answer("continue")}, {"FE_QUIT", quit}},
    UI_SAVEGAME_UNWRITABLE = {{"FE_PROFILE_RETRY", answer("retry")}, {"FE_PROFILE_GO_ON_UNSAVED", answer("continue")},
                              {"FE_QUIT", quit}},
    UI_PROFILE_NEEDED = {{"FE_PROFILE_MAKE", make}, {"FE_BACK", back}},
}

dlg_profile = dlg_profile or {menus = {}}
-- The dialog of a notice's key (nil for a key without one).
function dlg_profile.menu(key)
    local buttons = kinds[key]
    if not buttons then return nil end
    if dlg_profile.menus[key] then return dlg_profile.menus[key] end
    local text = key == "UI_PROFILE_NEEDED" and function() return ui:get_localised_string(key) end
        or function() return player:GetProfileNoticeText() end
    local entries = {{script = "types.value", x = 140, w = 1000, value = text}}
    for _, b in ipairs(buttons) do table.insert(entries, {text = b[1], on_activate = b[2]}) end
    -- Escape takes the way that changes least: going on (or back).
    local last = buttons[#buttons][2] == quit and buttons[#buttons - 1][2] or buttons[#buttons][2]
    local m = types.make_menu("menus.dialog.dlg_profile_" .. string.lower(key), "FE_PROFILE_NOTICE_TITLE", entries,
                             function(menu) last(nil, menu) end, "types.profile_notice")
    dlg_profile.menus[key] = m
    return m
end
-- Shows the waiting notice, once: true when it is shown (or already is).
function dlg_profile.show_waiting()
    if player == nil or player.GetProfileNotice == nil then return false end
    local key = player:GetProfileNotice()
    if key == nil or key == "" then return false end
    if dlg_profile.shown == key then return true end
    local m = dlg_profile.menu(key)
    if not m then return false end
    dlg_profile.shown = key
    ui:show_dialog(m)
    return true
end
-- Runs open at once unless the player's profile was refused and no choice was made: then asks
-- for a profile first, and open runs once one is made.
function dlg_profile.guard(open)
    if player == nil or player.ProfileWaitsForChoice == nil or not player:ProfileWaitsForChoice() then return open() end
    dlg_profile.ask(open)
end
-- Asks for a profile; after_make runs once one is made.
function dlg_profile.ask(after_make)
    dlg_profile.after_make = after_make
    ui:show_dialog(dlg_profile.menu("UI_PROFILE_NEEDED"))
end
return dlg_profile
