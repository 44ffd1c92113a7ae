// The menu frame on the recorded-input host: items and their list, script threads, menus built by
// the fixture class modules, stacks and dialogs across frames, the three passes, the ui
// functions, and keyboard, pad, forced and pointer input replayed from recordings.
#include "MenuHost.h"

#include "engine/data/TextTable.h"
#include "engine/maths/Random.h"
#include "menu/draw/LubeScreenInfo.h"
#include "menu/parts/MenuItemPart.h"
#include "menu/system/LubeInput.h"
#include "menu/system/LubeMenuItem.h"
#include "menu/system/LubeMethodNames.h"
#include "menu/system/MenuItemList.h"
#include "menu/system/MenuScriptThread.h"
#include "menu/system/PropertyManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using menuhost::MenuHost;
using QV::CLubeMenu;
using QV::CLubeMenuItem;

// Adds to the host a lookup by name and a ready-made menu; the tests below differ mostly in the
// scripts they run on these.
class MenuFrame : public MenuHost {
protected:
    CLubeMenu* Menu(const char* name) { return lube->FindListedMenu(name); }
    // A menu of the class with three logged items (ids 1, 2, 3) one under another.
    void MakeThreeItemMenu(const char* name, const char* cls = "logged_menu", const char* extra = "")
    {
        // extra is pasted into the table after vertical_spacing, so it must start with a comma, as
        // in ", is_free_focus = true". The names stand in single quotes and may not contain one.
        // With a spacing of 40 and a height of 30 the items lie at y 0, 40 and 80.
        const std::string code = std::string("local m = ui:create_menu('") + cls + "', {name = '" + name +
                                 "', vertical_spacing = 40" + extra +
                                 "})\n"
                                 "m:add_items({{script = 'logged_item', id = 1, w = 100, h = 30, is_selectable = true},\n"
                                 "             {script = 'logged_item', id = 2, w = 100, h = 30, is_selectable = true},\n"
                                 "             {script = 'logged_item', id = 3, w = 100, h = 30, is_selectable = true}})\n"
                                 "return 0";
        // An ASSERT in a helper leaves only the helper; the calling test goes on with the failure
        // recorded.
        ASSERT_EQ(Eval(code), "0");
    }
};

// ---- the item list and the script thread ----------------------------------------------------------

TEST(MenuItemListCases, ActiveCountGroupsAndMoves)
{
    // Keeps each item by creation index, because the list deletes only some of them at the end.
    std::vector<CLubeMenuItem*> made;
    QV::MenuItemList list;
    // By index: group 7 holds items 0 and 2, group 3 item 1, group 5 items 3 and 4. The ids run
    // from 10 to 14.
    const int groups[] = {7, 3, 7, 5, 5};
    for (int i = 0; i < 5; ++i) {
        auto* item = new CLubeMenuItem(nullptr, nullptr, nullptr);
        item->id = 10 + i;
        item->group = groups[i];
        list.Append(item);
        made.push_back(item);
    }
    // -1 means that no active count is set, and the whole array counts as active.
    EXPECT_EQ(list.ActiveCount(), -1);
    EXPECT_EQ(list.CountInGroup(7), 2);
    // Positions within a group count from 0, so number 1 of group 7 is its second item, at index
    // 2.
    EXPECT_EQ(list.NthInGroup(7, 1), made[2]);
    EXPECT_EQ(list.GroupStartIndex(3), 1);
    EXPECT_EQ(list.IndexInGroup(5, made[4]), 1);
    list.SetActiveCount(2);
    // Two active items leave 5 - 2 = 3 in the hidden tail.
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.HiddenCount(), 3u);
    // The answer for an item that is not found: -1 as an unsigned 32-bit number. Item 2 is in the
    // array but behind the active part.
    EXPECT_EQ(list.IndexOf(made[2]), 4294967295u);
    EXPECT_EQ(list.FindById(12), made[2]) << "the hidden tail is searched by id";
    EXPECT_EQ(list.Last(), made[4]) << "Last answers the whole array";
    // Of the two items of group 7 only the one at index 0 is still active.
    EXPECT_EQ(list.CountInGroup(7), 1);
    // A count beyond the array is cut to its size: 10 becomes 5.
    list.SetActiveCount(10);
    EXPECT_EQ(list.ActiveCount(), 5);
    // Set back to 2 for the DeleteAll at the end, which must leave three items to the loop after
    // it.
    list.SetActiveCount(2);

    // Moves over [a, b, c] of group -1.
    QV::MenuItemList abc;
    for (int i = 0; i < 3; ++i) abc.Append(made[size_t(i)]);
    // The "front" is the end of the array: moving a turns [a, b, c] into [b, c, a]. The "back" is
    // its start, so moving c then gives [c, b, a].
    abc.MoveToGroupFront(made[0], -1);
    EXPECT_EQ(abc.All(), (std::vector<CLubeMenuItem*>{made[1], made[2], made[0]}));
    abc.MoveToGroupBack(made[2], -1);
    EXPECT_EQ(abc.All(), (std::vector<CLubeMenuItem*>{made[2], made[1], made[0]}));
    // These items also belong to list, so here they are only forgotten; deleting them is left to
    // list and the loop below.
    abc.Clear();

    // DeleteAll deletes the active elements only and empties the array.
    list.DeleteAll();
    EXPECT_EQ(list.All().size(), 0u);
    // Starts at 2 because DeleteAll has already deleted items 0 and 1; a start at 0 would delete
    // them twice.
    for (size_t i = 2; i < 5; ++i) delete made[i];
    QV::MenuItemList empty;
    EXPECT_EQ(empty.First(), nullptr);
    EXPECT_EQ(empty.FindById(1), nullptr);
}

TEST_F(MenuFrame, ScriptThreadsFinishSuspendAndFail)
{
    lua_State* L = lube->ScriptContext().Thread();
    // The functions are globals so that the thread can fetch them by name.
    ASSERT_EQ(Eval("function yields_twice() log('a') coroutine.yield() log('b') coroutine.yield() log('c') end\n"
                   "function fails() error('thread failed on purpose') end return 0"),
              "0");
    QV::MenuScriptThread thread;
    thread.Create(L);
    // The function has to lie on the new thread's own stack before Start runs it.
    lua_getglobal(thread.Thread(), "yields_twice");
    thread.Start();
    // State 1 is a suspended thread, 0 a finished one and 2 a failed one. Start runs to the first
    // yield and logs a; the first Resume logs b, and the second logs c and ends the function.
    EXPECT_EQ(thread.State(), 1);
    thread.Resume();
    EXPECT_EQ(thread.State(), 1);
    thread.Resume();
    EXPECT_EQ(thread.State(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    log.clear();
    // The same object takes a new thread once the first has finished.
    thread.Create(L);
    lua_getglobal(thread.Thread(), "fails");
    thread.Start(L);
    EXPECT_EQ(thread.State(), 2);
    ASSERT_EQ(log.size(), 1u) << "the error is reported once";
    // Message and traceback come in the one entry counted above.
    EXPECT_NE(log[0].find("thread failed on purpose"), std::string::npos);
    EXPECT_NE(log[0].find("stack traceback:"), std::string::npos);
    // A failed thread keeps neither the error value nor the function on its stack.
    EXPECT_EQ(lua_gettop(thread.Thread()), 0);
}

// ---- menus and items -----------------------------------------------------------------------------

TEST_F(MenuFrame, AddItemsPlacesEntriesAndPicksTheDefault)
{
    // Five entries make four items: the one with id 7 names no script, creates nothing and takes
    // up no room. Entries 2 and 4 both claim to be the default.
    ASSERT_EQ(Eval("local m = ui:create_menu('logged_menu', {name = 'placed', vertical_spacing = 40})\n"
                   "m:add_items({{script = 'logged_item', id = 1, is_selectable = true},\n"
                   "             {script = 'logged_item', id = 2, is_selectable = true, is_default = true},\n"
                   "             {id = 7},\n"
                   "             {script = 'logged_item', id = 3, is_selectable = true, is_default = true},\n"
                   "             {script = 'logged_item', id = 4, dy = 10, is_first = true, scale_x = 3, scale = 2}})\n"
                   "return m:get_item_count()"),
              "4");
    CLubeMenu* m = Menu("placed");
    ASSERT_NE(m, nullptr);
    // Each item lies 40 below the one before it, until the last gives dy = 10, which replaces the
    // spacing: 80 + 10 = 90.
    const float ys[] = {0, 40, 80, 90};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(m->items.At(i)->Root().position.y, ys[i]) << i;
        EXPECT_FLOAT_EQ(m->items.At(i)->Root().position.x, 0.0f) << i;
        EXPECT_FLOAT_EQ(m->items.At(i)->Root().size.x, 0.0f) << "no w: size 0";
    }
    EXPECT_EQ(m->lastSelected, m->items.At(1)) << "the first is_default wins";
    EXPECT_EQ(m->selected, nullptr) << "not free focus: nothing selected yet";
    EXPECT_EQ(m->items.At(3)->firstLastMarks, 1);
    // Without is_selectable in its entry an item cannot be selected.
    EXPECT_FALSE(m->items.At(3)->selectable);
    EXPECT_FLOAT_EQ(m->items.At(3)->Root().scale.x, 2.0f) << "scale overrides scale_x";
    EXPECT_EQ(Eval("local m = ui:get_menu('placed') return m:get_name() .. ' ' .. m:get_type()"), "placed logged_menu");
    EXPECT_NE(Eval("ui:get_menu('placed'):add_item({})").find(" lua_add_item is Unimplemented !"), std::string::npos);
    // Each item got "initialise", in order, during the second pass.
    EXPECT_EQ(LogOf("initialise"), (std::vector<std::string>{"initialise 1", "initialise 2", "initialise 3", "initialise 4"}));

    // "full_screen" with autoscale: authored 1920 x 1080 on 1280 x 1024 gives 1920 x 1536.
    lube->SetAuthoredResolution(1920, 1080);
    // The new authored resolution takes effect on the layouts only once they are computed again.
    // The width gives the scale 1280 / 1920 = 2/3, and the screen's 1024 lines then cover 1024 /
    // (2/3) = 1536 authored units.
    lube->ComputeLayouts();
    ASSERT_EQ(Eval("ui:create_menu('logged_menu', {name = 'full'}):add_items({{script = 'logged_item', full_screen = "
                   "true}}) return 0"),
              "0");
    EXPECT_FLOAT_EQ(Menu("full")->items.At(0)->Root().size.x, 1920.0f);
    EXPECT_FLOAT_EQ(Menu("full")->items.At(0)->Root().size.y, 1536.0f);

    // create_menu of an existing name re-initialises the same menu; the list keeps one entry.
    const size_t before = lube->Menus().size();
    // Comparing the two script values shows that it is the same menu, not just one of the same
    // name; its items are gone two lines below.
    EXPECT_EQ(Eval("return ui:create_menu('logged_menu', {name = 'placed'}) == ui:get_menu('placed')"), "true");
    EXPECT_EQ(lube->Menus().size(), before);
    EXPECT_EQ(Menu("placed")->items.Count(), 0u);
    // A menu created without a name gets this one.
    EXPECT_EQ(Eval("return ui:create_menu('logged_menu', {}):get_name()"), "ANONYMOUS");
}

TEST_F(MenuFrame, PushHandlersRunAsCoroutinesAndFailuresAreContained)
{
    // The push runs the handler up to its first yield, so the menu is in transition before a
    // single frame has run.
    ASSERT_EQ(Eval("ui:initialise_stacks(1)\n"
                   "ui:create_menu('yield_menu', {name = 'slow'})\n"
                   "ui:create_menu('failing_menu', {name = 'broken'})\n"
                   "ui:create_menu('failing_menu', {name = 'badinit', fail_initialise = true})\n"
                   "ui:push(ui:get_menu('slow')) return ui:get_menu('slow'):is_in_transition()"),
              "true");
    // Each frame resumes the handler once: the first reaches step 1, the second reaches step 2 and
    // the end, and the transition is over.
    RunFrame();
    EXPECT_EQ(Eval("return ui:get_menu('slow'):is_in_transition()"), "true");
    RunFrame();
    EXPECT_EQ(Eval("return ui:get_menu('slow'):is_in_transition()"), "false");
    EXPECT_EQ(LogOf("menu slow on_push"), (std::vector<std::string>{"menu slow on_push start", "menu slow on_push step 1",
                                                                    "menu slow on_push step 2",
                                                                    "menu slow on_push end"}));
    // The resume comes before "on_update" in each update.
    const auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
    EXPECT_LT(at("menu slow on_push step 1"), at("menu slow on_update"));

    log.clear();
    // The handler fails inside the push, yet the menu still ends up on the stack and in focus.
    ASSERT_EQ(Eval("ui:push(ui:get_menu('broken')) return ui:get_focus_menu():get_name()"), "broken");
    size_t errors = 0;
    // Counts lines holding the message instead of comparing whole lines, since the log holds
    // others as well.
    for (const std::string& line : log) errors += line.find("push failed on purpose") != std::string::npos;
    EXPECT_EQ(errors, 1u) << "the failing handler is reported once";
    // A failed handler counts as ended, so the menu does not stay in transition for good.
    EXPECT_EQ(Eval("return ui:get_menu('broken'):is_in_transition()"), "false");
    EXPECT_EQ(Eval("return ui:get_focus_stack():contains_menu(ui:get_menu('broken'))"), "true");
    EXPECT_NE(Menu("badinit"), nullptr) << "a failing initialise keeps the menu";
}

// A part that hands over one event when its item flushes.
class EventPart : public QV::CLubeMenuItemPart {
public:
    // The item puts its own id before these: id 1, part 500, event and argument give "on_event 1
    // 500 tick now".
    void FlushEvents(CLubeMenuItem* item) override { item->PartEvent(partId, "tick", "now"); }
};

TEST_F(MenuFrame, PartEventsComeOnlyFromTheRootPartsChildren)
{
    MakeThreeItemMenu("events");
    CLubeMenuItem* item = Menu("events")->items.At(0);
    auto* direct = new EventPart();
    direct->partId = 500;
    // A plain part without events of its own, there only to put the nested one a level deeper. If
    // events were gathered from the whole tree, part 501 would appear in the log.
    auto* holder = new QV::CLubeMenuItemPart();
    auto* nested = new EventPart();
    nested->partId = 501;
    holder->AppendChild(nested);
    item->Root().AppendChild(direct);
    item->Root().AppendChild(holder);
    log.clear();
    // Updates the one item directly, without a frame, so nothing else writes to the log. The 16
    // milliseconds go into its timer.
    item->Update(lube->PassThread(), 16);
    EXPECT_EQ(LogOf("on_event"), (std::vector<std::string>{"on_event 1 500 tick now"}));
    EXPECT_EQ(item->timerMs, 16u);
}

TEST_F(MenuFrame, DumpsFollowTheirFormats)
{
    MakeThreeItemMenu("dumped");
    // The second stack stays empty, so that the dumps also show how an empty one is printed.
    ASSERT_EQ(Eval("ui:initialise_stacks(2) ui:push(ui:get_menu('dumped')) return 0"), "0");
    RunFrame();
    log.clear();
    ASSERT_EQ(Eval("ui:sd() return 0"), "0");
    // The legend follows "--- Top" in the same entry. In the menu's line ">" marks the focus menu
    // and "*" a visible one.
    EXPECT_EQ(log, (std::vector<std::string>{"\n--- Base", ">*     \tdumped\tlogged_menu",
                                             "--- Top\n > = focus\n * = visible\n v = visible in stack\n a = active in "
                                             "stack (receives input)\n"}));
    log.clear();
    ASSERT_EQ(Eval("ui:get_menu('dumped'):dump() return 0"), "0");
    // Name, type, position and one line for each of the three items are among these eight.
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[0], "Menu :  dumped");
    EXPECT_EQ(log[1], "  type :  logged_menu");
    EXPECT_EQ(log[3], "  position :  0 , 0");
    EXPECT_EQ(log[4], "  ves *\t IDX: 1 ID: 1 logged_item RECT: 0 0 100 30") << "the selected item is starred";
    // The rectangle is given as left, top, right and bottom: the second item starts at y 40 and
    // ends at 40 + 30 = 70.
    EXPECT_EQ(log[5], "  ves  \t IDX: 2 ID: 2 logged_item RECT: 0 40 100 70");
    log.clear();
    // Script indices count from 1, so this is the item with id 2.
    ASSERT_EQ(Eval("ui:get_menu('dumped'):get_item_by_index(2):dump() return 0"), "0");
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[0], "Item :    type :  logged_item");
    EXPECT_EQ(log[2], "  position :  0 , 40");
    EXPECT_EQ(log[3], "Blendmode : QV_BLEND_MODE_NONE");
    EXPECT_EQ(log.back(), "Item Flags : \n  v - visible\n");
    EXPECT_EQ(Eval("return ui:info()"), "Stacks : 2\n");
    log.clear();
    ASSERT_EQ(Eval("ui:stacks() return 0"), "0");
    // Both stacks are counted, but only the one that holds a menu gets a line.
    EXPECT_EQ(log, (std::vector<std::string>{"num stacks :  2", "1  *     \tdumped\tlogged_menu"}));
}

// ---- stacks and passes -----------------------------------------------------------------------------

TEST_F(MenuFrame, StacksPushPopAndDialogsAcrossFrames)
{
    MakeThreeItemMenu("first");
    MakeThreeItemMenu("second");
    MakeThreeItemMenu("dialog");
    // ui:push uses the focus stack, so both menus land on the first stack, "second" above "first".
    ASSERT_EQ(Eval("ui:initialise_stacks(2) ui:push(ui:get_menu('first')) ui:push(ui:get_menu('second')) return 0"), "0");
    RunFrame();
    // Negative positions count from the top and positive ones from the bottom. There is no
    // position 0, and asking for it is a script error.
    EXPECT_EQ(Eval("return ui:get_menu_at(-1):get_name() .. ' ' .. ui:get_menu_at(1):get_name()"), "second first");
    EXPECT_NE(Eval("return ui:get_menu_at(0)").find("bad index [0] passed to get_menu_at"), std::string::npos);
    // Stacks are numbered 1 to 2 here; a number outside gives nil instead of an error.
    EXPECT_EQ(Eval("return ui:get_stack(3)"), "nil");
    EXPECT_EQ(Eval("return ui:get_stack(0)"), "nil");
    EXPECT_EQ(std::string(lube->GetFocusMenuName()), "second");
    EXPECT_FALSE(lube->Update()) << "no dialog, nothing consumed";
    CLubeMenuItem* shy = Menu("first")->items.At(0);
    // Set directly on the item, which lies in the covered menu, so hiding does not depend on the
    // top menu.
    shy->hideOnDialog = true;
    ASSERT_EQ(Eval("ui:show_dialog(ui:get_menu('dialog')) return 0"), "0");
    // Checked before the next frame: showing the dialog hides the item at once, and popping it
    // below brings the item back at once.
    EXPECT_FALSE(shy->Visible()) << "hidden while a dialog is up";
    EXPECT_EQ(LogOf("menu dialog on_dialog").size(), 1u);
    // The frame's answer tells the host whether the menus keep the input for themselves.
    EXPECT_TRUE(RunFrame()) << "an open dialog holds the input";
    EXPECT_EQ(lube->PreviousFocusStack(), &lube->DialogStack());
    EXPECT_TRUE(Menu("dialog")->focused);
    ASSERT_EQ(Eval("ui:get_dialog_stack():pop() return 0"), "0");
    EXPECT_TRUE(shy->Visible()) << "back when the dialog went";
    EXPECT_FALSE(RunFrame());
    // pop answers the menu it takes off; the focus is read after one more frame.
    EXPECT_EQ(Eval("return ui:pop():get_name()"), "second");
    RunFrame();
    EXPECT_EQ(std::string(lube->GetFocusMenuName()), "first");
    // The host's entries reach the menus too.
    EXPECT_EQ(lube->PushMenuByName("second"), Menu("second"));
    EXPECT_TRUE(lube->IsFocusMenu("second"));
    EXPECT_TRUE(lube->ShowDialog("dialog"));
    lube->PopAllDialogs();
    lube->PopAllStacks();
    EXPECT_TRUE(lube->Stack(0)->shown.empty());
    EXPECT_TRUE(lube->DialogStack().shown.empty());
    // With no focus menu the name is null. It is compared as a pointer here, because a std::string
    // must not be built from null as in the checks above.
    EXPECT_EQ(lube->GetFocusMenuName(), nullptr);
}

TEST_F(MenuFrame, PoppingMenusAndFocusWhilePopping)
{
    MakeThreeItemMenu("base");
    // The count is set before any handler of the menu runs. It applies to the pop handler as well
    // as to the push handler, so both last several frames.
    ASSERT_EQ(Eval("yield_count = 3 ui:initialise_stacks(1)\n"
                   "ui:create_menu('yield_menu', {name = 'leaving'})\n"
                   "ui:push(ui:get_menu('base')) ui:push(ui:get_menu('leaving')) return 0"),
              "0");
    RunFrames(4); // the push handler finishes
    // The size is still 2: a menu whose pop handler has yielded stays on the stack until the
    // handler ends.
    ASSERT_EQ(Eval("menu_updates_logged = true ui:pop() return ui:get_focus_stack():get_stack_size()"), "2");
    // Cleared after the pop, so the counts below come from exactly one frame.
    log.clear();
    RunFrame();
    // The popping menu is updated and drawn; the focus menu below is not updated while popping.
    EXPECT_EQ(LogOf("menu leaving on_update").size(), 1u);
    EXPECT_TRUE(LogOf("menu base on_update").empty());
    // Together with the frame above that makes four, enough for three yields at one resume a
    // frame.
    RunFrames(3);
    EXPECT_EQ(Eval("return ui:get_focus_stack():get_stack_size()"), "1") << "gone once the pop handler ended";
    log.clear();
    // Once the popping menu is gone, the menu below is updated again.
    RunFrame();
    EXPECT_EQ(LogOf("menu base on_update").size(), 1u);

    // With focus while popping on, the focus menu keeps updating.
    ASSERT_EQ(Eval("ui:enable_focus_while_popping(true) ui:push(ui:get_menu('leaving')) return 0"), "0");
    RunFrames(4);
    ASSERT_EQ(Eval("ui:pop() return 0"), "0");
    log.clear();
    RunFrame();
    EXPECT_EQ(LogOf("menu base on_update").size(), 1u);
    EXPECT_EQ(LogOf("menu leaving on_update").size(), 1u);
}

TEST_F(MenuFrame, MarkedMenusLeaveEveryStackAtHousekeeping)
{
    // One menu stands in two stacks and in the dialog stack, so its removal has to reach all
    // three.
    MakeThreeItemMenu("doomed");
    // Pausing the second stack and the dialog stack makes them inactive; a removal that visited
    // only active stacks would leave the menu in them.
    ASSERT_EQ(Eval("ui:initialise_stacks(2) ui:push(ui:get_menu('doomed'))\n"
                   "ui:get_stack(2):push(ui:get_menu('doomed')) ui:show_dialog(ui:get_menu('doomed'))\n"
                   "ui:get_dialog_stack():pause() ui:get_stack(2):pause() return 0"),
              "0");
    ASSERT_EQ(Eval("ui:destroy_menu('doomed') return tostring(ui:get_menu('doomed'))"), "nil")
        << "a marked menu is no longer found";
    EXPECT_EQ(lube->Menus().size(), 1u) << "still listed until housekeeping";
    // Destroying only marks the menu. This step takes it out of the list and off the stacks, whose
    // contents are checked below.
    lube->Housekeeping();
    EXPECT_TRUE(lube->Menus().empty());
    EXPECT_TRUE(lube->Stack(0)->shown.empty());
    EXPECT_TRUE(lube->Stack(1)->shown.empty()) << "an inactive stack loses it too";
    EXPECT_TRUE(lube->DialogStack().shown.empty()) << "and the inactive dialog stack";
    // destroy_menu then FindMenu finds nothing; an unknown name loads nothing.
    EXPECT_EQ(lube->FindMenu("doomed"), nullptr);
    // Destroying a menu that does not exist is no script error.
    EXPECT_EQ(Eval("ui:destroy_menu('never_made') return 0"), "0");
}

TEST_F(MenuFrame, PropertyChangesReachWatchingMenus)
{
    // '*' watches every property, a name only that one. The first change below must reach one
    // menu, the second one both.
    MakeThreeItemMenu("all", "logged_menu", ", property_watch = '*'");
    MakeThreeItemMenu("volume", "logged_menu", ", property_watch = 'volume'");
    ASSERT_EQ(Eval("ui:initialise_stacks(1) ui:push(ui:get_menu('all')) ui:push_menu(ui:get_menu('volume'))\n"
                   "ui:get_menu('volume'):set_active_in_stack(true) return 0"),
              "0");
    Menu("volume")->isVisibleInStack = true;
    // Frames before the log is cleared, so that what the menus log on being shown is not counted.
    RunFrames(2);
    log.clear();
    ASSERT_EQ(Eval("properties.brightness = 3 return 0"), "0");
    // Two frames give the change time to arrive, and the count of 1 also shows that it is not
    // reported again in the second.
    RunFrames(2);
    EXPECT_EQ(LogOf("menu all on_refresh").size(), 1u);
    EXPECT_TRUE(LogOf("menu volume on_refresh").empty());
    log.clear();
    ASSERT_EQ(Eval("properties.volume = 1 return 0"), "0");
    RunFrames(2);
    EXPECT_EQ(LogOf("menu all on_refresh").size(), 1u);
    EXPECT_EQ(LogOf("menu volume on_refresh").size(), 1u);
}

TEST_F(MenuFrame, RenderOrderOfStacksDialogPointerAndFloatingPart)
{
    // Each drawer outlines one item in a colour of its own: four lines each.
    ASSERT_EQ(Eval("ui:initialise_stacks(2)\n"
                   "local function make(name, colour)\n"
                   "  local m = ui:create_menu('logged_menu', {name = name})\n"
                   "  m:add_items({{script = 'logged_item', id = 1, w = 10, h = 10}})\n"
                   "  m:get_item_by_index(1):set_bounding_colour(colour) return m end\n"
                   "ui:get_stack(2):push(make('second', 0xFF000002))\n"
                   "ui:push(make('first', 0xFF000001))\n"
                   "ui:show_dialog(make('dialog', 0xFF000003))\n"
                   "ui:create_pointer('logged_item', {w = 4, h = 4})\n"
                   "ui:get_pointer():set_bounding_colour(0xFF000004) return 0"),
              "0");
    // A local type with a local object: it lives only as long as this test, and the host holds a
    // bare pointer to it until that is cleared at the end.
    struct Floating : QV::CLubeMenuItemPart {
        void Render(const QV::DrawState& state) override { DrawBounds(0xFF000005, state.transform, 5, 5); }
    } floating;
    lube->SetFloatingPart(&floating);
    RunFrame();
    // Runs of one colour shrink to a single entry, so this is the order of drawing. A drawer that
    // came up twice with another between would show twice. The script fills the second stack
    // before the first, so the order cannot come from the pushes.
    std::vector<uint32_t> colours;
    for (const auto& item : draw.items)
        if (colours.empty() || colours.back() != item.colour) colours.push_back(item.colour);
    EXPECT_EQ(colours, (std::vector<uint32_t>{0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005}));
    // Five drawers with four lines each make 20.
    EXPECT_EQ(draw.items.size(), 20u);
    // Must come before the part goes out of scope, or the host would keep a pointer to a dead
    // object into its teardown.
    lube->SetFloatingPart(nullptr);
}

TEST_F(MenuFrame, AnEndlessUpdateIsStoppedEachFrameAndTheOthersGoOn)
{
    MakeThreeItemMenu("calm", "failing_menu");
    MakeThreeItemMenu("runaway", "failing_menu");
    // The runaway menu is on the first stack and the calm one on the second, so the calm one still
    // has to get its turn after the other was stopped.
    ASSERT_EQ(Eval("ui:initialise_stacks(2) ui:push(ui:get_menu('runaway')) ui:get_stack(2):push(ui:get_menu('calm')) return 0"),
              "0");
    log.clear();
    RunFrames(2);
    // Two updates in two frames: being stopped once does not bar the handler from the next frame.
    EXPECT_EQ(LogOf("menu runaway on_update").size(), 2u);
    EXPECT_EQ(LogOf("menu calm on_update").size(), 2u) << "the other stack's menu still updates";
    size_t stops = 0;
    // Counts a line once even when it holds both words. Two frames with one stop each give 2.
    for (const std::string& line : log) stops += line.find("budget") != std::string::npos || line.find("instruction") != std::string::npos;
    EXPECT_EQ(stops, 2u) << "one report a frame";
}

// ---- input and navigation ------------------------------------------------------------------------------

class RecordedNavigation : public MenuFrame, public ::testing::WithParamInterface<const char*> {};

TEST_P(RecordedNavigation, DownDownAcceptOnThreeItems)
{
    const std::string name = GetParam();
    // The pad is attached before the recording is loaded and played.
    if (name.find("pad") != std::string::npos) AttachPad();
    MakeThreeItemMenu("nav");
    ASSERT_EQ(Eval("ui:initialise_stacks(1) ui:push(ui:get_menu('nav')) return 0"), "0");
    LoadRecording(name);
    RunFrames(5); // the focus menu selects its default item (and selects it again as it takes focus)
    // Stops the test on an empty list, since back() on an empty vector is undefined.
    ASSERT_FALSE(LogOf("on_select").empty());
    EXPECT_EQ(LogOf("on_select").back(), "on_select 1");
    EXPECT_EQ(LogOf("on_deselect").size(), 0u);
    log.clear();
    // Runs up to three frames after the last recorded one, less those already run: a recording
    // ending at frame 20 would need 20 + 3 - 5 = 18 more.
    RunFrames(LastFrame() + 3 - frame);
    std::vector<std::string> events;
    for (const std::string& line : log)
        if (line.rfind("on_select", 0) == 0 || line.rfind("on_deselect", 0) == 0 || line.rfind("on_activate", 0) == 0)
            events.push_back(line);
    EXPECT_EQ(events, (std::vector<std::string>{"on_deselect 1", "on_select 2", "on_deselect 2", "on_select 3",
                                                "on_activate 3"}));
    if (name.find("forced") != std::string::npos) {
        for (uint8_t b : qv_ForcedControls()) EXPECT_EQ(b, 0);
        // Taking the flag also clears it, which the last check of this block relies on.
        EXPECT_TRUE(qv_Control_TakeForcedControlsReset()) << "the consumed input cleared the forced controls";
        // A script's reset zeroes the table but leaves the flag alone.
        qv_Control_MarkDeviceUsed(qv_Control_FindControl("FRONTEND_BACK"));
        EXPECT_EQ(Eval("ui:get_menu('nav'):reset_forced_controllers() return 0"), "0");
        for (uint8_t b : qv_ForcedControls()) EXPECT_EQ(b, 0);
        EXPECT_FALSE(qv_Control_TakeForcedControlsReset());
    }
}

// The names are more than file names: "pad" and "forced" in them switch on the branches of the
// test.
INSTANTIATE_TEST_SUITE_P(Recordings, RecordedNavigation,
                         ::testing::Values("down_down_accept_keys.rec", "down_down_accept_pad.rec",
                                           "down_down_accept_forced.rec"));

// A handler that makes new stacks while the input dispatch still walks the old one (a return to
// the front end from a button does): the walk ends on the emptied old stack, which is freed when
// the next update starts (under AddressSanitizer the old stack was read after it was freed).
TEST_F(MenuFrame, AHandlerMayReplaceTheStacksDuringTheirDispatch)
{
    MakeThreeItemMenu("nav");
    // The hook is a global, so the handler can find it when the recording's accept activates an
    // item in the middle of the dispatch.
    ASSERT_EQ(Eval("ui:initialise_stacks(1) ui:push(ui:get_menu('nav')) "
                   "activate_hook = function() ui:initialise_stacks(2) end return 0"),
              "0");
    LoadRecording("down_down_accept_keys.rec");
    RunFrames(LastFrame() + 3 - frame);
    // The replaced stacks get no second accept: the press has activated exactly one item.
    EXPECT_EQ(LogOf("on_activate").size(), 1u);
    EXPECT_EQ(lube->StackCount(), 2u);
    // The hook is removed first, so a later activation cannot replace the stacks again. The push
    // and the frames then show that the new stacks work.
    EXPECT_EQ(Eval("activate_hook = nil ui:push(ui:get_menu('nav')) return 0"), "0");
    RunFrames(3);
    EXPECT_EQ(lube->StackCount(), 2u);
}

TEST_F(MenuFrame, DirectionalSearchOnAGrid)
{
    // Items at (x, y); the selected one is at the centre (100, 100), id 5.
    ASSERT_EQ(Eval("local m = ui:create_menu('logged_menu', {name = 'grid'})\n"
                   "m:add_items({\n"
                   "  {script = 'logged_item', id = 1, x = 0, y = 0, is_selectable = true},\n"
                   "  {script = 'logged_item', id = 2, x = 100, y = 0, is_selectable = true},\n"
                   "  {script = 'logged_item', id = 3, x = 200, y = 0, is_selectable = true},\n"
                   "  {script = 'logged_item', id = 4, x = 0, y = 100, is_selectable = true},\n"
                   "  {script = 'logged_item', id = 5, x = 100, y = 100, is_selectable = true, is_default = true,\n"
                   "   navigation = {left = 3}},\n"
                   "  {script = 'logged_item', id = 6, x = 300, y = 100, is_selectable = true},\n"
                   "  {script = 'logged_item', id = 7, x = 160, y = 135, is_selectable = true},\n"
                   "  {script = 'logged_item', id = 8, x = 100, y = 100, is_selectable = true},\n"
                   "  {script = 'logged_item', id = 9, x = 100, y = 200, is_selectable = true}})\n"
                   "return 0"),
              "0");
    CLubeMenu* m = Menu("grid");
    // The searches start from the selected item, so it is chosen explicitly rather than left to
    // the default.
    m->Select(lube->PassThread(), m->items.FindById(5), false);
    auto found = [&](int direction) {
        // -2 stands for "nothing found"; no item here has that id.
        CLubeMenuItem* item = m->FindInDirection(direction);
        return item ? item->id : -2;
    };
    // The cases only search and change nothing, so their order does not matter; the steps after
    // the loop do depend on each other.
    struct Case {
        const char* what;
        int direction;
        int expected;
    };
    const Case cases[] = {
        // Right: item 7 at 30 degrees is nearer (69) than item 6 at 0 degrees (200): the narrow cone wins.
        {"the 22.5 degree cone beats a nearer item at 30 degrees", CLubeMenu::RIGHT, 6},
        {"an explicit neighbour wins over geometry", CLubeMenu::LEFT, 3},
        {"straight up", CLubeMenu::UP, 2},
        {"straight down; item 8 at the same place is never chosen", CLubeMenu::DOWN, 9},
    };
    for (const Case& c : cases) EXPECT_EQ(found(c.direction), c.expected) << c.what;
    // Without item 6 the next cone (45 degrees) takes item 7.
    m->items.FindById(6)->selectable = false;
    // Item 7 lies 60 to the right and 35 down, about 30 degrees off and 69 away. Item 3 is at 45
    // degrees but 141 away, so item 7 wins.
    EXPECT_EQ(found(CLubeMenu::RIGHT), 7);
    // An unusable neighbour falls back to the geometric search.
    m->items.FindById(3)->enabled = false;
    EXPECT_EQ(found(CLubeMenu::LEFT), 4);
    // Nothing in the half-plane: none.
    m->items.FindById(6)->selectable = true;
    m->Select(lube->PassThread(), m->items.FindById(6), false);
    EXPECT_EQ(found(CLubeMenu::RIGHT), -2);

    // The list-order searches: FindNext wraps ignoring the group, FindPrevious stays in it.
    for (size_t i = 0; i < m->items.Count(); ++i) m->items.At(i)->group = i < 3 ? 1 : 2;
    // Usable again, so that no item in the list is skipped for being disabled.
    m->items.FindById(3)->enabled = true;
    // Item 9 is the last in the list, so the search starts over at the top and takes item 1
    // although that is in group 1.
    EXPECT_EQ(m->FindNext(true, 2, m->items.FindById(9))->id, 1) << "wraps to the first of any group";
    // Item 4 is the first of group 2. Going back wraps to the last of that group, item 9, and not
    // to item 3 just before it.
    EXPECT_EQ(m->FindPrevious(true, 2, m->items.FindById(4))->id, 9) << "wraps within the group";
    EXPECT_EQ(m->FindNext(true, 2, m->items.FindById(2))->id, 4) << "from another group: the first candidate";
    // With no active item there is no place to start from, which is the case the next call is
    // about.
    m->activeItem = nullptr;
    EXPECT_TRUE(m->ActivateNext(lube->PassThread(), -1));
    EXPECT_EQ(m->activeItem->id, 2) << "the first activation goes to the second usable item";
}

TEST_F(MenuFrame, SelectingAnUnusableItemIsAScriptError)
{
    // The second item leaves out is_selectable, which makes it unusable for the two calls below.
    ASSERT_EQ(Eval("local m = ui:create_menu('logged_menu', {name = 'strict'})\n"
                   "m:add_items({{script = 'logged_item', id = 1, is_selectable = true},\n"
                   "             {script = 'logged_item', id = 2}}) return 0"),
              "0");
    // The message repeats what the caller passed: the index here, counted from 1, and the item's
    // id in the next check.
    EXPECT_NE(Eval("ui:get_menu('strict'):select_item_by_index(2)")
                  .find("Attempted to select non selectable item. Menu:'strict'  Index:2"),
              std::string::npos);
    EXPECT_NE(Eval("ui:get_menu('strict'):select_item_by_id(2)")
                  .find("Attempted to select non selectable item. Menu:'strict'  ItemID:2"),
              std::string::npos);
    EXPECT_EQ(Eval("ui:get_menu('strict'):select_item_by_index(7) return 0"), "0") << "outside the list: nothing";
    // After the refused calls a usable item can still be selected.
    EXPECT_EQ(Eval("local m = ui:get_menu('strict') m:select_item_by_id(1) return m:get_selected_item():get_item_id()"),
              "1");
}

TEST_F(MenuFrame, PointerFollowsTheMouseOnlyWithAPointerItem)
{
    MakeThreeItemMenu("pointed");
    ASSERT_EQ(Eval("ui:initialise_stacks(1) ui:push(ui:get_menu('pointed')) return 0"), "0");
    AttachPad();
    LoadRecording("pointer_modes.rec");
    QV::CLubeInput& input = *lube->Input();
    // Bound by reference to the host's input object, so each check below reads its current state.
    EXPECT_TRUE(input.touchMode) << "touch by default";
    RunFrames(8);
    // The mouse record is the active pointer even in touch mode; only its position is parked.
    EXPECT_EQ(input.ActivePointer(), &input.mouseRecord);
    EXPECT_FLOAT_EQ(input.mouseRecord.x, QV::CLubeInput::PARKED) << "the mouse reaches no menu in touch mode";
    EXPECT_FLOAT_EQ(input.mouseRecord.y, QV::CLubeInput::PARKED);
    ASSERT_EQ(Eval("ui:create_pointer('logged_item', {w = 8, h = 8}) return 0"), "0");
    // Creating the pointer item is what ends touch mode, with no frame in between.
    EXPECT_FALSE(input.touchMode);
    // frame counts the frames run so far, so this runs up to frame 19 whatever went before: 19 - 8
    // = 11 frames here.
    RunFrames(19 - frame);
    EXPECT_FLOAT_EQ(input.PointerItem()->Root().position.x, 100.0f) << "the pointer item follows the cursor";
    EXPECT_FLOAT_EQ(input.PointerItem()->Root().position.y, 200.0f);
    RunFrames(21 - frame);
    EXPECT_FLOAT_EQ(input.PointerItem()->Root().position.x, 300.0f);
    EXPECT_FLOAT_EQ(input.PointerItem()->Root().position.y, 400.0f);
    // Still from frame 21: the idle flag comes once the still time passes 100 ms.
    int idleAt = -1;
    while (frame < 30 && idleAt < 0) {
        RunFrame();
        if (input.mouseRecord.idle) idleAt = frame;
    }
    // Measured from frame 21, where the cursor came to rest: the flag must come 6 to 8 frames
    // later.
    EXPECT_GE(idleAt, 27) << "not before 100 ms";
    EXPECT_LE(idleAt, 29);
    RunFrames(31 - frame);
    // The type follows the device used last: 3 after the mouse, then 2 after a key and 1 after a
    // pad button.
    EXPECT_EQ(lube->GetControllerType(), 3) << "a mouse press: mouse";
    EXPECT_TRUE(input.IsLeftDown());
    RunFrames(41 - frame);
    EXPECT_EQ(lube->GetControllerType(), 2) << "a key press: keyboard";
    EXPECT_NE(Menu("pointed")->selected, nullptr) << "the focus menu selects its remembered item";
    RunFrames(51 - frame);
    EXPECT_EQ(lube->GetControllerType(), 1) << "a pad button: controller";
    // The consumed accept of the pad asked for one zero-distance mouse move (counted, not made);
    // the keyboard's consumed down did not.
    EXPECT_EQ(lube->ZeroMoveRequests(), 1);
}

// Something drawn over the menus that takes the mouse where it is (a duel's message box): the
// menus see the pointer move there but never its press; elsewhere the press is theirs.
TEST_F(MenuFrame, APointerTakenByWhatIsOverTheMenusPressesNothing)
{
    MakeThreeItemMenu("covered");
    ASSERT_EQ(Eval("ui:initialise_stacks(1) ui:push(ui:get_menu('covered')) return 0"), "0");
    AttachPad();
    LoadRecording("pointer_modes.rec");
    QV::CLubeInput& input = *lube->Input();
    ASSERT_EQ(Eval("ui:create_pointer('logged_item', {w = 8, h = 8}) return 0"), "0");
    // The hook is static and outlives the test. The destructor clears it even when an ASSERT
    // leaves early.
    struct Reset {
        ~Reset() { QV::CLubeInput::SetPointerTakenHook(nullptr); }
    } reset;
    // Taken only around (300, 400), where the recording's cursor rests and presses.
    QV::CLubeInput::SetPointerTakenHook([](float x, float y) { return std::fabs(x - 300.0f) < 20.0f && std::fabs(y - 400.0f) < 20.0f; });
    bool pressed = false;
    while (frame < 31) {
        RunFrame();
        // Collects all three states over every frame, so a press that showed for a single frame is
        // not missed.
        pressed = pressed || input.IsLeftPressed() || input.IsLeftDown() || input.IsLeftReleased();
    }
    EXPECT_FALSE(pressed) << "the press over what takes the pointer is not the menus'";
    EXPECT_FLOAT_EQ(input.PointerItem()->Root().position.x, 300.0f) << "the pointer item still follows the cursor";
    EXPECT_FLOAT_EQ(input.PointerItem()->Root().position.y, 400.0f);
    QV::CLubeInput::SetPointerTakenHook(nullptr);
    RunFrame();
    // The recording still holds the button at this point, so the press shows as soon as one frame
    // runs without the hook.
    EXPECT_TRUE(input.IsLeftDown()) << "with nothing over the menus the held button is theirs again";
}

// ---- the ui functions -------------------------------------------------------------------------------

TEST_F(MenuFrame, UiFunctionTableAndAnswers)
{
    size_t pending = 0;
    const char* const* names = QV::qv_Lube_PendingMethodNames("QV_LuaBaseUI", pending);
    // The names of the function table, aliases under their own names, in table order.
    ASSERT_EQ(pending, 102u);
    const LuaMethodEntry<QV::CLubeCmd>* methods = QV::CLubeCmd::LuaMethods();
    // The table ends at a null name. Comparing by position means that a function added or moved in
    // the table has to be added or moved in the list of names as well.
    size_t count = 0;
    for (; methods[count].name; ++count) ASSERT_STREQ(methods[count].name, names[count]) << count;
    EXPECT_EQ(count, pending);
    EXPECT_EQ(Eval("return ui.stack == ui.get_stack and ui.get_authored_width == ui.get_screen_width"), "false")
        << "aliases are separate closures of one function";

    lube->SetAuthoredResolution(1920, 1080);
    lube->ComputeLayouts();
    ASSERT_EQ(Eval("ui:initialise_stacks(1) return 0"), "0");
    // In authored units the 1280 x 1024 screen measures 1920 x 1536, as its scale is 1280 / 1920.
    // get_visible_width answers in screen pixels, and the authored centre is 1080 / 2 = 540.
    EXPECT_EQ(Eval("local w, h = ui:get_di_visible_size() return string.format('%.0f %.0f', w, h)"), "1920 1536");
    EXPECT_EQ(Eval("return ui:get_visible_width() .. ' ' .. ui:get_authored_centre_y()"), "1280 540");

    // Even without a table the key comes back in upper case. The marker differs from the brackets
    // used once a table is loaded.
    EXPECT_EQ(Eval("return tostring(ui:get_localised_string('some_key'))"), "** MISSING ** - SOME_KEY")
        << "no text tables";
    EXPECT_NE(Eval("return ui:get_localised_string(5)")
                  .find("invalid tag passed to get_localised_string, expected qvText or QV::String"),
              std::string::npos);
    // With the fixture's 30 texts loaded: a lower-case key finds its upper-case entry, a missing
    // key reads "[KEY]", and so does an empty text.
    qv_TextTable_Create();
    // Loading needs the table made just above; 0 means success, and without it the checks below
    // would have no texts.
    ASSERT_EQ(qv_XML_LoadTable(qv_TextTable_Instance(), Fixture("menu_text.xml").c_str()), 0);
    EXPECT_EQ(Eval("return tostring(ui:get_localised_string('menu_play'))"), "Play");
    EXPECT_EQ(Eval("return tostring(ui:get_localised_string('NOT_THERE'))"), "[NOT_THERE]");
    EXPECT_EQ(Eval("return tostring(ui:get_localised_string('EMPTY_TEXT'))"), "[EMPTY_TEXT]") << "the tables count an empty text as missing";
    // An empty key gives an empty text, not a pair of brackets.
    EXPECT_EQ(Eval("return tostring(ui:get_localised_string(''))"), "");
    EXPECT_EQ(Eval("return ui:does_tag_exist('menu_quit') and not ui:does_tag_exist('nope')"), "true");
    // The table is global, so it goes before the test ends.
    qv_TextTable_Destroy();
    EXPECT_EQ(Eval("return tostring(ui:replace_controls_in_string('press [A]'))"), "press [A]");
    // The hook changes the text in place through the reference, and the added mark shows that its
    // result is what the script gets.
    QV::CLubeCmd::SetControlTextHook([](std::wstring& text, int, bool) { text += L"!"; });
    EXPECT_EQ(Eval("return tostring(ui:replace_controls_in_string('press [A]', true))"), "press [A]!");
    // The hook is static and would go on changing texts in later tests.
    QV::CLubeCmd::SetControlTextHook(nullptr);

    // A fixed seed makes the 50 draws the same in each run.
    qv_Rng_Seed(7, qv_Random_Shared());
    for (int i = 0; i < 50; ++i) {
        // The limits are given the wrong way round on purpose: the result still lies from 2 to 5,
        // both included.
        const int v = std::stoi(Eval("return ui:random(5, 2)"));
        EXPECT_GE(v, 2);
        EXPECT_LE(v, 5);
    }
    // Without limits the answer is a fraction from 0 to 1.
    const float f = std::stof(Eval("return ui:random()"));
    EXPECT_GE(f, 0.0f);
    EXPECT_LE(f, 1.0f);
    EXPECT_NE(Eval("return ui:random(1, 2, 3)").find("Invalid number of parameters"), std::string::npos);

    EXPECT_EQ(Eval("return ui:is_PC_version() and not ui:is_X360_version()"), "true");
    // Set in lower case, it is still recognised and comes back as "PC".
    lube->SetPlatformString("pc");
    EXPECT_EQ(Eval("return ui:is_PC_version()"), "true");
    EXPECT_EQ(Eval("return ui:platform_string()"), "PC");
    EXPECT_EQ(Eval("local f, l = ui:get_source_line(50) return f .. l"), "not_found1");
    EXPECT_EQ(Eval("return ui:get_controller_type()"), "unknown");

    // No script value but a part is taken as a part; nil clears.
    EXPECT_NE(Eval("ui:set_floating_part(ui)").find("set_floating_part takes a part or nil"), std::string::npos);
    EXPECT_EQ(Eval("ui:set_floating_part(nil) return 0"), "0");

    // The switch is global; it goes back on two lines below, where the same function then answers.
    QV::qv_Lube_SetDevelopmentFunctions(false);
    EXPECT_NE(Eval("return ui:test(1)").find("ERR:"), std::string::npos) << "a development function";
    QV::qv_Lube_SetDevelopmentFunctions(true);
    EXPECT_EQ(Eval("return ui:test(12345)"), "0") << "no such item: 0";
}

} // namespace

namespace {

// Handlers that free what native frames still use: the objects wait for the end of the dispatch,
// their proxies die at once, and the floating part and the edited item are forgotten with them.
TEST_F(MenuFrame, HandlersMayFreeWhatIsStillRunning)
{
    ASSERT_EQ(Eval("ui:initialise_stacks(1)\n"
                   "local m = ui:create_menu('logged_menu', {name = 'self_rebuilding'})\n"
                   "m:add_items({{script = 'logged_item', id = 1, is_selectable = true},\n"
                   "             {script = 'logged_item', id = 2, is_selectable = true}})\n"
                   "ui:push(m) return 0"),
              "0");
    RunFrames(2);
    // An item's handler makes its own menu again (its items go) and a handler purges everything.
    ASSERT_EQ(Eval("package.loaded.logged_item.on_activate = function(item, menu)\n"
                   "  log('rebuild ' .. item:get_item_id())\n"
                   "  ui:create_menu('logged_menu', {name = 'self_rebuilding'})\n"
                   "  held = item\n"
                   "end return 0"),
              "0");
    // The handler was put into the loaded module, and reloading makes the registry take it over
    // from there.
    QV::MenuScriptClassRegistry::Get().ReloadAll(lube->PassThread());
    // The pointer stays good through the rebuild, because creating a menu under an existing name
    // reuses the same object.
    CLubeMenu* m = Menu("self_rebuilding");
    // The root part of the very item whose handler is about to free it.
    lube->SetFloatingPart(&m->items.At(0)->Root());
    // Native code is still activating this item when the handler empties the menu, so the item
    // must live until the call is done.
    m->Activate(lube->PassThread(), m->items.At(0));
    EXPECT_EQ(LogOf("rebuild"), (std::vector<std::string>{"rebuild 1"}));
    EXPECT_EQ(m->items.Count(), 0u);
    EXPECT_EQ(lube->FloatingPart(), nullptr) << "the floating part went with its item";
    // The script kept the item in a global, so the value outlives the object. Using it must give a
    // script error and not reach freed memory.
    EXPECT_NE(Eval("return held:get_item_id()").find("Attempt to call null object"), std::string::npos)
        << "the freed item's proxy is dead";
    // Now the purge comes from an update handler, that is while the host walks the stacks and
    // menus the purge empties.
    ASSERT_EQ(Eval("package.loaded.logged_menu.on_update = function(menu) ui:purge() end return 0"), "0");
    QV::MenuScriptClassRegistry::Get().ReloadAll(lube->PassThread());
    RunFrames(2);
    EXPECT_TRUE(lube->Menus().empty());
    EXPECT_TRUE(lube->Stack(0)->shown.empty());
}

} // namespace

namespace {

// The layout edit pass: a press over an item picks it, the drag moves it by the pointer's travel,
// the release drops it; the pass always holds the input.
TEST_F(MenuFrame, LayoutEditModeDragsItems)
{
    MakeThreeItemMenu("edited");
    ASSERT_EQ(Eval("ui:initialise_stacks(1) ui:push(ui:get_menu('edited'))\n"
                   "ui:create_pointer('logged_item', {w = 2, h = 2}) return 0"),
              "0");
    // The press at frame 4 is at (50, 15), inside the first item's rectangle from (0, 0) to (100,
    // 30). The drag ends at (80, 35), and the last move comes after the release.
    recording = menuhost::ParseRecording("2 mouse_move 50 15\n4 mouse_button left down\n6 mouse_move 80 35\n"
                                         "8 mouse_button left up\n10 mouse_move 200 200\n");
    RunFrames(2);
    lube->EnterLayoutEditMode();
    // Runs to frame 7, after the press and the drag but before the release at frame 8, so the item
    // is still held.
    RunFrames(5);
    CLubeMenuItem* item = Menu("edited")->items.At(0);
    EXPECT_EQ(lube->EditedItem(), item);
    EXPECT_TRUE(item->debug);
    // Frame 8 brings the release and the pass still reports the input as held.
    EXPECT_TRUE(RunFrame());
    RunFrames(2);
    EXPECT_EQ(lube->EditedItem(), nullptr);
    EXPECT_FALSE(item->debug);
    // The pointer moved by 80 - 50 = 30 and 35 - 15 = 20, and the item started at (0, 0). It is
    // moved by this travel and does not jump to the pointer.
    EXPECT_FLOAT_EQ(item->Root().position.x, 30.0f);
    EXPECT_FLOAT_EQ(item->Root().position.y, 20.0f);
    // Takes in the recorded move to (200, 200), which has no button down.
    RunFrames(3);
    EXPECT_FLOAT_EQ(item->Root().position.x, 30.0f) << "moving without a press edits nothing";
    // Each item shows its position in edit mode.
    bool text = false;
    // One matching text among all that was drawn is enough; the leading space is part of the text.
    for (const auto& d : draw.items) text |= d.kind == QV::RecordingMenuDraw::Kind::TextRun && d.text == L" 30, 20";
    EXPECT_TRUE(text);
    lube->LeaveLayoutEditMode();
}

} // namespace

namespace {

// Focus moves with the top of the stack; a free-focus menu keeps its focus and its selection when
// it is covered or popped, a plain one drops them.
TEST_F(MenuFrame, FocusFollowsTheTopAndFreeFocusKeepsTheSelection)
{
    MakeThreeItemMenu("plain");
    MakeThreeItemMenu("free", "logged_menu", ", is_free_focus = true");
    MakeThreeItemMenu("cover");
    ASSERT_EQ(Eval("ui:initialise_stacks(1) ui:push(ui:get_menu('plain')) return 0"), "0");
    RunFrames(2);
    EXPECT_TRUE(Menu("plain")->focused);
    EXPECT_EQ(Menu("plain")->selected, Menu("plain")->items.At(0)) << "the focus menu with on_input selects";
    // This menu has not been pushed yet, so its selection cannot come from focus.
    EXPECT_EQ(Menu("free")->selected, Menu("free")->items.At(0)) << "a free-focus menu selects its default at once";
    log.clear();
    ASSERT_EQ(Eval("ui:push(ui:get_menu('cover')) return 0"), "0");
    RunFrames(2);
    EXPECT_FALSE(Menu("plain")->focused);
    // The whole list is compared, so a repeated loss of focus would fail too.
    EXPECT_EQ(LogOf("menu plain on_focus"), (std::vector<std::string>{"menu plain on_focus false"}));
    EXPECT_TRUE(Menu("cover")->focused);
    // The first pop takes "cover" off and the second "plain", so the checks below see a menu that
    // is on no stack.
    ASSERT_EQ(Eval("ui:pop() ui:pop() return 0"), "0");
    EXPECT_EQ(Menu("plain")->selected, nullptr) << "popped: the selection is let go";
    EXPECT_EQ(Menu("plain")->lastSelected, Menu("plain")->items.At(0)) << "and remembered";

    ASSERT_EQ(Eval("ui:push(ui:get_menu('free')) return 0"), "0");
    RunFrames(2);
    log.clear();
    ASSERT_EQ(Eval("ui:push(ui:get_menu('cover')) return 0"), "0");
    RunFrames(2);
    EXPECT_TRUE(Menu("free")->focused) << "free focus keeps its focus when covered";
    // The same two pops as above, now with the free-focus menu below, so only that setting can
    // explain the different result.
    ASSERT_EQ(Eval("ui:pop() ui:pop() return 0"), "0");
    EXPECT_EQ(Menu("free")->selected, Menu("free")->items.At(0)) << "and its selection when popped";
    // The menu's pointer and the item's own flag are separate, so both are checked.
    EXPECT_TRUE(Menu("free")->items.At(0)->selected) << "no deselect reached it";
}

} // namespace

namespace {

// A push handler that purges every menu, its own included, when a root script pushed it: the
// menu and its thread live until the script is done.
TEST_F(MenuFrame, APushHandlerMayPurgeItsOwnMenu)
{
    // The class is put straight into package.loaded, so creating the menu finds it without a
    // script file. Its handler yields after the purge, which leaves a suspended thread whose menu
    // is already purged.
    ASSERT_EQ(Eval("package.loaded.purging_menu = {on_push = function(menu) log('purging') ui:purge() "
                   "coroutine.yield() end} return 0"),
              "0");
    lua_State* L = lube->ScriptContext().Thread();
    const char* code = "ui:initialise_stacks(1) ui:push(ui:create_menu('purging_menu', {name = 'p'})) log('after')";
    // Only compiles the chunk and leaves it on the stack, from where the next call takes it and
    // gives it a name.
    ASSERT_EQ(luaL_loadstring(L, code), 0);
    // Run as the host runs a root script's chunk: through the host's own entry.
    lua_setglobal(L, "purging_chunk");
    lube->CallScriptFunction("purging_chunk");
    // "after" shows that the script went on behind the push although the pushed menu had been
    // purged.
    EXPECT_EQ(log, (std::vector<std::string>{"purging", "after"}));
    EXPECT_TRUE(lube->Menus().empty());
    // The handler was left suspended at its yield; these frames must get by without its menu.
    RunFrames(2);
}

} // namespace
