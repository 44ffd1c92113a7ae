/*
 * Runs one menu system: a Lua machine for the menu scripts, the menus they create, the stacks that
 * show those menus, and a dialog stack that goes ahead of them for focus. The constructor builds
 * the machine and takes the shared services, Initialise publishes the script globals, and Shutdown
 * releases both once. A lookup by name searches the listed menus first and otherwise requires the
 * name as a script. Menus leave the lists and stacks before they are buried, and a DispatchScope
 * surrounds calls that may run handlers. Live systems are also listed globally, so dying items and
 * parts can be dropped from them.
 */
#include "menu/system/Lube.h"

#include "engine/input/ControlMappings.h"
#include "engine/render/TextObject.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaState.h"
#include "engine/system/Language.h"
#include "engine/system/Log.h"
#include "engine/system/Thread.h"
#include "menu/draw/AssetFolders.h"
#include "menu/draw/LubeScreenInfo.h"
#include "menu/draw/MenuDraw.h"
#include "menu/motion/AnimationDataManager.h"
#include "menu/parts/LubeMIPLineEdit.h"
#include "menu/parts/MenuItemPart.h"
#include "menu/system/LubeClasses.h"
#include "menu/system/LubeMenu.h"
#include "menu/system/LubeMenuItem.h"
#include "menu/system/LubeServices.h"
#include "menu/system/PropertyManager.h"

#include <lua.hpp>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

namespace QV {

namespace {

// Every entry of the menu system comes from the main thread; loading threads post to it.
inline void AssertMainThread() { assert(qv_Thread_IsMainThread()); }

// The entry with a null name ends each of these tables; RegisterEnumTable has no count and stops
// there.
const LubeEnumEntry kTextAlignment[] = {
    {"top_left", 0},
    {"top_right", 1},
    {"bottom_left", 2},
    {"bottom_right", 3},
    {"centre", 4},
    {"left", 5},
    {"right", 6},
    {"top", 7},
    {"bottom", 8},
    {nullptr, 0},
};
// A part whose mode is 9 takes its parent's, so "none" means inherit and is not the same as
// "normal".
const LubeEnumEntry kBlendMode[] = {
    {"normal", 0},
    {"additive", 1},
    {"modulate", 2},
    {"modulate_x2", 6},
    {"subtractive", 3},
    {"none", 9},
    {nullptr, 0},
};
const LubeEnumEntry kPixelShader[] = {
    {"default", 0},
    {"gradient_alpha_mask", 43},
    {"monochrome_fader", 45},
    {"monochrome_fader_alpha_mask", 46},
    {"chrome_edge", 62},
    {nullptr, 0},
};
// Rows are looked up by name once in Lua, so their order is free, but the numbers are what scripts
// hand back and must stay as they are.
const LubeEnumEntry kTransition[] = {
    {"none", 0},
    {"linear", 1},
    {"ease_in", 3},
    {"ease_out", 4},
    {"bounce", 7},
    {"ease_arc", 9},
    {"ease_lob", 10},
    {"audio_envelope", 8},
    {"ease_out_in", 5},
    {"ease_in_out", 6},
    {"sine_wave", 11},
    {"square_wave", 12},
    {"ease_sine", 13},
    {"delay", 14},
    {nullptr, 0},
};
// These numbers do not match text_alignment: "centre" is 13 here and 4 there, so a script must
// take the value from the table that belongs to the property.
const LubeEnumEntry kAnchor[] = {
    {"none", 0},
    {"top_left", 9},
    {"top", 10},
    {"top_right", 11},
    {"left", 12},
    {"centre", 13},
    {"right", 14},
    {"bottom_left", 15},
    {"bottom", 16},
    {"bottom_right", 17},
    {nullptr, 0},
};

constexpr const char* kScriptRoot = "#LUBE";

} // namespace

namespace {
// The live menu systems, told when an item or part tree dies wherever it is freed.
std::vector<CLube*>& LiveSystems()
{
    // A static inside the function is built on first use, so the list exists before the first
    // CLube registers, even one constructed during static initialisation.
    static std::vector<CLube*> live;
    return live;
}
} // namespace

// Must be called while the item's part tree is still intact, because ForgetItem walks that tree to
// see whether it holds the floating part.
void qv_Lube_ItemDying(const CLubeMenuItem* item)
{
    for (CLube* lube : LiveSystems()) lube->ForgetItem(item);
}

void qv_Lube_PartDying(const CLubeMenuItemPart* part)
{
    for (CLube* lube : LiveSystems())
        if (lube->FloatingPart() == part) lube->SetFloatingPart(nullptr);
    // Done once, outside the loop, since the line edit's text part is tracked by the class and not
    // by a menu system.
    CLubeMIPLineEdit::ForgetTextPart(part);
}

// Searches from the newest system back and returns the first input found. A system has one only
// between Initialise and Shutdown, so an uninitialised newer system is passed over; null means no
// system has input.
CLubeInput* qv_Lube_CurrentInput()
{
    for (auto it = LiveSystems().rbegin(); it != LiveSystems().rend(); ++it)
        if (CLubeInput* input = (*it)->Input()) return input;
    return nullptr;
}

CLube::CLube()
{
    // Registered before anything else is built, so a part or item that dies from here on is
    // reported to this system.
    LiveSystems().push_back(this);
    m_properties = std::make_unique<CLubeProperties>();
    m_tooltip = std::make_unique<CLubeProperties>();
    qv_Lube_AcquireScreenInfo();
    m_dialogStack = std::make_unique<CLubeMenuStack>();
    m_dialogStack->notify = this;
    m_stacks.push_back(std::make_unique<CLubeMenuStack>());
    BuildLuaState();
}

CLube::~CLube()
{
    Shutdown();
    // Unlisted only after Shutdown, because the trees freed there still report their dying items
    // and parts through the live list.
    LiveSystems().erase(std::remove(LiveSystems().begin(), LiveSystems().end(), this), LiveSystems().end());
    qv_Lube_ReleaseScreenInfo();
}

// Services are acquired before the machine is made, and the particles last because they need the
// finished machine.
void CLube::BuildLuaState()
{
    // The fonts, the animation data, the sound, the class registry and the image sets, shared
    // with every other menu system.
    qv_LubeServices_AcquireFirst();
    // Remembers that a release is owed; Shutdown tests and clears it so the shared count drops
    // once for this system.
    m_holdsServices = true;
    // The menu scripts' own machine, sandboxed and budgeted as the card scripts' machines are.
    m_state = std::make_unique<CLua>();
    qv_Lube_RegisterClasses(m_state->Thread());
    m_context = CLua::CLuaFromState(*m_state);
    // The machine and the context each have a module cache, so the alias is set on both for script
    // names to resolve alike.
    m_state->ModuleCache().SetFolderAlias(kScriptRoot);
    m_context->ModuleCache().SetFolderAlias(kScriptRoot);
    qv_LubeServices_AcquireParticles(m_state.get());
}

// Must be called before Initialise, which reads the pair once to name the CONTROL_ globals. A null
// function falls back to the engine's own.
void CLube::SetControlSource(ControlCount count, ControlName name)
{
    m_controlCount = count;
    m_controlName = name;
}

// A null object is published as nil, so the global is overwritten rather than left with an earlier
// value and a script can test for a missing service.
template <class T>
void CLube::PublishObject(const char* global, T* object)
{
    lua_State* L = m_state->Thread();
    if (object) CLuaClass<T>::Push(L, object);
    else lua_pushnil(L);
    lua_setglobal(L, global);
}

// Needs the machine from BuildLuaState and does nothing without it. The Lua stack height is noted
// first and restored at the end, so nothing pushed in between is left behind.
void CLube::Initialise()
{
    AssertMainThread();
    if (!m_state) return;
    lua_State* L = m_state->Thread();
    const int top = lua_gettop(L);
    m_cmd = std::make_unique<CLubeCmd>(*this);
    PublishObject("ui", m_cmd.get());
    m_input = std::make_unique<CLubeInput>();
    PublishObject("input", m_input.get());

    RegisterEnumTable("text_alignment", kTextAlignment);
    RegisterEnumTable("blend_mode", kBlendMode);
    RegisterEnumTable("pixel_shader", kPixelShader);
    RegisterEnumTable("transition", kTransition);
    RegisterEnumTable("anchor", kAnchor);

    PublishObject("sound", qv_LubeService_Sound());
    PublishObject("graphics", qv_LubeService_Graphics());
    PublishObject("dlg", m_dialogStack.get());
    LubeAnimationDataManager* animation = LubeAnimationDataManager::Get();
    PublishObject("animation_data", animation ? &animation->ScriptObject() : nullptr);
    CLubeProperties::Push(L, m_properties.get());
    lua_setglobal(L, "properties");
    PublishObject("pms", qv_LubeService_Particles());

    // The read-only tooltip table, reached by scripts as properties.tooltip.
    m_properties->GetProperty("tooltip")->SetTable(m_tooltip.get());
    // Both values are written before the table is made read-only.
    m_tooltip->GetProperty("active")->SetBool(false);
    m_tooltip->GetProperty("tag")->SetText("No tip");
    m_tooltip->SetReadOnly(true);

    // Controls in index order up to the first one without a name.
    const ControlCount count = m_controlCount ? m_controlCount : &qv_Control_Count;
    const ControlName nameOf = m_controlName ? m_controlName : &qv_Control_ControlName;
    const int controls = count();
    for (int i = 0; i < controls; ++i) {
        const char* name = nameOf(i);
        // Stops rather than skips: with names A, B, an empty one and D, scripts get CONTROL_A = 0
        // and CONTROL_B = 1, and D gets no global.
        if (!name || !*name) break;
        SetScriptGlobal(("CONTROL_" + std::string(name)).c_str(), uint32_t(i));
    }
    lua_settop(L, top);
}

// The destructor calls this too, so the flag makes a second call do nothing. Menus go first while
// the machine still runs, then the registry's record of it, then garbage, then the shared
// services, and the machine itself last.
void CLube::Shutdown()
{
    if (m_shutDown) return;
    m_shutDown = true;
    {
        CLubeMenu::DispatchScope dispatch; // nothing is freed under a running handler
        for (auto& stack : m_stacks) stack->Clear();
        m_dialogStack->Clear();
        PurgeMenus();
        m_floatingPart = nullptr;
    }
    // Has to come before m_state is reset, since the registry identifies the machine by its
    // thread.
    if (m_state) MenuScriptClassRegistry::Get().ForgetState(m_state->Thread());
    if (m_holdsServices) {
        qv_FontList_Clear();
        if (LubeAnimationDataManager* animation = LubeAnimationDataManager::Get()) animation->FlushAll();
    }
    // The globals metatable is taken off before collecting, as in Reset.
    if (m_context) {
        m_context->RemoveGlobalsMetatable();
        m_context->CollectGarbage();
    }
    // Each shared service is freed by the shut-down that drops its count to zero.
    if (m_holdsServices) {
        qv_LubeServices_Release();
        m_holdsServices = false;
    }
    m_focusStack = m_previousFocus = nullptr;
    m_cmd.reset();
    m_input.reset();
    // The context was made from m_state, so it is let go first.
    m_context.reset();
    m_state.reset();
}

// Drops cached names and animation data and collects garbage but keeps the menus, the stacks and
// the machine. The globals metatable is off only during the collection and is put back for the
// scripts that run next.
void CLube::Reset()
{
    AssertMainThread();
    m_failedNames.clear();
    if (LubeAnimationDataManager* animation = LubeAnimationDataManager::Get()) animation->FlushAll();
    if (!m_context) return;
    m_context->RemoveGlobalsMetatable();
    m_context->CollectGarbage();
    m_context->InstallGlobalsMetatable();
}

void CLube::CollectGarbage()
{
    AssertMainThread();
    if (m_context) m_context->CollectGarbage();
    if (m_state) m_state->CollectGarbage();
}

bool CLube::RunScript(const char* name)
{
    AssertMainThread();
    // Whatever the scripts free while they run is freed when they are done.
    CLubeMenu::DispatchScope dispatch;
    if (!m_context || !name) return false;
    // Layouts and asset folders are brought up to date first, so the script starts with those of
    // the current viewports.
    ComputeLayouts();
    qv_Lube_SelectAllAssetFolders();
    // dofile runs protected under one instruction budget; a failure is reported with its
    // traceback by the machine and the menu system goes on.
    return m_context->DoFile(name) == 0;
}

// Builds a Lua table from name to number and stores it as a global. With kBlendMode under
// "blend_mode", a script reading blend_mode.modulate_x2 gets 6.
void CLube::RegisterEnumTable(const char* name, const LubeEnumEntry* entries)
{
    if (!name || !entries || !m_state) return;
    lua_State* L = m_state->Thread();
    lua_newtable(L);
    for (const LubeEnumEntry* e = entries; e->name; ++e) {
        lua_pushinteger(L, e->value);
        // lua_setfield pops the value just pushed, so the table is at -2 here and back on top for
        // the next entry.
        lua_setfield(L, -2, e->name);
    }
    lua_setglobal(L, name);
}

void CLube::SetScriptGlobal(const char* name, uint32_t value)
{
    if (!name || !m_state) return;
    lua_State* L = m_state->Thread();
    // Pushed as a Lua number and not as a signed integer, so values with the top bit set stay
    // positive.
    lua_pushnumber(L, lua_Number(value));
    lua_setglobal(L, name);
}

// The centre is derived here and must change with the size: 1280 by 720 gives a centre of 640,
// 360. Nothing is stored when there is no screen info.
void CLube::SetAuthoredResolution(int width, int height)
{
    LubeScreenInfo* info = qv_Lube_ScreenInfo();
    if (!info) return;
    info->authoredWidth = float(width);
    info->authoredHeight = float(height);
    info->authoredCentreX = float(width) * 0.5f;
    info->authoredCentreY = float(height) * 0.5f;
}

void CLube::SetPlatformString(const char* text) { m_platform = text ? text : ""; }
const char* CLube::GetPlatformString() const { return m_platform.c_str(); }

// Like the other input setters, this has no effect before Initialise creates m_input or after
// Shutdown frees it; the value is not kept for later.
void CLube::SetInputController(int index)
{
    if (m_input) m_input->defaultController = index;
}

void CLube::SetInputControllerMode(int value)
{
    if (m_input) m_input->controllerMode = value;
}

void CLube::ClearControllers()
{
    if (m_input) m_input->controllers.clear();
}

void CLube::AddController(int id)
{
    if (m_input) m_input->controllers.push_back(id);
}

int CLube::GetInputController() const { return m_input ? m_input->defaultController : CLubeInput::ANY_CONTROLLER; }

int CLube::GetControllerType() const
{
    const LubeScreenInfo* info = qv_Lube_ScreenInfo();
    return info ? info->controllerType : 0;
}

// Valid only while the context exists, that is from construction until Shutdown; unlike its
// neighbours it cannot report a missing one.
IStack& CLube::GetScriptStack() { return m_context->State(); }

void CLube::RaiseEvent(const char* module, const char* name)
{
    AssertMainThread();
    // Whatever the scripts free while they run is freed when they are done.
    CLubeMenu::DispatchScope dispatch;
    if (!m_context || !module || !name) return;
    IStack& stack = m_context->State();
    stack.CallModuleFunction(module, name);
    // Drops any results the function left, so they do not pile up or reach the next call.
    stack.Clear();
}

// Splits the path at its last dot: "a.b.c" calls function c of module "a.b", while "start" has no
// dot and is called as a global.
void CLube::CallScriptFunction(const char* path)
{
    AssertMainThread();
    // Whatever the scripts free while they run is freed when they are done.
    CLubeMenu::DispatchScope dispatch;
    if (!m_context || !path) return;
    IStack& stack = m_context->State();
    const std::string text = path;
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos) stack.CallGlobal(path);
    else stack.CallModuleFunction(text.substr(0, dot).c_str(), text.substr(dot + 1).c_str());
    stack.Clear();
}

void CLube::SetScriptOwner(void* owner) { m_scriptOwner = owner; }
void* CLube::GetScriptOwner() const { return m_scriptOwner; }

bool CLube::ToggleGuide()
{
    m_guideShown = !m_guideShown;
    return m_guideShown;
}

void CLube::EnterLayoutEditMode()
{
    if (LubeScreenInfo* info = qv_Lube_ScreenInfo()) info->layoutEditMode = true;
}

void CLube::LeaveLayoutEditMode()
{
    if (LubeScreenInfo* info = qv_Lube_ScreenInfo()) info->layoutEditMode = false;
}

bool CLube::IsLayoutEditMode() const
{
    const LubeScreenInfo* info = qv_Lube_ScreenInfo();
    return info && info->layoutEditMode;
}

// Only the viewport pointers are copied, so the viewports must outlive their use here;
// ComputeLayouts reads them again on each call. Origins go back to zero, so SetScreenOrigin has to
// follow this call. A null or empty list keeps the previous screens.
void CLube::SetScreens(const LubeViewport* const* viewports, unsigned count)
{
    if (!viewports || count == 0) return;
    m_viewports.assign(viewports, viewports + count);
    m_origins.assign(count, qvV2{0.0f, 0.0f});
    m_layouts.assign(count, ScreenLayout{});
}

void CLube::SetScreenOrigin(unsigned index, unsigned x, unsigned y)
{
    if (index < m_origins.size()) m_origins[index] = qvV2{float(x), float(y)};
}

// The two clamps exclude each other: turning one on turns the other off, but turning one off
// leaves the other as it was, so both can be off.
void CLube::SetVerticalScaleClamp(bool on)
{
    m_verticalClamp = on;
    if (on) m_horizontalClamp = false;
}

void CLube::SetHorizontalScaleClamp(bool on)
{
    m_horizontalClamp = on;
    if (on) m_verticalClamp = false;
}

bool CLube::ComputeLayouts()
{
    bool changed = false;
    for (size_t i = 0; i < m_viewports.size(); ++i) {
        const LubeViewport* viewport = m_viewports[i];
        // A null viewport is skipped without closing the gap, so viewports, origins and layouts
        // keep sharing one index.
        if (!viewport) continue;
        // The compound assignment always evaluates its right side, so later screens are still
        // computed after one has changed.
        changed |= ComputeScreenLayout(viewport->width, viewport->height, m_origins[i], m_layouts[i], m_horizontalClamp,
                                       m_verticalClamp, viewport->aspect);
    }
    return changed;
}

IProperties& CLube::GetUserProperties() { return *m_properties; }
IProperty* CLube::LookupUserProperty(const char* name) { return m_properties->LookupProperty(name); }
void CLube::RemoveUserProperty(const char* name) { m_properties->RemoveProperty(name); }
IProperty* CLube::GetUserProperty(const char* name) { return m_properties->GetProperty(name); }

// Matches either the display name or the source file. Menus marked for deletion are passed over,
// so a new menu can take the name before the old one is freed; anonymous menus are not searched.
CLubeMenu* CLube::FindListedMenu(const char* name) const
{
    if (!name) return nullptr;
    for (CLubeMenu* menu : m_menus) {
        if (menu->markedForDeletion) continue;
        if (std::strcmp(menu->DisplayName(), name) == 0 || (!menu->sourceFile.empty() && menu->sourceFile == name))
            return menu;
    }
    return nullptr;
}

// Tries the listed menus, then the failed names, and only then runs the script and searches again.
// A call can therefore execute script code and create menus, not just look one up.
CLubeMenu* CLube::FindLubeMenu(const char* name)
{
    AssertMainThread();
    if (!name || !m_context) return nullptr;
    if (CLubeMenu* menu = FindListedMenu(name)) return menu;
    // Menu scripts make their menus when they are required; a name that made none is not
    // required again every frame.
    if (m_failedNames.count(name)) return nullptr;
    CLubeMenu::DispatchScope dispatch;
    m_context->Require(name);
    CLubeMenu* menu = FindListedMenu(name);
    if (!menu) m_failedNames.insert(name);
    return menu;
}

IMenu* CLube::FindMenu(const char* name) { return FindLubeMenu(name); }

lua_State* CLube::PassThread() const { return m_context ? m_context->Thread() : nullptr; }

// A table whose name matches a listed menu reinitialises that menu in place, so pointers held by
// stacks stay good. A name that is not a string counts as no name and always makes a new menu.
CLubeMenu* CLube::CreateMenu(lua_State* L, const char* className, int table)
{
    std::string name;
    lua_getfield(L, table, "name");
    if (lua_type(L, -1) == LUA_TSTRING) name = lua_tostring(L, -1);
    lua_pop(L, 1);
    if (CLubeMenu* existing = name.empty() ? nullptr : FindListedMenu(name.c_str())) {
        existing->Reinitialise(L, className, table);
        return existing;
    }
    auto* menu = new CLubeMenu(*this, L, className, table);
    m_menus.push_back(menu);
    // Lets the name be required again if this menu is later deleted.
    m_failedNames.erase(menu->DisplayName());
    return menu;
}

// Kept in a list of its own, which name lookup does not search but marking, purging and dialog
// notices still cover.
CLubeMenu* CLube::CreateAnonymousMenu(lua_State* L, const char* className, int table)
{
    auto* menu = new CLubeMenu(*this, L, className, table);
    menu->anonymous = true;
    m_anonymous.push_back(menu);
    return menu;
}

// Only sets the flag; the menu stays on its stacks until DeleteMarkedMenus collects it.
void CLube::MarkForDeletion(CLubeMenu* menu)
{
    if (menu) menu->markedForDeletion = true;
}

// Compares the names in package.loaded with a Lua pattern and marks the listed menu of each
// matching module. The names are copied out first, so no matching runs while the table is being
// traversed.
void CLube::DestroyMenusMatching(const char* pattern)
{
    if (!pattern || !m_context) return;
    m_failedNames.clear();
    lua_State* L = PassThread();
    const int top = lua_gettop(L);
    std::vector<std::string> names;
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) lua_getfield(L, -1, "loaded");
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            // Pops the value and leaves the key for the next lua_next. The type test below matters
            // because lua_tostring would turn a number key into a string in place and upset the
            // traversal.
            lua_pop(L, 1);
            if (lua_type(L, -1) == LUA_TSTRING) names.push_back(lua_tostring(L, -1));
        }
    }
    lua_settop(L, top);
    for (const std::string& module : names) {
        lua_getglobal(L, "string");
        lua_getfield(L, -1, "find");
        lua_pushstring(L, module.c_str());
        lua_pushstring(L, pattern);
        // string.find gives nil for no match, and a malformed pattern makes the call fail; both
        // count as not matched.
        const bool matched = qv_Lua_PCall(L, 2, 1, 0) == 0 && !lua_isnil(L, -1);
        lua_settop(L, top);
        if (matched) MarkForDeletion(FindListedMenu(module.c_str()));
    }
}

// The lists are emptied into a local one first, so anything reached while the menus are buried
// finds no half-freed entries. Stacks are cleared before burying for the same reason.
void CLube::PurgeMenus()
{
    std::vector<CLubeMenu*> menus;
    menus.swap(m_menus);
    menus.insert(menus.end(), m_anonymous.begin(), m_anonymous.end());
    m_anonymous.clear();
    for (auto& stack : m_stacks) stack->Clear();
    m_dialogStack->Clear();
    for (CLubeMenu* menu : menus) CLubeMenu::Bury(menu);
    if (m_input) m_input->DestroyPointerItem();
}

void CLube::DeleteMarkedMenus()
{
    std::vector<CLubeMenu*> marked;
    auto split = [&](std::vector<CLubeMenu*>& list) {
        for (auto it = list.begin(); it != list.end();) {
            // erase returns the next element, so the iterator advances only when nothing was
            // removed.
            if ((*it)->markedForDeletion) marked.push_back(*it), it = list.erase(it);
            else ++it;
        }
    };
    split(m_menus);
    split(m_anonymous);
    for (CLubeMenu* menu : marked) {
        // Taken off every stack first, the inactive ones and the dialog stack included.
        for (auto& stack : m_stacks) stack->Remove(menu);
        m_dialogStack->Remove(menu);
        // Logged before Bury, after which the menu may no longer be used.
        qv_DebugPrintf("CLubeMenus::deleteMarkedMenus() %s /n\n", menu->DisplayName());
        CLubeMenu::Bury(menu);
    }
}

// Removes the pointer from both lists and the stacks by address alone and deletes nothing.
void CLube::ForgetMenu(const CLubeMenu* menu)
{
    m_menus.erase(std::remove(m_menus.begin(), m_menus.end(), menu), m_menus.end());
    m_anonymous.erase(std::remove(m_anonymous.begin(), m_anonymous.end(), menu), m_anonymous.end());
    for (auto& stack : m_stacks) stack->Remove(menu);
    if (m_dialogStack) m_dialogStack->Remove(menu);
}

namespace {
// Depth-first search by address; the root itself counts as held, and a null root holds nothing.
bool TreeHolds(const CLubeMenuItemPart* root, const CLubeMenuItemPart* part)
{
    if (!root) return false;
    if (root == part) return true;
    for (const CLubeMenuItemPart* child : root->Children())
        if (TreeHolds(child, part)) return true;
    return false;
}
} // namespace

void CLube::ForgetItem(const CLubeMenuItem* item)
{
    if (!item) return;
    if (m_editedItem == item) m_editedItem = nullptr;
    if (m_input) m_input->ForgetItem(item);
    // The floating part may be any part of the item's tree: it must not outlive the item.
    if (m_floatingPart && TreeHolds(item->rootPart, m_floatingPart)) m_floatingPart = nullptr;
}

void CLube::ReloadScripts()
{
    AssertMainThread();
    // Whatever the scripts free while they run is freed when they are done.
    CLubeMenu::DispatchScope dispatch;
    if (!m_context) return;
    qv_Lube_SelectAllAssetFolders();
    // An edited script may now make the menu it failed to make before, so each name gets another
    // try.
    m_failedNames.clear();
    // "types" may load as true rather than a table: clearing it is harmless either way.
    m_context->UnloadAndCollect("types");
    // Loaded again before the classes, so that they are rebuilt against the new "types".
    m_context->Require("types");
    MenuScriptClassRegistry::Get().ReloadAll(PassThread());
}

// Refreshes the language code before returning it.
const char* CLube::GetLocale() const
{
    qv_UpdateLanguageCode();
    return qv_CurrentLanguageCode();
}

int CLube::GetLanguage() const { return qv_CurrentLanguage(); }

// ---- stacks ---------------------------------------------------------------------------------------

void CLube::InitialiseStacks(unsigned count)
{
    AssertMainThread();
    // At least one stack is needed, as the first one receives the focus below.
    if (count == 0) count = 1;
    // Focus is dropped while the old stack still exists, so its loss is handled and m_focusStack
    // never points at a freed stack.
    SetFocusStackTo(nullptr);
    if (CLubeMenu::InDispatch()) {
        // A handler asked for new stacks while the dispatch that called it still walks the old
        // ones: they are emptied now and freed when the next update starts.
        for (auto& stack : m_stacks) {
            stack->Clear();
            stack->active = false;
            m_retiredStacks.push_back(std::move(stack));
        }
    }
    // After a move to the retired list only empty pointers are left here; outside a dispatch this
    // is what frees the old stacks.
    m_stacks.clear();
    for (unsigned i = 0; i < count; ++i) m_stacks.push_back(std::make_unique<CLubeMenuStack>());
    SetFocusStackTo(m_stacks.front().get());
    m_previousFocus = m_focusStack;
}

// Returns null for an index out of range. The sign is tested before the cast, which would turn -1
// into a huge value.
CLubeMenuStack* CLube::Stack(int index) const
{
    return index >= 0 && size_t(index) < m_stacks.size() ? m_stacks[size_t(index)].get() : nullptr;
}

// The old stack loses focus before the new one gains it, and m_focusStack still names the old one
// while it does. Setting the same stack again raises nothing. Without a script thread only the
// flags change.
void CLube::SetFocusStackTo(CLubeMenuStack* stack)
{
    if (stack == m_focusStack) return;
    lua_State* L = PassThread();
    CLubeMenu::DispatchScope dispatch;
    if (m_focusStack) {
        if (L) m_focusStack->SetHasFocus(L, false);
        else m_focusStack->hasFocus = false;
    }
    m_focusStack = stack;
    if (m_focusStack) {
        if (L) m_focusStack->SetHasFocus(L, true);
        else m_focusStack->hasFocus = true;
    }
}

// An active dialog stack that holds menus comes before the focus stack, whose m_focusStack setting
// is left alone. The result may be null.
CLubeMenuStack* CLube::FocusCandidate() const
{
    if (m_dialogStack->HoldsMenus() && m_dialogStack->active) return m_dialogStack.get();
    return m_focusStack;
}

bool CLube::IsFocusStackActive() const { return m_focusStack && m_focusStack->HoldsMenus() && m_focusStack->active; }
bool CLube::HasFocusMenu() const { return m_focusStack && m_focusStack->active && m_focusStack->focus; }
bool CLube::IsDialogActive() const { return m_dialogStack->HoldsMenus() && m_dialogStack->active; }

// Looks at the dialog stack and stack 0 only; menus popping on other stacks do not count.
bool CLube::IsAnyPopping() const
{
    if (!m_dialogStack->popping.empty() && m_dialogStack->active) return true;
    const CLubeMenuStack* first = Stack(0);
    return first && !first->popping.empty() && first->active;
}

bool CLube::IsPointerActive() const { return m_input && m_input->IsActivePointerActive(); }

void CLube::SetFocusStack(int index)
{
    if (CLubeMenuStack* stack = Stack(index)) SetFocusStackTo(stack);
}

// Returns -1 when no stack has focus or the focused one is not in the list.
int CLube::GetFocusStackIndex() const
{
    for (size_t i = 0; i < m_stacks.size(); ++i)
        if (m_stacks[i].get() == m_focusStack) return int(i);
    return -1;
}

// Goes through FindLubeMenu, so asking about a menu that is not loaded can run its script.
bool CLube::IsFocusMenu(const char* name)
{
    CLubeMenu* menu = FindLubeMenu(name);
    CLubeMenu* focus = m_focusStack ? m_focusStack->FocusMenu() : nullptr;
    return menu == focus;
}

const char* CLube::GetFocusMenuName() const
{
    CLubeMenu* focus = m_focusStack ? m_focusStack->FocusMenu() : nullptr;
    return focus ? focus->DisplayName() : nullptr;
}

// The menu is looked up before the index is checked, so its script may be loaded even when the
// push fails and null is returned.
IMenu* CLube::PushMenuOnStack(const char* name, int index)
{
    CLubeMenu::DispatchScope dispatch;
    CLubeMenu* menu = FindLubeMenu(name);
    CLubeMenuStack* stack = Stack(index);
    if (!menu || !stack) return nullptr;
    stack->Push(PassThread(), menu);
    return menu;
}

IMenu* CLube::PushMenuByName(const char* name)
{
    CLubeMenu::DispatchScope dispatch;
    CLubeMenu* menu = FindLubeMenu(name);
    if (!menu || !m_focusStack) return nullptr;
    m_focusStack->Push(PassThread(), menu);
    return menu;
}

void CLube::ShowDialogMenu(lua_State* L, CLubeMenu* menu)
{
    if (!menu) return;
    CLubeMenu::DispatchScope dispatch;
    // Raised before the push, so the menu's handler runs while it is not yet on the dialog stack
    // by this call.
    menu->Raise(L, CLubeMenu::ON_DIALOG);
    m_dialogStack->Push(L, menu);
}

bool CLube::ShowDialog(const char* name)
{
    CLubeMenu::DispatchScope dispatch;
    CLubeMenu* menu = FindLubeMenu(name);
    // Clears what the lookup may have left on the script stack, whether or not a menu was found.
    if (m_context) m_context->State().Clear();
    if (!menu) return false;
    ShowDialogMenu(PassThread(), menu);
    return true;
}

// Also makes each stack active again, so one that was switched off can show menus after this. The
// dialog stack is handled by PopAllDialogs.
void CLube::PopAllStacks()
{
    CLubeMenu::DispatchScope dispatch;
    for (auto& stack : m_stacks) {
        stack->PopAll(PassThread());
        stack->active = true;
    }
}

void CLube::PopAllDialogs()
{
    CLubeMenu::DispatchScope dispatch;
    m_dialogStack->PopAll(PassThread());
    m_dialogStack->active = true;
}

void CLube::PopAllOnStack(int index)
{
    CLubeMenu::DispatchScope dispatch;
    if (CLubeMenuStack* stack = Stack(index)) {
        stack->PopAll(PassThread());
        stack->active = true;
    }
}

// Only sets a request flag on the shown menus; no refresh happens inside this call.
void CLube::RefreshAll()
{
    for (CLubeMenu* menu : m_dialogStack->shown) menu->refreshRequested = true;
    for (auto& stack : m_stacks)
        for (CLubeMenu* menu : stack->shown) menu->refreshRequested = true;
}

void CLube::DialogStateChanged()
{
    // An inactive dialog stack counts as no dialog, even if it still shows menus.
    const bool up = !m_dialogStack->shown.empty() && m_dialogStack->active;
    if (up == m_dialogActive) return;
    // Stored before the menus are told, so a nested call made meanwhile compares against the new
    // state and returns.
    m_dialogActive = up;
    // Items that hide under dialogs hide or come back, in every menu.
    for (CLubeMenu* menu : m_menus) menu->SetDialogShown(up);
    for (CLubeMenu* menu : m_anonymous) menu->SetDialogShown(up);
}

// ---- property listeners ---------------------------------------------------------------------------

void CLube::AddPropertyListener(IPropertyListener* listener)
{
    if (listener) m_listeners.insert(listener);
}

void CLube::RemovePropertyListener(IPropertyListener* listener) { m_listeners.erase(listener); }

void CLube::SetPropertyListenersEnabled(bool on)
{
    // Going from off to on discards changes made while listeners were off, so they are not
    // reported late. Enabling again when already on keeps the pending ones.
    if (on && !m_listenersEnabled) m_properties->ClearChanged();
    m_listenersEnabled = on;
}

} // namespace QV
