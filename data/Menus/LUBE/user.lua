-- The events the game raises on the script table "user".
user = user or {}
user.events = user.events or {}

local function note(name, ...)
    table.insert(user.events, name)
end

-- An error for the player: kept and shown in the error dialog.
function user.DisplayErrorMessage(text)
    note("DisplayErrorMessage")
    user.error_text = text
    ui:show_dialog(require("menus.dialog.dlg_error"))
end

-- A notice about the profile (player:GetProfileNotice): shown where the person is, except over
-- the start and loading screens and a duel; the main menu shows it when it is back.
function user.DisplayProfileNotice()
    note("DisplayProfileNotice")
    local notices = require("menus.dialog.dlg_profile")
    notices.shown = nil
    if not notices.front_end_shown or properties.start_screen_visible or properties.in_loading_screen then return end
    if game ~= nil and game:IsInDuel() then return end
    notices.show_waiting()
end

function user.load_loading_screen()
    note("load_loading_screen")
    properties.in_loading_screen = true
end

function user.release_fe()
    note("release_fe")
end

function user.show_foreground_with_bbar_hidden()
    note("show_foreground_with_bbar_hidden")
end
-- The duel the set-up started is on the screen: its status replaces the loading screen.
function user.duel_started()
    note("duel_started")
    ui:pop_all()
    ui:push(require("menus.duel.status"))
end

-- The effect viewer's table is drawn: its own menu over it.
function user.sfx_viewer_started()
    note("sfx_viewer_started")
    ui:pop_all()
    ui:push(require("menus.sfx_viewer.main"))
end

-- A local team is out of a duel the others play on: its loss shows over the duel until the
-- person dismisses it.
function user.dismissable_gameover()
    note("dismissable_gameover")
    ui:push(require("menus.end_game.dismissable_gameover"))
end

-- The duel has ended and gone: the end-of-duel screen names the winner.
function user.duel_over()
    note("duel_over")
    ui:pop_all()
    ui:push(require("menus.end_game.main"))
end
return user
