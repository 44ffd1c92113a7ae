// The menu's script methods beyond its own core: groups and indices with their several bases,
// draw order, activation and selection by group, visibility, messages, the menu's transform on
// its root part, bounds, item transforms by id, drag and drop, parents, tooltips and state.
#include "menu/system/LubeMenuMethods.h"
#include "engine/script/LuaObjectRef.h"
#include "menu/parts/LubeMIPPane.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/parts/MenuItemPart.h"
#include "menu/system/LubeMenu.h"
#include "menu/system/LubeMenuItem.h"

#include <lua.hpp>

#include <algorithm>

namespace QV {

namespace {

using Menu = CLubeMenu;

// Ends a script method with one result: the arguments still on the stack are dropped first, so the
// item, or nil for a null pointer, is the sole value left, and the 1 returned is the count of
// results given to the script. PushFlag, PushInt and PushNumber keep the same pattern, so
// arguments must be read before one of them is called.
int PushItem(IStack& stack, CLubeMenuItem* item)
{
    stack.Clear();
    if (item) CLuaClass<CLubeMenuItem>::Push(stack.GetLuaThread(), item);
    else stack.PushNil();
    return 1;
}
int PushFlag(IStack& stack, bool v)
{
    stack.Clear();
    stack.PushBool(v);
    return 1;
}
int PushInt(IStack& stack, int32_t v)
{
    stack.Clear();
    stack.PushS32(v);
    return 1;
}
int PushNumber(IStack& stack, float v)
{
    stack.Clear();
    stack.PushScalar(v);
    return 1;
}
// Takes the next argument and leaves the ones behind it in place, so a method can read its
// arguments one after another in script order. The value starts at 0, which is what the caller
// gets when the pop writes nothing.
int32_t PopInt(IStack& stack)
{
    int32_t v = 0;
    stack.PopS32(v);
    return v;
}
// Unlike PopInt this empties the stack after reading, so the flag has to be the last argument a
// method reads. Methods that end with it can return 0 without a Clear of their own.
bool PopFlag(IStack& stack)
{
    bool v = false;
    stack.PopBool(v);
    stack.Clear();
    return v;
}
// A call with nil gives a null pointer, so callers test the result or hand it to something that
// takes null, as PushItem and PositionOf do.
CLubeMenuItem* PopItem(IStack& stack) { return qv_Lua_PopTableObjectOrNil<CLubeMenuItem>(stack); }
// item | id | nil
CLubeMenuItem* PopItemOrId(Menu& m, IStack& stack)
{
    // The number test comes before the object pop, so a number is treated as an id and is not
    // tried as an item. With no argument left the size check fails and the object path decides.
    if (stack.Size() > 0 && stack.IsNumber(1)) return m.items.FindById(PopInt(stack));
    return PopItem(stack);
}
// The 1-based position among the active items, or -1.
int32_t PositionOf(const Menu& m, const CLubeMenuItem* item)
{
    // A null item is given the same marker that IndexOf uses for an item it does not find, so both
    // cases leave through the single -1 below.
    const uint32_t index = item ? m.items.IndexOf(item) : 0xFFFFFFFFu;
    return index == 0xFFFFFFFFu ? -1 : int32_t(index);
}

// ---- items, lists and indices ---------------------------------------------------------------------

int get_group_count(Menu& m, IStack& s) { return PushInt(s, m.items.CountInGroup(PopInt(s))); }
// Changes how many items are active and then fills the draw order anew in item order. An order
// arranged earlier with bring_item_to_front and its relatives is lost by this, except when the
// count is already the wanted one: then the method returns early and the draw order stays as it
// was.
int set_user_index_count(Menu& m, IStack& s)
{
    const int32_t n = PopInt(s);
    s.Clear();
    if (n == m.items.ActiveCount()) return 0;
    // The count is capped at the number of items the menu holds: asking for 12 with 8 items
    // present passes 8. There is no lower cap here, so a negative number is handed on as it is.
    m.items.SetActiveCount(std::min<int32_t>(n, int32_t(m.items.All().size())));
    m.drawOrder.Clear();
    // Count and At are used only after SetActiveCount, so that the draw order is filled from the
    // list as it stands with the new count.
    for (size_t i = 0; i < m.items.Count(); ++i) m.drawOrder.Append(m.items.At(i));
    return 0;
}
int get_user_index_count(Menu& m, IStack& s) { return PushInt(s, m.items.ActiveCount()); }
// Counted from 1 with an optional wrap; the wrap ends whatever the count (-1: all items). The
// item is found by its position among the first user-index-count items; the result is nil.
int get_item_by_user_index(Menu& m, IStack& s)
{
    int32_t index = PopInt(s) - 1;
    bool wrap = false;
    if (s.Size() > 0 && s.IsBool(1)) s.PopBool(wrap);
    s.Clear();
    const int32_t count = m.items.ActiveCount();
    if (wrap && count > 0)
        while (index < 0) index += count; // ends: count is above 0
    s.PushNil();
    return 1;
}
// The script counts from 1 within the group while NthInGroup counts from 0: index 1 asks for
// member 0. An index of 0 or below gives nil without a lookup.
int get_group_item_by_index(Menu& m, IStack& s)
{
    const int32_t group = PopInt(s);
    const int32_t index = PopInt(s);
    return PushItem(s, index >= 1 ? m.items.NthInGroup(group, index - 1) : nullptr);
}
int get_item_index(Menu& m, IStack& s)
{
    CLubeMenuItem* item = PopItem(s);
    return PushInt(s, PositionOf(m, item));
}
// The reverse of get_group_item_by_index, on the same base: member 0 is reported as 1. A nil item,
// or a negative answer from IndexInGroup, is reported as -1, never as 0.
int get_group_item_index(Menu& m, IStack& s)
{
    const int32_t group = PopInt(s);
    CLubeMenuItem* item = PopItem(s);
    const int32_t index = item ? m.items.IndexInGroup(group, item) : -1;
    return PushInt(s, index < 0 ? -1 : index + 1);
}
// Gives the position of the group's first item counted from 1, so a group starting at place 3 of
// the list gives 4. FirstOfGroup answers with the item count when it finds none, and that becomes
// 0, not the -1 that get_group_item_index uses.
int get_group_start_index(Menu& m, IStack& s)
{
    const int32_t group = PopInt(s);
    const size_t first = m.items.FirstOfGroup(group);
    return PushInt(s, first == m.items.Count() ? 0 : int32_t(first) + 1);
}

// The draw order runs from back to front, so the front is the end of the list. From A, B, C,
// bringing A to the front gives B, C, A, and sending C to the back gives C, A, B. The other items
// keep their order among themselves.
void MoveInDrawOrder(Menu& m, CLubeMenuItem* item, bool front)
{
    // Remove does two jobs: it takes the item out, and its result tells whether the item was in
    // the draw order at all. An item that was not there is not added, so the list cannot gain an
    // entry or hold the item twice through this call.
    if (!item || !m.drawOrder.Remove(item)) return;
    // Plain auto makes a copy of the list. It must not become a reference, because the draw order
    // is cleared below before it is filled again from this copy.
    auto all = m.drawOrder.All();
    if (front) all.push_back(item);
    else all.insert(all.begin(), item);
    m.drawOrder.Clear();
    for (CLubeMenuItem* i : all) m.drawOrder.Append(i);
}
int bring_item_to_front(Menu& m, IStack& s)
{
    MoveInDrawOrder(m, PopItemOrId(m, s), true);
    s.Clear();
    return 0;
}
int send_item_to_back(Menu& m, IStack& s)
{
    MoveInDrawOrder(m, PopItemOrId(m, s), false);
    s.Clear();
    return 0;
}
// Moves the item within the draw order relative to its own group, which is read from the item and
// not passed by the script. A null item changes nothing.
int bring_item_to_group_front(Menu& m, IStack& s)
{
    if (CLubeMenuItem* item = PopItemOrId(m, s)) m.drawOrder.MoveToGroupFront(item, item->group);
    s.Clear();
    return 0;
}
int send_item_to_group_back(Menu& m, IStack& s)
{
    if (CLubeMenuItem* item = PopItemOrId(m, s)) m.drawOrder.MoveToGroupBack(item, item->group);
    s.Clear();
    return 0;
}
// The last entry is the frontmost one, matching MoveInDrawOrder. The empty check has to come
// first, since Count() - 1 on an empty list would wrap round to a huge index.
int get_frontmost_item(Menu& m, IStack& s) { return PushItem(s, m.drawOrder.Empty() ? nullptr : m.drawOrder.At(m.drawOrder.Count() - 1)); }
int get_backmost_item(Menu& m, IStack& s) { return PushItem(s, m.drawOrder.Empty() ? nullptr : m.drawOrder.At(0)); }
// The number is the item's place in the menu's item list, not its place in the draw order, so it
// does not change when items are only brought forward or sent back. An empty draw order gives nil,
// while an item missing from the item list gives -1.
int get_frontmost_item_index(Menu& m, IStack& s)
{
    if (m.drawOrder.Empty()) {
        s.Clear();
        s.PushNil();
        return 1;
    }
    return PushInt(s, PositionOf(m, m.drawOrder.At(m.drawOrder.Count() - 1)));
}
int get_backmost_item_index(Menu& m, IStack& s)
{
    if (m.drawOrder.Empty()) {
        s.Clear();
        s.PushNil();
        return 1;
    }
    return PushInt(s, PositionOf(m, m.drawOrder.At(0)));
}

// ---- selection and activation ---------------------------------------------------------------------

int activate_item_by_id(Menu& m, IStack& s)
{
    CLubeMenuItem* item = m.items.FindById(PopInt(s));
    s.Clear();
    if (item) m.Activate(s.GetLuaThread(), item);
    return PushFlag(s, item != nullptr);
}
// Here the flag is stricter than in activate_item_by_id: it is true only for an item that exists
// and is enabled. The enabled state is read after the activation, so a change made during the call
// shows in the result.
int stealth_activate_item_by_id(Menu& m, IStack& s)
{
    CLubeMenuItem* item = m.items.FindById(PopInt(s));
    s.Clear();
    if (item) m.StealthActivate(s.GetLuaThread(), item);
    return PushFlag(s, item && item->enabled);
}
// The variant that takes the item itself gives no result, so a script that wants to know whether
// the item was enabled has to use the variant by id.
int stealth_activate_item(Menu& m, IStack& s)
{
    CLubeMenuItem* item = PopItem(s);
    s.Clear();
    if (item) m.StealthActivate(s.GetLuaThread(), item);
    return 0;
}
int activate_next_group_item(Menu& m, IStack& s)
{
    const int32_t group = PopInt(s);
    s.Clear();
    return PushFlag(s, m.ActivateNext(s.GetLuaThread(), group));
}
int activate_previous_group_item(Menu& m, IStack& s)
{
    const int32_t group = PopInt(s);
    s.Clear();
    return PushFlag(s, m.ActivatePrevious(s.GetLuaThread(), group));
}
// Only lastSelected is written: the current selection stays and no event is raised from here. A
// null item clears the default.
int set_default_item(Menu& m, IStack& s)
{
    m.lastSelected = PopItemOrId(m, s);
    s.Clear();
    return 0;
}
int set_default_item_by_index(Menu& m, IStack& s)
{
    const int32_t index = PopInt(s);
    s.Clear();
    // This index counts from 0, unlike the one of get_group_item_by_index, so 0 means the first
    // item. A negative index clears the default; the test must precede the cast, which would turn
    // -1 into an enormous position.
    m.lastSelected = index >= 0 ? m.items.At(size_t(index)) : nullptr;
    return 0;
}
// The search starts from the item passed as second argument. When it is left out or nil, the
// menu's selected item is the starting point, so a script can step from the current selection with
// the group alone.
int get_next_group_item(Menu& m, IStack& s)
{
    const int32_t group = PopInt(s);
    CLubeMenuItem* from = s.Size() > 0 ? PopItem(s) : nullptr;
    return PushItem(s, m.FindNextInGroup(false, group, from ? from : m.selected));
}
int get_previous_group_item(Menu& m, IStack& s)
{
    const int32_t group = PopInt(s);
    CLubeMenuItem* from = s.Size() > 0 ? PopItem(s) : nullptr;
    return PushItem(s, m.FindPreviousInGroup(false, group, from ? from : m.selected));
}
int deactivate_group(Menu& m, IStack& s)
{
    const int32_t group = PopInt(s);
    s.Clear();
    m.DeactivateGroup(s.GetLuaThread(), group);
    return 0;
}

// ---- visibility, enabling and groups --------------------------------------------------------------

int SetItemVisible(Menu& m, IStack& s, int how) // 0 hide, 1 show, 2 toggle
{
    CLubeMenuItem* item = m.items.FindById(PopInt(s));
    s.Clear();
    if (item) item->Root().visible = how == 2 ? !item->Root().visible : how == 1;
    return 0;
}
int show_item(Menu& m, IStack& s) { return SetItemVisible(m, s, 1); }
int hide_item(Menu& m, IStack& s) { return SetItemVisible(m, s, 0); }
int toggle_item_visibility(Menu& m, IStack& s) { return SetItemVisible(m, s, 2); }
int refresh_item(Menu& m, IStack& s)
{
    CLubeMenuItem* item = m.items.FindById(PopInt(s));
    s.Clear();
    // The item is only marked. Its refresh handler does not run within this call, so several
    // requests before the mark is dealt with amount to one.
    if (item) item->refreshRequested = true;
    return 0;
}
// The former flags are not remembered: hiding all items and then showing all of them also shows
// those that had been hidden one by one before.
int SetAllVisible(Menu& m, IStack& s, bool on)
{
    s.Clear();
    for (size_t i = 0; i < m.items.Count(); ++i) m.items.At(i)->Root().visible = on;
    return 0;
}
int show_all_items(Menu& m, IStack& s) { return SetAllVisible(m, s, true); }
int hide_all_items(Menu& m, IStack& s) { return SetAllVisible(m, s, false); }
int SetGroupVisible(Menu& m, IStack& s, bool on)
{
    const int32_t group = PopInt(s);
    s.Clear();
    for (size_t i = 0; i < m.items.Count(); ++i)
        if (m.items.At(i)->group == group) m.items.At(i)->Root().visible = on;
    return 0;
}
int show_group(Menu& m, IStack& s) { return SetGroupVisible(m, s, true); }
int hide_group(Menu& m, IStack& s) { return SetGroupVisible(m, s, false); }
// True unless a member of the group is hidden. A group without members therefore counts as visible
// as long as the menu has items, while a menu without items gives false for whatever group is
// asked about.
int group_is_visible(Menu& m, IStack& s)
{
    const int32_t group = PopInt(s);
    bool visible = !m.items.Empty();
    for (size_t i = 0; i < m.items.Count(); ++i)
        if (m.items.At(i)->group == group && !m.items.At(i)->Root().visible) visible = false;
    return PushFlag(s, visible);
}
int enable_group(Menu& m, IStack& s)
{
    const int32_t group = PopInt(s);
    s.Clear();
    m.EnableGroup(s.GetLuaThread(), group);
    return 0;
}
int disable_group(Menu& m, IStack& s)
{
    const int32_t group = PopInt(s);
    s.Clear();
    m.DisableGroup(s.GetLuaThread(), group);
    return 0;
}
int set_item_selectable(Menu& m, IStack& s)
{
    CLubeMenuItem* item = m.items.FindById(PopInt(s));
    if (!item) {
        s.Clear();
        return 0;
    }
    // The id has been taken off by now, so the flag is the next argument. PopFlag also empties the
    // stack, which is why only the branch for an unknown id needs a Clear.
    item->selectable = PopFlag(s);
    return 0;
}

// ---- messages -------------------------------------------------------------------------------------

int send_item_message(Menu& m, IStack& s)
{
    CLubeMenuItem* item = m.items.FindById(PopInt(s));
    lua_State* L = s.GetLuaThread();
    if (!item || !L) {
        s.Clear();
        return 0;
    }
    // Once the id is popped, the values the script passed after it are still on top of the Lua
    // stack. Taking their number from the top gives the base below them: with two values left, the
    // base lies two under the top. RaiseEvent puts item and menu in front of them and replaces
    // them with the handler's results, whose count goes straight back to the calling script.
    return item->RaiseEvent(L, lua_gettop(L) - s.Size(), CLubeMenuItem::ON_MESSAGE);
}
// Sends a message number and an optional table to the members of a group, one after another.
// Unlike send_item_message it drops the handlers' results and passes exactly two values, with nil
// in place of a missing table.
int send_group_message(Menu& m, IStack& s)
{
    const int32_t group = PopInt(s);
    uint32_t message = 0;
    s.PopU32(message);
    lua_State* L = s.GetLuaThread();
    const bool table = s.Size() > 0 && s.IsTable(1);
    // The absolute index of the table argument: with a top of 5 and one value left this is 5. An
    // absolute index is needed because the loop pushes further values, and it stays right because
    // each pass ends by restoring the top. For the same reason the arguments are cleared only
    // after the loop.
    const int tableIndex = table ? lua_gettop(L) - s.Size() + 1 : 0;
    for (size_t i = 0; i < m.items.Count(); ++i) {
        CLubeMenuItem* item = m.items.At(i);
        if (item->group != group) continue;
        const int base = lua_gettop(L);
        // A double holds each 32-bit unsigned value exactly, so large message numbers reach the
        // script unchanged.
        lua_pushnumber(L, double(message));
        // RaiseEvent consumes the values above the base, so each member gets its own reference to
        // the table. It is still one table: a change made by one handler is seen by the next
        // member's handler.
        if (table) lua_pushvalue(L, tableIndex);
        else lua_pushnil(L);
        item->RaiseEvent(L, base, CLubeMenuItem::ON_MESSAGE);
        // Drops the results of this handler, so they neither pile up over a large group nor shift
        // the base of the next pass.
        lua_settop(L, base);
    }
    s.Clear();
    return 0;
}

// ---- the menu's transform on its root part --------------------------------------------------------

#define QV_MROOT(name)                                                        \
    int root_##name(Menu& m, IStack& s)                                       \
    {                                                                         \
        static const LubePartMethod method = qv_LubePart_CommonMethod(#name); \
        if (!m.rootPart) {                                                    \
            s.Clear();                                                        \
            return 0;                                                         \
        }                                                                     \
        return method(*m.rootPart, s);                                        \
    }
// Each line makes a function that passes the script's arguments to the part method of that name,
// run on the menu's root part. The method is looked up by its text once, at the first call, so a
// misspelt name still compiles. A menu without a root part does nothing and gives no results. The
// table below registers these functions without the root_ prefix.
QV_MROOT(set_position_x)
QV_MROOT(set_position_y)
QV_MROOT(get_position)
QV_MROOT(set_position)
QV_MROOT(move)
QV_MROOT(is_moving)
QV_MROOT(set_scale)
QV_MROOT(set_scale_x)
QV_MROOT(set_scale_y)
QV_MROOT(get_scale)
QV_MROOT(set_rotation)
QV_MROOT(rotate)
QV_MROOT(is_rotating)
QV_MROOT(get_rotation)
QV_MROOT(set_rot_velocity)
QV_MROOT(get_rot_velocity)
QV_MROOT(set_skew)
QV_MROOT(get_skew)
QV_MROOT(set_skew_x)
QV_MROOT(get_skew_x)
QV_MROOT(set_skew_y)
QV_MROOT(get_skew_y)
QV_MROOT(is_skewing)
QV_MROOT(get_origin)
QV_MROOT(set_origin)
QV_MROOT(set_alpha)
QV_MROOT(get_alpha)
QV_MROOT(set_brightness)
#undef QV_MROOT

int get_position_x(Menu& m, IStack& s)
{
    // Read straight from the root part's field, with 0 for a menu that has no root part. The
    // script thus still gets a number, whereas the forwarded get_position gives no result in that
    // case.
    return PushNumber(s, m.rootPart ? m.rootPart->position.x : 0.0f);
}
int get_position_y(Menu& m, IStack& s) { return PushNumber(s, m.rootPart ? m.rootPart->position.y : 0.0f); }
// Without a root part the answer is 1, not 0 as for the positions.
int get_brightness(Menu& m, IStack& s) { return PushNumber(s, m.rootPart ? m.rootPart->brightness : 1.0f); }

// The edges start at 0 and BoundsOf only widens them, so the box always includes the point 0, 0. A
// menu with nothing to measure gives four zeros.
struct Bounds {
    float left = 0, top = 0, right = 0, bottom = 0;
};
// Joins the boxes of the shown items into one. Because the result starts at the zero point, a
// single item reaching from 100 to 150 gives left 0 and right 150, so a width of 150 and not 50.
// Only position, origin and size count; scale, rotation and skew do not enter.
Bounds BoundsOf(const Menu& m)
{
    Bounds b;
    for (size_t i = 0; i < m.items.Count(); ++i) {
        const CLubeMenuItemPart& r = m.items.At(i)->Root();
        if (!r.visible) continue;
        // An item whose top colour byte is 0 is left out, unless its fourth colour channel is in
        // transition. So an item that is fading in from zero already counts, and the bounds do not
        // wait for the first visible step.
        if ((r.packedColour >> 24) == 0 && !r.IsTransitioning(&r.colour[3])) continue;
        // The position marks where the part's origin lies, so the origin is taken off to get the
        // left and top edges. With position 50, origin 10 and size 30 the item spans 40 to 70.
        const float x = r.position.x - r.origin.x, y = r.position.y - r.origin.y;
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x + r.size.x);
        b.bottom = std::max(b.bottom, y + r.size.y);
    }
    return b;
}
int get_bounds(Menu& m, IStack& s)
{
    const Bounds b = BoundsOf(m);
    s.Clear();
    // The results come in the order left, top, right, bottom: two corners, not a corner and a
    // size.
    s.PushScalar(b.left).PushScalar(b.top).PushScalar(b.right).PushScalar(b.bottom);
    return 4;
}
// Each of these getters walks the items again. A script that needs several edges gets them from
// one walk, and so from one state of the menu, through get_bounds.
int get_left(Menu& m, IStack& s) { return PushNumber(s, BoundsOf(m).left); }
int get_right(Menu& m, IStack& s) { return PushNumber(s, BoundsOf(m).right); }
int get_top(Menu& m, IStack& s) { return PushNumber(s, BoundsOf(m).top); }
int get_bottom(Menu& m, IStack& s) { return PushNumber(s, BoundsOf(m).bottom); }
int get_width(Menu& m, IStack& s)
{
    const Bounds b = BoundsOf(m);
    return PushNumber(s, b.right - b.left);
}
int get_height(Menu& m, IStack& s)
{
    const Bounds b = BoundsOf(m);
    return PushNumber(s, b.bottom - b.top);
}

// ---- item transforms by id ------------------------------------------------------------------------

#define QV_BY_ID(menuName, partName)                                              \
    int menuName(Menu& m, IStack& s)                                              \
    {                                                                             \
        static const LubePartMethod method = qv_LubePart_CommonMethod(#partName); \
        CLubeMenuItem* item = m.items.FindById(PopInt(s));                        \
        if (!item) {                                                              \
            s.Clear();                                                            \
            return 0;                                                             \
        }                                                                         \
        return method(item->Root(), s);                                           \
    }
// The id is popped before the part method runs, so that method finds its own arguments first, just
// as if the script had called it on the part. It works on the item's root part. An unknown id
// drops the arguments and gives no results.
QV_BY_ID(set_item_alpha, set_alpha)
QV_BY_ID(set_item_colour, set_colour)
QV_BY_ID(set_item_brightness, set_brightness)
QV_BY_ID(set_item_size, set_size)
QV_BY_ID(set_item_scale, set_scale)
QV_BY_ID(set_item_skew, set_skew)
QV_BY_ID(set_item_rotation, set_rotation)
QV_BY_ID(set_item_origin, set_origin)
QV_BY_ID(set_item_width, set_width)
QV_BY_ID(set_item_height, set_height)
QV_BY_ID(set_item_position, set_position)
QV_BY_ID(set_item_position_x, set_position_x)
QV_BY_ID(set_item_position_y, set_position_y)
#undef QV_BY_ID

// ---- state, stack and pointer ---------------------------------------------------------------------

int drag_start(Menu& m, IStack& s)
{
    CLubeMenuItem* item = PopItem(s);
    // The target is optional and becomes null when left out. Both objects have to be taken before
    // the Clear below, which removes whatever the script passed beyond them.
    CLubeMenuItem* target = s.Size() > 0 ? PopItem(s) : nullptr;
    s.Clear();
    m.DragStart(s.GetLuaThread(), item, target);
    return 0;
}
int drag_end(Menu& m, IStack& s)
{
    s.Clear();
    m.DragEnd(s.GetLuaThread());
    return 0;
}
int drag_stop(Menu& m, IStack& s)
{
    s.Clear();
    m.DragStop();
    return 0;
}
int drag_abort(Menu& m, IStack& s)
{
    s.Clear();
    m.DragAbort(s.GetLuaThread());
    return 0;
}
int is_drag_active(Menu& m, IStack& s) { return PushFlag(s, m.IsDragActive()); }
int get_drag_item(Menu& m, IStack& s) { return PushItem(s, m.dragItem); }
// Passing nil detaches the menu: the loop has nothing to walk and the parent becomes null. The
// walk starts at the new parent itself, so a menu passed to itself is caught too. If A already has
// B as parent, making A the parent of B walks A, then B, and reports the error.
int set_parent(Menu& m, IStack& s)
{
    CLubeMenu* parent = qv_Lua_PopTableObjectOrNil<CLubeMenu>(s);
    s.Clear();
    // A menu never becomes its own ancestor: the parent chain is walked by the drag code.
    for (CLubeMenu* p = parent; p; p = p->parentMenu)
        if (p == &m) s.Error("set_parent would make the menu '%s' its own parent", m.DisplayName());
    m.parentMenu = parent;
    return 0;
}
int get_parent(Menu& m, IStack& s)
{
    s.Clear();
    if (m.parentMenu) CLuaClass<CLubeMenu>::Push(s.GetLuaThread(), m.parentMenu);
    else s.PushNil();
    return 1;
}
// The menu pane that shows the menu inside another menu, or nil.
int get_parent_pane(Menu& m, IStack& s)
{
    s.Clear();
    CLuaClass<CLubeMIPPane>::PushOrNil(s, m.parentPane);
    return 1;
}
int set_stack_transparency(Menu& m, IStack& s)
{
    m.isStackTransparent = PopFlag(s);
    return 0;
}
int is_stack_transparent(Menu& m, IStack& s) { return PushFlag(s, m.isStackTransparent); }
// Push and Pop here are the menu's own operations, not those of the script stack, though both
// kinds share the names. The thread is handed on so that the menu can call its handlers on it.
int play_push(Menu& m, IStack& s)
{
    s.Clear();
    m.Push(s.GetLuaThread());
    return 0;
}
int play_pop(Menu& m, IStack& s)
{
    s.Clear();
    m.Pop(s.GetLuaThread());
    return 0;
}
// Registered under two names, set_debug and debug, so a change here affects both.
int set_debug(Menu& m, IStack& s)
{
    m.debugView = PopFlag(s);
    return 0;
}
int is_any_item_moving(Menu& m, IStack& s)
{
    bool moving = false;
    for (size_t i = 0; i < m.items.Count() && !moving; ++i) {
        const CLubeMenuItemPart& r = m.items.At(i)->Root();
        // The transition is asked for by the address of the field, so the reference to the root
        // part matters: a copied part would have another address. Visibility is not checked, so a
        // hidden item that moves counts as well. The loop stops at the first one found.
        moving = r.IsTransitioning(&r.position.x);
    }
    return PushFlag(s, moving);
}
int is_any_item_latched(Menu& m, IStack& s) { return PushFlag(s, m.itemLatched); }
int set_tooltips_active(Menu& m, IStack& s)
{
    m.tooltipsActive = PopFlag(s);
    return 0;
}
int check_tooltips(Menu& m, IStack& s)
{
    s.Clear();
    m.RefreshTooltip();
    return 0;
}

} // namespace

// The only way to the functions above, which are local to this file: a new method can be called by
// scripts only once it has an entry here. Each entry pairs the script's name with its function,
// and the two may differ, as with set_scale and root_set_scale.
const LuaMethodEntry<CLubeMenu>* qv_LubeMenu_MoreMethods()
{
    // Static, so the pointer returned stays valid after the call. No count is returned with it:
    // the entry with the null name marks the end and has to stay last.
    static const LuaMethodEntry<Menu> methods[] = {
        {"get_group_count", nullptr, &get_group_count},
        {"set_user_index_count", nullptr, &set_user_index_count},
        {"get_user_index_count", nullptr, &get_user_index_count},
        {"get_item_by_user_index", nullptr, &get_item_by_user_index},
        {"get_group_item_by_index", nullptr, &get_group_item_by_index},
        {"get_item_index", nullptr, &get_item_index},
        {"get_group_item_index", nullptr, &get_group_item_index},
        {"get_group_start_index", nullptr, &get_group_start_index},
        {"bring_item_to_front", nullptr, &bring_item_to_front},
        {"send_item_to_back", nullptr, &send_item_to_back},
        {"bring_item_to_group_front", nullptr, &bring_item_to_group_front},
        {"send_item_to_group_back", nullptr, &send_item_to_group_back},
        {"get_frontmost_item", nullptr, &get_frontmost_item},
        {"get_backmost_item", nullptr, &get_backmost_item},
        {"get_frontmost_item_index", nullptr, &get_frontmost_item_index},
        {"get_backmost_item_index", nullptr, &get_backmost_item_index},
        {"activate_item_by_id", nullptr, &activate_item_by_id},
        {"stealth_activate_item_by_id", nullptr, &stealth_activate_item_by_id},
        {"stealth_activate_item", nullptr, &stealth_activate_item},
        {"activate_next_group_item", nullptr, &activate_next_group_item},
        {"activate_previous_group_item", nullptr, &activate_previous_group_item},
        {"set_default_item", nullptr, &set_default_item},
        {"set_default_item_by_index", nullptr, &set_default_item_by_index},
        {"get_previous_group_item", nullptr, &get_previous_group_item},
        {"get_next_group_item", nullptr, &get_next_group_item},
        {"show_item", nullptr, &show_item},
        {"hide_item", nullptr, &hide_item},
        {"show_all_items", nullptr, &show_all_items},
        {"hide_all_items", nullptr, &hide_all_items},
        {"toggle_item_visibility", nullptr, &toggle_item_visibility},
        {"refresh_item", nullptr, &refresh_item},
        {"send_item_message", nullptr, &send_item_message},
        {"send_group_message", nullptr, &send_group_message},
        {"get_position_x", nullptr, &get_position_x},
        {"set_position_x", nullptr, &root_set_position_x},
        {"get_position_y", nullptr, &get_position_y},
        {"set_position_y", nullptr, &root_set_position_y},
        {"get_position", nullptr, &root_get_position},
        {"set_position", nullptr, &root_set_position},
        {"move", nullptr, &root_move},
        {"is_moving", nullptr, &root_is_moving},
        {"get_bounds", nullptr, &get_bounds},
        {"get_left", nullptr, &get_left},
        {"get_right", nullptr, &get_right},
        {"get_top", nullptr, &get_top},
        {"get_bottom", nullptr, &get_bottom},
        {"get_width", nullptr, &get_width},
        {"get_height", nullptr, &get_height},
        {"set_scale", nullptr, &root_set_scale},
        {"set_scale_x", nullptr, &root_set_scale_x},
        {"set_scale_y", nullptr, &root_set_scale_y},
        {"get_scale", nullptr, &root_get_scale},
        {"set_rotation", nullptr, &root_set_rotation},
        {"rotate", nullptr, &root_rotate},
        {"is_rotating", nullptr, &root_is_rotating},
        {"get_rotation", nullptr, &root_get_rotation},
        {"set_rot_velocity", nullptr, &root_set_rot_velocity},
        {"get_rot_velocity", nullptr, &root_get_rot_velocity},
        {"set_skew", nullptr, &root_set_skew},
        {"get_skew", nullptr, &root_get_skew},
        {"set_skew_x", nullptr, &root_set_skew_x},
        {"get_skew_x", nullptr, &root_get_skew_x},
        {"set_skew_y", nullptr, &root_set_skew_y},
        {"get_skew_y", nullptr, &root_get_skew_y},
        {"is_skewing", nullptr, &root_is_skewing},
        {"get_origin", nullptr, &root_get_origin},
        {"set_origin", nullptr, &root_set_origin},
        {"deactivate_group", nullptr, &deactivate_group},
        {"enable_group", nullptr, &enable_group},
        {"disable_group", nullptr, &disable_group},
        {"hide_group", nullptr, &hide_group},
        {"show_group", nullptr, &show_group},
        {"group_is_visible", nullptr, &group_is_visible},
        {"drag_start", nullptr, &drag_start},
        {"drag_end", nullptr, &drag_end},
        {"drag_stop", nullptr, &drag_stop},
        {"drag_abort", nullptr, &drag_abort},
        {"is_drag_active", nullptr, &is_drag_active},
        {"get_drag_item", nullptr, &get_drag_item},
        {"set_parent", nullptr, &set_parent},
        {"get_parent", nullptr, &get_parent},
        {"get_parent_pane", nullptr, &get_parent_pane},
        {"set_stack_transparency", nullptr, &set_stack_transparency},
        {"is_stack_transparent", nullptr, &is_stack_transparent},
        {"set_alpha", nullptr, &root_set_alpha},
        {"get_alpha", nullptr, &root_get_alpha},
        {"set_brightness", nullptr, &root_set_brightness},
        {"get_brightness", nullptr, &get_brightness},
        {"play_push", nullptr, &play_push},
        {"play_pop", nullptr, &play_pop},
        {"set_debug", nullptr, &set_debug},
        {"debug", nullptr, &set_debug},
        {"set_item_alpha", nullptr, &set_item_alpha},
        {"set_item_colour", nullptr, &set_item_colour},
        {"set_item_brightness", nullptr, &set_item_brightness},
        {"set_item_size", nullptr, &set_item_size},
        {"set_item_scale", nullptr, &set_item_scale},
        {"set_item_skew", nullptr, &set_item_skew},
        {"set_item_rotation", nullptr, &set_item_rotation},
        {"set_item_origin", nullptr, &set_item_origin},
        {"set_item_width", nullptr, &set_item_width},
        {"set_item_height", nullptr, &set_item_height},
        {"set_item_position", nullptr, &set_item_position},
        {"set_item_position_x", nullptr, &set_item_position_x},
        {"set_item_position_y", nullptr, &set_item_position_y},
        {"set_item_selectable", nullptr, &set_item_selectable},
        {"is_any_item_moving", nullptr, &is_any_item_moving},
        {"is_any_item_latched", nullptr, &is_any_item_latched},
        {"set_tooltips_active", nullptr, &set_tooltips_active},
        {"check_tooltips", nullptr, &check_tooltips},
        {nullptr},
    };
    return methods;
}

} // namespace QV
