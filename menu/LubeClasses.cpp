#include "menu/LubeClasses.h"

#include "engine/render/TextObject.h"
#include "engine/script/LuaObjectCache.h"
#include "menu/AnimationDataManager.h"
#include "menu/LubeMIPAnimation.h"
#include "menu/LubeMIPAnimationPlayer.h"
#include "menu/LubeMIPAudio.h"
#include "menu/LubeMIPBar.h"
#include "menu/LubeMIPBase.h"
#include "menu/LubeMIPCustomContainer.h"
#include "menu/LubeMIPFrame.h"
#include "menu/LubeMIPGraphic.h"
#include "menu/LubeMIPLineEdit.h"
#include "menu/LubeMIPModel.h"
#include "menu/LubeMIPPane.h"
#include "menu/LubeMIPParticleEffect.h"
#include "menu/LubeMIPPoly.h"
#include "menu/LubeMIPPosition.h"
#include "menu/LubeMIPText.h"
#include "menu/LubeMIPTextGraphic.h"
#include "menu/LubeMIPTimer.h"
#include "menu/LubeMIPTweener.h"
#include "menu/LubeMIPVideoChat.h"
#include "menu/LubeMenu.h"
#include "menu/LubeMenuItem.h"
#include "menu/LubeMethodNames.h"
#include "menu/PropertyManager.h"

#include <lua.hpp>

#include <cstring>
#include <string>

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

// The body of every method whose class has not landed yet (upvalues: class and method name).
int NotAvailableYet(lua_State* L)
{
    return luaL_error(L, "%s:%s is not available yet", lua_tostring(L, lua_upvalueindex(1)),
                      lua_tostring(L, lua_upvalueindex(2)));
}

// A class without its own methods yet answers ":" calls through its "__index" table: each name
// of its table raises the not-available error, any other gives nil.
void FillEmpty(lua_State* L, const char* name)
{
    qv_Lua_GetClassMetatable(L, name);
    lua_newtable(L);
    size_t count = 0;
    const char* const* names = qv_Lube_PendingMethodNames(name, count);
    for (size_t i = 0; i < count; ++i) {
        lua_pushstring(L, name);
        lua_pushstring(L, names[i]);
        lua_pushcclosure(L, &NotAvailableYet, 2);
        lua_setfield(L, -2, names[i]);
    }
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
}

// A class whose own methods have landed beside names still pending: its own methods fill the
// metatable and every pending name it does not define keeps raising the not-available error.
template <class T>
void FillOverPending(lua_State* L)
{
    qv_Lua_GetClassMetatable(L, LuaClassTraits<T>::Name());
    lua_getfield(L, -1, "__index"); // meta pending
    lua_insert(L, -2);              // pending meta
    CLuaClass<T>::FillMetatable(L); // pending
    qv_Lua_GetClassMetatable(L, LuaClassTraits<T>::Name());
    lua_getfield(L, -1, "__index"); // pending meta own
    if (lua_istable(L, -1) && lua_istable(L, -3)) {
        lua_pushnil(L);
        while (lua_next(L, -4) != 0) { // pending meta own key value
            lua_pushvalue(L, -2);
            lua_rawget(L, -4);
            const bool defined = !lua_isnil(L, -1);
            lua_pop(L, 1);
            if (defined) {
                lua_pop(L, 1);
                continue;
            }
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, -4);
        }
    }
    lua_pop(L, 3);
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
    qv_Lube_BuildMethodIndexCaches();
    FillOverPending<CLubeCmd>(L);
    FillOverPending<CLubeInput>(L);
    FillOverPending<CLubeMenuStack>(L);
    FillOverPending<CLubeMenu>(L);
    FillOverPending<CLubeMenuItem>(L);
    FillFromTable<CLubeSoundInterface>(L);
    FillOverPending<CLubeGFXInterface>(L);
    FillOverPending<CLubeMIPGraphic>(L);
    FillOverPending<CLubeMIPText>(L);
    FillOverPending<CLubeMIPLubeAnimationTweener>(L);
    FillOverPending<CLubeMIPTimer>(L);
    FillOverPending<CLubeMIPBar>(L);
    FillOverPending<CLubeMIPPoly>(L);
    FillOverPending<CLubeMIPPolyShape>(L);
    FillOverPending<CLubeMIPLineEdit>(L);
    FillOverPending<CLubeMIPPane>(L);
    FillOverPending<CLubeMIPPosition>(L);
    FillOverPending<CLubeMIPBase>(L);
    FillOverPending<CLubeMIPCustomContainer>(L);
    FillOverPending<CLubeMIPTextGraphic>(L);
    FillOverPending<CLubeMIPFrame>(L);
    FillOverPending<CLubeMIPAnimation>(L);
    FillOverPending<CLubeMIPLubeAnimationPlayer>(L);
    FillOverPending<CLubeMIPAudio>(L);
    FillOverPending<CLubeMIPParticleEffect>(L);
    FillOverPending<CLubeMIPVideoChatGraphic>(L);
    FillOverPending<CLubeMIPModel>(L);
    FillFromTable<CLubeParticleManagerInterface>(L);
    FillFromTable<CLubeMIPDataManager>(L);
}

} // namespace QV
