/*
 * Puts the menu system's script classes into a Lua state in two stages: a metatable is first made
 * for each name in one fixed list, then native methods are added to those metatables class by
 * class. The list's order matters because the method-index caches depend on it, while the second
 * stage finds each metatable by its script name and so need not follow that order. The Lua state
 * passed in is what the stages share, and both must have run before scripts use objects of these
 * classes.
 */
#include "menu/system/LubeClasses.h"

#include "engine/render/TextObject.h"
#include "engine/script/LuaObjectCache.h"
#include "menu/motion/AnimationDataManager.h"
#include "menu/parts/LubeMIPAnimation.h"
#include "menu/parts/LubeMIPAnimationPlayer.h"
#include "menu/parts/LubeMIPAudio.h"
#include "menu/parts/LubeMIPBar.h"
#include "menu/parts/LubeMIPBase.h"
#include "menu/parts/LubeMIPCustomContainer.h"
#include "menu/parts/LubeMIPFrame.h"
#include "menu/parts/LubeMIPGraphic.h"
#include "menu/parts/LubeMIPLineEdit.h"
#include "menu/parts/LubeMIPModel.h"
#include "menu/parts/LubeMIPPane.h"
#include "menu/parts/LubeMIPParticleEffect.h"
#include "menu/parts/LubeMIPPoly.h"
#include "menu/parts/LubeMIPPosition.h"
#include "menu/parts/LubeMIPText.h"
#include "menu/parts/LubeMIPTextGraphic.h"
#include "menu/parts/LubeMIPTimer.h"
#include "menu/parts/LubeMIPTweener.h"
#include "menu/parts/LubeMIPVideoChat.h"
#include "menu/system/LubeMenu.h"
#include "menu/system/LubeMenuItem.h"
#include "menu/system/LubeMethodNames.h"
#include "menu/system/PropertyManager.h"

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

// Looks the metatable up by T's script name, so that name has to be in kClassNames and its
// metatable made before this runs. A class added to the fill list needs an entry in both places.
template <class T>
void FillFromTable(lua_State* L)
{
    qv_Lua_GetClassMetatable(L, LuaClassTraits<T>::Name());
    CLuaClass<T>::FillMetatable(L);
}

} // namespace

const char* const* qv_Lube_ClassNames(size_t& count)
{
    // Derived from the array itself, so adding a name keeps the count right. The array is static
    // and has no null terminator: callers must stop at count.
    count = sizeof(kClassNames) / sizeof(kClassNames[0]);
    return kClassNames;
}

void qv_Lube_RegisterClasses(lua_State* L)
{
    for (const char* name : kClassNames) {
        // Compared by text, since equal literals need not share an address. The continue below
        // keeps the general path from making a second metatable under the same name.
        if (std::strcmp(name, CLubeProperties::LuaClassName()) == 0) {
            // The property tables' class builds its metatable itself.
            CLubeProperties::RegisterClass(L);
            continue;
        }
        // The new metatable is left on the Lua stack, so it is popped at once; otherwise the stack
        // would grow by one slot per name.
        qv_Lua_NewClassMetatable(L, name);
        lua_pop(L, 1);
    }
    // Stands between the two stages: the names are all registered by now, and no method table
    // below has been filled yet.
    qv_Lube_BuildMethodIndexCaches();
    FillFromTable<CLubeCmd>(L);
    FillFromTable<CLubeInput>(L);
    FillFromTable<CLubeMenuStack>(L);
    FillFromTable<CLubeMenu>(L);
    FillFromTable<CLubeMenuItem>(L);
    FillFromTable<CLubeSoundInterface>(L);
    FillFromTable<CLubeGFXInterface>(L);
    FillFromTable<CLubeMIPGraphic>(L);
    FillFromTable<CLubeMIPText>(L);
    FillFromTable<CLubeMIPLubeAnimationTweener>(L);
    FillFromTable<CLubeMIPTimer>(L);
    FillFromTable<CLubeMIPBar>(L);
    FillFromTable<CLubeMIPPoly>(L);
    FillFromTable<CLubeMIPPolyShape>(L);
    FillFromTable<CLubeMIPLineEdit>(L);
    FillFromTable<CLubeMIPPane>(L);
    FillFromTable<CLubeMIPPosition>(L);
    FillFromTable<CLubeMIPBase>(L);
    FillFromTable<CLubeMIPCustomContainer>(L);
    FillFromTable<CLubeMIPTextGraphic>(L);
    FillFromTable<CLubeMIPFrame>(L);
    FillFromTable<CLubeMIPAnimation>(L);
    FillFromTable<CLubeMIPLubeAnimationPlayer>(L);
    FillFromTable<CLubeMIPAudio>(L);
    FillFromTable<CLubeMIPParticleEffect>(L);
    FillFromTable<CLubeMIPVideoChatGraphic>(L);
    FillFromTable<CLubeMIPModel>(L);
    FillFromTable<CLubeParticleManagerInterface>(L);
    FillFromTable<CLubeMIPDataManager>(L);
}

} // namespace QV
