// The network game's constant tables for the menu scripts: connection statuses, game types,
// match types, search filters, join kinds, lobby kinds, slot types and server kinds, each published as a global table of names and
// numbers in a script state (left out in headless runs, which have no menus).
#pragma once

struct lua_State;

namespace NET {

struct NetConstant {
    const char* name;
    int value;
};
struct NetConstantTable {
    const char* name;
    const NetConstant* entries;
    int count;
};
// The five tables in publishing order.
const NetConstantTable* NetConstantTables(int& count);
// Sets each table as a global of the state (an existing global of that name is replaced).
void NetPublishConstants(lua_State* L);
// The global "player_type": the four participant kinds, for the lobby scripts.
void NetPublishPlayerTypes(lua_State* L);
// The name of a participant's network state 0 to 8 ("NET_STATUS_NONE" ... "NET_STATUS_LEFT_GAME"),
// or null for another value.
const char* NetStatusName(int state);

} // namespace NET
