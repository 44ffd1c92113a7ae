/*
 * Lets Lua scripts browse campaigns, matches, opponents, allies and prerequisites through small
 * userdata handles, starting from the global campaignmanager. A handle holds places in the
 * manager's lists and the generation they were taken from, not pointers. Each property read checks
 * the handle, looks the record up again and pushes a value or a further handle; a stale handle or
 * unknown key raises a Lua error. Reads are not all passive: some match keys draw an opponent or
 * spend an unlock. RegisterCampaignScriptClasses must run first, since handles get their behaviour
 * from the metatables it creates.
 */
#include "game/campaign/CampaignScript.h"

#include "game/campaign/CampaignManager2.h"
#include "game/player/Player.h"
#include "game/player/UserOptions.h"

#include "engine/data/TextTable.h"
#include "engine/script/LuaStack.h"

#include "engine/system/Log.h"
#include "rules/cards/Deck.h"
#include <lauxlib.h>
#include <lua.h>

#include <cstring>
#include <string>

namespace {

// The values index kClass and kErrorName, so the three must keep the same order.
enum Kind : int32_t { MANAGER,
                      CAMPAIGN,
                      MATCH,
                      OPPONENT,
                      ALLY,
                      PREREQ,
                      CAMPAIGN_LIST,
                      MATCH_LIST,
                      OPPONENT_LIST,
                      ALLY_LIST,
                      PREREQ_LIST };

// Names by kind; opponents and allies share their classes.
const char* const kClass[] = {"__CampaignManager2", "__Campaign2", "__CampaignMatch2", "__CampaignMatch2AI", "__CampaignMatch2AI", "__CampaignMatch2Prereq",
                              "__Campaign2List", "__CampaignMatch2List", "__CampaignMatch2AIList", "__CampaignMatch2AIList", "__CampaignMatch2PrereqList"};
const char* const kErrorName[] = {"CampaignManager2", "Campaign2", "CampaignMatch2", "CampaignMatch2AI", "CampaignMatch2AI", "CampaignMatch2Prereq",
                                  "Campaign2List", "CampaignMatch2List", "CampaignMatch2AIList", "CampaignMatch2AIList", "CampaignMatch2PrereqList"};

// Plain data that is copied whole into a userdata block. It owns nothing, and a place of -1 means
// that level does not apply.
struct Handle {
    int32_t kind = MANAGER;
    uint32_t generation = 0;
    int32_t campaign = -1; // place in the manager's list
    int32_t match = -1;    // place in the campaign's matches
    int32_t item = -1;     // place in the match's list
};

// The text goes through "%s" because it can contain a key chosen by the script, whose percent
// signs must not be read as format codes.
[[noreturn]] void Raise(lua_State* L, const std::string& text) { QV::CLuaStack(L).Error("%s", text.c_str()); }

// Leaves the new handle on top of the stack. The class must already be registered, otherwise the
// handle gets no metatable and its properties cannot be read.
void PushHandle(lua_State* L, const Handle& h)
{
    auto* block = static_cast<Handle*>(lua_newuserdata(L, sizeof(Handle)));
    *block = h;
    luaL_getmetatable(L, kClass[h.kind]);
    lua_setmetatable(L, -2);
}

// The handle at index 1 when it is one of ours of an accepted kind.
Handle* CheckHandle(lua_State* L, std::initializer_list<int32_t> kinds)
{
    void* p = lua_touserdata(L, 1);
    // The size is tested before the block is read as a Handle; a light userdata has length 0 and
    // fails here.
    if (p && lua_objlen(L, 1) == sizeof(Handle) && lua_getmetatable(L, 1)) {
        for (int32_t k : kinds) {
            luaL_getmetatable(L, kClass[k]);
            const bool same = lua_rawequal(L, -1, -2) != 0;
            lua_pop(L, 1);
            auto* h = static_cast<Handle*>(p);
            // The metatable alone is not enough: opponents and allies share one, and only the
            // stored kind tells them apart.
            if (same && h->kind == k) {
                lua_pop(L, 1);
                return h;
            }
        }
        lua_pop(L, 1);
    }
    Raise(L, "Attempt to use a value that is not a campaign record");
}

// Asks for the instance on each call, so scripts never hold on to a manager that has been
// destroyed.
CampaignManager2& Manager(lua_State* L)
{
    CampaignManager2* m = CampaignManager2::Instance();
    if (!m) Raise(L, "CampaignManager2: no campaign manager");
    return *m;
}

// The records a handle names, checked against the manager's lists as they are now.
struct Resolved {
    Campaign2* campaign = nullptr;
    CampaignMatch2* match = nullptr;
};

// The generation is checked first, because places mean nothing in another version of the list. A
// level stored as -1 stays null in the result. The item place is not checked here; AIIndex and
// PrereqIndex do that. Use the pointers only within the current call.
Resolved Resolve(lua_State* L, const Handle& h)
{
    CampaignManager2& m = Manager(L);
    const std::string name = kErrorName[h.kind];
    if (h.generation != m.Generation()) Raise(L, name + ": the campaigns were reloaded; this record is gone");
    Resolved r;
    if (h.campaign >= 0) {
        // Still needed when the generation matches: MutableCampaigns lets other code change the
        // list without raising it.
        if (static_cast<size_t>(h.campaign) >= m.Campaigns().size()) Raise(L, name + ": record gone");
        r.campaign = &m.MutableCampaigns()[static_cast<size_t>(h.campaign)];
    }
    if (h.match >= 0) {
        if (!r.campaign || static_cast<size_t>(h.match) >= r.campaign->matches.size()) Raise(L, name + ": record gone");
        r.match = &r.campaign->matches[static_cast<size_t>(h.match)];
    }
    return r;
}

// Treats the value as a text table key and pushes the text found for it. An empty key gives an
// empty string without a lookup, unless the caller passes false.
void PushText(lua_State* L, const std::wstring& key, bool emptyGivesEmpty = true)
{
    QV::CLuaStack s(L);
    if (key.empty() && emptyGivesEmpty) s.PushWideStringAsWidestr(L"");
    else s.PushWideStringAsWidestr(qv_TextTable_Get(std::wstring_view(key)));
}

void PushWide(lua_State* L, const std::wstring& text) { QV::CLuaStack(L).PushWideStringAsWidestr(text); }

// The key argument at index 2 (after the receiver); raises the class's no-key error otherwise.
std::string Key(lua_State* L, int32_t kind)
{
    // Tests the exact type, because lua_tostring would also accept a number and convert it in
    // place.
    if (lua_type(L, 2) != LUA_TSTRING) Raise(L, std::string(kErrorName[kind]) + "::LUA_op__index: no key passed");
    return lua_tostring(L, 2);
}

[[noreturn]] void BadKey(lua_State* L, int32_t kind, const std::string& key)
{
    Raise(L, std::string(kErrorName[kind]) + "::LUA_op__index: bad key passed: '" + key + "'");
}

UserOptions* SeatZeroOptions(CampaignManager2& m)
{
    Player* p = m.hooks.seatZeroPlayer ? m.hooks.seatZeroPlayer() : nullptr;
    return p ? p->options.get() : nullptr;
}

// Gives a place in the campaign's match list counted from 1, not a match id, and 0 when no match
// fits. It tries three searches in list order: an available match not yet won, an available one
// already won, then the first that is neither challenge nor tutorial, even if it is not available.
int32_t NextMatchPosition(CampaignManager2& m, Campaign2& c)
{
    UserOptions* o = SeatZeroOptions(m);
    const uint8_t* r = o ? m.Progress(*o, c) : nullptr;
    if (r && r[1] == 1) return 1; // a locked campaign focuses its first match
    bool anyWon = false;
    // Once a match has been won, the first search skips tutorials. With a won tutorial followed by
    // two unwon duels, the first duel at index 1 is found and 2 is returned.
    for (int32_t n = 1; r && n <= r[3]; ++n) anyWon = anyWon || static_cast<int8_t>(r[4 + n]) != -1;
    const auto find = [&](auto test) -> int32_t {
        for (size_t i = 0; i < c.matches.size(); ++i)
            if (test(c.matches[i])) return static_cast<int32_t>(i);
        return -1;
    };
    int32_t at = find([&](const CampaignMatch2& x) {
        return m.IsMatchAvailable(x) && m.GetMatchState(x) == -1 && x.type != MATCH_CHALLENGE && x.type != MATCH_MINI_DUEL &&
               x.type != MATCH_SEALED_MINI_DUEL && !(anyWon && x.type == MATCH_TUTORIAL);
    });
    if (at < 0) at = find([&](const CampaignMatch2& x) { return m.IsMatchAvailable(x) && m.GetMatchState(x) != -1; });
    if (at < 0) at = find([](const CampaignMatch2& x) { return x.type != MATCH_CHALLENGE && x.type != MATCH_TUTORIAL; });
    return at + 1;
}

// The order decides: a won match shows its completion text even if it is no longer available, and
// a locked one never reaches the deck check. The generic text replaces the usual one when the
// options already have an entry for the award deck.
std::wstring MatchDescriptionKey(CampaignManager2& m, const CampaignMatch2& x)
{
    if (m.GetMatchState(x) >= 0) return x.complete_description_tag;
    if (!m.IsMatchAvailable(x)) return x.locked_description_tag;
    UserOptions* o = SeatZeroOptions(m);
    if (o && !x.unlock_deck.empty()) {
        auto deck = VOR::CDeckTable::Instance().FindDeck(x.unlock_deck);
        if (deck && o->FindDeckExtra(static_cast<uint32_t>(deck->GetUid()))) return L"CAMPAIGN_NODE_DESCRIPTION_AVAILABLE_GENERIC";
    }
    return x.available_description_tag;
}

// Does not compare the generation, so the global manager handle keeps working after a reload; the
// list handle it gives out carries the current one.
int ManagerIndex(lua_State* L)
{
    Handle h = *CheckHandle(L, {MANAGER});
    const std::string key = Key(L, MANAGER);
    CampaignManager2& m = Manager(L);
    if (key == "campaigns") {
        PushHandle(L, {CAMPAIGN_LIST, m.Generation(), -1, -1, -1});
        return 1;
    }
    if (key == "GenerateCampaignRandomness") {
        // Called with a colon, so the manager is argument 1 and the number argument 2.
        lua_pushcfunction(L, [](lua_State* S) -> int {
            CheckHandle(S, {MANAGER});
            const lua_Number n = luaL_checknumber(S, 2);
            lua_settop(S, 0);
            CampaignManager2& mm = Manager(S);
            qv_ScriptLog_Printf("CAMPAIGN RANDOMIZING BEGIN");
            // The number is a place counted from 1, not a campaign id; its fraction is dropped, so
            // 2.7 means the second campaign. Outside the range nothing happens and no error is
            // raised. After a reorder, handles taken earlier fail and the script must fetch the
            // campaigns again.
            if (n >= 1 && n <= static_cast<lua_Number>(mm.Campaigns().size())) {
                mm.RandomiseCampaign(mm.MutableCampaigns()[static_cast<size_t>(n) - 1]);
                qv_ScriptLog_Printf("CAMPAIGN RANDOMIZING END");
            }
            return 0;
        });
        return 1;
    }
    (void)h;
    Raise(L, "CampaignManager2::LUA_op__index: bad key passed: '" + key + "'");
}

// The state is 0 without a record, 1 when locked and 3 when open. Despite its name, next_match_id
// gives a place in matches, which fits as an index into that list.
int CampaignIndex(lua_State* L)
{
    const Handle h = *CheckHandle(L, {CAMPAIGN});
    const std::string key = Key(L, CAMPAIGN);
    CampaignManager2& m = Manager(L);
    Campaign2& c = *Resolve(L, h).campaign;
    if (key == "id") lua_pushinteger(L, c.id);
    else if (key == "name") PushText(L, c.name, false);
    else if (key == "matches") PushHandle(L, {MATCH_LIST, h.generation, h.campaign, -1, -1});
    else if (key == "state") {
        UserOptions* o = SeatZeroOptions(m);
        const uint8_t* r = o ? m.Progress(*o, c) : nullptr;
        lua_pushinteger(L, r ? r[1] : 0);
    } else if (key == "next_match_id") lua_pushinteger(L, NextMatchPosition(m, c));
    else BadKey(L, CAMPAIGN, key);
    return 1;
}

// Availability and results are worked out anew on each read. is_complete is a number, -1 for not
// won, and since every number is true in Lua, scripts must compare it. Two keys change the
// player's data: random_opp_id draws and stores the opponent on first use, giving its place
// counted from 1 or 0 for none, and unlock_starwarden spends an unlock and tells whether that
// worked.
int MatchIndex(lua_State* L)
{
    const Handle h = *CheckHandle(L, {MATCH});
    const std::string key = Key(L, MATCH);
    CampaignManager2& m = Manager(L);
    CampaignMatch2& x = *Resolve(L, h).match;
    const auto integer = [&](int32_t v) { lua_pushinteger(L, v); };
    if (key == "id") integer(x.id);
    else if (key == "match_type") integer(x.type);
    else if (key == "data") integer(x.data);
    else if (key == "name") PushText(L, x.name_tag);
    else if (key == "intro_description") PushText(L, x.intro_description_tag);
    else if (key == "description") {
        const std::wstring k = MatchDescriptionKey(m, x);
        // An empty key gives nil here, where the other texts give an empty string, so a script can
        // test for a missing description.
        if (k.empty()) lua_pushnil(L);
        else PushText(L, k);
    } else if (key == "difficulty") integer(x.difficulty);
    else if (key == "x") integer(x.x);
    else if (key == "y") integer(x.y);
    else if (key == "small_x") integer(x.small_x);
    else if (key == "small_y") integer(x.small_y);
    else if (key == "size") integer(x.size);
    else if (key == "prereqs") PushHandle(L, {PREREQ_LIST, h.generation, h.campaign, h.match, -1});
    else if (key == "opponents") PushHandle(L, {OPPONENT_LIST, h.generation, h.campaign, h.match, -1});
    else if (key == "allies") PushHandle(L, {ALLY_LIST, h.generation, h.campaign, h.match, -1});
    else if (key == "award_deck_name") PushText(L, x.unlock_deck);
    else if (key == "award_achivement_id") integer(x.achievement);
    else if (key == "left_id") integer(x.left);
    else if (key == "right_id") integer(x.right);
    else if (key == "up_id") integer(x.up);
    else if (key == "down_id") integer(x.down);
    else if (key == "always_available") lua_pushboolean(L, x.always_available);
    else if (key == "is_complete") integer(m.GetMatchState(x));
    else if (key == "is_available") lua_pushboolean(L, m.IsMatchAvailable(x));
    else if (key == "plane") integer(x.plane);
    else if (key == "boss_fight") lua_pushboolean(L, x.boss_fight);
    else if (key == "sealed_boss_fight") lua_pushboolean(L, x.sealed_boss_fight);
    else if (key == "random_opp_id") integer(m.GetRandomOpponent(x) + 1);
    else if (key == "mini_duel_id") integer(x.mini_duel_id);
    else if (key == "unlock_starwarden") lua_pushboolean(L, m.SpendUnlock(x));
    else if (key == "video_name") PushWide(L, x.video_name);
    else if (key == "video_title") PushText(L, x.video_title);
    else if (key == "carousel_image") lua_pushstring(L, x.carousel_image.c_str());
    else if (key == "available_starwarden_unlocks") integer(m.GetUnspentUnlocks(x));
    else BadKey(L, MATCH, key);
    return 1;
}

// Serves opponents and allies alike; the handle's kind picks the list. name and deck give the
// looked-up text, while the keys ending in _tag give the stored string itself.
int AIIndex(lua_State* L)
{
    const Handle h = *CheckHandle(L, {OPPONENT, ALLY});
    const std::string key = Key(L, OPPONENT);
    CampaignMatch2& x = *Resolve(L, h).match;
    std::vector<CampaignMatch2AI>& list = h.kind == OPPONENT ? x.opponents : x.allies;
    if (h.item < 0 || static_cast<size_t>(h.item) >= list.size()) Raise(L, "CampaignMatch2AI: record gone");
    const CampaignMatch2AI& a = list[static_cast<size_t>(h.item)];
    if (key == "name") PushText(L, a.name, false);
    else if (key == "deck") PushText(L, a.deck, false);
    else if (key == "name_tag") PushWide(L, a.name);
    else if (key == "deck_tag") PushWide(L, a.deck);
    else if (key == "starwarden_desc") PushText(L, a.starwarden_desc);
    else if (key == "x") lua_pushinteger(L, a.x);
    else if (key == "y") lua_pushinteger(L, a.y);
    else if (key == "small_x") lua_pushinteger(L, a.small_x);
    else if (key == "small_y") lua_pushinteger(L, a.small_y);
    else if (key == "size") lua_pushinteger(L, a.size);
    else if (key == "boss_deck") PushText(L, a.boss_deck, false);
    else if (key == "boss_deck_tag") PushWide(L, a.boss_deck);
    else BadKey(L, OPPONENT, key);
    return 1;
}

// Has no key for the unlock flag, so asking for it raises the bad key error.
int PrereqIndex(lua_State* L)
{
    const Handle h = *CheckHandle(L, {PREREQ});
    const std::string key = Key(L, PREREQ);
    CampaignMatch2& x = *Resolve(L, h).match;
    if (h.item < 0 || static_cast<size_t>(h.item) >= x.prereqs.size()) Raise(L, "CampaignMatch2Prereq: record gone");
    const CampaignMatch2Prereq& p = x.prereqs[static_cast<size_t>(h.item)];
    if (key == "id") lua_pushinteger(L, p.id);
    else if (key == "optional") lua_pushboolean(L, p.optional);
    else if (key == "image") PushWide(L, p.image);
    else if (key == "x") lua_pushinteger(L, p.x);
    else if (key == "y") lua_pushinteger(L, p.y);
    else BadKey(L, PREREQ, key);
    return 1;
}

int32_t ListCount(lua_State* L, const Handle& h)
{
    // The list of campaigns has no parent record to resolve, so its generation is compared here.
    if (h.kind == CAMPAIGN_LIST) {
        if (h.generation != Manager(L).Generation()) Raise(L, "Campaign2List: the campaigns were reloaded; this list is gone");
        return static_cast<int32_t>(Manager(L).Campaigns().size());
    }
    const Resolved r = Resolve(L, h);
    if (h.kind == MATCH_LIST) return static_cast<int32_t>(r.campaign->matches.size());
    if (h.kind == OPPONENT_LIST) return static_cast<int32_t>(r.match->opponents.size());
    if (h.kind == ALLY_LIST) return static_cast<int32_t>(r.match->allies.size());
    // The callers accept only list kinds, so what remains here is a prerequisite list.
    return static_cast<int32_t>(r.match->prereqs.size());
}

// Answers the # operator. The handle was copied out first, because clearing the stack removes the
// reference that keeps its block alive.
int ListLen(lua_State* L)
{
    const Handle h = *CheckHandle(L, {CAMPAIGN_LIST, MATCH_LIST, OPPONENT_LIST, ALLY_LIST, PREREQ_LIST});
    const int32_t n = ListCount(L, h);
    lua_settop(L, 0);
    lua_pushinteger(L, n);
    return 1;
}

// Takes whole numbers from 1 to the list's length and returns a handle to that element. Reading
// past the end raises an error instead of giving nil, so a script loop must stop at #list.
int ListIndex(lua_State* L)
{
    const Handle h = *CheckHandle(L, {CAMPAIGN_LIST, MATCH_LIST, OPPONENT_LIST, ALLY_LIST, PREREQ_LIST});
    const int32_t count = ListCount(L, h);
    const std::string bad = std::string(kErrorName[h.kind]) + "::LUA_op__index: bad index passed";
    if (lua_type(L, 2) != LUA_TNUMBER) Raise(L, bad);
    const lua_Number i = lua_tonumber(L, 2);
    // The range is tested first, so a huge number is refused before it is converted. 2.5 becomes
    // 2, differs from the original and is refused too.
    if (i < 1 || i > count || i != static_cast<lua_Number>(static_cast<int32_t>(i))) Raise(L, bad);
    const int32_t at = static_cast<int32_t>(i) - 1;
    // The element keeps its parent's places and adds its own: index 2 in the opponents of campaign
    // 0, match 4 gives campaign 0, match 4, item 1.
    Handle item = h;
    switch (h.kind) {
    case CAMPAIGN_LIST: item = {CAMPAIGN, h.generation, at, -1, -1}; break;
    case MATCH_LIST: item = {MATCH, h.generation, h.campaign, at, -1}; break;
    case OPPONENT_LIST: item = {OPPONENT, h.generation, h.campaign, h.match, at}; break;
    case ALLY_LIST: item = {ALLY, h.generation, h.campaign, h.match, at}; break;
    default: item = {PREREQ, h.generation, h.campaign, h.match, at}; break;
    }
    PushHandle(L, item);
    return 1;
}

// Checks the receiver before refusing, so the error can name the kind of list that was written to.
int ListNewIndex(lua_State* L)
{
    const Handle h = *CheckHandle(L, {CAMPAIGN_LIST, MATCH_LIST, OPPONENT_LIST, ALLY_LIST, PREREQ_LIST});
    Raise(L, std::string(kErrorName[h.kind]) + "::LUA_op__newindex: read only interface");
}

// Handles own no resources, and Lua frees the block itself.
int NoCollect(lua_State*) { return 0; }

// Leaves the stack as it found it. A name already registered gets its existing table back, whose
// fields are then set again.
void MakeClass(lua_State* L, const char* name, lua_CFunction index, bool list)
{
    luaL_newmetatable(L, name);
    lua_pushcfunction(L, index);
    lua_setfield(L, -2, "__index");
    if (list) {
        lua_pushcfunction(L, ListLen);
        lua_setfield(L, -2, "__len");
        lua_pushcfunction(L, ListNewIndex);
        lua_setfield(L, -2, "__newindex");
        lua_pushcfunction(L, NoCollect);
        lua_setfield(L, -2, "__gc");
    }
    lua_pop(L, 1);
}

} // namespace

void RegisterCampaignScriptClasses(lua_State* L, CampaignManager2* manager)
{
    // Must come before PushHandle, which looks this metatable up to attach it to the global.
    MakeClass(L, kClass[MANAGER], ManagerIndex, false);
    // Without a manager the global is nil, yet the classes below are still registered.
    if (manager) PushHandle(L, {MANAGER, manager->Generation(), -1, -1, -1});
    else lua_pushnil(L);
    lua_setglobal(L, "campaignmanager");
    MakeClass(L, kClass[CAMPAIGN_LIST], ListIndex, true);
    MakeClass(L, kClass[CAMPAIGN], CampaignIndex, false);
    MakeClass(L, kClass[MATCH_LIST], ListIndex, true);
    MakeClass(L, kClass[MATCH], MatchIndex, false);
    // Also covers the ally lists, which use the same class name; the same holds for single allies
    // and the class registered next.
    MakeClass(L, kClass[OPPONENT_LIST], ListIndex, true);
    MakeClass(L, kClass[OPPONENT], AIIndex, false);
    MakeClass(L, kClass[PREREQ_LIST], ListIndex, true);
    MakeClass(L, kClass[PREREQ], PrereqIndex, false);
}
