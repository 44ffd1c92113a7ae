// The automation script reader against what it leaves in the script's contents: the player and
// deck elements, the defaults of every action, the enumerations and the errors of misspelt or
// out-of-range elements.
#include "engine/data/Xml.h"
#include "game/automation/AutomationManager.h"
#include "game/automation/AutomationScriptReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds short XML texts through XMLAutomationScriptHandler and checks the contents, the queue and
// the parser status that result. A Read gathers those three for one text, and the handler writes
// into it by reference while XML2_Parse runs. The two readers differ in the handler's mode: a run
// fills the script's contents, a queue pass collects the scripts to run. A bad element becomes an
// entry in contents.errors with its line, while a refused entity declaration shows in the status.
// Line numbers are checked, so the line breaks in the test texts are part of the expectations.
struct Read {
    AutomationScriptContents contents;
    std::vector<AutomationScriptEntry> queue;
    int status = 0;
};

// The handler holds on to read's members, so read is declared first and outlives it. Callers look
// at contents.errors for bad elements and at status for a document the parser refused.
Read readRun(const std::string& text)
{
    Read read;
    XMLAutomationScriptHandler handler(XMLAutomationScriptHandler::RUN, read.contents, read.queue, "selected.xml");
    read.status = XML2_Parse(text.data(), text.size(), handler, "script.xml");
    return read;
}

Read readQueue(const std::string& text)
{
    Read read;
    // The name given here, not the batch.xml passed to the parser, is what a queue entry carries
    // when the text is itself a script.
    XMLAutomationScriptHandler handler(XMLAutomationScriptHandler::QUEUE, read.contents, read.queue, "selected.xml");
    read.status = XML2_Parse(text.data(), text.size(), handler, "batch.xml");
    return read;
}

std::string duel(const std::string& body) { return "<duel>\n" + body + "\n</duel>"; }

// With team_id alone the index falls back to 0. With id alone the number is taken as the team, so
// id="2" gives team 2, index 0. With both present, team_id="3" id="1" gives team 3, index 1.
TEST(AutomationScriptReader, PlayersLandInTheirTeamsAndSlots)
{
    struct Case {
        const char* player;
        int team;
        int index;
    };
    const Case cases[] = {
        {R"(<player team_id="1" personality="X"/>)", 1, 0},
        {R"(<player id="2"/>)", 2, 0},
        {R"(<player team_id="3" id="1"/>)", 3, 1},
    };
    for (const Case& c : cases) {
        const Read read = readRun(duel(c.player));
        EXPECT_TRUE(read.contents.errors.empty()) << c.player;
        EXPECT_EQ(read.contents.currentTeam, c.team) << c.player;
        EXPECT_EQ(read.contents.currentPlayer, c.index) << c.player;
        // No case gives a life total, so 20 is the default a player element leaves on its team.
        EXPECT_EQ(read.contents.setup.teams[size_t(c.team)].startingLife, 20) << c.player;
        EXPECT_TRUE(read.contents.setup.teams[size_t(c.team)].seats[size_t(c.index)].used) << c.player;
    }
}

// The text never names a game type. It follows from the seats: two players in each of two teams
// give a team size of 2, which BuildDuelConfig turns into the two-headed type.
TEST(AutomationScriptReader, TwoPlayersOfTeamZeroMakeATwoHeadedDuel)
{
    const Read read = readRun(duel(R"(<player team_id="0" id="0" deck="BRANNOC_EMBERGROVE"/>
        <player team_id="0" id="1" deck="BRANNOC_EMBERGROVE"/>
        <player team_id="1" id="0" deck="BRANNOC_DUSKTIDE"/>
        <player team_id="1" id="1" deck="BRANNOC_DUSKTIDE"/>)"));
    ASSERT_TRUE(read.contents.errors.empty());
    EXPECT_EQ(read.contents.setup.teams[0].size, 2);
    VOR::CDuelConfig config;
    std::string error;
    ASSERT_TRUE(AutomationManager::BuildDuelConfig(read.contents.setup, config, error)) << error;
    EXPECT_EQ(config.gameType, VOR::GAME_TYPE_TWO_HEADED);
    EXPECT_EQ(config.teamCount, 2);
    EXPECT_EQ(config.teams[0].slots[1].deckName, L"BRANNOC_EMBERGROVE");
    // Nothing in the text asks for a computer player; team 1 gets one by default.
    EXPECT_EQ(config.teams[1].slots[0].kind, VOR::PLAYER_KIND_COMPUTER);
}

// The land elements are accepted in two spellings, with the type in either name or land_type.
// Basic lands are counted by type, with island at 1 and forest at 4, while card elements go to the
// card list in document order.
TEST(AutomationScriptReader, DeckElementsCountBasicLandsAndCards)
{
    const Read read = readRun(duel(R"(<player team_id="0" id="0">
          <deck manual_lands="1" min_forest="6" ignore_cmc_over="5" num_spells_that_count_as_land="2">
            <basicland name="Forest" quantity="10"/>
            <BasicLand land_type="island" quantity="3"/>
            <card name="Forest" quantity="10"/>
            <card name="RIDGE_BRUTE" quantity="2"/>
          </deck>
        </player>
        <player team_id="1" id="0" deck="NAMED"><deck><card name="IGNORED" quantity="1"/></deck></player>)"));
    ASSERT_TRUE(read.contents.errors.empty());
    const AutomationSeat& seat = read.contents.setup.teams[0].seats[0];
    ASSERT_TRUE(seat.hasDeck);
    // Only the basicland element counts here. The card also named Forest stays in the card list
    // with its own 10; were it added to the lands, this would be 20.
    EXPECT_EQ(seat.deck.basicLands[4], 10);
    EXPECT_EQ(seat.deck.basicLands[1], 3);
    ASSERT_EQ(seat.deck.cards.size(), 2u);
    EXPECT_EQ(seat.deck.cards[0], (std::pair<std::wstring, int32_t>(L"Forest", 10)));
    EXPECT_TRUE(seat.deck.manualLands);
    EXPECT_EQ(seat.deck.minimumLands[4], 6); // ours: the values are read
    EXPECT_EQ(seat.deck.ignoreCostOver, 5);
    EXPECT_EQ(seat.deck.spellsAsLand, 2);
    // A player that names its deck ignores a deck element and everything in it.
    const AutomationSeat& named = read.contents.setup.teams[1].seats[0];
    EXPECT_FALSE(named.hasDeck);
    EXPECT_EQ(named.deckName, L"NAMED");
}

// Attributes that an action leaves out must keep fixed defaults, and life, repeat and count all
// land in the one amount field. Actions keep document order, so the index in the list matches the
// row in the table below.
TEST(AutomationScriptReader, ActionsTakeTheirDefaultsAndEnumerations)
{
    const Read read = readRun(duel(R"(<actions>
        <SET_LIFE team_id="0" player_id="0" life="7"/>
        <GO_TO_TURN_STEP team_id="0" player_id="0"/>
        <GO_TO_TURN_STEP team_id="0" player_id="0" step="STEP_MAIN_1"/>
        <GO_TO_TURN_STEP team_id="1" player_id="0" step="STEP_CLEANUP"/>
        <TAP_LAND team_id="0" player_id="0" type="FOREST" repeat="2"/>
        <MOVE_CARD team_id="0" player_id="0" card="X" zone="ZONE_EXILE" auid="4"/>
        <PLAY_QUERY_CARD team_id="0" player_id="0" card_name="Y" target_team_id="1" target_player_id="0" colour="COLOUR_RED"/>
        <ADD_COUNTER team_id="0" player_id="0" card="X" type="Charge" count="2"/>
        <SAVE_AND_QUIT/>
        <TRIGGERED_ABILITIES_SET_ENABLED enabled="1"/>
      </actions>)"));
    ASSERT_TRUE(read.contents.errors.empty());
    const std::vector<AutomationAction>& a = read.contents.actions;
    // This has to stop the test on a mismatch, because the loop below indexes the ten expected
    // rows by the actions' count.
    ASSERT_EQ(a.size(), 10u);
    struct Expect {
        int kind, team, player, amount, step, zone, landType, colour, auid, targetTeam, line;
    };
    const Expect expected[] = {
        {ACTION_SET_LIFE, 0, 0, 7, 3, 0, -1, 9, -1, -1, 3},
        {ACTION_GO_TO_TURN_STEP, 0, 0, 0, 3, 0, -1, 9, -1, -1, 4},
        {ACTION_GO_TO_TURN_STEP, 0, 0, 0, 3, 0, -1, 9, -1, -1, 5},
        {ACTION_GO_TO_TURN_STEP, 1, 0, 0, 11, 0, -1, 9, -1, -1, 6},
        {ACTION_TAP_LAND, 0, 0, 2, 3, 0, 4, 9, -1, -1, 7},
        {ACTION_MOVE_CARD, 0, 0, 0, 3, 2, -1, 9, 4, -1, 8},
        {ACTION_PLAY_QUERY_CARD, 0, 0, 0, 3, 0, -1, 4, -1, 1, 9},
        {ACTION_ADD_COUNTER, 0, 0, 2, 3, 0, -1, 9, -1, -1, 10},
        {ACTION_SAVE_AND_QUIT, -1, -1, 0, 3, 0, -1, 9, -1, -1, 11},
        {ACTION_TRIGGERED_ABILITIES_SET_ENABLED, -1, -1, 0, 3, 0, -1, 9, -1, -1, 12},
    };
    for (size_t i = 0; i < a.size(); ++i) {
        const Expect& e = expected[i];
        EXPECT_EQ(a[i].kind, e.kind) << i;
        EXPECT_EQ(a[i].team, e.team) << i;
        EXPECT_EQ(a[i].player, e.player) << i;
        EXPECT_EQ(a[i].amount, e.amount) << i;
        EXPECT_EQ(a[i].step, e.step) << i;
        EXPECT_EQ(a[i].zone, e.zone) << i;
        EXPECT_EQ(a[i].landType, e.landType) << i;
        EXPECT_EQ(a[i].colour, e.colour) << i;
        EXPECT_EQ(a[i].auid, e.auid) << i;
        EXPECT_EQ(a[i].targetTeam, e.targetTeam) << i;
        EXPECT_EQ(a[i].line, e.line) << i;
    }
    EXPECT_EQ(a[6].cardName, L"Y");
    // The type attribute depends on the action: TAP_LAND looks it up as a land type, whereas here
    // it is free text and landType stays -1.
    EXPECT_EQ(a[7].counterName, L"Charge");
    EXPECT_TRUE(a[9].enabled);
}

// The order of the attributes matters: repeat comes before the bad type and card comes after it,
// so the two show where reading stops.
TEST(AutomationScriptReader, ABadEnumerationStopsTheElementsAttributesAndIsAnError)
{
    const Read read = readRun(duel(R"(<actions>
        <TAP_LAND team_id="0" player_id="0" repeat="4" type="SWAMPS" card="AFTER"/>
      </actions>)"));
    // A bad enumeration value does not remove the action, unlike a misspelt name or a bad team, so
    // a caller must check errors before using the list.
    ASSERT_EQ(read.contents.actions.size(), 1u);
    EXPECT_EQ(read.contents.actions[0].amount, 4);          // written before: it stands
    EXPECT_EQ(read.contents.actions[0].landType, -1);       // not in the table
    EXPECT_TRUE(read.contents.actions[0].cardName.empty()); // after it: not read
    ASSERT_EQ(read.contents.errors.size(), 1u);
    EXPECT_EQ(read.contents.errors[0].line, 3);
    EXPECT_EQ(read.contents.errors[0].code, SCRIPT_ERROR_BAD_ACTION);
}

TEST(AutomationScriptReader, MisspeltAndOutOfRangeElementsAreDroppedWithTheirLine)
{
    // At 128 characters the name is refused together with its element, not shortened.
    const std::string longName(128, 'N');
    struct Case {
        std::string body;
        const char* what;
    };
    const Case cases[] = {
        {"<actions>\n<SET_LIFEE team_id=\"0\" player_id=\"0\"/></actions>", "misspelt action"},
        {"<assertions>\n<LIFE_TOTL team_id=\"0\" player_id=\"0\"/></assertions>", "misspelt assertion"},
        {"<win_conditions>\n<TURN_LIMT value=\"3\"/></win_conditions>", "misspelt win condition"},
        {"<actions>\n<SET_LIFE team_id=\"4\" player_id=\"0\"/></actions>", "team outside 0..3"},
        {"<actions>\n<SET_LIFE team_id=\"0\" player_id=\"-1\"/></actions>", "player outside 0..3"},
        {"<actions>\n<SET_LIFE player_id=\"0\" life=\"3\"/></actions>", "no team_id"},
        {"<actions>\n<PLAY_CARD team_id=\"0\" player_id=\"0\" card=\"" + longName + "\"/></actions>", "long name"},
        {"\n<player team_id=\"5\" id=\"0\"/>", "player team outside 0..3"},
        {"\n<player team_id=\"0\" id=\"0\" personality=\"" + longName + "\"/>", "long persona"},
        {"\n<playr team_id=\"0\"/>", "misspelt section"},
    };
    for (const Case& c : cases) {
        const Read read = readRun(duel(c.body));
        EXPECT_TRUE(read.contents.actions.empty()) << c.what;
        EXPECT_TRUE(read.contents.assertions.empty()) << c.what;
        EXPECT_TRUE(read.contents.winConditions.empty()) << c.what;
        // A refused player must not leave a half-made team that would later count as taking part.
        EXPECT_EQ(read.contents.setup.TeamCount(), 0) << c.what;
        ASSERT_EQ(read.contents.errors.size(), 1u) << c.what;
        EXPECT_EQ(read.contents.errors[0].line, 3) << c.what;
        EXPECT_EQ(read.contents.errors[0].code, SCRIPT_ERROR_BAD_ACTION) << c.what;
    }
}

// The root element decides the kind of script. Seed presence has its own flag next to the value.
TEST(AutomationScriptReader, RootsCarryTheirSettingsAndAFrontEndReadsNoPlayers)
{
    Read read = readRun(R"(<unit report_folder_name="F" report_file_name="R" combat_animations="1" seed="42">
        <assertions><CARD_IN_ZONE team_id="0" player_id="0" card="C" zone="ZONE_HAND" value_expected="2"/></assertions>
        <win_conditions><TURN_LIMIT value="5"/></win_conditions></unit>)");
    EXPECT_EQ(read.contents.kind, SCRIPT_KIND_UNIT);
    EXPECT_EQ(read.contents.reportFolderName, L"F");
    EXPECT_EQ(read.contents.reportFileName, L"R");
    EXPECT_TRUE(read.contents.combatAnimations);
    EXPECT_TRUE(read.contents.hasSeed);
    EXPECT_EQ(read.contents.seed, 42u);
    ASSERT_EQ(read.contents.assertions.size(), 1u);
    EXPECT_EQ(read.contents.assertions[0].zone, 5);
    EXPECT_EQ(read.contents.assertions[0].expected, 2);
    ASSERT_EQ(read.contents.winConditions.size(), 1u);
    EXPECT_EQ(read.contents.winConditions[0].value, 5);

    // Assigning a fresh Read drops the unit's results, so nothing below can come from the first
    // text.
    read = readRun(R"(<frontend player_progress_state="2"><player team_id="0" id="0"/>
        <commands><WAIT wait_time="5"/><KEYBOARD key="a" count="3"/><MOVE_UP/></commands></frontend>)");
    EXPECT_EQ(read.contents.kind, SCRIPT_KIND_FRONTEND);
    EXPECT_EQ(read.contents.playerProgressState, 2);
    // The player element is well formed, yet it makes no team under this root.
    EXPECT_EQ(read.contents.setup.TeamCount(), 0);
    ASSERT_EQ(read.contents.commands.size(), 3u);
    EXPECT_EQ(read.contents.commands[0].kind, COMMAND_WAIT);
    EXPECT_FLOAT_EQ(read.contents.commands[0].waitTime, 5.0f);
    EXPECT_EQ(read.contents.commands[1].text, L"a");
    EXPECT_EQ(read.contents.commands[1].count, 3);
    // A command without attributes runs with count 1, and a wait time of -1 marks that none was
    // given.
    EXPECT_EQ(read.contents.commands[2].count, 1);
    EXPECT_FLOAT_EQ(read.contents.commands[2].waitTime, -1.0f);
}

// Ours: a duel or unit script may name the level its duels play at; without it the duel's own.
TEST(AutomationScriptReader, AnAiDifficultyIsReadForDuelsAndUnitsWithinItsLevels)
{
    // Levels 0 to 3 are accepted. A value of -1 means no level was named, so 0 must stay distinct
    // from it, and an out-of-range value leaves -1 and adds one error.
    const struct {
        const char* root;
        int32_t level;
        size_t errors;
    } cases[] = {
        {R"(<unit ai_difficulty="1">)", 1, 0},
        {R"(<duel ai_difficulty="3">)", 3, 0},
        {R"(<unit ai_difficulty="0">)", 0, 0},
        {R"(<unit>)", -1, 0},
        {R"(<unit ai_difficulty="4">)", -1, 1},
        {R"(<duel ai_difficulty="-1">)", -1, 1},
    };
    for (const auto& c : cases) {
        const std::string root = c.root;
        // Cuts the element name out of the opening tag to build the closing one: in <unit> the
        // bracket is at position 5, so 4 characters from position 1 give unit.
        const std::string name = root.substr(1, root.find_first_of(" >") - 1);
        const Read read = readRun(root + "</" + name + ">");
        EXPECT_EQ(read.contents.aiDifficulty, c.level) << c.root;
        EXPECT_EQ(read.contents.errors.size(), c.errors) << c.root;
    }
}

TEST(AutomationScriptReader, QueueModeReadsBatchEntriesOrOneEntryForAScript)
{
    Read read = readQueue(R"(<batch>
        <SCRIPT path="a.xml" count="3"/>
        <SCRIPT path="b.xml"/>
        <SCRIPT count="0" path="c.xml"/>
        <SCRIPT/>
      </batch>)");
    ASSERT_EQ(read.queue.size(), 2u);
    EXPECT_EQ(read.queue[0].widePath, L"a.xml");
    EXPECT_EQ(read.queue[0].repeatCount, 3);
    EXPECT_EQ(read.queue[1].repeatCount, 1);
    ASSERT_EQ(read.contents.errors.size(), 1u); // the count of 0 is refused
    EXPECT_EQ(read.contents.errors[0].line, 4);

    // A script root in queue mode gives one entry under the handler's own file name, and its
    // actions are left unread.
    read = readQueue(R"(<unit><actions><SET_LIFE team_id="0" player_id="0"/></actions></unit>)");
    ASSERT_EQ(read.queue.size(), 1u);
    EXPECT_EQ(read.queue[0].path, "selected.xml");
    EXPECT_TRUE(read.contents.actions.empty()); // the rest waits for the run
}

// The entity is both declared and used, and the refusal must come back through the parser's
// status.
TEST(AutomationScriptReader, EntityDeclarationsAreRefused)
{
    const Read read = readRun(R"(<!DOCTYPE duel [<!ENTITY x "boom">]><duel><actions>&x;</actions></duel>)");
    EXPECT_NE(read.status, 0);
}

} // namespace
