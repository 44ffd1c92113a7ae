-- The end-of-duel picture: the plate of the result the game chose, named by the menus' text
-- property "end_game_image" ("" or missing: no picture). An item of this type shows it, sized to
-- the item, and hides itself while there is none or it does not load. The screens that have one
-- refresh it on each update and release it when they go, so that no screen keeps the picture
-- while it is not shown. end_game_picture[menu name] is the picture a screen shows (nil: none).
local picture = {}
end_game_picture = end_game_picture or {}
local byMenu = {} -- menu name -> {item, graphic, shown}; a purge of the menus makes new items

function picture.initialise(item, menu)
    byMenu[menu:get_name()] = {item = item, graphic = item:create_graphic()}
    item:hide()
end

local function wanted()
    local name = properties.end_game_image
    if name == nil then return "" end
    return tostring(name)
end

-- The menu's picture follows the property.
function picture.refresh(menu)
    local name = menu:get_name()
    local p = byMenu[name]
    if not p then return end
    local want = wanted()
    if want == p.shown then return end
    p.shown = want
    if want == "" then
        p.graphic:set_image("")
        p.item:hide()
        end_game_picture[name] = nil
        return
    end
    end_game_picture[name] = want
    if p.graphic:set_image(want) then
        p.graphic:set_size(p.item:get_width(), p.item:get_height())
        p.item:show()
    else
        p.item:hide()
    end
end

-- The menu's picture let go (its screen has gone).
function picture.release(menu)
    local name = menu:get_name()
    local p = byMenu[name]
    if not p then return end
    p.graphic:set_image("")
    p.item:hide()
    p.shown = nil
    end_game_picture[name] = nil
end

-- A screen of the given class that shows the picture: refreshed as it is pushed and on each
-- update, let go when it is popped.
function picture.screen(class)
    local screen = setmetatable({}, {__index = class})
    function screen.on_push(menu)
        picture.refresh(menu)
        class.on_push(menu)
    end
    function screen.on_pop(menu) picture.release(menu) end
    function screen.on_update(menu)
        picture.refresh(menu)
        types.refresh_values(menu)
    end
    return screen
end

-- The end screens' items: the title (100), the picture (200), the result's text (1) and the one
-- button (2), which has the focus.
function picture.add_items(m)
    m:add_items({
        {script = "types.label", id = 100, x = 340, y = 40, w = 600, h = 64},
        {script = "types.end_game_picture", id = 200, x = 384, y = 120, w = 512, h = 128, is_selectable = false},
        {script = "types.value", id = 1, x = 190, y = 280, w = 900, h = 64, is_selectable = false},
        {script = "types.button", id = 2, x = 440, y = 380, w = 400, h = 64, is_selectable = true},
    })
    m:select_item_by_id(2)
end

package.loaded["types.end_game_picture"] = picture
return picture
