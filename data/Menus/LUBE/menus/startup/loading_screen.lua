-- The loading screen: a hint that changes every 14.5 seconds, over the picture the online content
-- chose ("loading_screen_image": the match's full-screen advert or the announcement; empty for
-- our own screen, which shows no picture). A campaign match with an intro holds its loaded duel
-- here ("loading_paused"): the screen shows the match's paused picture, name and intro text, and
-- once loading is done the continue key (accept or start: Return, Space, the pad's A or Start) or
-- a click lets the duel go.
local name = "menus.startup.loading_screen"
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.loading_screen"] = screen
loading_hint = nil
-- When the screen came up (its title's dots count from there).
local shownSince = 0
-- The picture shown now (nil: none), for whoever asks.
loading_screen_picture = nil
-- True while the held duel has loaded and the screen waits for the continue key.
loading_screen_waits = false

local function held() return properties.loading_paused == true end
-- The intro's picture, name and text while the duel is held (nil without a match).
local function intro()
    if not held() then return nil end
    local image, title, text = game:GetActiveCampaignPausedDetails()
    if image == nil then return nil end
    return {image = image, title = title, text = text}
end
local function introText(field)
    return function()
        local i = intro()
        return i and i[field] or ""
    end
end
local function waits() return held() and not game:LoadingThreadActive() end
local function continuePrompt()
    if not waits() then return "" end
    return ui:get_localised_string("FE_CONTINUE")
end

-- The picture item fills the screen behind the texts and follows the property on each update (a
-- refresh of the content may choose again while the screen is up); a held duel's intro picture
-- takes its place.
local picture = {}
local current = nil -- the item and what it shows; a purge of the menus makes a new item
local function wantedPicture()
    local i = intro()
    if i then return tostring(i.image) end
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
    shownSince = ui:get_time()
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
    loading_screen_waits = waits()
    types.refresh_values(menu)
end
-- The held duel goes on at the continue key, once it has loaded.
function screen.on_input(menu, input)
    if not waits() then return class.on_input(menu, input) end
    for _, control in ipairs({"CONTROL_FRONTEND_ACCEPT", "CONTROL_FRONTEND_START"}) do
        control = _G[control]
        if control and input:control_triggered(control) then
            game:UnpauseLoading()
            return true
        end
    end
    if input:is_mouse_click() then
        game:UnpauseLoading()
        return true
    end
    return class.on_input(menu, input)
end

-- The layout of types.make_menu, with the picture first so the texts are drawn over it.
local m = ui:create_menu("types.loading_screen", {name = name})
types.menus[name] = {}
-- The hint itself under its title (the flip above chooses it afresh).
local function hintText() return loading_hint or "" end
-- "Loading" with dots that grow while the duel loads, so the screen is seen to be at work.
local function loadingTitle()
    local title = tostring(ui:get_localised_string("FE_LOADING"))
    if game == nil or not game:LoadingThreadActive() then return title end
    return title .. string.rep(".", math.floor((ui:get_time() - shownSince) * 3) % 4 + 1)
end
types.items[name] = {[100] = {value = loadingTitle}, [1] = {text = "FE_LOADING_HINT_TITLE"}, [2] = {value = hintText},
    [300] = {value = introText("title")}, [301] = {value = introText("text")}, [302] = {value = continuePrompt}}
m:add_items({
    {script = "types.loading_picture", id = 200, x = 0, y = 0, w = 1280, h = 720, is_selectable = false},
    {script = "types.value", id = 100, x = 340, y = 90, w = 600, h = 64, is_selectable = false},
    {script = "types.label", id = 1, x = 440, y = 200, w = 400, h = 64, is_selectable = false},
    {script = "types.value", id = 2, x = 240, y = 270, w = 800, h = 96, is_selectable = false},
    {script = "types.value", id = 300, x = 240, y = 420, w = 800, h = 64, is_selectable = false},
    {script = "types.value", id = 301, x = 240, y = 490, w = 800, h = 96, is_selectable = false},
    {script = "types.value", id = 302, x = 440, y = 610, w = 400, h = 64, is_selectable = false},
})
return m
