#include "menu/LubeClasses.h"

#include "engine/script/LuaObjectCache.h"
#include "menu/AnimationDataManager.h"
#include "menu/PropertyManager.h"

#include <lua.hpp>

#include <cstring>

namespace QV {

namespace {

// Registration order of the menu classes. The classes after the dialog stack follow the menu,
// the item, the part base and the nineteen kinds of parts with the data manager among them.
const char* const kClassNames[] = {
    "QV_LuaBaseUI",
    "QV_LubeInput",
    "__UISoundManager",
    "QV_CLubeGFXInterface",
    "_ParticleManager",
    "QV_CLubePropertyManager",
    "QV_LubeMenuStack",
    "QV_LubeMenu",
    "QV_LubeMenuItem",
    "QV_LuaMIPBase",
    "QV_LubeMIPText",
    "QV_LubeMIPFrame",
    "QV_LubeMIPGraphic",
    "QV_LubeMIPTextGraphic",
    "QV_CLubeMIPVideoChatGraphic",
    "QV_LubeMIPModel",
    "QV_LubeMIPAnimation",
    "QV_LubeMIPParticleEffect",
    "QV_LubeMIPDataManager",
    "QV_LubeMIPAudio",
    "QV_LubeMIPPositionReporter",
    "QV_LubeMIPMenuContainer",
    "QV_LubeMIPBar",
    "QV_LubeMIPPoly",
    "QV_LubeMIPPolyShape",
    "QV_LubeMIPLineEdit",
    "QV_LubeMIPLubeAnimationPlayer",
    "QV_LubeMIPLubeAnimationTweener",
    "QV_LubeMIPCustomContainer",
    "QV_LubeMIPTimer",
};

template <class T>
void FillFromTable(lua_State* L)
{
    qv_Lua_GetClassMetatable(L, LuaClassTraits<T>::Name());
    CLuaClass<T>::FillMetatable(L);
}

// A class without methods yet still answers ":" calls through its "__index" table, so a
// script sees nil for an unknown method rather than an error about indexing.
void FillEmpty(lua_State* L, const char* name)
{
    qv_Lua_GetClassMetatable(L, name);
    lua_newtable(L);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
}

} // namespace

const char* const* qv_Lube_ClassNames(size_t& count)
{
    count = sizeof(kClassNames) / sizeof(kClassNames[0]);
    return kClassNames;
}

void qv_Lube_NotAvailable(IStack& stack, const char* className, const char* method)
{
    stack.Error("%s:%s is not available yet", className ? className : "?", method ? method : "?");
}

const LuaMethodEntry<CLubeCmd>* CLubeCmd::LuaMethods()
{
    static const LuaMethodEntry<CLubeCmd> methods[] = {{nullptr}};
    return methods;
}

const LuaMethodEntry<CLubeInput>* CLubeInput::LuaMethods()
{
    static const LuaMethodEntry<CLubeInput> methods[] = {{nullptr}};
    return methods;
}

#define QV_LUBE_EMPTY_TABLE(Type)                                  \
    const LuaMethodEntry<Type>* Type::LuaMethods()                 \
    {                                                              \
        static const LuaMethodEntry<Type> methods[] = {{nullptr}}; \
        return methods;                                            \
    }
QV_LUBE_EMPTY_TABLE(CLubeSoundInterface)
QV_LUBE_EMPTY_TABLE(CLubeGFXInterface)
QV_LUBE_EMPTY_TABLE(CLubeParticleManagerInterface)
QV_LUBE_EMPTY_TABLE(CLubeMenuStack)
#undef QV_LUBE_EMPTY_TABLE

void qv_Lube_RegisterClasses(lua_State* L)
{
    for (const char* name : kClassNames) {
        if (std::strcmp(name, CLubeProperties::LuaClassName()) == 0) {
            // The property tables' class builds its metatable itself.
            CLubeProperties::RegisterClass(L);
            continue;
        }
        qv_Lua_NewClassMetatable(L, name);
        lua_pop(L, 1);
        FillEmpty(L, name);
    }
    FillFromTable<CLubeCmd>(L);
    FillFromTable<CLubeInput>(L);
    FillFromTable<CLubeSoundInterface>(L);
    FillFromTable<CLubeGFXInterface>(L);
    FillFromTable<CLubeParticleManagerInterface>(L);
    FillFromTable<CLubeMenuStack>(L);
    FillFromTable<CLubeMIPDataManager>(L);
}

} // namespace QV
