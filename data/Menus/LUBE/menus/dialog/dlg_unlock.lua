-- A notice over the screen beneath: what a won campaign duel gave the player, or why a duel is
-- not open yet. OK (or Escape) closes it. It pops itself from the dialog stack it was shown on.
local class = package.loaded["types.menu"]
local dialog = setmetatable({}, {__index = class})
package.loaded["types.unlock_notice"] = dialog
function dialog.on_update(menu) types.refresh_values(menu) end
local shown = ""
local function close()
    local dialogs = ui:get_dialog_stack()
    if dialogs then dialogs:pop() else ui:pop() end
end
local m = types.make_menu("menus.dialog.dlg_unlock", "FE_UNLOCK_TITLE", {
    {script = "types.value", x = 140, w = 1000, value = function() return shown end},
    {text = "FE_OK", on_activate = function(item, menu) close() end},
}, function(menu) close() end, "types.unlock_notice")
dlg_unlock = dlg_unlock or {}
-- Shows a ready text.
function dlg_unlock.show_text(text)
    shown = text
    ui:show_dialog(m)
end
-- Shows the text of a key.
function dlg_unlock.show(key) dlg_unlock.show_text(ui:get_localised_string(key)) end
return dlg_unlock
