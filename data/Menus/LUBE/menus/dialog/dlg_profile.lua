-- What befell the player's profile, said with the ways on (player:GetProfileNotice names it):
-- a refused profile (start a new one in its place, go on without one, choose another, quit), its backup loaded in its place
-- (go on with it, quit), values of a profile out of range that were put right on reading (go on,
-- quit), a save that failed (try again now, go on while the game retries, quit)
-- and a profile that cannot be saved at all (try again, go on without saving, quit). "needed"
-- asks for a profile before something is done that only a profile keeps (an editor: make one,
-- go back or choose one of the profiles there are); "needed to keep" before something a profile would keep but that works without one (a
-- duel's record, a lesson finished: make one, go on without saving, which is not asked again this
-- run for the same kind of thing, or go back). Going on without saving a duel says nothing of a
-- lesson: a lesson asks its own question.
-- A try that fails again keeps the dialog, its text brought up to date. One menu a kind, made on
-- first use.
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
-- A profile under the name the person types (a refused one is never replaced by it: its name is
-- refused on the name screen), then what was asked for.
local function make(item, menu)
    local after = dlg_profile.after_make
    close(menu)
    require("menus.frontend.profile_name").ask(function()
        player:SetPrimaryPlayer()
        if after then after() end
    end)
end
-- One of the profiles of the profiles folder, chosen from their list (or a new one made there),
-- then what was asked for.
local function choose(item, menu)
    local after = dlg_profile.after_make
    close(menu)
    require("menus.frontend.profile_list").open(after)
end
-- After a refusal: the notice is answered (nothing replaced), then the list.
local function chooseInstead(item, menu)
    if not player:AnswerProfileNotice("continue") then return end
    dlg_profile.after_make = nil
    choose(item, menu)
end
-- What was asked for, without a profile: said here, so this question is not asked again this run.
local function unsaved(key)
    return function(item, menu)
        dlg_profile.unsaved[key] = true
        close(menu)
        if dlg_profile.after_make then dlg_profile.after_make() end
    end
end
local function back(item, menu) close(menu) end

local kinds = {
    UI_SAVEGAME_CORRUPT = {{"FE_PROFILE_NEW", answer("new")}, {"FE_PROFILE_WITHOUT", answer("continue")},
                           {"FE_PROFILE_CHOOSE", chooseInstead}, {"FE_QUIT", quit}},
    UI_SAVEGAME_BACKUP_LOADED = {{"FE_PROFILE_USE_BACKUP", answer("continue")}, {"FE_QUIT", quit}},
    UI_SAVEGAME_REPAIRED = {{"FE_PROFILE_GO_ON", answer("continue")}, {"FE_QUIT", quit}},
    UI_SAVEGAME_WRITE_FAILED = {{"FE_PROFILE_RETRY", answer("retry")}, {"FE_PROFILE_GO_ON", answer("continue")}, {"FE_QUIT", quit}},
    UI_SAVEGAME_UNWRITABLE = {{"FE_PROFILE_RETRY", answer("retry")}, {"FE_PROFILE_GO_ON_UNSAVED", answer("continue")},
                              {"FE_QUIT", quit}},
    UI_PROFILE_NEEDED = {{"FE_PROFILE_MAKE", make}, {"FE_BACK", back}, {"FE_PROFILE_CHOOSE", choose}},
    UI_PROFILE_NEEDED_TO_KEEP = {{"FE_PROFILE_MAKE", make}, {"FE_PROFILE_GO_ON_UNSAVED", unsaved("UI_PROFILE_NEEDED_TO_KEEP")},
                                 {"FE_BACK", back}, {"FE_PROFILE_CHOOSE", choose}},
    UI_PROFILE_NEEDED_FOR_LESSON = {{"FE_PROFILE_MAKE", make}, {"FE_PROFILE_GO_ON_UNSAVED", unsaved("UI_PROFILE_NEEDED_FOR_LESSON")},
                                    {"FE_BACK", back}, {"FE_PROFILE_CHOOSE", choose}},
}
-- The way Escape takes, by its place among the kind's ways.
local escapes = {UI_SAVEGAME_CORRUPT = 2, UI_SAVEGAME_BACKUP_LOADED = 1, UI_SAVEGAME_REPAIRED = 1, UI_SAVEGAME_WRITE_FAILED = 2, UI_SAVEGAME_UNWRITABLE = 2,
                 UI_PROFILE_NEEDED = 2, UI_PROFILE_NEEDED_TO_KEEP = 3, UI_PROFILE_NEEDED_FOR_LESSON = 3}
local asking = {UI_PROFILE_NEEDED = true, UI_PROFILE_NEEDED_TO_KEEP = true, UI_PROFILE_NEEDED_FOR_LESSON = true}

dlg_profile = dlg_profile or {menus = {}}
-- The questions answered "go on without saving" this run, by their key.
dlg_profile.unsaved = dlg_profile.unsaved or {}
-- The dialog of a notice's key (nil for a key without one).
function dlg_profile.menu(key)
    local buttons = kinds[key]
    if not buttons then return nil end
    if dlg_profile.menus[key] then return dlg_profile.menus[key] end
    local text = asking[key] and function() return ui:get_localised_string(key) end
        or function() return player:GetProfileNoticeText() end
    -- A notice's text has six lines' room under the title (it names its files and its reason, of
    -- any length); the ways on follow below it. A question's short text keeps the usual places.
    local entries
    if asking[key] then
        entries = {{script = "types.value", x = 140, w = 1000, value = text}}
        for _, b in ipairs(buttons) do table.insert(entries, {text = b[1], on_activate = b[2]}) end
    else
        entries = {{script = "types.value", x = 140, w = 1000, y = 160, h = 180, value = text}}
        for i, b in ipairs(buttons) do table.insert(entries, {text = b[1], on_activate = b[2], y = 280 + i * 80}) end
    end
    -- Escape takes the way that changes least: going on (or back).
    local last = buttons[escapes[key]][2]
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
-- Runs open at once while a profile is signed in. Without one (none made yet, or the player's
-- refused and no choice made), asks first: open runs once one is made. With canGoOn (what open
-- leads to works without a profile, which would only keep its record) the person may also go
-- on without saving, and that question is not asked again this run. canGoOn is true for a
-- duel's record, or the key of the question to ask ("UI_PROFILE_NEEDED_FOR_LESSON").
function dlg_profile.guard(open, canGoOn)
    if player == nil or player.HasProfile == nil then return open() end
    local waits = player.ProfileWaitsForChoice ~= nil and player:ProfileWaitsForChoice()
    if player:HasProfile() and not waits then return open() end
    if canGoOn and dlg_profile.unsaved[dlg_profile.question(canGoOn)] then return open() end
    dlg_profile.ask(open, canGoOn)
end
-- The question's key for guard's canGoOn.
function dlg_profile.question(canGoOn)
    if type(canGoOn) == "string" and kinds[canGoOn] then return canGoOn end
    return canGoOn and "UI_PROFILE_NEEDED_TO_KEEP" or "UI_PROFILE_NEEDED"
end
-- Asks for a profile; after_make runs once one is made (or, with canGoOn, once the person goes on
-- without one).
function dlg_profile.ask(after_make, canGoOn)
    dlg_profile.after_make = after_make
    ui:show_dialog(dlg_profile.menu(dlg_profile.question(canGoOn)))
end
return dlg_profile
