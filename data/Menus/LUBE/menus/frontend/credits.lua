-- The credits: the lines of our credits file (credits/credits.txt, the "Credits" property) under
-- the title, then Back. Lines past what the screen holds are left out.
local name = "menus.frontend.credits"
local MAX_LINES = 9
local function back(menu) ui:pop() end
local lines = {}
for line in string.gmatch((properties.Credits or "") .. "\n", "([^\n]*)\n") do
    line = string.gsub(line, "\r$", "")
    if #lines < MAX_LINES then table.insert(lines, line) end
end
while #lines > 0 and lines[#lines] == "" do table.remove(lines) end
local entries = {}
for _, line in ipairs(lines) do
    table.insert(entries, {script = "types.value", value = function() return line end, step = 40, x = 240, w = 800})
end
table.insert(entries, {text = "FE_BACK", on_activate = function(item, menu) back(menu) end, step = 40})
return types.make_menu(name, "FE_CREDITS_TITLE", entries, back)
