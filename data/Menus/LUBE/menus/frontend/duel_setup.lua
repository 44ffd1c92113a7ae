-- The duel set-up: the opponent's persona, its difficulty (0 to 3) and who starts; Start loads
-- the duel with the deck the picker chose.
duel_choice = duel_choice or {deck = 1}
local name = "menus.frontend.duel_setup"
local personas = {}
for i = 1, customDuel:GetNumPersonas() do
    table.insert(personas, {label = customDuel:GetPersonaName(i), number = i})
end
local difficulties = {
    {text = "FE_DIFFICULTY_0", number = 0},
    {text = "FE_DIFFICULTY_1", number = 1},
    {text = "FE_DIFFICULTY_2", number = 2},
    {text = "FE_DIFFICULTY_3", number = 3},
}
local starters = {
    {text = "FE_STARTER_RANDOM", number = -1},
    {text = "FE_STARTER_YOU", number = 0},
    {text = "FE_STARTER_OPPONENT", number = 1},
}
local function chosen(id, default)
    local s = types.items[name][id]
    local c = s.choices[s.index or 1]
    return c and c.number or default
end
local function start(item, menu)
    game:startDuel(duel_choice.deck, chosen(1, 0), chosen(2, 0), chosen(3, -1))
end
local function back(menu) ui:pop() end
-- The difficulty starts on the one the options keep.
local class = package.loaded["types.menu"]
local screen = setmetatable({}, {__index = class})
package.loaded["types.duel_setup"] = screen
function screen.on_push(menu)
    class.on_push(menu)
    local s = types.items[name][2]
    local kept = tonumber(properties.ai_difficulty) or 0
    for n, c in ipairs(s.choices) do
        if c.number == kept then s.index = n end
    end
    local item = menu:get_item_by_id(2)
    if item then types.button.refresh_value(item, menu) end
end
return types.make_menu(name, "FE_DUEL_SETUP_TITLE", {
    {script = "types.list", text = "FE_OPPONENT", choices = personas},
    {script = "types.list", text = "FE_DIFFICULTY", choices = difficulties},
    {script = "types.list", text = "FE_STARTER", choices = starters},
    {text = "FE_START", on_activate = start},
    {text = "FE_BACK", on_activate = function(item, menu) back(menu) end},
}, back, "types.duel_setup")
