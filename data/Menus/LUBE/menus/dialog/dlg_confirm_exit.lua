-- "Do you want to quit?": Yes quits the game, No closes the dialog.
local function yes(item, menu)
    properties.exit_selected = true
    frontend:quit()
end
local function no(item, menu) ui:pop() end
return types.make_menu("menus.dialog.dlg_confirm_exit", "FE_CONFIRM_EXIT", {
    {text = "FE_YES", on_activate = yes},
    {text = "FE_NO", on_activate = no},
}, function(menu) ui:pop() end)
