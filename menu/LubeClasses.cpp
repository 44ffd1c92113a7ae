/*
 * Sets up the script classes of the menu system on one Lua state in two passes. The first creates
 * a metatable for each name in the list, in list order; the second looks these metatables up again
 * by name and fills them from the method tables of the C++ types. The method-index caches are
 * built between the passes, once the names are registered. The property class stands apart: it
 * registers itself at its place in the first pass and has no call in the second.
 */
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

// The lookup goes by the script name of T, so the metatable must already have been created under
// exactly that name. FillMetatable is given only the state and works on what the lookup left
// there.
template <class T>
void FillFromTable(lua_State* L)
{
    qv_Lua_GetClassMetatable(L, LuaClassTraits<T>::Name());
    CLuaClass<T>::FillMetatable(L);
}

} // namespace

// The list has no null entry at its end, so callers must stop at count. The array is static, and
// the pointer stays valid for the whole run.
const char* const* qv_Lube_ClassNames(size_t& count)
{
    count = sizeof(kClassNames) / sizeof(kClassNames[0]);
    return kClassNames;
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
        // Creation leaves the metatable on the Lua stack; without this pop the stack would grow by
        // one value per class.
        lua_pop(L, 1);
    }
    qv_Lube_BuildMethodIndexCaches();
    // The order of these calls differs from the list and need not match it, because the first pass
    // has already fixed the registration order. A class added to the list also needs a call here,
    // or its metatable stays as it was created.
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
