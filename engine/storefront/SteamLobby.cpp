/*
 * Passes lobby calls to the storefront back end and keeps one record of the current lobby beside
 * them. Calls that take a lobby id forward it; where they return something, it is false, 0 or
 * empty while the storefront is not started. The calls that write data pairs or the joinable state
 * take no id: they act on g_state, so qv_Steam_SetCurrentLobby has to name a lobby first. What
 * they record there is what qv_Steam_LobbyUpkeep later applies again, so that has to be called
 * regularly.
 */
#include "engine/storefront/SteamLobby.h"

#include "engine/system/Strings.h"
#include "engine/system/Utf.h"

#include <algorithm>
#include <map>

namespace {

struct LobbyState {
    uint64_t lobby = 0;
    bool joinable = true;
    // Joinable applications the upkeep still owes; timer holds the seconds counted since the last
    // one.
    int repeats = 0;
    float timer = 0.0f;
    // Pairs in the order first written. Keys stay unique because qv_Steam_SetLobbyData replaces
    // the value of a key it finds.
    std::vector<std::pair<std::string, std::string>> cache;
};

LobbyState g_state;
std::map<int, int> g_handlers; // our id -> the storefront's callback id
int g_nextHandler = 1;

// Looked up on each call rather than kept, since Storefront::SetBackend can replace the back end.
// The started test comes first because Backend() creates one on demand, started or not.
QV::IStorefrontBackend* Started()
{
    QV::Storefront& store = QV::Storefront::Instance();
    return store.Started() ? store.Backend() : nullptr;
}

} // namespace

uint64_t qv_Steam_CurrentLobby() { return g_state.lobby; }

void qv_Steam_SetCurrentLobby(uint64_t lobby)
{
    // The old lobby's pairs have to go, or the next upkeep would write them into the new lobby.
    // Zeroing repeats likewise keeps the old joinable state from being applied to it. Setting the
    // same id again clears everything too.
    g_state.cache.clear();
    g_state.lobby = lobby;
    g_state.joinable = true;
    g_state.repeats = 0;
    g_state.timer = 0.0f;
}

bool qv_Steam_LobbyJoinableFlag() { return g_state.joinable; }
int qv_Steam_LobbyJoinableRepeats() { return g_state.repeats; }

void qv_Steam_ResetLobbyState() { qv_Steam_SetCurrentLobby(0); }

bool qv_Steam_CreateLobby(int type, int maxMembers)
{
    QV::IStorefrontBackend* b = Started();
    return b && b->CreateLobby(type, maxMembers);
}

bool qv_Steam_JoinLobby(uint64_t lobby)
{
    QV::IStorefrontBackend* b = Started();
    return b && b->JoinLobby(lobby);
}

void qv_Steam_LeaveLobby(uint64_t lobby)
{
    if (QV::IStorefrontBackend* b = Started()) b->LeaveLobby(lobby);
    // Done without a started storefront as well, so the local record does not outlive the lobby.
    if (lobby == g_state.lobby) qv_Steam_SetCurrentLobby(0);
}

bool qv_Steam_RequestLobbyList(const std::vector<QV::StorefrontLobbyFilter>& filters)
{
    QV::IStorefrontBackend* b = Started();
    return b && b->RequestLobbyList(filters);
}

uint64_t qv_Steam_GetLobbyByIndex(int index)
{
    QV::IStorefrontBackend* b = Started();
    return b ? b->LobbyByIndex(index) : 0;
}

std::string qv_Steam_GetLobbyData(uint64_t lobby, const std::string& key)
{
    QV::IStorefrontBackend* b = Started();
    return b ? b->LobbyData(lobby, key) : "";
}

int qv_Steam_GetNumLobbyMembers(uint64_t lobby)
{
    QV::IStorefrontBackend* b = Started();
    return b ? b->LobbyMemberCount(lobby) : 0;
}

uint64_t qv_Steam_GetLobbyMemberByIndex(uint64_t lobby, int index)
{
    QV::IStorefrontBackend* b = Started();
    return b ? b->LobbyMemberByIndex(lobby, index) : 0;
}

uint64_t qv_Steam_GetLobbyOwner(uint64_t lobby)
{
    QV::IStorefrontBackend* b = Started();
    return b ? b->LobbyOwner(lobby) : 0;
}

bool qv_Steam_InviteUserToLobby(uint64_t lobby, uint64_t user)
{
    QV::IStorefrontBackend* b = Started();
    return b && b->InviteUserToLobby(lobby, user);
}

std::vector<uint64_t> qv_Steam_GetFriends()
{
    QV::IStorefrontBackend* b = Started();
    return b ? b->Friends() : std::vector<uint64_t>{};
}

bool qv_Steam_ListenForInvitations()
{
    QV::IStorefrontBackend* b = Started();
    return b && b->ListenForLobbyEvents();
}

bool qv_Steam_SetLobbyGameServer(uint64_t lobby, uint32_t ip, uint16_t port, uint64_t server)
{
    QV::IStorefrontBackend* b = Started();
    return b && b->SetLobbyGameServer(lobby, ip, port, server);
}

bool qv_Steam_GetLobbyGameServer(uint64_t lobby, uint32_t& ip, uint16_t& port, uint64_t& server)
{
    // Cleared first, so a call made while the storefront is not started leaves zeros rather than
    // the caller's old values.
    ip = 0;
    port = 0;
    server = 0;
    QV::IStorefrontBackend* b = Started();
    return b && b->LobbyGameServer(lobby, ip, port, server);
}

bool qv_Steam_SetLobbyJoinable(bool joinable)
{
    QV::IStorefrontBackend* b = Started();
    if (!b || g_state.lobby == 0) return false;
    b->SetLobbyJoinable(g_state.lobby, joinable);
    g_state.joinable = joinable;
    // Each call starts the count afresh: with 2 repeats left it goes back to 5, all of them for
    // the new state.
    g_state.repeats = QV_STEAM_JOINABLE_REPEATS;
    g_state.timer = 0.0f;
    return true;
}

int qv_Steam_SetLobbyData(const std::string& key, const std::string& value)
{
    QV::IStorefrontBackend* b = Started();
    if (!b || g_state.lobby == 0) return QV_STEAM_NO_LOBBY;
    auto it = std::find_if(g_state.cache.begin(), g_state.cache.end(), [&](const auto& pair) { return pair.first == key; });
    // An exact comparison, unlike the upkeep's: a change from "Abc" to "abc" is written here, but
    // if the lobby still holds "Abc" the upkeep does not write it again.
    if (it != g_state.cache.end() && it->second == value) return 0;
    b->SetLobbyData(g_state.lobby, key, value);
    if (it != g_state.cache.end()) {
        it->second = value;
    } else {
        g_state.cache.emplace_back(key, value);
    }
    return 0;
}

int qv_Steam_SetLobbyDataW(const std::string& key, const std::wstring& value)
{
    return qv_Steam_SetLobbyData(key, qv_WStrToUtf8(value));
}

int qv_Steam_SetLobbyDataInt(const std::string& key, int64_t value) { return qv_Steam_SetLobbyData(key, std::to_string(value)); }

const std::vector<std::pair<std::string, std::string>>& qv_Steam_LobbyDataCache() { return g_state.cache; }

void qv_Steam_LobbyUpkeep(float frameSeconds)
{
    QV::IStorefrontBackend* b = Started();
    if (!b || g_state.lobby == 0) return;
    // Runs on every call and ahead of the repeats test, so lost data is restored even when no
    // joinable repeat is due.
    for (const auto& [key, value] : g_state.cache) {
        if (!qv_StrEqualsNoCaseAscii(b->LobbyData(g_state.lobby, key), value)) b->SetLobbyData(g_state.lobby, key, value);
    }
    if (g_state.repeats <= 0) return;
    g_state.timer += frameSeconds;
    // Strictly greater, and the remainder is dropped below: with frames of 0.5 s the timer reaches
    // 2.0 without firing and fires at 2.5, so five repeats take 12.5 s.
    if (g_state.timer <= QV_STEAM_JOINABLE_INTERVAL) return;
    b->SetLobbyJoinable(g_state.lobby, g_state.joinable);
    --g_state.repeats;
    g_state.timer = 0.0f;
}

int qv_Steam_OnLobbyEvent(int kind, std::function<void(const QV::StorefrontEvent&)> handler)
{
    const int id = g_nextHandler++;
    // The caller gets an id from this file's own counter, and the map leads from it to the
    // storefront's id for removal. Removing an id twice finds nothing the second time and does
    // nothing.
    g_handlers[id] = QV::Storefront::Instance().RegisterCallback(kind, std::move(handler));
    return id;
}

void qv_Steam_RemoveLobbyHandler(int id)
{
    auto it = g_handlers.find(id);
    if (it == g_handlers.end()) return;
    QV::Storefront::Instance().UnregisterCallback(it->second);
    g_handlers.erase(it);
}
