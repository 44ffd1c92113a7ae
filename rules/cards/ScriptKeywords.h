// The keyword tables of the rules script system: the text values that card files write in their
// attributes (zones, steps, colours, cost kinds, durations, badges, characteristics ...) and
// the numbers the rules use for them, the names of the 85 trigger events, and the tags of the
// script-bearing children of ability elements with the script kind each one carries.
//
// What a caller must know:
// - Every parser compares without regard to case, in ASCII only (the keywords are ASCII, and a
//   card file reads the same whatever the player's locale), and returns the table's fallback
//   for any other text: zone 1 (the battlefield), step 12, characteristic 62, event 85, and 0
//   for the others. An empty text is unknown.
// - The tables are constant data: any thread may parse at any time.
// - The script-constant file of the core data (Functions/BRANNOC_CORE.LUA) publishes the same
//   numbers to card scripts under the same names; the tables here are the reference.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace VOR {

struct ScriptKeyword {
    const wchar_t* name;
    int32_t value;
};

// One tag of a script-bearing element inside an ability, with its script kind; keepsKind marks
// the tags that carry attributes only.
struct ScriptElementTag {
    const wchar_t* tag;
    int32_t kind;
    bool keepsKind;
};

class CScriptKeywords {
public:
    // Fallbacks of the parsers for text that is not in their table, and table sizes.
    static constexpr int32_t UNKNOWN_ZONE = 1;            // the battlefield
    static constexpr int32_t UNKNOWN_STEP = 12;           // one past CLEANUP
    static constexpr int32_t UNKNOWN_CHARACTERISTIC = 62; // the number of characteristics
    static constexpr int32_t BADGE_NAMES = 42;
    static constexpr int32_t EVENT_NAMES = 85;        // also "no such event"
    static constexpr int32_t NO_EVENT = 87;           // a trigger without an event name
    static constexpr size_t COST_KIND_MAX_TEXT = 255; // a cost kind text is cut to this length

    // Script kinds that ScriptKindOfTag gives besides the numbered ones.
    static constexpr int32_t KIND_UNKNOWN_TAG = 0;
    static constexpr int32_t KIND_LOCALISED_TEXT = 17;
    static constexpr int32_t KIND_NO_SCRIPT = 31; // handled: the element carries no script text

    // ---- keyword parsers ---------------------------------------------------------------------
    static int32_t ParseZone(std::wstring_view text);   // ZONE_ANY 0 .. ZONE_DEFAULT 15
    static int32_t ParseStep(std::wstring_view text);   // UNTAP 0 .. CLEANUP 11
    static int32_t ParseColour(std::wstring_view text); // WHITE 1 .. GREEN 5
    // Mana 1 .. Generic 13. A text longer than four characters that ends in "Self" (any case)
    // sets self and is compared without it; otherwise self is cleared.
    static int32_t ParseCostKind(std::wstring_view text, bool& self);
    static int32_t ParseCopyKind(std::wstring_view text);         // copy 1, control 2, self 3
    static int32_t ParseCleanupKind(std::wstring_view text);      // EndOfTurn 1
    static int32_t ParseDuration(std::wstring_view text);         // UntilEOT 1, EffectSource 2, Forever 3
    static int32_t ParseTargetOwner(std::wstring_view text);      // Self 1 .. ObjectYouControl 4
    static int32_t ParseCastKind(std::wstring_view text);         // ADDITIONAL 1 .. RESOURCE 11
    static int32_t ParseDamageKind(std::wstring_view text);       // COMBAT 1, NONCOMBAT 2, ALL 0
    static int32_t ParseConditionKind(std::wstring_view text);    // ALWAYS 0, IF 1, ELSE 2
    static int32_t ParseHintName(std::wstring_view text);         // HINT_REGENERATION 34
    static int32_t ParseAvailabilityType(std::wstring_view text); // window 0 .. restriction 2
    static int32_t ParseTurnWindow(std::wstring_view text);       // any 0, my_turn 1, their_turn 2
    static int32_t ParseRestrictionType(std::wstring_view text);  // none 0 .. equip 3
    static int32_t ParseBadge(std::wstring_view text);            // 42 names, unknown 0
    static int32_t ParseCharacteristic(std::wstring_view text);   // 60 names (no 45, 46), unknown 62
    // "fire_once" of a CLEANUP element: true only for the text "1".
    static bool ParseFireOnce(std::wstring_view text) { return text == L"1"; }

    // Index 0..84 of the trigger event of that name, 85 when none.
    static int32_t FindEventName(std::wstring_view text);

    // ---- names back from numbers (null outside the table) ----------------------------------
    static const wchar_t* EventName(int32_t event);
    static const wchar_t* BadgeName(int32_t badge);
    static const wchar_t* CharacteristicName(int32_t characteristic); // null for 45, 46 and 62+
    static const wchar_t* ZoneName(int32_t zone);
    static const wchar_t* StepName(int32_t step);

    // ---- the tables ------------------------------------------------------------------------------
    static std::span<const ScriptKeyword> ZoneTable();
    static std::span<const ScriptKeyword> StepTable();
    static std::span<const ScriptKeyword> ColourTable();
    static std::span<const ScriptKeyword> CostKindTable();
    static std::span<const ScriptKeyword> BadgeTable();
    static std::span<const ScriptKeyword> CharacteristicTable();
    static std::span<const ScriptElementTag> ScriptElementTable();

    // ---- script-bearing elements ----------------------------------------------------------------
    // The entry of a child tag of an ability element, or null for a tag the reader does not know.
    static const ScriptElementTag* FindScriptElement(std::wstring_view tag);
    // The script kind an element leaves for its end: its table kind; for LOCALISED_TEXT 17 when
    // its language matches the current one and KIND_NO_SCRIPT when not (a text in another
    // language is never stored); KIND_NO_SCRIPT for the tags that carry attributes only,
    // so their end never re-runs the previous element's role with their own empty text; and
    // KIND_UNKNOWN_TAG (0) for an unknown tag.
    static int32_t ScriptKindOfTag(std::wstring_view tag, bool languageMatches);
    // The script-log line for an unknown tag: "Can't understand script element '<tag>'".
    static std::string UnknownElementLine(std::wstring_view tag);
    // The name of a script chunk, cut to 255 characters: "<card> (<element>)" for an element of
    // the card itself (abilityIndex < 0), "<card> (<index>, <element>)" for one of an ability,
    // and "UNKNOWN" when no card is being read (card empty).
    static std::wstring ChunkName(std::wstring_view card, int32_t abilityIndex, std::wstring_view element);
    static constexpr size_t CHUNK_NAME_MAX = 255;

    // Case-insensitive ASCII comparison used by every parser.
    static bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
    static int32_t Lookup(std::span<const ScriptKeyword> table, std::wstring_view text, int32_t fallback);
};

} // namespace VOR
