/*
 * Checks the translation between the words used in card files and the numbers the rules work with,
 * in both directions. Tables of cases feed the parsers keywords, mixed case and unknown text, and
 * the name tables are then walked and parsed back. A Lua fixture runs the shipped constants script
 * in a bare state and compares its globals with the same tables, so a number changed on one side
 * alone fails. Expected numbers in the parser cases are written out, which makes a renumbered
 * keyword show up at once.
 */
#include "rules/cards/ScriptKeywords.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <functional>
#include <set>
#include <string>

using VOR::CScriptKeywords;

namespace {

// One row for any of the parsers: std::function lets functions of the same shape share a table,
// and the parser label serves the failure message.
struct ParseCase {
    const char* parser;
    std::function<int32_t(std::wstring_view)> parse;
    const wchar_t* text;
    int32_t expected;
};

TEST(ScriptKeywords, ParsersMapKeywordsAndFallBackForUnknownText)
{
    // Matching ignores case but takes the whole text, so a trailing blank makes ZONE_HAND unknown.
    // The answer for unknown text differs by parser: 1 for zones, where 0 already means ZONE_ANY;
    // 12 for steps, one past CLEANUP; 62 for characteristics and 85 for events, one past their
    // last numbers; 0 for colours and badges, among others.
    const ParseCase cases[] = {
        {"zone", CScriptKeywords::ParseZone, L"ZONE_HAND", 5},
        {"zone", CScriptKeywords::ParseZone, L"zone_hand", 5},
        {"zone", CScriptKeywords::ParseZone, L"ZONE_ANY", 0},
        {"zone", CScriptKeywords::ParseZone, L"ZONE_DEFAULT", 15},
        {"zone", CScriptKeywords::ParseZone, L"ZONE_COMMAND_PLANE_DECK", 8},
        {"zone", CScriptKeywords::ParseZone, L"ZONE_NOWHERE", 1},
        {"zone", CScriptKeywords::ParseZone, L"", 1},
        {"zone", CScriptKeywords::ParseZone, L"ZONE_HAND ", 1},
        {"step", CScriptKeywords::ParseStep, L"UNTAP", 0},
        {"step", CScriptKeywords::ParseStep, L"CLEANUP", 11},
        {"step", CScriptKeywords::ParseStep, L"declare_blockers", 6},
        {"step", CScriptKeywords::ParseStep, L"STEP_UPKEEP", 12},
        {"colour", CScriptKeywords::ParseColour, L"green", 5},
        {"colour", CScriptKeywords::ParseColour, L"PURPLE", 0},
        {"copy", CScriptKeywords::ParseCopyKind, L"CONTROL", 2},
        {"copy", CScriptKeywords::ParseCopyKind, L"mirror", 0},
        {"cleanup", CScriptKeywords::ParseCleanupKind, L"EndOfTurn", 1},
        {"cleanup", CScriptKeywords::ParseCleanupKind, L"EndOfCombat", 0},
        {"duration", CScriptKeywords::ParseDuration, L"UntilEOT", 1},
        {"duration", CScriptKeywords::ParseDuration, L"forever", 3},
        {"duration", CScriptKeywords::ParseDuration, L"UntilEndOfTurn", 0},
        {"owner", CScriptKeywords::ParseTargetOwner, L"ObjectYouControl", 4},
        {"owner", CScriptKeywords::ParseTargetOwner, L"Opponent", 0},
        {"cast", CScriptKeywords::ParseCastKind, L"kicker", 3},
        {"cast", CScriptKeywords::ParseCastKind, L"RESOURCE", 11},
        {"cast", CScriptKeywords::ParseCastKind, L"OVERLOAD", 0},
        {"damage", CScriptKeywords::ParseDamageKind, L"NONCOMBAT", 2},
        {"damage", CScriptKeywords::ParseDamageKind, L"ALL", 0},
        {"damage", CScriptKeywords::ParseDamageKind, L"FIRE", 0},
        {"condition", CScriptKeywords::ParseConditionKind, L"ELSE", 2},
        {"condition", CScriptKeywords::ParseConditionKind, L"UNLESS", 0},
        {"hint", CScriptKeywords::ParseHintName, L"HINT_REGENERATION", 34},
        {"hint", CScriptKeywords::ParseHintName, L"HINT_ENEMY", 0},
        {"availability", CScriptKeywords::ParseAvailabilityType, L"in_response", 1},
        {"turn", CScriptKeywords::ParseTurnWindow, L"their_turn", 2},
        {"restriction", CScriptKeywords::ParseRestrictionType, L"equip", 3},
        {"badge", CScriptKeywords::ParseBadge, L"BADGE_TRAMPLE", 1},
        {"badge", CScriptKeywords::ParseBadge, L"badge_prevent_all_combat_damage_received", 41},
        {"badge", CScriptKeywords::ParseBadge, L"BADGE_GLOWING", 0},
        {"characteristic", CScriptKeywords::ParseCharacteristic, L"CHARACTERISTIC_CAN_BLOCK_IF_TAPPED", 37},
        {"characteristic", CScriptKeywords::ParseCharacteristic, L"CHARACTERISTIC_CANNOT_ATTACK_ALONE", 38},
        {"characteristic", CScriptKeywords::ParseCharacteristic, L"CHARACTERISTIC_CANT_BE_PLAYED", 47},
        {"characteristic", CScriptKeywords::ParseCharacteristic, L"characteristic_flying", 5},
        {"characteristic", CScriptKeywords::ParseCharacteristic, L"CHARACTERISTIC_GLOWING", 62},
        {"event", CScriptKeywords::FindEventName, L"BEGINNING_OF_STEP", 0},
        {"event", CScriptKeywords::FindEventName, L"zonechange_end", 44},
        {"event", CScriptKeywords::FindEventName, L"CONSIDERED_FOR_ACTIVATION", 84},
        {"event", CScriptKeywords::FindEventName, L"CARD_EXPLODED", 85},
    };
    for (const ParseCase& c : cases) {
        // Narrowed character by character for the message, which works because the keywords in the
        // table are plain ASCII.
        std::string text(c.text, c.text + std::wcslen(c.text));
        EXPECT_EQ(c.parse(c.text), c.expected) << c.parser << " '" << text << "'";
    }
}

// If the Kelvin sign were folded, the first text would read as KICKER and give 3; the expected 0
// is the answer for an unknown cast kind.
TEST(ScriptKeywords, CaseFoldingIsAsciiOnly)
{
    // U+212A KELVIN SIGN folds to 'k' under full Unicode rules; a card file must not depend on it.
    EXPECT_EQ(CScriptKeywords::ParseCastKind(L"\u212AICKER"), 0);
    // A no-break space is not trimmed either, so the text falls back to 1, the zone parser's
    // answer for unknown names.
    EXPECT_EQ(CScriptKeywords::ParseZone(L"ZONE_HAND\u00A0"), 1);
}

TEST(ScriptKeywords, CostKindCutsTheSelfSuffix)
{
    struct Case {
        std::wstring text;
        int32_t kind;
        bool self;
    };
    // The suffix is cut without regard to case, and self is set even if the rest turns out to be
    // unknown. The last two rows sit on the 255-character cut: 252 + 3 uses it up before "Self"
    // begins, so no suffix is seen, while 251 + 4 fits exactly and the suffix counts.
    const Case cases[] = {
        {L"Tap", 5, false},
        {L"TapSelf", 5, true},
        {L"SacrificeSelf", 7, true},
        {L"sacrificeSELF", 7, true},
        {L"Self", 0, false}, // four characters: no suffix to cut
        {L"XSelf", 0, true}, // the suffix is cut, what remains is unknown
        {L"Mana", 1, false},
        {L"Return_to_hand", 8, false},
        {L"Generic", 13, false},
        {L"Bribe", 0, false},
        {L"", 0, false},
        // Cut to 255 characters before the suffix test: the "Self" beyond the cut is not seen.
        {std::wstring(252, L'x') + L"Tap" + L"Self", 0, false},
        {std::wstring(251, L'x') + L"Self", 0, true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected flag, so a parser that forgets to write it fails
        // in every row.
        bool self = !c.self;
        EXPECT_EQ(CScriptKeywords::ParseCostKind(c.text, self), c.kind) << c.text.size();
        EXPECT_EQ(self, c.self) << c.text.size();
    }
}

TEST(ScriptKeywords, TablesAreCompleteAndRoundTrip)
{
    // 42 entries for the numbers 0 to 41, without gaps; 42 therefore has no name.
    EXPECT_EQ(CScriptKeywords::BadgeTable().size(), 42u);
    for (int32_t badge = 0; badge < 42; ++badge) {
        const wchar_t* name = CScriptKeywords::BadgeName(badge);
        ASSERT_NE(name, nullptr) << badge;
        EXPECT_EQ(CScriptKeywords::ParseBadge(name), badge);
    }
    EXPECT_EQ(CScriptKeywords::BadgeName(42), nullptr);

    // 62 numbers but 60 entries, because 45 and 46 carry no name. A loop over the numbers has to
    // step over them.
    EXPECT_EQ(CScriptKeywords::CharacteristicTable().size(), 60u);
    for (int32_t number = 0; number < 62; ++number) {
        const wchar_t* name = CScriptKeywords::CharacteristicName(number);
        if (number == 45 || number == 46) {
            // The gap must answer null, so code that looks up a name by number needs a check
            // before it uses the result.
            EXPECT_EQ(name, nullptr) << number;
            continue;
        }
        ASSERT_NE(name, nullptr) << number;
        EXPECT_EQ(CScriptKeywords::ParseCharacteristic(name), number);
    }
    for (int32_t event = 0; event < 85; ++event) {
        const wchar_t* name = CScriptKeywords::EventName(event);
        ASSERT_NE(name, nullptr) << event;
        // Each of the 85 names must lead back to its own number. The 85 that FindEventName gives
        // for unknown text has no name, so it can't be mistaken for an event.
        EXPECT_EQ(CScriptKeywords::FindEventName(name), event);
    }
    EXPECT_EQ(CScriptKeywords::EventName(85), nullptr);
    EXPECT_EQ(CScriptKeywords::EventName(-1), nullptr);

    // Zones 7 and 12 have no keyword; every named zone parses back to itself.
    EXPECT_EQ(CScriptKeywords::ZoneName(7), nullptr);
    EXPECT_EQ(CScriptKeywords::ZoneName(12), nullptr);
    // Walks the table and not a range of numbers, since the zone numbers have holes.
    for (const VOR::ScriptKeyword& zone : CScriptKeywords::ZoneTable())
        EXPECT_EQ(CScriptKeywords::ParseZone(zone.name), zone.value);
}

TEST(ScriptKeywords, ScriptElementTagsGiveTheirKinds)
{
    struct Case {
        const wchar_t* tag;
        // Tells whether the element is in the wanted language. It matters for LOCALISED_TEXT,
        // which is kind 17 when true and 31 when false.
        bool language;
        // Two answers mean different things: 31 goes to tags that are recognised, such as SFX or
        // INTRINSIC, while 0 is for tags that aren't known at all, such as SPELL_ABILITY or empty
        // text.
        int32_t kind;
    };
    const Case cases[] = {
        {L"TRIGGER", true, 1},
        {L"filter", true, 2},
        {L"DURATION", true, 3},
        {L"CLEANUP", true, 4},
        {L"COST", true, 5},
        {L"AVAILABILITY", true, 6},
        {L"KEYWORD", true, 9},
        {L"AI_PLAY_SCORE", true, 10},
        {L"PRODUCES", true, 11},
        {L"ACTION", true, 13},
        {L"PLAY_TIME_ACTION", true, 14},
        {L"RESOLUTION_TIME_ACTION", true, 15},
        {L"CONTINUOUS_ACTION", true, 16},
        {L"LOCALISED_TEXT", true, 17},
        {L"LOCALISED_TEXT", false, 31}, // another language's text is never stored
        {L"TARGET_DEFINITION", true, 18},
        {L"COST_DEFINITION", true, 19},
        {L"TARGET_SORT_DEFINITION", true, 20},
        {L"FILTER_CONDITION", true, 21},
        {L"INTERVENING_IF", true, 22},
        {L"AI_MODIFIERS", true, 24},
        {L"MODE_SELECT", true, 25},
        {L"MODE", true, 26},
        {L"TARGET", true, 27},
        {L"MAY", true, 28},
        {L"AUTO_SKIP", true, 29},
        {L"PREREQUISITE", true, 30},
        {L"TARGET_TAG", true, 31},
        {L"INTRINSIC", true, 31},
        {L"AI_SIMPLIFIED_TARGETING", true, 31},
        {L"STACK_EQUIVALENCE", true, 31},
        {L"SFX", true, 31},
        {L"SPELL_ABILITY", true, 0},
        {L"", true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CScriptKeywords::ScriptKindOfTag(c.tag, c.language), c.kind)
            << std::string(c.tag, c.tag + std::wcslen(c.tag));
    // The rows above name 31 different known tags, fewer than the table holds, so its size is
    // checked on its own to notice an entry added or dropped.
    EXPECT_EQ(CScriptKeywords::ScriptElementTable().size(), 35u);
}

TEST(ScriptKeywords, ChunkNamesAndTheUnknownElementLine)
{
    // The name is the card's text name followed by the index and the element in brackets.
    EXPECT_EQ(CScriptKeywords::ChunkName(L"SMOKEWING_DRAKE_TITLE", 1, L"TARGET_DEFINITION"),
              L"SMOKEWING_DRAKE_TITLE (1, TARGET_DEFINITION)");
    // A negative index means there is none, and it is left out together with its comma.
    EXPECT_EQ(CScriptKeywords::ChunkName(L"SMOKEWING_DRAKE_TITLE", -1, L"AI_CUSTOM_SCORE"),
              L"SMOKEWING_DRAKE_TITLE (AI_CUSTOM_SCORE)");
    // Without a card name the rest is dropped too, and the whole result is UNKNOWN.
    EXPECT_EQ(CScriptKeywords::ChunkName(L"", 3, L"FILTER"), L"UNKNOWN");
    const std::wstring longName(300, L'K');
    // A 300-character name overruns the limit, and the result is cut to exactly CHUNK_NAME_MAX
    // characters.
    EXPECT_EQ(CScriptKeywords::ChunkName(longName, 2, L"MAY").size(), CScriptKeywords::CHUNK_NAME_MAX);

    EXPECT_EQ(CScriptKeywords::UnknownElementLine(L"SPELL_ABILITY"), "Can't understand script element 'SPELL_ABILITY'");
    // The line is plain ASCII: each character beyond it becomes one question mark, so the two
    // accented letters around the T give ?T?.
    EXPECT_EQ(CScriptKeywords::UnknownElementLine(L"\u00C9T\u00C9"), "Can't understand script element '?T?'");
}

// The card scripts' constant file publishes the same numbers under the keywords' names: run it
// in a bare state (it only defines globals) and compare every name of the tables.
class FunctionFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        // Opens the standard libraries, so the script runs with Lua's usual functions at hand.
        luaL_openlibs(L);
        const std::string path = std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core/Functions/BRANNOC_CORE.LUA";
        // On failure Lua leaves its error message on top of the stack, which is what gets printed.
        // The fatal assertion also keeps the test body from running against a half-loaded state.
        ASSERT_EQ(luaL_dofile(L, path.c_str()), 0) << lua_tostring(L, -1);
    }
    // Runs even when SetUp failed while loading the script, so the state is closed in that case as
    // well.
    void TearDown() override { lua_close(L); }

    // The global's number, or -1000 when it is missing or not a number.
    int Global(const std::string& name)
    {
        // Pushes the value, or nil for an unknown name; the pop below takes it off again, so
        // repeated calls don't grow the stack.
        lua_getglobal(L, name.c_str());
        const int value = lua_isnumber(L, -1) ? int(lua_tointeger(L, -1)) : -1000;
        lua_pop(L, 1);
        return value;
    }
    // Converts one character at a time, which suits the ASCII names in the tables and would garble
    // others.
    static std::string Narrow(const wchar_t* text) { return std::string(text, text + std::wcslen(text)); }

    lua_State* L = nullptr;
};

TEST_F(FunctionFile, ConstantsMatchTheKeywordTables)
{
    // Zone, badge and characteristic names already hold their prefix and are looked up as they
    // are. Step and colour names are stored bare, so UNTAP becomes STEP_UNTAP before the look-up.
    for (const VOR::ScriptKeyword& zone : CScriptKeywords::ZoneTable())
        EXPECT_EQ(Global(Narrow(zone.name)), zone.value) << Narrow(zone.name);
    for (const VOR::ScriptKeyword& step : CScriptKeywords::StepTable())
        EXPECT_EQ(Global("STEP_" + Narrow(step.name)), step.value) << Narrow(step.name);
    for (const VOR::ScriptKeyword& colour : CScriptKeywords::ColourTable())
        EXPECT_EQ(Global("COLOUR_" + Narrow(colour.name)), colour.value) << Narrow(colour.name);
    for (const VOR::ScriptKeyword& badge : CScriptKeywords::BadgeTable())
        EXPECT_EQ(Global(Narrow(badge.name)), badge.value) << Narrow(badge.name);
    for (const VOR::ScriptKeyword& characteristic : CScriptKeywords::CharacteristicTable())
        EXPECT_EQ(Global(Narrow(characteristic.name)), characteristic.value) << Narrow(characteristic.name);
}

TEST_F(FunctionFile, HelpersExistAndNeedNoDuelToLoad)
{
    for (const char* helper : {"Duel", "EffectSource", "EffectController", "EffectDC", "TriggerObject",
                               "SecondaryObject", "EffectSourceLKI", "TriggerObjectLKI", "SecondaryObjectLKI",
                               "FirstTarget", "DealDamageToFirstTarget", "AddPowerToughness", "IsStep",
                               "ForEachOpponent"}) {
        // Checks that the name holds a function without calling it, because these helpers would
        // want a running duel.
        lua_getglobal(L, helper);
        EXPECT_TRUE(lua_isfunction(L, -1)) << helper;
        lua_pop(L, 1);
    }
    // Helpers that are handed nothing to act on do nothing (no duel exists here).
    EXPECT_EQ(luaL_dostring(L, "AddPowerToughness(nil, 1, 1)"), 0);
    // luaL_dostring returns non-zero when the chunk raises an error, so 0 means the helper came
    // back quietly.
    EXPECT_EQ(luaL_dostring(L, "DealDamageToFirstTarget(0, 0)"), 0);
}

} // namespace
