/*
 * Translates between the words of automation scripts and the numbers the program works with.
 * Script text goes through the tables to a number, with -1 for an unknown step, zone, land type or
 * colour and 0 for an unknown action, assertion or command. The reverse functions index arrays by
 * number and answer out-of-range values with a fallback name or null. Menu commands take two hops:
 * ForcedControl turns the command kind into a control number, and MenuControlName turns that into
 * a control name.
 */
#include "game/automation/AutomationScript.h"

#include <iterator>
#include <string_view>
#include <unordered_map>

namespace {

struct NamedValue {
    const wchar_t* name;
    int32_t value;
};

// Scans the table in order and compares the whole text, case included, so "step_draw" is not
// found. The caller picks the value for a miss, as 0 is a real entry in some tables.
template <size_t N>
int32_t lookUp(const NamedValue (&table)[N], const std::wstring& text, int32_t missing)
{
    for (const NamedValue& entry : table)
        if (text == entry.name) return entry.value;
    return missing;
}

// These values are also the positions in StepName's array: "STEP_DRAW" gives 2, which prints as
// "DRAW". Both have to change together.
constexpr NamedValue STEPS[] = {
    {L"STEP_UNTAP", 0},
    {L"STEP_UPKEEP", 1},
    {L"STEP_DRAW", 2},
    {L"STEP_MAIN_1", 3},
    {L"STEP_BEGIN_COMBAT", 4},
    {L"STEP_DECLARE_ATTACKERS", 5},
    {L"STEP_DECLARE_BLOCKERS", 6},
    {L"STEP_COMBAT_DAMAGE", 7},
    {L"STEP_END_OF_COMBAT", 8},
    {L"STEP_MAIN_2", 9},
    {L"STEP_END_OF_TURN", 10},
    {L"STEP_CLEANUP", 11},
};

// Two zones have two accepted spellings each: ZONE_IN_PLAY and ZONE_BATTLEFIELD both give 1.
constexpr NamedValue ACTION_ZONES[] = {
    {L"ZONE_IN_PLAY", 1},
    {L"ZONE_BATTLEFIELD", 1},
    {L"ZONE_REMOVED_FROM_GAME", 2},
    {L"ZONE_EXILE", 2},
    {L"ZONE_LIBRARY", 3},
    {L"ZONE_GRAVEYARD", 4},
    {L"ZONE_HAND", 5},
    {L"ZONE_CEASED_TO_EXIST", 7},
};

// Uses the same numbers as the action zones but accepts one spelling per zone, so ZONE_IN_PLAY
// gives -1 in an assertion.
constexpr NamedValue ASSERTION_ZONES[] = {
    {L"ZONE_BATTLEFIELD", 1},
    {L"ZONE_EXILE", 2},
    {L"ZONE_LIBRARY", 3},
    {L"ZONE_GRAVEYARD", 4},
    {L"ZONE_HAND", 5},
    {L"ZONE_CEASED_TO_EXIST", 7},
};

constexpr NamedValue LAND_TYPES[] = {
    {L"PLAINS", 0},
    {L"ISLAND", 1},
    {L"SWAMP", 2},
    {L"MOUNTAIN", 3},
    {L"FOREST", 4},
};

// Colours count from 1 while land types count from 0, so the two numberings are not
// interchangeable.
constexpr NamedValue COLOURS[] = {
    {L"COLOUR_WHITE", 1},
    {L"COLOUR_BLUE", 2},
    {L"COLOUR_BLACK", 3},
    {L"COLOUR_RED", 4},
    {L"COLOUR_GREEN", 5},
};

// No entry may use 0, which ActionKind returns for an unknown name.
constexpr NamedValue ACTIONS[] = {
    {L"SET_LIFE", 1},
    {L"DRAW_CARDS", 2},
    {L"GO_TO_TURN_STEP", 3},
    {L"UNTAP_LAND", 4},
    {L"TAP_LAND", 5},
    {L"UNTAP_CARD", 6},
    {L"TAP_CARD", 7},
    {L"PLAY_LAND", 8},
    {L"PLAY_CARD", 9},
    {L"PLAY_QUERY_CARD", 10},
    {L"MOVE_CARD", 11},
    {L"MOVE_CARD_FROM_PLAY", 12},
    {L"MOVE_LAND", 13},
    {L"MOVE_LAND_FROM_PLAY", 14},
    {L"ADD_COUNTER", 15},
    {L"REMOVE_COUNTER", 16},
    {L"SAVE_AND_QUIT", 17},
    {L"CURE_CARD", 18},
    {L"OBTAIN_TOKEN", 19},
    {L"EQUIP_CARD", 20},
    {L"TRIGGERED_ABILITIES_SET_ENABLED", 21},
    {L"STATE_BASED_ACTIONS_SET_ENABLED", 22},
    {L"RELINQUISH_CONTROL", 23},
    {L"ATTACK_PLAYER", 24},
    {L"BLOCK_ATTACKER", 25},
    {L"SWITCH_CONTROLLER", 26},
    {L"SOLVE", 27},
    {L"FOIL_CARD", 28},
    {L"ACTIVATE_EXILE_SHADER", 29},
    {L"ACTIVATE_CARD_ANIMATION", 30},
};

// The short and long creature spellings share a number, so CREATURE_PT_P and CREATURE_PT_POWER are
// the same assertion.
constexpr NamedValue ASSERTIONS[] = {
    {L"LIFE_TOTAL", 1},
    {L"CARDS_IN_ZONE", 2},
    {L"CARD_IN_ZONE", 3},
    {L"CREATURE_PT_POWER", 4},
    {L"CREATURE_PT_P", 4},
    {L"CREATURE_PT_TOUGHNESS", 5},
    {L"CREATURE_PT_T", 5},
    {L"CREATURE_PT_DAMAGE", 6},
    {L"CREATURE_PT_D", 6},
};

// Kinds 5 to 22 double as positions in FORCED_CONTROLS, offset by 5; renumbering or inserting
// among them means changing that array too.
constexpr NamedValue COMMANDS[] = {
    {L"WAIT", 1},
    {L"SCREENSHOT", 2},
    {L"CHEAT_WIN_DUEL", 3},
    {L"CHEAT_LOSE_DUEL", 4},
    {L"MOVE_UP", 5},
    {L"MOVE_DOWN", 6},
    {L"MOVE_LEFT", 7},
    {L"MOVE_RIGHT", 8},
    {L"ESCAPE", 9},
    {L"RETURN", 10},
    {L"BACK", 11},
    {L"FORWARD", 12},
    {L"CONTROLLER_LT", 13},
    {L"CONTROLLER_RT", 14},
    {L"CONTROLLER_LB", 15},
    {L"CONTROLLER_RB", 16},
    {L"CONTROLLER_A", 17},
    {L"CONTROLLER_B", 18},
    {L"CONTROLLER_C", 19},
    {L"CONTROLLER_D", 20},
    {L"CONTROLLER_START", 21},
    {L"CONTROLLER_SELECT", 22},
    {L"KEYBOARD", 23},
};

// The menu control each command kind 5..22 forces.
constexpr int32_t FORCED_CONTROLS[] = {2, 3, 4, 5, 7, 6, 7, 6, 11, 12, 9, 10, 6, 14, 15, 16, 6, 6};

} // namespace

namespace AutomationNames {

int32_t Step(const std::wstring& text) { return lookUp(STEPS, text, -1); }
int32_t ActionZone(const std::wstring& text) { return lookUp(ACTION_ZONES, text, -1); }
int32_t AssertionZone(const std::wstring& text) { return lookUp(ASSERTION_ZONES, text, -1); }
int32_t LandType(const std::wstring& text) { return lookUp(LAND_TYPES, text, -1); }
int32_t Colour(const std::wstring& text) { return lookUp(COLOURS, text, -1); }
int32_t ActionKind(const std::wstring& name)
{
    // One lookup per action element: a script holds thousands of them.
    static const std::unordered_map<std::wstring_view, int32_t> table = [] {
        // The keys are views that own no text. They stay valid because they point at the string
        // literals of ACTIONS, which last as long as the program.
        std::unordered_map<std::wstring_view, int32_t> map;
        for (const NamedValue& entry : ACTIONS) map.emplace(entry.name, entry.value);
        return map;
    }();
    const auto found = table.find(std::wstring_view(name));
    return found == table.end() ? 0 : found->second;
}
int32_t AssertionKind(const std::wstring& name) { return lookUp(ASSERTIONS, name, 0); }
int32_t CommandKind(const std::wstring& name) { return lookUp(COMMANDS, name, 0); }

// Kinds outside the menu range, such as WAIT (1) or KEYBOARD (23), give -1. Inside it,
// CONTROLLER_LB is 15, so position 10 holds control 9, which MenuControlName calls
// "FRONTEND_PAGE_UP".
int32_t ForcedControl(int32_t commandKind)
{
    if (commandKind < COMMAND_MOVE_UP || commandKind > 22) return -1;
    return FORCED_CONTROLS[commandKind - COMMAND_MOVE_UP];
}

const char* MenuControlName(int32_t forcedControl)
{
    // 2..16: up, down, left, right, accept, back, -, the shoulders (pages), the triggers, -, the
    // second face button (back), the third and fourth.
    static const char* const names[] = {"FRONTEND_UP", "FRONTEND_DOWN", "FRONTEND_LEFT", "FRONTEND_RIGHT",
                                        "FRONTEND_ACCEPT", "FRONTEND_BACK", nullptr, "FRONTEND_PAGE_UP",
                                        "FRONTEND_PAGE_DOWN", nullptr, nullptr, nullptr,
                                        "FRONTEND_BACK", nullptr, nullptr};
    // The array starts at control 2, so both bounds are shifted by 2. Null comes back for a number
    // outside 2 to 16, including ForcedControl's -1, and for controls without a name, such as the
    // 11 of CONTROLLER_LT; callers have to check for it.
    if (forcedControl < 2 || forcedControl >= 2 + int32_t(std::size(names))) return nullptr;
    return names[forcedControl - 2];
}

// An unlisted code reads as SCRIPT_ERROR_UNKNOWN, so the result is never null and can go straight
// into a "%s".
const char* ErrorName(int32_t code)
{
    static const char* const names[] = {"SCRIPT_ERROR_UNKNOWN", "SCRIPT_ERROR_BAD_ACTION", "SCRIPT_ERROR_FATAL_ERROR"};
    return code >= 0 && code < 3 ? names[code] : names[0];
}

// There are five phases against twelve steps, and each main phase is a phase of its own, so phase
// and step numbers must not be mixed up.
const char* PhaseName(int32_t phase)
{
    static const char* const names[] = {"PHASE_BEGINNING", "PHASE_MAIN_1", "PHASE_COMBAT", "PHASE_MAIN_2", "PHASE_END"};
    return phase >= 0 && phase < int32_t(std::size(names)) ? names[phase] : "PHASE_UNKNOWN";
}

const char* StepName(int32_t step)
{
    static const char* const names[] = {"UNTAP", "UPKEEP", "DRAW", "MAIN_1",
                                        "BEGIN_COMBAT", "DECLARE_ATTACKERS", "DECLARE_BLOCKERS", "COMBAT_DAMAGE",
                                        "END_OF_COMBAT", "MAIN_2", "END_OF_TURN", "CLEANUP"};
    return step >= 0 && step < int32_t(std::size(names)) ? names[step] : "STEP_UNKNOWN";
}

const char* CombatStateName(int32_t state)
{
    static const char* const names[] = {"COMBAT_STATE_NONE", "COMBAT_STATE_DECLARING_ATTACKERS",
                                        "COMBAT_STATE_DECLARING_BLOCKERS", "COMBAT_STATE_ORDERING_ATTACKERS",
                                        "COMBAT_STATE_ORDERING_BLOCKERS"};
    // Unlike phases and steps, an out-of-range state has no unknown label: it reads the same as no
    // combat.
    return state >= 0 && state < int32_t(std::size(names)) ? names[state] : names[0];
}

} // namespace AutomationNames
