-- Run each time the game returns to its main menu: the stack is made again, empty; the game
-- then pushes the menus of the way it came back.
require "types"
require "user"
ui:initialise_stacks(1)
types.make_pointer()
boot_main_runs = (boot_main_runs or 0) + 1
