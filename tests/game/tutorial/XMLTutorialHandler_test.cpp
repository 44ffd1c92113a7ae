// The tutorial file reader over fixture lessons of our own: the players block, the action list with
// its defaults, flags, words, multi-part slots and infographic paths, and the optional actions with
// their conditions, filters, tests and events.
#include "game/tutorial/XMLTutorialHandler.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using namespace tutorial;

TutorialScript Read(const std::string& body, TutorialReadSettings settings = {})
{
    return ReadTutorialText("<tutorial id=\"7\" name=\"LESSON_ONE\" description=\"LESSON_ONE_DESC\">" + body + "</tutorial>", "lesson.xml", settings);
}

// Returns a reference into the script passed in, so a caller holding a temporary script must copy
// the action or finish with it within the same expression. The size check is an EXPECT because
// ASSERT cannot be used in a function that returns a value.
const TutorialAction& OnlyAction(const TutorialScript& s)
{
    // Gives a failed size check something valid to refer to, so the test goes on to its other
    // checks instead of calling front() on an empty vector.
    static const TutorialAction none;
    EXPECT_EQ(s.actions.size(), 1u);
    return s.actions.empty() ? none : s.actions.front();
}

TEST(XMLTutorialHandlerTest, TheHeaderPlayersAndSaveFile)
{
    const TutorialScript s = Read(R"(<savefile filename="lesson.sav"/><players><human deck="TUT_EMBER"/><ai deck="TUT_THORN" personality="WARDEN"/>)"
                                  R"(<human_plays_first/></players><actions><message tag="T1"/></actions>)");
    EXPECT_EQ(s.id, 7);
    EXPECT_EQ(s.name, L"LESSON_ONE");
    EXPECT_EQ(s.nameCopy, L"LESSON_ONE");
    EXPECT_EQ(s.descriptionCopy, L"LESSON_ONE_DESC");
    EXPECT_EQ(s.humanDeck, L"TUT_EMBER");
    EXPECT_EQ(s.aiDeck, L"TUT_THORN");
    EXPECT_EQ(s.aiPersonality, L"WARDEN");
    EXPECT_TRUE(s.humanPlaysFirst);
    EXPECT_TRUE(s.hasSaveFile);
    EXPECT_EQ(s.saveFileName, L"lesson.sav");
    EXPECT_EQ(s.currentIndex, -1);

    // Here mode comes first, so the filename after it is not taken, and the players block has no
    // human_plays_first element, whose presence alone set the flag above.
    const TutorialScript other = Read(R"(<savefile mode="1" filename="x.sav"/><players><human deck="A"/></players>)");
    EXPECT_FALSE(other.hasSaveFile) << "only the first attribute is looked at";
    EXPECT_FALSE(other.humanPlaysFirst);
}

TEST(XMLTutorialHandlerTest, ActionsTakeTheirKindsDefaultsAndWords)
{
    const TutorialScript s = Read(R"(<actions>
        <message tag="T1"/>
        <no_such_action tag="X"/>
        <play card="EMBER_CUB" tag="T2" title="MY_TITLE" mouse="0" posX="720" posY="540" dont_interrupt="FALSE" persist="x" wide="" lube_arrow="no"/>
        <waitfor step="STEP_DECLARE_BLOCKERS"/>
        <waitfor step="STEP_NOWHERE"/>
        <ability count="2" free_action="TRUE"/>
        <timer time="2.5" free_action="maybe"/>
        <attack num_attackers="2" error="ERR_ONE" error_title="ERR_T" target="THORN_WALL"/>
        <force_card_hint hint="HINT_TRAMPLE" linked_optional_condition="4"/>
        <pause_combat state="CLASH_STATE_SFX"/>
        <wait_for_clash_state state="CLASH_STATE_TICKDOWN"/>
        <voiceover source="vo_01.ogg" source_controller="vo_01c.ogg" source_ps3="p.ogg"/>
        <hint_message tag="H" number="abc"/>
    </actions>)",
                                  {1920, 1080, 1});
    ASSERT_EQ(s.actions.size(), 12u) << "the unknown element is skipped";
    const TutorialAction& m = s.actions[0];
    EXPECT_EQ(m.kind, TA_MESSAGE);
    EXPECT_EQ(m.title, L"TUT1_MAIN_TITLE");
    // A position that is left out stays exactly -1 and is not scaled to the display: at this width
    // scaling would turn it into about -1.33.
    EXPECT_EQ(m.posX, -1);
    EXPECT_EQ(m.posY, -1);
    EXPECT_EQ(m.line, 2);

    const TutorialAction& p = s.actions[1];
    EXPECT_EQ(p.kind, TA_PLAY_CARD) << "the next known element takes the next index";
    EXPECT_EQ(p.card, L"EMBER_CUB");
    EXPECT_EQ(p.title, L"MY_TITLE");
    EXPECT_TRUE(p.mouse && p.dontInterrupt && p.persist && p.wide && p.lubeArrow) << "flags by presence, whatever the value";
    // X is stretched from a 1440-wide layout to the display, so 720 * 1920 / 1440 gives 960. At a
    // height of 1080, Y comes out as written.
    EXPECT_FLOAT_EQ(p.posX, 720.0f * 1920.0f / 1440.0f);
    EXPECT_FLOAT_EQ(p.posY, 540.0f);

    EXPECT_EQ(s.actions[2].step, 6);
    EXPECT_EQ(s.actions[3].step, 0) << "an unknown step word leaves the default";
    EXPECT_EQ(s.actions[4].count, 2);
    // Unlike the presence flags above, free_action is read by its word: TRUE sets it, and a word
    // such as maybe leaves the default.
    EXPECT_TRUE(s.actions[4].freeAction);
    EXPECT_FLOAT_EQ(s.actions[5].time, 2.5f);
    EXPECT_FALSE(s.actions[5].freeAction) << "neither TRUE nor FALSE leaves it";
    const TutorialAction& a = s.actions[6];
    EXPECT_EQ(a.numAttackers, 2);
    EXPECT_TRUE(a.hasError);
    EXPECT_EQ(a.errorText, L"ERR_ONE");
    EXPECT_EQ(a.errorTitle, L"ERR_T");
    EXPECT_TRUE(a.hasTarget);
    EXPECT_EQ(a.target, L"THORN_WALL");
    EXPECT_EQ(s.actions[7].hint, 13);
    EXPECT_EQ(s.actions[7].linkedOptionalCondition, 4);
    EXPECT_TRUE(s.actions[8].hasClashState);
    EXPECT_EQ(s.actions[8].clashState, 4);
    EXPECT_EQ(s.actions[9].clashState, 5);
    EXPECT_EQ(s.actions[10].source, L"vo_01.ogg");
    EXPECT_EQ(s.actions[10].sourceController, L"vo_01c.ogg");
    EXPECT_EQ(s.actions[10].sourcePs3, L"p.ogg");
    EXPECT_EQ(s.actions[11].number, 0) << "a number that does not parse reads 0";
    EXPECT_EQ(s.actions[11].title, L"TUT1_MAIN_TITLE");
    EXPECT_FALSE(s.actions[0].hasClashState);
}

// A tag fills the next free slot and raises the part count; a title goes to the slot that the next
// tag would fill, whatever digit its name carries. A tag whose slot has no title yet gives it
// TUT1_TITLE_ACTION. The count is therefore the number of tags, and a title after the last tag
// waits in a slot that is not counted.
TEST(XMLTutorialHandlerTest, MultiPartSlotsFollowTheTagsInDocumentOrder)
{
    struct Case {
        const char* attributes;
        std::array<const wchar_t*, 3> texts, titles;
        int32_t parts;
    };
    // In the second case tag1 fills slot 0 with the default title, so title1 lands in slot 1 and
    // the count stays 1. In the third the title comes when the three slots are full and is
    // dropped. In the last, title1 follows two tags and so names slot 2; tag3 then keeps X, and Y
    // and W are dropped.
    const Case cases[] = {
        {R"(title1="A" tag1="B" tag2="C")", {L"B", L"C", L""}, {L"A", L"TUT1_TITLE_ACTION", L""}, 2},
        {R"(tag1="B" title1="A")", {L"B", L"", L""}, {L"TUT1_TITLE_ACTION", L"A", L""}, 1},
        {R"(tag1="1" tag2="2" tag3="3" title1="Z")", {L"1", L"2", L"3"}, {L"TUT1_TITLE_ACTION", L"TUT1_TITLE_ACTION", L"TUT1_TITLE_ACTION"}, 3},
        {R"(tag1="1" tag2="2" title1="X" tag3="3" title2="Y" title3="W")", {L"1", L"2", L"3"}, {L"TUT1_TITLE_ACTION", L"TUT1_TITLE_ACTION", L"X"}, 3},
    };
    for (const Case& c : cases) {
        const TutorialScript s = Read(std::string("<actions><attack_multi_part num_attackers=\"1\" ") + c.attributes + "/></actions>");
        const TutorialAction& a = OnlyAction(s);
        EXPECT_EQ(a.kind, TA_ATTACK_MULTI_PART) << c.attributes;
        EXPECT_EQ(a.partsLeft, c.parts) << c.attributes;
        EXPECT_EQ(a.partCount, c.parts) << c.attributes;
        EXPECT_EQ(a.numAttackers, 1) << c.attributes;
        EXPECT_TRUE(a.multiPart) << c.attributes;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(a.partTexts[i], c.texts[i]) << c.attributes << " slot " << i;
            EXPECT_EQ(a.partTitles[i], c.titles[i]) << c.attributes << " slot " << i;
        }
    }
}

TEST(XMLTutorialHandlerTest, InfographicsTakeTheLanguageFolderAndTheDisplayScale)
{
    const std::string body = R"(<actions><display_infographic infographic="mana.png" name="MANA" title="T" text1="A" text2="B" )"
                             R"(arrow_end_x="100" arrow_end_y="54" arrow_large="2" fadetime="0.5" infographic_vpadding="3"/></actions>)";
    // Copied, because the script is a temporary that is gone after this statement and OnlyAction
    // returns a reference into it.
    const TutorialAction a = OnlyAction(Read(body, {1920, 1080, 12}));
    EXPECT_EQ(a.card, L"Art_Assets/Infographics/PT_BR/mana.png");
    EXPECT_EQ(a.title, L"MANA");
    EXPECT_EQ(a.partTitles[0], L"T");
    EXPECT_EQ(a.partTexts[1], L"B");
    // Two texts leave two parts to go, but partCount stays 0 here, whereas attack_multi_part sets
    // both fields to the same number.
    EXPECT_EQ(a.partsLeft, 2);
    EXPECT_EQ(a.partCount, 0);
    EXPECT_TRUE(a.hasArrow);
    EXPECT_TRUE(a.arrowLarge);
    // The arrow's X is not stretched as posX is: 100 is kept and half the display width, 960, is
    // added.
    EXPECT_FLOAT_EQ(a.arrowEndX, 100.0f + 960.0f);
    EXPECT_FLOAT_EQ(a.arrowEndY, 54.0f);
    EXPECT_FLOAT_EQ(a.time, 0.5f);
    EXPECT_FLOAT_EQ(a.verticalPadding, 3.0f);
    // Language 6 has no folder of its own and falls back to EN.
    EXPECT_EQ(OnlyAction(Read(body, {1920, 1080, 6})).card, L"Art_Assets/Infographics/EN/mana.png");
    for (const auto& [language, folder] : std::vector<std::pair<int, const char*>>{{2, "FR"}, {3, "DE"}, {4, "ES"}, {5, "IT"}, {8, "JA"}, {10, "KO"}, {11, "RU"}, {1, "EN"}})
        EXPECT_EQ(TutorialInfographicFolder(language), std::string("Art_Assets/Infographics/") + folder + "/");
}

TEST(XMLTutorialHandlerTest, OptionalActionsWithConditionsEventsAndThenLists)
{
    const TutorialScript s = Read(R"(<actions><message tag="T"/></actions><optional_actions>
        <optional_action linking_id="4">
            <condition step="STEP_MAIN_1">
                <filter type="FE_ZONE" int_value="ZONE_BATTLEFIELD"/>
                <filter type="FE_CARD_NAME" string_value="THORN_WALL" operator="OP_NOT"/>
                <filter type="FE_CONTROLLER" player_value="TTO_OPPONENT"/>
                <filter type="FE_IS_TAPPED" bool_value="TRUE"/>
                <filter type="FE_ZONE" int_value="3"/>
                <test result_count="0" count_condition="ABLE_TO_ATTACK" operator="OP_GREATER_THAN"/>
            </condition>
            <then><message tag="O1"/><mystery_box tag="X"/><timer time="1"/></then>
        </optional_action>
        <optional_action><event event_type="ATTEMPT_TO_PLAY_CARD" card_name="Ember_Cub"/><then><message tag="NO"/></then></optional_action>
        <optional_action><event event_type="SOMETHING"/><condition/></optional_action>
    </optional_actions>)");
    ASSERT_EQ(s.actions.size(), 1u) << "then-actions stay out of the main list";
    ASSERT_EQ(s.optionalActions.size(), 3u);
    const TutorialOptionalAction& o = s.optionalActions[0];
    EXPECT_EQ(o.linkingId, 4);
    EXPECT_FALSE(o.finished);
    ASSERT_EQ(o.conditions.size(), 1u);
    const TutorialCondition& c = o.conditions[0];
    EXPECT_EQ(c.step, 3);
    EXPECT_EQ(c.countCondition, 1);
    EXPECT_EQ(c.op, 5);
    ASSERT_EQ(c.filterElements.size(), 5u);
    EXPECT_EQ(c.filterElements[0].type, 1);
    EXPECT_EQ(c.filterElements[0].intValue, 1);
    EXPECT_EQ(c.filterElements[1].type, 19);
    // valueKind tells which value attribute the filter carried: 3 for string_value, 2 for
    // player_value and 0 for the int_value filter whose bare number was not taken.
    EXPECT_EQ(c.filterElements[1].valueKind, 3);
    EXPECT_EQ(c.filterElements[1].stringValue, "THORN_WALL");
    EXPECT_EQ(c.filterElements[1].op, 0) << "only OP_EQUALS is a filter operator";
    EXPECT_EQ(c.filterElements[2].playerValue, 2);
    EXPECT_EQ(c.filterElements[2].valueKind, 2);
    EXPECT_TRUE(c.filterElements[3].boolValue);
    EXPECT_EQ(c.filterElements[4].intValue, 0) << "int_value takes names only";
    EXPECT_EQ(c.filterElements[4].valueKind, 0);
    ASSERT_EQ(o.thenActions.size(), 2u) << "the unknown then-action is dropped";
    EXPECT_EQ(o.thenActions[0].tag, L"O1");
    EXPECT_EQ(o.thenActions[1].kind, 14);
    EXPECT_FALSE(o.thenActions[0].started || o.thenActions[0].done);
    ASSERT_EQ(s.reports.size(), 1u);
    EXPECT_EQ(s.reports[0], "lesson.xml:11: unknown then-action <mystery_box> dropped");

    const TutorialOptionalAction& e = s.optionalActions[1];
    EXPECT_TRUE(e.hasEvent);
    EXPECT_EQ(e.eventType, 1);
    EXPECT_EQ(e.cardName, "Ember_Cub");
    EXPECT_EQ(e.linkingId, -1);

    const TutorialOptionalAction& f = s.optionalActions[2];
    EXPECT_TRUE(f.hasEvent) << "an event element whatever its values";
    EXPECT_EQ(f.eventType, 0);
    EXPECT_TRUE(f.finished) << "without a then-list it is finished at once";
    ASSERT_EQ(f.conditions.size(), 1u);
    // A condition without a step reads 12, while a waitfor whose step word is unknown reads 0, so
    // the two defaults must not be merged.
    EXPECT_EQ(f.conditions[0].step, 12);
    EXPECT_EQ(f.conditions[0].resultCount, 0);
    EXPECT_EQ(f.conditions[0].op, 0);
}

TEST(XMLTutorialHandlerTest, KindTableRoundTripsEveryElement)
{
    // Kinds must run from 0 without a gap, and no two may share an element name, or the lookup by
    // name would return the wrong kind for one of them. The null check comes first because the
    // name is then passed on to the lookup.
    for (int32_t k = 0; k < TA_KIND_COUNT; ++k) {
        ASSERT_NE(TutorialActionElement(k), nullptr) << k;
        EXPECT_EQ(TutorialActionKindOf(TutorialActionElement(k)), k) << TutorialActionLogName(k);
    }
    // These fixed numbers pin the table's order: the round trip would still pass if the entries
    // had moved together.
    EXPECT_STREQ(TutorialActionLogName(62), "TA_VOICEOVER_UNINTERRUPTIBLE");
    EXPECT_STREQ(TutorialActionLogName(57), "TA_WAIT_FOR_CARD_RESOLUTION");
    EXPECT_EQ(TutorialActionLogName(80), nullptr);
    EXPECT_EQ(TutorialActionKindOf(L"Message"), TA_NONE) << "names are compared exactly";
    // The lesson's own structure, names one letter off an action's and the empty name are no kinds.
    for (const wchar_t* other : {L"", L"players", L"then", L"optional_action", L"tutorial", L"filter", L"messagf", L"plax", L"timers", L"ai_pla"})
        EXPECT_EQ(TutorialActionKindOf(other), TA_NONE) << std::wstring(other).size();
}

// Numbers read as the C library reads them (whole numbers clamped to 32 bits, floats as wcstof),
// including the signed zero, leading zeros, signs, spaces, exponents and trailing words.
TEST(XMLTutorialHandlerTest, NumbersReadAsTheLibraryReadsThem)
{
    // As a whole number 2.5 reads 2 and 1e2 reads 1, but as a float 1e2 reads 100. The longest
    // digit strings pass 2^24, beyond which a float cannot hold every whole number: 123456789
    // becomes 123456792.
    const std::vector<std::wstring> texts = {L"0", L"7", L"-12", L"-0", L"0400", L"1234567", L"12345678", L"123456789", L"1234567890", L"99999999999",
                                             L"-2147483649", L"+5", L" 7", L"1e2", L"2.5", L"", L"-", L"abc", L"12abc"};
    for (const std::wstring& text : texts) {
        std::string narrow(text.begin(), text.end());
        const TutorialScript s = Read("<actions><hint_message number=\"" + narrow + "\"/><timer time=\"" + narrow + "\"/></actions>");
        ASSERT_EQ(s.actions.size(), 2u) << narrow;
        // Read in 64 bits so that values outside 32 bits are still seen before clamping:
        // 99999999999 becomes 2147483647 and -2147483649 becomes -2147483648.
        const long long whole = std::wcstoll(text.c_str(), nullptr, 10);
        const int32_t expectedInt = whole > INT32_MAX ? INT32_MAX : whole < INT32_MIN ? INT32_MIN
                                                                                      : static_cast<int32_t>(whole);
        const float expectedFloat = std::wcstof(text.c_str(), nullptr);
        EXPECT_EQ(s.actions[0].number, expectedInt) << narrow;
        EXPECT_EQ(s.actions[1].time, expectedFloat) << narrow;
        // -0 and 0 compare equal, so the sign of a zero needs a check of its own.
        EXPECT_EQ(std::signbit(s.actions[1].time), std::signbit(expectedFloat)) << narrow;
    }
}

TEST(XMLTutorialHandlerTest, ABrokenFileKeepsWhatWasRead)
{
    // The text ends inside the timer tag, so that element yields no action, while the two complete
    // ones before it and the id are kept.
    const TutorialScript s = ReadTutorialText(R"(<tutorial id="3"><actions><message tag="A"/><play card="B"/><timer )", "cut.xml");
    EXPECT_EQ(s.id, 3);
    EXPECT_EQ(s.actions.size(), 2u);
    const TutorialScript missing = ReadTutorialFile("Tutorial/no_such_lesson.xml");
    EXPECT_TRUE(missing.actions.empty());
}

} // namespace
