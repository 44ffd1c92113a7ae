// The menus' network script object "net" (class "Vor:Qelm_CNetwork_UI_Lua"): hosting, finding,
// joining and leaving network games, questions about the network state, and the methods other
// platforms use (ad-hoc wireless play, a game-centre match timer, voice switches), which answer
// fixed values here. Hosting, searching and joining block inside the call, drawing the waiting
// screen once a pass. Every listed argument is required: a missing or mistyped one raises the
// binding's parameter-mismatch error. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace NET {

// Search flags "FindMatch" keeps, and the mentor search of its mode 1.
enum : uint32_t {
    NET_SEARCH_WITH_FILTER = 1,
    NET_SEARCH_FOR_MENTOR_MATCH = 8,
    NET_SEARCH_FOR_QUICK_MATCH = 16,
    NET_SEARCH_FOR_HOME_MATCH = 32,
    NET_SEARCH_WITH_FFA_ANY = 64,
};
constexpr float NET_MATCH_JOIN_SECONDS = 20.0f;

extern float NetMatchJoinTimer;
extern bool NetProcessingInvite;

// What the object calls; empty hooks take the network game's own operations.
struct NetScriptHooks {
    std::function<int()> hostGame, startConnection, pollJoin, finishJoin;
    std::function<int(uint32_t flags)> findGames;
    std::function<int(uint32_t joinFlags, int32_t entry)> joinGame;
    std::function<bool()> isHost;
    std::function<bool()> flowMultiplayer;                   // the game flow's record is active with game type 7
    std::function<float()> frameSeconds;                     // default qv_Time_FrameSeconds
    std::function<bool(const char* property)> userFlag;      // the menus' user properties
    std::function<void(bool enabled)> cameraEnabled;         // to the session layer
    std::function<bool()> mainPlayerOffline;                 // the primary profile exists and is not online
    std::function<void(const char* textKey)> backToMainMenu; // the front end's main menu with the error shown
};
NetScriptHooks& NetScriptHooksTable();

class CNetwork_UI_Lua : public CLuaClass<CNetwork_UI_Lua> {
public:
    CNetwork_UI_Lua();
    ~CNetwork_UI_Lua();
    CNetwork_UI_Lua(const CNetwork_UI_Lua&) = delete;
    CNetwork_UI_Lua& operator=(const CNetwork_UI_Lua&) = delete;
    static CNetwork_UI_Lua* Instance();

    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "Vor:Qelm_CNetwork_UI_Lua"; }
    static const char* LuaGlobalName() { return "net"; }
    static const LuaMethodEntry<CNetwork_UI_Lua>* LuaMethods();
    static size_t MethodCount();
};

} // namespace NET
