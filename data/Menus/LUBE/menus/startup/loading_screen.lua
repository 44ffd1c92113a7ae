-- The loading screen: a hint that changes every 14.5 seconds.
local name = "menus.startup.loading_screen"
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.loading_screen"] = screen
loading_hint = nil
function screen.on_push(menu)
    properties.in_loading_screen = true
    loading_hint = frontend:AcquireLoadingHint()
end
function screen.on_pop(menu)
    properties.in_loading_screen = false
    frontend:ResetLoadingScreenStartTime()
end
function screen.on_update(menu)
    if frontend:FlipLoadingHint() then loading_hint = frontend:AcquireLoadingHint() end
end
local m = types.make_menu(name, "FE_LOADING", {{script = "types.label", text = "FE_LOADING_HINT_TITLE"}}, nil, "types.loading_screen")
return m
