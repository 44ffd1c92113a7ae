-- The duel's HUD as the duel screen draws it over the table, read each frame from the HUD object:
-- one panel a player (who it is, life and poison, badges, the hand, library and graveyard counts,
-- what its timer waits on, the mulligan timer's bar) in its seat's quadrant, the turn counter of a
-- duel with a turn limit, the continue button (its label what a click does in this step), the
-- timer button, the camera row, and the attack-all, hint and last-played buttons. Everything lies round
-- the table's edge: the person's hand (the bottom's middle, x 330 to 950 and y 440 down of the 1280
-- x 720 screen) and the battlefield's centre stay clear. The duel screen (menus.duel.status) adds
-- the items made here to its own; nothing here takes the focus.
local hud = {}
package.loaded["types.hud"] = hud

-- The 1280 x 720 screen's regions nothing of the HUD may cover.
hud.HAND = {x = 330, y = 440, w = 620, h = 280}
hud.CENTRE = {x = 400, y = 200, w = 480, h = 220}

hud.PANEL_W, hud.PANEL_H = 260, 100
-- Where each quadrant's panel stands: the local team's quadrants (0 and 1, the person's side) down
-- the left edge above the legend, the other team's (2 and 3) across the table's far side, in the
-- top corners. In a duel of two the person is in quadrant 1 and the opponent in 3.
hud.QUADRANT_PLACES = {
    [0] = {x = 20, y = 232},
    [1] = {x = 20, y = 336},
    [2] = {x = 1020, y = 80},
    [3] = {x = 20, y = 16},
}

-- The HUD answers unsigned: a life below 0 comes as 2^32 less it, "none" as 2^32 - 1.
local NONE = 4294967295
local function signed(n)
    if type(n) ~= "number" then return 0 end
    if n >= 2147483648 then return n - 4294967296 end
    return n
end
local function call(method, ...)
    if not HUD or not HUD[method] then return nil end
    return HUD[method](HUD, ...)
end
local function text(key) return ui:get_localised_string(key) end

-- What a player's timer waits on, by the HUD timers' kind.
local TIMER_KEYS = {[1] = "FE_HUD_WAIT_RESPONSE", [3] = "FE_HUD_WAIT_BLOCKERS", [4] = "FE_HUD_WAIT_ATTACKERS",
    [5] = "FE_HUD_WAIT_CHOICE", [6] = "FE_HUD_WAIT_THINKING", [8] = "FE_HUD_WAIT_SEATS", [9] = "FE_HUD_WAIT_DAMAGE",
    [10] = "FE_HUD_WAIT_THINKING"}

-- A player's panel's lines as the HUD tells them now; nil when the duel has no such player.
function hud.panel_lines(p)
    local quadrant = call("GetQuadrant", p)
    if quadrant == nil or quadrant == NONE or quadrant < 0 or quadrant > 3 then return nil end
    local life, poison = call("GetLifeTotal", p)
    local who = text(call("IsLocalHuman", p) and "FE_STATUS_YOU" or "FE_STATUS_OPPONENT")
    if call("PlayerOutOfTheGame", p) then who = who .. " - " .. text("FE_HUD_OUT") end
    local lines = {quadrant = quadrant, who = who}
    lines.life = text("FE_STATUS_LIFE") .. " " .. signed(life)
    if signed(poison) > 0 then lines.life = lines.life .. "   " .. text("FE_STATUS_POISON") .. " " .. signed(poison) end
    local hand, library, graveyard = call("GetCardSizes", p)
    lines.cards = text("FE_STATUS_HAND") .. " " .. (hand or 0) .. "  " .. text("FE_STATUS_LIBRARY") .. " " ..
        (library or 0) .. "  " .. text("FE_STATUS_GRAVEYARD") .. " " .. (graveyard or 0)
    -- Badges: their names, when the player has any.
    local badges = {}
    for n = 1, signed(call("GetBadgeDescs", p) or 0) do
        -- A wide text (table.concat takes only Lua strings).
        local name = call("GetBadgeDesc", p, n)
        if name then name = tostring(name) end
        if name and name ~= "" then table.insert(badges, name) end
    end
    lines.badges = table.concat(badges, ", ")
    local kind = call("GetHudTimers", p)
    local waits = kind and TIMER_KEYS[kind]
    if call("AIShouldBeThinking", p) then waits = "FE_HUD_WAIT_THINKING" end
    lines.waits = waits and text(waits) or ""
    return lines
end

-- The turn counter's text, empty while no turn limit applies.
function hud.turn_counter()
    if not call("ShowTurnCounter") then return "" end
    local counter = call("GetTurnCounterText")
    return counter and tostring(counter) or ""
end

-- The mulligan timer's alpha (0 to 255) while a seat decides on its opening hand, else 0.
function hud.mulligan_alpha()
    local alpha = call("GetMulliganTimer", 0)
    if type(alpha) ~= "number" or alpha == NONE then return 0 end
    return math.max(0, math.min(255, alpha))
end

-- The player panel: a dark plate with four lines; it follows its player's quadrant and hides while
-- the duel has no such player (or is not drawn).
local panel = {}
local panels = {}
local function line(item, plate, y, font, h)
    local t = item:create_text(plate)
    t:set_size(hud.PANEL_W - 20, h)
    t:set_position(10, y)
    t:set_font(font)
    t:set_text_alignment(5) -- left, centred on its height
    -- One line each: a long one is narrowed to the panel rather than wrapped over the next.
    t:set_word_wrap(false)
    t:set_scale_to_fit_x(true)
    return t
end
function panel.initialise(item, menu)
    local s = types.entry_of(item, menu)
    local plate = item:create_graphic()
    plate:set_image("Images\\button")
    plate:set_size(hud.PANEL_W, hud.PANEL_H)
    plate:set_colour(60, 70, 90)
    local bar = item:create_graphic(plate)
    -- The plain plate tinted: a hidden graphic given the lit plate kept that image after its
    -- menu had gone (the next duel began with one image more).
    bar:set_image("Images\\button")
    bar:set_colour(255, 176, 64)
    bar:set_size(hud.PANEL_W - 20, 6)
    bar:set_position(10, hud.PANEL_H - 7)
    bar:hide()
    panels[item] = {
        player = s.player,
        who = line(item, plate, 4, "UI_Body_18", 22),
        life = line(item, plate, 26, "UI_Body_18", 24),
        cards = line(item, plate, 50, "UI_Body_18", 22),
        note = line(item, plate, 72, "UI_Body_18", 20),
        bar = bar,
    }
    panel.on_update(item, menu)
end
function panel.on_update(item, menu)
    local p = panels[item]
    if not p then return end
    local lines = hud.panel_lines(p.player)
    if not lines then
        if p.shown ~= false then item:hide() end
        p.shown = false
        return
    end
    if p.shown ~= true then item:show() end
    p.shown = true
    if p.quadrant ~= lines.quadrant then
        local place = hud.QUADRANT_PLACES[lines.quadrant]
        item:set_position(place.x, place.y)
        p.quadrant = lines.quadrant
        -- The game places the players' boxes once it knows where their panels are.
        call("ReportPlayerHudPosition", p.player, place.x, place.y)
    end
    p.who:set_text(lines.who)
    p.life:set_text(lines.life)
    p.cards:set_text(lines.cards)
    -- The last line: what the player's timer waits on, else its badges.
    p.note:set_text(lines.waits ~= "" and lines.waits or lines.badges)
    local alpha = call("IsLocalHuman", p.player) and hud.mulligan_alpha() or 0
    if alpha > 0 then
        p.bar:show()
        p.bar:set_alpha(alpha)
    else
        p.bar:hide()
    end
end
package.loaded["types.hud_panel"] = panel

-- The continue button's label: what a click on it does now. The declarations name their finish
-- (attack, no attack, block, no blocks; an illegal one says so); otherwise, with something to
-- do, "End main phase" in the person's own main phase, "Pass" while a stack entry waits or in
-- the other side's turn, else "Continue". Empty while the button has no player to act for.
local MAIN_STEPS = {[3] = true, [9] = true}
hud.CONTINUE_KEYS = {[1] = "FE_HUD_BLOCK", [2] = "FE_HUD_NO_BLOCKS", [3] = "FE_HUD_ILLEGAL_BLOCK",
    [4] = "FE_HUD_ATTACK", [5] = "FE_HUD_NO_ATTACK", [6] = "FE_HUD_ILLEGAL_ATTACK", [7] = "FE_HUD_CONTINUE"}
function hud.continue_key()
    local state, available, stacked = call("ContinueButtonGetState")
    if type(state) ~= "number" then return nil end
    if hud.CONTINUE_KEYS[state] then return hud.CONTINUE_KEYS[state] end
    if not available then return "FE_HUD_CONTINUE" end
    if stacked then return "FE_HUD_PASS" end
    local mine = game ~= nil and game.IsMyTurn ~= nil and game:IsMyTurn()
    if not mine then return "FE_HUD_PASS" end
    local _, step = call("GetDuelTurnAndStep")
    if MAIN_STEPS[step] then return "FE_HUD_END_MAIN" end
    return "FE_HUD_CONTINUE"
end
function hud.continue_label()
    local key = hud.continue_key()
    return key and text(key) or ""
end
-- The timer button's label while anyone may stop the clock (else empty: hidden).
function hud.timer_label()
    local stopped = call("TimerButtonIsStopped")
    if stopped == 0 then return text("FE_HUD_STOP_TIMER") end
    if stopped == 1 then return text("FE_HUD_TIMER_STOPPED") end
    return ""
end

-- The camera row at the top's middle: the view toggle (from above, or back to the person's
-- seat) between the previous and the next player's side, shown while the table has a camera
-- the person looks through.
local cameraState = {}
local function humanIndex()
    for p = 0, 3 do
        if call("IsLocalHuman", p) then return p end
    end
    return nil
end
local function playersInGame()
    local list = {}
    for p = 0, 3 do
        local q = call("GetQuadrant", p)
        if q ~= nil and q ~= NONE and not call("PlayerOutOfTheGame", p) then table.insert(list, p) end
    end
    return list
end
function hud.camera_shown() return call("IsCameraOverhead") == true or call("IsCameraAlreadyInPosition") == true or cameraState.viewing ~= nil end
function hud.camera_view_label()
    return text(call("IsCameraOverhead") and "FE_HUD_VIEW_SEAT" or "FE_HUD_VIEW_ABOVE")
end
function hud.camera_view()
    if call("IsCameraOverhead") then
        local me = humanIndex()
        if me then call("MoveCameraToPlayer", me, true) end
        cameraState.viewing = nil
    else
        call("MoveCameraToAerial")
    end
end
-- The camera on the side of the player after (step 1) or before (-1) the one it shows.
function hud.camera_step(step)
    local list = playersInGame()
    if #list < 2 then return end
    local at = cameraState.viewing
    if at == nil or call("IsCameraAlreadyInPosition") then at = humanIndex() end
    local index = 1
    for i, p in ipairs(list) do
        if p == at then index = i end
    end
    local nextIndex = (index - 1 + step) % #list + 1
    local target = list[nextIndex]
    call("MoveCameraToPlayer", target, true)
    cameraState.viewing = target ~= humanIndex() and target or nil
end

-- The HUD's own buttons: each shows while its call-back says it applies and a click runs it (the
-- keys and the pad have their own controls). Attack-all in the person's declaration of attackers
-- (withdraw-all once all attack) and the hint stand on the right edge above the timer and
-- continue buttons, below the person's library; the last played card under the person's panel.
-- The duel's end: nil while it goes on; "result" while the end-game controls show (the duel is
-- left for its result once its game-over time runs), "viewing" while the person looks at the
-- ended duel's table (the controls hidden; the way back to the result shows).
function hud.end_game()
    if not game or not game.IsGameOver or not game:IsGameOver() then return nil end
    local _, shown = call("EndGameControlsActive")
    return shown == false and "viewing" or "result"
end
hud.BUTTONS = {
    {key = "FE_HUD_LAST_PLAYED", x = 20, y = 448, shown = function() return call("CanWeShowLastPlayedCard") == true end,
     run = function() call("ShowLastPlayedCard") end},
    {key = "FE_HUD_HINT", y = 556, shown = function() return call("CanWeUseHints") == true and not call("IsHintActive") end,
     run = function() call("HintMe") end},
    {key = "FE_HUD_ATTACK_ALL", y = 508, shown = function() return call("AttackAllState") == 0 end,
     run = function() call("AttackAll") end},
    {key = "FE_HUD_WITHDRAW_ALL", y = 508, shown = function() return call("AttackAllState") == 1 end,
     run = function() call("WithdrawAll") end},
    -- (Wider, as the continue button: their words do not fit the others' width.)
    {key = "FE_HUD_VIEW_BATTLEFIELD", x = 1060, y = 460, w = 200, shown = function() return hud.end_game() == "result" end,
     run = function() game:ViewEndGameBattlefield(true) end},
    {key = "FE_HUD_BACK_TO_RESULT", x = 1060, y = 460, w = 200, shown = function() return hud.end_game() == "viewing" end,
     run = function() game:ViewEndGameBattlefield(false) end},
}
local button = package.loaded["types.button"]
-- A button class shown while shownOf(entry) says so: its visibility and whether it may be chosen
-- change only when that answer does; a click on it while shown runs activate(entry). place(entry),
-- when given, says where it stands now (x, y; nil keeps it where it is).
local function shownButton(shownOf, activate, place)
    local class = setmetatable({}, {__index = button})
    local shown, at = {}, {}
    function class.initialise(item, menu)
        button.initialise(item, menu)
        class.on_update(item, menu)
    end
    function class.on_update(item, menu)
        local s = types.entry_of(item, menu)
        local on = shownOf(s) == true
        if on and place then
            local x, y = place(s)
            local was = at[item]
            if x and (not was or was.x ~= x or was.y ~= y) then
                item:set_position(x, y)
                at[item] = {x = x, y = y}
            end
        end
        if shown[item] == on then return end
        shown[item] = on
        item:set_visible(on)
        item:set_selectable(on)
    end
    function class.on_activate(item, menu)
        if shown[item] then activate(types.entry_of(item, menu)) end
    end
    return class
end
hud.shown_button = shownButton

-- The HUD's own buttons (attack-all, hint, last played): shown while their call-back says they
-- apply, asked again as they are clicked.
local hudButton = shownButton(function(s) return s.button ~= nil and s.button.shown() end,
    function(s) if s.button.shown() then s.button.run() end end)
package.loaded["types.hud_button"] = hudButton

-- The buttons whose label is given afresh each update (the continue and timer buttons, the camera
-- row's toggle): shown while the label is not empty; a click runs the entry's run(). Each kind
-- has its own class, the name a watching program knows the button by.
local liveButton = shownButton(function(s) return s.label ~= nil and s.label() ~= "" and (s.shown == nil or s.shown()) end,
    function(s)
        if s.run then
            types.play_sound("click")
            s.run()
        end
    end)
for _, name in ipairs({"types.hud_continue", "types.hud_timer", "types.hud_camera_view", "types.hud_camera_previous",
                       "types.hud_camera_next"}) do
    package.loaded[name] = liveButton
end

-- The zoom-card panel: while a card is zoomed for the person, its play (or choose, roll, activate)
-- button, zoom out (or close, for a half-zoomed hand card), more info, and a button on each
-- ability's text that may be activated now, with the ability's badge at its left. The labels are
-- the program's own panel's; the ability buttons follow the card's text as it moves. The column
-- stands right of the card (left while the hand's row is open or its half-zoomed card is closed).
hud.ZOOM_PANEL = {right = 880, left = 220, y = 372, w = 190, h = 36, step = 44}
hud.ABILITY = {w = 180, h = 30, badge = 26, label = 150}
hud.ZC_KINDS = {play = 0, zoom_out = 1, more_info = 2, ability = 3}
hud.ZC_COLUMN = {"play", "zoom_out", "more_info"}
-- A panel button's label now (nil: not offered) and whether the column stands left.
function hud.zc_label(kind, n)
    if call("ZC_ShouldHide") ~= false then return nil end
    local label, left
    if n == nil then label, left = call("ZC_ButtonLabel", hud.ZC_KINDS[kind])
    else label, left = call("ZC_ButtonLabel", hud.ZC_KINDS[kind], n) end
    if label == nil then return nil end
    label = tostring(label)
    if label == "" then return nil end
    return label, left == true
end
local ZC_ACTIVE = {play = "ZC_PlayCardActive", zoom_out = "ZC_ZoomOutActive", more_info = "ZC_MoreInfoActive"}
local ZC_CLICKED = {play = "ZC_PlayCardClicked", zoom_out = "ZC_ZoomOutClicked", more_info = "ZC_MoreInfoClicked"}
function hud.zc_shown(kind, n)
    if kind == "ability" then return hud.zc_label(kind, n) ~= nil and call("ZC_ActivateAbilityActive", n) == true end
    return hud.zc_label(kind) ~= nil and call(ZC_ACTIVE[kind]) == true
end
function hud.zc_click(kind, n)
    types.play_sound("click")
    if kind == "ability" then call("ZC_ActivateAbilityClicked", n) else call(ZC_CLICKED[kind]) end
end
-- The last-played display's arrow (0 the older card's, 1 the newer's) on the 1280 x 720 screen:
-- its rectangle, its alpha and whether a click steps now; nil while there is no card that way.
hud.LP_ARROW = {w = 44, h = 64}
function hud.lp_arrow(side)
    local x, y, alpha, active = call("LastPlayedArrow", side)
    local sw, sh = call("GetHudScreenSize")
    if type(x) ~= "number" or type(sw) ~= "number" or sw <= 0 or sh <= 0 then return nil end
    local A = hud.LP_ARROW
    return {x = x * 1280 / sw - A.w / 2, y = y * 720 / sh - A.h / 2, w = A.w, h = A.h, alpha = alpha or 0,
            active = active == true}
end
-- The column's first row: under the newer card's arrow while the last-played display shows it
-- (the arrow stands beside the held card, where the column would begin).
function hud.zc_column_top()
    local P = hud.ZOOM_PANEL
    local arrow = hud.lp_arrow(1)
    if arrow and arrow.y + arrow.h + 8 > P.y then return arrow.y + arrow.h + 8 end
    return P.y
end
-- Whether the keys' (or the pad's) walk of the panel's items is on that button.
function hud.zc_highlighted(kind, n)
    if n == nil then return call("ZC_ButtonHighlighted", hud.ZC_KINDS[kind]) == true end
    return call("ZC_ButtonHighlighted", hud.ZC_KINDS[kind], n) == true
end

-- Where a column button stands: its row counts the shown buttons above it.
function hud.zc_column_place(kind)
    local row, left = 0, false
    for _, k in ipairs(hud.ZC_COLUMN) do
        if k == kind then break end
        if hud.zc_shown(k) then row = row + 1 end
    end
    local _, l = hud.zc_label(kind)
    left = l == true
    local P = hud.ZOOM_PANEL
    return left and P.left or P.right, hud.zc_column_top() + row * P.step
end
-- Where ability button n stands: centred on its text on the card (the HUD measures the text's
-- place on the screen), else in the column under the other buttons.
function hud.zc_ability_place(n)
    local A, P = hud.ABILITY, hud.ZOOM_PANEL
    local width = call("ZC_AbilityWidth", n)
    local sw, sh = call("GetHudScreenSize")
    if type(width) == "number" and width > 0 and type(sw) == "number" and sw > 0 and sh > 0 then
        local x, y = call("ZC_AbilityPosition", n)
        local h = call("ZC_AbilityHeight", n) or 0
        -- Back to the screen's pixels, then to the 1280 x 720 screen the menus are laid out on.
        local left = (x + 720 - 70) * 1280 / sw
        local top = (y + 540 + 10 + 30) * 720 / 1080
        return left, top, width * 1280 / sw, math.max(h * 720 / 1080, 12)
    end
    local row = 0
    for _, k in ipairs(hud.ZC_COLUMN) do
        if hud.zc_shown(k) then row = row + 1 end
    end
    for m = 0, n - 1 do
        if hud.zc_shown("ability", m) and (call("ZC_AbilityWidth", m) or 0) <= 0 then row = row + 1 end
    end
    return P.right + A.badge + 6, hud.zc_column_top() + row * P.step, A.w, A.h
end
local zcButton = shownButton(function(s) return hud.zc_shown(s.zc, s.n) end, function(s) hud.zc_click(s.zc, s.n) end,
    function(s) return hud.zc_column_place(s.zc) end)
-- A column button is lit while the pointer is on it (the menu's selection) or the walk of the
-- panel's items by the keys or the pad is (the HUD's highlight): the plate a selected button has.
local zcLit, zcOver = {}, {}
local zcUpdate, zcSelect, zcDeselect = zcButton.on_update, button.on_select, button.on_deselect
local function zcLight(item, menu, lit)
    if zcLit[item] == lit then return end
    zcLit[item] = lit
    if lit then zcSelect(item, menu) else zcDeselect(item, menu) end
end
function zcButton.on_update(item, menu)
    zcUpdate(item, menu)
    local s = types.entry_of(item, menu)
    zcLight(item, menu, zcOver[item] == true or (hud.zc_shown(s.zc) and hud.zc_highlighted(s.zc)))
end
function zcButton.on_select(item, menu)
    zcOver[item] = true
    zcLight(item, menu, true)
end
function zcButton.on_deselect(item, menu)
    zcOver[item] = false
    zcLight(item, menu, hud.zc_highlighted(types.entry_of(item, menu).zc))
end
hud.zc_lit = function(item) return zcLit[item] == true end
for kind in pairs(ZC_ACTIVE) do package.loaded["types.hud_zc_" .. kind] = zcButton end

-- An ability button: a light wash over the ability's text (the text stays readable under it),
-- stronger while the pointer is on it or the keys' focus is on the ability, and its label on a
-- plate at the text's right. It takes the text's size as the card moves.
hud.ZC_ABILITIES = 10
local abilityParts = {}
local abilityButton = shownButton(function(s) return hud.zc_shown("ability", s.n) end,
    function(s) hud.zc_click("ability", s.n) end)
local abilityUpdate = abilityButton.on_update
local function washAlpha(item, s)
    local parts = abilityParts[item]
    if parts then
        local lit = parts.over or call("ZC_AbilityHasFocus", s.n) == true or hud.zc_highlighted("ability", s.n)
        parts.wash:set_alpha(lit and 120 or 60)
    end
end
function abilityButton.initialise(item, menu)
    local s = types.entry_of(item, menu)
    local A = hud.ABILITY
    local wash = item:create_graphic()
    wash:set_image("Images\\button")
    wash:set_colour(255, 200, 90)
    wash:set_size(A.w, A.h)
    local plate = item:create_graphic()
    plate:set_image("Images\\button")
    plate:set_size(A.label, 28)
    local caption = item:create_text(plate)
    caption:set_size(A.label, 28)
    caption:set_font("UI_Body_18")
    caption:set_text_alignment(4)
    caption:set_word_wrap(false)
    caption:set_scale_to_fit_x(true)
    abilityParts[item] = {wash = wash, plate = plate, caption = caption}
    abilityButton.on_update(item, menu)
end
function abilityButton.on_update(item, menu)
    abilityUpdate(item, menu)
    local s = types.entry_of(item, menu)
    local parts = abilityParts[item]
    if not parts or not hud.zc_shown("ability", s.n) then return end
    local x, y, w, h = hud.zc_ability_place(s.n)
    local A = hud.ABILITY
    local key = x .. "," .. y .. "," .. w .. "," .. h
    if parts.at ~= key then
        parts.at = key
        item:set_position(x, y)
        item:set_size(w + 6 + A.label, math.max(h, 28))
        parts.wash:set_size(w, h)
        parts.plate:set_position(w + 6, (h - 28) / 2)
    end
    local label = hud.zc_label("ability", s.n) or ""
    if parts.label ~= label then
        parts.label = label
        parts.caption:set_text(label)
    end
    washAlpha(item, s)
end
function abilityButton.on_select(item, menu)
    if abilityParts[item] then abilityParts[item].over = true end
    washAlpha(item, types.entry_of(item, menu))
end
function abilityButton.on_deselect(item, menu)
    if abilityParts[item] then abilityParts[item].over = false end
    washAlpha(item, types.entry_of(item, menu))
end
for n = 0, hud.ZC_ABILITIES - 1 do package.loaded["types.hud_zc_ability_" .. n] = abilityButton end
-- An ability's badge: a small plate at its text's left; a click on it activates the ability as
-- the button does.
local zcBadge = shownButton(function(s) return hud.zc_shown("ability", s.n) end, function(s) hud.zc_click("ability", s.n) end,
    function(s)
        local x, y, _, h = hud.zc_ability_place(s.n)
        return x - hud.ABILITY.badge - 4, y + (h - hud.ABILITY.badge) / 2
    end)
for n = 0, hud.ZC_ABILITIES - 1 do package.loaded["types.hud_zc_badge_" .. n] = zcBadge end

-- The last-played display's arrows: a plate with its chevron beside the held card, where the
-- program lays the display's arrows out, fading in with the display; shown while there is an
-- older (left) or newer (right) played card, a click steps to it.
local lpParts = {}
local lpArrow = {}
function lpArrow.initialise(item, menu)
    local s = types.entry_of(item, menu)
    local A = hud.LP_ARROW
    local plate = item:create_graphic()
    plate:set_image(types.plate_image(menu, false))
    plate:set_size(A.w, A.h)
    local chevron = item:create_text(plate)
    chevron:set_size(A.w, A.h)
    chevron:set_font("UI_Title_36")
    chevron:set_text_alignment(4)
    chevron:set_text(s.side == 0 and "<" or ">")
    lpParts[item] = {plate = plate, chevron = chevron}
    item:set_visible(false)
    item:set_selectable(false)
    lpArrow.on_update(item, menu)
end
local function lpLight(item, menu)
    local parts = lpParts[item]
    local lit = parts.over == true
    if parts.lit == lit then return end
    parts.lit = lit
    parts.plate:set_image(types.plate_image(menu, lit))
    parts.plate:set_size(hud.LP_ARROW.w, hud.LP_ARROW.h)
end
function lpArrow.on_update(item, menu)
    local parts = lpParts[item]
    if not parts then return end
    local arrow = hud.lp_arrow(types.entry_of(item, menu).side)
    local on = arrow ~= nil and arrow.alpha > 0
    if on then
        local at = arrow.x .. "," .. arrow.y
        if parts.at ~= at then
            parts.at = at
            item:set_position(arrow.x, arrow.y)
        end
        if parts.alpha ~= arrow.alpha then
            parts.alpha = arrow.alpha
            parts.plate:set_alpha(arrow.alpha)
            parts.chevron:set_alpha(arrow.alpha)
        end
    end
    -- Chosen only once it may step (the display stands still).
    local usable = on and arrow.active
    if parts.shown ~= on then
        parts.shown = on
        item:set_visible(on)
    end
    if parts.usable ~= usable then
        parts.usable = usable
        item:set_selectable(usable)
    end
end
function lpArrow.on_select(item, menu)
    if lpParts[item] then lpParts[item].over = true; lpLight(item, menu) end
end
function lpArrow.on_deselect(item, menu)
    if lpParts[item] then lpParts[item].over = false; lpLight(item, menu) end
end
function lpArrow.on_activate(item, menu)
    local parts = lpParts[item]
    if not parts or not parts.usable then return end
    types.play_sound("click")
    call("LastPlayedArrowClicked", types.entry_of(item, menu).side)
end
package.loaded["types.hud_lp_left"] = lpArrow
package.loaded["types.hud_lp_right"] = lpArrow

-- Where the right edge's buttons and the top's camera row stand (the 1280 x 720 screen).
hud.CONTINUE = {x = 1060, y = 652, w = 200, h = 52}
hud.TIMER = {x = 1060, y = 596, w = 200, h = 44}
hud.CAMERA_VIEW = {x = 540, y = 16, w = 200, h = 40}
hud.CAMERA_PREVIOUS = {x = 490, y = 16, w = 40, h = 40}
hud.CAMERA_NEXT = {x = 750, y = 16, w = 40, h = 40}

-- The duel screen's entries of the HUD: a panel for each of the four players (placed by their
-- quadrants once shown), the turn counter at the top's middle under the camera's buttons, and the
-- HUD's buttons.
function hud.entries()
    local entries = {}
    for p = 0, 3 do
        local place = hud.QUADRANT_PLACES[3 - p]
        table.insert(entries, {script = "types.hud_panel", still = true, player = p, x = place.x, y = place.y,
                               w = hud.PANEL_W, h = hud.PANEL_H})
    end
    table.insert(entries, {script = "types.value", x = 490, y = 70, w = 300, h = 30, value = hud.turn_counter})
    for _, b in ipairs(hud.BUTTONS) do
        table.insert(entries, {script = "types.hud_button", still = true, text = b.key, button = b, x = b.x or 1110, y = b.y,
                               w = b.w or 150, h = 40})
    end
    local function place(entry, at)
        entry.still, entry.x, entry.y, entry.w, entry.h = true, at.x, at.y, at.w, at.h
        return entry
    end
    table.insert(entries, place({script = "types.hud_continue", label = hud.continue_label,
                                 run = function() call("ContinueButtonClicked") end}, hud.CONTINUE))
    table.insert(entries, place({script = "types.hud_timer", label = hud.timer_label,
                                 run = function() call("TimerButtonClicked") end}, hud.TIMER))
    table.insert(entries, place({script = "types.hud_camera_previous", label = function() return "<" end, shown = hud.camera_shown,
                                 run = function() hud.camera_step(-1) end}, hud.CAMERA_PREVIOUS))
    table.insert(entries, place({script = "types.hud_camera_view", label = hud.camera_view_label, shown = hud.camera_shown,
                                 run = hud.camera_view}, hud.CAMERA_VIEW))
    table.insert(entries, place({script = "types.hud_camera_next", label = function() return ">" end, shown = hud.camera_shown,
                                 run = function() hud.camera_step(1) end}, hud.CAMERA_NEXT))
    -- The last-played display's arrows (placed each update while shown).
    for side, name in pairs({[0] = "types.hud_lp_left", [1] = "types.hud_lp_right"}) do
        table.insert(entries, {script = name, still = true, side = side, x = 0, y = 0, w = hud.LP_ARROW.w, h = hud.LP_ARROW.h})
    end
    -- The zoom-card panel's buttons (placed each update while shown).
    local P, A = hud.ZOOM_PANEL, hud.ABILITY
    for _, kind in ipairs(hud.ZC_COLUMN) do
        table.insert(entries, {script = "types.hud_zc_" .. kind, still = true, zc = kind, x = P.right, y = P.y, w = P.w, h = P.h,
                               label = function() return hud.zc_label(kind) or "" end})
    end
    for n = 0, hud.ZC_ABILITIES - 1 do
        table.insert(entries, {script = "types.hud_zc_ability_" .. n, still = true, zc = "ability", n = n, x = P.right,
                               y = P.y, w = A.w, h = A.h})
        table.insert(entries, {script = "types.hud_zc_badge_" .. n, still = true, n = n, x = P.right, y = P.y, w = A.badge,
                               h = A.badge, label = function() return "+" end})
    end
    return entries
end

return hud
