-- "Do you want to quit?" over the front end (after what is lost, while the profile's changes could
-- not be written), "Do you want to leave the duel?" over a duel (the duel's end-duel key and the
-- pause screen's Concede ask it; over a duel No has the focus). Yes quits the game, or leaves the
-- duel: one still being played is conceded, and the duel ends as any other (one that ended
-- meanwhile is only left to its end-of-duel screen). No closes the dialog.
-- Over a duel it is pushed on the menus' stack (the duel's menus take their keys there) and the
-- answer is carried out two updates after the key that gave it, the dialog still on top
-- meanwhile, so that the key is not also read by the person's seat in the duel. Either way the
-- dialog closes itself from the stack it was shown on.
local name = "menus.dialog.dlg_confirm_exit"
local class = package.loaded["types.menu"]
local dialog = setmetatable({}, {__index = class})
package.loaded["types.confirm_exit"] = dialog
-- A menu duel or a network one (which the game calls no menu duel).
local function inDuel() return (game ~= nil and game:IsInDuel()) or (net ~= nil and net:IsMultiplayerGame()) end
local pending = nil
-- Whether the question was asked over a duel: the answer keeps that meaning, so a duel that ends
-- while it is asked (a peer gone, the rules' end) never turns Yes into quitting the game.
local overDuel = nil
local TEXT_ITEM, YES_ITEM, NO_ITEM = 1, 2, 3
function dialog.on_push(menu)
    pending = nil
    overDuel = inDuel()
    class.on_push(menu)
    -- The box is as tall as the question: one line, or the lines what quitting would lose takes.
    types.fit_text(menu, TEXT_ITEM)
    -- Over a duel No has the focus: a duel is given up only by choosing Yes.
    if overDuel then menu:select_item_by_id(NO_ITEM) end
end
function dialog.on_update(menu)
    types.refresh_values(menu)
    types.fit_text(menu, TEXT_ITEM)
    if not pending then return end
    pending.updates = pending.updates + 1
    if pending.updates < 2 then return end
    local run = pending.run
    pending = nil
    run()
end
local function answer(run)
    if not overDuel then return run() end
    pending = pending or {updates = 0, run = run}
end
-- Leaving takes the duel's end first (its result, the game-over time): a notice says the duel is
-- being left until the end-of-duel screen takes its place.
local function leave(menu)
    types.close(menu)
    if InGameMenu:IsOpen() then InGameMenu:Close() end
    if not inDuel() then return end
    require("menus.dialog.dlg_working")
    types.working("FE_WORKING_LEAVE_DUEL", function() if inDuel() then game:QuitDuel() end end,
                  function() return not inDuel() end)
end
local function yes(item, menu)
    answer(function()
        if overDuel then return leave(menu) end
        properties.exit_selected = true
        frontend:quit()
    end)
end
local function no(item, menu) answer(function() types.close(menu) end) end
local function question()
    local duel = overDuel
    if duel == nil then duel = inDuel() end
    local asked = ui:get_localised_string(duel and "FE_CONFIRM_LEAVE_DUEL" or "FE_CONFIRM_EXIT")
    -- Quitting while the profile's changes could not be written says what is lost.
    local unsaved = not duel and player ~= nil and player.GetUnsavedProfileText ~= nil and player:GetUnsavedProfileText() or ""
    return unsaved ~= "" and unsaved .. " " .. asked or asked
end
return types.make_menu(name, nil, {
    -- Up to four lines' room above Yes (what quitting would lose names a file); the box takes
    -- only the lines the question needs.
    {script = "types.value", x = 190, w = 900, y = 130, h = 134, value = question},
    {text = "FE_YES", on_activate = yes},
    {text = "FE_NO", on_activate = no},
}, function(menu) no(nil, menu) end, "types.confirm_exit")
