/*
 * Keeps an ordered list of menus and decides which of them get focus, updates, drawing and input.
 * Menus enter the shown list when pushed; a popped menu leaves it and waits in the popping list
 * until its transition ends. When the focus menu changes, the loss is raised at once, but the gain
 * is only noted in focusChanged and raised by RefreshFocus, which Update runs first. While menus
 * are popping, focusWhilePopping decides whether the stack still takes input. The script methods
 * read their arguments, clear the script stack and then call the C++ methods.
 */
#include "menu/system/LubeMenuStack.h"

#include "engine/script/LuaObjectRef.h"
#include "engine/script/LuaState.h"
#include "engine/system/Clock.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/parts/MenuItemPart.h"
#include "menu/system/LubeInput.h"
#include "menu/system/LubeMenu.h"
#include "menu/system/MenuSystem.h"

#include <lua.hpp>

#include <algorithm>

namespace QV {

namespace {

// Passes all the values to one call of the global Lua print, so they come out on one line with
// tabs between them. Does nothing if a script has replaced print by something that is not a
// function. The early return and a failed call both restore the stack top.
void PrintLines(lua_State* L, std::initializer_list<std::string> values)
{
    const int top = lua_gettop(L);
    lua_getglobal(L, "print");
    if (!lua_isfunction(L, -1)) return lua_settop(L, top);
    for (const std::string& v : values) lua_pushstring(L, v.c_str());
    if (qv_Lua_PCall(L, int(values.size()), 0, 0) != 0) lua_settop(L, top);
}

// Removes the first match only and tells whether there was one.
bool Erase(std::vector<CLubeMenu*>& list, const CLubeMenu* menu)
{
    auto it = std::find(list.begin(), list.end(), menu);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// The one test for staying in the popping list: PopHandlers adds a menu by it and Update drops the
// menu by it.
bool StillPopping(const CLubeMenu* menu) { return menu->IsInTransition(); }

} // namespace

// The stack owns its part, but the menus in its lists are plain pointers that it never deletes. A
// menu must therefore be taken out with Remove or RemoveMarked before it is destroyed.
CLubeMenuStack::CLubeMenuStack() : part(new CLubeMenuItemPart()) {}
CLubeMenuStack::~CLubeMenuStack() { delete part; }

void CLubeMenuStack::Notify()
{
    if (notify) notify->DialogStateChanged();
}

// Changes the focus menu without touching the lists. The new focus is stored before the old menu's
// handler runs, so that handler already sees the new state. A free-focus menu keeps its focused
// flag and gets no loss event.
void CLubeMenuStack::ReplaceFocus(lua_State* L, CLubeMenu* menu)
{
    CLubeMenu* old = focus;
    if (old == menu) return;
    focus = menu;
    if (old && old->focused) {
        const bool keep = old->isFreeFocus;
        if (!keep) {
            old->focused = false;
            old->RaiseFocus(L, false);
        }
    }
    if (menu) {
        // The pointer may rest over the new menu without moving; this makes DispatchPointer do a
        // full pass anyway.
        if (pointerOver) pointerRefocus = true;
        focusChanged = true;
        menu->Show();
    }
}

// With reselect, the old menu's selection is settled too: a free-focus menu, still focused,
// selects its item again, any other loses its selection.
void CLubeMenuStack::SetFocusMenu(lua_State* L, CLubeMenu* menu, bool reselect)
{
    CLubeMenu* old = focus;
    ReplaceFocus(L, menu);
    if (!reselect || !old || old == menu) return;
    if (old->focused) {
        if (old->selected) old->Select(L, old->selected, true);
    } else {
        old->ClearSelection(L);
    }
}

// Raises the gain that ReplaceFocus left pending. Without hasFocus the flag stays set, so the gain
// waits until the stack has the focus. A menu that is already focused gets no second event, only
// its selection again.
void CLubeMenuStack::RefreshFocus(lua_State* L)
{
    if (!hasFocus || !focusChanged) return;
    focusChanged = false;
    if (!focus) return;
    if (!focus->focused) {
        focus->focused = true;
        focus->RaiseFocus(L, true);
    }
    if (focus->selected) focus->Select(L, focus->selected, true);
}

// Gives or takes the focus of the whole stack. A free-focus menu stays focused when the stack
// loses it: on = false with isFreeFocus = true gives want = true. An inactive stack only records
// the flag.
void CLubeMenuStack::SetHasFocus(lua_State* L, bool on)
{
    hasFocus = on;
    if (!active || !focus) return;
    const bool want = on || focus->isFreeFocus;
    if (focus->focused == want) return;
    focus->focused = want;
    focus->RaiseFocus(L, want);
    if (want) {
        if (focus->selected) focus->Select(L, focus->selected, true);
    } else {
        focus->ClearSelection(L);
    }
}

// The old focus menu hears of its loss before the new menu is in the list and before the new
// menu's push handler runs.
void CLubeMenuStack::Push(lua_State* L, CLubeMenu* menu)
{
    if (!menu) return;
    ReplaceFocus(L, menu);
    shown.push_back(menu);
    menu->Show();
    menu->Push(L);
    Notify();
}

// As Push, but the focus stays where it was. The menu on top is then not the focus menu, which is
// what lets PopMenu take it off again.
void CLubeMenuStack::PushMenu(lua_State* L, CLubeMenu* menu)
{
    if (!menu) return;
    shown.push_back(menu);
    menu->Show();
    menu->Push(L);
    Notify();
}

// Callers take the menu out of shown first, so its pop handler sees the list without it. Only a
// menu still in transition afterwards is kept, and the search stops it from being listed, updated
// and drawn twice.
void CLubeMenuStack::PopHandlers(lua_State* L, CLubeMenu* menu)
{
    menu->Pop(L);
    if (StillPopping(menu) && std::find(popping.begin(), popping.end(), menu) == popping.end()) popping.push_back(menu);
}

// Pops the top menu unless it is the focus of an active stack; then it is returned but stays in
// place. A menu uncovered by the pop is shown again.
CLubeMenu* CLubeMenuStack::PopMenu(lua_State* L)
{
    if (shown.empty()) return nullptr;
    CLubeMenu* top = shown.back();
    if (top == focus && active) return top;
    shown.pop_back();
    PopHandlers(L, top);
    if (!shown.empty()) shown.back()->Show();
    Notify();
    return top;
}

CLubeMenu* CLubeMenuStack::Pop(lua_State* L)
{
    // Focus must be dropped first, or PopMenu would refuse to remove the top menu of an active
    // stack.
    ReplaceFocus(L, nullptr);
    CLubeMenu* popped = PopMenu(L);
    ReplaceFocus(L, shown.empty() ? nullptr : shown.back());
    return popped;
}

// Moves the top menu to the popping list without calling its pop handler or notifying. The
// transition flag is set before the focus changes, so focus handlers already find the menu marked.
CLubeMenu* CLubeMenuStack::PrePop(lua_State* L)
{
    if (shown.empty()) return nullptr;
    CLubeMenu* top = shown.back();
    top->transitionFlag = true;
    shown.pop_back();
    popping.push_back(top);
    ReplaceFocus(L, shown.empty() ? nullptr : shown.back());
    return top;
}

// The target gets focus before the menus above it are popped, so their pop handlers run with the
// final focus in place. With shown = A, B, C and target A, C is popped first, then B. A null
// target drops the focus and pops everything down to a null entry, if there is one.
void CLubeMenuStack::PopTo(lua_State* L, CLubeMenu* menu)
{
    if (shown.empty()) return;
    SetFocusMenu(L, menu, true);
    while (!shown.empty() && shown.back() != menu && shown.back()) {
        CLubeMenu* top = shown.back();
        shown.pop_back();
        PopHandlers(L, top);
    }
    Notify();
}

void CLubeMenuStack::PopAll(lua_State* L)
{
    SetFocusMenu(L, nullptr, true);
    while (!shown.empty()) {
        CLubeMenu* top = shown.back();
        shown.pop_back();
        if (top) PopHandlers(L, top);
    }
    Notify();
}

// Reorders without push or pop handlers. Erasing first avoids a second entry and also takes back a
// menu that was popping. Bringing A up in A, B, C gives B, C, A with A as the focus.
void CLubeMenuStack::BringToTop(lua_State* L, CLubeMenu* menu)
{
    if (!menu) return;
    if (HoldsMenus()) {
        Erase(shown, menu);
        Erase(popping, menu);
        Notify();
    }
    shown.push_back(menu);
    ReplaceFocus(L, menu);
}

// Focus goes to whatever is on top afterwards: sending C down in A, B, C gives C, A, B with B as
// the focus. A lone menu stays on top and takes the focus itself.
void CLubeMenuStack::SendToBottom(lua_State* L, CLubeMenu* menu)
{
    if (!menu) return;
    if (HoldsMenus()) {
        Erase(shown, menu);
        Erase(popping, menu);
        Notify();
    }
    shown.insert(shown.begin(), menu);
    ReplaceFocus(L, shown.back());
}

bool CLubeMenuStack::Contains(const CLubeMenu* menu) const
{
    return menu && std::find(shown.begin(), shown.end(), menu) != shown.end();
}

// With three menus, 1 and -3 both give index 0, -1 gives index 2, and 4 or -4 gives null.
CLubeMenu* CLubeMenuStack::GetMenuAt(int index) const
{
    const int n = int(shown.size());
    if (index > 0 && index <= n) return shown[size_t(index - 1)];
    if (index < 0 && -index <= n) return shown[size_t(n + index)];
    return nullptr;
}

void CLubeMenuStack::Update(lua_State* L, int32_t elapsedMs)
{
    // Runs before the active test, so a pending focus gain is raised even on a paused stack.
    RefreshFocus(L);
    if (!active) return;
    // Menus from the focus upwards stand still while others are popping, unless focusWhilePopping
    // is set. Those below the focus follow their own isVisibleInStack instead. With A, B, C shown,
    // C in focus and D popping, C waits while A and B may still update. If the focus is not in the
    // list, updateAll decides for every menu.
    const bool updateAll = popping.empty() || focusWhilePopping;
    part->Update(elapsedMs);
    const auto focusAt = std::find(shown.begin(), shown.end(), focus);
    const size_t focusIndex = focusAt == shown.end() ? 0 : size_t(focusAt - shown.begin());
    const bool hasFocusMenu = focusAt != shown.end();
    // Goes by index and reads the size anew each time, since an update is given the Lua state and
    // a script may change the list, which would invalidate iterators.
    for (size_t i = 0; i < shown.size(); ++i) {
        CLubeMenu* menu = shown[i];
        const bool below = hasFocusMenu && i < focusIndex;
        if (below ? menu->isVisibleInStack : updateAll) menu->Update(L, elapsedMs);
    }
    for (size_t i = 0; i < popping.size(); ++i) popping[i]->Update(L, elapsedMs);
    // Finished menus are dropped only after all have been updated. Going backwards keeps the lower
    // indices valid after an erase.
    for (size_t i = popping.size(); i-- > 0;)
        if (i < popping.size() && !StillPopping(popping[i])) popping.erase(popping.begin() + long(i));
}

// Draws the shown menus from the bottom up, then the focus menu over them, even over those stacked
// above it, and the popping menus last. Everything is drawn with the state of the stack's own
// part, so its transform carries over.
void CLubeMenuStack::Render(const DrawState& state)
{
    // The focus menu is held back while others are popping, unless focusWhilePopping or its own
    // isVisibleInStack lets it through.
    bool drawFocus = popping.empty() || focusWhilePopping;
    part->ComposeDrawState(part->drawState, state);
    const DrawState& mine = part->drawState;
    if (!shown.empty()) {
        // A paused stack has no focus menu here, so its menus are drawn only by the visible and
        // transparent rules below.
        CLubeMenu* f = active ? focus : nullptr;
        if (f && f->isVisibleInStack) drawFocus = true;
        const auto focusAt = std::find(shown.begin(), shown.end(), f);
        for (size_t i = 0; i < shown.size(); ++i) {
            CLubeMenu* menu = shown[i];
            if (menu == f) continue;
            const bool above = f && focusAt != shown.end() && i > size_t(focusAt - shown.begin());
            // Only the menu directly under a transparent one is let through: with A, B, C shown
            // and C transparent, B is drawn for this reason but A is not.
            const bool underTransparent = i + 1 < shown.size() && shown[i + 1]->isStackTransparent;
            if (above || menu->isVisibleInStack || underTransparent) menu->Render(mine);
        }
        if (f && drawFocus) f->Render(mine);
    }
    // Runs from the newest to the oldest, so the oldest popping menu is drawn last, in front. It
    // is also the one drawn whatever its isVisibleInStack says.
    for (size_t i = popping.size(); i-- > 0;)
        if (popping[i]->isVisibleInStack || i == 0) popping[i]->Render(mine);
}

// Offers the input to the focus menu, then to the other menus active in the stack from the top
// down, until one consumes it.
bool CLubeMenuStack::DispatchInput(lua_State* L, CLubeInput* input)
{
    if (!active || (!popping.empty() && !focusWhilePopping) || shown.empty()) return false;
    bool consumed = false;
    CLubeMenu* f = focus;
    if (f) consumed = f->HandleControlInput(L, input);
    for (size_t i = shown.size(); !consumed && i-- > 0;) {
        // A handler may have shortened the list. If it falls from five menus to two while index 3
        // is handled, the next index, 2, is out of range and is pulled back to 1, the new top.
        if (i >= shown.size()) {
            if (shown.empty()) break;
            i = shown.size() - 1;
        }
        CLubeMenu* menu = shown[i];
        if (menu == f || !menu->isActiveInStack) continue;
        consumed = menu->HandleControlInput(L, input);
    }
    // Control input takes over from the pointer, so a resting pointer no longer counts as being
    // over a menu.
    if (consumed) pointerOver = false;
    return consumed;
}

// Asks in three passes: listeners and menus being dragged, then the focus menu, then the others
// active in the stack. The first to answer ends the search, so a drag goes on even when the
// pointer has left its menu for another.
bool CLubeMenuStack::DispatchPointer(lua_State* L, CLubeInput* input)
{
    if (shown.empty() || !active || (!popping.empty() && !focusWhilePopping)) return false;
    // An idle pointer gets the last answer again without asking the menus. A pending
    // pointerRefocus forces the full pass.
    if (input && !input->HasMoved() && !input->IsPointerActive(input->ActivePointer()) && !pointerRefocus)
        return pointerOver;
    bool answer = false;
    for (size_t i = shown.size(); !answer && i-- > 0;) {
        CLubeMenu* menu = shown[i];
        if (menu == focus || !(menu->isInputListener || menu->IsDragActive())) continue;
        // A drag counts as an answer whether it was going on before or was started by this very
        // call.
        if (menu->HandlePointer(L, input, menu->IsDragActive()) || menu->IsDragActive()) answer = true;
    }
    if (!answer && focus) answer = focus->HandlePointer(L, input, false);
    for (size_t i = shown.size(); !answer && i-- > 0;) {
        if (i >= shown.size()) continue;
        CLubeMenu* menu = shown[i];
        if (menu == focus || !menu->isActiveInStack) continue;
        answer = menu->HandlePointer(L, input, false);
    }
    // While the focus menu is in transition it may still move under a resting pointer, so the full
    // pass is repeated until it settles.
    if (!focus || !focus->IsInTransition()) pointerRefocus = false;
    pointerOver = answer;
    return answer;
}

// Counts only menus that could receive input: the focus menu and those active in the stack.
bool CLubeMenuStack::HasCapturingMenu() const
{
    for (size_t i = shown.size(); i-- > 0;) {
        const CLubeMenu* menu = shown[i];
        if ((menu == focus || menu->isActiveInStack) && menu->CapturesInput()) return true;
    }
    return false;
}

CLubeMenuItem* CLubeMenuStack::HitTest(const qvV2& point)
{
    for (size_t i = shown.size(); i-- > 0;) {
        CLubeMenu* menu = shown[i];
        if (!menu->rootPart->visible || (i + 1 != shown.size() && !menu->isVisibleInStack)) continue;
        return menu->PickItem(point);
    }
    return nullptr;
}

// The focus is left empty rather than passed to the next menu; the caller has to choose a new one.
void CLubeMenuStack::Remove(const CLubeMenu* menu)
{
    Erase(shown, menu);
    Erase(popping, menu);
    if (focus == menu) focus = nullptr;
}

void CLubeMenuStack::RemoveMarked()
{
    auto marked = [](const CLubeMenu* m) { return m->markedForDeletion; };
    shown.erase(std::remove_if(shown.begin(), shown.end(), marked), shown.end());
    popping.erase(std::remove_if(popping.begin(), popping.end(), marked), popping.end());
    if (focus && focus->markedForDeletion) focus = nullptr;
}

// Forgets the menus without running handlers or notifying, unlike PopAll.
void CLubeMenuStack::Clear()
{
    shown.clear();
    popping.clear();
    focus = nullptr;
}

void CLubeMenuStack::Dump(lua_State* L, bool details)
{
    PrintLines(L, {"\n--- Base"});
    for (CLubeMenu* menu : shown) {
        PrintLines(L, {menu->DumpLine(L, menu == focus)});
        if (details) menu->Dump(L);
    }
    PrintLines(L, {"--- Top\n", "> = focus\n", "* = visible\n", "v = visible in stack\n",
                   "a = active in stack (receives input)\n"});
}

// ---- script methods -------------------------------------------------------------------------------

namespace {
// Must be called before the script stack is cleared, since the argument is taken from it.
CLubeMenu* PopMenuArgument(IStack& stack) { return qv_Lua_PopTableObjectOrNil<CLubeMenu>(stack); }
} // namespace

int CLubeMenuStack::set_screen(IStack& stack)
{
    uint32_t n = 1;
    stack.PopU32(n);
    stack.Clear();
    // Scripts count screens from 1 and the field from 0: 2 is stored as 1, and the default of 1 as
    // 0.
    screen = int(n) - 1;
    return 0;
}

int CLubeMenuStack::pop(IStack& stack)
{
    stack.Clear();
    CLuaClass<CLubeMenu>::PushOrNil(stack, Pop(stack.GetLuaThread()));
    return 1;
}

int CLubeMenuStack::push(IStack& stack)
{
    CLubeMenu* menu = PopMenuArgument(stack);
    stack.Clear();
    Push(stack.GetLuaThread(), menu);
    return 0;
}

int CLubeMenuStack::push_menu(IStack& stack)
{
    CLubeMenu* menu = PopMenuArgument(stack);
    stack.Clear();
    PushMenu(stack.GetLuaThread(), menu);
    return 0;
}

// The script also gets the menu when PopMenu refused to remove the focus menu, so a result does
// not prove that it was popped.
int CLubeMenuStack::pop_menu(IStack& stack)
{
    stack.Clear();
    CLuaClass<CLubeMenu>::PushOrNil(stack, PopMenu(stack.GetLuaThread()));
    return 1;
}

int CLubeMenuStack::pop_to(IStack& stack)
{
    CLubeMenu* menu = PopMenuArgument(stack);
    stack.Clear();
    PopTo(stack.GetLuaThread(), menu);
    return 0;
}

int CLubeMenuStack::get_focus_menu(IStack& stack)
{
    stack.Clear();
    CLuaClass<CLubeMenu>::PushOrNil(stack, FocusMenu());
    return 1;
}

int CLubeMenuStack::pop_all(IStack& stack)
{
    stack.Clear();
    PopAll(stack.GetLuaThread());
    return 0;
}

int CLubeMenuStack::enable_focus_while_popping(IStack& stack)
{
    stack.PopBool(focusWhilePopping);
    stack.Clear();
    return 0;
}

int CLubeMenuStack::is_focus_while_popping(IStack& stack)
{
    stack.Clear();
    stack.PushBool(focusWhilePopping);
    return 1;
}

// Only flags the shown menus; popping ones are left out.
int CLubeMenuStack::refresh(IStack& stack)
{
    stack.Clear();
    for (CLubeMenu* menu : shown) menu->refreshRequested = true;
    return 0;
}

int CLubeMenuStack::clear(IStack& stack)
{
    stack.Clear();
    Clear();
    return 0;
}

int CLubeMenuStack::dump(IStack& stack)
{
    stack.Clear();
    Dump(stack.GetLuaThread(), false);
    return 0;
}

int CLubeMenuStack::bring_menu_to_top(IStack& stack)
{
    CLubeMenu* menu = PopMenuArgument(stack);
    stack.Clear();
    BringToTop(stack.GetLuaThread(), menu);
    return 0;
}

int CLubeMenuStack::send_menu_to_bottom(IStack& stack)
{
    CLubeMenu* menu = PopMenuArgument(stack);
    stack.Clear();
    SendToBottom(stack.GetLuaThread(), menu);
    return 0;
}

int CLubeMenuStack::get_menu_at(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    stack.Clear();
    // Positions start at 1 or -1, so 0 is an error, while other positions out of range just give
    // nil.
    if (index == 0) stack.Error("bad index [0] passed to get_menu_at");
    CLuaClass<CLubeMenu>::PushOrNil(stack, GetMenuAt(index));
    return 1;
}

// Counts popping menus too, so the result can exceed the last valid position: with two shown and
// one popping it is 3, yet get_menu_at(3) gives nil.
int CLubeMenuStack::get_stack_size(IStack& stack)
{
    stack.Clear();
    stack.PushS32(int32_t(shown.size() + popping.size()));
    return 1;
}

int CLubeMenuStack::get_position(IStack& stack)
{
    stack.Clear();
    stack.PushScalar(part->position.x).PushScalar(part->position.y);
    return 2;
}

int CLubeMenuStack::set_position(IStack& stack)
{
    float x = 0, y = 0;
    stack.PopScalar(x).PopScalar(y);
    // The transition arguments follow x and y, so they must be read after them. Time 0 and kind 1
    // are the starting values.
    int32_t ms = 0;
    uint32_t kind = 1;
    qv_Lube_ReadTransitionArguments(stack, ms, kind);
    stack.Clear();
    part->SetPair(&part->position.x, x, y, ms, kind);
    return 0;
}

// Only the flag changes: no handler runs, and the focus is kept for resume. Until then
// get_focus_menu gives nil, and pop_menu may remove the focus menu too.
int CLubeMenuStack::pause(IStack& stack)
{
    stack.Clear();
    active = false;
    return 0;
}

int CLubeMenuStack::resume(IStack& stack)
{
    stack.Clear();
    active = true;
    return 0;
}

// A menu that is still popping no longer counts as contained.
int CLubeMenuStack::contains_menu(IStack& stack)
{
    CLubeMenu* menu = PopMenuArgument(stack);
    stack.Clear();
    stack.PushBool(Contains(menu));
    return 1;
}

namespace {

// The stack's transform methods act on its part as the shared part methods act on a part.
#define QV_STACK_PART(name)                                                   \
    int part_##name(CLubeMenuStack& self, IStack& stack)                      \
    {                                                                         \
        static const LubePartMethod method = qv_LubePart_CommonMethod(#name); \
        return method(*self.part, stack);                                     \
    }
// Each use makes one function with its own static, so the lookup by name happens once, at the
// first call. The name must be one that qv_LubePart_CommonMethod knows, as its result is called
// directly.
QV_STACK_PART(move)
QV_STACK_PART(set_position_x)
QV_STACK_PART(set_position_y)
QV_STACK_PART(is_moving)
QV_STACK_PART(set_scale)
QV_STACK_PART(set_scale_x)
QV_STACK_PART(set_scale_y)
QV_STACK_PART(get_scale)
QV_STACK_PART(set_rotation)
QV_STACK_PART(rotate)
QV_STACK_PART(is_rotating)
QV_STACK_PART(get_rotation)
QV_STACK_PART(set_rot_velocity)
QV_STACK_PART(get_rot_velocity)
QV_STACK_PART(set_skew)
QV_STACK_PART(get_skew)
QV_STACK_PART(set_skew_x)
QV_STACK_PART(get_skew_x)
QV_STACK_PART(set_skew_y)
QV_STACK_PART(get_skew_y)
QV_STACK_PART(is_skewing)
QV_STACK_PART(set_alpha)
#undef QV_STACK_PART

int part_get_position_x(CLubeMenuStack& self, IStack& stack)
{
    stack.Clear();
    stack.PushScalar(self.part->position.x);
    return 1;
}

int part_get_position_y(CLubeMenuStack& self, IStack& stack)
{
    stack.Clear();
    stack.PushScalar(self.part->position.y);
    return 1;
}

} // namespace

const LuaMethodEntry<CLubeMenuStack>* CLubeMenuStack::LuaMethods()
{
    using S = CLubeMenuStack;
    // Member functions go in the second place, free functions in the third with a null before
    // them. The front and back names are aliases of top and bottom. The null name ends the table
    // and must stay last.
    static const LuaMethodEntry<S> methods[] = {
        {"set_screen", &S::set_screen},
        {"pop", &S::pop},
        {"push", &S::push},
        {"push_menu", &S::push_menu},
        {"pop_menu", &S::pop_menu},
        {"pop_to", &S::pop_to},
        {"get_focus_menu", &S::get_focus_menu},
        {"pop_all", &S::pop_all},
        {"enable_focus_while_popping", &S::enable_focus_while_popping},
        {"is_focus_while_popping", &S::is_focus_while_popping},
        {"refresh", &S::refresh},
        {"clear", &S::clear},
        {"dump", &S::dump},
        {"bring_menu_to_top", &S::bring_menu_to_top},
        {"send_menu_to_bottom", &S::send_menu_to_bottom},
        {"bring_menu_to_front", &S::bring_menu_to_top},
        {"send_menu_to_back", &S::send_menu_to_bottom},
        {"get_menu_at", &S::get_menu_at},
        {"get_stack_size", &S::get_stack_size},
        {"get_position", &S::get_position},
        {"set_position", &S::set_position},
        {"move", nullptr, &part_move},
        {"get_position_x", nullptr, &part_get_position_x},
        {"set_position_x", nullptr, &part_set_position_x},
        {"get_position_y", nullptr, &part_get_position_y},
        {"set_position_y", nullptr, &part_set_position_y},
        {"is_moving", nullptr, &part_is_moving},
        {"set_scale", nullptr, &part_set_scale},
        {"set_scale_x", nullptr, &part_set_scale_x},
        {"set_scale_y", nullptr, &part_set_scale_y},
        {"get_scale", nullptr, &part_get_scale},
        {"set_rotation", nullptr, &part_set_rotation},
        {"rotate", nullptr, &part_rotate},
        {"is_rotating", nullptr, &part_is_rotating},
        {"get_rotation", nullptr, &part_get_rotation},
        {"set_rot_velocity", nullptr, &part_set_rot_velocity},
        {"get_rot_velocity", nullptr, &part_get_rot_velocity},
        {"set_skew", nullptr, &part_set_skew},
        {"get_skew", nullptr, &part_get_skew},
        {"set_skew_x", nullptr, &part_set_skew_x},
        {"get_skew_x", nullptr, &part_get_skew_x},
        {"set_skew_y", nullptr, &part_set_skew_y},
        {"get_skew_y", nullptr, &part_get_skew_y},
        {"is_skewing", nullptr, &part_is_skewing},
        {"set_alpha", nullptr, &part_set_alpha},
        {"pause", &S::pause},
        {"resume", &S::resume},
        {"contains_menu", &S::contains_menu},
        {nullptr},
    };
    return methods;
}

} // namespace QV
