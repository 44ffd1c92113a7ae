// The script classes of the menu system and the order in which they are registered in its script
// state. Each class's method table is filled by the code that builds the class, in the order of
// its table of names.
#pragma once

#include "engine/script/LuaClass.h"
#include "menu/draw/LubeImageRegistry.h"
#include "menu/system/LubeInput.h"
#include "menu/system/LubeMenuStack.h"
#include "menu/system/UISoundManager.h"

#include <cstddef>
#include <string>
#include <vector>

struct lua_State;

namespace QV {

class CLube;

// The script class names in their registration order: the method-index caches and the
// animation player's method numbering rely on this order.
const char* const* qv_Lube_ClassNames(size_t& count);

// Whether "ui:test" (a timing loop for developers) runs; on in debug builds, off otherwise.
void qv_Lube_SetDevelopmentFunctions(bool on);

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

    // The game's rewriting of control placeholders in a text ("replace_controls_in_string"):
    // the text, the controller number and the flag. Without one the text stays as it is.
    using ControlTextHook = void (*)(std::wstring& text, int controller, bool flag);
    static void SetControlTextHook(ControlTextHook hook);

private:
    CLube& m_owner;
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

QV_LUBE_SERVICE_CLASS(CLubeParticleManagerInterface, "_ParticleManager");

#undef QV_LUBE_SERVICE_CLASS

// Creates every class metatable of the menu system in its registration order on L, filled from
// the tables of the classes that have them.
void qv_Lube_RegisterClasses(lua_State* L);

} // namespace QV
