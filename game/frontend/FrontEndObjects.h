// The front end's script objects whose methods belong to other parts of the game (the custom
// duel set-up, the HUD, the leaderboards, the game flow, the player's options, cheats, metrics
// and social posting). The front-end manager creates each, publishes it under its global name
// and class name and destroys it, so that menu scripts find every object from the start; each
// method table is empty until its part of the game fills it (a script calling a method gets the
// language's "attempt to call a nil value").
//
// What a caller must know:
// - Destroying an object forgets its proxy in the menu state (the binding's object death).
// - Main thread only.
#pragma once

// The objects whose tables are filled: the game flow's, the HUD's, the custom duel's, the
// player's, the cheats', the leaderboards' and the in-game menu's.
#include "game/frontend/CheatsCallBack.h"
#include "game/frontend/ControlsCallBack.h"
#include "game/frontend/CustomDuelCallBack.h"
#include "game/frontend/GameCallBack.h"
#include "game/frontend/HudItemCallBack.h"
#include "game/frontend/LeaderboardCallBack.h"
#include "game/frontend/PlayerCallBack.h"
#include "game/shell/InGameMenu.h"

#include "engine/script/LuaClass.h"
#include "game/online/MetricsCallBack.h"
#include "game/online/SocialPoster.h" // "metrics" and "social" are the online services' own

template <class Names>
class CFrontEndScriptObject : public CLuaClass<CFrontEndScriptObject<Names>> {
public:
    CFrontEndScriptObject() = default;
    CFrontEndScriptObject(const CFrontEndScriptObject&) = delete;
    CFrontEndScriptObject& operator=(const CFrontEndScriptObject&) = delete;
    void Publish(IStack& stack) { CLuaClass<CFrontEndScriptObject<Names>>::Register(stack, this); }
    static const char* LuaClassName() { return Names::className; }
    static const char* LuaGlobalName() { return Names::globalName; }
    static const LuaMethodEntry<CFrontEndScriptObject>* LuaMethods()
    {
        static const LuaMethodEntry<CFrontEndScriptObject> none[] = {{nullptr}};
        return none;
    }
};

#define BRANNOC_FRONTEND_OBJECT(Type, ClassName, Global)    \
    struct Type##Names {                                    \
        static constexpr const char* className = ClassName; \
        static constexpr const char* globalName = Global;   \
    };                                                      \
    using Type = CFrontEndScriptObject<Type##Names>;

#undef BRANNOC_FRONTEND_OBJECT
