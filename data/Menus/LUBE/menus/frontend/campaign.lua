-- The campaign: the Cinder Road's duels in order, each with its state (won, open, locked; asks
-- for a profile while none is signed in), the deck the player takes into them and, beside the
-- column, what the chosen duel is about. An open duel starts against its opponent; a locked one
-- says what opens it. Back to the single-player menu. What a won duel gave (the opponent's deck)
-- is said in a notice when the screen comes back.
local name = "menus.frontend.campaign"
local CAMPAIGN = 1
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.campaign"] = screen
local notice = require("menus.dialog.dlg_unlock")
local function back(menu) ui:pop() end
local count = singleplayer and singleplayer:GetMatchCount(CAMPAIGN) or 0
local DECK_ITEM, FIRST_MATCH = 2, 3
-- The column: the deck row, the six duels and Back fit above the screen's foot.
local ROW_TOP, ROW_STEP, ROW_H = 200, 62, 56
local m
local decks = {}
local function chosenDeck()
    local s = types.items[name][DECK_ITEM]
    local c = s.choices[s.index or 1]
    return c and c.number or 1
end
-- The text beside the column: the selected duel's (none beside the deck row and Back).
local function about()
    local selected = m and m:get_selected_item()
    local id = selected and selected:get_item_id() or 0
    if id >= FIRST_MATCH and id < FIRST_MATCH + count then
        return singleplayer:GetMatchDescription(CAMPAIGN, id - FIRST_MATCH + 1) or ""
    end
    return ""
end
-- The decks won since the screen was made join the list.
local function refreshDecks()
    for i = #decks, 1, -1 do decks[i] = nil end
    for i = 1, (singleplayer and singleplayer:GetDeckCount() or 0) do
        table.insert(decks, {label = singleplayer:GetDeckLabel(i), number = i})
    end
end
refreshDecks()
local entries = {
    {script = "types.value", value = function() return singleplayer and singleplayer:GetProgressText(CAMPAIGN) or "" end,
     x = 140, w = 1000, h = 48, y = 150},
    {script = "types.list", text = "FE_CAMPAIGN_YOUR_DECK", choices = decks, x = 80, w = 560, y = ROW_TOP, h = ROW_H},
}
for n = 1, count do
    table.insert(entries, {label = function() return singleplayer:GetMatchLabel(CAMPAIGN, n) or "" end, x = 80, w = 560,
                           y = ROW_TOP + n * ROW_STEP, h = ROW_H, on_activate = function(item, menu)
        -- The road's progress is the profile's: without one signed in the person is asked first,
        -- and whether the duel is open is the profile's answer (without one every duel reads as asking).
        require("menus.dialog.dlg_profile").guard(function()
            if not singleplayer:IsMatchAvailable(CAMPAIGN, n) then
                notice.show("FE_MATCH_LOCKED_SAYS")
                return
            end
            singleplayer:StartCampaignDuel(CAMPAIGN, n, chosenDeck())
        end)
    end})
end
table.insert(entries, {text = "FE_BACK", x = 80, w = 560, y = ROW_TOP + (count + 1) * ROW_STEP, h = ROW_H,
                       on_activate = function(item, menu) back(menu) end})
table.insert(entries, {script = "types.value", value = about, x = 680, w = 560, h = 300, y = 280})
function screen.on_push(menu)
    refreshDecks()
    class.on_push(menu)
    local unlocked = singleplayer and singleplayer:TakeUnlockNotice()
    if unlocked then notice.show_text(unlocked) end
end
function screen.on_update(menu) types.refresh_values(menu) end
m = types.make_menu(name, "FE_CAMPAIGN_TITLE", entries, back, "types.campaign")
return m
