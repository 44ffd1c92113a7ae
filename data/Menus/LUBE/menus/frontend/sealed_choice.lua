-- The sealed pools: the player's first six sealed slots, each by its name with the boosters
-- still to open, or "New sealed pool" for a slot not yet opened. Picking a slot makes it the
-- current one, lays its pool out and opens the sealed editor; picking a new one first makes the
-- slot's pool (six boosters, the same every time for the slot's seed). A player without a
-- profile gets one first: the pools are kept there.
local name = "menus.frontend.sealed_choice"
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.sealed_choice"] = screen
-- The slots' lines change as pools are made and boosters opened.
function screen.on_update(menu) types.refresh_values(menu) end
local SLOTS = 6
local function back(menu) ui:pop() end
local function text(key) return ui:get_localised_string(key) end

local function hasProfile() return player:GetPlayerCurrentDeck() ~= nil end
local function slotLabel(slot)
    if not hasProfile() then return text("FE_SEALED_NEW") end
    local deckName = DeckManager:SealedDeckName(slot)
    if deckName == nil then return text("FE_SEALED_NEW") end
    if deckName == "" then deckName = text("FE_SEALED_POOL") .. " " .. (slot + 1) end
    return deckName .. "   " .. text("FE_SEALED_BOOSTERS") .. " " .. DeckManager:GetSlotBoosterCount(slot)
end
local function open(slot)
    if not hasProfile() then
        player:CreateProfile()
        player:SetPrimaryPlayer()
    end
    if DeckManager:SealedDeckName(slot) == nil then DeckManager:UnlockSealedDeck(slot) end
    sealed_editor = sealed_editor or {}
    sealed_editor.slot = slot
    player:SetPlayerCurrentSlot(slot)
    DeckManager:SetupSealedDeck()
    DeckManager:load()
    ui:push(require("menus.frontend.sealed_editor"))
end

local entries = {}
for slot = 0, SLOTS - 1 do
    table.insert(entries, {label = function() return slotLabel(slot) end, step = 66, w = 600, x = 340,
                           on_activate = function(item, menu) open(slot) end})
end
table.insert(entries, {text = "FE_BACK", step = 66, on_activate = function(item, menu) back(menu) end})
return types.make_menu(name, "FE_SEALED_CHOICE_TITLE", entries, back, "types.sealed_choice")
