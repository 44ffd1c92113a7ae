/*
 * Ties one inner menu to a pane and passes the part's calls on to it. SetMenu links the two from
 * both sides (m_menu here, parentPane and parentMenu in the menu), and Release cuts those links
 * before it buries a menu the pane owns. The part slots fetch their Lua thread through Thread,
 * which is null while the pane is empty, so one null test covers both cases. Calls that take the
 * thread along can change the pane, so m_menu is tested again after some of them. The script
 * methods at the end unpack the stack and use the same functions.
 */
#include "menu/parts/LubeMIPPane.h"

#include "engine/script/LuaObjectRef.h"
#include "menu/parts/LubePartMethods.h"
#include "menu/system/Lube.h"
#include "menu/system/LubeMenu.h"
#include "menu/system/LubeMenuItem.h"
#include "menu/system/LubeMethodNames.h"
#include "menu/system/PropertyManager.h"

#include <lua.hpp>

#include <vector>

namespace QV {

// The owner menu is read from the item once, here. Without an item it stays null, and SetMenu then
// has no chain of panes to walk.
CLubeMIPPane::CLubeMIPPane(CLubeMenuItem* ownerItem)
    : m_ownerMenu(ownerItem ? ownerItem->menu : nullptr), m_ownerItem(ownerItem)
{
}

CLubeMIPPane::~CLubeMIPPane() { Release(); }

// A caller that gets a thread from here also has a non-null m_menu at that moment.
lua_State* CLubeMIPPane::Thread() const { return m_menu ? m_menu->Owner().PassThread() : nullptr; }

void CLubeMIPPane::Release()
{
    // The pane is emptied before the menu is given up, so code reached from ForgetMenu or Bury
    // that looks back at the pane finds no menu in it.
    CLubeMenu* menu = m_menu;
    if (!menu) return;
    m_menu = nullptr;
    menu->parentPane = nullptr;
    // Cleared only while it still names this pane's owner; a parent set by other code is left
    // alone.
    if (menu->parentMenu == m_ownerMenu) menu->parentMenu = nullptr;
    if (menu->ownedByPane) {
        menu->ownedByPane = false;
        menu->Owner().ForgetMenu(menu); // off every list and stack before it goes
        CLubeMenu::Bury(menu);
    }
}

void CLubeMIPPane::MenuDying(const CLubeMenu* menu)
{
    if (menu == m_menu) m_menu = nullptr;
}

bool CLubeMIPPane::SetMenu(lua_State* L, CLubeMenu* menu)
{
    // Setting the same menu again only drops its focus. Going on to Release would bury an owned
    // menu that is about to be linked again.
    if (menu == m_menu) {
        HideFocus(L);
        return true;
    }
    // A menu shown inside itself would draw and update itself without end.
    for (CLubeMenu* up = m_ownerMenu; menu && up; up = up->parentPane ? up->parentPane->m_ownerMenu : nullptr)
        if (up == menu) return false;
    // Released only once the loop has passed, so a refused menu leaves the old one in place.
    // Example: this pane sits in menu B, and B is shown by a pane of menu A. SetMenu(A) walks B,
    // then A, finds a match and returns false.
    Release();
    if (!menu) return true;
    // A menu sits in one pane at most: one moved here leaves its old pane, ownership and all.
    if (CLubeMIPPane* from = menu->parentPane) from->m_menu = nullptr;
    m_menu = menu;
    menu->parentPane = this;
    menu->parentMenu = m_ownerMenu;
    // An anonymous menu has no name to be found or destroyed by: the pane keeps it.
    if (menu->anonymous) menu->ownedByPane = true;
    if (m_ownerMenu) m_ownerMenu->tooltipsActive = m_ownerMenu->tooltipsActive || menu->tooltipsActive;
    if (L) HideFocus(L);
    return true;
}

// A latched item keeps its selection, while the menu's focus is dropped either way. Otherwise the
// deselected item is kept in lastSelected. Free-focus menus are not touched.
void CLubeMIPPane::HideFocus(lua_State* L)
{
    if (!m_menu || m_menu->isFreeFocus || !L) return;
    if (!m_menu->itemLatched) {
        CLubeMenuItem* old = m_menu->selected;
        if (old) old->Deselect(L);
        m_menu->itemLatched = false;
        if (old) m_menu->lastSelected = old;
        m_menu->selected = nullptr;
    }
    // The flag goes down before the event is raised, so a handler that calls HideFocus again
    // raises no second one.
    if (m_menu && m_menu->focused) {
        m_menu->focused = false;
        m_menu->RaiseFocus(L, false);
    }
}

void CLubeMIPPane::ShowFocus(lua_State* L)
{
    if (!m_menu || m_menu->isFreeFocus || !L) return;
    m_menu->EnsureSelection(L);
    // EnsureSelection had the Lua thread and may have emptied the pane, hence the new test. A menu
    // already focused gets no further event.
    if (m_menu && !m_menu->focused) {
        m_menu->focused = true;
        m_menu->RaiseFocus(L, true);
    }
}

// ---- part slots -----------------------------------------------------------------------------------

int CLubeMIPPane::CallMethodById(int methodNumber, IStack& stack)
{
    return qv_LubePart_CallByNumber(*this, methodNumber, stack);
}

void CLubeMIPPane::UpdateSelf(int32_t elapsedMs)
{
    lua_State* L = Thread();
    if (!L) return;
    // The inner menu must have a selection while the owner item is selected. The call may change
    // the pane, so m_menu is tested once more before the update.
    if (m_ownerItem && m_ownerItem->selected) m_menu->EnsureSelection(L);
    if (m_menu) m_menu->Update(L, elapsedMs);
}

void CLubeMIPPane::Render(const DrawState& state)
{
    if (m_menu) m_menu->Render(state);
}

bool CLubeMIPPane::HandleInput(int /*control*/)
{
    lua_State* L = Thread();
    if (!L || !visible) return false;
    // The inner menu handles the input in any case; notifyParentInput only decides whether the
    // caller hears of it. With the flag off the answer is false even when the input was taken.
    const bool took = m_menu->HandleControlInput(L, m_menu->Owner().Input());
    return took && notifyParentInput;
}

bool CLubeMIPPane::HandlePointer(const qvV2& /*point*/, int /*input*/)
{
    lua_State* L = Thread();
    if (!L || !visible) return false;
    // The point and input arguments are unused: the inner menu works from its owner's input
    // object.
    const bool took = m_menu->HandlePointer(L, m_menu->Owner().Input(), false);
    return took && notifyParentInput;
}

const char* CLubeMIPPane::GetToolTip() const
{
    if (!m_menu) return nullptr;
    const CLubeMenuItem* item = m_menu->selected ? m_menu->selected : m_menu->hovered;
    if (!item) return nullptr;
    // The item's own text is used only when the root part returns null. An empty string from the
    // root part does not fall back to it and ends as null, meaning no tip.
    const char* tip = item->Root().GetToolTip();
    if (!tip) tip = item->tooltip.c_str();
    return tip && *tip ? tip : nullptr;
}

CLubeMenuItem* CLubeMIPPane::FindItemUnderPointer(float a, float b)
{
    return m_menu ? m_menu->PickItem(qvV2{a, b}) : nullptr;
}

void CLubeMIPPane::CheckPropertyWatches(IProperties* properties)
{
    // The cast is unchecked: the properties passed in must be a CLubeProperties.
    if (m_menu && properties) m_menu->CheckPropertyWatch(*static_cast<CLubeProperties*>(properties));
}

void CLubeMIPPane::OnMenuFocus(bool focused)
{
    lua_State* L = Thread();
    if (!L || !visible) return;
    m_menu->SetFocus(L, focused, false);
}

void CLubeMIPPane::GetTypeName(const char*& name, const char*& /*subname*/) const { name = "menu pane"; }

void CLubeMIPPane::PushToScript(IStack& stack)
{
    if (lua_State* L = stack.GetLuaThread()) CLuaClass<CLubeMIPPane>::Push(L, this);
    else stack.PushNil();
}

// ---- script methods -------------------------------------------------------------------------------

int CLubeMIPPane::set_menu(IStack& stack)
{
    CLubeMenu* menu = qv_Lua_PopTableObjectOrNil<CLubeMenu>(stack);
    stack.Clear();
    // SetMenu returns false only from its loop, which needs a non-null menu, so the name can be
    // read here.
    if (!SetMenu(stack.GetLuaThread(), menu))
        stack.Error("set_menu: the menu '%s' would show inside itself", menu->DisplayName());
    return 0;
}

int CLubeMIPPane::get_menu(IStack& stack)
{
    stack.Clear();
    CLuaClass<CLubeMenu>::PushOrNil(stack, m_menu);
    return 1;
}

int CLubeMIPPane::do_push(IStack& stack)
{
    stack.Clear();
    if (m_menu && stack.GetLuaThread()) m_menu->Push(stack.GetLuaThread());
    return 0;
}

int CLubeMIPPane::do_pop(IStack& stack)
{
    stack.Clear();
    if (m_menu && stack.GetLuaThread()) m_menu->Pop(stack.GetLuaThread());
    return 0;
}

int CLubeMIPPane::send_message(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    if (!m_menu || !L) {
        stack.Clear();
        return 0;
    }
    // The second argument is the Lua top less the values still on the stack: with a top of 5 and 3
    // values it is 2.
    return m_menu->RaiseEvent(L, lua_gettop(L) - int(stack.Size()), CLubeMenu::ON_MESSAGE);
}

int CLubeMIPPane::send_item_message(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    if (!m_menu || !L) {
        stack.Clear();
        return 0;
    }
    int32_t id = 0;
    // The id has to come off first, so that it is not counted among the message's values below.
    stack.PopS32(id);
    CLubeMenuItem* item = m_menu->items.FindById(id);
    if (!item) {
        stack.Clear();
        return 0;
    }
    return item->RaiseEvent(L, lua_gettop(L) - int(stack.Size()), CLubeMenuItem::ON_MESSAGE);
}

int CLubeMIPPane::show_focus(IStack& stack)
{
    stack.Clear();
    ShowFocus(stack.GetLuaThread());
    return 0;
}

int CLubeMIPPane::hide_focus(IStack& stack)
{
    stack.Clear();
    HideFocus(stack.GetLuaThread());
    return 0;
}

int CLubeMIPPane::refresh(IStack& stack)
{
    stack.Clear();
    if (m_menu) m_menu->refreshRequested = true;
    return 0;
}

int CLubeMIPPane::get_screen_size(IStack& stack)
{
    stack.Clear();
    // Only the scale terms a and d are applied: a width of 200 with a = 1.5 gives 300.
    stack.PushScalar(size.x * drawState.transform.a);
    stack.PushScalar(size.y * drawState.transform.d);
    return 2;
}

int CLubeMIPPane::get_parent_input_notify(IStack& stack)
{
    stack.Clear();
    stack.PushBool(notifyParentInput);
    return 1;
}

int CLubeMIPPane::set_parent_input_notify(IStack& stack)
{
    bool flag = true;
    stack.PopBool(flag);
    stack.Clear();
    notifyParentInput = flag;
    return 0;
}

const LuaMethodEntry<CLubeMIPPane>* CLubeMIPPane::LuaMethods()
{
    using T = CLubeMIPPane;
    // Built on the first call and kept for the life of the program, so the pointer returned stays
    // valid.
    static const std::vector<LuaMethodEntry<T>> table = [] {
        static const LuaMethodEntry<T> own[] = {
            {"set_menu", &T::set_menu},
            {"get_menu", &T::get_menu},
            {"do_push", &T::do_push},
            {"do_pop", &T::do_pop},
            {"send_message", &T::send_message},
            {"send_item_message", &T::send_item_message},
            {"show_focus", &T::show_focus},
            {"hide_focus", &T::hide_focus},
            {"refresh", &T::refresh},
            {"get_screen_size", &T::get_screen_size},
            {"get_parent_input_notify", &T::get_parent_input_notify},
            {"set_parent_input_notify", &T::set_parent_input_notify},
            {nullptr},
        };
        size_t count = 0;
        const char* const* names = qv_Lube_PendingMethodNames(LuaClassName(), count);
        return qv_LubePart_BuildTable<T>(names, count, own);
    }();
    return table.data();
}

} // namespace QV
