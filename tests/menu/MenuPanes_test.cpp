// Menus inside menus, on the recorded-input host: a menu pane shows and drives a second menu
// (update, drawing, input, pointer, tool tips, property watches, focus, messages), keeps an
// anonymous menu it is given and lets go of one destroyed elsewhere; the position reporter
// remembers where its origin was drawn; the base part is plain.
#include "MenuHost.h"

#include "menu/parts/LubeMIPBase.h"
#include "menu/parts/LubeMIPPane.h"
#include "menu/parts/LubeMIPPosition.h"
#include "menu/system/LubeInput.h"
#include "menu/system/LubeMenuItem.h"
#include "menu/system/PropertyManager.h"

#include <string>
#include <vector>

namespace {

using menuhost::MenuHost;

class MenuPanes : public MenuHost {
protected:
    void SetUp() override
    {
        MenuHost::SetUp();
        // The outer menu's item 1 at (300, 200) holds a 200 x 100 pane; the inner menu, made
        // anonymous, has two items of 50 x 20 with a quad each, at y 0 and 40 inside it.
        ASSERT_EQ(Eval("ui:initialise_stacks(1)\n"
                       "outer = ui:create_menu('logged_menu', {name = 'outer'})\n"
                       "outer:add_items({{script = 'logged_item', id = 1, x = 300, y = 200, w = 200, h = 100,\n"
                       "                  is_selectable = true}})\n"
                       "ui:push(outer)\n"
                       "pane = outer:get_item_by_id(1):create_menu_pane()\n"
                       "pane:set_size(200, 100)\n"
                       "inner = ui:create_anonymous_menu('logged_menu', {name = 'inner', vertical_spacing = 40})\n"
                       "inner:add_items({{script = 'logged_item', id = 11, w = 50, h = 20, is_selectable = true},\n"
                       "                 {script = 'logged_item', id = 12, w = 50, h = 20, is_selectable = true}})\n"
                       "for i = 1, 2 do inner:get_item_by_index(i):create_graphic():set_size(50, 20) end\n"
                       "pane:set_menu(inner) return 0"),
                  "0");
        outer = lube->FindListedMenu("outer");
        ASSERT_NE(outer, nullptr);
        pane = dynamic_cast<QV::CLubeMIPPane*>(outer->items.At(0)->Root().Children().at(0));
        ASSERT_NE(pane, nullptr);
        inner = pane->Menu();
        ASSERT_NE(inner, nullptr);
    }
    std::vector<const QV::RecordingMenuDraw::Item*> Quads() const
    {
        std::vector<const QV::RecordingMenuDraw::Item*> quads;
        for (const auto& item : draw.items)
            if (item.kind == QV::RecordingMenuDraw::Kind::ImageQuad) quads.push_back(&item);
        return quads;
    }
    lua_State* L() { return lube->ScriptContext().Thread(); }

    QV::CLubeMenu* outer = nullptr;
    QV::CLubeMenu* inner = nullptr;
    QV::CLubeMIPPane* pane = nullptr;
};

TEST_F(MenuPanes, APaneUpdatesAndDrawsItsMenuInsideItsItem)
{
    EXPECT_EQ(Eval("return tostring(pane:get_menu() == inner)"), "true");
    EXPECT_EQ(Eval("return tostring(inner:get_parent_pane() == pane)"), "true");
    EXPECT_EQ(Eval("return tostring(inner:get_parent() == outer)"), "true");
    EXPECT_EQ(Eval("return tostring(outer:get_parent_pane())"), "nil");
    Eval("menu_updates_logged = true");
    log.clear();
    RunFrame();
    EXPECT_EQ(LogOf("menu inner on_update").size(), 1u);
    const auto quads = Quads();
    ASSERT_EQ(quads.size(), 2u);
    // The inner items stand in the pane's frame: the outer item's place plus their own.
    EXPECT_FLOAT_EQ(quads[0]->points[0].x, 300.0f);
    EXPECT_FLOAT_EQ(quads[0]->points[0].y, 200.0f);
    EXPECT_FLOAT_EQ(quads[1]->points[0].y, 240.0f);

    // The screen size follows the composed scale; before it, the authored size.
    EXPECT_EQ(Eval("local w, h = pane:get_screen_size() return w .. 'x' .. h"), "200x100");
    Eval("pane:set_scale(2, 0.5)");
    RunFrame();
    EXPECT_EQ(Eval("local w, h = pane:get_screen_size() return w .. 'x' .. h"), "400x50");

    // Hidden, the pane still updates its menu but draws nothing.
    Eval("pane:hide()");
    log.clear();
    RunFrame();
    EXPECT_EQ(LogOf("menu inner on_update").size(), 1u);
    EXPECT_TRUE(Quads().empty());
    Eval("menu_updates_logged = false");
}

TEST_F(MenuPanes, MessagesFocusAndRefreshReachTheInnerMenu)
{
    log.clear();
    EXPECT_EQ(Eval("local a, b = pane:send_message(5, 'x') return a .. b"), "5x");
    EXPECT_EQ(Eval("return pane:send_item_message(12, 'hello')"), "hello");
    EXPECT_EQ(LogOf("on_message 12"), std::vector<std::string>{"on_message 12 hello"});
    EXPECT_EQ(Eval("return select('#', pane:send_item_message(77, 'nobody'))"), "0");

    Eval("inner:select_item_by_index(2)");
    ASSERT_EQ(inner->selected, inner->items.At(1));
    log.clear();
    Eval("pane:show_focus()");
    EXPECT_TRUE(inner->focused);
    EXPECT_EQ(LogOf("menu inner on_focus"), std::vector<std::string>{"menu inner on_focus true"});
    Eval("pane:hide_focus()");
    EXPECT_FALSE(inner->focused);
    EXPECT_EQ(inner->selected, nullptr);
    EXPECT_EQ(inner->lastSelected, inner->items.At(1)); // remembered for the next show
    EXPECT_FALSE(LogOf("on_deselect 12").empty());
    EXPECT_EQ(LogOf("menu inner on_focus").back(), "menu inner on_focus false");

    Eval("pane:refresh()");
    EXPECT_TRUE(inner->refreshRequested);
    log.clear();
    Eval("pane:do_push() pane:do_pop()");
    EXPECT_FALSE(LogOf("menu inner on_push").empty());
    EXPECT_FALSE(LogOf("on_push 11").empty());
    EXPECT_FALSE(LogOf("menu inner on_pop").empty());

    // A watched property reaches the inner menu through the pane.
    inner->watchesProperty = true;
    inner->refreshRequested = false;
    lube->GetUserProperties().GetProperty("pane_test_flag")->SetBool(true);
    pane->CheckPropertyWatches(&lube->UserProperties());
    EXPECT_TRUE(inner->refreshRequested);

    // Tool tips: the selected item's, else the hovered one's; none without text.
    inner->items.At(0)->tooltip = "first";
    inner->items.At(1)->tooltip = "second";
    inner->hovered = inner->items.At(0);
    EXPECT_STREQ(pane->GetToolTip(), "first");
    inner->selected = inner->items.At(1);
    EXPECT_STREQ(pane->GetToolTip(), "second");
    inner->items.At(1)->tooltip.clear();
    EXPECT_EQ(pane->GetToolTip(), nullptr);
    inner->selected = inner->hovered = nullptr;
    EXPECT_EQ(pane->GetToolTip(), nullptr);
}

TEST_F(MenuPanes, InputGoesInUnlessHiddenAndNotifyDecidesTheAnswer)
{
    // Item 99 of the inner menu takes every control input while selected.
    ASSERT_EQ(Eval("inner:add_items({{script = 'logged_item', id = 99, w = 10, h = 10, is_selectable = true}})\n"
                   "inner:select_item_by_id(99) return 0"),
              "0");
    inner->isMouseCapture = true; // the inner menu claims the pointer wherever it is
    struct Case {
        const char* what;
        bool visible, notify;
        bool answer;      // what the pane answers its owner
        bool innerSeesIt; // whether the inner menu handled the input
    };
    const Case cases[] = {
        {"visible, notify", true, true, true, true},
        {"visible, notify off", true, false, false, true},
        {"hidden", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pane->visible = c.visible;
        pane->notifyParentInput = c.notify;
        log.clear();
        EXPECT_EQ(pane->HandleInput(0), c.answer);
        EXPECT_EQ(!LogOf("on_input 99").empty(), c.innerSeesIt);
        EXPECT_EQ(pane->HandlePointer(qvV2{0, 0}, 0), c.answer);
        // Focus changes do not reach the menu of a hidden pane.
        inner->focused = false;
        pane->OnMenuFocus(true);
        EXPECT_EQ(inner->focused, c.visible);
    }
    EXPECT_EQ(Eval("pane:set_parent_input_notify(true) return tostring(pane:get_parent_input_notify())"), "true");
    EXPECT_EQ(Eval("pane:set_parent_input_notify(false) return tostring(pane:get_parent_input_notify())"), "false");

    // Without an inner menu the pane takes nothing and draws nothing.
    Eval("pane:show() pane:set_menu(nil)");
    EXPECT_EQ(Eval("return tostring(pane:get_menu())"), "nil");
    EXPECT_FALSE(pane->HandleInput(0));
    EXPECT_FALSE(pane->HandlePointer(qvV2{0, 0}, 0));
    EXPECT_EQ(pane->GetToolTip(), nullptr);
    EXPECT_EQ(pane->FindItemUnderPointer(0, 0), nullptr);
    RunFrame();
    EXPECT_TRUE(Quads().empty());
}

TEST_F(MenuPanes, ThePaneOwnsAnAnonymousMenuAndLetsGoOfANamedOne)
{
    // The anonymous menu goes with its pane: its script object dies with it.
    Eval("outer:get_item_by_id(1):remove_part(pane)");
    EXPECT_NE(Eval("return inner:get_name()").find("ERR:"), std::string::npos);

    // A named menu stays when its pane goes, without the link back.
    ASSERT_EQ(Eval("pane = outer:get_item_by_id(1):create_menu_pane()\n"
                   "named = ui:create_menu('logged_menu', {name = 'named'})\n"
                   "pane:set_menu(named) return tostring(named:get_parent_pane() == pane)"),
              "true");
    Eval("outer:get_item_by_id(1):remove_part(pane)");
    EXPECT_EQ(Eval("return named:get_name() .. ' ' .. tostring(named:get_parent_pane())"), "named nil");

    // A menu destroyed elsewhere leaves its pane empty, not dangling.
    ASSERT_EQ(Eval("pane = outer:get_item_by_id(1):create_menu_pane() pane:set_menu(named)\n"
                   "ui:destroy_menu('named') return 0"),
              "0");
    RunFrame();
    EXPECT_EQ(Eval("return tostring(pane:get_menu())"), "nil");
    RunFrame();

    // A menu never shows inside itself.
    EXPECT_NE(Eval("pane:set_menu(outer)").find("would show inside itself"), std::string::npos);
    EXPECT_EQ(Eval("return tostring(pane:get_menu())"), "nil");

    // Replacing an owned menu deletes it; moving a menu to a second pane empties the first.
    ASSERT_EQ(Eval("a = ui:create_anonymous_menu('logged_menu', {name = 'a'})\n"
                   "b = ui:create_anonymous_menu('logged_menu', {name = 'b'})\n"
                   "pane:set_menu(a) pane:set_menu(b) return 0"),
              "0");
    EXPECT_NE(Eval("return a:get_name()").find("ERR:"), std::string::npos);
    ASSERT_EQ(Eval("second = outer:get_item_by_id(1):create_menu_pane() second:set_menu(b)\n"
                   "return tostring(pane:get_menu()) .. ' ' .. tostring(second:get_menu() == b)"),
              "nil true");
    lube.reset(); // the system goes with panes and their menus in it
}

TEST_F(MenuPanes, APositionReporterReportsWhereItWasDrawn)
{
    ASSERT_EQ(Eval("local it = outer:get_item_by_id(1)\n"
                   "local holder = it:create_graphic() holder:set_position(100, 50)\n"
                   "reporter = it:create_position_reporter(holder)\n"
                   "local x, y = reporter:get_screen_position() return x .. ',' .. y"),
              "0,0");
    RunFrame();
    EXPECT_EQ(Eval("local x, y = reporter:get_screen_position() return x .. ',' .. y"), "400,250");
    // Left out of its item's bulk operations.
    QV::CLubeMIPPosition reporter;
    EXPECT_TRUE(reporter.excluded);
}

TEST(MenuPartTypes, PanesReportersAndBasesNameThemselves)
{
    QV::CLubeMIPPane pane(nullptr);
    QV::CLubeMIPPosition reporter;
    QV::CLubeMIPBase base;
    const struct {
        const QV::CLubeMenuItemPart* part;
        const char* name;
    } cases[] = {{&pane, "menu pane"}, {&reporter, "position reporter"}, {&base, "base"}};
    for (const auto& c : cases) {
        const char* name = nullptr;
        const char* sub = nullptr;
        c.part->GetTypeName(name, sub);
        EXPECT_STREQ(name, c.name);
    }
    EXPECT_EQ(QV::CLubeMIPBase::LuaMethods()->name, nullptr); // no methods of its own
    EXPECT_FALSE(pane.HandleInput(0));
    EXPECT_EQ(pane.Menu(), nullptr);
}

} // namespace
