// Campaign files: a fixture campaign of every kind of match read into its records, the format's
// edge cases, refused match ids, and loading every file below "Campaign".
#include "game/campaign/CampaignManager2.h"

#include "engine/data/FileSystem.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// Each node carries only some of the attributes and has a type of its own. The second prereq has
// no id but an unlock flag, and the image name holds a character outside the single-byte range.
const char* const kFixture = R"(<?xml version="1.0"?>
<campaign id="3" name="CAMPAIGN_EMBER" content_pack="0" locked="true">
  <node id="0" type="tutorial" data="2" name_tag="MATCH_TUTORIAL" x="10" y="20" right="1" always_available="true"/>
  <node id="1" type="two player duel" name_tag="MATCH_DUEL" difficulty="2" music_theme="4" left="0" carousel_image="ember&#x2603;.png">
    <prereq id="0"/>
    <opponent name="AI_RUST" deck="BRANNOC_EMBERGROVE" x="5" size="2"/>
    <ally name="AI_FRIEND" deck="BRANNOC_SUNWARD" boss_deck="BOSS"/>
    <unlock deck="BRANNOC_DUSKTIDE" title="4" next_plane="true"/>
    <achievement id="12"/>
    <duel_intro_message title="T1" body="B1"/>
  </node>
  <node id="2" type="sealed duel" sealed_boss_fight="true">
    <prereq unlock="true" image="key.png"/>
    <unlock sealed_booster="1" campaign="4"/>
  </node>
  <node id="3" type="challenge" data="7" mini_duel_id="5" force_starting_player="human"/>
</campaign>)";

TEST(Campaign2, FixtureReadsIntoItsRecords)
{
    const Campaign2 c = ReadCampaignText(kFixture, "Campaign/EMBER.xml");
    EXPECT_EQ(c.id, 3);
    EXPECT_EQ(c.name, L"CAMPAIGN_EMBER");
    EXPECT_TRUE(c.locked);
    ASSERT_EQ(c.matches.size(), 4u);
    const CampaignMatch2& tutorial = c.matches[0];
    EXPECT_EQ(tutorial.type, MATCH_TUTORIAL);
    EXPECT_EQ(tutorial.data, 2);
    // The node has no such attribute. The number is taken from the campaign element around it.
    EXPECT_EQ(tutorial.campaign_id, 3);
    EXPECT_EQ(tutorial.right, 1);
    EXPECT_TRUE(tutorial.always_available);
    const CampaignMatch2& duel = c.matches[1];
    EXPECT_EQ(duel.type, MATCH_TWO_PLAYER_DUEL);
    EXPECT_EQ(duel.difficulty, 2);
    EXPECT_EQ(duel.music_theme, std::optional<uint16_t>(4));
    ASSERT_EQ(duel.prereqs.size(), 1u);
    EXPECT_EQ(duel.prereqs[0].id, 0);
    ASSERT_EQ(duel.opponents.size(), 1u);
    EXPECT_EQ(duel.opponents[0].deck, L"BRANNOC_EMBERGROVE");
    EXPECT_EQ(duel.opponents[0].size, 2);
    ASSERT_EQ(duel.allies.size(), 1u);
    EXPECT_EQ(duel.allies[0].boss_deck, L"BOSS");
    EXPECT_EQ(duel.unlock_deck, L"BRANNOC_DUSKTIDE");
    EXPECT_EQ(duel.title, 4);
    EXPECT_TRUE(duel.next_plane);
    EXPECT_EQ(duel.achievement, 12);
    EXPECT_EQ(duel.intro_title, L"T1");
    EXPECT_EQ(duel.intro_body, L"B1");
    // The character written as a reference in the XML arrives as the single byte A4. The escape
    // ends at the dot, which is no hexadecimal digit.
    EXPECT_EQ(duel.carousel_image, std::string("ember\xA4.png"));
    const CampaignMatch2& sealed = c.matches[2];
    EXPECT_EQ(sealed.type, MATCH_SEALED_DUEL);
    EXPECT_TRUE(sealed.sealed_boss_fight);
    EXPECT_TRUE(sealed.sealed_booster);
    EXPECT_TRUE(sealed.slot_sealed_booster);
    EXPECT_EQ(sealed.unlock_campaign, 4);
    // A prereq without an id is kept because its unlock is "true". The edge cases below show that
    // one with neither is dropped.
    ASSERT_EQ(sealed.prereqs.size(), 1u);
    EXPECT_TRUE(sealed.prereqs[0].unlock);
    const CampaignMatch2& challenge = c.matches[3];
    EXPECT_EQ(challenge.type, MATCH_CHALLENGE);
    EXPECT_EQ(challenge.data, 7);
    EXPECT_EQ(challenge.mini_duel_id, 5);
    // 1 stands for "human" and 2 for "ai", while 0 means that no starting player is forced.
    EXPECT_EQ(challenge.force_starting_player, 1);
    EXPECT_TRUE(c.reports.empty());
}

TEST(Campaign2, EdgeCasesOfTheFormat)
{
    struct Case {
        // True and the side names count only in lower case: unlock="TRUE" gives no prereq and "AI"
        // forces nobody. The booster flag is read as a number instead, so "2" sets it and "true"
        // does not.
        const char* body; // inside <campaign id="1">
        // A plain function pointer is enough because the lambdas capture nothing. Each one boils
        // its record down to a single number.
        int32_t (*read)(const Campaign2&);
        // For example, music_theme 65537 is cut to 16 bits and leaves 1. With x="twelve" and y="
        // -7" the sum is 0 * 100 - 7 = -7. A prereq and a title outside any node are ignored, so 0
        // prereqs and the unset title -1 give -1.
        int32_t expected;
    } cases[] = {
        {R"(<node id="1"><prereq unlock="TRUE"/></node>)", [](const Campaign2& c) { return int32_t(c.matches[0].prereqs.size()); }, 0},
        {R"(<node id="1"><prereq/></node>)", [](const Campaign2& c) { return int32_t(c.matches[0].prereqs.size()); }, 0},
        {R"(<node id="1" force_starting_player="AI"/>)", [](const Campaign2& c) { return c.matches[0].force_starting_player; }, 0},
        {R"(<node id="1" force_starting_player="ai"/>)", [](const Campaign2& c) { return c.matches[0].force_starting_player; }, 2},
        {R"(<node id="1"><unlock sealed_booster="2"/></node>)", [](const Campaign2& c) { return int32_t(c.matches[0].sealed_booster); }, 1},
        {R"(<node id="1"><unlock sealed_booster="true"/></node>)", [](const Campaign2& c) { return int32_t(c.matches[0].sealed_booster); }, 0},
        {R"(<node id="1" music_theme="65537"/>)", [](const Campaign2& c) { return int32_t(*c.matches[0].music_theme); }, 1},
        {R"(<node id="1"><opponent name="AI_X"/></node>)", [](const Campaign2& c) { return int32_t(c.matches[0].opponents.size()); }, 0},
        {R"(<node id="1" type="Tutorial"/>)", [](const Campaign2& c) { return c.matches[0].type; }, 2},
        {R"(<node id="1" x="twelve" y=" -7"/>)", [](const Campaign2& c) { return c.matches[0].x * 100 + c.matches[0].y; }, -7},
        {R"(<prereq id="1"/><unlock title="3"/><node id="1"/>)", [](const Campaign2& c) { return int32_t(c.matches[0].prereqs.size()) + c.matches[0].title; }, -1},
        {R"(<node id="1" always_available="TRUE"/>)", [](const Campaign2& c) { return int32_t(c.matches[0].always_available); }, 0},
    };
    for (const Case& c : cases) {
        const Campaign2 campaign = ReadCampaignText(std::string("<campaign id=\"1\">") + c.body + "</campaign>", "case.xml");
        // The readers use matches[0] unchecked, so a case without a match must stop here.
        ASSERT_FALSE(campaign.matches.empty()) << c.body;
        EXPECT_EQ(c.read(campaign), c.expected) << c.body;
    }
    // A node takes the campaign id known when it is read, so the first one still has the unset
    // value -1.
    const Campaign2 early = ReadCampaignText(R"(<root><node id="1"/><campaign id="9"/><node id="2"/></root>)", "early.xml");
    ASSERT_EQ(early.matches.size(), 2u);
    EXPECT_EQ(early.matches[0].campaign_id, -1) << "a node before the campaign element";
    EXPECT_EQ(early.matches[1].campaign_id, 9);
    EXPECT_EQ(ReadCampaignText("<campaign name=\"X\"/>", "noid.xml").id, -1);
}

TEST(Campaign2, MatchesOutsideTheProgressRecordAreRefused)
{
    std::string text = "<campaign id=\"2\"><node id=\"24\"><unlock title=\"1\"/></node>";
    // Twenty-five nodes with the ids 0 to 23 and then 0 again, since 24 % 24 is 0. The last one
    // has a valid id and is refused for the number of matches alone.
    for (int i = 0; i < 25; ++i) text += "<node id=\"" + std::to_string(i % 24) + "\"/>";
    text += "</campaign>";
    const Campaign2 c = ReadCampaignText(text, "Campaign/BIG.xml");
    EXPECT_EQ(c.matches.size(), 24u);
    // The title 1 belongs to the refused node 24. It must not end up on another match.
    for (const CampaignMatch2& m : c.matches) EXPECT_EQ(m.title, -1) << "the refused node's children go nowhere";
    ASSERT_EQ(c.reports.size(), 2u);
    EXPECT_EQ(c.reports[0], "Campaign/BIG.xml: match id 24 is above 23, node refused");
    EXPECT_EQ(c.reports[1], "Campaign/BIG.xml: more than 24 matches, node refused");
}

TEST(Campaign2, EveryFileBelowCampaignLoads)
{
    // mkdtemp writes the final name over the X characters, so this has to be an array that can be
    // changed.
    char pattern[] = "/tmp/brannoc-campaign-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    std::filesystem::create_directories(root / "Campaign" / "more");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before loading starts. The subfolder shows that the search goes below the top
    // level.
    std::ofstream(root / "Campaign" / "A.xml") << "<campaign id=\"5\" name=\"FIRST\"/>";
    std::ofstream(root / "Campaign" / "more" / "B.xml") << "<campaign id=\"5\" name=\"SECOND\"/>";
    // The node is never closed, which makes this file malformed XML.
    std::ofstream(root / "Campaign" / "C.xml") << "<campaign id=\"6\"><node id=\"1\"></campaign>";
    // The data root belongs to the whole process, so it is set back at the end of the test for
    // those that follow.
    qv_FileSystem_SetDataRoot(root.string());
    qv_FileSystem_Reset();
    CampaignManager2 manager;
    manager.LoadCampaigns();
    // Both campaigns with id 5 are kept in the list.
    EXPECT_EQ(manager.Campaigns().size(), 3u) << "a broken file still gives its campaign";
    ASSERT_NE(manager.FindCampaign(5), nullptr);
    // With two campaigns of the same id, the lookup gives the one from A.xml.
    EXPECT_EQ(manager.FindCampaign(5)->name, L"FIRST");
    EXPECT_EQ(manager.FindCampaign(7), nullptr);
    qv_FileSystem_Reset();
    qv_FileSystem_SetDataRoot("data");
    std::filesystem::remove_all(root);
}

} // namespace
