/*
 * Turns a "create_*" name into a new part and a script argument back into a part pointer, both
 * through one table. Creating matches the name and calls that row's maker; reading back ignores
 * names and offers the argument to the rows from the top until one accepts it. Both loops stop at
 * the row with the null factory name. Requests that find no maker are counted in a map kept for
 * the whole run, which also holds the log to one line per name.
 */
#include "menu/parts/LubePartFactory.h"

#include "engine/script/LuaObjectRef.h"
#include "engine/system/Log.h"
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

#include <cstring>
#include <map>
#include <string>

namespace QV {

namespace {

// The item is ignored here; it is a parameter so that the table can hold one function type for
// makers that need the item and makers that don't. The part comes from new and belongs to the
// caller.
template <class T>
CLubeMenuItemPart* Make(CLubeMenuItem* /*item*/)
{
    return new T();
}

CLubeMenuItemPart* MakePane(CLubeMenuItem* item) { return new CLubeMIPPane(item); }

// The type test comes before the pop, so a class that does not match leaves the argument in place
// for the next row to try. An empty stack gives null.
template <class T>
CLubeMenuItemPart* Pop(IStack& stack)
{
    if (stack.Size() == 0 || !qv_Lua_IsTableObject<T>(stack)) return nullptr;
    T* part = nullptr;
    qv_Lua_PopTableObject(stack, part);
    return part;
}

// The order matters for reading back: the first row whose test accepts the argument wins. New rows
// go above the null row, since nothing after it is reached.
const LubePartFactoryRow kRows[] = {
    {"particles", "QV_LubeMIPParticleEffect", &Make<CLubeMIPParticleEffect>, &Pop<CLubeMIPParticleEffect>},
    {"animation", "QV_LubeMIPAnimation", &Make<CLubeMIPAnimation>, &Pop<CLubeMIPAnimation>},
    {"graphic", "QV_LubeMIPGraphic", &Make<CLubeMIPGraphic>, &Pop<CLubeMIPGraphic>},
    {"text_graphic", "QV_LubeMIPTextGraphic", &Make<CLubeMIPTextGraphic>, &Pop<CLubeMIPTextGraphic>},
    {"video_chat_graphic", "QV_CLubeMIPVideoChatGraphic", &Make<CLubeMIPVideoChatGraphic>, &Pop<CLubeMIPVideoChatGraphic>},
    {"model", "QV_LubeMIPModel", &Make<CLubeMIPModel>, &Pop<CLubeMIPModel>},
    {"text", "QV_LubeMIPText", &Make<CLubeMIPText>, &Pop<CLubeMIPText>},
    {"frame", "QV_LubeMIPFrame", &Make<CLubeMIPFrame>, &Pop<CLubeMIPFrame>},
    {"audio", "QV_LubeMIPAudio", &Make<CLubeMIPAudio>, &Pop<CLubeMIPAudio>},
    {"position_reporter", "QV_LubeMIPPositionReporter", &Make<CLubeMIPPosition>, &Pop<CLubeMIPPosition>},
    {"menu_pane", "QV_LubeMIPMenuContainer", &MakePane, &Pop<CLubeMIPPane>},
    {"bar", "QV_LubeMIPBar", &Make<CLubeMIPBar>, &Pop<CLubeMIPBar>},
    {"poly", "QV_LubeMIPPoly", &Make<CLubeMIPPoly>, &Pop<CLubeMIPPoly>},
    {"poly_shape", "QV_LubeMIPPolyShape", &Make<CLubeMIPPolyShape>, &Pop<CLubeMIPPolyShape>},
    {"line_edit", "QV_LubeMIPLineEdit", &Make<CLubeMIPLineEdit>, &Pop<CLubeMIPLineEdit>},
    {"lube_animation_player", "QV_LubeMIPLubeAnimationPlayer", &Make<CLubeMIPLubeAnimationPlayer>, &Pop<CLubeMIPLubeAnimationPlayer>},
    {"lube_animation_tweener", "QV_LubeMIPLubeAnimationTweener", &Make<CLubeMIPLubeAnimationTweener>, &Pop<CLubeMIPLubeAnimationTweener>},
    {"custom_container", "QV_LubeMIPCustomContainer", &Make<CLubeMIPCustomContainer>, &Pop<CLubeMIPCustomContainer>},
    {"timer", "QV_LubeMIPTimer", &Make<CLubeMIPTimer>, &Pop<CLubeMIPTimer>},
    // Not made by any "create_*", but read back as a part.
    {"base", "QV_LuaMIPBase", nullptr, &Pop<CLubeMIPBase>},
    {nullptr, nullptr, nullptr, nullptr},
};

std::map<std::string, int>& Missing()
{
    static std::map<std::string, int> missing;
    return missing;
}

} // namespace

const LubePartFactoryRow* qv_LubePart_Factories() { return kRows; }

CLubeMenuItemPart* qv_LubePart_Create(const char* factory, CLubeMenuItem* item)
{
    if (!factory) return nullptr;
    for (const LubePartFactoryRow* row = kRows; row->factory; ++row) {
        if (std::strcmp(row->factory, factory) != 0) continue;
        if (row->make) return row->make(item);
        // A known name without a maker, such as "base", ends the search and is counted below like
        // an unknown name.
        break;
    }
    // A new name starts at 0 in the map, so the first request logs and leaves 1; a second finds 1,
    // stays silent and leaves 2.
    if (Missing()[factory]++ == 0) qv_ScriptLog_Printf("Lube: no part class for create_%s yet", factory);
    return nullptr;
}

CLubeMenuItemPart* qv_LubePart_Pop(IStack& stack)
{
    for (const LubePartFactoryRow* row = kRows; row->factory; ++row)
        if (row->pop)
            if (CLubeMenuItemPart* part = row->pop(stack)) return part;
    return nullptr;
}

int qv_LubePart_MissingRequests(const char* factory)
{
    // Looked up with find, as indexing would add an entry for a name that was only asked about.
    auto it = Missing().find(factory ? factory : "");
    return it == Missing().end() ? 0 : it->second;
}

} // namespace QV
