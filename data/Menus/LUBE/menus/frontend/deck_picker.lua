-- The deck picker: the shipped decks by name; picking one opens the duel set-up with it. "Edit a
-- deck" opens the deck editor's deck choice, "Sealed pools" the sealed slots, "Promotional cards"
-- the cards the promotional unlocks offer.
duel_choice = duel_choice or {deck = 1}
local name = "menus.frontend.deck_picker"
local function back(menu) ui:pop() end
local entries = {}
-- What the editors and a duel's statistics do is kept in the profile: without one signed in
-- they ask for a profile first (a duel may also go on without saving).
local notices = require("menus.dialog.dlg_profile")
for i = 1, customDuel:GetNumDecks() do
    local deckName = game:GetDeckNameByNumber(i)
    table.insert(entries, {label = function() return deckName end, step = 70, on_activate = function(item, menu)
        duel_choice.deck = i
        notices.guard(function() ui:push(require("menus.frontend.duel_setup")) end, true)
    end})
end
if #entries == 0 then table.insert(entries, {script = "types.label", text = "FE_NOT_AVAILABLE"}) end
table.insert(entries, {text = "FE_EDIT_DECKS", step = 70, on_activate = function(item, menu)
    notices.guard(function() ui:push(require("menus.frontend.deck_choice")) end)
end})
table.insert(entries, {text = "FE_SEALED_DECKS", step = 70, on_activate = function(item, menu)
    notices.guard(function() ui:push(require("menus.frontend.sealed_choice")) end)
end})
table.insert(entries, {text = "FE_PROMO_CARDS", step = 70, on_activate = function(item, menu)
    ui:push(require("menus.frontend.promo_cards"))
end})
table.insert(entries, {text = "FE_BACK", step = 70, on_activate = function(item, menu) back(menu) end})
return types.make_menu(name, "FE_DECK_PICKER_TITLE", entries, back)
