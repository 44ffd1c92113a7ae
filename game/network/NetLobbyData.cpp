// Lobby keys, search filters, the content check and result paging.
#include "game/network/NetLobbyData.h"

#include "game/network/NetPlayers.h"

#include "engine/net/DataDist.h"
#include "engine/storefront/SteamLobby.h"
#include "engine/system/BuildInfo.h"

#include <strings.h>

namespace NET {

// Indexes kTypes. 0 leaves a search without a type filter, and 1 widens it to the FFA_MAP map
// type.
int32_t NetGameType = 0;
int32_t NetMatchType = 0;
int32_t NetSetType = 1;
int32_t NetJoinedPlayerCount = 0;
// Holds the four words of the last lobby whose data parsed, whether or not its content matched.
std::array<uint32_t, 4> LastLobbyPackBits = {};

namespace {

struct TypeTexts {
    const char* gameType;
    const char* mapType;
};

// The row number is the network game type, so rows must keep their order and the 0 to 10 bounds
// below must follow the row count. Rows 0 and 1 have no texts.
const TypeTexts kTypes[] = {
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"FFA_PLAYER_2P", "FFA_MAP"},
    {"FFA_PLAYER_3P", "FFA_MAP"},
    {"FFA_PLAYER_4P", "FFA_MAP"},
    {"2HG_4_PLAYER", "2HG_MAP"},
    {"2HG_TEAM", "2HG_TEAM_MAP"},
    {"RIFTWALK_PLAYER_2P", "RIFTWALK_MAP"},
    {"RIFTWALK_PLAYER_3P", "RIFTWALK_MAP"},
    {"RIFTWALK_PLAYER_4P", "RIFTWALK_MAP"},
    {"SEALED_2P", "SEALED_2P_MAP"},
};

std::vector<QV::StorefrontLobbyFilter> s_filters;
std::string s_matchText; // the previous search's, for a match type without a text
NetServerList s_list;

// Without player data the mask is all zero, so a lobby that names a pack then fails the content
// check.
std::array<uint32_t, 4> LocalMask()
{
    const INetPlayerData* data = NetPlayerData();
    return data ? data->PackMask() : std::array<uint32_t, 4>{};
}

QV::StorefrontLobbyFilter Text(const char* key, const std::string& value, int comparison = QV::STOREFRONT_CMP_EQUAL)
{
    QV::StorefrontLobbyFilter f;
    f.key = key;
    f.text = value;
    f.comparison = comparison;
    return f;
}

// Ignores case, so a lobby that spells its game type in lower case still matches.
bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

} // namespace

const char* NetGameTypeText(int32_t type) { return type >= 0 && type <= 10 ? kTypes[type].gameType : nullptr; }
const char* NetMapTypeText(int32_t type) { return type >= 0 && type <= 10 ? kTypes[type].mapType : nullptr; }

NetSessionTexts FillSessionGameTexts(bool mentor)
{
    NetSessionTexts t;
    if (mentor) t.variant = "MATCH_TYPE_MENTOR";
    else if (NetMatchType == 0) t.variant = "MATCH_TYPE_PLAYER";
    else if (NetMatchType == 1) t.variant = "MATCH_TYPE_RANKED";
    else t.variant = "NO_MATCH_TYPE";
    // The lower bound is 2 because rows 0 and 1 hold null, which must not be assigned to a
    // std::string.
    if (NetGameType >= 2 && NetGameType <= 10) {
        t.gameType = kTypes[NetGameType].gameType;
        t.mapType = kTypes[NetGameType].mapType;
    } else {
        t.gameType = "******UNKNOWN****";
    }
    return t;
}

static std::string& BuildOverride()
{
    static std::string build;
    return build;
}

const std::string& NetBuildNumber()
{
    static const std::string program = qv_GetBuildString();
    // An empty override means none is set, so passing an empty text to NetSetBuildNumber brings
    // the program's build back.
    return BuildOverride().empty() ? program : BuildOverride();
}

void NetSetBuildNumber(const std::string& build) { BuildOverride() = build; }

void LobbyCreatedHook(const qvDDSessionDesc* description)
{
    if (!description) return;
    qv_Steam_SetLobbyData("MATCH_TYPE", description->gameVariant);
    qv_Steam_SetLobbyData("GAME_STATE", "LOBBY");
    qv_Steam_SetLobbyData("BUILD_NUMBER", NetBuildNumber());
    // Searches ask for DISPLAY_SERVER equal to YES, so a lobby of type 6 is left out of their
    // results.
    qv_Steam_SetLobbyData("DISPLAY_SERVER", NetGameType == 6 ? "NO" : "YES");
    const std::array<uint32_t, 4> mask = LocalMask();
    // The words go out as plain decimals, the form NetParseLobbyWord takes when a searching
    // machine checks them.
    for (int i = 0; i < 4; ++i) qv_Steam_SetLobbyData("PROPERTY_PACKBITS" + std::to_string(i), std::to_string(mask[size_t(i)]));
    qv_Steam_SetLobbyData("HAND_SIZE", "7");
    // Both two-headed types play with 30 life.
    qv_Steam_SetLobbyData("PLAYER_LIFE", NetGameType == 5 || NetGameType == 6 ? "30" : "20");
    qv_Steam_SetLobbyData("SET_TYPE", NetSetType == 2 ? "2" : "1");
}

bool BuildLobbySearchFilters(uint32_t flags)
{
    // The list is rebuilt in place, so a reference from NetLobbySearchFilters shows the newest
    // search's filters.
    s_filters.clear();
    if (flags & SEARCH_FOR_MENTOR_MATCH) s_matchText = "MATCH_TYPE_MENTOR";
    else if (NetMatchType == 0) s_matchText = "MATCH_TYPE_PLAYER";
    else if (NetMatchType == 1) s_matchText = "MATCH_TYPE_RANKED";
    s_filters.push_back(Text("MATCH_TYPE", s_matchText));
    s_filters.push_back(Text("GAME_STATE", "IN_GAME", QV_LOBBY_CMP_NOT_EQUAL));
    s_filters.push_back(Text("BUILD_NUMBER", NetBuildNumber()));
    // A type filter is added for these searches unless the type is 0. Type 1 or the FFA_ANY flag
    // matches on the map type, so all three FFA player counts are found; otherwise one exact game
    // type is asked for, and a type outside the table falls back to FFA_PLAYER_2P.
    if ((flags & (REFRESH_SESSION_LIST | REFRESH_MENTOR_LIST | SEARCH_FOR_QUICK_MATCH | SEARCH_WITH_FFA_ANY)) && NetGameType != 0) {
        if (NetGameType == 1 || (flags & SEARCH_WITH_FFA_ANY)) s_filters.push_back(Text("MAP_TYPE", "FFA_MAP"));
        else s_filters.push_back(Text("GAME_TYPE", NetGameType >= 2 && NetGameType <= 10 ? kTypes[NetGameType].gameType : "FFA_PLAYER_2P"));
    }
    s_filters.push_back(Text("DISPLAY_SERVER", "YES"));
    return true;
}

const std::vector<QV::StorefrontLobbyFilter>& NetLobbySearchFilters() { return s_filters; }

bool NetParseLobbyWord(const std::string& text, uint32_t& out)
{
    // Ten digits hold 4294967295, the largest 32-bit value. The cap also keeps the sum far below
    // the 64-bit limit, so one overflow test after the loop is enough: 4294967296 is refused
    // there. On failure out is left untouched.
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > 0xFFFFFFFFull) return false;
    out = uint32_t(v);
    return true;
}

bool IsLobbyContentCompatible(uint64_t lobby)
{
    std::array<uint32_t, 4> words = {};
    for (int i = 0; i < 4; ++i)
        if (!NetParseLobbyWord(qv_Steam_GetLobbyData(lobby, "PROPERTY_PACKBITS" + std::to_string(i)), words[size_t(i)])) return false;
    // A card set that is not a number names nothing this machine can load.
    const std::string set = qv_Steam_GetLobbyData(lobby, "SET_TYPE");
    uint32_t setType = 0;
    if (!set.empty() && !NetParseLobbyWord(set, setType)) return false;
    const std::array<uint32_t, 4> local = LocalMask();
    // Stored only after all four words and the card set have parsed, so a malformed lobby leaves
    // the previous words in place.
    LastLobbyPackBits = words;
    for (size_t i = 0; i < 4; ++i)
        if ((local[i] & words[i]) != words[i]) return false;
    return true;
}

void ReadLobbyGameType(uint64_t lobby, int32_t& status)
{
    // Status is cleared first, so a lobby of 0 or an unlisted game type gives 0.
    status = 0;
    if (!lobby) return;
    const std::string type = qv_Steam_GetLobbyData(lobby, "GAME_TYPE");
    struct Row {
        const char* text;
        // A status of -1 marks a row that sets the player count but leaves status at 0.
        int32_t players, status;
    } rows[] = {
        {"FFA_PLAYER_3P", 3, -1},
        {"FFA_PLAYER_4P", 4, -1},
        {"2HG_4_PLAYER", 4, 10},
        {"2HG_TEAM", 4, 13},
        {"RIFTWALK_PLAYER_2P", 2, 11},
        {"RIFTWALK_PLAYER_3P", 3, 11},
        {"RIFTWALK_PLAYER_4P", 4, 11},
        {"SEALED_2P", 2, 12},
    };
    // Stands for FFA_PLAYER_2P, which has no row, and for an unknown text.
    int32_t players = 2;
    for (const Row& r : rows)
        if (Same(type, r.text)) {
            players = r.players;
            if (r.status >= 0) status = r.status;
        }
    NetJoinedPlayerCount = players;
    uint32_t set = 0;
    // The upper limit keeps the signed value from turning negative. A missing or malformed card
    // set leaves NetSetType as it was.
    if (NetParseLobbyWord(qv_Steam_GetLobbyData(lobby, "SET_TYPE"), set) && set <= 0x7FFFFFFF) NetSetType = int32_t(set);
}

int32_t LobbyNetGameType(uint64_t lobby)
{
    if (!lobby) return 0;
    const std::string type = qv_Steam_GetLobbyData(lobby, "GAME_TYPE");
    if (Same(type, "FFA_PLAYER_3P")) return 3;
    if (Same(type, "FFA_PLAYER_4P")) return 4;
    // Both two-headed texts give 5. Texts not tested here, such as the RIFTWALK ones, give 0.
    if (Same(type, "2HG_4_PLAYER") || Same(type, "2HG_TEAM")) return 5;
    if (Same(type, "SEALED_2P")) return 10;
    return 0;
}

NetServerList& ServerList() { return s_list; }

void ServerListReset()
{
    // Call this after the list is filled: it trims the list, returns to the first page and sets
    // the count that ServerListNext pages by.
    if (s_list.lobbies.size() > NET_RESULTS_KEPT) s_list.lobbies.resize(NET_RESULTS_KEPT);
    s_list.page = 0;
    s_list.count = uint32_t(s_list.lobbies.size());
}

void ServerListNext()
{
    // The empty case is split off because count is unsigned and 0 - 1 would wrap. 16 results give
    // last page 1, and 10 give 0.
    const uint32_t last = s_list.count ? (s_list.count - 1) / NET_RESULTS_PER_PAGE : 0;
    if (s_list.page < last) ++s_list.page;
}

void ServerListPrevious()
{
    if (s_list.page > 0) --s_list.page;
}

uint64_t ServerListAbsoluteIndex(uint32_t i)
{
    // On page 1 an index of 3 gives position 13, which is element 12 of the list. The sum is
    // 64-bit so that it cannot wrap.
    const uint64_t at = uint64_t(i) + uint64_t(NET_RESULTS_PER_PAGE) * s_list.page;
    if (at == 0 || at > s_list.lobbies.size()) return 0;
    return s_list.lobbies[size_t(at - 1)];
}

} // namespace NET
