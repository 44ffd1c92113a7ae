// The menus' network script object.
#include "game/network/NetScript.h"

#include "engine/net/DataDist.h"
#include "engine/system/Clock.h"
#include "engine/system/Log.h"
#include "game/network/NetGame.h"
#include "game/network/NetHosting.h"
#include "game/network/NetLobbyData.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetResults.h"
#include "game/network/NetVoice.h"

namespace NET {

// Gives menu scripts a table of named network calls and carries each one out on the network game's
// own functions and shared state. A script call finds its row in the method table, runs the
// matching static function, which pops its arguments from the script stack, and gets back the
// values that function pushed. Hosting, searching, joining, the host test and the frame time go
// through small wrappers that prefer an installed hook to the real function. Settings such as the
// game type and match type live in globals shared with the rest of the network game, not in the
// script object.
float NetMatchJoinTimer = 0.0f;
bool NetProcessingInvite = false;

namespace {

NetScriptHooks g_hooks;
CNetwork_UI_Lua* g_instance = nullptr;

// In this group of wrappers the hook is tested on every call, so one installed or cleared through
// NetScriptHooksTable takes effect at the next call. With no hook set, the network game's or
// engine's function runs.
int HostGame() { return g_hooks.hostGame ? g_hooks.hostGame() : NetHostGame(); }
int StartConnection() { return g_hooks.startConnection ? g_hooks.startConnection() : NetStartConnection(); }
int FindGames(uint32_t flags) { return g_hooks.findGames ? g_hooks.findGames(flags) : NetFindGames(flags); }
int JoinGame(uint32_t flags, int32_t entry) { return g_hooks.joinGame ? g_hooks.joinGame(flags, entry) : NetJoinGame(flags, entry); }
int PollJoin() { return g_hooks.pollJoin ? g_hooks.pollJoin() : NetPollJoin(); }
int FinishJoin() { return g_hooks.finishJoin ? g_hooks.finishJoin() : NetFinishJoin(); }
bool IsHost() { return g_hooks.isHost ? g_hooks.isHost() : DDIsHost(); }
float FrameSeconds() { return g_hooks.frameSeconds ? g_hooks.frameSeconds() : qv_Time_FrameSeconds(); }

// Each function returns the number of values it pushed, so the pushes and the return must change
// together: JoinSession pushes two and returns 2, a setter pushes none and returns 0. The object
// argument goes unused because the state is global.
struct UiMethods {
    using O = CNetwork_UI_Lua;
    // Shared by the names that do nothing here: arguments stay unread and the script receives no
    // value, unlike False and Zero, which push one.
    static int Stub(O&, IStack&) { return 0; }
    static int HostMatch(O&, IStack& s)
    {
        double ignored = 0;
        // The argument is popped only to take it off the stack; its value has no effect on
        // hosting.
        s.PopDouble(ignored);
        s.PushU32(uint32_t(HostGame()));
        return 1;
    }
    static int SetNetworkMatchType(O&, IStack& s)
    {
        int32_t v = 0;
        s.PopS32(v);
        NetMatchType = v;
        return 0;
    }
    static int FindMatch(O&, IStack& s)
    {
        uint32_t flags = 0;
        int32_t mode = 0;
        s.PopU32(flags).PopS32(mode);
        // Only these four search bits may come from a script; any other bit is dropped before the
        // search sees it.
        flags &= NET_SEARCH_WITH_FILTER | NET_SEARCH_FOR_QUICK_MATCH | NET_SEARCH_FOR_HOME_MATCH | NET_SEARCH_WITH_FFA_ANY;
        int status = NET_ERROR_CONNECTION_FAILED;
        // A nonzero connection result skips the search, and the script gets
        // NET_ERROR_CONNECTION_FAILED. Mode 1 replaces the script's flags altogether rather than
        // adding to them.
        if (StartConnection() == 0) status = FindGames(mode == 1 ? NET_SEARCH_FOR_MENTOR_MATCH : flags);
        s.PushU32(uint32_t(status));
        return 1;
    }
    static int JoinSession(O&, IStack& s)
    {
        int32_t entry = 0;
        bool automatic = false;
        s.PopS32(entry).PopBool(automatic);
        int status = NET_ERROR_JOIN_FAILED;
        if (automatic) {
            // Tries entries 1 to 5 in order and stops at the first of the three joined results. If
            // 1 and 2 fail and 3 joins, 4 and 5 are never tried; if all five fail, the script sees
            // the status of the fifth.
            for (int32_t n = 1; n <= 5; ++n) {
                status = JoinGame(NET_QUICK_JOIN, n);
                if (status == NET_JOIN_SUCCESSFUL || status == NET_CONNECTED_TO_2HG || status == NET_CONNECTED_TO_SEALED) break;
            }
        } else {
            status = JoinGame(0, entry);
        }
        s.PushU32(uint32_t(status));
        s.PushU32(uint32_t(NetJoinedPlayerCount));
        return 2;
    }
    // Carries the M because a member called IsHost would hide the wrapper of that name inside this
    // struct, and the calls here and in IsClient would no longer compile.
    static int IsHostM(O&, IStack& s)
    {
        s.PushBool(IsHost());
        return 1;
    }
    static int IsClient(O&, IStack& s)
    {
        s.PushBool(!IsHost());
        return 1;
    }
    static int SetGameType(O&, IStack& s)
    {
        int32_t v = 0;
        s.PopS32(v);
        NetGameType = v;
        return 0;
    }
    static int GetGameType(O&, IStack& s)
    {
        s.PushU32(uint32_t(NetGameType));
        return 1;
    }
    static int GetNetMatchType(O&, IStack& s)
    {
        s.PushU32(uint32_t(NetMatchType));
        return 1;
    }
    static int GetPlayerNameByNetID(O&, IStack& s)
    {
        int32_t n = 0;
        s.PopS32(n);
        if (n < 1 || n > 4) s.Error(" parameter mismatch or too few parameters [expected slot 1-4]");
        // Scripts count slots from 1 and the array from 0, so slot 4 reads index 3. An unoccupied
        // slot gives nil.
        const NetPlayerInfo* p = LobbySlots()[size_t(n - 1)].occupant;
        if (!p) {
            s.PushNil();
            return 1;
        }
        std::wstring name = p->name;
        // An occupant without a name is shown under the main player's name, provided player data
        // exists; otherwise the empty name is pushed.
        if (name.empty() && NetPlayerData()) name = NetPlayerData()->MainPlayerName();
        s.PushWideStringAsWidestr(name);
        return 1;
    }
    static int IsMultiplayerGame(O&, IStack& s)
    {
        // The flow hook is asked only when the run level is not 3; without a hook the answer is
        // then false.
        s.PushBool(DDGetRunLevel() == 3 || (g_hooks.flowMultiplayer && g_hooks.flowMultiplayer()));
        return 1;
    }
    static int CameraEnableChange(O&, IStack&)
    {
        // A missing userFlag hook counts as camera off, and that off state is still passed on to
        // voice and to the cameraEnabled hook.
        const bool on = g_hooks.userFlag && g_hooks.userFlag("camera_enable");
        NetVoiceSetCameraEnabled(on);
        if (g_hooks.cameraEnabled) g_hooks.cameraEnabled(on);
        return 0;
    }
    static int JoinSessionAutomatically(O&, IStack& s)
    {
        StartConnection();
        // Clears the mentor mark and the player count left by an earlier join.
        NetResultState().mentorJoin = false;
        NetJoinedPlayerCount = 0;
        s.PushU32(3);
        return 1;
    }
    static int GetGCSetupState(O&, IStack& s)
    {
        s.PushNil(); // no game centre here: one value, as the call promises
        return 1;
    }
    static int GetJoiningResult(O&, IStack& s)
    {
        s.PushU32(uint32_t(PollJoin()));
        return 1;
    }
    static int DoPostJoinProcessing(O&, IStack&)
    {
        FinishJoin();
        return 0;
    }
    static int StartGCMatchJoinTimer(O&, IStack&)
    {
        NetMatchJoinTimer = NET_MATCH_JOIN_SECONDS;
        return 0;
    }
    static int IsGCMatchJoinTimerUp(O&, IStack& s)
    {
        // The query itself advances the countdown by one frame's time, so it has to be asked once
        // a frame: twice a frame would halve the wait, and unasked frames do not count. Exactly
        // zero is not yet up: 1.0 left with frames of 0.5 gives false, false, then true.
        NetMatchJoinTimer -= FrameSeconds();
        s.PushBool(NetMatchJoinTimer < 0.0f);
        return 1;
    }
    static int CancelGCMatchJoin(O&, IStack&)
    {
        NetLeaveGame(true);
        return 0;
    }
    static int IsVoiceChatEnabled(O&, IStack& s)
    {
        qv_DebugPrintf("lua_IsVoiceChatEnabled\n");
        s.PushBool(false);
        return 1;
    }
    static int False(O&, IStack& s)
    {
        s.PushBool(false);
        return 1;
    }
    static int Zero(O&, IStack& s)
    {
        s.PushU32(0);
        return 1;
    }
    static int SetProcessingInviteFlag(O&, IStack& s)
    {
        bool on = false;
        s.PopBool(on);
        NetProcessingInvite = on;
        return 0;
    }
    static int CheckMainPlayersOnlineStatus(O&, IStack&)
    {
        // The return to the main menu needs both hooks; with either missing the call does nothing.
        if (g_hooks.mainPlayerOffline && g_hooks.mainPlayerOffline() && g_hooks.backToMainMenu)
            g_hooks.backToMainMenu("NETWORK_ERROR_CONNECTION_LOST");
        return 0;
    }
};

} // namespace

NetScriptHooks& NetScriptHooksTable() { return g_hooks; }

// The newest object becomes the one Instance returns.
CNetwork_UI_Lua::CNetwork_UI_Lua() { g_instance = this; }
CNetwork_UI_Lua::~CNetwork_UI_Lua()
{
    // Only the current instance clears the pointer. If B is built after A, destroying A leaves B
    // registered; destroying B leaves none, even while A still exists.
    if (g_instance == this) g_instance = nullptr;
}
CNetwork_UI_Lua* CNetwork_UI_Lua::Instance() { return g_instance; }

#define UI_METHOD(name, fn)           \
    {                                 \
        name, nullptr, &UiMethods::fn \
    }

const LuaMethodEntry<CNetwork_UI_Lua>* CNetwork_UI_Lua::LuaMethods()
{
    // Built once and kept for the program's life, so the returned pointer stays valid. New rows go
    // above the null-named last row, since MethodCount walks until it meets that one and would
    // miss anything after it.
    static const LuaMethodEntry<CNetwork_UI_Lua> methods[] = {
        UI_METHOD("HostMatch", HostMatch),
        UI_METHOD("SetNetworkMatchType", SetNetworkMatchType),
        UI_METHOD("FindMatch", FindMatch),
        UI_METHOD("JoinSession", JoinSession),
        UI_METHOD("IsHost", IsHostM),
        UI_METHOD("IsClient", IsClient),
        UI_METHOD("SetGameType", SetGameType),
        UI_METHOD("GetGameType", GetGameType),
        UI_METHOD("GetNetMatchType", GetNetMatchType),
        UI_METHOD("GetPlayerNameByNetID", GetPlayerNameByNetID),
        UI_METHOD("IsMultiplayerGame", IsMultiplayerGame),
        UI_METHOD("CameraEnableChange", CameraEnableChange),
        UI_METHOD("CameraZoomChange", Stub),
        UI_METHOD("ShowGCSetup", Stub),
        UI_METHOD("JoinSessionAutomatically", JoinSessionAutomatically),
        UI_METHOD("GetGCSetupState", GetGCSetupState),
        UI_METHOD("GCReadyForClients", Stub),
        UI_METHOD("GetJoiningResult", GetJoiningResult),
        UI_METHOD("DoPostJoinProcessing", DoPostJoinProcessing),
        UI_METHOD("StartGCMatchJoinTimer", StartGCMatchJoinTimer),
        UI_METHOD("IsGCMatchJoinTimerUp", IsGCMatchJoinTimerUp),
        UI_METHOD("CancelGCMatchJoin", CancelGCMatchJoin),
        UI_METHOD("VoiceChat_Enable", Stub),
        UI_METHOD("VoiceChat_Disable", Stub),
        UI_METHOD("VoiceChat_EnablePushToTalk", Stub),
        UI_METHOD("VoiceChat_DisablePushToTalk", Stub),
        UI_METHOD("VoiceChat_IsPushToTalkActive", Stub),
        UI_METHOD("VoiceChat_TogglePushToTalk", Stub),
        UI_METHOD("IsVoiceChatEnabled", IsVoiceChatEnabled),
        UI_METHOD("DeviceSupportsBluetooth", False),
        UI_METHOD("StartWireless", Stub),
        UI_METHOD("StartAdHocMatch", Stub),
        UI_METHOD("JoinAdHocMatch", Stub),
        UI_METHOD("EnableDiscovery", Stub),
        UI_METHOD("AdHocReadyForClients", Stub),
        UI_METHOD("GetCurrentAdHocState", Zero),
        UI_METHOD("SetProcessingInviteFlag", SetProcessingInviteFlag),
        UI_METHOD("CheckMainPlayersOnlineStatus", CheckMainPlayersOnlineStatus),
        {nullptr},
    };
    return methods;
}

size_t CNetwork_UI_Lua::MethodCount()
{
    size_t n = 0;
    for (const LuaMethodEntry<CNetwork_UI_Lua>* m = LuaMethods(); m->name; ++m) ++n;
    return n;
}

} // namespace NET
