/*
 * Runs one script-driven menu: builds it and its items from Lua tables, raises its script events,
 * updates and draws it, and exposes its operations to scripts. Initialise reads the definition and
 * raises the initialise handler, and AddItems then fills the item list and draw order. Plain
 * events pass through RaiseEvent and CallHandler, while push and pop handlers run as coroutines
 * that Update resumes. Handlers can remove the very objects they are called on, so Bury queues
 * menus and items in shared lists while a DispatchScope is open, and the outermost scope frees
 * them. The script methods at the end unpack their arguments from the Lua stack and hand over to
 * the C++ methods.
 */
#include "menu/system/LubeMenu.h"

#include "engine/input/ControlMappings.h"
#include "engine/script/LuaObjectRef.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaState.h"
#include "menu/parts/LubeMIPPane.h"
#include "menu/parts/MenuItemPart.h"
#include "menu/system/Lube.h"
#include "menu/system/LubeInput.h"
#include "menu/system/LubeMenuItem.h"
#include "menu/system/LubeMenuMethods.h"
#include "menu/system/PropertyManager.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace QV {

namespace {

// Number of DispatchScope objects alive. Handlers can raise further handlers, so this is a depth
// and not a flag.
int g_dispatchDepth = 0;
// Both lists own their objects from the moment Bury queues them until FreeBuried deletes them.
std::vector<CLubeMenu*> g_buriedMenus;
std::vector<CLubeMenuItem*> g_buriedItems;

// Each list is swapped into a local before its objects are deleted, so a destructor that buries
// something more appends to the emptied global list and not to the vector being walked. The outer
// loop then picks up whatever was added.
void FreeBuried()
{
    while (!g_buriedItems.empty() || !g_buriedMenus.empty()) {
        std::vector<CLubeMenuItem*> items;
        items.swap(g_buriedItems);
        for (CLubeMenuItem* item : items) delete item;
        std::vector<CLubeMenu*> menus;
        menus.swap(g_buriedMenus);
        for (CLubeMenu* menu : menus) delete menu;
    }
}

// The proxy of a buried object dies at once: a script holding it meets the null-object error.
template <class T>
void KillProxy(T* object)
{
    // The live set may already be gone when objects are torn down late, so it is checked before
    // the object is looked up in it.
    lua_State* state = object->GetProxyState();
    if (state && qv_Lua_LiveSetExists()) qv_Lua_ForgetObjectEverywhere(state, object);
}

// Leaves out untouched and returns false when the key is missing or not numeric. lua_isnumber also
// accepts numeric strings, so "12" reads as 12. The stack is left as it was found.
bool ReadNumber(lua_State* L, int table, const char* key, double& out)
{
    lua_getfield(L, table, key);
    const bool ok = lua_isnumber(L, -1) != 0;
    if (ok) out = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return ok;
}

// A missing key keeps the value already in out, so the caller's default stands, while an explicit
// false overrides it. Lua truth applies: 0 and the empty string count as true.
void ReadBool(lua_State* L, int table, const char* key, bool& out)
{
    lua_getfield(L, table, key);
    if (!lua_isnil(L, -1)) out = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
}

// Goes through the global print, so a script that replaces print receives this output too. If
// print is not a function nothing is written, and an error inside it is dropped with the stack
// restored.
void Print(lua_State* L, std::initializer_list<std::string> values)
{
    const int top = lua_gettop(L);
    lua_getglobal(L, "print");
    if (!lua_isfunction(L, -1)) return lua_settop(L, top);
    for (const std::string& v : values) lua_pushstring(L, v.c_str());
    if (qv_Lua_PCall(L, int(values.size()), 0, 0) != 0) lua_settop(L, top);
}

// Fourteen significant digits of the float widened to double: 0.5 gives "0.5", but 0.1 gives
// "0.10000000149012".
std::string Num(float f)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.14g", double(f));
    return b;
}

} // namespace

// ---- deferred destruction -------------------------------------------------------------------------

CLubeMenu::DispatchScope::DispatchScope() { ++g_dispatchDepth; }
// Frees on the way out of the outermost scope alone. With one handler raised inside another the
// depth goes 2, 1, 0, and objects buried by the inner one live until the outer one has returned
// too.
CLubeMenu::DispatchScope::~DispatchScope()
{
    if (--g_dispatchDepth == 0) FreeBuried();
}
bool CLubeMenu::InDispatch() { return g_dispatchDepth > 0; }

// Takes ownership of the menu. Outside a dispatch it is deleted before this returns; inside one it
// stays valid memory until the outermost handler ends, though scripts lose their proxy at once.
// Null is ignored.
void CLubeMenu::Bury(CLubeMenu* menu)
{
    if (!menu) return;
    // A menu shown in a pane leaves it at once; one buried already is not buried twice.
    if (menu->parentPane) menu->parentPane->MenuDying(menu);
    // Cleared here so that the destructor, which also tells a parent pane, does not do so a second
    // time.
    menu->parentPane = nullptr;
    if (std::find(g_buriedMenus.begin(), g_buriedMenus.end(), menu) != g_buriedMenus.end()) return;
    if (!InDispatch()) {
        delete menu;
        return;
    }
    KillProxy(menu);
    g_buriedMenus.push_back(menu);
}

// Unhooks the item from its menu before anything else, so neither the menu nor its owner still
// points at it while it waits in the queue or is deleted.
void CLubeMenu::Bury(CLubeMenuItem* item)
{
    if (!item) return;
    // Has to come before the menu pointer is cleared, because it is the way to the lists and
    // pointers that still hold the item.
    if (item->menu) item->menu->ForgetItem(item);
    item->menu = nullptr; // a buried item raises nothing more
    if (!InDispatch()) {
        delete item;
        return;
    }
    KillProxy(item);
    g_buriedItems.push_back(item);
}

// ---- creation -------------------------------------------------------------------------------------

CLubeMenu::CLubeMenu(CLube& owner, lua_State* L, const char* className, int table) : m_owner(owner)
{
    // The initialise handler runs within this call, so a script can already act on the menu before
    // the code that is creating it has received the pointer.
    Initialise(L, className, table);
}

CLubeMenu::~CLubeMenu()
{
    if (parentPane) parentPane->MenuDying(this);
    parentPane = nullptr;
    m_owner.ForgetMenu(this);
    // Items go at once here: nothing runs on a menu that is being freed.
    for (CLubeMenuItem* item : items.All()) {
        // Cut off first so that the item no longer leads back to this menu while its list is being
        // walked.
        item->menu = nullptr;
        delete item;
    }
    items.Clear();
    drawOrder.Clear();
    // The owner may hold a pointer to this root part as its floating part, and must let go before
    // the part is deleted.
    if (m_owner.FloatingPart() == rootPart) m_owner.SetFloatingPart(nullptr);
    delete rootPart;
}

// Sets the defaults that stand for keys absent from the definition table, so it must run before
// the table is read. A suspended event coroutine is dropped too. The items, the draw order, the
// root part and the parent pane are not touched here.
void CLubeMenu::ResetFields()
{
    selected = hovered = lastSelected = pointerItem = activeItem = pressedItem = waitItem = nullptr;
    waitEvent = 0;
    isVisibleInStack = isActiveInStack = isFreeFocus = isMouseCapture = debugView = watchesProperty = false;
    isInputListener = isStackTransparent = isStackCapture = isFixedOrder = isMultitouch = false;
    watchedProperty = "*";
    refreshRequested = focused = lastInputConsumed = itemLatched = tooltipsActive = false;
    selectionWrapping = true;
    verticalSpacing = horizontalSpacing = 0;
    name.clear();
    transitionFlag = false;
    eventThread.reset();
    dragItem = dragTarget = nullptr;
    parentMenu = nullptr;
    sourceFile.clear();
    sourceLine = 0;
}

// Used for a new menu and again by Reinitialise. The table is a stack index, with 0 meaning none;
// without a table the defaults stay and the initialise handler receives nil.
void CLubeMenu::Initialise(lua_State* L, const char* className, int table)
{
    ResetFields();
    scriptClass = MenuScriptClassRegistry::Get().FindOrAdd(L, className, MenuScriptClassRegistry::MENU);
    // The root part is replaced, not reset, so a pointer to the former one must not be kept across
    // this call.
    delete rootPart;
    rootPart = new CLubeMenuItemPart();
    const bool hasTable = table && lua_istable(L, table);
    double v = 0;
    if (hasTable) {
        rootPart->position.x = ReadNumber(L, table, "x", v) ? float(v) : 0.0f;
        rootPart->position.y = ReadNumber(L, table, "y", v) ? float(v) : 0.0f;
        lua_getfield(L, table, "name");
        // The type is tested with lua_type because lua_isstring would accept numbers, and
        // lua_tostring would then convert them.
        if (lua_type(L, -1) == LUA_TSTRING) name = lua_tostring(L, -1);
        lua_pop(L, 1);
        ReadBool(L, table, "debug_view", debugView);
        ReadBool(L, table, "is_visible_in_stack", isVisibleInStack);
        ReadBool(L, table, "is_stack_transparent", isStackTransparent);
        ReadBool(L, table, "is_active_in_stack", isActiveInStack);
        // The cast drops the fraction towards zero: 12.7 becomes 12 and -3.5 becomes -3.
        if (ReadNumber(L, table, "vertical_spacing", v)) verticalSpacing = int32_t(v);
        if (ReadNumber(L, table, "horizontal_spacing", v)) horizontalSpacing = int32_t(v);
        ReadBool(L, table, "is_free_focus", isFreeFocus);
        ReadBool(L, table, "is_mouse_capture", isMouseCapture);
        lua_getfield(L, table, "property_watch");
        if (lua_type(L, -1) == LUA_TSTRING) {
            // Naming a property turns watching on. The name "*" watches for a change to any
            // property, as CheckPropertyWatch shows.
            watchesProperty = true;
            watchedProperty = lua_tostring(L, -1);
        }
        lua_pop(L, 1);
        bool listener = false;
        ReadBool(L, table, "is_input_listener", listener);
        if (listener) isInputListener = true;
        ReadBool(L, table, "is_stack_capture", isStackCapture);
        ReadBool(L, table, "is_fixed_order", isFixedOrder);
        lua_getfield(L, table, "source_file");
        if (lua_type(L, -1) == LUA_TSTRING) {
            sourceFile = lua_tostring(L, -1);
            // The line number is read only along with a file name; without one it stays 0.
            if (ReadNumber(L, table, "source_line", v)) sourceLine = int32_t(v);
        }
        lua_pop(L, 1);
        ReadBool(L, table, "auto_scale", rootPart->autoScale);
        if (ReadNumber(L, table, "alpha", v)) {
            // Render takes its alpha from packedColour, not from this array, so UpdateColour
            // follows the change.
            rootPart->colour[3] = float(v);
            rootPart->UpdateColour();
        }
        ReadBool(L, table, "is_multitouch", isMultitouch);
    }
    // Set before the handler is raised, so that a handler which hides the menu has the last word.
    rootPart->visible = true;
    // Whatever lies above base becomes the handler's arguments, here the definition table or nil.
    // The handler's results are thrown away by the settop after it.
    const int base = lua_gettop(L);
    if (hasTable) lua_pushvalue(L, table);
    else lua_pushnil(L);
    RaiseEvent(L, base, INITIALISE);
    lua_settop(L, base);
    // Makes the first Update raise the refresh handlers even if no script asks for it.
    refreshRequested = true;
}

// The old items go first, while the old class and root part are still in place, so a deselect
// caused by their removal meets the menu as it was. Initialise then clears the remaining fields.
void CLubeMenu::Reinitialise(lua_State* L, const char* className, int table)
{
    DeleteItems(L);
    Initialise(L, className, table);
}

void CLubeMenu::Show() { rootPart->visible = true; }
void CLubeMenu::Hide() { rootPart->visible = false; }

// A negative class index means no script class, and a handler reference of 0 means the class does
// not define that event.
bool CLubeMenu::HasHandler(lua_State* L, int index) const
{
    return scriptClass >= 0 && MenuScriptClassRegistry::Get().GetHandler(L, scriptClass, index) != 0;
}

// Treats everything above base as the event's arguments and consumes it. Returns how many results
// were left above base, which the caller must remove or return. Without a handler the arguments
// are dropped and the result is 0.
int CLubeMenu::RaiseEvent(lua_State* L, int base, int index)
{
    const int reference = scriptClass < 0 ? 0 : MenuScriptClassRegistry::Get().GetHandler(L, scriptClass, index);
    if (!reference) {
        lua_settop(L, base);
        return 0;
    }
    const int arguments = lua_gettop(L) - base;
    qv_Lua_GetRef(L, reference);
    CLuaClass<CLubeMenu>::Push(L, this);
    return CallHandler(L, base, arguments, 2);
}

// Expects the arguments above base, followed by the function and its other leading values. The
// count in leading includes the function, hence the minus one in the call. Returns the number of
// results, or 0 after a reported error.
int CLubeMenu::CallHandler(lua_State* L, int base, int arguments, int leading)
{
    // The function and its leading values go in front of the caller's values.
    for (int i = 0; i < arguments; ++i) {
        // Moves the lowest value to the top once per argument. With arguments a and b the stack
        // goes from a b f self to b f self a, then to f self a b, which is the order the call
        // needs.
        lua_pushvalue(L, base + 1);
        lua_remove(L, base + 1);
    }
    // Open across the call so that a handler which deletes this menu or its items only queues
    // them. The objects may be freed when this scope closes, so after a call at the outermost
    // level members of the menu must not be relied on.
    DispatchScope dispatch;
    if (qv_Lua_PCall(L, arguments + leading - 1, LUA_MULTRET, 0) != 0) {
        // Copied into a std::string before the stack is cut, since Lua may collect its own string
        // once it is off the stack.
        std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)";
        lua_settop(L, base);
        qv_Lua_ReportError(L, text.c_str());
        return 0;
    }
    return lua_gettop(L) - base;
}

// For events without arguments whose results nobody reads; the stack ends at the height it had.
void CLubeMenu::Raise(lua_State* L, int index)
{
    const int base = lua_gettop(L);
    RaiseEvent(L, base, index);
    lua_settop(L, base);
}

// Starts the handler on a Lua thread of its own, so it may yield and carry on over several
// updates, for example to play a transition. A new event replaces a coroutine still suspended from
// an earlier one. If the class lacks the handler, the early return leaves that earlier coroutine
// in place.
void CLubeMenu::RaiseCoroutineEvent(lua_State* L, int index)
{
    DispatchScope dispatch; // the menu outlives its own handler
    const int reference = scriptClass < 0 ? 0 : MenuScriptClassRegistry::Get().GetHandler(L, scriptClass, index);
    if (!reference) return;
    eventThread.reset();
    auto thread = std::make_unique<MenuScriptThread>();
    thread->Create(L);
    // The menu is pushed on the new thread's stack, not on the caller's, because it is the
    // handler's first argument.
    CLuaClass<CLubeMenu>::Push(thread->Thread(), this);
    thread->Call(reference, L);
    // A handler that ran to its end or failed is not kept; its thread dies with the local pointer.
    if (thread->State() == MenuScriptThread::SUSPENDED) eventThread = std::move(thread);
}

// Works in two passes. The first creates every item and settles its position; the second applies
// the definitions, so script code run by one definition finds the complete list. Entries without a
// string script are skipped, and a value that is not a table adds nothing.
void CLubeMenu::AddItems(lua_State* L, int list)
{
    if (!lua_istable(L, list)) return;
    const size_t count = lua_objlen(L, list);
    std::vector<CLubeMenuItem*> made;
    std::vector<int> entries;
    CLubeMenuItem* defaultItem = nullptr;
    bool firstMarked = false, lastMarked = false;
    int32_t runX = 0, runY = 0, previousX = 0, previousY = 0;
    for (size_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, list, int(i));
        const int entry = lua_gettop(L);
        lua_getfield(L, entry, "script");
        const bool hasScript = lua_type(L, -1) == LUA_TSTRING;
        std::string script = hasScript ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        if (!lua_istable(L, entry) || !hasScript) {
            lua_pop(L, 1);
            continue;
        }
        if (script.size() > 259) script.resize(259);
        double v = 0;
        // An offset from the previous item wins over an absolute value, which wins over the
        // running position. With a vertical spacing of 20, the entries y=10, no y, and dy=5 land
        // at 10, 30 and 35, and a fourth without a position at 55.
        int32_t y = runY, x = runX;
        if (ReadNumber(L, entry, "dy", v)) y = previousY + int32_t(v);
        else if (ReadNumber(L, entry, "y", v)) y = int32_t(v);
        if (ReadNumber(L, entry, "dx", v)) x = previousX + int32_t(v);
        else if (ReadNumber(L, entry, "x", v)) x = int32_t(v);
        // The settled position is written back into the script's own table, because the second
        // pass hands that same entry to ApplyDefinition.
        lua_pushinteger(L, y);
        lua_setfield(L, entry, "y");
        lua_pushinteger(L, x);
        lua_setfield(L, entry, "x");
        auto* item = new CLubeMenuItem(L, this, script.c_str());
        items.Append(item);
        bool flag = false;
        ReadBool(L, entry, "is_default", flag);
        // The first entry marked as default wins and later marks are ignored. The first and last
        // marks below follow the same rule, stored as bits 1 and 2, so an item with both holds 3.
        if (flag && !defaultItem) defaultItem = item;
        flag = false;
        ReadBool(L, entry, "is_first", flag);
        if (flag && !firstMarked) item->firstLastMarks |= 1, firstMarked = true;
        flag = false;
        ReadBool(L, entry, "is_last", flag);
        if (flag && !lastMarked) item->firstLastMarks |= 2, lastMarked = true;
        previousY = y;
        previousX = x;
        runX = x + horizontalSpacing;
        runY = y + verticalSpacing;
        made.push_back(item);
        // Skipped entries make the two lists run apart, so the Lua index is stored with the item.
        // If entry 2 is skipped, made[1] belongs to entry 3.
        entries.push_back(int(i));
        lua_pop(L, 1);
    }
    // Copied from the full item list, which includes items from earlier calls, before the
    // definitions are applied.
    drawOrder.CopyFrom(items);
    CLubeMenuItem* firstUsable = nullptr;
    for (size_t k = 0; k < made.size(); ++k) {
        CLubeMenuItem* item = made[k];
        if (items.Find(item) >= items.Count()) continue; // an earlier initialise removed it
        const int base = lua_gettop(L);
        // The entry is fetched again since the first pass popped it. Cutting the stack to base
        // afterwards also removes anything ApplyDefinition left there.
        lua_rawgeti(L, list, entries[k]);
        item->ApplyDefinition(L, base + 1);
        lua_settop(L, base);
        if (isFixedOrder) item->fixedOrder = true;
        if (!firstUsable && item->Usable()) firstUsable = item;
    }
    // A definition's script code may have removed the default item, in which case the first usable
    // one takes its place.
    if (defaultItem && items.Find(defaultItem) >= items.Count()) defaultItem = nullptr;
    CLubeMenuItem* chosen = defaultItem ? defaultItem : firstUsable;
    if (chosen) {
        // Only the pointers are set, so no selection event is raised here. Without free focus the
        // item is merely remembered as the last selected one and nothing is selected yet.
        lastSelected = chosen;
        if (isFreeFocus) selected = chosen;
    }
}

// Lets the selected item go through Deselect first, unless the menu is waiting on an item event,
// and then buries all items. The pointers that remain are cleared one by one as Bury reaches
// ForgetItem.
void CLubeMenu::DeleteItems(lua_State* L)
{
    lastSelected = hovered = activeItem = pressedItem = nullptr;
    if (!waitItem) {
        if (selected) selected->Deselect(L);
        lastSelected = selected;
        selected = nullptr;
    }
    lastSelected = nullptr;
    // Burying an item calls ForgetItem, which removes it from these lists, so the walk runs over a
    // copy.
    std::vector<CLubeMenuItem*> all = items.All();
    items.Clear();
    drawOrder.Clear();
    for (CLubeMenuItem* item : all) Bury(item);
}

// Clears every place where the menu keeps a raw pointer to the item, then lets the owner do the
// same. A new item pointer added to the menu must join this list, or it will dangle after a
// delete.
void CLubeMenu::ForgetItem(const CLubeMenuItem* item)
{
    items.Remove(item);
    drawOrder.Remove(item);
    for (CLubeMenuItem** p :
         {&selected, &hovered, &lastSelected, &pointerItem, &activeItem, &pressedItem, &waitItem, &dragItem, &dragTarget})
        if (*p == item) *p = nullptr;
    m_owner.ForgetItem(item);
}

// ---- push, pop, update ----------------------------------------------------------------------------

void CLubeMenu::Push(lua_State* L)
{
    transitionFlag = false;
    // Items hear of the push before the menu's own handler starts. The count is read again on each
    // pass because a handler may add or remove items.
    for (size_t i = 0; i < items.Count(); ++i) items.At(i)->Raise(L, CLubeMenuItem::ON_PUSH);
    RaiseCoroutineEvent(L, ON_PUSH);
}

// Drops the selection but remembers it in lastSelected. A free-focus menu, or one waiting for an
// item event, keeps its selection through the pop.
void CLubeMenu::Pop(lua_State* L)
{
    transitionFlag = false;
    if (!isFreeFocus && !waitItem) {
        CLubeMenuItem* old = selected;
        if (old) old->Deselect(L);
        itemLatched = false;
        pressedItem = nullptr;
        // With nothing selected the earlier remembered item is kept, not overwritten with null.
        lastSelected = old ? old : lastSelected;
        selected = nullptr;
    }
    for (size_t i = 0; i < items.Count(); ++i) items.At(i)->Raise(L, CLubeMenuItem::ON_POP);
    RaiseCoroutineEvent(L, ON_POP);
}

// True while a push or pop handler is still suspended, or while the flag is set.
bool CLubeMenu::IsInTransition() const
{
    return transitionFlag || (eventThread && eventThread->State() == MenuScriptThread::SUSPENDED);
}

// The order matters: refresh first, then a replacement for a selection that has become unusable,
// then the suspended coroutine, then the update event, and the parts last, so they advance with
// whatever the scripts have just changed.
void CLubeMenu::Update(lua_State* L, int32_t elapsedMs)
{
    if (refreshRequested) {
        // Cleared before the handlers run, so a refresh requested by one of them is kept for the
        // next update and not lost.
        refreshRequested = false;
        // A hidden menu skips its items' refresh handlers, but its own refresh handler is still
        // raised.
        if (rootPart->visible) {
            for (size_t i = 0; i < items.Count(); ++i) {
                items.At(i)->refreshRequested = false;
                items.At(i)->Raise(L, CLubeMenuItem::ON_REFRESH);
            }
        }
        Raise(L, ON_REFRESH);
    }
    if (selected && !selected->Usable()) SelectNext(L);
    if (eventThread && eventThread->State() == MenuScriptThread::SUSPENDED) {
        DispatchScope dispatch;
        eventThread->Resume(L);
        // The pointer is tested again because the resumed script may have cleared or replaced it.
        // A coroutine that yielded once more is kept for the next update.
        if (eventThread && eventThread->State() != MenuScriptThread::SUSPENDED) eventThread.reset();
    }
    Raise(L, ON_UPDATE);
    rootPart->Update(elapsedMs);
    for (size_t i = 0; i < items.Count(); ++i) items.At(i)->Update(L, elapsedMs);
}

// Sets only the refresh flag; the handlers run in the next Update. Items check their own watches
// whether or not the menu has one.
void CLubeMenu::CheckPropertyWatch(CLubeProperties& properties)
{
    for (size_t i = 0; i < items.Count(); ++i) items.At(i)->CheckPropertyWatch(properties);
    if (!watchesProperty) return;
    if (watchedProperty == "*") {
        if (properties.AnyChanged()) refreshRequested = true;
        return;
    }
    // An unknown property name counts as unchanged. For a property that holds a table, a change
    // inside that table is enough.
    const CLubeProperty* p = properties.FindProperty(watchedProperty.c_str());
    if (p && (p->IsChanged() || (p->GetTable() && p->GetTable()->AnyChanged()))) refreshRequested = true;
}

// Pointer input to the menu's items comes with the pointer's hover, click and drag handling; until
// then a capturing menu still reports the pointer as taken.

CLubeMenuItem* CLubeMenu::PickItem(const qvV2& point)
{
    pointerItem = nullptr;
    // Walks from the last drawn item back, so of two overlapping items the upper one is found. The
    // test before the decrement keeps the unsigned index from wrapping on an empty list.
    // Visibility is what counts, so a disabled item still covers those beneath it.
    for (size_t i = drawOrder.Count(); i-- > 0;) {
        CLubeMenuItem* item = drawOrder.At(i);
        if (item->Visible() && item->ContainsPoint(point)) return pointerItem = item;
    }
    return nullptr;
}

// Brightness, tint and alpha are combined with the parent's and composed into the root part's draw
// state, which the items then inherit. A hidden or fully transparent menu draws none of its items.
void CLubeMenu::Render(const DrawState& parent)
{
    if (!rootPart->visible) return;
    DrawState state = parent;
    state.brightness *= rootPart->brightness;
    for (int i = 0; i < 3; ++i) state.tint[i] *= rootPart->tint[i];
    // The alpha sits in the top byte of the packed colour.
    state.alpha = CLubeMenuItemPart::CombineAlpha(rootPart->packedColour >> 24, parent.alpha);
    if (state.alpha == 0) return;
    rootPart->ComposeDrawState(rootPart->drawState, state);
    for (size_t i = 0; i < drawOrder.Count(); ++i) drawOrder.At(i)->Render(rootPart->drawState);
}

void CLubeMenu::SetDialogShown(bool shown)
{
    for (size_t i = 0; i < items.Count(); ++i) items.At(i)->SetHiddenByDialog(shown);
}

void CLubeMenu::SetActiveInStack(lua_State* L, bool flag)
{
    isActiveInStack = flag;
    lastInputConsumed = false;
    // The current item passes through Select again with force set, although it is the one already
    // selected.
    if (selected) Select(L, selected, true);
}

// Builds one tab-separated line: seven flag columns, the display name and the class name. A
// visible menu on top that is active in the stack begins with ">* a". Text beyond 512 characters
// is cut off.
std::string CLubeMenu::DumpLine(lua_State* L, bool top) const
{
    char flags[8] = "       ";
    if (top) flags[0] = '>';
    if (rootPart->visible) flags[1] = '*';
    if (isVisibleInStack) flags[2] = 'v';
    if (isActiveInStack) flags[3] = 'a';
    const MenuScriptClassRegistry& registry = MenuScriptClassRegistry::Get();
    const char* cls = registry.HasClass(L, scriptClass) ? registry.GetClassName(L, scriptClass) : "undefined";
    if (registry.HasClass(L, scriptClass) && !*cls) cls = "*UNKNOWN*";
    char line[513];
    std::snprintf(line, sizeof line, "%s\t%s\t%s", flags, DisplayName(), cls);
    return line;
}

void CLubeMenu::Dump(lua_State* L)
{
    Print(L, {"Menu : ", DisplayName()});
    Print(L, {"  type : ", MenuScriptClassRegistry::Get().GetClassName(L, scriptClass)});
    Print(L, {"  origin   : ", Num(rootPart->origin.x), ",", Num(rootPart->origin.y)});
    Print(L, {"  position : ", Num(rootPart->position.x), ",", Num(rootPart->position.y)});
    for (size_t i = 0; i < items.Count(); ++i) {
        const CLubeMenuItem* item = items.At(i);
        std::string field = "      ";
        if (item->Visible()) field[0] = 'v';
        if (item->enabled) field[1] = 'e';
        if (item->selectable) field[2] = 's';
        if (item->fixedOrder) field[3] = 'f';
        if (item == selected) field[4] = '*';
        field[5] = '\t';
        const CLubeMenuItemPart& r = item->Root();
        // The rectangle starts at the position less the origin: position 100, origin 20 and width
        // 50 print as 80 to 130. The printed IDX counts from 1, as get_item_by_index does.
        const float left = r.position.x - r.origin.x, top = r.position.y - r.origin.y;
        Print(L, {" ", field, "IDX:", std::to_string(i + 1), "ID:", std::to_string(item->id), item->className, "RECT:",
                  Num(left), Num(top), Num(left + r.size.x), Num(top + r.size.y)});
    }
    Print(L, {"Item Flags : \n", " v - visible\n", " e - enabled\n", " s - selectable\n", " f - fixed order\n",
              " * - selected item\n"});
}

} // namespace QV

// ---- script methods -------------------------------------------------------------------------------

namespace QV {

namespace {
CLubeMenuItem* PopItem(IStack& stack) { return qv_Lua_PopTableObjectOrNil<CLubeMenuItem>(stack); }
// Clears leftover arguments so that the item is the one result; a null item reaches the script as
// nil.
int PushItem(IStack& stack, CLubeMenuItem* item)
{
    stack.Clear();
    CLuaClass<CLubeMenuItem>::PushOrNil(stack, item);
    return 1;
}
int PushBoolResult(IStack& stack, bool value)
{
    stack.Clear();
    stack.PushBool(value);
    return 1;
}
} // namespace

int CLubeMenu::add_item(IStack& stack) { stack.Error(" lua_add_item is Unimplemented !"); }

int CLubeMenu::add_items(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    // Fixes the stack at one value: extra arguments are dropped, and a missing list becomes nil,
    // which AddItems ignores.
    lua_settop(L, 1);
    AddItems(L, 1);
    lua_settop(L, 0);
    return 0;
}

int CLubeMenu::delete_items(IStack& stack)
{
    stack.Clear();
    DeleteItems(stack.GetLuaThread());
    return 0;
}

int CLubeMenu::get_item_count(IStack& stack)
{
    stack.Clear();
    stack.PushS32(int32_t(items.Count()));
    return 1;
}

int CLubeMenu::get_item_by_index(IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    bool wrap = false;
    if (stack.Size() > 0 && stack.IsBool(1)) stack.PopBool(wrap);
    // In C++ the remainder keeps the sign of the dividend, so the count is added before the second
    // remainder. With 5 items, index 0 gives item 5 and index 6 gives item 1. An empty menu skips
    // the wrap to avoid dividing by zero.
    const int32_t count = int32_t(items.Count());
    // With wrap the index is brought into range by whole counts.
    if (wrap && count > 0) index = ((index - 1) % count + count) % count + 1;
    return PushItem(stack, index >= 1 ? items.At(size_t(index - 1)) : nullptr);
}

int CLubeMenu::get_item_by_id(IStack& stack)
{
    int32_t id = 0;
    stack.PopS32(id);
    return PushItem(stack, items.FindById(id));
}

int CLubeMenu::get_selected_item(IStack& stack) { return PushItem(stack, selected); }

int CLubeMenu::get_selected_item_index(IStack& stack)
{
    stack.Clear();
    // The all-ones value stands for not found, and the script receives -1 both for that and for no
    // selection.
    const uint32_t index = selected ? items.IndexOf(selected) : 0xFFFFFFFFu;
    stack.PushS32(index == 0xFFFFFFFFu ? -1 : int32_t(index));
    return 1;
}

int CLubeMenu::get_active_item(IStack& stack) { return PushItem(stack, activeItem); }

int CLubeMenu::select_item(IStack& stack)
{
    CLubeMenuItem* item = PopItem(stack);
    bool force = false;
    if (stack.Size() > 0 && stack.IsBool(1)) stack.PopBool(force);
    stack.Clear();
    // An item belonging to another menu is treated like nil, so this menu never selects an item it
    // does not hold.
    Select(stack.GetLuaThread(), item && item->menu == this ? item : nullptr, force);
    return 0;
}

// An unknown id or index does nothing and returns false, which both callers ignore. An item that
// exists but is not usable raises a script error instead.
bool CLubeMenu::SelectByIndexOrId(IStack& stack, bool byId)
{
    int32_t key = 0;
    stack.PopS32(key);
    bool force = false;
    if (stack.Size() > 0 && stack.IsBool(1)) stack.PopBool(force);
    stack.Clear();
    CLubeMenuItem* item = byId ? items.FindById(key) : (key >= 1 ? items.At(size_t(key - 1)) : nullptr);
    if (!item) return false;
    if (!item->Usable()) {
        // Error leaves through the Lua error and does not come back, so the index message is
        // reached only for a lookup by index, and Select only with a usable item.
        if (byId) stack.Error("Attempted to select non selectable item. Menu:'%s'  ItemID:%d", DisplayName(), int(key));
        stack.Error("Attempted to select non selectable item. Menu:'%s'  Index:%d", DisplayName(), int(key));
    }
    Select(stack.GetLuaThread(), item, force);
    return true;
}

int CLubeMenu::select_item_by_id(IStack& stack)
{
    SelectByIndexOrId(stack, true);
    return 0;
}

int CLubeMenu::select_item_by_index(IStack& stack)
{
    SelectByIndexOrId(stack, false);
    return 0;
}

int CLubeMenu::select_next_item(IStack& stack)
{
    stack.Clear();
    return PushBoolResult(stack, SelectNext(stack.GetLuaThread()));
}

int CLubeMenu::select_previous_item(IStack& stack)
{
    stack.Clear();
    return PushBoolResult(stack, SelectPrevious(stack.GetLuaThread()));
}

int CLubeMenu::select_next_group_item(IStack& stack)
{
    int32_t group = -1;
    stack.PopS32(group);
    stack.Clear();
    return PushBoolResult(stack, SelectNextInGroup(stack.GetLuaThread(), group));
}

int CLubeMenu::select_previous_group_item(IStack& stack)
{
    int32_t group = -1;
    stack.PopS32(group);
    stack.Clear();
    return PushBoolResult(stack, SelectPreviousInGroup(stack.GetLuaThread(), group));
}

int CLubeMenu::get_next_item(IStack& stack)
{
    CLubeMenuItem* from = PopItem(stack);
    // Looks for the neighbour and returns it without changing the selection; nil as the starting
    // item is passed on as null.
    return PushItem(stack, FindNext(true, -1, from));
}

int CLubeMenu::get_previous_item(IStack& stack)
{
    CLubeMenuItem* from = PopItem(stack);
    return PushItem(stack, FindPrevious(true, -1, from));
}

int CLubeMenu::select_up_item(IStack& stack)
{
    stack.Clear();
    return PushBoolResult(stack, SelectInDirection(stack.GetLuaThread(), UP));
}
int CLubeMenu::select_down_item(IStack& stack)
{
    stack.Clear();
    return PushBoolResult(stack, SelectInDirection(stack.GetLuaThread(), DOWN));
}
int CLubeMenu::select_left_item(IStack& stack)
{
    stack.Clear();
    return PushBoolResult(stack, SelectInDirection(stack.GetLuaThread(), LEFT));
}
int CLubeMenu::select_right_item(IStack& stack)
{
    stack.Clear();
    return PushBoolResult(stack, SelectInDirection(stack.GetLuaThread(), RIGHT));
}

int CLubeMenu::activate_selected_item(IStack& stack)
{
    stack.Clear();
    return PushBoolResult(stack, ActivateSelected(stack.GetLuaThread()));
}

int CLubeMenu::activate_item(IStack& stack)
{
    CLubeMenuItem* item = PopItem(stack);
    stack.Clear();
    // As in select_item, an item of another menu counts as nil.
    Activate(stack.GetLuaThread(), item && item->menu == this ? item : nullptr);
    return 0;
}

int CLubeMenu::activate_next_item(IStack& stack)
{
    stack.Clear();
    return PushBoolResult(stack, ActivateNext(stack.GetLuaThread(), -1));
}

int CLubeMenu::activate_previous_item(IStack& stack)
{
    stack.Clear();
    return PushBoolResult(stack, ActivatePrevious(stack.GetLuaThread(), -1));
}

int CLubeMenu::set_selection_wrapping(IStack& stack)
{
    stack.PopBool(selectionWrapping);
    stack.Clear();
    return 0;
}

int CLubeMenu::get_selection_wrapping(IStack& stack) { return PushBoolResult(stack, selectionWrapping); }

int CLubeMenu::enable_item(IStack& stack)
{
    int32_t id = 0;
    stack.PopS32(id);
    stack.Clear();
    EnableItem(stack.GetLuaThread(), id);
    return 0;
}

int CLubeMenu::disable_item(IStack& stack)
{
    int32_t id = 0;
    stack.PopS32(id);
    stack.Clear();
    DisableItem(stack.GetLuaThread(), id);
    return 0;
}

int CLubeMenu::wait_for_item_event(IStack& stack)
{
    CLubeMenuItem* item = PopItem(stack);
    int32_t event = 0;
    stack.PopS32(event);
    stack.Clear();
    WaitForItemEvent(item, event);
    return 0;
}

int CLubeMenu::item_event(IStack& stack)
{
    CLubeMenuItem* item = PopItem(stack);
    uint32_t event = 0;
    stack.PopU32(event);
    stack.Clear();
    ItemEvent(stack.GetLuaThread(), item, event);
    return 0;
}

int CLubeMenu::send_message(IStack& stack)
{
    lua_State* L = stack.GetLuaThread();
    // With base 0 the whole stack becomes the message, so it must not be cleared first. A call
    // with a and b reaches the handler as menu, a, b, and the handler's results go back to the
    // calling script. Without a handler nothing is returned.
    return RaiseEvent(L, 0, ON_MESSAGE);
}

int CLubeMenu::refresh(IStack& stack)
{
    stack.Clear();
    // Several requests before the next Update merge into one refresh.
    refreshRequested = true;
    return 0;
}

int CLubeMenu::show(IStack& stack)
{
    stack.Clear();
    Show();
    return 0;
}

int CLubeMenu::hide(IStack& stack)
{
    stack.Clear();
    Hide();
    return 0;
}

int CLubeMenu::is_visible(IStack& stack) { return PushBoolResult(stack, rootPart->visible); }
int CLubeMenu::is_in_transition(IStack& stack) { return PushBoolResult(stack, IsInTransition()); }

int CLubeMenu::set_active_in_stack(IStack& stack)
{
    bool flag = false;
    stack.PopBool(flag);
    stack.Clear();
    SetActiveInStack(stack.GetLuaThread(), flag);
    return 0;
}

int CLubeMenu::is_active_in_stack(IStack& stack) { return PushBoolResult(stack, isActiveInStack); }

int CLubeMenu::get_name(IStack& stack)
{
    stack.Clear();
    stack.PushChars(DisplayName());
    return 1;
}

int CLubeMenu::get_type(IStack& stack)
{
    stack.Clear();
    stack.PushChars(MenuScriptClassRegistry::Get().GetClassName(stack.GetLuaThread(), scriptClass));
    return 1;
}

int CLubeMenu::dump(IStack& stack)
{
    stack.Clear();
    Dump(stack.GetLuaThread());
    return 0;
}

// Zeroes the forced controls; unlike consumed input it leaves their cleared flag as it is.
int CLubeMenu::reset_forced_controllers(IStack& stack)
{
    stack.Clear();
    qv_Control_ClearMarks();
    return 0;
}

const LuaMethodEntry<CLubeMenu>* CLubeMenu::LuaMethods()
{
    using M = CLubeMenu;
    // The entry with a null name ends the table; the loops that read it stop there, so new methods
    // go above it.
    static const LuaMethodEntry<M> own[] = {
        {"show", &M::show},
        {"hide", &M::hide},
        {"is_visible", &M::is_visible},
        {"add_item", &M::add_item},
        {"add_items", &M::add_items},
        {"delete_items", &M::delete_items},
        {"get_item_count", &M::get_item_count},
        {"get_item_by_index", &M::get_item_by_index},
        {"get_item_by_id", &M::get_item_by_id},
        {"get_selected_item", &M::get_selected_item},
        {"get_selected_item_index", &M::get_selected_item_index},
        {"activate_selected_item", &M::activate_selected_item},
        {"activate_item", &M::activate_item},
        {"activate_next_item", &M::activate_next_item},
        {"activate_previous_item", &M::activate_previous_item},
        {"get_active_item", &M::get_active_item},
        {"select_item", &M::select_item},
        {"select_item_by_id", &M::select_item_by_id},
        {"select_item_by_index", &M::select_item_by_index},
        {"select_previous_item", &M::select_previous_item},
        {"select_next_item", &M::select_next_item},
        {"set_selection_wrapping", &M::set_selection_wrapping},
        {"get_selection_wrapping", &M::get_selection_wrapping},
        {"get_previous_item", &M::get_previous_item},
        {"get_next_item", &M::get_next_item},
        {"select_previous_group_item", &M::select_previous_group_item},
        {"select_next_group_item", &M::select_next_group_item},
        {"select_left_item", &M::select_left_item},
        {"select_right_item", &M::select_right_item},
        {"select_up_item", &M::select_up_item},
        {"select_down_item", &M::select_down_item},
        {"enable_item", &M::enable_item},
        {"disable_item", &M::disable_item},
        {"send_message", &M::send_message},
        {"item_event", &M::item_event},
        {"wait_for_item_event", &M::wait_for_item_event},
        {"refresh", &M::refresh},
        {"is_in_transition", &M::is_in_transition},
        {"set_active_in_stack", &M::set_active_in_stack},
        {"is_active_in_stack", &M::is_active_in_stack},
        {"get_name", &M::get_name},
        {"get_type", &M::get_type},
        {"dump", &M::dump},
        {"reset_forced_controllers", &M::reset_forced_controllers},
        {nullptr},
    };
    // Joins this table with the one from qv_LubeMenu_MoreMethods, once, on the first call. The
    // vector is static and never changed afterwards, so the returned pointer stays valid for the
    // rest of the run.
    static const std::vector<LuaMethodEntry<M>> methods = [] {
        std::vector<LuaMethodEntry<M>> all;
        for (const LuaMethodEntry<M>* m = own; m->name; ++m) all.push_back(*m);
        for (const LuaMethodEntry<M>* m = qv_LubeMenu_MoreMethods(); m->name; ++m) all.push_back(*m);
        // Both loops stop before their own end marker, so the joined list needs a new one.
        all.push_back(LuaMethodEntry<M>{nullptr});
        return all;
    }();
    return methods.data();
}

} // namespace QV
