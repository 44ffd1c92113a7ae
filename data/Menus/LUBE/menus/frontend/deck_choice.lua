-- The deck editor's deck choice: the decks the player owns, by name; picking one makes it the
-- player's current deck, starts its load into the editor and opens the editor. A player without
-- a profile gets one first (the editor keeps its decks there); the deck that was current comes
-- back when the editor closes.
local name = "menus.frontend.deck_choice"
local function back(menu) ui:pop() end

if player:GetPlayerCurrentDeck() == nil then
    player:CreateProfile()
    player:SetPrimaryPlayer()
end

local entries = {}
if player:GetPlayerCurrentDeck() ~= nil then
    DeckManager:PopulatePlayerDeckList()
    for i = 0, DeckManager:GetDeckCount() - 1 do
        local uid = DeckManager:GetPlayerDeckUIDByIndex(i)
        if DeckManager:IsDeckUnlocked(uid) then
            local deckName = game:GetDeckNameByUID(uid) or DeckManager:GetDeckNameByUID(uid)
            table.insert(entries, {label = function() return deckName end, step = 70, on_activate = function(item, menu)
                deck_editor = deck_editor or {}
                deck_editor.uid = uid
                DeckManager:SetRestorationDeck(player:GetPlayerCurrentDeck())
                player:SetPlayerCurrentDeck(uid)
                -- The deck and the editor's card pool take a moment: the notice shows meanwhile.
                require("menus.dialog.dlg_working")
                types.working("FE_WORKING_DECK_EDITOR", function()
                    DeckManager:load()
                    ui:push(require("menus.frontend.deck_editor"))
                end)
            end})
        end
    end
end
if #entries == 0 then table.insert(entries, {script = "types.label", text = "FE_DECKS_NONE"}) end
table.insert(entries, {text = "FE_BACK", step = 70, on_activate = function(item, menu) back(menu) end})
return types.make_menu(name, "FE_DECK_CHOICE_TITLE", entries, back)
