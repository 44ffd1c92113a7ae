// The campaign's script classes: "campaignmanager" and read-only views of its campaigns, their
// matches, opponents, allies and prerequisites for the front-end menu scripts, with the four list
// views ("__Campaign2List" and the others: `#`, 1-based indexing, assignment refused).
//
// What a caller must know:
// - Every value handed to a script is a small handle (a full userdata) naming its record by its
//   place in the manager's lists and the manager's generation; a reload or a randomisation makes
//   a new generation, and a handle of an older one raises an error on use instead of reaching a
//   record that moved or went.
// - Property keys follow the records' field names; a bad key or an index outside a list raises
//   the script error of its class ("Campaign2::LUA_op__index: bad key passed: '%s'", "...List::
//   LUA_op__index: bad index passed", "...List::LUA_op__newindex: read only interface").
// - "unlock_starwarden" spends an unlock when it reads true (the manager's SpendUnlock).
// - Texts of "key" values come from the text tables as widestr values.
#pragma once

struct lua_State;
class CampaignManager2;

// Registers the nine classes in the state and sets the global "campaignmanager" (nil without a
// manager).
void RegisterCampaignScriptClasses(lua_State* L, CampaignManager2* manager);
