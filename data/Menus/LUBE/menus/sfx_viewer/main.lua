-- The effect viewer over its saved duel on the table: the current effect and play location,
-- and buttons that play the effect on the viewer's own card, step the effects and the play
-- locations (stepping stops at both ends), and leave. Left and right step the effects from any
-- button; Back leaves (the program reads the "sfx_viewer_leave" flag and brings the main menu).
local name = "menus.sfx_viewer.main"
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.sfx_viewer"] = screen
function screen.on_update(menu)
    types.refresh_values(menu)
end
function screen.on_input(menu, input)
    if SFXViewer and input:control_triggered(CONTROL_FRONTEND_LEFT) then SFXViewer:PreviousSFX() return true end
    if SFXViewer and input:control_triggered(CONTROL_FRONTEND_RIGHT) then SFXViewer:NextSFX() return true end
    return class.on_input(menu, input)
end
local function line(key, read)
    return function()
        return ui:get_localised_string(key) .. ": " .. (SFXViewer and read() or "")
    end
end
local function call(method)
    return function(item, menu) if SFXViewer then SFXViewer[method](SFXViewer) end end
end
local function leave(menu) properties.sfx_viewer_leave = true end
return types.make_menu(name, "FE_SFX_VIEWER_TITLE", {
    {script = "types.value", x = 190, w = 900, step = 60, value = line("FE_SFX_VIEWER_EFFECT", function() return SFXViewer:GetCurrentSFX() end)},
    {script = "types.value", x = 190, w = 900, step = 60,
     value = line("FE_SFX_VIEWER_LOCATION", function() return SFXViewer:GetCurrentPlayLocation() end)},
    {text = "FE_SFX_VIEWER_PLAY", step = 60, on_activate = call("PlayCurrentSFX")},
    {text = "FE_SFX_VIEWER_NEXT_EFFECT", step = 60, on_activate = call("NextSFX")},
    {text = "FE_SFX_VIEWER_PREVIOUS_EFFECT", step = 60, on_activate = call("PreviousSFX")},
    {text = "FE_SFX_VIEWER_NEXT_LOCATION", step = 60, on_activate = call("NextPlayLocation")},
    {text = "FE_SFX_VIEWER_PREVIOUS_LOCATION", step = 60, on_activate = call("PreviousPlayLocation")},
    {text = "FE_BACK", step = 60, on_activate = function(item, menu) leave(menu) end},
}, leave, "types.sfx_viewer")
