-- A notice that something takes a while (leaving a duel, opening the deck editor, setting a duel
-- up): what is being done, and a row of dots that grows while it shows, so the screen is seen to
-- be at work. types.working(key, run, done) shows it on the menus' stack and, two updates later
-- (a frame has drawn it), calls run(); the notice goes once done() is true (asked on each
-- update; no done: right after run), when the game empties the stack for a duel's start or end,
-- or after a minute at the most. It takes no choice: keys and clicks wait while it shows.
local name = "menus.dialog.dlg_working"
local class = package.loaded["types.menu"]
local notice = setmetatable({}, {__index = class})
package.loaded["types.working_notice"] = notice

working_notice = working_notice or {}
local state = working_notice
local LONGEST = 60

local function close(menu)
    state.run, state.done, state.shown = nil, nil, false
    types.close(menu)
end
function notice.on_push(menu)
    class.on_push(menu)
    state.shown = true
end
function notice.on_pop(menu) state.shown = false end
function notice.on_input(menu, input) return true end
function notice.on_mouse(menu, input, x, y) return true end
function notice.on_mouse_over_item(menu, item) end
function notice.on_update(menu)
    types.refresh_values(menu)
    state.updates = (state.updates or 0) + 1
    if state.run and state.updates >= 2 then
        local run, done = state.run, state.done
        state.run = nil
        -- Without a condition of its own it goes before the work (which may put a screen on top).
        if not done then close(menu) end
        run()
        return
    end
    if not state.run and ((state.done and state.done()) or ui:get_time() - (state.since or 0) > LONGEST) then close(menu) end
end

local function words()
    local dots = math.floor((ui:get_time() - (state.since or 0)) * 3) % 4
    return tostring(ui:get_localised_string(state.key or "FE_WORKING")) .. string.rep(".", dots + 1)
end
local m = types.make_menu(name, nil, {
    {script = "types.value", x = 240, w = 800, y = 330, value = words},
}, nil, "types.working_notice")

-- Shows the notice with the key's words, then runs run() once a frame has drawn it.
function types.working(key, run, done)
    state.key, state.run, state.done, state.updates, state.since = key, run, done, 0, ui:get_time()
    if state.shown then return end
    ui:push(m)
end
return m
