// The menu and item script methods on the recorded-input host, one table per group: each case
// runs a script on a fresh menu of four items (ids 1 to 4, groups 7, 7, 8, 8) and compares the
// text it returns.
#include "MenuHost.h"

#include "menu/system/LubeMenuItem.h"

#include <string>

namespace {

using menuhost::MenuHost;

// Fixture shared by the tables below. A test fills an array of cases and hands it to RunCases,
// which builds a menu for each row and leaves it in the script global "menu". The rows reach their
// menu only through that global, so a row may reorder, hide or renumber items without disturbing
// the next one. State held outside the menu, such as a stack's transform, does carry over from row
// to row.
class MenuMethods : public MenuHost {
protected:
    struct Case {
        // Numbers come back from Eval as text too, so a row may return 4 and expect "4". Booleans
        // and nil go through tostring wherever they are joined to other text, since Lua cannot
        // concatenate them.
        const char* script; // ends with a return of one text
        const char* expect;
    };
    // Takes a pointer and a count because an array passed to a function loses its length.
    // ASSERT_EQ returns from this function only: if a menu cannot be built, the remaining rows are
    // dropped but the calling test carries on after RUN.
    void RunCases(const Case* cases, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            // The counter moves on after the name is formed, so the newest menu is always
            // "methods" plus serial - 1. The item test relies on this to find its last menu from
            // C++.
            const std::string name = "methods" + std::to_string(serial++);
            // The local m ends with this chunk, so it is copied to the global "menu" for the row's
            // own Eval. The closing "return 0" gives a known text to compare, while a script error
            // would come back as its message and fail here instead of confusing the row.
            ASSERT_EQ(Eval("local m = ui:create_menu('logged_menu', {name = '" + name +
                           "', vertical_spacing = 40})\n"
                           "m:add_items({{script = 'logged_item', id = 1, group = 7, w = 100, h = 30, is_selectable = true},\n"
                           "             {script = 'logged_item', id = 2, group = 7, w = 100, h = 30, is_selectable = true},\n"
                           "             {script = 'logged_item', id = 3, group = 8, w = 100, h = 30, is_selectable = true},\n"
                           "             {script = 'logged_item', id = 4, group = 8, w = 100, h = 30, is_selectable = true}})\n"
                           "menu = m return 0"),
                      "0");
            // EXPECT rather than ASSERT, so one wrong row does not hide the others. The script is
            // printed because all rows share this line.
            EXPECT_EQ(Eval(cases[i].script), cases[i].expect) << cases[i].script;
        }
    }
    // GoogleTest makes a new fixture object for each test, so the count starts at 0 in each one
    // and runs on through its rows.
    int serial = 0;
};

// The argument must be the array itself, in scope; with a pointer the sizeof division would give a
// wrong count.
#define RUN(cases) RunCases(cases, sizeof(cases) / sizeof(cases[0]))

TEST_F(MenuMethods, ItemsIndicesAndTheirBases)
{
    // Indices start at 1. With true as second argument they wrap around the four items: 0 gives
    // item 4 and 6 gives item 2, while a plain 5 gives nil. An item that is not found has index
    // -1, but a group without items starts at 0. Index order is separate from front-to-back order:
    // sent to the back, item 4 still reports index 4, and bringing item 1 to its group's front
    // leaves the indices reading 1234.
    const Case cases[] = {
        {"return tostring(menu:get_group_count(7)) .. menu:get_group_count(9)", "20"},
        {"return menu:get_item_by_index(0, true):get_item_id()", "4"},
        {"return menu:get_item_by_index(6, true):get_item_id()", "2"},
        {"return tostring(menu:get_item_by_index(5))", "nil"},
        {"return menu:get_group_item_by_index(8, 2):get_item_id()", "4"},
        {"return menu:get_item_index(menu:get_item_by_id(3)) .. ',' .. menu:get_item_index(nil)", "3,-1"},
        {"return menu:get_group_item_index(8, menu:get_item_by_id(4)) .. ',' .. menu:get_group_item_index(7, menu:get_item_by_id(4))", "2,-1"},
        {"return menu:get_group_start_index(8) .. ',' .. menu:get_group_start_index(7) .. ',' .. menu:get_group_start_index(5)", "3,1,0"},
        {"menu:select_item_by_index(1) return menu:get_selected_item_index() .. tostring(menu:get_item_by_index(1) == menu:get_selected_item())", "1true"},
        {"return tostring(menu:get_selected_item_index())", "-1"},
        {"menu:set_default_item_by_index(0) menu:select_item(nil) return tostring(menu:get_user_index_count())", "-1"},
        {"menu:set_user_index_count(2) return menu:get_item_count() .. ',' .. menu:get_user_index_count() .. ',' .. tostring(menu:get_frontmost_item_index())", "2,2,2"},
        {"return tostring(menu:get_item_by_user_index(-1, true)) .. tostring(menu:get_item_by_user_index(1))", "nilnil"},
        {"menu:set_user_index_count(2) return tostring(menu:get_item_by_user_index(-3, true))", "nil"},
        {"menu:bring_item_to_front(1) return menu:get_frontmost_item():get_item_id() .. menu:get_backmost_item():get_item_id()", "12"},
        {"menu:send_item_to_back(4) return menu:get_backmost_item():get_item_id() .. menu:get_backmost_item_index()", "44"},
        {"menu:bring_item_to_group_front(menu:get_item_by_id(1)) local ids = '' "
         "for i = 1, 4 do ids = ids .. menu:get_item_by_index(i):get_item_id() end return ids",
         "1234"},
    };
    RUN(cases);
}

TEST_F(MenuMethods, VisibilityGroupsMessagesAndTransforms)
{
    // A group counts as visible only if none of its items is hidden: hiding item 2 is enough for
    // group 7. The unknown id 99 is ignored without an error, and a message to it returns no value
    // at all, not nil, hence select('#'). Bounds run to the last item's lower edge, 120 + 30 =
    // 150; with item 4 at alpha 0 it is left out and the bottom becomes 80 + 30 = 110. A timed
    // move has not started within the same script, so y is still 50, whereas a timed
    // set_item_position_x reports moving at once.
    const Case cases[] = {
        {"menu:hide_item(2) return tostring(menu:group_is_visible(7)) .. tostring(menu:group_is_visible(8))", "falsetrue"},
        {"menu:hide_group(8) menu:toggle_item_visibility(4) return tostring(menu:get_item_by_id(4):is_visible())", "true"},
        {"menu:hide_all_items() menu:show_item(99) return tostring(menu:get_item_by_id(1):is_visible())", "false"},
        {"menu:set_item_selectable(2, false) menu:set_item_selectable(99, true) return tostring(menu:get_item_by_id(2):is_selectable())", "false"},
        {"return tostring(menu:send_item_message(3, 'hello', 5))", "hello"},
        {"return select('#', menu:send_item_message(99, 'hello'))", "0"},
        {"menu:set_item_position(1, 30, 40) return table.concat({menu:get_item_by_id(1):get_position()}, ',')", "30,40"},
        {"menu:set_item_alpha(2, 0) return menu:get_item_by_id(2):get_alpha()", "0"},
        {"menu:set_position(100, 50) menu:move(0, 10, 1) return tostring(menu:is_moving()) .. menu:get_position_y()", "false50"},
        {"menu:set_alpha(128) return menu:get_alpha()", "128"},
        {"menu:set_brightness(0.5) return menu:get_brightness()", "0.5"},
        // Items at y 0, 40, 80, 120, 100 x 30 each.
        {"return table.concat({menu:get_bounds()}, ',') .. ' ' .. menu:get_width() .. 'x' .. menu:get_height()", "0,0,100,150 100x150"},
        {"menu:set_item_alpha(4, 0) return menu:get_bottom()", "110"},
        {"return tostring(menu:is_any_item_moving()) .. tostring(menu:is_any_item_latched())", "falsefalse"},
        {"menu:set_item_position_x(1, 9, 1) return tostring(menu:is_any_item_moving())", "true"},
        {"local parent = ui:create_menu('logged_menu', {name = 'parent_of'}) menu:set_parent(parent) "
         "return menu:get_parent():get_name() .. tostring(menu:get_parent_pane())",
         "parent_ofnil"},
        {"menu:set_stack_transparency(true) menu:set_debug(true) return tostring(menu:is_stack_transparent())", "true"},
        {"local i = menu:get_item_by_id(1) menu:drag_start(i) local a = tostring(menu:is_drag_active()) .. menu:get_drag_item():get_item_id() "
         "menu:drag_stop() return a .. tostring(menu:is_drag_active())",
         "true1false"},
    };
    RUN(cases);
    // Kept out of the table because rows compare the whole text, and here only a fragment of the
    // error message is looked for.
    EXPECT_NE(Eval("local m = ui:create_menu('logged_menu', {name = 'loop'}) m:set_parent(m)").find("its own parent"), std::string::npos);
}

TEST_F(MenuMethods, ItemMethodsOfIdentityTimerAndRootPart)
{
    // Part bounds are the position less the origin, then the size: 5 - 1, 6 - 1, 7, 8, the same
    // whether the part or its id is passed. Unlike a menu's items, parts are indexed from back to
    // front, so of two graphics the one brought to the front becomes index 2 and the one sent to
    // the back index 1.
    const Case cases[] = {
        {"local i = menu:get_item_by_id(1) i:set_user_index(3) return i:get_user_index()", "3"},
        {"local i = menu:get_item_by_id(1) i:set_item_id(42) i:set_group(5) return i:get_item_id() .. i:get_group()", "425"},
        {"return menu:get_item_by_id(2):get_index() .. ',' .. string.format('%u', menu:get_item_by_id(2):get_index())", "2,2"},
        {"local i = menu:get_item_by_id(1) i:set_drag_target(true) return tostring(i:is_drag_target())", "true"},
        {"local i = menu:get_item_by_id(1) i:reset_timer() return i:get_timer_seconds()", "0"},
        {"return tostring(menu:get_item_by_id(1):send_message('ping'))", "ping"},
        {"local i = menu:get_item_by_id(1) i:set_property_watch('volume') local a = i:get_property_watch() "
         "i:set_property_watch(nil) return a .. tostring(i:get_property_watch())",
         "volumenil"},
        {"local i = menu:get_item_by_id(1) i:set_size(60, 20) return i:get_width() .. 'x' .. i:get_height() .. ' ' .. table.concat({i:get_centre()}, ',')", "60x20 30,10"},
        {"local i = menu:get_item_by_id(1) i:set_part_origin(3, 4) return table.concat({i:get_part_origin()}, ',')", "3,4"},
        {"local i = menu:get_item_by_id(1) i:set_screen_anchor(0) i:set_rotation(90) return i:get_rotation()", "90"},
        {"local i = menu:get_item_by_id(1) local g = i:create_graphic() g:set_position(5, 6) g:set_size(7, 8) g:set_origin(1, 1) "
         "return table.concat({i:get_part_bounds(g)}, ',') .. ' ' .. table.concat({i:get_part_bounds(g:get_part_id())}, ',')",
         "4,5,7,8 4,5,7,8"},
        {"local i = menu:get_item_by_id(1) local g = i:create_graphic() i:hide_part(g:get_part_id()) local a = tostring(g:is_visible()) "
         "i:show_all_parts() return a .. tostring(g:is_visible())",
         "falsetrue"},
        {"local i = menu:get_item_by_id(1) local a = i:create_graphic() local b = i:create_graphic() i:bring_part_to_front(a) "
         "return tostring(i:get_part_by_index(2) == a) .. tostring(i:get_part_by_index(1) == b)",
         "truetrue"},
        {"local i = menu:get_item_by_id(1) local a = i:create_graphic() local b = i:create_graphic() i:send_part_to_back(b:get_part_id()) "
         "return tostring(i:get_part_by_index(1) == b)",
         "true"},
        {"local i = menu:get_item_by_id(1) i:set_tooltip('tip') i:disable_tooltip() return 'ok'", "ok"},
        {"local i = menu:get_item_by_id(1) i:set_position(10, 20) return table.concat({i:transform_point(15, 25)}, ',')", "15,25"},
    };
    // The check below uses the menu of the last row, so that row must leave item 1 with its id.
    RUN(cases);
    // The bounding colour packs its channels as a << 24 | r << 16 | g << 8 | b.
    ASSERT_EQ(Eval("menu:get_item_by_id(1):set_bounding_colour(1, 2, 3, 4) return 0"), "0");
    // Reads the field from the C++ item. Sixteen rows have run, so serial is 16 and the menu is
    // "methods15". The four channels differ, so any swap shows: r 1, g 2, b 3 and a 4 give
    // 0x04010203.
    EXPECT_EQ(lube->FindListedMenu(("methods" + std::to_string(serial - 1)).c_str())->items.FindById(1)->boundingColour, 0x04010203u);
}

// The rows ignore the new menu and share stack 1, which RunCases does not reset. Each row
// therefore sets the values it depends on before reading them; a new row must do the same or it
// would depend on the order of the table.
TEST_F(MenuMethods, StackTransformsActOnTheStacksPart)
{
    // Without a time, move acts at once: 10 + 5 = 15. The rotation velocity reads back as a
    // thousandth of what was set, 90 becoming 0.09, and the odd digits are the single-precision
    // value printed by Lua. Setting a rotation ends the spin. Setting one axis leaves the other
    // alone: scale 2, 3 becomes 4, 3, and skew x stays 1 while y is under way.
    const Case cases[] = {
        {"local s = ui:get_stack(1) s:set_position(10, 10) s:move(5, 0) return table.concat({s:get_position()}, ',')", "15,10"},
        {"local s = ui:get_stack(1) s:set_position(0, 0) s:move(0, 8, 1) return tostring(s:is_moving()) .. s:get_position_x()", "false0"},
        {"local s = ui:get_stack(1) s:set_scale(2, 3) s:set_scale_x(4) return table.concat({s:get_scale()}, ',')", "4,3"},
        {"local s = ui:get_stack(1) s:set_rotation(0) s:rotate(-30) return s:get_rotation()", "-30"},
        {"local s = ui:get_stack(1) s:set_rot_velocity(90) local r = s:get_rot_velocity() s:set_rotation(0) return tostring(s:is_rotating()) .. r",
         "false0.090000003576279"},
        {"local s = ui:get_stack(1) s:set_skew(1, 2) s:set_skew_y(5, 1) return s:get_skew_x() .. tostring(s:is_skewing())", "1true"},
    };
    RUN(cases);
}

} // namespace
