// Lobbies through the storefront: the qv_Steam_* lobby calls the network provider makes, this
// process's current lobby, the cache of the data pairs last written to it (a value already
// written is not written again, and qv_Steam_LobbyUpkeep writes again what the lobby lost), and
// the joinable state, applied again five times a little over two seconds apart so a lobby that
// missed it still closes. Answers and lobby events arrive as storefront callbacks, so every
// handler runs inside qv_Steam_RunCallbacks. Main thread only.
#pragma once

#include "engine/storefront/Storefront.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

constexpr int QV_STEAM_NO_LOBBY = 122; // a lobby call without a current lobby or storefront
constexpr int QV_STEAM_JOINABLE_REPEATS = 5;
constexpr float QV_STEAM_JOINABLE_INTERVAL = 2.0f;

// The current lobby (0: none). Setting one (created or entered) empties the data cache and marks
// the lobby joinable; 0 forgets it.
uint64_t qv_Steam_CurrentLobby();
void qv_Steam_SetCurrentLobby(uint64_t lobby);
bool qv_Steam_LobbyJoinableFlag();
int qv_Steam_LobbyJoinableRepeats();

bool qv_Steam_CreateLobby(int type, int maxMembers);                                   // answered by STOREFRONT_LOBBY_CREATED
bool qv_Steam_JoinLobby(uint64_t lobby);                                               // answered by STOREFRONT_LOBBY_ENTER
void qv_Steam_LeaveLobby(uint64_t lobby);                                              // the current lobby is forgotten when it is this one
bool qv_Steam_RequestLobbyList(const std::vector<QV::StorefrontLobbyFilter>& filters); // STOREFRONT_LOBBY_MATCH_LIST
uint64_t qv_Steam_GetLobbyByIndex(int index);
std::string qv_Steam_GetLobbyData(uint64_t lobby, const std::string& key);
int qv_Steam_GetNumLobbyMembers(uint64_t lobby);
uint64_t qv_Steam_GetLobbyMemberByIndex(uint64_t lobby, int index);
uint64_t qv_Steam_GetLobbyOwner(uint64_t lobby);
bool qv_Steam_SetLobbyGameServer(uint64_t lobby, uint32_t ip, uint16_t port, uint64_t server);
bool qv_Steam_GetLobbyGameServer(uint64_t lobby, uint32_t& ip, uint16_t& port, uint64_t& server);
// Invites a user into a lobby this user is in: the invitee's storefront reports a join request
// (STOREFRONT_LOBBY_JOIN_REQUESTED). False when the storefront could not send it.
bool qv_Steam_InviteUserToLobby(uint64_t lobby, uint64_t user);
// The users this user is friends with (empty without a storefront).
std::vector<uint64_t> qv_Steam_GetFriends();
// Makes this user reachable for invitations before it hosts or joins; false when it cannot be.
bool qv_Steam_ListenForInvitations();

// The current lobby's joinable state: applied at once and then QV_STEAM_JOINABLE_REPEATS times
// by the upkeep. False without a current lobby.
bool qv_Steam_SetLobbyJoinable(bool joinable);

// Writes a pair to the current lobby unless the cache holds it already, then records it in the
// cache. 0, or QV_STEAM_NO_LOBBY. The wide form writes UTF-8, the integer one decimal text.
int qv_Steam_SetLobbyData(const std::string& key, const std::string& value);
int qv_Steam_SetLobbyDataW(const std::string& key, const std::wstring& value);
int qv_Steam_SetLobbyDataInt(const std::string& key, int64_t value);
const std::vector<std::pair<std::string, std::string>>& qv_Steam_LobbyDataCache();

// The game's network update: writes again every cached pair the lobby lacks or holds otherwise
// (compared without regard to case) and applies the joinable state again while repeats are due.
void qv_Steam_LobbyUpkeep(float frameSeconds);

// A handler for one lobby or packet callback kind (STOREFRONT_LOBBY_*, STOREFRONT_P2P_*); the id
// removes it. Handlers run on the thread that registered them, inside qv_Steam_RunCallbacks.
int qv_Steam_OnLobbyEvent(int kind, std::function<void(const QV::StorefrontEvent&)> handler);
void qv_Steam_RemoveLobbyHandler(int id);

// Back to no lobby and an empty cache (the provider's shut-down).
void qv_Steam_ResetLobbyState();
