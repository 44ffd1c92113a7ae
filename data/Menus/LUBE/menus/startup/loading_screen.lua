-- The loading screen: a hint that changes every 14.5 seconds, over the picture the online content
-- chose ("loading_screen_image": the match's full-screen advert or the announcement; empty for
-- our own screen, which shows no picture).
local name = "menus.startup.loading_screen"
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.loading_screen"] = screen
loading_hint = nil
-- The picture shown now (nil: none), for whoever asks.
loading_screen_picture = nil

-- The picture item fills the screen behind the texts and follows the property on each update (a
-- refresh of the content may choose again while the screen is up).
local picture = {}
local current = nil -- the item and what it shows; a purge of the menus makes a new item
local function wantedPicture()
    local wanted = properties.loading_screen_image
    if wanted == nil then return "" end
    return tostring(wanted)
end
function picture.refresh()
    local p = current
    if not p then return end
    local item = p.item
    local wanted = wantedPicture()
    if wanted == p.shown then return end
    p.shown = wanted
    if wanted == "" then
        item:hide()
        loading_screen_picture = nil
        return
    end
    p.graphic:set_image(wanted)
    p.graphic:set_size(item:get_width(), item:get_height())
    item:show()
    loading_screen_picture = wanted
end
function picture.initialise(item, menu)
    current = {item = item, graphic = item:create_graphic()}
    item:hide()
    picture.refresh()
end
package.loaded["types.loading_picture"] = picture

function screen.on_push(menu)
    properties.in_loading_screen = true
    loading_hint = frontend:AcquireLoadingHint()
    picture.refresh()
end
function screen.on_pop(menu)
    properties.in_loading_screen = false
    frontend:ResetLoadingScreenStartTime()
end
function screen.on_update(menu)
    if frontend:FlipLoadingHint() then loading_hint = frontend:AcquireLoadingHint() end
    picture.refresh()
end

-- The layout of types.make_menu, with the picture first so the texts are drawn over it.
local m = ui:create_menu("types.loading_screen", {name = name})
types.menus[name] = {}
types.items[name] = {[100] = {text = "FE_LOADING"}, [1] = {text = "FE_LOADING_HINT_TITLE"}}
m:add_items({
    {script = "types.loading_picture", id = 200, x = 0, y = 0, w = 1280, h = 720, is_selectable = false},
    {script = "types.label", id = 100, x = 340, y = 90, w = 600, h = 64},
    {script = "types.label", id = 1, x = 440, y = 200, w = 400, h = 64, is_selectable = false},
})
return m
