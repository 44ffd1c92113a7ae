// The script classes of the menu system and the order in which they are registered in its script
// state. Each class's method table is filled by the code that builds the class; a class whose
// methods have not landed yet registers its metatable with its table of names, each raising
// "<class>:<method> is not available yet", so its objects exist and its face is complete.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstddef>
#include <vector>

struct lua_State;

namespace QV {

class CLube;

// The script class names in their registration order: the method-index caches and the
// animation player's method numbering rely on this order.
const char* const* qv_Lube_ClassNames(size_t& count);

// Raises "<class>:<method> is not available yet" in the script that called it.
[[noreturn]] void qv_Lube_NotAvailable(IStack& stack, const char* className, const char* method);

// The script function object: the global "ui".
class CLubeCmd : public CLuaClass<CLubeCmd> {
public:
    explicit CLubeCmd(CLube& owner) : m_owner(owner) {}
    static const char* LuaClassName() { return "QV_LuaBaseUI"; }
    static const LuaMethodEntry<CLubeCmd>* LuaMethods();
    static const char* LuaGlobalName() { return "ui"; }
    CLube& Owner() const { return m_owner; }

    // ui:add_font(name, file, width, height): registers the font file (under the font folder)
    // by name, at the size menu texts use it at; a same-named registration is replaced.
    int add_font(IStack& stack);

private:
    CLube& m_owner;
};

// The menu input object: the global "input". It keeps which controller the menus read: a
// default controller (-1: any) and a mode (-3: the controllers of the list, else the default).
class CLubeInput : public CLuaClass<CLubeInput> {
public:
    static constexpr int ANY_CONTROLLER = -1;
    static constexpr int LIST_MODE = -3;

    static const char* LuaClassName() { return "QV_LubeInput"; }
    static const LuaMethodEntry<CLubeInput>* LuaMethods();
    static const char* LuaGlobalName() { return "input"; }

    int defaultController = ANY_CONTROLLER;
    int controllerMode = LIST_MODE;
    std::vector<int> controllers;
};

// The shared services and objects published as globals beside "ui" and "input". Their own
// methods come with the subsystems that build them; here each is an object of its script class.
#define QV_LUBE_SERVICE_CLASS(Type, ScriptName)                   \
    class Type : public CLuaClass<Type> {                         \
    public:                                                       \
        static const char* LuaClassName() { return ScriptName; }  \
        static const LuaMethodEntry<Type>* LuaMethods();          \
        static const char* LuaGlobalName() { return ScriptName; } \
    }

QV_LUBE_SERVICE_CLASS(CLubeSoundInterface, "__UISoundManager");
QV_LUBE_SERVICE_CLASS(CLubeGFXInterface, "QV_CLubeGFXInterface");
QV_LUBE_SERVICE_CLASS(CLubeParticleManagerInterface, "_ParticleManager");

#undef QV_LUBE_SERVICE_CLASS

class CLubeMenu;
class IDialogNotify;

// A pile of menus on one screen: shown from bottom (first) to top (last), the popped ones still
// animating or running their pop handler, and the focus menu that takes input first. What the
// menu system asks of its stacks is here; pushing, popping, drawing and input come with the menus.
class CLubeMenuStack : public CLuaClass<CLubeMenuStack> {
public:
    static const char* LuaClassName() { return "QV_LubeMenuStack"; }
    static const LuaMethodEntry<CLubeMenuStack>* LuaMethods();
    static const char* LuaGlobalName() { return "QV_LubeMenuStack"; }

    bool HoldsMenus() const { return !shown.empty() || !popping.empty(); }
    // The focus menu, none while the stack is inactive.
    CLubeMenu* FocusMenu() const { return active ? focus : nullptr; }

    std::vector<CLubeMenu*> shown;
    std::vector<CLubeMenu*> popping; // oldest first
    CLubeMenu* focus = nullptr;
    int screen = 0;
    bool hasFocus = false; // this is the menu system's focus (or dialog) stack
    bool active = true;    // inactive: neither updated nor drawn nor given input
    IDialogNotify* notify = nullptr;
};

// Creates every class metatable of the menu system in its registration order on L, filled from
// the tables of the classes that have them.
void qv_Lube_RegisterClasses(lua_State* L);

} // namespace QV
