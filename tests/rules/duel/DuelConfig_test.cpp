/*
 * Checks the record that describes the teams and seats of a duel, and the numeric settings read
 * from the general configuration. TwoTeams gives a valid record which the tests then alter field
 * by field, while ConfigFromText turns XML written in the test into a configuration for
 * DuelSettings to read. A refused or missing value does not stop a read: a fallback is used, and
 * the tests look for the warning in a string passed along. The last test reads the shipped file
 * from the source tree, so it needs that tree on disk.
 */
#include "rules/duel/DuelConfig.h"

#include "engine/data/ConfigFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace VOR;

namespace {

CDuelConfig TwoTeams(int8_t a, int8_t b)
{
    CDuelConfig config;
    config.Clear();
    config.teamCount = 2;
    config.teamSizes = {a, b, 0, 0};
    for (auto& team : config.teams) {
        // Every slot of every team gets a deck, even beyond the counts in use, so a test can raise
        // a count or a size without failing for a missing deck.
        for (auto& slot : team.slots) slot.deckName = L"BRANNOC_EMBERGROVE";
    }
    return config;
}

TEST(DuelConfig, ClearAndCounts)
{
    CDuelConfig config = TwoTeams(2, 1);
    config.teams[1].name = L"Left";
    config.Clear();
    // Clearing is not the same as zeroing: trailingValue comes back as 1.
    EXPECT_EQ(config.trailingValue, 1);
    EXPECT_EQ(config.teamCount, 0);
    EXPECT_TRUE(config.teams[1].name.empty());
    EXPECT_EQ(config.CountPlayers(), 0);

    config = TwoTeams(2, 1);
    config.teamSizes[2] = 4; // beyond the team count: never counted
    EXPECT_EQ(config.CountPlayers(), 3);
    EXPECT_FALSE(config.AreTeamSizesEqual());
    // Teams within the count get the size and the others are set to 0, so the 4 left in the third
    // entry disappears.
    config.SetAllTeamSizes(2);
    EXPECT_EQ(config.teamSizes, (std::array<int8_t, 4>{2, 2, 0, 0}));
    EXPECT_TRUE(config.AreTeamSizesEqual());
    config.teamCount = 4;
    config.SetAllTeamSizes(1);
    EXPECT_EQ(config.teamSizes, (std::array<int8_t, 4>{1, 1, 1, 1}));
    // The index runs over the seats of all teams in order. With teams of one, seat 0 of team 2
    // comes after two others and gets 2.
    EXPECT_EQ(config.GlobalIndex(2, 0), 2);
    EXPECT_EQ(config.GlobalIndex(1, 0), 1);
}

TEST(DuelConfig, ValidationRefusesBadRecords)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(CDuelConfig&);
        bool valid;
        const char* mentions;
    };
    // Each row alters a fresh record of one against one, and mentions is a piece of the error
    // expected. Three and two players are refused for their sum of 5, whereas four teams of one
    // and two teams of two, 4 players each, pass.
    const Case cases[] = {
        {"two teams of one", [](CDuelConfig&) {}, true, ""},
        {"no teams", [](CDuelConfig& c) { c.teamCount = 0; }, false, "team count 0"},
        {"five teams", [](CDuelConfig& c) { c.teamCount = 5; }, false, "team count 5"},
        {"negative count", [](CDuelConfig& c) { c.teamCount = -1; }, false, "team count -1"},
        {"empty team", [](CDuelConfig& c) { c.teamSizes[1] = 0; }, false, "team 1 has 0"},
        {"team of five", [](CDuelConfig& c) { c.teamSizes[0] = 5; }, false, "team 0 has 5"},
        {"negative size", [](CDuelConfig& c) { c.teamSizes[0] = -2; }, false, "team 0 has -2"},
        {"too many seats", [](CDuelConfig& c) { c.teamSizes = {3, 2, 0, 0}; }, false, "5 players"},
        {"two-headed alone", [](CDuelConfig& c) { c.teamCount = 1; c.gameType = GAME_TYPE_TWO_HEADED; }, false, "two-headed"},
        {"unknown kind", [](CDuelConfig& c) { c.teams[1].slots[0].kind = 7; }, false, "player kind 7"},
        {"no deck", [](CDuelConfig& c) { c.teams[0].slots[0].deckName.clear(); }, false, "names no deck"},
        {"huge hand", [](CDuelConfig& c) { c.teams[1].slots[0].openingHandSize = 2147483647; }, false, "opening hand of 2147483647"},
        {"negative hand", [](CDuelConfig& c) { c.teams[0].slots[0].openingHandSize = -1; }, false, "opening hand of -1"},
        {"four of one", [](CDuelConfig& c) { c.teamCount = 4; c.teamSizes = {1, 1, 1, 1}; }, true, ""},
        {"two-headed", [](CDuelConfig& c) { c.gameType = GAME_TYPE_TWO_HEADED; c.teamSizes = {2, 2, 0, 0}; }, true, ""},
    };
    for (const Case& c : cases) {
        CDuelConfig config = TwoTeams(1, 1);
        c.change(config);
        std::string error;
        EXPECT_EQ(config.Validate(error), c.valid) << c.name;
        if (!c.valid) {
            EXPECT_NE(error.find(c.mentions), std::string::npos) << c.name << ": " << error;
        }
    }
}

TEST(DuelConfig, StartingTeamDefaultsToTheFirst)
{
    CDuelConfig config = TwoTeams(1, 1);
    // Without a turn flag the answer falls back to team 0.
    EXPECT_EQ(config.StartingTeam(), 0);
    config.teams[1].turnFlag = 1;
    EXPECT_EQ(config.StartingTeam(), 1);
    config.teams[3].turnFlag = 1; // beyond the team count
    EXPECT_EQ(config.StartingTeam(), 1);
}

QV::CConfigFile ConfigFromText(const std::string& text)
{
    // The name given here is the one the warnings quote, and later tests search for it.
    return QV::CConfigFile(text.data(), text.size(), "test config");
}

TEST(DuelConfig, SettingsFromTheGeneralConfiguration)
{
    const QV::CConfigFile full = ConfigFromText(
        "<CONFIG>"
        "<ENTRY KEY=\"STARTING_LIFE_THG\" TYPE=\"INTEGER\" VALUE=\"30\"/>"
        "<ENTRY KEY=\"STARTING_LIFE_FREE_FOR_ALL\" TYPE=\"INTEGER\" VALUE=\"18\"/>"
        "<ENTRY KEY=\"OPENING_HAND_SIZE\" TYPE=\"INTEGER\" VALUE=\"6\"/>"
        "<ENTRY KEY=\"DEFAULT_STACK_SIZE\" TYPE=\"INTEGER\" VALUE=\"40\"/>"
        "<ENTRY KEY=\"DEFAULT_UNDO_SIZE\" TYPE=\"INTEGER\" VALUE=\"900\"/>"
        "</CONFIG>");
    std::string warnings;
    DuelSettings ffa = DuelSettings::Read(&full, GAME_TYPE_FREE_FOR_ALL, &warnings);
    EXPECT_EQ(ffa.startingLife, 18);
    EXPECT_EQ(ffa.openingHandSize, 6);
    EXPECT_EQ(ffa.stackSize, 40);
    EXPECT_EQ(ffa.undoSize, 900);
    EXPECT_TRUE(warnings.empty()) << warnings;
    EXPECT_EQ(DuelSettings::Read(&full, GAME_TYPE_TWO_HEADED).startingLife, 30);
    // The game type picks the life key. Planar games share the free-for-all key, so they get 18,
    // while two-headed games have their own, with 30.
    EXPECT_EQ(DuelSettings::Read(&full, GAME_TYPE_PLANAR).startingLife, 18);

    // Missing life and hand keys take 20 and 7 with a warning each; missing sizes reserve nothing.
    const QV::CConfigFile sparse = ConfigFromText(
        "<CONFIG><ENTRY KEY=\"STARTING_LIFE_THG\" TYPE=\"INTEGER\" VALUE=\"30\"/></CONFIG>");
    warnings.clear();
    DuelSettings defaults = DuelSettings::Read(&sparse, GAME_TYPE_FREE_FOR_ALL, &warnings);
    // The file does have a life total, but for two-headed games. It must not stand in here, so the
    // result is 20 and not 30.
    EXPECT_EQ(defaults.startingLife, 20);
    EXPECT_EQ(defaults.openingHandSize, 7);
    EXPECT_EQ(defaults.stackSize, 0);
    EXPECT_EQ(defaults.undoSize, 0);
    EXPECT_NE(warnings.find("STARTING_LIFE_FREE_FOR_ALL"), std::string::npos);
    EXPECT_NE(warnings.find("OPENING_HAND_SIZE"), std::string::npos);
    // Missing stack and undo sizes become 0 without a warning, unlike life and hand size.
    EXPECT_EQ(warnings.find("UNDO"), std::string::npos);

    warnings.clear();
    // No configuration at all behaves like one without any keys: the default is used and the
    // missing key is named.
    DuelSettings none = DuelSettings::Read(nullptr, GAME_TYPE_TWO_HEADED, &warnings);
    EXPECT_EQ(none.startingLife, 20);
    EXPECT_NE(warnings.find("STARTING_LIFE_THG"), std::string::npos);
}

// Every count and size has a range; a value outside it is refused with a warning naming the file
// and the key, and the default stays.
TEST(DuelConfig, SettingsOutsideTheirRangesAreRefused)
{
    struct Case {
        const char* key;
        const char* value;
        // A pointer to a member, so that each row can name the setting it expects to stay
        // unchanged.
        int32_t DuelSettings::*field;
        int32_t kept;
    };
    const Case cases[] = {
        {"STARTING_LIFE_FREE_FOR_ALL", "0", &DuelSettings::startingLife, 20},
        {"STARTING_LIFE_FREE_FOR_ALL", "-5", &DuelSettings::startingLife, 20},
        {"STARTING_LIFE_FREE_FOR_ALL", "2147483647", &DuelSettings::startingLife, 20},
        {"OPENING_HAND_SIZE", "2147483647", &DuelSettings::openingHandSize, 7},
        {"OPENING_HAND_SIZE", "-1", &DuelSettings::openingHandSize, 7},
        {"DEFAULT_STACK_SIZE", "100000000", &DuelSettings::stackSize, 0},
        {"DEFAULT_UNDO_SIZE", "10000000", &DuelSettings::undoSize, 0},
        {"DEFAULT_UNDO_SIZE", "-3", &DuelSettings::undoSize, 0},
    };
    for (const Case& c : cases) {
        // The life and hand keys are given good values first, so that their absence adds no
        // warnings. Rows that test one of these keys therefore contain it twice and rely on the
        // later entry being the one read.
        const QV::CConfigFile config = ConfigFromText(std::string("<CONFIG>"
                                                                  "<ENTRY KEY=\"STARTING_LIFE_FREE_FOR_ALL\" TYPE=\"INTEGER\" VALUE=\"20\"/>"
                                                                  "<ENTRY KEY=\"OPENING_HAND_SIZE\" TYPE=\"INTEGER\" VALUE=\"7\"/>"
                                                                  "<ENTRY KEY=\"") +
                                                      c.key + "\" TYPE=\"INTEGER\" VALUE=\"" + c.value + "\"/></CONFIG>");
        std::string warnings;
        const DuelSettings settings = DuelSettings::Read(&config, GAME_TYPE_FREE_FOR_ALL, &warnings);
        EXPECT_EQ(settings.*c.field, c.kept) << c.key << " " << c.value;
        EXPECT_NE(warnings.find("test config"), std::string::npos) << warnings;
        EXPECT_NE(warnings.find(std::string("\"") + c.key + "\" is " + c.value + ", outside"), std::string::npos)
            << warnings;
    }
}

// The whole general configuration is checked as the duels read it, both game types and the
// timers: a value outside its range or of the wrong kind is one warning line naming the file,
// the key and the value; a good file gives none.
TEST(DuelConfig, EveryNumericKeyOfTheGeneralConfigurationIsChecked)
{
    struct Case {
        const char* entry;
        const char* warning; // null: no warning
    };
    // Text in place of a number falls back to the default, 20 for life and 0 for a timer. A
    // fraction is cut instead: 30.5 gives a warning and is used as 30. The row with 1e30 checks
    // only the start of its message. Absent timers cause no warning, as the rows without them
    // expect one line at most.
    const Case cases[] = {
        {R"(<ENTRY KEY="STARTING_LIFE_THG" TYPE="INTEGER" VALUE="0"/>)", "\"STARTING_LIFE_THG\" is 0, outside 1..1000000"},
        {R"(<ENTRY KEY="STARTING_LIFE_THG" TYPE="INTEGER" VALUE="2000000000"/>)", "\"STARTING_LIFE_THG\" is 2000000000, outside"},
        {R"(<ENTRY KEY="STARTING_LIFE_THG" TYPE="STRING" VALUE="thirty"/>)", "\"STARTING_LIFE_THG\" is not a number; using 20"},
        {R"(<ENTRY KEY="STARTING_LIFE_THG" TYPE="FLOAT" VALUE="30.5"/>)", "\"STARTING_LIFE_THG\" is 30.500000, not a whole number; using 30"},
        {R"(<ENTRY KEY="GAME_OVER_TIMEOUT" TYPE="FLOAT" VALUE="-1"/>)", "\"GAME_OVER_TIMEOUT\" is -1.000000 seconds, outside 0..600; using 0"},
        {R"(<ENTRY KEY="GAME_OVER_TIMEOUT" TYPE="FLOAT" VALUE="1e30"/>)", "\"GAME_OVER_TIMEOUT\" is"},
        {R"(<ENTRY KEY="DRAW_TIMER" TYPE="STRING" VALUE="soon"/>)", "\"DRAW_TIMER\" is not a number; using 0"},
        {R"(<ENTRY KEY="INTERRUPT_WINDOW_TIMER" TYPE="FLOAT" VALUE="3.0"/>)", nullptr},
        {R"(<ENTRY KEY="GAME_OVER_TIMEOUT" TYPE="FLOAT" VALUE="8.0"/>)", nullptr},
    };
    // Without these two keys each row would also get warnings about missing settings, and the
    // check for a single line would fail.
    const std::string base = R"(<ENTRY KEY="STARTING_LIFE_FREE_FOR_ALL" TYPE="INTEGER" VALUE="20"/>)"
                             R"(<ENTRY KEY="OPENING_HAND_SIZE" TYPE="INTEGER" VALUE="7"/>)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::string entries = base;
        // The two-headed life is added only if the row does not bring its own, so the key is
        // present exactly once.
        const std::string thg = std::string(c.entry).find("STARTING_LIFE_THG") == std::string::npos
                                    ? R"(<ENTRY KEY="STARTING_LIFE_THG" TYPE="INTEGER" VALUE="30"/>)"
                                    : "";
        const QV::CConfigFile config = ConfigFromText("<CONFIG>" + entries + thg + c.entry + "</CONFIG>");
        std::string warnings;
        DuelSettings::CheckGeneralConfig(&config, warnings);
        if (!c.warning) {
            EXPECT_EQ(warnings, "");
            continue;
        }
        // The file name and the message are searched as one string, so the name must come directly
        // before the key.
        EXPECT_NE(warnings.find(std::string("test config: ") + c.warning), std::string::npos) << warnings;
        EXPECT_EQ(warnings.find('\n'), std::string::npos) << "one line: " << warnings;
    }
}

TEST(DuelConfig, ShippedGeneralConfigurationHasEveryKey)
{
    const std::filesystem::path path =
        std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core" / "CONFIGS" / "GENERAL_CONFIG.XML";
    // Opened as binary, so the parser gets the bytes just as they are on disk.
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    const QV::CConfigFile config(bytes.data(), bytes.size(), "GENERAL_CONFIG.XML");
    for (const wchar_t* key : {L"STARTING_LIFE_THG", L"STARTING_LIFE_FREE_FOR_ALL", L"OPENING_HAND_SIZE",
                               L"DEFAULT_STACK_SIZE", L"DEFAULT_UNDO_SIZE"}) {
        // Starts at -1, so a read that fails also fails the check for a value above 0.
        int value = -1;
        EXPECT_TRUE(config.GetInt(key, value)) << "missing integer key";
        EXPECT_GT(value, 0);
    }
    for (const wchar_t* key : {L"INTERRUPT_WINDOW_TIMER", L"COMBAT_DAMAGE_TIMER", L"DRAW_TIMER", L"GAME_OVER_TIMEOUT"}) {
        float value = -1.0f;
        // A timer only has to be present and readable; 0 would pass as well.
        EXPECT_TRUE(config.GetFloat(key, value));
    }
    std::string warnings;
    DuelSettings settings = DuelSettings::Read(&config, GAME_TYPE_FREE_FOR_ALL, &warnings);
    EXPECT_EQ(settings.startingLife, 20);
    EXPECT_EQ(settings.openingHandSize, 7);
    // The values 20 and 7 are also the defaults, so it is the lack of warnings that shows they
    // came from the file.
    EXPECT_TRUE(warnings.empty());
}

} // namespace
