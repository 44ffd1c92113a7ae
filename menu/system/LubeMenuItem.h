// CLubeMenuItem: one selectable, focusable element of a menu: its flags and identity, one root
// part that carries its transform, colour and visibility and holds the parts scripts create, and
// its script class, whose functions it calls for 23 events. A handler runs as
// handler(item, menu, values...) on the thread the caller gives; an item without a menu raises
// only "initialise". Main thread only.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/draw/ScreenLayout.h"
#include "menu/parts/MenuItemPart.h"

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;

namespace QV {

class CLube;
class CLubeMenu;
class CLubeMenuItemPart;
class CLubeInput;
class CLubeProperties;

// The script classes of menus and items: per script state, one record a class name (compared
// without regard to case) with its handler references, looked up once.
class MenuScriptClassRegistry {
public:
    static constexpr int MAX_HANDLERS = 23;
    enum Kind { ITEM = 0,
                MENU = 1 };

    static MenuScriptClassRegistry& Get();
    // The record of the class on L's state, made (its handlers looked up) when it is new.
    int FindOrAdd(lua_State* L, const char* className, int kind);
    // Looks the handlers of an existing class up again; -1 when there is none.
    int Reload(lua_State* L, const char* className);
    void ReloadAll(lua_State* L);
    int GetHandler(lua_State* L, int index, int handler) const; // reference or 0
    const char* GetClassName(lua_State* L, int index) const;    // "undefined" out of range
    bool HasClass(lua_State* L, int index) const;
    // Forgets every record of the state (its references die with it).
    void ForgetState(lua_State* L);
    size_t ClassCount(lua_State* L) const;

private:
    struct Record {
        int handlers[MAX_HANDLERS] = {};
        std::string name;
        int kind = ITEM;
    };
    struct StateRecords {
        lua_State* state = nullptr;
        std::vector<Record> records;
    };
    void LookUp(lua_State* L, Record& record);
    StateRecords* Find(lua_State* L) const;
    mutable std::vector<StateRecords> m_states;
    // The thread last asked about and its records: every handler call asks, mostly on one thread.
    mutable lua_State* m_lastThread = nullptr;
    mutable size_t m_lastIndex = 0;
};

extern const char* const kLubeItemHandlerNames[MenuScriptClassRegistry::MAX_HANDLERS];
extern const char* const kLubeMenuHandlerNames[12];

class CLubeMenuItem : public CLuaClass<CLubeMenuItem> {
public:
    static const char* LuaClassName() { return "QV_LubeMenuItem"; }
    static const LuaMethodEntry<CLubeMenuItem>* LuaMethods();
    static const char* LuaGlobalName() { return "QV_LubeMenuItem"; }

    enum Event {
        INITIALISE,
        ON_PUSH,
        ON_POP,
        ON_SELECT,
        ON_DESELECT,
        ON_BUTTON_DOWN,
        ON_BUTTON_UP,
        ON_ACTIVATE,
        ON_DEACTIVATE,
        ON_MOUSE,
        ON_MOUSE_OVER,
        ON_INPUT,
        ON_ENABLE,
        ON_DISABLE,
        ON_SIZE,
        ON_UPDATE,
        ON_REFRESH,
        ON_MESSAGE,
        ON_EVENT,
        ON_DRAG,
        ON_DROP,
        ON_DRAG_ABORT,
        ON_DRAG_TARGET,
    };

    // An item of the menu (or, with a null menu, the pointer item) of that script class on L's
    // state; a null class name raises no events.
    CLubeMenuItem(lua_State* L, CLubeMenu* menu, const char* className);
    ~CLubeMenuItem() override;
    CLubeMenuItem(const CLubeMenuItem&) = delete;
    CLubeMenuItem& operator=(const CLubeMenuItem&) = delete;

    // The definition table at the absolute index (0: none) is applied, then "initialise" is
    // raised; gives the number of its results (left above the table's index).
    int ApplyDefinition(lua_State* L, int table);
    void Update(lua_State* L, int32_t elapsedMs);
    void Render(const DrawState& parent);
    bool HandleInput(lua_State* L, CLubeInput* input);
    bool HandlePointer(lua_State* L, CLubeInput* input, const qvV2& point);
    bool ContainsPoint(const qvV2& point) const;
    void DragTo(const qvV2& point);
    void CheckPropertyWatch(CLubeProperties& properties);
    void Dump(lua_State* L);

    // Calls the handler with (item, menu) in front of the values above base on L; the results
    // replace them (their count is returned). Without a handler the values above base are dropped.
    int RaiseEvent(lua_State* L, int base, int column);
    // The same without further values; the results are dropped.
    void Raise(lua_State* L, int column);

    void Select(lua_State* L);
    void Deselect(lua_State* L);
    void Enable(lua_State* L);
    void Disable(lua_State* L);
    void Activate(lua_State* L);
    void Deactivate(lua_State* L);
    void RefreshNow(lua_State* L);
    void SetHiddenByDialog(bool dialogShown);

    // A part of the item's tree hands over one of its events (parts call this from FlushEvents
    // while the item flushes them); only the root part's direct children raise "on_event".
    void PartEvent(int32_t partId, const char* name, const char* argument);

    bool Visible() const { return rootPart->visible; }
    bool Usable() const { return selectable && enabled && Visible(); }
    CLubeMenuItemPart& Root() const { return *rootPart; }

    int32_t group = -1;
    int32_t id = -1;
    int32_t userIndex = 0;
    CLubeMenu* menu = nullptr;
    int32_t classIndex = -1;
    std::string className;
    std::string tooltip;
    std::string watchedProperty;
    bool watching = false;
    CLubeMenuItemPart* rootPart = nullptr;
    uint32_t timerMs = 0;
    int32_t neighbours[4] = {-2, -2, -2, -2}; // up, down, left, right
    bool selected = false;
    bool selectable = false;
    bool enabled = true;
    bool fixedOrder = false;
    bool dropTarget = false;
    bool refreshRequested = false;
    bool inputListener = false;
    bool inputListenerGreedy = false;
    bool mouseListener = false;
    bool mousePassive = false;
    bool hiddenFromNavigation = false;
    bool hideOnDialog = false;
    bool visibleBeforeDialog = false;
    uint32_t boundingColour = 0;
    uint8_t firstLastMarks = 0;
    bool debug = false;
    int32_t sourceLine = 0;
    std::string sourceFile;

private:
    lua_State* m_flushThread = nullptr;

    int get_item_id(IStack& stack);
    int get_index(IStack& stack);
    int is_selected(IStack& stack);
    int is_enabled(IStack& stack);
    int enable(IStack& stack);
    int disable(IStack& stack);
    int set_visible(IStack& stack);
    int is_visible(IStack& stack);
    int set_selectable(IStack& stack);
    int get_position(IStack& stack);
    int get_size(IStack& stack);
    int set_bounding_colour(IStack& stack);
    int get_group(IStack& stack);
    int is_first_item(IStack& stack);
    int is_last_item(IStack& stack);
    int refresh(IStack& stack);
    int dump(IStack& stack);
};

} // namespace QV
