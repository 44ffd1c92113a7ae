// What an automation script holds once read: the queue entries of a batch, the duel set-up of
// its player and deck elements, the actions the runner applies one by one, the assertions tested
// at the end, the win conditions, and the menu commands of a front-end script. The reader
// (AutomationScriptReader) fills these; the manager and the runner own and execute them.
//
// What a caller must know:
// - Every value keeps the numbering the script format gives it (kinds, steps, zones, colours);
//   the runner compares them with the rules' own numbers.
// - An element the reader refused is not here: its error (line, code 1) is in the manager's
//   error list instead.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace VOR {
class CObject;
class CPlayer;
} // namespace VOR

// The kinds of script a root element names.
enum AutomationScriptKind : int32_t {
    SCRIPT_KIND_NONE = -1,
    SCRIPT_KIND_BATCH = 0,
    SCRIPT_KIND_CHALLENGE_BUILD = 1,
    SCRIPT_KIND_CHALLENGE_SOLVE = 2,
    SCRIPT_KIND_DUEL = 3,
    SCRIPT_KIND_UNIT = 4,
    SCRIPT_KIND_FRONTEND = 5,
};

// Action kinds, numbered as the script format numbers them.
enum AutomationActionKind : int32_t {
    ACTION_NONE = 0,
    ACTION_SET_LIFE = 1,
    ACTION_DRAW_CARDS = 2,
    ACTION_GO_TO_TURN_STEP = 3,
    ACTION_UNTAP_LAND = 4,
    ACTION_TAP_LAND = 5,
    ACTION_UNTAP_CARD = 6,
    ACTION_TAP_CARD = 7,
    ACTION_PLAY_LAND = 8,
    ACTION_PLAY_CARD = 9,
    ACTION_PLAY_QUERY_CARD = 10,
    ACTION_MOVE_CARD = 11,
    ACTION_MOVE_CARD_FROM_PLAY = 12,
    ACTION_MOVE_LAND = 13,
    ACTION_MOVE_LAND_FROM_PLAY = 14,
    ACTION_ADD_COUNTER = 15,
    ACTION_REMOVE_COUNTER = 16,
    ACTION_SAVE_AND_QUIT = 17,
    ACTION_CURE_CARD = 18,
    ACTION_OBTAIN_TOKEN = 19,
    ACTION_EQUIP_CARD = 20,
    ACTION_TRIGGERED_ABILITIES_SET_ENABLED = 21,
    ACTION_STATE_BASED_ACTIONS_SET_ENABLED = 22,
    ACTION_RELINQUISH_CONTROL = 23,
    ACTION_ATTACK_PLAYER = 24,
    ACTION_BLOCK_ATTACKER = 25,
    ACTION_SWITCH_CONTROLLER = 26,
    ACTION_SOLVE = 27,
    ACTION_FOIL_CARD = 28,
    ACTION_ACTIVATE_EXILE_SHADER = 29,
    ACTION_ACTIVATE_CARD_ANIMATION = 30,
    ACTION_KIND_COUNT = 31,
};

enum AutomationAssertionKind : int32_t {
    ASSERT_NONE = 0,
    ASSERT_LIFE_TOTAL = 1,
    ASSERT_CARDS_IN_ZONE = 2,
    ASSERT_CARD_IN_ZONE = 3,
    ASSERT_CREATURE_POWER = 4,
    ASSERT_CREATURE_TOUGHNESS = 5,
    ASSERT_CREATURE_DAMAGE = 6,
};

enum AutomationCommandKind : int32_t {
    COMMAND_NONE = 0,
    COMMAND_WAIT = 1,
    COMMAND_SCREENSHOT = 2,
    COMMAND_CHEAT_WIN_DUEL = 3,
    COMMAND_CHEAT_LOSE_DUEL = 4,
    COMMAND_MOVE_UP = 5,
    COMMAND_CONTROLLER_START = 21,
    COMMAND_KEYBOARD = 23,
};

// Script error codes, as the error report names them.
enum AutomationErrorCode : int32_t {
    SCRIPT_ERROR_UNKNOWN = 0,
    SCRIPT_ERROR_BAD_ACTION = 1,
    SCRIPT_ERROR_FATAL_ERROR = 2,
};

constexpr int32_t AUTOMATION_NO_COLOUR = 9;
constexpr int32_t AUTOMATION_DEFAULT_STEP = 3; // the first main step
constexpr int32_t AUTOMATION_NAME_LIMIT = 127; // persona and deck names

struct AutomationAction {
    int32_t kind = ACTION_NONE;
    int32_t line = 0;
    int32_t team = -1;
    int32_t player = -1;
    uint32_t counterType = 0; // the counter name's case-insensitive hash
    std::wstring counterName;
    int32_t landType = -1; // 0 plains .. 4 forest; -1 any
    int32_t amount = 0;    // "life", "count" or "repeat"
    int32_t targetTeam = -1;
    int32_t targetPlayer = -1;
    std::wstring targetCardName;
    VOR::CObject* targetCard = nullptr;
    int32_t targetAuid = -1;
    VOR::CPlayer* targetPlayerObject = nullptr;
    int32_t colour = AUTOMATION_NO_COLOUR;
    int32_t step = AUTOMATION_DEFAULT_STEP;
    int32_t zone = 0;
    std::wstring cardName;
    int32_t auid = -1;
    bool enabled = false;
    bool handled = false; // an attack or block already given to the rules
};

struct AutomationAssertion {
    int32_t kind = ASSERT_NONE;
    int32_t line = 0;
    int32_t team = -1;
    int32_t player = -1;
    int32_t expected = 0;
    int32_t actual = 0;
    int32_t zone = 0;
    std::wstring cardName;
};

struct AutomationWinCondition {
    int32_t kind = 0; // 1 TURN_LIMIT
    int32_t value = 0;
};

struct AutomationCommand {
    int32_t line = 0;
    int32_t kind = COMMAND_NONE;
    float startTime = -1.0f;
    float waitTime = -1.0f;
    int32_t count = 1;
    std::wstring text;
};

struct AutomationScriptError {
    int32_t line = 0;
    int32_t code = SCRIPT_ERROR_UNKNOWN;
};

struct AutomationScriptEntry {
    std::string displayName;
    std::string path;
    std::wstring widePath;
    int32_t repeatCount = 1;
    int32_t kind = SCRIPT_KIND_NONE;
    int32_t playerProgressState = 0;
};

// A deck the script spells out itself ("manual_automation_deck"): cards by name, basic lands by
// count (plains, islands, swamps, mountains, forests) and the land settings.
struct AutomationDeck {
    std::vector<std::pair<std::wstring, int32_t>> cards; // name, quantity
    std::array<int32_t, 5> basicLands = {};
    std::array<int32_t, 5> minimumLands = {};
    int32_t ignoreCostOver = -1;
    int32_t spellsAsLand = 0;
    bool manualLands = false;
    bool autoLands = false;
};

// A player element of the set-up: where it sits and what it plays.
struct AutomationSeat {
    bool used = false;
    bool primary = false;
    std::wstring persona;
    std::wstring deckName;
    bool hasDeck = false; // a deck element was read for it
    AutomationDeck deck;
};

// The duel the script sets up: up to four teams of up to four players.
struct AutomationSetup {
    struct Team {
        int32_t startingLife = 0; // 0: the team takes no part
        int32_t size = 0;
        bool hasPrimary = false;
        std::array<AutomationSeat, 4> seats;
    };
    std::array<Team, 4> teams;
    int32_t TeamCount() const
    {
        int32_t count = 0;
        for (const Team& team : teams) count += team.startingLife != 0 ? 1 : 0;
        return count;
    }
};

// Name tables of the format, exposed for the debug menu and the reports.
namespace AutomationNames {
// -1 when the text is not a step name; the same for the others.
int32_t Step(const std::wstring& text);
int32_t ActionZone(const std::wstring& text);
int32_t AssertionZone(const std::wstring& text);
int32_t LandType(const std::wstring& text);
int32_t Colour(const std::wstring& text);
int32_t ActionKind(const std::wstring& name);    // 0 for an unknown name
int32_t AssertionKind(const std::wstring& name); // 0 for an unknown name
int32_t CommandKind(const std::wstring& name);   // 0 for an unknown name
int32_t ForcedControl(int32_t commandKind);      // -1 for none
// The front end's control a forced menu control number stands for ("FRONTEND_DOWN" for 3), or
// null for a number our menus have no control for (the shoulder triggers, buttons C and D).
const char* MenuControlName(int32_t forcedControl);
const char* ErrorName(int32_t code);        // "SCRIPT_ERROR_..."
const char* PhaseName(int32_t phase);       // "PHASE_..."
const char* StepName(int32_t step);         // "UNTAP" ..
const char* CombatStateName(int32_t state); // "COMBAT_STATE_..."
} // namespace AutomationNames
