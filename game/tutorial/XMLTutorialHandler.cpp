/*
 * Turns a lesson's XML into a TutorialScript while the parser walks the document. The two Read
 * functions make a script and a handler bound to it, then let the parser call startElement and
 * endElement. Opening tags raise section flags and closing tags lower them, and those flags decide
 * whether an element becomes a main action, a then-action or part of a condition. An optional
 * action is gathered in m_optional and joins the script only at its closing tag. Names go through
 * hash tables, and a word that isn't known leaves its field unchanged.
 */
#include "game/tutorial/XMLTutorialHandler.h"

#include "engine/data/Xml.h"
#include "engine/system/Log.h"

#include <array>
#include <cwchar>
#include <string_view>
#include <utility>
#include <vector>

namespace tutorial {

namespace {

using namespace std::literals;

// The row's index in kKinds is the action kind; the row gives the XML name that selects it and the
// name used in log lines.
struct KindName {
    const wchar_t* element;
    const char* log;
};

// Rows must stand in the order of the TA_ values, since the index is used as the kind. A missing
// row would leave null names at the end, which Elements can't turn into a string view. Names are
// matched exactly, case and spelling included ("show_AI_arrow", "supress_finish_blocking"), so
// changing one here stops lessons that use it from being read.
const KindName kKinds[TA_KIND_COUNT] = {
    {L"message", "TA_MESSAGE"},
    {L"play", "TA_PLAY_CARD"},
    {L"ai_play", "TA_AI_PLAY_CARD"},
    {L"ai_do_nothing", "TA_AI_DO_NOTHING"},
    {L"waitfor", "TA_WAIT_FOR_STEP"},
    {L"ai_begincombat", "TA_AI_BEGIN_COMBAT"},
    {L"ai_attack", "TA_AI_ATTACK"},
    {L"ai_declareattacks", "TA_AI_DECLARE_ATTACKERS"},
    {L"ai_block", "TA_AI_BLOCK"},
    {L"ai_declareblocks", "TA_AI_DECLARE_BLOCKERS"},
    {L"block", "TA_BLOCK"},
    {L"attack", "TA_ATTACK"},
    {L"interrupt", "TA_INTERRUPT"},
    {L"ability", "TA_ABILITY"},
    {L"timer", "TA_TIMED"},
    {L"selectcard", "TA_SELECT_CARD"},
    {L"zoomin", "TA_ZOOM_IN"},
    {L"zoomout", "TA_ZOOM_OUT"},
    {L"ai_play2", "TA_AI_PLAY_CARD2"},
    {L"lastactive", "TA_LAST_ACTIVE"},
    {L"changeview", "TA_CHANGE_VIEW"},
    {L"wingame", "TA_WIN_GAME"},
    {L"lose_game_string", "TA_LOSE_GAME_STRING"},
    {L"ui_hide_all", "TA_UI_HIDE_ALL"},
    {L"ui_show_player_avatar", "TA_UI_SHOW_PLAYER_AVATAR"},
    {L"ui_pulse_player_avatar_start", "TA_UI_PULSE_PLAYER_AVATAR_START"},
    {L"ui_pulse_player_avatar_stop", "TA_UI_PULSE_PLAYER_AVATAR_STOP"},
    {L"ui_show_ai_avatar", "TA_UI_SHOW_AI_AVATAR"},
    {L"ui_pulse_ai_avatar_start", "TA_UI_PULSE_AI_AVATAR_START"},
    {L"ui_pulse_ai_avatar_stop", "TA_UI_PULSE_AI_AVATAR_STOP"},
    {L"ui_show_life_totals", "TA_UI_SHOW_LIFE_TOTALS"},
    {L"ui_pulse_life_start", "TA_UI_PULSE_LIFE_START"},
    {L"ui_pulse_life_stop", "TA_UI_PULSE_LIFE_STOP"},
    {L"ui_show_time_bar", "TA_UI_SHOW_TIME_BAR"},
    {L"ui_pulse_time_bar_start", "TA_UI_PULSE_TIME_BAR_START"},
    {L"ui_pulse_time_bar_stop", "TA_UI_PULSE_TIME_BAR_STOP"},
    {L"ui_show_library", "TA_UI_SHOW_LIBRARY"},
    {L"ui_pulse_library_start", "TA_UI_PULSE_LIBRARY_START"},
    {L"ui_pulse_library_stop", "TA_UI_PULSE_LIBRARY_STOP"},
    {L"draw_opening_hands", "TA_DRAW_OPENING_HANDS"},
    {L"pause_stack_timer", "TA_PAUSE_STACK_TIMER"},
    {L"resume_stack_timer", "TA_RESUME_STACK_TIMER"},
    {L"finish_main", "TA_FINISH_MAIN"},
    {L"ai_interrupt", "TA_AI_INTERRUPT"},
    {L"wait_for_stack_empty", "TA_WAIT_FOR_STACK_EMPTY"},
    {L"cancel_interrupt", "TA_CANCEL_INTERRUPT"},
    {L"ui_normal_player_highlights", "TA_UI_NORMAL_PLAYER_HIGHLIGHTS"},
    {L"tap", "TA_TAP"},
    {L"tap_and_play", "TA_TAP_AND_PLAY"},
    {L"block_multi_part", "TA_BLOCK_MULTI_PART"},
    {L"attack_multi_part", "TA_ATTACK_MULTI_PART"},
    {L"draw", "TA_DRAW"},
    {L"untap", "TA_UNTAP"},
    {L"play_multi_part", "TA_PLAY_CARD_MULTI_PART"},
    {L"play_zoomed_land", "TA_PLAY_ZOOMED_LAND"},
    {L"dismiss_land", "TA_DISMISS_ZOOMED_LAND"},
    {L"endturn", "TA_ENDTURN"},
    {L"resolve_item", "TA_WAIT_FOR_CARD_RESOLUTION"},
    {L"display_infographic", "TA_SHOW_INFOGRAPHIC"},
    {L"hide_infographic", "TA_HIDE_INFOGRAPHIC"},
    {L"hide_all_inforgraphics", "TA_HIDE_ALL_INFOGRAPHICS"},
    {L"voiceover", "TA_VOICEOVER"},
    {L"voiceover_uninterruptible", "TA_VOICEOVER_UNINTERRUPTIBLE"},
    {L"hint_message", "TA_HINT"},
    {L"zoom_message", "TA_ZOOM_MESSAGE"},
    {L"toggle_zoom", "TA_TOGGLE_CAN_ZOOM"},
    {L"allow_free_action", "TA_ALLOW_FREE_ACTION"},
    {L"force_card_hint", "TA_FORCE_CARD_HINTS"},
    {L"pause_combat", "TA_PAUSE_COMBAT"},
    {L"unpause_combat", "TA_UNPAUSE_COMBAT"},
    {L"wait_for_clash_state", "TA_WAIT_FOR_CLASH_STATE"},
    {L"highlight_left_card_power", "TA_HIGHLIGHT_LEFT_CARD_POWER"},
    {L"highlight_left_card_toughness", "TA_HIGHLIGHT_LEFT_CARD_TOUGHNESS"},
    {L"highlight_right_card_power", "TA_HIGHLIGHT_RIGHT_CARD_POWER"},
    {L"highlight_right_card_toughness", "TA_HIGHLIGHT_RIGHT_CARD_TOUGHNESS"},
    {L"clear_card_highlights", "TA_CLEAR_CARD_HIGHLIGHTS"},
    {L"show_player_arrow", "TA_SHOW_PLAYER_AVATAR_ARROW"},
    {L"show_AI_arrow", "TA_SHOW_AI_AVATAR_ARROW"},
    {L"show_hp_arrows", "TA_SHOW_HEALTH_ARROWS"},
    {L"supress_finish_blocking", "TA_SUPRESS_FINISH_BLOCKING"},
};

// A fixed set of names looked up by a hash of their length and a few of their characters, then
// compared whole: one comparison a look-up where a chain of comparisons took one a name.
class NameTable {
public:
    explicit NameTable(std::initializer_list<std::pair<std::wstring_view, int32_t>> names)
    {
        // -1 marks a free slot. The zeros from the member's initializer would all point at entry
        // 0.
        m_slots.fill(-1);
        for (const auto& entry : names) Add(entry);
    }
    // A taken slot sends the entry on to the next free one. The name must not be empty, because
    // Hash reads its first and last characters, and its text must outlive the table, which keeps
    // only a view. If a name is added twice, Find answers the first.
    void Add(const std::pair<std::wstring_view, int32_t>& entry)
    {
        size_t h = Hash(entry.first);
        while (m_slots[h] >= 0) h = (h + 1) & kMask;
        m_slots[h] = static_cast<int16_t>(m_entries.size());
        m_entries.push_back(entry);
    }
    // Walks from the hashed slot until the name matches or a free slot ends the run. It stops for
    // an unknown name only because the table is never full: the larger of the two tables here puts
    // fewer than 100 names in 512 slots.
    int32_t Find(std::wstring_view name, int32_t none) const
    {
        // Hash would read before the start of an empty name.
        if (name.empty()) return none;
        for (size_t h = Hash(name);; h = (h + 1) & kMask) {
            const int16_t e = m_slots[h];
            if (e < 0) return none;
            const auto& entry = m_entries[static_cast<size_t>(e)];
            if (entry.first == name) return entry.second;
        }
    }

private:
    // One less than a power of two, so "& kMask" wraps the index: from slot 511 the next is 512 &
    // 511 = 0.
    static constexpr size_t kMask = 511;
    static size_t Hash(std::wstring_view n)
    {
        // For "ai" the sum is 2*131 + 97*31 + 105*7 + 105*3 + 97 = 4416, and 4416 & 511 gives slot
        // 320. A name of one character reads that character four times, so any length from 1 up
        // stays in bounds.
        const wchar_t* p = n.data();
        const size_t len = n.size();
        return (len * 131u + static_cast<size_t>(p[0]) * 31u + static_cast<size_t>(p[len - 1]) * 7u + static_cast<size_t>(p[len >> 1]) * 3u +
                static_cast<size_t>(p[(len - 1) >> 2])) &
               kMask;
    }
    // Each slot holds an index into m_entries, or -1 when free.
    std::array<int16_t, kMask + 1> m_slots{};
    std::vector<std::pair<std::wstring_view, int32_t>> m_entries;
};

// The elements: the action kinds (0-79) and the lesson's own structure.
enum Element : int32_t {
    EL_OTHER = -1,
    // Starts above the action kinds so that one number tells both apart: below TA_KIND_COUNT it is
    // an action, from 100 on it is structure. The kinds must stay under 100.
    EL_PLAYERS = 100,
    EL_AI,
    EL_HUMAN,
    EL_HUMAN_PLAYS_FIRST,
    EL_ACTIONS,
    EL_OPTIONAL_ACTIONS,
    EL_OPTIONAL_ACTION,
    EL_EVENT,
    EL_THEN,
    EL_CONDITION,
    EL_FILTER,
    EL_TEST,
    EL_SAVEFILE,
    EL_TUTORIAL,
};

// Built on the first call and kept for the program's life. The local vector of names may go away
// afterwards, since its views point at the literals in kKinds and the table copies the entries.
const NameTable& Elements()
{
    static const NameTable table = [] {
        std::vector<std::pair<std::wstring_view, int32_t>> names;
        for (int32_t k = 0; k < TA_KIND_COUNT; ++k) names.emplace_back(kKinds[k].element, k);
        NameTable t({{L"players", EL_PLAYERS}, {L"ai", EL_AI}, {L"human", EL_HUMAN}, {L"human_plays_first", EL_HUMAN_PLAYS_FIRST}, {L"actions", EL_ACTIONS}, {L"optional_actions", EL_OPTIONAL_ACTIONS}, {L"optional_action", EL_OPTIONAL_ACTION}, {L"event", EL_EVENT}, {L"then", EL_THEN}, {L"condition", EL_CONDITION}, {L"filter", EL_FILTER}, {L"test", EL_TEST}, {L"savefile", EL_SAVEFILE}, {L"tutorial", EL_TUTORIAL}});
        for (const auto& n : names) t.Add(n);
        return t;
    }();
    return table;
}

int32_t ElementOf(std::wstring_view name) { return Elements().Find(name, EL_OTHER); }

// The attributes of an action element.
enum Attribute : int32_t {
    // Negative, so it matches no case below and an unknown attribute is passed over without a
    // report.
    AT_OTHER = -1,
    AT_CARD,
    AT_TARGET,
    AT_TAG,
    AT_TITLE,
    AT_MOUSE,
    AT_POS_X,
    AT_POS_Y,
    AT_DONT_INTERRUPT,
    AT_PERSIST,
    AT_WIDE,
    AT_NUMBER,
    AT_CONTROL_LABEL,
    AT_FREE_ACTION,
    AT_HINT,
    AT_STATE,
    AT_LINKED_OPTIONAL_CONDITION,
    AT_ERROR,
    AT_ERROR_TITLE,
    AT_LUBE_ARROW,
    AT_INFOGRAPHIC,
    AT_INFOGRAPHIC_VPADDING,
    AT_INFOGRAPHIC_HPADDING,
    AT_ARROW_START_X,
    AT_ARROW_START_Y,
    AT_ARROW_END_X,
    AT_ARROW_END_Y,
    AT_ARROW_ROTATION,
    AT_ARROW_LARGE,
    AT_NAME,
    // TEXT1 to TEXT3 must stay consecutive: ReadAction subtracts AT_TEXT1 to get the page's index.
    AT_TEXT1,
    AT_TEXT2,
    AT_TEXT3,
    AT_FADETIME,
    AT_STEP,
    AT_NUM_ATTACKERS,
    AT_NUM_BLOCKERS,
    AT_TAG1,
    AT_TAG2,
    AT_TAG3,
    AT_TITLE1,
    AT_TITLE2,
    AT_TITLE3,
    AT_COUNT,
    AT_TIME,
    AT_SOURCE,
    AT_SOURCE_TOUCH,
    AT_SOURCE_CONTROLLER,
    AT_SOURCE_PS3,
    AT_SOURCE_X360,
};

// The match is exact, so "posX" is found and "posx" is not. The ids have to fit in an int8_t,
// because ReadAction stores them that way.
int32_t AttributeOf(std::wstring_view name)
{
    static const NameTable table({{L"card", AT_CARD},
                                  {L"target", AT_TARGET},
                                  {L"tag", AT_TAG},
                                  {L"title", AT_TITLE},
                                  {L"mouse", AT_MOUSE},
                                  {L"posX", AT_POS_X},
                                  {L"posY", AT_POS_Y},
                                  {L"dont_interrupt", AT_DONT_INTERRUPT},
                                  {L"persist", AT_PERSIST},
                                  {L"wide", AT_WIDE},
                                  {L"number", AT_NUMBER},
                                  {L"control_label", AT_CONTROL_LABEL},
                                  {L"free_action", AT_FREE_ACTION},
                                  {L"hint", AT_HINT},
                                  {L"state", AT_STATE},
                                  {L"linked_optional_condition", AT_LINKED_OPTIONAL_CONDITION},
                                  {L"error", AT_ERROR},
                                  {L"error_title", AT_ERROR_TITLE},
                                  {L"lube_arrow", AT_LUBE_ARROW},
                                  {L"infographic", AT_INFOGRAPHIC},
                                  {L"infographic_vpadding", AT_INFOGRAPHIC_VPADDING},
                                  {L"infographic_hpadding", AT_INFOGRAPHIC_HPADDING},
                                  {L"arrow_start_x", AT_ARROW_START_X},
                                  {L"arrow_start_y", AT_ARROW_START_Y},
                                  {L"arrow_end_x", AT_ARROW_END_X},
                                  {L"arrow_end_y", AT_ARROW_END_Y},
                                  {L"arrow_rotation", AT_ARROW_ROTATION},
                                  {L"arrow_large", AT_ARROW_LARGE},
                                  {L"name", AT_NAME},
                                  {L"text1", AT_TEXT1},
                                  {L"text2", AT_TEXT2},
                                  {L"text3", AT_TEXT3},
                                  {L"fadetime", AT_FADETIME},
                                  {L"step", AT_STEP},
                                  {L"num_attackers", AT_NUM_ATTACKERS},
                                  {L"num_blockers", AT_NUM_BLOCKERS},
                                  {L"tag1", AT_TAG1},
                                  {L"tag2", AT_TAG2},
                                  {L"tag3", AT_TAG3},
                                  {L"title1", AT_TITLE1},
                                  {L"title2", AT_TITLE2},
                                  {L"title3", AT_TITLE3},
                                  {L"count", AT_COUNT},
                                  {L"time", AT_TIME},
                                  {L"source", AT_SOURCE},
                                  {L"source_touch", AT_SOURCE_TOUCH},
                                  {L"source_controller", AT_SOURCE_CONTROLLER},
                                  {L"source_ps3", AT_SOURCE_PS3},
                                  {L"source_x360", AT_SOURCE_X360}});
    return table.Find(name, AT_OTHER);
}

using Words = std::initializer_list<std::pair<std::wstring_view, int32_t>>;

// The value of a word of the list; the field unchanged for any other word.
void Word(const std::wstring& text, Words words, int32_t& field)
{
    for (const auto& [word, value] : words)
        if (text == word) {
            field = value;
            return;
        }
}

// These lists live at namespace scope, so the arrays behind them last as long as the program and
// Word can walk them at any time. The steps are numbered in turn order from 0 to 11.
const Words kSteps = {{L"STEP_UNTAP", 0}, {L"STEP_UPKEEP", 1}, {L"STEP_DRAW", 2}, {L"STEP_MAIN_1", 3}, {L"STEP_BEGIN_COMBAT", 4}, {L"STEP_DECLARE_ATTACKERS", 5}, {L"STEP_DECLARE_BLOCKERS", 6}, {L"STEP_COMBAT_DAMAGE", 7}, {L"STEP_END_OF_COMBAT", 8}, {L"STEP_MAIN_2", 9}, {L"STEP_END_OF_TURN", 10}, {L"STEP_CLEANUP", 11}};
const Words kClashStates = {{L"CLASH_STATE_ZOOM", 2}, {L"CLASH_STATE_SFX", 4}, {L"CLASH_STATE_TICKDOWN", 5}};
const Words kHints = {{L"HINT_LEGENDARY_RULE", 9}, {L"HINT_EQUIPMENT", 10}, {L"HINT_FIRSTSTRIKE", 11}, {L"HINT_HASTE", 12}, {L"HINT_TRAMPLE", 13}, {L"HINT_FLYING", 14}, {L"HINT_DEFENDER", 22}, {L"HINT_KICKER", 27}, {L"HINT_DOUBLESTRIKE", 30}, {L"HINT_INTIMIDATE", 31}, {L"HINT_REGENERATION", 34}};
const Words kOperators = {{L"OP_EQUALS", 0}, {L"OP_NOT", 1}, {L"OP_LESS_THAN", 4}, {L"OP_GREATER_THAN", 5}, {L"OP_LESS_THAN_OR_EQUAL_TO", 6}, {L"OP_GREATER_THAN_OR_EQUAL_TO", 7}};
const Words kFilterTypes = {{L"FE_ZONE", 1}, {L"FE_CHARACTERISTIC", 2}, {L"FE_TYPE", 3}, {L"FE_SUBTYPE", 4}, {L"FE_SUPERTYPE", 5}, {L"FE_COLOUR", 6}, {L"FE_POWER", 7}, {L"FE_IS_TAPPED", 12}, {L"FE_IS_ATTACKING", 14}, {L"FE_IS_BLOCKING", 15}, {L"FE_CARD_NAME", 19}, {L"FE_CONTROLLER", 22}};
// Card types and zones share one list, so a number means nothing without the filter's type:
// CARD_TYPE_CREATURE and ZONE_BATTLEFIELD are both 1, CARD_TYPE_SORCERY and ZONE_STACK both 6.
const Words kIntValues = {{L"CARD_TYPE_CREATURE", 1}, {L"CARD_TYPE_LAND", 4}, {L"CARD_TYPE_SORCERY", 6}, {L"ZONE_BATTLEFIELD", 1}, {L"ZONE_HAND", 5}, {L"ZONE_STACK", 6}};
const Words kPlayers = {{L"TTO_ANY", 0}, {L"TTO_PLAYER", 1}, {L"TTO_OPPONENT", 2}};
const Words kCountConditions = {{L"ABLE_TO_ATTACK", 1}, {L"TCC_STORE_OBJECT", 2}, {L"ABILITY_ON_STACK", 3}};

// A plain run of at most `most` digits after an optional minus sign: its magnitude, read
// directly (exact as an int up to 9 digits and as a float up to 7); false for anything else,
// which the library reads.
bool PlainDigits(const std::wstring& text, size_t most, int32_t& magnitude, bool& negative)
{
    const size_t n = text.size();
    // "-12" gives negative = true and a magnitude of 12. An empty text and a lone "-" both fail
    // the test for n == first.
    negative = n > 0 && text[0] == L'-';
    const size_t first = negative ? 1 : 0;
    if (n == first || n - first > most) return false;
    int32_t v = 0;
    for (size_t i = first; i < n; ++i) {
        const wchar_t c = text[i];
        if (c < L'0' || c > L'9') return false;
        // Can't overflow with the limits the callers pass: nine digits reach 999,999,999, below
        // the int32_t limit of 2,147,483,647. Seven digits reach 9,999,999, below 2^24, up to
        // which a float holds every whole number.
        v = v * 10 + static_cast<int32_t>(c - L'0');
    }
    magnitude = v;
    return true;
}

int32_t ToInt(const std::wstring& text)
{
    int32_t magnitude = 0;
    bool negative = false;
    if (PlainDigits(text, 9, magnitude, negative)) return negative ? -magnitude : magnitude;
    // Reads what the short path refuses: leading spaces, a plus sign, longer numbers and trailing
    // text. "12px" gives 12 and a text without a leading number gives 0.
    wchar_t* end = nullptr;
    const long long v = std::wcstoll(text.c_str(), &end, 10);
    // Clamps instead of letting the cast wrap: "3000000000" gives 2147483647.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

float ToFloat(const std::wstring& text)
{
    int32_t magnitude = 0;
    bool negative = false;
    // The sign is applied after the conversion to float, so "-0" gives negative zero as wcstof
    // would; an int would lose the sign.
    if (PlainDigits(text, 7, magnitude, negative)) return negative ? -static_cast<float>(magnitude) : static_cast<float>(magnitude);
    wchar_t* end = nullptr;
    // Anything with a fraction comes here, for example "0.5". The decimal point that wcstof
    // accepts follows the C locale.
    const float v = std::wcstof(text.c_str(), &end);
    return v == v ? v : 0.0f; // NaN reads 0
}

// Only the upper-case words count; for any other text, "true" included, the caller's current value
// comes back.
bool Bool(const std::wstring& text, bool current)
{
    if (text == L"TRUE"sv) return true;
    if (text == L"FALSE"sv) return false;
    return current;
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) out.push_back(c >= 0 && c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

bool IsOneOf(int32_t kind, std::initializer_list<int32_t> kinds)
{
    for (int32_t k : kinds)
        if (k == kind) return true;
    return false;
}

} // namespace

// Answers null for a kind out of range, TA_NONE included if it lies outside the table; otherwise
// the pointer is to a literal and needs no freeing.
const wchar_t* TutorialActionElement(int32_t kind) { return kind >= 0 && kind < TA_KIND_COUNT ? kKinds[kind].element : nullptr; }

const char* TutorialActionLogName(int32_t kind) { return kind >= 0 && kind < TA_KIND_COUNT ? kKinds[kind].log : nullptr; }

int32_t TutorialActionKindOf(const std::wstring& element)
{
    const int32_t e = ElementOf(element);
    // The table also knows the structure names, so "players" is found as 100 and must be turned
    // into TA_NONE here.
    return e >= 0 && e < TA_KIND_COUNT ? e : TA_NONE;
}

// The answer ends in a slash so that a file name can be appended directly: language 3 gives
// "Art_Assets/Infographics/DE/". A language without a case of its own gets the EN folder.
std::string TutorialInfographicFolder(int language)
{
    const char* folder = "EN";
    switch (language) {
    case 2: folder = "FR"; break;
    case 3: folder = "DE"; break;
    case 4: folder = "ES"; break;
    case 5: folder = "IT"; break;
    case 8: folder = "JA"; break;
    case 10: folder = "KO"; break;
    case 11: folder = "RU"; break;
    case 12: folder = "PT_BR"; break;
    default: break;
    }
    return std::string("Art_Assets/Infographics/") + folder + "/";
}

XMLTutorialHandler::XMLTutorialHandler(TutorialScript& script, std::string fileName, TutorialReadSettings settings)
    : m_script(script), m_file(std::move(fileName)), m_settings(settings)
{
    // Only these two flags are reset, because the elements that set them can only turn them on.
    // The handler keeps a reference to the script, which must outlive it.
    m_script.humanPlaysFirst = false;
    m_script.hasSaveFile = false;
}

// Gives 0 when the parser has supplied no locator, so reports can still be written.
int32_t XMLTutorialHandler::Line() const { return Locator() ? Locator()->getLineNumber() : 0; }

// Fills one action in two passes over its attributes. The first sets the fields that any kind may
// carry; the second runs only for kinds with attributes of their own and may overwrite what the
// first set. A field without an attribute keeps the record's default.
void XMLTutorialHandler::ReadAction(TutorialAction& a, int32_t kind, const QV::XMLAttributes<std::wstring>& attributes) const
{
    a.kind = kind;
    a.line = Line();
    const int count = attributes.getLength();
    const float w = m_settings.displayWidth, h = m_settings.displayHeight;
    // Each attribute's name is looked up once; the kind's own attributes are read after the
    // common ones, so theirs win where both set a field.
    std::array<int8_t, 32> known{};
    // The first pass stores up to 32 ids for the second. An attribute beyond that is looked up by
    // name again, so a long element costs time but loses nothing.
    const auto id = [&](int i) { return i < static_cast<int>(known.size()) ? known[static_cast<size_t>(i)] : AttributeOf(attributes.getQName(i)); };
    for (int i = 0; i < count; ++i) {
        const int32_t at = AttributeOf(attributes.getQName(i));
        if (i < static_cast<int>(known.size())) known[static_cast<size_t>(i)] = static_cast<int8_t>(at);
        const std::wstring& v = attributes.getValue(i);
        switch (at) {
        case AT_CARD: a.card = v; break;
        case AT_TARGET:
            a.target = v;
            a.hasTarget = true;
            break;
        case AT_TAG: a.tag = v; break;
        case AT_TITLE: a.title = v; break;
        // Being present is enough and the value isn't read. The same goes for dont_interrupt,
        // persist, wide and lube_arrow, while free_action does read TRUE or FALSE.
        case AT_MOUSE: a.mouse = true; break;
        // Positions are written for a 1440 by 1080 screen and scaled to the display: on a width of
        // 1920, posX 720 becomes 720 * (1920 / 1440) = 960.
        case AT_POS_X: a.posX = ToFloat(v) * (w / 1440.0f); break;
        case AT_POS_Y: a.posY = ToFloat(v) * (h / 1080.0f); break;
        case AT_DONT_INTERRUPT: a.dontInterrupt = true; break;
        case AT_PERSIST: a.persist = true; break;
        case AT_WIDE: a.wide = true; break;
        case AT_NUMBER: a.number = ToInt(v); break;
        case AT_CONTROL_LABEL: a.controlLabel = v; break;
        case AT_FREE_ACTION: a.freeAction = Bool(v, a.freeAction); break;
        case AT_HINT: Word(v, kHints, a.hint); break;
        case AT_STATE:
            Word(v, kClashStates, a.clashState);
            // -1 means no state, so a word that isn't in kClashStates doesn't count as a state.
            a.hasClashState = a.clashState != -1;
            break;
        case AT_LINKED_OPTIONAL_CONDITION: a.linkedOptionalCondition = ToInt(v); break;
        case AT_ERROR:
            a.errorText = v;
            a.hasError = true;
            break;
        case AT_ERROR_TITLE: a.errorTitle = v; break;
        case AT_LUBE_ARROW: a.lubeArrow = true; break;
        default: break;
        }
    }
    const auto each = [&](auto apply) {
        for (int i = 0; i < count; ++i) apply(id(i), attributes.getValue(i));
    };
    const int32_t k = a.kind;
    if (IsOneOf(k, {TA_MESSAGE, TA_DRAW, TA_UNTAP, TA_DISMISS_ZOOMED_LAND, TA_ENDTURN, TA_HINT, TA_ZOOM_MESSAGE})) {
        // Covers both a missing title and an empty one.
        if (a.title.empty()) a.title = L"TUT1_MAIN_TITLE";
    } else if (IsOneOf(k, {TA_SHOW_INFOGRAPHIC, TA_HIDE_INFOGRAPHIC, TA_HIDE_ALL_INFOGRAPHICS})) {
        each([&](int32_t at, const std::wstring& v) {
            switch (at) {
            case AT_INFOGRAPHIC: {
                const std::string folder = TutorialInfographicFolder(m_settings.language);
                // The folder is plain ASCII, so widening it character by character is exact.
                a.card = std::wstring(folder.begin(), folder.end()) + v;
                break;
            }
            case AT_INFOGRAPHIC_VPADDING: a.verticalPadding = ToFloat(v); break;
            case AT_INFOGRAPHIC_HPADDING: a.horizontalPadding = ToFloat(v); break;
            // Any one arrow attribute is enough to mark the infographic as having an arrow.
            case AT_ARROW_START_X: a.arrowStartX = ToFloat(v), a.hasArrow = true; break;
            case AT_ARROW_START_Y: a.arrowStartY = ToFloat(v), a.hasArrow = true; break;
            // Measured from the middle of the screen and scaled by the height, not the width: on
            // 1280 by 720, a value of 300 becomes 300 * (720 / 1080) + 640 = 840.
            case AT_ARROW_END_X: a.arrowEndX = ToFloat(v) * (h / 1080.0f) + w * 0.5f, a.hasArrow = true; break;
            case AT_ARROW_END_Y: a.arrowEndY = ToFloat(v) * (h / 1080.0f), a.hasArrow = true; break;
            case AT_ARROW_ROTATION: a.arrowRotation = ToFloat(v), a.hasArrow = true; break;
            case AT_ARROW_LARGE: a.arrowLarge = ToInt(v) != 0, a.hasArrow = true; break;
            case AT_NAME: a.title = v; break;
            // Here the title heads the first page, while "name" is what goes into a.title. The
            // first pass has already put the title into a.title, where it stays if no name is
            // given.
            case AT_TITLE: a.partTitles[0] = v; break;
            case AT_TEXT1:
            case AT_TEXT2:
            case AT_TEXT3:
                // The slot comes from the attribute's own digit, so text2 fills index 1 wherever
                // it stands in the element; partsLeft counts the texts given.
                a.partTexts[static_cast<size_t>(at - AT_TEXT1)] = v;
                ++a.partsLeft;
                break;
            case AT_FADETIME: a.time = ToFloat(v); break;
            default: break;
            }
        });
    } else if (k == TA_WAIT_FOR_STEP) {
        each([&](int32_t at, const std::wstring& v) {
            if (at == AT_STEP) Word(v, kSteps, a.step);
        });
    } else if (k == TA_WAIT_FOR_CLASH_STATE) {
        each([&](int32_t at, const std::wstring& v) {
            if (at == AT_STATE) Word(v, kClashStates, a.clashState);
        });
        a.hasClashState = a.clashState != -1;
    } else if (IsOneOf(k, {TA_BLOCK_MULTI_PART, TA_ATTACK_MULTI_PART, TA_PLAY_CARD_MULTI_PART, TA_AI_BLOCK, TA_BLOCK, TA_ATTACK})) {
        // The plain block and attack kinds share only the two counts; their tags and titles are
        // not taken as pages.
        const bool parts = IsOneOf(k, {TA_BLOCK_MULTI_PART, TA_ATTACK_MULTI_PART, TA_PLAY_CARD_MULTI_PART});
        each([&](int32_t at, const std::wstring& v) {
            switch (at) {
            case AT_NUM_ATTACKERS: a.numAttackers = ToInt(v); break;
            case AT_NUM_BLOCKERS: a.numBlockers = ToInt(v); break;
            case AT_TAG1:
            case AT_TAG2:
            case AT_TAG3: {
                // Three slots only: a fourth tag has none to fill.
                if (!parts || a.partsLeft >= 3) break;
                // Slots fill in the order the tags come, not by their digit. A title goes to the
                // slot of the next tag, so it has to stand before that tag. For title1="A"
                // tag1="x" tag2="y", slot 0 holds A and x, slot 1 holds the default title and y,
                // and partsLeft and partCount end at 2.
                const size_t slot = static_cast<size_t>(a.partsLeft);
                a.partTexts[slot] = v;
                if (a.partTitles[slot].empty()) a.partTitles[slot] = L"TUT1_TITLE_ACTION";
                ++a.partsLeft;
                ++a.partCount;
                break;
            }
            case AT_TITLE1:
            case AT_TITLE2:
            case AT_TITLE3:
                // Once three tags are in, partsLeft is 3 and there is no slot for a further title.
                if (parts && a.partsLeft < 3) a.partTitles[static_cast<size_t>(a.partsLeft)] = v;
                break;
            default: break;
            }
        });
        // The pages show whenever a tag gave a part.
        if (parts && a.partCount > 0) a.multiPart = true;
    } else if (k == TA_ABILITY) {
        each([&](int32_t at, const std::wstring& v) {
            if (at == AT_COUNT) a.count = ToInt(v);
        });
    } else if (k == TA_TIMED) {
        each([&](int32_t at, const std::wstring& v) {
            if (at == AT_TIME) a.time = ToFloat(v);
        });
    } else if (IsOneOf(k, {TA_VOICEOVER, TA_VOICEOVER_UNINTERRUPTIBLE})) {
        each([&](int32_t at, const std::wstring& v) {
            switch (at) {
            case AT_SOURCE: a.source = v; break;
            case AT_SOURCE_TOUCH: a.sourceTouch = v; break;
            case AT_SOURCE_CONTROLLER: a.sourceController = v; break;
            case AT_SOURCE_PS3: a.sourcePs3 = v; break;
            case AT_SOURCE_X360: a.sourceX360 = v; break;
            default: break;
            }
        });
    }
}

// Handles an element in two stages. First it is read as content of the sections already open, then
// the switch at the end opens the section it starts itself. The element is known by its qualified
// name; the first two arguments aren't used.
void XMLTutorialHandler::startElement(const std::wstring&, const std::wstring&, const std::wstring& n, const QV::XMLAttributes<std::wstring>& attributes)
{
    const int count = attributes.getLength();
    const auto each = [&](auto apply) {
        for (int i = 0; i < count; ++i) apply(attributes.getQName(i), attributes.getValue(i));
    };
    const int32_t element = ElementOf(n);
    const bool action = element >= 0 && element < TA_KIND_COUNT;
    if (m_inPlayers) {
        if (element == EL_AI) {
            each([this](const std::wstring& a, const std::wstring& v) {
                if (a == L"deck"sv) m_script.aiDeck = v;
                else if (a == L"personality"sv) m_script.aiPersonality = v;
            });
        } else if (element == EL_HUMAN) {
            each([this](const std::wstring& a, const std::wstring& v) {
                if (a == L"deck"sv) m_script.humanDeck = v;
            });
        } else if (element == EL_HUMAN_PLAYS_FIRST) {
            m_script.humanPlaysFirst = true;
        }
    }
    // Actions are added in document order, which is the order of the main list. An element here
    // that is no action kind adds nothing.
    if (m_inActions && action) {
        // Read in place: an action record is large.
        ReadAction(m_script.actions.emplace_back(), element, attributes);
    }
    if (m_inOptionalAction) {
        // Tested before the condition, so inside <then> every element is taken as an action or
        // reported.
        if (m_inThen) {
            if (action) {
                ReadAction(m_optional.thenActions.emplace_back(), element, attributes);
            } else {
                // Reads like "lesson.xml:12: unknown then-action <foo> dropped". The text is kept
                // in the script's reports as well as logged, so a caller can look at it after
                // reading.
                const std::string why = m_file + ":" + std::to_string(Line()) + ": unknown then-action <" + Narrow(n) + "> dropped";
                m_script.reports.push_back(why);
                qv_ScriptLog_Printf("TUTORIAL: %s", why.c_str());
            }
        } else if (m_inCondition && !m_optional.conditions.empty()) {
            // The reference holds for this call's filter or test because conditions are only added
            // in the switch further down.
            TutorialCondition& c = m_optional.conditions.back();
            if (element == EL_FILTER) {
                TutorialFilterElement f;
                // valueKind records which value attribute was given: 0 int, 1 bool, 2 player, 3
                // string. If an element carries several, the last one read decides, though each
                // keeps its own field.
                each([&f](const std::wstring& a, const std::wstring& v) {
                    if (a == L"type"sv) Word(v, kFilterTypes, f.type);
                    else if (a == L"operator"sv) Word(v, {{L"OP_EQUALS", 0}}, f.op);
                    else if (a == L"int_value"sv) Word(v, kIntValues, f.intValue), f.valueKind = 0;
                    else if (a == L"string_value"sv) f.stringValue = Narrow(v), f.valueKind = 3;
                    else if (a == L"bool_value"sv) {
                        f.boolValue = Bool(v, f.boolValue);
                        f.valueKind = 1;
                    } else if (a == L"player_value"sv) Word(v, kPlayers, f.playerValue), f.valueKind = 2;
                });
                c.filterElements.push_back(std::move(f));
            } else if (element == EL_TEST) {
                // The test has no record of its own: its values go straight into the condition, so
                // a second <test> overwrites whatever it names again.
                each([&c](const std::wstring& a, const std::wstring& v) {
                    if (a == L"result_count"sv) c.resultCount = ToInt(v);
                    else if (a == L"count_condition"sv) Word(v, kCountConditions, c.countCondition);
                    else if (a == L"operator"sv) Word(v, kOperators, c.op);
                });
            }
        }
    }
    // Flags are raised only after the content stage above. That way <then> isn't reported as an
    // unknown then-action of its own list, and an action kind is read only if its section was
    // opened by an earlier element.
    switch (element) {
    case EL_PLAYERS: m_inPlayers = true; break;
    case EL_ACTIONS:
        m_inActions = true;
        // Action records are large, so room is made up front to avoid moving them as the list
        // grows. A longer lesson still works; the vector just grows again.
        m_script.actions.reserve(64);
        break;
    case EL_OPTIONAL_ACTIONS: m_inOptionalActions = true; break;
    case EL_EVENT:
        // Set by the element itself, so it holds even when event_type is missing or not one of the
        // two known words.
        m_optional.hasEvent = true;
        each([this](const std::wstring& a, const std::wstring& v) {
            if (a == L"event_type"sv) Word(v, {{L"ATTEMPT_TO_PLAY_CARD", 1}, {L"ABOUT_TO_LEAVE_BATTLEFIELD", 2}}, m_optional.eventType);
            else if (a == L"card_name"sv) m_optional.cardName = Narrow(v);
        });
        break;
    case EL_THEN: m_inThen = true; break;
    case EL_CONDITION: {
        // Filters and tests that follow are added to this condition, the last in the list, until
        // its closing tag.
        m_inCondition = true;
        TutorialCondition c;
        each([&c](const std::wstring& a, const std::wstring& v) {
            if (a == L"step"sv) Word(v, kSteps, c.step);
        });
        m_optional.conditions.push_back(std::move(c));
        break;
    }
    case EL_OPTIONAL_ACTION:
        m_inOptionalAction = true;
        // Starts from an empty record, so nothing read before this tag leaks into the new optional
        // action.
        m_optional = TutorialOptionalAction{};
        each([this](const std::wstring& a, const std::wstring& v) {
            if (a == L"linking_id"sv) m_optional.linkingId = ToInt(v);
        });
        break;
    case EL_SAVEFILE:
        // Only the first attribute is looked at, so filename has to come first for the save file
        // to be taken.
        if (count > 0 && attributes.getQName(0) == L"filename"sv) {
            m_script.saveFileName = attributes.getValue(0);
            m_script.hasSaveFile = true;
        }
        break;
    case EL_TUTORIAL:
        each([this](const std::wstring& a, const std::wstring& v) {
            if (a == L"id"sv) m_script.id = ToInt(v);
            else if (a == L"name"sv) m_script.name = m_script.nameCopy = v;
            else if (a == L"description"sv) m_script.description = m_script.descriptionCopy = v;
        });
        break;
    default: break;
    }
}

// Lowers the flag that the matching opening tag raised. The flags are plain booleans, not depth
// counts, so the first closing tag ends a section whatever the nesting.
void XMLTutorialHandler::endElement(const std::wstring&, const std::wstring&, const std::wstring& n)
{
    // Only the lesson's structure is closed here: its names are told apart by their lengths.
    int32_t element = EL_OTHER;
    // The length leaves at most two names to compare, which keeps the many closing tags of actions
    // cheap. A new structure element that needs closing must be added under its own length.
    switch (n.size()) {
    case 4: element = n == L"then"sv ? EL_THEN : EL_OTHER; break;
    case 7:
        element = n == L"players"sv ? EL_PLAYERS : n == L"actions"sv ? EL_ACTIONS
                                                                     : EL_OTHER;
        break;
    case 9: element = n == L"condition"sv ? EL_CONDITION : EL_OTHER; break;
    case 15: element = n == L"optional_action"sv ? EL_OPTIONAL_ACTION : EL_OTHER; break;
    case 16: element = n == L"optional_actions"sv ? EL_OPTIONAL_ACTIONS : EL_OTHER; break;
    default: break;
    }
    switch (element) {
    case EL_PLAYERS: m_inPlayers = false; break;
    case EL_ACTIONS: m_inActions = false; break;
    case EL_OPTIONAL_ACTIONS: m_inOptionalActions = false; break;
    case EL_THEN: m_inThen = false; break;
    case EL_CONDITION: m_inCondition = false; break;
    case EL_OPTIONAL_ACTION:
        m_inOptionalAction = false;
        // With nothing to run, the optional action counts as finished from the start.
        if (m_optional.thenActions.empty()) m_optional.finished = true;
        m_script.optionalActions.push_back(std::move(m_optional));
        // A moved-from record is valid but its contents are unspecified, so it gets a fresh value
        // before anything else can write to it.
        m_optional = TutorialOptionalAction{};
        break;
    default: break;
    }
}

TutorialScript ReadTutorialFile(const std::string& path, TutorialReadSettings settings)
{
    TutorialScript script;
    // The handler refers to the local script and fills it during the load, so the script has to be
    // declared first. What no element sets keeps its default.
    XMLTutorialHandler handler(script, path, settings);
    XML2_Load(path.c_str(), handler);
    return script;
}

TutorialScript ReadTutorialText(const std::string& text, const std::string& sourceName, TutorialReadSettings settings)
{
    TutorialScript script;
    // sourceName stands in for the file path, both in the handler's reports and in the parser. The
    // text is passed with its length, so it needn't end in a null.
    XMLTutorialHandler handler(script, sourceName, settings);
    XML2_Parse(text.data(), text.size(), handler, sourceName.c_str());
    return script;
}

} // namespace tutorial
