// The network constant tables read back from a script state.
#include "game/network/NetConstants.h"

#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

namespace {

// Publishes the network constants into a fresh Lua state and compares what a script reads with the
// C++ tables, first through hand-picked values, then entry by entry. Read evaluates one Lua
// expression as an int, and its two failure codes work because no expected value equals them. The
// status names are checked directly in C++, without Lua.
int Read(lua_State* L, const std::string& expression)
{
    const std::string chunk = "return " + expression;
    if (luaL_dostring(L, chunk.c_str()) != 0) return -1000;
    // An absent field of an existing table is nil and gives -999, while indexing an absent table
    // raises a Lua error and gives -1000 above.
    const int value = lua_isnumber(L, -1) ? int(lua_tointeger(L, -1)) : -999;
    lua_pop(L, 1);
    return value;
}

TEST(NetConstants, TablesReadBackInAScriptState)
{
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    NET::NetPublishConstants(L);
    struct Case {
        const char* expression;
        int value;
    } cases[] = {
        {"network_connection_status.NETWORK_ERROR_NONE", 0},
        {"network_connection_status.NETWORK_ERROR_REQUIRES_CONTROLLER", 19},
        {"network_connection_status.NETWORK_SERVER_CREATE_PENDING", 27},
        {"network_connection_status.NETWORK_JOIN_PENDING", 28},
        {"network_connection_status.NETWORK_ERROR_NOT_SIGNED_IN", 31},
        {"network_game_type.GAMETYPE_TWO_HEADED_GIANTS_TEAM", 6},
        {"network_game_type.GAMETYPE_SEALED_2P", 10},
        {"network_match_type.MATCH_TYPE_RANKED", 1},
        {"filter_type.SEARCH_WITH_FFA_ANY", 64},
        {"join_type.MENTOR_JOIN", 2},
        {"lobby_type.LOBBY_TYPE_HOST", 0},
        {"lobby_type.LOBBY_TYPE_CLIENT_2HG", 5},
        {"slot_type.SLOT_CLOSED", 1},
        {"slot_type.SLOT_HOST", 7},
        {"server_type.SERVER_TYPE_MENTOR", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(L, c.expression), c.value) << c.expression;
    // Every entry of every table, and nothing more.
    int count = 0;
    const NET::NetConstantTable* tables = NET::NetConstantTables(count);
    ASSERT_EQ(count, 8);
    // Sizes stand in the order NetConstantTables returns its tables, so adding an entry or
    // reordering tables means editing this list.
    const int sizes[8] = {23, 11, 2, 7, 2, 6, 7, 2};
    for (int t = 0; t < count; ++t) {
        SCOPED_TRACE(tables[t].name);
        EXPECT_EQ(tables[t].count, sizes[t]);
        for (int i = 0; i < tables[t].count; ++i)
            EXPECT_EQ(Read(L, std::string(tables[t].name) + "." + tables[t].entries[i].name), tables[t].entries[i].value);
        // Lua's # operator ignores string keys, so pairs does the counting. The function is called
        // on the spot because Read needs a single expression after "return".
        const std::string counting = "(function() local n = 0 for _ in pairs(" + std::string(tables[t].name) + ") do n = n + 1 end return n end)()";
        EXPECT_EQ(Read(L, counting), sizes[t]);
    }
    NET::NetPublishPlayerTypes(L);
    EXPECT_EQ(Read(L, "player_type.NET_LOCAL_HUMAN"), 0);
    EXPECT_EQ(Read(L, "player_type.NET_REMOTE_AI"), 3);
    lua_close(L);
    EXPECT_STREQ(NET::NetStatusName(0), "NET_STATUS_NONE");
    EXPECT_STREQ(NET::NetStatusName(6), "NET_STATUS_PLAYING");
    EXPECT_STREQ(NET::NetStatusName(8), "NET_STATUS_LEFT_GAME");
    // 9 and -1 lie just outside the named range, where the lookup must give null.
    EXPECT_EQ(NET::NetStatusName(9), nullptr);
    EXPECT_EQ(NET::NetStatusName(-1), nullptr);
}

} // namespace
