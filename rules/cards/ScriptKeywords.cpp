/*
 * Translates the words of card scripts into the numbers the rules code uses, and some of those
 * numbers back into words. Constant tables pair each word with its value, and the parse methods
 * scan them without regard to case, returning a fallback when nothing matches. Trigger events are
 * the exception: their number is simply their position in a list. A further table sorts script
 * element tags into kinds, and two helpers build the log line for an unknown tag and the display
 * name of a script chunk. Nothing here keeps state between calls, so the methods can be called in
 * any order.
 */
#include "rules/cards/ScriptKeywords.h"

#include "engine/system/Strings.h"

#include <iterator>

namespace VOR {

namespace {

// The numbers have gaps at 7 and 12, so a position in this table is not a zone number: the eighth
// entry, at index 7, holds zone 8. Search by value, as NameOf does, instead of indexing.
constexpr ScriptKeyword ZONES[] = {
    {L"ZONE_ANY", 0},
    {L"ZONE_BATTLEFIELD", 1},
    {L"ZONE_EXILE", 2},
    {L"ZONE_LIBRARY", 3},
    {L"ZONE_GRAVEYARD", 4},
    {L"ZONE_HAND", 5},
    {L"ZONE_STACK", 6},
    {L"ZONE_COMMAND_PLANE_DECK", 8},
    {L"ZONE_COMMAND_PLANE_ACTIVE", 9},
    {L"ZONE_COMMAND_GENERAL", 10},
    {L"ZONE_TRANSITION", 11},
    {L"ZONE_PLAYER", 13},
    {L"ZONE_BATTLEFIELD_AND_PLAYERS", 14},
    {L"ZONE_DEFAULT", 15},
};

// Steps are numbered from 0 in the order listed, so UNTAP is a real step with value 0 and zero
// cannot be used to mean "not found".
constexpr ScriptKeyword STEPS[] = {
    {L"UNTAP", 0},
    {L"UPKEEP", 1},
    {L"DRAW", 2},
    {L"MAIN_1", 3},
    {L"BEGIN_COMBAT", 4},
    {L"DECLARE_ATTACKERS", 5},
    {L"DECLARE_BLOCKERS", 6},
    {L"COMBAT_DAMAGE", 7},
    {L"END_OF_COMBAT", 8},
    {L"MAIN_2", 9},
    {L"END_OF_TURN", 10},
    {L"CLEANUP", 11},
};

// Numbering starts at 1, which leaves 0 free for ParseColour to return when the text names no
// colour.
constexpr ScriptKeyword COLOURS[] = {
    {L"WHITE", 1},
    {L"BLUE", 2},
    {L"BLACK", 3},
    {L"RED", 4},
    {L"GREEN", 5},
};

// No name here ends in "Self", because ParseCostKind strips that ending before it searches. A new
// name with that ending would never be matched.
constexpr ScriptKeyword COST_KINDS[] = {
    {L"Mana", 1},
    {L"Life", 2},
    {L"Discard", 3},
    {L"Discard_at_random", 4},
    {L"Tap", 5},
    {L"Untap", 6},
    {L"Sacrifice", 7},
    {L"Return_to_hand", 8},
    {L"Exile", 9},
    {L"Reveal", 10},
    {L"AddCounters", 11},
    {L"RemoveCounters", 12},
    {L"Generic", 13},
};

// This table and the next four, up to the cast kinds, start at 1, so a parsed 0 means that the
// word was not recognised.
constexpr ScriptKeyword COPY_KINDS[] = {{L"copy", 1}, {L"control", 2}, {L"self", 3}};
constexpr ScriptKeyword CLEANUP_KINDS[] = {{L"EndOfTurn", 1}};
constexpr ScriptKeyword DURATIONS[] = {{L"UntilEOT", 1}, {L"EffectSource", 2}, {L"Forever", 3}};
constexpr ScriptKeyword TARGET_OWNERS[] = {
    {L"Self", 1},
    {L"Another", 2},
    {L"Controller", 3},
    {L"ObjectYouControl", 4},
};
constexpr ScriptKeyword CAST_KINDS[] = {
    {L"ADDITIONAL", 1},
    {L"ALTERNATE", 2},
    {L"KICKER", 3},
    {L"MULTIKICKER", 4},
    {L"REPLICATE", 5},
    {L"BUYBACK", 6},
    {L"ENTWINE", 7},
    {L"FLASHBACK", 8},
    {L"RETRACE", 9},
    {L"NORMAL_CAST", 10},
    {L"RESOURCE", 11},
};
// Here 0 belongs to a real word, ALL, and it is also what ParseDamageKind returns for unknown
// text. A misspelt damage kind therefore reads as ALL. The same holds for ALWAYS, window, any and
// none in the condition, availability, turn and restriction tables below.
constexpr ScriptKeyword DAMAGE_KINDS[] = {{L"COMBAT", 1}, {L"NONCOMBAT", 2}, {L"ALL", 0}};
constexpr ScriptKeyword CONDITION_KINDS[] = {{L"ALWAYS", 0}, {L"IF", 1}, {L"ELSE", 2}};
constexpr ScriptKeyword HINT_NAMES[] = {{L"HINT_REGENERATION", 34}};
constexpr ScriptKeyword AVAILABILITY_TYPES[] = {{L"window", 0}, {L"in_response", 1}, {L"restriction", 2}};
constexpr ScriptKeyword TURN_WINDOWS[] = {{L"any", 0}, {L"my_turn", 1}, {L"their_turn", 2}};
constexpr ScriptKeyword RESTRICTION_TYPES[] = {
    {L"none", 0},
    {L"not_characteristic", 1},
    {L"no_regeneration_shield", 2},
    {L"equip", 3},
};

// Badge numbers are separate from characteristic numbers even where the words agree: BADGE_FLYING
// is 10 while CHARACTERISTIC_FLYING is 5. Never pass one where the other is expected.
constexpr ScriptKeyword BADGES[] = {
    {L"BADGE_FIRSTSTRIKE", 0},
    {L"BADGE_TRAMPLE", 1},
    {L"BADGE_DOUBLESTRIKE", 2},
    {L"BADGE_DEATHTOUCH", 3},
    {L"BADGE_LIFELINK", 4},
    {L"BADGE_REACH", 5},
    {L"BADGE_DEFENDER", 6},
    {L"BADGE_SHROUD", 7},
    {L"BADGE_INDESTRUCTIBLE", 8},
    {L"BADGE_UNBLOCKABLE", 9},
    {L"BADGE_FLYING", 10},
    {L"BADGE_SHADOW", 11},
    {L"BADGE_FLASH", 12},
    {L"BADGE_VIGILANCE", 13},
    {L"BADGE_HASTE", 14},
    {L"BADGE_FEAR", 15},
    {L"BADGE_PLAINS_WALK", 16},
    {L"BADGE_ISLAND_WALK", 17},
    {L"BADGE_SWAMP_WALK", 18},
    {L"BADGE_MOUNTAIN_WALK", 19},
    {L"BADGE_FOREST_WALK", 20},
    {L"BADGE_HEXPROOF", 21},
    {L"BADGE_DOESNT_UNTAP", 22},
    {L"BADGE_DOESNT_UNTAP_NEXT_TIME", 23},
    {L"BADGE_INTIMIDATE", 24},
    {L"BADGE_ANNIHILATOR", 25},
    {L"BADGE_BATTLE_CRY", 26},
    {L"BADGE_FADING", 27},
    {L"BADGE_TOTEM_ARMOR", 28},
    {L"BADGE_DIES_AT_END_OF_TURN", 29},
    {L"BADGE_FLANKING", 30},
    {L"BADGE_INFECT", 31},
    {L"BADGE_WITHER", 32},
    {L"BADGE_EXALTED", 33},
    {L"BADGE_UNDYING", 34},
    {L"BADGE_CHANGELING", 35},
    {L"BADGE_BUSHIDO", 36},
    {L"BADGE_TEMPORARY_CONTROL_CHANGE", 37},
    {L"BADGE_MUST_ATTACK", 38},
    {L"BADGE_CANT_BLOCK", 39},
    {L"BADGE_MUST_BE_BLOCKED", 40},
    {L"BADGE_PREVENT_ALL_COMBAT_DAMAGE_RECEIVED", 41},
};
// Ties the table to the count in the header, so a badge added in only one of the two places fails
// to compile. It checks the number of entries only; a repeated or skipped value would still pass.
static_assert(std::size(BADGES) == CScriptKeywords::BADGE_NAMES);

// Characteristics 45 and 46 (blocked only by flyers, by flyers or reach) have no keyword.
constexpr ScriptKeyword CHARACTERISTICS[] = {
    {L"CHARACTERISTIC_DEATHTOUCH", 0},
    {L"CHARACTERISTIC_DEFENDER", 1},
    {L"CHARACTERISTIC_DOUBLE_STRIKE", 2},
    {L"CHARACTERISTIC_FIRST_STRIKE", 3},
    {L"CHARACTERISTIC_FLASH", 4},
    {L"CHARACTERISTIC_FLYING", 5},
    {L"CHARACTERISTIC_HASTE", 6},
    {L"CHARACTERISTIC_HEXPROOF", 7},
    {L"CHARACTERISTIC_INTIMIDATE", 8},
    {L"CHARACTERISTIC_PLAINSWALK", 9},
    {L"CHARACTERISTIC_ISLANDWALK", 10},
    {L"CHARACTERISTIC_SWAMPWALK", 11},
    {L"CHARACTERISTIC_MOUNTAINWALK", 12},
    {L"CHARACTERISTIC_FORESTWALK", 13},
    {L"CHARACTERISTIC_LIFELINK", 14},
    {L"CHARACTERISTIC_REACH", 15},
    {L"CHARACTERISTIC_SHROUD", 16},
    {L"CHARACTERISTIC_TRAMPLE", 17},
    {L"CHARACTERISTIC_VIGILANCE", 18},
    {L"CHARACTERISTIC_FLANKING", 19},
    {L"CHARACTERISTIC_PHASING", 20},
    {L"CHARACTERISTIC_CHANGELING", 21},
    {L"CHARACTERISTIC_SHADOW", 22},
    {L"CHARACTERISTIC_FEAR", 23},
    {L"CHARACTERISTIC_ANNIHILATOR", 24},
    {L"CHARACTERISTIC_BATTLE_CRY", 25},
    {L"CHARACTERISTIC_FADING", 26},
    {L"CHARACTERISTIC_TOTEM_ARMOUR", 27},
    {L"CHARACTERISTIC_INFECT", 28},
    {L"CHARACTERISTIC_WITHER", 29},
    {L"CHARACTERISTIC_INDESTRUCTIBLE", 30},
    {L"CHARACTERISTIC_UNBLOCKABLE", 31},
    {L"CHARACTERISTIC_MUST_ATTACK", 32},
    {L"CHARACTERISTIC_MUST_ATTACK_EACH_TURN", 33},
    {L"CHARACTERISTIC_MUST_BLOCK", 34},
    {L"CHARACTERISTIC_CANT_ATTACK", 35},
    {L"CHARACTERISTIC_CANT_BLOCK", 36},
    {L"CHARACTERISTIC_CAN_BLOCK_IF_TAPPED", 37},
    {L"CHARACTERISTIC_CANNOT_ATTACK_ALONE", 38},
    {L"CHARACTERISTIC_CANNOT_BLOCK_ALONE", 39},
    {L"CHARACTERISTIC_MUST_BE_BLOCKED_IF_ABLE", 40},
    {L"CHARACTERISTIC_ALL_CREATURES_MUST_BLOCK_THIS_IF_ABLE", 41},
    {L"CHARACTERISTIC_CANT_BE_BLOCKED_EXCEPT_BY_TWO_OR_MORE_CREATURES", 42},
    {L"CHARACTERISTIC_CANT_BE_BLOCKED_EXCEPT_BY_THREE_OR_MORE_CREATURES", 43},
    {L"CHARACTERISTIC_CAN_BLOCK_ONLY_CREATURES_WITH_FLYING", 44},
    {L"CHARACTERISTIC_CANT_BE_PLAYED", 47},
    {L"CHARACTERISTIC_CANT_USE_ABILITIES", 48},
    {L"CHARACTERISTIC_CANT_BE_COUNTERED", 49},
    {L"CHARACTERISTIC_CANT_BE_REGENERATED", 50},
    {L"CHARACTERISTIC_EXILE_IF_DIES", 51},
    {L"CHARACTERISTIC_CANT_HAVE_COUNTERS", 52},
    {L"CHARACTERISTIC_DOESNT_UNTAP", 53},
    {L"CHARACTERISTIC_COMES_INTO_PLAY_TAPPED", 54},
    {L"CHARACTERISTIC_DOESNT_DEAL_DAMAGE", 55},
    {L"CHARACTERISTIC_DOESNT_RECEIVE_DAMAGE", 56},
    {L"CHARACTERISTIC_DOESNT_DEAL_COMBAT_DAMAGE", 57},
    {L"CHARACTERISTIC_DOESNT_RECEIVE_COMBAT_DAMAGE", 58},
    {L"CHARACTERISTIC_USE_TOUGHNESS_FOR_COMBAT_DAMAGE", 59},
    {L"CHARACTERISTIC_CAN_BLOCK_ANY_NUMBER_OF_CREATURES", 60},
    {L"CHARACTERISTIC_CAN_ATTACK_AS_THOUGH_HAS_HASTE", 61},
};
// Values 0 to 44 and 47 to 61 give 45 + 15 = 60 entries. Adding the two numbers without a keyword
// gives 62, so UNKNOWN_CHARACTERISTIC is one past the last real characteristic.
static_assert(std::size(CHARACTERISTICS) == CScriptKeywords::UNKNOWN_CHARACTERISTIC - 2);

// The trigger events, by event number.
constexpr const wchar_t* EVENTS[] = {
    L"BEGINNING_OF_STEP",
    L"BEGINNING_OF_PLAYERS_STEP",
    L"BEGINNING_OF_TURN",
    L"BEGINNING_OF_PLAYERS_TURN",
    L"ATTACKERS_DECLARED",
    L"BLOCKERS_DECLARED",
    L"ACTIVATED_ABILITY_PLAYED",
    L"PLAYER_LOST_LIFE",
    L"PLAYER_GAINED_LIFE",
    L"PLAYER_LIFE_CHANGED",
    L"ATTACKING_AND_ISNT_BLOCKED",
    L"ATTACKING",
    L"AURA_ATTACHED",
    L"EQUIPMENT_ATTACHED",
    L"ATTACKING_ALONE",
    L"BECAME_TAPPED",
    L"BECAME_TAPPED_FOR_MANA",
    L"BECAME_TARGET_OF_SPELL",
    L"BECAME_TARGET_OF_ABILITY",
    L"BECAME_UNTAPPED",
    L"BLOCKING",
    L"CHAMPIONED",
    L"CLASH",
    L"CONTROLLER_CHANGED",
    L"COUNTERS_CHANGED",
    L"CYCLED",
    L"DESTROYED",
    L"DISCARD",
    L"DREW_CARD",
    L"KICKER_PAID",
    L"LOST_CLASH",
    L"PAY_CUMULATIVE_UPKEEP",
    L"PAY_ECHO",
    L"SPELL_OR_ABILITY_CAUSED_SHUFFLE",
    L"STATE_BASED_EFFECTS",
    L"TARGETS_CHOSEN",
    L"TURNED_FACE_UP",
    L"UNATTACHED_FROM_CREATURE",
    L"WAS_BLOCKED_BY_A_CREATURE",
    L"BLOCKS_A_CREATURE",
    L"WON_CLASH",
    L"ZONECHANGE_CONSIDERED",
    L"ZONECHANGE_BEGIN",
    L"ZONECHANGE_TRANSITION",
    L"ZONECHANGE_END",
    L"SACRIFICE",
    L"SPELL_PLAYED",
    L"SPELL_RESOLVED",
    L"ABILITY_PLAYED",
    L"ABILITY_RESOLVED",
    L"LAND_PLAYED",
    L"WAS_BLOCKED",
    L"CARD_CONSIDERED_FOR_TARGETTING",
    L"PLAYER_CONSIDERED_FOR_TARGETTING",
    L"SPELL_BEING_COUNTERED",
    L"STACK_PUSHED",
    L"STACK_POPPED",
    L"SET_IN_MOTION",
    L"ABANDONED",
    L"PLAYER_LOSES_GAME",
    L"ROLLED_CHAOS",
    L"ROLLED_STARWARD",
    L"PHENOMENON_ENCOUNTERED",
    L"STARWARD_AWAY_FROM",
    L"STARWARD_TO",
    L"PLANAR_DIE_ROLLED",
    L"SOURCE_DEALS_DAMAGE",
    L"OBJECT_TAKES_DAMAGE",
    L"PLAYER_TAKES_DAMAGE",
    L"SOURCE_DEALS_DAMAGE_TO_OBJECT",
    L"SOURCE_DEALS_DAMAGE_TO_PLAYER",
    L"PLAYER_POISON_CHANGED",
    L"PLAYER_GAIN_POISON",
    L"PLAYER_LOST_LIFE_FROM_DAMAGE",
    L"PLAYER_PUT_TOKENS_INTO_PLAY",
    L"CANT_ATTACK_TEST",
    L"CANT_BLOCK_TEST",
    L"CANT_ATTACK_PLAYER_TEST",
    L"EVASION_TEST",
    L"SPELL_ABOUT_TO_RESOLVE",
    L"ABILITY_ABOUT_TO_RESOLVE",
    L"FINALISE_STACK_OBJECT",
    L"COMBAT_DAMAGE_PUSHED",
    L"CONSIDERED_FOR_CAST",
    L"CONSIDERED_FOR_ACTIVATION",
};
// The event number is the position in the list, so a name inserted in the middle renumbers all
// that follow. This check catches a missing or extra name, but not two names in the wrong order.
static_assert(std::size(EVENTS) == CScriptKeywords::EVENT_NAMES);

// Children of ability elements. Tags that carry attributes only keep the reader's kind in the
// reader's own bookkeeping; ScriptKindOfTag gives them "no script".
constexpr ScriptElementTag SCRIPT_ELEMENTS[] = {
    {L"LOCALISED_TEXT", 17, false},
    {L"TRIGGER", 1, false},
    {L"INTERVENING_IF", 22, false},
    {L"FILTER", 2, false},
    {L"DURATION", 3, false},
    {L"CLEANUP", 4, false},
    {L"TARGET", 27, false},
    {L"TARGET_TAG", 0, true},
    {L"AI_PLAY_SCORE", 10, false},
    {L"AVAILABILITY", 6, false},
    {L"ACTION", 13, false},
    {L"PLAY_TIME_ACTION", 14, false},
    {L"RESOLUTION_TIME_ACTION", 15, false},
    {L"CONTINUOUS_ACTION", 16, false},
    {L"AI_AVAILABILITY", 0, true},
    {L"INTRINSIC", 0, true},
    {L"AI_MODIFIERS", 24, false},
    {L"COST", 5, false},
    {L"KEYWORD", 9, false},
    {L"PRODUCES", 11, false},
    {L"SFX", 0, true},
    {L"AI_BASE_SCORE", 0, true},
    {L"TARGET_DEFINITION", 18, false},
    {L"COST_DEFINITION", 19, false},
    {L"TARGET_SORT_DEFINITION", 20, false},
    {L"FILTER_CONDITION", 21, false},
    {L"MODE_SELECT", 25, false},
    {L"MODE", 26, false},
    {L"COUNTER_REGISTRATION", 0, true},
    {L"MAY", 28, false},
    {L"ABILITY_TEXT", 0, true},
    {L"PREREQUISITE", 30, false},
    {L"AI_SIMPLIFIED_TARGETING", 0, true},
    {L"STACK_EQUIVALENCE", 0, true},
    {L"AUTO_SKIP", 29, false},
};

// The reverse of Lookup: returns the first entry with this value, or null when there is none, as
// for zone 7 or characteristic 45. The text is a string literal, so the caller may keep the
// pointer and must not free it.
const wchar_t* NameOf(std::span<const ScriptKeyword> table, int32_t value)
{
    for (const ScriptKeyword& entry : table)
        if (entry.value == value) return entry.name;
    return nullptr;
}

} // namespace

bool CScriptKeywords::EqualsNoCase(std::wstring_view a, std::wstring_view b) { return qv_WStrEqualsNoCaseAscii(a, b); }

// Scans from the front and compares whole words, so "Tap" does not match "Untap". Empty text
// matches no entry and gives the fallback. Each caller picks a fallback that suits its table.
int32_t CScriptKeywords::Lookup(std::span<const ScriptKeyword> table, std::wstring_view text, int32_t fallback)
{
    for (const ScriptKeyword& entry : table)
        if (EqualsNoCase(entry.name, text)) return entry.value;
    return fallback;
}

// Zero already stands for ZONE_ANY, so unrecognised text is reported with a constant of its own.
int32_t CScriptKeywords::ParseZone(std::wstring_view text) { return Lookup(ZONES, text, UNKNOWN_ZONE); }
int32_t CScriptKeywords::ParseStep(std::wstring_view text) { return Lookup(STEPS, text, UNKNOWN_STEP); }
int32_t CScriptKeywords::ParseColour(std::wstring_view text) { return Lookup(COLOURS, text, 0); }
int32_t CScriptKeywords::ParseCopyKind(std::wstring_view text) { return Lookup(COPY_KINDS, text, 0); }
int32_t CScriptKeywords::ParseCleanupKind(std::wstring_view text) { return Lookup(CLEANUP_KINDS, text, 0); }
int32_t CScriptKeywords::ParseDuration(std::wstring_view text) { return Lookup(DURATIONS, text, 0); }
int32_t CScriptKeywords::ParseTargetOwner(std::wstring_view text) { return Lookup(TARGET_OWNERS, text, 0); }
int32_t CScriptKeywords::ParseCastKind(std::wstring_view text) { return Lookup(CAST_KINDS, text, 0); }
int32_t CScriptKeywords::ParseDamageKind(std::wstring_view text) { return Lookup(DAMAGE_KINDS, text, 0); }
int32_t CScriptKeywords::ParseConditionKind(std::wstring_view text) { return Lookup(CONDITION_KINDS, text, 0); }
int32_t CScriptKeywords::ParseHintName(std::wstring_view text) { return Lookup(HINT_NAMES, text, 0); }
int32_t CScriptKeywords::ParseAvailabilityType(std::wstring_view text) { return Lookup(AVAILABILITY_TYPES, text, 0); }
int32_t CScriptKeywords::ParseTurnWindow(std::wstring_view text) { return Lookup(TURN_WINDOWS, text, 0); }
int32_t CScriptKeywords::ParseRestrictionType(std::wstring_view text) { return Lookup(RESTRICTION_TYPES, text, 0); }
int32_t CScriptKeywords::ParseBadge(std::wstring_view text) { return Lookup(BADGES, text, 0); }

// Unknown text gives 62 and not 0, since 0 is CHARACTERISTIC_DEATHTOUCH and a misspelt word would
// otherwise grant it.
int32_t CScriptKeywords::ParseCharacteristic(std::wstring_view text)
{
    return Lookup(CHARACTERISTICS, text, UNKNOWN_CHARACTERISTIC);
}

// Reads a cost word with an optional "Self" ending, which is reported through self. "TapSelf"
// gives 5 with self true, and "Tap" gives 5 with self false. An unknown word with the ending gives
// 0 but still sets self, so check the result before using the flag.
int32_t CScriptKeywords::ParseCostKind(std::wstring_view text, bool& self)
{
    // The cut comes first, so the suffix test sees what the comparison sees.
    if (text.size() > COST_KIND_MAX_TEXT) text = text.substr(0, COST_KIND_MAX_TEXT);
    // Reset on every call, so a value left over from an earlier cost cannot leak into this one.
    self = false;
    constexpr std::wstring_view suffix = L"Self";
    // The text must be longer than the ending itself. A bare "Self" is therefore kept whole,
    // matches no cost kind and gives 0 with self false.
    if (text.size() > suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix)) {
        self = true;
        text.remove_suffix(suffix.size());
    }
    return Lookup(COST_KINDS, text, 0);
}

// "BEGINNING_OF_STEP" gives 0 and "BEGINNING_OF_TURN" gives 2. Text that matches nothing gives
// EVENT_NAMES, one past the last event, so compare with that before using the result as an index.
int32_t CScriptKeywords::FindEventName(std::wstring_view text)
{
    for (int32_t i = 0; i < EVENT_NAMES; ++i)
        if (EqualsNoCase(EVENTS[i], text)) return i;
    return EVENT_NAMES;
}

// Checks both ends of the range, so the not-found result of FindEventName can be passed straight
// in and comes back as null.
const wchar_t* CScriptKeywords::EventName(int32_t event)
{
    return (event >= 0 && event < EVENT_NAMES) ? EVENTS[event] : nullptr;
}

const wchar_t* CScriptKeywords::BadgeName(int32_t badge) { return NameOf(BADGES, badge); }
const wchar_t* CScriptKeywords::CharacteristicName(int32_t number) { return NameOf(CHARACTERISTICS, number); }
const wchar_t* CScriptKeywords::ZoneName(int32_t zone) { return NameOf(ZONES, zone); }
const wchar_t* CScriptKeywords::StepName(int32_t step) { return NameOf(STEPS, step); }

// The spans of this and the following table methods point at constants that last as long as the
// program, so callers may hold on to them. Entries carry their own value; in the characteristic
// table, for instance, index 45 holds number 47.
std::span<const ScriptKeyword> CScriptKeywords::ZoneTable() { return ZONES; }
std::span<const ScriptKeyword> CScriptKeywords::StepTable() { return STEPS; }
std::span<const ScriptKeyword> CScriptKeywords::ColourTable() { return COLOURS; }
std::span<const ScriptKeyword> CScriptKeywords::CostKindTable() { return COST_KINDS; }
std::span<const ScriptKeyword> CScriptKeywords::BadgeTable() { return BADGES; }
std::span<const ScriptKeyword> CScriptKeywords::CharacteristicTable() { return CHARACTERISTICS; }
std::span<const ScriptElementTag> CScriptKeywords::ScriptElementTable() { return SCRIPT_ELEMENTS; }

// Returns a pointer into the constant table, which the caller does not own, or null for a tag that
// is not listed.
const ScriptElementTag* CScriptKeywords::FindScriptElement(std::wstring_view tag)
{
    for (const ScriptElementTag& entry : SCRIPT_ELEMENTS)
        if (EqualsNoCase(entry.tag, tag)) return &entry;
    return nullptr;
}

// Separates three outcomes: a tag that is not listed, a listed tag that has no script to read, and
// a tag with a script kind. "TRIGGER" gives 1, while "SFX" gives KIND_NO_SCRIPT.
int32_t CScriptKeywords::ScriptKindOfTag(std::wstring_view tag, bool languageMatches)
{
    const ScriptElementTag* entry = FindScriptElement(tag);
    if (!entry) return KIND_UNKNOWN_TAG;
    // This test must come before the kind is returned, because these entries hold a kind of 0 that
    // is only a filler and would otherwise reach the caller.
    if (entry->keepsKind) return KIND_NO_SCRIPT;
    // Text in another language is passed over as having no script, not reported as unknown. The
    // language flag has no effect on any other kind.
    if (entry->kind == KIND_LOCALISED_TEXT && !languageMatches) return KIND_NO_SCRIPT;
    return entry->kind;
}

std::string CScriptKeywords::UnknownElementLine(std::wstring_view tag)
{
    // Tags are element names; anything outside ASCII is shown as '?' so the log stays UTF-8 safe
    // without pulling a converter into the keyword tables.
    std::string line = "Can't understand script element '";
    // The lower bound matters where wchar_t is signed: a negative value would pass the upper test
    // and be cut down to an arbitrary byte. It also turns an embedded null into '?'. Each wide
    // character yields exactly one byte.
    for (wchar_t c : tag) line.push_back((c > 0 && c < 0x80) ? char(c) : '?');
    line += "'";
    return line;
}

// Builds a readable name for a piece of script. Card "Bear" with ability 2 and element "COST"
// gives "Bear (2, COST)"; a negative index means there is no ability number and gives "Bear
// (COST)".
std::wstring CScriptKeywords::ChunkName(std::wstring_view card, int32_t abilityIndex, std::wstring_view element)
{
    std::wstring name;
    // Without a card name the ability index and element are dropped as well, so all such chunks
    // share one name.
    if (card.empty()) {
        name = L"UNKNOWN";
    } else if (abilityIndex < 0) {
        name.append(card).append(L" (").append(element).append(L")");
    } else {
        name.append(card).append(L" (").append(std::to_wstring(abilityIndex)).append(L", ").append(element).append(L")");
    }
    // The limit applies to the finished name, so a long card name can lose its closing bracket,
    // element or index. Two chunks of such a card may then have the same name, so it should not
    // serve as a unique key.
    if (name.size() > CHUNK_NAME_MAX) name.resize(CHUNK_NAME_MAX);
    return name;
}

} // namespace VOR
