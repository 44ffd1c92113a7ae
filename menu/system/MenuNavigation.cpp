// The selection of a menu: the selection rule, the searches in list order and within groups, the
// directional search (explicit neighbours, then three cones), activation, enabling, focus, the
// wait for an item event and the menu's share of the control input.
#include "menu/draw/LubeScreenInfo.h"
#include "menu/parts/MenuItemPart.h"
#include "menu/system/LubeInput.h"
#include "menu/system/LubeMenu.h"
#include "menu/system/LubeMenuItem.h"

#include <lua.hpp>

namespace QV {

// The common filter of the list-order searches. A group of -1 accepts any group, and strict
// additionally demands Usable().
bool CLubeMenu::IsCandidate(const CLubeMenuItem* item, bool strict, int32_t group) const
{
    return item && !item->hiddenFromNavigation && item->selectable && (group == -1 || item->group == group) &&
           (!strict || item->Usable());
}

// While an item event is awaited nothing changes, not even with force, which only lifts the early
// return for the item already selected. A null item clears the selection.
void CLubeMenu::Select(lua_State* L, CLubeMenuItem* item, bool force)
{
    if (waitItem) return;
    if (!force && item == selected) return;
    // An unusable item fails the strict test inside FindNext, so the search restarts at the head
    // of the list: the substitute is the first usable candidate, not the one after the item. With
    // no candidate the selection becomes empty.
    if (item && !item->Usable()) item = FindNext(true, -1, item);
    CLubeMenuItem* old = selected;
    if (old && old != item) {
        old->Deselect(L);
        itemLatched = false;
    }
    // lastSelected is written only when the selection becomes empty. It then serves as the
    // starting point for FindNext and FindPrevious and as the item that EnsureSelection brings
    // back.
    if (!item && old) lastSelected = old;
    selected = item;
    // selected is already updated when the item's Select runs, whereas Deselect above ran with the
    // old item still in place.
    if (item && item->enabled) item->Select(L);
}

void CLubeMenu::ClearSelection(lua_State* L)
{
    if (waitItem) return;
    CLubeMenuItem* old = selected;
    if (old) {
        old->Deselect(L);
        itemLatched = false;
        lastSelected = old;
    }
    selected = nullptr;
}

CLubeMenuItem* CLubeMenu::FindFirst(bool strict, int32_t group) const
{
    for (size_t i = 0; i < items.Count(); ++i)
        if (IsCandidate(items.At(i), strict, group)) return items.At(i);
    return nullptr;
}

CLubeMenuItem* CLubeMenu::FindLast(bool strict, int32_t group) const
{
    for (size_t i = items.Count(); i-- > 0;)
        if (IsCandidate(items.At(i), strict, group)) return items.At(i);
    return nullptr;
}

// Without a from item the search starts at the selection, or at lastSelected if there is none. A
// start that is inactive or not a candidate itself sends the search to the first candidate; with
// no start at all, only wrapping can produce a result.
CLubeMenuItem* CLubeMenu::FindNext(bool strict, int32_t group, CLubeMenuItem* from) const
{
    if (items.Empty()) return nullptr;
    if (!from) from = selected ? selected : lastSelected;
    CLubeMenuItem* result = nullptr;
    if (from) {
        const size_t at = items.Find(from);
        if (at < items.Count() && IsCandidate(from, strict, group)) {
            for (size_t i = at + 1; i < items.Count() && !result; ++i)
                if (IsCandidate(items.At(i), strict, group)) result = items.At(i);
        } else {
            result = FindFirst(strict, group);
        }
    }
    // The wrap looks in any group, so the result may lie outside the requested one;
    // FindNextInGroup deals with that.
    if (!result && selectionWrapping) result = FindFirst(strict, -1);
    return result;
}

// Mirrors FindNext towards the head of the list, except that its wrap stays within the group.
CLubeMenuItem* CLubeMenu::FindPrevious(bool strict, int32_t group, CLubeMenuItem* from) const
{
    if (items.Empty()) return nullptr;
    if (!from) from = selected ? selected : lastSelected;
    CLubeMenuItem* result = nullptr;
    if (from) {
        const size_t at = items.Find(from);
        if (at < items.Count() && IsCandidate(from, strict, group)) {
            for (size_t i = at; i-- > 0 && !result;)
                if (IsCandidate(items.At(i), strict, group)) result = items.At(i);
        } else {
            result = FindLast(strict, group);
        }
    }
    if (!result && selectionWrapping) result = FindLast(strict, group);
    return result;
}

CLubeMenuItem* CLubeMenu::FindNextInGroup(bool strict, int32_t group, CLubeMenuItem* from) const
{
    CLubeMenuItem* r = FindNext(strict, group, from);
    // An item from another group can only come from the wrap. It is no candidate for this group,
    // so the second call falls back to the group's first candidate. With groups 1, 2, 2 and a
    // start at index 2, the wrap gives index 0 and the second call index 1.
    if (r && group != -1 && r->group != group) r = FindNext(strict, group, r);
    return r;
}

CLubeMenuItem* CLubeMenu::FindPreviousInGroup(bool strict, int32_t group, CLubeMenuItem* from) const
{
    CLubeMenuItem* r = FindPrevious(strict, group, from);
    if (r && group != -1 && r->group != group) r = FindPrevious(strict, group, r);
    return r;
}

bool CLubeMenu::SelectNext(lua_State* L)
{
    if (items.Empty()) return false;
    CLubeMenuItem* r = FindNext(true, -1, nullptr);
    // With wrapping, a lone candidate is found again as its own successor; that counts as no move.
    if (!r || r == selected) return false;
    Select(L, r, false);
    return true;
}

bool CLubeMenu::SelectPrevious(lua_State* L)
{
    if (items.Empty()) return false;
    CLubeMenuItem* r = FindPrevious(true, -1, nullptr);
    if (!r || r == selected) return false;
    Select(L, r, false);
    return true;
}

bool CLubeMenu::SelectNextInGroup(lua_State* L, int32_t group)
{
    if (items.Empty()) return false;
    CLubeMenuItem* r = FindNextInGroup(true, group, nullptr);
    if (!r || r == selected) return false;
    Select(L, r, false);
    return true;
}

bool CLubeMenu::SelectPreviousInGroup(lua_State* L, int32_t group)
{
    if (items.Empty()) return false;
    CLubeMenuItem* r = FindPreviousInGroup(true, group, nullptr);
    if (!r || r == selected) return false;
    Select(L, r, false);
    return true;
}

CLubeMenuItem* CLubeMenu::FindInDirection(int direction) const
{
    if (!selected) return items.Empty() ? nullptr : FindNext(true, -1, nullptr);
    // Must precede the lookups below, which use direction as an array index.
    if (direction < UP || direction > RIGHT) return nullptr;
    const int32_t neighbour = selected->neighbours[direction];
    // -2 marks a direction without an explicit neighbour. A missing or unusable neighbour falls
    // through to the search by position, but an item that names itself closes the direction: null
    // is returned with no further search.
    if (neighbour != -2) {
        CLubeMenuItem* n = items.FindById(neighbour);
        if (n && n->Usable() && !n->hiddenFromNavigation) return n == selected ? nullptr : n;
    }
    static const float kDirections[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    // Cosines of the largest angle off the direction, about 22.5, 45 and 89 degrees, narrowest
    // first.
    static const float kCones[3] = {0.924f, 0.71f, 0.017f};
    CLubeMenuItem* best[3] = {};
    float bestDistance[3] = {};
    const qvV2 origin = selected->Root().position;
    const float ux = kDirections[direction][0], uy = kDirections[direction][1];
    CLubeMenuItem* const* all = items.All().data();
    const size_t count = items.Count();
    for (size_t i = 0; i < count; ++i) {
        CLubeMenuItem* item = all[i];
        if (!item || item == selected || item->hiddenFromNavigation || !item->Usable()) continue;
        const qvV2& p = item->Root().position;
        const float dx = p.x - origin.x, dy = p.y - origin.y;
        const float distance = dx * dx + dy * dy;
        if (distance <= 0.0f) continue; // no direction: in no cone
        const float dot = ux * dx + uy * dy;
        // Also needed for the squared test below, since squaring would drop the sign and let items
        // behind pass.
        if (dot <= 0.0f) continue; // behind or beside: below every threshold
        // cosine = dot / |d|, compared squared: above t exactly when dot^2 > t^2 |d|^2.
        const float dot2 = dot * dot;
        // The nearest item of the narrowest non-empty cone wins, even over a closer one further
        // off the axis. Going right, an item at offset (10, 5) has dot2 100 and distance 125: it
        // misses the first cone (about 106.7) but passes the second (about 63). An item at (100,
        // 0) passes the first and is chosen. On equal distance the earlier item stays.
        for (int c = 0; c < 3; ++c) {
            if (!(dot2 > kCones[c] * kCones[c] * distance)) continue;
            if (!best[c] || distance < bestDistance[c]) {
                best[c] = item;
                bestDistance[c] = distance;
                break;
            }
        }
    }
    for (CLubeMenuItem* b : best)
        if (b) return b;
    return nullptr;
}

bool CLubeMenu::SelectInDirection(lua_State* L, int direction)
{
    CLubeMenuItem* target = FindInDirection(direction);
    if (!target || target == selected) return false;
    Select(L, target, false);
    return true;
}

// Activation goes to whatever is selected after the call to Select, which may be a substitute for
// an unusable item.
void CLubeMenu::Activate(lua_State* L, CLubeMenuItem* item)
{
    Select(L, item, false);
    ActivateSelected(L);
}

bool CLubeMenu::ActivateSelected(lua_State* L)
{
    if (!selected || !selected->enabled) return false;
    activeItem = selected;
    selected->Activate(L);
    return true;
}

// Steps from activeItem rather than from the selection. With nothing active, the group's first
// candidate only becomes the starting point, so the one after it is activated. A null result still
// goes through Select and clears the selection.
bool CLubeMenu::ActivateNext(lua_State* L, int32_t group)
{
    if (!activeItem) activeItem = FindFirst(true, group);
    CLubeMenuItem* r = FindNext(true, group, activeItem);
    Select(L, r, false);
    if (!r || !r->enabled) return false;
    activeItem = r;
    r->Activate(L);
    return true;
}

bool CLubeMenu::ActivatePrevious(lua_State* L, int32_t group)
{
    if (!activeItem) activeItem = FindLast(true, group);
    CLubeMenuItem* r = FindPrevious(true, group, activeItem);
    Select(L, r, false);
    if (!r || !r->enabled) return false;
    activeItem = r;
    r->Activate(L);
    return true;
}

// Leaves the selection alone and ignores a pending wait, but the item becomes the starting point
// for ActivateNext and ActivatePrevious.
void CLubeMenu::StealthActivate(lua_State* L, CLubeMenuItem* item)
{
    if (!item || !item->enabled) return;
    activeItem = item;
    item->Activate(L);
}

// The group is compared exactly, so -1 is no wildcard here or in EnableGroup and DisableGroup.
// Active entries must not be null.
void CLubeMenu::DeactivateGroup(lua_State* L, int32_t group)
{
    for (size_t i = 0; i < items.Count(); ++i)
        if (items.At(i)->group == group) items.At(i)->Deactivate(L);
}

void CLubeMenu::EnableItem(lua_State* L, int32_t id)
{
    if (CLubeMenuItem* item = items.FindById(id)) item->Enable(L);
}

void CLubeMenu::DisableItem(lua_State* L, int32_t id)
{
    CLubeMenuItem* item = items.FindById(id);
    if (!item) return;
    // The selection is dropped first, so the item is deselected before it is disabled. During a
    // wait it stays selected.
    if (item == selected && !waitItem) ClearSelection(L);
    item->Disable(L);
}

void CLubeMenu::EnableGroup(lua_State* L, int32_t group)
{
    for (size_t i = 0; i < items.Count(); ++i)
        if (items.At(i)->group == group) items.At(i)->Enable(L);
}

void CLubeMenu::DisableGroup(lua_State* L, int32_t group)
{
    for (size_t i = 0; i < items.Count(); ++i)
        if (items.At(i)->group == group) items.At(i)->Disable(L);
}

void CLubeMenu::SetFocus(lua_State* L, bool focus, bool restore)
{
    if (focus != focused) {
        // A free-focus menu never loses focus: a request for false keeps focused true and raises
        // the focus event with true.
        focused = focus || isFreeFocus;
        RaiseFocus(L, focused);
    }
    if (!restore) return;
    // Follows the resulting state, not the requested one. Force is needed on regaining focus, as
    // Select would otherwise return early for the item already selected.
    if (!focused) ClearSelection(L);
    else if (selected) Select(L, selected, true);
}

void CLubeMenu::RaiseFocus(lua_State* L, bool focus)
{
    const int base = lua_gettop(L);
    lua_pushboolean(L, focus);
    RaiseEvent(L, base, ON_FOCUS);
    lua_settop(L, base);
    for (size_t i = 0; i < items.Count(); ++i) items.At(i)->Root().WalkMenuFocus(focus);
}

// Until ItemEvent reports this same item and event, Select and ClearSelection do nothing and
// HandleControlInput returns false.
void CLubeMenu::WaitForItemEvent(CLubeMenuItem* item, int32_t event)
{
    waitItem = item;
    waitEvent = event;
}

void CLubeMenu::ItemEvent(lua_State* L, CLubeMenuItem* item, uint32_t event)
{
    // The wait ends before the handler is raised, so a handler that changes the selection is not
    // blocked by the wait just met.
    if (waitItem == item && uint32_t(waitEvent) == event) {
        waitItem = nullptr;
        waitEvent = 0;
    }
    const int base = lua_gettop(L);
    if (item) CLuaClass<CLubeMenuItem>::Push(L, item);
    else lua_pushnil(L);
    lua_pushnumber(L, lua_Number(event));
    RaiseEvent(L, base, ON_ITEM_EVENT);
    lua_settop(L, base);
}

void CLubeMenu::EnsureSelection(lua_State* L)
{
    const LubeScreenInfo* info = qv_Lube_ScreenInfo();
    if (info && info->controllerType == 3) return;
    if (selected || !HasHandler(L, ON_INPUT)) return;
    // If lastSelected is no longer usable, Select picks a substitute; if it is null, nothing gets
    // selected.
    Select(L, lastSelected, true);
}

// Listeners are asked in list order until one takes the input, then the selected item. A greedy
// listener or the selected item settles the result; after a non-greedy listener, or if nobody took
// it, the ON_INPUT handler decides. Without a handler the result is false, even if a non-greedy
// listener took the input. The early return leaves lastInputConsumed unchanged.
bool CLubeMenu::HandleControlInput(lua_State* L, CLubeInput* input)
{
    if (IsInTransition() || waitItem) return false;
    CLubeMenuItem* taker = nullptr;
    bool consumed = false;
    for (size_t i = 0; i < items.Count(); ++i) {
        CLubeMenuItem* item = items.At(i);
        if (!item->inputListener || !item->enabled || !item->Visible()) continue;
        if (item->HandleInput(L, input)) {
            taker = item;
            consumed = true;
            break;
        }
    }
    if (!consumed && selected) consumed = selected->HandleInput(L, input);
    bool result = false;
    if (taker && taker->inputListenerGreedy) {
        result = true;
    } else if (consumed && !taker) {
        result = true; // the selected item took it
    } else if (HasHandler(L, ON_INPUT)) {
        const int base = lua_gettop(L);
        if (input) CLuaClass<CLubeInput>::Push(L, input);
        else lua_pushnil(L);
        const int results = RaiseEvent(L, base, ON_INPUT);
        // Only a real boolean true counts, because lua_toboolean alone would also accept any
        // number or string. The value must be read before the stack is reset.
        result = results > 0 && lua_isboolean(L, base + 1) && lua_toboolean(L, base + 1);
        lua_settop(L, base);
        if (result && input) input->ConsumeControls();
    }
    lastInputConsumed = result;
    return result;
}

} // namespace QV
