/*
 * Gives menu items their behaviour and keeps the script classes from which items and menus take
 * their handlers. The registry stores, per Lua state, class names with references to their handler
 * functions; an item holds just an index into it and looks the reference up when an event is
 * raised, so a reload reaches living items. ApplyDefinition copies a script table into the item
 * and its root part, then raises "initialise". Updates, input and state changes reach script
 * through RaiseEvent, which leaves the results above a base noted by the caller, who must cut the
 * stack back. The script methods at the end work on the same fields.
 */
#include "menu/system/LubeMenuItem.h"

#include "engine/maths/Matrix23.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaState.h"
#include "menu/draw/LubeScreenInfo.h"
#include "menu/draw/MenuDraw.h"
#include "menu/parts/MenuItemPart.h"
#include "menu/system/Lube.h"
#include "menu/system/LubeInput.h"
#include "menu/system/LubeItemMethods.h"
#include "menu/system/LubeMenu.h"
#include "menu/system/PropertyManager.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <strings.h>
#include <vector>

namespace QV {

// The position of a name is the handler number passed to RaiseEvent and GetHandler, so inserting
// or moving a name here shifts what those numbers call.
const char* const kLubeItemHandlerNames[MenuScriptClassRegistry::MAX_HANDLERS] = {
    "initialise",
    "on_push",
    "on_pop",
    "on_select",
    "on_deselect",
    "on_button_down",
    "on_button_up",
    "on_activate",
    "on_deactivate",
    "on_mouse",
    "on_mouse_over",
    "on_input",
    "on_enable",
    "on_disable",
    "on_size",
    "on_update",
    "on_refresh",
    "on_message",
    "on_event",
    "on_drag",
    "on_drop",
    "on_drag_abort",
    "on_drag_target",
};
// Same order as CLubeMenu::Handler: ON_FOCUS is 4 and names[4] is "on_focus". The length 12 is
// repeated in LookUp, so a new menu handler means changing the enum, this array and that count
// together.
const char* const kLubeMenuHandlerNames[12] = {
    "initialise",
    "on_dialog",
    "on_push",
    "on_pop",
    "on_focus",
    "on_mouse_over_item",
    "on_mouse",
    "on_input",
    "on_update",
    "on_refresh",
    "on_message",
    "on_item_event",
};

// ---- the class registry ---------------------------------------------------------------------------

MenuScriptClassRegistry& MenuScriptClassRegistry::Get()
{
    static MenuScriptClassRegistry registry;
    return registry;
}

// Records belong to the main thread, so all coroutines of one state share them. The last match is
// remembered by calling thread, which spares the search when the same thread asks again. An index
// is remembered, not a pointer, because m_states may reallocate as states are added; a returned
// pointer has the same limit and must be fetched again after script has run.
MenuScriptClassRegistry::StateRecords* MenuScriptClassRegistry::Find(lua_State* L) const
{
    if (L && L == m_lastThread && m_lastIndex < m_states.size()) return &m_states[m_lastIndex];
    lua_State* main = qv_Lua_MainThread(L);
    for (size_t i = 0; i < m_states.size(); ++i) {
        if (m_states[i].state != main) continue;
        m_lastThread = L;
        m_lastIndex = i;
        return &m_states[i];
    }
    return nullptr;
}

// Fills the record's handler slots from the class's module and restores the stack. It may run the
// module through require, and that script can register further classes, so callers must not hold a
// reference into the registry across this call.
void MenuScriptClassRegistry::LookUp(lua_State* L, Record& record)
{
    const int top = lua_gettop(L);
    // The class's module, required once when it is not loaded yet (a failed load is reported).
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) lua_getfield(L, -1, "loaded");
    else lua_pushnil(L);
    if (lua_istable(L, -1)) lua_getfield(L, -1, record.name.c_str());
    else lua_pushnil(L);
    // A module already in package.loaded is used as it stands and not run again.
    if (!lua_istable(L, -1)) {
        lua_settop(L, top);
        lua_getglobal(L, "require");
        if (lua_isfunction(L, -1)) {
            lua_pushstring(L, record.name.c_str());
            if (qv_Lua_PCall(L, 1, 1, 0) != 0) {
                qv_Lua_ReportErrorObject(L);
                lua_settop(L, top);
                lua_pushnil(L);
            }
        }
    }
    // The slot holds the module table, or some other value if nothing usable was loaded. In that
    // case the loop below leaves all handlers at 0, and the class is still registered, just
    // without handlers.
    const int module = lua_gettop(L);
    const int count = record.kind == MENU ? 12 : MAX_HANDLERS;
    const char* const* names = record.kind == MENU ? kLubeMenuHandlerNames : kLubeItemHandlerNames;
    // Runs over the full array even for a menu class, so that slots 12 and up are 0 there as well.
    // 0 means "no handler" wherever a reference is read.
    for (int i = 0; i < MAX_HANDLERS; ++i) {
        record.handlers[i] = 0;
        if (i >= count || !lua_istable(L, module)) continue;
        // lua_getfield honours __index, so a handler inherited through the module's metatable is
        // found too.
        lua_getfield(L, module, names[i]);
        record.handlers[i] = lua_isfunction(L, -1) ? qv_Lua_MakeRef(L) : (lua_pop(L, 1), 0);
    }
    lua_settop(L, top);
}

// Answers the index of the class, adding it on first use. Names match without regard to case, and
// the kind plays no part in the match: it is used just for a new record. Records are appended and
// not removed singly, so an index stays valid until its state is forgotten. A null name gives -1.
int MenuScriptClassRegistry::FindOrAdd(lua_State* L, const char* className, int kind)
{
    if (!className) return -1;
    StateRecords* s = Find(L);
    if (!s) {
        m_states.push_back(StateRecords{qv_Lua_MainThread(L), {}});
        s = &m_states.back();
    }
    for (size_t i = 0; i < s->records.size(); ++i)
        if (strcasecmp(s->records[i].name.c_str(), className) == 0) return int(i);
    Record record;
    record.name = className;
    record.kind = kind;
    LookUp(L, record);
    s = Find(L); // a module loaded above may have added classes of its own
    s->records.push_back(std::move(record));
    return int(s->records.size() - 1);
}

// Reads a known class's handlers again while keeping its index, so items and menus that store the
// index pick up the new functions at their next event. Answers -1 for a class that was not
// registered.
int MenuScriptClassRegistry::Reload(lua_State* L, const char* className)
{
    StateRecords* s = Find(L);
    if (!s || !className) return -1;
    for (size_t i = 0; i < s->records.size(); ++i) {
        if (strcasecmp(s->records[i].name.c_str(), className) != 0) continue;
        // The old references are released and zeroed in the stored record before the lookup, so
        // script that runs during the load finds no handler here instead of a released reference.
        for (int& h : s->records[i].handlers)
            if (h) qv_Lua_AdjustRefCount(L, h, -1), h = 0;
        // The lookup works on a copy because a module it loads may add records and move the
        // vector's storage; the state is then found again before the copy is stored.
        Record copy = s->records[i];
        LookUp(L, copy);
        Find(L)->records[i] = std::move(copy);
        return int(i);
    }
    return -1;
}

void MenuScriptClassRegistry::ReloadAll(lua_State* L)
{
    StateRecords* s = Find(L);
    if (!s) return;
    // The names are copied first, since Reload can run script that adds classes, which would upset
    // a loop over the records themselves.
    std::vector<std::string> names;
    for (const Record& r : s->records) names.push_back(r.name);
    for (const std::string& name : names) Reload(L, name.c_str());
}

// Answers 0 for an unknown state, class index or handler number, so callers can pass a class index
// of -1 without a check.
int MenuScriptClassRegistry::GetHandler(lua_State* L, int index, int handler) const
{
    const StateRecords* s = Find(L);
    if (!s || index < 0 || size_t(index) >= s->records.size() || handler < 0 || handler >= MAX_HANDLERS) return 0;
    return s->records[size_t(index)].handlers[handler];
}

// The pointer goes into the record's own string and is good only until the records next change;
// copy the name to keep it.
const char* MenuScriptClassRegistry::GetClassName(lua_State* L, int index) const
{
    const StateRecords* s = Find(L);
    if (!s || index < 0 || size_t(index) >= s->records.size()) return "undefined";
    return s->records[size_t(index)].name.c_str();
}

bool MenuScriptClassRegistry::HasClass(lua_State* L, int index) const
{
    const StateRecords* s = Find(L);
    return s && index >= 0 && size_t(index) < s->records.size();
}

void MenuScriptClassRegistry::ForgetState(lua_State* L)
{
    lua_State* main = qv_Lua_MainThread(L);
    // Erasing shifts the later states down, so a remembered index could point at the wrong one;
    // clearing the thread forces a fresh search.
    m_lastThread = nullptr;
    m_states.erase(std::remove_if(m_states.begin(), m_states.end(), [&](const StateRecords& s) { return s.state == main; }),
                   m_states.end());
}

size_t MenuScriptClassRegistry::ClassCount(lua_State* L) const
{
    const StateRecords* s = Find(L);
    return s ? s->records.size() : 0;
}

// ---- the item -------------------------------------------------------------------------------------

namespace {

// Leaves out untouched when the key is absent or not a number, which lets callers keep a default.
// lua_isnumber also accepts numeric strings, so "12" reads as 12.
bool ReadNumber(lua_State* L, int table, const char* key, double& out)
{
    lua_getfield(L, table, key);
    const bool ok = lua_isnumber(L, -1) != 0;
    if (ok) out = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return ok;
}

// A present value (anything but nil) read as a boolean.
bool ReadBool(lua_State* L, int table, const char* key, bool& out)
{
    lua_getfield(L, table, key);
    const bool present = !lua_isnil(L, -1);
    if (present) out = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return present;
}

// The answer says whether the key is present, and isString whether its value is a real string. A
// caller can thus tell a missing key from one set to, say, false; out changes just for a string,
// and numbers are not converted.
bool ReadString(lua_State* L, int table, const char* key, std::string& out, bool& isString)
{
    lua_getfield(L, table, key);
    const bool present = !lua_isnil(L, -1);
    isString = lua_type(L, -1) == LUA_TSTRING;
    if (isString) out = lua_tostring(L, -1);
    lua_pop(L, 1);
    return present;
}

} // namespace

// The item owns its root part from here until the destructor. Without a class name or a Lua state
// the class index is not assigned here.
CLubeMenuItem::CLubeMenuItem(lua_State* L, CLubeMenu* owner, const char* name) : menu(owner)
{
    rootPart = new CLubeMenuItemPart();
    if (name && L) {
        MenuScriptClassRegistry& registry = MenuScriptClassRegistry::Get();
        classIndex = registry.FindOrAdd(L, name, MenuScriptClassRegistry::ITEM);
        className = registry.GetClassName(L, classIndex);
    } else if (!owner) {
        className = "undefined";
    }
}

CLubeMenuItem::~CLubeMenuItem()
{
    // The menu drops its pointers to the item while the item is still whole; the root part goes
    // last.
    if (menu) menu->ForgetItem(this);
    qv_Lube_ItemDying(this);
    delete rootPart;
}

// Calls the class's handler with the item, the menu and then the values the caller pushed above
// base. For ON_MOUSE with base 4, the input, x and y sit in slots 5 to 7, arguments is 3, and the
// handler receives item, menu, input, x, y; its first result is then in slot 5. The answer is the
// number of results. With no handler the arguments are dropped and the answer is 0.
int CLubeMenuItem::RaiseEvent(lua_State* L, int base, int column)
{
    const int reference = classIndex < 0 ? 0 : MenuScriptClassRegistry::Get().GetHandler(L, classIndex, column);
    // An item without a menu can run its "initialise" handler and no other; nil then stands in for
    // the menu.
    if (!reference || (!menu && column != INITIALISE)) {
        lua_settop(L, base);
        return 0;
    }
    const int arguments = lua_gettop(L) - base;
    qv_Lua_GetRef(L, reference);
    Push(L, this);
    if (menu) CLuaClass<CLubeMenu>::Push(L, menu);
    else lua_pushnil(L);
    // The function, the item and the menu go in front of the caller's values.
    return CLubeMenu::CallHandler(L, base, arguments, 3);
}

// For events without arguments whose results do not matter; the stack ends as it began.
void CLubeMenuItem::Raise(lua_State* L, int column)
{
    const int base = lua_gettop(L);
    RaiseEvent(L, base, column);
    lua_settop(L, base);
}

// Reads the definition at the absolute index table (0 for none), then raises "initialise" in
// either case. Some fields fall back to a default when their key is absent, such as id and group
// to -1; others, such as is_visible and auto_scale, keep their present value. The handler's
// results stay on the stack and their count is the answer, so the caller has to remove them.
int CLubeMenuItem::ApplyDefinition(lua_State* L, int table)
{
    const int base = lua_gettop(L);
    if (table && lua_istable(L, table)) {
        CLubeMenuItemPart& root = *rootPart;
        double v = 0;
        auto number = [&](const char* key, float& target, float absent) {
            // A transition still running on the field would overwrite the new value at a later
            // update, so it is removed first.
            root.RemoveTransition(&target);
            target = ReadNumber(L, table, key, v) ? float(v) : absent;
        };
        number("w", root.size.x, 0.0f);
        number("h", root.size.y, 0.0f);
        bool flag = false;
        // Comes after "w" and "h", so a full-screen size replaces them.
        if (ReadBool(L, table, "full_screen", flag) && flag) {
            const LubeScreenInfo* info = qv_Lube_ScreenInfo();
            if (info) {
                if (info->autoscale && info->visibleWidth > 0 && info->visibleHeight > 0) {
                    // The larger ratio makes the size cover the whole visible area in authored
                    // units. With 1280x720 authored and 1600x1200 visible the ratios are 0.8 and
                    // 0.6, so f is 0.8 and the size becomes 1280x960.
                    const float f = std::max(info->authoredWidth / info->visibleWidth, info->authoredHeight / info->visibleHeight);
                    root.size = qvV2{info->visibleWidth * f, info->visibleHeight * f};
                } else {
                    root.size = qvV2{info->visibleWidth, info->visibleHeight};
                    if (!info->autoscale) root.autoScale = false;
                }
            }
        }
        number("x", root.position.x, 0.0f);
        number("y", root.position.y, 0.0f);
        number("skew_x", root.skew.x, 0.0f);
        number("skew_y", root.skew.y, 0.0f);
        number("scale_x", root.scale.x, 1.0f);
        number("scale_y", root.scale.y, 1.0f);
        // Read after scale_x and scale_y, so it wins over both: scale_x = 3 with scale = 2 gives 2
        // on each axis.
        if (ReadNumber(L, table, "scale", v)) root.scale = qvV2{float(v), float(v)};
        // Going through uint32_t keeps values with the top bit set: 0x80000000 does not fit
        // int32_t as a number, but its bits do.
        if (ReadNumber(L, table, "screen_anchor", v)) root.screenAnchor = int32_t(uint32_t(v));
        number("pox", root.partOrigin.x, 0.0f);
        number("poy", root.partOrigin.y, 0.0f);
        number("ox", root.origin.x, 0.0f);
        number("oy", root.origin.y, 0.0f);
        if (ReadNumber(L, table, "registration", v)) root.registration = int32_t(uint32_t(v));
        // Must follow the full-screen block, which may switch autoScale off; an explicit key has
        // the last word.
        ReadBool(L, table, "auto_scale", root.autoScale);
        id = ReadNumber(L, table, "id", v) ? int32_t(v) : -1;
        group = ReadNumber(L, table, "group", v) ? int32_t(v) : -1;
        bool isString = false;
        std::string text;
        if (ReadString(L, table, "tool_tip", text, isString) && isString) {
            tooltip = text;
            if (menu) menu->tooltipsActive = true;
        }
        lua_getfield(L, table, "navigation");
        if (lua_istable(L, -1)) {
            const int nav = lua_gettop(L);
            // The order matches CLubeMenu::Direction, UP to RIGHT, so a direction can index
            // neighbours. A missing key leaves that neighbour as it was.
            const char* keys[4] = {"up", "down", "left", "right"};
            for (int i = 0; i < 4; ++i)
                if (ReadNumber(L, nav, keys[i], v)) neighbours[i] = int32_t(v);
        }
        lua_pop(L, 1);
        fixedOrder = false;
        ReadBool(L, table, "fixed_order", fixedOrder);
        selectable = false;
        ReadBool(L, table, "is_selectable", selectable);
        ReadBool(L, table, "is_visible", root.visible);
        if (ReadBool(L, table, "is_input_listener", flag) && flag) inputListener = hiddenFromNavigation = true;
        inputListenerGreedy = false;
        ReadBool(L, table, "is_input_listener_greedy", inputListenerGreedy);
        if (ReadBool(L, table, "is_mouse_listener", flag) && flag) mouseListener = hiddenFromNavigation = true;
        // Has to come after both listener keys, which hide the item from navigation: with
        // is_input_listener and is_listener_selectable both true, the item listens and can still
        // be reached.
        if (ReadBool(L, table, "is_listener_selectable", flag)) hiddenFromNavigation = !flag;
        ReadBool(L, table, "is_mouse_passive", mousePassive);
        if (ReadString(L, table, "property_watch", text, isString)) {
            // A string starts the watch; another value that is present, such as false, stops it; a
            // missing key changes nothing.
            watching = isString;
            if (isString) watchedProperty = text;
        }
        debug = false;
        ReadBool(L, table, "debug_view", debug);
        if (ReadString(L, table, "source_file", text, isString)) {
            if (isString) sourceFile = text;
            if (ReadNumber(L, table, "source_line", v)) sourceLine = int32_t(uint32_t(v));
        }
        ReadBool(L, table, "is_drag_target", dropTarget);
        ReadBool(L, table, "is_hide_on_dialog", hideOnDialog);
    }
    return RaiseEvent(L, base, INITIALISE);
}

// One step of the item: pending refresh, root part, part events, then "on_update". The item's
// members are used again after handlers have run, so an item that a handler buries must be kept
// alive by a DispatchScope open around this call.
void CLubeMenuItem::Update(lua_State* L, int32_t elapsedMs)
{
    if (refreshRequested) {
        // Cleared before the handler runs, so a refresh requested inside "on_refresh" is kept for
        // the next update instead of being lost.
        refreshRequested = false;
        Raise(L, ON_REFRESH);
    }
    // Sampled before the root part advances; otherwise the step that finishes a size transition
    // would raise no "on_size" and script would miss the final size.
    const bool sizing = rootPart->IsTransitioning(&rootPart->size.x) || rootPart->IsTransitioning(&rootPart->size.y);
    rootPart->Update(elapsedMs);
    if (sizing) Raise(L, ON_SIZE);
    timerMs += uint32_t(elapsedMs);
    if (classIndex >= 0 && MenuScriptClassRegistry::Get().GetHandler(L, classIndex, ON_EVENT)) {
        // PartEvent has no Lua thread parameter, so the thread is lent to it for the length of the
        // walk and withdrawn at once.
        m_flushThread = L;
        rootPart->WalkEvents(this);
        m_flushThread = nullptr;
    }
    Raise(L, ON_UPDATE);
}

// Passes a part's event on as "on_event" with part id, name and argument. Events arriving while no
// thread is lent are dropped.
void CLubeMenuItem::PartEvent(int32_t partId, const char* name, const char* argument)
{
    lua_State* L = m_flushThread;
    if (!L) return;
    // Only the root part's own children speak to the item.
    if (!rootPart->FindChildById(partId)) return;
    const int base = lua_gettop(L);
    lua_pushinteger(L, partId);
    // lua_pushstring turns a null pointer into nil; the empty string means handlers receive
    // strings in both places.
    lua_pushstring(L, name ? name : "");
    lua_pushstring(L, argument ? argument : "");
    RaiseEvent(L, base, ON_EVENT);
    lua_settop(L, base);
}

void CLubeMenuItem::Render(const DrawState& parent)
{
    rootPart->RenderAsRoot(parent);
    if (boundingColour && rootPart->visible)
        rootPart->DrawBounds(boundingColour, rootPart->drawState.transform, rootPart->size.x, rootPart->size.y);
    const LubeScreenInfo* info = qv_Lube_ScreenInfo();
    IMenuDraw* draw = qv_MenuDraw();
    if (info && info->layoutEditMode && draw) {
        char text[64];
        // Coordinates are rounded to whole numbers and padded to three places: 12.4 and 200 give "
        // 12,200". The result is plain ASCII, so widening it character by character below is
        // enough.
        std::snprintf(text, sizeof text, "%3.0f,%3.0f", double(rootPart->position.x), double(rootPart->position.y));
        qvV2 at{0, 0};
        qv_M23_TransformPoint(rootPart->drawState.transform, qvV2{0, 0}, at);
        draw->TextRun(std::wstring(text, text + std::char_traits<char>::length(text)), at, 0xFFFFFFFFu);
    }
}

// The parts are offered the input first, and "on_input" is raised just when none took it. A true
// first result counts as consumed, and the controls are then consumed on the input object too. A
// disabled item takes nothing.
bool CLubeMenuItem::HandleInput(lua_State* L, CLubeInput* input)
{
    if (!enabled) return false;
    bool consumed = rootPart->WalkInput(0);
    if (!consumed) {
        const int base = lua_gettop(L);
        if (input) CLuaClass<CLubeInput>::Push(L, input);
        else lua_pushnil(L);
        const int results = RaiseEvent(L, base, ON_INPUT);
        consumed = results > 0 && lua_toboolean(L, base + 1) != 0;
        lua_settop(L, base);
    }
    if (consumed && input) input->ConsumeControls();
    return consumed;
}

bool CLubeMenuItem::HandlePointer(lua_State* L, CLubeInput* input, const qvV2& point)
{
    if (!enabled || !input) return false;
    const bool pressed = input->IsLeftPressed();
    const bool released = input->IsLeftReleased();
    if (pressed) Raise(L, ON_BUTTON_DOWN);
    if (released) Raise(L, ON_BUTTON_UP);
    int base = lua_gettop(L);
    // A press or release also reports "on_mouse_over" with true and the button's present state, so
    // a release arrives as true, false.
    if (pressed || released) {
        lua_pushboolean(L, 1);
        lua_pushboolean(L, input->IsLeftDown());
        RaiseEvent(L, base, ON_MOUSE_OVER);
        lua_settop(L, base);
    }
    // A part that takes the pointer ends the pass, and "on_mouse" is not raised. The button events
    // above have been raised by then.
    if (rootPart->WalkPointer(point, 0)) return true;
    qvM23 inverse;
    // If the transform cannot be inverted, for instance at scale 0, the handler gets the point
    // unconverted.
    qvV2 local = point;
    if (qv_M23_Invert(rootPart->drawState.transform, inverse)) qv_M23_TransformPoint(inverse, point, local);
    CLuaClass<CLubeInput>::Push(L, input);
    lua_pushnumber(L, local.x);
    lua_pushnumber(L, local.y);
    const int results = RaiseEvent(L, base, ON_MOUSE);
    const bool consumed = results > 0 && lua_toboolean(L, base + 1) != 0;
    lua_settop(L, base);
    return consumed;
}

// Tests the point in the item's own space, so rotation, skew and scale are accounted for. The
// edges count as inside: at width 100 both x = 0 and x = 100 hit. An item whose transform has no
// inverse is not hit at all.
bool CLubeMenuItem::ContainsPoint(const qvV2& point) const
{
    qvM23 inverse;
    if (!qv_M23_Invert(rootPart->drawState.transform, inverse)) return false;
    qvV2 local;
    qv_M23_TransformPoint(inverse, point, local);
    return local.x >= 0 && local.y >= 0 && local.x <= rootPart->size.x && local.y <= rootPart->size.y;
}

// Shifts the position by the point's distance from the origin, measured in the item's own space. A
// local point of 30, 10 with origin 10, 10 adds 20 to position.x and leaves position.y alone.
void CLubeMenuItem::DragTo(const qvV2& point)
{
    qvM23 inverse;
    if (!qv_M23_Invert(rootPart->drawState.transform, inverse)) return;
    qvV2 local;
    qv_M23_TransformPoint(inverse, point, local);
    const float dx = local.x - rootPart->origin.x;
    const float dy = local.y - rootPart->origin.y;
    if (dx != 0) rootPart->SetValue(&rootPart->position.x, rootPart->position.x + dx, 0, 0);
    if (dy != 0) rootPart->SetValue(&rootPart->position.y, rootPart->position.y + dy, 0, 0);
}

// Just marks the item; "on_refresh" follows in the next Update, so several changes before then
// cause one refresh. The parts' watches are walked even when the item itself watches nothing.
void CLubeMenuItem::CheckPropertyWatch(CLubeProperties& properties)
{
    if (watching) {
        const CLubeProperty* p = properties.FindProperty(watchedProperty.c_str());
        // A watched table counts as changed when anything in it changed. A property whose table is
        // the very set being checked is not followed, as any change in the set would then count.
        if (p && (p->IsChanged() || (p->GetTable() && p->GetTable() != &properties && p->GetTable()->AnyChanged())))
            refreshRequested = true;
    }
    rootPart->WalkPropertyWatches(&properties);
}

// The flag is set before the handler, so is_selected already answers true inside "on_select". A
// disabled item changes state without telling script; Deselect works the same way.
void CLubeMenuItem::Select(lua_State* L)
{
    selected = true;
    if (enabled) Raise(L, ON_SELECT);
}

void CLubeMenuItem::Deselect(lua_State* L)
{
    selected = false;
    if (enabled) Raise(L, ON_DESELECT);
}

void CLubeMenuItem::Enable(lua_State* L)
{
    if (enabled) return;
    enabled = true;
    Raise(L, ON_ENABLE);
}

// Repeated calls raise nothing. The flag falls first, yet "on_disable" still arrives, because
// Raise does not look at enabled.
void CLubeMenuItem::Disable(lua_State* L)
{
    if (!enabled) return;
    enabled = false;
    Raise(L, ON_DISABLE);
}

void CLubeMenuItem::Activate(lua_State* L)
{
    if (enabled) Raise(L, ON_ACTIVATE);
}

void CLubeMenuItem::Deactivate(lua_State* L)
{
    if (enabled) Raise(L, ON_DEACTIVATE);
}

// Clears a pending request as well, so the next Update does not refresh a second time for it.
void CLubeMenuItem::RefreshNow(lua_State* L)
{
    refreshRequested = false;
    Raise(L, ON_REFRESH);
}

// Remembers the visibility from before the dialog, so an item that script had already hidden stays
// hidden when the dialog closes.
void CLubeMenuItem::SetHiddenByDialog(bool dialogShown)
{
    if (!hideOnDialog) return;
    if (dialogShown) {
        visibleBeforeDialog = rootPart->visible;
        rootPart->visible = false;
    } else if (visibleBeforeDialog) {
        rootPart->visible = true;
    }
}

void CLubeMenuItem::Dump(lua_State* L)
{
    // Writes through the script's global print, so the text goes wherever script output goes. If
    // print is missing or fails, the line is dropped and the stack restored.
    auto print = [L](std::initializer_list<std::string> values) {
        const int top = lua_gettop(L);
        lua_getglobal(L, "print");
        if (!lua_isfunction(L, -1)) return lua_settop(L, top);
        for (const std::string& v : values) lua_pushstring(L, v.c_str());
        if (qv_Lua_PCall(L, int(values.size()), 0, 0) != 0) lua_settop(L, top);
    };
    auto num = [](float f) {
        char b[32];
        // Fourteen significant digits expose float rounding: 0.1 prints as 0.10000000149012.
        std::snprintf(b, sizeof b, "%.14g", double(f));
        return std::string(b);
    };
    const CLubeMenuItemPart& r = *rootPart;
    print({"Item : ", "  type : ", className});
    print({"  origin   : ", num(r.origin.x), ",", num(r.origin.y)});
    print({"  position : ", num(r.position.x), ",", num(r.position.y)});
    print({"Blendmode :", CLubeMenuItemPart::BlendModeName(r.GetBlendMode())});
    print({r.FormatDumpLine()});
    int index = 1;
    for (const CLubeMenuItemPart* child : r.Children()) {
        const char* type = "";
        const char* sub = nullptr;
        child->GetTypeName(type, sub);
        std::string flags = "      ";
        if (child->visible) flags[0] = 'v';
        // The rectangle is unscaled and unrotated: position 50, origin 10 and width 100 give 40 to
        // 140.
        const float left = child->position.x - child->origin.x, top = child->position.y - child->origin.y;
        print({" ", flags, std::string(type) + (sub ? std::string(" ") + sub : ""), "IDX:", std::to_string(index++),
               "ID:", std::to_string(child->partId), "RECT:", num(left), num(top), num(left + child->size.x),
               num(top + child->size.y)});
    }
    print({"Item Flags : \n", " v - visible\n"});
}

} // namespace QV

// ---- script methods -------------------------------------------------------------------------------

namespace QV {

namespace {
// Clears the arguments first, so the pushed value is the sole entry on the stack.
int PushBoolResult(IStack& stack, bool value)
{
    stack.Clear();
    stack.PushBool(value);
    return 1;
}
} // namespace

int CLubeMenuItem::get_item_id(IStack& stack)
{
    stack.Clear();
    stack.PushS32(id);
    return 1;
}

int CLubeMenuItem::get_index(IStack& stack)
{
    // Answers 0 for an item that has no menu.
    stack.Clear();
    stack.PushS32(menu ? int32_t(menu->items.IndexOf(this)) : 0);
    return 1;
}

int CLubeMenuItem::is_selected(IStack& stack) { return PushBoolResult(stack, selected); }
int CLubeMenuItem::is_enabled(IStack& stack) { return PushBoolResult(stack, enabled); }

int CLubeMenuItem::enable(IStack& stack)
{
    stack.Clear();
    Enable(stack.GetLuaThread());
    return 0;
}

int CLubeMenuItem::disable(IStack& stack)
{
    stack.Clear();
    Disable(stack.GetLuaThread());
    return 0;
}

int CLubeMenuItem::set_visible(IStack& stack)
{
    // The argument must be popped before Clear removes it.
    stack.PopBool(rootPart->visible);
    stack.Clear();
    return 0;
}

int CLubeMenuItem::is_visible(IStack& stack) { return PushBoolResult(stack, rootPart->visible); }

int CLubeMenuItem::set_selectable(IStack& stack)
{
    stack.PopBool(selectable);
    stack.Clear();
    return 0;
}

int CLubeMenuItem::get_position(IStack& stack)
{
    stack.Clear();
    stack.PushScalar(rootPart->position.x).PushScalar(rootPart->position.y);
    return 2;
}

int CLubeMenuItem::get_size(IStack& stack)
{
    stack.Clear();
    stack.PushScalar(rootPart->size.x).PushScalar(rootPart->size.y);
    return 2;
}

// Red, green, blue and alpha (0..255 each) make a << 24 | r << 16 | g << 8 | b; one argument
// alone is taken as that packed colour. 0 turns the outline off.
int CLubeMenuItem::set_bounding_colour(IStack& stack)
{
    uint32_t channels[4] = {};
    // Two or three arguments are handled like one: a single value is read as the packed colour.
    const int count = stack.Size() >= 4 ? 4 : 1;
    for (int i = 0; i < count; ++i) stack.PopU32(channels[i]);
    stack.Clear();
    // 255, 128, 0, 255 makes 0xFFFF8000. Channels are cut to their low eight bits, so 256 counts
    // as 0.
    if (count == 1) boundingColour = channels[0];
    else
        boundingColour = (channels[3] & 0xFF) << 24 | (channels[0] & 0xFF) << 16 | (channels[1] & 0xFF) << 8 | (channels[2] & 0xFF);
    return 0;
}

int CLubeMenuItem::get_group(IStack& stack)
{
    stack.Clear();
    stack.PushS32(group);
    return 1;
}

int CLubeMenuItem::is_first_item(IStack& stack) { return PushBoolResult(stack, (firstLastMarks & 1) != 0); }
int CLubeMenuItem::is_last_item(IStack& stack) { return PushBoolResult(stack, (firstLastMarks & 2) != 0); }

// Deferred, unlike RefreshNow: the handler runs in the item's next Update.
int CLubeMenuItem::refresh(IStack& stack)
{
    stack.Clear();
    refreshRequested = true;
    return 0;
}

int CLubeMenuItem::dump(IStack& stack)
{
    stack.Clear();
    Dump(stack.GetLuaThread());
    return 0;
}

// The joined table is built on the first call and lives as long as the program, so the pointer
// returned stays valid. Both source lists end with a null name, which the copying loops leave out;
// one terminator is added at the end.
const LuaMethodEntry<CLubeMenuItem>* CLubeMenuItem::LuaMethods()
{
    using I = CLubeMenuItem;
    static const LuaMethodEntry<I> own[] = {
        {"get_position", &I::get_position},
        {"get_size", &I::get_size},
        {"is_visible", &I::is_visible},
        {"set_visible", &I::set_visible},
        {"enable", &I::enable},
        {"disable", &I::disable},
        {"is_enabled", &I::is_enabled},
        {"is_selected", &I::is_selected},
        {"is_focus", &I::is_selected},
        {"set_selectable", &I::set_selectable},
        {"get_index", &I::get_index},
        {"get_itemID", &I::get_item_id},
        {"get_item_id", &I::get_item_id},
        {"get_group", &I::get_group},
        {"is_first_item", &I::is_first_item},
        {"is_last_item", &I::is_last_item},
        {"refresh", &I::refresh},
        {"dump", &I::dump},
        {"set_bounding_colour", &I::set_bounding_colour},
        {nullptr},
    };
    // The item's own methods, then its part methods.
    static const std::vector<LuaMethodEntry<I>> methods = [] {
        std::vector<LuaMethodEntry<I>> all;
        for (const LuaMethodEntry<I>* m = own; m->name; ++m) all.push_back(*m);
        for (const LuaMethodEntry<I>* m = qv_LubeItem_PartMethods(); m->name; ++m) all.push_back(*m);
        all.push_back(LuaMethodEntry<I>{nullptr});
        return all;
    }();
    return methods.data();
}

} // namespace QV
