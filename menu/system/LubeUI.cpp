// The script function object "ui": menus created, pushed, popped and found; stacks and screens;
// the screen record's sizes; text, random numbers and the small queries of the platform.
#include "engine/data/TextTable.h"
#include "engine/input/ControlMappings.h"
#include "engine/input/InputDevice.h"
#include "engine/maths/Matrix23.h"
#include "engine/maths/Random.h"
#include "engine/render/Display.h"
#include "engine/render/TextObject.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaObjectRef.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaState.h"
#include "engine/system/Clock.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/draw/LubeScreenInfo.h"
#include "menu/motion/AnimationDataManager.h"
#include "menu/parts/LubePartFactory.h"
#include "menu/parts/MenuItemPart.h"
#include "menu/system/Lube.h"
#include "menu/system/LubeClasses.h"
#include "menu/system/LubeInput.h"
#include "menu/system/LubeMenu.h"
#include "menu/system/LubeMenuItem.h"

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <strings.h>

namespace QV {

namespace {

// Null until SetControlTextHook is called; replace_controls_in_string then gives its text back
// unchanged.
CLubeCmd::ControlTextHook g_controlTextHook = nullptr;
#ifdef NDEBUG
bool g_developmentFunctions = false;
#else
bool g_developmentFunctions = true;
#endif

using Cmd = CLubeCmd;

// Gives a usable record even before the screen information exists. Reads then see the default
// values, and writes land in the local static record, so they do not carry over to the real one
// made later.
LubeScreenInfo& Info()
{
    static LubeScreenInfo none;
    LubeScreenInfo* info = qv_Lube_ScreenInfo();
    return info ? *info : none;
}

CLubeMenu* PopMenu(IStack& stack) { return qv_Lua_PopTableObjectOrNil<CLubeMenu>(stack); }
CLubeMenuStack* FocusStack(Cmd& self) { return self.Owner().FocusStack(); }

// Goes through the script's global print, so a print that the scripts have replaced gets the text.
// If print is no function, or the call fails, the Lua stack is put back to its old top and the
// output is dropped.
void PrintValues(lua_State* L, std::initializer_list<std::string> values)
{
    const int top = lua_gettop(L);
    lua_getglobal(L, "print");
    if (!lua_isfunction(L, -1)) return lua_settop(L, top);
    for (const std::string& v : values) lua_pushstring(L, v.c_str());
    if (qv_Lua_PCall(L, int(values.size()), 0, 0) != 0) lua_settop(L, top);
}

// The visible size in authored units: through the inverse scale of the focus stack's screen.
qvV2 DiVisible(Cmd& self)
{
    CLubeMenuStack* stack = FocusStack(self);
    // A negative screen number counts as screen 0. Without a focus stack or a layout the size is 0
    // by 0.
    const ScreenLayout* layout = stack ? self.Owner().Layout(unsigned(std::max(0, stack->screen))) : nullptr;
    if (!layout) return qvV2{0, 0};
    const qvM23& m = layout->scaleInverse;
    const float w = Info().visibleWidth, h = Info().visibleHeight;
    // The size is taken through the matrix as a point, offset included. With an inverse scale of
    // 0.5 and no offset, 1920 by 1080 visible becomes 960 by 540 authored.
    return qvV2{m.a * w + m.c * h + m.tx, m.b * w + m.d * h + m.ty};
}

// Clears the arguments that are left first, so the stack holds nothing but results, and gives back
// the number of results as Lua expects. PushPair and PushBool work the same way.
int PushScalar(IStack& stack, float value)
{
    stack.Clear();
    stack.PushScalar(value);
    return 1;
}

int PushPair(IStack& stack, float a, float b)
{
    stack.Clear();
    stack.PushScalar(a).PushScalar(b);
    return 2;
}

int PushBool(IStack& stack, bool value)
{
    stack.Clear();
    stack.PushBool(value);
    return 1;
}

// For names that scripts may call without any effect, such as pix_event_begin and dumpGFX.
int Nothing(Cmd&, IStack& stack)
{
    stack.Clear();
    return 0;
}

bool PlatformIs(Cmd& self, const char* name) { return strcasecmp(self.Owner().GetPlatformString(), name) == 0; }

// Converts one wchar_t at a time by the rules of the current C locale, so the length of the text
// stays the same.
void UpperCase(std::wstring& text)
{
    for (wchar_t& c : text) c = wchar_t(std::towupper(wint_t(c)));
}

// A text or widestr argument as a wide string; false when the argument is neither.
bool PopKey(IStack& stack, std::wstring& key)
{
    if (stack.Size() == 0) return false;
    if (stack.IsWidestr(1)) {
        stack.PopWideString(key);
        return true;
    }
    lua_State* L = stack.GetLuaThread();
    // lua_type is used because lua_isstring would accept numbers as well; a number is no key.
    if (L && lua_type(L, 1) == LUA_TSTRING) {
        std::string text;
        stack.PopString(text);
        // Each byte becomes one wide character without decoding, which suits ASCII tags; other
        // text has to come as a widestr.
        key.assign(text.begin(), text.end());
        return true;
    }
    return false;
}

int create_menu(Cmd& self, IStack& stack)
{
    std::string className;
    stack.PopString(className);
    // Taking the class name off moved the arguments down, so the table that followed it is now at
    // index 1.
    lua_State* L = stack.GetLuaThread();
    if (!lua_istable(L, 1)) stack.Error("create_menu expects a table after the class name");
    // Drops further arguments, so the table is at once index 1 and the top when the menu is built.
    // The stack is emptied afterwards, which leaves the menu, or nil, as the one result.
    lua_settop(L, 1);
    CLubeMenu* menu = self.Owner().CreateMenu(L, className.c_str(), 1);
    lua_settop(L, 0);
    CLuaClass<CLubeMenu>::PushOrNil(stack, menu);
    return 1;
}

int create_anonymous_menu(Cmd& self, IStack& stack)
{
    std::string className;
    stack.PopString(className);
    lua_State* L = stack.GetLuaThread();
    // Cuts off extra arguments and fills a missing one with nil. The table is optional here,
    // unlike in create_menu: index 0 tells the owner that there is none.
    lua_settop(L, 1);
    CLubeMenu* menu = self.Owner().CreateAnonymousMenu(L, className.c_str(), lua_istable(L, 1) ? 1 : 0);
    lua_settop(L, 0);
    CLuaClass<CLubeMenu>::PushOrNil(stack, menu);
    return 1;
}

// Looks the name up in the same list as get_menu, so a script can find out with get_menu which
// menu this call would hit.
int destroy_menu(Cmd& self, IStack& stack)
{
    std::string name;
    stack.PopString(name);
    stack.Clear();
    self.Owner().MarkForDeletion(self.Owner().FindListedMenu(name.c_str()));
    return 0;
}

int destroy_menu_wild(Cmd& self, IStack& stack)
{
    std::string pattern;
    stack.PopString(pattern);
    stack.Clear();
    self.Owner().DestroyMenusMatching(pattern.c_str());
    return 0;
}

// One body for the calls that hand a menu to the focus stack, such as push, pop_to and
// bring_menu_to_top; the operation is fixed when the table is compiled. The menu has to be popped
// before Clear, which removes the arguments. Without a focus stack the call does nothing.
template <void (CLubeMenuStack::*Op)(lua_State*, CLubeMenu*)>
int OnFocusStackWithMenu(Cmd& self, IStack& stack)
{
    CLubeMenu* menu = PopMenu(stack);
    stack.Clear();
    if (CLubeMenuStack* s = FocusStack(self)) (s->*Op)(stack.GetLuaThread(), menu);
    return 0;
}

// The counterpart for the operations that give a menu back: pop, pop_menu and pre_pop. The script
// gets exactly one result, nil when there is no focus stack or no menu.
template <CLubeMenu* (CLubeMenuStack::*Op)(lua_State*)>
int OnFocusStackGivingMenu(Cmd& self, IStack& stack)
{
    stack.Clear();
    CLubeMenuStack* s = FocusStack(self);
    CLuaClass<CLubeMenu>::PushOrNil(stack, s ? (s->*Op)(stack.GetLuaThread()) : nullptr);
    return 1;
}

// The menu is off the stack before it is hidden, and the script still receives it, so it can be
// pushed again later.
int pop_hidden(Cmd& self, IStack& stack)
{
    stack.Clear();
    CLubeMenuStack* s = FocusStack(self);
    CLubeMenu* menu = s ? s->Pop(stack.GetLuaThread()) : nullptr;
    if (menu) menu->Hide();
    CLuaClass<CLubeMenu>::PushOrNil(stack, menu);
    return 1;
}

int pop_all(Cmd& self, IStack& stack)
{
    stack.Clear();
    if (CLubeMenuStack* s = FocusStack(self)) s->PopAll(stack.GetLuaThread());
    return 0;
}

int show_dialog(Cmd& self, IStack& stack)
{
    CLubeMenu* menu = PopMenu(stack);
    stack.Clear();
    self.Owner().ShowDialogMenu(stack.GetLuaThread(), menu);
    return 0;
}

// Goes to every numbered stack of the owner, not just to the one in focus.
int enable_focus_while_popping(Cmd& self, IStack& stack)
{
    bool on = false;
    stack.PopBool(on);
    stack.Clear();
    for (unsigned i = 0; i < self.Owner().StackCount(); ++i) self.Owner().Stack(int(i))->focusWhilePopping = on;
    return 0;
}

// The index is signed and negative values are passed on to GetMenuAt; 0 is refused as no valid
// position. Without a focus stack the call ends before that check and gives no result at all,
// which a script reads as nil.
int get_menu_at(Cmd& self, IStack& stack)
{
    int32_t index = 0;
    stack.PopS32(index);
    stack.Clear();
    CLubeMenuStack* s = FocusStack(self);
    if (!s) return 0;
    if (index == 0) stack.Error("bad index [0] passed to get_menu_at");
    CLuaClass<CLubeMenu>::PushOrNil(stack, s->GetMenuAt(index));
    return 1;
}

int get_focus_menu(Cmd& self, IStack& stack)
{
    stack.Clear();
    CLubeMenuStack* s = FocusStack(self);
    CLuaClass<CLubeMenu>::PushOrNil(stack, s ? s->FocusMenu() : nullptr);
    return 1;
}

int set_authored_resolution(Cmd& self, IStack& stack)
{
    uint32_t w = 0, h = 0;
    stack.PopU32(w).PopU32(h);
    stack.Clear();
    self.Owner().SetAuthoredResolution(int(w), int(h));
    return 0;
}

int set_autoscale(Cmd&, IStack& stack)
{
    bool on = true;
    stack.PopBool(on);
    stack.Clear();
    Info().autoscale = on;
    return 0;
}

int set_verticle_scale_clamp(Cmd& self, IStack& stack)
{
    bool on = false;
    stack.PopBool(on);
    stack.Clear();
    self.Owner().SetVerticalScaleClamp(on);
    return 0;
}

int set_screen_origin(Cmd& self, IStack& stack)
{
    uint32_t screen = 0;
    float x = 0, y = 0;
    stack.PopU32(screen).PopScalar(x).PopScalar(y);
    stack.Clear();
    // Scripts count screens from 1, the owner from 0, and other numbers are ignored. Negative
    // coordinates become 0 first, because converting a negative float to unsigned is undefined:
    // screen 2 at (-5, 40) sets the owner's screen 1 to (0, 40).
    if (screen >= 1 && screen <= self.Owner().ScreenCount())
        self.Owner().SetScreenOrigin(screen - 1, unsigned(std::max(0.0f, x)), unsigned(std::max(0.0f, y)));
    return 0;
}

int get_screen_origin(Cmd& self, IStack& stack)
{
    uint32_t screen = 0;
    stack.PopU32(screen);
    // Screen 0 has no counterpart at the owner and answers 0, 0; the check also keeps the
    // subtraction from wrapping.
    const qvV2 o = screen >= 1 ? self.Owner().ScreenOrigin(screen - 1) : qvV2{0, 0};
    return PushPair(stack, o.x, o.y);
}

int refresh_input(Cmd& self, IStack& stack)
{
    stack.Clear();
    // Sets the flag on the active pointer's record; without an input object or an active pointer
    // there is nothing to refresh.
    if (self.Owner().Input() && self.Owner().Input()->ActivePointer()) self.Owner().Input()->ActivePointer()->forceMove = true;
    return 0;
}

// The menus are purged before the animation data is flushed; when no animation manager exists, the
// menus are purged alone.
int purge(Cmd& self, IStack& stack)
{
    stack.Clear();
    self.Owner().PurgeMenus();
    if (LubeAnimationDataManager* animation = LubeAnimationDataManager::Get()) animation->FlushAll();
    return 0;
}

int create_pointer(Cmd& self, IStack& stack)
{
    std::string className;
    stack.PopString(className);
    lua_State* L = stack.GetLuaThread();
    // The table is optional, as in create_anonymous_menu. The call gives no result; the script
    // fetches the item with get_pointer.
    lua_settop(L, 1);
    if (self.Owner().Input()) self.Owner().Input()->CreatePointerItem(L, className.c_str(), lua_istable(L, 1) ? 1 : 0);
    lua_settop(L, 0);
    return 0;
}

int set_pointer_screen(Cmd& self, IStack& stack)
{
    uint32_t screen = 1;
    stack.PopU32(screen);
    stack.Clear();
    // Script screens start at 1, so 1 becomes the owner's 0. The number must be at least 1, since
    // the subtraction is unsigned; the same holds for set_primary_screen.
    self.Owner().SetPointerScreen(screen - 1);
    return 0;
}

int set_primary_screen(Cmd& self, IStack& stack)
{
    uint32_t screen = 1;
    stack.PopU32(screen);
    stack.Clear();
    self.Owner().SetPrimaryScreen(screen - 1);
    return 0;
}

int get_pointer(Cmd& self, IStack& stack)
{
    stack.Clear();
    CLuaClass<CLubeMenuItem>::PushOrNil(stack, self.Owner().Input() ? self.Owner().Input()->PointerItem() : nullptr);
    return 1;
}

// Takes the argument off and changes nothing, so the item made by create_pointer stays the
// pointer.
int set_pointer(Cmd&, IStack& stack)
{
    qv_Lua_PopTableObjectOrNil<CLubeMenuItem>(stack);
    stack.Clear();
    return 0;
}

// Switches just the visible flag of the item's root part; the item itself stays, and get_pointer
// still finds it. Before create_pointer has made an item the call has no effect.
template <bool Visible>
int show_pointer(Cmd& self, IStack& stack)
{
    stack.Clear();
    CLubeMenuItem* item = self.Owner().Input() ? self.Owner().Input()->PointerItem() : nullptr;
    if (item) item->Root().visible = Visible;
    return 0;
}

int initialise_stacks(Cmd& self, IStack& stack)
{
    uint32_t count = 1;
    stack.PopU32(count);
    stack.Clear();
    self.Owner().InitialiseStacks(count);
    return 0;
}

// Also stands in the table as "stack". Number 1 is the owner's stack 0; the number is signed, so 0
// asks for -1 instead of wrapping round.
int get_stack(Cmd& self, IStack& stack)
{
    int32_t n = 0;
    stack.PopS32(n);
    stack.Clear();
    CLuaClass<CLubeMenuStack>::PushOrNil(stack, self.Owner().Stack(n - 1));
    return 1;
}

// The owner gives this stack by reference, so there is an object to return even when no focus
// stack is set.
int get_dialog_stack(Cmd& self, IStack& stack)
{
    stack.Clear();
    CLuaClass<CLubeMenuStack>::PushOrNil(stack, &self.Owner().DialogStack());
    return 1;
}

int set_focus_stack(Cmd& self, IStack& stack)
{
    CLubeMenuStack* s = qv_Lua_PopTableObjectOrNil<CLubeMenuStack>(stack);
    stack.Clear();
    self.Owner().SetFocusStackTo(s);
    return 0;
}

int get_focus_stack(Cmd& self, IStack& stack)
{
    stack.Clear();
    CLuaClass<CLubeMenuStack>::PushOrNil(stack, FocusStack(self));
    return 1;
}

// Details is false for the script name "sd" and true for "dump".
template <bool Details>
int dump_focus_stack(Cmd& self, IStack& stack)
{
    stack.Clear();
    if (CLubeMenuStack* s = FocusStack(self)) s->Dump(stack.GetLuaThread(), Details);
    return 0;
}

int stacks(Cmd& self, IStack& stack)
{
    stack.Clear();
    lua_State* L = stack.GetLuaThread();
    PrintValues(L, {"num stacks : ", std::to_string(self.Owner().StackCount())});
    for (unsigned i = 0; i < self.Owner().StackCount(); ++i) {
        CLubeMenu* focus = self.Owner().Stack(int(i))->FocusMenu();
        if (!focus) continue;
        std::string line = focus->DumpLine(L, false);
        // DumpLine must return at least one character, as its first one is overwritten here.
        line[0] = ' ';
        // Numbers are printed from 1, to match get_stack, and stacks without a focus menu are left
        // out: of three stacks with the middle one empty, 1 and 3 are listed.
        PrintValues(L, {std::to_string(i + 1), line});
    }
    return 0;
}

int get_controller_type(Cmd&, IStack& stack)
{
    static const char* const names[] = {"controller", "keyboard", "mouse", "touch"};
    const int type = Info().controllerType;
    stack.Clear();
    // Types 1 to 4 map to entries 0 to 3, so 3 gives "mouse"; the range check keeps 0 and unknown
    // types out of the array.
    stack.PushChars(type >= 1 && type <= 4 ? names[type - 1] : "unknown");
    return 1;
}

int get_controller_attached(Cmd&, IStack& stack)
{
    const qvInputDevice* devices = qv_Input_Devices();
    bool attached = false;
    // One present joystick or controller is enough. Without a device list the loop does not run
    // and the answer is false.
    for (int i = 0; devices && i < QV_INPUT_MAX_DEVICES; ++i)
        attached |= (devices[i].type == QV_DEVICE_JOYSTICK || devices[i].type == QV_DEVICE_CONTROLLER) &&
                    (devices[i].flags & QV_DEVICE_PRESENT);
    return PushBool(stack, attached);
}

// The file runs in the owner's script context, not on the calling Lua thread, and the script gets
// no result that would tell whether it ran.
int root_load(Cmd& self, IStack& stack)
{
    std::string file;
    stack.PopString(file);
    stack.Clear();
    self.Owner().ScriptContext().DoFile(file.c_str());
    return 0;
}

int get_localised_string(Cmd&, IStack& stack)
{
    std::wstring key;
    if (!PopKey(stack, key)) stack.Error("invalid tag passed to get_localised_string, expected qvText or QV::String");
    stack.Clear();
    // Tags are looked up in capitals, so scripts may write them in either case: "menu_ok" becomes
    // "MENU_OK".
    UpperCase(key);
    // An empty key gives an empty text, before the steps below could mark it as missing.
    if (key.empty()) {
        stack.PushWideStringAsWidestr(L"");
        return 1;
    }
    // The tables' text (a key they lack comes back as "[KEY]"); without tables, or for an empty
    // text, the key marked missing.
    std::wstring text;
    if (qv_TextTable_Instance()) text = qv_TextTable_Find(key);
    if (text.empty()) text = L"** MISSING ** - " + key;
    stack.PushWideStringAsWidestr(text);
    return 1;
}

int replace_controls_in_string(Cmd&, IStack& stack)
{
    std::wstring text;
    if (!PopKey(stack, text)) stack.Error("replace_controls_in_string expects a text");
    // The controller used when the script names none. The second argument is either a boolean,
    // which sets the flag, or a number, which replaces this controller; a call cannot give both.
    int controller = qv_Control_GetController(0);
    bool flag = false;
    if (stack.Size() > 0 && stack.IsBool(1)) stack.PopBool(flag);
    else if (stack.Size() > 0 && stack.IsNumber(1)) {
        int32_t n = 0;
        stack.PopS32(n);
        controller = n;
    }
    stack.Clear();
    // The hook changes the text in place, so what it leaves there is the result.
    if (g_controlTextHook) g_controlTextHook(text, controller, flag);
    stack.PushWideStringAsWidestr(text);
    return 1;
}

int get_control_specific_string(Cmd&, IStack& stack)
{
    std::wstring key;
    if (!PopKey(stack, key)) stack.Error("get_control_specific_string expects a text");
    bool flag = false;
    if (stack.Size() > 0 && stack.IsBool(1)) stack.PopBool(flag);
    stack.Clear();
    const int type = Info().controllerType;
    // The flag wins over the controller type: type 4 (touch) asks for variant 5, but with the flag
    // set for variant 1, the same as type 1 (controller). The other types ask for variant 0.
    const int variant = flag || type == 1 ? 1 : (type == 4 ? 5 : 0);
    std::wstring text;
    // When the lookup finds nothing the key itself goes back to the script. Unlike in
    // get_localised_string it is neither put into capitals nor marked as missing.
    if (qv_TextTable_GetForInput(&text, key, variant)) key = text;
    stack.PushWideStringAsWidestr(key);
    return 1;
}

int does_tag_exist(Cmd&, IStack& stack)
{
    std::wstring key;
    if (!PopKey(stack, key)) stack.Error("does_tag_exist expects a text");
    // The same capitals as in get_localised_string, so both calls ask the tables for the same tag.
    UpperCase(key);
    return PushBool(stack, qv_TextTable_Contains(key));
}

int random(Cmd&, IStack& stack)
{
    const int arguments = stack.Size();
    if (arguments == 0) {
        const int draw = qv_Rng_Draw(qv_Random_Shared());
        // Scales the draw to a fraction: 32767 gives 1.0 and 0 gives 0.0.
        return PushScalar(stack, float(draw) / 32767.0f);
    }
    if (arguments > 2) stack.Error("Invalid number of parameters");
    // The lower bound stays 1 when one argument is given: random(6) asks for (1, 6), random(3, 9)
    // for (3, 9).
    int32_t a = 1, b = 0;
    if (arguments == 1) stack.PopS32(b);
    else stack.PopS32(a).PopS32(b);
    stack.Clear();
    qvRandomGenerator& shared = qv_Random_Shared();
    // qv_RandomInt takes no generator, so the shared one is made active around the call and has to
    // be deactivated again straight after it. The form without arguments draws from the same
    // generator.
    qv_Random_Activate(shared);
    const int value = qv_RandomInt(a, b);
    qv_Random_Deactivate(shared);
    stack.PushS32(value);
    return 1;
}

// Measures the cost of an item of the focus menu: a million passes of ON_UPDATE when kind is 1,
// otherwise of Update with a step of 40. The result is the elapsed real time in milliseconds, or 0
// when no such item exists. The caller is blocked for the whole run, and the item really goes
// through all these updates.
int test(Cmd& self, IStack& stack)
{
    if (!g_developmentFunctions) stack.Error("ui:test is a development function");
    uint32_t id = 0, kind = 0;
    stack.PopU32(id);
    if (stack.Size() > 0) stack.PopU32(kind);
    stack.Clear();
    CLubeMenuStack* s = FocusStack(self);
    CLubeMenu* focus = s ? s->FocusMenu() : nullptr;
    CLubeMenuItem* item = focus ? focus->items.FindById(int32_t(id)) : nullptr;
    if (!item) {
        stack.PushS32(0);
        return 1;
    }
    lua_State* L = stack.GetLuaThread();
    // Taken from the real clock on both sides of the loop, so the difference is the time that has
    // truly passed.
    const int32_t start = qv_Time_RealMilliseconds();
    for (int pass = 0; pass < 1000000; ++pass) {
        if (kind == 1) {
            if (item->menu) item->Raise(L, CLubeMenuItem::ON_UPDATE);
        } else {
            item->Update(L, 40);
        }
    }
    stack.PushS32(qv_Time_RealMilliseconds() - start);
    return 1;
}

int set_floating_part(Cmd& self, IStack& stack)
{
    // nil clears the floating part. A part comes as an object of one of the built part classes;
    // any other value is refused (read as a part it would be read as memory it is not). A part
    // destroyed while it floats stops floating.
    if (stack.Size() == 0 || stack.IsNil(1)) {
        stack.Clear();
        self.Owner().SetFloatingPart(nullptr);
        return 0;
    }
    // The part is taken off the stack before Clear removes the arguments; null here means that the
    // value was not a part.
    CLubeMenuItemPart* part = qv_LubePart_Pop(stack);
    stack.Clear();
    if (!part) stack.Error("set_floating_part takes a part or nil");
    self.Owner().SetFloatingPart(part);
    return 0;
}

// The named set's images (or the single image of that name) are released once and required again.
int refresh_image(Cmd&, IStack& stack)
{
    if (stack.Size() == 0 || stack.IsNil(1)) {
        stack.Clear();
        return 0;
    }
    std::string name;
    stack.PopString(name);
    stack.Clear();
    LubeImageRegistry* registry = LubeImageRegistry::Get();
    if (!registry) return 0;
    // The result of ReleaseSet decides whether the name is a set. If not, it is treated as the
    // name of a single image.
    if (registry->ReleaseSet(name)) {
        registry->RequireSet(name);
    } else {
        registry->ReleaseByName(name);
        registry->RequestImage(name);
    }
    return 0;
}

int clear_floating_part(Cmd& self, IStack& stack)
{
    stack.Clear();
    self.Owner().SetFloatingPart(nullptr);
    return 0;
}

int get_source_line(Cmd&, IStack& stack)
{
    // Level 1 is used when the script gives none.
    uint32_t level = 1;
    if (stack.Size() > 0) stack.PopU32(level);
    stack.Clear();
    std::string source;
    int line = 0;
    if (qv_Lua_GetSourceInfo(int(level), stack.GetLuaThread(), &source, &line)) {
        stack.PushString(source).PushS32(line);
    } else {
        // Keeps to two results, a text and a number, so a script can take both without checking
        // first.
        stack.PushChars("not_found").PushS32(1);
    }
    return 2;
}

int get_menu(Cmd& self, IStack& stack)
{
    std::string name;
    stack.PopString(name);
    stack.Clear();
    CLuaClass<CLubeMenu>::PushOrNil(stack, self.Owner().FindListedMenu(name.c_str()));
    return 1;
}

int info(Cmd& self, IStack& stack)
{
    stack.Clear();
    // The longest text is 9 characters, up to 11 for the number, the line feed and the closing
    // zero, 22 in all, so 64 is ample.
    char text[64];
    std::snprintf(text, sizeof text, "Stacks : %d\n", int(self.Owner().StackCount()));
    stack.PushChars(text);
    return 1;
}

} // namespace

// There is one hook for the whole program: a new one replaces the old, and null switches the
// replacement off.
void CLubeCmd::SetControlTextHook(ControlTextHook hook) { g_controlTextHook = hook; }
void qv_Lube_SetDevelopmentFunctions(bool on) { g_developmentFunctions = on; }

int CLubeCmd::add_font(IStack& stack)
{
    std::string name, file;
    float width = 0, height = 0;
    // The pops must stand in the order of the script's arguments: name, file, width, height.
    stack.PopString(name).PopString(file).PopScalar(width).PopScalar(height);
    stack.Clear();
    qv_Font_Add(name.c_str(), file.c_str(), width, height);
    return 0;
}

// The plus sign turns the lambda, which captures nothing, into the plain function pointer that the
// table's third column takes. A body may hold commas only inside parentheses, as the preprocessor
// would otherwise read them as further macro arguments.
#define QV_UI(body) +[](Cmd& self, IStack& stack) -> int { (void)self; body }

// Each entry has a name, then either a member function or a free function, with null in the unused
// column; add_font is the one entry that uses the member column. The entry with a null name ends
// the table, so new entries must stand before it, in the order of the class's name table.
const LuaMethodEntry<CLubeCmd>* CLubeCmd::LuaMethods()
{
    using S = CLubeMenuStack;
    // The get_screen_ sizes and centres give the same authored values as their get_authored_
    // twins, while get_visible_ gives the screen record's visible size and get_di_visible_ that
    // size in authored units. platform_string is fixed to "PC"; virtual_platform_string and the
    // version queries follow the owner's platform, apart from is_NDS_version, which is false.
    static const LuaMethodEntry<CLubeCmd> methods[] = {
        {"create_menu", nullptr, &create_menu},
        {"create_anonymous_menu", nullptr, &create_anonymous_menu},
        {"destroy_menu", nullptr, &destroy_menu},
        {"destroy_menu_wild", nullptr, &destroy_menu_wild},
        {"push", nullptr, &OnFocusStackWithMenu<&S::Push>},
        {"pop", nullptr, &OnFocusStackGivingMenu<&S::Pop>},
        {"pop_to", nullptr, &OnFocusStackWithMenu<&S::PopTo>},
        {"pop_hidden", nullptr, &pop_hidden},
        {"pop_menu", nullptr, &OnFocusStackGivingMenu<&S::PopMenu>},
        {"push_menu", nullptr, &OnFocusStackWithMenu<&S::PushMenu>},
        {"pop_all", nullptr, &pop_all},
        {"pre_pop", nullptr, &OnFocusStackGivingMenu<&S::PrePop>},
        {"show_dialog", nullptr, &show_dialog},
        {"enable_focus_while_popping", nullptr, &enable_focus_while_popping},
        {"bring_menu_to_top", nullptr, &OnFocusStackWithMenu<&S::BringToTop>},
        {"send_menu_to_bottom", nullptr, &OnFocusStackWithMenu<&S::SendToBottom>},
        {"get_menu_at", nullptr, &get_menu_at},
        {"get_focus_menu", nullptr, &get_focus_menu},
        {"set_authored_resolution", nullptr, &set_authored_resolution},
        {"set_autoscale", nullptr, &set_autoscale},
        {"is_autoscale", nullptr, QV_UI(return PushBool(stack, Info().autoscale);)},
        {"set_verticle_scale_clamp", nullptr, &set_verticle_scale_clamp},
        {"get_screen_centre_x", nullptr, QV_UI(return PushScalar(stack, Info().authoredWidth * 0.5f);)},
        {"get_authored_centre_x", nullptr, QV_UI(return PushScalar(stack, Info().authoredWidth * 0.5f);)},
        {"get_screen_centre_y", nullptr, QV_UI(return PushScalar(stack, Info().authoredHeight * 0.5f);)},
        {"get_authored_centre_y", nullptr, QV_UI(return PushScalar(stack, Info().authoredHeight * 0.5f);)},
        {"get_screen_width", nullptr, QV_UI(return PushScalar(stack, Info().authoredWidth);)},
        {"get_authored_width", nullptr, QV_UI(return PushScalar(stack, Info().authoredWidth);)},
        {"get_screen_height", nullptr, QV_UI(return PushScalar(stack, Info().authoredHeight);)},
        {"get_authored_height", nullptr, QV_UI(return PushScalar(stack, Info().authoredHeight);)},
        {"get_screen_size", nullptr, QV_UI(return PushPair(stack, Info().authoredWidth, Info().authoredHeight);)},
        {"get_authored_size", nullptr, QV_UI(return PushPair(stack, Info().authoredWidth, Info().authoredHeight);)},
        {"get_di_visible_centre_x", nullptr, QV_UI(return PushScalar(stack, DiVisible(self).x * 0.5f);)},
        {"get_di_visible_centre_y", nullptr, QV_UI(return PushScalar(stack, DiVisible(self).y * 0.5f);)},
        {"get_di_visible_width", nullptr, QV_UI(return PushScalar(stack, DiVisible(self).x);)},
        {"get_di_visible_height", nullptr, QV_UI(return PushScalar(stack, DiVisible(self).y);)},
        {"get_di_visible_size", nullptr, QV_UI(const qvV2 v = DiVisible(self); return PushPair(stack, v.x, v.y);)},
        {"get_visible_width", nullptr, QV_UI(return PushScalar(stack, Info().visibleWidth);)},
        {"get_visible_height", nullptr, QV_UI(return PushScalar(stack, Info().visibleHeight);)},
        {"get_visible_size", nullptr, QV_UI(return PushPair(stack, Info().visibleWidth, Info().visibleHeight);)},
        {"get_is_fullscreen", nullptr, QV_UI(return PushBool(stack, !qv_Display().params.windowed);)},
        {"check_tooltips", nullptr, QV_UI(stack.Clear(); self.Owner().CheckTooltips(); return 0;)},
        {"set_screen_origin", nullptr, &set_screen_origin},
        {"get_screen_origin", nullptr, &get_screen_origin},
        {"refresh", nullptr, QV_UI(stack.Clear(); self.Owner().RefreshAll(); return 0;)},
        {"refresh_input", nullptr, &refresh_input},
        {"purge", nullptr, &purge},
        {"reset", nullptr, QV_UI(stack.Clear(); self.Owner().Reset(); return 0;)},
        {"get_time", nullptr, QV_UI(return PushScalar(stack, qv_Time_Seconds());)},
        {"get_time_MS", nullptr, QV_UI(stack.Clear(); stack.PushS32(qv_Time_Milliseconds()); return 1;)},
        {"get_frame_time", nullptr, QV_UI(return PushScalar(stack, float(qv_Time_RealFrameMilliseconds.load()) * 0.001f);)},
        {"get_frame_time_MS", nullptr, QV_UI(stack.Clear(); stack.PushS32(qv_Time_RealFrameMilliseconds.load()); return 1;)},
        {"get_time_since_start", nullptr, QV_UI(return PushScalar(stack, qv_Time_SystemSeconds());)},
        {"add_font", &CLubeCmd::add_font},
        {"create_pointer", nullptr, &create_pointer},
        {"set_pointer_screen", nullptr, &set_pointer_screen},
        {"get_pointer", nullptr, &get_pointer},
        {"set_pointer", nullptr, &set_pointer},
        {"hide_pointer", nullptr, &show_pointer<false>},
        {"show_pointer", nullptr, &show_pointer<true>},
        {"set_primary_screen", nullptr, &set_primary_screen},
        {"initialise_stacks", nullptr, &initialise_stacks},
        {"get_stack", nullptr, &get_stack},
        {"stack", nullptr, &get_stack},
        {"get_dialog_stack", nullptr, &get_dialog_stack},
        {"set_focus_stack", nullptr, &set_focus_stack},
        {"get_focus_stack", nullptr, &get_focus_stack},
        {"sd", nullptr, &dump_focus_stack<false>},
        {"dump", nullptr, &dump_focus_stack<true>},
        {"show_guide", nullptr, QV_UI(stack.Clear(); self.Owner().SetGuideShown(true); return 0;)},
        {"hide_guide", nullptr, QV_UI(stack.Clear(); self.Owner().SetGuideShown(false); return 0;)},
        {"stacks", nullptr, &stacks},
        {"is_X360_version", nullptr, QV_UI(return PushBool(stack, PlatformIs(self, "X360"));)},
        {"is_NDS_version", nullptr, QV_UI(return PushBool(stack, false);)},
        {"is_PC_version", nullptr, QV_UI(return PushBool(stack, PlatformIs(self, "PC"));)},
        {"is_PS3_version", nullptr, QV_UI(return PushBool(stack, PlatformIs(self, "PS3"));)},
        {"is_IPAD_version", nullptr, QV_UI(return PushBool(stack, PlatformIs(self, "IPAD"));)},
        {"is_ANDROID_version", nullptr, QV_UI(return PushBool(stack, PlatformIs(self, "ANDROID"));)},
        {"platform_string", nullptr, QV_UI(stack.Clear(); stack.PushChars("PC"); return 1;)},
        {"virtual_platform_string", nullptr, QV_UI(stack.Clear(); stack.PushChars(self.Owner().GetPlatformString()); return 1;)},
        {"get_locale", nullptr, QV_UI(stack.Clear(); stack.PushChars(self.Owner().GetLocale()); return 1;)},
        {"get_current_language", nullptr, QV_UI(stack.Clear(); stack.PushU32(uint32_t(self.Owner().GetLanguage())); return 1;)},
        {"is_debug", nullptr, QV_UI(return PushBool(stack, false);)},
        {"get_controller_type", nullptr, &get_controller_type},
        {"get_controller_attached", nullptr, &get_controller_attached},
        {"root_load", nullptr, &root_load},
        {"get_localised_string", nullptr, &get_localised_string},
        {"replace_controls_in_string", nullptr, &replace_controls_in_string},
        {"get_control_specific_string", nullptr, &get_control_specific_string},
        {"does_tag_exist", nullptr, &does_tag_exist},
        {"random", nullptr, &random},
        {"pix_event_begin", nullptr, &Nothing},
        {"pix_event_end", nullptr, &Nothing},
        {"refresh_image", nullptr, &refresh_image},
        {"test", nullptr, &test},
        {"dummy", nullptr, QV_UI(return PushBool(stack, true);)},
        {"dumpGFX", nullptr, &Nothing},
        {"set_floating_part", nullptr, &set_floating_part},
        {"clear_floating_part", nullptr, &clear_floating_part},
        {"get_source_line", nullptr, &get_source_line},
        {"get_menu", nullptr, &get_menu},
        {"info", nullptr, &info},
        {nullptr},
    };
    return methods;
}

#undef QV_UI

} // namespace QV
