// The lobby menus' script object "netLobby" (class "Vor:Qelm_CNetwork_UI_Lobby_Lua"): reads the
// four lobby seats, the search results, the network players and the local profiles, and starts
// the lobby's actions. Methods other platforms use answer fixed values. Every listed argument is
// required: a missing or mistyped one (or a slot outside 1-4, a result outside 1-10) raises the
// binding's parameter-mismatch error. No state of its own. Main thread only.
#pragma once

#include "engine/script/LuaClass.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace NET {

// The eight local profile slots the lobby reads: kind 0 primary, 1 second, 2 third, -1 none.
struct NetLobbyProfile {
    int32_t kind = -1;
    bool signedIn = false, online = false, guest = false;
    int32_t deck = 0;
    int32_t pendingKind = -1; // the kind the profile takes once its controller is confirmed
    std::wstring name{};      // the profile's display name (empty: the player data's)
};
struct NetLobbyProfiles {
    std::array<NetLobbyProfile, 8> slots{};
    int32_t lastPlayer = -1; // the profile of the controller that acted last
};
NetLobbyProfiles& NetLobbyProfileTable();

extern bool NetCustomMatch;
extern uint32_t NetDefaultDeckUid;
extern bool NetMultiplayerCampaign;

// What the object calls; empty hooks take the network game's own operations or answer "no".
struct NetLobbyScriptHooks {
    std::function<bool()> inSession;                    // run level 3
    std::function<int32_t()> gameMode;                  // default NetGetGameMode
    std::function<void()> leaveLobby;                   // default NetLeaveGame(false)
    std::function<bool(const char* property)> userFlag; // the menus' user properties
    std::function<void(const char* property)> setUserFlag;
    std::function<void(const char* category, const char* event)> raiseEvent;
    std::function<void(const char* textKey)> showError;
    std::function<int32_t(int32_t profile)> addLocalPlayer; // status of joining the lobby
    std::function<void(int32_t slot, int32_t deck)> deckChanged;
    std::function<void(int32_t match, int32_t campaign)> storeCampaign;
    std::function<bool(uint64_t lobby)> contentMissing;
    std::function<std::string(uint64_t lobby, const char* key)> lobbyData;
    std::function<std::wstring(uint64_t lobby)> lobbyName;
    std::function<uint32_t()> openSeats;
    std::function<bool()> customSameDeck; // the custom duel's own same-deck test
    std::function<void()> createGuestTeamMate;
    std::function<void()> notifyControllers; // the front end's controller list changed
    // A computer's shown name: its deck's persona's localised name (empty: none, the network
    // name stands).
    std::function<std::wstring(int32_t deckUid)> personaName;
    std::wstring rankedMatchTitle; // "RANKED_MATCH_TITLE" from the text tables
    std::wstring minusText;        // "MINUS" from the text tables, kept beside it
};
NetLobbyScriptHooks& NetLobbyScriptHooksTable();

class CNetwork_UI_Lobby_Lua : public CLuaClass<CNetwork_UI_Lobby_Lua> {
public:
    CNetwork_UI_Lobby_Lua();
    ~CNetwork_UI_Lobby_Lua();
    CNetwork_UI_Lobby_Lua(const CNetwork_UI_Lobby_Lua&) = delete;
    CNetwork_UI_Lobby_Lua& operator=(const CNetwork_UI_Lobby_Lua&) = delete;
    static CNetwork_UI_Lobby_Lua* Instance();

    void Publish(IStack& stack) { Register(stack, this); }
    static const char* LuaClassName() { return "Vor:Qelm_CNetwork_UI_Lobby_Lua"; }
    static const char* LuaGlobalName() { return "netLobby"; }
    static const LuaMethodEntry<CNetwork_UI_Lobby_Lua>* LuaMethods();
    static size_t MethodCount();
};

} // namespace NET
