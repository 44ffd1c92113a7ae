// Our duel's controls file (data/Controls_general.txt) read as the person meets it: in each
// situation of a duel (the step, and where the seat's attention is) the controller reads a set of
// controls in the same pass; no keyboard combination and no pad combination there may trigger two
// of them (the same combination, or one that holds another), except the pairs the controller
// orders on purpose, listed with the reason. Every control a person needs to go on through a
// duel has a key and a pad button, and so has every control the game acts on.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Combination = std::set<std::string>;
using Bindings = std::map<std::string, std::vector<Combination>>;

enum class Device { ANY,
                    KEYS,
                    PAD };

// The sections and their combinations: every one, the keyboard's (inputs named "PC_...") or the
// pad's (none named so).
Bindings ReadControls(Device device)
{
    Bindings out;
    std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/data/Controls_general.txt");
    std::string line, section;
    while (std::getline(in, line)) {
        line.erase(0, line.find_first_not_of(" \t\r"));
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            out[section];
            continue;
        }
        Combination combination;
        std::stringstream parts(line);
        std::string input;
        while (std::getline(parts, input, ','))
            combination.insert(input);
        const bool keys = std::all_of(combination.begin(), combination.end(), [](const std::string& i) { return i.rfind("PC_", 0) == 0; });
        const bool pad = std::none_of(combination.begin(), combination.end(), [](const std::string& i) { return i.rfind("PC_", 0) == 0; });
        const bool wanted = device == Device::ANY || (device == Device::KEYS ? keys : pad);
        if (!section.empty() && wanted) out[section].push_back(combination);
    }
    return out;
}

// Pressing b's inputs also triggers a when a's inputs are all among them.
bool Triggers(const Combination& a, const Combination& b)
{
    return std::includes(b.begin(), b.end(), a.begin(), a.end());
}

// What the controller reads of a seat in the duel's table pass wherever its attention is (the
// flow polls, the arrows and free look, the held zoom, more info and last-played controls, the
// start and hint keys, the card menu's GAME_X). GAME_A and GAME_B are sent too but no table
// handler acts on them (the HUD reads GAME_A only while one of its items is highlighted, and then
// it takes the seat's input before these polls).
const std::vector<std::string> TABLE = {
    "GAME_X",
    "FLOW_PLAY",
    "FLOW_REMOVE_SELECTION",
    "FLOW_FINISH_SELECTION",
    "GAME_ZONE_BROWSER",
    "FLOW_END_DUEL",
    "FLOW_CONTINUE",
    "FLOW_ZOOM_IN",
    "FLOW_ZOOM_OUT",
    "GAME_LAST_PLAYED_CARD",
    "FLOW_MORE_INFO",
    "GAME_KBD_UP",
    "GAME_KBD_DOWN",
    "GAME_KBD_LEFT",
    "GAME_KBD_RIGHT",
    "GAME_KBD_FREE_LOOK_TOGGLE",
    "GAME_UP",
    "GAME_DOWN",
    "GAME_FREE_LOOK_UP",
    "GAME_FREE_LOOK_DOWN",
    "GAME_FREE_LOOK_LEFT",
    "GAME_FREE_LOOK_RIGHT",
    "GAME_START",
    "HINT_ACTIVATE",
    "MB_TOGGLE_MOVEMENT_METHOD",
    "FLOW_SWITCH_MANA_COMBINATION",
};

// Where the seat's attention is, and what acts there besides the table pass's own: the rows turn
// the hand's and the browser's cards, the table's left and right move the reticule; the controls
// that act on what the reticule rests on act only there (a creature is declared, the plane rolls
// the die, a graveyard or exile pile is browsed); a recently played card of another player is
// answered or put away.
struct Where {
    const char* name;
    std::vector<std::string> controls;
    bool creature = false; // the declarations act here
    bool declaring = true; // may be met while attackers or blockers are declared
};
const std::vector<Where> WHERE = {
    {"the hand", {"HAND_ROTATE_LEFT", "HAND_ROTATE_RIGHT"}},
    {"a creature on the table", {"GAME_LEFT", "GAME_RIGHT", "FLOW_RESET_RETICULE"}, true},
    {"a graveyard or exile pile", {"GAME_LEFT", "GAME_RIGHT", "FLOW_RESET_RETICULE", "FLOW_BROWSE_CARDS"}},
    {"the plane deck or the plane", {"GAME_LEFT", "GAME_RIGHT", "FLOW_RESET_RETICULE", "GAME_ROLL_DICE"}, false, false},
    {"the zone browser", {"HAND_ROTATE_LEFT", "HAND_ROTATE_RIGHT", "FLOW_CLOSE_BROWSER"}},
    {"a card another player played", {"FLOW_DISMISS_CARD_RECENTLY_PLAYED", "FLOW_INTERRUPT"}, false, false},
};

// The steps: each polls its own finishing controls; the declarations' own controls act on a
// creature.
struct Step {
    const char* name;
    std::vector<std::string> controls;
    std::vector<std::string> onCreature;
};
const std::vector<Step> STEPS = {
    {"the main phase", {"FLOW_FINISH_MAIN"}, {}},
    {"declaring attackers",
     {"FLOW_ATTACK_ALL", "FLOW_FINISHED_DECLARING_ATTACKERS", "FLOW_SKIP_ATTACKING"},
     {"FLOW_DECLARE_ATTACKER", "FLOW_WITHDRAW_ATTACKER"}},
    {"declaring attackers, all out",
     {"FLOW_WITHDRAW_ALL", "FLOW_FINISHED_DECLARING_ATTACKERS", "FLOW_SKIP_ATTACKING"},
     {"FLOW_DECLARE_ATTACKER", "FLOW_WITHDRAW_ATTACKER"}},
    {"declaring blockers",
     {"FLOW_FINISHED_DECLARING_BLOCKERS", "FLOW_SKIP_BLOCKING"},
     {"FLOW_DECLARE_BLOCKER", "FLOW_WITHDRAW_BLOCKER", "FLOW_CANCEL_BLOCK"}},
};

std::vector<std::string> With(std::vector<std::string> base, const std::vector<std::string>& more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// The table pass's situations: every step with every place the seat's attention can be there.
struct Situation {
    std::string name;
    std::vector<std::string> controls;
};
std::vector<Situation> TableSituations()
{
    std::vector<Situation> out;
    for (const Step& step : STEPS) {
        const bool declaring = !step.onCreature.empty();
        for (const Where& where : WHERE) {
            if (declaring && !where.declaring) continue;
            std::vector<std::string> controls = With(With(TABLE, step.controls), where.controls);
            // The reticule goes back to the hand only outside the declarations.
            if (declaring) std::erase(controls, std::string("FLOW_RESET_RETICULE"));
            if (where.creature) controls = With(controls, step.onCreature);
            out.push_back({std::string(step.name) + ", " + where.name, controls});
        }
    }
    return out;
}

// Pairs the controller reads together and orders on purpose.
const std::set<std::pair<std::string, std::string>> ORDERED = {
    // A modifier variant of the declaring key: the plain declaration is tried first and refuses a
    // creature that is already declared; the attack-all's single declaration cannot turn the same
    // press into a withdraw-all.
    {"FLOW_DECLARE_ATTACKER", "FLOW_WITHDRAW_ATTACKER"},
    {"FLOW_DECLARE_ATTACKER", "FLOW_ATTACK_ALL"},
    {"FLOW_DECLARE_ATTACKER", "FLOW_WITHDRAW_ALL"},
    {"FLOW_DECLARE_BLOCKER", "FLOW_WITHDRAW_BLOCKER"},
    // The continue button's controls: the step's own finishing control is read first and a press
    // it took is spent (continue is not read); finishing a declaration and declaring nothing are
    // one action, the second read only when the first did not trigger.
    {"FLOW_FINISH_MAIN", "FLOW_CONTINUE"},
    {"FLOW_FINISHED_DECLARING_ATTACKERS", "FLOW_CONTINUE"},
    {"FLOW_SKIP_ATTACKING", "FLOW_CONTINUE"},
    {"FLOW_FINISHED_DECLARING_ATTACKERS", "FLOW_SKIP_ATTACKING"},
    {"FLOW_FINISHED_DECLARING_BLOCKERS", "FLOW_CONTINUE"},
    {"FLOW_SKIP_BLOCKING", "FLOW_CONTINUE"},
    {"FLOW_FINISHED_DECLARING_BLOCKERS", "FLOW_SKIP_BLOCKING"},
    // The start key also answers a box or a hint; whoever takes the press sets the
    // pause-suppress flag, so that it does not also pause.
    {"MB_CANCEL", "GAME_START"},
    {"FLOW_DONT_SHOW_AGAIN", "GAME_START"},
    {"CONTEXT_MENU_CLOSE", "GAME_START"},
    {"FLOW_CANCEL_BLOCK", "GAME_START"},
    // Cancelling acts only while a blocker waits for its attacker, after the withdraw is read:
    // on the waiting blocker the withdraw lets it go first, on the attacker it does nothing.
    {"FLOW_WITHDRAW_BLOCKER", "FLOW_CANCEL_BLOCK"},
    // Taking back a target question's last choice is read first and a press it took is spent:
    // neither the browser's close nor the way back to the hand reads it. It acts only while a
    // target question of the person's is open, which no declaration step has (the declarations
    // take no activations), so the declarations' withdraws and cancel never meet it.
    {"FLOW_REMOVE_SELECTION", "FLOW_RESET_RETICULE"},
    {"FLOW_REMOVE_SELECTION", "FLOW_CLOSE_BROWSER"},
    {"FLOW_REMOVE_SELECTION", "FLOW_WITHDRAW_ATTACKER"},
    {"FLOW_REMOVE_SELECTION", "FLOW_WITHDRAW_BLOCKER"},
    {"FLOW_REMOVE_SELECTION", "FLOW_CANCEL_BLOCK"},
    // Confirming a box's selection holds its confirm.
    {"MB_CONFIRM", "MB_CONFIRM_SELECTION"},
};

bool Ordered(const std::string& a, const std::string& b) { return ORDERED.count({a, b}) != 0 || ORDERED.count({b, a}) != 0; }

TEST(ControlsFile, NoKeyOrButtonTriggersTwoControlsReadInTheSamePass)
{
    std::vector<Situation> situations = TableSituations();
    const std::vector<Situation> others = {
        {"a box of the seat",
         {"MB_UP", "MB_DOWN", "MB_LEFT", "MB_RIGHT", "FLOW_MORE_INFO_PAGE_UP", "FLOW_MORE_INFO_PAGE_DOWN", "MB_CONFIRM", "MB_MULLIGAN",
          "MB_VIEW_CARD", "MB_CONFIRM_SELECTION", "MB_FINISH_SELECTION", "HINT_ACTIVATE", "MB_CANCEL", "FLOW_MORE_INFO",
          "TOGGLE_UNDO_MENU", "GAME_START", "FLOW_SWITCH_MANA_COMBINATION", "MB_TOGGLE_MOVEMENT_METHOD"}},
        // The hint box's own keys come first; a press it does not take goes on to the table's.
        {"the hint box", {"MB_LEFT", "MB_RIGHT", "MB_CONFIRM", "FLOW_CONTINUE", "FLOW_DONT_SHOW_AGAIN", "GAME_START", "HINT_ACTIVATE"}},
        {"the combat panel",
         {"MB_LEFT", "MB_RIGHT", "FLOW_ASSIGN_DAMAGE", "FLOW_UNASSIGN_DAMAGE", "FLOW_END_DAMAGE_ASSIGNMENT", "FLOW_CONTINUE", "GAME_START",
          "HINT_ACTIVATE"}},
        {"the context menu", {"CONTEXT_MENU_UP", "CONTEXT_MENU_DOWN", "CONTEXT_MENU_SELECT", "CONTEXT_MENU_CLOSE", "GAME_START", "HINT_ACTIVATE"}},
        {"the game's end",
         {"GAME_KBD_UP", "GAME_KBD_DOWN", "GAME_KBD_LEFT", "GAME_KBD_RIGHT", "GAME_UP", "GAME_DOWN", "GAME_LEFT", "GAME_RIGHT",
          "FLOW_BROWSE_CARDS", "FLOW_CLOSE_BROWSER", "FLOW_END_GAME_MENU", "GAME_START"}},
    };
    situations.insert(situations.end(), others.begin(), others.end());
    for (const Device device : {Device::KEYS, Device::PAD}) {
        SCOPED_TRACE(device == Device::KEYS ? "the keyboard" : "the pad");
        const Bindings bindings = ReadControls(device);
        ASSERT_FALSE(bindings.empty()) << "the controls file did not read";
        for (const auto& s : situations) {
            SCOPED_TRACE(s.name);
            for (size_t i = 0; i < s.controls.size(); ++i)
                for (size_t j = i + 1; j < s.controls.size(); ++j) {
                    const std::string &a = s.controls[i], &b = s.controls[j];
                    if (Ordered(a, b) || !bindings.count(a) || !bindings.count(b)) continue;
                    for (const Combination& ca : bindings.at(a))
                        for (const Combination& cb : bindings.at(b)) {
                            std::string text;
                            for (const std::string& input : Triggers(ca, cb) ? cb : ca)
                                text += (text.empty() ? "" : "+") + input;
                            EXPECT_FALSE(Triggers(ca, cb) || Triggers(cb, ca)) << text << " triggers both " << a << " and " << b;
                        }
                }
        }
    }
}

TEST(ControlsFile, EveryStepOfADuelHasAKey)
{
    const Bindings keys = ReadControls(Device::KEYS);
    const char* needed[] = {
        "FLOW_CLOSE_MULLIGAN",
        "FLOW_MULLIGAN",
        "MB_CONFIRM",
        "MB_CANCEL",
        "FLOW_PLAY",
        "FLOW_CONTINUE",
        "FLOW_FINISH_MAIN",
        "FLOW_DECLARE_ATTACKER",
        "FLOW_WITHDRAW_ATTACKER",
        "FLOW_ATTACK_ALL",
        "FLOW_FINISHED_DECLARING_ATTACKERS",
        "FLOW_SKIP_ATTACKING",
        "FLOW_DECLARE_BLOCKER",
        "FLOW_WITHDRAW_BLOCKER",
        "FLOW_FINISHED_DECLARING_BLOCKERS",
        "FLOW_SKIP_BLOCKING",
        "FLOW_DONT_SHOW_AGAIN",
        "FLOW_ZOOM_IN",
        "FLOW_ZOOM_OUT",
        "FLOW_MORE_INFO",
        "GAME_KBD_UP",
        "GAME_KBD_DOWN",
        "GAME_KBD_LEFT",
        "GAME_KBD_RIGHT",
        "GAME_START",
        "FLOW_INTERRUPT",
        "CONTEXT_MENU_SELECT",
        "GAME_X",
        "FLOW_ASSIGN_DAMAGE",
        "FLOW_UNASSIGN_DAMAGE",
        "FLOW_END_DAMAGE_ASSIGNMENT",
    };
    for (const char* control : needed) {
        const auto found = keys.find(control);
        EXPECT_TRUE(found != keys.end() && !found->second.empty()) << control << " has no key";
    }
    // And the pad keeps a button for each of them.
    const Bindings all = ReadControls(Device::ANY);
    for (const char* control : needed) {
        if (std::string(control).rfind("GAME_KBD_", 0) == 0) continue; // the keyboard's own arrows
        const auto found = all.find(control);
        const bool pad = found != all.end() && std::any_of(found->second.begin(), found->second.end(), [](const Combination& c) {
                             return c.begin()->rfind("PC_", 0) != 0;
                         });
        EXPECT_TRUE(pad) << control << " has no pad button";
    }
}

// A combination of the pad's alone (no keyboard or mouse input in it).
bool PadOnly(const Combination& c)
{
    return std::none_of(c.begin(), c.end(), [](const std::string& i) { return i.rfind("PC_", 0) == 0; });
}

// Whatever the duel reads, in any of its passes, that the file binds at all is reached both ways:
// a key (or a click) at the keyboard and a button on the pad. Only each device's own way of moving
// the reticule and looking round is left to it (the keyboard's arrows and its free-look toggle,
// the pad's cross and sticks). The controls the game acts on are bound, each both ways.
TEST(ControlsFile, EveryBoundDuelControlHasAKeyAndAPadButton)
{
    const Bindings all = ReadControls(Device::ANY);
    const std::set<std::string> ownDevice = {"GAME_KBD_UP", "GAME_KBD_DOWN", "GAME_KBD_LEFT", "GAME_KBD_RIGHT",
                                             "GAME_UP", "GAME_DOWN", "GAME_LEFT", "GAME_RIGHT",
                                             "GAME_FREE_LOOK_UP", "GAME_FREE_LOOK_DOWN", "GAME_FREE_LOOK_LEFT", "GAME_FREE_LOOK_RIGHT",
                                             "GAME_KBD_FREE_LOOK_TOGGLE"};
    // Acted on by the controller or its seat's handlers (the zone browser's pile case, its close,
    // the reticule's way back to the hand, free look, the card menu, a target question's finish).
    const std::vector<std::string> acted = {"FLOW_BROWSE_CARDS", "FLOW_CLOSE_BROWSER", "FLOW_RESET_RETICULE", "FLOW_FINISH_SELECTION", "FLOW_REMOVE_SELECTION",
                                            "FLOW_END_GAME_MENU",
                                            "GAME_FREE_LOOK_UP", "GAME_FREE_LOOK_DOWN", "GAME_FREE_LOOK_LEFT",
                                            "GAME_FREE_LOOK_RIGHT", "GAME_KBD_FREE_LOOK_TOGGLE", "GAME_X"};
    for (const std::string& control : acted) {
        const auto found = all.find(control);
        EXPECT_TRUE(found != all.end() && !found->second.empty()) << control << " has no binding";
    }
    std::set<std::string> read(TABLE.begin(), TABLE.end());
    for (const Where& where : WHERE) read.insert(where.controls.begin(), where.controls.end());
    for (const Step& step : STEPS) {
        read.insert(step.controls.begin(), step.controls.end());
        read.insert(step.onCreature.begin(), step.onCreature.end());
    }
    for (const char* more :
         {"FLOW_CHOOSE_ATTACKER", "FLOW_CHOOSE_BLOCKER", "FLOW_CANCEL_BLOCK", "MB_UP", "MB_DOWN", "MB_LEFT", "MB_RIGHT",
          "FLOW_MORE_INFO_PAGE_UP", "FLOW_MORE_INFO_PAGE_DOWN", "MB_CONFIRM", "MB_CANCEL", "MB_BACK", "MB_HIDE_INFO", "MB_MULLIGAN",
          "MB_VIEW_CARD", "MB_CONFIRM_SELECTION", "MB_FINISH_SELECTION", "FLOW_DONT_SHOW_AGAIN", "FLOW_ASSIGN_DAMAGE",
          "FLOW_UNASSIGN_DAMAGE", "FLOW_END_DAMAGE_ASSIGNMENT", "FLOW_CANCEL_QUERY", "CONTEXT_MENU_UP", "CONTEXT_MENU_DOWN",
          "CONTEXT_MENU_SELECT", "CONTEXT_MENU_CLOSE", "FLOW_MULLIGAN", "FLOW_CLOSE_MULLIGAN", "PAUSE_GAME", "FLOW_END_GAME_MENU"})
        read.insert(more);
    size_t checked = 0;
    for (const std::string& control : read) {
        const auto found = all.find(control);
        if (found == all.end() || found->second.empty() || ownDevice.count(control)) continue;
        ++checked;
        const auto& combinations = found->second;
        EXPECT_TRUE(std::any_of(combinations.begin(), combinations.end(), [](const Combination& c) { return !PadOnly(c); }))
            << control << " is the pad's alone";
        EXPECT_TRUE(std::any_of(combinations.begin(), combinations.end(), PadOnly)) << control << " has no pad button";
    }
    EXPECT_GT(checked, 45u) << "the controls file did not read";
}

} // namespace
