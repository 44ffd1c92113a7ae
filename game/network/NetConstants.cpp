// The network constant tables and their publishing.
#include "game/network/NetConstants.h"

#include <lua.hpp>

namespace NET {

namespace {

// Values are spelled out because they do not follow position: after 19 they jump to 27, 28 and 31,
// so the entry at index 20 holds 27. Look a status up by its value, not by its index.
const NetConstant kStatus[] = {
    {"NETWORK_ERROR_NONE", 0},
    {"NETWORK_SERVER_CREATED", 1},
    {"NETWORK_SESSION_AVAILABLE", 2},
    {"NETWORK_ERROR_CONNECTION_FAILED", 3},
    {"NETWORK_ERROR_SERVER_FAILED", 4},
    {"NETWORK_ERROR_NO_SESSION_AVAILABLE", 5},
    {"NETWORK_ERROR_JOIN_FAILED", 6},
    {"NETWORK_JOIN_SUCCESSFUL", 7},
    {"NETWORK_SESSION_NOT_LEFT_PROPERLY", 8},
    {"NETWORK_SESSION_LEFT_PROPERLY", 9},
    {"NETWORK_CONNECTED_TO_2HG", 10},
    {"NETWORK_CONNECTED_TO_RIFTWALK", 11},
    {"NETWORK_CONNECTED_TO_SEALED", 12},
    {"NETWORK_CONNECTED_TO_2HG_TEAM", 13},
    {"NETWORK_ERROR_CONTENT_MISSING", 14},
    {"NETWORK_ERROR_CONNECTING_TO_HOST", 15},
    {"NETWORK_ERROR_CABLE_UNPLUGGED", 16},
    {"NETWORK_ERROR_SESSION_FULL", 17},
    {"NETWORK_ERROR_JOIN_PENDING", 18},
    {"NETWORK_ERROR_REQUIRES_CONTROLLER", 19},
    {"NETWORK_SERVER_CREATE_PENDING", 27},
    {"NETWORK_JOIN_PENDING", 28},
    {"NETWORK_ERROR_NOT_SIGNED_IN", 31},
};

const NetConstant kGameType[] = {
    {"GAMETYPE_NONE", 0},
    {"GAMETYPE_DEFAULT", 1},
    {"GAMETYPE_2P", 2},
    {"GAMETYPE_3P", 3},
    {"GAMETYPE_4P", 4},
    {"GAMETYPE_TWO_HEADED_GIANTS", 5},
    {"GAMETYPE_TWO_HEADED_GIANTS_TEAM", 6},
    {"GAMETYPE_RIFTWALK_2P", 7},
    {"GAMETYPE_RIFTWALK_3P", 8},
    {"GAMETYPE_RIFTWALK_4P", 9},
    {"GAMETYPE_SEALED_2P", 10},
};

const NetConstant kMatchType[] = {{"MATCH_TYPE_PLAYER", 0}, {"MATCH_TYPE_RANKED", 1}};

// Each value is a separate bit, so filters can be combined in one number and told apart again: 1
// and 16 together give 17. A new entry needs the next free bit, 128.
const NetConstant kFilter[] = {
    {"SEARCH_WITH_FILTER", 1},
    {"REFRESH_SESSION_LIST", 2},
    {"REFRESH_MENTOR_LIST", 4},
    {"SEARCH_FOR_MENTOR_MATCH", 8},
    {"SEARCH_FOR_QUICK_MATCH", 16},
    {"SEARCH_FOR_HOME_MATCH", 32},
    {"SEARCH_WITH_FFA_ANY", 64},
};

const NetConstant kJoin[] = {{"QUICK_JOIN", 1}, {"MENTOR_JOIN", 2}};

// Numbering starts at 1, so 0 matches no name in this table.
const NetConstant kSlotType[] = {
    {"SLOT_CLOSED", 1},
    {"SLOT_PRIVATE_WAITING", 2},
    {"SLOT_PUBLIC_WAITING", 3},
    {"SLOT_AI", 4},
    {"SLOT_PRIVATE_FULL", 5},
    {"SLOT_PUBLIC_FULL", 6},
    {"SLOT_HOST", 7},
};

// The lobby menus' own kinds of lobby.
const NetConstant kLobbyType[] = {
    {"LOBBY_TYPE_HOST", 0},
    {"LOBBY_TYPE_CLIENT", 1},
    {"LOBBY_TYPE_2HG", 2},
    {"LOBBY_TYPE_FFA", 3},
    {"LOBBY_TYPE_HOST_2HG", 4},
    {"LOBBY_TYPE_CLIENT_2HG", 5},
};

const NetConstant kServerType[] = {{"SERVER_TYPE_HOST", 0}, {"SERVER_TYPE_MENTOR", 1}};

// Kept out of kTables, so it reaches scripts only through NetPublishPlayerTypes, which passes the
// length as a literal 4 that must change with this list.
const NetConstant kPlayerType[] = {{"NET_LOCAL_HUMAN", 0}, {"NET_REMOTE_HUMAN", 1}, {"NET_LOCAL_AI", 2}, {"NET_REMOTE_AI", 3}};

// Indexed directly by the state number, so the order is the meaning. The upper bound 8 in
// NetStatusName has to stay equal to the last index.
const char* const kStatusNames[] = {
    "NET_STATUS_NONE",
    "NET_STATUS_SETTING_UP",
    "NET_STATUS_NOTREADY",
    "NET_STATUS_READY",
    "NET_STATUS_LOADING",
    "NET_STATUS_WAITING",
    "NET_STATUS_PLAYING",
    "NET_STATUS_FINISHED",
    "NET_STATUS_LEFT_GAME",
};

// Leaves the Lua stack as it found it: the new table stays on top while its fields are filled, and
// the final assignment to the global pops it.
void Publish(lua_State* L, const char* name, const NetConstant* entries, int count)
{
    lua_newtable(L);
    for (int i = 0; i < count; ++i) {
        lua_pushinteger(L, entries[i].value);
        // The value just pushed is at -1, so the table sits at -2; the call pops the value and
        // brings the table back to the top for the next round.
        lua_setfield(L, -2, entries[i].name);
    }
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

// Taking the array by reference lets N be deduced, so a count follows its list without upkeep:
// kGameType gives 11. The result only points at the entries, which must therefore have static
// storage.
template <int N>
constexpr NetConstantTable Table(const char* name, const NetConstant (&entries)[N])
{
    return {name, entries, N};
}

const NetConstantTable kTables[] = {
    Table("network_connection_status", kStatus),
    Table("network_game_type", kGameType),
    Table("network_match_type", kMatchType),
    Table("filter_type", kFilter),
    Table("join_type", kJoin),
    Table("lobby_type", kLobbyType),
    Table("slot_type", kSlotType),
    Table("server_type", kServerType),
};

} // namespace

// The returned array is static and stays valid for the whole run; the caller must not free it.
const NetConstantTable* NetConstantTables(int& count)
{
    count = int(sizeof kTables / sizeof kTables[0]);
    return kTables;
}

void NetPublishConstants(lua_State* L)
{
    if (!L) return;
    for (const NetConstantTable& t : kTables) Publish(L, t.name, t.entries, t.count);
}

void NetPublishPlayerTypes(lua_State* L)
{
    if (L) Publish(L, "player_type", kPlayerType, 4);
}

// The range test runs before the lookup, so -1 and 9 give null instead of reading outside the
// array.
const char* NetStatusName(int state) { return state >= 0 && state <= 8 ? kStatusNames[state] : nullptr; }

} // namespace NET
