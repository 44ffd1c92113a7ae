// Pictures inside menus on the recorded-input host: items make graphic parts through the part
// factory, the parts draw one quad each in tree order, images come and go through "graphics",
// and the item's part management and bounding colour.
#include "MenuHost.h"

#include "engine/render/Image.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/draw/LubeScreenInfo.h"
#include "menu/parts/LubePartFactory.h"
#include "menu/system/LubeInput.h"
#include "menu/system/LubeMenuItem.h"

#include <string>

namespace {

using menuhost::MenuHost;

qvImage* PictureLoader(const char* name)
{
    if (std::string(name).rfind("pic_", 0) != 0) return nullptr;
    qvImage* image = qv_Image_NewRecord(name);
    image->width = 48;
    image->height = 24;
    return image;
}

class MenuPictures : public MenuHost {
protected:
    void SetUp() override
    {
        MenuHost::SetUp();
        qv_Image_SetNameLoader(&PictureLoader);
        ASSERT_EQ(Eval("ui:initialise_stacks(1)\n"
                       "local m = ui:create_menu('logged_menu', {name = 'pictures'})\n"
                       "m:add_items({{script = 'logged_item', id = 1, x = 10, y = 20, w = 100, h = 30}})\n"
                       "ui:push(m) item = m:get_item_by_index(1) return 0"),
                  "0");
    }
    void TearDown() override
    {
        MenuHost::TearDown();
        qv_Image_SetNameLoader(nullptr);
    }
    std::vector<const QV::RecordingMenuDraw::Item*> Quads() const
    {
        std::vector<const QV::RecordingMenuDraw::Item*> quads;
        for (const auto& item : draw.items)
            if (item.kind == QV::RecordingMenuDraw::Kind::ImageQuad) quads.push_back(&item);
        return quads;
    }
};

TEST_F(MenuPictures, ItemsMakeGraphicsThatDrawOneQuadEach)
{
    ASSERT_EQ(Eval("local back = item:create_graphic()\n"
                   "assert(back:set_image('pic_back'))\n"
                   "local icon = item:create_graphic(back)\n"
                   "icon:set_position(4, 2) icon:set_size(8, 8)\n"
                   "local w, h = back:get_size() return w .. 'x' .. h"),
              "48x24");
    RunFrame();
    const auto quads = Quads();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0]->image, "pic_back");
    EXPECT_TRUE(quads[1]->image.empty()); // no image: an untextured rectangle
    // The child is drawn in its parent's frame, after it.
    EXPECT_FLOAT_EQ(quads[1]->points[0].x - quads[0]->points[0].x, 4.0f);
    EXPECT_FLOAT_EQ(quads[1]->points[3].x - quads[1]->points[0].x, 8.0f);
    EXPECT_EQ(Eval("return tostring(item:get_part_by_index(1) == item:get_part_by_id(item:get_part_by_index(1):get_part_id()))"),
              "true");
    EXPECT_EQ(Eval("return tostring(item:get_part_by_index(2))"), "nil");
    // A part made under another part is that part's child, not the root's.
    EXPECT_EQ(Eval("local child = item:get_part_by_index(1):get_part_id() + 1 return tostring(item:get_part_by_id(child))"), "nil");
    EXPECT_EQ(Eval("return tostring(item:get_part_by_index(0))"), "nil");

    Eval("graphics:dump()");
    EXPECT_EQ(QV::LubeImageRegistry::Get()->NamesInUse(), std::vector<std::string>{"pic_back"});
    Eval("item:remove_all_parts()");
    EXPECT_TRUE(QV::LubeImageRegistry::Get()->NamesInUse().empty()); // the parts gave their images back
    RunFrame();
    EXPECT_TRUE(Quads().empty());
}

TEST_F(MenuPictures, FactoriesWithoutAClassLogOnceAndGiveNil)
{
    // The base part has a row (it is read back as a part) but no factory of its own.
    const int before = QV::qv_LubePart_MissingRequests("base");
    EXPECT_EQ(QV::qv_LubePart_Create("base"), nullptr);
    EXPECT_EQ(QV::qv_LubePart_Create("base"), nullptr);
    EXPECT_EQ(QV::qv_LubePart_MissingRequests("base"), before + 2);
    EXPECT_EQ(QV::qv_LubePart_Create("no_such_factory"), nullptr);
    EXPECT_EQ(Eval("return tostring(item:get_part_by_index(1))"), "nil");
    // A removed part is deleted; a part of another tree is left alone.
    EXPECT_EQ(Eval("local g = item:create_graphic() item:remove_part(g) item:remove_part(nil)\n"
                   "return tostring(item:get_part_by_index(1))"),
              "nil");
}

TEST_F(MenuPictures, AFloatingPartDrawsAboveAndStopsFloatingWhenRemoved)
{
    ASSERT_EQ(Eval("floating = item:create_graphic() floating:set_image('pic_float') ui:set_floating_part(floating) return 0"), "0");
    RunFrame();
    const auto quads = Quads();
    ASSERT_EQ(quads.size(), 2u); // in its item, and again above every menu
    EXPECT_EQ(quads.back()->image, "pic_float");
    EXPECT_EQ(lube->FloatingPart() != nullptr, true);
    Eval("item:remove_part(floating)");
    EXPECT_EQ(lube->FloatingPart(), nullptr); // never drawn after it is gone
    RunFrame();
    EXPECT_TRUE(Quads().empty());
}

TEST_F(MenuPictures, RefreshImageReleasesAndRequiresAgain)
{
    QV::LubeImageRegistry* registry = QV::LubeImageRegistry::Get();
    ASSERT_EQ(Eval("graphics:set_create('pics', {'pic_a', 'pic_b'}) graphics:require('pics') graphics:require('pic_c') "
                   "ui:refresh_image('pics') ui:refresh_image('pic_c') ui:refresh_image('no_such_picture') return 0"),
              "0");
    EXPECT_EQ(registry->NamesInUse(), (std::vector<std::string>{"pic_a", "pic_b", "pic_c"}));
    EXPECT_EQ(registry->CountOf(registry->FindImage("pic_a")), 1);
    EXPECT_EQ(registry->CountOf(registry->FindImage("pic_c")), 1);
    Eval("graphics:release('pics') graphics:release('pic_c')");
    EXPECT_TRUE(registry->NamesInUse().empty());
}

TEST_F(MenuPictures, BoundingColourPacksItsChannels)
{
    Eval("item:set_bounding_colour(0x11, 0x22, 0x33, 0x44)");
    RunFrame();
    ASSERT_FALSE(draw.items.empty());
    EXPECT_EQ(draw.items.back().colour, 0x44112233u);
    Eval("item:set_bounding_colour(0)");
    RunFrame();
    EXPECT_TRUE(draw.items.empty());
}

// ---- the pointer ----------------------------------------------------------------------------------

class MenuPointer : public MenuHost {
protected:
    void SetUp() override
    {
        MenuHost::SetUp();
        // Three selectable items one under another at y 0, 40 and 80, 100 x 30 each; a pointer
        // item puts the menus in mouse mode.
        ASSERT_EQ(Eval("ui:initialise_stacks(1)\n"
                       "local m = ui:create_menu('logged_menu', {name = 'pointed', vertical_spacing = 40})\n"
                       "m:add_items({{script = 'logged_item', id = 1, w = 100, h = 30, is_selectable = true},\n"
                       "             {script = 'logged_item', id = 2, w = 100, h = 30, is_selectable = true},\n"
                       "             {script = 'logged_item', id = 3, w = 100, h = 30, is_selectable = true}})\n"
                       "ui:push(m) ui:create_pointer('logged_item', {w = 2, h = 2}) return 0"),
                  "0");
        menu = lube->FindListedMenu("pointed");
        ASSERT_NE(menu, nullptr);
    }
    QV::CLubeMenu* menu = nullptr;
};

TEST_F(MenuPointer, HoverReportsTheItemAndLeavesIt)
{
    recording = menuhost::ParseRecording("2 mouse_move 50 95\n6 mouse_move 500 500\n");
    log.clear();
    RunFrames(4);
    EXPECT_EQ(menu->hovered, menu->items.At(2));
    EXPECT_FALSE(LogOf("menu pointed on_mouse_over_item").empty());
    EXPECT_FALSE(LogOf("on_mouse_over 3").empty());
    RunFrames(4);
    EXPECT_EQ(menu->hovered, nullptr); // a pointer over nothing leaves the hover empty
}

TEST_F(MenuPointer, APressOverAnItemLatchesUntilRelease)
{
    recording = menuhost::ParseRecording("2 mouse_move 50 55\n4 mouse_button left down\n8 mouse_button left up\n");
    log.clear();
    RunFrames(6);
    EXPECT_TRUE(menu->itemLatched);
    EXPECT_FALSE(LogOf("on_button_down").empty());
    RunFrames(4);
    EXPECT_FALSE(menu->itemLatched);
}

// A left press and release on the same usable item activates it, after its button events; a
// release elsewhere, another button, or an item that cannot be used activates nothing.
TEST_F(MenuPointer, AClickActivatesTheItemPressedAndReleasedOn)
{
    struct Case {
        const char* what;
        const char* prepare; // Lua run on the menu m before the click
        const char* recording;
        const char* activated; // the on_activate log line, or "" for none
    };
    const Case cases[] = {
        {"press and release on item 2", "",
         "2 mouse_move 50 55\n4 mouse_button left down\n6 mouse_button left up\n", "on_activate 2"},
        {"released on another item", "",
         "2 mouse_move 50 15\n4 mouse_button left down\n6 mouse_move 50 95\n8 mouse_button left up\n", ""},
        {"released off every item", "",
         "2 mouse_move 50 55\n4 mouse_button left down\n6 mouse_move 500 500\n8 mouse_button left up\n", ""},
        {"the right button", "",
         "2 mouse_move 50 55\n4 mouse_button right down\n6 mouse_button right up\n", ""},
        {"a disabled item", "m:get_item_by_id(2):disable()",
         "2 mouse_move 50 55\n4 mouse_button left down\n6 mouse_button left up\n", ""},
        {"an item not selectable", "m:get_item_by_id(2):set_selectable(false)",
         "2 mouse_move 50 55\n4 mouse_button left down\n6 mouse_button left up\n", ""},
        {"pressed off, released on item 3", "",
         "2 mouse_move 200 95\n4 mouse_button left down\n6 mouse_move 50 95\n8 mouse_button left up\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Eval(std::string("local m = ui:get_menu('pointed')\n") +
                       "for i = 1, 3 do local it = m:get_item_by_id(i) it:enable() it:set_selectable(true) end\n" +
                       c.prepare + "\nreturn 0"),
                  "0");
        recording = menuhost::ParseRecording(c.recording);
        frame = 0;
        log.clear();
        RunFrames(12);
        const std::vector<std::string> activated = LogOf("on_activate");
        if (*c.activated) {
            ASSERT_EQ(activated.size(), 1u);
            EXPECT_EQ(activated[0], c.activated);
            EXPECT_EQ(menu->activeItem, menu->items.At(1));
            // The click selects the item it activates.
            EXPECT_EQ(menu->selected, menu->items.At(1));
            EXPECT_FALSE(LogOf("on_select 2").empty());
        } else {
            EXPECT_TRUE(activated.empty()) << activated.front();
        }
        EXPECT_EQ(menu->pressedItem, nullptr);
        RunFrames(4); // the pointer settles before the next case
    }
}

TEST_F(MenuPointer, ADragWithoutATargetGoesBackInEaseIn)
{
    RunFrames(2);
    QV::CLubeMenuItem* item = menu->items.At(0);
    lua_State* L = lube->ScriptContext().Thread();
    log.clear();
    menu->DragStart(L, item, nullptr);
    EXPECT_EQ(menu->dragItem, item);
    EXPECT_FALSE(LogOf("on_drag 1").empty());
    const qvV2 start = item->Root().position;
    item->Root().position = {start.x + 60, start.y + 30};
    menu->DragEnd(L); // no drop target selected: aborted
    EXPECT_EQ(menu->dragItem, nullptr);
    EXPECT_FALSE(LogOf("on_drag_abort 1").empty());
    const auto* x = item->Root().Find(&item->Root().position.x);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->kind, QV::LUBE_TRANSITION_EASE_IN);
    EXPECT_EQ(x->total, 150);
    item->Root().Update(150);
    EXPECT_FLOAT_EQ(item->Root().position.x, start.x);
    EXPECT_FLOAT_EQ(item->Root().position.y, start.y);

    // On a drop target the item is dropped.
    QV::CLubeMenuItem* target = menu->items.At(1);
    target->dropTarget = true;
    menu->selected = target;
    log.clear();
    menu->DragStart(L, item, nullptr);
    menu->DragEnd(L);
    EXPECT_FALSE(LogOf("on_drop 1").empty());
    EXPECT_TRUE(LogOf("on_drag_abort").empty());
}

TEST_F(MenuPointer, TooltipsTakeTheSelectedItemsText)
{
    menu->tooltipsActive = true;
    menu->items.At(0)->tooltip = "first";
    menu->items.At(1)->tooltip = "second";
    menu->hovered = menu->items.At(0);
    menu->RefreshTooltip();
    EXPECT_EQ(QV::qv_Lube_ScreenInfo()->tooltipTag, "first");
    menu->selected = menu->items.At(1);
    menu->RefreshTooltip();
    EXPECT_EQ(QV::qv_Lube_ScreenInfo()->tooltipTag, "second");
    menu->selected = nullptr;
    menu->hovered = nullptr;
    menu->RefreshTooltip();
    EXPECT_TRUE(QV::qv_Lube_ScreenInfo()->tooltipTag.empty());
}

TEST_F(MenuPointer, EachTouchKeepsItsOwnSelectionAndHover)
{
    RunFrames(2);
    QV::CLubeInput& input = *lube->Input();
    lua_State* L = lube->ScriptContext().Thread();
    menu->isMultitouch = true;
    QV::TouchEntry& a = input.Touches()[1];
    a.record.x = 50, a.record.y = 10, a.record.leftDown = true;
    QV::TouchEntry& b = input.Touches()[2];
    b.record.x = 50, b.record.y = 90, b.record.leftDown = true;
    log.clear();
    EXPECT_TRUE(menu->HandlePointer(L, &input, false));
    EXPECT_EQ(input.Touches()[1].selected, menu->items.At(0));
    EXPECT_EQ(input.Touches()[2].selected, menu->items.At(2));
    EXPECT_EQ(input.Touches()[2].hovered, menu->items.At(2));
    EXPECT_FALSE(LogOf("on_button_down 1").empty());
    EXPECT_FALSE(LogOf("on_button_down 3").empty());
    // Afterwards the mouse record is the active pointer again, parked off screen.
    EXPECT_EQ(input.ActivePointer(), &input.mouseRecord);
    EXPECT_FLOAT_EQ(input.mouseRecord.x, QV::CLubeInput::PARKED);
    // A touch never keeps an item that is gone.
    Eval("ui:get_menu('pointed'):delete_items()");
    EXPECT_EQ(input.Touches()[1].selected, nullptr);
    EXPECT_EQ(input.Touches()[2].hovered, nullptr);
    input.Touches().clear();
}

TEST_F(MenuPointer, EachTouchTapsItsOwnItem)
{
    RunFrames(2);
    QV::CLubeInput& input = *lube->Input();
    lua_State* L = lube->ScriptContext().Thread();
    menu->isMultitouch = true;
    auto touch = [&](uint32_t finger, float y, bool down) {
        QV::TouchEntry& t = input.Touches()[finger];
        t.record.leftWasDown = t.record.leftDown;
        t.record.x = 50, t.record.y = y, t.record.leftDown = down;
    };
    log.clear();
    // Two fingers go down on items 1 and 3; the first lifts where it went down, the second slides
    // to item 2 before it lifts.
    touch(1, 10, true), touch(2, 90, true);
    menu->HandlePointer(L, &input, false);
    EXPECT_EQ(input.Touches()[1].pressed, menu->items.At(0));
    EXPECT_EQ(input.Touches()[2].pressed, menu->items.At(2));
    touch(1, 10, true), touch(2, 55, true);
    menu->HandlePointer(L, &input, false);
    EXPECT_TRUE(LogOf("on_activate").empty());
    touch(1, 10, false), touch(2, 55, false);
    menu->HandlePointer(L, &input, false);
    EXPECT_EQ(LogOf("on_activate"), std::vector<std::string>{"on_activate 1"});
    EXPECT_EQ(input.Touches()[1].pressed, nullptr);
    EXPECT_EQ(input.Touches()[2].pressed, nullptr);
    // A pressed item that goes away is forgotten by its touch.
    touch(1, 90, true);
    menu->HandlePointer(L, &input, false);
    ASSERT_EQ(input.Touches()[1].pressed, menu->items.At(2));
    Eval("ui:get_menu('pointed'):delete_items()");
    EXPECT_EQ(input.Touches()[1].pressed, nullptr);
    input.Touches().clear();
}

} // namespace
