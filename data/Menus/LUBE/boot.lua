-- The front end's root script: the item types, the events the game raises, the authored size
-- (1280 x 720), one menu stack, the fonts, and the start screen on it.
require "types"
require "user"
ui:set_authored_resolution(1280, 720)
ui:initialise_stacks(1)
types.make_pointer()
ui:add_font("UI_Body_18", "UI_Body_18", 1, 1)
ui:add_font("UI_Title_32", "UI_Title_32", 1, 1)
ui:push(require("menus.frontend.start_screen"))
