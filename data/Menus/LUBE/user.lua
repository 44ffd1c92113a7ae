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
return user
