/*
 * Turns mapping text into per-player bindings from named controls to keys, mouse and pad inputs,
 * and answers whether a control is triggered, repeating or down, or how far it is pushed. Loading
 * parses a control's lines into combinations in s_table; overrides then replace player 0's, and
 * setters change those of one player. Button queries read a flat copy of that table joined with
 * the player-to-device assignment, so code that changes either must call MarkChanged. A match also
 * records the last player, that player's active device and the matching combination. Analog values
 * walk the table directly.
 */
#include "engine/input/ControlMappings.h"

#include "engine/data/File.h"
#include "engine/data/TextScript.h"
#include "engine/input/InputDevice.h"
#include "engine/input/InputNames.h"
#include "engine/input/Keyboard.h"
#include "engine/input/Mouse.h"
#include "engine/system/Console.h"
#include "engine/system/FatalError.h"
#include "engine/system/Log.h"
#include "engine/system/Strings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// One resolved input name. row indexes the input name table and gives the text back for saving;
// kind picks the player's device slot; code is a control number on that device, or -1 for the
// any-key binding. For keys and mouse buttons the code is the index RegisterKey returned, not the
// key's own code.
struct Binding {
    int32_t row = -1;
    int32_t kind = 0;
    int32_t code = 0;
};
// The bindings live in the combination itself: a query walks thousands of them per frame, and
// one allocation per combination would cost a pointer chase each.
class BindingList {
public:
    bool empty() const { return m_count == 0; }
    size_t size() const { return size_t(m_count); }
    const Binding* begin() const { return m_items; }
    const Binding* end() const { return m_items + m_count; }
    const Binding& front() const { return m_items[0]; }
    const Binding& back() const { return m_items[m_count - 1]; }
    void clear() { m_count = 0; }
    // Returns false and leaves the list unchanged once QV_OVERRIDE_MAX_NAMES bindings are held.
    bool push_back(const Binding& b)
    {
        if (m_count >= QV_OVERRIDE_MAX_NAMES) return false;
        m_items[m_count++] = b;
        return true;
    }

private:
    int m_count = 0;
    Binding m_items[QV_OVERRIDE_MAX_NAMES];
};
// Bindings that must all hold at once. An empty combination keeps its index but matches nothing.
struct Combination {
    BindingList bindings;
};
struct PlayerControl {
    // Index of the combination that last answered a query, -1 before the first. A query that finds
    // nothing leaves it standing.
    int matched = -1;
    std::vector<Combination> combinations;
};
// The any-key latch belongs to the control, not to each player's copy of the binding: a query for
// any player must answer once per press, not once per player that shares the keyboard.
struct ControlEntry {
    std::array<PlayerControl, QV_CONTROL_PLAYERS> players;
    bool anyLatched = false;
};

// s_names, s_table and s_marks are sized together by the load and cleared together at shutdown, so
// an index that passes ValidControl fits all three.
std::vector<std::string> s_names;
std::vector<ControlEntry> s_table;
std::vector<uint8_t> s_marks; // the forced menu controls
bool s_forcedReset = false;
int s_playerCount = 0;
// Device record per player and binding kind, -1 for an empty slot. A binding's kind is used
// directly as the slot index.
int s_playerDevice[QV_CONTROL_PLAYERS][QV_DEVICE_SLOTS];
uint8_t s_remap[QV_CONTROL_PLAYERS][QV_INPUT_MAX_CONTROLS];
bool s_used[QV_CONTROL_PLAYERS] = {};
// Device record behind each player's last match, -1 before one; qv_Control_SetPlayerActiveDevice
// can overwrite it.
int s_active[QV_CONTROL_PLAYERS];
// Slot 0 at -1 means that nobody has taken control yet: the first any-player match claims it, and
// so does a pad press found by qv_Control_FindPressedControl. Queries for player -2 read this
// slot.
int s_controllers[4] = {-1, QV_PLAYER_NONE, QV_PLAYER_NONE, QV_PLAYER_NONE};
int s_savedControllers[4] = {QV_PLAYER_NONE, QV_PLAYER_NONE, QV_PLAYER_NONE, QV_PLAYER_NONE};
int s_lastPlayer = -1;
bool s_changed = false;
bool s_perPlayerKeyboard = true;
// Key codes in registration order. The position is the control bit the key gets on the keyboard
// record, so entries must not move while bindings refer to them.
int s_registered[QV_CONTROL_MAX_KEYS];
int s_registeredCount = 0;
qvControlLineHook s_lineHook = nullptr;

// Static storage starts as zero, and 0 is a valid device record, so empty slots have to be written
// as -1 before the first query.
struct TablesInit {
    TablesInit()
    {
        for (auto& row : s_playerDevice)
            for (int& d : row) d = -1;
        for (int& a : s_active) a = -1;
        for (auto& r : s_remap)
            for (int i = 0; i < QV_INPUT_MAX_CONTROLS; ++i) r[i] = uint8_t(i);
    }
} s_tablesInit;

// The load skips lines that start with one of these, so one mapping text can hold lines for
// several platforms.
const char* const kOtherPlatforms[] = {"GC_", "XBOX_", "X360_", "PS2_", "PSP_", "WII_", "IOS_"};

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && qv_StrEqualsNoCaseAscii(text.substr(0, prefix.size()), prefix);
}

// Cuts a line at its commas and trims blanks around each part, so "A, B ,,C" gives "A", "B", ""
// and "C". Parts past maxNames are dropped, and an empty line gives one empty name, not an empty
// list.
std::vector<std::string> Split(std::string_view line, size_t maxNames)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (out.size() < maxNames) {
        size_t comma = line.find(',', start);
        std::string_view part = line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t' || part.back() == '\r')) part.remove_suffix(1);
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
        out.emplace_back(part);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

int LineOf(const qvTextScript* script)
{
    int line = 1;
    for (size_t i = 0; i < script->lineStart && i < script->size; ++i)
        if (qv_Script_ByteAt(script, i) == '\n') ++line;
    return line;
}

// A key registered for the mappings: the keyboard control that follows it, or -1 when all 128
// registrations are taken.
int RegisterKey(int code)
{
    // A key used by several controls shares one registration, so the limit counts different keys,
    // not bindings. Reloading the mappings keeps the registrations; shutdown drops them.
    for (int i = 0; i < s_registeredCount; ++i)
        if (s_registered[i] == code) return i;
    if (s_registeredCount >= QV_CONTROL_MAX_KEYS) return -1;
    int index = s_registeredCount++;
    s_registered[index] = code;
    qv_Keyboard_SetListKey(index, code);
    return index;
}

enum class Resolve { Ok,
                     UnknownName,
                     TooManyKeys };

// Turns names into bindings, stopping at the first one that fails and giving it back in failed. On
// failure out may hold the names before it, so callers discard it; keys registered for those names
// stay registered. Names past QV_OVERRIDE_MAX_NAMES are ignored without an error.
Resolve ResolveNames(const std::vector<std::string>& names, Combination& out, std::string& failed)
{
    out.bindings.clear();
    const qvInputName* rows = qv_InputNames();
    for (const std::string& name : names) {
        int row = qv_InputNames_Find(name);
        if (row < 0) {
            failed = name;
            return Resolve::UnknownName;
        }
        if (out.bindings.size() >= size_t(QV_OVERRIDE_MAX_NAMES)) break;
        Binding b;
        b.row = row;
        b.kind = rows[row].kind;
        // The kind indexes s_playerDevice later without another check, so one outside the slots
        // must not get into a binding.
        if (b.kind < 0 || b.kind > QV_INPUT_MOUSE_KEY) {
            QV_FATAL("Whoops!", "Didnt expect to get here");
            return Resolve::UnknownName;
        }
        if (b.kind == QV_INPUT_KEY || b.kind == QV_INPUT_MOUSE_KEY) {
            // A key row with a negative code is the any-key binding. It stands for no single key
            // and takes no registration.
            if (rows[row].code < 0) {
                b.code = -1;
            } else {
                b.code = RegisterKey(rows[row].code);
                if (b.code < 0) {
                    failed = name;
                    return Resolve::TooManyKeys;
                }
            }
        } else {
            b.code = rows[row].code;
        }
        out.bindings.push_back(b);
    }
    return Resolve::Ok;
}

void LogDropped(const qvTextScript* script, Resolve why, const std::string& name)
{
    const char* file = script && !script->name.empty() ? script->name.c_str() : "(controls)";
    int line = script ? LineOf(script) : 0;
    if (why == Resolve::TooManyKeys)
        qv_ScriptLog_Printf("Controls: %s line %d: \"%s\" needs a key beyond the %d that can be mapped; line dropped", file, line, name.c_str(), QV_CONTROL_MAX_KEYS);
    else
        qv_ScriptLog_Printf("Controls: %s line %d: unknown input name \"%s\"; line dropped", file, line, name.c_str());
}

bool ValidControl(int control) { return control >= 0 && control < int(s_table.size()); }

// ---- binding states ------------------------------------------------------------------------------
// Queries read a compact copy of the table: every (control, player) names a run of combinations,
// every combination a run of two-byte bindings, all in two flat arrays. A frame asks for hundreds
// of controls for every player; walking the table itself would chase a heap block per player and
// control. Any change of the table marks the copy stale; the next query rebuilds it.
// A binding resolved for its player: the device record and the control bit to test.
struct FlatBinding {
    int8_t record; // -1: the player has no device of the binding's kind
    uint8_t bit;
    bool anyKey;
};
struct FlatCombination {
    uint32_t first; // into s_flatBindings
    uint8_t count;
    int8_t lastKind; // the kind of the last binding: the player's active device after a match
};
struct FlatEntry {
    uint32_t first; // into s_flatCombinations
    uint32_t count;
};
std::vector<FlatBinding> s_flatBindings;
std::vector<FlatCombination> s_flatCombinations;
std::vector<FlatEntry> s_flatEntries; // control * 16 + player
// Per control, the combinations that can match at all (every binding has its device), in player
// order and then combination order: what a query for any player walks.
struct LiveCombination {
    uint32_t combination; // into s_flatCombinations
    uint8_t player;
    uint8_t index; // the combination's index for its player
    bool single;   // one binding of a key or control (not any-key): tested from here directly
    uint8_t bit;   // for a single binding
    int8_t record; // for a single binding
};
std::vector<LiveCombination> s_live;
std::vector<FlatEntry> s_liveEntries; // per control, into s_live
bool s_flatDirty = true;
bool s_anyKeyBound = false; // some combination holds the any-key binding

// Marks the flat copy stale. This is separate from s_changed, which callers set and clear
// themselves.
void MarkChanged() { s_flatDirty = true; }

// The mask keeps the index within 0 to 127. The remap is filled as identity at start and at each
// load, so code 5 then reads bit 5.
int CodeOf(int code, int player) { return s_remap[player][code & 127]; }

// Rebuilds all flat arrays in one pass, by control, then player, then combination. Entries hold a
// start index and a count instead of pointers, because the arrays still grow while they are
// filled. With 16 players, control 3 and player 2 land in s_flatEntries at 3 * 16 + 2 = 50.
void BuildFlat()
{
    s_flatBindings.clear();
    s_flatCombinations.clear();
    s_flatEntries.assign(s_table.size() * QV_CONTROL_PLAYERS, FlatEntry{0, 0});
    s_live.clear();
    s_liveEntries.assign(s_table.size(), FlatEntry{0, 0});
    for (size_t c = 0; c < s_table.size(); ++c) {
        s_liveEntries[c].first = uint32_t(s_live.size());
        for (int p = 0; p < QV_CONTROL_PLAYERS; ++p) {
            FlatEntry& e = s_flatEntries[c * QV_CONTROL_PLAYERS + size_t(p)];
            e.first = uint32_t(s_flatCombinations.size());
            for (const Combination& combination : s_table[c].players[size_t(p)].combinations) {
                FlatCombination fc{uint32_t(s_flatBindings.size()), uint8_t(combination.bindings.size()), -1};
                bool live = true;
                for (const Binding& b : combination.bindings) {
                    int record = s_playerDevice[p][b.kind];
                    // A record outside the device table becomes -1 here, so the queries can index
                    // the devices after a sign test at most.
                    if (record < 0 || record >= QV_INPUT_MAX_DEVICES) record = -1;
                    s_flatBindings.push_back(FlatBinding{int8_t(record), uint8_t(b.code < 0 ? 0 : CodeOf(b.code, p)), b.code < 0});
                    fc.lastKind = int8_t(b.kind);
                    live = live && record >= 0;
                }
                // Empty combinations, and those with a binding that has no device, stay out of
                // s_live. They still go into s_flatCombinations below, so a position there minus
                // e.first remains the combination's index in s_table, which is what OnMatch
                // stores.
                if (live && fc.count > 0) {
                    const FlatBinding& b0 = s_flatBindings[fc.first];
                    s_live.push_back(LiveCombination{uint32_t(s_flatCombinations.size()), uint8_t(p),
                                                     uint8_t(s_flatCombinations.size() - e.first),
                                                     fc.count == 1 && !b0.anyKey, b0.bit, b0.record});
                }
                s_flatCombinations.push_back(fc);
            }
            e.count = uint32_t(s_flatCombinations.size()) - e.first;
        }
        s_liveEntries[c].count = uint32_t(s_live.size()) - s_liveEntries[c].first;
    }
    // Lets qv_Control_IsPlayerIdle skip asking the keyboard when no combination could answer to an
    // arbitrary key.
    s_anyKeyBound = std::any_of(s_flatBindings.begin(), s_flatBindings.end(), [](const FlatBinding& b) { return b.anyKey; });
    s_flatDirty = false;
}

// The device in the player's slot for this kind, or null when the slot is empty, out of range or
// names a record whose type is QV_DEVICE_NONE.
qvInputDevice* DeviceOf(int kind, int player)
{
    int record = s_playerDevice[player][kind];
    if (record < 0 || record >= QV_INPUT_MAX_DEVICES) return nullptr;
    qvInputDevice& d = qv_Input_Devices()[record];
    return d.type == QV_DEVICE_NONE ? nullptr : &d;
}

// The any-key binding: true for the first query after a key went down, until no key is down.
bool AnyKeyPressed(bool& latched)
{
    if (!qv_Keyboard_AnyKeyDownThroughConsole()) {
        latched = false;
        return false;
    }
    if (latched) return false;
    latched = true;
    return true;
}

// Analog value of one binding. exists tells a missing device from one resting at 0; an any-key
// binding has no value and gives 0 even when its device exists.
float BindingValue(const Binding& b, int player, bool& exists)
{
    qvInputDevice* d = DeviceOf(b.kind, player);
    exists = d != nullptr;
    if (!d || b.code < 0) return 0.0f;
    float v = d->value[CodeOf(b.code, player)];
    // Mouse values count half, and reading one also recentres the cursor, so a value query on a
    // mouse binding has a side effect.
    if (d->type == QV_DEVICE_MOUSE) {
        v *= 0.5f;
        qv_Mouse_CentreCursor();
    }
    return v;
}

enum class Query { Triggered,
                   Repeated,
                   Down };

// Tests one combination: every binding must have a device and be down, or repeating for Repeated.
// Triggered also wants at least one binding newly pressed, so with two keys bound, holding the
// first and then pressing the second triggers, in either order. For Repeated and Down, an any-key
// binding passes for as long as some key is held.
template <Query q>
bool Matches(const FlatCombination& c, const qvInputDevice* devices, bool& latched)
{
    if (c.count == 0) return false;
    const FlatBinding* bindings = s_flatBindings.data() + c.first;
    bool pressed = false, anyKey = false;
    for (int i = 0; i < c.count; ++i) {
        const FlatBinding& b = bindings[i];
        if (b.record < 0) return false;
        const qvInputDevice& d = devices[b.record];
        if (b.anyKey) {
            // With no key down the latch opens again, so the next press can trigger.
            if (!qv_Keyboard_AnyKeyDownThroughConsole()) {
                latched = false;
                return false;
            }
            anyKey = true;
            continue;
        }
        int bit = b.bit;
        if constexpr (q == Query::Repeated) {
            if (!d.repeat.Test(bit)) return false;
        } else {
            if (!d.current.Test(bit)) return false;
            if constexpr (q == Query::Triggered) pressed = pressed || d.pressed.Test(bit);
        }
    }
    // Triggered needs one binding pressed this frame; the any-key latch is asked only once every
    // binding is down.
    if (q != Query::Triggered || pressed) return true;
    // AnyKeyPressed closes the latch, so asking it earlier would spend the press on a combination
    // whose other bindings are not down.
    return anyKey && AnyKeyPressed(latched);
}

// Records a match and makes the answer. The result is the player plus one, so that 0 can mean no
// match: player 0 answers 1. The active device comes from the last binding, so a combination that
// ends in a mouse button makes the keyboard or mouse record in that slot active.
int OnMatch(ControlEntry& entry, int player, int index, const FlatCombination& c)
{
    entry.players[size_t(player)].matched = index;
    s_lastPlayer = player;
    s_used[player] = true;
    s_active[player] = s_playerDevice[player][c.lastKind];
    return player + 1;
}

// Walks one player's combinations in table order, and the first match answers. This list includes
// empty and deviceless ones, which Matches turns down, so k is the index in s_table.
template <Query q>
int QueryPlayer(int control, int player)
{
    if (s_flatDirty) BuildFlat();
    ControlEntry& entry = s_table[size_t(control)];
    const qvInputDevice* devices = qv_Input_Devices();
    const FlatEntry& e = s_flatEntries[size_t(control) * QV_CONTROL_PLAYERS + size_t(player)];
    for (uint32_t k = 0; k < e.count; ++k) {
        const FlatCombination& c = s_flatCombinations[e.first + k];
        if (Matches<q>(c, devices, entry.anyLatched)) return OnMatch(entry, player, int(k), c);
    }
    return 0;
}

// Any player: the players from 0 to 15, the first match answers.
template <Query q>
int QueryAnyPlayer(int control)
{
    if (s_flatDirty) BuildFlat();
    ControlEntry& entry = s_table[size_t(control)];
    const qvInputDevice* devices = qv_Input_Devices();
    const FlatEntry& e = s_liveEntries[size_t(control)];
    for (uint32_t i = 0; i < e.count; ++i) {
        const LiveCombination& l = s_live[e.first + i];
        // Most of the saving is here: a lone key or button is tested without touching the binding
        // arrays. The rule must stay the same as in Matches, where Triggered needs the bit both
        // down and newly pressed.
        if (l.single) {
            const qvInputDevice& d = devices[l.record];
            bool match;
            if constexpr (q == Query::Repeated) match = d.repeat.Test(l.bit);
            else if constexpr (q == Query::Down) match = d.current.Test(l.bit);
            else match = d.current.Test(l.bit) && d.pressed.Test(l.bit);
            if (!match) continue;
        } else if (!Matches<q>(s_flatCombinations[l.combination], devices, entry.anyLatched)) {
            continue;
        }
        return OnMatch(entry, l.player, l.index, s_flatCombinations[l.combination]);
    }
    return 0;
}

bool HasAnyDevice(int player)
{
    // The sign bit survives the AND only when every slot is empty (-1).
    const int* d = s_playerDevice[player];
    return (d[0] & d[1] & d[2] & d[3] & d[4]) >= 0;
}

// Common entry of the three button queries. Player -1 asks all players, -2 whoever holds
// controller slot 0, and 0 up to QV_CONTROL_PLAYERS - 1 one player. The answer is the matching
// player plus one, or 0 for no match and for a bad control or player.
template <Query q>
int RunQuery(int control, int player)
{
    if (!ValidControl(control)) return 0;
    // Pressed and held read as nothing while the console takes the keys.
    if (q != Query::Repeated && qvConsoleInputOpen.load(std::memory_order_relaxed)) return 0;
    // Must come before the -1 test: while slot 0 is unclaimed it holds -1, and the query then goes
    // on as one for any player.
    if (player == -2) player = s_controllers[0];
    if (player == -1) {
        int answer = QueryAnyPlayer<q>(control);
        // The first player to match an any-player query takes slot 0. The answer is one too high
        // for a player index, hence the subtraction.
        if (answer && s_controllers[0] == -1) s_controllers[0] = answer - 1;
        return answer;
    }
    if (player < 0 || player >= QV_CONTROL_PLAYERS || !HasAnyDevice(player)) return 0;
    return QueryPlayer<q>(control, player);
}

// The strongest input wins, with its sign kept: -0.8 beats 0.5. On a tie the earlier combination
// stays. A combination's value comes from its first binding; the others are not looked at.
float PlayerValue(int control, int player)
{
    float best = 0.0f;
    for (const Combination& c : s_table[size_t(control)].players[size_t(player)].combinations) {
        if (c.bindings.empty()) continue;
        bool exists = false;
        float v = BindingValue(c.bindings.front(), player, exists);
        if (exists && std::fabs(v) > std::fabs(best)) best = v;
    }
    return best;
}

int FirstKeyboardRecord()
{
    qvInputDevice* devices = qv_Input_Devices();
    for (int r = 0; r < QV_INPUT_MAX_DEVICES; ++r)
        if (devices[r].type == QV_DEVICE_KEYBOARD) return r;
    return -1;
}

} // namespace

// ---- loading and saving --------------------------------------------------------------------------

int qv_Control_LoadMappings(qvTextScript* script, const std::vector<std::string>& controlNames)
{
    // Fills the table for the given controls and closes the script; a null script returns -1 and
    // leaves the table alone. Each load starts over: overrides, marks, active devices and the
    // remap are reset, and devices are assigned anew, which replaces assignments made through
    // qv_Control_SetPlayerDevice.
    MarkChanged();
    if (!script) return -1;
    s_names = controlNames;
    s_table.assign(s_names.size(), ControlEntry{});
    s_marks.assign(s_names.size(), 0);
    for (int& a : s_active) a = -1;
    qv_Control_AssignDevices();
    for (auto& r : s_remap)
        for (int i = 0; i < QV_INPUT_MAX_CONTROLS; ++i) r[i] = uint8_t(i);
    s_playerCount = QV_CONTROL_PLAYERS;

    for (size_t control = 0; control < s_names.size(); ++control) {
        // Searching from the top for each control lets the sections stand in an order other than
        // that of controlNames. A control without a section keeps no combinations.
        script->position = 0;
        std::string header = "[" + s_names[control] + "]";
        if (!qv_Script_FindKeyword(script, header.c_str(), "}")) continue;
        std::vector<Combination> combinations;
        while (const char* raw = qv_Script_ReadRaw(script)) {
            std::string_view line(raw);
            bool otherPlatform = false;
            for (const char* prefix : kOtherPlatforms) otherPlatform = otherPlatform || StartsWithNoCase(line, prefix);
            if (otherPlatform) continue;
            if (combinations.size() >= QV_CONTROL_MAX_COMBINATIONS) continue;
            // The hook sees the line before its names are resolved, so it also hears of lines that
            // are then dropped. A dropped line uses up no index, so the next line is reported with
            // the same one.
            if (s_lineHook) s_lineHook(int(control), int(combinations.size()), raw);
            Combination c;
            std::string failed;
            Resolve r = ResolveNames(Split(line, QV_CONTROL_MAX_BINDINGS), c, failed);
            if (r != Resolve::Ok) {
                LogDropped(script, r, failed);
                continue;
            }
            combinations.push_back(std::move(c));
        }
        // Each player gets a copy of the same combinations; which of them can match depends on the
        // devices assigned to that player.
        for (PlayerControl& pc : s_table[control].players) pc.combinations = combinations;
    }
    qv_Script_Close(script);
    for (bool& u : s_used) u = false;
    return s_playerCount;
}

void qv_Control_ApplyOverrides(qvTextScript* script)
{
    // Replaces player 0's combinations for the controls the script names; other players and
    // unnamed controls keep theirs. The script stays open for the caller to close.
    MarkChanged();
    if (!script) return;
    std::string section;
    while (qv_Script_ReadSection(script, section)) {
        int control = qv_Control_FindControl(section.c_str());
        if (control < 0) continue;
        std::vector<std::string> lines;
        while (const char* raw = qv_Script_ReadRaw(script)) {
            // Lines past the limit are still read, so the script stands behind them when the next
            // section is looked for.
            if (int(lines.size()) < QV_OVERRIDE_MAX_LINES) lines.emplace_back(raw);
        }
        // Shrinking to 0 first throws the old combinations away. A single resize would keep them,
        // and a line dropped below would leave the old binding in force at its index.
        qv_Control_ResizeCombinations(control, 0, 0);
        qv_Control_ResizeCombinations(control, 0, int(lines.size()));
        for (size_t k = 0; k < lines.size(); ++k) {
            std::vector<std::string> names = Split(lines[k], QV_OVERRIDE_MAX_NAMES);
            std::vector<const char*> pointers;
            for (const std::string& n : names) pointers.push_back(n.c_str());
            Combination c;
            std::string failed;
            Resolve r = ResolveNames(names, c, failed);
            if (r != Resolve::Ok) {
                LogDropped(script, r, failed);
                // Unlike in the load, a dropped line leaves an empty combination at its index, so
                // later lines do not move up.
                continue;
            }
            if (s_lineHook) s_lineHook(control, int(k), lines[k].c_str());
            s_table[size_t(control)].players[0].combinations[k] = std::move(c);
        }
    }
}

// Returns 20 when there is no such file, which leaves the mappings as they are, and 0 once the
// overrides were applied.
int qv_Control_LoadMouseOverrides()
{
    qvTextScript* script = qv_Script_Open("controls_mouse.txt");
    if (!script) return 20;
    qv_Control_ApplyOverrides(script);
    qv_Script_Close(script);
    return 0;
}

// Writes a "[name]" section for each control with one line per combination of this player; an
// empty combination becomes an empty line. Returns 30 for a bad argument, otherwise the result of
// the file write.
int qv_Control_SaveMappings(const char* fileName, int player)
{
    if (!fileName || player < 0 || player >= QV_CONTROL_PLAYERS) return 30;
    std::string text;
    for (size_t control = 0; control < s_table.size(); ++control) {
        text += "\n[" + s_names[control] + "]\n";
        const PlayerControl& pc = s_table[control].players[size_t(player)];
        for (size_t k = 0; k < pc.combinations.size(); ++k) text += qv_Control_CombinationText(int(control), player, int(k)) + "\n";
    }
    return qv_File_WriteAtomic(fileName, text.data(), text.size());
}

// Sets one combination of one player, growing the list with empty ones if needed: setting index 3
// in a list of 1 makes it 4 long. A null entry in names counts as an empty name, names past
// QV_OVERRIDE_MAX_NAMES are ignored, and count 0 stores an empty combination.
bool qv_Control_SetCombination(int control, int combination, int count, const char* const* names, int player)
{
    MarkChanged();
    if (!ValidControl(control) || player < 0 || player >= QV_CONTROL_PLAYERS || combination < 0 || count < 0 || (count > 0 && !names)) return false;
    PlayerControl& pc = s_table[size_t(control)].players[size_t(player)];
    if (int(pc.combinations.size()) < combination + 1) pc.combinations.resize(size_t(combination) + 1);
    std::vector<std::string> list;
    std::string text;
    for (int i = 0; i < count && i < QV_OVERRIDE_MAX_NAMES; ++i) {
        list.emplace_back(names[i] ? names[i] : "");
        text += (i ? "," : "") + list.back();
    }
    if (s_lineHook) s_lineHook(control, combination, text.c_str());
    Combination c;
    std::string failed;
    Resolve r = ResolveNames(list, c, failed);
    if (r != Resolve::Ok) {
        LogDropped(nullptr, r, failed);
        // On failure the slot is emptied, so the earlier binding does not survive a rejected
        // change.
        pc.combinations[size_t(combination)] = Combination{};
        return false;
    }
    pc.combinations[size_t(combination)] = std::move(c);
    return true;
}

// Gives every player count empty combinations for this control, dropping what was there.
void qv_Control_ResetCombinations(int control, int count)
{
    MarkChanged();
    if (!ValidControl(control) || count < 0) return;
    for (PlayerControl& pc : s_table[size_t(control)].players) pc.combinations.assign(size_t(count), Combination{});
}

// Changes one player's list length. Growing adds empty combinations at the end; shrinking drops
// the last ones and keeps the rest.
void qv_Control_ResizeCombinations(int control, int player, int count)
{
    MarkChanged();
    if (!ValidControl(control) || player < 0 || player >= QV_CONTROL_PLAYERS || count < 0) return;
    s_table[size_t(control)].players[size_t(player)].combinations.resize(size_t(count));
}

// The table and the key registrations go together, since bindings hold registration indices that
// would point to other keys once counting starts again. Device assignments, controller slots and
// the line hook stay.
void qv_Control_Shutdown()
{
    MarkChanged();
    s_table.clear();
    s_marks.clear();
    s_forcedReset = false;
    s_names.clear();
    s_playerCount = 0;
    s_registeredCount = 0;
    qv_Keyboard_ResetListKeys();
}

void qv_Control_InstallLineHook(qvControlLineHook hook) { s_lineHook = hook; }

// ---- queries ---------------------------------------------------------------------------------------

int qv_Control_IsTriggered(int control, int player) { return RunQuery<Query::Triggered>(control, player); }
int qv_Control_IsRepeated(int control, int player) { return RunQuery<Query::Repeated>(control, player); }
int qv_Control_IsDown(int control, int player) { return RunQuery<Query::Down>(control, player); }

// Analog query, with the same meaning of players -1 and -2 as the button queries. It neither
// claims controller slot 0 nor records a match.
float qv_Control_GetValue(int control, int player)
{
    if (!ValidControl(control)) return 0.0f;
    if (player == -2) player = s_controllers[0];
    if (player == -1) {
        float sum = 0.0f;
        for (int p = 0; p < QV_CONTROL_PLAYERS; ++p) sum += PlayerValue(control, p);
        // Several players may push the same control, so the sum is kept within [-1, 1]: 0.7 and
        // 0.6 give 1, while 0.7 and -0.6 nearly cancel out.
        return sum < -1.0f ? -1.0f : (sum > 1.0f ? 1.0f : sum);
    }
    if (player < 0 || player >= QV_CONTROL_PLAYERS) return 0.0f;
    return PlayerValue(control, player);
}

// True when none of the player's devices has a bit down, pressed or repeating, which lets a caller
// skip the single queries. A player out of range counts as idle.
bool qv_Control_IsPlayerIdle(int player)
{
    // While the console takes the keys the triggered and down queries answer nothing.
    if (player < 0 || player >= QV_CONTROL_PLAYERS || qvConsoleInputOpen.load(std::memory_order_relaxed)) return true;
    // s_anyKeyBound below is worked out by BuildFlat, so a stale copy has to be rebuilt first.
    if (s_flatDirty) BuildFlat();
    const qvInputDevice* devices = qv_Input_Devices();
    bool keyboard = false;
    for (int kind = 0; kind < QV_DEVICE_SLOTS; ++kind) {
        const int record = s_playerDevice[player][kind];
        if (record < 0 || record >= QV_INPUT_MAX_DEVICES) continue;
        const qvInputDevice& d = devices[record];
        if (d.type == QV_DEVICE_NONE) continue;
        keyboard = keyboard || d.type == QV_DEVICE_KEYBOARD;
        for (int w = 0; w < 4; ++w)
            if (d.current.w[w] | d.pressed.w[w] | d.repeat.w[w]) return false;
    }
    // A key with no control bit of its own still answers an any-key binding.
    return !keyboard || !s_anyKeyBound || !qv_Keyboard_AnyKeyDownThroughConsole();
}

// Finds the first input in name table order that was just pressed, for instance to bind it to a
// control. name and row are written on success and left alone otherwise. Mouse axes and sensors
// are passed over.
bool qv_Control_FindPressedControl(std::string& name, int& row)
{
    const qvInputName* rows = qv_InputNames();
    qvKeyEntry* keys = qv_Keyboard_KeyTable();
    qvInputDevice* devices = qv_Input_Devices();
    for (int i = 0; i < QV_INPUT_NAME_COUNT; ++i) {
        const qvInputName& r = rows[i];
        if (r.kind == QV_INPUT_KEY || r.kind == QV_INPUT_MOUSE_KEY) {
            // Keys are looked up by their own code in the key table, not by control bit, because a
            // key that no mapping uses yet has no bit.
            if (r.code < 0 || !keys || qvConsoleInputOpen.load()) continue;
            if (!(keys[r.code].flags & QV_KEY_PRESSED)) continue;
        } else if (r.kind == QV_INPUT_PAD) {
            size_t length = std::strlen(r.name);
            // Pad names ending in _X or _Y are left out, so moving such an input is not reported
            // as a press.
            if (length >= 6 && (qv_StrEndsWithNoCaseAscii(r.name, "_X") || qv_StrEndsWithNoCaseAscii(r.name, "_Y"))) continue;
            int found = -1;
            for (int p = 0; p < QV_CONTROL_PLAYERS && found < 0; ++p) {
                int record = s_playerDevice[p][QV_INPUT_PAD];
                if (record < 0 || devices[record].type == QV_DEVICE_KEYBOARD || devices[record].type == QV_DEVICE_NONE) continue;
                if (devices[record].current.Test(r.code) && devices[record].pressed.Test(r.code)) found = p;
            }
            if (found < 0) continue;
            // A pad press found here claims controller slot 0 if it is still open, as a matching
            // any-player query does.
            if (s_controllers[0] == -1) s_controllers[0] = found;
        } else {
            continue;
        }
        name = r.name;
        row = i;
        return true;
    }
    return false;
}

// Looks up an input name, not a control name. An unknown or null name returns -1 and leaves kind
// unchanged; otherwise the result is the code from the table, which for a key is the key's own
// code and not its registration.
int qv_Control_FindByName(const char* name, int& kind)
{
    int row = name ? qv_InputNames_Find(name) : -1;
    if (row < 0) return -1;
    kind = qv_InputNames()[row].kind;
    return qv_InputNames()[row].code;
}

// ---- devices and players -----------------------------------------------------------------------------

void qv_Control_AssignDevices()
{
    // Hands out the device records in order, after clearing all slots. Take keyboard, mouse and
    // pad as records 0, 1 and 2. With s_perPlayerKeyboard on, they go to players 0, 1 and 2, and
    // player 1 gets the keyboard's key slots along with the mouse. With it off, player 0 gets all
    // three, because keyboard and mouse do not advance p.
    MarkChanged();
    for (auto& row : s_playerDevice)
        for (int& d : row) d = -1;
    qvInputDevice* devices = qv_Input_Devices();
    int p = 0, lastKeyboard = -1;
    for (int r = 0; r < QV_INPUT_MAX_DEVICES && p < QV_CONTROL_PLAYERS; ++r) {
        int type = devices[r].type;
        // Types above QV_DEVICE_MOUSE are handled as pads. One record serves both the pad and the
        // sensor slot.
        if (type > QV_DEVICE_MOUSE) {
            s_playerDevice[p][QV_INPUT_PAD] = r;
            s_playerDevice[p][QV_INPUT_SENSOR] = r;
            ++p;
        } else if (type == QV_DEVICE_KEYBOARD) {
            lastKeyboard = r;
            int q = s_perPlayerKeyboard ? p : 0;
            s_playerDevice[q][QV_INPUT_KEY] = r;
            s_playerDevice[q][QV_INPUT_MOUSE_KEY] = r;
            if (s_perPlayerKeyboard) ++p;
        } else if (type == QV_DEVICE_MOUSE) {
            int q = s_perPlayerKeyboard ? p : 0;
            s_playerDevice[q][QV_INPUT_MOUSE_AXIS] = r;
            // Mouse buttons are registered through RegisterKey like keys, so their bits are read
            // from a keyboard record and not from the mouse's own.
            s_playerDevice[q][QV_INPUT_MOUSE_KEY] = lastKeyboard;
            if (s_perPlayerKeyboard) {
                s_playerDevice[q][QV_INPUT_KEY] = lastKeyboard;
                ++p;
            }
        }
    }
}

// Puts a device into one slot without taking it from a player who already has it. A mouse brings
// the first keyboard record along for its buttons; invalid arguments change nothing.
void qv_Control_SetPlayerDevice(int device, int player, int kind)
{
    MarkChanged();
    if (device < 0 || device >= QV_INPUT_MAX_DEVICES || player < 0 || player >= QV_CONTROL_PLAYERS || kind < 0 || kind >= QV_DEVICE_SLOTS) return;
    s_playerDevice[player][kind] = device;
    if (kind == QV_INPUT_MOUSE_AXIS) s_playerDevice[player][QV_INPUT_MOUSE_KEY] = FirstKeyboardRecord();
}

// Empties the slot if it still holds this device, so a late call for an old device does not remove
// its successor. Removing the mouse also removes the slot for its buttons.
void qv_Control_UnsetPlayerDevice(int player, int kind, int device)
{
    MarkChanged();
    if (player < 0 || player >= QV_CONTROL_PLAYERS || kind < 0 || kind >= QV_DEVICE_SLOTS) return;
    if (s_playerDevice[player][kind] != device) return;
    s_playerDevice[player][kind] = -1;
    if (kind == QV_INPUT_MOUSE_AXIS) s_playerDevice[player][QV_INPUT_MOUSE_KEY] = -1;
}

int qv_Control_GetPlayerDevice(int player, int kind)
{
    if (player < 0 || player >= QV_CONTROL_PLAYERS || kind < 0 || kind >= QV_DEVICE_SLOTS) return -1;
    return s_playerDevice[player][kind];
}

bool qv_Control_IsPlayerAssigned(int player) { return qv_Control_GetPlayerDevice(player, QV_INPUT_KEY) >= 0; }
bool qv_Control_HasPadDevice(int player) { return qv_Control_GetPlayerDevice(player, QV_INPUT_PAD) >= 0; }
bool qv_Control_HasMouseDevice(int player) { return qv_Control_GetPlayerDevice(player, QV_INPUT_MOUSE_AXIS) >= 0; }

// The lowest player with a device of this kind. For keyboards the search ends with QV_PLAYER_NONE
// if the first holder also has a mouse.
int qv_Control_FindPlayerWithKind(int kind)
{
    if (kind < 0 || kind >= QV_DEVICE_SLOTS) return QV_PLAYER_NONE;
    for (int p = 0; p < QV_CONTROL_PLAYERS; ++p) {
        if (s_playerDevice[p][kind] < 0) continue;
        if (kind == QV_INPUT_KEY && s_playerDevice[p][QV_INPUT_MOUSE_AXIS] >= 0) return QV_PLAYER_NONE;
        return p;
    }
    return QV_PLAYER_NONE;
}

// Marks each player with a keyboard slot as used. The last player ends up as the highest of them,
// since the loop runs upwards.
void qv_Control_ActivateAssignedPlayers()
{
    for (int p = 0; p < QV_CONTROL_PLAYERS; ++p)
        if (s_playerDevice[p][QV_INPUT_KEY] >= 0) {
            s_lastPlayer = p;
            s_used[p] = true;
        }
}

// Returns 0 for a keyboard, 2 for a mouse, 1 for other devices and -1 when no device is active
// yet. A player out of range gives 1, not -1.
int qv_Control_GetPlayerControllerKind(int player)
{
    if (player < 0 || player >= QV_CONTROL_PLAYERS) return 1;
    int record = s_active[player];
    if (record < 0 || record >= QV_INPUT_MAX_DEVICES) return -1;
    switch (qv_Input_Devices()[record].type) {
    case QV_DEVICE_NONE: return -1;
    case QV_DEVICE_KEYBOARD: return 0;
    case QV_DEVICE_MOUSE: return 2;
    default: return 1;
    }
}

// The device is stored unchecked; qv_Control_GetPlayerControllerKind tests its range before using
// it as an index.
void qv_Control_SetPlayerActiveDevice(int player, int device)
{
    if (player >= 0 && player < QV_CONTROL_PLAYERS) s_active[player] = device;
}
int qv_Control_GetPlayerActiveDevice(int player)
{
    return player >= 0 && player < QV_CONTROL_PLAYERS ? s_active[player] : -1;
}
bool qv_Control_IsPlayerUsed(int player) { return player >= 0 && player < QV_CONTROL_PLAYERS && s_used[player]; }
void qv_Control_ClearPlayerUsed(int player)
{
    if (player >= 0 && player < QV_CONTROL_PLAYERS) s_used[player] = false;
}
void qv_Control_SetLastPlayer(int player) { s_lastPlayer = player; }
int qv_Control_GetLastPlayer() { return s_lastPlayer; }

bool qv_Control_HasDirectInputPad()
{
    qvInputDevice* devices = qv_Input_Devices();
    for (int r = 0; r < QV_INPUT_MAX_DEVICES; ++r)
        if (devices[r].type == QV_DEVICE_JOYSTICK) return true;
    return false;
}

uint32_t qv_Control_GetDeviceProductId(int record)
{
    if (record < 0 || record >= QV_INPUT_MAX_DEVICES) return 0;
    return qv_Input_Devices()[record].productId;
}

// Takes effect at the next qv_Control_AssignDevices; the present assignment stays until then.
void qv_Control_SetPerPlayerKeyboard(bool on) { s_perPlayerKeyboard = on; }

// ---- controllers ----------------------------------------------------------------------------------

int qv_Control_GetController(int slot) { return slot >= 0 && slot < 4 ? s_controllers[slot] : QV_PLAYER_NONE; }
void qv_Control_SetController(int slot, int player)
{
    if (slot >= 0 && slot < 4) s_controllers[slot] = player;
}
// Copies the slots aside without changing them, so the live ones can be altered and the saved ones
// read back slot by slot.
void qv_Control_SaveControllers() { std::memcpy(s_savedControllers, s_controllers, sizeof s_controllers); }
void qv_Control_ResetSavedControllers()
{
    for (int& c : s_savedControllers) c = QV_PLAYER_NONE;
}
int qv_Control_GetSavedController(int slot) { return slot >= 0 && slot < 4 ? s_savedControllers[slot] : QV_PLAYER_NONE; }
bool qv_Control_HasChanged() { return s_changed; }
void qv_Control_ClearChanged() { s_changed = false; }
void qv_Control_SetChanged() { s_changed = true; }

// ---- inspection ------------------------------------------------------------------------------------

int qv_Control_Count() { return int(s_table.size()); }

// The pointer belongs to s_names and goes stale at the next load or shutdown. An invalid control
// gives an empty string.
const char* qv_Control_ControlName(int control)
{
    return ValidControl(control) ? s_names[size_t(control)].c_str() : "";
}

// Ignores ASCII case, and the first of two equal names wins. Returns -1 for null or an unknown
// name.
int qv_Control_FindControl(const char* name)
{
    if (!name) return -1;
    for (size_t i = 0; i < s_names.size(); ++i)
        if (qv_StrEqualsNoCaseAscii(name, s_names[i])) return int(i);
    return -1;
}

int qv_Control_CombinationCount(int control, int player)
{
    if (!ValidControl(control) || player < 0 || player >= QV_CONTROL_PLAYERS) return 0;
    return int(s_table[size_t(control)].players[size_t(player)].combinations.size());
}

// Does the range checks for the text functions below: a bad control, player or combination reads
// as 0 bindings, and they stop there before indexing the table.
int qv_Control_BindingCount(int control, int player, int combination)
{
    if (combination < 0 || combination >= qv_Control_CombinationCount(control, player)) return 0;
    return int(s_table[size_t(control)].players[size_t(player)].combinations[size_t(combination)].bindings.size());
}

const char* qv_Control_FirstBindingName(int control, int player, int combination)
{
    if (qv_Control_BindingCount(control, player, combination) == 0) return "";
    const Binding& b = s_table[size_t(control)].players[size_t(player)].combinations[size_t(combination)].bindings.front();
    return qv_InputNames()[b.row].name;
}

// Joins the binding names with commas, the form Split takes apart again. An empty or invalid
// combination gives an empty string.
std::string qv_Control_CombinationText(int control, int player, int combination)
{
    std::string text;
    if (qv_Control_BindingCount(control, player, combination) == 0) return text;
    for (const Binding& b : s_table[size_t(control)].players[size_t(player)].combinations[size_t(combination)].bindings) {
        if (!text.empty()) text += ',';
        text += qv_InputNames()[b.row].name;
    }
    return text;
}

// Tells which of several combinations answered, for example to show its name. It is -1 until the
// player's first match since the load.
int qv_Control_LastMatch(int control, int player)
{
    if (!ValidControl(control) || player < 0 || player >= QV_CONTROL_PLAYERS) return -1;
    return s_table[size_t(control)].players[size_t(player)].matched;
}

int qv_Control_RegisteredKeyCount() { return s_registeredCount; }

void qv_Control_ClearMarks()
{
    for (uint8_t& m : s_marks) m = 0;
}
bool qv_Control_IsMarked(int control) { return ValidControl(control) && s_marks[size_t(control)] != 0; }

// At most one control is marked afterwards, since the old marks go first. An invalid control
// therefore clears them all.
void qv_Control_MarkDeviceUsed(int control)
{
    qv_Control_ClearMarks();
    if (ValidControl(control)) s_marks[size_t(control)] = 1;
}

// A live view, one byte per control. A load or shutdown changes its size, so element pointers must
// not be kept across one.
const std::vector<uint8_t>& qv_ForcedControls() { return s_marks; }

// Clears the marks and leaves a request that qv_Control_TakeForcedControlsReset hands over.
void qv_Control_ResetForcedControls()
{
    qv_Control_ClearMarks();
    s_forcedReset = true;
}

// Reads and clears the request in one step, so a reset is reported to one caller once; several
// resets before the call count as one.
bool qv_Control_TakeForcedControlsReset() { return std::exchange(s_forcedReset, false); }
