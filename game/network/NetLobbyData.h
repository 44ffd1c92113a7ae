// The game's keys in a storefront lobby, the three selectors the menus set (network game type,
// match type, card set), the filter list a lobby search is narrowed by, the content check of a
// listed lobby, what a joiner reads of a lobby, and the paging of search results. Keys are
// written through the storefront layer's lobby-data cache on the current lobby. Lobby data
// comes from any host and is untrusted: numbers are taken only as strict decimals.
#pragma once

#include "engine/storefront/Storefront.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct qvDDSessionDesc;

namespace NET {

extern int32_t NetGameType;
extern int32_t NetMatchType;
extern int32_t NetSetType;
extern int32_t NetJoinedPlayerCount;
extern std::array<uint32_t, 4> LastLobbyPackBits;

// The "GAME_TYPE" and "MAP_TYPE" texts of a network game type (null where it has none).
const char* NetGameTypeText(int32_t type);
const char* NetMapTypeText(int32_t type);

// The texts a session description carries for the lobby: variant (the match kind), game type
// ("******UNKNOWN****" for a type without one) and map (empty without one).
struct NetSessionTexts {
    std::string variant, gameType, mapType;
};
NetSessionTexts FillSessionGameTexts(bool mentor);

// The build a lobby names and a search asks for (this program's build unless set, so a test can
// stand for another build).
const std::string& NetBuildNumber();
void NetSetBuildNumber(const std::string& build);

// Writes the game's keys to the current lobby once the host's lobby exists.
void LobbyCreatedHook(const qvDDSessionDesc* description);

// Search flags ("filter_type").
enum : uint32_t {
    SEARCH_WITH_FILTER = 1,
    REFRESH_SESSION_LIST = 2,
    REFRESH_MENTOR_LIST = 4,
    SEARCH_FOR_MENTOR_MATCH = 8,
    SEARCH_FOR_QUICK_MATCH = 16,
    SEARCH_FOR_HOME_MATCH = 32,
    SEARCH_WITH_FFA_ANY = 64,
};
constexpr int QV_LOBBY_CMP_NOT_EQUAL = 3;
// The filters of a search (4 or 5); always true.
bool BuildLobbySearchFilters(uint32_t flags);
const std::vector<QV::StorefrontLobbyFilter>& NetLobbySearchFilters();

// A strict unsigned decimal of 32 bits: false for an empty text, a non-digit or an overflow.
bool NetParseLobbyWord(const std::string& text, uint32_t& out);
// Every pack the lobby's host has is present here; false for a lobby without its four words
// or with a word that is not a strict decimal.
bool IsLobbyContentCompatible(uint64_t lobby);

// What a joiner reads of a lobby: the player count into NetJoinedPlayerCount, the connection
// status for two-headed, planar and sealed games (else status unchanged), and the card set.
void ReadLobbyGameType(uint64_t lobby, int32_t& status);
int32_t LobbyNetGameType(uint64_t lobby);

// The search results the menus page through, 10 a page, at most 16 kept.
constexpr uint32_t NET_RESULTS_PER_PAGE = 10;
constexpr uint32_t NET_RESULTS_KEPT = 16;
struct NetServerList {
    std::vector<uint64_t> lobbies; // in the storefront's order
    uint32_t page = 0, count = 0;
};
NetServerList& ServerList();
void ServerListReset();
void ServerListNext();
void ServerListPrevious();
// The result at index i (1-based within the page), or 0.
uint64_t ServerListAbsoluteIndex(uint32_t i);

} // namespace NET
