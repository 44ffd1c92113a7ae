-- An error for the player (user.DisplayErrorMessage keeps its text): OK closes it.
local function ok(item, menu) types.close(menu) end
return types.make_menu("menus.dialog.dlg_error", "FE_ERROR_TITLE", {
    {script = "types.label", text = "FE_ERROR_TEXT"},
    {text = "FE_OK", on_activate = ok},
}, function(menu) ok(nil, menu) end)
