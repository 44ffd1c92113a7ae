// The campaign's script classes from a script state of their own: every property key of each
// class, list views with their bad-index and read-only errors, the unlock spent once, the focus
// match, and handles of an older generation failing instead of reading moved records.
#include "game/campaign/CampaignScript.h"

#include "game/campaign/CampaignManager2.h"
#include "game/player/Player.h"
#include "game/player/UserOptions.h"

#include "engine/data/TextTable.h"
#include "engine/script/LuaStack.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaWideString.h"

#include <gtest/gtest.h>

namespace {

// Node 1 sets nearly every attribute to a value of its own, so a key wired to the wrong field
// shows up. Node 2 is shut until node 1 is won and carries the unlock and a prerequisite with its
// own picture and position.
const char* const kCampaign = R"(<campaign id="2" name="EMBER_ROAD">
  <node id="1" type="tutorial" data="3" name_tag="N1" x="10" y="20" small_x="1" small_y="2" size="3" difficulty="2" plane="1"
        available_description_tag="AV1" complete_description_tag="DONE1" video_name="intro.bik" carousel_image="c.png" left="4">
    <opponent name="OPP" deck="ODECK" x="5" boss_deck=""/><ally name="ALLY" deck="ADECK"/><achievement id="6"/></node>
  <node id="2" type="two player duel" name_tag="N2" locked_description_tag="LOCK2"><prereq id="1" x="7" y="8" image="p.png"/><unlock starwarden_unlock="2"/></node>
  <node id="3" type="challenge" data="0"/>
</campaign>)";

// Each test gets its own script state, player and manager. Chunks run as a menu script would, and
// the tests read the answer back as text, while the progress bytes can be changed from the C++
// side between chunks.
class CampaignScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qv_TextTable_Create();
        // No texts are loaded, so a looked-up tag comes back in brackets: the name EMBER_ROAD
        // reads as [EMBER_ROAD]. The brackets in the expected values thus show which keys go
        // through the table.
        luaL_openlibs(L);
        qv_Lua_RegisterWideString(L);
        player.controllerSeat = 0;
        player.options = std::make_unique<UserOptions>(&player);
        manager.hooks.seatZeroPlayer = [this] { return &player; };
        manager.hooks.primaryPlayer = [this] { return &player; };
        manager.AddCampaign(ReadCampaignText(kCampaign, "ember.xml"));
        // A default campaign, such as a failed read may leave, still takes a place in the list.
        // Scripts see it at index 2 with id -1 and no matches.
        Campaign2 unreadable;
        manager.AddCampaign(unreadable);
        RegisterCampaignScriptClasses(L, &manager);
    }
    // "ERR:" and the message when the chunk failed, else its result through tostring.
    std::string Eval(const std::string& code)
    {
        // Emptying the stack puts the chunk's single result or error at index 1, which the insert
        // below relies on.
        lua_settop(L, 0);
        // The leading = makes Lua use the rest of the name as it stands in error messages.
        int status = luaL_loadbuffer(L, code.data(), code.size(), "=menu");
        // Asks for exactly one result, so a chunk that returns nothing still leaves a nil to
        // convert.
        if (status == 0) status = qv_Lua_PCall(L, 0, 1, 0);
        std::string out;
        if (status != 0) {
            out = std::string("ERR:") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
        } else {
            lua_getglobal(L, "tostring");
            // Moves tostring beneath the value, because lua_call expects the function first and
            // its arguments above it. Booleans, numbers and wide strings can then all be compared
            // as plain text.
            lua_insert(L, 1);
            lua_call(L, 1, 1);
            out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        }
        lua_settop(L, 0);
        return out;
    }
    bool Raises(const std::string& code, const std::string& text)
    {
        const std::string out = Eval(code);
        // Both parts are needed: the prefix proves that the chunk failed, and the text proves that
        // it failed for the expected reason.
        return out.rfind("ERR:", 0) == 0 && out.find(text) != std::string::npos;
    }

    // Declared before L, which is initialised from it; members are built in this order. L is only
    // borrowed and must not be closed separately.
    QV::CLuaState state;
    lua_State* L = state.GetLuaThread();
    Player player;
    CampaignManager2 manager;
};

TEST_F(CampaignScriptTest, EveryKeyOfEveryClassAnswers)
{
    // Locals end with their chunk, so each case carries the statements that fetch its campaign and
    // match again. Script indices start at 1.
    const std::string c = "local c = campaignmanager.campaigns[1] ";
    const std::string m = c + "local m = c.matches[1] ";
    // Some answers are sums that cover several keys at once: 10 + 20 + 1 + 2 + 3 = 36 for
    // positions and size, and 0 + 1 + 1 = 2 for the list lengths. Directions missing from the file
    // read as -1. The description depends on progress: an available match gives its available tag,
    // a locked one its locked tag.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"return #campaignmanager.campaigns", "2"},
        {c + "return c.id", "2"},
        {c + "return c.name", "[EMBER_ROAD]"},
        {c + "return #c.matches", "3"},
        {c + "return c.state", "3"},
        {c + "return c.next_match_id", "1"},
        {m + "return m.id", "1"},
        {m + "return m.match_type", "0"},
        {m + "return m.data", "3"},
        {m + "return m.name", "[N1]"},
        {m + "return m.intro_description", ""},
        {m + "return m.description", "[AV1]"},
        {m + "return m.difficulty", "2"},
        {m + "return m.x + m.y + m.small_x + m.small_y + m.size", "36"},
        {m + "return #m.prereqs + #m.opponents + #m.allies", "2"},
        {m + "return m.award_deck_name", ""},
        {m + "return m.award_achivement_id", "6"},
        {m + "return m.left_id .. ',' .. m.right_id .. ',' .. m.up_id .. ',' .. m.down_id", "4,-1,-1,-1"},
        {m + "return m.always_available", "false"},
        {m + "return m.is_complete", "-1"},
        {m + "return m.is_available", "true"},
        {m + "return m.plane", "1"},
        {m + "return tostring(m.boss_fight) .. tostring(m.sealed_boss_fight)", "falsefalse"},
        {m + "return m.random_opp_id", "0"},
        {m + "return m.mini_duel_id", "-1"},
        {m + "return m.video_name", "intro.bik"},
        {m + "return m.video_title", ""},
        {m + "return m.carousel_image", "c.png"},
        {m + "return m.available_starwarden_unlocks", "0"},
        {m + "local o = m.opponents[1] return o.name .. o.deck .. o.name_tag .. o.deck_tag .. o.x", "[OPP][ODECK]OPPODECK5"},
        {m + "local o = m.opponents[1] return o.starwarden_desc .. '|' .. o.boss_deck .. '|' .. o.boss_deck_tag", "|[]|"},
        {m + "return m.allies[1].name_tag", "ALLY"},
        {c + "local p = c.matches[2].prereqs[1] return p.id .. tostring(p.optional) .. p.image .. p.x .. p.y", "1falsep.png78"},
        {c + "return c.matches[2].description", "[LOCK2]"},
        {c + "return c.matches[2].is_available", "false"},
        {"return campaignmanager.campaigns[2].id", "-1"},
        {"return #campaignmanager.campaigns[2].matches", "0"},
    };
    for (const auto& [code, expected] : cases) EXPECT_EQ(Eval(code), expected) << code;
}

// The indices tried lie just outside each end: 0 and 3 for two campaigns, 0 and 4 for three
// matches. The message names the class that raised it, so a list sharing another's error text
// would be noticed.
TEST_F(CampaignScriptTest, ListsAndRecordsRaiseTheirErrors)
{
    EXPECT_TRUE(Raises("return campaignmanager.campaigns[0]", "Campaign2List::LUA_op__index: bad index passed"));
    EXPECT_TRUE(Raises("return campaignmanager.campaigns[3]", "Campaign2List::LUA_op__index: bad index passed"));
    EXPECT_TRUE(Raises("local c = campaignmanager.campaigns[1] return c.matches[0]", "CampaignMatch2List::LUA_op__index: bad index passed"));
    EXPECT_TRUE(Raises("local c = campaignmanager.campaigns[1] return c.matches[4]", "CampaignMatch2List::LUA_op__index: bad index passed"));
    // A text key on a list is treated as a bad index, not as a missing field that quietly gives
    // nil.
    EXPECT_TRUE(Raises("local c = campaignmanager.campaigns[1] return c.matches['x']", "bad index passed"));
    // Index 1 exists, so the refusal is about writing and not about the range; the named key x
    // further down is refused the same way.
    EXPECT_TRUE(Raises("campaignmanager.campaigns[1] = 5", "Campaign2List::LUA_op__newindex: read only interface"));
    EXPECT_TRUE(Raises("local m = campaignmanager.campaigns[1].matches[1] m.opponents[1] = 1", "CampaignMatch2AIList::LUA_op__newindex: read only interface"));
    EXPECT_TRUE(Raises("local m = campaignmanager.campaigns[1].matches[1] m.prereqs.x = 1", "CampaignMatch2PrereqList::LUA_op__newindex: read only interface"));
    EXPECT_TRUE(Raises("return campaignmanager.campaigns[1].colour", "Campaign2::LUA_op__index: bad key passed: 'colour'"));
    // Records take text keys only. A number is reported as no key at all, unlike an unknown name,
    // which is quoted in the message.
    EXPECT_TRUE(Raises("return campaignmanager.campaigns[1][7]", "Campaign2::LUA_op__index: no key passed"));
    EXPECT_TRUE(Raises("return campaignmanager.campaigns[1].matches[1].colour", "CampaignMatch2::LUA_op__index: bad key passed: 'colour'"));
    EXPECT_TRUE(Raises("return campaignmanager.campaigns[1].matches[1].opponents[1].colour", "CampaignMatch2AI::LUA_op__index: bad key passed"));
    EXPECT_TRUE(Raises("return campaignmanager.campaigns[1].matches[2].prereqs[1].colour", "CampaignMatch2Prereq::LUA_op__index: bad key passed"));
    EXPECT_TRUE(Raises("return campaignmanager.colour", "bad key passed"));
}

// The steps build on one another: the bytes set first allow the spending, the spending leaves its
// mark, and the later answers follow from the results written in between.
TEST_F(CampaignScriptTest, UnlocksAreSpentOnceAndOldHandlesFail)
{
    uint8_t* r = manager.Progress(*player.options, *manager.FindCampaign(2));
    // Both bytes are set by hand. The count provides something to spend, and the win in match 1
    // opens match 2 by its prerequisite.
    r[4] = 1;     // one unspent unlock
    r[4 + 1] = 2; // match 1 won
    EXPECT_EQ(Eval("local m = campaignmanager.campaigns[1].matches[2] return m.available_starwarden_unlocks"), "1");
    // Reading this key is what spends the unlock: it changes the progress and answers whether that
    // worked. A script that reads it merely to look has used it up.
    EXPECT_EQ(Eval("local m = campaignmanager.campaigns[1].matches[2] return m.unlock_starwarden"), "true");
    EXPECT_EQ(Eval("local m = campaignmanager.campaigns[1].matches[2] return m.unlock_starwarden"), "false") << "spent once";
    // The mark for match 2 sits at 29 + 2 = 31, separate from its result byte 6, so the match is
    // unlocked without counting as won.
    EXPECT_EQ(r[29 + 2], 1);
    // The same key gave [AV1] before the win; the result in byte 5 now selects the complete tag.
    EXPECT_EQ(Eval("return campaignmanager.campaigns[1].matches[1].description"), "[DONE1]");
    EXPECT_EQ(Eval("return campaignmanager.campaigns[1].next_match_id"), "2") << "the first available unwon duel";
    // Winning matches 2 and 3 leaves no unwon duel, so the search has to fall back to a won match.
    r[4 + 2] = 2;
    r[4 + 3] = 2;
    EXPECT_EQ(Eval("return campaignmanager.campaigns[1].next_match_id"), "1") << "all won: the first available won match";

    // A handle kept across a randomisation fails instead of reading a moved record.
    EXPECT_EQ(Eval("kept = campaignmanager.campaigns[1].matches[1] return kept.id"), "1");
    // The argument is a place in the list, not a campaign id, as no campaign here has id 1.
    // Fetching the campaign again afterwards works and still shows three matches.
    EXPECT_EQ(Eval("campaignmanager:GenerateCampaignRandomness(1) return #campaignmanager.campaigns[1].matches"), "3");
    // The old handle is refused even though its campaign and match still exist. Scripts must fetch
    // matches again after a randomisation.
    EXPECT_TRUE(Raises("return kept.id", "reloaded"));
    EXPECT_EQ(Eval("campaignmanager:GenerateCampaignRandomness(9) return 'ok'"), "ok") << "outside the list: nothing";
}

} // namespace
